/*
 * Plays the host's side of the VST interface: it loads a plug-in module, drives it through its
 * effect record and answers its callbacks. load finds the entry point and start calls it, after
 * which the record's user pointer leads each callback back to this object. startPlaying then
 * prepares the plug-in for processReplacing and the event calls, and unload switches it off and
 * closes it. Callbacks land in answer, which replies from the host's settings and records
 * automation, edits, display updates and idle requests.
 */
#include "VstHost.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

// The host whose plug-in is being started: the plug-in asks the host for its
// version before there is a record to find the host by.
thread_local VstHost* startingHost = nullptr;

} // namespace

// The transport starts at 120 beats per minute in 4/4, with the flags marking tempo, time
// signature, quarter-note position and bar start as valid; the positions themselves begin at 0.
VstHost::VstHost()
{
    std::memset(&timeInfo, 0, sizeof timeInfo);
    timeInfo.sampleRate = sampleRate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid | kVstBarsValid;
}

VstHost::~VstHost() { unload(); }

VstIntPtr VstHost::hostEntry(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value,
                             void* pointer, float number)
{
    // While the entry point runs, the record is missing or has no user pointer yet, so the
    // starting host answers. That fallback is per thread and reaches only callbacks made on the
    // thread that called start.
    VstHost* host = effect && effect->user ? static_cast<VstHost*>(effect->user) : startingHost;
    return host ? host->answer(effect, request, index, value, pointer, number) : 0;
}

bool VstHost::start(VstPluginMainProc entry)
{
    error_.clear();
    if (!entry) {
        error_ = "no entry point";
        return false;
    }
    startingHost = this;
    AEffect* effect = entry(hostEntry);
    startingHost = nullptr;
    if (!effect) {
        error_ = "the plug-in refused to start";
        return false;
    }
    if (effect->magic != kVstEffectMagic) {
        error_ = "the plug-in's record has no VST magic";
        return false;
    }
    // Callbacks find this host through the user pointer from here on, so it is set before any
    // request is sent to the plug-in.
    effect->user = this;
    effect_ = effect;
    return true;
}

// Whatever was loaded before is unloaded first, even if the new module then fails to open. On
// failure error_ holds the reason.
bool VstHost::load(const char* modulePath)
{
    unload();
    module_ = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* why = dlerror();
        error_ = std::string("cannot open module: ") + (why ? why : modulePath);
        return false;
    }
    void* symbol = dlsym(module_, "VSTPluginMain");
    // Falls back to the older entry name "main" that some VST modules export.
    if (!symbol)
        symbol = dlsym(module_, "main");
    if (!symbol) {
        error_ = "the module exports no VSTPluginMain";
        dlclose(module_);
        module_ = nullptr;
        return false;
    }
    VstPluginMainProc entry;
    // Copies the bits because C++ does not guarantee a direct cast from an object pointer to a
    // function pointer.
    std::memcpy(&entry, &symbol, sizeof entry);
    if (!start(entry)) {
        const std::string why = error_;
        unload();
        error_ = why;
        return false;
    }
    return true;
}

// Does nothing for a part that is absent, so it can be called repeatedly and after a failed load.
void VstHost::unload()
{
    if (effect_) {
        AEffect* effect = effect_;
        // Cleared before the last two requests, so a dispatch through this host made from a
        // callback meanwhile answers 0 instead of reaching a closing plug-in.
        effect_ = nullptr;
        effect->dispatcher(effect, kPluginMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, kPluginClose, 0, 0, nullptr, 0.0f);
    }
    // The module goes last because the plug-in's code, including its close handling, lives in it.
    if (module_) {
        dlclose(module_);
        module_ = nullptr;
    }
}

VstIntPtr VstHost::dispatch(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer, float number)
{
    return effect_ ? effect_->dispatcher(effect_, request, index, value, pointer, number) : 0;
}

std::string VstHost::textRequest(std::int32_t request, std::int32_t index, int room)
{
    // A guard beyond the room the interface gives: a plug-in that writes past
    // it is caught by the check below instead of corrupting the stack.
    char text[512];
    std::memset(text, 0, sizeof text);
    dispatch(request, index, 0, text, 0.0f);
    // Cuts the answer to the interface's length: with a room of 8, at most 7 characters are
    // returned.
    text[room - 1] = 0;
    return text;
}

std::string VstHost::effectName() { return textRequest(kPluginGetEffectName, 0, kVstEffectNameLength); }
std::string VstHost::vendorString() { return textRequest(kPluginGetVendorString, 0, kVstVendorTextLength); }
std::string VstHost::productString() { return textRequest(kPluginGetProductString, 0, kVstProductTextLength); }
std::string VstHost::parameterName(std::int32_t index)
{
    return textRequest(kPluginGetParameterName, index, kVstParameterTextLength);
}
std::string VstHost::parameterDisplay(std::int32_t index)
{
    return textRequest(kPluginGetParameterDisplay, index, kVstParameterTextLength);
}

// The sample rate and block size are sent before the mains go on, so the plug-in knows both when
// it resumes.
void VstHost::startPlaying(float rate, std::int32_t frames)
{
    sampleRate = rate;
    blockSize = frames;
    timeInfo.sampleRate = rate;
    dispatch(kPluginOpen);
    dispatch(kPluginSetSampleRate, 0, 0, nullptr, rate);
    dispatch(kPluginSetBlockSize, 0, frames);
    dispatch(kPluginMainsChanged, 0, 1);
}

void VstHost::processReplacing(float** inputs, float** outputs, std::int32_t frames)
{
    if (effect_ && effect_->processReplacing)
        effect_->processReplacing(effect_, inputs, outputs, frames);
}

VstIntPtr VstHost::processEvents(VstEvents* events)
{
    return dispatch(kPluginProcessEvents, 0, 0, events);
}

// The event and its list live on this stack frame, so a plug-in that needs them later must copy
// them during the call.
VstIntPtr VstHost::sendMidi(int status, int data1, int data2, std::int32_t deltaFrames)
{
    VstMidiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiEventType;
    e.byteSize = sizeof e;
    e.deltaFrames = deltaFrames;
    // Values above 127 keep their bits in a char: status 0x90 may read as -112, but its byte is
    // still 0x90.
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    // Lays out a list header followed by one event pointer, matching the start of VstEvents for a
    // count of 1.
    struct {
        std::int32_t numEvents;
        std::intptr_t reserved;
        VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<VstEvent*>(&e)}};
    return processEvents(reinterpret_cast<VstEvents*>(&list));
}

VstIntPtr VstHost::answer(AEffect*, std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                          float number)
{
    switch (request) {
    case kHostVersion:
        return hostVersion;
    case kHostAutomate:
        automations.push_back({index, number});
        return 1;
    case kHostGetTime:
        lastTimeRequest = static_cast<std::int32_t>(value);
        // Hands out the address of the host's own record, not a copy, with its flags as they
        // stand; the requested mask is only remembered.
        return timeInfoAvailable ? reinterpret_cast<VstIntPtr>(&timeInfo) : 0;
    case kHostGetSampleRate:
        // The answer is an integer, so a fraction is dropped: 44100.5 becomes 44100.
        return static_cast<VstIntPtr>(sampleRate);
    case kHostGetBlockSize:
        return blockSize;
    case kHostGetCurrentProcessLevel:
        return processLevel;
    case kHostUpdateDisplay:
        ++displayUpdates;
        return 1;
    case kHostNeedIdle:
        ++idleRequests;
        return suppliesIdle ? 1 : 0;
    case kHostBeginEdit:
        beginEdits.push_back(index);
        return 1;
    case kHostEndEdit:
        endEdits.push_back(index);
        return 1;
    case kHostGetProductString:
        if (pointer)
            std::snprintf(static_cast<char*>(pointer), kVstProductTextLength, "%s", productName.c_str());
        return 1;
    case kHostCanDo:
        return pointer && (std::strcmp(static_cast<const char*>(pointer), "sendVstTimeInfo") == 0 ||
                           std::strcmp(static_cast<const char*>(pointer), "sendVstEvents") == 0 ||
                           std::strcmp(static_cast<const char*>(pointer), "sendVstMidiEvent") == 0)
                   ? 1
                   : 0;
    default:
        return 0;
    }
}
