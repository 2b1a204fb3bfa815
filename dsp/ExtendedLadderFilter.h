#pragma once
#include <cstdint>

// A polynomial-tuned one-pole section whose output and feedback tap are three
// samples late (the kernel's gentle 6 dB low-pass). Its first ten fields mean
// the same as those of LadderFilter; the four-stage form reads s0, d0, d1, d2
// as the states of four cascaded sections.
class ExtendedLadderFilter {
public:
    ExtendedLadderFilter();

    // Stores the rate, clears the states and writes the constants.
    void setSampleRate(float rate);
    void tune(float cutoffHz, float resonance, float width);
    // A second tuning form; nothing in the system uses it.
    void tuneAlternative(float cutoffHz, float resonance, float width);
    // The delayed-feedback section in place; sanitises its states afterwards.
    void processBlock(float* buffer, int count);
    // One step of the section; returns the output of three samples ago.
    float processSample(float input);
    // Four cascaded sections with the three-pole blend; nothing in the system uses them.
    void processFourStage(float* buffer, int count);
    void processFourStageSample(float input, float* output);

    float a;
    float feedbackGain;
    float s0;
    float d0, d1, d2;
    float feedbackState;
    float mix;
    float sampleRate;
    float compensation;
    float a2;
    float feedbackGain2;
    float reserved[5];
    int32_t clipped;
    float unity;
    float constants[6];

private:
    float fourStageStep(float x, float& t4);
};
