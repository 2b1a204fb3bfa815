/*
 * Presents a multi-part instrument to its host as one flat list of parameters: the master's own
 * values come first, then one equal block of values for each of at most eight parts. Reads, sets,
 * names and display texts take an index, decide whether it belongs to the master, a rack or a
 * part, and pass it on with the offset removed. Master sets are stored by the base class and many
 * take effect later through applyParameterChange. Work that may lock, allocate or read files is
 * left in atomic pending marks, which runMainThreadTasks collects on the main thread. The parts do
 * not exist until the first resume, so many loops test for a missing one, and cleanup takes
 * everything down in a fixed order.
 */
#include "DadudOzuduv.h"

#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "HostListener.h"
#include "InputMapper.h"
#include "InputMapperBehavior.h"
#include "KnobCurves.h"
#include "MasterParamBlocks.h"
#include "MemoryUtilities.h"
#include "MidiLearn.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "RandomNumbers.h"
#include "SampleDatabaseWithSpigots.h"
#include "SingleDataBackgroundLoadManager.h"
#include "ThinRule.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Both values belong to the process, not to one master: while one instance cancels its jobs, each
// instance sees the mark set, and constructing one instance's parts sets the auxiliary setting
// back to 0 for all.
std::atomic<int32_t> gCancellingAllJobs{0};
std::atomic<int32_t> gAuxiliarySetting{0};

// The ...Base values are the index of part 0 in a per-part family, and part i sits at base + i.
// Neighbouring families lie 17 apart (95, 112, 129 and so on), so with at most eight parts they
// cannot run into each other.
constexpr int kMapMode = 4;
constexpr int kMasterGain = 88;
constexpr int kPanic = 91;
constexpr int kMasterTune = 93;
constexpr int kPanBase = 95;
constexpr int kLevelBase = 112;
constexpr int kLatchBase = 129;
constexpr int kTriggerBase = 146;
constexpr int kSustainBase = 163;
constexpr int kMuteBase = 180;
constexpr int kSoloBase = 197;
constexpr int kOutputBase = 296;
constexpr int kChannelBase = 313;
constexpr int kBrowseUp = 364;
constexpr int kBrowseDown = 365;
constexpr int kThreads = 376;
constexpr int kStreamPrimer = 377;
constexpr int kStreamRead = 378;
constexpr int kPreRead = 379;
constexpr int kSpigotStreaming = 380;
constexpr int kLockMemory = 381;
constexpr int kStreamBrake = 382;
constexpr int kRetainShared = 383;
constexpr int kMaxSampleMemory = 388;
constexpr int kRoundRobin = 389;
constexpr int kLinkCustom = 396;
// A marker, not a value to show: getParameterDisplay compares for exact equality and then reads
// the stored parameter instead. Callers must pass this very constant, since a nearby small number
// counts as a real value.
constexpr float kCurrentValue = 1.17549435e-38f;

// First engine index of the live-slot parameters of the three behaviours.
constexpr int kSlotFirst[3] = {1 + InputMapper::kSimpleBase + InputMapperBehavior::kFirstSlotParameter,
                               1 + InputMapper::kDualLeftBase + InputMapperBehavior::kFirstSlotParameter,
                               1 + InputMapper::kDualRightBase + InputMapperBehavior::kFirstSlotParameter};

// Each behaviour owns eight consecutive indexes from its entry in kSlotFirst. These are stored and
// reported differently from ordinary parameters, so setParameter and controlParameterChanged both
// ask here first.
bool isLiveSlotParameter(int index)
{
    for (int first : kSlotFirst)
        if (index >= first && index < first + 8)
            return true;
    return false;
}

void copyCut(char* text, size_t size, const char* from)
{
    // A size of 0 leaves the buffer untouched, as there is no room even for the terminator.
    // Otherwise the text is cut to size - 1 characters and terminated. The fixed "%s" keeps a
    // percent sign inside a name from being read as a format.
    if (!size)
        return;
    std::snprintf(text, size, "%s", from);
}

}  // namespace

// Shared by all masters. The note stands in when auditionNote gets a negative one, and the seconds
// are turned into frames there: 4.0 at 48000 Hz gives 192000.
int DadudOzuduv::auditionNoteNumber = 60;
float DadudOzuduv::auditionSeconds = 4.0f;

// ---- the master's own block

DadudOzuduvEngineParamBlock::DadudOzuduvEngineParamBlock(MasterEngineBase* engine, InputMapper* mapper)
    : engine_(engine), mapper_(mapper), owned_(new MasterEngineBaseParamBlock(engine))
{
    owned_->setBaseIndex(MasterEngineBase::kBlockBase);
}

DadudOzuduvEngineParamBlock::~DadudOzuduvEngineParamBlock() = default;

const char* DadudOzuduvEngineParamBlock::getParameterName(int n, SimpleString& out, bool useShortKey)
{
    // Two ranges are translated to the numbering of their owner: 1 to kParameterCount becomes
    // 0-based for the mapper, and the block's range is counted from kBlockBase. An index outside
    // both, or a mapper index without a mapper, yields an empty name.
    out = "";
    if (n >= 1 && n <= InputMapper::kParameterCount && mapper_)
        return mapper_->getParameterName(n - 1, out, useShortKey, nullptr);
    if (n >= MasterEngineBase::kBlockBase && n < MasterEngineBase::kLastParameter)
        return owned_->getParameterName(n - MasterEngineBase::kBlockBase, out, useShortKey, nullptr);
    return out.text();
}

void DadudOzuduvEngineParamBlock::resetToDefaults()
{
    // The input mapper's places have no default other than 0 here; the
    // mapper sets its own afterwards.
    for (int n = 0; n < kParameterCount; ++n)
        engine_->setParameter(n, 0, 0, 0.0f);
    // Must follow the sweep, or the zeros would overwrite those of the block's defaults that lie
    // within the swept range.
    owned_->resetToDefaults();
}

// ---- construction and the parts

DadudOzuduv::DadudOzuduv(int partCount, int parametersPerPart)
    : MasterEngineBase(std::min(partCount, 8), kLastParameter),
      MidiLearnManager(this),
      partCountValue_(std::min(partCount, 8)),
      parametersPerPart_(parametersPerPart),
      parameterCount_(kFirstPartParameter + std::min(partCount, 8) * parametersPerPart)
{
    setUndoManager(this);
    tuningFilePath = "Settings Library/Presets/Tuning File/Western/Equal Temperament.tun";
    tuning_.setEqualTemperament();
    loadGuiLinkPreference();
    loader_.reset(new SingleDataBackgroundLoadManager);
    thinRule_.reset(new ThinRule(true));
    SimpleString host;
    hostProcessName(host);
    // A case-sensitive search anywhere in the process name, so longer names that contain the word
    // match too.
    liveHost_ = std::strstr(host.text(), "Live") != nullptr;
    driven_.setAt(255, 0);  // room for the targets of one custom control
    buildRenderResources();
}

DadudOzuduv::~DadudOzuduv()
{
    cleanup();
}

void DadudOzuduv::constructPartEngines(void* arg)
{
    // The mark is set before anything is built, so a second or nested call returns at once.
    // cleanup does not clear it, which means parts that have been torn down are not built again by
    // a later resume.
    if (partsConstructed_)
        return;
    partsConstructed_ = 1;
    getDataFolder(dcefText());
    checkUserFolders();
    for (auto& p : parts_)
        p.reset();
    // The mapper has to exist first: the block keeps a plain pointer to it and each part is handed
    // the same pointer. cleanup therefore destroys parts and block before the mapper.
    mapper_.reset(new InputMapper(this, 1));
    block_.reset(new DadudOzuduvEngineParamBlock(this, mapper_.get()));
    attachMasterBlock(&block_->masterBlock());
    for (int i = 0; i < getPartCount(); ++i) {
        logMessage("  Before constructing Part-Engine %d", i);
        parts_[i].reset(createPartEngine(i, arg));
        // Starting as not applied means that a first "latch off" does not stop voices in
        // applyParameterChange.
        latchApplied_[i] = false;
        parts_[i]->setInputMapper(mapper_.get());
        parts_[i]->addValueHook(static_cast<PartValueHook*>(this));
        parts_[i]->setUndoManager(this);
        parts_[i]->setMpeSettings(&mpe_);
        parts_[i]->setControllerMap(&controllerMap());
        logMessage("  After constructing Part-Engine %d", i);
    }
    joinSampleDatabase();
    // At construction the pitch comes straight from the preference. The scope, which may choose
    // the stored parameter or 440 instead, is first looked at in applyMasterTuneSetting.
    const float pitch = readMasterTunePreference();
    tuning_.setReferenceFrequency(pitch);
    for (int i = 0; i < getPartCount(); ++i)
        parts_[i]->setReferencePitch(pitch);
    buildSearchIndexes();
    for (int i = 0; i < getPartCount(); ++i)
        parts_[i]->setPatchIndex(patchIndex());
    setAuxiliarySetting(0);
    setModified(0);
    syncGlobalSettings(0);
    loadControllerMapPreferences();
}

bool DadudOzuduv::checkUserFolders()
{
    SimpleString data;
    getDataFolder(data);
    bool ok = pathExists(data.text()) && isWritableLocation(data.text());
    // Creates the last level of data/a/b[/c] when missing (never an upper
    // level) and answers whether it is writable.
    auto ensure = [&](const char* a, const char* b, const char* c) {
        SimpleString path(data.text());
        appendPathComponent(path, a);
        appendPathComponent(path, b);
        if (c) {
            // With three levels the middle one must already be there; otherwise the answer is
            // false and nothing is created.
            if (!pathExists(path.text()))
                return false;
            appendPathComponent(path, c);
        }
        SimpleString parent(path.text());
        if (!pathExists(path.text()))
            makeFolder(path.text());
        return pathExists(path.text()) && isWritableLocation(path.text()) != 0;
    };
    // The call stands to the left of && on purpose: written the other way round, one failure would
    // skip the remaining folders. As it is, each folder is tried and the result still remembers an
    // earlier failure.
    ok = ensure("Settings Library", "Patches", "User") && ok;
    // Makes the middle level that the next call depends on; without it "User" could not be created
    // in a fresh data folder.
    ok = ensure("Settings Library", usesSetupsFolder() ? "Setups" : "Multis", nullptr) && ok;
    ok = ensure("Settings Library", usesSetupsFolder() ? "Setups" : "Multis", "User") && ok;
    ok = ensure("Soundsources", "User", nullptr) && ok;
    return ok;
}

void DadudOzuduv::resume()
{
    // Builds the parts on the first resume and does nothing on later ones. The loop below calls
    // the parts without a null test and relies on this having run.
    constructPartEngines(nullptr);
    setHostListener(getHostListener());
    for (int i = 0; i < getPartCount(); ++i)
        parts_[i]->resume();
    // A rack whose busy mark is held (a type change) is passed over.
    for (int r : {1, 2, 3, 4, 0})
        rack(r).resume();
    restartRenderResources();
}

void DadudOzuduv::prepareFirstRender()
{
    deliverRequestedChanges();
    for (int i = 0; i < getPartCount(); ++i)
        if (parts_[i])
            parts_[i]->deliverRequestedChanges();
}

void DadudOzuduv::splitParameterIndex(int index, int* partParameter, int* partIndex, int* rackOut,
                                      int* rackParameter) const
{
    // Outputs that do not apply stay -1, and callers may pass null for those they do not need.
    // Racks hold 68 values each: index 600 gives 118 past 482, so rack 118 / 68 + 1 = 2 and rack
    // parameter 118 % 68 = 50. Index 753 is the last, rack 4 parameter 67. Rack 0 lives apart at
    // 413 to 480, and 481 belongs to none. The part index is not checked against the number of
    // parts, so callers must do that.
    int q = -1, p = -1, r = -1, k = -1;
    if (index >= kFirstPartParameter) {
        p = (index - kFirstPartParameter) / parametersPerPart_;
        q = (index - kFirstPartParameter) % parametersPerPart_;
    } else if (index >= 482 && index <= 753) {
        r = (index - 482) / 68 + 1;
        k = (index - 482) % 68;
    } else if (index >= 413 && index <= 480) {
        r = 0;
        k = index - 413;
    }
    if (partParameter)
        *partParameter = q;
    if (partIndex)
        *partIndex = p;
    if (rackOut)
        *rackOut = r;
    if (rackParameter)
        *rackParameter = k;
}

// ---- values

float DadudOzuduv::getParameter(int index) { return getParameterEx(index, 1); }

float DadudOzuduv::getParameterEx(int index, int flag)
{
    // An index out of range and a part that does not exist both read as 0. The flag matters for
    // part parameters alone; master values ignore it.
    if (index < 0 || index >= parameterCount_)
        return 0.0f;
    if (index >= kFirstPartParameter) {
        const int p = (index - kFirstPartParameter) / parametersPerPart_;
        MasterPart* engine = part(p);
        return engine ? engine->getParameterEx(index - partParameterBase(p), flag) : 0.0f;
    }
    return RhEngine::getParameter(index);
}

void DadudOzuduv::setPartParameter(int p, int q, int source, int persist, float value, float& result)
{
    MasterPart* engine = part(p);
    if (!engine)
        return;
    // Every part parameter but a custom control goes through the part's layer
    // setter, which sets plain part parameters (the circular controller's, the
    // part-level block's) as well as the layers' own.
    if (!isCustomControl(q)) {
        result = engine->setLayerParameter(q, source, value);
        return;
    }
    // A custom control moves other parameters of its part, and setCustomControl lists them in
    // driven_. The list is a member reused on each call, so it must be emptied first or targets of
    // an earlier control would be copied as well. On this path result keeps the caller's 0.
    driven_.clear();
    engine->setCustomControl(q, value, driven_);
    if (RhEngine::getParameter(kLinkCustom) <= 0.5f)
        return;
    for (int o = 0; o < getPartCount(); ++o) {
        if (o == p || !parts_[o])
            continue;
        for (int n = 0; n < driven_.count(); ++n) {
            const int t = driven_.at(n);
            if (t == q || t < 0 || t >= parametersPerPart_)
                continue;
            // Read back after the control has moved, so the other parts receive the value each
            // target has now, not the position of the control. Parts that had different values
            // before end up equal on these targets.
            const float v = engine->getParameter(t);
            parts_[o]->setParameter(t, source, persist, v);
            filterParameterValue(partParameterBase(o) + t, v);
        }
    }
}

float DadudOzuduv::setParameter(int index, int source, int persist, float value)
{
    // Returns what the part's layer setter answered for a part parameter, and 0 for custom
    // controls and master parameters. lastSetResult_ keeps the same number, except on the early
    // returns for a bad index or a refused global setting.
    float result = 0.0f;
    if (index < 0 || index >= parameterCount_)
        return 0.0f;
    if (index >= kFirstPartParameter) {
        const int p = (index - kFirstPartParameter) / parametersPerPart_;
        setPartParameter(p, index - partParameterBase(p), source, persist, value, result);
        lastSetResult_.store(result, std::memory_order_relaxed);
        return result;
    }
    if (index >= kFirstGlobalSetting && index <= kLastGlobalSetting) {
        // Global settings accept persistent sets only. A call with persist 0, such as those from
        // applyParameterChange and controlParameterChanged, changes nothing and returns 0.
        if (!persist)
            return 0.0f;
        // The store has to come before the switch, because configureStreaming reads its values
        // back from the stored parameters and not from the argument.
        MasterEngineBase::setParameter(index, source, persist, value);
        switch (index) {
        case kThreads:
        case kStreamPrimer:
        case kStreamRead:
        case kLockMemory:
        case kStreamBrake:
        case kRetainShared:
        case kMaxSampleMemory:
            configureStreaming();
            setStreamingFactors(index, value);
            break;
        case kSpigotStreaming:
            for (int i = 0; i < getPartCount(); ++i)
                if (parts_[i])
                    parts_[i]->setSpigotStreaming(parameterValueToIndex(value));
            break;
        case kRoundRobin:
            handRoundRobinToSounds(parameterValueToIndex(value), false);
            for (int i = 0; i < getPartCount(); ++i)
                if (parts_[i])
                    parts_[i]->setRoundRobinAlgorithm(parameterValueToIndex(value));
            break;
        default:
            break;
        }
        lastSetResult_.store(0.0f, std::memory_order_relaxed);
        return 0.0f;
    }
    if (index >= 1 && index <= 3) {
        // Voices stop on press and release alike, before the mode can change, while the mode
        // itself moves on a press only. The next mode depends on the button and the current mode,
        // and the button is stored as 0 so that it does not stay down.
        for (int i = 0; i < getPartCount(); ++i)
            if (parts_[i])
                parts_[i]->stopVoices(2);
        if (value > 0.01f) {
            const int next = InputMapper::modeAfterButton(index - 1, parameterValueToIndex(RhEngine::getParameter(kMapMode)));
            MasterEngineBase::setParameter(kMapMode, 0, 0, indexToParameterValue(next));
            value = 0.0f;
        }
    } else if (isLiveSlotParameter(index)) {
        // When the mapper answers true, the slot is stored as exactly 1, so the varying strength
        // that setLiveSlotFromMidi reports does not remain as the value.
        if (mapper_ && mapper_->livePartParameterChanged(index, value))
            value = 1.0f;
    } else if (value > 0.5f && (index == 20 || index == 21 || index == 45 || index == 46 || index == 70 || index == 71)) {
        // Decodes six step buttons. 20 and 21 give group 1; 45 and 46 give group 0 with dual 1; 70
        // and 71 give group 0 with dual 0. The first of each pair leaves 20 when divided by 25 and
        // steps forward, the second leaves 21 and steps back.
        const int group = index < 40 ? 1 : 0;
        const int dual = index < 60 ? 1 : 0;
        stepLiveSequence(group, dual, index % 25 == 20);
    } else if (index == kPanic) {
        if (value > 0.01f)
            for (int i = 0; i < getPartCount(); ++i)
                if (parts_[i])
                    parts_[i]->stopVoices(3);
        // Stored as 0 whatever came in, so the control reads as released afterwards.
        value = 0.0f;
    } else if (index == kMasterTune) {
        // The scope is a preference (a locked store that allocates) and tuning
        // files are read from disk: a set from the audio thread (automation,
        // a learn) leaves both to the main thread's tasks.
        tunePending_.store(1, std::memory_order_release);
        scaleLoadPending_.store(1, std::memory_order_release);
    }
    MasterEngineBase::setParameter(index, source, persist, value);
    // Comes after the store because with scope 1 the pitch is read back from the parameter. Only
    // the pitch is applied here; the scale mark waits for runMainThreadTasks even on the main
    // thread.
    if (index == kMasterTune && isMainThread())
        applyMasterTuneSetting();
    lastSetResult_.store(result, std::memory_order_relaxed);
    return result;
}

void DadudOzuduv::configureStreaming()
{
    auto v = [this](int i) { return RhEngine::getParameter(i); };
    // The primer is clamped to 0..1 and rounded, so 0.25 becomes 25000 samples. The read size is
    // cut to a whole number instead: 0.5 becomes 240000 bytes.
    const int prime = int(std::lround(std::min(std::max(v(kStreamPrimer), 0.0f), 1.0f) * 100000.0f));
    const int bytes = int(v(kStreamRead) * 480000.0f);
    SampleDatabaseWithSpigots::getInstance()->configureStreaming(prime, bytes, v(kLockMemory) > 0.5f,
                                                                 v(kRetainShared) > 0.5f, v(kPreRead) > 0.5f,
                                                                 v(kStreamBrake), v(kMaxSampleMemory));
}

void DadudOzuduv::applyParameterChange(int index, float value)
{
    const int n = getPartCount();
    if (index == 20 || index == 21 || index == 45 || index == 46 || index == 70 || index == 71 ||
        index == kBrowseUp || index == kBrowseDown) {
        if ((index == kBrowseUp || index == kBrowseDown) && value > 0.5f)
            stepProgram(index == kBrowseDown ? -1 : -2);
        // These act as push buttons and go back to 0 once handled. The set cannot start another
        // sequence step, since setParameter steps only for values above 0.5.
        setParameter(index, 0, 0, 0.0f);
        return;
    }
    if (index == kRoundRobin) {
        // The deferred pass runs on the audio thread: the loaded sounds get
        // the algorithm from the main thread's tasks.
        roundRobinPending_.store(parameterValueToIndex(value), std::memory_order_release);
        for (int i = 0; i < n; ++i)
            if (parts_[i])
                parts_[i]->setRoundRobinAlgorithm(parameterValueToIndex(value));
        return;
    }
    // Turns an index into a part number, or -1 when it lies outside the family. With eight parts,
    // 131 is part 2 of the latch family, while 140 falls in the unused gap behind it and gives -1.
    auto partOf = [n](int i, int base) { return i >= base && i < base + n ? i - base : -1; };
    int i;
    if ((i = partOf(index, kLatchBase)) >= 0 && parts_[i]) {
        const bool on = value > 0.01f;
        parts_[i]->setLatch(on);
        // Only a latch going off lets go of what it held: an off that is
        // applied again (a reset, a loaded multi) leaves the playing notes be.
        if (latchApplied_[i] && !on)
            parts_[i]->stopVoices(0);
        latchApplied_[i] = on;
    } else if ((i = partOf(index, kTriggerBase)) >= 0 && parts_[i]) {
        parts_[i]->setTriggerMode(parameterValueToIndex(value));
    } else if ((i = partOf(index, kSustainBase)) >= 0 && parts_[i]) {
        parts_[i]->setSustainEnable(value > 0.01f);
    } else if ((i = partOf(index, kChannelBase)) >= 0 && parts_[i]) {
        parts_[i]->setMidiChannel(parameterValueToIndex(value));
    } else if (index == 3 || index == kMapMode || index == 14 || index == 39 || index == 64) {
        // The learn table's lock is not for the audio thread: there the
        // switch waits for the main thread's tasks.
        if (isMainThread())
            switchLiveLearns();
        else
            liveLearnSwitchPending_.store(1, std::memory_order_release);
    }
}

void DadudOzuduv::switchLiveLearns()
{
    if (!mapper_)
        return;
    // Mode 1 can enable only the first group and mode 2 only the other two, each with its own
    // switch. In mode 2 with 39 on and 64 off, the eight learns of the second group are enabled
    // and those of the first and third disabled, whatever 14 says. Learns are disabled, not
    // removed, so they return with their mode.
    const int mode = parameterValueToIndex(RhEngine::getParameter(kMapMode));
    const bool on[3] = {mode == 1 && RhEngine::getParameter(14) > 0.5f,
                        mode == 2 && RhEngine::getParameter(39) > 0.5f,
                        mode == 2 && RhEngine::getParameter(64) > 0.5f};
    for (int g = 0; g < 3; ++g)
        for (int s = 0; s < 8; ++s) {
            MidiLearn* learn = findLearn(kSlotFirst[g] + s, -1, -1, -1, 0x90, nullptr, 0, 0);
            // Slots without a learn, or with a negative number in it, are left as they are.
            if (learn && learn->number >= 0)
                learn->enabled = on[g];
        }
}

void DadudOzuduv::stepLiveSequence(int group, int dual, int forward)
{
    if (!mapper_)
        return;
    // Chooses the slot parameters and the stretch of the sequence to walk: positions 0 to 7 for
    // group 1, 0 to 3 or 4 to 7 for the two dual sides.
    const int base = group == 1 ? kSlotFirst[0] : dual ? kSlotFirst[1] : kSlotFirst[2];
    const int first = group == 1 ? 0 : dual ? 0 : 4;
    const int last = group == 1 ? 7 : dual ? 3 : 7;
    const int sequence = group == 1 ? 1 : 0;
    // Looks the mapper's order up backwards: the mapper tells the position of a part, and this
    // finds the part at a position. Steps therefore follow the sequence and not the parameter
    // numbers. A position that no part holds falls back to the first parameter.
    auto parameterOf = [&](int s) {
        for (int m = 0; m < 8; ++m)
            if (mapper_->liveSlotOfPart(sequence, m) == s)
                return base + m;
        return base;
    };
    int current = -1;
    for (int s = first; s <= last && current < 0; ++s)
        if (RhEngine::getParameter(parameterOf(s)) > 0.01f)
            current = s;
    HostListener* host = getHostListener();
    // Nothing moves when no slot in the stretch is on, as there is no place to step from. The
    // changes are sent through the host listener, so without one there is no step either.
    if (current < 0 || !host)
        return;
    // All slots of the stretch are reported off before the new one goes on, so two are not
    // reported on at the same time.
    for (int s = first; s <= last; ++s)
        host->parameterChanged(parameterOf(s), 1, 0, 0.0f);
    // Wraps within the stretch. For positions 4 to 7, forward from 7 gives 8 and becomes 4, and
    // back from 4 gives 3 and becomes 7.
    int next = current + (forward ? 1 : -1);
    if (next > last)
        next = first;
    if (next < first)
        next = last;
    host->parameterChanged(parameterOf(next), 1, 0, 1.0f);
}

bool DadudOzuduv::isLiveSlotIndex(int index) { return isLiveSlotParameter(index); }

void DadudOzuduv::controlParameterChanged(int index, int tag, float value)
{
    // Call this on the main thread: an ordinary parameter is set and the deferred work is done
    // straight away. A live slot is not set here but reported to the host, with the mouse noted as
    // its source.
    if (!isLiveSlotParameter(index)) {
        setParameter(index, 0, 0, value);
        runMainThreadTasks();
        return;
    }
    setLiveSlotFromMidi(InputMapper::kSourceMouse, index, tag, value);
}

void DadudOzuduv::setLiveSlotFromMidi(int kind, int index, int tag, float value)
{
    // The source is put in place just for the duration of the host call and cleared after it, so
    // the mapper can tell where a trigger came from only if it is reached from within that call.
    if (mapper_)
        mapper_->setPendingTriggerSource(kind);
    // The incoming value decides only between on and off. On is reported with a random strength
    // from 0.6 upwards, so a draw of 0.5 gives 0.8 whether the input was 0.1 or 1.
    const float report = value > 0.01f ? 0.6f + 0.4f * randomUnipolar() : 0.0f;
    if (HostListener* host = getHostListener())
        host->parameterChanged(index, 1, tag, report);
    if (mapper_)
        mapper_->setPendingTriggerSource(InputMapper::kSourceNone);
}

void DadudOzuduv::applyScaleToParts()
{
    // Scope 0 takes the scale named in the preferences and scope 1 the master's tuningFilePath.
    // With another scope no file is loaded and the parts keep the tuning they have.
    const int scope = readScaleScopePreference();
    if (scope == 0) {
        SimpleString name;
        readScaleNamePreference(name);
        applyScaleToParts(name.text());
    } else if (scope == 1) {
        applyScaleToParts(tuningFilePath.text());
    }
}

void DadudOzuduv::applyScaleToParts(const char* path)
{
    for (int i = 0; i < getPartCount(); ++i)
        if (parts_[i])
            parts_[i]->loadTuningFile(path);
}

void DadudOzuduv::applyMasterTuneSetting()
{
    // Taking the mark and clearing it in one step lets this be called often at little cost, and a
    // request that arrives during the work below sets the mark again for the next call.
    if (!tunePending_.exchange(0, std::memory_order_acq_rel))
        return;
    const int scope = readTuningScopePreference();
    // Scope 1 uses the stored parameter, scope 0 the preference, and anything else 440 Hz. The
    // master's tuning and the parts must get the same pitch.
    const float pitch =
        scope == 1 ? RhEngine::getParameter(kMasterTune) : scope == 0 ? readMasterTunePreference() : 440.0f;
    tuning_.setReferenceFrequency(pitch);
    for (int i = 0; i < getPartCount(); ++i)
        if (parts_[i])
            parts_[i]->setReferencePitch(pitch);
}

void DadudOzuduv::runMainThreadTasks()
{
    applyMasterTuneSetting();
    if (liveLearnSwitchPending_.exchange(0, std::memory_order_acq_rel))
        switchLiveLearns();
    if (scaleLoadPending_.exchange(0, std::memory_order_acq_rel))
        applyScaleToParts();
    // Unlike the marks above, this one is read without being cleared: a negative value means no
    // request, and once an algorithm has been asked for it is handed to the sounds on each pass.
    const int roundRobin = roundRobinPending_.load(std::memory_order_acquire);
    if (roundRobin >= 0)
        handRoundRobinToSounds(roundRobin, true);
    drainMidiLog();
    // The master's own racks, then each part's.
    runPendingSlotWork();
    for (int i = 0; i < partCountValue_; ++i)
        if (MasterPart* engine = part(i))
            engine->runMainThreadTasks();
}

// ---- names and texts

void DadudOzuduv::getParameterName(int index, char* text, size_t size)
{
    // Written first so that a negative index or a missing part still leaves a readable name in the
    // buffer.
    copyCut(text, size, "unnamed");
    if (index < 0)
        return;
    if (index < kFirstPartParameter) {
        SimpleString name;
        getMasterParameterName(index, name, false, nullptr);
        copyCut(text, size, name.text());
        return;
    }
    const int p = (index - kFirstPartParameter) / parametersPerPart_;
    MasterPart* engine = part(p);
    if (!engine)
        return;
    char name[64] = {0};
    engine->copyParameterDisplayName(index - partParameterBase(p), name, sizeof name);
    char full[96];
    // Part names get the part number, counted from 1, directly in front: "Cutoff" in the second
    // part becomes "2Cutoff". A parameter without a name gets its overall index, which keeps such
    // names distinct.
    if (name[0])
        std::snprintf(full, sizeof full, "%d%s", p + 1, name);
    else
        std::snprintf(full, sizeof full, "unnamed%ld_", long(index));
    copyCut(text, size, full);
}

void DadudOzuduv::getMasterParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix)
{
    out = "";
    int r = -1, k = -1;
    splitParameterIndex(index, nullptr, nullptr, &r, &k);
    if (!useShortKey && r >= 0 && k >= 0 && k < 68) {
        char name[64] = {0};
        // A rack's 68 values are four units of 17. The first two places of a unit give -2 and -1,
        // and its parameters count from 0 after them: k = 36 is unit 2, parameter 0. Short keys
        // skip this branch and come from the block.
        rack(r).getUnitOrParameterName(k / 17, k % 17 - 2, name);
        if (prefix) {
            char full[128];
            std::snprintf(full, sizeof full, "%s%s", prefix, name);
            out = full;
        } else {
            out = name;
        }
        return;
    }
    if (block_)
        block_->getParameterName(index, out, useShortKey);
}

void DadudOzuduv::getParameterText(int index, char* text, size_t size, bool shortKey, bool further)
{
    if (index >= kFirstPartParameter) {
        copyCut(text, size, "");
        const int p = (index - kFirstPartParameter) / parametersPerPart_;
        if (index < parameterCount_ && part(p)) {
            char local[64] = {0};
            (void)shortKey;
            (void)further;
            part(p)->getParameterText(index - partParameterBase(p), local);
            local[sizeof local - 1] = 0;
            copyCut(text, size, local);
        }
        return;
    }
    // For master parameters this text is just the name, without a value; getParameterDisplay
    // supplies the value.
    SimpleString name;
    getMasterParameterName(index, name, shortKey, nullptr);
    copyCut(text, size, name.text());
}

void DadudOzuduv::getParameterDisplay(int index, char* text, size_t size, float value)
{
    copyCut(text, size, "");
    if (value == kCurrentValue && index >= 0 && index < parameterCount_)
        value = getParameter(index);
    if (index < 0 || index >= parameterCount_)
        return;
    char out[128] = {0};
    if (index >= kFirstPartParameter) {
        const int p = (index - kFirstPartParameter) / parametersPerPart_;
        if (MasterPart* engine = part(p))
            engine->getParameterDisplay(index - partParameterBase(p), out, value);
        out[sizeof out - 1] = 0;
        copyCut(text, size, out);
        return;
    }
    const bool isLevel = index >= kLevelBase && index < kLevelBase + getPartCount();
    int r = -1, k = -1;
    splitParameterIndex(index, nullptr, nullptr, &r, &k);
    if (index == kMasterGain || isLevel) {
        formatGainKnobDecibels(out, value);
    } else if (index == kStreamPrimer) {
        // The lower limit of 1000 applies to the text only: 0.005 comes to 500 and shows as "1000
        // Samples", while configureStreaming passes on 500.
        const long samples = std::lround(std::min(std::max(value, 0.0f), 1.0f) * 100000.0f);
        std::snprintf(out, sizeof out, "%ld Samples", std::max(samples, 1000L));
    } else if (index == kStreamRead) {
        std::snprintf(out, sizeof out, "%d Bytes", std::max(int(value * 480000.0f), 1000));
    } else if (index == kLockMemory) {
        copyCut(out, sizeof out, value > 0.5f ? "On" : "Off");
    } else if (index == kStreamBrake) {
        std::snprintf(out, sizeof out, "%.2f Sec", double(value));
    } else if (index == kRetainShared) {
        copyCut(out, sizeof out, value > 0.5f ? "Retain Sh. Memory On" : "Retain Sh. Memory Off");
    } else if (r >= 0 && k >= 0 && k < 68) {
        rack(r).getParameterText(k, out, value);
    } else {
        formatFixedDecimals(out, 3, RhEngine::getParameter(index));
    }
    out[sizeof out - 1] = 0;
    copyCut(text, size, out);
}

// ---- reset and teardown

void DadudOzuduv::reset()
{
    resetAllCustomControls();
    tuningFilePath = "";
    if (block_)
        block_->resetToDefaults();
    if (mapper_)
        mapper_->resetToDefaults();
    setModified(0);
    const float link = RhEngine::getParameter(kLinkCustom);
    // The link is held at 0 during the loop and then put back, so a custom control set meanwhile
    // would not spread to the other parts. Because it is saved after the block's reset, the value
    // restored is the one that reset left. RhEngine::setParameter writes it past this class's
    // routing.
    RhEngine::setParameter(kLinkCustom, 0, 0, 0.0f);
    for (int i = 0; i < getPartCount(); ++i)
        resetPartMixing(i);
    RhEngine::setParameter(kLinkCustom, 0, 0, link);
}

void DadudOzuduv::resetPartMixing(int i)
{
    // These go through the normal setter, so they are stored like a user's change. The part's MIDI
    // channel is not among them.
    setParameter(kLevelBase + i, 0, 0, 0.75f);
    setParameter(kPanBase + i, 0, 0, 0.5f);
    setParameter(kLatchBase + i, 0, 0, 0.0f);
    setParameter(kTriggerBase + i, 0, 0, 0.0f);
    setParameter(kSustainBase + i, 0, 0, 1.0f);
    setParameter(kMuteBase + i, 0, 0, 0.0f);
    setParameter(kSoloBase + i, 0, 0, 0.0f);
    setParameter(kOutputBase + i, 0, 0, indexToParameterValue(0));
}

int DadudOzuduv::auxiliarySetting() { return gAuxiliarySetting.load(std::memory_order_acquire); }

bool DadudOzuduv::cancellingAllJobs() { return gCancellingAllJobs.load(std::memory_order_acquire) != 0; }

void DadudOzuduv::cancelAllBackgroundJobs()
{
    // Raised before the stops and lowered only after the wait, so that work still running can see
    // it through cancellingAllJobs until the pool has finished. The call blocks for that long.
    gCancellingAllJobs.store(1, std::memory_order_release);
    stopNamedLoads();
    for (int i = 0; i < getPartCount(); ++i)
        if (parts_[i])
            parts_[i]->stopBackgroundJobs(1);
    ThreadPool::waitUntilJobsAreFinished();
    gCancellingAllJobs.store(0, std::memory_order_release);
}

void DadudOzuduv::cleanup()
{
    finishMemoryRequests();
    stopNamedLoads();
    closeHardwareSynthPort();
    leaveSampleDatabase();
    logMessage("SME cleanup ");
    // Jobs must have ended before the parts go, since they may still be working for them. Parts
    // that were never constructed have none to cancel.
    if (partsConstructed_)
        cancelAllBackgroundJobs();
    // The parts drop their queued loads from the loader as they go, so it
    // outlives them.
    for (auto& p : parts_)
        p.reset();
    loader_.reset();  // cancels its own jobs
    // Detached before it is destroyed, because the base class was handed a plain pointer to it.
    attachMasterBlock(nullptr);
    block_.reset();
    thinRule_.reset();
    mapper_.reset();
}

// ---- further operations

void DadudOzuduv::auditionNote(int note, int partIndex, int mode)
{
    if (note < 0)
        note = auditionNoteNumber;
    const int frames = int(auditionSeconds * getSampleRate());
    // A negative part index plays the note on all parts, otherwise on the matching one; an index
    // with no part plays nothing.
    for (int i = 0; i < getPartCount(); ++i)
        if ((partIndex < 0 || partIndex == i) && parts_[i])
            parts_[i]->auditionNote(note, kAuditionVelocity, frames, mode);
}

void DadudOzuduv::stepPartProgram(int partIndex, int step)
{
    if (MasterPart* engine = part(partIndex))
        engine->stepProgram(step);
}

void DadudOzuduv::listPartProgramNames(int partIndex, StringList& names, int count)
{
    if (MasterPart* engine = part(partIndex))
        engine->listProgramNames(names, count);
}

void DadudOzuduv::collectPartNoteTables(int* last, int* combined)
{
    // The caller provides room for 128 ints in both arrays. In the first, the highest part with a
    // nonzero entry wins; in the second, the bits of all parts are merged. If two parts hold 1 and
    // 4 for a note, the first array shows 4 and the second 5.
    std::memset(last, 0, 128 * sizeof(int));
    std::memset(combined, 0, 128 * sizeof(int));
    for (int i = 0; i < getPartCount(); ++i) {
        if (!parts_[i])
            continue;
        const int* a = parts_[i]->noteTable(0);
        const int* b = parts_[i]->noteTable(1);
        for (int n = 0; n < 128; ++n) {
            if (a[n])
                last[n] = a[n];
            combined[n] |= b[n];
        }
    }
}

void DadudOzuduv::setAuxiliarySetting(int value)
{
    gAuxiliarySetting.store(value, std::memory_order_release);
}

void DadudOzuduv::completeLastUndoStep(const char* text)
{
    // With no steps the index is -1, and the null test covers that. For kind 0, a valueAfter of -1
    // means not yet filled in: it takes the parameter's present value once, and a later call
    // leaves it alone.
    UndoStep* step = getStep(stepCount() - 1);
    if (!step)
        return;
    if (step->kind == 0) {
        if (step->valueAfter == -1.0f)
            step->valueAfter = getParameter(step->changeId);
        return;
    }
    if (step->kind == 2 && step->engine)
        completeEngineStep(step, text);
}

void DadudOzuduv::ringWriteFailed(const char* path)
{
    UndoManager::ringWriteFailed(path);
    SimpleString notice;
    notice.appendFormat("Error: Cannot write to Undo file %s", path);
    postNotice(notice.text(), 1);
}

void DadudOzuduv::readVersionAttribute(const char* path, SimpleString& out)
{
    out = "";
    FileReader reader(path);
    if (!reader.isOpen())
        return;
    // One byte more than is read, so the terminator fits even after a full read of 512. An
    // attribute beyond that, or after the first line end, is not found.
    char line[513] = {0};
    const int got = reader.read(line, 512);
    if (got <= 0)
        return;
    line[got] = 0;
    for (int i = 0; i < got; ++i)
        if (line[i] == '\n' || line[i] == '\r') {
            line[i] = 0;
            break;
        }
    // The result starts at the attribute's name and runs to the end of the line. From <A
    // vers="2.1" b="x"> it is vers="2.1" b="x">, so the caller has to pick out the number itself.
    if (const char* at = std::strstr(line, "vers=\""))
        out = at;
}

void DadudOzuduv::setProfileLearnsAnyChannel(int on)
{
    if (hardwareProfile.length() == 0)
        return;
    setLearnsAllChannels(0, on);
}

void DadudOzuduv::attachClient(void* client)
{
    // Clients go to the part with index 1, the second one. detachClient must address the same
    // part, so change both together.
    if (MasterPart* engine = part(1))
        engine->attachClient(client);
}

void DadudOzuduv::detachClient(void* client)
{
    if (MasterPart* engine = part(1))
        engine->detachClient(client);
}

// ---- learn table engine and hooks

float DadudOzuduv::getLearnedParameterValue(int target) { return target < 0 ? 0.0f : getParameter(target); }

// The qualified call is needed: without RhEngine:: the method would call itself without end.
float DadudOzuduv::filterParameterValue(int index, float value) { return RhEngine::filterParameterValue(index, value); }

float DadudOzuduv::hookValue(int index, RhEngine* engine, float value)
{
    return filterPartParameterValue(index, engine, value);
}
