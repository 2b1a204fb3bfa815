#pragma once
// The pedal and studio model units: the multi-pedal with its eleven drive,
// distortion and fuzz models, the fuzz, the distortion, two compressors, the
// two-band studio equaliser, the preamp and the wah with its own compressor.
// Each is its declaration plus the few operations it overrides; the
// compressor and the wah add an output gain knob (0.75 unity) ramped over
// one block when it moves.
#include "DeclaredModelUnit.h"
#include "GainRamp.h"

// Effect type 34: eleven pedal models chosen by the "Model" menu.
class StompboxModeler : public DeclaredModelUnit {
public:
    static constexpr int kPedalCount = 11;
    static const ModelUnitDeclaration kDeclaration;

    StompboxModeler();

    // The eleven pedal hosts into slots 0 to 10 (processor types 0, 1, 2, 3,
    // 10, 12, 4, 5, 9, 8, 7), each with processor parameters 0 and 1 at 0.5,
    // set up for 2 inputs, 2 outputs at 44100 Hz. Other units use the same
    // pedal section.
    static void createPedalHosts(DspProcessorHost** slots);
};

// Effect type 35.
class FoxxyFuzz : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;
    FoxxyFuzz();
};

// Effect type 36: the unit's "Mid" and "High" drive the processor parameters
// its descriptors call "High" and "Mid"; the unit shows its own names.
class MetalzoneDistortion : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;
    MetalzoneDistortion();
};

// Effect type 39: the sustain compressor and an output "Level" of its own.
class StompComp : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;
    static constexpr int kLevel = 3;

    StompComp();
    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void getParameterDisplay(int index, char* text, float value) override;

    GainRampState levelRamp;
};

// Effect type 40: the ratio compressor; the ratio shows as 1 to 10.
class PrecisionCompressor : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;

    PrecisionCompressor();
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
};

// Effect type 41: two equaliser bands; the processor's output level is never set.
class StudioEq : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;

    StudioEq();
    void getParameterLabel(int index, char* text) override;
};

// Effect type 47: the preamp with its three voicing menus.
class SanZAmp : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;
    SanZAmp();
};

// Effect type 45: the wah followed by an embedded StompComp and a makeup gain.
// The wah follows its pedal and the envelope only (depth, speed, sync and
// polarity fixed at 0); parameters 3 to 5 are the compressor's 0 to 2.
class CryingWah : public DeclaredModelUnit {
public:
    static const ModelUnitDeclaration kDeclaration;
    static constexpr int kFirstCompressorParameter = 3;
    static constexpr int kMakeupGain = 6;

    CryingWah();
    ~CryingWah() override;

    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    void getParameterName(int index, char* text) override;

    StompComp* compressor;  // owned
    GainRampState makeupRamp;

private:
    static bool isCompressorParameter(int index);
};
