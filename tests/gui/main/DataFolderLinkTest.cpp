// The main window's two start-up checks against folder trees, links and multi files
// made by python3 (tests/gui/main/scripts/data_folder_fixtures.py): finding the data
// folder through the maker's "MORVA" entry (valid, missing, a dangling or looping
// link, a real folder in the way), linking it to the folder the user chooses, the
// write check's notice, and the default-multi upgrade's questions, retain mask, copy
// and version text.
#include "DadudOzuduv.h"
#include "MainWindowTestSupport.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace datafolderlinktest {

// The script path is quoted here, but `arguments` goes into the shell line as it stands, so
// callers put their paths through shellQuoted first.
std::string fixtures(const std::string& arguments)
{
    return brastel::test::systemPython() + " '"
           + brastel::test::sourcePath("tests/gui/main/scripts/data_folder_fixtures.py") + "' " + arguments;
}

bool runFixture(const std::string& arguments) { return brastel::test::runCommand(fixtures(arguments)) == 0; }

// Single quotes keep spaces and dollar signs literal for the shell; the path itself must hold no
// single quote.
std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

// The link's content; "" when the path is no link.
std::string linkTarget(const std::string& path)
{
    char content[PATH_MAX] = {};
    // readlink reads the link's own content without following it, so dangling and looping links
    // can be checked too. It writes no terminating zero, hence the string is built from the
    // returned length; the -1 for a missing path or a real folder gives "".
    const ssize_t n = ::readlink(path.c_str(), content, sizeof content - 1);
    return n > 0 ? std::string(content, std::size_t(n)) : std::string();
}

// The upgrade's install recorded, and answered as the test says.
class UpgradeMaster : public mwtest::ProductKindMaster {
public:
    bool restoreFactoryDefaultMulti(uint32_t flags) override
    {
        // Recorded before the answer is given, so an install that is made to fail still counts as
        // one call with its mask.
        installs.push_back(flags);
        return installWorks;
    }
    std::vector<uint32_t> installs;
    bool installWorks = true;
};

// The two overrides do nothing, so a test meets just what the base class does at start-up.
class StartupWindow : public MasterPane {
public:
    explicit StartupWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1) {}
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override { return 0; }
};

// The maker's "MORVA" entry is set aside for the test and put back after it.
class DataFolderLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The product is asked for the path, so the entry set aside is the one it would use
        // itself.
        SimpleString path("", SimpleString::zeroed);
        MasterPane::dataFolderLinkPath(path);
        link = path.text();
        kept = link + ".kept-by-test";
        // `test -e` follows links and is false for a dangling one, so `-L` is needed to catch that
        // case. An older kept entry is removed first, because mv onto an existing folder would put
        // the entry inside it instead of renaming it.
        brastel::test::runCommand("rm -rf " + shellQuoted(kept) + "; test -e " + shellQuoted(link) + " -o -L " + shellQuoted(link)
                                  + " && mv " + shellQuoted(link) + " " + shellQuoted(kept));
        root = brastel::test::makeTempDir("morvatrees");
        ASSERT_TRUE(runFixture("tree " + shellQuoted(root)));
        master.constructPartEngines(nullptr);
        window = new StartupWindow(&master);
        kit::connectPlatformPanels();
        // From here on dialogs are answered from the queues of `user` and recorded there, so no
        // test waits for a person.
        kit::setModalResponder(&user);
    }
    void TearDown() override
    {
        // The responder is a member of the fixture, so the kit has to let go of it before it is
        // destroyed. The window is released next, while the master it was given still exists.
        kit::setModalResponder(nullptr);
        static_cast<GOPane*>(window)->forget();
        // What the test left at the link goes first, since mv onto a folder would land inside it.
        // When nothing was kept, the test command fails and the mv is skipped.
        brastel::test::runCommand("rm -rf " + shellQuoted(link) + "; test -e " + shellQuoted(kept) + " -o -L " + shellQuoted(kept)
                                  + " && mv " + shellQuoted(kept) + " " + shellQuoted(link));
    }
    // A null title matches every request of the kind. File dialogs yield their title, the other
    // kinds their message, in the order they were shown.
    std::vector<std::string> messages(const char* kind, const char* title = nullptr) const
    {
        std::vector<std::string> out;
        for (const auto& r : user.requests())
            if (r.kind == kind && (!title || r.title == title))
                out.push_back(kind == std::string("file") ? r.title : r.message);
        return out;
    }

    std::string link;
    std::string kept;
    std::string root;
    mwtest::EightPartMaster master;
    StartupWindow* window = nullptr;
    kit::ScriptedResponder user;
};

TEST_F(DataFolderLink, AValidDataFolderAsksNothing)
{
    ASSERT_TRUE(runFixture("link " + shellQuoted(link) + " " + shellQuoted(root + "/Holder/MORVA")));
    window->locateDataFolder("Brastel", 0);
    EXPECT_TRUE(user.requests().empty());
    EXPECT_EQ(linkTarget(link), root + "/Holder/MORVA");

    // A real folder there is as good.
    ASSERT_EQ(brastel::test::runCommand("rm " + shellQuoted(link) + " && cp -r " + shellQuoted(root + "/Holder/MORVA") + " "
                                        + shellQuoted(link)),
              0);
    // The request list keeps growing during a test, so finding it empty after this call covers
    // both calls.
    window->locateDataFolder("Brastel", 0);
    EXPECT_TRUE(user.requests().empty());
}

TEST_F(DataFolderLink, TheChosenFolderOrTheMorvaInsideItBecomesTheLink)
{
    struct Case {
        const char* before;  // what stands at L first
        const char* chosen;  // below the fixture root
        const char* target;
    };
    // The first and third rows choose the parent and expect the MORVA inside it as the target; the
    // second chooses MORVA itself and expects exactly that.
    const Case cases[] = {
        {"missing", "/Holder", "/Holder/MORVA"},
        {"dangling", "/Holder/MORVA", "/Holder/MORVA"},
        {"loop", "/Holder", "/Holder/MORVA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.chosen);
        // The round before left a valid link, and with that in place nothing would be asked.
        brastel::test::runCommand("rm -rf " + shellQuoted(link));
        // The other two names double as commands of the fixture script; "missing" needs none, as
        // the path was just cleared.
        if (std::string(c.before) != "missing")
            ASSERT_TRUE(runFixture(std::string(c.before) + " " + shellQuoted(link)));
        // A new responder for each row starts with no requests, so the indexes below count from 0.
        kit::ScriptedResponder fresh;
        kit::setModalResponder(&fresh);
        // Button 0 accepts the offer to locate the folder; the path then answers the file dialog.
        fresh.queueButton(0);
        fresh.queuePaths({root + c.chosen});
        window->locateDataFolder("Brastel", 0);
        // Put back before the first ASSERT: a failed one returns at once, and the kit would be
        // left pointing at the destroyed `fresh`.
        kit::setModalResponder(&user);
        ASSERT_GE(fresh.requests().size(), 3u);
        EXPECT_EQ(fresh.requests()[0].title, "Caution");
        EXPECT_EQ(fresh.requests()[0].message, "MORVA Folder not found. Would you like to locate it?");
        EXPECT_EQ(fresh.requests()[1].kind, "file");
        EXPECT_EQ(fresh.requests()[1].title, "Choose a directory");
        EXPECT_EQ(fresh.requests()[2].title, "Notice");
        EXPECT_EQ(fresh.requests()[2].message,
                  "Link succesfully created. Restart your host application to begin using this MORVA folder.");
        EXPECT_EQ(fresh.requests().size(), 3u) << "the write check passed";
        EXPECT_EQ(linkTarget(link), root + c.target);
    }
}

TEST_F(DataFolderLink, FourInvalidChoicesGiveFourErrorsAndNoLink)
{
    // One button answers the caution; each of the four rounds then takes a path for the file
    // dialog and a button for its error.
    user.queueButton(0);
    for (int i = 0; i < 4; ++i) {
        user.queuePaths({root + "/Empty"});
        user.queueButton(0);
    }
    window->locateDataFolder("Brastel", 0);
    EXPECT_EQ(messages("panel", "Caution").size(), 1u) << "only the first pass asks";
    EXPECT_EQ(messages("file").size(), 4u);
    const std::vector<std::string> errors = messages("panel", "Error");
    ASSERT_EQ(errors.size(), 4u);
    for (const std::string& e : errors)
        EXPECT_EQ(e, root + "/Empty is not a valid MORVA folder");
    // access follows links and fails for a dangling one as well, so the next line reads the link
    // itself to show that none was made.
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
    EXPECT_EQ(linkTarget(link), "");
}

TEST_F(DataFolderLink, CancelGivesTheWriteCheckNoticeWhenTheUserFoldersCannotBeMade)
{
    ASSERT_TRUE(runFixture("dangling " + shellQuoted(link)));
    master.dataFolder = root + "/Missing/Brastel";
    // Button 1 declines, so no file dialog comes between the caution and the notice; the write
    // check runs all the same.
    user.queueButton(1);
    window->locateDataFolder("Brastel", 0);
    ASSERT_EQ(user.requests().size(), 2u);
    EXPECT_EQ(user.requests()[0].title, "Caution");
    EXPECT_EQ(user.requests()[1].title, "Notice");
    EXPECT_EQ(user.requests()[1].message, "The MORVA folder does not have write permission.  Change permissions on "
                                          "MORVA folder, and all MORVA subfolders, to include Write access.");
    // The fixture points its dangling link at the link's own path with ".nowhere" added.
    EXPECT_EQ(linkTarget(link), link + ".nowhere") << "the dangling link stays";
}

TEST_F(DataFolderLink, ARealFolderInTheWayCannotBeLinkedOver)
{
    ASSERT_TRUE(runFixture("folder " + shellQuoted(link)));
    // The file shows afterwards that the folder was neither replaced nor emptied.
    ASSERT_EQ(brastel::test::runCommand("touch " + shellQuoted(link + "/keep.txt")), 0);
    user.queueButton(0);
    user.queuePaths({root + "/Holder"});
    window->locateDataFolder("Brastel", 0);
    const std::vector<std::string> errors = messages("panel", "Error");
    // A failed link ends the search with this single error, whereas an invalid folder lets the
    // user choose again.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Sorry, link creation failed.");
    EXPECT_EQ(brastel::test::runCommand("test -d " + shellQuoted(link) + " -a -f " + shellQuoted(link + "/keep.txt")), 0);
}

TEST(DataFolderHint, TheRemovableDriveHintFollowsTheSystemVersion)
{
    struct Case {
        int major;
        int minor;
        bool hint;
    };
    // The major number decides first: 10.14 is just below the limit and 10.15 on it, 12.14 gets
    // the hint despite its lower minor number, and 9.20 gets none despite its higher one.
    const Case cases[] = {{10, 14, false}, {10, 15, true}, {10, 20, true}, {11, 0, true},
                          {12, 0, true},   {12, 14, true}, {9, 20, false}, {-1, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(MasterPane::removableDriveHintApplies(c.major, c.minor), c.hint) << c.major << "." << c.minor;
}

// ---- the default-multi upgrade ---------------------------------------------------------

class DefaultMultiUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        master.constructPartEngines(nullptr);
        window = new StartupWindow(&master);
        master.ensureInitialState(1);
        // A marker that differs from the versions the tests write, so they can tell whether the
        // upgrade replaced the version text.
        master.multiVersion.assign("old");
        SimpleString path("", SimpleString::zeroed);
        // Kind 0 gives the user's default multi and kind 2 the factory one. `path` is reused, so
        // its text is copied out before the second call.
        master.getDefaultMultiPath(path, 0);
        user = path.text();
        master.getDefaultMultiPath(path, 2);
        factory = path.text();
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
    }
    void TearDown() override
    {
        kit::setModalResponder(nullptr);
        static_cast<GOPane*>(window)->forget();
    }
    // The version goes into the shell line unquoted and must be one plain word; the tests pass "-"
    // for a file without a version.
    bool write(const std::string& path, const char* version) { return runFixture("multi " + shellQuoted(path) + " " + version); }

    UpgradeMaster master;
    StartupWindow* window = nullptr;
    kit::ScriptedResponder responder;
    std::string user;
    std::string factory;
};

TEST_F(DefaultMultiUpgrade, EqualVersionsOrAMissingVersionInstallNothingAndAskNothing)
{
    const char* const userVersions[] = {"1.2.0", "-"};
    for (const char* version : userVersions) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(write(user, version));
        ASSERT_TRUE(write(factory, "1.2.0"));
        // The bytes are compared after the call, so a rewrite of the user's file would show even
        // if its version stayed the same.
        const std::string before = brastel::test::readFileBytes(user);
        window->upgradeDefaultMulti(true);
        EXPECT_TRUE(responder.requests().empty());
        EXPECT_TRUE(master.installs.empty());
        EXPECT_EQ(brastel::test::readFileBytes(user), before);
        EXPECT_STREQ(master.multiVersion.text(), "old");
    }
}

TEST_F(DefaultMultiUpgrade, YesOnlyToVelocityCurvesPassesMaskSeventeenAfterTheSixQuestions)
{
    ASSERT_TRUE(write(user, "1.2.0"));
    ASSERT_TRUE(write(factory, "1.3.1"));
    // Answers are used up in the order of the questions, 0 for Yes and 1 for No, so the single 0
    // falls on the third one, Velocity Curves.
    for (int answer : {1, 1, 0, 1, 1, 1})
        responder.queueButton(answer);
    window->upgradeDefaultMulti(true);
    const std::vector<std::string> expected = {
        "New version of default multi detected.  Installing it.  Keep your original Automation enablings and MIDI "
        "learnings?",
        "Keep your original Tuning Scales?",
        "Keep your original Velocity Curves?",
        "Keep your original Mod Matrix?",
        "Keep your original Arpeggiator?",
        "Keep your original Envelopes?"};
    ASSERT_EQ(responder.requests().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(responder.requests()[i].title, "Notice");
        EXPECT_EQ(responder.requests()[i].message, expected[i]);
        EXPECT_EQ(responder.requests()[i].entries, std::vector<std::string>({"Yes", "No"}));
    }
    // 17 is 16 + 1: 16 belongs to the Velocity Curves answer, and 1 is set although every other
    // question was answered No.
    EXPECT_EQ(master.installs, std::vector<uint32_t>({17u}));
    // rfind from position 0 that returns 0 is a "starts with" test, so the text may go on after
    // the version.
    EXPECT_EQ(std::string(master.multiVersion.text()).rfind("vers=\"1.3.1\"", 0), 0u) << master.multiVersion.text();
}

TEST_F(DefaultMultiUpgrade, EveryAnswerSetsItsBit)
{
    ASSERT_TRUE(write(user, "1.2.0"));
    ASSERT_TRUE(write(factory, "2.0.0"));
    for (int i = 0; i < 6; ++i)
        responder.queueButton(0);
    window->upgradeDefaultMulti(true);
    // Six answers give seven bits, as 1 comes along with them. The shorter run below lacks 2, 512
    // and 4096, which therefore belong to the last three questions.
    EXPECT_EQ(master.installs, std::vector<uint32_t>({1u | 2u | 4u | 16u | 512u | 4096u | 536870912u}));

    // Without the flag only the first three are asked.
    master.installs.clear();
    // The older version is written again so that the second run has a difference to find, whatever
    // the first one left in the file.
    ASSERT_TRUE(write(user, "1.2.0"));
    for (int i = 0; i < 6; ++i)
        responder.queueButton(0);
    // Requests of both runs pile up in one list, so the second run is measured against this count.
    const std::size_t asked = responder.requests().size();
    window->upgradeDefaultMulti(false);
    EXPECT_EQ(responder.requests().size(), asked + 3);
    EXPECT_EQ(master.installs, std::vector<uint32_t>({1u | 4u | 16u | 536870912u}));
}

TEST_F(DefaultMultiUpgrade, EveryAnswerNoCopiesTheFactoryDefaultOverTheUsersOne)
{
    ASSERT_TRUE(write(user, "1.2.0"));
    // As text "1.10.0" sorts before "1.2.0", yet it has to be taken as the new version here.
    ASSERT_TRUE(write(factory, "1.10.0"));
    for (int i = 0; i < 6; ++i)
        responder.queueButton(1);
    window->upgradeDefaultMulti(true);
    // With nothing to keep, the install method is not called at all; the factory file simply
    // replaces the user's.
    EXPECT_TRUE(master.installs.empty());
    EXPECT_EQ(brastel::test::readFileBytes(user), brastel::test::readFileBytes(factory));
    EXPECT_EQ(std::string(master.multiVersion.text()).rfind("vers=\"1.10.0\"", 0), 0u);
}

TEST_F(DefaultMultiUpgrade, AFailedInstallIsReportedAndTheVersionTextStays)
{
    ASSERT_TRUE(write(user, "1.2.0"));
    ASSERT_TRUE(write(factory, "1.3.0"));
    master.installWorks = false;
    // One Yes is enough to take the install path instead of the plain copy. The mask does not
    // matter here, just that one call was made.
    responder.queueButton(0);
    window->upgradeDefaultMulti(true);
    ASSERT_EQ(master.installs.size(), 1u);
    // back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(responder.requests().empty());
    EXPECT_EQ(responder.requests().back().title, "Error");
    EXPECT_EQ(responder.requests().back().message, "Cannot install the new default multi.");
    EXPECT_STREQ(master.multiVersion.text(), "old");
}

TEST_F(DefaultMultiUpgrade, AnUninitialisedMasterOrAMissingFileDoesNothing)
{
    ASSERT_TRUE(write(user, "1.2.0"));
    // With one of the two files absent there is no pair of versions to compare, so the call ends
    // before the first question.
    window->upgradeDefaultMulti(true); // no factory default
    EXPECT_TRUE(responder.requests().empty());
    EXPECT_TRUE(master.installs.empty());
}

} // namespace datafolderlinktest
