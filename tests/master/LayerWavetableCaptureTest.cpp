// A layer's sound captured as 64 band-limited tables: the tables against
// numpy's rfft of the same drawn cycle (a sox-made saw), the bins each table
// keeps, the layer drawn again at each table's pitch, and the bundle written
// under the patch's name and read back by numpy.
#include "LayerWavetableCapture.h"
#include "../engine/PlainPartEngine.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

constexpr int N = LayerWavetableCapture::kLength;

// A part whose layer draws a given cycle, and notes what it was asked.
class CycleEngine : public PlainPartEngine {
public:
    int renderLayerWaveform(float reference, int layer, int n, float* buffer, int mode, float frequency, float*,
                            float*, SampleFileSpigot**, int) override
    {
        asked.push_back({reference, layer, n, mode, frequency});
        for (int k = 0; k < n; ++k)
            buffer[k] = k < static_cast<int>(cycle.size()) ? cycle[k] : 0.0f;
        return kSoundSourceType;
    }
    struct Ask {
        float reference;
        int layer, n, mode;
        float frequency;
    };
    std::vector<Ask> asked;
    std::vector<float> cycle;
};

// One cycle of a saw in 4096 samples, made by sox.
std::vector<float> soxSaw(const std::string& folder)
{
    const std::string path = folder + "/saw.f32";
    if (runCommand("sox -r 44100 -n -c 1 -t f32 '" + path + "' synth 4096s saw 10.7666015625") != 0)
        return {};
    const std::string bytes = readFileBytes(path);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    samples.resize(N);
    return samples;
}

void writeFloats(const std::string& path, const float* data, size_t count)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * 4));
}

} // namespace

TEST(LayerWavetableCapture, EachTableKeepsTheBinsUpToItsPitch)
{
    const struct {
        int table;
        int lastKept;
    } cases[] = {
        {0, 2696},  // 16.35 Hz: past the middle bin, nothing goes
        {1, 2402}, {20, 267}, {40, 26}, {62, 2}, {63, 1},  // int(44100 / f) by python3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const double f = 440.0 * std::pow(2.0, (2.0 * c.table - 69.0) / 12.0) * 2.0;
        EXPECT_NEAR(LayerWavetableCapture::tableFrequency(c.table), f, 1e-9 * f);
        EXPECT_EQ(LayerWavetableCapture::lastKeptBin(c.table), c.lastKept);
        // Half-complex layout: real parts 0 .. 2048, imaginary parts of bin j
        // at 4096 - j. Every value is marked by its index.
        std::vector<double> spectrum(N);
        for (int k = 0; k < N; ++k)
            spectrum[k] = k + 1.0;
        LayerWavetableCapture::bandLimit(spectrum.data(), c.table);
        for (int k = 0; k < N; ++k) {
            const int bin = k <= N / 2 ? k : N - k;
            const bool kept = bin <= c.lastKept;
            ASSERT_EQ(spectrum[k], kept ? k + 1.0 : 0.0) << "index " << k;
        }
    }
}

TEST(LayerWavetableCapture, TablesMatchNumpyBandLimitedCopiesAndTheBundleIsTheirRotation)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox makes the saw";
    if (runCommand(systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "numpy is the reference";
    const std::string folder = makeTempDir("capture");
    CycleEngine engine;
    engine.cycle = soxSaw(folder);
    ASSERT_EQ(engine.cycle.size(), size_t(N));

    // The tables alone, drawn once.
    std::vector<float> tables(static_cast<size_t>(N) * 64, -9.0f);
    ASSERT_EQ(LayerWavetableCapture::buildTables(engine, 0, tables.data()), 1);
    ASSERT_EQ(engine.asked.size(), 1u);
    EXPECT_EQ(engine.asked[0].layer, 0);
    EXPECT_EQ(engine.asked[0].n, N);
    EXPECT_EQ(engine.asked[0].mode, -1);
    EXPECT_FLOAT_EQ(engine.asked[0].frequency, 97.99885f);
    writeFloats(folder + "/cycle.f32", engine.cycle.data(), N);
    writeFloats(folder + "/tables.f32", tables.data(), tables.size());

    // The capture under a patch name with every character that is replaced.
    engine.currentPatch().name.assign("Warm Pad-2+Air");
    const std::vector<float> triangle(wavetableSet(kTriangleTables), wavetableSet(kTriangleTables) + 64 * N);
    ASSERT_EQ(LayerWavetableCapture::capture(engine, 0), 1);
    // Every triangle oscillator of the process still plays the built-in tables.
    EXPECT_EQ(std::memcmp(triangle.data(), wavetableSet(kTriangleTables), sizeof(float) * 64 * N), 0);
    const std::string bundle = std::string(std::getenv("HOME")) + "/Warm_Pad_2_Air.mrvwf";
    ASSERT_EQ(readFileBytes(bundle).size(), size_t(64 * N * 4));

    std::string report;
    const int status = runCommand(systemPython() + " '" + sourcePath("tests/master/scripts/wavetable_reference.py") +
                                      "' '" + folder + "/cycle.f32' '" + folder + "/tables.f32' '" + bundle + "'",
                                  &report);
    EXPECT_EQ(status, 0) << report;
    // Table 0 keeps every bin of the saw, table 63 only the fundamental.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(report.substr(at, end - at));
    ASSERT_GE(lines.size(), 65u) << report;
    EXPECT_EQ(lines[0].rfind("0 2048 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[63].rfind("63 1 ", 0), 0u) << lines[63];
}

TEST(LayerWavetableCapture, DrawingAgainDrawsAtEveryTablesPitch)
{
    CycleEngine engine;
    engine.cycle.assign(N, 0.0f);
    for (int k = 0; k < N; ++k)
        engine.cycle[k] = static_cast<float>(std::sin(2.0 * M_PI * 3.0 * k / N));
    std::vector<float> tables(static_cast<size_t>(N) * 64);
    ASSERT_EQ(LayerWavetableCapture::buildTables(engine, 1, tables.data()), 1);
    ASSERT_EQ(engine.asked.size(), 65u);
    EXPECT_FLOAT_EQ(engine.asked[0].frequency, 97.99885f);
    for (int i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(engine.asked[i + 1].frequency, static_cast<float>(LayerWavetableCapture::tableFrequency(i)));
        // The third harmonic survives where the table keeps bin 3, and only there.
        double energy = 0.0;
        for (int k = 0; k < N; ++k)
            energy += double(tables[size_t(i) * N + k]) * tables[size_t(i) * N + k];
        if (LayerWavetableCapture::lastKeptBin(i) >= 3)
            EXPECT_NEAR(energy, N / 2.0, 1e-2) << i;
        else
            EXPECT_LT(energy, 1e-6) << i;
    }
}

TEST(LayerWavetableCapture, ABundleThatCannotBeWrittenIsAFailure)
{
    CycleEngine engine;
    engine.cycle.assign(N, 0.25f);
    engine.currentPatch().name.assign("Nowhere");
    const std::string home = std::getenv("HOME");
    setenv("HOME", (home + "/missing/folder").c_str(), 1);
    const int result = LayerWavetableCapture::capture(engine, 0);
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(result, 0);
}
