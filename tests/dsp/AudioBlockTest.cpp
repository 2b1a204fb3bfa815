/*
 * Checks a stereo block of two rows with 128 frames each, and a list that strings such blocks
 * together for longer signals. The channel and frame counts of a block say how much of it is live,
 * but some operations work on whole rows regardless, and many checks here pin down which do. The
 * list cuts a total length into blocks, keeps blocks it no longer needs as empty ones, and takes
 * their memory from the huge-page arena. Processing must not allocate once a list has been laid
 * out long enough.
 */
#include "AudioBlock.h"
#include "HugePageArena.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Fills whole rows whatever the frame count says. Each value names its own index, so a shifted,
// swapped or skipped sample shows at once.
void fillRamp(AudioBlock& b, float leftBase, float rightBase)
{
    for (unsigned i = 0; i < kAudioBlockFrames; ++i) {
        b.samples[0][i] = leftBase + i;
        b.samples[1][i] = rightBase + i;
    }
}

// Compares the sample bits only, so 0.0 and -0.0 differ, while channel and frame counts are
// ignored.
bool rowsEqual(const AudioBlock& a, const AudioBlock& b)
{
    return std::memcmp(a.samples, b.samples, sizeof a.samples) == 0;
}

// Includes the empty blocks, which show up as 0.
std::vector<unsigned> frameCounts(const AudioBlockList& list)
{
    std::vector<unsigned> out;
    for (int i = 0; i < list.blockCount(); ++i)
        out.push_back(list.blockAt(i)->frameCount);
    return out;
}

} // namespace

TEST(AudioBlock, LayoutIsAlignedAndPointersStayOnOwnRows)
{
    auto b = std::make_unique<AudioBlock>();
    b->initStereo();
    // Aligned SIMD loads and stores need an address divisible by 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->channels[0]) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->channels[1]) % 16, 0u);
    EXPECT_EQ(b->channels[0], b->samples[0]);
    EXPECT_EQ(b->channels[1], b->samples[1]);
    fillRamp(*b, 1, 2);
    // The channel pointers point into the block itself. A plain memberwise copy would leave them
    // on the rows of the source, so copying and assigning must set them anew.
    AudioBlock copy(*b);
    EXPECT_EQ(copy.channels[0], copy.samples[0]);
    EXPECT_TRUE(rowsEqual(copy, *b));
    AudioBlock assigned;
    assigned = *b;
    EXPECT_EQ(assigned.channels[1], assigned.samples[1]);
    EXPECT_EQ(assigned.frameCount, 128u);
}

TEST(AudioBlock, InitAndClear)
{
    // A count above 2 is limited to 2, and only the live rows are cleared: after init(1) the
    // second row still holds its ramp from 4 upwards.
    const struct {
        unsigned channels;
        unsigned expectCount;
    } cases[] = {{5, 2}, {2, 2}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        AudioBlock b;
        fillRamp(b, 3, 4);
        b.init(c.channels);
        EXPECT_EQ(b.channelCount, c.expectCount);
        EXPECT_EQ(b.frameCount, 128u);
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < 128; ++i)
                EXPECT_EQ(b.samples[ch][i], ch < c.expectCount ? 0.0f : (ch ? 4.0f : 3.0f) + i)
                    << c.channels << " row " << ch;
    }
    AudioBlock b;
    b.initStereo();
    fillRamp(b, 1, 1);
    // The length is limited to 128. clear(0) changes only the frame count, and clear(10) zeroes
    // frames 0 to 9, so frame 10 keeps 1 + 10 = 11.
    b.clear(200);
    EXPECT_EQ(b.frameCount, 128u);
    EXPECT_EQ(b.samples[1][127], 0.0f);
    fillRamp(b, 1, 1);
    b.clear(0);
    EXPECT_EQ(b.frameCount, 0u);
    EXPECT_EQ(b.samples[0][0], 1.0f);
    b.clear(10);
    EXPECT_EQ(b.samples[0][9], 0.0f);
    EXPECT_EQ(b.samples[0][10], 11.0f);
}

TEST(AudioBlock, ChannelRule)
{
    AudioBlock b;
    b.init(1);
    EXPECT_EQ(b.channel(0), b.samples[0]);
    // A mono block answers with row 0 for either channel. Only a count of exactly 1 does that:
    // with 0 channels, channel 1 is row 1 again.
    EXPECT_EQ(b.channel(1), b.samples[0]);
    b.init(2);
    EXPECT_EQ(b.channel(1), b.samples[1]);
    b.init(0);
    EXPECT_EQ(b.channel(1), b.samples[1]);
}

TEST(AudioBlock, AdditionsCover128FramesScalingsTheFrameCount)
{
    AudioBlock a, b;
    a.initStereo();
    b.initStereo();
    fillRamp(a, 0, 1000);
    fillRamp(b, 1, 1);
    // The counts are made short and unequal, to show that additions ignore both while scalings
    // stop at the block's own count.
    a.frameCount = 10;
    b.frameCount = 5;
    a.add(b);
    EXPECT_EQ(a.samples[0][127], 127.0f + 128.0f);
    EXPECT_EQ(a.samples[1][127], 1127.0f + 128.0f);
    a.scale(0.5f);
    // Frame 9 is the last one scaled, from 19 to 9.5; frame 10 keeps its 21.
    EXPECT_EQ(a.samples[0][9], (9.0f + 10.0f) * 0.5f);
    EXPECT_EQ(a.samples[0][10], 10.0f + 11.0f);
    a.addScaled(b, 2.0f);
    // Frame 127 was outside the scaling and still holds 255, to which 2 * 128 is added.
    EXPECT_EQ(a.samples[0][127], 255.0f + 256.0f);
    a.scaleSeparately(0.0f, 1.0f);
    EXPECT_EQ(a.samples[0][0], 0.0f);
    EXPECT_NE(a.samples[1][0], 0.0f);
    EXPECT_NE(a.samples[0][10], 0.0f);
}

TEST(AudioBlock, RampsAndPanUseTheFrameCount)
{
    AudioBlock a;
    a.initStereo();
    for (unsigned i = 0; i < 128; ++i)
        a.samples[0][i] = a.samples[1][i] = 1.0f;
    a.frameCount = 4;
    // The gain of frame i is i / 4 here: 0, 0.25, 0.5, 0.75. The end value is not reached inside
    // the block, so a following ramp can start on it. Frame 4 lies beyond the count and stays as
    // it was.
    a.rampGain(0.0f, 1.0f);
    EXPECT_EQ(a.samples[0][1], 0.25f);
    EXPECT_EQ(a.samples[1][3], 0.75f);
    EXPECT_EQ(a.samples[0][4], 1.0f);
    // The first two values ramp the left row and the last two the right: left is multiplied by 1,
    // right by 0.
    a.rampGainSeparately(1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.samples[0][1], 0.25f);
    EXPECT_EQ(a.samples[1][1], 0.0f);

    AudioBlock p;
    p.initStereo();
    for (unsigned i = 0; i < 128; ++i) {
        p.samples[0][i] = 1.0f;
        p.samples[1][i] = 2.0f;
    }
    p.frameCount = 64;
    // Everything goes to the left row, 1 + 2 = 3, and the right one falls silent, but only in the
    // 64 live frames.
    p.pan(0.0f, 1.0f);
    EXPECT_EQ(p.samples[0][0], 3.0f);
    EXPECT_EQ(p.samples[1][0], 0.0f);
    EXPECT_EQ(p.samples[1][64], 2.0f);

    AudioBlock r, o;
    r.initStereo();
    o.initStereo();
    for (unsigned i = 0; i < 128; ++i)
        o.samples[0][i] = o.samples[1][i] = 1.0f;
    // The gain moves in steps of four frames: frame 3 still has gain 0, and frame 4 has 4 / 128.
    r.addScaledRamped(o, 0.0f, 1.0f);
    EXPECT_EQ(r.samples[0][3], 0.0f);
    EXPECT_EQ(r.samples[0][4], 4.0f / 128.0f);
}

TEST(AudioBlock, PowerCrossfades)
{
    // Halfway, both weights are 0.75 rather than 0.5. Amounts outside 0 to 1 act like the nearer
    // end.
    const struct {
        float amount;
        float ownWeight, otherWeight; // for crossfadeOwn
    } cases[] = {{0.5f, 0.75f, 0.75f}, {1.5f, 1.0f, 0.0f}, {-0.0f, 0.0f, 1.0f},
                 {1.0f, 1.0f, 0.0f},   {0.0f, 0.0f, 1.0f}, {-3.0f, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        AudioBlock self, other;
        self.initStereo();
        other.initStereo();
        fillRamp(self, 1, 2);
        fillRamp(other, 500, 700);
        // Copies are needed because the crossfade changes both blocks: the other one is left
        // scaled by its own weight.
        const AudioBlock selfBefore = self, otherBefore = other;
        self.crossfadeOwn(other, c.amount);
        for (unsigned i = 0; i < 128; i += 9) {
            EXPECT_FLOAT_EQ(self.samples[0][i], selfBefore.samples[0][i] * c.ownWeight +
                                                    otherBefore.samples[0][i] * c.otherWeight)
                << c.amount;
            EXPECT_FLOAT_EQ(other.samples[1][i], otherBefore.samples[1][i] * c.otherWeight) << c.amount;
        }
        if (c.amount == 1.5f) {
            // At a full weight the samples must be untouched to the bit, which the tolerant
            // comparison above would not prove.
            EXPECT_TRUE(rowsEqual(self, selfBefore));
        }
        // -0.0 == 0.0 holds, so signbit is needed to pick out the negative zero, where the other
        // block must be taken over bit for bit.
        if (c.amount == 0.0f && std::signbit(c.amount)) {
            EXPECT_TRUE(rowsEqual(self, otherBefore));
        }

        // crossfadeOther swaps the roles.
        AudioBlock s2 = selfBefore, o2 = otherBefore;
        s2.crossfadeOther(o2, c.amount);
        for (unsigned i = 0; i < 128; i += 9)
            EXPECT_FLOAT_EQ(s2.samples[1][i], selfBefore.samples[1][i] * c.otherWeight +
                                                  otherBefore.samples[1][i] * c.ownWeight)
                << c.amount;
    }
}

TEST(AudioBlock, Levels)
{
    AudioBlock b;
    b.initStereo();
    for (unsigned i = 0; i < 128; ++i) {
        b.samples[0][i] = (i % 2) ? -0.5f : 0.5f;
        b.samples[1][i] = 0.25f;
    }
    // 128 samples of 0.5 give 64 and 128 of 0.25 give 32; the divisor is the 256 samples of both
    // rows.
    EXPECT_FLOAT_EQ(b.meanAbsoluteLevel(), (64.0f + 32.0f) / 256.0f);
    b.init(1);
    for (unsigned i = 0; i < 128; ++i)
        b.samples[0][i] = (i % 2) ? -0.5f : 0.5f;
    // A mono block is still divided by 256, so a lone row of 0.5 measures 0.25.
    EXPECT_FLOAT_EQ(b.meanAbsoluteLevel(), 64.0f / 256.0f);

    AudioBlock r;
    r.initStereo();
    for (unsigned i = 0; i < 128; ++i) {
        r.samples[0][i] = (i % 2) ? -0.5f : 0.5f;
        r.samples[1][i] = 0.5f;
    }
    EXPECT_FLOAT_EQ(r.rmsLevel(1), 0.5f);
    // Mid: alternating 0.5 and 0, so the RMS is sqrt(0.125).
    EXPECT_FLOAT_EQ(r.rmsLevel(2), std::sqrt(0.125f));
    // Without live frames the mean would divide by zero; the level is 0 instead.
    r.frameCount = 0;
    EXPECT_EQ(r.rmsLevel(2), 0.0f);
}

TEST(AudioBlock, FlushInvalidSamples)
{
    AudioBlock b;
    b.initStereo();
    // The last two are denormals, below the smallest normal float of about 1.2e-38. They are
    // flushed like NaN and the infinities.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e-40f, -1e-42f};
    // The smallest normal float is the limit and has to survive, and so does the sign of -0.0,
    // hence the memcmp below.
    const float good[] = {0.0f, -0.0f, 1.0f, -3.5e30f, std::numeric_limits<float>::min()};
    for (int i = 0; i < 5; ++i) {
        b.samples[0][i] = bad[i];
        b.samples[1][120 + i] = bad[i];
        b.samples[0][10 + i] = good[i];
    }
    b.flushInvalidSamples();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.samples[0][i], 0.0f);
        EXPECT_EQ(b.samples[1][120 + i], 0.0f);
        EXPECT_EQ(std::memcmp(&b.samples[0][10 + i], &good[i], sizeof(float)), 0) << i;
    }
}

TEST(AudioBlock, CopyFromFollowsTheChannelRule)
{
    AudioBlock stereo, target;
    stereo.initStereo();
    fillRamp(stereo, 10, 20);
    stereo.frameCount = 50;
    target.initStereo();
    // Takes over both counts but copies only the 50 live frames, so frame 50 is still the zero
    // from initStereo.
    target.copyFrom(stereo);
    EXPECT_EQ(target.frameCount, 50u);
    EXPECT_EQ(target.channelCount, 2u);
    EXPECT_EQ(target.samples[0][49], 59.0f);
    EXPECT_EQ(target.samples[1][49], 69.0f);
    EXPECT_EQ(target.samples[1][50], 0.0f);

    // Into a mono block, both source channels land on row 0; the right comes last.
    AudioBlock mono;
    mono.init(1);
    // The target is still mono while the rows are chosen, so both writes go to row 0; its channel
    // count becomes 2 all the same.
    mono.copyFrom(stereo);
    EXPECT_EQ(mono.samples[0][0], 20.0f);
    EXPECT_EQ(mono.channelCount, 2u);
}

TEST(AudioBlock, ChannelsInAndOut)
{
    std::vector<float> left(200), right(200);
    for (int i = 0; i < 200; ++i) {
        left[i] = static_cast<float>(i);
        right[i] = -static_cast<float>(i);
    }
    const float* sources[2] = {left.data(), right.data()};
    AudioBlock b;
    b.initStereo();
    // Both arguments exceed the block: 5 channels are limited to 2, so the two source pointers are
    // enough, and 300 frames to 128.
    b.setFromChannels(sources, 5, 300);
    EXPECT_EQ(b.channelCount, 2u);
    EXPECT_EQ(b.frameCount, 128u);
    EXPECT_EQ(b.samples[1][127], -127.0f);

    std::vector<float> outL(128, 9.0f), outR(128, 9.0f);
    float* dest[2] = {outL.data(), outR.data()};
    unsigned ch = 0, fr = 0;
    b.frameCount = 100;
    // Only the live frames are written, so the caller's frame 100 keeps its 9. The counts come
    // back through the references.
    EXPECT_EQ(b.copyToChannels(dest, ch, fr), 100u);
    EXPECT_EQ(ch, 2u);
    EXPECT_EQ(fr, 100u);
    EXPECT_EQ(outR[99], -99.0f);
    EXPECT_EQ(outR[100], 9.0f);

    AudioBlock m;
    m.init(1);
    m.setFromChannels(sources, 2, 10);
    EXPECT_EQ(m.samples[0][5], -5.0f); // right went to row 0 of the former mono block
    AudioBlock none;
    none.initStereo();
    // With no channels nothing is copied, and the row keeps its cleared samples.
    none.setFromChannels(sources, 0, 10);
    EXPECT_EQ(none.channelCount, 0u);
    EXPECT_EQ(none.samples[0][5], 0.0f);
}

TEST(AudioBlock, ShiftFrames)
{
    AudioBlock b;
    b.initStereo();
    fillRamp(b, 0, 0);
    b.frameCount = 124;
    // A negative shift puts silence in front, but only as much as fits: 128 - 124 = 4 frames
    // instead of 10. The old frame 123 ends up at 127.
    b.shiftFrames(-10);
    EXPECT_EQ(b.frameCount, 128u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.samples[0][i], 0.0f);
    EXPECT_EQ(b.samples[0][4], 0.0f + 0);
    EXPECT_EQ(b.samples[1][127], 123.0f);

    fillRamp(b, 0, 0);
    b.frameCount = 128;
    // A positive shift drops frames from the front: 128 - 5 = 123 remain, and old frame 5 comes
    // first.
    b.shiftFrames(5);
    EXPECT_EQ(b.frameCount, 123u);
    EXPECT_EQ(b.samples[0][0], 5.0f);
    EXPECT_EQ(b.samples[1][122], 127.0f);
    // Dropping more than there is empties the block.
    b.shiftFrames(300);
    EXPECT_EQ(b.frameCount, 0u);
    // An empty block has room for 128 silent frames, so -1000 is limited to that.
    b.shiftFrames(-1000);
    EXPECT_EQ(b.frameCount, 128u);
    EXPECT_EQ(b.samples[0][127], 0.0f);
    // The smallest int has no positive counterpart, so the amount must not be negated as an int.
    // The block is full, and nothing changes.
    b.shiftFrames(std::numeric_limits<int>::min());
    EXPECT_EQ(b.frameCount, 128u);
    b.shiftFrames(0);
    EXPECT_EQ(b.frameCount, 128u);
}

TEST(AudioBlockList, LayoutNeverShrinks)
{
    AudioBlockList list;
    // A new list starts with two full, silent stereo blocks.
    EXPECT_EQ(frameCounts(list), (std::vector<unsigned>{128, 128}));
    for (int i = 0; i < list.blockCount(); ++i) {
        EXPECT_EQ(list.blockAt(i)->channelCount, 2u);
        EXPECT_EQ(list.blockAt(i)->samples[1][127], 0.0f);
    }
    ASSERT_TRUE(list.setLength(300));
    EXPECT_EQ(frameCounts(list), (std::vector<unsigned>{128, 128, 44}));
    EXPECT_EQ(list.activeBlockCount(), 3);
    // Index 200 % 128 = 72, which lies within the 100 frames of the next setLength and must be
    // zero after it.
    list.blockAt(0)->samples[0][200 % 128] = 5.0f;
    ASSERT_TRUE(list.setLength(100));
    // Blocks no longer needed stay in the list with 0 frames, so a later growth can use them
    // again.
    EXPECT_EQ(frameCounts(list), (std::vector<unsigned>{100, 0, 0}));
    EXPECT_EQ(list.activeBlockCount(), 1);
    EXPECT_EQ(list.blockAt(0)->samples[0][72], 0.0f);
    // layOut keeps samples.
    list.blockAt(1)->samples[0][3] = 7.0f;
    ASSERT_TRUE(list.layOut(256));
    EXPECT_EQ(list.blockAt(1)->samples[0][3], 7.0f);
    ASSERT_TRUE(list.layOut(0));
    EXPECT_EQ(list.activeBlockCount(), 0);
    EXPECT_EQ(list.blockCount(), 3);
}

TEST(AudioBlockList, AddStopsAtTheFirstEmptyBlock)
{
    AudioBlockList a, b;
    a.setLength(384);
    b.setLength(384);
    for (int i = 0; i < 3; ++i)
        for (unsigned f = 0; f < 128; ++f)
            b.blockAt(i)->samples[0][f] = b.blockAt(i)->samples[1][f] = 1.0f;
    // Laying out keeps the samples, so the later blocks of b still hold ones. Only their frame
    // count of 0 stops the addition.
    b.layOut(100); // second block empty
    a.addFrom(b);
    EXPECT_EQ(a.blockAt(0)->samples[0][127], 1.0f); // whole block added
    EXPECT_EQ(a.blockAt(1)->samples[0][0], 0.0f);
    EXPECT_EQ(a.blockAt(2)->samples[0][0], 0.0f);
    a.addScaledFrom(b, 0.5f);
    EXPECT_EQ(a.blockAt(0)->samples[1][5], 1.5f);
    a.scale(2.0f);
    EXPECT_EQ(a.blockAt(0)->samples[1][5], 3.0f);
    a.scaleSeparately(0.0f, 1.0f);
    EXPECT_EQ(a.blockAt(0)->samples[0][5], 0.0f);
    EXPECT_EQ(a.blockAt(0)->samples[1][5], 3.0f);
}

TEST(AudioBlockList, ChannelsThroughTheList)
{
    std::vector<float> left(300), right(300);
    for (int i = 0; i < 300; ++i) {
        left[i] = static_cast<float>(i);
        right[i] = 1000.0f + i;
    }
    const float* sources[2] = {left.data(), right.data()};
    AudioBlockList list;
    ASSERT_TRUE(list.setFromChannels(sources, 2, 300, false));
    EXPECT_EQ(frameCounts(list), (std::vector<unsigned>{128, 128, 44}));
    // Frame 43 of the third block is frame 2 * 128 + 43 = 299 of the source.
    EXPECT_EQ(list.blockAt(2)->samples[1][43], 1299.0f);

    std::vector<float> outL(310, -1.0f), outR(310, -1.0f);
    float* dest[2] = {outL.data(), outR.data()};
    unsigned ch = 0, fr = 0;
    list.copyToChannels(dest, ch, fr);
    EXPECT_EQ(ch, 2u);
    EXPECT_EQ(fr, 44u); // the last block's frames, not the total
    // The three blocks must join without a gap: each starts in the output where the one before it
    // ended.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(outL[i], left[i]) << i;
        ASSERT_EQ(outR[i], right[i]) << i;
    }
    EXPECT_EQ(outL[300], -1.0f);

    // Keeping the layout ignores the total.
    ASSERT_TRUE(list.setFromChannels(sources, 1, 5, true));
    EXPECT_EQ(frameCounts(list), (std::vector<unsigned>{128, 128, 44}));
    EXPECT_EQ(list.blockAt(0)->channelCount, 1u);
    // No channels: nothing copied, frame counts stay.
    ASSERT_TRUE(list.setFromChannels(sources, 0, 0, true));
    EXPECT_EQ(list.blockAt(1)->channelCount, 0u);
    EXPECT_EQ(list.blockAt(1)->frameCount, 128u);
}

TEST(AudioBlock, ProcessingDoesNotAllocate)
{
    AudioBlock a, b;
    a.initStereo();
    b.initStereo();
    AudioBlockList list, other;
    // Both lists get their blocks before the counter starts, so this growth is not counted.
    list.setLength(512);
    other.setLength(512);
    float l[128] = {}, r[128] = {};
    float* dest[2] = {l, r};
    const float* src[2] = {l, r};
    unsigned ch, fr;
    float sink = 0.0f;
    brastel::test::AllocationCounter counter;
    a.add(b);
    a.addScaled(b, 0.5f);
    a.addScaledRamped(b, 0.0f, 1.0f);
    a.scale(0.5f);
    a.rampGain(0.0f, 1.0f);
    a.scaleSeparately(0.5f, 0.25f);
    a.rampGainSeparately(0.0f, 1.0f, 1.0f, 0.0f);
    a.pan(0.3f, 0.9f);
    a.crossfadeOwn(b, 0.5f);
    a.crossfadeOther(b, 0.5f);
    // The levels go into sink, which is checked at the end, so that their results are used.
    sink += a.meanAbsoluteLevel() + a.rmsLevel(2);
    a.flushInvalidSamples();
    a.copyFrom(b);
    a.setFromChannels(src, 2, 128);
    a.copyToChannels(dest, ch, fr);
    a.shiftFrames(-3);
    a.clear(128);
    // Within the length laid out before, the list does not allocate either.
    list.setLength(300);
    list.addFrom(other);
    list.addScaledFrom(other, 0.5f);
    list.scale(0.5f);
    list.scaleSeparately(1.0f, 0.5f);
    list.setFromChannels(src, 2, 128, false);
    list.copyToChannels(dest, ch, fr);
    // One total for all the calls above: a failure here tells that something allocated, not which
    // call.
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

// The blocks a list lays out come from the huge-page arena and go back with
// the list: a later list of the same length takes the same places.
TEST(AudioBlockListMemory, BlocksComeFromTheArenaAndGoBackWithTheList)
{
    // Only the addresses are kept. The blocks are gone after the inner scope, so these pointers
    // may be compared but not followed.
    std::vector<AudioBlock*> places;
    {
        AudioBlockList list;
        ASSERT_TRUE(list.layOut(8 * kAudioBlockFrames));
        ASSERT_EQ(list.blockCount(), 8);
        for (int i = 0; i < list.blockCount(); ++i) {
            EXPECT_TRUE(hugepages::owns(list.blockAt(i)));
            places.push_back(list.blockAt(i));
        }
    }
    AudioBlockList again;
    // The first list has to be destroyed by now, or its places could not be handed out again.
    ASSERT_TRUE(again.layOut(8 * kAudioBlockFrames));
    std::vector<AudioBlock*> reused;
    for (int i = 0; i < again.blockCount(); ++i)
        reused.push_back(again.blockAt(i));
    // The arena may hand the places out in another order, so both sets are sorted before they are
    // compared.
    std::sort(places.begin(), places.end());
    std::sort(reused.begin(), reused.end());
    EXPECT_EQ(reused, places);
    // A reused place is a whole block again: its channels are its own rows.
    for (int i = 0; i < again.blockCount(); ++i) {
        AudioBlock* b = again.blockAt(i);
        EXPECT_EQ(b->channels[0], b->samples[0]);
        EXPECT_EQ(b->channels[1], b->samples[1]);
    }
}
