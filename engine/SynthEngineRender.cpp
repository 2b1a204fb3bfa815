// How a part renders one host buffer: the pending voice stop, the passes of at
// most 128 frames with their damper sweep, rack and organ modulation, voice
// loop and bus mixing, then the layer chains, the part effects and the
// output; and the routing through the layer and part racks with their sends.
#include "SynthEngine.h"

#include "BipolarFilterUnit.h"
#include "BlockKernel.h"
#include "EffectsRack.h"
#include "HarmonicsParamBlock.h"
#include "KnobCurves.h"
#include "PlatformServices.h"
#include "RenderThread.h"
#include "PartParameterLayout.h"
#include "SoundGenerator.h"
#include "StereoBuffer.h"
#include "SynthLayer.h"
#include "TSSC.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VoicePool.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSwitchThreshold = 0.01f;
constexpr int kShareParameter = 2477;        // "share"
constexpr int kPartGainParameter = 2499;     // "gain"
constexpr int kAuxReturnParameter = 2505;    // "pauxrl"
constexpr int kAuxSendParameter = 2506;      // "irsendaux"
constexpr int kBypassParameter = 2507;       // "bypass"
constexpr int kDamperLimitParameter = 2512;  // "dmplt"
constexpr int kLayerOctaveParameter = 19;    // layer 1's "oct"
constexpr int kLayerLevelPlace = 1;          // "level"
constexpr int kLayerTypePlace = 0;           // "type"
constexpr int kMultiplierTypePlace = 25;     // "vmt"
constexpr int kMultiplierPlace = 26;         // "vma"
constexpr int kFirstTonePlace = 32;
constexpr int kLayerFilterPlace = 300;       // the filter module's "act"
constexpr int kLayerAuxSendPlace = 267;      // "pauxl"
constexpr int kLayerAuxAfterLevelPlace = 268; // "pauxipof"
constexpr int kEnvelopeDepthPlace = 7;       // "dpt"
constexpr int kEnvelopeSyncPlace = 11;       // "sync"
constexpr int kOrganMultiplierStep = 3;
constexpr int kToneWheelTypeStep = 10000;
constexpr int kMaxPass = SynthEngine::kRenderPassFrames;
constexpr double kShortSilenceSeconds = 0.1;
constexpr double kLongSilenceSeconds = 20.0;
constexpr float kKnobCentre = 0.001f;

// The harmonics places modulated per pass (level and tune of harmonics 1 to 4)
// and the layer's feed of each.
constexpr int kHarmonicsPlaces[8] = {5, 15, 6, 16, 7, 17, 8, 18};
constexpr int kHarmonicsFeeds[8] = {1, 5, 2, 6, 3, 7, 4, 8};


// The clamped value a feed gives its destination.
float feedSum(const ModSource& feed) { return clamp01(feed.base + feed.globalSum + feed.lastVoiceSum); }

// Pushes every changed unit-parameter feed of a rack to its unit.
void pushRackModulation(EffectsRack& rack, ModSource* feeds)
{
    for (int s = 0; s < PartLayout::kRackSlots; ++s)
        for (int i = 0; i < SynthEngine::kUnitParameters; ++i) {
            ModSource& feed = feeds[s * SynthEngine::kUnitParameters + i];
            if (feed.changed) {
                feed.changed = 0;
                rack.setUnitParameter(s, i, feedSum(feed));
            }
        }
}

// The first `frames` frames of both channels of `from` added into `to`.
void addFrames(AudioBlock& to, const AudioBlock& from, int frames)
{
    addStereoBuffers(to.channel(0), to.channel(1), from.channel(0), from.channel(1), frames);
}

// Clears all 128 frames, so that the whole-block additions add silence past
// the frames in use, and sets the frame count.
void clearBlock(AudioBlock& block, int frames)
{
    block.clear(kAudioBlockFrames);
    block.frameCount = static_cast<uint32_t>(frames);
}

// A rack whose block stream left its direct path gives its output 32 samples
// late, whether or not it holds a unit (an empty rack still runs the stream),
// so the path beside it is delayed whenever this is true.
bool leftDirectPath(const EffectsRack& rack) { return rack.blockStream.fifo.direct != 1; }

// Writes the block back into itself through the delay, by way of the spare block.
void delayBlock(ShortDelay& delay, AudioBlock& block, AudioBlock& spare, int frames)
{
    spare.copyFrom(block);
    const float* inputs[2] = {spare.channel(0), spare.channel(1)};
    float* outputs[2] = {block.channel(0), block.channel(1)};
    delay.process(outputs, inputs, frames);
}

} // namespace

void SynthEngine::updateHostTime(int frames, float factor)
{
    (void)factor; // the transport was scaled as it was handed over
    updateTransport(frames);
}

void SynthEngine::resetMeters()
{
    layerMeters_[0] = layerMeters_[1] = 0.0f;
    peakMemories_[0] = peakMemories_[1] = 0.0f;
}

namespace {

// Depth of the renders running on this thread (a part may render inside another's).
thread_local int renderDepth = 0;

struct RenderMark {
    RenderMark() { ++renderDepth; }
    ~RenderMark() { --renderDepth; }
    RenderMark(const RenderMark&) = delete;
    RenderMark& operator=(const RenderMark&) = delete;
};

} // namespace

bool onMainThreadOutsideRender() { return renderDepth == 0 && isMainThread(); }

int SynthEngine::render(AudioBlockList** outputs, int frames, float a, float b, int, int)
{
    const RenderMark mark;
    // A patch read on another thread rewrites what every step below reads
    // (voices, envelopes, modulation sums, controls): the buffer stays
    // silent rather than wait for it.
    struct DocumentReadHold {
        SynthEngine& engine;
        const int held;
        explicit DocumentReadHold(SynthEngine& e) : engine(e), held(e.tryLockDocumentRead()) {}
        ~DocumentReadHold()
        {
            if (held)
                engine.unlockDocumentRead();
        }
        DocumentReadHold(const DocumentReadHold&) = delete;
        DocumentReadHold& operator=(const DocumentReadHold&) = delete;
    } readHold(*this);
    if (!readHold.held)
        return 1;
    // 1. The pending voice stop.
    if (stopState_ == 2)
        stopVoices(1);
    else if (stopState_ == 1)
        for (VoiceBase* voice = activeVoiceHead_->next; voice != activeVoiceHead_.get(); voice = voice->next)
            voice->noteOff(0);
    stopState_ = 0;

    // 2. - 4. Changes, the pass after a load, the first events. The pass a
    // finished load leaves silent is the first one, whatever the host's
    // block: a skipped buffer of the host's length would move every later
    // note by that length.
    flushParameterChanges();
    if (isLoading() == 1)
        return 1;
    const bool skipFirstPass = takeLoadFinishedMark() != 0;
    if (!skipFirstPass)
        dispatchDueEvents(0);

    // 5. The rack flag.
    const bool partRackActive = partRacks_[0]->hasActiveUnit() || partRacks_[1]->hasActiveUnit();
    const bool layerRackActive[2] = {layers_[0]->rack->hasActiveUnit(), layers_[1]->rack->hasActiveUnit()};
    const bool rackFlag = partRackActive || layerRackActive[0] || layerRackActive[1];

    // 6. - 9.
    if (!synthVoicePoolBuilt_)
        return 1;
    if (timeScaleFlag_)
        updateHostTime(frames, timeScaleFactor(timeScaleStep()));
    partGain_ = knobToGain(getParameterValue(kPartGainParameter)) * a;
    if (outputLevelSwitch_)
        partGain_ *= outputLevel_;
    partPan_ = b;
    for (auto& table : noteTables_)
        std::fill(table, table + 128, 0);
    const int damperThreshold = 127 - parameterValueToIndex(getParameterValue(kDamperLimitParameter)) -
                                12 * (2 - parameterValueToIndex(getParameterValue(kLayerOctaveParameter)));

    // 10. Another thread holding the engine (a patch read, a structural
    // change) means this buffer adds nothing.
    if (!tryLockEngine())
        return 1;

    AudioBlockList* list = outputs != nullptr ? outputs[0] : nullptr;
    const int outputBlocks = list != nullptr ? list->blockCount() : 0;
    VoiceBase* const head = activeVoiceHead_.get();
    AudioBlock& busA = renderBlocks_[kBusA];
    AudioBlock& busB = renderBlocks_[kBusB];
    AudioBlock& bypassBus = renderBlocks_[kBypassBus];
    AudioBlock& auxBus = renderBlocks_[kAuxBus];
    AudioBlock* const voiceBlocks[4] = {&renderBlocks_[0], &renderBlocks_[1], &renderBlocks_[2], &renderBlocks_[3]};
    const float sampleRate = getSampleRate();

    // 11. The passes.
    const int n = frames / kMaxPass;
    const int rest = frames - kMaxPass * n;
    for (int c = 0; c <= n; ++c) {
        setSubBlockIndex(c);
        const int size = c == n ? rest : kMaxPass;
        if (c == 0 && skipFirstPass) {
            // Silent, but its frames count for the events as any pass's do:
            // those due inside it start with the next pass, and the later
            // ones keep their frames whether the host brought them before
            // the load ended or after (a long host block brings more of
            // them early).
            flushParameterChanges();
            setSubBlockIndex(c + 1);
            dispatchDueEvents(size);
            setSubBlockIndex(c);
            continue;
        }

        // a. Damper sweep. It walks the voices' list, each voice a cache
        // miss that the next one waits for (the last pass pushed them all
        // out): what it reads of the sounding voices is asked for together
        // from the pool's places first.
        if (head->next != head) {
            const VoicePool& pool = *voicePools_[1];
            const int places = pool.count();
            for (int place = 0; place < places; ++place) {
                const auto* voice = static_cast<const VoiceBase*>(pool.objectAt(place));
                if (!voice || !pool.placeFlag(place))
                    continue;
                voice->prefetchDamperSweep();
            }
        }
        int anyKeyVoice = 0;
        int allReleased = 1;
        for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
            if (voice->key > 127)
                continue;
            if (!latch_)
                setVoiceDamperMode(voice, sustainPedalDown_ ? 1 : (voice->note <= damperThreshold ? 0 : 2));
            anyKeyVoice = 1;
            if (!voice->releaseOffsetSet)
                allReleased = 0;
        }
        // b.
        if (size == 0)
            continue;

        // c. Rack modulation.
        for (int l = 0; l < kLayerCount; ++l)
            if (!layers_[l]->rack->isEmpty())
                pushRackModulation(*layers_[l]->rack, layers_[l]->rackTargets);
        pushRackModulation(*partRacks_[0], partRackTargets_[0]);
        if (!partRacks_[1]->isEmpty())
            pushRackModulation(*partRacks_[1], partRackTargets_[1]);

        // d.
        updateVorl(sceneUpdate_.exchange(0, std::memory_order_acq_rel));

        // e. Harmonics and organ modulation.
        for (int l = 0; l < kLayerCount; ++l) {
            SynthLayer& layer = *layers_[l];
            if (layer.harmonics)
                for (int k = 0; k < 8; ++k)
                    if (const ModSource* feed = layer.harmonicsTargets[kHarmonicsFeeds[k]].get())
                        applyHarmonicsParameter(kHarmonicsPlaces[k], *layer.harmonics, feedSum(*feed));
            const int first = PartLayout::layerFirstIndex(l);
            if (getParameterValue(first + kMultiplierPlace) > kSwitchThreshold &&
                parameterValueToIndex(getParameterValue(first + kMultiplierTypePlace)) == kOrganMultiplierStep) {
                refreshOrganTones(l);
                if (parameterValueToIndex(getParameterValue(first + kLayerTypePlace)) == kToneWheelTypeStep &&
                    layer.streams)
                    layer.streams->advAll(size);
            }
        }

        // f. - h.
        advanceModulationSources(size, anyKeyVoice, allReleased);
        beginBlock(size);
        clearBlock(busA, size);
        clearBlock(busB, size);
        clearBlock(auxBus, size);
        const int u = lastModEnvelopeIndexOrZero(0);
        const int envelopeFirst = modEnvelopeBaseParameter(u);
        const float amount = envelopeFirst >= 0 ? clamp01(getParameterValue(envelopeFirst + kEnvelopeDepthPlace)) : 0.0f;
        const float tempo =
            envelopeFirst >= 0 && getParameterValue(envelopeFirst + kEnvelopeSyncPlace) > kSwitchThreshold ? getTempo()
                                                                                                           : -1.0f;
        // Each layer's level with what the rows add to it.
        const float layerGains[2] = {
            knobToGain(sendAmount(PartLayout::layerPlaceIndex(0, kLayerLevelPlace), layers_[0]->levelTarget)),
            knobToGain(sendAmount(PartLayout::layerPlaceIndex(1, kLayerLevelPlace), layers_[1]->levelTarget))};
        const bool shared = getParameterValue(kShareParameter) > kSwitchThreshold;

        // i. The voices. A voice whose render splits around its filter waits
        // after its front, in blocks of its own, for the next voice's: the
        // two filters then run together, each one's recursion filling the
        // other's waits, and the two backs follow in list order.
        bool voiceRendered = false;
        bool bypassUsed = false;
        VoiceRouting routing = {};
        AudioBlock* const secondBlocks[4] = {&renderBlocks_[kSecondVoiceBlock0], &renderBlocks_[kSecondVoiceBlock0 + 1],
                                              &renderBlocks_[kSecondVoiceBlock0 + 2], &renderBlocks_[kSecondVoiceBlock0 + 3]};
        struct Started {
            VoiceBase* voice = nullptr;
            int key = 0;
            bool pedalVoice = false;
            AudioBlock* const* blocks = nullptr;
            VoiceBase::SplitFilter split;
        };
        // Only a layer's filter module splits a voice: with both off, no
        // voice is asked.
        const bool splitting =
            size == kMaxPass && !usesPerVoiceLayerChains() &&
            (getParameterValue(PartLayout::layerPlaceIndex(0, kLayerFilterPlace)) > kSwitchThreshold ||
             getParameterValue(PartLayout::layerPlaceIndex(1, kLayerFilterPlace)) > kSwitchThreshold);
        // The routing, block values and note tables of a voice, and its blocks made ready.
        auto begin = [&](VoiceBase* voice, AudioBlock* const* blocks) {
            Started started;
            started.voice = voice;
            started.blocks = blocks;
            started.key = voice->currentKey();
            if (!voiceRendered || usesPerVoiceLayerChains()) {
                if (!voiceRendered) {
                    silenceCounter_ = 0;
                    activityState_ = 1;
                }
                computeVoiceRouting(started.key, voice->soundId, routing);
            }
            voiceRendered = true;
            voice->prepareBlock(routing, amount, tempo);
            if (started.key >= 0 && started.key < 128)
                noteTables_[0][started.key] = voice->soundId;
            if (voice->soundId >= 0 && voice->soundId < 128)
                noteTables_[1][voice->soundId] = 1;
            if (size == kMaxPass && voice->overwritesOutputs(size)) {
                // Every frame is the voice's: clearing first would only be
                // written over.
                blocks[0]->frameCount = blocks[1]->frameCount = static_cast<uint32_t>(size);
            } else {
                clearBlock(*blocks[0], size);
                clearBlock(*blocks[1], size);
            }
            started.pedalVoice = voice->key >= 128;
            return started;
        };
        // A rendered voice: gone from the list when it finished, through its
        // layer chains, onto the buses.
        auto finish = [&](const Started& started, int state) {
            VoiceBase* const voice = started.voice;
            AudioBlock* const* blocks = started.blocks;
            if (state == 1) {
                VoiceBase* const after = voice->next;
                voice->previous->next = after;
                after->previous = voice->previous;
                voice->next = voice->previous = nullptr;
                voice->reset();
                voicePools_[1]->release(voice);
            }
            if (usesPerVoiceLayerChains()) {
                processLayerEffects(layerOfVoiceOutput(started.key, 0), size, *blocks[0], activityState_);
                processLayerEffects(layerOfVoiceOutput(started.key, 1), size, *blocks[1], activityState_);
            }
            // A layer the voice left silent adds nothing to its bus, unless
            // the voice's own layer effects may have rung on into it.
            const int quiet = usesPerVoiceLayerChains() ? 0 : voice->quietOutputs;
            for (int o = 0; o < 2; ++o) {
                if (routing.pedalEffects[o] || !started.pedalVoice) {
                    if (!((quiet >> o) & 1))
                        addFrames(o == 0 ? busA : busB, *blocks[o], size);
                } else {
                    if (!bypassUsed)
                        clearBlock(bypassBus, size);
                    bypassUsed = true;
                    addFrames(bypassBus, *blocks[o], size);
                }
            }
        };
        // The waiting voice's filter alone and its back.
        Started waiting;
        auto finishWaiting = [&] {
            if (!waiting.voice)
                return;
            const VoiceBase::SplitFilter& split = waiting.split;
            split.kernel->render(split.left, split.right, split.frames);
            finish(waiting, waiting.voice->endSplitRender(waiting.blocks, shared ? 1 : 0));
            waiting = Started();
        };
        for (VoiceBase* voice = head->next, *next = nullptr; voice != head; voice = next) {
            next = voice->next;
            Started started = begin(voice, waiting.voice ? secondBlocks : voiceBlocks);
            if (splitting) {
                started.split = voice->beginSplitRender(started.blocks, shared ? 1 : 0, layerGains, voiceLastGains_);
                if (started.split.kernel && waiting.voice) {
                    const VoiceBase::SplitFilter& first = waiting.split;
                    const VoiceBase::SplitFilter& second = started.split;
                    BlockKernel::renderTwo(*first.kernel, first.left, first.right, *second.kernel, second.left,
                                           second.right, first.frames);
                    finish(waiting, waiting.voice->endSplitRender(waiting.blocks, shared ? 1 : 0));
                    waiting = Started();
                    finish(started, voice->endSplitRender(started.blocks, shared ? 1 : 0));
                    continue;
                }
                if (started.split.kernel) {
                    waiting = started;
                    continue;
                }
            }
            finishWaiting();
            finish(started, voice->render(started.blocks, shared ? 1 : 0, layerGains, voiceLastGains_));
        }
        finishWaiting();
        publishActiveVoices();
        advanceVoiceAges(size);

        // j. - l.
        if (c > 0)
            flushParameterChanges();
        stepBendRamp(size);
        // The events taken here start in the next pass: what they read of
        // the song position (a voice's start frame, an arpeggio's phase) is
        // that pass's, also when the next pass belongs to the next render.
        setSubBlockIndex(c + 1);
        dispatchDueEvents(size);
        setSubBlockIndex(c);

        // m. Activity.
        if (!voiceRendered) {
            silenceCounter_ += size;
            if (silenceCounter_ > kLongSilenceSeconds * sampleRate)
                activityState_ = 2;
            else if (silenceCounter_ > kShortSilenceSeconds * sampleRate)
                activityState_ = 0;
            else
                activityState_ = 1;
        }

        // n. Layer chains.
        if (!usesPerVoiceLayerChains()) {
            const int first = layerOfVoiceOutput(0, 0) & 1;
            const int second = layerOfVoiceOutput(0, 1) & 1;
            processLayerEffects(first, size, busA, activityState_);
            layerMeters_[first] = std::max(layerMeters_[first],
                                           (std::fabs(busA.channel(0)[0]) + std::fabs(busA.channel(1)[0])) *
                                               layerGains[first]);
            if (!shared)
                processLayerEffects(second, size, busB, activityState_);
            layerMeters_[second] = std::max(layerMeters_[second],
                                            (std::fabs(busB.channel(0)[0]) + std::fabs(busB.channel(1)[0])) *
                                                layerGains[second]);
        }

        // o. Part effects and output.
        if (voiceRendered || rackFlag) {
            if (!shared)
                addFrames(busA, busB, size);
            const int tail = std::max({std::max(partRacks_[1]->getMaxTailKind(), 0), layers_[0]->rack->getMaxTailKind(),
                                       layers_[1]->rack->getMaxTailKind()});
            if (tail > 0 && (activityState_ == 0 || (activityState_ == 2 && tail == 2)))
                activityState_ = 1;
            processPartEffects(size, busA, activityState_);
            if (bypassUsed)
                addFrames(busA, bypassBus, size);
            if (outputBlocks > 0)
                addFrames(*list->blockAt(std::min(c, outputBlocks - 1)), busA, size);
        } else {
            // Nothing passes the part's gain: its ramp has nothing to smooth, and the
            // next sound starts at the gain that holds then (a part muted while
            // silent stays silent instead of ramping down from its old gain).
            resetGainRampState(gainRamps_[4]);
        }

        // p.
        endBlock(activityState_);
    }

    // 12.
    setSubBlockIndex(0);
    unlockEngine();
    return 1;
}

void SynthEngine::stepBendRamp(int frames)
{
    if (bendIndex_ < 0)
        return;
    lastRawBend_ += frames * bendRampRate_;
    bendRampRemaining_ -= frames;
    if (bendRampRemaining_ <= 0) {
        const int count = bendPoints_.count();
        if (bendIndex_ + 1 < count)
            lastRawBend_ = static_cast<const float*>(bendPoints_.itemRef(bendIndex_ + 1))[1];
        ++bendIndex_;
        if (bendIndex_ < count - 1) {
            bendRampRate_ = bendRampSlope(bendIndex_);
            const float* a = static_cast<const float*>(bendPoints_.itemRef(bendIndex_));
            const float* b = static_cast<const float*>(bendPoints_.itemRef(bendIndex_ + 1));
            bendRampRemaining_ = static_cast<int32_t>(b[0] - a[0]);
        } else {
            bendIndex_ = -1;
        }
    }
    const int p = static_cast<int>(lastRawBend_);
    setPitchBend(p % 128, p / 128);
}

float SynthEngine::sendAmount(int index, const ModSource& feed)
{
    return clamp01(getParameterValue(index) + feed.globalSum + feed.lastVoiceSum);
}

void SynthEngine::processLayerEffects(int layer, int frames, AudioBlock& block, int mode)
{
    SynthLayer& l = *layers_[layer & 1];
    const bool bypass = getParameterValue(kBypassParameter) > kSwitchThreshold;
    if (!bypass) {
        l.rack->setTempo(getTempo());
        l.rack->process(block, mode);
    }
    const float g = knobToGain(sendAmount(PartLayout::layerPlaceIndex(layer & 1, kLayerLevelPlace), l.levelTarget));
    const bool afterLevel =
        getParameterValue(PartLayout::layerPlaceIndex(layer & 1, kLayerAuxAfterLevelPlace)) > kSwitchThreshold;
    const bool shared = getParameterValue(kShareParameter) > kSwitchThreshold;
    float& remembered = rememberedLayerGain_[layer & 1];
    auto applyLevel = [&]() {
        if (remembered < 0.0f || remembered == g)
            block.scale(g);
        else
            block.rampGain(remembered, g);
        remembered = g;
    };
    if (afterLevel && !shared)
        applyLevel();
    if (!bypass)
        renderBlocks_[kAuxBus].addScaled(
            block, sendAmount(PartLayout::layerPlaceIndex(layer & 1, kLayerAuxSendPlace), l.voiceSettingTargets[3]));
    (void)frames;
    if (!afterLevel && !shared)
        applyLevel();
}

void SynthEngine::processPartEffects(int frames, AudioBlock& block, int mode)
{
    AudioBlock& aux = renderBlocks_[kAuxBus];
    if (getParameterValue(kBypassParameter) <= kSwitchThreshold) {
        const float tempo = getTempo();
        // Part rack r over `through`; the block beside it waits as long.
        auto runRack = [&](int r, AudioBlock& through, AudioBlock& beside) {
            EffectsRack& rack = *partRacks_[r];
            rack.setTempo(tempo);
            rack.process(through, mode);
            if (leftDirectPath(rack))
                delayBlock(compensatingDelays_[r], beside, rackWorkBlock_, frames);
        };
        runRack(0, block, aux);
        aux.addScaled(block, sendAmount(kAuxSendParameter, runOf7_[kAuxSend]));
        runRack(1, aux, block);
        block.addScaled(aux, sendAmount(kAuxReturnParameter, runOf7_[kAuxReturn]));
    }

    applyPanGainToBlock(gainRamps_[4], block, partPan_, partGain_);

    BipolarFilterUnit& left = *bipolarFilters_[0];
    BipolarFilterUnit& right = *bipolarFilters_[1];
    const bool centred = std::fabs(left.getParameter(0)) < kKnobCentre;
    int32_t& active = bipolarFilterWords_[0];
    int32_t& counter = bipolarFilterWords_[1];
    if (active || !centred) {
        left.process(block.channel(0), frames);
        right.process(block.channelCount > 1 ? block.channel(1) : block.channel(0), frames);
        active = 1;
        if (centred) {
            counter += frames;
            if (counter > getSampleRate())
                active = 0;
        } else {
            counter = 0;
        }
    }

    for (int c = 0; c < 2; ++c)
        peakMemories_[c] = std::max(peakMemories_[c], block.channel(static_cast<unsigned>(c))[0]);
}

EffectsRack* SynthEngine::findRackParameter(int index, EffectUnit** unit, int* slot, int* place, int* kind)
{
    struct Range {
        int first;
        int kind;
    };
    const Range ranges[4] = {{PartLayout::kPartRackFirst, 0},
                             {PartLayout::kPartRackFirst + PartLayout::kPartRackStride, 1},
                             {PartLayout::layerPlaceIndex(0, PartLayout::kLayerRackOffset) + 0, 2},
                             {PartLayout::layerPlaceIndex(1, PartLayout::kLayerRackOffset) + 0, 3}};
    for (const Range& range : ranges) {
        const int r = index - range.first;
        if (r < 0 || r >= PartLayout::kPartRackStride)
            continue;
        EffectsRack* rack = range.kind < 2 ? partRacks_[range.kind].get() : layers_[range.kind - 2]->rack.get();
        if (slot)
            *slot = r / EffectsRack::kParametersPerSlot;
        if (place)
            *place = r % EffectsRack::kParametersPerSlot;
        if (kind)
            *kind = range.kind;
        if (unit)
            *unit = rack->getUnit(r / EffectsRack::kParametersPerSlot);
        return rack;
    }
    if (kind)
        *kind = -1;
    if (unit)
        *unit = nullptr;
    return nullptr;
}

void SynthEngine::refreshOrganTones(int l)
{
    const int first = PartLayout::layerFirstIndex(l & 1);
    float* tones = organTones_[l & 1];
    for (int t = 0; t < kOrganTones; ++t)
        tones[t] = getParameterValue(first + kFirstTonePlace + t);
    const SynthLayer& layer = *layers_[l & 1];
    for (int r = 0; r < SynthLayer::kOrganTargets; ++r)
        tones[r < 9 ? r : r + 1] = feedSum(layer.organTargets[r]);
}
