#pragma once
// The product's plug-in: the mapped instrument with the product's master made
// on first use, its output names and product strings, state through chunks
// (with the editor refreshed after a restore), and the sub-pools and settings
// the product needs before any master exists.
#include "VstEngineAdaptor.h"

#include <mutex>

class VexoPlugin : public VstMappedInstrument {
public:
    static constexpr std::int32_t kOutputCount = 16;
    static constexpr std::int32_t kUniqueId = vstFourCharacters('V', 'e', 'x', 'o');
    // The host's mouse-wheel message: 'stCA' with 'Whee', the distance as the float.
    static constexpr std::int32_t kWheelIndex = vstFourCharacters('s', 't', 'C', 'A');
    static constexpr VstIntPtr kWheelValue = vstFourCharacters('W', 'h', 'e', 'e');

    explicit VexoPlugin(VstHostCallback host);
    // The editor first, then the master; the last plug-in of the process
    // also ends the thread pool's workers, so that a host that closes every
    // instance (and may unload the module) finds nothing of it running.
    ~VexoPlugin() override;
    static int liveInstances();

    // The master, made once (whichever thread asks first) and kept.
    DadudOzuduv* getEngine() override;

    void setSampleRate(float rate) override;
    void setBlockSize(std::int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t frames) override;
    std::int32_t processEvents(VstEvents* events) override;
    void setProgram(std::int32_t) override {}
    void setProgramName(const char*) override {}
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text) override;
    bool copyProgram(std::int32_t destination) override;
    std::int32_t getChunk(void** data, bool isPreset) override;
    std::int32_t setChunk(void* data, std::int32_t size, bool isPreset) override;
    void setNumOutputs(std::int32_t outputs) override;
    bool getOutputProperties(std::int32_t index, VstPinProperties* properties) override;
    bool getEffectName(char* text) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    std::int32_t canDo(const char* text) override;
    std::int32_t getMidiProgramName(std::int32_t channel, MidiProgramName* record) override;
    std::int32_t getCurrentMidiProgram(std::int32_t channel, MidiProgramName* record) override;
    VstIntPtr vendorSpecific(std::int32_t index, VstIntPtr value, void* pointer, float number) override;

    // Around a state restore made by a wrapper of this class; nothing here.
    virtual void restoreBegin() {}
    virtual void restoreEnd() {}

protected:
    // The product's master; a test plug-in makes its own.
    virtual DadudOzuduv* makeMaster();

private:
    // The shared settings from the product data folder's "Defaults/User Settings.xml".
    void loadUserSettings();

    std::once_flag masterOnce_;
};

// The effect record of a new plug-in for a host, with its master made and
// resumed; null when the host answers version 0 (what the module's entry does).
// The second form makes the plug-in with `make`.
AEffect* startVexoPlugin(VstHostCallback host);
AEffect* startVexoPlugin(VstHostCallback host, VexoPlugin* (*make)(VstHostCallback host));
