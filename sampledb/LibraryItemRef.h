#pragma once
// LibraryItemRef: names one item of a library (a patch, a multi or a sound
// source): its name (the file name without extension), its library's name,
// the folder of its file (absolute while in memory) and its tags.
//
// Each record has its own mutex. Copying, clearing, the XML transfer, setting
// from a path, the file path and the attribute text operations take it; the
// name comparison, setName and readIndexAttributes do not.
#include "AttributeList.h"
#include "SimpleString.h"

#include <mutex>

class LibraryItemRef;
class XmlElement;

// Finds the folder of an item whose name and library are known.
class ItemPathResolver {
public:
    virtual ~ItemPathResolver() = default;
    // Sets path to the folder holding item; nonzero when it was found.
    virtual int resolveItemPath(const SimpleString& library, LibraryItemRef* item, SimpleString& path) = 0;
};

class LibraryItemRef {
public:
    LibraryItemRef();
    ~LibraryItemRef();
    LibraryItemRef(const LibraryItemRef&) = delete;
    LibraryItemRef& operator=(const LibraryItemRef&) = delete;

    // Copies name, library, path and attributes. Nothing for a null source or
    // the record itself. Both records are locked together, so copies in
    // opposite directions on two threads cannot deadlock.
    void copyFrom(LibraryItemRef* source);
    // Empties every field (the texts lose their buffers).
    void clear();
    // 1 when name and library equal the other's byte for byte; 0 for null.
    int isSameItem(const LibraryItemRef* other) const;

    // save: writes "name", "library" and, withAttributes, "ATTRIB_VALUE_DATA"
    // (location attributes left out) onto the element; the path is never
    // written. Load: reads "name" (or "partName"), "library" and the
    // attributes; the path is then asked of the resolver (unlocked), and is
    // empty without one or when it fails.
    void serializeXml(XmlElement& element, int save, int withAttributes, ItemPathResolver* resolver);

    void setName(const char* text);
    // name = the file's name without extension; path = its folder (unchanged
    // when the path has none).
    void setFromPath(const SimpleString& filePath);
    // out = path + "/" + name (+ "." + extension when one is given).
    void getFilePath(const char* extension, SimpleString& out);
    // Writes the attribute listing to path/name.txt; the listing's result.
    int writeAttributesTextFile();
    // The item's tags in readable form (see AttributeList).
    void appendAttributeText(const char* attributeName, const char* label, SimpleString& out,
                             bool upper, int terminator);

    // Replaces item's attributes by the NAME/VALUE of the entry's "ATTR"
    // children; those with a "SUPL" attribute only with includeSupplementary.
    // Nothing for a null item; takes no lock.
    static void readIndexAttributes(LibraryItemRef* item, const XmlElement& entry,
                                    int includeSupplementary);
    // The browser's tags line: "TAGS: " with the values of "Category", "SubCategory"
    // and every user tag (authors and sound sources left out), each followed by
    // ", ", then the last "Keywords" value; a trailing ", " loses its comma. Nothing
    // at all when no tag follows the prefix. Nothing for a null item.
    static void appendTagsText(LibraryItemRef* item, SimpleString& out);

    SimpleString name;
    SimpleString library;
    SimpleString path;
    AttributeList attributes;
    std::mutex mutex;
};
