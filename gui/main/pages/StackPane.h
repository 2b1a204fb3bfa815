#pragma once
// The Stack page: which part sounds where over the split axis of the input mapper's
// stack (note number, velocity or one controller's value). Each part in the stack is
// a trapezoid on one of eight bars, rising over its left ramp and falling over its
// right ramp, labelled with its name and its trigger behaviour; below the bars a
// keyboard (or a velocity or controller scale) carries markers for the keys learned
// as part switches and for the notes being played.
//
// The stack area's x positions (330 to 1100) are window positions, whatever the
// page's origin; every y and every other control is placed from the origin.
//
// Main thread only. The page draws from a copy of the stack records taken whole
// from the input mapper's published zones; the audio thread never waits for it.
#include "GOPane.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "StackZone.h"

#include <cstdint>
#include <string>

class ContextMenu;
class DadudOzuduv;
class ImageControl;
class LiveStackPane;
class ProtectedPresetMenu;
class PolyLineView;
class PopupMenu;
class PushButton;
class StripSwitch;
class TextLabel;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

// The x of axis value v: 6 pixels a value from 331, held to 331 .. 1099.
int stackAxisToX(int v);
// The axis value under x: (x - 331) div 6, held to 0 .. 128.
int stackXToAxis(int x);

class StackPane;

// One bar row of the stack area. It draws nothing itself: the parts' shapes lie over
// it. A left-button drag moves an edge, a ramp end or the whole of the part it grips
// (6 pixels a value); the bars' context menu opens on it.
class StackBarView : public kit::View {
public:
    // What a drag grips: the left edge, the end of the left ramp, the start of the
    // right ramp, the right edge, or the whole part.
    enum Handle : int { kLeftEdge = 0, kLeftRamp = 1, kRightRamp = 2, kRightEdge = 3, kWhole = 4 };

    StackBarView(const kit::Rect& size, int row, StackPane* owner = nullptr);
    const char* getTypeName() const override { return "StackBarView"; }
    void draw(kit::DrawContext* context) override;
    int row() const { return row_; }

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

    // The part being dragged (-1: none) and the handle it was gripped by.
    int draggedPart() const { return dragged_; }
    int draggedHandle() const { return handle_; }

private:
    int row_;
    StackPane* owner_;
    int dragged_ = -1;
    int handle_ = kLeftEdge;
    int startValue_ = 0;
    int startRight_ = 128;
    kit::Point press_;
    kit::Point last_;
};

class StackPane : public GOPane, public PopupMenuOwner, public PresetMenuOwner {
public:
    static constexpr int kParts = 8;
    static constexpr int kBars = 8;
    static constexpr int kMarkers = 18;
    static constexpr int kOctaves = 11;
    static constexpr int kAreaLeft = 330;
    static constexpr int kAreaRight = 1100;
    static constexpr int kBarPitch = 39;
    static constexpr std::uint8_t kFillAlpha = 78;
    // Master parameters (the input mapper's block starts at 1).
    static constexpr std::int32_t kLiveOnOffParameter = 1;
    static constexpr std::int32_t kDualOnOffParameter = 2;
    static constexpr std::int32_t kStackOnOffParameter = 3;
    static constexpr std::int32_t kLiveModeParameter = 4;
    static constexpr std::int32_t kSplitParameter = 5;
    static constexpr std::int32_t kControllerParameter = 6;
    static constexpr std::int32_t kLabelParameter = 7;
    static constexpr std::int32_t kChannelParameter = 8;
    static constexpr std::int32_t kFirstLatch = 129;
    static constexpr std::int32_t kFirstTrigger = 146;
    // "Use Stack During Live" of the behaviour blocks Simple, DualLeft, DualRight.
    static constexpr std::int32_t kStackInLiveParameters[3] = {15, 40, 65};
    // "Note Display Mode" of the single Live view: choice 1 names C4 as note 60.
    static constexpr std::int32_t kSingleNoteDisplayParameter = 22;
    // The learned-key kind the keyboard marks (note-on).
    static constexpr int kNoteOnKind = 144;
    // Images from the plug-in's resources.
    static constexpr std::int32_t kOnOffId = 8307;
    static constexpr std::int32_t kOctaveId = 8315;
    static constexpr std::int32_t kLastOctaveId = 8317;
    static constexpr std::int32_t kLegendId = 48320;
    // Split legend states.
    enum Legend : int { kLegendC3 = 0, kLegendVelocity = 1, kLegendController = 2, kLegendC4 = 3 };
    // The bar menu: 18 entries, two of them separators; positions of the checked ones.
    static constexpr int kMenuEntries = 18;
    static constexpr int kLatchEntry = 2;
    static constexpr int kFirstTriggerEntry = 5;
    static constexpr int kFirstAddPartEntry = 10;
    static constexpr const char* kPresetKind = "stack";
    static constexpr const char* kPresetRoot = "StackRamps";

    // The page's images that the Live and Stack pane hands over; a null octave picks
    // resource 8315 (8317 for the last one), a null title leaves the title out.
    struct Images {
        kit::Bitmap* title = nullptr;
        kit::Bitmap* splitSelector = nullptr;
        kit::Bitmap* grid = nullptr;
        kit::Bitmap* octave = nullptr;
        kit::Bitmap* lastOctave = nullptr;
    };

    StackPane(int x, int y, std::int32_t parameterBase, LiveStackPane* owner, const kit::Color& markerColour,
              const Images& images);
    ~StackPane() override;

    // Part p's name ("Unnamed" for none), its label built from "stackLabel" and, with
    // " (latch, next beat)" and the like, from latch L and trigger choice T (a
    // negative value reads the engine's parameter).
    void relabelPart(int part, const char* name, float latch, float trigger);
    // Line and fill colours of the shapes by "mapMode" and the stack-in-live switches.
    void recolourBars();
    // State 0 or 3 follow the single Live view's note naming; then the keyboard shows
    // for the note states only, and the learned keys are marked again.
    void showSplitLegend(int state);
    // Marks up to 18 notes 1..119 that a note-on learn switches, in rising order.
    void showLearnedKeys();
    // The activity of the split axis: held notes, held velocities or the controller's
    // value, at most 18 markers, lowest first.
    void showActivityMarkers(const int* notes, const int* velocities, int controllerValue);
    // Stores controller n's last value in the input mapper; redraws the markers when
    // the stack follows that controller.
    void noteControllerValue(int controller, int value);
    // Lays out every part's shape from the stack records (see the .cpp).
    void layoutShapes(const StackZone* zones);

    // Before the bar menu opens at `where` (window position): its check marks for the
    // part under the point, latch at position 2 and the trigger choice from position 5.
    virtual void prepareContextMenu(PopupMenu* menu, const kit::Point& where);
    // The whole stack as one "StackRamps" element, written to the file with one write;
    // the "Cannot write to file " alert when the file cannot be written.
    virtual bool saveStackRamps(const char* path);
    // A "StackRamps" file replaces the whole stack; any other file (or none) shows
    // "Cannot read file " and keeps the stack. The stack is redrawn either way.
    virtual void loadStackRamps(const char* path);
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    // The preset menu shows no chosen preset again, then the base's work.
    void notifySubPanes(std::int32_t code) override;
    // The folder the preset menu lists: data folder + Settings Library/Presets/Factory/Stack.
    static void presetFolder(DadudOzuduv* master, SimpleString& out);

    void setParameter(std::int32_t index, float value) override;
    // The page's own controls go to the Live and Stack pane, which handles them.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    const char* getTypeName() const override { return "StackPane"; }

    // The shapes' colours, for every Stack page of the process.
    static void setShapeColours(const kit::Color& fill, const kit::Color& line);
    static kit::Color fillColour();
    static kit::Color lineColour();

    // True for the page's own controls (those whose changes the owner handles).
    bool ownsControl(const kit::Control* control) const;

    LiveStackPane* owner() const { return owner_; }
    ContextMenu* barMenu() const { return barMenu_; }
    ProtectedPresetMenu* presetMenu() const { return presetMenu_; }
    int originX() const { return x_; }
    int originY() const { return y_; }
    const std::string& partName(int part) const;
    const std::string& addPartEntryText(int part) const;
    PopupMenu* labelMenu() const { return labelMenu_; }
    ToggleButton* onOffButton() const { return onOff_; }
    StripSwitch* splitSelector() const { return splitSelector_; }
    PopupMenu* controllerMenu() const { return controllerMenu_; }
    PopupMenu* channelMenu() const { return channelMenu_; }
    ImageControl* grid() const { return grid_; }
    StripSwitch* legend() const { return legend_; }
    PushButton* octave(int k) const { return k >= 0 && k < kOctaves ? octaves_[k] : nullptr; }
    WhiteTextLabel* markerOverlay() const { return overlay_; }
    StackBarView* bar(int b) const { return b >= 0 && b < kBars ? bars_[b] : nullptr; }
    PolyLineView* shape(int part) const { return part >= 0 && part < kParts ? shapes_[part] : nullptr; }
    TextLabel* keyMarker(int i) const { return i >= 0 && i < kMarkers ? keyMarkers_[i] : nullptr; }
    TextLabel* activityMarker(int i) const { return i >= 0 && i < kMarkers ? activityMarkers_[i] : nullptr; }
    WhiteTextLabel* modeReceiver() const { return modeReceiver_; }
    int legendState() const;

private:
    float parameter(std::int32_t index) const;
    int choice(std::int32_t index) const;
    void keyRect(int note, int* left, int* width, bool* white) const;

    int x_;
    int y_;
    LiveStackPane* owner_;
    ContextMenu* barMenu_ = nullptr;
    ProtectedPresetMenu* presetMenu_ = nullptr;
    PopupMenu* labelMenu_ = nullptr;
    ToggleButton* onOff_ = nullptr;
    StripSwitch* splitSelector_ = nullptr;
    PopupMenu* controllerMenu_ = nullptr;
    PopupMenu* channelMenu_ = nullptr;
    ImageControl* title_ = nullptr;
    ImageControl* grid_ = nullptr;
    StripSwitch* legend_ = nullptr;
    PushButton* octaves_[kOctaves] = {};
    WhiteTextLabel* overlay_ = nullptr;
    StackBarView* bars_[kBars] = {};
    PolyLineView* shapes_[kParts] = {};
    TextLabel* keyMarkers_[kMarkers] = {};
    TextLabel* activityMarkers_[kMarkers] = {};
    WhiteTextLabel* modeReceiver_ = nullptr;
    std::string names_[kParts];
    std::string addPartTexts_[kParts];
};
