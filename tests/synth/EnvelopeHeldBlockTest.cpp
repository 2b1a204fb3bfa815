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
