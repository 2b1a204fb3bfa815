// The part's patch element "SYNTHENG": its attributes in order and form, the
// order of its children, the version notice, what the load flags let a read
// change, the layers filled from the initial multi, the legacy glide, the
// patch reference, the load hooks, and the custom controls read before the
// attributes that route to them. Written elements are checked by TinyXML,
// xmllint and python3 (struct.unpack of every float attribute).
#include "AttributeList.h"
#include "CustomControl.h"
#include "EngineObservers.h"
#include "PartParameterLayout.h"
#include "PatchPartEngine.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlDocument.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

constexpr uint32_t kAllFlags = kLoadEverything;
// Every bit is set except bit 0 and bit 28. The flags that gate single attributes, such as 0x8,
// 0x10 and 0x400, are therefore all on, yet the tests below expect such a read to leave the
// settings alone.
constexpr uint32_t kPartialFlags = 0xeffffffeu;
constexpr int kCurveName = 2513;
// Index of "portV2" in the table, the setting into which the old "port" attribute is converted.
constexpr int kGlideV2 = 2551;
constexpr const char* kNewerNotice =
    "This Quillmont data was created by a newer version of the plugin.  It may not load properly.  "
    "Upgrading to newest Quillmont plugin version is recommended.";

using PatchEngine = PatchPartEngine;

// Builds the smallest document readPatch takes. Both arguments go in verbatim, so a caller has to
// supply well-formed attribute text and do its own escaping.
std::string patch(const std::string& attributes, const std::string& children = "")
{
    return "<SynthEngine><SYNTHENG " + attributes + ">" + children + "</SYNTHENG></SynthEngine>";
}

// One attribute of the element as the table lists it.
struct Listed {
    std::string key;
    int index;  // -1 for texts and "Vers"
    // Decides how a written value is checked: 'f' is compared exactly as a float, 's' as the
    // decimal number of its step. For 't' and 'i' the table loop checks just the key and its
    // place.
    char form;  // 'f' float, 's' step, 't' text, 'i' integer
};

// The attributes in the order they are written, typed in from the table.
std::vector<Listed> listedAttributes(bool withCurveName)
{
    std::vector<Listed> l;
    l.push_back({"Vers", -1, 'i'});
    // The two groups are interleaved, not written one after the other: br0, b40, br1, b41 and so
    // on, with indexes 2478, 2486, 2479, 2487.
    for (int k = 0; k < 8; ++k) {
        l.push_back({"br" + std::to_string(k), 2478 + k, 'f'});
        l.push_back({"b4" + std::to_string(k), 2486 + k, 's'});
    }
    const Listed middle[] = {
        {"qon", 2474, 'f'},     {"qmode", 2475, 's'},  {"qfade", 2476, 'f'},   {"susmd", 2510, 'f'},
        {"repkill", 2511, 'f'}, {"dmplt", 2512, 'f'},  {"tscl", 2526, 'f'},    {"lLFOP", 2503, 'f'},
        {"lMEnvP", 2504, 'f'},  {"share", 2477, 's'},  {"ppvs", 2495, 'f'},    {"ppcp", 2494, 'f'},
        {"poly", 2496, 'f'},    {"pbcut", 2502, 'f'},  {"pbup", 2508, 'f'},    {"pbdn", 2509, 'f'},
        {"vcx", 2514, 'f'},     {"vcy", 2515, 'f'},    {"vcg", 2516, 'f'},     {"vcb", 2517, 'f'},
    };
    l.insert(l.end(), std::begin(middle), std::end(middle));
    // The curve name has its place between "vcb" and "legm" and is left out altogether when there
    // is none, so the table exists in two lengths.
    if (withCurveName)
        l.push_back({"VCname", -1, 't'});
    const Listed rest[] = {
        {"legm", 2520, 'f'},    {"useLeg", 2518, 'f'},   {"legInt", 2519, 'f'},     {"snrtrg", 2521, 'f'},
        {"pleg", 2522, 'f'},    {"gain", 2499, 'f'},     {"mffrq", 2523, 'f'},      {"mfmd", 2525, 'f'},
        {"mfq", 2524, 'f'},     {"dsia", 2527, 'f'},     {"dsib", 2528, 'f'},       {"dsabxf", 2529, 'f'},
        {"vis1", 2530, 'f'},    {"vis2", 2531, 'f'},     {"vis3", 2532, 'f'},       {"vis4", 2533, 'f'},
        {"vis5", 2534, 'f'},    {"vis6", 2535, 'f'},     {"scnDpth", 2538, 'f'},    {"scnMix", 2537, 'f'},
        {"scnSel", 2536, 'f'},  {"portV2", 2551, 'f'},   {"scnMA", 2544, 'f'},      {"scnMC", 2545, 'f'},
        {"vorlSt", 2546, 'f'},  {"vorlInAmnt", 2547, 'f'}, {"vorlInSt", 2548, 'f'}, {"SceneComponent0", 2539, 'f'},
        {"SceneComponent1", 2540, 'f'}, {"SceneComponent2", 2541, 'f'}, {"SceneComponent3", 2542, 'f'},
        {"irsendaux", 2506, 'f'}, {"pauxrl", 2505, 'f'}, {"bypass", 2507, 'f'},
        {"tunpath", -1, 't'},   {"origLibName", -1, 't'}, {"origPatchName", -1, 't'},
    };
    l.insert(l.end(), std::begin(rest), std::end(rest));
    // These run from 2552 to 2623 and the next group from 2625 to 2632; index 2624 lies between
    // them and has no attribute in the table.
    for (int k = 0; k < 72; ++k)
        l.push_back({"Custom_" + std::to_string(k), 2552 + k, 'f'});
    for (int k = 0; k < 8; ++k)
        l.push_back({"CPSc_" + std::to_string(k), 2625 + k, 'f'});
    return l;
}

// Settings whose change sets off more than a stored value (the controller's
// switches and recording) are left out of the values the tests scatter.
bool quiet(int index)
{
    return index != 2544 && index != 2545 && index != 2546 && index != 2549;
}

// Distinct values for every float and step of the table (seed varies them).
void scatter(SynthEngine& e, int seed)
{
    for (const Listed& a : listedAttributes(false)) {
        if (a.index < 0 || !quiet(a.index))
            continue;
        // A step gets a number from 0 to 3: index 2486 with seed 3 gives 2489 % 4 = 1. A float
        // gets the fraction of a golden-ratio multiple, squeezed to 0.05 up to 0.95 so that it
        // never sits on 0 or 1: index 2476 with seed 3 gives 2479 * 0.6180339 = 1532.106, hence
        // about 0.05 + 0.9 * 0.106 = 0.145.
        if (a.form == 's')
            e.setParameter(a.index, 0, 0, indexToParameterValue((a.index + seed) % 4));
        else
            e.setParameter(a.index, 0, 0, 0.05f + 0.9f * std::fmod((a.index + seed) * 0.6180339f, 1.0f));
    }
}

std::string writeFile(const std::string& text)
{
    const std::string path = makeTempDir("patchxml") + "/patch.xml";
    brastel::test::writeFileBytes(path, text);
    return path;
}

// What python3 finds in a written file (see scripts/patch_element.py).
struct Independent {
    std::vector<std::pair<std::string, std::string>> attributes;  // key, text as printed
    std::map<std::string, char> kinds;
    std::vector<std::string> children;
};

// Checks a written patch without the engine's own XML code: xmllint must accept it as well formed,
// then the script's output is parsed line by line. EXPECT is used because the ASSERT macros return
// without a value and so do not compile in a function that returns one.
Independent readIndependently(const std::string& text)
{
    const std::string path = writeFile(text);
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1"), 0) << text.substr(0, 400);
    std::string out;
    EXPECT_EQ(runCommand(systemPython() + " '" + sourcePath("tests/engine/scripts/patch_element.py") + "' '" +
                             path + "'",
                         &out),
              0);
    Independent found;
    size_t start = 0;
    // Each line is a letter, a separator and a body. "C VOICE" names a child, while a line such as
    // "F gain 0.75" gives kind F, key "gain" and text "0.75".
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        // A last line without a newline makes find return npos; jumping to the end of the output
        // then ends the loop.
        start = end == std::string::npos ? out.size() : end + 1;
        // An empty line holds nothing, and substr(2) would throw on a line shorter than two
        // characters.
        if (line.size() < 2)
            continue;
        const std::string body = line.substr(2);
        if (line[0] == 'C') {
            found.children.push_back(body);
            continue;
        }
        // Only the first blank separates key and value, so a text value that contains blanks stays
        // whole. A key with no blank after it stands for an empty value.
        const size_t blank = body.find(' ');
        const std::string key = body.substr(0, blank);
        found.attributes.emplace_back(key, blank == std::string::npos ? "" : body.substr(blank + 1));
        found.kinds[key] = line[0];
    }
    return found;
}

// The attribute text of a written patch as TinyXML sees it.
std::string attributeOf(const std::string& text, const char* key)
{
    SimpleString copy(text.c_str());
    XmlDocument document(&copy);
    XmlElement top, root, element, value;
    EXPECT_TRUE(document.load(top) && top.nextChild(root));
    // Other children of the root are passed over until the element turns up.
    while (root.nextChild(element))
        if (element.name.compare("SYNTHENG") == 0) {
            SimpleString out;
            return element.getAttribute(key, out) ? out.text() : "<missing>";
        }
    return "<no element>";
}

// Turns a shape into its XML text, so that two shapes can be compared in everything they store
// without listing their fields. The method called is readXml, but with true as its second argument
// it writes.
std::string shapeText(StoredEnvelope& shape)
{
    SimpleString text;
    XmlDocument document(&text);
    XmlElement w;
    document.beginWriting(w);
    w.openTag("S");
    shape.readXml(w, true);
    w.closeTag("S");
    document.close();
    return text.text();
}

// Lets a missing text fail a comparison with a readable message instead of dereferencing null.
std::string text(const SimpleString* s) { return s != nullptr ? s->text() : "<none>"; }

// The pages of a custom control that routes "gain" (2499) to itself
// through the points (0, 0.2) and (1, 0.6).
const char* kGainRouting =
    "gain_Cstm=\"0\" gain_Cstm0X=\"0.0\" gain_Cstm0Y=\"0.2\" gain_Cstm1X=\"1.0\" gain_Cstm1Y=\"0.6\"";
const char* kOneControlPage = "<CustomData2><Custom0 Kind=\"7\" Page=\"1\" /></CustomData2>";

} // namespace

TEST(PatchElementXml, WritesVersionAndTheTableInOrderWithFloatsAsEightHexDigits)
{
    PatchEngine e;
    scatter(e, 3);
    // These two are set after the scatter because their exact bits are checked below: 0.75 is
    // 0x3f400000, and zero must still be written as eight digits, "00000000".
    e.setParameter(2499, 0, 0, 0.75f);  // gain
    e.setParameter(2474, 0, 0, 0.0f);   // qon
    // The same engine is written twice, first without a name and then with one, so the second pass
    // shows that the name adds one attribute and shifts the ones after it.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "with a curve name" : "without a curve name");
        if (named)
            e.setParameterText(kCurveName, "Soft & <Round>");
        const std::string written = e.writePatch();
        const Independent found = readIndependently(written);
        const std::vector<Listed> listed = listedAttributes(named);
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(found.attributes.size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            const Listed& a = listed[i];
            SCOPED_TRACE(a.key);
            ASSERT_EQ(found.attributes[i].first, a.key);
            const std::string& value = found.attributes[i].second;
            if (a.form == 'f') {
                ASSERT_EQ(found.kinds.at(a.key), 'F') << value;
                // The comparison is exact on purpose: eight hex digits carry all 32 bits of the
                // float, so no rounding is allowed for.
                EXPECT_EQ(std::strtof(value.c_str(), nullptr), e.getParameterValue(a.index));
            } else if (a.form == 's') {
                EXPECT_EQ(value, std::to_string(parameterValueToIndex(e.getParameterValue(a.index))));
            }
        }
        EXPECT_EQ(attributeOf(written, "Vers"), "25");
        EXPECT_EQ(attributeOf(written, "gain"), "3f400000");
        EXPECT_EQ(attributeOf(written, "qon"), "00000000");
        EXPECT_EQ(attributeOf(written, "VCname"), named ? "Soft & <Round>" : "<missing>");
        EXPECT_EQ(attributeOf(written, "tunpath"), "");
        // No breakpoint shape was ever read: no "MODENV".
        const std::vector<std::string> children = {"ENTRYDESCR", "MOD_MATRIX", "VOICE", "VOICE", "MULTISAMPLE",
                                                   "MULTISAMPLE", "EFFRACK", "AUXEFFRACK", "LFO_SET",
                                                   "MODENVPARAMS", "MOD_ENV2_2", "MOD_ENV2_2", "MOD_ENV2_2",
                                                   "MOD_ENV2_2", "MOD_ENV2_2", "CustomData2"};
        EXPECT_EQ(found.children, children);
    }
    // Writing must leave the engine marked as unmodified.
    EXPECT_EQ(e.isModified(), 0);
}

TEST(PatchElementXml, FloatTextsReadByTheirForm)
{
    struct Case {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"0", 0.0f},           // a written zero
        {"00000000", 0.0f},
        {"3f400000", 0.75f},
        {"0.25", 0.25f},       // decimal text with a point
        {"3f4000", 0.0f},      // too short for bits, no point
        {"zz400000", 0.0f},
    };
    PatchEngine e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from 0.5, which no case expects, so a text that was ignored would show up as 0.5
        // instead of passing for a value that was read as zero.
        e.setParameter(2474, 0, 0, 0.5f);
        ASSERT_TRUE(e.readPatch(patch(std::string("Vers=\"25\" qon=\"") + c.text + "\""), kAllFlags));
        EXPECT_EQ(e.getParameterValue(2474), c.expected);
    }
}

TEST(PatchElementXml, RoundTripThroughTheEngineElement)
{
    PatchEngine a;
    scatter(a, 11);
    a.setParameterText(kCurveName, "Curve A");
    a.originLibrary.assign("Lib A");
    a.originPatchName.assign("Patch A");
    a.currentPatch().name.assign("Bright Keys");
    a.currentPatch().library.assign("Keys Library");
    a.currentPatch().attributes.setAttribute("Mood", "Warm", false);
    // Modules of every child: layers, matrix, LFOs, racks, envelopes.
    const int samples[] = {7 + 1, 429 + 1, 7 + 12, 2032 + 20, 2066 + 21, 1695 + 7 * 3 + 4, 2169 + 16 * 2 + 3,
                           2298 + 3, 2754 + 37 * 2 + 8, 2335 + 2, 2404 + 17 + 3, 7 + 198 + 4};
    for (size_t i = 0; i < sizeof samples / sizeof *samples; ++i)
        a.setParameter(samples[i], 0, 0, 0.2f + 0.05f * float(i));
    // Each of the six shapes gets its own point and pan, so a shape that is read into the wrong
    // slot gives a different text.
    for (int g = 0; g < 6; ++g) {
        StoredEnvelope& shape = a.modEnvelopeShape(g);
        shape.insertPoint(1, false, 0.3f, 0.1f * float(g + 1));
        shape.pan = 0.125f * float(g);
    }
    // Marking one shape is enough for all six to be written, as the count of "MODENV" children
    // below requires. Without this mark the element has none, as in the write test.
    a.modEnvelopeShape(0).loaded = 1;
    a.setModified(1);

    const std::string written = a.writePatch();
    EXPECT_EQ(a.isModified(), 0);
    const Independent found = readIndependently(written);
    EXPECT_EQ(std::count(found.children.begin(), found.children.end(), "MODENV"), 6);

    // The reader starts with another curve name and marked as modified, so that both results
    // checked at the end must come from the read.
    PatchEngine b;
    b.setParameterText(kCurveName, "Curve B");
    b.setModified(1);
    ASSERT_TRUE(b.readPatch(written, kAllFlags));
    for (const Listed& l : listedAttributes(false)) {
        // "pbcut" is checked on its own below. The scene controls are zero after any read and so
        // cannot match the source; the custom controls have their own test as well.
        if (l.index < 0 || l.index == 2502 || l.index >= 2552)
            continue;
        SCOPED_TRACE(l.key);
        EXPECT_EQ(b.getParameterValue(l.index), a.getParameterValue(l.index));
    }
    for (int index : samples) {
        SCOPED_TRACE(index);
        EXPECT_EQ(b.getParameterValue(index), a.getParameterValue(index));
    }
    for (int g = 0; g < 6; ++g)
        EXPECT_EQ(shapeText(b.modEnvelopeShape(g)), shapeText(a.modEnvelopeShape(g))) << g;
    // Written only: "pbcut" keeps the reader's own value.
    EXPECT_NE(b.getParameterValue(2502), a.getParameterValue(2502));
    EXPECT_EQ(text(b.parameterText(kCurveName)), "Curve A");
    EXPECT_STREQ(b.originLibrary.text(), "Lib A");
    EXPECT_STREQ(b.originPatchName.text(), "Patch A");
    SimpleString library;
    // The library name reported is the origin library "Lib A", not the "Keys Library" of the patch
    // reference, although both were stored.
    b.getLibraryName(library);
    EXPECT_STREQ(library.text(), "Lib A");
    EXPECT_STREQ(b.currentPatch().name.text(), "Bright Keys");
    EXPECT_STREQ(b.currentPatch().library.text(), "Keys Library");
    SimpleString mood;
    b.currentPatch().attributes.getFirstValue("Mood", mood);
    EXPECT_STREQ(mood.text(), "Warm");
    EXPECT_EQ(b.isModified(), 0);
    EXPECT_EQ(b.isLoading(), 0);
}

// The limit is version 25: 26 and 40 raise the notice, while 25, 23 and a missing version do not.
TEST(PatchElementXml, NewerVersionLoadsWithTheNoticePending)
{
    struct Case {
        const char* version;
        bool notice;
    };
    // The newer versions come first, so that the later cases also prove that an earlier notice is
    // cleared by the next read.
    const Case cases[] = {{"Vers=\"26\"", true}, {"Vers=\"40\"", true}, {"Vers=\"25\"", false},
                          {"Vers=\"23\"", false}, {"", false}};
    // One engine throughout: every read starts without a notice.
    PatchEngine e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(e.readPatch(patch(std::string(c.version) + " gain=\"3f000000\""), kAllFlags));
        EXPECT_EQ(e.notice(), c.notice ? kNewerNotice : "");
        EXPECT_EQ(e.getParameterValue(2499), 0.5f);  // the read went on
    }
}

// The routing is stored in attributes of the element but belongs to a control that the pages
// create. The pages must therefore be read first, even when they stand last among the children, or
// the routing would have no control to attach to.
TEST(PatchElementXml, PagesAfterTheModulesAreReadBeforeTheAttributes)
{
    for (bool pagesFirst : {false, true}) {
        SCOPED_TRACE(pagesFirst);
        PatchEngine e;
        ASSERT_NE(e.customControlsEnabled(), 0);
        const std::string modules = "<VOICE /><MOD_MATRIX /><LFO_SET />";
        const std::string children = pagesFirst ? std::string(kOneControlPage) + modules : modules + kOneControlPage;
        // The hex texts are gain 0.4 and a stored "Custom_0" of 0.9. On the routing's line from
        // 0.2 to 0.6, gain 0.4 lies at (0.4 - 0.2) / (0.6 - 0.2) = 0.5, so 0.5 and 0.9 tell which
        // source won.
        ASSERT_TRUE(e.readPatch(patch(std::string("Vers=\"25\" gain=\"3ecccccd\" Custom_0=\"3f666666\" ") +
                                          kGainRouting,
                                      children),
                                kAllFlags));
        ASSERT_EQ(e.control(0)->getRoutingCount(), 1);
        EXPECT_EQ(e.control(0)->routingTarget(0), 2499);
        // The control's value follows its target (gain 0.4 on 0.2 .. 0.6),
        // not the stored "Custom_0".
        EXPECT_NEAR(e.getParameterValue(2552), 0.5f, 1e-6f);
    }
}

TEST(PatchElementXml, SceneControlsAreZeroAfterAnyRead)
{
    std::string stored = "Vers=\"25\"";
    // The document stores 1.0 and the engine holds 0.5 before each read, so the zero expected can
    // be neither the stored value nor the old one.
    for (int k = 0; k < 8; ++k)
        stored += " CPSc_" + std::to_string(k) + "=\"3f800000\"";
    PatchEngine e;
    for (uint32_t flags : {kAllFlags, kPartialFlags, 0u, uint32_t(kLoadValues)}) {
        SCOPED_TRACE(flags);
        // Set again for every set of flags, since the read before has just zeroed them.
        for (int k = 0; k < 8; ++k)
            e.setParameter(2625 + k, 0, 0, 0.5f);
        ASSERT_TRUE(e.readPatch(patch(stored), flags));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(e.getParameterValue(2625 + k), 0.0f) << k;
    }
}

TEST(PatchElementXml, PartialFlagsKeepEverySettingOfTheElement)
{
    PatchEngine source;
    scatter(source, 5);
    source.setParameterText(kCurveName, "From File");
    source.originLibrary.assign("File Lib");
    source.originPatchName.assign("File Patch");
    // The source and the reader name different tuning files, so the path kept after the partial
    // read can be told from the one in the document.
    source.loadTuningFile("Settings Library/Presets/Tuning File/File.tun", 1);
    // Layer 1 plays a sampled instrument, whose reference is written.
    source.setParameter(7, 0, 0, indexToParameterValue(10000));
    source.holdSource(0, 0, "Grand", "Keys");
    source.holdSource(1, 0, "Pad", "Synths");  // layer 2 plays its oscillator: not written
    const std::string written = source.writePatch();
    // Checks the document itself first: if it held no reference to "Grand", the empty list of
    // loads after the partial read would prove nothing.
    ASSERT_NE(written.find("name=\"Grand\""), std::string::npos);
    ASSERT_EQ(written.find("Pad"), std::string::npos);

    PatchEngine e;
    scatter(e, 9);
    e.setParameterText(kCurveName, "Mine");
    e.originLibrary.assign("My Lib");
    e.originPatchName.assign("My Patch");
    e.loadTuningFile("Settings Library/Presets/Tuning File/Mine.tun", 1);
    std::vector<float> before;
    const std::vector<Listed> listed = listedAttributes(false);
    // Texts get a filler of 0 so that this vector keeps the same positions as the table.
    for (const Listed& l : listed)
        before.push_back(l.index >= 0 ? e.getParameterValue(l.index) : 0.0f);
    e.forget();
    ASSERT_TRUE(e.readPatch(written, kPartialFlags));
    for (size_t i = 0; i < listed.size(); ++i) {
        const Listed& l = listed[i];
        // The scene controls are zeroed by every read, a partial one too, and are checked
        // separately below.
        if (l.index < 0 || (l.index >= 2625 && l.index < 2633))
            continue;
        EXPECT_EQ(e.getParameterValue(l.index), before[i]) << l.key;
    }
    EXPECT_EQ(text(e.parameterText(kCurveName)), "Mine");
    EXPECT_STREQ(e.originLibrary.text(), "My Lib");
    EXPECT_STREQ(e.originPatchName.text(), "My Patch");
    EXPECT_STREQ(e.tuningPath().text(), "Settings Library/Presets/Tuning File/Mine.tun");
    EXPECT_TRUE(e.loads.empty());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(e.getParameterValue(2625 + k), 0.0f);

    // The same document read fully takes all of it, the source included.
    ASSERT_TRUE(e.readPatch(written, kAllFlags));
    EXPECT_EQ(text(e.parameterText(kCurveName)), "From File");
    EXPECT_STREQ(e.tuningPath().text(), "Settings Library/Presets/Tuning File/File.tun");
    ASSERT_EQ(e.loads.size(), 1u);
    EXPECT_EQ(e.loads[0].name, "Grand");
}

TEST(PatchElementXml, EachGatedAttributeNeedsItsFlag)
{
    struct Case {
        const char* key;
        int index;
        // For example "tscl" keeps its old value under kLoadValues alone and is read once 0x20 is
        // added; "gain" is read both times; "pbcut" is kept even with all flags.
        uint32_t flag;  // 0: read in every full load; ~0: never read
    };
    const Case cases[] = {
        {"tscl", 2526, 0x20},     {"poly", 2496, 0x8},    {"pbup", 2508, 0x40},   {"pbdn", 2509, 0x40},
        {"vcx", 2514, 0x10},      {"vcb", 2517, 0x10},    {"legm", 2520, 0x100},  {"irsendaux", 2506, 0x400},
        {"pauxrl", 2505, 0x400},  {"bypass", 2507, 0x400}, {"gain", 2499, 0},     {"qfade", 2476, 0},
        {"pbcut", 2502, ~0u},
    };
    // Each read carries one attribute and looks at that one only.
    PatchEngine expected, without, with;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string doc = patch(std::string("Vers=\"25\" ") + c.key + "=\"3f000000\"");
        // The reference goes through setParameter too, and the kept value is read back, so the
        // test does not depend on how the engine stores 0.5 or 0.3.
        expected.setParameter(c.index, 0, 0, 0.5f);
        without.setParameter(c.index, 0, 0, 0.3f);
        with.setParameter(c.index, 0, 0, 0.3f);
        const float kept = without.getParameterValue(c.index);
        ASSERT_TRUE(without.readPatch(doc, kLoadValues));
        ASSERT_TRUE(with.readPatch(doc, c.flag == ~0u ? kAllFlags : kLoadValues | c.flag));
        EXPECT_EQ(without.getParameterValue(c.index), c.flag == 0 ? expected.getParameterValue(c.index) : kept);
        EXPECT_EQ(with.getParameterValue(c.index), c.flag == ~0u ? kept : expected.getParameterValue(c.index));
    }
}

TEST(PatchElementXml, CurveNameIsReplacedOnlyWhenTheCurveIsRead)
{
    struct Case {
        const char* attributes;
        uint32_t flags;
        const char* name;
    };
    // Flag 0x10 is the one that also gates "vcx" and "vcb". It is set in kPartialFlags as well,
    // yet the name stays there, so this bit alone is not enough to replace it.
    const Case cases[] = {
        {"VCname=\"Hard\"", kAllFlags, "Hard"},
        {"", kAllFlags, ""},                        // a full read without a name empties it
        {"VCname=\"\"", kAllFlags, ""},
        {"VCname=\"Hard\"", kAllFlags & ~0x10u, "Mine"},
        {"VCname=\"Hard\"", kPartialFlags, "Mine"},  // a partial read keeps it
        {"", kPartialFlags, "Mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " " + std::to_string(c.flags));
        PatchEngine e;
        e.setParameterText(kCurveName, "Mine");
        ASSERT_TRUE(e.readPatch(patch(std::string("Vers=\"25\" ") + c.attributes), c.flags));
        EXPECT_EQ(text(e.parameterText(kCurveName)), c.name);
    }
}

TEST(PatchElementXml, LegacyGlideHalvesIntoTheNewOne)
{
    struct Case {
        const char* attributes;
        uint32_t flags;
        float expected;  // negative: unchanged
    };
    // An old "port" of 0.5 becomes 0.25 and wins even when "portV2" holds 0.75. With neither
    // attribute a full read sets the glide to zero, while a partial read changes nothing.
    const Case cases[] = {
        {"port=\"3f000000\"", kAllFlags, 0.25f},
        {"port=\"0.5\" portV2=\"3f400000\"", kAllFlags, 0.25f},
        {"portV2=\"3f400000\"", kAllFlags, 0.75f},
        {"", kAllFlags, 0.0f},
        {"port=\"3f000000\"", kPartialFlags, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        PatchEngine e;
        // Starts at 0.6, which differs from every result expected, so an unchanged glide cannot
        // pass for a converted one or for the zero.
        e.setParameter(kGlideV2, 0, 0, 0.6f);
        const float kept = e.getParameterValue(kGlideV2);
        ASSERT_TRUE(e.readPatch(patch(std::string("Vers=\"25\" ") + c.attributes), c.flags));
        EXPECT_EQ(e.getParameterValue(kGlideV2), c.expected < 0 ? kept : c.expected);
    }
}

TEST(PatchElementXml, MissingAuxRackEmptiesIt)
{
    struct Case {
        const char* children;
        uint32_t flags;
        bool emptied;
    };
    // The rack is emptied when the child is missing, flag 0x400 is set and the read is a full one.
    // kPartialFlags contains 0x400 and still keeps the rack; in the last case the child is there
    // but its flag is not.
    const Case cases[] = {
        {"", kAllFlags, true},
        {"", kAllFlags & ~0x400u, false},
        {"", kPartialFlags, false},
        {"<AUXEFFRACK />", kAllFlags & ~0x400u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.children) + " " + std::to_string(c.flags));
        PatchEngine e;
        // The first place of each of the four aux slots, 17 indexes apart. Step 7 is put in all of
        // them and checked, so that a later 0 must be the work of the read.
        const int slots[] = {2404, 2421, 2438, 2455};
        for (int s : slots) {
            e.storeValueUnmarked(s, indexToParameterValue(7));
            ASSERT_EQ(parameterValueToIndex(e.getParameterValue(s)), 7);
        }
        ASSERT_TRUE(e.readPatch(patch("Vers=\"25\"", c.children), c.flags));
        for (int s : slots)
            EXPECT_EQ(parameterValueToIndex(e.getParameterValue(s)), c.emptied ? 0 : 7) << s;
    }
}

namespace {

// A "VOICE" element written from a layer of an engine.
std::string voiceText(SynthEngine& e, int layer)
{
    SimpleString text;
    XmlDocument document(&text);
    XmlElement w;
    document.beginWriting(w);
    w.openTag("VOICE");
    e.readWriteVoiceModule(w, PartLayout::layerFirstIndex(layer), layer, 1, nullptr, 25);
    w.closeTag("VOICE");
    document.close();
    return text.text();
}

// Writes the initial multi: two parts of two layers each, the layer level
// (place 1) of part p's layer l at 0.1 + 0.2 p + 0.1 l.
void writeInitialMulti(PatchEngine& e)
{
    std::string parts;
    for (int p = 0; p < 2; ++p) {
        PatchEngine source;
        for (int l = 0; l < 2; ++l)
            source.setParameter(PartLayout::layerFirstIndex(l) + 1, 0, 0, 0.1f + 0.2f * float(p) + 0.1f * float(l));
        // The octaves of the multi, 0.9 and 0.95, differ from each other and from the 0.33 used in
        // the test, so an octave copied from the wrong place is noticed.
        source.setParameter(7 + 12, 0, 0, 0.9f);
        source.setParameter(429 + 12, 0, 0, 0.95f);
        parts += "<VexoPart><SynthEngine><SYNTHENG Vers=\"25\">" + voiceText(source, 0) + voiceText(source, 1) +
                 "</SYNTHENG></SynthEngine></VexoPart>";
    }
    SimpleString path;
    e.getInitialMultiPath(path);
    std::filesystem::create_directories(std::filesystem::path(path.text()).parent_path());
    // The "VOICE" inside "Stray" stands before the parts and outside of them; a search that took
    // any "VOICE" in the file would find it first and give wrong levels.
    ASSERT_TRUE(brastel::test::writeFileBytes(path.text(), "<VexoMulti><Stray><VOICE /></Stray>" + parts +
                                                               "</VexoMulti>"));
}

} // namespace

TEST(PatchElementXml, MissingLayersComeFromTheInitialMulti)
{
    PatchEngine own;
    own.setParameter(7 + 1, 0, 0, 0.61f);
    own.setParameter(429 + 1, 0, 0, 0.71f);
    // Only layer 1 gets this octave, so the two layers differ when both come from the document.
    // The last check relies on that.
    own.setParameter(7 + 12, 0, 0, 0.33f);
    const std::string first = voiceText(own, 0);
    const std::string second = voiceText(own, 1);
    own.setParameter(7 + 1, 0, 0, 0.81f);
    const std::string third = voiceText(own, 0);

    PatchEngine e;
    writeInitialMulti(e);
    struct Case {
        std::string children;
        float level1, level2;
        bool filled;
    };
    // Layers are matched by place: with one "VOICE" read, layer 2 takes the multi's second layer
    // (0.2) and not its first (0.1). In the last case a "VOICE" nested in a "MULTISAMPLE" must not
    // count as a layer.
    const Case cases[] = {
        // One layer: the second comes from the first part's layer 2.
        {first, 0.61f, 0.2f, true},
        // None: both from the first part.
        {"", 0.1f, 0.2f, true},
        // Two: nothing from the multi; a third "VOICE" changes nothing.
        {first + second + third, 0.61f, 0.71f, false},
        {first + "<MULTISAMPLE /><MULTISAMPLE />" + second + "<MULTISAMPLE>" + third + "</MULTISAMPLE>", 0.61f,
         0.71f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children.size());
        PatchEngine reader;
        // 0.05 is not among the levels expected, so a layer that nothing filled would fail.
        reader.setParameter(7 + 1, 0, 0, 0.05f);
        reader.setParameter(429 + 1, 0, 0, 0.05f);
        ASSERT_TRUE(reader.readPatch(patch("Vers=\"25\"", c.children), kAllFlags));
        EXPECT_NEAR(reader.getParameterValue(7 + 1), c.level1, 1e-6f);
        EXPECT_NEAR(reader.getParameterValue(429 + 1), c.level2, 1e-6f);
        // A filled layer's octave follows layer 1's.
        if (c.filled)
            EXPECT_EQ(reader.getParameterValue(429 + 12), reader.getParameterValue(7 + 12));
        else
            EXPECT_NE(reader.getParameterValue(429 + 12), reader.getParameterValue(7 + 12));
    }
    // Layer 1 read, octave 0.33; layer 2's octave from the multi (0.95) is
    // replaced by it.
    PatchEngine reader;
    ASSERT_TRUE(reader.readPatch(patch("Vers=\"25\"", first), kAllFlags));
    EXPECT_NEAR(reader.getParameterValue(7 + 12), 0.33f, 1e-6f);
    EXPECT_NEAR(reader.getParameterValue(429 + 12), 0.33f, 1e-6f);
}

TEST(PatchElementXml, WithoutTheInitialMultiAMissingLayerStays)
{
    PatchEngine e;
    SimpleString path;
    e.getInitialMultiPath(path);
    // Another test may have left the file behind. Removing it makes this test independent of the
    // order they run in, and remove does not throw when there is no such file.
    std::filesystem::remove(path.text());
    e.setParameter(429 + 1, 0, 0, 0.44f);
    const float kept = e.getParameterValue(429 + 1);
    // The empty "VOICE" stands for layer 1, so layer 2 alone is missing and finds nothing to be
    // filled from.
    ASSERT_TRUE(e.readPatch(patch("Vers=\"25\"", "<VOICE />"), kAllFlags));
    EXPECT_EQ(e.getParameterValue(429 + 1), kept);
}

TEST(PatchElementXml, PatchReferenceFromTheEntryOrTheElementItself)
{
    struct Case {
        std::string attributes, children;
        uint32_t flags;
        const char* name;
        const char* category;
    };
    // In the first case both places hold a reference and the entry wins. In the second the
    // element's own attributes serve instead. The partial read takes neither, and both name and
    // category stay.
    const Case cases[] = {
        {"name=\"Own\" library=\"L\" ATTRIB_VALUE_DATA=\"Category=Own;\"",
         "<ENTRYDESCR name=\"Entry\" library=\"L\" ATTRIB_VALUE_DATA=\"Category=Pads;\" />", kAllFlags, "Entry",
         "Pads"},
        {"name=\"Own\" library=\"L\" ATTRIB_VALUE_DATA=\"Category=Bass;\"", "", kAllFlags, "Own", "Bass"},
        {"name=\"Own\" library=\"L\"", "<ENTRYDESCR name=\"Entry\" />", kPartialFlags, "Before", "Lead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes + c.children);
        PatchEngine e;
        e.currentPatch().name.assign("Before");
        e.currentPatch().attributes.setAttribute("Category", "Lead", false);
        ASSERT_TRUE(e.readPatch(patch("Vers=\"25\" " + c.attributes, c.children), c.flags));
        EXPECT_STREQ(e.currentPatch().name.text(), c.name);
        SimpleString category;
        e.currentPatch().attributes.getFirstValue("Category", category);
        EXPECT_STREQ(category.text(), c.category);
    }
}

TEST(PatchElementXml, OriginNamesFallBackToTheFactoryPath)
{
    PatchEngine e;
    // The library comes from the folder, "Vintage". The file name would give "Soft Pad", but the
    // stored patch name goes before it, so each of the two falls back on its own.
    e.noteFactoryPath("/data/Settings Library/Patches/Factory/Vintage/Soft Pad.prt_brs", 0);
    ASSERT_TRUE(e.readPatch(patch("Vers=\"25\" origPatchName=\"Stored\""), kAllFlags));
    EXPECT_STREQ(e.originLibrary.text(), "Vintage");
    EXPECT_STREQ(e.originPatchName.text(), "Stored");
    // This path is not in the factory folder, so there is nothing to fall back on. The names left
    // by the first read must be emptied, not kept.
    e.noteFactoryPath("/home/x/My Patches/Other.prt_brs", 0);
    ASSERT_TRUE(e.readPatch(patch("Vers=\"25\""), kAllFlags));
    EXPECT_STREQ(e.originLibrary.text(), "");
    EXPECT_STREQ(e.originPatchName.text(), "");
}

namespace {

// Records the order in which the stage values are heard and hands each value back unchanged. The
// four ranges are two groups of five, at 192 and 296, and the same two 422 indexes higher for
// layer 2.
struct StageHook : ValueHook {
    float hookValue(int index, RhEngine*, float value) override
    {
        for (int first : {192, 296, 614, 718})
            if (index >= first && index < first + 5)
                heard.push_back(index);
        return value;
    }
    std::vector<int> heard;
};

struct ParameterCounter : ParameterListener {
    float parameterChanged(int index, intptr_t, float value) override
    {
        ++count[index];
        return value;
    }
    std::map<int, int> count;
};

} // namespace

TEST(PatchElementXml, AFullReadLetsTheStageHooksHearTheirValuesInOrder)
{
    PatchEngine e;
    StageHook hook;
    e.addValueHook(&hook);
    ASSERT_TRUE(e.readPatch(patch("Vers=\"25\""), kAllFlags));
    std::vector<int> expected;
    // The two groups alternate within a layer: 296, 192, 297, 193 and so on, then 718, 614, 719,
    // 615 for layer 2.
    for (int layer : {0, 422})
        for (int k = 0; k < 5; ++k) {
            expected.push_back(296 + layer + k);
            expected.push_back(192 + layer + k);
        }
    EXPECT_EQ(hook.heard, expected);
    hook.heard.clear();
    ASSERT_TRUE(e.readPatch(patch("Vers=\"25\""), kPartialFlags));
    EXPECT_TRUE(hook.heard.empty());
    // The hook is declared after the engine and so is destroyed before it; it has to be taken out
    // first.
    e.removeValueHook(&hook);
}

TEST(PatchElementXml, LoadHooksAndReloadNoticeSetTheirParameters)
{
    struct Case {
        uint32_t flags;
        float one, two;
    };
    // Parameter 1 is set by both kinds of read, parameter 2 by the full one alone.
    for (const Case& c : {Case{kAllFlags, 1.0f, 1.0f}, Case{kPartialFlags, 1.0f, 0.0f}}) {
        PatchEngine e;
        e.storeValueUnmarked(1, 0.0f);
        e.storeValueUnmarked(2, 0.0f);
        ASSERT_TRUE(e.readPatch(patch("Vers=\"25\""), c.flags));
        EXPECT_EQ(e.getParameterValue(1), c.one);
        EXPECT_EQ(e.getParameterValue(2), c.two);
    }
    PatchEngine e;
    e.storeValueUnmarked(1, 0.0f);
    // While the engine is marked as loading, the notice has no effect on parameter 1; the same
    // call works once the mark is gone.
    e.setLoading(1);
    e.notifyParametersReloaded();
    EXPECT_EQ(e.getParameterValue(1), 0.0f);
    e.setLoading(0);
    e.notifyParametersReloaded();
    EXPECT_EQ(e.getParameterValue(1), 1.0f);
}

TEST(PatchElementXml, PendingSceneResetsAreAppliedFirst)
{
    // Writing and reading must both carry out the resets. The read is a partial one and its
    // attribute belongs to another component, so the zeros cannot come from the document.
    for (int writing : {1, 0}) {
        PatchEngine e;
        e.setParameter(2540, 0, 0, 0.8f);
        e.setParameter(2541, 0, 0, 0.7f);
        e.addPendingSceneReset(2540);
        e.addPendingSceneReset(2541);
        ParameterCounter counter;
        // Added after the values were set, so the single call counted below is the reset itself.
        e.addParameterListener(&counter, 2540, 0);
        if (writing)
            e.writePatch();
        else
            ASSERT_TRUE(e.readPatch(patch("Vers=\"25\" SceneComponent0=\"3f000000\""), kPartialFlags));
        EXPECT_EQ(e.getParameterValue(2540), 0.0f) << writing;
        EXPECT_EQ(e.getParameterValue(2541), 0.0f) << writing;
        EXPECT_EQ(counter.count[2540], 1);
        EXPECT_EQ(e.pendingSceneResetCount(), 0);
        EXPECT_EQ(e.sceneUpdatePending(), 1);
        e.removeParameterListener(&counter, 2540);
    }
}

namespace {

struct MoveObserver : SerializationObserver {
    void attributeWritten(XmlElement&, const char*, int) override {}
    void attributeRead(XmlElement&, const char*, int) override {}
    // The indexes are copied, so the test can look at them after the call; calls shows whether the
    // moves came as one report or several.
    void controlParametersMoved(const int* f, const int* t, int count) override
    {
        ++calls;
        from.assign(f, f + count);
        to.assign(t, t + count);
    }
    int calls = 0;
    std::vector<int> from, to;
};

} // namespace

TEST(PatchElementXml, ControlsMovedByAReadAreReported)
{
    PatchEngine e;
    MoveObserver observer;
    // Reading only the pages (not the MIDI-learn page) puts the stored
    // controls into free places in document order.
    ASSERT_TRUE(e.readPatch(patch("Vers=\"25\"", "<CustomData2><Custom3 Kind=\"7\" Page=\"1\" />"
                                                 "<Custom1 Kind=\"7\" Page=\"1\" />"
                                                 "<Custom0 Kind=\"7\" Page=\"1\" /></CustomData2>"),
                            kLoadValues | kLoadCustomControls));
    // This call must also leave the list of moves in place, because the next one, with an observer
    // set, still reports them.
    e.reportCustomControlMoves();  // no observer: nothing to tell
    e.setSerializationObserver(&observer);
    e.reportCustomControlMoves();
    EXPECT_EQ(observer.calls, 1);
    // 3 -> 0, 1 -> 1 (not moved), 0 -> 2.
    EXPECT_EQ(observer.from, (std::vector<int>{2555, 2552}));
    EXPECT_EQ(observer.to, (std::vector<int>{2552, 2554}));
    // A stored control that found no place is not reported as moved.
    e.clearImportMap();
    e.addImportPair(5, -1);
    e.addImportPair(6, 9);
    e.reportCustomControlMoves();
    EXPECT_EQ(observer.from, (std::vector<int>{2558}));
    EXPECT_EQ(observer.to, (std::vector<int>{2561}));
    // The observer is destroyed before the engine, so the engine must not be left pointing to it.
    e.setSerializationObserver(nullptr);
}

TEST(PatchElementXml, VersionReachesTheModuleReaders)
{
    // Patches before version 25 kept six LFOs; the sixth then also plays as
    // LFOs 7 and 8. Without "Vers" a patch counts as old.
    std::string lfos = "<LFO_SET>";
    // Rates of 0.1 to 0.6 make the six differ, so a copy of any but the sixth would be noticed.
    for (int i = 0; i < 6; ++i)
        lfos += "<LFO rate=\"0." + std::to_string(i + 1) + "\" center=\"0.35\" />";
    lfos += "</LFO_SET>";
    struct Case {
        const char* version;
        bool old;
    };
    PatchEngine e;
    for (const Case& c : {Case{"Vers=\"24\"", true}, Case{"", true}, Case{"Vers=\"25\"", false}}) {
        SCOPED_TRACE(c.version);
        // LFO numbers count from 0 here: 7 is the eighth and 5 the sixth. All 16 places of the
        // eighth are set to 0.9 before each read, because the engine is shared and an old patch
        // overwrites them.
        for (int p = 0; p < 16; ++p)
            e.setParameter(PartLayout::lfoPlaceIndex(7, p), 0, 0, 0.9f);
        std::vector<float> before;
        for (int p = 0; p < 16; ++p)
            before.push_back(e.getParameterValue(PartLayout::lfoPlaceIndex(7, p)));
        ASSERT_TRUE(e.readPatch(patch(c.version, lfos), kAllFlags));
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(e.getParameterValue(PartLayout::lfoPlaceIndex(7, p)),
                      c.old ? e.getParameterValue(PartLayout::lfoPlaceIndex(5, p)) : before[p])
                << p;
    }
}
