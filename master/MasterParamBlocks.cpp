/*
 * Lays out the parameters of the multi and moves them between the engine and XML. Static tables
 * give keys, names and defaults: one for the master's mixing and global settings, one shared by
 * the effect slots. The master block nests a block per rack and each rack a block per slot;
 * setBaseIndex passes a new base down so that they address one flat engine range. Values travel
 * through the engine by serializeParameter and serializeEffectRack, with mode 0 for reading and
 * any other for writing.
 */
#include "MasterParamBlocks.h"

#include "MasterEngineBase.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstdio>
#include <mutex>

namespace {

// 17 places: type, switch and 15 unit parameters. The slot table, base offsets and name lookup all
// use this stride, so it must match the rack's own slot layout.
constexpr int kSlotPlaces = SingleEffectParamBlock::kParameterCount;

const char* withPrefix(const char* text, SimpleString& out, const char* prefix)
{
    if (prefix && prefix[0]) {
        out.assign(prefix);
        out.append(text);
    } else {
        out.assign(text);
    }
    return out.text();
}

void define(ParamDefinitionTable& t, int index, const char* key, const char* name, int kind, float value)
{
    t.define(index, key, name, kind, value);
}

void defineFormatted(ParamDefinitionTable& t, int index, const char* keyFormat, int keyA, int keyB,
                     const char* nameFormat, int nameA, int nameB, int kind, float value)
{
    char key[64];
    char name[64];
    std::snprintf(key, sizeof key, keyFormat, keyA, keyB);
    std::snprintf(name, sizeof name, nameFormat, nameA, nameB);
    t.define(index, key, name, kind, value);
}

// The per-part groups of the mixing table: 16 places from first, the key
// carrying the part position and the display name the position + 1.
void definePartGroup(ParamDefinitionTable& t, int first, const char* keyFormat, const char* nameFormat, int kind,
                     float value)
{
    // Keys count from 0 and names from 1: place kPan + 2 gets the key pPan2 and the name "3Pan ".
    for (int i = 0; i < 16; ++i)
        defineFormatted(t, first + i, keyFormat, i, 0, nameFormat, i + 1, 0, kind, value);
}

// allocate has to come before the first define, and a later define at the same index takes the
// place of an earlier one, which the generic browser entries depend on.
void fillMasterTable(ParamDefinitionTable& t)
{
    using B = MasterEngineBaseParamBlock;
    t.allocate(B::kDefinedCount);
    define(t, B::kVersion, "version", "Version", kParamKindChoice, 1);
    define(t, B::kGain, "gain", "Master Gain", kParamKindValue, 0.75f);
    define(t, B::kAutoLoadPatch, "autoLdPatch", "Auto Load Patch", kParamKindChoice, 0);
    define(t, B::kPanic, "panic", "Latch Panic", kParamKindText, 0);
    define(t, B::kTuning, "tunV", "tunV", kParamKindValue, 440.0f);
    definePartGroup(t, B::kPan, "pPan%d", "%dPan ", kParamKindValue, 0.5f);
    definePartGroup(t, B::kLevel, "pLevel%d", "%dLevel", kParamKindValue, 0.75f);
    definePartGroup(t, B::kLatch, "pLatch%d", "%dLatch", kParamKindValue, 0);
    definePartGroup(t, B::kTrigger, "pTrigger%d", "%dTrigger", kParamKindValue, 0);
    definePartGroup(t, B::kSustainEnable, "pSusEn%d", "%dSusEn", kParamKindValue, 1.0f);
    definePartGroup(t, B::kMute, "pMute%d", "%dMute", kParamKindValue, 0);
    definePartGroup(t, B::kSolo, "pSolo%d", "%dSolo", kParamKindValue, 0);
    definePartGroup(t, B::kExpression, "pGAtten%d", "%dExpression", kParamKindValue, 0);
    // The four sends of a part lie side by side, 64 places in all. Send 2 of part 3 has i = 2 and
    // k = 1, so it sits at kAuxSend + 9 with the key p2AuxSnd1 and the name p3AuxSnd2.
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 4; ++k)
            defineFormatted(t, B::kAuxSend + 4 * i + k, "p%dAuxSnd%d", i, k, "p%dAuxSnd%d", i + 1, k + 1,
                            kParamKindValue, 0);
    definePartGroup(t, B::kOutput, "out%d", "%dOutput Bus", kParamKindChoice, 0);
    for (int i = 0; i < 16; ++i)
        defineFormatted(t, B::kChannel + i, "chan%d", i, 0, "%dMIDI Channel", i + 1, 0, kParamKindChoice, float(i));
    definePartGroup(t, B::kMuteGroup, "mg%d", "%dMute Group", kParamKindChoice, 0);
    definePartGroup(t, B::kSpan, "spn%d", "%dSpan", kParamKindChoice, 1);
    define(t, B::kBrowseUp, "browseUp", "BrowseUp", kParamKindValue, 0);
    define(t, B::kBrowseDown, "browseDn", "BrowseDown", kParamKindValue, 0);
    define(t, B::kObjectStep, "ObjectStep", "ObjectStep", kParamKindValue, -1.0f);
    for (int i = 0; i < 5; ++i)
        defineFormatted(t, B::kFilterStep + i, "FilterStep%d", i, 0, "FilterStep%d", i, 0, kParamKindValue, -1.0f);

    // Global settings. 311 .. 324 start as the generic browser parameters;
    // the named settings then take their places.
    for (int i = 0; i < 14; ++i)
        defineFormatted(t, 311 + i, "BrowserParam%d", i, 0, "BrowserParam%d", i, 0, kParamKindValue, 0);
    // Through settingKey these keys also name the entries in the preference section "RhEngine";
    // changing one makes a user's stored value unreachable. The defaults for a preferences load
    // are those in the StoredSetting lists, not these.
    define(t, B::kAcceptRemote, "AcceptRemoteControlConnections", "AcceptRemoteControlConnections",
           kParamKindSwitch, 0);
    define(t, B::kCustomPaneTabReset, "CustomPaneTabReset", "CustomPaneTabReset", kParamKindSwitch, 1.0f);
    define(t, B::kSyncTabbedPanes, "SyncTabbedPanes_v2", "Sync Tabbed Panes", kParamKindSwitch, 1.0f);
    // An empty key keeps a setting out of the preferences: setParameter still sets the parameter
    // but writes nothing. kAdvancedFeatures and kOctaveNumbering work the same way.
    define(t, B::kThreads, "", "Threads", kParamKindChoice, 0);
    define(t, B::kStreamPrimer, "StreamPrimer", "Stream Buffer Size", kParamKindWhole5, 24000);
    define(t, B::kStreamRead, "StreamRead", "Stream BytesPerRead", kParamKindValue, 0.5f);
    define(t, B::kDiskCachePreRead, "DiskCachePreRead", "Stream Disk Cache", kParamKindValue, 0);
    define(t, B::kSpigotStreaming, "StreamVsImmed_64bit", "Spigot Streaming", kParamKindChoice, 1);
    define(t, B::kLockMemory, "LockMemory", "Lock Memory", kParamKindSwitch, 1.0f);
    define(t, B::kStreamBrake, "StreamBrake", "Stream Brake", kParamKindValue, 0.1f);
    define(t, B::kRetainSharedMemory, "RetainShMem", "Retain Shared Memory", kParamKindSwitch, 1.0f);
    define(t, B::kAdvancedFeatures, "", "Advanced Features", kParamKindSwitch, 0);
    define(t, B::kBrowserThinSticky, "BrowserThinSticky_v12", "Browser Thinning Sticky", kParamKindSwitch, 0);
    define(t, B::kMaxSampleMemory, "MaxSampleMemory", "Sample Memory Maximum", kParamKindValue, 0);
    define(t, B::kRoundRobin, "VarySampleAlgorithm_v2", "Round Robin Algorithm", kParamKindChoice, 3);
    define(t, B::kDesigner, "designer", "Sound Designer Features", kParamKindSwitch, 0);
    define(t, B::kOctaveNumbering, "", "Octave Numbering Convention", kParamKindChoice, 0);
    define(t, B::kLinkCustom, "LinkCustom", "Lock Custom", kParamKindSwitch, 0);
    define(t, B::kAudAutoPlay, "AudAutoPl_v2", "AudAutoPl_v2", kParamKindValue, 1.0f);
    define(t, B::kProgressiveLoading, "ProgressiveSoundsourceLoading", "ProgressiveSoundsourceLoading",
           kParamKindValue, 0);
    define(t, B::kBrowserSteppers, "BrowserSteppers", "BrowserSteppers", kParamKindValue, 1.0f);
    define(t, B::kShareF, "ShareF", "ShareF", kParamKindValue, 0);
    define(t, B::kResetDefFilters, "ResetDefFiltersNewCat", "ResetDefFiltersNewCat", kParamKindValue, 0);
    define(t, B::kBrowserLayout, "BrowserLayout_v2", "BrowserLayout_v2", kParamKindValue, indexToParameterValue(1));
    define(t, B::kShowRatings, "ShowRatings", "ShowRatings", kParamKindValue, 0);
    define(t, B::kAudNote, "AudNote", "AudNote", kParamKindValue, 0);
    define(t, B::kAudLen, "AudLen", "AudLen", kParamKindValue, 0);
    define(t, B::kLockSearch, "LockSearch", "LockSearch", kParamKindValue, 0);
    define(t, B::kThinLock, "ThinLock", "ThinLock", kParamKindValue, 0);
    t.defined = 1;
}

// One table serves the slots of all racks, since their places mean the same. call_once lets the
// first caller fill it while other threads wait, so nobody sees it half filled.
ParamDefinitionTable& slotTable()
{
    static ParamDefinitionTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        table.allocate(kSlotPlaces);
        table.define(0, "type", "Effect Type", kParamKindChoice, 0);
        table.define(1, "active", "Effect Active", kParamKindSwitch, 0);
        for (int p = 0; p < 15; ++p)
            defineFormatted(table, 2 + p, "P%d", p, 0, "FxParam %d", p, 0, kParamKindValue, 0);
        table.defined = 1;
    });
    return table;
}

ParamDefinitionTable& rackTable()
{
    static ParamDefinitionTable table;  // no entries of its own
    return table;
}

// Writing opens the element under tag; reading uses the element given.
void beginElement(XmlElement& element, int mode, const char* tag)
{
    if (mode)
        element.openTag(tag);
}

} // namespace

// ---------------------------------------------------------------------------
// SingleEffectParamBlock

SingleEffectParamBlock::SingleEffectParamBlock() : DefinedParamBlock(kParameterCount) {}

ParamDefinitionTable* SingleEffectParamBlock::definitionTable() { return &slotTable(); }

void SingleEffectParamBlock::defineNames() { slotTable(); }

int SingleEffectParamBlock::serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode)
{
    return serializeElement(element, engine, mode, nullptr);
}

int SingleEffectParamBlock::serializeElement(XmlElement& element, ParamBlockEngine* engine, int mode,
                                             const char* tag)
{
    // A null or empty tag falls back to the fixed name, which is also the one the rack looks for
    // when reading; change both together.
    const char* name = tag && tag[0] ? tag : "SingleEffectParamBlock";
    beginElement(element, mode, name);
    for (int i = 0; i < kParameterCount; ++i)
        serializeParameter(element, engine, i, mode);
    if (mode) {
        element.endAttributes();
        element.closeTag(name);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// EffectsRackParamBlock

EffectsRackParamBlock::EffectsRackParamBlock() : DefinedParamBlock(kParameterCount) { setBaseIndex(0); }

ParamDefinitionTable* EffectsRackParamBlock::definitionTable() { return &rackTable(); }

// Moves the slots along with the rack, 17 places apart: base 413 puts them at 413, 430, 447 and
// 464. Setting only the base class's index would leave the slots addressing the old range.
void EffectsRackParamBlock::setBaseIndex(int index)
{
    ParamBlock::setBaseIndex(index);
    for (int s = 0; s < kSlots; ++s)
        slots_[s].setBaseIndex(index + kSlotPlaces * s);
}

// Slots share one set of names, so slot 0 answers for each: index 36 gives 36 % 17 = 2, the first
// unit parameter. Negative indexes are turned away first because % keeps the minus sign in C++.
const char* EffectsRackParamBlock::getParameterName(int index, SimpleString& out, bool useShortKey,
                                                    const char* prefix)
{
    if (index < 0) {
        out.assign("");
        return out.text();
    }
    return slots_[0].getParameterName(index % kSlotPlaces, out, useShortKey, prefix);
}

int EffectsRackParamBlock::serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode)
{
    return serializeElement(element, engine, mode, nullptr);
}

int EffectsRackParamBlock::serializeElement(XmlElement& element, ParamBlockEngine* engine, int mode,
                                            const char* tag)
{
    const char* name = tag && tag[0] ? tag : "EffectsRackParamBlock";
    if (mode) {
        element.openTag(name);
        element.endAttributes();
        // The slots are written under the same tag, so on reading their order alone tells them
        // apart.
        for (int s = 0; s < kSlots; ++s)
            slots_[s].serializeElement(element, engine, mode, nullptr);
        element.closeTag(name);
        return 1;
    }
    XmlElement child;
    int n = 0;
    // Other elements are skipped without using up a slot. With fewer slot elements than slots the
    // remaining slots keep their values; once all slots are filled, further elements aren't read.
    while (n < kSlots && element.nextChild(child)) {
        if (child.name.compare("SingleEffectParamBlock") != 0)
            continue;
        slots_[n++].serializeElement(child, engine, mode, nullptr);
    }
    return 1;
}

void EffectsRackParamBlock::resetToDefaults(ParamBlockEngine* engine)
{
    const int n = rackTable().count < kSlots ? rackTable().count : kSlots;
    for (int s = 0; s < n; ++s)
        slots_[s].resetToDefaults(engine);
}

// ---------------------------------------------------------------------------
// MasterEngineBaseParamBlock

constexpr int MasterEngineBaseParamBlock::kRackBlockIndexes[];

// Built on first use and shared by all master blocks and by the engine's preference code, which
// may ask for a key when no block exists yet.
ParamDefinitionTable& MasterEngineBaseParamBlock::table()
{
    static ParamDefinitionTable table;
    static std::once_flag once;
    std::call_once(once, [] { fillMasterTable(table); });
    return table;
}

// racks_ is already constructed when the body runs, so setBaseIndex can pass the base on to it. A
// null engine is accepted; serializeElement then returns 0.
MasterEngineBaseParamBlock::MasterEngineBaseParamBlock(MasterEngineBase* engine)
    : DefinedParamBlock(kParameterCount), engine_(engine)
{
    table();
    setBaseIndex(MasterEngineBase::kBlockBase);
}

ParamDefinitionTable* MasterEngineBaseParamBlock::definitionTable() { return &table(); }

void MasterEngineBaseParamBlock::setBaseIndex(int index)
{
    ParamBlock::setBaseIndex(index);
    for (int r = 0; r < kRackCount; ++r)
        racks_[r].setBaseIndex(index + kRackBlockIndexes[r]);
}

const char* MasterEngineBaseParamBlock::getParameterName(int index, SimpleString& out, bool useShortKey,
                                                         const char* prefix)
{
    ParamDefinitionTable& t = table();
    if (index < 0 || index >= kParameterCount) {
        out.assign("");
        return out.text();
    }
    if (index < kDefinedCount) {
        StringList* list = useShortKey ? t.shortKeys : t.displayNames;
        return withPrefix(list->textAt(index), out, prefix);
    }
    // Keys are the same in each rack and slot, so this needs neither the engine nor a loaded
    // effect.
    if (useShortKey)
        return racks_[0].getParameterName((index - kDefinedCount) % EffectsRackParamBlock::kParameterCount, out,
                                          true, prefix);
    int slot = 0;
    int position = 0;
    // Display names depend on the effect now in the slot, so the live rack is asked, by
    // engine-wide index. Places outside the rack ranges, and index 481 with its slot 4, get an
    // empty name.
    EffectsRack* rack = engine_ ? engine_->findRackParameter(baseIndex + index, &slot, &position) : nullptr;
    if (!rack || slot >= rack->slotCount()) {
        out.assign("");
        return out.text();
    }
    char text[256] = {};
    // Subtracting 2 takes off the type and the switch: position 2 becomes unit parameter 0, while
    // -2 and -1 stand for the type and the switch. text starts zeroed, so it stays a valid empty
    // string if nothing is written.
    rack->getUnitOrParameterName(slot, position - 2, text);
    return withPrefix(text, out, prefix);
}

int MasterEngineBaseParamBlock::serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode)
{
    (void)engine;
    return serializeElement(element, mode, nullptr);
}

int MasterEngineBaseParamBlock::serializeElement(XmlElement& element, int mode, const char* tag)
{
    if (!engine_)
        return 0;
    // Same order as MasterEngineBase::kRackFirst: entry 0 is the master rack, 1 to 4 the aux
    // racks. Writing and reading share the list, so a renamed tag leaves the racks of existing
    // multis unread.
    static const char* const rackTags[kRackCount] = {"MEffRack", "AEffRack0", "AEffRack1", "AEffRack2",
                                                     "AEffRack3"};
    const char* name = tag && tag[0] ? tag : "MasterEngineBaseParamBlock";
    beginElement(element, mode, name);
    static const char kDefaultScale[] = "Settings Library/Presets/Tuning File/Western/Equal Temperament.tun";
    if (mode) {
        engine_->serializeTextAttribute(element, "scaleName", &engine_->scaleName, 1, kDefaultScale, -1);
        engine_->serializeTextAttribute(element, "HWprofile", &engine_->hardwareProfile, 1, "", -1);
    } else {
        // The scale is read on every load; the profile only with the learns.
        element.getAttribute("scaleName", engine_->scaleName, kDefaultScale);
        if (engine_->hasLoadFlag(kLoadMidiLearns)) {
            // applyHardwareProfile works from the hardwareProfile member, so the name has to be
            // read first. A missing attribute gives an empty name, and the profile step runs even
            // then.
            element.getAttribute("HWprofile", engine_->hardwareProfile, "");
            engine_->applyHardwareProfile();
        }
    }
    // Covers just the mixing places; the global settings behind them belong to the user's
    // preferences, not to the multi.
    for (int i = 0; i < kMixingCount; ++i)
        serializeParameter(element, engine_, i, mode);
    if (mode) {
        element.endAttributes();
        for (int r = 0; r < kRackCount; ++r) {
            element.openTag(rackTags[r]);
            engine_->serializeEffectRack(element, MasterEngineBase::kRackFirst[r], 1, 0);
            element.closeTag(rackTags[r]);
        }
        element.closeTag(name);
        return 1;
    }
    XmlElement child;
    // Children are matched by name, so their order is free and unknown ones are skipped. A rack
    // without an element isn't touched, and a repeated element is read again over the first.
    while (element.nextChild(child)) {
        for (int r = 0; r < kRackCount; ++r) {
            if (child.name.compare(rackTags[r]) == 0) {
                engine_->serializeEffectRack(child, MasterEngineBase::kRackFirst[r], 0, 0);
                break;
            }
        }
    }
    return 1;
}

void MasterEngineBaseParamBlock::resetToDefaults()
{
    ParamDefinitionTable& t = table();
    // The loop also runs over the global settings, but persist is 0, so setParameter passes over
    // the places from 372 on. Resetting a multi therefore leaves the user's global settings alone.
    if (engine_)
        for (int i = 0; i < kDefinedCount; ++i)
            engine_->setParameter(baseIndex + i, 0, 0, t.defaultAt(i));
    for (int r = 0; r < kRackCount; ++r)
        racks_[r].resetToDefaults(engine_);
}
