#pragma once
// The arpeggiator page of one part: mode, clock, phase, octaves, play mode, speed,
// length, swing and velocity, the on/off switch, "LATCH" and Reset, the "arpeg"
// presets, the step lamps and the play position, and the capture of what the
// arpeggiator plays, which the musician drags out of the window as a MIDI file.
// Its step editor (ArpeggiatorSteps.cpp) edits the 32-step pattern: step buttons,
// step menus, note bars over the velocity area, the range handle and the edit menu;
// its lower area (ArpeggiatorFeel.cpp) takes a dropped MIDI file as the groove feel.
//
// The page keeps no arpeggiator settings: every change goes to the part engine as a
// parameter change (through the pane listener) or as an arpeggiator operation, and
// every display is read back from the engine.
//
// Threads: everything runs on the main thread except the recorder's reports, which
// may come from any thread. Those only store the state and the texts (atomics and a
// lock-free text slot); the next idle tick (or the main thread right after its own
// request) shows them, so no view is touched off the main thread.
#include "ArpSteps.h"
#include "Arpeggiator.h"
#include "EngineObservers.h"
#include "GOPane.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "ScrollingPanes.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "TextButton.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>

class ArpStepMenu;
class BarSlider;
class BitmapKnob;
class CycleSwitch;
class FittedTextLabel;
class MidiFileLabel;
class NestedPopupMenu;
class TickGrid;
class HorizSlider;
class ImageControl;
class PresetSelector;
class PushButton;
class RhEngine;
class SteppedPopupMenu;
class StripSwitch;
class StyledTextLabel;
class TempoSyncMenu;
class TextButton;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

// The capture drag view: the view that drags a written MIDI file out of the window.
// The part editor's library defines it and registers how it is made and fed; without
// a registration the page has no drag view.
struct CaptureDragViewKit {
    kit::Control* (*make)(double x, double y, double width, double height, kit::ControlListener* listener) = nullptr;
    // The base name of the capture (the file's name without ".mid").
    void (*setName)(kit::Control* view, const char* name) = nullptr;
    // The written capture file; an empty path clears it.
    void (*setPath)(kit::Control* view, const char* path) = nullptr;
};
void setCaptureDragViewKit(const CaptureDragViewKit& kit);
const CaptureDragViewKit& captureDragViewKit();

// The text of the latest report, written by any thread and read by the main thread
// without locks: writers claim one of four buffers in turn and publish it when
// complete; the reader copies the newest one and keeps it only when no writer came
// round to that buffer meanwhile (else it reads again at the next tick).
class RecorderTextSlot {
public:
    static constexpr int kBytes = 512;
    void write(const char* text);
    // The newest text when one came since the last take; false otherwise (or when it
    // was overwritten while being read: it is taken at the next call).
    bool take(char* out, int size);

private:
    static constexpr int kBuffers = 4;
    std::atomic<char> buffers_[kBuffers][kBytes] = {};
    std::atomic<std::uint32_t> claimed_{0};
    std::atomic<std::uint32_t> published_{0};
    std::uint32_t taken_ = 0;
};

class ArpeggiatorPane : public GOPane,
                        public ArpRecordingListener,
                        public PresetMenuOwner,
                        public PopupMenuOwner,
                        public TextButtonListener,
                        public MidiFileReceiver,
                        public TickPositionMapper,
                        public ParameterListener {
public:
    static constexpr std::int32_t kArpOffset = 2637;
    static constexpr int kParameterCount = 17;
    static constexpr int kSteps = 32;
    static constexpr int kUndoToken = 2556;
    static constexpr int kPresetUndoToken = 7356;
    static constexpr const char* kUndoLabel = "Arpeggiator";
    static constexpr const char* kPresetUndoLabel = "Arpeggiator Preset";
    static constexpr const char* kPresetExtension = "arpeg";
    static constexpr const char* kBlankPreset = "00. Blank.arpeg";
    // The master's latch switch of part p is master parameter kLatchBase + p.
    static constexpr std::int32_t kLatchBase = 129;
    // Record menu entries, by choice index.
    enum : int { kRecordReset = 5, kRecordAutoOff = 6 };
    // Preset menu codes: a preset chosen, or a file handed over as dropped.
    enum : int { kPresetChosen = 0, kPresetDropped = 63 };
    // Record indicator states.
    enum : int { kIndicatorIdle = 0, kIndicatorArmed = 1, kIndicatorDone = 2 };
    // Pictures by resource id.
    enum : std::int32_t {
        kOnOffId = 8307, kKnobId = 6379, kKnobHighlightId = 6380, kSwingKnobId = 6377,
        kSwingKnobHighlightId = 6378, kVelocityHandleId = 8416, kVelocityHighlightId = 8417,
        kVelocityTrackId = 8423, kVelocityOverlayId = 8424, kIndicatorId = 8111, kPresetUpId = 50131,
        kPresetDownId = 50132, kLampId = 46170, kPositionStripId = 46171, kRangeBarId = 46172,
        kResetId = 46174, kStepSwitchId = 46175,
    };
    static constexpr float kSpeedSnaps[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};

    // ---- the step editor
    static constexpr int kNoteBars = 99;
    static constexpr int kGestureUndoToken = 226;
    static constexpr int kClearModifiersToken = 4511;
    // Positions from the pane's origin.
    static constexpr int kGridLeft = 47;
    static constexpr int kGridRight = 845;
    static constexpr int kStepWidth = 25;
    static constexpr int kVelocityTop = 319;
    static constexpr int kVelocityBottom = 406;
    static constexpr double kPixelsPerVelocity = 87.0 / 128.0;
    // Edit menu choices (separators not counted).
    enum : int {
        kEditDuplicateRange = 0, kEditDuplicateMirror, kEditRotateLeft, kEditRotateRight, kEditReverse,
        kEditShuffle, kEditClearModifiers, kEditInitialize
    };
    // tickToX and xToTick: where a position lies on its note.
    enum : int { kBeginEdge = 0, kEndEdge = 1, kPlainPosition = 2 };
    // Two switchings-on of a step button closer than this make a tie.
    static constexpr double kDoubleClickMs = 400.0;
    static constexpr const char* kFeelPrompt = "Drop MIDI File Here";
    static constexpr const char* kFeedbackHint =
        "Using the capture data for Groove Lock will create a MIDI feedback loop, so it is prohibited.";

    // At x, y in the owner's coordinates, for the part whose first parameter has the
    // tag `partBase`; `arpBase` is the tag of the arpeggiator's first parameter.
    // `part` is the part's index (0 to 7), which picks its "LATCH" switch.
    ArpeggiatorPane(RhEngine* engine, Arpeggiator* arpeggiator, std::int32_t x, std::int32_t y,
                    GOControlListener* owner, std::int32_t partBase, std::int32_t arpBase, int part,
                    kit::Bitmap* background, const kit::Color& barColour, const kit::Color& overlayColour,
                    const kit::Color& transposeBackColour, const kit::Color& transposeShadowColour);
    ~ArpeggiatorPane() override;
    const char* getTypeName() const override { return "ArpeggiatorPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    void notifySubPanes(std::int32_t code) override;
    // The window's periodic tick with the arpeggiator's play position in beats.
    void onIdle(float position);

    // ---- the recorder's reports (any thread: stored, shown on the main thread)
    void recordingStateChanged(int state) override;
    void recordingMessage(const char* text) override;
    void recordingFileName(const char* name) override;
    void recordingPosition(int, int, float) override {}
    void recordingFilePath(const char* path) override;
    // Shows what the recorder reported since the last call. Main thread.
    void showRecorderReports();

    // ---- presets
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override { presetChosen(path, kind); }
    void presetChosen(const SimpleString& path, std::int32_t code);

    // ---- the record menu's mark
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    void onMenuOpening(PopupMenu* menu, bool closing);
    // "General"/"ArpAutoOff": 1 when missing or empty.
    static int readAutoOffPreference();
    void writeAutoOffPreference(bool on);
    // Whether the record menu marks "Auto Off" (and no other entry).
    bool autoOffMarked() const;

    // The speed knob's value of a speed factor.
    static float speedKnobValue(float factor);
    // The step p of a play position, as the lamps show it.
    int playStepOf(float position);
    // The step display rebuilt: buttons, lamps, menus, the range bar and the end handle
    // from the page's records, the note bars from the engine's pattern, and the feel
    // strip from the engine's feel.
    void refreshSteps();

    // ---- the step editor (ArpeggiatorSteps.cpp)
    // The record of step i; records are appended as needed.
    ArpStep& stepAt(int i) { return steps_.at(i); }
    ArpStepList& steps() { return steps_; }
    void updateStepButtons(bool keepHandle);
    void showStepModifier(int i, const ArpStep& step);
    void stepsToSequence(SliceSequence& sequence);
    void loadStepsFromSequence(const SliceSequence* sequence);
    // The whole list as the engine's pattern; with alsoReference the engine's reference
    // copy takes it too.
    void pushStepsToEngine(bool alsoReference);
    void updateStepFromBar(int bar, bool changeLength);
    // An x of the pane (the owner's coordinates) for a tick at ticksPerQuarter (negative:
    // the arpeggiator's), and back.
    int tickToX(double tick, int edge, double ticksPerQuarter);
    int xToTick(double x, int edge, double ticksPerQuarter);
    int velocityFromY(double y) const;
    int yFromVelocity(int velocity) const;
    // The feel strip's positions: its own left is 0.
    double tickToX(double tick, double ticksPerQuarter) override;
    void collectReversedGroups(std::vector<ArpStep*>& out);
    void runEditMenu(int choice);
    void stepButtonChanged(int i);
    void stepMenuChanged(int i);
    // The drags of the drawing area, the note bars and the range end handle.
    std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                   double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                   std::int32_t startY, std::int32_t reserved) override;
    void onControlMouse(bool finished, kit::Control* control, double x, double y, std::int32_t buttons);
    // The draws of "Shuffle Order" (taken modulo the room) and the time of the step
    // buttons' double-click test; both can be replaced.
    void setShuffleSource(std::function<std::uint32_t()> source) { shuffleSource_ = std::move(source); }
    void seedShuffle(std::uint32_t seed) { shuffleEngine_.seed(seed); shuffleSource_ = nullptr; }
    void setStepClock(double (*clock)()) { stepClock_ = clock; }

    // The engine's announcements (a new pattern, the grid switch it sets with a feel),
    // from any thread: only noted here, taken by the next idle tick.
    float parameterChanged(int index, intptr_t context, float value) override;
    // Shows what the engine announced since the last call. Main thread.
    void takeEngineAnnouncements();

    // ---- the groove feel (ArpeggiatorFeel.cpp)
    void onFileDropped(const char* path);
    void importMidiFile(const char* path);
    void resetFeel();
    void receivePath(const SimpleString& path) override { onFileDropped(path.text()); }

    // ---- the parts, for the window and for tests
    Arpeggiator* arpeggiator() const { return arpeggiator_; }
    RhEngine* engine() const { return engine_; }
    std::int32_t arpBase() const { return arpBase_; }
    std::int32_t partBase() const { return partBase_; }
    SteppedPopupMenu* modeMenu() const { return mode_; }
    TempoSyncMenu* clockMenu() const { return clock_; }
    SteppedPopupMenu* phaseMenu() const { return phase_; }
    SteppedPopupMenu* playMenu() const { return play_; }
    SteppedPopupMenu* octaveMenu() const { return octave_; }
    ToggleButton* onOffSwitch() const { return onOff_; }
    PushButton* resetButton() const { return reset_; }
    StyledTextLabel* wholeSteps() const { return wholeSteps_; }
    StyledTextLabel* latch() const { return latch_; }
    BitmapKnob* speedKnob() const { return speed_; }
    BitmapKnob* lengthKnob() const { return length_; }
    BitmapKnob* swingKnob() const { return swing_; }
    HorizSlider* velocitySlider() const { return velocity_; }
    PresetSelector* presetSelector() const { return presets_; }
    PresetMenu* presetMenu() const;
    PopupMenu* recordMenu() const { return record_; }
    CycleSwitch* recordIndicator() const { return indicator_; }
    kit::Control* dragView() const { return drag_; }
    ToggleButton* lamp(int i) const { return i >= 0 && i < kSteps ? lamps_[i] : nullptr; }
    StripSwitch* positionStrip() const { return position_; }
    TextButton* endHandle() const { return endHandle_; }
    WhiteTextLabel* redrawOverlay() const { return overlay_; }
    int lastPlayStep() const { return lastStep_; }
    // The indicator's state: 0 idle, 1 armed or recording, 2 finished.
    int recordIndicatorState() const;
    // How often a length change had the page redrawn whole.
    int overlayRedraws() const { return overlayRedraws_; }
    int resetFlashCounter() const { return flash_; }
    // The step kinds the lamps follow: 0 off, 1 a note starts, 2 tied to the note before.
    int stepKind(int i) { return i >= 0 && i < kSteps ? steps_.at(i).kind : 0; }
    PopupMenu* editMenu() const { return edit_; }
    NestedPopupMenu* stepMenu(int i) const;
    // The short text a step menu shows for its modifier.
    const char* stepMenuLabel(int i) const;
    BarSlider* slideBar(int i) const { return i >= 0 && i < kSteps ? slideBars_[i] : nullptr; }
    TickGrid* dividerView(int i) const { return i >= 0 && i < kSteps ? dividers_[i] : nullptr; }
    ToggleButton* stepButton(int i) const { return i >= 0 && i < kSteps ? stepButtons_[i] : nullptr; }
    TextButton* drawingArea() const { return drawArea_; }
    TextButton* noteBar(int j) const { return j >= 0 && j < kNoteBars ? noteBars_[j] : nullptr; }
    StyledTextLabel* lengthOverlay(int j) const { return j >= 0 && j < kNoteBars ? overlays_[j] : nullptr; }
    MidiFileLabel* dropZone() const { return dropZone_; }
    FittedTextLabel* feelNameLabel() const { return feelName_; }
    HorizSlider* grooveLockSlider() const { return grooveLock_; }
    PushButton* feelResetButton() const { return feelReset_; }
    SliceSequenceView* feelStrip() const { return feelStrip_; }
    const char* presetFolder() const { return presetFolder_.text(); }
    // The last hint the page asked the window to show (the feedback warning, a tip).
    const char* shownHint() const { return shownHint_; }
    // The last text shown beside the record indicator.
    const char* shownRecordMessage() const { return shownMessage_; }
    // How often the indicator's state was shown from a recorder report.
    int shownRecordStates() const { return shownStates_; }

private:
    std::int32_t tag(int k) const { return arpBase_ + k; }
    bool isAttached() const;
    void showRecordState(int state);
    void showRecordMessage(const char* text);
    void showAutoOffMark(bool on);
    void buildStepEditor();
    void buildFeelArea();
    void showTip(kit::Control* anchor, const char* text);
    void setPatternLength(int n);
    int patternLength();
    double stepBeats();
    int stepMenuIndex(kit::Control* control) const;
    // The place of a control in one of the page's rows of views, or -1.
    template <typename View>
    static int indexOf(const kit::Control* control, View* const* list, int count)
    {
        for (int i = 0; control && i < count; ++i)
            if (static_cast<const kit::Control*>(list[i]) == control)
                return i;
        return -1;
    }
    std::uint32_t drawShuffle();
    void lightPlayStep(int p);
    void reloadPattern();
    void resetFlash();
    bool undoExempt(kit::Control* control) const;
    bool neverMerges(kit::Control* control) const;
    SteppedPopupMenu* makeMenu(double x, double y, double width, std::int32_t tag,
                               std::initializer_list<const char*> entries);

    RhEngine* engine_;
    Arpeggiator* arpeggiator_;
    std::int32_t x_;
    std::int32_t y_;
    std::int32_t partBase_;
    std::int32_t arpBase_;
    kit::Color colours_[4];

    ToggleButton* onOff_ = nullptr;
    PushButton* reset_ = nullptr;
    // The step editor's edit menu, whose choices never merge into an undo step:
    // null until the step editor places it.
    PopupMenu* edit_ = nullptr;
    PresetSelector* presets_ = nullptr;
    SteppedPopupMenu* mode_ = nullptr;
    TempoSyncMenu* clock_ = nullptr;
    SteppedPopupMenu* phase_ = nullptr;
    StyledTextLabel* wholeSteps_ = nullptr;
    BitmapKnob* speed_ = nullptr;
    BitmapKnob* length_ = nullptr;
    BitmapKnob* swing_ = nullptr;
    HorizSlider* velocity_ = nullptr;
    SteppedPopupMenu* play_ = nullptr;
    SteppedPopupMenu* octave_ = nullptr;
    StyledTextLabel* latch_ = nullptr;
    PopupMenu* record_ = nullptr;
    CycleSwitch* indicator_ = nullptr;
    kit::Control* drag_ = nullptr;
    WhiteTextLabel* trigger_ = nullptr;
    WhiteTextLabel* partReceivers_[2] = {};
    ImageControl* tipAnchor_ = nullptr;
    WhiteTextLabel* overlay_ = nullptr;
    ToggleButton* lamps_[kSteps] = {};
    StripSwitch* position_ = nullptr;
    ImageControl* rangeBar_ = nullptr;
    TextButton* endHandle_ = nullptr;

    ArpStepList steps_;
    ArpStepMenu* stepMenus_[kSteps] = {};
    BarSlider* slideBars_[kSteps] = {};
    TickGrid* dividers_[kSteps] = {};
    int dividerLines_[kSteps] = {};
    ToggleButton* stepButtons_[kSteps] = {};
    TextLabel* stepNumbers_[kSteps] = {};
    double lastSwitchOn_[kSteps] = {};
    TextButton* drawArea_ = nullptr;
    TextButton* noteBars_[kNoteBars] = {};
    StyledTextLabel* overlays_[kNoteBars] = {};
    TextButton* rangeStart_ = nullptr;
    int dragStep_ = -1;
    double (*stepClock_)() = nullptr;
    std::minstd_rand shuffleEngine_{1};
    std::function<std::uint32_t()> shuffleSource_;
    SimpleString presetFolder_;
    char shownHint_[256] = {};

    MidiFileLabel* dropZone_ = nullptr;
    FittedTextLabel* feelName_ = nullptr;
    HorizSlider* grooveLock_ = nullptr;
    PushButton* feelReset_ = nullptr;
    SliceSequenceView* feelStrip_ = nullptr;
    int idleCounter_ = 0;
    int lastStep_ = -1;
    int flash_ = 0;
    int overlayRedraws_ = 0;

    // The recorder's reports, waiting for the main thread.
    std::atomic<int> pendingState_{-1};
    std::atomic<int> announced_{0};
    RecorderTextSlot message_;
    RecorderTextSlot name_;
    RecorderTextSlot path_;
    char shownMessage_[RecorderTextSlot::kBytes] = {};
    int shownStates_ = 0;
};
