#pragma once
// The editor the host opens: it builds the main window at its first opening and
// keeps it until the plug-in goes, refreshes the window's controls from the
// master, and routes the changes of the window's controls to the plug-in and the
// master's changes to the window.
#include "GOControlListener.h"
#include "PluginEditorBase.h"
#include "RightClickMenus.h"

#include "KitTypes.h"

#include <cstdint>

class MasterPane;
class VstEngineAdaptor;

namespace kit {
class Bitmap;
}

// The editor's four shared colours (accent text, a dark red, a gold twice) are the
// toolkit's theme colours 0 to 3, which every pane reads; the editor sets them.
void fillAccentColors();

class Editor : public PluginEditorBase {
public:
    static constexpr int kWidth = 1160;
    static constexpr int kNarrowWidth = 890;
    static constexpr int kHeight = 670;
    static constexpr int kStripOffsetX = 269;
    static constexpr int kParametersPerPart = 2974;
    static constexpr int kMasterParameterCount = 756;
    // The master parameter whose change stands for a change of the whole multi.
    static constexpr int kWholeMultiParameter = 394;

    explicit Editor(VstEngineAdaptor* plugin);
    ~Editor() override;

    bool open(void* parentWindow) override;
    // A right-click menu still open leaves the frame before the frame goes.
    void close() override;
    // Each idle call does work ahead in what is left of its share: a construction step
    // of a part pane not shown yet, when the rest is expected to hold it, then some of
    // the pictures the pages not shown yet will draw, so that neither a part's nor a
    // page's first show does that work.
    void afterIdleDrawing(int painted, double spentMs) override;
    double idleShareMs() const override { return kIdleShareMs; }
    // An idle call's share of the host's main thread, the work ahead included.
    static constexpr double kIdleShareMs = 10.0;
    // What a construction step is expected to take before one is timed; after that the
    // figure follows the steps, rising at once to a slower one.
    static constexpr double kFirstStepMs = 6.0;
    // Calls in a row that may pass a step by for want of time: the next one with any of
    // its share left takes a step, so that a window drawing much still gets its panes.
    static constexpr int kStepWaitCalls = 3;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    virtual void showParameter(int index, float value);
    // Refreshes the window's controls: one part, or everything for a negative part.
    virtual void updateAll_PC(int part, int patchChanged, int unused);
    virtual void setBatchUpdate(int flag);
    virtual void getCurrentPartAndLayer(int* part, int* layer);
    // The part whose patch parameter (which 0) or second parameter (which != 0) the
    // index is; -1 for none.
    virtual int partOfPatchParameter(int index, int which);
    virtual TimerList* getTimerList();

    // ---- the base's hooks
    void controlValueByTag(std::int32_t tag, float value, std::int32_t index) override;
    void refresh(int part, int flag, int unused) override;
    void batchHook(int flag) override { setBatchUpdate(flag); }
    int partOfParameter(int globalIndex, int flag) override { return partOfPatchParameter(globalIndex, flag); }
    TimerList* timerList() override { return getTimerList(); }

    MasterPane* mainWindow() const { return mainWindow_; }
    // Moves the window's views left by `offset` (270 for the narrow window, 0 back).
    void shiftContent(int offset);
    RightClickMenus& rightClickMenus() { return rightClicks_; }
    // Whether the first editor of the process was opened already (it shows the
    // information page; later ones open on part 1).
    static bool firstOpenDone();
    // Full refreshes run so far (the benchmarks and tests look at it).
    int fullRefreshes() const { return fullRefreshes_; }

protected:
    // The window the editor shows; the product's unless a subclass says otherwise.
    virtual MasterPane* createMainWindow(kit::Bitmap* background);

    // The window's owner: what its panes pass up ends here, at the editor.
    class OwnerLink : public GOControlListener {
    public:
        explicit OwnerLink(Editor* editor) : editor_(editor) {}
        void valueChanged(kit::DrawContext* context, kit::Control* control) override
        {
            editor_->valueChanged(context, control);
        }
        void controlBeginEdit(kit::DrawContext* context, kit::Control* control) override
        {
            editor_->controlBeginEdit(context, control);
        }
        void controlEndEdit(kit::DrawContext* context, kit::Control* control) override
        {
            editor_->controlEndEdit(context, control);
        }

    private:
        Editor* editor_;
    };

    OwnerLink ownerLink_{this};
    // The frame's answer to right clicks: the views' context menus, the common menu
    // and the background menus.
    RightClickMenus rightClicks_;
    DadudOzuduv* engine_ = nullptr;
    MasterPane* mainWindow_ = nullptr;
    int opening_ = 0;
    int fullRefreshes_ = 0;
    double stepMs_ = kFirstStepMs;
    int callsWithoutStep_ = 0;
};

// Gives every plug-in made from now on this editor.
void installMainWindowEditor();
