// XML documents: parsing a text, then walking every element and reading every
// attribute as text, integer and float, as the loaders of settings do.
#include "FuzzSupport.h"
#include "XmlDocument.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    XmlDocument document(&text);
    XmlElement top;
    if (document.load(top))
        walk(top, 0);
    document.close();
    return 0;
}
