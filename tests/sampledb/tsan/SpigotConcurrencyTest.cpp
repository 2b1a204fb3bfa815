// Concurrent attach, render, detach, deferred deletion and close on whole and
// streamed taps, run under ThreadSanitizer (CTest label "tsan"). The audio
// thread only ever tries the taps' mutexes; the control thread closes and
// reopens a tap under it, and the streaming pool loads and releases data.
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"
#include "TestSupport.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

std::string soxStereoSine(const std::string& name, double seconds)
{
    std::string path = brastel::test::makeTempDir("tsan") + "/" + name;
    std::string command = "sox -D -n -r 44100 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) +
                          " sine 440 sine 660 gain -3 2>/dev/null";
    EXPECT_EQ(brastel::test::runCommand(command), 0);
    return path;
}

} // namespace

TEST(SpigotConcurrency, AttachRenderDetachAndCloseRace)
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::configureSubPool(1, 2, "Streaming", 2);

    std::vector<float> data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (float)std::sin(i * 0.05);

    SampleFileSpigot whole;
    ASSERT_EQ(whole.setFromFloats(data.data(), 0, 20000, 5000, 9999, 440.0f, 44100.0f, 60), 0);
    SampleFileSpigot reopened;
    ASSERT_EQ(reopened.setFromFloats(data.data(), 0, 20000, 19999, 19999, 440.0f, 44100.0f, 60), 0);
    std::atomic<int32_t> counter{0};
    SampleFileSpigot streamed;
    int error = -1;
    SampleFile* file = openSampleFile(soxStereoSine("race.wav", 3.0).c_str(), &error);
    ASSERT_NE(file, nullptr) << error;
    // A half-second head, so that the readers need the background load.
    ASSERT_EQ(streamed.openFile(file, kSpigotStreamed, 0, 60, 440.0f, 1.0f, 0.5f, &counter), 0);

    SampleFileSpigot* taps[3] = {&whole, &streamed, &reopened};
    std::atomic<bool> stop{false};
    std::atomic<int> attaches[3] = {{0}, {0}, {0}};

    std::thread audio([&] {
        const int kReaders = 6;
        SpigotReader* readers[kReaders];
        for (SpigotReader*& r : readers)
            r = new SpigotReader;
        float outL[128], outR[128], pitch[128];
        for (float& p : pitch)
            p = 700.0f;
        unsigned step = 0;
        while (!stop.load()) {
            for (int i = 0; i < kReaders; ++i) {
                SpigotReader* r = readers[i];
                const unsigned phase = (step + (unsigned)i * 7) % 23;
                const unsigned which = (step + (unsigned)i) % 3;
                if (!r->getTap() && r->attach(taps[which], 2, 0, 0, 400.0f + 50.0f * (float)i, 44100.0f))
                    attaches[which].fetch_add(1);
                r->render(outL, outR, 128, phase % 2, pitch, 0.5f, 0.5f, phase % 3 == 0);
                if (phase == 5)
                    r->detach();
                if (phase == 11 && i == 0) {
                    // Replace the reader without waiting for its tap.
                    SpigotReader::deleteFromAudioThread(r);
                    readers[i] = new SpigotReader;
                }
            }
            ++step;
        }
        for (SpigotReader* r : readers)
            delete r;
    });

    std::thread control([&] {
        // At least 20 rounds, and more until the audio thread has attached to
        // every tap, however the threads are scheduled.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto everyTapAttached = [&] {
            for (const std::atomic<int>& n : attaches)
                if (n.load() == 0)
                    return false;
            return true;
        };
        for (int round = 0; round < 20 || (!everyTapAttached() && std::chrono::steady_clock::now() < deadline);
             ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            reopened.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            reopened.setFromFloats(data.data(), 0, 20000, 19999, 19999, 440.0f, 44100.0f, 60);
            SpigotReader::collectDeferredDeletes();
        }
    });

    control.join();
    stop.store(true);
    audio.join();
    SpigotReader::collectDeferredDeletes();
    for (const std::atomic<int>& n : attaches)
        EXPECT_GT(n.load(), 0);
    EXPECT_EQ(whole.countReaders(), 0);
    EXPECT_EQ(streamed.countReaders(), 0);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(streamed.close(), 1);
    EXPECT_EQ(whole.close(), 1);
}
