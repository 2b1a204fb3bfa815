#include "WaveBank.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

const std::string& banks()
{
    static const std::string folder = [] {
        const std::string dir = makeTempDir("banks");
        EXPECT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/soundfont.py") + " make '" + dir
                             + "'"),
                  0);
        return dir;
    }();
    return folder;
}

std::unique_ptr<WaveBank> load(const std::string& name)
{
    auto bank = std::make_unique<WaveBank>();
    EXPECT_EQ(bank->loadBank((banks() + "/" + name).c_str(), 0), 1) << name;
    return bank;
}

int instrumentNamed(const WaveBank& bank, const char* name)
{
    char text[20];
    for (int i = 0; i < bank.instrumentCount(); ++i) {
        bank.instrumentName(i, text);
        if (std::string(text) == name)
            return i;
    }
    return -1;
}

} // namespace

TEST(WaveBank, NewBankIsEmpty)
{
    WaveBank bank;
    EXPECT_EQ(bank.instrumentCount(), 0);
    char name[20] = "x";
    bank.instrumentName(0, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(bank.findWave(0, 60, 100), nullptr);
    EXPECT_EQ(bank.loadBank((banks() + "/missing.sf2").c_str(), 0), 0);
    // No wave was opened, so no slot has a tap to hand out.
    for (int w : {0, 1, WaveBank::kMaximumWaves})
        EXPECT_EQ(bank.tapOfWave(bank.waveAt(w)), nullptr) << w;
}

TEST(WaveBank, ZonesChooseWavesByKeyAndVelocity)
{
    auto bank = load("zones.sf2");
    // "Twin" repeats the waves of "Split" and is removed; "Empty" has no zones.
    ASSERT_EQ(bank->instrumentCount(), 3);
    const int split = instrumentNamed(*bank, "Split");
    const int lone = instrumentNamed(*bank, "Lone");
    ASSERT_GE(split, 0);
    EXPECT_EQ(instrumentNamed(*bank, "Twin"), -1);
    EXPECT_STREQ(bank->findWave(split, 60, 100)->name, "High");
    EXPECT_STREQ(bank->findWave(split, 59, 100)->name, "Low");
    // A key outside every zone falls back to the first zone with a wave.
    EXPECT_STREQ(bank->findWave(lone, 90, 100)->name, "Lone");
    EXPECT_EQ(bank->findWave(99, 60, 100), nullptr);

    const WaveHeader* low = bank->waveAt(0);
    EXPECT_EQ(low->length, 1000);
    // No zone of "Split" loops: its waves loop over their last frames.
    EXPECT_EQ(low->loopStart, 990);
    EXPECT_EQ(low->loopEnd, 998);
    EXPECT_FLOAT_EQ(bank->waveAt(2)->sampleRate, 500.0f);
    EXPECT_FLOAT_EQ(bank->waveAt(3)->sampleRate, 500000.0f);
    EXPECT_FLOAT_EQ(bank->waveAt(2)->referenceFrequency, 440.0f * 1.05946f);
    // A looping zone with a loop offset moves the wave's loop.
    EXPECT_EQ(bank->waveAt(3)->loopStart, 105);
    EXPECT_EQ(bank->waveAt(3)->loopEnd, 900);
    SampleFileSpigot* tap = bank->tapOfWave(low);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->getFrameCount(), 1000);
    EXPECT_TRUE(tap->isReady());
}

TEST(WaveBank, StereoPairsShareOneTap)
{
    auto bank = load("stereo.sf2");
    ASSERT_EQ(bank->waveCount(), 4);  // the closing header counts too
    EXPECT_EQ(bank->waveAt(0)->partner, 1);
    EXPECT_EQ(bank->waveAt(1)->partner, 0);
    EXPECT_EQ(bank->waveAt(2)->partner, -1);
    EXPECT_TRUE(bank->waveHasTap(0));
    EXPECT_FALSE(bank->waveHasTap(1));
    WaveHeader* wave = nullptr;
    WaveHeader* partner = nullptr;
    ASSERT_EQ(bank->findWavePair(0, 60, 100, &wave, &partner), 1);
    EXPECT_EQ(wave, bank->waveAt(0));
    EXPECT_EQ(partner, bank->waveAt(1));
    EXPECT_EQ(bank->findWavePair(5, 60, 100, &wave, &partner), 0);
    EXPECT_EQ(wave, nullptr);
}

TEST(WaveBank, AtMost1023WavesAreCounted)
{
    auto bank = load("many.sf2");
    EXPECT_EQ(bank->waveCount(), 1023);
    EXPECT_STREQ(bank->waveAt(1023)->name, "W1023");
    // The zone names wave 1030, which was never read.
    EXPECT_EQ(bank->findWave(0, 60, 100), nullptr);
}

TEST(WaveBank, HostileBanksLoadWithoutReadingPastTheirData)
{
    auto hostile = load("hostile.sf2");
    ASSERT_EQ(hostile->instrumentCount(), 1);
    for (int w = 0; w < 3; ++w) {
        EXPECT_FALSE(hostile->waveHasTap(w)) << hostile->waveAt(w)->name;
        EXPECT_EQ(hostile->tapOfWave(hostile->waveAt(w)), nullptr) << hostile->waveAt(w)->name;
    }
    // Loop points past the sample data keep a wave's data but give it to no zone.
    for (int w : {3, 4}) {
        EXPECT_TRUE(hostile->waveHasTap(w));
        ASSERT_NE(hostile->tapOfWave(hostile->waveAt(w)), nullptr) << w;
        EXPECT_TRUE(hostile->tapOfWave(hostile->waveAt(w))->isReady()) << w;
    }
    // Only the good wave is given to a zone.
    EXPECT_STREQ(hostile->findWave(0, 60, 100)->name, "Good");
    const WaveInstrument* instrument = hostile->instrumentAt(0);
    ASSERT_NE(instrument, nullptr);
    for (int z = 0; z < 4; ++z)
        EXPECT_EQ(instrument->zones[z].wave, nullptr);
    EXPECT_EQ(hostile->waveAt(0)->sampleData, nullptr);  // negative length

    for (const char* name : {"repeated.sf2", "truncated.sf2", "oversized.sf2", "empty.sf2"}) {
        auto bank = load(name);
        for (int i = 0; i < bank->instrumentCount(); ++i) {
            const WaveInstrument* entry = bank->instrumentAt(i);
            EXPECT_LE(entry->zonesFilled, entry->zoneCount) << name;
        }
    }
    auto oversized = load("oversized.sf2");
    EXPECT_LT(oversized->sampleWordCount(), 2000);
}

TEST(WaveBank, LoopOffsetsPiledUpByRepeatedGeneratorsStayInRange)
{
    auto bank = load("offsets.sf2");
    ASSERT_EQ(bank->instrumentCount(), 1);
    const WaveZone& zone = bank->instrumentAt(0)->zones[0];
    EXPECT_EQ(zone.loopStartOffset, 2147483647);
    EXPECT_EQ(zone.loopEndOffset, -2147483647 - 1);
    const WaveHeader* wave = bank->findWave(0, 60, 100);
    ASSERT_NE(wave, nullptr);
    // The looping zone moves the loop as far as the range allows (the Part's
    // final limits leave a loop end below the wave as it is) ...
    EXPECT_EQ(wave->loopStart, 2147483647);
    EXPECT_EQ(wave->loopEnd, -2147483647 - 1 + 400);
    EXPECT_EQ(wave->length, 500);
    // ... and the wave's tap, which gets no loop it cannot play, plays it
    // without one.
    SampleFileSpigot* tap = bank->tapOfWave(wave);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->getFrameCount(), 500);
    EXPECT_EQ(tap->loopStart, 499);
    EXPECT_EQ(tap->loopEnd, 499);
}

TEST(WaveBank, DebianBankAgreesWithAnIndependentReader)
{
    const std::string path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (runCommand("test -r " + path) != 0)
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    std::string listing;
    ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/soundfont.py") + " read " + path,
                         &listing),
              0);
    WaveBank bank;
    ASSERT_EQ(bank.loadBank(path.c_str(), 0), 1);
    std::istringstream lines(listing);
    std::string kind;
    int instruments = 0;
    while (lines >> kind) {
        if (kind == "WAVES") {
            int count;
            lines >> count;
            EXPECT_EQ(bank.waveCount(), count);
        } else if (kind == "WAVE") {
            int index, length, rate;
            std::string name;
            lines >> index >> length >> rate;
            std::getline(lines, name);
            const WaveHeader* wave = bank.waveAt(index);
            EXPECT_EQ(wave->length, length) << index;
            EXPECT_FLOAT_EQ(wave->sampleRate, static_cast<float>(rate)) << index;
            EXPECT_EQ(" " + std::string(wave->name), name) << index;
        } else if (kind == "INST") {
            std::string rest;
            std::getline(lines, rest);
            const size_t split = rest.rfind(' ');
            const std::string name = rest.substr(1, split - 1);
            char text[20];
            bank.instrumentName(instruments, text);
            EXPECT_EQ(std::string(text), name) << instruments;
            ++instruments;
        }
    }
    EXPECT_EQ(bank.instrumentCount(), instruments);
    EXPECT_GT(instruments, 100);
}
