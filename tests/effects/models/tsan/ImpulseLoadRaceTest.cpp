// Impulse slots under ThreadSanitizer: rapid impulse choices while the audio
// thread processes, then the unit destroyed at once with loads still queued
// or running; and slots shut down and freed while their jobs are under way.
#include "EffectsRack.h"
#include "ImpulseLoader.h"
#include "ImpulseReverb.h"
#include "ModelUnits.h"
#include "RaceImpulseFiles.h"
#include "SpeakerUnit.h"
#include "TestSupport.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class ImpulseRace : public ImpulseFolderRace {
protected:
    void SetUp() override { makeFolders({{"Quessaly", 6}, {"Rorezidevu Reveziv", 6}, {"Slot", 6}}); }
};

// The audio thread runs the unit while another thread changes its impulse
// choices as fast as it can; then the unit goes while loads are pending.
void rapidChoicesThenDestruction(int type, const std::vector<int>& choiceParameters)
{
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    ASSERT_NE(unit, nullptr);
    unit->setSampleRate(44100.0f);
    std::mt19937 random{unsigned(type)};
    longestBlockWhileChanging(*unit, [&](int change) {
        const int parameter = choiceParameters[size_t(change) % choiceParameters.size()];
        unit->setParameter(parameter, indexToParameterValue(int(random() % 7)));
    });
    unit.reset();  // loads still queued or running
}

} // namespace

TEST_F(ImpulseRace, ReverbSurvivesRapidChoicesAndDestruction)
{
    for (int round = 0; round < 3; ++round)
        rapidChoicesThenDestruction(53, {ImpulseReverb::kChoiceA, ImpulseReverb::kChoiceB});
}

TEST_F(ImpulseRace, SpeakerSurvivesRapidChoicesAndDestruction)
{
    for (int round = 0; round < 3; ++round)
        rapidChoicesThenDestruction(52, {ThriftshopSpeaker::kSpeaker, ThriftshopSpeaker::kPedal});
}

// Slots freed right after their shutdown, jobs queued and running: no job
// outlives its slot.
TEST_F(ImpulseRace, SlotsShutDownWhileTheirJobsRun)
{
    // A host to load into: the convolver of a reverb that never processes.
    auto* owner = new ImpulseReverb;
    for (int round = 0; round < 50; ++round) {
        auto slot = std::make_unique<ImpulseLoader>();
        slot->configure(1, "Slot", owner->convolvers[0]);
        slot->selectImpulse(1 + round % 6, 44100.0f);
        slot->selectImpulse(1 + (round + 1) % 6, 44100.0f);
        if (round % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 7)));
        slot->shutdown();
        EXPECT_EQ(slot->runningJobCount(), 0);
        slot.reset();
    }
    delete owner;
}
