/*
 * Edits one normalised parameter through two menus, a note and a side, and a second parameter
 * through a button. A choice in either menu makes valueChanged read both, join them with
 * splitValue and send the result under the note menu's tag. setParameter goes the other way,
 * taking a value apart with splitIsRight and splitNote to select both entries. Other controls and
 * tags go to GOPane.
 */
#include "BiasSourcePage.h"

#include "EditorBitmaps.h"
#include "NoteNames.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBiasMenuWidth = 87;
// The note names run from octave -1 (note 0, "C-1") to octave 9 (note 127, "G9").
constexpr int kBiasOctaveBase = 4;
constexpr std::int32_t kBiasMenuBackgroundId = 2035;
// The split value's two sides lie this far off the middle and the ends.
constexpr float kBiasRightStart = 0.5001f;
constexpr float kBiasLeftOffset = -0.0001f;

void lookOfBiasMenu(PopupMenu* menu)
{
    PopupMenu::applyStandardLook(menu, themeColors[0], true);
    // Resize first: the mouse area is copied from the view size, so it must be read after the new
    // width is set.
    resizeControl(menu, kBiasMenuWidth, menu->getViewSize().height());
    menu->setMouseableArea(menu->getViewSize());
    menu->setBackground(getBitmap(kBiasMenuBackgroundId));
}

} // namespace

float BiasSourcePage::splitValue(int note, bool right)
{
    note = std::clamp(note, 0, kNotes - 1);
    // Left note 60 gives 0.2362 - 0.0001 = 0.2361, Right note 60 gives 0.7363. Left note 0 and
    // Right note 127 land just outside the range and are clamped to 0 and 1.
    const float value = float(note) * 0.5f / 127.0f + (right ? kBiasRightStart : kBiasLeftOffset);
    return std::clamp(value, 0.0f, 1.0f);
}

int BiasSourcePage::splitNote(float value)
{
    // The exact inverse of splitValue on either side: reading int(value x 255.99)
    // modulo 128 instead gives note 0 for Left note 1 and 127 for Right note 126, so a
    // change of side alone would move the note.
    const float start = splitIsRight(value) ? kBiasRightStart : kBiasLeftOffset;
    // Rounding absorbs that clamping: a value of 1 gives 0.4999 x 254 = 126.97, which is note 127
    // again.
    const int note = int(std::lround((value - start) * 254.0f));
    return std::clamp(note, 0, kNotes - 1);
}

bool BiasSourcePage::splitIsRight(float value) { return !(value < 0.5f); }

BiasSourcePage::BiasSourcePage(std::int32_t parameterBase, int i, double x, double y, GOControlListener* owner)
    : GOPane(owner, parameterBase), i_(i)
{
    noteMenu_ = new PopupMenu(x + 126, y + 45, this, parameterBase + kSplitParameter + i);
    lookOfBiasMenu(noteMenu_);
    SimpleString name;
    // Entries run from the highest note down, so an entry's index is 127 - note; valueChanged and
    // setParameter both convert this way.
    for (int note = kNotes - 1; note >= 0; --note) {
        name.assign("");
        noteName(note, &name, kBiasOctaveBase, 1, 1);
        noteMenu_->addEntry(name.text());
    }
    addControl(noteMenu_);

    // The side has no parameter of its own, hence the tag -1. "Right" must stay entry 0, as the
    // code below tests for that index.
    directionMenu_ = new PopupMenu(x + 22, y + 45, this, -1);
    lookOfBiasMenu(directionMenu_);
    directionMenu_->addEntry("Right");
    directionMenu_->addEntry("Left");
    addControl(directionMenu_);

    const kit::Color text = themeColors[0];
    fourX_ = new StyledTextLabel(x + 187, y + 9, 24, 24, this, 3, parameterBase + kFourXParameter + i, true, false,
                                 true, kit::Color(0x10, 0x12, 0x16, 0xff), kit::Color(0x9e, 0xa0, 0xa4, 0xff), text,
                                 kit::Color(0x5c, 0x5c, 0x5c, 0xff), text, kit::Color(0xff, 0xff, 0xff, 0x00), false,
                                 1);
    fourX_->setText("4X");
    addControl(fourX_);
}

BiasSourcePage::~BiasSourcePage() { deleteOwnedViews(); }

void BiasSourcePage::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == noteMenu_ || control == directionMenu_) {
        const int note = kNotes - 1 - noteMenu_->getSelectedIndex();
        const bool right = directionMenu_->getSelectedIndex() == 0;
        if (GOControlListener* owner = getOwner()) {
            // The carrier lives only for this call, so the owner must not keep its pointer.
            HiddenControl change(noteMenu_->getTag(), splitValue(note, right));
            owner->valueChanged(context, &change);
        }
        return;
    }
    GOPane::valueChanged(context, control);
}

void BiasSourcePage::setParameter(std::int32_t tag, float value)
{
    if (tag == noteMenu_->getTag()) {
        directionMenu_->selectIndex(splitIsRight(value) ? 0 : 1);
        directionMenu_->setDirty(true);
        noteMenu_->selectIndex(kNotes - 1 - splitNote(value));
        noteMenu_->setDirty(true);
        return;
    }
    GOPane::setParameter(tag, value);
}
