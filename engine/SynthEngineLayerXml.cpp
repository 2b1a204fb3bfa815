// A layer's elements in a patch: the voice element with its filter,
// waveshaper, oscillator, envelope and rack children; the envelope attribute
// list every envelope element carries; the rack element; and the layer's
// sample-playback element with its thinning and sound-source references.
// Older patches (data version below 24) kept the sampled instruments and the
// sample-playback places inside the oscillator element; those are still read.
#include "SynthEngine.h"

#include "CustomControlRouting.h"
#include "EngineObservers.h"
#include "FilterModuleParamBlock.h"
#include "HarmonicsParamBlock.h"
#include "MultisampleParamBlock.h"
#include "OrganSettings.h"
#include "OscParamBlock.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "SynthLayer.h"
#include "ThinRule.h"
#include "ValueConversions.h"
#include "WaveBank.h"
#include "WaveshaperParamBlock.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstring>

namespace {

// Load flags of the layer elements.
constexpr uint32_t kFlagOctave = 0x80;
constexpr uint32_t kFlagAmplitude = 0x200;
constexpr uint32_t kFlagRacks = 0x400;
constexpr uint32_t kFlagFilter = 0x800;
constexpr uint32_t kFlagEnvelopes = 0x1000;
constexpr uint32_t kFlagThinSwitch = 0x4000;
constexpr uint32_t kFlagSources = 0x8000;

// Engine features.
constexpr int kFeatureFilter = 0x800;
constexpr int kFeatureGranular = 0x10000;
constexpr int kFeatureFm = 0x20000;
constexpr int kFeatureWaveshaper = 0x40000;

// Patches from this data version on keep their sources in the sample
// playback element.
constexpr int kSourcesInMultisampleVersion = 24;

// Oscillator type steps.
constexpr int kStepOwnTable = 8000;
// Steps from here up number the shared waveforms, and where each group starts depends on the
// bundle size. oscillatorTypeKind turns a step into a kind and entry, and readWriteOscillator does
// the reverse when it finds a stored name.
constexpr int kStepBundle = 9000;
constexpr int kStepSampled = 10000;
constexpr int kOrganVoiceType = 3;

// Places of the layer.
constexpr int kPlaceType = 0;
constexpr int kPlaceLevel = 1;
constexpr int kPlaceGlide = 13;
constexpr int kPlaceVoiceType = 25;
// First of four consecutive places, 142 to 145, one for each harmonic. A harmonic's table is
// written only while its place holds kHarmonicWaveStep.
constexpr int kPlaceHarmonicWave = 142;
constexpr int kHarmonicWaveStep = 5;
constexpr int kPlaceAuxLevel = 267;
constexpr int kPlaceAuxRouting = 268;
constexpr int kPlaceLinked = 269;
constexpr int kPlaceLayerSwitch = 196;
// A whole parameter index, not an offset: unlike the places above it is used without adding the
// layer's first index.
constexpr int kGlideV2 = 2551;

// Sample-playback places (from the group's first index).
constexpr int kMsThinning = 25;
constexpr int kMsThinSwitch = 26;
constexpr int kMsReverse = 28;
// First of four consecutive places, 5 to 8, one for each sample layer; computeLayerThinRule reads
// them as on/off flags.
constexpr int kMsActive = 5;
constexpr float kOn = 0.01f;

// One attribute of an element: place, default, step form, the load flag
// a read needs (0: none), an alternate key.
struct Attribute {
    // Counted from the layer's first index. The same number selects the attribute's key in
    // OscParamBlock's list, so changing it changes both the parameter and the name in the patch.
    int place;
    float defaultValue;
    // When true the value is exchanged as an integer step and the default below is converted to a
    // step first.
    bool step;
    uint32_t readFlag;
    const char* alternateKey;
};

constexpr Attribute kOscCore[] = {
    {2, 0.0f, false, 0, nullptr},  {3, 0.0f, false, 0, nullptr},   {4, 1.0f, false, 0, nullptr},
    {5, 1.0f, false, 0, nullptr},  {6, 0.5f, false, 0, nullptr},   {7, 0.5f, false, 0, nullptr},
    {8, 0.02f, true, 0, nullptr},  {14, 0.0f, false, 0, nullptr},  {15, 0.0f, false, 0, nullptr},
    {12, 0.0f, false, kFlagOctave, nullptr}, {9, 0.0f, false, 0, nullptr}, {1, 0.0f, false, 0, nullptr},
    {11, 0.5f, false, 0, nullptr}, {13, 0.0f, false, 0, nullptr},  {10, 1.0f, false, 0, nullptr},
    {31, 0.0f, false, 0, nullptr}, {28, 0.0f, false, 0, nullptr},  {29, 0.5f, false, 0, nullptr},
    {30, 1.0f, false, 0, nullptr}, {16, 0.0f, false, 0, nullptr},  {17, 0.0f, false, 0, nullptr},
};
// Exchanged only by an engine with kFeatureFm; without it these attributes are neither written nor
// read.
constexpr Attribute kOscFm[] = {
    {79, 0.0f, false, 0, nullptr}, {80, 0.0f, false, 0, nullptr}, {81, 0.0f, false, 0, nullptr},
    {82, 0.0f, false, 0, nullptr}, {83, 0.0f, false, 0, nullptr}, {84, 0.0f, false, 0, nullptr},
    {85, 0.0f, false, 0, nullptr}, {90, 0.0f, false, 0, nullptr}, {91, 0.0f, false, 0, nullptr},
    {86, 0.0f, false, 0, nullptr}, {92, 0.0f, false, 0, nullptr}, {93, 0.0f, false, 0, nullptr},
    {94, 0.0f, false, 0, nullptr}, {87, 0.0f, false, 0, nullptr}, {88, 0.0f, false, 0, nullptr},
    {89, 0.0f, false, 0, nullptr},
};
// Despite having a table of their own, these places depend on kFeatureGranular, the same feature
// as kGranular.
constexpr Attribute kOscUnison[] = {
    {95, 0.0f, false, 0, nullptr}, {96, 0.0f, false, 0, nullptr},  {97, 0.0f, false, 0, nullptr},
    {98, 0.0f, false, 0, nullptr}, {99, 0.04f, false, 0, nullptr}, {100, 0.0f, false, 0, nullptr},
    {101, 0.0f, false, 0, nullptr},
};
constexpr Attribute kOscLast[] = {
    {18, 0.0f, false, 0, nullptr},  {19, 1.0f, false, 0, nullptr}, {20, 0.0f, false, 0, nullptr},
    {21, 0.0f, false, 0, nullptr},  {22, SynthLayer::kUnityAmplitude, false, kFlagAmplitude, nullptr},
    {24, 0.04f, false, 0, nullptr}, {23, 0.0f, false, 0, nullptr}, {25, 0.0f, false, 0, nullptr},
    {26, 0.0f, false, 0, "Osc30_"}, {27, 0.0f, false, 0, nullptr},
};
constexpr Attribute kGranular[] = {
    {150, 0.0f, false, 0, nullptr}, {151, 0.0f, false, 0, nullptr}, {152, 0.0f, false, 0, nullptr},
    {153, 0.0f, false, 0, nullptr}, {154, 0.0f, false, 0, nullptr}, {155, 1.0f, false, 0, nullptr},
    {156, 0.0f, false, 0, nullptr}, {158, 0.0f, false, 0, nullptr}, {159, 0.0f, false, 0, nullptr},
    {157, 1.0f, false, 0, nullptr}, {160, 0.5f, false, 0, nullptr}, {162, 0.0f, false, 0, nullptr},
    {163, 0.0f, true, 0, nullptr},  {161, 0.0f, false, 0, nullptr}, {164, 1.0f, false, 0, nullptr},
};

// The envelope attribute list: key, place, default, applied on reading,
// alternate key.
struct EnvelopeAttribute {
    const char* key;
    int place;
    float defaultValue;
    bool applied;
    const char* alternateKey;
};
// Places 19 to 23 are the five stage controls that publishEnvelopeStages derives from the
// envelope's shape. They are written for the record but marked as not applied, so that on reading
// the shape remains their source. Place 16 is likewise written and not applied.
constexpr EnvelopeAttribute kEnvelope[] = {
    {"a", 24, 0.0f, true, nullptr},       {"h", 25, 0.0f, true, nullptr},      {"d", 26, 0.0f, true, nullptr},
    {"r", 28, 0.0f, true, nullptr},       {"attk", 19, 0.0f, false, nullptr},  {"hold", 20, 0.0f, false, nullptr},
    {"decy", 21, 0.0f, false, nullptr},   {"sust", 22, 0.0f, false, nullptr},  {"rels", 23, 0.0f, false, nullptr},
    {"smp", 1, 0.0f, true, nullptr},      {"lp", 3, 0.0f, true, "loop"},       {"sync", 11, 0.0f, true, nullptr},
    {"spd", 8, 0.5f, true, nullptr},      {"trgMd", 12, 0.0f, true, nullptr},  {"velsens", 13, 0.0f, true, nullptr},
    {"mglvls", 17, 0.0f, true, nullptr},  {"mgcrvs", 18, 0.0f, true, nullptr}, {"dpt", 7, 0.0f, true, "dpth"},
    {"chsTrg", 16, 0.0f, false, nullptr}, {"atchs", 15, 0.0f, true, nullptr},
};

// Sample playback: the four sample layers' places, then the rest in order.
struct MultisampleAttribute {
    int place;
    float defaultValue;
};
// Place 26, the thinning switch, is left out on purpose because reading it depends on a load flag;
// readWriteMultisample handles it separately. Place 25 is not exchanged here either.
constexpr MultisampleAttribute kMultisampleTail[] = {
    {20, 0.75f}, {21, 0.75f}, {22, 1.0f}, {23, 0.5f}, {24, 0.02f}, {29, 0.0f}, {30, 0.02f},
    {27, 0.0f},  {32, 1.0f},  {28, 0.0f}, {31, 0.0f},
};
// Each entry is the place for the first sample layer, and the other three follow it directly. The
// entry at 5 therefore stands for places 5, 6, 7 and 8, all with default 1.
constexpr MultisampleAttribute kMultisampleLayers[] = {{0, 0.75f}, {5, 1.0f}, {10, 0.0f}, {15, 0.0f}};

// The oscillator's waveform tables by element, then the four harmonics'.
struct WaveformTable {
    const char* tag;
    int code;
};
// The codes are negative because waveformTableXml takes the harmonics' tables as 0 to 3 through
// the same argument.
constexpr WaveformTable kWaveformTables[] = {{"WAVES", -1}, {"FMWAVES", -2}, {"AMWAVES", -3}};
constexpr int kHarmonicWaveTables = 4;

// The position in this array is the source kind used by the slot functions. Kinds 1 and 2 are the
// ones older patches named RELEASE_IM and LEGATO_IM.
constexpr const char* kSourceElements[3] = {"MS_IM_0", "MS_IM_1", "MS_IM_2"};

bool named(const XmlElement& e, const char* tag) { return std::strcmp(e.name.text(), tag) == 0; }

// The source kind of a "MS_IM_k" name; -1 for any other name.
int sourceElementKind(const XmlElement& e)
{
    for (int k = 0; k < 3; ++k)
        if (named(e, kSourceElements[k]))
            return k;
    return -1;
}

const char* oscKey(int place) { return OscParamBlock::lists().keys.textAt(place); }
const char* multisampleKey(int place) { return MultisampleParamBlock::lists().keys.textAt(place); }

} // namespace

// ---- attribute helpers

void SynthEngine::exchangeLayerFloat(XmlElement& xml, const char* key, int index, int writing, float defaultValue,
                                     uint32_t readFlag, const char* alternateKey)
{
    // The flag limits reading only. A read that is not allowed returns before touching the
    // parameter, so it keeps its present value instead of falling back to the default.
    if (!writing && readFlag != 0 && !hasLoadFlag(readFlag))
        return;
    serializeFloatParameter(xml, key, index, writing, alternateKey, 1, defaultValue);
}

namespace {

// Exchanges a table of places in table order, which is also the order of the attributes in a
// written element. A read blocked by its flag skips just that entry and leaves the parameter as it
// was.
void exchangeAttributes(SynthEngine& engine, XmlElement& xml, int first, int writing, const Attribute* list, int n)
{
    for (int i = 0; i < n; ++i) {
        const Attribute& a = list[i];
        if (!writing && a.readFlag != 0 && !engine.hasLoadFlag(a.readFlag))
            continue;
        if (a.step)
            engine.serializeIntParameter(xml, oscKey(a.place), first + a.place, parameterValueToIndex(a.defaultValue),
                                         writing, a.alternateKey);
        else
            engine.serializeFloatParameter(xml, oscKey(a.place), first + a.place, writing, a.alternateKey, 1,
                                           a.defaultValue);
    }
}

// Takes the length from the array type, so a table can grow without a count to keep in step. The
// call inside passes six arguments and so reaches the plain function above, not this template
// again.
template <size_t N>
void exchangeAttributes(SynthEngine& engine, XmlElement& xml, int first, int writing, const Attribute (&list)[N])
{
    exchangeAttributes(engine, xml, first, writing, list, static_cast<int>(N));
}

} // namespace

// ---- "VOICE"

void SynthEngine::readWriteVoiceModule(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                                       int version)
{
    exchangeLayerFloat(xml, "pauxl", first + kPlaceAuxLevel, writing, 0.0f, kFlagRacks);
    exchangeLayerFloat(xml, "pauxipof", first + kPlaceAuxRouting, writing, 0.0f, kFlagRacks);
    // The linked-voices switch is stored only by the observer that keeps it.
    SerializationObserver* observer = getSerializationObserver();
    if (writing) {
        if (observer != nullptr)
            observer->attributeWritten(xml, "linkvs", first + kPlaceLinked);
    } else {
        // Cleared before the observer looks at the element, so that a full load without an
        // observer, or without the attribute, does not keep the switch of the previous patch.
        if (isFullLoad())
            setParameter(first + kPlaceLinked, 0, 0, 0.0f);
        if (observer != nullptr)
            observer->attributeRead(xml, "linkvs", first + kPlaceLinked);
    }
    SynthLayer* own = this->layer(layer);

    if (writing) {
        // Ends the attribute part of VOICE. Anything stored as an attribute of this element has to
        // be exchanged above, before the first child is opened.
        xml.endAttributes();
        if (hasFeature(kFeatureFilter)) {
            xml.openTag("FILTER");
            exchangeFilterModuleXml(xml, first + PartLayout::kFilterModuleOffset, true, *this, false);
            xml.closeTag("FILTER");
        }
        if (hasFeature(kFeatureWaveshaper)) {
            xml.openTag("WAVESHAPER");
            exchangeWaveshaperXml(xml, first + PartLayout::kWaveshaperOffset, true, *this);
            xml.closeTag("WAVESHAPER");
        }
        xml.openTag("OSC");
        readWriteOscillator(xml, first, layer, 1, resolver, version);
        xml.closeTag("OSC");
        if (hasFeature(kFeatureFilter)) {
            xml.openTag("FENV");
            // A layer without this shape still writes an FENV element, just an empty one; its
            // attributes must be ended here because readXml is not there to write anything.
            if (own != nullptr && own->filterEnvelopeShapes[0])
                own->filterEnvelopeShapes[0]->readXml(xml, true);
            else
                xml.endAttributes();
            xml.closeTag("FENV");
            xml.openTag("FENVPARAMS");
            readWriteEnvelopeKeys(xml, first + PartLayout::kFilterEnvOffset, 1);
            xml.closeTag("FENVPARAMS");
        }
        xml.openTag("AENV");
        if (own != nullptr)
            own->layerEnvelope.readXml(xml, true);
        else
            xml.endAttributes();
        xml.closeTag("AENV");
        xml.openTag("AENVPARAMS");
        // Has to come before readWriteEnvelopeKeys, which ends the element's attributes itself
        // when writing.
        serializeFloatParameter(xml, "onOff", first + kPlaceLayerSwitch, 1, nullptr, 1, 1.0f);
        readWriteEnvelopeKeys(xml, first + PartLayout::kAmpEnvOffset, 1);
        xml.closeTag("AENVPARAMS");
        xml.openTag("EFFRACK");
        readWriteEffectModule(xml, first + PartLayout::kLayerRackOffset, 1, 0);
        xml.closeTag("EFFRACK");
        return;
    }

    XmlElement child;
    // Children are recognised by name, so their order in the patch does not matter at this level.
    // A child whose feature or load flag is absent is passed over without changing the layer.
    while (xml.nextChild(child)) {
        if (named(child, "FILTER")) {
            if (hasFeature(kFeatureFilter) && hasLoadFlag(kFlagFilter))
                exchangeFilterModuleXml(child, first + PartLayout::kFilterModuleOffset, false, *this, false);
        } else if (named(child, "WAVESHAPER")) {
            if (hasFeature(kFeatureWaveshaper))
                exchangeWaveshaperXml(child, first + PartLayout::kWaveshaperOffset, false, *this);
        } else if (named(child, "OSC")) {
            readWriteOscillator(child, first, layer, 0, resolver, version);
        } else if (named(child, "FENV")) {
            // The shape is replaced only on a full load, while the FENVPARAMS places further down
            // need just the envelope flag and the feature. A partial load can therefore bring in
            // the envelope's settings and keep its present points.
            if (hasFeature(kFeatureFilter) && hasLoadFlag(kFlagEnvelopes) && isFullLoad() && own != nullptr &&
                own->filterEnvelopeShapes[0]) {
                own->filterEnvelopeShapes[0]->readXml(child, false);
                layerEnvelopeLengthsFromTimes(*own->filterEnvelopeShapes[0]);
            }
        } else if (named(child, "AENV")) {
            if (hasLoadFlag(kFlagEnvelopes) && isFullLoad() && own != nullptr) {
                own->layerEnvelope.readXml(child, false);
                // Stage lengths are in samples, so they are worked out again from the times just
                // read, at this engine's rate. A time step of 0.01 is one second: at 44100 Hz it
                // gives a length of 44100.
                layerEnvelopeLengthsFromTimes(own->layerEnvelope);
            }
        } else if (named(child, "AENVPARAMS")) {
            // Read whatever the load flags say; only the envelope's own keys below depend on
            // kFlagEnvelopes.
            serializeFloatParameter(child, "onOff", first + kPlaceLayerSwitch, 0, nullptr, 1, 1.0f);
            if (hasLoadFlag(kFlagEnvelopes))
                readWriteEnvelopeKeys(child, first + PartLayout::kAmpEnvOffset, 0);
        } else if (named(child, "FENVPARAMS")) {
            if (hasLoadFlag(kFlagEnvelopes) && hasFeature(kFeatureFilter))
                readWriteEnvelopeKeys(child, first + PartLayout::kFilterEnvOffset, 0);
        } else if (named(child, "EFFRACK")) {
            if (hasLoadFlag(kFlagRacks))
                readWriteEffectModule(child, first + PartLayout::kLayerRackOffset, 0, 0);
        }
    }
}

// ---- envelope attributes

void SynthEngine::readWriteEnvelopeKeys(XmlElement& xml, int first, int writing)
{
    for (const EnvelopeAttribute& a : kEnvelope)
        serializeFloatParameter(xml, a.key, first + a.place, writing, a.alternateKey, a.applied ? 1 : 0,
                                a.defaultValue);
    // Callers must not end the attributes again, and must write any extra attribute before
    // calling.
    if (writing)
        xml.endAttributes();
}

// ---- rack element

void SynthEngine::readWriteEffectModule(XmlElement& xml, int rackFirst, int writing, int keep)
{
    serializeEffectRack(xml, rackFirst, writing, keep);
}

// ---- granular places

void SynthEngine::exchangeGranularAttributes(XmlElement& xml, int first, int writing)
{
    if (hasFeature(kFeatureGranular))
        exchangeAttributes(*this, xml, first, writing, kGranular);
}

// ---- "OSC"

int SynthEngine::tableWaveformCount()
{
    return waveBank_ ? waveBank_->instrumentCount() : 0;
}

// Assigns out in every case: an index outside the bank, or no bank at all, gives an empty name and
// returns 0.
int SynthEngine::tableWaveformName(int i, SimpleString& out)
{
    char name[20] = {};
    if (waveBank_ && i >= 0 && i < waveBank_->instrumentCount())
        waveBank_->instrumentName(i, name);
    out.assign(name);
    return name[0] != 0 ? 1 : 0;
}

// Splits a type step into a kind and an entry within that kind. With a bundle of 50, step 8000 is
// kind 0, 9000 is kind 1, 9001 to 9050 are kind 2 with entries 0 to 49, and 9051 is kind 3 with
// entry 0. A negative bundle size removes kinds 1 and 2, and 9000 is then entry 0 of kind 3. The
// entry is -1 where the kind has none.
int SynthEngine::oscillatorTypeKind(int step, int& entry)
{
    const int bundle = oscillatorBundleSize();
    entry = -1;
    int kind = 0;
    if (step < kStepBundle) {
        kind = 0;
    } else if (bundle >= 0 && step == kStepBundle) {
        kind = 1;
    } else if (bundle >= 0 && step < kStepBundle + 1 + bundle) {
        kind = 2;
        entry = step - kStepBundle - 1;
    } else {
        kind = 3;
        entry = bundle >= 0 ? step - kStepBundle - 1 - bundle : step - kStepBundle;
    }
    // Tested after the ranges because step 10000 also falls inside the kind 3 range: with a bundle
    // of 50 it would come out as entry 949. The override makes it the sampled type whatever the
    // bundle size.
    if (step == kStepSampled) {
        kind = 4;
        entry = -1;
    }
    return kind;
}

// Reading goes in a fixed order: the type, then for older patches the thinning, then the sources
// and child elements, and last the oscillator's places. Each step uses what the earlier ones set.
// Writing puts all attributes first and the children after them.
void SynthEngine::readWriteOscillator(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                                      int version)
{
    const bool own = layer >= 0 && layer < kLayerCount;
    const bool legacy = version < kSourcesInMultisampleVersion;
    if (own)
        setRememberedLayerGain(layer, -1.0f);
    // Exchanged before everything else: the kind and name written below come from this step, and
    // on reading it decides whether the WAVES child is used.
    serializeFloatParameter(xml, oscKey(kPlaceType), first + kPlaceType, writing, nullptr, 1, 0.0f);
    const int samplePlayback = PartLayout::samplePlaybackFirstIndex(layer);
    // Older patches keep the switch in this element. It is needed before any source loads, because
    // computeLayerThinRule looks at it to choose the rule a source is loaded with. Without the
    // load flag it is turned on.
    if (!writing && legacy && isFullLoad() && own) {
        if (hasLoadFlag(kFlagThinSwitch))
            serializeFloatParameter(xml, multisampleKey(kMsThinSwitch), samplePlayback + kMsThinSwitch, 0, nullptr,
                                    1, 1.0f);
        else
            setParameter(samplePlayback + kMsThinSwitch, 0, 0, 1.0f);
    }
    const int typeStep = parameterValueToIndex(getParameterValue(first + kPlaceType));
    int entry = -1;
    const int kind = oscillatorTypeKind(typeStep, entry);
    SimpleString name(SimpleString::reserve256);

    // One mark for each source kind. Slots still unmarked after the children are read get cleared.
    int sourcesRead[3] = {};
    bool organRead = false;
    if (writing) {
        xml.writeIntAttribute("kind", kind);
        // The step of these kinds depends on the bundle size and on the entry's position, either
        // of which can differ where the patch is loaded. The name is stored so that the reader can
        // find the entry again.
        if (kind == 2 || kind == 3) {
            if (kind == 2)
                oscillatorBundleEntryName(entry, name);
            else
                tableWaveformName(entry, name);
            xml.writeAttribute("name", name.text());
        }
    } else {
        // The layer stays silent while its sources change.
        const float level = getParameterValue(first + kPlaceLevel);
        setParameter(first + kPlaceLevel, 0, 0, 0.0f);
        const bool sources = isFullLoad() && hasLoadFlag(kFlagSources);
        if (sources && own && legacy) {
            XmlElement rule;
            while (xml.nextChild(rule))
                if (named(rule, "ThinRule"))
                    break;
            // The layer's rule has to be in place before the first source: readSourceReference
            // derives its own rule from it, and a LEGATO_IM child is skipped or loaded by its
            // legato setting. The last argument can be 1 because sources already implies a full
            // load.
            readLayerThinning(&rule, layer, 1);
            setParameter(samplePlayback + kMsThinning, 0, 0, indexToParameterValue(0));
        }
        int storedKind = 0;
        if (sources && xml.getIntAttribute("kind", storedKind)) {
            if (storedKind == 2 || storedKind == 3) {
                const int bundle = oscillatorBundleSize();
                const char* wanted = nullptr;
                if (xml.getAttributeText("name", &wanted) && wanted != nullptr) {
                    // A negative bundle size means no bundle, so the search for a kind 2 name then
                    // has no entries to look through.
                    const int count = storedKind == 2 ? (bundle > 0 ? bundle : 0) : tableWaveformCount();
                    for (int i = 0; i < count; ++i) {
                        if (storedKind == 2)
                            oscillatorBundleEntryName(i, name);
                        else
                            tableWaveformName(i, name);
                        if (std::strcmp(name.text(), wanted) != 0)
                            continue;
                        // Rebuilds the step for this engine's own numbering, the reverse of
                        // oscillatorTypeKind. Bank entry 3 becomes 9054 with a bundle of 50 and
                        // 9003 without a bundle. If no name matches, the step read from the type
                        // attribute stays.
                        const int step = storedKind == 2 ? kStepBundle + 1 + i
                                         : bundle >= 0  ? kStepBundle + 1 + bundle + i
                                                        : kStepBundle + i;
                        setParameter(first + kPlaceType, 0, 0, indexToParameterValue(step));
                        break;
                    }
                }
            } else if (storedKind == 4 && own && legacy) {
                LibraryItemRef ref;
                ref.serializeXml(xml, 0, 1, resolver);
                SimpleString instrument(SimpleString::reserve256), library(SimpleString::reserve256);
                // Falls back to the msname and libname attributes when the reference read from the
                // element has no item name.
                if (ref.name.isEmpty() && xml.getAttribute("msname", instrument) && !instrument.isEmpty()) {
                    xml.getAttribute("libname", library);
                    ref.name.assign(instrument.text());
                    ref.library.assign(library.text());
                }
                readSourceReference(ref, layer, 0);
                // Marked even if the reference turned out empty: readSourceReference has then
                // already dealt with the slot, and clearing it below would drop a source that was
                // kept because it was the same one.
                sourcesRead[0] = 1;
            }
        }
        organRead = exchangeOscillatorChildren(xml, first, layer, 0, resolver, version, sourcesRead);
        // Patches of the current form load their sources from the sample
        // playback element afterwards, which empties what it does not name.
        if (sources && own && legacy) {
            for (int k = 0; k < 3; ++k)
                if (!sourcesRead[k])
                    clearLayerSlot(layer, 1, k);
            // Called once, after all three slots have been loaded or cleared.
            finishLayerLoad(layer);
        }
        // Puts back the level from before the load. The patch's own level is place 1 of kOscCore
        // and is read just below, when the sources are already in place.
        setParameter(first + kPlaceLevel, 0, 0, level);
    }

    // The oscillator's places.
    const float glide = getParameterValue(first + kPlaceGlide);
    // The table contains the glide, place 13, which is why its value is saved first and put back
    // after a read.
    exchangeAttributes(*this, xml, first, writing, kOscCore);
    if (hasFeature(kFeatureFm))
        exchangeAttributes(*this, xml, first, writing, kOscFm);
    exchangeGranularAttributes(xml, first, writing);
    if (hasFeature(kFeatureGranular))
        exchangeAttributes(*this, xml, first, writing, kOscUnison);
    exchangeAttributes(*this, xml, first, writing, kOscLast);
    if (!writing) {
        // The glide of older patches moved to the part's glide: the layer's
        // keeps its value, and a control routed to it follows the move.
        setParameter(first + kPlaceGlide, 0, 0, glide);
        // Repeats until no routing points at the layer's glide. Each pass gives the routing it
        // found a new target, so the same one is not found again and the loop ends.
        while (CustomControlRouting* routing = findRoutingForTarget(first + kPlaceGlide))
            routing->target = kGlideV2;
        // A layer of another voice type starts its organ from the defaults,
        // unless the state holds organ settings of its own: those come back.
        if (isFullLoad() && !organRead &&
            parameterValueToIndex(getParameterValue(first + kPlaceVoiceType)) != kOrganVoiceType)
            resetTonewheelPlaces(first);
    } else {
        xml.endAttributes();
        exchangeOscillatorChildren(xml, first, layer, 1, resolver, version, nullptr);
    }

    // The sources were handled above, so this call passes 0 for them and reads only the
    // sample-playback places, from the oscillator element itself.
    if (!writing && legacy && own)
        readWriteMultisample(xml, samplePlayback, layer, 0, resolver, 0);
}

// Gives places 0 to 3, 10 and 11 the value 0.5, places 4 to 8 and 13 to 24 the value 0, and places
// 25 to 28 the value 1. The tests run in that order, so the comparison with 8 is reached only by
// places above 3.
void SynthEngine::resetTonewheelPlaces(int first)
{
    const int organ = first + PartLayout::kToneOffsetInOsc;
    for (int p = 0; p <= 28; ++p) {
        float v;
        if (p <= 3 || p == 10 || p == 11)
            v = 0.5f;
        else if (p <= 8 || (p >= 13 && p <= 24))
            v = 0.0f;
        else if (p >= 25)
            v = 1.0f;
        else
            continue;  // places 9 and 12 are not the organ's
        setParameter(organ + p, 0, 0, v);
    }
}

// Returns true only when a full load found organ settings, which tells the caller not to reset
// them; writing returns false. sourcesRead may be null when writing, but a read of an older patch
// marks the loaded kinds in it and needs three entries.
bool SynthEngine::exchangeOscillatorChildren(XmlElement& xml, int first, int layer, int writing,
                                             ItemPathResolver* resolver, int version, int* sourcesRead)
{
    bool organRead = false;
    if (writing) {
        // One settings object serves the whole engine and is made on first use. The first index
        // passed to serialize selects the layer's places.
        if (!organ_)
            organ_ = std::make_unique<OrganSettings>();
        if (hasFeature(kFeatureGranular)) {
            xml.openTag("HARM");
            HarmonicsParamBlock::exchangeXml(xml, first + PartLayout::kHarmonicsOffsetInOsc, 1, this);
            xml.closeTag("HARM");
        }
        xml.openTag("TONEWHEEL");
        organ_->serialize(xml, first + PartLayout::kToneOffsetInOsc, 1, this);
        xml.closeTag("TONEWHEEL");
        for (const WaveformTable& table : kWaveformTables) {
            xml.openTag(table.tag);
            waveformTableXml(xml, layer, 1, table.code);
            xml.endAttributes();
            xml.closeTag(table.tag);
        }
        if (hasFeature(kFeatureWaveshaper)) {
            for (int k = 0; k < kHarmonicWaveTables; ++k) {
                // A harmonic using another waveform gets no element, so a patch may hold, for
                // example, VMWAVE0 and VMWAVE2 without VMWAVE1.
                if (parameterValueToIndex(getParameterValue(first + kPlaceHarmonicWave + k)) != kHarmonicWaveStep)
                    continue;
                char tag[16];
                std::snprintf(tag, sizeof tag, "VMWAVE%d", k);
                xml.openTag(tag);
                waveformTableXml(xml, layer, 1, k);
                xml.endAttributes();
                xml.closeTag(tag);
            }
        }
        return false;
    }
    // Fetched again instead of passed in, because the caller may have replaced the step after
    // finding the stored waveform name.
    const int typeStep = parameterValueToIndex(getParameterValue(first + kPlaceType));
    const bool own = layer >= 0 && layer < kLayerCount;
    const bool legacy = version < kSourcesInMultisampleVersion;
    const bool sources = isFullLoad() && hasLoadFlag(kFlagSources) && own;
    XmlElement child;
    while (xml.nextChild(child)) {
        if (named(child, "HARM")) {
            if (hasFeature(kFeatureGranular))
                HarmonicsParamBlock::exchangeXml(child, first + PartLayout::kHarmonicsOffsetInOsc, 0, this);
        } else if (named(child, "TONEWHEEL")) {
            if (!organ_)
                organ_ = std::make_unique<OrganSettings>();
            organ_->serialize(child, first + PartLayout::kToneOffsetInOsc, 0, this);
            organRead = isFullLoad() != 0;
        } else if (named(child, "WAVES")) {
            // The table is written for every oscillator type but taken back only when the type is
            // the layer's own table.
            if (typeStep == kStepOwnTable)
                waveformTableXml(child, layer, 0, -1);
        } else if (named(child, "FMWAVES")) {
            waveformTableXml(child, layer, 0, -2);
        } else if (named(child, "AMWAVES")) {
            waveformTableXml(child, layer, 0, -3);
        } else if (std::strncmp(child.name.text(), "VMWAVE", 6) == 0) {
            // Only the four harmonics' tables: another number would name
            // one of the lists above.
            int k = -1;
            if (std::sscanf(child.name.text(), "VMWAVE%d", &k) == 1 && k >= 0 && k < kHarmonicWaveTables)
                waveformTableXml(child, layer, 0, k);
        } else if (legacy && named(child, "RELEASE_IM")) {
            if (sources) {
                readSampledInstrumentXml(child, layer, 1, resolver);
                sourcesRead[1] = 1;
            }
        } else if (legacy && named(child, "LEGATO_IM")) {
            // A rule with a legato setting leaves the legato source out. Its mark stays 0, so the
            // caller clears slot 2.
            if (sources && layerThinning(layer, 0).legato == 0) {
                readSampledInstrumentXml(child, layer, 2, resolver);
                sourcesRead[2] = 1;
            }
        }
    }
    return organRead;
}

// ---- "MULTISAMPLE" and the source references

void SynthEngine::readLayerThinning(XmlElement* ruleElement, int layer, int fullLoad)
{
    // A reference to the layer's stored rule: the assignments below change the layer directly.
    ThinRule& settings = layerThinning(layer, 0);
    // An override replaces the patch's rule completely, and does so on partial loads too.
    if (ThinRule* global = getThinningOverride()) {
        settings = *global;
        return;
    }
    if (!fullLoad)
        return;
    // Starts from a fresh rule so that a patch without a ThinRule element does not inherit the
    // previous patch's settings.
    settings = ThinRule(false);
    if (ruleElement != nullptr && ruleElement->node != nullptr)
        settings.serialize(*ruleElement, false, "ThinRule");
}

// Exchanges one layer's sample-playback places and, if withSources is set, its thinning rule and
// three sources. Older patches call it with the oscillator element and withSources 0, since their
// sources are found elsewhere in that element.
void SynthEngine::readWriteMultisample(XmlElement& xml, int first, int layer, int writing,
                                       ItemPathResolver* resolver, int withSources)
{
    if (layer < 0 || layer >= kLayerCount)
        return;
    // Goes layer by layer, so the places run 0, 5, 10, 15, then 1, 6, 11, 16 and so on up to 18.
    for (int m = 0; m < 4; ++m)
        for (const MultisampleAttribute& a : kMultisampleLayers)
            serializeFloatParameter(xml, multisampleKey(a.place + m), first + a.place + m, writing, nullptr, 1,
                                    a.defaultValue);
    for (const MultisampleAttribute& a : kMultisampleTail)
        serializeFloatParameter(xml, multisampleKey(a.place), first + a.place, writing, nullptr, 1, a.defaultValue);

    if (writing) {
        serializeFloatParameter(xml, multisampleKey(kMsThinSwitch), first + kMsThinSwitch, 1, nullptr, 1, 1.0f);
        xml.endAttributes();
        if (withSources) {
            layerThinning(layer, 0).serialize(xml, true, "ThinRule");
            for (int k = 0; k < 3; ++k)
                writeSampledInstrumentXml(xml, layer, k, resolver, kSourceElements[k]);
        }
        return;
    }

    // A load that leaves the switch out sets it on, and does not keep the previous value.
    if (hasLoadFlag(kFlagThinSwitch))
        serializeFloatParameter(xml, multisampleKey(kMsThinSwitch), first + kMsThinSwitch, 0, nullptr, 1, 1.0f);
    else
        setParameter(first + kMsThinSwitch, 0, 0, 1.0f);
    if (!withSources)
        return;
    // The rule is looked for in a pass of its own before the sources, since each source is loaded
    // with a rule computed from it. This way the result does not depend on where the element
    // stands among its siblings.
    XmlElement rule;
    while (xml.nextChild(rule))
        if (named(rule, "ThinRule"))
            break;
    readLayerThinning(&rule, layer, isFullLoad());
    if (!isFullLoad() || !hasLoadFlag(kFlagSources))
        return;
    int read[3] = {};
    XmlElement child;
    while (xml.nextChild(child)) {
        const int kind = sourceElementKind(child);
        // Only the first element of each kind counts; a repeated one is ignored.
        if (kind < 0 || read[kind])
            continue;
        if (kind == 2 && layerThinning(layer, 0).legato != 0)
            continue;
        readSampledInstrumentXml(child, layer, kind, resolver);
        read[kind] = 1;
    }
    // writeSampledInstrumentXml writes nothing for an empty slot, so a missing element means no
    // source. Clearing here keeps the previous patch's source from playing on.
    for (int k = 0; k < 3; ++k)
        if (!read[k])
            clearLayerSlot(layer, 1, k);
    finishLayerLoad(layer);
}

// An instrument stored inside the element takes precedence over the reference: the first
// SampledInstrument child is read and the function returns. Without one, the source is loaded by
// its reference.
void SynthEngine::readSampledInstrumentXml(XmlElement& xml, int layer, int kind, ItemPathResolver* resolver)
{
    if (layer < 0 || layer >= kLayerCount || kind < 0 || kind > 2)
        return;
    LibraryItemRef ref;
    ref.serializeXml(xml, 0, 1, resolver);
    XmlElement child;
    while (xml.nextChild(child)) {
        if (named(child, "SampledInstrument")) {
            prepareSourceSlot(ref, layer, kind);
            readInlineSampledInstrument(ref, child);
            return;
        }
    }
    readSourceReference(ref, layer, kind);
}

void SynthEngine::readSourceReference(LibraryItemRef& ref, int layer, int kind)
{
    // The slot is prepared before the name is tested, so an empty reference can still empty the
    // slot. A result of 0 means there is nothing to load, for example because the same item is
    // already there under the same rule.
    if (prepareSourceSlot(ref, layer, kind) == 0 || ref.name.isEmpty())
        return;
    // A reference to the rule kept for this slot. Filling it in here is what lets
    // prepareSourceSlot recognise an unchanged source at the next load.
    ThinRule& loadedWith = loadedThinning(layer, kind);
    computeLayerThinRule(layer, kind, layerThinning(layer, 0), loadedWith);
    // The loader gets a copy, so the rule remembered for the slot stays as computed whatever
    // happens to the one passed in.
    ThinRule thinning(loadedWith);
    loadLayerSlot(layer, &ref, 0, kind, &thinning, nullptr, 0, 0);
}

void SynthEngine::writeSampledInstrumentXml(XmlElement& xml, int layer, int kind, ItemPathResolver* resolver,
                                            const char* name)
{
    LibraryItemRef ref;
    if (!getLayerSlotRef(layer, kind, ref) || ref.name.isEmpty())
        return;
    if (name != nullptr)
        xml.openTag(name);
    ref.serializeXml(xml, 1, 0, resolver);
    xml.endAttributes();
    if (name != nullptr)
        xml.closeTag(name);
}

// Returns 1 after clearing the slot, when the caller has to load, and 0 when the arguments are out
// of range or the slot can stay as it is. Keeping it takes both the same item and the same
// computed rule, so a changed thinning setting forces a reload.
int SynthEngine::prepareSourceSlot(LibraryItemRef& ref, int layer, int kind)
{
    if (layer < 0 || layer >= kLayerCount || kind < 0 || kind > 2)
        return 0;
    LibraryItemRef current;
    if (getLayerSlotRef(layer, kind, current) && !current.name.isEmpty() && current.isSameItem(&ref)) {
        ThinRule wanted(false);
        computeLayerThinRule(layer, kind, layerThinning(layer, 0), wanted);
        if (wanted == loadedThinning(layer, kind))
            return 0;
    }
    clearLayerSlot(layer, 1, kind);
    return 1;
}

// Derives the rule for one source from the layer's settings and the present parameters. Reverse is
// tested first and wins over the thinning switch; with neither on, a plain rule is used. For kind
// 1 a releaseRoundRobins setting of 0 limits the copy to one round robin and leaves the layer's
// settings untouched.
void SynthEngine::computeLayerThinRule(int layer, int kind, const ThinRule& settings, ThinRule& out)
{
    const int first = PartLayout::samplePlaybackFirstIndex(layer);
    if (getParameterValue(first + kMsReverse) > kOn) {
        out = ThinRule(false);
        out.set(ThinRule::kSingleVelocity, 36, 1, 1);
    } else if (getParameterValue(first + kMsThinSwitch) > kOn) {
        out = settings;
        if (kind == 1 && settings.releaseRoundRobins == 0)
            out.roundRobins = 1;
    } else {
        out = ThinRule(false);
    }
    // Must follow the branches, because each of them assigns a whole rule and would overwrite the
    // flags. Flag 0 comes from place 5 and flag 3 from place 8.
    for (int i = 0; i < 4; ++i)
        out.setFlag(i, getParameterValue(first + kMsActive + i) > kOn);
}
