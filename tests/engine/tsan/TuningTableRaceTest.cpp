// The master changes a part's tuning (its reference pitch, a scale read
// again) on its own thread while the part renders pitch bends, which read the
// tuning table twice to make a playback ratio. The table is written only as a
// whole and only under the part's document lock: ThreadSanitizer sees no race
// and no bend ever mixes two tables.
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VstEventRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

class RenderingPart : public SynthEngine {
public:
    RenderingPart()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
    }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
};

// A pitch bend on channel 1 (14-bit value), handed in and rendered as a host
// does on its audio thread.
void bendAndRender(RenderingPart& part, int value)
{
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = sizeof event;
    event.midiData[0] = static_cast<char>(0xE0);
    event.midiData[1] = static_cast<char>(value & 0x7F);
    event.midiData[2] = static_cast<char>((value >> 7) & 0x7F);
    struct {
        std::int32_t numEvents;
        std::intptr_t reserved;
        VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&event)}};
    part.processEvents(reinterpret_cast<VstEvents*>(&list));
    part.render(nullptr, 128, 1.0f, 0.0f, 0, 0);
}

} // namespace

TEST(TuningTableRace, TheMastersTuningWritesNeverMeetARenderedBend)
{
    RenderingPart part;
    // A bend range of two semitones up ("bend up" at choice 2).
    part.setParameter(2508, 0, 0, indexToParameterValue(2));
    // The first render after the part was made skips its block, as after
    // any document read.
    part.render(nullptr, 128, 1.0f, 0.0f, 0, 0);
    // The ratio of a full bend up, as the part computes it at rest.
    bendAndRender(part, 16383);
    const double up = part.playbackRatio();
    ASSERT_GT(up, 1.01) << "a full bend raises the pitch";
    bendAndRender(part, 8192);
    ASSERT_NEAR(part.playbackRatio(), 1.0, 1e-9);

    std::atomic<bool> done{false};
    std::atomic<long> bends{0}, torn{0};
    std::thread audio([&] {
        for (long i = 0; !done.load(std::memory_order_acquire); ++i) {
            bendAndRender(part, i % 2 ? 16383 : 8192);
            // A skipped block leaves the last ratio; anything else than one of
            // the two ratios came from a table changed between its two reads.
            const double ratio = part.playbackRatio();
            if (std::fabs(ratio - 1.0) > 1e-6 && std::fabs(ratio - up) > 1e-6)
                torn.fetch_add(1, std::memory_order_relaxed);
            bends.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int changes = 0;
    while (std::chrono::steady_clock::now() < end || bends.load() < 50) {
        part.setReferencePitch(changes % 2 ? 442.0f : 438.0f);
        part.loadTuningFile("", 0);
        ++changes;
    }
    done.store(true, std::memory_order_release);
    audio.join();
    part.setReferencePitch(442.0f);
    std::printf("%d tuning changes beside %ld rendered bends\n", changes, bends.load());
    EXPECT_GT(changes, 10);
    EXPECT_EQ(torn.load(), 0) << "bends computed from a table half changed";
    EXPECT_NEAR(part.tuning().referenceFrequency(), 442.0f, 1e-3f);
}
