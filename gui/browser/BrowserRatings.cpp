// The per-item changes of stored tags: a row's rating ("Rtng" in the library
// index; unrated items carry none) and the tags edited in the tag editor.
#include "BrowserPane.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "TagEditPane.h"
#include "TextList.h"


void BrowserPane::rateRow(std::int32_t row, std::int32_t rating)
{
    ListPane* list = itemList();
    if (!list || !browserIndex_ || row < 0 || row >= rowLibraries_.count())
        return;
    TextList* text = list->getList();
    SimpleString name("", SimpleString::zeroed);
    // The list's lines take their own mutex.
    text->getLineText(row, name);
    if (name.isEmpty())
        return;
    LibraryItemRef item;
    item.setName(name.text());
    item.library.assign(rowLibraries_.textAt(row));
    item.path.assign(rowPaths_.textAt(row));
    if (!browserIndex_->lookupItem(item, 1, nullptr))
        return;
    item.attributes.removeAll(kRatingAttribute);
    if (rating != 0) {
        SimpleString value("", SimpleString::zeroed);
        value.appendFormat("%d", rating);
        item.attributes.setAttribute(kRatingAttribute, value.text(), false);
    }
    if (!browserIndex_->storeItem(item, 1)) {
        showNotice("Cannot rate this object because it is write-protected", "Notice");
        return;
    }
    text->setLineValue(row, rating);
    text->setDirty();
}

std::int32_t BrowserPane::saveTags()
{
    if (!tagEditor_ || !tagEditor_->tagsModified())
        return 1;
    LibraryItemRef item;
    SimpleString extension("", SimpleString::zeroed);
    if (!getSelectedItem(item, &extension))
        return 0;
    AttributeList edited;
    if (!tagEditor_->collectTags(edited, nullptr, nullptr, nullptr)) {
        showNotice("One or more required attributes do not have an assigned value", "Notice");
        return 0;
    }
    // Every attribute goes through the text form, as the index keeps them.
    SimpleString textForm("", SimpleString::zeroed);
    edited.toString(textForm, true);
    item.attributes.fromString(textForm, true);
    if (browserIndex_ && !browserIndex_->isItemReadOnly(&item)) {
        SimpleString path("", SimpleString::zeroed);
        const char* itemExtension =
            browserIndex_->libraryCount() > 0 ? browserIndex_->libraryAt(0)->extension.text() : "";
        item.getFilePath(itemExtension, path);
        // A file that refused the tags keeps the index entry as it is: the index
        // must not claim tags the item's file does not hold.
        if (!writeItemTags(&item, path.text()))
            return 0;
    }
    if (!browserIndex_ || !browserIndex_->replaceItem(item)) {
        showNotice("Error updating index for tag editing", "Notice");
        return 0;
    }
    tagEditor_->clearTagsModified();
    itemText(&item, false);
    return 1;
}
