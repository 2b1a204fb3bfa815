/*
 * Runs a guitar amplifier in three stages: a per-sample input stage with soft clip and limiter, a
 * block convolution with one of twelve impulses, and a per-sample tone stage with cabinet notch,
 * three peaking bands and presence. The unit turns each host value into a stored field and passes
 * it on to the core, which derives gains and coefficients from it as atomics that the processing
 * calls read. The convolver and its level are touched only while the loader's flag is held, so a
 * block that finds the flag taken skips the convolution instead of waiting. Without the impulse
 * folder there is no host, and code that uses it tests impulseFolderPresent first. Master gain is
 * applied last, outside the core.
 */
#include "SmokeAmp.h"

#include "DiskQueries.h"
#include "DspProcessorHost.h"
#include "PathTexts.h"
#include "ProcessorFactory.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kUnitType = 18;
constexpr int kConvolverType = 28;
constexpr int kConvolverLevel = 1;
constexpr double kPi = 3.14159265358979323846;
// The notch of cabinet choices 1, 2 and 3.
constexpr double kCabinetNotchHz[4] = {0.0, 1600.0, 820.0, 520.0};

// Indexed by SmokeAmp::Place, so the order of names must follow that enumeration.
const char* const kNames[SmokeAmp::kPlaces] = {"Amp Head", "Amplifiers", "Mic Position", "Cabinets",
                                               "Input",    "Drive",      "Master",       "EQ",
                                               "Bass",     "Middle",     "Treble",       "Presence"};
// The position here is also the impulse number on axis; the off-axis impulse of the same amplifier
// lies six further on.
const char* const kAmplifierNames[] = {"USA", "Plexi", "British", "Chief", "Rectify", "Twin"};
const char* const kCabinetNames[] = {"OFF", "1x12", "2x12", "4x12"};

// "Basic Amp": head on, "USA" on axis, "2x12" (choice 2, held as the host
// encodes it), input low, no drive, unity master, equaliser on and flat.
const float kBasicAmp[SmokeAmp::kPlaces] = {1.0f, 0.0f, 0.0f, 2.0f / 50.0f, 0.0f, 0.0f,
                                            0.5f, 1.0f, 0.5f, 0.5f,         0.5f, 0.5f};

float clampUnit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0

// int(x) of a list position, with values no list has kept out of int range.
int listPosition(float x) { return x > -1.0f && x < 1.0e6f ? int(x) : -1; }

// Cuts the text to kEffectTextSize and ends it with a zero, so the caller's buffer must hold at
// least that many characters.
void copyText(char* text, const char* from) { std::snprintf(text, kEffectTextSize, "%s", from); }

} // namespace

// Entries 0 to 5 are the amplifiers on axis, 6 to 11 the same six off axis. The values must not be
// negative, because a negative pending level means that none is waiting.
const float SmokeAmpCore::kImpulseLevels[kImpulseCount] = {0.355f, 0.175f, 0.35f, 0.37f,  0.2f,   0.195f,
                                                           0.14f,  0.155f, 0.145f, 0.155f, 0.205f, 0.16f};

// ------------------------------------------------------------------ core

SmokeAmpCore::SmokeAmpCore(float rate)
{
    // Any rate whose whole part is 0 becomes 44100, so the divisions by sampleRate in
    // designSection have a usable divisor.
    sampleRate = int64_t(rate) != 0 ? int64_t(rate) : 44100;
    SimpleString folder;
    impulseDataFolder(folder);
    appendPathComponent(folder, kFolderName);
    impulseFolderPresent = pathExists(folder) != 0;
    if (impulseFolderPresent) {
        host = new DspProcessorHost(createDspProcessor(kConvolverType).release());
        host->reset();
        host->setup(2, 2, 44100.0f);
        host->setParameter(kConvolverLevel, 0, 0.0f);
    }
    // Configured in either case; without the folder the loader gets a null host, which is why the
    // later calls that load or set up are guarded by impulseFolderPresent.
    loader.configure(0, kFolderName, host);
}

SmokeAmpCore::~SmokeAmpCore()
{
    // Waits for a load that runs now; afterwards no job reaches the host.
    loader.shutdown();
    delete host;
    host = nullptr;
}

// Maps the fraction k / 3 back to choice k by truncation. The factor just under 4 keeps 1.0 inside
// the list: 1/3 gives 1.33 and so 1, 2/3 gives 2.66 and so 2, 1.0 gives 3.99 and so 3.
int SmokeAmpCore::cabinetChoice() const { return int(cabinetValue.load(std::memory_order_relaxed) * 3.99f); }

void SmokeAmpCore::designCabinet()
{
    const int c = cabinetChoice();
    if (c >= 1 && c <= 3) {
        // The notch is designed before the flag is raised, so the section is not switched on with
        // its initial pass-through coefficients.
        designSection(kNotch, kCabinetSection, kCabinetNotchHz[c], 0.0, 1.0);
        cabinetOn.store(true, std::memory_order_release);
    } else {
        cabinetOn.store(false, std::memory_order_release);
    }
}

// Leaves the level in pendingLevel_ before trying for the flag. If the flag is taken, nothing is
// lost: convolutionStage applies the level on the next block that gets the flag. A newer level
// simply replaces one still waiting.
void SmokeAmpCore::setConvolverLevel(float level)
{
    // Set now when the host is free, else by the next holder of the flag.
    pendingLevel_.store(level, std::memory_order_release);
    if (!loader.tryBeginProcessing())
        return;
    applyPendingLevel();
    loader.endProcessing();
}

// Must be called with the loader's flag held, since it writes to the host. The exchange with -1
// empties the slot in one step, so a level is applied once and one stored meanwhile is not wiped
// out.
void SmokeAmpCore::applyPendingLevel()
{
    const float level = pendingLevel_.exchange(-1.0f, std::memory_order_acq_rel);
    if (level >= 0.0f)
        host->setParameter(kConvolverLevel, 0, level);
}

void SmokeAmpCore::setParameter(int index, float value)
{
    // Clamping comes before everything else because the list positions below index arrays: with
    // value at most 1.0, the largest impulse is 5 + 6 = 11.
    value = clampUnit(value);
    switch (index) {
    case kHead: headOn.store(value >= 0.5f ? 1.0f : 0.0f); break;
    case kCabinet:
        cabinetValue.store(value);
        designCabinet();
        break;
    case kMicrophone: micOffAxis.store(value >= 0.5f ? 1.0f : 0.0f); break;
    case kAmplifier: {
        ampValue.store(value);
        if (!impulseFolderPresent)
            break;
        // Amplifier fraction 0.6 (choice 3 of 0 to 5) gives 3.594 and so impulse 3; off axis it
        // becomes 9, with level 0.155. The microphone is only read here, so a change of microphone
        // takes effect when the amplifier is set again.
        const int impulse = int(value * 5.99f) + (micOffAxis.load() != 0.0f ? 6 : 0);
        setConvolverLevel(kImpulseLevels[impulse]);
        loader.selectImpulse(impulse, float(sampleRate));
        break;
    }
    case kEqualiser: eqOn.store(value >= 0.5f ? 1.0f : 0.0f); break;
    // Maps 0..1 to about 0.5..0.9. Staying below 1 matters, because toneStage divides by 1 - p.
    case kPresence: presenceCoefficient.store(value * 0.39999998f + 0.5f); break;
    case kBass:
        // Gives -12 to +12 dB. The middle position 0.5 is exactly 0 dB, which toneStage takes as a
        // sign to skip the band.
        bassDb.store(24.0f * value - 12.0f);
        designSection(kPeaking, kBassSection, 80.0, bassDb.load(), 1.0);
        break;
    case kMiddle:
        middleDb.store(20.0f * value - 10.0f);
        designSection(kPeaking, kMiddleSection, 600.0, middleDb.load(), 1.0);
        break;
    case kTreble:
        trebleDb.store(24.0f * value - 12.0f);
        designSection(kPeaking, kTrebleSection, 3000.0, trebleDb.load(), 1.0);
        break;
    case kDrive:
        drive.store(value);
        // The floor falls from 1 at no drive to about 0.000316 at full drive, and the make-up from
        // 1 to 0.1. Quiet signals below the floor are thus raised by makeup / floor: about 5.7
        // times at drive 0.5, about 316 times at full drive.
        driveFloor.store(std::pow(10.0f, -3.5f * value));
        driveMakeup.store(0.9f * std::pow(1.0f - value, 10.0f) + 0.1f);
        break;
    case kInput: inputValue.store(value); break;
    default: break;
    }
}

// Returns the derived values, not the 0..1 settings: bass, middle and treble come back in dB and
// presence as its filter coefficient, so a result cannot simply be fed back to setParameter.
float SmokeAmpCore::getParameter(int index)
{
    switch (index) {
    case kCabinet: return cabinetValue.load();
    case kMicrophone: return micOffAxis.load();
    case kPresence: return presenceCoefficient.load();
    case kBass: return bassDb.load();
    case kMiddle: return middleDb.load();
    case kTreble: return trebleDb.load();
    case kDrive: return drive.load();
    case kInput: return inputValue.load();
    default: return 0.0f;
    }
}

// Computes the six coefficients for the current sample rate, then stores five of them divided by
// a0 for runSection. The notch ignores gainDb; a kind other than kNotch is designed as a peaking
// band. Must be run again whenever the sample rate changes.
void SmokeAmpCore::designSection(int kind, int section, double frequency, double gainDb, double q)
{
    if (section < 0 || section >= kSectionCount)
        return;
    const double w = 2.0 * kPi * frequency / double(sampleRate);
    const double alpha = std::sin(w) / (2.0 * q);
    // The root of the linear gain: numerator and denominator each take one factor, so the gain at
    // the centre is a squared. At +12 dB a is about 2 and the centre gain about 4; at 0 dB both
    // sides are equal and the section passes its input unchanged.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double cosW = std::cos(w);
    Section& s = sections[section];
    if (kind == kNotch) {
        const double raw[6] = {1.0, -2.0 * cosW, 1.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha};
        std::copy(raw, raw + 6, s.raw);
    } else {
        const double raw[6] = {1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a,
                               1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a};
        std::copy(raw, raw + 6, s.raw);
    }
    const double a0 = s.raw[3];
    s.b0.store(s.raw[0] / a0, std::memory_order_relaxed);
    s.b1.store(s.raw[1] / a0, std::memory_order_relaxed);
    s.b2.store(s.raw[2] / a0, std::memory_order_relaxed);
    s.a1.store(s.raw[4] / a0, std::memory_order_relaxed);
    s.a2.store(s.raw[5] / a0, std::memory_order_relaxed);
}

float SmokeAmpCore::runSection(int channel, int section, float sample)
{
    Section& s = sections[section];
    double* st = s.state[channel];  // x, x1, x2, y, y1, y2
    const double x = sample;
    const double y = s.b0.load(std::memory_order_relaxed) * x + s.b1.load(std::memory_order_relaxed) * st[1] +
                     s.b2.load(std::memory_order_relaxed) * st[2] - s.a1.load(std::memory_order_relaxed) * st[4] -
                     s.a2.load(std::memory_order_relaxed) * st[5];
    // The output is rounded to float before it enters the history, so the feedback works on the
    // value that was actually returned.
    const float out = float(y);
    // The older samples move first; writing st[1] before copying it to st[2] would lose x1, and
    // likewise for st[4] and st[5].
    st[2] = st[1];
    st[1] = x;
    st[0] = x;
    st[5] = st[4];
    st[4] = out;
    st[3] = out;
    return out;
}

float SmokeAmpCore::inputStage(int, float sample)
{
    // The tiny offset turns digital silence into a small normal number, keeping zeros and
    // denormals out of the stages that follow.
    float y = sample + 1e-24f;
    if (inputValue.load(std::memory_order_relaxed) > 0.5f) {
        const float a = std::fabs(y);
        // Soft clip with gain 1.5 for small signals: 0.5 becomes 0.667, 1 stays 1 and 2 becomes
        // 1.167. Very large inputs fall back towards 1.
        y = (a + 1.5f) * y / (0.5f * a + y * y + 1.0f);
    }
    if (drive.load(std::memory_order_relaxed) > 0.01f) {
        const float a = std::fabs(y);
        // Rises at once to a new peak and otherwise falls almost at once: from 1, a sample of 0.2
        // gives 0.21. It is never below the current magnitude, so the quotient below stays within
        // 1 and the output within the make-up gain. Both channels share it, so process must feed
        // left and right alternately.
        driveEnvelope = a > driveEnvelope ? a : 0.01f * driveEnvelope + a;
        y = driveMakeup.load(std::memory_order_relaxed) * y /
            std::max(driveEnvelope, driveFloor.load(std::memory_order_relaxed));
    }
    return y;
}

void SmokeAmpCore::convolutionStage(float* const* block, int frames)
{
    // While a load holds the host the block passes untouched.
    if (!loader.tryBeginProcessing())
        return;
    // From here the flag is held, and each path must reach endProcessing; otherwise later blocks
    // and loads would find the host taken for good.
    loader.makeUpHostSetUp();
    applyPendingLevel();
    host->process(block, block, frames);
    loader.endProcessing();
}

float SmokeAmpCore::toneStage(int channel, float sample)
{
    float x = sample;
    if (cabinetOn.load(std::memory_order_relaxed))
        x = runSection(channel, kCabinetSection, x);
    // Switching the equaliser off bypasses the three bands and the presence filter, but not the
    // cabinet notch above.
    if (eqOn.load(std::memory_order_relaxed) == 0.0f)
        return x;
    if (bassDb.load(std::memory_order_relaxed) != 0.0f)
        x = runSection(channel, kBassSection, x);
    if (middleDb.load(std::memory_order_relaxed) != 0.0f)
        x = runSection(channel, kMiddleSection, x);
    if (trebleDb.load(std::memory_order_relaxed) != 0.0f)
        x = runSection(channel, kTrebleSection, x);
    const double p = presenceCoefficient.load(std::memory_order_relaxed);
    // The feedback grows with the coefficient, from 0.3 at p = 0.5 to 1.1 at p = 0.9, so more
    // presence opens the filter and adds resonance.
    const double fb = 0.1 / (1.0 - p) + 0.1;
    double& s1 = presenceState[channel][0];
    double& s2 = presenceState[channel][1];
    // Two one-pole low-passes in a row. The feedback uses both states of the previous sample,
    // while s2 follows the s1 just updated, so these two lines cannot be swapped. A constant input
    // settles with both states equal to it, giving unity gain at DC.
    s1 = s1 + p * ((double(x) - s1) + fb * (s1 - s2));
    s2 = s2 + p * (s1 - s2);
    return float(s2);
}

void SmokeAmpCore::process(const float* const* inputs, float* const* outputs, int frames)
{
    if (frames <= 0)
        return;
    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, which lets inputs and outputs
        // share buffers. The whole block passes this loop first because the convolver works on
        // blocks, in place in outputs.
        const float left = inputStage(0, inputs[0][i]);
        const float right = inputStage(1, inputs[1][i]);
        outputs[0][i] = left;
        outputs[1][i] = right;
    }
    if (headOn.load(std::memory_order_relaxed) != 0.0f && impulseFolderPresent)
        convolutionStage(outputs, frames);
    for (int i = 0; i < frames; ++i) {
        outputs[0][i] = toneStage(0, outputs[0][i]);
        outputs[1][i] = toneStage(1, outputs[1][i]);
    }
}

void SmokeAmpCore::setSampleRate(float rate)
{
    // NaN and rates outside 1 to 1e7 give 44100. All four sections are designed anew because their
    // coefficients depend on the rate; the presence coefficient does not.
    sampleRate = rate >= 1.0f && rate < 1.0e7f ? int64_t(rate) : 44100;
    designCabinet();
    designSection(kPeaking, kBassSection, 80.0, bassDb.load(), 1.0);
    designSection(kPeaking, kMiddleSection, 600.0, middleDb.load(), 1.0);
    designSection(kPeaking, kTrebleSection, 3000.0, trebleDb.load(), 1.0);
    if (impulseFolderPresent)
        loader.setUpHost(float(sampleRate));
}

// Clears the signal memory only: filter histories, presence states and the limiter's envelope.
// Parameters and coefficients stay.
void SmokeAmpCore::reset()
{
    for (Section& s : sections)
        std::memset(s.state, 0, sizeof s.state);
    std::memset(presenceState, 0, sizeof presenceState);
    driveEnvelope = 0.0f;
    if (impulseFolderPresent)
        loader.setUpHost(float(sampleRate));
}

// ------------------------------------------------------------------ unit

SmokeAmp::SmokeAmp() : RackUnit(kUnitType, kPrograms), core(sampleRate)
{
    finishConstruction(kBasicAmp, "Basic Amp");
}

SmokeAmp::~SmokeAmp() = default;

void SmokeAmp::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    core.setSampleRate(rate);
}

void SmokeAmp::reset() { core.reset(); }

void SmokeAmp::applyParameter(int index, float value)
{
    switch (index) {
    case kAmpHead: storeField(index, value); core.setParameter(SmokeAmpCore::kHead, value); break;
    case kAmplifiers:
        // Turns the host's choice k into the fraction k / 5 that the core expects: choice 3 is
        // kept as 0.6, which the core truncates back to 3.
        storeField(index, float(parameterValueToIndex(value)) / 5.0f);
        core.setParameter(SmokeAmpCore::kAmplifier, field(index));
        break;
    case kMicPosition:
        // The impulse follows the microphone.
        storeField(index, value);
        // The microphone goes first, since setting the amplifier is what reads it and selects the
        // impulse.
        core.setParameter(SmokeAmpCore::kMicrophone, value);
        core.setParameter(SmokeAmpCore::kAmplifier, field(kAmplifiers));
        break;
    case kCabinets:
        storeField(index, float(parameterValueToIndex(value)) / 3.0f);
        core.setParameter(SmokeAmpCore::kCabinet, field(index));
        break;
    case kInput: storeField(index, value); core.setParameter(SmokeAmpCore::kInput, value); break;
    case kDrive: storeField(index, value); core.setParameter(SmokeAmpCore::kDrive, value); break;
    // The core has no master; processSamples reads this field directly.
    case kMaster: storeField(index, value); break;
    case kEq: storeField(index, value); core.setParameter(SmokeAmpCore::kEqualiser, value); break;
    case kBass: storeField(index, value); core.setParameter(SmokeAmpCore::kBass, value); break;
    case kMiddle: storeField(index, value); core.setParameter(SmokeAmpCore::kMiddle, value); break;
    case kTreble: storeField(index, value); core.setParameter(SmokeAmpCore::kTreble, value); break;
    case kPresence: storeField(index, value); core.setParameter(SmokeAmpCore::kPresence, value); break;
    default: break;
    }
}

// The two choices are kept as the host encodes them, so that a program
// applied through setParameter selects the choice that was set.
float SmokeAmp::programEntry(int index, float value)
{
    if (index == kAmplifiers || index == kCabinets)
        return readParameter(index);
    return value;
}

float SmokeAmp::readParameter(int index)
{
    if (index != kAmplifiers && index != kCabinets)
        return field(index);
    const double steps = index == kAmplifiers ? 5.0 : 3.0;
    // Rounds to the nearest choice, so that a fraction a little off through float arithmetic does
    // not drop to the one below: a cabinet field of 2/3 gives 2.5 before the floor and so 2. The
    // clamp below keeps the conversion to int32_t in range.
    const double k = std::floor(double(field(index)) * steps + 0.5);
    return indexToParameterValue(int32_t(std::clamp(k, -2147483648.0, 2147483647.0)));
}

void SmokeAmp::displayText(int index, char* text)
{
    const float v = field(index);
    switch (index) {
    case kAmpHead:
    case kEq: copyText(text, v > 0.5f ? "ON" : "OFF"); break;
    case kInput: copyText(text, v > 0.5f ? "HIGH" : "LOW"); break;
    case kAmplifiers: {
        // Uses the same factor as the core's impulse choice, so the name shown matches the
        // amplifier heard. A position outside the list leaves text as it was.
        const int k = listPosition(v * 5.99f);
        if (k >= 0 && k < 6)
            copyText(text, kAmplifierNames[k]);
        break;
    }
    case kMicPosition: {
        const int k = listPosition(v * 1.99f);
        if (k == 0 || k == 1)
            copyText(text, k == 0 ? "ON AXIS" : "OFF AXIS");
        break;
    }
    case kCabinets: {
        const int k = listPosition(v * 3.99f);
        if (k >= 0 && k < 4)
            copyText(text, kCabinetNames[k]);
        break;
    }
    default: formatUnitText(text, "%.2f", double(v) * 100.0); break;
    }
}

void SmokeAmp::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < kPlaces ? kNames[index] : "");
}

void SmokeAmp::getParameterLabel(int index, char* text) { copyText(text, index >= 0 && index < kPlaces ? " " : ""); }

void SmokeAmp::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    // Read once per call, so the gain is constant across it; Master at 0.5 gives 1.
    const float gain = 2.0f * field(kMaster);
    // The work buffers hold kWorkFrames: longer calls run in pieces.
    for (int64_t done = 0; done < frames; done += kWorkFrames) {
        // A call of 10000 frames runs as 4096, 4096 and 1808. Filter states live in the core, so
        // the pieces join without a break.
        const int n = int(std::min<int64_t>(kWorkFrames, frames - done));
        const float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        if (replace) {
            core.process(in, out, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] *= gain;
        } else {
            // The core replaces what its output holds, so it writes to the work buffers here;
            // otherwise the sound already in the outputs would be lost before the addition.
            float* work[2] = {work_[0], work_[1]};
            core.process(in, work, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] += gain * work_[c][i];
        }
    }
}
