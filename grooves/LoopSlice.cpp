/*
 * Sets the defaults of a slice, its voice settings and its parameter sets, and moves them to and
 * from XML attributes. A slice is first made with defaults and then filled from its element, so
 * what the XML doesn't carry, such as the gain and the alternate range, stays at its default. Both
 * parameter sets share one pair of helpers for their eight values, and a slice passes a TSP child
 * on to its own settings.
 */
#include "LoopSlice.h"

#include "XmlDocument.h"

#include <cstdio>

namespace {

// The single-precision float nearest to 0.17.
constexpr float kPoint17 = 0.17f;

void readFloat(const XmlElement& element, const char* key, float& value, float fallback)
{
    element.getFloatAttribute(key, value, &fallback);
}

void readInt(const XmlElement& element, const char* key, int32_t& value, int fallback)
{
    int v = 0;
    element.getIntAttribute(key, v, &fallback);
    value = v;
}

// "P1" to "P8", each keeping its value when missing.
void readParameters(const XmlElement& element, float* p)
{
    char key[16];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(key, sizeof key, "P%d", i + 1);
        element.getFloatAttribute(key, p[i]);
    }
}

void writeParameters(XmlElement& element, const float* p)
{
    char key[16];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(key, sizeof key, "P%d", i + 1);
        element.writeFloatAttribute(key, p[i]);
    }
}

} // namespace

void SliceVoiceSettings::reset()
{
    st = 0.0f;
    gain = 1.0f;
    pt = 0.5f;
    lv = 0.75f;
    pn = 0.5f;
    ch = 1;
    ak = 0.0f;
    dc = 1.0f;
}

void SliceTspSettings::reset()
{
    static const float defaults[8] = {0.5f, 0.0f, 0.5f, 0.5f, kPoint17, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        p[i] = defaults[i];
    ts = 1;
    scale = 1.0f;
}

// The parameters are read only when TS is non-zero and otherwise stay as they were; an element
// without TS counts as 0.
void SliceTspSettings::readXml(const XmlElement& element)
{
    readInt(element, "TS", ts, 0);
    if (ts != 0)
        readParameters(element, p);
}

// Leaves the attribute list open for the caller to end, unlike LoopParamSet::writeXml, which ends
// it itself.
void SliceTspSettings::writeXml(XmlElement& element) const
{
    element.writeIntAttribute("TS", ts);
    writeParameters(element, p);
}

// Compares exactly, without tolerance, and the negated test makes a NaN differ even from itself.
// The scale takes no part.
int SliceTspSettings::differs(const SliceTspSettings& other) const
{
    if (ts != other.ts)
        return 1;
    for (int i = 0; i < 8; ++i)
        if (!(p[i] == other.p[i]))
            return 1;
    return 0;
}

void LoopParamSet::reset()
{
    static const float defaults[8] = {1.0f, 1.0f, 0.5f, 0.5f, kPoint17, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        p[i] = defaults[i];
    s = 0;
}

// Missing attributes leave the current values alone, so an element with only P3 changes p[2] and
// nothing else.
void LoopParamSet::readXml(const XmlElement& element)
{
    int value = s;
    if (element.getIntAttribute("S", value))
        s = value;
    readParameters(element, p);
}

void LoopParamSet::writeXml(XmlElement& element) const
{
    element.writeIntAttribute("S", s);
    writeParameters(element, p);
    element.endAttributes();
}

void LoopSlice::init(int32_t beginFrame, int32_t endFrame)
{
    begin = beginFrame;
    end = endFrame;
    sliceClass = 0;
    lk = 0;
    ac = 1;
    voice.reset();
    sz = 1.0f;
    // Negative means no alternate range, since 0 is a usable first frame; getPlayRange relies on
    // this.
    altBegin = -1;
    altEnd = 0;
    tsp.reset();
    mod = 0;
}

LoopSlice LoopSlice::make(int32_t beginFrame, int32_t endFrame)
{
    LoopSlice slice;
    slice.init(beginFrame, endFrame);
    return slice;
}

// altBegin alone decides. A slice from 100 to 200 with altBegin -1 gives 100 to 200 and returns 0;
// with an alternate range of 0 to 50 it gives that and returns 1.
int LoopSlice::getPlayRange(int32_t* outBegin, int32_t* outEnd) const
{
    if (altBegin >= 0) {
        *outBegin = altBegin;
        *outEnd = altEnd;
        return 1;
    }
    *outBegin = begin;
    *outEnd = end;
    return 0;
}

LoopSlice LoopSlice::readXml(const XmlElement& element)
{
    LoopSlice slice = make();
    int value = 0;
    // START is tried only when BEGIN is absent; the writer puts out BEGIN alone.
    if (element.getIntAttribute("BEGIN", value) || element.getIntAttribute("START", value))
        slice.begin = value;
    if (element.getIntAttribute("END", value))
        slice.end = value;
    readInt(element, "CLASS", slice.sliceClass, 0);
    // Must follow CLASS, whose value is the fallback: CLASS 3 without MOD gives a mod of 3.
    readInt(element, "MOD", slice.mod, slice.sliceClass);
    readInt(element, "LK", slice.lk, 0);
    readInt(element, "AC", slice.ac, 1);
    readFloat(element, "AK", slice.voice.ak, 0.0f);
    readFloat(element, "DC", slice.voice.dc, 1.0f);
    readFloat(element, "LV", slice.voice.lv, 0.75f);
    readFloat(element, "PT", slice.voice.pt, 0.5f);
    readFloat(element, "SZ", slice.sz, 1.0f);
    readFloat(element, "PN", slice.voice.pn, 0.5f);
    readInt(element, "CH", slice.voice.ch, 1);
    readFloat(element, "ST", slice.voice.st, 0.0f);
    XmlElement child;
    while (element.nextChild(child))
        if (child.name.compare("TSP") == 0)
            slice.tsp.readXml(child);
    return slice;
}

void LoopSlice::writeXml(XmlElement& element, int classOverride) const
{
    element.writeIntAttribute("BEGIN", begin);
    element.writeIntAttribute("END", end);
    // -1 stands for no override, so it can't be forced as a class, while -2 can. MOD keeps the
    // slice's own value either way.
    element.writeIntAttribute("CLASS", classOverride != -1 ? classOverride : sliceClass);
    element.writeIntAttribute("MOD", mod);
    element.writeIntAttribute("LK", lk);
    element.writeIntAttribute("AC", ac);
    element.writeFloatAttribute("AK", voice.ak);
    element.writeFloatAttribute("DC", voice.dc);
    element.writeFloatAttribute("LV", voice.lv);
    element.writeFloatAttribute("PT", voice.pt);
    element.writeFloatAttribute("PN", voice.pn);
    element.writeIntAttribute("CH", voice.ch);
    element.writeFloatAttribute("ST", voice.st);
    element.writeFloatAttribute("SZ", sz);
    // The slice's own attributes have to be finished before a child element is opened.
    element.endAttributes();
    if (tsp.ts != 0) {
        element.openTag("TSP");
        tsp.writeXml(element);
        element.endAttributes();
        element.closeTag("TSP");
    }
}
