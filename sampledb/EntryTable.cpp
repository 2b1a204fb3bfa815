/*
 * Flattens an index document into arrays of numbered texts so that queries can compare integers.
 * The constructor walks the tree twice, first to count and then to fill, and passes each name and
 * value through numberFor, which gives equal texts the same number. Entries refer to their
 * attributes by a first position and a count in one shared array. The lookup by an entry's own
 * NAME is separate: it is sorted at its first use and reads the names from the live elements.
 */
#include "EntryTable.h"

#include "XmlDocument.h"
#include "XmlEditCount.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

bool isTag(const TiXmlElement* element, const char* tag)
{
    return std::strcmp(element->Value(), tag) == 0;
}

} // namespace

EntryTable::EntryTable(const XmlElement& root)
    : editCount(xmlEditCount())
{
    // The walk of IndexBase's queries: INDEX children of the root, their ENTRY
    // children, their ATTR children (a missing NAME or VALUE reads as empty).
    const TiXmlNode* document = root.node;
    // Without a document the table stays empty, and queries simply find nothing.
    if (!document)
        return;
    // Counted first, so that the arrays are made once at their size.
    std::size_t entryCount = 0;
    std::size_t attrCount = 0;
    for (const TiXmlElement* index = document->FirstChildElement(); index; index = index->NextSiblingElement()) {
        if (!isTag(index, "INDEX"))
            continue;
        for (const TiXmlElement* entry = index->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
            if (!isTag(entry, "ENTRY"))
                continue;
            ++entryCount;
            for (const TiXmlElement* attr = entry->FirstChildElement(); attr; attr = attr->NextSiblingElement())
                attrCount += isTag(attr, "ATTR") ? 1 : 0;
        }
    }
    // More than a saving: the fill below keeps a raw pointer into attrs_, which a reallocation
    // would leave dangling. Both walks must therefore accept exactly the same elements.
    entries_.reserve(entryCount);
    attrs_.reserve(attrCount);

    // Entries mostly list the same tags in the same order, and neighbours often
    // share values: the texts at the same place in the entry before are tried
    // before the map.
    const Attr* previous = nullptr;
    int previousCount = 0;
    for (const TiXmlElement* index = document->FirstChildElement(); index; index = index->NextSiblingElement()) {
        if (!isTag(index, "INDEX"))
            continue;
        for (const TiXmlElement* entry = index->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
            if (!isTag(entry, "ENTRY"))
                continue;
            Entry row{const_cast<TiXmlElement*>(entry), static_cast<int>(attrs_.size()), 0};
            for (const TiXmlElement* attr = entry->FirstChildElement(); attr; attr = attr->NextSiblingElement()) {
                if (!isTag(attr, "ATTR"))
                    continue;
                const char* name = attr->Attribute("NAME");
                const char* value = attr->Attribute("VALUE");
                // The first entry has no guess, as previousCount is still 0. An entry with more
                // attributes than the one before gets none for the surplus ones.
                const Attr* guess = row.attrCount < previousCount ? previous + row.attrCount : nullptr;
                const int nameNumber = numberFor(name ? name : "", guess ? guess->name : -1);
                const int valueNumber = numberFor(value ? value : "", guess ? guess->value : -1);
                // The flag keeps each name once in namesInOrder_, at its first appearance.
                if (!isName_[static_cast<size_t>(nameNumber)]) {
                    isName_[static_cast<size_t>(nameNumber)] = 1;
                    namesInOrder_.push_back(nameNumber);
                }
                attrs_.push_back({nameNumber, valueNumber});
                ++row.attrCount;
            }
            entries_.push_back(row);
            // The reserved array never moves, so the pointer stays valid.
            previous = attrs_.data() + row.firstAttr;
            previousCount = row.attrCount;
        }
    }
}

// The results point into the element's own attribute texts and are good only while those stay
// unchanged.
void EntryTable::nameAndPath(const Entry& entry, const char*& name, const char*& path)
{
    name = nullptr;
    path = nullptr;
    const TiXmlElement* element = entry.node ? entry.node->ToElement() : nullptr;
    if (!element)
        return;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a && !(name && path); a = a->Next()) {
        if (!name && std::strcmp(a->Name(), "NAME") == 0)
            name = a->Value();
        else if (!path && std::strcmp(a->Name(), "PATH") == 0)
            path = a->Value();
    }
}

int EntryTable::numberOf(const char* text) const
{
    if (!text)
        return -1;
    const auto found = numbers_.find(std::string_view(text));
    return found == numbers_.end() ? -1 : found->second;
}

int EntryTable::numberFor(const char* text, int guess)
{
    // A right guess costs one text comparison and no hashing; a wrong one only falls through to
    // the map.
    if (guess >= 0 && std::strcmp(texts_[static_cast<size_t>(guess)].c_str(), text) == 0)
        return guess;
    const auto found = numbers_.find(std::string_view(text));
    if (found != numbers_.end())
        return found->second;
    // Numbers are positions in texts_, and isName_ must grow with it, since both are indexed by
    // the same number. With an empty table, "Type" = "Kick" becomes 0 and 1.
    const int number = static_cast<int>(texts_.size());
    // A deque never moves its strings, so the map's views of them stay valid.
    texts_.emplace_back(text);
    numbers_.emplace(std::string_view(texts_.back()), number);
    isName_.push_back(0);
    return number;
}

std::vector<int> EntryTable::entriesNamed(const char* name) const
{
    const auto hashOf = [](const char* text) { return std::hash<std::string_view>()(text ? text : ""); };
    // Concurrent first callers wait here until one of them has built the list; later calls only
    // read it.
    std::call_once(namedOnce_, [this, &hashOf] {
        named_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const char* entryName = nullptr;
            const char* path = nullptr;
            nameAndPath(entries_[i], entryName, path);
            named_.emplace_back(hashOf(entryName), static_cast<int>(i));
        }
        std::sort(named_.begin(), named_.end());
    });
    std::vector<int> found;
    const std::size_t hash = hashOf(name);
    // Positions start at 0, so a pair with -1 sorts before every entry of this hash and the search
    // lands on the first of them.
    auto it = std::lower_bound(named_.begin(), named_.end(), std::make_pair(hash, -1));
    for (; it != named_.end() && it->first == hash; ++it) {
        const char* entryName = nullptr;
        const char* path = nullptr;
        nameAndPath(entries_[static_cast<std::size_t>(it->second)], entryName, path);
        // Different names can share a hash, so the text decides. A null name and a missing NAME
        // both count as empty and match each other.
        if (std::strcmp(entryName ? entryName : "", name ? name : "") == 0)
            found.push_back(it->second);
    }
    return found;
}
