// The zone editor's editing functions on an instrument built in memory: boundary
// steps and their blocks, range adjustment, removals, the one-note rule, offsets
// against references, preset records and files (read back by xmllint and by a
// second reader), and sound sources derived into a library of a temporary folder.
#include "DiskQueries.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "TestSupport.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zone_editing_test {

using Span = std::pair<int, int>;

// An instrument whose zones each play their own bundle: one or more layer
// stacks of the given velocity layers, each layer with `roundRobins` samples.
struct ZoneFixture {
    // The raw pointers stay usable after ownership has gone to a library through release().
    // Members are initialised in this order, so each owner and its raw pointer must keep their
    // places, and at the end the instrument is destroyed before the group its zones point to.
    SampledInstrument* group = new SampledInstrument("Fixture");
    std::unique_ptr<SampledInstrument> ownedGroup{group};
    std::unique_ptr<InstrumentMultisample> owned = std::make_unique<InstrumentMultisample>("Fixture");
    InstrumentMultisample* instrument = owned.get();
    // Runs on across zones and gives each sample its own number, pitch, level and file: sample 3
    // is s3.wav with 1.003 and 0.503.
    int nextSample = 0;

    // Samples are numbered stack by stack, then layer by layer, with the round robin innermost: a
    // first zone with two layers and three round robins gets s0 to s2 in the first layer and s3 to
    // s5 in the second. The returned pointer is for the test to edit and inspect, not to delete.
    MultisampleZone* addZone(int minPitch, int maxPitch, const std::vector<Span>& layers, int roundRobins = 1,
                             int stacks = 1, Span velocities = {0, 127})
    {
        auto* bundle = new HitBundle(("Zone " + std::to_string(minPitch) + "_" + std::to_string(velocities.first)).c_str());
        // Read before the zone is added, so the first zone gets 1 and the second 2. Bundle and
        // zone carry the same number, which ties each zone to its own bundle within the shared
        // group.
        const int kind = int(instrument->getZoneCount()) + 1;
        bundle->bundleKind = kind;
        for (int s = 0; s < stacks; ++s) {
            auto* stack = new LayerHitStack(s == 0 ? "DI" : ("Mic" + std::to_string(s)).c_str());
            for (const Span& span : layers) {
                auto* layer = new HitVelocity();
                layer->minimum = span.first;
                layer->maximum = span.second;
                for (int r = 0; r < roundRobins; ++r) {
                    auto* sample = new SampleWaveform();
                    sample->roundRobinSequenceNum = r;
                    sample->a440 = 1.0f + 0.001f * float(nextSample);
                    sample->level = 0.5f + 0.001f * float(nextSample);
                    const std::string path = "AudioFiles/s" + std::to_string(nextSample++) + ".wav";
                    sample->audioFilePath.assign(path.c_str());
                    layer->addWaveform(sample);
                }
                stack->addHitVelocity(layer);
            }
            bundle->addLayerHitStack(stack);
        }
        group->bundles.addObject(bundle, 1);
        auto* zone = new MultisampleZone();
        zone->minPitch = minPitch;
        zone->maxPitch = maxPitch;
        zone->minVelocity = velocities.first;
        zone->maxVelocity = velocities.second;
        zone->hitKind = kind;
        zone->names.group = group;
        zone->names.sampledInstrumentName.assign("Fixture");
        instrument->addZone(zone, 0);
        return zone;
    }
    HitVelocity* layerOf(int zone, int index, int stack = 0) const
    {
        return instrument->getZone(zone)->getHitBundle()->getLayerHitStack(stack)->getHitVelocity(index);
    }
    // Walks zones, stacks, layers and round robins in the order addZone builds them, so until
    // something is removed element 4 is s4.wav. The list is a snapshot and has to be collected
    // again after an edit that removes samples.
    std::vector<SampleWaveform*> samples() const
    {
        std::vector<SampleWaveform*> all;
        for (int z = 0; z < instrument->getZoneCount(); ++z) {
            HitBundle* bundle = instrument->getZone(z)->getHitBundle();
            for (int s = 0; s < bundle->getLayerHitStackCount(); ++s)
                for (int v = 0; v < bundle->getLayerHitStack(s)->getHitVelocityCount(); ++v) {
                    HitVelocity* layer = bundle->getLayerHitStack(s)->getHitVelocity(v);
                    for (int w = 0; w < layer->getWaveformCount(); ++w)
                        all.push_back(layer->getWaveform(w));
                }
        }
        return all;
    }
};

std::string keys(const MultisampleZone* zone)
{
    return std::to_string(zone->minPitch) + "-" + std::to_string(zone->maxPitch);
}

std::string velocities(const HitVelocity* layer)
{
    return std::to_string(layer->minimum) + "-" + std::to_string(layer->maximum);
}

} // namespace zone_editing_test

using namespace zone_editing_test;
using namespace zone_editing;

TEST(ZoneBoundaryEditing, RaisingTheLowerKeyOfTheUpperZoneStopsAtOneNote)
{
    ZoneFixture f;
    MultisampleZone* low = f.addZone(36, 47, {{0, 127}});
    MultisampleZone* high = f.addZone(48, 59, {{0, 127}});
    ZoneEditSelection selection;
    selection.libraryEdit = 1;
    selection.note = 50;
    selection.velocity = 64;
    // One step up moves both sides of the shared boundary: the upper zone starts at 49 instead of
    // 48 and the lower one ends at 48 instead of 47, so no gap or overlap opens. The result is 1
    // for a move and 0 for a refusal.
    ASSERT_EQ(moveBoundary(f.instrument, selection, kLowerKey, 1, high, nullptr), 1);
    EXPECT_EQ(keys(low), "36-48");
    EXPECT_EQ(keys(high), "49-59");
    EXPECT_EQ(low->editFlags.load(), kUpperMoved);
    EXPECT_EQ(high->editFlags.load(), kLowerMoved);
    for (int step = 0; step < 10; ++step)
        EXPECT_EQ(moveBoundary(f.instrument, selection, kLowerKey, 1, high, nullptr), 1) << step;
    EXPECT_EQ(keys(low), "36-58");
    EXPECT_EQ(keys(high), "59-59");
    // The selection followed the boundary past the note it was on.
    EXPECT_EQ(selection.note, 59);
    // Another step would leave 60-59, so it is refused and neither zone changes.
    EXPECT_EQ(moveBoundary(f.instrument, selection, kLowerKey, 1, high, nullptr), 0);
    EXPECT_EQ(keys(low), "36-58");
    EXPECT_EQ(keys(high), "59-59");
}

TEST(ZoneBoundaryEditing, EachMoveOfTheTableWithItsLimitAndBlock)
{
    struct Case {
        const char* name;
        int kind;
        int direction;
        int which;  // the zone whose boundary moves
        std::vector<Span> zones;
        std::vector<std::string> after;  // empty: refused
    };
    // A boundary shared with a neighbour moves on both sides, so a move is refused when either
    // zone would lose its last note: 47-47 below 48-59 would become 47-46. Without a neighbour,
    // the ends of the key range at 0 and 127 are the limit.
    const std::vector<Case> cases = {
        {"lower down grows into the neighbour", kLowerKey, -1, 1, {{36, 47}, {48, 59}}, {"36-46", "47-59"}},
        {"lower down refused by a one-note neighbour", kLowerKey, -1, 1, {{47, 47}, {48, 59}}, {}},
        {"lower down refused at 0", kLowerKey, -1, 0, {{0, 47}}, {}},
        {"upper down gives the neighbour a note", kUpperKey, -1, 0, {{36, 47}, {48, 59}}, {"36-46", "47-59"}},
        {"upper down never shrinks a zone to nothing", kUpperKey, -1, 0, {{36, 36}, {37, 59}}, {}},
        {"upper up takes a note of the neighbour", kUpperKey, 1, 0, {{36, 47}, {48, 59}}, {"36-48", "49-59"}},
        {"upper up refused by a one-note neighbour", kUpperKey, 1, 0, {{36, 47}, {48, 48}}, {}},
        {"upper up refused at 127", kUpperKey, 1, 0, {{36, 127}}, {}},
    };
    for (const Case& c : cases) {
        ZoneFixture f;
        for (const Span& z : c.zones)
            f.addZone(z.first, z.second, {{0, 127}});
        ZoneEditSelection selection;
        selection.libraryEdit = 1;
        const int moved = moveBoundary(f.instrument, selection, c.kind, c.direction, f.instrument->getZone(c.which),
                                       nullptr);
        EXPECT_EQ(moved, c.after.empty() ? 0 : 1) << c.name;
        for (size_t i = 0; i < c.zones.size(); ++i) {
            // After a refusal each zone must still read as it was built, which rules out a move
            // carried out on one side.
            const std::string expected = c.after.empty()
                                             ? std::to_string(c.zones[i].first) + "-" + std::to_string(c.zones[i].second)
                                             : c.after[i];
            EXPECT_EQ(keys(f.instrument->getZone(int(i))), expected) << c.name;
        }
    }
}

TEST(ZoneBoundaryEditing, KeyMovesNeedLibraryEdit)
{
    ZoneFixture f;
    f.addZone(36, 47, {{0, 127}});
    MultisampleZone* high = f.addZone(48, 59, {{0, 127}});
    ZoneEditSelection selection;
    // The return value names the boundary that was addressed, not whether it moved: the untouched
    // keys and the clear flags show that without libraryEdit the request for 52 had no effect.
    EXPECT_EQ(adjustRange(f.instrument, selection, kLowerKey, 52, high, nullptr), kLowerKey);
    EXPECT_EQ(keys(high), "48-59");
    EXPECT_EQ(high->editFlags.load(), 0);
}

TEST(ZoneBoundaryEditing, TheNearerVelocityBoundaryMovesATieGoesUp)
{
    // The layer is 40-80. Target 50 is 10 from the bottom and 30 from the top, so the bottom
    // moves; 60 is 20 from both and the top moves; 30 lies outside, still nearer the bottom, and
    // widens the layer.
    for (const auto& [target, kind, range] : std::vector<std::tuple<int, int, std::string>>{
             {50, kLowerVelocity, "50-80"}, {60, kUpperVelocity, "40-60"}, {30, kLowerVelocity, "30-80"}}) {
        ZoneFixture f;
        MultisampleZone* zone = f.addZone(36, 59, {{0, 39}, {40, 80}, {81, 127}});
        ZoneEditSelection selection;
        selection.mode = 1;
        selection.velocity = 60;
        // Asked for the nearer boundary, adjustRange returns the one it chose. Where moveBoundary
        // goes one step, this goes to the target in one call, for the first row from 40 to 50.
        EXPECT_EQ(adjustRange(f.instrument, selection, kNearerVelocity, target, zone, f.layerOf(0, 1)), kind)
            << target;
        EXPECT_EQ(velocities(f.layerOf(0, 1)), range) << target;
    }
}

TEST(ZoneBoundaryEditing, TheSelectedVelocityFollowsInLayerModeOnly)
{
    for (const int mode : {1, 2}) {
        ZoneFixture f;
        // Two zones stacked in velocity for zmap mode, two layers for layer mode.
        MultisampleZone* zone = f.addZone(36, 59, {{0, 63}, {64, 127}}, 1, 1, {64, 127});
        f.addZone(36, 59, {{0, 127}}, 1, 1, {0, 63});
        ZoneEditSelection selection;
        selection.mode = mode;
        selection.velocity = 64;
        ASSERT_EQ(moveBoundary(f.instrument, selection, kLowerVelocity, -1, zone, f.layerOf(0, 1)), 1) << mode;
        // Mode 1 moves the boundary between the layers and takes the selected velocity along to
        // 63; mode 2 moves the zones' own velocity limits and leaves the selection at 64.
        EXPECT_EQ(selection.velocity, mode == 2 ? 64 : 63) << mode;
        if (mode == 2) {
            EXPECT_EQ(zone->minVelocity, 63);
            EXPECT_EQ(f.instrument->getZone(1)->maxVelocity, 62);
        } else {
            EXPECT_EQ(velocities(f.layerOf(0, 1)), "63-127");
            EXPECT_EQ(velocities(f.layerOf(0, 0)), "0-62");
            EXPECT_EQ(f.layerOf(0, 1)->editFlags.load(), kLowerMoved);
            EXPECT_EQ(f.layerOf(0, 0)->editFlags.load(), kUpperMoved);
        }
    }
}

TEST(ZoneBoundaryEditing, RemovingTheSelectedVelocity)
{
    {
        ZoneFixture f;
        f.addZone(36, 59, {{0, 127}});
        ZoneEditSelection selection;
        selection.note = 40;
        selection.velocity = 64;
        EXPECT_EQ(removeSelectedVelocity(f.instrument, selection), 0);
        EXPECT_EQ(f.samples().size(), 1u);
    }
    {
        ZoneFixture f;
        f.addZone(36, 59, {{0, 63}, {64, 127}}, 2, 2);
        ZoneEditSelection selection;
        selection.note = 40;
        selection.velocity = 100;
        // Each stack has the layers 0-63 and 64-127, and velocity 100 picks the upper one in both.
        // The layer left in each stack takes over the freed range and becomes 0-127, and of the
        // eight samples four remain.
        EXPECT_EQ(removeSelectedVelocity(f.instrument, selection), 2);  // one layer of each stack
        for (int s = 0; s < 2; ++s) {
            LayerHitStack* stack = f.instrument->getZone(0)->getHitBundle()->getLayerHitStack(s);
            ASSERT_EQ(stack->getHitVelocityCount(), 1);
            EXPECT_EQ(velocities(stack->getHitVelocity(0)), "0-127");
        }
        EXPECT_EQ(f.samples().size(), 4u);
    }
}

TEST(ZoneBoundaryEditing, DeletingTheSelectedZoneAndSamples)
{
    ZoneFixture f;
    f.addZone(36, 47, {{0, 63}, {64, 127}}, 3);
    ZoneEditSelection selection;
    selection.note = 40;
    selection.velocity = 100;
    std::vector<SampleWaveform*> chosen;
    collectSelectedSamples(f.instrument, selection, chosen);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_STREQ(sampleFileName(chosen[1]), "s4.wav");
    deleteSelectedSample(f.instrument, selection, chosen[1]);
    // The old list still holds the pointer to the sample just removed, so it has to be collected
    // again. A size of 2 also shows that the function replaces the list's contents rather than
    // adding to them.
    collectSelectedSamples(f.instrument, selection, chosen);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_STREQ(sampleFileName(chosen[1]), "s5.wav");
    // The velocity layer under the selection goes first, its range to the one below.
    deleteSelectedZone(f.instrument, selection);
    ASSERT_EQ(f.instrument->getZoneCount(), 1);
    EXPECT_EQ(f.instrument->getZone(0)->getHitBundle()->getLayerHitStack(0)->getHitVelocityCount(), 1);
    EXPECT_EQ(velocities(f.layerOf(0, 0)), "0-127");
}

TEST(ZoneBoundaryEditing, TheOneNoteRule)
{
    ZoneFixture f;
    f.addZone(36, 36, {{0, 127}});
    // False means there was nothing to shrink, since 36-36 is one note already. The zone 40-47
    // added next makes the result true and keeps its lowest key.
    EXPECT_FALSE(shrinkZonesToOneNote(f.instrument, nullptr));
    f.addZone(40, 47, {{0, 127}});
    EXPECT_TRUE(shrinkZonesToOneNote(f.instrument, nullptr));
    EXPECT_EQ(keys(f.instrument->getZone(1)), "40-40");
}

TEST(ZoneSampleOffsets, HundredCentsAndBackToTheReferenceExactly)
{
    ZoneFixture f;
    f.addZone(36, 47, {{0, 63}, {64, 127}}, 3);
    f.addZone(48, 59, {{0, 127}}, 3);
    // Offsets are applied to these references and not to the current values, so the references
    // have to be captured first. That is also why a second call replaces the first instead of
    // adding to it.
    captureReferences(f.instrument);
    const std::vector<SampleWaveform*> all = f.samples();
    std::vector<float> references;
    for (SampleWaveform* s : all)
        references.push_back(s->a440);
    // A default filter takes in each sample, and the result is the number of samples set. Both
    // offsets are passed as factors: 100 cents is 1.0005777895 to the hundredth power, about
    // 1.0595, and a gain offset of 0 leaves the level at its reference.
    EXPECT_EQ(applySampleOffsets(nullptr, f.instrument, SampleFilter(), pitchOffsetRatio(100), gainOffsetFactor(0),
                                 false),
              int(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
        // Raising the pitch divides a440: the first sample goes from 1.0 to about 0.9439.
        EXPECT_FLOAT_EQ(all[i]->a440, references[i] / float(std::pow(1.0005777895, 100.0)));
        EXPECT_EQ(all[i]->level, all[i]->referenceLevel);
    }
    applySampleOffsets(nullptr, f.instrument, SampleFilter(), pitchOffsetRatio(0), gainOffsetFactor(0), false);
    // Compared without tolerance: dividing the reference by 1 gives the same float back, whereas
    // undoing the 100 cents on the current value could leave a rounding error.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]->a440, references[i]);
}

TEST(ZoneSampleOffsets, FiltersAndCommit)
{
    ZoneFixture f;
    f.addZone(36, 47, {{0, 63}, {64, 127}}, 3);
    f.addZone(48, 59, {{0, 127}}, 3);
    captureReferences(f.instrument);
    SampleFilter filter;
    filter.roundRobin = 2;
    applySampleOffsets(nullptr, f.instrument, filter, 1.0f, gainOffsetFactor(6), false);
    for (SampleWaveform* s : f.samples()) {
        if (s->roundRobinSequenceNum == 2)
            EXPECT_FLOAT_EQ(s->level, s->referenceLevel * float(std::pow(1.1220184, 6.0)));
        else
            EXPECT_EQ(s->level, s->referenceLevel);
    }
    // Cleared first, or the round robin condition would still narrow the next call to one sample
    // of the three.
    filter = SampleFilter();
    filter.note = 50;
    filter.velocity = 10;
    applySampleOffsets(nullptr, f.instrument, filter, pitchOffsetRatio(-50), 1.0f, false);
    const std::vector<SampleWaveform*> all = f.samples();
    for (size_t i = 0; i < all.size(); ++i)  // the upper zone's three samples come last
        EXPECT_EQ(all[i]->a440 != all[i]->referenceA440, i >= 6) << i;
    // Committing makes the current values the references and clears every mark.
    f.instrument->getZone(0)->editFlags = kLowerMoved;
    f.layerOf(0, 1)->editFlags = kUpperMoved;
    commitOffsets(nullptr, f.instrument);
    for (SampleWaveform* s : f.samples()) {
        EXPECT_EQ(s->a440, s->referenceA440);
        EXPECT_EQ(s->level, s->referenceLevel);
    }
    EXPECT_EQ(f.instrument->getZone(0)->editFlags.load(), 0);
    EXPECT_EQ(f.layerOf(0, 1)->editFlags.load(), 0);
}

TEST(ZoneSampleOffsets, ZoneOffsetsLeaveTheSamplesAlone)
{
    ZoneFixture f;
    MultisampleZone* zone = f.addZone(36, 47, {{0, 127}});
    captureReferences(f.instrument);
    // The same arithmetic as for samples, but on the zone: its pitch becomes 1 / 1.0595, about
    // 0.9439, and its volume about 0.5012, while the sample's a440 keeps its reference.
    EXPECT_EQ(applyZoneOffsets(f.instrument, 40, -1, pitchOffsetRatio(100), gainOffsetFactor(-6)), 1);
    EXPECT_FLOAT_EQ(zone->pitch, 1.0f / float(std::pow(1.0005777895, 100.0)));
    EXPECT_FLOAT_EQ(zone->volume, float(std::pow(1.1220184, -6.0)));
    EXPECT_EQ(f.samples()[0]->a440, f.samples()[0]->referenceA440);
    // With a negative reference pitch the zone is passed over, and the call returns 0.
    zone->referencePitch = -1.0f;
    EXPECT_EQ(applyZoneOffsets(f.instrument, 40, -1, 1.0f, 1.0f), 0);
}

namespace zone_editing_test {

// 120 samples: ten zones of two stacks, three layers and two round robins.
void buildHundredTwenty(ZoneFixture& f, int zones = 10)
{
    // Zone z covers six keys from 30 + 6z, so the ranges meet without gaps: 30-35, 36-41, up to
    // 84-89 for ten zones. Each zone adds 2 stacks of 3 layers with 2 round robins, 12 samples.
    for (int z = 0; z < zones; ++z)
        f.addZone(30 + 6 * z, 35 + 6 * z, {{0, 40}, {41, 90}, {91, 127}}, 2, 2);
}

} // namespace zone_editing_test

TEST(ZoneEditorPresets, APresetRestoresGainsPitchesAndRangesAndRefusesAnotherCount)
{
    const std::string dir = brastel::test::makeTempDir("zonepresets");
    const std::string path = dir + "/Saved.zoned";
    ZoneFixture f;
    buildHundredTwenty(f);
    ASSERT_EQ(countSamples(f.instrument), 120);
    captureReferences(f.instrument);
    SampleFilter filter;
    filter.note = 40;
    applySampleOffsets(nullptr, f.instrument, filter, pitchOffsetRatio(37), gainOffsetFactor(-4), false);
    ZoneEditSelection selection;
    selection.libraryEdit = 1;
    // Moves the first boundary from 35/36 to 36/37, so the preset has a changed range to restore
    // as well as changed offsets.
    moveBoundary(f.instrument, selection, kUpperKey, 1, f.instrument->getZone(0), nullptr);
    std::vector<ZoneOffsetRecord> saved;
    collectOffsets(f.instrument, saved);
    ASSERT_EQ(saved.size(), 120u);
    ASSERT_TRUE(writeZoneEditorPreset(path.c_str(), saved));
    int status = -1;
    const std::string said = render_commands::runJoined("xmllint --noout '" + path + "'", &status);
    EXPECT_EQ(status, 0) << said;
    const std::string text = brastel::test::readFileBytes(path);
    // The upper key is written as 36, after the move, and not as the 35 of the build. The search
    // includes the double spaces, so the spacing between attributes is part of the expected
    // format.
    EXPECT_NE(text.find("<ZE_info  vn=\"0\"  vx=\"40\"  pn=\"30\"  px=\"36\"  lyr=\"0\"  rr=\"0\"  gOff="),
              std::string::npos)
        << text.substr(0, 400);

    // Back to the references and the ranges as built, then the preset again.
    std::vector<float> a440, level;
    for (SampleWaveform* s : f.samples()) {
        a440.push_back(s->a440);
        level.push_back(s->level);
    }
    // Both changes are undone before loading; otherwise the checks that follow would pass without
    // the preset doing anything.
    applySampleOffsets(nullptr, f.instrument, SampleFilter(), 1.0f, 1.0f, false);
    moveBoundary(f.instrument, selection, kUpperKey, -1, f.instrument->getZone(0), nullptr);
    std::vector<ZoneOffsetRecord> loaded;
    ASSERT_TRUE(readZoneEditorPreset(path.c_str(), loaded));
    ASSERT_EQ(applyOffsets(nullptr, f.instrument, loaded), kOffsetsApplied);
    const std::vector<SampleWaveform*> all = f.samples();
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_FLOAT_EQ(all[i]->a440, a440[i]) << i;
        EXPECT_FLOAT_EQ(all[i]->level, level[i]) << i;
    }
    EXPECT_EQ(keys(f.instrument->getZone(0)), "30-36");
    EXPECT_EQ(keys(f.instrument->getZone(1)), "37-41");

    ZoneFixture other;
    buildHundredTwenty(other);
    // Taking away one sample, in zone 30-35 and layer 0-40, leaves 119 samples against 120
    // records. A differing count refuses the preset as a whole instead of applying the records
    // that would still fit.
    other.instrument->removeSampleAt(31, 10, other.layerOf(0, 0)->getWaveform(0));
    ASSERT_EQ(countSamples(other.instrument), 119);
    captureReferences(other.instrument);
    const float before = other.samples()[0]->a440;
    EXPECT_EQ(applyOffsets(nullptr, other.instrument, loaded), kCountMismatch);
    EXPECT_EQ(other.samples()[0]->a440, before);
    EXPECT_EQ(applyOffsets(nullptr, nullptr, loaded), kNoInstrument);
}

TEST(ZoneEditorPresets, TheReaderKeepsMissingAttributesAndRefusesOtherDocuments)
{
    std::vector<ZoneOffsetRecord> records;
    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE x>\n";
    ASSERT_TRUE(readZoneEditorPresetText(
        (head + "<ZoneEditor><ZE_info vn=\"1\" vx=\"2\" pn=\"3\" px=\"4\" lyr=\"1\" rr=\"2\" gOff=\"3f000000\" "
                "pOff=\"3f800000\"/>"
                "<Other vn=\"9\"/><ZE_info vx=\"7\" rr=\"0\"/></ZoneEditor>")
            .c_str(),
        records));
    ASSERT_EQ(records.size(), 2u);
    // The second record states two attributes and takes the rest from the record before it: 7 and
    // 0 are its own, while the other values checked here are carried over.
    EXPECT_EQ(records[1].vn, 1);
    EXPECT_EQ(records[1].vx, 7);
    EXPECT_EQ(records[1].pn, 3);
    EXPECT_EQ(records[1].lyr, 1);
    EXPECT_EQ(records[1].rr, 0);
    // The offsets are stored as the hexadecimal bits of a float, 3f000000 for 0.5 and 3f800000 for
    // 1.0, so they survive the file exactly and can be compared without tolerance.
    EXPECT_EQ(records[1].gOff, 0.5f);
    EXPECT_EQ(records[1].pOff, 1.0f);
    // Other roots, broken documents, and records no instrument can take: a first
    // record without pitch offset (0), ranges off the map or upside down.
    const std::string good = " gOff=\"3f800000\" pOff=\"3f800000\"/></ZoneEditor>";
    const std::vector<std::string> refused = {
        "", "garbage", head + "<MidiLearn><ZE_info vn=\"1\"/></MidiLearn>", head + "<ZoneEditor><ZE_info vn=\"1\"",
        head + "<ZoneEditor><ZE_info vn=\"1\" vx=\"2\" pn=\"3\" px=\"4\"/></ZoneEditor>",
        head + "<ZoneEditor><ZE_info vn=\"1\" vx=\"200\" pn=\"3\" px=\"4\"" + good,
        head + "<ZoneEditor><ZE_info vn=\"1\" vx=\"2\" pn=\"5\" px=\"4\"" + good,
        head + "<ZoneEditor><ZE_info vn=\"1\" vx=\"2\" pn=\"3\" px=\"4\" rr=\"-1\"" + good,
        head + "<ZoneEditor><ZE_info vn=\"1\" vx=\"2\" pn=\"3\" px=\"4\" gOff=\"3f800000\" pOff=\"00038f00\"/>"
               "</ZoneEditor>"};
    for (const std::string& text : refused) {
        // The reader gets a list that already holds two records. After a refusal it must still
        // hold two, so a caller's list is neither emptied nor extended by a bad document.
        std::vector<ZoneOffsetRecord> kept = records;
        EXPECT_FALSE(readZoneEditorPresetText(text.c_str(), kept)) << text;
        EXPECT_EQ(kept.size(), 2u);
    }
    EXPECT_FALSE(readZoneEditorPreset("/nonexistent/zone.zoned", records));
}

TEST(ZoneDerivedSources, AVelocitySliceKeepsTheUpperLayerStretchedAndPointsBack)
{
    const std::string dir = brastel::test::makeTempDir("zonederived");
    SampleDatabase database(0);
    SampleLibrary* library = database.addLibrary((dir + "/Derived").c_str(), 0, nullptr, 0);
    ASSERT_NE(library, nullptr);
    ZoneFixture f;
    f.addZone(36, 59, {{0, 63}, {64, 127}}, 2);
    // The group, the multisample and the zones' reference to the group are renamed together, so
    // that the names still agree once the objects are in the library. The new name also appears in
    // the sample path expected below.
    f.group->setName("Piano");
    f.instrument->setName("Piano");
    for (int z = 0; z < f.instrument->getZoneCount(); ++z)
        f.instrument->getZone(z)->names.sampledInstrumentName.assign("Piano");
    // Ownership passes to the library, and release() keeps the fixture from deleting the same
    // objects again. The raw pointers f.group and f.instrument are still used below, after the
    // fixture has given up its ownership.
    library->addSampledInstrument(f.ownedGroup.release());
    library->addInstrumentMultisample(f.owned.release(), 0);
    ZoneEditSelection selection;
    selection.note = 40;
    selection.velocity = 100;
    ASSERT_EQ(createSoundSourceFromVelocity(&database, f.instrument, selection, "Piano Loud"), kDerived);
    InstrumentMultisample* derived = library->findInstrumentMultisample("Piano Loud");
    ASSERT_NE(derived, nullptr);
    ASSERT_EQ(derived->getZoneCount(), 1);
    LayerHitStack* stack = derived->getZone(0)->getHitBundle()->getLayerHitStack(0);
    ASSERT_EQ(stack->getHitVelocityCount(), 1);
    EXPECT_EQ(velocities(stack->getHitVelocity(0)), "0-127");
    // The path leads from the new source's folder to the files of the one it came from:
    // AudioFiles/s2.wav gains ../Piano/ in front, so the derived source depends on Piano's files
    // staying where they are.
    EXPECT_STREQ(stack->getHitVelocity(0)->getWaveform(0)->audioFilePath.text(), "../Piano/AudioFiles/s2.wav");
    EXPECT_STREQ(derived->getZone(0)->names.sampledInstrumentName.text(), "Piano Loud");
    // The source is left as it was.
    EXPECT_EQ(f.instrument->getZone(0)->getHitBundle()->getLayerHitStack(0)->getHitVelocityCount(), 2);
    // The derived layer has samples of its own; were they shared, the rewritten path would show up
    // here.
    EXPECT_STREQ(f.layerOf(0, 1)->getWaveform(0)->audioFilePath.text(), "AudioFiles/s2.wav");

    ASSERT_TRUE(duplicateSoundSource(&database, f.instrument, selection, "Piano Copy"));
    InstrumentMultisample* copy = library->findInstrumentMultisample("Piano Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(countSamples(copy), 4);
    EXPECT_EQ(createSoundSourceFromVelocity(&database, nullptr, selection, "None"), kNothingToDerive);
    // This instrument was not added to a library, so deriving from it and saving its zone map both
    // fail, whereas a null instrument is reported separately as having nothing to derive.
    InstrumentMultisample stranger("Stranger");
    EXPECT_EQ(createSoundSourceFromVelocity(&database, &stranger, selection, "None"), kNoLibrary);
    EXPECT_FALSE(saveZoneMap(&database, &stranger));
    EXPECT_TRUE(saveZoneMap(&database, f.instrument));
}
