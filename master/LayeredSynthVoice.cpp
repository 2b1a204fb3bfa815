// One voice of a layered part: its modes, the hand-over fade and the timbre
// stage.
#include "LayeredSynthVoice.h"

#include "AudioBlock.h"
#include "GroovePlayer.h"
#include "HarmonicsParamBlock.h"

#include <cmath>
#include <new>

namespace {

constexpr float kReference = 440.0f;
constexpr float kPlayerRate = 44100.0f;
// Stage values from 0.499 to 0.501 count as the centre, so a value that misses 0.5 by rounding
// still switches the stage off.
constexpr float kStageCentreLow = 0.499f;
constexpr float kStageCentreHigh = 0.501f;
constexpr float kStageResonance = 0.2f;

} // namespace

LayeredSynthVoice::LayeredSynthVoice(int index, TuningTable* tuning, ModComponent* rootComponent)
    : SynthVoice(index, false, kLayers),
      tuning_(tuning),
      root_(rootComponent != nullptr ? rootComponent : GroovePlayer::sharedPool())
{
}

LayeredSynthVoice::~LayeredSynthVoice()
{
    // The voice owns its groove player and built-in sources; those never built are null, which
    // delete accepts.
    delete groovePlayer_.load(std::memory_order_acquire);
    for (SampleVoice* source : builtIn_)
        delete source;
}

// A second call does nothing, even with another pattern: room is made only for the pattern given
// at the first build.
void LayeredSynthVoice::buildGroovePlayer(const Loop* pattern)
{
    if (groovePlayerBuilt())
        return;
    auto* player = new GroovePlayer(0, 1, kReference, kPlayerRate);
    player->setComponentPool(root_);
    if (pattern != nullptr)
        player->prepareLoop(*pattern);
    // Published last, with release order: a thread that sees the pointer through groovePlayer()
    // also sees the pool and the prepared loop.
    groovePlayer_.store(player, std::memory_order_release);
}

void LayeredSynthVoice::buildBuiltInSource(int layer)
{
    if (builtInSourceBuilt(layer))
        return;
    builtIn_[layer & 1] = new SampleVoice();
    // The flag publishes the plain pointer written before it, so the audio thread must check
    // builtInSourceBuilt before it calls builtInSource.
    builtInBuilt_[layer & 1].store(1, std::memory_order_release);
}

void LayeredSynthVoice::reset()
{
    SynthVoice::reset();
    beginNote();
    // Cleared only on a full reset; beginNote leaves the layer extras to their owner.
    layerExtra_[0] = layerExtra_[1] = nullptr;
}

// Also switches all timbre stages off and drops the harmony sources, so setTimbreStage and
// setHarmonySource have to follow this call or their settings are lost.
void LayeredSynthVoice::beginNote()
{
    mode_ = kNormal;
    handedOver_ = 0;
    ownerReleased_ = 0;
    ownerReleaseOffset_ = 0;
    fadeRendered_ = 0;
    extra_ = nullptr;
    extraKind_ = kNoExtra;
    for (int32_t& on : stageOn_)
        on = 0;
    harmonySource_[0] = harmonySource_[1] = nullptr;
}

void LayeredSynthVoice::refreshHarmonyRecords()
{
    for (int j = 0; j < 2; ++j) {
        const HarmonicsSettings* h = harmonySource_[j];
        // Without a source the record keeps the values it was filled with.
        if (h == nullptr)
            continue;
        float* record = harmony_[j];
        for (int i = 0; i < PartialSet::kVoices; ++i) {
            // Each group starts at a fixed place with one entry for each harmony voice: the tune
            // of voice 2 goes to record[14]. Groups four places apart leave room for four voices;
            // entries 0 to 3 are not touched.
            record[4 + i] = h->level[i];
            record[8 + i] = h->pan[i];
            record[12 + i] = h->tune[i];
            record[24 + i] = h->shape[i];
            record[28 + i] = h->symmetry[i];
            record[32 + i] = h->sync[i];
        }
    }
}

// Runs before render in a pass and reads startDelay without reducing it; render does the counting
// down. When the voice does not qualify, *clockFrame keeps its old value.
void LayeredSynthVoice::runClock(int frames, int32_t* clockFrame)
{
    GroovePlayer* player = groovePlayer();
    if (mode_ != kArpeggiator || ownerReleased_ || player == nullptr || extra_ != player || frames <= 0)
        return;
    // A voice started inside the pass starts its clock at its own frame.
    const int first = startDelay > 0 ? (startDelay < frames ? startDelay : frames) : 0;
    player->updateTempo();
    for (int k = first; k < frames; ++k) {
        *clockFrame = k;
        float left = 0.0f;
        float right = 0.0f;
        // Only the advance of the player matters; the two samples are thrown away.
        player->readSample(&left, &right);
    }
}

void LayeredSynthVoice::release(int offset)
{
    // The offset is ignored in these modes. Arpeggiator mode requires a built groove player, as
    // the pointer is used without a test.
    if (mode_ == kArpeggiator || mode_ == kFlourish) {
        if (mode_ == kArpeggiator)
            groovePlayer()->stop();
        ownerReleased_ = 1;
        SynthVoice::release(0);
        return;
    }
    // The first release decides the offset; later ones are ignored.
    if (ownerReleased_)
        return;
    ownerReleased_ = 1;
    ownerReleaseOffset_ = offset;
    noteOff(offset);
}

void LayeredSynthVoice::prefetchBlock() const
{
    SynthVoice::prefetchBlock();
    // Prefetches are only hints: they affect speed, never the result.
    __builtin_prefetch(&stageOn_[0]);
    __builtin_prefetch(&extraKind_);
    __builtin_prefetch(&inserts_[0]);
    __builtin_prefetch(&inserts_[1]);
    __builtin_prefetch(&harmonySource_[0]);
}

int LayeredSynthVoice::render(AudioBlock* const* outputs, int mixDown, const float* newGains, float* previousGains)
{
    // The first output must exist, since it supplies the frame count; the null tests further down
    // do not cover this read.
    const int frames = static_cast<int>(outputs[0]->frameCount);
    quietOutputs = 0;
    if (mode_ != kNormal) {
        // The arpeggiator voice's clock ran before the voices (runClock) and
        // the flourish voice holds its place; their notes sound in voices of
        // their own.
        for (int o = 0; o < 2; ++o)
            if (outputs[o] != nullptr)
                outputs[o]->clear(frames);
        // Counts the start delay down across blocks: 300 with blocks of 256 leaves 44, then 0.
        if (startDelay > 0)
            startDelay = startDelay > frames ? startDelay - frames : 0;
        // Returns 1 once any of the three release marks is set, otherwise 0, which keeps the voice
        // going.
        return ownerReleased_ || releaseOffsetSet || released ? 1 : 0;
    }
    if (handedOver_ && fadeRendered_) {
        for (int o = 0; o < 2; ++o)
            if (outputs[o] != nullptr)
                outputs[o]->clear(frames);
        // Silent until released; then it is done.
        return ownerReleased_ || releaseOffsetSet || released ? 1 : 0;
    }
    // Must precede the synth voice's pass, so that this block plays with the current modulated
    // values.
    refreshHarmonyRecords();
    const int state = SynthVoice::render(outputs, mixDown, newGains, previousGains);
    finishOutputs(outputs, frames);
    return state;
}

VoiceBase::SplitFilter LayeredSynthVoice::beginSplitRender(AudioBlock* const* outputs, int mixDown,
                                                           const float* newGains, float* previousGains)
{
    // Only a normal voice's pass is the synth voice's render between this
    // voice's steps; the harmony records it refreshes are not what decides
    // whether it splits.
    if (mode_ != kNormal || (handedOver_ && fadeRendered_))
        return {};
    const int element = filterAheadElement(outputs, mixDown);
    if (element < 0)
        return {};
    quietOutputs = 0;
    refreshHarmonyRecords();
    return renderAhead(element, outputs, mixDown, newGains, previousGains);
}

// Does the same finishing as render, so a split pass gets its timbre stage and hand-over fade too.
int LayeredSynthVoice::endSplitRender(AudioBlock* const* outputs, int mixDown)
{
    const int frames = static_cast<int>(outputs[0]->frameCount);
    const int state = SynthVoice::endSplitRender(outputs, mixDown);
    finishOutputs(outputs, frames);
    return state;
}

// The stage runs before the fade, so the ringing of its filter is faded as well and cannot outlast
// the voice.
void LayeredSynthVoice::finishOutputs(AudioBlock* const* outputs, int frames)
{
    for (int o = 0; o < 2; ++o) {
        if (outputs[o] == nullptr)
            continue;
        if (stageOn_[o]) {
            // The stage's filter rings on past a silent input.
            processTimbreStage(o, outputs[o]->channel(0), outputs[o]->channel(1), frames);
            // Bit o stands for output o: for output 1 the mask clears the bit with value 2 and
            // leaves output 0 alone.
            quietOutputs &= ~(1 << o);
        }
        if (handedOver_) {
            // One block from full level down to silence.
            const float step = frames > 1 ? 1.0f / static_cast<float>(frames - 1) : 1.0f;
            float* left = outputs[o]->channel(0);
            float* right = outputs[o]->channel(1);
            for (int k = 0; k < frames; ++k) {
                const float g = 1.0f - step * static_cast<float>(k);
                left[k] *= g;
                right[k] *= g;
            }
        }
    }
    if (handedOver_)
        fadeRendered_ = 1;
}

void LayeredSynthVoice::processTimbreStage(int pair, float* left, float* right, int frames)
{
    if (pair < 0 || pair >= kTimbrePairs || !stageOn_[pair])
        return;
    // Each channel has its own crusher and filter, because both channels of a pair need separate
    // running state.
    crushers_[pair][0].process(left, frames, 0.0f, 1.0f);
    crushers_[pair][1].process(right, frames, 0.0f, 1.0f);
    filters_[pair][0].process(left, frames);
    filters_[pair][1].process(right, frames);
}

void LayeredSynthVoice::setTimbreStage(int pair, float stage, float noteFrequency, float sampleRate)
{
    if (pair < 0 || pair >= kTimbrePairs)
        return;
    if (stage >= kStageCentreLow && stage <= kStageCentreHigh) {
        stageOn_[pair] = 0;
        return;
    }
    (void)noteFrequency;
    // Maps 0 to 1 onto -1 to 1. Stage 0.75 gives position 0.5 and resolution 0.5; stage 0.25 gives
    // -0.5 and the same resolution, so only the filter tells the two sides apart.
    const float position = 2.0f * stage - 1.0f;
    for (int c = 0; c < 2; ++c) {
        BipolarFilterUnit& filter = filters_[pair][c];
        filter.setSampleRate(sampleRate);
        filter.setParameter(0, position);
        filter.setParameter(1, kStageResonance);
        crushers_[pair][c].reset();
        crushers_[pair][c].setResolution(1.0f - std::fabs(position));
    }
    // Switched on only after both channels are set up.
    stageOn_[pair] = 1;
}
