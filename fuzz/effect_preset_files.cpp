// Effect, rack, filter-module and single built-in effect presets, and the
// waveshaper element: the input is read as each kind of preset (from a text,
// and as a rack and an effect preset file), then what was read is written
// back.
#include "EffModule.h"
#include "EffectPresetFiles.h"
#include "FilterModuleParamBlock.h"
#include "FuzzSupport.h"
#include "ParameterSerializer.h"
#include "SimpleString.h"
#include "WaveshaperParamBlock.h"
#include "XmlDocument.h"

namespace {

// Plain values with texts; reads take values in a full load (flags bit 0).
class PresetEngine : public ParameterSerializer {
public:
    static constexpr int kCount = 128;

    // An index outside 0 to 127 is turned away before the element or the array is touched. A write
    // answers -1 like a refusal, so only a read tells found (1) from missing (0).
    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing, const char*, int apply,
                                float defaultValue) override
    {
        if (index < 0 || index >= kCount)
            return -1;
        if (writing) {
            element.writeFloatAttribute(key, values[index]);
            return -1;
        }
        // With bit 0 clear the element is not consulted and the stored value stays as it was.
        if (!(flags & 1))
            return -1;
        float v = defaultValue;
        const bool found = element.getFloatAttribute(key, v);
        // A missing attribute still overwrites the place with the default when apply is set; with
        // apply at 0 the read only reports whether the key was there.
        if (apply)
            values[index] = found ? v : defaultValue;
        return found ? 1 : 0;
    }
    int serializeIntParameter(XmlElement&, const char*, int, int, int, const char*) override { return -1; }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    // A null text answers 0 in both directions. Reading tests bit 0 first, so without a full load
    // the text is left alone.
    int serializeTextAttribute(XmlElement& element, const char* key, SimpleString* text, int writing,
                               const char* defaultValue, int) override
    {
        if (text == nullptr)
            return 0;
        if (writing) {
            element.writeAttribute(key, text->text());
            return 1;
        }
        return (flags & 1) && element.getAttribute(key, *text, defaultValue) ? 1 : 0;
    }
    // Replaces the whole flag word, not just bit 0, and hands back the old one; the caller must
    // keep it for restoreLoadFlags.
    uint32_t beginFullLoad() override
    {
        const uint32_t previous = flags;
        flags = 1;
        return previous;
    }
    float getParameter(int index) override { return index >= 0 && index < kCount ? values[index] : 0.0f; }
    // Answers the value given even when the index is out of range and nothing was stored.
    float setParameter(int index, int, int, float value) override
    {
        if (index >= 0 && index < kCount)
            values[index] = value;
        return value;
    }

    float values[kCount] = {};
    uint32_t flags = 0;
};

class Host : public EffectPresetHost {
public:
    // Keeps a reference, so the engine must outlive the host.
    Host(PresetEngine& e, bool masterRack) : engine(e), master(masterRack) {}
    void exchangePresetSlot(XmlElement& element, int first, bool write, bool keep) override
    {
        // The options are built afresh for each slot, so a beginFullLoad or restoreLoadFlags
        // between two slots takes effect on the next one.
        EffectSlotOptions options;
        options.fullLoad = (engine.flags & 1) != 0;
        options.keepFirstParameter = keep;
        options.masterRack = master;
        exchangeEffectSlot(element, first, write, engine, options);
    }
    void exchangePresetRack(XmlElement& element, int first, bool write, bool keep) override
    {
        exchangeEffectRack(element, first, write, keep, *this, engine, master);
    }
    uint32_t beginFullLoad() override { return engine.beginFullLoad(); }
    void restoreLoadFlags(uint32_t flags) override { engine.flags = flags; }

    PresetEngine& engine;
    bool master;
};

// The ranges overlap: rack and module share places 40 to 69, module and shaper 116 and 117, so a
// later read can replace values of an earlier one. The highest place, 127, is the last the engine
// holds.
constexpr int kRackFirst = 2;     // places 2 .. 69
constexpr int kModuleFirst = 40;  // places 40 .. 117
constexpr int kShaperFirst = 116; // places 116 .. 127

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    PresetEngine engine;
    const char* path = brastel::fuzz::inputFile(data, size, ".fxr_qdx");
    for (bool master : {false, true}) {
        Host host(engine, master);
        readEffectRackPreset(path, kRackFirst, master, host);
        // The effect starts at place 19, inside the rack's range, and is given the opposite of the
        // host's own master setting.
        readEffectPreset(path, kRackFirst + 17, !master, host);
    }
    // The calls below take the engine without a host, so bit 0 is set here directly; were it
    // clear, the engine would refuse their float reads.
    engine.flags = 1;
    for (bool skip : {false, true})
        filterModuleFromText(kModuleFirst, text, engine, skip);
    for (FilterModuleEffect effect : {FilterModuleEffect::kDistortion, FilterModuleEffect::kEq12,
                                      FilterModuleEffect::kEq2})
        filterModuleEffectFromText(effect, kModuleFirst, text, engine);
    {
        PresetDocument document(text, "WAVESHAPER");
        // The element belongs to the document, so it is used inside this block, while the document
        // still exists.
        if (document.found())
            exchangeWaveshaperXml(document.element, kShaperFirst, false, engine);
    }

    SimpleString out;
    filterModuleToText(kModuleFirst, out, engine);
    filterModuleEffectToText(FilterModuleEffect::kEq2, kModuleFirst, out, engine);
    XmlDocument writer(&out);
    XmlElement target;
    // If writing cannot begin, the rack and shaper are skipped, and so is the close.
    if (writer.beginWriting(target)) {
        Host host(engine, false);
        target.openTag("KIVOEffectRack");
        exchangeEffectRack(target, kRackFirst, true, false, host, engine, false);
        target.closeTag("KIVOEffectRack");
        target.openTag("WAVESHAPER");
        exchangeWaveshaperXml(target, kShaperFirst, true, engine);
        target.closeTag("WAVESHAPER");
        writer.close();
    }
    return 0;
}
