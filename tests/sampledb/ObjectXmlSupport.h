#pragma once
// Helpers of the library-object tests: writing an object into a text,
// reading one back, the attribute names of an element in order, and the
// outside checks of written files (xmllint and TinyXML).
#include "SampleDbObject.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <string>
#include <vector>

namespace objecttest {

inline std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// What a writer puts into a text.
inline std::string writtenBy(const std::function<void(XmlElement&)>& write)
{
    SimpleString text;
    XmlDocument document(&text);
    XmlElement writer;
    EXPECT_TRUE(document.beginWriting(writer));
    write(writer);
    return text.text();
}

inline std::string xmlOf(SampleDbObject& object)
{
    return writtenBy([&](XmlElement& writer) { object.writeXml(writer); });
}

// Hands the first top-level element of the text to a reader; the reader's
// answer, or -1 when the text does not parse.
inline int readFirstElement(const std::string& xml, const std::function<int(XmlElement&)>& read)
{
    SimpleString text(xml.c_str());
    XmlDocument document(&text);
    XmlElement top;
    if (!document.load(top))
        return -1;
    XmlElement child;
    if (!top.nextChild(child))
        return -1;
    return read(child);
}

inline int readInto(SampleDbObject& object, const std::string& xml)
{
    return readFirstElement(xml, [&](XmlElement& element) { return object.readXml(element); });
}

// Attribute names (and values) of the first top-level element, in order, as
// TinyXML sees them.
struct ParsedElement {
    std::string tag;
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::vector<std::string> children;
    bool ok = false;
};

inline ParsedElement parseFirstElement(const std::string& xml)
{
    ParsedElement out;
    TiXmlDocument document;
    document.Parse(xml.c_str());
    const TiXmlElement* root = document.FirstChildElement();
    if (document.Error() || !root)
        return out;
    out.ok = true;
    out.tag = root->Value();
    for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
        out.names.push_back(a->Name());
        out.values.push_back(a->Value());
    }
    for (const TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement())
        out.children.push_back(c->Value());
    return out;
}

inline std::string valueOf(const ParsedElement& e, const std::string& name)
{
    for (size_t i = 0; i < e.names.size(); ++i)
        if (e.names[i] == name)
            return e.values[i];
    return "<missing>";
}

// xmllint and TinyXML both accept the file.
inline void expectWellFormedFile(const std::string& path)
{
    SCOPED_TRACE(path);
    if (brastel::test::haveTool("xmllint")) {
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout " + shellQuoted(path) + " 2>&1"), 0);
    }
    TiXmlDocument document(path.c_str());
    EXPECT_TRUE(document.LoadFile()) << document.ErrorDesc();
}

inline bool writeText(const std::string& path, const std::string& text)
{
    return brastel::test::writeFileBytes(path, text);
}

inline std::string objectFileText(const std::string& body)
{
    return "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n" + body;
}

} // namespace objecttest
