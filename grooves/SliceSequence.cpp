/*
 * Holds a loop as steps timed in ticks and closed by an end marker, the last step, whose begin is
 * the length of the loop. Queries turn quarters, bars, seconds or samples into ticks and back
 * through ticksPerQuarter, and the time searches accept steps that lie slightly off. Edits change
 * the step array in place and then put the marker right, so loops that stop at count minus one
 * leave the marker out on purpose. Several edits locate their place with firstStepIndexAt, which
 * expects the steps in order of begin; edits that can disturb that order sort again before they
 * return.
 */
#include "SliceSequence.h"

#include "ArrayRoom.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A step played slightly early still belongs to the time asked for: at 480 ticks per quarter, a
// search from quarter 1 accepts begins from tick 380 on.
constexpr int kSearchTolerance = 100;  // ticks around a searched time
// Inclusive on both sides: a step ending at 480 continues in one that begins anywhere from 478 to
// 482.
constexpr int kMergeTolerance = 2;     // ticks between the steps of a merge chain
constexpr int kOnsetTolerance = 5;     // ticks within which begins are one onset
constexpr int kCloseStepTicks = 20;    // steps closer than this are removed
// Without this margin a step a few ticks before the loop's start would jump to its far end.
constexpr int kWrapTolerance = 8;      // ticks around the loop's ends that wrap to 0

} // namespace

// ---- steps ------------------------------------------------------------------

void SliceSequenceStep::init(int beginTick, int endTick, int slice, int vel, int chan)
{
    begin = beginTick;
    end = endTick;
    sliceIndex = slice;
    velocity = vel;
    channel = chan;
    merge = 0;
    speed = 0.0f;
}

// Moves the step by delta inside a loop of length ticks and keeps its duration, so end may lie
// past length. With length 1000, a moved begin of 1010 becomes 10, 995 and 1008 become 0, -5
// becomes 0 and -20 becomes 980. It wraps once at most, so delta has to stay within one loop
// length.
void SliceSequenceStep::wrapShift(int delta, int length)
{
    // A step that is not moved keeps its begin, even one close enough to the loop's end to be
    // snapped to 0.
    if (delta == 0)
        return;
    int duration = end - begin;
    int b = begin + delta;
    if (b > length + kWrapTolerance)
        b -= length;
    else if (b >= length - kWrapTolerance)
        b = 0;
    else if (b < -kWrapTolerance)
        b += length;
    else if (b < 0)
        b = 0;
    begin = b;
    end = b + duration;
}

// Orders by begin, then by end. Steps equal in both compare as 0, which lets sortRange keep their
// order.
int compareSteps(const void* a, const void* b)
{
    const auto* x = static_cast<const SliceSequenceStep*>(a);
    const auto* y = static_cast<const SliceSequenceStep*>(b);
    if (x->begin != y->begin)
        return x->begin < y->begin ? -1 : 1;
    if (x->end != y->end)
        return x->end < y->end ? -1 : 1;
    return 0;
}

// n is the total number of steps wanted, while reserveArrayRoom is given the room needed beyond
// the present count.
void SliceStepArray::reserve(int n)
{
    reserveArrayRoom(*this, n - count_);
}

// All four members change hands together, so each array keeps the count, capacity and previous
// block that go with it.
void SliceStepArray::swapContents(SliceStepArray& other)
{
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    std::swap(data_, other.data_);
    std::swap(previousData_, other.previousData_);
}

// ---- construction -------------------------------------------------------------

SliceSequence::SliceSequence(int bars)
{
    setLengthInBars(bars);
}

// begins must hold count + 1 entries, the extra one being the loop's end. The other arrays may be
// null: ends and slice indexes then become 0, velocities 127 and channels -1.
SliceSequence::SliceSequence(bool barAlign, const int* begins, const int* ends, const int* sliceIndexes, int count,
                             float tempoValue, int ticks, int num, int den, const int* velocities,
                             const int* channels)
    : tempo(tempoValue), ticksPerQuarter(static_cast<float>(ticks)), numerator(num), denominator(den)
{
    // Such input leaves the sequence without steps, not even a marker, which is why other methods
    // test for a count of 0.
    if (count < 0 || !begins)
        return;
    steps.reserve(count + 2);
    SliceSequenceStep step;
    for (int i = 0; i < count; ++i) {
        step.init(begins[i], ends ? ends[i] : 0, sliceIndexes ? sliceIndexes[i] : 0,
                  velocities ? velocities[i] : 127, -1);
        step.channel = channels ? channels[i] : -1;
        steps.add(&step);
    }
    step.init(begins[count], 0, -1, 127, -1);
    int bar = barLengthInTicks();
    // Rounds the end up to a whole bar. With a bar of 1920 ticks, 2000 gives 3919 - 79 = 3840,
    // while an end already at 1920 stays there.
    if (barAlign && bar > 0) {
        int b = step.begin + bar - 1;
        step.begin = b - b % bar;
    }
    steps.add(&step);
}

SliceSequence::SliceSequence(const SliceSequence& other) { assign(&other); }

SliceSequence& SliceSequence::operator=(const SliceSequence& other)
{
    assign(&other);
    return *this;
}

SliceSequence::~SliceSequence() { steps.freeAll(); }

void SliceSequence::assign(const SliceSequence* source)
{
    if (source == this)
        return;
    // A null source empties the sequence to one bar; its tempo, resolution and signature stay.
    if (!source) {
        reset(1);
        return;
    }
    steps.clear();
    steps.reserve(source->count() + 1);
    for (int i = 0; i < source->count(); ++i)
        steps.add(source->stepAt(i));
    tempo = source->tempo;
    ticksPerQuarter = source->ticksPerQuarter;
    numerator = source->numerator;
    denominator = source->denominator;
}

void SliceSequence::reset(int bars)
{
    steps.clear();
    setLengthInBars(bars);
}

// The 4 turns whole notes into quarters: 6/8 at 480 ticks gives 6 * 480 * 4 / 8 = 1440. A
// denominator of 0 or less answers 0, which callers must take as no bar.
int SliceSequence::barLengthInTicks() const
{
    if (denominator <= 0)
        return 0;
    return static_cast<int>(static_cast<float>(numerator) * ticksPerQuarter * 4.0f) / denominator;
}

void SliceSequence::setLengthInBars(int bars)
{
    int den = denominator > 0 ? denominator : 4;
    int length = static_cast<int>(static_cast<float>(bars) * (static_cast<float>(numerator) * ticksPerQuarter)
                                  * 4.0f / static_cast<float>(den));
    // An empty sequence gets its marker here, so a fresh or reset one consists of the marker
    // alone.
    if (steps.count() == 0) {
        SliceSequenceStep marker;
        marker.init(length, length, -1, 127, -1);
        steps.add(&marker);
        return;
    }
    // The marker moves first; the loop after it removes steps from the back and stops at the first
    // one that ends within the new length, so it relies on the steps being in order.
    steps.last()->begin = length;
    // Steps that run past the new end go.
    while (steps.count() >= 2 && steps.at(steps.count() - 2)->end > length)
        steps.removeAt(steps.count() - 2);
    steps.last()->end = length;
}

float SliceSequence::getLengthInQuarters() const
{
    if (steps.count() == 0 || ticksPerQuarter == 0.0f)
        return 0.0f;
    return static_cast<float>(steps.last()->begin) / ticksPerQuarter;
}

// Bars count in quarters, so outBeats gets the remaining quarters, rounded, whatever the
// denominator. In 4/4 at 480 ticks a length of 2880 is 1.5 bars: the answer is 1 and outBeats gets
// 2.
int SliceSequence::getLengthInBars(int* outBeats) const
{
    double barQuarters = denominator > 0 ? numerator * 4.0 / denominator : 4.0;
    double bars = 0.0;
    if (steps.count() > 0 && ticksPerQuarter != 0.0f && barQuarters != 0.0)
        bars = (static_cast<double>(steps.last()->begin) / ticksPerQuarter) / barQuarters;
    // A signature of 1/64 over the longest stored time makes more bars than an int holds.
    bars = std::min(bars, double(INT_MAX) - 1.0);
    // The hundredth of a bar lets a length just short of a bar line count as full: 1.995 bars
    // answer 2. The rest can then be negative and is taken as 0 below.
    int whole = static_cast<int>(bars + 0.01);
    if (outBeats) {
        double rest = barQuarters * (bars - whole);
        *outBeats = static_cast<int>(std::floor((rest > 0.0 ? rest : 0.0) + 0.5));
    }
    return whole;
}

// A length of 1920 ticks at 480 per quarter and tempo 120 lasts 2 seconds, or 88200 samples at
// 44100.
int SliceSequence::getLengthInSamples(float sampleRate, float atTempo) const
{
    if (steps.count() == 0 || atTempo <= 0.0f || ticksPerQuarter <= 0.0f)
        return 0;
    float seconds = static_cast<float>(steps.last()->begin) * 60.0f / (atTempo * ticksPerQuarter);
    // The limit is the largest float below 2^31. The negated comparison also catches NaN, which no
    // ordinary comparison would, and answers 0 for it.
    const float samples = seconds * sampleRate;
    // A slow tempo over the longest stored time makes more samples than an int holds.
    if (!(samples < 2147483520.0f))
        return samples != samples ? 0 : INT_MAX;
    return samples > -2147483520.0f ? static_cast<int>(samples) : INT_MIN;
}

void SliceSequence::dump(const char*) const {}

// ---- steps --------------------------------------------------------------------

void SliceSequence::appendStep(const SliceSequenceStep* step)
{
    if (step)
        steps.add(step);
}

void SliceSequence::removeStep(int index)
{
    if (index >= 0 && index < steps.count())
        steps.removeAt(index);
}

// An index past the end is brought back to the marker, so the new step lands in front of it and
// the marker stays last.
void SliceSequence::insertStepBefore(const SliceSequenceStep* step, int index)
{
    if (!step || index < 0 || steps.count() == 0)
        return;
    int at = index < steps.count() - 1 ? index : steps.count() - 1;
    steps.insertBefore(step, at);
}

void SliceSequence::insertStepAfter(const SliceSequenceStep* step, int index)
{
    if (!step)
        return;
    // The last step before the marker is the furthest place allowed. With only the marker present
    // this gives -1 and nothing is inserted.
    int at = index < steps.count() - 2 ? index : steps.count() - 2;
    if (at < 0)
        return;
    steps.insertAfter(step, at);
}

void SliceSequence::insertStepAt(const SliceSequenceStep* step, float quarters)
{
    if (!step || quarters < 0.0f || steps.count() == 0)
        return;
    // The new step goes in front of the step found, but its begin is not set from quarters; the
    // caller must have filled it in.
    int at = firstStepIndexAt(quarters);
    if (at > steps.count() - 1)
        at = steps.count() - 1;
    steps.insertBefore(step, at);
}

// Sorts the first n steps only. The strict comparison never moves a step past an equal one, so
// equal steps keep their order.
void SliceSequence::sortRange(int n)
{
    // Insertion sort: in place, without allocation, and quick on nearly sorted steps.
    for (int i = 1; i < n; ++i) {
        SliceSequenceStep moving = *steps.at(i);
        int j = i;
        while (j > 0 && compareSteps(&moving, steps.at(j - 1)) < 0) {
            *steps.at(j) = *steps.at(j - 1);
            --j;
        }
        *steps.at(j) = moving;
    }
}

void SliceSequence::sortSteps(bool includeEndMarker)
{
    // Leaving the marker out keeps it last even when a step begins after it.
    sortRange(includeEndMarker ? steps.count() : steps.count() - 1);
}

// Answers the first step that begins no earlier than 100 ticks before the time, or the marker's
// index when there is none. At 480 ticks, quarter 1 accepts a begin of 400 but not 379. An empty
// sequence gives -1 for times from 0 on.
int SliceSequence::firstStepIndexAt(float quarters) const
{
    if (quarters < 0.0f)
        return 0;
    int n = steps.count();
    if (n < 2)
        return n - 1;
    int ticks = static_cast<int>(quarters * ticksPerQuarter);
    for (int i = 0; i <= n - 2; ++i)
        if (steps.at(i)->begin + kSearchTolerance >= ticks)
            return i;
    return n - 1;
}

// Mirrors firstStepIndexAt from the back: quarter 1 at 480 ticks accepts begins up to 580. The
// marker is never answered; -1 means no step.
int SliceSequence::lastStepIndexAt(float quarters) const
{
    int n = steps.count();
    if (quarters < 0.0f || n < 2)
        return -1;
    int ticks = static_cast<int>(quarters * ticksPerQuarter);
    for (int i = n - 2; i >= 0; --i)
        if (steps.at(i)->begin - kSearchTolerance <= ticks)
            return i;
    return -1;
}

void SliceSequence::stepRangeIn(float startQuarters, float endQuarters, int* outFirst, int* outLast) const
{
    // These start values remain when nothing matches, so callers recognise an empty range by last
    // being below first.
    int first = 99999;
    int last = -1;
    // Both bounds move back by the tolerance, so neighbouring ranges share no step. Quarters 1 to
    // 2 at 480 ticks take begins from 380 to 859.
    int from = static_cast<int>(startQuarters * ticksPerQuarter) - kSearchTolerance;
    int to = static_cast<int>(endQuarters * ticksPerQuarter) - kSearchTolerance;
    for (int i = 0; i < steps.count() - 1; ++i) {
        int begin = steps.at(i)->begin;
        if (begin >= from && begin < to) {
            if (i < first)
                first = i;
            if (i > last)
                last = i;
        }
    }
    if (outFirst)
        *outFirst = first;
    if (outLast)
        *outLast = last;
}

float SliceSequence::stepBeginSeconds(int index, float atTempo) const
{
    const SliceSequenceStep* step = steps.at(index);
    if (!step)
        return 0.0f;
    return static_cast<float>(step->begin) * 60.0f / (atTempo * ticksPerQuarter);
}

// Tells whether the candidate carries on the given step: same channel, and a begin close to the
// step's end. Index 0 never qualifies, and the step itself is recognised by address, so pass a
// step of this sequence and not a copy.
bool SliceSequence::isMergeSuccessor(const SliceSequenceStep& step, int candidate) const
{
    const SliceSequenceStep* next = steps.at(candidate);
    return next && candidate != 0 && next != &step && next->channel == step.channel
        && std::abs(next->begin - step.end) <= kMergeTolerance;
}

// Follows the merge chain only when outLastStep is given and the step has merge set; otherwise it
// uses the step's own end and leaves outLastStep untouched. A merging step without a successor
// sets outLastStep to null.
float SliceSequence::stepEndSeconds(int index, const SliceSequenceStep** outLastStep, float atTempo) const
{
    const SliceSequenceStep* step = steps.at(index);
    if (!step)
        return 0.0f;
    const SliceSequenceStep* last = step;
    if (outLastStep && step->merge) {
        *outLastStep = nullptr;
        const SliceSequenceStep* current = step;
        // A chain that leads back to a visited step ends after as many links as there are steps.
        for (int links = 0; links < steps.count(); ++links) {
            const SliceSequenceStep* next = nullptr;
            for (int i = 0; i < steps.count() && !next; ++i)
                if (isMergeSuccessor(*current, i))
                    next = steps.at(i);
            if (!next)
                break;
            last = next;
            *outLastStep = next;
            // A step without merge still belongs to the chain, as its last link.
            if (!next->merge)
                break;
            current = next;
        }
    }
    return static_cast<float>(last->end) * 60.0f / (atTempo * ticksPerQuarter);
}

const SliceSequenceStep* SliceSequence::findMergeNeighbour(const SliceSequenceStep* step, bool backwards) const
{
    if (!step)
        return nullptr;
    int n = steps.count();
    // Forwards, the step's own merge flag decides; backwards, that of the earlier step does, since
    // the flag sits on the step that leads on.
    if (!backwards) {
        if (!step->merge)
            return nullptr;
        for (int i = 0; i < n; ++i)
            if (isMergeSuccessor(*step, i))
                return steps.at(i);
        return nullptr;
    }
    for (int i = 0; i < n - 1; ++i) {
        const SliceSequenceStep* other = steps.at(i);
        if (other != step && other->channel == step->channel && other->merge
            && std::abs(other->end - step->begin) < kMergeTolerance + 1)
            return other;
    }
    return nullptr;
}

// Searches from the back, so a slice used several times answers for its last step in the array.
// Bars count from 0; a slice that is not found also gives 0 but leaves outQuarters unset.
int SliceSequence::getBarOfSlice(int sliceIndex, float* outQuarters) const
{
    for (int i = steps.count() - 1; i >= 0; --i) {
        const SliceSequenceStep* step = steps.at(i);
        if (step->sliceIndex != sliceIndex)
            continue;
        float quarters = static_cast<float>(step->begin) / ticksPerQuarter;
        if (outQuarters)
            *outQuarters = quarters;
        float barQuarters = denominator > 0 ? static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator)
                                            : 4.0f;
        // A tenth of a quarter forgives early steps: 3.95 quarters in 4/4 counts as 4.05 and lies
        // in bar 1.
        float shifted = static_cast<float>(static_cast<double>(quarters) + 0.1);
        return barQuarters > 0.0f ? static_cast<int>(shifted / barQuarters) : 0;
    }
    return 0;
}

// ---- editing --------------------------------------------------------------------

void SliceSequence::extendStepEnds()
{
    // Stretches each short step to one tick before the nearest later begin, the marker's included:
    // a step from 0 to 100 followed by one at 480 ends at 479. Longer steps stay, and steps
    // sharing a begin do not limit each other.
    int n = steps.count();
    if (n < 2)
        return;
    for (int i = 0; i < n - 1; ++i) {
        SliceSequenceStep* step = steps.at(i);
        int nearest = -1;
        for (int j = 0; j < n; ++j) {
            int d = steps.at(j)->begin - step->begin;
            if (d > 0 && (nearest < 0 || d < nearest))
                nearest = d;
        }
        if (nearest > 0 && step->end - step->begin < nearest)
            step->end = step->begin + nearest - 1;
    }
}

void SliceSequence::removeCloseSteps()
{
    // Going backwards keeps the lower indexes valid after a removal. Each step is measured against
    // its direct neighbour, even one removed next, so begins 0, 15 and 30 leave only 0.
    for (int i = steps.count() - 1; i >= 1; --i)
        if (std::abs(steps.at(i)->begin - steps.at(i - 1)->begin) < kCloseStepTicks)
            steps.removeAt(i);
    if (steps.count() >= 2)
        closeAtLastStepEnd();
}

// The length becomes the end of the step just before the marker, which need not be the latest end
// in the sequence.
void SliceSequence::closeAtLastStepEnd()
{
    int n = steps.count();
    if (n < 2)
        return;
    steps.last()->begin = steps.at(n - 2)->end;
    steps.last()->end = 0;
}

// Steps beyond the cut stay, with no duration, so their indexes hold. With the cut at 960, a step
// from 900 to 1000 ends at 960 and one from 1200 to 1300 becomes 960 to 960. The marker goes to
// the cut even when that lengthens the loop.
void SliceSequence::truncateToQuarters(float quarters)
{
    if (quarters <= 0.0f || steps.count() == 0)
        return;
    int t = static_cast<int>(quarters * ticksPerQuarter);
    for (int i = 0; i < steps.count() - 1; ++i) {
        SliceSequenceStep* step = steps.at(i);
        if (step->begin >= t) {
            step->begin = t;
            step->end = t;
        } else if (step->end > t) {
            step->end = t;
        }
    }
    steps.last()->begin = t;
    steps.last()->end = 0;
}

void SliceSequence::shiftStepsFrom(float quarters, float deltaQuarters)
{
    if (quarters < 0.0f || deltaQuarters < 0.0f || steps.count() == 0)
        return;
    int delta = static_cast<int>(ticksPerQuarter * deltaQuarters);
    // The marker is in this loop, so the sequence grows by delta.
    for (int i = firstStepIndexAt(quarters); i < steps.count(); ++i) {
        steps.at(i)->begin += delta;
        steps.at(i)->end += delta;
    }
    steps.last()->end = 0;
}

void SliceSequence::appendSequence(const SliceSequence& other)
{
    if (&other == this || other.count() == 0)
        return;
    // The length must be read before the truncate below takes the marker away; the other
    // sequence's marker, shifted like its steps, then closes the result. At 480 ticks here, 960
    // there and a length of 1920, tick 960 lands at 480 + 1920 = 2400.
    int offset = lengthInTicks();
    float scale = other.ticksPerQuarter != 0.0f ? ticksPerQuarter / other.ticksPerQuarter : 1.0f;
    int at = steps.count() > 0 ? steps.count() - 1 : 0;
    steps.truncate(at);
    for (int i = 0; i < other.count(); ++i) {
        SliceSequenceStep step = *other.stepAt(i);
        step.begin = static_cast<int>(static_cast<float>(step.begin) * scale) + offset;
        step.end = static_cast<int>(static_cast<float>(step.end) * scale) + offset;
        steps.add(&step);
    }
}

namespace {

// Scales the marker too; the caller must set ticksPerQuarter to match, or all times change.
void rescaleTicks(SliceSequence& sequence, float factor)
{
    for (int i = 0; i < sequence.count(); ++i) {
        SliceSequenceStep* step = sequence.stepAt(i);
        step->begin = static_cast<int>(static_cast<float>(step->begin) * factor);
        step->end = static_cast<int>(static_cast<float>(step->end) * factor);
    }
}

// Repeats the steps before the marker `times` times in all; the marker moves to the end.
void repeatSteps(SliceSequence& sequence, int times)
{
    int n = sequence.count();
    if (n < 1)
        return;
    int length = sequence.lengthInTicks();
    // Copied before the truncate, because in a sequence of one step this is the marker itself and
    // would be gone.
    SliceSequenceStep first = *sequence.stepAt(0);
    sequence.steps.truncate(n - 1);
    // Starts at 1 since the steps present are the first pass. A length of 1920 repeated 3 times
    // adds copies at 1920 and 3840 and puts the marker at 5760.
    for (int k = 1; k < times; ++k) {
        for (int i = 0; i < n - 1; ++i) {
            SliceSequenceStep copy = *sequence.stepAt(i);
            copy.begin += k * length;
            copy.end += k * length;
            sequence.steps.add(&copy);
        }
    }
    first.begin = times * length;
    first.end = times * length;
    first.sliceIndex = -1;
    sequence.steps.add(&first);
}

} // namespace

void SliceSequence::mergeSequence(const SliceSequence* other, int offsetTicks)
{
    // Working on a copy leaves other unchanged while it is rescaled and repeated, and allows other
    // to be this sequence.
    SliceSequence scratch(1);
    if (other)
        scratch.assign(other);
    // The coarser sequence is raised to the finer resolution, so the finer one loses no ticks to
    // rounding.
    if (scratch.ticksPerQuarter > ticksPerQuarter && ticksPerQuarter > 0.0f) {
        rescaleTicks(*this, scratch.ticksPerQuarter / ticksPerQuarter);
        ticksPerQuarter = scratch.ticksPerQuarter;
    } else if (scratch.ticksPerQuarter < ticksPerQuarter && scratch.ticksPerQuarter > 0.0f) {
        rescaleTicks(scratch, ticksPerQuarter / scratch.ticksPerQuarter);
        scratch.ticksPerQuarter = ticksPerQuarter;
    }
    int d = lengthInTicks();
    int e = scratch.lengthInTicks();
    // The shorter sequence is repeated by the whole number of times it fits: 7680 against 1920
    // ticks gives 4 passes, while a ratio of 1.5 repeats nothing.
    if (d > 0 && e > 0) {
        if (d >= e && d / e >= 2)
            repeatSteps(scratch, d / e);
        else if (e > d && e / d >= 2)
            repeatSteps(*this, e / d);
    }
    int at = steps.count() > 0 ? steps.count() - 1 : 0;
    steps.truncate(at);
    for (int i = 0; i < scratch.count(); ++i) {
        SliceSequenceStep step = *scratch.stepAt(i);
        step.begin += offsetTicks;
        step.end += offsetTicks;
        steps.add(&step);
    }
    sortRange(steps.count());
}

// Finds the steps of a region and answers false when there are none. A region running past the end
// starts earlier by whole quarters, which keeps its place within the beat: start 14.5 and length 4
// in 16 quarters becomes 12.5. The moved start is written back, since insertRegion computes its
// shift from it.
bool SliceSequence::regionSteps(float lengthQuarters, float* sourceStartQuarters, int* first, int* last) const
{
    float s = getLengthInQuarters();
    float start = *sourceStartQuarters;
    if (start + lengthQuarters > s) {
        int g = static_cast<int>(start + lengthQuarters - s);
        start -= static_cast<float>(g);
        if (start < 0.0f)
            start = 0.0f;
    }
    *sourceStartQuarters = start;
    if (start < 0.0f || lengthQuarters < 0.0f || steps.count() < 2)
        return false;
    stepRangeIn(start, start + lengthQuarters, first, last);
    return *last >= *first;
}

void SliceSequence::insertRegion(const SliceSequence* source, float lengthQuarters, float sourceStartQuarters,
                                 float destStartQuarters)
{
    // Opens the gap before anything is copied, so the marker and later steps make room; with a
    // null source only this part and the closing step take effect.
    if (lengthQuarters >= 0.0f && destStartQuarters >= 0.0f && steps.count() > 0) {
        int gap = static_cast<int>(ticksPerQuarter * lengthQuarters);
        for (int i = firstStepIndexAt(destStartQuarters); i < steps.count(); ++i) {
            steps.at(i)->begin += gap;
            steps.at(i)->end += gap;
        }
        steps.last()->end = 0;
    }
    int first = 0;
    int last = -1;
    if (source && source->regionSteps(lengthQuarters, &sourceStartQuarters, &first, &last)) {
        int position = destStartQuarters < 0.0f ? 0 : firstStepIndexAt(destStartQuarters);
        // The shift is in this sequence's ticks and the source's ticks are not rescaled, so both
        // need the same ticksPerQuarter.
        int shift = static_cast<int>((destStartQuarters - sourceStartQuarters) * ticksPerQuarter);
        // Inserting from last to first at one fixed index leaves the steps in source order: 4, 3,
        // 2 end up as 2, 3, 4.
        for (int i = last; i >= first; --i) {
            SliceSequenceStep step = *source->stepAt(i);
            step.begin = step.begin + shift < 0 ? 0 : step.begin + shift;
            step.end = step.end + shift < 0 ? 0 : step.end + shift;
            if (steps.count() == 0) {
                steps.add(&step);
                continue;
            }
            int at = position < steps.count() - 1 ? position : steps.count() - 1;
            steps.insertBefore(&step, at);
        }
    }
    if (steps.count() >= 2)
        closeAtLastStepEnd();
}

SliceSequence* SliceSequence::insertRegions(const SliceSequence* source, int count, const float* lengths,
                                            const float* sourceStarts, const float* destStarts, float sourceOffset,
                                            float destOffset)
{
    // Regions go in one after another, so each destination refers to the sequence as the earlier
    // insertions left it. With any of the arrays null nothing is inserted.
    for (int i = 0; i < count && lengths && sourceStarts && destStarts; ++i)
        insertRegion(source, lengths[i], sourceStarts[i] + sourceOffset, destStarts[i] + destOffset);
    return this;
}

// Turns the loop so that its n-th onset, counted from 1, falls on tick 0. With begins 0, 2, 480,
// 960 and length 1920, n = 2 picks 480, and the steps end up at 0, 480, 1440 and 1442.
void SliceSequence::rotateToOnset(int n)
{
    int total = steps.count();
    if (n <= 0 || total < 2)
        return;
    // n wraps by the number of steps, not of onsets. When there are fewer onsets than asked for,
    // onset stays 0 and no step moves.
    int k = (n - 1) % (total - 1);
    int onset = steps.at(0)->begin;
    if (k != 0) {
        onset = 0;
        int onsets = 0;
        for (int i = 1; i < total - 1; ++i) {
            if (std::abs(steps.at(i)->begin - steps.at(i - 1)->begin) > kOnsetTolerance && ++onsets > k - 1) {
                onset = steps.at(i)->begin;
                break;
            }
        }
    }
    int length = steps.last()->begin;
    for (int i = 0; i < total - 1; ++i)
        steps.at(i)->wrapShift(-onset, length);
    sortRange(total - 1);
    steps.last()->end = 0;
}

// Moves steps by the offset of their slice's class, wrapping round the loop: -0.5 quarters at 480
// ticks takes a step from 0 to 1680 in a length of 1920. Steps whose slice has no class stay.
void SliceSequence::shiftByClass(const SliceClassOffset* classOffsets, int offsetCount, const SliceClassLookup* loop)
{
    if (!classOffsets || !loop || steps.count() == 0)
        return;
    int length = steps.last()->begin;
    for (int i = 0; i < steps.count() - 1; ++i) {
        SliceSequenceStep* step = steps.at(i);
        int classNumber;
        if (!loop->sliceClass(step->sliceIndex, &classNumber))
            continue;
        // The first entry for a class decides, even with an offset of 0; later entries for it are
        // ignored.
        for (int c = 0; c < offsetCount; ++c) {
            if (classOffsets[c].classNumber != classNumber)
                continue;
            if (classOffsets[c].quarters != 0.0f)
                step->wrapShift(static_cast<int>(classOffsets[c].quarters * ticksPerQuarter), length);
            break;
        }
    }
    // Wrapped steps are out of order by now, and the index searches need them sorted; the marker
    // stays out of the sort.
    sortRange(steps.count() - 1);
    steps.last()->end = 0;
}
