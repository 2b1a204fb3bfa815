/*
 * Holds the master engine's own state: five effect racks mapped onto one flat parameter range, the
 * global settings mirrored in the preferences, and the hardware synthesizer's port. A change
 * enters at setParameter, is stored by the base engine, then goes on to a rack through
 * findRackParameter or to the preference section "RhEngine". The flag loadingPreferences_ ties
 * that path to loadOrSaveGlobalSettings, so a load doesn't save the file for each value it sets.
 * syncGlobalSettings has to load once before it will save.
 */
#include "MasterEngineBase.h"

#include "EffModule.h"
#include "EffectPresetFiles.h"
#include "EffectUnit.h"
#include "EnginePresetHost.h"
#include "FileOperations.h"
#include "HostListener.h"
#include "MasterParamBlocks.h"
#include "MemoryUtilities.h"
#include "MidiPort.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

constexpr int MasterEngineBase::kRackFirst[];
constexpr int MasterEngineBase::kRackEnd[];

namespace {

constexpr int kSlotPlaces = EffectsRack::kParametersPerSlot;

struct SlotOfMaster {
    MasterEngineBase* master;
    int first;
};

EffectUnit* unitOfSlot(void* context)
{
    auto* slot = static_cast<SlotOfMaster*>(context);
    EffectUnit* unit = nullptr;
    slot->master->findRackParameter(slot->first, nullptr, nullptr, &unit);
    return unit;
}

// The numeric global settings copied to and from the preferences, in the
// order they are handled, with the value a load takes when the store has
// none. "DCEF" and the streaming mode come after the third.
struct StoredSetting {
    int blockIndex;
    float preferenceDefault;
};

using B = MasterEngineBaseParamBlock;
// These load defaults are separate from those in the definition table and may differ: with nothing
// stored a load gives kAcceptRemote 1, while the table says 0.
const StoredSetting kFirstSettings[] = {
    {B::kAcceptRemote, 1.0f},
    {B::kCustomPaneTabReset, 1.0f},
    {B::kSyncTabbedPanes, 1.0f},
};
const StoredSetting kLaterSettings[] = {
    {B::kRoundRobin, -3.0f}, // choice index 3, filled below
    {B::kMaxSampleMemory, 0.0f},
    {B::kBrowserThinSticky, 1.0f},
    {B::kStreamPrimer, 0.3f},
    {B::kStreamRead, 0.2f},
    {B::kDiskCachePreRead, 0.0f},
    {B::kLinkCustom, 0.0f},
    {B::kLockMemory, 1.0f},
    {B::kStreamBrake, 0.1f},
    {B::kRetainSharedMemory, 1.0f},
    {B::kAudNote, -60.0f},      // choice index 60
    {B::kAudLen, -4.0f},        // choice index 4
    {B::kBrowserLayout, -1.0f}, // choice index 1
    {B::kShareF, 0.0f},
    {B::kLockSearch, 0.0f},
    {B::kThinLock, 0.0f},
    {B::kResetDefFilters, 1.0f},
    {B::kProgressiveLoading, 1.0f},
    {B::kBrowserSteppers, 1.0f},
    {B::kAudAutoPlay, 1.0f},
    // Kept like the others: a sound designer turns the tools on once, on the System page.
    {B::kDesigner, 0.0f},
};

// Negative defaults above stand for the value of a choice index.
float preferenceDefault(const StoredSetting& s)
{
    // For kAudNote the entry -60 becomes index 60 and goes through indexToParameterValue; an entry
    // such as 0.3 is passed on as it stands.
    return s.preferenceDefault < 0 ? indexToParameterValue(int(-s.preferenceDefault)) : s.preferenceDefault;
}

const char* settingKey(int blockIndex)
{
    return MasterEngineBaseParamBlock::table().shortKeys->textAt(blockIndex);
}

bool readGeneral(const char* key, SimpleString& out, const char* defaultValue)
{
    return readPreferenceString("General", key, out, defaultValue);
}

void writeGeneral(const char* key, const char* value)
{
    writePreferenceString("General", key, value, true);
}

} // namespace

// The scale path repeats kDefaultScale in MasterEngineBaseParamBlock::serializeElement; keep the
// two equal, or a new engine and a loaded multi without a scale name will differ.
MasterEngineBase::MasterEngineBase(int partCount, int lastParameter)
    : CustomControlsEngine(1, lastParameter + 1, -1, -1), partCount_(partCount), dcef_(SimpleString::reserve1024)
{
    clearNotices();
    for (auto& rack : racks_)
        rack.reset(new EffectsRack(4));
    scaleName.assign("Settings Library/Presets/Tuning File/Western/Equal Temperament.tun");
}

MasterEngineBase::~MasterEngineBase()
{
    port_.reset();
    for (int r = kRackCount - 1; r >= 0; --r)
        racks_[r].reset();
}

// Turns a part's own parameter number into the engine-wide index before asking the filter:
// parameter 10 of the second part is 10 + 2974 + 756 = 3740. A null engine gets its value back
// unchanged.
float MasterEngineBase::filterPartParameterValue(int partParameter, RhEngine* part, float value)
{
    for (int p = 0; p < partCount_; ++p)
        if (part != nullptr && getPartEngine(p) == part)
            return filterParameterValue(partParameter + p * kPartParameterCount + kParameterCount, value);
    return value;
}

// Splits a flat index into rack, slot and position. Index 520 lies in the range 482 to 549: 520 -
// 482 = 38, so the slot is 38 / 17 = 2 and the position 38 % 17 = 4, the unit's parameter 2.
// Outside the ranges slot and position keep what the caller put in them; only unit is cleared.
EffectsRack* MasterEngineBase::findRackParameter(int index, int* slot, int* position, EffectUnit** unit)
{
    if (unit)
        *unit = nullptr;
    for (int r = 0; r < kRackCount; ++r) {
        if (index < kRackFirst[r] || index > kRackEnd[r])
            continue;
        const int within = index - kRackFirst[r];
        // The master rack's range has 69 places, one more than four slots of 17, so index 481
        // gives slot 4. Callers have to compare the slot with slotCount before using it.
        const int s = within / kSlotPlaces;
        if (slot)
            *slot = s;
        if (position)
            *position = within % kSlotPlaces;
        if (unit && s < racks_[r]->slotCount())
            *unit = racks_[r]->getUnit(s);
        return racks_[r].get();
    }
    return nullptr;
}

void MasterEngineBase::serializeEffectSlot(XmlElement& xml, int firstParameter, int writing, int keepFirstParameter)
{
    SlotOfMaster context{this, firstParameter};
    EffectSlotOptions options;
    options.fullLoad = isFullLoad() != 0;
    options.keepFirstParameter = keepFirstParameter != 0;
    options.masterRack = true;
    options.slotUnit = unitOfSlot;
    options.slotUnitContext = &context;
    if (writing || options.fullLoad) {
        exchangeEffectSlot(xml, firstParameter, writing != 0, *this, options);
        return;
    }
    // Without a full load the slot keeps its type and unit data but still
    // takes its values and switch, which the float reads do only under the
    // values flag.
    const uint32_t flags = getLoadFlags();
    addLoadFlags(kLoadValues);
    exchangeEffectSlot(xml, firstParameter, false, *this, options);
    // Puts back the exact flags found instead of just removing kLoadValues, since that flag may
    // already have been set before.
    setLoadFlags(flags);
}

void MasterEngineBase::serializeEffectRack(XmlElement& xml, int firstParameter, int writing, int keep)
{
    EnginePresetHost host(*this);
    exchangeEffectRack(xml, firstParameter, writing != 0, keep != 0, host, *this, true);
}

// Gives an empty text for an index outside the table; some settings, such as kThreads, have an
// empty key as well. setParameter takes both as nothing to store in the preferences.
const char* MasterEngineBase::globalSettingKey(int index)
{
    const int blockIndex = index - kBlockBase;
    if (blockIndex < 0 || blockIndex >= MasterEngineBaseParamBlock::kDefinedCount)
        return "";
    return settingKey(blockIndex);
}

float MasterEngineBase::setParameter(int index, int source, int persist, float value)
{
    if (index >= kFirstGlobalSetting && index <= kLastGlobalSetting) {
        // Without persist a global setting keeps its value, and the caller gets the current one
        // back.
        if (!persist)
            return getParameter(index);
        const float result = CustomControlsEngine::setParameter(index, source, persist, value);
        const char* key = globalSettingKey(index);
        if (key[0]) {
            char text[64];
            // Reads the value back instead of writing the argument, so the preferences get what
            // the engine holds after the change.
            std::snprintf(text, sizeof text, "%.9f", double(getParameter(index)));
            writePreferenceString("RhEngine", key, text, loadingPreferences_ == 0);
        }
        return result;
    }
    const float result = CustomControlsEngine::setParameter(index, source, persist, value);
    int slot = 0;
    int position = 0;
    EffectsRack* rack = findRackParameter(index, &slot, &position);
    if (rack && slot < rack->slotCount()) {
        float applied = getParameter(index);
        // Position 1 is the switch, on above 0.5. The other branch takes the effect type at
        // position 0 and also the unit's parameters at 2 to 16, told apart by the position passed
        // along.
        if (position == 1)
            rack->setSlotActive(slot, applied > 0.5f);
        else
            applyEffectTypeChange(rack, slot, nullptr, index, &applied, position);
    }
    return result;
}

void MasterEngineBase::getParameterName(int index, char* text)
{
    if (block_ && index >= block_->getBaseIndex() && index < block_->getBaseIndex() + block_->getParameterCount()) {
        SimpleString name;
        block_->getParameterName(index - block_->getBaseIndex(), name, false, nullptr);
        std::strncpy(text, name.text(), 63);
        text[63] = 0;
        return;
    }
    CustomControlsEngine::getParameterName(index, text);
}

void MasterEngineBase::setHostListener(HostListener* listener)
{
    CustomControlsEngine::setHostListener(listener);
    for (int p = 0; p < partCount_; ++p)
        if (RhEngine* part = getPartEngine(p))
            part->setHostListener(listener);
}

void MasterEngineBase::setSampleRate(float rate)
{
    for (auto& rack : racks_)
        rack->setSampleRate(rate);
    CustomControlsEngine::setSampleRate(rate);
    setProgram(getProgram());
}

void MasterEngineBase::announceContentChange(int value)
{
    (void)value;
    // Parameter 92 lies outside the global settings, so the zero persist doesn't make setParameter
    // drop it.
    setParameter(kContentChangedParameter, 0, 0, 1.0f);
}

int MasterEngineBase::openHardwareSynthPort(const char* manufacturerCode, const char* deviceName)
{
    // The port object is kept after a failed open or a close and used again, so a non-null
    // hardwareSynthPort doesn't mean that the port is open.
    if (!port_)
        port_.reset(new MidiPort());
    return port_->open(manufacturerCode ? manufacturerCode : "", deviceName ? deviceName : "") ? 1 : 0;
}

void MasterEngineBase::closeHardwareSynthPort()
{
    if (port_)
        port_->close();
}

void MasterEngineBase::dumpStatus(FILE* file)
{
    if (!file)
        return;
    SimpleString host;
    hostProcessName(host);
    std::fprintf(file, "host=%s\n", host.text());
    printThreadPoolStatus(file);
    for (int p = 0; p < partCount_; ++p) {
        RhEngine* part = getPartEngine(p);
        if (!part)
            continue;
        int done = 0;
        int total = 0;
        part->getLoadProgress(done, total);
        std::fprintf(file, "part %d: load %d/%d\n", p + 1, done, total);
    }
}

// ---------------------------------------------------------------------------
// Global settings

void MasterEngineBase::syncGlobalSettings(int save)
{
    SimpleString data(SimpleString::reserve1024);
    getDataFolder(data);
    SimpleString defaults(SimpleString::reserve1024);
    makeSubfolder(data.text(), defaults, "Defaults");
    // A save asked for while a load is running turns into a load, so half-read settings are not
    // written over the stored ones.
    if (!save || loadingPreferences_) {
        loadOrSaveGlobalSettings(0, kBlockBase);
        preferencesLoaded_ = 1;
    } else if (preferencesLoaded_) {
        // A save before the first load does nothing; otherwise starting values would replace the
        // user's stored settings.
        loadOrSaveGlobalSettings(1, kBlockBase);
    }
}

void MasterEngineBase::loadOrSaveGlobalSettings(int save, int b)
{
    const int writing = save ? 1 : 0;
    // Remembered and put back at the end in case loads nest: clearing the flag outright would let
    // the rest of an outer load save the file on each value.
    const int wasLoading = loadingPreferences_;
    if (!writing)
        loadingPreferences_ = 1;
    for (const StoredSetting& s : kFirstSettings)
        serializeEnginePreference(settingKey(s.blockIndex), b + s.blockIndex, writing, preferenceDefault(s));
    serializeEngineTextPreference("DCEF", dcef_, writing);
    // The streaming mode isn't read from the store: a load sets choice 1. persist has to be 1, or
    // setParameter would pass the setting over.
    if (!writing)
        setParameter(b + B::kSpigotStreaming, 0, 1, indexToParameterValue(1));
    for (const StoredSetting& s : kLaterSettings)
        serializeEnginePreference(settingKey(s.blockIndex), b + s.blockIndex, writing, preferenceDefault(s));
    if (writing)
        PreferenceStore::flush();
    else
        loadingPreferences_ = wasLoading;
}

int MasterEngineBase::streamPrimerSamples()
{
    // 0.3 gives 30000 samples. Rounding matters because floats are inexact: 0.7f is about
    // 0.69999999, and plain truncation would give 69999 instead of 70000.
    return int(std::lround(double(getParameter(kBlockBase + B::kStreamPrimer)) * 100000.0));
}

int MasterEngineBase::streamReadBytes()
{
    return int(std::lround(double(getParameter(kBlockBase + B::kStreamRead)) * 480000.0));
}

int MasterEngineBase::readScaleScopePreference()
{
    SimpleString text;
    readGeneral("ScaleScope", text, "2");
    return std::atoi(text.text());
}

void MasterEngineBase::writeScaleScopePreference(int scope)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", scope);
    writeGeneral("ScaleScope", text);
}

void MasterEngineBase::readScaleNamePreference(SimpleString& out) { readGeneral("ScaleName", out, "Equal Temperament"); }

void MasterEngineBase::writeScaleNamePreference(const char* name) { writeGeneral("ScaleName", name ? name : ""); }

int MasterEngineBase::readTuningScopePreference()
{
    SimpleString text;
    readGeneral("TuningScope", text, "0");
    return std::atoi(text.text());
}

void MasterEngineBase::writeTuningScopePreference(int scope)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", scope);
    writeGeneral("TuningScope", text);
}

float MasterEngineBase::readMasterTunePreference()
{
    SimpleString text;
    readGeneral("MasterTune", text, "440");
    const float hertz = std::strtof(text.text(), nullptr);
    // The limits themselves are excluded: 220 and 880 both give 440. Text that isn't a number
    // becomes 0 in strtof and so ends as 440 too.
    return hertz > 220.0f && hertz < 880.0f ? hertz : 440.0f;
}

void MasterEngineBase::writeMasterTunePreference(float hertz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%5.5f", double(hertz));
    writeGeneral("MasterTune", text);
}

// The stored key is a negative, so the flag is inverted: enabled writes "0". With nothing stored
// the reader sees "1" and reports learning as off.
void MasterEngineBase::setLoadMidiLearnEnabled(int flag) { writeGeneral("LoadNoMIDILearn", flag ? "0" : "1"); }

bool MasterEngineBase::readLoadMidiLearnPreference()
{
    SimpleString text;
    readGeneral("LoadNoMIDILearn", text, "1");
    return text.text()[0] == '0';
}

void MasterEngineBase::setGuiLinkEnabled(int flag)
{
    guiLink_ = flag ? 1 : 0;
    writeGeneral("GUI_LinkEnabled", guiLink_ ? "yes" : "no");
}

void MasterEngineBase::loadGuiLinkPreference()
{
    SimpleString text;
    readGeneral("GUI_LinkEnabled", text, "yes");
    guiLink_ = strcasecmp(text.text(), "yes") == 0 ? 1 : 0;
}
