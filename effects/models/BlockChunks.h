#pragma once
// Runs `piece` over channel arrays of any length in pieces of at most 128
// frames (the units' work blocks), with the channel pointers moved along;
// and the units' per-sample stereo loop.
#include "AudioBlock.h"

#include <algorithm>
#include <cstdint>

template <class Piece>
void forEachBlockPiece(float* const* inputs, float* const* outputs, int frames, Piece&& piece)
{
    for (int done = 0; done < frames; done += int(kAudioBlockFrames)) {
        const int n = std::min(int(kAudioBlockFrames), frames - done);
        float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        piece(in, out, n);
    }
}

// For each frame, left then right: y = sample(channel, input) x gain,
// written to the output (replace) or added to it.
template <class Sample>
void forEachStereoSample(float* const* inputs, float* const* outputs, int64_t frames, int replace, float gain,
                         Sample&& sample)
{
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const float y = sample(c, inputs[c][i]) * gain;
            if (replace)
                outputs[c][i] = y;
            else
                outputs[c][i] += y;
        }
}
