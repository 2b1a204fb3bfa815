// MIDI learns of browser items: the item list's context menu asks the owner for a
// learn that loads the row's item, its "Unlearn" entry names the learns the item
// has, and every row with a learn of this browser shows it on its second line.
#include "BrowserPane.h"

#include "BrowserMenuHooks.h"
#include "BrowserOwner.h"
#include "BitmapCache.h"
#include "ListPane.h"
#include "MidiLearn.h"
#include "SteppersAndContextMenus.h"
#include "TextList.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by the learn menu's entry, in the order buildControls adds them: program change (0xC0),
// controller (0xB0), note (0x90), then 0 for "Unlearn". The fifth value, 0xF0, is the capture
// learn's.
constexpr std::int32_t kLearnStatusBytes[] = {192, 176, 144, 0, 240};
// Must stay the position of "Unlearn" in the learn menu, which is also the position of the 0 in
// kLearnStatusBytes.
constexpr std::int32_t kUnlearnEntry = 3;
// The sort menu's seventh entry of the long menu: "MIDI Learned".
constexpr std::int32_t kLearnedSortMenuEntry = 6;
const char* const kLearnHint = "Right-click mouse to MIDI learn";
// The ratings order shows the rating bars in place of the learned texts.
constexpr std::int32_t kLearnsHideInSortMode = 4;

} // namespace

// An entry outside the table gives -1, which callers must tell apart from 0: 0 is a real request,
// the one that unlearns.
std::int32_t BrowserPane::learnStatusOfEntry(std::int32_t entry)
{
    if (entry < 0 || entry >= std::int32_t(sizeof kLearnStatusBytes / sizeof kLearnStatusBytes[0]))
        return -1;
    return kLearnStatusBytes[entry];
}

// The signs of part and slot choose the range the target must lie in: both negative stands for the
// multi, a part alone for the patch range, a part with a slot for the voice range. A slot without
// a part matches nothing.
bool BrowserPane::showsLearnTarget(std::int32_t target, std::int32_t part, std::int32_t slot)
{
    if (target < kLearnMultiTarget)
        return false;
    if (part < 0 && slot < 0)
        return target == kLearnMultiTarget;
    if (part >= 0 && slot < 0)
        return target >= kLearnPatchTargetBase && target < kLearnVoiceTargetBase;
    // Within the voice range the slot repeats every 128 targets: kLearnVoiceTargetBase + 130
    // leaves 130 % 128 = 2 and so belongs to slot 2.
    if (part >= 0 && slot >= 0)
        return target >= kLearnVoiceTargetBase && (target - kLearnVoiceTargetBase) % 128 == slot;
    return false;
}

std::int32_t BrowserPane::slotOfKindText(const char* kindText)
{
    static const char kSoundSource[] = "Soundsource";
    if (!kindText || std::strncmp(kindText, kSoundSource, sizeof kSoundSource - 1) != 0)
        return -1;
    // The slot is read from the last character alone, so a kind text ending in "A" gives 0 and one
    // ending in "B" gives 1.
    const std::size_t length = std::strlen(kindText);
    return kindText[length - 1] - 'A';
}

// A multi and an unknown text both leave -1 and -1, a patch gives kind 0 without a slot, a sound
// source kind 0 with its slot. Either pointer may be null when the caller wants one of the two.
void BrowserPane::getKindAndSlot(std::int32_t* kind, std::int32_t* slot) const
{
    const char* text = kindText_.text();
    std::int32_t k = -1;
    std::int32_t s = -1;
    if (std::strcmp(text, "Multi") == 0) {
        k = -1;
    } else if (std::strcmp(text, "Patch") == 0) {
        k = 0;
    } else if (slotOfKindText(text) != -1 || std::strncmp(text, "Soundsource", 11) == 0) {
        k = 0;
        s = slotOfKindText(text);
    }
    if (kind)
        *kind = k;
    if (slot)
        *slot = s;
}

// The row is found again from the click's position, not from the selection, because the menu may
// have been opened over a row that was not selected.
void BrowserPane::contextMenuChosen(std::int32_t entry, const kit::Point& where)
{
    ListPane* list = itemList();
    if (!list || !owner_)
        return;
    TextList* text = list->getList();
    const kit::Point local = text->frameToLocal(where);
    const std::int32_t row = text->lineAt(local);
    if (row < 0 || row >= list->lineCount())
        return;
    // Selected first, since getSelectedItem reads the item from the selected row.
    list->select(row, 1);
    LibraryItemRef item;
    getSelectedItem(item);
    const std::int32_t status = learnStatusOfEntry(entry);
    if (status < 0)
        return;
    std::int32_t part = -1;
    std::int32_t slot = -1;
    owner_->browserPartAndSlot(this, &part, &slot);
    // The part comes from the owner's answer, the source slot from the browser's own kind text.
    owner_->requestItemLearn(item, status, this, part, slotOfKindText(kindText_.text()));
}

void BrowserPane::controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                                     const kit::Point& clickPosition)
{
    ListPane* list = itemList();
    if (list && target == list->getList()) {
        contextMenuChosen(itemIndex, clickPosition);
        return;
    }
    ColumnBrowserPane::controlContextMenu(context, target, itemIndex, clickPosition);
}

// Writes the title of the "Unlearn" entry before the menu opens. With three learns it reads
// "Unlearn first : Ch 1 (Keep second : Ch 2, third : Ch 3)", and without one "Unlearn (Not
// learned)", greyed.
void BrowserPane::buildLearnMenu(const kit::Point& where)
{
    ListPane* list = itemList();
    if (!list || !learnMenu_)
        return;
    TextList* text = list->getList();
    const std::int32_t row = text->lineAt(text->frameToLocal(where));
    // The row is checked against rowLibraries_ too, because the item's library is read from there
    // by the same index.
    if (row < 0 || row >= rowLibraries_.count() || row >= list->lineCount())
        return;
    LibraryItemRef item;
    SimpleString name("", SimpleString::zeroed);
    list->getLineText(row, name);
    item.setName(name.text());
    item.library.assign(rowLibraries_.textAt(row));
    std::vector<std::unique_ptr<MidiLearn>> learns;
    if (owner_)
        owner_->copyLearnsOfItem(this, item, learns);
    SimpleString entry("Unlearn ");
    if (learns.empty())
        entry.append("(Not learned)");
    for (std::size_t i = 0; i < learns.size(); ++i) {
        if (i == 1)
            entry.append(" (Keep ");
        else if (i > 1)
            entry.append(", ");
        learns[i]->describe(entry, 0, -1, nullptr);
        entry.appendFormat(" : Ch %d", learns[i]->channel + 1);
    }
    if (learns.size() >= 2)
        entry.append(")");
    if (kit::MenuItem* unlearn = learnMenu_->getEntry(kUnlearnEntry)) {
        unlearn->setTitle(entry.text());
        unlearn->setEnabled(!learns.empty());
    }
}

// Collects item names and their learn texts in two parallel lists, which the text list takes as
// its second column. It has to run again whenever the rows or the learns change.
void BrowserPane::markLearnedRows()
{
    ListPane* list = itemList();
    if (!list)
        return;
    StringList names;
    StringList texts;
    if (sortMode_ != kLearnsHideInSortMode && owner_) {
        std::vector<std::unique_ptr<MidiLearn>> learns;
        owner_->copyItemLoadLearns(learns);
        std::int32_t part = -1;
        std::int32_t slot = -1;
        owner_->browserPartAndSlot(this, &part, &slot);
        for (const std::unique_ptr<MidiLearn>& learn : learns) {
            if (!showsLearnTarget(learn->target, part, slot))
                continue;
            const int points = std::min(learn->capturePointCount(), int(kMaxLearnCapturePoints));
            // Index -1 stands for the learn's own item, 0 and up for its capture points. A learn
            // without an item of its own still has its points looked at, while the first point
            // without an item ends the walk.
            for (int i = -1; i < points; ++i) {
                const LibraryItemRef* item = i < 0 ? learn->item : learn->getCapturePoint(i)->item;
                if (!item) {
                    if (i < 0)
                        continue;
                    break;
                }
                if (item->name.isEmpty())
                    continue;
                SimpleString text("", SimpleString::zeroed);
                learn->describe(text, 0, -1, item->name.text());
                // An item reached by several learns keeps one name, and its texts are joined with
                // commas.
                const std::int32_t at = names.indexOf(item->name.text());
                if (at < 0) {
                    names.addCString(item->name.text());
                    texts.addCString(text.text());
                } else {
                    SimpleString joined(texts.textAt(at));
                    joined.append(", ");
                    joined.append(text.text());
                    texts.setItem(at, joined.text());
                }
            }
        }
    }
    const bool ratings = sortMode_ == kLearnsHideInSortMode;
    list->getList()->setSecondColumn(ratings ? nullptr : &names, ratings ? nullptr : &texts,
                                     BitmapCache::getBitmap(kLearnedMarkBitmap), ratings ? "" : kLearnHint);
}

// A null target means that any learn may have changed; a target below kLearnMultiTarget does not
// concern a browser.
void BrowserPane::learnsChanged(const std::int32_t* target)
{
    if (target && *target < kLearnMultiTarget)
        return;
    markLearnedRows();
    // Rows need a new order only while the list is sorted by learns; otherwise the marks set above
    // are enough.
    if (getFrame() && sortMenu_ && sortMenu_->getCurrent(true) == kLearnedSortMenuEntry)
        sortAndShowRows();
}
