#pragma once
// Index: the one owner of the library indexes of one item kind (patches,
// multis, sound-source zone maps, kit objects) over all libraries. It answers
// which library a name belongs to, where an item lives and which tags it has,
// stores changed tags, removes items, lists every item, and writes, rebuilds
// and reloads the index files.
//
// One mutex (not recursive) guards the list and the documents in the
// operations marked "locked"; listeners are told after it is released. The
// queries of IndexSet, collectEntries, visitAllEntries, rebuildLibraryIndex,
// setMetadataReader and addLibrary take no lock. Library names compare
// exactly unless a comment says otherwise; with two libraries of one name the
// first in the list answers.
#include "IndexSet.h"
#include "SimpleString.h"

#include <mutex>

class Index;
class ItemMetadataReader;
class LibraryItemRef;
class SupplementIndex;

class IndexListener {
public:
    virtual ~IndexListener() = default;
    virtual void indexChanged(Index* index) = 0;
};

class Index : public IndexSet {
public:
    // Takes ownership of the listed LibraryIndex objects and opens them all.
    Index(const PointerArray& list, int minimumVersion);
    ~Index() override;

    int reload(const PointerArray& list, int minimumVersion);
    void setLibraryList(const PointerArray& list);
    // Locked. Opens every library and merges the supplement; a library that
    // fails leaves its name in failedLibraryName. 1 when all opened.
    int getAllIndexesIntoMemory(int minimumVersion);

    int findLibrary(const SimpleString& name, SimpleString* folderOut, LibraryIndex** libraryOut);
    void libraryFolderPath(const SimpleString& subPath, const SimpleString& libraryName,
                           SimpleString& out);
    int findEntryInLibrary(const SimpleString& libraryName, const SimpleString& itemName,
                           SimpleString& pathOut);
    // Locked. An item without a library is looked for in every library and
    // left naming the one that answered (the last library when none did).
    int findEntry(LibraryItemRef& item, XmlElement& entryOut, XmlElement& indexOut, void* unused,
                  int substring, SimpleString* extensionOut);
    // Locked: findEntry, then the entry's tags into the item (the
    // supplementary ones with includeSupplementary). Whether it was found.
    bool lookupItem(LibraryItemRef& item, int includeSupplementary, void* unused);
    // Locked; the library is matched ignoring letter case, and the item then
    // takes the library's own spelling of the name.
    int getItemAttributeValues(LibraryItemRef& item, const SimpleString& tagName, StringList& collector);
    void collectEntryNames(const SimpleString& libraryName, StringList& collector);
    // New LibraryItemRef objects (the caller deletes them) for every entry
    // whose path begins with folderFilter (all without one).
    void collectEntries(PointerArray& out, StringList* tagNamesOut, const SimpleString* folderFilter);
    int isItemReadOnly(const LibraryItemRef* item);
    // Writes the item's tags: a read-only library keeps them in memory and its
    // supplement; otherwise they go into the item file (and the index with
    // updateIndex). 0 when the item file is not writable.
    int storeItem(LibraryItemRef& item, int updateIndex);
    // The item's own file: its folder (the library's folder for the relative folder a
    // listed row carries), its name and the libraries' extension.
    void itemFilePath(const LibraryItemRef& item, SimpleString& out);
    int replaceItem(LibraryItemRef& item);
    // Locked. The item's entry in memory only, for a batch of changes that one
    // writeMemoryIndexToDisk saves; 0 when its library is unknown.
    int replaceItemInMemory(LibraryItemRef& item);
    int removeItem(LibraryItemRef& item, int writeAll);
    int rewriteAttributeValues(const SimpleString& indexFilePath, const SimpleString& tagName,
                               const StringList& values, const SimpleString* newValue);
    // Locked. Saves every library that is neither read-only nor temporary;
    // 0 when a save failed.
    int writeMemoryIndexToDisk();
    int buildDiskIndexesFromLibraryData();
    void rebuildLibraryIndex(LibraryIndex* library);
    void notifyListeners();
    void addListener(IndexListener* listener);
    void removeListener(IndexListener* listener);
    void visitAllEntries(EntryVisitor& visitor, int includeReadOnly);
    void setMetadataReader(ItemMetadataReader* reader);
    int minimumVersion();
    void addLibrary(const SimpleString& folder);
    SupplementIndex* openSupplementIndex(const SimpleString& filePath);
    int requiresPathMatch() override;
    int hasFixedLibrary() override { return 0; }
    const char* fixedLibraryName() override { return nullptr; }

    // Reports for library authors (held under the mutex, authoring mode off).
    static void collectSoundSourceNames(const XmlElement& element, int& found, StringList& names);
    void writeSoundSourceUseReport(const SimpleString& libraryName, Index& patchIndex,
                                   const SimpleString& reportPath, const SimpleString* folderFilter);
    int writeTagReport(const SimpleString& reportPath, const SimpleString* folderFilter);

    int changeCount = 0;
    std::mutex mutex;
    SimpleString failedLibraryName;
    int backupDone = 0;
    PointerArray listeners;

private:
    void deleteLibraries();
    LibraryIndex* libraryNamed(const char* name, bool ignoreCase) const;
    int findEntryUnlocked(LibraryItemRef& item, XmlElement& entryOut, XmlElement& indexOut,
                          int substring, SimpleString* extensionOut);
    void mergeSupplementIndex();
};

// Makes one LibraryIndex per sub-folder of parentFolder (excludedName left
// out; sub path appended when given; an empty library folder gets "My
// Category"), and one for extraLibraryFolder when given, appending them to list.
void addLibraryIndexesForFolder(PointerArray& list, const SimpleString& parentFolder,
                                const char* excludedName, const SimpleString* extraLibraryFolder,
                                const char* extension, int temporary, int recursive,
                                int restrictToLibrary, int requirePathMatch,
                                const SimpleString* secondFolder, const SimpleString* kind,
                                int folderCategories, int creatorSetting,
                                ItemMetadataReader* metadataReader, const SimpleString* subPath);

// The process-wide names of the core library ("Core Library" until set) and
// of the factory branch ("Factory" until set).
SimpleString& coreLibraryName();
SimpleString& factoryLibraryName();
void setCoreLibraryName(const char* name);
void setFactoryLibraryName(const char* name);
