/*
 * Runs the preamp from filter records that are designed apart and then loaded into banks. A
 * parameter change goes through apply to a design hook, which rewrites records or gain targets,
 * and commit copies the records into the cascades that process runs; a set-up does this for all of
 * them at a new rate. Audio passes the first banks, is upsampled, goes through the two stages with
 * filters and a gain between them, and returns to the base rate for the last banks. The channels
 * share coefficients but keep separate histories.
 */
#include "PreampModelProcessor.h"

#include "AmpSections.h"
#include "SignalBlock.h"

#include <algorithm>

namespace {

const ParamEntry kPreampParams[PreampModelBase::kParamCount] = {
    {{2, 0.0f, 2.0f}, "Model", nullptr},
    {{0, 0.0f, 10.0f}, "Drive", nullptr},
    {{0, 0.0f, 10.0f}, "Tone", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr},
    {{0, 0.0f, 10.0f}, "Par2", nullptr},
    {{0, 0.0f, 10.0f}, "Par3", nullptr},
    {{2, 0.0f, 1.0f}, "Mode1", nullptr},
    {{2, 0.0f, 2.0f}, "Mode2", nullptr},
    {{2, 0.0f, 2.0f}, "Mode3", nullptr},
    {{2, 0.0f, 2.0f}, "Mode4", nullptr},
};

// Where the records go when committed: five cascades of four lanes.
struct Lane {
    // Selects the array that record indexes. Both enums start at 0, so R520 and S160 have the same
    // value and a wrong flag would silently load another section.
    bool secondOrder;
    int record;
};
// The position in each list is the lane number. S240 is in none of the lists because it runs as a
// separate biquad.
const Lane kF0[4] = {{false, PreampModelBase::R520}, {false, PreampModelBase::R544},
                     {false, PreampModelBase::R568}, {false, PreampModelBase::R592}};
const Lane kV0[4] = {{false, PreampModelBase::R616}, {false, PreampModelBase::R640},
                     {true, PreampModelBase::S160}, {true, PreampModelBase::S200}};
const Lane kF1[4] = {{false, PreampModelBase::R664}, {false, PreampModelBase::R688},
                     {false, PreampModelBase::R712}, {false, PreampModelBase::R736}};
const Lane kV1[4] = {{false, PreampModelBase::R760}, {false, PreampModelBase::R784},
                     {true, PreampModelBase::S280}, {true, PreampModelBase::S320}};
const Lane kV2[4] = {{true, PreampModelBase::S360}, {true, PreampModelBase::S400},
                     {true, PreampModelBase::S440}, {true, PreampModelBase::S480}};

} // namespace

PreampModelBase::PreampModelBase() : TableDspProcessor(kPreampParams, kParamCount, 0, 0)
{
    // Virtual calls from here reach the base hooks: every section identity.
    setup(1, 1, kConstructionRate);
    reset();
}

PreampModelBase::~PreampModelBase() = default;

int PreampModelBase::describe(ProcessorInfo& info)
{
    TableDspProcessor::describe(info);
    info.paramCount = kParamCount - 1;
    info.latency = 18;
    return 1;
}

void PreampModelBase::setup(int numInputs, int, float rate)
{
    // With the same rate and channel count nothing is redesigned, and histories and gains run on.
    // The output count plays no part.
    if (rate == sampleRate && numInputs == channelCount)
        return;
    sampleRate = rate;
    channelCount = numInputs;
    for (Biquad& s : second)
        s.sampleRate = rate;
    for (FirstOrder& f : first)
        f.sampleRate = rate;
    // These four fill the F1 bank, which filters the oversampled signal. Designed at the base
    // rate, the 7.26e-5 s low-pass in R688, near 2.2 kHz, would land about an octave too high. The
    // rate must be in place before the hooks below design anything.
    for (int r : {R664, R688, R712, R736})
        first[r].sampleRate = 2.0f * rate;
    second[S240].sampleRate = 2.0f * rate;
    const int stageChannels = std::clamp(numInputs, 1, 2);
    stage1.setFormat(2.0f * rate, stageChannels);
    stage2.setFormat(2.0f * rate, stageChannels);

    // This has to come first: it sets every record flat, and would wipe out the work of any hook
    // that ran before it. The commit comes last so that it picks up all the designs.
    initVoicing();
    applyDrive();
    applyTone();
    applyToneStack();
    applyToneStack2();
    applySwitches();
    applyLevel();
    commit();
}

void PreampModelBase::initVoicing()
{
    for (Biquad& s : second)
        s.setFlat();
    for (FirstOrder& f : first)
        f.setFlat();
}

// Loads the banks of both channels from the same records, even when only one channel is in use. A
// newly designed record is not heard until this has run.
void PreampModelBase::commit()
{
    auto load = [this](VectorLaneFilter& cascade, const Lane* lanes) {
        for (int k = 0; k < 4; ++k) {
            if (lanes[k].secondOrder)
                loadBiquadLane(cascade, k, second[lanes[k].record]);
            else
                loadFirstOrderLane(cascade, k, first[lanes[k].record]);
        }
    };
    for (ChannelBanks& b : banks) {
        load(b.f0, kF0);
        load(b.v0, kV0);
        load(b.f1, kF1);
        load(b.v1, kV1);
        load(b.v2, kV2);
        copyCoefficients(b.inPlace, second[S240]);
    }
}

// Clears histories only. The coefficients stay, and the three smoothed gains go on from their
// current values instead of jumping to their targets.
void PreampModelBase::reset()
{
    for (ChannelBanks& b : banks) {
        b.f0.reset();
        b.f1.reset();
        b.v0.reset();
        b.v1.reset();
        b.v2.reset();
        clearState(b.inPlace);
    }
    for (Biquad& s : second)
        clearState(s);
    for (FirstOrder& f : first)
        clearState(f);
    for (int c = 0; c < 2; ++c) {
        upsamplers[c] = Upsampler2xCubic();
        decimators[c].reset();
    }
    stage1.reset();
    stage2.reset();
}

void PreampModelBase::apply(int index, float value, float p)
{
    switch (index) {
    case kDrive:
        drive = p;
        applyDrive();
        break;
    case kTone:
        tone = p;
        applyTone();
        break;
    case kLevel:
        level = p;
        applyLevel();
        break;
    case kPar2:
        par2 = p;
        applyToneStack();
        break;
    case kPar3:
        par3 = p;
        applyToneStack2();
        break;
    case kMode1:
        mode1 = static_cast<int32_t>(p);
        applySwitches();
        break;
    case kMode2:
    case kMode3:
    case kMode4: {
        int32_t& mode = index == kMode2 ? mode2 : index == kMode3 ? mode3 : mode4;
        // These switches have three positions, so the real value is used: a normalised middle
        // position of 0.5 would be cut down to 0.
        mode = static_cast<int32_t>(value);
        applySwitches();
        break;
    }
    default:
        return; // "Model" is not stored
    }
    // The hooks change only records and gain targets; without this step the banks would keep
    // filtering with the old coefficients.
    commit();
}

void PreampModelBase::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // The gains advance once per block, before the channel loops, so both channels get the same
    // values. One middle gain serves all 64 oversampled samples.
    const float gIn = inputGain.step();
    const float gMid = middleGain.step();
    const float gOut = outputGain.step();
    const int channels = std::clamp(channelCount, 1, 2);

    for (int c = 0; c < channels; ++c) {
        float* x = outputs[c].data;
        std::copy(inputs[c].data, inputs[c].data + kSignalBlockSize, x);
        banks[c].f0.process(x);
        banks[c].v0.process(x);
        for (int i = 0; i < kSignalBlockSize; ++i)
            x[i] *= gIn;
        upsamplers[c].process(oversampled[c], x, kSignalBlockSize);
    }
    stage1.process(oversampled[0], oversampled[1], 2 * kSignalBlockSize);
    for (int c = 0; c < channels; ++c) {
        // The filters take 32 samples per call, so the 64 oversampled ones go through as two
        // halves. The earlier half must go first, because the filter histories carry over into the
        // later one.
        for (float* half : {oversampled[c], oversampled[c] + kSignalBlockSize}) {
            banks[c].f1.process(half);
            banks[c].inPlace.processInPlace(half);
            for (int i = 0; i < kSignalBlockSize; ++i)
                half[i] *= gMid;
        }
    }
    stage2.process(oversampled[0], oversampled[1], 2 * kSignalBlockSize);
    for (int c = 0; c < channels; ++c) {
        float* x = outputs[c].data;
        Downsampler2x::process(decimators[c], x, oversampled[c], kSignalBlockSize);
        banks[c].v1.process(x);
        banks[c].v2.process(x);
        for (int i = 0; i < kSignalBlockSize; ++i)
            x[i] *= gOut;
    }
}

// --- the circuit -----------------------------------------------------------

void PreampModelProcessor::initVoicing()
{
    // Starting from identity lets the records that the circuit never designs, such as R544, pass
    // the signal unchanged.
    PreampModelBase::initVoicing();
    for (CircuitStage* stage : {&stage1, &stage2}) {
        stage->loadResponseTable(-4.5f, 0.0f, 4.5f);
        // The first three values belong to the network ahead of the stage.
        stage->setTimeConstants(220000.0f, 1.0f, 2.2e-7f, 100000.0f);
    }
    // These lists run from the constant term upwards in powers of s, whereas setAnalog takes the
    // highest power first. The gain at DC is therefore 22000 / 32000, about 0.69, shared between
    // S280 and R760.
    designPolynomialSections(second[S280], first[R760], {22000.0, 10.34},
                             {32000.0, 59.37968, 0.0010773593, 5.3503296e-8});
    // A second-order low-pass with gain 1 at DC and a natural frequency of 1 / sqrt(2.3958e-9)
    // rad/s, about 3.25 kHz.
    second[S320].setAnalog(0.0f, 0.0f, 1.0f, 2.3958e-9f, 6.6e-5f, 1.0f);
}

void PreampModelProcessor::applyDrive()
{
    // The resistance sets both the gain and the high-pass corner. At 22000 the gain factor is
    // 330000 / 22000 = 15 and the corner is near 329 Hz; at 11000 both double, to 30 and about 658
    // Hz. The 0.03 added to the taper contributes 15 x 0.03 = 0.45 of gain in the first case.
    const double r4 = mode4 == 0 ? 22000.0 : 11000.0;
    setTimeConstantHighpass(first[R520], 2.2e-8 * r4);
    inputGain.target = static_cast<float>(330000.0 / r4 * (audioTaper(15.0, drive) + 0.03));
    setTimeConstantLowpass(first[R688], 7.26e-5);
}

void PreampModelProcessor::applySwitches()
{
    switch (mode4) {
    case 0:
        second[S160].setAnalog(3.9093268e-7f, 6.8178e-5f, 0.0f, 2.3498684e-7f, 0.00126126f, 1.0f);
        // One section is enough here. S200 must be set flat, or it would keep the second half of
        // the fourth-order response after a change from position 2.
        second[S200].setFlat();
        break;
    case 1:
        second[S160].setAnalog(1.7769667e-6f, 3.099e-4f, 0.0f, 1.068122e-6f, 0.002067f, 1.0f);
        second[S200].setFlat();
        break;
    default:
        designPolynomialSections(second[S160], second[S200],
                                 {0.0, 0.0022726, 2.4198646e-6, 1.5971105e-10, 1.1712144e-13},
                                 {1.0, 0.0077374, 1.1110182e-5, 3.2696936e-9, 1.1712144e-13});
        break;
    }

    // As in applyDrive, one resistance fixes two things. With 1909 the middle gain is about 173
    // and the high-pass corner about 38 Hz; with 11000 they are 30 and about 6.6 Hz.
    const double r3 = mode3 < 2 ? 1909.0 : 11000.0;
    setTimeConstantHighpass(first[R664], 2.2e-6 * r3);
    middleGain.target = static_cast<float>(330000.0 / r3);
    setTimeConstantLowpass(first[R784], 7.26e-5);

    applyVoicingSections();
    // The input gain and its high-pass depend on mode4, so a switch change has to work them out
    // again.
    applyDrive();
}

// The two switches mode2 and mode3 select one of nine responses, held by S360 and S400 in series:
// three fit into one section, two are of fourth order and four are cubic. Every numerator has 0 as
// its constant term, so DC is blocked in all positions.
void PreampModelProcessor::applyVoicingSections()
{
    Biquad& a = second[S360];
    Biquad& b = second[S400];
    if (mode2 == 2) {
        b.setFlat();
        if (mode3 == 0)
            a.setAnalog(15972000.0f, 1.5972e11f, 0.0f, 11809600.0f, 2.142008e11f, 1.83128e14f);
        else if (mode3 == 1)
            setBilinearFirstOrder(a, 1.5972e11, 0.0, 2.03456e11, 1.83128e14);
        else
            setBilinearFirstOrder(a, 1.5972e11, 0.0, 1.18096e11, 1.07448e14);
        return;
    }
    if (mode3 == 0) {
        if (mode2 == 0)
            designPolynomialSections(a, b, {0.0, 7260000.0, 1927.8204, 0.22257534, 1.0239330e-5},
                                     {4124000000.0, 8158035.0, 3583.3333, 0.2634092, 3.1028271e-6});
        else
            designPolynomialSections(a, b, {0.0, 7260000.0, 2139.3767, 0.34612426, 2.0478659e-5},
                                     {4124000000.0, 8404356.0, 3985.4297, 0.37712684, 6.2056542e-6});
        return;
    }
    // s N_a or s N_b over a cubic; the first-order part goes into S400.
    FirstOrder part;
    // The temporary section must get the rate of the record it will end up in before it is
    // designed.
    part.sampleRate = b.sampleRate;
    bool designed;
    if (mode2 == 0 && mode3 == 1)
        designed = designPolynomialSections(a, part, {0.0, 7260000.0, 1201.8204, 0.1023933},
                                            {4124000000.0, 7889635.0, 3115.6223, 0.10138328});
    else if (mode2 == 0)
        designed = designPolynomialSections(a, part, {0.0, 7260000.0, 1201.8204, 0.1023933},
                                            {2684000000.0, 4677109.5, 1620.259, 0.031028273});
    else if (mode3 == 1)
        designed = designPolynomialSections(a, part, {0.0, 7260000.0, 1413.3768, 0.2047866},
                                            {4124000000.0, 8135956.5, 3509.8975, 0.20276657});
    else
        designed = designPolynomialSections(a, part, {0.0, 7260000.0, 1413.3768, 0.2047866},
                                            {2684000000.0, 4755321.0, 1743.6028, 0.062056545});
    // S400 is loaded as a second-order lane, so the first-order result is rewritten in biquad
    // form. If the design reports failure, S400 keeps its previous coefficients.
    if (designed)
        setFirstOrderInBiquad(b, part);
}

// Redesigns the whole stack for either knob, because both pots enter the coefficients. The scaling
// keeps each pot between 3000 and 97000 ohms, so neither side of it ever reaches zero.
void PreampModelProcessor::applyToneStack()
{
    // The two pots: A (Par3) and B (Par2), each 100 kOhm with its complement.
    const double A = 100000.0 * (0.94 * par3 + 0.03);
    const double Ac = 100000.0 - A;
    const double B = 100000.0 * (0.94 * par2 + 0.03);
    const double Bc = 100000.0 - B;

    // Each d is the matching c with A and Ac, and B and Bc, exchanged. With both knobs at 0.5 the
    // two polynomials are equal and the stack is flat. The DC gain c0 / d0 depends on par2 alone:
    // at 1 it is 107000 / 13000, about 8.2, and at 0 the inverse, about 0.12. Any edit to one
    // polynomial needs its mirror image in the other.
    const double c0 = B + 10000.0;
    const double d0 = Bc + 10000.0;
    const double c1 = 1e-8 * A * B + 4.86e-4 * B + 1e-4 * A + 3.66 + 1e-4 * Ac + 1e-8 * Ac * B + 4.2e-4 * Bc +
                      3.2e-8 * B * Bc;
    const double d1 = 3.2e-8 * B * Bc + 1e-8 * A * Bc + 4.86e-4 * Bc + 1e-4 * A + 3.66 + 1e-4 * Ac + 4.2e-4 * B +
                      1e-8 * Ac * Bc;
    const double c2 = 2.2e-12 * Bc * Ac + 4.2e-12 * Bc * A + 2.53e-12 * B * Ac + 4.53e-12 * B * A + 3.3e-9 * Ac +
                      3.33e-8 * A + 1e-12 * Ac * A + 8.052e-8 * B + 1e-16 * A * B * Ac + 8.052e-8 * Bc +
                      1.5092e-11 * Bc * B + 3.2e-16 * Bc * B * A + 2.2e-16 * Bc * B * Ac;
    const double d2 = 3.2e-16 * Bc * B * Ac + 1.5092e-11 * Bc * B + 1e-16 * A * Bc * Ac + 2.53e-12 * Bc * A +
                      8.052e-8 * Bc + 4.2e-12 * B * Ac + 2.2e-12 * B * A + 8.052e-8 * B + 3.33e-8 * Ac +
                      3.3e-9 * A + 1e-12 * Ac * A + 4.53e-12 * Bc * Ac + 2.2e-16 * Bc * B * A;
    const double c3 = 7.26e-17 * Bc * Ac + 7.326e-16 * Bc * A + 7.26e-17 * B * Ac + 7.326e-16 * B * A +
                      2.2e-20 * B * Ac * A + 2.2e-20 * Bc * Ac * A + 1.77144e-15 * B * Bc +
                      1.4366e-19 * Bc * B * A + 5.566e-20 * Bc * B * Ac + 2.2e-24 * A * Bc * B * Ac;
    const double d3 = 2.2e-24 * A * Bc * B * Ac + 5.566e-20 * Bc * B * A + 7.326e-16 * Bc * Ac +
                      7.26e-17 * Bc * A + 7.326e-16 * B * Ac + 7.26e-17 * B * A + 2.2e-20 * B * Ac * A +
                      2.2e-20 * Bc * Ac * A + 1.77144e-15 * B * Bc + 1.4366e-19 * Bc * B * Ac;
    const double c4 = 1.5972e-24 * Bc * B * Ac + 1.61172e-23 * Bc * B * A + 4.84e-28 * A * Bc * B * Ac;
    const double d4 = 4.84e-28 * A * Bc * B * Ac + 1.61172e-23 * Bc * B * Ac + 1.5972e-24 * Bc * B * A;

    designPolynomialSections(second[S440], second[S480], {c0, c1, c2, c3, c4}, {d0, d1, d2, d3, d4});
}

void PreampModelProcessor::applyLevel()
{
    // Only the target changes here; process glides to it, so turning the knob makes no step in the
    // sound.
    outputGain.target = static_cast<float>(audioTaper(15.0, level) * 0.6);
}
