// A stack preset from outside: any bytes, read as the Stack page reads a preset file
// (only a "StackRamps" root; every "SplitPart" with its defaults, parts outside 0-7
// skipped). Whatever was read, every zone the audio thread is handed lies on the axis
// with its ramps inside it, and the stack written out again reads back as a preset
// holding the same parts.
#include "FuzzSupport.h"
#include "InputMapper.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstring>

namespace {

bool readStackPresetRoot(SimpleString& text, StackZoneSet& set)
{
    XmlDocument document(&text);
    XmlElement top, root;
    if (!document.load(top) || !top.nextChild(root) || std::strcmp(root.name.text(), "StackRamps") != 0)
        return false;
    int snapshot = -1;
    InputMapper::readZones(set, root, snapshot);
    return true;
}

bool zoneInside(const StackZone& z)
{
    if (z.bar < 0)
        return true;
    const int width = z.right - z.left;
    return z.left >= 0 && z.right <= 128 && width >= 1 && z.leftRamp >= 0 && z.leftRamp <= width - 1 &&
           z.rightRamp >= 0 && z.rightRamp <= width - z.leftRamp - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    StackZoneSet set;
    if (!readStackPresetRoot(text, set))
        return 0;
    InputMapper mapper(nullptr, 1);
    mapper.replaceZones(set);
    for (int p = 0; p < InputMapper::kPartCount; ++p)
        if (!zoneInside(mapper.publishedZone(p)) || mapper.publishedZone(p) != mapper.getZone(p))
            __builtin_trap();

    SimpleString written;
    {
        XmlDocument document(&written);
        XmlElement root;
        document.beginWriting(root);
        InputMapper::writeZones(mapper.zoneSet(), root, 0);
        document.close();
    }
    StackZoneSet again;
    if (!readStackPresetRoot(written, again))
        __builtin_trap();
    // Parts outside the stack are not written: they read back as outside it.
    for (int p = 0; p < InputMapper::kPartCount; ++p) {
        const StackZone kept = mapper.getZone(p);
        if (kept.bar >= 0 ? again.zones[p] != kept : again.zones[p].bar >= 0)
            __builtin_trap();
    }
    return 0;
}
