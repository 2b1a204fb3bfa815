/*
 * Checks the triode curve, the plain and blended stages that run samples through it, and the
 * networks that turn component values into plate voltages, gain and first-order filters. Low,
 * operating and high voltages go into a stage's response table, which fixes its scales, curve
 * shift and rest level. process then rewrites blocks in place, while grid bias and coupling states
 * carry over between calls. Expected values are recomputed from circuit formulas or read off curve
 * knots.
 */
#include "BlendedCircuitStage.h"
#include "CircuitStage.h"
#include "TriodeCurve.h"
#include "TriodeNetwork.h"

#include "SectionResponse.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Horner evaluation with the cubic coefficient first. u is the absolute curve input, not an offset
// from the segment's left knot, and the sum is formed in double so that only the result is rounded
// to float.
float segmentValue(const float c[4], double u)
{
    return static_cast<float>(((c[0] * u + c[1]) * u + c[2]) * u + c[3]);
}

// Segment i runs from knot i to knot i + 1. Knot 64 lies at u = 0, since 0.115 * 64 = 7.36.
double knotInput(int i)
{
    return -7.36 + 0.115 * i;
}

// The voltages are symmetric about zero, so the operating position is 0.5, the curve shift 0 and
// the output scale -2n. The default coupling parts give a time constant of 2.2e-8 * 1e6 = 22 ms,
// which sets how long the DC test below has to run.
CircuitStage symmetricStage(float n, float couplingCapacitance = 2.2e-8f, float couplingResistance = 1e6f)
{
    CircuitStage stage;
    stage.setFormat(88200.0f, 2);
    stage.loadResponseTable(-n, 0.0f, n);
    stage.setTimeConstants(68000.0f, 30.0f, couplingCapacitance, couplingResistance);
    stage.reset();
    return stage;
}

} // namespace

TEST(TriodeCurve, SegmentsPassThroughTheKnotsAndJoinSmoothly)
{
    const TriodeCurve& curve = triodeTransferCurve();
    for (int i = 0; i < kTriodeSegments; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(segmentValue(curve.segments[i], knotInput(i)), triodeCurveKnots[i], 2e-6);
        EXPECT_NEAR(segmentValue(curve.segments[i], knotInput(i + 1)), triodeCurveKnots[i + 1], 2e-6);
        if (i > 0) {
            EXPECT_NEAR(segmentValue(curve.segments[i], knotInput(i)),
                        segmentValue(curve.segments[i - 1], knotInput(i)), 1.3e-6);
        }
        // Between the knots the curve stays within its range.
        const float middle = segmentValue(curve.segments[i], knotInput(i) + 0.0575);
        EXPECT_GT(middle, -0.001f);
        EXPECT_LT(middle, 1.001f);
    }
    // Knot 64 is the curve at u = 0, so 0.49813 is the rest level of an unshifted stage; the
    // first-sample test below subtracts it by hand.
    EXPECT_FLOAT_EQ(triodeCurveKnots[64], 0.49813f);
    EXPECT_FLOAT_EQ(triodeCurveKnots[34], 0.000078f);
    EXPECT_FLOAT_EQ(triodeCurveKnots[90], 1.0f);
    // The copy holds the same values at another address.
    const TriodeCurve& copy = triodeTransferCurveCopy();
    EXPECT_NE(&copy, &curve);
    for (int i = 0; i < kTriodeSegments; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(copy.segments[i][k], curve.segments[i][k]);
}

// The position is (operating - low) / (high - low), held within 0..1 before it selects a shift.
// The last row gives (200 - 50) / 250 = 0.6; 150 on a span of 0..100 gives 1.5 and counts as 1,
// and -50 counts as 0.
TEST(CircuitStage, OperatingPositionPicksTheShiftAndClampsToTheTable)
{
    struct Case {
        float low, operating, high;
        int32_t shift;
    };
    const Case cases[] = {
        {-2000, 0, 2000, 0},     // position 0.5: index 16
        {0, 0, 100, 47 - 65},    // position 0: index 0
        {0, 99.9f, 100, 76 - 65},
        {0, 150, 100, 76 - 65},  // beyond the supply: last entry
        {0, -50, 100, 47 - 65},  // below the lowest voltage: first entry
        {50, 200, 300, 67 - 65}, // position 0.6: index 19
    };
    for (const Case& c : cases) {
        CircuitStage stage;
        stage.loadResponseTable(c.low, c.operating, c.high);
        EXPECT_EQ(stage.curveShift, c.shift) << c.operating;
        EXPECT_FLOAT_EQ(stage.inputScale, 1.0f / (c.high - c.low));
        EXPECT_FLOAT_EQ(stage.outputScale, -(c.high - c.low));
        // The rest level is removed: the shifted curve gives 0 at u = 0.
        EXPECT_NEAR(evaluateShiftedTriodeCurve(stage.curve, stage.curveShift, stage.restLevel, 0.0f), 0.0f, 1e-6);
    }
    // A zero span leaves the stage as it was.
    CircuitStage stage;
    stage.loadResponseTable(-10, 0, 10);
    // The span 5 - 5 = 0 would make the scale 1 / 0, so that call must leave the 1 / 20 loaded
    // just before.
    const float scale = stage.inputScale;
    stage.loadResponseTable(5, 5, 5);
    EXPECT_EQ(stage.inputScale, scale);
}

// Silence must give exact zeros, so the subtracted rest level has to equal the computed curve
// value at u = 0. The DC part runs 2000 * 64 = 128000 samples, about 1.45 s or 66 coupling time
// constants.
TEST(CircuitStage, ZeroInGivesZeroOutAndDcDecays)
{
    for (float n : {2000.0f, 9.0f, 1.1f}) {
        SCOPED_TRACE(n);
        CircuitStage stage = symmetricStage(n);
        std::vector<float> left(64, 0.0f), right(64, 0.0f);
        stage.process(left.data(), right.data(), 64);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(left[i], 0.0f);
            EXPECT_EQ(right[i], 0.0f);
        }

        // A constant input: a step at the output that the coupling high-pass
        // then removes.
        stage.reset();
        float first = 0.0f, last = 0.0f;
        for (int block = 0; block < 2000; ++block) {
            std::vector<float> l(64, 0.3f * n), r(64, -0.2f * n);
            stage.process(l.data(), r.data(), 64);
            if (block == 0)
                first = l[0];
            last = l[63];
        }
        EXPECT_GT(std::fabs(first), 0.01f * n);
        EXPECT_LT(std::fabs(last), 1e-3f * std::fabs(first));
    }
}

// After a reset the coupling high-pass lets the first sample through at full gain, which leaves
// (curve - rest level) * output scale: (0.81011 - 0.49813) * -20 = -6.24 on the left. The stage
// inverts.
TEST(CircuitStage, FirstSampleFollowsTheCurve)
{
    // With n = 10 the curve input is u = x / 10; x = 6.9 puts u on knot 70.
    CircuitStage stage = symmetricStage(10.0f);
    float left[1] = {6.9f};
    float right[1] = {-6.9f};
    stage.process(left, right, 1);
    EXPECT_NEAR(left[0], (0.81011f - 0.49813f) * -20.0f, 1e-4);
    // Knot 58 for the negative side.
    EXPECT_NEAR(right[0], (triodeCurveKnots[58] - 0.49813f) * -20.0f, 1e-4);
    // Far beyond the grid: the curve's end values.
    CircuitStage far = symmetricStage(10.0f);
    float big[1] = {1e30f};
    float small[1] = {-1e30f};
    far.process(big, small, 1);
    EXPECT_NEAR(big[0], (1.0f - 0.49813f) * -20.0f, 1e-3);
    EXPECT_NEAR(small[0], (0.0f - 0.49813f) * -20.0f, 1e-3);
}

// Charge is added and then decayed within the same sample, so the stored bias already contains one
// biasDecay factor. An input equal to the threshold of 150 adds nothing. The right buffer may be
// null even with two channels set.
TEST(CircuitStage, GridBiasChargesOnlyAboveTheThreshold)
{
    CircuitStage stage = symmetricStage(2000.0f);
    float x[1] = {150.0f};
    stage.process(x, nullptr, 1);
    EXPECT_EQ(stage.gridBias[0], 0.0f);

    stage.reset();
    float y[1] = {400.0f};
    stage.process(y, nullptr, 1);
    EXPECT_FLOAT_EQ(stage.gridBias[0], (400.0f - 150.0f) * stage.gridChargeRate * stage.biasDecay);

    // Without further charge the bias decays by biasDecay per sample.
    const float bias = stage.gridBias[0];
    float quiet[10] = {};
    stage.process(quiet, nullptr, 10);
    EXPECT_NEAR(stage.gridBias[0], bias * std::pow(stage.biasDecay, 10.0f), 1e-6f * bias);
    // The bias falls to 1 % in 882 samples, which is 10 ms at 88200 Hz.
    EXPECT_NEAR(stage.biasDecay, std::pow(0.01f, 1.0f / 882.0f), 1e-7);
}

// A call with no samples still does the per-block cleanup: a bias of 5e-9 becomes exactly 0, while
// 0.25 keeps its value because no sample decays it.
TEST(CircuitStage, EmptyBlocksOnlyFlushTheBiasAndOneChannelLeavesTheOther)
{
    CircuitStage stage = symmetricStage(100.0f);
    stage.gridBias[0] = 5e-9f;
    stage.gridBias[1] = 0.25f;
    stage.process(nullptr, nullptr, 0);
    EXPECT_EQ(stage.gridBias[0], 0.0f);
    EXPECT_EQ(stage.gridBias[1], 0.25f);

    stage.setFormat(88200.0f, 1);
    float left[4] = {10, 20, 30, 40};
    float right[4] = {1, 2, 3, 4};
    stage.process(left, right, 4);
    EXPECT_EQ(right[0], 1.0f);
    EXPECT_EQ(right[3], 4.0f);
    EXPECT_NE(left[0], 10.0f);
}

// The charge rate is 1 / (50 * 48000 * 0.002) = 1 / 4800. The coupling pole comes from the
// bilinear transform of the RC high-pass: k = 96000 * 0.01 = 960, so the pole is 959 / 961 =
// 0.9979.
TEST(CircuitStage, TimeConstants)
{
    CircuitStage stage;
    stage.setFormat(48000.0f, 2);
    stage.setTimeConstants(220000.0f, 50.0f, 1e-8f, 1e6f);
    EXPECT_FLOAT_EQ(stage.gridChargeRate, 1.0f / (50.0f * 48000.0f * 0.002f));
    const double k = 2.0 * 48000.0 * 1e-8 * 1e6;
    EXPECT_FLOAT_EQ(stage.couplingPole, float((k - 1) / (k + 1)));
    // Zero capacitance is a case of its own: the formula would give k = 0 and a pole of -1, on the
    // edge of stability.
    stage.setTimeConstants(220000.0f, 50.0f, 0.0f, 1e6f);
    EXPECT_EQ(stage.couplingPole, 0.0f);
}

TEST(CircuitStage, ProcessDoesNotAllocate)
{
    CircuitStage stage = symmetricStage(300.0f);
    float left[64], right[64];
    for (int i = 0; i < 64; ++i)
        left[i] = right[i] = 500.0f * std::sin(i * 0.3f);
    brastel::test::AllocationCounter counter;
    stage.process(left, right, 64);
    EXPECT_EQ(counter.count(), 0u);
}

// The formulas use an amplification factor of 100 and an internal resistance of 62500 ohms. With
// the cathode bypassed the gain is 1e7 / 162500 = 61.5; without it the 1500 ohms count 101 times
// and the gain drops to 1e7 / 314000 = 31.8. The operating voltage includes the cathode resistor
// even when bypassed, since a capacitor passes no DC.
TEST(TriodeNetwork, GainAndPlateVoltages)
{
    TriodeNetwork bypassed;
    bypassed.setComponents(1500, 100000, 2.5e-5f, 300);
    EXPECT_FLOAT_EQ(bypassed.gain, 100.0f * 100000 / (100000 + 62500));
    float low, operating, high;
    bypassed.getPlateVoltages(low, operating, high);
    EXPECT_FLOAT_EQ(high, 300.0f);
    EXPECT_FLOAT_EQ(low, 300.0f * 1500 / 101500);
    EXPECT_FLOAT_EQ(operating, (101.0f * 1500 + 62500) * 300 / (101.0f * 1500 + 100000 + 62500));

    TriodeNetwork unbypassed;
    unbypassed.setComponents(1500, 100000, -1, 300);
    EXPECT_FLOAT_EQ(unbypassed.gain, 100.0f * 100000 / (101.0f * 1500 + 100000 + 62500));

    // A cathode follower: 33000 ohms without a capacitor (-1).
    TriodeNetwork follower;
    follower.setComponents(33000, 100000, -1, 300);
    follower.getPlateVoltages(low, operating, high);
    EXPECT_FLOAT_EQ(low, 300.0f - 2.2f * (300.0f - operating));
    // Capacitor 0 is neither bypassed nor a follower.
    TriodeNetwork neither;
    neither.setComponents(33000, 100000, 0, 300);
    neither.getPlateVoltages(low, operating, high);
    EXPECT_FLOAT_EQ(low, 300.0f * 33000 / 133000);
    EXPECT_FLOAT_EQ(neither.gain, 100.0f * 100000 / (101.0f * 33000 + 100000 + 62500));

    CircuitStage stage;
    bypassed.configureStage(stage);
    CircuitStage direct;
    // The variables still hold the voltages of the last network, so they are read again before the
    // direct stage is loaded.
    bypassed.getPlateVoltages(low, operating, high);
    direct.loadResponseTable(low, operating, high);
    EXPECT_EQ(stage.curveShift, direct.curveShift);
    EXPECT_EQ(stage.restLevel, direct.restLevel);
}

// The cathode filter is relative to the bypassed gain: it cuts DC to 162500 / 314000 = 0.52 and
// rises to 1 where the capacitor shorts the resistor. With a capacitor of -1 it passes everything,
// because the network's gain already includes that loss.
TEST(TriodeNetwork, CathodeAndMillerFilters)
{
    TriodeNetwork n;
    n.setComponents(1500, 100000, 2.5e-5f, 300);
    FirstOrder f;
    n.designCathodeFilter(f);
    const double dcExpected = (100000.0 + 62500) / (62500 + 100000 + 101.0 * 1500);
    EXPECT_NEAR(std::abs(sectiontest::responseOf(f, 0)), dcExpected, 1e-5);
    EXPECT_NEAR(std::abs(sectiontest::responseOf(f, 20000)), 1.0, 0.01);

    n.setComponents(1500, 100000, -1, 300);
    n.designCathodeFilter(f);
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.b1, 0.0f);
    EXPECT_EQ(f.a1, 0.0f);

    // Miller: a low-pass with its corner at 1 / (2 pi Rs Cm).
    n.setComponents(1500, 100000, 2.5e-5f, 300);
    n.designMillerFilter(f, 68000);
    // With a gain of 61.5 this is 62.5 * 2.4e-12 + 2.3e-12 = 1.52e-10 F, a corner near 15.4 kHz.
    // At a tenth of the corner a first-order low-pass has lost only 0.5 %.
    const double cm = (n.gain + 1.0) * 2.4e-12 + 2.3e-12;
    const double corner = 1.0 / (2 * M_PI * 68000 * cm);
    EXPECT_NEAR(std::abs(sectiontest::responseOf(f, 0)), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(sectiontest::responseOf(f, corner * 0.1)), 1.0, 0.01);
    // Without a source resistance there is nothing to filter.
    n.designMillerFilter(f, 0);
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.a1, 0.0f);
}

// The gain here is the unbypassed one with the load included: l is 1.493e11, so 4.512e12 / l =
// 30.2. The load also divides the supply, to 300 * 470 / 570 = 247.4 V.
TEST(LoadedTriodeNetwork, SettersFiltersAndBypass)
{
    LoadedTriodeNetwork n;
    n.setComponents(1500, 100000, 2.5e-5f, 300, 470000);
    const float l = 34000.0f * 100000 + 34000.0f * 470000 + 97.0f * 1500 * (100000 + 470000) + 100000.0f * 470000;
    EXPECT_FLOAT_EQ(n.gain, 96.0f * 100000 * 470000 / l);
    EXPECT_FLOAT_EQ(n.highVoltage, 300.0f * 470000 / 570000);
    EXPECT_FLOAT_EQ(n.operatingVoltage, 300.0f * 470000 * (97.0f * 1500 + 34000) / l - 2.0f);
    float low, operating, high;
    n.getPlateVoltages(low, operating, high);
    EXPECT_EQ(low, n.lowVoltage);
    EXPECT_EQ(high, n.highVoltage);

    FirstOrder cathode, partial;
    n.designCathodeFilter(cathode);
    // Unlike the unloaded network's filter, this one is 1 at DC and boosts above its corner,
    // because the gain field holds the unbypassed value.
    EXPECT_NEAR(std::abs(sectiontest::responseOf(cathode, 0)), 1.0, 1e-4);
    n.designPartialBypassFilter(partial, 0);
    EXPECT_EQ(cathode.b0, partial.b0);
    EXPECT_EQ(cathode.b1, partial.b1);
    EXPECT_EQ(cathode.a1, partial.a1);
    // Above the corner the bypassed gain over the unbypassed one.
    const double p = 96.0 * 100000 * 470000 / n.gain;
    const double f = 1500.0 * (100000.0 * 470000 + 34000.0 * 470000 + 100000.0 * 34000);
    EXPECT_NEAR(std::abs(sectiontest::responseOf(cathode, 15000)), 1500.0 * p / f, 0.02 * 1500.0 * p / f);

    n.setComponentsMu60(1500, 100000, 2.5e-5f, 300, 470000);
    EXPECT_EQ(n.amplificationFactor, 60.0f);
    EXPECT_EQ(n.internalResistance, 11000.0f);
    EXPECT_EQ(n.highVoltage, 300.0f);

    // The field is read when the filter is designed, so changing it here is enough to get a
    // pass-through section.
    n.bypassCapacitor = 0;
    n.designCathodeFilter(cathode);
    EXPECT_EQ(cathode.b0, 1.0f);
    EXPECT_EQ(cathode.a1, 0.0f);
}

// Position 0 has to reproduce a plain stage loaded with setting 0, down to equal curve
// coefficients; position 1 takes the scale of setting 1, 1 / (400 - 20). Grid settings put the
// upper threshold at the high voltage and the lower one at -10000.
TEST(BlendedCircuitStage, EndPositionsMatchThePlainStage)
{
    BlendedCircuitStage blended;
    blended.sampleRate = 88200.0f;
    blended.setSettingVoltages(0, 50, 200, 300);
    blended.setSettingVoltages(1, 20, 100, 400);
    blended.setSettingGrid(0, &triodeTransferCurve(), 68000, 2.2e-8f, 1e6f);
    blended.setSettingGrid(1, &triodeTransferCurve(), 68000, 2.2e-8f, 1e6f);
    blended.setPosition(0.0f);

    CircuitStage plain;
    plain.setFormat(88200.0f, 2);
    plain.loadResponseTable(50, 200, 300);
    EXPECT_EQ(blended.curveShift, plain.curveShift);
    EXPECT_FLOAT_EQ(blended.restLevel, plain.restLevel);
    EXPECT_FLOAT_EQ(blended.inputScale, plain.inputScale);
    EXPECT_FLOAT_EQ(blended.upperThreshold, 300.0f);
    EXPECT_EQ(blended.lowerThreshold, -10000.0f);
    for (int i = 0; i < kTriodeSegments; ++i)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(blended.activeBuffer[i][k], plain.curve[i][k]);

    // Rebuilding swaps buffers.
    float (*before)[4] = blended.activeBuffer;
    blended.setPosition(1.0f);
    EXPECT_NE(blended.activeBuffer, before);
    EXPECT_FLOAT_EQ(blended.inputScale, 1.0f / 380.0f);
    EXPECT_FLOAT_EQ(blended.upperThreshold, 400.0f);

    // Zero in, zero out; DC decays.
    blended.reset();
    float zeros[32] = {}, zeros2[32] = {};
    blended.process(zeros, zeros2, 32);
    for (float v : zeros)
        EXPECT_EQ(v, 0.0f);
    float lastOut = 0.0f, firstOut = 0.0f;
    // 3000 * 32 = 96000 samples are about 1.09 s, or 49 time constants of 22 ms. The input of 60
    // stays below the upper threshold of 400.
    for (int block = 0; block < 3000; ++block) {
        float l[32], r[32];
        for (int i = 0; i < 32; ++i)
            l[i] = r[i] = 60.0f;
        blended.process(l, r, 32);
        if (block == 0)
            firstOut = l[0];
        lastOut = l[31];
    }
    EXPECT_GT(std::fabs(firstOut), 1.0f);
    EXPECT_LT(std::fabs(lastOut), 1e-3f * std::fabs(firstOut));
}

// Window settings charge on both sides: 10 lies 40 below the lower threshold, so the bias turns
// negative, while 100 lies between 50 and 300 and adds nothing. Both settings share their
// voltages, so the thresholds hold at position 0.25 too.
TEST(BlendedCircuitStage, WindowChargesOutsideBothThresholdsAndIgnoresBadVoltages)
{
    BlendedCircuitStage blended;
    blended.setSettingVoltages(0, 50, 200, 300);
    blended.setSettingVoltages(1, 50, 200, 300);
    blended.setSettingWindow(0, &triodeTransferCurveCopy(), 0.001f, 1.0f, 2.2e-8f, 1e6f);
    blended.setSettingWindow(1, &triodeTransferCurveCopy(), 0.001f, 1.0f, 2.2e-8f, 1e6f);
    blended.setPosition(0.25f);
    EXPECT_EQ(blended.activeCurve, &triodeTransferCurveCopy());
    EXPECT_EQ(blended.activeShiftTable, triodeBiasShiftsWide);
    EXPECT_FLOAT_EQ(blended.lowerThreshold, 50.0f);
    EXPECT_FLOAT_EQ(blended.upperThreshold, 300.0f);

    float inside[1] = {100.0f};
    blended.process(inside, nullptr, 1);
    EXPECT_EQ(blended.gridBias[0], 0.0f);
    blended.reset();
    float below[1] = {10.0f};
    blended.process(below, nullptr, 1);
    EXPECT_FLOAT_EQ(blended.gridBias[0], (10.0f - 50.0f) * blended.chargeRate * blended.biasDecay);

    const float logSpan = blended.settings[0].logSpan;
    // A zero span has no finite logarithm, so the setter must keep the earlier value.
    blended.setSettingVoltages(0, 300, 200, 300); // high - low = 0
    EXPECT_EQ(blended.settings[0].logSpan, logSpan);
}

// States left subnormal (or broken) by what came before start the next block
// at zero, in both stage kinds: the block then runs as from a clean state.
TEST(CircuitStage, AbnormalCouplingAndCurveStatesAreClearedPerBlock)
{
    CircuitStage plain = symmetricStage(100.0f);
    BlendedCircuitStage blended;
    blended.sampleRate = 88200.0f;
    blended.setSettingVoltages(0, 50, 200, 300);
    blended.setSettingVoltages(1, 20, 100, 400);
    blended.setSettingGrid(0, &triodeTransferCurve(), 68000, 2.2e-8f, 1e6f);
    blended.setSettingGrid(1, &triodeTransferCurve(), 68000, 2.2e-8f, 1e6f);
    blended.setPosition(0.3f);
    blended.reset();
    CircuitStage cleanPlain = plain;
    BlendedCircuitStage cleanBlended = blended;
    const float abnormal[] = {1e-40f, -3e-39f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    for (float bad : abnormal) {
        SCOPED_TRACE(bad);
        CircuitStage dirtyPlain = cleanPlain;
        BlendedCircuitStage dirtyBlended = cleanBlended;
        // Channel 0 gets the bad coupling state and channel 1 the bad curve state, so each channel
        // shows the clearing of one of them.
        dirtyPlain.couplingOut[0] = dirtyBlended.couplingOut[0] = bad;
        dirtyPlain.lastCurveOut[1] = dirtyBlended.lastCurveOut[1] = bad;
        float a[2][16] = {}, b[2][16] = {}, c[2][16] = {}, d[2][16] = {};
        CircuitStage refPlain = cleanPlain;
        BlendedCircuitStage refBlended = cleanBlended;
        dirtyPlain.process(a[0], a[1], 16);
        refPlain.process(b[0], b[1], 16);
        dirtyBlended.process(c[0], c[1], 16);
        refBlended.process(d[0], d[1], 16);
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < 16; ++i) {
                // The comparison is exact, and a NaN differs even from itself, so a leftover state
                // of either kind fails here.
                ASSERT_EQ(a[ch][i], b[ch][i]) << ch << " " << i;
                ASSERT_EQ(c[ch][i], d[ch][i]) << ch << " " << i;
            }
        }
    }
}
