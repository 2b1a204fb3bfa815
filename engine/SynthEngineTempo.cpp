// How a part follows the host's tempo: the time scale that lets it run at a
// multiple of the host tempo, the re-tuning of its synchronised LFOs and
// envelopes when the tempo changes, and the restart of its LFOs on transport
// events.
#include "SynthEngine.h"

#include "DepthEnvelope.h"
#include "LFOModule.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "SoundGenerator.h"
#include "SynthVoice.h"
#include "ValueConversions.h"

namespace {

constexpr int kTimeScaleParameter = SynthEngineParamBlock::kFirstPartParameter + 53;
constexpr int kLastLfoPolyParameter = SynthEngineParamBlock::kFirstPartParameter + 30;
constexpr int kEnvelopeSyncPlace = 11;
constexpr float kSwitchThreshold = 0.01f;
constexpr float kMinimumLfoHz = 0.001f;

// Reset modes of a synchronised LFO.
constexpr int kResetAtSongPosition = 2;
constexpr int kResetAtBar = 3;

} // namespace

// Steps 0 to 6 pick a factor, with step 3 as unity. A step outside the table also answers 1, so
// the factor is never zero and setTransport can divide by it.
float SynthEngine::timeScaleFactor(int step)
{
    static const float kFactors[] = {0.25f, 0.3333f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    return step >= 0 && step < 7 ? kFactors[step] : 1.0f;
}

void SynthEngine::followHostTempo()
{
    setParameter(kTimeScaleParameter, 0, 0, indexToParameterValue(kHostTempoScaleStep));
}

int SynthEngine::timeScaleStep()
{
    return parameterValueToIndex(getParameterValue(kTimeScaleParameter));
}

float SynthEngine::getTempo()
{
    int step = 0;
    return getTempo(step);
}

float SynthEngine::getTempo(int& step)
{
    step = timeScaleStep();
    return RhEngine::getTempo() * timeScaleFactor(step);
}

// Scaling the tempo by the factor shortens beats and bars by the same factor. With factor 2, a
// beat 1000 away becomes 500 away, 120 bpm becomes 240 and song position 8 becomes 16. The integer
// distances are truncated.
void SynthEngine::setTransport(int toBeat, int toBar, int perBeat, int perBar, float tempo, float beats)
{
    const float factor = timeScaleFactor(timeScaleStep());
    RhEngine::setTransport(static_cast<int>(toBeat / factor), static_cast<int>(toBar / factor),
                           static_cast<int>(perBeat / factor), static_cast<int>(perBar / factor), tempo * factor,
                           beats * factor);
}

// The rate feeds of the synchronised case sit after the first kLfoCount targets, hence the index.
// The floor keeps the frequency above zero when the rate works out to nothing.
void SynthEngine::applySyncedLfoRate(int j)
{
    const float rate = modFeedValue(lfoTargets_[kLfoCount + j].get());
    const float hz = LFOModule::rateToHertz(true, rate, getTempo());
    lfos_[j]->unit.main.setFrequency(hz > kMinimumLfoHz ? hz : kMinimumLfoHz);
}

int SynthEngine::setTempo(float tempo, float* usedTempo)
{
    float t = tempo;
    // The scaled tempo reaches the caller and the envelopes through t, while the LFOs take theirs
    // from getTempo().
    if (timeScaleFlag_)
        t *= timeScaleFactor(timeScaleStep());
    if (usedTempo != nullptr)
        *usedTempo = t;
    // Tempos are compared in whole thousandths, so 120.0 and 120.0004 both give 120000 and the
    // second call returns before touching an LFO or envelope.
    const int64_t n = static_cast<int64_t>(1000.0 * static_cast<double>(t));
    if (n == actedTempoMillis_)
        return 1;
    for (int j = 0; j < kLfoCount; ++j)
        if (isLfoSynced(j))
            applySyncedLfoRate(j);
    for (int e = 0; e < kModEnvelopeCount; ++e)
        if (getParameterValue(modEnvelopeBaseParameter(e) + kEnvelopeSyncPlace) > kSwitchThreshold)
            modEnvelopeGenerators_[e]->setTempo(t);
    actedTempoMillis_ = n;
    return 1;
}

// A negative index means all LFOs, and one past the end restarts nothing. The answer is 1 if at
// least one synchronised LFO was restarted.
int SynthEngine::retriggerLfos(int lfo)
{
    if (lfo >= kLfoCount)
        return 0;
    const int position = getSongPositionForLfoRestart();
    const int first = lfo < 0 ? 0 : lfo;
    const int last = lfo < 0 ? kLfoCount - 1 : lfo;
    int restarted = 0;
    for (int j = first; j <= last; ++j) {
        if (!isLfoSynced(j))
            continue;
        const int mode =
            parameterValueToIndex(getParameterValue(PartLayout::lfoPlaceIndex(j, LFOModule::kResetTrigger)));
        const float phase = getParameterValue(PartLayout::lfoPlaceIndex(j, LFOModule::kPhase));
        // The restart keeps the LFO's own fade-in.
        const float fade = getParameterValue(PartLayout::lfoPlaceIndex(j, LFOModule::kDelay));
        Lfo& unit = lfos_[j]->unit.main;
        if (mode == kResetAtSongPosition && position >= 0) {
            unit.retrigger(position, phase, fade);
            restarted = 1;
        } else if (mode == kResetAtBar) {
            // The rate is refreshed before the restart, so the LFO resumes at the current tempo.
            // In a bar of 96000 samples with 24000 left, it restarts 72000 samples in.
            applySyncedLfoRate(j);
            const int intoBar = samplesPerBar() - samplesToNextBar();
            unit.retrigger(intoBar, phase, fade);
            restarted = 1;
            // In poly mode the last LFO also runs inside each voice, so those copies get the same
            // restart, or they would drift from the shared one.
            if (j == kLfoCount - 1 && getParameterValue(kLastLfoPolyParameter) > kSwitchThreshold &&
                modTable_->isSourceInUse(&lfos_[j]->output)) {
                for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
                    if (SynthVoice* voice = dynamic_cast<SynthVoice*>(v))
                        voice->lfo.retrigger(intoBar, phase, fade);
            }
        }
    }
    return restarted;
}

void SynthEngine::onTransport(int playing, int jumped)
{
    // A jump during playback leaves a mark instead of restarting here, while a stop restarts the
    // LFOs at once.
    if (playing && jumped)
        transportRestart_.store(1, std::memory_order_release);
    if (!playing)
        retriggerAllLfos();
}

// The cubic knob is pulled onto nearby round rates: 0.257 gives about 1.018 and becomes 1. Tempo
// is applied after the snap, so a synchronised 0.5 at 120 bpm gives exactly 1.
float SynthEngine::snapLfoRate(float v, int synced)
{
    float r = 60.0f * v * v * v;
    if (r > 1.0f && r < 1.06f)
        r = 1.0f;
    else if (r > 0.48f && r < 0.5f)
        r = 0.5f;
    else if (r > 1.96f && r < 2.0f)
        r = 2.0f;
    else if (r > 2.98f && r < 3.0f)
        r = 3.0f;
    else if (r > 4.0f && r < 4.03f)
        r = 4.0f;
    if (synced)
        r *= getTempo() / 60.0f;
    return r;
}
