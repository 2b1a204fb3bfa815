/*
 * Loads one XML index document at a time and answers searches over its entries and their tags.
 * Searches and collections first ask for an EntryTable, a numbered digest of the document that is
 * kept until the edit count moves and then rebuilt on the next request. TableFilter decides which
 * entries of that table pass, and those go to a visitor, into an array to be sorted, or into lists
 * of tag names and values. The table and its marks are guarded by a mutex, which is released
 * before an entry is tested or visited. Table entries point at nodes of the document, so dropping
 * the document drops the table first.
 */
#include "IndexBase.h"

#include "ArchiveXmlDocument.h"
#include "EntryTable.h"
#include "IntArray.h"
#include "SimpleString.h"
#include "StringList.h"
#include "XmlEditCount.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <utility>

namespace {

const int kMaximumFilterNames = 5;

// How many filter names take part: a null list gives 0, a list of 3 gives 3, and a list of 8 gives
// 5, since TableFilter has fixed arrays of that size.
int filterCountOf(const StringList* filterNames)
{
    if (!filterNames)
        return 0;
    return std::min(filterNames->count(), kMaximumFilterNames);
}

// A linear scan ignoring letter case. TableFilter remembers the answer for each distinct value, so
// this runs once per value and filter, not once per entry.
bool valueListHas(const StringList& values, const char* value)
{
    for (int i = 0; i < values.count(); ++i) {
        const SimpleString* candidate = values.item(i);
        if (candidate && strcasecmp(candidate->text(), value) == 0)
            return true;
    }
    return false;
}

const char* attributeOr(const XmlElement& element, const char* attribute, const char* fallback)
{
    // Starts as the fallback so that it is defined even when the lookup writes nothing.
    const char* value = fallback;
    element.getAttributeText(attribute, &value, fallback);
    return value;
}

// Walks the ENTRY children of every INDEX child of root until the function
// answers false; answers whether it was stopped.
template <typename Function>
bool walkEntries(const XmlElement& root, Function&& function)
{
    XmlElement indexElement;
    while (root.nextChild(indexElement)) {
        if (indexElement.name.compare("INDEX") != 0)
            continue;
        // Declared inside the loop because nextChild continues from the handle it is given; a
        // fresh one starts at the first child of this INDEX.
        XmlElement entry;
        while (indexElement.nextChild(entry)) {
            if (entry.name.compare("ENTRY") == 0 && !function(entry, indexElement))
                return true;
        }
    }
    return false;
}

// Offers each ATTR child of an entry until the function answers false, and tells whether it was
// stopped. A missing NAME or VALUE arrives as an empty string, not as null.
template <typename Function>
bool walkAttrs(const XmlElement& entry, Function&& function)
{
    XmlElement attr;
    while (entry.nextChild(attr)) {
        if (attr.name.compare("ATTR") != 0)
            continue;
        if (!function(attributeOr(attr, "NAME", ""), attributeOr(attr, "VALUE", ""), attr))
            return true;
    }
    return false;
}

// Turns the visitor form of search into an array, so that results can be sorted before anyone sees
// them. The array is the caller's and must outlive the visitor.
class GatheringVisitor : public EntryVisitor {
public:
    explicit GatheringVisitor(EntryHandleArray& array) : array(array) {}
    void visitEntry(const XmlElement& entry) override { array.add(entry); }
    EntryHandleArray& array;
};

// The search rule over an entry table. An entry passes when, for each of the first
// five filter names, one of its tags has that name and a value in the name's list
// (both ignoring letter case; an empty or missing list passes nothing). With a search
// text it must also hold the text: in its NAME (only when a filter list is given; a
// one-letter text is then its first letter, either case), else, for a longer text, in
// one of its tag values (ignoring case). Each distinct text is tested once.
class TableFilter {
public:
    // The table, lists and text are borrowed and must outlive the filter. When filterValues is
    // given it is an array running parallel to filterNames, with one value list for each filter
    // name used.
    TableFilter(const EntryTable& table, const StringList* filterNames, const StringList* filterValues,
                const char* text)
        : table_(table),
          filterNames_(filterNames),
          filterValues_(filterValues),
          filterCount_(filterCountOf(filterNames)),
          text_(text && *text ? text : nullptr),
          oneLetter_(text_ && text_[1] == '\0')
    {
        // Names and values share one numbering in the table, so each array indexed by a text
        // number needs room for all texts.
        const size_t texts = static_cast<size_t>(table.textCount());
        for (int i = 0; i < filterCount_; ++i) {
            // Names are matched up front, so the test in passes() is a plain array lookup. Several
            // table names can match one filter name, as "Type" and "TYPE" do.
            nameMatches_[i].assign(texts, 0);
            for (int name : table.namesInOrder())
                if (strcasecmp(table.textOf(name), filterNames->textAt(i)) == 0)
                    nameMatches_[i][static_cast<size_t>(name)] = 1;
            valueInList_[i].assign(texts, kUnknown);
        }
        if (text_ && !oneLetter_)
            valueHoldsText_.assign(texts, kUnknown);
    }

    bool passes(const EntryTable::Entry& entry)
    {
        const EntryTable::Attr* attrs = table_.attrsOf(entry);
        for (int i = 0; i < filterCount_; ++i) {
            bool satisfied = false;
            // Name and value must match on the same tag, but any tag of the entry will do: with a
            // filter of Type in {Bass}, an entry tagged Type=Lead and Type=Bass passes on its
            // second tag.
            for (int a = 0; a < entry.attrCount && !satisfied; ++a)
                satisfied = nameMatches_[i][static_cast<size_t>(attrs[a].name)] && valueInList(i, attrs[a].value);
            if (!satisfied)
                return false;
        }
        if (!text_)
            return true;
        // Tests whether a list was given, not whether it has names: an empty list still lets the
        // entry's name be searched, while a null one leaves only the tag values.
        if (filterNames_ && nameHoldsText(entry))
            return true;
        // One letter is tested only as the first letter of a name. With a null filter list, a
        // one-letter text therefore passes nothing.
        if (oneLetter_)
            return false;
        for (int a = 0; a < entry.attrCount; ++a)
            if (valueHoldsText(attrs[a].value))
                return true;
        return false;
    }

private:
    // The remembered answers have three states: -1 not tested yet, 0 no, 1 yes.
    static constexpr std::int8_t kUnknown = -1;

    bool valueInList(int filter, int value)
    {
        // A reference into the cache, so the answer worked out below is stored for later entries
        // with the same value.
        std::int8_t& known = valueInList_[filter][static_cast<size_t>(value)];
        if (known == kUnknown)
            known = filterValues_ && filterValues_[filter].count() > 0
                    && valueListHas(filterValues_[filter], table_.textOf(value));
        return known != 0;
    }

    bool valueHoldsText(int value)
    {
        std::int8_t& known = valueHoldsText_[static_cast<size_t>(value)];
        if (known == kUnknown)
            known = findIgnoringCase(table_.textOf(value), text_) != nullptr;
        return known != 0;
    }

    bool nameHoldsText(const EntryTable::Entry& entry) const
    {
        // NAME is an attribute of the entry element itself and not one of its ATTR tags, so it is
        // read from the node.
        const TiXmlElement* element = entry.node->ToElement();
        const char* name = element ? element->Attribute("NAME") : nullptr;
        if (!name || !*name)
            return false;
        if (oneLetter_)
            return std::toupper(static_cast<unsigned char>(name[0]))
                   == std::toupper(static_cast<unsigned char>(text_[0]));
        return findIgnoringCase(name, text_) != nullptr;
    }

    const EntryTable& table_;
    const StringList* filterNames_;
    const StringList* filterValues_;
    const int filterCount_;
    // Declared before oneLetter_ because members are initialised in declaration order and
    // oneLetter_ reads this one.
    const char* const text_;
    const bool oneLetter_;
    std::vector<std::uint8_t> nameMatches_[kMaximumFilterNames];
    std::vector<std::int8_t> valueInList_[kMaximumFilterNames];
    std::vector<std::int8_t> valueHoldsText_;
};

} // namespace

// ---- EntryHandleArray -----------------------------------------------------------------

void EntryHandleArray::handleAt(int i, XmlElement& out) const
{
    // An index out of range gives a null node and an empty name, so a handle reused from an
    // earlier call keeps nothing of its old entry.
    out.node = (i >= 0 && i < count()) ? nodes[static_cast<size_t>(i)] : nullptr;
    out.name.assign(out.node ? "ENTRY" : "");
}

// Order 1 sorts by name upwards, 2 downwards and 3 shuffles; other values, or fewer than two
// entries, leave the array as it is. Entries without a name sort as an empty string.
void sortEntryHandles(EntryHandleArray& array, int order)
{
    if (order < 1 || order > 3 || array.count() < 2)
        return;
    if (order == 3) {
        // A shuffle, drawn anew on every call.
        static std::mt19937 generator{std::random_device{}()};
        std::shuffle(array.nodes.begin(), array.nodes.end(), generator);
        return;
    }
    // The names are read and folded to lower case once, the way strcasecmp folds
    // them, so that the sort compares plain bytes and moves only pointers.
    std::string folded;
    folded.reserve(array.nodes.size() * 16);
    std::vector<std::pair<std::size_t, TiXmlNode*>> keyed;
    keyed.reserve(array.nodes.size());
    XmlElement handle;
    for (TiXmlNode* node : array.nodes) {
        handle.node = node;
        // Stores an offset and not a pointer, because the string may move as it grows. "Bass" and
        // "Ab" become "bass", zero, "ab", zero, with offsets 0 and 5.
        keyed.emplace_back(folded.size(), node);
        for (const char* c = attributeOr(handle, "NAME", ""); *c; ++c)
            folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
        folded.push_back('\0');
    }
    // Taken only after the last push_back, when the bytes no longer move.
    const char* keys = folded.data();
    if (order == 1)
        std::stable_sort(keyed.begin(), keyed.end(), [keys](const auto& a, const auto& b) {
            return std::strcmp(keys + a.first, keys + b.first) < 0;
        });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [keys](const auto& a, const auto& b) {
            return std::strcmp(keys + a.first, keys + b.first) > 0;
        });
    for (size_t i = 0; i < keyed.size(); ++i)
        array.nodes[i] = keyed[i].second;
}

// ---- IndexBase ------------------------------------------------------------------------

bool IndexBase::forEachEntry(const XmlElement& root,
                             const std::function<bool(XmlElement&, XmlElement&)>& visit)
{
    return walkEntries(root, visit);
}

bool IndexBase::forEachAttr(const XmlElement& entry,
                            const std::function<bool(const char*, const char*, XmlElement&)>& visit)
{
    return walkAttrs(entry, visit);
}

// The value of the first ATTR whose NAME matches exactly, letter case included. Null means there
// is no such tag, while an empty string means the tag is there without a value.
const char* IndexBase::firstAttrValue(const XmlElement& entry, const char* name)
{
    if (!entry.node || !name)
        return nullptr;
    for (const TiXmlElement* attr = entry.node->FirstChildElement(); attr; attr = attr->NextSiblingElement()) {
        if (std::strcmp(attr->Value(), "ATTR") != 0)
            continue;
        const char* attrName = attr->Attribute("NAME");
        if (std::strcmp(attrName ? attrName : "", name) != 0)
            continue;
        const char* value = attr->Attribute("VALUE");
        return value ? value : "";
    }
    return nullptr;
}

// Visits at most the first three XML attributes of the entry element itself, not its ATTR
// children, and stops early at a missing one or when the visitor answers false.
void IndexBase::forEachLeadingAttribute(const XmlElement& entry,
                                        const std::function<bool(const char*, const char*)>& visit)
{
    for (int i = 0; i < 3; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (!entry.attributeTextAt(i, &name, &value) || !visit(name, value))
            return;
    }
}

IndexBase::IndexBase() = default;

IndexBase::~IndexBase()
{
    dropDocument();
}

// Can be called with nothing loaded. The table goes before the document because its entries hold
// raw node pointers, and root is cleared last because it points into the deleted document too.
void IndexBase::dropDocument()
{
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        table_.reset();
        // Zero means that no edit count is marked as good for names.
        namesGoodAt_ = 0;
    }
    if (document) {
        document->close();
        delete document;
        document = nullptr;
    }
    root.node = nullptr;
}

// Takes ownership of the document in each case: it is kept on success, and closed and deleted when
// loading fails. The previous document is dropped first, so a null or failed load leaves the index
// empty.
int IndexBase::attachDocument(ArchiveXmlDocument* loadedDocument)
{
    dropDocument();
    if (!loadedDocument)
        return 0;
    XmlElement loadedRoot;
    if (!loadedDocument->load(loadedRoot)) {
        loadedDocument->close();
        delete loadedDocument;
        return 0;
    }
    document = loadedDocument;
    root.node = loadedRoot.node;
    root.name.assign(loadedRoot.name.text());
    return 1;
}

// The shared pointer keeps a table alive for a caller still walking it when another thread has it
// replaced. Null means no document is loaded.
std::shared_ptr<const EntryTable> IndexBase::entryTable()
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    if (!document) {
        table_.reset();
        return nullptr;
    }
    // Built while the lock is held, so callers arriving together share one build. Any change of
    // the edit count makes the table stale.
    if (!table_ || table_->editCount != xmlEditCount())
        table_ = std::make_shared<const EntryTable>(root);
    return table_;
}

// Accepts a table that is stale for searches as long as attribute edits alone have been reported
// since it was current; otherwise it falls back to the strict check. The lock is released first
// because entryTable takes the same mutex, which is not recursive.
std::shared_ptr<const EntryTable> IndexBase::entryTableForNames()
{
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        if (document && table_ && namesGoodAt_ != 0 && namesGoodAt_ == xmlEditCount())
            return table_;
    }
    return entryTable();
}

// Call it after an edit, with the count read before it. A table built at 10 and an edit to 11
// marks 11; a further edit to 12, reported with 11, matches the mark and moves it to 12. An
// unreported edit in between breaks the chain, and the next request for names rebuilds.
void IndexBase::keepNameTableAfterAttributeEdit(std::uint64_t editCountBefore)
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    if (table_ && (table_->editCount == editCountBefore || namesGoodAt_ == editCountBefore))
        namesGoodAt_ = xmlEditCount();
}

// Visits passing entries in table order. One handle is reused for all of them, so a visitor that
// keeps an entry must copy what it needs and not hold the reference.
void IndexBase::search(const StringList* filterNames, const StringList* filterValues,
                       EntryVisitor& visitor, const char* text)
{
    const std::shared_ptr<const EntryTable> table = entryTable();
    if (!table)
        return;
    TableFilter filter(*table, filterNames, filterValues, text);
    XmlElement handle;
    handle.name.assign("ENTRY");
    for (const EntryTable::Entry& entry : table->entries()) {
        if (!filter.passes(entry))
            continue;
        handle.node = entry.node;
        visitor.visitEntry(handle);
    }
}

// Appends to the array without clearing it first.
void IndexBase::searchIntoArray(const StringList* filterNames, const StringList* filterValues,
                                const char* text, EntryHandleArray& array)
{
    GatheringVisitor gather(array);
    search(filterNames, filterValues, gather, text);
}

void IndexBase::searchSorted(const StringList* filterNames, const StringList* filterValues,
                             EntryVisitor& visitor, const char* text, int order)
{
    // Order 7 hands entries over as they are found. Other orders gather all matches before the
    // first visit, even those that sortEntryHandles then leaves unsorted.
    if (order == 7) {
        search(filterNames, filterValues, visitor, text);
        return;
    }
    EntryHandleArray array;
    searchIntoArray(filterNames, filterValues, text, array);
    sortEntryHandles(array, order);
    XmlElement handle;
    for (int i = 0; i < array.count(); ++i) {
        array.handleAt(i, handle);
        visitor.visitEntry(handle);
    }
}

void IndexBase::collectAllAttributeNames(StringList& collector)
{
    collectAttributeNames(collector, nullptr, nullptr);
}

void IndexBase::collectAttributeNames(StringList& collector, const StringList* filterNames,
                                      const StringList* filterValues)
{
    const std::shared_ptr<const EntryTable> table = entryTable();
    if (!table)
        return;
    // Offering each name once, in the order the walk first meets it on a passing
    // entry, leaves the collector as offering every name of every entry would.
    if (filterCountOf(filterNames) == 0) {
        for (int name : table->namesInOrder())
            collector.addIfAbsent(table->textOf(name), 0);
        return;
    }
    TableFilter filter(*table, filterNames, filterValues, nullptr);
    // One flag per text number, so a name shared by many entries reaches the collector's own
    // search only once.
    std::vector<std::uint8_t> offered(static_cast<size_t>(table->textCount()), 0);
    for (const EntryTable::Entry& entry : table->entries()) {
        if (!filter.passes(entry))
            continue;
        const EntryTable::Attr* attrs = table->attrsOf(entry);
        for (int a = 0; a < entry.attrCount; ++a) {
            const int name = attrs[a].name;
            if (offered[static_cast<size_t>(name)])
                continue;
            offered[static_cast<size_t>(name)] = 1;
            collector.addIfAbsent(table->textOf(name), 0);
        }
    }
}

// Adds the distinct values of one tag on passing entries to the collector, and counts per value
// how many such tags sit on entries that also hold the first pair, or both pairs. The count arrays
// run parallel to the collector, so on entry they need one slot for each item it already holds. If
// three entries have the value Bass, two of them hold the first pair and one of those also the
// second, Bass gains 2 and 1.
void IndexBase::collectAttributeValues(const SimpleString* tagName, StringList& collector,
                                       const StringList* filterNames, const StringList* filterValues,
                                       const char* firstName, const char* firstValue,
                                       IntArray* firstCounts, const char* secondName,
                                       const char* secondValue, IntArray* secondCounts)
{
    if (!tagName) {
        collectAttributeNames(collector, filterNames, filterValues);
        return;
    }
    const std::shared_ptr<const EntryTable> table = entryTable();
    if (!table)
        return;
    // A pair test counts only with a name and an array.
    if (!firstName || !*firstName)
        firstCounts = nullptr;
    if (!secondName || !*secondName)
        secondCounts = nullptr;
    // A text can be in the table as a value only; isName rules that out before the entries are
    // walked.
    const int tag = table->numberOf(tagName->text());
    if (tag < 0 || !table->isName(tag))
        return;
    // A pair no tag of this document holds matches no entry.
    const int firstPairName = firstCounts ? table->numberOf(firstName) : -1;
    // A null value is looked up as an empty string. A text not in the table gets a negative
    // number, which equals no tag's number.
    const int firstPairValue = firstCounts ? table->numberOf(firstValue ? firstValue : "") : -1;
    const int secondPairName = secondCounts ? table->numberOf(secondName) : -1;
    const int secondPairValue = secondCounts ? table->numberOf(secondValue ? secondValue : "") : -1;

    // Where each value stands in the collector: looked up once per distinct value,
    // against what the collector already held (the first of equal texts answers).
    std::unordered_map<std::string_view, int> held;
    held.reserve(static_cast<size_t>(collector.count()));
    for (int i = 0; i < collector.count(); ++i) {
        const SimpleString* item = collector.item(i);
        if (item && item->text())
            held.emplace(std::string_view(item->text()), i);
    }
    // The collector index for each text number, with -1 until that value is first met, so the hash
    // lookup is not repeated for each tag.
    std::vector<int> position(static_cast<size_t>(table->textCount()), -1);

    TableFilter filter(*table, filterNames, filterValues, nullptr);
    for (const EntryTable::Entry& entry : table->entries()) {
        if (!filter.passes(entry))
            continue;
        const EntryTable::Attr* attrs = table->attrsOf(entry);
        bool firstMatched = false;
        bool secondMatched = false;
        // The second pair is looked for only here, so it counts nothing without the first. The two
        // pairs may be met by different tags of the entry.
        if (firstCounts) {
            for (int a = 0; a < entry.attrCount; ++a) {
                if (attrs[a].name == firstPairName && attrs[a].value == firstPairValue)
                    firstMatched = true;
                if (secondCounts && attrs[a].name == secondPairName && attrs[a].value == secondPairValue)
                    secondMatched = true;
            }
        }
        for (int a = 0; a < entry.attrCount; ++a) {
            if (attrs[a].name != tag)
                continue;
            const int value = attrs[a].value;
            int& index = position[static_cast<size_t>(value)];
            if (index < 0) {
                const char* text = table->textOf(value);
                const auto found = held.find(std::string_view(text));
                if (found != held.end()) {
                    index = found->second;
                } else {
                    collector.addIfAbsent(text, 0);
                    // The text was not in held, so addIfAbsent has put it last.
                    index = collector.count() - 1;
                    held.emplace(std::string_view(table->textOf(value)), index);
                    if (firstCounts) {
                        // Grows the counts together with the collector, so that index means the
                        // same item in all of them.
                        firstCounts->add(0);
                        if (secondCounts)
                            secondCounts->add(0);
                    }
                }
            }
            if (firstMatched) {
                ++*firstCounts->refAt(index);
                if (secondMatched && secondCounts)
                    ++*secondCounts->refAt(index);
            }
        }
    }
}

int IndexBase::entryName(const XmlElement& entry, SimpleString& out)
{
    return entry.getAttribute("NAME", out) ? 1 : 0;
}

// Steps through the children of root, whatever their name, with the handle itself as the position;
// pass the same handle back to go on. The answering index is reported even when no document is
// loaded and the result is 0.
int IndexBase::nextIndexElement(XmlElement& handle, int& cursor, IndexBase** answered)
{
    (void)cursor;
    if (answered)
        *answered = this;
    if (!document)
        return 0;
    return root.nextChild(handle) ? 1 : 0;
}
