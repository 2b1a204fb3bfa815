// Tag edits over many listed items at once: renaming a value or a type, adding or
// removing a tag, deleting a type, and the "Marked" sort's passing tag.
#include "BrowserPane.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "ListPane.h"
#include "PlatformServices.h"
#include "StringList.h"
#include "TextList.h"

#include <cstring>

namespace {

constexpr const char* kMarkedSortTag = "2ndary";
constexpr const char* kMarkedSortValue = "Yes";

} // namespace

void BrowserPane::storeListedItem(LibraryItemRef& item)
{
    // The item file now, the index entry in memory: the walk's end writes each index
    // file once (writing it per item would make a walk over thousands of items
    // quadratic). The entry is written, not left to the index rebuild that follows a
    // rename, which keeps an existing index file.
    browserIndex_->storeItem(item, 0);
    browserIndex_->replaceItemInMemory(item);
}

void BrowserPane::finishBulkEdit(std::int32_t changed, bool indexFilesChanged)
{
    if (changed > 0 && indexFilesChanged) {
        browserIndex_->writeMemoryIndexToDisk();
        browserIndex_->notifyListeners();
    }
    // The filters and sorts read the catalog, which the memory index's changes pass by.
    if (changed > 0)
        invalidateCatalog();
    setArrowCursor();
}

std::int32_t BrowserPane::editListedItems(const std::function<bool(LibraryItemRef&)>& edit)
{
    setArrowCursor();
    std::int32_t count = 0;
    const std::int32_t rows = listedRowCount();
    LibraryItemRef item;
    for (std::int32_t row = 0; row < rows; ++row) {
        if (!resolveRow(row, item) || !edit(item))
            continue;
        storeListedItem(item);
        ++count;
    }
    finishBulkEdit(count, true);
    return count;
}

std::int32_t BrowserPane::renameAssignment(const char* type, const char* oldValue, const char* newValue)
{
    if (!type || !*type || !oldValue)
        return 0;
    const SimpleString name(type);
    const SimpleString old(oldValue);
    return editListedItems([&](LibraryItemRef& item) {
        if (!item.attributes.containsPair(&name, &old))
            return false;
        item.attributes.remove(&name, &old);
        // An empty new value only removes the old one.
        if (newValue && *newValue)
            item.attributes.setAttribute(type, newValue, true);
        return true;
    });
}

std::int32_t BrowserPane::renameType(const char* oldName, const char* newName)
{
    if (!newName || !*newName || !oldName)
        return 0;
    const SimpleString renamed(newName);
    SimpleString name("", SimpleString::zeroed);
    SimpleString value("", SimpleString::zeroed);
    return editListedItems([&](LibraryItemRef& item) {
        bool changed = false;
        for (int at = 0; at < item.attributes.count(); ++at) {
            // Case counts: "mood" is another type than "Mood".
            if (std::strcmp(item.attributes.nameAt(at), oldName) != 0)
                continue;
            item.attributes.getAt(at, &name, &value);
            item.attributes.setAt(at, &renamed, &value);
            changed = true;
        }
        return changed;
    });
}

std::int32_t BrowserPane::addOrRemoveTag(const char* name, const char* value, bool add, std::int32_t scope,
                                         bool update)
{
    ListPane* list = itemList();
    if (!list || !browserIndex_ || !name || !*name || !value || !*value)
        return 0;
    setArrowCursor();
    std::vector<std::int32_t> rows;
    if (scope == 1) {
        const std::int32_t selected = list->selectedRow();
        if (selected >= 0)
            rows.push_back(selected);
    } else {
        const StringList marked = markedNames();
        collectRowItems(scope == 2 ? &marked : nullptr, rows);
    }
    const SimpleString tagName(name);
    const SimpleString tagValue(value);
    std::int32_t count = 0;
    LibraryItemRef item;
    for (std::int32_t row : rows) {
        if (!resolveRow(row, item))
            continue;
        const bool present = item.attributes.contains(name, value);
        if (present == add)
            continue;
        if (add)
            item.attributes.setAttribute(name, value, true);
        else
            item.attributes.remove(&tagName, &tagValue);
        if (update)
            storeListedItem(item);
        else
            browserIndex_->replaceItemInMemory(item);
        ++count;
    }
    finishBulkEdit(count, update);
    return count;
}

std::int32_t BrowserPane::deleteType(const char* name)
{
    if (!name || !*name)
        return 0;
    return editListedItems([&](LibraryItemRef& item) {
        bool removed = false;
        for (int at = item.attributes.count() - 1; at >= 0; --at) {
            if (std::strcmp(item.attributes.nameAt(at), name) != 0)
                continue;
            item.attributes.removeAt(at);
            removed = true;
        }
        return removed;
    });
}

void BrowserPane::sortMarkedToTop()
{
    ListPane* list = itemList();
    if (!list)
        return;
    const StringList marked = markedNames();
    if (marked.count() == 0) {
        showNoMarkedItemsNotice("sort to put the marked items at top.");
        return;
    }
    // The tag lives in the memory index for the one refill that sorts by it.
    addOrRemoveTag(kMarkedSortTag, kMarkedSortValue, true, 2, false);
    refreshLevelsFrom(0);
    addOrRemoveTag(kMarkedSortTag, kMarkedSortValue, false, 2, false);
    list->setTopLine(0);
}
