#pragma once
// The small base of every voice of a part: the element table (up to four
// sound sources that sound together for one key), the start delay, the
// note-off point, the fade-out and the hand-back of sources to their owner.
// The part engine uses it alone for its plain voices; the layered-synth voice
// builds on it.
#include <cstdint>

class SoundGenerator;
struct AudioBlock;
struct VoiceRouting;
class BlockKernel;

// The owner's object that takes back the sources and companions a voice no
// longer needs (the part engine's pools implement it).
class VoiceSourcePool {
public:
    virtual ~VoiceSourcePool() = default;
    virtual void takeBack(void* object) = 0;
};

class VoiceBase {
public:
    static constexpr int kElements = 4;

    VoiceBase();
    virtual ~VoiceBase();
    VoiceBase(const VoiceBase&) = delete;
    VoiceBase& operator=(const VoiceBase&) = delete;

    // Stops every element source and, unless the sources are kept, hands each
    // source and companion back to the pool.
    virtual void releaseSources();
    virtual void reset();
    // Sets the note-off point (frames into the next rendered block) once.
    virtual void noteOff(int offset);
    virtual int currentKey() { return key; }

    // ---- what the part's renderer asks of a voice every block
    // 0 damped, 1 pedal down (notes sustain after their note-off), 2 undamped
    // (keys above the damper limit).
    virtual void setDamperMode(int mode) { damperMode = mode; }
    // The voice's per-output values, its modulation amount (0..1) and the
    // tempo of its synchronised envelope (-1 for none), for the next block.
    virtual void prepareBlock(const VoiceRouting& routing, float amount, float tempo);
    // Renders the next block (the first output's frame count) into
    // outputs[0] and outputs[1], the voice's two layer outputs; 1 when the
    // voice has finished. A plain voice has nothing to play: it leaves both
    // silent and finishes.
    virtual int render(AudioBlock* const* outputs, int sharedPipe, const float* gains, float* lastGains);
    // Whether the next render writes every frame of outputs[0] and
    // outputs[1] when they hold `frames` frames, whatever they held: the
    // owner then need not clear them first. False unless a voice knows.
    virtual bool overwritesOutputs(int frames) const { (void)frames; return false; }
    // A render in two steps around one filter, so that the owner can run two
    // voices' filters together: beginSplitRender renders up to the filter
    // and names it with its buffers; the owner then runs the kernel's render
    // on them (BlockKernel::renderTwo with another voice's), and
    // endSplitRender renders the rest and returns what render would. An
    // empty split (no kernel) means nothing was done: the owner calls render.
    // Between the two steps the owner may begin another voice's split
    // render, nothing else of this voice's.
    struct SplitFilter {
        BlockKernel* kernel = nullptr;
        float* left = nullptr;
        float* right = nullptr;
        int frames = 0;
    };
    virtual SplitFilter beginSplitRender(AudioBlock* const* outputs, int sharedPipe, const float* gains,
                                         float* lastGains)
    {
        (void)outputs, (void)sharedPipe, (void)gains, (void)lastGains;
        return {};
    }
    virtual int endSplitRender(AudioBlock* const* outputs, int sharedPipe)
    {
        (void)outputs, (void)sharedPipe;
        return 1;
    }
    // Asks the memory system for what the next render reads, while the
    // voice before this one renders: the owner renders its voices in turn,
    // and together they are far larger than the cache. Nothing for a plain voice.
    virtual void prefetchBlock() const {}
    // Asks for what the owner's damper sweep reads of the voice (its links,
    // its key and what its damper mode reads), before the sweep walks the
    // voices' list and would wait for each in turn.
    virtual void prefetchDamperSweep() const
    {
        __builtin_prefetch(&next);
        __builtin_prefetch(&key);
    }

    VoiceBase* next = nullptr;
    VoiceBase* previous = nullptr;
    int32_t released = 0;
    int32_t startDelay = 0;
    int32_t releaseOffset = 0;
    int32_t releaseOffsetSet = 0;
    int32_t elementActive[kElements] = {};
    SoundGenerator* elementSource[kElements] = {};
    int32_t elementCount = 0;
    int32_t elementKind[kElements] = {};
    int32_t sustained = 0;
    float noteRatio = 1.0f;
    SoundGenerator* fmOscillator[kElements] = {};
    int32_t keepSources = 0;
    VoiceSourcePool* sourcePool = nullptr;
    void* companion[kElements] = {};
    int32_t fadeRemaining = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    int32_t note = 0;
    int32_t key = 0;
    int32_t keyValue = 0;
    int32_t layerValue = 0;
    // The sound the voice plays (its id in the part's keyboard display) and
    // what the renderer handed it last.
    int32_t soundId = 0;
    int32_t damperMode = 0;
    int32_t pedalEffects[2] = {};
    float blockAmount = 0.0f;
    float blockTempo = -1.0f;
    // Bit o set: the last render left output o silent, every frame it
    // rendered a zero, because no element sounded there (the owner may skip
    // adding it). Clear for a voice that does not tell.
    int32_t quietOutputs = 0;

protected:
    void clearElementTable();
};
