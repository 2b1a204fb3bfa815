// Presets of single modules of a part, as XML texts (copy and paste) and as
// files (the preset menus): a layer's granular settings ("Granularity"), a
// breakpoint envelope ("ENV") and a whole layer voice ("VoiceModule": the
// voice element, the layer's modulation rows and its sample playback); and
// the patch's modulation-envelope attributes. Each text holds no
// declaration, so a preset file begins directly with its root element; files
// are read through the archive-aware document, so presets inside packed
// folders and behind link files load too.
//
// Editor thread only.
#include "SynthEngine.h"

#include "FileReader.h"
#include "PartParameterLayout.h"
#include "PresetText.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

namespace {

constexpr const char kEnvelopeRoot[] = "ENV";
constexpr const char kGranularRoot[] = "Granularity";
constexpr const char kVoiceRoot[] = "VoiceModule";
constexpr int kSampledStep = 10000;
// A pasted voice takes everything but the custom controls and MIDI learns.
constexpr uint32_t kVoicePasteFlags = 0xcfffffffu;
// Voice modules are written by this version; their matrix rows carry no
// version and count as legacy, so "LFO6" still reads as "LFO8".
constexpr int kVoiceElementVersion = 25;
constexpr int kLegacyMatrixVersion = -1;

bool isLayer(int layer) { return layer >= 0 && layer < SynthEngine::kLayerCount; }
int voiceFirst(int layer) { return PartLayout::layerFirstIndex(layer); }

} // namespace

void SynthEngine::envelopeToText(int id, SimpleString& text)
{
    writePresetText(text, kEnvelopeRoot, [&](XmlElement& root) {
        StoredEnvelope envelope;
        getEnvelope(id, envelope);
        envelope.readXml(root, true);
    });
}

int SynthEngine::readEnvelopePreset(int id, XmlElement& root)
{
    // The preset carries the points; the envelope's other settings stay.
    StoredEnvelope envelope;
    getEnvelope(id, envelope);
    envelope.readXml(root, false);
    setEnvelope(id, envelope);
    return 1;
}

int SynthEngine::envelopeFromText(int id, const SimpleString& text)
{
    return readPresetText(text, kEnvelopeRoot, [&](XmlElement& root) { readEnvelopePreset(id, root); });
}

int SynthEngine::saveEnvelopeFile(int id, const char* path)
{
    SimpleString text;
    envelopeToText(id, text);
    return savePresetText(path, text);
}

int SynthEngine::loadEnvelopeFile(int id, const char* path)
{
    return readPresetFile(*this, path, kEnvelopeRoot, [&](XmlElement& root) { readEnvelopePreset(id, root); });
}

// ---- granular settings of a layer

void SynthEngine::granularityToText(int layer, SimpleString& text)
{
    if (!isLayer(layer)) {
        text.assign("");
        return;
    }
    writePresetText(text, kGranularRoot, [&](XmlElement& root) {
        exchangeGranularAttributes(root, voiceFirst(layer), 1);
        root.endAttributes();
    });
}

int SynthEngine::granularityFromText(int layer, const SimpleString& text)
{
    if (!isLayer(layer))
        return 0;
    return readPresetText(text, kGranularRoot,
                          [&](XmlElement& root) { exchangeGranularAttributes(root, voiceFirst(layer), 0); });
}

int SynthEngine::saveGranularityFile(int layer, const char* path)
{
    SimpleString text;
    granularityToText(layer, text);
    return savePresetText(path, text);
}

int SynthEngine::loadGranularityFile(int layer, const char* path)
{
    if (!isLayer(layer))
        return 0;
    return readPresetFile(*this, path, kGranularRoot,
                          [&](XmlElement& root) { exchangeGranularAttributes(root, voiceFirst(layer), 0); });
}

// ---- a whole layer voice

void SynthEngine::voiceModuleToText(int layer, SimpleString& text)
{
    text.assign("");
    if (!isLayer(layer))
        return;
    const int first = voiceFirst(layer);
    // The patch writer stores the layer's sources only while it plays a
    // sampled instrument.
    const int withSources = parameterValueToIndex(getParameterValue(first)) == kSampledStep;
    writePresetText(text, kVoiceRoot, [&](XmlElement& root) {
        root.endAttributes();
        root.openTag("VOICE");
        readWriteVoiceModule(root, first, layer, 1, this, kVoiceElementVersion);
        root.closeTag("VOICE");
        root.openTag("MMVS");
        modulationMatrixXml(root, PartLayout::kMatrixFirst, 1, layer, kLegacyMatrixVersion);
        root.closeTag("MMVS");
        root.openTag("MULTISAMPLE");
        readWriteMultisample(root, PartLayout::samplePlaybackFirstIndex(layer), layer, 1, this, withSources);
        root.closeTag("MULTISAMPLE");
    });
}

int SynthEngine::voiceModuleFromText(int layer, const SimpleString& text)
{
    if (!isLayer(layer))
        return 0;
    setLoadFlags(kVoicePasteFlags);
    const int first = voiceFirst(layer);
    return readPresetText(text, kVoiceRoot, [&](XmlElement& root) {
        setLoading(1);
        XmlElement child;
        while (root.nextChild(child)) {
            if (child.name.compare("VOICE") == 0)
                readWriteVoiceModule(child, first, layer, 0, this, kVoiceElementVersion);
            else if (child.name.compare("MMVS") == 0)
                modulationMatrixXml(child, PartLayout::kMatrixFirst, 0, layer, kLegacyMatrixVersion);
            else if (child.name.compare("MULTISAMPLE") == 0)
                readWriteMultisample(child, PartLayout::samplePlaybackFirstIndex(layer), layer, 0, this, 1);
        }
        setLoading(0);
    });
}

int SynthEngine::saveVoiceModuleFile(int layer, const char* path)
{
    SimpleString text;
    voiceModuleToText(layer, text);
    return savePresetText(path, text);
}

int SynthEngine::loadVoiceModuleFile(int layer, const char* path)
{
    FileReader reader(path);
    SimpleString text;
    if (!reader.isOpen() || !reader.readAllText(text))
        return 0;
    return voiceModuleFromText(layer, text);
}

// ---- the patch's modulation-envelope attributes

void SynthEngine::readWriteEnvelopeModule(XmlElement& xml, int first, int writing)
{
    readWriteEnvelopeKeys(xml, first, writing);
}
