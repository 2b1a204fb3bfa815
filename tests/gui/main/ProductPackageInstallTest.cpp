// Package install from the product's own editor: the plug-in started by the test host
// through its entry point, the editor opened headless, ".brastel" packages written by
// an independent python writer of the packed-folder format (library, sharing,
// quick-share, empty, mixed and hostile ones) dropped on the frame at a window
// position. The questions and reports are read from the scripted user; the installed
// tree is compared with python's own reading of the package; the installed multi is
// opened in the product's master.
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "FileReader.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "PackageInstall.h"
#include "PartEditorInstalled.h"
#include "ListPane.h"
#include "PartEditorInterface.h"
#include "PreferenceStore.h"
#include "ProductEditorSupport.h"
#include "ProductLibraryCleanup.h"
#include "ProductMasterPane.h"
#include "SampleDatabaseWithSpigots.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace packageinstalltest {

const char* const kPatchName = "Package Lead";

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class ProductPackageInstall : public ::testing::Test {
protected:
    ~ProductPackageInstall() override
    {
        kit::setModalResponder(nullptr);
        session.reset();
        if (dataFolder.empty())
            return;
        std::string command = "rm -rf";
        for (const std::string& name : installedNames)
            for (const std::string& place :
                 {"/Settings Library/Patches/", "/Settings Library/Multis/", "/Settings Library/Patches/Sharing/",
                  "/Settings Library/Multis/Sharing/", "/Soundsources/User/"})
                command += " '" + dataFolder + place + name + "'";
        command += " '" + dataFolder + "/Settings Library/Presets/Effects/Warm.fxp_qdx' '" + dataFolder
                   + "/Settings Library/Presets/MIDI Learn/Pads.midiLrn'";
        brastel::test::runCommand(command);
        productlibraries::forgetChangedLibraries();
    }

    // A patch and a multi whose part 1 holds it, saved by the product's own engines;
    // then the editor opened afresh, with the scripted user answering.
    bool open()
    {
        work = brastel::test::makeTempDir("packages");
        {
            producteditor::Session writer;
            if (!writer.open())
                return false;
            SimpleString data;
            writer.master->getDataFolder(data);
            dataFolder = data.text();
            auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
            if (part)
                part->setPatchNameOnly(kPatchName);
            patchPath = work + "/" + kPatchName + ".prt_brs";
            AttributeList tags;
            tags.fromString("Type=Lead;", true);
            if (!part || part->savePatchFile(patchPath.c_str(), &tags, nullptr, 0) != 1) {
                ADD_FAILURE() << "the patch was not saved";
                return false;
            }
            multiPath = work + "/Song.mlt_brs";
            if (!writer.master->saveMulti(multiPath.c_str(), nullptr, 0)) {
                ADD_FAILURE() << "the multi was not saved";
                return false;
            }
        }
        DadudOzuduv::releaseSearchIndexes();
        session = std::make_unique<producteditor::Session>();
        if (!session->open())
            return false;
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        return true;
    }

    // A package written by the python writer; its name is remembered for the cleanup.
    std::string makePackage(const std::string& kind, const std::string& name,
                            const std::vector<std::string>& items = {})
    {
        installedNames.push_back(name);
        const std::string out = work + "/" + name + ".brastel";
        std::string command = brastel::test::systemPython() + " '"
                              + brastel::test::sourcePath("tests/gui/main/scripts/package_files.py") + "' make "
                              + kind + " '" + out + "'";
        for (const std::string& item : items)
            command += " '" + item + "'";
        std::string output;
        EXPECT_EQ(brastel::test::runCommand(command + " 2>&1", &output), 0) << output;
        return out;
    }
    std::vector<std::string> libraryItems() const
    {
        return {std::string(kPatchName) + ".prt_brs=" + patchPath, "Song.mlt_brs=" + multiPath};
    }

    // python's verdict on an installed folder (or packed archive) against the package.
    static std::string check(const char* mode, const std::string& archive, const std::string& prefix,
                             const std::string& installed)
    {
        std::string out;
        const int status = brastel::test::runCommand(
            brastel::test::systemPython() + " '" + brastel::test::sourcePath("tests/gui/main/scripts/package_files.py")
                + "' " + mode + " '" + archive + "' '" + prefix + "' '" + installed + "' 2>&1",
            &out);
        return status == 0 ? std::string() : (out.empty() ? "checker failed" : out);
    }

    bool drop(const std::vector<std::string>& paths, kit::DragItem::Kind kind = kit::DragItem::File)
    {
        kit::DragItems items;
        for (const std::string& path : paths)
            items.push_back({kind, path});
        // Over the patch browser beside the part page, which leaves file drops to the window.
        return session->driver->drop(140, 400, items);
    }

    // Drops the files, each of the next `answers` panels answered with `button`;
    // the panels shown meanwhile.
    std::vector<std::string> dropAnswering(const std::vector<std::string>& paths, int answers, int button = 0,
                                           kit::DragItem::Kind kind = kit::DragItem::File)
    {
        const size_t before = user.requests().size();
        for (int i = 0; i < answers; ++i)
            user.queueButton(button);
        // The window's background image takes every drop: what happened shows in
        // the panels.
        drop(paths, kind);
        return panelsSince(before);
    }

    // Panels shown since `from`, as "title: message". The notice the window posts as
    // it opens over the test data folder, shown by a later idle tick, is left out.
    std::vector<std::string> panelsSince(size_t from) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < user.requests().size(); ++i)
            if (user.requests()[i].kind == "panel" && user.requests()[i].message != "MORVA folder is not writable.")
                out.push_back(user.requests()[i].title + ": " + user.requests()[i].message);
        return out;
    }

    std::string patchLibraries(const std::string& kind) const { return dataFolder + "/Settings Library/" + kind; }

    BrowserPane* shownPatchBrowser()
    {
        const int page = session->window()->shownMainPage();
        PartEditorInterface* pane = page >= 0 && page < 8 ? session->window()->getPartPane(page) : nullptr;
        return pane ? dynamic_cast<BrowserPane*>(pane->patchBrowser()) : nullptr;
    }

    std::string partPatchName(int part)
    {
        SimpleString name;
        if (auto* engine = dynamic_cast<SynthEngine*>(session->master->part(part)))
            engine->getPatchNameOnly(name);
        return name.text();
    }

    PartEditorInstalled installed;
    std::unique_ptr<producteditor::Session> session;
    kit::ScriptedResponder user;
    std::string work;
    std::string dataFolder;
    std::string patchPath;
    std::string multiPath;
    std::vector<std::string> installedNames;
};

// With "library.dat" the patches become a library named after the package; without
// it they go to the package's folder in "Sharing". Either way the part page's patch
// browser shows the library chosen, and the installed multi opened in the master
// gives part 1 the package's patch.
TEST_F(ProductPackageInstall, PatchesBecomeANewLibraryOrGoToSharingAndTheBrowserShowsThatLibrary)
{
    ASSERT_TRUE(open());
    const struct {
        const char* kind;
        const char* name;
        const char* report;
        const char* folder;   // below each kind's library root
        const char* library;  // the index library and the browser's library column
    } cases[] = {
        {"library", "Night Pads",
         "Success: The data has been installed and is ready to use.  'Night Pads' Multi Library was created.  "
         "'Night Pads' Patch Library was created.  ",
         "Night Pads", "Night Pads"},
        {"sharing", "From Ann",
         "Success: The data has been installed and is ready to use.  Multis are in the 'Sharing' Directory.  "
         "Patches are in the 'Sharing' Directory.  ",
         "Sharing/From Ann", "Sharing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = makePackage(c.kind, c.name, libraryItems());
        // Install?: OK, then the report.
        EXPECT_EQ(dropAnswering({package}, 2),
                  (std::vector<std::string>{"Install?: This package (" + std::string(c.name)
                                                + ") contains 1 multi, 1 patch.  Do you wish to install these?",
                                            c.report}));
        session->idle(1);
        for (const char* kind : {"Patches", "Multis"})
            EXPECT_EQ(check("check", package, kind, patchLibraries(kind) + "/" + c.folder), "") << kind;
        // Only the one place: a library package leaves "Sharing" alone and the other way round.
        const std::string other = std::string(c.kind) == "library" ? "/Sharing/" : "/";
        EXPECT_FALSE(exists(patchLibraries("Patches") + other + c.name));

        Index* patches = session->window()->getPatchSearchIndex();
        ASSERT_NE(patches, nullptr);
        SimpleString found;
        EXPECT_TRUE(patches->findEntryInLibrary(SimpleString(c.library), SimpleString(kPatchName), found));
        const int page = session->window()->shownMainPage();
        EXPECT_GE(page, 0);
        EXPECT_LT(page, 8);
        BrowserPane* browser = shownPatchBrowser();
        ASSERT_NE(browser, nullptr);
        SimpleString chosen;
        browser->directoryChoice(chosen);
        EXPECT_STREQ(chosen.text(), c.library);
        // In "Sharing" the next column narrows it to the package's own folder.
        if (std::string(c.library) == "Sharing") {
            ASSERT_NE(browser->levelList(1), nullptr);
            StringList next;
            browser->levelList(1)->getSelection(next);
            ASSERT_EQ(next.count(), 1);
            EXPECT_STREQ(next.textAt(0), c.name);
        }
    }

    EXPECT_NE(partPatchName(0), kPatchName);
    ASSERT_TRUE(session->master->openMultiFile((patchLibraries("Multis") + "/Sharing/From Ann/Song.mlt_brs").c_str()));
    session->idle(2);
    EXPECT_EQ(partPatchName(0), kPatchName);
}

TEST_F(ProductPackageInstall, ALibraryThatTheProductPublishedInstallsBackAsTheSameLibrary)
{
    ASSERT_TRUE(open());
    const std::string name = "Round Trip";
    installedNames.push_back(name);
    for (const char* kind : {"Patches", "Multis"})
        brastel::test::makeFolders(patchLibraries(kind) + "/" + name);
    const std::string patchFile = std::string(kPatchName) + ".prt_brs";
    ASSERT_TRUE(brastel::test::writeFileBytes(patchLibraries("Patches") + "/" + name + "/" + patchFile,
                                              brastel::test::readFileBytes(patchPath)));
    ASSERT_TRUE(brastel::test::writeFileBytes(patchLibraries("Multis") + "/" + name + "/Song.mlt_brs",
                                              brastel::test::readFileBytes(multiPath)));
    // Published silently by the window's own builder, then the library is gone.
    const std::string staging = work + "/" + name;
    ASSERT_EQ(session->window()->buildShareArchive(name.c_str(), staging.c_str(), 1, 1, 0), 1);
    brastel::test::runCommand("rm -rf '" + patchLibraries("Patches") + "/" + name + "' '" + patchLibraries("Multis")
                              + "/" + name + "'");

    const std::vector<std::string> shown = dropAnswering({staging + ".brastel"}, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Install?: This package (Round Trip) contains 1 multi, 1 patch.  Do you wish to install these?");
    EXPECT_EQ(shown[1].rfind("Success: The data has been installed and is ready to use.  'Round Trip' Multi Library", 0),
              0u)
        << shown[1];
    EXPECT_EQ(brastel::test::readFileBytes(patchLibraries("Patches") + "/" + name + "/" + patchFile),
              brastel::test::readFileBytes(patchPath));
    EXPECT_EQ(brastel::test::readFileBytes(patchLibraries("Multis") + "/" + name + "/Song.mlt_brs"),
              brastel::test::readFileBytes(multiPath));
}

TEST_F(ProductPackageInstall, AQuickSharePackageListsNoCountsAsksToOverwriteAndLoadsItsMulti)
{
    ASSERT_TRUE(open());
    const std::string package = makePackage("quickshare", "Take 3", {"Song.mlt_brs=" + multiPath});
    EXPECT_NE(partPatchName(0), kPatchName);

    // Cancel first: nothing changes.
    const std::string question =
        "Install?: This package (Take 3) contains data saved from a Standalone host recording session.\n\n"
        "Loading the data will overwrite any patches you currently have loaded in Brastel. Do you want to proceed?";
    EXPECT_EQ(dropAnswering({package}, 1, 1), std::vector<std::string>{question});
    EXPECT_NE(partPatchName(0), kPatchName);

    EXPECT_EQ(dropAnswering({package}, 1), std::vector<std::string>{question});
    session->idle(2);
    EXPECT_EQ(partPatchName(0), kPatchName);
    // Nothing of a quick share goes into the libraries.
    EXPECT_FALSE(exists(patchLibraries("Multis") + "/Sharing/Take 3"));
    EXPECT_FALSE(exists(patchLibraries("Multis") + "/Take 3"));
}

TEST_F(ProductPackageInstall, CountsSoundSourcesPresetsAndTemplatesAndPacksTheInstalledSoundSources)
{
    ASSERT_TRUE(open());
    const std::string package = makePackage("counts", "Mixed");
    const std::vector<std::string> shown = dropAnswering({package}, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Install?: This package (Mixed) contains 2 multis, 3 soundsources, 1 preset, 1 MIDI learn "
                        "template.  Do you wish to install these?");
    EXPECT_EQ(shown[1], "Success: The data has been installed and is ready to use.  Multis are in the 'Sharing' "
                        "Directory.  Soundsources are in the 'User' Directory, within the Mixed Category.");
    EXPECT_EQ(check("check", package, "Multis", patchLibraries("Multis") + "/Sharing/Mixed"), "");
    // Each sound source's data folder is packed: the archive holds every file, and the
    // unpacked folder is gone.
    const std::string sounds = dataFolder + "/Soundsources/User/Mixed";
    for (const char* name : {"Bell", "Choir", "Drone"}) {
        const std::string data = sounds + "/" + name + "/" + name;
        EXPECT_FALSE(exists(data)) << data;
        EXPECT_EQ(check("packed", package, std::string("Soundsources/") + name + "/" + name, data + ".db"), "");
    }
    EXPECT_TRUE(exists(dataFolder + "/Settings Library/Presets/Effects/Warm.fxp_qdx"));
    EXPECT_TRUE(exists(dataFolder + "/Settings Library/Presets/MIDI Learn/Pads.midiLrn"));
}

TEST_F(ProductPackageInstall, EmptyAndFactoryPackagesInstallNothingAndNeverReportSuccess)
{
    ASSERT_TRUE(open());
    const std::string empty = makePackage("empty", "Nothing");
    EXPECT_EQ(dropAnswering({empty}, 1), std::vector<std::string>{"Notice: This package does not contain any files"});

    const std::string factory = makePackage("library", "Factory", libraryItems());
    const std::vector<std::string> shown = dropAnswering({factory}, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Notice: The package (Factory) was not installed completely.  A package named 'Factory' "
                        "cannot be installed; nothing was installed.  ");
    EXPECT_FALSE(exists(patchLibraries("Patches") + "/Factory/" + kPatchName + ".prt_brs"));
}

// A package with one way out of its install folder (an entry named "..", an
// absolute name, a link file with an absolute target or one climbing out) is
// refused whole before any question: one notice naming the entries, and nothing
// written anywhere. A link file that stays inside comes along and leads to its patch.
TEST_F(ProductPackageInstall, APackageWithAWayOutIsRefusedWholeAndAnInsideLinkComesAlong)
{
    ASSERT_TRUE(open());
    const std::string sharing = patchLibraries("Patches") + "/Sharing";
    const struct {
        const char* kind;
        const char* name;
        std::vector<std::string> named;  // entries the notice names
    } refused[] = {
        {"hostile", "Trojan", {"Patches/Linked.prt_brs", "Escaped.prt_brs", "Absolute.prt_brs"}},
        {"abslink", "Absolute", {"Patches/Alias.prt_brs"}},
        {"leavinglink", "Leaving", {"Patches/Alias.prt_brs"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.kind);
        const std::string package = makePackage(c.kind, c.name, libraryItems());
        const std::vector<std::string> shown = dropAnswering({package}, 1);
        ASSERT_EQ(shown.size(), 1u) << "no question is asked";
        EXPECT_EQ(shown[0].rfind(std::string("Notice: The package (") + c.name + ") was not installed: ", 0), 0u)
            << shown[0];
        EXPECT_NE(shown[0].find("Nothing was installed."), std::string::npos) << shown[0];
        for (const std::string& entry : c.named)
            EXPECT_NE(shown[0].find(entry), std::string::npos) << entry << " in " << shown[0];
        EXPECT_FALSE(exists(sharing + "/" + c.name));
        EXPECT_FALSE(exists(patchLibraries("Multis") + "/Sharing/" + c.name));
    }
    EXPECT_FALSE(exists(sharing + "/Escaped.prt_brs"));
    EXPECT_FALSE(exists(patchLibraries("Patches") + "/Climbed.prt_brs"));
    EXPECT_FALSE(exists("/tmp/Absolute.prt_brs"));
    std::string listing;
    brastel::test::runCommand(brastel::test::systemPython() + " '"
                                  + brastel::test::sourcePath("tests/gui/main/scripts/package_files.py")
                                  + "' outside '" + dataFolder + "'",
                              &listing);
    for (const char* name : {"Escaped", "Climbed", "Absolute", "Trojan", "Leaving", "hostname"})
        EXPECT_EQ(listing.find(name), std::string::npos) << name << " in " << listing;

    // The link that stays inside: installed as it is, python's reading of the
    // package matches the install, and following it reaches the installed patch.
    const std::string package = makePackage("goodlink", "Linked", libraryItems());
    const std::vector<std::string> shown = dropAnswering({package}, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].rfind("Success: The data has been installed", 0), 0u) << shown[1];
    EXPECT_EQ(check("check", package, "Patches", sharing + "/Linked"), "");
    SimpleString target;
    ASSERT_TRUE(followLinkFiles((sharing + "/Linked/Alias.prt_brs").c_str(), target));
    EXPECT_EQ(std::string(target.text()), sharing + "/Linked/" + kPatchName + ".prt_brs");
}

TEST_F(ProductPackageInstall, OnlyTheExactExtensionInstallsAndEachOfTwoPackagesAsksItsOwnQuestions)
{
    ASSERT_TRUE(open());
    const std::string upper = work + "/Loud.BRASTEL";
    ASSERT_TRUE(brastel::test::writeFileBytes(upper, "x"));
    const std::string text = work + "/notes.txt";
    ASSERT_TRUE(brastel::test::writeFileBytes(text, "x"));
    const std::string folder = work + "/Folder.brastel.d";
    brastel::test::makeFolders(folder);
    struct Case {
        std::vector<std::string> paths;
        kit::DragItem::Kind kind;
    } cases[] = {{{upper}, kit::DragItem::File}, {{text}, kit::DragItem::File}, {{folder}, kit::DragItem::File},
                 {{work}, kit::DragItem::Text}};
    for (const Case& c : cases) {
        EXPECT_EQ(dropAnswering(c.paths, 1, 0, c.kind),
                  std::vector<std::string>{"Notice: Dropping files of this kind is not supported"})
            << c.paths[0];
    }

    // The hook itself answers that nothing was installed.
    {
        const size_t before = user.requests().size();
        user.queueButton(0);
        EXPECT_FALSE(MasterPane::onFilesDropped({{kit::DragItem::File, text}}, session->frame(), kit::Point(600, 400)));
        EXPECT_EQ(panelsSince(before), std::vector<std::string>{"Notice: Dropping files of this kind is not supported"});
    }

    const std::string first = makePackage("library", "First", libraryItems());
    const std::string second = makePackage("sharing", "Second", libraryItems());
    const std::vector<std::string> shown = dropAnswering({first, text, second}, 4);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].rfind("Install?: This package (First) contains", 0), 0u);
    EXPECT_EQ(shown[1].rfind("Success:", 0), 0u);
    EXPECT_EQ(shown[2].rfind("Install?: This package (Second) contains", 0), 0u);
    EXPECT_EQ(shown[3].rfind("Success:", 0), 0u);
    EXPECT_TRUE(exists(patchLibraries("Patches") + "/First/" + kPatchName + ".prt_brs"));
    EXPECT_TRUE(exists(patchLibraries("Patches") + "/Sharing/Second/" + kPatchName + ".prt_brs"));
}

TEST_F(ProductPackageInstall, TheInstallCommandAsksTheCautionThenInstallsTheChosenPackageAndKeepsItsFolder)
{
    ASSERT_TRUE(open());
    const std::string package = makePackage("sharing", "Chosen", libraryItems());
    // A Cancel at the caution asks nothing more.
    size_t before = user.requests().size();
    user.queueButton(1);
    session->window()->addSounds();
    ASSERT_EQ(user.requests().size(), before + 1);
    EXPECT_EQ(user.requests().back().title, "Caution");

    before = user.requests().size();
    user.queueButton(0);          // the caution: Continue
    user.queuePaths({package});   // the chosen package
    user.queueButton(0);          // Install?: OK
    user.queueButton(0);          // the report
    session->window()->addSounds();
    ASSERT_EQ(user.requests().size(), before + 4);
    EXPECT_EQ(user.requests()[before].message,
              "Installs sounds from other users and third-party companies. Please respect all copyrights and add only "
              "material that you are licensed to use. ");
    EXPECT_EQ(user.requests()[before + 1].kind, "file");
    EXPECT_EQ(user.requests()[before + 1].title, "Select .brastel file");
    EXPECT_EQ(user.requests()[before + 2].message.rfind("This package (Chosen) contains 1 multi, 1 patch.", 0), 0u);
    EXPECT_EQ(user.requests()[before + 3].title, "Success");
    EXPECT_EQ(check("check", package, "Patches", patchLibraries("Patches") + "/Sharing/Chosen"), "");
    SimpleString folder;
    ASSERT_TRUE(readPreferenceString("RhEngine", "AddSounds", folder, ""));
    EXPECT_STREQ(folder.text(), work.c_str());
}

TEST_F(ProductPackageInstall, AnInstallWhileAShareRunsIsTurnedAwayWithTheBusyNotice)
{
    ASSERT_TRUE(open());
    const std::string package = makePackage("sharing", "Later", libraryItems());
    std::unique_lock<std::mutex> busy(shareArchiveLock());
    const std::vector<std::string> shown = dropAnswering({package}, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], std::string("Notice: ") + kShareBusyNotice);
    EXPECT_FALSE(exists(patchLibraries("Patches") + "/Sharing/Later"));
}

} // namespace packageinstalltest
