// A part's patch element read from an outside document (the first
// "SYNTHENG" under an engine element, or the element itself) into a part
// engine with every load flag, with the partial flags, or with values only.
// The load flags must come back unchanged and the loading flag down; the
// eight scene controls must be 0; what is written back must parse and, read
// into a second engine, give the part's own settings the values they had.
#include "../tests/engine/PatchPartEngine.h"
#include "FuzzSupport.h"

#include <cstdlib>

namespace {

using PatchPart = PatchPartEngine;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

PatchPart& engine(int which)
{
    static PatchPart engines[2];
    return engines[which];
}

// The part's own settings a read takes back as written ("pbcut" is written
// only; the custom-control and scene values are offered, not applied; the
// controller's switches set off more than their value).
bool comparable(int index)
{
    return index != 2502 && index != 2544 && index != 2545 && index != 2546 && index < 2552;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement top, root;
    if (!document.load(top) || !top.nextChild(root))
        return 0;
    PatchPart& part = engine(0);
    const uint32_t choices[3] = {kLoadEverything, 0xeffffffeu, kLoadValues};
    const uint32_t flags = choices[size % 3];
    part.setLoadFlags(flags);
    part.loadXml(root, flags, nullptr);
    check(part.getLoadFlags() == flags);
    check(part.isLoading() == 0);
    for (int k = 0; k < 8; ++k)
        check(part.getParameterValue(2625 + k) == 0.0f);
    part.forget();

    SimpleString written(SimpleString::reserve1024);
    part.writePatch(written);
    PatchPart& copy = engine(1);
    check(copy.readPatch(written, kLoadEverything));
    copy.forget();
    for (int index = 2474; index < 2552; ++index) {
        if (!comparable(index))
            continue;
        const float a = part.getParameterValue(index), b = copy.getParameterValue(index);
        check(a == b || (a != a && b != b));
    }
    return 0;
}
