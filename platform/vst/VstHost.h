#pragma once
// A small VST 2.4 host: loads a module (or takes an entry point linked into the
// same program), answers the plug-in's requests from settings the caller
// controls (version, sample rate, block size, time record, process level) and
// records what the plug-in reports (automation, edit gestures, display
// updates). The renderer and the tests drive plug-ins through it.
#include "VstAbi.h"

#include <string>
#include <vector>

class VstHost {
public:
    struct Automation {
        std::int32_t index;
        float value;
    };

    VstHost();
    ~VstHost();
    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    // Opens a module file and starts its plug-in through "VSTPluginMain" (or
    // "main"). False with a message in error() when the file, the entry point
    // or the plug-in's record is missing.
    bool load(const char* modulePath);
    // Starts a plug-in through an entry point of this program.
    bool start(VstPluginMainProc entry);
    // Closes the plug-in and the module.
    void unload();

    AEffect* effect() const { return effect_; }
    const std::string& error() const { return error_; }

    VstIntPtr dispatch(std::int32_t request, std::int32_t index = 0, VstIntPtr value = 0, void* pointer = nullptr,
                       float number = 0.0f);
    // The plug-in's texts through their requests (empty when it answers nothing).
    std::string effectName();
    std::string vendorString();
    std::string productString();
    std::string parameterName(std::int32_t index);
    std::string parameterDisplay(std::int32_t index);
    // Open, sample rate, block size and resume, as hosts do before playing.
    void startPlaying(float sampleRate, std::int32_t blockSize);
    void processReplacing(float** inputs, float** outputs, std::int32_t frames);
    VstIntPtr processEvents(VstEvents* events);
    // One short MIDI message as a list of one event, as a host passes what it plays.
    VstIntPtr sendMidi(int status, int data1, int data2, std::int32_t deltaFrames = 0);

    // What the host answers.
    std::int32_t hostVersion = kVstVersion2400;
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 512;
    std::int32_t processLevel = 1;  // 4 is offline
    bool timeInfoAvailable = true;
    VstTimeInfo timeInfo;
    std::string productName = "Brastel Host";
    // Whether the host promises idle calls when the plug-in asks for them.
    bool suppliesIdle = true;

    // What the plug-in reported.
    std::vector<Automation> automations;
    std::vector<std::int32_t> beginEdits;
    std::vector<std::int32_t> endEdits;
    int displayUpdates = 0;
    // The plug-in's requests for idle calls.
    int idleRequests = 0;
    // The flags of the last time request.
    std::int32_t lastTimeRequest = 0;

    VstIntPtr answer(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                     float number);

private:
    static VstIntPtr hostEntry(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value,
                               void* pointer, float number);
    std::string textRequest(std::int32_t request, std::int32_t index, int room);

    void* module_ = nullptr;
    AEffect* effect_ = nullptr;
    std::string error_;
};
