#pragma once
// The grid of the step pattern editor: 24 note rows of 11 pixels by 32 clock-step
// columns, showing the arpeggiator's pattern as coloured steps that the musician
// draws, moves, lengthens, shortens, re-velocities, duplicates and deletes, with a
// selection, a rectangle to select with, and an undo history of whole snapshots.
//
// Positions are ticks of the pattern's SliceSequence; one column is one arpeggiator
// clock step, whose ticks (tps) the host answers each time they are needed. A step's
// slice index holds its MIDI note. The last step is always the end marker, which is
// never drawn, hit or selected. Every edit goes to the arpeggiator at once through
// the host (commitSteps); the grid keeps the lengths the user gave.
//
// Main thread only.
#include "Control.h"
#include "GOControlListener.h"
#include "IntArray.h"
#include "PointerArray.h"
#include "SliceSequence.h"

#include <cstdint>

class ContextMenu;
class ImageControl;
class PatternEditorHost;

class PatternGridControl : public kit::Control, public GOControlListener {
public:
    static constexpr std::int32_t kRows = 24;
    static constexpr std::int32_t kColumns = 32;
    static constexpr std::int32_t kRowHeight = 11;
    static constexpr std::int32_t kLowestTopNote = 23;
    static constexpr std::int32_t kHighestTopNote = 127;
    // The history keeps this many snapshots at most, dropping the oldest.
    static constexpr int kHistoryLimit = 100;
    // The event menu's entries.
    enum MenuEntry : std::int32_t {
        kDeleteSingle = 0,
        kDeleteSelected = 1,
        kSelectEvent = 2,
        kDeselectEvent = 3,
        kUndo = 4,
        kDuplicateSelected = 5,
    };
    // What a press does in edit mode.
    enum DragMode : std::int32_t { kDragVelocity = 0, kDragDraw = 1, kDragResize = 2 };

    PatternGridControl(double x, double y, double width, double height, kit::ControlListener* listener,
                       PatternEditorHost* host, std::int32_t topNote);
    ~PatternGridControl() override;
    const char* getTypeName() const override { return "PatternGridControl"; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    // Prints the one dropped file or text and refuses every drop.
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;

    // The event menu's choices come here and run applyMenuChoice.
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;

    virtual void applyMenuChoice(kit::View* menu, std::int32_t entry, const kit::Point& where);
    // Redo returns to the state an undo left; undo steps back through the snapshots.
    virtual void undoRedo(bool redo);
    // Appends a copy of the steps (unless it equals the last snapshot).
    virtual void captureUndoState();

    // Hands a copy of the steps to the arpeggiator through the host: every step but
    // the last before the end marker lasts one column, the end marker ends the bar.
    void commitSteps();
    // The steps become a copy of `pattern`; the history is emptied (historyIndex kept)
    // and the selection cleared.
    void replaceSteps(const SliceSequence& pattern);

    // ---- geometry
    // Column width in whole pixels.
    std::int32_t columnWidth() const;
    float columnAt(double x) const;
    std::int32_t rowAt(double y) const;
    // Ticks of one column as the host answers them (at least 1).
    std::int32_t ticksPerColumn() const;
    // The step under (row, column) or -1; nearEnd tells the last 0.3 of a column.
    std::int32_t findEvent(std::int32_t row, float column, bool* nearEnd) const;

    // ---- state, for the pane and for tests
    std::int32_t getTopNote() const { return topNote_; }
    void setTopNote(std::int32_t top) { topNote_ = top; }
    const SliceSequence& steps() const { return steps_; }
    const IntArray& selection() const { return selection_; }
    bool isSelected(std::int32_t index) const { return selection_.contains(index); }
    void select(std::int32_t index);
    void deselect(std::int32_t index);
    void clearSelection() { selection_.clear(); }
    int historyCount() const { return history_.count(); }
    const SliceSequence* snapshot(int index) const { return static_cast<const SliceSequence*>(history_.at(index)); }
    std::int32_t getHistoryIndex() const { return historyIndex_; }
    std::int32_t getShownValue() const { return shownValue_; }
    std::int32_t getPressRow() const { return pressRow_; }
    std::int32_t getDragMode() const { return dragMode_; }
    std::int32_t getSelectMode() const { return selectMode_; }
    void setSelectMode(std::int32_t mode) { selectMode_ = mode; }
    std::int32_t getSelectionState() const { return selectionState_; }
    // True while the grid's own commit is with the host (its parameter echo is ours).
    bool isCommitting() const { return committing_; }
    // The pattern the grid last handed to the host (empty before the first commit).
    const SliceSequence& lastCommitted() const { return lastCommitted_; }
    bool hasCommitted() const { return hasCommitted_; }
    ImageControl* wheelSender() const { return wheelSender_; }
    ContextMenu* eventMenu() const { return eventMenu_; }

private:
    void addEvent(std::int32_t row, float column);
    void duplicateSelection();
    void selectInRectangle();
    // Removes a step; selection entries above it move down, its own entry goes.
    void removeStepAt(std::int32_t index);
    bool namesStep(std::int32_t index) const { return index >= 0 && index + 1 < steps_.count(); }
    // Appends a snapshot; answers how many old ones were dropped to keep the limit.
    int appendSnapshot();
    void clearHistory();
    void redrawNow();
    void updateSelectMode(std::int32_t buttons);
    void tellListener();

    std::int32_t topNote_;
    SliceSequence steps_;
    IntArray selection_;
    PointerArray history_;
    std::int32_t historyIndex_ = -99;
    std::int32_t redoCaptured_ = 0;
    std::int32_t pressRow_ = -1;
    float pressColumn_ = 0;
    std::int32_t pressedEvent_ = -1;
    kit::Point pressPoint_;
    kit::Point currentPoint_;
    kit::Point lastPoint_;
    std::int32_t pressX_ = 0;
    std::int32_t currentRow_ = 0;
    float currentColumn_ = 0;
    std::int32_t rowShift_ = 0;
    std::int32_t columnShift_ = 0;
    std::int32_t tickShift_ = 0;
    std::int32_t selectMode_ = 0;
    std::int32_t selectionState_ = 1;
    std::int32_t dragMode_ = kDragDraw;
    std::int32_t buttons_ = 0;
    bool leftButton_ = false;
    bool movedSincePress_ = false;
    std::int32_t shownValue_ = -1;
    std::int32_t pressVelocity_ = -1;
    std::int32_t pressEnd_ = -1;
    PatternEditorHost* host_;
    ImageControl* wheelSender_;
    ContextMenu* eventMenu_;
    bool committing_ = false;
    bool hasCommitted_ = false;
    SliceSequence lastCommitted_;
};
