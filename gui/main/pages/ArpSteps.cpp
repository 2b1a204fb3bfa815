/*
 * Holds the arpeggiator pattern as heap-allocated step records and converts it to and from a
 * SliceSequence, where a tie is a zero-length step and the note before it carries the whole
 * length. Modifier codes are mapped to menu entries, and back, by fixed offsets that must agree in
 * arpEntryOfModifier, arpApplyStepEntry and the title tables. Reversal and shuffle first split the
 * steps into groups of a note with its ties, then arrange pointers to the records; the shuffle
 * hands the new order to ArpStepList::reorder. The list owns the records throughout, so the
 * pointer vectors only borrow them.
 */
#include "ArpSteps.h"

#include "Arpeggiator.h"
#include "SliceSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kArpShuffleAttempts = 100;
constexpr int kArpShuffleGroupTries = 100;
// A single step draws until it meets a free place; a source that keeps missing gets
// this many draws per place before the first free place is taken.
constexpr int kArpShuffleDrawsPerPlace = 100;

// The order follows modifier codes 57 to 65, as does that of the labels below, so both tables must
// change together.
const char* const kArpChordTitles[] = {"Chord", "Chord Voicing 1", "Chord Voicing 2",
                                       "Chord Inversion +1", "Chord Inversion +2", "Chord Inversion +3",
                                       "Chord Inversion -1", "Chord Inversion -2", "Chord Inversion -3"};
const char* const kArpChordLabels[] = {"Chd", "V1", "V2", "+", "++", "+++", "-", "- -", "- - -"};
const char* const kArpHiLowTitles[] = {"Lowest", "Highest"};
// Three divider counts for each of three height styles, in the order that arpModifierLook takes
// apart with % 3 and / 3.
const char* const kArpDividerTitles[] = {"Step Divider 2",      "Step Divider 3",      "Step Divider 4",
                                         "Step Divider 2 Rise", "Step Divider 3 Rise", "Step Divider 4 Rise",
                                         "Step Divider 2 Fall", "Step Divider 3 Fall", "Step Divider 4 Fall"};

void setArpRgb(std::uint8_t (&rgb)[3], int r, int g, int b)
{
    rgb[0] = std::uint8_t(r);
    rgb[1] = std::uint8_t(g);
    rgb[2] = std::uint8_t(b);
}

// The step menu's entry of a modifier when the menu holds that code, else "None".
int arpEntryOfModifier(int m, bool slide)
{
    // Entries run downwards from +24: without a slide +24 is entry 1 and -24 entry 49, with one
    // they are 50 and 98. A slide by 0 has its own entry, 74, while a plain 0 is "None" and not
    // entry 25.
    if (m >= -24 && m <= 24)
        return m == 0 && !slide ? kArpEntryNone : slide ? 74 - m : 25 - m;
    if (m >= 57 && m <= 65)
        return m + 42;
    if (m == 78 || m == 79)
        return m + 30;
    if (m >= 89 && m <= 97)
        return m + 21;
    // Codes that can be shown but not chosen, such as 30, end here.
    return kArpEntryNone;
}

} // namespace

// ---------------------------------------------------------------------------

ArpStepList::~ArpStepList()
{
    for (int i = 0; i < records_.count(); ++i)
        delete static_cast<ArpStep*>(records_.at(i));
}

// A negative index reads record 0. Growing the list does not move existing records, since each is
// its own allocation, so references returned earlier stay valid.
ArpStep& ArpStepList::at(int i)
{
    if (i < 0)
        i = 0;
    while (records_.count() <= i)
        records_.addPointer(new ArpStep);
    return *static_cast<ArpStep*>(records_.at(i));
}

// Each of the first n records must occur exactly once in the order: one left out would leak, and
// one listed twice would be deleted twice later.
void ArpStepList::reorder(const std::vector<ArpStep*>& order)
{
    const int n = int(order.size());
    for (int i = n; i < records_.count(); ++i)
        delete static_cast<ArpStep*>(records_.at(i));
    records_.clear();
    for (ArpStep* step : order)
        records_.addPointer(step);
}

void ArpStepList::rotate(int n, bool left)
{
    if (n < 2)
        return;
    // Called only for its effect: it appends records up to n - 1, so that both positions of the
    // move exist.
    at(n - 1);
    if (left)
        records_.move(0, n - 1);
    else
        records_.move(n - 1, 0);
}

void ArpStepList::clearAll()
{
    for (int i = 0; i < records_.count(); ++i)
        static_cast<ArpStep*>(records_.at(i))->clear();
}

// ---------------------------------------------------------------------------

int arpStepTicks(double stepBeats, double ticksPerQuarter)
{
    // At 96 ticks per quarter a step of 0.3 beats is 28.8 ticks and becomes 29.
    return int(std::floor(stepBeats * ticksPerQuarter + 0.5));
}

void arpStepsToSequence(ArpStepList& steps, double stepBeats, float ticksPerQuarter, int length,
                        SliceSequence& sequence)
{
    sequence.reset(1);
    // All steps are appended afresh below, so the sequence must hold none before the loop.
    sequence.removeStep(0);
    sequence.ticksPerQuarter = ticksPerQuarter;
    const int stepTicks = arpStepTicks(stepBeats, ticksPerQuarter);
    const int total = length * stepTicks;
    // A pattern shorter than one step still keeps its first step.
    const int inside = std::max(length, 1);
    for (int s = 0; s < ArpStepList::kSteps; ++s) {
        const ArpStep& r = steps.at(s);
        // Old markers are stripped first, so a step written and read many times never carries more
        // than one.
        int velocity = Arpeggiator::clearMarkers(r.velocity);
        int begin = 0;
        if (s < inside)
            begin = s * stepTicks + int(r.startOffset * float(stepTicks));
        else
            velocity += Arpeggiator::kHiddenMarker;
        // Off steps, ties and steps beyond the length keep equal begin and end; the reader tells a
        // note by their difference.
        int end = begin;
        if (s < inside && r.kind == kArpStepNote) {
            int ties = 0;
            // Ties are counted to the end of the 32 steps, even past the pattern's length; the
            // limit to total below cuts the excess.
            while (s + 1 + ties < ArpStepList::kSteps && steps.at(s + 1 + ties).kind == kArpStepTie)
                ++ties;
            // With 24 ticks per step, one tie, a start offset of 0.25 and an end offset of -0.5
            // this is 48 - 6 - 12 = 30 ticks. From step 2 such a note runs from 54 to 84. A note
            // keeps at least one tick.
            const int noteLength = std::max(1, (1 + ties) * stepTicks - int(r.startOffset * float(stepTicks)) +
                                                   int(r.endOffset * float(stepTicks)));
            end = std::min(begin + noteLength, total);
        }
        SliceSequenceStep step;
        step.init(begin, end, r.modifier, velocity, -1);
        // The slide travels in the speed field and the modifier in the slice index;
        // arpLoadStepsFromSequence reads them back from there.
        step.speed = r.slide;
        sequence.appendStep(&step);
    }
    SliceSequenceStep marker;
    // The marker rounds the whole length once instead of each step. With 0.3 beats, 96 ticks and
    // 16 steps it stands at 461, while sixteen rounded steps make 464.
    marker.init(int(std::floor(stepBeats * ticksPerQuarter * length + 0.5)), 0, 0, 127, -1);
    sequence.appendStep(&marker);
}

void arpLoadStepsFromSequence(ArpStepList& steps, double stepBeats, const SliceSequence& sequence)
{
    for (int i = 0; i < ArpStepList::kSteps; ++i)
        steps.at(i).clear();
    const int tpq = int(sequence.ticksPerQuarter);
    const double stepTicks = stepBeats * tpq;
    // Written as a negation so that a NaN also leaves here, before the divisions below; the
    // records then stay cleared.
    if (!(stepTicks > 0.0))
        return;
    // An empty sequence gives -1, so the loop does not run.
    const int last = sequence.count() - 1;  // the end marker is not a step
    for (int k = 0; k < last; ++k) {
        const SliceSequenceStep* s = sequence.stepAt(k);
        const bool marked = s->velocity >= Arpeggiator::kHiddenMarker;
        const int velocity = marked ? Arpeggiator::clearMarkers(s->velocity) : s->velocity;
        ArpStep& r = steps.at(k);
        if (s->begin == s->end) {
            // An unmarked zero-length step keeps its kind, because an earlier note in this loop
            // may already have made it a tie. Setting it to off here would cut that note's ties
            // away.
            if (marked)
                r.kind = kArpStepOff;
            r.slide = s->speed;
            r.velocity = velocity;
            r.modifier = s->sliceIndex;
            r.startOffset = 0.0f;
            r.endOffset = 0.0f;
            continue;
        }
        // The nearest step is taken, so a start half a step late or more belongs to the next one
        // with a negative offset. At 24 ticks, a begin of 54 gives step 2 and an offset of 0.25.
        const int u = int(std::floor(s->begin / stepTicks + 0.5));
        int lastStep = 0;
        if (s->end != 0) {
            lastStep = int(s->end / stepTicks);
            // An end exactly on a step border belongs to the step before it: at 24 ticks, 72 ends
            // in step 2 and 84 in step 3.
            if (std::fmod(double(s->end), stepTicks) == 0.0)
                --lastStep;
        }
        // The note's ties must follow it as zero-length steps inside the pattern; a
        // note or a hidden step among them cuts the note at the step before.
        int cut = 0;
        for (int j = k + 1; j <= k + (lastStep - u) && j < last; ++j) {
            const SliceSequenceStep* t = sequence.stepAt(j);
            if (!(t->begin == t->end && t->begin != 0)) {
                cut = 1;
                break;
            }
        }
        if (u < 0 || u >= ArpStepList::kSteps)
            continue;
        r.kind = kArpStepNote;
        r.velocity = velocity;
        r.slide = s->speed;
        r.modifier = s->sliceIndex;
        r.startOffset = float((s->begin - int(u * stepTicks)) / stepTicks);
        // The offset is measured from the end of the last step: an end of 84 at 24 ticks gives 12
        // / 24 - 1 = -0.5. A cut note ends on a step border, so it has none.
        r.endOffset = cut ? 0.0f : float((s->end - int(lastStep * stepTicks)) / stepTicks - 1.0);
        int record = k + 1;
        // The step counts places in time while the record counts entries of the sequence, and both
        // advance together from the note.
        for (int step = u + 1; step <= lastStep - cut && step < ArpStepList::kSteps; ++step, ++record) {
            ArpStep& tie = steps.at(record);
            tie.kind = kArpStepTie;
            tie.velocity = velocity;
        }
    }
}

// ---------------------------------------------------------------------------

const char* const* arpChordEntryTitles() { return kArpChordTitles; }
const char* const* arpHiLowEntryTitles() { return kArpHiLowTitles; }
const char* const* arpDividerEntryTitles() { return kArpDividerTitles; }

// The reverse of arpEntryOfModifier. "None" and entries out of range clear the modifier and the
// slide; chords, lowest/highest and dividers leave the slide as it is.
void arpApplyStepEntry(int entry, ArpStep& step)
{
    if (entry <= kArpEntryNone || entry >= kArpEntryCount) {
        step.modifier = 0;
        step.slide = -1.0f;
    } else if (entry < kArpEntrySlideFirst) {
        step.modifier = 25 - entry;
        step.slide = -1.0f;
    } else if (entry < kArpEntryChordFirst) {
        step.modifier = 74 - entry;
        // A slide already set keeps its value when only the interval changes; 0.6 is just the
        // start value of a new one.
        if (!step.hasSlide())
            step.slide = 0.6f;
    } else if (entry < kArpEntryHiLowFirst) {
        step.modifier = entry - 42;
    } else if (entry < kArpEntryDividerFirst) {
        step.modifier = entry - 30;
    } else {
        step.modifier = entry - 21;
    }
}

ArpModifierLook arpModifierLook(int m, float slide)
{
    ArpModifierLook look;
    const bool slides = slide >= 0.0f;
    look.entry = arpEntryOfModifier(m, slides);
    // The defaults already describe an empty, transparent look.
    if (m == 0 && !slides)
        return look;
    // The range goes past the menu's +24, so higher transpositions still show their number
    // although their entry is "None".
    if (m >= -24 && m <= 55) {
        std::snprintf(look.label, sizeof look.label, "%+d", m);
        if (slides) {
            look.colours = 2;
            setArpRgb(look.back, 182, 168, 53);
            setArpRgb(look.shadow, 138, 129, 43);
            look.slideBar = true;
        } else {
            look.colours = 1;
        }
    } else if (m >= 57 && m <= 76) {
        // The label table ends at code 65; codes 66 to 76 get the chord colours without a text.
        if (m <= 65)
            std::snprintf(look.label, sizeof look.label, "%s", kArpChordLabels[m - 57]);
        look.colours = 2;
        setArpRgb(look.back, 85, 202, 57);
        setArpRgb(look.shadow, 40, 148, 17);
    } else if (m == 78) {
        std::snprintf(look.label, sizeof look.label, "Lo");
        look.colours = 2;
        setArpRgb(look.back, 212, 126, 34);
        setArpRgb(look.shadow, 178, 111, 25);
    } else if (m == 79) {
        std::snprintf(look.label, sizeof look.label, "Hi");
        look.colours = 2;
        setArpRgb(look.back, 214, 101, 159);
        setArpRgb(look.shadow, 184, 86, 135);
    } else if (m >= 89 && m <= 108) {
        look.colours = 2;
        setArpRgb(look.back, 127, 161, 21);
        setArpRgb(look.shadow, 127, 161, 21);
        look.smallFont = true;
        // Code 93 is the fifth divider: 4 + 4 % 3 = 5 lines, and 4 / 3 = 1 gives the rising style.
        look.dividerLines = 4 + (m - 89) % 3;
        look.dividerStyle = (m - 89) / 3;
        // Only three height styles exist; the codes past the menu's draw full lines.
        if (look.dividerStyle > 2)
            look.dividerStyle = 0;
    }
    return look;
}

// ---------------------------------------------------------------------------

namespace {

// The groups of steps 0 .. n - 1 from the end, as the reversal forms them: each a run
// of records in forward order.
std::vector<std::vector<ArpStep*>> arpGroupsFromEnd(ArpStepList& steps, int n)
{
    std::vector<std::vector<ArpStep*>> groups;
    int s = n - 1;
    while (s >= 0) {
        int first = s;
        // A tie leads back to the first record that is not a tie, or to step 0 if there is none.
        // Note, tie, off, note gives the groups {3}, {2}, {0, 1}.
        if (steps.at(s).kind == kArpStepTie)
            while (first > 0 && steps.at(first).kind == kArpStepTie)
                --first;
        std::vector<ArpStep*> group;
        for (int i = first; i <= s; ++i)
            group.push_back(steps.record(i));
        groups.push_back(std::move(group));
        s = first - 1;
    }
    return groups;
}

bool arpShuffleAttempt(const std::vector<std::vector<ArpStep*>>& groups, int n,
                       const std::function<std::uint32_t()>& random, std::vector<ArpStep*>& places)
{
    // A null place is a free one. Clearing all of them drops whatever a failed attempt had put
    // there.
    places.assign(std::size_t(n), nullptr);
    for (const std::vector<ArpStep*>& group : groups) {
        const int length = int(group.size());
        if (length == 1) {
            int place = -1;
            for (int draw = 0; draw < n * kArpShuffleDrawsPerPlace && place < 0; ++draw) {
                const int r = int(random() % std::uint32_t(n));
                if (!places[std::size_t(r)])
                    place = r;
            }
            // The group sizes add up to n, so a free place must exist while a group is still
            // waiting, and the index below cannot stay at -1.
            for (int i = 0; place < 0 && i < n; ++i)
                if (!places[std::size_t(i)])
                    place = i;
            places[std::size_t(place)] = group[0];
            continue;
        }
        bool placed = false;
        for (int tries = 0; tries < kArpShuffleGroupTries && !placed; ++tries) {
            const int r = int(random() % std::uint32_t(n));
            // The group must end inside the pattern: with 8 steps and a group of 3, the last
            // possible start is 5.
            if (r + length - 1 >= n)
                continue;
            bool free = true;
            for (int i = r; i < r + length && free; ++i)
                free = places[std::size_t(i)] == nullptr;
            if (!free)
                continue;
            for (int i = 0; i < length; ++i)
                places[std::size_t(r + i)] = group[std::size_t(i)];
            placed = true;
        }
        // Groups placed earlier can leave no gap long enough, so the caller starts again with all
        // places free instead of moving them.
        if (!placed)
            return false;
    }
    return true;
}

} // namespace

// Only the pointers are put in order here; the list itself keeps its sequence until the caller
// applies the result.
void arpCollectReversedGroups(ArpStepList& steps, int n, std::vector<ArpStep*>& out)
{
    out.clear();
    for (const std::vector<ArpStep*>& group : arpGroupsFromEnd(steps, n))
        out.insert(out.end(), group.begin(), group.end());
}

bool arpShuffleSteps(ArpStepList& steps, int n, const std::function<std::uint32_t()>& random)
{
    // An empty function would throw when called, and fewer than two steps have no other order.
    if (n < 2 || !random)
        return false;
    const std::vector<std::vector<ArpStep*>> groups = arpGroupsFromEnd(steps, n);
    std::vector<ArpStep*> places;
    for (int attempt = 0; attempt < kArpShuffleAttempts; ++attempt) {
        if (arpShuffleAttempt(groups, n, random, places)) {
            // A successful attempt has filled every place, so the order holds each of the first n
            // records once, as reorder requires. Until this call the sequence of the steps is
            // untouched, which is why a failure needs no undoing.
            steps.reorder(places);
            return true;
        }
    }
    return false;
}
