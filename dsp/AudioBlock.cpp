/*
 * Stores audio in stereo blocks of fixed capacity and chains such blocks into lists that cover a
 * longer host block. In a block, channels point at its own sample rows and frameCount tells how
 * much of them is in use. A list is laid out first, then filled, mixed or scaled, and finally
 * copied out. Blocks in use stand at the front, and the first missing or zero-frame block ends
 * most walks through the list, so emptied blocks can stay allocated for reuse.
 */
#include "AudioBlock.h"

#include "HugePageArena.h"
#include "StereoBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A list's blocks are laid out for the longest host block an engine renders,
// for every engine of an instance: they come from the huge-page arena.
AudioBlock* newListBlock()
{
    // The arena hands out raw memory, so the block is constructed in place. Running out of memory
    // is reported as null, which layOut turns into an incomplete layout.
    void* place = hugepages::take(sizeof(AudioBlock));
    return place != nullptr ? new (place) AudioBlock : nullptr;
}

void deleteListBlock(AudioBlock* block)
{
    if (block == nullptr)
        return;
    // Counterpart of newListBlock: the destructor is called by hand and the memory returned with
    // the size it was taken with. Plain delete would not match the arena.
    block->~AudioBlock();
    hugepages::give(block, sizeof(AudioBlock));
}

// Clamps a cross-fade amount to 0..1 by sign bits: -0.0 gives 0, anything
// above 1 gives 1.
float audioBlockFadePosition(float amount)
{
    // An amount of 1.5 gives a2 = -0.5, so a3 = 0 and the result is 1; 0.25 passes through as 1 -
    // 0.75; -0.3 becomes 0 in the first step.
    const float a1 = std::signbit(amount) ? 0.0f : amount;
    const float a2 = 1.0f - a1;
    const float a3 = std::signbit(a2) ? 0.0f : a2;
    return 1.0f - a3;
}

// Subnormal values count as unclean too, along with infinities and NaN.
inline bool audioSampleIsClean(float v)
{
    const int kind = std::fpclassify(v);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

} // namespace

AudioBlock::AudioBlock() : channelCount(0), channels{samples[0], samples[1]}, frameCount(0) {}

// The channel pointers must aim at this object's own rows. Copying them from the other block would
// make both objects share samples, and they would dangle once the other is gone.
AudioBlock::AudioBlock(const AudioBlock& other)
    : channelCount(other.channelCount), channels{samples[0], samples[1]}, frameCount(other.frameCount)
{
    std::memcpy(samples, other.samples, sizeof samples);
}

AudioBlock& AudioBlock::operator=(const AudioBlock& other)
{
    if (this != &other) {
        channelCount = other.channelCount;
        frameCount = other.frameCount;
        std::memcpy(samples, other.samples, sizeof samples);
    }
    // Set again rather than copied, for the same reason as in the copy constructor.
    channels[0] = samples[0];
    channels[1] = samples[1];
    return *this;
}

void AudioBlock::init(unsigned count)
{
    // Only the channels in use are zeroed: init(1) leaves the second row as it was.
    channelCount = std::min(count, 2u);
    channels[0] = samples[0];
    channels[1] = samples[1];
    for (unsigned c = 0; c < channelCount; ++c)
        std::memset(channel(c), 0, sizeof(float) * kAudioBlockFrames);
    frameCount = kAudioBlockFrames;
}

void AudioBlock::initStereo()
{
    init(2);
}

void AudioBlock::clear(unsigned frames)
{
    // Also sets the length: clear(10) leaves a block of 10 silent frames, while samples behind
    // them keep their old values.
    const unsigned n = std::min(frames, kAudioBlockFrames);
    for (unsigned c = 0; c < channelCount; ++c)
        std::memset(channel(c), 0, sizeof(float) * n);
    frameCount = n;
}

void AudioBlock::add(const AudioBlock& other)
{
    // Mixes both rows over the full capacity, whatever the frame and channel counts of the two
    // blocks are, and leaves this block's counts alone. The gain methods further down stop at
    // frameCount instead.
    addStereoBuffers(channels[0], channels[1], other.channels[0], other.channels[1], kAudioBlockFrames);
}

void AudioBlock::addScaled(const AudioBlock& other, float gain)
{
    addScaledStereoBuffers(channels[0], channels[1], other.channels[0], other.channels[1], kAudioBlockFrames,
                           gain);
}

void AudioBlock::addScaledRamped(const AudioBlock& other, float startGain, float endGain)
{
    addScaledStereoBuffersRamped(channels[0], channels[1], other.channels[0], other.channels[1],
                                 kAudioBlockFrames, startGain, endGain);
}

void AudioBlock::scale(float gain)
{
    scaleStereoBuffers(channels[0], channels[1], static_cast<int>(frameCount), gain);
}

void AudioBlock::rampGain(float startGain, float endGain)
{
    rampStereoBuffers(channels[0], channels[1], static_cast<int>(frameCount), startGain, endGain);
}

void AudioBlock::scaleSeparately(float leftGain, float rightGain)
{
    scaleStereoBuffersSeparately(channels[0], channels[1], static_cast<int>(frameCount), leftGain, rightGain);
}

void AudioBlock::rampGainSeparately(float leftStart, float leftEnd, float rightStart, float rightEnd)
{
    rampStereoBuffersSeparately(channels[0], channels[1], static_cast<int>(frameCount), leftStart, leftEnd,
                                rightStart, rightEnd);
}

void AudioBlock::pan(float position, float gain)
{
    // The pan function takes lists of channel pairs, so the single pair is wrapped in arrays of
    // one.
    float* lefts[1] = {channels[0]};
    float* rights[1] = {channels[1]};
    panStereoChannels(lefts, rights, 1, static_cast<int>(frameCount), position, gain);
}

void AudioBlock::crossfadeOwn(AudioBlock& other, float amount)
{
    // This block fades in as the amount rises: at 0 only the other is heard, at 1 only this one.
    // Both gains are 0.75 at 0.5, so the middle does not dip as far as with a linear fade. The
    // other block is scaled in place and is not restored.
    const float x = audioBlockFadePosition(amount);
    other.scale(1.0f - x * x);
    scale(1.0f - (1.0f - x) * (1.0f - x));
    add(other);
}

void AudioBlock::crossfadeOther(AudioBlock& other, float amount)
{
    // The mirror image of crossfadeOwn: here the other block fades in. An amount of 0.25 gives it
    // 1 - 0.5625 = 0.4375 and leaves this block at 0.9375. The other block is changed here as
    // well.
    const float x = audioBlockFadePosition(amount);
    other.scale(1.0f - (1.0f - x) * (1.0f - x));
    scale(1.0f - x * x);
    add(other);
}

float AudioBlock::meanAbsoluteLevel() const
{
    float sum = 0.0f;
    for (unsigned c = 0; c < channelCount; ++c) {
        const float* row = channel(c);
        for (unsigned i = 0; i < kAudioBlockFrames; ++i)
            sum += std::fabs(row[i]);
    }
    // The factor is 1/256 regardless of channelCount and frameCount, and the sum runs over full
    // rows. One channel alone therefore gives half the value of two channels with the same
    // samples.
    return sum * 0.00390625f;
}

float AudioBlock::rmsLevel(int count) const
{
    // Keeps the division by frameCount below from dividing by zero.
    if (frameCount == 0)
        return 0.0f;
    double sum = 0.0;
    const float* left = channels[0];
    // The argument, not channelCount, chooses between the left row alone and the average of both.
    // Left 0.6 and right 0.2 count as 0.4, and channels of opposite sign cancel out. The squares
    // are summed in double to limit rounding.
    if (count < 2) {
        for (unsigned i = 0; i < frameCount; ++i) {
            const float sq = left[i] * left[i];
            sum += sq;
        }
    } else {
        const float* right = channels[1];
        for (unsigned i = 0; i < frameCount; ++i) {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float sq = mid * mid;
            sum += sq;
        }
    }
    return static_cast<float>(std::sqrt(sum / frameCount));
}

void AudioBlock::flushInvalidSamples()
{
    // Covers both rows to their full capacity, because add also reads samples beyond frameCount.
    for (int c = 0; c < 2; ++c) {
        float* row = channels[c];
        for (unsigned i = 0; i < kAudioBlockFrames; ++i)
            if (!audioSampleIsClean(row[i]))
                row[i] = 0.0f;
    }
}

void AudioBlock::copyFrom(const AudioBlock& other)
{
    // memcpy must not be given overlapping memory, and copying onto itself would do just that.
    if (&other == this)
        return;
    // Copies only the frames in use, unlike the assignment operator; what lies behind them in this
    // block stays.
    const unsigned frames = std::min<unsigned>(other.frameCount, kAudioBlockFrames);
    for (unsigned i = 0; i < other.channelCount && i < 2; ++i)
        std::memcpy(channel(i), other.channels[i], sizeof(float) * frames);
    frameCount = frames;
    channelCount = other.channelCount;
}

void AudioBlock::setFromChannels(const float* const* sources, unsigned count, unsigned frames)
{
    // Channels past the second are ignored, and with a count of 0 no source pointer is read.
    const unsigned n = std::min(count, 2u);
    const unsigned f = std::min(frames, kAudioBlockFrames);
    if (n >= 1)
        std::memcpy(channels[0], sources[0], sizeof(float) * f);
    if (n == 2)
        std::memcpy(channel(1), sources[1], sizeof(float) * f);
    channelCount = n;
    frameCount = f;
}

unsigned AudioBlock::copyToChannels(float* const* destinations, unsigned& outChannelCount,
                                    unsigned& outFrameCount) const
{
    for (unsigned c = 0; c < channelCount; ++c)
        std::memcpy(destinations[c], channels[c], sizeof(float) * frameCount);
    outChannelCount = channelCount;
    outFrameCount = frameCount;
    return frameCount;
}

void AudioBlock::shiftFrames(int offset)
{
    if (offset > 0) {
        // Drops frames from the front: 100 frames shifted by 30 become 70, starting with the
        // former frame 30. An offset beyond the length empties the block.
        const unsigned s = std::min(static_cast<unsigned>(offset), frameCount);
        frameCount -= s;
        for (unsigned c = 0; c < channelCount; ++c) {
            float* row = channel(c);
            std::memmove(row, row + s, sizeof(float) * frameCount);
        }
    } else if (offset < 0) {
        // The range is tested before negating, because negating the smallest int would overflow.
        const unsigned wanted = offset < -static_cast<int>(kAudioBlockFrames)
                                    ? kAudioBlockFrames
                                    : static_cast<unsigned>(-offset);
        // Silence goes in front only as far as there is room, so a full block stays unchanged. The
        // subtraction is unsigned and needs frameCount to be no larger than the capacity.
        const unsigned m = std::min(wanted, kAudioBlockFrames - frameCount);
        for (unsigned c = 0; c < channelCount; ++c) {
            float* row = channel(c);
            // memmove, since the old and new positions overlap. The samples have to move before
            // the front is zeroed.
            std::memmove(row + m, row, sizeof(float) * frameCount);
            std::memset(row, 0, sizeof(float) * m);
        }
        frameCount += m;
    }
}

// ---------------------------------------------------------------------------

AudioBlockList::AudioBlockList()
{
    // Starts with two full, silent blocks, so that much length needs no allocation later.
    setLength(2 * kAudioBlockFrames);
}

AudioBlockList::~AudioBlockList()
{
    for (int i = 0; i < blocks_.count(); ++i)
        deleteListBlock(static_cast<AudioBlock*>(blocks_.at(i)));
}

AudioBlock* AudioBlockList::blockAt(int i) const
{
    return static_cast<AudioBlock*>(blocks_.at(i));
}

// The host's every block lays the lists out again: their blocks are read straight
// from the array, and each is visited once.
bool AudioBlockList::layOut(unsigned totalFrames)
{
    // Two full blocks plus 5 frames give full = 2, rest = 5 and needed = 3. A length of 0 needs no
    // block, and the last loop then empties them all.
    const unsigned full = totalFrames / kAudioBlockFrames;
    const unsigned rest = totalFrames % kAudioBlockFrames;
    const unsigned needed = full + (rest > 0 ? 1u : 0u);
    unsigned i = 0;
    bool complete = true;
    for (; i < needed; ++i) {
        AudioBlock* b = i < static_cast<unsigned>(blocks_.count()) ? static_cast<AudioBlock**>(blocks_.items())[i]
                                                                   : nullptr;
        if (b == nullptr) {
            // Allocation happens only for an empty slot or past the end of the array; existing
            // blocks are reused with their old samples and channel count.
            b = newListBlock();
            if (b == nullptr) {
                complete = false;
                break;
            }
            b->initStereo();
            if (static_cast<int>(i) < blocks_.count())
                blocks_.setAt(static_cast<int>(i), b);
            else if (blocks_.add(&b) == nullptr) {
                // The array did not take the block, so nothing else would free it.
                deleteListBlock(b);
                complete = false;
                break;
            }
        }
        // Index full is reached only when there is a remainder, so that last block gets the short
        // count.
        b->frameCount = i < full ? kAudioBlockFrames : rest;
    }
    // The blocks past those in use (all from a failed one on) hold no frames.
    AudioBlock* const* blocks = static_cast<AudioBlock* const*>(blocks_.items());
    for (int k = static_cast<int>(i); k < blocks_.count(); ++k)
        if (AudioBlock* b = blocks[k])
            b->frameCount = 0;
    return complete;
}

bool AudioBlockList::setLength(unsigned totalFrames)
{
    // layOut leaves old samples in reused blocks; the loop after it silences those in use without
    // changing their lengths.
    const bool complete = layOut(totalFrames);
    AudioBlock* const* blocks = static_cast<AudioBlock* const*>(blocks_.items());
    for (int i = 0; i < blocks_.count(); ++i) {
        AudioBlock* b = blocks[i];
        if (b == nullptr || b->frameCount == 0)
            break;
        b->clear(b->frameCount);
    }
    return complete;
}

int AudioBlockList::activeBlockCount() const
{
    int n = 0;
    while (n < blocks_.count()) {
        const AudioBlock* b = blockAt(n);
        if (b == nullptr || b->frameCount == 0)
            break;
        ++n;
    }
    return n;
}

void AudioBlockList::addFrom(const AudioBlockList& other)
{
    // Blocks are paired by index, and the shorter list sets the limit. Only the source's frame
    // count ends the walk: a destination block with no frames is still mixed into and keeps its
    // count.
    const int n = std::min(blocks_.count(), other.blocks_.count());
    for (int i = 0; i < n; ++i) {
        const AudioBlock* src = other.blockAt(i);
        AudioBlock* dst = blockAt(i);
        if (src == nullptr || src->frameCount == 0 || dst == nullptr)
            break;
        dst->add(*src);
    }
}

void AudioBlockList::addScaledFrom(const AudioBlockList& other, float gain)
{
    const int n = std::min(blocks_.count(), other.blocks_.count());
    for (int i = 0; i < n; ++i) {
        const AudioBlock* src = other.blockAt(i);
        AudioBlock* dst = blockAt(i);
        if (src == nullptr || src->frameCount == 0 || dst == nullptr)
            break;
        dst->addScaled(*src, gain);
    }
}

void AudioBlockList::scale(float gain)
{
    // Goes through the whole array without stopping at the end of the used part; a block with no
    // frames simply passes on a length of 0.
    for (int i = 0; i < blocks_.count(); ++i)
        if (AudioBlock* b = blockAt(i))
            b->scale(gain);
}

void AudioBlockList::scaleSeparately(float leftGain, float rightGain)
{
    for (int i = 0; i < blocks_.count(); ++i)
        if (AudioBlock* b = blockAt(i))
            b->scaleSeparately(leftGain, rightGain);
}

void AudioBlockList::copyToChannels(float* const* destinations, unsigned& outChannelCount,
                                    unsigned& outFrameCount) const
{
    // Working copies that advance block by block, so the caller's pointers stay put. Both entries
    // are read, even for mono.
    float* local[2] = {destinations[0], destinations[1]};
    for (int i = 0; i < blocks_.count(); ++i) {
        const AudioBlock* b = blockAt(i);
        if (b == nullptr || b->frameCount == 0)
            break;
        b->copyToChannels(local, outChannelCount, outFrameCount);
        for (unsigned c = 0; c < outChannelCount && c < 2; ++c)
            local[c] += b->frameCount;
    }
}

bool AudioBlockList::setFromChannels(const float* const* sources, unsigned channelCount,
                                     unsigned totalFrames, bool keepLayout)
{
    bool complete = true;
    // With keepLayout the present frame counts decide how much is read and totalFrames is ignored,
    // so the sources must hold at least that many samples.
    if (!keepLayout)
        complete = layOut(totalFrames);
    const unsigned n = std::min(channelCount, 2u);
    const float* local[2] = {n >= 1 ? sources[0] : nullptr, n >= 2 ? sources[1] : nullptr};
    for (int i = 0; i < blocks_.count(); ++i) {
        AudioBlock* b = blockAt(i);
        if (b == nullptr || b->frameCount == 0)
            break;
        const unsigned f = b->frameCount;
        // f advances the sources while g limits the copy, so a count above the capacity can't
        // write past the rows.
        const unsigned g = std::min(f, kAudioBlockFrames);
        if (n >= 1)
            std::memcpy(b->channels[0], local[0], sizeof(float) * g);
        if (n == 2)
            std::memcpy(b->channel(1), local[1], sizeof(float) * g);
        // The blocks take over the source's channel count, so a mono source leaves them with one
        // channel and the second row untouched.
        b->channelCount = n;
        b->frameCount = g;
        for (unsigned c = 0; c < n; ++c)
            local[c] += f;
    }
    return complete;
}
