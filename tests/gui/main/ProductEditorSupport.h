#pragma once
// The product's own plug-in started by the test host through its entry point, with
// the product's editor opened without a screen: what a musician reaches, driven by
// injected events at window positions and the host's idle calls.
#include "AudioEffectX.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "MainDisplay.h"
#include "MasterEngineBase.h"
#include "MasterPane.h"
#include "MasterParamBlocks.h"
#include "ModalResponder.h"
#include "ProductMasterPane.h"
#include "SimpleString.h"
#include "SoundSourceLoadCount.h"
#include "TestSupport.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace producteditor {

// The answers of boxes and menus for one scope.
struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// A view's centre in the window's coordinates, where a click reaches it.
inline kit::Point centreInWindow(const kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return view->getParentView()->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

inline AEffect* productEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

inline int tallDisplay() { return 2000; }

// One plug-in with its editor for one test: the built bitmaps, a display tall
// enough for every magnification, and the window at the scale given.
class Session {
public:
    explicit Session(float scale = 1.0f) : scope_(1.0f), scale_(scale) {}

    // Starts the plug-in and opens its editor; false (with a test failure) when
    // either fails.
    bool open() { return start() && openEditor(); }

    // Starts the plug-in alone, without its editor; false (with a test failure) when
    // it does not start.
    bool start()
    {
        kit::setMainDisplayHeightProvider(tallDisplay);
        // The program's environment pointed the pictures at the module's bundle.
        if (BitmapCache::getBitmap(ProductMasterPane::kBackgroundId)->getWidth() <= 0) {
            ADD_FAILURE() << "no pictures in " << BitmapCache::resourceBundle();
            return false;
        }
        if (!host.start(productEntry)) {
            ADD_FAILURE() << host.error();
            return false;
        }
        plugin = static_cast<VexoPlugin*>(static_cast<AudioEffectX*>(host.effect()->object));
        master = plugin->getEngine();
        // The master's "designer" switch (a stored setting), read as the editor opens;
        // the test sets it back.
        if (designer && master)
            master->setParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner, 0, 1, 1.0f);
        return true;
    }

    // Opens the editor of the started plug-in, as the host does when the user shows
    // the window; false (with a test failure) when it does not open.
    bool openEditor()
    {
        if (host.dispatch(kPluginEditorOpen, 0, 0, parentWindow) != 1) {
            ADD_FAILURE() << "the editor did not open";
            return false;
        }
        editor = dynamic_cast<Editor*>(plugin->getEditor());
        if (!editor || !editor->frame() || !editor->mainWindow()) {
            ADD_FAILURE() << "the plug-in has no product editor";
            return false;
        }
        // The window opens at the magnification the process used last.
        if (editor->scale() != scale_ && !editor->setScale(0, scale_)) {
            ADD_FAILURE() << "the window did not take scale " << scale_;
            return false;
        }
        driver.reset(new kit::FrameDriver(editor->frame()));
        idle();
        return true;
    }
    ~Session()
    {
        // The switch is a stored setting: the next plug-in of this program would read it.
        if (designer && master)
            master->setParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner, 0, 1, 0.0f);
        driver.reset();
        host.unload();
        kit::setMainDisplayHeightProvider(nullptr);
    }

    // Ticks of the editor's idle timer, each made of the host's idle calls (the
    // plug-in's and the editor's) once the timer is due again: a repeating timer
    // falls due two intervals after it ran. Both calls tick the editor's timers, and
    // after a tick that took longer than two intervals (a busy machine) the second
    // call would find the timer due again: it comes only when the first left the
    // idle timer alone, so that each step is one tick however long a tick takes.
    void idle(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            waitUntilIdleTimerDue();
            const TimerEntry before = idleTimerEntry();
            host.dispatch(kPluginIdle);
            const TimerEntry after = idleTimerEntry();
            if (after.callback != before.callback || after.lastMs == before.lastMs)
                host.dispatch(kPluginEditorIdle);
            // A busy tick may leave its drawing to the next one, which draws what the
            // frame holds dirty then: the step ends with that drawing done, without a
            // tick more (tests count the ticks a display stays up).
            if (drawingLeft())
                frame()->idle();
        }
    }
    // Sleeps until the editor's idle timer is due by its list's own clock: the time
    // the test spent since the last tick (reading values, clicking) counts towards
    // the wait. Before the list's first tick, or without the timer, the two intervals
    // and a little more that make any restarting timer due.
    void waitUntilIdleTimerDue() const
    {
        TimerList* timers = editor ? static_cast<PluginEditorBase*>(editor)->timerList() : nullptr;
        const TimerEntry entry = idleTimerEntry();
        if (!timers || !timers->firstTickDone || !entry.callback) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * PluginEditorBase::kIdleIntervalMs + 2));
            return;
        }
        // Due once the clock passes lastMs + delayMs; a millisecond more, as the fixed
        // wait had. The clock always moves on.
        const std::int64_t due = std::int64_t(entry.lastMs) + entry.delayMs + 2;
        for (std::int64_t now = timers->clock.elapsedMs(); now < due; now = timers->clock.elapsedMs())
            std::this_thread::sleep_for(std::chrono::milliseconds(due - now));
    }
    bool drawingLeft() const
    {
        return editor && static_cast<PluginEditorBase*>(editor)->drawingLeftForNextCall();
    }
    // Idles, as a host does, until the plug-in has no sound-source load queued or
    // running (the initial multi's among them): what a test plays next is what the
    // state holds, however long a busy machine took to load it.
    bool idleUntilLoaded()
    {
        int loads = -1;
        const bool done = brastel::test::eventually(
            [&] { return (loads = master ? outstandingSoundSourceLoads(*master) : 0) == 0; }, [&] { idle(1); });
        EXPECT_TRUE(done) << loads << " sound-source loads still running";
        return done;
    }
    // The editor's idle timer as its timer list holds it (no callback when none is there).
    TimerEntry idleTimerEntry() const
    {
        TimerEntry entry{};
        TimerList* timers = editor ? static_cast<PluginEditorBase*>(editor)->timerList() : nullptr;
        for (int i = 0; timers && i < timers->entryCount(); ++i) {
            const TimerEntry* at = timers->entryAt(i);
            if (at->callback && at->argument == static_cast<PluginEditorBase*>(editor) &&
                at->delayMs == PluginEditorBase::kIdleIntervalMs)
                entry = *at;
        }
        return entry;
    }

    MasterPane* window() const { return editor->mainWindow(); }
    kit::Frame* frame() const { return editor->frame(); }

private:
    kittest::KitScope scope_;
    float scale_;

public:
    VstHost host;
    VexoPlugin* plugin = nullptr;
    DadudOzuduv* master = nullptr;
    // Set before open(): the editor opens with the master's "designer" parameter on.
    bool designer = false;
    // Set before open(): the host's window (an X11 window id) the editor opens on, as a
    // host opens it; none opens it without a screen.
    void* parentWindow = nullptr;
    Editor* editor = nullptr;
    std::unique_ptr<kit::FrameDriver> driver;
};

// The product's data folder (the test's sandbox) as a plug-in started for the purpose
// reports it, for files a test puts there before its own session opens; empty (with a
// test failure) when the plug-in does not start.
inline std::string productDataFolder()
{
    Session writer;
    if (!writer.open())
        return std::string();
    SimpleString data;
    writer.master->getDataFolder(data);
    return data.text();
}

// The product as a fresh install leaves it: the sandbox's data folder emptied, the
// factory data the bundle ships installed, and the search indexes an earlier test of
// this program opened let go, so that the browsers list what the install put there.
// `folder`, when given, receives the data folder.
inline ::testing::AssertionResult freshInstall(std::string* folder = nullptr)
{
    const std::string data = productDataFolder();
    if (folder)
        *folder = data;
    if (data.rfind(brastel::test::sandboxDir(), 0) != 0)
        return ::testing::AssertionFailure() << "the data folder \"" << data << "\" lies outside the sandbox";
    if (brastel::test::runCommand("rm -rf '" + data + "'") != 0)
        return ::testing::AssertionFailure() << "the data folder \"" << data << "\" could not be emptied";
    if (!brastel::test::installFactoryDataOf(BRASTEL_MODULE))
        return ::testing::AssertionFailure() << "the factory data did not install";
    DadudOzuduv::releaseSearchIndexes();
    return ::testing::AssertionSuccess();
}

// One controller change on MIDI channel 1 through the host's event list, then one
// block played so that the plug-in's MIDI input takes it.
inline void playController(Session& s, int number, int value)
{
    s.host.sendMidi(0xB0, number, value);
    static float channels[16][256];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    s.host.processReplacing(nullptr, outputs, 256);
}

// Shows the multi page's sub-page (ProductMasterPane::kLiveSubPage, ...) and gives
// the window's Live and Stack pane; null, with a test failure, when the window has none.
inline LiveStackPane* showLiveStackSubPage(Session& s, int subPage)
{
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    if (!window || !window->liveStackPane()) {
        ADD_FAILURE() << "the window has no Live and Stack pages";
        return nullptr;
    }
    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(subPage);
    s.idle(2);
    return window->liveStackPane();
}

} // namespace producteditor
