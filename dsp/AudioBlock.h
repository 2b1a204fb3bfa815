#pragma once
// The audio block that carries sound between voices, parts, the master and the
// racks: up to two channels of at most 128 frames held inline, 16-byte aligned,
// so that full-block arithmetic takes the vector path of the stereo buffer
// operations. AudioBlockList strings blocks together for longer buffers.
//
// Channel rule: channel i of a block is its row min(i, channelCount - 1), the
// subtraction unsigned (a count of 0 leaves i unchanged, a count of 1 sends every
// index to row 0). The arithmetic always works on both rows; the additions cover
// 128 frames, the scalings the block's own frame count.
#include "PointerArray.h"

#include <cstdint>

constexpr unsigned kAudioBlockFrames = 128;

struct AudioBlock {
    uint32_t channelCount;
    alignas(16) float samples[2][kAudioBlockFrames];
    float* channels[2];
    uint32_t frameCount;

    // Points the channels at the block's own rows; counts 0, samples untouched.
    // A block is ready for use after init or initStereo.
    AudioBlock();
    // Copies take the samples and counts, never the other block's pointers.
    AudioBlock(const AudioBlock& other);
    AudioBlock& operator=(const AudioBlock& other);

    // The row that channel index i reaches by the channel rule. Inline: every
    // voice asks for its rows each block.
    float* channel(unsigned i) const
    {
        const unsigned last = channelCount - 1u;
        return channels[i < last ? i : last];
    }

    // channelCount = min(channels, 2); zeroes the counted rows; 128 frames.
    void init(unsigned channels);
    void initStereo();
    // Zeroes the first min(frames, 128) frames of each counted channel and makes
    // that the frame count.
    void clear(unsigned frames);

    void add(const AudioBlock& other);
    void addScaled(const AudioBlock& other, float gain);
    void addScaledRamped(const AudioBlock& other, float startGain, float endGain);
    void scale(float gain);
    void rampGain(float startGain, float endGain);
    void scaleSeparately(float leftGain, float rightGain);
    void rampGainSeparately(float leftStart, float leftEnd, float rightStart, float rightEnd);
    void pan(float position, float gain);
    // Power cross-fades (amount clamped to 0..1): crossfadeOwn weighs this block
    // by 1 - (1 - x)^2 and the other by 1 - x^2; crossfadeOther the other way
    // round. Both leave the other block scaled.
    void crossfadeOwn(AudioBlock& other, float amount);
    void crossfadeOther(AudioBlock& other, float amount);

    float meanAbsoluteLevel() const;
    // RMS over the frame count of row 0 (channels < 2) or of the mid signal; 0
    // for a block without frames.
    float rmsLevel(int channels) const;
    // Turns NaN, infinities and subnormals in both rows into 0.
    void flushInvalidSamples();

    void copyFrom(const AudioBlock& other);
    void setFromChannels(const float* const* sources, unsigned channelCount, unsigned frameCount);
    unsigned copyToChannels(float* const* destinations, unsigned& outChannelCount,
                            unsigned& outFrameCount) const;
    // s > 0 drops s frames from the front; s < 0 inserts up to -s zero frames at
    // the front, as far as there is room.
    void shiftFrames(int offset);
};

class AudioBlockList {
public:
    // Two cleared stereo blocks of 128 frames.
    AudioBlockList();
    virtual ~AudioBlockList();
    AudioBlockList(const AudioBlockList&) = delete;
    AudioBlockList& operator=(const AudioBlockList&) = delete;

    // Distributes totalFrames over full blocks and at most one partial block;
    // surplus blocks keep frame count 0. Samples are not touched. Returns false
    // when a needed block could not be allocated (the list then covers less).
    bool layOut(unsigned totalFrames);
    // layOut, then zeroes the frames in use.
    bool setLength(unsigned totalFrames);
    int activeBlockCount() const;
    // The block at index i, or null.
    AudioBlock* blockAt(int i) const;
    int blockCount() const { return blocks_.count(); }

    void addFrom(const AudioBlockList& other);
    void addScaledFrom(const AudioBlockList& other, float gain);
    void scale(float gain);
    void scaleSeparately(float leftGain, float rightGain);
    void copyToChannels(float* const* destinations, unsigned& outChannelCount,
                        unsigned& outFrameCount) const;
    bool setFromChannels(const float* const* sources, unsigned channelCount, unsigned totalFrames,
                         bool keepLayout);

private:
    PointerArray blocks_;
};
