// The part engine's modulation rows: the row <-> parameter mapping, the
// editor's questions about a parameter's modulation, and the routings it
// makes and clears by dragging sources onto knobs.
#include "SynthEngine.h"

#include "ControllerSources.h"
#include "EngineObservers.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "SoundGenerator.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "SynthLayer.h"
#include "ValueConversions.h"

namespace {

constexpr int kRowSourcePlace = 0;
constexpr int kRowTargetPlace = 1;
constexpr int kRandomSources = 4;
constexpr int kBiasSources = 8;
// Layer filter-module places 1, 2 (the controller pairs), 4 (cleared with
// the pairs), the cutoff (3) and the filter-envelope depth (8).
constexpr int kFilterModulePlace1 = PartLayout::kFilterModuleOffset + 1;
constexpr int kFilterModulePlace4 = PartLayout::kFilterModuleOffset + 4;
constexpr int kCutoffPlace = PartLayout::kFilterModuleOffset + 3;
constexpr int kEnvelopeDepthPlace = PartLayout::kFilterModuleOffset + 8;
// These two ids stand for a layer's controller pair instead of a parameter, so they are tested
// before an id is used as an index.
constexpr int kLayer1Controller = -1000;
constexpr int kLayer2Controller = -999;
// The first row a parameter below the matrix can name.
constexpr int kRowMappingStart = PartLayout::kMatrixFirst - PartLayout::kMatrixRowSize + 1;

// The editor's source kinds.
enum SourceKind {
    kKindLfo = 0, kKindModEnvelope = 1, kKindVelocity = 2, kKindWheel = 3, kKindKey = 4, kKindRandom = 5,
    // kKindController and kKindPosition are bases of open ranges: sourceKindOf adds a controller
    // output's index to the first, and assignModulation subtracts the second to get a position in
    // the source list.
    kKindAlternate = 6, kKindSteps = 7, kKindConstant = 8, kKindBias = 9, kKindSceneSelector = 10,
    kKindController = 11, kKindFourPointEnvelope = 211, kKindPosition = 10001
};

int rowPlace(int r, int place)
{
    return PartLayout::kMatrixFirst + PartLayout::kMatrixRowSize * r + place;
}

} // namespace

// Each parameter of a row maps to that row: with rows of 4 places, the matrix's parameter 9 gives
// 9 / 4 = row 2. Parameters below the matrix give row 0 and those past its end give the last row,
// so the result is usable as a row index but does not prove that p lies in the matrix.
int SynthEngine::modRowOfParameter(int p)
{
    if (p < kRowMappingStart)
        return 0;
    const int r = (p - PartLayout::kMatrixFirst) / PartLayout::kMatrixRowSize;
    return r < PartLayout::kMatrixRows - 1 ? r : PartLayout::kMatrixRows - 1;
}

int SynthEngine::parameterOfModRow(int r)
{
    if (r < 0)
        return PartLayout::kMatrixFirst;
    // The way back from modRowOfParameter: the row's first place, which holds its source, with r
    // held inside the matrix at both ends.
    return rowPlace(r < PartLayout::kMatrixRows - 1 ? r : PartLayout::kMatrixRows - 1, 0);
}

int SynthEngine::getControllerParameterPair(int id, int& first, int& second)
{
    if (id == kLayer1Controller || id == kLayer2Controller) {
        first = PartLayout::layerPlaceIndex(id == kLayer1Controller ? 0 : 1, kFilterModulePlace1);
        second = first + 1;
    } else {
        first = id + 2;
        second = id + 3;
    }
    return 1;
}

// ---- the rows as published

int SynthEngine::rowSource(int r)
{
    // The stored step is one more than the position, because step 0 marks an empty row. Step 3
    // gives position 2; step 0, or a step past the end of the source list, gives -1.
    const int position = parameterValueToIndex(getParameterValue(rowPlace(r, kRowSourcePlace))) - 1;
    return position < modTable_->modulatorCount() ? position : -1;
}

int SynthEngine::rowTarget(int r)
{
    const int entry = parameterValueToIndex(getParameterValue(rowPlace(r, kRowTargetPlace))) - 1;
    return entry < modTable_->entryCount() ? entry : -1;
}

// Finds the n-th row, counted from 0, that targets entry t. If rows 1, 4 and 6 do, n = 1 returns 4
// and n = 5 returns -1. The loop runs on after a match because count must report the total, 3 in
// both cases. Rows without a source are counted too.
int SynthEngine::findRowOfEntry(int t, int n, int* count)
{
    int found = 0, row = -1;
    // rowTarget answers -1 for an empty row, so without this test an unknown entry of -1 would
    // match the empty rows.
    if (t >= 0)
        for (int r = 0; r < PartLayout::kMatrixRows; ++r) {
            if (rowTarget(r) != t)
                continue;
            if (found == n)
                row = r;
            ++found;
        }
    if (count != nullptr)
        *count = found;
    return row;
}

int SynthEngine::firstFreeRow()
{
    for (int r = 0; r < PartLayout::kMatrixRows; ++r)
        if (rowSource(r) < 0)
            return r;
    return -1;
}

int SynthEngine::isSourceRouted(const ModOutput* source)
{
    const int position = modTable_->indexOfModulator(source);
    // Reading the position back proves that it belongs to this source before the rows are compared
    // with it.
    if (modTable_->modulatorAt(position) != source)
        return 0;
    for (int r = 0; r < PartLayout::kMatrixRows; ++r)
        if (rowSource(r) == position && rowTarget(r) >= 0)
            return 1;
    return 0;
}

int SynthEngine::firstFreeOf(ModOutput* const* group, int count)
{
    for (int i = 0; i < count; ++i)
        if (!isSourceRouted(group[i]))
            return i;
    return -1;
}

int SynthEngine::firstFreeRandomSource()
{
    // The index returned counts from kRandom, and assignModulation adds it to kRandom again, so
    // these four must stay consecutive and in this order.
    ModOutput* const group[kRandomSources] = {&groupB_[kRandom], &groupB_[kRandom2], &groupB_[kRandom3],
                                              &groupB_[kRandom4]};
    return firstFreeOf(group, kRandomSources);
}

int SynthEngine::firstFreeLfo()
{
    ModOutput* group[kLfoCount];
    for (int i = 0; i < kLfoCount; ++i)
        group[i] = &lfos_[i]->output;
    return firstFreeOf(group, kLfoCount);
}

int SynthEngine::firstFreeModEnvelope()
{
    ModOutput* group[kModEnvelopeCount];
    // Offers only the envelopes in use, capped at the size of the array. With none in use the
    // answer is -1.
    const int count = modEnvelopeCount_ < kModEnvelopeCount ? modEnvelopeCount_ : kModEnvelopeCount;
    for (int i = 0; i < count; ++i)
        group[i] = &groupA_[kModEnvelope1 + i];
    return firstFreeOf(group, count);
}

int SynthEngine::isFourPointEnvelope(int p)
{
    // Only an envelope's base parameter is recognised; other parameters give 0, just as an
    // envelope with another number of points does.
    for (int e = 0; e < kModEnvelopeCount; ++e)
        if (modEnvelopeBaseParameter(e) == p)
            return modEnvelopeShapes_[e]->count() == 4 ? 1 : 0;
    return 0;
}

// ---- queries

float SynthEngine::getModulationInfo(int p, int& isTarget, int& isModulated)
{
    // Both answers are cleared first, so a parameter that the table does not know leaves them at
    // 0.
    isTarget = 0;
    isModulated = 0;
    const int entry = modTable_->findEntryById(p);
    if (entry < 0)
        return 0.0f;
    // A row that targets the entry is enough here, with or without a source. isTarget is narrower
    // and asks for an entry of kind zero.
    isModulated = findRowOfEntry(entry, 0, nullptr) >= 0 ? 1 : 0;
    isTarget = modTable_->findEntryByIdIfKindZero(p) >= 0 ? 1 : 0;
    return modFeedValue(modTable_->feedAt(entry));
}

// Takes the step as a row stores it, so n is one above the list position. Kind 0 numbers the LFOs.
// Kind 1 numbers the envelopes: 0 and 1 are a layer's own two, without telling which layer, and 2
// upward are the modulation envelopes. Kind is already 1 while the envelopes are searched, so read
// kind and number only when 1 is returned.
int SynthEngine::identifySource(int n, int& kind, int& number)
{
    const ModOutput* source = modTable_->modulatorAt(n - 1);
    if (source == nullptr)
        return 0;
    for (int i = 0; i < kLfoCount; ++i)
        if (source == &lfos_[i]->output) {
            kind = 0;
            number = i;
            return 1;
        }
    kind = 1;
    for (auto& l : layers_) {
        if (source == l->filterEnvelopeSource.get()) {
            number = 0;
            return 1;
        }
        if (source == &l->envelopeSource) {
            number = 1;
            return 1;
        }
    }
    for (int i = 0; i < kModEnvelopeCount; ++i)
        if (source == getModEnvelopeSource(i)) {
            number = i + 2;
            return 1;
        }
    return 0;
}

int SynthEngine::sourceKindOf(int position, int& sourceFirst)
{
    // Only LFOs and modulation envelopes have a parameter block of their own to report; for other
    // sources this default stays.
    sourceFirst = PartLayout::kLfoFirst;
    const ModOutput* source = modTable_->modulatorAt(position);
    if (source == nullptr)
        return -1;
    for (int i = 0; i < kLfoCount; ++i)
        if (source == &lfos_[i]->output) {
            sourceFirst = PartLayout::kLfoFirst + PartLayout::kLfoSize * i;
            return kKindLfo;
        }
    for (int i = 0; i < kModEnvelopeCount; ++i)
        if (source == &groupA_[kModEnvelope1 + i]) {
            sourceFirst = modEnvelopeBaseParameter(i);
            return modEnvelopeShapes_[i]->count() == 4 ? kKindFourPointEnvelope : kKindModEnvelope;
        }
    // A group covers neighbouring elements of one array, so reordering the source indices can move
    // a source to another kind.
    struct Group { const ModOutput* first; int count; int kind; };
    const Group groups[] = {
        {&groupA_[kVelocity], 1, kKindVelocity},       {&groupA_[kKey], 1, kKindKey},
        {&groupB_[kRandom], 5, kKindRandom},           {&groupB_[kAlternate], 2, kKindAlternate},
        {&groupA_[kThreeStep], 2, kKindSteps},         {&groupA_[kConstant], 2, kKindConstant},
        {&groupB_[kBias1], kBiasSources, kKindBias},   {&groupA_[kSceneSelector], 1, kKindSceneSelector},
        {&controllerSources_->outputs[0], ControllerSources::kCount - 1, kKindController},
    };
    for (const Group& g : groups)
        if (source >= g.first && source < g.first + g.count)
            return g.kind == kKindController ? kKindController + static_cast<int>(source - g.first) : g.kind;
    return kKindController;
}

int SynthEngine::describeTargetModulation(int p, int& kind, int& sourceFirst, int& rowFirst, int routing,
                                          int& routingCount, SimpleString* name)
{
    kind = kKindController;
    sourceFirst = PartLayout::kLfoFirst;
    // Fills routingCount even when the routing asked for does not exist. In that case rowFirst and
    // the name are left as they were.
    const int row = findRowOfEntry(modTable_->findEntryById(p), routing, &routingCount);
    if (row < 0)
        return 0;
    rowFirst = rowPlace(row, 0);
    const int position = rowSource(row);
    const int sourceKind = sourceKindOf(position, sourceFirst);
    kind = sourceKind < 0 ? kKindController : sourceKind;
    if (name != nullptr)
        name->assign(position >= 0 ? modTable_->getSourceName(position) : "");
    return 1;
}

// ---- edits

void SynthEngine::writeStep(int index, int step)
{
    setParameter(index, 0, 0, indexToParameterValue(step));
}

// Returns 0 when no routing is made, 1 when one is, and 2 when one is made although the LFOs,
// envelopes or bias sources were all routed already and the first had to be shared.
int SynthEngine::assignModulation(int p, int kind, int& sourceFirst, int& rowFirst)
{
    const bool envelope = kind == kKindModEnvelope || kind == kKindFourPointEnvelope;
    // An envelope dropped on a layer's cutoff sets that layer's own filter-envelope depth to 0, so
    // the two do not act on the cutoff together.
    if (envelope)
        for (int l = 0; l < kLayerCount; ++l)
            if (p == PartLayout::layerPlaceIndex(l, kCutoffPlace))
                setParameterAndNotifyHooks(PartLayout::layerPlaceIndex(l, kEnvelopeDepthPlace), 0, 0, 0.0f);
    const int row = firstFreeRow();
    if (row < 0)
        return 0;
    sourceFirst = PartLayout::kLfoFirst;

    auto positionOf = [this](const ModOutput& source) { return modTable_->indexOfModulator(&source); };
    int position = -1;
    bool exhausted = false;
    // Turns "none free" into the first source and records it in exhausted for the return value.
    auto firstOf = [&exhausted](int free) {
        exhausted = free < 0;
        return free < 0 ? 0 : free;
    };
    if (kind >= kKindPosition) {
        // The kind itself carries the list position: 10004 means position 3.
        position = kind - kKindPosition;
    } else if (kind == kKindLfo) {
        const int lfo = firstOf(firstFreeLfo());
        position = positionOf(lfos_[lfo]->output);
        sourceFirst = PartLayout::kLfoFirst + PartLayout::kLfoSize * lfo;
    } else if (envelope) {
        const int e = firstOf(firstFreeModEnvelope());
        position = positionOf(groupA_[kModEnvelope1 + e]);
        sourceFirst = modEnvelopeBaseParameter(e);
    } else if (kind == kKindRandom) {
        // Does not go through firstOf, so sharing the first random source is reported as 1 and not
        // as 2.
        const int free = firstFreeRandomSource();
        position = positionOf(groupB_[kRandom + (free < 0 ? 0 : free)]);
    } else if (kind == kKindBias) {
        ModOutput* group[kBiasSources];
        for (int i = 0; i < kBiasSources; ++i)
            group[i] = &groupB_[kBias1 + i];
        position = positionOf(groupB_[kBias1 + firstOf(firstFreeOf(group, kBiasSources))]);
    } else {
        const ModOutput* fixed = nullptr;
        switch (kind) {
        case kKindVelocity: fixed = &groupA_[kVelocity]; break;
        case kKindWheel: fixed = &controllerSources_->outputs[ControllerSources::kWheel]; break;
        case kKindKey: fixed = &groupA_[kKey]; break;
        case kKindAlternate: fixed = &groupB_[kAlternate]; break;
        case kKindSteps: fixed = &groupA_[kThreeStep]; break;
        case kKindConstant: fixed = &groupA_[kConstant]; break;
        default: break;
        }
        if (fixed != nullptr)
            position = positionOf(*fixed);
        else
            position = positionOf(controllerSources_->outputs[ControllerSources::kWheel]) + kind - kKindController;
    }
    // A kind that names no source of the list makes no routing rather than
    // storing a step that points outside the list.
    if (position < 0 || position >= modTable_->modulatorCount())
        return 0;
    // One is added because step 0 means empty; rowSource and rowTarget take it off again.
    writeStep(rowPlace(row, kRowSourcePlace), position + 1);
    writeStep(rowPlace(row, kRowTargetPlace), modTable_->findEntryById(p) + 1);
    rowFirst = rowPlace(row, 0);
    const bool grouped = kind == kKindLfo || envelope || kind == kKindBias;
    return grouped && exhausted ? 2 : 1;
}

int SynthEngine::clearModulation(int p)
{
    if (p == kLayer1Controller || p == kLayer2Controller) {
        // For a layer's controller pair, one filter-module place is zeroed and the matrix rows
        // stay as they are.
        setParameter(PartLayout::layerPlaceIndex(p == kLayer1Controller ? 0 : 1, kFilterModulePlace4), 0, 0, 0.0f);
        return 1;
    }
    if (p < kRowMappingStart)
        return 1;
    // Only the matrix's own rows: a parameter past the last row names none.
    const int r = (p - PartLayout::kMatrixFirst) / PartLayout::kMatrixRowSize;
    if (r >= PartLayout::kMatrixRows)
        return 1;
    // With both steps at 0 the row is free again for firstFreeRow. Later rows keep their places,
    // so row numbers held elsewhere stay valid.
    writeStep(rowPlace(r, kRowSourcePlace), 0);
    writeStep(rowPlace(r, kRowTargetPlace), 0);
    return 1;
}

int SynthEngine::clearLayerTargets(int layer)
{
    // Layer 0 gives the prefix "A " and layer 1 "B ". Targets are matched by their name in the
    // table, so renaming entries there changes what gets cleared.
    const char prefix[] = {static_cast<char>('A' + layer), ' ', 0};
    for (int r = 0; r < PartLayout::kMatrixRows; ++r) {
        const int t = rowTarget(r);
        if (t < 0)
            continue;
        const char* name = modTable_->getEntryName(t);
        if (name[0] == prefix[0] && name[1] == prefix[1])
            clearModulation(rowPlace(r, 0));
    }
    return 0;
}

// ---- announcements

void SynthEngine::announceModulatedParameters(ParameterListener* listener)
{
    ModSourceTable& table = *modTable_;
    for (int slot = 0; slot < kModSlotCount; ++slot) {
        // With a listener, only that listener is told, once for each slot that has a destination.
        // Without one, each target of each slot goes out to the routing listeners.
        if (listener != nullptr) {
            if (table.slotDestination(slot) != nullptr)
                listener->routingChanged(table.slotDestinationId(slot), -1);
            continue;
        }
        for (int n = 0;; ++n) {
            const ModSource* target = table.slotTargetAt(n, slot);
            if (target == nullptr)
                break;
            notifyRoutingListeners(table.getEntryId(table.indexOfFeed(target)), -1);
        }
    }
}

void SynthEngine::refreshRoutingListeners()
{
    // The rows as the part publishes them, which the modulation queries read too.
    for (int r = 0; r < PartLayout::kMatrixRows; ++r) {
        const int e = rowTarget(r);
        if (e < 0 || rowSource(r) < 0)
            continue;
        // A parameter that an earlier row drives was told already.
        bool told = false;
        // If rows 0 and 3 both drive one entry, it is told at row 0 and skipped at row 3. An
        // earlier row without a source does not count, as it was skipped itself.
        for (int earlier = 0; earlier < r && !told; ++earlier)
            told = rowTarget(earlier) == e && rowSource(earlier) >= 0;
        const int id = modTable_->getEntryId(e);
        if (id >= 0 && !told)
            notifyRoutingListeners(id, -1);
    }
}

void SynthEngine::announceSlotTargets(int slot, int removed)
{
    ModSourceTable& table = *modTable_;
    for (int n = 0;; ++n) {
        const ModSource* target = table.slotTargetAt(n, slot);
        if (target == nullptr)
            break;
        const int id = table.getEntryId(table.indexOfFeed(target));
        if (id < 0)
            continue;  // names no parameter
        if (removed) {
            notifyRoutingListeners(id, -1);
            continue;
        }
        // A parameter fed by several slots is announced for the first of them only: with slots 2
        // and 5, the call for 5 finds 2 and stays silent. On removal it is announced each time.
        const int first = table.findSlotOfEntry(id, 0, nullptr, 1);
        if (first < 0 || first == slot)
            notifyRoutingListeners(-1, id);
    }
}

// ---- rack slots, slot info and target names

int SynthEngine::applyEffectTypeChange(EffectsRack* rack, int slotIndex, const char* nameText, int parameter,
                                       float* value, int k)
{
    // A routed parameter follows its modulation; the request leaves it alone.
    if (findRowOfEntry(modTable_->findEntryById(parameter), 0, nullptr) >= 0)
        return 1;
    // A parameter that is no modulation target also gets here, because findRowOfEntry answers -1
    // for a negative entry.
    return RhEngine::applyEffectTypeChange(rack, slotIndex, nameText, parameter, value, k);
}

int SynthEngine::getModSlotInfo(int slot, float& a, float& b, float& c)
{
    return modTable_->getSlotRange(slot, a, b, c);
}

void SynthEngine::listTargetNames(const ModSourceTable& list, StringList& names, int useDisplayNames)
{
    SimpleString name(SimpleString::reserve256);
    // Adds one name per entry in table order, so an index in names is also the entry index.
    // Entries whose id is not above 0 keep their table name even when display names are wanted.
    for (int i = 0; i < list.entryCount(); ++i) {
        const int id = list.getEntryId(i);
        if (useDisplayNames && id > 0) {
            getParameterNameText(id, name, false, true);
            names.addCString(name.text());
        } else {
            names.addCString(list.getEntryName(i));
        }
    }
}
