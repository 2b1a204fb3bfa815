// Gain and pitch offsets of the zone editor: applied against the references of
// the samples and zones, heard at once through replaced streaming taps, and
// committed as the new references.
#include "ZoneEditing.h"

#include "BundleSamples.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"

#include <cmath>

namespace zone_editing {
namespace {

// Visits every sample of the instrument in zone, layer stack, layer and sample
// order, with the stack's index.
template <class Visit>
void forEachOffsetSample(const InstrumentMultisample* instrument, Visit visit)
{
    // A null instrument visits nothing. The visitors use the zone without a check, so the walk
    // relies on a null bundle giving no samples.
    for (int z = 0; instrument && z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        forEachBundleSample(zone ? zone->getHitBundle() : nullptr,
                            [&](int s, HitVelocity* layer, SampleWaveform* sample) { visit(zone, s, layer, sample); });
    }
}

// Sets A440 and Level; a sample with a tap gets one made for the new values
// that keeps the old tap's pitch factor and gain over the sample's and its
// values at load. The load mutex is held.
void setSampleValues(SampleDatabaseWithSpigots* database, SampleWaveform* sample, float a440, float level)
{
    // The old values must be read before the stores below, because the factors for the new tap are
    // worked out from them.
    const float oldA440 = sample->a440;
    const float oldLevel = sample->level;
    // Each float is stored through its 32-bit pattern in one atomic step, so an atomic reader gets
    // the old or the new value and no mixture. The relaxed order does not tie the two stores
    // together: a reader may see the new tuning with the old level.
    __atomic_store_n(reinterpret_cast<std::int32_t*>(&sample->a440), *reinterpret_cast<const std::int32_t*>(&a440),
                     __ATOMIC_RELAXED);
    __atomic_store_n(reinterpret_cast<std::int32_t*>(&sample->level), *reinterpret_cast<const std::int32_t*>(&level),
                     __ATOMIC_RELAXED);
    SampleFileSpigot* old = sample->getTap();
    // The sample's values are stored by now in any case; only the tap is left alone when there is
    // none, no database to make one, or no change to be heard.
    if (!database || !old || (a440 == oldA440 && level == oldLevel))
        return;
    // What the tap has beyond its sample is carried over as a factor. A tap at 0.5 over a sample
    // level of 0.25 gives 2, so a new sample level of 0.3 should sound at 0.6. The guards avoid a
    // division by zero and fall back to no extra factor.
    const float pitchFactor = oldA440 > 0.0f ? old->aReference / (440.0f * oldA440) : 1.0f;
    const float levelFactor = oldLevel != 0.0f ? old->level / oldLevel : 1.0f;
    // Copied before createSpigot, because the sample's tap may be a different one afterwards.
    const float initialA = old->initialAReference;
    const float initialLevel = old->initialLevel;
    if (database->createSpigot(sample, old->mode, 0, nullptr, pitchFactor, levelFactor)) {
        SampleFileSpigot* tap = sample->getTap();
        if (tap && tap != old) {
            // applyZoneOffsets scales from these initial values. The new tap must take over the
            // old ones, or later zone offsets would start from another base.
            tap->initialAReference = initialA;
            tap->initialLevel = initialLevel;
        }
    } else {
        // No new tap: the sample keeps sounding as before rather than going silent.
        sample->setTap(old);
    }
}

} // namespace

// One cent is a 1200th of an octave, and the constant is the 1200th root of 2: 100 cents give
// about 1.0595, 1200 about 2, and 0 exactly 1. Negative cents give the reciprocal.
float pitchOffsetRatio(int cents) { return float(std::pow(1.0005777895, double(cents))); }

// The constant is the twentieth root of 10, the amplitude ratio of one decibel: 6 gives about
// 1.995 and -6 about 0.501.
float gainOffsetFactor(int decibels) { return float(std::pow(1.1220184, double(decibels))); }

// Fills in references that are still unset, marked by -1, and leaves the others alone, so a
// repeated call does not move the base of offsets already applied. If either half of a pair is
// unset both are taken again, which keeps them from the same moment. Zones are reached through
// their samples, so a zone without samples gets no references here.
void captureReferences(InstrumentMultisample* instrument)
{
    forEachOffsetSample(instrument, [](MultisampleZone* zone, int, HitVelocity*, SampleWaveform* sample) {
        if (sample->referenceLevel == -1.0f || sample->referenceA440 == -1.0f) {
            sample->referenceLevel = sample->level;
            sample->referenceA440 = sample->a440;
        }
        if (zone->referenceVolume == -1.0f || zone->referencePitch == -1.0f) {
            zone->referenceVolume = zone->volume;
            zone->referencePitch = zone->pitch;
        }
    });
}

// Works in two ways. Without commit it sets the matching samples to their references changed by
// ratio and factor; with commit it ignores both and makes the current values the new references. A
// negative filter field matches everything. The result counts the samples handled, in a commit
// also those whose values were already equal to their references.
int applySampleOffsets(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument,
                       const SampleFilter& filter, float ratio, float factor, bool commit, RhLayeredSynth* engine)
{
    if (!instrument)
        return 0;
    int changed = 0;
    {
        ZoneEditLock lock(engine);
        // Offsets alone are not written by a library save.
        instrument->modified = 0;
        for (int z = 0; z < instrument->getZoneCount(); ++z) {
            MultisampleZone* zone = instrument->getZone(z);
            if (!zone || (filter.note >= 0 && (filter.note < zone->minPitch || filter.note > zone->maxPitch)))
                continue;
            // Clears the marks for moved edges that applyOffsets sets. This comes before the
            // bundle check, so a zone without samples is cleared too.
            if (commit)
                zone->editFlags = 0;
            HitBundle* bundle = zone->getHitBundle();
            if (!bundle || !zone->group())
                continue;
            zone->group()->modified = 0;
            for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
                if (filter.layerStack >= 0 && s != filter.layerStack)
                    continue;
                LayerHitStack* stack = bundle->getLayerHitStack(s);
                for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
                    HitVelocity* layer = stack->getHitVelocity(v);
                    if (!layer || (filter.velocity >= 0 && !layer->covers(filter.velocity)))
                        continue;
                    if (commit)
                        layer->editFlags = 0;
                    for (int w = 0; w < layer->getWaveformCount(); ++w) {
                        SampleWaveform* sample = layer->getWaveform(w);
                        if (!sample || (filter.roundRobin >= 0 && sample->roundRobinSequenceNum != filter.roundRobin))
                            continue;
                        if (commit) {
                            sample->referenceA440 = sample->a440;
                            sample->referenceLevel = sample->level;
                            if (SampleFileSpigot* tap = sample->getTap()) {
                                // The tap's base moves together with the sample's, so the next
                                // zone offset starts from what is heard now.
                                tap->initialAReference = tap->aReference;
                                tap->initialLevel = tap->level;
                            }
                            ++changed;
                        } else if (sample->referenceLevel != -1.0f) {
                            // Working from the reference keeps repeated calls from adding up.
                            // Raising the pitch lowers A440: a reference of 1.0 and a ratio of
                            // 1.0595 (100 cents) give about 0.944.
                            setSampleValues(database, sample, sample->referenceA440 / ratio,
                                            sample->referenceLevel * factor);
                            ++changed;
                        }
                    }
                }
            }
        }
    }
    // This runs after the block above has released the edit lock. A commit replaces no taps and
    // does not need it.
    if (database && !commit)
        database->settleSpigots();
    return changed;
}

// Offsets whole zones by changing volume and pitch, and makes them heard by writing to the
// existing taps instead of replacing them as setSampleValues does. The samples' own levels and
// tunings stay as they are. Returns the number of zones changed.
int applyZoneOffsets(InstrumentMultisample* instrument, int note, int velocity, float ratio, float factor,
                     RhLayeredSynth* engine)
{
    if (!instrument)
        return 0;
    ZoneEditLock lock(engine);
    int changed = 0;
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        if (!zone || (note >= 0 && (note < zone->minPitch || note > zone->maxPitch)) ||
            (velocity >= 0 && (velocity < zone->minVelocity || velocity > zone->maxVelocity)))
            continue;
        // Zones without captured references are left out, since both the new values and the tap
        // scaling below are built on them.
        if (zone->referenceVolume == -1.0f || zone->referencePitch == -1.0f)
            continue;
        zone->volume = zone->referenceVolume * factor;
        zone->pitch = zone->referencePitch / ratio;
        ++changed;
        HitBundle* bundle = zone->getHitBundle();
        for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
                HitVelocity* layer = stack->getHitVelocity(v);
                // The zone may match while only some of its layers cover the velocity. Zone volume
                // and pitch change as a whole, but only the taps of covering layers follow.
                if (!layer || (velocity >= 0 && !layer->covers(velocity)))
                    continue;
                for (int w = 0; w < layer->getWaveformCount(); ++w) {
                    SampleWaveform* sample = layer->getWaveform(w);
                    SampleFileSpigot* tap = sample ? sample->getTap() : nullptr;
                    if (!tap)
                        continue;
                    // Scaled from the initial value and not the current one, so moving a control
                    // back and forth leaves no remainder. An initial level of 0.8 with a zone
                    // volume raised from 1.0 to 1.5 gives 1.2.
                    tap->level = tap->initialLevel * zone->volume / zone->referenceVolume;
                    tap->aReference = tap->initialAReference * zone->pitch / zone->referencePitch;
                }
            }
        }
    }
    return changed;
}

void commitOffsets(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument, RhLayeredSynth* engine)
{
    if (!instrument)
        return;
    // Samples and zones must be committed together. This call makes the taps' current values, zone
    // offset included, their new base; if the zone references stayed behind, the next
    // applyZoneOffsets would apply the old offset a second time.
    applySampleOffsets(database, instrument, SampleFilter(), 1.0f, 1.0f, true, engine);
    // Taken only now because applySampleOffsets takes and releases the edit lock itself.
    ZoneEditLock lock(engine);
    for (int z = 0; z < instrument->getZoneCount(); ++z)
        if (MultisampleZone* zone = instrument->getZone(z)) {
            zone->referenceVolume = zone->volume;
            zone->referencePitch = zone->pitch;
        }
}

// Writes one record per sample, so samples that share a zone and layer repeat its edges. The
// references must have been captured before: with -1 in them the ratios would be meaningless.
void collectOffsets(const InstrumentMultisample* instrument, std::vector<ZoneOffsetRecord>& out)
{
    out.clear();
    forEachOffsetSample(instrument, [&](MultisampleZone* zone, int stack, HitVelocity* layer, SampleWaveform* sample) {
        ZoneOffsetRecord r;
        r.pn = zone->minPitch;
        r.px = zone->maxPitch;
        r.vn = layer->minimum;
        r.vx = layer->maximum;
        r.lyr = stack;
        r.rr = sample->roundRobinSequenceNum;
        r.gOff = sample->level / sample->referenceLevel;
        // Turned round compared with the gain, so that a higher pitch gives a value above 1: a
        // reference of 1.0 and a tuning of 0.944 give about 1.059. applyOffsets divides by it to
        // get the tuning back.
        r.pOff = sample->referenceA440 / sample->a440;
        out.push_back(r);
    });
}

int countSamples(const InstrumentMultisample* instrument)
{
    int count = 0;
    forEachOffsetSample(instrument, [&](MultisampleZone*, int, HitVelocity*, SampleWaveform*) { ++count; });
    return count;
}

// Puts collected offsets back onto an instrument, along with the key and velocity edges in the
// records. Samples and records are paired by position in the key and velocity ranges, not by their
// order in the list. A missing instrument or a differing count is refused before anything is
// changed.
ApplyOffsetsResult applyOffsets(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument,
                                const std::vector<ZoneOffsetRecord>& records, RhLayeredSynth* engine)
{
    if (!instrument)
        return kNoInstrument;
    // One record per sample: the instrument's own count of waveforms counts
    // velocity layers, which would refuse every preset of round robins.
    if (countSamples(instrument) != int(records.size()))
        return kCountMismatch;
    {
        ZoneEditLock lock(engine);
        forEachOffsetSample(instrument, [&](MultisampleZone* zone, int stack, HitVelocity* layer,
                                            SampleWaveform* sample) {
            // Every sample with a reference first returns to it, so one that no record matches
            // ends without an offset instead of keeping an earlier one.
            if (sample->referenceLevel != -1.0f)
                setSampleValues(database, sample, sample->referenceA440, sample->referenceLevel);
            for (const ZoneOffsetRecord& r : records) {
                // Matching by the centre still finds a zone whose edges differ somewhat from the
                // record's. Keys 36 to 47 give 41 after integer division, which fits a zone from
                // 38 to 45 as well.
                const int keyCentre = (r.pn + r.px) / 2;
                const int velocityCentre = (r.vn + r.vx) / 2;
                if (keyCentre < zone->minPitch || keyCentre > zone->maxPitch || velocityCentre < layer->minimum ||
                    velocityCentre > layer->maximum || r.lyr != stack || r.rr != sample->roundRobinSequenceNum)
                    continue;
                if (sample->referenceLevel != -1.0f)
                    setSampleValues(database, sample, sample->referenceA440 / r.pOff, r.gOff * sample->referenceLevel);
                // The comparisons must come before the stores below, which make the edges equal. A
                // later sample of the same zone then sees no difference, but the mark stays
                // because fetch_or only adds bits.
                if (r.px != zone->maxPitch)
                    zone->editFlags.fetch_or(kUpperMoved);
                if (r.pn != zone->minPitch)
                    zone->editFlags.fetch_or(kLowerMoved);
                if (r.vx != layer->maximum)
                    layer->editFlags.fetch_or(kUpperMoved);
                if (r.vn != layer->minimum)
                    layer->editFlags.fetch_or(kLowerMoved);
                // Each edge is its own relaxed store, so a reader without the lock may briefly see
                // a new lower edge with an old upper one.
                __atomic_store_n(&zone->minPitch, r.pn, __ATOMIC_RELAXED);
                __atomic_store_n(&zone->maxPitch, r.px, __ATOMIC_RELAXED);
                __atomic_store_n(&layer->minimum, r.vn, __ATOMIC_RELAXED);
                __atomic_store_n(&layer->maximum, r.vx, __ATOMIC_RELAXED);
                // The first matching record wins, so the order of the list matters where several
                // records fit one sample.
                break;
            }
        });
    }
    // As in applySampleOffsets, this waits until the edit lock is released.
    if (database)
        database->settleSpigots();
    // Tells that the counts agreed and the walk was done; a record that matched no sample is not
    // reported.
    return kOffsetsApplied;
}

} // namespace zone_editing
