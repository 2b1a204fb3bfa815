// The stored forms of a slice sequence: the "SLICESEQ" element of a loop and
// the notes of a Standard MIDI file.
#include "SliceSequence.h"

#include "MidiNoteFile.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Stored times are held to about half a million quarters, so that the sums and
// differences of ticks that the editing operations form stay inside int.
constexpr int kMaxTicks = 1 << 28;
// Together with the limit of 64 on the numerator this keeps the bar length below int overflow in
// readFromXml: 64 * 2^20 * 4 is 2^28.
constexpr int kMaxTicksPerQuarter = 1 << 20;

// Converts to whole ticks, dropping the fraction toward zero. The range is tested before the cast
// because converting an out-of-range double to int is undefined.
int clampedTicks(double value)
{
    // Only NaN differs from itself. It would slip through both range tests below, so it is turned
    // into 0 here.
    if (value != value)
        return 0;
    if (value < -kMaxTicks)
        return -kMaxTicks;
    if (value > kMaxTicks)
        return kMaxTicks;
    return static_cast<int>(value);
}

constexpr int kLowestSliceNote = 36;  // note 36 plays slice 0

} // namespace

// Sets every default first, because the results of the END, SLICEINDEX and VEL reads are not
// checked. A step left with sliceIndex -1 is taken as the end marker by the sequence reader.
void SliceSequenceStep::readFromXml(const XmlElement& element, int ticksPerQuarter, float atTempo)
{
    begin = 0;
    end = -1;
    merge = 0;
    velocity = 127;
    channel = -1;
    sliceIndex = -1;
    if (!element.getIntAttribute("BEGIN", begin)) {
        float start;
        // Seconds times tempo / 60 gives quarters, and these times the resolution give ticks: 0.5
        // s at 120 with 480 ticks per quarter is 480 ticks.
        if (element.getFloatAttribute("START", start))
            begin = clampedTicks(static_cast<double>(ticksPerQuarter) * start * atTempo / 60.0);
    }
    element.getIntAttribute("END", end);
    begin = clampedTicks(begin);
    // An end of -1 means "not given"; SliceSequence::readFromXml later fills it from the begin of
    // the following step.
    if (end != -1)
        end = clampedTicks(end);
    channel = element.intAttribute("CH", -1);
    element.getIntAttribute("SLICEINDEX", sliceIndex);
    element.getIntAttribute("VEL", velocity);
    speed = element.floatAttribute("SP", -1.0f);
    merge = element.intAttribute("MRG", 0);
}

// Tempo and resolution must be settled before the children are read, since a START time is
// converted with both. An element without steps yields a sequence with no steps, not even an end
// marker.
SliceSequence* SliceSequence::readFromXml(bool barAlign, const XmlElement& element, float defaultTempo)
{
    auto* sequence = new SliceSequence(1);
    sequence->steps.clear();
    sequence->tempo = element.floatAttribute("TEMPO", defaultTempo);
    // Written as a negated comparison so that a NaN tempo also becomes 10.
    if (!(sequence->tempo >= 10.0f))
        sequence->tempo = 10.0f;
    // Resolutions and signatures that cannot be counted in keep their defaults.
    int ticks = element.intAttribute("TICKSPERQUARTER", 480);
    sequence->ticksPerQuarter = static_cast<float>(ticks > 0 && ticks <= kMaxTicksPerQuarter ? ticks : 480);
    int num = element.intAttribute("TIMESIGNUM", 4);
    int den = element.intAttribute("TIMESIGDENOM", 4);
    sequence->numerator = num > 0 && num <= 64 ? num : 4;
    sequence->denominator = den > 0 && den <= 64 ? den : 4;

    XmlElement child;
    bool markerSeen = false;
    while (element.nextChild(child)) {
        // Only the first end marker counts. The loop runs on after it, so later children are still
        // read but dropped, and the marker stays the last step.
        if (markerSeen || child.name.compare("SLICESEQSTEP") != 0)
            continue;
        SliceSequenceStep step;
        step.readFromXml(child, static_cast<int>(sequence->ticksPerQuarter), sequence->tempo);
        if (step.sliceIndex == -1) {
            markerSeen = true;
            int bar = static_cast<int>(static_cast<float>(sequence->numerator) * sequence->ticksPerQuarter * 4.0f)
                / sequence->denominator;
            if (barAlign && bar > 0) {
                // Rounds the length up to a bar line. In 4/4 at 480 a bar is 1920 ticks: a marker
                // at 2000 gives b = 3919 and lands on 3840, while one at 1920 gives 3839 and stays
                // at 1920. The sum is formed in double so that it is clamped before it becomes an
                // int.
                int b = clampedTicks(static_cast<double>(step.begin) + bar - 1);
                step.begin = b - b % bar;
            }
        }
        sequence->steps.add(&step);
    }
    if (sequence->count() > 0 && !markerSeen) {
        // Steps without an end marker: the sequence ends where its last step ends.
        int length = 0;
        // Takes the larger of begin and end, because a step whose end is not given still holds -1
        // there and must count by its begin.
        for (int i = 0; i < sequence->count(); ++i)
            length = std::max(length, std::max(sequence->stepAt(i)->begin, sequence->stepAt(i)->end));
        SliceSequenceStep marker;
        marker.init(length, 0, -1, 127, -1);
        sequence->steps.add(&marker);
    }
    // Stops before the marker, whose end is left alone. This runs after the marker is in place so
    // that the last real step also has a successor to take its end from.
    for (int i = 0; i + 1 < sequence->count(); ++i) {
        SliceSequenceStep* step = sequence->stepAt(i);
        int next = sequence->stepAt(i + 1)->begin;
        if (step->end < 0) {
            step->end = next;
            // Steps that share a begin would get no duration, so such a step lasts a sixteenth
            // instead, 120 ticks at 480 per quarter.
            if (step->end == step->begin)
                step->end = clampedTicks(next + sequence->ticksPerQuarter * 0.25);
        }
    }
    return sequence;
}

// The end marker is written like any other step, and its SLICEINDEX of -1 is how readFromXml finds
// the length again. SP and MRG are left out when they hold what the reader assumes for a missing
// attribute, though any negative speed comes back as -1.
void SliceSequence::writeToXml(XmlElement& element) const
{
    element.writeFloatAttribute("TEMPO", tempo);
    element.writeIntAttribute("TICKSPERQUARTER", static_cast<int>(ticksPerQuarter));
    element.writeIntAttribute("TIMESIGNUM", numerator);
    element.writeIntAttribute("TIMESIGDENOM", denominator);
    element.endAttributes();
    for (int i = 0; i < steps.count(); ++i) {
        const SliceSequenceStep* step = steps.at(i);
        element.openTag("SLICESEQSTEP");
        element.writeIntAttribute("BEGIN", step->begin);
        element.writeIntAttribute("END", step->end);
        element.writeIntAttribute("CH", step->channel);
        element.writeIntAttribute("SLICEINDEX", step->sliceIndex);
        element.writeIntAttribute("VEL", step->velocity);
        if (step->speed >= 0.0f)
            element.writeFloatAttribute("SP", step->speed);
        if (step->merge != 0)
            element.writeIntAttribute("MRG", step->merge);
        element.endAttributes();
        element.closeTag("SLICESEQSTEP");
    }
}

void SliceSequence::serialize(XmlElement& element, bool writing)
{
    if (writing) {
        writeToXml(element);
        return;
    }
    // The element is read into a temporary sequence, copied over this one and deleted. The marker
    // keeps its stored position, without rounding to a bar.
    SliceSequence* read = readFromXml(false, element, 120.0f);
    assign(read);
    delete read;
}

SliceSequence* SliceSequence::fromMidiFile(const SimpleString& path)
{
    MidiNoteFile file;
    if (!file.readFile(path) || file.noteOnCount() <= 0 || file.getTicksPerQuarter() <= 0)
        return nullptr;
    int ons = file.noteOnCount();
    int offs = file.noteOffCount();
    std::vector<int> onPitches(static_cast<size_t>(ons)), onTicks(static_cast<size_t>(ons)),
        velocities(static_cast<size_t>(ons));
    std::vector<int> offPitches(static_cast<size_t>(offs) + 1), offTicks(static_cast<size_t>(offs) + 1);
    file.copyNoteOns(onPitches.data(), onTicks.data(), ons);
    file.copyNoteOnVelocities(velocities.data(), ons);
    file.copyNoteOffs(offPitches.data(), offTicks.data(), offs);

    // Notes in time order (tracks of a multi-track file follow one another).
    struct Note {
        int tick, pitch, velocity, end;
    };
    std::vector<Note> notes;
    for (int i = 0; i < ons; ++i)
        if (onPitches[static_cast<size_t>(i)] >= kLowestSliceNote)  // lower notes would read as end markers
            notes.push_back({clampedTicks(onTicks[static_cast<size_t>(i)]), onPitches[static_cast<size_t>(i)],
                             velocities[static_cast<size_t>(i)], -1});
    if (notes.empty())
        return nullptr;
    // Both the pairing with note-offs and the search for the next onset rely on this order. Being
    // stable, the sort keeps notes of equal tick in file order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });

    // Each note ends at the first unused note-off of its pitch from its onset on.
    std::vector<bool> used(static_cast<size_t>(offs), false);
    std::vector<int> offOrder(static_cast<size_t>(offs));
    for (int i = 0; i < offs; ++i)
        offOrder[static_cast<size_t>(i)] = i;
    // Sorts indexes rather than the note-offs themselves, so the pitch and tick arrays stay
    // parallel.
    std::stable_sort(offOrder.begin(), offOrder.end(),
                     [&](int a, int b) { return offTicks[static_cast<size_t>(a)] < offTicks[static_cast<size_t>(b)]; });
    // Earlier notes choose first: with onsets of one pitch at 0 and 480 and releases at 480 and
    // 960, the first note takes 480 and leaves 960 to the second.
    for (Note& note : notes) {
        for (int k : offOrder) {
            size_t o = static_cast<size_t>(k);
            if (!used[o] && offPitches[o] == note.pitch && offTicks[o] >= note.tick) {
                used[o] = true;
                note.end = clampedTicks(offTicks[o]);
                break;
            }
        }
    }
    // A note never released ends at the next onset (a sixteenth when it is the last).
    int division = file.getTicksPerQuarter();
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].end >= 0)
            continue;
        int next = -1;
        // Looks for a strictly later onset, so unreleased notes of one chord all end at the next
        // chord rather than at their own begin.
        for (size_t j = i + 1; j < notes.size() && next < 0; ++j)
            if (notes[j].tick > notes[i].tick)
                next = notes[j].tick;
        notes[i].end = next >= 0 ? next : clampedTicks(static_cast<double>(notes[i].tick) + division / 4);
    }

    // The arrays have one entry more than there are notes: the constructor reads the end marker's
    // position from begins[n].
    size_t n = notes.size();
    std::vector<int> begins(n + 1), ends(n + 1), slices(n + 1), vels(n + 1);
    // The length is the latest end of any note, since a long early note can outlast the last one.
    int length = 0;
    for (size_t i = 0; i < n; ++i) {
        begins[i] = notes[i].tick;
        ends[i] = notes[i].end;
        slices[i] = notes[i].pitch - kLowestSliceNote;
        vels[i] = notes[i].velocity;
        length = std::max(length, notes[i].end);
    }
    begins[n] = length;
    ends[n] = 0;
    slices[n] = -1;
    int num = 4;
    int den = 4;
    file.getTimeSignature(num, den);
    return new SliceSequence(false, begins.data(), ends.data(), slices.data(), static_cast<int>(n), file.getTempo(),
                             division, num, den, vels.data(), nullptr);
}
