/*
 * Keeps a pool of taps, the SampleFileSpigot objects that read sample files, and hands them to the
 * waveforms of loaded sounds. A load goes through loadKit, which finds the sound, merges the
 * thinning its users ask for and works down through attachWithThinning and the zone walk to
 * createSpigot, where a waveform shares a matching tap or gets one from the pool. The load mutex
 * guards the pool, its index and the sounds; where the insert mutex is needed as well, it is taken
 * second. loadsInProgress counts the running loads, and the sweep after a load, which marks the
 * taps in use and closes the rest, is skipped while that count is above zero.
 */
#include "SampleDatabaseWithSpigots.h"

#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DiagnosticsLog.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LibraryItemRef.h"
#include "MemoryUtilities.h"
#include "MultisampleZone.h"
#include "PathTexts.h"
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SoundGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

ProgressiveLoadStepper::~ProgressiveLoadStepper() = default;

namespace {

std::atomic<int> gStoredStreamingFlag{0};

constexpr float kGiB = 1073741824.0f;

// Every waveform of the bundle.
template <class Visit>
void forEachBundleWaveform(HitBundle* bundle, Visit visit)
{
    if (!bundle)
        return;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            for (int w = 0; w < layer->getWaveformCount(); ++w)
                visit(layer->getWaveform(w));
        }
    }
}

// Every waveform of every bundle of the group.
template <class Visit>
void forEachGroupWaveform(SoundGroup* group, Visit visit)
{
    // The group is tested in the loop condition, so a null group, such as an empty piece, is
    // passed over without a visit.
    for (int b = 0; group && b < group->getHitBundleCount(); ++b)
        forEachBundleWaveform(group->getHitBundleAt(b), visit);
}

// The bundle a zone plays, provided its group is resolved and loaded.
HitBundle* loadedBundleOf(const MultisampleZone* zone)
{
    // A zone whose group is missing or not loaded yields null, and attachInstrumentZones then
    // leaves it without taps but still counts it as progress.
    SoundGroup* group = zone->group();
    if (!group || !group->loaded)
        return nullptr;
    return zone->getHitBundle();
}

// Whether a zone holds one of the midpoints at positions 0, step, 2 step, ...
bool holdsMidpointEvery(const MultisampleZone* zone, const std::vector<int64_t>& midpoints, int step)
{
    // With midpoints 20, 60, 100, 120 and step 2, positions 0 and 2 are tried, so a zone is kept
    // if it holds 20 or 100. Testing midpoints instead of zone numbers keeps or drops zones of the
    // same velocity span together, wherever they lie on the keyboard.
    for (std::size_t m = 0; m < midpoints.size(); m += static_cast<std::size_t>(step)) {
        if (zone->minVelocity <= midpoints[m] && midpoints[m] <= zone->maxVelocity)
            return true;
    }
    return false;
}

// The zone filter of the velocity choice when the zones split the velocities.
bool velocityKeepsZone(const ThinRule& rule, const MultisampleZone* zone, const std::vector<int64_t>& midpoints)
{
    // Choices 1, 2 and 3 turn into steps 2, 3 and 4, that is every second, third or fourth
    // midpoint. For the two range choices, take zones 0-63, 64-100 and 101-127 with velocityRange
    // 80: kLayersReachingRange keeps the last two, kLayersStartingInRange the first two.
    switch (rule.velocityChoice) {
    case 1:
    case 2:
    case 3:
        return holdsMidpointEvery(zone, midpoints, rule.velocityChoice + 1);
    case ThinRule::kSingleVelocity:
        return zone->minVelocity <= 64 && zone->maxVelocity >= 64;
    case ThinRule::kLayersReachingRange:
        return zone->maxVelocity >= rule.velocityRange;
    case ThinRule::kLayersStartingInRange:
        return zone->minVelocity <= rule.velocityRange;
    default:
        return true;
    }
}

// The layer filter of the velocity choice inside one stack.
bool velocityKeepsLayer(const ThinRule& rule, const HitVelocity* layer, int index, int picked)
{
    // Works by position in the stack where velocityKeepsZone works by midpoints: of six layers,
    // choice 1 keeps 0, 2 and 4, choice 2 keeps 0 and 3, choice 3 keeps 0 and 4. Layer 0 passes
    // each of these three, so a stack that has layers is not emptied by them. The picked argument
    // matters to kSingleVelocity alone.
    switch (rule.velocityChoice) {
    case 1:
        return index % 2 == 0;
    case 2:
        return index % 3 == 0;
    case 3:
        return index % 4 == 0;
    case ThinRule::kSingleVelocity:
        return index == picked;
    case ThinRule::kLayersReachingRange:
        return layer->maximum >= rule.velocityRange;
    case ThinRule::kLayersStartingInRange:
        return layer->minimum <= rule.velocityRange;
    default:
        return true;
    }
}

// The one layer the single-velocity choice keeps: the one covering 45, else
// the middle one.
int pickSingleLayer(const LayerHitStack* stack)
{
    // The first covering layer wins if several overlap at 45. Without one, a stack of five gives
    // index 2; an empty stack gives 0, which is harmless because the caller's layer loop then has
    // no rounds.
    for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
        if (stack->getHitVelocity(v)->covers(45))
            return v;
    }
    return stack->getHitVelocityCount() / 2;
}

// A tap of `have` kind can serve a request for `want`.
bool kindServes(int have, int want)
{
    // Sharing goes one way: a tap that holds more can stand in for one that holds less, but a
    // streamed tap does not serve a request for a whole or reversed one, so such a request leads
    // to another tap.
    if (have == kSpigotWholeWithReversed)
        return true;
    if (have == kSpigotWhole && want == kSpigotStreamed)
        return true;
    return have == want;
}

} // namespace

// ---- instance and mutexes --------------------------------------------------------------------

OwnedMutex& SampleDatabaseWithSpigots::loadMutex()
{
    static OwnedMutex mutex;
    return mutex;
}

std::mutex& SampleDatabaseWithSpigots::insertMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mutex& SampleDatabaseWithSpigots::instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

namespace {
// Made before the instance, so they outlive it at process exit.
struct MutexesFirst {
    // Function-local statics are destroyed in the reverse order of their construction. The
    // database destructor locks the load mutex, so that mutex has to be constructed before the
    // instance. A new mutex used during destruction belongs in this list too.
    MutexesFirst()
    {
        SampleDatabaseWithSpigots::loadMutex();
        SampleDatabaseWithSpigots::insertMutex();
        SampleDatabaseWithSpigots::instanceMutex();
        sampleDatabaseListenerMutex();
    }
};
const MutexesFirst gMutexesFirst;
} // namespace

SampleDatabaseWithSpigots* SampleDatabaseWithSpigots::getInstance()
{
    // Initialised exactly once, however many threads ask at the same time;
    // deleted at process exit.
    static std::unique_ptr<SampleDatabaseWithSpigots> instance([] {
        std::lock_guard<std::mutex> lock(instanceMutex());
        return new SampleDatabaseWithSpigots(0);
    }());
    return instance.get();
}

// Look-up data kept beside the pool. markTapAllocated and markTapReleased keep it in step with
// each tap's allocated flag; changing that flag elsewhere would leave findSharedTap and
// takeFreeTap with wrong answers.
struct SampleDatabaseWithSpigots::TapIndex {
    // Allocated taps by the hash of the path they read; a bucket holds the taps
    // of one file (or of paths of the same hash, told apart by their text) at
    // any root note, level and tuning. Hashing the text in place builds no
    // string for each look-up.
    std::unordered_map<std::size_t, std::vector<SampleFileSpigot*>> byPath;
    static std::size_t key(const char* path) { return std::hash<std::string_view>()(std::string_view(path)); }
    // Every slot below this one holds an allocated tap.
    int firstFree = 0;
};

SampleDatabaseWithSpigots::SampleDatabaseWithSpigots(int fullyInMemoryFlag)
    : SampleDatabase(fullyInMemoryFlag), tapIndex_(new TapIndex())
{
}

SampleDatabaseWithSpigots::~SampleDatabaseWithSpigots()
{
    // Deleting the taps under the load mutex keeps the teardown apart from a load or sweep that
    // still holds it. The index is emptied as well, since its buckets point to the taps just
    // deleted.
    std::lock_guard<OwnedMutex> lock(loadMutex());
    for (int i = 0; i < spigots.count(); ++i)
        delete static_cast<SampleFileSpigot*>(spigots.at(i));
    spigots.clear();
    tapIndex_->byPath.clear();
    tapIndex_->firstFree = 0;
}

int SampleDatabaseWithSpigots::storedStreamingFlag()
{
    return gStoredStreamingFlag.load();
}

SampleFileSpigot* SampleDatabaseWithSpigots::getSpigot(int index) const
{
    return static_cast<SampleFileSpigot*>(spigots.at(index));
}

void SampleDatabaseWithSpigots::setGlobalThinRule(const ThinRule& rule)
{
    // The rule has its own mutex and is copied in and out whole, so a reader sees no half-written
    // rule and a change of settings need not wait for a long load.
    std::lock_guard<std::mutex> lock(globalRuleMutex_);
    globalThinRule_ = rule;
}

ThinRule SampleDatabaseWithSpigots::getGlobalThinRule() const
{
    std::lock_guard<std::mutex> lock(globalRuleMutex_);
    return globalThinRule_;
}

void SampleDatabaseWithSpigots::addListener(const StringList& roots, SampleDatabaseListener* listener)
{
    // Each caller is registered, but the first one alone fills the pool and starts the search for
    // libraries; the roots given by later callers are not used. The initialised flag is tested and
    // set under the load mutex, so two first callers cannot both do the set-up.
    addListenerEntry(listener);
    std::lock_guard<OwnedMutex> lock(loadMutex());
    if (initialised)
        return;
    initialised = 1;
    for (int i = 0; i < kInitialSpigots; ++i)
        addPoolTap(new SampleFileSpigot());
    discoverLibraries(roots);
}

// ---- loading ---------------------------------------------------------------------------------

template <class Visit>
void SampleDatabaseWithSpigots::forEachWaveform(SoundSourceObject* sound, Visit visit)
{
    // A multisample is reached through its zones and a kit through its pieces. A sound of another
    // type, or a null pointer, fails both casts and is left unvisited. Two zones may lead to the
    // same bundle, so a visitor must bear seeing a waveform twice.
    if (auto* instrument = dynamic_cast<InstrumentMultisample*>(sound)) {
        for (int z = 0; z < instrument->getZoneCount(); ++z)
            forEachBundleWaveform(instrument->getZone(z)->getHitBundle(), visit);
    } else if (auto* kit = dynamic_cast<BDrumKit*>(sound)) {
        for (int p = 0; p < kit->countPieces(); ++p)
            forEachGroupWaveform(kit->getPiece(p), visit);
    }
}

SoundSourceObject* SampleDatabaseWithSpigots::loadKit(int isKit, const char* libraryName, const char* soundName,
                                                      const char*, ProgressiveLoadStepper* stepper,
                                                      LoadReporter* reporter, int enabled, int spigotnKind,
                                                      int roundRobinMode, int* foundOut, int reportDone,
                                                      const ThinRule* callerRule, XmlElement* patchElement)
{
    // A disabled request leaves before the counter or the mutex is touched, so it has nothing to
    // undo and reports nothing to the sink.
    if (!enabled)
        return nullptr;
    LoadProgressSink* sink = reporter ? reporter->sink : nullptr;
    logMessage("LoadKitOrIM: ENTER: InProgress =%d\n", loadsInProgress.load());
    // Raised before waiting for the mutex, so that a sweep ending or starting meanwhile sees that
    // a load is due and leaves the taps alone. Every return below this line must lower it again,
    // or releaseAfterLoad would skip its work from then on.
    loadsInProgress.fetch_add(1);
    logMessage("SDBWS::loadKit WAITING BEFORE LOCK %s-%s  .....  \n", libraryName ? libraryName : "",
               soundName ? soundName : "");
    loadMutex().lock();

    SimpleString name(soundName ? soundName : "");
    SoundSourceObject* sound = nullptr;
    if (isKit)
        sound = loadDrumKit(libraryName, name.text(), roundRobinMode, foundOut);
    else
        sound = loadInstrumentMultisample(libraryName, name, reporter, patchElement, roundRobinMode, foundOut);
    if (!sound) {
        logMessage("Load of Kit or IM:  cannot find; failed; or cancelled\n");
        // The mutex is given up before the sink is told, so the sink's code does not run under it.
        // The counter must be lowered before releaseUnusedSpigots, which returns at once while a
        // load is counted.
        loadMutex().unlock();
        if (sink)
            sink->loadFailed(1);
        loadsInProgress.fetch_sub(1);
        releaseUnusedSpigots();
        return nullptr;
    }

    // The thinning every use of the sound asks for; a sound nobody uses yet
    // starts from the reverse rule: one velocity layer, the C keys, one round
    // robin, no legato material.
    ThinRule reverseRule(false);
    // This rule serves twice: as the starting value below and as the rule of the reverse pass,
    // where it limits how much is loaded whole.
    reverseRule.set(ThinRule::kSingleVelocity, 36, 1, 1);
    LibraryItemRef reference;
    reference.setName(name.text());
    reference.library.assign(libraryName ? libraryName : "");
    ThinRule rule(reverseRule);
    int count = 0;
    int reverse = 0;
    {
        // Taken while the load mutex is held, so the order is load mutex first, listener mutex
        // second. The count runs on across the listeners: the first use found overwrites the
        // starting rule and later ones are merged into it.
        std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
        for (int i = 0; i < listeners.count(); ++i)
            static_cast<SampleDatabaseListener*>(listeners.at(i))
                ->getThinInformationFromAll(reference, count, rule, reverse);
    }
    logMessage("LoadKit:  %s after call to getThinInformationFromAll ... count=%d  reverse=%d", name.text(), count,
               reverse);
    if (callerRule)
        rule.combineMinimum(*callerRule);
    // Under a changed rule all the sound's waveforms let go of their taps first; otherwise layers
    // the new rule leaves out would keep theirs. The files need not be read again for this,
    // because taps still allocated are found by findSharedTap during the pass that follows.
    if (rule != sound->thinRule) {
        forEachWaveform(sound, [](SampleWaveform* waveform) { waveform->setTap(nullptr); });
        sound->thinRule = rule;
    }

    // A request for reversed material is split into two passes: the full rule with streamed taps,
    // then the narrow reverse rule with taps of the reversed kind. A reverse use reported by a
    // listener adds the second pass too, whatever kind was asked for.
    const int firstKind = spigotnKind == kSpigotWholeWithReversed ? kSpigotStreamed : spigotnKind;
    if (!isKit)
        logMessage("Starting to load IM ...\n");
    int result = attachWithThinning(sound, firstKind, &rule, stepper, reporter);
    if (result) {
        if (spigotnKind == kSpigotWholeWithReversed || reverse) {
            logMessage(" ... After load IM %s rev requested; oneOrMore=%d  spigotnKind=%d  ... ", name.text(), result,
                       spigotnKind);
            // In this pass a streamed tap from the first one fails kindServes, so the few
            // waveforms the reverse rule keeps are given a tap that holds the reversed material.
            // Its outcome replaces the first result, so a failure here makes the whole load count
            // as failed.
            result = attachWithThinning(sound, kSpigotWholeWithReversed, &reverseRule, stepper, reporter);
        } else {
            logMessage(" ... After load IM %s rev NOT requested; oneOrMore=%d  spigotnKind=%d  ... ", name.text(), 0,
                       spigotnKind);
        }
    }
    if (!result)
        logMessage("LoadKit:  %s Failed 32", name.text());
    // The sound is returned even when attaching failed or was cancelled, so a non-null result does
    // not mean that it can play; this flag tells the two apart.
    sound->tapsAttached.store(result ? 1 : 0);

    if (sink && reportDone && result) {
        // The 1.0 report comes while the mutex is still held and the 2.0 report after it is
        // released, with a null reporter. A sink that needs the database again should wait for the
        // second.
        sink->reportProgress(sound, reporter, 1.0f);
        loadMutex().unlock();
        sink->reportProgress(sound, nullptr, 2.0f);
    } else {
        loadMutex().unlock();
        if (sink && !result)
            sink->loadFailed(1);
    }
    // This load must stop counting itself before the sweep, which does nothing while the count is
    // above zero. Passing the sound along protects its taps in case no listener names it as in use
    // yet.
    loadsInProgress.fetch_sub(1);
    releaseAfterLoad(sound);
    return sound;
}

SoundSourceObject* SampleDatabaseWithSpigots::loadInstrumentForLayer(
    const char* libraryName, const char* soundName, const char* itemPath, ProgressiveLoadStepper* stepper,
    LoadReporter* reporter, int enabled, int spigotnKind, int roundRobinMode, int* foundOut, int reportDone,
    const ThinRule* callerRule, XmlElement* patchElement)
{
    return loadKit(0, libraryName, soundName, itemPath, stepper, reporter, enabled, spigotnKind, roundRobinMode,
                   foundOut, reportDone, callerRule, patchElement);
}

SoundSourceObject* SampleDatabaseWithSpigots::loadKitForLayer(const char* libraryName, const char* soundName,
                                                              const char* itemPath, int enabled, int spigotnKind,
                                                              int roundRobinMode, int* foundOut, int reportDone)
{
    // Kits are loaded without stepper or reporter, so no sink hears of their progress or failure
    // and nobody can cancel them through one.
    return loadKit(1, libraryName, soundName, itemPath, nullptr, nullptr, enabled, spigotnKind, roundRobinMode,
                   foundOut, reportDone, nullptr, nullptr);
}

void SampleDatabaseWithSpigots::runQueuedLoad(QueuedLoad* load)
{
    // Takes ownership of the load and deletes it even if it has no database. The deletion has to
    // come after loadKit, which reads the texts and the rule straight out of the object.
    if (!load)
        return;
    if (load->database)
        load->database->loadKit(load->isKit, load->libraryName.text(), load->soundName.text(),
                                load->itemPath.text(), nullptr, nullptr, 1, load->spigotnKind, 0, nullptr, 1,
                                &load->rule, nullptr);
    delete load;
}

void SampleDatabaseWithSpigots::reportMemory(LoadReporter* reporter)
{
    if (reporter && reporter->sink)
        reporter->sink->reportMemoryInUse(1, memoryInUse.load());
}

int SampleDatabaseWithSpigots::attachWithThinning(SoundSourceObject* sound, int kind, const ThinRule* rule,
                                                  ProgressiveLoadStepper* stepper, LoadReporter* reporter)
{
    if (!sound)
        return 0;
    // Starts each pass with the near-limit warning armed and the memory total counted afresh,
    // since createSpigot goes on adding to that total tap by tap.
    nearLimitWarned = 0;
    recomputeMemoryInUse();
    reportMemory(reporter);
    // The thin lock puts the editor's rule over every load but the reverse pass.
    ThinRule used(false);
    // The lock beats the rule worked out by loadKit. The reverse pass is exempt, as its narrow
    // rule is what keeps the reversed material small. With neither lock nor rule, the default
    // ThinRule applies.
    if (kind != kSpigotWholeWithReversed && thinLock.load())
        used = getGlobalThinRule();
    else if (rule)
        used = *rule;
    int answer = 1; // a kit attaches nothing
    if (auto* instrument = dynamic_cast<InstrumentMultisample*>(sound))
        answer = attachInstrumentProgressively(instrument, used, stepper, kind, reporter);
    reportMemory(reporter);
    return answer == 1;
}

int SampleDatabaseWithSpigots::attachInstrumentProgressively(InstrumentMultisample* instrument,
                                                             const ThinRule& rule, ProgressiveLoadStepper* stepper,
                                                             int kind, LoadReporter* reporter)
{
    // Asking for no pitches is a success with nothing attached, not a failure.
    if (rule.pitchChoice == ThinRule::kNoPitches)
        return 1;
    // Without a stepper, or for a kind other than these two, the zones are attached in one pass
    // with the load mutex held throughout.
    if (!stepper || (kind != kSpigotStreamed && kind != kSpigotWholeWithReversed))
        return attachInstrumentZones(instrument, rule, kind, reporter);
    // Passes run without the load mutex while the stepper decides, so other
    // loads and releases can go between them; the caller gets it back on
    // every path.
    loadMutex().unlock();
    int result = 1;
    // At most ten steps, each starting from a fresh copy of the rule, so what the stepper changes
    // in one step does not carry into the next. An answer other than abort, finished or attach now
    // moves on to the next step.
    for (int step = 0; step < 10; ++step) {
        ThinRule adjusted(rule);
        const int answer = stepper->step(step, this, instrument, adjusted, reporter);
        if (answer == ProgressiveLoadStepper::kAbort) {
            loadMutex().lock();
            return 0;
        }
        if (answer == ProgressiveLoadStepper::kFinished) {
            loadMutex().lock();
            return result;
        }
        if (answer != ProgressiveLoadStepper::kAttachNow)
            continue;
        // Load mutex first, insert mutex second, the same order as in insertSample; turning it
        // round in one of the two could lock both threads up.
        loadMutex().lock();
        int attached = 0;
        {
            std::lock_guard<std::mutex> insert(insertMutex());
            attached = attachInstrumentZones(instrument, adjusted, kind, reporter);
        }
        loadMutex().unlock();
        // The attach at step 0 sets the result, and later ones can only lower it: a failure at
        // step 2 stays a failure even if step 3 succeeds. If no step attaches, the result remains
        // 1.
        result = step == 0 ? attached : (result && attached);
    }
    loadMutex().lock();
    return result;
}

int SampleDatabaseWithSpigots::attachInstrumentZones(InstrumentMultisample* instrument, const ThinRule& rule,
                                                     int kind, LoadReporter* reporter)
{
    if (progress(reporter, instrument, 0.12f) > 0)
        return 0;
    const int n = instrument->getZoneCount();
    // An instrument with at most 12 waveforms has its files preloaded as far as createSpigot's
    // 90-second bound allows, instead of by the usual preload length.
    const int small = instrument->countWaveforms() < 13;

    // Zones that split the velocities are thinned by their velocity midpoints
    // (in 64 bits: a zone map may hold any int).
    std::vector<int64_t> midpoints;
    bool split = false;
    if (rule.velocityChoice != 0) {
        for (int z = 0; z < n && !split; ++z) {
            const MultisampleZone* zone = instrument->getZone(z);
            // One zone narrower than the full range is enough: 0-127 gives 127 and does not count,
            // 0-63 gives 63 and does. Without a split, the zone filter is skipped and thinning is
            // left to the layers inside each stack.
            split = static_cast<int64_t>(zone->maxVelocity) - zone->minVelocity < 127;
        }
        if (split) {
            for (int z = 0; z < n; ++z) {
                const MultisampleZone* zone = instrument->getZone(z);
                const int64_t low = zone->minVelocity;
                // Halving the width and adding it to the low end gives 31 for 0-63 and 95 for
                // 64-127. Sorting and removing duplicates then leaves one entry per distinct
                // midpoint, which holdsMidpointEvery needs to step through velocities instead of
                // zones.
                midpoints.push_back(low + (static_cast<int64_t>(zone->maxVelocity) - low) / 2);
            }
            std::sort(midpoints.begin(), midpoints.end());
            midpoints.erase(std::unique(midpoints.begin(), midpoints.end()), midpoints.end());
        }
    }

    // From the middle zone outward, so that the middle of the keyboard plays first.
    for (int i = 0; i < n; ++i) {
        // For five zones the order is 2, 1, 3, 0, 4 and for four zones 2, 1, 3, 0, so every index
        // comes up once and stays within range.
        const int index = i % 2 == 0 ? n / 2 + i / 2 : n / 2 - (i + 1) / 2;
        MultisampleZone* zone = instrument->getZone(index);
        bool keep = !split || velocityKeepsZone(rule, zone, midpoints);
        // Tested again here because the stepper may have put this choice into its adjusted copy of
        // the rule. The pitch test after it lets zones with a maxPitch of 128 or more through
        // whatever the rule says.
        if (rule.pitchChoice == ThinRule::kNoPitches)
            keep = false;
        else if (rule.pitchChoice > 0 && zone->maxPitch < 128 && !rule.keepsZone(zone->minPitch, zone->maxPitch))
            keep = false;
        if (keep) {
            if (HitBundle* bundle = loadedBundleOf(zone)) {
                if (attachSpigotsToSingleSound(instrument, bundle, rule, kind, zone->pitch, zone->volume, small,
                                               reporter)
                    < 0)
                    return 0;
            }
        }
        if (reporter) {
            // With four zones the reports are 0.34, 0.56, 0.78 and then exactly 1.0, set outright
            // so that rounding cannot leave the last one short. Skipped zones count too, so the
            // fraction moves evenly over the keyboard.
            const float fraction = i == n - 1 ? 1.0f : 0.12f + static_cast<float>(i + 1) * 0.88f / n;
            if (progress(reporter, instrument, fraction) > 0)
                return 0;
        }
    }
    return 1;
}

int SampleDatabaseWithSpigots::attachSpigotsToSingleSound(SoundSourceObject* sound, HitBundle* bundle,
                                                          const ThinRule& rule, int kind, float pitch, float level,
                                                          int preloadWhole, LoadReporter* reporter)
{
    // Counts the waveforms that had no tap before, including those that end up sharing one. The
    // caller tests for a negative answer, which stands for cancel or failure; 0 is a success. Taps
    // attached before such a stop remain on their waveforms.
    int newTaps = 0;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        if (!rule.isLayerEnabled(s))
            continue;
        // A load without a reporter has nobody to cancel it.
        if (reporter && progress(reporter, sound, -1.0f) > 0) {
            // Asked once per enabled stack with -1.0, so a cancel can take effect inside a zone
            // instead of waiting for the next progress report.
            logMessage("SampleDatabaseWithSpigots::attachSpigotsToSingleSound - cancel cmd rcvd.  DB=%lx",
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
            return -1;
        }
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        const int picked = rule.velocityChoice == ThinRule::kSingleVelocity ? pickSingleLayer(stack) : -1;
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            if (!velocityKeepsLayer(rule, layer, v, picked))
                continue;
            for (int w = 0; w < layer->getWaveformCount(); ++w) {
                // Zero or less means no limit on round robins; with a limit of 2, waveforms 0 and
                // 1 of each layer are taken.
                if (rule.roundRobins > 0 && w >= rule.roundRobins)
                    break;
                SampleWaveform* waveform = layer->getWaveform(w);
                if (!waveform->getTap())
                    ++newTaps;
                if (!createSpigot(waveform, kind, preloadWhole, reporter, pitch, level))
                    return -1;
            }
        }
    }
    return newTaps;
}

// ---- taps ------------------------------------------------------------------------------------

bool SampleDatabaseWithSpigots::tapMatches(const SampleFileSpigot* tap, int rootNote, const char* path, float level,
                                           float aReference, int kind)
{
    // The numbers first: the taps of one file mostly differ in tuning or level.
    return tap->allocated && tap->rootNote == rootNote && std::fabs(tap->aReference - aReference) <= 0.0001f
        && std::fabs(tap->level - level) < 0.001f && kindServes(tap->mode, kind)
        && std::strcmp(tap->path.text(), path) == 0;
}

int SampleDatabaseWithSpigots::createSpigot(SampleWaveform* waveform, int kind, int preloadWhole,
                                            LoadReporter* reporter, float pitchFactor, float levelFactor)
{
    // Returns 1 if the waveform has a tap and loading may go on, 0 on failure or when memory has
    // run out. In the memory case the tap is already attached and stays so.
    if (!waveform)
        return 0;
    std::unique_ptr<SampleFile> opened;
    // A path that is not absolute has to be resolved before the search for a shared tap, because
    // taps are compared by path. The file opened on the way is kept for the new tap, or closed by
    // its unique_ptr if a shared one turns up.
    if (!isAbsolutePath(waveform->audioFilePath.text())) {
        int error = 0;
        opened.reset(getSampleFileInfo(waveform, &error));
        if (!opened) {
            SimpleString text;
            sampleFileErrorText(error ? error : 1, text);
            reportMessage("%s: %s", text.text(), waveform->audioFilePath.text());
            return 0;
        }
    }
    // Copied after the look-up above, so that a change that call makes to the waveform's path is
    // included.
    SimpleString path(waveform->audioFilePath);
    // Pitch 57 sounds at aReference in the sample's tuning. Factors of a
    // damaged file that are no finite number count as 1, and a reference that
    // is not above 0 as 440 Hz, so that no reader runs at a speed of no number.
    auto finiteOrOne = [](float factor) { return std::isfinite(factor) ? factor : 1.0f; };
    // A pitch factor of 1 and an a440 of 1 give 440; 2 and 0.5 give 440 as well and can share a
    // tap. The product is tested again because two finite factors can still overflow.
    float aReference = finiteOrOne(pitchFactor) * 440.0f * finiteOrOne(waveform->a440);
    if (!std::isfinite(aReference) || !(aReference > 0.0f))
        aReference = 440.0f;
    float level = finiteOrOne(levelFactor) * finiteOrOne(waveform->level);
    if (!std::isfinite(level))
        level = 1.0f;

    SampleFileSpigot* const previous = waveform->getTap();
    SampleFileSpigot* tap = previous;
    // The waveform's own tap is tried first and spares the search on a repeated load. Otherwise a
    // tap made for another waveform with the same file, root note, tuning and level will do.
    if (!tap || !tapMatches(tap, waveform->baseNote, path.text(), level, aReference, kind))
        tap = findSharedTap(waveform->baseNote, path.text(), level, aReference, kind);
    if (tap) {
        waveform->setTap(tap);
        return 1;
    }

    if (!opened) {
        int error = 0;
        // A tap replaced for new values reads the file its predecessor found.
        opened.reset(openSampleFileLike(path.text(), previous ? previous->file : nullptr, &error));
        if (!opened) {
            SimpleString text;
            sampleFileErrorText(error ? error : 1, text);
            reportMessage("%s: %s", text.text(), path.text());
            return 0;
        }
    }
    tap = takeFreeTap();
    int preload = preloadFrames.load();
    float seconds = 0.5f;
    if (preloadWhole) {
        // 90 seconds of frames, for example 4,320,000 at 48,000 frames per second.
        preload = static_cast<int>(90.0f * opened->sampleRate);
        seconds = 90.0f;
    }
    // Ownership of the opened file passes to the tap here. The tap is not marked allocated until
    // the open has succeeded, so after a failure its slot is still free and takeFreeTap hands it
    // out again.
    const int code = tap->openFile(opened.release(), kind, preload, waveform->baseNote, aReference, level, seconds,
                                   &attachedReaderCount);
    if (code != 0) {
        tap->close();
        if (reporter && reporter->sink) {
            SimpleString text;
            sampleFileErrorText(code, text);
            text.append(": ");
            text.append(path);
            reporter->sink->showMessage(text.text(), 0);
        }
        return 0;
    }
    // Must follow openFile, because the tap is filed in the index under its path text.
    markTapAllocated(tap);
    waveform->setTap(tap);
    activeSpigotCount.fetch_add(1);
    memoryInUse.store(memoryInUse.load() + tap->sampleMemoryBytes());
    // The count is compared before it is raised, so after a reset the next report comes with the
    // 101st new tap. This spares the sink a message for every file.
    if (spigotsSinceReport++ > 99) {
        spigotsSinceReport = 0;
        reportMemory(reporter);
    }
    return checkMemory(reporter);
}

int SampleDatabaseWithSpigots::checkMemory(LoadReporter* reporter)
{
    LoadProgressSink* sink = reporter ? reporter->sink : nullptr;
    const float limit = memoryLimit.load();
    float freeBytes = 0.0f;
    float effective = 0.0f;
    const float fraction = memoryUsageFraction(memoryInUse.load(), limit, &freeBytes, &effective);
    // A limit of about zero counts as none set: the message then quotes the effective size instead
    // of the limit, and the early warning at 0.8 is left out.
    const bool explicitLimit = std::fabs(limit) >= 0.001f;
    char text[512];
    // Either bound stops the load: 98 percent of the allowance used, or fewer than 20 million
    // bytes free. The answer 0 travels up through createSpigot as a failure, so no further zones
    // are attached.
    if (fraction >= 0.98f || freeBytes < 20000000.0f) {
        if (explicitLimit)
            std::snprintf(text, sizeof text,
                          "Sample memory limit has been reached (%.2f gb). Before loading again, increase memory "
                          "limit on System page, or use Lite versions of Patches, or decrease pre-load memory size "
                          "on System page, or clear unused parts.",
                          static_cast<double>(limit / kGiB));
        else
            std::snprintf(text, sizeof text,
                          "Sample memory is not available (%.2f gb). Before loading again, use Lite versions of "
                          "Patches, or decrease pre-load memory size on System page, or clear unused parts.",
                          static_cast<double>(effective / kGiB));
        if (sink)
            sink->showMessage(text, 0);
        return 0;
    }
    if (fraction >= 0.8f && explicitLimit && !nearLimitWarned) {
        nearLimitWarned = 1;
        if (sink)
            sink->showMessage("Warning:  You are nearing the sample memory limit.   Use Lite versions of Patches, or "
                              "decrease pre-load memory size on System page.",
                              0);
    }
    return 1;
}

void SampleDatabaseWithSpigots::releaseSpigot(SampleFileSpigot* tap)
{
    // A tap with readers is left alone, and one that close() does not give up stays allocated.
    // Waveforms are not told here, and memoryInUse keeps its value until the next
    // recomputeMemoryInUse.
    if (!tap || !tap->allocated || tap->countReaders() > 0)
        return;
    if (tap->close()) {
        markTapReleased(tap);
        activeSpigotCount.fetch_sub(1);
    }
}

SampleFileSpigot* SampleDatabaseWithSpigots::findSharedTap(int rootNote, const char* path, float level,
                                                           float aReference, int kind) const
{
    const auto bucket = tapIndex_->byPath.find(TapIndex::key(path));
    if (bucket == tapIndex_->byPath.end())
        return nullptr;
    // The earliest slot wins, as a search of the pool in order would find it.
    SampleFileSpigot* found = nullptr;
    for (SampleFileSpigot* candidate : bucket->second)
        if ((!found || candidate->poolIndex < found->poolIndex)
            && tapMatches(candidate, rootNote, path, level, aReference, kind))
            found = candidate;
    return found;
}

SampleFileSpigot* SampleDatabaseWithSpigots::takeFreeTap()
{
    int& slot = tapIndex_->firstFree;
    // Moves the mark past allocated slots and stops at the first free one without claiming it;
    // that is left to markTapAllocated. The pool grows when no slot is free, so a tap is always
    // returned.
    while (slot < spigots.count() && static_cast<SampleFileSpigot*>(spigots.at(slot))->allocated)
        ++slot;
    if (slot < spigots.count())
        return static_cast<SampleFileSpigot*>(spigots.at(slot));
    auto* tap = new SampleFileSpigot();
    addPoolTap(tap);
    return tap;
}

void SampleDatabaseWithSpigots::addPoolTap(SampleFileSpigot* tap)
{
    // The slot number has to be read before the tap is added, when the count still equals the
    // index it will get.
    tap->poolIndex = spigots.count();
    spigots.addPointer(tap);
}

void SampleDatabaseWithSpigots::markTapAllocated(SampleFileSpigot* tap)
{
    tap->allocated = 1;
    tapIndex_->byPath[TapIndex::key(tap->path.text())].push_back(tap);
}

void SampleDatabaseWithSpigots::markTapReleased(SampleFileSpigot* tap)
{
    tap->allocated = 0;
    // The path must still be the text the tap was filed under, or its pointer would stay behind in
    // the old bucket.
    const auto bucket = tapIndex_->byPath.find(TapIndex::key(tap->path.text()));
    if (bucket != tapIndex_->byPath.end()) {
        std::vector<SampleFileSpigot*>& taps = bucket->second;
        taps.erase(std::remove(taps.begin(), taps.end(), tap), taps.end());
        if (taps.empty())
            tapIndex_->byPath.erase(bucket);
    }
    // Lowering the mark keeps its promise that the slots below are taken: with the mark at 5,
    // releasing slot 2 sets it to 2, and the next search goes on from there.
    if (tap->poolIndex >= 0 && tap->poolIndex < tapIndex_->firstFree)
        tapIndex_->firstFree = tap->poolIndex;
}

void SampleDatabaseWithSpigots::recomputeMemoryInUse()
{
    // Starts from the bytes accounted for outside the pool and adds the allocated taps, replacing
    // the running sum that createSpigot keeps, from which closed taps are not subtracted.
    float total = extraAccountedBytes.load();
    for (int i = 0; i < spigots.count(); ++i) {
        auto* tap = static_cast<SampleFileSpigot*>(spigots.at(i));
        if (tap->allocated)
            total += tap->sampleMemoryBytes();
    }
    memoryInUse.store(total);
}

void SampleDatabaseWithSpigots::markSessionSpigotsInUse(DrumKitSession* session)
{
    if (!session)
        return;
    // Sets marks and releases nothing. releaseUnderLoadMutex clears all marks when it starts, so
    // marks made before that call do not protect a tap from it.
    for (int p = 0; p < session->getPieceCount(); ++p) {
        forEachGroupWaveform(session->getPiece(p), [](SampleWaveform* waveform) {
            if (SampleFileSpigot* tap = waveform->getTap())
                tap->inUseMark = 1;
        });
    }
}

void SampleDatabaseWithSpigots::insertSample(const char* libraryName, InstrumentMultisample* instrument, int key,
                                             int velocity, const char* path, int flag)
{
    std::lock_guard<OwnedMutex> load(loadMutex());
    SampleLibrary* library = findLibrary(libraryName);
    if (!library)
        return;
    // Held while the sample goes into the instrument, as it is during a stepper's attach pass. The
    // factors of 1.0 leave tuning and level to the waveform's own a440 and level.
    std::lock_guard<std::mutex> insert(insertMutex());
    if (SampleWaveform* waveform = library->insertSampleIntoInstrument(instrument, key, velocity, path, flag))
        createSpigot(waveform, kSpigotStreamed, 0, nullptr, 1.0f, 1.0f);
}

// ---- releasing -------------------------------------------------------------------------------

void SampleDatabaseWithSpigots::releaseUnusedSpigots()
{
    releaseAfterLoad(nullptr);
}

void SampleDatabaseWithSpigots::releaseAfterLoad(SoundSourceObject* keep)
{
    // A quick way out that avoids waiting for the mutex. The second test, under the mutex, is the
    // one that decides.
    if (loadsInProgress.load() > 0)
        return;
    std::lock_guard<OwnedMutex> lock(loadMutex());
    // A load that started while this waited (or gave the mutex up between
    // its passes) is still working on its sound.
    if (loadsInProgress.load() > 0)
        return;
    releaseUnderLoadMutex(keep);
    recomputeMemoryInUse();
}

void SampleDatabaseWithSpigots::releaseUnderLoadMutex(SoundSourceObject* keep)
{
    // Old marks must go first, or a tap marked in an earlier sweep would count as used for good.
    for (int i = 0; i < spigots.count(); ++i)
        static_cast<SampleFileSpigot*>(spigots.at(i))->inUseMark = 0;
    PointerArray used;
    collectSoundsInUse(used);
    if (keep && used.indexOfPointer(keep) < 0)
        used.addPointer(keep);
    for (int i = 0; i < used.count(); ++i) {
        forEachWaveform(static_cast<SoundSourceObject*>(used.at(i)), [](SampleWaveform* waveform) {
            if (SampleFileSpigot* tap = waveform->getTap())
                tap->inUseMark = 1;
        });
    }
    bool closedAny = false;
    for (int i = 0; i < spigots.count(); ++i) {
        auto* tap = static_cast<SampleFileSpigot*>(spigots.at(i));
        if (!tap->allocated)
            continue;
        // A tap still being read is kept even if no sound in use refers to it; a later sweep can
        // close it once its readers are gone.
        if (tap->countReaders() > 0)
            tap->inUseMark = 1;
        if (tap->inUseMark)
            continue;
        if (tap->close()) {
            markTapReleased(tap);
            activeSpigotCount.fetch_sub(1);
            closedAny = true;
        }
    }
    unloadUnusedSoundsKeeping(keep);
    // Walking all libraries is worth it only if a tap was closed. It has to happen before the load
    // mutex is given up, since a freed slot may next be opened for another file while a waveform
    // still points to it.
    if (closedAny)
        forgetReleasedTaps();
}

void SampleDatabaseWithSpigots::forgetReleasedTaps()
{
    auto forget = [](SampleWaveform* waveform) {
        // Reading a released tap is valid here because releasing leaves the object in the pool;
        // taps are deleted in the database destructor.
        SampleFileSpigot* tap = waveform->getTap();
        if (tap && !tap->allocated)
            waveform->setTap(nullptr);
    };
    for (int l = 0; l < getLibraryCount(); ++l) {
        SampleLibrary* library = getLibrary(l);
        for (int i = 0; i < library->getSampledInstrumentCount(); ++i)
            forEachGroupWaveform(library->getSampledInstrument(i), forget);
        for (int s = 0; s < library->getDrumKitSessionCount(); ++s) {
            DrumKitSession* session = library->getDrumKitSession(s);
            for (int p = 0; p < session->getPieceCount(); ++p)
                forEachGroupWaveform(session->getPiece(p), forget);
        }
    }
}

// ---- settings --------------------------------------------------------------------------------

void SampleDatabaseWithSpigots::setStreamingSettings(int preload, int bytesPerReadValue, int, int secondFlag,
                                                     int readAhead, float, float limitBytes)
{
    // Zero or less leaves the present value alone, and small values are raised to 1000.
    // createSpigot reads the setting when it opens a tap, so taps already open keep their preload.
    if (preload > 0)
        preloadFrames.store(std::max(preload, 1000));
    // Held between 100 and 480000: 50 becomes 100 and 600000 becomes 480000.
    if (bytesPerReadValue > 0)
        bytesPerRead.store(std::min(std::max(bytesPerReadValue, 100), 480000));
    gStoredStreamingFlag.store(secondFlag);
    SampleFileSpigot::setReadAheadEnabled(readAhead != 0);
    // A negative limit asks for the machine's memory budget. Zero is stored as it is and makes
    // checkMemory act as if no limit had been set.
    if (limitBytes < 0.0f)
        limitBytes = memoryBudget();
    memoryLimit.store(limitBytes);
}
