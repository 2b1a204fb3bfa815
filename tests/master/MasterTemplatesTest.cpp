// Parts and layers set from the initial multi, a new multi, and multi files
// opened from the browser: with the product's own parts (whose layer
// elements are real) and with stand-in parts whose whole table travels in
// their element.
#include "MasterTestEngine.h"
#include "MultiTextParts.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kCutoff[2] = {7 + 303, 7 + 422 + 303};  // the layers' filter cutoff
constexpr int kLfo = 0;                                // source kind of an LFO

std::string initialMultiPath(RhEngine& master)
{
    SimpleString path;
    master.getInitialMultiPath(path);
    return path.text();
}

bool routed(SynthEngine& part, int p)
{
    int isTarget = 0, isModulated = 0;
    part.getModulationInfo(p, isTarget, isModulated);
    return isModulated != 0;
}

void routeLfo(SynthEngine& part, int p)
{
    int sourceFirst = 0, rowFirst = 0;
    ASSERT_NE(part.assignModulation(p, kLfo, sourceFirst, rowFirst), 0);
    ASSERT_TRUE(routed(part, p));
}

std::string noticeText(NoticeBoard& board, int slot)
{
    SimpleString text;
    board.getNoticeText(slot, text);
    return text.text();
}

// The product's master whose part 0 holds cutoffs 0.2 (layer A) and 0.6
// (layer B) and whose part 1 holds 0.33 and 0.44, saved by the master itself
// as the initial multi. So the initial multi's layer elements are, in order:
// 0.2, 0.6 (the "Default" part's layers), 0.33, 0.44 (the "Empty" part's).
class ProductTemplates : public ::testing::Test {
protected:
    // One master for the suite: building eight product parts is what costs.
    static void SetUpTestSuite()
    {
        store = new ScopedStore;
        master = new VexoDadudOzuduv;
        master->constructPartEngines(nullptr);
        master->ensureInitialState(1);  // no default multi: the multi starts as it is
    }
    static void TearDownTestSuite()
    {
        delete master;
        delete store;
    }
    void SetUp() override
    {
        engine(0)->setParameter(kCutoff[0], 0, 0, 0.2f);
        engine(0)->setParameter(kCutoff[1], 0, 0, 0.6f);
        engine(1)->setParameter(kCutoff[0], 0, 0, 0.33f);
        engine(1)->setParameter(kCutoff[1], 0, 0, 0.44f);
        path = initialMultiPath(*master);
        std::remove(path.c_str());
        ASSERT_TRUE(master->saveMulti(path.c_str(), nullptr, 0));
        ASSERT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "'"), 0);
        master->clearNotices();
    }
    void TearDown() override { std::remove(path.c_str()); }
    static VexoEngine* engine(int p) { return static_cast<VexoEngine*>(master->part(p)); }

    static ScopedStore* store;
    static VexoDadudOzuduv* master;
    std::string path;
};
ScopedStore* ProductTemplates::store = nullptr;
VexoDadudOzuduv* ProductTemplates::master = nullptr;

TEST_F(ProductTemplates, LayerTemplatesComeFromTheLayerElementsInOrderAndClearTheLayersRoutings)
{
    VexoEngine* part = engine(3);
    struct Case {
        const char* what;
        bool empty;  // setLayerToEmpty, else setLayerToTemplate
        int layer;
        float expected;
    };
    const Case cases[] = {
        {"template of layer 1: the second layer element", false, 1, 0.6f},
        {"empty layer 1: the first layer element", true, 1, 0.2f},
        {"template of layer 0: the first layer element", false, 0, 0.2f},
        {"empty layer 0: the first layer element", true, 0, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int other = 1 - c.layer;
        part->setParameter(kCutoff[c.layer], 0, 0, 0.9f);
        part->setParameter(kCutoff[other], 0, 0, 0.7f);
        routeLfo(*part, kCutoff[c.layer]);
        routeLfo(*part, kCutoff[other]);
        ASSERT_TRUE(c.empty ? master->setLayerToEmpty(3, c.layer) : master->setLayerToTemplate(3, c.layer));
        EXPECT_NEAR(part->getParameterValue(kCutoff[c.layer]), c.expected, 1e-6f);
        EXPECT_FALSE(routed(*part, kCutoff[c.layer]));
        // The other layer keeps its value and its routing.
        EXPECT_NEAR(part->getParameterValue(kCutoff[other]), 0.7f, 1e-6f);
        EXPECT_TRUE(routed(*part, kCutoff[other]));
        EXPECT_EQ(part->isLoading(), 0);
        part->clearLayerModulationRows(other);
    }
}

// A hand-written initial multi with one layer element only, and a missing
// one: every template operation answers false and changes nothing, routings
// included, and posts no notice.
TEST_F(ProductTemplates, MissingTemplateOrElementChangesNothing)
{
    const std::string handWritten =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<DadudOzuduv vers=\"1.5.0e\" >\n"
        "<SynthSubEngine >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" >\n<VOICE >\n</VOICE>\n</SYNTHENG>\n"
        "</SynthEngine>\n</SynthSubEngine>\n"
        "</DadudOzuduv>\n";
    VexoEngine* part = engine(3);
    for (int layout = 0; layout < 2; ++layout) {
        SCOPED_TRACE(layout == 0 ? "one layer element, one part element" : "no initial multi");
        if (layout == 0) {
            ASSERT_TRUE(brastel::test::writeFileBytes(path, handWritten));
            ASSERT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "'"), 0);
        } else {
            std::remove(path.c_str());
        }
        part->setParameter(kCutoff[1], 0, 0, 0.9f);
        part->setParameter(kCutoff[0], 0, 0, 0.8f);
        routeLfo(*part, kCutoff[1]);
        master->clearNotices();
        part->currentPatch().name.assign("Mine");
        EXPECT_FALSE(master->setLayerToTemplate(3, 1));
        EXPECT_FALSE(master->setPartToEmpty(3, 1));
        if (layout == 1) {
            EXPECT_FALSE(master->setLayerToEmpty(3, 1));
            EXPECT_FALSE(master->setPartToDefault(3));
        }
        EXPECT_NEAR(part->getParameterValue(kCutoff[1]), 0.9f, 1e-6f);
        EXPECT_NEAR(part->getParameterValue(kCutoff[0]), 0.8f, 1e-6f);
        EXPECT_TRUE(routed(*part, kCutoff[1]));
        EXPECT_STREQ(part->currentPatch().name.text(), "Mine");
        for (int slot = 0; slot < NoticeBoard::kSlots; ++slot)
            EXPECT_FALSE(master->isPending(slot)) << slot;
        part->clearLayerModulationRows(1);
    }
    // Neither a part outside the multi nor a layer outside the part.
    ASSERT_TRUE(brastel::test::writeFileBytes(path, handWritten));
    EXPECT_FALSE(master->setLayerToEmpty(8, 0));
    EXPECT_FALSE(master->setLayerToEmpty(-1, 0));
    EXPECT_FALSE(master->setLayerToTemplate(3, 2));
    EXPECT_TRUE(master->setLayerToEmpty(3, 1));
}

// The load switch goes down before each operation, whether it finds its
// template or not.
TEST_F(ProductTemplates, EveryTemplateOperationClearsTheLoadSwitch)
{
    struct Case {
        const char* what;
        bool (*run)(DadudOzuduv&);
    };
    const Case cases[] = {
        {"newMulti", [](DadudOzuduv& m) { return m.newMulti(); }},
        {"openInitialMulti", [](DadudOzuduv& m) { return m.openInitialMulti(); }},
        {"setPartToDefault", [](DadudOzuduv& m) { return m.setPartToDefault(2); }},
        {"setPartToEmpty", [](DadudOzuduv& m) { return m.setPartToEmpty(2, 1); }},
        {"setLayerToEmpty", [](DadudOzuduv& m) { return m.setLayerToEmpty(2, 0); }},
        {"setLayerToTemplate", [](DadudOzuduv& m) { return m.setLayerToTemplate(2, 1); }},
    };
    // (Opening the whole initial multi is left to the stand-in parts' tests.)
    for (bool present : {true, false}) {
        if (!present)
            std::remove(path.c_str());
        for (const Case& c : cases) {
            if (present && std::string(c.what).find("Multi") != std::string::npos)
                continue;
            SCOPED_TRACE(std::string(c.what) + (present ? " with" : " without") + " the initial multi");
            master->setAuxiliarySetting(1);
            EXPECT_EQ(c.run(*master), present);
            EXPECT_EQ(DadudOzuduv::auxiliarySetting(), 0);
        }
    }
}

TEST_F(ProductTemplates, UserTagsFolderMasterTuneAndRoutingLookUp)
{
    SimpleString data, tags;
    master->getDataFolder(data);
    master->getUserTagsFolder(tags);
    EXPECT_EQ(std::string(tags.text()), std::string(data.text()) + "/Settings Library/User Tags");

    master->applyMasterTune(442.0f);
    EXPECT_FLOAT_EQ(master->masterTuningFrequency(), 442.0f);
    for (int p = 0; p < 8; ++p)
        EXPECT_FLOAT_EQ(static_cast<VexoEngine*>(master->part(p))->tuning().referenceFrequency(), 442.0f) << p;
    master->applyMasterTune(440.0f);

    auto* part = static_cast<VexoEngine*>(master->part(4));
    routeLfo(*part, kCutoff[1]);
    struct Case {
        int part;
        int parameter;
        bool found;
    };
    const Case cases[] = {{4, kCutoff[1], true}, {4, kCutoff[0], false}, {3, kCutoff[1], false},
                          {8, kCutoff[1], false}, {-1, kCutoff[1], false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        int kind = -1, sourceFirst = -1, rowFirst = -1, count = 0;
        const int got = master->forwardToPart(c.part, c.parameter, kind, sourceFirst, rowFirst, 0, count, nullptr);
        EXPECT_EQ(got != 0, c.found);
        if (c.found) {
            int k2 = -1, s2 = -1, r2 = -1, n2 = 0;
            EXPECT_EQ(got, part->describeTargetModulation(c.parameter, k2, s2, r2, 0, n2, nullptr));
            EXPECT_EQ(rowFirst, r2);
            EXPECT_EQ(count, 1);
        }
    }
    part->clearLayerModulationRows(1);
}

// ---- whole parts and the new multi, with stand-in parts whose element
// holds their parameters ("MOD" children of 64, hex-float attributes)

constexpr int kMarker = 100;  // a part place the hand-written parts set
constexpr int kStreamBrakeSetting = 382;

// Written by hand after the multi format: the "Default" part holds 0.25 at
// the marker and the "Empty" one holds 0.75 there, with a layer element in each.
std::string handWrittenInitialMulti()
{
    return "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
           "<DadudOzuduv vers=\"1.5.0e\" >\n"
           "<ENTRYDESCR name=\"initial\" library=\"\" >\n</ENTRYDESCR>\n"
           "<SynthSubEngine >\n<MOD g=\"1\" p100=\"3e800000\" p101=\"3f000000\" >\n</MOD>\n"
           "<SynthEngine >\n<SYNTHENG Vers=\"25\" >\n<VOICE >\n</VOICE>\n</SYNTHENG>\n</SynthEngine>\n"
           "</SynthSubEngine>\n"
           "<SynthSubEngine >\n<MOD g=\"1\" p100=\"3f400000\" >\n</MOD>\n"
           "<SynthEngine >\n<SYNTHENG Vers=\"25\" >\n<VOICE >\n</VOICE>\n</SYNTHENG>\n</SynthEngine>\n"
           "</SynthSubEngine>\n"
           "</DadudOzuduv>\n";
}

class StandInTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        master.constructPartEngines(nullptr);
        master.ensureInitialState(1);
        path = initialMultiPath(master);
        ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + path.substr(0, path.rfind('/')) + "'"), 0);
        ASSERT_TRUE(brastel::test::writeFileBytes(path, handWrittenInitialMulti()));
        ASSERT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "'"), 0);
        master.notices.clear();
        master.clearNotices();
    }
    ScopedStore store;
    MultiOfElementParts master{brastel::test::makeTempDir("standintemplates")};
    std::string path;
};

TEST_F(StandInTemplates, PartTemplatesAndNewMultiLeaveEveryPartEmptyAndNoFileToSaveTo)
{
    for (int p = 0; p < 8; ++p) {
        master.element(p).setParameter(kMarker, 0, 0, 0.5f);
        master.element(p).currentPatch().name.assign("Mine");
    }
    ASSERT_TRUE(master.setPartToDefault(5));
    EXPECT_FLOAT_EQ(master.element(5).getParameter(kMarker), 0.25f);
    EXPECT_FLOAT_EQ(master.element(5).getParameter(kMarker + 1), 0.5f);
    EXPECT_STREQ(master.element(5).currentPatch().name.text(), "Default");
    EXPECT_EQ(master.element(5).readFlags, 0xdfffffffu);
    ASSERT_TRUE(master.setPartToEmpty(6, 1));
    EXPECT_FLOAT_EQ(master.element(6).getParameter(kMarker), 0.75f);
    EXPECT_STREQ(master.element(6).currentPatch().name.text(), "Empty");
    EXPECT_FLOAT_EQ(master.element(4).getParameter(kMarker), 0.5f);

    master.currentPatch().attributes.setAttribute("Color", "Red", false);
    ASSERT_TRUE(master.newMulti());
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_FLOAT_EQ(master.element(p).getParameter(kMarker), 0.75f);
        EXPECT_STREQ(master.element(p).currentPatch().name.text(), "Empty");
        EXPECT_STREQ(master.element(p).currentPatch().path.text(), "");
    }
    EXPECT_STREQ(master.currentPatch().name.text(), "Empty");
    EXPECT_STREQ(master.currentPatch().path.text(), "");
    EXPECT_EQ(master.currentPatch().attributes.count(), 0);
    master.clearNotices();
    EXPECT_FALSE(master.saveMulti(nullptr, nullptr, 0));
    EXPECT_EQ(noticeText(master, 1), "Must load a multi before trying to save it");
}

// The initial multi written by the master's own writer serves as well.
TEST_F(StandInTemplates, InitialMultiWrittenByTheMastersOwnWriter)
{
    master.element(0).setParameter(kMarker, 0, 0, 0.125f);
    master.element(1).setParameter(kMarker, 0, 0, 0.875f);
    ASSERT_TRUE(master.saveMulti(path.c_str(), nullptr, 0));
    ASSERT_EQ(brastel::test::runCommand("xmllint --noout '" + path + "'"), 0);
    master.element(1).setParameter(kMarker, 0, 0, 0.5f);
    ASSERT_TRUE(master.openInitialMulti());
    EXPECT_FLOAT_EQ(master.element(1).getParameter(kMarker), 0.875f);
    master.element(3).setParameter(kMarker, 0, 0, 0.5f);
    ASSERT_TRUE(master.setPartToDefault(3));
    EXPECT_FLOAT_EQ(master.element(3).getParameter(kMarker), 0.125f);
    ASSERT_TRUE(master.setPartToEmpty(3, 0));
    EXPECT_FLOAT_EQ(master.element(3).getParameter(kMarker), 0.875f);
}

// Opening a multi file from the browser: the global settings are written to
// the preference store first, the multi takes the file's parts and its name,
// and a missing file changes nothing.
TEST_F(StandInTemplates, OpenMultiFileSavesTheSettingsAndReadsTheFile)
{
    master.element(2).setParameter(kMarker, 0, 0, 0.375f);
    const std::string folder = brastel::test::makeTempDir("browsermulti");
    const std::string file = folder + "/Evening.mlt_brs";
    ASSERT_TRUE(master.saveMulti(file.c_str(), nullptr, 0));
    master.element(2).setParameter(kMarker, 0, 0, 0.5f);
    master.currentPatch().name.assign("Other");
    // A stored setting changed without being written: the open writes it.
    master.RhEngine::setParameter(kStreamBrakeSetting, 0, 0, 0.75f);
    ASSERT_NE(ScopedStore::get("RhEngine", "StreamBrake"), "0.750000000");
    master.setAuxiliarySetting(1);

    EXPECT_TRUE(master.openMultiFile(file.c_str()));
    EXPECT_EQ(DadudOzuduv::auxiliarySetting(), 0);
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamBrake"), "0.750000000");
    EXPECT_FLOAT_EQ(master.element(2).getParameter(kMarker), 0.375f);
    EXPECT_STREQ(master.currentPatch().name.text(), "Evening");
    // Kind 5: the parts read everything but the learns.
    EXPECT_EQ(master.element(2).readFlags, 0xdfffffffu);

    master.element(2).setParameter(kMarker, 0, 0, 0.5f);
    EXPECT_FALSE(master.openMultiFile((folder + "/Missing.mlt_brs").c_str()));
    EXPECT_FLOAT_EQ(master.element(2).getParameter(kMarker), 0.5f);
    EXPECT_STREQ(master.currentPatch().name.text(), "Evening");
}

}  // namespace
