// The sound designers' featured order: flagging an item with a bar click, moving it by
// dragging its row, interleaving the categories and renumbering the listed items.
#include "BrowserPane.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Index.h"
#include "ListPane.h"
#include "PatchAttributeReader.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "SoundDesignerMode.h"
#include "TextList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// Flagged items sort before every number the other tools write.
constexpr double kFlaggedFeaturedBase = 99999999999.0;
constexpr double kRepairFirstNumber = 999999.0;
constexpr double kNeighbourCollision = 0.001;
constexpr int kInterleaveBase = 5555;

// The item's featured order as a number; -1 when it has none.
double featuredNumberOf(const LibraryItemRef& item)
{
    SimpleString value("", SimpleString::zeroed);
    if (item.attributes.getFirstValue(BrowserPane::kFeaturedAttribute, value) < 0)
        return -1;
    return std::atof(value.text());
}

void setFeaturedText(LibraryItemRef& item, const char* format, double number)
{
    SimpleString value("", SimpleString::zeroed);
    value.appendFormat(format, number);
    item.attributes.setAttribute(BrowserPane::kFeaturedAttribute, value.text(), false);
}

} // namespace

std::int32_t BrowserPane::listedRowCount()
{
    ListPane* list = itemList();
    if (!list)
        return 0;
    return std::min(list->lineCount(), std::int32_t(rowLibraries_.count()));
}

bool BrowserPane::resolveRow(std::int32_t row, LibraryItemRef& item)
{
    ListPane* list = itemList();
    if (!list || !browserIndex_ || row < 0 || row >= listedRowCount() || row >= rowPaths_.count())
        return false;
    SimpleString name("", SimpleString::zeroed);
    // The list's lines take their own mutex.
    list->getList()->getLineText(row, name);
    if (name.isEmpty())
        return false;
    item.clear();
    item.setName(name.text());
    item.library.assign(rowLibraries_.textAt(row));
    item.path.assign(rowPaths_.textAt(row));
    return browserIndex_->lookupItem(item, 1, nullptr);
}

void BrowserPane::flagFeaturedRow(std::int32_t row)
{
    LibraryItemRef item;
    if (!resolveRow(row, item))
        return;
    const bool featured = item.attributes.contains(kFeaturedAttribute);
    if (featured) {
        item.attributes.removeAll(kFeaturedAttribute);
    } else {
        ++featuredClickCount_;
        setFeaturedText(item, "%f", kFlaggedFeaturedBase + featuredClickCount_);
    }
    browserIndex_->storeItem(item, 1);
    ListPane* list = itemList();
    list->getList()->setLineValue(row, featured ? 0 : 1);
    list->getList()->setDirty();
}

void BrowserPane::moveFeaturedItem(std::int32_t from, std::int32_t to)
{
    if (!soundDesignerMode() || from == to || to < 0 || from < 0)
        return;
    // The item list has already moved its row; the row's library and folder follow.
    rowPaths_.moveEntry(from, to);
    rowLibraries_.moveEntry(from, to);
    LibraryItemRef moved;
    if (!resolveRow(to, moved) || !moved.attributes.contains(kFeaturedAttribute))
        return;
    LibraryItemRef neighbour;
    const double prev = (to > 0 && resolveRow(to - 1, neighbour)) ? featuredNumberOf(neighbour) : -1;
    const double next = (to + 1 < listedRowCount() && resolveRow(to + 1, neighbour)) ? featuredNumberOf(neighbour) : -1;
    double value = 0;
    if (prev > 0 && next > 0 && prev > next && prev - next > kNeighbourCollision) {
        value = (prev + next) * 0.5;
    } else if (to == 0 && next > 0) {
        value = next + 1;
    } else if (next < 0 && prev > 0) {
        value = prev - 1;
    } else {
        const std::int32_t answer = QuestionBox(0).askCaution(
            "Featured Order numbers need to be recalculated.  You can manually run the Featured Order repair tool, or "
            "the software can do it automatically now.   Before proceeding, you may want to backup the patch library "
            "via the Finder.   Proceed with automatic recalculation?");
        if (answer == 1) {
            repairListed(0);
            return;
        }
        value = 1;
    }
    // The pair keeps its place among the item's attributes.
    SimpleString text("", SimpleString::zeroed);
    text.appendFormat("%f", value);
    SimpleString previous("", SimpleString::zeroed);
    const std::int32_t at = moved.attributes.getFirstValue(kFeaturedAttribute, previous);
    const SimpleString name(kFeaturedAttribute);
    moved.attributes.removeAll(kFeaturedAttribute);
    moved.attributes.setAttribute(kFeaturedAttribute, text.text(), true);
    // The new pair goes back where the old one stood.
    const std::int32_t last = moved.attributes.count() - 1;
    if (at >= 0 && at < last) {
        SimpleString shifted("", SimpleString::zeroed);
        SimpleString shiftedValue("", SimpleString::zeroed);
        for (std::int32_t i = last; i > at; --i) {
            moved.attributes.getAt(i - 1, &shifted, &shiftedValue);
            moved.attributes.setAt(i, &shifted, &shiftedValue);
        }
        moved.attributes.setAt(at, &name, &text);
    }
    browserIndex_->storeItem(moved, 1);
}

void BrowserPane::interleaveFeaturedOrder()
{
    if (!soundDesignerMode())
        return;
    setArrowCursor();
    // Every item listed: "All" in every level, each level's mode "Or".
    for (int level = 0; level < kLevels; ++level) {
        if (PopupMenu* mode = modeMenu(level))
            mode->selectIndex(0);
        resetLevel(level);
    }
    const std::int32_t previous = sortMode_;
    sortMode_ = kFeaturedByCategorySortMode;
    refreshLevelsFrom(0);
    sortMode_ = previous;

    std::int32_t category = 0;
    std::int32_t position = 0;
    SimpleString previousCategory("", SimpleString::zeroed);
    SimpleString current("", SimpleString::zeroed);
    SimpleString text("", SimpleString::zeroed);
    const std::int32_t rows = listedRowCount();
    std::int32_t written = 0;
    LibraryItemRef item;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (!resolveRow(row, item))
            continue;
        current.assign("");
        // The featured items come first; the first one without a number ends the walk.
        if (item.attributes.getFirstValue(kFeaturedAttribute, current) < 0)
            break;
        SimpleString itemCategory("", SimpleString::zeroed);
        item.attributes.getFirstValue("Category", itemCategory);
        if (category == 0 || std::strcmp(itemCategory.text(), previousCategory.text()) != 0) {
            previousCategory.assign(itemCategory.text());
            ++category;
            position = 0;
        } else {
            ++position;
        }
        text.assign("");
        text.appendFormat("%d0%04d", kInterleaveBase - position, kInterleaveBase - category);
        if (std::strcmp(text.text(), current.text()) == 0)
            continue;
        item.attributes.setAttribute(kFeaturedAttribute, text.text(), false);
        if (storeItemIfWritten(item))
            ++written;
    }
    finishBulkEdit(written, true);
    sortMode_ = 0;
    refreshLevelsFrom(0);
    if (sortMenu_)
        sortMenu_->selectIndex(0);
    setArrowCursor();
}

bool BrowserPane::storeItemIfWritten(LibraryItemRef& item)
{
    // Like a bulk edit's walk: the index entry in memory, the index files written
    // once at the walk's end; an item whose file is not written keeps its entry.
    if (browserIndex_->storeItem(item, 0) != 1)
        return false;
    browserIndex_->replaceItemInMemory(item);
    return true;
}

bool BrowserPane::repairOscType(LibraryItemRef& item)
{
    // The item's own file as the index knows it; the type is read from the patch's
    // layers by the engine's patch reader, so the part the user plays is untouched.
    SimpleString path("", SimpleString::zeroed);
    browserIndex_->itemFilePath(item, path);
    std::unique_ptr<SimpleString> text(pathExists(path.text()) ? readTextFile(path.text()) : nullptr);
    if (!text)
        return false;
    AttributeList read;
    getPatchAttributeReader().readWholeText(*text, read);
    SimpleString computed("", SimpleString::zeroed);
    SimpleString stored("", SimpleString::zeroed);
    if (read.getFirstValue(kOscTypeAttribute, computed) < 0)
        return false;
    item.attributes.getFirstValue(kOscTypeAttribute, stored);
    if (strcasecmp(computed.text(), stored.text()) == 0) {
        logMessage("OscType OKAY  forpatch %s to %s", item.name.text(), computed.text());
        return false;
    }
    logMessage("***** Changing OscType for patch %s from %s to %s", item.name.text(), stored.text(),
               computed.text());
    item.attributes.setAttribute(kOscTypeAttribute, computed.text(), false);
    return storeItemIfWritten(item);
}

std::int32_t BrowserPane::repairListed(std::int32_t mode)
{
    if (!browserIndex_ || mode < 0 || mode > 1)
        return 0;
    setArrowCursor();
    const char* attribute = mode == 0 ? kFeaturedAttribute : kOscTypeAttribute;
    double number = kRepairFirstNumber;
    std::int32_t count = 0;
    const std::int32_t rows = listedRowCount();
    LibraryItemRef item;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (!resolveRow(row, item) || !item.attributes.contains(attribute))
            continue;
        if (mode == 1) {
            // Only the items whose type was really changed count.
            if (repairOscType(item))
                ++count;
            continue;
        }
        setFeaturedText(item, "%.1f", number);
        storeItemIfWritten(item);
        number -= 1;
        ++count;
    }
    finishBulkEdit(count, true);
    queueIndexRebuild(true, true);
    setArrowCursor();
    return count;
}
