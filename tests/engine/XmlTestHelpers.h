#pragma once
// Elements for the engine's XML tests: one parsed from attribute text, and
// one written through the writer into a file, and the attributes of a
// written file's root as an independent reader sees them.
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One element parsed from its whole text.
struct ParsedText {
    explicit ParsedText(const std::string& xml) : text(xml.c_str()), doc(&text)
    {
        ok = doc.load(top) && top.nextChild(element);
    }
    SimpleString text;
    XmlDocument doc;
    XmlElement top, element;
    bool ok = false;
};

// One element <P .../> parsed from attribute text.
struct Parsed : ParsedText {
    explicit Parsed(const std::string& attributes) : ParsedText("<P " + attributes + " />") {}
};

// Writes one element (P unless another tag is given) through the writer
// into a file; the file's path. With endsAttributes the writer ends the
// attribute list itself.
template <typename F>
std::string writeElement(F&& writer, bool endsAttributes = false, const char* tag = "P")
{
    const std::string path = brastel::test::makeTempDir("enginexml") + "/params.xml";
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement w;
    EXPECT_TRUE(doc.beginWriting(w));
    w.openTag(tag);
    writer(w);
    if (!endsAttributes)
        w.endAttributes();
    w.closeTag(tag);
    EXPECT_TRUE(doc.close());
    return path;
}

// The attributes of the file's root element in document order, as python3's
// xml.etree reads them; xmllint must accept the file too.
inline std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& path)
{
    EXPECT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "' 2>&1"), 0);
    const std::string script = brastel::test::makeTempDir("xmlattrs") + "/attrs.py";
    brastel::test::writeFileBytes(script, "import sys\n"
                                          "import xml.etree.ElementTree as ET\n"
                                          "for k, v in ET.parse(sys.argv[1]).getroot().attrib.items():\n"
                                          "    print(k + '=' + v)\n");
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + path + "'", &out), 0);
    std::vector<std::pair<std::string, std::string>> attributes;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        const size_t eq = line.find('=');
        attributes.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return attributes;
}

} // namespace
