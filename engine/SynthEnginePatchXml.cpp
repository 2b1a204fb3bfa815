// The part's patch element "SYNTHENG": the part's own settings as attributes
// and every module of the part as children, read and written by one walk so
// that both directions visit the same attributes in the same order; the load
// hooks around a read; the filling of layers a patch lacks from the initial
// multi; and the report of custom controls a read moved.
#include "SynthEngine.h"

#include "CustomControl.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstring>
#include <vector>

namespace {

// Load flags of the element's own settings.
constexpr uint32_t kFlagTuning = 0x4;
constexpr uint32_t kFlagPolyphony = 0x8;
constexpr uint32_t kFlagVelocityCurve = 0x10;
constexpr uint32_t kFlagTimeScale = 0x20;
constexpr uint32_t kFlagPitchBend = 0x40;
constexpr uint32_t kFlagMono = 0x100;
constexpr uint32_t kFlagMatrix = 0x200;
constexpr uint32_t kFlagRacks = 0x400;
constexpr uint32_t kFlagEnvelopes = 0x1000;
constexpr uint32_t kFlagLfos = 0x2000;

constexpr int kFeatureFilter = 0x800;
constexpr int kSampledStep = 10000;

constexpr int kCurveNameParameter = 2513;
constexpr int kGlideV2 = 2551;
constexpr int kDice = 2545;
constexpr int kSceneControlFirst = 2625;
constexpr int kSceneControlCount = 8;
constexpr int kOctavePlace = 12; // layer place of the oscillator's octave

// How an attribute is stored and read back.
enum class Form : uint8_t {
    Float,        // normalised value, applied on reading
    Step,         // step index
    WrittenOnly,  // never read back
    Offered,      // read only for the XML listener
    Curve,        // the velocity curve with its name
    Tuning,       // the tuning file's path
    OriginLibrary,
    OriginPatch,
};

struct Attribute {
    int index;           // part parameter (-1 for the texts)
    Form form;
    float defaultValue;  // a step number for Form::Step
    uint32_t readFlag;   // load flag a read needs besides the full load
};

std::vector<Attribute> makeAttributes()
{
    std::vector<Attribute> a;
    auto add = [&](int index, Form form, float defaultValue, uint32_t flag = 0) {
        a.push_back({index, form, defaultValue, flag});
    };
    for (int k = 0; k < 8; ++k) {
        add(2478 + k, Form::Float, 0.75f);
        add(2486 + k, Form::Step, 0.0f);
    }
    add(2474, Form::Float, 0.0f);                         // qon
    add(2475, Form::Step, 0.0f);                          // qmode
    add(2476, Form::Float, 0.0f);                         // qfade
    add(2510, Form::Float, 0.0f);                         // susmd
    add(2511, Form::Float, 0.0f);                         // repkill
    add(2512, Form::Float, 0.0f);                         // dmplt
    add(2526, Form::Float, indexToParameterValue(SynthEngine::kHostTempoScaleStep), kFlagTimeScale);
    add(2503, Form::Float, 0.0f);                         // lLFOP
    add(2504, Form::Float, 0.0f);                         // lMEnvP
    add(2477, Form::Step, 0.0f);                          // share
    add(2495, Form::Float, 0.5f);                         // ppvs
    add(2494, Form::Float, 0.5f);                         // ppcp
    add(2496, Form::Float, 0.0f, kFlagPolyphony);         // poly
    add(2502, Form::WrittenOnly, 0.0f);                   // pbcut
    add(2508, Form::Float, indexToParameterValue(12), kFlagPitchBend);
    add(2509, Form::Float, indexToParameterValue(12), kFlagPitchBend);
    add(-1, Form::Curve, 0.5f, kFlagVelocityCurve);
    add(2520, Form::Float, 0.0f, kFlagMono);              // legm
    add(2518, Form::Float, 0.0f);                         // useLeg
    add(2519, Form::Float, indexToParameterValue(1));     // legInt
    add(2521, Form::Float, 1.0f);                         // snrtrg
    add(2522, Form::Float, 0.0f);                         // pleg
    add(2499, Form::Float, 0.75f);                        // gain
    add(2523, Form::Float, 1.0f);                         // mffrq
    add(2525, Form::Float, 0.0f);                         // mfmd
    add(2524, Form::Float, 0.0f);                         // mfq
    add(2527, Form::Float, 0.0f);                         // dsia
    add(2528, Form::Float, 0.0f);                         // dsib
    add(2529, Form::Float, 0.0f);                         // dsabxf
    add(2530, Form::Float, 0.0f);                         // vis1
    for (int k = 2531; k <= 2535; ++k)
        add(k, Form::Float, 0.5f);                        // vis2 .. vis6
    add(2538, Form::Float, 1.0f);                         // scnDpth
    add(2537, Form::Float, 0.0f);                         // scnMix
    add(2536, Form::Float, 0.0f);                         // scnSel
    add(kGlideV2, Form::Float, 0.0f);                     // portV2
    add(2544, Form::Float, 0.0f);                         // scnMA
    add(kDice, Form::Float, 0.0f);                        // scnMC
    add(2546, Form::Float, 0.0f);                         // vorlSt
    add(2547, Form::Float, 1.0f);                         // vorlInAmnt
    add(2548, Form::Float, 1.0f);                         // vorlInSt
    for (int k = 0; k < 4; ++k)
        add(2539 + k, Form::Float, 1.0f);                 // SceneComponent%d
    add(2506, Form::Float, 0.0f, kFlagRacks);             // irsendaux
    add(2505, Form::Float, 1.0f, kFlagRacks);             // pauxrl
    add(2507, Form::Float, 0.0f, kFlagRacks);             // bypass
    add(-1, Form::Tuning, 0.0f, kFlagTuning);
    add(-1, Form::OriginLibrary, 0.0f);
    add(-1, Form::OriginPatch, 0.0f);
    for (int k = 0; k < PartLayout::kCustomControlCount; ++k)
        add(PartLayout::kCustomControlFirst + k, Form::Offered, 0.5f);
    for (int k = 0; k < kSceneControlCount; ++k)
        add(kSceneControlFirst + k, Form::Offered, 0.0f);
    return a;
}

const std::vector<Attribute>& attributes()
{
    static const std::vector<Attribute> table = makeAttributes();
    return table;
}

// The attribute's key: the short key of the engine's own group.
const char* keyOf(int index)
{
    return SynthEngineParamBlock::keys().textAt(index - SynthEngineParamBlock::kFirstPartParameter);
}

bool named(const XmlElement& element, const char* tag)
{
    return element.name.compare(tag) == 0;
}

} // namespace

// ---- the common start and end of both directions

void SynthEngine::applyPendingSceneResets()
{
    const int wasLoading = isLoading();
    setLoading(0);
    for (int k = 0; k < pendingSceneResetCount_; ++k)
        setParameterAndNotifyHooks(static_cast<int>(pendingSceneResets_[k]), 0, 0, 0.0f);
    pendingSceneResetCount_ = 0;
    sceneUpdate_.store(1, std::memory_order_relaxed);
    setLoading(wasLoading);
}

namespace {

// The dice setting once more with the loading flag down, so that the scene
// follows what was read or is about to be stored.
void refreshDice(SynthEngine& engine)
{
    const int wasLoading = engine.isLoading();
    engine.setLoading(0);
    engine.setParameter(kDice, 0, 0, engine.getParameterValue(kDice));
    engine.setLoading(wasLoading);
}

} // namespace

// ---- the element

void SynthEngine::readWritePatchXml(XmlElement& xml, int offset, int writing, ItemPathResolver* resolver)
{
    applyPendingSceneResets();

    // A read keeps the loading flag up throughout and gives it back as it
    // found it, so that a caller outside the root's XML load is not left
    // loading.
    const int wasLoading = isLoading();
    if (!writing)
        setLoading(1);
    int version = -1;
    if (writing) {
        xml.writeIntAttribute("Vers", kPatchDataVersion);
    } else {
        version = xml.intAttribute("Vers", -1);
        if (version > kPatchDataVersion)
            setLoadNotice("This Quillmont data was created by a newer version of the plugin.  It may not load "
                          "properly.  Upgrading to newest Quillmont plugin version is recommended.");
        // The pages come first, wherever the document keeps them: the
        // attributes below are offered to the controls they define.
        XmlElement child;
        while (xml.nextChild(child)) {
            if (named(child, "CustomData") || named(child, "CustomData2")) {
                const int octaves[2] = {PartLayout::layerFirstIndex(0) + kOctavePlace,
                                        PartLayout::layerFirstIndex(1) + kOctavePlace};
                serializeCustomControls(child, 0, octaves, 2);
                break;
            }
        }
    }

    const bool full = isFullLoad();
    SimpleString tuning;
    for (const Attribute& a : attributes()) {
        if (!writing && ((a.readFlag != 0 && !hasLoadFlag(a.readFlag)) || a.form == Form::WrittenOnly))
            continue;
        const int index = a.index + offset;
        switch (a.form) {
        case Form::Float:
        case Form::WrittenOnly:
            serializeFloatParameter(xml, keyOf(a.index), index, writing, nullptr, 1, a.defaultValue);
            if (!writing && a.index == kGlideV2 && full) {
                float legacy = 0.0f;
                // The older key holds twice the glide; it is bounded as every
                // stored value is, so that a save and a reload give what played.
                if (xml.getFloatAttribute("port", legacy))
                    setParameter(kGlideV2 + offset, 0, 0,
                                 boundedParameterValue(legacy * 0.5f, getParameter(kGlideV2 + offset)));
            }
            break;
        case Form::Step:
            serializeIntParameter(xml, keyOf(a.index), index, static_cast<int>(a.defaultValue), writing, nullptr);
            break;
        case Form::Offered:
            serializeFloatParameter(xml, keyOf(a.index), index, writing, nullptr, 0, a.defaultValue);
            break;
        case Form::Curve:
            // The name is only replaced when the attributes are read at all.
            if (!writing && full && parameterText(kCurveNameParameter) != nullptr)
                setParameterText(kCurveNameParameter, "");
            exchangeVelocityCurve(xml, writing, 1);
            break;
        case Form::Tuning:
            if (writing)
                tuning.assign(&tuningPath_);
            serializeTextAttribute(xml, "tunpath", &tuning, writing, "", -1);
            break;
        case Form::OriginLibrary:
            serializeTextAttribute(xml, "origLibName", &originLibrary, writing, "", -1);
            if (!writing && full && originLibrary.isEmpty())
                originLibrary.assign(&factoryLibrary);
            break;
        case Form::OriginPatch:
            serializeTextAttribute(xml, "origPatchName", &originPatchName, writing, "", -1);
            if (!writing && full && originPatchName.isEmpty())
                originPatchName.assign(&factoryFileName);
            break;
        }
    }

    if (writing) {
        xml.endAttributes();
        xml.openTag("ENTRYDESCR");
        currentPatch().serializeXml(xml, 1, 1, resolver);
        xml.endAttributes();
        xml.closeTag("ENTRYDESCR");
        xml.openTag("MOD_MATRIX");
        modulationMatrixXml(xml, PartLayout::kMatrixFirst + offset, 1, -1, -1);
        xml.closeTag("MOD_MATRIX");
        for (int l = 0; l < kLayerCount; ++l) {
            xml.openTag("VOICE");
            readWriteVoiceModule(xml, PartLayout::layerFirstIndex(l) + offset, l, 1, resolver, kPatchDataVersion);
            xml.closeTag("VOICE");
        }
        for (int l = 0; l < kLayerCount; ++l) {
            const int type = PartLayout::layerFirstIndex(l) + PartLayout::kOscOffset + offset;
            xml.openTag("MULTISAMPLE");
            readWriteMultisample(xml, PartLayout::samplePlaybackFirstIndex(l) + offset, l, 1, resolver,
                                 parameterValueToIndex(getParameterValue(type)) == kSampledStep);
            xml.closeTag("MULTISAMPLE");
        }
        const char* racks[2] = {"EFFRACK", "AUXEFFRACK"};
        for (int r = 0; r < PartLayout::kPartRackCount; ++r) {
            xml.openTag(racks[r]);
            readWriteEffectModule(xml, PartLayout::partRackFirstIndex(r) + offset, 1, 0);
            xml.closeTag(racks[r]);
        }
        xml.openTag("LFO_SET");
        lfoSetXml(xml, PartLayout::kLfoFirst + offset, 1, -1);
        xml.closeTag("LFO_SET");
        if (modEnvelopeShape(0).loaded) {
            for (int g = 0; g < kModEnvelopeCount; ++g) {
                xml.openTag("MODENV");
                modEnvelopeShape(g).readXml(xml, true);
                xml.closeTag("MODENV");
            }
        }
        xml.openTag("MODENVPARAMS");
        readWriteEnvelopeModule(xml, modEnvelopeId(0) + offset, 1);
        xml.closeTag("MODENVPARAMS");
        for (int g = 1; g < kModEnvelopeCount; ++g) {
            xml.openTag("MOD_ENV2_2");
            readWriteEnvelopeModule(xml, modEnvelopeId(g) + offset, 1);
            xml.closeTag("MOD_ENV2_2");
        }
        xml.openTag("CustomData2");
        const int octaves[2] = {PartLayout::layerFirstIndex(0) + kOctavePlace,
                                PartLayout::layerFirstIndex(1) + kOctavePlace};
        if (!serializeCustomControls(xml, 1, octaves, 2))
            xml.endAttributes();
        xml.closeTag("CustomData2");
        refreshDice(*this);
        sceneUpdate_.store(1, std::memory_order_relaxed);
        setModified(0);
        return;
    }

    // Whatever the document says, the scene controls start at rest.
    for (int k = 0; k < kSceneControlCount; ++k) {
        storeValueUnmarked(kSceneControlFirst + k, 0.0f);
        filterParameterValue(kSceneControlFirst + k, 0.0f);
    }
    if (full && hasLoadFlag(kFlagTuning))
        loadTuningFile(tuning.text(), 1);

    int voices = 0;
    int playbacks = 0;
    int envelope = 0;
    bool auxRackSeen = false;
    bool entrySeen = false;
    XmlElement child;
    while (xml.nextChild(child)) {
        if (named(child, "VOICE")) {
            if (voices < kLayerCount) {
                readWriteVoiceModule(child, PartLayout::layerFirstIndex(voices) + offset, voices, 0, resolver,
                                     version);
                ++voices;
            }
        } else if (named(child, "MULTISAMPLE")) {
            if (playbacks < kLayerCount) {
                readWriteMultisample(child, PartLayout::samplePlaybackFirstIndex(playbacks) + offset, playbacks, 0,
                                     resolver, 1);
                ++playbacks;
            }
        } else if (named(child, "MOD_MATRIX")) {
            if (hasLoadFlag(kFlagMatrix))
                modulationMatrixXml(child, PartLayout::kMatrixFirst + offset, 0, -1, version);
        } else if (named(child, "LFO_SET")) {
            if (hasLoadFlag(kFlagLfos))
                lfoSetXml(child, PartLayout::kLfoFirst + offset, 0, version);
        } else if (named(child, "MODENV")) {
            if (full) {
                if (hasLoadFlag(kFlagEnvelopes))
                    modEnvelopeShape(envelope).readXml(child, false);
                envelope = envelope + 1 < kModEnvelopeCount ? envelope + 1 : kModEnvelopeCount - 1;
            }
        } else if (named(child, "MODENVPARAMS")) {
            envelope = 1;
            if (hasLoadFlag(kFlagEnvelopes))
                readWriteEnvelopeModule(child, modEnvelopeId(0) + offset, 0);
        } else if (named(child, "MOD_ENV2_2")) {
            // envelope counts from 1 here: the n-th element is envelope n + 1.
            if (hasLoadFlag(kFlagEnvelopes))
                readWriteEnvelopeModule(child, modEnvelopeId(envelope) + offset, 0);
            envelope = envelope + 1 < kModEnvelopeCount ? envelope + 1 : kModEnvelopeCount - 1;
        } else if (named(child, "EFFRACK")) {
            if (hasLoadFlag(kFlagRacks))
                readWriteEffectModule(child, PartLayout::partRackFirstIndex(0) + offset, 0, 0);
        } else if (named(child, "AUXEFFRACK")) {
            auxRackSeen = true;
            if (hasLoadFlag(kFlagRacks))
                readWriteEffectModule(child, PartLayout::partRackFirstIndex(1) + offset, 0, 0);
        } else if (named(child, "ENTRYDESCR")) {
            entrySeen = true;
            if (full)
                currentPatch().serializeXml(child, 0, 1, resolver);
        }
    }

    fillMissingLayers(voices);
    if (!entrySeen && full)
        currentPatch().serializeXml(xml, 0, 1, resolver);
    if (!auxRackSeen && full && hasLoadFlag(kFlagRacks))
        for (int slot = 0; slot < PartLayout::kRackSlots; ++slot)
            setParameter(PartLayout::partRackFirstIndex(1) + offset + PartLayout::kSlotSize * slot, 0, 0, 0.0f);

    if (full) {
        // The shapes just read are the envelopes: their stage places take
        // their controls, over any stage value set before the load and still
        // waiting for the pass, which would otherwise rebuild the new shapes
        // from the old values. Their hooks hear them again.
        StoredEnvelope work(8);
        publishAllEnvelopeStages(work, true);
        const bool filter = hasFeature(kFeatureFilter);
        for (int l = 0; l < kLayerCount; ++l) {
            const int amplitude = PartLayout::layerFirstIndex(l) + PartLayout::kAmpEnvOffset + 19;
            const int filterStage = PartLayout::layerFirstIndex(l) + PartLayout::kFilterEnvOffset + 19;
            for (int k = 0; k < 5; ++k) {
                if (filter)
                    filterParameterValue(filterStage + k, getParameterValue(filterStage + k));
                filterParameterValue(amplitude + k, getParameterValue(amplitude + k));
            }
        }
    }

    if (customControlsEnabled() && hasLoadFlag(kLoadCustomControls)) {
        for (int i = 0; i < CustomControlsEngine::kControlCount; ++i) {
            const CustomControl* c = control(i);
            const int target = c->hasRouting(0) ? c->routingTarget(0) : -1;
            float value = 0.0f;
            if (target >= 0 && c->controlValueForTarget(0, getParameterValue(target), value))
                storeValueUnmarked(PartLayout::kCustomControlFirst + i, value);
        }
    }
    if (full)
        setModified(0);

    refreshDice(*this);
    sceneUpdate_.store(1, std::memory_order_relaxed);
    setLoading(wasLoading);
}

int SynthEngine::serializeXml(XmlElement& xml, uint32_t, int writing, void* extra)
{
    ItemPathResolver* resolver = extra != nullptr ? static_cast<ItemPathResolver*>(extra) : this;
    if (writing) {
        xml.openTag("SYNTHENG");
        readWritePatchXml(xml, 0, 1, resolver);
        xml.closeTag("SYNTHENG");
        return 1;
    }
    XmlElement child;
    while (xml.nextChild(child)) {
        if (named(child, "SYNTHENG")) {
            readWritePatchXml(child, 0, 0, resolver);
            return 1;
        }
    }
    readWritePatchXml(xml, 0, 0, resolver);
    return 1;
}

// ---- load hooks

int SynthEngine::beforeXmlLoad(uint32_t flags)
{
    return CustomControlsEngine::beforeXmlLoad(flags);
}

int SynthEngine::afterXmlLoad(uint32_t flags)
{
    setParameterAndNotifyHooks(1, 0, 0, 1.0f);
    if (isFullLoad())
        setParameterAndNotifyHooks(2, 0, 0, 1.0f);
    const int result = CustomControlsEngine::afterXmlLoad(flags);
    // A read marks thousands of changes, and the render's pass delivers a
    // bounded number per call: the first notes after a restore would meet
    // the patch half applied (sub-layers still at their constructed state).
    // Applying them belongs to the render's thread (they read its song
    // position and the host's time), so its next pass delivers them all.
    requestFullDelivery();
    return result;
}

void SynthEngine::notifyParametersReloaded()
{
    if (!isLoading())
        setParameterAndNotifyHooks(1, 0, 0, 1.0f);
}

// ---- layers a patch lacks

void SynthEngine::fillMissingLayers(int layersRead)
{
    if (layersRead >= kLayerCount)
        return;
    XmlDocument document;
    getInitialMultiPath(document.path);
    XmlElement top;
    if (!document.load(top))
        return;
    const int octave = PartLayout::layerFirstIndex(0) + kOctavePlace;
    for (int n = layersRead < 0 ? 0 : layersRead; n < kLayerCount; ++n) {
        // In a multi the layers lie at depth 4: root, part, engine, "SYNTHENG".
        int counter = 0;
        XmlElement voice;
        if (!top.findDescendant("VOICE", counter, n, 4, 0, voice))
            continue;
        readWriteVoiceModule(voice, PartLayout::layerFirstIndex(n), n, 0, this, -1);
        setParameter(PartLayout::layerFirstIndex(n) + kOctavePlace, 0, 0, getParameterValue(octave));
    }
}

// ---- custom controls a read moved

void SynthEngine::reportCustomControlMoves()
{
    SerializationObserver* observer = getSerializationObserver();
    if (observer == nullptr)
        return;
    int from[CustomControlsEngine::kControlCount];
    int to[CustomControlsEngine::kControlCount];
    int count = 0;
    for (int k = 0; k < importPairCount() && count < CustomControlsEngine::kControlCount; ++k) {
        int stored = -1;
        int placed = -1;
        getImportPair(k, stored, placed);
        // A stored control that found no place moved nowhere.
        if (stored < 0 || placed < 0 || stored == placed)
            continue;
        from[count] = PartLayout::kCustomControlFirst + stored;
        to[count] = PartLayout::kCustomControlFirst + placed;
        ++count;
    }
    observer->controlParametersMoved(from, to, count);
}
