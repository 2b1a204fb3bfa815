#include "VstEngineAdaptor.h"

#include "DadudOzuduv.h"
#include "SharedIdleStandIn.h"
#include "MemoryUtilities.h"
#include "MidiLearn.h"
#include "PlatformStandIn.h"
#include "PluginEditor.h"
#include "RunLoop.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

PluginEditorFactory editorFactory = nullptr;

// Set while the host's audio thread is inside a process call.
thread_local bool insideProcessCall = false;

constexpr std::int32_t kTimeSignatureRequest = kVstTimeSigValid | kVstBarsValid | kVstTempoValid | kVstPpqPosValid;
constexpr std::int32_t kTimeInfoRequest = kTimeSignatureRequest | kVstTransportPlaying;

} // namespace

void setPluginEditorFactory(PluginEditorFactory factory) { editorFactory = factory; }
PluginEditorFactory pluginEditorFactory() { return editorFactory; }

// ---------------------------------------------------------------------------
// The adaptor

VstEngineAdaptor::VstEngineAdaptor(VstHostCallback host, std::int32_t programCount, std::int32_t parameterCount)
    : AudioEffectX(host, programCount, parameterCount)
{
    SimpleString process;
    hostProcessName(process);
    logicHost_ = std::strstr(process.text(), "Logic") != nullptr ? 1 : 0;
}

VstEngineAdaptor::~VstEngineAdaptor()
{
    // The editor goes first: it unhooks itself from the master.
    AEffEditor* editor = editor_;
    editor_ = nullptr;
    delete editor;
    delete master_;
    master_ = nullptr;
}

PluginEditor* VstEngineAdaptor::pluginEditor() const { return static_cast<PluginEditor*>(editor_); }

void VstEngineAdaptor::engineParameterChanged(int, int, int, float) {}

void VstEngineAdaptor::setEngineProgramName(const char* name)
{
    if (master_)
        master_->setProgramName(master_->getProgram(), name);
}

float VstEngineAdaptor::getHostTempo()
{
    const VstTimeInfo* info = hostTimeInfo(kVstTempoValid);
    return info && (info->flags & kVstTempoValid) ? static_cast<float>(info->tempo) : 120.0f;
}

int VstEngineAdaptor::getHostTimeSignature(int& numerator, int& denominator)
{
    numerator = 4;
    denominator = 4;
    const VstTimeInfo* info = hostTimeInfo(kTimeSignatureRequest);
    if (!info || !(info->flags & kVstTimeSigValid))
        return 0;
    numerator = info->timeSigNumerator;
    denominator = info->timeSigDenominator;
    return 1;
}

double VstEngineAdaptor::getHostTimeInfo(float& tempo, int& toNextBeat, int& toNextBar, int& samplesPerBar,
                                         int& playing, double factor)
{
    tempo = 120.0f;
    toNextBeat = 0;
    toNextBar = 0;
    samplesPerBar = 176400;
    playing = 0;
    double position = 0.0;
    const VstTimeInfo* answered = hostTimeInfo(kTimeInfoRequest);
    if (answered) {
        // Corrections go into a copy: the host's record is the host's.
        VstTimeInfo info = *answered;
        if (info.tempo < 10.0)
            info.tempo = 10.0;
        if (info.timeSigNumerator <= 0)
            info.timeSigNumerator = 1;
        if (info.timeSigDenominator <= 0)
            info.timeSigDenominator = 1;
        if (info.flags & kVstTempoValid)
            tempo = static_cast<float>(info.tempo);
        if (info.flags & kVstPpqPosValid) {
            // The record describes the block's first frame; the frame being
            // rendered lies the offset away on the same tempo, one tempo a
            // block as the host describes it.
            const double rate = getSampleRate();
            const int offset = transportOffset_.load(std::memory_order_relaxed);
            position = info.ppqPos;
            double barStart = info.barStartPos;
            if (offset != 0 && rate > 0.0) {
                position += static_cast<double>(offset) * info.tempo / (60.0 * rate);
                const double barBeats = (info.flags & kVstTimeSigValid)
                                            ? 4.0 * info.timeSigNumerator / info.timeSigDenominator
                                            : 4.0;
                if (info.flags & kVstBarsValid)
                    barStart += std::floor((position - barStart) / barBeats) * barBeats;
            }
            const float samplesPerBeat = getSampleRate() / (static_cast<float>(info.tempo) / 60.0f);
            toNextBeat = static_cast<int>(static_cast<float>(std::floor(position + 1.0) - position) *
                                          samplesPerBeat);
            if (info.flags & kVstTimeSigValid)
                samplesPerBar = static_cast<int>(static_cast<float>(info.timeSigNumerator) * 4.0f * samplesPerBeat /
                                                 static_cast<float>(info.timeSigDenominator));
            else
                info.timeSigNumerator = 4;
            toNextBar = static_cast<int>(static_cast<float>(samplesPerBar + samplesPerBeat * barStart -
                                                            position * samplesPerBeat));
            playing = (info.flags & kVstTransportPlaying) ? 1 : 0;
        }
    }
    tempo = static_cast<float>(tempo * factor);
    toNextBeat = static_cast<int>(toNextBeat / factor);
    toNextBar = static_cast<int>(toNextBar / factor);
    samplesPerBar = static_cast<int>(samplesPerBar / factor);
    return position * factor;
}

void VstEngineAdaptor::requestDisplayUpdate() { hostUpdateDisplay(); }

int VstEngineAdaptor::isOfflineRendering() { return isProcessLevelOffline(); }

int VstEngineAdaptor::isProcessLevelOffline()
{
    return getCurrentProcessLevel() == kVstProcessLevelOffline ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The instrument adaptor

VstInstrumentAdaptor::VstInstrumentAdaptor(VstHostCallback host, std::int32_t programCount,
                                           std::int32_t parameterCount)
    : VstEngineAdaptor(host, programCount, parameterCount)
{
    setNumInputs(0);
}

// ---------------------------------------------------------------------------
// The mapped instrument

VstMappedInstrument::AudioThreadScope::AudioThreadScope() { insideProcessCall = true; }
VstMappedInstrument::AudioThreadScope::~AudioThreadScope() { insideProcessCall = false; }
bool VstMappedInstrument::onAudioThread() { return insideProcessCall; }

VstMappedInstrument::VstMappedInstrument(VstHostCallback host, std::int32_t programCount,
                                         std::int32_t parameterCount)
    : VstInstrumentAdaptor(host, programCount, parameterCount), loop_(std::make_shared<RunLoop>())
{
}

VstMappedInstrument::~VstMappedInstrument()
{
    stopStandIn();
}

void VstMappedInstrument::stopStandIn()
{
    // Leaves the shared stand-in, so a tick in progress ends first (the tick
    // takes the shell mutex; holding it here would wait on the tick for ever).
    // A tick that took the member before it is cleared uses it while the
    // member waits for that tick to end (no host call runs beside this).
    standInMember_.store(nullptr);
    standIn_.reset();
}

VstMappedInstrument::MainThreadScope::MainThreadScope(VstMappedInstrument& shell, bool standIn)
    : lock_(shell.shellMutex_), lent_(shell.loop_), standIn_(standIn)
{
    if (standIn_)
        platformBeginMainThreadStandIn();
}

VstMappedInstrument::MainThreadScope::~MainThreadScope()
{
    if (standIn_)
        platformEndMainThreadStandIn();
}

VstIntPtr VstMappedInstrument::dispatch(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                                        float number)
{
    switch (request) {
    case kPluginGetChunk:
    case kPluginSetChunk:
    case kPluginGetParameterName:
    case kPluginGetParameterDisplay:
    case kPluginMainsChanged:
    case kPluginSetSampleRate: {
        noteHostCall();
        MainThreadScope scope(*this);
        return AudioEffectX::dispatch(request, index, value, pointer, number);
    }
    default:
        // Hosts send some requests (the events above all) from the audio thread.
        noteAudioCall();
        return AudioEffectX::dispatch(request, index, value, pointer, number);
    }
}

void VstMappedInstrument::noteHostCall()
{
    // Counted before the look at the rest, and the tick sets the rest before
    // it looks at the count: one of the two sees the other.
    noteAudioCall();
    if (onAudioThread() || !resting_.exchange(false))
        return;
    if (SharedIdleStandIn::Member* member = standInMember_.load()) {
        member->setIntervalMs(kStandInIntervalMs);
        member->wake();
    }
}

int VstMappedInstrument::hostChoiceCount(int h, int target) const
{
    if (!master_ || h < 0 || target < 0)
        return 0;
    const MidiLearnManager::HostBinding binding = master_->hostBinding(h);
    return binding.target == target ? binding.choiceCount : 0;
}

void VstMappedInstrument::setParameter(std::int32_t index, float value)
{
    // Hosts automate from the audio thread too: counted only (a resting
    // stand-in is back at its interval from its next tick).
    noteAudioCall();
    if (!master_)
        return;
    const int target = master_->hostToEngineIndex(index);
    if (target < 0)
        return;
    // A host may hand over any float: NaN leaves the parameter where it is,
    // everything else reaches the engine as a position from 0 to 1.
    if (value != value)
        return;
    value = boundedParameterValue(value, 0.0f);
    MidiLearn::snapToChoice(hostChoiceCount(index, target), &value);
    getEngine()->setParameter(target, 0, 0, value);
    if (PluginEditor* editor = pluginEditor())
        editor->setParameter(target, value);
}

float VstMappedInstrument::getParameter(std::int32_t index)
{
    if (!master_)
        return 0.1f;
    const int target = master_->hostToEngineIndex(index);
    if (target < 0)
        return 0.1f;
    float value = master_->getParameterEx(target, 0);
    MidiLearn::choiceFromHostValue(hostChoiceCount(index, target), &value);
    // Hosts know positions from 0 to 1 only (a parameter kept in its own
    // unit, such as the master tuning in hertz, shows as its nearer end).
    return boundedParameterValue(value, 0.0f);
}

void VstMappedInstrument::getParameterDisplay(std::int32_t index, char* text)
{
    const int target = master_ ? master_->hostToEngineIndex(index) : -1;
    if (target < 0) {
        std::snprintf(text, 32, "%d", index);
        return;
    }
    master_->getParameterDisplay(target, text, 32, kCurrentValueMarker);
}

void VstMappedInstrument::getParameterName(std::int32_t index, char* text)
{
    const int target = master_ ? master_->hostToEngineIndex(index) : -1;
    if (target < 0) {
        std::snprintf(text, 32, logicHost_ ? "unused %d" : "%d", index);
        return;
    }
    master_->getParameterName(target, text, 32);
}

void VstMappedInstrument::getParameterLabel(std::int32_t index, char* text)
{
    if (DadudOzuduv* engine = getEngine())
        engine->getParameterLabel(index, text);
    else
        text[0] = 0;
}

void VstMappedInstrument::resume()
{
    MainThreadScope scope(*this);
    if (DadudOzuduv* engine = getEngine())
        engine->resume();
    if (!resumingFromEntry_)
        hostResumed();
}

void VstMappedInstrument::resumeFromEntry()
{
    // The thread that calls the entry point is the host's main thread.
    platformMarkMainThread();
    resumingFromEntry_ = true;
    resume();
    resumingFromEntry_ = false;
}

void VstMappedInstrument::hostResumed()
{
    if (!hostResumedOnce_) {
        hostResumedOnce_ = true;
        idleGranted_ = callHost(kHostNeedIdle) != 0;
        // Without an editor nothing else loads the initial multi; a state the
        // host restored before this resume stays.
        if (master_)
            master_->ensureInitialState(0);
    }
    runMainThreadWork();
    if (master_)
        master_->prepareFirstRender();
    armStandIn(idleGranted_ ? kIdleWaitMs : kStandInIntervalMs);
}

void VstMappedInstrument::armStandIn(int firstDelayMs)
{
    // Only the host's first idle call stops the stand-in, and then none starts again.
    if (hostIdle_.load(std::memory_order_acquire) || standIn_)
        return;
    standIn_ = SharedIdleStandIn::join(firstDelayMs, kStandInIntervalMs, [this] { standInTick(); });
    standInMember_.store(standIn_.get());
}

void VstMappedInstrument::standInTick()
{
    if (hostIdle_.load(std::memory_order_acquire))
        return;
    MainThreadScope scope(*this, true);
    // The host's first idle call may have come while this tick waited for the
    // scope (a request held it, or the machine kept this thread from running):
    // that call has done the work, and from then on only the host's calls do it.
    // Work done here later would take the parts' locks beside the host's
    // renders, which meet them only from the host's own idle calls.
    if (hostIdle_.load(std::memory_order_acquire))
        return;
    runMainThreadWork();
    // Instances nobody calls tick a few times a second, not a hundred: each
    // tick reads every part's state, which the machine has long pushed out
    // of its caches by the next one.
    SharedIdleStandIn::Member* member = standInMember_.load();
    if (!member)
        return;
    const unsigned calls = hostCalls_.load();
    if (calls != hostCallsSeen_) {
        hostCallsSeen_ = calls;
        quietTicks_ = 0;
        if (resting_.exchange(false))
            member->setIntervalMs(kStandInIntervalMs);
    } else if (!resting_.load() && ++quietTicks_ >= kQuietTicksBeforeRest &&
               (!master_ || (master_->framesToHandOver() < 0 && master_->namedLoadsInFlight() == 0))) {
        member->setIntervalMs(kRestingIntervalMs);
        resting_.store(true);
        // A call that came meanwhile may have missed the rest: it ends now.
        if (hostCalls_.load() != hostCallsSeen_ && resting_.exchange(false))
            member->setIntervalMs(kStandInIntervalMs);
    }
}

bool VstMappedInstrument::standInRunning() const { return standIn_ && !standIn_->stopRequested(); }

int VstMappedInstrument::standInTicks() const { return standIn_ ? standIn_->ticks() : 0; }

int VstMappedInstrument::standInFirstDelayMs() const { return standIn_ ? standIn_->firstDelayMs() : -1; }

void VstMappedInstrument::runMainThreadWork()
{
    recordQueuedUndoSteps();
    if (master_) {
        master_->runDueMainThreadTasks();
        master_->drainAudioNotices();
        // Learns the audio thread made or moved wait for the main thread to
        // tell the learn listeners (the window's links, the learn report).
        master_->deliverPendingNotices();
    }
    // A live host idles every few milliseconds, an offline bounce every few
    // microseconds: there a poll of the sockets at every call would cost more
    // than the rest of the idle work, and a client or a timer of the loop
    // notices no step that comes a millisecond later.
    const auto now = std::chrono::steady_clock::now();
    if (now - loopStepped_ >= std::chrono::milliseconds(1)) {
        loopStepped_ = now;
        loop_->runOnce(0);
    }
}

void VstMappedInstrument::pushParametersToHost()
{
    if (!master_)
        return;
    for (int h = 0; h < kHostParameterCount; ++h) {
        const int target = master_->hostToEngineIndex(h);
        if (target >= 0)
            callHost(kHostAutomate, h, 0, nullptr, boundedParameterValue(master_->getParameter(target), 0.0f));
    }
}

void VstMappedInstrument::recordUndoStep(int index, float oldValue)
{
    int partParameter = 0, part = -1, rack = -1, rackParameter = 0;
    master_->splitParameterIndex(index, &partParameter, &part, &rack, &rackParameter);
    UndoStep* step = new UndoStep;
    step->kind = 0;
    step->part = part;
    step->changeId = index;
    step->valueBefore = oldValue;
    const PluginEditor* editor = pluginEditor();
    master_->addStep(step, editor && editor->isInEditGesture() ? 1 : 0);
    if (part >= 0 && master_->part(part))
        master_->part(part)->setModified(1);
    else
        master_->setModified(1);
}

void VstMappedInstrument::recordQueuedUndoSteps()
{
    if (!master_ || onAudioThread())
        return;
    unsigned read = queueRead_.load(std::memory_order_relaxed);
    const unsigned write = queueWrite_.load(std::memory_order_acquire);
    for (; read != write; ++read) {
        const QueuedStep& step = queued_[read % kQueuedUndoSteps];
        recordUndoStep(step.index, step.oldValue);
    }
    queueRead_.store(read, std::memory_order_release);
}

std::int32_t VstMappedInstrument::fxIdle()
{
    // The host gives idle calls: the stand-in's thread leaves at its next wake-up.
    if (!hostIdle_.exchange(true, std::memory_order_acq_rel)) {
        std::lock_guard<std::recursive_mutex> guard(shellMutex_);
        if (standIn_)
            standIn_->requestStop();
    }
    // The host's main thread also keeps sockets and timers of its own loop.
    RunLoop::current().runOnce(0);
    {
        MainThreadScope scope(*this);
        runMainThreadWork();
    }
    if (editor_)
        editor_->idle();
    return 0;
}

void VstMappedInstrument::engineParameterChanged(int index, int automate, int gesture, float value)
{
    if (master_) {
        if (index >= 0 && index != 364 && index != 365) {
            const float oldValue = master_->getParameterEx(index, 0);
            if (onAudioThread()) {
                // No allocation here: the main thread records the step later.
                // A full queue drops the step, never the change.
                const unsigned write = queueWrite_.load(std::memory_order_relaxed);
                if (write - queueRead_.load(std::memory_order_acquire) < kQueuedUndoSteps) {
                    queued_[write % kQueuedUndoSteps] = {index, oldValue};
                    queueWrite_.store(write + 1, std::memory_order_release);
                }
            } else {
                recordQueuedUndoSteps();
                recordUndoStep(index, oldValue);
            }
        }
        master_->setParameter(index, 0, 1, value);
        // An armed learn binds to the parameter the user touched. The learn
        // manager's lock is not for the audio thread, where no user touches.
        if (!onAudioThread())
            master_->beginLearn(index, nullptr, 0, nullptr);
    }
    if (PluginEditor* editor = pluginEditor())
        editor->setParameter(index, value);
    if (!automate || !master_)
        return;
    const int h = master_->engineToHostIndex(index);
    if (h < 0)
        return;
    if (gesture)
        beginEdit(index);
    MidiLearn::choiceFromHostValue(hostChoiceCount(h, index), &value);
    callHost(kHostAutomate, h, 0, nullptr, boundedParameterValue(value, 0.0f));
    if (gesture)
        endEdit(index);
}

bool VstMappedInstrument::beginEdit(std::int32_t engineIndex)
{
    const int h = master_ ? master_->engineToHostIndex(engineIndex) : -1;
    if (h >= 0)
        AudioEffectX::beginEdit(h);
    return true;
}

bool VstMappedInstrument::endEdit(std::int32_t engineIndex)
{
    const int h = master_ ? master_->engineToHostIndex(engineIndex) : -1;
    if (h >= 0)
        AudioEffectX::endEdit(h);
    return true;
}
