// The part's document as host text and as patch files: what getChunk and
// setChunk answer and accept, which roots a patch file may have, what every
// patch read forces, the hold trims kept, the arpeggiator switch under the load flags, the size of
// the samples a patch uses, saving by reference, and the patch's own
// reference while a file loads. Written files are checked by xmllint and by
// python's xml.etree.
#include "AttributeList.h"
#include "LayerSoundSources.h"
#include "LibraryItemRef.h"
#include "PointerArray.h"
#include "RhEngine.h"
#include "ValueConversions.h"
#include "VexoProduct.h"
#include "VexoTestSupport.h"
#include "../engine/ZoneFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

// The hold trims of the layers' amplitude and filter envelopes (layer A, then
// layer B), which a patch keeps, and the places after the release trims, stored
// nowhere, which every read sets to 1.0.
constexpr int kHoldTrims[] = {198, 302, 620, 724};
constexpr int kForcedOne[] = {200, 304, 622, 726};
constexpr int kArpOnOff = 2644;
constexpr int kArpMode = 2637;

void disturbForcedValues(VexoEngine& part)
{
    for (int i : kHoldTrims)
        part.setParameter(i, 0, 0, 0.4f);
    for (int i : kForcedOne)
        part.setParameter(i, 0, 0, 0.3f);
}

void expectForcedValues(VexoEngine& part)
{
    for (int i : kForcedOne)
        EXPECT_FLOAT_EQ(part.getParameterValue(i), 1.0f) << i;
}

std::string patchText(const char* root, const char* engineElement = "SynthEngine")
{
    return xmlHeader() + "<" + root + " >\n<VexoEngineParamBlock >\n</VexoEngineParamBlock>\n <" + engineElement +
           " >\n<ARP ArpMode=\"2\" >\n</ARP>\n </" + engineElement + ">\n </" + root + ">\n ";
}

TEST(VexoPartText, ChunkIsTheTextWithItsZeroAndRootVexoPart)
{
    VexoProbe part;
    void* data = nullptr;
    const int size = part.getChunk(&data, 0);
    ASSERT_NE(data, nullptr);
    const char* text = static_cast<const char*>(data);
    EXPECT_EQ(size, int(std::strlen(text)) + 1);
    EXPECT_EQ(std::strncmp(text, "<VexoPart", 9), 0);
    const std::string t(text);
    const size_t block = t.find("<VexoEngineParamBlock");
    const size_t engine = t.find("<SynthEngine");
    const size_t arp = t.find("<ARP");
    ASSERT_NE(block, std::string::npos);
    ASSERT_NE(engine, std::string::npos);
    ASSERT_NE(arp, std::string::npos);
    EXPECT_LT(block, engine);
    EXPECT_LT(engine, arp);
    EXPECT_NE(t.find("</VexoPart>"), std::string::npos);

    // Each engine has its own text: another part's call leaves it alone.
    VexoProbe other(1);
    other.setParameter(kArpOnOff, 0, 0, 0.5f);
    void* otherData = nullptr;
    other.getChunk(&otherData, 0);
    EXPECT_NE(otherData, data);
    EXPECT_EQ(std::string(static_cast<const char*>(data)), t);
}

TEST(VexoPartText, SetChunkReadsOnlyAcceptedRootsAndOnlyTheGivenBytes)
{
    VexoProbe part;
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    };
    const std::string body = " >\n<SynthEngine >\n</SynthEngine>\n </";
    const Case cases[] = {
        {"own root", "<VexoPart" + body + "VexoPart>\n ", true},
        {"sibling root", "<LumiverPart" + body + "LumiverPart>\n ", true},
        {"other sibling", "<VarnetPart" + body + "VarnetPart>\n ", true},
        {"foreign root", "<DadudOzuduv" + body + "DadudOzuduv>\n ", false},
        {"not XML", "VexoPart", false},
        // Without its closing zero the text ends where its size says.
        {"cut short", "<VexoPart" + body + "VexoPart>\n <x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disturbForcedValues(part);
        EXPECT_EQ(part.setChunk(c.bytes.data(), int(c.bytes.size()) - (std::string(c.what) == "cut short" ? 3 : 0), 0),
                  1);
        if (c.read) {
            expectForcedValues(part);
        } else {
            EXPECT_FLOAT_EQ(part.getParameterValue(198), 0.4f);
            EXPECT_FLOAT_EQ(part.getParameterValue(200), 0.3f);
        }
    }
    // A zero inside the given size ends the text there.
    const std::string withZero = "<VexoPart" + body + "VexoPart>\n " + std::string(1, '\0') + "<garbage";
    disturbForcedValues(part);
    part.setChunk(withZero.data(), int(withZero.size()), 0);
    expectForcedValues(part);
}

// The hold trims a musician sets come back from the part's text and from its
// patch file, each as it was.
TEST(VexoPartText, HoldTrimsComeBackAsTheyWereSet)
{
    VexoProbe written;
    const float trims[] = {0.2f, 0.3f, 0.6f, 0.8f};
    for (int k = 0; k < 4; ++k)
        written.setParameter(kHoldTrims[k], 0, 0, trims[k]);
    void* data = nullptr;
    const int size = written.getChunk(&data, 0);
    ASSERT_GT(size, 0);
    const std::string text(static_cast<const char*>(data), static_cast<size_t>(size));
    const std::string folder = brastel::test::makeTempDir("holdtrims");
    const std::string path = writeTestFile(folder, "trims.prt_brs", text.substr(0, text.size() - 1));

    VexoProbe fromText;
    fromText.setLoadFlags(kLoadEverything);
    ASSERT_EQ(fromText.setChunk(text.data(), size, 0), 1);
    VexoProbe fromFile;
    ASSERT_EQ(fromFile.loadPatchFile(path.c_str(), "", kLoadEverything), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(fromText.getParameterValue(kHoldTrims[k]), trims[k]) << kHoldTrims[k];
        EXPECT_FLOAT_EQ(fromFile.getParameterValue(kHoldTrims[k]), trims[k]) << kHoldTrims[k];
    }
    expectForcedValues(fromText);
    expectForcedValues(fromFile);
}

TEST(VexoPatchFile, RootsAndAnswersOfPatchFiles)
{
    const std::string folder = brastel::test::makeTempDir("patches");
    struct Case {
        const char* what;
        std::string path;
        int answer;
        bool read;
    };
    const Case cases[] = {
        {"missing file", folder + "/none.prt_brs", 1, false},
        {"empty file", writeTestFile(folder, "empty.prt_brs", ""), 1, false},
        {"not XML", writeTestFile(folder, "text.prt_brs", "just some words\n"), 1, false},
        {"foreign root", writeTestFile(folder, "multi.prt_brs", patchText("DadudOzuduv")), 2, false},
        {"own root", writeTestFile(folder, "own.prt_brs", patchText("VexoPart")), 0, true},
        {"sibling Lumiver", writeTestFile(folder, "lum.prt_lmv", patchText("LumiverPart")), 0, true},
        {"sibling Varnet", writeTestFile(folder, "var.prt_vnt", patchText("VarnetPart", "SynthEngine2")), 0, true},
        {"older engine name", writeTestFile(folder, "old.prt_brs", patchText("VexoPart", "SynthEngin2")), 0, true},
    };
    VexoProbe part;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disturbForcedValues(part);
        part.setParameter(kArpOnOff, 0, 0, 1.0f);
        int moduleReads = 0;
        part.duringModuleRead = [&] { ++moduleReads; };
        EXPECT_EQ(part.loadPatchFile(c.path.c_str(), "Lib", kLoadEverything), c.answer);
        EXPECT_EQ(moduleReads, c.read ? 1 : 0);
        if (c.read) {
            expectForcedValues(part);
            EXPECT_FLOAT_EQ(part.getParameterValue(kArpOnOff), 0.0f);
        } else {
            // The part is untouched: nothing cleared, nothing forced.
            EXPECT_FLOAT_EQ(part.getParameterValue(198), 0.4f);
            EXPECT_FLOAT_EQ(part.getParameterValue(kArpOnOff), 1.0f);
        }
    }
}

// Files without "SYNTHENG" hold their modules right in the engine element;
// a data version above 25 loads with the newer-version notice.
TEST(VexoPatchFile, OlderFlatFilesAndNewerVersions)
{
    const std::string folder = brastel::test::makeTempDir("versions");
    const std::string voice = "<VOICE >\n<OSC level=\"0.5\" >\n</OSC>\n </VOICE>\n ";
    const std::string hexVoice = "<VOICE >\n<OSC level=\"3e800000\" >\n</OSC>\n </VOICE>\n ";
    struct Case {
        const char* what;
        std::string engine;
        float level;
        int notice;
    };
    const Case cases[] = {
        {"flat, decimal", voice, 0.5f, 0},
        {"SYNTHENG 25", "<SYNTHENG Vers=\"25\" >\n" + hexVoice + "</SYNTHENG>\n ", 0.25f, 0},
        {"SYNTHENG 26", "<SYNTHENG Vers=\"26\" >\n" + hexVoice + "</SYNTHENG>\n ", 0.25f, 1},
    };
    VexoProbe part;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeTestFile(
            folder, "v.prt_brs", xmlHeader() + "<LumiverPart >\n<SynthEngine >\n" + c.engine + "</SynthEngine>\n </LumiverPart>\n ");
        part.setParameter(8, 0, 0, 0.9f);
        ASSERT_EQ(part.loadPatchFile(path.c_str(), "", kLoadEverything), 0);
        EXPECT_FLOAT_EQ(part.getParameterValue(8), c.level);
        SimpleString notice;
        EXPECT_EQ(part.getLoadNotice(notice), c.notice);
        if (c.notice)
            EXPECT_STREQ(notice.text(), "This Quillmont data was created by a newer version of the plugin.  It may not "
                                        "load properly.  Upgrading to newest Quillmont plugin version is recommended.");
    }
}

// Only a full load with load flag 2 switches the arpeggiator off first; a
// read without flag 2 leaves "ArpOnOff" as it was.
TEST(VexoPatchFile, ArpeggiatorSwitchFollowsTheLoadFlags)
{
    const std::string folder = brastel::test::makeTempDir("arpflags");
    const std::string path = writeTestFile(folder, "p.prt_brs", patchText("VexoPart"));
    struct Case {
        uint32_t flags;
        float arpOnOff;
        int arpMode;  // the file says 2
    };
    const Case cases[] = {{kLoadValues, 1.0f, 1}, {kLoadValues | VexoEngine::kLoadArpeggiator, 0.0f, 2},
                          {VexoEngine::kLoadArpeggiator, 1.0f, 1}, {kLoadEverything, 0.0f, 2}};
    VexoProbe part;
    ASSERT_NE(part.arpeggiator(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A read leaves no custom-control import map behind.
        part.addImportPair(3, 5);
        part.setParameter(kArpOnOff, 0, 0, 1.0f);
        part.setParameter(kArpMode, 0, 0, indexToParameterValue(1));
        ASSERT_EQ(part.loadPatchFile(path.c_str(), "", c.flags), 0);
        EXPECT_FLOAT_EQ(part.getParameterValue(kArpOnOff), c.arpOnOff);
        EXPECT_EQ(parameterValueToIndex(part.getParameterValue(kArpMode)), c.arpMode);
        EXPECT_EQ(part.getLoadFlags(), c.flags);
        EXPECT_EQ(part.importPairCount(), 0);
    }
}

// While a patch file loads, the patch's own reference lies beside the file
// (with the file's extension when it is a patch kind) and takes the library
// the load was given; outside a load it is looked up in the library index.
TEST(VexoPatchFile, PatchReferenceResolvesBesideTheLoadedFile)
{
    const std::string folder = brastel::test::makeTempDir("resolve");
    const std::string text = xmlHeader() +
                             "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" >\n"
                             "<ENTRYDESCR name=\"Warm Pad\" library=\"Old Library\" >\n</ENTRYDESCR>\n "
                             "</SYNTHENG>\n </SynthEngine>\n </VexoPart>\n ";
    struct Case {
        const char* file;
        const char* name;
    };
    // Beside the file whatever its kind.
    const Case cases[] = {{"Pad.prt_brs", "Warm Pad"}, {"Pad.xml", "Warm Pad"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = writeTestFile(folder, c.file, text);
        VexoProbe part;
        ASSERT_EQ(part.loadPatchFile(path.c_str(), "Brastel Library", kLoadEverything), 0);
        EXPECT_STREQ(part.currentPatch().name.text(), c.name);
        EXPECT_EQ(std::string(part.currentPatch().path.text()), folder);
        EXPECT_STREQ(part.currentPatch().library.text(), "Brastel Library");
    }

    // Called while a file loads, the resolver answers the file's folder.
    const std::string path = writeTestFile(folder, "Lead.prt_brs", text);
    VexoProbe part;
    SimpleString found;
    int answer = -1;
    part.duringModuleRead = [&] { answer = part.setPatchPathFromName(SimpleString("Other"), SimpleString("x"), found); };
    ASSERT_EQ(part.loadPatchFile(path.c_str(), "Brastel Library", kLoadEverything), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(std::string(found.text()), folder);
    // After the load: no recorded file, and no library index to ask.
    EXPECT_EQ(part.setPatchPathFromName(SimpleString("Warm Pad"), SimpleString("x"), found), 0);
}

// Two parts playing the same instrument count its samples once when they
// share one list; each alone counts them all. Size = channels x frames x 4.
TEST(VexoPatchFile, SharedSampleListCountsASourceOnce)
{
    MemoryInstrument shared(60, 2, 1, 2), own(40, 1, 1, 1);
    const double sharedBytes = 2.0 * (1060 + 1061) * 4;
    const double ownBytes = 2.0 * 1040 * 4;
    VexoProbe first(0), second(1);
    first.layerSources(0).setSource(shared.instrument.get(), 0, 0, 127);
    second.layerSources(1).setSource(shared.instrument.get(), 0, 0, 127);
    second.layerSources(0).setSource(own.instrument.get(), 2, 0, 127);

    AttributeList a, b;
    PointerArray list;
    EXPECT_DOUBLE_EQ(first.updateSizeAttribute(&list, a), sharedBytes);
    EXPECT_DOUBLE_EQ(second.updateSizeAttribute(&list, b), ownBytes);
    SimpleString text;
    a.toString(text, true);
    EXPECT_NE(std::strstr(text.text(), "size"), nullptr);
    EXPECT_NE(std::strstr(text.text(), "16968"), nullptr) << text.text();

    AttributeList alone;
    EXPECT_DOUBLE_EQ(second.updateSizeAttribute(nullptr, alone), sharedBytes + ownBytes);

    for (VexoProbe* p : {&first, &second})
        for (int l = 0; l < 2; ++l)
            for (int s = 0; s < 3; ++s)
                p->layerSources(l).setSource(nullptr, s, 0, 127);
}

bool pythonChecks(const std::string& path, const std::string& script)
{
    const std::string command = brastel::test::systemPython() + " -c '" + script + "' '" + path + "'";
    std::string output;
    const int status = brastel::test::runCommand(command, &output);
    if (status != 0)
        ADD_FAILURE() << output;
    return status == 0;
}

TEST(VexoPatchFile, SavingByReferenceWritesNameAndKindIntoTheFolder)
{
    const std::string folder = brastel::test::makeTempDir("saved");
    VexoProbe part;
    part.currentPatch().name.assign("Glass Bells");
    part.setParameter(8, 0, 0, 0.6f);
    part.currentPatch().path.assign(folder.c_str());
    AttributeList given;
    given.setAttribute("Timbre", "Glassy", false);
    ASSERT_EQ(part.savePatchFile(nullptr, &given, "prt_", 1), 1);
    const std::string path = folder + "/Glass Bells.prt_brs";
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(part.currentPatch().attributes.contains("Timbre", "Glassy"));
    // Saved again as the editor does, without attributes: the part's own
    // list gains the size of its samples (none here).
    ASSERT_EQ(part.savePatchFile(nullptr, nullptr, "prt_", 1), 1);
    EXPECT_TRUE(part.currentPatch().attributes.contains("Timbre", "Glassy"));
    EXPECT_TRUE(part.currentPatch().attributes.contains("size", "0"));

    // The user patch folder exists afterwards.
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    EXPECT_EQ(stat((std::string(data.text()) + "/Settings Library/Patches/User").c_str(), &info), 0);

    if (brastel::test::haveTool("xmllint"))
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout --nonet '" + path + "' 2>&1"), 0);
    EXPECT_TRUE(pythonChecks(path,
                             "import sys, xml.etree.ElementTree as E\n"
                             "r = E.parse(sys.argv[1]).getroot()\n"
                             "assert r.tag == \"VexoPart\", r.tag\n"
                             "assert [c.tag for c in r] == [\"VexoEngineParamBlock\", \"SynthEngine\"], [c.tag for c in r]\n"
                             "e = r[1]\n"
                             "assert [c.tag for c in e] == [\"ARP\", \"SYNTHENG\"], [c.tag for c in e]\n"
                             "m = e[1]\n"
                             "assert m.get(\"Vers\") == \"25\", m.get(\"Vers\")\n"
                             "d = m.find(\"ENTRYDESCR\")\n"
                             "assert d.get(\"name\") == \"Glass Bells\", d.get(\"name\")\n"
                             "import re\n"
                             "v = d.get(\"ATTRIB_VALUE_DATA\")\n"
                             "assert re.search(r\"size\\W+0(\\W|$)\", v) and \"Glassy\" in v, v\n"
                             "o = m.find(\"VOICE/OSC\")\n"
                             "assert o.get(\"level\") == \"3f19999a\", o.get(\"level\")\n"));
    // Read back into another part: the same document.
    VexoProbe back(1);
    EXPECT_EQ(back.loadPatchFile(path.c_str(), "", kLoadEverything), 0);
    EXPECT_FLOAT_EQ(back.getParameterValue(8), 0.6f);
    EXPECT_STREQ(back.currentPatch().name.text(), "Glass Bells");

    // A given path is written as given.
    const std::string other = folder + "/elsewhere.prt_brs";
    EXPECT_EQ(part.savePatchFile(other.c_str(), nullptr, "prt_", 0), 1);
    EXPECT_EQ(stat(other.c_str(), &info), 0);
}

// Arpeggiator presets: root "Arp" with the arpeggiator's settings; reading
// one sets part parameter 1 to 1.0; a file of another root reads nothing.
TEST(VexoPatchFile, ArpeggiatorPresetsRoundTrip)
{
    const std::string folder = brastel::test::makeTempDir("arppresets");
    const std::string path = folder + "/Up Down.xml";
    VexoProbe part;
    part.setParameter(kArpMode, 0, 0, indexToParameterValue(4));
    ASSERT_EQ(part.saveArpPreset(path.c_str()), 1);
    EXPECT_TRUE(pythonChecks(path, "import sys, xml.etree.ElementTree as E\n"
                                   "r = E.parse(sys.argv[1]).getroot()\n"
                                   "assert r.tag == \"Arp\" and r.get(\"ArpMode\") == \"4\", (r.tag, r.attrib)\n"));

    VexoProbe other(1);
    other.setParameter(1, 0, 0, 0.0f);
    ASSERT_EQ(other.loadArpPreset(path.c_str()), 1);
    EXPECT_EQ(parameterValueToIndex(other.getParameterValue(kArpMode)), 4);
    EXPECT_FLOAT_EQ(other.getParameterValue(1), 1.0f);

    const std::string wrong = writeTestFile(folder, "wrong.xml", xmlHeader() + "<ARP ArpMode=\"7\" >\n</ARP>\n ");
    EXPECT_EQ(other.loadArpPreset(wrong.c_str()), 0);
    EXPECT_EQ(other.loadArpPreset((folder + "/missing.xml").c_str()), 0);
    EXPECT_EQ(parameterValueToIndex(other.getParameterValue(kArpMode)), 4);
}

TEST(VexoPatchFile, SavesThatCannotWriteReportFailureAndLeaveTheOldFile)
{
    const std::string folder = brastel::test::makeTempDir("readonly");
    const std::string existing = writeTestFile(folder, "Keep.prt_brs", "old contents");
    VexoProbe part;
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing folder", folder + "/no/such/folder/x.prt_brs"},
        {"no path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(part.savePatchFile(c.path.c_str(), nullptr, "prt_", 0), 0);
        EXPECT_EQ(part.saveArpPreset(c.path.c_str()), 0);
    }
    // A folder without write permission: the old file stays as it was.
    chmod(folder.c_str(), 0500);
    if (access(folder.c_str(), W_OK) != 0) {
        EXPECT_EQ(part.savePatchFile(existing.c_str(), nullptr, "prt_", 0), 0);
        EXPECT_EQ(part.saveArpPreset(existing.c_str()), 0);
        EXPECT_EQ(brastel::test::readFileBytes(existing), "old contents");
    }
    chmod(folder.c_str(), 0700);
}

} // namespace
