#pragma once
// Two identical modulation engines as one stereo processor, as the vibratos
// run them. Split (channels linked): engine A runs input 0 presented as both
// of its channels and engine B input 1 likewise; each output is the sum of its
// engine's two channels times 0.55, so a signal stays on its own side.
// Otherwise A and then B run the same blocks and B's result stands.
//
// Engine: process(outputs, inputs, linked) over two channels, and the channel
// counts numInputs and numOutputs from its setup.
#include "SignalBlock.h"

template <typename Engine>
struct EnginePair {
    Engine a;
    Engine b;
    SignalBlock splitIn[2];
    SignalBlock splitOut[2];

    void process(SignalBlock* outputs, const SignalBlock* inputs, int split)
    {
        if (!split) {
            a.process(outputs, inputs, 0);
            b.process(outputs, inputs, 0);
            return;
        }
        Engine* engines[2] = {&a, &b};
        for (int ch = 0; ch < 2 && ch < a.numOutputs; ++ch) {
            const SignalBlock& source = inputs[ch < a.numInputs ? ch : 0];
            blockCopy(splitIn[0], source);
            blockCopy(splitIn[1], source);
            engines[ch]->process(splitOut, splitIn, 0);
            blockAdd(outputs[ch].data, splitOut[0].data, splitOut[1].data);
            blockScale(outputs[ch].data, 0.55f);
        }
    }
};
