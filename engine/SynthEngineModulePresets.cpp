// Presets of single modules of a part, as XML texts (copy and paste) and as
// files (the preset menus): a breakpoint envelope ("ENV"). Each text holds
// no declaration, so a preset file begins directly with its root element;
// files are read through the archive-aware document, so presets inside
// packed folders and behind link files load too.
//
// Editor thread only.
#include "SynthEngine.h"

#include "EffectPresetFiles.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "XmlDocument.h"

namespace {

constexpr const char kEnvelopeRoot[] = "ENV";

// text := a document of one root element whose content `body` writes.
template <typename Body>
void writePresetText(SimpleString& text, const char* rootName, Body&& body)
{
    text.assign("");
    XmlDocument document(&text);
    XmlElement root;
    if (!document.beginWriting(root))
        return;
    root.openTag(rootName);
    body(root);
    root.closeTag(rootName);
    document.close();
}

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
    PresetDocument document(text, kEnvelopeRoot);
    return document.found() ? readEnvelopePreset(id, document.element) : 0;
}

int SynthEngine::saveEnvelopeFile(int id, const char* path)
{
    SimpleString text;
    envelopeToText(id, text);
    return !text.isEmpty() && writeTextFileWhole(path, text) ? 1 : 0;
}

int SynthEngine::loadEnvelopeFile(int id, const char* path)
{
    PresetDocument document(path, kEnvelopeRoot);
    if (!document.found())
        return 0;
    const uint32_t flags = beginFullLoad();
    readEnvelopePreset(id, document.element);
    setLoadFlags(flags);
    return 1;
}
