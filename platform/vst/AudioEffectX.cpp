/*
 * Connects the C function pointers of a VST effect record to a C++ plug-in object. The constructor
 * fills the record and stores the object's address in it; each entry function recovers the object
 * from that address and forwards the call to a virtual method. Requests that are not audio or
 * parameter traffic go through dispatch, which turns the untyped index, value and pointer into
 * typed arguments and the answer back into an integer. Calls in the other direction all go through
 * callHost. The record is a member of the object, so both end together when the host sends its
 * close request.
 */
#include "AudioEffectX.h"

#include <cstring>

namespace {

// Room for any text an operation writes before it is cut to the host's buffer.
constexpr int kTextRoom = 256;

// On close, dispatch runs the plug-in's close() while the object is still whole, and only then is
// it deleted. The record dies with it, so the host may not use its pointer after this call
// returns. The close request answers 1, whatever dispatch gave.
VstIntPtr dispatchEntry(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                        float number)
{
    AudioEffectX* plugin = AudioEffectX::fromEffect(effect);
    if (!plugin)
        return 0;
    const VstIntPtr result = plugin->dispatch(request, index, value, pointer, number);
    // The host's close request is its last: the plug-in goes with it.
    if (request == kPluginClose) {
        delete plugin;
        return 1;
    }
    return result;
}

void processEntry(AEffect* effect, float** inputs, float** outputs, std::int32_t frames)
{
    if (AudioEffectX* plugin = AudioEffectX::fromEffect(effect))
        plugin->process(inputs, outputs, frames);
}

void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, std::int32_t frames)
{
    if (AudioEffectX* plugin = AudioEffectX::fromEffect(effect))
        plugin->processReplacing(inputs, outputs, frames);
}

void processDoubleEntry(AEffect* effect, double** inputs, double** outputs, std::int32_t frames)
{
    if (AudioEffectX* plugin = AudioEffectX::fromEffect(effect))
        plugin->processDoubleReplacing(inputs, outputs, frames);
}

void setParameterEntry(AEffect* effect, std::int32_t index, float value)
{
    if (AudioEffectX* plugin = AudioEffectX::fromEffect(effect))
        plugin->setParameter(index, value);
}

float getParameterEntry(AEffect* effect, std::int32_t index)
{
    AudioEffectX* plugin = AudioEffectX::fromEffect(effect);
    return plugin ? plugin->getParameter(index) : 0.0f;
}

} // namespace

// At most capacity - 1 characters are copied, which leaves a byte for the zero: with capacity 8,
// "Resonance" arrives as "Resonan". A null text gives an empty string.
void copyTextForHost(char* destination, const char* text, int capacity)
{
    if (!destination || capacity <= 0)
        return;
    // The source may itself be a host's buffer without a zero inside it:
    // nothing beyond the room is read either.
    const std::size_t n = text ? strnlen(text, static_cast<std::size_t>(capacity - 1)) : 0;
    // A null text has n at 0, and memcpy must not be given a null source even for zero bytes.
    if (n)
        std::memcpy(destination, text, n);
    destination[n] = 0;
}

AudioEffectX::AudioEffectX(VstHostCallback host, std::int32_t programCount, std::int32_t parameterCount)
    : host_(host)
{
    // Clears the fields not set below, among them flags, initialDelay and the host's user pointer.
    // VstHost relies on that null to tell that a record does not yet belong to a host.
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kVstEffectMagic;
    effect_.dispatcher = dispatchEntry;
    effect_.process = processEntry;
    effect_.setParameter = setParameterEntry;
    effect_.getParameter = getParameterEntry;
    effect_.numPrograms = programCount;
    effect_.numParams = parameterCount;
    effect_.numInputs = 1;
    effect_.numOutputs = 2;
    effect_.ioRatio = 1.0f;
    // Stored as an AudioEffectX pointer, the same type fromEffect casts back to. A subclass
    // address put here instead could point elsewhere when that class has several bases.
    effect_.object = this;
    effect_.uniqueID = vstFourCharacters('N', 'o', 'I', 'd');
    effect_.version = 1;
    effect_.processReplacing = processReplacingEntry;
    effect_.processDoubleReplacing = processDoubleEntry;
}

// A subclass's own destructor has already finished when the editor is deleted here, so the
// editor's destructor cannot use subclass members of the plug-in.
AudioEffectX::~AudioEffectX()
{
    delete editor_;
    editor_ = nullptr;
    effect_.object = nullptr;
}

// Gives null for a null record, a wrong magic or a cleared object pointer; the entry functions
// then do nothing or answer 0.
AudioEffectX* AudioEffectX::fromEffect(AEffect* effect)
{
    return effect && effect->magic == kVstEffectMagic ? static_cast<AudioEffectX*>(effect->object) : nullptr;
}

void AudioEffectX::setFlag(std::int32_t bit, bool state)
{
    if (state)
        effect_.flags |= bit;
    else
        effect_.flags &= ~bit;
}

void AudioEffectX::setNumInputs(std::int32_t inputs) { effect_.numInputs = inputs; }
void AudioEffectX::setNumOutputs(std::int32_t outputs) { effect_.numOutputs = outputs; }

// Setting the editor already held keeps it alive instead of deleting it. Null removes the editor
// and clears the flag that tells the host there is one.
void AudioEffectX::setEditor(AEffEditor* editor)
{
    if (editor_ != editor)
        delete editor_;
    editor_ = editor;
    hasEditor(editor != nullptr);
}

// The base knows a name for the current program only. For another index it leaves the text
// untouched and returns false.
bool AudioEffectX::getProgramNameIndexed(std::int32_t, std::int32_t index, char* text)
{
    if (index != getProgram())
        return false;
    getProgramName(text);
    return true;
}

// The value is stored before the host is told, so a host that reads the parameter back during the
// callback gets the new one.
void AudioEffectX::setParameterAutomated(std::int32_t index, float value)
{
    setParameter(index, value);
    callHost(kHostAutomate, index, 0, nullptr, value);
}

void AudioEffectX::process(float** inputs, float** outputs, std::int32_t frames)
{
    processReplacing(inputs, outputs, frames);
}

std::int32_t AudioEffectX::getPlugCategory()
{
    return (effect_.flags & kVstFlagIsSynth) ? kVstCategorySynth : kVstCategoryUnknown;
}

// Passes the plug-in's own record so that the host can tell which plug-in is calling. Without a
// host the answer is 0, which the wrappers below turn into false, null or 0.
VstIntPtr AudioEffectX::callHost(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                                 float number)
{
    return host_ ? host_(&effect_, request, index, value, pointer, number) : 0;
}

std::int32_t AudioEffectX::getMasterVersion()
{
    return static_cast<std::int32_t>(callHost(kHostVersion));
}

// The wanted flags travel in the value argument, and the host's integer answer is the address of
// its record.
VstTimeInfo* AudioEffectX::hostTimeInfo(std::int32_t requestFlags)
{
    return reinterpret_cast<VstTimeInfo*>(callHost(kHostGetTime, 0, requestFlags));
}

std::int32_t AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<std::int32_t>(callHost(kHostGetCurrentProcessLevel));
}

bool AudioEffectX::hostUpdateDisplay() { return callHost(kHostUpdateDisplay) != 0; }
bool AudioEffectX::beginEdit(std::int32_t index) { return callHost(kHostBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(std::int32_t index) { return callHost(kHostEndEdit, index) != 0; }
bool AudioEffectX::sizeWindow(std::int32_t width, std::int32_t height)
{
    return callHost(kHostSizeWindow, width, height) != 0;
}
bool AudioEffectX::ioChanged() { return callHost(kHostIoChanged) != 0; }

// Handles one host request. Operations that produce text write into the local buffer, never
// straight into the host's, because an override does not know how little room the host gave.
VstIntPtr AudioEffectX::dispatch(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                                 float number)
{
    char text[kTextRoom];
    // Starts empty, so an operation that writes nothing, as several defaults do, still gives the
    // host a terminated empty string.
    text[0] = 0;
    char* hostText = static_cast<char*>(pointer);
    switch (request) {
    case kPluginOpen:
        open();
        return 0;
    case kPluginClose:
        close();
        return 0;
    case kPluginSetProgram:
        // Numbers outside the bank are ignored: with 4 programs, 0 to 3 pass, while -1 and 4 leave
        // the current program as it is.
        if (value >= 0 && value < effect_.numPrograms)
            setProgram(static_cast<std::int32_t>(value));
        return 0;
    case kPluginGetProgram:
        return getProgram();
    case kPluginSetProgramName:
        if (hostText) {
            // The host's name is cut to 23 characters and terminated before the plug-in reads it,
            // even if the host's buffer holds no zero.
            copyTextForHost(text, hostText, kVstProgramNameLength);
            setProgramName(text);
        }
        return 0;
    case kPluginGetProgramName:
        getProgramName(text);
        copyTextForHost(hostText, text, kVstProgramNameLength);
        return 0;
    case kPluginGetParameterLabel:
        getParameterLabel(index, text);
        copyTextForHost(hostText, text, kVstParameterTextLength);
        return 0;
    case kPluginGetParameterDisplay:
        getParameterDisplay(index, text);
        copyTextForHost(hostText, text, kVstParameterTextLength);
        return 0;
    case kPluginGetParameterName:
        getParameterName(index, text);
        copyTextForHost(hostText, text, kVstParameterTextLength);
        return 0;
    case kPluginSetSampleRate:
        setSampleRate(number);
        return 0;
    case kPluginSetBlockSize:
        setBlockSize(static_cast<std::int32_t>(value));
        return 0;
    case kPluginMainsChanged:
        // A nonzero value switches processing on and zero switches it off.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case kPluginEditorGetRect:
        if (editor_ && pointer)
            return editor_->getRect(static_cast<VstEditorRect**>(pointer)) ? 1 : 0;
        return 0;
    case kPluginEditorOpen:
        return editor_ ? (editor_->open(pointer) ? 1 : 0) : 0;
    case kPluginEditorClose:
        if (editor_)
            editor_->close();
        return 0;
    case kPluginEditorIdle:
        if (editor_)
            editor_->idle();
        return 0;
    case kPluginGetChunk:
        // A nonzero index asks for the current program alone, zero for the whole bank. The address
        // of the data goes out through the pointer and its size in bytes is the return value, so
        // the memory must stay valid after the call.
        return pointer ? getChunk(static_cast<void**>(pointer), index != 0) : 0;
    case kPluginSetChunk:
        return setChunk(pointer, static_cast<std::int32_t>(value), index != 0);
    case kPluginProcessEvents:
        return pointer ? processEvents(static_cast<VstEvents*>(pointer)) : 0;
    case kPluginCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case kPluginGetProgramNameIndexed: {
        // Here the index is the program and the value is the category, so the two swap places in
        // the call.
        const bool known = getProgramNameIndexed(static_cast<std::int32_t>(value), index, text);
        copyTextForHost(hostText, text, kVstProgramNameLength);
        return known ? 1 : 0;
    }
    case kPluginCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case kPluginConnectInput:
    // Pin connections are acknowledged but not recorded.
    case kPluginConnectOutput:
        return 1;
    case kPluginGetInputProperties:
        return pointer && getInputProperties(index, static_cast<VstPinProperties*>(pointer)) ? 1 : 0;
    case kPluginGetOutputProperties:
        return pointer && getOutputProperties(index, static_cast<VstPinProperties*>(pointer)) ? 1 : 0;
    case kPluginGetCategory:
        return getPlugCategory();
    case kPluginSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case kPluginGetEffectName: {
        const bool known = getEffectName(text);
        copyTextForHost(hostText, text, kVstEffectNameLength);
        return known ? 1 : 0;
    }
    case kPluginGetVendorString: {
        const bool known = getVendorString(text);
        copyTextForHost(hostText, text, kVstVendorTextLength);
        return known ? 1 : 0;
    }
    case kPluginGetProductString: {
        const bool known = getProductString(text);
        copyTextForHost(hostText, text, kVstProductTextLength);
        return known ? 1 : 0;
    }
    case kPluginGetVendorVersion:
        return getVendorVersion();
    case kPluginVendorSpecific:
        return vendorSpecific(index, value, pointer, number);
    case kPluginCanDo:
        return hostText ? canDo(hostText) : 0;
    case kPluginGetTailSize:
        return getTailSize();
    case kPluginIdle:
        return fxIdle();
    case kPluginGetVstVersion:
        return getVstVersion();
    case kPluginGetMidiProgramName:
        return pointer ? getMidiProgramName(index, static_cast<MidiProgramName*>(pointer)) : 0;
    case kPluginGetCurrentMidiProgram:
        // A null pointer answers -1, the same as the default for no current MIDI program, since 0
        // would name the first one.
        return pointer ? getCurrentMidiProgram(index, static_cast<MidiProgramName*>(pointer)) : -1;
    case kPluginStartProcess:
        return startProcess();
    case kPluginStopProcess:
        return stopProcess();
    case kPluginGetMidiInputChannels:
        return getNumMidiInputChannels();
    case kPluginGetMidiOutputChannels:
        return getNumMidiOutputChannels();
    // Requests without a case, such as kPluginSetProcessPrecision, are answered with 0.
    default:
        return 0;
    }
}
