#pragma once
// LibraryIndex: the index file of one library and one item kind (patches,
// multis, sound-source zone maps, kit objects): an XML list of the items with
// their folder and tags, so that browsing and searching never open item files.
//
// The file "<extension>.index" lives in the library folder:
//   INDEX VERSION="2"
//     ENTRY NAME PATH          one item; PATH relative to the library folder
//       ATTR NAME VALUE [SCORE] [SUPL]
// In memory PATH values are absolute; every save makes them relative, saves
// and makes them absolute again. Tags that the user gives items of a
// read-only library go to a second index file (the supplement) and are
// merged into the entries with SUPL at load. A LibraryIndex has no lock: its
// owning Index serialises access.
#include "IndexBase.h"
#include "SimpleString.h"

class AttributeList;
class LibraryItemRef;
class SupplementIndex;

// Reads the tags of item files that do not keep them in "ATTRIB_VALUE_DATA".
class ItemMetadataReader {
public:
    virtual ~ItemMetadataReader() = default;
    virtual void read(const SimpleString& itemText, AttributeList& tags) = 0;
};

class LibraryIndex : public IndexBase {
public:
    // folder, nickname (null: "noNickname"), extension (without dot),
    // temporary, recursive, restrictToLibrary, requirePathMatch, second folder
    // (holds the supplement; null: none), kind (null: "Library"),
    // folderCategories, creatorSetting, metadataReader, fixedLibrary,
    // writable outside Factory folders, supplement base name (null: extension).
    LibraryIndex(const SimpleString& folder, const SimpleString* nickname, const char* extension,
                 int temporary, int recursive, int restrictToLibrary, int requirePathMatch,
                 const SimpleString* secondFolder, const SimpleString* kind, int folderCategories,
                 int creatorSetting, ItemMetadataReader* metadataReader, int fixedLibrary,
                 int writableOutsideFactory, const char* supplementBaseName);
    ~LibraryIndex() override;

    int isReadOnly() override { return readOnly; }
    int requiresPathMatch() override { return requirePathMatch; }
    int hasFixedLibrary() override { return fixedLibrary != 0; }
    const char* fixedLibraryName() override { return libraryName.text(); }

    // Loads (building a missing file first), makes PATHs absolute and checks
    // the library name. 0 when loading failed or the index names another library.
    virtual int open(int minimumVersion);
    int load(int minimumVersion);
    int getVersion();
    int checkLibraryName();
    void convertPaths(int toAbsolute, const SimpleString* base);
    // Nothing (answer 1) when read-only or temporary; 0 when the file could
    // not be written (it is then left as it was).
    int save();

    // The entry of the item. Exact: NAME equals the item's name; substring:
    // NAME contains it, and then PATH must match too (as with requirePathMatch).
    // NAME and PATH are looked for among the first three attributes.
    int findEntry(LibraryItemRef& item, XmlElement& entry, XmlElement& indexElement,
                  SimpleString* pathOut, int substring, SimpleString* extensionOut);
    int findEntryPath(const SimpleString& itemName, SimpleString& pathOut);
    int loadItemAttributes(LibraryItemRef& item, int includeSupplementary);
    int getItemAttributeValues(LibraryItemRef& item, const SimpleString& tagName, StringList& collector);
    // 1 when an existing entry was replaced, 0 when a new one was appended.
    int writeEntry(LibraryItemRef& item, int withFolderCategories, LibraryItemRef& storedTags);
    virtual int storeEntry(LibraryItemRef* item);
    int removeEntry(LibraryItemRef& item, int saveAfter);
    virtual SupplementIndex* openSupplementIndex();
    virtual void mergeSupplement(LibraryItemRef& item);
    static void diffAttributes(LibraryItemRef& item, LibraryItemRef& existing, LibraryItemRef& out);
    // The folder levels of filePath from firstLevel on: values and their names
    // ("Library", "Category", "SubCategory", ...). Answers the levels taken.
    static int folderCategories(const char* filePath, int firstLevel, StringList& values,
                                StringList& names);
    void makeSubfolder(const SimpleString& subPath, SimpleString& out);

    // Writes the index file anew from the item files (see IndexBuilder).
    int buildFromLibraryData();

    int isFactoryLibrary() const;
    int isExpansionLibrary() const;
    int isUserLibrary() const;
    int isOtherLibrary() const;
    int isProductLibrary() const;
    int isProductFactoryLibrary() const;
    int isOtherProductExpansion() const;

    SimpleString extension;
    SimpleString supplementBaseName;
    SimpleString folder;
    SimpleString libraryName;
    unsigned char recursive = 0;
    unsigned char readOnly = 0;
    unsigned char temporary = 0;
    SimpleString indexPath;
    unsigned char restrictToLibrary = 0;
    unsigned char requirePathMatch = 0;
    SimpleString* supplementPath = nullptr;
    int fixedLibrary = 0;
    SimpleString kind;
    unsigned char withFolderCategories = 0;
    int creatorSetting = 0;
    ItemMetadataReader* metadataReader = nullptr;

protected:
    // Saves with PATHs relative to base (the library folder when null).
    int saveRelativeTo(const SimpleString* base);
};

// Whether one of the path's components is exactly "Factory".
bool hasFactoryComponent(const char* path);
