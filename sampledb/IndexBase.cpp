#include "IndexBase.h"

#include "ArchiveXmlDocument.h"
#include "IntArray.h"
#include "SimpleString.h"
#include "StringList.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <strings.h>
#include <utility>

namespace {

const int kMaximumFilterNames = 5;

int filterCountOf(const StringList* filterNames)
{
    if (!filterNames)
        return 0;
    return std::min(filterNames->count(), kMaximumFilterNames);
}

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
        XmlElement entry;
        while (indexElement.nextChild(entry)) {
            if (entry.name.compare("ENTRY") == 0 && !function(entry, indexElement))
                return true;
        }
    }
    return false;
}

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

class GatheringVisitor : public EntryVisitor {
public:
    explicit GatheringVisitor(EntryHandleArray& array) : array(array) {}
    void visitEntry(const XmlElement& entry) override { array.add(entry); }
    EntryHandleArray& array;
};

} // namespace

// ---- EntryHandleArray -----------------------------------------------------------------

void EntryHandleArray::handleAt(int i, XmlElement& out) const
{
    out.node = (i >= 0 && i < count()) ? nodes[static_cast<size_t>(i)] : nullptr;
    out.name.assign(out.node ? "ENTRY" : "");
}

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
    // The names are read once; the sort then moves only pointers.
    std::vector<std::pair<const char*, TiXmlNode*>> keyed;
    keyed.reserve(array.nodes.size());
    XmlElement handle;
    for (TiXmlNode* node : array.nodes) {
        handle.node = node;
        keyed.emplace_back(attributeOr(handle, "NAME", ""), node);
    }
    if (order == 1)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return strcasecmp(a.first, b.first) < 0;
        });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return strcasecmp(a.first, b.first) > 0;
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

void IndexBase::dropDocument()
{
    if (document) {
        document->close();
        delete document;
        document = nullptr;
    }
    root.node = nullptr;
}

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

bool IndexBase::entryPasses(const XmlElement& entry, const StringList* filterNames,
                            const StringList* filterValues, int filterCount, const char* text)
{
    const bool hasText = text && *text;
    const bool oneLetter = hasText && text[1] == '\0';
    bool nameHit = false;
    if (filterNames) {
        const char* name = attributeOr(entry, "NAME", "");
        if (hasText && *name) {
            if (oneLetter)
                nameHit = std::toupper(static_cast<unsigned char>(name[0]))
                          == std::toupper(static_cast<unsigned char>(text[0]));
            else
                nameHit = findIgnoringCase(name, text) != nullptr;
        }
        bool satisfied[kMaximumFilterNames] = {false, false, false, false, false};
        walkAttrs(entry, [&](const char* attrName, const char* attrValue, const XmlElement&) {
            for (int i = 0; i < filterCount; ++i) {
                if (satisfied[i] || strcasecmp(attrName, filterNames->textAt(i)) != 0)
                    continue;
                if (filterValues && filterValues[i].count() > 0 && valueListHas(filterValues[i], attrValue))
                    satisfied[i] = true;
            }
            return true;
        });
        for (int i = 0; i < filterCount; ++i) {
            if (!satisfied[i])
                return false;
        }
    }
    if (!hasText)
        return true;
    if (nameHit)
        return true;
    if (oneLetter)
        return false;
    return walkAttrs(entry, [&](const char*, const char* value, const XmlElement&) {
        return findIgnoringCase(value, text) == nullptr;
    });
}

void IndexBase::search(const StringList* filterNames, const StringList* filterValues,
                       EntryVisitor& visitor, const char* text)
{
    if (!document)
        return;
    const int filterCount = filterCountOf(filterNames);
    walkEntries(root, [&](const XmlElement& entry, const XmlElement&) {
        if (entryPasses(entry, filterNames, filterValues, filterCount, text))
            visitor.visitEntry(entry);
        return true;
    });
}

void IndexBase::searchIntoArray(const StringList* filterNames, const StringList* filterValues,
                                const char* text, EntryHandleArray& array)
{
    GatheringVisitor gather(array);
    search(filterNames, filterValues, gather, text);
}

void IndexBase::searchSorted(const StringList* filterNames, const StringList* filterValues,
                             EntryVisitor& visitor, const char* text, int order)
{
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
    if (!document)
        return;
    const int filterCount = filterCountOf(filterNames);
    walkEntries(root, [&](const XmlElement& entry, const XmlElement&) {
        if (entryPasses(entry, filterNames, filterValues, filterCount, nullptr))
            walkAttrs(entry, [&](const char* name, const char*, const XmlElement&) {
                collector.addIfAbsent(name, 0);
                return true;
            });
        return true;
    });
}

void IndexBase::collectAttributeValues(const SimpleString* tagName, StringList& collector,
                                       const StringList* filterNames, const StringList* filterValues,
                                       const char* firstName, const char* firstValue,
                                       IntArray* firstCounts, const char* secondName,
                                       const char* secondValue, IntArray* secondCounts)
{
    if (!document)
        return;
    // A pair test counts only with a name and an array.
    if (!firstName || !*firstName)
        firstCounts = nullptr;
    if (!secondName || !*secondName)
        secondCounts = nullptr;
    const char* firstPairValue = firstValue ? firstValue : "";
    const char* secondPairValue = secondValue ? secondValue : "";
    const int filterCount = filterCountOf(filterNames);
    walkEntries(root, [&](const XmlElement& entry, const XmlElement&) {
        if (!entryPasses(entry, filterNames, filterValues, filterCount, nullptr))
            return true;
        bool firstMatched = false;
        bool secondMatched = false;
        if (firstCounts) {
            walkAttrs(entry, [&](const char* name, const char* value, const XmlElement&) {
                if (std::strcmp(name, firstName) == 0 && std::strcmp(value, firstPairValue) == 0)
                    firstMatched = true;
                if (secondCounts && std::strcmp(name, secondName) == 0
                    && std::strcmp(value, secondPairValue) == 0)
                    secondMatched = true;
                return true;
            });
        }
        walkAttrs(entry, [&](const char* name, const char* value, const XmlElement&) {
            if (!tagName) {
                collector.addIfAbsent(name, 0);
                return true;
            }
            if (tagName->compare(name) != 0)
                return true;
            int index = collector.indexOf(value);
            if (index < 0) {
                collector.addIfAbsent(value, 0);
                index = collector.count() - 1;
                if (firstCounts) {
                    firstCounts->add(0);
                    if (secondCounts)
                        secondCounts->add(0);
                }
            }
            if (firstMatched) {
                ++*firstCounts->refAt(index);
                if (secondMatched && secondCounts)
                    ++*secondCounts->refAt(index);
            }
            return true;
        });
        return true;
    });
}

int IndexBase::entryName(const XmlElement& entry, SimpleString& out)
{
    return entry.getAttribute("NAME", out) ? 1 : 0;
}

int IndexBase::nextIndexElement(XmlElement& handle, int& cursor, IndexBase** answered)
{
    (void)cursor;
    if (answered)
        *answered = this;
    if (!document)
        return 0;
    return root.nextChild(handle) ? 1 : 0;
}
