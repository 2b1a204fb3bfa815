/*
 * Turns nine parameters into biquad coefficients and runs up to two channels through two filter
 * sections in series. A parameter change is stored in settings and redesigns just its own band,
 * while a new sample rate redesigns both. The output gain takes no part in the design: apply moves
 * its target and process steps it.
 */
#include "TwoBandEqProcessor.h"

#include "SignalBlock.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

const ParamEntry kEqParams[] = {
    {{0, -18.0f, 18.0f}, "P1 Gain", nullptr},
    {{1, 20.0f, 20000.0f}, "P1 Freq", nullptr},
    {{1, 0.2f, 8.0f}, "P1 Q", nullptr},
    {{2, 0.0f, 2.0f}, "P1 Mode", nullptr},
    {{0, -18.0f, 18.0f}, "P2 Gain", nullptr},
    {{1, 20.0f, 20000.0f}, "P2 Freq", nullptr},
    {{1, 0.2f, 8.0f}, "P2 Q", nullptr},
    {{2, 0.0f, 2.0f}, "P2 Mode", nullptr},
    {{0, -40.0f, 12.0f}, "Out Level", "dB"},
};

} // namespace

TwoBandEqProcessor::TwoBandEqProcessor() : TableDspProcessor(kEqParams, 9, 6, 0)
{
    design(0);
    design(1);
}

// At 44.1 kHz a set frequency of 10 kHz gives about 12.1 kHz. At 32 kHz a setting of 20 kHz is
// first held at 15.68 kHz.
float TwoBandEqProcessor::prewarp(float f, float rate)
{
    // Kept below the Nyquist frequency, where the tangent turns over.
    const double limited = std::min(static_cast<double>(f), 0.49 * rate);
    return static_cast<float>(rate / M_PI * std::tan(M_PI * limited / rate));
}

void TwoBandEqProcessor::apply(int index, float value, float)
{
    // Index 8 must leave before the division below, since 8 / 4 would select a third band. Index
    // 6, for instance, gives band 1 and case 2, its Q.
    if (index == 8) {
        gain.target = decibelsToGain(value);
        return;
    }
    const int band = index / 4;
    Band& s = settings[band];
    switch (index % 4) {
    case 0:
        s.gainDb = value;
        break;
    case 1:
        s.freq = value;
        break;
    case 2:
        s.q = value;
        break;
    default:
        s.mode = static_cast<int32_t>(value);
        break;
    }
    design(band);
}

void TwoBandEqProcessor::design(int band)
{
    const Band& s = settings[band];
    Biquad* sections = band == 0 ? band1 : band2;
    Biquad& b = sections[0];
    const float f = prewarp(s.freq, sampleRate);
    switch (s.mode) {
    case 0:
        if (band == 0)
            b.setLowShelf(s.gainDb, f, s.q, s.q);
        else
            b.setHighShelf(s.gainDb, f, s.q, s.q);
        break;
    case 1:
        b.setPeak(s.gainDb, f, s.q);
        break;
    default:
        // The pass filters ignore the band's gain and take the reciprocal of Q.
        if (band == 0)
            b.setHighpass(f, 1.0f / s.q);
        else
            b.setLowpass(f, 1.0f / s.q);
        break;
    }
    copyCoefficients(sections[1], b);
}

void TwoBandEqProcessor::setup(int numInputs, int, float rate)
{
    channels = numInputs;
    // An unchanged rate needs no work, because the constructor has already designed both bands for
    // the default one.
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    for (int ch = 0; ch < 2; ++ch)
        band1[ch].sampleRate = band2[ch].sampleRate = rate;
    design(0);
    design(1);
}

void TwoBandEqProcessor::reset()
{
    for (Biquad* b : {&band1[0], &band1[1], &band2[0], &band2[1]})
        clearState(*b);
}

void TwoBandEqProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // Stepped once per block, outside the loop, so that both channels get the same gain.
    const float g = gain.step();
    for (int ch = 0; ch < channels && ch < 2; ++ch) {
        band1[ch].processBlock(outputs[ch].data, inputs[ch].data);
        band2[ch].processInPlace(outputs[ch].data);
        blockScale(outputs[ch].data, g);
    }
}
