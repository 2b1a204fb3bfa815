/*
 * Binds knobs to the dynamics cores and forms four rack units from tables of parameter rows, plus
 * a gate unit with a core of its own. A knob value reaches applyParameter(), which keeps it in a
 * field and passes it on to the core or the saturator where its role asks for that; displayed
 * quantities are mostly read back from there. processSamples() starts a block, then runs frame by
 * frame through both channels, with the saturator ahead of the core. A parameter's index is its
 * row in the table and its place in the program arrays, so a row that moves must move in each of
 * them.
 */
#include "DynamicsUnits.h"

#include "ValueConversions.h"

#include <cstring>

namespace {

using P = DynamicsParameter;

// A row holds name, label, role, the kind number for DynamicsSettings::configure(), minimum,
// maximum, power and display form. In this table the range and power matter for attack and release
// alone; threshold, make-up and limiter switch follow fixed laws in configure().
const P kTubeLimiter[] = {
    {"LIMIT", "", P::Core, 6, 0, 1, 1, P::Switch},
    {"Threshold", "dB", P::Core, 1, 0, 1, 1, P::Threshold},
    {"Makeup", "dB", P::Core, 5, 0, 1, 1, P::Makeup},
    {"Peak/RMS", "", P::Detector, 0, 0, 1, 1, P::Choice},
    {"Attack", "ms", P::Core, 3, 0.1f, 400.0f, 2, P::Time},
    {"Release", "ms", P::Core, 4, 10.0f, 5000.0f, 2, P::Time},
};

// The nameless row keeps its place in the numbering: its value is stored but reaches no core.
// Without it the limiter switch and the detector choice would move down one index and no longer
// match the programs.
const P kTapeSlammer[] = {
    {"Saturate", "%", P::Saturation, 0, 0, 1, 1, P::Percent},
    {"Age", " ", P::Age, 1, 0, 1, 1, P::Tone},
    {"Threshold", "dB", P::Core, 1, 0, 1, 1, P::Threshold},
    {"Attack", "ms", P::Core, 3, 0.1f, 400.0f, 2, P::Time},
    {"Release", "ms", P::Core, 4, 10.0f, 5000.0f, 2, P::Time},
    {"Makeup", "dB", P::Core, 5, 0, 1, 1, P::Makeup},
    {"", "", P::Unused, 0, 0, 1, 1, P::None},
    {"LIMIT", "", P::Core, 6, 0, 1, 1, P::Switch},
    {"Peak/RMS", "", P::Detector, 0, 0, 1, 1, P::Choice},
};

// The ratio's range of 1 to 8 takes effect here, because the decibel core uses the curve from the
// table: a knob at 0.377964 gives 1 + 7 x 0.142857 = 2.
const P kModernCompressor[] = {
    {"Threshold", "dB", P::Core, 1, 0, 1, 1, P::Threshold},
    {"Ratio", "", P::Core, 2, 1.0f, 8.0f, 2, P::Ratio},
    {"Makeup", "dB", P::Core, 5, 0, 1, 1, P::Makeup},
    {"Peak/RMS", "", P::Detector, 0, 0, 1, 1, P::Choice},
    {"Attack", "ms", P::Core, 3, 0.1f, 400.0f, 2, P::Time},
    {"Release", "ms", P::Core, 4, 10.0f, 5000.0f, 2, P::Time},
    {"LIMIT", "", P::Core, 6, 0, 1, 1, P::Switch},
};

// The ratio's range is not used here: DynamicsCore applies 1 + 9 v^2, so a knob at 0.421637 gives
// a ratio of 2.6.
const P kVintageCompressor[] = {
    {"Threshold", "dB", P::Core, 1, 0, 1, 1, P::Threshold},
    {"Ratio", " ", P::Core, 2, 0, 1, 1, P::Ratio},
    {"Makeup", "dB", P::Core, 5, 0, 1, 1, P::Makeup},
    {"Peak/RMS", "", P::Detector, 0, 0, 1, 1, P::Choice},
    {"Attack", "ms", P::Core, 3, 0.1f, 400.0f, 2, P::Time},
    {"Release", "ms", P::Core, 4, 10.0f, 5000.0f, 2, P::Time},
    {"LIMIT", "", P::Core, 6, 0, 1, 1, P::Switch},
};

void copyText(char* to, const char* from)
{
    // strncpy() writes no terminator when the source fills the space, hence the zero set by hand.
    // Longer text is cut, and the target must have room for kEffectTextSize characters.
    std::strncpy(to, from, kEffectTextSize - 1);
    to[kEffectTextSize - 1] = '\0';
}

// Every unit of this kind is built at the rate a new unit has (44100).
constexpr int64_t kBuildRate = 44100;

} // namespace

// --- the dynamics unit -----------------------------------------------------

DynamicsUnit::DynamicsUnit(int type, const DynamicsParameter* table, std::unique_ptr<DynamicsSettings> core,
                           bool withSaturator)
    : RackUnit(type, 7), table_(table), core_(std::move(core))
{
    // applyParameter() and displayText() use the saturator without a check, so a table with
    // Saturation or Age rows needs withSaturator to be true.
    if (withSaturator)
        saturator_ = std::make_unique<TapeSaturator>();
    // The table carries no length of its own; it must have at least numParams rows.
    for (int i = 0; i < numParams; ++i)
        if (table_[i].role == DynamicsParameter::Detector)
            detectorIndex_ = i;
}

void DynamicsUnit::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    // The core takes whole hertz, so a fraction is dropped, and it replaces a rate of 0 or less by
    // 44100. The saturator has no rate: its tone coefficient is per sample.
    core_->setSampleRate(static_cast<int64_t>(rate));
}

void DynamicsUnit::reset()
{
    // Clears the saturator's filters and last readings; the core's envelopes and gains carry over.
    if (saturator_)
        saturator_->reset();
}

void DynamicsUnit::applyParameter(int index, float value)
{
    // The index is not checked here, so it must lie in 0 .. numParams - 1.
    const DynamicsParameter& p = table_[index];
    switch (p.role) {
    case DynamicsParameter::Core:
        // The field keeps the knob value itself, so that reading it back does not have to invert
        // the core's curves.
        storeField(index, value);
        core_->configure(p.kind, p.minimum, p.maximum, value, p.power);
        break;
    case DynamicsParameter::Detector:
        // Peak (0) or RMS (1): larger choice numbers select RMS.
        storeField(index, parameterValueToIndex(value) >= 1 ? 1.0f : 0.0f);
        break;
    case DynamicsParameter::Saturation:
        storeField(index, value);
        saturator_->configure(0, value);
        break;
    case DynamicsParameter::Age:
        // The knob as set (so that it reads back exactly); the tone is 1 - v.
        storeField(index, value);
        saturator_->configure(1, 1.0f - value);
        break;
    case DynamicsParameter::Unused:
        // Stored so that it reads back; nothing in the signal path uses it.
        storeField(index, value);
        break;
    }
}

float DynamicsUnit::readParameter(int index)
{
    switch (table_[index].role) {
    case DynamicsParameter::Detector:
        // The value that selects the choice, so that setting what is read changes nothing.
        return indexToParameterValue(static_cast<int>(field(index)));
    default: return field(index);
    }
}

void DynamicsUnit::displayText(int index, char* text)
{
    const DynamicsParameter& p = table_[index];
    switch (p.display) {
    case DynamicsParameter::Threshold: formatUnitText(text, "%.1f", core_->readValue(1)); break;
    case DynamicsParameter::Ratio: formatUnitText(text, "%.1f :1", core_->readValue(2)); break;
    case DynamicsParameter::Makeup: formatUnitText(text, "%.1f", core_->readValue(5)); break;
    // readValue() divides times by 100, which the factor undoes; the row's kind, 3 or 4, picks
    // attack or release.
    case DynamicsParameter::Time: formatUnitText(text, "%.1f", 100.0 * core_->readValue(p.kind)); break;
    case DynamicsParameter::Switch: copyText(text, field(index) < 0.5f ? "OFF" : "ON"); break;
    case DynamicsParameter::Choice: choiceText(index, field(index) < 0.5f ? 0 : 1, text); break;
    case DynamicsParameter::Percent: formatUnitText(text, "%.1f", 100.0 * field(index)); break;
    case DynamicsParameter::Tone: {
        // The tone is 1 minus the Age knob, so a knob at 1 reads Dark, at 0 Bright, and at 0.25
        // shows 75.0. The exact comparisons hold because both ends are stored without rounding.
        const float tone = saturator_->readValue(1);
        if (tone == 0.0f)
            copyText(text, "Dark");
        else if (tone == 1.0f)
            copyText(text, "Bright");
        else
            formatUnitText(text, "%.1f", 100.0 * tone);
        break;
    }
    case DynamicsParameter::None: text[0] = '\0'; break;
    }
}

void DynamicsUnit::getParameterLabel(int index, char* text)
{
    copyText(text, index >= 0 && index < numParams ? table_[index].label : "");
}

void DynamicsUnit::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < numParams ? table_[index].name : "");
}

bool DynamicsUnit::setParameterFromText(int index, const char* text)
{
    // Typed text is refused for the placeholder row; an index out of range is left to the base
    // class.
    if (index >= 0 && index < numParams && table_[index].role == DynamicsParameter::Unused)
        return false;
    return RackUnit::setParameterFromText(index, text);
}

void DynamicsUnit::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    // Settings are taken once per call, so a knob moved during the call is heard from the next
    // one. A call without frames has returned by now and leaves the block values as they were.
    core_->beginBlock();
    if (saturator_)
        saturator_->beginBlock();
    // Read once for the whole call; a table without a detector row runs in peak mode.
    const float mode = detectorIndex_ >= 0 ? field(detectorIndex_) : 0.0f;
    for (int64_t i = 0; i < frames; ++i) {
        // Both channels of a frame go through before the next frame, because the core's limiter
        // and the decibel core's detector are shared between them. A loop over whole channels
        // would feed those states in another order and change the result.
        for (int c = 0; c < 2; ++c) {
            float x = inputs[c][i];
            if (saturator_)
                x = saturator_->processSample(c, x);
            float y;
            core_->processSample(c, &y, mode, x);
            if (replace)
                outputs[c][i] = y;
            else
                outputs[c][i] += y;
        }
    }
}

// --- the four units --------------------------------------------------------

TubeLimiter::TubeLimiter()
    : DynamicsUnit(1, kTubeLimiter, std::make_unique<DynamicsCore>(GainLaw::Limit, kBuildRate), false)
{
    // In the order of kTubeLimiter: limiter on, t = 60 x 0.151667 = 9.1, make-up 0.6, RMS, attack
    // 112 ms and release 240 ms.
    const float program0[] = {1, 0.389444f, 0.158114f, 1, 0.52898f, 0.214691f};
    // Called from the final class's constructor, since a virtual call made while a base class is
    // being constructed would not reach the overrides here.
    finishConstruction(program0, "Hard RMS Limiter");
}

void TubeLimiter::initPrograms()
{
    // Values are square roots of the wanted fractions. In the first program 0.157341 gives 0.1 +
    // 399.9 x 0.024756 = 10 ms and 0.343855 gives 10 + 4990 x 0.118236 = 600 ms, as its name says.
    const struct {
        const char* name;
        float values[6];
    } programs[] = {
        {"Att: 10 ms - Rel: 600 ms", {1, 0.341565f, 0.204124f, 1, 0.157341f, 0.343855f}},
        {"Soft RMS Limiter", {1, 0.254951f, 0, 1, 0.355713f, 0.288386f}},
        {"Peak Limiter", {1, 0.32914f, 0.111803f, 0, 0.168098f, 0.0738302f}},
        {"Popped Hard Peak", {1, 0.509902f, 0.193649f, 0, 0.168098f, 0.0738302f}},
        {"Relaxed Pump", {1, 0.341565f, 0.129099f, 1, 0.456401f, 0.422845f}},
        {"Fast Attack Limiter", {1, 0.2f, 0.158114f, 1, 0.0223635f, 0.631504f}},
    };
    // Program 0 comes from the constructor, so the list fills slots 1 to 6.
    for (int p = 0; p < 6; ++p)
        setFactoryProgram(p + 1, programs[p].name, programs[p].values);
}

TapeSlammer::TapeSlammer()
    : DynamicsUnit(2, kTapeSlammer, std::make_unique<DynamicsCore>(GainLaw::Limit, kBuildRate), true)
{
    // The limiter values of TubeLimiter's first program, rearranged to this table's order. Age 0.5
    // sets the tone to 0.5, and the seventh value belongs to the nameless row.
    const float program0[] = {0, 0.5f, 0.389444f, 0.52898f, 0.214691f, 0.158114f, 0, 1, 1};
    finishConstruction(program0, "Hard RMS Limiter");
}

void TapeSlammer::initPrograms()
{
    // These programs set Age to 1, the darkest tone, and saturation to 0, which leaves samples
    // within +-1 at unity gain before the tone filter.
    const struct {
        const char* name;
        float values[9];
    } programs[] = {
        {"Att: 10 ms - Rel: 600 ms", {0, 1, 0.341565f, 0.157341f, 0.343855f, 0.204124f, 0, 1, 1}},
        {"Soft RMS Limiter", {0, 1, 0.254951f, 0.355713f, 0.288386f, 0, 0, 1, 1}},
        {"Peak Limiter", {0, 1, 0.32914f, 0.168098f, 0.0738302f, 0.111803f, 0, 1, 0}},
        {"Popped Hard Peak", {0, 1, 0.509902f, 0.168098f, 0.0738302f, 0.193649f, 0, 1, 0}},
        {"Relaxed Pump", {0, 1, 0.341565f, 0.456401f, 0.422845f, 0.129099f, 0, 1, 1}},
        {"Fast Attack Limiter", {0, 1, 0.2f, 0.0223635f, 0.631504f, 0.158114f, 0, 1, 1}},
    };
    for (int p = 0; p < 6; ++p)
        setFactoryProgram(p + 1, programs[p].name, programs[p].values);
}

ModernCompressor::ModernCompressor()
    : DynamicsUnit(3, kModernCompressor, std::make_unique<DecibelCompressorCore>(kBuildRate), false)
{
    // For the decibel core the first value means a threshold of -60 x 0.401667 = -24.1 dB, and the
    // second a ratio of 2, so half of the overshoot is removed.
    const float program0[] = {0.633772f, 0.377964f, 0.158114f, 1, 0.52898f, 0.214691f, 1};
    finishConstruction(program0, "RMS Compressor");
}

void ModernCompressor::initPrograms()
{
    // The programs share the ratio of 2 and differ in threshold, make-up, detector and times.
    const struct {
        const char* name;
        float values[7];
    } programs[] = {
        {"Att: 10 ms - Rel: 600 ms", {0.60553f, 0.377964f, 0.204124f, 1, 0.157341f, 0.343855f, 1}},
        {"Soft RMS Compressor", {0.617792f, 0.377964f, 0, 1, 0.355713f, 0.288386f, 1}},
        {"Peak Compressor", {0.612372f, 0.377964f, 0.111803f, 0, 0.168098f, 0.0738302f, 1}},
        {"Popped Hard Peak", {0.738241f, 0.377964f, 0.193649f, 0, 0.168098f, 0.0738302f, 1}},
        {"Relaxed Pump", {0.60553f, 0.377964f, 0.129099f, 1, 0.456401f, 0.422845f, 1}},
        {"Fast Attack Compressor", {0.61101f, 0.377964f, 0.158114f, 1, 0.0223635f, 0.631504f, 1}},
    };
    for (int p = 0; p < 6; ++p)
        setFactoryProgram(p + 1, programs[p].name, programs[p].values);
}

VintageCompressor::VintageCompressor()
    : DynamicsUnit(4, kVintageCompressor, std::make_unique<DynamicsCore>(GainLaw::Ratio, kBuildRate), false)
{
    // The ratio knob at 0.2 gives 1 + 9 x 0.04 = 1.36, which the ratio law turns into an exponent
    // of -0.136.
    const float program0[] = {0.389444f, 0.2f, 0.158114f, 1, 0.52898f, 0.214691f, 1};
    finishConstruction(program0, "Hard RMS Compressor");
}

void VintageCompressor::initPrograms()
{
    // The strongest ratio is that of Popped Hard Peak: 0.641179 gives 4.7, so a level ten times
    // the threshold gets a gain of 10^-0.47, about 0.34.
    const struct {
        const char* name;
        float values[7];
    } programs[] = {
        {"Att: 10 ms - Rel: 600 ms", {0.408248f, 0.421637f, 0.204124f, 1, 0.157341f, 0.343855f, 1}},
        {"Soft RMS Compressor", {0.254951f, 0.421637f, 0, 1, 0.355713f, 0.288386f, 1}},
        {"Peak Compressor", {0.516398f, 0.586894f, 0.193649f, 0, 0.168098f, 0.0738302f, 1}},
        {"Popped Hard Peak", {0.678233f, 0.641179f, 0.322749f, 0, 0.236144f, 0.279636f, 1}},
        {"Relaxed Pump", {0.341565f, 0.421637f, 0.129099f, 1, 0.456401f, 0.422845f, 1}},
        {"Fast Attack Compressor", {0.351188f, 0.537484f, 0.223607f, 1, 0.0223635f, 0.631504f, 1}},
    };
    for (int p = 0; p < 6; ++p)
        setFactoryProgram(p + 1, programs[p].name, programs[p].values);
}

// --- gate ------------------------------------------------------------------

namespace {

// Parameter -> the gate core's kind.
const int kGateKinds[5] = {0, 1, 3, 2, 4};
// Names and labels follow the knob order, in which Hold precedes Release; the core numbers these
// two the other way round.
const char* const kGateNames[5] = {"Threshold", "Attack", "Hold", "Release", "Range"};
const char* const kGateLabels[5] = {"dB", "ms", "ms", "ms", "dB"};

} // namespace

GateExpander::GateExpander() : RackUnit(5, 7), core(kBuildRate)
{
    // With threshold 0 the gate stays open, since its envelope is never below 0. The times are an
    // attack of 2.28 ms, no hold and a release of 250 ms; range 1 means 0 dB.
    const float program0[] = {0, 0.0738333f, 0, 0.249953f, 1};
    finishConstruction(program0, "Noise Gate");
}

void GateExpander::initPrograms()
{
    // Differs from program 0 in the range alone: 0 stands for -90 dB, which the core treats as
    // silence.
    const float gate[] = {0, 0.0738333f, 0, 0.249953f, 0};
    setFactoryProgram(1, "Gate", gate);
}

void GateExpander::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    // The hold, attack and release lengths follow at the next block start.
    core.setSampleRate(static_cast<int64_t>(rate));
}

void GateExpander::applyParameter(int index, float value)
{
    // The field is indexed by knob and the core by kind, so knob 2, Hold, configures kind 3. The
    // index must be 0 to 4, as nothing checks it here.
    storeField(index, value);
    core.configure(kGateKinds[index], value);
}

void GateExpander::displayText(int index, char* text)
{
    // The factor undoes the division by 100 that readValue() applies to times and range: an attack
    // of 2.28 ms shows as 2.28.
    formatUnitText(text, "%.2f", 100.0 * core.readValue(kGateKinds[index]));
}

void GateExpander::getParameterLabel(int index, char* text)
{
    copyText(text, index >= 0 && index < numParams ? kGateLabels[index] : "");
}

void GateExpander::getParameterName(int index, char* text)
{
    copyText(text, index >= 0 && index < numParams ? kGateNames[index] : "");
}

bool GateExpander::getProductString(char* text)
{
    copyText(text, "Quillmont Gate Expander");
    return true;
}

void GateExpander::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    // Takes the settings and the sample rate for this call; the hold and ramp counters run on from
    // the call before.
    core.beginBlock();
    for (int64_t i = 0; i < frames; ++i) {
        // The gate's state is separate for the two channels, so one can close while the other
        // stays open.
        for (int c = 0; c < 2; ++c) {
            float y;
            core.processSample(c, &y, inputs[c][i]);
            // A nonzero replace overwrites the output; zero adds to what is already there.
            if (replace)
                outputs[c][i] = y;
            else
                outputs[c][i] += y;
        }
    }
}
