// The small menus of the settings pages, the thinning pane and the memory view:
// entries, defaults and step counts of the menus, the tuning-file menu over tuning
// files written by python3, the thinning rule the pane writes for each choice, the
// training of keys, and the memory read-out's text.
#include "Alerts.h"
#include "BitmapButtons.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "NestedPopupMenu.h"
#include "PaneTestSupport.h"
#include "PlatformStandIn.h"
#include "ProgressDisplays.h"
#include "SampleMemoryView.h"
#include "SampleThinningPane.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "ThinRule.h"
#include "TuningAndNumberMenus.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace settingsmenus {

// Records the notice panels the pane shows.
struct Panels {
    // The handler captures this, so a Panels must stay in place while it is installed. A null
    // title or text is recorded as an empty string, and each panel is answered with 0.
    Panels()
    {
        platformSetAlertHandler([this](const char* title, const char* text, const char* const*, int) {
            shown.push_back({title ? title : "", text ? text : ""});
            return 0;
        });
    }
    // Taking the handler out here keeps a later alert from calling into a Panels that no longer
    // exists.
    ~Panels() { platformSetAlertHandler(nullptr); }
    std::vector<std::pair<std::string, std::string>> shown;
};

// Installs a responder for one scope. Leaving it sets none rather than the former one, so these
// scopes do not nest.
struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// The text of an entry by its index, whether or not it is selected, copied out so that it outlives
// the local SimpleString.
std::string entryText(PopupMenu& menu, int index)
{
    SimpleString text;
    menu.getEntryText(index, text, false);
    return text.text();
}

// The text of the current selection, read from the menu itself, so a test can check it apart from
// the selected index.
std::string shown(PopupMenu& menu)
{
    SimpleString text;
    menu.getSelectedText(text);
    return text.text();
}

// The octave entries run downwards, so index i stands for 2 - i octaves: index 0 is +2, index 2 is
// 0 and index 4 is -2.
TEST(SettingsMenus, TheOctaveMenuDefaultsToZeroAndTheNumberMenuRunsFromZeroToTwentyFour)
{
    kittest::KitScope scope;
    toolkittest::RecordingListener owner;
    OctaveMenu octave(10, 10, &owner, 775, 56, 1, nullptr);
    ASSERT_EQ(octave.countEntries(), 5);
    const char* const octaves[] = {"+2", "+1", "0", "-1", "-2"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entryText(octave, i), octaves[i]);
        EXPECT_EQ(OctaveMenu::octavesOfIndex(i), 2 - i);
    }
    EXPECT_EQ(octave.getSelectedIndex(), 2);
    EXPECT_EQ(shown(octave), "0");
    // The default is a parameter value, not an index, so index 2 goes through the same conversion
    // before the two are compared.
    EXPECT_FLOAT_EQ(octave.getDefaultValue(), indexToParameterValue(2));
    // A reset returns to no transpose from anywhere.
    octave.selectIndex(0);
    octave.setValue(octave.getDefaultValue());
    EXPECT_EQ(octave.getSelectedIndex(), 2);
    EXPECT_EQ(octave.getChoiceCount(nullptr), 5);

    NumberMenu bend(10, 40, &owner, 3264, 56, 1, nullptr);
    ASSERT_EQ(bend.countEntries(), 25);
    // Each number is its own index, so both ends and two entries between them are sampled; 0 to 24
    // makes 25 entries.
    for (int i : {0, 1, 12, 24})
        EXPECT_EQ(entryText(bend, i), std::to_string(i));
    EXPECT_EQ(bend.getChoiceCount(nullptr), 25);
    EXPECT_EQ(bend.getViewSize().width(), 56);
    EXPECT_EQ(bend.getTag(), 3264);
}

// One function fills both menus with the same 35 entries, so the differing counts, 0 and 35, come
// from the menu classes and not from their contents.
TEST(SettingsMenus, TheDecibelMenuReportsNoStepCountWhereAPlainSteppedMenuReportsItsEntries)
{
    kittest::KitScope scope;
    toolkittest::RecordingListener owner;
    DecibelStepMenu decibels(0, 0, &owner, 3255, 65, 1, nullptr);
    PopupMenu::addDecibelEntries(&decibels);
    ASSERT_EQ(decibels.countEntries(), 35);
    char text[256] = "untouched";
    EXPECT_EQ(decibels.getChoiceCount(text), 0);
    SteppedPopupMenu plain(0, 0, &owner, 3255, 65, 0, 1, 1, nullptr, nullptr, nullptr);
    PopupMenu::addDecibelEntries(&plain);
    EXPECT_EQ(plain.getChoiceCount(text), 35);
}

// A tuning folder of the test's data folder with files python3 wrote: two
// scales, a file of another kind and one that holds no notes.
struct TuningFolder {
    // Must stay declared ahead of folder, whose initializer reads it; members are initialized in
    // the order of declaration.
    std::string data = brastel::test::makeTempDir("tuningmenu");
    std::string folder = data + "/Settings Library/Presets/Tuning File";
    bool write()
    {
        // Note n gets n * 100 plus the file's offset, so note 60 is 6002 in Stretched and 6050 in
        // Quarter. Broken.tun has the right extension but only the bytes 0 to 255, and notes.txt
        // has another extension.
        const std::string script =
            "import os, sys\n"
            "d = sys.argv[1]\n"
            "os.makedirs(d, exist_ok=True)\n"
            "for name, offset in (('Stretched', 2), ('Quarter', 50)):\n"
            "    with open(os.path.join(d, name + '.tun'), 'w') as f:\n"
            "        f.write('[Tuning]\\n')\n"
            "        for n in range(128):\n"
            "            f.write('note %d=%d\\n' % (n, n * 100 + offset))\n"
            "open(os.path.join(d, 'notes.txt'), 'w').write('not a scale')\n"
            "open(os.path.join(d, 'Broken.tun'), 'wb').write(bytes(range(256)))\n";
        const std::string path = data + "/write_tuning.py";
        brastel::test::writeFileBytes(path, script);
        // The quotes keep the folder a single argument although its name has spaces. Only an exit
        // status of 0 counts as written, which the test asserts before it builds the menu.
        return brastel::test::runCommand("/usr/bin/python3 '" + path + "' '" + folder + "'") == 0;
    }
};

// Stands in for the menu's owner and keeps each path with its tag. A save is reported as done, so
// an unwanted one would show up in saves.
struct Loads : PresetMenuOwner {
    bool savePreset(const SimpleString& path, std::int32_t tag) override
    {
        saves.push_back({path.text(), tag});
        return true;
    }
    void loadPreset(const SimpleString& path, std::int32_t tag) override { loads.push_back({path.text(), tag}); }
    std::vector<std::pair<std::string, int>> saves, loads;
};

TEST(SettingsMenus, TheTuningMenuListsOnlyTuningFilesWithoutCommandsAndAnswersItsShownName)
{
    kittest::KitScope scope;
    TuningFolder files;
    ASSERT_TRUE(files.write());
    toolkittest::RecordingListener owner;
    Loads loads;
    TuningFileMenu menu(nullptr, 5, 5, &loads, &owner, 0);
    menu.setRootFolder(SimpleString(files.folder.c_str()), false);
    // The folder derived from the data folder has to match the one the files were written to,
    // spelled out separately in TuningFolder.
    EXPECT_STREQ(TuningFileMenu::folderFor(files.data.c_str()).text(), files.folder.c_str());
    EXPECT_EQ(menu.getViewSize().width(), 100);
    EXPECT_EQ(menu.getViewSize().height(), 20);
    EXPECT_STREQ(menu.getKindName().text(), "Tuning File Preset");

    // The text marker, with the shown entry's text.
    char text[256] = "stale";
    EXPECT_EQ(menu.getChoiceCount(text), 9999888);
    // The buffer began as "stale", so a match also shows that the call wrote the text, before any
    // entry was chosen by the user.
    EXPECT_EQ(std::string(text), shown(menu));

    // Three tuning files (the broken one is listed; reading it is the engine's
    // affair), no Save, Copy or Paste, no other kind of file.
    std::vector<std::string> entries;
    for (int i = 0; i < menu.countEntries(); ++i)
        entries.push_back(entryText(menu, i));
    // The files were written as Stretched, Quarter, Broken, but are listed by name and without
    // their extension. The choice of entry 2 below depends on this order.
    EXPECT_EQ(entries, (std::vector<std::string>{"Broken", "Quarter", "Stretched"}));

    // Declared before the scope that installs it: locals are destroyed in reverse, so the pointer
    // is reset while the responder still exists.
    kit::ScriptedResponder user;
    ResponderScope responder(&user);
    // Queued ahead of the press, because the menu asks for its answer inside onMouseDown. Index 2
    // is "Stretched".
    user.queueMenuEntry(2);
    kit::Point p(10, 10);
    menu.onMouseDown(p, kit::kLButton);
    ASSERT_EQ(loads.loads.size(), 1u);
    // The owner receives the full path with the extension, though the entry shows the bare name.
    EXPECT_EQ(loads.loads[0].first, files.folder + "/Stretched.tun");
    EXPECT_EQ(loads.loads[0].second, 0);
    EXPECT_TRUE(loads.saves.empty());
    EXPECT_FALSE(owner.calls.empty());
    EXPECT_EQ(menu.getChoiceCount(text), 9999888);
    EXPECT_STREQ(text, "Stretched");
}

// ---- the thinning pane

struct Recorder : ThinningTrainingSource {
    void startRecording() override { ++starts; }
    // Returns whether there were notes; false is how the pane learns that nothing was played. The
    // recorded notes are not cleared, so a second stop would hand them over again.
    bool stopRecording(std::vector<Note>& notes) override
    {
        ++stops;
        notes = recorded;
        return !recorded.empty();
    }
    std::vector<Note> recorded;
    int starts = 0;
    int stops = 0;
};

// A pane over a rule, a listener and a training source that the fixture owns. The pane is given
// their addresses, so they have to outlive it.
struct ThinningFixture : ::testing::Test {
    kittest::KitScope scope;
    toolkittest::RecordingListener owner;
    ThinRule rule{false};
    Recorder training;
    SampleThinningPane* pane = nullptr;
    void SetUp() override
    {
        pane = new SampleThinningPane(328, 40, &owner, true, &training, 4100, -1, &rule, false, nullptr,
                                      SampleThinningPane::mainWindowLayout(), nullptr);
    }
    // TearDown runs before the fixture's members are destroyed, so the pane is released while its
    // rule, listener and source are still there.
    void TearDown() override { pane->forget(); }
    // Selecting an entry does not notify the owner; the pane stores the rule in valueChanged, so
    // the helper makes that call as the menu would after a user's choice.
    void choose(PopupMenu* menu, int index)
    {
        menu->selectIndex(index);
        pane->valueChanged(nullptr, menu);
    }
};

// Two menus are only selected and the third is reported, yet all fields are checked: one change
// makes the pane read every one of these menus.
TEST_F(ThinningFixture, EachMenuChoiceStoresItsRuleField)
{
    struct Case {
        const char* what;
        // One index carries both the choice and its velocity: 5 + v is "above v" and 133 + v is
        // "below v". So 105 gives choice 5 with range 100, and 173 gives choice 6 with range 40.
        int velocityFlat;
        int roundRobins;
        int legato;
        int velocityChoice;
        // -1 means the range is not checked, for choices that use none.
        int velocityRange;
        int storedRoundRobins;
    };
    const Case cases[] = {
        {"vel below 40", 133 + 40, 0, 0, 6, 40, 0},
        {"vel above 100", 5 + 100, 0, 0, 5, 100, 0},
        {"every third", 2, 0, 0, 2, -1, 0},
        {"at most 16 RRs", 0, 16, 0, 0, -1, 16},
        {"no RR", 0, 1, 1, 0, -1, 1},
    };
    // The cases share one pane and one rule, so each sets all three menus to replace what the case
    // before it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.calls.clear();
        pane->velocityMenu()->selectIndex(c.velocityFlat);
        pane->roundRobinMenu()->selectIndex(c.roundRobins);
        choose(pane->legatoMenu(), c.legato);
        EXPECT_EQ(rule.velocityChoice, c.velocityChoice);
        if (c.velocityRange >= 0)
            EXPECT_EQ(rule.velocityRange, c.velocityRange);
        EXPECT_EQ(rule.roundRobins, c.storedRoundRobins);
        EXPECT_EQ(rule.legato, c.legato);
        // Three menus moved but one change was reported, so the owner hears once, under the pane's
        // own tag.
        ASSERT_EQ(owner.calls.size(), 1u);
        EXPECT_EQ(owner.calls[0].tag, 4100);
    }
    // "At most 16 RRs" is the last of the round-robin entries.
    EXPECT_EQ(pane->roundRobinMenu()->countEntries(), 17);
    EXPECT_EQ(entryText(*pane->roundRobinMenu(), 16), "At most 16 RRs");
    EXPECT_EQ(entryText(*pane->roundRobinMenu(), 1), "No RR");
    EXPECT_EQ(entryText(*pane->legatoMenu(), 1), "None");
}

TEST_F(ThinningFixture, ARuleOfVelocitiesBelowFortyShowsEntryOneHundredSeventyThree)
{
    rule.set(6, 0, 0, 0);
    rule.velocityRange = 40;
    // The value passed is 0 while the menu ends on 173, so the call makes the pane read the rule
    // again rather than use the value. 173 is 133 + 40.
    pane->setParameter(4100, 0.0f);
    EXPECT_EQ(pane->velocityMenu()->getSelectedIndex(), 173);
    EXPECT_EQ(shown(*pane->velocityMenu()), "Vel below 40");
    // A scale choice of the key menu counts across the submenus and builds the set.
    choose(pane->keyMenu(), 14);
    EXPECT_EQ(rule.pitchChoice, 14);
    EXPECT_EQ(shown(*pane->keyMenu()), "C Minor");
    EXPECT_GT(rule.pitchSet.count(), 0);
    // Choosing a key must not disturb the velocity fields: entry 173 still stands for choice 6 and
    // range 40.
    EXPECT_EQ(rule.velocityChoice, 6);
    EXPECT_EQ(rule.velocityRange, 40);
}

// The button is the inverse of the field: off (0) stores 1 and on (1) stores 0, checked in both
// directions.
TEST_F(ThinningFixture, TheReleaseButtonOnMeansNoReleaseRoundRobins)
{
    ASSERT_NE(pane->releaseButton(), nullptr);
    EXPECT_EQ(rule.releaseRoundRobins, 1);
    EXPECT_FLOAT_EQ(pane->releaseButton()->getValue(), 0.0f);
    pane->releaseButton()->setValue(1.0f);
    pane->valueChanged(nullptr, pane->releaseButton());
    EXPECT_EQ(rule.releaseRoundRobins, 0);
    pane->releaseButton()->setValue(0.0f);
    pane->valueChanged(nullptr, pane->releaseButton());
    EXPECT_EQ(rule.releaseRoundRobins, 1);
}

TEST_F(ThinningFixture, TrainingWithoutANoteChangesNothingAndShowsNothing)
{
    Panels panels;
    // Values other than zero, so that a field reset by the training would show in the comparison
    // with the copy.
    rule.set(2, 5, 3, 1);
    const ThinRule before = rule;
    const int keysShown = pane->keyMenu()->getSelectedIndex();
    pane->trainButton()->setValue(1.0f);
    pane->valueChanged(nullptr, pane->trainButton());
    EXPECT_EQ(training.starts, 1);
    // Drops whatever starting the training reported, so the check below covers applyTrainedNotes
    // alone.
    owner.calls.clear();
    pane->applyTrainedNotes(true);
    EXPECT_EQ(training.stops, 1);
    EXPECT_TRUE(rule == before);
    EXPECT_EQ(pane->keyMenu()->getSelectedIndex(), keysShown);
    EXPECT_TRUE(panels.shown.empty());
    EXPECT_TRUE(owner.calls.empty());
    // The button goes back to off even when there was nothing to apply, since the recording has
    // ended either way.
    EXPECT_FLOAT_EQ(pane->trainButton()->getValue(), 0.0f);
}

TEST_F(ThinningFixture, AppliedTrainedNotesSelectUseTrainedNotesAndKeepTheOtherChoices)
{
    Panels panels;
    rule.set(3, 20, 4, 1);
    // The rule was set directly, so the menus are brought in line with it before the training
    // starts.
    pane->showRule();
    pane->trainButton()->setValue(1.0f);
    pane->valueChanged(nullptr, pane->trainButton());
    // The set stays empty while recording; notes enter it only when they are applied.
    EXPECT_EQ(rule.pitchSet.count(), 0);
    training.recorded = {{60, true}, {64, false}, {67, true}};
    pane->applyTrainedNotes(true);
    EXPECT_EQ(rule.pitchChoice, 1);
    // Three notes were recorded but 64 carries false and is left out, so 60 and 67 remain, in the
    // order recorded.
    ASSERT_EQ(rule.pitchSet.count(), 2);
    EXPECT_EQ(rule.pitchSet.itemAt(0)->note, 60);
    EXPECT_EQ(rule.pitchSet.itemAt(1)->note, 67);
    EXPECT_EQ(rule.velocityChoice, 3);
    EXPECT_EQ(rule.roundRobins, 4);
    EXPECT_EQ(rule.legato, 1);
    EXPECT_EQ(pane->keyMenu()->getSelectedIndex(), 1);
    EXPECT_EQ(shown(*pane->keyMenu()), "Use trained notes");
    ASSERT_EQ(panels.shown.size(), 1u);
    EXPECT_EQ(panels.shown[0].first, "Notice");
    EXPECT_EQ(panels.shown[0].second, SampleThinningPane::kTrainingNotice);
}

// ---- the memory view

TEST(SampleMemoryText, FormatsWholeMegabytesWithThousandsSeparators)
{
    struct Case {
        std::uint64_t used, available;
        const char* text;
    };
    // The ull suffix makes the product 64 bits wide; 5 * gib would not fit in 32.
    const std::uint64_t gib = 1024ull * 1024 * 1024;
    // Megabytes are 1,048,576 bytes, rounded down: 1,610,612,736 gives 1,536, and one byte short
    // of a megabyte gives 0. With 0 available, the part in parentheses is left out.
    for (const Case& c : {Case{1610612736ull, 0, "Memory used 1,536 mb"},
                          Case{5 * gib, 3 * gib, "Memory used 5,120 mb (avail. 3,072)"},
                          Case{1024 * 1024 - 1, 0, "Memory used 0 mb"}}) {
        SimpleString text;
        formatSampleMemoryText(text, c.used, c.available);
        EXPECT_STREQ(text.text(), c.text);
    }
}

TEST(SampleMemoryView, ClosingWhileTrainingAppliesTheNotesWithTheNoticeAndWithoutNotesShowsNothing)
{
    kittest::KitScope scope;
    Panels panels;
    toolkittest::RecordingListener owner;
    ThinRule rule(false);
    Recorder training;
    // The view is given this value's address, so it has to live until the view is released.
    std::atomic<float> progress{0.25f};
    auto* view = new SampleMemoryView(10, 20, &owner, &training, 4200, -1, &rule, 387, &progress);
    ASSERT_NE(view->thinningPane(), nullptr);
    ASSERT_NE(view->stickySwitch(), nullptr);
    EXPECT_EQ(view->stickySwitch()->getTag(), 387);
    // The pane inside this view has no release button, unlike the fixture's, so code working on a
    // pane must allow for null.
    EXPECT_EQ(view->thinningPane()->releaseButton(), nullptr);
    ASSERT_NE(view->progressDisplay(), nullptr);
    view->setMemory(5ull << 30, 3ull << 30);
    EXPECT_STREQ(view->memoryText().text(), "Memory used 5,120 mb (avail. 3,072)");

    // Without recorded notes, closing shows nothing.
    view->showPage(1, false);
    view->thinningPane()->trainButton()->setValue(1.0f);
    view->thinningPane()->valueChanged(nullptr, view->thinningPane()->trainButton());
    // The close button reaches the view as an ordinary value change, which ends the running
    // training before page 0 returns.
    view->valueChanged(nullptr, view->closeButton());
    EXPECT_EQ(view->getCurrentPage(), 0);
    EXPECT_TRUE(panels.shown.empty());
    EXPECT_EQ(rule.pitchChoice, 0);

    // With them, closing applies them and shows the notice.
    view->showPage(1, false);
    view->thinningPane()->trainButton()->setValue(1.0f);
    view->thinningPane()->valueChanged(nullptr, view->thinningPane()->trainButton());
    // Filling the notes after the start is enough, because Recorder hands them over only when it
    // is stopped.
    training.recorded = {{62, true}};
    view->valueChanged(nullptr, view->closeButton());
    // The list was never cleared, so a count of one covers both closings: nothing from the first,
    // one notice from the second.
    ASSERT_EQ(panels.shown.size(), 1u);
    EXPECT_EQ(panels.shown[0].first, "Notice");
    EXPECT_EQ(rule.pitchChoice, 1);
    ASSERT_EQ(rule.pitchSet.count(), 1);
    EXPECT_EQ(rule.pitchSet.itemAt(0)->note, 62);
    // Released before the second view is built; the rule, which both views share, stays with the
    // test.
    view->forget();

    // Without a progress source: no read-out, and setMemory only writes the text.
    auto* bare = new SampleMemoryView(10, 20, &owner, nullptr, 4200, -1, &rule, -1, nullptr);
    EXPECT_EQ(bare->progressDisplay(), nullptr);
    // A tag of -1 leaves out the sticky switch, where 387 above created one with that tag.
    EXPECT_EQ(bare->stickySwitch(), nullptr);
    bare->setMemory(1610612736ull, 0);
    EXPECT_STREQ(bare->memoryText().text(), "Memory used 1,536 mb");
    bare->forget();
}

} // namespace settingsmenus
