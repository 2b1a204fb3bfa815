// Boundary moves, velocity-layer and zone removal, sample removal and the
// one-note rule of the zone editor, and the lock every change holds.
#include "ZoneEditing.h"

#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleWaveform.h"
#include "SoundGroup.h"
#include "MemoryUtilities.h"

#include <algorithm>
#include <cstdlib>

// Returns only once the load mutex and, if an engine was given, the engine are both held. The
// engine is only ever tried, never waited for, while the load mutex is held; blocking there could
// deadlock with an engine holder that wants the load mutex. The wait has no time limit.
ZoneEditLock::ZoneEditLock(RhLayeredSynth* engine) : engine_(engine)
{
    OwnedMutex& load = SampleDatabaseWithSpigots::loadMutex();
    for (;;) {
        load.lock();
        // The engine's holder may be waiting for the load mutex (a patch
        // read): give the mutex back and try again rather than wait for it.
        if (!engine_ || engine_->tryLockEngine()) {
            // With a null engine only the load mutex is held, and this flag keeps the destructor
            // from unlocking an engine that was never taken.
            engineHeld_ = engine_ != nullptr;
            break;
        }
        load.unlock();
        sleepMicroseconds(500);
    }
}

ZoneEditLock::~ZoneEditLock()
{
    // The engine is released before the load mutex, the reverse of the order in which they were
    // taken.
    if (engineHeld_)
        engine_->unlockEngine();
    SampleDatabaseWithSpigots::loadMutex().unlock();
}

namespace zone_editing {
namespace {

// One range a move may touch: its bounds and its marks (none for the zones'
// own velocities in layer mode, which follow without a mark).
struct BoundaryRange {
    // These point straight into the fields of live zones and layers, so a list of ranges must not
    // outlive the zones and layers it was built from.
    std::int32_t* min;
    std::int32_t* max;
    std::atomic<std::int32_t>* marks;
};

void addRangeOnce(std::vector<BoundaryRange>& ranges, std::int32_t* min, std::int32_t* max,
                  std::atomic<std::int32_t>* marks)
{
    // Ranges are told apart by the address of their lower bound, not by value: a bundle reached
    // through two zones adds its layers once, while two different layers that both span 1..64 are
    // both kept.
    for (const BoundaryRange& r : ranges)
        if (r.min == min)
            return;
    ranges.push_back({min, max, marks});
}

void addZoneKeys(std::vector<BoundaryRange>& ranges, MultisampleZone* zone)
{
    addRangeOnce(ranges, &zone->minPitch, &zone->maxPitch, &zone->editFlags);
}

void addZoneVelocities(std::vector<BoundaryRange>& ranges, MultisampleZone* zone, bool marked)
{
    addRangeOnce(ranges, &zone->minVelocity, &zone->maxVelocity, marked ? &zone->editFlags : nullptr);
}

void addLayer(std::vector<BoundaryRange>& ranges, HitVelocity* layer)
{
    addRangeOnce(ranges, &layer->minimum, &layer->maximum, &layer->editFlags);
}

// Gathers the layers of every stack in the zone's bundle, not just the first, so that stacks
// sharing a boundary can move together. A null zone or one without a bundle adds nothing.
void addLayersOfZone(std::vector<BoundaryRange>& ranges, const MultisampleZone* zone)
{
    HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
    if (!bundle)
        return;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s)
        if (LayerHitStack* stack = bundle->getLayerHitStack(s))
            for (int v = 0; v < stack->getHitVelocityCount(); ++v)
                if (HitVelocity* layer = stack->getHitVelocity(v))
                    addLayer(ranges, layer);
}

// The atomic store lets a thread that reads the field atomically see either the old or the new
// value whole. Relaxed order promises nothing about when the other bound becomes visible, so the
// pair can be seen half changed by a reader that holds no lock.
void storeRelaxed(std::int32_t* field, std::int32_t value)
{
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

void mark(const BoundaryRange& r, int bit)
{
    // The bit is added to those already set, so marks from earlier moves survive.
    if (r.marks)
        r.marks->fetch_or(bit);
}

// The table of single steps over the moved ranges (`moved`, also the zones that
// follow) and the neighbours, with the block test over `blockers`.
int stepRanges(int a, bool lower, int direction, std::vector<BoundaryRange>& moved,
               std::vector<BoundaryRange>& neighbours, const std::vector<BoundaryRange>& blockers)
{
    // Keeps every stored bound within 0..127: a bound at 127 cannot go up and one at 0 cannot go
    // down. This and the block test come before the first store, so a refused step changes
    // nothing.
    if ((direction > 0 && a > 126) || (direction < 0 && a < 1))
        return 0;
    for (const BoundaryRange& r : blockers) {
        const int min = *r.min;
        const int max = *r.max;
        // A shrinking step is refused when a range has only the value a left: with a lower bound
        // of 60 going up, 60..60 would become empty. A growing step is refused when it would
        // swallow a one-value neighbour: with a lower bound of 60 going down, that is 59..59.
        const bool blocked = lower ? (direction > 0 ? (min == a && max <= a) : (max == a - 1 && min == a - 1))
                                   : (direction < 0 ? (max == a && min >= a) : (min == a + 1 && max == a + 1));
        if (blocked)
            return 0;
    }
    // Which records move is decided on the values before the step.
    std::vector<const BoundaryRange*> boundary;
    // Givers are the ranges that end right against the boundary and must move with it to leave no
    // gap or overlap. Moving the lower bound of 60..72 up to 61 turns a neighbour 48..59 into
    // 48..60.
    std::vector<const BoundaryRange*> givers;
    for (const BoundaryRange& r : moved)
        if ((lower ? *r.min : *r.max) == a)
            boundary.push_back(&r);
    const int neighbourValue = lower ? a - 1 : a + 1;
    for (const BoundaryRange& r : neighbours)
        if ((lower ? *r.max : *r.min) == neighbourValue &&
            std::find(boundary.begin(), boundary.end(), &r) == boundary.end())
            givers.push_back(&r);
    for (const BoundaryRange* r : boundary) {
        storeRelaxed(lower ? r->min : r->max, a + direction);
        mark(*r, lower ? kLowerMoved : kUpperMoved);
    }
    for (const BoundaryRange* r : givers) {
        storeRelaxed(lower ? r->max : r->min, neighbourValue + direction);
        // The giver gets the opposite mark, since it is its other bound that moved.
        mark(*r, lower ? kUpperMoved : kLowerMoved);
    }
    return 1;
}

// Keeps the selected note or velocity inside the range being edited. When a lower bound goes from
// 60 to 61, a selection of 60 becomes 61 instead of falling to the neighbour. With always set, a
// growing range pulls the selection to its new edge as well: a lower bound going from 40 to 39
// takes a selection of 50 to 39.
void followSelection(int& selected, int a, bool lower, int direction, bool always)
{
    if (lower && direction > 0 && selected <= a)
        selected = a + 1;
    else if (!lower && direction < 0 && selected >= a)
        selected = a - 1;
    else if (always && lower && direction < 0 && selected >= a)
        selected = a - 1;
    else if (always && !lower && direction > 0 && selected <= a)
        selected = a + 1;
}

// A layer that starts at 0 or at 1 counts as full, as long as it ends at 127.
bool isFullRange(const HitVelocity* layer) { return layer->minimum <= 1 && layer->maximum == 127; }

// The sampled instrument (sound group) a zone plays, or none.
SoundGroup* groupOf(const MultisampleZone* zone) { return zone ? zone->group() : nullptr; }

} // namespace

// Where zones overlap, the first in list order wins, so the order of the list decides which zone
// an edit reaches.
MultisampleZone* zoneAt(const InstrumentMultisample* instrument, int note, int velocity)
{
    if (!instrument)
        return nullptr;
    for (int i = 0; i < instrument->getZoneCount(); ++i) {
        MultisampleZone* zone = instrument->getZone(i);
        if (zone && zone->contains(note, velocity))
            return zone;
    }
    return nullptr;
}

// Looks in the bundle's first stack only; layers of the other stacks are not considered.
HitVelocity* velocityLayerAt(const MultisampleZone* zone, int velocity)
{
    HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
    LayerHitStack* stack = bundle && bundle->getLayerHitStackCount() > 0 ? bundle->getLayerHitStack(0) : nullptr;
    return stack ? stack->findHitVelocity(velocity) : nullptr;
}

// Moves one boundary by a single value and returns 1, or 0 when the step is refused. It takes no
// lock of its own, so a caller must hold a ZoneEditLock around it, as adjustRange does. Key moves
// and mode 2 act on the zones' own bounds; otherwise the velocity layers move and the zones
// follow.
int moveBoundary(InstrumentMultisample* instrument, ZoneEditSelection& selection, int kind, int direction,
                 MultisampleZone* zone, HitVelocity* layer)
{
    if (!instrument || !zone || (direction != 1 && direction != -1) || kind < 0 || kind > 3)
        return 0;
    const bool keys = kind <= 1;
    const bool lower = kind == kLowerKey || kind == kLowerVelocity;
    if (keys && !selection.libraryEdit)
        return 0;
    const bool zmap = selection.mode == 2;
    std::vector<BoundaryRange> moved;
    std::vector<BoundaryRange> neighbours;
    int a = 0;
    if (keys || zmap) {
        // Every zone of the instrument is listed, so all zones whose bound has the same value as
        // the given zone's move with it, not just that zone.
        for (int i = 0; i < instrument->getZoneCount(); ++i)
            if (MultisampleZone* z = instrument->getZone(i)) {
                if (keys)
                    addZoneKeys(moved, z);
                else
                    addZoneVelocities(moved, z, true);
            }
        neighbours = moved;
        a = keys ? (lower ? zone->minPitch : zone->maxPitch) : (lower ? zone->minVelocity : zone->maxVelocity);
        if (!stepRanges(a, lower, direction, moved, neighbours, moved))
            return 0;
        followSelection(keys ? selection.note : selection.velocity, a, lower, direction, false);
        return 1;
    }

    if (!layer)
        return 0;
    // The value is copied before the step, because followSelection below needs the boundary as it
    // was before the layer changed.
    a = lower ? layer->minimum : layer->maximum;
    std::vector<MultisampleZone*> scope;
    // Mode 0 reaches the layers or velocities of all zones in the instrument, while the other
    // layer mode stays within the given zone.
    if (selection.mode == 0) {
        for (int i = 0; i < instrument->getZoneCount(); ++i)
            if (MultisampleZone* z = instrument->getZone(i))
                scope.push_back(z);
    } else {
        scope.push_back(zone);
    }
    std::vector<BoundaryRange> layersMoved;
    std::vector<BoundaryRange> layerNeighbours;
    // A library edit moves every layer in scope that shares the boundary value. Without it only
    // the given layer moves, yet neighbours are still looked for in all stacks of the zone's
    // bundle.
    if (selection.libraryEdit) {
        for (MultisampleZone* z : scope) {
            addLayersOfZone(layersMoved, z);
            addLayersOfZone(layerNeighbours, z);
        }
    } else {
        addLayer(layersMoved, layer);
        addLayersOfZone(layerNeighbours, zone);
    }
    // Shrinking moves are blocked by the ranges that move, growing ones by the
    // one-value neighbours they would swallow.
    const bool shrinking = (lower && direction > 0) || (!lower && direction < 0);
    const std::vector<BoundaryRange> blockers = shrinking ? layersMoved : layerNeighbours;
    // The zones in scope follow the moved boundary without a mark.
    std::vector<BoundaryRange> zoneRanges;
    for (MultisampleZone* z : scope)
        addZoneVelocities(zoneRanges, z, false);
    // The zones are added to the ranges that move and to the neighbours, but not to the blockers,
    // so only velocity layers can refuse this step.
    std::vector<BoundaryRange> all = layersMoved;
    all.insert(all.end(), zoneRanges.begin(), zoneRanges.end());
    std::vector<BoundaryRange> allNeighbours = layerNeighbours;
    allNeighbours.insert(allNeighbours.end(), zoneRanges.begin(), zoneRanges.end());
    if (!stepRanges(a, lower, direction, all, allNeighbours, blockers))
        return 0;
    followSelection(selection.velocity, a, lower, direction, true);
    return 1;
}

// Moves a boundary towards target and returns the kind it worked on, which differs from the one
// passed in only when kNearerVelocity was resolved to one of the two sides.
int adjustRange(InstrumentMultisample* instrument, ZoneEditSelection& selection, int kind, int target,
                MultisampleZone* zone, HitVelocity* layer)
{
    if (!instrument || !zone)
        return kind;
    const bool zmap = selection.mode == 2;
    // Mode 2 measures from the zone's own velocities, the other modes from the layer's. Without a
    // layer the zone's bounds stand in, but moveBoundary then refuses the first step outside mode
    // 2.
    const int lowerVelocity = zmap ? zone->minVelocity : (layer ? layer->minimum : zone->minVelocity);
    const int upperVelocity = zmap ? zone->maxVelocity : (layer ? layer->maximum : zone->maxVelocity);
    int steps = 0;
    switch (kind) {
    case kLowerKey: steps = target - zone->minPitch; break;
    case kUpperKey: steps = target - zone->maxPitch; break;
    case kLowerVelocity: steps = target - lowerVelocity; break;
    case kUpperVelocity: steps = target - upperVelocity; break;
    case kNearerVelocity: {
        const int d1 = target - lowerVelocity;
        const int d2 = target - upperVelocity;
        // For a layer 40..80, a target of 50 is 10 from the lower bound and 30 from the upper, so
        // the lower bound moves up by 10. At 60 both distances are 20, and a tie goes to the upper
        // bound.
        if (std::abs(d1) < std::abs(d2)) {
            kind = kLowerVelocity;
            steps = d1;
        } else {
            kind = kUpperVelocity;
            steps = d2;
        }
        break;
    }
    default: return kind;
    }
    if (kind <= kUpperKey && !selection.libraryEdit)
        return kind;
    // One lock spans the whole run of steps, so no other holder of these locks gets in between
    // them.
    ZoneEditLock lock(selection.engine);
    const int direction = steps < 0 ? -1 : 1;
    // Going one value at a time puts every step through the block test, so a long move stops at
    // the last value allowed instead of jumping over a narrow neighbour.
    for (int i = 0; i < std::abs(steps); ++i)
        if (!moveBoundary(instrument, selection, kind, direction, zone, layer))
            break;
    return kind;
}

// Works in two stages: first the layers covering the velocity in every bundle of the zone's group,
// then the zones with the same velocity range as the selected one. Neighbours take over the freed
// velocities. The result counts removed layers and zones together, and is 0 when no zone lies at
// the selection.
int removeSelectedVelocity(InstrumentMultisample* instrument, const ZoneEditSelection& selection)
{
    MultisampleZone* zone = zoneAt(instrument, selection.note, selection.velocity);
    if (!zone)
        return 0;
    const int v = selection.velocity;
    int removed = 0;
    ZoneEditLock lock(selection.engine);
    if (SoundGroup* group = groupOf(zone)) {
        for (int b = 0; b < group->getHitBundleCount(); ++b) {
            HitBundle* bundle = group->getHitBundleAt(b);
            for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
                LayerHitStack* stack = bundle->getLayerHitStack(s);
                if (!stack)
                    continue;
                for (int i = stack->getHitVelocityCount() - 1; i >= 0; --i) {
                    HitVelocity* taken = stack->getHitVelocity(i);
                    if (!taken || !taken->covers(v) || isFullRange(taken))
                        continue;
                    HitVelocity* before = i > 0 ? stack->getHitVelocity(i - 1) : nullptr;
                    HitVelocity* after = stack->getHitVelocity(i + 1);
                    // The layer before takes over the range if there is one, else the layer after.
                    // With 1..40, 41..90 and 91..127, removing at velocity 60 leaves 1..90 and
                    // 91..127. A layer with neither neighbour stays, so a stack is not emptied
                    // here.
                    if (before)
                        storeRelaxed(&before->maximum, taken->maximum);
                    else if (after)
                        storeRelaxed(&after->minimum, taken->minimum);
                    else
                        continue;
                    stack->velocityLayers.remove(taken, 1);
                    ++removed;
                    // At most one layer goes per stack. Going on would also test the layer before,
                    // which may just have been widened over this velocity and would then be
                    // removed as well.
                    break;
                }
            }
        }
    }
    // A zone that spans the full velocity range has no neighbour above or below to take its place,
    // so only layers are removed.
    if (zone->minVelocity <= 1 && zone->maxVelocity == 127)
        return removed;
    // The range is copied because the loop below may remove the selected zone itself while other
    // zones still have to be compared with it.
    const int lo = zone->minVelocity;
    const int hi = zone->maxVelocity;
    // Running backwards keeps the indexes still to be visited valid when a zone is taken out.
    for (int i = instrument->getZoneCount() - 1; i >= 0; --i) {
        MultisampleZone* z = instrument->getZone(i);
        if (!z || z->minVelocity != lo || z->maxVelocity != hi)
            continue;
        if (z->maxVelocity <= 126) {
            // Unlike the layers, zones give their range to the upper neighbour first: removing
            // 1..63 below 64..127 leaves 1..127. The neighbour is looked up at the zone's lowest
            // key only. A zone with no neighbour on either side stays.
            if (MultisampleZone* above = zoneAt(instrument, z->minPitch, z->maxVelocity + 1)) {
                storeRelaxed(&above->minVelocity, z->minVelocity);
                instrument->removeZone(z);
                ++removed;
                continue;
            }
        }
        if (z->minVelocity > 1) {
            if (MultisampleZone* below = zoneAt(instrument, z->minPitch, z->minVelocity - 1)) {
                storeRelaxed(&below->maxVelocity, z->maxVelocity);
                instrument->removeZone(z);
                ++removed;
            }
        }
    }
    return removed;
}

void deleteSelectedZone(InstrumentMultisample* instrument, const ZoneEditSelection& selection)
{
    if (!instrument)
        return;
    ZoneEditLock lock(selection.engine);
    instrument->deleteAt(selection.note, selection.velocity, selection.libraryEdit);
}

// Gathers the samples of all stacks, layer by layer, whose velocity range covers the selection.
// The list is cleared first, so a selection without a zone gives an empty one. It holds plain
// pointers to the instrument's samples and takes no lock.
void collectSelectedSamples(const InstrumentMultisample* instrument, const ZoneEditSelection& selection,
                            std::vector<SampleWaveform*>& out)
{
    out.clear();
    MultisampleZone* zone = zoneAt(instrument, selection.note, selection.velocity);
    HitBundle* bundle = zone ? zone->getHitBundle() : nullptr;
    for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            if (!layer || !layer->covers(selection.velocity))
                continue;
            for (int w = 0; w < layer->getWaveformCount(); ++w)
                if (SampleWaveform* sample = layer->getWaveform(w))
                    out.push_back(sample);
        }
    }
}

bool insertSample(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument, const char* libraryName,
                  int note, int velocity, const char* path, RhLayeredSynth* engine)
{
    if (!database || !instrument || !path)
        return false;
    // No render reads the zone list while it grows; the database's own load
    // mutex comes after the engine here as in the loads.
    bool held = false;
    // With 2000 tries and pauses of 500 microseconds, the wait for a busy engine is bounded at
    // roughly one second. A null engine skips the loop.
    for (int tries = 0; engine && !held && tries < 2000; ++tries) {
        held = engine->tryLockEngine() != 0;
        if (!held)
            sleepMicroseconds(500);
    }
    database->insertSample(libraryName, instrument, note, velocity, path, 0);
    // Unlocking is tied to a successful try, so an engine that was not obtained here is left
    // alone.
    if (held)
        engine->unlockEngine();
    // True says that the arguments were present and the call was made; it carries no result from
    // the database.
    return true;
}

void deleteSelectedSample(InstrumentMultisample* instrument, const ZoneEditSelection& selection,
                          SampleWaveform* sample)
{
    if (!instrument || !sample)
        return;
    ZoneEditLock lock(selection.engine);
    instrument->removeSampleAt(selection.note, selection.velocity, sample);
}

bool shrinkZonesToOneNote(InstrumentMultisample* instrument, RhLayeredSynth* engine)
{
    if (!instrument)
        return false;
    ZoneEditLock lock(engine);
    // The result is worked out before the lock goes out of scope, so the whole change happens
    // while it is held.
    return instrument->shrinkZonesToOneNote() != 0;
}

} // namespace zone_editing
