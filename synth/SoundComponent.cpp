/*
 * Mixes the frames added by voices with the audio of child components and runs the sum through
 * filter sweep, insert rack, send rack and a ramped level and pan stage. Voices write after
 * clearInput() has emptied the block, and processBlock() then works on it in place. Pitch,
 * direction and roll draws use the settings at root() of the randomMaster chain and are cached
 * there, so that followers can repeat them. ComponentNode renders a tree from the leaves up, each
 * node's child mix becoming its component's input. The free functions turn knob values into times,
 * rates and display text.
 */
#include "SoundComponent.h"

#include "ModComponent.h"
#include "RandomNumbers.h"
#include "SimpleString.h"
#include "SliceVoice.h"
#include "SynthFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Segments whose lengths the timing setters and fills touch.
const int kTimedSegments[4] = {0, 1, 2, 7};

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Levels 0, 1, 1, 0 ... and every segment one sample long.
void initialShape(BreakpointEnvelope& shape)
{
    for (int i = 0; i <= 8; ++i)
        shape.setLevel(i, (i == 1 || i == 2) ? 1.0f : 0.0f);
    for (int i = 0; i < 8; ++i)
        shape.setLength(i, 1);
}

// The lengths are stored for 44100 samples per second; rescaleShape() converts them to the real
// rate when a shape is filled.
void setTimes(BreakpointEnvelope& shape, float attack, float decay, float sustainTime, float release)
{
    shape.setLength(0, envelopeTimeSamples(attack));
    shape.setLength(1, envelopeTimeSamples(decay));
    shape.setLength(2, envelopeTimeSamples(sustainTime));
    shape.setLength(7, envelopeTimeSamples(release));
}

struct Division {
    const char* name;
    float beats;
};

// Rows are looked up by division - 1, so reordering them changes which division a given knob value
// selects.
const Division kDivisions[27] = {
    {"32X", 128.0f},       {"16X", 64.0f},         {"8X", 32.0f},           {"7X", 28.0f},
    {"6X", 24.0f},         {"5X", 20.0f},          {"4X", 16.0f},           {"3X", 12.0f},
    {"2X", 8.0f},          {"1/1", 4.0f},          {"1/2", 2.0f},           {"1/4", 1.0f},
    {"1/8", 0.5f},         {"1/16", 0.25f},        {"1/32", 0.125f},        {"1/64", 0.0625f},
    {"1/96", 1.0f / 24},   {"1/1 dot", 6.0f},      {"1/2 dot", 3.0f},       {"1/4 dot", 1.5f},
    {"1/8 dot", 0.75f},    {"1/16 dot", 0.375f},   {"1/1 triplet", 8.0f / 3}, {"1/2 triplet", 4.0f / 3},
    {"1/4 triplet", 2.0f / 3}, {"1/8 triplet", 1.0f / 3}, {"1/16 triplet", 1.0f / 6},
};

} // namespace

// ---- free functions ---------------------------------------------------------

float envelopeTime(float knob)
{
    // The fifth power gives short times most of the knob's travel: 0.5 gives 0.03125 * 10 = 0.3125
    // seconds. The branches meet at 0.9, where dividing by 0.1 equals multiplying by 10. Capping
    // the divisor's knob at 0.999 avoids a division by zero, so knob 1 gives about 1000 seconds.
    float x5 = knob * knob * knob * knob * knob;
    if (knob <= 0.9f)
        return x5 * 10.0f;
    return x5 / (1.0f - std::min(knob, 0.999f));
}

int envelopeTimeSamples(float knob)
{
    double samples = static_cast<double>(envelopeTime(knob)) * 44100.0;
    // Written as a negated comparison so that NaN also ends up as 0; the upper check keeps the
    // conversion to int in range.
    if (!(samples > 0.0))
        return 0;
    return samples >= 2147483647.0 ? 2147483647 : static_cast<int>(samples);
}

// The square spreads out the low frequencies: the range is 50 to 20100 Hz, and the middle of the
// knob gives 0.25 * 20050 + 50 = 5062.5 Hz.
float cutoffKnobToHz(float knob) { return knob * knob * 20050.0f + 50.0f; }

int lfoDivisionOfKnob(float value)
{
    // The small offset keeps a knob value of n / 27 from being truncated to n - 1 by rounding
    // error. A knob of 12 / 27 selects division 12, the 1/4 row with one beat.
    int division = static_cast<int>(value * 27.0f + 0.001f);
    return division < 1 ? 1 : (division > 27 ? 27 : division);
}

float lfoDivisionBeats(int division)
{
    division = division < 1 ? 1 : (division > 27 ? 27 : division);
    return kDivisions[division - 1].beats;
}

const char* lfoDivisionName(int division)
{
    division = division < 1 ? 1 : (division > 27 ? 27 : division);
    return kDivisions[division - 1].name;
}

void lfoRateText(float value, int synced, char* out)
{
    if (synced)
        std::snprintf(out, 32, "%s", lfoDivisionName(lfoDivisionOfKnob(value)));
    else
        std::snprintf(out, 32, "%.3f Hz", static_cast<double>(value * 15.0f));
}

void filterLfoRateText(float hz, int synced, float tempo, char* out)
{
    // Cycles per beat: 2 Hz at tempo 120 is 2 / (120 / 60) = 1.000 cpb. Without a positive tempo
    // the text falls back to Hz, which also avoids dividing by zero.
    if (synced && tempo > 0.0f)
        std::snprintf(out, 32, "%.3f cpb", static_cast<double>(hz / (tempo / 60.0f)));
    else
        std::snprintf(out, 32, "%.3f Hz", static_cast<double>(hz));
}

void envelopeTimeText(float value, char* out)
{
    std::snprintf(out, 32, "%.3f secs", static_cast<double>(envelopeTime(value)));
}

void cutoffText(float value, char* out) { std::snprintf(out, 32, "%d Hz", static_cast<int>(cutoffKnobToHz(value))); }

void filterPositionText(float value, char* out)
{
    // Each half of the knob is stretched to a full cutoff range, so 0.25 shows 5062 Hz LP and 0.75
    // shows 5062 Hz HP.
    if (value >= 0.499f && value <= 0.501f)
        std::snprintf(out, 32, "0");
    else if (value < 0.5f)
        std::snprintf(out, 32, "%d Hz LP", static_cast<int>(cutoffKnobToHz(2.0f * value)));
    else
        std::snprintf(out, 32, "%d Hz HP", static_cast<int>(cutoffKnobToHz((value - 0.5f) * 2.0f)));
}

void semitoneText(float value, char* out)
{
    // Rounds as semitoneKnobRatio() does, so the number shown matches the pitch used; 0.75 shows
    // 12.
    std::snprintf(out, 32, "%d", static_cast<int>(value * 48.0f + 0.5f) - 24);
}

void bipolarAmountText(float value, char* out)
{
    std::snprintf(out, 32, "%.3f", static_cast<double>((value - 0.5f) * 2.0f));
}

void panText(float value, char* out)
{
    if (value >= 0.499f && value <= 0.501f)
        std::snprintf(out, 32, "C");
    else if (value < 0.5f)
        std::snprintf(out, 32, "%.3f L", static_cast<double>((0.5f - value) * 2.0f));
    else
        std::snprintf(out, 32, "%.3f R", static_cast<double>((value - 0.5f) * 2.0f));
}

// ---- SoundComponent -------------------------------------------------------

SoundComponent::SoundComponent(bool withFilter)
{
    block.initStereo();
    sendBlock.initStereo();
    // Until setOutputTarget() chooses another block, the output pointers refer to the component's
    // own block, which is also where addFrame() writes.
    outputBlock = &block;
    outLeft = block.channel(0);
    outRight = block.channel(1);
    initialShape(ampShape);
    initialShape(shape2);
    initialShape(shape3);
    sweepLeft.setSampleRate(sampleRate);
    sweepRight.setSampleRate(sampleRate);
    if (withFilter) {
        // Owned by this object and deleted in the destructor. Without it the pointer stays null,
        // which is why the filter setters test it.
        filter = new SynthFilterVariant();
        filter->setSampleRate(sampleRate);
    }
}

SoundComponent::~SoundComponent() { delete filter; }

void SoundComponent::clearInput(int n)
{
    input = nullptr;
    int frames = n < 0 ? 0 : (n > kBlockFrames ? kBlockFrames : n);
    for (int c = 0; c < 2; ++c)
        std::fill(block.samples[c], block.samples[c] + frames, 0.0f);
    // frame is both the write position of addFrame() and the time stamp of the note marks, so it
    // returns to 0 together with the cleared samples.
    frame = 0;
    hasInput = 0;
    noteStartMark = kNoMark;
    noteEndMark = kNoMark;
}

int SoundComponent::readOutput(float* left, float* right) const
{
    int f = frame < 0 ? 0 : (frame >= kBlockFrames ? kBlockFrames - 1 : frame);
    *left = outLeft[f];
    *right = outRight[f];
    // Reports a note start marked since the last clearInput(), whichever frame it fell on.
    return noteStartMark != kNoMark ? 1 : 0;
}

void SoundComponent::markNoteStart(float levelValue)
{
    noteStartMark = frame;
    noteLevel = levelValue;
}

void SoundComponent::markNoteEnd() { noteEndMark = frame; }

void SoundComponent::addFrame(float left, float right)
{
    int f = frame < 0 ? 0 : (frame >= kBlockFrames ? kBlockFrames - 1 : frame);
    block.samples[0][f] += left;
    block.samples[1][f] += right;
}

const SoundComponent* SoundComponent::root() const
{
    const SoundComponent* c = this;
    // A chain longer than any pool means a cycle: stop where we are.
    for (int guard = 0; c->randomMaster && guard < 256; ++guard)
        c = c->randomMaster;
    return c;
}

SoundComponent* SoundComponent::root()
{
    return const_cast<SoundComponent*>(static_cast<const SoundComponent*>(this)->root());
}

bool SoundComponent::chanceApplies(int allow, float chance) const
{
    // The callers test this before drawing, so a switched-off feature uses up no random number.
    // Chances below 0.001 count as off.
    return allow != 0 && randomOn != 0 && std::fabs(chance) >= 0.001f;
}

int SoundComponent::shouldReverse(int allow, int reuse)
{
    SoundComponent* r = root();
    // Only a component with a randomMaster repeats the cached answer; one without draws anew even
    // when reuse is set. The root therefore has to decide first if a follower is to share the draw
    // of the same hit.
    if (reuse && randomMaster)
        return r->cachedReverse;
    int result = 0;
    if (r->alwaysReverse)
        result = 1;
    else if (r->chanceApplies(allow, r->reverseChance) && randomUnipolar() < r->reverseChance)
        result = 1;
    r->cachedReverse = result;
    return result;
}

float SoundComponent::pitchRatio(int allow, int reuse)
{
    SoundComponent* r = root();
    if (reuse && randomMaster)
        return r->cachedPitch;
    float t = r->tune;
    // Separate draws decide whether the pitch moves, how far and which way. An amount of 0.5 and a
    // draw of 0.5 move the knob by 0.125, which is 6 semitones. The move turns downward when the
    // last draw exceeds tuneDownBias, so a larger bias favours upward moves.
    if (r->chanceApplies(allow, r->tuneChance) && randomUnipolar() < r->tuneChance) {
        float move = randomUnipolar() * r->tuneAmount * 0.5f;
        if (randomUnipolar() > r->tuneDownBias)
            move = -move;
        t = clampUnit(t + move);
    }
    float ratio = 1.0f;
    bool centred = t >= 0.499f && t <= 0.501f && r->fineTune >= 0.499f && r->fineTune <= 0.501f;
    if (!centred) {
        // f runs from -1 to 1. The two factors make each end one semitone: 1.05946 at the top and
        // 1 - 0.056123 = 0.943877, its reciprocal, at the bottom.
        float f = (r->fineTune - 0.5f) * 2.0f;
        float s = f > 0.0f ? 0.059460f : 0.056123f;
        ratio = semitoneKnobRatio(t) * (1.0f + f * s);
    }
    r->cachedPitch = ratio;
    return ratio;
}

void SoundComponent::rollDecision(RollDecision* out, int allow, int reuse)
{
    SoundComponent* r = root();
    if (reuse && randomMaster) {
        *out = r->cachedRoll;
        return;
    }
    // frames and factor are left as the caller passed them when no roll is drawn; only the switch
    // and a neutral level are set.
    out->on = 0;
    out->level = 1.0f;
    if (r->chanceApplies(allow, r->rollChance) && randomUnipolar() < r->rollChance) {
        float speed = clampUnit(randomBipolar() * r->rollRateSpread * 0.5f + r->rollRate);
        // A drawn speed of 0 would make the roll endless: no roll then.
        if (speed > 0.0f) {
            out->on = 1;
            out->level = r->rollLevel;
            // Length of the first pass: a speed of 0.5 at 44100 Hz gives 4410 / 7.5 = 588 frames.
            // Very small speeds are capped at the largest int.
            double frames = static_cast<double>(r->sampleRate) * 0.1 / (static_cast<double>(speed) * 15.0);
            out->frames = frames >= 2147483647.0 ? 2147483647 : static_cast<int>(frames);
            // The factor stays within 0.5 to 1.5. With no spread, a knob of 0.5 gives 1.0 and
            // equal passes, 1 gives 0.5 and halves each pass, and 0.25 gives 1.25 and lengthens
            // them.
            out->factor = clampUnit(randomBipolar() * r->rollFactorSpread * 0.5f + 1.0f - r->rollFactorKnob) + 0.5f;
        }
    }
    r->cachedRoll = *out;
}

float SoundComponent::randomLevel(int allow, int reuse, float levelValue)
{
    // A reused level comes from the root's cache, but a fresh one is drawn with this component's
    // own chance, amount and bias and cached here.
    if (reuse && randomMaster)
        return root()->cachedLevel;
    float result = levelValue;
    if (chanceApplies(allow, levelChance) && randomUnipolar() < levelChance) {
        float move = randomUnipolar() * levelAmount;
        if (randomUnipolar() > levelDownBias)
            move = -move;
        result = clampUnit(levelValue + move);
    }
    cachedLevel = result;
    return result;
}

float SoundComponent::randomPanOffset(int allow)
{
    // Returns a signed offset rather than a pan position, and 0 when no change is drawn. Nothing
    // is cached, so each call decides for itself.
    if (!chanceApplies(allow, panChance) || !(randomUnipolar() < panChance))
        return 0.0f;
    float v = randomUnipolar() * panAmount;
    if (randomUnipolar() > panDownBias)
        v = -v;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

int SoundComponent::jumpDecision(int allow)
{
    return chanceApplies(allow, jumpChance) && randomUnipolar() < jumpChance ? 1 : 0;
}

int SoundComponent::repeatDecision(int allow)
{
    // Doubling the draw halves the odds: with draws spread evenly over 0..1, a repeatChance of 0.5
    // succeeds about one time in four.
    return chanceApplies(allow, repeatChance) && repeatChance > 2.0f * randomUnipolar() ? 1 : 0;
}

void SoundComponent::fillShape(const BreakpointEnvelope& source, BreakpointEnvelope& shape, float knob, float amount,
                               float levelTerm) const
{
    shape.copyFrom(source);
    // Must run before the levels are set below, because it also resets them all to the plain 0, 1,
    // 1, 0 shape.
    rescaleShape(shape);
    // amount blends from a fixed peak of 1 to the full effect of levelTerm: a levelTerm of 0.5 at
    // amount 0.5 gives 0.25 + 1 - 0.5 = 0.75.
    float term = levelTerm * amount + 1.0f - amount;
    if (knob < 0.5f) {
        // Below the centre the shape is turned over: it starts and ends at 1 and dips to v
        // between. With a term of 1, knob 0.25 dips to 0.5 and knob 0 to 0.
        float v = term * (-2.0f * (0.5f - knob)) + 1.0f;
        shape.setLevel(0, 1.0f);
        shape.setLevel(8, 1.0f);
        shape.setLevel(1, v);
        shape.setLevel(2, v);
    } else {
        shape.setLevel(1, term);
        shape.setLevel(2, term);
        // Above the centre the knob sets how far the attack has to rise: the start level is 1 at
        // 0.5, 0.5 at 0.75 and 0 at 1.
        shape.setLevel(0, 1.0f - 2.0f * (knob - 0.5f));
    }
}

void SoundComponent::rescaleShape(BreakpointEnvelope& shape) const
{
    float scale = sampleRate / 44100.0f;
    for (int segment : kTimedSegments) {
        // Computed in double and capped so that long times cannot overflow the int. At 88200 Hz a
        // stored length of 4410 becomes 8820 samples, the same tenth of a second.
        double length = static_cast<double>(shape.getLength(segment)) * scale;
        shape.setLength(segment, length >= 2147483647.0 ? 2147483647 : static_cast<int>(length));
    }
    for (int i = 0; i <= 8; ++i)
        shape.setLevel(i, (i == 1 || i == 2) ? 1.0f : 0.0f);
}

void SoundComponent::fillAmpEnvelope(BreakpointEnvelope& shape, float levelValue)
{
    // Only this envelope squares the level, so at full amount a level of 0.5 peaks at 0.25.
    fillShape(ampShape, shape, ampVelocityKnob, ampVelocityAmount, levelValue * levelValue);
}

void SoundComponent::fillShape2(BreakpointEnvelope& shape, float levelValue)
{
    fillShape(shape2, shape, shape2VelocityKnob, shape2VelocityAmount, levelValue);
}

void SoundComponent::fillShape3(BreakpointEnvelope& shape, float levelValue)
{
    fillShape(shape3, shape, shape3VelocityKnob, shape3VelocityAmount, levelValue);
}

void SoundComponent::setAmpEnvelopeTimes(float attack, float decay, float sustainTime, float release)
{
    setTimes(ampShape, attack, decay, sustainTime, release);
}

void SoundComponent::setShape2Times(float attack, float decay, float sustainTime, float release)
{
    setTimes(shape2, attack, decay, sustainTime, release);
}

void SoundComponent::setShape3Times(float attack, float decay, float sustainTime, float release)
{
    setTimes(shape3, attack, decay, sustainTime, release);
}

void SoundComponent::setVelocityCurve(int shapeIndex, float knob, float amount)
{
    if (shapeIndex == 0) {
        ampVelocityKnob = knob;
        ampVelocityAmount = amount;
    } else if (shapeIndex == 1) {
        shape2VelocityKnob = knob;
        shape2VelocityAmount = amount;
    } else if (shapeIndex == 2) {
        shape3VelocityKnob = knob;
        shape3VelocityAmount = amount;
    }
}

void SoundComponent::setReverseChance(float v) { reverseChance = clampUnit(v); }

void SoundComponent::setOutputChannels(int i)
{
    index = i;
    leftChannel = 2 * i;
    rightChannel = 2 * i + 1;
}

void SoundComponent::reset()
{
    active = 0;
    randomMaster = nullptr;
    master = nullptr;
}

void SoundComponent::activate()
{
    active = 1;
    // Makes the next processBlock() restart the LFOs that have retrigger set. Both master links
    // are dropped here too, so they have to be assigned after activation.
    retriggerPending = 1;
    randomMaster = nullptr;
    master = nullptr;
}

void SoundComponent::setSampleRate(float rate)
{
    // Zero, negative and NaN rates are ignored. The stored shapes need no update, since
    // rescaleShape() reads the rate at each fill.
    if (!(rate > 0.0f))
        return;
    sampleRate = rate;
    if (insertRack)
        insertRack->setSampleRate(rate);
    if (sendRack)
        sendRack->setSampleRate(rate);
    if (filter)
        filter->setSampleRate(rate);
    sweepLeft.setSampleRate(rate);
    sweepRight.setSampleRate(rate);
    filterLfo.setSampleRate(rate);
    levelLfo.setSampleRate(rate);
    panLfo.setSampleRate(rate);
}

AudioBlock* SoundComponent::setOutputTarget(AudioBlock* target)
{
    // The old target is returned so that a caller can redirect the output for one block and put it
    // back, as ComponentNode::render() does. Null selects the component's own block.
    AudioBlock* previous = outputBlock;
    outputBlock = target ? target : &block;
    outLeft = outputBlock->channel(0);
    outRight = outputBlock->channel(1);
    return previous;
}

void SoundComponent::setFilterPosition(float position, float resonance)
{
    filterPosition = position;
    filterResonance = resonance;
}

void SoundComponent::setLevel(float value)
{
    // The level LFO set up by the chain owns the level then.
    if (levelLfoMode < -1)
        return;
    level = value;
}

void SoundComponent::setSendLevels(float first, float second)
{
    sendLevel1 = first;
    sendLevel2 = second;
}

void SoundComponent::setNote(int first, int second, int retrigger)
{
    noteFirst = first;
    noteSecond = second;
    // Combined with OR so that a call without retrigger does not cancel a restart that is still
    // waiting.
    retriggerPending |= retrigger;
}

void SoundComponent::setupLfo(int which, int synced, int waveformChoice, int retrigger, float rate, float depth)
{
    Lfo* lfo = which == 0 ? &filterLfo : (which == 1 ? &levelLfo : &panLfo);
    int waveform = 0;
    // A negative value means that the chosen waveform needs no shape value, and the LFO keeps the
    // one it has.
    float shape = -1.0f;
    switch (waveformChoice) {
    case 1: waveform = 2; break;
    case 2: waveform = 3; shape = 0.0f; break;
    case 4: waveform = 5; break;
    case 5: waveform = 4; break;
    case 6: waveform = 8; shape = 1.0f; break;
    default: waveform = 0; break;
    }
    lfo->setWaveform(waveform);
    if (shape >= 0.0f)
        lfo->setShapeValue(shape);
    // Beats per second divided by beats per cycle: tempo 120 with the 1/1 division gives 2 / 4 =
    // 0.5 Hz. Unsynced, the knob spans 0 to 15 Hz.
    float hz = synced ? tempo / 60.0f / lfoDivisionBeats(lfoDivisionOfKnob(rate)) : rate * 15.0f;
    lfo->setSampleRate(sampleRate);
    lfo->setFrequency(hz);
    if (which == 0) {
        filterLfoSync = synced;
        filterLfoRetrigger = retrigger;
        filterLfoRate = hz;
    } else if (which == 1) {
        levelLfoSync = synced;
        levelLfoRetrigger = retrigger;
        levelLfoDepth = depth;
        // Keeps the top of the swing at full level for a waveform of -1..1: a depth of 0.5 gives
        // 0.75 plus or minus 0.25, so 0.5 to 1.
        lfo->glideOffsetAndAmplitude(1.0f - depth / 2.0f, depth / 2.0f);
    } else {
        panLfoSync = synced;
        panLfoRetrigger = retrigger;
        panLfoRate = hz;
        panLfoDepth = depth;
        // The swing is centred on the value pan has at this call.
        lfo->glideOffsetAndAmplitude(pan, depth / 2.0f);
    }
    retriggerPending |= retrigger;
}

void SoundComponent::setFilterType(int type)
{
    if (filter)
        filter->setType(type);
}

void SoundComponent::setFilterSpread(float spread)
{
    if (filter)
        filter->setSpread(spread);
}

void SoundComponent::setFilterDrive(float drive)
{
    if (filter)
        filter->setDrive(drive);
}

void SoundComponent::setFilterLevel(float value)
{
    if (filter)
        filter->setLevel(value);
}

void SoundComponent::processBlock(int frames, AudioBlock* sendOutput)
{
    int n = frames < 0 ? 0 : (frames > kBlockFrames ? kBlockFrames : frames);
    // Handled before the early return, so an inactive or bypassed component also uses up its
    // pending restart instead of keeping it for later.
    if (retriggerPending) {
        // A level LFO left to the chain (modes -10..-1) takes its depth around full level here.
        if (levelLfoMode >= -10 && levelLfoMode <= -1)
            levelLfo.glideOffsetAndAmplitude(1.0f - levelLfoDepth / 2.0f, levelLfoDepth / 2.0f);
        if (filterLfoRetrigger)
            filterLfo.retrigger(0, 0.0f, 0.0f);
        if (levelLfoRetrigger)
            levelLfo.retrigger(0, 0.0f, 0.0f);
        if (panLfoRetrigger)
            panLfo.retrigger(0, 0.0f, 0.0f);
        retriggerPending = 0;
    }
    if (!active || bypass || n == 0)
        return;
    float* left = block.samples[0];
    float* right = block.samples[1];
    // The block already holds the voices' frames, so the child mix is added to it, not copied over
    // it.
    if (input) {
        for (int i = 0; i < n; ++i) {
            left[i] += input->channel(0)[i];
            right[i] += input->channel(1)[i];
        }
    }
    if (filter)
        filter->sanitize();
    filterLfo.tick(n);

    // The sweep pair runs while the knob is off centre and one second after it returns.
    bool offCentre = filterPosition < 0.499f || filterPosition > 0.501f;
    if (offCentre)
        sweepHold = static_cast<int>(sampleRate);
    if (offCentre || sweepHold > 0) {
        sweepLeft.setPosition(filterPosition, filterResonance);
        sweepRight.setPosition(filterPosition, filterResonance);
        sweepLeft.processBlock(left, n);
        sweepRight.processBlock(right, n);
        if (!offCentre)
            sweepHold -= n;
    }
    // The racks are given no frame count of their own, so the block has to carry it.
    block.frameCount = static_cast<uint32_t>(n);
    if (insertRack)
        insertRack->processBlock(block);
    // With sendLevel2 at 0 the rack's return would be multiplied away, so the rack is not run at
    // all.
    if (sendRack && sendRack->hasActiveUnit() && sendLevel2 > 0.0f) {
        // The factor 4/3 puts unity gain at a setting of 0.75; a setting of 1 gives about 1.333.
        // The level and the other sends below use the same scale.
        float g = sendLevel1 * 4.0f / 3.0f;
        for (int i = 0; i < n; ++i) {
            sendBlock.samples[0][i] = left[i] * g;
            sendBlock.samples[1][i] = right[i] * g;
            if (input) {
                sendBlock.samples[0][i] += input->channel(0)[i];
                sendBlock.samples[1][i] += input->channel(1)[i];
            }
        }
        sendBlock.frameCount = static_cast<uint32_t>(n);
        sendRack->processBlock(sendBlock);
        float back = sendLevel2 * 4.0f / 3.0f;
        for (int i = 0; i < n; ++i) {
            left[i] += sendBlock.samples[0][i] * back;
            right[i] += sendBlock.samples[1][i] * back;
        }
    }

    // Level and balance, ramped from the values of the previous block.
    float levelLfoValue = levelLfo.tick(n);
    // Both LFOs are ticked even at zero depth; the depth only decides below whether their values
    // are used.
    float panLfoValue = panLfo.tick(n);
    float levelTarget = level * 4.0f / 3.0f;
    if (levelLfoDepth > 0.0f)
        levelTarget *= levelLfoValue;
    float panTarget = panLfoDepth > 0.0f ? clampUnit(panLfoValue) : pan;
    float levelStart = previousLevel;
    float panStart = previousPan;
    for (int i = 0; i < n; ++i) {
        // t reaches 1 on the last frame, so the block ends exactly on the target and the next ramp
        // continues from there without a jump. The early return above guarantees that n is not 0.
        float t = static_cast<float>(i + 1) / static_cast<float>(n);
        float g = levelStart + (levelTarget - levelStart) * t;
        float p = panStart + (panTarget - panStart) * t;
        float l = left[i] * g;
        float r = right[i] * g;
        if (p < 0.5f) {
            float m = (0.5f - p) * 2.0f;
            // Panning folds one side into the other instead of just fading it. At p = 0.25 m is
            // 0.5: half of the right moves to the left and half stays. The sum must come before
            // the right is scaled, as it needs the full value.
            l += m * r;
            r *= 1.0f - m;
        } else if (p > 0.5f) {
            float m = (p - 0.5f) * 2.0f;
            r += m * l;
            l *= 1.0f - m;
        }
        left[i] = l;
        right[i] = r;
    }
    previousLevel = levelTarget;
    previousPan = panTarget;
    // When the target is the component's own block the result is already in place, and adding it
    // would double it. Other targets are added to, so that several components can share one.
    if (outputBlock && outputBlock != &block) {
        for (int i = 0; i < n; ++i) {
            outLeft[i] += left[i];
            outRight[i] += right[i];
        }
    }
    if (sendOutput) {
        // Tapped after level and pan, so this send follows both.
        float g = sendLevel3 * 4.0f / 3.0f;
        for (int i = 0; i < n; ++i) {
            sendOutput->channel(0)[i] += left[i] * g;
            sendOutput->channel(1)[i] += right[i] * g;
        }
    }
}

// ---- ComponentNode ------------------------------------------------------------

ComponentNode::ComponentNode(SoundComponent* soundComponent) : component(soundComponent)
{
    mixBlock.initStereo();
    sendBlock.initStereo();
}

bool ComponentNode::isAncestorOf(const ComponentNode* node) const
{
    // The walk starts at the node itself, so a node counts as its own ancestor and addChild()
    // refuses to attach it to itself. The guard ends the walk after 1024 steps.
    for (int guard = 0; node && guard < 1024; ++guard, node = node->parent)
        if (node == this)
            return true;
    return false;
}

bool ComponentNode::addChild(ComponentNode* child)
{
    // The checks come before the child is detached, so a refused child stays with its old parent.
    // Refusing an ancestor of this node keeps the tree free of cycles.
    if (!child || childCount >= kMaxChildren || child->isAncestorOf(this))
        return false;
    if (child->parent)
        child->parent->removeChild(child);
    children[childCount++] = child;
    child->parent = this;
    return true;
}

bool ComponentNode::removeChild(ComponentNode* child)
{
    for (int i = 0; i < childCount; ++i) {
        if (children[i] != child)
            continue;
        // Closes the gap so that the used entries stay contiguous and in order. The child is only
        // unlinked, not deleted.
        for (int j = i + 1; j < childCount; ++j)
            children[j - 1] = children[j];
        children[--childCount] = nullptr;
        child->parent = nullptr;
        return true;
    }
    return false;
}

void ComponentNode::render(int frames, AudioBlock* output, AudioBlock* sendOutput)
{
    int n = frames < 0 ? 0 : (frames > SoundComponent::kBlockFrames ? SoundComponent::kBlockFrames : frames);
    // The children add into these blocks, so what the previous render left there has to go first.
    mixBlock.clear(static_cast<unsigned>(n));
    sendBlock.clear(static_cast<unsigned>(n));
    for (int i = 0; i < childCount; ++i)
        children[i]->render(n, &mixBlock, &sendBlock);
    if (!component)
        return;
    // The mix is attached only for the duration of processBlock(), and the earlier output target
    // is restored afterwards.
    component->input = &mixBlock;
    AudioBlock* previous = component->setOutputTarget(output);
    component->processBlock(n, sendOutput);
    component->setOutputTarget(previous == &component->block ? nullptr : previous);
    component->input = nullptr;
}

int ComponentNode::moveFollowersToMasters(ComponentNode* const* nodes, int nodeCount, const ModComponent& pool,
                                          SimpleString& report)
{
    int failures = 0;
    // Runs backwards because a successful move takes the child out of this array and shifts the
    // later entries down; counting upwards would skip the next one.
    for (int i = childCount - 1; i >= 0; --i) {
        ComponentNode* child = children[i];
        SoundComponent* master = child->component ? child->component->master : nullptr;
        if (!master)
            continue;
        ComponentNode* target = nullptr;
        for (int k = 0; k < nodeCount && !target; ++k)
            if (nodes[k] && nodes[k]->component == master)
                target = nodes[k];
        if (target == this)
            continue;
        // A move fails if no listed node holds the master, if that node is full, or if it lies
        // below the child itself. The child then stays here, and the failure is reported and
        // counted while the loop goes on.
        if (!target || !target->addChild(child)) {
            report.appendFormat("Failed to MOVE a slave childSC %d from parent %d to masterEG %d\n",
                                pool.handleOfComponent(child->component), pool.handleOfComponent(component),
                                pool.handleOfComponent(master));
            ++failures;
        }
    }
    return failures;
}
