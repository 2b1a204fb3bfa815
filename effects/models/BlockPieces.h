#pragma once
// Runs `piece` over channel arrays of any length in pieces of at most 128
// frames (the units' work blocks), with the channel pointers moved along.
#include "AudioBlock.h"

#include <algorithm>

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
