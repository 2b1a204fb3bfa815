// A part's LFO set read from an outside element, at the current version and
// at the six-LFO version, with the value and custom-control flags. The flags
// and the observer must come back as they were, and what is written back
// must parse and read back to the same values.
#include "../tests/engine/PartEngineUnderTest.h"
#include "FuzzSupport.h"
#include "XmlDocument.h"

#include <cstdlib>

namespace {

constexpr int kFirst = 2169;

struct Observer : SerializationObserver {
    void attributeWritten(XmlElement&, const char*, int) override {}
    void attributeRead(XmlElement&, const char*, int) override {}
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

PartEngineUnderTest& engine(int which)
{
    static PartEngineUnderTest engines[2];
    return engines[which];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement root, element;
    if (!document.load(root) || !root.nextChild(element))
        return 0;
    PartEngineUnderTest& part = engine(0);
    const uint32_t flags = size & 1 ? kLoadValues | kLoadCustomControls : kLoadValues;
    part.setLoadFlags(flags);
    Observer observer;
    part.setSerializationObserver(&observer);
    part.lfoSetXml(element, kFirst, 0, size & 2 ? 24 : 25);
    check(part.getLoadFlags() == flags && part.getSerializationObserver() == &observer);
    part.setSerializationObserver(nullptr);

    SimpleString written(SimpleString::reserve1024);
    XmlDocument out(&written);
    XmlElement w;
    check(out.beginWriting(w));
    w.openTag("LFO_SET");
    part.lfoSetXml(w, kFirst, 1, -1);
    w.closeTag("LFO_SET");
    check(out.close());
    XmlDocument back(&written);
    XmlElement backRoot, backElement;
    check(back.load(backRoot) && backRoot.nextChild(backElement));
    PartEngineUnderTest& copy = engine(1);
    copy.setLoadFlags(kLoadValues);
    copy.lfoSetXml(backElement, kFirst, 0, 25);
    for (int p = kFirst; p < kFirst + 128; ++p) {
        const float a = part.getParameter(p), b = copy.getParameter(p);
        check(a == b || (a != a && b != b));
    }
    return 0;
}
