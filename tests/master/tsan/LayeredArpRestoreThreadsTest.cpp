// A layered part renders its arpeggiator on the audio thread, whose parameter
// pass hands the pattern to the clock ("ArpLen", the restore's "ArpTrigger"
// companion), while the main thread does what a patch read leaves to it: a
// new pattern put into play, the span applied to it, the saved steps brought
// back. Every writer of the pattern and of the clock's loop on the main
// thread holds what the render's pass holds: no data race, the render keeps
// playing steps, and afterwards the clock plays the pattern put in last.
#include "../ArpStandInPart.h"
#include "../LayeredTestPart.h"
#include "Arpeggiator.h"
#include "GroovePlayer.h"
#include "LayeredArpHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kTicksPerQuarter = 960;

// `steps` half-beat steps of transpositions 0, 1, 2 ...
SliceSequence halfBeatSteps(int steps)
{
    std::vector<int> values;
    for (int i = 0; i < steps; ++i)
        values.push_back(i % 12);
    return makePattern(values, kTicksPerQuarter / 2, kTicksPerQuarter);
}

} // namespace

TEST(LayeredArpRestoreThreads, ThePatternsMainThreadWritersNeverMeetTheRendersClockHandOver)
{
    LayeredTestPart part;
    part.setValue(RhLayeredSynth::kArpOnOff, 1.0f);
    part.setChoice(RhLayeredSynth::kArpClock, 3);  // half a beat
    part.setChoice(RhLayeredSynth::kArpSpan, 8);
    part.setChoice(RhLayeredSynth::kArpPlay, 0);
    part.setValue(RhLayeredSynth::kArpSpeed, 0.5f);
    Arpeggiator& arp = *part.arpeggiator();
    arp.setPatternSteps(halfBeatSteps(8), true, false);
    // Written as a patch save does: the pattern in play and kept as the saved steps.
    ASSERT_FALSE(writeArpElement(arp).empty());
    ASSERT_TRUE(arp.hasSavedSteps());
    // The held key starts the clock voice before the threads meet.
    part.send(0x90, 60, 100);
    part.renderBlock();
    ASSERT_NE(part.findArpVoicePlayer(), nullptr);

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        for (long i = 0; !done.load(std::memory_order_acquire); ++i) {
            // A modulated or automated gate: the render's pass hands the
            // pattern to the clock again.
            if (i % 3 == 0)
                part.setParameter(RhLayeredSynth::kArpLength, 0, 0, 0.3f + 0.1f * static_cast<float>(i % 5));
            part.renderBlock();
            blocks.fetch_add(1, std::memory_order_release);
        }
    });

    // A restore's main-thread reactions, many times over, and beside a few
    // hundred rendered blocks however the two threads are scheduled.
    int lastSteps = 0;
    for (int round = 0; round < 150 || blocks.load(std::memory_order_acquire) < 300; ++round) {
        lastSteps = 4 + round % 9;
        // The pattern a patch brings, put into play when its read returns.
        arp.setPatternSteps(halfBeatSteps(lastSteps), round % 2 == 0, false);
        arp.swapPendingEdit(false);
        // Its span, applied by the main thread after the render's pass asked for it.
        part.setParameter(RhLayeredSynth::kArpSpan, 0, 0, indexToParameterValue(2 + round % 6));
        part.runMainThreadTasks();
        // The saved steps asked back now and then: the render's pass raises the task.
        if (round % 10 == 5)
            arp.requestRestore();
        part.runMainThreadTasks();
        std::this_thread::yield();
    }
    // The last pattern in play again, with a span the render has handed over.
    arp.setPatternSteps(halfBeatSteps(lastSteps), false, false);
    arp.swapPendingEdit(false);
    part.setParameter(RhLayeredSynth::kArpSpan, 0, 0, indexToParameterValue(lastSteps));
    const long from = blocks.load(std::memory_order_acquire);
    while (blocks.load(std::memory_order_acquire) < from + 4) {
        part.runMainThreadTasks();
        std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    part.runMainThreadTasks();
    part.renderBlock();

    EXPECT_EQ(arp.workingSequence().count() - 1, lastSteps);
    GroovePlayer* player = part.findArpVoicePlayer();
    ASSERT_NE(player, nullptr);
    // The running clock holds the last pattern and loops at span x clock beats.
    EXPECT_FLOAT_EQ(part.arpHost()->playerLengthBeats(), 0.5f * static_cast<float>(lastSteps));
    ASSERT_NE(player->embeddedLoop().sequence, nullptr);
    EXPECT_EQ(player->embeddedLoop().sequence->count() - 1, lastSteps);
    // A key played again starts the clock over it: every step of it.
    part.send(0x80, 60, 0);
    part.renderBlock();
    part.send(0x90, 60, 100);
    part.renderBlock();
    player = part.findArpVoicePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->hitCount(), lastSteps);
}
