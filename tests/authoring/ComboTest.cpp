// Combos built from the stack of a multi whose parts play sound sources of the
// fixture library in the product's data folder: the stack's checks, the parts'
// checks, octave shifts, level scaling, and what reaches the library's folder.
#include "Combo.h"
#include "ComboLibrary.h"
#include "HitBundle.h"
#include "InputMapper.h"
#include "InstrumentMultisample.h"
#include "KnobCurves.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "ModulePlayback.h"
#include "MultisampleZone.h"
#include "PartParameterLayout.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SampledInstrument.h"
#include "SampledLayerWriter.h"
#include "SimpleString.h"
#include "StackZone.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace combo_test {

// Drives the three combo builders from a two-part stack and checks the results by asking the
// finished combo which zone answers a given note and velocity. SetUp loads the two sources into a
// fresh writer, stack() sets the split mode and the bars, and setLevel() may change the parts'
// volumes; only then is a builder called. The combos go into the fixture library, whose folder
// stays until the suite ends, so each test builds under names of its own.
constexpr const char* kLibrary = combo_library::kName;


// The writer's parts 0 and 1 play "Wheels" and "Organ" in layer A.
class ComboFixture : public ::testing::Test {
protected:
    static void TearDownTestSuite() { combo_library::remove(); }
    void SetUp() override
    {
        // The library has to be known before playSource() looks for sources in it. A fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE(combo_library::install());
        render_commands::startWriter(writer);
        writer.ensureInitialState(0);
        ASSERT_TRUE(playSource(0, "Wheels"));
        ASSERT_TRUE(playSource(1, "Organ"));
    }

    // Switches layer A's oscillator to sound sources, then places the source. The cast is
    // unchecked, so p must name a part that is a VexoEngine.
    bool playSource(int p, const char* name)
    {
        auto* part = static_cast<VexoEngine*>(writer.part(p));
        part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                           indexToParameterValue(module_playback::kLayerPlaysSoundSource));
        return sampled_layer::placeSource(writer, part, name, kLibrary);
    }

    // Stack mode by velocity (1) or key (0); bars as first .. last (inclusive).
    void stack(int split, int first0, int last0, int first1, int last1)
    {
        InputMapper* mapper = writer.inputMapper();
        mapper->setParameterValue(InputMapper::kSplit, indexToParameterValue(split));
        StackZone zone;
        zone.bar = 0;
        zone.left = first0;
        // The zone's right edge is exclusive: a bar 1..63 is stored as left 1, right 64.
        zone.right = last0 + 1;
        mapper->setZone(0, zone);
        zone.bar = 1;
        zone.left = first1;
        zone.right = last1 + 1;
        mapper->setZone(1, zone);
        // The remaining zones are reset to default ones, so only bars 0 and 1 describe the stack.
        for (int p = 2; p < StackZoneSet::kZoneCount; ++p)
            mapper->setZone(p, StackZone());
    }

    void setLevel(int part, float knob)
    {
        writer.setParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kLevel + part, 0, 0, knob);
    }

    SampleLibrary* library() { return writer.sampleDatabase()->findLibraryOfInstrument("Wheels"); }

    // Counts exact matches through the whole list, since a lookup by name returns one combo and
    // would not show a duplicate. Without a library the count is 0.
    int countNamed(const char* name)
    {
        int n = 0;
        SampleLibrary* lib = library();
        for (int i = 0; lib && i < lib->instrumentMultisamples.count(); ++i)
            if (lib->instrumentMultisamples.getAt(i)->name.compare(name) == 0)
                ++n;
        return n;
    }

    static int countOf(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    VexoDadudOzuduv writer;
};

struct VelocityCase {
    int first0, last0, first1, last1;
    int built;
    const char* report;
};

TEST_F(ComboFixture, VelocityBarsMustCoverEveryVelocityOnce)
{
    // Bars include both ends: 63 and 64 meet without a break, 63 and 65 leave velocity 64 to no
    // part, and 64 and 64 give it to both. The report must name that velocity.
    const VelocityCase cases[] = {
        {1, 63, 64, 127, 1, ""},
        {1, 63, 65, 127, 0, "Gap in velocity coverage at velocity=64"},
        {1, 64, 64, 127, 0, "Stack bars overlap at velocity=64"},
    };
    for (const VelocityCase& c : cases) {
        stack(InputMapper::kSplitVelocity, c.first0, c.last0, c.first1, c.last1);
        SimpleString report;
        SimpleString name("VelCombo");
        EXPECT_EQ(Combo::build(&writer, &name, report), c.built) << report.text();
        if (!c.built)
            EXPECT_STREQ(report.text(), c.report);
    }
}

TEST_F(ComboFixture, AVelocityComboKeepsEachPartInItsBarAtItsLevel)
{
    stack(InputMapper::kSplitVelocity, 1, 63, 64, 127);
    // Knob 0.75 has to come out as volume 1 and knob 0.5 as knobToGain(0.5) in the zones of the
    // part concerned.
    setLevel(0, 0.75f);
    setLevel(1, 0.5f);
    SimpleString report;
    ASSERT_EQ(Combo::build(&writer, nullptr, report), 1) << report.text();
    // Without a name the combo is named after the first part's source.
    auto* combo = library()->findInstrumentMultisample("Combo Wheels");
    ASSERT_NE(combo, nullptr);
    const float lowGain = knobToGain(0.5f);
    // Velocities 20 and 100 fall well inside the two bars. The notes run to both ends of the
    // keyboard, so notes above Organ's top recorded key must find a zone as well.
    for (int note : {0, 24, 60, 114, 127}) {
        const MultisampleZone* soft = combo->findZone(note, 20, 0, nullptr, 0, nullptr);
        const MultisampleZone* hard = combo->findZone(note, 100, 0, nullptr, 0, nullptr);
        ASSERT_NE(soft, nullptr) << note;
        ASSERT_NE(hard, nullptr) << note;
        EXPECT_GE(soft->minVelocity, 1);
        EXPECT_LE(soft->maxVelocity, 63);
        EXPECT_GE(hard->minVelocity, 64);
        EXPECT_NEAR(soft->volume, 1.0f, 1e-5f);
        EXPECT_NEAR(hard->volume, lowGain, 1e-5f);
    }
    // Part 1's Organ: one zone per recorded key, so note 60 plays its top key 60.
    EXPECT_EQ(combo->findZone(60, 100, 0, nullptr, 0, nullptr)->hitKind, 60);
    // Wheels answers with key 60 too, so hitKind alone does not tell the parts apart in this
    // combo; the velocity range does.
    EXPECT_EQ(combo->findZone(60, 20, 0, nullptr, 0, nullptr)->hitKind, 60);
    SimpleString zmap(combo->folder);
    EXPECT_NE(std::string(zmap.text()).find("/Combos"), std::string::npos) << zmap.text();
    const std::string file = std::string(zmap.text()) + "/Combo Wheels.zmap";
    int status = -1;
    const std::string said = render_commands::runJoined("xmllint --noout '" + file + "'", &status);
    EXPECT_EQ(status, 0) << said;
}

TEST_F(ComboFixture, KeyboardShiftsComeFromTheNameAndMoveThePartsZones)
{
    stack(InputMapper::kSplitNote, 0, 63, 64, 127);
    SimpleString report;
    // The brackets hold one octave shift per part, in part order, and are cut from the stored
    // name: the combo is called "Split".
    SimpleString name("Split [1 -1]");
    ASSERT_EQ(Combo::buildKeyboardSplit(&writer, &name, report), 1) << report.text();
    const std::string said = report.text();
    EXPECT_NE(said.find("(Part 1 shifted 1 octaves)  (Part 2 shifted -1 octaves)  "), std::string::npos) << said;
    // Part 2's notes 116 to 127 would come from above 127: one warning for all of them.
    EXPECT_EQ(countOf(said, "doesnt have zone coverage"), 1) << said;
    EXPECT_EQ(countNamed("Split [1 -1]"), 0);
    auto* combo = library()->findInstrumentMultisample("Split");
    ASSERT_NE(combo, nullptr);
    // Part 1 plays Wheels' key 48 on note 60, an octave up.
    const MultisampleZone* zone = combo->findZone(60, 64, 0, nullptr, 0, nullptr);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->hitKind, 48);
    // Note 60 takes the zone of 60 - 12 = 48, and one octave up is a pitch factor of 2^1 = 2.
    EXPECT_FLOAT_EQ(zone->pitch, 2.0f);
    // The zone moves up with the shift but has to end at the bar's last key, 63, or it would reach
    // into part 2's range.
    EXPECT_LE(zone->maxPitch, 63);
    // Part 2 plays Organ's key 60 on note 72, an octave down, never below its bar.
    zone = combo->findZone(72, 64, 0, nullptr, 0, nullptr);
    ASSERT_NE(zone, nullptr);
    // Note 72 looks up 72 + 12 = 84, above Organ's top recorded key, so key 60 still answers. From
    // note 116 on the sum is 128 or more, which gives the coverage warning above.
    EXPECT_EQ(zone->hitKind, 60);
    EXPECT_FLOAT_EQ(zone->pitch, 0.5f);
    EXPECT_GE(zone->minPitch, 64);

    // A second build of that name replaces the first.
    SimpleString again;
    ASSERT_EQ(Combo::buildKeyboardSplit(&writer, &name, again), 1) << again.text();
    EXPECT_EQ(countNamed("Split"), 1);
}

TEST_F(ComboFixture, KeyboardBuildsReportMissingShiftsAndPartsWithoutASoundSource)
{
    stack(InputMapper::kSplitNote, 0, 63, 64, 127);
    SimpleString report;
    SimpleString name("Plain");
    ASSERT_EQ(Combo::buildKeyboardSplit(&writer, &name, report), 1) << report.text();
    EXPECT_STREQ(report.text(), "(No octave shifts)  ");
    EXPECT_EQ(Combo::build(&writer, &name, report), 0);
    EXPECT_NE(std::string(report.text()).find("Stack pane is not in Velocity mode"), std::string::npos);

    // Part 2's layer A turns to a synthesis oscillator.
    writer.part(1)->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                                 indexToParameterValue(2));
    SimpleString failed;
    SimpleString other("Other");
    // Messages count parts from 1, so "Part 2" is writer.part(1). A refused build must leave no
    // combo in the library.
    EXPECT_EQ(Combo::buildKeyboardSplit(&writer, &other, failed), 0);
    EXPECT_STREQ(failed.text(), "Part 2 does not have a Soundsource loaded in layer A");
    EXPECT_EQ(countNamed("Other"), 0);
}

TEST_F(ComboFixture, TheInstrumentVariantCarriesTheBundlesItsZonesPlay)
{
    stack(InputMapper::kSplitVelocity, 1, 63, 64, 127);
    SimpleString report;
    SimpleString name("WithSamples");
    ASSERT_EQ(Combo::buildWithInstrument(&writer, &name, report), 1) << report.text();
    auto* combo = library()->findInstrumentMultisample("WithSamples");
    ASSERT_NE(combo, nullptr);
    SampledInstrument* group = library()->findSampledInstrument("WithSamples");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getHitBundleCount(), 91 + 3);
    // With no zones the loop below would check nothing and still pass.
    ASSERT_GT(combo->getZoneCount(), 0);
    for (int z = 0; z < combo->getZoneCount(); ++z) {
        MultisampleZone* zone = combo->getZone(z);
        EXPECT_EQ(zone->group(), group);
        EXPECT_STREQ(zone->names.sampledInstrumentName.text(), "WithSamples");
        // Every zone still finds a bundle, Wheels' and Organ's of one key apart.
        HitBundle* bundle = zone->getHitBundle();
        ASSERT_NE(bundle, nullptr) << zone->hitKind;
        EXPECT_EQ(bundle->bundleKind, zone->hitKind);
        // Zones from velocity 64 up are Organ's, and exactly these must have a hitKind of 1000 or
        // more. Otherwise key 60 of Organ and key 60 of Wheels would name the same bundle in the
        // shared group.
        EXPECT_EQ(zone->minVelocity >= 64 ? 1 : 0, zone->hitKind >= 1000 ? 1 : 0) << zone->hitKind;
    }
}

} // namespace combo_test
