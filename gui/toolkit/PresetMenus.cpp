/*
 * Fills popup menus from folders on disk and carries out what is chosen in them: commands, single
 * presets or whole folders. The folder walk builds nested submenus and keeps entryPaths in step
 * with them, one path per flat index, with an empty text for a leading entry and "-" for a
 * separator. A lazy menu lists shortly before it is used and keeps its entries while the snapshot
 * of the last listing still matches the disk. Preset menus put their commands in front and route
 * choices through onChoice to handleChoice, which calls the owner to save or load and then tells
 * linked menus and the listener. Two derived menus add a second branch, or list folders in place
 * of files.
 */
#include "PresetMenus.h"

#include "Alerts.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "PathTexts.h"
#include "WellKnownFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The last component of a path without its extension.
SimpleString bareName(const char* path)
{
    // The path function hands over a string that must be freed here; a null path counts as an
    // empty one.
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path ? path : ""));
    return SimpleString(name ? name->text() : "");
}

// The listing's own joining and naming, without the system strings' 1 KB buffers (a
// listing makes one path and one title per file): folder + "/" + name, and the name
// without its extension and its dot.
std::string childPath(const char* folder, const char* name)
{
    // "/a/b" and "/a/b/" both give "/a/b/c" for the name "c"; an empty folder gives "/c".
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path += name;
}

std::string titleOf(const char* name)
{
    // The extension pointer stands just after the dot, so one more character is dropped: in
    // "Lead.fxp" it is at offset 5, which leaves 4 characters, "Lead". A name without an extension
    // stays whole.
    const char* extension = pathExtension(name);
    return extension ? std::string(name, std::size_t(extension - name - 1)) : std::string(name);
}

bool isSeparatorPath(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

// True when the path, or the folder it would be made in, lies inside a packed-folder
// archive: a name not yet in the archive is judged by the nearest folder that exists.
bool liesInPackedArchive(const char* path)
{
    // Each pass climbs one folder. The archive test must come before the existence test, because
    // an archive is itself something that exists on disk and would otherwise end the search with
    // false.
    SimpleString at(path ? path : "");
    while (!at.isEmpty()) {
        if (isPackedArchive(at.text()))
            return true;
        if (existsOnDisk(at.text()))
            return false;
        std::unique_ptr<SimpleString> parent(parentFolder(at.text()));
        if (!parent)
            return false;
        at.assign(parent->text());
    }
    return false;
}

// What the directory itself says of its entries, read once per listed folder: asking the
// disk queries about every name would search for archives above each path. Names the
// directory does not hold (those of a packed archive) are left to the disk queries.
class DirectoryKinds {
public:
    // A folder that cannot be opened leaves the map empty, so each of its names then goes to the
    // disk queries.
    explicit DirectoryKinds(const char* folder)
    {
        DIR* dir = ::opendir(folder);
        if (!dir)
            return;
        while (struct dirent* entry = ::readdir(dir)) {
            // The type in the directory entry saves a stat per name. Some file systems leave it
            // unknown, and a link has to be followed, so these two cases ask stat; a link that
            // leads nowhere counts as no folder.
            bool directory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                // Links count by what they lead to, as the disk queries see them.
                struct stat info;
                const std::string full = std::string(folder) + "/" + entry->d_name;
                directory = ::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            kinds_.emplace(entry->d_name, directory);
        }
        ::closedir(dir);
    }
    // `fromDisk` is cleared for a name the directory does not hold.
    bool isFolder(const char* name, const char* path, bool& fromDisk) const
    {
        const auto found = kinds_.find(name);
        if (found != kinds_.end())
            return found->second;
        // The flag is cleared here but never set, so the caller has to start it as true.
        fromDisk = false;
        return ::isFolder(path) != 0;
    }

private:
    std::unordered_map<std::string, bool> kinds_;
};

} // namespace

// The folders being listed at this moment, from the outermost to the current one, as device and
// inode pairs. With a record, each folder entered is also noted in the snapshot; a null record
// notes nothing.
struct FolderMenu::FolderChain {
    explicit FolderChain(FolderMenu::ListingSnapshot* record) : record(record) {}

    std::vector<std::pair<dev_t, ino_t>> folders;
    FolderMenu::ListingSnapshot* record;

    // False when the folder is already being listed further out (it contains itself
    // through a link). Folders the file system does not know (inside archives) cannot
    // loop and are always entered.
    bool enter(const char* folder);
    // Has to be called once for each enter that returned true, and not after one that returned
    // false, since that one pushed nothing.
    void leave() { folders.pop_back(); }
};

// What a listing depended on, so that a later refresh can tell whether reading the folders again
// would give the same entries.
struct FolderMenu::ListingSnapshot {
    struct Folder {
        std::string path;
        struct timespec modified;
    };
    // Folder, extension, skip prefix and the leading entries the listing was made with.
    std::string key;
    // Each folder entered, with the modification time it had before its names were read.
    std::vector<Folder> folders;
    // The two counts reveal entries added or removed by other means since the listing.
    std::int32_t flatCount = 0;
    std::int32_t pathCount = 0;
    // Read before the first folder is listed, so a change made during the listing cannot look
    // older than it.
    struct timespec takenAt = {};
    // Cleared when the listing saw something its folders' times do not cover: a folder
    // the file system does not know, or a name that only an archive holds.
    bool reusable = true;
};

namespace {

// A folder modified this close before the listing was made may change again within the
// same tick of its file system's clock (two seconds on the coarsest), unseen.
constexpr long kRacySeconds = 2;

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// Runs before the folder's names are read: if the folder changes in between, its time on disk is
// newer than the recorded one and the listing is not reused.
bool FolderMenu::FolderChain::enter(const char* folder)
{
    struct stat info;
    if (::stat(folder, &info) != 0) {
        if (record)
            record->reusable = false;
        // A placeholder, so that leave has something to pop. The comparison below passes over such
        // zero pairs, which is why several unknown folders can be nested.
        folders.emplace_back(dev_t(0), ino_t(0));
        return true;
    }
    // If /a/b is a link to /a, its device and inode equal those of /a, still in the chain, and the
    // walk stops there. Only folders further out are compared, so two links side by side to one
    // folder are both listed.
    for (const auto& known : folders)
        if (known.first == info.st_dev && known.second == info.st_ino && (known.first || known.second))
            return false;
    folders.emplace_back(info.st_dev, info.st_ino);
    if (record)
        record->folders.push_back({folder, info.st_mtim});
    return true;
}

// ---- FolderMenu -------------------------------------------------------------------------------

FolderMenu::FolderMenu(double x, double y, GOControlListener* owner, const SimpleString& folder,
                       const SimpleString& extension, bool lazy, std::int32_t tag, std::int32_t extraStyle)
    : NestedPopupMenu(x, y, owner, tag, extraStyle), extension(extension.text()), lazy(lazy ? 1 : 0), skipPrefix("")
{
    // A listing may hold thousands of paths: the list doubles as it grows.
    entryPaths.setGrowFactor(2);
    folderPath.assign("");
    // During construction this reaches FolderMenu's own rebuild, not that of a derived class, so
    // derived constructors list again once their members exist.
    setFolder(folder, !lazy);
}

FolderMenu::~FolderMenu()
{
    releaseRetiredSubmenus();
    delete snapshot_;
}

// The flag allows rebuild to keep the present entries for this one call. A direct rebuild(true)
// elsewhere reads the disk in any case.
void FolderMenu::refreshLazily()
{
    reuseListing_ = true;
    rebuild(true);
    reuseListing_ = false;
}

namespace {

std::string listingKey(const SimpleString& folder, const SimpleString& extension, const SimpleString& skip,
                       const StringList& leading)
{
    // The leading entries belong to the key because they are entries too: when the Save title
    // changes from "(Lead)" to "(Bass)", the menu has to be built again.
    std::string key = std::string(folder.text()) + '\n' + extension.text() + '\n' + skip.text();
    for (int i = 0; i < leading.count(); ++i)
        (key += '\n') += leading.textAt(i);
    return key;
}

} // namespace

// The tests in memory come first; the disk is asked about the recorded folders only when those
// pass. Adding, removing or renaming an entry changes the time of its folder, so the files
// themselves need no check.
bool FolderMenu::listingStillValid() const
{
    if (!snapshot_ || !snapshot_->reusable || !listingReusable)
        return false;
    if (snapshot_->flatCount != flatCount() || snapshot_->pathCount != entryPaths.count())
        return false;
    if (snapshot_->key != listingKey(folderPath, extension, skipPrefix, leadingEntries))
        return false;
    for (const ListingSnapshot::Folder& folder : snapshot_->folders) {
        struct stat info;
        if (::stat(folder.path.c_str(), &info) != 0 || !sameTime(info.st_mtim, folder.modified))
            return false;
        // With a snapshot taken at second 101, a folder modified at 100 is refused, as 100 + 2
        // reaches 101; with one taken at 103 it is accepted. The new listing that follows a
        // refusal takes a later time, so the refusals end once the folder has been quiet long
        // enough.
        if (info.st_mtim.tv_sec + kRacySeconds >= snapshot_->takenAt.tv_sec)
            return false;
    }
    return true;
}

// Called after the walk, when the counts are final; the folders and their times were added by
// FolderChain::enter on the way.
void FolderMenu::takeSnapshot()
{
    snapshot_->key = listingKey(folderPath, extension, skipPrefix, leadingEntries);
    snapshot_->flatCount = flatCount();
    snapshot_->pathCount = entryPaths.count();
}

// Keeps a reference to each submenu so that it outlives removeAllEntry, and so has to run before
// that call. A choice made while the popup is open may rebuild the menu, and the submenus in use
// must last until the mouse handling returns. Outside a mouse down, those of the previous rebuild
// are let go first.
void FolderMenu::retireSubmenus()
{
    if (mouseDepth_ == 0)
        releaseRetiredSubmenus();
    for (std::int32_t j = 0; j < getSubmenuCount(); ++j) {
        NestedPopupMenu* sub = getSubmenu(j);
        sub->remember();
        retired_.addPointer(sub);
    }
}

void FolderMenu::releaseRetiredSubmenus()
{
    // Balances the remember call in retireSubmenus.
    for (int i = 0; i < retired_.count(); ++i)
        static_cast<NestedPopupMenu*>(retired_.at(i))->forget();
    retired_.clear();
}

// The flat index is also the index into entryPaths. The result can be an empty text or "-" when a
// leading entry or a separator is selected; on false, `out` is left as it was.
bool FolderMenu::getCurrentPath(SimpleString& out)
{
    const std::int32_t i = getSelectedIndex();
    if (i < 0 || i >= entryPaths.count())
        return false;
    out.assign(entryPaths.textAt(i));
    return true;
}

bool FolderMenu::selectByPath(const SimpleString& path)
{
    // Paths are compared exactly, and the first match wins.
    for (int i = 0; i < entryPaths.count(); ++i)
        if (std::strcmp(entryPaths.textAt(i), path.text()) == 0) {
            selectIndex(i, false);
            return true;
        }
    return false;
}

void FolderMenu::setFolder(const SimpleString& folder, bool full)
{
    folderPath.assign(folder.text());
    // Without `full` the old entries stay. The changed folder is part of the listing key, so the
    // next lazy refresh will not reuse them.
    rebuild(full);
    clearSelection(nullptr);
}

void FolderMenu::rebuild(bool full)
{
    if (!full)
        return;
    SimpleString remembered;
    // The selection is remembered as a path, since its flat index may shift when files come or go.
    const bool hadPath = getCurrentPath(remembered);
    if (reuseListing_ && listingStillValid()) {
        // Nothing the listing showed has changed: the same entries, the same selection.
        if (hadPath)
            selectByPath(remembered);
        showSelection(-1);
        return;
    }
    delete snapshot_;
    snapshot_ = nullptr;
    // Paths and entries are emptied together and refilled in the same order; a path too many or
    // too few would make later choices open the wrong file.
    entryPaths.clear();
    retireSubmenus();
    removeAllEntry();
    for (int i = 0; i < leadingEntries.count(); ++i) {
        addEntryText(SimpleString(leadingEntries.textAt(i)));
        entryPaths.addCString("");
    }
    if (leadingEntries.count() > 0) {
        // Without a folder the menu ends after its leading entries, with no separator.
        if (folderPath.isEmpty())
            return;
        addEntry("-");
        entryPaths.addCString("-");
    }
    if (!folderPath.isEmpty()) {
        snapshot_ = new ListingSnapshot;
        clock_gettime(CLOCK_REALTIME, &snapshot_->takenAt);
        addFolderEntries(this, folderPath.text(), extension.text(), 0);
        takeSnapshot();
        if (hadPath)
            selectByPath(remembered);
    }
}

// Lists one folder, going into subfolders depth first. Paths are appended to the one shared
// entryPaths in the order the entries are made, whichever submenu they land in; a submenu itself
// gets no path. A subfolder without matching files, or one the chain refuses, still shows as an
// empty submenu.
void FolderMenu::listInto(NestedPopupMenu* target, const char* folder, const char* ext, FolderChain& chain)
{
    if (!chain.enter(folder))
        return;
    StringList names;
    listFolder(folder, names, 0);
    const DirectoryKinds kinds(folder);
    // The extension is matched as the end of the path, case included: "fxp" takes "Lead.fxp" but
    // not "Lead.FXP", and an empty extension takes each file.
    const std::size_t extLength = std::strlen(ext);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string path = childPath(folder, name);
        bool fromDisk = true;
        const bool subfolder = kinds.isFolder(name, path.c_str(), fromDisk);
        if (!fromDisk && chain.record)
            chain.record->reusable = false;
        if (subfolder) {
            // The prefix hides folders only; a file whose name starts with it is still listed.
            if (!skipPrefix.isEmpty() && std::strncmp(name, skipPrefix.text(), std::size_t(skipPrefix.length())) == 0)
                continue;
            listInto(target->addSubMenu(name), path.c_str(), ext, chain);
        } else if (path.size() >= extLength && path.compare(path.size() - extLength, extLength, ext) == 0) {
            target->addEntryText(SimpleString(titleOf(name).c_str()));
            entryPaths.addCString(path.c_str());
        }
    }
    chain.leave();
}

void FolderMenu::addFolderEntries(NestedPopupMenu* target, const char* folder, const char* ext, std::int32_t)
{
    // Each call starts a chain of its own, so a branch added later is checked for loops by itself.
    // Its folders still join the current snapshot, if there is one.
    FolderChain chain(snapshot_);
    listInto(target ? target : this, folder, ext ? ext : "", chain);
    showSelection(-1);
}

std::int32_t FolderMenu::firstListedIndex() const
{
    // With three leading entries at 0 to 2 the separator is at 3 and the first listed entry at 4;
    // without leading entries there is no separator and the list starts at 0.
    return leadingEntries.count() > 0 ? leadingEntries.count() + 1 : 0;
}

// The refresh comes before the depth is raised, so it can release submenus retired earlier. From
// then on retired submenus pile up until the outermost mouse down has returned.
std::int32_t FolderMenu::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (lazy)
        refreshLazily();
    ++mouseDepth_;
    const std::int32_t result = NestedPopupMenu::onMouseDown(where, buttons);
    if (--mouseDepth_ == 0)
        releaseRetiredSubmenus();
    return result;
}

// A count taken before the refresh would be that of an older listing, or of an empty menu.
std::int32_t FolderMenu::getChoiceCount(char* text)
{
    if (lazy)
        refreshLazily();
    return NestedPopupMenu::getChoiceCount(text);
}

void FolderMenu::step(std::int32_t direction)
{
    if (lazy)
        refreshLazily();
    NestedPopupMenu::step(direction);
}

bool FolderMenu::selectNext()
{
    if (lazy)
        refreshLazily();
    return NestedPopupMenu::selectNext();
}

bool FolderMenu::selectPrevious()
{
    if (lazy)
        refreshLazily();
    return NestedPopupMenu::selectPrevious();
}

void FolderMenu::showSelection(std::int32_t flatIndex)
{
    if (!isSubmenu()) {
        // A command is not a state to display: when the selection of the root menu rests on a
        // leading entry it is cleared instead of shown.
        const std::int32_t c = getSelectedIndex();
        if (c >= 0 && c < leadingEntries.count()) {
            clearSelection(nullptr);
            return;
        }
    }
    NestedPopupMenu::showSelection(flatIndex);
}

void FolderMenu::applyValue(float value)
{
    // A value other than 0 arriving before the first listing needs entries to point at, so the
    // menu is listed now. The label goes first, because PresetMenu::rebuild would take one it
    // finds on an unlisted lazy menu as a name to select.
    if (value != 0.0f && getNbEntries() == 0) {
        setFixedLabel(nullptr);
        rebuild(true);
    }
    if (value < 1.0f)
        NestedPopupMenu::applyValue(value);
    // The label follows the selected path: "/p/Lead.fxp" shows "Lead", while a leading entry or a
    // separator removes the label. With no valid selection the label stays.
    const std::int32_t c = getSelectedIndex();
    if (c >= 0 && c < entryPaths.count()) {
        const char* path = entryPaths.textAt(c);
        if (*path && !isSeparatorPath(path))
            setFixedLabel(bareName(path).text());
        else
            setFixedLabel(nullptr);
    }
    setDirty();
}

// ---- PresetMenu -------------------------------------------------------------------------------

PresetMenu::PresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                       const SimpleString& folder, const SimpleString& extension, bool offerSave, bool offerCopyPaste,
                       bool wheelSkipsCommands, const char* kindName, bool lazy, std::int32_t kind, double width,
                       bool appendWord, const StringList* extraEntries, bool saveInPresetFolder)
    : FolderMenu(x, y, nullptr, folder, extension, lazy, -1, 0),
      presetOwner(owner),
      listener(listener),
      rootFolder(folder.text()),
      currentPreset(""),
      extensionText(extension.text()),
      kindName(kindName ? kindName : ""),
      kind(kind),
      offerSave(offerSave ? 1 : 0),
      offerCopyPaste(offerCopyPaste ? 1 : 0),
      wheelSkipsCommands(wheelSkipsCommands ? 1 : 0),
      saveInPresetFolder(saveInPresetFolder ? 1 : 0)
{
    // The menu hears its own choices, so they pass through onChoice.
    setOwner(this);
    // "Synth" becomes "Synth Preset", while "Bass preset" stays, since the word is searched for in
    // any case.
    if (appendWord && !findIgnoringCase(this->kindName.text(), "Preset"))
        this->kindName.append(" Preset");
    if (extraEntries)
        for (int i = 0; i < extraEntries->count(); ++i)
                this->extraEntries.addCString(extraEntries->textAt(i));
    value_ = 0.0f;
    style_ |= kit::kNoTextStyle;
    // The base constructor listed before the commands were known. This run puts them in front; for
    // a lazy menu it just prepares leadingEntries.
    rebuild(!lazy);
    makeFolder(rootFolder.text());
    setMouseableArea(kit::Rect(x, y, x + width, y + 40));
}

namespace {

void dropPointer(PointerArray& list, const void* pointer)
{
    const int at = list.indexOfPointer(pointer);
    if (at >= 0)
        list.removeAt(at);
}

} // namespace

// linkWith refuses a link to itself, so the calls below change the lists of other menus and not
// the ones being walked.
PresetMenu::~PresetMenu()
{
    // No menu keeps a link to this one, and none this one links to keeps it as a linker.
    for (int i = 0; i < linkedMenus.count(); ++i)
        if (PresetMenu* other = linkedAt(i)) {
            dropPointer(other->linkers_, this);
            dropPointer(other->linkedMenus, this);
        }
    for (int i = 0; i < linkers_.count(); ++i)
        if (auto* other = static_cast<PresetMenu*>(linkers_.at(i))) {
            dropPointer(other->linkedMenus, this);
            dropPointer(other->linkers_, this);
        }
}

// Both flags are 0 or 1, and Copy and Paste come as a pair: with both offered there are three
// commands, Save at 0, Copy at 1 and Paste at 2.
std::int32_t PresetMenu::commandCount() const
{
    return offerSave + 2 * offerCopyPaste;
}

// Makes the leading entries anew, even when the list itself is not wanted, and then lets
// FolderMenu list. With the kind "Synth Preset" and the current preset "/p/Lead.fxp" the first
// entry reads "Save Synth Preset (Lead) ...".
void PresetMenu::rebuild(bool full)
{
    leadingEntries.clear();
    const char* k = kindName.text();
    if (offerSave) {
        SimpleString save("Save");
        if (*k)
            save.appendFormat(" %s", k);
        const SimpleString current = bareName(currentPreset.text());
        if (!current.isEmpty())
            save.appendFormat(" (%s)", current.text());
        save.append(" ...");
        leadingEntries.addCString(save.text());
    }
    if (offerCopyPaste) {
        SimpleString copy("Copy");
        SimpleString paste("Paste");
        if (*k) {
            copy.appendFormat(" %s", k);
            paste.appendFormat(" %s", k);
        }
        leadingEntries.addCString(copy.text());
        leadingEntries.addCString(paste.text());
    }
    // Empty texts are left out, so an extra entry's place in the menu can be lower than its place
    // in extraEntries would suggest.
    for (int i = 0; i < extraEntries.count(); ++i)
        if (*extraEntries.textAt(i))
            leadingEntries.addCString(extraEntries.textAt(i));
    if (!full)
        return;
    // A lazy menu that showed a name before it had entries finds that name again.
    SimpleString label;
    // Taken before listing, while a count that does not go past the leading entries still means
    // that nothing has been listed.
    const bool relabel = lazy && flatCount() <= firstListedIndex() && getFixedLabel();
    if (relabel)
        label.assign(getFixedLabel());
    FolderMenu::rebuild(true);
    if (relabel && flatCount() > firstListedIndex())
        NestedPopupMenu::selectByName(label.text());
}

// Lists an empty menu first, even a lazy one. The text becomes current preset and label whether or
// not an entry matched, so currentPreset can hold a bare name instead of a path.
bool PresetMenu::selectByName(const char* text)
{
    if (getNbEntries() == 0)
        rebuild(true);
    const bool found = NestedPopupMenu::selectByName(text);
    currentPreset.assign(text ? text : "");
    setFixedLabel(currentPreset.text());
    return found;
}

bool PresetMenu::selectByText(const SimpleString& text, bool)
{
    return selectByName(text.text());
}

// The label becomes the plural of the kind: "Synth Preset" shows "Synth Presets".
void PresetMenu::resetToPrompt()
{
    NestedPopupMenu::resetToPrompt();
    currentPreset.assign("");
    SimpleString label;
    label.appendFormat("%ss", kindName.text());
    setFixedLabel(label.text());
}

void PresetMenu::setRootFolder(const SimpleString& folder, bool full)
{
    rootFolder.assign(folder.text());
    makeFolder(rootFolder.text());
    // Cleared before the rebuild, so that the new Save title does not carry the name of a preset
    // from the old folder.
    currentPreset.assign("");
    folderPath.assign(folder.text());
    rebuild(false);
    clearSelection(nullptr);
    if (full)
        rebuild(true);
}

// The path is stored before the rebuild because the Save title is made from it. applyValue comes
// last and takes the label from the entry then selected. The owner is not asked to load anything.
void PresetMenu::setCurrentPresetPath(const SimpleString& path)
{
    currentPreset.assign(path.text());
    rebuild(true);
    selectByPath(path);
    applyValue(value_);
}

// The name is built from the extension, such as "TempPreset.fxp", so Copy and Paste meet at the
// same file.
void PresetMenu::copyBufferPath(SimpleString& out) const
{
    SimpleString name("TempPreset.");
    name.append(extensionText);
    temporaryPath(out, name.text());
}

// Copying reaches the owner through the same savePreset call as a real save; this test tells the
// two apart.
bool PresetMenu::isCopyBufferPath(const char* path) const
{
    if (!path)
        return false;
    SimpleString buffer;
    copyBufferPath(buffer);
    return std::strcmp(buffer.text(), path) == 0;
}

// linkedMenus holds the menus this one informs and linkers_ those that inform it; the destructor
// needs both to remove itself everywhere. Repeated links are ignored, and the return link passes
// false so that the call does not go back and forth.
void PresetMenu::linkWith(PresetMenu* other, bool bothWays)
{
    if (!other || other == this)
        return;
    if (linkedMenus.indexOfPointer(other) < 0)
        linkedMenus.addPointer(other);
    if (other->linkers_.indexOfPointer(this) < 0)
        other->linkers_.addPointer(this);
    if (bothWays)
        other->linkWith(this, false);
}

// Proposes the current preset, or its folder with saveInPresetFolder. A preset that is gone from
// disk or lies in an archive is passed over in favour of a name like "/p/untitled.fxp" in the root
// folder.
void PresetMenu::getDefaultSavePath(SimpleString& out)
{
    if (!currentPreset.isEmpty() && pathExists(currentPreset.text()) && !liesInPackedArchive(currentPreset.text())) {
        if (saveInPresetFolder) {
            std::unique_ptr<SimpleString> parent(parentFolder(currentPreset.text()));
            out.assign(parent ? parent->text() : currentPreset.text());
        } else {
            out.assign(currentPreset.text());
        }
        return;
    }
    out.assign(rootFolder.text());
    out.append("/untitled.");
    out.append(extensionText);
}

// A hook that runSave asks after the file dialog; false is handled like a cancelled dialog.
bool PresetMenu::acceptSavePath(const SimpleString&)
{
    return true;
}

void reportPresetNotWritten(const char* path)
{
    char message[2048];
    // A path too long for the buffer is cut off, and the message still ends properly.
    std::snprintf(message, sizeof message, "Cannot write to file %s\n", path ? path : "");
    AlertReporter().showAlert("Error", message);
}

// setCurrentPresetPath does not pass the news on, so menus linked both ways do not call each other
// endlessly.
void PresetMenu::tellLinkedMenus(const SimpleString& path)
{
    for (int i = 0; i < linkedMenus.count(); ++i)
        if (PresetMenu* other = linkedAt(i))
            other->setCurrentPresetPath(path);
}

// Used after a command, to turn the selection from the command back to the preset shown before.
void PresetMenu::reselectCurrentPreset()
{
    const SimpleString name = bareName(currentPreset.text());
    selectByName(name.text());
}

void PresetMenu::takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex)
{
    // With busy set, a report that reaches onChoice during the nested call goes straight to
    // handleChoice; otherwise it would be sent to the nested menu once more.
    busy = 1;
    NestedPopupMenu::takeRootChoice(context, flatIndex);
    busy = 0;
}

void PresetMenu::onChoice(kit::DrawContext* context, kit::Control* control)
{
    if (busy) {
        handleChoice(context, control);
        return;
    }
    // A report of the platform: the nested menu turns it into a flat index and reports
    // the menu itself back here with busy set.
    busy = 1;
    NestedPopupMenu::onChoice(context, control);
    busy = 0;
}

bool PresetMenu::isSeparatorIndex(std::int32_t flatIndex) const
{
    // An index out of range, -1 included, gives false, so callers may pass one they have not
    // checked.
    return flatIndex >= 0 && flatIndex < entryPaths.count() && isSeparatorPath(entryPaths.textAt(flatIndex));
}

void PresetMenu::runSave(kit::DrawContext*)
{
    SimpleString start;
    getDefaultSavePath(start);
    SimpleString title("Save ");
    title.append(kindName);
    SimpleString chosen;
    FileChooser chooser(getFrame());
    // The path is checked only after the dialog was confirmed; cancelling and a refused path both
    // end at the reselection below.
    if (chooser.chooseFileName(chosen, extensionText.text(), &start, title.text(), 1) && acceptSavePath(chosen)) {
        SimpleString path(chosen.text());
        // A choice of at most one character, such as "/", names no file and is replaced by
        // "Default." plus the extension in the root folder.
        if (path.length() <= 1) {
            SimpleString name("Default.");
            name.append(extensionText);
            path.assign(childPath(rootFolder.text(), name.text()).c_str());
        }
        // A save that wrote nothing leaves the menu showing what it showed.
        if (presetOwner && !presetOwner->savePreset(path, kind)) {
            reselectCurrentPreset();
            return;
        }
        currentPreset.assign(path.text());
        // Lists again, so that a newly written file has an entry to select.
        setCurrentPresetPath(path);
        selectByName(bareName(path.text()).text());
        // The local path is passed on, not currentPreset, which selectByName has just reduced to
        // the bare name.
        tellLinkedMenus(path);
        return;
    }
    reselectCurrentPreset();
}

// Sorts the flat index into commands, extra entries and listed paths. `save` is both the flag and
// the index of Copy: with Save offered Copy is 1 and Paste 2, without it they are 0 and 1. The
// listener is told at the end in each case, even when nothing was chosen or a save was cancelled.
void PresetMenu::handleChoice(kit::DrawContext* context, kit::Control* control)
{
    busy = 1;
    const std::int32_t c = getSelectedIndex();
    const std::int32_t save = offerSave;
    if (c < 0) {
        // nothing chosen
    } else if (c == 0 && offerSave) {
        runSave(context);
    } else if (offerCopyPaste && (c == save || c == save + 1)) {
        SimpleString buffer;
        copyBufferPath(buffer);
        if (presetOwner) {
            if (c == save)
                presetOwner->savePreset(buffer, kind);
            else
                presetOwner->loadPreset(buffer, kind);
        }
        reselectCurrentPreset();
    } else if (!lazy && c == commandCount() && c < firstListedIndex()) {
        // In a menu that is not lazy, the entry right after the commands, if it still lies before
        // the list, reads the folder again.
        rebuild(true);
    } else if (c < entryPaths.count()) {
        // A copy, because the rebuild below empties entryPaths while the path is still needed.
        const SimpleString path(entryPaths.textAt(c));
        // An empty path marks an extra entry: its title becomes the label, and the owner is not
        // called.
        if (path.isEmpty()) {
            selectIndex(c, false);
            SimpleString title;
            getEntryTitle(c, title);
            setFixedLabel(title.text());
            setDirty();
        } else if (!isSeparatorPath(path.text()) && pathExists(path.text())) {
            // A file that vanished since the listing does not get this far. The rebuild after
            // loading renews the Save title and finds the selection again by its path.
            if (presetOwner)
                presetOwner->loadPreset(path, kind);
            currentPreset.assign(path.text());
            rebuild(true);
            tellLinkedMenus(path);
        }
    }
    if (listener)
        listener->valueChanged(context, control);
    busy = 0;
}

void PresetMenu::chooseFlat(std::int32_t flatIndex)
{
    // Takes the same way as a choice made in the popup, so owner, linked menus and listener hear
    // of it; there is no draw context to pass.
    takeRootChoice(nullptr, flatIndex);
}

bool PresetMenu::onWheel(const kit::Point&, float distance, std::int32_t)
{
    // The wheel counts as handled even when it is switched off.
    if (!wheelEnabled)
        return true;
    if (lazy)
        refreshLazily();
    // The last flat index of the command region: the separator after the leading entries.
    const std::int32_t o = wheelSkipsCommands && leadingEntries.count() > 0 ? leadingEntries.count() : -1;
    // 1 is the next choice and 0 the previous one: with wheelDirection 1 a positive distance steps
    // back and a negative one forward.
    const std::int32_t direction = (distance > 0) != (wheelDirection > 0) ? 1 : 0;
    const std::int32_t c = getSelectedIndex();
    // The menu was listed above: the nested menu's step, which does not list again.
    if (o > 0) {
        // With three commands the separator is at 3. From 4, a step back would land on it, so 4 is
        // selected again; with nothing selected the wheel also starts at 4.
        if (c <= 99000 && c + (direction ? 1 : -1) > o)
            NestedPopupMenu::step(direction);
        else
            selectIndex(o + 1, false);
    } else if (c < 99001) {
        NestedPopupMenu::step(direction);
    } else {
        selectIndex(o + 1, false);
    }
    showSelection(-1);
    // handleChoice is called directly and clears the flag itself. It runs even when the selection
    // did not move, so turning back on the first preset loads it again.
    busy = 1;
    handleChoice(nullptr, this);
    return true;
}

// Goes round: with presets at 4 to 9, the one after 9 is 4, and a selection outside the list also
// leads to 4. The folder is read again before starting over, so the count is taken anew.
void PresetMenu::selectNextPreset()
{
    if (lazy)
        refreshLazily();
    const std::int32_t first = firstListedIndex();
    std::int32_t c = getSelectedIndex();
    std::int32_t n = flatCount();
    std::int32_t t = -1;
    if (c >= first && c < n) {
        t = c + 1;
        while (t < n && isSeparatorIndex(t))
            ++t;
    }
    if (t < 0 || t >= n) {
        rebuild(true);
        t = first;
        n = flatCount();
    }
    if (t < n)
        chooseFlat(t);
}

// From the first preset, or from outside the list, goes on with the last one. Separators between
// branches are skipped.
void PresetMenu::selectPreviousPreset()
{
    if (lazy)
        refreshLazily();
    const std::int32_t first = firstListedIndex();
    const std::int32_t c = getSelectedIndex();
    if (c >= first && c < flatCount()) {
        std::int32_t t = c - 1;
        while (t >= first && isSeparatorIndex(t))
            --t;
        if (t >= first) {
            chooseFlat(t);
            return;
        }
    }
    selectLastPreset();
}

void PresetMenu::selectLastPreset()
{
    rebuild(true);
    std::int32_t t = flatCount() - 1;
    // A menu with a second branch ends in a separator when that branch has no entries, so one step
    // back may be needed. An empty menu gives -1, which the test below rejects.
    if (isSeparatorIndex(t))
        --t;
    if (t >= firstListedIndex())
        chooseFlat(t);
}

// Unlike its neighbours this just selects and shows the entry, without going through handleChoice:
// no preset is loaded and the listener is not told from here.
void PresetMenu::selectFirstPreset()
{
    if (lazy)
        refreshLazily();
    const std::int32_t first = firstListedIndex();
    if (first < flatCount()) {
        selectIndex(first, false);
        showSelection(-1);
    }
}

// ---- ProtectedPresetMenu ----------------------------------------------------------------------

ProtectedPresetMenu::ProtectedPresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                                         const SimpleString& folder, const SimpleString& extension, bool offerSave,
                                         bool offerCopyPaste, bool wheelSkipsCommands, const char* kindName, bool lazy,
                                         std::int32_t kind, double width)
    : PresetMenu(x, y, owner, listener, folder, extension, offerSave, offerCopyPaste, wheelSkipsCommands, kindName,
                 lazy, kind, width, true, nullptr, false)
{
    // With a reused listing the base rebuild would leave all entries in place, and the override
    // would append the separator and the user branch a second time.
    listingReusable = false;
    // The base listed the factory branch only; the user branch joins it now.
    if (!lazy)
        rebuild(true);
}

// Worked out once and kept until the root folder changes. "/Presets/Factory/Synth" has "Factory"
// at 9, so the first 9 characters, "User" and the rest "/Synth" give "/Presets/User/Synth".
// Without "Factory" in the path the result is empty and there is no user branch.
const SimpleString& ProtectedPresetMenu::getUserFolder()
{
    if (!userFolderKnown) {
        userFolder.assign("");
        const int at = rootFolder.find("Factory");
        if (at >= 0) {
            userFolder.appendN(rootFolder.text(), at);
            userFolder.append("User");
            userFolder.append(rootFolder.text() + at + std::strlen("Factory"));
        }
        userFolderKnown = true;
    }
    return userFolder;
}

// The base looks for the remembered path before the user branch exists, so a selected user preset
// would be lost. It is therefore remembered here as well and looked up again once the second
// branch is in.
void ProtectedPresetMenu::rebuild(bool full)
{
    SimpleString remembered;
    const bool hadPath = full && getCurrentPath(remembered);
    PresetMenu::rebuild(full);
    if (!full)
        return;
    // Added even when no user folder follows, and to both lists, so the indexes stay in step.
    addEntry("-");
    entryPaths.addCString("-");
    const SimpleString& user = getUserFolder();
    if (!user.isEmpty() && pathExists(user.text())) {
        addFolderEntries(this, user.text(), extension.text(), 0);
        if (hadPath)
            selectByPath(remembered);
    }
}

void ProtectedPresetMenu::setRootFolder(const SimpleString& folder, bool full)
{
    // Has to come before the base call, whose full rebuild asks for the user folder; by then the
    // base has already stored the new root.
    userFolderKnown = false;
    userFolder.assign("");
    PresetMenu::setRootFolder(folder, full);
}

void ProtectedPresetMenu::getDefaultSavePath(SimpleString& out)
{
    if (!currentPreset.isEmpty() && !liesInPackedArchive(currentPreset.text())) {
        // The parent serves as a test only: when there is one, the full preset path is proposed,
        // whether or not the file still exists.
        std::unique_ptr<SimpleString> parent(parentFolder(currentPreset.text()));
        if (parent) {
            out.assign(currentPreset.text());
            return;
        }
    }
    out.assign(getUserFolder().text());
    out.append("/untitled.");
    out.append(extensionText);
}

bool ProtectedPresetMenu::acceptSavePath(const SimpleString& path)
{
    // What counts is whether the path lies in an archive, not whether its name contains "Factory".
    // The user is told here, and runSave then leaves the menu as after a cancelled dialog.
    if (liesInPackedArchive(path.text())) {
        AlertReporter reporter;
        reporter.showAlert("Notice", "Cannot save presets into Factory folder");
        return false;
    }
    return true;
}

// ---- FolderPresetMenu -------------------------------------------------------------------------

FolderPresetMenu::FolderPresetMenu(double x, double y, PresetMenuOwner* owner, GOControlListener* listener,
                                   const SimpleString& folder, const SimpleString& extension, bool offerSave,
                                   bool offerCopyPaste, bool wheelSkipsCommands, const char* kindName, bool lazy,
                                   std::int32_t kind, double width, bool appendWord, const StringList* extraEntries,
                                   bool saveInPresetFolder)
    : PresetMenu(x, y, owner, listener, folder, extension, offerSave, offerCopyPaste, wheelSkipsCommands, kindName,
                 lazy, kind, width, appendWord, extraEntries, saveInPresetFolder),
      extraFoldersTitle("")
{
    // The chains of this menu record nothing, so a snapshot would hold no folder times and no
    // change on disk could ever make it invalid.
    listingReusable = false;
    // The base listed files; this menu lists folders.
    if (!lazy)
        rebuild(true);
}

// A folder that has subfolders becomes a submenu and cannot be chosen itself; one without becomes
// an entry with its own path. Titles lose an extension as file names do, so a folder "Bank.v2"
// reads "Bank".
void FolderPresetMenu::listFoldersInto(NestedPopupMenu* target, const char* folder, FolderChain& chain)
{
    if (!chain.enter(folder))
        return;
    StringList names;
    listFolder(folder, names, 1);
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.textAt(i);
        if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string path = childPath(folder, name);
        if (countSubfolders(path.c_str()) > 0) {
            listFoldersInto(target->addSubMenu(name), path.c_str(), chain);
        } else {
            target->addEntryText(SimpleString(titleOf(name).c_str()));
            entryPaths.addCString(path.c_str());
        }
    }
    chain.leave();
}

void FolderPresetMenu::addFolderEntries(NestedPopupMenu* target, const char* folder, const char*, std::int32_t)
{
    // A null target means the menu itself; the extra folders are added just in that case, not when
    // a submenu is being filled.
    NestedPopupMenu* into = target ? target : this;
    FolderChain chain(nullptr);
    listFoldersInto(into, folder, chain);
    if (into == this && extraFolders.count() > 0) {
        // Without a title the extra folders stand beside the listed ones, otherwise together in
        // one submenu. Either way each gets a submenu named after its last path component, and a
        // chain of its own.
        NestedPopupMenu* group = extraFoldersTitle.isEmpty() ? this : addSubMenu(extraFoldersTitle.text());
        for (int i = 0; i < extraFolders.count(); ++i) {
            const char* extra = extraFolders.textAt(i);
            std::unique_ptr<SimpleString> title(lastPathComponent(extra));
            FolderChain extraChain(nullptr);
            listFoldersInto(group->addSubMenu(title ? title->text() : ""), extra, extraChain);
        }
    }
    showSelection(-1);
}
