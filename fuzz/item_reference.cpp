// Item references and thinning rules as patches store them: each element of
// the document is read as both, then written and read again.
#include "FuzzSupport.h"
#include "LibraryItemRef.h"
#include "ThinRule.h"
#include "XmlDocument.h"

namespace {

// Reads one element as an item and as a rule, writes both under a "T" tag and parses that text
// into fresh objects. The entry point starts it at depth 0 for each top-level element, and it
// calls itself for children.
void readElement(XmlElement& element, int depth)
{
    LibraryItemRef item;
    item.serializeXml(element, 0, 1, nullptr);
    LibraryItemRef::readIndexAttributes(&item, element, 1);
    ThinRule rule(true);
    rule.serialize(element, false, "ThinRule");
    rule.keepsZone(0, 127);

    SimpleString text;
    XmlDocument output(&text);
    XmlElement writer;
    if (output.beginWriting(writer)) {
        writer.openTag("T");
        // Written before endAttributes, the item becomes attributes of T, while the rule follows
        // as a child; the read below relies on that split.
        item.serializeXml(writer, 1, 1, nullptr);
        writer.endAttributes();
        rule.serialize(writer, true, "ThinRule");
        writer.closeTag("T");
    }
    XmlDocument input(&text);
    XmlElement top, child;
    if (input.load(top) && top.nextChild(child)) {
        LibraryItemRef back;
        back.serializeXml(child, 0, 1, nullptr);
        XmlElement ruleElement;
        if (child.nextChild(ruleElement)) {
            ThinRule backRule(false);
            backRule.serialize(ruleElement, false, "ThinRule");
        }
    }

    XmlElement inner;
    // Depths 0 to 3 are read; at 3 the test fails before nextChild, bounding recursion however
    // deeply the input nests.
    while (depth < 3 && element.nextChild(inner))
        readElement(inner, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    XmlDocument document(&text);
    XmlElement top, element;
    if (document.load(top))
        while (top.nextChild(element))
            readElement(element, 0);
    document.close();
    return 0;
}
