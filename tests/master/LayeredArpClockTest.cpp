// The arpeggiator's clock voice: its groove player loops at span x clock
// beats whatever the pattern's own end, and the part's song position counts
// the clock's place in its loop.
#include "ArpStandInPart.h"
#include "Arpeggiator.h"
#include "GroovePlayer.h"
#include "LayeredArpHost.h"
#include "LayeredTestPart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kTicksPerQuarter = 960;

// A part whose played key starts the clock over a pattern of `steps` half-beat
// steps (the pattern in play, no edit pending), spanning `span` of them.
std::unique_ptr<LayeredTestPart> clockPart(int steps, int span)
{
    auto part = std::make_unique<LayeredTestPart>();
    part->setValue(RhLayeredSynth::kArpOnOff, 1.0f);
    part->setChoice(RhLayeredSynth::kArpClock, 3);  // half a beat
    part->setChoice(RhLayeredSynth::kArpSpan, span);
    part->setChoice(RhLayeredSynth::kArpPlay, 0);
    part->setValue(RhLayeredSynth::kArpSpeed, 0.5f);  // rate 1
    Arpeggiator& arp = *part->arpeggiator();
    EXPECT_FLOAT_EQ(arp.getClockBeats(), 0.5f);
    arp.setPatternSteps(makePattern(std::vector<int>(static_cast<size_t>(steps), 0), kTicksPerQuarter / 2,
                                    kTicksPerQuarter),
                        true, false);
    // Writing the patch puts the pending edit into play.
    EXPECT_FALSE(writeArpElement(arp).empty());
    EXPECT_FALSE(arp.editPending());
    return part;
}

} // namespace

TEST(LayeredArpClock, TheClockLoopsAtSpanTimesClockBeats)
{
    struct Case {
        int steps;
        int span;
        float loopEnd;  // frames: span x 0.5 beat at 120 BPM
    };
    const Case cases[] = {{8, 4, 44100.0f}, {8, 8, 88200.0f}, {4, 6, 66150.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps, span " + std::to_string(c.span));
        auto part = clockPart(c.steps, c.span);
        part->send(0x90, 60, 100);
        GroovePlayer* player = part->findArpVoicePlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->status(), 0);
        ASSERT_EQ(player->hitCount(), c.steps);
        EXPECT_FLOAT_EQ(part->arpHost()->playerLengthBeats(), c.span * 0.5f);
        EXPECT_FLOAT_EQ(player->hitAt(c.steps)->start, c.loopEnd);

        // 3/4 of a loop and more: the clock is back at the loop's start.
        const int blocks = static_cast<int>(c.loopEnd * 1.25f) / 128;
        for (int b = 0; b < blocks; ++b)
            part->renderBlock();
        const float played = 128.0f * blocks;
        EXPECT_EQ(player->cycleCount(), 1);
        EXPECT_NEAR(player->getPlayPosition(), played - c.loopEnd, 2.0f);

        // A clock update (here through "ArpLen") hands the length over again.
        part->setChoice(RhLayeredSynth::kArpSpan, 2);
        part->arpeggiator()->updateClock(false);
        EXPECT_FLOAT_EQ(player->hitAt(c.steps)->start, 22050.0f);
    }
}

TEST(LayeredArpClock, SongPositionAddsTheClocksPlaceInItsLoop)
{
    auto part = clockPart(8, 4);
    // No clock voice: the part's own position.
    EXPECT_FLOAT_EQ(part->getSongPosition(), part->RhEngine::getSongPosition());
    part->send(0x90, 60, 100);
    ASSERT_NE(part->findArpVoicePlayer(), nullptr);
    // A clock at its loop start adds nothing.
    EXPECT_FLOAT_EQ(part->getSongPosition(), part->RhEngine::getSongPosition());

    struct Step {
        int blocks;            // rendered before looking
        float expectedFrames;  // the clock's place in its 44100-frame loop
    };
    const Step steps[] = {{100, 12800.0f}, {250, 32000.0f}, {400, 51200.0f - 44100.0f}};
    int rendered = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.blocks);
        for (; rendered < s.blocks; ++rendered)
            part->renderBlock();
        const float tempo = part->RhEngine::getTempo();
        ASSERT_GT(tempo, 0.0f);
        // frames / rate in seconds, x tempo / 60 in beats.
        const float expected = s.expectedFrames / kRate * tempo / 60.0f;
        EXPECT_NEAR(part->getSongPosition() - part->RhEngine::getSongPosition(), expected, 1e-4f);
    }
}
