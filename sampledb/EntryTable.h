#pragma once
// EntryTable: the entries of one parsed index document read once into flat arrays,
// so that the browser's many queries over tens of thousands of items compare small
// numbers instead of walking the XML tree and comparing texts each time.
//
// Every distinct text among the ATTR names and values gets one number (exact
// comparison); an entry keeps its ENTRY element and its ATTR pairs in document
// order. The table copies the texts, so it never points into the document's
// attribute storage; it does keep the ENTRY elements, so it is made anew whenever
// the document may have changed (see IndexBase::entryTable).
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TiXmlNode;
class XmlElement;

class EntryTable {
public:
    struct Attr {
        int name;
        int value;
    };
    struct Entry {
        TiXmlNode* node;
        int firstAttr;
        int attrCount;
    };

    // Reads the ENTRY children of root's INDEX children, in document order.
    explicit EntryTable(const XmlElement& root);
    EntryTable(const EntryTable&) = delete;
    EntryTable& operator=(const EntryTable&) = delete;

    // The number of a text, -1 when no ATTR name or value has it.
    int numberOf(const char* text) const;
    const char* textOf(int number) const { return texts_[static_cast<size_t>(number)].c_str(); }
    int textCount() const { return static_cast<int>(texts_.size()); }
    const Attr* attrsOf(const Entry& entry) const { return attrs_.data() + entry.firstAttr; }
    // The NAME and PATH attributes of the entry's own element, read in one walk of
    // its attributes; null when absent.
    static void nameAndPath(const Entry& entry, const char*& name, const char*& path);

    const std::vector<Entry>& entries() const { return entries_; }
    // The distinct ATTR names in the order the walk first meets them.
    const std::vector<int>& namesInOrder() const { return namesInOrder_; }
    // Whether the number is some ATTR's name (a text may be both a name and a value).
    bool isName(int number) const { return isName_[static_cast<size_t>(number)] != 0; }

    // The positions in entries() of the entries whose own NAME is exactly `name`, in
    // document order (empty when none). The lookup is made at the first call.
    std::vector<int> entriesNamed(const char* name) const;

    // The document edit count the table was read at.
    std::uint64_t editCount = 0;

private:
    // The number of a text, made when new; `guess` (or -1) is tried first.
    int numberFor(const char* text, int guess);

    std::vector<Entry> entries_;
    std::vector<Attr> attrs_;
    std::deque<std::string> texts_;
    std::unordered_map<std::string_view, int> numbers_;
    std::vector<int> namesInOrder_;
    std::vector<std::uint8_t> isName_;
    // Entry positions sorted by the hash of their NAME (then by position), made once
    // on demand (queries share the table); the names stay in the elements.
    mutable std::once_flag namedOnce_;
    mutable std::vector<std::pair<std::size_t, int>> named_;
};
