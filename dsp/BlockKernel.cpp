/*
 * Runs a stereo block through two filter slots, in series or in parallel, each slot holding one of
 * the filter types 1 to 39. process takes the parameters and either applies them at once or arms a
 * cutoff glide; while the glide lasts, render cuts the audio into sub-blocks and redesigns the
 * filters between them. updateSlot turns the knobs into settings for designChannel or
 * designStereo, and renderSlot picks the matching runner, so a type has to be handled in both the
 * design and the render code. setSampleRate makes the kernel inactive, so process must run again
 * before render changes the audio.
 */
#include "BlockKernel.h"

#include "EmbeddedFilterUnits.h"
#include "KnobCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const SvfWeightRamp kSpreadRamp = {0.0f, 0.001f, 0.0f, 0.001f, 1.0f, 0.0f};
const SvfWeightRamp kBalanceRamp = {0.5f, 0.02f, 0.5f, 0.02f, 1.0f, 0.0f};

// The longest block the synth filter units are given.
constexpr int kSynthLongest = BlockKernel::kChunk;

// NaN comes out as 0: the comparison inside max is false for it, so max keeps its first argument.
inline float clamp01(float x) {
    return std::min(1.0f, std::max(0.0f, x));
}

// Equal within the open interval of plus or minus 0.001.
inline bool within(float a, float b) {
    return std::fabs(a - b) < 0.001f;
}

void scaleChannels(float* left, float* right, int count, float gain) {
    for (int i = 0; i < count; ++i) {
        left[i] *= gain;
        right[i] *= gain;
    }
}

// Types 20, 21, 36 and 37 run the flangers and 19 the formant unit; process gives them a fixed
// glide block of 64 samples instead of one that depends on the cutoff.
inline bool usesDelaySubBlocks(int type) {
    return type == 19 || type == 20 || type == 21 || type == 36 || type == 37;
}

// A flanger's first start (which makes its delay lines) and the parameters
// that make it a static comb: no sweep, all wet, two taps.
void startFlanger(EmbeddedFlanger& flanger, float r) {
    flanger.reset();
    flanger.setParameter(3, 0.0f);
    flanger.setParameter(0, 1.0f);
    flanger.setParameter(1, 0.0f);
    flanger.setParameter(2, 0.0f);
    flanger.setParameter(4, 0.16f);
    // The two-tap choice (index 0.16 on the unit's 1/50 choice scale).
    flanger.setParameter(11, 0.16f / 50.0f);
    flanger.setParameter(5, r);
    flanger.setParameter(7, 1.0f);
    flanger.setParameter(9, 1.0f);
}

} // namespace

// updateSlot and renderSlot both branch on this: a type listed here is designed once for both
// channels by designStereo, the others once per channel. The unit behind a listed type must
// therefore take left and right together.
bool blockKernelTypeIsStereo(int type) {
    return (type >= 10 && type <= 13) || type == 19 || type == 25 || (type >= 31 && type <= 35);
}

void resetParameters(BlockKernelParams& p) {
    // Clears the fields not assigned below as well, among them started, changed and changed2.
    std::memset(&p, 0, sizeof p);
    p.enabled = 1;
    p.parallelRouting = 0;
    p.cutoff = 0.5f;
    p.resonance = 0.5f;
    p.unread[0] = 0.5f;
    p.unread[1] = 0.0f;
    p.unread[2] = 1.0f;
    p.unread[3] = 0.0f;
    p.balance = 0.5f;
    p.spread = 0.5f;
    p.slotAOn = 1;
    p.typeA = 1;
    p.cutoffOffsetA = p.resonanceOffsetA = p.spreadOffsetA = 0.5f;
    p.slotBOn = 0;
    p.typeB = 0;
    p.cutoffOffsetB = p.resonanceOffsetB = p.spreadOffsetB = 0.5f;
    p.gainAfter = 0;
    p.copied = 0;
    p.gainFlag = 0.0f;
    p.gainKnob = 0.75f;
    const float owner[7] = {1.0f, 0.695f, 1.0f, 0.1f, 1.0f, 0.135f, 0.815f};
    std::copy(owner, owner + 7, p.ownerValues);
}

BlockKernel::BlockKernel() : spreadA(kSpreadRamp), spreadB(kSpreadRamp), balance(kBalanceRamp) {
    for (int s = 0; s < 2; ++s) {
        Slot& slot = slots[s];
        for (int c = 0; c < 2; ++c) {
            rateDirty[s][c] = 1;
            phaserInit[s][c] = 0;
            slot.ladder[c].setCutoffResonance(10000.0f, 0.5f);
            slot.extendedLadder[c].tune(10000.0f, 0.5f, 1.0f);
            slot.phaser[c] = makeEmbeddedPhaser();
            slot.flanger[c] = makeEmbeddedFlanger();
        }
        slot.synthFilter.setDrive(0.1f);
        // Room for the longest block now, so that a type change later keeps it.
        slot.synthFilter.allocateBuffers(kSynthLongest);
        slot.formantFilter = makeEmbeddedFormantFilter();
    }
    // Has to precede the loop below, which starts the flangers with params.resonance.
    resetParameters(params);
    // The embedded units start here, off the audio thread, so that their
    // memory is made now: the flangers with their start-up parameters, the
    // phasers with their first reset.
    for (Slot& slot : slots) {
        for (int c = 0; c < 2; ++c) {
            if (slot.flanger[c] != nullptr)
                startFlanger(*slot.flanger[c], params.resonance);
            if (slot.phaser[c] != nullptr)
                slot.phaser[c]->reset();
        }
    }
    // Both parallel copies and the mono owners' second channel, in one block.
    scratchL = static_cast<float*>(std::malloc(sizeof(float) * 3 * kChunk));
    // If the allocation fails, scratchL stays null and renderCore leaves the audio as it is.
    // scratchR and monoRight point into the same block, so the destructor frees scratchL alone.
    if (scratchL != nullptr) {
        scratchR = scratchL + kChunk;
        monoRight = scratchR + kChunk;
        scratchCapacity = kChunk;
    }
}

BlockKernel::~BlockKernel() {
    std::free(scratchL);
    for (Slot& slot : slots) {
        delete slot.formantFilter;
        for (int c = 0; c < 2; ++c) {
            delete slot.phaser[c];
            delete slot.flanger[c];
        }
    }
}

void BlockKernel::setSampleRate(float rate) {
    sampleRate = rate;
    for (int s = 0; s < 2; ++s) {
        Slot& slot = slots[s];
        for (int c = 0; c < 2; ++c) {
            if (!rateDirty[s][c])
                continue;
            slot.fourStage[c].setSampleRate(rate);
            for (RbjSection* section : {&slot.bandPass[c], &slot.notch[c], &slot.highPass[c]}) {
                section->sampleRate = rate;
                section->clearState();
            }
            slot.lowpass[c].setSampleRate(rate);
            slot.ladder[c].setSampleRate(rate);
            slot.extendedLadder[c].setSampleRate(rate);
            slot.ladderPair[c].setSampleRate(rate);
            slot.lowpassPair[c].setSampleRate(rate);
            slot.sweep[c].setSampleRate(rate);
            NonlinearSvf& svf = slot.svf[c];
            svf.sampleRate = rate;
            svf.low1 = svf.band1 = svf.low2 = svf.band2 = 0.0f;
            if (slot.phaser[c] != nullptr)
                slot.phaser[c]->setSampleRate(rate);
            if (slot.flanger[c] != nullptr)
                slot.flanger[c]->setSampleRate(rate);
            // Makes the next design of type 22 reset the phaser and send its fixed parameters
            // again.
            phaserInit[s][c] = 1;
            rateDirty[s][c] = 0;
        }
    }
    // The formant and synth units receive the rate only when designStereo next needs them.
    formantRateDirty = synthRateDirty = 1;
    spreadA.stepSize = spreadB.stepSize = 0.005f;
    // With active at 0 the next enabled process call marks the record as changed, and
    // needFullUpdate makes it jump to the new values instead of gliding from old ones.
    active = 0;
    slotAOn = slotBOn = 0;
    glideActive = 0;
    needFullUpdate = 1;
    jumpBalance = 1;
}

int32_t BlockKernel::process(BlockKernelParams& p, int32_t force) {
    if (!active && p.enabled) {
        jumpBalance = 1;
        p.started = p.changed = p.changed2 = 1;
    }
    // render clears jumpBalance, so until audio has run the balance follows the knob without a
    // ramp.
    if (jumpBalance)
        balance.target = balance.current = p.balance;
    // An unchanged record still goes on while either spread is short of its target, because the
    // spread ramps advance only inside update, which the code below has to run or arm.
    if (!p.changed && !force) {
        if (within(spreadA.current, spreadA.target) && within(spreadB.current, spreadB.target)) {
            p.changed = p.changed2 = 0;
            return active;
        }
    }
    if (!p.enabled && !active) {
        p.changed = p.changed2 = 0;
        return active;
    }
    active = p.enabled;
    if (p.typeA != typeA || p.typeB != typeB)
        force = 1;
    typeA = p.typeA;
    typeB = p.typeB;

    balance.aimAt(p.balance);
    balance.advance();
    balanceNow = balance.current;

    // Compared with the last copy taken into params, not with the previous call, so slow changes
    // below 0.001 add up until they count as a move.
    const bool moved = !within(p.cutoff, params.cutoff) || !within(p.resonance, params.resonance) ||
                       !within(p.spread, params.spread) || !within(p.cutoffOffsetA, params.cutoffOffsetA) ||
                       !within(p.resonanceOffsetA, params.resonanceOffsetA) ||
                       !within(p.spreadOffsetA, params.spreadOffsetA) ||
                       !within(p.cutoffOffsetB, params.cutoffOffsetB) ||
                       !within(p.resonanceOffsetB, params.resonanceOffsetB) ||
                       !within(p.spreadOffsetB, params.spreadOffsetB);
    // An offset of 0.5 is neutral and deviations from it count double: spread 0.5 with offset 0.6
    // gives 0.7.
    const float spreadTargetA = clamp01(p.spread + 2.0f * (p.spreadOffsetA - 0.5f));
    const float spreadTargetB = clamp01(p.spread + 2.0f * (p.spreadOffsetB - 0.5f));

    if (force || needFullUpdate) {
        cutoffTarget = cutoffNow = clamp01(p.cutoff);
        blockSize = 1;
        needFullUpdate = pending = glideActive = 0;
        // params must be taken over before update, which reads the resonance and the offsets from
        // it rather than from p.
        params = p;
        spreadA.target = spreadA.current = spreadTargetA;
        spreadB.target = spreadB.current = spreadTargetB;
        update();
    } else {
        if (std::fabs(spreadTargetA - spreadA.target) > spreadA.stepSize)
            spreadA.aimAt(spreadTargetA);
        if (std::fabs(spreadTargetB - spreadB.target) > spreadB.stepSize)
            spreadB.aimAt(spreadTargetB);
        cutoffTarget = clamp01(p.cutoff);
        if (within(cutoffNow, cutoffTarget) && within(spreadA.current, spreadA.target) &&
            within(spreadB.current, spreadB.target) && !moved) {
            glideStep = 0.0f;
            glideActive = 0;
        } else {
            const float f = cutoffTarget;
            // Low cutoffs are updated more often: f = 0 gives 8 samples, 0.5 gives 23 and 1 gives
            // 128.
            blockSize = static_cast<int32_t>(120.0f * f * f * f + 8.5f);
            if (usesDelaySubBlocks(typeA) || usesDelaySubBlocks(typeB))
                blockSize = 64;
            // The step is scaled so that the glide takes about 128 samples whatever the block
            // size: from 0 to 0.5 with blocks of 23 it is about 0.09, and the sixth step reaches
            // the target.
            glideStep = static_cast<float>(blockSize) * (f - cutoffNow) / 128.0f;
            // Armed even when the cutoff is already at its target: glideStep is then 0, and the
            // first stepGlide ends the glide after one update, which carries the other parameters
            // and one advance of each spread ramp into the filters.
            glideActive = 1;
            if (moved)
                params = p;
        }
    }

    // Routing, slot switches and gain take effect with the next rendered sample; they do not
    // glide.
    parallel = p.parallelRouting;
    slotAOn = p.slotAOn;
    slotBOn = p.slotBOn;
    gainAfter = p.gainAfter;
    if (!(p.gainFlag > 0.5f))
        gainOff = 0;
    gain = knobToGain(p.gainKnob);
    p.changed = p.changed2 = 0;
    return active;
}

namespace {

void prefetchObject(const void* object, size_t bytes) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(object);
    for (uintptr_t line = first & ~uintptr_t(63); line < first + bytes; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

template <typename T>
void prefetchPair(const T (&filters)[2]) {
    prefetchObject(filters, sizeof filters);
}

} // namespace

// The ranges come from member addresses, so rateDirty has to stay declared before params in the
// class.
void BlockKernel::prefetchBlock() const {
    // The settings up to the parameters' reserved area, and what follows it.
    prefetchObject(rateDirty, reinterpret_cast<uintptr_t>(&params.gainFlag) - reinterpret_cast<uintptr_t>(rateDirty));
    prefetchObject(&params.changed, reinterpret_cast<uintptr_t>(this + 1) - reinterpret_cast<uintptr_t>(&params.changed));
    // Types not named here get no prefetch, which can cost time but changes no result.
    for (int s = 0; s < 2; ++s) {
        if (!(s == 0 ? slotAOn : slotBOn))
            continue;
        const Slot& slot = slots[s];
        const int type = s == 0 ? typeA : typeB;
        if (type == 1)
            prefetchPair(slot.ladderPair);
        else if (type == 2)
            prefetchPair(slot.fourStage);
        else if (type == 8)
            prefetchPair(slot.ladder);
        else if (type >= 14 && type <= 17)
            prefetchPair(slot.lowpassPair);
        else if (type == 18)
            prefetchPair(slot.sweep);
        else if (type == 7 || (type >= 23 && type <= 30 && type != 25) || type == 38 || type == 39)
            prefetchPair(slot.svf);
    }
}

void BlockKernel::stepGlide() {
    cutoffNow += glideStep;
    // A glide in either direction may overshoot by part of a step, so the value is set to the
    // target exactly. A step of 0 meets the test at once when the cutoff is already there.
    if ((glideStep >= 0.0f && cutoffNow >= cutoffTarget) || (glideStep <= 0.0f && cutoffNow <= cutoffTarget)) {
        cutoffNow = cutoffTarget;
        glideActive = 0;
    }
    update();
}

void BlockKernel::render(float* left, float* right, int count) {
    if (count <= 0)
        return;
    if (!glideActive) {
        renderCore(left, right, count);
        jumpBalance = 0;
        return;
    }
    int done = 0;
    if (pending > 0) {
        // Finishes the sub-block that an earlier call cut short, with the coefficients already
        // designed for it. With blockSize 23 and calls of 32 samples, the first call renders 23
        // and 9 and leaves 14 pending for the next.
        const int n = std::min(count, static_cast<int>(pending));
        renderCore(left, right, n);
        pending -= n;
        done = n;
    }
    while (done < count) {
        if (!glideActive) {
            // The glide reached its target: the rest needs no further updates.
            renderCore(left + done, right + done, count - done);
            pending = 0;
            break;
        }
        const int n = std::min(count - done, static_cast<int>(blockSize));
        stepGlide();
        renderCore(left + done, right + done, n);
        pending = blockSize - n;
        done += n;
    }
    jumpBalance = 0;
}

// Mono owners, whose two pointers are equal, are refused because they need the right-channel copy
// that renderChunk makes, and a running glide because render has to redesign between sub-blocks.
bool BlockKernel::rendersWithAnother(const float* left, const float* right, int count) const {
    // One chunk of slot A's two-section low-pass alone, straight through:
    // what renderChunk does then is the gain around processPair.
    return count > 0 && count <= kChunk && !glideActive && active && scratchL != nullptr && left != right &&
           slotAOn && !slotBOn && typeA >= 15 && typeA <= 17;
}

void BlockKernel::renderTwo(BlockKernel& first, float* firstLeft, float* firstRight, BlockKernel& second,
                            float* secondLeft, float* secondRight, int count) {
    // One kernel that does not qualify sends both through render, one after the other.
    if (!first.rendersWithAnother(firstLeft, firstRight, count) ||
        !second.rendersWithAnother(secondLeft, secondRight, count)) {
        first.render(firstLeft, firstRight, count);
        second.render(secondLeft, secondRight, count);
        return;
    }
    // The loops before and after processTwoPairs repeat what renderChunk does around the filters
    // and what render does with jumpBalance, so a change there has to be made here too.
    BlockKernel* const kernels[2] = {&first, &second};
    float* const lefts[2] = {firstLeft, secondLeft};
    float* const rights[2] = {firstRight, secondRight};
    for (int k = 0; k < 2; ++k) {
        BlockKernel& kernel = *kernels[k];
        if (!kernel.gainAfter && !kernel.gainOff)
            scaleChannels(lefts[k], rights[k], count, kernel.gain);
        kernel.rateDirty[0][0] = kernel.rateDirty[0][1] = 1;
    }
    LowpassBiquadPair::processTwoPairs(first.slots[0].lowpassPair, firstLeft, firstRight,
                                       second.slots[0].lowpassPair, secondLeft, secondRight, count);
    for (int k = 0; k < 2; ++k) {
        BlockKernel& kernel = *kernels[k];
        if (kernel.gainAfter && !kernel.gainOff)
            scaleChannels(lefts[k], rights[k], count, kernel.gain);
        kernel.jumpBalance = 0;
    }
}

void BlockKernel::renderCore(float* left, float* right, int count) {
    if (!active || scratchL == nullptr)
        return;
    // The scratch buffers hold kChunk samples each, so longer blocks are split.
    for (int done = 0; done < count; done += kChunk) {
        const int n = std::min(kChunk, count - done);
        renderChunk(left + done, right + done, n);
    }
}

void BlockKernel::renderChunk(float* left, float* right, int count) {
    if (right == left) {
        // A mono owner: the right channel runs on a copy that is thrown away,
        // so the buffer is filtered once, by the left channel's filters.
        std::memcpy(monoRight, left, sizeof(float) * count);
        right = monoRight;
    }
    const bool useGain = !gainOff;
    // Applied before the parallel copy below, so that both slots receive the scaled input.
    if (!gainAfter && useGain)
        scaleChannels(left, right, count, gain);
    // parallel has no effect while slot B is off; with slot A off, the A path of the mix is the
    // unfiltered input.
    const bool split = parallel && slotBOn;
    if (split) {
        std::memcpy(scratchL, left, sizeof(float) * count);
        std::memcpy(scratchR, right, sizeof(float) * count);
    }
    // setSampleRate passes over channels whose flag is 0, so a slot that is about to run has to be
    // marked here.
    if (slotAOn)
        rateDirty[0][0] = rateDirty[0][1] = 1;
    if (slotBOn)
        rateDirty[1][0] = rateDirty[1][1] = 1;
    // Equal types are not enough: in parallel the slots work on different buffers, so they go
    // through renderSlot separately.
    const bool together = slotAOn && slotBOn && !split && typeA == typeB;
    if (together && typeA == 1) {
        // Two slots of the same ladder or morphing type in series run
        // together, so that the recursions of both slots overlap.
        CubicLadderPair::processSeries(slots[0].ladderPair, slots[1].ladderPair, left, right, count);
    } else if (together && typeA == 10) {
        StereoModeFilter::processModeZeroSeries(slots[0].stereoMode, slots[1].stereoMode, count, left, right);
    } else if (together && typeA == 39) {
        NonlinearSvf::processMorphing24Series(slots[0].svf, slots[1].svf, left, right, count);
    } else {
        if (slotAOn)
            renderSlot(0, left, right, count);
        if (slotBOn)
            renderSlot(1, split ? scratchL : left, split ? scratchR : right, count);
    }
    if (split) {
        // The two weights cross over without summing to 1: at 0 only slot A is heard, at 1 only
        // slot B, and at 0.5 both get 0.75.
        const float f = clamp01(balanceNow);
        const float wetB = 1.0f - (1.0f - f) * (1.0f - f);
        const float wetA = 1.0f - f * f;
        for (int i = 0; i < count; ++i) {
            left[i] = scratchL[i] * wetB + left[i] * wetA;
            right[i] = scratchR[i] * wetB + right[i] * wetA;
        }
    }
    if (gainAfter && useGain)
        scaleChannels(left, right, count, gain);
}

void BlockKernel::update() {
    updateSlot(0);
    updateSlot(1);
}

void BlockKernel::updateSlot(int s) {
    const int type = s == 0 ? typeA : typeB;
    const float cutoffOffset = s == 0 ? params.cutoffOffsetA : params.cutoffOffsetB;
    const float resonanceOffset = s == 0 ? params.resonanceOffsetA : params.resonanceOffsetB;
    const float r = clamp01(params.resonance + 2.0f * (resonanceOffset - 0.5f));
    const float kb = clamp01(cutoffNow + 2.0f * (cutoffOffset - 0.5f));
    SvfWeightRamp& spread = s == 0 ? spreadA : spreadB;
    // Advanced before the type check below, so that the ramp also moves on in a slot without a
    // filter type; process would otherwise go on arming updates for it.
    spread.advance();
    const float p = spread.current;
    // The spread moves the two channels apart in proportion to the cutoff: kb = 0.6 and p = 0.75
    // give 0.45 and 0.75, while p = 0.5 gives 0.6 for both.
    const float k[2] = {clamp01(kb - (p - 0.5f) * kb), clamp01(kb + (p - 0.5f) * kb)};
    if (type < 1 || type > 39)
        return;
    if (blockKernelTypeIsStereo(type)) {
        designStereo(s, type, k, kb, r, p);
        return;
    }
    for (int c = 0; c < 2; ++c)
        designChannel(s, c, type, k[c], kb, r, p);
}

void BlockKernel::designChannel(int s, int c, int type, float k, float kb, float r, float p) {
    Slot& slot = slots[s];
    const float fc = knobToCutoffHz(k);
    switch (type) {
    case 1: {
        CubicLadderPair& pair = slot.ladderPair[c];
        pair.cutoff = fc;
        pair.resonance = r;
        pair.spread = 0.0f;
        pair.retune();
        break;
    }
    case 2:
        slot.fourStage[c].set(2, fc, r, 0.0f, 0.0f);
        break;
    case 3: {
        // Bends the knob upward: 0.5 becomes 0.75, while 0 and 1 stay.
        const float shaped = 1.0f - (1.0f - k) * (1.0f - k);
        slot.bandPass[c].designBandPass(knobToCutoffHz(shaped), r);
        break;
    }
    case 4:
        slot.notch[c].designNotch(fc, r);
        break;
    case 5:
        slot.highPass[c].designHighPass(fc, r);
        break;
    case 6:
        slot.lowpass[c].setCutoffResonance(0, fc, r);
        break;
    case 7:
        slot.svf[c].setCrisp(knobToCutoffHz(0.825f * k), r);
        break;
    case 8:
        slot.ladder[c].setCutoffResonance(fc, r);
        break;
    case 9:
        slot.extendedLadder[c].tune(fc, r, 1.0f);
        break;
    case 14:
    case 15:
    case 16:
    case 17: {
        // Indexed by type - 14: types 15 and 16 share mode 1 and differ only in the flag passed to
        // setCutoffResonance.
        static const int32_t modes[4] = {0, 1, 1, 2};
        static const int flags[4] = {0, 0, 1, 0};
        slot.lowpassPair[c].setMode(modes[type - 14]);
        slot.lowpassPair[c].setCutoffResonance(flags[type - 14], fc, r);
        break;
    }
    case 18:
        slot.sweep[c].setPosition(k, r);
        break;
    case 20:
    case 21:
    case 36:
    case 37: {
        EmbeddedFlanger* flanger = slot.flanger[c];
        if (flanger == nullptr)
            break;
        // The constructor has normally done this already. startFlanger resets the unit, so it must
        // not run again on each glide step.
        if (!flanger->started())
            startFlanger(*flanger, r);
        // Types 20 and 21 spread the channels through k; 36 and 37 tune both alike from kb and
        // pass the spread to the unit's filter cutoff instead.
        const bool direct = type == 20 || type == 21;
        flanger->setParameter(6, type == 20 || type == 36 ? 1.0f : 0.0f);
        flanger->setParameter(4, direct ? k : kb * 1.22f);
        flanger->setParameter(5, r);
        flanger->setFilterCutoff(direct ? 1.0f : p);
        break;
    }
    case 22: {
        EmbeddedFilterUnit* phaser = slot.phaser[c];
        if (phaser == nullptr)
            break;
        // Only the first design after setSampleRate has set the flag sends these; later ones
        // update just parameters 5 to 7, so the phaser is not reset during a glide.
        if (phaserInit[s][c]) {
            phaser->reset();
            phaserInit[s][c] = 0;
            phaser->setParameter(0, 1.0f);
            phaser->setParameter(1, 0.0f);
            phaser->setParameter(2, 1.0f);
            phaser->setParameter(3, 0.0f);
            phaser->setParameter(4, 1.0f);
        }
        phaser->setParameter(5, 1.0f - (1.0f - k) * (1.0f - k));
        phaser->setParameter(6, 0.75f * r + 0.25f);
        phaser->setParameter(7, 1.0f);
        break;
    }
    case 23:
        slot.svf[c].setCrisp(fc, r);
        break;
    // These three types share one tuning; renderSlot picks the low-pass mode for 24, high-pass for
    // 28 and band-pass for 30.
    case 24:
    case 28:
    case 30:
        slot.svf[c].setJuicy24(fc, r);
        break;
    case 26:
    case 27:
    case 29:
        slot.svf[c].setJuicy12(fc, r);
        break;
    // Here and in type 39 the spread value is handed over as a parameter of its own, so both
    // channels take the same cutoff from kb.
    case 38:
        slot.svf[c].setMorphing(knobToCutoffHz(kb), r, p);
        break;
    case 39:
        slot.svf[c].setMorphing24(knobToCutoffHz(kb), r, p);
        break;
    default:
        break;
    }
}

void BlockKernel::designStereo(int s, int type, const float k[2], float kb, float r, float p) {
    Slot& slot = slots[s];
    if (type >= 10 && type <= 13) {
        // Types 10 to 13 are designed alike; renderSlot chooses between them by passing type - 10.
        slot.stereoMode.setParameters(k[0] * k[0], k[1] * k[1], r);
        return;
    }
    if (type == 19) {
        // One flag serves both slots, so both units get the rate before it is cleared, even if
        // only one slot uses type 19.
        if (formantRateDirty) {
            for (Slot& each : slots) {
                if (each.formantFilter != nullptr) {
                    each.formantFilter->setSampleRate(sampleRate);
                    each.formantFilter->reset();
                }
            }
            formantRateDirty = 0;
        }
        EmbeddedFilterUnit* unit = slot.formantFilter;
        if (unit == nullptr)
            return;
        unit->setParameter(0, 1.0f);
        unit->setParameter(4, 0.2f);
        unit->setParameter(5, 1.0f);
        unit->setParameter(3, std::min(r, 0.85f));
        unit->setParameter(2, kb);
        unit->setParameter(1, p);
        return;
    }
    // The synth filter types: the unit's type code and poles, the adjusted resonance.
    if (synthRateDirty) {
        for (Slot& each : slots)
            each.synthFilter.setSampleRate(sampleRate);
        synthRateDirty = 0;
    }
    int code = 5, poles = 4;
    float adjusted = r;
    switch (type) {
    case 25: code = 5; poles = 4; break;
    case 31: code = 8; poles = 2; break;
    case 32: code = 10; poles = 2; break;
    case 33: code = 7; poles = 4; adjusted = std::min(r, 0.85f); break;
    case 34: code = 9; poles = 2; break;
    case 35: code = 6; poles = 4; adjusted = 0.8f * r; break;
    default: break;
    }
    SynthFilterVariant& unit = slot.synthFilter;
    unit.setFilterType(code, kSynthLongest);
    unit.setPoles(poles);
    // Measured from the centre, so p = 0.25 and p = 0.75 both give 0.5 and the direction is lost.
    unit.setSpread(2.0f * std::fabs(0.5f - p));
    unit.setCutoffResonance(kb, 0.7f * adjusted);
    // Drive and level fall as the resonance rises: type 25 has open = 1 and drive 0.1 at r = 0,
    // but open = 0.3 and drive 0.0027 at r = 1.
    const float open = 1.0f - 0.7f * adjusted;
    unit.setDrive(0.1f * open * open * open);
    unit.setLevel(open);
}

void BlockKernel::renderSlot(int s, float* left, float* right, int count) {
    const int type = s == 0 ? typeA : typeB;
    if (type < 1 || type > 39)
        return;
    Slot& slot = slots[s];
    if (type >= 10 && type <= 13) {
        slot.stereoMode.process(type - 10, count, left, right, left, right);
        return;
    }
    if (type == 19) {
        if (slot.formantFilter != nullptr)
            slot.formantFilter->process(left, right, count);
        return;
    }
    // Types 10 to 13 and 19 have returned above, so only 25 and 31 to 35 get here, and these run
    // on the synth unit.
    if (blockKernelTypeIsStereo(type)) {
        slot.synthFilter.process(left, right, count);
        return;
    }
    // The ladder, four-stage, sweep and state-variable types run both channels
    // in one pass, so that the two recursions overlap.
    if (type == 1) {
        CubicLadderPair::processPair(slot.ladderPair[0], slot.ladderPair[1], left, right, count);
        return;
    }
    if (type >= 14 && type <= 17) {
        LowpassBiquadPair::processPair(slot.lowpassPair[0], slot.lowpassPair[1], left, right, count);
        return;
    }
    if (type == 8) {
        LadderFilter::processPair(slot.ladder[0], slot.ladder[1], left, right, count);
        return;
    }
    if (type == 2) {
        FourStageFilter::processPair(slot.fourStage[0], slot.fourStage[1], left, right, count);
        return;
    }
    if (type == 18) {
        SweepFilter::processPair(slot.sweep[0], slot.sweep[1], left, right, count);
        return;
    }
    int svfMode = -1;
    switch (type) {
    case 7: case 27: svfMode = NonlinearSvf::kHighpass; break;
    case 23: svfMode = NonlinearSvf::kLinearLowpass; break;
    case 24: svfMode = NonlinearSvf::kLowpass24; break;
    case 26: svfMode = NonlinearSvf::kLowpass; break;
    case 28: svfMode = NonlinearSvf::kHighpass24; break;
    case 29: svfMode = NonlinearSvf::kBandpass; break;
    case 30: svfMode = NonlinearSvf::kBandpass24; break;
    case 38: svfMode = NonlinearSvf::kMorphing; break;
    case 39: svfMode = NonlinearSvf::kMorphing24; break;
    default: break;
    }
    if (svfMode >= 0) {
        NonlinearSvf::processPair(static_cast<NonlinearSvf::Mode>(svfMode), slot.svf[0], slot.svf[1], left, right,
                                  count);
        return;
    }
    // What remains is 3 to 6, 9, 20 to 22, 36 and 37, whose two channels run one after the other.
    renderChannel(s, 0, type, left, count);
    renderChannel(s, 1, type, right, count);
}

void BlockKernel::renderChannel(int s, int c, int type, float* x, int count) {
    Slot& slot = slots[s];
    switch (type) {
    case 3:
        slot.bandPass[c].sanitize();
        slot.bandPass[c].processBandPass(x, count);
        break;
    case 4:
        slot.notch[c].sanitize();
        slot.notch[c].process(x, count);
        break;
    case 5:
        slot.highPass[c].sanitize();
        slot.highPass[c].process(x, count);
        break;
    case 6:
        slot.lowpass[c].process(x, count, 0);
        break;
    case 9:
        slot.extendedLadder[c].processBlock(x, count);
        break;
    case 20:
    case 21:
    case 36:
    case 37:
        // Each channel has a unit of its own, so the second buffer is passed as null; a missing
        // unit leaves the audio unchanged.
        if (slot.flanger[c] != nullptr)
            slot.flanger[c]->process(x, nullptr, count);
        break;
    case 22:
        if (slot.phaser[c] != nullptr)
            slot.phaser[c]->process(x, nullptr, count);
        break;
    default:
        break;
    }
}
