#pragma once
// The small XML files effects are saved in, and the rack element they share
// with patches and multis:
//  - effect preset (extension "fxp_qdx", root "KIVOEffect"): one rack slot's
//    attributes;
//  - rack preset ("fxr_qdx", root "KIVOEffectRack"): the rack element, four
//    "EFFMODULE" children;
//  - filter-module preset (root "FilterModule"): a layer's filter module with
//    its three built-in effects;
//  - a single built-in effect of the filter module (root "KIVOEffect" with a
//    fixed "Type").
// Files are written from an in-memory text (the element alone, no declaration
// lines) into a temporary file that replaces the target only when it was
// written whole; they are read through the archive-aware document, so files
// inside packed-folder archives and behind link files load too. A file that
// does not load, or whose first element is another, changes nothing.
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstdint>
#include <memory>

class ParamBlockEngine;
class ParameterSerializer;
class XmlElement;

constexpr const char kEffectPresetExtension[] = "fxp_qdx";
constexpr const char kRackPresetExtension[] = "fxr_qdx";
constexpr const char kEffectPresetRoot[] = "KIVOEffect";
constexpr const char kRackPresetRoot[] = "KIVOEffectRack";
constexpr const char kFilterModuleRoot[] = "FilterModule";

// What the rack element and the rack and effect presets need of an engine:
// its own slot and rack exchanges (with its slot units and its rules), and
// its load flags around a preset read.
class EffectPresetHost {
public:
    virtual ~EffectPresetHost() = default;
    // One slot element's attributes (and the unit's data); writing ends the
    // attribute list. keep: keep P0 of the types that ask for it.
    virtual void exchangePresetSlot(XmlElement& element, int first, bool write, bool keep) = 0;
    // A rack element's content (exchangeEffectRack, with the engine's rules).
    virtual void exchangePresetRack(XmlElement& element, int first, bool write, bool keep) = 0;
    // Sets the flags of a full load (values only) and answers those in force.
    virtual uint32_t beginFullLoad() = 0;
    virtual void restoreLoadFlags(uint32_t flags) = 0;
};

// The rack whose first parameter is `first` as an element's content.
// Writing ends the attribute list and writes four "EFFMODULE" children, slot
// s with first + 17 s. Reading takes the n-th "EFFMODULE" child (other
// children skipped) as slot n; children past the fourth are ignored, and each
// slot no child reached gets the empty type (and, with masterRack, its
// switch off).
void exchangeEffectRack(XmlElement& element, int first, bool write, bool keep, EffectPresetHost& host,
                        ParamBlockEngine& engine, bool masterRack);

// Rack and effect presets. Writers answer false, leaving no file, when the
// file cannot be written whole. Readers answer true when the file's first
// element was the preset's root and was read under a full load (the engine's
// flags restored afterwards).
bool writeEffectRackPreset(const char* path, int first, EffectPresetHost& host);
bool readEffectRackPreset(const char* path, int first, bool keep, EffectPresetHost& host);
bool writeEffectPreset(const char* path, int first, EffectPresetHost& host);
bool readEffectPreset(const char* path, int first, bool keep, EffectPresetHost& host);

// Filter-module presets: the module at `first` with nothing skipped. A read
// uses the engine's load flags as they are (the engine's own file reader sets
// them).
bool writeFilterModulePreset(int first, const char* path, ParameterSerializer& engine);
void filterModuleToText(int first, SimpleString& text, ParameterSerializer& engine);
bool filterModuleFromText(int first, const SimpleString& text, ParameterSerializer& engine, bool skipCore = false);
// The built-in effects of a filter module whose first place is `first`. Each
// file is "KIVOEffect" with its fixed "Type", then "Active" and "P0" to "P14";
// a reader takes only a file whose "Type" is present and equal to that text.
enum class FilterModuleEffect { kDistortion, kEq12, kEq2 };
// "Rerar Ivovozuzer", "Graphic 12-Band EQ", "2-Band EQ".
const char* filterModuleEffectType(FilterModuleEffect effect);
// The effect's first place inside the module: 24, 42, 60.
int filterModuleEffectPlace(FilterModuleEffect effect);
bool writeFilterModuleEffect(FilterModuleEffect effect, int first, const char* path, ParamBlockEngine& engine);
void filterModuleEffectToText(FilterModuleEffect effect, int first, SimpleString& text, ParamBlockEngine& engine);
bool filterModuleEffectFromFile(FilterModuleEffect effect, int first, const char* path, ParamBlockEngine& engine);
bool filterModuleEffectFromText(FilterModuleEffect effect, int first, const SimpleString& text,
                                ParamBlockEngine& engine);

bool writeDistortionPreset(int first, const char* path, ParamBlockEngine& engine);
void distortionToText(int first, SimpleString& text, ParamBlockEngine& engine);
bool distortionFromFile(int first, const char* path, ParamBlockEngine& engine);
bool distortionFromText(int first, const SimpleString& text, ParamBlockEngine& engine);
bool writeEq12Preset(int first, const char* path, ParamBlockEngine& engine);
void eq12ToText(int first, SimpleString& text, ParamBlockEngine& engine);
bool eq12FromFile(int first, const char* path, ParamBlockEngine& engine);
bool eq12FromText(int first, const SimpleString& text, ParamBlockEngine& engine);
bool writeEq2Preset(int first, const char* path, ParamBlockEngine& engine);
void eq2ToText(int first, SimpleString& text, ParamBlockEngine& engine);
bool eq2FromFile(int first, const char* path, ParamBlockEngine& engine);
bool eq2FromText(int first, const SimpleString& text, ParamBlockEngine& engine);

// A preset's element: the first element of a file (read through the
// archive-aware document) or of a text, when it carries the expected name.
class PresetDocument {
public:
    PresetDocument(const char* path, const char* rootName);
    PresetDocument(const SimpleString& text, const char* rootName);
    ~PresetDocument();
    PresetDocument(const PresetDocument&) = delete;
    PresetDocument& operator=(const PresetDocument&) = delete;

    // True when the document loaded and its first element is the root.
    bool found() const { return found_; }
    XmlElement element;

private:
    void take(const char* rootName);
    SimpleString source_;
    std::unique_ptr<XmlDocument> document_;
    bool found_ = false;
};

// Writes the text to path through a temporary file in the same folder,
// renamed over path once written and closed; false (and no file) otherwise.
bool writeTextFileWhole(const char* path, const SimpleString& text);
