/*
 * Keeps a list of library indexes and runs lookups, tag changes, removals and rebuilds across
 * them. A lookup picks one library by name or asks them in list order; a change goes to a
 * library's index, to the item's own file or to both. Loading opens the libraries first and then
 * merges the supplement index that the first library points to. One non-recursive mutex guards
 * this state: many methods take it themselves, so internal helpers expect it to be held already,
 * and listeners are called after it is released. The free functions at the end build library lists
 * and hold two shared library names.
 */
#include "Index.h"

#include "AttributeList.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "IndexTextEdits.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "PathTexts.h"
#include "StringList.h"
#include "SupplementIndex.h"

#include <cstring>
#include <memory>
#include <strings.h>

// The index takes over the LibraryIndex objects in the list: the destructor deletes them. A
// library that fails to open shows up in failedLibraryName, since a constructor has no answer to
// give.
Index::Index(const PointerArray& list, int minimumVersion)
{
    setLibraryList(list);
    getAllIndexesIntoMemory(minimumVersion);
}

Index::~Index()
{
    deleteLibraries();
}

// Deletes the objects before the list is cleared, because clearing it would lose the only pointers
// held here. Pointers handed out by findLibrary end with them.
void Index::deleteLibraries()
{
    const int count = libraryCount();
    for (int i = 0; i < count; ++i)
        delete libraryAt(i);
    libraries.clear();
}

// Replaces the pointers without deleting the libraries listed before; deleteLibraries does that.
// The list passed in must not be this index's own, which is emptied before the copying starts.
void Index::setLibraryList(const PointerArray& list)
{
    libraries.clear();
    for (int i = 0; i < list.count(); ++i)
        libraries.addPointer(list.at(i));
}

// Gives the answer of the load: 1 when all libraries opened, otherwise 0.
int Index::reload(const PointerArray& list, int minimumVersion)
{
    setLibraryList(list);
    return getAllIndexesIntoMemory(minimumVersion);
}

// One library that fails does not stop the others from being opened. With several failures
// failedLibraryName holds the last one, and the answer is 0.
int Index::getAllIndexesIntoMemory(int minimumVersion)
{
    std::lock_guard<std::mutex> lock(mutex);
    logMessage("Index::getAllIndexesIntoMemory enter ");
    int allOpened = 1;
    const int count = libraryCount();
    for (int i = 0; i < count; ++i) {
        LibraryIndex* library = libraryAt(i);
        if (!library->open(minimumVersion)) {
            failedLibraryName.assign(library->libraryName.text());
            allOpened = 0;
        }
    }
    // Runs after the loop because the supplement's entries are merged into the opened libraries,
    // and with the mutex still held, so it must not call a method that locks.
    mergeSupplementIndex();
    logMessage("Index::getAllIndexesIntoMemory exit ");
    return allOpened;
}

// Takes no lock, so the caller must hold the mutex. If two libraries share a name, the first in
// the list wins. The name must not be null, as it goes straight to the string comparison.
LibraryIndex* Index::libraryNamed(const char* name, bool ignoreCase) const
{
    const int count = libraryCount();
    for (int i = 0; i < count; ++i) {
        LibraryIndex* library = libraryAt(i);
        const char* own = library->libraryName.text();
        if (ignoreCase ? strcasecmp(own, name) == 0 : std::strcmp(own, name) == 0)
            return library;
    }
    return nullptr;
}

// Matches the exact spelling. On a miss libraryOut is set to null while folderOut keeps its old
// text. The library found still belongs to this index.
int Index::findLibrary(const SimpleString& name, SimpleString* folderOut, LibraryIndex** libraryOut)
{
    std::lock_guard<std::mutex> lock(mutex);
    LibraryIndex* library = libraryNamed(name.text(), false);
    if (libraryOut)
        *libraryOut = library;
    if (!library)
        return 0;
    if (folderOut)
        folderOut->assign(library->folder.text());
    return 1;
}

// An unknown library leaves out unchanged.
void Index::libraryFolderPath(const SimpleString& subPath, const SimpleString& libraryName,
                              SimpleString& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (LibraryIndex* library = libraryNamed(libraryName.text(), false))
        library->makeSubfolder(subPath, out);
}

int Index::findEntryInLibrary(const SimpleString& libraryName, const SimpleString& itemName,
                              SimpleString& pathOut)
{
    std::lock_guard<std::mutex> lock(mutex);
    LibraryIndex* library = libraryNamed(libraryName.text(), false);
    return library ? library->findEntryPath(itemName, pathOut) : 0;
}

// The form for callers that already hold the mutex, such as lookupItem and removeItem; taking it
// again there would deadlock.
int Index::findEntryUnlocked(LibraryItemRef& item, XmlElement& entryOut, XmlElement& indexOut,
                             int substring, SimpleString* extensionOut)
{
    const int count = libraryCount();
    if (item.library.isEmpty()) {
        for (int i = 0; i < count; ++i) {
            LibraryIndex* library = libraryAt(i);
            // The item is given each library's name in turn before that library is asked, so after
            // a hit it names the library where the entry was found.
            item.library.assign(library->libraryName.text());
            if (library->findEntry(item, entryOut, indexOut, nullptr, substring, extensionOut))
                return 1;
        }
        return 0;
    }
    // With a library named, the item goes to the libraries in list order and the first hit ends
    // the search.
    for (int i = 0; i < count; ++i) {
        if (libraryAt(i)->findEntry(item, entryOut, indexOut, nullptr, substring, extensionOut))
            return 1;
    }
    return 0;
}

int Index::findEntry(LibraryItemRef& item, XmlElement& entryOut, XmlElement& indexOut, void*,
                     int substring, SimpleString* extensionOut)
{
    std::lock_guard<std::mutex> lock(mutex);
    return findEntryUnlocked(item, entryOut, indexOut, substring, extensionOut);
}

// Looks for the item with substring 0 and, on a hit, refills it from the entry's attributes. The
// entry elements are used only while the mutex is held.
bool Index::lookupItem(LibraryItemRef& item, int includeSupplementary, void*)
{
    std::lock_guard<std::mutex> lock(mutex);
    XmlElement entry;
    XmlElement indexElement;
    if (!findEntryUnlocked(item, entry, indexElement, 0, nullptr))
        return false;
    LibraryItemRef::readIndexAttributes(&item, entry, includeSupplementary);
    return true;
}

// Ignores case in the library name, unlike findLibrary, so the name has to be brought to the
// library's own spelling before the entries are asked.
int Index::getItemAttributeValues(LibraryItemRef& item, const SimpleString& tagName,
                                  StringList& collector)
{
    std::lock_guard<std::mutex> lock(mutex);
    LibraryIndex* library = libraryNamed(item.library.text(), true);
    if (!library)
        return 0;
    // The entries carry the library's own spelling of its name.
    item.library.assign(library->libraryName.text());
    return library->getItemAttributeValues(item, tagName, collector);
}

void Index::collectEntryNames(const SimpleString& libraryName, StringList& collector)
{
    std::lock_guard<std::mutex> lock(mutex);
    LibraryIndex* library = libraryNamed(libraryName.text(), true);
    // A library without a loaded document has no entries to walk.
    if (!library || !library->document)
        return;
    forEachEntry(library->root, [&](XmlElement& entry, XmlElement&) {
        const char* name = nullptr;
        // Entries in different folders may share a name; the collector gets it once.
        if (entry.getAttributeText("NAME", &name))
            collector.addIfAbsent(name, 0);
        return true;
    });
}

// Creates one LibraryItemRef per matching entry and appends it to out. Nothing here keeps or
// deletes these objects, so they pass to the caller.
void Index::collectEntries(PointerArray& out, StringList* tagNamesOut, const SimpleString* folderFilter)
{
    XmlElement indexElement;
    int cursor = 0;
    // The cursor starts at 0 and carries the position from one call to the next, so it must live
    // outside the loop.
    while (nextIndexElement(indexElement, cursor, nullptr)) {
        if (indexElement.name.compare("INDEX") != 0)
            continue;
        XmlElement entry;
        while (indexElement.nextChild(entry)) {
            if (entry.name.compare("ENTRY") != 0)
                continue;
            if (folderFilter) {
                // An entry without PATH is tested against the filter as an empty path.
                const char* path = "";
                entry.getAttributeText("PATH", &path, "");
                if (!startsWithString(path, *folderFilter))
                    continue;
            }
            LibraryItemRef* item = new LibraryItemRef;
            entry.getAttribute("NAME", item->name);
            entry.getAttribute("PATH", item->path);
            forEachAttr(entry, [&](const char* name, const char* value, XmlElement&) {
                // The library comes from the entry's own attribute, in any letter case; without
                // one item->library is not set here.
                if (strcasecmp(name, "Library") == 0)
                    item->library.assign(value);
                item->attributes.addPairUnlessPresent(name, value);
                if (tagNamesOut)
                    tagNamesOut->addIfAbsent(name, 0);
                return true;
            });
            out.addPointer(item);
        }
    }
}

// Answers 0 for a null item and for an unknown library as well, so 0 does not prove that a library
// exists.
int Index::isItemReadOnly(const LibraryItemRef* item)
{
    if (!item)
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    LibraryIndex* library = libraryNamed(item->library.text(), false);
    return library ? library->isReadOnly() : 0;
}

// Builds folder, name and extension into one path. An item with path Bass and name Deep, whose
// library holds it in /Lib/Bass with extension abc, gives /Lib/Bass/Deep.abc. The lookup takes the
// mutex, so the caller must not hold it. The extension is the first library's, whichever library
// the item belongs to.
void Index::itemFilePath(const LibraryItemRef& item, SimpleString& filePath)
{
    filePath.assign(item.path.text());
    // A listed row carries its folder as the index holds it, relative to the library:
    // the file lies in the library's folder.
    if (filePath.isEmpty() || filePath.text()[0] != '/') {
        SimpleString folder(nullptr, SimpleString::zeroed);
        // A folder that is not absolute is no better than the item's own path, which is then kept.
        if (findEntryInLibrary(item.library, item.name, folder) && !folder.isEmpty() && folder.text()[0] == '/')
            filePath.assign(folder.text());
    }
    appendPathComponent(filePath, item.name.text());
    filePath.append(".");
    filePath.append(libraryCount() > 0 ? libraryAt(0)->extension.text() : "");
}

// Writes the item's tags into its file and then, if asked, into the index. It holds no lock itself
// because itemFilePath, isItemReadOnly and replaceItem each take the mutex.
int Index::storeItem(LibraryItemRef& item, int updateIndex)
{
    SimpleString filePath(nullptr, SimpleString::zeroed);
    itemFilePath(item, filePath);

    // Files of a read-only library are not touched: the change goes to the index alone, whatever
    // updateIndex says, and the answer is 1.
    if (isItemReadOnly(&item)) {
        replaceItem(item);
        notifyListeners();
        return 1;
    }
    if (!isWritableLocation(filePath.text()))
        return 0;
    SimpleString tags(nullptr, SimpleString::zeroed);
    item.attributes.toString(tags, false);
    // A file that could not be rewritten keeps its old tags: the index must not show
    // what the next rebuild from the files would take back.
    if (!rewriteAttribValueData(filePath.text(), tags))
        return 0;
    if (updateIndex)
        replaceItem(item);
    // Needed for the case without updateIndex. When replaceItem ran it has already told the
    // listeners, so they must cope with two calls for one change.
    notifyListeners();
    return 1;
}

// An unknown library ends it with 0 and no call to the listeners. Otherwise they are told even if
// storing failed, and the answer is that of storeEntry.
int Index::replaceItem(LibraryItemRef& item)
{
    int answer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        LibraryIndex* library = libraryNamed(item.library.text(), false);
        if (!library)
            return 0;
        // The flag belongs to the whole index and is shared with rewriteAttributeValues, so the
        // first change that needs a backup makes the only one. It must come before storeEntry, or
        // it would no longer hold the state before the change.
        if (!backupDone && library->readOnly) {
            backupDone = 1;
            backupAndReplaceFile(library->supplementPath ? library->supplementPath->text() : "",
                                 nullptr);
        }
        answer = library->storeEntry(&item);
        ++changeCount;
    }
    // Outside the block so that the mutex is free: a listener may call back into methods that lock
    // it.
    notifyListeners();
    return answer;
}

// Changes the loaded document and the change count, but unlike replaceItem makes no backup and
// tells no listener. writeMemoryIndexToDisk saves such changes later, except in read-only and
// temporary libraries.
int Index::replaceItemInMemory(LibraryItemRef& item)
{
    std::lock_guard<std::mutex> lock(mutex);
    LibraryIndex* library = libraryNamed(item.library.text(), false);
    if (!library || !library->document)
        return 0;
    LibraryItemRef storedTags;
    library->writeEntry(item, library->withFolderCategories, storedTags);
    ++changeCount;
    return 1;
}

// The answer tells only whether the entry was removed; a save that fails afterwards does not
// change it. Listeners are not called here.
int Index::removeItem(LibraryItemRef& item, int writeAll)
{
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        XmlElement entry;
        XmlElement indexElement;
        if (findEntryUnlocked(item, entry, indexElement, 0, nullptr) && entry.node
            && indexElement.node)
            removed = indexElement.removeChild(entry) ? 1 : 0;
    }
    // The block above has to end first, because writeMemoryIndexToDisk takes the same mutex and
    // would otherwise wait forever.
    if (removed && writeAll)
        writeMemoryIndexToDisk();
    return removed;
}

// Edits the lines of an index file on disk and leaves the loaded documents as they are, so memory
// shows the new values only after another load.
int Index::rewriteAttributeValues(const SimpleString& indexFilePath, const SimpleString& tagName,
                                  const StringList& values, const SimpleString* newValue)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Copies the file before its lines are rewritten, unless this index has already made its one
    // backup.
    if (!backupDone) {
        backupDone = 1;
        backupAndReplaceFile(indexFilePath.text(), nullptr);
    }
    if (libraryCount() == 0)
        return 0;
    return rewriteIndexAttributeLines(indexFilePath.text(), tagName, values, newValue);
}

int Index::writeMemoryIndexToDisk()
{
    std::lock_guard<std::mutex> lock(mutex);
    logMessage("index::writeMemoryIndexToDisk enter ");
    int allSaved = 1;
    const int count = libraryCount();
    for (int i = 0; i < count; ++i) {
        LibraryIndex* library = libraryAt(i);
        // Read-only and temporary libraries are skipped and do not count as failures. A failed
        // save makes the answer 0, but the remaining libraries are still saved.
        if (!library->readOnly && !library->temporary && !library->save())
            allSaved = 0;
    }
    logMessage("index::writeMemoryIndexToDisk exit ");
    return allSaved;
}

// The mutex is held for the whole rebuild, so other locking methods wait until the last library is
// done; it is released before the listeners are called. The answer is 1 in every case.
int Index::buildDiskIndexesFromLibraryData()
{
    logMessage("index::buildDiskIndexesFromLibraryData enter ");
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int count = libraryCount();
        for (int i = 0; i < count; ++i)
            libraryAt(i)->buildFromLibraryData();
    }
    notifyListeners();
    logMessage("index::buildDiskIndexesFromLibraryData exit ");
    return 1;
}

// Rebuilds a single library and, unlike buildDiskIndexesFromLibraryData, opens it again before the
// listeners hear of it. A null library is ignored without notice to anyone.
void Index::rebuildLibraryIndex(LibraryIndex* library)
{
    if (!library)
        return;
    library->buildFromLibraryData();
    library->open(-1);
    notifyListeners();
}

// Must be called without the mutex, since a listener may use methods that lock. The count is read
// anew on each pass, so a list that shrinks during indexChanged is not read past its end.
void Index::notifyListeners()
{
    for (int i = 0; i < listeners.count(); ++i) {
        if (IndexListener* listener = static_cast<IndexListener*>(listeners.at(i)))
            listener->indexChanged(this);
    }
}

// Duplicates are not checked: a listener added twice is called twice and needs two removals. The
// index does not delete listeners, so they must be removed before they are destroyed.
void Index::addListener(IndexListener* listener)
{
    listeners.addPointer(listener);
}

void Index::removeListener(IndexListener* listener)
{
    for (int i = 0; i < listeners.count(); ++i) {
        // Only the first match goes, and the loop ends at once because the positions are no longer
        // those it was counting.
        if (listeners.at(i) == listener) {
            listeners.removeAt(i);
            return;
        }
    }
}

// Hands one visitor to the search of each library in list order; read-only libraries are left out
// when includeReadOnly is 0.
void Index::visitAllEntries(EntryVisitor& visitor, int includeReadOnly)
{
    const int count = libraryCount();
    for (int i = 0; i < count; ++i) {
        LibraryIndex* library = libraryAt(i);
        if (includeReadOnly || !library->isReadOnly())
            library->search(nullptr, nullptr, visitor, nullptr);
    }
}

// Reaches only the libraries listed now. addLibrary gives a new one no reader, so this has to be
// called again after it. The reader must outlive its use by the libraries, which get the bare
// pointer.
void Index::setMetadataReader(ItemMetadataReader* reader)
{
    const int count = libraryCount();
    for (int i = 0; i < count; ++i)
        libraryAt(i)->metadataReader = reader;
}

// The oldest library decides: versions 5, 3 and 7 give 3. An index without libraries answers 1.
int Index::minimumVersion()
{
    std::lock_guard<std::mutex> lock(mutex);
    const int count = libraryCount();
    if (count == 0)
        return 1;
    int lowest = libraryAt(0)->getVersion();
    for (int i = 1; i < count; ++i) {
        const int version = libraryAt(i)->getVersion();
        if (version < lowest)
            lowest = version;
    }
    return lowest;
}

// The first library speaks for all of them; without libraries the answer is 1.
int Index::requiresPathMatch()
{
    std::lock_guard<std::mutex> lock(mutex);
    return libraryCount() > 0 ? libraryAt(0)->requiresPathMatch() : 1;
}

// Takes the extension, kind, category and creator settings from the first library, so without one
// there is no model and nothing is added. The new library belongs to the index, which deletes it
// with the others.
void Index::addLibrary(const SimpleString& folder)
{
    if (libraryCount() == 0)
        return;
    LibraryIndex* first = libraryAt(0);
    std::unique_ptr<SimpleString> nickname(pathWithoutExtension(folder.text()));
    std::unique_ptr<SimpleString> secondFolder(
        first->supplementPath ? parentFolder(first->supplementPath->text()) : nullptr);
    LibraryIndex* library = new LibraryIndex(folder, nickname.get(), first->extension.text(), 0, 1, 1,
                                             0, secondFolder.get(), &first->kind,
                                             first->withFolderCategories, first->creatorSetting,
                                             nullptr, 0, 1, nullptr);
    libraries.addPointer(library);
}

// The caller owns the result, which is null when the path has no parent folder. The folder is made
// before the open so that a first supplement has a place to be saved.
SupplementIndex* Index::openSupplementIndex(const SimpleString& filePath)
{
    std::unique_ptr<SimpleString> folder(parentFolder(filePath.text()));
    if (!folder)
        return nullptr;
    makeFolder(folder->text());
    SupplementIndex* supplement =
        new SupplementIndex(*folder, libraryCount() > 0 ? libraryAt(0)->extension.text() : "");
    supplement->open(-1);
    return supplement;
}

// Sends each supplement entry to the library it names, and on the way turns absolute paths inside
// that library into relative ones. The caller holds the mutex. Only the first library's supplement
// path is read, as the entries themselves tell where they belong.
void Index::mergeSupplementIndex()
{
    if (libraryCount() == 0)
        return;
    const SimpleString* supplementPath = libraryAt(0)->supplementPath;
    if (!supplementPath || supplementPath->isEmpty())
        return;
    std::unique_ptr<SupplementIndex> supplement(openSupplementIndex(*supplementPath));
    if (!supplement)
        return;
    bool changed = false;
    SimpleString relative(nullptr, SimpleString::zeroed);
    SimpleString absolute(nullptr, SimpleString::zeroed);
    forEachEntry(supplement->root, [&](XmlElement& entry, XmlElement&) {
        std::string name;
        std::string path;
        bool hasName = false;
        forEachLeadingAttribute(entry, [&](const char* attribute, const char* value) {
            if (std::strcmp(attribute, "NAME") == 0) {
                name = value;
                hasName = true;
            } else if (std::strcmp(attribute, "PATH") == 0) {
                path = value;
            }
            return true;
        });
        // Entries without a name, without a Library attribute or for a library not in the list are
        // passed over but stay in the supplement.
        if (!hasName)
            return true;
        LibraryItemRef item;
        LibraryItemRef::readIndexAttributes(&item, entry, 1);
        if (item.attributes.getFirstValue("Library", item.library) < 0)
            return true;
        LibraryIndex* library = libraryNamed(item.library.text(), false);
        if (!library)
            return true;
        // The supplement stores the relative path, while the merge needs the absolute one. With
        // the library in /Lib, an entry path /Lib/Bass is stored as Bass and merged as /Lib/Bass.
        // A path that cannot be made relative to the library is merged as it stands.
        if (isAbsolutePath(path.c_str())) {
            if (resolveRelativePath(path.c_str(), 0, library->folder.text(), relative, 1)) {
                resolveRelativePath(relative.text(), 1, library->folder.text(), absolute, 0);
                entry.setAttribute("PATH", relative.text());
                path = absolute.text();
                changed = true;
            }
        } else {
            resolveRelativePath(path.c_str(), 1, library->folder.text(), absolute, 0);
            path = absolute.text();
        }
        item.name.assign(name.c_str());
        item.path.assign(path.c_str());
        library->mergeSupplement(item);
        return true;
    });
    // Saved once after the walk, and only if a path was rewritten, so a plain load does not write
    // to the disk.
    if (changed && !supplement->readOnly && !supplement->temporary)
        supplement->save();
}

// ---- creating library lists -------------------------------------------------------------

void addLibraryIndexesForFolder(PointerArray& list, const SimpleString& parentFolderPath,
                                const char* excludedName, const SimpleString* extraLibraryFolder,
                                const char* extension, int temporary, int recursive,
                                int restrictToLibrary, int requirePathMatch,
                                const SimpleString* secondFolder, const SimpleString* kind,
                                int folderCategories, int creatorSetting,
                                ItemMetadataReader* metadataReader, const SimpleString* subPath)
{
    // A missing parent folder only skips this part; the extra library below is still added.
    if (pathExists(parentFolderPath.text()) && isFolder(parentFolderPath.text())) {
        StringList names;
        listFolder(parentFolderPath.text(), names, 1);
        if (excludedName)
            names.removeText(excludedName);
        for (int i = 0; i < names.count(); ++i) {
            SimpleString libraryFolder(nullptr, SimpleString::zeroed);
            setPathByAppending(parentFolderPath.text(), libraryFolder, names.textAt(i));
            // The library lies in the subfolder but keeps the outer folder's name: parent /Libs,
            // name Strings and subpath Presets give the folder /Libs/Strings/Presets with the
            // nickname Strings.
            if (subPath)
                appendPathComponent(libraryFolder, subPath->text());
            // Gives an empty library one category folder to start with.
            if (countEntries(libraryFolder.text()) == 0) {
                SimpleString made(nullptr, SimpleString::zeroed);
                makeSubfolder(libraryFolder.text(), made, "My Category");
            }
            SimpleString nickname(names.textAt(i));
            list.addPointer(new LibraryIndex(libraryFolder, &nickname, extension, temporary, recursive,
                                             restrictToLibrary, requirePathMatch, secondFolder, kind,
                                             folderCategories, creatorSetting, metadataReader, 0, 1,
                                             nullptr));
        }
    }
    if (extraLibraryFolder) {
        const char* text = extraLibraryFolder->text();
        // The nickname is the text after the last slash, Extra for /Libs/Extra; a path without a
        // slash gets an empty one. This library receives no metadata reader, unlike those above.
        const char* slash = std::strrchr(text, '/');
        SimpleString nickname(slash ? slash + 1 : "");
        list.addPointer(new LibraryIndex(*extraLibraryFolder, &nickname, extension, temporary,
                                         recursive, restrictToLibrary, requirePathMatch, secondFolder,
                                         kind, folderCategories, creatorSetting, nullptr, 0, 1,
                                         nullptr));
    }
}

// The string is created on the first call and shared from then on, so a reference kept by a caller
// shows later changes made by setCoreLibraryName.
SimpleString& coreLibraryName()
{
    static SimpleString name("Core Library");
    return name;
}

SimpleString& factoryLibraryName()
{
    static SimpleString name("Factory");
    return name;
}

// Null sets an empty name rather than bringing back the default.
void setCoreLibraryName(const char* name)
{
    coreLibraryName().assign(name ? name : "");
}

void setFactoryLibraryName(const char* name)
{
    factoryLibraryName().assign(name ? name : "");
}
