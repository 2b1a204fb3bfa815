// The host restores a state every 100 ms (or straight after the previous one
// when a restore takes longer, as it does under the race detector) for ten
// seconds while its audio thread renders and its main thread calls idle every
// 10 ms: no data race, the audio thread keeps rendering through every restore,
// and afterwards the state restored last is the one in force and it plays.
#include "TestSupport.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string chunkOf(VstHost& host)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
}

// The audio thread: blocks of 128 frames at the pace of 44.1 kHz, the
// note-ons the main thread queued in the next block, the loudest sample of
// output 0 since the last note.
class AudioThread {
public:
    explicit AudioThread(VstHost& host) : host_(host) {}
    ~AudioThread() { stop(); }
    void start()
    {
        running_.store(true);
        thread_ = std::thread([this] { loop(); });
    }
    void stop()
    {
        running_.store(false);
        if (thread_.joinable())
            thread_.join();
    }
    void noteOn(int key) { pendingKey_.store(key); }
    float peakSinceNote() const { return peak_.load(); }
    long blocks() const { return blocks_.load(); }

private:
    void loop()
    {
        constexpr int kBlock = 128;
        std::vector<float> scratch(static_cast<size_t>(kBlock) * 16, 0.0f);
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = scratch.data() + static_cast<size_t>(i * kBlock);
        VstMidiEvent event;
        struct {
            std::int32_t numEvents;
            std::intptr_t reserved;
            VstEvent* events[1];
        } list{};
        const Clock::time_point begin = Clock::now();
        long frame = 0;
        while (running_.load()) {
            const int key = pendingKey_.exchange(-1);
            if (key >= 0) {
                std::memset(&event, 0, sizeof event);
                event.type = kVstMidiEventType;
                event.byteSize = sizeof event;
                event.midiData[0] = static_cast<char>(0x90);
                event.midiData[1] = static_cast<char>(key);
                event.midiData[2] = 100;
                list.numEvents = 1;
                list.events[0] = reinterpret_cast<VstEvent*>(&event);
                host_.processEvents(reinterpret_cast<VstEvents*>(&list));
                peak_.store(0.0f);
            }
            host_.processReplacing(nullptr, outputs, kBlock);
            float peak = peak_.load();
            for (int i = 0; i < kBlock; ++i)
                peak = std::max(peak, std::fabs(outputs[0][i]));
            peak_.store(peak);
            frame += kBlock;
            ++blocks_;
            std::this_thread::sleep_until(begin + std::chrono::microseconds(frame * 1000000L / 44100));
        }
    }

    VstHost& host_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int> pendingKey_{-1};
    std::atomic<float> peak_{0.0f};
    std::atomic<long> blocks_{0};
};

// The factory files of the bundle in this test's data folder, as the
// installer puts them there: the default multi is what a fresh instance plays.
bool installFactoryData() { return brastel::test::installFactoryDataOf(BRASTEL_BUNDLE); }

// The installed files go again when the test ends, so that the tests after it
// in the same process start from an empty data folder as before.
struct InstalledFactoryData {
    ~InstalledFactoryData()
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data && *data)
            brastel::test::runCommand("rm -rf '" + std::string(data) + "/Quillmont/MORVA/Brastel/Defaults' '" +
                                      std::string(data) + "/Quillmont/MORVA/Brastel/Settings Library'");
    }
};

} // namespace

TEST(ChunkRestoreSoak, StatesRestoredEvery100MsBesideTheRenderingLeaveTheLastInForce)
{
    const InstalledFactoryData installed;
    ASSERT_TRUE(installFactoryData());
    VstHost host;
    ASSERT_TRUE(host.start([](VstHostCallback callback) { return startVexoPlugin(callback); })) << host.error();
    host.startPlaying(44100.0f, 128);
    // Two states that differ in the master gain and in whether part 0
    // (MIDI channel 1) is muted; the last one restored plays.
    const std::string loud = chunkOf(host);
    const std::string gainKey = "gain=\"3f400000\"";
    const std::string muteKey = "pMute0=\"00000000\"";
    ASSERT_NE(loud.find(gainKey), std::string::npos);
    ASSERT_NE(loud.find(muteKey), std::string::npos);
    std::string quiet = loud;
    quiet.replace(quiet.find(gainKey), gainKey.size(), "gain=\"3f000000\"");
    quiet.replace(quiet.find(muteKey), muteKey.size(), "pMute0=\"3f800000\"");

    AudioThread audio(host);
    audio.start();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    Clock::time_point nextRestore = Clock::now();
    int restores = 0;
    int restoresBesideRendering = 0;
    // Ten seconds, and at least three restores however slow the build.
    while (Clock::now() < end || restores < 3) {
        if (Clock::now() >= nextRestore) {
            const std::string& state = restores % 2 == 0 ? quiet : loud;
            const long before = audio.blocks();
            EXPECT_EQ(host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()),
                                    const_cast<char*>(state.data())),
                      1);
            // A restore that lasts more than a few blocks saw the audio
            // thread go on rendering, rather than wait for it.
            if (audio.blocks() > before)
                ++restoresBesideRendering;
            ++restores;
            nextRestore = std::max(nextRestore + std::chrono::milliseconds(100), Clock::now());
            // Keys now and then, so notes sound while states change.
            if (restores % 5 == 0)
                audio.noteOn(60 + restores % 12);
        }
        host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Quiet first, so that the loud state restored last has a change to make.
    if (restores % 2 == 0) {
        ASSERT_EQ(host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(quiet.size()),
                                const_cast<char*>(quiet.data())),
                  1);
    }
    ASSERT_EQ(host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(loud.size()), const_cast<char*>(loud.data())),
              1);
    host.dispatch(kPluginIdle);
    const std::string last = chunkOf(host);
    EXPECT_NE(last.find(gainKey), std::string::npos);
    EXPECT_NE(last.find(muteKey), std::string::npos);
    audio.noteOn(69);
    const long from = audio.blocks();
    while (audio.blocks() < from + 2 * 345) {
        host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.stop();
    std::printf("%d restores in 10 s, %d of them beside rendered blocks; %ld blocks rendered\n", restores,
                restoresBesideRendering, audio.blocks());
    EXPECT_GE(restores, 3);
    EXPECT_GE(restoresBesideRendering, restores / 2) << "the audio thread renders while a state is restored";
    EXPECT_GT(20.0f * std::log10(audio.peakSinceNote() + 1e-12f), -30.0f) << "the last state plays the note";
}
