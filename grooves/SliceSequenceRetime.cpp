// Re-timing a slice sequence to another time signature: every target bar is
// filled beat by beat with the steps of chosen beats of the source bar.
#include "SliceSequence.h"

#include "SliceSequencePool.h"
#include "TimeSignatureChoice.h"

namespace {

constexpr int kBarLineTolerance = 6;  // ticks short of a bar line that start no further bar
constexpr int kEndTolerance = 2;      // steps this close to the new end are dropped
constexpr int kMaxBars = 4096;        // longest sequence re-timed
constexpr int kMaxLengthTicks = 1 << 30;  // and its longest result, with room for the step arithmetic

} // namespace

int SliceSequence::getTimeSignatureChoice(int* outNumerator, int* outDenominator, float* outBarQuarters) const
{
    TimeSignatureChoice choice;
    choiceFromSignature(&choice, numerator, denominator, 0);
    if (outNumerator)
        *outNumerator = numerator;
    if (outDenominator)
        *outDenominator = denominator;
    if (outBarQuarters)
        *outBarQuarters = barLengthInQuarters(choice.getChoice());
    return choice.getChoice();
}

int SliceSequence::retime(const TimeSignatureChoice* choice)
{
    if (!choice)
        return -2;
    int target = choice->getChoice();
    int variant = choice->getVariant();
    if (target == TimeSignatureChoice::kHost)
        return -4;
    if (target == TimeSignatureChoice::kOriginal) {
        if (variant == 0)
            return -1;
        target = 4;  // the 4/4 maps
    }
    if (target < 2 || target > 14)
        return -4;

    float sourceLength = getLengthInQuarters();
    float sourceBar = 4.0f;
    getTimeSignatureChoice(nullptr, nullptr, &sourceBar);
    TimeSignatureChoice targetChoice(target, variant);
    int targetNumerator, targetDenominator;
    targetChoice.getSignature(&targetNumerator, &targetDenominator);
    float targetBar = barLengthInQuarters(target);
    int sourceBarTicks = static_cast<int>(sourceBar * ticksPerQuarter);
    if (sourceBarTicks <= 0)
        return -4;
    // Bars are counted in double: a length read from a file may not fit an int in ticks.
    double lastBarCount = (double(sourceLength) * ticksPerQuarter - kBarLineTolerance) / sourceBarTicks;
    if (!(lastBarCount < kMaxBars))
        return -3;  // far beyond any loop, and every bar costs time on the calling thread
    int lastBar = lastBarCount > 0.0 ? static_cast<int>(lastBarCount) : 0;
    const int targetBarTicks = static_cast<int>(ticksPerQuarter * targetBar);
    if ((lastBar + 1.0) * targetBarTicks > double(kMaxLengthTicks))
        return -3;
    int beats = 0;
    const signed char* map = beatMap(target, variant, &beats);
    float unit = targetDenominator == 8 ? 0.5f : 1.0f;

    // The steps the regions will copy: the scratch must hold them without growing.
    int needed = 2;
    for (int bar = 0; bar <= lastBar && map; ++bar) {
        for (int k = 0; k < beats; ++k) {
            float start = static_cast<float>(bar) * sourceBar + static_cast<float>(map[k]) * unit;
            int first, last;
            if (regionSteps(unit, &start, &first, &last))
                needed += last - first + 1;
        }
    }
    SliceSequencePool& pool = SliceSequencePool::instance();
    SliceSequence* scratch = pool.take();
    if (!scratch)
        return -3;
    if (scratch->steps.capacity() < needed + 2) {
        pool.give(scratch);
        return -3;
    }
    scratch->tempo = tempo;
    scratch->ticksPerQuarter = ticksPerQuarter;
    scratch->numerator = targetNumerator;
    scratch->denominator = targetDenominator;

    for (int bar = 0; bar <= lastBar && map; ++bar) {
        float sourceStart = static_cast<float>(bar) * sourceBar;
        float targetStart = static_cast<float>(bar) * targetBar;
        for (int k = 0; k < beats; ++k)
            scratch->insertRegion(this, unit, sourceStart + static_cast<float>(map[k]) * unit,
                                  targetStart + static_cast<float>(k) * unit);
    }

    int newLength = (lastBar + 1) * targetBarTicks;
    for (int i = scratch->count() - 2; i >= 0; --i)
        if (scratch->stepAt(i)->begin > newLength - kEndTolerance)
            scratch->steps.removeAt(i);
    scratch->steps.last()->begin = newLength;
    scratch->steps.last()->end = 0;

    if (steps.capacity() >= scratch->count() + 1) {
        steps.clear();
        for (int i = 0; i < scratch->count(); ++i)
            steps.add(scratch->stepAt(i));
    } else {
        // The sequence takes the scratch's room; the scratch goes back with the smaller one.
        steps.swapContents(scratch->steps);
    }
    pool.give(scratch);
    return 0;
}
