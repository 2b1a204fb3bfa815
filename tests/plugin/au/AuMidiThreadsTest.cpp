// Notes sent through the unit's MIDI call from one thread while another
// renders: every note is heard exactly once, counted as onsets in the rendered
// output by numpy.
#include "AuTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

TEST(AudioUnitMidiThreads, EveryNoteSentWhileRenderingIsHeardExactlyOnce)
{
    ScopedStore store;
    auto unit = initialisedUnit();
    RecordingMaster* master = unit->recording();
    ASSERT_NE(master, nullptr);
    master->burstsOn = true;

    constexpr int kNotes = 150;
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread producer([&] {
        for (int n = 0; n < kNotes; ++n) {
            unit->MIDIEvent(0x90, static_cast<std::uint32_t>(36 + n % 60), 100, static_cast<std::uint32_t>(n % 100));
            unit->MIDIEvent(0x80, static_cast<std::uint32_t>(36 + n % 60), 0, 120);
            // A few notes per block at most, so that the bursts stay apart;
            // the sends still race the renders.
            const int seen = rendered.load();
            if (n % 3 == 2)
                while (rendered.load() == seen)
                    std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> output;
    output.reserve(1 << 20);
    double time = 0.0;
    auto renderBlock = [&] {
        HostBuffers buffers(128);
        std::uint32_t flags = 0;
        ASSERT_EQ(unit->DoRender(&flags, sampleTime(time), 0, 128, &buffers.list), kAuNoErr);
        time += 128.0;
        ++rendered;
        output.insert(output.end(), buffers.left.begin(), buffers.left.end());
    };
    while (!done.load())
        renderBlock();
    producer.join();
    renderBlock();  // what came after the last render
    renderBlock();

    EXPECT_EQ(unit->droppedEvents(), 0u);
    EXPECT_EQ(master->crowded, 0) << "more notes in one block than the bursts can show apart";
    const std::string file = brastel::test::makeTempDir("onsets") + "/out.f32";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(output.data()),
                  static_cast<std::streamsize>(output.size() * sizeof(float)));
    }
    std::string counted;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tests/plugin/scripts/count_onsets.py") +
                                            "' '" + file + "' 4",
                                        &counted),
              0);
    EXPECT_EQ(std::stoi(counted), kNotes);
}
