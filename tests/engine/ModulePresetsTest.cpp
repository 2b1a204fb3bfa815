// Presets of single modules of a part as texts and files: breakpoint
// envelopes ("ENV"), granular settings ("Granularity") and whole layer voices
// ("VoiceModule"), and the patch's modulation-envelope attributes. Written texts and files are checked by xmllint and read
// back by python3's xml.etree; hand-written presets use decimal floats.
#include "MatrixRows.h"
#include "OscParamBlock.h"
#include "PartParameterLayout.h"
#include "PlainPartEngine.h"
#include "StoredEnvelope.h"
#include "TestSupport.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace {

constexpr int kAmp0 = 173;   // layer 0's amplitude envelope
constexpr int kAmp1 = 595;   // layer 1's
// These ids are parameter indices that getEnvelope and setEnvelope take as well. Copying between a
// modulation and an amplitude envelope shows that a preset isn't tied to the kind of envelope it
// came from.
constexpr int kMod0 = 2298;  // modulation envelope 1

// Five points: levels 0, 1, 0.6, 0.6, 0; times 0, 0.05, 0.2, 0.5, 0.8; a
// curved third segment.
void shapeEnvelope(SynthEngine& e, int id)
{
    // The argument is the index of the last point, not the number of points: 4 gives points 0 to
    // 4. count() follows the same rule, so loops over points run up to and including it.
    StoredEnvelope env(4);
    const float levels[] = {0.0f, 1.0f, 0.6f, 0.6f, 0.0f};
    const float times[] = {0.0f, 0.05f, 0.2f, 0.5f, 0.8f};
    // The times go in from the last point backwards, so each new one lies before those already
    // set. Point 0 is left out and keeps the time it was made with.
    for (int i = 4; i >= 1; --i)
        env.setTime(i, times[i]);
    for (int i = 0; i <= 4; ++i)
        env.setLevel(i, levels[i]);
    env.setShape(2, 3);
    env.setCurvature(2, 0.4f);
    env.pan = 0.25f;
    env.zoom = 0.5f;
    e.setEnvelope(id, env);
}

::testing::AssertionResult samePoints(SynthEngine& a, int idA, SynthEngine& b, int idB)
{
    // Compares points, pan and zoom exactly and nothing else. Loop option and follower sensitivity
    // are left out on purpose of the comparison's use: a preset does not carry them, so two
    // envelopes may differ there and still match.
    StoredEnvelope x, y;
    a.getEnvelope(idA, x);
    b.getEnvelope(idB, y);
    if (x.count() != y.count())
        return ::testing::AssertionFailure() << "count " << x.count() << " vs " << y.count();
    for (int i = 0; i <= x.count(); ++i)
        if (x.getLevel(i) != y.getLevel(i) || x.getTime(i) != y.getTime(i) || x.getShape(i) != y.getShape(i) ||
            x.getCurvature(i) != y.getCurvature(i))
            return ::testing::AssertionFailure() << "point " << i;
    if (x.pan != y.pan || x.zoom != y.zoom)
        return ::testing::AssertionFailure() << "pan/zoom";
    return ::testing::AssertionSuccess();
}

// What python3 prints for `expression` with `r` the root of the file as
// xml.etree reads it (final line feed removed); xmllint must accept the file.
std::string pythonOnRoot(const std::string& path, const std::string& expression)
{
    // A failed check here does not end the helper, so the calling test still gets a text to
    // compare and reports both failures.
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1"), 0);
    std::string out;
    // The expression sits inside a double-quoted shell argument, so its own strings must use
    // single quotes. The path is single-quoted, which allows spaces in it.
    EXPECT_EQ(runCommand(systemPython() +
                             " -c \"import sys, xml.etree.ElementTree as ET; r = ET.parse(sys.argv[1]).getroot(); "
                             "print(" +
                             expression + ")\" '" + path + "'",
                         &out),
              0);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The root's tag, its attribute names and the number of its children
// ("ENV c,pan,zoom 5").
std::string outline(const std::string& path)
{
    // print puts one space between the three parts, so a root without attributes leaves two spaces
    // in a row, as in "VoiceModule  3".
    return pythonOnRoot(path, "r.tag, ','.join(r.attrib), len(list(r))");
}

} // namespace

TEST(ModulePresets, EnvelopeTextsCarryThePointsAndKeepTheSettings)
{
    PlainPartEngine engine;
    shapeEnvelope(engine, kMod0);
    SimpleString text;
    engine.envelopeToText(kMod0, text);
    const std::string written = text.text();
    // rfind with position 0 can only match at the very start, so this is a test for a prefix.
    EXPECT_EQ(written.rfind("<ENV  c=\"4\" ", 0), 0u) << written;
    const std::string path = makeTempDir("envtext") + "/env.xml";
    ASSERT_TRUE(writeFileBytes(path, written));
    // The attribute c is the last point's index, so c="4" goes with five child elements.
    EXPECT_EQ(outline(path), "ENV c,pan,zoom 5");

    // Pasted into layer 1's amplitude envelope: its points follow, its own
    // settings stay.
    PlainPartEngine other;
    StoredEnvelope before;
    other.getEnvelope(kAmp1, before);
    // Gives the target settings of its own, so it shows if a paste resets them or takes them from
    // the text.
    before.loopOption = 2;
    before.followerSensitivity = 0.7f;
    other.setEnvelope(kAmp1, before);
    EXPECT_EQ(other.envelopeFromText(kAmp1, text), 1);
    EXPECT_TRUE(samePoints(engine, kMod0, other, kAmp1));
    StoredEnvelope after;
    other.getEnvelope(kAmp1, after);
    EXPECT_EQ(after.loopOption, 2);
    EXPECT_EQ(after.followerSensitivity, 0.7f);
    // Layer 0's envelope is another one.
    EXPECT_FALSE(samePoints(engine, kMod0, other, kAmp0));

    // Other roots and broken texts change nothing.
    for (const char* bad : {"<Granularity c=\"3\" />", "<ENV c=\"3\"", ""}) {
        // A wrong root or a tag that never closes must return 0 and leave the envelope alone.
        EXPECT_EQ(other.envelopeFromText(kAmp0, SimpleString(bad)), 0) << bad;
        EXPECT_FALSE(samePoints(engine, kMod0, other, kAmp0)) << bad;
    }
}

TEST(ModulePresets, EnvelopeFilesSaveLoadAndRestoreTheFlags)
{
    PlainPartEngine engine;
    shapeEnvelope(engine, kAmp0);
    const std::string folder = makeTempDir("envfile");
    const std::string path = folder + "/Pluck.env";
    ASSERT_EQ(engine.saveEnvelopeFile(kAmp0, path.c_str()), 1);
    EXPECT_EQ(readFileBytes(path).rfind("<ENV ", 0), 0u);
    EXPECT_EQ(outline(path), "ENV c,pan,zoom 5");

    PlainPartEngine other;
    // A marker value: the loader may change the flags for its own reading, but the caller must
    // find 0x40 again after success and after failure.
    other.setLoadFlags(0x40);
    EXPECT_EQ(other.loadEnvelopeFile(kMod0, path.c_str()), 1);
    EXPECT_EQ(other.getLoadFlags(), 0x40u);
    EXPECT_TRUE(samePoints(engine, kAmp0, other, kMod0));

    // A hand-written preset with decimal floats.
    const std::string hand = folder + "/Hand.env";
    // c="3" is followed by four points. The levels and times are fractions a float holds exactly,
    // so the comparisons below can use plain equality.
    ASSERT_TRUE(writeFileBytes(hand, "<ENV c=\"3\" pan=\"0.5\" zoom=\"1.0\">"
                                     "<p l=\"0.0\" t=\"0.0\" s=\"0\" c=\"0.5\" />"
                                     "<p l=\"1.0\" t=\"0.125\" s=\"2\" c=\"0.5\" />"
                                     "<p l=\"0.5\" t=\"0.25\" s=\"0\" c=\"0.5\" />"
                                     "<p l=\"0.0\" t=\"0.75\" s=\"0\" c=\"0.5\" /></ENV>"));
    EXPECT_EQ(other.loadEnvelopeFile(kAmp1, hand.c_str()), 1);
    StoredEnvelope read;
    other.getEnvelope(kAmp1, read);
    ASSERT_EQ(read.count(), 3);
    EXPECT_EQ(read.getLevel(1), 1.0f);
    EXPECT_EQ(read.getTime(2), 0.25f);
    EXPECT_EQ(read.getTime(3), 0.75f);
    EXPECT_EQ(read.getShape(1), 2);
    EXPECT_EQ(read.pan, 0.5f);

    // Another root, broken XML and a missing file change nothing.
    const std::string foreign = folder + "/Foreign.env";
    ASSERT_TRUE(writeFileBytes(foreign, "<Granularity c=\"3\" />"));
    const std::string broken = folder + "/Broken.env";
    ASSERT_TRUE(writeFileBytes(broken, "<ENV c=\"3\" pan=\"0.5\""));
    // The envelope still holds the points loaded from the first file, so each failed load is
    // checked against known contents.
    for (const std::string& p : {foreign, broken, folder + "/Missing.env"}) {
        EXPECT_EQ(other.loadEnvelopeFile(kMod0, p.c_str()), 0) << p;
        EXPECT_TRUE(samePoints(engine, kAmp0, other, kMod0)) << p;
        EXPECT_EQ(other.getLoadFlags(), 0x40u);
    }
    // The folder in between does not exist. Saving must report 0 and not create it.
    const std::string unwritable = folder + "/No Folder/Pluck.env";
    EXPECT_EQ(engine.saveEnvelopeFile(kAmp0, unwritable.c_str()), 0);
    // test -e ends with status 1 when nothing exists at the path.
    EXPECT_EQ(runCommand("test -e '" + unwritable + "'"), 1);
}

// ---- granular settings, whole voices and the modulation-envelope attributes

namespace {

// Turns a place counted from the start of a layer into a parameter index of the part, so the same
// place number works for both layers.
int layerPlace(int layer, int place) { return PartLayout::layerFirstIndex(layer) + place; }

// Granular places 150 .. 164 of a layer, without the step place 163.
constexpr int kGranularPlaces[] = {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 164};

void setGranular(SynthEngine& e, int layer, float base)
{
    // Every place gets a value of its own, so mixed-up places are found: with base 0.2, place 150
    // holds 0.2 and place 164 about 0.34.
    for (int place : kGranularPlaces)
        e.setParameter(layerPlace(layer, place), 0, 0, base + 0.01f * float(place - 150));
}

::testing::AssertionResult granularIs(SynthEngine& e, int layer, float base)
{
    for (int place : kGranularPlaces) {
        // The same float expression as in setGranular, so an exact comparison holds without a
        // tolerance.
        const float expected = base + 0.01f * float(place - 150);
        if (e.getParameterValue(layerPlace(layer, place)) != expected)
            return ::testing::AssertionFailure() << "place " << place << ": "
                                                 << e.getParameterValue(layerPlace(layer, place)) << " instead of "
                                                 << expected;
    }
    return ::testing::AssertionSuccess();
}

// Puts a text into a file so that xmllint and python3 can read it. A failed write is reported but
// the path is still returned, and the commands run on it then fail too.
std::string textFile(const SimpleString& text, const char* name)
{
    const std::string path = makeTempDir("moduletext") + "/" + name;
    EXPECT_TRUE(writeFileBytes(path, text.text()));
    return path;
}

// Every parameter value, to show that nothing changed.
std::vector<float> allValues(SynthEngine& e)
{
    // The modulation rows are parameters as well, so a stray routing also shows when two of these
    // lists are compared.
    std::vector<float> values;
    for (int i = 0; i < PartLayout::kParameterCount; ++i)
        values.push_back(e.getParameterValue(i));
    return values;
}

// Notes whether the loading flag was up while the sample playback was read.
class LoadWatchingEngine : public PlainPartEngine {
public:
    void readWriteMultisample(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                              int withSources) override
    {
        // Noted before the base class reads, and only for reading. The number of entries is
        // therefore the number of times sample playback was read.
        if (!writing)
            loadingSeen.push_back(isLoading());
        PlainPartEngine::readWriteMultisample(xml, first, layer, writing, resolver, withSources);
    }
    std::vector<int> loadingSeen;
};

} // namespace

TEST(ModulePresets, GranularTextsMoveTheGranularPlacesBetweenLayers)
{
    PlainPartEngine engine;
    setGranular(engine, 0, 0.2f);
    SimpleString text;
    engine.granularityToText(0, text);
    EXPECT_EQ(std::string(text.text()).rfind("<Granularity ", 0), 0u) << text.text();
    // Fifteen attributes (the step place too), no children.
    const std::string outlined = outline(textFile(text, "gran.xml"));
    EXPECT_EQ(outlined.rfind("Granularity ", 0), 0u) << outlined;
    // The last space is followed by exactly one character, so the number of children has one
    // digit; the next check requires it to be 0.
    EXPECT_EQ(outlined.size() - outlined.rfind(' '), 2u) << outlined;
    EXPECT_EQ(outlined.back(), '0') << outlined;
    // The names are joined by commas, so 14 commas mean 15 attributes.
    EXPECT_EQ(std::count(outlined.begin(), outlined.end(), ','), 14) << outlined;

    PlainPartEngine other;
    // Unlike the file loader, the text reader works under the caller's flags, so the caller has to
    // allow loading first.
    other.setLoadFlags(kLoadValues);
    // The text comes from layer 0 and goes into layer 1: its attribute names don't name a layer,
    // and the argument alone decides where the values go.
    EXPECT_EQ(other.granularityFromText(1, text), 1);
    EXPECT_TRUE(granularIs(other, 1, 0.2f));
    // Layer 0 of the receiving part must stay untouched.
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 151)), 0.0f);
    // The text keeps the load flags: without the full-load bit it sets nothing.
    setGranular(engine, 0, 0.5f);
    engine.granularityToText(0, text);
    other.setLoadFlags(0);
    // The result tells that the root was accepted, not that anything was set: here it is 1
    // although the values stay at those of the first paste.
    EXPECT_EQ(other.granularityFromText(1, text), 1);
    EXPECT_EQ(other.getLoadFlags(), 0u);
    EXPECT_TRUE(granularIs(other, 1, 0.2f));
    // Other roots, and layers that do not exist.
    other.setLoadFlags(kLoadValues);
    EXPECT_EQ(other.granularityFromText(1, SimpleString("<ENV c=\"3\" />")), 0);
    EXPECT_EQ(other.granularityFromText(2, text), 0);
    EXPECT_TRUE(granularIs(other, 1, 0.2f));
    // For a layer that doesn't exist the text is emptied, so the caller is not left with the
    // earlier preset in it.
    engine.granularityToText(2, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(ModulePresets, GranularFilesLoadOnlyTheirOwnRoot)
{
    PlainPartEngine engine;
    setGranular(engine, 1, 0.3f);
    const std::string folder = makeTempDir("granfile");
    const std::string path = folder + "/Cloud.granularity";
    ASSERT_EQ(engine.saveGranularityFile(1, path.c_str()), 1);
    EXPECT_EQ(readFileBytes(path).rfind("<Granularity ", 0), 0u);

    PlainPartEngine other;
    // The values must load although the caller has set only 0x40, and that flag must be back
    // afterwards.
    other.setLoadFlags(0x40);
    EXPECT_EQ(other.loadGranularityFile(0, path.c_str()), 1);
    EXPECT_EQ(other.getLoadFlags(), 0x40u);
    EXPECT_TRUE(granularIs(other, 0, 0.3f));

    // A hand-written preset with decimal floats; missing places take their
    // defaults (place 155: 1.0).
    const std::string hand = folder + "/Hand.granularity";
    // The attribute name is taken from the engine's own key list, where the index is the place
    // within a layer.
    const std::string key151 = OscParamBlock::lists().keys.textAt(151);
    ASSERT_TRUE(writeFileBytes(hand, "<Granularity " + key151 + "=\"0.375\" />"));
    EXPECT_EQ(other.loadGranularityFile(0, hand.c_str()), 1);
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 151)), 0.375f);
    // The file loaded before left about 0.35 here and 0.3 at place 150. Finding the defaults now
    // proves that absent attributes are reset and not skipped.
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 155)), 1.0f);
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 150)), 0.0f);

    // A file whose root is "ENV" (an envelope preset) loads nothing.
    const std::string envelope = folder + "/Envelope.granularity";
    ASSERT_EQ(engine.saveEnvelopeFile(2298, envelope.c_str()), 1);
    // Puts known values back after the hand-written preset, so anything a refused file changes
    // would show in the full comparison below.
    setGranular(other, 0, 0.3f);
    const std::vector<float> before = allValues(other);
    EXPECT_EQ(other.loadGranularityFile(0, envelope.c_str()), 0);
    EXPECT_EQ(other.loadGranularityFile(0, (folder + "/Missing.granularity").c_str()), 0);
    // The file itself is valid here; only the layer number is refused.
    EXPECT_EQ(other.loadGranularityFile(2, path.c_str()), 0);
    EXPECT_EQ(allValues(other), before);
    EXPECT_EQ(other.getLoadFlags(), 0x40u);

    EXPECT_EQ(engine.saveGranularityFile(1, (folder + "/No Folder/x.granularity").c_str()), 0);
    // This folder exists, so the refusal comes from the layer alone, and the check below makes
    // sure no empty file is left behind.
    EXPECT_EQ(engine.saveGranularityFile(2, (folder + "/Layer3.granularity").c_str()), 0);
    EXPECT_EQ(runCommand("test -e '" + folder + "/Layer3.granularity'"), 1);
}

TEST(ModulePresets, AVoiceModuleCarriesTheVoiceItsRowsAndItsSamplePlayback)
{
    PlainPartEngine engine;
    // The first three are places within the layer's own block. The release volume lies in the
    // sample playback block, which has a first index of its own, so the module has to gather
    // values from both.
    const int aux = layerPlace(1, 267), osc = layerPlace(1, 2), attackTrim = layerPlace(1, 166 + 24);
    const int releaseVolume = PartLayout::samplePlaybackFirstIndex(1) + 20;
    engine.setParameter(aux, 0, 0, 0.3f);
    engine.setParameter(osc, 0, 0, 0.7f);
    engine.setParameter(attackTrim, 0, 0, 0.2f);
    engine.setParameter(releaseVolume, 0, 0, 0.33f);
    route(engine, 4, "LFO1", "B freq");
    route(engine, 6, "LFO2", "A freq");  // layer 0's row: not part of layer 1's voice
    SimpleString text;
    engine.voiceModuleToText(1, text);
    EXPECT_EQ(std::string(text.text()).rfind("<VoiceModule >", 0), 0u) << text.text();
    const std::string path = textFile(text, "voice.xml");
    // The root has no attributes, hence the two spaces, and three children.
    EXPECT_EQ(outline(path), "VoiceModule  3");
    // get returns None for an absent attribute, so the last value proves that layer 0's row 6 was
    // left out. Row 4 keeps its number in the text.
    EXPECT_EQ(pythonOnRoot(path, "' '.join(c.tag for c in r), r.find('MMVS').get('source4'), "
                                 "r.find('MMVS').get('target4'), r.find('MMVS').get('source6')"),
              "VOICE MMVS MULTISAMPLE LFO1 B freq None");

    // Pasted into layer 0 of a part with rows of its own: the layer's old row
    // goes, the other layer's row stays, the pasted row takes the first free
    // row with its target on layer 0.
    LoadWatchingEngine other;
    route(other, 0, "LFO3", "A pan");
    route(other, 1, "LFO4", "B freq");
    // A value unlike the one expected at the end, so the test can tell that a paste replaces the
    // flags, where the envelope and granular loaders put them back.
    other.setLoadFlags(0x1);
    EXPECT_EQ(other.voiceModuleFromText(0, text), 1);
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 267)), 0.3f);
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 2)), 0.7f);
    EXPECT_EQ(other.getParameterValue(layerPlace(0, 166 + 24)), 0.2f);
    EXPECT_EQ(other.getParameterValue(PartLayout::samplePlaybackFirstIndex(0) + 20), 0.33f);
    // Row 4 of the text lands in row 0, which became free when the layer's old row was cleared,
    // and its target turns from "B freq" into "A freq".
    EXPECT_EQ(sourceName(other, 0), "LFO1");
    EXPECT_EQ(targetName(other, 0), "A freq");
    EXPECT_EQ(sourceName(other, 1), "LFO4");
    EXPECT_EQ(targetName(other, 1), "B freq");
    // Row 2 stays off: the text brought a single row, and the skipped row 6 did not slip in.
    EXPECT_EQ(sourceName(other, 2), "off");
    // The flags stay at everything but custom controls and MIDI learns; the
    // loading flag was up while reading and is down again.
    EXPECT_EQ(other.getLoadFlags(), 0xcfffffffu);
    // One entry of 1 means that sample playback was read exactly once and with the loading flag
    // up.
    EXPECT_EQ(other.loadingSeen, std::vector<int>{1});
    EXPECT_EQ(other.isLoading(), 0);
}

TEST(ModulePresets, OnlyLayersZeroAndOneHaveVoiceModules)
{
    PlainPartEngine engine;
    // Starts with contents, so it shows that asking for a missing layer empties the text.
    SimpleString text("<VoiceModule />");
    engine.voiceModuleToText(2, text);
    EXPECT_TRUE(text.isEmpty());

    // From here on the text holds a valid module, so the refusals below can only come from the
    // layer numbers.
    engine.voiceModuleToText(0, text);
    PlainPartEngine other;
    other.setParameter(layerPlace(1, 2), 0, 0, 0.9f);
    route(other, 3, "LFO2", "B freq");
    other.setLoadFlags(0x5);
    const std::vector<float> before = allValues(other);
    // The layer number is checked before anything else is touched, so neither a parameter nor the
    // load flags change.
    EXPECT_EQ(other.voiceModuleFromText(2, text), 0);
    EXPECT_EQ(other.voiceModuleFromText(-1, text), 0);
    EXPECT_EQ(allValues(other), before);
    EXPECT_EQ(other.getLoadFlags(), 0x5u);
    // Another root reads nothing, but the paste flags are set already.
    EXPECT_EQ(other.voiceModuleFromText(1, SimpleString("<Granularity />")), 0);
    EXPECT_EQ(allValues(other), before);
    EXPECT_EQ(other.getLoadFlags(), 0xcfffffffu);
}

TEST(ModulePresets, APastedVoiceModuleReadsItsRowsAsLegacyRows)
{
    // Hand-written: its rows name LFO 6 as the last LFO and layer B's
    // envelope as a source.
    const SimpleString text("<VoiceModule><MMVS source0=\"LFO6\" target0=\"B freq\" hi0=\"0.75\" "
                            "source1=\"Layer B AENV\" target1=\"B res\" /></VoiceModule>");
    PlainPartEngine engine;
    // No flags are set beforehand, since a paste raises the ones it needs by itself.
    EXPECT_EQ(engine.voiceModuleFromText(1, text), 1);
    // The text carries no version, and its rows go through the same renames as a matrix read at
    // version 24: LFO6 becomes LFO8.
    EXPECT_EQ(sourceName(engine, 0), "LFO8");
    EXPECT_EQ(targetName(engine, 0), "B freq");
    EXPECT_EQ(engine.getParameterValue(rowPlace(0, 3)), 0.75f);
    EXPECT_EQ(sourceName(engine, 1), "Layer B AENV");

    PlainPartEngine layerA;
    // The same text pasted into the other layer gets both changes: the older LFO name is replaced,
    // and "B" targets and layer B's envelope turn into those of layer A.
    EXPECT_EQ(layerA.voiceModuleFromText(0, text), 1);
    EXPECT_EQ(sourceName(layerA, 0), "LFO8");
    EXPECT_EQ(targetName(layerA, 0), "A freq");
    EXPECT_EQ(sourceName(layerA, 1), "Layer A AENV");
    EXPECT_EQ(targetName(layerA, 1), "A res");
}

TEST(ModulePresets, VoiceModuleFilesSaveAndLoad)
{
    PlainPartEngine engine;
    engine.setParameter(layerPlace(0, 3), 0, 0, 0.45f);
    route(engine, 2, "LFO3", "A freq");
    const std::string folder = makeTempDir("voicefile");
    const std::string path = folder + "/Lead.voice";
    ASSERT_EQ(engine.saveVoiceModuleFile(0, path.c_str()), 1);
    EXPECT_EQ(readFileBytes(path).rfind("<VoiceModule >", 0), 0u);

    PlainPartEngine other;
    // Saved from layer 0 and loaded into layer 1, so the row that was number 2 with target "A
    // freq" arrives in the first free row as "B freq".
    EXPECT_EQ(other.loadVoiceModuleFile(1, path.c_str()), 1);
    EXPECT_EQ(other.getParameterValue(layerPlace(1, 3)), 0.45f);
    EXPECT_EQ(sourceName(other, 0), "LFO3");
    EXPECT_EQ(targetName(other, 0), "B freq");
    // As with a pasted text, the file loader leaves its own flags standing.
    EXPECT_EQ(other.getLoadFlags(), 0xcfffffffu);

    other.setLoadFlags(0x3);
    EXPECT_EQ(other.loadVoiceModuleFile(1, (folder + "/Missing.voice").c_str()), 0);
    // A file that can't be read fails before the flags are replaced, so the caller's value
    // remains.
    EXPECT_EQ(other.getLoadFlags(), 0x3u);
    EXPECT_EQ(engine.saveVoiceModuleFile(0, (folder + "/No Folder/Lead.voice").c_str()), 0);
    EXPECT_EQ(engine.saveVoiceModuleFile(2, (folder + "/Layer3.voice").c_str()), 0);
    EXPECT_EQ(runCommand("test -e '" + folder + "/Layer3.voice'"), 1);
}

TEST(ModulePresets, ModulationEnvelopeAttributesAreTheEnvelopeAttributes)
{
    PlainPartEngine engine;
    constexpr int kFirst = 2298;
    engine.setParameter(kFirst + 24, 0, 0, 0.25f);  // "a"
    engine.setParameter(kFirst + 8, 0, 0, 0.75f);   // "spd"
    // The envelope is written once through the module call and once through the key call. The
    // lists are compared in order, so names, values and sequence must all agree.
    const auto throughModule =
        attributesOf(writeElement([&](XmlElement& w) { engine.readWriteEnvelopeModule(w, kFirst, 1); }, true));
    const auto direct =
        attributesOf(writeElement([&](XmlElement& w) { engine.readWriteEnvelopeKeys(w, kFirst, 1); }, true));
    EXPECT_EQ(throughModule, direct);
    ASSERT_FALSE(throughModule.empty());
    // "a" comes first although its place, 24, is higher than that of "spd" at 8: the attributes
    // are not written in order of their places.
    EXPECT_EQ(throughModule.front().first, "a");
    // The bit pattern of 0.25, the value set above.
    EXPECT_EQ(throughModule.front().second, "3e800000");

    PlainPartEngine other;
    other.setLoadFlags(kLoadValues);
    // Reading accepts decimal numbers as well as the hex patterns that writing produces. Both
    // values are exact as floats, so plain equality works below.
    Parsed p("a=\"0.5\" spd=\"0.125\"");
    ASSERT_TRUE(p.ok);
    other.readWriteEnvelopeModule(p.element, kFirst, 0);
    EXPECT_EQ(other.getParameterValue(kFirst + 24), 0.5f);
    EXPECT_EQ(other.getParameterValue(kFirst + 8), 0.125f);
}

TEST(ModulePresets, AVoiceModuleNamesItsSourcesOnlyWhileTheLayerPlaysSamples)
{
    // A part whose layers hold a sampled instrument in slot 0.
    class SampledEngine : public PlainPartEngine {
    public:
        // Stands in for a loaded instrument: 1 reports slot 0 as filled and gives its name and
        // library, while 0 reports the other slots as empty.
        int getLayerSlotRef(int layer, int slot, LibraryItemRef& out) override
        {
            if (slot != 0)
                return 0;
            out.setName(layer == 0 ? "Grand" : "Upright");
            out.library.assign("Keys");
            return 1;
        }
    };
    SampledEngine engine;
    SimpleString text;
    engine.voiceModuleToText(0, text);
    // The slot is filled from the start, yet its source must not be named until the layer's place
    // 0 is set to step 10000 below.
    EXPECT_EQ(std::string(text.text()).find("MS_IM_0"), std::string::npos);
    engine.setParameter(layerPlace(0, 0), 0, 0, indexToParameterValue(10000));
    engine.voiceModuleToText(0, text);
    const std::string path = textFile(text, "sampled.xml");
    // If either element were missing, the first find chain would raise an error and fail the
    // command. The second is compared with None because an element without children counts as
    // false in python3.
    EXPECT_EQ(pythonOnRoot(path, "r.find('MULTISAMPLE').find('MS_IM_0').get('name'), "
                                 "r.find('MULTISAMPLE').find('ThinRule') is not None"),
              "Grand True");
}

TEST(ModulePresets, PresetsInsideAPackedFolderLoad)
{
    // Presets saved into a folder that is then packed into an archive (by
    // tools/dbarchive.py) and removed: every loader finds them through the
    // folder's path.
    PlainPartEngine engine;
    shapeEnvelope(engine, kAmp0);
    setGranular(engine, 0, 0.4f);
    engine.setParameter(layerPlace(0, 3), 0, 0, 0.65f);
    const std::string root = makeTempDir("packedpresets");
    const std::string folder = root + "/Presets";
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    ASSERT_EQ(engine.saveEnvelopeFile(kAmp0, (folder + "/Pluck.env").c_str()), 1);
    ASSERT_EQ(engine.saveGranularityFile(0, (folder + "/Cloud.granularity").c_str()), 1);
    ASSERT_EQ(engine.saveVoiceModuleFile(0, (folder + "/Lead.voice").c_str()), 1);
    // The && keeps the folder if packing fails. After success only Presets.db is left, so the
    // loads below can't be served from plain files.
    ASSERT_EQ(runCommand(systemPython() + " '" + brastel::test::sourcePath("tools/dbarchive.py") + "' pack '" +
                         folder + "' '" + root + "/Presets.db' && rm -r '" + folder + "'"),
              0);

    PlainPartEngine other;
    // The path still names the removed folder, not the archive. Each preset also goes somewhere
    // other than where it was saved from, here from an amplitude into a modulation envelope.
    EXPECT_EQ(other.loadEnvelopeFile(kMod0, (folder + "/Pluck.env").c_str()), 1);
    EXPECT_TRUE(samePoints(engine, kAmp0, other, kMod0));
    EXPECT_EQ(other.loadGranularityFile(1, (folder + "/Cloud.granularity").c_str()), 1);
    // Checked before the voice module is loaded into the same layer, so the values seen here can
    // only come from the granular file.
    EXPECT_TRUE(granularIs(other, 1, 0.4f));
    EXPECT_EQ(other.loadVoiceModuleFile(1, (folder + "/Lead.voice").c_str()), 1);
    EXPECT_EQ(other.getParameterValue(layerPlace(1, 3)), 0.65f);
}
