#pragma once
// The base of the modelled effect units (pedals, chorus, phaser and vibrato
// models, amplifiers, impulse units): up to 13 processors, each in a
// DspProcessorHost, of which the current model processes. A change of model
// fades the sound out, exchanges the model with a reset of every processor at
// the bottom, and fades in again, so that it does not click. A unit that has
// processed nothing since its last reset (construction, a new rate, reset)
// changes model at once: nobody has heard it, so there is nothing to fade.
// Whether a change fades thus depends only on the audio the unit processed,
// never on when the calls come. Unit parameters reach the processors through
// the index mapping each model unit answers, and the texts come from the
// processors' own parameter tables.
//
// Threads: setParameter runs on the engine's threads, processChannels on the
// audio thread. A model change is published lock-free: the request's model is
// stored first, then a request counter is raised with release order; the
// audio thread picks the request up with acquire order and runs the fade
// itself, so it never sees a half-written request and a newer request restarts
// the fade-out from full gain.
#include "EffectUnit.h"
#include "GrowableArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class DspProcessorHost;
class SimpleString;

class ModelEffectUnit : public EffectUnit {
public:
    static constexpr int kMaxModels = 13;
    // Fade gain change per sample.
    static constexpr float kRampStep = 0.0003f;

    explicit ModelEffectUnit(int numParams);
    ~ModelEffectUnit() override;

    // ---- replaced operations
    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    void reset() override;
    // Also gives every host min(mode, 2) side-chain inputs.
    void setProcessingMode(int mode) override;
    // Meter 0 of the current model's processor.
    float getMeterValue() override;

    // ---- appended operations
    virtual void setProgramName(const char* text);
    virtual void getProgramName(char* text);
    virtual int getVendorVersion();  // 1000
    // The current model processes, without the fade.
    virtual void processDirect(float* const* inputs, float* const* outputs, int frames);
    virtual bool getVendorText(char* text);
    virtual int getProductText(char* text);
    // The unit parameter that drives the processors' channel link; -1 for none.
    virtual int getChannelLinkParameter();
    // A choice parameter's stored step k (of 50 per unit) as k / (choices - 1).
    virtual float mapValue(int index, float value);
    virtual int isChoiceParameter(int index) = 0;
    // Choice texts of a choice parameter; an empty text ends the list.
    virtual void getChoiceText(int index, int choice, SimpleString& text) = 0;
    // The processor parameter of unit parameter `index` under host `model`, or
    // kNotPassed, kSelectsModel, kShownAsValue. The base answers index.
    virtual int getProcessorParameter(int index, int model);
    // The first unit parameter that selects the model; -1 when none.
    virtual int findModelParameter();

    static constexpr int kNotPassed = -1;
    static constexpr int kSelectsModel = -2;
    static constexpr int kShownAsValue = -3;

    // ---- state
    // The host that processes; written by the audio thread at the exchange.
    std::atomic<int32_t> currentModel{0};
    // The model asked for by the last request.
    std::atomic<int32_t> pendingModel{0};
    // Raised (release) by every model-change request.
    std::atomic<uint32_t> switchRequests{0};
    // Set by the audio thread once a call has processed frames; cleared by
    // reset and a new rate. A request taken while it is clear skips the fade.
    std::atomic<bool> playedSinceReset{false};

    // Reset on every model change; not read by this class (engine threads only).
    char switchText[64] = {};
    int32_t switchCounter = 1;
    GrowableArray switchEntries{32};

    // Audio thread only.
    bool fading = false;
    float rampTarget = 1.0f;
    float rampStep = kRampStep;
    float rampGain = 1.0f;
    float rampStepBase = kRampStep;
    float rampStepDivisor = 1.0f;
    bool useStepDivisor = false;

    // Owned; the used ones are the first, a null host ends them.
    DspProcessorHost* hosts[kMaxModels] = {};
    char programName[32] = {};
    // Held by subclasses while they exchange processor data (impulses).
    std::mutex mutex;

    // True while a request waits for the audio thread.
    bool switchPending() const { return switchRequests.load(std::memory_order_acquire) != seenRequests_; }

protected:
    // The hosts in use: 0, 1, ... up to the first null one.
    int usedHostCount() const;
    // The processor's real value of unit parameter index (query only).
    float processorValue(int processorIndex, int index);

private:
    void takeSwitchRequest();
    float rampMagnitude() const;

    uint32_t seenRequests_ = 0;
};
