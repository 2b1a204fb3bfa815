// The product module in a host that plays it live: loaded through its entry
// point, rendering on an audio thread while the host's main thread calls idle
// every 10 ms (or never), the state restored beside the rendering. What it
// plays is written out and measured by numpy.
#include "RenderState.h"
#include "TestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using Clock = std::chrono::steady_clock;

const std::string kModule = BRASTEL_MODULE;

std::string bundleFolder() { return kModule.substr(0, kModule.rfind("/Contents/")); }

// The factory files installed into this test's data folder, as the installer does.
bool installFactoryData()
{
    std::string said;
    return runCommand("bash '" + sourcePath("tools/install-data") + "' '" + bundleFolder() + "' 2>&1", &said) == 0;
}

std::vector<double> numbers(const std::string& json) { return brastel::test::numbersInList(json); }

// A host that plays the module live. The audio thread renders blocks at the
// pace of the clock (or faster when the module is slower than that) and
// records the first output; notes queued by the main thread go out with the
// next block, whose first frame is remembered.
class LiveHost {
public:
    static constexpr int kMaxEvents = 64;

    explicit LiveHost(float rate = 44100.0f, int block = 128) : rate_(rate), block_(block) {}
    ~LiveHost() { stopAudio(); }

    bool load() { return host.load(kModule.c_str()); }

    void startAudio(double seconds)
    {
        recording_.assign(static_cast<size_t>(seconds * rate_) + static_cast<size_t>(block_), 0.0f);
        frames_.store(0);
        running_.store(true);
        audio_ = std::thread([this] { audioLoop(); });
    }
    void stopAudio()
    {
        running_.store(false);
        if (audio_.joinable())
            audio_.join();
    }
    // The frame at which the audio thread has arrived.
    long framesRendered() const { return frames_.load(); }
    bool finished() const { return !running_.load(); }

    // Queues MIDI bytes for the next block; answers nothing, the frame of
    // delivery is in deliveredAt() once the block went out.
    void send(int status, int data1, int data2)
    {
        std::lock_guard<std::mutex> guard(eventsMutex_);
        if (queued_ < kMaxEvents)
            waiting_[queued_++] = {status, data1, data2};
        delivered_.store(-1);
    }
    long deliveredAt() const { return delivered_.load(); }
    long waitUntilDelivered()
    {
        while (delivered_.load() < 0 && running_.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return delivered_.load();
    }

    // The main thread's idle calls every 10 ms until the audio thread has
    // rendered `frames` (or for `ms` milliseconds when frames is 0).
    void idleUntil(long frames, int ms = 0, bool idle = true)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        while (frames ? framesRendered() < frames && running_.load() : Clock::now() < end) {
            if (idle) {
                host.dispatch(kPluginIdle);
                ++idleCalls;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The recording as a raw file of floats.
    std::string save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(recording_.data()),
                  static_cast<std::streamsize>(std::min<size_t>(static_cast<size_t>(frames_.load()),
                                                                recording_.size()) *
                                               sizeof(float)));
        return path;
    }
    std::string measure(const std::string& path, const std::string& args) const
    {
        std::string out;
        runCommand("/usr/bin/python3 '" + sourcePath("tests/plugin/scripts/live_measure.py") + "' '" + path + "' " +
                       std::to_string(static_cast<int>(rate_)) + " " + args + " 2>&1",
                   &out);
        return out;
    }

    VstHost host;
    int idleCalls = 0;

private:
    struct Bytes {
        int status, data1, data2;
    };

    void audioLoop()
    {
        std::vector<float> scratch(static_cast<size_t>(block_) * 16, 0.0f);
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = scratch.data() + static_cast<size_t>(i * block_);
        VstMidiEvent events[kMaxEvents];
        struct {
            std::int32_t numEvents;
            std::intptr_t reserved;
            VstEvent* events[kMaxEvents];
        } list{};
        const Clock::time_point start = Clock::now();
        long frame = 0;
        while (running_.load() && static_cast<size_t>(frame + block_) <= recording_.size()) {
            int count = 0;
            if (eventsMutex_.try_lock()) {
                for (; count < queued_; ++count) {
                    VstMidiEvent& e = events[count];
                    std::memset(&e, 0, sizeof e);
                    e.type = kVstMidiEventType;
                    e.byteSize = sizeof e;
                    e.midiData[0] = static_cast<char>(waiting_[count].status);
                    e.midiData[1] = static_cast<char>(waiting_[count].data1);
                    e.midiData[2] = static_cast<char>(waiting_[count].data2);
                    list.events[count] = reinterpret_cast<VstEvent*>(&e);
                }
                queued_ = 0;
                eventsMutex_.unlock();
            }
            if (count > 0) {
                list.numEvents = count;
                host.processEvents(reinterpret_cast<VstEvents*>(&list));
                delivered_.store(frame);
            }
            host.processReplacing(nullptr, outputs, block_);
            std::memcpy(&recording_[static_cast<size_t>(frame)], outputs[0], sizeof(float) * static_cast<size_t>(block_));
            frame += block_;
            frames_.store(frame);
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long>(frame * 1e6 / rate_)));
        }
        running_.store(false);
    }

    float rate_;
    int block_;
    std::vector<float> recording_;
    std::atomic<long> frames_{0};
    std::atomic<bool> running_{false};
    std::atomic<long> delivered_{-1};
    std::mutex eventsMutex_;
    Bytes waiting_[kMaxEvents];
    int queued_ = 0;
    std::thread audio_;
};

struct ModuleFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(installFactoryData());
        dir = makeTempDir("live");
    }
    std::string dir;
};

std::string chunkOf(VstHost& host)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
    return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
}

} // namespace

TEST_F(ModuleFixture, AFreshInstancePlaysAfterTheHostsFirstResume)
{
    LiveHost live;
    ASSERT_TRUE(live.load()) << live.host.error();
    live.host.startPlaying(44100.0f, 128);
    EXPECT_EQ(live.host.idleRequests, 1) << "the first resume asks for idle calls";
    live.startAudio(1.2);
    live.idleUntil(4410);
    live.send(0x90, 69, 100);
    const long on = live.waitUntilDelivered();
    live.idleUntil(on + 44100);
    live.stopAudio();
    const std::string raw = live.save(dir + "/fresh.raw");
    const double from = on / 44100.0 + 0.2, to = on / 44100.0 + 0.9;
    const std::vector<double> tone =
        numbers(live.measure(raw, "tone " + std::to_string(from) + " " + std::to_string(to)));
    ASSERT_EQ(tone.size(), 2u);
    std::printf("A4 of a fresh instance: %.2f Hz at %.1f dBFS\n", tone[0], tone[1]);
    EXPECT_NEAR(tone[0], 440.0, 1.0);
    EXPECT_GT(tone[1], -30.0);
}

TEST_F(ModuleFixture, AStateRestoredBeforeTheFirstResumeIsWhatPlays)
{
    // The default multi with part 0 (MIDI channel 1) muted, restored before
    // the host's first resume: the initial multi must not replace it.
    std::string state;
    {
        LiveHost maker;
        ASSERT_TRUE(maker.load()) << maker.host.error();
        state = chunkOf(maker.host);
    }
    const size_t mute = state.find("pMute0=\"00000000\"");
    ASSERT_NE(mute, std::string::npos);
    state.replace(mute, std::strlen("pMute0=\"00000000\""), "pMute0=\"3f800000\"");

    LiveHost live;
    ASSERT_TRUE(live.load()) << live.host.error();
    live.host.dispatch(kPluginOpen);
    ASSERT_EQ(live.host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 1);
    live.host.startPlaying(44100.0f, 128);
    EXPECT_NE(chunkOf(live.host).find("pMute0=\"3f800000\""), std::string::npos);
    live.startAudio(0.8);
    live.idleUntil(4410);
    live.send(0x90, 69, 100);
    const long on = live.waitUntilDelivered();
    live.idleUntil(on + 22050);
    live.stopAudio();
    const std::string raw = live.save(dir + "/muted.raw");
    const std::vector<double> tone = numbers(live.measure(
        raw, "tone " + std::to_string(on / 44100.0 + 0.05) + " " + std::to_string(on / 44100.0 + 0.45)));
    ASSERT_EQ(tone.size(), 2u);
    EXPECT_LT(tone[1], -80.0) << "the muted part stays silent";
}

TEST_F(ModuleFixture, ABuiltInPatchRestoredWhileRenderingPlaysAWholeChordAtOnce)
{
    LiveHost live;
    ASSERT_TRUE(live.load()) << live.host.error();
    live.host.startPlaying(44100.0f, 128);
    std::string state, why;
    ASSERT_TRUE(patchStateFromFile(bundleFolder() + "/Contents/Resources/Patches/Built-in Synth.prt_brs",
                                   chunkOf(live.host), state, why))
        << why;
    // First the same with part 0 at the least polyphony (7 voices), in force
    // after a few idle calls.
    std::string few = state;
    const size_t poly = few.find("poly=\"3f800000\"");
    ASSERT_NE(poly, std::string::npos);
    few.replace(poly, std::strlen("poly=\"3f800000\""), "poly=\"00000000\"");
    live.startAudio(2.0);
    ASSERT_EQ(live.host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(few.size()), few.data()), 1);
    live.idleUntil(8820);
    ASSERT_EQ(live.host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 1);
    // At once, without another idle call: twelve keys over an octave and a half.
    const int keys[12] = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67};
    for (int key : keys)
        live.send(0x90, key, 100);
    const long on = live.waitUntilDelivered();
    live.idleUntil(on + 26460, 0, false);
    live.stopAudio();
    const std::string raw = live.save(dir + "/chord.raw");
    std::string hz;
    for (int key : keys)
        hz += " " + std::to_string(440.0 * std::pow(2.0, (key - 69) / 12.0));
    const std::vector<double> levels = numbers(live.measure(
        raw, "chord " + std::to_string(on / 44100.0 + 0.1) + " " + std::to_string(on / 44100.0 + 0.55) + hz));
    ASSERT_EQ(levels.size(), 12u);
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = 0.5 * (sorted[5] + sorted[6]);
    int near = 0;
    for (double l : levels)
        near += std::fabs(l - median) <= 10.0 ? 1 : 0;
    std::printf("chord fundamentals within 10 dB of their median: %d of 12\n", near);
    EXPECT_EQ(near, 12) << "levels " << ::testing::PrintToString(levels);
}
