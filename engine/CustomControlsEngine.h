#pragma once
// The engine layer behind a part's custom control pages: 72 user-built
// controls, each with an engine parameter of its own (base + index) and
// routings that send its value to target parameters; eight scenes of the
// control values; page titles; the import map that relates stored control
// indexes to this engine's; and touch-to-assign. The master builds the layer
// switched off (base below 1).
//
// The value flow (driveCustomControl, controlTargetValue) runs on whichever
// thread sets a control's parameter, the audio thread included: it allocates
// nothing and never waits. Edits that replace or add routings (the editor,
// document and control-set reads) hold the controls for writing; the flow
// only tries to read them, and a value set while they are edited drives no
// targets.
#include "CustomControl.h"
#include "RhEngine.h"

#include <atomic>
#include <mutex>
#include <thread>

class IntArray;

class CustomControlTouchListener {
public:
    virtual ~CustomControlTouchListener() = default;
    // Told that the touched parameter goes to the armed control; the routing is added
    // by completeTouchAssignment on the main thread.
    virtual void touchAssigned(int parameter, int control, float value) = 0;
    // Asked first; false leaves the control armed.
    virtual bool acceptTouch(int parameter, float value) = 0;
};

class CustomControlsEngine : public RhEngine {
public:
    static constexpr int kControlCount = 72;
    static constexpr int kSceneCount = 8;
    static constexpr int kPageCount = 12;

    CustomControlsEngine(int programCount, int parameterCount, int customParameterBase, int refreshParameter);
    ~CustomControlsEngine() override;

    int customControlsEnabled() const { return enabled_; }
    int customParameterBase() const { return base_; }
    int hasCustomControls() const;
    CustomControl* control(int i) { return i >= 0 && i < kControlCount ? &controls_[i] : nullptr; }

    // Copy-based editing: 0 for an index out of range (getCustomControl also
    // while a document is being read).
    int getCustomControl(int i, CustomControl& out);
    int setCustomControl(int i, const CustomControl& in);
    // Exchanges two controls and their values in every scene.
    int swapCustomControls(int i, int j);
    // Layer 0 for control i; the controls behind it move one layer up.
    int sendCustomControlToBack(int i);
    void resetAllCustomControls() { resetCustomControls(2); }
    // Mode 0 the controls on page 8, 1 the others (and the page titles), else all.
    void resetCustomControls(int mode);

    int getPageTitle(int page, SimpleString& out) const;
    int setPageTitle(int page, const char* text);

    // ---- the value flow

    // Sends control parameter `parameter`'s value to the control's targets
    // (routings with a target inside the control parameters are skipped).
    // 0 when the parameter is no control's or the layer is off.
    int driveCustomControl(int parameter, float value);
    // What routing j of control i gives its target for a control value.
    float controlTargetValue(int i, int j, float controlValue);
    // The control value that its targets' present values represent.
    int controlValueFromTargets(int i, float& value);

    // ---- step values and scenes

    int captureStepValue(int i, int step);
    int clearStepValue(int i, int step);
    int isStepDefined(int i, int step);
    int captureScene(int s);
    int recallScene(int s);
    int clearScene(int s);
    int isSceneCaptured(int s) const;
    int getSceneCount() const;
    float getSceneValue(int s, int i) const;

    // ---- routings across controls

    CustomControlRouting* findRoutingForTarget(int parameter);
    // {control, routing}; control -1 when none.
    void findControlAndRouting(int parameter, int& control, int& routing);
    int removeRoutingsInRange(int first, int last);

    // ---- touch to assign

    // The listener is called on the thread that set the touched parameter, the audio
    // thread included; it is swapped on the main thread.
    void setTouchListener(CustomControlTouchListener* listener) { touchListener_.store(listener); }
    CustomControlTouchListener* touchListener() const { return touchListener_.load(); }
    void armCustomControl(int i);
    CustomControl* armedControl() const
    {
        const int i = armed_.load(std::memory_order_acquire);
        return i >= 0 ? const_cast<CustomControl*>(&controls_[i]) : nullptr;
    }
    // Hands the touched parameter to the listener for the armed control when the
    // listener accepts, and disarms; any thread.
    int assignTouchedParameter(int parameter, float value);
    // Main thread: routes the parameter a touch handed over to its control.
    int completeTouchAssignment(int control, int parameter);

    // ---- import map (stored control index -> control index)

    void clearImportMap();
    // Appends a pair; a full map (72 pairs) replaces its last pair.
    void addImportPair(int stored, int control);
    int importPairCount() const { return importCount_; }
    void getImportPair(int k, int& stored, int& control) const;
    int isImported(int stored) const;
    int mapImportedIndex(int stored, int strict) const;
    void setReplaceMode(int flag) { replace_ = flag; }
    int replaceMode() const { return replace_; }
    void setRefreshPending(int flag) { refreshPending_ = flag; }
    int refreshParameter() const { return refreshParameter_; }

    int beforeXmlLoad(uint32_t flags) override;
    int afterXmlLoad(uint32_t flags) override;

    // ---- who may read the controls' routings

    // Held by a thread that adds, replaces or removes routings, only around the
    // change itself (never while it takes another lock); nested holds on one
    // thread are allowed. It waits (main thread) until running reads end.
    class ControlsEdit {
    public:
        explicit ControlsEdit(CustomControlsEngine& engine);
        ~ControlsEdit();
        ControlsEdit(const ControlsEdit&) = delete;
        ControlsEdit& operator=(const ControlsEdit&) = delete;

    private:
        CustomControlsEngine& engine_;
    };
    // A read of the routings from any thread, the audio thread included: it
    // never waits, and answers false while another thread edits them.
    class ControlsRead {
    public:
        explicit ControlsRead(CustomControlsEngine& engine);
        ~ControlsRead();
        ControlsRead(const ControlsRead&) = delete;
        ControlsRead& operator=(const ControlsRead&) = delete;
        explicit operator bool() const { return taken_ != 0; }

    private:
        CustomControlsEngine& engine_;
        // 0 refused, 1 counted among the readers, 2 the editing thread itself.
        int taken_;
    };

    // ---- documents (CustomControlsXml.cpp)

    // The content of the "CustomData2" element whose start tag the caller
    // opened (and closes). Reading is steered by load-flag bits 28 (every page
    // but the MLCC page) and 29 (the MLCC page); a document of the earlier
    // layout gets an octave menu routed to the given targets.
    int serializeCustomControls(XmlElement& xml, int writing, const int* octaveTargets, int octaveTargetCount);
    // One "Scene" element's attributes for scene s; writing ends the start tag.
    int serializeScene(XmlElement& xml, int writing, int s);
    // The routing attributes stored beside parameter attribute `key`: the stem
    // is key + "_Cstm", or key + "_" + suffix + "Cstm" when a suffix is given.
    void serializeRoutingAttributes(XmlElement& xml, const char* key, const char* suffix, int parameter,
                                    int writing, int writeAll);
    void afterParameterAttribute(XmlElement& xml, const char* key, int index, int writing, int reserved,
                                 int writeAll) override;
    // Reads a control-set file into the controls of page 8 (page == 8) or of
    // the other pages, replacing them or filling free places. The file is read
    // and checked before anything changes: 0 (with a diagnostic) when it
    // cannot be read, does not parse or is not a control set; 1 when read.
    virtual int loadCustomControlsFile(const char* path, int replace, int page);
    // Writes the listed controls with their routings as a control-set file;
    // 0 when the file could not be written whole.
    int saveCustomControlsFile(const char* path, const IntArray& selection);
    // Empties the import map and fills it from the "CP%d" attributes of a
    // control-set element, each stored index to the next free place.
    // 1 when the element is a control set ("CustomControls").
    int readImportMap(const XmlElement& xml);

private:
    CustomControl controls_[kControlCount];
    int enabled_;
    StringList pageTitles_;
    std::atomic<CustomControlTouchListener*> touchListener_{nullptr};
    // The armed control's index, -1 when none: taken by whichever thread touches first.
    std::atomic<int> armed_{-1};
    int importStored_[kControlCount];
    int importControl_[kControlCount];
    int importCount_ = 0;
    int replace_ = 1;
    int base_;
    float sceneValues_[kSceneCount][kControlCount];
    int sceneCaptured_[kSceneCount];
    int refreshParameter_;
    int refreshPending_ = 0;
    // The edit guard: editors take the mutex (one at a time), raise
    // editing_ and wait for readers_ to drain; a reader counts itself and backs
    // out when it then sees editing_ raised.
    std::mutex editMutex_;
    int editDepth_ = 0;
    std::atomic<int> editing_{0};
    std::atomic<int> readers_{0};
    std::atomic<std::thread::id> editor_{};

    int firstFreeControl(int from) const;
    // Pairs the stored index with the first free place at or after the
    // cursor and moves the cursor behind it; no pair when none is free.
    void importIntoFreePlace(int stored, int& cursor);
    // The points and step values of a routing stored under the stem.
    void readRoutingAttributes(const XmlElement& xml, const char* stem, CustomControlRouting& routing);
    void markGroupLabel(XmlElement& group, int k, int both, int dividingLines[8]);
    void convertEarlierControl(int k, CustomControl& c);
    void addEarlierLayoutControls(const int* octaveTargets, int octaveTargetCount);
};
