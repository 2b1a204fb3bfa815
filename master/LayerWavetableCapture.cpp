#include "LayerWavetableCapture.h"

#include "DiagnosticsLog.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TableWaveform.h"
#include "WavetableSets.h"

#include <rfftw.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int N = LayerWavetableCapture::kLength;

// A forward and a backward plan of the table length, destroyed together.
struct Plans {
    rfftw_plan forward = nullptr;
    rfftw_plan backward = nullptr;
    Plans()
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        forward = rfftw_create_plan(N, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
        backward = rfftw_create_plan(N, FFTW_COMPLEX_TO_REAL, FFTW_ESTIMATE);
    }
    ~Plans()
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        if (forward)
            rfftw_destroy_plan(forward);
        if (backward)
            rfftw_destroy_plan(backward);
    }
    bool ready() const { return forward != nullptr && backward != nullptr; }
};

// Layer 0 drawn as one cycle of n samples at the frequency, transformed.
void drawAndTransform(SynthEngine& engine, float frequency, Plans& plans, std::vector<float>& drawn,
                      std::vector<fftw_real>& samples, std::vector<fftw_real>& spectrum)
{
    std::fill(drawn.begin(), drawn.end(), 0.0f);
    engine.renderLayerWaveform(1.0f, 0, N, drawn.data(), -1, frequency, nullptr, nullptr, nullptr, 0);
    for (int k = 0; k < N; ++k)
        samples[k] = drawn[k];
    rfftw_one(plans.forward, samples.data(), spectrum.data());
}

} // namespace

double LayerWavetableCapture::tableFrequency(int i)
{
    return 440.0 * std::pow(2.0, (2.0 * i - 69.0) / 12.0) * 2.0;
}

int LayerWavetableCapture::lastKeptBin(int i)
{
    return static_cast<int>(44100.0 / tableFrequency(i));
}

void LayerWavetableCapture::bandLimit(double* spectrum, int i)
{
    const int keep = lastKeptBin(i);
    // Both halves of each bin: its real part at j and, below the middle bin,
    // its imaginary part at N - j.
    for (int j = N / 2; j > keep && j > 0; --j) {
        spectrum[j] = 0.0;
        spectrum[N - j] = 0.0;
    }
}

int LayerWavetableCapture::buildTables(SynthEngine& engine, int reRender, float* tables)
{
    Plans plans;
    if (!plans.ready()) {
        logMessage("Wavetable capture: the transforms could not be planned");
        return 0;
    }
    std::vector<float> drawn(N);
    std::vector<fftw_real> samples(N), spectrum(N), copy(N), back(N);
    drawAndTransform(engine, kCaptureFrequency, plans, drawn, samples, spectrum);
    for (int i = 0; i < kTables; ++i) {
        if (reRender)
            drawAndTransform(engine, static_cast<float>(tableFrequency(i)), plans, drawn, samples, spectrum);
        copy = spectrum;
        bandLimit(copy.data(), i);
        rfftw_one(plans.backward, copy.data(), back.data());
        float* table = tables + static_cast<size_t>(i) * N;
        for (int k = 0; k < N; ++k)
            table[k] = static_cast<float>(back[k] / N);
    }
    return 1;
}

int LayerWavetableCapture::capture(SynthEngine& engine, int reRender)
{
    // The capture buffer is one for the process: two editors capturing at
    // once take turns, so neither bundle holds the other's tables.
    static std::mutex captureMutex;
    std::lock_guard<std::mutex> lock(captureMutex);
    float* buffer = nullptr;
    int length = 0, count = 0;
    getScratchTables(&buffer, &length, &count);
    if (buffer == nullptr || length != N || count != kTables)
        return 0;
    if (!buildTables(engine, reRender, buffer))
        return 0;
    // Aligned to one another as one bundle, then back into the buffer whole:
    // every frame keeps the rotation the alignment gave it.
    auto waveform = std::make_unique<TableWaveform>();
    waveform->setFrames(buffer);
    waveform->alignFrames(reRender);
    if (waveform->frameCount == kTables)
        std::memcpy(buffer, waveform->frame(0), sizeof(float) * static_cast<size_t>(N) * kTables);
    waveform->clear();
    SimpleString patch;
    engine.getPatchName(patch, 0);
    // The export names the file after the patch with spaces, '-' and '+'
    // as '_'.
    if (!exportScratchTables(patch.text())) {
        logMessage("Wavetable capture: the bundle for \"%s\" could not be written", patch.text());
        return 0;
    }
    return 1;
}
