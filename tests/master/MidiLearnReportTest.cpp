// The master's learn services: the HTML report of every assignment (read
// back by python3's html.parser), cloning part 1's learns and its MIDI learn
// page to the other parts, clearing learns, and the host automation mapping.
#include "LearnTestParts.h"
#include "MasterTestEngine.h"

#include "CustomControl.h"
#include "LibraryItemRef.h"
#include "MidiLearn.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using learntestparts::LearnMulti;

namespace {

// Distance in engine indices between the same place of two neighbouring parts: the refresh
// expected for part index k is at 760 + P * k, so 760 for part 1 and 3734 for part 2.
constexpr int P = 2974;

// A library reference made from two literals. The report prints it as the name with the library in
// brackets, so Pad and Core give "Pad (Core)".
struct Item : LibraryItemRef {
    Item(const char* itemName, const char* itemLibrary)
    {
        name.assign(itemName);
        library.assign(itemLibrary);
    }
};

// Members are destroyed in reverse order, so store, declared before multi, is set up before the
// multi is built and released after it is gone. Keep that order.
struct Fixture : ::testing::Test {
    explicit Fixture(int parts = 8) : multi(new LearnMulti(parts)) { multi->constructPartEngines(nullptr); }
    // Channels are zero-based here and one-based in the report: 0 is printed as Channel=1, and -1
    // as Channel=Omni.
    MidiLearn* learn(int target, int kind, int number, int channel, const LibraryItemRef* item = nullptr)
    {
        MidiLearn* made = multi->addLearn(target, kind, number, channel, 0, 0, 1, 0, item, 0, 0);
        EXPECT_NE(made, nullptr) << target;
        return made;
    }
    std::string report()
    {
        SimpleString out;
        multi->buildMidiLearnReport(out);
        return out.text();
    }
    std::string name(int index)
    {
        char text[64];
        multi->getParameterName(index, text, sizeof text);
        return text;
    }
    // Defined learns as (target, channel, number) in table order.
    std::vector<std::tuple<int, int, int>> table()
    {
        std::vector<std::tuple<int, int, int>> out;
        MidiLearn copy;
        for (int i = 0;; ++i) {
            // A negative answer means the end of the table, zero a place with no defined learn,
            // and a positive one that copy was filled. Zero must go on to the next place, or the
            // learns behind a gap would be lost.
            int r = multi->copyLearnAtLocked(i, copy);
            if (r < 0)
                break;
            if (r > 0)
                out.emplace_back(copy.target, copy.channel, copy.number);
        }
        return out;
    }
    // The learns bound to target as (channel, number).
    std::vector<std::pair<int, int>> learnsOf(int target)
    {
        // Works on a fresh snapshot of the table, so it shows the state at the call. A target with
        // several learns gives several pairs in table order, one with none gives an empty vector.
        std::vector<std::pair<int, int>> out;
        for (auto& t : table())
            if (std::get<0>(t) == target)
                out.emplace_back(std::get<1>(t), std::get<2>(t));
        return out;
    }
    ScopedStore store;
    std::unique_ptr<LearnMulti> multi;
};

// Runs the python3 reader over the report and gives its lines.
std::vector<std::string> parsedReport(const std::string& html)
{
    // The script takes a path, so the page goes into a file in a new temporary folder. Tests then
    // compare what an HTML parser understands, with the character entities decoded, not the raw
    // page text.
    const std::string path = brastel::test::makeTempDir("report") + "/MidiLearnReport.html";
    brastel::test::writeFileBytes(path, html);
    std::string out;
    const int status = brastel::test::runCommand(brastel::test::systemPython() + " " +
                                                     brastel::test::sourcePath("tests/master/scripts/learn_report.py") +
                                                     " '" + path + "'",
                                                 &out);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without a newline is still taken, and empty lines are kept, so the vector
        // follows the output line for line.
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class ValueHookRecorder : public ValueHook {
public:
    // Gives the value back unchanged, so recording does not alter what the engine sets.
    float hookValue(int index, RhEngine*, float value) override
    {
        seen.emplace_back(index, value);
        return value;
    }
    std::vector<std::pair<int, float>> seen;
};

class ListenerRecorder : public MidiLearnListener {
public:
    // Keeps the raw pointer only for comparing. A call that concerns no single learn is expected
    // as target -1 with a null learn.
    void learnChanged(int target, MidiLearn* learn, MidiLearnManager*, int) override
    {
        calls.emplace_back(target, learn);
    }
    std::vector<std::pair<int, MidiLearn*>> calls;
};

// The frame is two nested tables: the outer one has an empty row and then a row whose second cell
// opens the inner table. Report rows go between this text and kFooter, which closes both tables.
const char kHeader[] = "<HTML><TITLE>MIDI Learn Assignments</TITLE><BODY bgcolor=\"silver\"><H3>MIDI Learn "
                       "Assignments</H3><table cellspacing=\"5\"><tr><td></td><td></td></tr><tr><td></td><td>  "
                       "<table cellspacing=\"5\">";
const char kFooter[] = "</table> </td></tr></table>\n</BODY></HTML>";

} // namespace

using LearnReport = Fixture;

TEST_F(LearnReport, EmptyMultiGivesOnlyTheFrame)
{
    // Compared as a whole string, so a stray row or a changed blank in the frame fails here.
    EXPECT_EQ(report(), std::string(kHeader) + kFooter);
    // A learn voided later leaves no row either.
    learn(multi->global(0, 10), kLearnKindController, 7, 0);
    ASSERT_EQ(multi->unbindLearnOfTarget(multi->global(0, 10)), 1);
    EXPECT_EQ(report(), std::string(kHeader) + kFooter);
    // The same page through the parser: two tables, the outer one with two rows, and no ROW line
    // because no learn is defined.
    const auto lines = parsedReport(report());
    EXPECT_EQ(lines, (std::vector<std::string>{"TITLE MIDI Learn Assignments", "HEADING MIDI Learn Assignments",
                                               "TABLES 2 OUTER_ROWS 2"}));
}

TEST_F(LearnReport, ChannelCells)
{
    learn(multi->global(0, 10), kLearnKindController, 7, 0);
    learn(multi->global(0, 12), kLearnKindController, 9, -1);
    learn(multi->global(1, 10), kLearnKindHostAutomation, 5, 0);
    const std::string html = report();
    // The description and number cells are joined with the channel cell in one search, which
    // proves that they stand in the same row.
    const std::string cutoff = "<tr><td>Parameter " + name(multi->global(0, 10)) + "</td><td>CC 7</td>";
    EXPECT_NE(html.find(cutoff + "<td>Channel=1</td></tr>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>CC 9</td><td>Channel=Omni</td></tr>"), std::string::npos) << html;
    // The host automation row ends after its description.
    EXPECT_NE(html.find("<td>Host Automation ID: 5</td></tr>"), std::string::npos) << html;
}

TEST_F(LearnReport, RowsForEveryKindOfTargetParsedByPython)
{
    // The angle brackets and ampersands in this name and library must come back from the parser as
    // plain text, which needs them escaped in the page.
    Item bass("Bass <1> & Co", "Lib&A");
    Item pad("Pad", "Core");
    Item keys("Keys", "Core");
    learn(multi->global(0, 10), kLearnKindController, 7, 0);
    learn(multi->global(0, 11), kLearnKindController, 8, -1);
    learn(multi->global(1, 10), kLearnKindHostAutomation, 5, 0);
    // Layer targets start at 888888938 and step by 128 for each part. This one is 2 above the
    // start, so layer C of part 1; 888889066 is 128 above it, so layer A of part 2.
    learn(888888940, kLearnKindController, 20, 2, &bass);
    MidiLearn* captured = learn(888889066, kLearnKindController, 21, 0);
    // The learn itself has no item, so the report has to take the item name from the capture
    // point: "Pad (Core)" appears both in the target text and after "Captured 10=".
    captured->addCapturePoint(10, -1.0f, nullptr, -1, 0, &pad);
    // A load target with neither an item nor a capture point is reported as "(unknown)".
    learn(kLearnMultiTarget, kLearnKindNote, 60, 0);
    learn(888888890, kLearnKindProgram, 4, 1, &keys);
    // A second learn on a target that already has one. The flag is set after adding, through the
    // returned pointer, and the report has to show it as a row of its own.
    learn(multi->global(0, 10), kLearnKindController, 30, 0)->activation = 1;
    // Each rack target is the rack's first index plus 17 for each slot plus an offset. The slot is
    // printed from 1 and the rank is the offset less one: 2335 + 17 + 3 gives slot 2, rank 2, and
    // 2404, a rack's first index, gives slot 1, rank -1. Indices outside the racks, such as 100,
    // give slot 0, rank -2.
    struct Flex {
        int target, number;
    } flex[] = {
        {multi->global(0, 2335 + 17 + 3), 40}, {multi->global(1, 2404), 41},  {multi->global(0, 627 + 5), 42},
        {multi->global(0, 205 + 34 + 2), 43},  {413 + 34 + 4, 44},             {550 + 17 + 2, 45},
        {100, 46},                             {multi->global(0, 10), 47},
    };
    for (const Flex& f : flex)
        learn(f.target, kLearnKindController, f.number, 0)->flex = 1;

    const auto lines = parsedReport(report());
    const std::string p = "Parameter ";
    // The rows follow the order in which the learns were added, so a new learn above needs its row
    // at the same position here.
    const std::vector<std::string> expected = {
        "TITLE MIDI Learn Assignments",
        "HEADING MIDI Learn Assignments",
        "TABLES 2 OUTER_ROWS 2",
        "ROW " + p + name(multi->global(0, 10)) + " | CC 7 | Channel=1",
        "ROW " + p + name(multi->global(0, 11)) + " | CC 8 | Channel=Omni",
        "ROW " + p + name(multi->global(1, 10)) + " | Host Automation ID: 5",
        "ROW Load layer C (part 1): Bass <1> & Co (Lib&A) | CC 20 | Channel=3",
        "ROW Load layer A (part 2): Pad (Core) | CC 21 Captured 10=Pad (Core) | Channel=1",
        "ROW (unknown) | Note C0 | Channel=1",
        "ROW Load part 3: Keys (Core) | Program Change 4 | Channel=2",
        "ROW Activation of " + name(multi->global(0, 10)) + " | CC 30 Activation | Channel=1",
        "ROW Flex-learn in Common FX rack, slot 2, rank 2 | CC 40 Flex-Learn | Channel=1",
        "ROW Flex-learn in Aux FX rack, slot 1, rank -1 | CC 41 Flex-Learn | Channel=1",
        "ROW Flex-learn in Voice B FX rack, slot 1, rank 4 | CC 42 Flex-Learn | Channel=1",
        "ROW Flex-learn in Voice A FX rack, slot 3, rank 1 | CC 43 Flex-Learn | Channel=1",
        "ROW Flex-learn in Master FX rack, slot 3, rank 3 | CC 44 Flex-Learn | Channel=1",
        "ROW Flex-learn in Aux 2 FX rack, slot 2, rank 1 | CC 45 Flex-Learn | Channel=1",
        "ROW Flex-learn in (unknown) FX rack, slot 0, rank -2 | CC 46 Flex-Learn | Channel=1",
        "ROW Flex-learn in (unknown) FX rack, slot 0, rank -2 | CC 47 Flex-Learn | Channel=1",
    };
    EXPECT_EQ(lines, expected);
    // The part name with markup in it arrives as text, escaped in the page.
    EXPECT_NE(name(multi->global(0, 11)).find("<b>Drive & \"Tone\""), std::string::npos);
    // The raw page is checked too, since the parsed lines no longer show that the quotes were
    // written as entities.
    EXPECT_NE(report().find("&lt;b&gt;Drive &amp; &quot;Tone&quot;"), std::string::npos);
}

// Walks the edges of the load target ranges. Parts count up from 888888888, so 888888937 is part
// 50, the last value before the layers begin at 888888938. The layer letter is the character A
// plus the offset within 128: offset 127 gives 65 + 127 = 192, the byte 0xC0. The value just below
// the parts, 888888887, loads the multi.
TEST_F(LearnReport, LayerLettersAndPartsOfLoadTargets)
{
    Item item("X", "L");
    struct Case {
        int target;
        const char* text;
    } cases[] = {
        {888888940, "Load layer C (part 1): X (L)"}, {888889066, "Load layer A (part 2): X (L)"},
        {888888938, "Load layer A (part 1): X (L)"}, {888888938 + 127, "Load layer \xc0 (part 1): X (L)"},
        {888888888, "Load part 1: X (L)"},           {888888937, "Load part 50: X (L)"},
        {888888887, "Load multi: X (L)"},
    };
    for (const Case& c : cases) {
        // The qualified call runs the base manager's own clear, so each case starts from an empty
        // table and the search can only match its own row.
        multi->MidiLearnManager::clearLearns(0, 0);
        learn(c.target, kLearnKindController, 1, 0, &item);
        EXPECT_NE(report().find(std::string("<tr><td>") + c.text + "</td>"), std::string::npos) << c.target;
    }
}

TEST_F(LearnReport, DescriptionUsesTheHighResolutionMinimum)
{
    learn(multi->global(0, 10), kLearnKindController, 7, 0);
    // With the minimum at 0, controller 7 is shown as high resolution, paired with controller 7 +
    // 32 = 39. At -1 the pairing is off and the plain number comes back.
    multi->hiResCoarseMin = 0;
    EXPECT_NE(report().find("<td>CC HiRes(39) 7</td>"), std::string::npos) << report();
    multi->hiResCoarseMin = -1;
    EXPECT_NE(report().find("<td>CC 7</td>"), std::string::npos);
}

// A multi with a single part, so cloning has nowhere to copy to.
struct OnePart : Fixture {
    OnePart() : Fixture(1) {}
};

TEST_F(OnePart, CloningCopiesNothingAndRefreshesPartOne)
{
    // One learn each on a part parameter, on a parameter in the master's block and on a load
    // target, so that none of the three sorts may change when there is no other part.
    learn(multi->global(0, 10), kLearnKindController, 7, 0);
    learn(86 + 26, kLearnKindController, 8, 0);
    learn(888888888, kLearnKindController, 9, 0);
    CustomControl control;
    control.kind = 1;
    control.page = CustomControl::kMlccPage;
    multi->controls(0).setCustomControl(3, control);
    learn(multi->global(0, 2552 + 3), kLearnKindController, 10, 0);
    const auto before = table();
    ValueHookRecorder hook;
    // The hook is added after the setup and removed straight after the call, so seen holds only
    // the values that the cloning sets.
    multi->addValueHook(&hook);
    multi->cloneFirstPartLearns();
    multi->removeValueHook(&hook);
    EXPECT_EQ(table(), before);
    // Index 760 is set to 1 for the single part even though nothing was cloned.
    EXPECT_EQ(hook.seen, (std::vector<std::pair<int, float>>{{760, 1.0f}}));
    CustomControl after;
    // The control on part 1's learn page must survive, as it is the source of the copies and not
    // one of the places to clear.
    ASSERT_TRUE(multi->controls(0).getCustomControl(3, after));
    EXPECT_EQ(after.kind, 1);
}

using LearnCloning = Fixture;

TEST_F(LearnCloning, EightPartsGetPartOnesLearnsAndLearnPage)
{
    // Only learns on part 1's own channel, index 0, are carried over; the copy for part index i
    // gets channel i and keeps its number. The learn on channel index 1 and part 4's own learn are
    // there to show what is not copied and what is removed.
    Item keys("Keys", "Core");
    learn(86 + 26, kLearnKindController, 7, 0);        // part 1's level
    learn(86 + 9, kLearnKindController, 70, 0);        // part 1's pan
    learn(231, kLearnKindController, 8, 0);            // part 1's first aux send
    learn(888888888, kLearnKindController, 9, 0, &keys);
    learn(888888938 + 1, kLearnKindController, 10, 0); // part 1's layer B
    learn(multi->global(0, 10), kLearnKindController, 11, 0);
    learn(multi->global(0, 20), kLearnKindController, 15, 1);  // MIDI channel 2: stays with part 1
    learn(multi->global(3, 20), kLearnKindController, 16, 3);  // part 4's own: cleared

    // Part 1: controls 3 and 5 on the learn page, 6 on another page.
    auto makeControl = [](const char* label, int page) {
        CustomControl c;
        c.kind = 1;
        c.page = page;
        c.label.assign(label);
        return c;
    };
    // Controls 3 and 5 leave gaps on purpose, so that copying to the first free places differs
    // from copying to the same places. Control 6 is on another page and must not be copied.
    multi->controls(0).setCustomControl(3, makeControl("Three", CustomControl::kMlccPage));
    multi->controls(0).setCustomControl(5, makeControl("Five", CustomControl::kMlccPage));
    multi->controls(0).setCustomControl(6, makeControl("Six", 2));
    learn(multi->global(0, 2552 + 3), kLearnKindController, 12, 0);
    learn(multi->global(0, 2552 + 5), kLearnKindController, 13, 0);
    learn(multi->global(0, 2552 + 6), kLearnKindController, 14, 0);
    // The other parts: place 0 used on another page, place 1 on the learn page.
    for (int i = 1; i < 8; ++i) {
        // Place 0 must be kept, being on another page. Place 1 holds an old learn page control,
        // which has to be cleared first so that the place counts as free.
        multi->controls(i).setCustomControl(0, makeControl("Own", 2));
        multi->controls(i).setCustomControl(1, makeControl("OldLearnPage", CustomControl::kMlccPage));
    }

    ValueHookRecorder hook;
    multi->addValueHook(&hook);
    multi->cloneFirstPartLearns();
    multi->removeValueHook(&hook);

    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The step between parts depends on the target: 1 for level, pan and part loads, 4 for the
        // aux sends, 128 for layer loads, and global() for the parts' own parameters. For part
        // index 2 the aux send is therefore 231 + 8 = 239.
        EXPECT_EQ(learnsOf(86 + 26 + i), (std::vector<std::pair<int, int>>{{i, 7}}));
        EXPECT_EQ(learnsOf(86 + 9 + i), (std::vector<std::pair<int, int>>{{i, 70}}));
        EXPECT_EQ(learnsOf(231 + 4 * i), (std::vector<std::pair<int, int>>{{i, 8}}));
        EXPECT_EQ(learnsOf(888888888 + i), (std::vector<std::pair<int, int>>{{i, 9}}));
        EXPECT_EQ(learnsOf(888888938 + 1 + 128 * i), (std::vector<std::pair<int, int>>{{i, 10}}));
        EXPECT_EQ(learnsOf(multi->global(i, 10)), (std::vector<std::pair<int, int>>{{i, 11}}));
        // Its source is on channel index 1, so no copy is made; for part index 3 this also shows
        // that the part's earlier learn 16 is gone.
        EXPECT_TRUE(learnsOf(multi->global(i, 20)).empty());
        // The learn page's controls in the first free places, their learns with them.
        EXPECT_EQ(learnsOf(multi->global(i, 2552 + 1)), (std::vector<std::pair<int, int>>{{i, 12}}));
        EXPECT_EQ(learnsOf(multi->global(i, 2552 + 2)), (std::vector<std::pair<int, int>>{{i, 13}}));
        // The learns of controls 3 and 5 must have moved with their controls to places 1 and 2,
        // with nothing left at the old indices.
        EXPECT_TRUE(learnsOf(multi->global(i, 2552 + 3)).empty());
        EXPECT_TRUE(learnsOf(multi->global(i, 2552 + 5)).empty());
        // Control 6 is not on the learn page, so its learn is copied like that of an ordinary
        // parameter and stays at the same place, although the control itself is not copied.
        EXPECT_EQ(learnsOf(multi->global(i, 2552 + 6)), (std::vector<std::pair<int, int>>{{i, 14}}));
        CustomControl c;
        // Place 0 keeps its own control, then come the two copies in part 1's order. An empty
        // label stands for an unused place, whose kind has to be 0.
        const std::vector<std::pair<int, std::string>> places = {
            {0, "Own"}, {1, "Three"}, {2, "Five"}, {3, ""}, {5, ""}, {6, ""}};
        for (const auto& place : places) {
            ASSERT_TRUE(multi->controls(i).getCustomControl(place.first, c));
            EXPECT_EQ(std::string(c.label.text()), place.second) << place.first;
            EXPECT_EQ(c.kind, place.second.empty() ? 0 : 1) << place.first;
        }
        ASSERT_TRUE(multi->controls(i).getCustomControl(1, c));
        EXPECT_EQ(c.page, CustomControl::kMlccPage);
    }
    // The load learn's item came along.
    MidiLearn copy;
    // Part index 5 stands for the others here; its copy must carry an item and not only the target
    // and number.
    ASSERT_EQ(multi->copyLearnOfTarget(888888888 + 5, 0, copy), 1);
    ASSERT_NE(copy.item, nullptr);
    EXPECT_STREQ(copy.item->name.text(), "Keys");
    // Part 1 is as it was.
    EXPECT_EQ(learnsOf(multi->global(0, 20)), (std::vector<std::pair<int, int>>{{1, 15}}));
    EXPECT_EQ(learnsOf(multi->global(0, 2552 + 3)), (std::vector<std::pair<int, int>>{{0, 12}}));
    std::vector<std::pair<int, float>> refreshes;
    for (int k = 0; k < 8; ++k)
        refreshes.emplace_back(760 + P * k, 1.0f);
    // One refresh for each part, part 1 included, in part order; any further value set during the
    // cloning would fail the comparison.
    EXPECT_EQ(hook.seen, refreshes);
}

// Part index 1 has free places and part index 2 has none, so one call shows both outcomes.
TEST_F(LearnCloning, PartWithoutFreePlaceGetsNoCopy)
{
    CustomControl c;
    c.kind = 1;
    c.page = CustomControl::kMlccPage;
    multi->controls(0).setCustomControl(4, c);
    learn(multi->global(0, 2552 + 4), kLearnKindController, 12, 0);
    c.page = 2;
    // All 72 places are filled with controls on page 2, which cloning does not clear, so no place
    // becomes free.
    for (int k = 0; k < 72; ++k)
        multi->controls(2).setCustomControl(k, c);  // part 3 full of other pages' controls
    multi->cloneFirstPartLearns();
    CustomControl got;
    ASSERT_TRUE(multi->controls(1).getCustomControl(0, got));
    EXPECT_EQ(got.page, CustomControl::kMlccPage);
    // The copied control went from place 4 to place 0, the first free one, and its learn followed
    // to 2552 + 0 on channel index 1.
    EXPECT_EQ(learnsOf(multi->global(1, 2552)), (std::vector<std::pair<int, int>>{{1, 12}}));
    for (int k = 0; k < 72; ++k) {
        // No place may have been overwritten to make room for the learn page control.
        ASSERT_TRUE(multi->controls(2).getCustomControl(k, got));
        EXPECT_EQ(got.page, 2) << k;
    }
    // The replicated learn stays on control 4 of part 3: there was no place to move it to.
    EXPECT_EQ(learnsOf(multi->global(2, 2552 + 4)), (std::vector<std::pair<int, int>>{{2, 12}}));
}

using LearnClearing = Fixture;

TEST_F(LearnClearing, WhichLearnsGo)
{
    // With both flags set, only learns that meet both conditions go; with neither, all go. Learns
    // 1 and 3 are host automation, 3 and 4 are on load targets, so host only leaves 2 and 4, both
    // flags remove just 3, and load only leaves 1 and 2.
    struct Case {
        int hostOnly, browserOnly;
        std::vector<int> remaining;  // numbers of the learns left
    } cases[] = {
        {1, 0, {2, 4}},  // host automation learns
        {1, 1, {1, 2, 4}},  // host automation learns of load targets
        {0, 1, {1, 2}},  // load learns
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        // Leftovers of the previous case are cleared before the listener is added, so it hears
        // only the call under test.
        multi->MidiLearnManager::clearLearns(0, 0);
        learn(multi->global(0, 10), kLearnKindHostAutomation, 1, 0);
        learn(multi->global(0, 11), kLearnKindController, 2, 0);
        learn(888888889, kLearnKindHostAutomation, 3, 0);
        learn(888888890, kLearnKindController, 4, 0);
        ListenerRecorder listener;
        multi->addListener(&listener);
        multi->clearLearns(c.hostOnly, 0, 0, c.browserOnly);
        multi->removeListener(&listener);
        std::vector<int> numbers;
        for (auto& t : table())
            numbers.push_back(std::get<2>(t));
        // Sorted because the case is about which learns remain, not where they sit in the table.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, c.remaining) << c.hostOnly << c.browserOnly;
        // One call for the whole clearing, however many learns went, with -1 and null instead of a
        // single learn.
        EXPECT_EQ(listener.calls, (std::vector<std::pair<int, MidiLearn*>>{{-1, nullptr}}));
    }
}

TEST_F(LearnClearing, ResetsCustomControlsByMode)
{
    // Mode 0 resets the controls on the learn page, 1 those on other pages and 2 both. The last
    // case has mode 2 with reset off and must keep everything, so the mode counts only when reset
    // is set.
    struct Case {
        int reset, mode;
        bool learnPageKept, otherKept;
    } cases[] = {{1, 0, false, true}, {1, 1, true, false}, {1, 2, false, false}, {0, 2, true, true}};
    for (const Case& c : cases) {
        CustomControl control;
        control.kind = 1;
        for (int i = 0; i < 8; ++i) {
            // Place 0 is on the learn page and place 1 on another one, in each of the eight parts.
            // They are set again for each case because the one before may have reset them.
            control.page = CustomControl::kMlccPage;
            multi->controls(i).setCustomControl(0, control);
            control.page = 3;
            multi->controls(i).setCustomControl(1, control);
        }
        learn(multi->global(0, 10), kLearnKindController, 2, 0);
        multi->clearLearns(0, c.reset, c.mode, 0);
        // The learns go in each case, whether or not any controls are reset.
        EXPECT_TRUE(table().empty());
        for (int i = 0; i < 8; ++i) {
            CustomControl got;
            ASSERT_TRUE(multi->controls(i).getCustomControl(0, got));
            EXPECT_EQ(got.kind != 0, c.learnPageKept) << c.reset << c.mode << " part " << i;
            ASSERT_TRUE(multi->controls(i).getCustomControl(1, got));
            EXPECT_EQ(got.kind != 0, c.otherKept) << c.reset << c.mode << " part " << i;
        }
    }
}

TEST_F(LearnClearing, HostAutomationIdsBothWays)
{
    // One host automation learn and one controller learn on neighbouring parameters, so a look-up
    // that ignored the kind would answer for number 18 as well.
    learn(multi->global(2, 10), kLearnKindHostAutomation, 17, 0);
    learn(multi->global(2, 11), kLearnKindController, 18, 0);
    EXPECT_EQ(multi->hostToEngineIndex(17), multi->global(2, 10));
    EXPECT_EQ(multi->engineToHostIndex(multi->global(2, 10)), 17);
    EXPECT_EQ(multi->hostToEngineIndex(18), -1);  // a controller learn is no host id
    EXPECT_EQ(multi->engineToHostIndex(multi->global(2, 11)), -1);
    // An id that no learn uses gives the same -1 as one used by a controller learn.
    EXPECT_EQ(multi->hostToEngineIndex(3), -1);
}
