// The sound-source slots of a layered part: a main source with its release
// and legato companions, background loads counted and ticketed, the part's
// answers during progressive loads, the placing and cancelling of loaded
// objects, key limits, waiting for loads before an audition, and what the
// multi asks of the part's sources.
#include "DrumKitSlots.h"
#include "EngineEventQueue.h"
#include "InstrumentMultisample.h"
#include "LayerSourceLibrary.h"
#include "PreferenceStore.h"
#include "RhLayeredSynthSlots.h"
#include "SampleFileSpigot.h"
#include "SynthLayer.h"
#include "TSSC.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void setProgressive(bool on)
{
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", on ? "1.0" : "0.0", false);
}

// Records, for every synchronous slot load, whether the trackers were open.
class TrackedPart : public SlotsTestPart {
public:
    using SlotsTestPart::SlotsTestPart;
    SoundSourceObject* loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                     ThinRule* thinning, void* progress, int a, int b) override
    {
        if (synchronous && progress) {
            std::lock_guard<std::mutex> lock(recordMutex);
            openAtLoad.push_back(loadTracker(0).isOpen());
            busyAtLoad.push_back(isLoadPending() != 0);
        }
        return SlotsTestPart::loadLayerSlot(layer, source, synchronous, slot, thinning, progress, a, b);
    }
    std::mutex recordMutex;
    std::vector<bool> openAtLoad;
    std::vector<bool> busyAtLoad;
};

// Holds the placement of the first report of a load of `held` until the test lets it
// go: a load that the machine made slow after it had started, with the sample
// database's load mutex still held.
class HeldReportPart : public SlotsTestPart {
public:
    using SlotsTestPart::SlotsTestPart;
    int placeLoadedSource(SoundSourceObject* object, int* slotOut, LoadReporter* progress) override
    {
        hold(object);
        return SlotsTestPart::placeLoadedSource(object, slotOut, progress);
    }
    int placeLoadedSourceAt(SoundSourceObject* object, int* slotOut, LoadReporter* progress) override
    {
        hold(object);
        return SlotsTestPart::placeLoadedSourceAt(object, slotOut, progress);
    }
    void holdReportsOf(const char* name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = name;
        arrived_ = released_ = false;
    }
    bool waitForHeldReport()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [&] { return arrived_; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void hold(SoundSourceObject* object)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!object || released_ || held_.empty() || held_ != object->name.text())
            return;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string held_;
    bool arrived_ = false;
    bool released_ = false;
};

}  // namespace

TEST(LayeredSynthSlots, MainSourceBringsItsCompanions)
{
    LayerSourceLibrary library;
    struct Case {
        const char* source;
        int layer;
        bool thinLegato;
        bool progressive;
        const char* slots[3];
        const char* releaseName;
        int keyLow, keyHigh;
    };
    const Case cases[] = {
        {"Organ", 0, false, true, {"Organ", "Organ Rel", ""}, "Organ Rel", 0, 127},
        {"Piano", 1, false, false, {"Piano", "Piano Rel", "Piano Leg"}, "Piano Rel", 24, 96},
        {"Piano", 0, true, true, {"Piano", "Piano Rel", ""}, "Piano Rel", 24, 96},
        {"Pad", 0, false, false, {"Pad", "", ""}, "", 0, 127},
    };
    auto part = library.makePart();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.progressive ? " progressive" : "") +
                     (c.thinLegato ? " legato thinned" : ""));
        setProgressive(c.progressive);
        LibraryItemRef item;
        nameItem(item, c.source);
        ThinRule rule(false);
        rule.legato = c.thinLegato ? 1 : 0;
        SimpleString releaseName("stale");
        ASSERT_EQ(part->setLayerSoundSource(c.layer, &item, &rule, 0, 1, &releaseName), 1);
        EXPECT_STREQ(releaseName.text(), c.releaseName);
        // The index's tags came with the item.
        SimpleString tag;
        EXPECT_EQ(item.attributes.getFirstValue("ReleaseIM", tag) >= 0, std::string(c.releaseName) != "");
        ASSERT_TRUE(waitForLoads(*part));
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(slotName(*part, c.layer, s), c.slots[s]) << "slot " << s;
            EXPECT_EQ(slotRefName(*part, c.layer, s), c.slots[s]) << "slot " << s;
        }
        // The samples play: key 48 of the main source has its tap.
        EXPECT_NE(part->layerSources(c.layer).findZones(48, 100, 0, nullptr, nullptr, 0, 0, 0, 0), nullptr);
        EXPECT_EQ(part->layerSources(c.layer).keyLow(), c.keyLow);
        EXPECT_EQ(part->layerSources(c.layer).keyHigh(), c.keyHigh);
        // Progressive passes reported to all four trackers; the third pass
        // of the main source marks the part as ready to be heard.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(part->loadTracker(k).totalReports() > 0, c.progressive) << "tracker " << k;
        EXPECT_EQ(part->loadCancelFlag(), c.progressive ? 1 : 0);
        EXPECT_EQ(part->isLoadPending(), 0);
        part->stopBackgroundJobs(1);
        EXPECT_EQ(part->loadCancelFlag(), 0);
    }
    setProgressive(true);
}

TEST(LayeredSynthSlots, TrackersCloseOnlyWhenTheLastQueuedLoadIsPickedUp)
{
    LayerSourceLibrary library;
    setProgressive(false);
    auto part = std::make_unique<TrackedPart>(&library.database, &library.loader);
    activateSubLayers(*part);
    library.listener.parts.push_back(part.get());
    LibraryItemRef first, second;
    nameItem(first, "Organ");
    nameItem(second, "Pad");
    {
        // The worker cannot pick a job up before both are queued.
        std::lock_guard<std::mutex> hold(part->loadCountMutex());
        part->loadLayerSlot(0, &first, 0, 0, nullptr, nullptr, 0, 0);
        part->loadLayerSlot(1, &second, 0, 0, nullptr, nullptr, 0, 0);
        EXPECT_EQ(part->loadsQueued(), 2);
        EXPECT_EQ(part->loadsUnfinished(), 2);
    }
    ASSERT_TRUE(waitForLoads(*part));
    {
        std::lock_guard<std::mutex> lock(part->recordMutex);
        EXPECT_EQ(part->openAtLoad, (std::vector<bool>{true, false}));
        EXPECT_EQ(part->busyAtLoad, (std::vector<bool>{true, true}));
    }
    EXPECT_EQ(slotName(*part, 0, 0), "Organ");
    EXPECT_EQ(slotName(*part, 1, 0), "Pad");
    EXPECT_FALSE(part->loadTracker(0).isOpen());
    EXPECT_EQ(part->isLoadPending(), 0);

    // A slot emptied or given another source after its load was queued
    // keeps what it has.
    part->stopBackgroundJobs(1);
    LibraryItemRef organRelease, pad;
    nameItem(organRelease, "Organ Rel");
    nameItem(pad, "Pad");
    {
        std::lock_guard<std::mutex> hold(part->loadCountMutex());
        part->loadLayerSlot(0, &organRelease, 0, 2, nullptr, nullptr, 0, 0);
        part->loadLayerSlot(1, &organRelease, 0, 2, nullptr, nullptr, 0, 0);
        part->clearLayerSlot(0, 0, 2);
        part->layerSources(1).sourceRef(2)->setName("Pad");
    }
    ASSERT_TRUE(waitForLoads(*part));
    EXPECT_EQ(slotName(*part, 0, 2), "");
    EXPECT_EQ(slotRefName(*part, 0, 2), "");
    EXPECT_EQ(slotName(*part, 1, 2), "");
    EXPECT_EQ(slotRefName(*part, 1, 2), "Pad");

    // Stopping with cancel returns with nothing queued or running, the
    // trackers open and uncancelled again.
    for (const char* name : {"Piano", "Organ Rel", "Piano Leg"}) {
        LibraryItemRef item;
        nameItem(item, name);
        part->loadLayerSlot(0, &item, 0, 1, nullptr, nullptr, 0, 0);
    }
    part->stopBackgroundJobs(1);
    EXPECT_EQ(part->loadsQueued(), 0);
    EXPECT_EQ(part->loadsUnfinished(), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(part->loadTracker(k).isOpen());
        EXPECT_FALSE(part->loadTracker(k).isCancelled());
        EXPECT_FALSE(part->loadTracker(k).isBusy());
    }
    library.forget(part.get());
    part.reset();
    setProgressive(true);
}

TEST(LayeredSynthSlots, ProgressivePassesAnswerByKindAndSlot)
{
    SlotsTestPart part;
    struct Case {
        int kind, slot;
        int answer;
        int velocity, pitch, rounds;  // the rule after the answer (from all unset)
        int cancelFlag;
    };
    const Case cases[] = {
        {2, 2, 1, 4, 36, 1, 1}, {2, 0, 1, 1, 30, 1, 1}, {1, 0, 1, 4, 36, 1, 0}, {0, 1, 1, 4, 30, 1, 0},
        {3, 1, 1, 0, 0, 0, 0},  {0, 0, 3, 0, 0, 0, 0},  {1, 2, 3, 0, 0, 0, 0},  {2, 1, 3, 0, 0, 0, 0},
        {4, 0, 2, 0, 0, 0, 0},  {9, 2, 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " slot " + std::to_string(c.slot));
        part.stopJobs(0);  // resets the trackers and the cancel flag
        RhLayeredSynth::SlotLoadProgress record(&part, 0, c.slot);
        for (int k = 0; k < 4; ++k)
            record.tickets[k] = part.loadTracker(k).takeTicket();
        ThinRule rule(false);
        EXPECT_EQ(part.onLoadTrackerEvent(c.kind, rule, &record), c.answer);
        EXPECT_EQ(rule.velocityChoice, c.velocity);
        EXPECT_EQ(rule.pitchChoice, c.pitch);
        EXPECT_EQ(rule.roundRobins, c.rounds);
        EXPECT_EQ(part.loadCancelFlag(), c.cancelFlag);
        if (c.kind <= 3)
            EXPECT_EQ(part.loadTracker(c.kind).reportCount(record.tickets[c.kind]), 1);
        for (int k = 0; k < 4; ++k)
            part.loadTracker(k).returnTicket(record.tickets[k]);
    }
    // After a cancel every pass is refused.
    RhLayeredSynth::SlotLoadProgress record(&part, 0, 1);
    part.loadTracker(0).cancel();
    ThinRule rule(false);
    EXPECT_EQ(part.onLoadTrackerEvent(0, rule, &record), 0);
    EXPECT_EQ(rule.velocityChoice, 0);
}

TEST(LayeredSynthSlots, LoadedObjectsGoToTheFirstEmptySlotNamingThem)
{
    setProgressive(false);
    SlotsTestPart part;
    InstrumentMultisample x("X"), y("Y"), z("Z");
    auto name = [&](int layer, int slot, const char* text, const char* attributes = "") {
        LibraryItemRef* ref = part.layerSources(layer).sourceRef(slot);
        ref->setName(text);
        ref->attributes.fromString(attributes, true);
    };
    name(0, 0, "X", "_NoteRangeLimitLow=40;_NoteRangeLimitHigh=90;");
    name(0, 1, "Y");
    name(1, 0, "X");
    name(1, 2, "X");
    struct Case {
        SoundSourceObject* object;
        int layer, slot;
    };
    const Case cases[] = {{&x, 0, 0}, {&x, 1, 0}, {&y, 0, 1}, {&x, 1, 2}, {&x, -1, -1}, {&z, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object->name.text()) + " to " + std::to_string(c.layer));
        int slot = -1;
        EXPECT_EQ(part.placeLoadedSource(c.object, &slot, nullptr), c.layer);
        if (c.layer < 0)
            continue;
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(part.layerSources(c.layer).getSource(c.slot), c.object);
    }
    // The main source's tags set the key range; the companions keep it.
    EXPECT_EQ(part.layerSources(0).keyLow(), 40);
    EXPECT_EQ(part.layerSources(0).keyHigh(), 90);
    EXPECT_EQ(part.layerSources(1).keyLow(), 0);

    // A cancelled item: the trackers are cancelled and the slot that waits
    // for it is emptied, reference and all.
    name(1, 1, "Z");
    int slot = -1;
    EXPECT_EQ(part.cancelSlotForItem(&z, &slot), 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(slotRefName(part, 1, 1), "");
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(part.loadTracker(k).isCancelled());
    EXPECT_EQ(part.cancelSlotForItem(&z, &slot), -1);

    // Placing at the record's own slot needs progressive loading.
    part.clearLayerSlot(1, 0, 3);
    RhLayeredSynth::SlotLoadProgress record(&part, 1, 2);
    EXPECT_EQ(part.placeLoadedSourceAt(&y, &slot, &record), -1);
    setProgressive(true);
    SlotsTestPart other;
    RhLayeredSynth::SlotLoadProgress foreign(&other, 1, 2);
    EXPECT_EQ(part.placeLoadedSourceAt(&y, &slot, &foreign), -1);
    slot = -1;
    EXPECT_EQ(part.placeLoadedSourceAt(&y, &slot, &record), 1);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(part.layerSources(1).getSource(2), &y);
    EXPECT_EQ(part.placeLoadedSourceAt(&x, &slot, &record), -1);  // taken
    // With progressive loading the plain placement asks the record.
    RhLayeredSynth::SlotLoadProgress main(&part, 1, 0);
    EXPECT_EQ(part.placeLoadedSource(&z, &slot, &main), 1);
    EXPECT_EQ(part.layerSources(1).getSource(0), &z);
    part.clearLayerSlot(0, 0, 3);
    part.clearLayerSlot(1, 0, 3);
}

TEST(LayeredSynthSlots, NoteRangeLimitsComeFromTheMainSourceTags)
{
    SlotsTestPart part;
    struct Case {
        int slot;
        const char* attributes;
        int low, high;
    };
    const Case cases[] = {
        {0, "", 0, 127},
        {0, "Category=Keys;", 0, 127},
        {0, "_NoteRangeLimitLow=21;", 21, 127},
        {0, "_NoteRangeLimitHigh=108;_NoteRangeLimitLow=33;", 33, 108},
        {0, "_NoteRangeLimitLow=50;_NoteRangeLimitLow=60;", 50, 127},  // the first value counts
        {1, "_NoteRangeLimitLow=21;", -1, -1},
        {2, "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.attributes);
        for (int layer = 0; layer < 2; ++layer) {
            part.layerSources(layer).sourceRef(0)->attributes.fromString(c.attributes, true);
            int low = 1000, high = 1000;
            part.getNoteRangeLimits(layer, c.slot, low, high);
            EXPECT_EQ(low, c.low);
            EXPECT_EQ(high, c.high);
        }
    }
}

TEST(LayeredSynthSlots, WaitingForLoadsAuditionsNoteSixty)
{
    SlotsTestPart part;
    part.setSampleRate(48000.0f);
    auto expectAudition = [&] {
        EngineEventRecord records[4];
        ASSERT_EQ(part.eventQueue().pendingCount(), 2);
        ASSERT_EQ(part.eventQueue().popDue(records, 4, 0), 1);
        EXPECT_EQ(records[0].event[24], 0x90);
        EXPECT_EQ(records[0].event[25], 60);
        EXPECT_EQ(records[0].event[26], 100);
        EXPECT_EQ(records[0].event[31], RhLayeredSynth::kEngineTag);
        EXPECT_EQ(part.eventQueue().popDue(records, 4, 4 * 48000 - 1), 0);
        ASSERT_EQ(part.eventQueue().popDue(records, 4, 1), 1);
        EXPECT_EQ(records[0].event[24], 0x80);
        EXPECT_EQ(records[0].event[25], 60);
    };
    // Nothing in flight: at once.
    EXPECT_EQ(part.waitForLoadsThenAudition(), 0);
    expectAudition();
    // A load that never ends: 60 looks, then the note anyway.
    part.setLoadWaitStep(100);
    part.setLoadsUnfinished(1);
    EXPECT_EQ(part.waitForLoadsThenAudition(), 60);
    expectAudition();
    // A part ready to be heard (the cancel flag) does not wait.
    RhLayeredSynth::SlotLoadProgress record(&part, 0, 0);
    ThinRule rule(false);
    part.onLoadTrackerEvent(2, rule, &record);
    EXPECT_EQ(part.waitForLoadsThenAudition(), 0);
    expectAudition();

    // On the pool: one waiting job at a time.
    part.setLoadsUnfinished(0);
    part.stopJobs(0);  // clears the cancel flag
    part.setLoadsUnfinished(1);
    part.setLoadWaitStep(2000);
    EXPECT_EQ(part.startWaitForLoads(), 1);
    EXPECT_EQ(part.startWaitForLoads(), 0);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    brastel::test::eventually([&] { return part.eventQueue().pendingCount() >= 2; }, pause);
    EXPECT_EQ(part.loadWaitCount(), 60);
    expectAudition();
    // The first job may still be ending on the pool: wait for the process's one slot.
    ASSERT_TRUE(brastel::test::eventually([&] { return part.startWaitForLoads() == 1; }, pause));
    part.setLoadsUnfinished(0);
    brastel::test::eventually([&] { return part.eventQueue().pendingCount() >= 2; }, pause);
    expectAudition();
}

TEST(LayeredSynthSlots, MultiSeesThePartsSourcesAndTheirThinning)
{
    SlotsTestPart part;
    InstrumentMultisample a("A"), b("B");
    // Visits: layer A's slots first, in slot order; empty slots are skipped.
    part.layerSources(1).setSource(&a, 0, -1, -1);
    part.layerSources(0).setSource(&b, 2, -1, -1);
    part.layerSources(0).setSource(&a, 1, -1, -1);
    struct Visits : PartSoundSourceVisitor {
        std::vector<std::string> names;
        void visitSoundSource(SoundSourceObject* object) override { names.push_back(object->name.text()); }
    } visits;
    part.visitLayerSources(visits);
    EXPECT_EQ(visits.names, (std::vector<std::string>{"A", "B", "A"}));

    // Thinning: one rule per slot naming the item, with its layer's active
    // sub-layers and reverse switch.
    for (auto [layer, slot] : {std::pair<int, int>{0, 1}, {1, 0}, {1, 2}}) {
        LibraryItemRef* ref = part.layerSources(layer).sourceRef(slot);
        ref->setName("A");
        ref->library.assign("Keys");
    }
    part.layerSources(0).sourceRef(0)->setName("B");
    part.loadedThinning(0, 1).set(2, 0, 3, 0);
    part.loadedThinning(1, 0).set(4, 0, 1, 0);
    part.RhEngine::setParameter(RhLayeredSynth::playbackParameter(1, RhLayeredSynth::kReversePlayback), 0, 0, 1.0f);
    for (int i = 0; i < 4; ++i) {
        part.RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                    i == 2 ? 0.0f : 1.0f);
        part.RhEngine::setParameter(RhLayeredSynth::playbackParameter(1, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                    i == 0 ? 1.0f : 0.0f);
    }
    LibraryItemRef item;
    item.setName("A");
    item.library.assign("Keys");
    std::vector<ThinRule> rules(4, ThinRule(false));
    int reverse[4] = {-1, -1, -1, -1};
    int count = 0;
    part.collectThinRules(item, count, rules.data(), reverse, 2);  // room for two
    ASSERT_EQ(count, 2);
    EXPECT_EQ(rules[0].velocityChoice, 2);
    EXPECT_EQ(rules[0].roundRobins, 3);
    EXPECT_EQ(rules[1].velocityChoice, 4);
    EXPECT_EQ(reverse[0], 0);
    EXPECT_EQ(reverse[1], 1);
    const bool layerA[4] = {true, true, false, true}, layerB[4] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rules[0].isLayerEnabled(i), layerA[i]) << i;
        EXPECT_EQ(rules[1].isLayerEnabled(i), layerB[i]) << i;
    }
    count = 0;
    part.collectThinRules(item, count, rules.data(), reverse, 4);
    EXPECT_EQ(count, 3);
    part.clearLayerSlot(0, 0, 3);
    part.clearLayerSlot(1, 0, 3);
}

TEST(LayeredSynthSlots, SynchronousReloadAndSourceNames)
{
    LayerSourceLibrary library;
    setProgressive(false);
    auto part = library.makePart();
    StringList names;
    part->listLayerSourceNames(names);
    SimpleString drum0("0. "), drum1("1. ");
    drumPieceName(0, drum0);
    drumPieceName(1, drum1);
    ASSERT_EQ(names.count(), 2);
    EXPECT_STREQ(names.textAt(0), drum0.text());
    EXPECT_STREQ(names.textAt(1), drum1.text());

    LibraryItemRef item;
    nameItem(item, "Organ");
    SoundSourceObject* object = part->reloadLayerSlot(0, &item, 1, 0, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(part->layerSources(0).getSource(0), object);
    EXPECT_FALSE(slotRefName(*part, 0, 0).empty());
    // Keys 0 and 1 play the lowest zone's file.
    StringList loaded;
    part->listLayerSourceNames(loaded);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_STREQ(loaded.textAt(0), "0. k36.wav");
    EXPECT_STREQ(loaded.textAt(1), "1. k36.wav");
    // The key streams follow the layer's multiplier switch, its type 3 and
    // the loaded-source type.
    struct Stream {
        float multiplier;
        int multiplierType, type;
        bool loaded;
    };
    const Stream streams[] = {{1.0f, 3, RhLayeredSynth::kSourceTypeLoaded, true},
                              {0.0f, 3, RhLayeredSynth::kSourceTypeLoaded, false},
                              {1.0f, 2, RhLayeredSynth::kSourceTypeLoaded, false},
                              {1.0f, 3, 3, false}};
    for (const Stream& s : streams) {
        part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kMultiplierPlace), 0, 0,
                                     s.multiplier);
        part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kMultiplierTypePlace), 0, 0,
                                     indexToParameterValue(s.multiplierType));
        part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kTypePlace), 0, 0,
                                     indexToParameterValue(s.type));
        part->refreshLayerStream(0);
        EXPECT_EQ(part->layer(0)->streams->isLoaded(), s.loaded) << s.multiplier << " " << s.type;
    }
    int a = -1, b = -1;
    EXPECT_EQ(part->getLoadProgress(a, b), 1);
    EXPECT_EQ(a, 0);  // no load in progress
    EXPECT_GT(b, 0);  // the organ's taps

    // A reference without a name empties the slot.
    LibraryItemRef none;
    EXPECT_EQ(part->loadLayerSlot(0, &none, 1, 0, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(part->layerSources(0).getSource(0), nullptr);
    EXPECT_EQ(slotRefName(*part, 0, 0), "");
    library.forget(part.get());
    part.reset();
    setProgressive(true);
}

TEST(LayeredSynthSlots, StoppingEndsAWaitingAudition)
{
    SlotsTestPart part;
    part.setLoadsUnfinished(1);
    // The part's own look each half second: the job's sixty looks take half a
    // minute, far longer than the stop below takes even on a busy machine.
    part.setLoadWaitStep(500000);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    // Another part's job may still be finishing: wait for the process's one slot.
    ASSERT_TRUE(brastel::test::eventually([&] { return part.startWaitForLoads() == 1; }, pause));
    // The job is waiting once it has looked at the loads.
    ASSERT_TRUE(brastel::test::eventually([&] { return part.loadWaitCount() > 0; }, pause));
    // The load in flight ends only once the stop has asked the job to end and
    // the job has ended: the job ends because of the stop, with the load still
    // unfinished, and a stop still waits for the part's loads.
    std::atomic<bool> jobEndedFirst{false};
    std::thread load([&] {
        jobEndedFirst = brastel::test::eventually([&] { return part.waitAborted() && !part.waitJobActive(); }, pause);
        part.setLoadsUnfinished(0);
    });
    part.stopJobs(1);
    load.join();
    EXPECT_TRUE(jobEndedFirst.load());
    // The job ended at its next look, not after its sixty, without its audition.
    EXPECT_LT(part.loadWaitCount(), 60);
    EXPECT_EQ(part.eventQueue().pendingCount(), 0);
}

TEST(LayeredSynthSlots, DatabaseMessageIsTheDatabasesLatest)
{
    SimpleString text;
    text.assign("left over");
    SlotsTestPart alone;
    EXPECT_EQ(alone.getDatabaseMessage(text), 0);
    EXPECT_STREQ(text.text(), "");

    SampleDatabaseWithSpigots database(0);
    SlotsTestPart part(&database);
    text.assign("left over");
    EXPECT_EQ(part.getDatabaseMessage(text), 0);
    EXPECT_STREQ(text.text(), "");
    struct Case {
        const char* what;
        std::function<void()> cause;
        std::string message;
    };
    const std::string longName(600, 'n');
    const Case cases[] = {
        {"a library without a path", [&] { database.addLibrary(nullptr, 0, nullptr, 0); },
         "ERROR:  libraries must have a path 47433\n"},
        {"the next message replaces it", [&] { database.reportMessage("Sample library does not exist: %s", "/x"); },
         "Sample library does not exist: /x"},
        {"a long message, cut", [&] { database.reportMessage("%s", longName.c_str()); }, std::string(503, 'n')},
        {"asking twice keeps it", [] {}, std::string(503, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.cause();
        EXPECT_EQ(part.getDatabaseMessage(text), 1);
        EXPECT_EQ(std::string(text.text()), c.message);
    }
}

// A source placed into an organ layer is not playable until the main thread's
// next pass has built the layer's stream set from it: until then the part
// counts the build among its loads (a host waiting for loads idles once more).
TEST(LayeredSynthSlots, APlacedSourceCountsUntilTheMainThreadHasBuiltItsOrganStreams)
{
    LayerSourceLibrary library;
    setProgressive(false);
    auto part = library.makePart();
    part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kMultiplierPlace), 0, 0, 1.0f);
    part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kMultiplierTypePlace), 0, 0,
                                 indexToParameterValue(3));
    part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kTypePlace), 0, 0,
                                 indexToParameterValue(RhLayeredSynth::kSourceTypeLoaded));
    part->runMainThreadTasks();
    EXPECT_EQ(part->streamBuildsPending(), 0);

    LibraryItemRef item;
    nameItem(item, "Organ");
    ASSERT_NE(part->reloadLayerSlot(0, &item, 1, 0, nullptr), nullptr);
    EXPECT_EQ(part->streamBuildsPending(), 1) << "the placement asks the main thread for the layer's streams";
    part->runMainThreadTasks();
    EXPECT_EQ(part->streamBuildsPending(), 0);
    EXPECT_TRUE(part->layer(0)->streams->isLoaded());
    bool anyReader = false;
    for (int k = 0; k < TSSC::kKeys; ++k)
        anyReader = anyReader || part->layer(0)->streams->hasReader(k);
    EXPECT_TRUE(anyReader) << "the set is built on the placed source's taps";
}

// A layer's slot takes the next source while a reload of the one it had is still
// in the database (a sub-layer switch asks for such a reload): the older load
// reports only after the slot was emptied for the next one. Once the
// next load is done the slot holds the next source and key 48 plays its sample,
// never the older source's, with progressive loading (the record's own slot) as
// without (the slot naming the object).
TEST(LayeredSynthSlots, ALoadOvertakenByTheNextSourceOfItsSlotIsNeverPlaced)
{
    LayerSourceLibrary library;
    for (bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "whole");
        setProgressive(progressive);
        auto part = std::make_unique<HeldReportPart>(&library.database, &library.loader);
        activateSubLayers(*part);
        library.listener.parts.push_back(part.get());
        LibraryItemRef organ, pad;
        nameItem(organ, "Organ");
        nameItem(pad, "Pad");
        ASSERT_NE(part->reloadLayerSlot(0, &organ, 1, 0, nullptr), nullptr);
        ASSERT_EQ(slotName(*part, 0, 0), "Organ");
        part->stopBackgroundJobs(1);

        // The reload is queued and reaches the database; its report waits.
        part->holdReportsOf("Organ");
        part->loadLayerSlot(0, &organ, 0, 0, nullptr, nullptr, 0, 0);
        ASSERT_TRUE(part->waitForHeldReport());
        // The editor's load of the next source, as a browser asks for it: the slot
        // emptied, then named for Pad and loaded on the asking thread (here its own:
        // looking Pad up waits for the database the held load keeps busy). The held
        // report goes on once the slot is empty.
        std::thread next([&] {
            part->clearLayerSlot(0, 1, 0);
            part->loadLayerSlot(0, &pad, 1, 0, nullptr, nullptr, 0, 0);
        });
        const bool emptied = brastel::test::eventually(
            [&] { return part->layerSources(0).getSource(0) == nullptr; },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        part->release();
        next.join();
        ASSERT_TRUE(emptied);
        ASSERT_TRUE(waitForLoads(*part));

        EXPECT_EQ(slotName(*part, 0, 0), "Pad");
        EXPECT_EQ(slotRefName(*part, 0, 0), "Pad");
        SampleFileSpigot* tap = part->layerSources(0).findZones(48, 100, 0, nullptr, nullptr, 0, 0, 0, 0);
        ASSERT_NE(tap, nullptr);
        EXPECT_NE(std::string(tap->path.text()).find("Pad Samples/"), std::string::npos) << tap->path.text();
        part->stopBackgroundJobs(1);
        library.forget(part.get());
        part.reset();
    }
    setProgressive(true);
}
