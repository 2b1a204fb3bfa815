// A layer's patch elements ("VOICE" and "MULTISAMPLE", the first two of
// each) read from an outside document into a part engine that holds its
// layers' sources, as an older (23) or current (25) patch, with every load
// flag or a partial read. The load flags must come back unchanged; what is
// written back must parse and, read into a second engine, give every place
// it carries the value it had.
#include "../tests/engine/SourcePartEngine.h"
#include "FuzzSupport.h"
#include "ValueConversions.h"

#include <cstdlib>
#include <set>

namespace {

struct Indexes : SerializationObserver {
    void attributeWritten(XmlElement&, const char*, int index) override { written.insert(index); }
    void attributeRead(XmlElement&, const char*, int) override {}
    std::set<int> written;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

SourcePartEngine& engine(int which)
{
    static SourcePartEngine engines[2];
    return engines[which];
}

int layerFirst(int l) { return PartLayout::layerFirstIndex(l); }

// Places a read leaves as they were although they are written, and the
// organ places a full read resets after them unless the layer's voice type
// is the organ (a partial read can leave the first engine with organ values
// and another voice type).
bool keptOnRead(SourcePartEngine& e, int index)
{
    for (int l = 0; l < 2; ++l) {
        const int organ = layerFirst(l) + PartLayout::kToneOffsetInOsc;
        if (index >= organ && index < organ + 29 &&
            parameterValueToIndex(e.getParameterValue(layerFirst(l) + 25)) != 3)
            return true;
    }
    for (int l = 0; l < 2; ++l) {
        const int f = layerFirst(l);
        for (int envelope : {PartLayout::kAmpEnvOffset, PartLayout::kFilterEnvOffset})
            if ((index >= f + envelope + 19 && index <= f + envelope + 23) || index == f + envelope + 16)
                return true;
        if (index == f + 13 || index == f + 269)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str(), SimpleString::reserve1024);
    XmlDocument document(&text);
    XmlElement top, root;
    if (!document.load(top) || !top.nextChild(root))
        return 0;
    SourcePartEngine& part = engine(0);
    const uint32_t flags = size & 1 ? kLoadEverything : kLoadEverything & ~kLoadValues;
    part.setLoadFlags(flags);
    part.readLayerElements(root, size & 2 ? 23 : 25);
    check(part.getLoadFlags() == flags);
    part.forget();

    SimpleString written(SimpleString::reserve1024);
    XmlDocument out(&written);
    XmlElement w;
    check(out.beginWriting(w));
    Indexes indexes;
    part.setSerializationObserver(&indexes);
    w.openTag("LAYERS");
    w.endAttributes();
    part.writeLayerElements(w);
    w.closeTag("LAYERS");
    part.setSerializationObserver(nullptr);
    check(out.close());

    XmlDocument back(&written);
    XmlElement backTop, backRoot;
    check(back.load(backTop) && backTop.nextChild(backRoot));
    SourcePartEngine& copy = engine(1);
    copy.setLoadFlags(kLoadEverything);
    copy.readLayerElements(backRoot, 25);
    copy.forget();
    for (int index : indexes.written) {
        if (keptOnRead(part, index))
            continue;
        const float a = part.getParameterValue(index), b = copy.getParameterValue(index);
        check(a == b || (a != a && b != b));
    }
    return 0;
}
