/*
 * Keeps an index of a library folder's item files: builds it from the files, loads it, looks up
 * entries and stores changed ones. Opening runs load, which builds a missing index, then turns the
 * stored paths absolute, then checks the library name; lookups and edits work on that document in
 * memory. Saving makes the paths relative for the time of writing. The flags readOnly and
 * temporary, set in the constructor, decide where an edit ends up: in the index file, in the
 * supplement index, or in memory alone. Most edits start with findEntry, which may also change the
 * item passed to it.
 */
#include "LibraryIndex.h"

#include "EntryTable.h"

#include "ArchiveXmlDocument.h"
#include "AttributeList.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "IndexStreamWriter.h"
#include "LibraryItemRef.h"
#include "MasterSwitches.h"
#include "PathTexts.h"
#include "ProductInfo.h"
#include "StringList.h"
#include "SupplementIndex.h"
#include "WellKnownFolders.h"
#include "XmlEditCount.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <tinyxml.h>

namespace {

const char* textOr(const char* text, const char* fallback)
{
    return text ? text : fallback;
}

bool containsText(const SimpleString& text, const char* pattern)
{
    return std::strstr(text.text(), pattern) != nullptr;
}

// Puts the product name between a slash and the suffix. The suffix "/" thus matches a whole folder
// name, while " Library" matches a folder name that begins with the product name and that word.
std::string productFolderPattern(const char* suffix)
{
    SimpleString name(nullptr, SimpleString::zeroed);
    productInfoProvider().getProductInfo(&name, nullptr, nullptr, nullptr, nullptr);
    std::string pattern("/");
    pattern += name.text();
    pattern += suffix;
    return pattern;
}

// The last path component of a text (a final separator ignored).
std::string lastComponentOf(const char* path)
{
    SimpleString last(nullptr, SimpleString::zeroed);
    copyLastPathComponent(path, last);
    return std::string(last.text());
}

// The ATTR "Library" test of an entry: its VALUE equals library (strcmp).
bool entryHasLibrary(const XmlElement& entry, const char* library)
{
    // A visitor answers true to go on and false to stop, and the walk answers true when it was
    // stopped. Stopping at the match therefore makes the result true.
    return IndexBase::forEachAttr(entry, [&](const char* name, const char* value, XmlElement&) {
        return std::strcmp(name, "Library") != 0 || std::strcmp(value, library) != 0;
    });
}

void appendAttr(XmlElement& entry, const char* name, const char* value, const char* supplementary)
{
    XmlElement attr;
    if (!entry.appendChild("ATTR", attr))
        return;
    attr.setAttribute("NAME", name);
    attr.setAttribute("VALUE", value);
    if (supplementary)
        attr.setAttribute("SUPL", supplementary);
}

int drawNumber()
{
    static std::mt19937 generator{std::random_device{}()};
    // The mask clears the sign bit, so the number prints without a minus in file names.
    return static_cast<int>(generator() & 0x7fffffff);
}

} // namespace

bool hasFactoryComponent(const char* path)
{
    const char* p = path ? path : "";
    while (*p) {
        while (*p == '/' || *p == '\\')
            ++p;
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        // The whole component must be equal: "/a/Factory/b" counts, "/a/FactoryTools/b" does not.
        if (end - p == 7 && std::strncmp(p, "Factory", 7) == 0)
            return true;
        p = end;
    }
    return false;
}

LibraryIndex::LibraryIndex(const SimpleString& folderPath, const SimpleString* nickname,
                           const char* itemExtension, int isTemporary, int isRecursive,
                           int restrict, int pathMatch, const SimpleString* secondFolder,
                           const SimpleString* kindName, int categories, int setting,
                           ItemMetadataReader* reader, int fixed, int writableOutsideFactory,
                           const char* supplementName)
    : extension(textOr(itemExtension, ""))
    , supplementBaseName(supplementName ? supplementName : textOr(itemExtension, ""))
    , folder(folderPath.text(), SimpleString::reserve1024)
    , libraryName(nickname ? nickname->text() : "noNickname")
    , recursive(isRecursive ? 1 : 0)
    , indexPath(SimpleString::reserve1024)
    , restrictToLibrary(restrict ? 1 : 0)
    , requirePathMatch(pathMatch ? 1 : 0)
    , fixedLibrary(fixed)
    , kind(kindName ? kindName->text() : "Library")
    , withFolderCategories(categories ? 1 : 0)
    , creatorSetting(setting)
    , metadataReader(reader)
{
    std::string indexFileName = std::string(extension.text()) + ".index";
    // The presence of supplementPath matters later: storeEntry needs it to keep edits of a
    // read-only library, and buildFromLibraryData rebuilds an existing index only when it is set.
    if (secondFolder) {
        makeFolder(secondFolder->text());
        supplementPath = new SimpleString(nullptr, SimpleString::zeroed);
        setPathByAppending(secondFolder->text(), *supplementPath,
                           (std::string(supplementBaseName.text()) + ".index").c_str());
    }
    makeFolder(folder.text());
    setPathByAppending(folder.text(), indexPath, indexFileName.c_str());

    // Packed means the folder is an archive itself, or is not on disk while a packed archive for
    // it exists.
    const bool packed = isPackedArchive(folder.text())
                        || (!existsOnDisk(folder.text()) && hasPackedArchive(folder.text()));
    if (packed) {
        // Nothing is written into an archive: an index found there is used as it is, and without
        // one the index is built in the temporary folder.
        if (pathExists(indexPath.text()))
            readOnly = 1;
        else
            temporary = 1;
    } else {
        if (hasFactoryComponent(folder.text()))
            readOnly = factoryEditMode.load() ? 0 : 1;
        // Comes after the Factory test so that it wins: without writableOutsideFactory the index
        // is read-only even in factory edit mode.
        if (!writableOutsideFactory)
            readOnly = 1;
        if (isTemporary)
            temporary = 1;
    }
    if (temporary) {
        SimpleString candidate(nullptr, SimpleString::zeroed);
        do {
            temporaryPath(candidate, nullptr);
            // A new number is drawn until no such file exists, so that an index does not take over
            // another's file.
            candidate.appendFormat("/%d%s", drawNumber(), indexFileName.c_str());
        } while (existsOnDisk(candidate.text()));
        indexPath.assign(candidate.text());
    }
}

LibraryIndex::~LibraryIndex()
{
    // A temporary index is never saved and no later index reads it (each draws
    // a name of its own): it goes with its index, not left in the temporary folder.
    if (temporary && indexPath.text() && indexPath.text()[0])
        std::remove(indexPath.text());
    delete supplementPath;
}

// ---- loading ----------------------------------------------------------------------------

int LibraryIndex::open(int minimumVersion)
{
    if (!load(minimumVersion))
        return 0;
    // Lookups compare absolute paths, so this must follow a successful load. A wrong library name
    // makes the answer 0 although the document stays loaded.
    convertPaths(1, nullptr);
    return checkLibraryName();
}

int LibraryIndex::load(int minimumVersion)
{
    if (!pathExists(indexPath.text())) {
        buildFromLibraryData();
        // The file is tested again instead of the build's answer, because the build also answers 1
        // when it decides to write nothing.
        if (!pathExists(indexPath.text()))
            return 0;
    }
    if (!attachDocument(new ArchiveXmlDocument(indexPath)))
        return 0;
    // A negative minimum accepts whatever version is there.
    if (minimumVersion < 0 || getVersion() >= minimumVersion)
        return 1;
    dropDocument();
    buildFromLibraryData();
    // The -1 ends the recursion. The build may leave an existing file as it is, and asking for the
    // same version again would then loop.
    return load(-1);
}

// The first INDEX element decides. Without one the version counts as 1.
int LibraryIndex::getVersion()
{
    XmlElement indexElement;
    while (root.nextChild(indexElement)) {
        if (indexElement.name.compare("INDEX") == 0)
            return indexElement.intAttribute("VERSION", 1);
    }
    return 1;
}

int LibraryIndex::checkLibraryName()
{
    resolveSymbolicLink(folder);
    if (fixedLibrary)
        return 1;
    // The first entry that carries a "Library" tag decides.
    int answer = 1;
    forEachEntry(root, [&](XmlElement& entry, XmlElement&) {
        // The inner walk answers true when it met a "Library" tag; negated, that stops the outer
        // walk too. If no entry has the tag, the answer stays 1.
        return !forEachAttr(entry, [&](const char* name, const char* value, XmlElement&) {
            if (std::strcmp(name, "Library") != 0)
                return true;
            answer = std::strcmp(value, libraryName.text()) == 0 ? 1 : 0;
            return false;
        });
    });
    return answer;
}

void LibraryIndex::convertPaths(int toAbsolute, const SimpleString* base)
{
    resolveSymbolicLink(folder);
    const char* baseText = base ? base->text() : folder.text();
    SimpleString converted(nullptr, SimpleString::zeroed);
    forEachEntry(root, [&](XmlElement& entry, XmlElement&) {
        // PATH is looked for among the first four attributes and converted once. When the
        // conversion gives nothing, the stored value is kept.
        for (int i = 0; i < 4; ++i) {
            const char* name = nullptr;
            const char* value = nullptr;
            if (!entry.attributeTextAt(i, &name, &value))
                break;
            if (std::strcmp(name, "PATH") != 0)
                continue;
            // "./" is the library folder itself; joined as text it would
            // become "<folder>/./" and no longer equal the folder.
            int done;
            if (toAbsolute && std::strcmp(value, "./") == 0) {
                converted.assign(baseText);
                done = 1;
            } else {
                done = resolveRelativePath(value, toAbsolute, baseText, converted, 1);
            }
            if (done)
                entry.setAttribute("PATH", converted.text());
            break;
        }
        return true;
    });
}

int LibraryIndex::saveRelativeTo(const SimpleString* base)
{
    if (!document)
        return 0;
    convertPaths(0, base);
    const bool saved = document->saveParsed(indexPath.text());
    // Runs whether or not the write succeeded, and before the result is looked at, because the
    // document in memory must go back to absolute paths for later lookups.
    convertPaths(1, base);
    if (!saved)
        logMessage("LibraryIndex::save failed: %s", indexPath.text());
    return saved ? 1 : 0;
}

int LibraryIndex::save()
{
    // Answers 1 without writing, so callers cannot tell a skipped save from a real one.
    if (readOnly || temporary)
        return 1;
    return saveRelativeTo(nullptr);
}

// ---- finding ----------------------------------------------------------------------------

int LibraryIndex::findEntry(LibraryItemRef& item, XmlElement& entryOut, XmlElement& indexOut,
                            SimpleString* pathOut, int substring, SimpleString* extensionOut)
{
    if (!document)
        return 0;
    // Set before the search, so the caller gets the extension even when no entry is found.
    if (extensionOut)
        extensionOut->assign(extension.text());
    const bool pathRule = requirePathMatch || substring;
    const std::string itemLastFolder = lastComponentOf(item.path.text());
    const auto matches = [&](XmlElement& entry, XmlElement& indexElement) {
        bool nameMatched = false;
        bool pathMatched = false;
        forEachLeadingAttribute(entry, [&](const char* name, const char* value) {
            if (std::strcmp(name, "NAME") == 0) {
                nameMatched = substring ? std::strstr(value, item.name.text()) != nullptr
                                        : std::strcmp(value, item.name.text()) == 0;
                return nameMatched;  // a NAME that does not match rejects the entry
            }
            if (std::strcmp(name, "PATH") == 0) {
                // An absolute path must match in full. For a relative one just the last folder is
                // compared, so "Bass/Pads" matches an item in "/lib/Pads".
                if (isAbsolutePath(value))
                    pathMatched = std::strcmp(value, item.path.text()) == 0;
                else
                    pathMatched = lastComponentOf(value) == itemLastFolder;
            }
            return true;
        });
        if (!nameMatched || (pathRule && !pathMatched))
            return false;
        // With a fixed library the entries' own tags are not consulted; the item's library is
        // compared with the name of this index instead.
        if (fixedLibrary ? item.library.compare(libraryName) != 0
                         : !entryHasLibrary(entry, item.library.text()))
            return false;
        SimpleString foundPath(nullptr, SimpleString::zeroed);
        entry.getAttribute("PATH", foundPath);
        if (pathOut)
            pathOut->assign(foundPath.text());
        // Where the path plays no part in the match, the caller's item takes over the stored path.
        // writeEntry relies on this lookup before it writes the path back.
        if (!pathRule)
            item.path.assign(foundPath.text());
        entryOut.node = entry.node;
        entryOut.name.assign("ENTRY");
        indexOut.node = indexElement.node;
        indexOut.name.assign("INDEX");
        return true;
    };
    // An exact name is looked up in the table's names: a click in a list of 100,000
    // items finds its entry without walking the document.
    if (!substring) {
        if (const std::shared_ptr<const EntryTable> table = entryTableForNames()) {
            const std::vector<int> named = table->entriesNamed(item.name.text());
            XmlElement entry;
            entry.name.assign("ENTRY");
            XmlElement indexElement;
            indexElement.name.assign("INDEX");
            // Several entries can share a name, so each candidate still goes through the path and
            // library tests.
            for (int position : named) {
                entry.node = table->entries()[static_cast<std::size_t>(position)].node;
                indexElement.node = entry.node ? entry.node->Parent() : nullptr;
                if (matches(entry, indexElement))
                    return 1;
            }
            // The table answers for the whole document, so a miss is final and no walk follows.
            return 0;
        }
    }
    return forEachEntry(root, [&](XmlElement& entry, XmlElement& indexElement) {
        return !matches(entry, indexElement);
    }) ? 1 : 0;
}

int LibraryIndex::findEntryPath(const SimpleString& itemName, SimpleString& pathOut)
{
    LibraryItemRef item;
    item.name.assign(itemName.text());
    item.library.assign(libraryName.text());
    XmlElement entry;
    XmlElement indexElement;
    return findEntry(item, entry, indexElement, &pathOut, 0, nullptr);
}

int LibraryIndex::loadItemAttributes(LibraryItemRef& item, int includeSupplementary)
{
    XmlElement entry;
    XmlElement indexElement;
    SimpleString foundPath(nullptr, SimpleString::zeroed);
    if (!findEntry(item, entry, indexElement, &foundPath, 0, nullptr))
        return 0;
    // Needed for indexes that match by path as well, where findEntry leaves the item's path as it
    // was.
    item.path.assign(foundPath.text());
    LibraryItemRef::readIndexAttributes(&item, entry, includeSupplementary);
    return 1;
}

int LibraryIndex::getItemAttributeValues(LibraryItemRef& item, const SimpleString& tagName,
                                         StringList& collector)
{
    if (!loadItemAttributes(item, 1))
        return 0;
    item.attributes.collectValues(&tagName, &collector);
    return 1;
}

// ---- changing ---------------------------------------------------------------------------

int LibraryIndex::folderCategories(const char* filePath, int firstLevel, StringList& values,
                                   StringList& names)
{
    const int levels = pathDepth(filePath);
    std::string name("Library");
    int taken = 0;
    SimpleString component(nullptr, SimpleString::zeroed);
    // The names grow with the level: Library, Category, SubCategory, SubSubCategory and so on. A
    // negative first level starts at 0.
    for (int level = firstLevel < 0 ? 0 : firstLevel; level < levels; ++level) {
        if (!pathComponentAt(filePath, level, component, nullptr))
            break;
        values.addCString(component.text());
        names.addCString(name.c_str());
        name = name == "Library" ? std::string("Category") : "Sub" + name;
        ++taken;
    }
    return taken;
}

int LibraryIndex::writeEntry(LibraryItemRef& item, int categories, LibraryItemRef& storedTags)
{
    // Starts as the item without its attributes. It receives tags only for an existing entry of a
    // read-only index; otherwise it stays empty, and the comparisons below then treat every pair
    // as new.
    storedTags.copyFrom(&item);
    storedTags.attributes.clear();
    if (!document)
        return 0;
    XmlElement entry;
    XmlElement indexElement;
    const bool existed = findEntry(item, entry, indexElement, nullptr, 0, nullptr) != 0;
    // Taken after the lookup and before the first change, so that the name table can be kept for
    // edits that touch nothing but attributes.
    const std::uint64_t editsBefore = xmlEditCount();
    if (existed) {
        // Must come before the ATTR children are removed, since it reads them. The 0 leaves
        // supplementary ones out, so storedTags holds just what the library itself says.
        if (readOnly)
            LibraryItemRef::readIndexAttributes(&storedTags, entry, 0);
        entry.removeChildren("ATTR");
    } else {
        XmlElement firstIndex;
        while (root.nextChild(firstIndex)) {
            if (firstIndex.name.compare("INDEX") == 0)
                break;
        }
        // No node is left when the loop ran out without meeting an INDEX; a first one is then
        // made.
        if (!firstIndex.node) {
            if (!root.appendChild("INDEX", firstIndex))
                return 0;
            firstIndex.setAttribute("VERSION", "2");
        }
        if (!firstIndex.appendChild("ENTRY", entry))
            return 0;
    }
    entry.setAttribute("NAME", item.name.text());
    // For an existing entry of an index that does not match by path, findEntry has put the stored
    // path into the item, so this keeps the entry where it was.
    entry.setAttribute("PATH", item.path.text());
    appendAttr(entry, kind.text(), item.library.text(), nullptr);
    if (categories) {
        StringList values;
        StringList names;
        folderCategories(item.path.text(), pathDepth(folder.text()) - 1, values, names);
        // Starts at 1 because the first value is the library level, already written above under
        // kind.
        for (int i = 1; i < values.count(); ++i)
            appendAttr(entry, names.textAt(i), values.textAt(i), nullptr);
    }
    const bool markSupplementary = !factoryEditMode.load() && readOnly;
    for (int i = 0; i < item.attributes.count(); ++i) {
        const char* name = item.attributes.nameAt(i);
        // Location tags have been written above from the library and the path; taking them from
        // the item too would double them.
        if (AttributeList::isLocationAttribute(name))
            continue;
        const char* value = item.attributes.valueAt(i);
        // If the library has Mood "Dark" and the item has Mood "Dark" and "Warm", just "Warm" is
        // marked. In a new entry of a read-only index all pairs are marked.
        const bool supplementary = markSupplementary && storedTags.attributes.findPair(name, value) < 0;
        appendAttr(entry, name, value, supplementary ? "Yes" : nullptr);
    }
    // The entry kept its node and its name: the names' table still finds it.
    if (existed)
        keepNameTableAfterAttributeEdit(editsBefore);
    return existed ? 1 : 0;
}

void LibraryIndex::diffAttributes(LibraryItemRef& item, LibraryItemRef& existing, LibraryItemRef& out)
{
    out.copyFrom(&item);
    out.attributes.clear();
    for (int i = 0; i < item.attributes.count(); ++i) {
        const char* name = item.attributes.nameAt(i);
        const char* value = item.attributes.valueAt(i);
        // Works one way. With stored A=1 and B=2 and an item of A=1 and C=3, the result is C=3;
        // that B is gone is not recorded.
        if (existing.attributes.findPair(name, value) < 0)
            out.attributes.setAttribute(name, value, true);
    }
}

int LibraryIndex::storeEntry(LibraryItemRef* item)
{
    if (!item || !document)
        return 0;
    if (restrictToLibrary && item->library.compare(libraryName) != 0)
        return 0;
    LibraryItemRef storedTags;
    // The document in memory changes first, also for a read-only index. What follows decides what
    // reaches the disk.
    const int existed = writeEntry(*item, withFolderCategories, storedTags);
    if (!readOnly)
        return temporary ? 1 : save();
    // Without a supplement the edit lives as long as this object, and still counts as stored.
    if (!supplementPath)
        return 1;
    // A new item of a read-only library stays in memory only: the supplement
    // is not even opened, so nothing is written.
    if (!existed)
        return 0;
    std::unique_ptr<SupplementIndex> supplement(openSupplementIndex());
    if (!supplement)
        return 1;
    LibraryItemRef difference;
    diffAttributes(*item, storedTags, difference);
    // The item is back to what the library says, so an entry kept for it in the supplement is no
    // longer needed.
    if (difference.attributes.count() == 0) {
        supplement->removeEntry(*item, 1);
        return 1;
    }
    return supplement->storeEntry(&difference, folder);
}

int LibraryIndex::removeEntry(LibraryItemRef& item, int saveAfter)
{
    XmlElement entry;
    XmlElement indexElement;
    if (!findEntry(item, entry, indexElement, nullptr, 0, nullptr))
        return 0;
    if (!indexElement.removeChild(entry))
        return 0;
    if (saveAfter && !readOnly && !temporary)
        save();
    // Tells that the entry left the document; the outcome of the save is not part of the answer.
    return 1;
}

SupplementIndex* LibraryIndex::openSupplementIndex()
{
    if (!supplementPath)
        return nullptr;
    std::unique_ptr<SimpleString> supplementFolder(parentFolder(supplementPath->text()));
    if (!supplementFolder)
        return nullptr;
    makeFolder(supplementFolder->text());
    SupplementIndex* supplement = new SupplementIndex(*supplementFolder, supplementBaseName.text());
    // Takes whatever version is found. The result is not looked at, so the caller gets the object
    // either way and must delete it.
    supplement->open(-1);
    return supplement;
}

void LibraryIndex::mergeSupplement(LibraryItemRef& item)
{
    XmlElement entry;
    XmlElement indexElement;
    if (!findEntry(item, entry, indexElement, nullptr, 0, nullptr))
        return;
    // Adds the tags in memory and does not save. Existing ones are not compared, so merging the
    // same item twice would append its tags twice.
    for (int i = 0; i < item.attributes.count(); ++i)
        appendAttr(entry, item.attributes.nameAt(i), item.attributes.valueAt(i), "yes");
}

void LibraryIndex::makeSubfolder(const SimpleString& subPath, SimpleString& out)
{
    ::makeSubfolder(folder.text(), out, subPath.text());
}

// ---- library kinds ----------------------------------------------------------------------

int LibraryIndex::isExpansionLibrary() const
{
    return containsText(folder, "/Cobalune/") ? 1 : 0;
}

int LibraryIndex::isFactoryLibrary() const
{
    // The expansion test goes first: a folder that matches both patterns is an expansion, not a
    // factory library.
    return !isExpansionLibrary() && containsText(folder, "/Factory/") ? 1 : 0;
}

int LibraryIndex::isUserLibrary() const
{
    // Goes by the library's name, not its folder, so a library can be of this kind and of a
    // folder-based kind at once.
    return libraryName.startsWith("User") ? 1 : 0;
}

int LibraryIndex::isOtherLibrary() const
{
    return !isFactoryLibrary() && !isExpansionLibrary() && !isUserLibrary()
                   && libraryName.compare("Sharing") != 0
               ? 1
               : 0;
}

int LibraryIndex::isProductLibrary() const
{
    return containsText(folder, productFolderPattern("/").c_str()) ? 1 : 0;
}

int LibraryIndex::isProductFactoryLibrary() const
{
    // For a product named X the folder must contain "/X/" as well as "/X Library", besides being a
    // factory library.
    return isFactoryLibrary() && containsText(folder, productFolderPattern("/").c_str())
                   && containsText(folder, productFolderPattern(" Library").c_str())
               ? 1
               : 0;
}

int LibraryIndex::isOtherProductExpansion() const
{
    return isExpansionLibrary() && !containsText(folder, productFolderPattern("/").c_str()) ? 1 : 0;
}

// ---- building ---------------------------------------------------------------------------

namespace {

// The "ATTRIB_VALUE_DATA" of the first element that has one, depth first in
// document order, down to the fourth level below the document root.
bool findAttributeText(const XmlElement& element, int depth, SimpleString& out)
{
    XmlElement child;
    while (element.nextChild(child)) {
        if (child.getAttribute("ATTRIB_VALUE_DATA", out)) {
            child.node = nullptr;
            return true;
        }
        if (depth < 4 && findAttributeText(child, depth + 1, out)) {
            child.node = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace

int LibraryIndex::buildFromLibraryData()
{
    const bool exists = pathExists(indexPath.text()) != 0;
    // Without a supplement an existing index is never rebuilt. With one, a read-only index outside
    // factory edit mode is kept as well, and a missing index of a factory folder is not built. The
    // answer is 1 in these cases though nothing was written; in the remaining ones the index is
    // built anew.
    if (!supplementPath) {
        if (exists)
            return 1;
    } else if (readOnly && !factoryEditMode.load()) {
        if (exists || (!containsText(folder, "/Cobalune/") && containsText(folder, "/Factory/")))
            return 1;
    }

    StringList files;
    if (recursive) {
        listFilesRecursively(folder.text(), files, 0);
    } else {
        StringList names;
        listFolder(folder.text(), names, 0);
        SimpleString joined(nullptr, SimpleString::zeroed);
        for (int i = 0; i < names.count(); ++i) {
            setPathByAppending(folder.text(), joined, names.textAt(i));
            if (!isFolder(joined.text()))
                files.addCString(joined.text());
        }
    }

    // Written beside the index and moved over it at the end, so that a failed
    // build never leaves half a file behind.
    SimpleString tempPath(nullptr, SimpleString::zeroed);
    std::FILE* reserved = beginFileReplacement(indexPath.text(), tempPath);
    if (!reserved) {
        logMessage("LibraryIndex::buildFromLibraryData cannot write %s", indexPath.text());
        return 0;
    }
    // Closed at once because the document writes to the same path by itself; from here on each
    // failure has to remove that file.
    std::fclose(reserved);
    ArchiveXmlDocument output(tempPath);
    XmlElement writer;
    if (!output.beginWriting(writer)) {
        std::remove(tempPath.text());
        return 0;
    }
    IndexStreamWriter stream(writer);
    stream.beginIndex();

    const size_t folderLength = std::strlen(folder.text());
    const int firstLevel = pathDepth(folder.text()) - 1;
    AttributeList tags;
    StringList names;
    StringList values;
    SimpleString text(nullptr, SimpleString::zeroed);
    for (int i = 0; i < files.count(); ++i) {
        const char* filePath = files.textAt(i);
        const char* fileExtension = pathExtension(filePath);
        // The comparison is exact, including upper and lower case. Files without an extension are
        // passed over.
        if (!fileExtension || std::strcmp(fileExtension, extension.text()) != 0)
            continue;
        if (!pathExists(filePath) || isFolder(filePath))
            continue;

        // The list is reused from file to file; without clearing, an item whose text cannot be
        // read would inherit the tags of the one before. Such an item still gets an entry with its
        // library and categories.
        tags.clear();
        if (!metadataReader) {
            ArchiveXmlDocument item{SimpleString(filePath)};
            XmlElement itemRoot;
            if (item.load(itemRoot) && findAttributeText(itemRoot, 1, text))
                tags.fromString(text, true);
            item.close();
        } else {
            std::unique_ptr<SimpleString> itemText(readTextFile(filePath));
            if (itemText && !itemText->isEmpty())
                metadataReader->read(*itemText, tags);
        }

        std::unique_ptr<SimpleString> name(pathWithoutExtension(filePath));
        std::unique_ptr<SimpleString> parent(parentFolder(filePath));
        const char* parentText = parent ? parent->text() : "";
        const char* relative = parentText;
        // With the folder "/lib", a file in "/lib/Pads" gets the path "Pads", and one directly in
        // "/lib" gets an empty path. A parent outside the folder keeps its full path.
        if (std::strncmp(parentText, folder.text(), folderLength) == 0) {
            relative = parentText + folderLength;
            if (*relative == '/' || *relative == '\\')
                ++relative;
        }
        stream.beginEntry(name ? name->text() : "", relative);
        stream.endAttributes();

        names.clear();
        tags.collectNames(&names);
        for (int n = 0; n < names.count(); ++n) {
            values.clear();
            // A name can have several values; each becomes an ATTR line of its own.
            tags.collectValuesOf(names.textAt(n), &values);
            for (int v = 0; v < values.count(); ++v)
                stream.writeAttr(names.textAt(n), values.textAt(v), 0);
        }
        stream.writeAttr(kind.text(), libraryName.text(), 0);
        if (withFolderCategories) {
            StringList levelValues;
            StringList levelNames;
            folderCategories(filePath, firstLevel, levelValues, levelNames);
            // Index 0 is the library level, which the line for kind has already given, as in
            // writeEntry.
            for (int c = 1; c < levelValues.count(); ++c)
                stream.writeAttr(levelNames.textAt(c), levelValues.textAt(c), 0);
        }
        stream.endEntry();
    }
    stream.endIndex();

    // The result of closing must be known before the move: on failure the new file is dropped and
    // the index at indexPath stays as it was.
    if (!output.close()) {
        std::remove(tempPath.text());
        logMessage("LibraryIndex::buildFromLibraryData failed to write %s", indexPath.text());
        return 0;
    }
    return commitFileReplacement(tempPath, indexPath.text());
}
