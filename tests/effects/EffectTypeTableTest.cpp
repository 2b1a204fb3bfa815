/*
 * Checks what EffectsRack answers about each effect type against a text table stored with the
 * tests. fixture() parses the table into maps, and the first test compares them with the answers
 * of the static query functions. The later tests cover types outside the table, the shared query
 * call, lookup by name, the registry of unit makers and the menus built from impulse folders.
 * Registered makers and the folder callback outlive a single test, so the tests that set them end
 * by passing null.
 */
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FixtureRow {
    std::string name;
    int count = 0;
    std::vector<int> kinds;
    int keepFirst = 0;
    std::vector<float> defaults;
};

// Rows are keyed by effect type, the other two maps by type and parameter index. A pair missing
// from choices means the parameter has no value texts, and one missing from kindsPastCount means
// kind 0 beyond the row's count.
struct Fixture {
    std::map<int, FixtureRow> rows;
    std::map<std::pair<int, int>, std::vector<std::string>> choices;
    std::map<std::pair<int, int>, int> kindsPastCount;
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // std::getline reports no last field after a closing separator: "4 2|A|" yields only "4 2" and
    // "A". The empty field is added here, so a choice list may end in an empty text.
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// The lambda runs on the first call only, and later calls share its result. A table that can't be
// opened leaves all three maps empty without an error, while a line with too few fields throws
// from at().
const Fixture& fixture()
{
    static Fixture f = [] {
        Fixture result;
        std::ifstream in(brastel::test::sourcePath("tests/effects/data/effect-types.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("row ", 0) == 0) {
                // The fields are type, name, count, kinds, the keep-first value and defaults: "row
                // 5|X|2|0 1|1|0.5 0.25" becomes type 5 with kinds {0, 1} and defaults {0.5, 0.25}.
                const auto parts = split(line.substr(4), '|');
                FixtureRow row;
                row.name = parts.at(1);
                row.count = std::stoi(parts.at(2));
                std::istringstream kinds(parts.at(3)), defaults(parts.at(5));
                for (int k; kinds >> k;)
                    row.kinds.push_back(k);
                for (float d; defaults >> d;)
                    row.defaults.push_back(d);
                row.keepFirst = std::stoi(parts.at(4));
                result.rows[std::stoi(parts.at(0))] = row;
            } else if (line.rfind("past ", 0) == 0) {
                const auto parts = split(line.substr(5), '|');
                std::istringstream key(parts.at(0));
                int type, index;
                key >> type >> index;
                result.kindsPastCount[{type, index}] = std::stoi(parts.at(1));
            } else if (line.rfind("choices ", 0) == 0) {
                const auto parts = split(line.substr(8), '|');
                std::istringstream key(parts.at(0));
                int type, parameter;
                key >> type >> parameter;
                result.choices[{type, parameter}] = std::vector<std::string>(parts.begin() + 1, parts.end());
            }
        }
        return result;
    }();
    return f;
}

std::string name(int type)
{
    SimpleString text;
    EffectsRack::getTypeName(type, text);
    return text.text();
}

std::string valueText(int type, int index, int valueIndex)
{
    // Starts with a text no test expects, so a query that leaves its output unwritten can't pass
    // for one that answers with an empty text.
    SimpleString text("stale");
    EffectsRack::getValueText(type, index, valueIndex, text);
    return text.text();
}

} // namespace

TEST(EffectTypeTable, EveryRowMatchesTheTranscribedTable)
{
    const Fixture& f = fixture();
    // Without these counts an unreadable table would give the loop nothing to do, and the test
    // would pass without a check.
    ASSERT_EQ(f.rows.size(), 60u);
    ASSERT_EQ(f.choices.size(), 57u);
    ASSERT_EQ(f.kindsPastCount.size(), 1u);
    for (const auto& [type, row] : f.rows) {
        SCOPED_TRACE(testing::Message() << "type " << type << " " << row.name);
        // Fatal checks, because the loop below reads kinds[index] and defaults[index] for every
        // index under count without a bounds test.
        ASSERT_EQ(int(row.kinds.size()), row.count);
        ASSERT_EQ(int(row.defaults.size()), row.count);
        EXPECT_EQ(name(type), row.name);
        EXPECT_EQ(EffectsRack::getParameterCount(type), row.count);
        EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(type), row.keepFirst);
        EXPECT_EQ(EffectsRack::needsRecreate(type), 0);
        int pictures[6] = {9, 9, 9, 9, 9, 9};
        EffectsRack::getControlPictures(type, pictures);
        EXPECT_EQ(std::vector<int>(pictures, pictures + 6), (std::vector<int>{-1, -1, 0, -1, 0, -1}));
        for (int index = 0; index < 16; ++index) {
            SCOPED_TRACE(index);
            // Indexes from count up to 15 ask past the end of the row, where the kind is 0 unless
            // a "past" line names another and the default is 0.5.
            const auto past = f.kindsPastCount.find({type, index});
            const int pastKind = past == f.kindsPastCount.end() ? 0 : past->second;
            EXPECT_EQ(EffectsRack::getParameterKind(type, index), index < row.count ? row.kinds[index] : pastKind);
            EXPECT_EQ(EffectsRack::getDefaultValue(type, index), index < row.count ? row.defaults[index] : 0.5f);
            const auto listed = f.choices.find({type, index});
            const std::vector<std::string> expected =
                listed == f.choices.end() ? std::vector<std::string>() : listed->second;
            // Goes one step past the list on purpose: four choices are asked with v = 0 to 4, and
            // v = 4 must give an empty text. A parameter without choices is still asked once, with
            // v = 0.
            for (int v = 0; v <= int(expected.size()); ++v)
                EXPECT_EQ(valueText(type, index, v), v < int(expected.size()) ? expected[v] : "") << v;
            EXPECT_EQ(valueText(type, index, -1), "");
        }
    }
}

// Unknown types must answer as type 0 does. 60 is the first number after the last type, and -1
// lies below the first.
TEST(EffectTypeTable, TypesOutsideTheTableAnswerAsNoEffect)
{
    for (int type : {0, 60, -1, 1000}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(name(type), "No Effect");
        EXPECT_EQ(EffectsRack::getParameterCount(type), 0);
        EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(type), 1);
        EXPECT_EQ(EffectsRack::getParameterKind(type, 0), 0);
        EXPECT_EQ(EffectsRack::getDefaultValue(type, 0), 0.5f);
        EXPECT_EQ(valueText(type, 3, 0), "");
    }
    EXPECT_EQ(EffectsRack::getDefaultValue(1, 6), 0.5f);
    EXPECT_EQ(EffectsRack::getDefaultValue(49, 12), 1.0f);
    EXPECT_EQ(valueText(6, 3, 4), "");  // the "Imager" menu ends after four entries
    EXPECT_EQ(valueText(6, 3, 3), "INV-R");
    // The value index isn't the number shown: 0 reads "3" and 19 reads "22", an offset of 3 at
    // both ends.
    EXPECT_EQ(valueText(21, 4, 0), "3");
    EXPECT_EQ(valueText(21, 4, 19), "22");
    EXPECT_EQ(valueText(49, 5, 0), "C1");
    EXPECT_EQ(valueText(49, 5, 60), "C6");
}

// Every field starts at 7 or with an old text, so one that the query fails to reset is caught. The
// cleared state isn't all zero: defaultValue returns to 0.5.
TEST(EffectTypeTable, TheDispatcherClearsEveryOutputFirst)
{
    SimpleString text("left over");
    EffectTypeAnswer answer;
    answer.kind = 7;
    answer.count = 7;
    answer.flag = 7;
    answer.defaultValue = 7.0f;
    answer.text = &text;
    for (int& p : answer.pictures)
        p = 7;
    EffectsRack::queryType(EffectsRack::kQueryMarks, 13, 2, 0, answer);
    EXPECT_EQ(answer.kind, 0);
    EXPECT_EQ(answer.count, 0);
    EXPECT_EQ(answer.flag, 0);
    EXPECT_EQ(answer.defaultValue, 0.5f);
    EXPECT_STREQ(text.text(), "");
    EXPECT_EQ(answer.pictures[5], 0);
    EffectsRack::queryType(EffectsRack::kQueryKind, 13, 2, 0, answer);
    EXPECT_EQ(answer.kind, 2);
}

TEST(EffectTypeTable, NamesAreFoundExactly)
{
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("No Effect")), 0);
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("Quessaly")), 53);
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("Boutique")), 59);
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("BPMDelay")), -1);
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("quessaly")), -1);
    EXPECT_EQ(EffectsRack::findTypeByName(SimpleString("")), -1);
    // The round trip also proves the 60 names distinct: two types sharing a name would both find
    // the same number, and one of them would fail.
    for (int type = 0; type < 60; ++type)
        EXPECT_EQ(EffectsRack::findTypeByName(SimpleString(name(type).c_str())), type);
}

namespace {

class RegisteredUnit : public EffectUnit {
public:
    RegisteredUnit() : EffectUnit(6) { ++constructed; }
    static int constructed;
};
int RegisteredUnit::constructed = 0;

EffectUnit* makeRegisteredUnit() { return new RegisteredUnit; }

std::string& impulseRoot()
{
    static std::string root;
    return root;
}

void testImpulseFolder(SimpleString& folder) { folder.assign(impulseRoot().c_str()); }

// The "menu" element's a0, a1, ... attributes, read back by TinyXML.
std::vector<std::string> menuEntries(const SimpleString& text, std::string* menuName)
{
    TiXmlDocument document;
    document.Parse(text.text());
    std::vector<std::string> entries;
    const TiXmlElement* menu = document.RootElement();
    if (!menu || std::string(menu->Value()) != "menu")
        return entries;
    if (menuName)
        *menuName = menu->Attribute("name") ? menu->Attribute("name") : "";
    // Stops at the first gap: with a0, a1 and a3 present the result has two entries.
    for (int i = 0;; ++i) {
        const char* entry = menu->Attribute(("a" + std::to_string(i)).c_str());
        if (!entry)
            break;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

TEST(EffectTypeTable, UnitsComeFromTheRegistry)
{
    EXPECT_EQ(EffectsRack::createUnit(0), nullptr);
    EXPECT_EQ(EffectsRack::createUnit(-1), nullptr);
    EXPECT_EQ(EffectsRack::createUnit(60), nullptr);
    EXPECT_EQ(EffectsRack::createUnit(5), nullptr);  // nothing registered
    EffectsRack::registerUnit(5, makeRegisteredUnit);
    EffectsRack::registerUnit(0, makeRegisteredUnit);   // not a unit type: ignored
    EffectsRack::registerUnit(60, makeRegisteredUnit);
    EXPECT_EQ(EffectsRack::createUnit(0), nullptr);
    EXPECT_EQ(EffectsRack::createUnit(60), nullptr);
    // The caller owns each unit. The count of 2 below also shows that the calls for types 0 and 60
    // built nothing.
    std::unique_ptr<EffectUnit> a(EffectsRack::createUnit(5)), b(EffectsRack::createUnit(5));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->numParams, 6);
    EXPECT_EQ(RegisteredUnit::constructed, 2);
    // A null maker takes the registration back, so type 5 is empty again for later tests.
    EffectsRack::registerUnit(5, nullptr);
    EXPECT_EQ(EffectsRack::createUnit(5), nullptr);
}

TEST(EffectTypeTable, ModelMenusListTheImpulseFilesOfTheUnitsFolder)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    impulseRoot() = brastel::test::makeTempDir("impulses");
    for (const char* unit : {"Quessaly", "Rorezidevu Reveziv"}) {
        const std::string folder = impulseRoot() + "/" + unit;
        ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
        for (const char* file : {"Hall", "Plate"})
            ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -c 1 -b 16 '" + folder + "/" + file +
                                                ".wav' synth 0.01 sine 440"),
                      0);
        ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/notes.txt", "not an impulse"));
    }

    // Has to run before the registration below: without a folder callback getModelMenu leaves the
    // caller's text as it was.
    SimpleString text("untouched");
    EffectsRack::getModelMenu(53, text);  // no folder registered yet
    EXPECT_STREQ(text.text(), "untouched");

    EffectsRack::registerImpulseFolder(testImpulseFolder);
    std::string menuName;
    EffectsRack::getModelMenu(53, text);
    EXPECT_EQ(menuEntries(text, &menuName), (std::vector<std::string>{"Bypass", "Hall", "Plate"})) << text.text();
    EXPECT_EQ(menuName, "Quessaly");
    EffectsRack::getModelMenu(52, text);
    EXPECT_EQ(menuEntries(text, nullptr), (std::vector<std::string>{"Hall", "Plate"})) << text.text();

    text.assign("untouched");
    for (int type : {0, 1, 45, 51, 60}) {
        EffectsRack::getModelMenu(type, text);
        EXPECT_STREQ(text.text(), "untouched") << type;
    }

    // Type 46 lists the development folder in the flagship's data folder.
    SimpleString support;
    applicationSupportPath(support, "Quillmont", 1);
    const std::string dev = std::string(support.text()) + "/MORVA/Halvora/Impulses SOUND DEV ONLY";
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + dev + "' && sox -n -r 44100 -c 1 -b 16 '" + dev +
                                        "/Room.wav' synth 0.01 sine 440"),
              0);
    // "Room" exists only in the folder made above, so a list without "Hall" and "Plate" shows that
    // type 46 doesn't read the registered folder.
    EffectsRack::getModelMenu(46, text);
    EXPECT_EQ(menuEntries(text, nullptr), (std::vector<std::string>{"Bypass", "Room"})) << text.text();
    EffectsRack::registerImpulseFolder(nullptr);
}
