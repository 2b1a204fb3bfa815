#include "VexoPlugin.h"

#include "DadudOzuduv.h"
#include "PluginEditor.h"
#include "PluginEditorBase.h"
#include "SenderControls.h"
#include "SoundSourceLoadCount.h"
#include "render/LoadCountRequest.h"
#include "ThreadPool.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

const char kProductName[] = "Brastel";
const char kVendorName[] = "Quillmont";

std::atomic<int> pluginsAlive{0};

} // namespace

VexoPlugin::VexoPlugin(VstHostCallback host) : VstMappedInstrument(host, 1, kHostParameterCount)
{
    pluginsAlive.fetch_add(1, std::memory_order_acq_rel);
    // Streaming jobs get their own threads so that loads never wait behind them.
    ThreadPool::configureSubPool(1, 24, "Streaming", 2);
    ThreadPool::configureSubPool(0, 12, "General Purpose", 1);
    loadUserSettings();

    setNumInputs(0);
    setNumOutputs(kOutputCount);
    programsAreChunks();
    canProcessReplacing();
    isSynth();
    setUniqueID(kUniqueId);
    // The product's master renders in whole 128-frame steps behind the host's
    // frames (its renderLatency).
    setInitialDelay(DadudOzuduv::kRenderLatency);

    // The window comes from the factory the main window registers; a plug-in
    // made before that has none and tells the host so.
    if (PluginEditorFactory factory = pluginEditorFactory())
        setEditor(factory(this));
    hasEditor(getEditor() != nullptr);
}

VexoPlugin::~VexoPlugin()
{
    // The stand-in's ticks reach the master: they end before it goes.
    stopStandIn();
    AEffEditor* editor = editor_;
    editor_ = nullptr;
    delete editor;
    delete master_;
    master_ = nullptr;
    // The master's teardown waits for its jobs; with the last plug-in gone
    // the workers end too (a later plug-in starts them again on first use).
    if (pluginsAlive.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ThreadPool::shutdown();
}

int VexoPlugin::liveInstances() { return pluginsAlive.load(std::memory_order_acquire); }

DadudOzuduv* VexoPlugin::getEngine()
{
    std::call_once(masterOnce_, [this] {
        DadudOzuduv* master = makeMaster();
        if (!master)
            return;
        master->setHostListener(this);
        master->setNumOutputs(numOutputs());
        master->setHostBlockSize(getBlockSize());
        master_ = master;
        setProgram(0);
    });
    return master_;
}

void VexoPlugin::setSampleRate(float rate)
{
    if (DadudOzuduv* master = getEngine())
        master->setSampleRate(rate);
    AudioEffectX::setSampleRate(rate);
}

void VexoPlugin::setBlockSize(std::int32_t frames)
{
    // Event offsets are held within the host's block (a master made later
    // takes the stored size).
    if (master_)
        master_->setHostBlockSize(frames);
    AudioEffectX::setBlockSize(frames);
}

void VexoPlugin::processReplacing(float** inputs, float** outputs, std::int32_t frames)
{
    AudioThreadScope scope;
    noteAudioCall();
    if (DadudOzuduv* master = getEngine())
        master->processReplacing(inputs, outputs, frames);
}

std::int32_t VexoPlugin::processEvents(VstEvents* events)
{
    AudioThreadScope scope;
    DadudOzuduv* master = getEngine();
    return master ? master->processEvents(events) : 0;
}

void VexoPlugin::getProgramName(char* text)
{
    text[0] = 0;
    if (master_)
        master_->getProgramNameIndexed(0, master_->getProgram(), text);
}

bool VexoPlugin::getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text)
{
    DadudOzuduv* master = getEngine();
    if (!master) {
        text[0] = 0;
        return false;
    }
    return master->getProgramNameIndexed(category, index, text) != 0;
}

bool VexoPlugin::copyProgram(std::int32_t destination)
{
    DadudOzuduv* master = getEngine();
    if (!master || destination < 0 || destination >= master->getProgramCount())
        return false;
    char name[64] = {};
    master->getProgramNameIndexed(0, master->getProgram(), name);
    master->setProgramName(destination, name);
    return true;
}

std::int32_t VexoPlugin::getChunk(void** data, bool isPreset)
{
    DadudOzuduv* master = getEngine();
    return master ? master->getChunk(data, isPreset ? 1 : 0) : 0;
}

std::int32_t VexoPlugin::setChunk(void* data, std::int32_t size, bool isPreset)
{
    DadudOzuduv* master = getEngine();
    const std::int32_t result = master ? master->setChunk(data, size, isPreset ? 1 : 0) : 0;
    if (PluginEditor* editor = pluginEditor()) {
        // The restore changed every control: the editor refreshes them all at
        // its next idle call and redraws its frame.
        if (auto* base = dynamic_cast<PluginEditorBase*>(editor)) {
            HiddenControl restored(-5, 0.0f);
            base->valueChanged(nullptr, &restored);
            if (kit::Frame* frame = base->frame())
                frame->setDirty(true);
        } else {
            editor->refreshAll();
        }
    }
    return result;
}

void VexoPlugin::setNumOutputs(std::int32_t outputs)
{
    if (master_)
        master_->setNumOutputs(outputs);
    AudioEffectX::setNumOutputs(outputs);
}

bool VexoPlugin::getOutputProperties(std::int32_t index, VstPinProperties* properties)
{
    if (index < 0 || index >= kOutputCount || !properties)
        return false;
    const char letter[2] = {static_cast<char>('A' + index / 2), 0};
    char label[sizeof properties->label];
    std::snprintf(label, sizeof label, "%s %s", kProductName, letter);
    copyTextForHost(properties->label, label, sizeof properties->label);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool VexoPlugin::getEffectName(char* text)
{
    std::strcpy(text, kProductName);
    return true;
}

bool VexoPlugin::getProductString(char* text)
{
    std::strcpy(text, kProductName);
    return true;
}

bool VexoPlugin::getVendorString(char* text)
{
    std::strcpy(text, kVendorName);
    return true;
}

std::int32_t VexoPlugin::canDo(const char* text)
{
    DadudOzuduv* master = getEngine();
    return master ? master->canDo(text) : -1;
}

std::int32_t VexoPlugin::getMidiProgramName(std::int32_t channel, MidiProgramName* record)
{
    DadudOzuduv* master = getEngine();
    return master ? master->getMidiProgramName(channel, record) : 0;
}

std::int32_t VexoPlugin::getCurrentMidiProgram(std::int32_t channel, MidiProgramName* record)
{
    DadudOzuduv* master = getEngine();
    return master ? master->getCurrentMidiProgram(channel, record) : -1;
}

VstIntPtr VexoPlugin::vendorSpecific(std::int32_t index, VstIntPtr value, void* pointer, float number)
{
    PluginEditor* editor = pluginEditor();
    if (index == kWheelIndex && value == kWheelValue && editor)
        return editor->onWheel(number);
    if (index == kLoadCountIndex && value == kLoadCountValue && pointer) {
        DadudOzuduv* master = getEngine();
        *static_cast<std::int32_t*>(pointer) = master ? outstandingSoundSourceLoads(*master) : 0;
        return kLoadCountAnswer;
    }
    if (index == kLoadCountIndex && value == kHandOverValue && pointer) {
        // Reads two counters: the audio thread's renderer may ask between its blocks.
        DadudOzuduv* master = getEngine();
        *static_cast<std::int32_t*>(pointer) = master ? master->framesToHandOver() : -1;
        return kLoadCountAnswer;
    }
    return 1;
}

AEffect* startVexoPlugin(VstHostCallback host)
{
    return startVexoPlugin(host, [](VstHostCallback h) { return new VexoPlugin(h); });
}

AEffect* startVexoPlugin(VstHostCallback host, VexoPlugin* (*make)(VstHostCallback host))
{
    if (!host || host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    VexoPlugin* plugin = make(host);
    // The master exists and has built its parts before the host's first request.
    plugin->resumeFromEntry();
    return plugin->getAeffect();
}
