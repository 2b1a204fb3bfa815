/*
 * Moves effect settings between the engine's parameters and small XML documents, held in files or
 * in strings. Writing goes through one helper that builds the complete text in memory; the file
 * variant then hands it to a whole-file replace. Reading goes through PresetDocument, which loads
 * the source and checks the root name before a parameter is touched. Rack and single-slot presets
 * leave the slot details to the EffectPresetHost, while the filter module and its built-in effects
 * work on the engine directly.
 */
#include "EffectPresetFiles.h"

#include "ArchiveXmlDocument.h"
#include "EffModule.h"
#include "EffectsRack.h"
#include "FileOperations.h"
#include "FilterModuleParamBlock.h"
#include "ParameterSerializer.h"

#include <cstdio>

namespace {

constexpr int kRackSlots = 4;
constexpr char kSlotTag[] = "EFFMODULE";

// Builds one element into an empty text (no declaration lines): open the
// root, let `content` fill it, close the root.
template <typename Content>
void buildElementText(SimpleString& text, const char* root, Content&& content)
{
    // The document is given the caller's text as its target, and close ends the writing before
    // that text is used.
    XmlDocument document(&text);
    XmlElement writer;
    document.beginWriting(writer);
    writer.openTag(root);
    content(writer);
    writer.closeTag(root);
    document.close();
}

template <typename Content>
bool writeElementFile(const char* path, const char* root, Content&& content)
{
    if (path == nullptr)
        return false;
    SimpleString text;
    // The text is complete before the path is touched, so an unfinished document is not what
    // reaches the file.
    buildElementText(text, root, content);
    return writeTextFileWhole(path, text);
}

// Reads a preset's element with the host's flags set to a full load, then
// gives the host its flags back.
template <typename Content>
bool readUnderFullLoad(const char* path, const char* root, EffectPresetHost& host, Content&& content)
{
    if (path == nullptr)
        return false;
    PresetDocument document(path, root);
    if (!document.found())
        return false;
    // The flags change once the root has been found, so a missing or foreign file leaves the host
    // alone. An early return added after this line would have to restore them too, or later loads
    // would run with the full-load flags.
    const uint32_t previous = host.beginFullLoad();
    content(document.element);
    host.restoreLoadFlags(previous);
    return true;
}

void writeFilterModuleElement(XmlElement& writer, int first, ParameterSerializer& engine)
{
    exchangeFilterModuleXml(writer, first, true, engine, false);
}

void writeBuiltInEffect(XmlElement& writer, FilterModuleEffect effect, int first, ParamBlockEngine& engine)
{
    // Type has to come first: transferSlotParameters ends the attribute list when writing, and no
    // attribute can follow that.
    writer.writeAttribute("Type", filterModuleEffectType(effect));
    // first is the module's first parameter, and the place is the effect's offset inside it. With
    // first = 100 and a place of 20, Active would be parameter 121 and P0 parameter 122. No unit
    // is passed, so no extra state is stored.
    EffModule::transferSlotParameters(writer, first + filterModuleEffectPlace(effect), true, engine);
}

// A single built-in effect's element: only with its own "Type".
bool readBuiltInEffect(PresetDocument& document, FilterModuleEffect effect, int first, ParamBlockEngine& engine)
{
    if (!document.found())
        return false;
    SimpleString type(SimpleString::reserve256);
    // An equaliser preset loaded as a distortion stops here, before the engine has been changed.
    if (!document.element.getAttribute("Type", type) || type.compare(filterModuleEffectType(effect)) != 0)
        return false;
    EffModule::transferSlotParameters(document.element, first + filterModuleEffectPlace(effect), false, engine);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Documents and files

PresetDocument::PresetDocument(const char* path, const char* rootName)
{
    if (path == nullptr)
        return;
    document_.reset(new ArchiveXmlDocument(SimpleString(path)));
    take(rootName);
}

PresetDocument::PresetDocument(const SimpleString& text, const char* rootName) : source_(text.text())
{
    document_.reset(new XmlDocument(&source_));
    take(rootName);
}

PresetDocument::~PresetDocument() = default;

void PresetDocument::take(const char* rootName)
{
    XmlElement top;
    // The loaded top is a container, and the preset root is its first child. Further children are
    // not searched, so a first child with the wrong name makes the document count as not found.
    if (!document_->load(top) || !top.nextChild(element))
        return;
    found_ = element.name.compare(rootName) == 0;
}

bool writeTextFileWhole(const char* path, const SimpleString& text)
{
    return path != nullptr && replaceFileContents(path, text.text(), size_t(text.length())) == 1;
}

// ---------------------------------------------------------------------------
// Rack element, rack and effect presets

void exchangeEffectRack(XmlElement& element, int first, bool write, bool keep, EffectPresetHost& host,
                        ParamBlockEngine& engine, bool masterRack)
{
    const int stride = EffectsRack::kParametersPerSlot;
    if (write) {
        // The rack's attribute list must end before its first slot child is opened; a rack
        // attribute has to be written before this call.
        element.endAttributes();
        for (int s = 0; s < kRackSlots; ++s) {
            element.openTag(kSlotTag);
            host.exchangePresetSlot(element, first + stride * s, true, keep);
            element.closeTag(kSlotTag);
        }
        return;
    }
    // Counts slot elements, not children: a child with another tag is skipped without using up a
    // place, so the second EFFMODULE fills slot 1 whatever stands between.
    int read = 0;
    XmlElement child;
    // A fifth child would reach past the rack's places; stop at four.
    while (read < kRackSlots && element.nextChild(child)) {
        if (child.name.compare(kSlotTag) != 0)
            continue;
        host.exchangePresetSlot(child, first + stride * read, false, keep);
        ++read;
    }
    // A rack stored with fewer slots clears the rest. After two were read, slots 2 and 3 get the
    // type value 0, so effects of the previous rack do not linger; a master rack also has their
    // Active parameter zeroed.
    for (int s = read; s < kRackSlots; ++s) {
        engine.setParameter(first + stride * s, 0, 0, 0.0f);
        if (masterRack)
            engine.setParameter(first + stride * s + 1, 0, 0, 0.0f);
    }
}

bool writeEffectRackPreset(const char* path, int first, EffectPresetHost& host)
{
    return writeElementFile(path, kRackPresetRoot,
                            [&](XmlElement& w) { host.exchangePresetRack(w, first, true, false); });
}

bool readEffectRackPreset(const char* path, int first, bool keep, EffectPresetHost& host)
{
    return readUnderFullLoad(path, kRackPresetRoot, host,
                             [&](XmlElement& e) { host.exchangePresetRack(e, first, false, keep); });
}

bool writeEffectPreset(const char* path, int first, EffectPresetHost& host)
{
    // For a single effect the root itself is the slot element, so the host's slot exchange works
    // on it without an EFFMODULE child.
    return writeElementFile(path, kEffectPresetRoot,
                            [&](XmlElement& w) { host.exchangePresetSlot(w, first, true, false); });
}

bool readEffectPreset(const char* path, int first, bool keep, EffectPresetHost& host)
{
    return readUnderFullLoad(path, kEffectPresetRoot, host,
                             [&](XmlElement& e) { host.exchangePresetSlot(e, first, false, keep); });
}

// ---------------------------------------------------------------------------
// Filter-module presets

bool writeFilterModulePreset(int first, const char* path, ParameterSerializer& engine)
{
    return writeElementFile(path, kFilterModuleRoot,
                            [&](XmlElement& w) { writeFilterModuleElement(w, first, engine); });
}

void filterModuleToText(int first, SimpleString& text, ParameterSerializer& engine)
{
    buildElementText(text, kFilterModuleRoot, [&](XmlElement& w) { writeFilterModuleElement(w, first, engine); });
}

bool filterModuleFromText(int first, const SimpleString& text, ParameterSerializer& engine, bool skipCore)
{
    PresetDocument document(text, kFilterModuleRoot);
    if (!document.found())
        return false;
    exchangeFilterModuleXml(document.element, first, false, engine, skipCore);
    return true;
}

// ---------------------------------------------------------------------------
// Single built-in effects

const char* filterModuleEffectType(FilterModuleEffect effect)
{
    // These texts are written as Type and compared on reading, so changing one makes presets
    // stored under the old text fail to load.
    switch (effect) {
    case FilterModuleEffect::kDistortion: return "Rerar Ivovozuzer";
    case FilterModuleEffect::kEq12: return "Graphic 12-Band EQ";
    case FilterModuleEffect::kEq2: return "2-Band EQ";
    }
    return "";
}

int filterModuleEffectPlace(FilterModuleEffect effect)
{
    // Both directions add this offset, so a value returns to the same place within the module even
    // when the target module starts at another first.
    switch (effect) {
    case FilterModuleEffect::kDistortion: return FilterModuleParamBlock::kDistortionPlace;
    case FilterModuleEffect::kEq12: return FilterModuleParamBlock::kEq12Place;
    case FilterModuleEffect::kEq2: return FilterModuleParamBlock::kEq2Place;
    }
    return 0;
}

bool writeFilterModuleEffect(FilterModuleEffect effect, int first, const char* path, ParamBlockEngine& engine)
{
    return writeElementFile(path, kEffectPresetRoot,
                            [&](XmlElement& w) { writeBuiltInEffect(w, effect, first, engine); });
}

void filterModuleEffectToText(FilterModuleEffect effect, int first, SimpleString& text, ParamBlockEngine& engine)
{
    buildElementText(text, kEffectPresetRoot, [&](XmlElement& w) { writeBuiltInEffect(w, effect, first, engine); });
}

bool filterModuleEffectFromFile(FilterModuleEffect effect, int first, const char* path, ParamBlockEngine& engine)
{
    if (path == nullptr)
        return false;
    PresetDocument document(path, kEffectPresetRoot);
    return readBuiltInEffect(document, effect, first, engine);
}

bool filterModuleEffectFromText(FilterModuleEffect effect, int first, const SimpleString& text,
                                ParamBlockEngine& engine)
{
    PresetDocument document(text, kEffectPresetRoot);
    return readBuiltInEffect(document, effect, first, engine);
}

// The wrappers from here down hold no logic of their own: a change to storing or reading belongs
// in the filterModuleEffect functions, where it reaches the three effects together.
bool writeDistortionPreset(int first, const char* path, ParamBlockEngine& engine)
{
    return writeFilterModuleEffect(FilterModuleEffect::kDistortion, first, path, engine);
}
void distortionToText(int first, SimpleString& text, ParamBlockEngine& engine)
{
    filterModuleEffectToText(FilterModuleEffect::kDistortion, first, text, engine);
}
bool distortionFromFile(int first, const char* path, ParamBlockEngine& engine)
{
    return filterModuleEffectFromFile(FilterModuleEffect::kDistortion, first, path, engine);
}
bool distortionFromText(int first, const SimpleString& text, ParamBlockEngine& engine)
{
    return filterModuleEffectFromText(FilterModuleEffect::kDistortion, first, text, engine);
}

bool writeEq12Preset(int first, const char* path, ParamBlockEngine& engine)
{
    return writeFilterModuleEffect(FilterModuleEffect::kEq12, first, path, engine);
}
void eq12ToText(int first, SimpleString& text, ParamBlockEngine& engine)
{
    filterModuleEffectToText(FilterModuleEffect::kEq12, first, text, engine);
}
bool eq12FromFile(int first, const char* path, ParamBlockEngine& engine)
{
    // False also covers a valid effect preset whose Type names another effect, such as the 2-band
    // one.
    return filterModuleEffectFromFile(FilterModuleEffect::kEq12, first, path, engine);
}
bool eq12FromText(int first, const SimpleString& text, ParamBlockEngine& engine)
{
    return filterModuleEffectFromText(FilterModuleEffect::kEq12, first, text, engine);
}

bool writeEq2Preset(int first, const char* path, ParamBlockEngine& engine)
{
    return writeFilterModuleEffect(FilterModuleEffect::kEq2, first, path, engine);
}
void eq2ToText(int first, SimpleString& text, ParamBlockEngine& engine)
{
    filterModuleEffectToText(FilterModuleEffect::kEq2, first, text, engine);
}
bool eq2FromFile(int first, const char* path, ParamBlockEngine& engine)
{
    return filterModuleEffectFromFile(FilterModuleEffect::kEq2, first, path, engine);
}
bool eq2FromText(int first, const SimpleString& text, ParamBlockEngine& engine)
{
    // The root name and then the Type are checked before parameters from first + kEq2Place + 1
    // onwards are set.
    return filterModuleEffectFromText(FilterModuleEffect::kEq2, first, text, engine);
}
