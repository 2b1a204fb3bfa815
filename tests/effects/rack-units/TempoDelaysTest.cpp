// The tempo delays: the cross-fade switch, delay lengths, echoes of clicks
// (python-made WAVs) in all three units, mix and level, tail kinds, texts and
// read-back, resets without allocation, long calls, the drive's harmonics and
// the tone filter on sox signals.
#include "../ProcessorTestKit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"
#include "SimpleString.h"
#include "TempoDelays.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::runCommand;
using brastel::test::systemPython;

namespace {

template <typename Unit>
std::unique_ptr<Unit> make()
{
    auto u = std::make_unique<Unit>();
    u->reset();
    return u;
}

// Processes whole signals in calls of `block` frames.
void run(RackUnit& u, std::vector<float>& left, std::vector<float>& right, int block = 441)
{
    for (size_t at = 0; at < left.size(); at += block) {
        const int n = static_cast<int>(std::min<size_t>(block, left.size() - at));
        float* channels[2] = {left.data() + at, right.data() + at};
        u.processChannels(channels, channels, n);
    }
}

float beatValue(int choice) { return indexToParameterValue(choice); }

std::string label(EffectUnit& u, int index)
{
    char text[kEffectTextSize];
    u.getParameterLabel(index, text);
    return text;
}

// A stereo click WAV written by python3's wave module: 16-bit, value
// `amplitude` at frame `at` on the chosen channels; read back as floats.
bool pythonClick(int frames, int at, double amplitude, bool left, bool right, std::vector<float>& l,
                 std::vector<float>& r)
{
    const std::string path = brastel::test::makeTempDir("click") + "/click.wav";
    std::ostringstream script;
    script << "import wave, struct\n"
           << "w = wave.open('" << path << "', 'wb')\n"
           << "w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)\n"
           << "v = int(round(" << amplitude << " * 32768))\n"
           << "frames = bytearray()\n"
           << "for i in range(" << frames << "):\n"
           << "    a = v if (i == " << at << " and " << (left ? "True" : "False") << ") else 0\n"
           << "    b = v if (i == " << at << " and " << (right ? "True" : "False") << ") else 0\n"
           << "    frames += struct.pack('<hh', a, b)\n"
           << "w.writeframes(bytes(frames)); w.close()\n";
    const std::string file = brastel::test::makeTempDir("clickscript") + "/click.py";
    brastel::test::writeFileBytes(file, script.str());
    if (runCommand(systemPython() + " " + file) != 0)
        return false;
    WavFile wav;
    if (wav.openForReading(path.c_str()) != 0)
        return false;
    std::vector<int16_t> data(2 * frames);
    if (wav.readFrames(data.data(), frames) != 1)
        return false;
    l.resize(frames);
    r.resize(frames);
    for (int i = 0; i < frames; ++i) {
        l[i] = data[2 * i] / 32768.0f;
        r[i] = data[2 * i + 1] / 32768.0f;
    }
    return true;
}

// Where a channel is louder than `floor`: (sample, value) pairs.
std::vector<std::pair<int, float>> peaks(const std::vector<float>& v, float floor)
{
    std::vector<std::pair<int, float>> found;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > floor)
            found.push_back({static_cast<int>(i), v[i]});
    return found;
}

} // namespace

TEST(CrossfadeSwitch, FadesQueuesAndSettles)
{
    CrossfadeSwitch s;
    s.init();
    s.setIntValue(4410);
    int32_t current, incoming;
    float currentGain, incomingGain;
    // A request equal to the settled value: nothing to do.
    EXPECT_EQ(s.step(0, 441, current, currentGain, incoming, incomingGain), 0);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(currentGain, 1.0f);
    ASSERT_EQ(s.step(100, 441, current, currentGain, incoming, incomingGain), 1);
    EXPECT_EQ(current, 0);
    EXPECT_FLOAT_EQ(currentGain, 0.9f);
    EXPECT_EQ(incoming, 100);
    EXPECT_FLOAT_EQ(incomingGain, 0.1f);
    for (int call = 2; call <= 9; ++call)
        ASSERT_EQ(s.step(100, 441, current, currentGain, incoming, incomingGain), 1) << call;
    EXPECT_EQ(s.step(100, 441, current, currentGain, incoming, incomingGain), 0);
    EXPECT_EQ(current, 100);
    EXPECT_EQ(currentGain, 1.0f);
    EXPECT_EQ(s.current, 100);

    // Two more changes during one fade: only the later waits, and it fades in
    // during the call that ends the first fade.
    s.step(200, 441, current, currentGain, incoming, incomingGain);
    s.step(300, 441, current, currentGain, incoming, incomingGain);
    s.step(400, 441, current, currentGain, incoming, incomingGain);
    EXPECT_EQ(s.queued, 400);
    for (int call = 4; call <= 9; ++call)
        s.step(400, 441, current, currentGain, incoming, incomingGain);
    ASSERT_EQ(s.step(400, 441, current, currentGain, incoming, incomingGain), 1);
    EXPECT_EQ(current, 200);
    EXPECT_EQ(incoming, 400);
    EXPECT_FLOAT_EQ(incomingGain, 0.1f);
    EXPECT_EQ(s.queuedFlag, 0);
}

TEST(TempoDelays, DelayLengthsAndTheCap)
{
    EXPECT_EQ(tempodelay::computeDelaySamples(44100.0f, 120.0f, beatValue(2)), 22050);
    EXPECT_EQ(tempodelay::computeDelaySamples(44100.0f, 120.0f, beatValue(3)), 11025);
    EXPECT_EQ(tempodelay::computeDelaySamples(44100.0f, 120.0f, 1.0f), 3675);  // the last choice, 1/16 trip
    EXPECT_EQ(tempodelay::computeDelaySamples(44100.0f, 120.0f, beatValue(40)), 3675);
    // 1/1 dot at 30 bpm would need 529200 samples: the line holds 384000.
    EXPECT_EQ(tempodelay::computeDelaySamples(44100.0f, 30.0f, beatValue(8)), 383999);
    EXPECT_EQ(std::string(tempodelay::noteLabel(14)), "1/2 trip");
}

TEST(TempoDelays, BeatChangeFadesBetweenTaps)
{
    auto u = make<BpmDelay>();
    u->setParameter(4, beatValue(2));  // 1/4
    std::vector<float> left(441 * 20, 0.0f), right(441 * 20, 0.0f);
    run(*u, left, right);
    EXPECT_EQ(u->voice[0].fade.current, 22050);
    u->setParameter(4, beatValue(3));  // 1/8
    std::vector<float> one(441, 0.0f), other(441, 0.0f);
    for (int call = 1; call <= 10; ++call) {
        run(*u, one, other);
        if (call < 10) {
            EXPECT_EQ(u->voice[0].oldDelay, 22050);
            EXPECT_EQ(u->voice[0].newDelay, 11025);
            EXPECT_NEAR(u->voice[0].newGain, 0.1f * call, 1e-5f) << call;
        }
    }
    EXPECT_EQ(u->voice[0].fade.fading, 0);
    EXPECT_EQ(u->voice[0].oldDelay, 11025);
    EXPECT_EQ(u->voice[0].oldGain, 1.0f);
    // The fade lasts a tenth of a second at any rate.
    u->setSampleRate(48000.0f);
    EXPECT_EQ(u->voice[0].fade.fadeLength, 4800);
}

TEST(TempoDelays, SpreadCrossesEveryRepeat)
{
    std::vector<float> L, R;
    if (!pythonClick(8000, 100, 0.5, true, true, L, R))
        GTEST_SKIP() << "python3 could not write the click";
    auto u = make<BpmDelay>();
    u->setParameter(0, 1.0f);           // wet only
    u->setParameter(1, 0.75f);          // unity output
    u->setParameter(3, 1.0f);           // spread
    u->setParameter(4, beatValue(6));   // 1/64: 1378 samples
    u->setParameter(7, 0.5f);           // feedback
    u->setParameter(8, 0.0f);           // colour once, at the input
    const int D = 1378;
    run(*u, L, R);
    // The tone filter's tails stay below 0.01; the repeats go on, halving.
    const auto right = peaks(R, 0.01f);
    const auto left = peaks(L, 0.01f);
    ASSERT_GE(right.size(), 2u);
    ASSERT_GE(left.size(), 1u);
    EXPECT_EQ(right[0].first, 100 + D + 1);
    EXPECT_NEAR(right[0].second, 1.0f, 2e-3f);  // both clicks summed into the left line
    EXPECT_EQ(left[0].first, 100 + 2 * (D + 1));
    EXPECT_NEAR(left[0].second, 0.5f, 2e-3f);
    EXPECT_EQ(right[1].first, 100 + 3 * (D + 1));
    EXPECT_NEAR(right[1].second, 0.25f, 2e-3f);
}

TEST(TempoDelays, MixLevelAndPassThroughBeforeTheFirstReset)
{
    BpmDelay fresh;
    std::vector<float> left(1000), right(1000);
    for (int i = 0; i < 1000; ++i)
        left[i] = right[i] = std::sin(0.01f * i);
    const std::vector<float> input = left;
    run(fresh, left, right);
    EXPECT_EQ(left, input);

    auto u = make<BpmDelay>();
    u->setParameter(0, 0.0f);   // dry only
    u->setParameter(1, 0.6f);   // Level
    u->setParameter(10, 0.0f);  // Drive 0: clippers off
    EXPECT_EQ(u->voice[0].clipper.active, 0);
    std::vector<float> l2(input), r2(input);
    run(*u, l2, r2);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ(l2[i], input[i] * 0.6f * 4.0f / 3.0f);
    u->setParameter(7, 0.96f);
    EXPECT_EQ(u->getTailKind(), 2);
    u->setParameter(7, 0.95f);
    EXPECT_EQ(u->getTailKind(), 1);
}

TEST(TempoDelays, TwoVoicesPlacedByTheirPans)
{
    std::vector<float> L, R;
    if (!pythonClick(30000, 10, 0.5, true, true, L, R))
        GTEST_SKIP() << "python3 could not write the click";
    auto u = make<BpmDelayX2>();
    // The type table's defaults: voice 1 hard left, voice 2 hard right.
    for (int i = 0; i < u->numParams; ++i)
        u->setParameter(i, EffectsRack::getDefaultValue(27, i));
    u->setParameter(7, 0.0f);  // no feedback: one echo each
    run(*u, L, R);
    const int D1 = 22050, D2 = 16537;  // 1/4 and 1/8 dot at 120 bpm
    const auto left = peaks(L, 1e-3f);
    const auto right = peaks(R, 1e-3f);
    float wet, dry;
    EffectUnit::mixGains(0.233f, wet, dry);
    const float G = 0.86f * 4.0f / 3.0f;
    // The dry clicks first, then each echo on its own side only.
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(left[1].first, 10 + D1 + 1);
    EXPECT_NEAR(left[1].second, 0.5f * wet * 0.815f * G, 2e-3f);
    EXPECT_EQ(right[1].first, 10 + D2 + 1);
    EXPECT_NEAR(right[1].second, 0.5f * wet * 1.0f * G, 2e-3f);
}

TEST(TempoDelays, ThreeVoicesLeftCentreAndRight)
{
    std::vector<float> L, R;
    if (!pythonClick(30000, 50, 0.8, true, false, L, R))
        GTEST_SKIP() << "python3 could not write the click";
    auto u = make<BpmDelayX3>();
    u->setParameter(0, 1.0f);           // wet only
    u->setParameter(7, 0.0f);           // no feedback
    u->setParameter(14, 0.9f);          // Gain
    u->setParameter(2, beatValue(4));   // 1/16: 5512
    u->setParameter(4, beatValue(3));   // 1/8: 11025
    u->setParameter(6, beatValue(2));   // 1/4: 22050
    u->setParameter(1, 1.0f);
    u->setParameter(3, 0.5f);
    u->setParameter(5, 0.25f);
    run(*u, L, R);
    const float G = 0.9f * 4.0f / 3.0f;
    const float half = 0.4f;  // half the click: the mono sum
    const auto left = peaks(L, 1e-3f);
    const auto right = peaks(R, 1e-3f);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(left[0].first, 50 + 5512 + 1);
    EXPECT_NEAR(left[0].second, half * 1.0f * G, 2e-3f);
    EXPECT_EQ(left[1].first, 50 + 11025 + 1);
    EXPECT_NEAR(left[1].second, half * 0.5f * G, 2e-3f);
    EXPECT_EQ(right[0].first, 50 + 11025 + 1);
    EXPECT_NEAR(right[0].second, half * 0.5f * G, 2e-3f);
    EXPECT_EQ(right[1].first, 50 + 22050 + 1);
    EXPECT_NEAR(right[1].second, half * 0.25f * G, 2e-3f);
}

TEST(TempoDelays, TextsReadBackAndTheTypeTable)
{
    registerRackUnits();
    for (int type : {26, 27, 28}) {
        std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
        auto* u = static_cast<TempoDelayUnit*>(unit.get());
        u->reset();
        SimpleString name;
        EffectsRack::getTypeName(type, name);
        char text[kEffectTextSize];
        u->getEffectName(text);
        EXPECT_STREQ(text, name.text());
        EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(type));
        u->getProgramName(text);
        EXPECT_STREQ(text, "Init 1");
        EXPECT_FALSE(u->getProgramNameIndexed(0, 1, text));
        for (int i = 0; i < u->numParams; ++i) {
            u->getParameterName(i, text);
            if (std::string(text) == "Distortion") {
                u->setParameter(i, beatValue(0));
                EXPECT_EQ(label(*u, i), "Even");
                u->setParameter(i, 1.0f);
                EXPECT_EQ(label(*u, i), "Odd");
                EXPECT_FLOAT_EQ(u->getParameter(i), 0.02f);
            }
            if (std::string(text) == "Pre/Post") {
                u->setParameter(i, 0.02f);
                EXPECT_EQ(label(*u, i), "Post");
                EXPECT_FLOAT_EQ(u->getParameter(i), 0.02f);
            }
            if (std::string(text).rfind("Beat", 0) == 0) {
                u->setParameter(i, beatValue(14));
                EXPECT_EQ(label(*u, i), "1/2 trip");
                SimpleString menu;
                EffectsRack::getValueText(type, i, 14, menu);
                EXPECT_STREQ(menu.text(), "1/2 T");
            }
            // Whatever is set reads back so that setting it again changes nothing.
            u->setParameter(i, 0.37f);
            const float read = u->getParameter(i);
            char before[kEffectTextSize], after[kEffectTextSize];
            u->getParameterDisplay(i, before, 0.0f);
            u->setParameter(i, read);
            u->getParameterDisplay(i, after, 0.0f);
            EXPECT_EQ(u->getParameter(i), read) << type << " " << i;
            EXPECT_STREQ(before, after);
        }
        u->getProductString(text);
        EXPECT_STREQ(text, type == 26 ? "RIZ Izave" : type == 27 ? "DualBPMDelay" : "TripleBPMDelay");
    }
}

// A reset on the audio thread allocates and clears nothing at once: the taps
// read silence until the lines are written again.
TEST(TempoDelays, ResetsAreSilentAndAllocateNothing)
{
    auto u = make<BpmDelayX3>();
    u->setParameter(0, 1.0f);
    u->setParameter(7, 0.9f);
    std::vector<float> left(30000, 0.0f), right(30000, 0.0f);
    left[0] = right[0] = 1.0f;
    run(*u, left, right);
    std::vector<float> quietL(30000, 0.0f), quietR(30000, 0.0f);
    brastel::test::AllocationCounter counter;
    u->reset();
    run(*u, quietL, quietR);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Nothing of the old echoes comes back (the tone filter's own tail is far below).
    for (size_t i = 0; i < quietL.size(); ++i)
        ASSERT_LT(std::fabs(quietL[i]), 1e-6f) << i;
}

// More than 4096 frames in one call are processed in pieces.
TEST(TempoDelays, LongCallsAreProcessedWhole)
{
    auto u = make<BpmDelay>();
    u->setParameter(0, 1.0f);
    u->setParameter(1, 0.75f);
    u->setParameter(4, beatValue(6));  // 1378
    u->setParameter(7, 0.0f);
    u->setParameter(8, 0.0f);
    std::vector<float> left(10000, 0.0f), right(10000, 0.0f);
    left[5000] = 0.5f;
    run(*u, left, right, 10000);
    const auto found = peaks(left, 1e-3f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, 5000 + 1378 + 1);
}

// A sox sine through the drive with the colour at the input and "Post":
// choice 0 clips the positive half only (mainly even harmonics), choice 1
// both halves (mainly odd ones), measured with numpy.
TEST(TempoDelays, DistortionChoicesOnASoxSine)
{
    std::vector<float> sine;
    std::string why;
    if (!soxSine(44100, 441, 1.0, sine, why))
        GTEST_SKIP() << why;
    const std::string dir = brastel::test::makeTempDir("drive");
    std::string files;
    for (int choice : {0, 1}) {
        auto u = make<BpmDelay>();
        u->setParameter(0, 1.0f);
        u->setParameter(1, 0.75f);
        u->setParameter(4, beatValue(6));
        u->setParameter(7, 0.0f);
        u->setParameter(8, 0.0f);            // colour once, at the input
        u->setParameter(11, 0.02f);          // Post: the two-sided step
        u->setParameter(10, 0.4f);           // Drive
        u->setParameter(9, beatValue(choice));
        std::vector<float> left(sine), right(sine);
        for (float& x : left)
            x *= 1.8f;
        right = left;
        run(*u, left, right);
        const std::string path = dir + "/c" + std::to_string(choice) + ".f32";
        writeFloats(path, std::vector<float>(left.begin() + 4410, left.end()));
        files += " " + path;
    }
    std::string out;
    ASSERT_EQ(runCommand(systemPython() +
                             " -c \"import sys,numpy as n\n"
                             "for p in sys.argv[1:]:\n"
                             "    x=n.fromfile(p,dtype=n.float32)[:39690].astype(float)\n"
                             "    s=n.abs(n.fft.rfft(x*n.hanning(len(x))))**2\n"
                             "    k=len(x)*441//44100\n"
                             "    band=lambda h: s[h*k-3:h*k+4].sum()\n"
                             "    print(sum(band(h) for h in (2,4,6,8)), sum(band(h) for h in (3,5,7,9)))\"" +
                             files,
                         &out),
              0)
        << out;
    std::istringstream in(out);
    double even0, odd0, even1, odd1;
    ASSERT_TRUE(in >> even0 >> odd0 >> even1 >> odd1);
    EXPECT_GT(even0, odd0);
    EXPECT_GT(odd1, 10.0 * even1);
}

// The tone knob on sox noise: 0.2 darkens, 0.5 leaves the spectrum flat, 0.8
// thins the lows (numpy).
TEST(TempoDelays, ToneFilterOnSoxNoise)
{
    std::vector<float> noiseSignal;
    std::string why;
    if (!soxNoise(44100, 2.0, noiseSignal, why))
        GTEST_SKIP() << why;
    const std::string dir = brastel::test::makeTempDir("tone");
    std::string files = " " + dir + "/in.f32";
    writeFloats(dir + "/in.f32", noiseSignal);
    for (float tone : {0.2f, 0.5f, 0.8f}) {
        auto u = make<BpmDelay>();
        u->setParameter(0, 1.0f);
        u->setParameter(1, 0.75f);
        u->setParameter(4, beatValue(7));
        u->setParameter(7, 0.0f);
        u->setParameter(8, 0.0f);
        u->setParameter(5, tone);
        std::vector<float> left(noiseSignal), right(noiseSignal);
        run(*u, left, right);
        const std::string path = dir + "/t" + std::to_string(int(tone * 10)) + ".f32";
        writeFloats(path, std::vector<float>(left.begin() + 44100, left.end()));
        files += " " + path;
    }
    std::string out;
    ASSERT_EQ(runCommand(systemPython() +
                             " -c \"import sys,numpy as n\n"
                             "for p in sys.argv[1:]:\n"
                             "    x=n.fromfile(p,dtype=n.float32)[:44100].astype(float)\n"
                             "    s=n.abs(n.fft.rfft(x))**2\n"
                             "    f=n.fft.rfftfreq(len(x),1/44100.)\n"
                             "    print(10*n.log10(s[(f>100)&(f<400)].mean()), 10*n.log10(s[(f>8000)&(f<12000)].mean()))\"" +
                             files,
                         &out),
              0)
        << out;
    std::istringstream in(out);
    double low[4], high[4];
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(in >> low[k] >> high[k]);
    // Relative to the input's own bands.
    const double dark = (high[1] - high[0]) - (low[1] - low[0]);
    const double flat = (high[2] - high[0]) - (low[2] - low[0]);
    const double thin = (high[3] - high[0]) - (low[3] - low[0]);
    EXPECT_LT(dark, -6.0);
    EXPECT_NEAR(flat, 0.0, 1.0);
    EXPECT_GT(thin, 6.0);
}
