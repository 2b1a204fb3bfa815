/*
 * Prepares, retunes and releases one voice built from several elements, each with a sound source,
 * optional FM and ring modulators, envelopes, a filter and an insert. start and startSources
 * attach the sources and set the element count; startModulators and the envelope setters then work
 * only on elements that have a source. Held keys sit on a note stack whose last entry sets the
 * pitch, and the pedal only marks entries until it is lifted. When a pedal lift leaves the stack
 * empty, the voice gets its note-off.
 */
#include "SynthVoice.h"

#include "HugePageArena.h"
#include "ModOutput.h"
#include "RandomNumbers.h"
#include "StoredEnvelope.h"
#include "WavetableSets.h"

#include <cmath>
#include <cstring>
#include <new>

SynthVoice::SynthVoice(int index, bool buildSampleVoices, int ownElements)
    : voiceIndex(index), ownElements_(ownElements < 0 ? 0 : ownElements > kElements ? kElements : ownElements) {
    // Own sources are constructed in place, for the first ownElements_ elements only. The
    // destructor has to end exactly these by hand, so both loops must keep the same bound.
    for (int i = 0; i < ownElements_; ++i) {
        new (&layerOscillator(i)) LayerOscillator();
        new (&noiseSource(i)) StereoNoiseSource();
    }
    if (buildSampleVoices)
        for (int i = 0; i < kElements; ++i)
            buildSampleVoice(i);
    for (int i = 0; i < kElements; ++i) {
        fmOscillators[i].init(440.0f, 44100.0f);
        ringOscillators[i].init(440.0f, 44100.0f);
        insertLeft[i].reset();
        insertRight[i].reset();
        control2Ramp[i].reset(0.0f);
        panRamp[i].reset(0.5f);
        levelRamp[i].reset(0.0f);
        ringDepthRamp[i].reset(0.0f);
    }
    std::memset(fmBuffer, 0, sizeof fmBuffer);
    std::memset(ringBuffer, 0, sizeof ringBuffer);
    std::memset(noteStack, 0, sizeof noteStack);
    SynthVoice::reset();
    framesRendered = 0;
    // The loop in reset does not cover the shape pointers, so they get their first value here.
    // Later setModulatorShapes fills them and startSources clears them for modulators that do not
    // use them.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kElements; ++i)
            ringShape[k][i] = fmShape[k][i] = nullptr;
}

SynthVoice::~SynthVoice() {
    for (int i = 0; i < kElements; ++i) {
        delete kernels_[i];
        delete sampleVoices_[i];
    }
    for (int i = 0; i < ownElements_; ++i) {
        noiseSource(i).~StereoNoiseSource();
        layerOscillator(i).~LayerOscillator();
    }
}

// Builds the element's sample voice on demand; a bad index or a second request does nothing. The
// pointer is stored before the flag, and the release order lets a thread that reads the flag with
// acquire see a finished object. Test and store are separate steps, so only one thread at a time
// may build a given element.
void SynthVoice::buildSampleVoice(int element) {
    if (element < 0 || element >= kElements || sampleVoiceBuilt(element))
        return;
    sampleVoices_[element] = new SampleVoice();
    sampleVoiceBuilt_[element].store(1, std::memory_order_release);
}

// Follows the same pointer-then-flag order as buildSampleVoice. The sample rate must also be set
// before the flag, because the kernel may be used as soon as the flag is visible.
void SynthVoice::buildKernel(int element, float rate) {
    if (element < 0 || element >= kElements || kernelBuilt(element))
        return;
    BlockKernel* built = new BlockKernel();
    kernels_[element] = built;
    // A voice may be sounding when its kernel joins: it filters at the
    // voice's rate from its first block.
    built->setSampleRate(rate);
    kernelBuilt_[element].store(1, std::memory_order_release);
}

// Returns the per-element links and scales to neutral and empties the note stack by its count
// alone; entries at or above noteCount are not read. It also clears silent, so a caller that wants
// a silent start has to set that flag after the reset.
void SynthVoice::reset() {
    VoiceBase::reset();
    for (int i = 0; i < kElements; ++i) {
        elementPitch[i] = 1.0f;
        cutoffScale[i] = 1.0f;
        ringOscillator[i] = nullptr;
        fmDepthSource[i] = fmFrequencySource[i] = nullptr;
        ringDepthSource[i] = ringFrequencySource[i] = nullptr;
        control0Source[i] = control1Source[i] = control2Source[i] = nullptr;
        filterRecord[i] = nullptr;
        insertSetting[i] = nullptr;
        filterEnvelopeOutput[i] = nullptr;
        filterEnvelopeAmount[i] = 0.0f;
        filterEnvelopeAmountSource[i] = nullptr;
        filterEnvelopePublish[i] = 0;
    }
    noteCount = 0;
    silent = 0;
}

// ---------------------------------------------------------------- starting a note

void SynthVoice::start(int32_t* activeFlags, int newNote, ModSource* const* resonanceSources, float gainScale,
                       float rate, const SynthVoiceStart& s) {
    const int count = s.elementCount < kElements ? s.elementCount : kElements;
    // A silent voice keeps only its first element active. This writes into the caller's array,
    // which the loop below then copies into elementActive.
    if (silent && activeFlags) {
        for (int i = 0; i < count; ++i)
            activeFlags[i] = 0;
        activeFlags[0] = 1;
    }
    framesRendered = 0;
    lfoOutput = nullptr;
    modEnvelopeOutput = nullptr;
    sampleRate = rate;
    masterPitch = 1.0f;
    pitchChanged = 0;
    sustained = 0;
    noteRatio = 1.0f;
    sourcePool = s.pool;
    startDelay = s.startDelay;
    releaseOffset = 0;
    note = newNote;
    elementCount = count < 0 ? 0 : count;
    modEnvelopeDepth = s.modEnvelopeDepth;

    for (int i = 0; i < elementCount; ++i) {
        filterEnvelopeOn[i] = 0;
        std::memset(fmBuffer[i], 0, sizeof fmBuffer[i]);
        insertLeft[i].setSampleRate(rate);
        insertRight[i].setSampleRate(rate);
        elementActive[i] = activeFlags ? activeFlags[i] : 1;
        // Once startSources has set keepSources, the sources it attached stay and the caller's
        // array is ignored.
        if (!keepSources)
            elementSource[i] = s.sources ? s.sources[i] : nullptr;
        companion[i] = s.companions ? s.companions[i] : nullptr;
        SoundGenerator* source = elementSource[i];
        // Without a source the element is switched off and the rest of its setup is skipped, so
        // its gain, pan and glide fields keep their earlier values.
        if (!source) {
            elementActive[i] = 0;
            continue;
        }
        // The given length includes 128 frames that are taken off here: 1128 gives a glide of
        // 1000. A missing array gives -128, which fails the test below and means no glide.
        const int32_t length = (s.glideLengths ? s.glideLengths[i] : 0) - 128;
        glideFrames[i] = length;
        if (length >= 11 && s.glideStartFrequencies && source->baseFrequency > 0.0f) {
            source->gliding = 1;
            // The ratio says how far the start lies from the target. From 220 to 440 Hz over 1000
            // frames it is 0.5 and the step is -0.0005; taking the step away once per frame brings
            // the ratio to 1 after 1000 frames.
            const float r0 = s.glideStartFrequencies[i] / source->baseFrequency;
            glideRatio[i] = r0;
            glideStep[i] = (r0 - 1.0f) / static_cast<float>(length);
        } else {
            glideRatio[i] = 1.0f;
            glideStep[i] = 0.0f;
        }
        panSource[i] = s.panSources ? s.panSources[i] : nullptr;
        // Target and current are set together so that the note begins at its pan position instead
        // of sliding there from the previous note's.
        if (panSource[i])
            panRamp[i].target = panRamp[i].current = feedValue(panSource[i]);
        cutoffSource[i] = s.cutoffSources ? s.cutoffSources[i] : nullptr;
        resonanceSource[i] = resonanceSources ? resonanceSources[i] : nullptr;
        coarseSource[i] = s.coarseSources ? s.coarseSources[i] : nullptr;
        elementPitch[i] = 1.0f;
        elementGain[i] = (s.gains ? s.gains[i] : 1.0f) * gainScale;
    }
    released = 0;
    releaseOffsetSet = 0;
}

// Starts the envelopes and the LFO of a voice that already has its sources. It reads elementCount,
// elementSource and sampleRate, so start or startSources must have run before it.
void SynthVoice::startModulators(const SynthVoiceModulators& m) {
    modEnvelopeOutput = m.modEnvelopeOutput;
    if (m.modEnvelope)
        modEnvelope.start(*m.modEnvelope, m.modEnvelope->loopFlag != 0, 0, 0.0f, false, m.sampleRate, m.tempo, 0);
    for (int i = 0; i < elementCount; ++i) {
        if (!elementSource[i]) {
            ampEnvelopeOutput[i] = nullptr;
            filterEnvelopeOutput[i] = nullptr;
            filterEnvelopePublish[i] = 0;
            filterEnvelopeOn[i] = 0;
            elementActive[i] = 0;
            continue;
        }
        fineRange[i] = m.fineRanges ? m.fineRanges[i] : 0.0f;
        if (m.ampEnvelopes && m.ampEnvelopes[i])
            ampEnvelope[i].start(*m.ampEnvelopes[i], m.ampEnvelopes[i]->loopFlag != 0, 0, 0.0f, false, m.sampleRate,
                                 m.tempo, 0);
        const int publish = m.publishFlags ? m.publishFlags[i] : 0;
        StoredEnvelope* filter = m.filterEnvelopes ? m.filterEnvelopes[i] : nullptr;
        // A filter envelope that is switched off is still started when its publish flag is set.
        // With neither, filterEnvelopeOn stays 0 for the element.
        if (filter && (filter->enabled || publish)) {
            filterEnvelopeOn[i] = 1;
            filterEnvelope[i].start(*filter, filter->loopFlag != 0, 0, 0.0f, false, m.sampleRate, m.tempo, 0);
        } else {
            filterEnvelopeOn[i] = 0;
        }
        ampEnvelopeOutput[i] = m.ampOutputs ? m.ampOutputs[i] : nullptr;
        filterEnvelopeOutput[i] = m.filterOutputs ? m.filterOutputs[i] : nullptr;
        filterEnvelopePublish[i] = publish;
    }
    // The speed knobs after the starts: starting an envelope sets its knob to
    // the centre.
    if (m.ampSpeeds && m.filterSpeeds) {
        for (int i = 0; i < elementCount; ++i) {
            if (!elementSource[i])
                continue;
            ampEnvelope[i].setSpeedKnob(m.ampSpeeds[i]);
            filterEnvelope[i].setSpeedKnob(m.filterSpeeds[i]);
        }
        // Depends on the same test as the element knobs: if either speed array is null, this knob
        // value is not applied.
        modEnvelope.setSpeedKnob(m.modSpeedKnob);
    }
    // Runs after the envelopes are started and their knobs set, so this first update works from
    // the new note's settings.
    updateModulation(0, 1, 1, 0);
    for (int i = 0; i < elementCount; ++i)
        if (elementSource[i] && kernelBuilt(i))
            kernel(i).setSampleRate(sampleRate);
    // Assigned after updateModulation, so that call still finds the null left by start. The
    // template's state is copied only when there is an output as well.
    lfoOutput = m.lfoOutput;
    if (lfoOutput && m.templateLfo)
        lfo.copyStateFrom(*m.templateLfo);
}

// Starts the element's FM or ring oscillator and returns it. The two uses have separate
// oscillators, so an element can run both at once. The returned pointer refers to a member of the
// voice and must not be deleted. Kind 4 is noise, kind 5 takes its tables from the bundles, and an
// unknown kind falls back to a sine.
SoundGenerator* SynthVoice::startModulator(int i, bool ring, int kind, float f0, const WaveformBundleList* bundles) {
    WavetableOscillator& table = ring ? ringOscillators[i] : fmOscillators[i];
    NoiseTableOscillator& noise = ring ? ringNoiseOscillators[i] : fmNoiseOscillators[i];
    int tableKind;
    switch (kind) {
    case 2: tableKind = kTriangleTables; break;
    case 3: tableKind = ring ? kSawsquareThin : kSawsquareFat; break;
    case 4:
        noise.restart(f0, sampleRate);
        return &noise;
    case 5: tableKind = kBundleMorph; break;
    default: tableKind = kSineTable; break;
    }
    table.start(tableKind, kind == 5 ? bundles : nullptr, 0, f0, sampleRate, 0.0f, 0.0f, 0.05f);
    return &table;
}

// Picks each element's source by kind, connects its controls and modulators and pushes the first
// note. It uses key and keyValue for that note, so setKey has to come first. On a silent voice the
// attached sources stay as they are, but their controls are still connected.
void SynthVoice::startSources(int count, const SynthElementSource* elements, float rate, ModSource* bendSource,
                              const TuningTable* tuning) {
    elementCount = count < 0 ? 0 : (count < kElements ? count : kElements);
    bend = bendSource;
    sampleRate = rate;
    // Elements past elementCount keep 440 Hz here, because pushNote reads an entry for each of the
    // kElements elements.
    float frequencies[kElements] = {440.0f, 440.0f, 440.0f, 440.0f};
    for (int i = 0; i < elementCount; ++i) {
        const SynthElementSource& e = elements[i];
        frequencies[i] = e.baseFrequency;
        if (!silent) {
            // Kinds without a source of the voice's own keep what start attached.
            SoundGenerator* source = elementSource[i];
            switch (e.kind) {
            case 1:
            case 5:
                // An element without sources of its own ends up with a null source, and the check
                // further down then skips its controls and modulators.
                if (!hasOwnSources(i)) {
                    source = nullptr;
                    break;
                }
                layerOscillator(i).configure(e.layerKind, e.bundleLists, e.fadeMode, e.settings, key < 128 ? 1 : 0,
                                             e.baseFrequency, rate, e.phase, e.coherence, e.drift, e.driftDepth,
                                             e.glide, e.organSettings, layerValue, tuning);
                source = &layerOscillator(i);
                break;
            case 2: {
                // The random number is drawn before the own-source test, so the random sequence
                // advances either way. Drift scales the spread: at 0 every note gets seed 2222 and
                // the same noise, while drift 0.5 with a draw of 0.5 gives 3088641.
                const auto seed =
                    static_cast<uint64_t>(std::floor(randomUnipolar() * e.drift * 12345678.0f + 2222.0f));
                if (!hasOwnSources(i)) {
                    source = nullptr;
                    break;
                }
                noiseSource(i).restart(e.baseFrequency, rate, seed);
                source = &noiseSource(i);
                break;
            }
            case 3:
                // A sample voice that has not been built yet leaves the element without a source;
                // it is not built here.
                source = sampleVoiceBuilt(i) ? &sampleVoice(i) : nullptr;
                break;
            default:
                break;
            }
            elementSource[i] = source;
        }
        elementKind[i] = e.kind;
        SoundGenerator* source = elementSource[i];
        if (!source)
            continue;

        source->settings = e.settings;
        // Reads entries 20 to 23, so a settings array must hold at least 24 values. Without
        // settings the factors are a neutral 1.
        for (int k = 0; k < 4; ++k)
            source->factors[k] = e.settings ? e.settings[20 + k] : 1.0f;

        baseFrequency[i] = e.baseFrequency;
        levelSource[i] = e.level;
        // Sets both ends of the ramp, so the level starts at its value without a fade from the
        // previous note.
        levelRamp[i].target = levelRamp[i].current = feedValue(e.level);
        control0Source[i] = e.control0;
        control1Source[i] = e.control1;
        control2Source[i] = e.control2;
        control2Ramp[i].target = control2Ramp[i].current = feedValue(e.control2);
        fineSource[i] = e.fine;
        mixSource[i] = e.mix;
        fmScale[i] = e.fmScale;
        ringGain[i] = e.ringGain;
        source->attachControls(e.control1, e.control1Integer, e.control0);
        source->attachAuxControl(e.control2, e.control2Integer);

        if (e.fmKind != 0) {
            fmFrequencySource[i] = e.fmFrequency;
            fmDepthSource[i] = e.fmDepth;
            const float shared = e.fmFrequency ? modFeedValue(e.fmFrequency) : 0.0f;
            fmOscillator[i] = startModulator(i, false, e.fmKind, shared * e.baseFrequency, e.fmBundles);
            // Shapes set earlier through setModulatorShapes survive only for kind 5, the bundle
            // tables.
            if (e.fmKind != 5)
                fmShape[0][i] = fmShape[1][i] = fmShape[2][i] = nullptr;
            fmRatioMode[i] = e.fmRatioMode;
            // In mode 0 the control sets an absolute frequency, independent of the note: a value
            // of 0.5 gives 1000 Hz. In other modes it multiplies the note's frequency, so 0.5 on a
            // 440 Hz note gives 220 Hz.
            if (e.fmRatioMode == 0)
                fmOscillator[i]->setFrequency(shared * 2000.0f);
        }
        if (e.ringKind != 0) {
            ringFrequencySource[i] = e.ringFrequency;
            ringDepthSource[i] = e.ringDepth;
            // Like the level, the ring depth starts at its value without a ramp; the frequency
            // modes below follow the same rule as for FM.
            ringDepthRamp[i].target = ringDepthRamp[i].current = feedValue(e.ringDepth);
            const float shared = e.ringFrequency ? modFeedValue(e.ringFrequency) : 0.0f;
            ringOscillator[i] = startModulator(i, true, e.ringKind, shared * e.baseFrequency, e.ringBundles);
            if (e.ringKind != 5)
                ringShape[0][i] = ringShape[1][i] = ringShape[2][i] = nullptr;
            ringRatioMode[i] = e.ringRatioMode;
            if (e.ringRatioMode == 0)
                ringOscillator[i]->setFrequency(shared * 2000.0f);
        }
    }
    // The first note neither glides nor restarts envelopes. pushNote changes only sources of
    // elements that are marked active.
    pushNote(key, frequencies, nullptr, keyValue, 0);
    // Makes a later start or startSimple keep these sources instead of replacing them with its own
    // arrays.
    keepSources = 1;
}

// Hands over details that depend on the kind of source. The switch reads elementKind, so
// startSources must have run for this note; kinds other than 1, 3 and 5 need nothing here.
void SynthVoice::configureSource(int i, const SynthSourceDetails& d) {
    if (i < 0 || i >= kElements)
        return;
    switch (elementKind[i]) {
    case 1:
    case 5: {
        if (!hasOwnSources(i))
            break;
        LayerOscillator& o = layerOscillator(i);
        if (d.ensembleInputs)
            o.setUpEnsemble(d.ensembleInputs, d.positionMode, voiceIndex, d.octaveMode, d.grainVariant,
                            d.ensembleLevel, 0.0f);
        if (d.unisonSources)
            for (int k = 0; k < 5; ++k)
                o.modSources[k] = d.unisonSources[k];
        break;
    }
    case 3:
        if (!sampleVoiceBuilt(i))
            break;
        sampleVoice(i).start(d.sample, d.sublayerData, d.octaveMode, d.grainVariant, d.pitchMode, d.frequency,
                             d.sampleRate, d.alternateData, d.entry, d.releaseFollowsPitch, d.partialSetConfig,
                             d.releaseSources, d.note, d.velocity, d.generatorsOn, d.organSettings, d.retrigger,
                             d.wheels);
        break;
    default:
        break;
    }
}

// A null array clears its shape for every element. startSources can clear shapes again, so call
// order matters for modulators that are not of kind 5.
void SynthVoice::setModulatorShapes(ModSource* const* ring0, ModSource* const* ring1, ModSource* const* ring2,
                                    ModSource* const* fm0, ModSource* const* fm1, ModSource* const* fm2) {
    ModSource* const* rings[3] = {ring0, ring1, ring2};
    ModSource* const* fms[3] = {fm0, fm1, fm2};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < kElements; ++i) {
            ringShape[k][i] = rings[k] ? rings[k][i] : nullptr;
            fmShape[k][i] = fms[k] ? fms[k][i] : nullptr;
        }
    }
}

// Covers only the first count elements; later ones keep their inserts. Each of the six parameter
// arrays may be null on its own.
void SynthVoice::setInserts(int count, const VoiceInsertSetting* const* records, ModSource* const* const* params) {
    if (count > kElements)
        count = kElements;
    for (int i = 0; i < count; ++i) {
        insertSetting[i] = records ? records[i] : nullptr;
        for (int k = 0; k < 6; ++k)
            insertParameter[k][i] = params && params[k] ? params[k][i] : nullptr;
    }
}

void SynthVoice::setFilterRecords(int count, BlockKernelParams* const* records, ModSource* const* cutoffs,
                                  ModSource* const* resonances, const float* scales, float rate) {
    if (count > kElements)
        count = kElements;
    for (int i = 0; i < count; ++i) {
        filterRecord[i] = records ? records[i] : nullptr;
        // A null record leaves the element's earlier cut-off and resonance sources and its scale
        // in place.
        if (!filterRecord[i])
            continue;
        cutoffSource[i] = cutoffs ? cutoffs[i] : nullptr;
        resonanceSource[i] = resonances ? resonances[i] : nullptr;
        // Without a kernel the record is only stored. A kernel built later gets its rate from
        // buildKernel.
        if (kernelBuilt(i)) {
            kernel(i).setSampleRate(rate);
            kernel(i).process(*filterRecord[i], 1);
        }
        cutoffScale[i] = scales ? scales[i] : 1.0f;
    }
}

// A shorter start that leaves the sample rate, gains, pan and glide as they were. It drops the FM
// oscillators, so setNoteRatio then acts on the sources themselves.
void SynthVoice::startSimple(const int32_t* activeFlags, SoundGenerator* const* sources, void* const* companions,
                             VoiceSourcePool* pool, int delay, int count, int newNote) {
    sustained = 0;
    noteRatio = 1.0f;
    sourcePool = pool;
    startDelay = delay;
    note = newNote;
    releaseOffset = 0;
    elementCount = count < 0 ? 0 : (count < kElements ? count : kElements);
    for (int i = 0; i < elementCount; ++i) {
        elementActive[i] = activeFlags ? activeFlags[i] : 1;
        fmOscillator[i] = nullptr;
        if (!keepSources)
            elementSource[i] = sources ? sources[i] : nullptr;
        companion[i] = companions ? companions[i] : nullptr;
        if (!elementSource[i])
            elementActive[i] = 0;
    }
    released = 0;
    releaseOffsetSet = 0;
}

// ---------------------------------------------------------------- setters

void SynthVoice::setNoteRatio(float ratio) {
    noteRatio = ratio;
    for (int i = 0; i < elementCount; ++i) {
        SoundGenerator* source = elementSource[i];
        if (!source)
            continue;
        if (fmOscillator[i])
            fmOscillator[i]->setFrequency(fmOscillator[i]->baseFrequency * ratio);
        else
            source->setFrequency(source->baseFrequency * ratio);
    }
}

// Only stores the values. The note stack and the pitch do not change until a note is pushed.
void SynthVoice::setKey(int newKey, int newKeyValue) {
    key = newKey;
    keyValue = newKeyValue;
}

void SynthVoice::setEnvelopeDepths(const float* ampDepths, const float* filterAmounts,
                                   ModSource* const* amountSources, const int32_t* invertFlags, float modDepth,
                                   float modSpeedKnob, const float* ampSpeeds, const float* filterSpeeds,
                                   const float*) {
    for (int i = 0; i < elementCount; ++i) {
        if (!elementSource[i])
            continue;
        if (ampDepths)
            ampEnvelope[i].setDepth(clamp01(ampDepths[i]));
        filterEnvelopeInvert[i] = invertFlags ? invertFlags[i] : 0;
        filterEnvelopeAmountSource[i] = amountSources ? amountSources[i] : nullptr;
        filterEnvelopeAmount[i] = filterAmounts ? filterAmounts[i] : 0.0f;
        // The filter envelope runs at full depth because its strength is kept separately in
        // filterEnvelopeAmount and its source.
        filterEnvelope[i].setDepth(1.0f);
    }
    // Maps a depth of -1..1 to 0..1, so 0 lands on 0.5.
    modEnvelope.setDepth(modDepth * 0.5f + 0.5f);
    for (int i = 0; i < elementCount; ++i) {
        if (!elementSource[i])
            continue;
        if (ampSpeeds)
            ampEnvelope[i].setSpeedKnob(ampSpeeds[i]);
        if (filterSpeeds)
            filterEnvelope[i].setSpeedKnob(filterSpeeds[i]);
    }
    modEnvelope.setSpeedKnob(modSpeedKnob);
}

// A null array or a tempo that is not above zero leaves the current setting in place, so callers
// can change speeds alone.
void SynthVoice::setEnvelopeSpeeds(const float* ampSpeeds, const float* filterSpeeds, const float* ampTempos,
                                   const float* filterTempos, const float*, float modSpeed, float modTempo,
                                   const float*) {
    for (int i = 0; i < elementCount; ++i) {
        if (!elementSource[i])
            continue;
        // A tempo takes effect with the next knob setting.
        if (ampTempos && ampTempos[i] > 0.0f)
            ampEnvelope[i].setTempo(ampTempos[i]);
        if (filterTempos && filterTempos[i] > 0.0f)
            filterEnvelope[i].setTempo(filterTempos[i]);
        if (ampSpeeds)
            ampEnvelope[i].setSpeedKnob(ampSpeeds[i]);
        if (filterSpeeds)
            filterEnvelope[i].setSpeedKnob(filterSpeeds[i]);
    }
    if (modTempo > 0.0f)
        modEnvelope.setTempo(modTempo);
    modEnvelope.setSpeedKnob(modSpeed);
}

// Passes the envelope to update and not to start, unlike startModulators. An index out of range is
// ignored.
void SynthVoice::setAmpEnvelope(int i, StoredEnvelope& envelope) {
    if (i >= 0 && i < kElements)
        ampEnvelope[i].update(envelope);
}

void SynthVoice::setFilterEnvelope(int i, StoredEnvelope& envelope) {
    if (i >= 0 && i < kElements)
        filterEnvelope[i].update(envelope);
}

void SynthVoice::setModEnvelope(StoredEnvelope& envelope) {
    modEnvelope.update(envelope);
}

void SynthVoice::setLfo(float amplitude, float hz) {
    lfo.setAmplitude(amplitude);
    // Differences of up to 0.0001 Hz are dropped, so repeated calls with the same rate do not set
    // the frequency again.
    if (std::fabs(hz - lfo.getFrequency()) > 0.0001f)
        lfo.setFrequency(hz);
}

void SynthVoice::retriggerLfo(float phase) {
    lfo.retrigger(0, phase, 0.0f);
}

// Changes the stored gains, so calls add up: 0.5 twice leaves a quarter. start computes the gains
// afresh.
void SynthVoice::scaleElementGains(float factor) {
    for (int i = 0; i < elementCount; ++i)
        elementGain[i] *= factor;
}

// ---------------------------------------------------------------- note stack, sustain, release

void SynthVoice::setGlide(int i, float oldFrequency, float newFrequency, int32_t length) {
    SoundGenerator* source = elementSource[i];
    glideFrames[i] = length;
    if (length > 0 && newFrequency > 0.0f) {
        glideRatio[i] *= oldFrequency / newFrequency; // the pitch goes on from where it is
        glideStep[i] = (glideRatio[i] - 1.0f) / static_cast<float>(length);
    } else {
        glideRatio[i] = 1.0f;
        glideStep[i] = 0.0f;
    }
    if (length > 10)
        source->gliding = 1;
}

// Restarts only the element's own envelopes; the modulation envelope, shared by all elements, runs
// on.
void SynthVoice::restartEnvelopes(int i) {
    ampEnvelope[i].envelope().restart();
    filterEnvelope[i].envelope().restart();
}

// Puts a key on top of the stack and moves the active sources to its frequencies. Both arrays need
// an entry for each of the kElements elements, though glideLengths may be null for an immediate
// change. Returns false when the stack is full.
bool SynthVoice::pushNote(int newKey, const float* frequencies, const int32_t* glideLengths, int newKeyValue,
                          int retrigger) {
    // A key pressed again while only the pedal holds it would otherwise be on the stack twice, and
    // lifting the pedal would act on the old entry.
    for (int e = 0; e < noteCount; ++e) {
        if (noteStack[e].key == newKey && noteStack[e].heldByPedal) {
            removeEntry(newKey, nullptr, 0);
            break;
        }
    }
    // Tested before any source is touched, so a refused note leaves pitch and envelopes alone.
    if (noteCount >= kNoteStackCapacity)
        return false;
    for (int i = 0; i < kElements; ++i) {
        SoundGenerator* source = elementSource[i];
        if (!elementActive[i] || !source)
            continue;
        const float old = source->baseFrequency;
        source->baseFrequency = frequencies[i];
        baseFrequency[i] = frequencies[i];
        if (glideLengths)
            setGlide(i, old, frequencies[i], glideLengths[i]);
        if (retrigger)
            restartEnvelopes(i);
    }
    NoteStackEntry& entry = noteStack[noteCount++];
    for (int i = 0; i < kElements; ++i)
        entry.frequency[i] = frequencies[i];
    entry.key = newKey;
    entry.heldByPedal = 0;
    entry.keyValue = newKeyValue;
    pitchChanged = 1;
    return true;
}

// Takes out the oldest entry with this key and returns to the note now on top. With 60, 64 and 67
// stacked, removing 67 goes back to 64, while removing 60 leaves 67 sounding. Returns 0 if the key
// is not there.
int SynthVoice::removeEntry(int oldKey, const int32_t* glideLengths, int retrigger) {
    int index = -1;
    for (int e = 0; e < noteCount; ++e) {
        if (noteStack[e].key == oldKey) {
            index = e;
            break;
        }
    }
    if (index < 0)
        return 0;
    const bool wasTop = index == noteCount - 1;
    for (int e = index; e + 1 < noteCount; ++e)
        noteStack[e] = noteStack[e + 1];
    if (noteCount > 0)
        --noteCount;
    // Envelopes restart only when the sounding note was removed and another one takes over.
    const bool retriggerNow = retrigger && wasTop && noteCount > 0;
    for (int i = 0; i < kElements; ++i) {
        SoundGenerator* source = elementSource[i];
        if (!elementActive[i] || !source)
            continue;
        const float old = source->baseFrequency;
        // With the stack empty the target stays at the old frequency, so the last note keeps its
        // pitch while it dies away.
        float target = old;
        if (noteCount > 0) {
            target = noteStack[noteCount - 1].frequency[i];
            source->baseFrequency = target;
            baseFrequency[i] = target;
        }
        if (glideLengths)
            setGlide(i, old, target, glideLengths[i]);
        if (retriggerNow)
            restartEnvelopes(i);
    }
    pitchChanged = 1;
    return 1;
}

// With the pedal down the entry is only marked and goes on sounding; setSustain removes it when
// the pedal is lifted. Returns 1 if the key was found, in either case.
int SynthVoice::removeNote(int oldKey, const int32_t* glideLengths, int retrigger) {
    if (sustained) {
        for (int e = 0; e < noteCount; ++e) {
            if (noteStack[e].key == oldKey) {
                noteStack[e].heldByPedal = 1;
                return 1;
            }
        }
        return 0;
    }
    return removeEntry(oldKey, glideLengths, retrigger);
}

// Value 1 presses the pedal and 0 lifts it. Value 2 presses it only if no active source reports
// that it is sustaining; if one does, the call is handled as a lift. A latched voice keeps its
// state.
void SynthVoice::setSustain(int value) {
    // The damper sweep sets every voice each pass; a released pedal over a
    // voice it never held changes nothing.
    if (value == 0 && sustained == 0 && noteCount > 0) {
        bool pedalHeld = false;
        for (int e = 0; e < noteCount; ++e)
            pedalHeld = pedalHeld || noteStack[e].heldByPedal != 0;
        if (!pedalHeld)
            return;
    }
    bool down = false;
    if (value == 1 || value == 2) {
        bool sustaining = false;
        if (value == 2)
            for (int i = 0; i < elementCount; ++i)
                if (elementActive[i] && elementSource[i] && elementSource[i]->isSustaining())
                    sustaining = true;
        if (!sustaining) {
            if (releaseOffsetSet)
                return;
            down = true;
        }
    }
    if (isLatched())
        return;
    sustained = down ? 1 : 0;
    if (down)
        return;
    // removeEntry moves later entries down, so the index advances only past entries that stay.
    // With 60 marked and 64 still pressed, 60 goes and 64 sounds on.
    for (int e = 0; e < noteCount;) {
        if (noteStack[e].heldByPedal)
            removeEntry(noteStack[e].key, nullptr, 0);
        else
            ++e;
    }
    // Also reached when the stack was empty before the call, since the early return above needs at
    // least one note.
    if (noteCount == 0)
        noteOff(0);
}

// The top of the stack is the sounding key; with an empty stack the last key given to setKey
// stands in.
int SynthVoice::currentKey() {
    return noteCount > 0 ? noteStack[noteCount - 1].key : key;
}

// Looks for the note the voice was started with and counts it only if the pedal holds it, not if
// the key is still pressed.
int SynthVoice::isNoteHeld() const {
    for (int e = 0; e < noteCount; ++e)
        if (noteStack[e].heldByPedal && noteStack[e].key == note)
            return 1;
    return 0;
}

// Zero frames asks for the normal release, which takes effect once and leaves out the note-off
// when a release offset is set. A positive count starts a linear fade, for example 100 frames with
// a step of 0.01, unless one is already running, and does not mark the voice released. Returns 1
// only if this call started something.
int SynthVoice::release(int frames) {
    if (frames == 0) {
        if (released)
            return 0;
        released = 1;
        if (!releaseOffsetSet)
            noteOff(0);
        return 1;
    }
    if (frames > 0 && fadeRemaining <= 0) {
        fadeRemaining = frames;
        fadeGain = 1.0f;
        fadeStep = 1.0f / static_cast<float>(frames);
        return 1;
    }
    return 0;
}
