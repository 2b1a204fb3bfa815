/*
 * Holds the record of one library item: its name, library, folder path and tags. A record is
 * filled from a file path, an XML element, an index entry or another record, and is then turned
 * back into XML, a file path, a tag text file or one line of tag text. The path is not part of the
 * saved XML, so loading has to find it again through a resolver. A mutex in the record guards its
 * fields where a method copies, clears, serialises or formats them.
 */
#include "LibraryItemRef.h"

#include "PathTexts.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <cstring>
#include <strings.h>

LibraryItemRef::LibraryItemRef()
    : name(nullptr, SimpleString::zeroed)
    , library(nullptr, SimpleString::zeroed)
    , path(SimpleString::reserve1024)
{
    attributes.setCollectFlag(0);
}

LibraryItemRef::~LibraryItemRef() = default;

void LibraryItemRef::copyFrom(LibraryItemRef* source)
{
    // Besides null, this turns away a copy onto itself, which would lock the same mutex twice
    // below.
    if (!source || source == this)
        return;
    // Taking both mutexes in one step keeps two threads that copy in opposite directions from
    // deadlocking.
    std::scoped_lock lock(mutex, source->mutex);
    name.assign(source->name.text());
    library.assign(source->library.text());
    path.assign(source->path.text());
    // The tags travel as text: the source list is written out and parsed into this one.
    SimpleString text(nullptr, SimpleString::zeroed);
    source->attributes.toString(text, true);
    attributes.fromString(text, true);
}

void LibraryItemRef::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    name.assign(static_cast<const char*>(nullptr));
    library.assign(static_cast<const char*>(nullptr));
    path.assign(static_cast<const char*>(nullptr));
    attributes.clear();
}

// Compares name and library exactly, case included. Path and tags play no part, so two records of
// one item match even if only one has its path resolved.
int LibraryItemRef::isSameItem(const LibraryItemRef* other) const
{
    if (!other)
        return 0;
    return std::strcmp(name.text(), other->name.text()) == 0
        && std::strcmp(library.text(), other->library.text()) == 0;
}

void LibraryItemRef::serializeXml(XmlElement& element, int save, int withAttributes,
                                  ItemPathResolver* resolver)
{
    // A unique_lock, because loading has to release it midway for the resolver.
    std::unique_lock<std::mutex> lock(mutex);
    if (save) {
        element.writeAttribute("name", name.text());
        element.writeAttribute("library", library.text());
        if (withAttributes) {
            SimpleString text(nullptr, SimpleString::zeroed);
            attributes.toString(text, false);
            element.writeAttribute("ATTRIB_VALUE_DATA", text.text());
        }
        return;
    }

    // "partName" is read only when "name" is missing. Saving writes "name" alone, so such an
    // element comes out with "name" the next time.
    if (!element.getAttribute("name", name))
        element.getAttribute("partName", name, "");
    element.getAttribute("library", library, "");
    SimpleString text(nullptr, SimpleString::zeroed);
    element.getAttribute("ATTRIB_VALUE_DATA", text, "");
    attributes.clear();
    attributes.fromString(text, true);

    if (!resolver) {
        path.assign("");
        return;
    }
    // The resolver may lock this record again: it runs unlocked, on copies,
    // and the answer is stored under the lock.
    const SimpleString libraryName(library);
    lock.unlock();
    SimpleString found(SimpleString::reserve1024);
    // The resolver gets this record as well, so name, library and tags must be loaded before the
    // call.
    const int ok = resolver->resolveItemPath(libraryName, this, found);
    lock.lock();
    // A failed lookup empties the path, so that no folder from an earlier load stays behind.
    path.assign(ok ? found.text() : "");
}

void LibraryItemRef::setName(const char* text)
{
    name.assign(text);
}

void LibraryItemRef::setFromPath(const SimpleString& filePath)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Both path helpers return a string that this method must delete, and both results are checked
    // for null before use.
    SimpleString* base = pathWithoutExtension(filePath.text());
    name.assign(base ? base->text() : "");
    delete base;
    SimpleString* folder = parentFolder(filePath.text());
    if (folder)
        path.assign(folder->text());
    delete folder;
}

// Joins folder, name and extension: "/lib/Bass", "Deep" and "patch" give "/lib/Bass/Deep.patch".
// The extension comes without its dot; null leaves off both dot and extension.
void LibraryItemRef::getFilePath(const char* extension, SimpleString& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    out.assign(path.text());
    appendPathComponent(out, name.text());
    if (extension) {
        out.append(".");
        out.append(extension);
    }
}

int LibraryItemRef::writeAttributesTextFile()
{
    // Held for the write too: writing sorts the attribute list.
    std::lock_guard<std::mutex> lock(mutex);
    SimpleString filePath(path.text(), SimpleString::reserve1024);
    filePath.append("/");
    filePath.append(name.text());
    filePath.append(".txt");
    return attributes.writeTextFile(&filePath);
}

void LibraryItemRef::appendAttributeText(const char* attributeName, const char* label,
                                         SimpleString& out, bool upper, int terminator)
{
    std::lock_guard<std::mutex> lock(mutex);
    attributes.appendAttributeText(attributeName, label, out, upper, terminator, false);
}

// Appends to out and keeps what it already holds. Category and SubCategory come first, then the
// other tags in list order, and Keywords last.
void LibraryItemRef::appendTagsText(LibraryItemRef* item, SimpleString& out)
{
    if (!item)
        return;
    std::lock_guard<std::mutex> lock(item->mutex);
    const AttributeList& tags = item->attributes;
    out.append("TAGS: ");
    const int prefixEnd = out.length();
    tags.appendAttributeText("Category", nullptr, out, false, 0, false);
    tags.appendAttributeText("SubCategory", nullptr, out, false, 0, false);
    StringList seen;
    for (int i = 0; i < tags.count(); ++i) {
        const char* name = tags.nameAt(i);
        // "Osc Type" counts as a tag here.
        if (AttributeList::isInternalAttribute(SimpleString(name), false, false))
            continue;
        if (strcasecmp(name, "author") == 0 || strcasecmp(name, "patch author") == 0 ||
            strcasecmp(name, "soundsources") == 0)
            continue;
        // A name in several pairs gives all its values once.
        if (seen.indexOf(name, 1) >= 0)
            continue;
        seen.addCString(name);
        tags.appendAttributeText(name, nullptr, out, false, 0, false);
    }
    tags.appendAttributeText("Keywords", nullptr, out, false, 2, true);
    const int length = out.length();
    // A closing ", " has its comma overwritten with a space. The length stays the same, so it
    // needs no recomputing here.
    if (length >= 2 && out.text()[length - 2] == ',' && out.text()[length - 1] == ' ')
        out.buffer()[length - 2] = ' ';
    // Nothing followed the prefix, so its 6 characters are cut off again. If out held 3 characters
    // before, prefixEnd is 9 and the text ends at 3 once more.
    if (out.length() == prefixEnd) {
        out.buffer()[prefixEnd - 6] = 0;
        out.recomputeLength();
    }
}

// Replaces the item's tags with the ATTR children of an index entry; children of other kinds are
// skipped.
void LibraryItemRef::readIndexAttributes(LibraryItemRef* item, const XmlElement& entry,
                                         int includeSupplementary)
{
    if (!item)
        return;
    item->attributes.clear();
    XmlElement child;
    while (entry.nextChild(child)) {
        if (child.name.compare("ATTR") != 0)
            continue;
        const char* attributeName = nullptr;
        const char* value = nullptr;
        child.getAttributeText("NAME", &attributeName, "");
        child.getAttributeText("VALUE", &value, "");
        if (!includeSupplementary) {
            const char* supplementary = nullptr;
            // The mere presence of SUPL marks a tag merged from the supplement; its value is not
            // looked at.
            if (child.getAttributeText("SUPL", &supplementary))
                continue;
        }
        item->attributes.setAttribute(attributeName, value, true);
    }
}
