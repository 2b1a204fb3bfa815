// XML documents: parsing a text, then walking every element and reading every
// attribute as text, integer and float, as the loaders of settings do. Each
// input also checks the depth guard against the parser itself: the depth it
// predicts must be the depth of the tree TinyXML builds (which keeps the nodes
// read before an error).
#include "FuzzSupport.h"
#include "XmlDocument.h"
#include "XmlNesting.h"

#include <tinyxml.h>

#include <string>

namespace {

void walk(const XmlElement& element, int depth)
{
    SimpleString name, value;
    for (int i = 0; element.attributeAt(i, name, value); ++i) {
        int number = 0;
        float real = 0.0f;
        element.getIntAttribute(name, number);
        element.getFloatAttribute(name, real);
    }
    XmlElement child;
    while (element.nextChild(child))
        walk(child, depth + 1);
    int counter = 0;
    XmlElement found;
    element.findDescendant("a", counter, 1, 2, depth, found);
}

int treeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToElement()) {
            int depth = 1 + treeDepth(child);
            if (depth > deepest)
                deepest = depth;
        }
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = brastel::fuzz::inputText(data, size);

    // Fuzzed inputs of a few kilobytes nest at most some thousand levels,
    // which the parser survives here; the deeper regression inputs only go
    // through the guard.
    int predicted = xmlNestingDepth(input.c_str(), 4096);
    if (predicted >= 0) {
        std::string padded = input + std::string(3, '\0');
        TiXmlDocument raw;
        raw.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        // The guard may count a level the parser then drops (text it gives
        // up on part-way); what must never happen is a tree deeper than the
        // guard predicted, since that depth is what it refuses on.
        if (treeDepth(&raw) > predicted)
            __builtin_trap();
    }

    SimpleString text(input.c_str());
    XmlDocument document(&text);
    XmlElement top;
    if (document.load(top))
        walk(top, 0);
    document.close();
    return 0;
}
