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

}  // namespace

// Everything the render uses exists from construction: the part buffer, the
// aux send buffers, the twelve channel buffers (master rack in and out, two
// per aux rack), a block per rack and a block feeder per rack.
struct DadudOzuduv::RenderResources {
    static constexpr int kChannels = 12;
    AudioBlockList partBuffer;
    AudioBlockList auxSends[kAuxCount];
    float* channels[kChannels] = {};
    AudioBlock rackBlocks[kRackCount];
    BlockFeeder feeders[kRackCount];

    RenderResources()
    {
        partBuffer.layOut(kMaxBlockFrames);
        for (auto& list : auxSends)
            list.layOut(kMaxBlockFrames);
        for (auto& c : channels) {
            c = static_cast<float*>(alignedAlloc(kMaxBlockFrames * sizeof(float), 16));
            if (!c)
                throw std::bad_alloc();
            std::memset(c, 0, kMaxBlockFrames * sizeof(float));
        }
        for (auto& b : rackBlocks)
            b.initStereo();
        for (auto& f : feeders) {
            f.init();
            f.channels = 2;
        }
    }
    ~RenderResources()
    {
        for (auto& f : feeders)
            f.release();
        for (auto& c : channels)
            if (c)
                alignedFree(c);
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
}

float DadudOzuduv::takePeak(int channel)
{
    if (channel < 0 || channel > 1)
        return 0.0f;
    return peaks_[channel].exchange(0.0f, std::memory_order_relaxed);
}

int DadudOzuduv::render(AudioBlockList** outputs, int frames, float, float, int, int)
{
    if (!render_ || !outputs || frames <= 0)
        return 0;
    const int pairs = std::min(getNumOutputPairs(), int(kAccumulatorCount));
    if (pairs < 1)
        return 0;
    // Long host blocks go through in pieces the buffers hold, so that no
    // frame is left silent.
    for (int done = 0; done < frames; done += kMaxBlockFrames)
        renderChunk(outputs, done / int(kAudioBlockFrames), std::min(frames - done, int(kMaxBlockFrames)), pairs);
    return 1;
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
}
