// Oscillator waveforms of the part engine: the name -> kind table, waveform
// files loaded into a layer's lists, bundles found through the process-wide
// index and imported (from folders and from a packed-folder archive), and the
// rotation of a waveform's tables. The waveform files, the bundles' member
// lists (python's xml.etree) and the archive come from
// tools/fixtures/waveform_bundles.py; sample h of frame k of the file with
// marker m is m + (h + 4096 k) / 262144.
#include "PartParameterLayout.h"
#include "PlainPartEngine.h"
#include "PointerArray.h"
#include "SynthLayer.h"
#include "TableWaveform.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

class WaveEngine : public PlainPartEngine {
public:
    // Records the engine-level parameter settings (the oscillator refresh of
    // a bundle import); stored kinds go through the root's store instead.
    float setParameter(int index, int a, int b, float value) override
    {
        setCalls.push_back({index, value});
        return SynthEngine::setParameter(index, a, b, value);
    }
    std::vector<std::pair<int, float>> setCalls;
};

struct HookCalls : ValueHook {
    float hookValue(int index, RhEngine*, float value) override
    {
        calls.push_back({index, value});
        return value;
    }
    std::vector<std::pair<int, float>> calls;
};

std::string wavetableFolder()
{
    WaveEngine engine;
    SimpleString path;
    engine.getWavetableFolder(path);
    return path.text();
}

// The fixture set, made once per process before any bundle lookup builds
// the index.
void ensureFixtures()
{
    static const bool made = [] {
        const std::string command = systemPython() + " " + sourcePath("tools/fixtures/waveform_bundles.py") +
                                    " make '" + wavetableFolder() + "'";
        return runCommand(command) == 0;
    }();
    ASSERT_TRUE(made);
}

int param(int layer, int place)
{
    return PartLayout::layerFirstIndex(layer) + place;
}

float sampleOf(int marker, int frame, int h)
{
    return float(double(marker) + double(h + 4096 * frame) / 262144.0);
}

TableWaveform* at(PointerArray* list, int place)
{
    return static_cast<TableWaveform*>(list->at(place));
}

std::string nameOf(TableWaveform* w)
{
    SimpleString name;
    w->copyName(name);
    return name.text();
}

// Every sample of every frame equals the file's, read from position
// (h + rotation) mod 4096.
::testing::AssertionResult holdsFile(TableWaveform* w, int marker, int rotation = 0)
{
    if (!w)
        return ::testing::AssertionFailure() << "no waveform";
    if (w->frameCount != TableWaveform::kMaxFrames)
        return ::testing::AssertionFailure() << "frame count " << w->frameCount;
    for (int k = 0; k < TableWaveform::kMaxFrames; ++k)
        for (int h = 0; h < TableWaveform::kFrameLength; ++h) {
            const float expected = sampleOf(marker, k, (h + rotation) % TableWaveform::kFrameLength);
            if (w->frame(k)[h] != expected)
                return ::testing::AssertionFailure() << "frame " << k << " sample " << h << ": " << w->frame(k)[h]
                                                     << " instead of " << expected;
        }
    return ::testing::AssertionSuccess();
}

class Waveforms : public ::testing::Test {
protected:
    void SetUp() override { ensureFixtures(); }
    PointerArray* own(int layer = 0) { return engine.waveformList(layer, -1); }
    WaveEngine engine;
};

struct KindCase {
    const char* name;
    int kinds[4];  // slot kinds -3, -2, -1, 0
};

TEST_F(Waveforms, NamesSelectKindsBySlotKind)
{
    const KindCase cases[] = {
        {"SawSquare Fat", {2, 2, 5, 1}},    {"SawSquare Thick", {2, 2, 5, 1}}, {"Saw", {2, 2, 5, 1}},
        {"SawSquare Bright", {2, 2, 0, 2}}, {"SawSquare Thin", {2, 2, 0, 2}},  {"Sine", {0, 0, 1, 4}},
        {"Triangle", {1, 1, 3, 3}},         {"Noise", {3, 3, 2, 3}},           {"OSC", {0, 0, 0, 0}},
        {"No Such Bundle", {4, 4, 8000, 5}}, {"sine", {4, 4, 8000, 5}},
    };
    HookCalls hook;
    engine.addValueHook(&hook);
    const int p = param(0, 0);
    for (const KindCase& c : cases) {
        const int slotKinds[4] = {-3, -2, -1, 0};
        for (int column = 0; column < 4; ++column) {
            engine.RhEngine::setParameter(p, 0, 0, 0.5f);
            hook.calls.clear();
            EXPECT_EQ(engine.setWaveformByName(p, c.name, 0, slotKinds[column], -1.0f), 1);
            const float stored = indexToParameterValue(c.kinds[column]);
            EXPECT_EQ(engine.getParameterValue(p), stored) << c.name << " slot kind " << slotKinds[column];
            EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(p)), c.kinds[column]) << c.name;
            ASSERT_FALSE(hook.calls.empty());
            EXPECT_EQ(hook.calls.back(), std::make_pair(p, stored));
        }
    }
    // A slot kind other than those four counts as a plain slot.
    EXPECT_EQ(engine.setWaveformByName(p, "Sine", 0, 3, -1.0f), 1);
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(p)), 4);
    // Kind 8000 is just below 1.0.
    EXPECT_GT(indexToParameterValue(8000), 0.99f);
    EXPECT_LT(indexToParameterValue(8000), 1.0f);
    engine.removeValueHook(&hook);
}

TEST_F(Waveforms, OnlyNegativeValuesWithANameAreHandled)
{
    const int p = param(1, 0);
    engine.RhEngine::setParameter(p, 0, 0, 0.25f);
    EXPECT_EQ(engine.setWaveformByName(p, "Sine", 1, -1, 0.0f), 0);
    EXPECT_EQ(engine.setWaveformByName(p, "Sine", 1, -1, 0.7f), 0);
    EXPECT_EQ(engine.setWaveformByName(p, "", 1, -1, -1.0f), 0);
    EXPECT_EQ(engine.setWaveformByName(p, nullptr, 1, -1, -1.0f), 0);
    EXPECT_EQ(engine.getParameterValue(p), 0.25f);
}

TEST_F(Waveforms, BundleIsImportedIntoTheOwnListOnce)
{
    const int p = param(0, 0);
    EXPECT_EQ(engine.setWaveformByName(p, "Glass", 0, -1, -1.0f), 1);
    PointerArray* list = own();
    // Members up to the first missing "wf%d": wf4 after the gap is not read.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(nameOf(at(list, 0)), "~BundleArchives/Factory/Glass/Glass 1.mrvwf");
    EXPECT_EQ(nameOf(at(list, 1)), "~BundleArchives/Factory/Glass/Glass 2.mrvwf");
    EXPECT_EQ(nameOf(at(list, 2)), "~BundleArchives/Factory/Glass/Inner/Glass 3.mrvwf");
    EXPECT_TRUE(holdsFile(at(list, 0), 1));
    EXPECT_TRUE(holdsFile(at(list, 1), 2));
    EXPECT_TRUE(holdsFile(at(list, 2), 3));
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(p)), 8000);
    EXPECT_EQ(engine.layer(0)->oscillatorLists.at(0), list);
    EXPECT_EQ(engine.getLoadedWaveform(0, 2), at(list, 2));
    // The import set the oscillator's parameter to its own value once.
    ASSERT_EQ(engine.setCalls.size(), 1u);
    EXPECT_EQ(engine.setCalls[0], std::make_pair(p, indexToParameterValue(8000)));

    // Present already: not read again.
    EXPECT_EQ(engine.needsBundleImport(0, -1, "Glass"), 0);
    at(list, 1)->frames[5] = -7.0f;
    engine.setCalls.clear();
    EXPECT_EQ(engine.setWaveformByName(p, "Glass", 0, -1, -1.0f), 1);
    EXPECT_EQ(at(list, 1)->frames[5], -7.0f);
    EXPECT_TRUE(engine.setCalls.empty());
}

TEST_F(Waveforms, LaterMembersOverwriteTheLastPlace)
{
    SimpleString path;
    ASSERT_EQ(engine.findBundlePath("Over", path), 1);
    EXPECT_EQ(std::string(path.text()), wavetableFolder() + "/~BundleArchives/Over");
    EXPECT_EQ(engine.importBundle(path.text(), 0, -1), 1);
    PointerArray* list = own();
    ASSERT_EQ(list->count(), SynthEngine::kWaveformPlaces);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(holdsFile(at(list, i), 20 + i)) << "place " << i;
    EXPECT_EQ(nameOf(at(list, 16)), "~BundleArchives/Over/Over 17.mrvwf");
    EXPECT_TRUE(holdsFile(at(list, 16), 37));
}

TEST_F(Waveforms, BundleInsideAPackedArchiveGoesToTheModulatorList)
{
    SimpleString path;
    ASSERT_EQ(engine.findBundlePath("Sealed", path), 1);
    EXPECT_EQ(std::string(path.text()), wavetableFolder() + "/~BundleArchives/Vault/Sealed");
    const int fmWave = param(1, 81);
    EXPECT_EQ(engine.setWaveformByName(fmWave, "Sealed", 1, -2, -1.0f), 1);
    PointerArray* list = engine.waveformList(1, -2);
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(holdsFile(at(list, 0), 41));
    EXPECT_TRUE(holdsFile(at(list, 1), 42));
    EXPECT_EQ(nameOf(at(list, 1)), "~BundleArchives/Vault/Sealed/Sealed 2.mrvwf");
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(fmWave)), 4);
    ASSERT_EQ(engine.setCalls.size(), 1u);
    EXPECT_EQ(engine.setCalls[0].first, fmWave);
    // The other lists are untouched.
    EXPECT_EQ(engine.waveformList(1, -3)->count(), 0);
    EXPECT_EQ(own(1)->count(), 0);
}

TEST_F(Waveforms, ImportRefreshesTheSlotKindsParameter)
{
    struct Case {
        int layer, slotKind, parameter;
    };
    const Case cases[] = {{0, -3, param(0, 93)}, {1, -2, param(1, 81)}, {1, -1, param(1, 0)}, {0, 2, param(0, 0)}};
    SimpleString path;
    ASSERT_EQ(engine.findBundlePath("Glass", path), 1);
    for (const Case& c : cases) {
        engine.setCalls.clear();
        EXPECT_EQ(engine.importBundle(path.text(), c.layer, c.slotKind), 1);
        ASSERT_EQ(engine.setCalls.size(), 1u);
        EXPECT_EQ(engine.setCalls[0].first, c.parameter) << c.layer << " " << c.slotKind;
        EXPECT_EQ(engine.setCalls[0].second, engine.getParameterValue(c.parameter));
    }
    // The kinds the loads stored: 4 for the modulator lists, 8000 for the
    // oscillator's own, 5 for a wave slot's place 142 + slot.
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(param(0, 93))), 4);
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(param(1, 81))), 4);
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(param(1, 0))), 8000);
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(param(0, 144))), 5);
}

TEST_F(Waveforms, MissingOrBrokenMemberListsImportNothing)
{
    const std::string factory = wavetableFolder() + "/~BundleArchives/Factory/";
    for (const char* bundle : {"Bare", "Garbled"}) {
        EXPECT_EQ(engine.importBundle((factory + bundle).c_str(), 0, -1), 0) << bundle;
        EXPECT_EQ(own()->count(), 0) << bundle;
    }
    EXPECT_TRUE(engine.setCalls.empty());
    // Through the name: nothing imported, the kind is set all the same.
    const int p = param(0, 0);
    engine.RhEngine::setParameter(p, 0, 0, 0.0f);
    EXPECT_EQ(engine.setWaveformByName(p, "Bare", 0, -1, -1.0f), 1);
    EXPECT_EQ(own()->count(), 0);
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(p)), 8000);
    // A bundle outside the wavetable folder is not read.
    EXPECT_EQ(engine.importBundle("/nowhere/Glass", 0, -1), 0);
}

TEST_F(Waveforms, UnreadableMembersStayUnnamedAndTheRestLoad)
{
    SimpleString path;
    ASSERT_EQ(engine.findBundlePath("Broken", path), 1);
    EXPECT_EQ(engine.importBundle(path.text(), 0, 2), 0);
    PointerArray* list = engine.waveformList(0, 2);
    ASSERT_EQ(list->count(), 4);
    SimpleString name;
    EXPECT_EQ(engine.getWaveformName(0, 0, name, 2), 1);
    EXPECT_STREQ(name.text(), "~BundleArchives/Factory/Broken/B1.mrvwf");
    EXPECT_EQ(engine.getWaveformName(0, 1, name, 2), 0);  // no such file
    EXPECT_EQ(engine.getWaveformName(0, 2, name, 2), 0);  // 1000 bytes only
    EXPECT_EQ(engine.getWaveformName(0, 3, name, 2), 1);
    EXPECT_TRUE(holdsFile(at(list, 0), 11));
    EXPECT_TRUE(holdsFile(at(list, 3), 14));
    // Wave slot 2: place 142 + 2 holds kind 5; a new map holds the list for
    // every entry up to slot 2's (entry 3).
    EXPECT_EQ(parameterValueToIndex(engine.getParameterValue(param(0, 144))), 5);
    const PointerArray& map = engine.layer(0)->oscillatorLists;
    ASSERT_EQ(map.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(map.at(i), list) << i;
    // An own-list load then takes entry 0 only.
    EXPECT_EQ(engine.loadWaveformFile(0, 0, "Single/Ramp.mrvwf", -1), 1);
    EXPECT_EQ(map.at(0), own());
    EXPECT_EQ(map.at(3), list);
}

TEST_F(Waveforms, MembersOutsideTheBundleAreNotRead)
{
    SimpleString path;
    ASSERT_EQ(engine.findBundlePath("Escape", path), 1);
    EXPECT_EQ(engine.importBundle(path.text(), 0, -1), 0);
    PointerArray* list = own();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(at(list, 0)->frameCount, 0);
    EXPECT_EQ(nameOf(at(list, 0)), "");
    EXPECT_TRUE(holdsFile(at(list, 1), 13));
    EXPECT_EQ(nameOf(at(list, 1)), "~BundleArchives/Factory/Escape/Inside.mrvwf");
}

TEST_F(Waveforms, TheIndexIsBuiltOnceAndMissesLaterBundles)
{
    SimpleString path;
    ASSERT_EQ(engine.findBundlePath("Glass", path), 1);
    const std::string late = wavetableFolder() + "/~BundleArchives/Late";
    ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/waveform_bundles.py") + " bundle '" + late +
                         "' 1 60"),
              0);
    EXPECT_EQ(engine.findBundlePath("Late", path), 0);
    // Another engine asks the same index.
    WaveEngine other;
    EXPECT_EQ(other.findBundlePath("Late", path), 0);
    EXPECT_EQ(other.findBundlePath("Sealed", path), 1);
    // The path is still importable by hand.
    EXPECT_EQ(engine.importBundle(late.c_str(), 0, -1), 1);
    EXPECT_TRUE(holdsFile(at(own(), 0), 60));
    EXPECT_EQ(engine.findBundlePath("Nothing Like It", path), 0);
}

TEST_F(Waveforms, LoadingWaveformFilesIntoPlaces)
{
    // Place 20 is place 16; the places before it are made empty.
    EXPECT_EQ(engine.loadWaveformFile(0, 20, "Single/Ramp.mrvwf", -1), 1);
    PointerArray* list = own();
    ASSERT_EQ(list->count(), 17);
    EXPECT_TRUE(holdsFile(at(list, 16), 90));
    EXPECT_EQ(engine.getLoadedWaveform(0, 16), at(list, 16));
    EXPECT_EQ(engine.getLoadedWaveform(0, 3), nullptr);
    EXPECT_EQ(engine.getLoadedWaveform(0, 17), nullptr);
    SimpleString name("unchanged");
    EXPECT_EQ(engine.getWaveformName(0, 3, name, -1), 0);
    EXPECT_EQ(engine.getWaveformName(0, 17, name, -1), 0);
    EXPECT_EQ(engine.getWaveformName(0, -1, name, -1), 0);
    EXPECT_EQ(engine.getWaveformName(0, 16, name, -1), 1);
    EXPECT_STREQ(name.text(), "Single/Ramp.mrvwf");

    // The same name is not read again; another one is.
    at(list, 16)->frames[0] = -1.0f;
    EXPECT_EQ(engine.loadWaveformFile(0, 16, "Single/Ramp.mrvwf", -1), 1);
    EXPECT_EQ(at(list, 16)->frames[0], -1.0f);
    EXPECT_EQ(engine.loadWaveformFile(0, 16, "Single/Ramp Two.mrvwf", -1), 1);
    EXPECT_TRUE(holdsFile(at(list, 16), 91));

    // Unreadable files leave the place unnamed, with the frames it held still
    // playing; a good file (the same as before too) is read again.
    for (const char* bad : {"Single/Short.mrvwf", "Single/None.mrvwf"}) {
        EXPECT_EQ(engine.loadWaveformFile(0, 16, bad, -1), 0) << bad;
        EXPECT_EQ(engine.getWaveformName(0, 16, name, -1), 0) << bad;
        EXPECT_EQ(engine.getLoadedWaveform(0, 16), at(list, 16)) << bad;
        EXPECT_TRUE(holdsFile(at(list, 16), 91)) << bad;
        EXPECT_EQ(at(list, 16)->isLoaded(), 1) << bad;
    }
    at(list, 16)->frames[0] = -1.0f;
    EXPECT_EQ(engine.loadWaveformFile(0, 16, "Single/Ramp Two.mrvwf", -1), 1);
    EXPECT_TRUE(holdsFile(at(list, 16), 91));
    // Layers above 1, negative places and slot kinds without a list load nothing.
    EXPECT_EQ(engine.loadWaveformFile(2, 0, "Single/Ramp.mrvwf", -1), 0);
    EXPECT_EQ(engine.loadWaveformFile(0, -1, "Single/Ramp.mrvwf", -1), 0);
    EXPECT_EQ(engine.loadWaveformFile(0, 0, "Single/Ramp.mrvwf", 4), 0);
    EXPECT_EQ(engine.getWaveformName(0, 0, name, 4), 1);  // no list
}

TEST_F(Waveforms, NamesThatLeaveTheWavetableFolderAreRefused)
{
    // A readable waveform file just outside the folder.
    const std::string folder = wavetableFolder();
    const std::string outside = folder + "/../Outside.mrvwf";
    ASSERT_EQ(runCommand("cp '" + folder + "/Single/Ramp Two.mrvwf' '" + outside + "'"), 0);
    ASSERT_EQ(engine.loadWaveformFile(0, 0, "Single/Ramp.mrvwf", -1), 1);
    const int oscillator = param(0, 7);
    const float kindBefore = engine.getParameterValue(oscillator);
    for (const std::string& bad : {std::string("../Outside.mrvwf"), std::string("Single/../../Outside.mrvwf"),
                                   std::string(".."), folder + "/Single/Ramp Two.mrvwf", outside}) {
        EXPECT_EQ(engine.loadWaveformFile(0, 0, bad.c_str(), -1), 0) << bad;
        // The place keeps what it held.
        EXPECT_TRUE(holdsFile(at(own(), 0), 90)) << bad;
        EXPECT_EQ(nameOf(at(own(), 0)), "Single/Ramp.mrvwf") << bad;
        EXPECT_EQ(engine.getParameterValue(oscillator), kindBefore) << bad;
    }
    // Names with dots that do not climb are ordinary names.
    ASSERT_EQ(runCommand("cp '" + folder + "/Single/Ramp Two.mrvwf' '" + folder + "/Single/..Dots.mrvwf'"), 0);
    EXPECT_EQ(engine.loadWaveformFile(0, 1, "Single/..Dots.mrvwf", -1), 1);
    EXPECT_TRUE(holdsFile(at(own(), 1), 91));
}

TEST_F(Waveforms, NeedsBundleImportClearsNamesUpToTheBundle)
{
    ASSERT_EQ(engine.loadWaveformFile(0, 0, "Single/Ramp.mrvwf", -1), 1);
    ASSERT_EQ(engine.loadWaveformFile(0, 1, "~BundleArchives/Factory/Glass/Glass 1.mrvwf", -1), 1);
    ASSERT_EQ(engine.loadWaveformFile(0, 2, "Single/Ramp Two.mrvwf", -1), 1);
    PointerArray* list = own();
    EXPECT_EQ(engine.needsBundleImport(0, -1, "Glass"), 0);
    EXPECT_EQ(nameOf(at(list, 0)), "");
    EXPECT_EQ(nameOf(at(list, 1)), "~BundleArchives/Factory/Glass/Glass 1.mrvwf");
    EXPECT_EQ(nameOf(at(list, 2)), "Single/Ramp Two.mrvwf");
    // A name must be a whole folder component.
    EXPECT_EQ(engine.needsBundleImport(0, -1, "Glas"), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nameOf(at(list, i)), "") << i;
    // A cleared place is read again.
    ASSERT_EQ(engine.loadWaveformFile(0, 2, "Single/Ramp Two.mrvwf", -1), 1);
    EXPECT_EQ(engine.needsBundleImport(0, -1, nullptr), 1);
    EXPECT_EQ(nameOf(at(list, 2)), "");

    EXPECT_EQ(engine.needsBundleImport(0, 4, "Glass"), 0);   // not a slot kind
    EXPECT_EQ(engine.needsBundleImport(0, -4, "Glass"), 0);
    EXPECT_EQ(engine.needsBundleImport(2, -1, "Glass"), 1);  // no such layer
    EXPECT_EQ(engine.needsBundleImport(0, 3, "Glass"), 1);   // an empty list
}

TEST_F(Waveforms, AlignRotatesEveryTableOfOneWaveform)
{
    ASSERT_EQ(engine.loadWaveformFile(0, 0, "Single/Ramp.mrvwf", -1), 1);
    ASSERT_EQ(engine.loadWaveformFile(0, 1, "Single/Ramp Two.mrvwf", -1), 1);
    PointerArray* list = own();
    EXPECT_EQ(engine.alignWaveform(0, 1, 100), 0);
    EXPECT_TRUE(holdsFile(at(list, 1), 91, 100));
    EXPECT_TRUE(holdsFile(at(list, 0), 90));
    // From the stored start: 100 -> 40, and to the same start again.
    EXPECT_EQ(engine.alignWaveform(0, 1, 40), 0);
    EXPECT_TRUE(holdsFile(at(list, 1), 91, 40));
    EXPECT_EQ(engine.alignWaveform(0, 1, 40), 0);
    EXPECT_TRUE(holdsFile(at(list, 1), 91, 40));
    EXPECT_EQ(at(list, 1)->phaseOffset, 40);
    // Too few waveforms, another layer: the index, nothing changes.
    EXPECT_EQ(engine.alignWaveform(0, 5, 10), 5);
    EXPECT_EQ(engine.alignWaveform(0, 30, 10), 16);
    EXPECT_EQ(engine.alignWaveform(1, 3, 10), 3);  // layer 1's list is empty
    EXPECT_EQ(engine.alignWaveform(2, 1, 10), 1);
    EXPECT_TRUE(holdsFile(at(list, 1), 91, 40));
    EXPECT_TRUE(holdsFile(at(list, 0), 90));
    // Index 30 is place 16 once the list is full.
    ASSERT_EQ(engine.loadWaveformFile(0, 16, "~BundleArchives/Over/Over 03.mrvwf", -1), 1);
    EXPECT_EQ(engine.alignWaveform(0, 30, 4095), 0);
    EXPECT_TRUE(holdsFile(at(list, 16), 23, 4095));
}

TEST_F(Waveforms, SawEntriesAndFolders)
{
    SynthEngine::WaveformMenuEntry entry;
    for (int i = 0; i < 2; ++i) {
        std::memset(&entry, 0x55, sizeof entry);
        EXPECT_EQ(SynthEngine::getSawWaveformEntry(i, &entry), 1);
        EXPECT_STREQ(entry.name, i == 0 ? "Saw1" : "Saw2");
        EXPECT_EQ(entry.kind, 3);
    }
    for (int i : {-1, 2, 3})
        EXPECT_EQ(SynthEngine::getSawWaveformEntry(i, &entry), 0) << i;

    SimpleString data, wavetables, bundles;
    engine.getDataFolder(data);
    engine.getWavetableFolder(wavetables);
    engine.getBundleArchiveFolder(bundles);
    EXPECT_EQ(std::string(wavetables.text()), std::string(data.text()) + "/Wavetables");
    EXPECT_EQ(std::string(bundles.text()), std::string(data.text()) + "/Wavetables/~BundleArchives");
}

} // namespace
