// The master's render: every part into its output pair and the four aux
// sends, the aux racks and the master rack in 32-sample blocks, the master
// gain and the meters; and the sample rate and transport handed to the parts.
#include "DadudOzuduv.h"

#include "BlockStream.h"
#include "EffectUnit.h"
#include "HostListener.h"
#include "InputMapper.h"
#include "KnobCurves.h"
#include "StereoBuffer.h"
#include "SignalBlock.h"
#include "ValueConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kMasterGain = 88;
constexpr int kPanBase = 95;
constexpr int kLevelBase = 112;
constexpr int kLatchBase = 129;
constexpr int kMuteBase = 180;
constexpr int kSoloBase = 197;
constexpr int kExpressionBase = 214;
constexpr int kAuxSendBase = 231;
constexpr int kOutputBase = 296;
constexpr int kAuxCount = 4;
constexpr int kFeederBlock = 32;
// Sends of a smaller size are taken as off.
constexpr float kSmallestSend = 0.001f;

// The master whose stepped render runs on this thread, if any.
thread_local const DadudOzuduv* tSteppedRender = nullptr;

struct SteppedRenderMark {
    explicit SteppedRenderMark(const DadudOzuduv* master) : previous(tSteppedRender) { tSteppedRender = master; }
    ~SteppedRenderMark() { tSteppedRender = previous; }
    SteppedRenderMark(const SteppedRenderMark&) = delete;
    SteppedRenderMark& operator=(const SteppedRenderMark&) = delete;
    const DadudOzuduv* previous;
};

}  // namespace

// Everything the render uses exists from construction: the part buffer, the
// aux send buffers, the twelve channel buffers (master rack in and out, two
// per aux rack), a block per rack and a block feeder per rack.
struct DadudOzuduv::RenderResources {
    static constexpr int kChannels = 12;
    // The rendered steps wait here for the host: two channels per output
    // pair, room for the latency and one whole render.
    static constexpr int kDelayLength = 2 * kMaxBlockFrames;
    static constexpr int kDelayChannels = 2 * kAccumulatorCount;
    AudioBlockList partBuffer;
    AudioBlockList auxSends[kAuxCount];
    float* channels[kChannels] = {};
    AudioBlock rackBlocks[kRackCount];
    BlockFeeder feeders[kRackCount];
    AudioBlockList steps[kAccumulatorCount];
    AudioBlockList* stepPointers[kAccumulatorCount] = {};
    float* delayed[kDelayChannels] = {};
    int64_t delayWritten = 0;
    int64_t delayRead = 0;
    int32_t pending = 0;

    RenderResources()
    {
        partBuffer.layOut(kMaxBlockFrames);
        for (auto& list : auxSends)
            list.layOut(kMaxBlockFrames);
        for (auto& c : channels)
            c = zeroedFloats(kMaxBlockFrames);
        for (auto& b : rackBlocks)
            b.initStereo();
        for (auto& f : feeders) {
            f.init();
            f.channels = 2;
        }
        for (int p = 0; p < int(kAccumulatorCount); ++p) {
            steps[p].layOut(kMaxBlockFrames);
            stepPointers[p] = &steps[p];
        }
        for (auto& d : delayed)
            d = zeroedFloats(kDelayLength);
        restartDelay();
    }
    ~RenderResources()
    {
        for (auto& f : feeders)
            f.release();
        for (auto& c : channels)
            if (c)
                alignedFree(c);
        for (auto& d : delayed)
            if (d)
                alignedFree(d);
    }
    static float* zeroedFloats(int count)
    {
        auto* p = static_cast<float*>(alignedAlloc(size_t(count) * sizeof(float), 16));
        if (!p)
            throw std::bad_alloc();
        std::memset(p, 0, size_t(count) * sizeof(float));
        return p;
    }
    // The outputs start kRenderLatency frames of silence behind the host.
    void restartDelay()
    {
        for (float* d : delayed)
            std::memset(d, 0, kDelayLength * sizeof(float));
        delayRead = 0;
        delayWritten = kRenderLatency;
        pending = 0;
    }
    // Master rack: 0, 1 in, 2, 3 out; aux rack r (1 .. 4): 2 + 2r and 3 + 2r.
    float* const* masterIn() { return &channels[0]; }
    float* const* masterOut() { return &channels[2]; }
    float* const* aux(int r) { return &channels[2 + 2 * r]; }
    // Every feeder starts again on its direct path with nothing pending.
    void restartFeeders()
    {
        for (auto& f : feeders)
            f.fifo.restart();
    }
};

namespace {

// Adds the first frames of from into to, starting at block firstBlock of to.
void addBlocksAt(AudioBlockList& to, int firstBlock, const AudioBlockList& from, int frames)
{
    for (int j = 0; j * int(kAudioBlockFrames) < frames; ++j) {
        AudioBlock* d = to.blockAt(firstBlock + j);
        const AudioBlock* s = from.blockAt(j);
        if (!d || !s)
            return;
        const int n = std::min(int(kAudioBlockFrames), frames - j * int(kAudioBlockFrames));
        addStereoBuffers(d->channel(0), d->channel(1), s->channel(0), s->channel(1), n);
    }
}

// Copies frames of a list, from block firstBlock on, into two arrays (or
// back when toList is set).
void transferBlocks(AudioBlockList& list, int firstBlock, float* const* arrays, int frames, bool toList)
{
    for (int j = 0; j * int(kAudioBlockFrames) < frames; ++j) {
        AudioBlock* b = list.blockAt(firstBlock + j);
        if (!b)
            return;
        const int offset = j * int(kAudioBlockFrames);
        const int n = std::min(int(kAudioBlockFrames), frames - offset);
        for (int c = 0; c < 2; ++c) {
            float* row = b->channel(unsigned(c));
            if (toList)
                std::memcpy(row, arrays[c] + offset, size_t(n) * sizeof(float));
            else
                std::memcpy(arrays[c] + offset, row, size_t(n) * sizeof(float));
        }
    }
}

void loadRackBlock(AudioBlock& block, BlockFeeder& feeder)
{
    block.channelCount = 2;
    block.frameCount = kFeederBlock;
    std::memcpy(block.channel(0), feeder.inputBlock(0), kFeederBlock * sizeof(float));
    std::memcpy(block.channel(1), feeder.inputBlock(1), kFeederBlock * sizeof(float));
}

void storeRackBlock(const AudioBlock& block, BlockFeeder& feeder)
{
    std::memcpy(feeder.outputBlock(0), block.channel(0), kFeederBlock * sizeof(float));
    std::memcpy(feeder.outputBlock(1), block.channel(1), kFeederBlock * sizeof(float));
}

}  // namespace

void DadudOzuduv::RenderResourcesDeleter::operator()(RenderResources* resources) const { delete resources; }

void DadudOzuduv::buildRenderResources()
{
    render_.reset(new RenderResources);
    prepareAudioPath();
    peaks_[0].store(0.0f, std::memory_order_relaxed);
    peaks_[1].store(0.0f, std::memory_order_relaxed);
    for (auto& pair : partPeaks_)
        for (auto& peak : pair)
            peak.store(0.0f, std::memory_order_relaxed);
}

float DadudOzuduv::takePeak(int channel)
{
    if (channel < 0 || channel > 1)
        return 0.0f;
    return peaks_[channel].exchange(0.0f, std::memory_order_relaxed);
}

float DadudOzuduv::takePartPeak(int p, int channel)
{
    if (p < 0 || p >= 8 || channel < 0 || channel > 1)
        return 0.0f;
    return partPeaks_[p][channel].exchange(0.0f, std::memory_order_relaxed);
}

void DadudOzuduv::raisePartPeaks(int p, const AudioBlockList& buffer, int frames)
{
    if (p < 0 || p >= 8)
        return;
    float peak[2] = {0.0f, 0.0f};
    for (int j = 0; j * int(kAudioBlockFrames) < frames; ++j) {
        const AudioBlock* b = buffer.blockAt(j);
        if (!b)
            break;
        const int n = std::min(int(kAudioBlockFrames), frames - j * int(kAudioBlockFrames));
        for (int c = 0; c < 2; ++c) {
            const float* row = b->channel(unsigned(c));
            float m = peak[c];
            for (int s = 0; s < n; ++s)
                m = std::max(m, std::fabs(row[s]));
            peak[c] = m;
        }
    }
    // Only this thread raises; the editor's take lowers to 0 in between, and
    // a raise that loses against a take is shown at the next one.
    for (int c = 0; c < 2; ++c)
        if (peak[c] > partPeaks_[p][c].load(std::memory_order_relaxed))
            partPeaks_[p][c].store(peak[c], std::memory_order_relaxed);
}

namespace {

// Copies n frames between a list (from frame `at` on) and two arrays.
void copyListFrames(AudioBlockList& list, int at, float* left, float* right, int n, bool toList)
{
    for (int done = 0; done < n;) {
        const int frame = at + done;
        AudioBlock* b = list.blockAt(frame / int(kAudioBlockFrames));
        if (!b)
            return;
        const int inBlock = frame % int(kAudioBlockFrames);
        const int count = std::min(n - done, int(kAudioBlockFrames) - inBlock);
        float* rows[2] = {b->channel(0) + inBlock, b->channel(1) + inBlock};
        float* arrays[2] = {left + done, right + done};
        for (int c = 0; c < 2; ++c) {
            if (toList)
                std::memcpy(rows[c], arrays[c], size_t(count) * sizeof(float));
            else
                std::memcpy(arrays[c], rows[c], size_t(count) * sizeof(float));
        }
        done += count;
    }
}

}  // namespace

// A step is whole part passes (one audio block each) and whole 32-frame rack blocks.
static_assert(DadudOzuduv::kRenderLatency % int(kAudioBlockFrames) == 0 && DadudOzuduv::kRenderLatency % kFeederBlock == 0,
              "a render step is whole part passes and rack blocks");

int DadudOzuduv::renderPendingFrames() const { return render_ ? render_->pending : 0; }

int DadudOzuduv::render(AudioBlockList** outputs, int frames, float, float, int, int)
{
    if (!render_ || !outputs || frames <= 0)
        return 0;
    const int pairs = std::min(getNumOutputPairs(), int(kAccumulatorCount));
    if (pairs < 1)
        return 0;
    HostListener* host = getHostListener();
    if (renderLatency() != kRenderLatency) {
        // Long host blocks go through in pieces the buffers hold, so that no
        // frame is left silent.
        for (int done = 0; done < frames; done += kMaxBlockFrames) {
            if (host)
                host->setTransportOffset(done);
            renderChunk(outputs, done / int(kAudioBlockFrames), std::min(frames - done, int(kMaxBlockFrames)), pairs);
        }
        if (host)
            host->setTransportOffset(0);
        return 1;
    }
    RenderResources& res = *render_;
    constexpr int kLength = RenderResources::kDelayLength;
    // A host that renders offline can wait for the main thread at a frame
    // of its timeline: work its steps leave is handed over there, and loads
    // by name asked for inside a step wait for that frame. A live host's
    // idle calls do the work as soon as they come.
    const bool handOver = host && host->isOffline();
    const SteppedRenderMark mark(handOver ? this : nullptr);
    const int64_t blockStart = hostFramesDone_.load(std::memory_order_relaxed);
    // Long host blocks go through in pieces whose render fits the buffers,
    // so that no frame is left silent.
    constexpr int kPiece = int(kMaxBlockFrames) - kRenderLatency;
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kPiece);
        // The parts and racks render the whole steps the host's frames
        // complete; the frames of a step not yet complete wait for the next
        // block.
        const int step = (res.pending + n) / kRenderLatency * kRenderLatency;
        if (step > 0) {
            for (int p = 0; p < pairs; ++p)
                res.steps[p].setLength(unsigned(step));
            // One step at a time, each on the transport of its own first
            // frame (the pending frames came with earlier host blocks), so
            // that tempo-synced clocks and the song position advance alike
            // however the host cuts its blocks.
            for (int k = 0; k < step; k += kRenderLatency) {
                if (host)
                    host->setTransportOffset(done - res.pending + k);
                // The master's own share of the events whose frames fall in
                // this step (those that came with this host block), then the
                // step; the next step's events are taken as it ends, as the
                // parts take theirs at the end of a pass.
                dispatchDueEvents(0);
                renderChunk(res.stepPointers, k / int(kAudioBlockFrames), kRenderLatency, pairs);
                // Before the next step's events, which a long host block
                // brings early: what they ask for belongs to their own step.
                if (handOver)
                    noteHandOver(blockStart + done - res.pending + k + kRenderLatency);
                dispatchDueEvents(kRenderLatency);
            }
            for (int p = 0; p < pairs; ++p)
                for (int k = 0; k < step;) {
                    const int at = int((res.delayWritten + k) % kLength);
                    const int count = std::min(step - k, kLength - at);
                    copyListFrames(res.steps[p], k, res.delayed[2 * p] + at, res.delayed[2 * p + 1] + at, count,
                                   false);
                    k += count;
                }
            res.delayWritten += step;
        }
        res.pending += n - step;
        // The host's frames, kRenderLatency behind the steps' start.
        for (int p = 0; p < pairs; ++p) {
            if (!outputs[p])
                continue;
            for (int k = 0; k < n;) {
                const int at = int((res.delayRead + k) % kLength);
                const int count = std::min(n - k, kLength - at);
                copyListFrames(*outputs[p], done + k, res.delayed[2 * p] + at, res.delayed[2 * p + 1] + at, count,
                               true);
                k += count;
            }
        }
        res.delayRead += n;
        done += n;
    }
    hostFramesDone_.store(blockStart + frames, std::memory_order_release);
    if (host)
        host->setTransportOffset(0);
    return 1;
}

bool DadudOzuduv::insideSteppedRender() const { return tSteppedRender == this; }

bool DadudOzuduv::mainThreadWorkWaiting() const
{
    if (hasPendingSlotWork() || tunePending_.load(std::memory_order_acquire) != 0 ||
        liveLearnSwitchPending_.load(std::memory_order_acquire) != 0 ||
        scaleLoadPending_.load(std::memory_order_acquire) != 0 ||
        roundRobinPending() || namedLoadsHeld() > 0)
        return true;
    for (int i = 0; i < partCountValue_; ++i)
        if (parts_[i] && parts_[i]->hasMainThreadWork())
            return true;
    return false;
}

void DadudOzuduv::noteHandOver(int64_t stepEnd)
{
    if (handOverFrame_.load(std::memory_order_acquire) >= 0 || !mainThreadWorkWaiting())
        return;
    // Past the end of any host block that holds the step: the host learns of
    // the frame before its blocks reach it, whatever their size.
    const int64_t steps = (std::max(kHandOverFrames, hostBlockSize()) + kRenderLatency - 1) / kRenderLatency;
    int64_t none = -1;
    handOverFrame_.compare_exchange_strong(none, stepEnd + steps * kRenderLatency, std::memory_order_acq_rel);
}

int DadudOzuduv::framesToHandOver() const
{
    const int64_t due = handOverFrame_.load(std::memory_order_acquire);
    if (due < 0)
        return -1;
    return int(std::clamp<int64_t>(due - hostFramesDone_.load(std::memory_order_acquire), 0, INT32_MAX));
}

void DadudOzuduv::runDueMainThreadTasks()
{
    const int64_t due = handOverFrame_.load(std::memory_order_acquire);
    if (due >= 0 && hostFramesDone_.load(std::memory_order_acquire) < due)
        return;
    runMainThreadTasks();
}

void DadudOzuduv::renderChunk(AudioBlockList** outputs, int firstBlock, int frames, int pairs)
{
    RenderResources& res = *render_;
    flushParameterChanges();

    int firstOnPair[kAccumulatorCount];
    std::fill(firstOnPair, firstOnPair + kAccumulatorCount, 1);

    const int partCount = getPartCount();
    bool anySolo = false;
    for (int i = 0; i < partCount; ++i)
        anySolo = anySolo || RhEngine::getParameter(kSoloBase + i) > 0.5f;

    updateTransport(frames);
    HostListener* host = getHostListener();
    effectOfflineFlag.store(host ? host->isOffline() : 0, std::memory_order_relaxed);

    int auxActive[kAuxCount] = {0, 0, 0, 0};
    for (auto& send : res.auxSends)
        send.setLength(unsigned(frames));

    const float tempo = getTempo();
    InputMapper* mapper = inputMapper();
    for (int i = 0; i < partCount; ++i) {
        MasterPart* engine = part(i);
        if (!engine)
            continue;
        engine->setTransport(samplesToNextBeat(), samplesToNextBar(), samplesPerBeat(), samplesPerBar(), tempo,
                             getSongPosition());
        const bool muted = anySolo ? !(RhEngine::getParameter(kSoloBase + i) > 0.5f)
                                   : RhEngine::getParameter(kMuteBase + i) > 0.5f;
        float gain = 0.0f;
        if (!muted)
            gain = RhEngine::getParameter(kLevelBase + i) * (mapper ? mapper->controllerSplitGain(i) : 1.0f);
        const int pair = std::clamp(parameterValueToIndex(RhEngine::getParameter(kOutputBase + i)), 0, pairs - 1);
        engine->setExpressionSwitch(RhEngine::getParameter(kExpressionBase + i) > 0.01f ? 1 : 0);
        float sends[kAuxCount];
        for (int k = 0; k < kAuxCount; ++k)
            sends[k] = RhEngine::getParameter(kAuxSendBase + kAuxCount * i + k);
        engine->setAuxSendLevels(sends);

        res.partBuffer.setLength(unsigned(frames));
        engine->renderPart(res.partBuffer, frames, firstOnPair[pair], auxActive, muted ? 1 : 0, knobToGain(gain),
                           RhEngine::getParameter(kPanBase + i));
        firstOnPair[pair] = 0;
        raisePartPeaks(i, res.partBuffer, frames);
        if (outputs[pair])
            addBlocksAt(*outputs[pair], firstBlock, res.partBuffer, frames);
        for (int k = 0; k < kAuxCount; ++k) {
            if (!(std::fabs(sends[k]) >= kSmallestSend))
                continue;
            res.auxSends[k].addScaledFrom(res.partBuffer, sends[k]);
            auxActive[k] = 1;
        }
    }

    AudioBlockList* pairA = outputs[0];
    if (!pairA)
        return;
    transferBlocks(*pairA, firstBlock, res.masterIn(), frames, false);
    for (int k = 0; k < kAuxCount; ++k)
        transferBlocks(res.auxSends[k], 0, res.aux(k + 1), frames, false);

    BlockFeeder& master = res.feeders[0];
    bool ready = master.begin(res.masterOut(), res.masterIn(), frames);
    bool auxReady[kAuxCount];
    for (int k = 0; k < kAuxCount; ++k)
        auxReady[k] = res.feeders[k + 1].begin(res.aux(k + 1), res.aux(k + 1), frames);
    while (ready) {
        AudioBlock& masterBlock = res.rackBlocks[0];
        loadRackBlock(masterBlock, master);
        for (int k = 0; k < kAuxCount; ++k) {
            if (!auxReady[k])
                continue;
            BlockFeeder& feeder = res.feeders[k + 1];
            AudioBlock& block = res.rackBlocks[k + 1];
            loadRackBlock(block, feeder);
            if (auxActive[k]) {
                rack(k + 1).setTempo(tempo);
                rack(k + 1).process(block, 1);
                addStereoBuffers(masterBlock.channel(0), masterBlock.channel(1), block.channel(0), block.channel(1),
                                 kFeederBlock);
            }
            storeRackBlock(block, feeder);
            auxReady[k] = feeder.next();
        }
        rack(0).setTempo(tempo);
        rack(0).process(masterBlock, 1);
        storeRackBlock(masterBlock, master);
        ready = master.next();
    }
    transferBlocks(*pairA, firstBlock, res.masterOut(), frames, true);

    const float masterGain = knobToGain(RhEngine::getParameter(kMasterGain));
    float peak[2] = {0.0f, 0.0f};
    for (int j = 0; j * int(kAudioBlockFrames) < frames; ++j) {
        AudioBlock* b = pairA->blockAt(firstBlock + j);
        if (!b)
            break;
        const int n = std::min(int(kAudioBlockFrames), frames - j * int(kAudioBlockFrames));
        for (int c = 0; c < 2; ++c) {
            float* row = b->channel(unsigned(c));
            float m = peak[c];
            for (int s = 0; s < n; ++s) {
                row[s] *= masterGain;
                m = std::max(m, std::fabs(row[s]));
            }
            peak[c] = m;
        }
    }
    for (int c = 0; c < 2; ++c)
        if (peak[c] > peaks_[c].load(std::memory_order_relaxed))
            peaks_[c].store(peak[c], std::memory_order_relaxed);
}

void DadudOzuduv::setSampleRate(float rate)
{
    if (!partsConstructed())
        return;
    for (int i = 0; i < getPartCount(); ++i)
        if (MasterPart* engine = part(i))
            engine->setSampleRate(rate);
    MasterEngineBase::setSampleRate(rate);
}

int DadudOzuduv::tempoChanged(float tempo)
{
    for (int i = 0; i < getPartCount(); ++i)
        if (MasterPart* engine = part(i))
            engine->setTransport(samplesToNextBeat(), samplesToNextBar(), samplesPerBeat(), samplesPerBar(), tempo,
                                 getSongPosition());
    setTransport(samplesToNextBeat(), samplesToNextBar(), samplesPerBeat(), samplesPerBar(), tempo, getSongPosition());
    return 1;
}

int DadudOzuduv::transportStateChanged(int stopped)
{
    const float tempo = getTempo();
    for (int i = 0; i < getPartCount(); ++i) {
        MasterPart* engine = part(i);
        if (!engine)
            continue;
        engine->setTransport(samplesToNextBeat(), samplesToNextBar(), samplesPerBeat(), samplesPerBar(), tempo,
                             getSongPosition());
        const int latch = RhEngine::getParameter(kLatchBase + i) > 0.01f ? 1 : 0;
        if (stopped && latch)
            engine->markLatchedStop();
        if (!stopped)
            engine->transportStarted(0, latch);
    }
    return 1;
}

void DadudOzuduv::restartRenderResources()
{
    if (!render_)
        return;
    render_->restartFeeders();
    for (float* c : render_->channels)
        std::memset(c, 0, kMaxBlockFrames * sizeof(float));
    render_->restartDelay();
    // The frames count from the resume again; work still waiting may run now.
    hostFramesDone_.store(0, std::memory_order_release);
    if (handOverFrame_.load(std::memory_order_acquire) >= 0)
        handOverFrame_.store(0, std::memory_order_release);
}
