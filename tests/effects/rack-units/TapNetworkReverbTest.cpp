// The tap network and the ZED-Urid unit: the seeded layout against an
// independent python xorshift, layout properties, Hold, fade-then-rebuild,
// RT60 by Schroeder integration in numpy, the shelves against scipy's freqz,
// and the unit's start, mix, width, pre-delay glide, guard and sleep.
#include "EchoAndReverbKit.h"
#include "ProVerb.h"
#include "TapNetworkReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using echokit::make;
using echokit::run;

namespace {

// Trial division up to the square root: for 89 the divisors 2 to 9 are enough, since 10 x 10 is
// already larger. Numbers below 2 count as not prime.
bool isPrime(int64_t n)
{
    if (n < 2)
        return false;
    for (int64_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// Reading stops at the first word that is no number, and an empty line gives an empty vector. The
// callers check the size, so a missing line of script output fails there and is not indexed.
std::vector<double> numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// Runs the kernel alone for frames with the given input (right input silent).
std::vector<float> runKernel(PairedTapNetworkKernel& k, TapNetworkReverbWithFade* net, const std::vector<float>& in,
                             std::vector<float>* right = nullptr)
{
    // The silent right input has 64 samples because that is the longest block asked for below; a
    // larger block size would need a longer vector.
    std::vector<float> out(in.size()), outR(in.size()), zeros(64, 0.0f);
    for (size_t at = 0; at < in.size(); at += 64) {
        // The last block may be shorter: 4410 frames are 68 blocks of 64 and one of 58.
        const int64_t n = std::min<size_t>(64, in.size() - at);
        k.process(n, in.data() + at, zeros.data(), out.data() + at, outR.data() + at);
        // The kernel does not count down the fade of a pending rebuild. The network has to be told
        // how many frames have passed, or a layout change would never be carried out; callers
        // without a fading network pass null.
        if (net)
            net->advance(n);
    }
    if (right)
        *right = outR;
    return out;
}

// Takes the samples from `from` up to but not including `from + n`. The caller must keep that
// range inside the vector and n above 0, as neither is checked.
double rms(const std::vector<float>& x, size_t from, size_t n)
{
    double s = 0;
    for (size_t i = from; i < from + n; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / n);
}

} // namespace

TEST(TapNetwork, LayoutMatchesAnIndependentXorshift)
{
    // The defaults: seed 1000, one pair, 1 ms, 44100 Hz give L = 89.
    TapNetworkReverb first(nullptr, 44100.0f);
    // Two taps x 1 ms x 44.1 samples are 88.2 samples, and 89 is the next prime. This is checked
    // before the skip, so it also runs where python is missing.
    EXPECT_EQ(first.length(), 89);
    if (!echokit::pythonHas("numpy"))
        GTEST_SKIP() << "python3 with numpy is not available";
    const struct {
        int64_t seed;
        int64_t pairs;
        float room;
        float rate;
    } cases[] = {{1000, 1, 1.0f, 44100}, {4242, 8, 12.0f, 44100}, {77, 64, 30.0f, 48000}, {5, 32, 3.0f, 96000},
                 {8334647, 2, 0.01f, 44100}};
    for (const auto& c : cases) {
        TapNetworkReverb net(nullptr, c.rate);
        net.setQuality(c.pairs);
        net.setRoomSize(c.room);
        net.setSeed(c.seed);
        std::ostringstream args;
        // The script takes the number of taps, not of pairs, hence the factor 2.
        args << "layout " << c.seed << " " << 2 * c.pairs << " " << c.room << " " << c.rate;
        std::istringstream out(echokit::reference("reverb_reference.py", args.str()));
        // The reply has four lines: the length, the positions, the left gains and the right gains.
        // With no reply the strings stay empty, and the assertion below stops the test before
        // stoll would throw on one.
        std::string lines[4];
        for (std::string& l : lines)
            std::getline(out, l);
        ASSERT_FALSE(lines[0].empty()) << args.str();
        EXPECT_EQ(net.length(), std::stoll(lines[0])) << args.str();
        const std::vector<double> positions = numbers(lines[1]), left = numbers(lines[2]), right = numbers(lines[3]);
        ASSERT_EQ(positions.size(), static_cast<size_t>(2 * c.pairs));
        for (int k = 0; k < 2 * c.pairs; ++k) {
            EXPECT_EQ(net.position(k), static_cast<int64_t>(positions[k])) << args.str() << " tap " << k;
            // The tolerance is absolute for small gains and relative for large ones: 2e-6 near 0,
            // but 2.2e-5 for a gain of 10.
            EXPECT_NEAR(net.gainLeft(k), left[k], 2e-6 * (1 + std::abs(left[k]))) << args.str();
            EXPECT_NEAR(net.gainRight(k), right[k], 2e-6 * (1 + std::abs(right[k]))) << args.str();
        }
        // The same inputs give the same layout again.
        TapNetworkReverb again(nullptr, c.rate);
        again.setQuality(c.pairs);
        again.setRoomSize(c.room);
        again.setSeed(c.seed);
        EXPECT_EQ(again.length(), net.length());
        for (int k = 0; k < 2 * c.pairs; ++k) {
            EXPECT_EQ(again.position(k), net.position(k));
            EXPECT_EQ(again.gainLeft(k), net.gainLeft(k));
        }
    }
}

TEST(TapNetwork, LengthIsPrimeBoundedAndPositionsDiffer)
{
    const struct {
        int64_t pairs;
        float room, rate;
    } cases[] = {{1, 0.0f, 44100}, {1, 0.02f, 44100}, {64, 0.001f, 44100}, {64, 192.0f, 192000},
                 {64, 192.0f, 44100}, {3, 7.7f, 22050}, {17, 0.5f, 96000}};
    for (const auto& c : cases) {
        // This class rebuilds within each setter, so the layout can be read at once. The variant
        // with a fade would still show the old one here.
        TapNetworkReverb net(nullptr, c.rate);
        net.setQuality(c.pairs);
        net.setRoomSize(c.room);
        const int64_t n = net.tapCount(), L = net.length();
        EXPECT_EQ(n, 2 * c.pairs);
        // There must be at least one sample for each tap, or the positions could not all differ.
        // The case of 64 pairs at 0.001 ms asks for only about 5.6 samples, so there the tap count
        // decides.
        EXPECT_GE(L, n);
        EXPECT_LE(L, PairedTapNetworkKernel::kBufferLength);
        // A length stopped by the buffer limit need not be prime, so that end is left out, as are
        // the tiniest lengths.
        if (L >= 4 && L < PairedTapNetworkKernel::kBufferLength) {
            EXPECT_TRUE(isPrime(L)) << L;
        }
        // A set drops repeats, so its size equals the tap count only when no two taps share a
        // position.
        std::set<int64_t> seen;
        for (int k = 0; k < n; ++k) {
            EXPECT_GE(net.position(k), 0);
            EXPECT_LT(net.position(k), L);
            seen.insert(net.position(k));
        }
        EXPECT_EQ(static_cast<int64_t>(seen.size()), n) << "all positions differ";
    }
    // The largest room at the highest rate reaches the buffer exactly.
    TapNetworkReverb big(nullptr, 192000.0f);
    // 128 taps x 192 ms x 192 samples per ms ask for 4718592 samples.
    big.setQuality(64);
    big.setRoomSize(192.0f);
    EXPECT_EQ(big.length(), PairedTapNetworkKernel::kBufferLength);
    // Quality is clamped to 1..64 pairs.
    big.setQuality(500);
    EXPECT_EQ(big.getQuality(), 64);
    big.setQuality(0);
    EXPECT_EQ(big.getQuality(), 1);
}

TEST(TapNetwork, HoldKeepsTheLevelAndTakesNoInput)
{
    PairedTapNetworkKernel kernel;
    TapNetworkReverbWithFade net(&kernel, 44100.0f);
    net.setQuality(8);
    net.setRoomSize(5.0f);
    net.setTime(300.0f);
    net.setDiffusion(800.0f);
    // The setters above only start a countdown in this class. Finishing it here puts the final
    // layout in place before sound enters, so that no rebuild falls into the measurement.
    net.finishPendingRebuild();
    std::vector<float> warm(2048, 0.0f);
    runKernel(kernel, &net, warm);  // the buffer cleared, the gains up
    std::mt19937 random(2);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> burst(4410);
    for (float& v : burst)
        v = noise(random);
    runKernel(kernel, &net, burst);
    net.setHold(true);
    EXPECT_TRUE(net.getHold());
    // The glide to lossless takes 20 ms; then loud input is not added.
    std::vector<float> glide(1024, 0.0f);
    runKernel(kernel, &net, glide);
    EXPECT_EQ(kernel.inputGain(), 0.0f);
    std::vector<float> loud(44100);
    for (float& v : loud)
        v = 3.0f * noise(random);
    const std::vector<float> held = runKernel(kernel, &net, loud);
    // The first and last quarter of a second are compared. With the Time of 300 ms in force, the
    // 750 ms between them would cost 150 dB, so a level within 10 percent shows that nothing
    // decays.
    const double a = rms(held, 0, 11025), b = rms(held, 33075, 11025);
    // Without this lower bound an empty network would pass the comparison of levels.
    EXPECT_GT(a, 1e-3);
    EXPECT_NEAR(b, a, 0.1 * a) << "the level holds";
    EXPECT_LT(a, 0.5) << "the loud input did not enter";
    // A layout change while held waits; Hold off carries it out and decays.
    const int64_t builds = net.rebuildCount();
    // While held, the change is only noted. The silence below lasts ten times the usual fade of
    // 882 frames, and the rebuild count still must not move.
    net.setSeed(99);
    EXPECT_TRUE(net.rebuildDeferred());
    std::vector<float> quiet(8820, 0.0f);
    runKernel(kernel, &net, quiet);
    EXPECT_EQ(net.rebuildCount(), builds);
    net.setHold(false);
    // Hold off starts the fade of the waiting change; the rebuild itself comes when runKernel has
    // advanced past it.
    EXPECT_GT(net.fadeLeft(), 0);
    const std::vector<float> after = runKernel(kernel, &net, std::vector<float>(44100, 0.0f));
    EXPECT_EQ(net.rebuildCount(), builds + 1);
    // The window starts 0.5 s after Hold is released, when a Time of 300 ms has taken about 100
    // dB; the bound asks for 40 dB.
    EXPECT_LT(rms(after, 22050, 4410), 0.01 * a);
}

TEST(TapNetwork, HoldOffRestoresTheDecayOverTwentyMilliseconds)
{
    PairedTapNetworkKernel kernel;
    TapNetworkReverb net(&kernel, 44100.0f);
    net.setQuality(4);
    net.setTime(500.0f);
    // Steps the gain glides over 20 ms without any audio, so that the open gain is read at rest.
    kernel.skip(882);
    const float open = kernel.inputGain();
    // The input gain is sqrt(1000 / Time) over the root of the number of pairs: 1.4142 / 2 =
    // 0.7071.
    EXPECT_FLOAT_EQ(open, std::sqrt(1000.0f / 500.0f) / std::sqrt(4.0f));
    net.setHold(true);
    // Held: lossless and unfiltered, m x m x sqrt 2 = 1.
    EXPECT_NEAR(net.coefficient(0, 0), 0.8408964f, 1e-6f);
    EXPECT_EQ(net.coefficient(2, 0), 0.0f);
    EXPECT_NEAR(net.coefficient(3, 0), -0.8408964f, 1e-6f);
    kernel.skip(882);
    EXPECT_EQ(kernel.inputGain(), 0.0f);
    net.setHold(false);
    // The decay's coefficients are back and the input gain glides up over 882 samples.
    TapNetworkReverb never(nullptr, 44100.0f);
    never.setQuality(4);
    never.setTime(500.0f);
    // Four pairs make 8 taps with 6 coefficients each. Exact equality with a network that was
    // never held shows that Hold leaves no trace in the decay design.
    for (int k = 0; k < 8; ++k)
        for (int which = 0; which < 6; ++which)
            EXPECT_EQ(net.coefficient(which, k), never.coefficient(which, k));
    EXPECT_LT(net.coefficient(0, 0), 0.8408964f);
    kernel.skip(441);
    // Half of the 882 steps give half the gain, about 0.3536, so the glide is linear. After the
    // other half it must stand exactly on its target.
    EXPECT_NEAR(kernel.inputGain(), open / 2, 1e-5f);
    kernel.skip(441);
    EXPECT_EQ(kernel.inputGain(), open);
}

TEST(TapNetwork, TwoLayoutChangesWithinTheFadeGiveOneRebuild)
{
    PairedTapNetworkKernel kernel;
    TapNetworkReverbWithFade net(&kernel, 44100.0f);
    // Rebuilds are counted from here, because construction may already have added to the count.
    const int64_t builds = net.rebuildCount();
    net.setRoomSize(10.0f);
    // 20 ms at 44.1 kHz are 882 frames.
    EXPECT_EQ(net.fadeLeft(), 882);
    net.advance(500);
    EXPECT_EQ(net.rebuildCount(), builds);
    net.setSeed(1234);  // restarts the countdown
    EXPECT_EQ(net.fadeLeft(), 882);
    net.advance(500);
    EXPECT_EQ(net.rebuildCount(), builds);
    // Since the restart 500 + 400 = 900 frames have passed, more than 882, so the rebuild is due.
    // At the check before, 1000 frames had passed since the first change but only 500 since the
    // second.
    net.advance(400);
    EXPECT_EQ(net.rebuildCount(), builds + 1);
    EXPECT_EQ(net.fadeLeft(), 0);
    // Both changes are in the one layout.
    TapNetworkReverb direct(nullptr, 44100.0f);
    direct.setRoomSize(10.0f);
    direct.setSeed(1234);
    EXPECT_EQ(net.length(), direct.length());
    EXPECT_EQ(net.position(1), direct.position(1));
}

// The impulse response's decay in numpy: the mid band falls 60 dB in about T,
// the low band below a 150 Hz crossover in about 2T with multiplier 2.
TEST(TapNetwork, ReverberationTimeBySchroederIntegration)
{
    if (!echokit::pythonHas("numpy, scipy.signal"))
        GTEST_SKIP() << "python3 with scipy is not available";
    PairedTapNetworkKernel kernel;
    TapNetworkReverbWithFade net(&kernel, 44100.0f);
    const float T = 700.0f;
    net.setQuality(16);
    net.setRoomSize(15.0f);
    net.setTime(T);
    net.setLowCrossover(150.0f);
    net.setLowTimeMultiplier(2.0f);
    net.setHighCrossover(12000.0f);
    net.setHighTimeMultiplier(1.0f);
    net.setDiffusion(1500.0f);
    net.finishPendingRebuild();
    // Silence first, so that the buffer is cleared and the gains are up before the impulse;
    // otherwise part of it would be lost.
    runKernel(kernel, &net, std::vector<float>(2048, 0.0f));
    // 3 s leave room for the low band, whose expected decay time is 2 x 700 = 1400 ms.
    std::vector<float> impulse(44100 * 3, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> right;
    const std::vector<float> ir = runKernel(kernel, &net, impulse, &right);
    const std::string dir = brastel::test::makeTempDir("rt60");
    echokit::writeRaw(dir + "/ir.f32", ir);
    // The last two arguments bound the measured band in Hz. 700 to 1400 lies between the
    // crossovers at 150 and 12000, and 40 to 90 lies below the lower one. An empty reply makes
    // stod throw, which fails the test.
    const double mid = std::stod(echokit::reference("reverb_reference.py", "rt60 " + dir + "/ir.f32 44100 700 1400"));
    const double low = std::stod(echokit::reference("reverb_reference.py", "rt60 " + dir + "/ir.f32 44100 40 90"));
    EXPECT_NEAR(mid, T, 0.1 * T);
    EXPECT_NEAR(low, 2 * T, 0.2 * 2 * T);
    EXPECT_GT(rms(right, 0, 44100), 1e-4) << "both outputs ring";
}

// scipy's freqz of the designed first-order sections: the gains at 0 Hz and
// at the Nyquist frequency are the designed ones.
TEST(TapNetwork, ShelvesHaveTheirDesignedEndGainsInScipyFreqz)
{
    if (!echokit::pythonHas("scipy.signal"))
        GTEST_SKIP() << "python3 with scipy is not available";
    struct Want {
        double b0, c1, c2, dc, nyquist;
    };
    std::vector<Want> wants;
    // The loss per sample for a Time of 1500 ms, in units of 60 dB: after 66150 samples b x n is 1
    // and the gain 0.001 to the power 1.
    const double b = 1000.0 / (1500.0 * 44100.0);
    for (double n : {50.0, 2000.0}) {
        // The shelf holds only the difference from the mid band. With multiplier 2 the exponent
        // b/2 - b is negative, so the gain at 0 Hz is above 1: about 1.11 for n = 2000.
        const ShelfDesign low = designDecayShelf(b / 2 - b, 60.0 / 44100, b / std::sqrt(2.0) - b, 0.0, n);
        wants.push_back({low.b0, low.c1, low.c2, std::pow(0.001, (b / 2 - b) * n), 1.0});
        // Multiplier 0.5 doubles the loss of the highs, so the shelf adds another b per sample:
        // about 0.81 at the Nyquist frequency for n = 2000.
        const ShelfDesign high = designDecayShelf(0.0, 6000.0 / 44100, b / std::sqrt(0.5) - b, b / 0.5 - b, n);
        wants.push_back({high.b0, high.c1, high.c2, 1.0, std::pow(0.001, (b / 0.5 - b) * n)});
    }
    for (float db : {-18.0f, -6.0f, 6.0f}) {
        const float g = std::pow(10.0f, db / 20.0f);
        const ShelfCoefficients l = designLowShelf(387.29834 / 44100, g);
        const ShelfCoefficients h = designHighShelf(7855.8223 / 44100, g);
        wants.push_back({l.b0, l.c1, l.c2, g, 1.0});
        wants.push_back({h.b0, h.c1, h.c2, 1.0, g});
    }
    // A gain of 1 must give a section that passes the signal unchanged, exactly and not just
    // nearly.
    const ShelfCoefficients flat = designLowShelf(0.01, 1.0f);
    EXPECT_EQ(flat.b0, 1.0f);
    EXPECT_EQ(flat.c1, 0.0f);
    std::ostringstream args;
    // The default of six digits would be too coarse: with a corner far below the rate the pole
    // lies close to 1, where rounding a coefficient is magnified in the gain at 0 Hz.
    args.precision(12);
    args << "shelf";
    for (const Want& w : wants)
        args << " " << w.b0 << " " << w.c1 << " " << w.c2;
    std::istringstream lines(echokit::reference("reverb_reference.py", args.str()));
    for (const Want& w : wants) {
        std::string line;
        // The script answers one line for each section, in the order of the arguments. A missing
        // line leaves the string empty, and the size check below fails.
        std::getline(lines, line);
        const std::vector<double> got = numbers(line);
        ASSERT_EQ(got.size(), 2u) << w.b0;
        EXPECT_NEAR(got[0], w.dc, 1e-5 * w.dc + 1e-9) << w.b0;
        EXPECT_NEAR(got[1], w.nyquist, 1e-5 * w.nyquist + 1e-9) << w.b0;
    }
}

// --- the unit -----------------------------------------------------------------------

TEST(ZedUrid, StoresOnlyAndStaysSilentUntilTheFirstReset)
{
    registerRackUnits();
    std::unique_ptr<ProVerb> u(static_cast<ProVerb*>(EffectsRack::createUnit(32)));
    ASSERT_NE(u, nullptr);
    char text[kEffectTextSize];
    u->getEffectName(text);
    EXPECT_STREQ(text, "ZED-Urid");
    EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(32));
    EXPECT_FALSE(u->started());
    EXPECT_FLOAT_EQ(u->getParameter(2), 0.505f);  // program 0
    u->setParameter(2, 0.0f);
    EXPECT_FLOAT_EQ(u->getParameter(2), 0.0f);
    EXPECT_EQ(u->network().getTime(), 1500.0f) << "only stored";
    std::vector<float> l(512, 0.5f), r(512, 0.5f);
    // The input is 0.5 and yet the output must be exactly 0: before the first reset not even the
    // dry path is heard, and processing does not start the unit.
    run(*u, l, r);
    for (float v : l)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(u->network().getTime(), 1500.0f);
    // The first reset carries the stored values into the network: parameter 2 at 0 gives 100 x
    // 200^0 = 100 ms.
    u->reset();
    EXPECT_TRUE(u->started());
    EXPECT_FLOAT_EQ(u->network().getTime(), 100.0f);
    // Indexes 15 to 19 are ignored by set and get, answered by name and label.
    u->setParameter(16, 0.3f);
    EXPECT_EQ(u->getParameter(16), 0.0f);
    u->getParameterName(16, text);
    EXPECT_STREQ(text, "Highshelf Freq");
    u->getParameterLabel(18, text);
    EXPECT_STREQ(text, "ms");
    u->getParameterName(20, text);
    EXPECT_STREQ(text, "no name");
    // Displays from the stored values.
    EXPECT_EQ(echokit::display(*u, 2), "100");
    u->setParameter(2, 1.0f);
    EXPECT_EQ(echokit::display(*u, 2), "20000");
    u->setParameter(3, 1.0f);
    EXPECT_EQ(echokit::display(*u, 3), "500");
    u->setParameter(4, 1.0f);
    EXPECT_EQ(echokit::display(*u, 4), "100 %");
    u->setParameter(6, 0.75f);
    EXPECT_EQ(echokit::display(*u, 6), "0.0");
    u->setParameter(14, 1.0f);
    EXPECT_EQ(echokit::display(*u, 14), "on");
    // Hands the values set above to the network. Parameter 14 on changes the tail kind to 2, and
    // parameter 4 at its end gives 64 pairs, that is 128 taps.
    u->applyPendingSettings();
    EXPECT_EQ(u->getTailKind(), 2);
    EXPECT_EQ(u->network().getQuality(), 64);
}

TEST(ZedUrid, MixWidthAndTheDryPath)
{
    auto u = make<ProVerb>(32);
    u->reset();
    u->setParameter(0, 0.0f);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> in(8820);
    for (float& v : in)
        v = noise(random);
    std::vector<float> l(in), r(in);
    run(*u, l, r);
    // After the 10 ms glide only the dry input is left.
    for (size_t i = 4410; i < in.size(); ++i)
        ASSERT_NEAR(l[i], in[i], 1e-5f) << i;
    EXPECT_EQ(u->targetDirect(), 0.0f);
    EXPECT_EQ(u->targetCross(), 0.0f);
    EXPECT_EQ(u->targetDry(), 1.0f);

    // Width 1: no cross feed; width 0: equal direct and cross gains.
    u->setParameter(0, 0.64f);
    u->setParameter(12, 1.0f);
    // The current cross gain is checked below, so the glide has to be finished. After the next
    // change only targets are read, and applyPendingSettings is enough.
    std::vector<float> z(2048, 0.0f), z2(z);
    run(*u, z, z2);
    EXPECT_EQ(u->targetCross(), 0.0f);
    EXPECT_EQ(u->currentCross(), 0.0f);
    EXPECT_FLOAT_EQ(u->targetDirect(), 0.8f);
    u->setParameter(12, 0.0f);
    u->applyPendingSettings();
    // Width 0 splits the wet gain evenly by power: 0.8 x 0.7071 = 0.5657 on each path, whose
    // squares add up to 0.64 again.
    EXPECT_FLOAT_EQ(u->targetCross(), 0.8f * std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(u->targetDirect(), u->targetCross());
    EXPECT_FLOAT_EQ(u->targetDry(), 0.6f);
}

TEST(ZedUrid, PreDelayChangesGlideOverTwentyFiveMilliseconds)
{
    CrossfadeDelayLine line(44100.0f);
    // Feeds one frame with opposite channels and returns the left output. The right one must stay
    // its mirror image, which would show a channel mixed up or delayed differently.
    auto frame = [&](float x) {
        float l = x, r = -x;
        line.process(l, r);
        EXPECT_NEAR(r, -l, 1e-6f * std::abs(l));
        return l;
    };
    EXPECT_EQ(frame(1.0f), 1.0f) << "a delay of 0 returns the frame just written";
    // The input is a ramp in which each value is its own frame number, so an output value tells
    // directly which frame was read.
    for (int i = 2; i <= 1000; ++i)
        frame(static_cast<float>(i));
    line.setDelay(10.0f);  // 441 frames
    // 25 ms are 1102.5 frames, rounded up to 1103.
    EXPECT_EQ(line.fadeLeft(), 1103);
    line.setDelay(20.0f);  // asked during the fade: follows after it
    for (int k = 0; k < 1103; ++k) {
        const float n = 1001.0f + k;
        const float x = k / 1103.0f;
        // The two read places are mixed with equal power: at k = 0 only the undelayed frame n is
        // heard, later more and more of n - 441. The delay of 20 ms must not show yet.
        const float want = std::sqrt(x) * (n - 441) + std::sqrt(1 - x) * n;
        ASSERT_NEAR(frame(n), want, 2e-3f * n) << k;
    }
    EXPECT_EQ(line.fadeLeft(), 1103) << "the second change starts its own fade";
    // Plays out the second fade with the ramp going on: frames 2104 to 3206.
    for (int k = 0; k < 1103; ++k)
        frame(2104.0f + k);
    EXPECT_FALSE(line.fading());
    // Frame 3207 (value 5000) reads the frame 882 back, which held 2325.
    EXPECT_EQ(frame(5000.0f), 2325.0f);
    // A clear reads silence for what came before.
    line.clear();
    // The delay is still 882 frames, so the 7 just written is not heard yet, and what lies behind
    // it now counts as silence.
    EXPECT_EQ(frame(7.0f), 0.0f);
}

TEST(ZedUrid, BlowUpResetsAfterTheBlock)
{
    auto u = make<ProVerb>(32);
    u->reset();
    u->setParameter(0, 0.0f);
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    run(*u, l, r);
    EXPECT_EQ(u->guardResets(), 0);
    std::vector<float> hot(128, 5.0f), hotR(128, 5.0f);
    run(*u, hot, hotR);
    // A level of 0.5 did not trip the guard, while this block at 5.0 does, and the whole block
    // counts as one reset.
    EXPECT_EQ(u->guardResets(), 1);
    // The guard's reset clears the network in portions. One shorter than a portion may be done
    // already, so either state is accepted.
    EXPECT_TRUE(u->kernel().clearing() || u->kernel().length() < PairedTapNetworkKernel::kClearPortion);
}

TEST(ZedUrid, SilenceAfterTheTailCostsNoNetworkWork)
{
    auto u = make<ProVerb>(32);
    u->reset();
    u->setParameter(2, 0.0f);   // 100 ms
    u->setParameter(3, 0.0f);   // no pre-delay
    u->setParameter(9, 0.3f);   // multipliers below 1
    u->setParameter(11, 0.3f);
    u->setParameter(0, 0.5f);
    std::vector<float> l(4410, 0.0f), r(4410, 0.0f);
    run(*u, l, r);
    // Time 100 ms with no pre-delay. The multipliers below 1 shorten the bands and must not
    // lengthen the tail.
    EXPECT_FLOAT_EQ(u->tailTotalMs(), 100.0f);
    const int64_t asleep = u->kernel().framesProcessed();
    EXPECT_EQ(asleep, 0) << "silent input keeps a reset unit asleep";
    std::vector<float> burst(2205, 0.3f), burstR(burst);
    run(*u, burst, burstR);
    EXPECT_GT(u->kernel().framesProcessed(), asleep);
    // 13230 frames are 300 ms, three times the tail, so the unit must be asleep by the end of it.
    std::vector<float> tail(13230, 0.0f), tailR(tail);
    run(*u, tail, tailR);
    const int64_t done = u->kernel().framesProcessed();
    std::vector<float> more(44100, 0.0f), moreR(more);
    run(*u, more, moreR);
    EXPECT_EQ(u->kernel().framesProcessed(), done) << "no network work after the tail";
    for (float v : more)
        ASSERT_EQ(v, 0.0f);
    // A sample of 1e-8 or more wakes it.
    std::vector<float> wake(64, 0.0f), wakeR(64, 0.0f);
    // A single sample just above the limit, and not at the start of the block, so the whole block
    // has to be searched.
    wake[3] = 1.1e-8f;
    run(*u, wake, wakeR);
    EXPECT_GT(u->kernel().framesProcessed(), done);
}

// A reset on the audio thread empties the network in portions over the next
// blocks, outputting silence meanwhile.
TEST(ZedUrid, ResetClearsTheNetworkInPortions)
{
    auto u = make<ProVerb>(32);
    u->reset();
    u->setParameter(1, 1.0f);  // 192 ms rooms
    u->setParameter(4, 1.0f);  // 128 taps
    // The first reset started the unit; this one takes up the large room and all taps and begins
    // clearing their long buffer. The length is read after it for that reason.
    u->reset();
    const int64_t L = u->kernel().length();
    EXPECT_GT(L, 4 * PairedTapNetworkKernel::kClearPortion);
    std::vector<float> l(64, 0.3f), r(64, 0.3f);
    int blocks = 0;
    // The buffers hold 64 frames, less than the block limit of run, so one turn of this loop is
    // one processed block.
    while (u->kernel().clearing()) {
        run(*u, l, r);
        // The dry gain is read after the block, so the comparison holds only while that gain is at
        // rest and not gliding.
        for (float v : l)
            ASSERT_NEAR(v, 0.3f * u->currentDry(), 1e-6f) << "only the dry path while clearing";
        // Processing is in place, so the input has to be written anew for the next block.
        l.assign(64, 0.3f);
        r.assign(64, 0.3f);
        ++blocks;
    }
    // One portion is cleared per block, however few frames the block has, and a partial last
    // portion takes a block of its own. The sum rounds the division up: a length of 41 with
    // portions of 10 gives 50 / 10 = 5.
    EXPECT_EQ(blocks, (L + PairedTapNetworkKernel::kClearPortion - 1) / PairedTapNetworkKernel::kClearPortion);
}

TEST(ZedUrid, RunsAtANewSampleRateAtOnce)
{
    auto u = make<ProVerb>(32);
    u->reset();
    // The network is read right after this, with no reset or block in between. The values of
    // program 0 must still hold: the Time for 0.505 is about 1452 ms.
    u->setSampleRate(96000.0f);
    EXPECT_EQ(u->network().getSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ(u->network().getTime(), 100.0f * std::pow(200.0f, 0.505f));
    // The room of 12 x 16^0.69 ms at 96 kHz.
    const double room = 12.0 * std::pow(16.0, 0.69);
    const int64_t taps = u->network().tapCount();
    // The room is about 81.3 ms per tap, some 7800 samples at 96 kHz. The length may only be moved
    // up from the product, and the 1 percent plus 100 leaves room for the step to a prime.
    EXPECT_GE(u->network().length(), static_cast<int64_t>(taps * room * 96.0));
    EXPECT_LT(u->network().length(), static_cast<int64_t>(taps * room * 96.0 * 1.01) + 100);
}

// Through the whole unit: with flat shelves, multipliers of 1 and no
// pre-delay, the mid band of the wet impulse response decays 60 dB in the
// Time the parameter law gives (100 x 200^v ms).
TEST(ZedUrid, UnitImpulseResponseDecaysInItsTime)
{
    if (!echokit::pythonHas("numpy, scipy.signal"))
        GTEST_SKIP() << "python3 with scipy is not available";
    auto u = make<ProVerb>(32);
    const float timeKnob = 0.32f;  // 100 x 200^0.32 = 545 ms
    // Solves 40^v = 10, about 0.624, which is the place where the multiplier is 1.
    const float unitMultiplier = std::log(10.0f) / std::log(40.0f);
    const float settings[][2] = {{0, 1.0f},  {1, 0.3f},  {2, timeKnob}, {3, 0.0f}, {4, 0.4f},
                                 {6, 0.75f}, {7, 0.75f}, {9, unitMultiplier}, {11, unitMultiplier},
                                 {12, 1.0f}, {13, 0.5f}, {14, 0.0f}};
    for (const auto& s : settings)
        u->setParameter(static_cast<int>(s[0]), s[1]);
    // The settings were only stored so far; the first reset puts them into the network and starts
    // the unit.
    u->reset();
    std::vector<float> settle(8192, 0.0f), settleR(settle);
    settle[8000] = 1e-3f;  // wakes the unit so that the network clears and its gains come up
    run(*u, settle, settleR);
    std::vector<float> l(44100 * 2, 0.0f), r(l);
    // 500 times the waking click, 54 dB above it, so what is left of the click hardly counts in
    // the measured decay.
    l[0] = r[0] = 0.5f;
    run(*u, l, r);
    const std::string dir = brastel::test::makeTempDir("zedrt60");
    echokit::writeRaw(dir + "/ir.f32", l);
    const double want = 100.0 * std::pow(200.0, timeKnob);
    const double mid = std::stod(echokit::reference("reverb_reference.py", "rt60 " + dir + "/ir.f32 44100 700 1400"));
    EXPECT_NEAR(mid, want, 0.1 * want);
    // A reset by the guard would have cut the response short and spoilt the measured time.
    EXPECT_EQ(u->guardResets(), 0);
}
