// The arpeggiator played by the audio thread (inside the part's lock, taken
// by try-lock as the part's render does) while the editor replaces the
// pattern, saves it and runs recordings: every step reads a whole sequence,
// and the recording's fields change hands only under the lock.
#include "../ArpTestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The audio loop below takes this same mutex by try_lock, so whatever the arpeggiator does between
// lockEngine and unlockEngine excludes a step. The mutex is not recursive: code that already holds
// it must not reach lockEngine again.
class LockingHost : public ArpTestHost {
public:
    void lockEngine() override
    {
        mutex.lock();
        // Counted after the mutex is taken, so the increment is guarded by it.
        ++locks;
    }
    void unlockEngine() override { mutex.unlock(); }
    float arpSongPosition() override { return position.load(); }

    std::mutex mutex;
    // Atomic because the test moves the position without holding the mutex.
    std::atomic<float> position{0.0f};
};

TEST(ArpeggiatorThreads, PatternSwapsAndRecordingsBesideTheSteps)
{
    LockingHost host;
    host.setChoice(kArpMode, kArpModeUpDown);
    host.setChoice(kArpClock, 4);
    host.hold({60, 64, 67, 71});
    Arpeggiator arp(&host);
    installPattern(arp, makePattern({2, 57, 96, 0}, 1152, 4608, {}, {0.5f, -1.0f, -1.0f, 0.2f}));

    host.playerStep = ArpPlayerStep{0, 57 - Arpeggiator::kValueBias, 6000.0f, 5000.0f};
    std::atomic<bool> stop{false};
    std::atomic<long> steps{0};
    std::thread audio([&] {
        int i = 0;
        while (!stop.load()) {
            // A failed try leaves i and steps alone, so steps counts just the passes that held the
            // lock.
            if (!host.mutex.try_lock())
                continue;
            const SliceSequence& pattern = arp.workingSequence();
            // The last entry is left out of the walk, and the check on count keeps i % count from
            // dividing by zero.
            const int count = pattern.count() - 1;
            if (count > 0) {
                const SliceSequenceStep* s = pattern.stepAt(i % count);
                if (s->sliceIndex > -400 && s->sliceIndex < 0)   // a whole step of some pattern
                    arp.onPlayerEvent(2, -s->sliceIndex, 100, 6000.0f, 0.25f * i, 6000.0f * (i % count), 0);
                else
                    ADD_FAILURE() << "step value " << s->sliceIndex;
            }
            if (i % 7 == 0)
                arp.catchLateNote();
            if (host.started.size() > 4000)
                host.started.clear();
            if (host.curve.size() > 4000)
                host.curve.clear();
            host.stopModes.clear();
            host.mutex.unlock();
            ++i;
            steps.fetch_add(1);
        }
    });

    for (int round = 0; round < 60; ++round) {
        std::vector<int> values;
        // Lengths run from 4 to 8, so a swap also changes the step count. Round 1 gives -5, -4,
        // 57, -2, -1.
        for (int k = 0; k < 4 + round % 5; ++k)
            values.push_back((round + k) % 3 == 0 ? 57 : (round * 7 + k) % 30 - 12);
        arp.setPatternSteps(makePattern(values, 1152, 4608, {}, {0.3f}), round % 2 == 0, false);
        saveArpElement(arp);
        if (round % 10 == 0)
            arp.startRecording(nullptr, 1);
        // The position climbs from 0 to 4.5 over ten rounds, between a recording's start and its
        // reset.
        host.position.store(0.5f * static_cast<float>(round % 10));
        arp.pollRecording(nullptr);
        if (round % 10 == 9)
            arp.resetRecording();
        std::this_thread::yield();
    }
    // The 60 rounds may end before the audio thread has run much, so wait for its 200 passes.
    while (steps.load() < 200)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_GE(steps.load(), 200);
}

} // namespace
