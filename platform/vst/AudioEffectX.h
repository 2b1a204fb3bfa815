#pragma once
// A small plug-in base over the VST 2.4 binary interface: it fills the effect
// record, turns each host request into a call of a virtual operation with a
// neutral default, and wraps the host requests a plug-in makes. Texts for the
// host are written into a local buffer first and copied into the host's buffer
// bounded by the length the interface gives that buffer, so a long name is cut
// instead of overrunning the host's memory.
#include "VstAbi.h"
#include "VstProgramRecords.h"

#include <cstdint>

// The window of a plug-in, as far as the host drives it.
class AEffEditor {
public:
    virtual ~AEffEditor() = default;
    virtual bool getRect(VstEditorRect** rect) = 0;
    virtual bool open(void* parentWindow) = 0;
    virtual void close() = 0;
    virtual void idle() {}
};

class AudioEffectX {
public:
    AudioEffectX(VstHostCallback host, std::int32_t programCount, std::int32_t parameterCount);
    virtual ~AudioEffectX();

    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;

    AEffect* getAeffect() { return &effect_; }
    static AudioEffectX* fromEffect(AEffect* effect);

    // ---- set-up of the effect record
    virtual void setNumInputs(std::int32_t inputs);
    virtual void setNumOutputs(std::int32_t outputs);
    void setUniqueID(std::int32_t id) { effect_.uniqueID = id; }
    void setInitialDelay(std::int32_t frames) { effect_.initialDelay = frames; }
    void programsAreChunks(bool state = true) { setFlag(kVstFlagProgramChunks, state); }
    void canProcessReplacing(bool state = true) { setFlag(kVstFlagCanReplacing, state); }
    void isSynth(bool state = true) { setFlag(kVstFlagIsSynth, state); }
    void hasEditor(bool state = true) { setFlag(kVstFlagHasEditor, state); }
    void noTail(bool state = true) { setFlag(kVstFlagNoSoundInStop, state); }
    std::int32_t numInputs() const { return effect_.numInputs; }
    std::int32_t numOutputs() const { return effect_.numOutputs; }
    std::int32_t numParams() const { return effect_.numParams; }
    std::int32_t numPrograms() const { return effect_.numPrograms; }
    float getSampleRate() const { return sampleRate_; }
    std::int32_t getBlockSize() const { return blockSize_; }
    AEffEditor* getEditor() const { return editor_; }
    // The base owns the editor it is given and deletes it with itself.
    void setEditor(AEffEditor* editor);

    // ---- requests from the host, with their defaults
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setProgram(std::int32_t program) { currentProgram_ = program; }
    virtual std::int32_t getProgram() { return currentProgram_; }
    virtual void setProgramName(const char*) {}
    virtual void getProgramName(char* text) { text[0] = 0; }
    virtual bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text);
    virtual bool copyProgram(std::int32_t) { return false; }
    virtual void getParameterLabel(std::int32_t, char* text) { text[0] = 0; }
    virtual void getParameterDisplay(std::int32_t, char* text) { text[0] = 0; }
    virtual void getParameterName(std::int32_t, char* text) { text[0] = 0; }
    virtual void setParameter(std::int32_t, float) {}
    virtual float getParameter(std::int32_t) { return 0.0f; }
    // setParameter, then the host hears the value as automation.
    virtual void setParameterAutomated(std::int32_t index, float value);
    virtual bool canParameterBeAutomated(std::int32_t) { return true; }
    virtual void setSampleRate(float rate) { sampleRate_ = rate; }
    virtual void setBlockSize(std::int32_t frames) { blockSize_ = frames; }
    virtual std::int32_t getChunk(void**, bool) { return 0; }
    virtual std::int32_t setChunk(void*, std::int32_t, bool) { return 0; }
    virtual std::int32_t processEvents(VstEvents*) { return 0; }
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t frames) = 0;
    virtual void process(float** inputs, float** outputs, std::int32_t frames);
    virtual void processDoubleReplacing(double**, double**, std::int32_t) {}
    virtual bool getInputProperties(std::int32_t, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(std::int32_t, VstPinProperties*) { return false; }
    virtual std::int32_t getPlugCategory();
    virtual bool setBypass(bool) { return false; }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual std::int32_t getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(std::int32_t, VstIntPtr, void*, float) { return 0; }
    virtual std::int32_t canDo(const char*) { return 0; }
    virtual std::int32_t getTailSize() { return 0; }
    virtual std::int32_t fxIdle() { return 0; }
    virtual std::int32_t getVstVersion() { return kVstVersion2400; }
    virtual std::int32_t getMidiProgramName(std::int32_t, MidiProgramName*) { return 0; }
    virtual std::int32_t getCurrentMidiProgram(std::int32_t, MidiProgramName*) { return -1; }
    virtual std::int32_t startProcess() { return 0; }
    virtual std::int32_t stopProcess() { return 0; }
    virtual std::int32_t getNumMidiInputChannels() { return 0; }
    virtual std::int32_t getNumMidiOutputChannels() { return 0; }

    // ---- requests to the host (0 or null without a host)
    std::int32_t getMasterVersion();
    // The host's time record for the flags asked, or null when it gives none.
    VstTimeInfo* hostTimeInfo(std::int32_t requestFlags);
    std::int32_t getCurrentProcessLevel();
    bool hostUpdateDisplay();
    // The host hears that the user starts and ends changing a parameter.
    virtual bool beginEdit(std::int32_t index);
    virtual bool endEdit(std::int32_t index);
    bool sizeWindow(std::int32_t width, std::int32_t height);
    bool ioChanged();
    VstIntPtr callHost(std::int32_t request, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                       float number = 0.0f);

    // The host's single entry into the plug-in: one request to the operations above.
    virtual VstIntPtr dispatch(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                               float number);

protected:
    AEffect effect_;
    VstHostCallback host_;
    AEffEditor* editor_ = nullptr;
    float sampleRate_ = 44100.0f;
    std::int32_t blockSize_ = 1024;
    std::int32_t currentProgram_ = 0;

private:
    void setFlag(std::int32_t bit, bool state);
};

// Copies `text` into a host buffer of `capacity` bytes, cut to fit, always
// zero-terminated (nothing for a null buffer or no room).
void copyTextForHost(char* destination, const char* text, int capacity);
