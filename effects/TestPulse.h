#pragma once
// A calibration pulse a processor can put on its outputs: while the
// process-wide test level is not zero, the outputs of one block in every
// second are overwritten by a 32-sample square pulse of that level; at level
// zero the outputs are left alone.
struct SignalBlock;

// The process-wide test level (0 by default); any thread may set it.
void setTestPulseLevel(float level);
float testPulseLevel();

class TestPulse {
public:
    void setSampleRate(float rate);
    void setChannelCount(int count);
    // The next pulse comes a full period from now.
    void restart();
    // One 32-sample block of every output channel.
    void process(SignalBlock* outputs);

    int periodBlocks() const { return periodBlocks_; }

private:
    int channels_ = 1;
    int periodBlocks_ = 1378; // one second of 32-sample blocks at 44100 Hz
    int countdown_ = 1378;
};
