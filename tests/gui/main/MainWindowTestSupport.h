/*
 * Puts the main window under test without the product's own plug-in. A host calls testShellEntry,
 * which builds a TestShell; the shell creates its eight-part master on the first getEngine call,
 * and its editor builds a TestWindow on the editor's engine and frame. The window notes the
 * parameter calls that reach it in vectors, which a test reads and empties with clearRecords.
 * ScopedStore points the process-wide preferences at a temporary file for as long as it lives.
 */
#pragma once
// A plug-in with a master of eight stand-in parts, the editor with a test window
// in place of the product's, and the preference store on a temporary folder.
#include "../../master/StandInPart.h"
#include "DadudOzuduv.h"
#include "Editor.h"
#include "MainDisplay.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "PreferenceStore.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ThreadPool.h"
#include "VstEngineAdaptor.h"
#include "VstHost.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mwtest {

// A part whose background job runs until the part is told to stop its jobs.
class LoadingPart : public StandInPart {
public:
    // Raises the flag and returns at once without waiting for a job; the flag is atomic so that a
    // job on another thread can poll it.
    void stopBackgroundJobs(int) override { stopAsked.store(true); }
    std::atomic<bool> stopAsked{false};
};

class EightPartMaster : public DadudOzuduv {
public:
    EightPartMaster() : DadudOzuduv(8) {}
    // Runs cleanup here, while this class's overrides are still in force; in the base destructor,
    // virtual calls would no longer reach them.
    ~EightPartMaster() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new LoadingPart; }
    // Leaves the blocks untouched and reports 1 whatever the arguments.
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString*, SimpleString*,
                        SimpleString*) override
    {
        // Each string is optional, so a caller may pass null for those it does not want; the last
        // three are left as they were.
        if (name)
            name->assign("Brastel");
        if (version)
            version->assign("1.0.0");
    }
    void getDataFolder(SimpleString& path) override { path.assign(dataFolder.c_str()); }
    std::string dataFolder = writableDataFolder();

private:
    // The folders whose user folders the window's write check makes: the check passes.
    static std::string writableDataFolder()
    {
        const std::string folder = brastel::test::makeTempDir("mwdata");
        brastel::test::makeFolders(folder + "/Settings Library/Patches");
        brastel::test::makeFolders(folder + "/Soundsources");
        return folder;
    }
};

// The same master writing multi files of the product's own kind ("mlt_brs").
class ProductKindMaster : public EightPartMaster {
public:
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm, SimpleString* a,
                        SimpleString* b) override
    {
        // The base fills name and version but leaves shortForm alone, so it is set here.
        EightPartMaster::getProductInfo(name, version, shortForm, a, b);
        if (shortForm)
            shortForm->assign("brs");
    }
};

// The main window's base with what the product adds recorded instead of shown.
class TestWindow : public MasterPane {
public:
    TestWindow(GOControlListener* owner, DadudOzuduv* engine, kit::Frame* frame, int circularControllers = 0)
        : MasterPane(owner, 0, engine, nullptr, nullptr, circularControllers, frame, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        toggle = new HiddenControl(-1000, 0.0f);
        addControl(toggle);
        // The base works on the same object through widthToggle_, so a test can see through toggle
        // what the base did to it.
        widthToggle_ = toggle;
        progress = new kit::View(kit::Rect(53, 12, 217, 29));
        addView(progress);
        progressDisplay_ = progress;
        for (int i = 0; i < 3; ++i) {
            // All three handles carry the same parameter number and differ only in their place in
            // the array.
            handles[i] = new HiddenControl(DadudOzuduv::kFirstPartParameter + 33, 0.0f);
            addControl(handles[i]);
        }
        registerWindow();
    }
    // The out-pointers are optional, but what they point to must outlive the window. Reading
    // jobFinished at this moment tells a test whether the background job had ended before the
    // window went.
    ~TestWindow() override
    {
        if (destroyed)
            *destroyed = true;
        if (jobFinishedAtDestruction && jobFinished)
            *jobFinishedAtDestruction = jobFinished->load();
    }
    void setParameter(std::int32_t index, float value) override
    {
        // Noted before it is passed on, so the record keeps the order of arrival even if handling
        // it leads to further calls.
        paneSets.push_back(index);
        setPaneParameter(index, value);
    }
    void setParameterValue(std::int32_t index, float) override { valueSets.push_back(index); }
    std::int32_t idle() override { return runPendingLearnEvent() ? 1 : 0; }
    void getCurrentPartAndLayer(int* part, int* layer) override
    {
        if (part)
            *part = currentPart;
        if (layer)
            *layer = -1;
    }
    // Only part 0, layer 0 has handles; for any other pair the result is false and out is not
    // written.
    bool rangeHandles(int part, int layer, kit::Control* out[3]) override
    {
        if (part != 0 || layer != 0)
            return false;
        for (int i = 0; i < 3; ++i)
            out[i] = handles[i];
        return true;
    }
    void showParameterReadout(std::int32_t index, const char* text, bool learned, bool emphasis) override
    {
        readouts.push_back(index);
        MasterPane::showParameterReadout(index, text, learned, emphasis);
    }
    void clearRecords()
    {
        paneSets.clear();
        valueSets.clear();
        readouts.clear();
    }

    std::vector<std::int32_t> paneSets;
    std::vector<std::int32_t> valueSets;
    std::vector<std::int32_t> readouts;
    // Reported by getCurrentPartAndLayer as the part; a test sets it to choose one, while the
    // layer is reported as -1 in every case.
    int currentPart = -1;
    kit::Control* toggle = nullptr;
    kit::View* progress = nullptr;
    kit::Control* handles[3] = {};
    bool* destroyed = nullptr;
    std::atomic<bool>* jobFinished = nullptr;
    bool* jobFinishedAtDestruction = nullptr;
};

class WindowTestEditor : public Editor {
public:
    explicit WindowTestEditor(VstEngineAdaptor* plugin, int circularControllers = 0)
        : Editor(plugin), circular_(circularControllers)
    {
    }
    // The unchecked cast relies on createMainWindow making nothing but a TestWindow; a null
    // mainWindow_ stays null.
    TestWindow* window() const { return static_cast<TestWindow*>(mainWindow_); }
    using PluginEditorBase::pendingRedraws;

protected:
    MasterPane* createMainWindow(kit::Bitmap*) override
    {
        return new TestWindow(&ownerLink_, engine_, frame_, circular_);
    }

private:
    int circular_;
};

// The plug-in shell with the eight-part master, made on first use, and the test editor.
class TestShell : public VstMappedInstrument {
public:
    explicit TestShell(VstHostCallback host) : VstMappedInstrument(host, 1, kHostParameterCount)
    {
        // Set before the master exists, because getEngine copies the output count into it just
        // once, at creation.
        setNumOutputs(16);
        setEditor(new WindowTestEditor(this));
        hasEditor(true);
    }
    ~TestShell() override { stopStandIn(); }
    DadudOzuduv* getEngine() override
    {
        // Later calls return the same master, so its listener and output count are set only here.
        if (!master_) {
            master_ = new EightPartMaster;
            master_->setHostListener(this);
            master_->setNumOutputs(numOutputs());
        }
        return master_;
    }
    void processReplacing(float**, float**, std::int32_t) override {}
    WindowTestEditor* editor() const { return static_cast<WindowTestEditor*>(getEditor()); }
};

// A host that answers 0 to the version query gets null, before any shell is allocated. Otherwise
// resumeFromEntry runs once the shell is fully constructed, and the host receives only the effect,
// not the shell pointer.
inline AEffect* testShellEntry(VstHostCallback host)
{
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* shell = new TestShell(host);
    shell->resumeFromEntry();
    return shell->getAeffect();
}

// The shared preference store on a file of a fresh temporary folder.
struct ScopedStore {
    ScopedStore() : path(brastel::test::makeTempDir("mwprefs") + "/User Settings.xml")
    {
        // Drops any store left from earlier use before initialize sets up the one on this path.
        PreferenceStore::releaseShared();
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
    }
    ~ScopedStore() { PreferenceStore::releaseShared(); }
    std::string path;
};

// Well above the test window's height of 670.
inline int tallDisplay() { return 2000; }

} // namespace mwtest
