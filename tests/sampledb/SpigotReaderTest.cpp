// The voice reader over taps made from float samples: speed and pitch,
// Catmull-Rom values, the unity-speed copy, loops, backward motion, the end,
// fades, gains, busy taps and the deferred deletion.
#include "SampleFileSpigot.h"
#include "SpigotReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The interpolation as a voice expects it, written out independently.
double catmullRomReference(double a, double b, double c, double d, double t)
{
    // The curve passes through its middle two points: t = 0 leaves 0.5 * 2b = b, and at t = 1 the
    // terms sum to c. The outer points a and d only shape the slope, so a caller passes the frames
    // u - 1, u, u + 1 and u + 2 with the fraction of the position past u.
    const double t2 = t * t, t3 = t2 * t;
    return 0.5 * ((2 * b) + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
}

// Each value is computed from its index rather than by adding the slope repeatedly, so no rounding
// error builds up. 1000 frames with slope 0.001 run from 0 to 0.999.
std::vector<float> rampSamples(int frames, float slope, float offset = 0.0f)
{
    std::vector<float> v((size_t)frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t)i] = offset + slope * (float)i;
    return v;
}

// The period is in frames and need not be whole; the phase is in radians. The sine is computed in
// double and rounded to float once, so tests can compare against the stored values.
std::vector<float> sineSamples(int frames, double period, double phase = 0.0)
{
    std::vector<float> v((size_t)frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t)i] = (float)std::sin(2.0 * M_PI * (i / period) + phase);
    return v;
}

// A mono (or, with right, stereo) tap over copies of the samples.
void makeTap(SampleFileSpigot& tap, const std::vector<float>& left, const std::vector<float>* right = nullptr,
             int loopStart = -1, int loopEnd = -1, int rootNote = -1, float rate = 44100.0f)
{
    const int frames = (int)left.size();
    // Without a loop start both points go to the last frame, which the reader treats as no loop:
    // 1000 frames give 999 and 999. A loopEnd passed without a loopStart is overwritten too.
    if (loopStart < 0)
        loopStart = loopEnd = frames - 1;
    // A failed assertion here leaves only this helper, not the test that called it, so the test
    // goes on with a tap that was not filled.
    ASSERT_EQ(tap.setFromFloats(left.data(), 0, frames, loopStart, loopEnd, 440.0f, rate, rootNote), 0);
    if (right) {
        // The right channel is read for as many frames as the left one has, so its vector must be
        // at least as long.
        ASSERT_EQ(tap.setFromFloats(right->data(), 1, frames, loopStart, loopEnd, 440.0f, rate, rootNote), 0);
    }
}

// Holds a tap's mutex on another thread until released, or at the latest after a
// minute: a test whose code waits for the mutex then fails instead of hanging.
class MutexHolder {
public:
    // The thread starts inside the initializer list and uses the three flags at once. That works
    // because they are declared before thread_ and are therefore initialized first.
    explicit MutexHolder(std::mutex& m)
        : thread_([this, &m] {
              std::lock_guard<std::mutex> lock(m);
              held_ = true;
              const auto cutoff = std::chrono::steady_clock::now() + std::chrono::minutes(1);
              while (!release_ && std::chrono::steady_clock::now() < cutoff)
                  std::this_thread::yield();
              // Written before the lock is dropped at the end of the lambda. It stays false when
              // release() ended the loop and turns true when the minute ran out first.
              gaveUp_ = !release_;
          })
    {
        // The constructor returns only once the other thread owns the mutex, so the statement
        // after a MutexHolder can rely on finding it taken.
        while (!held_)
            std::this_thread::yield();
    }
    // A second release() is harmless: after the first join the thread is no longer joinable.
    ~MutexHolder() { release(); }
    // Lets go of the mutex; true when it was still held until now.
    bool release()
    {
        // The flag has to be set before the join, or the join would wait out the whole minute.
        release_ = true;
        if (thread_.joinable())
            thread_.join();
        // Read after the join on the first call, when the thread can no longer change it.
        return !gaveUp_;
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::atomic<bool> gaveUp_{false};
    std::thread thread_;
};

} // namespace

// Speed is the clamped frequency over the root note's frequency, times the tap rate over the
// output rate.
TEST(SpigotReader, SpeedFollowsRootNoteReferenceAndClamp)
{
    SampleFileSpigot tap;
    makeTap(tap, rampSamples(1000, 0.001f), nullptr, -1, -1, 60);
    SpigotReader reader;
    // The last two cases lie outside the accepted range of 10 to 20000 Hz: 5 Hz plays as 10 Hz and
    // 30000 Hz as 20000 Hz.
    struct Case {
        float frequency;
        double speed;
    } cases[] = {
        // Note 60 is 523.25 Hz with 440 Hz on note 57 (the doubled pitch convention).
        {261.6256f, 0.5}, {523.2511f, 1.0}, {5.0f, 10.0 / 523.2511}, {30000.0f, 20000.0 / 523.2511},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(reader.attach(&tap, 2, 0, 0, c.frequency, 44100.0f), 1);
        EXPECT_NEAR(reader.getSpeed(), c.speed, c.speed * 1e-5) << c.frequency;
    }
    // Output rate and tap rate enter the ratio.
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 22050.0f), 1);
    // 44100 / 22050 = 2: at half the output rate the reader must step two tap frames for each
    // output frame.
    EXPECT_NEAR(reader.getSpeed(), 2.0, 1e-5);

    SampleFileSpigot unpitched;
    makeTap(unpitched, rampSamples(1000, 0.001f));
    // With root note -1 neither the frequency nor the 48 kHz output rate changes the speed, and
    // the ratio falls back to one over the 440 Hz reference.
    for (float f : {5.0f, 440.0f, 12345.0f}) {
        ASSERT_EQ(reader.attach(&unpitched, 2, 0, 0, f, 48000.0f), 1);
        EXPECT_EQ(reader.getSpeed(), 1.0);
        EXPECT_FLOAT_EQ(reader.getRatio(), 1.0f / 440.0f);
    }
    EXPECT_EQ(tap.countReaders(), 0) << "attaching elsewhere leaves the old tap";
    EXPECT_EQ(unpitched.countReaders(), 1);
}

TEST(SpigotReader, UnitySpeedCopiesFramesExactly)
{
    SampleFileSpigot tap;
    std::vector<float> left = sineSamples(4000, 37.3), right = sineSamples(4000, 51.1, 1.0);
    makeTap(tap, left, &right, -1, -1, 60);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 44100.0f), 1);
    // A whole starting frame at speed 1 has no fraction to interpolate, so the samples can be
    // compared for equality. The position moves from 10 to 10 + 128 = 138 and is held only to a
    // tolerance.
    reader.setPosition(10.0);
    float outL[128], outR[128];
    ASSERT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 0);
    for (int j = 0; j < 128; ++j) {
        EXPECT_EQ(outL[j], left[10 + j]) << j;
        EXPECT_EQ(outR[j], right[10 + j]) << j;
    }
    EXPECT_NEAR(reader.getPosition(), 138.0, 1e-3);
}

TEST(SpigotReader, InterpolatesWithCatmullRomOnBothPaths)
{
    SampleFileSpigot tap;
    std::vector<float> data = sineSamples(5000, 23.7);
    makeTap(tap, data, nullptr, -1, -1, 60);
    const double speeds[] = {0.37, 1.0, 1.73};
    for (double speed : speeds) {
        // The pitch array holds the same frequency that was given to attach, so both passes must
        // produce the same curve and share one expected value.
        for (int usePitchArray = 0; usePitchArray < 2; ++usePitchArray) {
            SpigotReader reader;
            ASSERT_EQ(reader.attach(&tap, 2, 0, 0, (float)(523.2511 * speed), 44100.0f), 1);
            // The quarter frame keeps the fraction away from zero, so speed 1.0 interpolates here
            // as well. The fastest case ends near 20.25 + 127 * 1.73 = 240, far from the end of
            // the data.
            const double start = 20.25;
            reader.setPosition(start);
            // The expected positions use the speed the reader reports, not the nominal one,
            // because a small float rounding difference would grow with j.
            const double actualSpeed = reader.getSpeed();
            std::vector<float> pitch(128, (float)(523.2511 * speed));
            float outL[128], outR[128];
            ASSERT_EQ(reader.render(outL, outR, 128, usePitchArray, pitch.data(), 1.0f, 1.0f, 0), 0);
            for (int j = 0; j < 128; ++j) {
                const double p = start + j * actualSpeed;
                const int u = (int)std::floor(p);
                const double t = p - u;
                const double want = catmullRomReference(data[u - 1], data[u], data[u + 1], data[u + 2], t);
                ASSERT_NEAR(outL[j], want, 2e-5) << "speed " << speed << " pitch array " << usePitchArray << " j " << j;
                ASSERT_EQ(outL[j], outR[j]);
            }
        }
    }
}

// Pitch arrays that change every frame, on a stereo tap: blocks far from the
// loop end (the quick pitched path) and the blocks that reach it (the general
// path) both follow the interpolation at the accumulated positions, and the
// position moves by exactly the sum of the speeds.
TEST(SpigotReader, ChangingPitchFollowsTheAccumulatedPositionOnEveryPath)
{
    SampleFileSpigot tap;
    std::vector<float> left = sineSamples(6000, 31.3), right = sineSamples(6000, 17.9, 0.4);
    // The loop holds frames 1000 to 2999, both included, so it is 2000 frames long and a position
    // wraps on reaching 3000.
    makeTap(tap, left, &right, 1000, 2999, 60);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 44100.0f), 1);
    reader.setPosition(3.5);
    // The ratio is speed per Hz, so each pitch value times it gives the step for that frame.
    const double ratio = reader.getRatio();
    std::vector<float> pitch(128);
    float outL[128], outR[128];
    double p = 3.5;
    // Guards the test itself: 30 blocks of 128 frames at an average speed near 1.1 travel about
    // 4200 frames, enough to pass 3000. Without a wrap the general path would go unchecked.
    bool sawWrap = false;
    for (int block = 0; block < 30; ++block) {
        // The frequency swings between 0.5 and 1.7 times the root's. The sine's argument counts
        // frames over all blocks, so the pitch does not jump where one block ends.
        for (int j = 0; j < 128; ++j)
            pitch[(size_t)j] = 523.2511f * (1.1f + 0.6f * (float)std::sin(0.05 * (block * 128 + j)));
        ASSERT_EQ(reader.render(outL, outR, 128, 1, pitch.data(), 1.0f, 1.0f, 0), 0);
        for (int j = 0; j < 128; ++j) {
            const int u = (int)std::floor(p);
            const double t = p - u;
            // Maps neighbours past the loop end back into the loop: 3000 reads frame 1000 and 3001
            // reads 1001. Just after a wrap the left neighbour is frame 999, read as it stands and
            // not replaced by 2999.
            auto frame = [&](const std::vector<float>& d, int f) { return d[(size_t)(f > 2999 ? f - 2000 : f)]; };
            const double wantL = catmullRomReference(frame(left, u - 1), frame(left, u), frame(left, u + 1),
                                                     frame(left, u + 2), t);
            const double wantR = catmullRomReference(frame(right, u - 1), frame(right, u), frame(right, u + 1),
                                                     frame(right, u + 2), t);
            ASSERT_NEAR(outL[j], wantL, 2e-5) << "block " << block << " j " << j;
            ASSERT_NEAR(outR[j], wantR, 2e-5) << "block " << block << " j " << j;
            // The clamp mirrors the reader's range, though these pitches, about 262 to 890 Hz,
            // never reach its limits. The step follows the comparison because the frame is read
            // before the position moves.
            p += std::min(20000.0, std::max(10.0, (double)pitch[(size_t)j])) * ratio;
            if (p >= 3000.0) {
                // A position of 3000.5 becomes 1000.5. The block's final position is compared for
                // equality, so even an algebraically equal rewrite of this sum could differ in the
                // last bits and fail.
                p = p - 3000.0 + 1000.0;
                sawWrap = true;
            }
        }
        ASSERT_EQ(reader.getPosition(), p) << "block " << block;
    }
    EXPECT_TRUE(sawWrap);
}

TEST(SpigotReader, LoopWrapsWithoutAClick)
{
    // One period of a sine exactly fills the loop, so continuing the sine is
    // what a seamless loop must produce.
    SampleFileSpigot tap;
    std::vector<float> data = sineSamples(3000, 1000.0);
    makeTap(tap, data, nullptr, 1000, 1999, 60);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, (float)(523.2511 * 1.37), 44100.0f), 1);
    EXPECT_EQ(reader.getLoopStart(), 1000);
    EXPECT_EQ(reader.getLoopEnd(), 1999);
    reader.setPosition(1700.0);
    const double speed = reader.getSpeed();
    float outL[128], outR[128];
    double expectedPosition = 1700.0;
    // Twenty blocks at speed 1.37 cover about 3507 frames from 1700, which crosses the loop end
    // four times.
    for (int block = 0; block < 20; ++block) {
        ASSERT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 0);
        for (int j = 0; j < 128; ++j) {
            // This position is never wrapped, since the reference sine repeats every 1000 frames
            // just as the loop does.
            const double p = expectedPosition + j * speed;
            ASSERT_NEAR(outL[j], std::sin(2.0 * M_PI * p / 1000.0), 2e-4) << block << " " << j;
        }
        expectedPosition += 128 * speed;
        EXPECT_GE(reader.getPosition(), 1000.0);
        // Positions between 1999 and 2000 are valid: there the reader interpolates from the last
        // loop frame towards the first.
        EXPECT_LT(reader.getPosition(), 2000.0);
    }
}

TEST(SpigotReader, EndWithoutLoopGivesSilenceAndOne)
{
    SampleFileSpigot tap;
    std::vector<float> data(300, 0.5f);
    makeTap(tap, data, nullptr, -1, -1, 60);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f * 1.5f, 44100.0f), 1);
    float outL[128], outR[128];
    int blocks = 0, result = 0;
    // At speed 1.5 the 300 frames last about 200 output frames, so the end comes within a few
    // blocks. The limit of 100 only stops the test from hanging if the reader never reports the
    // end.
    while ((result = reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0)) == 0 && blocks < 100)
        ++blocks;
    EXPECT_EQ(result, 1);
    EXPECT_LE(blocks, 4);
    // These are the outputs of the call that returned 1, which must be silent from the first frame
    // on.
    for (int j = 0; j < 128; ++j)
        ASSERT_EQ(outL[j], 0.0f);
    // Adding leaves the outputs as they were.
    for (int j = 0; j < 128; ++j)
        outL[j] = outR[j] = 0.25f;
    EXPECT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 1), 1);
    for (int j = 0; j < 128; ++j)
        ASSERT_EQ(outL[j], 0.25f);
}

TEST(SpigotReader, AddModeAddsAndGainsFollowTheTapLevel)
{
    SampleFileSpigot tap;
    std::vector<float> data = sineSamples(2000, 40.0);
    makeTap(tap, data); // unpitched: speed exactly 1
    // The level multiplies both gains: 0.8 * 0.5 = 0.4 on the left and 0.2 * 0.5 = 0.1 on the
    // right.
    tap.level = 0.5f;
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 44100.0f), 1);
    reader.setPosition(100.0);
    float outL[128], outR[128];
    // Starting from 1.0 tells adding from replacing, since a replaced buffer would lack this
    // offset.
    for (int j = 0; j < 128; ++j)
        outL[j] = outR[j] = 1.0f;
    ASSERT_EQ(reader.render(outL, outR, 128, 0, nullptr, 0.8f, 0.2f, 1), 0);
    for (int j = 0; j < 128; ++j) {
        // A mono tap gives both outputs the same signal, each with its own gain.
        EXPECT_NEAR(outL[j], 1.0f + data[100 + j] * 0.4f, 1e-6) << j;
        EXPECT_NEAR(outR[j], 1.0f + data[100 + j] * 0.1f, 1e-6) << j;
    }
}

// The samples are all 1.0, so the output shows the fade gain itself.
TEST(SpigotReader, StartOffsetFadesIn)
{
    SampleFileSpigot tap;
    std::vector<float> data(441000, 1.0f);
    makeTap(tap, data, nullptr, -1, -1, 60);
    tap.maxStartSeconds = 0.5f;
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 44100.0f), 1);
    reader.resetPosition(2, 0, 0.5f);
    // The start fraction is taken of maxStartSeconds here: 0.5 of 0.5 s at 44100 Hz is 11025
    // frames.
    EXPECT_EQ(reader.getPosition(), 11025.0);
    EXPECT_EQ(reader.getFrameIndex(), 11025);
    EXPECT_EQ(reader.getRampCount(), 128);
    EXPECT_EQ(reader.getRampGain(), 0.0f);
    EXPECT_FLOAT_EQ(reader.getRampStep(), 1.0f / 128.0f);
    float outL[128], outR[128];
    ASSERT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 0);
    // The gain is applied before it steps, so frame 0 is silent and frame 127 reaches 127/128.
    // Full level arrives with the next block.
    for (int j = 0; j < 128; ++j)
        EXPECT_NEAR(outL[j], j / 128.0f, 1e-5) << j;
    ASSERT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 0);
    EXPECT_NEAR(outL[0], 1.0f, 1e-5);
    EXPECT_EQ(reader.getRampCount(), 0);

    // At 48 kHz the fade lasts 139 frames; the short ramp type half of that.
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 48000.0f), 1);
    reader.resetPosition(1, 1, 0.25f);
    // 139 halved and cut to a whole number is 69. The step is 2/139 and not 1/69, so the ramp ends
    // at 138/139, just under full gain.
    EXPECT_EQ(reader.getRampCount(), 69);
    EXPECT_FLOAT_EQ(reader.getRampStep(), 2.0f / 139.0f);
    // Here the fraction is taken of the last frame's index, 440999, and maxStartSeconds plays no
    // part.
    EXPECT_EQ(reader.getPosition(), 0.25 * 440999.0);
    reader.resetPosition(0, 0, 0.5f);
    // With a first argument of 0 even a start fraction of 0.5 brings no fade, and the gain is 1 at
    // once.
    EXPECT_EQ(reader.getRampCount(), 0);
    EXPECT_EQ(reader.getRampGain(), 1.0f);
}

TEST(SpigotReader, NegativePositionReadsTheSampleMirroredBackward)
{
    SampleFileSpigot tap;
    std::vector<float> data = sineSamples(1000, 77.0);
    makeTap(tap, data); // unpitched: speed exactly 1
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 523.2511f, 44100.0f), 1);
    // A position of -300 reads frame 300 with its sign flipped, and as the position rises the
    // frame index falls. After 128 frames the position is -172 and the last frame read was 173.
    reader.setPosition(-300.0);
    float outL[128], outR[128];
    ASSERT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 0);
    for (int j = 0; j < 128; ++j)
        ASSERT_EQ(outL[j], -data[300 - j]) << j;
    EXPECT_EQ(reader.getPosition(), -172.0);
}

TEST(SpigotReader, RendersWithoutAllocating)
{
    SampleFileSpigot tap;
    std::vector<float> left = sineSamples(20000, 91.0), right = sineSamples(20000, 33.0);
    makeTap(tap, left, &right, 5000, 9999, 60);
    BufferedSpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 700.0f, 44100.0f), 1);
    // The pitch vector, the tap and the reader are set up before the counter exists, so only the
    // rendering and the position reset are counted.
    std::vector<float> pitch(128, 900.0f);
    float outL[128], outR[128];
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 200; ++block) {
        // The two remainders repeat together every six blocks and cover all four combinations of
        // pitch array and add mode. 25600 frames at speeds above 1.3 also pass the loop end at
        // 9999.
        reader.render(outL, outR, 128, block % 3 == 0, pitch.data(), 0.7f, 0.9f, block % 2);
        if (block == 100)
            reader.resetPosition(2, 1, 0.3f);
    }
    reader.renderOwnBuffers();
    EXPECT_EQ(counter.count(), 0u);
}

TEST(SpigotReader, BusyTapRefusesAttachAndDeferredDeleteWaitsForIt)
{
    SampleFileSpigot tap;
    makeTap(tap, rampSamples(1000, 0.001f));
    {
        MutexHolder hold(tap.mutex);
        // Declared after the holder, so the reader is destroyed while the mutex is still taken. No
        // tap holds it by then, as both attempts to register were refused.
        SpigotReader reader;
        EXPECT_EQ(reader.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 0);
        EXPECT_EQ(reader.getTap(), nullptr);
        EXPECT_EQ(tap.addReader(&reader), 0);
    }
    // On the heap because deleteFromAudioThread takes over the reader, which must not be touched
    // after that call.
    SpigotReader* reader = new SpigotReader;
    ASSERT_EQ(reader->attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    {
        MutexHolder hold(tap.mutex);
        EXPECT_EQ(reader->detach(), 0);
        EXPECT_EQ(reader->getTap(), &tap) << "a busy tap keeps the reader registered";
        SpigotReader::deleteFromAudioThread(reader);
    }
    // The deletion is only queued so far: the reader is still registered, and the first collect
    // call, made with the mutex free, removes and deletes it. The second finds the queue empty.
    EXPECT_EQ(tap.countReaders(), 1);
    EXPECT_EQ(SpigotReader::collectDeferredDeletes(), 1);
    EXPECT_EQ(tap.countReaders(), 0);
    EXPECT_EQ(SpigotReader::collectDeferredDeletes(), 0);
}

TEST(SpigotReader, RenderDoesNotWaitForTheTapMutex)
{
    SampleFileSpigot tap;
    makeTap(tap, sineSamples(100000, 50.0), nullptr, -1, -1, 60);
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 600.0f, 44100.0f), 1);
    // Taken after attach, which fails while the mutex is held. Ten blocks use only about 1470 of
    // the 100000 frames, so a result of 1 cannot come from reaching the end.
    MutexHolder hold(tap.mutex);
    float outL[128], outR[128];
    // Every render returns while another thread holds the mutex: one that waited for
    // it would return only once the holder gives up.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reader.render(outL, outR, 128, 0, nullptr, 1.0f, 1.0f, 0), 0);
    EXPECT_TRUE(hold.release()) << "a render waited for the tap's mutex";
}

TEST(SpigotReader, CloseLetsGoOfReadersAndLaterRendersDoNothing)
{
    // Declared before the tap, which keeps a pointer to it, so that it outlives the tap.
    std::atomic<int32_t> counter{0};
    SampleFileSpigot tap;
    makeTap(tap, rampSamples(1000, 0.001f));
    // Set before the readers attach, so both are counted: two after attaching, none once the tap
    // is closed.
    tap.readerCounter = &counter;
    SpigotReader a, b;
    ASSERT_EQ(a.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    ASSERT_EQ(b.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 1);
    EXPECT_EQ(counter.load(), 2);
    EXPECT_EQ(tap.close(), 1);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(a.getTap(), nullptr);
    // The value 3 shows whether render writes at all. Without a tap it returns 0 and does not even
    // clear the buffers in replace mode.
    float outL[4] = {3, 3, 3, 3}, outR[4] = {3, 3, 3, 3};
    EXPECT_EQ(a.render(outL, outR, 4, 0, nullptr, 1.0f, 1.0f, 0), 0);
    EXPECT_EQ(outL[0], 3.0f);
    EXPECT_EQ(a.attach(&tap, 2, 0, 0, 440.0f, 44100.0f), 0) << "a closed tap is not ready";
    EXPECT_EQ(tap.countReaders(), 0);
}

TEST(SpigotReader, BackwardLoopPointsNeverReachTheModulo)
{
    SampleFileSpigot tap;
    makeTap(tap, sineSamples(2000, 64.0), nullptr, -1, -1, 60);
    // Loop points written straight into the tap, ending before they start.
    tap.loopStart = 1500;
    tap.loopEnd = 1200;
    SpigotReader reader;
    ASSERT_EQ(reader.attach(&tap, 2, 0, 0, 2000.0f, 44100.0f), 1);
    // Attach turns a loop that ends before it starts into last frame to last frame, which plays as
    // no loop.
    EXPECT_EQ(reader.getLoopStart(), 1999);
    EXPECT_EQ(reader.getLoopEnd(), 1999);
    std::vector<float> pitch(128, 3000.0f);
    float outL[128], outR[128];
    int result = 0;
    // Alternates the fixed speed, about 3.8, with the pitch array's 5.7. Two blocks of each cover
    // more than 2000 frames, so the end must come within the eight.
    for (int block = 0; block < 8 && result == 0; ++block)
        result = reader.render(outL, outR, 128, block % 2, pitch.data(), 1.0f, 1.0f, 0);
    EXPECT_EQ(result, 1);

    // setPlayRange and setFromFloats cut and check the loop the same way.
    EXPECT_EQ(tap.setPlayRange(1000, 400, 5000, 60), 1);
    EXPECT_EQ(tap.loopStart, 400);
    // An end of 5000 is cut to 999, the last of the 1000 frames, while the valid start of 400
    // stays.
    EXPECT_EQ(tap.loopEnd, 999);
    EXPECT_EQ(tap.setPlayRange(1000, 700, 300, 60), 1);
    // A reversed loop of 700 to 300 is not swapped; both points move to the last frame.
    EXPECT_EQ(tap.loopStart, 999);
    EXPECT_EQ(tap.loopEnd, 999);
}
