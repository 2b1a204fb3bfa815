/*
 * Routes modulator outputs to destination feeds through 48 slots and keeps each feed's modulation
 * sums current. A modulator pushes a value into setSlotValue, which scales it by the slot's
 * settings and adds up the slots feeding each target again. The links run both ways, a slot's
 * targets and a feed's feedingSlots, and rebuildSlotTargets and detachSlotTargets change both
 * sides together. advanceSlews and advanceRamps must be called repeatedly, since damped slots and
 * timed ramps move just one stretch per call. Destinations are registered first, because routing
 * refers to them by entry index.
 */
#include "ModSourceTable.h"

#include "ValueText.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

inline bool validSlot(int s) {
    return s >= 0 && s < kModSlotCount;
}

// NaN counts as 0.
inline float clamp01(float v) {
    return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
}

void removePointer(PointerArray& list, const void* p) {
    const int i = list.indexOfPointer(p);
    if (i >= 0)
        list.removeAt(i);
}

void addPointerOnce(PointerArray& list, void* p) {
    if (list.indexOfPointer(p) < 0)
        list.addPointer(p);
}

} // namespace

// Polarity 0 scales x to 0..amount, and polarity 1 spreads it over -amount..amount: amount 0.8 and
// x 0.75 give 2 * 0.8 * 0.75 - 0.8 = 0.4, or -0.4 inverted. Any other polarity ignores x and
// centres the amount, so 0.75 gives 0.25.
float slotModulationValue(int polarity, bool inverted, float amount, float x) {
    const float d = clamp01(x);
    const float h = inverted ? -amount : amount;
    if (polarity == 0)
        return d * h;
    if (polarity == 1)
        return 2.0f * h * d - h;
    return inverted ? -(amount - 0.5f) : amount - 0.5f;
}

namespace {

// The damping coefficient of a row setting: 0 within 0.001 of 0.
inline float dampingCoefficient(float v) {
    // The result jumps at the threshold: a setting of 0.001 already gives about 0.4, and a setting
    // of 1 gives 0.65.
    return std::fabs(v) >= 0.001f ? 0.25f * v + 0.4f : 0.0f;
}

// The switch and the unfloored steps of a coefficient c0 (clamped to 0..1).
void stepsOfCoefficient(float c0, int& damped, float& globalStep, float& voiceStep) {
    // A larger coefficient means smaller steps, and so slower ramps. At 0.65 the global step is
    // 0.35^6, about 0.0018, and the voice step 0.35^4, about 0.015, so voices move faster. The
    // added 1e-8 keeps both above zero at c = 1.
    const float c = clamp01(c0);
    damped = c >= 0.001f ? 1 : 0;
    globalStep = std::pow(1.0f - c, 6.0f) + 1e-8f;
    voiceStep = std::pow(1.0f - c, 4.0f) + 1e-8f;
}

} // namespace

// Gives the raw steps; applyDamping raises those it stores to at least 1e-6.
void dampingSteps(float v, int& damped, float& globalStep, float& voiceStep) {
    stepsOfCoefficient(dampingCoefficient(v), damped, globalStep, voiceStep);
}

namespace {

// The most targets one slot reaches (its destination and the same place of
// the group's other layers).
constexpr int kMaxSlotTargets = 16;

// Room for n entries made at once, so that routing changes made later (on
// the audio thread) never grow the list.
void reservePointers(PointerArray& list, int n) {
    const int growBy = list.growBy();
    // The growth step is raised for this one allocation, then the list's own step is put back.
    list.setGrowBy(n + 2);
    list.makeRoom();
    list.setGrowBy(growBy);
}

} // namespace

ModSlot::ModSlot() {
    for (float& v : voiceValue)
        v = 0.0f;
    // rebuildSlotTargets caps its result at the same number, so the list stays within this room.
    reservePointers(targets, kMaxSlotTargets);
}

bool ModSlot::hasTarget(const ModSource* feed) const {
    return targets.indexOfPointer(feed) >= 0;
}

// The modulator list holds plain pointer-sized elements, which is why pointers go in by address
// and modulatorAt copies them out as bytes.
ModSourceTable::ModSourceTable() : modulators(static_cast<int>(sizeof(void*))) {}

ModSourceTable::~ModSourceTable() {
    // The entries belong to the table and are deleted here; the feeds and modulators they refer to
    // are not.
    for (int i = 0; i < entries.count(); ++i)
        delete static_cast<ModDestinationEntry*>(entries.at(i));
}

// ---- registration

void ModSourceTable::addModulator(ModOutput* modulator, const char* name) {
    modulators.add(&modulator);
    modulatorNames.addCString(name);
}

int ModSourceTable::registerSource(ModSource* feed, const char* name, int id, ModValueDisplay* display, int kind) {
    // Owned here until the list holds it: the name's copy may be the allocation that fails.
    std::unique_ptr<ModDestinationEntry> entry(new ModDestinationEntry);
    entry->feed = feed;
    entry->name.assign(name);
    entry->id = id;
    entry->kind = kind;
    entry->display = display;
    entries.addPointer(entry.get());
    entry.release();
    const int index = entries.count() - 1;
    // For an id registered twice the first entry wins. The lookup table grows to fit: id 5 in an
    // empty table makes six elements, and the five before it hold -1, meaning unknown.
    if (id >= 0) {
        if (static_cast<size_t>(id) >= entryOfId_.size())
            entryOfId_.resize(static_cast<size_t>(id) + 1, -1);
        if (entryOfId_[static_cast<size_t>(id)] < 0)
            entryOfId_[static_cast<size_t>(id)] = index;
    }
    if (feed != nullptr) {
        // The stored index spares indexOfFeed a scan. A feed needs room for one pointer per slot,
        // since addPointerOnce keeps duplicates out.
        feed->index = index;
        reservePointers(feed->feedingSlots, kModSlotCount);
    }
    // A group has no explicit end: it takes in each entry registered until the next beginGroup, so
    // its members form one unbroken index range.
    if (currentGroup >= 0) {
        ModDestinationGroup& g = groups[currentGroup];
        if (g.first == -1)
            g.first = index;
        g.last = index;
    }
    return index;
}

int ModSourceTable::registerSource(ModSource* feed, const char* name, const char*, int id, ModValueDisplay* display,
                                   int kind) {
    // The second text is accepted but not used.
    return registerSource(feed, name, id, display, kind);
}

// Groups are taken in order, and routingEntries relies on that when it stops at the first unused
// one. Once all three are taken, currentGroup stays -1 and later entries belong to no group.
void ModSourceTable::beginGroup(int layerCount) {
    currentGroup = -1;
    for (int g = 0; g < 3; ++g) {
        if (groups[g].used)
            continue;
        groups[g].used = 1;
        groups[g].layerCount = layerCount;
        groups[g].first = groups[g].last = -1;
        currentGroup = g;
        return;
    }
}

void ModSourceTable::setEntryKind(int id, int kind) {
    const int i = findEntryById(id);
    // Changes the entry's kind, which findEntryByIdIfKindZero tests; the feed's own kind, which
    // maxFeedKindOfModulator reads, stays as it was.
    if (i >= 0)
        entryAt(i)->kind = kind;
}

// ---- routing

bool ModSourceTable::acceptRoutingIndex(int index, int count, int slot, void (ModSourceTable::*clear)(int)) {
    // Shared gate of the two routing setters. A negative index means unroute, done through the
    // given clear method; an index past the end changes nothing. True means the caller should go
    // on and connect.
    if (!validSlot(slot))
        return false;
    if (index < 0) {
        (this->*clear)(slot);
        return false;
    }
    return index < count;
}

void ModSourceTable::setSlotSource(int m, int slot) {
    if (!acceptRoutingIndex(m, modulatorCount(), slot, &ModSourceTable::clearSlotSource))
        return;
    ModOutput* modulator = modulatorAt(m);
    // Choosing the same modulator again leaves the slot's stored values and sums alone.
    if (slots[slot].source == modulator)
        return;
    // The old modulator must drop the slot before the new one records it, or both would push into
    // it. Clearing also detaches the targets, hence the rebuild at the end.
    clearSlotSource(slot);
    slots[slot].source = modulator;
    if (modulator != nullptr)
        modulator->addSlot(this, slot);
    rebuildSlotTargets(slot);
}

void ModSourceTable::clearSlotSource(int slot) {
    if (!validSlot(slot))
        return;
    ModSlot& s = slots[slot];
    // Has to come before detachSlotTargets, which empties the list this walks. The destination
    // itself stays set, so a later setSlotSource can rebuild the targets from it.
    zeroSlotTargets(slot, true);
    if (s.source != nullptr)
        s.source->removeSlot(slot);
    for (float& v : s.voiceValue)
        v = 0.0f;
    s.globalValue = s.lastValue = 0.0f;
    s.source = nullptr;
    detachSlotTargets(slot);
}

void ModSourceTable::setSlotDestination(int e, int slot) {
    if (!acceptRoutingIndex(e, entryCount(), slot, &ModSourceTable::clearSlotDestination))
        return;
    ModSource* feed = feedAt(e);
    if (slots[slot].destination == feed)
        return;
    clearSlotDestination(slot);
    slots[slot].destination = feed;
    if (feed != nullptr) {
        // The feed is marked changed even before a modulator value arrives.
        feed->table = this;
        feed->changed = 1;
    }
    rebuildSlotTargets(slot);
}

void ModSourceTable::clearSlotDestination(int slot) {
    if (!validSlot(slot))
        return;
    ModSlot& s = slots[slot];
    // The sums are zeroed while the target list still reaches the other layers; after detaching
    // they would keep the last modulation.
    zeroSlotTargets(slot, true);
    ModSource* previous = s.destination;
    s.destination = nullptr;
    detachSlotTargets(slot);
    if (previous != nullptr) {
        // Other slots routed to the same feed come back with their next value.
        previous->table = nullptr;
        previous->clearSums();
        // With target and current both at the base, advance returns at once and no old glide is
        // left running.
        previous->baseSlew.target = previous->baseSlew.current = previous->base;
    }
}

void ModSourceTable::rebuildSlotTargets(int slot) {
    ModSlot& s = slots[slot];
    detachSlotTargets(slot);
    if (s.destination == nullptr)
        return;
    // The destination comes first among the targets, and the loop below starts at 1 because
    // routingEntries also puts it first.
    addPointerOnce(s.destination->feedingSlots, &s);
    s.targets.addPointer(s.destination);
    // indexOfFeed answers 0 for an unregistered feed, so the entry found must be checked against
    // the feed itself.
    const int i = indexOfFeed(s.destination);
    if (i < 0 || entryAt(i) == nullptr || entryAt(i)->feed != s.destination)
        return;
    int reached[kMaxSlotTargets];
    const int count = routingEntries(i, s.all, reached, kMaxSlotTargets);
    for (int k = 1; k < count; ++k) {
        ModSource* feed = feedAt(reached[k]);
        s.targets.addPointer(feed);
        addPointerOnce(feed->feedingSlots, &s);
    }
}

int ModSourceTable::routingEntries(int i, int all, int* out, int capacity) const {
    if (capacity < 1 || i < 0 || i >= entryCount())
        return 0;
    int count = 0;
    out[count++] = i;
    if (i == 0 || !all)
        return count;
    const ModDestinationGroup* group = nullptr;
    for (const ModDestinationGroup& g : groups) {
        if (!g.used)
            return count;
        if (g.first <= i && i <= g.last) {
            group = &g;
            break;
        }
    }
    if (group == nullptr)
        return count;
    const int n = group->layerCount;
    const int span = group->last - group->first + 1;
    // Fewer entries than layers would make the block length 0 and the remainder below a division
    // by zero.
    if (n < 1 || span < n)
        return count;
    const int block = span / n;
    const int offset = (i - group->first) % block;
    for (int k = 0; k < n && count < capacity; ++k) {
        const int j = group->first + offset + k * block;
        // Entry i is already in the list, and entries without a feed are dropped so that callers
        // can use the result without a null test.
        if (j >= entryCount() || j == i || feedAt(j) == nullptr)
            continue;
        out[count++] = j;
    }
    return count;
}

void ModSourceTable::setSlotAmount(int slot, float v) {
    // Contributions already stored keep the old amount until the modulator pushes again.
    if (validSlot(slot))
        slots[slot].amount = clamp01(v);
}

// Kept as a float, but setSlotValue treats it as a switch: values above 0.5 invert, and exactly
// 0.5 does not.
void ModSourceTable::setSlotInvert(int slot, float v) {
    if (validSlot(slot))
        slots[slot].invert = clamp01(v);
}

void ModSourceTable::setSlotMuted(int slot, int on) {
    if (!validSlot(slot) || slots[slot].muted == on)
        return;
    slots[slot].muted = on;
    // This clears the whole sums, including what other slots added. For a given voice they are
    // rebuilt from stored values when a slot feeding the target is next pushed.
    if (slots[slot].destination != nullptr)
        zeroSlotTargets(slot, true);
}

void ModSourceTable::setSlotAll(int slot, int on) {
    if (!validSlot(slot) || slots[slot].all == on)
        return;
    // The other layers are cleared while they are still targets, since the rebuild drops them and
    // nothing from this slot would correct their sums. The destination keeps its value.
    if (!on)
        zeroSlotTargets(slot, false);
    slots[slot].all = on;
    rebuildSlotTargets(slot);
}

void ModSourceTable::applyDamping(ModSlot& s, float c0) {
    int damped = 0;
    float g = 0.0f, w = 0.0f;
    stepsOfCoefficient(c0, damped, g, w);
    s.damped = damped;
    // At c = 1 the raw step is 1e-8, which float addition to a value near 1 rounds away, so the
    // ramp would stand still without this floor.
    g = std::max(1e-6f, g);
    w = std::max(1e-6f, w);
    for (int k = 0; k <= kModVoiceCount; ++k) {
        SlewRamp& r = s.slews[k];
        // Ramp 0 serves the whole part and ramps 1 to 64 serve voices 0 to 63, matching the voice
        // + 1 indexing in setSlotValue.
        r.baseStep = k == 0 ? g : w;
        r.step = r.divideStep ? r.baseStep / r.divisor : r.baseStep;
    }
}

void ModSourceTable::setSlotDamping(int slot, float v) {
    if (validSlot(slot))
        applyDamping(slots[slot], dampingCoefficient(v));
}

// ---- values

void ModSourceTable::setSlotValue(int slot, int voice, int hold, float position) {
    if (!validSlot(slot) || voice < -1 || voice >= kModVoiceCount)
        return;
    ModSlot& s = slots[slot];
    const int polarity = s.source != nullptr ? s.source->polarity : 0;
    // A muted or unrouted slot stores nothing, so a value pushed meanwhile is lost rather than
    // kept for later.
    if (s.muted || s.destination == nullptr)
        return;
    float e = 0.0f;
    // With hold set, as advanceSlews calls it, position is ignored and the stored values stay; the
    // call just moves the ramp and refreshes the sums.
    if (!hold) {
        e = slotModulationValue(polarity, s.invert > 0.5f, s.amount, position);
        if (voice >= 0)
            s.voiceValue[voice] = e;
        else
            s.globalValue = e;
        s.lastValue = e;
    }
    s.changed = 1;
    const int targetCount = s.targets.count();
    for (int t = 0; t < targetCount; ++t) {
        ModSource* feed = static_cast<ModSource*>(s.targets.at(t));
        // Each sum is added up from nothing rather than adjusted by the change, so rounding errors
        // can't build up over many pushes.
        float sum = 0.0f;
        const int feeding = feed->feedingSlots.count();
        for (int f = 0; f < feeding; ++f) {
            ModSlot* other = static_cast<ModSlot*>(feed->feedingSlots.at(f));
            // Slots lacking a source or destination, and muted ones, may still be linked to the
            // feed but add nothing.
            if (other->source == nullptr || other->destination == nullptr || other->muted)
                continue;
            float contribution = voice >= 0 ? other->voiceValue[voice] : other->globalValue;
            if (other == &s && s.damped) {
                SlewRamp& r = s.slews[voice + 1];
                if (!hold)
                    r.setTarget(e);
                r.advance();
                contribution = r.current;
                // Marked for voice ramps alone; advanceSlews checks the single global ramp of a
                // damped slot on each call anyway.
                if (voice >= 0)
                    slewsMoving = 1;
            }
            sum += contribution;
        }
        if (voice >= 0) {
            feed->voiceSum[voice] = sum;
            feed->lastVoiceSum = sum;
        } else {
            feed->globalSum = sum;
        }
        feed->changed = 1;
    }
}

void ModSourceTable::advanceSlews() {
    // Voice ramps run while any slot still has one moving. The mark is taken
    // over all slots: a slot whose ramps have settled must not stop the
    // ramps of the slots after it, whose modulators may not push again.
    const int voicesMoving = slewsMoving;
    // setSlotValue raises slewsMoving during the loop, but the assignment at the end decides: it
    // stays set if this pass found an unsettled voice ramp. When it is clear, the next pass skips
    // the 64 checks per slot.
    int moving = 0;
    for (int slot = 0; slot < kModSlotCount; ++slot) {
        ModSlot& s = slots[slot];
        if (s.source == nullptr || s.destination == nullptr || !s.damped)
            continue;
        if (voicesMoving) {
            for (int v = 0; v < kModVoiceCount; ++v) {
                // A ramp stops being advanced once within 0.001 of its target, so it may rest
                // slightly off: target 0.5 can leave it at 0.4995.
                if (!s.slews[v + 1].settled()) {
                    setSlotValue(slot, v, 1, 0.0f);
                    moving = 1;
                }
            }
        }
        if (!s.slews[0].settled())
            setSlotValue(slot, -1, 1, 0.0f);
    }
    slewsMoving = moving;
}

void ModSourceTable::setBaseById(int id, float v) {
    // Id 0 is refused along with negative ids, although findEntryById would accept both.
    if (id <= 0)
        return;
    ModSource* feed = feedById(id);
    if (feed == nullptr)
        return;
    feed->base = clamp01(v);
    feed->changed = 1;
}

void ModSourceTable::clearAllFeeds() {
    for (int i = 0; i < entryCount(); ++i) {
        ModSource* feed = feedAt(i);
        // The slots keep their stored values, so later pushes bring the sums back.
        if (feed != nullptr)
            feed->clearSums();
    }
}

void ModSourceTable::addRamp(ModOutput* modulator, int steps, float finalValue) {
    // When kMaxRamps are already running the new ramp is dropped without notice.
    if (modulator == nullptr || rampCount >= kMaxRamps)
        return;
    // A ramp of no steps would divide by zero: it takes its final value at the next advance.
    if (steps < 1)
        steps = 1;
    ModRamp& r = ramps[rampCount++];
    r.modulator = modulator;
    // The ramp starts from the modulator's present value: from 0.2 to 0.8 in 4 steps gives 0.15
    // per step. Steps use the same unit as elapsed in advanceRamps.
    r.increment = (finalValue - modulator->value) / static_cast<float>(steps);
    r.remaining = steps;
    r.finalValue = finalValue;
}

void ModSourceTable::advanceRamps(int elapsed) {
    int i = 0;
    while (i < rampCount) {
        ModRamp& r = ramps[i];
        // With 100 steps left and calls of 64, the first adds 64 increments and leaves 36; the
        // second goes below zero and lands on the final value. Setting it directly avoids
        // overshoot and summed rounding.
        r.remaining -= elapsed;
        if (r.remaining > 0) {
            r.modulator->setValue(-1, r.modulator->value + r.increment * static_cast<float>(elapsed));
            ++i;
            continue;
        }
        r.modulator->setValue(-1, r.finalValue);
        // The later ramps slide down one place, so i is not increased and the ramp now at this
        // index gets its turn in the same call.
        for (int k = i + 1; k < rampCount; ++k)
            ramps[k - 1] = ramps[k];
        --rampCount;
    }
}

// ---- queries

ModDestinationEntry* ModSourceTable::entryAt(int i) const {
    return static_cast<ModDestinationEntry*>(entries.at(i));
}

ModOutput* ModSourceTable::modulatorAt(int i) const {
    if (i < 0 || i >= modulators.count())
        return nullptr;
    ModOutput* m = nullptr;
    std::memcpy(&m, modulators.itemRef(i), sizeof m);
    return m;
}

const char* ModSourceTable::getSourceName(int i) const {
    return modulatorNames.textAt(i);
}

int ModSourceTable::modulatorPolarity(int i) const {
    const ModOutput* m = modulatorAt(i);
    return m != nullptr ? m->polarity : 0;
}

int ModSourceTable::indexOfModulator(const ModOutput* modulator) const {
    const int i = modulators.indexOfPointer(modulator);
    // A modulator not in the list gives 0, the same as the first one, so callers can't tell a miss
    // from the result.
    return i >= 0 ? i : 0;
}

int ModSourceTable::findModulatorByName(const char* name) const {
    for (int i = 0; i < modulatorNames.count(); ++i)
        if (std::strcmp(modulatorNames.textAt(i), name) == 0)
            return i;
    return 0;
}

const char* ModSourceTable::getEntryName(int i) const {
    const ModDestinationEntry* e = entryAt(i);
    return e != nullptr ? e->name.text() : "";
}

int ModSourceTable::getEntryId(int i) const {
    const ModDestinationEntry* e = entryAt(i);
    return e != nullptr ? e->id : -1;
}

ModSource* ModSourceTable::feedAt(int i) const {
    const ModDestinationEntry* e = entryAt(i);
    return e != nullptr ? e->feed : nullptr;
}

ModSource* ModSourceTable::feedById(int id) const {
    return feedAt(findEntryById(id));
}

// Ids from 0 up use the table filled by registerSource; negative ids are not in it and need a
// scan. Both ways find the entry registered first.
int ModSourceTable::findEntryById(int id) const {
    if (id >= 0)
        return static_cast<size_t>(id) < entryOfId_.size() ? entryOfId_[static_cast<size_t>(id)] : -1;
    for (int i = 0; i < entryCount(); ++i)
        if (entryAt(i)->id == id)
            return i;
    return -1;
}

int ModSourceTable::findEntryByIdIfKindZero(int id) const {
    const int i = findEntryById(id);
    return i >= 0 && entryAt(i)->kind == 0 ? i : -1;
}

int ModSourceTable::findEntryByName(const char* name, int zeroWhenMissing) const {
    for (int i = 0; i < entryCount(); ++i)
        if (std::strcmp(entryAt(i)->name.text(), name) == 0)
            return i;
    return zeroWhenMissing ? 0 : -1;
}

int ModSourceTable::indexOfFeed(const ModSource* feed) const {
    // Null and unregistered feeds answer 0, a valid index. Callers that care compare the feed of
    // that entry with their own.
    if (feed == nullptr)
        return 0;
    if (feed->index >= 0)
        return feed->index;
    for (int i = 0; i < entryCount(); ++i)
        if (entryAt(i)->feed == feed)
            return i;
    return 0;
}

ModOutput* ModSourceTable::slotSource(int slot) const {
    return validSlot(slot) ? slots[slot].source : nullptr;
}

ModSource* ModSourceTable::slotDestination(int slot) const {
    return validSlot(slot) ? slots[slot].destination : nullptr;
}

int ModSourceTable::slotHasSource(int slot) const {
    return validSlot(slot) && slots[slot].source != nullptr ? 1 : 0;
}

int ModSourceTable::slotDestinationId(int slot) const {
    const ModSource* d = slotDestination(slot);
    if (d == nullptr)
        return 0;
    const ModDestinationEntry* e = entryAt(indexOfFeed(d));
    // The comparison keeps entry 0 from lending its id to an unregistered feed.
    return e != nullptr && e->feed == d ? e->id : 0;
}

float ModSourceTable::slotDestinationBase(int slot) const {
    const ModSource* d = slotDestination(slot);
    return d != nullptr ? d->base : 1.0f;
}

int ModSourceTable::slotDestinationName(int slot, SimpleString& text) const {
    const ModSource* d = slotDestination(slot);
    const ModDestinationEntry* e = d != nullptr ? entryAt(indexOfFeed(d)) : nullptr;
    // Guards against the 0 that indexOfFeed gives on a miss, which would show the name of entry 0.
    if (e == nullptr || e->feed != d) {
        text.assign("unused");
        return 0;
    }
    text.assign(e->name.text());
    return 1;
}

ModSource* ModSourceTable::slotTargetAt(int n, int slot) const {
    return validSlot(slot) ? static_cast<ModSource*>(slots[slot].targets.at(n)) : nullptr;
}

void ModSourceTable::getSlotSettings(int slot, int& muted, int& damped, float& invert, float& amount, int& all) const {
    if (!validSlot(slot))
        return;
    const ModSlot& s = slots[slot];
    muted = s.muted;
    damped = s.damped;
    invert = s.invert;
    amount = s.amount;
    all = s.all;
}

int ModSourceTable::getSlotRange(int slot, float& low, float& high, float& last) const {
    // An invalid slot also returns 1, with low, high and last left as the caller set them.
    if (!validSlot(slot))
        return 1;
    const ModSlot& s = slots[slot];
    last = s.lastValue;
    if (s.source != nullptr && s.destination != nullptr) {
        const float h = signedAmount(s);
        // An amount of 0.3 gives -0.3..0.3 for a nonzero polarity and 0..0.3 for polarity 0; a
        // negative one puts high below low.
        low = s.source->polarity != 0 ? -h : 0.0f;
        high = h;
    } else {
        low = high = s.lastValue;
    }
    return 1;
}

int ModSourceTable::findSlotOfEntry(int id, int n, int* count, int activeOnly) const {
    const int e = findEntryById(id);
    int found = 0, result = -1;
    if (e >= 0) {
        const ModSource* feed = feedAt(e);
        for (int slot = 0; slot < kModSlotCount; ++slot) {
            if (slots[slot].destination != feed || (activeOnly && slots[slot].source == nullptr))
                continue;
            // n counts matches from 0. The loop runs on after the hit because count reports the
            // total number of matches.
            if (found == n)
                result = slot;
            ++found;
        }
    }
    if (count != nullptr)
        *count = found;
    return result;
}

int ModSourceTable::findSlotOfSource(const ModSource* feed, int& slot) const {
    for (int k = 0; k < kModSlotCount; ++k) {
        const ModSlot& s = slots[k];
        if (s.source == nullptr || s.muted)
            continue;
        // A null feed asks for a slot that has a source but no destination yet. When nothing
        // matches, slot is left unwritten.
        const bool match = feed != nullptr ? (s.destination == feed || (s.all && s.hasTarget(feed)))
                                           : s.destination == nullptr;
        if (match) {
            slot = k;
            return 1;
        }
    }
    return 0;
}

int ModSourceTable::findSlotOfFeed(const ModSource* feed, int& slot) const {
    for (int k = 0; k < kModSlotCount; ++k) {
        const ModSlot& s = slots[k];
        // Unlike findSlotOfSource, this also accepts muted slots and slots without a source.
        const bool match = feed != nullptr ? (s.destination == feed || (s.all && s.hasTarget(feed)))
                                           : s.destination == nullptr;
        if (match) {
            slot = k;
            return 1;
        }
    }
    return 0;
}

int ModSourceTable::isSourceInUse(const ModOutput* modulator) const {
    // Muted slots count as use, since the routing still exists.
    for (const ModSlot& s : slots)
        if (s.source == modulator && s.destination != nullptr)
            return 1;
    return 0;
}

int ModSourceTable::maxFeedKindOfModulator(const ModOutput* modulator, int& kind) const {
    int found = 0, best = 0;
    for (const ModSlot& s : slots) {
        if (s.source != modulator || s.destination == nullptr)
            continue;
        found = 1;
        // best starts at 0, so negative kinds are reported as 0; the return value tells whether a
        // routed slot was found.
        best = std::max(best, s.destination->kind);
    }
    kind = best;
    return found;
}

int ModSourceTable::slotTargetsContain(int slot, const ModSource* feed) const {
    return validSlot(slot) && slots[slot].hasTarget(feed) ? 1 : 0;
}

void ModSourceTable::zeroSlotTargets(int slot, bool includeDestination) {
    if (!validSlot(slot))
        return;
    ModSlot& s = slots[slot];
    for (int t = 0; t < s.targets.count(); ++t) {
        ModSource* feed = static_cast<ModSource*>(s.targets.at(t));
        if (feed != nullptr && (includeDestination || feed != s.destination))
            feed->clearSums();
    }
}

void ModSourceTable::detachSlotTargets(int slot) {
    if (!validSlot(slot))
        return;
    ModSlot& s = slots[slot];
    for (int t = 0; t < s.targets.count(); ++t) {
        ModSource* feed = static_cast<ModSource*>(s.targets.at(t));
        if (feed != nullptr)
            removePointer(feed->feedingSlots, &s);
    }
    // Emptied last, because the loop above needs the list to find the feeds that point back to
    // this slot.
    s.targets.clear();
}

int ModSourceTable::findFreeSlot(int start) const {
    // A negative start takes the lowest free slot; otherwise the search goes downwards from start,
    // so slots above it are not considered. A start of 100 begins at 47. Free means without a
    // source, even if a destination is set.
    if (start < 0) {
        for (int k = 0; k < kModSlotCount; ++k)
            if (slots[k].source == nullptr)
                return k;
        return -1;
    }
    for (int k = std::min(start, kModSlotCount - 1); k >= 0; --k)
        if (slots[k].source == nullptr)
            return k;
    return -1;
}

void ModSourceTable::listSlotsWithoutSource(IntArray& out) const {
    for (int k = 0; k < kModSlotCount; ++k)
        if (slots[k].source == nullptr)
            out.add(k);
}

// ---- texts

void ModSourceTable::describeModulatorValue(const ModOutput* modulator, char* text, float position) const {
    for (int k = 0; k < kModSlotCount; ++k) {
        // The first slot fed by the modulator speaks for it; if there is none, text is left as it
        // was.
        if (slots[k].source == modulator) {
            describeSlotValue(k, text, position);
            return;
        }
    }
}

void ModSourceTable::describeSlotValue(int slot, char* text, float position) const {
    if (!validSlot(slot))
        return;
    const ModSlot& s = slots[slot];
    if (s.source == nullptr || s.destination == nullptr)
        return;
    const int entry = indexOfFeed(s.destination);
    const ModDestinationEntry* e = entryAt(entry);
    // -1 stands for a destination without an entry of its own and leads to the plain percentage
    // text.
    describeRoutingValue(e != nullptr && e->feed == s.destination ? entry : -1, s.destination->base, signedAmount(s),
                         s.source->polarity, text, position);
}

void ModSourceTable::describeRoutingValue(int entry, float base, float signedAmount, int polarity, char* text,
                                          float position) const {
    const float l = clamp01(position);
    const ModDestinationEntry* e = entry >= 0 ? entryAt(entry) : nullptr;
    if (e == nullptr || e->display == nullptr) {
        formatFixedDecimals(text, 2, l * 100.0f);
        return;
    }
    // With base 0.5 and amount 0.2, position 0.75 shows 0.6 for a nonzero polarity (range
    // 0.3..0.7) and 0.65 for polarity 0 (range 0.5..0.7). The result is clamped before the display
    // gets it.
    const float low = polarity != 0 ? base - signedAmount : base;
    const float high = base + signedAmount;
    e->display->writeValueText(e->id, clamp01(low + l * (high - low)), text);
}

// ---- slot attributes

void ModSourceTable::writeSlotXml(XmlElement& element, int slot, const char* prefix) const {
    if (!validSlot(slot))
        return;
    const ModSlot& s = slots[slot];
    // 0 is written both for no source and for the first modulator.
    element.writeSuffixedIntAttribute(prefix, "sID", s.source != nullptr ? indexOfModulator(s.source) : 0);
    element.writeSuffixedIntAttribute(prefix, "kind", 0);
    element.writeSuffixedIntAttribute(prefix, "dmp", s.damped ? 1 : 0);
    element.writeSuffixedIntAttribute(prefix, "mt", s.muted);
    element.writeSuffixedFloatAttribute(prefix, "lo", s.invert);
    element.writeSuffixedFloatAttribute(prefix, "hi", s.amount);
    element.writeSuffixedIntAttribute(prefix, "all", s.all);
}

void ModSourceTable::readSlotXml(const XmlElement& element, int slot, const char* prefix) {
    if (!validSlot(slot))
        return;
    ModSlot& s = slots[slot];
    // Attributes the element lacks leave their settings as they are.
    int value = 0;
    float f = 0.0f;
    // The source number and kind are read but not applied, so the slot's routing is unchanged by
    // this method.
    element.getSuffixedIntAttribute(prefix, "sID", value);
    element.getSuffixedIntAttribute(prefix, "kind", value);
    // A stored 1 gives 0.25 + 0.4 = 0.65, the coefficient of a damping setting of 1.
    if (element.getSuffixedIntAttribute(prefix, "dmp", value))
        applyDamping(s, value != 0 ? 0.25f * static_cast<float>(value) + 0.4f : 0.0f);
    // The sums are cleared just when the mute state changes, so reading the same state again
    // doesn't interrupt running modulation.
    if (element.getSuffixedIntAttribute(prefix, "mt", value) && value != s.muted) {
        s.muted = value;
        if (s.destination != nullptr)
            zeroSlotTargets(slot, true);
    }
    // A value that is not a number (hex floats can spell one) keeps the setting.
    if (element.getSuffixedFloatAttribute(prefix, "lo", f) && !std::isnan(f))
        s.invert = clamp01(f);
    if (element.getSuffixedFloatAttribute(prefix, "hi", f) && !std::isnan(f))
        s.amount = clamp01(f);
    // The target list follows the new flag at the next rebuildSlotTargets, for instance when a
    // source or destination is set.
    if (element.getSuffixedIntAttribute(prefix, "all", value))
        s.all = value;
}
