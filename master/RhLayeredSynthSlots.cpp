// The sound sources of a part's layers: three slots per layer (the main
// source, its release samples and its legato samples), filled at once or
// through the multi's background loader, the count of loads queued and in
// flight with the four load trackers, and the part's answers to the sample
// database while it loads.
//
// Threads: the loads run on the caller's thread (synchronous) or on the
// loader's pool thread; voices read the slots on the audio thread, where each
// slot's object is published atomically (LayerSoundSources) and no
// reference's mutex is taken. Slot references are compared and copied under
// their own mutex.
#include "RhLayeredSynthSlots.h"

#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "DrumKitSlots.h"
#include "Index.h"
#include "MemoryUtilities.h"
#include "PartParameterLayout.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SingleDataBackgroundLoadManager.h"
#include "SoundSourceObject.h"
#include "StringList.h"
#include "SynthLayer.h"
#include "TSSC.h"
#include "ThinRule.h"
#include "ThreadPool.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <cstdlib>
#include <memory>
#include <mutex>

class PartHost;

namespace {

constexpr float kOn = 0.01f;
constexpr int kUndoOwner = 2001;
constexpr int kSlots = LayerSoundSources::kSlots;
constexpr int kWaitChecks = 60;
constexpr int kAuditionNote = 60;
constexpr int kAuditionVelocity = 100;
constexpr int kWaitJobPriority = 1;

bool on(float v) { return v > kOn; }

bool validLayer(int layer) { return layer == 0 || layer == 1; }

bool validSlot(int slot) { return slot >= 0 && slot < kSlots; }

// The sink of every load of a part: the load's record knows its engine.
class SlotLoadSink : public LoadProgressSink {
public:
    int reportProgress(SoundSourceObject* sound, LoadReporter* reporter, float fraction) override;
    void loadFailed(int code) override { logMessage("layer slot load failed (%d)", code); }
    void showMessage(const char* text, int flag) override
    {
        (void)flag;
        logMessage("layer slot load: %s", text ? text : "");
    }
    void reportMemoryInUse(int flag, float bytes) override
    {
        (void)flag;
        (void)bytes;
    }
};

// The progressive passes of a part's loads.
class SlotLoadStepper : public ProgressiveLoadStepper {
public:
    int step(int stepNumber, SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument, ThinRule& rule,
             LoadReporter* reporter) override
    {
        (void)database;
        (void)instrument;
        auto* record = static_cast<RhLayeredSynth::SlotLoadProgress*>(reporter);
        if (!record || !record->engine)
            return kFinished;
        return record->engine->onLoadTrackerEvent(stepNumber, rule, reporter);
    }
};

// Stateless, so one of each serves every part and thread.
SlotLoadSink& loadSink()
{
    static SlotLoadSink sink;
    return sink;
}

SlotLoadStepper& loadStepper()
{
    static SlotLoadStepper stepper;
    return stepper;
}

// Only one wait-then-audition job runs in the process at a time.
std::mutex& waitJobMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool& waitJobRunning()
{
    static bool running = false;
    return running;
}

// The progress record of the queued job this thread is loading, if any.
thread_local const void* queuedLoadRecord = nullptr;

void copyName(LibraryItemRef& ref, SimpleString& out)
{
    std::lock_guard<std::mutex> lock(ref.mutex);
    out.assign(ref.name.text());
}

}  // namespace

RhLayeredSynth::SlotLoadProgress::SlotLoadProgress(RhLayeredSynth* owner, int layerIndex, int slotIndex)
    : engine(owner), host(owner ? owner->partHost() : nullptr),
      request(owner ? owner->slotRequest(layerIndex, slotIndex) : 0)
{
    layer = layerIndex;
    slot = slotIndex;
    sink = &loadSink();
}

int SlotLoadSink::reportProgress(SoundSourceObject* sound, LoadReporter* reporter, float fraction)
{
    auto* record = static_cast<RhLayeredSynth::SlotLoadProgress*>(reporter);
    if (!record || !record->engine)
        return 0;
    RhLayeredSynth& engine = *record->engine;
    if (fraction < 0.0f) {
        // Whether to stop: the multi cancels every load, or the part's loads
        // were cancelled, or the loader shuts down.
        if (record->host && record->host->reportSoundSourceProgress(sound, reporter, fraction) > 0)
            return 1;
        return engine.shouldStopLoad(reporter) > 0 ? 1 : 0;
    }
    if (record->host) {
        // The master offers the object to its parts and reports the progress.
        return record->host->reportSoundSourceProgress(sound, reporter, fraction);
    }
    if (fraction > 1.9f || !sound)
        return 0;
    int slot = -1;
    if (fraction > 0.999f)
        engine.placeLoadedSource(sound, &slot, reporter);
    else
        engine.placeLoadedSourceAt(sound, &slot, reporter);
    return 0;
}

// ---- the main source and its companions

int RhLayeredSynth::setLayerSoundSource(int layer, LibraryItemRef* item, ThinRule* rule, int attributesKnown,
                                        int stopFirst)
{
    return setLayerSoundSource(layer, item, rule, attributesKnown, stopFirst, nullptr);
}

int RhLayeredSynth::setLayerSoundSource(int layer, LibraryItemRef* item, ThinRule* rule, int attributesKnown,
                                        int stopFirst, SimpleString* releaseName)
{
    if (!validLayer(layer) || !item)
        return 0;
    ThinRule& background = thinRule(layer);
    if (rule)
        background.copyFrom(*rule);
    if (!attributesKnown)
        lookUpSourceAttributes(*item);

    UndoManager* undo = getUndoManager();
    if (undo)
        undo->suspend(kUndoOwner);
    if (stopFirst)
        stopJobs(1);

    clearLayerSlot(layer, 1, 0);
    loadLayerSlot(layer, item, 0, 0, &background, nullptr, 0, 0);

    SimpleString releaseSource, legatoSource;
    int hasRelease = 0, hasLegato = 0;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        hasRelease = item->attributes.getFirstValue("ReleaseIM", releaseSource) >= 0;
        hasLegato = item->attributes.getFirstValue("LegatoIM", legatoSource) >= 0;
    }
    auto loadCompanion = [&](int slot, const SimpleString& name) {
        clearLayerSlot(layer, 1, slot);
        LibraryItemRef companion;
        companion.copyFrom(item);
        companion.setName(name.text());
        loadLayerSlot(layer, &companion, 0, slot, &background, nullptr, 0, 0);
    };
    if (hasRelease && !releaseSource.isEmpty())
        loadCompanion(1, releaseSource);
    else
        clearLayerSlot(layer, 1, 1);
    // A rule that thins the legato samples away leaves their slot empty.
    if (background.legato == 1 || !hasLegato || legatoSource.isEmpty())
        clearLayerSlot(layer, 1, 2);
    else
        loadCompanion(2, legatoSource);

    if (releaseName)
        releaseName->assign(hasRelease ? releaseSource.text() : "");
    if (undo)
        undo->resume(kUndoOwner);
    return 1;
}

// ---- one slot

SoundSourceObject* RhLayeredSynth::loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                                 ThinRule* thinning, void* progress, int reservedA, int reservedB)
{
    (void)reservedA;
    (void)reservedB;
    if (!validLayer(layer) || !validSlot(slot) || !source)
        return nullptr;
    SlotLoadProgress local(this, layer, slot);
    LoadReporter* record = static_cast<LoadReporter*>(progress);
    if (synchronous && !record)
        record = &local;
    SimpleString name;
    copyName(*source, name);
    if (name.isEmpty()) {
        clearLayerSlot(layer, 1, slot);
        return nullptr;
    }
    lookUpSourcePath(*source);
    stopState_ = 2;
    uint32_t request = 0;
    {
        std::lock_guard<std::mutex> placing(slotPlacementMutex_);
        if (progress && progress == queuedLoadRecord) {
            // A queued job's source went into the slot when it was queued;
            // a slot emptied or given another source since keeps what it has.
            if (!slotNames(layer, slot, name) || overtaken(record))
                return nullptr;
        } else {
            layerSources_[layer].sourceRef(slot)->copyFrom(source);
            // This load is now the slot's: one asked for before that is still
            // in the database places nothing when it ends.
            request = newSlotRequest(layer, slot);
            if (record && record->sink == &loadSink())
                static_cast<SlotLoadProgress*>(record)->request = request;
        }
    }

    if (synchronous)
        return loadNamedSlot(layer, source, slot, thinning, record);

    SingleDataBackgroundLoadManager* queue = loader();
    if (!queue)
        return nullptr;
    queue->setProgressive(isProgressiveLoading());
    LibraryItemRef queued;
    queued.copyFrom(source);
    loadsQueued_.fetch_add(1, std::memory_order_acq_rel);
    loadsUnfinished_.fetch_add(1, std::memory_order_acq_rel);
    // The loader keeps every job with a name (an answer of 0 may only mean
    // that its running worker will find it); it refuses one without.
    queue->addLoadJob(this, partNumber_, layer, &queued, slot, &thinRule(layer), request);
    if (queued.name.isEmpty()) {
        loadsQueued_.fetch_sub(1, std::memory_order_acq_rel);
        loadsUnfinished_.fetch_sub(1, std::memory_order_acq_rel);
    }
    return nullptr;
}

SoundSourceObject* RhLayeredSynth::loadNamedSlot(int layer, LibraryItemRef* source, int slot, ThinRule* thinning,
                                                 LoadReporter* record)
{
    allocateVoices();
    ThinRule composed(false);
    {
        ThinRule settings(false);
        if (thinning)
            settings.copyFrom(*thinning);
        computeLayerThinRule(layer, slot, settings, composed);
        std::lock_guard<std::mutex> lock(thinningMutex_);
        loadedThinning(layer, slot).copyFrom(composed);
    }
    const int reverse = on(getParameter(playbackParameter(layer, kReversePlayback))) ? 1 : 0;
    SoundSourceObject* object = loadSoundSource(*source, composed, reverse, record);
    // A part without a master to relay the database's report places
    // its own result; one the master placed already stays, and a slot
    // meanwhile given another source, or asked for again, keeps it.
    if (object) {
        std::lock_guard<std::mutex> placing(slotPlacementMutex_);
        if (!layerSources_[layer].getSource(slot) && slotNames(layer, slot, object->name) && !overtaken(record))
            placeIntoSlot(object, layer, slot);
    }
    refreshLayerStream(layer);
    return object;
}

SoundSourceObject* RhLayeredSynth::loadSoundSource(LibraryItemRef& source, const ThinRule& rule, int reverse,
                                                   LoadReporter* progress)
{
    SampleDatabaseWithSpigots* database = database_;
    if (!database)
        return nullptr;
    SimpleString library, name, path;
    {
        std::lock_guard<std::mutex> lock(source.mutex);
        library.assign(source.library.text());
        name.assign(source.name.text());
        path.assign(source.path.text());
    }
    const int kind = reverse ? 3 : sourceLoadMode();
    ProgressiveLoadStepper* stepper = isProgressiveLoading() ? &loadStepper() : nullptr;
    ThinRule copy(rule);
    int found = 0;
    return database->loadKit(0, library.text(), name.text(), path.text(), stepper, progress, 1, kind,
                             roundRobinAlgorithm(), &found, 1, &copy, nullptr);
}

bool RhLayeredSynth::lookUpSourcePath(LibraryItemRef& source)
{
    if (!database_)
        return false;
    SimpleString library, name, path;
    {
        std::lock_guard<std::mutex> lock(source.mutex);
        library.assign(source.library.text());
        name.assign(source.name.text());
    }
    Index* index = nullptr;
    {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        index = database_->getInstrumentIndex();
    }
    if (!index || !index->findEntryInLibrary(library, name, path))
        return false;  // the database reports the missing entry when it loads
    std::lock_guard<std::mutex> lock(source.mutex);
    source.path.assign(path.text());
    return true;
}

bool RhLayeredSynth::lookUpSourceAttributes(LibraryItemRef& source)
{
    if (!database_)
        return false;
    Index* index = nullptr;
    {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        index = database_->getInstrumentIndex();
    }
    if (!index)
        return false;
    std::lock_guard<std::mutex> lock(source.mutex);
    return index->lookupItem(source, 0, nullptr);
}

void RhLayeredSynth::clearLayerSlot(int layer, int notify, int slot)
{
    if (!validLayer(layer))
        return;
    // Whether an object leaves the layer (a slot already empty frees nothing
    // a render could be searching).
    bool removed = false;
    for (int s = 0; s < kSlots; ++s)
        if ((slot == 3 || slot == s) && layerSources_[layer].getSource(s))
            removed = true;
    if (slot == 3) {
        for (int s = 0; s < kSlots; ++s)
            clearLayerSlot(layer, 0, s);
    } else if (validSlot(slot)) {
        // An empty object empties the reference too. The key range is the
        // main source's: emptying a companion leaves it alone. A load asked
        // for before places nothing once it ends: the slot waits for the next.
        std::lock_guard<std::mutex> placing(slotPlacementMutex_);
        layerSources_[layer].setSource(nullptr, slot, slot == 0 ? 0 : -1, slot == 0 ? 127 : -1);
        newSlotRequest(layer, slot);
    } else {
        return;
    }
    if (notify) {
        // A render may still be searching the object just taken out of the
        // slot: the database frees it only once that render is over (renders
        // hold the engine mutex; when this thread holds it, none runs).
        for (int tries = 0; removed && tries < 100; ++tries) {
            if (tryLockEngine()) {
                unlockEngine();
                break;
            }
            sleepMicroseconds(1000);
        }
        releaseUnusedSounds();
    }
}

SoundSourceObject* RhLayeredSynth::reloadLayerSlot(int layer, LibraryItemRef* source, int stopFirst, int slot,
                                                   ThinRule* thinning)
{
    if (stopFirst)
        stopJobs(1);
    clearLayerSlot(layer, 1, slot);
    return loadLayerSlot(layer, source, 1, slot, thinning, nullptr, 0, 0);
}

int RhLayeredSynth::getLayerSlotRef(int layer, int slot, LibraryItemRef& out)
{
    if (!validLayer(layer) || !validSlot(slot))
        return 0;
    out.copyFrom(layerSources_[layer].sourceRef(slot));
    return 1;
}

void RhLayeredSynth::releaseUnusedSounds()
{
    if (database_)
        database_->releaseUnusedSounds();
}

int RhLayeredSynth::getDatabaseMessage(SimpleString& out)
{
    if (!database_) {
        out.assign("");
        return 0;
    }
    return database_->getCurrentMessage(out) ? 1 : 0;
}

int RhLayeredSynth::isProgressiveLoading()
{
    if (sourceLoadMode() != 1)
        return 0;
    SimpleString stored;
    if (!readPreferenceString("RhEngine", "ProgressiveSoundsourceLoading", stored, nullptr))
        return 1;
    return on(std::strtof(stored.text(), nullptr)) ? 1 : 0;
}

// ---- background loads

int RhLayeredSynth::stopJobs(int cancel)
{
    std::lock_guard<std::mutex> guard(jobsMutex_);
    if (cancel) {
        // A queued or running wait-then-audition job ends without its note.
        abortWait_.store(1, std::memory_order_release);
        while (waitJobActive_.load(std::memory_order_acquire) != 0)
            sleepMicroseconds(1000);
        for (LoadTracker& tracker : loadTrackers_)
            tracker.cancel();
        // Jobs the loader still holds never reach this part.
        const int freed = cancelQueuedLoads();
        if (freed > 0) {
            std::lock_guard<std::mutex> count(loadCountMutex_);
            loadsQueued_.fetch_sub(freed, std::memory_order_acq_rel);
            loadsUnfinished_.fetch_sub(freed, std::memory_order_acq_rel);
        }
    }
    while (loadsQueued_.load(std::memory_order_acquire) > 0)
        sleepMicroseconds(1000);
    while (loadsUnfinished_.load(std::memory_order_acquire) > 0)
        sleepMicroseconds(1000);
    if (cancel)
        abortWait_.store(0, std::memory_order_release);
    for (LoadTracker& tracker : loadTrackers_)
        tracker.reset();
    cancelLoads_.store(0, std::memory_order_release);
    return 1;
}

int RhLayeredSynth::loadQueuedJob(SoundSourceLoadJob* job, int reserved)
{
    (void)reserved;
    return onBackgroundLoadDone(job);
}

SoundSourceObject* RhLayeredSynth::loadQueuedSlot(SoundSourceLoadJob& job, SlotLoadProgress& record)
{
    queuedLoadRecord = &record;
    SoundSourceObject* object =
        loadLayerSlot(job.layer, &job.soundSource, 1, job.sourceSlot, &job.thinning, &record, 0, 0);
    queuedLoadRecord = nullptr;
    return object;
}

int RhLayeredSynth::onBackgroundLoadDone(SoundSourceLoadJob* job)
{
    if (!job)
        return 0;
    SlotLoadProgress record(this, job->layer, job->sourceSlot);
    record.request = job->request;
    bool current = false;
    {
        // Tickets and counts change together, so the trackers close exactly
        // when the last queued job has been picked up.
        std::lock_guard<std::mutex> count(loadCountMutex_);
        // A slot emptied or given another source after the job was queued
        // keeps what it has: the job is done without loading. Asked under
        // the count mutex, so an edit made while the queue was held is seen.
        // So is one asked for again since (a newer load of it is on its way).
        current = validLayer(job->layer) && validSlot(job->sourceSlot) &&
                  slotNames(job->layer, job->sourceSlot, job->soundSource.name) && !overtaken(&record);
        for (int k = 0; k < kLoadTrackers; ++k)
            record.tickets[k] = loadTrackers_[k].takeTicket();
        if (loadsQueued_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            for (LoadTracker& tracker : loadTrackers_)
                tracker.close();
    }
    SoundSourceObject* object =
        current ? loadQueuedSlot(*job, record) : nullptr;
    loadsUnfinished_.fetch_sub(1, std::memory_order_acq_rel);
    for (int k = 0; k < kLoadTrackers; ++k)
        loadTrackers_[k].returnTicket(record.tickets[k]);
    return object ? 1 : 0;
}

int RhLayeredSynth::onLoadTrackerEvent(int kind, ThinRule& rule, LoadReporter* progress)
{
    if (kind > 3)
        return 2;
    if (kind < 0)
        return 3;
    auto* record = static_cast<SlotLoadProgress*>(progress);
    if (!loadTrackers_[kind].report(record ? record->tickets[kind] : LoadTracker::kNoTicket))
        return 0;
    const int slot = record ? record->slot : 0;
    if (kind == 2 && (slot == 2 || slot == 0)) {
        // Enough of the part is there to be heard.
        cancelLoads_.store(1, std::memory_order_release);
        if (slot == 2)
            rule.fillUnset(4, 36, 1, 1);
        else
            rule.fillUnset(1, 30, 1, 1);
        return 1;
    }
    if (kind == 1 && slot == 0) {
        rule.fillUnset(4, 36, 1, 1);
        return 1;
    }
    if (kind == 0 && slot == 1) {
        rule.fillUnset(4, 30, 1, 1);
        return 1;
    }
    return kind == 3 ? 1 : 3;
}

int RhLayeredSynth::isLoadPending() const
{
    for (const LoadTracker& tracker : loadTrackers_)
        if (tracker.isBusy())
            return 1;
    return 0;
}

bool RhLayeredSynth::anyTrackerCancelled() const
{
    for (const LoadTracker& tracker : loadTrackers_)
        if (tracker.isCancelled())
            return true;
    return false;
}

// ---- placing what the database loaded

uint32_t RhLayeredSynth::slotRequest(int layer, int slot) const
{
    if (!validLayer(layer) || !validSlot(slot))
        return 0;
    return slotRequests_[layer][slot].load(std::memory_order_acquire);
}

uint32_t RhLayeredSynth::newSlotRequest(int layer, int slot)
{
    if (!validLayer(layer) || !validSlot(slot))
        return 0;
    return slotRequests_[layer][slot].fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool RhLayeredSynth::overtaken(const LoadReporter* progress) const
{
    if (!progress || progress->sink != &loadSink())
        return false;
    const auto* record = static_cast<const SlotLoadProgress*>(progress);
    return record->engine == this && record->request != slotRequest(record->layer, record->slot);
}

int RhLayeredSynth::findSlotNaming(SoundSourceObject* object, int* slotOut, const LoadReporter* progress)
{
    if (!object)
        return -1;
    // The slot an own overtaken load was asked for waits for the newer one.
    const bool late = overtaken(progress);
    const auto* record = static_cast<const SlotLoadProgress*>(progress);
    for (int l = 0; l < 2; ++l)
        for (int s = 0; s < kSlots; ++s) {
            if (layerSources_[l].getSource(s))
                continue;
            if (late && l == record->layer && s == record->slot)
                continue;
            LibraryItemRef* ref = layerSources_[l].sourceRef(s);
            std::lock_guard<std::mutex> lock(ref->mutex);
            if (!ref->name.isEmpty() && ref->name.compare(object->name) == 0) {
                if (slotOut)
                    *slotOut = s;
                return l;
            }
        }
    return -1;
}

bool RhLayeredSynth::slotNames(int layer, int slot, const SimpleString& name)
{
    LibraryItemRef* ref = layerSources_[layer].sourceRef(slot);
    std::lock_guard<std::mutex> lock(ref->mutex);
    return !ref->name.isEmpty() && ref->name.compare(name) == 0;
}

int RhLayeredSynth::placeIntoSlot(SoundSourceObject* object, int layer, int slot)
{
    int low = 0, high = 127;
    getNoteRangeLimits(layer, slot, low, high);
    layerSources_[layer].setSource(object, slot, low, high);
    // An organ layer's streams are made from the source it now has, on the
    // main thread's next pass.
    pendingLayerStreams_.fetch_or(1 << (layer & 1), std::memory_order_acq_rel);
    addMainThreadTask(kTaskLayerStreams);
    return layer;
}

int RhLayeredSynth::placeLoadedSource(SoundSourceObject* object, int* slotOut, LoadReporter* progress)
{
    if (isProgressiveLoading())
        return placeLoadedSourceAt(object, slotOut, progress);
    std::lock_guard<std::mutex> placing(slotPlacementMutex_);
    int slot = -1;
    const int layer = findSlotNaming(object, &slot, progress);
    if (layer < 0)
        return -1;
    if (slotOut)
        *slotOut = slot;
    return placeIntoSlot(object, layer, slot);
}

int RhLayeredSynth::placeLoadedSourceAt(SoundSourceObject* object, int* slotOut, LoadReporter* progress)
{
    auto* record = static_cast<SlotLoadProgress*>(progress);
    if (!object || !record || record->engine != this || !isProgressiveLoading())
        return -1;
    if (!validLayer(record->layer) || !validSlot(record->slot))
        return -1;
    std::lock_guard<std::mutex> placing(slotPlacementMutex_);
    // Only into the empty slot this load was asked for, and only while no
    // newer load was asked for it nor was it emptied since: an emptied slot
    // names nothing yet, and an older load must not fill it.
    if (layerSources_[record->layer].getSource(record->slot) || overtaken(record))
        return -1;
    placeIntoSlot(object, record->layer, record->slot);
    if (slotOut)
        *slotOut = record->slot;
    return record->layer;
}

int RhLayeredSynth::cancelSlotForItem(SoundSourceObject* object, int* slotOut)
{
    for (LoadTracker& tracker : loadTrackers_)
        tracker.cancel();
    std::lock_guard<std::mutex> placing(slotPlacementMutex_);
    int slot = -1;
    const int layer = findSlotNaming(object, &slot);
    if (layer < 0)
        return -1;
    layerSources_[layer].setSource(nullptr, slot, -1, -1);
    if (slotOut)
        *slotOut = slot;
    return layer;
}

void RhLayeredSynth::getNoteRangeLimits(int layer, int slot, int& low, int& high)
{
    if (slot != 0 || !validLayer(layer)) {
        low = -1;
        high = -1;
        return;
    }
    low = 0;
    high = 127;
    LibraryItemRef* ref = layerSources_[layer].sourceRef(0);
    std::lock_guard<std::mutex> lock(ref->mutex);
    SimpleString value;
    if (ref->attributes.getFirstValue("_NoteRangeLimitLow", value) >= 0)
        low = std::atoi(value.text());
    if (ref->attributes.getFirstValue("_NoteRangeLimitHigh", value) >= 0)
        high = std::atoi(value.text());
}

// ---- what the multi asks of the part's sources

void RhLayeredSynth::visitLayerSources(PartSoundSourceVisitor& visitor)
{
    for (int l = 0; l < 2; ++l)
        for (int s = 0; s < kSlots; ++s)
            if (SoundSourceObject* object = layerSources_[l].getSource(s))
                visitor.visitSoundSource(object);
}

void RhLayeredSynth::collectThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                                      int capacity)
{
    for (int l = 0; l < 2; ++l)
        for (int s = 0; s < kSlots; ++s) {
            if (count >= capacity)
                return;
            LibraryItemRef* ref = layerSources_[l].sourceRef(s);
            bool same = false;
            {
                std::lock_guard<std::mutex> lock(ref->mutex);
                same = !ref->name.isEmpty() && ref->isSameItem(&item);
            }
            if (!same)
                continue;
            ThinRule& out = rules[count];
            {
                std::lock_guard<std::mutex> lock(thinningMutex_);
                out.copyFrom(loadedThinning(l, s));
            }
            for (int i = 0; i < 4; ++i)
                out.setFlag(i, on(getParameter(playbackParameter(l, kSubLayerActive + i))));
            if (reverse)
                reverse[count] = on(getParameter(playbackParameter(l, kReversePlayback))) ? 1 : 0;
            ++count;
        }
}

void RhLayeredSynth::refreshLayerStream(int layer)
{
    SynthLayer* target = this->layer(layer);
    if (!target || !target->streams)
        return;
    const bool multiplier = on(getParameter(layerParameter(layer, kMultiplierPlace)));
    const int multiplierType = parameterValueToIndex(getParameter(layerParameter(layer, kMultiplierTypePlace)));
    const int type = parameterValueToIndex(getParameter(layerParameter(layer, kTypePlace)));
    if (multiplier && multiplierType == 3 && type == kSourceTypeLoaded)
        target->streams->load(&layerSources_[layer], &tuning(), getSampleRate());
    else
        target->streams->clear();
}

// ---- audition once the loads are done

namespace {

void runWaitForLoads(void* argument)
{
    // The part may go as soon as its job says it is done; the flag after
    // that is the process's own.
    static_cast<RhLayeredSynth*>(argument)->finishWaitJob();
    std::lock_guard<std::mutex> lock(waitJobMutex());
    waitJobRunning() = false;
}

}  // namespace

int RhLayeredSynth::startWaitForLoads()
{
    {
        std::lock_guard<std::mutex> lock(waitJobMutex());
        if (waitJobRunning())
            return 0;
        waitJobRunning() = true;
    }
    waitJobActive_.store(1, std::memory_order_release);
    if (!ThreadPool::addJob(this, &runWaitForLoads, kWaitJobPriority, 0, false, true)) {
        waitJobActive_.store(0, std::memory_order_release);
        std::lock_guard<std::mutex> lock(waitJobMutex());
        waitJobRunning() = false;
        return 0;
    }
    return 1;
}

void RhLayeredSynth::finishWaitJob()
{
    if (!abortWait_.load(std::memory_order_acquire))
        waitForLoadsThenAudition();
    waitJobActive_.store(0, std::memory_order_release);
}

int RhLayeredSynth::waitForLoadsThenAudition()
{
    int checks = 0;
    while (loadsUnfinished_.load(std::memory_order_acquire) > 0 &&
           cancelLoads_.load(std::memory_order_acquire) == 0 && checks < kWaitChecks &&
           abortWait_.load(std::memory_order_acquire) == 0) {
        sleepMicroseconds(loadWaitStep_);
        ++checks;
        loadWaitCount_.store(checks, std::memory_order_relaxed);
    }
    if (abortWait_.load(std::memory_order_acquire))
        return checks;  // the part's loads were stopped: nothing to hear
    auditionNote(kAuditionNote, kAuditionVelocity, -1, 0);
    return checks;
}

int RhLayeredSynth::getLoadProgress(int& a, int& b)
{
    if (!database_) {
        a = 0;
        b = 0;
        return 0;
    }
    a = database_->loadsInProgress.load(std::memory_order_relaxed);
    b = database_->activeSpigotCount.load(std::memory_order_relaxed);
    return 1;
}

void RhLayeredSynth::listLayerSourceNames(StringList& list)
{
    for (int key = 0; key < 2; ++key) {
        SimpleString entry(key == 0 ? "0. " : "1. ");
        if (layerSources_[0].getSource(0)) {
            SampleFileSpigot* tap = layerSources_[0].findZones(key, 64, 0, nullptr, nullptr, 0, 0, 0, 0);
            if (tap) {
                std::unique_ptr<SimpleString> file(lastPathComponent(tap->path.text()));
                if (file)
                    entry.append(file->text());
            }
        } else {
            drumPieceName(key, entry);
        }
        list.addCString(entry.text());
    }
}

void RhLayeredSynth::copyDrumKeymap(DrumKitKeymap& out)
{
    std::lock_guard<std::mutex> lock(keymapMutex_);
    out.copyFrom(drumKeymap_);
    out.attachControllerTable(drumKeymap_.controllerTable);
}

void RhLayeredSynth::attachKeymapControllers(const ControllerValueTable* table)
{
    std::lock_guard<std::mutex> lock(keymapMutex_);
    drumKeymap_.attachControllerTable(table);
}

void RhLayeredSynth::setDrumKeymap(const DrumKitKeymap& keymap)
{
    std::lock_guard<std::mutex> lock(keymapMutex_);
    drumKeymap_.copyFrom(keymap);
}
