// The product module in a host that plays it live: loaded through its entry
// point, rendering on an audio thread while the host's main thread calls idle
// every 10 ms (or never), the state restored beside the rendering. What it
// plays is written out and measured by numpy.
#include "FilledMultiWriter.h"
#include "RenderState.h"
#include "TestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using brastel::test::makeTempDir;
using brastel::test::installFactoryDataOf;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using Clock = std::chrono::steady_clock;

const std::string kModule = BRASTEL_MODULE;

std::string bundleFolder() { return kModule.substr(0, kModule.rfind("/Contents/")); }

// The factory files installed into this test's data folder, as the installer does.
bool installFactoryData() { return installFactoryDataOf(bundleFolder()); }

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
    // Queues a host parameter move, made by the audio thread just before the
    // next block, as a host plays back an automation lane.
    void automate(int index, float value)
    {
        std::lock_guard<std::mutex> guard(eventsMutex_);
        if (automated_ < kMaxEvents)
            moves_[automated_++] = {index, value};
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
    struct Move {
        int index;
        float value;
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
            int count = 0, moved = 0;
            if (eventsMutex_.try_lock()) {
                for (; moved < automated_; ++moved)
                    host.effect()->setParameter(host.effect(), moves_[moved].index, moves_[moved].value);
                automated_ = 0;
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
            }
            if (count > 0 || moved > 0)
                delivered_.store(frame);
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
    Move moves_[kMaxEvents];
    int automated_ = 0;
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

// A host automation learn (kind 16) on host parameter `id`, stored beside the
// attribute `key` of the n-th element `tag` of a state text, as a multi saved
// with that learn holds it. False when the state has no such attribute.
bool addHostLearn(std::string& state, const std::string& tag, int n, const std::string& key, int id)
{
    size_t at = std::string::npos;
    for (int i = 0; i <= n; ++i) {
        at = state.find("<" + tag + " ", at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos)
            return false;
    }
    const size_t end = state.find('>', at);
    const size_t attribute = state.find(" " + key + "=\"", at);
    if (attribute == std::string::npos || attribute > end)
        return false;
    const size_t close = state.find('"', attribute + key.size() + 3);
    const std::string number = std::to_string(id);
    state.insert(close + 1, "  " + key + "MidiLearnIDnum0=\"" + number + "\"  " + key + "MidiLearnChannel0=\"0\"  " +
                                key + "MidiLearnDevice0=\"16\"");
    return true;
}

// A name as the host gets it: the interface gives a parameter's name 8 bytes.
std::string hostName(const std::string& name) { return name.substr(0, kVstParameterTextLength - 1); }

// A parameter's name or display text as a host with room for 64 bytes reads it.
std::string parameterText(VstHost& host, std::int32_t request, std::int32_t index)
{
    char text[256];
    std::memset(text, 0, sizeof text);
    host.dispatch(request, index, 0, text);
    text[63] = 0;
    return text;
}

const int kChordKeys[12] = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67};

// How many of the twelve fundamentals of the chord started at frame `on`
// sound within 10 dB of their median level, measured by numpy.
int fundamentalsNearTheirMedian(const LiveHost& live, const std::string& raw, long on, std::vector<double>& levels)
{
    std::string hz;
    for (int key : kChordKeys)
        hz += " " + std::to_string(440.0 * std::pow(2.0, (key - 69) / 12.0));
    levels = numbers(live.measure(
        raw, "chord " + std::to_string(on / 44100.0 + 0.1) + " " + std::to_string(on / 44100.0 + 0.55) + hz));
    if (levels.size() != 12u)
        return -1;
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = 0.5 * (sorted[5] + sorted[6]);
    int near = 0;
    for (double l : levels)
        near += std::fabs(l - median) <= 10.0 ? 1 : 0;
    return near;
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
    for (int key : kChordKeys)
        live.send(0x90, key, 100);
    const long on = live.waitUntilDelivered();
    live.idleUntil(on + 26460, 0, false);
    live.stopAudio();
    std::vector<double> levels;
    const int near = fundamentalsNearTheirMedian(live, live.save(dir + "/chord.raw"), on, levels);
    std::printf("chord fundamentals within 10 dB of their median: %d of 12\n", near);
    EXPECT_EQ(near, 12) << "levels " << ::testing::PrintToString(levels);
}

TEST_F(ModuleFixture, TheFirstHundredBlocksAfterARestoreAllocateNothingOnTheAudioThread)
{
    VstHost host;
    ASSERT_TRUE(host.load(kModule.c_str())) << host.error();
    host.startPlaying(44100.0f, 128);
    std::string state, why;
    ASSERT_TRUE(patchStateFromFile(bundleFolder() + "/Contents/Resources/Patches/Built-in Synth.prt_brs",
                                   chunkOf(host), state, why))
        << why;
    // The built-in patch at its top polyphony, restored on the main thread.
    ASSERT_NE(state.find("poly=\"3f800000\""), std::string::npos);
    ASSERT_EQ(host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 1);

    // The audio thread: 64 keys in the first block, then 99 more blocks.
    std::vector<VstMidiEvent> notes(64);
    std::vector<unsigned char> list(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(list.data());
    // The list runs past the struct's two declared slots, as a host's does.
    VstEvent** slots = events->events;
    for (size_t k = 0; k < notes.size(); ++k) {
        notes[k] = VstMidiEvent{};
        notes[k].type = kVstMidiEventType;
        notes[k].byteSize = sizeof(VstMidiEvent);
        notes[k].midiData[0] = static_cast<char>(0x90);
        notes[k].midiData[1] = static_cast<char>(36 + k);
        notes[k].midiData[2] = 100;
        slots[k] = reinterpret_cast<VstEvent*>(&notes[k]);
    }
    events->numEvents = static_cast<std::int32_t>(notes.size());
    std::vector<std::vector<float>> buffers(16, std::vector<float>(128));
    std::vector<float*> outputs;
    for (auto& b : buffers)
        outputs.push_back(b.data());
    size_t allocations = 0;
    float peak = 0.0f;
    std::thread audio([&] {
        // A thread's first call into a loaded module has the C library make
        // that thread's copy of the module's thread-local storage, once per
        // thread: an empty event list takes it before the count starts.
        VstEvents none{};
        host.processEvents(&none);
        brastel::test::AllocationCounter counter;
        host.processEvents(events);
        for (int b = 0; b < 100; ++b) {
            host.processReplacing(nullptr, outputs.data(), 128);
            for (float v : buffers[0])
                peak = std::max(peak, std::fabs(v));
        }
        allocations = counter.heapAllocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(peak, 0.01f) << "the chord sounds";
}

TEST_F(ModuleFixture, PolyphonyMovedByHostAutomationIsInForceWithinTwoIdleCalls)
{
    // The built-in patch as part 0 at the least polyphony, its "Polyphony" on
    // host parameter 5, restored before the host's first resume: the part's
    // voices are made for that polyphony (a pool never shrinks, so a lower
    // setting restored later would leave the voices it already has).
    std::string state, why;
    {
        LiveHost maker;
        ASSERT_TRUE(maker.load()) << maker.host.error();
        ASSERT_TRUE(patchStateFromFile(bundleFolder() + "/Contents/Resources/Patches/Built-in Synth.prt_brs",
                                       chunkOf(maker.host), state, why))
            << why;
    }
    const size_t poly = state.find("poly=\"3f800000\"");
    ASSERT_NE(poly, std::string::npos);
    state.replace(poly, std::strlen("poly=\"3f800000\""), "poly=\"00000000\"");
    ASSERT_TRUE(addHostLearn(state, "SYNTHENG", 0, "poly", 5));

    LiveHost live;
    ASSERT_TRUE(live.load()) << live.host.error();
    live.host.dispatch(kPluginOpen);
    ASSERT_EQ(live.host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 1);
    live.host.startPlaying(44100.0f, 128);
    EXPECT_EQ(parameterText(live.host, kPluginGetParameterName, 5), hostName("1Polyphony"));
    // Room for the idle call that makes the new voices, which takes many
    // seconds in a sanitizer build on a busy machine while the audio thread
    // goes on (the recording ends when the test stops it).
    live.startAudio(90.0);
    live.idleUntil(8820);

    // A chord at the least polyphony loses voices; it is let go and dies away.
    for (int key : kChordKeys)
        live.send(0x90, key, 100);
    const long before = live.waitUntilDelivered();
    live.idleUntil(before + 26460);
    for (int key : kChordKeys)
        live.send(0x80, key, 0);
    live.waitUntilDelivered();
    live.idleUntil(before + 26460 + 44100);

    // The lane moves "Polyphony" to its top on the audio thread; the main
    // thread gives two idle calls, then the same chord starts.
    live.automate(5, 1.0f);
    live.waitUntilDelivered();
    for (int i = 0; i < 2; ++i) {
        live.host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int key : kChordKeys)
        live.send(0x90, key, 100);
    const long after = live.waitUntilDelivered();
    ASSERT_GE(after, 0) << "the recording ended before the second chord";
    live.idleUntil(after + 26460, 0, false);
    live.stopAudio();
    EXPECT_FLOAT_EQ(live.host.effect()->getParameter(live.host.effect(), 5), 1.0f);

    const std::string raw = live.save(dir + "/poly.raw");
    std::vector<double> fewLevels, allLevels;
    const int few = fundamentalsNearTheirMedian(live, raw, before, fewLevels);
    const int all = fundamentalsNearTheirMedian(live, raw, after, allLevels);
    ASSERT_EQ(fewLevels.size(), 12u);
    ASSERT_EQ(allLevels.size(), 12u);
    std::printf("chord fundamentals within 10 dB of their median: %d of 12 before the lane moved, %d after\n", few,
                all);
    EXPECT_LT(few, 12) << "the least polyphony holds fewer voices than the chord needs; levels "
                       << ::testing::PrintToString(fewLevels);
    EXPECT_EQ(all, 12) << "levels " << ::testing::PrintToString(allLevels);
}

TEST_F(ModuleFixture, HostAutomationLearnsOfAMultiGiveTheHostTheirParametersNamesAndTexts)
{
    LiveHost live;
    ASSERT_TRUE(live.load()) << live.host.error();
    live.host.startPlaying(44100.0f, 128);
    struct Learn {
        const char* tag;
        int n;
        const char* key;
        int id;
        const char* name;
    };
    const Learn learns[] = {
        {"OSC", 0, "level", 3, "1A Level"},              // part 0's first layer
        {"SYNTHENG", 1, "poly", 4, "2Polyphony"},         // part 1
        {"ARP", 0, "ArpSpan", 7, "1ArpSpan"},             // named by the arpeggiator's block
        {"MasterEngineBaseParamBlock", 0, "gain", 9, "Master Gain"},
    };
    std::string state = chunkOf(live.host);
    for (const Learn& l : learns)
        ASSERT_TRUE(addHostLearn(state, l.tag, l.n, l.key, l.id)) << l.key;
    ASSERT_EQ(live.host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 1);
    live.host.dispatch(kPluginIdle);

    AEffect* effect = live.host.effect();
    for (const Learn& l : learns) {
        EXPECT_EQ(parameterText(live.host, kPluginGetParameterName, l.id), hostName(l.name));
        // The display follows the current value: a host move shows, and
        // moving back shows the first text again.
        const float was = effect->getParameter(effect, l.id);
        const std::string shown = parameterText(live.host, kPluginGetParameterDisplay, l.id);
        const float other = was < 0.5f ? 1.0f : 0.0f;
        effect->setParameter(effect, l.id, other);
        const std::string moved = parameterText(live.host, kPluginGetParameterDisplay, l.id);
        effect->setParameter(effect, l.id, was);
        std::printf("%s: %s at %.3f, %s at %.0f\n", l.name, shown.c_str(), was, moved.c_str(), other);
        EXPECT_FALSE(shown.empty()) << l.name;
        EXPECT_NE(shown, moved) << l.name;
        EXPECT_EQ(parameterText(live.host, kPluginGetParameterDisplay, l.id), shown) << l.name;
    }
    // Part 1's polyphony at its least: a choice of the first step.
    effect->setParameter(effect, 4, 0.0f);
    EXPECT_EQ(parameterText(live.host, kPluginGetParameterDisplay, 4), "1 notes");
    for (int h = 0; h < 512; ++h) {
        const std::string name = parameterText(live.host, kPluginGetParameterName, h);
        EXPECT_NE(name.rfind("unnamed", 0), 0u) << h << " " << name;
        EXPECT_NE(name.rfind("Engine", 0), 0u) << h << " " << name;
    }
}

namespace {

// Seconds from the release of A4 (held half a second) until it is 40 dB below
// its level before the release, measured by numpy; the instance starts at
// `first` Hz (its initial multi read there) and plays at `rate`, told to it
// as hosts tell a rate change: suspend, the new rate, resume.
double releaseToMinus40(const std::string& dir, float first, float rate)
{
    LiveHost live(rate);
    if (!live.load())
        return -2.0;
    live.host.startPlaying(first, 128);
    live.idleUntil(0, 50);
    if (first != rate) {
        live.host.dispatch(kPluginMainsChanged, 0, 0);
        live.host.dispatch(kPluginSetSampleRate, 0, 0, nullptr, rate);
        live.host.timeInfo.sampleRate = rate;
        live.host.sampleRate = rate;
        live.host.dispatch(kPluginMainsChanged, 0, 1);
    }
    live.startAudio(3.0);
    live.idleUntil(static_cast<long>(rate * 0.1));
    live.send(0x90, 69, 100);
    const long on = live.waitUntilDelivered();
    live.idleUntil(on + static_cast<long>(rate * 0.5));
    live.send(0x80, 69, 0);
    const long off = live.waitUntilDelivered();
    live.idleUntil(off + static_cast<long>(rate * 2.2));
    live.stopAudio();
    const std::string raw = live.save(dir + "/release-" + std::to_string(static_cast<int>(first)) + "-" +
                                      std::to_string(static_cast<int>(rate)) + ".raw");
    const std::vector<double> found = numbers(live.measure(raw, "release " + std::to_string(off / double(rate))));
    return found.size() == 1u ? found[0] : -3.0;
}

} // namespace

TEST_F(ModuleFixture, ARateChangeKeepsTheReleaseAsLongAsAFreshInstanceAtTheNewRate)
{
    struct Change {
        float from, to;
    };
    for (const Change c : {Change{44100.0f, 88200.0f}, Change{96000.0f, 48000.0f}}) {
        const double changed = releaseToMinus40(dir, c.from, c.to);
        const double fresh = releaseToMinus40(dir, c.to, c.to);
        std::printf("release to -40 dB at %.0f Hz: %.1f ms after a change from %.0f Hz, %.1f ms fresh\n", c.to,
                    changed * 1000.0, c.from, fresh * 1000.0);
        ASSERT_GT(fresh, 0.01) << "the fresh instance's note dies away within the recording";
        ASSERT_GT(changed, 0.0);
        EXPECT_NEAR(changed, fresh, 0.02 * fresh) << c.from << " -> " << c.to;
    }
}

TEST_F(ModuleFixture, AScaleFileChosenByHostAutomationOfTheMasterTuningRetunesTheNotes)
{
    // python3 writes the settings that name a scale file as the master's
    // scale, before the instance reads its settings, and the file: equal
    // temperament at first, a whole tone higher once the instance plays.
    const char* home = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(home && *home);
    const std::string data = std::string(home) + "/Quillmont/MORVA/Brastel";
    auto writeScale = [&](int cents) {
        std::string said;
        runCommand("/usr/bin/python3 '" + sourcePath("tests/plugin/scripts/tuning_fixture.py") + "' '" + data + "' " +
                       std::to_string(cents) + " 2>&1",
                   &said);
        const std::vector<double> hz = numbers(said);
        return hz.size() == 1u ? hz[0] : -1.0;
    };
    ASSERT_NEAR(writeScale(0), 440.0, 1e-9);

    LiveHost live;
    ASSERT_TRUE(live.load()) << live.host.error();
    // The master's tuning ("tunV") on host parameter 11, as a multi saved
    // with that learn holds it.
    std::string state = chunkOf(live.host);
    ASSERT_TRUE(addHostLearn(state, "MasterEngineBaseParamBlock", 0, "tunV", 11));
    live.host.dispatch(kPluginOpen);
    ASSERT_EQ(live.host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data()), 1);
    live.host.startPlaying(44100.0f, 128);
    live.startAudio(60.0);
    live.idleUntil(4410);
    live.send(0x90, 69, 100);
    const long before = live.waitUntilDelivered();
    live.idleUntil(before + 22050);
    live.send(0x80, 69, 0);
    live.waitUntilDelivered();
    live.idleUntil(before + 22050 + 66150);

    // The file changes; the lane moves the master's tuning on the audio
    // thread, which has the scale read again; the main thread gives a few
    // idle calls, then A4 again.
    const double expected = writeScale(200);
    ASSERT_GT(expected, 440.0);
    live.automate(11, 0.6f);
    ASSERT_GE(live.waitUntilDelivered(), 0);
    for (int i = 0; i < 4; ++i) {
        live.host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    live.send(0x90, 69, 100);
    const long after = live.waitUntilDelivered();
    ASSERT_GE(after, 0) << "the recording ended before the second note";
    live.idleUntil(after + 44100);
    live.stopAudio();

    const std::string raw = live.save(dir + "/scale.raw");
    const std::vector<double> first =
        numbers(live.measure(raw, "tone " + std::to_string(before / 44100.0 + 0.1) + " " +
                                      std::to_string(before / 44100.0 + 0.45)));
    const std::vector<double> second =
        numbers(live.measure(raw, "tone " + std::to_string(after / 44100.0 + 0.2) + " " +
                                      std::to_string(after / 44100.0 + 0.9)));
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    const double cents = 1200.0 * std::log2(second[0] / expected);
    std::printf("A4 before the lane moved: %.2f Hz; after: %.2f Hz (the scale file gives %.2f Hz, %+.2f cents)\n",
                first[0], second[0], expected, cents);
    EXPECT_NEAR(first[0], 440.0, 1.0) << "equal temperament until the lane moves";
    EXPECT_NEAR(cents, 0.0, 1.0);
    EXPECT_GT(second[1], -30.0);
}

TEST_F(ModuleFixture, RestoringEightFilledPartsWhileRenderingNeverHoldsUpTheAudioThread)
{
    // Seven parts of the built-in synthesis patch at full polyphony and one
    // sampled part, saved by the product's master, restored while a chord
    // plays on every part; the chord is struck again on the restored parts.
    const std::string multi = dir + "/Eight filled.mlt_brs";
    ASSERT_TRUE(filled_multi::writeMulti(bundleFolder() + "/Contents/Resources/Patches/Built-in Synth.prt_brs",
                                         sourcePath("tools"), multi, false, false));
    std::string state, why;
    ASSERT_TRUE(multiStateFromFile(multi, state, why)) << why;
    ASSERT_NE(state.find("name=\"Piano\""), std::string::npos) << "part 8 plays the sampled piano";

    VstHost host;
    ASSERT_TRUE(host.load(kModule.c_str())) << host.error();
    host.startPlaying(44100.0f, 128);
    std::unique_ptr<brastel::test::AllocationCounter> counter;
    const filled_multi::RestoreFigures figures = filled_multi::restoreWhileRendering(
        host, state, [&] { counter = std::make_unique<brastel::test::AllocationCounter>(); },
        [&] { return static_cast<long>(counter->heapAllocations()); }, 100);
    ASSERT_TRUE(figures.accepted);
    std::printf("restore %.0f ms; %ld blocks meanwhile, the longest %.2f ms (%.2f ms of processor time); the longest "
                "of the next 100 %.2f ms; %ld waits, %ld allocations; %ld page faults with %ld switches beside them\n",
                1e3 * figures.restoreSeconds, figures.blocksDuringRestore, 1e3 * figures.longestDuringRestore,
                1e3 * figures.longestProcessorDuringRestore, 1e3 * figures.longestAfter, figures.waits,
                figures.allocations, figures.faults, figures.switchesWithFaults);
    EXPECT_EQ(figures.allocations, 0) << "the first 100 blocks after the restore";
    // The audio thread went on rendering the voices it had: no block waited
    // for the restore (which reads eight parts and grows their voice pools)
    // or took a share of its work. Wall time would also count what the
    // machine's other threads take from the audio thread; processor time
    // and the count of waits do not. A block that took a page fault may sleep
    // in the kernel while another thread maps or locks memory, whatever our
    // locks do: its switches are not counted as waits; the faults stay few.
    EXPECT_EQ(figures.waits, 0) << "processReplacing gave up the processor";
    EXPECT_LE(figures.faults, 20) << "pages the audio thread touched for the first time";
    EXPECT_GE(figures.blocksDuringRestore, 20);
    EXPECT_LT(figures.longestProcessorDuringRestore, 0.1 * figures.restoreSeconds);
}
