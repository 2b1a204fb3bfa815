// Alerts, notices, questions and file choosers, answered by a scripted user: every panel's
// title, message and buttons and every file selector's title, folder and filters are
// recorded and compared; the Desktop folder is the test's temporary home.
#include "Alerts.h"
#include "DiskQueries.h"
#include "ModalResponder.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace kit;

namespace {

// Also keeps what the selector was set up with beyond the recorded request.
class User : public ScriptedResponder {
public:
    // Copies the selector's settings before handing over to the scripted answer. One entry is
    // added for each file selector and none for a panel, so an index here matches `request(i)`
    // only while no panel has been shown in the test.
    bool runFileSelector(FileSelector& selector, std::vector<std::string>& paths) override
    {
        saveNames.push_back(selector.getDefaultSaveName());
        multiple.push_back(selector.getAllowMultiFileSelection());
        styles.push_back(selector.getStyle());
        return ScriptedResponder::runFileSelector(selector, paths);
    }
    std::vector<std::string> saveNames;
    std::vector<bool> multiple;
    std::vector<FileSelector::Style> styles;
};

// Connects the scripted user before each test and disconnects it afterwards. `alertsEnabled` is a
// global that several tests set to 0, so it is put back to 1 on both sides to keep one test from
// silencing the next.
class AlertsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectPlatformPanels();
        setModalResponder(&user);
        alertsEnabled = 1;
    }
    void TearDown() override
    {
        // The responder is registered by address and `user` dies with the fixture, so the pointer
        // has to be cleared here.
        setModalResponder(nullptr);
        alertsEnabled = 1;
    }
    const ScriptedResponder::Request& request(std::size_t i) const { return user.requests().at(i); }
    std::size_t requestCount() const { return user.requests().size(); }

    User user;
};

const std::vector<std::string> kOk = {"OK"};

} // namespace

TEST_F(AlertsTest, NoticesAndAlerts)
{
    AlertReporter reporter;
    // An empty notice returns 0, just as a shown one does, so only the request count tells that no
    // panel appeared.
    EXPECT_EQ(reporter.notice(SimpleString("")), 0);
    EXPECT_EQ(requestCount(), 0u);
    EXPECT_EQ(reporter.notice(SimpleString("Saved.")), 0);
    ASSERT_EQ(requestCount(), 1u);
    EXPECT_EQ(request(0).kind, "panel");
    EXPECT_EQ(request(0).title, "Notice");
    EXPECT_EQ(request(0).message, "Saved.");
    EXPECT_EQ(request(0).entries, kOk);

    EXPECT_EQ(reporter.showAlert("Library", "Missing 3 files"), 0);
    ASSERT_EQ(requestCount(), 2u);
    EXPECT_EQ(request(1).title, "Library");
    EXPECT_EQ(request(1).message, "Missing 3 files");

    // With alerts off, `showAlert` answers 1 instead of 0, while `notice` still answers 0. The
    // count stays at the two panels shown so far.
    alertsEnabled = 0;
    EXPECT_EQ(reporter.showAlert("Library", "Missing"), 1);
    EXPECT_EQ(reporter.notice(SimpleString("quiet")), 0);
    showNotice("quiet too", "Notice");
    EXPECT_EQ(requestCount(), 2u);
    // Errors and show are never silenced.
    EXPECT_EQ(reporter.error("Disk full"), 0);
    EXPECT_EQ(reporter.error(SimpleString("Disk full again")), 0);
    EXPECT_EQ(reporter.show(SimpleString("Plain"), SimpleString("text")), 0);
    // Two panels from before plus the two errors and the plain `show` make five; the three
    // silenced calls left no entry.
    ASSERT_EQ(requestCount(), 5u);
    EXPECT_EQ(request(2).title, "Error");
    EXPECT_EQ(request(2).message, "Disk full");
    EXPECT_EQ(request(2).entries, kOk);
    EXPECT_EQ(request(3).title, "Error");
    EXPECT_EQ(request(3).message, "Disk full again");
    EXPECT_EQ(request(4).title, "Plain");
}

// `showAlert` and `error` must both reach the virtual `show` and pass its result back. The
// override changes the title and returns 7, so a call that bypassed it would fail on either.
TEST_F(AlertsTest, ShowAlertGoesThroughTheDerivedShow)
{
    struct Prefixing : AlertReporter {
        std::int32_t show(const SimpleString& title, const SimpleString& message) override
        {
            SimpleString t("Brastel: ");
            t.append(title);
            // The qualified call runs the base version, which shows the panel; an unqualified one
            // would call this override again without end.
            AlertReporter::show(t, message);
            return 7;
        }
    } reporter;
    EXPECT_EQ(reporter.showAlert("Load", "Bad file"), 7);
    EXPECT_EQ(reporter.error("Oops"), 7);
    ASSERT_EQ(requestCount(), 2u);
    EXPECT_EQ(request(0).title, "Brastel: Load");
    EXPECT_EQ(request(1).title, "Brastel: Error");
}

// The first button answers 1 and the second 0, whatever their labels. Each round asks three
// questions in one button set and compares the panels recorded.
TEST_F(AlertsTest, QuestionButtonSetsAndAnswers)
{
    struct Case {
        std::int32_t set;
        std::vector<std::string> buttons;
    };
    // Sets 1 and 0 have their own labels; 2, 3 and the negative -1 all give Continue and Cancel.
    const std::vector<Case> cases = {
        {2, {"Continue", "Cancel"}}, {3, {"Continue", "Cancel"}}, {-1, {"Continue", "Cancel"}},
        {1, {"Yes", "No"}},          {0, {"OK", "Cancel"}},
    };
    for (const Case& c : cases) {
        QuestionBox box(c.set);
        user.queueButton(0);
        EXPECT_EQ(box.ask(SimpleString("Replace"), SimpleString("Replace the preset?")), 1) << c.set;
        user.queueButton(1);
        EXPECT_EQ(box.askCaution("Delete it?"), 0) << c.set;
        user.queueMenuCancel();  // not a panel answer: the panel takes its default, the first button
        EXPECT_EQ(box.askCautionWithString(SimpleString("Sure?")), 1);
        const std::size_t n = requestCount();
        // `n` is unsigned, so with fewer than three requests `n - 3` would wrap to a huge index;
        // the assertion stops the test first.
        ASSERT_GE(n, 3u);
        EXPECT_EQ(request(n - 3).title, "Replace");
        EXPECT_EQ(request(n - 3).message, "Replace the preset?");
        EXPECT_EQ(request(n - 3).entries, c.buttons) << c.set;
        EXPECT_EQ(request(n - 2).title, "Caution");
        EXPECT_EQ(request(n - 2).entries, c.buttons);
        EXPECT_EQ(request(n - 1).message, "Sure?");
        // Drop the menu answer that no panel took.
        user = User();
    }
}

TEST_F(AlertsTest, OffTheMainThreadNothingIsShown)
{
    // Each starting value differs from the result expected below, so a call that never stored its
    // answer would be noticed.
    std::int32_t asked = -1, askedQuiet = -1, shown = -1, alerted = -1;
    bool ran = true, saved = true;
    std::thread worker([&] {
        asked = QuestionBox(1).askCaution("From a worker?");
        AlertReporter reporter;
        shown = reporter.error("From a worker");
        alerted = reporter.showAlert("T", "From a worker");
        showNotice("From a worker", "Notice");
        FileChooser chooser(nullptr);
        SimpleString out("unchanged");
        const SimpleString start((brastel::test::sandboxDir() + "/worker/a/b.txt").c_str());
        ran = chooser.run(out, "txt", 0, &start, nullptr, nullptr, nullptr);
        // The final 1 asks for missing folders to be made, and `worker/a` does not exist, so the
        // disk check at the end would reveal a folder made from this thread.
        saved = chooser.chooseSaveFile(out, "txt", &start, nullptr, 1);
        alertsEnabled = 0;
        // With alerts off the question is answered 1 without a panel, even on this thread; with
        // alerts on, the same kind of question gave 0 above.
        askedQuiet = QuestionBox(1).askCaution("Quiet?");
    });
    // The join comes before the results are read, so the plain variables the worker wrote need no
    // lock.
    worker.join();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(askedQuiet, 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(alerted, 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(saved);
    EXPECT_EQ(requestCount(), 0u);
    // Nothing was made on the disk either.
    EXPECT_FALSE(pathExists((brastel::test::sandboxDir() + "/worker").c_str()));
}

TEST_F(AlertsTest, SaveFileAppendsAMissingExtension)
{
    const std::string dir = brastel::test::makeTempDir("save");
    struct Case {
        const char* chosen;
        const char* result;
    };
    // The ending is compared as bare text, without the dot and with case respected: `mytxt`
    // already ends in `txt` and stays, while `notes.TXT` does not and becomes `notes.TXT.txt`.
    const std::vector<Case> cases = {
        {"notes", "notes.txt"},
        {"mytxt", "mytxt"},  // already ends with the extension text
        {"notes.TXT", "notes.TXT.txt"},
        {"notes.txt", "notes.txt"},
    };
    FileChooser chooser(nullptr);
    const SimpleString start((dir + "/Untitled.txt").c_str());
    for (const Case& c : cases) {
        user.queuePaths({dir + "/" + c.chosen});
        SimpleString out;
        ASSERT_TRUE(chooser.chooseSaveFile(out, "txt", &start, nullptr, 0)) << c.chosen;
        EXPECT_EQ(std::string(out.text()), dir + "/" + c.result);
        EXPECT_EQ(chooser.getSelector(), nullptr);
    }
    // The start path is split for the selector: its folder becomes the opening folder and its last
    // part, `Untitled.txt`, the suggested name.
    const auto& r = request(0);
    EXPECT_EQ(r.kind, "file");
    EXPECT_EQ(r.title, "Choose a file, or type in a file name");
    EXPECT_EQ(r.message, dir);
    EXPECT_EQ(r.entries, std::vector<std::string>{"txt"});
    EXPECT_EQ(user.saveNames[0], "Untitled.txt");
    EXPECT_FALSE(user.multiple[0]);
    EXPECT_EQ(user.styles[0], FileSelector::kSelectSaveFile);

    // Cancelled: the path stays and the answer is false.
    user.queueFileCancel();
    SimpleString out("kept");
    EXPECT_FALSE(chooser.chooseSaveFile(out, "txt", &start, "Save Preset", 0));
    EXPECT_STREQ(out.text(), "kept");
    EXPECT_EQ(user.requests().back().title, "Save Preset");

    // A start path without a holding folder opens nothing.
    const std::size_t before = requestCount();
    const SimpleString bare("Untitled.txt");
    EXPECT_FALSE(chooser.chooseSaveFile(out, "txt", &bare, nullptr, 0));
    EXPECT_EQ(requestCount(), before);

    // With the folder flag the folders above the start path are made first.
    const SimpleString deep((dir + "/one/two/three/Name.txt").c_str());
    user.queuePaths({dir + "/one/two/three/Other"});
    ASSERT_TRUE(chooser.chooseSaveFile(out, "txt", &deep, nullptr, 1));
    EXPECT_TRUE(isFolder((dir + "/one/two/three").c_str()));
    EXPECT_EQ(user.requests().back().message, dir + "/one/two/three");
}

// A refused name brings up a notice and then the chooser again, until a name passes or the user
// cancels. The extension is added to the accepted name, so `good` comes back as `good.txt`.
TEST_F(AlertsTest, FileNameRulesReopenTheChooser)
{
    const std::string dir = brastel::test::makeTempDir("names");
    const std::string dash = "File name cannot start with a - dash.";
    const std::string chars = "File name cannot contain the following characters: ?|<*:>";
    user.queuePaths({dir + "/-draft"});
    user.queuePaths({dir + "/a?b"});
    user.queuePaths({dir + "/a:b"});
    user.queuePaths({dir + "/say \"hi\""});
    // This name breaks both rules and gets two notices in a row, the dash first. Six choosers and
    // six notices therefore make the twelve requests expected below.
    user.queuePaths({dir + "/-a|b"});
    user.queuePaths({dir + "/good"});
    FileChooser chooser(nullptr);
    const SimpleString start((dir + "/Untitled.txt").c_str());
    SimpleString out;
    EXPECT_EQ(chooser.chooseFileName(out, "txt", &start, nullptr, 0), 1);
    EXPECT_EQ(std::string(out.text()), dir + "/good.txt");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"file", ""},   {"panel", dash},  {"file", ""},  {"panel", chars}, {"file", ""}, {"panel", chars},
        {"file", ""},   {"panel", chars}, {"file", ""},  {"panel", dash},  {"panel", chars}, {"file", ""},
    };
    // The sizes must agree before the loop, which indexes both lists with the same `i`.
    ASSERT_EQ(requestCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(request(i).kind, expected[i].first) << i;
        if (expected[i].first == "panel") {
            EXPECT_EQ(request(i).title, "Notice");
            EXPECT_EQ(request(i).message, expected[i].second) << i;
            EXPECT_EQ(request(i).entries, kOk);
        }
    }

    // Cancel ends the loop with 0.
    user.queuePaths({dir + "/-x"});
    user.queueFileCancel();
    SimpleString kept("kept");
    EXPECT_EQ(chooser.chooseFileName(kept, "txt", &start, nullptr, 0), 0);

    // With alerts off the notices are not shown, but the chooser still reopens.
    alertsEnabled = 0;
    const std::size_t before = requestCount();
    user.queuePaths({dir + "/a*b"});
    user.queuePaths({dir + "/fine"});
    EXPECT_EQ(chooser.chooseFileName(out, "txt", &start, nullptr, 0), 1);
    EXPECT_EQ(std::string(out.text()), dir + "/fine.txt");
    // One chooser for the refused `a*b` and one for `fine`, with no panel between them.
    EXPECT_EQ(requestCount(), before + 2);
    EXPECT_EQ(request(before).kind, "file");
    EXPECT_EQ(request(before + 1).kind, "file");
}

TEST_F(AlertsTest, RunChoosesFilesAndFolders)
{
    const std::string dir = brastel::test::makeTempDir("open");
    FileChooser chooser(nullptr);
    // Several files; the list keeps each path once, the output path gets the first.
    StringList list;
    list.addCString((dir + "/b.mid").c_str());
    // The list already holds `b.mid`, and `a.mid` is chosen twice. Only `a.mid` and `c.mid` are
    // new, so the list ends as b, a, c, while the output path takes the first choice, `a.mid`, and
    // not the first list entry.
    user.queuePaths({dir + "/a.mid", dir + "/b.mid", dir + "/c.mid", dir + "/a.mid"});
    SimpleString out;
    const SimpleString start((dir).c_str());
    ASSERT_TRUE(chooser.run(out, "mid", 0, &start, nullptr, nullptr, &list));
    EXPECT_EQ(std::string(out.text()), dir + "/a.mid");
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(std::string(list.textAt(0)), dir + "/b.mid");
    EXPECT_EQ(std::string(list.textAt(1)), dir + "/a.mid");
    EXPECT_EQ(std::string(list.textAt(2)), dir + "/c.mid");
    // Passing a list is what allows several files; the next call passes none and gets a
    // single-file selector.
    EXPECT_TRUE(user.multiple[0]);
    EXPECT_EQ(request(0).title, "Choose a file");
    EXPECT_EQ(request(0).message, dir);
    EXPECT_EQ(request(0).entries, std::vector<std::string>{"mid"});

    // A path longer than any fixed buffer is kept whole.
    const std::string longPath = dir + "/" + std::string(3000, 'n') + ".mid";
    // Without a list only the first path is returned, and the second is dropped.
    user.queuePaths({longPath, dir + "/second.mid"});
    ASSERT_TRUE(chooser.run(out, "mid", 0, &start, "Load Pattern", nullptr, nullptr));
    EXPECT_EQ(std::string(out.text()), longPath);
    EXPECT_FALSE(user.multiple[1]);
    EXPECT_EQ(request(1).title, "Load Pattern");

    // A start path naming a missing file opens in its folder, which is made.
    const SimpleString missing((dir + "/made/here/missing.mid").c_str());
    user.queueFileCancel();
    SimpleString kept("kept");
    EXPECT_FALSE(chooser.run(kept, "mid", 0, &missing, nullptr, nullptr, nullptr));
    EXPECT_STREQ(kept.text(), "kept");
    EXPECT_EQ(request(2).message, dir + "/made/here");
    EXPECT_TRUE(isFolder((dir + "/made/here").c_str()));

    // A start path without a separator opens on the Desktop.
    const SimpleString bare("missing.mid");
    user.queueFileCancel();
    EXPECT_FALSE(chooser.run(kept, "mid", 0, &bare, nullptr, nullptr, nullptr));
    SimpleString desktop;
    desktopFolder(desktop);
    EXPECT_EQ(request(3).message, std::string(desktop.text()));
    // `rfind` with position 0 can match only at the start, so a result of 0 means the Desktop path
    // begins with the home folder.
    EXPECT_EQ(std::string(desktop.text()).rfind(std::getenv("HOME"), 0), 0u);

    // Folders; an extension list replaces the single extension.
    StringList extensions;
    extensions.addCString("wav");
    extensions.addCString("aif");
    user.queuePaths({dir + "/made"});
    // The 1 selects folders instead of files. Without a start path the selector opens in the
    // application support folder, and `mid` gives way to the two listed extensions.
    ASSERT_TRUE(chooser.run(out, "mid", 1, nullptr, nullptr, &extensions, nullptr));
    EXPECT_EQ(std::string(out.text()), dir + "/made");
    EXPECT_EQ(request(4).title, "Choose a directory");
    EXPECT_EQ(request(4).entries, (std::vector<std::string>{"wav", "aif"}));
    EXPECT_EQ(user.styles[4], FileSelector::kSelectDirectory);
    SimpleString support;
    applicationSupportPath(support, "", 0);
    EXPECT_EQ(request(4).message, std::string(support.text()));
}
