/*
 * Answers the arpeggiator's questions and carries out its requests by forwarding them to one
 * layered synth engine, held by reference and not owned. Note lists go through flat integer pairs
 * that are copied into the caller's list. The clock is the groove player of the engine's
 * arpeggiator voice: it is looked up afresh on each call, so start, length update and step query
 * all cope with there being none. Rooms for a pattern are prepared ahead of a start, since a later
 * length update may run on the audio thread. The lock and unlock calls must be paired, because
 * together they hold two locks.
 */
#include "LayeredArpHost.h"

#include "GroovePlayer.h"
#include "Loop.h"
#include "RhLayeredSynth.h"
#include "SimpleString.h"
#include "TimeSignatureChoice.h"
#include "ValueConversions.h"

namespace {

constexpr int kBendUp = 2508;
constexpr int kBendDown = 2509;
// A choice index, not a parameter value: it is converted on the way in and out of the engine.
constexpr int kFullBendRange = 24;
constexpr int kArpRootNote = 60;

} // namespace

float LayeredArpHost::arpParameter(int index)
{
    return engine_.getParameterValue(index);
}

void LayeredArpHost::setArpParameter(int index, float value)
{
    engine_.setParameter(index, 0, 0, value);
}

float LayeredArpHost::arpModulatedGate()
{
    return modFeedValue(&engine_.arpValue(0));
}

float LayeredArpHost::arpModulatedSpeed()
{
    return modFeedValue(&engine_.arpValue(2));
}

ParamBlockEngine* LayeredArpHost::arpParameterSerializer()
{
    // Converting by way of ParameterSerializer settles which base of the engine the returned
    // pointer refers to.
    return static_cast<ParameterSerializer*>(&engine_);
}

bool LayeredArpHost::arpIsFullLoad()
{
    return engine_.isFullLoad() != 0;
}

float LayeredArpHost::arpTempo()
{
    // The qualified name bypasses virtual dispatch, so an override of getTempo further down the
    // hierarchy is not consulted here.
    return engine_.RhEngine::getTempo();
}

float LayeredArpHost::arpSampleRate()
{
    return engine_.getSampleRate();
}

float LayeredArpHost::arpSongPosition()
{
    return engine_.getSongPositionBeats();
}

void LayeredArpHost::collectHeldNotes(SmallNoteList& out, bool sorted)
{
    // Two integers for each note, hence twice the list's capacity: note 3 of the result sits in
    // pairs[6] and pairs[7]. The capacity passed to the engine counts notes, not integers.
    int32_t pairs[2 * SmallNoteList::kCapacity];
    const int n = engine_.collectHeldChord(pairs, SmallNoteList::kCapacity, sorted ? 1 : 0);
    out.clear();
    for (int i = 0; i < n; ++i)
        out.addNote(pairs[2 * i], pairs[2 * i + 1], 0);
}

void LayeredArpHost::collectSoundingNotes(SmallNoteList& out)
{
    int32_t pairs[2 * SmallNoteList::kCapacity];
    const int n = engine_.collectSoundingNotes(pairs, SmallNoteList::kCapacity);
    out.clear();
    for (int i = 0; i < n; ++i)
        out.addNote(pairs[2 * i], pairs[2 * i + 1], 0);
}

void LayeredArpHost::startArpNote(int note, int stepVelocity, int playedVelocity, int lengthSamples,
                                  int delaySamples)
{
    engine_.scheduleArpNote(note, stepVelocity, playedVelocity, lengthSamples, delaySamples);
}

void LayeredArpHost::arpStopVoices(int mode)
{
    engine_.stopVoices(mode);
}

void LayeredArpHost::resetPlaybackRate()
{
    engine_.resetPlaybackRate();
}

void LayeredArpHost::clearBendCurve(float startValue)
{
    engine_.clearBendCurve(startValue);
}

bool LayeredArpHost::addBendPoint(float samples, float value)
{
    return engine_.addBendRampPoint(samples, value);
}

void LayeredArpHost::startSlideCurve(int samples)
{
    engine_.startSlideCurve(samples);
}

// Compares choice indices and writes only on a difference, so a range already at 24 causes no
// parameter change. With one direction at 2 and the other at 24, only the first is set.
void LayeredArpHost::setFullBendRange()
{
    for (int p : {kBendUp, kBendDown})
        if (parameterValueToIndex(engine_.getParameterValue(p)) != kFullBendRange)
            engine_.setParameter(p, 0, 0, indexToParameterValue(kFullBendRange));
}

void LayeredArpHost::startArpPlayer(Loop* loop, float lengthBeats, float rate, GrooveListener* listener,
                                    int playMode)
{
    // Recorded before the early return, so playerLengthBeats reports the requested length even
    // when no player could be started.
    lengthBeats_ = lengthBeats;
    GroovePlayer* player = engine_.findArpVoicePlayer();
    if (player == nullptr || loop == nullptr)
        return;
    ArpPlaybackSettings& settings = engine_.arpPlaybackSettings();
    // The player re-times its own copy of the pattern; the pattern stays as written.
    TimeSignatureChoice signature;
    signature.fromParameterValue(engine_.arpTimeSignature());
    player->start(loop, settings.snapToGrid, engine_.arpPhaseOffset(), 0, &signature, rate, 1.0f, rate, 0, 0, listener,
                  0, 0, 0, kArpRootNote, &settings.groove, playMode);
    // The clock loops at span x clock beats, whatever the pattern's end.
    player->setSequenceLength(lengthBeats);
    // Counts real starts only; a call that returned early for want of a voice player or loop
    // leaves it alone.
    ++starts_;
}

// Changes the length of the clock without restarting it, so the start count stays as it is. The
// loop is only tested for null here; its contents are not read.
void LayeredArpHost::updateArpPlayer(Loop* loop, float lengthBeats)
{
    lengthBeats_ = lengthBeats;
    GroovePlayer* player = engine_.findArpVoicePlayer();
    // The players' room for the pattern was made on the main thread as the
    // pattern came in (prepareArpPlayers): this may run on the audio thread.
    if (player != nullptr && loop != nullptr)
        player->setSequenceLength(lengthBeats);
}

void LayeredArpHost::prepareArpPlayers(const Loop& loop)
{
    engine_.prepareArpPlayers(loop);
}

bool LayeredArpHost::arpPlayerStep(ArpPlayerStep& out)
{
    // Cleared first, so a caller that gets false finds a default step and not the values of an
    // earlier call.
    out = ArpPlayerStep();
    GroovePlayer* player = engine_.findArpVoicePlayer();
    // No step is reported without a player, with a negative player status or with an empty hit
    // list.
    if (player == nullptr || player->status() < 0 || player->hitCount() <= 0)
        return false;
    const int i = player->hitIndex();
    const GrooveHit* hit = player->hitAt(i);
    if (hit == nullptr || i >= player->hitCount())
        return false;
    out.index = i;
    out.storedValue = hit->slice;
    out.lengthSamples = hit->duration;
    out.samplesToNext = static_cast<float>(player->countdown());
    return true;
}

GrooveSettings* LayeredArpHost::feelSettings()
{
    // The same groove record that startArpPlayer hands to the player by pointer.
    return &engine_.arpPlaybackSettings().groove;
}

bool LayeredArpHost::grooveAvailable()
{
    return true;
}

void LayeredArpHost::patchName(SimpleString& out)
{
    engine_.getPatchName(out, 0);
}

void LayeredArpHost::lockEngine()
{
    // The render applies parameter changes (the clock's hand-over among them,
    // which reads the working pattern and writes the loop) under the document
    // lock before it takes the engine mutex: a swap of the pattern holds both.
    engine_.lockDocument();
    engine_.lockEngine();
}

void LayeredArpHost::unlockEngine()
{
    // Reverse of the order in lockEngine: the engine mutex was taken last and goes first.
    engine_.unlockEngine();
    engine_.unlockDocument();
}
