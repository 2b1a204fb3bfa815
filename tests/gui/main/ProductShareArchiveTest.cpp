// Share archives from the product's own editor: the plug-in started by the test host
// through its entry point, a multi and a patch saved by the product's master and part
// engine with their project tags, user sound sources laid out by a python script in
// the product's "Soundsources/User" folder. "Share Project" chosen from the project
// menu of part 0's browser (by clicks at its window position, the questions and the
// file chooser answered by a script) makes the main window build the ".brastel" file;
// an independent python reader of the packed-folder format compares its entries with
// the files they came from.
#include "BrowserPane.h"
#include "BrowserProjectNames.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "MasterPane.h"
#include "MultiBrowserPane.h"
#include "TextList.h"
#include "ItemBrowserPane.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "ProductMasterPane.h"
#include "PopupMenu.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductLibraryCleanup.h"
#include "ProductUserSoundDrop.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "ShareTestSupport.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <dirent.h>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// "Gig" holds the multi and the patch, "Solo" the multi alone; the user sound
// sources belong to both.
const char* const kProject = "Gig";
const char* const kSoloProject = "Solo";
const char* const kLibrary = "Mine";
// The library a published archive becomes when it is installed back.
const char* const kInstalledLibrary = "My Lib";

// The names in a folder as the disk holds them (the archive-aware listings would
// look into an archive as into a folder).
std::vector<std::string> namesOnDisk(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                out.push_back(entry->d_name);
        ::closedir(dir);
    }
    return out;
}

// The process-wide database keeps the first library of a name it is given, and the
// first master of the process decides where "User" is: a stand-in master of an
// earlier test, over its own temporary data folder, leaves an empty "User" there.
// That library and its index go, so that the one added next is the folder
// written here. False when the library found elsewhere holds sound sources.
bool dropUserLibraryElsewhere(SampleDatabaseWithSpigots* database, const std::string& folder)
{
    SampleLibrary* present = database->findLibrary("User");
    if (!present || folder == present->path.text())
        return true;
    if (present->getInstrumentMultisampleCount() > 0)
        return false;
    Index* instruments = database->getInstrumentIndex();
    LibraryIndex* stale = nullptr;
    if (instruments->findLibrary(SimpleString("User"), nullptr, &stale) && stale) {
        {
            std::lock_guard<std::mutex> lock(instruments->mutex);
            instruments->libraries.removeAt(instruments->libraries.indexOfPointer(stale));
        }
        delete stale;
    }
    database->libraries.removeObject(present, 1);
    return true;
}

const char* const kSoloConfirmation =
    "Notice: The sound data contains 1 multi, 0 patch.  Click 'Continue' to proceed with sharing.";
const char* const kGigConfirmation =
    "Notice: The sound data contains 1 multi, 1 patch.  Click 'Continue' to proceed with sharing.";

// A scripted user that can also act while a question is on screen.
class ActingResponder : public kit::ScriptedResponder {
public:
    std::int32_t runPanel(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons) override
    {
        if (duringQuestion && message.rfind(questionPrefix, 0) == 0) {
            auto act = std::move(duringQuestion);
            duringQuestion = nullptr;
            act();
        }
        return kit::ScriptedResponder::runPanel(title, message, buttons);
    }
    std::string questionPrefix;
    std::function<void()> duringQuestion;
};

class ProductShareArchive : public ::testing::Test {
protected:
    // The data folder and the process-wide lists are shared with the other tests of
    // the process: the libraries, sound sources and project names made here go.
    ~ProductShareArchive() override
    {
        kit::setModalResponder(nullptr);
        session.reset();
        if (dataFolder.empty())
            return;
        for (const char* library : {kLibrary, kInstalledLibrary})
            brastel::test::runCommand("rm -rf '" + dataFolder + "/Settings Library/Multis/" + library + "' '"
                                      + dataFolder + "/Settings Library/Patches/" + library + "'");
        brastel::test::runCommand("rm -rf '" + userSounds + "'/*");
        productlibraries::forgetChangedLibraries();
        std::lock_guard<std::mutex> lock(projectNamesMutex);
        projectNames.removeAll(kProject);
        projectNames.removeAll(kSoloProject);
    }

    // The library "Mine": the multi "Song" of the project and the patch "Lead" of
    // another, saved by the product; then the editor opened over them.
    BrowserPane* open()
    {
        {
            producteditor::Session writer;
            if (!writer.open())
                return nullptr;
            SimpleString data;
            writer.master->getDataFolder(data);
            dataFolder = data.text();
            const std::string multis = dataFolder + "/Settings Library/Multis/" + kLibrary;
            const std::string patches = dataFolder + "/Settings Library/Patches/" + kLibrary;
            brastel::test::runCommand("rm -rf '" + multis + "' '" + patches + "'");
            brastel::test::makeFolders(multis);
            brastel::test::makeFolders(patches);
            multiPath = multis + "/Song.mlt_brs";
            AttributeList multiTags;
            multiTags.fromString("Type=Live;Project=Gig;Project=Solo;", true);
            if (!writer.master->saveMulti(multiPath.c_str(), &multiTags, 0)) {
                ADD_FAILURE() << "the multi was not saved";
                return nullptr;
            }
            auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
            AttributeList patchTags;
            patchTags.fromString("Type=Lead;Project=Gig;", true);
            patchPath = patches + "/Lead.prt_brs";
            if (!part || part->savePatchFile(patchPath.c_str(), &patchTags, nullptr, 0) != 1) {
                ADD_FAILURE() << "the patch was not saved";
                return nullptr;
            }
        }
        userSounds = dataFolder + "/Soundsources/User";
        brastel::test::runCommand("rm -rf '" + userSounds + "'");
        brastel::test::makeFolders(userSounds);
        const std::string command = brastel::test::systemPython() + " '"
                                    + brastel::test::sourcePath("tests/gui/main/scripts/share_sources.py") + "' '"
                                    + userSounds + "' '" + kProject + "," + kSoloProject + "'";
        if (brastel::test::runCommand(command) != 0) {
            ADD_FAILURE() << command;
            return nullptr;
        }
        // No user library of an earlier test's data folder stays in the process's
        // database: neither the set-up's own session (a sound it imports is looked up
        // there) nor the editor's may find one.
        auto forgetOtherUserLibraries = [&] {
            std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
            if (dropUserLibraryElsewhere(SampleDatabaseWithSpigots::getInstance(), userSounds))
                return true;
            ADD_FAILURE() << "another data folder's user sound-source library holds sound sources";
            return false;
        };
        if (!forgetOtherUserLibraries())
            return nullptr;
        if (beforeSession)
            beforeSession();
        DadudOzuduv::releaseSearchIndexes();
        if (!forgetOtherUserLibraries())
            return nullptr;
        session = std::make_unique<producteditor::Session>();
        if (!session->open())
            return nullptr;
        // The user library's index is built anew from the instrument files now there.
        {
            std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
            SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();
            database->addLibraryFolder(userSounds.c_str());
            Index* instruments = database->getInstrumentIndex();
            LibraryIndex* user = nullptr;
            if (!instruments->findLibrary(SimpleString("User"), nullptr, &user) || !user) {
                ADD_FAILURE() << "no user sound-source library";
                return nullptr;
            }
            instruments->rebuildLibraryIndex(user);
        }
        BrowserPane* browser = producteditor::showPartZeroBrowser(*session);
        if (!browser || !GOPane::isShownInFrame(browser->projectMenu())) {
            ADD_FAILURE() << "part 0's browser is not shown";
            return nullptr;
        }
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
        return browser;
    }

    // "Share Project" > the project, chosen by clicks on the project menu; the
    // answers that follow the menu come from `answers`, queued after the menu's.
    void chooseShareProject(BrowserPane* browser, const char* project, const std::function<void()>& answers)
    {
        PopupMenu* menu = browser->projectMenu();
        const kit::Rect r = menu->frameRect();
        // The menu is filled as it opens: a first look, cancelled, then the
        // project's place in the sorted share submenu.
        responder.queueMenuCancel();
        session->driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        int position = -1;
        kit::MenuItem* entry = menu->getEntry(BrowserPane::kShareProjectEntry);
        ASSERT_NE(entry, nullptr);
        kit::OptionMenu* submenu = entry->getSubmenu();
        ASSERT_NE(submenu, nullptr);
        for (int i = 0; i < submenu->getNbEntries(); ++i)
            if (submenu->getEntry(i) && submenu->getEntry(i)->getTitle() == std::string(project))
                position = i;
        ASSERT_GE(position, 0) << "the share submenu does not list " << project;
        responder.queueMenuEntry(BrowserPane::kShareProjectEntry);
        responder.queueMenuEntry(position);
        answers();
        session->driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        session->idle(1);
    }

    // What the user was shown: panels as "title: message", the others by kind.
    std::vector<std::string> panelTexts() const
    {
        std::vector<std::string> out;
        for (const auto& request : responder.requests())
            out.push_back(request.kind == "panel" ? request.title + ": " + request.message
                                                  : request.kind + " " + request.title);
        return out;
    }
    bool saw(const std::string& text) const
    {
        for (const std::string& line : panelTexts())
            if (line == text)
                return true;
        return false;
    }

    MasterPane* window() { return dynamic_cast<MasterPane*>(session->window()); }

    // A copy of the item at `from` in the library's `kind` folder, named `file`, whose
    // first oscillator plays the untagged user sound source "Harp" (also written).
    std::string writeItemPlayingHarp(const std::string& from, const char* kind, const char* file)
    {
        const std::string out = dataFolder + "/Settings Library/" + kind + "/" + kLibrary + "/" + file;
        const std::string command = brastel::test::systemPython() + " '"
                                    + brastel::test::sourcePath("tests/gui/main/scripts/share_referencing_patch.py")
                                    + "' '" + from + "' '" + out + "' '" + userSounds + "' Harp";
        EXPECT_EQ(brastel::test::runCommand(command), 0) << command;
        return out;
    }

    // More files laid out after the library and the sound sources, before the
    // window opens over them.
    std::function<void()> beforeSession;
    PartEditorInstalled installed;
    std::unique_ptr<producteditor::Session> session;
    ActingResponder responder;
    std::string dataFolder;
    std::string multiPath;
    std::string patchPath;
    std::string userSounds;
};

TEST_F(ProductShareArchive, SharingAProjectFromTheBrowserPacksItsMultiAndUserSoundSources)
{
    BrowserPane* browser = open();
    ASSERT_NE(browser, nullptr);
    const std::string out = brastel::test::makeTempDir("shared");
    chooseShareProject(browser, kProject, [&] {
        responder.queueButton(0);                            // the copyright caution: Continue
        responder.queuePaths({out + "/Gig Night.brastel"});  // where the archive goes
        responder.queueButton(0);                            // the confirmation: Continue
    });
    if (HasFatalFailure())
        return;

    EXPECT_TRUE(saw(kGigConfirmation)) << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(saw("Notice: Soundsource Odd in library User is not formatted correctly.  Re-import this user "
                    "soundsource and try to share after re-importing."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(saw("Notice: Sound data is ready to share.")) << ::testing::PrintToString(panelTexts());
    const std::string archive = out + "/Gig Night.brastel";
    ASSERT_TRUE(pathExists((archive).c_str()));
    EXPECT_EQ(sharetest::checkArchive(archive, {"file:Multis/Song.mlt_brs=" + multiPath,
                                     "tree:Soundsources/Bell=" + userSounds + "/Bell",
                                     "tree:Soundsources/Choir=" + userSounds + "/Choir",
                                     "file:Patches/Lead.prt_brs=" + patchPath,
                                     "xml:Multis/Song.mlt_brs", "xml:Patches/Lead.prt_brs", "absent:Soundsources/Odd",
                                     "absent:library.dat", "absent:containsQuickShareData.dat"}),
              "");
    // The data folders of the sound sources travel inside their folders.
    EXPECT_EQ(sharetest::checkArchive(archive, {"file:Soundsources/Bell/Bell/AudioFiles/k60.wav=" + userSounds
                                     + "/Bell/Bell/AudioFiles/k60.wav"}),
              "");
    // Nothing of the build is left beside the archive.
    EXPECT_EQ(namesOnDisk(out), std::vector<std::string>{"Gig Night.brastel"});
}

TEST_F(ProductShareArchive, AProjectOfOneMultiAndTwoUserSoundSourcesAsksInTheSingularAndCopiesBoth)
{
    ASSERT_NE(open(), nullptr);
    const std::string stage = brastel::test::makeTempDir("solo") + "/Solo Set";
    responder.queueButton(0);
    EXPECT_EQ(window()->buildShareArchive(kSoloProject, stage.c_str(), 0, 0, 0), 1);
    EXPECT_TRUE(saw(kSoloConfirmation)) << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(saw("Notice: Sound data is ready to share."));
    // The staging folder itself is gone (the archive-aware check would see the archive).
    struct stat staged {};
    EXPECT_NE(::stat(stage.c_str(), &staged), 0);
    EXPECT_EQ(sharetest::checkArchive(stage + ".brastel", {"file:Multis/Song.mlt_brs=" + multiPath, "nofiles:Patches",
                                                "tree:Soundsources/Bell=" + userSounds + "/Bell",
                                                "tree:Soundsources/Choir=" + userSounds + "/Choir",
                                                "absent:Soundsources/Odd", "absent:library.dat"}),
              "");
}

TEST_F(ProductShareArchive, AQuickSharePackageIsBuiltSilentlyWithItsMarker)
{
    ASSERT_NE(open(), nullptr);
    const std::string stage = brastel::test::makeTempDir("quick") + "/Session";
    const size_t before = responder.requests().size();
    EXPECT_EQ(window()->buildShareArchive(kSoloProject, stage.c_str(), 0, 1, 1), 1);
    // Silent: no question and no final notice; only the misnamed source is reported.
    ASSERT_EQ(responder.requests().size(), before + 1) << ::testing::PrintToString(panelTexts());
    EXPECT_EQ(sharetest::checkArchive(stage + ".brastel", {"empty:containsQuickShareData.dat", "absent:library.dat",
                                                "file:Multis/Song.mlt_brs=" + multiPath,
                                                "tree:Soundsources/Bell=" + userSounds + "/Bell"}),
              "");
}

TEST_F(ProductShareArchive, CancelAtTheQuestionLeavesNeitherArchiveNorStagingFolder)
{
    BrowserPane* browser = open();
    ASSERT_NE(browser, nullptr);
    const std::string out = brastel::test::makeTempDir("cancelled");
    chooseShareProject(browser, kProject, [&] {
        responder.queueButton(0);
        responder.queuePaths({out + "/Gig.brastel"});
        responder.queueButton(1);  // the confirmation: Cancel
    });
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(saw(kGigConfirmation)) << ::testing::PrintToString(panelTexts());
    EXPECT_FALSE(saw("Notice: Sound data is ready to share."));
    EXPECT_EQ(namesOnDisk(out), std::vector<std::string>{});
}

TEST_F(ProductShareArchive, NothingToShareIsSaidAndWritesNoArchive)
{
    ASSERT_NE(open(), nullptr);
    const std::string stage = brastel::test::makeTempDir("nothing") + "/Empty";
    EXPECT_EQ(window()->buildShareArchive("No Such Project", stage.c_str(), 0, 0, 0), 0);
    EXPECT_TRUE(saw("Notice: There are no patches or sounds available for sharing.  Only user-audio soundsources "
                    "can be shared (Quillmont soundsources cannot be shared)."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_FALSE(pathExists((stage + ".brastel").c_str()));
    EXPECT_FALSE(pathExists(stage.c_str()));
}

TEST_F(ProductShareArchive, ASecondRequestDuringTheQuestionIsTurnedAwayAsBusy)
{
    ASSERT_NE(open(), nullptr);
    const std::string folder = brastel::test::makeTempDir("busy");
    std::int32_t inner = -1;
    responder.questionPrefix = "The sound data contains";
    responder.duringQuestion = [&] {
        inner = window()->buildShareArchive(kSoloProject, (folder + "/Inner").c_str(), 0, 0, 0);
    };
    responder.queueButton(0);
    EXPECT_EQ(window()->buildShareArchive(kSoloProject, (folder + "/Outer").c_str(), 0, 0, 0), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(saw("Notice: Sound data is already being shared or installed.  Try again when it has finished."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(pathExists((folder + "/Outer.brastel").c_str()));
    EXPECT_FALSE(pathExists((folder + "/Inner.brastel").c_str()));
    // With the first build done, the lock is free again.
    responder.queueButton(0);
    EXPECT_EQ(window()->buildShareArchive(kSoloProject, (folder + "/Again").c_str(), 0, 1, 0), 1);
}

TEST_F(ProductShareArchive, ACopyThatFailsEndsWithAnErrorAndNoArchive)
{
    ASSERT_NE(open(), nullptr);
    // The multi's file goes after the index listed it.
    ASSERT_EQ(brastel::test::runCommand("rm -f '" + multiPath + "'"), 0);
    const std::string stage = brastel::test::makeTempDir("failing") + "/Broken";
    responder.queueButton(0);
    EXPECT_EQ(window()->buildShareArchive(kSoloProject, stage.c_str(), 0, 0, 0), 0);
    EXPECT_TRUE(saw("Notice: Sound data could not be shared: 1 file could not be copied."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_FALSE(saw("Notice: Sound data is ready to share."));
    EXPECT_FALSE(pathExists((stage + ".brastel").c_str()));
    EXPECT_FALSE(pathExists((stage + ".db").c_str()));
    EXPECT_FALSE(pathExists(stage.c_str()));
}

TEST_F(ProductShareArchive, PublishingALibraryPacksItsFoldersAndRefusesANameThatExists)
{
    ASSERT_NE(open(), nullptr);
    std::vector<std::string> names;
    window()->listLibraryNames(0, names);
    int choice = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == kLibrary)
            choice = static_cast<int>(i);
    ASSERT_GE(choice, 0) << ::testing::PrintToString(names);
    const std::string out = brastel::test::makeTempDir("published");
    responder.queueButton(0);                        // the copyright caution
    responder.queuePaths({out + "/My Lib.brastel"});  // where it goes
    responder.queueButton(0);                        // the confirmation
    window()->publishLibrary(choice);
    EXPECT_TRUE(saw("Notice: The library contains 1 multi, 1 patch.  Click 'Continue' to proceed with publication."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(saw("Notice: Library has been published.")) << ::testing::PrintToString(panelTexts());
    const std::string archive = out + "/My Lib.brastel";
    ASSERT_TRUE(pathExists(archive.c_str()));
    EXPECT_EQ(sharetest::checkArchive(archive, {"empty:library.dat",
                                     "tree:Multis=" + dataFolder + "/Settings Library/Multis/" + kLibrary,
                                     "tree:Patches=" + dataFolder + "/Settings Library/Patches/" + kLibrary,
                                     "absent:containsQuickShareData.dat"}),
              "");

    // The same name again: refused, and the archive there is left as it was.
    const std::string before = brastel::test::readFileBytes(archive);
    const size_t asked = responder.requests().size();
    responder.queueButton(0);
    responder.queuePaths({out + "/My Lib.brastel"});
    window()->publishLibrary(choice);
    EXPECT_TRUE(saw("Notice: Library file/folder already exists. Delete it or choose a new name."));
    EXPECT_EQ(responder.requests().size(), asked + 3);  // caution, chooser, refusal
    EXPECT_EQ(brastel::test::readFileBytes(archive), before);
}

// The whole round through the window's command menu: with Control held, "Publish
// Library" > "Mine" writes the archive; the install command then brings the
// published library back under the archive's name, file for file.
TEST_F(ProductShareArchive, PublishingFromTheCommandMenuWithControlAndInstallingItBackByTheInstallCommand)
{
    ASSERT_NE(open(), nullptr);
    // The top strip's command menu is on the window's own pages, not on a part's.
    window()->showMainPage(ProductMasterPane::kMultiPage);
    session->idle(1);
    PopupMenu* menu = window()->commandMenu(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(menu));
    std::vector<std::string> names;
    window()->listLibraryNames(0, names);
    const auto at = std::find(names.begin(), names.end(), std::string(kLibrary));
    ASSERT_NE(at, names.end()) << ::testing::PrintToString(names);
    const kit::Rect r = menu->frameRect();
    auto clickMenu = [&](std::int32_t buttons) {
        session->driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2, buttons);
        session->idle(1);
    };
    auto titled = [](kit::OptionMenu* in, const std::string& title) {
        for (int i = 0; in && i < in->getNbEntries(); ++i)
            if (in->getEntry(i) && in->getEntry(i)->getTitle() == title)
                return i;
        return -1;
    };
    // A first look with Control held adds the publish submenu; the choice follows.
    responder.queueMenuCancel();
    clickMenu(kit::kLButton | kit::kControl);
    const int publishAt = titled(menu, "Publish Library");
    ASSERT_GE(publishAt, 0) << ::testing::PrintToString(panelTexts());
    const std::string out = brastel::test::makeTempDir("menu-published");
    const std::string archive = out + "/" + kInstalledLibrary + ".brastel";
    responder.queueMenuEntry(publishAt);
    responder.queueMenuEntry(static_cast<int>(at - names.begin()));
    responder.queueButton(0);            // the copyright caution
    responder.queuePaths({archive});     // where it goes
    responder.queueButton(0);            // the confirmation
    clickMenu(kit::kLButton | kit::kControl);
    EXPECT_TRUE(saw("Notice: Library has been published.")) << ::testing::PrintToString(panelTexts());
    ASSERT_TRUE(pathExists(archive.c_str()));
    const std::string multis = dataFolder + "/Settings Library/Multis/";
    const std::string patches = dataFolder + "/Settings Library/Patches/";
    EXPECT_EQ(sharetest::checkArchive(archive, {"empty:library.dat", "tree:Multis=" + multis + kLibrary,
                                     "tree:Patches=" + patches + kLibrary, "file:Multis/Song.mlt_brs=" + multiPath,
                                     "xml:Patches/Lead.prt_brs", "absent:Soundsources"}),
              "");

    // The install command (without Control) takes the archive back in.
    responder.queueMenuCancel();
    clickMenu(kit::kLButton);
    const int installAt = window()->findMenuEntryOfCommand(menu, 41);
    ASSERT_GE(installAt, 0);
    const size_t before = responder.requests().size();
    responder.queueMenuEntry(installAt);
    responder.queueButton(0);          // the install caution
    responder.queuePaths({archive});   // the package
    responder.queueButton(0);          // Install?: OK
    responder.queueButton(0);          // the report
    clickMenu(kit::kLButton);
    std::vector<std::string> shown;
    for (size_t i = before; i < responder.requests().size(); ++i)
        if (responder.requests()[i].kind == "panel")
            shown.push_back(responder.requests()[i].title);
    EXPECT_EQ(shown, (std::vector<std::string>{"Caution", "Install?", "Success"}))
        << ::testing::PrintToString(panelTexts());
    // The items come back byte for byte (the index files are rebuilt for the new
    // library's name, so they are not compared).
    const std::string multiBack = multis + kInstalledLibrary + "/Song.mlt_brs";
    const std::string patchBack = patches + kInstalledLibrary + "/Lead.prt_brs";
    EXPECT_EQ(sharetest::checkArchive(archive, {"file:Multis/Song.mlt_brs=" + multiBack, "file:Patches/Lead.prt_brs=" + patchBack}),
              "");
    EXPECT_EQ(brastel::test::readFileBytes(multiBack), brastel::test::readFileBytes(multiPath));
    EXPECT_EQ(brastel::test::readFileBytes(patchBack), brastel::test::readFileBytes(patchPath));
}

// A patch of the project plays a user sound source that is not itself tagged with
// the project: the share finds it through the patch's oscillator and packs it.
TEST_F(ProductShareArchive, AUserSoundSourceReachedOnlyThroughAPatchOfTheProjectTravelsWithIt)
{
    std::string padPath;
    beforeSession = [&] { padPath = writeItemPlayingHarp(patchPath, "Patches", "Pad.prt_brs"); };
    ASSERT_NE(open(), nullptr);
    const std::string stage = brastel::test::makeTempDir("through-patch") + "/Gig Pad";
    responder.queueButton(0);
    EXPECT_EQ(window()->buildShareArchive(kProject, stage.c_str(), 0, 0, 0), 1);
    EXPECT_TRUE(saw("Notice: The sound data contains 1 multi, 2 patches.  Click 'Continue' to proceed with sharing."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(saw("Notice: Sound data is ready to share.")) << ::testing::PrintToString(panelTexts());
    EXPECT_EQ(sharetest::checkArchive(stage + ".brastel", {"file:Patches/Pad.prt_brs=" + padPath, "xml:Patches/Pad.prt_brs",
                                                "tree:Soundsources/Harp=" + userSounds + "/Harp",
                                                "tree:Soundsources/Bell=" + userSounds + "/Bell",
                                                "absent:Soundsources/Odd"}),
              "");
}

// "Share Sounds" from the window's command menu over the multis marked in the multi
// browser: the multis the product saved travel byte for byte, and the user sound
// source the second one plays (a tone dropped on layer A, imported by the product,
// its data packed) travels with its files, its data unpacked. No temporary project
// is left on the items afterwards.
TEST_F(ProductShareArchive, ShareSoundsFromTheCommandMenuPacksTheMarkedMultisAndTheirUserSoundSource)
{
    // The musician's own tone, dropped on part 0's layer A, plays in a multi that the
    // product's master saves into the library.
    const char* const harpName = "Harp_A3";
    std::string harpSong;
    std::string tone;
    std::string harp;
    beforeSession = [&] {
        producteditor::Session writer;
        PartEditor* editor = writer.open() ? productusersound::showLayerA(writer) : nullptr;
        ASSERT_NE(editor, nullptr);
        writer.host.startPlaying(44100.0f, 512);
        productusersound::openSubLayersOfLayerA(writer);
        tone = productusersound::dropToneOnLayerA(writer, editor, brastel::test::makeTempDir("harp"), harpName, 220.0,
                                                  57);
        harp = productusersound::importedSoundFolder(harpName);
        harpSong = dataFolder + "/Settings Library/Multis/" + kLibrary + "/Harp Song.mlt_brs";
        EXPECT_FALSE(tone.empty());
        EXPECT_TRUE(writer.master->saveMulti(harpSong.c_str(), nullptr, 1));
    };
    ASSERT_NE(open(), nullptr);
    ASSERT_FALSE(tone.empty());
    auto* product = dynamic_cast<ProductMasterPane*>(session->window());
    ASSERT_NE(product, nullptr);
    product->showMainPage(ProductMasterPane::kMultiBrowserPage);
    session->idle(2);
    MultiBrowserPane* browser = product->multiBrowser();
    ASSERT_NE(browser, nullptr);
    TextList* list = browser->itemList()->getList();
    // The musician marks the two multis with Shift-clicks on their rows; a marking
    // click does not load the multi or move the selection.
    const std::int32_t selectedBefore = list->getSelectedIndex();
    for (const char* name : {"Song", "Harp Song"}) {
        const int line = list->indexOf(name);
        ASSERT_GE(line, 0) << name;
        const kit::Rect r = list->getViewSize();
        const double y = r.top + 2 + (line - list->getTopLine() + 0.5) * list->getLineHeight();
        const kit::Point at = list->localToFrame(kit::Point(r.left + 30, y));
        session->driver->click(at.x, at.y, kit::kLButton | kit::kShift);
        session->idle(1);
    }
    EXPECT_EQ(list->getSelectedIndex(), selectedBefore);
    EXPECT_EQ(browser->markedNames().count(), 2);
    EXPECT_GE(browser->markedNames().indexOf("Song"), 0);
    EXPECT_GE(browser->markedNames().indexOf("Harp Song"), 0);

    PopupMenu* menu = window()->commandMenu(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(menu));
    const int shareAt = window()->findMenuEntryOfCommand(menu, 40);
    ASSERT_GE(shareAt, 0);
    const std::string out = brastel::test::makeTempDir("share-sounds");
    const std::string archive = out + "/Marked.brastel";
    responder.queueMenuEntry(shareAt);
    responder.queueButton(0);          // the copyright caution
    responder.queuePaths({archive});   // where it goes
    responder.queueButton(0);          // the confirmation
    const kit::Rect r = menu->frameRect();
    session->driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    session->idle(1);
    EXPECT_TRUE(saw("Notice: The sound data contains 2 multis, 0 patch.  Click 'Continue' to proceed with sharing."))
        << ::testing::PrintToString(panelTexts());
    EXPECT_TRUE(saw("Notice: Sound data is ready to share.")) << ::testing::PrintToString(panelTexts());
    ASSERT_TRUE(pathExists(archive.c_str()));
    EXPECT_EQ(sharetest::checkArchive(archive, {"file:Multis/Song.mlt_brs=" + multiPath,
                                     "file:Multis/Harp Song.mlt_brs=" + harpSong, "xml:Multis/Song.mlt_brs",
                                     "file:Soundsources/Harp_A3/Harp_A3.zmap=" + harp + "/Harp_A3.zmap",
                                     "packed:Soundsources/Harp_A3/Harp_A3=" + harp + "/Harp_A3.db",
                                     "file:Soundsources/Harp_A3/Harp_A3/Harp_A3.wav=" + tone,
                                     "absent:Soundsources/Bell", "nofiles:Patches"}),
              "");
    // A finished share empties the marks.
    EXPECT_EQ(browser->markedNames().count(), 0);
    // No item keeps the temporary project the share gave the marked multis.
    for (const char* name : {"Song", "Harp Song"}) {
        LibraryItemRef item;
        item.setName(name);
        item.library.assign(kLibrary);
        ASSERT_TRUE(DadudOzuduv::multiIndex()->lookupItem(item, 1, nullptr)) << name;
        for (int i = 0; i < item.attributes.count(); ++i)
            EXPECT_NE(std::string(item.attributes.valueAt(i)).rfind("ProjectTemp", 0), 0u) << name;
    }
}

} // namespace
