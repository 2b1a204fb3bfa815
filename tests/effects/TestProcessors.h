/*
 * Provides a processor that passes audio through with a gain and records its calls, so a test can
 * check what a host or unit handed it. Setup, tempo, parameter and block calls each leave their
 * arguments in public fields, which the test reads afterwards. Fields such as reportedLatency and
 * mirrorSideChain work the other way: the test sets them to steer the answers.
 */
#pragma once
// Small processors for driving the host and the units in tests.
#include "DenormalFlush.h"
#include "DspProcessor.h"
#include "SignalBlock.h"

#include <cstring>

// Copies input j to output j (or, with mirrorSideChain, the side-chain inputs
// 2 and 3 to outputs 0 and 1), multiplied by `gain`. Counts what it is asked.
class PassThroughProcessor : public DspProcessor {
public:
    static constexpr int kParamCount = 5;
    static const ParamEntry kParams[kParamCount];

    void reset() override { ++resets; }
    void setup(int inputs, int outputs, float rate) override
    {
        setupInputs = inputs;
        setupOutputs = outputs;
        setupRate = rate;
    }
    int describe(ProcessorInfo& info) override
    {
        info.params = kParams;
        info.paramCount = kParamCount;
        info.latency = reportedLatency;
        return 1;
    }
    // Returns the real value for a normalized one. A nonzero queryOnly converts without storing
    // anything, and an index out of range gives 0 and leaves the records alone.
    float setNormalized(int index, int queryOnly, float value) override
    {
        if (index < 0 || index >= kParamCount)
            return 0.0f;
        const float real = kParams[index].range.toValue(value);
        if (!queryOnly) {
            lastIndex = index;
            lastValue = value;
            values[index] = real;
            if (index == 0)
                gain = real;
        }
        return real;
    }
    void setTempo(float bpm) override { tempo = bpm; }
    float getMeter(int index) override { return index == 0 ? 0.25f : 0.0f; }
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override
    {
        ++calls;
        flushedCalls += ScopedDenormalFlush::isActive() ? 1 : 0;
        lastSideChainCount = sideChainCount;
        for (int c = 0; c < 2; ++c) {
            // With mirrorSideChain set the caller must supply four input blocks; sideChainCount is
            // recorded but not checked.
            const float* in = inputs[mirrorSideChain ? c + 2 : c].data;
            for (int i = 0; i < 32; ++i)
                outputs[c].data[i] = in[i] * gain;
        }
    }

    int calls = 0;
    int flushedCalls = 0;  // calls made with subnormals flushed
    int resets = 0;
    int lastSideChainCount = -1;
    int setupInputs = -1, setupOutputs = -1;
    float setupRate = 0.0f;
    int reportedLatency = 0;
    bool mirrorSideChain = false;
    // Starts at unity although values[0] starts at 0; the two agree once parameter 0 is set.
    float gain = 1.0f;
    float tempo = 0.0f;
    int lastIndex = -1;
    float lastValue = -1.0f;
    float values[kParamCount] = {};
};

// The position in this table is the parameter index, and setNormalized treats index 0 as the gain.
inline const ParamEntry PassThroughProcessor::kParams[kParamCount] = {
    {{0, 0.0f, 1.0f}, "Gain", nullptr},
    {{1, 1.0f, 20000.0f}, "Tone", "Hz"},
    {{2, 0.0f, 2.0f}, "Mode", nullptr},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{1, 0.01f, 2.0f}, "Time", "s"},
};
