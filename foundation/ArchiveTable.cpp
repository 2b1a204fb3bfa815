/*
 * Reads the text table at the head of an archive file and answers path lookups and folder listings
 * from it. read() gathers lines up to the closing tag and works out where the data begins, then
 * hands the joined text to parse(), which copies the XML elements into a flat node array and
 * hashes the names in larger folders. walk() steps from node to node through findChild(), which
 * chooses between hash and scan by the same threshold that parse() used.
 */
#include "ArchiveTable.h"

#include "XmlNesting.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

bool parseArchiveOffset(const char* text, uint64_t& out)
{
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned digit = unsigned(*p - '0');
        // Tested before multiplying, so the value cannot wrap: after 1844674407370955161 the digit
        // 5 gives exactly UINT64_MAX and passes, while 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool parseArchiveSize(const char* text, int32_t& out)
{
    uint64_t value = 0;
    // 2147483647 passes and 2147483648 is refused, so the cast below keeps the value.
    if (!parseArchiveOffset(text, value) || value > 0x7fffffffu)
        return false;
    out = int32_t(value);
    return true;
}

// Bytes outside A to Z, including those of UTF-8 sequences, pass unchanged whatever the locale.
inline char archiveLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool archiveNamesEqualIgnoringCase(const std::string& name, const char* component, size_t length)
{
    if (name.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (archiveLowerAscii(name[i]) != archiveLowerAscii(component[i]))
            return false;
    return true;
}

// The parent index goes in as its raw bytes, a prefix of fixed width, so the same name under two
// parents gives two different keys. parse() and findChild() must both build their keys here or
// lookups would miss.
void makeArchiveIndexKey(std::string& key, uint32_t parent, const char* name, size_t length)
{
    key.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    for (size_t i = 0; i < length; ++i)
        key.push_back(archiveLowerAscii(name[i]));
}

// Folders with more children than this get hashed name lookups.
constexpr uint32_t archiveIndexThreshold = 8;

} // namespace

std::unique_ptr<ArchiveTable> ArchiveTable::read(const std::string& archivePath)
{
    FILE* f = std::fopen(archivePath.c_str(), "rb");
    if (!f)
        return nullptr;
    struct stat st;
    // The size of a regular file is needed below to tell where the data area ends.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    std::string text;
    std::string line;
    uint64_t position = 0;
    bool complete = false;
    bool tooLong = false;
    char buffer[16384];
    while (!complete && !tooLong) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0)
            break;
        size_t start = 0;
        while (start < n) {
            const char* lf = static_cast<const char*>(std::memchr(buffer + start, '\n', n - start));
            size_t pieceEnd = lf ? size_t(lf - buffer) : n;
            line.append(buffer + start, pieceEnd - start);
            // Checked even before a line feed turns up, so a file without line feeds is given up
            // early instead of being gathered whole.
            if (line.size() > maxLineLength) {
                tooLong = true;
                break;
            }
            if (!lf) {
                start = n;
                break;
            }
            // Counts the line feed that the joined text leaves out. For "<FileSystem>" and
            // "</FileSystem>", each with its line feed, position ends at 13 + 14 = 27 while the
            // text has 25 characters.
            position += line.size() + 1;
            start = pieceEnd + 1;
            text += line;
            if (text.size() > maxTableText) {
                tooLong = true; // no real library has a table this large
                break;
            }
            if (line == "</FileSystem>") {
                complete = true;
                break;
            }
            line.clear();
        }
    }
    std::fclose(f);
    // A line is cleared once its line feed has been handled, so at the end of the file this still
    // holds an unfinished last line.
    if (!complete && !tooLong && line == "</FileSystem>") {
        // The closing line is the very end of the file, without its line feed.
        position += line.size();
        text += line;
        complete = true;
    }
    if (!complete || tooLong || text.empty())
        return nullptr;
    uint64_t fileSize = uint64_t(st.st_size);
    // Guards the unsigned subtraction: a file whose recorded size is not beyond the table gets an
    // empty data area instead of a huge one.
    uint64_t area = fileSize > position ? fileSize - position : 0;
    return parse(text, position, area);
}

std::unique_ptr<ArchiveTable> ArchiveTable::parse(const std::string& text, uint64_t dataStart,
                                                  uint64_t dataAreaSize)
{
    TiXmlDocument doc;
    if (text.empty() || !parseXmlText(doc, text.c_str(), maxDepth))
        return nullptr;
    const TiXmlElement* top = doc.FirstChildElement();
    if (!top || std::strcmp(top->Value(), "FileSystem") != 0)
        return nullptr;

    std::unique_ptr<ArchiveTable> table(new ArchiveTable);
    table->dataStart_ = dataStart;
    table->dataAreaSize_ = dataAreaSize;
    table->textLength_ = text.size();

    // Breadth first, so that every node's children lie next to each other.
    std::vector<const TiXmlElement*> elements;
    elements.push_back(top);
    table->nodes_.emplace_back();
    std::string key;
    // elements and nodes_ grow in step, so index i means the same element in both. If the top
    // holds A and B, and A holds C, the nodes are top 0, A 1, B 2, C 3; A then has firstChild 3
    // and childCount 1. Looping by index stays valid when push_back reallocates.
    for (size_t i = 0; i < elements.size(); ++i) {
        uint32_t first = uint32_t(table->nodes_.size());
        uint32_t count = 0;
        for (const TiXmlElement* child = elements[i]->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (table->nodes_.size() >= 0xfffffff0u)
                return nullptr;
            Node node;
            const char* name = child->Attribute("name");
            if (name) {
                node.name = name;
                node.hasName = true;
            }
            node.isDirTag = std::strcmp(child->Value(), "DIR") == 0;
            if (const char* offset = child->Attribute("offset")) {
                node.hasOffset = true;
                if (!parseArchiveOffset(offset, node.offset))
                    node.usable = false;
            }
            if (const char* size = child->Attribute("size")) {
                node.hasSize = true;
                if (!parseArchiveSize(size, node.size))
                    node.usable = false;
            }
            // Compares by subtraction because offset + size could overflow. With an area of 100
            // bytes, offset 90 and size 10 fit, but size 11 does not. An offset without a size
            // makes the entry unusable too.
            if (node.usable && node.hasOffset) {
                if (!node.hasSize || node.offset > dataAreaSize
                    || uint64_t(node.size) > dataAreaSize - node.offset)
                    node.usable = false;
            }
            table->nodes_.push_back(std::move(node));
            elements.push_back(child);
            ++count;
        }
        // Looked up by index only now, since the push_backs above may have moved the nodes and
        // left an earlier reference dangling.
        table->nodes_[i].firstChild = first;
        table->nodes_[i].childCount = count;
        if (count > archiveIndexThreshold) {
            // Starts at nine children; folders with eight or fewer are scanned by findChild().
            // Unusable children are indexed as well, so they still hide a later child of the same
            // name, just as in the scan.
            for (uint32_t c = first; c < first + count; ++c) {
                const Node& n = table->nodes_[c];
                if (!n.hasName)
                    continue;
                makeArchiveIndexKey(key, uint32_t(i), n.name.data(), n.name.size());
                table->index_.emplace(key, c); // the first in table order wins
            }
        }
    }
    return table;
}

// Both branches give the first child in table order when names differ only by case. out is left
// untouched when nothing matches.
bool ArchiveTable::findChild(uint32_t parent, const char* component, size_t length,
                             uint32_t& out) const
{
    const Node& p = nodes_[parent];
    if (p.childCount > archiveIndexThreshold) {
        // Kept per thread so that repeated lookups can reuse its memory without concurrent walks
        // sharing one buffer.
        thread_local std::string key;
        makeArchiveIndexKey(key, parent, component, length);
        auto it = index_.find(key);
        if (it == index_.end())
            return false;
        out = it->second;
        return true;
    }
    for (uint32_t c = p.firstChild; c < p.firstChild + p.childCount; ++c) {
        const Node& n = nodes_[c];
        if (n.hasName && archiveNamesEqualIgnoringCase(n.name, component, length)) {
            out = c;
            return true;
        }
    }
    return false;
}

// Keeps the chain of ancestors on a stack so that ".." can step back without parent links in the
// nodes. "a/../../b" enters a, returns to the top, then climbs above it and ends with result 2 and
// rest "b". The rest pointer points into entryPath, so it is valid no longer than the caller's
// string. A "." gets no special treatment and is looked up as a name.
ArchiveTable::WalkResult ArchiveTable::walk(const char* entryPath) const
{
    WalkResult result;
    // Each step down goes to a child, and a file has none, so the stack never
    // holds more than the table's nesting depth plus one.
    uint32_t stack[maxDepth + 2];
    int depth = 1;
    stack[0] = 0;
    const char* cur = entryPath;
    if (cur && *cur) {
        for (;;) {
            const char* slash = std::strchr(cur, '/');
            size_t length = slash ? size_t(slash - cur) : std::strlen(cur);
            // Null after the last component, but a pointer to an empty string after a final "/",
            // which the next round rejects as a component of length zero.
            const char* next = slash ? slash + 1 : nullptr;
            if (length == 0)
                return result; // a doubled or final "/" never matches
            if (length == 2 && cur[0] == '.' && cur[1] == '.') {
                if (depth == 1) {
                    result.result = 2;
                    result.rest = next;
                    return result;
                }
                --depth;
            } else {
                uint32_t child;
                if (depth >= maxDepth + 2 || !findChild(stack[depth - 1], cur, length, child))
                    return result;
                stack[depth++] = child;
            }
            if (!next)
                break;
            cur = next;
        }
    }
    // The usable flag is tested for the target alone; an unusable node passed on the way does not
    // stop the walk. The top node keeps its default of usable, so an empty path finds node 0.
    uint32_t target = stack[depth - 1];
    if (!nodes_[target].usable)
        return result;
    result.result = 1;
    result.node = target;
    return result;
}

// index must be below nodeCount(), as it is not checked here. Names already in out are kept.
void ArchiveTable::listChildren(uint32_t index, bool foldersOnly, std::vector<std::string>& out) const
{
    const Node& p = nodes_[index];
    for (uint32_t c = p.firstChild; c < p.firstChild + p.childCount; ++c) {
        const Node& n = nodes_[c];
        if (!n.hasName || !n.usable || (foldersOnly && !n.isDirTag))
            continue;
        // Joined to the folder's path, "" names the folder itself and "." and
        // ".." it or its parent: walkers of the listing would recurse forever.
        if (n.name.empty() || n.name == "." || n.name == "..")
            continue;
        out.push_back(n.name);
    }
}
