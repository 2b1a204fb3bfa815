#pragma once
// Effect type 18, "Dedov Adi": a guitar amplifier shaped like a small plug-in
// with seven programs. The sound of six amplifiers, each recorded on and off
// the microphone axis, comes from twelve impulses in the impulse folder
// "Smoke" (the n-th file by name is impulse n), convolved by the rack's
// convolution processor at a level of its own per impulse. Around it: an
// input stage (optional soft clip, a drive limiter with one envelope for
// both sides), a cabinet notch, three peaking bands and a presence filter,
// and a master gain (0.5 unity).
//
// SmokeAmpCore is the DSP; SmokeAmp the unit with its parameters, texts and
// programs. The two choice parameters arrive in the host's encoding (choice
// k as k / 50); the unit keeps them as fractions of their lists (k / 5 and
// k / 3), which the core reads, and the programs keep the host's encoding,
// so that applying a program selects what was set.
//
// Threads: parameters are set from any thread and rewrite the core's values
// and coefficients in place (single atomics); the convolution host, its
// level included, is used only inside the impulse slot's busy protocol, and
// processing never waits. Only the destructor waits, for a load to end.
#include "ImpulseLoader.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>

class DspProcessorHost;

class SmokeAmpCore final {
public:
    enum Parameter { kHead, kCabinet, kMicrophone, kAmplifier, kEqualiser, kPresence,
                     kBass, kMiddle, kTreble, kDrive, kInput, kParameterCount };
    enum SectionIndex { kBassSection, kMiddleSection, kTrebleSection, kCabinetSection, kSectionCount };
    enum SectionKind { kNotch, kPeaking };
    static constexpr int kImpulseCount = 12;
    // The convolver's "Level" per impulse (0..1 over -20..+20 dB).
    static const float kImpulseLevels[kImpulseCount];
    static constexpr const char* kFolderName = "Smoke";

    // A filter section: the cookbook's six coefficients, the five used ones
    // divided by a0, and per channel x, x1, x2, y, y1, y2.
    struct Section {
        double raw[6] = {};
        std::atomic<double> b0{1.0}, b1{0.0}, b2{0.0}, a1{0.0}, a2{0.0};
        double state[2][6] = {};
    };

    // The rate (44100 for 0); looks for the "Smoke" folder once.
    explicit SmokeAmpCore(float rate);
    virtual ~SmokeAmpCore();
    SmokeAmpCore(const SmokeAmpCore&) = delete;
    SmokeAmpCore& operator=(const SmokeAmpCore&) = delete;

    // value clamped to 0..1; an index outside the core's changes nothing.
    virtual void setParameter(int index, float value);
    // The stored values of cabinet, microphone and presence to input; else 0.
    virtual float getParameter(int index);
    // Replacing, two channels, any length (inputs and outputs may be one).
    virtual void process(const float* const* inputs, float* const* outputs, int frames);
    virtual float inputStage(int channel, float sample);
    // Through the convolution host in place, when the slot's flag is free.
    virtual void convolutionStage(float* const* block, int frames);
    virtual float toneStage(int channel, float sample);
    virtual void designSection(int kind, int section, double frequency, double gainDb, double q);
    virtual float runSection(int channel, int section, float sample);

    void reset();
    void setSampleRate(float rate);

    bool impulseFolderPresent = false;
    DspProcessorHost* host = nullptr;  // owned; null without the folder
    ImpulseLoader loader;
    Section sections[kSectionCount];
    int64_t sampleRate = 44100;
    std::atomic<bool> cabinetOn{false};
    double presenceState[2][2] = {};
    // Core values (the setters' thread writes, processing reads).
    std::atomic<float> headOn{0.0f}, eqOn{0.0f}, cabinetValue{0.0f}, micOffAxis{0.0f}, ampValue{0.0f},
        presenceCoefficient{0.0f}, bassDb{0.0f}, middleDb{0.0f}, trebleDb{0.0f}, drive{0.0f}, inputValue{0.0f};
    float driveEnvelope = 0.0f;
    std::atomic<float> driveFloor{0.0f}, driveMakeup{1.0f};

private:
    // The cabinet notch of the stored cabinet value (off for choice 0).
    void designCabinet();
    int cabinetChoice() const;
    // The convolver's level, applied by whoever holds the slot's flag.
    void setConvolverLevel(float level);
    void applyPendingLevel();

    std::atomic<float> pendingLevel_{-1.0f};
};

class SmokeAmp : public RackUnit {
public:
    static constexpr int kPrograms = 7;
    static constexpr int kWorkFrames = 4096;
    enum Place { kAmpHead, kAmplifiers, kMicPosition, kCabinets, kInput, kDrive, kMaster, kEq,
                 kBass, kMiddle, kTreble, kPresence, kPlaces };

    SmokeAmp();
    ~SmokeAmp() override;

    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;
    // Replacing: the core into the outputs, times 2 x Master. Accumulating:
    // the core into the work buffers (in pieces of kWorkFrames), 2 x Master
    // times that added to the outputs.
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // The body of both process forms (replacing 1 or 0).
    void processWithMode(float* const* inputs, float* const* outputs, int frames, int replacing)
    {
        processSamples(inputs, outputs, frames, replacing);
    }

    SmokeAmpCore core;

protected:
    void applyParameter(int index, float value) override;
    float programEntry(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;

private:
    float work_[2][kWorkFrames] = {};
};
