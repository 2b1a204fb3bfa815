/*
 * Plays the partials of a bank as overlapping windowed grains and mixes them to stereo. buildRoom
 * has to run before setup, and setup before render yields anything but silence; setParameters and
 * start supply the inputs and jump mode that render condenses into the block constants in k_. In
 * the sample loop a voice goes from trigger through waiting to playing. On reaching its fade-out
 * it hands its settings to an idle voice, so a chain of grains moves from voice to voice; with
 * input 11's record flag set it parks at its end instead.
 */
#include "GrainEnsembleRenderer.h"

#include "ModOutput.h"
#include "PartialBank.h"
#include "RandomNumbers.h"
#include "SoundGenerator.h"
#include "ValueText.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Grain lengths and ends stay far inside 64 bits however long the drift keeps
// lengthening a voice's grains.
constexpr double kLongestGrain = 1e12;

// The negated comparison sends NaN to 0 along with negative lengths, and the cap comes before the
// cast because converting a double outside the 64-bit range is undefined.
int64_t limitLength(double samples) {
    if (!(samples > 0.0))
        return 0;
    return static_cast<int64_t>(samples < kLongestGrain ? samples : kLongestGrain);
}

} // namespace

// Maps 0..1 to 1..12 steps: 0.5 gives 7, and 1.0 would give 13 but is held at 12. NaN fails the
// first comparison and gives 1.
int grainIntervalSteps(float value) {
    const float steps = value * 12.0f + 1.0f;
    if (!(steps >= 1.0f))
        return 1;
    return steps >= 12.0f ? 12 : static_cast<int>(steps);
}

// The table holds the square root of a raised cosine, so the squares of a rising and a falling
// fade of equal length add up to 1. Entry 1024 is needed because an envelope of exactly 1 indexes
// it.
const float* GrainEnsembleRenderer::window() {
    static const struct Window {
        float w[kWindowSize];
        Window() {
            for (int k = 0; k < 1024; ++k)
                w[k] = std::sqrt(static_cast<float>(0.5 - 0.5 * std::cos(M_PI * k / 1024.0)));
            w[1024] = w[1025] = 1.0f;
        }
    } table;
    return table.w;
}

GrainEnsembleRenderer::GrainEnsembleRenderer() {
    init();
}

void GrainEnsembleRenderer::init() {
    window(); // built here, never first on the audio thread
    firstBlock = 1;
    initialised = 0;
}

float GrainEnsembleRenderer::inputValue(const ModSource* input) const {
    return modFeedValueForVoice(input, voiceIndex);
}

// The flag of an input's feed record that holds the voices in their places
// (parking instead of continuing, the single-voice case).
bool GrainEnsembleRenderer::recordFlag(int input) const {
    return inputs[input] && inputs[input]->kind != 0;
}

// A second call does nothing. The blocks are constructed in place over raw storage, and the flag
// is stored last with release order, so that a thread that sees it through an acquiring load also
// sees finished blocks.
void GrainEnsembleRenderer::buildRoom() {
    if (roomBuilt())
        return;
    std::memset(voices, 0, sizeof voices);
    for (int j = 0; j < kVoices; ++j)
        new (&block(j)) AudioBlock();
    for (int j = 0; j < kVoices; ++j)
        block(j).initStereo();
    roomBuilt_.store(1, std::memory_order_release);
}

// Takes one draw per voice, as the loop in setup does, so the random sequence stays in step when
// setup finds no room.
void GrainEnsembleRenderer::takeSetupDraws() {
    for (int i = 0; i < kVoices; ++i)
        (void)randomBipolar();
}

// Takes the same single draw as start, for keeping the sequence in step without starting.
void GrainEnsembleRenderer::takeStartDraw() {
    (void)randomBipolar();
}

int GrainEnsembleRenderer::setup(PartialBank* owner) {
    if (!roomBuilt()) {
        takeSetupDraws();
        initialised = 0;
        return 0;
    }
    const float rate = owner->sampleRate();
    const float r = rate / 44100.0f;
    // Grains of about 40000 samples for voice 0 at 44.1 kHz, each voice 1/48
    // of 80000 longer (in samples of the owner's rate).
    const double unit = static_cast<double>(rate) * 80000.0 / 44100.0;
    // Voice i stays tied to partial i. Even voices are triggered and odd ones left idle, free to
    // take over continuing grains. The countdown staggers the starts: at 44.1 kHz voice 2 waits
    // 100 samples, varied by a tenth of the draw. Voice 1 copies voice 0's length, which the
    // ascending order has already set.
    for (int i = 0; i < kVoices; ++i) {
        Voice& v = voices[i];
        std::memset(&v, 0, sizeof v);
        v.partial = i;
        v.owner = owner;
        v.state = i % 2 == 0 ? kTrigger : kIdle;
        v.countdownBase = static_cast<int32_t>((1.0f + 0.1f * randomBipolar()) * r * static_cast<float>(i) * 50.0f);
        v.grainLength = i == 1 ? voices[0].grainLength : limitLength(unit * 0.5 + unit / 48.0 * i);
        v.lengthDrift = i < 2 ? 0.0f : (i % 2 ? -0.05f : 0.05f);
        v.ratio = 1.0f;
        v.glideTarget = 1.0f;
        v.leftGain = v.rightGain = 1.0f;
        v.firstGrain = 1;
        v.scatter = 1.0f;
        v.frequency = owner->baseFrequency();
        v.sourceVoice = -1;
    }
    firstBlock = 1;
    previousPosition = 0.0f;
    initialised = 1;
    return 1;
}

void GrainEnsembleRenderer::setParameters(ModSource* e1, ModSource* e2, ModSource* e3, ModSource* e4,
                                          ModSource* e5, float, ModSource* e6, ModSource*, ModSource* e8,
                                          ModSource* e9, ModSource*, ModSource* e11, int mode, int voice) {
    // Array positions equal the parameter numbers, with slots 7 and 10 left null; the copy takes
    // the size of `inputs`, which must therefore not exceed these twelve pointers.
    ModSource* given[12] = {nullptr, e1, e2, e3, e4, e5, e6, nullptr, e8, e9, nullptr, e11};
    std::memcpy(inputs, given, sizeof inputs);
    positionMode = mode;
    // Must be set before the next line, because inputValue reads the feed of this voice index.
    voiceIndex = voice;
    intervalValue = e1 && e2 && e8 && inputValue(e1) >= 0.01f ? inputValue(e8) : 1.0f;
}

void GrainEnsembleRenderer::start(int octaveMode, int variantFlag) {
    octaveJumpMode = octaveMode;
    variant = variantFlag;
    // Drawn in all modes, though only octave mode 2 uses it, to pick between going up and going
    // down.
    randomDirection = randomBipolar() > 0.0f ? 1 : 0;
}

void GrainEnsembleRenderer::intervalBounds(int& low, int& high) const {
    switch (octaveJumpMode) {
    case 1:
        low = -1, high = 0;
        break;
    case 2:
        low = randomDirection ? 0 : -1;
        high = randomDirection ? 1 : 0;
        break;
    case 3:
        low = -1, high = 1;
        break;
    default:
        low = 0, high = 1;
        break;
    }
}

// Continues the source's grain chain in the first idle voice. The source must not be idle itself,
// or the search could choose it; callers pass a playing or parked voice.
void GrainEnsembleRenderer::activateVoice(int source, int layer) {
    if (source < 0 || source >= kVoices)
        return;
    int d = 0;
    while (d < kVoices && voices[d].state != kIdle)
        ++d;
    if (d == kVoices)
        return; // no idle voice: the continuation is dropped
    const Voice& s = voices[source];
    Voice& v = voices[d];
    v.startFraction = s.startFraction;
    // Puts the new partial at the source's current position, which trigger then reads back as the
    // point to continue from.
    if (v.owner && s.owner)
        v.owner->restartPartial(v.partial, 0, 1, layer, s.owner->partialPosition(s.partial));
    v.grainLength = s.grainLength;
    v.lengthDrift = s.lengthDrift;
    v.scatter = s.scatter;
    v.intervalCount = s.intervalCount;
    v.ratio = s.ratio;
    v.glideStep = s.glideStep;
    v.glideTarget = s.glideTarget;
    v.glideDirection = s.glideDirection;
    v.countdownBase = s.countdownBase;
    v.timingWalk = s.timingWalk;
    v.sourceVoice = source;
    v.framesRendered = 0;
    v.blockRead = 0;
    v.state = kTrigger;
}

void GrainEnsembleRenderer::trigger(Voice& v, float positionValue, int layer) {
    if (randomUnipolar() > 0.8f)
        v.timingWalk += randomBipolar();
    // The walk accumulates over the chain and shifts the base at each trigger. Unless dense, the
    // scaled result is stored back, so the next grain scales it again: base 200 at scale 0.5
    // becomes 100, then 50 without any walk.
    v.countdownBase = static_cast<int32_t>(static_cast<float>(v.countdownBase) + v.timingWalk);
    if (k_.dense)
        v.countdownBase = v.countdown = 0;
    else
        v.countdownBase = v.countdown = static_cast<int32_t>(static_cast<float>(v.countdownBase) * k_.countdownScale);
    // The first grain still waits out its countdown, but passes on a base of 0, so the initial
    // stagger is not repeated by its successors.
    if (v.firstGrain)
        v.countdownBase = 0;

    const float q = clamp01(v.owner->partialPosition(v.partial));
    // A last start ahead of the current position means that reading wrapped, so it is moved one
    // turn back. With start 0.9 and position 0.1 it becomes -0.1; an input of 0 then continues at
    // 0.1, while 0.5 gives -0.1, wrapped to 0.9, repeating the last grain.
    if (v.startFraction > q)
        v.startFraction -= 1.0f;
    const float a = inputValue(inputs[9]);
    float start = v.firstGrain ? q : q + 2.0f * a * (v.startFraction - q);
    start -= std::floor(start);
    if (positionMode)
        start = positionValue;
    v.startFraction = start;
    v.owner->restartPartial(v.partial, 0, positionMode ? 0 : 1, layer, start);
    v.state = kWaiting;
}

void GrainEnsembleRenderer::beginGrain(Voice& v, float spread) {
    v.state = kPlaying;
    v.position = 0;
    v.framesRendered = 0;
    v.blockRead = 0;
    // A glide still under way is completed here, so a new jump starts from the exact earlier
    // target.
    v.ratio = v.glideTarget;
    float scatter = v.scatter + randomBipolar() * k_.scatterStep;
    v.scatter = scatter < k_.scatterLow ? k_.scatterLow : (scatter > k_.scatterHigh ? k_.scatterHigh : scatter);
    v.frequency = v.scatter * v.ratio * (variant ? v.frequency : v.owner->baseFrequency());
    v.owner->setPartialFrequency(v.partial, v.frequency);

    float drift = v.lengthDrift + randomBipolar() * k_.driftStep;
    v.lengthDrift = drift < -0.4f ? -0.4f : (drift > 0.4f ? 0.4f : drift);
    // Drift compounds from grain to grain, but only with more than five voices requested;
    // limitLength keeps the growth bounded.
    if (k_.count > 5)
        v.grainLength = limitLength(static_cast<double>(v.grainLength) * (1.0 + v.lengthDrift));
    int64_t e = limitLength(static_cast<double>(v.grainLength) * k_.lengthFactor / k_.rateFactor * 0.008443 * 2.0 + 0.5);
    const double shortest = static_cast<double>(k_.rate) * k_.minimumLengthFactor;
    // A shrinking grain that falls below the minimum is raised to it and its drift reversed, so
    // that later grains grow. The other branch only reverses the drift when the length leaves half
    // to one and a half times voice 0's; with 1000 there, a shrinking grain of 400 keeps its 400.
    if (static_cast<double>(e) < shortest && v.lengthDrift < 0.0f) {
        v.lengthDrift = -v.lengthDrift;
        e = limitLength(shortest);
    } else if (voices[0].end > 0) {
        const double e0 = static_cast<double>(voices[0].end);
        if ((v.lengthDrift < 0.0f && static_cast<double>(e) < 0.5 * e0) ||
            (v.lengthDrift > 0.0f && static_cast<double>(e) > 1.5 * e0))
            v.lengthDrift = -v.lengthDrift;
    }
    double fade = static_cast<double>(e) * 0.5 * k_.fadeFactor;
    if (fade < 6.0)
        fade = 6.0;
    if (firstBlock) {
        // The very first grain after set-up sounds at once.
        fade = 1.0;
        v.envelope = 1.0f;
        firstBlock = 0;
        v.fadeInEnd = 1;
        v.fadeOutStart = e - 1;
        v.end = e;
    } else {
        v.envelope = 0.0f;
        // The tail lies beyond the nominal length, where the successor can fade in. With e = 1000
        // and a fade of 500, the rise ends at 500, the fall starts at 999 and the grain ends at
        // 1499.
        v.fadeInEnd = static_cast<int64_t>(fade);
        v.fadeOutStart = e - 1;
        v.end = e + static_cast<int64_t>(fade) - 1;
    }
    v.envelopeStep = static_cast<float>(1.0 / fade);

    float level = 1.0f;
    const float u = randomUnipolar();
    bool jumped = false;
    // With the jump input at 1, draws below 0.1 go down and above 0.9 go up, unless the count is
    // already at its bound.
    if (u < k_.jumpDown && v.intervalCount > k_.low) {
        --v.intervalCount;
        jumped = true;
    } else if (u > k_.jumpUp && v.intervalCount < k_.high) {
        ++v.intervalCount;
        jumped = true;
    }
    if (jumped) {
        const float step = noteToFrequencyAt(57 + grainIntervalSteps(intervalValue), 1.0f);
        // The ratio is the step multiplied once per count and inverted for negative counts: a step
        // of 2 and a count of -1 give 0.5.
        float target = 1.0f;
        for (int c = 0; c < (v.intervalCount < 0 ? -v.intervalCount : v.intervalCount); ++c)
            target *= step;
        if (v.intervalCount < 0)
            target = 1.0f / target;
        v.glideTarget = target;
        const float z = 0.5f + 0.5f * randomUnipolar();
        float glideLength = 0.01f * k_.rate * (1.0f + z * z * z) * (1.0f - inputValue(inputs[5]));
        if (glideLength < 5.0f)
            glideLength = 5.0f;
        v.glideStep = (target - v.ratio) / glideLength;
        // The direction tells play on which side the target will be crossed: 2 for rising, 1 for
        // falling.
        v.glideDirection = v.glideStep > 0.0f ? 2 : 1;
        level = v.intervalCount == 0 ? 1.0f : 0.7f;
    }
    if (!k_.dense)
        level *= 0.5f + 0.5f * randomUnipolar();
    // Larger p leans left: 0.5 gives 0.75 on both sides before the level is applied, 1 gives full
    // left and no right.
    const float p = clamp01(0.5f + (0.5f - randomUnipolar()) * spread);
    v.leftGain = (1.0f - (1.0f - p) * (1.0f - p)) * level;
    v.rightGain = (1.0f - p * p) * level;
    // The muted first grain still runs its full course, so its successor starts on time.
    if (v.firstGrain && !positionMode && inputValue(inputs[9]) > 0.5f)
        v.leftGain = v.rightGain = 0.0f;
    v.firstGrain = 0;
}

void GrainEnsembleRenderer::play(int j, int s, int frames, int perSample, const float* values, int layer,
                                 float& accL, float& accR) {
    Voice& v = voices[j];
    if (perSample && values) {
        v.frequency = values[s] * v.scatter * v.ratio;
        v.owner->setPartialFrequency(v.partial, v.frequency);
    }
    if (v.glideDirection) {
        v.ratio += v.glideStep;
        if ((v.glideDirection == 2 && v.ratio >= v.glideTarget) || (v.glideDirection == 1 && v.ratio <= v.glideTarget)) {
            v.ratio = v.glideTarget;
            v.glideDirection = 0;
        }
        v.owner->setPartialFrequency(v.partial, v.owner->baseFrequency() * v.scatter * v.ratio);
    }
    // Equality works because position advances by one per sample, so the handover happens once per
    // grain.
    if (v.position == v.fadeOutStart) {
        // The grain's fade-out overlaps the next grain, started in an idle voice.
        if (!recordFlag(11))
            activateVoice(j, layer);
        v.blockRead = v.framesRendered;
    }
    if (v.blockRead >= v.framesRendered) {
        // A block stops at the fade-out start or grain end, and within this call's frames, since
        // `values` covers no more. At position 980 with the fade-out at 999 and 100 frames left,
        // 19 frames are rendered.
        const int64_t limit = v.position < v.fadeOutStart ? v.fadeOutStart - v.position : v.end - v.position;
        int count = frames - s;
        if (limit < count)
            count = static_cast<int>(limit);
        if (count < 1)
            count = 1;
        const float* scaled = nullptr;
        if (perSample && values) {
            for (int i = 0; i < count; ++i)
                scaledValues[i] = values[s + i] * v.scatter * v.ratio;
            scaled = scaledValues;
        }
        AudioBlock& target = block(j);
        target.frameCount = static_cast<uint32_t>(count);
        v.owner->renderPartial(v.partial, &target, count, perSample && values, scaled, 0, layer);
        v.framesRendered = count;
        v.blockRead = 0;
    }
    const float l = block(j).channels[0][v.blockRead];
    const float r = block(j).channels[1][v.blockRead];
    ++v.blockRead;
    if (v.position >= v.fadeOutStart) {
        if (v.envelope > 0.0f)
            v.envelope -= v.envelopeStep;
    } else if (v.position < v.fadeInEnd) {
        if (v.envelope < 1.0f)
            v.envelope += v.envelopeStep;
    }
    // Short fades step past 0 or 1: the window is read inside its table.
    v.envelope = clamp01(v.envelope);
    const float w = window()[static_cast<int>(v.envelope * 1024.0f)];
    accL += l * w * v.leftGain;
    accR += r * w * v.rightGain;
    ++v.position;
    if (v.position >= v.end) {
        // A parked voice is neither played nor available to activateVoice until render releases
        // it.
        v.state = recordFlag(11) ? kParked : kIdle;
        v.firstGrain = 0;
        v.countdown = 0;
    }
}

GrainEnsembleRenderer::Output GrainEnsembleRenderer::render(float* left, float* right, int frames, int perSample,
                                                            const float* values, float spread, int layer, int add) {
    Output last = {0.0f, 0.0f};
    if (frames > static_cast<int>(kAudioBlockFrames))
        frames = kAudioBlockFrames;
    if (!initialised || frames <= 0) {
        // When adding, the buffers are left as they are, since silence adds nothing.
        if (!add && frames > 0) {
            std::memset(left, 0, sizeof(float) * frames);
            std::memset(right, 0, sizeof(float) * frames);
        }
        return last;
    }
    PartialBank* bank = voices[0].owner;
    intervalBounds(k_.low, k_.high);
    const float density = inputs[1] && inputs[2] ? inputValue(inputs[1]) * 1.091f : 0.0f;

    const float continuation = inputValue(inputs[11]);
    // Acts on the change only, with ensembleActive still holding the previous call's state. Parked
    // voices are continued first and freed afterwards, so that they cannot be chosen as their own
    // successor.
    if (continuation > 0.05f) {
        if (!ensembleActive) {
            for (int j = 0; j < kVoices; ++j) {
                if (voices[j].state == kParked) {
                    activateVoice(j, layer);
                    voices[j].state = kIdle;
                }
            }
        }
    } else if (ensembleActive) {
        for (Voice& v : voices) {
            if (v.state == kPlaying && v.position < v.fadeOutStart) {
                // Leaves one sample before the fade-out, so play still meets the exact position
                // that triggers the handover; marking the block as used up forces a fresh one.
                v.position = v.fadeOutStart - 1;
                v.blockRead = v.framesRendered;
            }
        }
    }
    ensembleActive = continuation > 0.05f ? 1 : 0;

    const float p = inputValue(inputs[9]);
    // Ramps the position across the block so that grains triggered in mid-block get an
    // intermediate value; the last frame reaches p.
    const float positionStep = (p - previousPosition) / static_cast<float>(frames);
    float positionValue = previousPosition;
    previousPosition = p;

    const int n = static_cast<int>(inputValue(inputs[2]) * 0.5f * 47.0f + 1.0f);
    activeCount = n;
    // Until a grain has begun, only the first n busy voices are kept: n = 4 leaves 0, 2, 4 and 6
    // after setup. Later changes of n do not cut voices here.
    if (firstBlock) {
        int counted = 0;
        for (Voice& v : voices)
            if (v.state != kIdle && ++counted > n)
                v.state = kIdle;
    }

    const float x = inputValue(inputs[4]), jump = inputValue(inputs[3]), fadeShape = inputValue(inputs[6]);
    const float w = density < 0.9995f ? density : 0.9995f;
    const bool single = n == 1 && recordFlag(1) && inputs[1]->base > 0.499f && inputs[1]->base < 0.501f;
    k_.scatterLow = 1.0f - 0.1f * x * x;
    k_.scatterHigh = 1.0f + 0.1f * x * x;
    k_.scatterStep = 0.1f * x * x * x;
    k_.jumpDown = 0.1f * jump;
    k_.jumpUp = 1.0f - 0.1f * jump;
    k_.fadeFactor = 1.0f - fadeShape;
    // From 0.5 upwards the countdown scale would be zero or negative, so trigger uses no countdown
    // at all in the dense case.
    k_.dense = w > 0.5f || single;
    k_.countdownScale = (0.5f - w) * 2.0f;
    k_.driftStep = (1.0f - w) * 0.01f;
    // Doubles for a density increase of 0.1546, being 1 at 0.3454 and 2 at 0.5; beginGrain divides
    // by it, so denser grains are shorter.
    k_.rateFactor = std::pow(2.0f, (w - 0.3454f) / 0.1546f);
    k_.minimumLengthFactor = (1.0f - 0.9f * w) * 0.005f;
    k_.lengthFactor = w < 0.5f && !single ? 6.0f * (0.5f - w) + 1.0f : 1.0f;
    k_.count = n;
    k_.rate = bank->sampleRate();
    // Grains with unrelated phases add in power, so the sum is scaled by the root of the count: 4
    // voices give 0.5.
    const float gain = 1.0f / std::sqrt(static_cast<float>(n));

    for (int s = 0; s < frames; ++s) {
        positionValue += positionStep;
        float accL = 0.0f, accR = 0.0f;
        // A handover into a higher-numbered voice is triggered within this same sample, one into a
        // lower-numbered voice in the next.
        for (int j = 0; j < kVoices; ++j) {
            Voice& v = voices[j];
            switch (v.state) {
            case kTrigger:
                trigger(v, positionValue, layer);
                [[fallthrough]]; // the waiting step runs for this sample as well
            case kWaiting: {
                // Tests the value before the decrement: a countdown of 2 begins the grain on the
                // third visit, and its first sound comes one sample later.
                const int32_t before = v.countdown--;
                if (before <= 0)
                    beginGrain(v, spread);
                break;
            }
            case kPlaying:
                play(j, s, frames, perSample, values, layer, accL, accR);
                break;
            default:
                break;
            }
        }
        last.left = accL * gain;
        last.right = accR * gain;
        if (add) {
            left[s] += last.left;
            right[s] += last.right;
        } else {
            left[s] = last.left;
            right[s] = last.right;
        }
    }
    // The last frame of this renderer alone, without what the buffers held before adding.
    return last;
}

void GrainEnsembleRenderer::copyGrainStates(GrainPicture& out, int32_t* partials) const {
    if (!initialised) {
        // Never set up: its voices are raw room.
        for (int j = 0; j < GrainPicture::kGrains; ++j) {
            out.idle[j] = 1;
            partials[j] = -1;
        }
        return;
    }
    for (int j = 0; j < kVoices && j < GrainPicture::kGrains; ++j) {
        const Voice& v = voices[j];
        // Waiting and parked voices are reported as idle too, since only a playing one sounds.
        out.idle[j] = v.state == kPlaying ? 0 : 1;
        partials[j] = v.partial;
    }
}
