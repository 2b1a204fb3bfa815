// The parameter menu read from an XML list: entry positions against parameter numbers,
// selection, the engine's names, files that fail to load, and files written by python3
// (nested submenus, entries that are no numbers, ISO-8859-1 titles) read as the
// script's own walk of the same file reads them.
#include "ModalResponder.h"
#include "ParameterXmlMenu.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

// A part engine that names parameter n "Param n", and one parameter with a long name.
class NamingEngine : public SynthEngine {
public:
    // Above all the other numbers these lists spell out, so asking for the long name never
    // collides with an ordinary entry.
    static constexpr int kLongNamed = 99999;
    NamingEngine()
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
    }
    // This and the next three overrides are stubs that do no work; the tests use the engine for
    // its parameter names.
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
    // Records one flag per call, true if either name option was set, so the size of asked also
    // counts the calls. The temporary strings live to the end of the assign statement, which keeps
    // their c_str() pointers valid during the call.
    const char* getParameterNameText(int index, SimpleString& out, bool shortKey, bool withPrefix) override
    {
        asked.push_back(shortKey || withPrefix);
        out.assign(index == kLongNamed ? std::string(80, 'n').c_str() : ("Param " + std::to_string(index)).c_str());
        return out.text();
    }
    std::vector<bool> asked;
};

// Takes a std::string so that the body may contain zero bytes. A failed write is reported but does
// not stop the test.
std::string writeList(const std::string& dir, const char* name, const std::string& body)
{
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(brastel::test::writeFileBytes(path, body));
    return path;
}

// The position counts entries across submenus. A null text becomes an empty string, because
// building a std::string from a null pointer is undefined.
std::string title(ParameterXmlMenu& menu, int flat)
{
    SimpleString out;
    menu.getEntryTitle(flat, out);
    return out.text() ? out.text() : "";
}

} // namespace

TEST(ParameterXmlMenu, PositionsRunOverTheSubmenusAndSelectionTranslatesNumbers)
{
    const std::string dir = brastel::test::makeTempDir("params");
    const std::string path =
        writeList(dir, "two.xml", "<r><menu name=\"All\"><menu name=\"A\" a0=\"12\" a1=\"7\"/><menu name=\"B\" a0=\"30\"/>"
                                  "</menu></r>");
    NamingEngine engine;
    ParameterXmlMenu menu(-200, -200, nullptr, path.c_str(), &engine);
    ASSERT_EQ(menu.parameterNumbers().count(), 3);
    // Document order, with the submenu titles not counted: "A" gives positions 0 and 1, "B" gives
    // position 2.
    const int numbers[3] = {12, 7, 30};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(menu.parameterNumbers().at(p), numbers[p]);
        EXPECT_EQ(title(menu, p), "Param " + std::to_string(numbers[p]));
    }
    // The engine was asked with both name options off.
    ASSERT_EQ(engine.asked.size(), 3u);
    // The three titles were read before this check and the count is still three, so reading a
    // title costs no further request to the engine.
    for (bool option : engine.asked)
        EXPECT_FALSE(option);
    // Zero is the answer while nothing is selected. It can't be told from a selected parameter 0,
    // which is why the position is checked as well further down.
    EXPECT_EQ(menu.selectedParameter(), 0);
    menu.selectParameter(30);
    EXPECT_EQ(menu.selectedPosition(), 2);
    EXPECT_EQ(menu.selectedParameter(), 30);
    // A number the file does not list leaves no entry current.
    menu.selectParameter(31);
    EXPECT_EQ(menu.selectedPosition(), -1);
    EXPECT_EQ(menu.selectedParameter(), 0);
    EXPECT_EQ(menu.offersParameter(7), 1);
    EXPECT_EQ(menu.offersParameter(0), 0);
}

// "abc" is kept as an entry with number 0, so the positions after it don't shift and parameter 0
// counts as offered, unlike in a list that doesn't mention it.
TEST(ParameterXmlMenu, AnEntryThatIsNoNumberStandsForZeroAndNamesAreCutAtSixtyThreeCharacters)
{
    const std::string dir = brastel::test::makeTempDir("params");
    const std::string path = writeList(dir, "odd.xml", "<r><m a0=\"abc\" a1=\"99999\" a2=\"5\"/></r>");
    NamingEngine engine;
    ParameterXmlMenu menu(-200, -200, nullptr, path.c_str(), &engine);
    ASSERT_EQ(menu.parameterNumbers().count(), 3);
    EXPECT_EQ(menu.parameterNumbers().at(0), 0);
    EXPECT_EQ(menu.offersParameter(0), 1);
    EXPECT_EQ(title(menu, 0), "Param 0");
    // The engine returns 80 characters for this entry; the label keeps the first kLabelLength of
    // them.
    EXPECT_EQ(title(menu, 1), std::string(ParameterXmlMenu::kLabelLength, 'n'));
    // An entry the file did not bring has no number: relabelling calls it invalid.
    menu.kit::OptionMenu::addEntry("extra", -1, 0);
    // The added entry sits at flat position 3, while the numbers read from the file cover 0 to 2.
    // The label made for it ends in a newline.
    menu.relabel();
    EXPECT_EQ(title(menu, 3), "invalid 3\n");
}

TEST(ParameterXmlMenu, AFileThatFailedToLoadGivesNoEntriesAndOffersNothing)
{
    const std::string dir = brastel::test::makeTempDir("params");
    // The truncated file has a complete a0 before the break, and still nothing of it may be kept.
    // The garbage text is built with its length, 6, since its third byte is zero and would
    // otherwise end it after two.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"missing", dir + "/none.xml"},
                 {"truncated", writeList(dir, "cut.xml", "<r><m a0=\"12\" a1=\"7")},
                 {"garbage", writeList(dir, "junk.xml", std::string("\x01\xff\x00<<>", 6))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamingEngine engine;
        ParameterXmlMenu menu(-200, -200, nullptr, c.path.c_str(), &engine);
        EXPECT_EQ(menu.getNbEntries(), 0);
        EXPECT_EQ(menu.parameterNumbers().count(), 0);
        // Relabelling an empty menu must neither add entries nor ask the engine for a name.
        menu.relabel();
        EXPECT_EQ(menu.getNbEntries(), 0);
        EXPECT_TRUE(engine.asked.empty());
        // 12 is the number that stood complete in the truncated file, and 0 is what
        // selectedParameter gives for no selection; neither may count as offered.
        for (int n : {0, 1, 12, -1})
            EXPECT_EQ(menu.offersParameter(n), 0);
        menu.selectParameter(0);
        EXPECT_EQ(menu.selectedParameter(), 0);
    }
}

// The entry 3 comes before both submenus, so the flat order is 3, 12, 7, 30 and the chosen 30 is
// at position 3, although it is entry 0 in its own submenu.
TEST(ParameterXmlMenu, AChoiceInASubmenuGivesItsNumber)
{
    const std::string dir = brastel::test::makeTempDir("params");
    const std::string path =
        writeList(dir, "two.xml", "<r><menu name=\"All\" a0=\"3\"><menu name=\"A\" a0=\"12\" a1=\"7\"/>"
                                  "<menu name=\"B\" a0=\"30\"/></menu></r>");
    NamingEngine engine;
    ParameterXmlMenu menu(-200, -200, nullptr, path.c_str(), &engine);
    kit::ScriptedResponder responder;
    // Both answers must be queued before popup runs, as it takes them from the responder.
    kit::setModalResponder(&responder);
    // Entry 2 is submenu "B", whose entry 0 is 30.
    responder.queueMenuEntry(2);
    responder.queueMenuEntry(0);
    menu.takeChoice(menu.popup());
    // The responder is a local variable, so it is unregistered before the test ends; otherwise a
    // dangling pointer would stay behind for later tests.
    kit::setModalResponder(nullptr);
    EXPECT_EQ(menu.selectedParameter(), 30);
    EXPECT_EQ(menu.selectedPosition(), 3);
}

TEST(ParameterXmlMenu, FilesWrittenByPythonReadInTheScriptsOwnOrder)
{
    const std::string dir = brastel::test::makeTempDir("params");
    // The same text serves as the script's last argument and as part of the file name, so each
    // round reads its own file.
    for (const char* entries : {"", "3000"}) {
        SCOPED_TRACE(entries);
        const std::string path = dir + "/list" + entries + ".xml";
        std::string said;
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + sourcePath("tests/gui/browser/scripts/parameter_list.py") + "' '" +
                                 path + "' " + entries,
                             &said),
                  0)
            << said;
        // The script prints its numbers separated by commas, in the order of its own walk, and
        // that order is the reference for the menu.
        std::vector<int> expected;
        std::stringstream list(said);
        for (std::string item; std::getline(list, item, ',');)
            expected.push_back(std::stoi(item));
        // With nothing expected, the loops below would pass without checking anything.
        ASSERT_FALSE(expected.empty());
        NamingEngine engine;
        ParameterXmlMenu menu(-200, -200, nullptr, path.c_str(), &engine);
        ASSERT_EQ(menu.parameterNumbers().count(), int(expected.size()));
        ASSERT_EQ(menu.flatCount(), int(expected.size()));
        for (int p = 0; p < int(expected.size()); ++p) {
            EXPECT_EQ(menu.parameterNumbers().at(p), expected[std::size_t(p)]) << p;
            EXPECT_EQ(title(menu, p), "Param " + std::to_string(expected[std::size_t(p)])) << p;
        }
        // Every number selects its first position.
        for (int p = 0; p < int(expected.size()); ++p) {
            menu.selectParameter(expected[std::size_t(p)]);
            // Selecting works by number, so a repeated number can't lead to its later entries.
            // With 5, 9, 5 the third round selects 5 and expects position 0, not 2.
            int first = p;
            for (int q = 0; q < p; ++q)
                if (expected[std::size_t(q)] == expected[std::size_t(p)]) {
                    first = q;
                    break;
                }
            EXPECT_EQ(menu.selectedPosition(), first) << p;
        }
    }
}
