// The editor's frame base driven headless: the scale and its notice, the queue
// that carries changes to the idle body, the short value display, and the
// start-up notices, with a scripted user answering every panel.
#include "Frame.h"
#include "KitTypes.h"
#include "MainDisplay.h"
#include "MidiLearn.h"
#include "ModalResponder.h"
#include "PluginEditorBase.h"
#include "SenderControls.h"
#include "ShellTestSupport.h"
#include "EditorTestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int displayHeight = 2000;
int testDisplayHeight() { return displayHeight; }

struct EditorFixture : ::testing::Test {
    void SetUp() override
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        kit::setMainDisplayHeightProvider(testDisplayHeight);
        kit::guiScale = 1.0f;
        displayHeight = 2000;
        ASSERT_TRUE(host.start(shellEntry)) << host.error();
        shell = static_cast<ShellUnderTest*>(host.effect()->object);
        master = static_cast<StandInMaster*>(shell->getEngine());
        master->libraries = {{1, 2}};  // fits version 1.5: no notice
    }
    void TearDown() override
    {
        kit::setModalResponder(nullptr);
        kit::setMainDisplayHeightProvider(nullptr);
        kit::guiScale = 1.0f;
    }
    TestEditor* openEditor()
    {
        auto* editor = new TestEditor(shell);
        shell->setEditor(editor);
        editor->open(nullptr);
        return editor;
    }
    std::vector<std::string> panelMessages() const
    {
        std::vector<std::string> out;
        for (const auto& r : user.requests())
            if (r.kind == "panel")
                out.push_back(r.message);
        return out;
    }
    ScopedStore store;
    kit::ScriptedResponder user;
    VstHost host;
    ShellUnderTest* shell = nullptr;
    StandInMaster* master = nullptr;
};

// The stored scale as python3's own XML reader finds it in the settings file.
std::string storedScale(const std::string& settingsPath)
{
    const std::string command =
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "print([n.get('VALUE') for s in r.iter('PROPERTIES_SCOPE') if s.get('NAME') == 'General' "
        "for n in s.iter('NVP') if n.get('NAME') == 'Scale'][0])\" '" +
        settingsPath + "' 2>&1";
    std::string out;
    brastel::test::runCommand(command, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

TEST_F(EditorFixture, AStoredScaleOpensWhenTheDisplayIsTallEnoughElseOneWithoutANotice)
{
    writePreferenceString("General", "Scale", "2.50", true);
    TestEditor* editor = openEditor();
    EXPECT_FLOAT_EQ(editor->scale(), 2.5f);
    EXPECT_FLOAT_EQ(kit::guiScale, 2.5f);
    VstEditorRect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->right, 2900);
    EXPECT_EQ(rect->bottom, 1675);
    editor->close();

    displayHeight = 1080;  // 670 x 2.5 does not fit
    kit::guiScale = 1.0f;
    auto* second = new TestEditor(shell);
    shell->setEditor(second);
    second->open(nullptr);
    EXPECT_FLOAT_EQ(second->scale(), 1.0f);
    EXPECT_TRUE(panelMessages().empty()) << "no notice at opening";

    // Asking for it shows the notice and keeps the scale.
    EXPECT_FALSE(second->setScale(1, 2.5f));
    ASSERT_EQ(panelMessages().size(), 1u);
    EXPECT_EQ(panelMessages()[0], "Magnification cannot exceed the size of the monitor");
    EXPECT_FLOAT_EQ(second->scale(), 1.0f);
    EXPECT_TRUE(second->setScale(1, 1.25f));
}

TEST_F(EditorFixture, TheScaleIsStoredAsTextAndASecondEditorFollowsAtItsNextTick)
{
    TestEditor* first = openEditor();
    // A second plug-in in the same process with its own editor.
    VstHost otherHost;
    ASSERT_TRUE(otherHost.start(shellEntry));
    auto* otherShell = static_cast<ShellUnderTest*>(otherHost.effect()->object);
    static_cast<StandInMaster*>(otherShell->getEngine())->libraries = {{1, 0}};
    auto* second = new TestEditor(otherShell);
    otherShell->setEditor(second);
    second->open(nullptr);

    ASSERT_TRUE(first->setScale(1, 1.5f));
    EXPECT_FLOAT_EQ(second->scale(), 1.0f);
    second->idleUpdate();
    EXPECT_FLOAT_EQ(second->scale(), 1.5f);
    std::ifstream file(store.path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(storedScale(store.path), "1.50") << text;
}

TEST_F(EditorFixture, AnEngineChangeShowsItsValueForAFewTicksMarkedWhenLearned)
{
    TestEditor* editor = openEditor();
    master->addLearn(420, kLearnKindController, 7, 0, 0, 0, 0, 0, nullptr, 0, 0);
    master->setParameterAndNotifyHooks(420, 0, 0, 0.5f);
    EXPECT_EQ(editor->shownParameter(), 420);
    EXPECT_EQ(editor->displayCountdown(), 8);
    for (int tick = 0; tick < 10; ++tick)
        editor->idleUpdate();
    ASSERT_FALSE(editor->pane->shown.empty());
    EXPECT_EQ(editor->pane->shown.size(), 4u) << "ticks at 8, 7, 6 and 5 show; at 4 the display ends";
    EXPECT_EQ(editor->pane->shown[0].index, 420);
    EXPECT_TRUE(editor->pane->shown[0].learned);
    EXPECT_TRUE(editor->pane->shown[0].emphasis);
    EXPECT_FALSE(editor->pane->shown.back().text.empty());
    EXPECT_EQ(editor->displayCountdown(), 0);
    // The value itself reached the pane through the queue.
    ASSERT_FALSE(editor->pane->values.empty());
    EXPECT_EQ(editor->pane->values[0], std::make_pair(420, 0.5f));

    // An unlearned parameter is shown unmarked.
    master->setParameterAndNotifyHooks(421, 0, 0, 0.25f);
    editor->idleUpdate();
    ASSERT_EQ(editor->pane->shown.back().index, 421);
    EXPECT_FALSE(editor->pane->shown.back().learned);
}

// An editor with a share of the main thread for each idle call, recording whether
// each call painted.
class SharedIdleEditor : public TestEditor {
public:
    using TestEditor::TestEditor;
    double idleShareMs() const override { return share; }
    void afterIdleDrawing(int painted, double) override { paints.push_back(painted); }
    double share = 0.0;
    std::vector<int> paints;
};

TEST_F(EditorFixture, WorkBeforeTheDrawingThatTookHalfTheShareLeavesTheDrawingToTheNextCallNeverTwoInARow)
{
    auto* editor = new SharedIdleEditor(shell);
    shell->setEditor(editor);
    editor->open(nullptr);
    ASSERT_NE(editor->frame(), nullptr);
    // Whatever the call did before drawing takes more than half of a share of a
    // femtosecond, and never half of a share of eleven days.
    const struct {
        const char* name;
        double share;
        const char* drawn;  // per call: D drew, - left it to the next call
    } cases[] = {
        {"no share", 0.0, "DDDDDDD"},
        {"a share no work reaches half of", 1.0e9, "DDDDDDD"},
        {"a share any work takes half of", 1.0e-12, "-D-D-D-"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        editor->share = k.share;
        std::string drawn;
        for (int call = 0; call < 7; ++call) {
            editor->frame()->invalid();
            editor->paints.clear();
            editor->idleUpdate();
            ASSERT_EQ(editor->paints.size(), 1u);
            drawn += editor->paints[0] > 0 ? 'D' : '-';
        }
        EXPECT_EQ(drawn, k.drawn);
        // A call left without drawing draws at the next, whatever came before it.
        editor->share = 0.0;
        editor->idleUpdate();
    }
}

// Work left by other threads runs once per post at the next idle, never merged
// with other work, and a withdrawn work never runs.
struct CountedWork : QueuedWork {
    void runQueuedWork() override { ++runs; }
    int runs = 0;
};

TEST_F(EditorFixture, QueuedWorkRunsOncePerPostAndNotOnceWithdrawn)
{
    TestEditor* editor = openEditor();
    CountedWork a, b, gone;
    std::thread poster([&] {
        editor->queueWork(&a);
        editor->queueWork(&b);
        editor->queueWork(&gone);
        editor->queueWork(&a);
    });
    poster.join();
    editor->queueUpdate(-2, nullptr, 17, 0.0f);
    editor->withdrawWork(&gone);
    editor->refreshes.clear();
    editor->applyQueuedParameters();
    EXPECT_EQ(a.runs, 2);
    EXPECT_EQ(b.runs, 1);
    EXPECT_EQ(gone.runs, 0);
    // The refresh queued beside them still came through.
    ASSERT_EQ(editor->refreshes.size(), 1u);
    editor->applyQueuedParameters();
    EXPECT_EQ(a.runs, 2);
}

TEST_F(EditorFixture, QueuedKeysRefreshWhatTheySay)
{
    TestEditor* editor = openEditor();
    editor->refreshes.clear();
    const int displayUpdatesBefore = host.displayUpdates;
    editor->queueUpdate(-3, nullptr, 250, 0.0f);
    editor->applyQueuedParameters();
    ASSERT_EQ(editor->refreshes.size(), 1u);
    EXPECT_EQ(editor->refreshes[0], (std::array<int, 3>{4, 0, 2})) << "250 = 2 x 123 + 4";
    EXPECT_EQ(host.displayUpdates, displayUpdatesBefore + 1);

    editor->queueUpdate(-2, nullptr, 17, 0.0f);
    editor->applyQueuedParameters();
    EXPECT_EQ(editor->refreshes.back(), (std::array<int, 3>{17, 0, -1}));

    // -12: the batch hook around the listed parameters' current values.
    master->setParameter(430, 0, 0, 0.125f);
    master->setParameter(431, 0, 0, 0.75f);
    editor->applyQueuedParameters();
    editor->pane->values.clear();
    IntArray listed;
    listed.add(430);
    listed.add(431);
    HiddenControl batch(-12, 0.0f);
    batch.setAttributePointer(PluginEditorBase::kParameterListAttribute, &listed);
    editor->valueChanged(nullptr, &batch);
    editor->applyQueuedParameters();
    EXPECT_EQ(editor->batches, (std::vector<int>{1, 0}));
    ASSERT_EQ(editor->pane->values.size(), 2u);
    EXPECT_EQ(editor->pane->values[0], std::make_pair(430, 0.125f));
    EXPECT_EQ(editor->pane->values[1], std::make_pair(431, 0.75f));

    // -5 (sent by a state restore) twice before the idle: one full refresh.
    editor->refreshes.clear();
    HiddenControl restore(-5, 0.0f);
    editor->valueChanged(nullptr, &restore);
    editor->valueChanged(nullptr, &restore);
    editor->applyQueuedParameters();
    EXPECT_EQ(editor->refreshes, (std::vector<std::array<int, 3>>{{-1, 0, -1}}));

    // Tags below -100 go to the pane; -15 switches the frame option.
    HiddenControl special(-150, 0.5f);
    editor->valueChanged(nullptr, &special);
    EXPECT_EQ(editor->pane->specials, (std::vector<std::pair<int, float>>{{-150, 0.5f}}));
    HiddenControl option(-15, 1.0f);
    editor->valueChanged(nullptr, &option);
    EXPECT_TRUE(frameOption(editor->frame()));
}

TEST_F(EditorFixture, MoreChangesThanTheQueueHoldsBecomeOneFullRefresh)
{
    TestEditor* editor = openEditor();
    editor->refreshes.clear();
    editor->pane->values.clear();
    for (int i = 0; i < PluginEditorBase::kQueueSize + 1; ++i)
        editor->setParameter(1000 + i, 0.5f);
    // The same key again takes its entry, not a new one.
    editor->setParameter(1000, 0.25f);
    EXPECT_TRUE(editor->overflowed());
    editor->applyQueuedParameters();
    EXPECT_FALSE(editor->overflowed());
    EXPECT_EQ(editor->refreshes, (std::vector<std::array<int, 3>>{{-1, 0, -1}}));
    EXPECT_EQ(editor->pane->values.size(), static_cast<size_t>(PluginEditorBase::kQueueSize));
    EXPECT_EQ(editor->pane->values[0], std::make_pair(1000, 0.25f));
}

TEST_F(EditorFixture, StartUpNoticesAppearOncePerEditor)
{
    struct Case {
        std::vector<std::pair<int, int>> libraries;
        std::string expected;
    } cases[] = {
        {{}, "Data properties file not found for Brastel.  A possible explanation is that the installation was not "
             "completed properly (Brastel patch data needs to be upgraded to version 1; review installation "
             "procedure and install the version 1 data)."},
        {{{1, 9}}, "This patch library requires a newer version of Brastel.  Visit the Quillmont web site to check "
                   "for updates."},
        {{{2, 0}}, "This patch library requires a newer version of Brastel.  Visit the Quillmont web site to check "
                   "for updates."},
        {{{1, 5}, {0, 9}}, ""},
    };
    for (const Case& c : cases) {
        master->libraries = c.libraries;
        const size_t before = panelMessages().size();
        TestEditor* editor = openEditor();
        const std::vector<std::string> messages = panelMessages();
        if (c.expected.empty()) {
            EXPECT_EQ(messages.size(), before);
        } else {
            ASSERT_EQ(messages.size(), before + 1);
            EXPECT_EQ(messages.back(), c.expected);
        }
        // Closed and opened again: no second notice.
        editor->close();
        editor->open(nullptr);
        EXPECT_EQ(panelMessages().size(), messages.size());
    }
}

TEST_F(EditorFixture, AnUnwritableDataFolderIsNamedInTheNotice)
{
    master->libraries.clear();
    master->dataFolder = "/proc/brastel-not-writable";
    openEditor();
    ASSERT_EQ(panelMessages().size(), 1u);
    EXPECT_EQ(panelMessages()[0],
              "Unable to access plugin folder at /proc/brastel-not-writable.  Check folder permissions.");
}

TEST_F(EditorFixture, OpeningAsksTheMasterForItsInitialStateAndHooksIntoIt)
{
    TestEditor* editor = openEditor();
    EXPECT_EQ(master->ensureCalls, std::vector<int>{0});
    EXPECT_TRUE(editor->isOpen());
    // Closing unhooks: engine changes no longer queue.
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->pane->closings, 1);
    editor->pane->values.clear();
    master->setParameterAndNotifyHooks(440, 0, 0, 0.5f);
    editor->applyQueuedParameters();
    EXPECT_TRUE(editor->pane->values.empty());
}

TEST_F(EditorFixture, TheStringPoolTakesNothingBackWhileTheEditorGoes)
{
    TestEditor* editor = openEditor();
    std::vector<bool> seen;
    editor->pane->recyclingSeen = &seen;
    ASSERT_TRUE(stringRecyclingEnabled.load());
    shell->setEditor(nullptr);  // deletes the editor
    EXPECT_EQ(seen, std::vector<bool>{false}) << "off while the views go";
    EXPECT_TRUE(stringRecyclingEnabled.load()) << "on again afterwards";
}
