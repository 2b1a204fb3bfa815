/*
 * Turns the groove player's step events into notes. onPlayerEvent collects the held notes, has
 * orderNotes lay them out by mode and octave, and passes the list to playStep, which applies the
 * step's value and starts notes through playNote. notePosition_ carries the place in the ordered
 * list from one step to the next, and applySlides reads the steps ahead in working_ to draw a bend
 * curve. catchLateNote feeds a newly played key into a step already under way, with lateTrigger_
 * set for the length of that call. start and updateClock hand the pattern to the player.
 */
#include "Arpeggiator.h"

#include "GrooveSettings.h"
#include "Loop.h"
#include "NoteNames.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

constexpr float kBendPerSemitone = 8192.0f / 24.0f;   // 341.333 with a range of 24
constexpr float kBendCentre = 8192.0f;
constexpr int kMaxSlideSteps = 16;   // three points each, within the part's 64

bool isOn(float value) { return value > 0.01f; }
// The four ranges below adjoin without overlapping, from -24 to 109, so playStep can test them one
// after another.
bool isTransposition(int v) { return v >= -24 && v <= 56; }
bool isChordValue(int v) { return v >= 57 && v <= 77; }
bool isLowestOrHighest(int v) { return v >= 78 && v <= 88; }
bool isDivider(int v) { return v >= 89 && v <= 109; }

// Appends the items of `from` first .. last (inclusive, either direction).
void appendRun(NoteList& to, const NoteList& from, int first, int last)
{
    const int step = first <= last ? 1 : -1;
    // The run also ends at the first index for which itemAt answers null, so a run that leaves the
    // list is cut short.
    for (int i = first; from.itemAt(i) != nullptr; i += step) {
        to.add(from.itemAt(i));
        if (i == last)
            break;
    }
}

// list, then `second` without its first and last items.
void appendInterior(NoteList& list, const NoteList& second)
{
    // With two items the run 1 .. 0 would go backwards and add both, so a list under three items
    // adds nothing.
    if (second.count() >= 3)
        appendRun(list, second, 1, second.count() - 2);
}

// The list, then the list backwards: whole, or without its ends (which the
// turn would repeat).
void appendReversed(NoteList& list, NoteList& scratch, bool whole)
{
    // C E G gives the scratch list G E C. Whole, the result is C E G G E C; without the ends only
    // E is added, giving C E G E, which can loop without repeating a note at either turn.
    scratch.copyFrom(list);
    scratch.reverse();
    if (whole)
        list.appendAll(scratch);
    else
        appendInterior(list, scratch);
}

} // namespace

// ---- display names

const char* arpModeName(int mode)
{
    // The mode is the index, so the names must stay in the order of the ArpMode enumerators.
    static const char* const names[kArpModeCount] = {
        "Chord", "Up", "Down", "Up/Down", "Up/Down+", "Down/Up", "Down/Up+", "Random", "As Played", "Repeat x2",
        "Repeat x4", "Join", "Spread", "Join/Spread", "Spread/Join", "Stairs Up", "Stairs Down", "Stairs Up/Down",
        "Stairs Down/Up"};
    return mode >= 0 && mode < kArpModeCount ? names[mode] : "";
}

const char* arpOctaveName(int choice)
{
    static const char* const names[7] = {"1 OCT", "2 OCT", "3 OCT", "4 OCT", "2 OCT Alt", "3 OCT Alt", "4 OCT Alt"};
    return choice >= 0 && choice < 7 ? names[choice] : "";
}

const char* arpStepValueName(int value)
{
    if (isTransposition(value))
        return "Transpose";
    static const char* const chords[9] = {"Chord", "Chord Voicing 1", "Chord Voicing 2", "Chord Inversion +1",
                                          "Chord Inversion +2", "Chord Inversion +3", "Chord Inversion -1",
                                          "Chord Inversion -2", "Chord Inversion -3"};
    if (value >= 57 && value <= 65)
        return chords[value - 57];
    if (value >= 66 && value <= 77)
        return "Chord";
    if (value == 78)
        return "Lowest";
    if (value >= 79 && value <= 88)
        return "Highest";
    static const char* const dividers[9] = {"Step Divider 2", "Step Divider 3", "Step Divider 4",
                                            "Step Divider 2 Rise", "Step Divider 3 Rise", "Step Divider 4 Rise",
                                            "Step Divider 2 Fall", "Step Divider 3 Fall", "Step Divider 4 Fall"};
    if (value >= 89 && value <= 97)
        return dividers[value - 89];
    // Values from 98 on repeat the plain divider names: 100 gives (100 - 89) % 3 = 2, "Step
    // Divider 4". playStep derives its number of parts with the same remainder.
    if (value >= 98 && value <= 109)
        return dividers[(value - 89) % 3];
    return "";
}

// ---- the "Arp" block

ArpParamBlock::ArpParamBlock() : DefinedParamBlock(kParameterCount)
{
    table();
    setBaseIndex(kBaseIndex);
    setName("Arp");
}

ParamDefinitionTable& ArpParamBlock::table()
{
    static ParamDefinitionTable table;
    static std::once_flag once;
    // One table serves all blocks; call_once fills it a single time even when several threads ask
    // first.
    std::call_once(once, [] {
        table.allocate(kParameterCount);
        char key[16];
        // Each slot first gets a numbered name. The definitions below replace them except at
        // kTriggerCompanion, which stays "Arp13_".
        for (int i = 0; i < kParameterCount; ++i) {
            std::snprintf(key, sizeof key, "Arp%d_", i);
            table.define(i, key, key, kParamKindValue, 0.0f);
        }
        table.define(kMode, "ArpMode", "ArpMode", kParamKindChoice, 0);
        table.define(kClock, "ArpClock", "ArpClock", kParamKindChoice, 0);
        table.define(kSpan, "ArpSpan", "ArpSpan", kParamKindValue, indexToParameterValue(32));
        table.define(kLength, "ArpLen", "ArpLength", kParamKindValue, 1.0f);
        table.define(kSwing, "ArpSwing", "ArpSwing", kParamKindValue, 0.0f);
        table.define(kVelMix, "ArpVelMix", "ArpVelocity", kParamKindValue, 0.0f);
        table.define(kOctave, "ArpOct", "ArpOct", kParamKindChoice, 0);
        table.define(kOnOff, "ArpOnOff", "ArpOn/Off", kParamKindValue, 0.0f);
        table.define(kSnapToGrid, "ArpSnapToGridOnOff", "ArpSnapToGridOnOff", kParamKindValue, 1.0f);
        table.define(kSnapGravity, "ArpSnpGrvty", "ArpGrooveLockStrength", kParamKindValue, 1.0f);
        table.define(kFeelGroove, "ArpFeelGrooveOnOff", "ArpFeelGrooveOnOff", kParamKindValue, 1.0f);
        table.define(kPhase, "ArpPhase", "ArpPhase", kParamKindValue, 0.0f);
        table.define(kTrigger, "ArpTrigger", "ArpTrigger", kParamKindValue, 0.0f);
        table.define(kReset, "ArpReset", "ArpReset", kParamKindValue, 0.0f);
        table.define(kSpeed, "ArpSpd", "ArpSpeed", kParamKindValue, 0.5f);
        table.define(kPlay, "ArpPly", "ArpPlay", kParamKindChoice, 0);
        table.defined = 1;
    });
    return table;
}

ParamDefinitionTable* ArpParamBlock::definitionTable() { return &table(); }

void ArpParamBlock::defineNames() { table(); }

int ArpParamBlock::serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode)
{
    // The offset is 0 for a block at its usual base index and otherwise the distance it was moved,
    // so the attributes go to the moved indexes. A mode other than 0 means writing.
    return serializeAttributes(element, engine, baseIndex - kBaseIndex, mode != 0, false);
}

// ---- construction

Arpeggiator::Arpeggiator(ArpeggiatorHost* host)
    : host_(host), loop_(new Loop()), working_(new SliceSequence(1)), edited_(new SliceSequence(1)),
      backup_(new SliceSequence(1))
{
}

Arpeggiator::~Arpeggiator()
{
    loop_->sequence = nullptr;   // the loop does not own the working sequence
    delete loop_;
    delete working_;
    delete edited_;
    delete backup_;
    delete[] recordEvents_;
}

// ---- player callback

int Arpeggiator::event(int code, const GrooveEvent& e)
{
    // The record flag is passed as 0, so an event with code 5 is answered with 1 on this path.
    return onPlayerEvent(code, e.slice, e.velocity, e.durationFrames, e.startQuarters, e.startFrames, 0);
}

float Arpeggiator::tempo(float defaultTempo)
{
    (void)defaultTempo;
    return getTempo();
}

float Arpeggiator::getTempo() { return host_->arpTempo(); }

// Octaves are added before the mode reorders, so a Down run over two octaves starts from the end
// of the expanded list and not within each octave. Chord mode leaves first and gets the held notes
// without added octaves.
void Arpeggiator::orderNotes(int mode, int octaveChoice, const SmallNoteList& held, NoteList& ordered)
{
    ordered.copyFrom(held);
    if (mode == kArpModeChord)
        return;
    // Choices 0 .. 3 become 1 .. 4 octaves. Choices 4 .. 6, the "Alt" ones, become -2 .. -4, where
    // the sign asks for the alternating form. A negative choice is taken as 1 and gives two
    // octaves.
    int octaves = octaveChoice < 0 ? 1 : octaveChoice;
    if (octaves <= 3) {
        ordered.expandOctaves(std::min(octaves + 1, 10), 0);
    } else {
        ordered.expandOctaves(-std::min(octaves - 2, 10), 0);
    }
    NoteList scratch;
    switch (mode) {
    case kArpModeUp:
    case kArpModeRandom:
    case kArpModeAsPlayed:
        break;
    case kArpModeDown:
        ordered.reverse();
        break;
    case kArpModeUpDown:
        appendReversed(ordered, scratch, false);
        break;
    case kArpModeUpDownPlus:
        appendReversed(ordered, scratch, true);
        break;
    case kArpModeDownUp:
        ordered.reverse();
        appendReversed(ordered, scratch, false);
        break;
    case kArpModeDownUpPlus:
        ordered.reverse();
        appendReversed(ordered, scratch, true);
        break;
    case kArpModeRepeat2:
    case kArpModeRepeat4: {
        const int times = mode == kArpModeRepeat2 ? 2 : 4;
        scratch.copyFrom(ordered);
        ordered.clear();
        for (int i = 0; i < scratch.count(); ++i)
            for (int k = 0; k < times; ++k)
                ordered.add(scratch.itemAt(i));
        break;
    }
    case kArpModeJoin:
        ordered.join();
        break;
    case kArpModeSpread:
        ordered.join();
        ordered.reverse();
        break;
    case kArpModeJoinSpread:
        ordered.join();
        appendReversed(ordered, scratch, false);
        break;
    case kArpModeSpreadJoin:
        ordered.join();
        ordered.reverse();
        appendReversed(ordered, scratch, false);
        break;
    case kArpModeStairsUp:
        ordered.stairs(true);
        break;
    case kArpModeStairsDown:
        ordered.stairs(false);
        break;
    case kArpModeStairsUpDown:
        // Both staircases start from the same expanded list, so the copy must be taken before the
        // first stairs call rewrites it.
        scratch.copyFrom(ordered);
        ordered.stairs(true);
        scratch.stairs(false);
        appendInterior(ordered, scratch);
        break;
    case kArpModeStairsDownUp:
        scratch.copyFrom(ordered);
        ordered.stairs(false);
        scratch.stairs(true);
        appendInterior(ordered, scratch);
        break;
    default:
        break;
    }
}

int Arpeggiator::onPlayerEvent(int kind, int rawValue, int stepVelocity, float lengthSamples,
                               float positionQuarters, float positionSamples, int recordFlag)
{
    if (kind == 5)
        return recordFlag == 0 ? 1 : 0;
    if (kind != 2)
        return 1;
    // Stored before the test for held notes, so the step position keeps moving while no key is
    // down.
    currentStep_ = positionQuarters;
    const int mode = parameterValueToIndex(host_->arpParameter(kArpMode));
    SmallNoteList held;
    host_->collectHeldNotes(held, mode != kArpModeAsPlayed);
    if (held.count() == 0)
        return 1;
    // The negated comparison also catches a length that is not a number. Such a step starts no
    // note and leaves notePosition_ alone, but the recording still hears of it.
    if (!(lengthSamples >= 1.0f) || std::isnan(positionSamples)) {
        updateRecording(1, host_->arpSongPosition());
        return 1;
    }
    // A step longer than a minute of samples is none the player makes.
    lengthSamples = std::min(lengthSamples, 1.0e8f);
    NoteList ordered;
    orderNotes(mode, parameterValueToIndex(host_->arpParameter(kArpOct)), held, ordered);
    // The raw value is the negated stored one, so 200 - raw gives back the step value: +12 is
    // stored as -188, arrives as 188 and becomes 12 again. The clamp keeps the subtraction from
    // overflowing.
    const int v = kValueBias - std::clamp(rawValue, -10000000, 10000000);
    stepVelocity = clearMarkers(stepVelocity);
    const int count = ordered.count();
    if (count == 0)
        return 1;

    if (mode == kArpModeRandom) {
        // Plays the position drawn at the previous step, folded into the list in case it has
        // become shorter, and then draws the next one.
        notePosition_ %= count;
        playStep(mode, held, ordered, v, stepVelocity, positionSamples, lengthSamples);
        const int old = notePosition_;
        // Draws again until the position differs, so no position comes twice running; the count
        // test keeps a single note from looping forever. The shift drops the generator's low bits,
        // which repeat after short periods.
        do {
            randomState_ = randomState_ * 1664525u + 1013904223u;
            notePosition_ = static_cast<int>((randomState_ >> 8) % static_cast<uint32_t>(count));
        } while (count > 1 && notePosition_ == old);
        return 1;
    }
    if (mode != kArpModeChord) {
        // The held notes may have changed since the last step: position 5 in a list of 4 becomes
        // 1. The position moves on even when the step starts no note.
        notePosition_ %= count;
        playStep(mode, held, ordered, v, stepVelocity, positionSamples, lengthSamples);
        ++notePosition_;
        return 1;
    }

    // "Chord": every held note at every step.
    const int kept = notePosition_;
    // In Chord mode notePosition_ serves as an index into the chord below, so the step count is
    // kept aside and put back, one higher, at the end.
    if (isTransposition(v)) {
        notePosition_ = 0;
        // Only the first note goes through playStep, which sets up the slide curve that the whole
        // part shares; the others are started directly so that the curve is not built again for
        // each. Notes below 0 are left out and those above 127 are held at 127.
        playStep(mode, held, ordered, v, stepVelocity, positionSamples, lengthSamples);
        for (int i = 1; i < held.count(); ++i) {
            const NoteItem* item = held.itemAt(i);
            if (item->note + v >= 0)
                playNote(std::min(item->note + v, 127), stepVelocity, item->velocity,
                         static_cast<int>(lengthSamples), 0);
        }
    } else if (isChordValue(v) || isLowestOrHighest(v) || isDivider(v)) {
        // One call is enough, because for these values playStep works from the whole held list
        // itself.
        notePosition_ = 0;
        playStep(mode, held, ordered, v, stepVelocity, positionSamples, lengthSamples);
    } else {
        for (int i = 0; i < held.count(); ++i) {
            notePosition_ = i;
            playStep(mode, held, ordered, v, stepVelocity, positionSamples, lengthSamples);
        }
    }
    notePosition_ = kept + 1;
    return 1;
}

void Arpeggiator::centreBend()
{
    // With the flag cleared here, a following applySlides that finds no slide does not reset the
    // bend a second time.
    slideActive_ = 0;
    host_->resetPlaybackRate();
    recordBend(1, 0.0f, kBendCentre);
}

void Arpeggiator::playStep(int mode, SmallNoteList& held, NoteList& ordered, int v, int stepVelocity,
                           float positionSamples, float lengthSamples)
{
    const NoteItem* chosen = ordered.itemAt(notePosition_);
    if (chosen == nullptr)
        return;
    const int note = chosen->note;
    const int playedVelocity = chosen->velocity;
    const int length = static_cast<int>(lengthSamples);
    if (isTransposition(v)) {
        // The curve is set up before the note starts. This path does not centre the bend first;
        // applySlides ends an earlier slide itself when the new note has none.
        applySlides(note, v, positionSamples, lengthSamples);
        const int target = note + v;
        if (target >= 0)
            playNote(std::min(target, 127), stepVelocity, playedVelocity, length, 0);
        return;
    }
    // A late note joins a step that is already sounding, so the bend under way must not be pulled
    // back to the centre.
    if (!lateTrigger_)
        centreBend();
    if (isLowestOrHighest(v)) {
        applySlides(note, 0, positionSamples, lengthSamples);
        // The held list may be in playing order (As Played), so a sorted copy is needed to find
        // its ends. 78 takes the first note, 79 .. 88 the last.
        NoteList sorted;
        sorted.copyFrom(held);
        sorted.sortByNote();
        const NoteItem* pick = v == 78 ? sorted.itemAt(0) : sorted.itemAt(sorted.count() - 1);
        if (pick)
            playNote(pick->note, stepVelocity, pick->velocity, length, 0);
        return;
    }
    if (isDivider(v)) {
        // Value 93 gives 3 parts with kind 1, a rise: velocity 90 is played as 30, 60 and 90.
        // Value 96 gives 3 parts falling, 90, 60 and 30. Kinds 0 and 3 upwards leave the velocity
        // as it is. A step of 6000 samples starts its parts at 0, 2000 and 4000.
        const int parts = (v - 89) % 3 + 2;
        const int kind = (v - 89) / 3;
        const float part = lengthSamples / static_cast<float>(parts);
        applySlides(note, 0, positionSamples, lengthSamples);
        auto scaled = [&](int velocity, int u) {
            if (kind == 1)
                return velocity * (u + 1) / parts;
            if (kind == 2)
                return velocity * (parts - u) / parts;
            return velocity;
        };
        for (int u = 0; u < parts; ++u) {
            const int delay = static_cast<int>(static_cast<float>(u) * part);
            if (mode != kArpModeChord) {
                playNote(note, scaled(stepVelocity, u), playedVelocity, static_cast<int>(part), delay);
            } else {
                for (int i = 0; i < held.count(); ++i) {
                    const NoteItem* item = held.itemAt(i);
                    playNote(item->note, scaled(item->velocity, u), playedVelocity, static_cast<int>(part), delay);
                }
            }
        }
        return;
    }
    // Values outside the ranges, such as 110, start no note, though the bend has been centred
    // above.
    if (!isChordValue(v))
        return;
    NoteList chord;
    chord.copyFrom(held);
    // From C E G B, 58 keeps positions 0 and 2 (C G) and 59 keeps positions 1 and 3 (E B). A
    // single note has no odd position, so 59 leaves it in place instead of emptying the chord.
    if (v == 58 || v == 59) {
        chord.sortByNote();
        const int c = chord.count();
        if (!(v == 59 && c == 1)) {
            NoteList kept;
            for (int i = 0; i < c; ++i)
                if ((i % 2 == 0) == (v == 58))
                    kept.add(chord.itemAt(i));
            chord.copyFrom(kept);
        }
    } else if (v >= 60 && v <= 62) {
        // 60 .. 62 invert by +1 .. +3 and 63 .. 65 by -1 .. -3. The remaining chord values, 57 and
        // 66 .. 77, play the notes as held.
        chord.invertByOctaves(v - 59);
    } else if (v >= 63 && v <= 65) {
        chord.invertByOctaves(-(v - 62));
    }
    SmallNoteList sounding;
    // For a late note the sounding pitches are collected so that the loop below adds just the
    // missing chord notes; the curve already running is left alone.
    if (lateTrigger_)
        host_->collectSoundingNotes(sounding);
    else
        applySlides(note, 0, positionSamples, lengthSamples);
    for (int i = 0; i < chord.count(); ++i) {
        const NoteItem* item = chord.itemAt(i);
        if (item->note < 0)
            continue;
        // The limit is applied before the comparison, so it is the pitch that would really be
        // started that is looked up among the sounding ones.
        const int pitch = std::min(item->note, 127);
        if (lateTrigger_) {
            bool already = false;
            for (int k = 0; k < sounding.count() && !already; ++k)
                already = sounding.itemAt(k)->note == pitch;
            if (already)
                continue;
        }
        playNote(pitch, stepVelocity, item->velocity, length, 0);
    }
}

void Arpeggiator::playNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples)
{
    // Host and recording get the same values, so the recorded note matches the one requested.
    lastNote_ = note;
    host_->startArpNote(note, stepVelocity, playedVelocity, lengthSamples, delaySamples);
    recordNote(note, stepVelocity, playedVelocity, lengthSamples, delaySamples);
}

// Draws the part's bend curve over the steps this note covers, up to the cap. The note is started
// at its transposed pitch, so bends are measured from there: 8192 is that pitch, and transposition
// is what has to be subtracted from a later step's value.
void Arpeggiator::applySlides(int note, int transposition, float positionSamples, float lengthSamples)
{
    (void)note;
    const float rate = knobToRateFactor(host_->arpModulatedSpeed());
    const float tempoValue = std::max(host_->arpTempo(), 1.0f);
    const float sampleRate = host_->arpSampleRate();
    const float stepBeats = getClockBeats();
    if (!(stepBeats > 0.0f) || !(sampleRate > 0.0f))
        return;
    const float beatsPerSecond = tempoValue * rate / 60.0f;
    // Rounds to the nearest step, so a position slightly ahead of a step still finds it. At tempo
    // 120, rate 1, 48000 samples a second and quarter-beat steps, position 12000 is step 2.
    const double stepIndex = std::floor(positionSamples / sampleRate * beatsPerSecond / stepBeats + 0.5f);
    // A position that is not a number becomes -1, which slidingValue treats as no step.
    const int first = static_cast<int>(bounded(stepIndex, -1.0, 1.0e9));
    // Samples per step, 6000 with the numbers above; a note of 9000 samples then covers 2 steps.
    const float S = stepBeats * 60.0f / (tempoValue * rate) * sampleRate;
    if (!(S >= 1.0f) || !(S < 1.0e9f))
        return;
    // The curve has room for a few dozen points: a note covers at most
    // kMaxSlideSteps steps of it.
    const double coveredSteps = std::ceil(lengthSamples / S);
    const int covered = static_cast<int>(bounded(coveredSteps, 1.0, static_cast<double>(kMaxSlideSteps)));
    const SliceSequence& steps = *working_;
    const int stepCount = steps.count() - 1;   // the last step is the end marker
    // A step slides when it holds a transposition and its speed is not negative; indexes outside
    // the pattern never do.
    auto slidingValue = [&](int index, int* value) {
        if (index < 0 || index >= stepCount)
            return false;
        const SliceSequenceStep* s = steps.stepAt(index);
        *value = s->sliceIndex + kValueBias;
        return isTransposition(*value) && s->speed >= 0.0f;
    };
    bool any = false;
    int dummy = 0;
    for (int j = 0; j < covered && !any; ++j)
        any = slidingValue(first + j, &dummy);
    if (!any) {
        // The reset happens only when a curve was left running, so plain steps do not touch the
        // bend each time.
        if (slideActive_) {
            slideActive_ = 0;
            host_->resetPlaybackRate();
        }
        return;
    }
    host_->arpStopVoices(4);
    int startValue = 0;
    // A first step that slides starts its own transposition below the note: for +12 the curve
    // begins at 8192 - 12 x 341.333 = 4096, the untransposed pitch, and climbs to the centre.
    const float offset = slidingValue(first, &startValue) ? -static_cast<float>(startValue) : 0.0f;
    host_->setFullBendRange();
    float current = kBendCentre + offset * kBendPerSemitone;
    host_->clearBendCurve(current);
    const float gate = static_cast<float>(bounded(host_->arpModulatedGate(), 0.0, 1.0));
    float t = 0.0f;
    float firstGlideEnd = -1.0f;
    auto point = [&](float time, float value) {
        // Times shrink with the gate, and the recording gets the same scaled points as the curve.
        host_->addBendPoint(time * gate, value);
        recordBend(0, time * gate, value);
    };
    for (int j = 0; j < covered; ++j) {
        const int index = first + j;
        const SliceSequenceStep* s = index >= 0 && index < stepCount ? steps.stepAt(index) : nullptr;
        const int value = s ? s->sliceIndex + kValueBias : 1000;
        if (s && isTransposition(value)) {
            point(t, current);
            // With a note started at +12, a following step of +7 lies 5 semitones below it, at
            // about 6485.
            float target = kBendCentre + static_cast<float>(value - transposition) * kBendPerSemitone;
            // A step of 0 without a slide holds the pitch reached so far instead of bending back
            // to the untransposed note.
            if (value == 0 && s->speed < 0.0f)
                target = current;
            // The first step ends at the centre, since the note itself already carries that step's
            // transposition.
            const float glide = j == 0 ? kBendCentre : target;
            // The speed is the share of the step spent gliding: 0.25 of 6000 samples glides until
            // 1500 and then holds to the step's end. A negative speed becomes 0.01, practically a
            // jump.
            const float slide = static_cast<float>(bounded(s->speed, 0.01, 1.0));
            t += slide * S;
            if (firstGlideEnd < 0.0f)
                firstGlideEnd = t;
            point(t, glide);
            t += (1.0f - slide) * S;
            point(t, glide);
            current = glide;
        } else {
            // A step without a transposition holds the centre for its whole length. current is not
            // changed, so the next transposed step glides from the last bend.
            point(t, kBendCentre);
            point(t + S, kBendCentre);
            t += S;
        }
    }
    if (firstGlideEnd < 0.0f)
        firstGlideEnd = 0.0f;
    host_->startSlideCurve(static_cast<int>(bounded(gate * gate * firstGlideEnd, 0.0, 2.0e9)));
    slideActive_ = 1;
}

// ---- late notes and resets

void Arpeggiator::catchLateNote()
{
    // This comes before the on/off test, so with phase choice 2 the clock is restarted even while
    // the arpeggiator is off.
    if (parameterValueToIndex(host_->arpParameter(kArpPhase)) == 2)
        start();
    if (!isOn(host_->arpParameter(kArpOnOff)))
        return;
    ArpPlayerStep step;
    // Only the pattern's first step can take in a late key.
    if (!host_->arpPlayerStep(step) || step.index != 0)
        return;
    const int mode = parameterValueToIndex(host_->arpParameter(kArpMode));
    // In the other modes a step plays one note of the order, so a late key is let in only where
    // the step's value asks for a chord.
    if (mode != kArpModeChord && !isChordValue(step.storedValue + kValueBias))
        return;
    const float tempoValue = std::max(host_->arpTempo(), 1.0f);
    const float perStep = getClockBeats() * 60.0f / tempoValue * host_->arpSampleRate();
    // With 6000 samples per step and 4500 to the next, 1500 have passed. The key is taken while
    // the step's note would still sound and less than 45 percent of the step (2700) is gone; it
    // then plays for the remaining length.
    const float elapsed = perStep - step.samplesToNext;
    if (!(step.lengthSamples > elapsed) || !(elapsed < 0.45f * perStep))
        return;
    // A single entry is just the end marker, with no step to play.
    if (working_->count() < 2)
        return;
    const SliceSequenceStep* first = working_->stepAt(0);
    // Must be cleared again straight after the call, or normal steps would stop centring the bend
    // and would leave out chord notes that still sound.
    lateTrigger_ = 1;
    onPlayerEvent(2, -first->sliceIndex, first->velocity, step.lengthSamples - elapsed, currentStep_,
                  elapsed, 0);
    lateTrigger_ = 0;
}

void Arpeggiator::reset()
{
    // Starts the order over and ends any slide, in the recording too. randomState_ is kept, so
    // Random mode does not repeat the same draws after a reset.
    notePosition_ = 0;
    currentStep_ = 0.0f;
    slideActive_ = 0;
    host_->resetPlaybackRate();
    recordBend(1, 0.0f, kBendCentre);
    lastNote_ = -1;
}

// ---- player set-up

float Arpeggiator::getClockBeats()
{
    return noteDivisionInBeats(parameterValueToIndex(host_->arpParameter(kArpClock)));
}

int Arpeggiator::getSpanChoice() { return parameterValueToIndex(host_->arpParameter(kArpSpan)); }

void Arpeggiator::start()
{
    notePosition_ = 0;
    // Pointed at working_ again at each hand-over, so the player gets the sequence in force now.
    // The length is in beats: a span of 32 quarter-beat steps gives 8.
    loop_->sequence = working_;
    host_->startArpPlayer(loop_, static_cast<float>(getSpanChoice()) * getClockBeats(),
                          knobToRateFactor(host_->arpParameter(kArpSpd)), this,
                          parameterValueToIndex(host_->arpParameter(kArpPly)));
}

void Arpeggiator::updateClock(bool retrigger)
{
    // Unlike start, this leaves notePosition_ alone and passes no rate or play mode; a restart is
    // asked for through "ArpTrigger" when retrigger is set.
    loop_->sequence = working_;
    host_->updateArpPlayer(loop_, static_cast<float>(getSpanChoice()) * getClockBeats());
    if (retrigger)
        host_->setArpParameter(kArpTrigger, 1.0f);
}

void Arpeggiator::loadGroove(const SliceSequence* sequence, const char* name)
{
    // Without a groove object the template and the name stay as they were, but the feel and grid
    // switches below are still set.
    if (host_->grooveAvailable()) {
        if (GrooveSettings* feel = host_->feelSettings())
            feel->assignTemplate(sequence);
        updateClock(true);
        if (name)
            grooveName_.assign(name);
        else
            grooveName_.assign("");
    }
    // An empty feel still has its end marker: it counts as a feel of its own (the grid
    // switch stays off); only no sequence at all returns to the plain grid.
    if (sequence && sequence->count() > 0) {
        host_->setArpParameter(kArpFeelGrooveOnOff, 1.0f);
        host_->setArpParameter(kArpSnapToGridOnOff, 0.0f);
    } else {
        host_->setArpParameter(kArpFeelGrooveOnOff, 0.0f);
        host_->setArpParameter(kArpSnapToGridOnOff, 1.0f);
        host_->setArpParameter(kArpSwing, host_->arpParameter(kArpSwing));
    }
}

SliceSequence* Arpeggiator::getPlayerSequence()
{
    // This is the template inside the part's feel settings, not the arpeggiator's step pattern.
    // The settings keep ownership, and the answer is null when the part has none.
    GrooveSettings* feel = host_->feelSettings();
    return feel ? &feel->templateSequence : nullptr;
}
