/*
 * Checks presets for effect racks, single effects, filter modules and waveshapers as they are
 * written to XML and read back. A serializer over a flat array of floats plays the engine, and a
 * host on top of it passes slots and racks on to the exchange functions. A typical test fills some
 * places, writes a file, looks at it through TinyXML, xmllint or python3, and reads it into other
 * places or a second array. The load flags are the shared state to watch: values are read only
 * while bit 0 is set, so a reader that must load everything has to switch the flags and put them
 * back.
 */
#include "EffModule.h"
#include "EffectPresetFiles.h"
#include "EffectsRack.h"
#include "FilterModuleParamBlock.h"
#include "ParameterSerializer.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "WaveshaperParamBlock.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

// Must lie above the highest place used, 2335 + 69 = 2404, because the attribute exchange and
// getParameter index the array without an upper check.
constexpr int kCount = 3000;

// An engine of plain values under load flags: reads take values only in a
// full load (bit 0), missing attributes then take their defaults.
class TestSerializer : public ParameterSerializer {
public:
    TestSerializer() : values(kCount, 0.0f) {}

    // Returns 1 for an attribute that was found, 0 for one that was missing, and -1 when writing
    // or when the flags forbid reading. With apply at 0 the result is still reported, but nothing
    // is stored.
    int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing, const char*, int apply,
                                float defaultValue) override
    {
        if (writing) {
            element.writeFloatAttribute(key, values[size_t(index)]);
            return -1;
        }
        if (!(flags & 1))
            return -1;
        float v = defaultValue;
        const bool found = element.getFloatAttribute(key, v);
        // The default is named here again, so the result does not depend on what a failed lookup
        // leaves in v.
        if (apply)
            values[size_t(index)] = found ? v : defaultValue;
        return found ? 1 : 0;
    }
    int serializeIntParameter(XmlElement&, const char*, int, int, int, const char*) override { return -1; }
    int serializeTextParameter(XmlElement&, const char*, int, int, const char*) override { return -1; }
    int serializeTextAttribute(XmlElement& element, const char* key, SimpleString* text, int writing,
                               const char* defaultValue, int) override
    {
        // Without a text object there is nothing to exchange in either direction, which counts as
        // not found.
        if (text == nullptr)
            return 0;
        if (writing) {
            element.writeAttribute(key, text->text());
            return 1;
        }
        // The flag is tested first, so outside a full load the text is not touched at all.
        return (flags & 1) && element.getAttribute(key, *text, defaultValue) ? 1 : 0;
    }
    // Replaces all flags, not just bit 0, and hands back the old ones; the caller must keep them
    // for restoreLoadFlags, or a value such as 0x400 would be lost.
    uint32_t beginFullLoad() override
    {
        const uint32_t previous = flags;
        flags = 1;
        return previous;
    }
    float getParameter(int index) override { return index >= 0 ? values[size_t(index)] : 0.0f; }
    // A place outside the array is ignored, yet the value is returned as if it had been stored.
    float setParameter(int index, int, int, float value) override
    {
        if (index >= 0 && index < kCount)
            values[size_t(index)] = value;
        return value;
    }

    std::vector<float> values;
    // Starts in a full load, so functions that do not switch the flags themselves, like the
    // filter-module readers, work at once.
    uint32_t flags = 1;
};

// The engine side of rack and effect presets: the one slot exchange under
// the engine's flags, and the rack element.
class TestHost : public EffectPresetHost {
public:
    explicit TestHost(TestSerializer& e) : engine(e) {}
    // The options are built from the engine's flags at the moment of the call, so the full load
    // must have begun before the first slot is exchanged.
    void exchangePresetSlot(XmlElement& element, int first, bool write, bool keep) override
    {
        EffectSlotOptions options;
        options.fullLoad = (engine.flags & 1) != 0;
        options.keepFirstParameter = keep;
        options.masterRack = master;
        exchangeEffectSlot(element, first, write, engine, options);
        // Counted so that a test can tell how many children of a rack element were really used.
        ++slotCalls;
    }
    void exchangePresetRack(XmlElement& element, int first, bool write, bool keep) override
    {
        // Passing itself as the host lets the rack exchange come back to exchangePresetSlot for
        // each slot.
        exchangeEffectRack(element, first, write, keep, *this, engine, master);
    }
    uint32_t beginFullLoad() override { return engine.beginFullLoad(); }
    void restoreLoadFlags(uint32_t flags) override { engine.flags = flags; }

    // A reference: the engine must outlive the host, and both always see the same flags.
    TestSerializer& engine;
    bool master = false;
    int slotCalls = 0;
};

// First place of a rack of four slots with 17 places each, so the rack covers 2335 to 2402.
constexpr int kRack = 2335;
// The module lies 300 places into its layer. The first layer starts at 7; tests that read into the
// second one use 429 + 300.
constexpr int kModule = 7 + 300;

std::string folder() { return makeTempDir("presets"); }

std::string writeText(const std::string& path, const std::string& text)
{
    EXPECT_TRUE(writeFileBytes(path, text));
    return path;
}

// Types are kept as floats like any other value, so they have to be turned back into an index
// before comparing.
int typeAt(TestSerializer& e, int index) { return parameterValueToIndex(e.values[size_t(index)]); }

// Place 0 of a slot is the type, place 1 the switch and places 2 to 16 are P0 to P14. A base of
// 0.2 puts 0.21 in the switch and 0.22 in P0.
void fillSlot(TestSerializer& e, int first, int type, float base)
{
    e.values[size_t(first)] = indexToParameterValue(type);
    for (int k = 1; k < 17; ++k)
        e.values[size_t(first + k)] = base + 0.01f * float(k);
}

std::vector<std::string> attributeNames(const TiXmlElement* e)
{
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    return names;
}

// The file order differs from the order of the places: the switch is at place 1 but is written
// last, after P14.
std::vector<std::string> slotAttributes(bool withType)
{
    std::vector<std::string> names;
    if (withType)
        names.push_back("Type");
    for (int k = 0; k < 15; ++k)
        names.push_back("P" + std::to_string(k));
    names.push_back("Active");
    return names;
}

// The tag and attribute names of every element, in document order, as
// python3's own parser sees them: "TAG:a,b,c" per line.
std::string pythonOutline(const std::string& path)
{
    // The script goes into a temporary folder of its own, apart from the presets. The order checks
    // need a Python whose attribute dictionaries keep the order of the file.
    const std::string script = brastel::test::makeTempDir("py") + "/outline.py";
    writeFileBytes(script, "import sys, xml.etree.ElementTree as E\n"
                           "for e in E.parse(sys.argv[1]).getroot().iter():\n"
                           "    print(e.tag + ':' + ','.join(e.attrib.keys()))\n");
    std::string out;
    EXPECT_EQ(runCommand("/usr/bin/python3 '" + script + "' '" + path + "'", &out), 0);
    return out;
}

std::string join(const std::vector<std::string>& names)
{
    // The comma goes in front of each name but the first, so an empty list gives an empty string.
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

// Checks a written file in two ways: xmllint judges the XML, and a plain text scan judges the form
// of the values. The root's name must be the first thing in the file and be followed by a space,
// even for a rack, whose root has no attributes.
void expectWellFormedWithHexFloats(const std::string& path, const char* root)
{
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>&1"), 0) << path;
    const std::string text = readFileBytes(path);
    // The element alone: no declaration or document-type line.
    EXPECT_EQ(text.rfind(std::string("<") + root + " ", 0), 0u) << text.substr(0, 60);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    // Every attribute but the texts holds exactly eight lower-case hex digits.
    size_t at = 0;
    int floats = 0;
    while ((at = text.find("=\"", at)) != std::string::npos) {
        // The name reaches back to the nearest space, so this works only while attributes are
        // separated by spaces and not by line breaks.
        const size_t nameStart = text.rfind(' ', at) + 1;
        const std::string name = text.substr(nameStart, at - nameStart);
        // A quote inside a value is escaped in the file, so the next plain quote is the end of the
        // value.
        const size_t end = text.find('"', at + 2);
        const std::string value = text.substr(at + 2, end - at - 2);
        at = end + 1;
        if (name == "Type" || name == "NameStr" || name == "RirodUzadivVersion")
            continue;
        ++floats;
        EXPECT_EQ(value.size(), 8u) << name << "=" << value;
        EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << name << "=" << value;
    }
    // Without this, a file with no float attributes would pass the scan unchecked.
    EXPECT_GT(floats, 0);
}

// A folder that cannot be opened gives an empty list. Names starting with a dot are left out, "."
// and ".." among them, and readdir promises no order, so callers compare at most one name or the
// count.
std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(d);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Rack and effect presets

TEST(RackPreset, RoundTripsEverySlotWithHexFloatsInTheListedOrder)
{
    TestSerializer engine;
    TestHost host(engine);
    fillSlot(engine, kRack, 19, 0.1f);       // "Zivoz Uvuriv", which carries its version
    fillSlot(engine, kRack + 17, 26, 0.3f);
    fillSlot(engine, kRack + 34, 0, 0.5f);
    fillSlot(engine, kRack + 51, 10, 0.7f);
    const std::string path = folder() + "/Big.fxr_qdx";
    ASSERT_TRUE(writeEffectRackPreset(path.c_str(), kRack, host));
    expectWellFormedWithHexFloats(path, "KIVOEffectRack");

    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    const TiXmlElement* root = doc.RootElement();
    ASSERT_STREQ(root->Value(), "KIVOEffectRack");
    // Everything a rack holds is in its children.
    EXPECT_EQ(root->FirstAttribute(), nullptr);
    std::vector<std::string> types;
    for (const TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
        EXPECT_STREQ(c->Value(), "EFFMODULE");
        types.push_back(c->Attribute("Type"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"Zivoz Uvuriv", "RIZ Izave", "No Effect", "Graphic 12-Band EQ"}));

    // Only the first slot's type adds a version attribute, and it comes before "Type".
    std::vector<std::string> withVersion = slotAttributes(true);
    withVersion.insert(withVersion.begin(), "RirodUzadivVersion");
    const std::string expected = "KIVOEffectRack:\nEFFMODULE:" + join(withVersion) + "\nEFFMODULE:" +
                                 join(slotAttributes(true)) + "\nEFFMODULE:" + join(slotAttributes(true)) +
                                 "\nEFFMODULE:" + join(slotAttributes(true)) + "\n";
    EXPECT_EQ(pythonOutline(path), expected);

    TestSerializer other;
    // Bit 0 is clear, so this engine would read nothing by itself. The rack reader has to start a
    // full load and bring 0x400 back afterwards.
    other.flags = 0x400;
    TestHost otherHost(other);
    ASSERT_TRUE(readEffectRackPreset(path.c_str(), kRack, false, otherHost));
    EXPECT_EQ(other.flags, 0x400u);
    // All 4 * 17 = 68 places are compared exactly, which works because eight hex digits hold all
    // 32 bits of a float.
    for (int i = kRack; i < kRack + 68; ++i)
        EXPECT_EQ(other.values[size_t(i)], engine.values[size_t(i)]) << i;
}

TEST(RackPreset, FewerChildrenEmptyTheRestAndExtraChildrenAreIgnored)
{
    TestSerializer engine;
    TestHost host(engine);
    // All four slots start with an effect, so a slot found empty later was emptied by the read.
    for (int s = 0; s < 4; ++s)
        fillSlot(engine, kRack + 17 * s, 26, 0.2f);
    // Two marks just past the last slot; they must survive every read below, also the one with too
    // many children.
    engine.values[kRack + 68] = 0.77f;  // the place after the rack
    engine.values[kRack + 69] = 0.66f;
    const std::string dir = folder();
    const std::string two = writeText(dir + "/two.fxr_qdx",
                                      "<KIVOEffectRack>\n"
                                      "<Comment text=\"skipped, not counted\" />\n"
                                      "<EFFMODULE Type=\"Graphic 12-Band EQ\" Active=\"0.5\" P0=\"0.25\" />\n"
                                      "<EFFMODULE Type=\"RIZ Izave\" Active=\"3f800000\" />\n"
                                      "</KIVOEffectRack>\n");
    ASSERT_TRUE(readEffectRackPreset(two.c_str(), kRack, false, host));
    EXPECT_EQ(typeAt(engine, kRack), 10);
    // Place 1 is the switch, so this is "Active"; "P0" follows at place 2. Decimal and hex floats
    // may be mixed in one file.
    EXPECT_EQ(engine.values[kRack + 1], 0.5f);
    EXPECT_EQ(engine.values[kRack + 2], 0.25f);
    EXPECT_EQ(engine.values[kRack + 3], 0.0f);  // missing in a full load: 0
    EXPECT_EQ(typeAt(engine, kRack + 17), 26);
    EXPECT_EQ(engine.values[kRack + 18], 1.0f);
    EXPECT_EQ(typeAt(engine, kRack + 34), 0);
    EXPECT_EQ(typeAt(engine, kRack + 51), 0);
    // A part's rack keeps the switches and parameters of the emptied slots.
    EXPECT_FLOAT_EQ(engine.values[kRack + 35], 0.21f);
    // This is the 0.2 + 0.01 that fillSlot put in the switch: only the type was reset.
    EXPECT_FLOAT_EQ(engine.values[kRack + 52], 0.21f);

    // The master's racks switch emptied slots off too.
    host.master = true;
    // Slot 3 is empty after the first read and has to be filled again, or the checks below would
    // prove nothing about its type.
    fillSlot(engine, kRack + 51, 26, 0.2f);
    ASSERT_TRUE(readEffectRackPreset(two.c_str(), kRack, false, host));
    EXPECT_EQ(typeAt(engine, kRack + 51), 0);
    EXPECT_EQ(engine.values[kRack + 52], 0.0f);
    host.master = false;

    std::string six = "<KIVOEffectRack>";
    for (int i = 0; i < 6; ++i)
        six += "<EFFMODULE Type=\"RIZ Izave\" Active=\"0.5\" P0=\"0.125\" />";
    six += "</KIVOEffectRack>";
    // The earlier reads have already counted their slots, so the counter starts again from zero.
    host.slotCalls = 0;
    ASSERT_TRUE(readEffectRackPreset(writeText(dir + "/six.fxr_qdx", six).c_str(), kRack, false, host));
    EXPECT_EQ(host.slotCalls, 4);
    // The fourth child went into the last slot, place 51, with its P0 two places further on.
    EXPECT_EQ(engine.values[kRack + 51 + 2], 0.125f);
    EXPECT_EQ(engine.values[kRack + 68], 0.77f);
    EXPECT_EQ(engine.values[kRack + 69], 0.66f);
}

TEST(EffectPreset, ReadsOnlyItsOwnRootUnderAFullLoad)
{
    TestSerializer engine;
    TestHost host(engine);
    fillSlot(engine, kRack + 17, 26, 0.4f);
    // The whole array is copied, so a stray write anywhere would be found, not just one in the
    // slot.
    const std::vector<float> before = engine.values;
    const std::string dir = folder();
    // This file is sound XML, but its root is a rack's; the next two are cut off and empty, and
    // the fourth path in the loop does not exist.
    const std::string rack = writeText(dir + "/rack.fxp_qdx",
                                       "<KIVOEffectRack><EFFMODULE Type=\"No Effect\" /></KIVOEffectRack>");
    const std::string broken = writeText(dir + "/broken.fxp_qdx", "<KIVOEffect Type=\"RIZ Izave\"");
    const std::string empty = writeText(dir + "/empty.fxp_qdx", "");
    // Bit 0 is clear and another bit is set, so a reader that fails but forgets to restore the
    // flags is noticed.
    engine.flags = 0x2;
    for (const std::string& path : {rack, broken, empty, dir + "/missing.fxp_qdx"}) {
        EXPECT_FALSE(readEffectPreset(path.c_str(), kRack + 17, false, host)) << path;
        EXPECT_EQ(engine.values, before) << path;
        EXPECT_EQ(engine.flags, 0x2u);
    }
    // The other way round too: a slot file is no rack preset.
    const std::string slot = dir + "/slot.fxp_qdx";
    // Writing works under the same flags, as they hold back reads alone.
    ASSERT_TRUE(writeEffectPreset(slot.c_str(), kRack + 17, host));
    EXPECT_FALSE(readEffectRackPreset(slot.c_str(), kRack, false, host));
    EXPECT_EQ(engine.values, before);

    // Read into slot 0 under flags that would read nothing: the full load reads all.
    ASSERT_TRUE(readEffectPreset(slot.c_str(), kRack, false, host));
    EXPECT_EQ(engine.flags, 0x2u);
    // The file was written from slot 1 and is read into slot 0: a preset does not record which
    // slot it came from.
    for (int k = 0; k < 17; ++k)
        EXPECT_EQ(engine.values[size_t(kRack + k)], before[size_t(kRack + 17 + k)]) << k;
    TiXmlDocument doc(slot.c_str());
    ASSERT_TRUE(doc.LoadFile());
    EXPECT_EQ(attributeNames(doc.RootElement()), slotAttributes(true));
    expectWellFormedWithHexFloats(slot, "KIVOEffect");
}

TEST(EffectPreset, HandWrittenFilesOfEveryForm)
{
    TestSerializer engine;
    TestHost host(engine);
    const std::string dir = folder();
    // The expected numbers are the type's index and then places 1, 2 and 3 of the slot.
    struct Case {
        const char* text;
        int type;
        float active, p0, p1;
    } cases[] = {
        // Decimal floats, CR LF line ends, an old type name.
        {"<KIVOEffect Type=\"BPMDelay\"\r\n P0=\"0.5\"\r\n P1=\"0.25\" Active=\"1.0\" />\r\n", 26, 1.0f, 0.5f, 0.25f},
        // Hex floats, the attributes in another order.
        {"<KIVOEffect Active=\"3f000000\" P1=\"3e800000\" Type=\"Graphic 12-Band EQ\" P0=\"3f400000\"/>", 10, 0.5f,
         0.75f, 0.25f},
        // Missing attributes: the full load gives them 0; an unknown type empties the slot.
        {"<KIVOEffect Type=\"Nothing Like It\" P1=\"0.5\" />", 0, 0.0f, 0.0f, 0.5f},
        // A declaration line first, as other XML files of the system carry.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KIVOEffect Type=\"RIZ Izave\" Active=\"0.5\" />\n", 26,
         0.5f, 0.0f, 0.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts from a slot full of other values, so a place the reader skips would
        // still show 0.61 or more.
        fillSlot(engine, kRack, 5, 0.6f);
        const std::string path = writeText(dir + "/hand" + std::to_string(n++) + ".fxp_qdx", c.text);
        ASSERT_TRUE(readEffectPreset(path.c_str(), kRack, false, host)) << c.text;
        EXPECT_EQ(typeAt(engine, kRack), c.type) << c.text;
        EXPECT_EQ(engine.values[kRack + 1], c.active) << c.text;
        EXPECT_EQ(engine.values[kRack + 2], c.p0) << c.text;
        EXPECT_EQ(engine.values[kRack + 3], c.p1) << c.text;
        // P14 appears in none of the texts, so the full load must have set it to 0.
        EXPECT_EQ(engine.values[kRack + 16], 0.0f) << c.text;
    }
}

TEST(RackPreset, ReadsThroughALinkFileIntoAPackedFolderArchive)
{
    const std::string root = makeTempDir("fxarchive");
    const std::string tree = root + "/Lib";
    ASSERT_EQ(runCommand("mkdir -p '" + tree + "/Racks'"), 0);
    writeText(tree + "/Racks/Warm.fxr_qdx",
              "<KIVOEffectRack>\n<EFFMODULE Type=\"RIZ Izave\" Active=\"3f800000\" P2=\"0.375\" />\n"
              "</KIVOEffectRack>\n");
    const std::string tool = brastel::test::sourcePath("tools/dbarchive.py");
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + tool + "' pack '" + tree + "' '" + root + "/Lib.db'"), 0);
    // With the folder gone, the preset can only come out of the archive.
    ASSERT_EQ(runCommand("rm -r '" + tree + "'"), 0);
    // The link's target counts the link file itself as a level: from Mine/Warm.fxr_qdx the first
    // ".." leads to Mine and the second to the root.
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/Mine'"), 0);
    // The link stands for root/Lib/Racks/Warm.fxr_qdx, which lives in Lib.db.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + tool + "' link '" + root + "/Mine/Warm.fxr_qdx' "
                         "'../../Lib/Racks/Warm.fxr_qdx'"),
              0);

    TestSerializer engine;
    TestHost host(engine);
    // The archived rack has one child, so this second slot must be emptied by the read.
    fillSlot(engine, kRack + 17, 10, 0.1f);
    ASSERT_TRUE(readEffectRackPreset((root + "/Mine/Warm.fxr_qdx").c_str(), kRack, false, host));
    EXPECT_EQ(typeAt(engine, kRack), 26);
    EXPECT_EQ(engine.values[kRack + 1], 1.0f);
    // P2 is stored at place 4, after the type, the switch, P0 and P1.
    EXPECT_EQ(engine.values[kRack + 4], 0.375f);
    EXPECT_EQ(typeAt(engine, kRack + 17), 0);
}

TEST(PresetWriting, FailsWithoutLeavingAFile)
{
    TestSerializer engine;
    TestHost host(engine);
    const std::string dir = folder();
    // The parent folders do not exist, and a writer must report that instead of creating them.
    EXPECT_FALSE(writeEffectRackPreset((dir + "/no/such/folder/x.fxr_qdx").c_str(), kRack, host));
    EXPECT_FALSE(writeEffectPreset((dir + "/no/x.fxp_qdx").c_str(), kRack, host));
    EXPECT_FALSE(writeFilterModulePreset(kModule, (dir + "/no/x.xml").c_str(), engine));
    EXPECT_FALSE(writeEq2Preset(kModule, (dir + "/no/x.xml").c_str(), engine));
    EXPECT_FALSE(writeEffectPreset(nullptr, kRack, host));
    // A folder in the target's place: nothing replaces it, nothing is left beside it.
    ASSERT_EQ(runCommand("mkdir '" + dir + "/taken.fxp_qdx'"), 0);
    EXPECT_FALSE(writeEffectPreset((dir + "/taken.fxp_qdx").c_str(), kRack, host));
    // A single expected entry also rules out a partly written file with a visible name next to the
    // folder.
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"taken.fxp_qdx"});
    EXPECT_TRUE(folderEntries(dir + "/taken.fxp_qdx").empty());

    // A write over an existing preset replaces it whole.
    const std::string path = dir + "/keep.fxp_qdx";
    writeText(path, "old");
    ASSERT_TRUE(writeEffectPreset(path.c_str(), kRack, host));
    EXPECT_EQ(readFileBytes(path).rfind("<KIVOEffect ", 0), 0u);
    // The folder "taken" and the new preset: the replaced file left no second copy behind.
    EXPECT_EQ(folderEntries(dir).size(), 2u);
}

// ---------------------------------------------------------------------------
// Filter-module presets

void fillModule(TestSerializer& e, int first)
{
    // Place p gets (p + 1) / 128, which a float holds exactly. No value is zero and no two are
    // equal, so a swapped or skipped place is always seen.
    for (int p = 0; p < FilterModuleParamBlock::kParameterCount; ++p)
        e.values[size_t(first + p)] = float(p + 1) / 128.0f;
    // The ampersand and the quotes must be escaped in the file and come back unchanged.
    e.setParameterText(first + FilterModuleParamBlock::kNamePlace, "Dark & \"Warm\"");
}

// The places a module element carries: its controls and each effect's switch
// and parameters (the effects' places +0 and +17 stay out).
bool carried(int place)
{
    // The effects start at 24, 42 and 60 with 18 places each. So 25 to 40, 43 to 58 and 61 to 76
    // are carried, while 24, 41, 42, 59, 60 and 77 are not.
    if (place < 24)
        return true;
    for (int first : {24, 42, 60})
        if (place >= first + 1 && place <= first + 16)
            return true;
    return false;
}

TEST(FilterModulePreset, WrittenInTheListedOrderAndReadBackWhole)
{
    TestSerializer engine;
    fillModule(engine, kModule);
    const std::string path = folder() + "/Module.xml";
    ASSERT_TRUE(writeFilterModulePreset(kModule, path.c_str(), engine));
    expectWellFormedWithHexFloats(path, "FilterModule");
    // The 24 control values come first and the name's text last; "name" is the float at the name's
    // place, "NameStr" the text itself.
    const std::vector<std::string> own = {
        "act",   "para", "bal",  "freq", "sprd", "res",   "key",   "keyinv", "keymp",    "envdpth", "envdpthinv",
        "name",  "act1", "type1", "freq1", "res1", "pan1", "act2", "type2", "freq2", "res2", "pan2",
        "distPost", "eqPost", "NameStr"};
    // In a module the switch comes first, so "Active" is moved from the end of the slot's list to
    // its front.
    std::vector<std::string> effect = slotAttributes(false);
    effect.insert(effect.begin(), "Active");
    effect.pop_back();
    // The children are written as 12-band, 2-band and distortion, although the distortion comes
    // first among the places.
    EXPECT_EQ(pythonOutline(path), "FilterModule:" + join(own) + "\nEQ12:" + join(effect) + "\nEQ2:" + join(effect) +
                                       "\nDIST:" + join(effect) + "\n");
    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile());
    EXPECT_STREQ(doc.RootElement()->Attribute("NameStr"), "Dark & \"Warm\"");

    // Read into the second layer's module.
    const int second = 429 + 300;
    TestSerializer other;
    ASSERT_TRUE(filterModuleFromText(second, SimpleString(readFileBytes(path).c_str()), other));
    // The second engine starts at zero, so the places a module does not carry must still be zero
    // after reading.
    for (int p = 0; p < FilterModuleParamBlock::kParameterCount; ++p)
        EXPECT_EQ(other.values[size_t(second + p)], carried(p) ? float(p + 1) / 128.0f : 0.0f) << p;
    ASSERT_NE(other.parameterText(second + 10), nullptr);
    EXPECT_STREQ(other.parameterText(second + 10)->text(), "Dark & \"Warm\"");

    // The text form is the file's content.
    SimpleString text;
    filterModuleToText(kModule, text, engine);
    // File and text must match byte for byte, so either form can be read by either reader.
    EXPECT_EQ(std::string(text.text()), readFileBytes(path));
}

TEST(FilterModulePreset, NamesChildrenAndDefaultsOfAHandWrittenElement)
{
    TestSerializer engine;
    fillModule(engine, kModule);
    // No "NameStr"; children out of the written order, an unknown one between.
    const SimpleString text("<FilterModule act=\"0.5\" type2=\"3f800000\">\r\n"
                            "<EQ2 Active=\"1.0\" P0=\"0.25\" P14=\"0.75\" />\r\n"
                            "<EQ3 Active=\"1.0\" P0=\"0.125\" />\r\n"
                            "<DIST Active=\"0.5\" P1=\"0.5\" />\r\n"
                            "</FilterModule>\r\n");
    ASSERT_TRUE(filterModuleFromText(kModule, text, engine));
    // The name is replaced by this default when its text is missing; it does not keep the old one.
    EXPECT_STREQ(engine.parameterText(kModule + 10)->text(), "untitled");
    EXPECT_EQ(engine.values[kModule + 0], 0.5f);
    EXPECT_EQ(engine.values[kModule + 18], 1.0f);
    // Missing places take the listed defaults.
    const struct {
        int place;
        float value;
    } defaults[] = {{1, 0.0f}, {2, 0.5f}, {3, 0.0f}, {11, 0.5f}, {7, 0.04f}, {14, 0.5f}, {15, 0.5f}, {16, 0.5f},
                    {19, 0.5f}, {20, 0.5f}, {21, 0.5f}, {22, 0.0f}, {23, 0.0f}, {10, 0.0f}};
    // The module was filled with other values before, so each default here was really written.
    // They are not all zero: several controls rest at 0.5, and place 7 at 0.04.
    for (const auto& d : defaults)
        EXPECT_EQ(engine.values[size_t(kModule + d.place)], d.value) << d.place;
    // EQ2 and DIST read, in their order; EQ3 ignored, so EQ12 keeps its values.
    EXPECT_EQ(engine.values[kModule + 61], 1.0f);
    // P0 of the effect at 60 is at 60 + 2, and P14 at 60 + 16. P1 is missing from the element and
    // becomes 0.
    EXPECT_EQ(engine.values[kModule + 62], 0.25f);
    EXPECT_EQ(engine.values[kModule + 76], 0.75f);
    EXPECT_EQ(engine.values[kModule + 63], 0.0f);
    EXPECT_EQ(engine.values[kModule + 25], 0.5f);
    EXPECT_EQ(engine.values[kModule + 27], 0.5f);
    // A missing child leaves its effect as it was, while a missing attribute inside a child that
    // is present is set to its default.
    for (int p = 42; p < 60; ++p)
        EXPECT_EQ(engine.values[size_t(kModule + p)], float(p + 1) / 128.0f) << p;
    // Place 31 is also the distortion's P5, missing from "DIST": 0.
    EXPECT_EQ(engine.values[kModule + 31], 0.0f);

    // Skipping the core leaves the filter controls 3 to 9 and 11.
    fillModule(engine, kModule);
    // The last argument keeps the core controls; all the others are still read, so place 2 gets
    // its default of 0.5.
    ASSERT_TRUE(filterModuleFromText(kModule, text, engine, true));
    for (int p : {3, 4, 5, 6, 7, 8, 9, 11})
        EXPECT_EQ(engine.values[size_t(kModule + p)], float(p + 1) / 128.0f) << p;
    EXPECT_EQ(engine.values[kModule + 2], 0.5f);

    // Not a module element, or not under a full load: nothing changes.
    fillModule(engine, kModule);
    const std::vector<float> before = engine.values;
    EXPECT_FALSE(filterModuleFromText(kModule, SimpleString("<KIVOEffect act=\"0.5\" />"), engine));
    EXPECT_FALSE(filterModuleFromText(kModule, SimpleString("not xml"), engine));
    engine.flags = 0;
    // The result says that the element was a module, not that anything was stored: with the flags
    // at 0 it is true and the array stays as it was. This reader does not start a full load by
    // itself, unlike the rack and slot readers.
    EXPECT_TRUE(filterModuleFromText(kModule, text, engine));
    EXPECT_EQ(engine.values, before);
    EXPECT_STREQ(engine.parameterText(kModule + 10)->text(), "Dark & \"Warm\"");
}

TEST(FilterModuleEffects, SingleFilesCarryTheirFixedTypes)
{
    const struct {
        FilterModuleEffect effect;
        const char* type;
        // The effect's first place within the module; its carried values start one place later.
        int place;
    } effects[] = {
        {FilterModuleEffect::kDistortion, "Rerar Ivovozuzer", 24},
        {FilterModuleEffect::kEq12, "Graphic 12-Band EQ", 42},
        {FilterModuleEffect::kEq2, "2-Band EQ", 60},
    };
    const std::string dir = folder();
    for (const auto& e : effects) {
        TestSerializer engine;
        fillModule(engine, kModule);
        const std::string path = dir + "/" + std::to_string(e.place) + ".fxp_qdx";
        ASSERT_TRUE(writeFilterModuleEffect(e.effect, kModule, path.c_str(), engine));
        expectWellFormedWithHexFloats(path, "KIVOEffect");
        // The expected order is "Type", "Active" and then P0 to P14, so again "Active" has to move
        // to the front.
        std::vector<std::string> names = slotAttributes(false);
        names.insert(names.begin(), "Active");
        names.pop_back();
        names.insert(names.begin(), "Type");
        EXPECT_EQ(pythonOutline(path), "KIVOEffect:" + join(names) + "\n");
        TiXmlDocument doc(path.c_str());
        ASSERT_TRUE(doc.LoadFile());
        EXPECT_STREQ(doc.RootElement()->Attribute("Type"), e.type);
        SimpleString text;
        filterModuleEffectToText(e.effect, kModule, text, engine);
        EXPECT_EQ(std::string(text.text()), readFileBytes(path));

        // Read into the other layer: only the effect's 16 carried places change.
        const int second = 429 + 300;
        TestSerializer other;
        ASSERT_TRUE(filterModuleEffectFromFile(e.effect, second, path.c_str(), other));
        for (int p = 0; p < 78; ++p) {
            // For the distortion at 24 these are places 25 to 40. The places on both sides of the
            // range must stay zero.
            const bool inside = p >= e.place + 1 && p <= e.place + 16;
            EXPECT_EQ(other.values[size_t(second + p)], inside ? float(p + 1) / 128.0f : 0.0f) << e.type << p;
        }
        // Every other reader refuses it.
        for (const auto& reader : effects) {
            if (reader.effect == e.effect)
                continue;
            // A new engine for each refusal, so a value written by one reader cannot be blamed on
            // another.
            TestSerializer untouched;
            EXPECT_FALSE(filterModuleEffectFromFile(reader.effect, second, path.c_str(), untouched));
            EXPECT_FALSE(filterModuleEffectFromText(reader.effect, second, text, untouched));
            EXPECT_EQ(untouched.values, std::vector<float>(kCount, 0.0f));
        }
    }
    // The 2-band equaliser of a module is not among the rack's types, so its name is not found
    // there, while the 12-band one is shared by both.
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("2-Band EQ")), -1);
    EXPECT_GE(EffectsRack::findTypeByName(SimpleString("Graphic 12-Band EQ")), 1);
}

TEST(FilterModuleEffects, NamedOperationsAndRefusedFiles)
{
    TestSerializer engine;
    fillModule(engine, kModule);
    const std::string dir = folder();
    const std::string eq12 = dir + "/eq12.fxp_qdx", eq2 = dir + "/eq2.fxp_qdx", dist = dir + "/dist.fxp_qdx";
    ASSERT_TRUE(writeEq12Preset(kModule, eq12.c_str(), engine));
    ASSERT_TRUE(writeEq2Preset(kModule, eq2.c_str(), engine));
    ASSERT_TRUE(writeDistortionPreset(kModule, dist.c_str(), engine));
    SimpleString a, b, c;
    eq12ToText(kModule, a, engine);
    eq2ToText(kModule, b, engine);
    distortionToText(kModule, c, engine);
    EXPECT_EQ(std::string(a.text()), readFileBytes(eq12));
    EXPECT_EQ(std::string(b.text()), readFileBytes(eq2));
    EXPECT_EQ(std::string(c.text()), readFileBytes(dist));

    // The refused reads come first and share one engine with the good ones, so the check for zeros
    // has to stand between them.
    TestSerializer reader;
    EXPECT_FALSE(eq2FromFile(kModule, eq12.c_str(), reader));  // "Type" differs
    EXPECT_FALSE(eq12FromText(kModule, b, reader));
    EXPECT_FALSE(distortionFromFile(kModule, eq2.c_str(), reader));
    EXPECT_EQ(reader.values, std::vector<float>(kCount, 0.0f));
    EXPECT_TRUE(eq12FromFile(kModule, eq12.c_str(), reader));
    EXPECT_TRUE(eq2FromText(kModule, b, reader));
    EXPECT_TRUE(distortionFromText(kModule, c, reader));
    // Place 43 is the switch of the 12-band equaliser and was filled with (43 + 1) / 128; the next
    // two lines check the switches at 61 and 25 in the same way.
    EXPECT_EQ(reader.values[kModule + 43], 44.0f / 128.0f);
    EXPECT_EQ(reader.values[kModule + 61], 62.0f / 128.0f);
    EXPECT_EQ(reader.values[kModule + 25], 26.0f / 128.0f);

    // No "Type", another root, a rack slot's preset: refused.
    TestSerializer refused;
    for (const char* text : {"<KIVOEffect Active=\"1.0\" P0=\"0.5\" />",
                             "<KIVOEffectRack Type=\"2-Band EQ\" Active=\"1.0\" />",
                             "<KIVOEffect Type=\"Parametric 2-Band EQ\" Active=\"1.0\" />"}) {
        EXPECT_FALSE(eq2FromText(kModule, SimpleString(text), refused)) << text;
        EXPECT_EQ(refused.values, std::vector<float>(kCount, 0.0f)) << text;
    }
    // A null path and a missing file are refused like a wrong type, without a crash.
    EXPECT_FALSE(eq2FromFile(kModule, nullptr, refused));
    EXPECT_FALSE(eq2FromFile(kModule, (dir + "/missing").c_str(), refused));

    // A single 2-band file read as a rack slot's preset names no type: the slot is emptied.
    TestHost host(reader);
    fillSlot(reader, kRack, 10, 0.1f);
    // The read still succeeds, because the root is that of a slot preset. Only the type name is
    // unknown to the rack, and that empties the slot.
    ASSERT_TRUE(readEffectPreset(eq2.c_str(), kRack, false, host));
    EXPECT_EQ(typeAt(reader, kRack), 0);
}

// ---------------------------------------------------------------------------
// Waveshaper element and the filter-module record

TEST(WaveshaperXml, TwelvePlacesThenTheName)
{
    TestSerializer engine;
    const int first = 7 + 409;
    // Steps of 1/16 are exact in a float and end at 0.75 for place 11.
    for (int p = 0; p < 12; ++p)
        engine.values[size_t(first + p)] = 0.0625f * float(p + 1);
    // Place 11 has both a float, set in the loop above, and a text; the two are written as
    // separate attributes.
    engine.setParameterText(first + 11, "Grit");
    SimpleString text;
    {
        // The document writes into the string, so it is closed and leaves scope before the string
        // is used.
        XmlDocument doc(&text);
        XmlElement w;
        ASSERT_TRUE(doc.beginWriting(w));
        // The exchange handles attributes only; opening and closing the element is up to the
        // caller.
        w.openTag("WAVESHAPER");
        exchangeWaveshaperXml(w, first, true, engine);
        w.closeTag("WAVESHAPER");
        doc.close();
    }
    const std::string path = writeText(folder() + "/ws.xml", text.text());
    EXPECT_EQ(runCommand("xmllint --noout '" + path + "'"), 0);
    EXPECT_EQ(pythonOutline(path),
              "WAVESHAPER:act,type,pos,dpth,gain,mix,tone,bc,srrdc,mgrfy1,mgrfy2,name,NameStr\n");

    TestSerializer other;
    // A value that the partial element below does not mention, to show that reading sets it to 0.
    other.values[size_t(429 + 409 + 3)] = 0.9f;
    SimpleString partial("<WAVESHAPER act=\"1.0\" bc=\"3f000000\" />");
    XmlDocument in(&partial);
    XmlElement top, element;
    // Loading gives a node above the root, so the root itself is its first child. The second step
    // is skipped if loading fails.
    ASSERT_TRUE(in.load(top) && top.nextChild(element));
    exchangeWaveshaperXml(element, 429 + 409, false, other);
    EXPECT_EQ(other.values[size_t(429 + 409)], 1.0f);
    EXPECT_EQ(other.values[size_t(429 + 409 + 7)], 0.5f);
    EXPECT_EQ(other.values[size_t(429 + 409 + 3)], 0.0f);
    EXPECT_STREQ(other.parameterText(429 + 409 + 11)->text(), "untitled");

    SimpleString whole(text.text());
    XmlDocument again(&whole);
    XmlElement top2, element2;
    ASSERT_TRUE(again.load(top2) && top2.nextChild(element2));
    exchangeWaveshaperXml(element2, 429 + 409, false, other);
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(other.values[size_t(429 + 409 + p)], 0.0625f * float(p + 1)) << p;
    EXPECT_STREQ(other.parameterText(429 + 409 + 11)->text(), "Grit");

    WaveshaperParamBlock block;
    SimpleString name;
    EXPECT_STREQ(block.getParameterName(2, name, false, nullptr), "Speed/Position");
    // The prefix is put in front of a name that already begins with "WS", hence the doubled
    // letters.
    EXPECT_STREQ(block.getParameterName(11, name, false, "WS"), "WSWS Name");
}

TEST(FilterModuleRecord, EachPlaceStoresAsListed)
{
    FilterModuleRecord r;
    // Switches are stored in steps of 0.02: one step gives 1, while 0.01 is only half a step and
    // gives 0.
    setFilterModuleValue(0, 0.02f, r);
    EXPECT_EQ(r.on, 1);
    setFilterModuleValue(0, 0.01f, r);
    EXPECT_EQ(r.on, 0);
    const struct {
        int place;
        const int32_t* field;
    } steps[] = {{1, &r.parallel},       {12, &r.filterOn[0]}, {13, &r.filterType[0]}, {17, &r.filterOn[1]},
                 {18, &r.filterType[1]}, {22, &r.distortionPost}, {23, &r.eqPost}};
    for (const auto& s : steps) {
        // 0.14 is seven steps of 0.02, so a field set from the wrong place, or merely set to 1,
        // would be noticed.
        setFilterModuleValue(s.place, 0.14f, r);
        EXPECT_EQ(*s.field, 7) << s.place;
    }
    const struct {
        int place;
        const float* field;
    } values[] = {{2, &r.mix},  {3, &r.cutoff}, {4, &r.resonance}, {5, &r.keyTracking}, {6, &r.keyTrackingInvert},
                  {7, &r.keyTrackingMid}, {8, &r.envelopeDepth}, {9, &r.envelopeDepthInvert}, {11, &r.variant},
                  {14, &r.cutoffOffset[0]}, {15, &r.resonanceOffset[0]}, {16, &r.variantOffset[0]},
                  {19, &r.cutoffOffset[1]}, {20, &r.resonanceOffset[1]}, {21, &r.variantOffset[1]}};
    for (const auto& v : values) {
        // Unlike the stepped places before, these keep the value unchanged, so the comparison can
        // be exact.
        setFilterModuleValue(v.place, 0.333f, r);
        EXPECT_EQ(*v.field, 0.333f) << v.place;
    }

    // Place 10 stores nothing but still marks the record.
    FilterModuleRecord named;
    FilterModuleRecord blank;
    setFilterModuleValue(10, 0.9f, named);
    EXPECT_EQ(named.changed, 1);
    // The mark is cleared first, so the comparison covers every other byte of the record.
    named.changed = 0;
    EXPECT_EQ(std::memcmp(&named, &blank, sizeof named), 0);

    // The effects: one array of 60, 12-band at 0, 2-band at 20, distortion at 40.
    FilterModuleRecord e;
    // Each place stores its own number divided by 100, so a value in the array tells where it came
    // from.
    for (int place = 24; place < 78; ++place)
        setFilterModuleValue(place, float(place) / 100.0f, e);
    for (int i = 0; i < 18; ++i) {
        // Place 42 goes to index 0, 60 to 20 and 24 to 40. All 18 places of each effect are
        // stored, also the first and last, which the module presets leave out.
        EXPECT_EQ(e.effects[i], float(42 + i) / 100.0f) << i;
        EXPECT_EQ(e.effects[20 + i], float(60 + i) / 100.0f) << i;
        EXPECT_EQ(e.effects[40 + i], float(24 + i) / 100.0f) << i;
    }
    // Each effect uses 18 of its 20 entries, and the two left over must stay zero.
    for (int spare : {18, 19, 38, 39, 58, 59})
        EXPECT_EQ(e.effects[spare], 0.0f);

    FilterModuleRecord d;
    // Places 24 and 41 are the two ends of the distortion's range; neither may mark the equalisers
    // as changed.
    setFilterModuleValue(24, 0.5f, d);
    EXPECT_EQ(d.distortionChanged, 1);
    EXPECT_EQ(d.equalisersChanged, 0);
    setFilterModuleValue(41, 0.5f, d);
    EXPECT_EQ(d.equalisersChanged, 0);
    FilterModuleRecord q;
    setFilterModuleValue(42, 0.5f, q);
    EXPECT_EQ(q.equalisersChanged, 1);
    EXPECT_EQ(q.distortionChanged, 0);
    FilterModuleRecord q2;
    // The last valid place is entry 17 of the 2-band equaliser, so it lands at 20 + 17 = 37. One
    // mark serves both equalisers.
    setFilterModuleValue(77, 0.5f, q2);
    EXPECT_EQ(q2.equalisersChanged, 1);
    EXPECT_EQ(q2.changed, 1);
    EXPECT_EQ(q2.effects[37], 0.5f);

    FilterModuleRecord outside;
    // Places just outside 0 to 77 are ignored completely: even the general mark stays clear, as
    // the whole record is compared with a blank one.
    setFilterModuleValue(78, 0.5f, outside);
    setFilterModuleValue(-1, 0.5f, outside);
    EXPECT_EQ(std::memcmp(&outside, &blank, sizeof blank), 0);
}

} // namespace
