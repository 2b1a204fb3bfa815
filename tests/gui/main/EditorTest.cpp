// The editor and the main window's base driven headless: opening and reopening,
// the refreshes a change of parameter asks for, the controls moved by the user,
// the window codes, the submenus, the value entry field, the learns of a range
// handle, the list of open windows and the editor's end during a part load.
#include "DadudOzuduv.h"
#include "Editor.h"
#include "FrameDriver.h"
#include "KitTypes.h"
#include "MainWindowTestSupport.h"
#include "MidiLearn.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

using namespace mwtest;

namespace {

// Loads the test plugin into a small host for each test and keeps direct pointers to its shell and
// engine, so a test can act through the host's calls and look inside at the same time. Both
// pointers are valid until the host unloads.
struct EditorFixture : ::testing::Test {
    void SetUp() override
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        kit::setMainDisplayHeightProvider(tallDisplay);
        // The scale is global to the process, so it is set before and after each test; a test that
        // changes it cannot affect the next.
        kit::guiScale = 1.0f;
        ASSERT_TRUE(host.start(testShellEntry)) << host.error();
        // The cast relies on testShellEntry storing a TestShell in the effect's object field.
        shell = static_cast<TestShell*>(host.effect()->object);
        master = shell->getEngine();
    }
    void TearDown() override
    {
        // The plugin goes first, while the responder and the display height are still in place for
        // whatever its shutdown asks for.
        host.unload();
        kit::setModalResponder(nullptr);
        kit::setMainDisplayHeightProvider(nullptr);
        kit::guiScale = 1.0f;
    }
    WindowTestEditor* openEditor()
    {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
        return shell->editor();
    }
    // Declared ahead of the host, so it is made before it and destroyed after it.
    ScopedStore store;
    kit::ScriptedResponder user;
    VstHost host;
    TestShell* shell = nullptr;
    DadudOzuduv* master = nullptr;
};

// Parameters per part. Part p, counted from 0, covers kFirst + p * kPart up to the start of the
// next: part 3 runs from 9678 to 12651, and the eight parts together end at 24547.
constexpr int kPart = 2974;
// The first parameter of part 0; the indexes 0 to 755 below it are the master's own.
constexpr int kFirst = 756;

// Half open: range(0, 756) holds 756 indexes, the last being 755.
std::vector<std::int32_t> range(int from, int to)
{
    std::vector<std::int32_t> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

// The stored scale as python3's own XML reader finds it in the settings file.
std::string storedScale(const std::string& settingsPath)
{
    std::string out;
    // The path is handed over as an argument, not pasted into the script. Errors are merged into
    // the output, so a missing value or a broken file shows up in the failed comparison.
    brastel::test::runCommand(
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "print([n.get('VALUE') for s in r.iter('PROPERTIES_SCOPE') if s.get('NAME') == 'General' "
        "for n in s.iter('NVP') if n.get('NAME') == 'Scale'][0])\" '" +
            settingsPath + "' 2>&1",
        &out);
    // print ends its line with a newline, which would spoil the comparison.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

// The process-wide first-open flag needs a process of its own: the test runs
// itself again with only itself selected.
TEST(FirstEditor, TheFirstEditorOfTheProcessShowsTheInformationPageASecondOnePartOne)
{
    // The variable marks the child run. Without it the test starts its own executable with this
    // one test selected, reports the result and returns before any editor is opened here.
    if (!std::getenv("BRASTEL_FRESH_PROCESS")) {
        std::string out;
        const int rc = brastel::test::runCommand(
            "BRASTEL_FRESH_PROCESS=1 '" + brastel::test::ownExecutable() +
                "' --gtest_filter=FirstEditor.TheFirstEditorOfTheProcessShowsTheInformationPageASecondOnePartOne 2>&1",
            &out);
        EXPECT_EQ(rc, 0) << out;
        // The exit code alone is not enough, as a filter that matches no test can end with 0 too.
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    ScopedStore store;
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    kit::setModalResponder(&user);
    kit::setMainDisplayHeightProvider(tallDisplay);
    ASSERT_FALSE(Editor::firstOpenDone());
    // Both plugins are loaded before either editor opens, so the page depends on the order of
    // opening and not on the order of loading.
    VstHost first, second;
    ASSERT_TRUE(first.start(testShellEntry));
    ASSERT_TRUE(second.start(testShellEntry));
    auto* firstShell = static_cast<TestShell*>(first.effect()->object);
    auto* secondShell = static_cast<TestShell*>(second.effect()->object);
    ASSERT_EQ(first.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    EXPECT_TRUE(Editor::firstOpenDone());
    EXPECT_EQ(firstShell->editor()->window()->shownMainPage(), 12);
    ASSERT_EQ(second.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(secondShell->editor()->window()->shownMainPage(), 0);
    // Closing and opening the first again keeps its page.
    first.dispatch(kPluginEditorClose);
    ASSERT_EQ(first.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(firstShell->editor()->window()->shownMainPage(), 12);
    // Both hosts unload while the responder and the display height provider are still set.
    first.unload();
    second.unload();
    kit::setModalResponder(nullptr);
    kit::setMainDisplayHeightProvider(nullptr);
}

TEST_F(EditorFixture, OpensA1160By670FrameAndReopensTheSameWindowOnItsPageWithoutASecondRefresh)
{
    VstEditorRect* rect = nullptr;
    // Asked before the editor is opened, so the size has to be known without a frame.
    ASSERT_EQ(host.dispatch(kPluginEditorGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 1160);
    EXPECT_EQ(rect->bottom - rect->top, 670);
    WindowTestEditor* editor = openEditor();
    ASSERT_NE(editor->frame(), nullptr);
    EXPECT_EQ(editor->frame()->getWidth(), 1160);
    EXPECT_EQ(editor->frame()->getHeight(), 670);
    EXPECT_STREQ(editor->frame()->getTypeName(), "EditorFrame");
    TestWindow* window = editor->window();
    ASSERT_NE(window, nullptr);
    // The cast converts to the base class first, so that both sides are pointers of the same type.
    EXPECT_EQ(static_cast<EditorTopPane*>(window), editor->topPane());
    EXPECT_TRUE(editor->frame()->isChild(window));
    EXPECT_EQ(editor->fullRefreshes(), 1);
    EXPECT_EQ(window->paneSets.size(), 756u) << "every master value at the first open";

    // Page 3 is neither 12 nor 0, the pages a new window starts on, so seeing it again proves that
    // the page was kept.
    window->showMainPage(3);
    // Emptied here so that the checks at the end see just what the reopening sent.
    window->clearRecords();
    host.dispatch(kPluginEditorClose);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->window(), window) << "closing keeps the window";
    ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(editor->window(), window);
    EXPECT_TRUE(editor->frame()->isChild(window));
    EXPECT_EQ(window->shownMainPage(), 3);
    EXPECT_EQ(editor->fullRefreshes(), 1);
    EXPECT_TRUE(window->paneSets.empty());
    EXPECT_TRUE(window->valueSets.empty());
}

TEST_F(EditorFixture, TheWholeMultiParameterRefreshesEverythingAPatchParameterOnlyItsPart)
{
    WindowTestEditor* editor = openEditor();
    TestWindow* window = editor->window();
    window->clearRecords();

    editor->showParameter(394, 0.5f);
    // The pane is expected to get 757 values: 0 to 755 in order, and then 394 a second time.
    std::vector<std::int32_t> master = range(0, 756);
    master.push_back(394);  // then shown itself
    EXPECT_EQ(window->paneSets, master);
    EXPECT_EQ(window->valueSets, range(kFirst, kFirst + 8 * kPart)) << "all eight parts, patch changed";
    // Opening the editor counted as the first full refresh, this one is the second.
    EXPECT_EQ(editor->fullRefreshes(), 2);

    window->clearRecords();
    // 757 + 3 * 2974 is 9679, the second parameter of part 3. The refresh it sets off covers 9683
    // to 12651, that is 2969 values.
    editor->showParameter(757 + kPart * 3, 0.25f);
    EXPECT_TRUE(window->paneSets.empty()) << "never through the pane's own routing";
    EXPECT_EQ(window->valueSets, range(kFirst + 3 * kPart + 5, kFirst + 4 * kPart)) << "part 4 without its first five";

    window->clearRecords();
    // An ordinary parameter of part 0, at offset 144: it is passed on alone and refreshes nothing
    // else.
    editor->showParameter(900, 0.25f);
    EXPECT_EQ(window->paneSets, std::vector<std::int32_t>{900});
    EXPECT_TRUE(window->valueSets.empty());

    // `which` picks the offset inside a part, 0 for offset 1 and 1 for offset 2; any mismatch
    // gives -1. So 757 + 3 * kPart is part 3 for 0 but -1 for 1, 756 has offset 0 and fails, and
    // 757 + 8 * kPart lies behind the last part.
    struct Case {
        int index, which, part;
    } cases[] = {{757 + kPart * 3, 0, 3}, {758 + kPart * 3, 1, 3}, {757 + kPart * 3, 1, -1}, {757, 0, 0},
                 {757 + kPart * 7, 0, 7}, {757 + kPart * 8, 0, -1}, {756, 0, -1},      {394, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(editor->partOfPatchParameter(c.index, c.which), c.part) << c.index << " " << c.which;
}

TEST_F(EditorFixture, AMovedControlReachesTheMasterWithAnUndoStepAndShowsItsValueForTwoTicks)
{
    WindowTestEditor* editor = openEditor();
    TestWindow* window = editor->window();
    // The tags at offsets 2536 and 2537 of a part (3292 and 3293 in part 0) expect no readout, in
    // parts 5 and 7 as well. Their neighbours at 2535 and 2538 and the master parameter 88 expect
    // the usual two ticks.
    struct Case {
        int tag;
        int ticks;
    } cases[] = {{88, 2}, {3292, 0}, {3293, 0}, {3292 + kPart * 5, 0}, {3293 + kPart * 7, 0}, {3294, 2},
                 {3291 + kPart, 2}, {800, 2}};
    for (const Case& c : cases) {
        // Ten idles let the countdown of the previous row run out; the records are cleared after
        // that, so they hold just this row's readouts.
        for (int i = 0; i < 10; ++i)
            editor->idleUpdate();
        window->clearRecords();
        const int stepsBefore = master->stepCount();
        HiddenControl control(c.tag, 0.375f);
        // Cleared by hand so that the dirty mark checked below must come from valueChanged.
        control.setDirty(false);
        window->valueChanged(nullptr, &control);
        EXPECT_FLOAT_EQ(master->getParameter(c.tag), 0.375f) << c.tag;
        EXPECT_EQ(master->stepCount(), stepsBefore + 1) << c.tag;
        EXPECT_TRUE(control.isDirty()) << c.tag;
        EXPECT_EQ(editor->displayCountdown(), c.ticks) << c.tag;
        // More idles than the longest countdown, so a readout that went on past its two ticks
        // would be counted.
        for (int i = 0; i < 4; ++i)
            editor->idleUpdate();
        EXPECT_EQ(std::count(window->readouts.begin(), window->readouts.end(), c.tag), c.ticks) << c.tag;
    }
}

TEST_F(EditorFixture, TheWindowCodesScaleWidenAndRefreshTheShownPart)
{
    WindowTestEditor* editor = openEditor();
    TestWindow* window = editor->window();

    FloatMessageControl scale(1.5f);
    window->valueChanged(nullptr, &scale);
    EXPECT_FLOAT_EQ(editor->scale(), 1.5f);
    VstEditorRect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    // 1160 * 1.5 is 1740 and 670 * 1.5 is 1005.
    EXPECT_EQ(rect->right, 1740);
    EXPECT_EQ(rect->bottom, 1005);
    EXPECT_EQ(storedScale(store.path), "1.50");
    // Back to 1.0 before the widths are tried, so the sizes below are unscaled.
    FloatMessageControl back(1.0f);
    window->valueChanged(nullptr, &back);
    EXPECT_FLOAT_EQ(editor->scale(), 1.0f);

    // The message carries the new width. The height stays at 670, the toggle reads 1 while the
    // window is narrow, and the progress display moves to another place.
    MessageControl narrow(890, 0);
    window->valueChanged(nullptr, &narrow);
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->right - rect->left, 890);
    EXPECT_EQ(rect->bottom - rect->top, 670);
    EXPECT_FLOAT_EQ(window->toggle->getValue(), 1.0f);
    EXPECT_EQ(window->progress->getViewSize().left, 298);
    EXPECT_EQ(window->progress->getViewSize().top, 58);
    MessageControl wide(1160, 0);
    window->valueChanged(nullptr, &wide);
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->right - rect->left, 1160);
    EXPECT_FLOAT_EQ(window->toggle->getValue(), 0.0f);
    EXPECT_EQ(window->progress->getViewSize().left, 53);
    EXPECT_EQ(window->progress->getViewSize().top, 12);

    // -2 refreshes the part the window shows, patch changed, at the next idle.
    window->currentPart = 5;
    window->clearRecords();
    NotifierControl notifier;
    window->valueChanged(nullptr, &notifier);
    editor->idleUpdate();
    EXPECT_TRUE(window->paneSets.empty());
    EXPECT_EQ(window->valueSets, range(kFirst + 5 * kPart, kFirst + 6 * kPart));
}

TEST(MainWindowMenus, TheModulateSubmenuKeepsThePlaceOfTheCircularControllerEntry)
{
    for (int circular : {0, 1}) {
        TestWindow window(nullptr, nullptr, nullptr, circular);
        PopupMenu* modulate = window.modulateMenu();
        // The count is 13 with and without the circular controller, because a separator fills its
        // place at index 10. Entries 11 and 12 therefore keep their positions.
        ASSERT_EQ(modulate->getNbEntries(), 13) << circular;
        EXPECT_EQ(modulate->getEntry(0)->getTitle(), "Modulate with LFO");
        EXPECT_EQ(modulate->getEntry(9)->getTitle(), "Modulate with Bias");
        if (circular) {
            EXPECT_EQ(modulate->getEntry(10)->getTitle(), "Modulate with Vorl");
            EXPECT_FALSE(modulate->getEntry(10)->isSeparator());
        } else {
            EXPECT_TRUE(modulate->getEntry(10)->isSeparator());
        }
        EXPECT_EQ(modulate->getEntry(11)->getTitle(), "Modulate with Controller");
        EXPECT_EQ(modulate->getEntry(11)->getSubmenu(), window.controllerMenu());
        EXPECT_EQ(modulate->getEntry(12)->getTitle(), "All Mod Sources");
        EXPECT_EQ(modulate->getEntry(12)->getSubmenu(), window.allSourcesMenu());
        ASSERT_EQ(window.controllerMenu()->getNbEntries(), 11);
        EXPECT_EQ(window.controllerMenu()->getEntry(1)->getTitle(), "Modulate with Aftertouch");
        EXPECT_EQ(window.controllerMenu()->getEntry(10)->getTitle(), "Modulate with User CC");
        // Masking and comparing with the style itself requires all of its bits to be set, while
        // other bits may be set too.
        EXPECT_EQ(window.nrpnMenu()->getStyle() & kit::kCheckStyle, kit::kCheckStyle);
        EXPECT_EQ(window.flexMenu()->getStyle() & kit::kCheckStyle, kit::kCheckStyle);
    }
}

TEST_F(EditorFixture, TheValueEntryFieldSetsTheNumberTypedAndIgnoresText)
{
    WindowTestEditor* editor = openEditor();
    TestWindow* window = editor->window();
    TextEditField* field = window->valueEntryField();
    ASSERT_NE(field, nullptr);
    // Left equals right and top equals bottom, so the field has no area before it is opened.
    EXPECT_EQ(field->getViewSize(), kit::Rect(100, 120, 100, 120));
    EXPECT_EQ(window->controlCount() > 0, true);

    // A time in seconds, shown with two decimals.
    const int index = 382;
    // A known starting value. The value and the step count are read after it, so this change does
    // not count among those made by the field.
    master->setParameter(index, 0, 1, 0.1f);
    const float before = master->getParameter(index);
    const int steps = master->stepCount();
    // Committing text without a number closes the field and leaves both the value and the undo
    // steps as they were.
    window->openValueEntry(index, "abc");
    EXPECT_TRUE(field->isVisible());
    field->commit();  // what confirming the text does
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(master->getParameter(index), before);
    EXPECT_EQ(master->stepCount(), steps);

    // A number the parameter shows is found by its text and set as the user's change.
    const char* text = "0.37 Sec";
    // Typed without its unit; the display of the value found then reads "0.37 Sec", and the change
    // is one undo step.
    window->openValueEntry(index, "0.37");
    field->commit();
    EXPECT_FALSE(field->isVisible());
    char shown[64];
    master->getParameterDisplay(index, shown, sizeof shown, master->getParameter(index));
    EXPECT_STREQ(shown, text);
    EXPECT_NE(master->getParameter(index), before) << text;
    EXPECT_EQ(master->stepCount(), steps + 1) << text;
}

TEST_F(EditorFixture, ARangeHandleWithEightLearnsAndNoMatchingCaptureHasNoLearns)
{
    WindowTestEditor* editor = openEditor();
    TestWindow* window = editor->window();
    const int tag = kFirst + 33;
    // Captures belong to the parameter just below the handle's own, 788 for tag 789. These eight
    // sit on controllers 20 to 27 with the value 0.9, which does not match handle 1.
    for (int n = 0; n < 8; ++n) {
        MidiLearn* learn = master->addLearn(tag - 1, 0, 20 + n, 0, 0, 0, 0, 0, nullptr, 0, 0);
        ASSERT_NE(learn, nullptr);
        learn->addCapturePoint(10 * n, 0.9f, nullptr, -1, 0, nullptr);
    }
    // Pointers that are not null, so the nulls checked below must have been written by the call.
    // They are never dereferenced.
    MidiLearn* out = reinterpret_cast<MidiLearn*>(1);
    MidiLearn* capture = reinterpret_cast<MidiLearn*>(1);
    // The call succeeds for a proper handle even when no learn is found; the two pointers tell the
    // difference.
    EXPECT_TRUE(window->findCaptureLearns(window->handles[1], &out, &capture));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(capture, nullptr);

    // A capture learn for handle 1 (value 1 as a choice index) and a learn of the
    // same controller on the handle's own parameter.
    MidiLearn* match = master->addLearn(tag - 1, 0, 40, 0, 0, 0, 0, 0, nullptr, 0, 0);
    ASSERT_NE(match, nullptr);
    match->addCapturePoint(5, indexToParameterValue(1), nullptr, -1, 0, nullptr);
    MidiLearn* own = master->addLearn(tag, 0, 40, 0, 0, 0, 0, 0, nullptr, 0, 0);
    EXPECT_TRUE(window->findCaptureLearns(window->handles[1], &out, &capture));
    EXPECT_EQ(capture, match);
    EXPECT_EQ(out, own);

    // Not a handle, not a range parameter, no tag.
    HiddenControl stranger(tag, 0.0f);
    EXPECT_FALSE(window->findCaptureLearns(&stranger, &out, &capture));
    HiddenControl other(kFirst + 34, 0.0f);
    EXPECT_FALSE(window->findCaptureLearns(&other, &out, &capture));
    HiddenControl none(-3, 0.0f);
    EXPECT_FALSE(window->findCaptureLearns(&none, &out, &capture));
    // The successful search had filled both pointers, so nulls here show that a refused control
    // clears them.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(capture, nullptr);
}

TEST_F(EditorFixture, EveryOpenWindowIsListedUntilItsPluginGoes)
{
    WindowTestEditor* editor = openEditor();
    VstHost otherHost;
    ASSERT_TRUE(otherHost.start(testShellEntry));
    auto* otherShell = static_cast<TestShell*>(otherHost.effect()->object);
    ASSERT_EQ(otherHost.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    MasterPane* mine = editor->window();
    MasterPane* theirs = otherShell->editor()->window();
    // Counts instead of searching, so a window entered twice would fail as well.
    auto listed = [](MasterPane* w) {
        const auto all = MasterPane::openWindows();
        return std::count(all.begin(), all.end(), w);
    };
    EXPECT_EQ(listed(mine), 1);
    EXPECT_EQ(listed(theirs), 1);
    // Closing an editor does not take its window off the list; the window lives on until its
    // plugin is unloaded.
    otherHost.dispatch(kPluginEditorClose);
    host.dispatch(kPluginEditorClose);
    EXPECT_EQ(listed(mine), 1);
    EXPECT_EQ(listed(theirs), 1);
    otherHost.unload();
    EXPECT_EQ(listed(mine), 1);
    // The window is gone by now, so its pointer is just compared with the list and must not be
    // used otherwise.
    EXPECT_EQ(listed(theirs), 0);
}

TEST_F(EditorFixture, LearnReportsReachTheWindowAtIdleAndNeverAfterItWent)
{
    WindowTestEditor* editor = openEditor();
    TestWindow* window = editor->window();
    // Drains events queued during opening, which could otherwise stand in for the one expected
    // below.
    while (window->runPendingLearnEvent()) {
    }
    master->addLearn(900, 0, 7, 0, 0, 0, 0, 0, nullptr, 0, 0);
    master->notifyListeners(900, nullptr, 1, 0);
    // The learn and the notification together leave exactly one event: the first call runs it, the
    // second finds none.
    EXPECT_TRUE(window->runPendingLearnEvent());
    EXPECT_FALSE(window->runPendingLearnEvent());

    // The window goes with the editor; the master stays and reports again.
    bool destroyed = false;
    // The flag lives in the test, so it can still be read once the window is destroyed.
    window->destroyed = &destroyed;
    shell->setEditor(nullptr);
    ASSERT_TRUE(destroyed);
    // No check follows these two calls: the test passes if neither of them reaches the destroyed
    // window.
    master->notifyListeners(900, nullptr, 1, 0);
    master->addLearn(901, 0, 8, 0, 0, 0, 0, 0, nullptr, 0, 0);
}

namespace {

// Shared by the pool's thread and the test's thread, hence the atomics. It sits on the test's
// stack and must outlive the job.
struct LoadJob {
    mwtest::LoadingPart* part;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

void runLoadJob(void* argument)
{
    auto* job = static_cast<LoadJob*>(argument);
    job->started.store(true);
    // The job has no other way out: if nobody asks the part to stop, it runs for ever.
    while (!job->part->stopAsked.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A load winds down for a while after it was told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    job->finished.store(true);
}

} // namespace

TEST(EditorEnd, DestroyingThePluginDuringAPartLoadWaitsForTheJobBeforeTheWindowGoes)
{
    ScopedStore store;
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    kit::setModalResponder(&user);
    kit::setMainDisplayHeightProvider(tallDisplay);
    ThreadPool::configureSubPool(0, 2, "General Purpose", 1);
    VstHost host;
    ASSERT_TRUE(host.start(testShellEntry));
    auto* shell = static_cast<TestShell*>(host.effect()->object);
    ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    auto* part = static_cast<mwtest::LoadingPart*>(static_cast<DadudOzuduv*>(shell->getEngine())->part(2));
    ASSERT_NE(part, nullptr);
    LoadJob job{part};
    bool finishedAtDestruction = false;
    TestWindow* window = shell->editor()->window();
    // The window gets both addresses so that it can note, at its own destruction, whether the job
    // had finished by then.
    window->jobFinished = &job.finished;
    window->jobFinishedAtDestruction = &finishedAtDestruction;
    ASSERT_TRUE(ThreadPool::addJob(&job, runLoadJob, 0, 0, false, true));
    // The job must be running before the plugin is unloaded; one still waiting in the queue would
    // not test the wait.
    while (!job.started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The unload itself has to ask the part to stop and then wait for the job, as nothing else in
    // the test does either.
    host.unload();
    EXPECT_TRUE(finishedAtDestruction) << "the window went while the load was running";
    EXPECT_TRUE(job.finished.load());
    kit::setModalResponder(nullptr);
    kit::setMainDisplayHeightProvider(nullptr);
}
