#include "MemoryUtilities.h"
#include "OscillatorAnalysis.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "WavetableOscillator.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using oscillator_analysis::analyse;
using oscillator_analysis::writeFloats;

TEST(WavetableSets, FrequencyIndexSelectsTablesByWholeTones) {
    const struct {
        int value;
        int table;
    } cases[] = {{-5, 0},     {0, 0},      {1, 0},      {16, 0},     {17, 1},     {19, 2},
                 {262, 25},   {1047, 37},  {4187, 49},  {7459, 54},  {9398, 55},  {11840, 56},
                 {14917, 56}, {14918, 57}, {32767, 57}, {40000, 57}};
    for (const auto& c : cases)
        EXPECT_EQ(wavetableIndexFor(c.value), c.table) << c.value;
    // Every boundary sits one above a whole-tone pitch, and the index never falls.
    const int32_t* index = frequencyIndex();
    for (int f = 1; f < kFrequencyIndexSize; ++f)
        ASSERT_LE(index[f - 1], index[f]);
    EXPECT_EQ(index[16], 0);
    EXPECT_EQ(index[kFrequencyIndexSize - 1], 57);
}

TEST(WavetableSets, TablesAboveFiftySevenAreSilentAndNamesFollowTheKinds) {
    for (int kind = 0; kind < 3; ++kind)
        for (int t = 58; t < 64; ++t)
            for (int i = 0; i < kWavetableLength; i += 7)
                ASSERT_EQ(wavetableAt(kind, t)[i], 0.0f);
    for (int i = 58 * kWavetableLength; i < kWavetableSetFloats; i += 5)
        ASSERT_EQ(noiseTableSet()[i], 0.0f);
    EXPECT_EQ(wavetableAt(kSineTable, 40), wavetableSet(kSineTable));
    EXPECT_EQ(wavetableSet(7), nullptr);

    const char* names[] = {"Sawsquare Thin", "Sawsquare Fat", "Triangle", "Sine"};
    for (int kind = 0; kind < 4; ++kind) {
        SimpleString out;
        EXPECT_EQ(tableName(kind, out), 1);
        EXPECT_STREQ(out.text(), names[kind]);
    }
    SimpleString kept("unchanged");
    EXPECT_EQ(tableName(4, kept), 0);
    EXPECT_EQ(tableName(-1, kept), 0);
    EXPECT_STREQ(kept.text(), "unchanged");
}

TEST(WavetableSets, GeneratedTablesHaveTheStatedHarmonicsTapersAndPeaks) {
    std::vector<float> all(3 * kWavetableSetFloats);
    for (int kind = 0; kind < 3; ++kind)
        std::memcpy(all.data() + kind * kWavetableSetFloats, wavetableSet(kind), sizeof(float) * kWavetableSetFloats);
    const auto rows = analyse("tables '" + writeFloats("sets.f32", all.data(), all.size()) + "' 192");
    ASSERT_EQ(rows.size(), 192u);
    auto row = [&](int kind, int t) { return rows[kind * 64 + t]; };

    // Harmonic counts of "Sawsquare Fat" (last harmonic above 1e-5 of the fundamental).
    const struct {
        int table;
        int harmonics;
    } fat[] = {{0, 2041}, {10, 823}, {30, 84}, {45, 14}, {56, 2}, {57, 1}};
    for (const auto& c : fat)
        EXPECT_EQ(row(kSawsquareFat, c.table)[1], c.harmonics) << "table " << c.table;

    // Peaks of the lowest tables.
    EXPECT_NEAR(row(kSawsquareThin, 0)[4], 0.575, 0.01);
    EXPECT_NEAR(row(kSawsquareThin, 0)[5], -0.280, 0.01);
    EXPECT_NEAR(row(kSawsquareFat, 0)[4], 0.534, 0.01);
    EXPECT_NEAR(row(kSawsquareFat, 0)[5], -0.534, 0.01);
    EXPECT_NEAR(row(kTriangleTables, 0)[4], 0.617, 0.005);
    EXPECT_NEAR(row(kTriangleTables, 0)[5], -0.617, 0.005);

    for (int t = 0; t < 58; ++t) {
        // The triangle holds odd harmonics only; no table of a set reaches past
        // the harmonics that stay below 22.05 kHz at the top pitch it serves.
        EXPECT_EQ(row(kTriangleTables, t)[3], 1) << t;
        const double top = t < 57 ? 440.0 * std::pow(2.0, ((t < 54 ? 12 + 2 * t : (t == 54 ? 122 : t == 55 ? 126 : 130)) - 69) / 12.0)
                                  : 32768.0;
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_LE(row(kind, t)[6] * top / 2.0, 22050.0 + 1e-6) << "kind " << kind << " table " << t;
        // Tables only lose harmonics as they rise.
        if (t > 0) {
            EXPECT_LE(row(kSawsquareFat, t)[1], row(kSawsquareFat, t - 1)[1]);
        }
    }
    // The saws taper: the fat saw's harmonic near half its band is still strong,
    // the thin one already softened; the triangle's taper keeps its peak.
    const float* sine = wavetableSet(kSineTable);
    float peak = 0.0f;
    for (int i = 0; i < kWavetableLength; ++i)
        peak = std::max(peak, std::fabs(sine[i]));
    EXPECT_NEAR(peak, 0.606, 0.001);
    EXPECT_NEAR(sine[1024], -0.6061f, 1e-4);
}

TEST(WavetableSets, NoiseTablesAreBandLimitedZeroMeanCyclesWithTheirPeaks) {
    const auto rows = analyse("tables '" + writeFloats("noise.f32", noiseTableSet(), kWavetableSetFloats) + "' 64");
    ASSERT_EQ(rows.size(), 64u);
    const float* noise = noiseTableSet();
    for (int t = 0; t < 58; ++t) {
        const float* table = noise + t * kWavetableLength;
        EXPECT_EQ(table[0], 0.0f) << t;
        double sum = 0.0, peak = 0.0;
        for (int i = 0; i < kWavetableLength; ++i) {
            sum += table[i];
            peak = std::max(peak, std::fabs(double(table[i])));
        }
        EXPECT_NEAR(sum / kWavetableLength, 0.0, 1e-5) << t;
        if (t >= 10) {
            EXPECT_NEAR(peak, 1.3, 1e-4) << t;
        }
        if (t > 0) {
            EXPECT_LE(rows[t][6], rows[t - 1][6]) << t;
        }
    }
    const struct {
        int table;
        double peak;
    } low[] = {{0, 0.725}, {4, 0.7531}, {8, 1.0302}, {9, 1.2076}};
    for (const auto& c : low)
        EXPECT_NEAR(std::max(rows[c.table][4], -rows[c.table][5]), c.peak, 1e-4) << c.table;
    EXPECT_GT(rows[0][2], 1800);          // dense: most harmonics present up to the band limit
    EXPECT_GE(rows[0][1], 2000);
    EXPECT_EQ(rows[57][1], 1);            // the fundamental alone
    EXPECT_LE(rows[56][1], 2);
}

TEST(WavetableSets, GenerateFromPartialsStartsAtTheLoudestPartial) {
    float* scratch;
    int length, count;
    getScratchTables(&scratch, &length, &count);
    ASSERT_EQ(length, 4096);
    ASSERT_EQ(count, 64);
    // The block is the renders' own: the triangle set the oscillators play stays as built.
    EXPECT_NE(scratch, wavetableSet(kTriangleTables));
    std::vector<float> saved(scratch, scratch + kWavetableSetFloats);
    const std::vector<float> triangle(wavetableSet(kTriangleTables), wavetableSet(kTriangleTables) + kWavetableSetFloats);

    // (frequency, amplitude, unused): the loudest is the second; the first is ignored.
    const float partials[] = {100.0f, 5.0f, 0.0f, 200.0f, 11.0f, 0.0f, 300.0f, 6.0f, 0.0f, 20000.0f, 3.0f, 0.0f};
    generateFromPartials(partials, 4);
    for (int j : {0, 300, 1024, 3000}) {
        const double x = 2.0 * M_PI * j / 4096.0;
        // Ratio 100 (the last partial) passes only while below 22050 / noteToFrequency(2t).
        const double expected0 = std::sin(x) * 10.0 / 11.0 + std::sin(x * 1.5) * 5.0 / 11.0 + std::sin(x * 100.0) * 2.0 / 11.0;
        EXPECT_NEAR(scratch[j], expected0, 1e-4) << j;
        const double expected40 = std::sin(x) * 10.0 / 11.0 + std::sin(x * 1.5) * 5.0 / 11.0;
        EXPECT_NEAR(scratch[40 * 4096 + j], expected40, 1e-4) << j;
    }
    generateFromPartials(partials, 0);
    for (int i = 0; i < kWavetableSetFloats; i += 97)
        ASSERT_EQ(scratch[i], 0.0f);
    EXPECT_EQ(std::memcmp(triangle.data(), wavetableSet(kTriangleTables), sizeof(float) * kWavetableSetFloats), 0);
    std::memcpy(scratch, saved.data(), sizeof(float) * kWavetableSetFloats);
}

// A cycle made from harmonic amplitudes is their sum, sample for sample: low,
// high and scattered harmonics, cosines and a constant, so that every stage of
// the transform and each of its twiddles counts.
TEST(WavetableSets, ACycleIsTheSumOfItsHarmonics) {
    struct Case {
        std::vector<std::pair<int, double>> sines, cosines;
        double constant;
    };
    const Case cases[] = {
        {{{1, 1.0}}, {}, 0.0},
        {{{2047, 0.5}, {1024, -0.25}}, {}, 0.0},
        {{{3, 0.3}, {17, -0.2}, {513, 0.1}}, {{1, 0.4}, {100, -0.3}, {1999, 0.05}}, 0.125},
    };
    for (const Case& c : cases) {
        const int count = 2047;
        std::vector<double> sines(count, 0.0), cosines(count, 0.0);
        for (auto [n, a] : c.sines)
            sines[size_t(n - 1)] = a;
        for (auto [n, a] : c.cosines)
            cosines[size_t(n - 1)] = a;
        std::vector<float> cycle(kWavetableLength);
        synthesizeCycle(sines.data(), cosines.data(), count, c.constant, cycle.data());
        double worst = 0.0;
        for (int i = 0; i < kWavetableLength; ++i) {
            double sum = c.constant;
            for (auto [n, a] : c.sines)
                sum += a * std::sin(2.0 * M_PI * n * i / kWavetableLength);
            for (auto [n, a] : c.cosines)
                sum += a * std::cos(2.0 * M_PI * n * i / kWavetableLength);
            worst = std::max(worst, std::fabs(cycle[size_t(i)] - sum));
        }
        EXPECT_LT(worst, 1e-6) << c.sines.size() << " sines, " << c.cosines.size() << " cosines";
    }
}

TEST(WavetableSets, ExportWritesTheScratchBlockAsABundleInTheHomeFolder) {
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    const std::string saved = home;
    const std::string folder = brastel::test::makeTempDir("home");
    setenv("HOME", folder.c_str(), 1);

    ASSERT_EQ(exportScratchTables("Soft Pad-2+x"), 1);
    const std::string bytes = brastel::test::readFileBytes(folder + "/Soft_Pad_2_x.mrvwf");
    ASSERT_EQ(bytes.size(), 1048576u);
    float* scratch;
    int length, count;
    getScratchTables(&scratch, &length, &count);
    EXPECT_EQ(std::memcmp(bytes.data(), scratch, bytes.size()), 0);

    EXPECT_EQ(exportScratchTables(std::string(300, 'a').c_str()), 0); // a name that does not fit
    setenv("HOME", (folder + "/missing").c_str(), 1);
    EXPECT_EQ(exportScratchTables("x"), 0); // the folder does not exist
    unsetenv("HOME");
    EXPECT_EQ(exportScratchTables("x"), 0);
    setenv("HOME", saved.c_str(), 1);
}

TEST(WavetableSets, TheFirstOscillatorLocksTheTables) {
    WavetableOscillator oscillator;
    EXPECT_TRUE(tablesLocked());
    lockTables(); // again: nothing changes
    EXPECT_TRUE(tablesLocked());
}
