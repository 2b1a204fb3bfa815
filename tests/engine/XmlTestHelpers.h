#pragma once
// Elements for the engine's XML tests: one parsed from attribute text, and
// one written through the writer into a file.
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One element <P .../> parsed from attribute text.
struct Parsed {
    explicit Parsed(const std::string& attributes) : text(("<P " + attributes + " />").c_str()), doc(&text)
    {
        ok = doc.load(top) && top.nextChild(element);
    }
    SimpleString text;
    XmlDocument doc;
    XmlElement top, element;
    bool ok = false;
};

// Writes one element P through the writer into a file; the file's path.
// With endsAttributes the writer ends the attribute list itself.
template <typename F>
std::string writeElement(F&& writer, bool endsAttributes = false)
{
    const std::string path = brastel::test::makeTempDir("enginexml") + "/params.xml";
    XmlDocument doc;
    doc.path.assign(path.c_str());
    XmlElement w;
    EXPECT_TRUE(doc.beginWriting(w));
    w.openTag("P");
    writer(w);
    if (!endsAttributes)
        w.endAttributes();
    w.closeTag("P");
    EXPECT_TRUE(doc.close());
    return path;
}

} // namespace
