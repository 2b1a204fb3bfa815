#pragma once
// Helpers for the library index tests: item files as the system writes them,
// hand-written index files, and the independent tools that read them back.
#include "ArchiveXmlDocument.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace indexfixtures {

using brastel::test::makeFolders;

// An item file with its tag text on an element `depth` levels below the root.
inline void writeItem(const std::string& path, const std::string& tags, int depth = 1)
{
    makeFolders(path.substr(0, path.rfind('/')));
    ArchiveXmlDocument document{SimpleString(path.c_str())};
    XmlElement out;
    ASSERT_TRUE(document.beginWriting(out)) << path;
    for (int level = 1; level < depth; ++level) {
        out.openTag(("L" + std::to_string(level)).c_str());
        out.endAttributes();
    }
    out.openTag("SampleInstrument");
    out.writeAttribute("name", "item");
    out.writeAttribute("ATTRIB_VALUE_DATA", tags.c_str());
    out.endAttributes();
    out.closeTag("SampleInstrument");
    for (int level = depth - 1; level >= 1; --level)
        out.closeTag(("L" + std::to_string(level)).c_str());
    ASSERT_TRUE(document.close());
}

inline std::string indexHeader()
{
    return "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
           "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n";
}

// A library index with the common creator settings: zone maps, recursive,
// restricted to the library, folder categories on.
inline LibraryIndex* makeLibrary(const std::string& folder, const char* name,
                                 const std::string* secondFolder = nullptr, int pathMatch = 0,
                                 const char* extension = "zmap")
{
    SimpleString nickname(name);
    SimpleString second(secondFolder ? secondFolder->c_str() : "");
    return new LibraryIndex(SimpleString(folder.c_str()), &nickname, extension, 0, 1, 1, pathMatch,
                            secondFolder ? &second : nullptr, nullptr, 1, 0, nullptr, 0, 1, nullptr);
}

inline void fillItem(LibraryItemRef& item, const char* name, const char* library, const std::string& path,
                     const char* tags = "")
{
    item.name.assign(name);
    item.library.assign(library);
    item.path.assign(path.c_str());
    item.attributes.fromString(tags, true);
}

inline std::string tagsOf(const LibraryItemRef& item)
{
    SimpleString out(nullptr, SimpleString::zeroed);
    item.attributes.toString(out, true);
    return out.text();
}

// xmllint's verdict on a file (true: well-formed).
inline bool wellFormed(const std::string& path)
{
    return brastel::test::runCommand("xmllint --noout '" + path + "' 2>&1") == 0;
}

// Runs the independent index reader; one output line per element.
inline std::vector<std::string> pythonLines(const std::string& arguments)
{
    std::string output;
    const int status = brastel::test::runCommand(
        brastel::test::systemPython() + " " + brastel::test::sourcePath("tools/fixtures/library_tree.py")
            + " " + arguments,
        &output);
    EXPECT_EQ(status, 0) << arguments;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline int countOf(const std::string& text, const std::string& pattern)
{
    int count = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

} // namespace indexfixtures
