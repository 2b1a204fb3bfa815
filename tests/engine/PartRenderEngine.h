#pragma once
// A part engine whose synthesis voices are sine test voices, for the tests
// and the benchmark of a part's rendering: voices are started directly from
// the pool, and the engine counts the passes it runs.
#include "AudioBlock.h"
#include "BipolarFilterUnit.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "LibraryItemRef.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "SynthLayer.h"
#include "VoiceBase.h"
#include "VoicePool.h"
#include "VoiceRouting.h"

#include <cmath>
#include <memory>

// A voice that plays a sine into its two layer outputs with a gain per
// output. It stops at the start of the block after its note-off unless the
// pedal holds it, or after lengthFrames frames (when not negative).
class SineTestVoice : public VoiceBase {
public:
    double frequency = 440.0;
    double sampleRate = 44100.0;
    float outputGain[2] = {1.0f, 0.0f};
    // Multiplies the frequency while set (a pitch bend).
    const double* bendRatio = nullptr;
    int lengthFrames = -1;
    // Writes the output gains as a constant instead of the sine (almost no
    // work of its own, for measuring the part around its voices).
    bool constant = false;
    int64_t framesRendered = 0;
    double phase = 0.0;
    int damperCalls = 0;
    int noteOffs = 0;  // kept across resets
    bool endNow = false;
    int prepareCalls = 0;
    int renders = 0;
    VoiceRouting lastRouting = {};

    // The sample the voice writes at a frame (without a bend).
    static float sampleAt(double frequency, double sampleRate, float gain, int64_t frame)
    {
        return static_cast<float>(gain * std::sin(2.0 * M_PI * frequency * static_cast<double>(frame) / sampleRate));
    }

    // A note-off while the pedal is up ends the voice even when the pedal
    // goes down before its next block.
    void noteOff(int offset) override
    {
        ++noteOffs;
        if (damperMode != 1)
            endNow = true;
        VoiceBase::noteOff(offset);
    }
    void setDamperMode(int mode) override
    {
        VoiceBase::setDamperMode(mode);
        ++damperCalls;
    }
    void prepareBlock(const VoiceRouting& routing, float amount, float tempo) override
    {
        VoiceBase::prepareBlock(routing, amount, tempo);
        lastRouting = routing;
        ++prepareCalls;
    }
    int render(AudioBlock* const* outputs, int, const float*, float*) override
    {
        ++renders;
        const int n = static_cast<int>(outputs[0]->frameCount);
        if (endNow || (releaseOffsetSet && damperMode != 1) || (lengthFrames >= 0 && framesRendered >= lengthFrames)) {
            outputs[0]->clear(n);
            outputs[1]->clear(n);
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            float s;
            if (constant) {
                s = 1.0f;
            } else if (bendRatio == nullptr) {
                s = sampleAt(frequency, sampleRate, 1.0f, framesRendered + i);
            } else {
                phase += 2.0 * M_PI * frequency * *bendRatio / sampleRate;
                s = static_cast<float>(std::sin(phase));
            }
            for (int o = 0; o < 2; ++o) {
                outputs[o]->channel(0)[i] = s * outputGain[o];
                outputs[o]->channel(1)[i] = s * outputGain[o];
            }
        }
        framesRendered += n;
        return 0;
    }
    void reset() override
    {
        VoiceBase::reset();
        framesRendered = 0;
        phase = 0.0;
        releaseOffsetSet = 0;
        releaseOffset = 0;
        lengthFrames = -1;
        bendRatio = nullptr;
        constant = false;
        endNow = false;
    }
};

// A rack unit that leaves the sound as it is (or scales it by `gain`) and
// counts its blocks.
class PassCountingUnit : public EffectUnit {
public:
    PassCountingUnit() : EffectUnit(15) {}
    void processBlock(AudioBlock& block) override
    {
        ++blocks;
        if (gain != 1.0f)
            block.scale(gain);
    }
    int blocks = 0;
    float gain = 1.0f;
};

// A master-filter unit that counts the samples it filtered.
class CountingFilterUnit : public BipolarFilterUnit {
public:
    void process(float* buffer, int64_t count) override
    {
        samples += count;
        BipolarFilterUnit::process(buffer, count);
    }
    int64_t samples = 0;
};

class PartRenderEngine : public SynthEngine {
public:
    static constexpr int kUnitType = 59;

    PartRenderEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
        setSampleRate(44100.0f);
        buildSynthVoicePool();
        // Unity part gain and layer levels, centred pan, nothing sent.
        setParameter(2499, 0, 0, 0.75f);
        setParameter(PartLayout::layerPlaceIndex(0, 1), 0, 0, 0.75f);
        setParameter(PartLayout::layerPlaceIndex(1, 1), 0, 0, 0.75f);
        for (int index : {2477, 2505, 2506, 2507, PartLayout::layerPlaceIndex(0, 267), PartLayout::layerPlaceIndex(1, 267),
                          PartLayout::layerPlaceIndex(0, 268), PartLayout::layerPlaceIndex(1, 268)})
            setParameter(index, 0, 0, 0.0f);
        // The rate change resumed the engine, which asks the next buffer to
        // drop every voice: an empty buffer takes that request.
        render(nullptr, 0, 1.0f, 0.5f, 1, 0);
    }
    void applyParameterChange(int, float) override {}
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
    int serializeXml(XmlElement&, uint32_t, int, void*) override { return 1; }

    void buildSynthVoicePool() override
    {
        if (synthVoicePoolBuilt_)
            return;
        for (int i = 0; i < VoicePool::kPlaces; ++i) {
            auto voice = std::make_unique<SineTestVoice>();
            if (voicePool(1).add(voice.get()) == 0)
                break;
            voice.release();
        }
        synthVoicePoolBuilt_ = 1;
    }
    void beginBlock(int frames) override
    {
        if (passCount < 16)
            passSizes[passCount] = frames;
        ++passCount;
    }
    void endBlock(int state) override
    {
        ++endBlocks;
        lastEndState = state;
    }

    // A sine voice on a key, from the pool, at the end of the active list.
    SineTestVoice* startSine(int key, double frequency, float gain0 = 1.0f, float gain1 = 0.0f, int soundId = 0)
    {
        auto* voice = static_cast<SineTestVoice*>(static_cast<VoiceBase*>(voicePool(1).acquire()));
        if (voice == nullptr)
            return nullptr;
        voice->key = key;
        voice->note = key;
        voice->soundId = soundId;
        voice->frequency = frequency;
        voice->sampleRate = getSampleRate();
        voice->outputGain[0] = gain0;
        voice->outputGain[1] = gain1;
        linkActiveVoice(voice);
        return voice;
    }
    // A pass-through unit, switched on, in a rack's slot.
    PassCountingUnit* putUnit(EffectsRack& rack, int slot, int tailKind = 0)
    {
        rack.setSlotType(slot, kUnitType);
        rack.setSlotActive(slot, true);
        auto* unit = static_cast<PassCountingUnit*>(rack.getUnit(slot));
        unit->setTailKind(tailKind);
        return unit;
    }
    int activeVoiceCount()
    {
        int n = 0;
        for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
            ++n;
        return n;
    }
    int64_t& silence() { return silenceCounter_; }
    // Both master-filter units replaced by counting ones (same settings).
    CountingFilterUnit& countMasterFilter(int channel)
    {
        if (!counting_[channel]) {
            auto unit = std::make_unique<CountingFilterUnit>();
            unit->setSampleRate(getSampleRate());
            counting_[channel] = unit.get();
            bipolarFilters_[channel] = std::move(unit);
        }
        return *counting_[channel];
    }
    // Every rack on its direct path, so that no buffer size delays the sound.
    void unbufferRacks()
    {
        for (int r = 0; r < 2; ++r) {
            layer(r)->rack->bufferedPath = false;
            partRack(r)->bufferedPath = false;
        }
    }
    std::atomic<int32_t>& stopState() { return stopState_; }

    int passSizes[16] = {};
    int passCount = 0;
    int endBlocks = 0;
    int lastEndState = -1;

private:
    CountingFilterUnit* counting_[2] = {};
};

// Registers the counting unit under the engine's unit type while it lives.
struct CountingUnitType {
    CountingUnitType()
    {
        EffectsRack::registerUnit(PartRenderEngine::kUnitType, [] { return static_cast<EffectUnit*>(new PassCountingUnit); });
    }
    ~CountingUnitType() { EffectsRack::registerUnit(PartRenderEngine::kUnitType, nullptr); }
};

// An output list of `frames` frames, zeroed (or filled with a value).
struct OutputList {
    explicit OutputList(int frames, float fill = 0.0f)
    {
        list.setLength(static_cast<unsigned>(frames));
        for (int b = 0; b < list.blockCount(); ++b)
            for (int c = 0; c < 2; ++c)
                for (unsigned i = 0; i < kAudioBlockFrames; ++i)
                    list.blockAt(b)->channel(static_cast<unsigned>(c))[i] = fill;
        lists[0] = &list;
    }
    float at(int channel, int frame) const
    {
        return list.blockAt(frame / 128)->channel(static_cast<unsigned>(channel))[frame % 128];
    }
    AudioBlockList list;
    AudioBlockList* lists[1];
};
