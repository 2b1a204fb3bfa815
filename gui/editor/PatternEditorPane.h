#pragma once
// The step pattern editor: the pattern grid (PatternGridControl.h) with its note
// rows' labels and toggles, the column numbers, the scroll bar over the 128 notes,
// the length marker that sets "ArpSpan", and the arpeggiator's clock, phase, length
// and on/off controls. A part editor builds it only when it is handed a pattern host.
//
// The pattern is read from the part's arpeggiator under the engine lock whenever one
// of the parameters it depends on changes, and every edit goes back through the
// host. The change of "ArpTrigger" that the arpeggiator raises after the grid's own
// commit is not read back, so the grid's undo history survives its own edits.
//
// Main thread only.
#include "GOPane.h"
#include "SliceSequence.h"
#include "TextButton.h"

#include <cstdint>

class Arpeggiator;
class BitmapKnob;
class ContextMenu;
class FittedTextLabel;
class PageSwitchPane;
class PatternEditorHost;
class PatternGridControl;
class PopupMenu;
class RhEngine;
class ScrollBar;
class TempoSyncMenu;
class TextLabel;
class ToggleButton;
struct PartPaneRequest;

class PatternEditorPane : public GOPane, public TextButtonListener {
public:
    static constexpr std::int32_t kGridOffset = 180;
    static constexpr std::int32_t kGridHeight = 264;
    static constexpr std::int32_t kRowCount = 24;
    static constexpr std::int32_t kInitialTopNote = 70;
    static constexpr float kScrollTotal = 1408;    // 128 notes of 11 pixels
    static constexpr float kScrollVisible = 264;   // 24 rows
    // Part-relative parameters.
    static constexpr std::int32_t kPartParameterA = 1;
    static constexpr std::int32_t kPartParameterB = 2;
    static constexpr std::int32_t kClockOffset = 2638;
    static constexpr std::int32_t kSpanOffset = 2639;
    static constexpr std::int32_t kLengthOffset = 2640;
    static constexpr std::int32_t kOnOffOffset = 2644;
    static constexpr std::int32_t kPhaseOffset = 2648;
    static constexpr std::int32_t kTriggerOffset = 2649;
    // Bundle bitmaps.
    static constexpr std::int32_t kRowToggleId = 6035;
    static constexpr std::int32_t kKnobId = 6379;
    static constexpr std::int32_t kKnobHighlightId = 6380;
    static constexpr std::int32_t kOnOffId = 25009;
    // The scroll steps beside the bar: its two arrows (one note) and two end controls
    // (a page of 24 notes), in the order first end, first arrow, second arrow, second end.
    enum ScrollStep : std::int32_t { kFirstEnd = 0, kFirstArrow = 1, kSecondArrow = 2, kSecondEnd = 3 };

    // x, y: the pane's origin; P: the part's first parameter (also the pane's id);
    // W, H: the pane's size (the part editor passes 602 and 310). The arpeggiator is
    // the layered engine's unless one is given.
    PatternEditorPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P, std::int32_t W,
                      std::int32_t H, RhEngine* engine, PatternEditorHost* host, Arpeggiator* arpeggiator = nullptr);
    ~PatternEditorPane() override;
    const char* getTypeName() const override { return "PatternEditorPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // The row menu's choice goes to the host.
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    void setParameter(std::int32_t index, float value) override;
    // The pattern depends on parameters no control of the pane shows: the pane's
    // range takes them in.
    void rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                               std::int32_t* range2Low, std::int32_t* range2High) override;
    // The pattern editor takes no keys.
    std::int32_t onKeyDown(kit::KeyCode& key) override;

    // The length marker's drag: "ArpSpan" follows its left edge.
    std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                   double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                   std::int32_t startY, std::int32_t reserved) override;
    virtual void lengthMarkerMoved(std::int32_t phase, TextButton* button);

    // Reads the arpeggiator's pattern (gate-scaled) into the grid. False when the
    // arpeggiator has none (the grid is left unchanged).
    bool reloadPattern();
    // Clamps and sets the grid's top note and puts the scroll bar at its place.
    void scrollToTopNote(std::int32_t top);

    // ---- parts, for the part editor's tests and the pane's own
    PatternGridControl* grid() const { return grid_; }
    ScrollBar* scrollBar() const { return scrollBar_; }
    kit::Control* scrollStep(ScrollStep which) const { return scrollSteps_[which]; }
    TextButton* lengthMarker() const { return lengthMarker_; }
    TempoSyncMenu* clockMenu() const { return clock_; }
    PopupMenu* phaseMenu() const { return phase_; }
    BitmapKnob* lengthKnob() const { return length_; }
    ToggleButton* onOffToggle() const { return onOff_; }
    FittedTextLabel* rowLabel(int row) const { return rowLabels_[row]; }
    ToggleButton* rowToggle(int row) const { return rowToggles_[row]; }
    FittedTextLabel* columnLabel(int i) const { return columnLabels_[i]; }
    ContextMenu* rowMenu() const { return rowMenu_; }
    PageSwitchPane* rowPages() const { return rowPages_; }
    std::int32_t selectedRow() const { return selectedRow_; }
    std::int32_t gridLeft() const { return x_ + kGridOffset; }
    std::int32_t gridTop() const { return y_; }
    // How many times the pattern was read from the arpeggiator.
    int reloadCount() const { return reloads_; }

private:
    Arpeggiator* arpeggiator() const;
    void selectRow(std::int32_t row);
    // The grid's echo: the arpeggiator holds exactly what the grid last committed.
    bool holdsOwnCommit() const;

    std::int32_t x_;
    std::int32_t y_;
    std::int32_t P_;
    std::int32_t c_;
    RhEngine* engine_;
    PatternEditorHost* host_;
    Arpeggiator* arpeggiator_;
    PageSwitchPane* rowPages_ = nullptr;
    PatternGridControl* grid_ = nullptr;
    TextLabel* background_ = nullptr;
    ContextMenu* rowMenu_ = nullptr;
    FittedTextLabel* columnLabels_[9] = {};
    FittedTextLabel* rowLabels_[kRowCount] = {};
    ToggleButton* rowToggles_[kRowCount] = {};
    TextButton* lengthMarker_ = nullptr;
    ScrollBar* scrollBar_ = nullptr;
    kit::Control* scrollSteps_[4] = {};
    TempoSyncMenu* clock_ = nullptr;
    PopupMenu* phase_ = nullptr;
    BitmapKnob* length_ = nullptr;
    ToggleButton* onOff_ = nullptr;
    std::int32_t selectedRow_ = 0;
    int reloads_ = 0;
};

// The part editor's maker of its "Pattern" page (registered by installPartEditor).
GOPane* makePatternEditorPane(const PartPaneRequest& request);
