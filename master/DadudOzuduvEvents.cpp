// The master's MIDI path: SysEx notices, controller preparation (NRPN and
// 14-bit pairs), MPE zones and bend ranges, the input mapper's controller
// table, the editor's learn capture, learned targets (with the loads by name
// that some of them start in the background), and the list handed to every
// part.
#include <climits>
#include "DadudOzuduv.h"

#include "DiagnosticsLog.h"
#include "HostListener.h"
#include "Index.h"
#include "InputMapper.h"
#include "LibraryIndex.h"
#include "MidiEventList.h"
#include "MidiLearn.h"
#include "MidiPort.h"
#include "SynthEngine.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VstEventRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kSysExLength = 10;
constexpr unsigned char kSysExHead[6] = {0x00, 0x96, 0x97, 0x01, 0x00, 0x00};
constexpr int kLayerStride = 422;
constexpr int kLayerSourceSwitch = 7;
constexpr int kLayerSourceStep = 10000;
constexpr int kLoadPriority = 2;
constexpr int kGeneralPurposeSubPool = 0;

// Slot states of a load by name.
enum : int { kLoadFree = 0, kLoadQueued = 1, kLoadRunning = 2, kLoadClaimed = 3 };

bool copyText(SimpleString& to, const SimpleString& from)
{
    // The slots' texts are preallocated; a longer text would allocate on
    // the audio thread, so the request is refused instead.
    if (unsigned(from.length()) + 1 > to.capacity())
        return false;
    to.assign(from.text());
    return true;
}

}  // namespace

// One load by name between the audio thread that asks for it and the pool
// thread that performs it. The slots belong to the process (a job that lost
// the race with a teardown still finds its slot), and their state tells who
// owns them: free, claimed by the audio thread, queued, running.
struct DadudOzuduv::NamedLoad {
    ThreadJobRequest request;
    std::atomic<int> state{kLoadFree};
    std::atomic<DadudOzuduv*> master{nullptr};
    int part = -1;
    int layer = -1;
    uint32_t generation = 0;
    LibraryItemRef item;

    NamedLoad()
    {
        // Room for texts of up to 1023 bytes (assignments keep the buffer).
        const std::string room(1023, 'x');
        for (SimpleString* text : {&item.name, &item.library, &item.path}) {
            text->assign(room.c_str());
            text->assign("");
        }
    }
};

namespace {

DadudOzuduv::NamedLoad* namedLoadSlots()
{
    static DadudOzuduv::NamedLoad slots[DadudOzuduv::kNamedLoadSlots];
    return slots;
}

thread_local DadudOzuduv::NamedLoad* tRunningLoad = nullptr;

// The MIDI path's diagnostics lines: formatted on the audio thread into a
// fixed ring (no allocation, no file), written to the log by the main
// thread. A line finding the ring full or another producer inside is dropped.
struct MidiLogRing {
    static constexpr int kLines = 64;
    static constexpr int kBytes = 112;
    char lines[kLines][kBytes];
    std::atomic<uint32_t> head{0};
    std::atomic<uint32_t> tail{0};
    std::atomic_flag producing = ATOMIC_FLAG_INIT;
    std::mutex draining;
    std::atomic<int> enabled{0};
};

MidiLogRing& midiLog()
{
    static MidiLogRing ring;
    return ring;
}

void postMidiLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void postMidiLog(const char* format, ...)
{
    MidiLogRing& ring = midiLog();
    if (!ring.enabled.load(std::memory_order_relaxed) || ring.producing.test_and_set(std::memory_order_acquire))
        return;
    const uint32_t head = ring.head.load(std::memory_order_relaxed);
    if (head - ring.tail.load(std::memory_order_acquire) < uint32_t(MidiLogRing::kLines)) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(ring.lines[head % MidiLogRing::kLines], MidiLogRing::kBytes, format, args);
        va_end(args);
        ring.head.store(head + 1, std::memory_order_release);
    }
    ring.producing.clear(std::memory_order_release);
}

}  // namespace

void DadudOzuduv::prepareAudioPath()
{
    // The process-wide objects of the MIDI path are built here, on the
    // constructing thread, never by their first use on the audio thread.
    namedLoadSlots();
    capturedMessageRecord();
    midiLog().enabled.store(openDiagnosticsLog("QuillmontLogFile") ? 1 : 0);
}

int DadudOzuduv::drainMidiLog()
{
    MidiLogRing& ring = midiLog();
    std::lock_guard<std::mutex> guard(ring.draining);
    int n = 0;
    for (uint32_t tail = ring.tail.load(std::memory_order_relaxed); tail != ring.head.load(std::memory_order_acquire);
         ++tail, ++n) {
        logMessage("%s", ring.lines[tail % MidiLogRing::kLines]);
        ring.tail.store(tail + 1, std::memory_order_release);
    }
    return n;
}

MidiLearn& DadudOzuduv::capturedMessageRecord()
{
    static MidiLearn record;
    return record;
}

int DadudOzuduv::processEvents(VstEvents* events)
{
    if (events)
        midiEvent(events);
    if (MidiPort* port = hardwareSynthPort())
        if (MidiEventList* list = port->takeEvents())
            if (list->count() > 0)
                midiEvent(list->vstEvents());
    return 1;
}

namespace {

void shiftEventFrames(VstEvents* events, int frames)
{
    if (frames == 0)
        return;
    VstEvent* const* all = events->events;
    for (int e = 0; e < events->numEvents; ++e)
        if (all[e]) {
            // A host's offset may be anything; the sum saturates (an event at
            // the far end stays there both ways) instead of overflowing.
            int& delta = all[e]->deltaFrames;
            if (delta != INT_MAX && delta != INT_MIN) {
                const long long moved = (long long)delta + frames;
                delta = int(std::max<long long>(INT_MIN + 1LL, std::min<long long>(INT_MAX - 1LL, moved)));
            }
        }
}

}  // namespace

void DadudOzuduv::midiEvent(VstEvents* events)
{
    if (!events)
        return;
    // A master that renders in steps applies what an event changes of its
    // own (learned targets, the input mapper's controller table, MPE zones)
    // at the start of the step that holds the event's frame, where the parts
    // take the event too: applied as the host's list arrives, a learned
    // controller would change the sound earlier by as much as the host's
    // block is long. Without steps the host's block is the render, and the
    // list is applied as it arrives.
    const bool atFrames = renderLatency() == kRenderLatency;
    // The list holds as many pointers as it counts, beyond its declared two.
    VstEvent* const* all = events->events;
    for (int e = 0; e < events->numEvents; ++e) {
        VstEvent* event = all[e];
        if (!event)
            continue;
        if (event->type == kVstSysExEventType) {
            const auto* sysex = reinterpret_cast<const VstSysExEventRecord*>(event);
            if (sysex->dumpBytes == kSysExLength && sysex->sysexDump
                && std::memcmp(sysex->sysexDump + 1, kSysExHead, sizeof kSysExHead) == 0)
                postValueFromAudioThread(nullptr, 6, 0.0f);
            continue;
        }
        if (event->type != kVstMidiEventType || atFrames)
            continue;
        auto* midi = reinterpret_cast<VstMidiEvent*>(event);
        const int status = static_cast<unsigned char>(midi->midiData[0]);
        const int d1 = midi->midiData[1] & 0x7F;
        const int d2 = midi->midiData[2] & 0x7F;
        // A learned note is the learn's alone; its release (velocity 0)
        // still reaches the parts, so nothing hangs.
        const int taken = applyMasterMidi(*midi);
        if (taken > 0 && (status & 0xF0) == kLearnKindNote && d2 > 0)
            midi->midiData[0] = 0;
        else if (taken >= 0)
            noteHeldNote(status & 0xF0, status & 0x0F, d1, d2);
    }
    // The parts' next render starts the pending frames before this block's
    // first frame: each event is handed over that much later in it (the
    // parts copy the events; the host's list gets its frames back).
    const int shift = renderPendingFrames();
    shiftEventFrames(events, shift);
    // Offsets are held to the host's block as the parts see it: the frames
    // still pending come before it.
    const int blockSize = hostBlockSize() > 0 ? hostBlockSize() + shift : 0;
    if (atFrames) {
        // The master's copies fall due at the start of their step, as the
        // parts' fall due at the start of their pass.
        eventQueue().pushHostEvents(all, events->numEvents, blockSize > 0 ? blockSize - 1 : kLongestEventOffset,
                                    kRenderLatency);
        // What the parts play is decided now, by the learns as they stand:
        // a learned note-on is the learn's alone.
        for (int e = 0; e < events->numEvents; ++e) {
            VstEvent* event = all[e];
            if (!event || event->type != kVstMidiEventType)
                continue;
            auto* midi = reinterpret_cast<VstMidiEvent*>(event);
            const int status = static_cast<unsigned char>(midi->midiData[0]);
            if (status >= 0xF0)
                continue;
            const int d1 = midi->midiData[1] & 0x7F;
            const int d2 = midi->midiData[2] & 0x7F;
            if ((status & 0xF0) == kLearnKindNote && d2 > 0 && learnTakesNote(status & 0x0F, d1))
                midi->midiData[0] = 0;
            else
                noteHeldNote(status & 0xF0, status & 0x0F, d1, d2);
        }
    }
    for (int i = 0; i < getPartCount(); ++i)
        if (MasterPart* engine = part(i)) {
            engine->setHostBlockSize(blockSize);
            engine->processEvents(events);
        }
    shiftEventFrames(events, -shift);
}

int DadudOzuduv::handleEvent(VstEvent* event, int)
{
    // The master's copy of a host event, at the start of its step.
    if (event && event->type == kVstMidiEventType)
        applyMasterMidi(*reinterpret_cast<VstMidiEvent*>(event));
    // Nothing here starts a voice of the master's own.
    return 0;
}

int DadudOzuduv::applyMasterMidi(VstMidiEvent& midi)
{
    const bool mpeOn = mpe_.masterValues[0] != 0;
    const int status = static_cast<unsigned char>(midi.midiData[0]);
    // Data bytes carry seven bits; a host's stray top bit would double a
    // learned value's range.
    const int d1 = midi.midiData[1] & 0x7F;
    const int d2 = midi.midiData[2] & 0x7F;
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    observeMidiMessage(kind, d1, d2, channel);
    if (status >= 0xF0)
        return -1;

    int number = d1;
    int value = d2;
    int hiRes = -1;
    int nrpn = 0;
    if (kind == kLearnKindController) {
        const char* text = nullptr;
        int mpeMessage = 0;
        const bool complete =
            preprocessController(&number, &value, &hiRes, &text, &nrpn, mpeOn ? &mpeMessage : nullptr);
        if (text && *text)
            postTextFromAudioThread(text, 1);
        postMidiLog("MIDI CC event:  v1=%d (NRPN -> %d) v2=%d ProcessIt=%d", d1, number, value, complete ? 1 : 0);
        if (!complete)
            return -1;
        if (mpeMessage && mpeOn) {
            postMidiLog("MPE event: ch=%d  v1=%d v2=%d", channel, number, value);
            if (number == 6)
                mpe_.dZone(channel > 8 ? 1 : 0, std::clamp(value, 0, 15));
            else if (number == 0)
                mpe_.channels[channel].pitchBendRange = std::clamp(value, 2, 96);
            return -1;
        }
        if (mapper_ && number >= 0 && number <= 127)
            mapper_->setControllerValue(number, value);
    }

    const int learnValue = hiRes >= 0 ? hiRes : value;
    if (MidiLearn* bound = defineStep(channel, number, kind, learnValue, 1, nrpn)) {
        if (MidiLearnManager::mutex_.try_lock()) {
            bound->nrpn = nrpn;
            MidiLearnManager::mutex_.unlock();
        }
        postTextFromAudioThread("Learn done", 0);
        return -1;
    }
    const int mode = learnCaptureMode();
    if (mode > 0 && !isPending(5)) {
        MidiLearn& record = capturedMessageRecord();
        record.number = (hiRes >= 0 && number >= 32 && number <= 63) ? number - 32 : number;
        record.kind = kind;
        record.channel = channel;
        record.nrpn = nrpn;
        if (mode == 2) {
            tryClearGuiTargets(&record);
            setLearnCaptureMode(0);
        } else {
            postValueFromAudioThread(&record, 5, float(learnValue));
        }
    }
    return applyControllerValue(channel, number, learnValue, kind, nrpn) ? 1 : 0;
}

void DadudOzuduv::noteHeldNote(int kind, int channel, int d1, int d2)
{
    auto& row = heldVelocities_[channel & 15];
    if (kind == kLearnKindNote)
        row[d1 & 127].store(std::uint8_t(d2 & 127), std::memory_order_relaxed);
    else if (kind == kLearnKindNoteOff)
        row[d1 & 127].store(0, std::memory_order_relaxed);
    else if (kind == kLearnKindController && (d1 == 120 || d1 == 123))
        // All sound off and all notes off release the channel's notes.
        for (auto& held : row)
            held.store(0, std::memory_order_relaxed);
}

void DadudOzuduv::getHeldNotes(int* notes, int* velocities) const
{
    std::fill(notes, notes + 128, 0);
    std::fill(velocities, velocities + 128, 0);
    for (const auto& row : heldVelocities_)
        for (int n = 0; n < 128; ++n) {
            const int v = row[n].load(std::memory_order_relaxed);
            if (v > 0) {
                ++notes[n];
                ++velocities[v];
            }
        }
}

int DadudOzuduv::partOfMasterTarget(int index) const
{
    static constexpr int kGroups[] = {95, 112, 129, 180, 197};
    for (int first : kGroups)
        if (index >= first && index < first + 16)
            return index - first;
    if (index >= 231 && index <= 294)
        return (index - 231) / 4;
    return -1;
}

int DadudOzuduv::applyParameterRecord(int kind, float* value, const char* choiceName, MidiLearn* learn, int rawValue)
{
    if (!learn || !value || learn->target < 0)
        return -1;
    const int target = learn->target;
    int result = -1;
    int noticeNumber = -1;
    if (target >= kLearnMultiTarget) {
        noticeNumber = rawValue;
        const LibraryItemRef* item = nullptr;
        findCapturePoint(learn, rawValue, nullptr, nullptr, &item);
        if (!item)
            item = learn->item;
        if (item && !item->name.isEmpty()) {
            if (target == kLearnMultiTarget) {
                queueNamedLoad(-1, -1, item);
            } else if (target < kLearnVoiceTargetBase) {
                queueNamedLoad(target - kLearnPatchTargetBase, -1, item);
            } else {
                const int k = target - kLearnVoiceTargetBase;
                queueNamedLoad(k / 128, k % 128, item);
            }
        }
    } else {
        int p = -1, q = -1;
        if (target >= kFirstPartParameter) {
            p = (target - kFirstPartParameter) / parametersPerPart_;
            q = (target - kFirstPartParameter) % parametersPerPart_;
        }
        if (learn->channel < 0 && mapper_ && mapper_->getLiveMode() == 1) {
            const int owner = p >= 0 ? p : partOfMasterTarget(target);
            if (owner >= 0 && !mapper_->isPartLive(owner))
                return -1;
        }
        // A learn sets a position from 0 to 1; a 14-bit value on a learn
        // scaled for 7 bits would otherwise store far beyond the range.
        if (!(choiceName && *value < 0.0f))
            *value = std::clamp(*value, 0.0f, 1.0f);
        MasterPart* engine = part(p);
        if (engine)
            *value = engine->adjustLearnValue(learn, q, *value);
        noticeNumber = q;
        if (isLiveSlotIndex(target)) {
            int source = InputMapper::kSourceNone;
            if (kind == kLearnKindNote || kind == kLearnKindNoteOff)
                source = InputMapper::kSourceNote;
            else if (kind == kLearnKindController)
                source = InputMapper::kSourceController;
            else if (kind == kLearnKindProgram)
                source = InputMapper::kSourceProgram;
            setLiveSlotFromMidi(source, target, 0, *value);
        } else if (!(choiceName && *value < 0.0f)) {
            // A choice given by name has no value of its own to set.
            setParameter(target, 0, 0, *value);
            result = target;
        }
    }
    if (learnCaptureMode() == 0)
        postValueFromAudioThread(learn, 4, float(noticeNumber));
    return result;
}

int DadudOzuduv::queueNamedLoad(int partIndex, int layer, const LibraryItemRef* item)
{
    namedLoadsQueuing_.fetch_add(1);
    int queued = 0;
    if (!namedLoadsBlocked_.load()) {
        const uint32_t generation = namedLoadGeneration_.fetch_add(1) + 1;
        NamedLoad* slots = namedLoadSlots();
        for (int s = 0; s < kNamedLoadSlots && !queued; ++s) {
            NamedLoad& load = slots[s];
            int expected = kLoadFree;
            if (!load.state.compare_exchange_strong(expected, kLoadClaimed))
                continue;
            if (!copyText(load.item.name, item->name) || !copyText(load.item.library, item->library)
                || !copyText(load.item.path, item->path)) {
                load.state.store(kLoadFree);
                break;
            }
            load.master.store(this);
            load.part = partIndex;
            load.layer = layer;
            load.generation = generation;
            load.request.job = {&load, &DadudOzuduv::loadItemByNameJob, kLoadPriority};
            load.request.next = nullptr;
            load.state.store(kLoadQueued);
            if (ThreadPool::handOffJob(&load.request, kGeneralPurposeSubPool)) {
                queued = 1;
            } else {
                int q = kLoadQueued;
                load.state.compare_exchange_strong(q, kLoadFree);
            }
        }
    }
    namedLoadsQueuing_.fetch_sub(1);
    return queued;
}

void DadudOzuduv::loadItemByNameJob(void* job)
{
    NamedLoad& load = *static_cast<NamedLoad*>(job);
    int expected = kLoadQueued;
    // A teardown took the slot back: the master may be gone.
    if (!load.state.compare_exchange_strong(expected, kLoadRunning))
        return;
    DadudOzuduv* master = load.master.load();
    if (master) {
        // One load of a master at a time; a later request supersedes every
        // one that has not started (also while it waited here).
        std::lock_guard<std::mutex> guard(master->namedLoadRunning_);
        if (!master->namedLoadsBlocked_.load() && load.generation == master->namedLoadGeneration_.load()) {
            tRunningLoad = &load;
            master->runNamedLoad(load);
            tRunningLoad = nullptr;
        }
    }
    load.state.store(kLoadFree);
}

void DadudOzuduv::runNamedLoad(NamedLoad& load)
{
    LibraryItemRef& item = load.item;
    if (load.layer >= 0) {
        // A layer's sound source: the layer is switched to sampled sound and
        // starts loading; the part reports its own failures.
        if (MasterPart* engine = part(load.part)) {
            engine->setLayerParameter(kLayerStride * load.layer + kLayerSourceSwitch, 0,
                                      indexToParameterValue(kLayerSourceStep));
            engine->setLayerSoundSource(load.layer, &item, nullptr, 0, 1);
        }
        return;
    }
    const bool multi = load.part < 0;
    if (multi)
        syncGlobalSettings(1);
    bool found = false;
    MasterPart* engine = multi ? nullptr : part(load.part);
    Index* index = searchIndex(multi ? 0 : 1);
    SimpleString folder(nullptr, SimpleString::zeroed);
    if (index && (multi || engine) && index->findEntryInLibrary(item.library, item.name, folder)) {
        LibraryIndex* library = nullptr;
        index->findLibrary(item.library, nullptr, &library);
        SimpleString path(folder.text());
        path.append("/");
        path.append(item.name.text());
        if (library && !library->extension.isEmpty()) {
            path.append(".");
            path.append(library->extension.text());
        }
        if (multi) {
            for (int i = 0; i < getPartCount(); ++i)
                if (MasterPart* p = part(i))
                    p->stopBackgroundJobs(1);
            clearLoadNotice();
            openMulti(path.text(), item.library.text(), 5);
            found = true;
        } else {
            engine->stopBackgroundJobs(1);
            engine->clearLoadNotice();
            // 1: unreadable, 2: a patch of another product; neither loaded.
            found = engine->loadPatchFile(path.text(), item.library.text(), engine->patchLoadFlags()) == 0;
            // The part names the patch it loaded, so that the views (a browser's
            // selection among them) follow it.
            if (found) {
                {
                    std::lock_guard<std::mutex> patchLock(engine->currentPatch().mutex);
                    engine->currentPatch().library.assign(item.library.text());
                }
                if (auto* synth = dynamic_cast<SynthEngine*>(engine))
                    synth->setPatchFromPath(path.text());
            }
        }
    }
    if (!found) {
        SimpleString text(nullptr, SimpleString::zeroed);
        text.appendFormat("Cannot find Patch or Multi named %s", item.name.text());
        postNotice(text.text(), 1);
    }
}

void DadudOzuduv::stopNamedLoads()
{
    namedLoadsBlocked_.store(1);
    while (namedLoadsQueuing_.load() != 0)
        std::this_thread::yield();
    NamedLoad* slots = namedLoadSlots();
    for (int s = 0; s < kNamedLoadSlots; ++s) {
        NamedLoad& load = slots[s];
        if (load.master.load() != this)
            continue;
        if (load.state.load() == kLoadQueued) {
            ThreadPool::removeJobs(&DadudOzuduv::loadItemByNameJob, &load);
            int expected = kLoadQueued;
            load.state.compare_exchange_strong(expected, kLoadFree);
        }
        // A running load finishes. Called from inside a load, the others
        // wait for the caller, so it waits for none of them.
        while (!tRunningLoad && load.state.load() == kLoadRunning && load.master.load() == this)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    namedLoadsBlocked_.store(0);
}
