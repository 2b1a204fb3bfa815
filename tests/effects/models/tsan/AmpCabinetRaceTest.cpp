// The amplifier units under ThreadSanitizer: 1000 cabinet (or amplifier and
// microphone) choices while the audio thread processes, the longest block
// printed; the guitar amplifier's rate changes meanwhile go through the
// impulse slot's flag; then the unit goes with loads still pending.
#include "AmpSimulatorUnit.h"
#include "EffectsRack.h"
#include "ImpulseLoader.h"
#include "ModelUnits.h"
#include "RaceImpulseFiles.h"
#include "SmokeAmp.h"
#include "TestSupport.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class AmpCabinetRace : public ImpulseFolderRace {
protected:
    void SetUp() override
    {
        makeFolders({{"Brit-Vox", 6}, {"Rock Stack", 6}, {"Bassman", 6}, {"Classic Twin", 6}, {"Hiwattage", 6},
                     {"Boutique", 6}, {"Smoke", 12}});
    }
};

} // namespace

TEST_F(AmpCabinetRace, CabinetChoicesWhileTheAmplifierProcesses)
{
    for (int type = 54; type <= 59; ++type) {
        std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
        ASSERT_NE(unit, nullptr);
        unit->setSampleRate(44100.0f);
        const int cabinet = dynamic_cast<AmpSimulatorUnit&>(*unit).roles().cabinet;
        std::mt19937 random{unsigned(type)};
        const double longest = longestBlockWhileChanging(*unit, [&](int) {
            unit->setParameter(cabinet, indexToParameterValue(int(random() % 7)));
        });
        std::printf("type %d: longest block of 128 frames during 1000 cabinet choices: %.1f us\n", type, longest);
        unit.reset();  // loads still queued or running
    }
}

TEST_F(AmpCabinetRace, ImpulseChoicesAndRatesWhileTheGuitarAmplifierProcesses)
{
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(18));
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(dynamic_cast<SmokeAmp&>(*unit).core.impulseFolderPresent);
    std::mt19937 random{18};
    const double longest = longestBlockWhileChanging(*unit, [&](int k) {
        if (k % 100 == 99)
            unit->setSampleRate(k % 200 == 99 ? 48000.0f : 44100.0f);
        else if (k % 2)
            unit->setParameter(SmokeAmp::kMicPosition, float(random() % 2));
        else
            unit->setParameter(SmokeAmp::kAmplifiers, indexToParameterValue(int(random() % 6)));
    });
    std::printf("type 18: longest block of 128 frames during 1000 impulse choices: %.1f us\n", longest);
    unit.reset();
}
