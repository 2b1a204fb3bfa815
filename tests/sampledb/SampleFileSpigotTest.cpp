// Taps over sample files written by sox: head lengths, whole and streamed
// modes, the background load that readers start and end, underruns, loops,
// memory accounting, region taps and the pitch of a played sine.
#include "MemoryUtilities.h"
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"
#include "TestSupport.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;

// The indexes matter: later tests fetch sub-pool 1 as the streaming queue and sub-pool 0 as the
// general one to lock them. The fixture calls this before each test.
void configureSpigotPool()
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::configureSubPool(1, 2, "Streaming", 2);
}

// A sine file made by sox (options before the path choose the format).
std::string soxSine(const std::string& name, const std::string& options, int channels, double seconds,
                    int rate = 44100, double frequency = 440.0)
{
    // One folder serves the whole run, so a file name used twice would overwrite the earlier file;
    // tests pick distinct names.
    static std::string folder = makeTempDir("spigot");
    std::string path = folder + "/" + name;
    std::string tones = "sine " + std::to_string(frequency);
    // The right channel gets a tone half as high again (440 Hz gives 660 Hz), so swapped or
    // duplicated channels show up as different samples.
    if (channels == 2)
        tones += " sine " + std::to_string(frequency * 1.5);
    // Dither is off, so no random noise enters the samples, and the gain of -3 dB keeps the sine
    // clear of clipping.
    std::string command = "sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " +
                          options + " '" + path + "' synth " + std::to_string(seconds) + " " + tones +
                          " gain -3 2>/dev/null";
    EXPECT_EQ(runCommand(command), 0) << command;
    return path;
}

// Gives a raw pointer that callers pass on to a tap's openFile; no test deletes it. On failure it
// returns null after recording the error, and the caller goes on.
SampleFile* openOrFail(const std::string& path)
{
    int error = -1;
    SampleFile* file = openSampleFile(path.c_str(), &error);
    EXPECT_NE(file, nullptr) << path << " error " << error;
    return file;
}

// Waits (bounded) until the condition holds.
template <typename Condition>
bool eventually(Condition condition, int milliseconds = 10000)
{
    // The deadline uses the steady clock, so a change of the system time can neither shorten nor
    // stretch the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the deadline: the condition may have become true during the final sleep.
    return condition();
}

// Every frame of a file as a whole tap sees it.
std::vector<float> wholeChannel(const std::string& path, int channel)
{
    // The tap lives only for this call, so the samples are copied out before its destructor closes
    // it. Streamed taps are compared with this copy.
    SampleFileSpigot tap;
    EXPECT_EQ(tap.openFile(openOrFail(path), kSpigotWhole, 50000, -1, 440.0f, 1.0f, 0.5f, nullptr), 0);
    const float* left = nullptr;
    const float* right = nullptr;
    int32_t n = tap.getFrameData(nullptr, 0, &left, &right);
    EXPECT_EQ(n, tap.frameCount);
    const float* data = channel == 0 ? left : right;
    // A failed read answers -1, which would make a backward range; the clamp turns it into an
    // empty vector.
    return std::vector<float>(data, data + std::max(n, 0));
}

// The message is shared by all taps and the first one stays until taken, so a leftover from an
// earlier test would hide the text a test is waiting for.
void clearUnderrunText()
{
    SimpleString ignored;
    SampleFileSpigot::takeLastUnderrunMessage(ignored);
}

} // namespace

// Resets the process-wide settings before each test. The synchronous flag is static, so a test
// that stopped early with it on would otherwise make the next test load on attach.
class SampleFileSpigotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configureSpigotPool();
        SampleFileSpigot::setSynchronousStreaming(false);
    }
};

// The head is the larger of half a second and the given minimum, rounded down to a multiple of 12.
// At 44100 Hz half a second is 22050 frames, giving 22044 (1837 * 12); a minimum of 50000 gives
// 49992 (4166 * 12); at 48000 Hz 24000 beats 15000 and is already a multiple. The first case also
// shows that the head length is not cut to the sample, which has just 44100 frames.
TEST_F(SampleFileSpigotTest, HeadLengthIsHalfASecondOrTheMinimumInTwelves)
{
    struct Case {
        const char* name;
        int channels;
        double seconds;
        int rate;
        int32_t minimum;
        int32_t preload;
    } cases[] = {
        {"head-a.wav", 1, 1.0, 44100, 50000, 49992},
        {"head-b.wav", 2, 10.0, 48000, 15000, 24000},
        {"head-c.wav", 1, 1.0, 44100, 0, 22044},
    };
    for (const Case& c : cases) {
        std::string path = soxSine(c.name, "-b 16", c.channels, c.seconds, c.rate);
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, c.minimum, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
        EXPECT_EQ(tap.preloadFrames, c.preload) << c.name;
        // Each head frame costs one 4-byte float per channel: the stereo case takes 4 * 2 * 24000
        // = 192000 bytes.
        EXPECT_EQ(tap.sampleMemoryBytes(), 4.0f * c.channels * c.preload) << c.name;
        EXPECT_EQ(tap.channelCount, c.channels);
        EXPECT_TRUE(tap.isReady());
    }
}

TEST_F(SampleFileSpigotTest, HeadCoveringTheSampleStartsNoBackgroundLoad)
{
    std::string path = soxSine("short.wav", "-b 16", 1, 1.0);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    ASSERT_EQ(tap.frameCount, 44100);
    SpigotReader reader;
    // Attaching normally registers a user of the full load, but this head of 49992 frames already
    // covers all 44100, so the user count stays 0 and no full buffer appears.
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    EXPECT_EQ(tap.fullLoadUsers, 0);
    EXPECT_EQ(tap.file->stream.fullLeft.load(), nullptr);
    const float* left;
    const float* right;
    // getFrameData answers how many frames can be read from the given position on; at 44099 of
    // 44100 that is just the last one.
    EXPECT_EQ(tap.getFrameData(&reader, 44099, &left, &right), 1);
    EXPECT_EQ(left, right) << "mono data answers the same pointer twice";
    std::vector<float> whole = wholeChannel(path, 0);
    EXPECT_EQ(*left, whole[44099]);
}

TEST_F(SampleFileSpigotTest, UnderrunBeforeTheBackgroundLoadIsCountedAndDescribed)
{
    std::string path = soxSine("long.wav", "-b 16", 1, 10.0);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    clearUnderrunText();
    // The count is static and grows over all taps, so the test compares with the value before.
    const int before = SampleFileSpigot::underrunCount();
    const float* left;
    const float* right;
    // Frame 60000 lies inside the 441000-frame sample but past the head of 49992, and with no
    // reader attached nothing has loaded the rest.
    EXPECT_EQ(tap.getFrameData(nullptr, 60000, &left, &right), -1);
    EXPECT_EQ(SampleFileSpigot::underrunCount(), before + 1);
    EXPECT_EQ(tap.getFrameData(nullptr, 70000, &left, &right), -1);
    SimpleString text;
    ASSERT_TRUE(SampleFileSpigot::takeLastUnderrunMessage(text));
    // The text holds the position asked for and the head length. The miss at 70000 raised the
    // count but left this text alone.
    EXPECT_STREQ(text.text(), "UR 60000 49992") << "the first text stays until taken";
    EXPECT_FALSE(SampleFileSpigot::takeLastUnderrunMessage(text));
    // The head is there, and past the end is no underrun.
    EXPECT_EQ(tap.getFrameData(nullptr, 49991, &left, &right), 1);
    // Asking at the sample's end also answers -1, so the return value alone cannot tell an
    // underrun from the end; the unchanged count does.
    EXPECT_EQ(tap.getFrameData(nullptr, tap.frameCount, &left, &right), -1);
    EXPECT_EQ(SampleFileSpigot::underrunCount(), before + 2);

    // A reader on it renders the underrun as a silent, finished block.
    SpigotReader reader;
    SampleFileSpigot::setSynchronousStreaming(false);
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    reader.setPosition(400000.0);
    float outL[128], outR[128];
    // Attaching has started the real background load, which may already have come near frame
    // 400000. The silent block is checked only while the load is short of 399000 frames; otherwise
    // the data may be there and no underrun occurs.
    if (tap.file->stream.availableFrames.load() < 399000) {
        // Filling the buffer with ones first makes the zero below proof that render wrote silence
        // instead of leaving the buffer untouched.
        for (float& v : outL)
            v = 1.0f;
        // render answers 1 when the reader is finished and 0 while it goes on.
        EXPECT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 1);
        EXPECT_EQ(outL[5], 0.0f);
    }
}

// The three containers go through the same life: two attaches share one load, the first detach
// keeps the data and the second lets it go. At 4 seconds the sample has 176400 frames, well past
// the head of 49992, so the frames near the end can come only from the background load.
TEST_F(SampleFileSpigotTest, ReadersStartAndEndOneSharedBackgroundLoad)
{
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {{"stream.wav", "-b 16"}, {"stream.aiff", "-b 24"}, {"stream.flc", "-t flac -b 16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = soxSine(c.name, c.options, 2, 4.0);
        std::vector<float> right = wholeChannel(path, 1);
        // openFile gets the counter's address and the tap changes it as readers come and go, so it
        // is declared before the tap and outlives it.
        std::atomic<int32_t> counter{0};
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, 50000, 60, 440.0f, 1.0f, 0.5f, &counter), 0);
        SpigotReader first, second;
        ASSERT_EQ(first.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
        ASSERT_EQ(second.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
        EXPECT_EQ(counter.load(), 2);
        EXPECT_EQ(tap.fullLoadUsers, 2);
        // The load runs on a worker, so the test waits until the available frames reach the end
        // before reading there.
        ASSERT_TRUE(eventually([&] { return tap.file->stream.availableFrames.load() == tap.frameCount; }));
        const float* l;
        const float* r;
        const int32_t late = tap.frameCount - 1000;
        ASSERT_EQ(tap.getFrameData(&first, late, &l, &r), 1000);
        // The right channel is compared because its tone differs from the left's; the first and
        // last of the 1000 frames show that neither position nor length is off.
        EXPECT_EQ(r[0], right[(size_t)late]);
        EXPECT_EQ(r[999], right[(size_t)late + 999]);

        ASSERT_EQ(first.detach(), 1);
        EXPECT_EQ(tap.fullLoadUsers, 1);
        EXPECT_EQ(tap.getFrameData(&second, late, &l, &r), 1000) << "one reader left keeps the data";
        ASSERT_EQ(second.detach(), 1);
        EXPECT_EQ(counter.load(), 0);
        // The release is done in the background after detach returns, so the test polls, taking
        // the stream's mutex for each look at the pointer.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(tap.file->stream.mutex);
            return tap.file->stream.fullLeft.load() == nullptr;
        })) << "the last reader's leaving frees the whole-file data";
        // With the full data gone the tap is back to its head: frame 175400 misses again, while
        // frame 100 still offers 49992 - 100 = 49892 frames.
        EXPECT_EQ(tap.getFrameData(nullptr, late, &l, &r), -1);
        EXPECT_EQ(tap.getFrameData(nullptr, 100, &l, &r), tap.preloadFrames - 100);
        EXPECT_EQ(tap.close(), 1);
    }
}

TEST_F(SampleFileSpigotTest, SynchronousStreamingLoadsOnAttach)
{
    std::string path = soxSine("sync.wav", "-b 16", 1, 3.0);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    // The flag is on just around attach, which is where it takes effect: attach returns with the
    // whole file loaded, so no wait is needed below. It is switched off at once because it applies
    // to every tap.
    SampleFileSpigot::setSynchronousStreaming(true);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    SampleFileSpigot::setSynchronousStreaming(false);
    EXPECT_EQ(tap.file->stream.availableFrames.load(), tap.frameCount);
    const float* l;
    const float* r;
    EXPECT_EQ(tap.getFrameData(&reader, tap.frameCount - 10, &l, &r), 10);
}

// A reader decides the direction and the tap decides which data exists. Both whole modes serve
// forward data, the mode with reversed data serves both, and the empty mode opens successfully but
// has nothing to give.
TEST_F(SampleFileSpigotTest, WholeModesServeForwardAndReversedData)
{
    std::string path = soxSine("whole.wav", "-b 16", 2, 0.5);
    std::vector<float> left = wholeChannel(path, 0);
    const int32_t frames = (int32_t)left.size();
    SpigotReader forward, reversed;
    const float* l;
    const float* r;

    for (int mode : {kSpigotWhole, kSpigotWholeAlternate}) {
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(openOrFail(path), mode, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
        // The forward reader is not attached yet; getFrameData only needs it to learn the
        // direction.
        ASSERT_EQ(tap.getFrameData(&forward, 10, &l, &r), frames - 10) << "mode " << mode;
        EXPECT_EQ(l[0], left[10]);
        EXPECT_NE(l, r);
        // Two channels of 4-byte floats make 8 bytes a frame.
        EXPECT_EQ(tap.sampleMemoryBytes(), 8.0f * frames);
    }

    SampleFileSpigot tap;
    ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotWholeWithReversed, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    ASSERT_EQ(forward.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    // The third argument 1 makes this reader play backwards; its loop end is then the frame count.
    ASSERT_EQ(reversed.attach(&tap, 2, 1, 0, 440.0f, 44100.0f), 1);
    EXPECT_EQ(reversed.getLoopEnd(), frames);
    ASSERT_EQ(tap.getFrameData(&reversed, 0, &l, &r), frames);
    // Reversed data is a mirrored copy: its frame 0 is the forward frame 22049 and its last frame
    // is the forward frame 0.
    EXPECT_EQ(l[0], left[(size_t)frames - 1]);
    EXPECT_EQ(l[frames - 1], left[0]);
    ASSERT_EQ(tap.getFrameData(&forward, 0, &l, &r), frames);
    EXPECT_EQ(l[0], left[0]);

    SampleFileSpigot plain;
    ASSERT_EQ(plain.openFile(openOrFail(path), kSpigotWhole, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    // The reader is still attached to the other tap, yet it brings its direction along, and a
    // plain whole tap has no reversed data to answer with.
    EXPECT_EQ(plain.getFrameData(&reversed, 0, &l, &r), -1) << "no reversed copy";

    SampleFileSpigot empty;
    ASSERT_EQ(empty.openFile(openOrFail(path), kSpigotEmpty, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    EXPECT_EQ(empty.getFrameData(nullptr, 0, &l, &r), -1);

    SampleFileSpigot none;
    // A null file and an unknown mode give the same error code, 9.
    EXPECT_EQ(none.openFile(nullptr, kSpigotWhole, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 9);
    SampleFileSpigot badMode;
    EXPECT_EQ(badMode.openFile(openOrFail(path), 7, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 9);
}

// The sample has 22050 frames, so its last index is 22049, and loop ends are inclusive. A loop
// that is not taken becomes 22049 to 22049, the same values as a loop cut to the last frame.
TEST_F(SampleFileSpigotTest, LoopsAreTakenOnlyWhenForwardAndInsideTheSample)
{
    std::string path = soxSine("loop.wav", "-b 16", 1, 0.5);
    struct Case {
        int mode, start, end, wantStart, wantEnd;
    } cases[] = {
        {1, 1000, 2000, 1000, 2000},    // forward loop
        {2, 1000, 2000, 22049, 22049},  // forward/backward: no loop
        {1, 3000, 2000, 22049, 22049},  // ends before it starts
        {1, -5, 2000, 22049, 22049},    // starts before the sample
        {1, 1000, 99999, 1000, 22049},  // end cut to the last frame
        {1, 50000, 99999, 22049, 22049} // both cut: a one-frame loop at the end
    };
    for (const Case& c : cases) {
        SampleFile* file = openOrFail(path);
        ASSERT_NE(file, nullptr);
        // The loop is set on the file before openFile, since the tap works out its own loop points
        // while opening. Each case opens the file afresh, so no case sees the fields of another.
        file->loopMode = c.mode;
        file->loopStart = c.start;
        file->loopEnd = c.end;
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(file, kSpigotWhole, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
        EXPECT_EQ(tap.loopStart, c.wantStart) << c.mode << " " << c.start << " " << c.end;
        EXPECT_EQ(tap.loopEnd, c.wantEnd) << c.mode << " " << c.start << " " << c.end;
    }
}

TEST_F(SampleFileSpigotTest, FlacLoopPastTheEndPlaysToTheLastFrame)
{
    // 11025 frames coded by flac, with a forward loop whose end lies far past the audio.
    std::string wav = soxSine("stinfo.wav", "-b 16", 1, 0.25);
    std::string flac = makeTempDir("stinfo") + "/stinfo.flc";
    ASSERT_EQ(runCommand("flac -s -f -o '" + flac + "' '" + wav + "'"), 0);
    // The tag carries the loop mode, start and end in that order; the first three numbers ask for
    // a forward loop from 1000 to 999999.
    ASSERT_EQ(runCommand("metaflac --set-tag='STINFO=1 1000 999999 -1' '" + flac + "'"), 0);
    SampleFile* file = openOrFail(flac);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->frameCount, 11025);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.openFile(file, kSpigotWhole, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
    EXPECT_EQ(tap.loopStart, 1000);
    // The end is cut to the last index, 11025 - 1 = 11024, while the start, which lies inside the
    // audio, stays as it was.
    EXPECT_EQ(tap.loopEnd, 11024);
}

TEST_F(SampleFileSpigotTest, MemoryIsCountedAndGivenBackOnClose)
{
    std::string path = soxSine("memory.wav", "-b 16", 2, 2.0);
    // The total covers all taps of the process, so only the difference from this starting value is
    // tested.
    const long long before = SampleFileSpigot::streamingMemoryBytes();
    {
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotWhole, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
        // A whole stereo tap of 2 seconds holds 2 * 88200 * 4 = 705600 bytes.
        EXPECT_EQ(SampleFileSpigot::streamingMemoryBytes() - before, 2LL * 88200 * 4);
        EXPECT_EQ(tap.close(), 1);
        EXPECT_EQ(SampleFileSpigot::streamingMemoryBytes(), before);
        EXPECT_EQ(tap.close(), 1) << "closing twice is harmless";
    }
    {
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, 50000, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
        // A streamed tap with no reader is charged for its head alone, 2 * 49992 * 4 = 399936
        // bytes. Leaving the block without calling close puts the return of that memory on the
        // destructor.
        EXPECT_EQ(SampleFileSpigot::streamingMemoryBytes() - before, 2LL * 49992 * 4);
    }
    EXPECT_EQ(SampleFileSpigot::streamingMemoryBytes(), before) << "the destructor closes";
}

// close does not wait for a channel in use. With one channel in state 1 it sets both to 3 and
// answers 0, and the caller has to call again later.
TEST_F(SampleFileSpigotTest, CloseWithABusyChannelAsksToTryAgain)
{
    std::vector<float> data(1000, 0.25f);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.setFromFloats(data.data(), 0, 1000, 999, 999, 440.0f, 44100.0f, -1), 0);
    tap.channelState[0] = 1;
    EXPECT_EQ(tap.close(), 0);
    EXPECT_EQ(tap.channelState[0], 3);
    EXPECT_EQ(tap.channelState[1], 3);
    // The test plays the part of the channels' user and moves both to state 4, after which close
    // goes through.
    tap.channelState[0] = tap.channelState[1] = 4;
    EXPECT_EQ(tap.close(), 1);
}

// removeReader tries the tap's mutex once and answers 0 if it cannot have it, so the caller must
// keep the reader alive and try again.
TEST_F(SampleFileSpigotTest, RemoveReaderAnswersBusyWhileTheMutexIsHeld)
{
    std::vector<float> data(1000, 0.25f);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.setFromFloats(data.data(), 0, 1000, 999, 999, 440.0f, 44100.0f, -1), 0);
    SpigotReader reader;
    ASSERT_EQ(tap.addReader(&reader), 1);
    std::atomic<bool> held{false}, release{false};
    // A second thread has to hold the mutex, because trying a std::mutex that the calling thread
    // already owns is undefined behaviour.
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(tap.mutex);
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    // Without this wait removeReader could run before the other thread has the lock, and would
    // succeed.
    while (!held)
        std::this_thread::yield();
    EXPECT_EQ(tap.removeReader(&reader), 0);
    release = true;
    holder.join();
    // The refused removal has changed nothing: the reader is still listed, and the retry removes
    // it and clears its tap pointer.
    EXPECT_EQ(tap.countReaders(), 1);
    EXPECT_EQ(tap.removeReader(&reader), 1);
    EXPECT_EQ(tap.countReaders(), 0);
    EXPECT_EQ(reader.getTap(), nullptr);
}

TEST_F(SampleFileSpigotTest, RegionTapsReadRawSixteenBitData)
{
    std::string folder = makeTempDir("region");
    std::string path = folder + "/cache.bin";
    // The 100 filler bytes stand in front of the audio, so a region read from a wrong offset gives
    // values that do not match.
    std::string bytes(100, '\x55');
    const int frames = 3000;
    for (int i = 0; i < frames; ++i) {
        // The ramp climbs by 37 a frame from -32768 and wraps after nearly the whole 16-bit range:
        // frame 1771 is 32759 and frame 1772 is -32740. The bytes are stored low one first.
        int16_t v = (int16_t)((i * 37) % 65536 - 32768);
        bytes += (char)(v & 0xff);
        bytes += (char)((v >> 8) & 0xff);
    }
    ASSERT_TRUE(brastel::test::writeFileBytes(path, bytes));
    // Format 5 divides by 32767, so the lowest value comes out slightly below -1; the format 4
    // region further down divides by 32768.
    auto expected = [](int i) { return (int16_t)((i * 37) % 65536 - 32768) / 32767.0f; };

    SampleFileSpigot whole;
    // The region starts at byte 100 and is 6000 bytes long, two for each of its 3000 mono frames.
    ASSERT_EQ(whole.openRegion(path.c_str(), 100, frames * 2, 0, frames, 440.0f, 22050.0f, 1.0f, 10, 20, 60, 5,
                               kSpigotWhole, 0),
              0);
    const float* l;
    const float* r;
    ASSERT_EQ(whole.getFrameData(nullptr, 5, &l, &r), frames - 5);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(l[i], expected(5 + i));
    EXPECT_EQ(l, r);
    EXPECT_EQ(whole.loopStart, 10);
    EXPECT_EQ(whole.sampleRate, 22050.0f);

    // Streamed regions play their head only.
    SampleFileSpigot streamed;
    // The head is sized from the rate the tap holds before openRegion, not from the 22050 passed
    // in: half of 2000 is 1000, rounded down to 996 (83 * 12). The low rate makes the head shorter
    // than the region, so its end can be tested.
    streamed.sampleRate = 2000.0f;
    ASSERT_EQ(streamed.openRegion(path.c_str(), 100, frames * 2, 0, frames, 440.0f, 22050.0f, 1.0f, 0, 2999, 60, 5,
                                  kSpigotStreamed, 0),
              0);
    EXPECT_EQ(streamed.preloadFrames, 996);
    EXPECT_EQ(streamed.getFrameData(nullptr, 995, &l, &r), 1);
    EXPECT_EQ(l[0], expected(995));
    // Frame 996 is inside the region but beyond the head, and no background load will bring it.
    EXPECT_EQ(streamed.getFrameData(nullptr, 996, &l, &r), -1);

    // WAV-coded regions (format 4) read their byte order and size from the tap.
    SampleFileSpigot wavRegion;
    // These two fields are set before the call because openRegion has no parameters for them and
    // uses them to decode the data.
    wavRegion.littleEndian = 1;
    wavRegion.bytesPerSample = 2;
    ASSERT_EQ(wavRegion.openRegion(path.c_str(), 100, frames * 2, 0, frames, 440.0f, 22050.0f, 1.0f, 0, 2999, 60, 4,
                                   kSpigotStreamed, 0),
              0);
    // The head may be longer than the region, so the expected count starts from the smaller of the
    // two.
    ASSERT_EQ(wavRegion.getFrameData(nullptr, 7, &l, &r), std::min(frames, wavRegion.preloadFrames) - 7);
    // Frame 7 holds 259 - 32768 = -32509, about -0.992 after dividing by 32768.
    EXPECT_EQ(l[0], (int16_t)((7 * 37) % 65536 - 32768) / 32768.0f);

    SampleFileSpigot missing;
    EXPECT_EQ(missing.openRegion((folder + "/none.bin").c_str(), 0, 200, 0, 100, 440.0f, 22050.0f, 1.0f, 0, 99, 60,
                                 5, kSpigotWhole, 0),
              4);
    EXPECT_FALSE(missing.isReady());
}

// Each sample size is tried in both byte orders. One-byte WAV data is unsigned around 128, so 0xC0
// gives (192 - 128) / 128 = 0.5 and 0x00 gives -1; one-byte AIFF data is signed, so 0x40 gives 64
// / 128 = 0.5 and 0x80 gives -1. Wider sizes are signed in both formats.
TEST_F(SampleFileSpigotTest, RegionTapsOfSampleFilesReadEverySampleSize)
{
    // Regions of AIFF (format 1, big-endian) and WAV (format 4, little-endian)
    // data: the first frame holds half of full scale, the second the most negative value.
    struct Case {
        int format, bytes, little;
        const char* data;
        float first, second;
    } cases[] = {
        {4, 1, 1, "\xC0\x00", 0.5f, -1.0f},
        {1, 1, 0, "\x40\x80", 0.5f, -1.0f},
        {4, 2, 1, "\x00\x40\x00\x80", 0.5f, -1.0f},
        {1, 2, 0, "\x40\x00\x80\x00", 0.5f, -1.0f},
        {4, 3, 1, "\x00\x00\x40\x00\x00\x80", 0.5f, -1.0f},
        {1, 3, 0, "\x40\x00\x00\x80\x00\x00", 0.5f, -1.0f},
        {4, 4, 1, "\x00\x00\x00\x40\x00\x00\x00\x80", 0.5f, -1.0f},
        {1, 4, 0, "\x40\x00\x00\x00\x80\x00\x00\x00", 0.5f, -1.0f},
    };
    std::string folder = makeTempDir("regionsizes");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.bytes));
        std::string path = folder + "/region" + std::to_string(c.format) + std::to_string(c.bytes) + ".bin";
        // The length is given explicitly because the samples contain zero bytes, at which a plain
        // C string would stop. The 7 leading bytes put the data at an odd offset, so the wider
        // samples are not aligned in the file.
        ASSERT_TRUE(brastel::test::writeFileBytes(path, std::string(7, '\x11') + std::string(c.data, 2 * c.bytes)));
        SampleFileSpigot tap;
        tap.bytesPerSample = c.bytes;
        tap.littleEndian = c.little;
        tap.interleaved = 0;
        ASSERT_EQ(tap.openRegion(path.c_str(), 7, 2 * c.bytes, 0, 2, 440.0f, 44100.0f, 1.0f, 1, 1, 60, c.format,
                                 kSpigotWhole, 0),
                  0);
        const float* l = nullptr;
        const float* r = nullptr;
        ASSERT_EQ(tap.getFrameData(nullptr, 0, &l, &r), 2);
        EXPECT_EQ(l[0], c.first);
        EXPECT_EQ(l[1], c.second);
    }

    // Interleaved 32-bit stereo fills both channels.
    std::string stereo = folder + "/stereo.bin";
    // Read low byte first, the two values are 0x40000000, which is 2^30 / 2^31 = 0.5, and
    // 0xE0000000, which is -2^29 / 2^31 = -0.25. Distinct values show that each channel gets its
    // own sample.
    ASSERT_TRUE(brastel::test::writeFileBytes(stereo, std::string("\x00\x00\x00\x40\x00\x00\x00\xE0", 8)));
    SampleFileSpigot tap;
    tap.bytesPerSample = 4;
    tap.littleEndian = 1;
    tap.interleaved = 1;
    ASSERT_EQ(tap.openRegion(stereo.c_str(), 0, 8, 0, 1, 440.0f, 44100.0f, 1.0f, 0, 0, 60, 4, kSpigotWhole, 0), 0);
    const float* l = nullptr;
    const float* r = nullptr;
    ASSERT_EQ(tap.getFrameData(nullptr, 0, &l, &r), 1);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[0], -0.25f);
}

TEST_F(SampleFileSpigotTest, SineAtRatioTwoSoundsAnOctaveHigher)
{
    std::string path = soxSine("a440.wav", "-b 16", 1, 2.0);
    for (int mode : {kSpigotWhole, kSpigotStreamed}) {
        SCOPED_TRACE(mode);
        SampleFileSpigot tap;
        // Note 57 sounds the reference, so 880 Hz plays the sample at twice its speed.
        ASSERT_EQ(tap.openFile(openOrFail(path), mode, 50000, 57, 440.0f, 1.0f, 0.5f, nullptr), 0);
        // For the streamed tap attach then loads the whole file, so rendering cannot run into an
        // underrun; the whole tap needs no load.
        SampleFileSpigot::setSynchronousStreaming(mode == kSpigotStreamed);
        SpigotReader reader;
        ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 880.0f, 44100.0f), 1);
        SampleFileSpigot::setSynchronousStreaming(false);
        EXPECT_NEAR(reader.getSpeed(), 2.0, 1e-5);
        std::vector<float> out;
        float l[128], r[128];
        // At double speed the 88200 frames last about 44100 output frames, some 344 full blocks,
        // so 400 is only an upper bound. A block reported as finished is dropped, which keeps its
        // silent tail out of the measurement.
        for (int block = 0; block < 400; ++block) {
            if (reader.render(l, r, 128, 0, nullptr, 1.0f, 1.0f, 0) != 0)
                break;
            out.insert(out.end(), l, l + 128);
        }
        ASSERT_GT(out.size(), 40000u);
        // Rising zero crossings over whole samples of output.
        int crossings = 0, first = -1, last = -1;
        for (size_t i = 1; i < out.size(); ++i) {
            // Testing below zero first and then zero or above counts a rise once even when a
            // sample is exactly zero.
            if (out[i - 1] < 0.0f && out[i] >= 0.0f) {
                if (first < 0)
                    first = (int)i;
                last = (int)i;
                ++crossings;
            }
        }
        // Crossings are the fence posts and periods the gaps between them, hence one less. At 880
        // Hz a period is about 50.1 samples; measured over some 44000 samples, an error of one
        // sample shifts the result by only about 0.02 Hz.
        const double periods = crossings - 1;
        const double frequency = periods / ((last - first) / 44100.0);
        EXPECT_NEAR(frequency, 880.0, 0.5);
    }
}

// The audio thread's whole life of many voices: attach, render, detach and
// the deferred delete of 256 readers on 256 streamed taps (WAV, AIFF and FLAC
// files) allocate nothing, and with both sub-pools' queues locked by another
// thread nothing waits: the loads and releases the readers hand over run once
// the queues are free again.
TEST_F(SampleFileSpigotTest, AudioThreadAttachRenderDetachAllocateNothingAndNeverWait)
{
    // Each file has 26460 frames and its head is 11016 (half of 22050 rounded down to a multiple
    // of 12), so every attach has a load to start.
    const std::string sources[] = {soxSine("voices.wav", "-b 16", 1, 1.2, 22050),
                                   soxSine("voices.aiff", "-b 24", 1, 1.2, 22050),
                                   soxSine("voices.flc", "-t flac -b 16", 1, 1.2, 22050)};
    const int kTaps = 256;
    std::vector<std::unique_ptr<SampleFileSpigot>> taps;
    for (int i = 0; i < kTaps; ++i) {
        taps.emplace_back(new SampleFileSpigot);
        ASSERT_EQ(taps.back()->openFile(openOrFail(sources[i % 3]), kSpigotStreamed, 1200, 60, 440.0f, 1.0f, 0.5f,
                                        nullptr),
                  0);
        ASSERT_LT(taps.back()->preloadFrames, taps.back()->frameCount);
    }
    // Raw pointers, because half of the readers are given away to deleteFromAudioThread and a
    // smart pointer would delete them a second time.
    std::vector<SpigotReader*> readers;
    for (int i = 0; i < kTaps; ++i)
        readers.push_back(new SpigotReader);
    ThreadSubPool* streaming = ThreadPool::subPool(1);
    ThreadSubPool* general = ThreadPool::subPool(0);
    ASSERT_TRUE(streaming && general);

    std::atomic<int> phase{0}; // 1 attached, 3 queues free, 4 loads seen, 5 detached
    // Both start at 1, so the zeros expected below can only come from the audio thread's own
    // report.
    size_t newCalls = 1, heapCalls = 1;
    int attached = 0, detached = 0;
    std::thread audio([&] {
        float outL[128], outR[128];
        // Counting begins once the thread is running, so the set-up of std::thread stays out of
        // it.
        brastel::test::AllocationCounter counter;
        for (int i = 0; i < kTaps; ++i)
            attached += readers[(size_t)i]->attach(taps[(size_t)i].get(), 2, 0, 0, 440.0f, 44100.0f);
        for (int block = 0; block < 4; ++block)
            for (SpigotReader* reader : readers)
                reader->render(outL, outR, 128, 0, nullptr, 0.5f, 0.5f, 0);
        // Storing the atomic phase also publishes the plain counter of attached readers, which the
        // main thread reads once it has seen this value.
        phase = 1;
        while (phase.load() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Render on while the loads run, until the test has seen them done.
        while (phase.load() < 4)
            for (SpigotReader* reader : readers)
                reader->render(outL, outR, 128, 0, nullptr, 0.5f, 0.5f, 0);
        // Odd readers detach and stay with the test; even ones are handed over for deletion, 128
        // of each.
        for (int i = 0; i < kTaps; ++i) {
            if (i % 2)
                detached += readers[(size_t)i]->detach();
            else
                SpigotReader::deleteFromAudioThread(readers[(size_t)i]);
        }
        newCalls = counter.count();
        heapCalls = counter.heapAllocations();
        phase = 5;
    });

    streaming->lockQueue();
    general->lockQueue();
    // Both queues stay locked by this thread until after the check, so an attach that waited for
    // one could not get this far and the bound of 20 seconds would run out.
    EXPECT_TRUE(eventually([&] { return phase.load() >= 1; }, 20000)) << "attach waited for a held pool lock";
    EXPECT_EQ(attached, kTaps);
    general->unlockQueue();
    streaming->unlockQueue();
    phase = 3;
    for (auto& tap : taps)
        EXPECT_TRUE(eventually([&] { return tap->file->stream.availableFrames.load() == tap->frameCount; }))
            << "a load handed over while the queue was locked never ran: " << tap->path.text();
    phase = 4;
    // The counts and the number of detached readers are plain variables; joining makes them
    // complete and readable here.
    audio.join();
    EXPECT_EQ(newCalls, 0u);
    EXPECT_EQ(heapCalls, 0u);
    EXPECT_EQ(detached, kTaps / 2);
    // Only the odd readers are deleted directly. The even ones are freed by the collecting call,
    // which answers how many it deleted.
    for (int i = 1; i < kTaps; i += 2)
        delete readers[(size_t)i];
    EXPECT_EQ(SpigotReader::collectDeferredDeletes(), kTaps / 2);
    for (auto& tap : taps) {
        EXPECT_EQ(tap->countReaders(), 0);
        // Releases run on the pool's workers, so each tap is polled before it is closed.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(tap->file->stream.mutex);
            return tap->file->stream.fullLeft.load() == nullptr;
        })) << "the release handed over by the last reader never ran";
        EXPECT_EQ(tap->close(), 1);
    }
}

// A background start handed over while another thread holds the queue is not
// lost and does not wait for a render to ask again: nothing renders here, and
// every kind of file still loads whole once the queue is free.
TEST_F(SampleFileSpigotTest, LoadsHandedOverWhileTheQueueIsHeldRunWithoutAnyRender)
{
    // At 2 seconds each file has 88200 frames against a head of 22044, so every kind leaves a
    // large part to the background load.
    const std::string sources[] = {soxSine("held.flc", "-t flac -b 16", 2, 2.0),
                                   soxSine("held.wav", "-b 16", 2, 2.0), soxSine("held.aiff", "-b 24", 1, 2.0)};
    for (const std::string& path : sources) {
        SCOPED_TRACE(path);
        SampleFileSpigot tap;
        ASSERT_EQ(tap.openFile(openOrFail(path), kSpigotStreamed, 1200, 60, 440.0f, 1.0f, 0.5f, nullptr), 0);
        ASSERT_LT(tap.preloadFrames, tap.frameCount);
        // Opening a tap starts the pool.
        ThreadSubPool* streaming = ThreadPool::subPool(1);
        ASSERT_NE(streaming, nullptr);
        SpigotReader reader;
        streaming->lockQueue();
        // -1 marks an attach that has not returned, since its answers are 0 or above. Attach runs
        // on its own thread so that, if it did block, this thread could still report it and unlock
        // the queue.
        std::atomic<int> attached{-1};
        std::thread audio([&] { attached = reader.attach(&tap, 2, 0, 0, 440.0f, 44100.0f); });
        EXPECT_TRUE(eventually([&] { return attached.load() >= 0; }, 5000)) << "attach waited for the held queue";
        // Held a little longer, so that the workers' polls find the queue locked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Before any load the available frames equal the head length, so an unchanged value shows
        // that no worker has begun publishing more.
        EXPECT_EQ(tap.file->stream.availableFrames.load(), tap.preloadFrames) << "the load ran under a held lock";
        streaming->unlockQueue();
        audio.join();
        ASSERT_EQ(attached.load(), 1);
        // No render or second attach comes between the unlock and this wait, so the request made
        // during the lock must itself have been kept.
        EXPECT_TRUE(eventually([&] { return tap.file->stream.availableFrames.load() == tap.frameCount; }));
        ASSERT_EQ(reader.detach(), 1);
        EXPECT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> lock(tap.file->stream.mutex);
            return tap.file->stream.fullLeft.load() == nullptr;
        }));
        EXPECT_EQ(tap.close(), 1);
    }
}

// A tap lists at most its reserved readers: one more is refused rather than
// growing the array on the audio thread.
TEST_F(SampleFileSpigotTest, FullTapRefusesAReaderInsteadOfGrowing)
{
    std::vector<float> data(1000, 0.25f);
    SampleFileSpigot tap;
    ASSERT_EQ(tap.setFromFloats(data.data(), 0, 1000, 999, 999, 440.0f, 44100.0f, -1), 0);
    // One reader more than the tap has room for. The vector is filled before the counter starts,
    // so its own memory is not counted.
    std::vector<SpigotReader> readers(SampleFileSpigot::kReservedReaders + 1);
    brastel::test::AllocationCounter counter;
    for (int i = 0; i < SampleFileSpigot::kReservedReaders; ++i)
        ASSERT_EQ(tap.addReader(&readers[(size_t)i]), 1) << i;
    // 0 is the refusal; the caller's reader is simply not listed, and the count of heap
    // allocations confirms that the list did not grow.
    EXPECT_EQ(tap.addReader(&readers.back()), 0);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Removing one from the middle makes room for exactly one more, so the tap ends full again.
    ASSERT_EQ(tap.removeReader(&readers[7]), 1);
    EXPECT_EQ(tap.addReader(&readers.back()), 1) << "a freed slot is reused";
    EXPECT_EQ(tap.countReaders(), SampleFileSpigot::kReservedReaders);
}
