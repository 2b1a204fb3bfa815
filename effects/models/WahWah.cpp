/*
 * Plays a wah: a bandpass filter whose centre is moved by a low-frequency oscillator or by the
 * loudness of the input. Control changes go from applyParameter through setControl into atomics
 * that processSample reads. The coefficients for the whole sweep lie in a table, so a sample only
 * has to work out an index. A change of cutoff, Q or sample rate raises a request counter;
 * advanceDesign, called at the start of each block, then fills a second table in slices while the
 * first stays in use, and swaps them with one pointer store.
 */
#include "WahWah.h"

#include "BlockChunks.h"
#include "EqSections.h"
#include "EqUnits.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 2 pi as a float, widened.
constexpr double kTwoPiFloat = 6.2831854820251465;
// Half of ln 2, the constant that lets the bandpass formula take its bandwidth in octaves.
constexpr double kHalfLn2 = 0.34657359027997264;
// Makes the follower times mean the time until 1% of a step remains, since exp(-ln 100) is 0.01.
constexpr double kLn100 = 4.605170185988091;
// Entries from here on all sit at the top of the sweep.
constexpr int kTop = WahFilter::kTableSize / 2;

// One beat counts as a quarter note, so "1/4" is one cycle per beat and "1/1" a quarter of a
// cycle.
struct SyncEntry {
    const char* name;
    float cyclesPerBeat;
};

// A dotted entry runs at 2/3 of the plain rate and a triplet at 3/2 of it. The rate parameter
// picks an entry by position, so a new order would change what stored rates mean.
const SyncEntry kSync[WahFilter::kSyncEntries] = {
    {"16x", 1.0f / 64},   {"8x", 1.0f / 32},    {"7x", 1.0f / 28},    {"6x", 1.0f / 24},   {"5x", 1.0f / 20},
    {"4x", 1.0f / 16},    {"3x", 1.0f / 12},    {"2x", 1.0f / 8},     {"1/1", 1.0f / 4},   {"1/2", 1.0f / 2},
    {"1/4", 1.0f},        {"1/8", 2.0f},        {"1/16", 4.0f},       {"1/32", 8.0f},      {"1/64", 16.0f},
    {"1/2 D", 1.0f / 3},  {"1/4 D", 2.0f / 3},  {"1/8 D", 4.0f / 3},  {"1/16 D", 8.0f / 3}, {"1/2 T", 3.0f / 4},
    {"1/4 T", 3.0f / 2},  {"1/8 T", 3.0f},      {"1/16 T", 6.0f},
};

// Truncates, so the last entry is reached only at 1.0. The factory rate gives 22 * 5/11 = 10, the
// entry "1/4".
int syncIndexOf(float value) { return std::clamp(int(22.0f * value), 0, WahFilter::kSyncEntries - 1); }

const char* const kNames[] = {"Rate", "LFO Depth", "Sync",      "Cutoff",    "Q",      "Mode",  "",
                              "Env Thre", "Env Attack", "Env Release", "Direction", "Source", "Level"};
const char* const kLabels[] = {"", "%", " ", "%", "%", " ", "", "dB", "ms", "ms", " ", " ", "dB"};
// Parameter -> filter control (-1: none).
const int kControls[] = {2, 3, 1, 5, 6, 4, -1, 7, 8, 9, 10, 0, -1};

constexpr float kFactoryRate = 5.0f / 11.0f;  // the synced "1/4"
// Run through setControl, the three envelope values come to a threshold of 70, an attack of 600 ms
// and a release of 200 ms.
const float kFactoryProgram[] = {kFactoryRate, 1.0f,       1.0f,       0.5f, 0.5f, 0.0f, 0.0f,
                                 0.7777778f,   0.2264554f, 0.3444475f, 0.0f, 0.0f, 0.5f};

} // namespace

// ---------------------------------------------------------------- WahFilter

WahFilter::WahFilter(int64_t sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 44100)
{
    // The quarter-turn offset starts the wave at its lowest point: entry 0 is 0 and the middle
    // entry is 1.
    for (int i = 0; i < kTableSize; ++i)
        lfoTable_[i] = (1.0f + std::sin(6.2831855f * (float(i) / float(kTableSize) - 0.25f))) / 2.0f;
    sets_[0].reset(new SweepTables());
    sets_[1].reset(new SweepTables());
    active_.store(sets_[0].get(), std::memory_order_release);
}

WahFilter::~WahFilter() = default;

// Clears the filter history only; the oscillator phase and the envelope run on.
void WahFilter::reset()
{
    for (int c = 0; c < 2; ++c)
        x_[c] = x1_[c] = x2_[c] = out_[c] = y1_[c] = y2_[c] = 0.0;
}

void WahFilter::setControl(int control, float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    switch (control) {
    case 0: sourceAuto_.store(value < 0.5f ? 0.0f : 1.0f, std::memory_order_relaxed); break;
    case 1: syncOn_.store(value < 0.5f ? 0.0f : 1.0f, std::memory_order_relaxed); break;
    case 2:
        rateValue_.store(value, std::memory_order_relaxed);
        // Only the branch in force is updated, so a change of sync needs the rate sent again,
        // which WahWah::applyParameter does. Free rates rise in a straight line to 8.82 Hz, with
        // 0.5 giving 4.41 Hz.
        if (syncOn_.load(std::memory_order_relaxed) != 0.0f)
            cyclesPerBeat_.store(syncCyclesPerBeat(syncIndexOf(value)), std::memory_order_relaxed);
        else
            freeRateHz_.store(value * 44100.0f / 1000.0f * 0.2f, std::memory_order_relaxed);
        break;
    case 3: depth_.store(value, std::memory_order_relaxed); break;
    case 4: mode_.store(value, std::memory_order_relaxed); break;
    case 5:
    case 6:
        (control == 5 ? cutoff_ : q_).store(value, std::memory_order_relaxed);
        // The counter is raised after the value is stored, so an advanceDesign that sees the new
        // count also sees the new value.
        requested_.fetch_add(1, std::memory_order_acq_rel);
        break;
    case 7: {
        const float threshold = 90.0f * value;
        threshold_.store(threshold, std::memory_order_relaxed);
        // The follower compares its level with this inverse: a threshold of 70 gives about 0.0143.
        // At value 0 it is infinite, which no finite level reaches, so the envelope gain stays at
        // 1.
        inverseThreshold_.store(threshold > 0.0f ? 1.0f / threshold : INFINITY, std::memory_order_relaxed);
        break;
    }
    case 8:
        attackMs_.store(7800.0f * value * value + 200.0f, std::memory_order_relaxed);
        followerCoefficients();
        break;
    case 9:
        releaseMs_.store(1475.0f * value * value + 25.0f, std::memory_order_relaxed);
        followerCoefficients();
        break;
    case 10: direction_.store(value, std::memory_order_relaxed); break;
    default: break;
    }
}

// Turns each time into a per-sample decay factor: 200 ms at 44100 Hz is 8820 samples, after which
// 1% of the distance is left. It must run again whenever a time or the sample rate changes. The
// offsets of 200 and 25 ms in setControl keep the divisor above zero.
void WahFilter::followerCoefficients()
{
    const double rate = double(sampleRate_.load(std::memory_order_relaxed));
    attackCoefficient_.store(std::exp(-kLn100 / (rate * double(attackMs_.load()) * 0.001)),
                             std::memory_order_relaxed);
    releaseCoefficient_.store(std::exp(-kLn100 / (rate * double(releaseMs_.load()) * 0.001)),
                              std::memory_order_relaxed);
}

// Several values come back in display units, not in the 0 to 1 range setControl takes: the free
// rate in Hz, the threshold negated, the times in units of 100 ms. The result cannot simply be fed
// back into setControl.
float WahFilter::getControl(int control) const
{
    switch (control) {
    case 0: return sourceAuto_.load(std::memory_order_relaxed);
    case 1: return syncOn_.load(std::memory_order_relaxed);
    case 2: return syncOn_.load() != 0.0f ? rateValue_.load() : freeRateHz_.load();
    case 3: return depth_.load(std::memory_order_relaxed);
    case 4: return mode_.load(std::memory_order_relaxed);
    case 5: return cutoff_.load(std::memory_order_relaxed);
    case 6: return q_.load(std::memory_order_relaxed);
    case 7: return -threshold_.load(std::memory_order_relaxed);
    case 8: return attackMs_.load(std::memory_order_relaxed) / 100.0f;
    case 9: return releaseMs_.load(std::memory_order_relaxed) / 100.0f;
    case 10: return direction_.load(std::memory_order_relaxed);
    default: return 0.0f;
    }
}

void WahFilter::setBeatsPerSecond(float value) { beatsPerSecond_.store(value, std::memory_order_relaxed); }

void WahFilter::setSampleRate(int64_t rate)
{
    rate = rate > 0 ? rate : 44100;
    // The rack hands every new unit its rate: the same rate designs nothing.
    if (sampleRate_.exchange(rate, std::memory_order_relaxed) == rate)
        return;
    // The new rate is already stored at this point, and both the follower factors and the
    // requested design read it from there.
    followerCoefficients();
    requested_.fetch_add(1, std::memory_order_acq_rel);
}

const char* WahFilter::syncName(int index)
{
    return index >= 0 && index < kSyncEntries ? kSync[index].name : "";
}

double WahFilter::syncCyclesPerBeat(int index)
{
    return index >= 0 && index < kSyncEntries ? double(kSync[index].cyclesPerBeat) : 0.0;
}

float WahFilter::fixedGain(float q) { return 7.0f * (1.5f - 0.65f * (1.0f - q)); }

// Fills entries from up to but not including to with bandpass sections of unity peak gain. The
// centre moves evenly in Hz and the bandwidth widens with it: cutoff and q at 0.5 sweep from 360
// to 2200 Hz and from 0.1 to 0.6 octaves. The range lets advanceDesign build a table in pieces,
// which fit together only if each call gets the same cutoff, q and rate.
void WahFilter::buildSweepTables(SweepTables& t, float cutoff, float q, int64_t sampleRate, int from, int to)
{
    const float low = 360.0f * cutoff + 180.0f;
    const float high = 2200.0f * cutoff + 1100.0f;
    const float span = high - low;
    const double bwLow = 0.15 - 0.1 * double(q);
    const double bwHigh = 0.9 - 0.6 * double(q);
    const double bwSpan = bwHigh - bwLow;
    const double rate = double(sampleRate > 0 ? sampleRate : 44100);
    from = std::max(from, 0);
    to = std::min(to, kTableSize);
    for (int i = from; i < to; ++i) {
        const double p = i < kTop ? double(i) / double(kTop) : 1.0;
        const double w = (double(span) * p + double(low)) * kTwoPiFloat / rate;
        const double s = std::sin(w), c = std::cos(w);
        const double bw = bwLow + p * bwSpan;
        // Divides by the sine of w, so w must stay between 0 and pi. The highest centre is 3300
        // Hz, which asks for a sample rate above 6600 Hz.
        const double alpha = s * std::sinh(kHalfLn2 * bw * w / s);
        const double a0 = 1.0 + alpha;
        t.b0[i] = alpha / a0;
        t.b1[i] = 0.0 / a0;
        t.b2[i] = -alpha / a0;
        t.a1[i] = -2.0 * c / a0;
        t.a2[i] = (1.0 - alpha) / a0;
    }
    t.cutoff = cutoff;
    t.q = q;
    t.sampleRate = int64_t(rate);
}

bool WahFilter::designPending() const
{
    // Testing for inequality rather than order keeps this right when the unsigned counter wraps.
    return designing_ || requested_.load(std::memory_order_acquire) != started_;
}

// Does at most budget units of work and returns whether more is left. A designed entry costs 8
// units and a copied one costs 1, so a budget under 8 makes no headway in the designed half.
// Progress is kept between calls without a lock, so calls must not overlap each other or
// processSample.
bool WahFilter::advanceDesign(int budget)
{
    if (!designing_) {
        const uint32_t requested = requested_.load(std::memory_order_acquire);
        if (requested == started_)
            return false;
        // The count is noted before the controls are read. A change that comes in later raises the
        // counter again and leads to another design, so no setting is lost.
        started_ = requested;
        SweepTables* active = active_.load(std::memory_order_relaxed);
        // The design goes into the set that processSample is not reading.
        target_ = active == sets_[0].get() ? sets_[1].get() : sets_[0].get();
        // The settings are frozen in the target, so controls that move during a design cannot mix
        // two sweeps in one table.
        target_->cutoff = cutoff_.load(std::memory_order_relaxed);
        target_->q = q_.load(std::memory_order_relaxed);
        target_->sampleRate = sampleRate_.load(std::memory_order_relaxed);
        designing_ = true;
        next_ = 0;
    }
    SweepTables& t = *target_;
    // Designs up to and including the top entry; the rest copy it, eight per
    // unit of the budget.
    while (next_ <= kTop && budget >= 8) {
        const int end = std::min(next_ + budget / 8, kTop + 1);
        const float cutoff = t.cutoff, q = t.q;
        const int64_t rate = t.sampleRate;
        buildSweepTables(t, cutoff, q, rate, next_, end);
        budget -= 8 * (end - next_);
        next_ = end;
    }
    if (next_ > kTop && next_ < kTableSize && budget > 0) {
        const int end = std::min(next_ + budget, kTableSize);
        std::fill(t.b0 + next_, t.b0 + end, t.b0[kTop]);
        std::fill(t.b1 + next_, t.b1 + end, t.b1[kTop]);
        std::fill(t.b2 + next_, t.b2 + end, t.b2[kTop]);
        std::fill(t.a1 + next_, t.a1 + end, t.a1[kTop]);
        std::fill(t.a2 + next_, t.a2 + end, t.a2[kTop]);
        next_ = end;
    }
    if (next_ < kTableSize)
        return true;
    // The release store pairs with the acquire load in processSample, so the pointer becomes
    // visible only with a finished table behind it.
    active_.store(target_, std::memory_order_release);
    designing_ = false;
    return designPending();
}

void WahFilter::completeDesigns()
{
    // One call with this budget covers a whole table. The loop goes round again only if another
    // request has come in meanwhile.
    while (advanceDesign(kTableSize * 8)) {
    }
}

void WahFilter::buildSweepTables()
{
    // Raising the counter forces a fresh design even when no control has changed.
    requested_.fetch_add(1, std::memory_order_acq_rel);
    completeDesigns();
}

// Works out a sweep position from 0 to 1, turns it into a table index and runs one step of the
// filter. Phase, envelope and filter history are kept for each channel, so both channels need one
// call per frame to stay in step.
void WahFilter::processSample(int c, float* output, float input)
{
    float position;
    if (sourceAuto_.load(std::memory_order_relaxed) < 0.5f) {
        const double rate = double(sampleRate_.load(std::memory_order_relaxed));
        if (syncOn_.load(std::memory_order_relaxed) > 0.5f)
            increment_[c] = double(float(beatsPerSecond_.load(std::memory_order_relaxed) / float(rate))) *
                            cyclesPerBeat_.load(std::memory_order_relaxed);
        else
            increment_[c] = double(freeRateHz_.load(std::memory_order_relaxed) / float(rate));
        phase_[c] += increment_[c];
        if (phase_[c] >= 1.0)
            phase_[c] = 0.0;
        const float depth = depth_.load(std::memory_order_relaxed);
        const int at = std::clamp(int(phase_[c] * kTableSize), 0, kTableSize - 1);
        // Depth shrinks the sweep around its middle: 0 holds it at 0.5, and 0.5 moves it between
        // 0.25 and 0.75.
        position = (1.0f - depth) * 0.5f + lfoTable_[at] * depth;
    } else {
        // Follows the squared input, with the attack factor while it rises and the release factor
        // while it falls, so r is close to an RMS level.
        const double e = double(input) * double(input);
        const double k = e > envelope_[c] ? attackCoefficient_.load(std::memory_order_relaxed)
                                          : releaseCoefficient_.load(std::memory_order_relaxed);
        envelope_[c] = e + (envelope_[c] - e) * k;
        const double r = std::sqrt(envelope_[c]);
        const float inverse = inverseThreshold_.load(std::memory_order_relaxed);
        // Silence takes this branch because inverse is above zero, so the division below never
        // sees r = 0. At twice the inverse level the gain is 0.5.
        if (double(inverse) > r) {
            envelopeGain_[c] = 1.0;
        } else {
            const float g = float(double(inverse) / r);
            envelopeGain_[c] = g < 0.0f ? 0.0 : double(g);
        }
        // For a quiet input the gain is 1, so the first direction rests at the bottom of the sweep
        // and opens as the input grows louder; the other starts at the top and falls.
        position = direction_.load(std::memory_order_relaxed) < 0.5f ? float(1.0 - envelopeGain_[c])
                                                                     : float(envelopeGain_[c]);
    }
    position = std::clamp(position, 0.0f, 1.0f);
    position_[c] = position;

    // Inverted mode turns only the first channel round, so the two channels sweep against each
    // other: at position 0.25 the first reads entry 0.375 * kTableSize and the second 0.125 *
    // kTableSize.
    int64_t index = c == 0 && mode_.load(std::memory_order_relaxed) >= 0.5f
                        ? int64_t((0.5f - 0.5f * position) * float(kTableSize))
                        : int64_t(position * float(kTableSize) * 0.5f);
    index = std::clamp<int64_t>(index, 0, kTop);
    tableIndex_ = index;

    const SweepTables& t = *active_.load(std::memory_order_acquire);
    const double x = double(input);
    x_[c] = x;
    // The feedback terms are subtracted, matching the signs buildSweepTables stores in a1 and a2.
    const float y = float(t.b0[index] * x + t.b1[index] * x1_[c] + t.b2[index] * x2_[c] - t.a1[index] * y1_[c] -
                          t.a2[index] * y2_[c]);
    // The tiny offset keeps decaying history out of the denormal range, where arithmetic can
    // become very slow. The older slots must be shifted before the newer ones are overwritten.
    y2_[c] = y1_[c] + 1e-24;
    y1_[c] = double(y) + 1e-24;
    x2_[c] = x1_[c] + 1e-24;
    x1_[c] = x + 1e-24;
    const float q = q_.load(std::memory_order_relaxed);
    // Output rises with Q, from a factor of 0.85 at q = 0 to 1.5 at q = 1.
    out_[c] = double((1.5f - 0.65f * (1.0f - q)) * y) + 1e-24;
    *output = float(double(outputScale_) * out_[c]);
}

// ---------------------------------------------------------------- WahWah

WahWah::WahWah() : RackUnit(13, 7), filter_(44100)
{
    finishConstruction(kFactoryProgram, "Quarter Sweep");
    // The first design is made here, before any audio runs.
    filter_.completeDesigns();
}

WahWah::~WahWah() = default;

void WahWah::initPrograms() { setFactoryProgram(1, "Quarter Sweep 2", kFactoryProgram); }

void WahWah::applyParameter(int index, float value)
{
    if (index == kUnused || index < 0 || index >= 13)
        return;
    if (index == kSource) {
        const int choice = parameterValueToIndex(value);
        // The field holds the choice itself, not the parameter value, and readParameter converts
        // it back.
        storeField(index, float(choice));
        filter_.setControl(0, float(choice));
        return;
    }
    storeField(index, value);
    if (index == kLevel) {
        outputGain_.store(outputLevelCurve(value), std::memory_order_relaxed);
        return;
    }
    filter_.setControl(kControls[index], value);
    // setControl fills either the synced or the free rate, depending on the sync state, so the
    // stored rate is sent again after sync has been updated.
    if (index == kSync)
        filter_.setControl(2, field(kRate));
}

float WahWah::readParameter(int index)
{
    if (index == kUnused)
        return 0.0f;
    if (index == kSource)
        return indexToParameterValue(int(field(kSource)));
    return field(index);
}

bool WahWah::setParameterFromText(int index, const char* text)
{
    return index == kUnused ? false : RackUnit::setParameterFromText(index, text);
}

void WahWah::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    filter_.setSampleRate(int64_t(rate));
}

void WahWah::reset() { filter_.reset(); }

void WahWah::getParameterDisplay(int index, char* text, float value)
{
    if (index != kUnused)
        RackUnit::getParameterDisplay(index, text, value);
}

void WahWah::getParameterLabel(int index, char* text)
{
    // The unused slot leaves the caller's buffer untouched, while an index out of range gives an
    // empty string.
    if (index >= 0 && index < 13 && index != kUnused)
        copyUnitText(text, kLabels[index]);
    else if (index != kUnused)
        text[0] = '\0';
}

void WahWah::getParameterName(int index, char* text)
{
    if (index >= 0 && index < 13 && index != kUnused)
        copyUnitText(text, kNames[index]);
    else if (index != kUnused)
        text[0] = '\0';
}

void WahWah::displayText(int index, char* text)
{
    const float x = field(index);
    switch (index) {
    case kRate:
        // The same rate value reads as a note length or as Hz, depending on the filter's sync
        // state.
        if (filter_.getControl(1) != 0.0f)
            copyUnitText(text, WahFilter::syncName(syncIndexOf(x)));
        else
            formatUnitText(text, "%.1fHz", filter_.getControl(2));
        break;
    case kDepth:
        if (x == 0.0f)
            copyUnitText(text, "OFF");
        else
            formatUnitText(text, "%.1f", 100.0f * x);
        break;
    case kSync: copyUnitText(text, filter_.getControl(1) != 0.0f ? "On" : "Off"); break;
    case kCutoff:
    case kQ: formatUnitText(text, "%.1f", 20.0f * x - 10.0f); break;
    case kMode: copyUnitText(text, x < 0.5f ? "Normal" : "Inverted"); break;
    case kThreshold: formatUnitText(text, "%.1f", filter_.getControl(7)); break;
    case kAttack:
    // The parameter index serves as the control number here, which works because kControls maps 8
    // and 9 to themselves. The factor 100 undoes the scaling in getControl and gives milliseconds.
    case kRelease: formatUnitText(text, "%.1f", filter_.getControl(index) * 100.0f); break;
    case kDirection: copyUnitText(text, x < 0.5f ? "LOW/HIGH" : "HIGH/LOW"); break;
    case kSource: copyUnitText(text, filter_.getControl(0) != 0.0f ? "AUTO" : "LFO"); break;
    case kLevel: formatSignedTenths(text, outputGain()); break;
    default: text[0] = '\0'; break;
    }
}

void WahWah::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    // One slice of design work per block spreads the cost of a new table. It runs before the
    // samples, so a finished table applies to the whole block.
    filter_.advanceDesign();
    if (field(kSync) == 1.0f && field(kSource) < 0.5f)
        filter_.setBeatsPerSecond(tempo / 60.0f);
    forEachStereoSample(inputs, outputs, frames, replace, outputGain(), [this](int c, float x) {
        float y;
        filter_.processSample(c, &y, x);
        return y;
    });
}

int WahWah::canDo(const char* capability) const
{
    // By the VST 2 convention 1 means yes and -1 means no. A null name also gets -1.
    return capability && std::strcmp(capability, "receiveVstTimeInfo") == 0 ? 1 : -1;
}
