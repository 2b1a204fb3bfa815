#pragma once
// SoundComponent: the per-sound processing and decision object of the groove
// player. Slice voices add their frames into its two input buffers and ask it
// for the per-hit decisions (reverse, pitch, level, timing push, rolls, jumps
// and repeats) and for the amplitude envelope; the player reads its output
// back frame by frame. It also carries a processing chain (three LFOs, four
// envelope shapes, an envelope generator, an optional synthesis filter, a
// sweep filter pair, two effect racks, level and pan) and groove settings.
//
// The racks are reached through ComponentRack, which the effect framework
// implements; a component without racks attached passes its block on.
#include "AudioBlock.h"
#include "BreakpointEnvelope.h"
#include "EnvelopeGenerator.h"
#include "GrooveSettings.h"
#include "Lfo.h"
#include "SweepFilter.h"

#include <cstdint>

class SynthFilterVariant;

// What a component asks of an effect rack.
class ComponentRack {
public:
    virtual ~ComponentRack() = default;
    virtual void setSampleRate(float rate) = 0;
    // Processes the block in place.
    virtual void processBlock(AudioBlock& block) = 0;
    // True when at least one unit of the rack runs.
    virtual bool hasActiveUnit() const = 0;
};

// A roll: the slice restarts after `frames`, each restart `factor` times
// shorter, at `level`.
struct RollDecision {
    std::int32_t on = 0;
    std::int32_t frames = 2000;
    float factor = 0.9f;
    float level = 0.5f;
};

// Envelope time of a knob 0..1 in seconds: x^5 * 10 up to 0.9, x^5 / (1 - x) above.
float envelopeTime(float knob);
// Samples at 44100 Hz.
int envelopeTimeSamples(float knob);
// The cutoff in Hz of a filter knob: x^2 * 20050 + 50.
float cutoffKnobToHz(float knob);
// The beats of synced LFO division 1..27 ("32X" .. "1/16 triplet"), and its name.
float lfoDivisionBeats(int division);
const char* lfoDivisionName(int division);
// The division of a synced rate knob: clamp(trunc(value * 27 + 0.001), 1, 27).
int lfoDivisionOfKnob(float value);

// Parameter texts, written into out (at least 32 bytes).
void lfoRateText(float value, int synced, char* out);
// The filter LFO's rate with its unit: Hz, or cycles per beat when synced.
void filterLfoRateText(float hz, int synced, float tempo, char* out);
void envelopeTimeText(float value, char* out);
void cutoffText(float value, char* out);
void filterPositionText(float value, char* out);
void semitoneText(float value, char* out);
void bipolarAmountText(float value, char* out);
void panText(float value, char* out);

class ModComponent;
class SimpleString;

class SoundComponent {
public:
    static constexpr int kBlockFrames = 128;
    static constexpr std::int32_t kNoMark = 0x7FFFFFFF;

    // With `withFilter` the component owns a synthesis filter.
    explicit SoundComponent(bool withFilter = false);
    virtual ~SoundComponent();
    SoundComponent(const SoundComponent&) = delete;
    SoundComponent& operator=(const SoundComponent&) = delete;

    // ---- what the slice voices and the player use
    // No input block; zeroes min(n, 128) frames of both buffers; frame 0; no marks.
    void clearInput(int n);
    // The samples at the current frame; 1 when a note start was marked.
    int readOutput(float* left, float* right) const;
    void markNoteStart(float levelValue);
    void markNoteEnd();
    // Marks the component (and, through it, the player) as having input this frame.
    void markInput() { hasInput = 1; }
    // Adds a frame into the input buffers at the current frame.
    void addFrame(float left, float right);

    int shouldReverse(int allow, int reuse);
    float pitchRatio(int allow, int reuse);
    void rollDecision(RollDecision* out, int allow, int reuse);
    float randomLevel(int allow, int reuse, float levelValue);
    float randomPanOffset(int allow);
    int jumpDecision(int allow);
    int repeatDecision(int allow);
    // The start knob of the random master chain's root.
    float startKnobValue() const { return root()->startKnob; }
    // The component whose random settings this one follows (itself at the top).
    const SoundComponent* root() const;
    SoundComponent* root();

    // A copy of ampShape at the sample rate, its levels set for level L.
    void fillAmpEnvelope(BreakpointEnvelope& shape, float levelValue);
    // The same for shapes 2 and 3, with a linear level term.
    void fillShape2(BreakpointEnvelope& shape, float levelValue);
    void fillShape3(BreakpointEnvelope& shape, float levelValue);
    // Rescales a shape's four timed segments to the sample rate and resets its levels.
    void rescaleShape(BreakpointEnvelope& shape) const;
    void setAmpEnvelopeTimes(float attack, float decay, float sustainTime, float release);
    void setShape2Times(float attack, float decay, float sustainTime, float release);
    void setShape3Times(float attack, float decay, float sustainTime, float release);
    void setVelocityCurve(int shapeIndex, float knob, float amount);

    void setAlwaysReverse(int on) { alwaysReverse = on; }
    void setReverseChance(float v);
    void setLoopMode(int mode) { loopModeValue = mode; }
    int loopMode() const { return loopModeValue; }
    void setOutputChannels(int i);
    void setActive(int on) { active = on; }
    void reset();
    void activate();
    void setSampleRate(float rate);

    // ---- the processing chain
    // Gives the previous output block.
    AudioBlock* setOutputTarget(AudioBlock* target);
    void setFilterPosition(float position, float resonance);
    void setLevel(float value);
    void setSendLevels(float first, float second);
    void setThirdSendLevel(float value) { sendLevel3 = value; }
    void setLevelLfoFromChain() { levelLfoMode = -5; }
    void setNote(int first, int second, int retrigger);
    // LFO set-ups: 0 filter, 1 level, 2 pan.
    void setupLfo(int which, int synced, int waveformChoice, int retrigger, float rate, float depth);
    // The synthesis filter's settings (nothing without a filter).
    void setFilterType(int type);
    void setFilterSpread(float spread);
    void setFilterDrive(float drive);
    void setFilterLevel(float value);
    void unusedSetting() {}
    // Runs the chain on `frames` frames of the block and adds the result to
    // the output (and to sendOutput at the third send level when given).
    void processBlock(int frames, AudioBlock* sendOutput);

    // ---- fields
    std::int32_t index = 0;
    Lfo filterLfo;
    Lfo levelLfo;
    Lfo panLfo;
    AudioBlock* input = nullptr;
    AudioBlock block;
    AudioBlock* outputBlock = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    std::int32_t frame = 0;
    std::int32_t leftChannel = 0;
    std::int32_t rightChannel = 1;
    std::int32_t active = 0;
    float level = 0.75f;
    float previousLevel = 0.0f;
    float pan = 0.5f;
    float previousPan = 0.0f;
    float sendLevel1 = 0.75f;
    float sendLevel2 = 0.75f;
    float sendLevel3 = 0.0f;
    BreakpointEnvelope ampShape;
    BreakpointEnvelope shape2;
    BreakpointEnvelope shape3;
    BreakpointEnvelope shape4;
    float ampVelocityKnob = 0.5f;
    float shape2VelocityKnob = 0.5f;
    float shape3VelocityKnob = 0.0f;
    float ampVelocityAmount = 1.0f;
    float shape2VelocityAmount = 1.0f;
    float shape3VelocityAmount = 1.0f;
    float tune = 0.5f;
    float fineTune = 0.5f;
    float startKnob = 0.0f;
    std::int32_t randomOn = 0;
    std::int32_t alwaysReverse = 0;
    float reverseChance = 0.0f;
    float repeatChance = 0.0f;
    float tuneChance = 0.0f;
    float tuneAmount = 0.0f;
    float tuneDownBias = 0.5f;
    float panChance = 0.0f;
    float panAmount = 0.0f;
    float panDownBias = 0.5f;
    float levelChance = 0.0f;
    float levelAmount = 0.0f;
    float levelDownBias = 0.5f;
    float rollChance = 0.0f;
    float rollRate = 0.5f;
    float rollRateSpread = 0.0f;
    float rollFactorKnob = 0.5f;
    float rollFactorSpread = 0.0f;
    float rollLevel = 1.0f;
    RollDecision cachedRoll;
    float cachedLevel = 0.0f;
    float cachedPitch = 1.0f;
    std::int32_t cachedReverse = 0;
    std::int32_t bypass = 0;
    std::int32_t filterLfoSync = 0;
    std::int32_t filterLfoRetrigger = 0;
    float filterLfoRate = 0.0f;
    std::int32_t levelLfoSync = 0;
    std::int32_t levelLfoRetrigger = 0;
    std::int32_t levelLfoMode = 0;
    float levelLfoDepth = 0.0f;
    std::int32_t panLfoSync = 0;
    std::int32_t panLfoRetrigger = 0;
    float panLfoRate = 0.0f;
    float panLfoDepth = 0.0f;
    float tempo = 120.0f;
    float filterPosition = 0.5f;
    float filterResonance = 0.0f;
    float jumpChance = 0.0f;
    SweepFilter sweepLeft;
    SweepFilter sweepRight;
    float sampleRate = 44100.0f;
    std::int32_t noteStartMark = kNoMark;
    std::int32_t noteEndMark = kNoMark;
    float noteLevel = 0.0f;
    EnvelopeGenerator ampEnvelope;
    ComponentRack* insertRack = nullptr;  // not owned; null: no rack
    ComponentRack* sendRack = nullptr;
    GrooveSettings grooveSettings;
    SoundComponent* randomMaster = nullptr;
    SoundComponent* master = nullptr;
    SynthFilterVariant* filter = nullptr;  // owned
    std::int32_t hasInput = 0;
    std::int32_t loopModeValue = 0;
    std::int32_t retriggerPending = 0;
    std::int32_t noteFirst = 0;
    std::int32_t noteSecond = 0;
    std::int32_t sweepHold = 0;  // frames the sweep filters still run after the knob returned to the centre
    std::uint8_t guardLow[5] = {0x51, 0x51, 0x51, 0x51, 0x51};
    std::uint8_t guardHigh[5] = {0x7A, 0x7A, 0x7A, 0x7A, 0x7A};

private:
    bool chanceApplies(int allow, float chance) const;
    void fillShape(const BreakpointEnvelope& source, BreakpointEnvelope& shape, float knob, float amount,
                   float levelTerm) const;
    AudioBlock sendBlock;
};

// A node of a component tree: its children render into the node's mix
// block, which becomes the component's input; the component's chain then
// adds its block to the output given by the parent.
class ComponentNode {
public:
    static constexpr int kMaxChildren = 16;

    explicit ComponentNode(SoundComponent* soundComponent = nullptr);
    ComponentNode(const ComponentNode&) = delete;
    ComponentNode& operator=(const ComponentNode&) = delete;

    // False when the node is full or the child would become its own ancestor.
    bool addChild(ComponentNode* child);
    bool removeChild(ComponentNode* child);
    bool isAncestorOf(const ComponentNode* node) const;
    // Renders the children into the mix block, then the component into
    // output (and its send into sendOutput when given).
    void render(int frames, AudioBlock* output, AudioBlock* sendOutput);
    // Moves every child whose component follows a master onto the master's
    // node among `nodes`; each move that fails appends a line to `report`.
    // Gives the number of failures.
    int moveFollowersToMasters(ComponentNode* const* nodes, int nodeCount, const ModComponent& pool,
                               SimpleString& report);

    SoundComponent* component = nullptr;
    ComponentNode* parent = nullptr;
    ComponentNode* children[kMaxChildren] = {};
    int childCount = 0;
    AudioBlock mixBlock;
    AudioBlock sendBlock;
};
