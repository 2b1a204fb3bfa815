// A part's module presets and waveform lists read from outside texts: an
// envelope, granular settings, a whole voice, a waveform table's names and a
// waveform bundle's member list. The first byte picks the reader, the rest
// is the document. Each reader must leave the load flags as it promises, and
// what is written back afterwards must parse.
#include "../tests/engine/PartEngineUnderTest.h"
#include "FuzzSupport.h"
#include "StringList.h"
#include "XmlDocument.h"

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

void checkParses(const SimpleString& text)
{
    if (text.isEmpty())
        return;
    SimpleString copy(text.text());
    XmlDocument document(&copy);
    XmlElement top, root;
    check(document.load(top) && top.nextChild(root));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int choice = data[0] % 5;
    const int layer = (data[0] / 5) % 3;  // 2: no such layer
    const std::string body = brastel::fuzz::inputText(data + 1, size - 1);
    SimpleString text(body.c_str(), SimpleString::reserve1024);
    PartEngineUnderTest& part = engine();
    const uint32_t flags = data[0] & 0x80 ? kLoadValues : 0x40u;
    part.setLoadFlags(flags);
    SimpleString written;
    switch (choice) {
    case 0: {
        const int id = layer == 0 ? 173 : layer == 1 ? 2298 : 12345;
        part.envelopeFromText(id, text);
        check(part.getLoadFlags() == flags);
        part.envelopeToText(id, written);
        checkParses(written);
        break;
    }
    case 1:
        part.granularityFromText(layer, text);
        check(part.getLoadFlags() == flags);
        part.granularityToText(layer, written);
        checkParses(written);
        break;
    case 2:
        part.voiceModuleFromText(layer, text);
        check(part.getLoadFlags() == (layer < 2 ? 0xcfffffffu : flags));
        check(part.isLoading() == 0);
        part.voiceModuleToText(layer, written);
        checkParses(written);
        break;
    case 3: {
        XmlDocument document(&text);
        XmlElement top, root;
        if (!document.load(top) || !top.nextChild(root))
            return 0;
        const int code = int(size % 9) - 4;  // -4 .. 4, two codes unknown
        part.waveformTableXml(root, layer, 0, code);
        check(part.getLoadFlags() == flags);
        XmlDocument out(&written);
        XmlElement w;
        check(out.beginWriting(w));
        w.openTag("WAVES");
        part.waveformTableXml(w, layer, 1, code);
        w.endAttributes();
        w.closeTag("WAVES");
        check(out.close());
        checkParses(written);
        break;
    }
    default: {
        StringList names;
        names.addCString("old");
        const bool loaded = part.readWaveformBundleList(brastel::fuzz::inputFile(data + 1, size - 1, ".wfbarmd"), names);
        check(loaded || names.count() == 0);
        break;
    }
    }
    return 0;
}
