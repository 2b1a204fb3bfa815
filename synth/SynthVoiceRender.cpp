// The block work of the layered-synth voice: filter and pitch modulation,
// the modulators, the element sources with FM and ring modulation, filters,
// inserts, amp envelope, level, pan, mix-down and fade.
#include "ModOutput.h"
#include "SynthVoice.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool atCentre(float v) {
    return v > 0.499f && v < 0.501f;
}

// Aims a ramp at a target so that it arrives within `frames` advances.
void aimWithin(SlewRamp& ramp, float target, int frames) {
    ramp.target = target;
    float step = std::fabs(target - ramp.current) / static_cast<float>(frames);
    if (step < 0.000001f)
        step = 0.000001f;
    if (ramp.divideStep)
        step /= ramp.divisor;
    ramp.step = target < ramp.current ? -step : step;
}

// Aims a ramp at a target with its base step.
void aim(SlewRamp& ramp, float target) {
    ramp.target = target;
    float step = ramp.baseStep;
    if (ramp.divideStep)
        step /= ramp.divisor;
    ramp.step = ramp.current > target ? -step : step;
}

// The shared value of a feed (its base, global sum and last per-voice sum).
float sharedValue(const ModSource* feed) {
    return feed ? modFeedValue(feed) : 0.0f;
}

// Asks for the cache lines of [address, address + bytes). A prefetch never
// faults, so an address past an object of another kind costs nothing.
inline void prefetchBytes(uintptr_t address, uintptr_t bytes) {
    for (uintptr_t line = address & ~uintptr_t(63); line < address + bytes; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

template <typename T>
uintptr_t addressOf(const T& object) {
    return reinterpret_cast<uintptr_t>(&object);
}

// What a block reads of an envelope: its own members come first.
constexpr uintptr_t kEnvelopeHotBytes = 256;
// What a block reads of a source: the generator's and the wavetable
// oscillator's members, and the layer oscillator's first.
constexpr uintptr_t kSourceHotBytes = 768;

} // namespace

void SynthVoice::prefetchFront(const VoiceBase* voice) const {
    const uintptr_t base = reinterpret_cast<uintptr_t>(voice);
    const uintptr_t self = addressOf(*this);
    prefetchBytes(base, addressOf(filterRecord) - self);
    prefetchBytes(base + (addressOf(noteStack[0]) - self), sizeof(NoteStackEntry));
    // Its envelopes as this voice's: the voices of a part mostly play the
    // same patch, and an envelope a block does not read would only take a
    // place in the queue of misses from those it does.
    for (int i = 0; i < 2; ++i) {
        if (!elementActive[i])
            continue;
        prefetchBytes(base + (addressOf(ampEnvelope[i]) - self), kEnvelopeHotBytes);
        if (cutoffSource[i])
            prefetchBytes(base + (addressOf(filterEnvelope[i]) - self), kEnvelopeHotBytes);
    }
}

void SynthVoice::prefetchBlock() const {
    const int count = elementCount < kElements ? elementCount : kElements;
    bool filters = false, modulators = false, gliding = false;
    for (int i = 0; i < count; ++i) {
        if (!elementActive[i])
            continue;
        if (i >= 2) {
            prefetchBytes(addressOf(ampEnvelope[i]), kEnvelopeHotBytes);
            prefetchBytes(addressOf(filterEnvelope[i]), kEnvelopeHotBytes);
        }
        ampEnvelope[i].envelope().prefetchTables();
        if (cutoffSource[i]) {
            filters = true;
            filterEnvelope[i].envelope().prefetchTables();
        }
        modulators = modulators || fmOscillator[i] || ringOscillator[i];
        gliding = gliding || glideFrames[i] >= 0;
        if (elementSource[i])
            prefetchBytes(addressOf(*elementSource[i]), kSourceHotBytes);
        if (kernelBuilt(i))
            kernels_[i]->prefetchBlock();
    }
    if (filters)
        prefetchBytes(addressOf(filterRecord), addressOf(baseFrequency) - addressOf(filterRecord));
    if (modulators)
        prefetchBytes(addressOf(baseFrequency), addressOf(glideStep) - addressOf(baseFrequency));
    if (gliding)
        prefetchBytes(addressOf(glideStep), sizeof glideStep);
    if (modEnvelopeOutput) {
        prefetchBytes(addressOf(modEnvelopeDepth), sizeof modEnvelopeDepth);
        prefetchBytes(addressOf(modEnvelope), kEnvelopeHotBytes);
    }
    if (lfoOutput)
        prefetchBytes(addressOf(lfo), sizeof(Lfo));
}

float SynthVoice::pitchRatio(float coarse, float fine, float range, float bendSemitones) {
    float p = atCentre(coarse) ? 1.0f : std::pow(16.0f, 2.0f * coarse - 1.0f);
    if (!atCentre(fine))
        p *= std::pow(1.059463f, 2.0f * range * (fine - 0.5f));
    if (bendSemitones != 0.0f)
        p *= std::pow(1.059463f, bendSemitones);
    return p;
}

void SynthVoice::updateModulation(int mode, int frames, int initialising, int mixDown) {
    for (int i = 0; i < elementCount; ++i) {
        if (!(elementActive[i] || (mixDown && i == 0)) || !cutoffSource[i])
            continue;
        const float r = feedValue(resonanceSource[i]);
        const float a = filterEnvelopeAmount[i] *
                        (filterEnvelopeAmountSource[i] ? feedValue(filterEnvelopeAmountSource[i]) : 1.0f);
        const float s = filterEnvelopeInvert[i] ? -a : a;
        float v = 0.0f;
        int running = 0;
        filterEnvelope[i].advance(mode, v, running, frames);
        if (filterEnvelopePublish[i] && filterEnvelopeOutput[i])
            filterEnvelopeOutput[i]->setValue(voiceIndex, v * filterEnvelopeAmount[i]);
        float c = feedValue(cutoffSource[i]);
        if (filterEnvelopeOn[i] && std::fabs(a) >= 0.001f)
            c += s * v;
        if (BlockKernelParams* record = filterRecord[i]) {
            record->cutoff = c * cutoffScale[i];
            record->resonance = r;
            record->changed = 1;
            if (kernelBuilt(i))
                kernel(i).process(*record, initialising);
        }
    }
    for (int i = 0; i < elementCount; ++i) {
        SoundGenerator* source = elementSource[i];
        if (!elementActive[i] || !source)
            continue;
        float g = 1.0f;
        if (glideFrames[i] < 0) {
            glideRatio[i] = 1.0f;
        } else {
            glideFrames[i] -= frames;
            if (glideFrames[i] <= 0) {
                glideRatio[i] = 1.0f;
                source->gliding = 0;
            } else {
                glideRatio[i] -= glideStep[i] * static_cast<float>(frames);
                g = glideRatio[i];
            }
        }
        // A missing coarse feed means no transposition.
        const float coarse = coarseSource[i] ? feedValue(coarseSource[i]) : 0.5f;
        const float fine = feedValue(fineSource[i]);
        const float bendValue =
            bend ? static_cast<float>((static_cast<double>(sharedValue(bend)) - 0.5) * 48.0) : 0.0f;
        const float p = pitchRatio(coarse, fine, fineRange[i], bendValue);
        elementPitch[i] = g * noteRatio * p * masterPitch;
        source->setFrequency(elementPitch[i] * source->baseFrequency);
    }
    pitchChanged = 0;
}

void SynthVoice::renderModulator(int i, SoundGenerator* modulator, ModSource* (*shapes)[kElements],
                                 float* buffer, int frames) {
    modulator->gate = 0;
    if (const float* record = modulator->settings)
        for (int k = 0; k < 4; ++k)
            modulator->factors[k] = record[20 + k];
    // Without a sync control the modulator runs unsynchronised: a sync value
    // of 0 would run it ten times faster, hard-synced to its own frequency.
    const float sync = shapes[2][i] ? feedValue(shapes[2][i]) : 1.0f;
    modulator->render(buffer, modulatorRight, frames, 0, nullptr, feedValue(shapes[1][i]), feedValue(shapes[0][i]),
                      sync);
    modulator->lastLeft = buffer[frames - 1];
    modulator->lastRight = modulatorRight[frames - 1];
}

void SynthVoice::applyInsert(int i, int position, float* left, float* right, int frames) {
    const VoiceInsertSetting* insert = insertSetting[i];
    if (key > 127 || !insert || !insert->on || insert->position != position)
        return;
    float v[6];
    for (int k = 0; k < 6; ++k)
        v[k] = feedValue(insertParameter[k][i]);
    const int type = insert->type;
    insertLeft[i].process(left, frames, type / 6 + 1, type % 6 + 1, insert->mode, v[1], v[0], v[2], v[3], v[4],
                          v[5]);
    insertRight[i].process(right, frames, type / 6 + 1, type % 6 + 1, insert->mode, v[1], v[0], v[2], v[3], v[4],
                           v[5]);
}

void SynthVoice::processElement(int, float*, float*, int) {}

bool SynthVoice::overwritesOutputs(int frames) const {
    // A start delay inside the block leaves its first frames as they were;
    // a voice of one element leaves its second output alone.
    if (frames <= 0 || frames > static_cast<int>(kAudioBlockFrames) || startDelay >= 0 || elementCount < 2)
        return false;
    // A silent element's output is cleared and a sounding one's is its
    // source's block worked on in place, so both are written throughout when
    // each sounding element's source writes every frame.
    for (int i = 0; i < 2; ++i)
        if (elementActive[i] && !(elementSource[i] && elementSource[i]->fillsEveryFrame()))
            return false;
    return true;
}

int SynthVoice::render(AudioBlock* const* outputs, int mixDown, const float* newGains, float* previousGains) {
    // A whole render keeps its pass in a local: the voice's own copy lies
    // apart from the members a block reads.
    Pass pass;
    const int early = renderFront(outputs, mixDown, newGains, previousGains, pass);
    if (early != kPassGoesOn)
        return early;
    return renderBack(outputs, mixDown, pass);
}

int SynthVoice::filterAheadElement(AudioBlock* const* outputs, int mixDown) const {
    // The element loop filters an element after the amplitude envelopes of
    // it and the elements before it, and after its position-0 insert; the
    // filter reads nothing of those, so it may run first when the insert
    // does nothing. The owner renders the next voice's front before this
    // voice's back, so that back must not publish a value (an amplitude
    // envelope's) that the next front could read, and the feeds this back
    // reads must be this voice's own sums (an index inside the table).
    const int frames = outputs[0] ? static_cast<int>(outputs[0]->frameCount) : 0;
    if (frames <= 0 || frames > static_cast<int>(kAudioBlockFrames) || startDelay >= 0 || silent || key > 127 ||
        voiceIndex < 0 || voiceIndex >= kModVoiceCount)
        return -1;
    // The filtered element first: most voices have none, and ask no more.
    const int count = elementCount < kElements ? elementCount : kElements;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (!kernelBuilt(i) || !outputs[i])
            continue;
        const bool filtered = elementActive[i] ? !(mixDown && i > 0) : (mixDown && i == 0 && elementSource[i]);
        if (!filtered)
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    if (found < 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (ampEnvelopeOutput[i])
            return -1;
        const VoiceInsertSetting* insert = insertSetting[i];
        if (insert && insert->on && insert->position == 0)
            return -1;
    }
    return found;
}

VoiceBase::SplitFilter SynthVoice::beginSplitRender(AudioBlock* const* outputs, int mixDown, const float* newGains,
                                                    float* previousGains) {
    const int element = filterAheadElement(outputs, mixDown);
    if (element < 0)
        return {};
    return renderAhead(element, outputs, mixDown, newGains, previousGains);
}

VoiceBase::SplitFilter SynthVoice::renderAhead(int element, AudioBlock* const* outputs, int mixDown,
                                               const float* newGains, float* previousGains) {
    if (renderFront(outputs, mixDown, newGains, previousGains, pass_) != kPassGoesOn)
        return {};
    pass_.filteredElement = element;
    float* left = outputs[element]->channel(0);
    float* right = outputs[element]->channel(1);
    processElement(element, left, right, pass_.frames);
    return {&kernel(element), left, right, pass_.frames};
}

int SynthVoice::endSplitRender(AudioBlock* const* outputs, int mixDown) {
    const int state = renderBack(outputs, mixDown, pass_);
    pass_.filteredElement = -1;
    return state;
}

int SynthVoice::renderFront(AudioBlock* const* outputs, int mixDown, const float* newGains, float* previousGains,
                            Pass& pass) {
    int n = static_cast<int>(outputs[0]->frameCount);
    if (n > static_cast<int>(kAudioBlockFrames))
        n = kAudioBlockFrames;
    if (n <= 0)
        return startDelay >= 0 ? -1 : 0; // an empty block moves nothing on
    const int blocks = elementCount > 0 ? elementCount : 1;
    quietOutputs = 0;
    // The owner renders the next voice after this one: its front came in
    // while the voices before this one rendered, and tells where the rest of
    // its block lies. The front of the voice two after it is asked for once
    // the sources have rendered, so that the two sets of requests do not
    // queue behind each other and each front has more than a voice's time
    // to arrive.
    const VoiceBase* following = next;
    if (following)
        following->prefetchBlock();

    int delayed = 0;
    int mode = 0;
    // The release offset counts from the start of this pass, also while the
    // voice still waits for its own start: a note-off in the same host block
    // as its note-on ends the note at the note-off's frame.
    // It stops counting once reached, so a long release never runs it out of range.
    const int releaseLeft = releaseOffset;
    if (releaseOffsetSet && releaseOffset > 0)
        releaseOffset -= n;
    if (startDelay >= 0) {
        const int before = startDelay;
        startDelay -= n;
        if (startDelay >= 0) {
            for (int i = 0; i < blocks; ++i)
                if (outputs[i]) {
                    outputs[i]->clear(static_cast<unsigned>(n));
                    quietOutputs |= 1 << i;
                }
            return -1;
        }
        delayed = before;
        for (int i = 0; i < blocks; ++i)
            if (outputs[i])
                outputs[i]->shiftFrames(delayed);
        n = static_cast<int>(outputs[0]->frameCount);
    }
    // Where in the frames rendered now the amplitude envelopes turn to their
    // release: -1 not in this pass, 0 from its first frame.
    int releaseFrame = -1;
    const int releaseMode = released ? 2 : (sustained ? 0 : 1);
    if (releaseOffsetSet && releaseMode != 0) {
        const int at = releaseLeft - delayed;
        if (at <= 0)
            mode = releaseMode;
        else if (at < n)
            releaseFrame = at;
    }
    lastMode = mode;

    updateModulation(mode, n, 0, mixDown);

    if (lfoOutput)
        lfoOutput->setValue(voiceIndex, lfo.tick(n));
    if (modEnvelopeOutput) {
        modEnvelope.setDepth(feedValue(modEnvelopeDepth) * 0.5f + 0.5f);
        float v = 0.0f;
        int running = 0;
        modEnvelope.advance(mode, v, running, n);
        modEnvelopeOutput->setValue(voiceIndex, v);
    }

    // Sources, with their FM and ring modulators.
    for (int i = 0; i < elementCount; ++i) {
        SoundGenerator* source = elementSource[i];
        if (!elementActive[i] || !source || !outputs[i])
            continue;
        float* left = outputs[i]->channel(0);
        float* right = outputs[i]->channel(1);
        int fmOn = 0;
        if (key >= 128) {
            std::memset(fmBuffer[i], 0, sizeof(float) * n);
        } else {
            const float f = source->getFrequency();
            if (SoundGenerator* fm = fmOscillator[i]) {
                const float k = fm == &fmNoiseOscillators[i] ? fmScale[i] * 0.0001f : 2.0f;
                const float x = feedValue(fmFrequencySource[i]);
                fm->setFrequency(fmRatioMode[i] ? f * k * x : x * 2000.0f * k);
                renderModulator(i, fm, fmShape, fmBuffer[i], n);
                const float depth = fmDepthSource[i] ? feedValue(fmDepthSource[i]) * fmScale[i] * 0.5f : 0.0f;
                const float base = elementPitch[i] * source->baseFrequency;
                for (int s = 0; s < n; ++s)
                    fmBuffer[i][s] = (fmBuffer[i][s] * depth + 1.0f) * base;
                fmOn = 1;
            }
            if (SoundGenerator* ring = ringOscillator[i]) {
                aim(ringDepthRamp[i], feedValue(ringDepthSource[i]));
                const float k = ring == &ringNoiseOscillators[i] ? 0.0002f : 2.0f;
                const float x = feedValue(ringFrequencySource[i]);
                ring->setFrequency(ringRatioMode[i] ? f * k * x : x * 2000.0f * k);
                renderModulator(i, ring, ringShape, ringBuffer[i], n);
            }
        }
        const float c0 = feedValue(control0Source[i]);
        const float c1 = feedValue(control1Source[i]);
        SlewRamp& c2Ramp = control2Ramp[i];
        c2Ramp.baseStep = 0.1f;
        aim(c2Ramp, feedValue(control2Source[i]));
        c2Ramp.advance();
        float c2 = c2Ramp.current;
        if (control2Source[i] && control2Source[i]->table)
            c2 = c2 * 0.99f + 0.01f;
        if (mixSource[i])
            source->mixValue = feedValue(mixSource[i]);
        source->gate = mode;
        source->released = mode != 0 ? 1 : 0;
        if (const float* record = source->settings)
            for (int k = 0; k < 4; ++k)
                source->factors[k] = record[20 + k];
        source->render(left, right, n, fmOn, fmBuffer[i], c0, c1, c2);
        source->lastLeft = left[n - 1];
        source->lastRight = right[n - 1];
    }

    if (following && following->next && following->next->next)
        prefetchFront(following->next->next);

    if (mixDown) {
        AudioBlock* sum = outputs[0];
        for (int i = 0; i < elementCount; ++i) {
            if (elementActive[i] && outputs[i]) {
                const float to = newGains[i];
                const float from = previousGains[i];
                const bool plain = from < 0.0f || from == to;
                if (i == 0) {
                    if (plain)
                        sum->scale(to);
                    else
                        sum->rampGain(from, to);
                } else if (plain) {
                    sum->addScaled(*outputs[i], to);
                } else {
                    sum->addScaledRamped(*outputs[i], from, to);
                }
            } else if (i == 0) {
                sum->clear(static_cast<unsigned>(n));
            }
            previousGains[i] = newGains[i];
        }
    }

    pass.frames = n;
    pass.delayed = delayed;
    pass.mode = mode;
    pass.releaseFrame = releaseFrame;
    pass.releaseMode = releaseMode;
    return kPassGoesOn;
}

int SynthVoice::renderBack(AudioBlock* const* outputs, int mixDown, const Pass& pass) {
    const int n = pass.frames;
    const int delayed = pass.delayed;
    const int mode = pass.mode;
    const int releaseFrame = pass.releaseFrame;
    const int releaseMode = pass.releaseMode;
    const int filteredElement = pass.filteredElement;
    const int blocks = elementCount > 0 ? elementCount : 1;
    int finished = 1;
    int anyActive = 0;
    // The amp envelope's values and finished flags of the pass: on the stack,
    // which stays in the cache from voice to voice, rather than in each
    // voice's own memory, which many sounding voices push out of it.
    float ampValues[kAudioBlockFrames];
    int ampFinished[kAudioBlockFrames];
    for (int i = 0; i < elementCount; ++i) {
        AudioBlock* out = outputs[i];
        SoundGenerator* source = elementSource[i];
        if (!out)
            continue;
        float* left = out->channel(0);
        float* right = out->channel(1);
        if (!elementActive[i]) {
            if (!(mixDown && i == 0 && source)) {
                std::memset(left, 0, sizeof(float) * n);
                std::memset(right, 0, sizeof(float) * n);
                // Silent throughout only when no start delay left the
                // block's first frames to its owner.
                if (delayed == 0)
                    quietOutputs |= 1 << i;
                continue;
            }
        } else {
            anyActive = 1;
            if (mixDown && i > 0) {
                const bool done = source->isFinished() || ampFinishedLast[i];
                finished = finished && done;
                continue;
            }
        }

        // A held note's envelope holds one value over the block: it is
        // written out only where a loop reads it frame by frame.
        float heldAmp = 0.0f;
        bool ampHeld = false;
        if (releaseFrame > 0) {
            ampEnvelope[i].renderBlock(releaseFrame, mode, ampValues, ampFinished);
            ampEnvelope[i].renderBlock(n - releaseFrame, releaseMode, ampValues + releaseFrame,
                                       ampFinished + releaseFrame);
        } else if (ampEnvelope[i].renderHeldBlock(mode, heldAmp)) {
            ampHeld = true;
        } else {
            ampEnvelope[i].renderBlock(n, mode, ampValues, ampFinished);
        }
        auto writeHeldAmp = [&] {
            if (!ampHeld)
                return;
            for (int k = 0; k < n; ++k) {
                ampValues[k] = heldAmp;
                ampFinished[k] = 0;
            }
            ampHeld = false;
        };
        ampFinishedLast[i] = ampHeld ? 0 : ampFinished[n - 1];
        if (ampEnvelopeOutput[i])
            ampEnvelopeOutput[i]->setValue(voiceIndex, ampHeld ? heldAmp : ampValues[n - 1]);
        const bool sourceFinished = source && source->isFinished();

        if (silent) {
            writeHeldAmp();
            for (int k = 0; k < n; ++k)
                finished = finished && (sourceFinished || ampFinished[k]);
            std::memset(left, 0, sizeof(float) * n);
            std::memset(right, 0, sizeof(float) * n);
            continue;
        }

        if (i != filteredElement) {
            applyInsert(i, 0, left, right, n);
            processElement(i, left, right, n);
            if (kernelBuilt(i))
                kernel(i).render(left, right, n);
        }
        applyInsert(i, 1, left, right, n);

        aimWithin(levelRamp[i], feedValue(levelSource[i]), n);
        const bool ring = ringOscillator[i] && key < 128;
        {
            // The ramps run in locals and the buffers through unaliased
            // pointers, so that nothing is stored and read back each frame;
            // a level that has arrived and no ring modulator leave a loop
            // the compiler vectorises.
            float* __restrict l = left;
            float* __restrict r = right;
            const float* __restrict amp = ampValues;
            const float element = elementGain[i];
            LinearGlide level = levelRamp[i];
            if (!ring && level.current == level.target && ampHeld) {
                const float gain = heldAmp * level.current * element;
                for (int k = 0; k < n; ++k) {
                    l[k] *= gain;
                    r[k] *= gain;
                }
            } else if (!ring && level.current == level.target) {
                const float c = level.current;
                for (int k = 0; k < n; ++k) {
                    const float gain = amp[k] * c * element;
                    l[k] *= gain;
                    r[k] *= gain;
                }
            } else {
                writeHeldAmp();
                LinearGlide depth = ringDepthRamp[i];
                const float* __restrict modulator = ringBuffer[i];
                const float ringScale = ringGain[i];
                for (int k = 0; k < n; ++k) {
                    level.advance();
                    float gain = amp[k] * level.current * element;
                    if (ring) {
                        depth.advance();
                        const float d = depth.current;
                        gain *= (1.0f - d) + d * ringScale * modulator[k];
                    }
                    l[k] *= gain;
                    r[k] *= gain;
                }
                static_cast<LinearGlide&>(ringDepthRamp[i]) = depth;
            }
            static_cast<LinearGlide&>(levelRamp[i]) = level;
            if (!sourceFinished) {
                if (ampHeld)
                    finished = 0; // no held frame is finished
                else
                    for (int k = 0; k < n && finished; ++k)
                        finished = ampFinished[k] != 0;
            }
        }

        // An element without a pan feed stays centred.
        if (panSource[i]) {
            const float p = feedValue(panSource[i]);
            SlewRamp& pan = panRamp[i];
            pan.advance();
            if (std::fabs(pan.current - p) < 0.001f) {
                pan.advance();
                const float c = pan.current;
                if (!atCentre(c)) {
                    const float gl = 2.0f * (1.0f - p) < 1.0f ? 2.0f * (1.0f - p) : 1.0f;
                    const float gr = 2.0f * p < 1.0f ? 2.0f * p : 1.0f;
                    for (int k = 0; k < n; ++k) {
                        left[k] *= gl;
                        right[k] *= gr;
                    }
                }
            } else {
                aimWithin(pan, p, n);
                for (int k = 0; k < n; ++k) {
                    pan.advance();
                    const float c = pan.current;
                    left[k] *= 2.0f * (1.0f - c) < 1.0f ? 2.0f * (1.0f - c) : 1.0f;
                    right[k] *= 2.0f * c < 1.0f ? 2.0f * c : 1.0f;
                }
            }
        }
        applyInsert(i, 2, left, right, n);
    }

    if (fadeRemaining > 0) {
        const float g0 = fadeGain;
        float g1 = g0 - static_cast<float>(n) * fadeStep;
        if (g1 < 0.0f)
            g1 = 0.0f;
        fadeGain = g1;
        for (int i = 0; i < elementCount; ++i)
            if (elementActive[i] && outputs[i])
                outputs[i]->rampGain(g0 * g0, g1 * g1);
        fadeRemaining -= n;
        if (fadeRemaining <= 0) {
            release(0);
            fadeRemaining = -1;
        }
    } else if (fadeRemaining < 0) {
        for (int i = 0; i < elementCount; ++i)
            if (elementActive[i] && outputs[i])
                outputs[i]->scale(0.0f);
    }

    if (delayed > 0)
        for (int i = 0; i < blocks; ++i)
            if (outputs[i])
                outputs[i]->shiftFrames(-delayed);
    framesRendered += n;
    return anyActive ? finished : 1;
}
