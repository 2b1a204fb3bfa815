// An "lfo" preset read from an outside text into one of a part's eight LFOs, as
// the LFO preset menus read it. The first byte picks the LFO, the rest is the
// document. Only that LFO's 16 parameters may change, each stays a number inside
// 0..1, the load flags come back as they were, and what is written back parses.
#include "../tests/engine/PartEngineUnderTest.h"
#include "FuzzSupport.h"
#include "LFOModule.h"
#include "XmlDocument.h"

#include <cmath>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

PartEngineUnderTest& engine()
{
    static PartEngineUnderTest part;
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int k = data[0] % LFOModule::kLfoCount;
    const int first = LFOModule::kFirstPartParameter + LFOModule::kParameterCount * k;
    const std::string body = brastel::fuzz::inputText(data + 1, size - 1);
    SimpleString text(body.c_str(), SimpleString::reserve1024);
    PartEngineUnderTest& part = engine();
    // Neighbours on both sides hold a mark the read must not touch.
    const float mark = 0.375f;
    part.setParameter(first - 1, 0, 0, mark);
    part.setParameter(first + LFOModule::kParameterCount, 0, 0, mark);
    part.setLoadFlags(kLoadValues);
    LFOModule block;
    block.setBaseIndex(first);
    part.loadXmlPresetText(&block, first, text, "LFOModule");
    check(part.getLoadFlags() == kLoadValues);
    check(part.getParameter(first - 1) == mark);
    check(part.getParameter(first + LFOModule::kParameterCount) == mark);
    for (int i = 0; i < LFOModule::kParameterCount; ++i) {
        const float v = part.getParameter(first + i);
        check(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
    }
    SimpleString written;
    {
        XmlDocument out(&written);
        XmlElement w;
        check(out.beginWriting(w));
        w.openTag("LFOModule");
        block.serializeXml(w, first, 1, &part);
        w.closeTag("LFOModule");
        check(out.close());
    }
    XmlDocument back(&written);
    XmlElement top, root;
    check(back.load(top) && top.nextChild(root));
    return 0;
}
