// A block held at the sustain point reports the sustain level without
// rendering the block: it must give what the rendered block ends with, for
// every sustain level the envelope takes on, through releases and restarts.
#include "EnvelopeGenerator.h"
#include "EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The last value, running and finished flags of a block: through
// advanceBlock, or the last frame of the rendered block.
struct BlockResult {
    float value;
    int running;
    bool finished;
};

BlockResult advance(EnvelopeGenerator& g, int mode, int count)
{
    BlockResult r{};
    r.finished = g.advanceBlock(mode, r.value, r.running, count);
    return r;
}

float renderedLast(EnvelopeGenerator& g, int mode, int count)
{
    float values[EnvelopeGenerator::kMaxBlock];
    int finished[EnvelopeGenerator::kMaxBlock];
    g.renderBlock(count, mode, values, finished);
    return values[count - 1];
}

} // namespace

TEST(EnvelopeBlocks, HeldBlocksFollowEveryChangeOfTheSustainLevel)
{
    struct Shape {
        std::vector<float> levels;
        std::vector<int> lengths;
        std::vector<int> shapes;
    };
    // Linear and curved decays, to sustain levels above 1 (clamped) and at 0.
    const Shape shapes[] = {
        {{0.0f, 1.0f, 0.4f, 0.0f}, {100, 100, 300}, {}},
        {{0.0f, 1.0f, 0.7f, 0.0f}, {60, 90, 200}, {0, 14, 14}},
        {{0.0f, 0.5f, 1.3f, 0.0f}, {40, 40, 100}, {0, 18, 18}},
        {{0.0f, 1.0f, 0.0f, 0.0f}, {40, 40, 100}, {}},
    };
    struct Step {
        int shape;  // -1 keeps the envelope; else the note restarts with this one
        int mode;
        int count;
    };
    const Step steps[] = {
        {0, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 0, 64},  {-1, 0, 128},
        {1, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 0, 100},
        {-1, 1, 128}, {-1, 0, 128}, {-1, 0, 17},
        {2, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 2, 128}, {-1, 0, 128},
        {3, 0, 128}, {-1, 0, 128}, {-1, 0, 128},
        {0, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 1, 128}, {-1, 1, 128},
    };
    BreakpointEnvelope envelope(3);
    fillEnvelope(envelope, shapes[0].levels, shapes[0].lengths, shapes[0].shapes);
    // a reports through advanceBlock; b renders every block, as before.
    EnvelopeGenerator a(envelope, false, 0), b(envelope, false, 0);
    float sustain = shapes[0].levels[2];
    int held = 0;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        if (s.shape >= 0) {
            const Shape& next = shapes[s.shape];
            fillEnvelope(envelope, next.levels, next.lengths, next.shapes);
            for (EnvelopeGenerator* g : {&a, &b})
                g->initWithLoop(envelope, false, 0, 0.0f, false, 120.0f, 0, true);
            sustain = next.levels[2];
        }
        const bool atSustain = b.currentSegment() == b.lastSegmentIndex();
        const float rendered = renderedLast(b, s.mode, s.count);
        const BlockResult r = advance(a, s.mode, s.count);
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(r.value, rendered);
        EXPECT_EQ(r.finished, b.finished());
        EXPECT_EQ(a.currentSegment(), b.currentSegment());
        if (s.mode == 0 && atSustain && r.value == (sustain > 1.0f ? 1.0f : sustain))
            ++held;
    }
    // Held blocks were met at each of the sustain levels.
    EXPECT_GE(held, 8);
}

// A block that renders as one held value may skip writing it out: where
// holdsBlock says so, holdBlock must give every value the rendered block
// holds, no finished frame, and leave the envelope as rendering leaves it;
// where it does not (attack, decay, release, restarts), rendering goes on.
TEST(EnvelopeBlocks, AHeldBlockIsExactlyTheRenderedBlock)
{
    struct Shape {
        std::vector<float> levels;
        std::vector<int> lengths;
        std::vector<int> shapes;
        std::vector<float> curvatures;
    };
    // The third and fourth release on a mirrored curve, which is drawn over a
    // release block also where the note's mode says hold.
    const Shape shapes[] = {
        {{0.0f, 1.0f, 0.4f, 0.0f}, {100, 100, 300}, {}, {}},
        {{0.0f, 1.0f, 0.7f, 0.0f}, {60, 90, 200}, {0, 14, 14}, {}},
        {{0.0f, 0.5f, 1.3f, 0.0f}, {40, 40, 1000}, {0, 18, 18}, {0.5f, 0.2f, 0.2f}},
        {{0.0f, 1.0f, 0.6f, 0.0f}, {40, 40, 1000}, {0, 14, 14}, {0.5f, 0.2f, 0.2f}},
    };
    struct Step {
        int shape; // -1 keeps the envelope; else the note restarts with this one
        int mode;
        int count;
    };
    const Step steps[] = {
        {0, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 0, 64}, {-1, 1, 128}, {-1, 0, 128}, {-1, 0, 128},
        {1, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 0, 100}, {-1, 1, 128}, {-1, 0, 128}, {-1, 0, 17},
        {2, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 2, 128}, {-1, 0, 128}, {-1, 0, 128},
        {3, 0, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 1, 128}, {-1, 0, 128}, {-1, 0, 128}, {-1, 1, 64},
        {2, 0, 128}, {-1, 0, 128}, {-1, 1, 128}, {-1, 0, 128}, {-1, 0, 128},
    };
    BreakpointEnvelope envelope(3);
    fillEnvelope(envelope, shapes[0].levels, shapes[0].lengths, shapes[0].shapes, shapes[0].curvatures);
    // a holds where it can; b renders every block.
    EnvelopeGenerator a(envelope, false, 0), b(envelope, false, 0);
    bool heldOnce = false, renderedAtSustainLevel = false;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        if (s.shape >= 0) {
            const Shape& next = shapes[s.shape];
            fillEnvelope(envelope, next.levels, next.lengths, next.shapes, next.curvatures);
            for (EnvelopeGenerator* g : {&a, &b})
                g->initWithLoop(envelope, false, 0, 0.0f, false, 120.0f, 0, true);
        }
        float expected[EnvelopeGenerator::kMaxBlock];
        int expectedFinished[EnvelopeGenerator::kMaxBlock];
        b.renderBlock(s.count, s.mode, expected, expectedFinished);
        if (a.holdsBlock(s.mode)) {
            heldOnce = true;
            const float v = a.holdBlock();
            for (int k = 0; k < s.count; ++k) {
                ASSERT_EQ(expected[k], v) << k;
                ASSERT_EQ(expectedFinished[k], 0) << k;
            }
        } else {
            float values[EnvelopeGenerator::kMaxBlock];
            int finished[EnvelopeGenerator::kMaxBlock];
            a.renderBlock(s.count, s.mode, values, finished);
            for (int k = 0; k < s.count; ++k) {
                ASSERT_EQ(values[k], expected[k]) << k;
                ASSERT_EQ(finished[k], expectedFinished[k]) << k;
            }
            // A block that ends on the sustain level without holding it
            // throughout (the decay's last block) is rendered.
            renderedAtSustainLevel = renderedAtSustainLevel || (s.mode == 0 && b.currentSegment() == b.lastSegmentIndex());
        }
        EXPECT_EQ(a.currentSegment(), b.currentSegment());
        EXPECT_EQ(a.finished(), b.finished());
        EXPECT_EQ(a.value(), b.value());
    }
    EXPECT_TRUE(heldOnce);
    EXPECT_TRUE(renderedAtSustainLevel);
}
