// Combo building from the input mapper's stack.
#include "Combo.h"

#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "BundleSamples.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "Index.h"
#include "InputMapper.h"
#include "InstrumentMultisample.h"
#include "KnobCurves.h"
#include "LayerHitStack.h"
#include "LayerSoundSources.h"
#include "LibraryItemRef.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "MultisampleZone.h"
#include "PartParameterLayout.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SimpleString.h"
#include "StackZone.h"
#include "ValueConversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kComboPartCount = 8;
constexpr int kComboSoundSourceStep = 10000;

enum class ComboSplit { Velocity, Keyboard };

// One used stack bar, filled in passes: collectComboBars sets the index and range,
// collectComboSources the source, names and gain, and applyOctaveShifts the shift. source is
// borrowed from the part's engine and must not be deleted here.
struct ComboPart {
    int index = 0;         // the part (bar) from 0
    int first = 0;         // the bar's range, both ends inside
    int last = -1;
    int shift = 0;         // octaves (keyboard builds)
    float gain = 1.0f;
    InstrumentMultisample* source = nullptr;
    std::string sourceName;     // the layer's item and its library
    std::string libraryName;
};

int clampComboValue(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The layer's library sound source when its oscillator plays one (step 10000)
// and its first slot names an item; null otherwise.
bool layerPlaysLibrarySource(RhLayeredSynth* part, int layer, LibraryItemRef& ref)
{
    // Both tests are needed: a slot can name an item while the oscillator is on another step.
    const int step = parameterValueToIndex(part->getParameter(PartLayout::layerFirstIndex(layer) + PartLayout::kOscOffset));
    if (step != kComboSoundSourceStep)
        return false;
    if (!part->getLayerSlotRef(layer, 0, ref))
        return false;
    return ref.name.text() && ref.name.text()[0];
}

// Steps 1 to 3: the split mode and the used bars, which must cover the range once.
bool collectComboBars(DadudOzuduv* master, ComboSplit split, std::vector<ComboPart>& parts, SimpleString& report)
{
    InputMapper* mapper = master->inputMapper();
    // A missing mapper reads as mode -1. The mode has to match the build asked for, since the same
    // bar numbers mean velocities in one mode and notes in the other.
    const int mode = mapper ? mapper->getStackSplit() : -1;
    if (split == ComboSplit::Velocity && mode != InputMapper::kSplitVelocity) {
        report.append("Stack pane is not in Velocity mode");
        return false;
    }
    if (split == ComboSplit::Keyboard && mode != InputMapper::kSplitNote) {
        report.append("Stack pane is not in Keyboard-split mode");
        return false;
    }
    // Velocity coverage starts at 1, as a MIDI note-on with velocity 0 means note off; notes start
    // at 0.
    const int lo = split == ComboSplit::Velocity ? 1 : 0;
    int counts[128] = {};
    for (int b = 0; b < kComboPartCount; ++b) {
        const StackZone zone = mapper->getZone(b);
        if (zone.bar < 0)
            continue;
        ComboPart part;
        part.index = b;
        // The right end of a bar is exclusive, hence the - 1 below: a bar from 64 to 128 covers 64
        // to 127. The clamp keeps both ends inside counts.
        part.first = clampComboValue(zone.left, lo, 127);
        part.last = clampComboValue(zone.right - 1, lo, 127);
        for (int v = part.first; v <= part.last; ++v)
            ++counts[v];
        parts.push_back(part);
    }
    for (int v = lo; v <= 127; ++v) {
        // Each value must be covered exactly once. Bars 1 to 64 and 66 to 128 cover 1 to 63 and 66
        // to 127, so the report names 64 as the gap.
        if (counts[v] == 0) {
            report.appendFormat(split == ComboSplit::Velocity ? "Gap in velocity coverage at velocity=%d"
                                                              : "Gap in stack coverage at note=%d",
                                v);
            return false;
        }
        if (counts[v] > 1) {
            report.appendFormat(split == ComboSplit::Velocity ? "Stack bars overlap at velocity=%d"
                                                              : "Stack bars overlap at note=%d",
                                v);
            return false;
        }
    }
    return true;
}

// Step 4: every used part's layer A plays a loaded library source.
bool collectComboSources(DadudOzuduv* master, std::vector<ComboPart>& parts, SimpleString& report)
{
    SimpleString firstLibrary;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        ComboPart& part = parts[i];
        // Part b belongs to bar b, so the bar's index also picks the engine, and the level
        // parameter further down.
        auto* engine = dynamic_cast<RhLayeredSynth*>(master->part(part.index));
        LibraryItemRef ref;
        if (!engine || !layerPlaysLibrarySource(engine, 0, ref)) {
            report.appendFormat("Part %d does not have a Soundsource loaded in layer A", part.index + 1);
            return false;
        }
        // A slot may name an item whose source isn't loaded; the build needs the zones themselves,
        // so that ends it.
        SoundSourceObject* loaded = engine->layerSources(0).getSource(0);
        if (!loaded || !loaded->isMultisample()) {
            report.appendFormat("Part %d is missing Soundsource", part.index + 1);
            return false;
        }
        part.source = static_cast<InstrumentMultisample*>(loaded);
        part.sourceName = ref.name.text();
        part.libraryName = ref.library.text();
        if (i == 0)
            firstLibrary.assign(ref.library.text());
        else if (std::strcmp(firstLibrary.text(), ref.library.text()) != 0)
            report.append("WARNING:  SSs are not all in the same Library!! Not recommended!!");
        // Layer B is looked at only for the warning; a combo takes layer A alone.
        LibraryItemRef voiceB;
        if (layerPlaysLibrarySource(engine, 1, voiceB))
            report.appendFormat("Warning: Sound %s loaded in Voice B of Part %d will be ignored", voiceB.name.text(),
                                part.index + 1);
        // The part's mixer level becomes a factor on the volumes of its copied zones, so the combo
        // keeps the balance of the stack.
        part.gain = knobToGain(
            master->getParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kLevel + part.index));
    }
    return true;
}

// Step 5: the shifts belong to the parts by number (part 1 takes the first).
void applyOctaveShifts(const char* given, std::vector<ComboPart>& parts, SimpleString& name, SimpleString& report)
{
    int shifts[Combo::kMaxOctaveShifts] = {};
    const int count = Combo::readOctaveShifts(given, shifts, name, report);
    // A shift is matched by part number, not by place among the used bars. With [0 1] and bars on
    // parts 2 and 3, part 2 moves up one octave and part 3, which has no number, stays.
    for (ComboPart& part : parts)
        part.shift = part.index < count ? shifts[part.index] : 0;
}

// The velocity layer of the zone's bundle covering v narrows the zone's velocities.
void narrowToVelocityLayer(const MultisampleZone* source, MultisampleZone* copy, int v)
{
    // Only the first layer stack is searched. If it has no layer covering v, the copy keeps the
    // velocities it had.
    HitBundle* bundle = source->getHitBundle();
    LayerHitStack* stack = bundle && bundle->getLayerHitStackCount() > 0 ? bundle->getLayerHitStack(0) : nullptr;
    for (int i = 0; stack && i < stack->getHitVelocityCount(); ++i) {
        HitVelocity* layer = stack->getHitVelocity(i);
        if (layer && layer->covers(v)) {
            copy->minVelocity = layer->minimum;
            copy->maxVelocity = layer->maximum;
            return;
        }
    }
}

// The sampled instrument of a combo with instrument: copies of the bundles the
// parts' zones play, each source instrument's bundles moved to variants of
// their own so that the zones' HitKinds stay unique.
struct ComboInstrument {
    // Filled by makeComboInstrument; null when the combo is built without an instrument of its
    // own, and copyComboZone then leaves the zone's group alone.
    SampledInstrument* group = nullptr;
    // A source is the pair of instrument and part. Two parts playing the same instrument get
    // separate entries, and so separate bundle copies.
    struct Source {
        std::string key;
        SampledInstrument* instrument = nullptr;
        int part = 0;
        int variantOffset = 0;
    };
    std::vector<Source> sources;

    const Source* find(const SampledInstrument* instrument, int part) const
    {
        for (const Source& s : sources)
            if (s.instrument == instrument && s.part == part)
                return &s;
        return nullptr;
    }
};

void forEachComboWaveform(HitBundle* bundle, std::vector<SampleWaveform*>& out)
{
    forEachBundleSample(bundle, [&](int, HitVelocity*, SampleWaveform* sample) { out.push_back(sample); });
}

// A copy of the bundle whose samples name their files from the library folder
// (or in full), since the copy lives in the combo's own folder.
HitBundle* copyComboBundle(HitBundle* bundle, const std::string& sourceKey, int kindOffset, SampledInstrument* owner,
                           SampleLibrary* library)
{
    auto* copy = new HitBundle();
    copy->copyFrom(*bundle);
    // Bundles of several instruments share names ("Pitch 60"); the group keeps names unique.
    copy->setName((std::string(bundle->name.text()) + " " + sourceKey).c_str());
    // The offset is a multiple of 1000 and copyComboZone adds the same one to hitKind; the two
    // additions must agree or a zone would miss its bundle.
    copy->bundleKind = bundle->bundleKind + kindOffset;
    // Original and copy are listed in the same order, so entry i of one matches entry i of the
    // other. The paths are resolved from the originals, which still have their own library and
    // group.
    std::vector<SampleWaveform*> from, to;
    forEachComboWaveform(bundle, from);
    forEachComboWaveform(copy, to);
    const std::string libraryFolder = std::string(library->path.text()) + "/";
    for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
        SimpleString full;
        // If the path can't be resolved, the copy keeps the one copyFrom gave it, but still moves
        // to the new owner and library.
        if (from[i]->resolveAudioFilePath(full)) {
            const std::string path = full.text();
            to[i]->audioFilePath.assign(path.compare(0, libraryFolder.size(), libraryFolder) == 0
                                            ? path.substr(libraryFolder.size()).c_str()
                                            : path.c_str());
        }
        to[i]->ownerGroup = owner;
        to[i]->library = library;
    }
    return copy;
}

int highestVariant(const SampledInstrument* instrument)
{
    // The variant is the thousands part of bundleKind: 60 is variant 0 and 1062 is variant 1. An
    // instrument without bundles gives 0.
    int most = 0;
    for (int b = 0; b < instrument->getHitBundleCount(); ++b)
        if (HitBundle* bundle = instrument->getHitBundleAt(b))
            most = std::max(most, bundle->bundleKind / 1000);
    return most;
}

// Step 9.
void makeComboInstrument(std::vector<ComboPart>& parts, SampleLibrary* library, const SimpleString& name,
                         const SimpleString& folder, ComboInstrument& combo)
{
    // Each source takes the block of variants after the one before. If the first has kinds 60 and
    // 1062, its highest variant is 1 and the next source starts at 2, so that source's 60 becomes
    // 2060.
    int nextVariant = 0;
    for (const ComboPart& part : parts) {
        for (int z = 0; z < part.source->getZoneCount(); ++z) {
            MultisampleZone* zone = part.source->getZone(z);
            auto* instrument = zone ? dynamic_cast<SampledInstrument*>(zone->group()) : nullptr;
            if (!instrument || combo.find(instrument, part.index))
                continue;
            char key[600];
            // The key is added to the names of the copied bundles. The part number in it keeps
            // them apart when two parts play the same instrument.
            std::snprintf(key, sizeof key, "%s-%d", instrument->name.text(), part.index);
            combo.sources.push_back({key, instrument, part.index, nextVariant});
            nextVariant += highestVariant(instrument) + 1;
        }
    }
    auto* group = new SampledInstrument(name.text());
    group->folder.assign(folder.text());
    group->pitchedFlag = 1;
    // Level, attributes and the pitched flag come from the first source found; the other sources
    // have no say in them.
    if (!combo.sources.empty()) {
        const SampledInstrument* first = combo.sources.front().instrument;
        group->level = first->level;
        group->attributeText.assign(first->attributeText.text());
        group->pitchedFlag = first->pitchedFlag;
    }
    // The whole of each source instrument is copied, including bundles no zone in the part's range
    // plays.
    for (const ComboInstrument::Source& source : combo.sources)
        for (int b = 0; b < source.instrument->getHitBundleCount(); ++b)
            if (HitBundle* bundle = source.instrument->getHitBundleAt(b))
                group->bundles.addObjectOrDelete(
                    copyComboBundle(bundle, source.key, 1000 * source.variantOffset, group, library), 1);
    group->loaded = 1;
    group->modified = 1;
    // An instrument of the same name is replaced. The bundles are copied before this, while the
    // old lists are still in place.
    if (SampledInstrument* old = library->findSampledInstrument(name.text()))
        library->removeSampledInstrument(old);
    // If the library refuses the new group, the combo falls back on whatever the library holds
    // under that name, which may be null.
    if (!library->addSampledInstrument(group)) {
        delete group;
        group = library->findSampledInstrument(name.text());
    }
    combo.group = group;
}

// A copy of the source zone for the combo; the instrument variant points it at
// the combo's sampled instrument and the bundle copied for this part.
MultisampleZone* copyComboZone(const MultisampleZone* zone, const ComboPart& part, const ComboInstrument* instrument,
                               const SimpleString& name)
{
    auto* copy = new MultisampleZone();
    copy->copyFrom(*zone);
    // Multiplied, not set, so that differences in volume between the source's zones survive.
    copy->volume *= part.gain;
    if (instrument && instrument->group) {
        // Looked up by the original zone's group, before the copy's group is replaced below.
        const auto* source = instrument->find(dynamic_cast<SampledInstrument*>(zone->group()), part.index);
        copy->names.sampledInstrumentName.assign(name.text());
        copy->names.group = instrument->group;
        if (source)
            copy->hitKind += 1000 * source->variantOffset;
    }
    return copy;
}

// Step 11 for one part.
void copyPartZones(const ComboPart& part, ComboSplit split, InstrumentMultisample* combo,
                   const ComboInstrument* instrument, const SimpleString& name, bool& warned, SimpleString& report)
{
    // One axis is split between the parts and the other is taken whole: a velocity combo runs over
    // notes 0 to 127 within the part's velocities, a keyboard combo over velocities 0 to 127
    // within the part's notes.
    const bool velocity = split == ComboSplit::Velocity;
    // Every note, 127 too: a velocity combo plays the whole keyboard.
    const int firstNote = velocity ? 0 : part.first;
    const int lastNote = velocity ? 127 : part.last;
    const int firstVelocity = velocity ? part.first : 0;
    const int lastVelocity = velocity ? part.last : 127;
    const int offset = velocity ? 0 : 12 * part.shift;
    for (int n = firstNote; n <= lastNote; ++n) {
        for (int v = firstVelocity; v <= lastVelocity; ++v) {
            // Asks the source for the unshifted note: with a shift of 1, combo note 60 plays what
            // the source has at 48.
            const MultisampleZone* zone = part.source->findZone(n - offset, v, 0, nullptr, 0, nullptr);
            if (!zone) {
                // warned is shared by the calls for all parts, so one build reports one hole in
                // coverage, however many there are.
                if (warned)
                    continue;
                report.appendFormat("Warning:   Soundsource %s doesnt have zone coverage at note=%d vel=%d",
                                    part.sourceName.c_str(), n, v);
                warned = true;
                break;
            }
            // A copied zone usually covers many notes and velocities. Once it is in the combo, the
            // remaining points it covers are skipped here, which keeps the same zone from being
            // added again.
            if (combo->findZone(n, v, 0, nullptr, 0, nullptr))
                continue;
            MultisampleZone* copy = copyComboZone(zone, part, instrument, name);
            if (velocity) {
                // Narrow first, clamp second. With a part on 64 to 127 and a layer on 40 to 80, v
                // = 64 gives 40 to 80 and then 64 to 80; the next copy is made at 81. In the other
                // order the layer's limits would undo the clamp and reach into another part's
                // velocities.
                narrowToVelocityLayer(zone, copy, v);
                copy->minVelocity = clampComboValue(copy->minVelocity, part.first, part.last);
                copy->maxVelocity = clampComboValue(copy->maxVelocity, part.first, part.last);
            } else {
                // The key range moves with the shift and pitch is scaled by a power of two. With
                // shift 1, a zone on 45 to 50 moves to 57 to 62 and its pitch doubles; a shift of
                // -1 halves it.
                if (part.shift != 0) {
                    copy->pitch *= static_cast<float>(std::pow(2.0, part.shift));
                    copy->minPitch += offset;
                    copy->maxPitch += offset;
                }
                // Clamped after the move, because first and last are combo notes. In a part that
                // starts at 60, a moved range of 57 to 62 becomes 60 to 62.
                copy->minPitch = clampComboValue(copy->minPitch, part.first, part.last);
                copy->maxPitch = clampComboValue(copy->maxPitch, part.first, part.last);
                narrowToVelocityLayer(zone, copy, v);
            }
            combo->addZone(copy, 0);
        }
    }
}

// Returns 1 once the combo is in the library and saved, else 0. The report may hold warnings after
// a success too, so callers must go by the result and not by an empty report. Bars and sources are
// checked before anything in the library is touched.
int buildCombo(DadudOzuduv* master, const SimpleString* given, SimpleString& report, ComboSplit split,
               bool withInstrument, bool logSteps)
{
    if (!master)
        return 0;
    std::vector<ComboPart> parts;
    if (!collectComboBars(master, split, parts, report) || !collectComboSources(master, parts, report))
        return 0;
    if (parts.empty())
        return 0;
    SimpleString name;
    // A keyboard combo needs a given name, since the shifts are written in it. A velocity combo
    // may go without one and is then called "Combo " and the first part's source.
    if (split == ComboSplit::Keyboard) {
        if (!given || given->isEmpty())
            return 0;
        applyOctaveShifts(given->text(), parts, name, report);
    }
    SampleDatabaseWithSpigots* database = master->sampleDatabase();
    if (!database) {
        report.append("Cannot open Soundsource library DB");
        return 0;
    }
    const ComboPart& first = parts.front();
    if (split == ComboSplit::Velocity) {
        if (given && !given->isEmpty())
            name.assign(given->text());
        else {
            name.assign("Combo ");
            name.append(first.sourceName.c_str());
        }
    }
    // Catches a keyboard name that holds nothing before its brackets, such as "[0 1]".
    if (name.isEmpty())
        return 0;

    // New objects only; the library's lists change under the load mutex, which the
    // database's loads also take.
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    // The combo goes into the library of the first used part's source, even if other parts play
    // from elsewhere.
    SampleLibrary* library = database->findLibraryOfInstrument(first.sourceName.c_str());
    if (!library) {
        report.append(split == ComboSplit::Velocity ? "Cannot open Soundsource library"
                                                    : "Cannot open User Soundsource library");
        return 0;
    }
    SimpleString folder(library->path);
    appendPathComponent(folder, "Combos");
    if (!pathExists(folder.text()))
        makeFolder(folder.text());

    // Has to be made before the zones are copied, as they take their group and variant offsets
    // from it.
    ComboInstrument instrument;
    if (withInstrument)
        makeComboInstrument(parts, library, name, folder, instrument);

    auto* combo = new InstrumentMultisample(name.text());
    bool warned = false;
    for (const ComboPart& part : parts)
        copyPartZones(part, split, combo, withInstrument ? &instrument : nullptr, name, warned, report);

    combo->folder.assign(folder.text());
    combo->modified = 1;
    // A combo of the same name is replaced. This waits until the new one is complete, because the
    // parts' zones are read up to that point.
    if (InstrumentMultisample* old = library->findInstrumentMultisample(name.text()))
        library->removeInstrumentMultisample(old);
    setArrowCursor();
    combo->updateSizeAttribute();
    setArrowCursor();
    // A refused combo still belongs to this function and is deleted; nothing is saved then.
    if (!library->addInstrumentMultisample(combo, 1)) {
        delete combo;
        return 0;
    }
    if (logSteps)
        logMessage("Combo::build b4 call to STD; comboFold %s Exists=%d", folder.text(),
                   pathExists(folder.text()) ? 1 : 0);
    library->save();
    if (logSteps)
        logMessage("Combo::build after call to STD");
    // Raised only after the save, so the count moves for builds that went through.
    if (Index* index = database->getInstrumentIndex())
        ++index->changeCount;
    return 1;
}

} // namespace

namespace Combo {

// Splits a text such as "Pad [0 1 -1]" into the name "Pad" and the shifts 0, 1 and -1, and returns
// how many it read. Entries of shifts beyond that number are left untouched. The array needs room
// for kMaxOctaveShifts values.
int readOctaveShifts(const char* given, int* shifts, SimpleString& name, SimpleString& report)
{
    const std::string text = given ? given : "";
    const std::size_t open = text.find('[');
    // The closing bracket counts only after the opening one. If either is missing, the whole text
    // is the name.
    const std::size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
    int count = 0;
    if (close != std::string::npos) {
        const std::string inside = text.substr(open + 1, close - open - 1).substr(0, 127);
        std::size_t at = 0;
        while (at < inside.size() && count < kMaxOctaveShifts) {
            const std::size_t space = inside.find(' ', at);
            // Two spaces in a row give an empty piece, which is skipped and doesn't use up a
            // part's place.
            const std::string piece = inside.substr(at, space == std::string::npos ? std::string::npos : space - at);
            // atoi of a number beyond int is undefined: such a shift is read as its bound.
            if (!piece.empty()) {
                // A piece that isn't a number reads as 0, so it still takes its part's place and
                // later shifts stay with their parts. Values end at -10 and 10: "25" becomes 10.
                const long long value = std::strtoll(piece.c_str(), nullptr, 10);
                shifts[count++] = static_cast<int>(value < -10 ? -10 : (value > 10 ? 10 : value));
            }
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
    }
    // Empty brackets end here too, and the name then keeps them.
    if (count == 0) {
        report.append("(No octave shifts)  ");
        name.assign(text.c_str());
        return 0;
    }
    for (int i = 0; i < count; ++i)
        report.appendFormat("(Part %d shifted %d octaves)  ", i + 1, shifts[i]);
    // Text after the closing bracket is dropped, and one space before the opening bracket goes
    // with it.
    std::string before = text.substr(0, open).substr(0, 511);
    if (!before.empty() && before.back() == ' ')
        before.pop_back();
    name.assign(before.c_str());
    return count;
}

// The zones are copied but go on playing the source instruments' bundles. This is the variant that
// logs its steps around the save.
int build(DadudOzuduv* master, const SimpleString* name, SimpleString& report)
{
    return buildCombo(master, name, report, ComboSplit::Velocity, false, true);
}

// Also copies the bundles into a sampled instrument named like the combo, so its zones point there
// and not at the sources.
int buildWithInstrument(DadudOzuduv* master, const SimpleString* name, SimpleString& report)
{
    return buildCombo(master, name, report, ComboSplit::Velocity, true, false);
}

// Splits by note; the name must be given and may carry octave shifts in brackets.
int buildKeyboardSplit(DadudOzuduv* master, const SimpleString* name, SimpleString& report)
{
    return buildCombo(master, name, report, ComboSplit::Keyboard, false, false);
}

int buildKeyboardSplitWithInstrument(DadudOzuduv* master, const SimpleString* name, SimpleString& report)
{
    return buildCombo(master, name, report, ComboSplit::Keyboard, true, false);
}

} // namespace Combo
