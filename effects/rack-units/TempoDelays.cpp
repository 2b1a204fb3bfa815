/*
 * Builds three tempo-synchronised delays on one shared base: a stereo delay whose echoes can cross
 * sides, and a two-voice and a three-voice delay fed with a mono sum. A table of roles tells the
 * base what each parameter index means. processSamples cuts a block into pieces; each processPiece
 * first has beginPiece set the delays, tone and clipping, then reads every line and writes it back
 * with feedback, sample by sample. Tone and clipper colour either the input or the signal inside
 * the loop. The lines get their memory in reset; until then the input passes through unchanged.
 */
#include "TempoDelays.h"

#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tempodelay {

namespace {

// Lengths in quarter-note beats: a dotted note is 1.5 times the plain one and a triplet two thirds
// of it, so 1/4 gives 1, 1.5 and 0.667. The row number is the choice that a Beat value selects, so
// moving a row changes what stored values mean.
const struct {
    const char* label;
    float beats;
} kNotes[kNoteCount] = {
    {"1/1", 4.0f},        {"1/2", 2.0f},         {"1/4", 1.0f},          {"1/8", 0.5f},
    {"1/16", 0.25f},      {"1/32", 0.125f},      {"1/64", 0.0625f},      {"1/96", 4.0f / 96.0f},
    {"1/1 dot", 6.0f},    {"1/2 dot", 3.0f},     {"1/4 dot", 1.5f},      {"1/8 dot", 0.75f},
    {"1/16 dot", 0.375f}, {"1/1 trip", 8.0f / 3.0f}, {"1/2 trip", 4.0f / 3.0f}, {"1/4 trip", 2.0f / 3.0f},
    {"1/8 trip", 1.0f / 3.0f}, {"1/16 trip", 1.0f / 6.0f},
};

} // namespace

int noteChoice(float value)
{
    // Written as a negated comparison so that NaN, like 1 and above, takes the last note instead
    // of reaching the conversion.
    if (!(value < 1.0f))
        return kNoteCount - 1;
    return std::clamp(static_cast<int>(parameterValueToIndex(value)), 0, kNoteCount - 1);
}

float noteBeats(int choice) { return kNotes[std::clamp(choice, 0, kNoteCount - 1)].beats; }

const char* noteLabel(int choice) { return kNotes[std::clamp(choice, 0, kNoteCount - 1)].label; }

// Samples per beat times the length in beats: at 48000 Hz and 120 BPM a beat is 24000 samples, so
// a dotted eighth gives 18000.
int32_t computeDelaySamples(float sampleRate, float tempo, float beatValue)
{
    const float rate = static_cast<float>(static_cast<int32_t>(sampleRate));
    const float samples = rate / (tempo / 60.0f) * noteBeats(noteChoice(beatValue));
    // The longest delay the line can hold. A tempo of 0 gives infinity, which ends here as well,
    // as does NaN; a negative tempo gives 0 below.
    if (!(samples < static_cast<float>(kLineLength - 1)))
        return kLineLength - 1;
    return samples > 0.0f ? static_cast<int32_t>(samples) : 0;
}

// Soft limit for the signal that goes round the loop. Up to 0.95 it changes nothing, above that it
// bends over, and from 1.05 on it stays at 1.
float limitFeedback(float x)
{
    if (x > -0.95f && x < 0.95f)
        return x;
    const float m = std::fabs(x);
    const float s = x < 0.0f ? -1.0f : 1.0f;
    if (m > 1.05f)
        return s * 1.0f;
    const float over = m - 0.95f;
    // A parabola that meets the straight part with slope 1 and arrives at 1.0 with slope 0, so
    // neither joint has a corner. An input of 1.0 gives (1 - 0.25) * 0.05 + 0.95 = 0.9875.
    return s * ((10.0000038f * over * -0.5f + 1.0f) * over + 0.95f);
}

} // namespace tempodelay

using namespace tempodelay;

// --- a voice ---------------------------------------------------------------

TempoDelayVoice::TempoDelayVoice()
{
    fade.init();
    clipper.setCeiling(0.5f);
}

// Delay 0 is the newest sample. Anything older than the last reset counts as silence, which is why
// reset need not zero the line.
float TempoDelayVoice::read(int32_t delay) const
{
    if (delay >= fresh)
        return 0.0f;
    int32_t at = line.position - delay;
    // One wrap is enough, because the delay is below fresh and fresh never exceeds the line size.
    if (at < 0)
        at += line.size;
    return line.data[at];
}

void TempoDelayVoice::write(float v)
{
    // Moves first and stores second, so the position always names the newest sample, as read
    // expects.
    if (++line.position >= line.size)
        line.position = 0;
    // Flushes denormals to zero. NaN fails the comparison too and is stored as 0, so it cannot
    // circulate in the line.
    line.data[line.position] = std::fabs(v) > 1.17549435e-38f ? v : 0.0f;
    if (fresh < line.size)
        ++fresh;
}

void TempoDelayVoice::clipOneSided(float* x, int count)
{
    if (clipper.active)
        clipper.limitPositive(x, count);
}

// --- the shared design -----------------------------------------------------

TempoDelayUnit::TempoDelayUnit(int type, const Parameter* table, const int* programOrder, const char* product,
                               int voices, const float* initValues)
    : RackUnit(type, 1), voiceCount_(voices), table_(table), programOrder_(programOrder), product_(product)
{
    for (int k = 0; k < voiceCount_; ++k) {
        voice[k].tone.setSampleRate(sampleRate);
        voice[k].tone.setPosition(initValues[indexOf(Tone, 0)], initValues[indexOf(Emphasis, 0)]);
    }
    setTailKind(1);
    finishConstruction(initValues, "Init");
}

TempoDelayUnit::~TempoDelayUnit() = default;

// Searches the unit's table for the parameter with this role and voice. The result is -1 where the
// unit has none; value turns that into 0, and beginPiece uses it to find voices without their own
// Beat.
int TempoDelayUnit::indexOf(Role role, int v) const
{
    for (int i = 0; i < numParams; ++i)
        if (table_[i].role == role && table_[i].voice == v)
            return i;
    return -1;
}

float TempoDelayUnit::value(Role role, int v) const
{
    const int i = indexOf(role, v);
    return i >= 0 ? field(i) : 0.0f;
}

void TempoDelayUnit::applyParameter(int index, float v)
{
    const Role role = table_[index].role;
    // The two choices store their choice (0 or 1); everything else as it comes.
    if (role == Distortion || role == PrePost)
        storeField(index, parameterValueToIndex(v) >= 1 ? 1.0f : 0.0f);
    else
        storeField(index, v);
}

// The inverse of applyParameter for the two choices, so a value that is read and set again keeps
// its choice.
float TempoDelayUnit::readParameter(int index)
{
    const Role role = table_[index].role;
    // The value that selects the stored choice.
    if (role == Distortion || role == PrePost)
        return indexToParameterValue(static_cast<int>(field(index)));
    return field(index);
}

void TempoDelayUnit::getParameterName(int index, char* text)
{
    std::snprintf(text, kEffectTextSize, "%s", index >= 0 && index < numParams ? table_[index].name : "");
}

void TempoDelayUnit::getParameterLabel(int index, char* text)
{
    text[0] = '\0';
    if (index < 0 || index >= numParams)
        return;
    const Parameter& p = table_[index];
    const float v = field(index);
    switch (p.role) {
    case Mix:
    case Spread: std::snprintf(text, kEffectTextSize, "%%"); break;
    case Level: std::snprintf(text, kEffectTextSize, "%s", voiceCount_ > 1 ? "db" : ""); break;
    case Beat: std::snprintf(text, kEffectTextSize, "%s", noteLabel(noteChoice(v))); break;
    case FeedbackLoop: std::snprintf(text, kEffectTextSize, "%s", v > 0.5f ? "On" : "Off"); break;
    // As the menu names them: choice 0 clips the positive half only.
    case Distortion: std::snprintf(text, kEffectTextSize, "%s", v < 0.5f ? "Even" : "Odd"); break;
    case PrePost: std::snprintf(text, kEffectTextSize, "%s", v < 0.5f ? "Pre" : "Post"); break;
    default: break;
    }
}

void TempoDelayUnit::displayText(int index, char* text)
{
    const Parameter& p = table_[index];
    const float v = field(index);
    switch (p.role) {
    case Mix:
    case Spread: formatUnitText(text, "%.3f", 100.0 * v); break;
    case Level:
        if (voiceCount_ > 1)
            formatDecibels(text, v);
        else
            formatUnitText(text, "%.3f", v);
        break;
    case Pan:
        // Shows the distance from the centre: 0.25 reads "0.500 L" and 1 reads "1.000 R".
        if (v == 0.5f)
            std::snprintf(text, kEffectTextSize, "C");
        else
            std::snprintf(text, kEffectTextSize, "%.3f %s", std::fabs(2.0 * (v - 0.5)), v < 0.5f ? "L" : "R");
        break;
    // These have no number to show; getParameterLabel supplies their text instead.
    case Beat:
    case FeedbackLoop:
    case Distortion:
    case PrePost: text[0] = '\0'; break;
    default: formatUnitText(text, "%.3f", v); break;
    }
}

void TempoDelayUnit::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    for (int k = 0; k < voiceCount_; ++k) {
        voice[k].tone.setSampleRate(rate);
        // The cross-fade between two delays lasts a tenth of a second, 4800 samples at 48000 Hz.
        voice[k].fade.setIntValue(static_cast<int32_t>(rate / 10.0f));
    }
}

// Empties the lines by forgetting how much was written, so its cost does not grow with their
// length. The memory itself is allocated at the first reset only and kept afterwards.
void TempoDelayUnit::reset()
{
    for (int k = 0; k < voiceCount_; ++k) {
        TempoDelayVoice& v = voice[k];
        if (!v.hasLine())
            v.line.resize(kLineLength);
        v.fresh = 0;
        // Makes the next piece jump straight to its delay; there is nothing in the line yet to
        // fade from.
        v.settle = true;
        v.fade.setIntValue(static_cast<int32_t>(sampleRate / 10.0f));
    }
}

int TempoDelayUnit::getTailKind() { return value(Feedback) > 0.95f ? 2 : 1; }

void TempoDelayUnit::setProgram(int index)
{
    if (index != 0)
        return;
    curProgram = 0;
    // Goes through setParameter in the unit's own order, not in index order. Each load is atomic
    // by itself, but the values together are no snapshot if another thread changes the program
    // meanwhile.
    for (int k = 0; k < numParams; ++k)
        setParameter(programOrder_[k], program(0).values[programOrder_[k]].load(std::memory_order_relaxed));
}

void TempoDelayUnit::setProgramName(const char* text)
{
    if (!text)
        return;
    // Keeps at most 23 characters and the terminator.
    char cut[24];
    std::snprintf(cut, sizeof cut, "%s", text);
    RackUnit::setProgramName(cut);
}

void TempoDelayUnit::getProgramName(char* text)
{
    RackUnit::getProgramName(text);
    // An unnamed program is shown with its number, counted from 1, so program 0 reads "Init 1".
    if (std::strcmp(text, "Init") == 0)
        std::snprintf(text, kNameSize, "Init %d", curProgram + 1);
}

bool TempoDelayUnit::getProgramNameIndexed(int category, int index, char* text)
{
    return index == 0 && RackUnit::getProgramNameIndexed(category, index, text);
}

bool TempoDelayUnit::getProductString(char* text)
{
    std::snprintf(text, kEffectTextSize, "%s", product_);
    return true;
}

// Sets up all voices for the next n samples and must run before any of them is tapped. Settings
// are read once here, so a change takes effect at the next piece.
void TempoDelayUnit::beginPiece(int n)
{
    const float tone = value(Tone);
    const float emphasis = value(Emphasis);
    const float drive = value(Drive);
    const float distortion = value(Distortion);
    // Falls from 1 to 0.5 over the first tenth of Drive and then stays there: 0.05 gives 0.75, and
    // both branches meet at 0.5.
    const float threshold = drive < 0.1f ? 1.0f - 5.0f * drive : 0.5f;
    for (int k = 0; k < voiceCount_; ++k) {
        TempoDelayVoice& v = voice[k];
        // Checked once per piece, so that an invalid filter state does not outlast the piece in
        // which it arose.
        v.tone.lowStage.resetIfInvalid();
        v.tone.highStage.resetIfInvalid();
        v.tone.setPosition(tone, emphasis);
        v.clipper.setThreshold(threshold);
        v.clipper.setDrive(drive);
        v.clipper.setMix(distortion);
        // A voice without a Beat of its own (the two lines of RIZ Izave) follows the first.
        const int32_t d = computeDelaySamples(sampleRate, tempo, value(Beat, indexOf(Beat, k) >= 0 ? k : 0));
        // The first piece after a reset takes the delay as it is and drops any fade in progress or
        // queued.
        if (v.settle) {
            v.fade.current = d;
            v.fade.fading = 0;
            v.fade.queuedFlag = 0;
            v.settle = false;
        }
        v.fade.step(d, n, v.oldDelay, v.oldGain, v.newDelay, v.newGain);
    }
}

// Colours the mono input once, with the first voice's tone and clipper, before it is shared by all
// the lines. Pre clips and then filters; Post does the reverse.
void TempoDelayUnit::colourInput(float* in, int n)
{
    TempoDelayVoice& v = voice[0];
    if (!post()) {
        v.clipOneSided(in, n);
        v.tone.processBlock(in, n);
    } else {
        v.tone.processBlock(in, n);
        v.clipOneSided(in, n);
    }
}

// The common start of the two- and three-voice units. It averages the inputs into a work buffer
// and gathers the gains that stay fixed for the piece.
TempoDelayUnit::MonoPiece TempoDelayUnit::beginMonoPiece(float* const* inputs, float* const* outputs,
                                                        int64_t offset, int n)
{
    MonoPiece p;
    p.L = inputs[0] + offset;
    p.R = inputs[1] + offset;
    p.outL = outputs[0] + offset;
    p.outR = outputs[1] + offset;
    beginPiece(n);
    float* in = work_[0];
    for (int i = 0; i < n; ++i)
        in[i] = (p.L[i] + p.R[i]) * 0.5f;
    // The colour goes in one place only: on the input here, or on each tap in the caller's loop,
    // where every repeat is coloured again.
    p.loop = loopColour();
    if (!p.loop)
        colourInput(in, n);
    p.in = in;
    mixGains(value(Mix), p.wet, p.dry);
    // A Gain of 0.75 is unity and 1 gives 4/3.
    p.outputGain = value(Gain) * 4.0f / 3.0f;
    p.feedback = value(Feedback);
    return p;
}

// Colours one sample on its way round the loop. The limiter follows the tone filter in both
// orders, because the filter can raise the level; in Post the clipper comes last.
float TempoDelayUnit::colourTap(TempoDelayVoice& v, float t)
{
    if (!post()) {
        v.clipOneSided(&t, 1);
        t = v.tone.processSample(t);
        return limitFeedback(t);
    }
    t = limitFeedback(v.tone.processSample(t));
    v.clipOneSided(&t, 1);
    return t;
}

void TempoDelayUnit::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int)
{
    if (frames <= 0)
        return;
    // The pieces are bounded by kMaxFrames because the work buffers and the fade are prepared one
    // piece at a time.
    for (int64_t offset = 0; offset < frames; offset += kMaxFrames) {
        const int n = static_cast<int>(std::min<int64_t>(kMaxFrames, frames - offset));
        // The first voice stands for all, since reset allocates their lines together. Without
        // lines the input is copied, unless both pointers name the same buffer.
        if (!voice[0].hasLine()) {
            for (int c = 0; c < 2; ++c)
                if (outputs[c] != inputs[c])
                    std::memmove(outputs[c] + offset, inputs[c] + offset, n * sizeof(float));
            continue;
        }
        processPiece(inputs, outputs, offset, n);
    }
}

// --- RIZ Izave -------------------------------------------------------------

namespace {

using U = TempoDelayUnit;

// A row's place is the parameter index. The order list and the initial values below use the same
// indices, so a row can only move together with them.
const U::Parameter kSingle[12] = {
    {"Mix", U::Mix, 0},           {"Level", U::Level, 0},         {"Pan", U::Pan, 0},
    {"Spread", U::Spread, 0},     {"Beat", U::Beat, 0},           {"Tone", U::Tone, 0},
    {"Emphasis", U::Emphasis, 0}, {"Feedback", U::Feedback, 0},   {"Feedback Loop", U::FeedbackLoop, 0},
    {"Distortion", U::Distortion, 0}, {"Drive", U::Drive, 0},     {"Pre/Post", U::PrePost, 0},
};
// Mix, Beat, Feedback, Spread, Pan, Tone, Emphasis, Drive, Distortion,
// Pre/Post, Feedback Loop, Level.
const int kSingleOrder[12] = {0, 4, 7, 3, 2, 5, 6, 10, 9, 11, 8, 1};
// Level 0.75 is unity here, because processPiece multiplies it by 4/3.
const float kSingleInit[12] = {0.5f, 0.75f, 0.5f, 0.0f, 0.12f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f};

// Two Beat, Level and Pan rows give each voice its own. Tone, Drive and the other single rows are
// filed under voice 0 and apply to both.
const U::Parameter kDouble[15] = {
    {"Mix", U::Mix, 0},           {"Level 1", U::Level, 0},       {"Beat 1", U::Beat, 0},
    {"Pan 1", U::Pan, 0},         {"Level 2", U::Level, 1},       {"Beat 2", U::Beat, 1},
    {"Pan 2", U::Pan, 1},         {"Feedback", U::Feedback, 0},   {"Tone", U::Tone, 0},
    {"Emphasis", U::Emphasis, 0}, {"Feedback Loop", U::FeedbackLoop, 0}, {"Distortion", U::Distortion, 0},
    {"Drive", U::Drive, 0},       {"Pre/Post", U::PrePost, 0},    {"Gain", U::Gain, 0},
};
// Mix, Beat 1, Level 1, Pan 1, Beat 2, Level 2, Pan 2, Feedback, Tone,
// Emphasis, Drive, Distortion, Pre/Post, Feedback Loop, Gain.
const int kDoubleOrder[15] = {0, 2, 1, 3, 5, 4, 6, 7, 8, 9, 12, 11, 13, 10, 14};
const float kDoubleInit[15] = {0.5f, 0.5f, 0.12f, 0.5f, 0.5f, 0.12f, 0.5f, 0.5f,
                               0.5f, 0.0f, 1.0f,  0.0f, 0.0f, 0.0f,  0.75f};

const U::Parameter kTriple[15] = {
    {"Mix", U::Mix, 0},           {"Level 1", U::Level, 0},       {"Beat 1", U::Beat, 0},
    {"Level 2", U::Level, 1},     {"Beat 2", U::Beat, 1},         {"Level 3", U::Level, 2},
    {"Beat 3", U::Beat, 2},       {"Feedback", U::Feedback, 0},   {"Tone", U::Tone, 0},
    {"Emphasis", U::Emphasis, 0}, {"Feedback Loop", U::FeedbackLoop, 0}, {"Distortion", U::Distortion, 0},
    {"Drive", U::Drive, 0},       {"Pre/Post", U::PrePost, 0},    {"Gain", U::Gain, 0},
};
// Mix, Beat 1, Level 1, Beat 2, Level 2, Beat 3, Level 3, Feedback, Tone,
// Emphasis, Drive, Distortion, Pre/Post, Feedback Loop, Gain.
const int kTripleOrder[15] = {0, 2, 1, 4, 3, 6, 5, 7, 8, 9, 12, 11, 13, 10, 14};
const float kTripleInit[15] = {0.5f, 0.5f, 0.12f, 0.5f, 0.12f, 0.5f, 0.12f, 0.5f,
                               0.5f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f,  0.75f};

} // namespace

BpmDelay::BpmDelay() : TempoDelayUnit(26, kSingle, kSingleOrder, "RIZ Izave", 2, kSingleInit) {}

// Two lines whose inputs and echoes cross over as Spread rises. At 0 each side repeats itself; at
// 1 the sum of both inputs enters the left line, is heard first on the right, is fed into the
// right line and returns on the left.
void BpmDelay::processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n)
{
    const float* L = inputs[0] + offset;
    const float* R = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    // Both lines follow the one Beat, so their cross-fades move alike.
    beginPiece(n);
    TempoDelayVoice& left = voice[0];
    TempoDelayVoice& right = voice[1];

    const float s = value(Spread);
    float* inL = work_[0];
    float* inR = work_[1];
    for (int i = 0; i < n; ++i) {
        inL[i] = L[i] + s * R[i];
        inR[i] = (1.0f - s) * R[i];
    }
    const bool loop = loopColour();
    const bool isPost = post();
    if (!loop) {
        if (!isPost) {
            left.clipOneSided(inL, n);
            right.clipOneSided(inR, n);
            left.tone.processBlock(inL, n);
            right.tone.processBlock(inR, n);
        } else {
            left.tone.processBlock(inL, n);
            right.tone.processBlock(inR, n);
            // The two-sided step: Distortion sets how much the negative half clips.
            if (left.clipper.active)
                for (int i = 0; i < n; ++i)
                    inL[i] = left.clipper.processSample(inL[i]);
            if (right.clipper.active)
                for (int i = 0; i < n; ++i)
                    inR[i] = right.clipper.processSample(inR[i]);
        }
    }
    float wet, dry;
    mixGains(value(Mix), wet, dry);
    // The share of each echo taken from the opposite line. The fourth power makes it rise early:
    // Spread 0.5 already gives 1 - 0.0625 = 0.9375. The two shares add up to 1.
    const float P = 1.0f - std::pow(1.0f - s, 4.0f);
    const float S = 1.0f - P;
    const float G = value(Level) * 4.0f / 3.0f;
    const float feedback = value(Feedback);
    const float pan = value(Pan);
    for (int i = 0; i < n; ++i) {
        const float tL = left.tap();
        const float tR = right.tap();
        float echoR = P * tL + S * tR;
        float echoL = P * tR + S * tL;
        if (loop) {
            echoL = colourTap(left, echoL);
            echoR = colourTap(right, echoR);
        }
        // Written after the crossing, so the echoes change sides on each pass, but before Pan,
        // which therefore affects only what is heard and not what is repeated.
        left.write(feedback * echoL + inL[i]);
        right.write(feedback * echoR + inR[i]);
        if (pan < 0.5f)
            echoR = static_cast<float>(echoR * (2.0 * pan));
        else
            echoL = static_cast<float>(echoL * (2.0 * (1.0 - pan)));
        // Both inputs are read before either output is written, so an output buffer may be one of
        // the input buffers.
        const float l = L[i];
        const float r = R[i];
        outL[i] = (echoL * wet + l * dry) * G;
        outR[i] = (echoR * wet + r * dry) * G;
    }
}

// --- the voices of X2 and X3 -----------------------------------------------

BpmDelayX2::BpmDelayX2() : TempoDelayUnit(27, kDouble, kDoubleOrder, "DualBPMDelay", 2, kDoubleInit)
{
    // Allocates the lines at construction, so this unit can delay from its first block.
    reset();
}

// Two independent loops fed with the same mono input, each with its own delay, level and pan over
// one shared feedback amount.
void BpmDelayX2::processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n)
{
    const MonoPiece p = beginMonoPiece(inputs, outputs, offset, n);
    const float gain[2] = {value(Level, 0) * p.wet, value(Level, 1) * p.wet};
    const float pan[2] = {value(Pan, 0), value(Pan, 1)};
    for (int i = 0; i < n; ++i) {
        float left = 0.0f, right = 0.0f;
        for (int k = 0; k < 2; ++k) {
            float t = voice[k].tap();
            if (p.loop)
                t = colourTap(voice[k], t);
            // Feeds back the tap before level and pan, so turning a voice down does not shorten
            // its tail.
            voice[k].write(p.feedback * t + p.in[i]);
            float l = t, r = t;
            // Pan only lowers the far side: 0.25 halves the right and leaves the left at full
            // level, and the centre leaves both full.
            if (pan[k] < 0.5f)
                r = static_cast<float>(t * (2.0 * pan[k]));
            else
                l = static_cast<float>(t * (2.0 * (1.0 - pan[k])));
            left += l * gain[k];
            right += r * gain[k];
        }
        const float x = p.L[i];
        const float y = p.R[i];
        p.outL[i] = (left + x * p.dry) * p.outputGain;
        p.outR[i] = (right + y * p.dry) * p.outputGain;
    }
}

BpmDelayX3::BpmDelayX3() : TempoDelayUnit(28, kTriple, kTripleOrder, "TripleBPMDelay", 3, kTripleInit)
{
    reset();
}

// Like the two-voice unit, but with fixed places: the first voice is heard on the left, the third
// on the right and the second on both sides.
void BpmDelayX3::processPiece(float* const* inputs, float* const* outputs, int64_t offset, int n)
{
    const MonoPiece p = beginMonoPiece(inputs, outputs, offset, n);
    const float gain[3] = {value(Level, 0) * p.wet, value(Level, 1) * p.wet, value(Level, 2) * p.wet};
    for (int i = 0; i < n; ++i) {
        float t[3];
        for (int k = 0; k < 3; ++k) {
            t[k] = voice[k].tap();
            if (p.loop)
                t[k] = colourTap(voice[k], t[k]);
            // Each line gets its own tap back, so the three voices repeat at their own beats
            // without feeding one another.
            voice[k].write(p.feedback * t[k] + p.in[i]);
        }
        const float x = p.L[i];
        const float y = p.R[i];
        p.outL[i] = (t[0] * gain[0] + t[1] * gain[1] + x * p.dry) * p.outputGain;
        p.outR[i] = (t[2] * gain[2] + t[1] * gain[1] + y * p.dry) * p.outputGain;
    }
}
