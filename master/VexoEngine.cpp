// The product's part engine: construction, identity and folders, the
// product's parameter block and defaults, clearing a part, the part's MIDI
// filter and Stack gain, and what the master's audio path asks of a part.
#include "VexoEngine.h"

#include "AudioBlock.h"
#include "InputMapper.h"
#include "LayerSoundSources.h"
#include "LibraryItemRef.h"
#include "PathTexts.h"
#include "SampleDatabaseWithSpigots.h"
#include "StringList.h"
#include "VexoProduct.h"
#include "VstEventRecords.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr int kTagByte = 31;
constexpr int kSustainController = 64;
constexpr int kStartProgram = 127;
// The base's arguments: no time scaling, four of the base's modulation
// envelopes in use, and the arpeggiator's value. The count is named apart from
// the base's own member (its six envelopes), which would hide it inside the
// class and put all six in use.
constexpr int kTimeScaleFlag = 0;
constexpr int kEnvelopesInUse = 4;
constexpr int kArpeggiatorValue = 32;

// Parameters the product's defaults set to 0, to 0.5 and to 1.0.
constexpr int kZeroDefaults[] = {154, 197, 198, 199, 201, 301, 302, 303, 305,
                                 576, 619, 620, 621, 623, 723, 724, 725, 727};
constexpr int kHalfDefaults[] = {155, 577};
constexpr int kUnityDefaults[] = {200, 304, 622, 726};

} // namespace

// ---------------------------------------------------------------- the block

VexoEngineParamBlock::VexoEngineParamBlock() : DefinedParamBlock(kParameterCount)
{
    setBaseIndex(0);
    setName(kElementName);
}

ParamDefinitionTable& VexoEngineParamBlock::table()
{
    static ParamDefinitionTable definitions;
    static std::once_flag made;
    std::call_once(made, [] {
        definitions.allocate(kParameterCount);
        definitions.defined = 1;
    });
    return definitions;
}

ParamDefinitionTable* VexoEngineParamBlock::definitionTable() { return &table(); }

StringList* VexoEngineParamBlock::shortKeyList()
{
    static StringList empty;
    return &empty;
}

StringList* VexoEngineParamBlock::displayNameList()
{
    static StringList empty;
    return &empty;
}

void VexoEngineParamBlock::defineNames() { table(); }

void VexoEngineParamBlock::applyDefaults(ParamBlockEngine* engine)
{
    (void)engine;
    table();
}

int VexoEngineParamBlock::serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode)
{
    (void)engine;
    table();
    if (mode != 0) {
        element.openTag(kElementName);
        element.endAttributes();
        element.closeTag(kElementName);
    }
    return 1;
}

// ---------------------------------------------------------------- the engine

VexoEngine::VexoEngine(void* arg, int part, int firstParameter, SampleDatabaseWithSpigots* database,
                       PartHost* host, Index* libraryIndex, int unused, SingleDataBackgroundLoadManager* loader)
    : LayeredPartEngine(arg, database, host, libraryIndex, kTimeScaleFlag, kEnvelopesInUse, loader,
                        kArpeggiatorValue)
{
    (void)firstParameter;
    (void)unused;
    VexoProduct::registerProductInfo();
    partLoading_.store(0, std::memory_order_relaxed);
    RhEngine::setPartNumber(part);
    RhLayeredSynth::setPartNumber(part);
    for (auto& send : auxSends_)
        send.store(0.0f, std::memory_order_relaxed);
    setProgram(kStartProgram);
    // A part without a patch runs at the host's tempo, as a patch read
    // without a time scale of its own does.
    followHostTempo();
    block_.reset(new VexoEngineParamBlock());
}

VexoEngine::~VexoEngine() { block_.reset(); }

bool VexoEngine::isAcceptedRoot(const char* name)
{
    if (name == nullptr)
        return false;
    if (std::strcmp(name, kRootName) == 0)
        return true;
    for (const char* sibling : kSiblingRoots)
        if (std::strcmp(name, sibling) == 0)
            return true;
    return false;
}

void VexoEngine::getDataFolder(SimpleString& path) { VexoProduct::getProductDataFolder(path); }

void VexoEngine::getProductDataFolder(SimpleString& path) { VexoProduct::getProductDataFolder(path); }

void VexoEngine::getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortName,
                                SimpleString* folder, SimpleString* nameAddition)
{
    VexoProduct::getProductInfo(name, version, shortName, folder, nullptr);
    (void)nameAddition; // the product adds nothing to default multi names
}

bool VexoEngine::listFactoryLibraries(LibraryVersionList& list, int mode)
{
    return VexoProduct::listFactoryLibraries(list, mode);
}

bool VexoEngine::factoryPatchExists(const char* relativePath) { return VexoProduct::factoryPatchExists(relativePath); }

void VexoEngine::getCurrentPatchFolder(SimpleString& out)
{
    LibraryItemRef& patch = currentPatch();
    if (patch.path.length() < 2) {
        SimpleString folder;
        getProductDataFolder(folder);
        appendPathComponent(folder, "Settings Library");
        appendPathComponent(folder, "Patches");
        appendPathComponent(folder, "User");
        patch.path.assign(&folder);
    }
    out.assign(&patch.path);
    out.replaceAll("/Multis/", "/Patches/");
}

// ---------------------------------------------------------------- defaults

void VexoEngine::applyProductDefault(int index)
{
    auto set = [&](float value) { setParameter(index, 0, 0, value); };
    if (std::find(std::begin(kZeroDefaults), std::end(kZeroDefaults), index) != std::end(kZeroDefaults))
        set(0.0f);
    else if (std::find(std::begin(kHalfDefaults), std::end(kHalfDefaults), index) != std::end(kHalfDefaults))
        set(0.5f);
    else if (std::find(std::begin(kUnityDefaults), std::end(kUnityDefaults), index) != std::end(kUnityDefaults))
        set(1.0f);
    else
        for (int g = 0; g < SynthEngine::kModEnvelopeCount; ++g) {  // in use or not
            const int first = modEnvelopeId(g);
            if (first >= 0 && index == first + 7) {
                set(1.0f);
                break;
            }
        }
}

void VexoEngine::forcePatchValues()
{
    // The place after the release trim of each layer envelope is stored
    // nowhere: it takes its fixed value. The hold trims before it (198, 302
    // and layer B's) are the musician's and stay as the patch gave them.
    for (int layer = 0; layer < 2; ++layer) {
        const int shift = 422 * layer;
        setParameter(304 + shift, 0, 0, 1.0f);
        setParameter(200 + shift, 0, 0, 1.0f);
    }
}

void VexoEngine::clearPart(int alsoSources)
{
    stopVoices(0);
    stopBackgroundJobs(1);
    // Each main slot emptied, reference and all, as a new request of the slot:
    // a load still in the database when it ends places nothing there.
    if (alsoSources)
        for (int layer = 0; layer < 2; ++layer)
            clearLayerSlot(layer, 0, 0);
    if (SampleDatabaseWithSpigots* db = database())
        db->notifyPartChanged();
    block_->applyDefaults(this);
    followHostTempo();
}

void VexoEngine::allocateVoices()
{
    if (voicesAllocated())
        return;
    LayeredPartEngine::allocateVoices();
}

// ---------------------------------------------------------------- MIDI

int VexoEngine::handleEvent(VstEvent* event, int lateness)
{
    if (event == nullptr)
        return 0;
    if (partLoading_.load(std::memory_order_acquire)) {
        stopVoices(0);
        return 0;
    }
    if (event->type == kVstMidiEventType) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(event);
        const int s = bytes[24];
        const int data1 = bytes[25];
        const int data2 = bytes[26];
        const int tag = bytes[kTagByte];
        const bool channelMatch = (s & 0x0F) == midiChannel();
        const bool note = s >= 0x80 && s <= 0x9F;
        if (tag != 0) {
            // The engine's own notes: a flourish's loop restart goes no
            // further; other tagged notes play whatever their channel.
            if (tag == kFlourishLoopTag && note) {
                restartFlourishLoop(data1, data2, std::max(event->deltaFrames, 0));
                return 0;
            }
            if (!note && !channelMatch)
                return 0;
        } else if (InputMapper* mapper = inputMapper(); mapper && mapper->getLiveMode() != 0) {
            const InputMapperVerdict verdict =
                mapper->filterEvent(s & 0xF0, data1, mappedVelocity(data2), getPartNumber(), s & 0x0F);
            const bool releasing = s < 0x90 || ((s & 0xF0) == 0x90 && data2 == 0) ||
                                   ((s & 0xF0) == 0xB0 && data1 == kSustainController);
            if (!(releasing ? verdict.release : verdict.pass))
                return 0;
        } else if (!channelMatch) {
            return 0;
        }
    }
    return LayeredPartEngine::handleEvent(event, lateness);
}

void VexoEngine::selectProgramByEvent(int program)
{
    // Re-applying every parameter for a program that brings none of its own
    // would cut the sounding notes and change nothing else.
    (void)program;
}

float VexoEngine::startNote(int key, int velocity)
{
    InputMapper* mapper = inputMapper();
    if (mapper == nullptr)
        return 1.0f;
    const int mode = mapper->getLiveMode();
    if (mode == 2 || (mode == 1 && mapper->usesStackInLive(getPartNumber()))) {
        const InputMapperVerdict verdict = mapper->filterEvent(0x90, key, velocity, getPartNumber(), -1);
        return verdict.pass ? verdict.gain : 0.0f;
    }
    return 1.0f;
}

void VexoEngine::prepareVoiceLevels(VoiceBase* voice, int key, int velocity)
{
    // The pedal sounds (keys 128 and 129) lie outside every zone.
    const float gain = key <= 127 ? startNote(key, velocity) : 1.0f;
    LayeredPartEngine::prepareVoiceLevels(voice, key, velocity);
    for (float& factor : startRecord_.velocityFactors)
        factor *= gain;
}

// ---------------------------------------------------------------- audio path

int VexoEngine::renderPart(AudioBlockList& out, int frames, int firstOnPair, int* auxActive, int muted, float gain,
                           float pan)
{
    (void)auxActive; // the master feeds the aux sends from the part's output
    AudioBlockList* outputs[1] = {&out};
    render(outputs, frames, muted ? 0.0f : gain, pan, firstOnPair, muted);
    return 1;
}

void VexoEngine::setAuxSendLevels(const float* levels)
{
    if (levels == nullptr)
        return;
    for (int k = 0; k < 4; ++k)
        auxSends_[k].store(levels[k], std::memory_order_relaxed);
}

void VexoEngine::setExpressionSwitch(int on) { setOutputLevelSwitch(on ? 1 : 0); }

void VexoEngine::setInputMapper(InputMapper* mapper)
{
    mapper_.store(mapper, std::memory_order_release);
    attachKeymapControllers(mapper);
}

void VexoEngine::markLatchedStop() { latchedStop_.store(1, std::memory_order_relaxed); }

void VexoEngine::transportStarted(int restart, int latch)
{
    onTransport(1, restart);
    // Notes latched when the host stopped are let go as it starts again.
    if (latchedStop_.exchange(0, std::memory_order_relaxed) && latch)
        stopVoices(3);
}
