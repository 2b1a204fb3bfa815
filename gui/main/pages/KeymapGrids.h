#pragma once
// The two scrolling grids of a part's keymap editor. The note grid has one row per
// MIDI note with up to five menus of the slots that note plays; the slot grid has one
// row per slot with up to seven menus of the notes that play it. A grid shows its
// owner's keymap and turns a menu choice into a removal and an addition of mappings
// made by the owner, which then has both grids refreshed.
//
// Rows sit in the grid's own coordinates: row i at (10, 30 + 15 i), its menus to the
// right. Menus after the first unmapped one of a row are shrunk to width 0. Main
// thread only.
#include "PopupMenu.h"
#include "ScrollingPanes.h"

#include <cstdint>
#include <vector>

class DrumKitKeymap;
class FittedTextLabel;
class SimpleString;
class StringList;
class TextLabel;

// What the grids ask of the pane that owns them.
class KeymapGridOwner {
public:
    virtual ~KeymapGridOwner() = default;
    virtual const DrumKitKeymap& gridKeymap() const = 0;
    virtual const StringList& gridSlotNames() const = 0;
    virtual std::int32_t gridOctaveOffset() const = 0;
    // The owner ignores pairs outside its limits.
    virtual void addMapping(std::int32_t note, std::int32_t slot) = 0;
    virtual void removeMapping(std::int32_t note, std::int32_t slot) = 0;
    // A grid's edit is done; `sender` is the grid's change sender.
    virtual void keymapEdited(kit::Control* sender) = 0;
};

// A note's name as the grids write it: sharps but "Eb" and "Bb", octave offset added
// (note 60 is "C3" at offset 3).
void keymapNoteName(std::int32_t note, std::int32_t octaveOffset, SimpleString& out);
bool isBlackKeyNote(std::int32_t note);

class KeymapGrid : public ScrollPane, public PopupMenuOwner {
public:
    static constexpr std::int32_t kRowCount = 128;
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 390;
    static constexpr double kRowTop = 30;
    static constexpr double kRowHeight = 15;
    // The plain menu colour of the note grid and the colours of conditioned entries.
    static const kit::Color kPlainColour;
    static const kit::Color kConditionHolds;
    static const kit::Color kConditionFails;

    ~KeymapGrid() override;

    // Every menu shows the keymap's mapping at its place, in the grid's colours; a row
    // shows its mapped menus and one unmapped menu after them.
    void refreshSelections();
    // A choice in one of the grid's menus becomes a mapping change; other senders go
    // to the scroll pane.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Phase 0 (before the menu opens) keeps the entry it shows.
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;

    std::int32_t menusPerRow() const { return menusPerRow_; }
    PopupMenu* menuAt(std::int32_t row, std::int32_t column) const
    {
        return menus_[std::size_t(row * menusPerRow_ + column)];
    }
    TextLabel* labelAt(std::int32_t row) const { return labels_[std::size_t(row)]; }
    kit::Control* changeSender() const;
    std::int32_t getPreviousIndex() const { return previousIndex_; }

protected:
    KeymapGrid(double x, double y, GOControlListener* listener, KeymapGridOwner* owner, std::int32_t menusPerRow,
               double menuLeft, double menuStep, double menuWidth);
    // The grid's mapping change for the menu in `row` that moved from entry `from` to
    // entry `to` (0 for the unassigned entry).
    virtual void applyChoice(std::int32_t row, std::int32_t from, std::int32_t to) = 0;
    // The value (slot or note) the keymap maps at menu `column` of `row`, -1 for none,
    // with its entry.
    virtual std::int32_t mappedValue(const DrumKitKeymap& keymap, std::int32_t row, std::int32_t column,
                                     const void** entry) const = 0;
    // The menu's colours for what it shows; the width of a shown menu.
    virtual void colourMenu(PopupMenu* menu, const DrumKitKeymap& keymap, const void* entry,
                            std::int32_t value) = 0;
    virtual double shownMenuWidth() const = 0;
    // The entry colour for a shown entry: the plain colour, or red or green for an
    // entry with a controller condition.
    static kit::Color entryColour(const DrumKitKeymap& keymap, const void* entry, bool mapped,
                                  const kit::Color& plain);
    // Width for a mapped menu and for the first unmapped one of a row, 0 for later ones.
    void showMenu(PopupMenu* menu, bool visible, double width);

    KeymapGridOwner* owner_;
    std::int32_t menusPerRow_;
    std::vector<TextLabel*> labels_;
    std::vector<PopupMenu*> menus_;
    std::int32_t previousIndex_ = 0;
    FittedTextLabel* changeSender_;
};

// Rows are notes; each menu lists "(unassigned)" and the owner's slot names.
class KeymapNoteGrid : public KeymapGrid {
public:
    static constexpr std::int32_t kMenusPerRow = 5;
    KeymapNoteGrid(double x, double y, GOControlListener* listener, KeymapGridOwner* owner);
    const char* getTypeName() const override { return "KeymapNoteGrid"; }
    // Every menu gets "(unassigned)" and the owner's slot names, entry 0 chosen.
    void refillMenus();

protected:
    void applyChoice(std::int32_t row, std::int32_t from, std::int32_t to) override;
    std::int32_t mappedValue(const DrumKitKeymap& keymap, std::int32_t row, std::int32_t column,
                             const void** entry) const override;
    void colourMenu(PopupMenu* menu, const DrumKitKeymap& keymap, const void* entry, std::int32_t value) override;
    double shownMenuWidth() const override { return 110; }
};

// Rows are slots; each menu lists "----" and the 128 note names.
class KeymapSlotGrid : public KeymapGrid {
public:
    static constexpr std::int32_t kMenusPerRow = 7;
    static const kit::Color kLabelColour;
    KeymapSlotGrid(double x, double y, GOControlListener* listener, KeymapGridOwner* owner);
    const char* getTypeName() const override { return "KeymapSlotGrid"; }
    // Each row's label: the owner's name of the slot, or its number.
    void refreshLabels();

protected:
    void applyChoice(std::int32_t row, std::int32_t from, std::int32_t to) override;
    std::int32_t mappedValue(const DrumKitKeymap& keymap, std::int32_t row, std::int32_t column,
                             const void** entry) const override;
    void colourMenu(PopupMenu* menu, const DrumKitKeymap& keymap, const void* entry, std::int32_t value) override;
    double shownMenuWidth() const override { return 36; }
};
