/*
 * Tests the way from a key and velocity to a sample, and the editing and saving of what lies
 * between. An InstrumentMultisample holds zones with pitch and velocity ranges; a zone leads
 * through its group and its hitKind to a HitBundle, which holds layer stacks, velocity layers and
 * round-robin waveforms. Most tests build this tree in memory by raw pointers that the parents
 * take over, while others make audio files with sox and python3 or go through saved folders.
 * Alerts and output lines go to process-wide receivers, which the tests set and clear again.
 */
#include "AlertDisplay.h"
#include "AttributeList.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "ObjectFiles.h"
#include "ObjectXmlSupport.h"
#include "OutputLines.h"
#include "PointerArray.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace objecttest;
using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

// Makes a zone on the heap for addZone; the tests never delete it themselves. The default
// velocities cover the full range 1..127.
MultisampleZone* zoneOf(int minPitch, int maxPitch, int minVelocity = 1, int maxVelocity = 127)
{
    auto* zone = new MultisampleZone();
    zone->minPitch = minPitch;
    zone->maxPitch = maxPitch;
    zone->minVelocity = minVelocity;
    zone->maxVelocity = maxVelocity;
    // The kind selects the bundle in the zone's group, so a zone starting at key 60 plays the
    // bundle of kind 60 unless a test changes it.
    zone->hitKind = minPitch;
    return zone;
}

// An instrument whose bundle of kind `kind` has one stack with one layer
// 1..127 holding `waveforms` round robins on the tap.
HitBundle* addBundle(SoundGroup& group, int kind, int waveforms, SampleFileSpigot* tap)
{
    // The name only repeats the kind, "Pitch 60" for 60. Searches by pitch use bundleKind, while
    // the name also serves as the folder name when saving.
    auto* bundle = new HitBundle(("Pitch " + std::to_string(kind)).c_str());
    bundle->bundleKind = kind;
    auto* stack = new LayerHitStack("Layer");
    auto* layer = new HitVelocity();
    layer->minimum = 1;
    layer->maximum = 127;
    for (int i = 0; i < waveforms; ++i) {
        auto* w = new SampleWaveform();
        w->roundRobinSequenceNum = i;
        // A waveform without a tap counts as not loaded. One tap is shared by all waveforms, so
        // the tests that pass one declare it before the group, and it outlives them.
        w->setTap(tap);
        w->audioFilePath.assign(("w" + std::to_string(kind) + "_" + std::to_string(i) + ".wav").c_str());
        layer->addWaveform(w);
    }
    stack->addHitVelocity(layer);
    bundle->addLayerHitStack(stack);
    group.bundles.addObject(bundle, 0);
    return bundle;
}

// Installs itself as the receiver of alerts for as long as it lives. The destructor sets null and
// does not bring back an earlier display, so two of these must not be nested.
class RecordingAlerts : public AlertDisplay {
public:
    RecordingAlerts() { setAlertDisplay(this); }
    ~RecordingAlerts() override { setAlertDisplay(nullptr); }
    int showAlert(const char* title, const char* message) override
    {
        shown.emplace_back(title, message);
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> shown;
};

// The sink is a plain function without an object of its own, so the lines go to a variable outside
// the tests. A test has to clear it before use.
std::vector<std::string> outputLines;
void recordLine(const char* line)
{
    outputLines.push_back(line);
}

// A mono WAV by sox with an "inst" chunk naming the base note, added by python3.
std::string wavWithBaseNote(const std::string& path, int note)
{
    // The folder is created first because sox does not make it. -D turns dithering off, so the
    // samples come out the same on each run.
    EXPECT_EQ(runCommand("mkdir -p \"$(dirname " + shellQuoted(path) + ")\" && sox -D -n -r 44100 -b 16 -c 1 "
                         + shellQuoted(path) + " synth 0.05 sine 440 2>/dev/null"),
              0);
    // The chunk states 7 data bytes, and an eighth zero byte pads it to the even length that RIFF
    // asks for. As the file has grown, the size at byte 4 is set again to the total length less 8,
    // in little-endian order.
    std::string script = "import struct,sys\n"
                         "p=sys.argv[1]; d=bytearray(open(p,'rb').read())\n"
                         "d += b'inst' + struct.pack('<I', 7) + bytes([int(sys.argv[2]), 0, 0, 0, 127, 1, 127, 0])\n"
                         "d[4:8] = struct.pack('<I', len(d) - 8)\n"
                         "open(p,'wb').write(d)\n";
    std::string scriptPath = path + ".py";
    writeText(scriptPath, script);
    EXPECT_EQ(runCommand(brastel::test::systemPython() + " " + shellQuoted(scriptPath) + " " + shellQuoted(path)
                         + " " + std::to_string(note)),
              0);
    return path;
}

// An AIFF by sox with an INST chunk (base note first) added by python3.
std::string aiffWithBaseNote(const std::string& path, int note)
{
    EXPECT_EQ(runCommand("sox -D -n -r 44100 -b 16 -c 1 -t aiff " + shellQuoted(path)
                         + " synth 0.05 sine 440 2>/dev/null"),
              0);
    // AIFF stores numbers big-endian, hence '>I' and '>h'. The chunk data is 6 single bytes, one
    // 2-byte number and 12 zero bytes, 20 in all, which is even and needs no padding. The size of
    // the outer form is then renewed as for the WAV.
    std::string script = "import struct,sys\n"
                         "p=sys.argv[1]; d=bytearray(open(p,'rb').read())\n"
                         "d += b'INST' + struct.pack('>I', 20) + bytes([int(sys.argv[2]), 0, 0, 127, 1, 127])"
                         " + struct.pack('>h', 0) + bytes(12)\n"
                         "d[4:8] = struct.pack('>I', len(d) - 8)\n"
                         "open(p,'wb').write(d)\n";
    std::string scriptPath = path + ".py";
    writeText(scriptPath, script);
    EXPECT_EQ(runCommand(brastel::test::systemPython() + " " + shellQuoted(scriptPath) + " " + shellQuoted(path)
                         + " " + std::to_string(note)),
              0);
    return path;
}

} // namespace

// A key is matched to a zone directly, or to the closest zone when nearest is allowed. Keys below
// 128 and keys from 128 on form two separate ranges.
TEST(InstrumentMultisample, FindZoneByKeyVelocityAndNearest)
{
    InstrumentMultisample five("Five");
    for (int i = 0; i < 5; ++i)
        five.addZone(zoneOf(i * 10, i * 10 + 9), 0);
    // Key -1 asks for the middle zone: with five zones that is index 5 / 2 = 2.
    EXPECT_EQ(five.findZone(-1, 64, 0, nullptr, 0, nullptr), five.getZone(2));
    // A velocity of -1 leaves velocity out of the match, and key 25 lies in 20..29, which is index
    // 2 again.
    EXPECT_EQ(five.findZone(25, -1, 0, nullptr, 0, nullptr), five.getZone(2));

    InstrumentMultisample two("Two");
    two.addZone(zoneOf(36, 47), 0);
    two.addZone(zoneOf(48, 59), 0);
    struct Case {
        int key;
        int allowNearest;
        int expected; // zone index, -1 null
    };
    // Key 70 is above both zones, so nearest gives the upper one (index 1) and without nearest
    // there is none. Key 20 is closest to 36..47, index 0. Key 129 gets nothing even with nearest,
    // because both zones lie below 128.
    const Case cases[] = {{47, 0, 0}, {48, 0, 1}, {70, 1, 1}, {70, 0, -1}, {20, 1, 0}, {129, 1, -1}};
    for (const Case& c : cases) {
        MultisampleZone* zone = two.findZone(c.key, 64, c.allowNearest, nullptr, 0, nullptr);
        EXPECT_EQ(zone, c.expected < 0 ? nullptr : two.getZone(c.expected)) << c.key;
    }
    // The two key ranges are kept apart by the nearest search.
    InstrumentMultisample split("Split");
    split.addZone(zoneOf(128, 130), 0);
    EXPECT_EQ(split.findZone(60, 64, 1, nullptr, 0, nullptr), nullptr);
    // Key 131 is on the same side of 128 as the zone 128..130, only one key past its end, so
    // nearest finds it.
    EXPECT_EQ(split.findZone(131, 64, 1, nullptr, 0, nullptr), split.getZone(0));
    split.addZone(zoneOf(0, 127), 0);
    // 129 is a direct hit in 128..130; the wide zone over the lower keys does not take it.
    EXPECT_EQ(split.findZone(129, 64, 1, nullptr, 0, nullptr), split.getZone(0));
}

// With a choice list the search also asks whether a zone can sound, and a zone whose samples are
// not loaded is passed over in favour of a later one.
TEST(InstrumentMultisample, FindZoneWithAChoiceListSkipsZonesWithoutPlayableSamples)
{
    SampleFileSpigot tap;
    SampledInstrument piano("Piano");
    addBundle(piano, 60, 2, nullptr); // not loaded
    addBundle(piano, 61, 2, &tap);
    InstrumentMultisample multisample("Piano");
    // Key 61 lies in both zones and this one is added first. Its kind is 60, though, which leads
    // to the bundle without a tap.
    MultisampleZone* silent = zoneOf(60, 62);
    MultisampleZone* loaded = zoneOf(61, 61);
    for (MultisampleZone* zone : {silent, loaded}) {
        zone->names.group = &piano;
        multisample.addZone(zone, 0);
    }
    SampleChoiceList list;
    EXPECT_EQ(multisample.findZone(61, 64, 0, &list, 0, nullptr), loaded);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.entryAt(0)->best.waveform->getTap(), &tap);
    // Without any playable zone: nothing without nearest.
    list.resetForChoices();
    // Key 60 lies only in the silent zone, so no zone is left to choose.
    EXPECT_EQ(multisample.findZone(60, 64, 0, &list, 0, nullptr), nullptr);
    EXPECT_EQ(list.count(), 0);
    // The zone's bundle through its group; no group, no bundle.
    EXPECT_EQ(loaded->getHitBundle(), piano.getHitBundle(61, 0));
    // A zone without a group is allowed: it has no bundle, and choosing samples from it leaves the
    // list as it was.
    MultisampleZone orphan;
    EXPECT_EQ(orphan.getHitBundle(), nullptr);
    orphan.selectSamples(64, list, 0, 1, 0, nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(InstrumentMultisample, AddZoneMovesAnOverlappingZoneToTheNextFreeKeyAroundMiddleC)
{
    InstrumentMultisample below("Below");
    below.addZone(zoneOf(0, 59), 0);
    // The zone overlaps 0..59, and the 1 passed to addZone asks for a free place. Key 60 is unused
    // as well, yet the zone goes to 61, so a caller must not count on getting the lowest free key.
    MultisampleZone* moved = zoneOf(30, 30);
    below.addZone(moved, 1);
    EXPECT_EQ(moved->minPitch, 61);
    EXPECT_EQ(moved->maxPitch, 61);

    InstrumentMultisample full("Full");
    full.addZone(zoneOf(0, 59), 0);
    full.addZone(zoneOf(61, 127), 0);
    // Only key 60 is uncovered here and it is not taken. The zone keeps its keys 70..72 and is
    // added all the same, so overlapping zones can exist after addZone.
    MultisampleZone* stays = zoneOf(70, 72);
    full.addZone(stays, 1);
    EXPECT_EQ(stays->minPitch, 70);
    EXPECT_EQ(full.getZoneCount(), 3);
    // Zones apart in velocity do not overlap.
    MultisampleZone* soft = zoneOf(10, 10, 1, 1);
    InstrumentMultisample loud("Loud");
    loud.addZone(zoneOf(0, 20, 2, 127), 0);
    loud.addZone(soft, 1);
    EXPECT_EQ(soft->minPitch, 10);
}

TEST(InstrumentMultisample, SizeAttributeSumsTheFilesOfEveryWaveform)
{
    std::string root = makeTempDir("size");
    // Only the file length matters here, so the contents need not be audio: 1000 + 2500 gives the
    // 3500 expected below. The waveforms have no tap, so samples that are not loaded count too.
    writeText(root + "/a.wav", std::string(1000, 'a'));
    writeText(root + "/b.wav", std::string(2500, 'b'));
    SampledInstrument piano("Piano");
    HitBundle* bundle = addBundle(piano, 60, 2, nullptr);
    HitVelocity* layer = bundle->getLayerHitStack(0)->getHitVelocity(0);
    layer->getWaveform(0)->audioFilePath.assign((root + "/a.wav").c_str());
    layer->getWaveform(1)->audioFilePath.assign((root + "/b.wav").c_str());
    InstrumentMultisample multisample("Piano");
    MultisampleZone* zone = zoneOf(60, 60);
    zone->names.group = &piano;
    multisample.addZone(zone, 0);
    // The outdated size must be replaced and not kept beside the new one, and the other tags must
    // survive.
    multisample.attributeText.assign("Category=Keys;size=12;");
    AttributeList before;
    before.fromString(multisample.attributeText, true);
    multisample.updateSizeAttribute();
    AttributeList after;
    after.fromString(multisample.attributeText, true);
    SimpleString size;
    // A result of 0 or more means that the tag was found. The test stops here otherwise, since the
    // value could not be compared.
    ASSERT_GE(after.getFirstValue("size", size), 0) << multisample.attributeText.text();
    EXPECT_STREQ(size.text(), "3500");
    SimpleString category;
    EXPECT_GE(after.getFirstValue("Category", category), 0);
    EXPECT_EQ(multisample.countWaveforms(), 1); // one velocity layer
    EXPECT_EQ(multisample.getFirstWaveform(), layer->getWaveform(0));
}

// Three files added on the same key end up in one bundle, one stack and one full-range layer, as
// round robins in the order of adding.
TEST(SampledInstrument, AddSampleFileBuildsBundleStackAndLayerAndNumbersRoundRobins)
{
    RecordingAlerts alerts;
    SimpleString data;
    sampleDataFolder(data);
    // One file lies inside the sample data folder and two outside it. The first is stored by a
    // path relative to that folder, the others by their full path.
    std::string inside = std::string(data.text()) + "/Samples";
    std::string outside = makeTempDir("outside");
    std::vector<std::string> files = {wavWithBaseNote(inside + "/c1.wav", 48), wavWithBaseNote(outside + "/c2.wav", 50),
                                      aiffWithBaseNote(outside + "/c3.aif", 52)};
    SampleLibrary library((outside + "/Lib").c_str());
    SampledInstrument piano("Piano");
    std::vector<SampleWaveform*> added;
    for (const std::string& file : files)
        added.push_back(piano.addSampleFile(&library, 48, 100, file.c_str(), 0));
    ASSERT_EQ(piano.getHitBundleCount(), 1);
    HitBundle* bundle = piano.getHitBundleAt(0);
    EXPECT_STREQ(bundle->name.text(), "Pitch 48");
    EXPECT_EQ(bundle->bundleKind, 48);
    ASSERT_EQ(bundle->getLayerHitStackCount(), 1);
    EXPECT_STREQ(bundle->getLayerHitStack(0)->name.text(), "Layer");
    HitVelocity* layer = bundle->getLayerHitStack(0)->getHitVelocity(0);
    EXPECT_EQ(layer->minimum, 1);
    EXPECT_EQ(layer->maximum, 127);
    ASSERT_EQ(layer->getWaveformCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(added[(size_t)i], layer->getWaveform(i));
        EXPECT_EQ(added[(size_t)i]->roundRobinSequenceNum, i);
        // The base note comes from the chunk in each file, not from the key 48 they were added on:
        // 48, 50 and 52.
        EXPECT_EQ(added[(size_t)i]->baseNote, 48 + 2 * i);
        EXPECT_EQ(added[(size_t)i]->library, &library);
        EXPECT_EQ(added[(size_t)i]->ownerGroup, &piano);
        EXPECT_FLOAT_EQ(added[(size_t)i]->runTimeValues[0], 1.0f);
    }
    EXPECT_STREQ(added[0]->audioFilePath.text(), "Samples/c1.wav");
    EXPECT_EQ(std::string(added[1]->audioFilePath.text()), files[1]);
    EXPECT_TRUE(alerts.shown.empty());
    // The file finds itself by name.
    HitVelocity* foundLayer = nullptr;
    // The search compares the last part of the path, so another folder does not matter. The bare
    // name two lines below has no slash and finds nothing.
    EXPECT_EQ(piano.findWaveformByFileName("/any/where/c2.wav", nullptr, nullptr, &foundLayer), added[1]);
    EXPECT_EQ(foundLayer, layer);
    EXPECT_EQ(piano.findWaveformByFileName("c2.wav", nullptr, nullptr, nullptr), nullptr);
}

// Two ways of failing, each with its own notice: the first file is refused for its kind, and the
// second has a fitting name but contents that cannot be opened. Neither leaves a half-built bundle
// behind.
TEST(SampledInstrument, FilesThatAreNoSamplesOrDoNotOpenGetANotice)
{
    RecordingAlerts alerts;
    std::string dir = makeTempDir("notices");
    std::string text = dir + "/readme.txt";
    std::string garbage = dir + "/noise.wav";
    writeText(text, "not audio");
    writeText(garbage, std::string(300, '\x55'));
    SampledInstrument piano("Piano");
    EXPECT_EQ(piano.addSampleFile(nullptr, 60, 64, text.c_str(), 0), nullptr);
    EXPECT_EQ(piano.addSampleFile(nullptr, 60, 64, garbage.c_str(), 0), nullptr);
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0].first, "Notice");
    EXPECT_EQ(alerts.shown[0].second, "File " + text + " is not a WAV or AIF file, skipping it. ");
    EXPECT_EQ(alerts.shown[1].first, "Notice");
    EXPECT_EQ(alerts.shown[1].second, "Cannot open sound " + garbage
                                          + ": format may not be supported - convert file to a basic WAV-PCM "
                                            "format then try again.  ");
    EXPECT_EQ(piano.getHitBundleCount(), 0);
    setAlertDisplay(nullptr);
    // With no display installed, the call still returns 1, the same answer the recording display
    // gives.
    EXPECT_EQ(showAlert("Notice", "unshown"), 1);
}

// Starts from a multisample without zones and a library without instruments, so the insert has to
// create both and connect them by pointer and by name.
TEST(InstrumentMultisample, InsertingASampleMakesTheInstrumentAndZoneWhenMissing)
{
    RecordingAlerts alerts;
    outputLines.clear();
    setOutputLineSink(recordLine);
    std::string dir = makeTempDir("insert");
    std::string wav = wavWithBaseNote(dir + "/k.wav", 36);
    SampleLibrary library((dir + "/Lib").c_str());
    InstrumentMultisample multisample("Kicks");
    // Set to 0 so that the 1 expected later can only come from the insert.
    multisample.modified = 0;
    SampleWaveform* w = multisample.insertSampleIntoInstrument(&library, 36, 90, wav.c_str(), 0);
    // Taken out before the first ASSERT, because a failing ASSERT leaves the test at once and
    // would leave the sink installed for later tests.
    setOutputLineSink(nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(outputLines.size(), 1u);
    EXPECT_EQ(outputLines[0], "InstrumentMultisample::insertSampleIntoInstrument:  SI not found, building "
                              "InstrumentFromPatchNotFromSampleDB SI ....");
    SampledInstrument* made = library.findSampledInstrument("UnnamedInstrumentNotFromIM_DB_0_0");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->folder.text()), dir + "/Lib/SampledInstruments");
    ASSERT_EQ(multisample.getZoneCount(), 1);
    MultisampleZone* zone = multisample.getZone(0);
    EXPECT_EQ(zone->group(), made);
    EXPECT_EQ(zone->hitKind, 36);
    // The zone starts at velocity 1 although the sample came in at 90. That is why the second
    // insert at velocity 20 fits into the same zone and layer.
    EXPECT_EQ(zone->minVelocity, 1);
    EXPECT_STREQ(zone->names.libraryName.text(), "Lib");
    EXPECT_STREQ(zone->names.sampledInstrumentName.text(), "UnnamedInstrumentNotFromIM_DB_0_0");
    EXPECT_EQ(multisample.modified, 1);
    // The second insert on the same key goes into the same zone and layer.
    SampleWaveform* second = multisample.insertSampleIntoInstrument(&library, 36, 20, wav.c_str(), 0);
    ASSERT_NE(second, nullptr);
    // The same file may be inserted twice; it becomes the next round robin.
    EXPECT_EQ(second->roundRobinSequenceNum, 1);
    EXPECT_EQ(multisample.getZoneCount(), 1);
    EXPECT_EQ(library.getSampledInstrumentCount(), 1);
}

TEST(InstrumentMultisample, ZoneEditorOperations)
{
    SampleFileSpigot tap;
    SampledInstrument piano("Piano");
    HitBundle* low = addBundle(piano, 40, 2, &tap);
    // A second velocity layer 64..127 in the bundle of kind 40.
    LayerHitStack* stack = low->getLayerHitStack(0);
    // Cut back to 1..63 so that the two layers meet without overlapping; velocity 30 then means
    // the soft layer.
    stack->getHitVelocity(0)->maximum = 63;
    auto* loud = new HitVelocity();
    loud->minimum = 64;
    loud->maximum = 127;
    stack->addHitVelocity(loud);
    addBundle(piano, 41, 1, &tap);
    InstrumentMultisample multisample("Piano");
    MultisampleZone* a = zoneOf(40, 40);
    MultisampleZone* b = zoneOf(41, 45);
    for (MultisampleZone* zone : {a, b}) {
        zone->names.group = &piano;
        multisample.addZone(zone, 0);
    }
    PointerArray collected;
    // Key 40 at velocity 30 reaches the soft layer only, which holds two waveforms; the loud layer
    // has none.
    multisample.collectWaveforms(40, 30, collected);
    EXPECT_EQ(collected.count(), 2);
    multisample.removeWaveformEverywhere(40, 30, stack->getHitVelocity(0)->getWaveform(1));
    EXPECT_EQ(stack->getHitVelocity(0)->getWaveformCount(), 1);

    // A layer goes first and its neighbour takes its range.
    multisample.deleteWaveformAt(40, 30, 0);
    ASSERT_EQ(stack->getHitVelocityCount(), 1);
    EXPECT_EQ(stack->getHitVelocity(0)->minimum, 1);
    EXPECT_EQ(multisample.getZoneCount(), 2);
    // Then, with key merging, the neighbouring zone takes the keys over.
    multisample.deleteWaveformAt(40, 30, 1);
    ASSERT_EQ(multisample.getZoneCount(), 1);
    EXPECT_EQ(multisample.getZone(0)->minPitch, 40);
    EXPECT_EQ(multisample.getZone(0)->maxPitch, 45);
    // Each zone shrinks to its lowest key, 40..45 to 40..40. The result tells whether anything
    // changed, so the second call gives 0.
    EXPECT_EQ(multisample.collapseZoneRanges(), 1);
    EXPECT_EQ(multisample.getZone(0)->maxPitch, 40);
    EXPECT_EQ(multisample.collapseZoneRanges(), 0);
}

// Zones are compared by the names they carry, and which names count depends on whether the sound
// belongs to a kit session.
TEST(MultisampleZone, NamesCopiesAndSoundComparison)
{
    SampleFileSpigot tap;
    SampledInstrument piano("Piano");
    addBundle(piano, 1060, 1, &tap);
    MultisampleZone zone;
    zone.hitKind = 1060;
    zone.names.group = &piano;
    zone.names.sampledInstrumentName.assign("Piano");
    SimpleString display;
    ASSERT_EQ(zone.getDisplayName(display), 1);
    // The text is the bundle's name, a dash and the instrument's name.
    EXPECT_STREQ(display.text(), "Pitch 1060-Piano");
    // Preset to -1, so the check shows that the call really writes the count.
    int waveforms = -1;
    EXPECT_EQ(zone.countWaveforms(&waveforms), 1);
    EXPECT_EQ(waveforms, 1);

    MultisampleZone copy;
    copy.copyFrom(zone);
    EXPECT_EQ(copy.group(), &piano);
    EXPECT_FLOAT_EQ(copy.runTimeValues[0], -1.0f);
    EXPECT_EQ(copy.isDifferentSound(&zone), 0);
    copy.names.sampledInstrumentName.assign("Organ");
    // Both zones still point to the same group; the changed instrument name alone makes them
    // differ.
    EXPECT_EQ(copy.isDifferentSound(&zone), 1);
    EXPECT_EQ(zone.isDifferentSound(nullptr), 1);
    copy.names.underKitSession = 1;
    zone.names.underKitSession = 1;
    EXPECT_EQ(copy.isDifferentSound(&zone), 0); // instrument names do not count for kit pieces
    // For kit pieces the kit session name does count, so setting it on one side makes the sounds
    // differ again.
    zone.names.kitSessionName.assign("Studio");
    EXPECT_EQ(copy.isDifferentSound(&zone), 1);
    MultisampleZone none;
    EXPECT_EQ(none.getDisplayName(display), 0);
    // The text still held the name from above, so this shows that it is emptied when there is no
    // name to give.
    EXPECT_STREQ(display.text(), "");
}

// ---- files -------------------------------------------------------------------------

TEST(SoundGroup, SavedFolderTreeLoadsBackTheSameBundles)
{
    SampleFileSpigot tap;
    std::string parent = makeTempDir("savegroup");
    SampledInstrument piano("Piano");
    piano.attributeText.assign("Category=Keys;");
    piano.pitchedFlag = 1;
    piano.level = 0.5f;
    for (int kind : {60, 1062}) {
        HitBundle* bundle = addBundle(piano, kind, 2, &tap);
        // A stack without any layer must also be saved and come back, as the file Room.xml and the
        // second stack of each bundle.
        bundle->addLayerHitStack(new LayerHitStack("Room"));
    }
    // Set by hand because the bundles were added directly; otherwise loadHitBundles sets it and
    // unloadHitBundles clears it.
    piano.loaded = 1;
    // Stale contents go, "AudioFiles" stays.
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(parent + "/Piano/AudioFiles") + " "
                         + shellQuoted(parent + "/Piano/Old Bundle")),
              0);
    writeText(parent + "/Piano/AudioFiles/keep.wav", "x");
    writeText(parent + "/Piano/Old Bundle/HitBundle.xml", objectFileText("<HitBundle BundleKind=\"9\"/>"));
    piano.saveToFolder(parent.c_str(), "SampledInstrument");
    EXPECT_EQ(brastel::test::readFileBytes(parent + "/Piano/AudioFiles/keep.wav"), "x");
    // The file had text before the save, so empty bytes here mean that it is gone.
    EXPECT_EQ(brastel::test::readFileBytes(parent + "/Piano/Old Bundle/HitBundle.xml"), "");
    for (const char* file : {"/Piano/SampledInstrument.xml", "/Piano/Pitch 60/HitBundle.xml",
                             "/Piano/Pitch 60/Layer.xml", "/Piano/Pitch 60/Room.xml", "/Piano/Pitch 1062/Layer.xml"})
        expectWellFormedFile(parent + file);

    SampledInstrument prototype;
    std::unique_ptr<SampleDbObject> loadedObject(
        loadObjectFile((parent + "/Piano/SampledInstrument.xml").c_str(), "SampledInstrument", prototype));
    ASSERT_TRUE(loadedObject);
    auto* back = static_cast<SampledInstrument*>(loadedObject.get());
    EXPECT_STREQ(back->attributeText.text(), "Category=Keys;");
    EXPECT_EQ(back->pitchedFlag, 1);
    EXPECT_FLOAT_EQ(back->level, 0.5f);
    // The instrument's own file gives only its settings. The bundles stay on disk until
    // loadHitBundles is called with the folder.
    EXPECT_EQ(back->getHitBundleCount(), 0);
    SampleLibrary library(parent.c_str());
    back->loadHitBundles((parent + "/Piano").c_str(), &library, 0);
    EXPECT_EQ(back->loaded, 1);
    ASSERT_EQ(back->getHitBundleCount(), 2);
    for (int kind : {60, 1062}) {
        // A kind is split into the pitch kind % 1000 and a leading number kind / 1000, so 1062 is
        // asked for as 62 and 1, and 60 as 60 and 0.
        HitBundle* original = piano.getHitBundle(kind % 1000, kind / 1000);
        HitBundle* restored = back->getHitBundle(kind % 1000, kind / 1000);
        ASSERT_NE(restored, nullptr) << kind;
        EXPECT_STREQ(restored->name.text(), original->name.text());
        ASSERT_EQ(restored->getLayerHitStackCount(), 2);
        EXPECT_NE(back->findLayerHitStack("Room", restored), nullptr);
        HitVelocity* layer = back->findLayerHitStack("Layer", restored)->getHitVelocity(0);
        ASSERT_EQ(layer->getWaveformCount(), 2);
        EXPECT_STREQ(layer->getWaveform(1)->audioFilePath.text(),
                     original->getLayerHitStack(0)->getHitVelocity(0)->getWaveform(1)->audioFilePath.text());
        // The links to the group and to the library are pointers, so they have to be set anew
        // while loading.
        EXPECT_EQ(layer->getWaveform(1)->ownerGroup, back);
        EXPECT_EQ(layer->getWaveform(1)->library, &library);
    }
    back->unloadHitBundles();
    EXPECT_EQ(back->getHitBundleCount(), 0);
    EXPECT_EQ(back->loaded, 0);
}

TEST(SoundGroup, StackNameQueries)
{
    SampledInstrument group("G");
    // Mic and DI occur in two bundles each but count once, which gives 3 names in the order of
    // first appearance: Mic, DI, Room.
    const std::vector<std::vector<const char*>> layout = {{"Mic", "DI"}, {"Mic", "Room"}, {"DI"}};
    for (size_t b = 0; b < layout.size(); ++b) {
        auto* bundle = new HitBundle(("b" + std::to_string(b)).c_str());
        bundle->bundleKind = static_cast<int>(b);
        for (const char* name : layout[b])
            bundle->addLayerHitStack(new LayerHitStack(name));
        group.bundles.addObject(bundle, 0);
    }
    EXPECT_EQ(group.countStackNames(), 3);
    SimpleString name;
    std::vector<std::string> names;
    // getStackName returns false once n reaches the number of different names, which ends the loop
    // after three rounds.
    for (int n = 0; group.getStackName(n, name); ++n)
        names.push_back(name.text());
    EXPECT_EQ(names, (std::vector<std::string>{"Mic", "DI", "Room"}));
    LayerHitStack* stack = nullptr;
    // DI is in bundles 0 and 2. Asking with 1 gives bundle 2, and asking with 2 gives nothing.
    EXPECT_EQ(group.findBundleWithStack(1, "DI", &stack), group.getHitBundleAt(2));
    EXPECT_EQ(stack, group.getHitBundleAt(2)->getLayerHitStack(0));
    EXPECT_EQ(group.findBundleWithStack(2, "DI", &stack), nullptr);
    EXPECT_EQ(group.hasLayerHitStack("Room"), 1);
    EXPECT_EQ(group.hasLayerHitStack("room"), 0);
    EXPECT_EQ(group.hasUniformBundles(), 0);
    // Bundle 2 goes and Room in bundle 1 becomes DI, so both remaining bundles have Mic and DI and
    // the group counts as uniform.
    group.removeHitBundle(group.getHitBundleAt(2));
    group.getHitBundleAt(1)->getLayerHitStack(1)->setName("DI");
    EXPECT_EQ(group.hasUniformBundles(), 1);
}

// The full form writes the bundles inside the instrument's own element, so it can be read back
// from one text without a folder tree.
TEST(SampledInstrument, FullFormCarriesNamesAndEveryBundle)
{
    SampleFileSpigot tap;
    SampledInstrument piano("Piano");
    addBundle(piano, 60, 2, &tap);
    addBundle(piano, 2061, 1, &tap);
    std::string text = writtenBy([&](XmlElement& writer) { piano.writeXmlFull(writer, 1, "/nowhere"); });
    ParsedElement parsed = parseFirstElement(text);
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"Name", "ATTRIB_VALUE_DATA", "PitchedInstr", "Level"}));
    EXPECT_EQ(parsed.children, (std::vector<std::string>{"HitBundle", "HitBundle"}));

    SampledInstrument back;
    ASSERT_EQ(readFirstElement(text, [&](XmlElement& element) { return back.readXmlFull(element, 1, nullptr); }),
              1);
    EXPECT_STREQ(back.name.text(), "Piano");
    ASSERT_EQ(back.getHitBundleCount(), 2);
    // Only the beginning is compared: to the old name, reading adds the two parts of the kind, 61
    // and 2, and a further ending that is not checked. rfind with position 0 serves as a
    // starts-with test.
    EXPECT_EQ(std::string(back.getHitBundleAt(1)->name.text()).rfind("Pitch 2061_61_2_", 0), 0u)
        << back.getHitBundleAt(1)->name.text();
    EXPECT_EQ(back.getHitBundle(61, 2)->getLayerHitStack(0)->getHitVelocity(0)->getWaveformCount(), 1);

    SampledInstrument copy("Copy");
    copy.copyFrom(piano);
    copy.copyFrom(piano); // the same bundle names again: refused, not leaked
    EXPECT_EQ(copy.getHitBundleCount(), 2);
}

TEST(InstrumentMultisample, ElementsRoundTripThroughZoneMapFiles)
{
    std::string dir = makeTempDir("zmap");
    InstrumentMultisample multisample("Strings");
    multisample.attributeText.assign("Category=Strings;");
    MultisampleZone* zone = zoneOf(36, 47, 1, 100);
    // Differs from minPitch on purpose, so a mix-up of the two fields would show after loading.
    zone->hitKind = 1036;
    zone->fixedVelocity = 20;
    zone->volume = 0.5f;
    zone->names.libraryName.assign(".");
    zone->names.sampledInstrumentName.assign("Violins");
    multisample.addZone(zone, 0);
    // The second zone takes its names from a kit session, so both ways of naming a sound pass
    // through the file.
    MultisampleZone* kitZone = zoneOf(128, 128);
    kitZone->names.underKitSession = 1;
    kitZone->names.sessionPieceName.assign("Snare");
    kitZone->names.kitSessionName.assign("Studio");
    multisample.addZone(kitZone, 0);
    ASSERT_EQ(saveObjectFile(dir.c_str(), "Strings", &multisample, "zmap"), 1);
    expectWellFormedFile(dir + "/Strings.zmap");
    // Saving clears the mark, so the object counts as unchanged afterwards.
    EXPECT_EQ(multisample.modified, 0);

    ParsedElement zoneElement = parseFirstElement(xmlOf(*zone));
    EXPECT_EQ(zoneElement.names, (std::vector<std::string>{"MinPitch", "MaxPitch", "MinVelocity", "MaxVelocity",
                                                           "HitKind", "Volume", "Pitch", "fixVel"}));
    // The value is written as the hexadecimal bits of a 32-bit float, and 0.5 is 3f000000. This
    // way no rounding through decimal text occurs.
    EXPECT_EQ(valueOf(zoneElement, "Volume"), "3f000000");
    EXPECT_EQ(zoneElement.children, std::vector<std::string>{"SoundGroupWithNames"});

    InstrumentMultisample prototype;
    SampleDbObjectList list;
    loadObjectsFromFolder(list, dir.c_str(), "InstrumentMultisample", prototype, 0, 0, "zmap");
    ASSERT_EQ(list.count(), 1);
    auto* back = list.at<InstrumentMultisample>(0);
    EXPECT_STREQ(back->name.text(), "Strings");
    EXPECT_EQ(std::string(back->folder.text()), dir);
    // Comparing the written text of both objects covers every field that is written, without
    // naming each one.
    EXPECT_EQ(xmlOf(*back), xmlOf(multisample));
    EXPECT_EQ(back->getZone(1)->names.underKitSession, 1);
}

// Ranges read from hostile files reach the arithmetic of the searches.
TEST(InstrumentMultisample, ExtremeRangesFromFilesDoNotOverflowTheSearches)
{
    InstrumentMultisample multisample("Hostile");
    // The limits of a 32-bit int are used because a distance such as 60 - (-2147483648) does not
    // fit into an int, and signed overflow is undefined in C++.
    ASSERT_EQ(readInto(multisample, "<InstrumentMultisample>"
                                    "<MultisampleZone MinPitch=\"2147483647\" MaxPitch=\"2147483647\" "
                                    "MinVelocity=\"-2147483648\" MaxVelocity=\"-2147483648\"/>"
                                    "<MultisampleZone MinPitch=\"-2147483648\" MaxPitch=\"2147483647\" "
                                    "MinVelocity=\"2147483647\" MaxVelocity=\"2147483647\"/>"
                                    "</InstrumentMultisample>"),
              1);
    ASSERT_EQ(multisample.getZoneCount(), 2);
    // The first zone fails on pitch. The second covers every key but wants velocity 2147483647, so
    // 64 does not match.
    EXPECT_EQ(multisample.findZone(60, 64, 0, nullptr, 0, nullptr), nullptr);
    // Far beyond the nearest search's reach (99999), on both sides of 128.
    EXPECT_EQ(multisample.findZone(200, 64, 1, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(multisample.findZone(60, 64, 1, nullptr, 0, nullptr), nullptr);
    // Key 5 at this velocity does hit the second zone. It has no group and so no layer to delete,
    // and both zones stay.
    multisample.deleteWaveformAt(5, 2147483647, 1);
    EXPECT_EQ(multisample.getZoneCount(), 2);
}
