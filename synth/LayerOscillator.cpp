/*
 * Renders a layer block from the main wavetable and, when generators are on, lets the organ, the
 * partial set or the unison stack work on it, or has the grain ensemble play instead of it. The
 * generators reach the sub-oscillators through the PartialBank methods. configure must come first
 * in a note: it stores the start values and clears the per-partial marks, and a partial starts
 * only at its first render. Except on the organ path, a generator render first stores morph, shape
 * and sync in members, where renderPartial picks them up.
 */
#include "LayerOscillator.h"

#include "ModOutput.h"
#include "TableWaveform.h"
#include "ValueConversions.h"

#include <cstring>
#include <new>

namespace {

constexpr float kLengthF = 4096.0f;

// One subtraction covers the sum of two positions that are each below 4096: 3000 + 2000 = 5000
// becomes 904.
float wrapOnce(float x) {
    return x > 4095.0f ? x - kLengthF : x;
}

// A stereo block over the caller's two buffers.
struct BufferBlock {
    AudioBlock block;
    float* out[2];
    BufferBlock(float* left, float* right, int count) : out{left, right} {
        const float* in[2] = {left, right};
        block.setFromChannels(in, 2, static_cast<unsigned>(count));
    }
    void copyBack() {
        unsigned channels = 0, frames = 0;
        block.copyToChannels(out, channels, frames);
    }
};

} // namespace

LayerOscillator::LayerOscillator() {
    scratch.initStereo();
}

LayerOscillator::~LayerOscillator() {
    delete ensemble_;
    delete[] subs_;
}

void LayerOscillator::buildSubs() {
    if (subsBuilt())
        return;
    subs_ = new WavetableOscillator[kSubs];
    // Published last and with release order, so a thread that sees the flag through subsBuilt()
    // also sees the finished array.
    subsBuilt_.store(1, std::memory_order_release);
}

void LayerOscillator::buildEnsemble() {
    if (ensembleBuilt())
        return;
    ensemble_ = new GrainEnsembleRenderer();
    ensemble_->buildRoom();
    ensembleBuilt_.store(1, std::memory_order_release);
}

void LayerOscillator::configure(int kind, const LayerBundleLists* lists, int fadeMode, const float* config,
                                int on, float hz, float rate, float startPhase, float coherence, float drift,
                                float driftDepth, float glideAmount, const float* organSettingsValues, int retrigger,
                                const TuningTable* tuning) {
    generatorsOn = on;
    for (ModSource*& s : modSources)
        s = nullptr;
    mode = kModeSetUp;

    unison.bank = this;
    unison.setUp(drift, driftDepth, coherence);

    partialSet.setUp(this);
    partialSet.setConfig(config, coherence);
    partialOverride = 0;
    // A negative level marks that no block has been mixed yet, so the first one starts at its
    // target gain without a ramp.
    lastMainLevel = -1.0f;
    ensembleOn = 0;
    mode = config ? kModePartialSet : kModeNone;

    organSettings = organSettingsValues;
    // The organ is tested last and so wins when a partial-set configuration is given too.
    if (organSettingsValues) {
        organ.setUp(this, retrigger, organSettingsValues, tuning);
        mode = kModeOrgan;
    }

    start(kind, lists && lists->count > 0 ? lists->lists[0] : nullptr, fadeMode, hz, rate, startPhase, drift,
          glideAmount);

    subFrequency = hz;
    subSampleRate = rate;
    subKind = kind;
    bundleLists = lists;
    subPhase = startPhase;
    // Zero and negative modes move up by two and positive ones become 2: -1 gives 1, while 0 and 3
    // both give 2.
    subFadeMode = fadeMode <= 0 ? fadeMode + 2 : 2;
    subGlide = glideAmount;
    subDrift = drift;
    const bool built = subsBuilt();
    for (int i = 0; i < kSubs; ++i) {
        // Phases are zeroed here, so a restartPartial offset counts only when it is given after
        // configure.
        if (built)
            sub(i).phase = 0.0f;
        subStarted[i] = 0;
        pendingFrequency[i] = 0.0f;
    }
}

float LayerOscillator::setUpEnsemble(ModSource* const* inputs, int positionMode, int voice, int octaveMode,
                                     int variantFlag, ModSource* levelSource, float value) {
    if (!inputs) {
        ensembleOn = 0;
        return value;
    }
    if (!ensembleBuilt()) {
        // The plain sound stays until the ensemble is built.
        GrainEnsembleRenderer::takeStartDraw();
        GrainEnsembleRenderer::takeSetupDraws();
        ensembleOn = 0;
        return 0.0f;
    }
    GrainEnsembleRenderer& ensemble = this->ensemble();
    // Eleven inputs are read, so the array must hold at least that many entries.
    ensemble.setParameters(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], 0.0f, inputs[5], inputs[6],
                           inputs[7], inputs[8], inputs[9], inputs[10], positionMode, voice);
    ensemble.start(octaveMode, variantFlag);
    const float result = static_cast<float>(ensemble.setup(this));
    ensembleLevelSource = levelSource;
    mode = kModeEnsemble;
    ensembleOn = 1;
    return result;
}

// Turns the fraction into a table position: 0.25 gives 1024, and 1.0 wraps to 0 so that the
// position stays below 4096. On a partial not yet started, the position serves as an offset for
// its first render.
void LayerOscillator::restartPartial(int partial, int, int, int, float fraction) {
    if (partial < 0 || partial >= kSubs || !subsBuilt())
        return;
    float p = clamp01(fraction) * kLengthF;
    if (p >= kLengthF)
        p -= kLengthF;
    sub(partial).phase = p;
    sub(partial).masterPhase = p;
}

float LayerOscillator::partialPosition(int partial) {
    return partial >= 0 && partial < kSubs && subsBuilt() ? sub(partial).phase / kLengthF : 0.0f;
}

void LayerOscillator::setPartialFrequency(int partial, float hz) {
    if (partial < 0 || partial >= kSubs || !subsBuilt())
        return;
    sub(partial).setFrequency(hz);
    // The first render starts the partial at the note's base frequency, so this one is kept to be
    // applied after that.
    if (!subStarted[partial])
        pendingFrequency[partial] = hz;
}

// Renders one partial into the block or adds it to the block. The answer is 1 in each case; while
// the bank is not built, a replacing call gets silence and an adding call leaves the block as it
// is.
int LayerOscillator::renderPartial(int i, AudioBlock* block, int frames, int, const float* fm, int add, int) {
    if (i < 0 || i >= kSubs)
        return 1;
    if (frames > static_cast<int>(kAudioBlockFrames))
        frames = kAudioBlockFrames;
    if (!subsBuilt()) {
        if (!add) {
            std::memset(block->channel(0), 0, sizeof(float) * frames);
            std::memset(block->channel(1), 0, sizeof(float) * frames);
        }
        return 1;
    }
    WavetableOscillator& sub = this->sub(i);
    const float* config = settings;
    if (!subStarted[i]) {
        // While the partial set plays, a kind entry other than 0 selects a separate list: partial
        // 2 reads list 3. An index beyond the lists present gives null.
        const bool ownList = !partialOverride || (config && config[36 + i % 4] == 0.0f);
        const int listIndex = ownList ? 0 : i + 1;
        const WaveformBundleList* list =
            bundleLists && listIndex < bundleLists->count && listIndex < LayerBundleLists::kMaxLists
                ? bundleLists->lists[listIndex]
                : nullptr;
        // The restart offset is saved before start sets the phase, and added afterwards.
        const float p = sub.phase;
        sub.start(subKind, list, subFadeMode, subFrequency, subSampleRate, subPhase, subDrift, subGlide);
        sub.phase = wrapOnce(sub.phase + p);
        sub.masterPhase = wrapOnce(sub.masterPhase + p);
        // The generator tuned the partial before its first render; keep that pitch.
        if (pendingFrequency[i] > 0.0f)
            sub.setFrequency(pendingFrequency[i]);
        subStarted[i] = 1;
    }
    AudioBlock* target = add ? &scratch : block;
    float* left = target->channel(0);
    float* right = target->channel(1);
    const int useFm = fm != nullptr;
    if (!partialOverride) {
        sub.render(left, right, frames, useFm, fm, lastMorph, lastShape, lastSync);
    } else if (!config) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
    } else {
        const int v = i % 4;
        // Kind entries are shifted by one because 0 keeps the layer's kind: 3 selects kind 2, and
        // a result outside 0..4 falls back to the layer's.
        const int kindOverride = static_cast<int>(config[36 + v]);
        int kind = kindOverride == 0 ? this->kind : kindOverride - 1;
        if (kind < 0 || kind > 4)
            kind = this->kind;
        sub.kind = kind;
        sub.setFrequency(sub.frequency);
        // The entries are neutral at 0.5: a morph of 0.3 with an entry of 0.7 renders at 0.5.
        sub.render(left, right, frames, useFm, fm, lastMorph + config[24 + v] - 0.5f, lastShape + config[28 + v] - 0.5f,
                   lastSync + config[32 + v] - 0.5f);
    }
    if (add) {
        scratch.frameCount = static_cast<uint32_t>(frames);
        for (int k = 0; k < frames; ++k) {
            block->channel(0)[k] += left[k];
            // Both channels can be the same buffer, which must not be added to twice.
            if (block->channel(1) != block->channel(0))
                block->channel(1)[k] += right[k];
        }
    }
    return 1;
}

void LayerOscillator::render(float* left, float* right, int count, int useFm, const float* fm, float morph,
                             float shape, float sync) {
    if (count > static_cast<int>(kAudioBlockFrames))
        count = kAudioBlockFrames;
    useFm = useFm && fm;
    if (ensembleOn && generatorsOn) {
        lastMorph = morph;
        lastShape = shape;
        lastSync = sync;
        const float spread = ensembleLevelSource ? modFeedValue(ensembleLevelSource) : 0.0f;
        ensemble().render(left, right, count, useFm, fm, spread, 0, 0);
        return;
    }
    WavetableOscillator::render(left, right, count, useFm, fm, morph, shape, sync);
    if (!generatorsOn)
        return;
    // The stack's feeds are asked before its bank, which lies apart.
    if (!organSettings && (!settings || partialOverride) &&
        (!modSources[kVoiceCount] || !modSources[kSpread] || !modSources[kWidth] || !unison.bank)) {
        // A stack without its feeds adds nothing: the block stays as read,
        // without the copies into a block of the bank's and back.
        lastMorph = morph;
        lastShape = shape;
        lastSync = sync;
        return;
    }
    BufferBlock view(left, right, count);
    if (organSettings) {
        organ.render(&view.block, useFm, fm);
    } else if (!settings || partialOverride) {
        static const float octaves[5] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
        float octave = 1.0f;
        if (modSources[kOctave]) {
            // Index 0..4 spans two octaves down to two octaves up, so 3 doubles the pitch; any
            // other index leaves the factor at 1.
            const int index = parameterValueToIndex(modFeedValue(modSources[kOctave]));
            if (index >= 0 && index <= 4)
                octave = octaves[index];
        }
        const float range = modSources[kSpreadRange] ? modFeedValue(modSources[kSpreadRange]) : 0.0f;
        lastMorph = morph;
        lastShape = shape;
        lastSync = sync;
        unison.render(&view.block, useFm, fm, octave, range, modSources[kVoiceCount], modSources[kSpread],
                      modSources[kWidth], 0);
    } else {
        partialSet.config = settings;
        lastMorph = morph;
        lastShape = shape;
        lastSync = sync;
        // Raised just around this render, so that renderPartial applies the per-voice
        // configuration to the partial set's calls and not to the unison stack's.
        partialOverride = 1;
        const float main = clamp01(mixValue);
        // The table fades as the mix rises: 0.5 leaves a gain of 0.75 and 1 leaves silence. The
        // ramp runs before the partial set renders, so this gain does not touch its voices.
        const float target = 1.0f - main * main;
        view.block.rampGain(lastMainLevel < 0.0f ? target : lastMainLevel, target);
        lastMainLevel = target;
        partialSet.render(&view.block, useFm, fm, mixValue, 0);
        partialOverride = 0;
    }
    view.copyBack();
}

void LayerOscillator::copyGrainPicture(GrainPicture& out) const {
    // Cleared first, so that an early return leaves the picture inactive.
    out.active = 0;
    if (!ensembleOn || !generatorsOn || !ensembleBuilt() || !subsBuilt())
        return;
    const GrainEnsembleRenderer& grains = *ensemble_;
    int32_t partials[GrainPicture::kGrains];
    grains.copyGrainStates(out, partials);
    const WavetableOscillator* subs = subs_;
    for (int j = 0; j < GrainPicture::kGrains; ++j) {
        const int p = partials[j];
        out.position[j] = p >= 0 && p < kSubs ? subs[p].phase / kLengthF : 0.0f;
    }
    out.active = 1;
}
