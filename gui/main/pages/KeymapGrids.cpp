/*
 * Two 128-row grids of popup menus show one keymap from both sides, by note and by slot. The base
 * class builds the menus, finds the row of a changed menu and redraws selections; the subclasses
 * supply the lookup, the colours and the translation of a choice into a note and slot pair. The
 * grids hold no mappings: a choice goes to the owner, and what is shown is read back from the
 * owner's keymap. In every menu entry 0 means no mapping and entry n + 1 stands for value n.
 */
#include "KeymapGrids.h"

#include "DrumKitKeymap.h"
#include "NoteNames.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextLabel.h"

#include <cstdio>

const kit::Color KeymapGrid::kPlainColour(70, 73, 86, 255);
// Red marks an entry whose controller condition is met at the moment, green one whose condition is
// not met.
const kit::Color KeymapGrid::kConditionHolds(255, 0, 0, 255);
const kit::Color KeymapGrid::kConditionFails(0, 255, 0, 255);
const kit::Color KeymapSlotGrid::kLabelColour(127, 127, 127, 255);

namespace {


} // namespace

void keymapNoteName(std::int32_t note, std::int32_t octaveOffset, SimpleString& out)
{
    noteName(note, &out, octaveOffset, 0, 1);
}

bool isBlackKeyNote(std::int32_t note)
{
    // The remainder is taken twice so that negative notes also land in 0 to 11: -2 gives -2, then
    // 10, a black key. Note 61 gives 1, also black.
    switch (((note % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

// ---- the shared grid ---------------------------------------------------------------------

KeymapGrid::KeymapGrid(double x, double y, GOControlListener* listener, KeymapGridOwner* owner,
                       std::int32_t menusPerRow, double menuLeft, double menuStep, double menuWidth)
    : ScrollPane(nullptr, listener, x, y, kWidth, kHeight, true, false, std::int32_t(kRowHeight), 60, false, kNoZoom,
                 nullptr, 1),
      owner_(owner),
      menusPerRow_(menusPerRow),
      changeSender_(new FittedTextLabel(0, 0, "", kit::kBlack))
{
    // This label is not added to the grid as a control. It serves as the sender by which the owner
    // recognises an edit made in this grid, and the destructor releases it.
    changeSender_->setTag(-1);
    if (faceLabel_) {
        faceLabel_->setTransparency(true);
        faceLabel_->setBackColor(kit::kNoColor);
    }
    labels_.reserve(kRowCount);
    menus_.reserve(std::size_t(kRowCount * menusPerRow));
    // Menus are stored row by row. menuAt() and valueChanged() both rely on the position being row
    // * menusPerRow + column, so the loops must keep this nesting.
    for (std::int32_t row = 0; row < kRowCount; ++row) {
        const double top = kRowTop + kRowHeight * row;
        for (std::int32_t column = 0; column < menusPerRow; ++column) {
            auto* menu = new PopupMenu(menuLeft + menuStep * column, top, this, -1, false, false, 0, menuWidth);
            menu->setBackground(nullptr);
            menu->setFontColor(kit::kWhite);
            menu->setBackColor(kit::kBlack);
            menu->setOwnerData(this);
            // A wheel turn over the grid would change a menu without the opening that
            // tells the grid what the menu showed, so the menus take no wheel.
            menu->wheelEnabled = 0;
            addControl(menu);
            menus_.push_back(menu);
        }
    }
}

KeymapGrid::~KeymapGrid()
{
    changeSender_->forget();
}

kit::Control* KeymapGrid::changeSender() const
{
    return changeSender_;
}

void KeymapGrid::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&)
{
    // One field serves the whole grid, because a choice follows the opening of the same menu.
    // valueChanged() needs the old entry to know which mapping to remove, as the menu itself
    // already shows the new one by then.
    if (phase == 0 && menu)
        previousIndex_ = menu->getSelectedIndex();
}

void KeymapGrid::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    std::int32_t found = -1;
    for (std::size_t i = 0; i < menus_.size(); ++i)
        if (menus_[i] == control) {
            found = std::int32_t(i);
            break;
        }
    if (found < 0) {
        ScrollPane::valueChanged(context, control);
        return;
    }
    // Position 302 in the note grid, with five menus per row, is row 60, column 2. Only the row is
    // needed, since the old and new entries identify the mappings.
    const std::int32_t row = found / menusPerRow_;
    // The choice is read before applyChoice(), because the owner may refresh the grids during the
    // removal and so reselect this very menu.
    const std::int32_t chosen = menus_[std::size_t(found)]->getSelectedIndex();
    if (chosen != previousIndex_)
        applyChoice(row, previousIndex_, chosen);
    // The owner is told even when the same entry was chosen again and no mapping changed.
    owner_->keymapEdited(changeSender_);
}

kit::Color KeymapGrid::entryColour(const DrumKitKeymap& keymap, const void* entryPointer, bool mapped,
                                   const kit::Color& plain)
{
    const auto* entry = static_cast<const MapEntry*>(entryPointer);
    // A negative controller number means the entry has no condition, so it keeps the plain colour,
    // as an unmapped menu does.
    if (!mapped || !entry || entry->controller < 0)
        return plain;
    return keymap.isEntryActive(*entry) ? kConditionHolds : kConditionFails;
}

// Call this after any change to the keymap and after the menus were refilled. If columns 0 and 1
// of a row are mapped and the rest are not, three menus stay visible: the two mappings and one
// free menu for adding another.
void KeymapGrid::refreshSelections()
{
    const DrumKitKeymap& keymap = owner_->gridKeymap();
    for (std::int32_t row = 0; row < kRowCount; ++row) {
        bool unmappedShown = false;
        for (std::int32_t column = 0; column < menusPerRow_; ++column) {
            PopupMenu* menu = menuAt(row, column);
            const void* entry = nullptr;
            const std::int32_t value = mappedValue(keymap, row, column, &entry);
            const bool mapped = value >= 0;
            // An unmapped menu has value -1 and so wants entry 0. Slot 4 wants entry 5. Menus that
            // already show the right entry are left alone.
            if (menu->getSelectedIndex() != value + 1)
                menu->selectIndex(mapped ? value + 1 : 0);
            colourMenu(menu, keymap, entry, value);
            showMenu(menu, mapped || !unmappedShown, shownMenuWidth());
            if (!mapped)
                unmappedShown = true;
        }
    }
    setDirty();
}

// Hidden menus stay in the grid at width 0, so their positions in menus_ never shift and they can
// return when the row gains a mapping.
void KeymapGrid::showMenu(PopupMenu* menu, bool visible, double width)
{
    const double wanted = visible ? width : 0;
    if (menu->getWidth() != wanted)
        resizeControl(menu, wanted, -1);
}

// ---- the note grid -----------------------------------------------------------------------

KeymapNoteGrid::KeymapNoteGrid(double x, double y, GOControlListener* listener, KeymapGridOwner* owner)
    : KeymapGrid(x, y, listener, owner, kMenusPerRow, 50, 160, 110)
{
    // The columns start at 50, 210, 370, 530 and 690, and the last menu ends at 800, the grid's
    // width. The offset is read only here, so the row names keep it for the grid's life.
    const std::int32_t octaveOffset = owner->gridOctaveOffset();
    for (std::int32_t row = 0; row < kRowCount; ++row) {
        SimpleString name;
        keymapNoteName(row, octaveOffset, name);
        auto* label = new TextLabel(10, kRowTop + kRowHeight * row, 35, kRowHeight, nullptr, 0, -1, 0);
        label->setText(name.text());
        const bool black = isBlackKeyNote(row);
        label->setFontColor(black ? kit::kWhite : kit::kBlack);
        label->setBackColor(black ? kit::kBlack : kit::kWhite);
        addControl(label);
        labels_.push_back(label);
    }
    updateScrollbars(true);
}

// Slot k becomes entry k + 1. Every menu is left on "(unassigned)", so refreshSelections() has to
// follow before the grid shows the keymap again.
void KeymapNoteGrid::refillMenus()
{
    const StringList& names = owner_->gridSlotNames();
    for (PopupMenu* menu : menus_) {
        menu->removeAllEntry();
        menu->addEntry("(unassigned)");
        for (int k = 0; k < names.count(); ++k)
            menu->addEntry(names.textAt(k));
        menu->selectIndex(0);
    }
}

std::int32_t KeymapNoteGrid::mappedValue(const DrumKitKeymap& keymap, std::int32_t row, std::int32_t column,
                                         const void** entry) const
{
    const MapEntry* found = nullptr;
    // The column serves as the ordinal: column 2 asks for the third slot the note plays.
    const std::int32_t slot = keymap.findSlotForNote(row, column, 0, &found);
    *entry = found;
    return slot;
}

void KeymapNoteGrid::colourMenu(PopupMenu* menu, const DrumKitKeymap& keymap, const void* entry, std::int32_t value)
{
    const kit::Color colour = entryColour(keymap, entry, value >= 0, kPlainColour);
    if (menu->getBackColor() != colour)
        menu->setBackColor(colour);
}

void KeymapNoteGrid::applyChoice(std::int32_t row, std::int32_t from, std::int32_t to)
{
    // Entries become slots by subtracting 1. Moving row 60 from entry 3 to entry 5 removes slot 2
    // and adds slot 4. Coming from entry 0 asks to remove slot -1, which the owner ignores, and
    // going to entry 0 only removes.
    owner_->removeMapping(row, from - 1);
    if (to > 0)
        owner_->addMapping(row, to - 1);
}

// ---- the slot grid -----------------------------------------------------------------------

KeymapSlotGrid::KeymapSlotGrid(double x, double y, GOControlListener* listener, KeymapGridOwner* owner)
    : KeymapGrid(x, y, listener, owner, kMenusPerRow, 160, 80, 35)
{
    const std::int32_t octaveOffset = owner->gridOctaveOffset();
    // The 129 entry texts are made once and shared by every menu of the grid.
    std::vector<SimpleString> names(129);
    // Note n has its name at n + 1, so note 0 is entry 1 and note 127 is entry 128, the last.
    names[0].assign("----");
    for (std::int32_t note = 0; note < 128; ++note)
        keymapNoteName(note, octaveOffset, names[std::size_t(note + 1)]);
    for (PopupMenu* menu : menus_) {
        for (const SimpleString& name : names)
            menu->addEntry(name.text());
        menu->selectIndex(0);
    }
    // The labels get their text from refreshLabels(), which must run once the owner has its slot
    // names.
    for (std::int32_t row = 0; row < kRowCount; ++row) {
        auto* label = new TextLabel(10, kRowTop + kRowHeight * row, 120, kRowHeight, nullptr, 0, -1, 1);
        label->setFontColor(kit::kWhite);
        label->setBackColor(kLabelColour);
        label->setFrameColor(kit::kBlack);
        label->setStyle(0);
        addControl(label);
        labels_.push_back(label);
    }
    updateScrollbars(true);
}

void KeymapSlotGrid::refreshLabels()
{
    const StringList& names = owner_->gridSlotNames();
    for (std::int32_t row = 0; row < kRowCount; ++row) {
        // Slots past the end of the name list show their number, counted from 0.
        if (row < names.count()) {
            labels_[std::size_t(row)]->setText(names.textAt(row));
        } else {
            char number[16];
            std::snprintf(number, sizeof number, "%d", row);
            labels_[std::size_t(row)]->setText(number);
        }
    }
}

std::int32_t KeymapSlotGrid::mappedValue(const DrumKitKeymap& keymap, std::int32_t row, std::int32_t column,
                                         const void** entry) const
{
    const MapEntry* found = nullptr;
    // The same lookup as in the note grid, turned round: the row is the slot and the column picks
    // one of its notes.
    const std::int32_t note = keymap.findNoteForSlot(row, column, 0, &found);
    *entry = found;
    return note;
}

void KeymapSlotGrid::colourMenu(PopupMenu* menu, const DrumKitKeymap& keymap, const void* entry, std::int32_t value)
{
    const bool mapped = value >= 0;
    // The background already tells black keys from white ones here, so the condition colour goes
    // on the frame. Without a condition the frame is black.
    const kit::Color frame = entryColour(keymap, entry, mapped, kit::kBlack);
    if (menu->getFrameColor() != frame)
        menu->setFrameColor(frame);
    // Each menu takes the colours of the note it shows.
    const bool black = mapped && isBlackKeyNote(value);
    const kit::Color& text = black ? kit::kWhite : kit::kBlack;
    const kit::Color& back = black ? kit::kBlack : kit::kWhite;
    if (menu->getFontColor() != text)
        menu->setFontColor(text);
    if (menu->getBackColor() != back)
        menu->setBackColor(back);
}

void KeymapSlotGrid::applyChoice(std::int32_t row, std::int32_t from, std::int32_t to)
{
    // The row is the slot here and the entry gives the note, so the arguments swap places: entry
    // 61 in row 5 adds note 60 for slot 5.
    owner_->removeMapping(from - 1, row);
    if (to > 0)
        owner_->addMapping(to - 1, row);
}
