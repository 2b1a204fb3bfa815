#pragma once
// The main window's System page: the sample-memory limit, the streaming buffer and
// brake, the master tune and the scale with the scope each applies to, the
// round-robin algorithm, the editor's preferences (layer switching, synchronised
// tabs, the start-up page, the browser's start folder) and the MIDI sources of the
// eleven modulation controllers.
//
// Controls bound to master parameters carry the parameter's index as their tag and
// reach the engine through the owner; the sample-memory limit, the master tune, the
// scale and the controllers are set by the pane itself, and the preferences are
// written into "General" and saved at once. The diagnostics line and the memory
// read-out of the page are the window's own views.
#include "GOPane.h"
#include "MidiLearnEngine.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdint>

class CodedPopupMenu;
class DadudOzuduv;
class HorizSlider;
class PopupMenu;
class SteppedPopupMenu;
class ToggleButton;
class TuningFileMenu;

namespace kit {
class Bitmap;
}

class SystemSettingsPane : public GOPane {
public:
    static constexpr int kControllers = 11;
    static constexpr int kMemoryEntries = 14;
    static constexpr int kLowestTune = 420;
    static constexpr int kTuneEntries = 41;
    // Master parameters.
    static constexpr std::int32_t kMasterTune = 93;
    static constexpr std::int32_t kMidiChannel = 313;
    static constexpr std::int32_t kExpression = 214;
    static constexpr std::int32_t kRemoteControl = 373;
    static constexpr std::int32_t kTabReset = 374;
    static constexpr std::int32_t kSyncTabbedPanes = 375;
    static constexpr std::int32_t kStreamPrimer = 377;
    static constexpr std::int32_t kStreamBrake = 382;
    static constexpr std::int32_t kMaxSampleMemory = 388;
    static constexpr std::int32_t kRoundRobin = 389;
    static constexpr std::int32_t kDesigner = 390;
    // The learn target that stands for "a controller source of the System page".
    static constexpr int kLearnTarget = 90;
    static constexpr std::int32_t kSliderHandleId = 6109;
    static constexpr std::int32_t kSliderTrackId = 6110;
    static constexpr const char* kWaiting = "waiting for MIDI";
    static constexpr const char* kMemoryRefused = "Cannot set memory limit below current memory usage";

    // (x, y) is the page's origin; the positions of its controls are counted from
    // there. `switchBitmap` is the face of the "OFF"/"ON" menus and the expression
    // toggle. The start-up page menu offers `pageNames` and stores the matching entry
    // of `pageValues` under "General"/`pageKey`.
    SystemSettingsPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t tag,
                       kit::Bitmap* switchBitmap, DadudOzuduv* master, const char* pageKey,
                       const StringList& pageNames, const StringList& pageValues, bool channelAndExpression,
                       bool remoteControl, bool factoryView);
    ~SystemSettingsPane() override;
    const char* getTypeName() const override { return "SystemSettingsPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;
    void deleteOwnedViews() override;

    // The limit in bytes of a sample-memory entry (0 none, -1 the process limit).
    static double memoryLimitOfIndex(int index);
    // The entry that shows a stored limit.
    static int memoryIndexOfLimit(double bytes);

    // ---- the controls
    PopupMenu* memoryMenu() const { return memoryMenu_; }
    HorizSlider* streamBufferSlider() const { return streamBuffer_; }
    HorizSlider* streamBrakeSlider() const { return streamBrake_; }
    SteppedPopupMenu* masterTuneMenu() const { return masterTune_; }
    PopupMenu* tuningScopeMenu() const { return tuningScope_; }
    TuningFileMenu* scaleMenu() const { return scaleMenu_; }
    PopupMenu* scaleScopeMenu() const { return scaleScope_; }
    PopupMenu* layerSwitchMenu() const { return layerSwitch_; }
    PopupMenu* tabbedPanesMenu() const { return tabbedPanes_; }
    CodedPopupMenu* roundRobinMenu() const { return roundRobin_; }
    PopupMenu* startupPageMenu() const { return startupPage_; }
    PopupMenu* browserFolderMenu() const { return browserFolder_; }
    PopupMenu* tabResetMenu() const { return tabReset_; }
    PopupMenu* remoteControlMenu() const { return remote_; }
    // The switch of the sound designer's tools, in the row the page gives it.
    PopupMenu* addDesignerSwitch(double y);
    // While the start-up page preference holds no page, the start-up page menu shows the
    // entry of the page the part editor opens on without one.
    void showStartupPageWhenUnset(int entry);
    PopupMenu* designerMenu() const { return designer_; }
    PopupMenu* controllerMenu(int j) const { return j >= 0 && j < kControllers ? controllers_[j] : nullptr; }
    PopupMenu* midiChannelMenu() const { return channel_; }
    ToggleButton* expressionToggle() const { return expression_; }
    // The controller waiting for its MIDI source, or -1.
    int learningController() const { return learning_; }

    // The controller's source was learned (kind is the learn's target) or the learn
    // table changed without one (null learn). Main thread.
    void controllerLearned(int kind, MidiLearn* learn, bool tableLocked);
    // A scale file was chosen in the scale menu.
    void scaleFileChosen(const char* path);
    // Shows the scopes, the master tune and the scale as the preferences and the
    // master hold them.
    void showTuningState();

protected:
    // The sample memory in use now, in bytes (what a new limit may not fall below).
    virtual double sampleMemoryInUse() const;

private:
    struct ScaleFace : PresetMenuOwner {
        explicit ScaleFace(SystemSettingsPane& p) : pane(p) {}
        // Nothing is saved through this menu.
        bool savePreset(const SimpleString&, std::int32_t) override { return false; }
        void loadPreset(const SimpleString& path, std::int32_t) override { pane.scaleFileChosen(path.text()); }
        SystemSettingsPane& pane;
    };
    struct LearnFace : MidiLearnListener {
        explicit LearnFace(SystemSettingsPane& p) : pane(p) {}
        void learnChanged(int target, MidiLearn* learn, MidiLearnManager*, int) override
        {
            // The table calls its listeners with its lock held.
            pane.controllerLearned(target, learn, true);
        }
        SystemSettingsPane& pane;
    };

    PopupMenu* standardMenu(double x, double y, double width, double height, std::int32_t tag);
    PopupMenu* switchMenu(double x, double y, std::int32_t tag);
    void showControllerName(int j);
    void memoryChosen(kit::DrawContext* context);
    void masterTuneChosen();
    void controllerChosen(int j);
    void writeGeneral(const char* key, const char* value);

    DadudOzuduv* master_;
    kit::Bitmap* switchBitmap_;
    std::int32_t x_;
    std::int32_t y_;
    bool factoryView_;
    SimpleString pageKey_;
    StringList pageNames_;
    StringList pageValues_;
    int learning_ = -1;
    bool listening_ = false;
    ScaleFace scaleFace_{*this};
    LearnFace learnFace_{*this};

    PopupMenu* memoryMenu_ = nullptr;
    HorizSlider* streamBuffer_ = nullptr;
    HorizSlider* streamBrake_ = nullptr;
    SteppedPopupMenu* masterTune_ = nullptr;
    PopupMenu* tuningScope_ = nullptr;
    TuningFileMenu* scaleMenu_ = nullptr;
    PopupMenu* scaleScope_ = nullptr;
    PopupMenu* layerSwitch_ = nullptr;
    PopupMenu* tabbedPanes_ = nullptr;
    CodedPopupMenu* roundRobin_ = nullptr;
    PopupMenu* startupPage_ = nullptr;
    PopupMenu* browserFolder_ = nullptr;
    PopupMenu* tabReset_ = nullptr;
    PopupMenu* remote_ = nullptr;
    PopupMenu* designer_ = nullptr;
    PopupMenu* controllers_[kControllers] = {};
    PopupMenu* channel_ = nullptr;
    ToggleButton* expression_ = nullptr;
};

// Registers the System page's maker with the main window (the product's page: the
// start-up choices "Main Page", "Controls Page", "Layer Page", no MIDI channel,
// expression or remote control, the tab reset menu hidden). Main thread, once.
void installSystemSettingsPage();
GOPane* makeProductSystemSettingsPane(GOControlListener* owner, DadudOzuduv* master, std::int32_t x, std::int32_t y);
