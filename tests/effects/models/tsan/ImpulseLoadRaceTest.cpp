// Impulse slots under ThreadSanitizer: rapid impulse choices while the audio
// thread processes, then the unit destroyed at once with loads still queued
// or running; and slots shut down and freed while their jobs are under way.
#include "EffectsRack.h"
#include "ImpulseLoader.h"
#include "ImpulseReverb.h"
#include "ModelUnits.h"
#include "RackUnitRegistry.h"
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

// A 16-bit stereo WAV of decaying noise.
std::string wavBytes(int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::string data;
    for (int i = 0; i < frames * 2; ++i) {
        const int16_t v = int16_t(sample(random) * std::exp(-double(i) / frames));
        data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string fmt = u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) + u16(16);
    const std::string chunks = "fmt " + u32(16) + fmt + "data" + u32(uint32_t(data.size())) + data;
    return "RIFF" + u32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

class ImpulseRace : public testing::Test {
protected:
    void SetUp() override
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        registerRackUnits();
        registerModelUnits();
        root = brastel::test::makeTempDir("race");
        for (const char* folder : {"Quessaly", "Rorezidevu Reveziv", "Slot"}) {
            ::mkdir((root + "/" + folder).c_str(), 0700);
            for (int k = 0; k < 6; ++k)
                brastel::test::writeFileBytes(root + "/" + folder + "/ir" + std::to_string(k) + ".wav",
                                              wavBytes(1500 + 700 * k, unsigned(k)));
        }
        setImpulseDataFolderOverride(root.c_str());
        releaseImpulseFolderCache();
    }
    void TearDown() override
    {
        ThreadPool::waitUntilAllThreadsIdle();
        setImpulseDataFolderOverride(nullptr);
        releaseImpulseFolderCache();
    }
    std::string root;
};

// The audio thread runs the unit while another thread changes its impulse
// choices as fast as it can; then the unit goes while loads are pending.
void rapidChoicesThenDestruction(int type, const std::vector<int>& choiceParameters)
{
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    ASSERT_NE(unit, nullptr);
    unit->setSampleRate(44100.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float left[128], right[128];
        float* io[2] = {left, right};
        unsigned n = 0;
        while (!stop.load()) {
            for (int i = 0; i < 128; ++i)
                left[i] = right[i] = float((n++ * 2654435761u) >> 8) * (1.0f / 16777216.0f) - 0.5f;
            unit->processChannels(io, io, 128);
        }
    });
    std::mt19937 random{unsigned(type)};
    for (int change = 0; change < 1000; ++change) {
        const int parameter = choiceParameters[size_t(change) % choiceParameters.size()];
        unit->setParameter(parameter, indexToParameterValue(int(random() % 7)));
    }
    stop.store(true);
    audio.join();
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
