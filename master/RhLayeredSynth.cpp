// Construction and teardown of the layered synth, its voices and the voice
// count, and its small queries (song position, note capture, state dump).
#include "RhLayeredSynth.h"
#include "RhLayeredSynthBundles.h"

#include "Arpeggiator.h"
#include "GroovePlayer.h"
#include "LayeredArpHost.h"
#include "LayeredSynthVoice.h"
#include "ModComponent.h"
#include "ModSourceTable.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleVoice.h"
#include "ThinRule.h"
#include "ThreadPool.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VoicePool.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kSynthVoicePool = 1;
constexpr int kStreamingSubPool = 1;

// Parts change their voice count one at a time.
std::mutex& voiceCountMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::mutex& RhLayeredSynth::voiceAllocationMutex()
{
    static std::mutex mutex;
    return mutex;
}

RhLayeredSynth::RhLayeredSynth(void* owner, int programCount, const char* const* programTable, int parameterCount,
                               int firstProductParameter, int timeScaleFlag, int modEnvelopeCount,
                               SingleDataBackgroundLoadManager* loader, SampleDatabaseWithSpigots* database,
                               PartHost* partHost, Index* libraryIndex, int arpeggiatorFlag)
    : SynthEngine(owner, programCount, 0, 0, parameterCount, 1, firstProductParameter, timeScaleFlag,
                  modEnvelopeCount, loader, 0),
      partHost_(partHost),
      libraryIndex_(libraryIndex)
{
    (void)arpeggiatorFlag;
    arpHost_ = std::make_unique<LayeredArpHost>(*this);
    arpeggiator_ = std::make_unique<Arpeggiator>(arpHost_.get());
    if (programTable != nullptr)
        for (int i = 0; i < programCount; ++i)
            if (programTable[i] != nullptr)
                setProgramName(i, programTable[i]);

    // The root modulation component with one child; every voice's groove
    // player is given it.
    rootComponent_ = std::make_unique<ModComponent>(1, false);
    arpSettings_.grooveLock = 1.0f;

    legatoPending_ = 0;
    legatoTargetNote_ = -1;
    loadsQueued_ = 0;
    loadsUnfinished_ = 0;
    tuningReference_ = 440.0f;
    centreFeed_.base = 0.5f;
    voiceBundles_.reset(new VoiceBundles);
    // The note start's frequency-to-note table, built here rather than on
    // the audio thread.
    (void)nearestNoteForFrequency(440.0f);

    // The layers' sources play through each voice's own sample voices and
    // the arpeggiator through a voice's own groove player: the part takes
    // nothing from the sample-voice and groove-player pools, which stay empty.

    // The process-wide database holds the sources; the master registers
    // itself as its listener for every part.
    database_ = database != nullptr ? database : SampleDatabaseWithSpigots::getInstance();

    thinRules_[0] = std::make_unique<ThinRule>(false);
    thinRules_[1] = std::make_unique<ThinRule>(false);
    thinRules_[2] = std::make_unique<ThinRule>(true);

    // A fresh part holds the arpeggiator's own defaults (full gate, the
    // normal speed, steps snapped to the grid): a patch without "ARP" keeps
    // what the part holds, so zeros here would play silent, slow arpeggios.
    ParamDefinitionTable& arpTable = ArpParamBlock::table();
    for (int k = 0; k < ArpParamBlock::kParameterCount; ++k)
        storeValueUnmarked(ArpParamBlock::kBaseIndex + k, arpTable.defaultAt(k));

    ModSourceTable& table = modulationTable();
    table.beginGroup(1);
    const int arpParameters[4] = {kArpLength, kArpSwing, kArpSpeed, kArpReset};
    for (int k = 0; k < 4; ++k) {
        arpValues_[k].base = getParameterValue(arpParameters[k]);
        registerModulationTarget(&arpValues_[k], arpParameters[k], 0);
    }
    table.endGroup();
}

void RhLayeredSynth::VoiceBundlesDeleter::operator()(VoiceBundles* bundles) const
{
    delete bundles;
}

RhLayeredSynth::~RhLayeredSynth()
{
    {
        std::lock_guard<std::mutex> guard(jobsMutex_);
        cancelLoads_ = 1;
        while (loadsQueued_.load() > 0 || loadsUnfinished_.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancelLoads_ = 0;
    }
    rootComponent_.reset();
    for (auto& rule : thinRules_)
        rule.reset();
    arpeggiator_.reset();
    arpHost_.reset();
}

int RhLayeredSynth::resolveItemPath(const SimpleString& path, LibraryItemRef* ref, SimpleString& out)
{
    // The product engine resolves paths through its libraries; the layered
    // synth alone knows none.
    (void)path;
    (void)ref;
    (void)out;
    return 0;
}

// ---- voices

void RhLayeredSynth::allocateVoices()
{
    std::lock_guard<std::mutex> guard(voiceAllocationMutex());
    if (voicesAllocated_)
        return;
    VoicePool& pool = voicePool(kSynthVoicePool);
    for (int i = pool.count(); i < kVoiceCount; ++i) {
        auto voice = std::make_unique<LayeredSynthVoice>(i, &tuning(), rootComponent_.get());
        buildRoomsOf(voice.get(), builtVoiceRooms(), getSampleRate());
        if (!pool.add(static_cast<VoiceBase*>(voice.get())))
            break;
        voice.release();
    }
    voicesAllocated_ = 1;
    synthVoicePoolBuilt_ = 1;
}

void RhLayeredSynth::setVoiceCount(int n)
{
    std::lock_guard<std::mutex> guard(voiceCountMutex());
    if (voicesAllocated_ && n > kVoiceCount)
        n = kVoiceCount;
    n = std::min(n, VoicePool::kPlaces);
    // The new voices take free places of the pool; the sounding voices keep
    // theirs and go on (a patch load's polyphony, applied while its first
    // notes already play, must not cut them).
    VoicePool& pool = voicePool(kSynthVoicePool);
    for (int i = pool.count(); i < n; ++i) {
        auto voice = std::make_unique<LayeredSynthVoice>(i, &tuning(), rootComponent_.get());
        // A voice joins the pool with what the sounds need: the audio thread
        // never builds it.
        buildRoomsOf(voice.get(), builtVoiceRooms(), getSampleRate());
        if (!pool.add(static_cast<VoiceBase*>(voice.get())))
            break;
        voice.release();
    }
    ThreadPool::setSubPoolThreadCount(kStreamingSubPool, 2 * n);
}

LayeredSynthVoice* RhLayeredSynth::layeredVoice(VoiceBase* voice)
{
    return dynamic_cast<LayeredSynthVoice*>(synthVoiceOf(voice));
}

// ---- queries

float RhLayeredSynth::getSongPosition()
{
    // The master hands every part the host's position at each block, so the
    // arpeggiator clock's place in its loop is already inside it: adding that
    // place again would run the position (and whatever is timed by it, such as
    // a captured arpeggio) at twice the song's pace.
    return SynthEngine::getSongPosition();
}

void RhLayeredSynth::beginNoteCapture()
{
    captureCount_ = 0;
    capturing_ = true;
}

int RhLayeredSynth::takeNoteCapture(int32_t* pairs, int capacity)
{
    if (!capturing_)
        return -1;
    capturing_ = false;
    const int n = std::min(captureCount_, capacity);
    for (int i = 0; i < 2 * n; ++i)
        pairs[i] = captured_[i];
    captureCount_ = 0;
    return n;
}

void RhLayeredSynth::dumpState(FILE* file)
{
    if (file == nullptr)
        return;
    std::fprintf(file, "Engine Data %d; arpOn=%d\n", partNumber_, stored(kArpOnOff) > 0.01f ? 1 : 0);
    VoicePool& pool = voicePool(kSynthVoicePool);
    int inUse = 0;
    for (int p = 0; p < pool.count(); ++p)
        if (pool.placeFlag(p) != 0)
            ++inUse;
    std::fprintf(file, "NotePool  %d/%d\n", inUse, pool.count());
    VoiceBase* head = activeVoiceHead_.get();
    for (VoiceBase* voice = head->next; voice != head; voice = voice->next) {
        LayeredSynthVoice* lv = layeredVoice(voice);
        std::fprintf(file, "    note  ptch=%d meta=%d aux=%d rel=%d \n", voice->note, lv != nullptr ? lv->mode() : 0,
                     voiceTag(voice), isVoiceReleased(voice) ? 1 : 0);
    }
    std::fprintf(file, "VU=%f\n", peakMemory(0));
    std::fprintf(file, "VU=%f\n", peakMemory(1));
    for (int i = 0; i < 4; ++i) {
        std::fprintf(file, " mPLC=%d mELTSLN=%d mSTNBt=%d\n", isTransportStopped() ? 0 : 1, blockFrames_,
                     samplesToNextBeat());
        std::fprintf(file, "mSTNBr=%d mSPerB=%d  mSPB=%d\n", samplesToNextBar(), samplesPerBar(), samplesPerBeat());
        std::fprintf(file, "t=%f mCBP=%f curTm=%d\n\n", RhEngine::getTempo(), SynthEngine::getSongPosition(),
                     subBlockIndex_);
        if (i < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(file, "\n");
}
