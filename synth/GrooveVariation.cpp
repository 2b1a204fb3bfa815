// The groove player's variation of its own copy of a loop: re-timing,
// rotation, thinning and quantising against groove settings, and the shift
// by the settings' offset, before the hits are rebuilt.
#include "GroovePlayer.h"

#include "GrooveSettings.h"
#include "ModComponent.h"

#include <cmath>

// The distance is a fraction of the grid length. Above 0.5 the near steps stay: 0.8 keeps those
// within 0.3 of a grid line. Below 0.5 the far ones stay: 0.2 keeps those at 0.2 or more. Around
// 0.5 every step moves, and a negative tolerance holds them all.
bool GroovePlayer::shouldStay(float tolerance, float relativeDistance)
{
    if (tolerance < 0.0f)
        return true;
    float u = (tolerance < 1.0f ? tolerance : 1.0f) - 0.5f;
    if (u > 0.001f)
        return relativeDistance <= u;
    if (u < -0.001f)
        return relativeDistance >= u + 0.5f;
    return false;
}

float GroovePlayer::swingOffset(int gridIndex, float swing, float grid)
{
    int n = gridIndex < 0 ? 0 : (gridIndex > 10000 ? 10000 : gridIndex);
    if ((n & 1) == 0)
        return 0.0f;
    float half = grid < 0.0001f ? 0.00005f : (grid < 2.0f ? grid : 2.0f) * 0.5f;
    float w = swing < 0.0f ? 0.0f : (swing > 1.0f ? 1.0f : swing);
    float offset = w * half;
    return offset >= 0.001f ? offset : 0.0f;
}

int GroovePlayer::buildTemplateGrid(float lengthQuarters, const GrooveSettings* settings, float* out,
                                    int capacity) const
{
    if (!settings || !out)
        return 0;
    const SliceSequence& tpl = settings->templateSequence;
    if (tpl.count() < 3 || !(tpl.ticksPerQuarter > 0.0f))
        return 0;
    float tplQuarters = tpl.getLengthInQuarters();
    if (tplQuarters < 1.0f)
        return 0;
    // A period below one quarter would repeat without end.
    int period = static_cast<int>(tplQuarters + 0.999f);
    if (period < 1)
        return 0;
    float limit = lengthQuarters > 0.0f ? lengthQuarters : 0.0f;
    if (limit > 1000.0f)
        limit = 1000.0f;
    int n = 0;
    // The last step only marks the end, so it gives no time.
    int real = tpl.count() - 1;
    // A template that starts late gets the last step of the repetition before it as a first,
    // usually negative, time: 3.5 in a period of 4 becomes -0.5. Early steps then have a neighbour
    // on both sides.
    if (tpl.stepAt(0)->begin != 0 && n < capacity)
        out[n++] = static_cast<float>(tpl.stepAt(real - 1)->begin) / tpl.ticksPerQuarter - static_cast<float>(period);
    for (int repetition = 0;; ++repetition) {
        float base = static_cast<float>(repetition * period);
        if (base >= limit)
            break;
        // Repetitions are written whole, so times may run past the limit: length 5 with period 4
        // writes two.
        for (int i = 0; i < real && n < capacity; ++i)
            out[n++] = static_cast<float>(tpl.stepAt(i)->begin) / tpl.ticksPerQuarter + base;
        if (n >= capacity)
            break;
    }
    return n;
}

void GroovePlayer::quantiseSteps(Loop& copy, int extendFlag)
{
    const GrooveSettings* s = grooveSettings;
    SliceSequence* seq = copy.sequence;
    if (!s || !seq || !(s->enable > 0.5f) || seq->count() < 1)
        return;
    float d = s->density;
    float a = s->amount;
    float t = s->tolerance;
    float w = s->swing;
    float g = s->gridBeats();
    float T = seq->ticksPerQuarter;
    if (!(T > 0.0f))
        return;
    int L = seq->lengthInTicks();

    // Thinning: steps far from the eighth-note grid go first.
    if (d > 0.01f) {
        // Walking backwards keeps the indexes still to be visited valid after a removal, and
        // starting at count - 2 spares the end step. More density removes more: at 0.55 the limit
        // is 0.125 quarters, so a step at 0.75, which is 0.25 from 0.5, goes.
        for (int i = seq->count() - 2; i >= 0; --i) {
            float q = static_cast<float>(seq->stepAt(i)->begin) / T;
            float e = static_cast<float>(static_cast<int>(2.0f * q + 0.499f)) * 0.5f;
            if ((1.05f - d) * 0.5f * 0.5f < std::fabs(e - q))
                seq->removeStep(i);
        }
    }

    int times = 0;
    if (s->templateOn > 0.5f)
        times = buildTemplateGrid(seq->getLengthInQuarters(), s, templateTimes, kTemplateTimes);
    bool useTemplate = times > 0;
    // The grid takes over when the template is off or yields no times.
    bool useGrid = !useTemplate && s->gridOn > 0.5f && std::fabs(g) >= 0.001f;

    for (int i = 0; i < seq->count() - 1; ++i) {
        SliceSequenceStep* step = seq->stepAt(i);
        float q = static_cast<float>(step->begin) / T;
        float delta = 0.0f;
        if (useTemplate) {
            int later = -1;
            for (int k = 0; k < times; ++k) {
                // The comparison is strict, so a step exactly on a template time finds it as the
                // earlier neighbour with distance 0 and stays. A step after the last time finds no
                // later one and stays too.
                if (templateTimes[k] > q) {
                    later = k;
                    break;
                }
            }
            if (later >= 0 && times >= 2) {
                float after = templateTimes[later] - q;
                if (later == 0) {
                    delta = after;
                } else {
                    float before = templateTimes[later - 1] - q;
                    delta = std::fabs(after) < std::fabs(before) ? after : before;
                }
            }
        } else if (useGrid) {
            // Adding 0.499 sends an exact midpoint to the lower line. With grid 0.25, 0.3 gives n
            // = 1 and r = -0.05, a relative distance of 0.2. A step that stays gets no swing
            // either.
            int n = static_cast<int>(q / g + 0.499f);
            float r = static_cast<float>(n) * g - q;
            if (!shouldStay(t, std::fabs(r / g)))
                delta = r + swingOffset(n, w, g);
        }
        if (std::fabs(delta) <= 0.001f)
            continue;
        // An amount of 1 moves fully onto the target, 0.5 not at all, and less pushes away from
        // it. Without a grid length there is no half grid to limit that push, so the sign is
        // dropped.
        float f = 2.0f * a - 1.0f;
        if (std::fabs(g) < 0.001f)
            f = std::fabs(f);
        float move;
        // A push away stops half a grid from the target: with g 0.25, delta 0.1 and f -0.5, 0.15
        // exceeds 0.125, so the move is -0.025.
        if (f >= 0.0f || std::fabs(f * delta) + std::fabs(delta) < g / 2.0f)
            move = f * delta;
        else
            move = delta >= 0.0f ? delta - g / 2.0f : delta + g / 2.0f;
        if (step->begin == L || step->begin == step->end)
            continue;
        // Floor after adding 0.5 rounds negative moves to the nearest tick as well: -2.7 becomes
        // -3, where a plain cast would give -2.
        step->wrapShift(static_cast<int>(std::floor(move * T + 0.5f)), L);
    }
    // Moves can carry steps past one another, so order is restored before the ends are extended.
    seq->sortSteps(false);
    if (extendFlag)
        seq->extendStepEnds();
    seq->steps.last()->end = 0;
}

// Does nothing until a loop has been built. The shift by class comes after quantising, which would
// otherwise pull the shifted steps back towards the grid.
void GroovePlayer::applyVariation(const TimeSignatureChoice* choice, int rotate, int extendFlag, int rememberAudio)
{
    if (!builtLoop || !builtLoop->sequence)
        return;
    embedded.assign(*builtLoop, nullptr, 0, 0);
    SliceSequence* seq = embedded.sequence;
    if (!seq)
        return;
    if (choice)
        seq->retime(choice);

    // One offset for every class: the offset does not depend on the step.
    classOffsetCount = 0;
    float offset = stepOffset();
    for (int i = 0; i < seq->count() - 1; ++i) {
        int cls = embedded.getSliceClass(seq->stepAt(i)->sliceIndex);
        bool known = false;
        for (int k = 0; k < classOffsetCount && !known; ++k)
            known = classOffsets[k].classNumber == cls;
        // Each class is listed once: classes 5, 5, 9 give two entries. Once the table is full,
        // further classes get no entry.
        if (!known && classOffsetCount < kMaxClassOffsets)
            classOffsets[classOffsetCount++] = SliceClassOffset{cls, offset};
    }
    seq->rotateToOnset(rotate);
    seq->sortSteps(true);
    quantiseSteps(embedded, extendFlag);
    seq->shiftByClass(classOffsets, classOffsetCount, &embedded);
    buildHits(&embedded, -1, 1, rememberAudio, savedChannelMode, rateRatio, 1.0f, savedStartArgument);
}

void GroovePlayer::varyKeepingPosition(const TimeSignatureChoice* choice, int rotate, int extendFlag)
{
    // Read before the rebuild, which replaces the hits the position is measured against.
    float position = getPlayPosition();
    applyVariation(choice, rotate, extendFlag, 1);
    if (status_ < 0)
        return;
    for (int i = 0; i < hitCount_; ++i) {
        // Starts are stored at the build tempo, so they are rescaled before the comparison. At
        // position 10000 with hits at 8000 and 12000, the second becomes current with a countdown
        // of 2000.
        float begins = toCurrent(hits_[i].start);
        if (begins >= position) {
            hitIndex_ = i;
            countdown_ = static_cast<int>(begins - position);
            return;
        }
    }
    // No hit is left in this pass, so the first one waits for the rest of the loop.
    hitIndex_ = 0;
    countdown_ = static_cast<int>(loopLengthFrames() - position);
}

SliceSequence* GroovePlayer::makeVariedSequence(GrooveSettings* settings, const Loop* loop, ModComponent* components,
                                                const TimeSignatureChoice* choice, int rotate, int extendFlag)
{
    if (!loop || !components || !loop->sequence)
        return nullptr;
    GroovePlayer player(1, 0, 440.0f, 44100.0f);
    player.setComponentPool(components);
    player.grooveSettings = settings;
    Loop copy(*loop, nullptr, 0);
    player.prepareLoop(copy);
    // A new player has no built loop and applyVariation would return at once, so a plain build
    // comes first.
    player.buildHits(&copy, -1, 0, 0, 0, 1.0f, 1.0f, 0);
    player.applyVariation(choice, rotate, extendFlag, 0);
    const SliceSequence* varied = player.embedded.sequence;
    // The embedded sequence belongs to the local player, so the caller receives a separate copy,
    // which it must delete.
    return varied ? new SliceSequence(*varied) : nullptr;
}
