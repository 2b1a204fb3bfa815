// One thread sets part parameters - rack types and switches, matrix rows,
// LFO places, the master filter, envelope stages, the bypass reset - while
// the audio side walks the changed marks into the modules: ThreadSanitizer
// must see no race, and the walk must keep up without waiting on the setter.
#include "ScopedUnitType.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "ModSourceTable.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The stubs leave nothing to render, resolve or load, so the test drives the walk itself by
// calling flushParameterChanges directly.
class WalkingEngine : public SynthEngine {
public:
    WalkingEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
    }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};

class ResetCountingUnit : public EffectUnit {
public:
    ResetCountingUnit() : EffectUnit(4) {}
    void reset() override { resets.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> resets{0};
};

constexpr int kFirstType = 13;
constexpr int kSecondType = 14;

EffectUnit* makeUnit() { return new ResetCountingUnit(); }

// Both types use the same factory, so a rack moving from 13 to 14 changes its type number while
// the class of unit stays the same.
struct RegisteredTypes {
    ScopedUnitType first{kFirstType, &makeUnit};
    ScopedUnitType second{kSecondType, &makeUnit};
};

} // namespace

TEST(ParameterApplyRace, SettingWhileTheAudioSideAppliesTheChanges)
{
    // Declared before the engine and so destroyed after it: the engine never outlives these
    // registrations.
    RegisteredTypes types;
    WalkingEngine engine;
    ModSourceTable& table = engine.modulationTable();
    // The matrix takes a table index raised by one, which keeps table entry 0 apart from the plain
    // 0.0 written for some rows below.
    const float velocity = indexToParameterValue(table.indexOfModulator(&engine.groupA(SynthEngine::kVelocity)) + 1);
    const float pan = indexToParameterValue(table.findEntryById(440) + 1);
    const int rackType = PartLayout::partRackFirstIndex(0);
    const int layerRackType = PartLayout::layerPlaceIndex(1, PartLayout::kLayerRackOffset);
    const int amp = PartLayout::ampEnvelopeFirstIndex(0);
    std::atomic<bool> done{false};
    // A plain long is enough: only the audio thread writes it, and this thread reads it after the
    // join.
    long walks = 0;
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire)) {
            engine.flushParameterChanges();
            ++walks;
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int round = 0;
    while (std::chrono::steady_clock::now() < end && round < 400) {
        // Two real unit types in turn (and none), with their switches.
        const int type = round % 3 == 0 ? 0 : (round % 3 == 1 ? kFirstType : kSecondType);
        // The type cycles with the round: 0 in round 0, 13 in round 1, 14 in round 2, then 0
        // again. Part rack and layer rack get the same type in a round.
        engine.setParameter(rackType, 0, 0, indexToParameterValue(type));
        engine.setParameter(rackType + 1, 0, 0, round % 2 ? 1.0f : 0.0f);
        engine.setParameter(layerRackType, 0, 0, indexToParameterValue(type));
        engine.setParameter(layerRackType + 1, 0, 0, 1.0f);
        engine.setParameter(2507, 0, 0, 1.0f);
        // Matrix rows lie seven parameters apart and four are visited in turn. Round 5 picks row 1
        // and writes velocity, pan and 1.0 at offsets 7, 8 and 13.
        engine.setParameter(PartLayout::kMatrixFirst + 7 * (round % 4), 0, 0, round % 2 ? velocity : 0.0f);
        engine.setParameter(PartLayout::kMatrixFirst + 7 * (round % 4) + 1, 0, 0, pan);
        engine.setParameter(PartLayout::kMatrixFirst + 7 * (round % 4) + 6, 0, 0, round % 2 ? 1.0f : 0.0f);
        engine.setParameter(PartLayout::lfoPlaceIndex(round % 8, round % 16), 0, 0, 0.01f * float(round % 100));
        engine.setParameter(2523 + round % 3, 0, 0, 0.3f + 0.001f * float(round % 100));
        engine.setParameter(amp + 19 + round % 5, 0, 0, 0.2f + 0.001f * float(round % 100));
        ++round;
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_GT(round, 10);
    EXPECT_GT(walks, 0);
    // The last values are applied by the next walks.
    engine.setParameter(layerRackType, 0, 0, indexToParameterValue(kSecondType));
    // The loop may have stopped on a round with type 0, so the type and switch are set here once
    // more to give the checks on layer rack 1 a unit to find.
    engine.setParameter(layerRackType + 1, 0, 0, 1.0f);
    // The audio thread has been joined, so this thread can walk the changes without a second
    // walker beside it.
    engine.flushParameterChanges();
    engine.flushParameterChanges();
    // The part rack keeps whatever the last round left, so the expected type is read back from the
    // parameter. After all 400 rounds that is type 0, since 399 % 3 is 0.
    EXPECT_EQ(engine.partRack(0)->getType(0), parameterValueToIndex(engine.getParameterValue(rackType)));
    EXPECT_EQ(engine.layerRack(1)->getType(0), parameterValueToIndex(engine.getParameterValue(layerRackType)));
    ASSERT_NE(engine.layerRack(1)->getUnit(0), nullptr);
    EXPECT_TRUE(engine.layerRack(1)->isActive(0));
}
