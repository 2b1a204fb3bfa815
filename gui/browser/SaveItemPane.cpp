#include "SaveItemPane.h"

#include "Alerts.h"
#include "BrowserPane.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "PathTexts.h"
#include "SoundDesignerMode.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "Frame.h"
#include "ImageControl.h"

#include <cstring>
#include <memory>
#include <string>

const char* const SaveItemPane::kMissingTagsWarning = "One or more required attributes do not have an assigned value";
const char* const SaveItemPane::kEmptyNameWarning = "Cannot save: name is empty";
const char* const SaveItemPane::kProtectedNotice =
    "Cannot save into %s library because it is protected.  Choose another library, or fix folder permissions "
    "and restart the plugin.";
const char* const SaveItemPane::kCategoryNotice =
    "Select a category folder from the User folder, or create a folder in the User folder and select that new "
    "folder.";
const char* const SaveItemPane::kFactoryNotice = "Cannot save into a Factory folder";
const char* const SaveItemPane::kNameNotice =
    "A name cannot be . or .. nor contain the following characters: ?|<*:>/\\\"";

namespace {

std::unique_ptr<SimpleString> ownedSaveText(SimpleString* text)
{
    return std::unique_ptr<SimpleString>(text);
}

// Whether a component of the path is "." or "..": such a name would lead out of the
// folder it seems to lie in.
bool climbsOutOfFolder(const char* path)
{
    const std::string text(path ? path : "");
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "." || part == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// The non-empty names between separators after a drive letter, as the depth counts
// them: the folder's depth, or one more when the last name is no folder.
int componentCount(const char* path)
{
    if (path[0] && path[1] == ':')
        path += 2;
    int count = 0;
    for (const char* c = path; *c; ++c)
        if (*c != '/' && *c != '\\' && (c == path || c[-1] == '/' || c[-1] == '\\'))
            ++count;
    return count;
}

// Whether the text names one file or folder of its own: no separator, no "." or "..",
// none of the characters a file name cannot carry.
bool isOwnFileName(const char* name)
{
    return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           isValidFileName(name, nullptr);
}

void showWarning(const char* message)
{
    AlertReporter reporter;
    reporter.showAlert("Warning", message);
}

} // namespace

SaveItemPane::SaveItemPane(BrowserPane* browser, const char* fileExtension, const char* itemKindWord, Index* index,
                           std::int32_t x, std::int32_t y, GOControlListener* host, std::int32_t nameLabelClickable,
                           const char* libraryTitle)
    : TagEditPane(index, x, y, host, nameLabelClickable, libraryTitle)
    , browser_(browser)
    , fileExtension_(fileExtension ? fileExtension : "")
    , itemKindWord_(itemKindWord ? itemKindWord : "")
    , targetFolder_("", SimpleString::zeroed)
{
}

SaveItemPane::~SaveItemPane()
{
    // A pane that goes while its window stays shows the covered views again; one that
    // goes with its window leaves them to go with it.
    if (getFrame())
        cover_.end();
    else
        cover_.drop(true);
}

void SaveItemPane::show(bool open, PaneController* controller)
{
    TagEditPane::show(open, controller);
    if (!open || !isOpen()) {
        if (cover_.covering())
            cover_.end();
        return;
    }
    // The pane's picture is its face; the idle reaches the window through the pane's owner.
    cover_.begin(static_cast<GOPane*>(this), image() ? image()->frameRect() : frameRect());
    markAllDirty();
}

kit::View* SaveItemPane::Cover::shownIn() { return pane_->isOpen() ? frameShowing(pane_) : nullptr; }

void SaveItemPane::Cover::liveRoots(std::vector<const kit::View*>& out) { pageAndFrameOf(pane_, out); }

int SaveItemPane::locationTags(const char* chosenPath, int libraryLevel, AttributeList& out)
{
    StringList values;
    StringList names;
    // The file itself is no level: only the folders that hold it.
    auto folder = ownedSaveText(parentFolder(chosenPath));
    if (!folder)
        return 0;
    // A path deeper than any library's levels (a hostile or mistyped name) is read no
    // further: each level's name is one "Sub" longer than the last. Its names are
    // counted first, without the disk: the depth asks the disk (and every archive
    // on the way) about each level, which for thousands of levels takes seconds.
    const int level = libraryLevel < 0 ? 0 : libraryLevel;
    if (componentCount(folder->text()) - 1 - level > kMaxLocationLevels ||
        pathDepth(folder->text()) - level > kMaxLocationLevels)
        return -1;
    const int pairs = LibraryIndex::folderCategories(folder->text(), libraryLevel, values, names);
    // A folder whose name no tag can carry (blanks only) would break the chain of
    // levels that places the item: such a folder gives no tags.
    for (int i = 0; i < pairs; ++i)
        if (!AttributeList::keepsValue(values.textAt(i)))
            return -1;
    for (int i = 0; i < pairs; ++i)
        out.setAttribute(names.textAt(i), values.textAt(i), false);
    return pairs;
}

int SaveItemPane::libraryLevelOf(Index* index, const char* path)
{
    if (!index || !path)
        return -1;
    int level = -1;
    std::size_t longest = 0;
    for (int i = 0; i < index->libraryCount(); ++i) {
        LibraryIndex* library = index->libraryAt(i);
        if (!library)
            continue;
        SimpleString folder("", SimpleString::zeroed);
        if (!index->findLibrary(library->libraryName, &folder, nullptr) || folder.isEmpty())
            continue;
        resolveSymbolicLink(folder);
        normalizePathSeparators(folder);
        const std::size_t length = std::strlen(folder.text());
        // The library folder must begin the path as a whole folder, not as a prefix of
        // a longer folder name.
        if (std::strncmp(path, folder.text(), length) != 0 || (path[length] != '/' && path[length] != 0))
            continue;
        if (length > longest) {
            longest = length;
            level = pathDepth(folder.text()) - 1;
        }
    }
    return level;
}

int SaveItemPane::readChosenPath(Index* index, const char* path, bool designer, AttributeList& out)
{
    if (!path || climbsOutOfFolder(path))
        return -1;
    int level = libraryLevelOf(index, path);
    if (level < 0) {
        if (!designer)
            return -1;
        level = 0;
    }
    return locationTags(path, level, out);
}

bool SaveItemPane::chooseCategoryFolder(const char* startFolder, AttributeList& tags, const char* name,
                                        GOControlListener* listener, const char* kindWord)
{
    (void)listener;
    SimpleString start(startFolder ? startFolder : "", SimpleString::zeroed);
    appendPathComponent(start, name ? name : "");
    start.append(".");
    start.append(fileExtension_.text());
    SimpleString title("Select Category Folder");
    if (kindWord && *kindWord) {
        title.assign("");
        title.appendFormat("Save %s - Select Category Folder", kindWord);
    }
    for (;;) {
        SimpleString chosen("", SimpleString::zeroed);
        FileChooser chooser(getFrame());
        if (!chooser.chooseFileName(chosen, fileExtension_.text(), &start, title.text(), 0))
            return false;
        if (isPackedArchive(chosen.text())) {
            showNotice(kFactoryNotice, "Notice");
            continue;
        }
        resolveSymbolicLink(chosen);
        normalizePathSeparators(chosen);
        AttributeList location;
        const int pairs = readChosenPath(index_, chosen.text(), soundDesignerMode(), location);
        if (pairs < 0 || (pairs < 2 && !soundDesignerMode())) {
            showNotice(kCategoryNotice, "Notice");
            start.assign(chosen.text());
            continue;
        }
        auto chosenName = ownedSaveText(pathWithoutExtension(chosen.text()));
        // Each level the folder gives replaces the values of its name.
        for (int i = 0; i < location.count(); ++i)
            tags.removeAll(location.nameAt(i));
        for (int i = 0; i < location.count(); ++i)
            tags.setAttribute(location.nameAt(i), location.valueAt(i), true);
        clearRows(true);
        setItem(tags, chosenName ? chosenName->text() : "", false);
        show(true, getController());
        return true;
    }
}

std::int32_t SaveItemPane::saveItem()
{
    AttributeList tags;
    SimpleString name("", SimpleString::zeroed);
    SimpleString category("", SimpleString::zeroed);
    SimpleString library("", SimpleString::zeroed);
    if (!collectTags(tags, &name, &category, &library)) {
        showWarning(kMissingTagsWarning);
        return -1;
    }
    if (name.isEmpty()) {
        showWarning(kEmptyNameWarning);
        return -1;
    }
    // The library's folder, the category, then one folder per sub-category level until
    // the first level without a value.
    targetFolder_.assign("");
    SimpleString libraryFolder("", SimpleString::zeroed);
    if (index_ && index_->findLibrary(library, &libraryFolder, nullptr) && !libraryFolder.isEmpty())
        targetFolder_.assign(libraryFolder.text());
    else if (soundDesignerMode())
        targetFolder_.assign(library.text());
    // A library the index cannot place has no folder: the item would land below the
    // file system's root. The musician picks the category folder instead.
    const bool placed = !targetFolder_.isEmpty();
    appendPathComponent(targetFolder_, category.text());
    std::string level = "SubCategory";
    SimpleString value("", SimpleString::zeroed);
    while (automaticTags_.getFirstValue(level.c_str(), value) >= 0 && !value.isEmpty()) {
        appendPathComponent(targetFolder_, value.text());
        level = "Sub" + level;
    }
    SimpleString filePath(targetFolder_.text(), SimpleString::zeroed);
    appendPathComponent(filePath, name.text());
    filePath.append(".");
    filePath.append(fileExtension_.text());

    LibraryItemRef item;
    item.setName(name.text());
    item.library.assign(library.text());
    item.path.assign(targetFolder_.text());
    for (int i = 0; i < tags.count(); ++i)
        item.attributes.setAttribute(tags.nameAt(i), tags.valueAt(i), true);

    const bool stored = placed && browser_ && browser_->writeItemTags(&item, filePath.text()) != 0;
    show(false, nullptr);
    markAllDirty();
    if (stored) {
        Index* index = browser_->getIndex();
        if (index && index->isItemReadOnly(&item)) {
            SimpleString notice("", SimpleString::zeroed);
            notice.appendFormat(kProtectedNotice, item.library.text());
            showNotice(notice.text(), "Notice");
        }
        if (index)
            index->replaceItem(item);
        browser_->refreshAllLevels();
        browser_->itemText(&item, true);
        if (index)
            browser_->setIndexGeneration(index->changeCount);
    } else {
        auto folder = ownedSaveText(parentFolder(filePath.text()));
        chooseCategoryFolder(folder ? folder->text() : targetFolder_.text(), tags, name.text(), host_,
                             itemKindWord_.text());
    }
    return stored ? 1 : 0;
}

void SaveItemPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // A refused save (missing tags, no name) keeps the pane open and tells no one.
    if (control && viewsBuilt() && control == saveButton() && saveItem() < 0)
        return;
    // Close drops the pane's tags and name: nothing is saved. The owner is told too.
    if (control && viewsBuilt() && control == closeButton() && isOpen())
        show(false, nullptr);
    // The item's name is typed over its label: a click opens the field on the name,
    // Return (or a click elsewhere) ends it and the name takes the text typed.
    if (control && viewsBuilt() && control == nameLabel() && editField_) {
        editKind_ = kEditName;
        editField_->openOver(nameLabel_, -1, nameLabel_->text(), 1, 0, true);
    } else if (control && viewsBuilt() && control == editField_ && editKind_ == kEditName) {
        SimpleString typed("", SimpleString::zeroed);
        editField_->getText(typed);
        trimWhitespace(typed);
        if (isOwnFileName(typed.text()) && typed.compare(TextEditField::kNewText) != 0)
            nameLabel_->setText(typed.text());
        else if (!typed.isEmpty() && typed.compare(TextEditField::kNewText) != 0)
            showNotice(kNameNotice, "Notice");
        redrawEditor();
    }
    TagEditPane::valueChanged(context, control);
}
