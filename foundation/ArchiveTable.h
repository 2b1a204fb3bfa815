#pragma once
// The parsed table of contents of one packed-folder archive.
//
// The table is parsed with TinyXML (which also decodes the character references
// of the names) and then copied into a compact, read-only tree: one node per
// element, children stored contiguously, and a hashed name index for folders
// with many entries so that a lookup costs one hash probe per path component.
// Numbers are checked once, while copying: an entry whose offset or size is not
// plain decimal digits, whose size does not fit a signed 32-bit value, or whose
// bytes would lie past the end of the data area is marked unusable and is never
// reported by a lookup or a listing.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ArchiveTable {
public:
    struct Node {
        std::string name;        // decoded "name" attribute
        uint64_t offset = 0;     // from the start of the data area
        int32_t size = 0;
        uint32_t firstChild = 0; // index of the first child in nodes
        uint32_t childCount = 0;
        bool hasName = false;
        bool isDirTag = false;   // tag "DIR"
        bool hasOffset = false;  // a file entry
        bool hasSize = false;
        bool usable = true;      // numbers well formed and inside the data area
    };

    // Outcome of walking an entry path.
    struct WalkResult {
        int result = 0;            // 0 not found, 1 found, 2 the path climbed above the top
        uint32_t node = 0;         // the target for result 1
        const char* rest = nullptr;// for result 2: what follows the "..", or null
    };

    // Reads the table of contents of an open archive file. Answers null when the
    // file is not an archive (no "</FileSystem>" line, a line longer than 2,047
    // characters, a table text over maxTableText, nesting deeper than maxDepth,
    // a parse error, a first element other than "FileSystem").
    static std::unique_ptr<ArchiveTable> read(const std::string& archivePath);

    // Parses a table of contents held in memory (lines already joined without
    // their line feeds). dataAreaSize bounds the entries.
    static std::unique_ptr<ArchiveTable> parse(const std::string& text, uint64_t dataStart,
                                               uint64_t dataAreaSize);

    // Walks entryPath (components separated by "/"; null or "" names the top).
    WalkResult walk(const char* entryPath) const;

    const Node& node(uint32_t index) const { return nodes_[index]; }
    uint64_t dataStart() const { return dataStart_; }
    uint64_t dataAreaSize() const { return dataAreaSize_; }
    size_t textLength() const { return textLength_; }
    size_t nodeCount() const { return nodes_.size(); }

    // Appends the names of a folder node's children in table order (only "DIR"
    // children when foldersOnly). Unusable and nameless children are left out,
    // and so are those named "", "." and "..", which no path can name apart
    // from the folder itself or its parent.
    void listChildren(uint32_t index, bool foldersOnly, std::vector<std::string>& out) const;

    static constexpr int maxDepth = 256;
    static constexpr size_t maxLineLength = 2047;
    // Bound on the joined table text, so that a huge file of short lines with
    // no closing line is refused before it exhausts memory.
    static constexpr size_t maxTableText = size_t(256) << 20;

private:
    // First child of node `parent` whose name equals component (ASCII case ignored).
    bool findChild(uint32_t parent, const char* component, size_t length, uint32_t& out) const;

    std::vector<Node> nodes_;   // nodes_[0] is the "FileSystem" element
    std::unordered_map<std::string, uint32_t> index_; // parent index + lower-case name -> child
    uint64_t dataStart_ = 0;
    uint64_t dataAreaSize_ = 0;
    size_t textLength_ = 0;
};
