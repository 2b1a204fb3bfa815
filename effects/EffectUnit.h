#pragma once
// The base of every effect that can sit in a slot of an effects rack: a small
// plug-in-like object with programs, up to 15 normalised parameters (0 to 1), a
// sample rate, a block size, the host tempo and the kind of tail it rings on
// with. The rack processes audio, sets and reads parameters and asks for texts
// through the virtual operations below; derived units append their own.
//
// Text operations write into the caller's buffer, which holds kEffectTextSize
// bytes; every text written here fits it.
#include <atomic>
#include <cstdint>

struct AudioBlock;
class ParameterHost;
class XmlElement;

constexpr int kEffectTextSize = 64;
constexpr int kMaxEffectParameters = 15;

// Process-wide: non-zero while the host renders offline (set from the host's
// answer; effect units may choose costlier paths then).
extern std::atomic<int> effectOfflineFlag;

class EffectUnit {
public:
    EffectUnit(int numPrograms, int numParams);
    explicit EffectUnit(int numParams);
    virtual ~EffectUnit();

    EffectUnit(const EffectUnit&) = delete;
    EffectUnit& operator=(const EffectUnit&) = delete;

    // Counts stored, program 0, tail 0, then through the setters: block size
    // 4096, parameters cleared, rate 44100, tempo 120; processing mode 0.
    void reinitialise(int numPrograms, int numParams);

    // ---- virtual operations, in table order
    // The two processing defaults call each other: a unit overrides one.
    // In place on the block's channels (a one-channel block is its own right).
    virtual void processBlock(AudioBlock& block);
    // Through a two-channel block, in pieces of at most 128 frames.
    virtual void processChannels(float* const* inputs, float* const* outputs, int frames);
    virtual void setSampleRate(float rate);
    virtual float getSampleRate();
    // FLT_MIN as value means the current value; three decimals.
    virtual void getParameterDisplay(int index, char* text, float value);
    virtual void getParameterLabel(int index, char* text);
    virtual void setParameter(int index, float value);
    // The text's hexadecimal digits as the bits of the parameter's float.
    virtual void setParameterFromHex(int index, const char* text);
    virtual float getParameter(int index);
    // The unit's own XML beside its parameters (impulse choices and the like):
    // reads or writes it on the slot's element; answers 1 when it did. The base
    // has none and answers 0. (Also known as getIntegerInfo.)
    virtual int transferExtraState(XmlElement& element, int extra, bool writing);
    virtual int getEffectName(char* text);
    virtual void getParameterName(int index, char* text);
    virtual void setTempo(float bpm);
    virtual void reset();
    virtual void setCapabilityA();
    virtual void setCapabilityB();
    virtual int getBlockSize();
    virtual void setBlockSize(int size);
    virtual void setParameterAutomated(int index, float value);
    virtual int getTailKind();
    virtual void setProcessingMode(int mode);
    virtual void spareHookA();
    virtual void spareHookB();
    virtual float getMeterValue();
    virtual void setTailKind(int kind);

    // ---- binding to the engine's parameters
    // The unit's parameter 0 is engine parameter firstParameter of host.
    void bindParameterHost(ParameterHost* host, int firstParameter);
    ParameterHost* parameterHost() const { return host_; }
    int firstEngineParameter() const { return firstEngineParameter_; }
    // Sets unit parameter localIndex through the engine (so that the engine
    // stores, notifies and records it); false without a bound host.
    bool setBlockParameter(int localIndex, float value);

    // ---- shared texts and tempo helpers
    // "%7d" below 100000000, else " Huge!  ".
    static void formatInteger(long value, char* text);
    static void formatFloat(char* text, float value);
    // "%.3f" of 20 log10(gain); "   -inf   " for gain <= 0.
    static void formatDecibels(char* text, float gain);
    // sync 0: knob x 15 Hz; else the rate of one of 27 note values at tempo.
    static float syncedRate(int sync, float knob, float tempo);
    static void formatRate(int sync, char* text, float knob);
    // mix clamped to 0..1; wet 1 - (1 - mix)^2, dry 1 - mix^2.
    static void mixGains(float mix, float& wet, float& dry);
    // Index 1..27 of the note-value table that a knob selects.
    static int noteValueIndex(float knob);

    int32_t numPrograms;
    int32_t curProgram = 0;
    float sampleRate = 44100.0f;
    int32_t processingMode = 0;
    int32_t numParams;
    float params[kMaxEffectParameters] = {};
    float tempo = 120.0f;
    int32_t blockSize = 4096;
    // 0 none, 1 a tail that dies away, 2 a tail that may not end.
    int32_t tailKind = 0;

private:
    bool indexInRange(int index) const { return index >= 0 && index < numParams && index < kMaxEffectParameters; }

    ParameterHost* host_ = nullptr;
    int firstEngineParameter_ = 0;
};
