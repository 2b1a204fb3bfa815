// What the part editor shows of a layer playing a sound source: its sample
// streamed for a few cycles, or an overview of the whole sample; and the
// capture of layer A as a wavetable bundle.
#include "RhLayeredSynth.h"

#include "LayerWavetableCapture.h"
#include "MemoryAudioFile.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"
#include "TuningTable.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDisplayVelocity = 120;
constexpr int kOverviewNote = 60;
constexpr float kDefaultDisplayFrequency = 100.0f;
constexpr int kDisplayInterpolation = 6;
// Also the length of the stack buffer for the right channel, so a single render call may not ask
// for more frames than this.
constexpr int kBlock = 128;

} // namespace

void RhLayeredSynth::DisplayReaderDeleter::operator()(SpigotReader* reader) const
{
    // The reader lets go of its sample before it is deleted.
    if (reader != nullptr)
        reader->detach();
    delete reader;
}

void RhLayeredSynth::overviewBuckets(const float* samples, int frames, int n, float* minimum, float* maximum)
{
    if (n <= 0 || minimum == nullptr || maximum == nullptr)
        return;
    // Whole division gives each bucket the same width and leaves the remainder out: 1000 frames in
    // 300 buckets give width 3, so the last 100 frames are not read. With no samples, or fewer
    // frames than buckets, the width is 0.
    const int width = samples != nullptr && frames > 0 ? frames / n : 0;
    for (int k = 0; k < n; ++k) {
        // A bucket of width 0 keeps these start values, so its minimum of 999 lies above its
        // maximum of -999.
        float low = 999.0f, high = -999.0f;
        for (int i = k * width; i < (k + 1) * width; ++i) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        minimum[k] = low;
        maximum[k] = high;
    }
}

int RhLayeredSynth::renderLayerWaveform(float referenceFrequency, int layer, int n, float* buffer, int mode,
                                        float frequency, float* minimum, float* maximum, SampleFileSpigot** sampleOut,
                                        int overview)
{
    const int l = layer == 1 ? 1 : 0;
    const int type = parameterValueToIndex(getParameterValue(layerParameter(l, kTypePlace)));
    // Only mode -1 on a sound-source layer is drawn here; the base class gets everything else,
    // with the caller's layer number as it came.
    if (mode != -1 || type != kSoundSourceType)
        return SynthEngine::renderLayerWaveform(referenceFrequency, layer, n, buffer, mode, frequency, minimum,
                                                maximum, sampleOut, overview);
    const int enforceRange = stored(playbackParameter(l, kEnsembleRelease)) > 0.5f ? 1 : 0;
    LayerSoundSources& sources = layerSources_[l];

    float streamFrequency = 0.0f;
    float streamRate = 0.0f;
    SampleFileSpigot* sample = nullptr;
    if (!overview) {
        const float f = frequency < 0.0f ? kDefaultDisplayFrequency : frequency;
        sample = sources.findZones(nearestNoteForFrequency(f), kDisplayVelocity, 0, nullptr, nullptr, 0, 1, enforceRange, 0);
        streamFrequency = 2.0f * f;
        // The frequency cancels out of n * streamFrequency / streamRate, which is always twice
        // referenceFrequency: n 512, reference 2 and f 100 give 200 and 25600, hence 4. A zero
        // reference gives rate 0, which ends at the check before the reader.
        streamRate = referenceFrequency != 0.0f ? static_cast<float>(n) / referenceFrequency * f : 0.0f;
    } else {
        sample = sources.findZones(kOverviewNote, kDisplayVelocity, 0, nullptr, nullptr, 0, 1, enforceRange, 0);
        if (sample != nullptr && sampleOut != nullptr)
            *sampleOut = sample;
        // Given both bucket arrays, the overview is read straight from the sample's file and
        // buffer stays untouched. The channel pointer is used only while the local file object
        // lives.
        if (sample != nullptr && minimum != nullptr && maximum != nullptr) {
            const char* path = !sample->physicalPath.isEmpty() ? sample->physicalPath.text() : sample->path.text();
            MemoryAudioFile file(path, "");
            const float* first = file.getChannel(0);
            overviewBuckets(first, first != nullptr ? file.frameCount : 0, n, minimum, maximum);
            return kSoundSourceType;
        }
        if (sample != nullptr) {
            streamFrequency = tuning().noteFrequency(sample->rootNote, 0.0f, 440.0f);
            streamRate = sample->frameCount > 0
                             ? sample->sampleRate * static_cast<float>(n) / static_cast<float>(sample->frameCount) * 2.0f
                             : 0.0f;
        }
    }
    // Written as a negated comparison so that a NaN rate is turned away too.
    if (sample == nullptr || buffer == nullptr || n <= 0 || !(streamRate > 0.0f))
        return kSoundSourceType;

    // Built at first use and kept for later calls; it is attached to a sample only for the length
    // of one render.
    if (!displayReader_)
        displayReader_.reset(new SpigotReader());
    SpigotReader& reader = *displayReader_;
    if (!reader.attach(sample, kDisplayInterpolation, 0, 0, streamFrequency, streamRate))
        return kSoundSourceType;
    // The start follows the layer's mogrify value.
    const float m = clampedValue(samplePlaybackTarget(l, 1));
    // The cast truncates, so the second argument is 1 at m = 0 but already 0 at m = 0.25.
    reader.resetPosition(0, static_cast<int>(1.0f - m), m);
    // Rendered because the reader fills two channels, then dropped: the caller gets the left one.
    float right[kBlock];
    if (n <= kBlock) {
        reader.render(buffer, right, n, 0, nullptr, 1.0f, 1.0f, 0);
    } else {
        // For n = 300 this is 2 blocks, or 256 frames, and the last 44 are zeroed.
        const int blocks = n / kBlock;
        for (int b = 0; b < blocks; ++b)
            reader.render(buffer + b * kBlock, right, kBlock, 0, nullptr, 1.0f, 1.0f, 0);
        // The frames after the last whole block stay silent.
        std::fill(buffer + blocks * kBlock, buffer + n, 0.0f);
    }
    reader.detach();
    return kSoundSourceType;
}

int RhLayeredSynth::captureLayerWavetable(int reRender)
{
    return LayerWavetableCapture::capture(*this, reRender);
}
