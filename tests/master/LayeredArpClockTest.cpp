// The arpeggiator's clock voice: its groove player loops at span x clock
// beats whatever the pattern's own end, and the part's song position counts
// the clock's place in its loop. The notes it plays wait in their schedule
// for their own frames, in time order.
#include "ArpNoteSchedule.h"
#include "ArpStandInPart.h"
#include "Arpeggiator.h"
#include "GroovePlayer.h"
#include "LayeredArpHost.h"
#include "LayeredTestPart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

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

TEST(LayeredArpClock, SongPositionIsThePartsOwnWhereverTheClockIsInItsLoop)
{
    // The part's position already follows the song (the master hands it the
    // host's at every block): the arpeggiator clock's place in its loop must
    // not be added on top, or everything timed by it runs at twice the pace.
    auto part = clockPart(8, 4);
    EXPECT_FLOAT_EQ(part->getSongPosition(), part->RhEngine::getSongPosition());
    part->send(0x90, 60, 100);
    GroovePlayer* player = part->findArpVoicePlayer();
    ASSERT_NE(player, nullptr);
    int rendered = 0;
    for (const int blocks : {100, 250, 400}) {
        SCOPED_TRACE(blocks);
        for (; rendered < blocks; ++rendered)
            part->renderBlock();
        ASSERT_GT(player->getPlayPosition(), 0.0f);
        EXPECT_FLOAT_EQ(part->getSongPosition(), part->RhEngine::getSongPosition());
    }
}

TEST(LayeredArpClock, AFreshPartHoldsTheArpeggiatorsDefaults)
{
    LayeredTestPart part;
    ParamDefinitionTable& table = ArpParamBlock::table();
    for (int k = 0; k < ArpParamBlock::kParameterCount; ++k) {
        SCOPED_TRACE(table.shortKeys->textAt(k));
        // The part sets its swing while it starts, and a swing setting
        // always turns the feel groove off.
        if (k == ArpParamBlock::kFeelGroove) {
            EXPECT_EQ(part.getParameter(ArpParamBlock::kBaseIndex + k), 0.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(part.getParameter(ArpParamBlock::kBaseIndex + k), table.defaultAt(k));
    }
    // Full gate and the normal speed: what a musician hears when switching it on.
    EXPECT_FLOAT_EQ(part.getParameter(RhLayeredSynth::kArpLength), 1.0f);
    EXPECT_FLOAT_EQ(part.getParameter(RhLayeredSynth::kArpSpeed), 0.5f);
}

TEST(LayeredArpClock, AChordPlayedWhileItIsOnIsHeldByTheOneArpeggiatorVoice)
{
    auto part = clockPart(8, 8);
    for (const int key : {64, 60, 67})
        part->send(0x90, key, 100);
    part->renderBlock();
    int32_t pairs[2 * 14];
    ASSERT_EQ(part->collectHeldChord(pairs, 14, 1), 3);
    EXPECT_EQ(pairs[0], 60);
    EXPECT_EQ(pairs[2], 64);
    EXPECT_EQ(pairs[4], 67);
    // Releasing a key takes it out of the chord; the clock plays on.
    part->send(0x80, 64, 0);
    part->renderBlock();
    ASSERT_EQ(part->collectHeldChord(pairs, 14, 1), 2);
    EXPECT_EQ(pairs[0], 60);
    EXPECT_EQ(pairs[2], 67);
    EXPECT_NE(part->findArpVoicePlayer(), nullptr);
}

// Notes come due in frame order over the passes they fall in; on one frame an
// earlier step's note-off comes before the next step's note-on of the same key,
// as they were scheduled; a new arpeggio drops what has not started and ends
// what sounds at once; a full room refuses.
TEST(ArpNoteSchedule, NotesComeDueOnTheirFramesInTheOrderTheyWereScheduled)
{
    ArpNoteSchedule schedule;
    schedule.add(100, 0x90, 60, 100);
    schedule.add(300, 0x80, 60, 0);
    schedule.add(300, 0x90, 60, 90);
    schedule.add(50, 0x90, 64, 80);
    struct Due { int frame; int status; int note; };
    const auto take = [&](int frames) {
        std::vector<Due> out;
        ArpScheduledNote n;
        while (schedule.takeDue(frames, n))
            out.push_back({n.frame, n.status, n.note});
        schedule.advance(frames);
        return out;
    };
    const std::vector<Due> first = take(128);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].frame, 50);
    EXPECT_EQ(first[0].note, 64);
    EXPECT_EQ(first[1].frame, 100);
    EXPECT_EQ(first[1].note, 60);
    EXPECT_TRUE(take(100).empty()) << "frame 300 lies in the pass after";
    const std::vector<Due> third = take(128);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0].frame, 72);
    EXPECT_EQ(third[0].status, 0x80);
    EXPECT_EQ(third[1].frame, 72);
    EXPECT_EQ(third[1].status, 0x90);
    EXPECT_EQ(schedule.count(), 0);

    schedule.add(10, 0x90, 67, 100);
    schedule.add(500, 0x80, 67, 0);
    schedule.add(600, 0x90, 69, 100);
    schedule.dropNoteOnsAndEndNotes();
    ASSERT_EQ(schedule.count(), 1);
    EXPECT_EQ(schedule.at(0).status, 0x80);
    EXPECT_EQ(schedule.at(0).frame, 0);
    schedule.clear();

    for (int i = 0; i < ArpNoteSchedule::kCapacity; ++i)
        ASSERT_TRUE(schedule.add(i, 0x90, 60, 100));
    EXPECT_FALSE(schedule.add(0, 0x80, 60, 0));
    EXPECT_EQ(schedule.refused(), 1);
}
