// The editor's picture of a layer's sound: the part engine draws synthesis
// waveforms; sound sources are drawn by the engines that load them.
#include "SynthEngine.h"

#include "PartParameterLayout.h"
#include "ValueConversions.h"

#include <cstring>

int SynthEngine::renderLayerWaveform(float referenceFrequency, int layer, int n, float* buffer, int mode,
                                     float frequency, float* minimum, float* maximum, SampleFileSpigot** sampleOut,
                                     int overview)
{
    (void)referenceFrequency;
    (void)frequency;
    (void)sampleOut;
    (void)overview;
    const int l = layer == 1 ? 1 : 0;
    const int type = parameterValueToIndex(getParameterValue(PartLayout::layerFirstIndex(l)));
    if (mode == -1 && type == kSoundSourceType)
        return type;
    if (buffer == nullptr || n <= 0)
        return type;
    // Modes -2 and -3 are the FM and ring oscillators' own pictures; other modes draw
    // the main oscillator.
    renderWaveformPreview(mode, l, n, buffer, mode == -2 || mode == -3 ? mode : 0);
    if (minimum != nullptr && maximum != nullptr) {
        std::memcpy(minimum, buffer, sizeof(float) * static_cast<size_t>(n));
        std::memcpy(maximum, buffer, sizeof(float) * static_cast<size_t>(n));
    }
    return type;
}
