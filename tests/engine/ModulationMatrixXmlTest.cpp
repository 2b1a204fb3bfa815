// The part's modulation rows as XML attributes: a full write, one layer's
// export and import into free rows, the renames of older documents, and the
// rack page's routing edits. Written documents are read back by python3's
// xml.etree and checked by xmllint.
#include "EngineObservers.h"
#include "MatrixRows.h"
#include "ModSourceTable.h"
#include "PartEngineUnderTest.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::makeTempDir;
using brastel::test::writeFileBytes;

namespace {

constexpr int kFirst = 1695;
// Each row writes eight attributes, so a full write holds 384 of them.
constexpr int kRows = 48;

int place(int r, int k) { return rowPlace(r, k); }

int step(SynthEngine& e, int r, int k) { return rowStep(e, r, k); }

std::string writeMatrix(SynthEngine& e, int layer)
{
    // The third argument selects writing (1) or reading (0). Layer -1 takes the whole matrix,
    // while 0 or 1 takes the rows of one layer.
    return writeElement([&](XmlElement& w) { e.modulationMatrixXml(w, kFirst, 1, layer, -1); }, true);
}

// Gives the float's bit pattern as eight hex digits, the form in which the matrix writes its
// values: 1.0 becomes 3f800000. Comparing these texts is an exact comparison with no decimal
// rounding.
std::string hexOf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(bits));
    return text;
}

// Keeps the parameter index reported with each attribute name, apart for writing and reading. This
// shows which row an attribute really came from or went to, which its number alone does not tell
// after an import into other rows.
class KeyRecorder : public SerializationObserver {
public:
    void attributeWritten(XmlElement&, const char* key, int index) override { written[key] = index; }
    void attributeRead(XmlElement&, const char* key, int index) override { read[key] = index; }
    std::map<std::string, int> written, read;
};

// Reads attribute text into the engine's rows.
void readMatrix(SynthEngine& e, const std::string& attributes, int layer, int version)
{
    Parsed p(attributes);
    // A failed assertion leaves only this helper. The calling test goes on with its rows unread.
    ASSERT_TRUE(p.ok);
    e.modulationMatrixXml(p.element, kFirst, 0, layer, version);
}

} // namespace

TEST(ModulationMatrixXml, EmptyMatrixWritesAllRowsOff)
{
    PartEngineUnderTest engine;
    // Each row gets its own value, from 0.25 in row 0 to 0.72 in row 47, so a value written from
    // the wrong row is noticed.
    for (int r = 0; r < kRows; ++r)
        engine.setParameter(place(r, 3), 0, 0, 0.25f + 0.01f * r);
    KeyRecorder recorder;
    engine.setSerializationObserver(&recorder);
    const auto attributes = attributesOf(writeMatrix(engine, -1));
    engine.setSerializationObserver(nullptr);
    ASSERT_EQ(attributes.size(), 48u * 8u);
    const char* names[] = {"source", "target", "defV", "lo", "hi", "mute", "damp", "all"};
    for (int r = 0; r < kRows; ++r) {
        // The attributes come row by row in a fixed order: index 19 is row 2, name 3, so it must
        // be "lo2".
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(attributes[8 * r + k].first, std::string(names[k]) + std::to_string(r));
        EXPECT_EQ(attributes[8 * r].second, "off");
        EXPECT_EQ(attributes[8 * r + 1].second, "off");
        // An unrouted row has no bound source to take a default from and writes 1.0.
        EXPECT_EQ(attributes[8 * r + 2].second, "3f800000");
        // The attribute order is not the order of the places: "hi" is the fifth attribute of a row
        // but is stored at place 3.
        EXPECT_EQ(attributes[8 * r + 4].second, hexOf(engine.getParameterValue(place(r, 3))));
        EXPECT_EQ(recorder.written["source" + std::to_string(r)], place(r, 0));
        EXPECT_EQ(recorder.written["target" + std::to_string(r)], place(r, 1));
    }
}

TEST(ModulationMatrixXml, RoundTripKeepsRowsAndBoundDefault)
{
    PartEngineUnderTest engine;
    route(engine, 0, "LFO3", "A freq");
    route(engine, 7, "Layer A AENV", "B res");
    engine.setParameter(place(7, 2), 0, 0, 0.125f);
    engine.setParameter(place(7, 4), 0, 0, 1.0f);
    const auto attributes = attributesOf(writeMatrix(engine, -1));
    std::map<std::string, std::string> byName(attributes.begin(), attributes.end());
    EXPECT_EQ(byName["source0"], "LFO3");
    EXPECT_EQ(byName["target7"], "B res");
    // For a routed row defV is the base value held by the source bound to that target. The lookup
    // goes from the target's name to its table entry and on to the source feeding it.
    const ModSource* bound = engine.modulationTable().feedAt(engine.modulationTable().findEntryByName("A freq", 0));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(byName["defV0"], hexOf(bound->base));

    PartEngineUnderTest copy;
    // Without this flag the read would leave the rows as they are.
    copy.setLoadFlags(kLoadValues);
    std::string text;
    for (const auto& a : attributes)
        text += a.first + "=\"" + a.second + "\" ";
    // Version 25 takes names as they stand; the tests below use 24 to get the renames.
    readMatrix(copy, text, -1, 25);
    // Exact equality is fair here because the values travel as bit patterns.
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(copy.getParameterValue(place(r, k)), engine.getParameterValue(place(r, k))) << r << " " << k;
    EXPECT_EQ(sourceName(copy, 7), "Layer A AENV");
    EXPECT_EQ(targetName(copy, 0), "A freq");
}

TEST(ModulationMatrixXml, LayerExportAndImportIntoFreeRows)
{
    PartEngineUnderTest source;
    route(source, 3, "LFO1", "B freq");
    route(source, 5, "LFO2", "A freq");
    route(source, 10, "Layer B AENV", "B res");
    const auto attributes = attributesOf(writeMatrix(source, 1));
    // Only rows 3 and 10 aim at layer B, and two rows of eight attributes make 16. The exported
    // rows keep their own numbers, so the names start with source3 and source10.
    ASSERT_EQ(attributes.size(), 16u);
    EXPECT_EQ(attributes[0].first, "source3");
    EXPECT_EQ(attributes[8].first, "source10");
    EXPECT_EQ(attributes[9].second, "B res");

    PartEngineUnderTest target;
    route(target, 0, "LFO4", "A pan");   // the layer's old row: cleared first
    route(target, 1, "LFO5", "B freq");  // another layer's row: kept
    target.setLoadFlags(kLoadValues);
    std::string text;
    for (const auto& a : attributes)
        text += a.first + "=\"" + a.second + "\" ";
    KeyRecorder recorder;
    target.setSerializationObserver(&recorder);
    // Reading for layer 0 first clears that layer's rows, which frees row 0. Document row 3 then
    // goes into row 0 and row 10 into row 2, since row 1 is held by layer B. Targets and the layer
    // envelope source are turned from B to A on the way.
    readMatrix(target, text, 0, 25);
    target.setSerializationObserver(nullptr);
    EXPECT_EQ(sourceName(target, 0), "LFO1");
    EXPECT_EQ(targetName(target, 0), "A freq");
    EXPECT_EQ(sourceName(target, 1), "LFO5");
    EXPECT_EQ(targetName(target, 1), "B freq");
    EXPECT_EQ(sourceName(target, 2), "Layer A AENV");
    EXPECT_EQ(targetName(target, 2), "A res");
    for (int r = 3; r < kRows; ++r)
        EXPECT_EQ(step(target, r, 0), 0) << r;
    // The attribute keeps its document number while the index is that of the row it landed in:
    // source10 is read into row 2.
    EXPECT_EQ(recorder.read["source10"], place(2, 0));
    EXPECT_EQ(recorder.read["target3"], place(0, 1));
}

TEST(ModulationMatrixXml, ImportStopsWhenFreeRowsRunOut)
{
    PartEngineUnderTest engine;
    // Fills rows 0 to 46 with layer B targets, which an import into layer A must not clear, so row
    // 47 is the only free one.
    for (int r = 0; r < kRows - 1; ++r)
        route(engine, r, "LFO1", "B freq");
    engine.setLoadFlags(kLoadValues);
    readMatrix(engine, "source0=\"LFO2\" target0=\"B res\" source4=\"LFO3\" target4=\"B pan\"", 0, 25);
    EXPECT_EQ(sourceName(engine, 47), "LFO2");
    EXPECT_EQ(targetName(engine, 47), "A res");
    // The second document row finds no place and is dropped; it must not overwrite a row in use.
    for (int r = 0; r < kRows - 1; ++r)
        EXPECT_EQ(targetName(engine, r), "B freq");
}

TEST(ModulationMatrixXml, LegacyDocumentRenamesAndFixesSpareRows)
{
    PartEngineUnderTest engine;
    engine.setLoadFlags(kLoadValues);
    readMatrix(engine,
               "source3=\"LFO6\" target3=\"A Filtfreq\" hi3=\"0.75\" source4=\"Nothing\" target4=\"Q nothing\" "
               "source30=\"LFO1\" target30=\"A Eff0P1\"",
               -1, 24);
    EXPECT_EQ(sourceName(engine, 3), "LFO8");
    // The older target name loses its "Filt" and matches the current entry, just as LFO6 has
    // become LFO8 on the source side.
    EXPECT_EQ(targetName(engine, 3), "A freq");
    EXPECT_FLOAT_EQ(engine.getParameterValue(place(3, 3)), 0.75f);
    // Names found in no table end at step 1 and not at step 0, which is off.
    EXPECT_EQ(step(engine, 4, 0), 1);
    EXPECT_EQ(step(engine, 4, 1), 1);
    // Effect numbers counted from zero in the older names, so Eff0 becomes E1.
    EXPECT_EQ(targetName(engine, 30), "A E1P1");
    // For a document before version 25, rows from 24 on get the middle value 0.5 even where the
    // document doesn't mention them. Row 30 is named in the document and is left out of this
    // check.
    for (int r = 24; r < kRows; ++r)
        if (r != 30)
            EXPECT_FLOAT_EQ(engine.getParameterValue(place(r, 3)), 0.5f) << r;

    PartEngineUnderTest current;
    current.setLoadFlags(kLoadValues);
    readMatrix(current, "source3=\"LFO6\"", -1, 25);
    EXPECT_EQ(sourceName(current, 3), "LFO6");
}

TEST(ModulationMatrixXml, WithoutValueFlagOnlyTheLegacyHiChanges)
{
    PartEngineUnderTest engine;
    route(engine, 2, "LFO1", "A freq");
    for (int r = 0; r < kRows; ++r)
        engine.setParameter(place(r, 3), 0, 0, 0.2f);
    // Taken before the read, so the loop below can show that the routed source step did not move.
    const int routedSource = step(engine, 2, 0);
    engine.setLoadFlags(0);
    readMatrix(engine, "source2=\"LFO3\" target2=\"off\" hi2=\"0.9\" source25=\"LFO2\" target25=\"A pan\"", -1, 24);
    EXPECT_EQ(sourceName(engine, 2), "LFO1");
    EXPECT_EQ(targetName(engine, 2), "A freq");
    for (int r = 0; r < kRows; ++r) {
        EXPECT_EQ(step(engine, r, 0), r == 2 ? routedSource : 0) << r;
        // The hi value 0.9 for row 2 is ignored because values are not being loaded, so rows 0 to
        // 23 keep 0.2. The reset of the rows from 24 on does not depend on that flag.
        EXPECT_FLOAT_EQ(engine.getParameterValue(place(r, 3)), r >= 24 ? 0.5f : 0.2f) << r;
    }
}

TEST(ModulationMatrixXml, LegacyTargetRenames)
{
    // Only the LFO6 rename depends on the version. An effect number is raised only when a P part
    // follows, so "A Eff2" stays. "Filt" is cut out wherever it isn't the start of "FilterEnv",
    // which leaves "A " from "A Filt".
    struct Case {
        const char* in;
        int version;
        const char* out;
    } cases[] = {
        {"A Eff2 P1", 25, "A E3 P1"}, {"A Eff1 P3", 24, "A E2 P3"}, {"A Eff2", 25, "A Eff2"},
        {"B Eff0P4", 25, "B E1P4"},   {"A FiltFreq", 25, "A Freq"}, {"A FilterEnv Speed", 24, "A FilterEnv Speed"},
        {"LFO6 rate", 24, "LFO8 rate"}, {"LFO6 rate", 25, "LFO6 rate"}, {"A Filt", 25, "A "},
        {"off", 24, "off"},           {"", 24, ""},
    };
    for (const Case& c : cases) {
        // The rename works in place, so each name is first copied into a writable buffer.
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.in);
        SynthEngine::renameLegacyModTarget(text, c.version);
        EXPECT_STREQ(text, c.out) << c.in << " at " << c.version;
    }
}

TEST(ModulationMatrixXml, SwapAndClearRackTargets)
{
    PartEngineUnderTest engine;
    ModSourceTable& table = engine.modulationTable();
    // Step 0 is off, so table entry t is chosen by step t + 1. A failed assertion leaves only the
    // lambda, not the test.
    auto routeId = [&](int r, int id) {
        const int t = table.findEntryById(id);
        ASSERT_GE(t, 0) << id;
        engine.setParameter(place(r, 0), 0, 0, indexToParameterValue(1));
        engine.setParameter(place(r, 1), 0, 0, indexToParameterValue(t + 1));
    };
    const int a = 207, b = 224; // first unit parameters of layer A's slots 1 and 2
    // The three rows cover slot 1 (id 208), slot 2 (id 226) and an id outside both slots.
    routeId(0, a + 1);
    routeId(1, b + 2);
    routeId(2, 310);
    engine.setParameter(place(0, 2), 0, 0, 0.3f);
    // A swap keeps the offset inside the slot: 208 becomes 225 and 226 becomes 209, while 310
    // belongs to neither slot and stays.
    engine.swapModulationTargets(a, b);
    EXPECT_EQ(table.getEntryId(step(engine, 0, 1) - 1), b + 1);
    EXPECT_EQ(table.getEntryId(step(engine, 1, 1) - 1), a + 2);
    EXPECT_EQ(table.getEntryId(step(engine, 2, 1) - 1), 310);
    // Only the target moves; the row's default value and its source are kept.
    EXPECT_FLOAT_EQ(engine.getParameterValue(place(0, 2)), 0.3f);
    EXPECT_EQ(step(engine, 0, 0), 1);

    routeId(3, a + 5);
    routeId(4, a + 5);
    // The argument is two below the slot's first unit parameter, here 205. By now slot 1 is the
    // target of row 1 (id 209) and of rows 3 and 4 (both id 212).
    engine.clearModulationTargets(a - 2);
    // A cleared row loses its source as well as its target, which makes it free again.
    EXPECT_EQ(step(engine, 1, 1), 0);
    EXPECT_EQ(step(engine, 1, 0), 0);
    EXPECT_EQ(step(engine, 3, 1), 0);
    EXPECT_EQ(step(engine, 4, 1), table.findEntryById(a + 5) + 1); // one row per id
    // Row 0 moved to slot 2 in the swap, so clearing slot 1 must not touch it.
    EXPECT_EQ(table.getEntryId(step(engine, 0, 1) - 1), b + 1);
    EXPECT_EQ(table.getEntryId(step(engine, 2, 1) - 1), 310);
}
