// The base part of the main window's idle cycle on a window of its own over an
// eight-part master: notices by kind, the pending message, progress texts, the
// memory job and idle-client periods, the update check's queue and show, the
// diagnostics line, the menu-open skip and the standalone host's path.
#include "MainWindowTestSupport.h"

#include "Alerts.h"
#include "HintLabel.h"
#include "MasterPaneIdle.h"
#include "MidiLearn.h"
#include "MemoryUtilities.h"
#include "ModalResponder.h"
#include "ProgressDisplays.h"
#include "SampleFileSpigot.h"
#include "ShareTestSupport.h"
#include "TextLabel.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A master that counts the memory jobs the window asks for.
class IdleCountingMaster : public mwtest::EightPartMaster {
public:
    // Counts first, then calls the DadudOzuduv version by name, so the real request still goes
    // through and the window behaves as usual.
    void requestMemoryUsage(int now) override
    {
        ++memoryRequests;
        DadudOzuduv::requestMemoryUsage(now);
    }
    int memoryRequests = 0;
};

// Counts the texts it is given.
class IdleCountingLabel : public TextLabel {
public:
    IdleCountingLabel() : TextLabel(0, 0, 300, 14, nullptr, 0, -1, 0) {}
    // The count goes up before the text is compared with anything, so setting the same text twice
    // counts twice. That is how a test can tell a skipped update from a repeated one.
    void setText(const SimpleString& text) override
    {
        ++sets;
        TextLabel::setText(text);
    }
    int sets = 0;
};

class IdleCountingClient : public IdleClient {
public:
    // Stores the shared tick counter as it stands during the call, so a test can check when a
    // client ran as well as how often.
    void idle() override { ticks.push_back(MasterPane::idleTicks()); }
    std::vector<std::uint32_t> ticks;
};

// The base cycle with what the product and the later panes add recorded.
class IdleWindow : public MasterPane {
public:
    explicit IdleWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        createHintViews(271, 2);
    }
    // A worker may be blocked inside checkForUpdates, so it is released before finishUpdateCheck
    // waits for it; the other order could wait for ever. Both calls belong in this destructor
    // because the mutex, the condition variable and the override itself are gone once the base
    // destructor runs.
    ~IdleWindow() override
    {
        releaseCheck();
        finishUpdateCheck();
    }
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override { return MasterPane::idle(); }

    // Replaces the import with a record of it. Each path is copied into a std::string, so the
    // entry does not depend on the caller's buffer.
    void importFromStandaloneHost(const char* path, int flag) override
    {
        imports.push_back(path);
        importFlags.push_back(flag);
    }
    // Runs on a pool worker and blocks there until a test releases it, which lets a test hold the
    // check in its running state. The wait tests checkReleased, so a release that comes before the
    // check has started is not lost and the check returns at once.
    std::int32_t checkForUpdates() override
    {
        std::unique_lock<std::mutex> lock(checkMutex);
        checkStarted = true;
        checkWake.notify_all();
        checkWake.wait(lock, [this] { return checkReleased; });
        return checkAnswer;
    }
    // Records the state and still calls the base version, which the test needs because it also
    // reads shownUpdateState afterwards.
    void showUpdateNotice(std::int32_t state) override
    {
        notices.push_back(state);
        MasterPane::showUpdateNotice(state);
    }
    void releaseCheck()
    {
        std::lock_guard<std::mutex> lock(checkMutex);
        checkReleased = true;
        checkWake.notify_all();
    }
    // Returns false after ten seconds instead of hanging the test. Since checkStarted stays true
    // once set, the call also succeeds when the check began earlier.
    bool waitForCheckStart()
    {
        std::unique_lock<std::mutex> lock(checkMutex);
        return checkWake.wait_for(lock, std::chrono::seconds(10), [this] { return checkStarted; });
    }
    // Lets a tick's update check answer at once.
    void answerChecksAt(std::int32_t state)
    {
        // The answer is stored before the release, so a check woken by the release or started
        // later returns this state.
        checkAnswer = state;
        releaseCheck();
    }

    std::vector<std::string> imports;
    std::vector<int> importFlags;
    std::vector<std::int32_t> notices;
    std::mutex checkMutex;
    std::condition_variable checkWake;
    // Both flags go from false to true once and are not set back, so a test that needs a check to
    // block again has to build a new window.
    bool checkStarted = false;
    bool checkReleased = false;
    std::int32_t checkAnswer = 3;
};

class MainWindowIdle : public ::testing::Test {
protected:
    // The pools are configured and the scripted responder installed before the window exists, so
    // nothing the window queues or asks meets an unprepared environment. Checks are released at
    // once here, so tests about other things do not leave a worker blocked.
    void SetUp() override
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::configureSubPool(1, 2, "Streaming", 2);
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        setOutOfMemoryFlag(0);
        window.reset(new IdleWindow(&master));
        window->answerChecksAt(2);
        // What the window's construction posted is not under test.
        SimpleString text;
        // Taking a notice empties its slot, so going through each slot leaves a clean board for
        // the test's first tick.
        for (int slot = 0; slot < NoticeBoard::kSlots; ++slot)
            master.takeNotice(slot, text);
        // The counter is static and would otherwise carry over from the test before. Tests that
        // depend on exact periods set their own start value.
        MasterPane::setIdleTicks(1);
    }
    // The window goes first, while the display it points to and the responder it may ask are still
    // there. The out-of-memory flag is global, so it is cleared for whatever test runs next.
    void TearDown() override
    {
        window.reset();
        progress.reset();
        kit::setModalResponder(nullptr);
        setOutOfMemoryFlag(0);
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            window->idle();
    }
    // The responder keeps its requests for the whole test, so the result is cumulative and in
    // order: an unchanged size after more ticks means that no further alert came up.
    std::vector<std::string> alertTexts(const char* title) const
    {
        std::vector<std::string> texts;
        for (const auto& request : user.requests())
            if (request.kind == "panel" && request.title == title)
                texts.push_back(request.message);
        return texts;
    }
    // A progress display on the window, as the product places one.
    ProgressDisplay* addProgressDisplay()
    {
        // The labels go with the window; the display object is the test's.
        auto* display = new ProgressDisplay(53, 12, "", 164, 17, true);
        // The fixture owns the display from here on; the window gets a plain pointer, which must
        // stay valid until the window is destroyed.
        progress.reset(display);
        display->addToPane(window.get());
        window->setIdleProgressDisplay(display);
        return display;
    }

    mwtest::ScopedStore store;
    kit::ScriptedResponder user;
    IdleCountingMaster master;
    std::unique_ptr<IdleWindow> window;
    std::unique_ptr<ProgressDisplay> progress;
};

// What the MIDI path hands the window with a GUI-link notice: the touched controller.
struct IdleTouch : MidiLearn {
    // Fills in a touch by hand without registering it through addLearn, so the master knows it
    // only if a learn with the same controller and channel was added separately.
    IdleTouch(int controller, int midiChannel, int learnTarget)
    {
        number = controller;
        channel = midiChannel;
        kind = kLearnKindController;
        target = learnTarget;
    }
};

// Both labels must be visible for true, so a false result shows that at least one is hidden, not
// that both are.
bool progressShown(ProgressDisplay* display) { return display->barLabel()->isVisible() && display->textLabel()->isVisible(); }

} // namespace

TEST_F(MainWindowIdle, ProgressTextsSetTheDisplaysValueWordsAndColours)
{
    struct Case {
        const char* text;
        int percent;
        const char* words;
        kit::Color bar;
        std::int32_t countdown;
    };
    // "250" is limited to 100, and a text with no leading number counts as 0. Only a full value
    // starts the countdown of 40; the others leave it at -1, meaning that no hiding is due.
    const Case cases[] = {
        {"100", 100, "Complete", kit::Color(52, 151, 46), 40},
        {"250", 100, "Complete", kit::Color(52, 151, 46), 40},
        {"55R", 55, "Preview Ready", kit::Color(224, 174, 49), -1},
        {"7", 7, "Please Wait", kit::Color(210, 67, 50), -1},
        {"loading", 0, "Please Wait", kit::Color(210, 67, 50), -1},
        {"", 0, "Please Wait", kit::Color(210, 67, 50), -1},
    };
    ProgressDisplay* display = addProgressDisplay();
    // The cases share one display, so their order matters: "55R" follows "250" and must replace a
    // countdown of 40 with -1, and change the words and the bar colour back from "Complete".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        master.postNotice(c.text, 3);
        tick();
        EXPECT_TRUE(progressShown(display));
        EXPECT_EQ(display->getPercent(), c.percent);
        EXPECT_STREQ(display->textLabel()->text(), c.words);
        EXPECT_EQ(display->barLabel()->getBackColor(), c.bar);
        EXPECT_EQ(display->trackLabel()->getBackColor(), kit::Color(192, 192, 192));
        EXPECT_EQ(window->progressCountdown(), c.countdown);
    }
}

// The tick that takes "100" sets the countdown to 40 without counting it down. Forty more ticks
// bring it to 0 with the display still shown, and the one after hides it and sets -1, so the
// display goes on the 42nd tick.
TEST_F(MainWindowIdle, CompleteHidesTheDisplayFortyTicksLaterWhilePreviewReadyStays)
{
    ProgressDisplay* display = addProgressDisplay();
    master.postNotice("100", 3);
    tick();
    ASSERT_STREQ(display->textLabel()->text(), "Complete");
    // Forty ticks count the countdown down to 0; the next one hides the display.
    tick(40);
    EXPECT_TRUE(progressShown(display));
    EXPECT_EQ(window->progressCountdown(), 0);
    tick();
    EXPECT_FALSE(progressShown(display));
    EXPECT_EQ(window->progressCountdown(), -1);

    master.postNotice("55R", 3);
    tick();
    ASSERT_STREQ(display->textLabel()->text(), "Preview Ready");
    // Far more than the 41 further ticks that would have hidden a completed display, so a
    // countdown started by mistake would show up here.
    tick(300);
    EXPECT_TRUE(progressShown(display));
    EXPECT_STREQ(display->textLabel()->text(), "Preview Ready");

    // A later "Complete" ends the wait as usual.
    master.postNotice("100R", 3);
    // One tick takes the notice and forty count down. The R after 100 does not stop the countdown,
    // so a full value hides the display with or without the mark.
    tick(41);
    EXPECT_TRUE(progressShown(display));
    tick();
    EXPECT_FALSE(progressShown(display));
}

// Notices of one kind share a slot, so a second post before the tick replaces the first. Showing
// the notice empties the slot, which is why five more ticks add no alert.
TEST_F(MainWindowIdle, TwoFailureNoticesBeforeATickGiveOneAlertWithTheSecondText)
{
    master.postNotice("Unable to find HW profile file a.txt", 1);
    master.postNotice("Cannot set memory limit below current memory usage", 1);
    tick();
    EXPECT_EQ(alertTexts("Notice"), std::vector<std::string>{"Cannot set memory limit below current memory usage"});
    tick(5);
    EXPECT_EQ(alertTexts("Notice").size(), 1u);
}

// This message does not go through postNotice: the master holds it until a tick shows it under the
// same "Notice" title and clears it, so hasPendingMessage turns false.
TEST_F(MainWindowIdle, ThePendingMessageIsShownOnceAsAFailureNotice)
{
    master.setPendingMessage("Error: Cannot write to Multi file /x.mlt_brs");
    tick();
    EXPECT_EQ(alertTexts("Notice"), std::vector<std::string>{"Error: Cannot write to Multi file /x.mlt_brs"});
    EXPECT_FALSE(master.hasPendingMessage());
    tick(3);
    EXPECT_EQ(alertTexts("Notice").size(), 1u);
    // An empty message is no message.
    master.setPendingMessage("");
    tick();
    EXPECT_EQ(alertTexts("Notice").size(), 1u);
}

TEST_F(MainWindowIdle, AudioThreadNoticesAreShownAtTheNextTick)
{
    // The post reports whether the text was accepted, so a refusal stops the test here instead of
    // looking like a missing alert.
    ASSERT_TRUE(master.postTextFromAudioThread("Notes dropped", 1));
    tick();
    EXPECT_EQ(alertTexts("Notice"), std::vector<std::string>{"Notes dropped"});
}

TEST_F(MainWindowIdle, HintNoticesShowAndHideTheHintAndLinkNoticesGoToTheirLinks)
{
    HintLabel* hint = window->hintLabel();
    ASSERT_NE(hint, nullptr);
    master.postNotice("User tweaks cleared.", 0);
    tick();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->isAtHome());
    EXPECT_STREQ(hint->text(), "User tweaks cleared.");
    // Shown for 50 ticks, the one that showed it included.
    tick(48);
    // One tick showed the hint and 48 more make 49, so it is still up; the next is the fiftieth
    // and hides it.
    EXPECT_TRUE(hint->isVisible());
    tick();
    EXPECT_FALSE(hint->isVisible());
    master.postNotice("Cannot find this Multi", 0);
    tick();
    ASSERT_TRUE(hint->isVisible());
    // Kind 2 with an empty text takes the hint down early: only one of its 50 ticks has passed.
    master.postNotice("", 2);
    tick();
    EXPECT_FALSE(hint->isVisible());

    // A learn of controller 30 on channel 2 linked to the settings page; the MIDI
    // path's notice carries the touch and the controller's value.
    MidiLearn* learned = master.addLearn(DadudOzuduv::kFirstPartParameter + 7, kLearnKindController, 30, 2, 0, 0, 1,
                                         0, nullptr, 0, 0);
    ASSERT_NE(learned, nullptr);
    // Page and layer are taken out of a packed link value with the window's own functions, so the
    // test does not depend on how the value is packed. The 9 put in is the page expected further
    // down.
    learned->guiPage = static_cast<std::uint8_t>(MasterPane::guiLinkView(MasterPane::guiLinkValue(9, 0)));
    learned->guiView = static_cast<std::int8_t>(MasterPane::guiLinkLayer(MasterPane::guiLinkValue(9, 0)));
    IdleTouch touch(30, 2, learned->target);
    // Starts away from page 9, so that staying on 0 with links disabled and moving to 9 with links
    // enabled can be told apart.
    window->showMainPage(0);
    master.setGuiLinkEnabled(0);
    master.postValueNotice(&touch, 4, 64);
    tick();
    EXPECT_EQ(window->shownMainPage(), 0);
    master.setGuiLinkEnabled(1);
    master.postValueNotice(&touch, 4, 64);
    tick();
    EXPECT_EQ(window->shownMainPage(), 9);

    // Recording a touch that no learn knows tells the user so, at the next tick.
    IdleTouch stranger(99, 5, -1);
    master.postValueNotice(&stranger, 5, 10);
    // Two ticks leave room for one to handle the touch and the following one to show the message
    // it raises.
    tick(2);
    const std::vector<std::string> told = alertTexts("Notice");
    ASSERT_EQ(told.size(), 1u);
    // With a start position of 0, rfind can match only at the very beginning, so this checks the
    // opening words and leaves the rest of the message free.
    EXPECT_EQ(told[0].rfind("The MIDI control you touched is not learned", 0), 0u) << told[0];
}

TEST_F(MainWindowIdle, IdleClientsRunEveryFourthTickAndTheMemoryJobEveryHundredth)
{
    IdleCountingClient first, second;
    window->addIdleClient(&first);
    window->addIdleClient(&second);
    // From 0, the 400 ticks take the counter through 1 to 400. Clients run at 4, 8 and so on up to
    // 400, which makes 100 calls, and the memory job is asked for four times.
    MasterPane::setIdleTicks(0);
    // Requests made before this point are subtracted, so only those of the 400 ticks count.
    const int before = master.memoryRequests;
    tick(400);
    // The clients are locals while the window lives until TearDown, so they must be taken off its
    // list before the test returns. This comes before the assertions because a failed ASSERT
    // leaves the function early.
    window->removeIdleClient(&first);
    window->removeIdleClient(&second);
    ASSERT_EQ(first.ticks.size(), 100u);
    EXPECT_EQ(second.ticks, first.ticks);
    for (std::size_t i = 0; i < first.ticks.size(); ++i)
        EXPECT_EQ(first.ticks[i], 4 * (i + 1));
    EXPECT_EQ(master.memoryRequests - before, 4);
}

// The last value is itself reached and used; the tick after it gives 0, not 1.
TEST_F(MainWindowIdle, TheTickCounterStartsAgainAfterItsLastValue)
{
    MasterPane::setIdleTicks(MasterPane::kLastTick - 1);
    tick();
    EXPECT_EQ(MasterPane::idleTicks(), MasterPane::kLastTick);
    tick();
    EXPECT_EQ(MasterPane::idleTicks(), 0u);
}

TEST_F(MainWindowIdle, TheUpdateCheckIsQueuedOnTheFirstTickAndShownOnTheFirstTickAfterItEnds)
{
    // A fresh window whose check waits until the test lets it answer.
    window.reset();
    // The old window was destroyed in a step of its own, because reset would build the new one
    // first and two windows would share the master for a moment.
    window.reset(new IdleWindow(&master));
    // Set before the first tick, when no worker can be reading it yet.
    window->checkAnswer = 3;
    EXPECT_EQ(window->updateCheckState(), 0);
    tick();
    EXPECT_EQ(window->updateCheckState(), 1);
    // Once this returns, the check is known to be running, so the 20 ticks that follow meet a
    // check in progress and not one still in the queue.
    ASSERT_TRUE(window->waitForCheckStart());
    tick(20);
    EXPECT_EQ(window->updateCheckState(), 1);
    EXPECT_TRUE(window->notices.empty());

    window->releaseCheck();
    // No tick runs while this polls, so the change from 1 to 3 can come only from the worker that
    // finishes the check.
    brastel::test::eventually([&] { return window->updateCheckState() != 1; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_EQ(window->updateCheckState(), 3);
    EXPECT_TRUE(window->notices.empty());
    tick();
    EXPECT_EQ(window->notices, std::vector<std::int32_t>{3});
    // The state moves on to 5 once the answer has been shown, which keeps later ticks from showing
    // it again; the answer itself stays readable through shownUpdateState.
    EXPECT_EQ(window->updateCheckState(), 5);
    EXPECT_EQ(window->shownUpdateState(), 3);
    // Once reported, never again.
    tick(50);
    EXPECT_EQ(window->notices.size(), 1u);
    EXPECT_EQ(window->updateCheckState(), 5);
}

namespace {

// Workers held busy until the test lets them go, so that a queued job stays queued.
std::atomic<bool> gHoldWorkers{false};
// Goes up once for each job that starts and does not go down. A held job keeps its worker, so a
// count equal to the thread count means that each worker is taken.
std::atomic<int> gHeldWorkers{0};

void holdWorker(void*)
{
    gHeldWorkers.fetch_add(1);
    while (gHoldWorkers.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST_F(MainWindowIdle, AnUpdateCheckThePoolLetsGoUnrunIsAskedAgainAndNeverHoldsUpTheTeardown)
{
    window.reset();
    window.reset(new IdleWindow(&master));
    window->checkAnswer = 3;
    // Every worker of the general pool busy: the check the first tick queues waits.
    gHoldWorkers.store(true);
    gHeldWorkers.store(0);
    // A failed ASSERT returns from the test at once. The destructor still lets the workers go in
    // that case, so they do not spin on into the teardown and the tests after it.
    struct Release {
        ~Release() { gHoldWorkers.store(false); }
    } releaseOnAnyExit;
    ThreadPool::initialize();
    int pending = 0, threads = 0;
    // Uses the number of threads the pool really has, not the number SetUp asked for, since one
    // free worker would run the check and spoil the test.
    ThreadPool::getSubPoolStatus(0, &pending, &threads);
    ASSERT_GT(threads, 0);
    for (int i = 0; i < threads; ++i)
        ASSERT_TRUE(ThreadPool::addJob(nullptr, &holdWorker, 2, 0, false, true));
    brastel::test::eventually([&] { return gHeldWorkers.load() >= threads; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    // The polling above may end without success, so the count is checked before the test relies on
    // a full pool.
    ASSERT_EQ(gHeldWorkers.load(), threads);
    tick();
    EXPECT_EQ(window->updateCheckState(), 1);
    // The pool lets the queued check go without running it, as it does when it shuts
    // down with jobs queued.
    ThreadPool::removeJobs(nullptr, window.get());
    gHoldWorkers.store(false);
    // Dropping the job must bring the state back from 1 to 0. At 1 the window takes a check to be
    // outstanding, so the next tick would not ask again.
    EXPECT_EQ(window->updateCheckState(), 0);
    // The next tick asks again, and that check runs.
    tick();
    EXPECT_EQ(window->updateCheckState(), 1);
    // The dropped check did not run, so checkStarted is still false up to here and a true result
    // must come from the second check.
    ASSERT_TRUE(window->waitForCheckStart());
    window->releaseCheck();
    // The teardown waits for the running check only: it returns.
    window.reset();
}

TEST_F(MainWindowIdle, AnOpenMenuStopsTheCycleUntilItCloses)
{
    window->setMenuOpen(true);
    master.postNotice("Cannot find this Multi", 1);
    const std::uint32_t before = MasterPane::idleTicks();
    // The skipped tick returns 0, the same as a normal one; the out-of-memory stop is the case
    // that returns 1.
    EXPECT_EQ(window->idle(), 0);
    tick(10);
    EXPECT_EQ(MasterPane::idleTicks(), before);
    EXPECT_TRUE(alertTexts("Notice").empty());
    window->setMenuOpen(false);
    tick();
    // Eleven calls were skipped while the menu was open, yet the counter rises by one: skipped
    // ticks are not made up for. The notice waited on the board meanwhile and is shown now.
    EXPECT_EQ(MasterPane::idleTicks(), before + 1);
    EXPECT_EQ(alertTexts("Notice"), std::vector<std::string>{"Cannot find this Multi"});
}

TEST_F(MainWindowIdle, OutOfMemoryShowsTheHintAndStopsTheTick)
{
    master.postNotice("waiting", 1);
    const std::uint32_t before = MasterPane::idleTicks();
    setOutOfMemoryFlag(1);
    // The cycle ends before the counter and the notices are touched, so "waiting" stays on the
    // board and comes up on the first tick after the flag is cleared.
    EXPECT_EQ(window->idle(), 1);
    EXPECT_TRUE(window->hintLabel()->isVisible());
    EXPECT_TRUE(window->hintLabel()->isAtHome());
    EXPECT_STREQ(window->hintLabel()->text(), "Out of Memory");
    // The hint has its full time at this point, so this tick has not taken anything off its
    // countdown.
    EXPECT_EQ(window->hintLabel()->countdown(), HintLabel::kTicks);
    EXPECT_EQ(MasterPane::idleTicks(), before);
    EXPECT_TRUE(alertTexts("Notice").empty());
    setOutOfMemoryFlag(0);
    EXPECT_EQ(window->idle(), 0);
    EXPECT_EQ(alertTexts("Notice"), std::vector<std::string>{"waiting"});
}

TEST(MainWindowIdleTexts, MemoryTextsCarryThousandsSeparatorsAndTheAvailableFigureOnlyWhenKnown)
{
    struct Case {
        std::uint64_t used;
        std::uint64_t available;
        const char* text;
    };
    const std::uint64_t mb = 1024 * 1024;
    // Figures are cut down to whole megabytes: 1234 mb plus 5 bytes gives 1,234, and one byte less
    // than a megabyte gives 0. An available figure of 0 bytes means unknown and is left out, while
    // 1 byte is known and prints as "(avail. 0)".
    const Case cases[] = {
        {0, 0, "Memory used 0 mb"},
        {370 * mb, 0, "Memory used 370 mb"},
        {1234 * mb + 5, 0, "Memory used 1,234 mb"},
        {1234 * mb, 56789 * mb, "Memory used 1,234 mb (avail. 56,789)"},
        {mb - 1, 1, "Memory used 0 mb (avail. 0)"},
        {1234567 * mb, 1000 * mb, "Memory used 1,234,567 mb (avail. 1,000)"},
    };
    for (const Case& c : cases) {
        SimpleString text;
        idlecycle::formatMemoryText(c.used, c.available, text);
        EXPECT_STREQ(text.text(), c.text);
    }
}

TEST(MainWindowIdleTexts, TheDiagnosticsLineShowsItsNineFiguresWithNegativesAsZero)
{
    idlecycle::DiagnosticsFigures f;
    f.waitingJobs = 3;
    f.threadCount = 4;
    f.runningJobs = 2;
    f.firstCounter = 17;
    f.spareCounter = 0;
    f.secondCounter = 1234567;
    f.secondSpareCounter = 0;
    // The streaming figure is in millions of bytes, not units of 1024 * 1024: 52400000 prints as
    // 52, where the binary unit would give 49.
    f.streamingBytes = 52400000;
    f.underruns = 5;
    SimpleString line;
    idlecycle::formatDiagnosticsLine(f, line);
    EXPECT_STREQ(line.text(), "3/4(2) 17(0)/1,234,567  0/52 5");
    // Three figures turn negative and each prints as 0, while the others keep their places, so the
    // line has the same shape as before.
    f.spareCounter = -8;
    f.secondSpareCounter = -3000000;
    f.streamingBytes = -1;
    idlecycle::formatDiagnosticsLine(f, line);
    EXPECT_STREQ(line.text(), "3/4(2) 17(0)/1,234,567  0/0 5");
}

TEST(MainWindowIdleTexts, ProgressTextsGiveTheirLeadingNumberAndThePreviewMark)
{
    struct Case {
        const char* text;
        int value;
        bool preview;
    };
    // Leading spaces are skipped and reading stops at the first character that is no digit, so
    // "12x" gives 12. Very long numbers stop at 999999999. The range 0 to 100 is not applied at
    // this stage: -5 stays -5 here, and limiting is left to the display. A null text reads like an
    // empty one.
    const Case cases[] = {
        {"100", 100, false}, {"55R", 55, true}, {"0", 0, false},       {"R", 0, true},
        {"abc", 0, false},   {"", 0, false},    {" 42", 42, false},    {"99999999999999", 999999999, false},
        {"-5", -5, false},   {"12x", 12, false}, {nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        const idlecycle::ProgressText p = idlecycle::parseProgressText(c.text);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.previewReady, c.preview);
    }
}

TEST_F(MainWindowIdle, TheDiagnosticsLineIsKeptOnTheSettingsPageAndSetOnlyWhenItChanges)
{
    // Created with new because it becomes one of the window's views; the test does not delete it.
    auto* label = new IdleCountingLabel;
    window->addView(label);
    window->setDiagnosticsLabel(label);
    // Away from the settings page the label is not touched, so three ticks give no call to
    // setText.
    window->showMainPage(0);
    tick(3);
    EXPECT_EQ(label->sets, 0);
    window->showMainPage(window->getSettingsPageIndex());
    tick();
    EXPECT_EQ(label->sets, 1);
    // The line's shape: "w/t(r) c(0)/c2  0/mb u".
    const std::string text = label->text();
    int a, b, c, d, e, f, g, h;
    // Read as text because this figure may carry thousands separators, at which %d would stop. The
    // limit of 31 characters leaves room for the closing zero.
    char second[32];
    // sscanf returns how many fields it filled, so 9 means that the whole line had the expected
    // shape. A space in the format matches any run of spaces, including the double one before the
    // spare figure.
    EXPECT_EQ(std::sscanf(text.c_str(), "%d/%d(%d) %d(%d)/%31s %d/%d %d", &a, &b, &c, &d, &e, second, &f, &g, &h), 9)
        << text;
    EXPECT_EQ(h, SampleFileSpigot::underrunCount());
    // The figures stay the same over these ticks, so the line is not set again and the count stays
    // at 1.
    tick(5);
    EXPECT_EQ(label->sets, 1);
}

// ---------------------------------------------------------------------------
// The standalone host's path, from files a python3 script writes.

namespace {

std::string idleSourceDir()
{
    const char* dir = std::getenv("BRASTEL_SOURCE_DIR");
    // An unset variable gives a null pointer, from which a std::string must not be built, so it
    // becomes an empty string.
    return dir ? dir : "";
}

// Runs the fixture script: one folder per case under root.
bool writeIdleHostPathFixtures(const std::string& root)
{
    const std::string script = idleSourceDir() + "/tests/gui/main/scripts/standalone_host_paths.py";
    // The single quotes keep a path with spaces together as one argument.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + root + "'";
    // The result is 0 only if the shell ran and the script ended without error, so a missing
    // interpreter or script also counts as failure.
    return std::system(command.c_str()) == 0;
}

std::string idleFileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are in the file, so sizes can be compared. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


} // namespace

TEST_F(MainWindowIdle, TheStandaloneHostsPathReachesTheBrowsersImportOnceAndOddFilesAreIgnored)
{
    const std::string root = brastel::test::makeTempDir("hostpaths");
    ASSERT_TRUE(writeIdleHostPathFixtures(root));
    struct Case {
        const char* folder;
        int imports;      // 0 or 1
        std::size_t bytes;  // of the path handed on
    };
    // A byte count of 0 means that the length is not checked, as for "spaces", whose content is
    // still compared below. At most 1023 bytes are handed on, which is the length expected for
    // both "exact" and "long".
    const Case cases[] = {
        {"empty", 0, 0},
        {"exact", 1, 1023},
        {"long", 1, 1023},
        {"spaces", 1, 0},
        {"link", 0, 0},
        {"missing", 0, 0},
        {"open-folder", 0, 0},
        {"folder-instead", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = root + "/" + c.folder;
        // While this object lives, the window looks for sps_temp_path.txt in the case's folder; it
        // ends with each pass of the loop, before the next case sets its own.
        sharetest::TemporaryFolderScope scope(folder);
        // One window serves all the cases, so the records of the case before are cleared first.
        window->imports.clear();
        window->importFlags.clear();
        master.postValueNotice(nullptr, 6, 0);
        tick();
        // Stops the test on a wrong count, because the lines below read entry 0 of both lists.
        ASSERT_EQ(int(window->imports.size()), c.imports);
        if (!c.imports)
            continue;
        EXPECT_EQ(window->importFlags[0], 1);
        const std::string whole = idleFileText(folder + "/sps_temp_path.txt");
        if (c.bytes)
            EXPECT_EQ(window->imports[0].size(), c.bytes);
        // substr takes what there is when the text is shorter than 1023 bytes, so one comparison
        // covers whole and cut paths.
        EXPECT_EQ(window->imports[0], whole.substr(0, 1023));
        // Shown once: further ticks import nothing more.
        tick(5);
        EXPECT_EQ(window->imports.size(), 1u);
    }
    // Only a notice whose number is exactly 0 imports.
    sharetest::TemporaryFolderScope scope(root + "/spaces");
    window->imports.clear();
    // The "spaces" folder did lead to an import in the loop, so the number 1 is what makes the
    // difference here.
    master.postValueNotice(nullptr, 6, 1);
    tick();
    EXPECT_TRUE(window->imports.empty());
    // Confirms that the fixture really contains a space, without which the "spaces" case would
    // prove nothing about them.
    EXPECT_EQ(idleFileText(root + "/spaces/sps_temp_path.txt").find(' ') != std::string::npos, true);
}
