/*
 * Fills, searches and empties a table of library items kept as parallel arrays, and builds item
 * objects from it on request. Both addEntry() and collectFrom() add an entry by the same sequence:
 * beginEntry(), then addPair() for its attributes, then endEntry(). The arrays must grow in step,
 * since an entry's number is its position in each of them. Texts go through dictionaries, so
 * findEntry() can compare numbers before it compares characters. entryAt() makes an object the
 * first time and keeps it in items_, and setSorvelleScore() keeps that object in line with the
 * table.
 */
#include "AttributeCatalog.h"

#include "AttributeList.h"
#include "BrowserFilters.h"
#include "EntryTable.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "SearchExpression.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- dictionary -----------------------------------------------------------------------------

std::int32_t AttributeCatalog::Dictionary::intern(std::string_view text)
{
    const auto found = numbers_.find(text);
    if (found != numbers_.end())
        return found->second;
    // Numbers are positions in texts_, given out from 0 without gaps. nameNumber() and
    // valueNumber() rely on this to notice a new text.
    const auto number = static_cast<std::int32_t>(texts_.size());
    // A deque never moves its strings, so the map's views of them stay valid.
    texts_.emplace_back(text);
    // The key views the stored copy and not the caller's text, which may be gone after the call.
    numbers_.emplace(std::string_view(texts_.back()), number);
    return number;
}

std::int32_t AttributeCatalog::Dictionary::find(std::string_view text) const
{
    const auto found = numbers_.find(text);
    return found == numbers_.end() ? -1 : found->second;
}

void AttributeCatalog::Dictionary::clear()
{
    // The map goes first, so that its views do not outlast the strings they point to.
    numbers_ = {};
    texts_ = {};
}

// ---- catalog --------------------------------------------------------------------------------

AttributeCatalog::AttributeCatalog()
{
    for (SimpleString& name : selectedName)
        name.assign("");
}

AttributeCatalog::~AttributeCatalog()
{
    clear();
}

void AttributeCatalog::clear()
{
    delete searchTree;
    searchTree = nullptr;
    passed.clear();
    // Null places belong to entries whose object was not asked for, and deleting null does
    // nothing. Pointers handed out by entryAt() are invalid from here on.
    for (LibraryItemRef* item : items_)
        delete item;
    items_.clear();
    names_.clear();
    values_.clear();
    lowerNames_.clear();
    lowerValues_.clear();
    paths_.clear();
    libraries_.clear();
    nameLower_.clear();
    valueLower_.clear();
    chars_.clear();
    nameAt_.clear();
    lowerNameAt_.clear();
    pathOf_.clear();
    libraryOf_.clear();
    curated_.clear();
    pairs_.clear();
    // The leading 0 must stay: pairsBegin() of the first entry reads it, and each endEntry() adds
    // the end that follows.
    pairStart_.assign(1, 0);
    sorvelle_.clear();
    // Raised and not reset, so a reader that kept an earlier number sees that the table has
    // changed.
    ++generation_;
    attributeNames.clear();
    for (int level = 0; level < kLevels; ++level) {
        selectedName[level].assign("");
        selectedValues[level].clear();
        levelNames[level].clear();
        levelValues[level].clear();
        columnViewState[level] = 0;
        levelCounts[level] = 0;
    }
}

std::int32_t AttributeCatalog::nameNumber(std::string_view text)
{
    const std::int32_t number = names_.intern(text);
    // True only when the text was just numbered, which keeps nameLower_ parallel to names_. "Type"
    // and "type" get two numbers here but share one lower-case number.
    if (static_cast<std::size_t>(number) == nameLower_.size())
        nameLower_.push_back(lowerNames_.intern(lowered(text)));
    return number;
}

std::int32_t AttributeCatalog::valueNumber(std::string_view text)
{
    const std::int32_t number = values_.intern(text);
    if (static_cast<std::size_t>(number) == valueLower_.size())
        valueLower_.push_back(lowerValues_.intern(lowered(text)));
    return number;
}

std::int32_t AttributeCatalog::addText(std::string_view text)
{
    // An offset and not a pointer, because chars_ may move when it grows. The zero added at the
    // end lets entryName() return the text as a C string.
    const auto at = static_cast<std::uint32_t>(chars_.size());
    chars_.insert(chars_.end(), text.begin(), text.end());
    chars_.push_back(0);
    return static_cast<std::int32_t>(at);
}

void AttributeCatalog::beginEntry(std::string_view name, std::string_view path, std::string_view library)
{
    nameAt_.push_back(static_cast<std::uint32_t>(addText(name)));
    // The lower-case copy follows the name directly: in an empty chars_, "Bass" takes 0 to 4 with
    // its zero, and "bass" starts at 5.
    const auto lowerAt = static_cast<std::uint32_t>(chars_.size());
    for (char c : name)
        chars_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    chars_.push_back(0);
    lowerNameAt_.push_back(lowerAt);
    const std::int32_t pathNumber = paths_.intern(path);
    pathOf_.push_back(pathNumber);
    libraryOf_.push_back(libraries_.intern(library));
    curated_.push_back(isCuratedPath(paths_.text(pathNumber).c_str()) ? 1 : 0);
    // No score and no object yet. These places are added here all the same, so that both arrays
    // can be indexed by entry number.
    sorvelle_.push_back(-1);
    items_.push_back(nullptr);
    entryLowerPairs_.clear();
}

void AttributeCatalog::addPair(std::int32_t name, std::int32_t value, bool unlessPresent)
{
    // Only pairs added with this flag are remembered in entryLowerPairs_, so a pair added without
    // it is not seen by the check. The key has the name in the upper 32 bits and the value in the
    // lower: name 2 with value 5 gives 0x0000000200000005.
    if (unlessPresent) {
        // The entry's pairs so far, as lower-case name and value in one number.
        const std::uint64_t lower = (std::uint64_t(std::uint32_t(nameLower_[std::size_t(name)])) << 32)
                                    | std::uint32_t(valueLower_[std::size_t(value)]);
        for (std::uint64_t held : entryLowerPairs_)
            if (held == lower)
                return;
        entryLowerPairs_.push_back(lower);
    }
    pairs_.push_back({name, value});
}

void AttributeCatalog::endEntry()
{
    // The end of this entry is also the start of the next: entries with 3 and 2 pairs give 0, 3,
    // 5, so the second one covers pairs 3 and 4. It is stored for an entry without pairs too,
    // whose run is then empty.
    pairStart_.push_back(static_cast<std::uint32_t>(pairs_.size()));
    ++generation_;
}

void AttributeCatalog::addEntry(LibraryItemRef* item)
{
    if (!item)
        return;
    // A std::string_view cannot be made from a null pointer, so a missing text becomes an empty
    // one.
    beginEntry(item->name.text() ? item->name.text() : "", item->path.text() ? item->path.text() : "",
               item->library.text() ? item->library.text() : "");
    const AttributeList& attributes = item->attributes;
    for (int a = 0; a < attributes.count(); ++a) {
        const std::int32_t name = nameNumber(attributes.nameAt(a));
        addPair(name, valueNumber(attributes.valueAt(a)), false);
    }
    endEntry();
    // Replaces the null that beginEntry() stored, so entryAt() returns this object and builds no
    // second one. As clear() deletes it, the same item must not be added twice.
    items_.back() = item;
}

void AttributeCatalog::collectFrom(Index& index)
{
    const int libraryCount = index.libraryCount();
    std::size_t entries = 0;
    // Holding the tables keeps them alive and makes the second pass read the same ones that were
    // counted. A library without a table leaves a null, which is skipped below.
    std::vector<std::shared_ptr<const EntryTable>> tables;
    for (int l = 0; l < libraryCount; ++l) {
        LibraryIndex* library = index.libraryAt(l);
        std::shared_ptr<const EntryTable> table = library ? library->entryTable() : nullptr;
        if (table)
            entries += table->entries().size();
        tables.push_back(std::move(table));
    }
    const std::size_t first = nameAt_.size();
    nameAt_.reserve(first + entries);
    lowerNameAt_.reserve(first + entries);
    pathOf_.reserve(first + entries);
    libraryOf_.reserve(first + entries);
    curated_.reserve(first + entries);
    sorvelle_.reserve(first + entries);
    items_.reserve(first + entries);
    pairStart_.reserve(first + entries + 1);
    // The entry arrays are reserved exactly, but 32 characters and 8 pairs per entry are only
    // estimates; the vectors still grow when an entry needs more.
    chars_.reserve(chars_.size() + entries * 32);
    pairs_.reserve(pairs_.size() + entries * 8);

    for (const std::shared_ptr<const EntryTable>& table : tables) {
        if (!table)
            continue;
        // The table's numbers mapped to the catalog's once each: -1 not met yet, -2 a
        // name or value an item never keeps.
        const int textCount = table->textCount();
        std::vector<std::int32_t> asName(std::size_t(textCount), -1);
        std::vector<std::int32_t> asValue(std::size_t(textCount), -1);
        // Remembers per text number whether it reads "Library" in any case: -1 not compared yet, 0
        // no, 1 yes.
        std::vector<std::int8_t> isLibrary(std::size_t(textCount), -1);
        for (int name : table->namesInOrder())
            attributeNames.addIfAbsent(table->textOf(name), 0);
        for (const EntryTable::Entry& entry : table->entries()) {
            const char* name = nullptr;
            const char* path = nullptr;
            EntryTable::nameAndPath(entry, name, path);
            const EntryTable::Attr* attrs = table->attrsOf(entry);
            // The item's library is the value of its last "Library" attribute.
            const char* library = "";
            // A pass of its own, because beginEntry() needs the library before the first pair is
            // added.
            for (int a = 0; a < entry.attrCount; ++a) {
                std::int8_t& libraryName = isLibrary[std::size_t(attrs[a].name)];
                if (libraryName < 0)
                    libraryName = strcasecmp(table->textOf(attrs[a].name), "Library") == 0 ? 1 : 0;
                if (libraryName)
                    library = table->textOf(attrs[a].value);
            }
            beginEntry(name ? name : "", path ? path : "", library);
            for (int a = 0; a < entry.attrCount; ++a) {
                // A reference into the array, so the number found below is kept for later entries
                // that use the same text.
                std::int32_t& nameId = asName[std::size_t(attrs[a].name)];
                if (nameId == -1) {
                    const char* text = table->textOf(attrs[a].name);
                    nameId = *text ? nameNumber(text) : -2;
                }
                std::int32_t& valueId = asValue[std::size_t(attrs[a].value)];
                if (valueId == -1) {
                    const char* text = table->textOf(attrs[a].value);
                    valueId = AttributeList::keepsValue(text) ? valueNumber(text) : -2;
                }
                if (nameId >= 0 && valueId >= 0)
                    addPair(nameId, valueId, true);
            }
            endEntry();
        }
    }
}

LibraryItemRef* AttributeCatalog::entryAt(int i) const
{
    if (i < 0 || i >= entryCount())
        return nullptr;
    // A reference to the place in items_, so the new object is stored there and later calls return
    // the same pointer.
    LibraryItemRef*& item = items_[std::size_t(i)];
    if (item)
        return item;
    item = new LibraryItemRef;
    item->name.assign(entryName(i));
    item->path.assign(entryPath(i));
    item->library.assign(entryLibrary(i));
    for (const Pair* p = pairsBegin(i); p != pairsEnd(i); ++p)
        item->attributes.addPairUnlessPresent(names_.text(p->name).c_str(), values_.text(p->value).c_str());
    // The score is held outside pairs_, so it has to be written into the new object separately.
    if (sorvelle_[std::size_t(i)] >= 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(sorvelle_[std::size_t(i)]));
        item->attributes.setAttribute("_Sorvelle", text, false);
    }
    return item;
}

void AttributeCatalog::setSorvelleScore(int i, std::int32_t score)
{
    std::int32_t& kept = sorvelle_[std::size_t(i)];
    if (kept == score)
        return;
    kept = score;
    // Only an object that already exists is updated; one made later gets the score from the table
    // in entryAt().
    if (LibraryItemRef* item = items_[std::size_t(i)]) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(score));
        item->attributes.setAttribute("_Sorvelle", text, false);
    }
}

int AttributeCatalog::findEntry(const char* name, const char* library, const char* path) const
{
    // find() adds nothing to the dictionaries, and a path or library without a number ends the
    // search before any entry is looked at. The name is compared last, with regard to case.
    const std::int32_t pathNumber = paths_.find(path ? path : "");
    const std::int32_t libraryNumber = libraries_.find(library ? library : "");
    if (pathNumber < 0 || libraryNumber < 0)
        return -1;
    for (int i = 0; i < entryCount(); ++i)
        if (pathOf_[std::size_t(i)] == pathNumber && libraryOf_[std::size_t(i)] == libraryNumber
            && std::strcmp(entryName(i), name ? name : "") == 0)
            return i;
    return -1;
}
