// The hardware-profile menu of the product window: the plug-in started by the test
// host, its editor open, the menu clicked at its window position with scripted
// choices. Profile folders, factory multis and templates come from python3; what the
// product writes (tweaks, the preference file, the default multi) is read back by it.
#include "../../midi/FakeMidiBackend.h"
#include "ProductEditorSupport.h"

#include "BrowserPane.h"
#include "ListPane.h"
#include "VexoEngine.h"
#include "MidiLearn.h"
#include "MidiPort.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using brastel::test::readFileBytes;
using brastel::test::runCommand;

namespace {

// Menu positions as the profiles below fill it: "None", the groups "Other Makers" and
// "Synthmakers" (sorted), then the fixed entries (N = 10).
constexpr int kOtherMakers = 1;
constexpr int kSynthmakers = 2;
constexpr int kSaveTweaks = 4;
constexpr int kClearTweaks = 5;
constexpr int kDefaultMulti = 6;
constexpr int kGuide = 7;
constexpr int kGuiLink = 9;
constexpr int kAlpha = 0;
constexpr int kBeta = 1;
constexpr const char* kTweaksFound = "Found a User tweaks profile for this synth. Using it.";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class HardwareProfileMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.open());
        SimpleString folder;
        s.master->getHardwareProfilesFolder(folder);
        root = folder.text();
        s.master->getMidiLearnFolder(folder, 0);
        learnFolder = folder.text();
        alphaTemplateTweak = learnFolder + "/Alpha Synth.midiLrn";
        alphaMultiTweak = learnFolder + "/Alpha Synth.mlt_hlv";
        work = brastel::test::makeTempDir("hwprofiles");
        // The factory multis are the state the product writes, with the parts renamed.
        void* data = nullptr;
        const int length = s.master->getChunk(&data, 0);
        ASSERT_GT(length, 0);
        ASSERT_TRUE(brastel::test::writeFileBytes(work + "/base.txt", std::string(static_cast<char*>(data))));
        ASSERT_EQ(runCommand("rm -rf '" + root + "' && " + python("make '" + root + "' '" + work + "/base.txt'")), 0);
        // "None" goes back to the initial multi, which the installed data would hold.
        SimpleString initial;
        s.master->getInitialMultiPath(initial);
        initialMulti = initial.text();
        if (readFileBytes(initialMulti).empty()) {
            ASSERT_TRUE(brastel::test::writeFileBytes(initialMulti, readFileBytes(work + "/base.txt")));
            madeInitialMulti = true;
        }
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        // The notices of the plug-in's start are not the menu's.
        s.idle(3);
        user = kit::ScriptedResponder();
        platformSetUrlOpener([this](const char* url) {
            opened.push_back(url);
            return true;
        });
        backend.addSource("Synth port", "JD-XA");
        platformSetMidiInputBackend(&backend);
    }
    void TearDown() override
    {
        kit::setModalResponder(nullptr);
        platformSetUrlOpener(nullptr);
        MasterPane::setHardwareProfileGuideAddress(nullptr);
        if (madeInitialMulti)
            runCommand("rm -f '" + initialMulti + "'");
        runCommand("chattr -i '" + learnFolder + "' 2>/dev/null; chmod u+w '" + learnFolder + "'; rm -rf '" + root
                   + "' '" + work + "' '" + alphaTemplateTweak + "' '" + alphaMultiTweak + "'");
        if (s.master && !s.master->isGuiLinkEnabled())
            s.master->setGuiLinkEnabled(1);
        // The port goes before the backend it is connected through.
        if (s.master)
            s.master->unloadHardwareProfileSettings();
        platformSetMidiInputBackend(nullptr);
    }

    std::string python(const std::string& arguments) const
    {
        return "/usr/bin/python3 '" + brastel::test::sourcePath("tests/gui/main/scripts/hardware_profiles.py") + "' "
               + arguments;
    }
    std::vector<std::string> pythonLines(const std::string& arguments) const
    {
        std::string out;
        EXPECT_EQ(runCommand(python(arguments), &out), 0) << out;
        return linesOf(out);
    }

    // A click on the menu at its place in the window, answered with the entry (and the
    // submenu's entry); then the idle ticks that show the master's notices.
    // A question the choice asks gets the button given.
    void choose(int entry, int subEntry = -1, int button = -1)
    {
        PopupMenu* menu = s.window()->hardwareProfileMenu();
        ASSERT_NE(menu, nullptr);
        if (entry < 0)
            user.queueMenuCancel();
        else
            user.queueMenuEntry(entry);
        if (subEntry >= 0)
            user.queueMenuEntry(subEntry);
        if (button >= 0)
            user.queueButton(button);
        const kit::Point at = producteditor::centreInWindow(menu);
        s.driver->mouseDown(at.x, at.y);
        s.driver->mouseUp(at.x, at.y);
        s.idle(2);
    }

    std::vector<std::string> partNames() const
    {
        std::vector<std::string> names;
        for (int p = 0; p < s.master->getPartCount(); ++p) {
            SimpleString name;
            s.master->getPartEngine(p)->getPatchName(name, 0);
            names.push_back(name.text() ? name.text() : "");
        }
        return names;
    }
    static std::vector<std::string> namesOf(const char* profile)
    {
        std::vector<std::string> names;
        for (int p = 1; p <= 8; ++p)
            names.push_back(std::string(profile) + " Part " + std::to_string(p));
        return names;
    }
    // The controllers of the patch-load learns in the master's table.
    std::vector<int> loadLearnControllers() const
    {
        std::vector<std::unique_ptr<MidiLearn>> learns;
        s.window()->collectLoadLearns(learns);
        std::vector<int> out;
        for (const auto& learn : learns)
            if (learn->target == kLearnPatchTargetBase)
                out.push_back(learn->number);
        return out;
    }
    std::vector<std::string> panels(const char* message = nullptr) const
    {
        std::vector<std::string> out;
        for (const auto& r : user.requests())
            if (r.kind == "panel" && (!message || r.message == message))
                out.push_back(r.title + ": " + r.message);
        return out;
    }
    std::string storedPreference(const char* scope, const std::string& key) const
    {
        PreferenceStore::flush();
        SimpleString defaults;
        s.master->getDataFolder(defaults);
        const std::string file = std::string(defaults.text()) + "/Defaults/User Settings.xml";
        const auto lines = pythonLines("preference '" + file + "' '" + scope + "' '" + key + "'");
        return lines.empty() ? "" : lines[0];
    }
    bool portOpen() const
    {
        return s.master->hardwareSynthPort() && s.master->hardwareSynthPort()->hasConverter();
    }
    BrowserPane* firstPatchBrowser() const
    {
        PartEditorInterface* pane = s.window()->getPartPane(0);
        return pane ? dynamic_cast<BrowserPane*>(MasterPane::browserOf(pane->patchBrowser())) : nullptr;
    }

    // The part editor as the module registers it: the first part's patch browser.
    PartEditorInstalled installed;
    // Before the session: the master's port disconnects through it as the plug-in goes.
    FakeMidiBackend backend;
    producteditor::Session s;
    kit::ScriptedResponder user;
    std::vector<std::string> opened;
    std::string root, learnFolder, work, alphaTemplateTweak, alphaMultiTweak, initialMulti;
    bool madeInitialMulti = false;
};

TEST_F(HardwareProfileMenu, LoadingAProfileAsksNothingAndReplacesThePartsAndLearnsAtOnce)
{
    const std::vector<std::string> before = partNames();
    choose(kSynthmakers, kAlpha);
    EXPECT_EQ(panels(), std::vector<std::string>{});
    EXPECT_EQ(partNames(), namesOf("Alpha"));
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{74});
    EXPECT_STREQ(s.master->hardwareProfile.text(), "Alpha Synth");
    // The attributes reached the learn table and the synthesizer's port.
    EXPECT_EQ(s.master->getMidiLearnManager()->requireDataEntryLsb, 0);
    EXPECT_EQ(s.master->getMidiLearnManager()->hiResCoarseMin, 0);
    EXPECT_EQ(s.master->getMidiLearnManager()->acceptOutside, 0);
    EXPECT_TRUE(portOpen());
    EXPECT_EQ(backend.connected, std::vector<int>{0});
    // The indicator, the menu's shown entry and the first part's browser follow.
    EXPECT_FLOAT_EQ(s.window()->profileIndicator()->getValue(), 1.0f);
    EXPECT_STREQ(s.window()->hardwareProfileMenu()->getFixedLabel(), "Alpha Synth");
    EXPECT_EQ(s.window()->shownMainPage(), 0);
    ASSERT_NE(firstPatchBrowser(), nullptr);
    EXPECT_EQ(firstPatchBrowser()->namePrefix(), "Alpha");

    // Another profile replaces it; its attribute file names no field, so the defaults hold.
    choose(kSynthmakers, kBeta);
    EXPECT_EQ(partNames(), namesOf("Beta"));
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{71});
    EXPECT_EQ(s.master->getMidiLearnManager()->requireDataEntryLsb, 1);
    EXPECT_EQ(s.master->getMidiLearnManager()->hiResCoarseMin, -1);
    EXPECT_EQ(s.master->getMidiLearnManager()->acceptOutside, 1);
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(firstPatchBrowser()->namePrefix(), "");

    // "None" unloads: the initial multi, no learns of the profile, the port closed.
    choose(0);
    EXPECT_EQ(s.master->hardwareProfile.length(), 0);
    EXPECT_NE(partNames(), namesOf("Beta"));
    EXPECT_EQ(partNames(), before);
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{});
    EXPECT_FLOAT_EQ(s.window()->profileIndicator()->getValue(), 0.0f);
    EXPECT_EQ(s.window()->hardwareProfileMenu()->getFixedLabel(), nullptr);
    EXPECT_EQ(panels(), std::vector<std::string>{});
}

// With the profiles' patch library installed: the first part's browser goes to it and
// lists only the profile's patches.
class HardwareProfileBrowser : public HardwareProfileMenu {
protected:
    void SetUp() override
    {
        {
            producteditor::Session writer;
            ASSERT_TRUE(writer.open());
            SimpleString data;
            writer.master->getDataFolder(data);
            patches = std::string(data.text()) + "/Settings Library/Patches";
            auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
            ASSERT_NE(part, nullptr);
            const char* const files[][2] = {{"Hardware Library", "Alpha Bass"}, {"Hardware Library", "alpha Pad"},
                                            {"Hardware Library", "Beta Lead"}, {"A Library", "Alpha Keys"},
                                            {"A Library", "Warm Strings"}};
            for (const auto& file : files) {
                const std::string folder = patches + "/" + file[0];
                brastel::test::makeFolders(folder);
                const std::string path = folder + "/" + file[1] + ".prt_brs";
                ASSERT_EQ(part->savePatchFile(path.c_str(), nullptr, nullptr, 0), 1) << path;
            }
        }
        // The next master lists the libraries anew.
        DadudOzuduv::releaseSearchIndexes();
        HardwareProfileMenu::SetUp();
    }
    void TearDown() override
    {
        HardwareProfileMenu::TearDown();
        runCommand("rm -rf '" + patches + "/Hardware Library' '" + patches + "/A Library'");
    }
    static std::vector<std::string> sortedRows(ListPane* list)
    {
        std::vector<std::string> out;
        for (int i = 0; list && i < list->lineCount(); ++i) {
            SimpleString text;
            list->getLineText(i, text);
            out.push_back(text.text());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string selectedLibrary(BrowserPane* browser)
    {
        SimpleString chosen;
        browser->directoryChoice(chosen);
        return chosen.text();
    }
    std::string patches;
};

TEST_F(HardwareProfileBrowser, TheFirstPartsBrowserShowsTheProfilesPatchesInTheHardwareLibrary)
{
    BrowserPane* browser = firstPatchBrowser();
    ASSERT_NE(browser, nullptr);
    // The first column is the library column from the start.
    EXPECT_STREQ(browser->headerAttribute(0).text(), "Library");
    choose(kSynthmakers, kAlpha);
    EXPECT_EQ(selectedLibrary(browser), "Hardware Library");
    // "Alpha" begins the names it lists, in any case; "Alpha Keys" is in another library.
    EXPECT_EQ(sortedRows(browser->itemList()), (std::vector<std::string>{"Alpha Bass", "alpha Pad"}));
    choose(kSynthmakers, kBeta);
    EXPECT_EQ(selectedLibrary(browser), "Hardware Library");
    EXPECT_EQ(sortedRows(browser->itemList()), (std::vector<std::string>{"Alpha Bass", "Beta Lead", "alpha Pad"}));
    // "None" puts the column back on its first entry, every name listed.
    choose(0);
    EXPECT_EQ(browser->namePrefix(), "");
    EXPECT_EQ(selectedLibrary(browser), "All");
    // Every library's patches (those of other tests' libraries too).
    const std::vector<std::string> rows = sortedRows(browser->itemList());
    for (const char* name : {"Alpha Bass", "Alpha Keys", "Beta Lead", "Warm Strings", "alpha Pad"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
}

TEST_F(HardwareProfileMenu, NoneClosesTheSysexPortThatTheProfileOpened)
{
    choose(kSynthmakers, kAlpha);
    ASSERT_TRUE(portOpen());
    choose(0);
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(backend.disconnected, std::vector<int>{0});
    EXPECT_EQ(s.master->getMidiLearnManager()->requireDataEntryLsb, 1);
    EXPECT_EQ(s.master->getMidiLearnManager()->hiResCoarseMin, -1);
}

TEST_F(HardwareProfileMenu, APortThatDoesNotOpenIsReportedAndTheProfileStillLoads)
{
    backend.connectStatus = -1;
    choose(kSynthmakers, kAlpha);
    EXPECT_EQ(panels(), std::vector<std::string>{
                            "Notice: Failed to open SysEx port for HW synth Alpha Synth.  Synth may still be usable"});
    EXPECT_EQ(partNames(), namesOf("Alpha"));
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{74});
    EXPECT_FLOAT_EQ(s.window()->profileIndicator()->getValue(), 1.0f);
}

TEST_F(HardwareProfileMenu, AProfileWithoutAMultiKeepsThePartsAndStillTakesItsTemplate)
{
    choose(kSynthmakers, kAlpha);
    choose(kOtherMakers, 0);
    EXPECT_EQ(panels(), std::vector<std::string>{"Notice: Cannot find HW synth multi file"});
    EXPECT_EQ(partNames(), namesOf("Alpha"));
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{70});
    EXPECT_STREQ(s.master->hardwareProfile.text(), "No Multi");
}

// "Load Template" from the window's command menu while a profile is loaded: the
// chosen template's learns replace the profile's, the profile itself is let go (name,
// port, input settings, menu and indicator), and the parts keep what the profile
// loaded instead of going back to the initial multi.
TEST_F(HardwareProfileMenu, LoadingATemplateLetsTheProfileGoAndKeepsItsLearnsAndParts)
{
    choose(kSynthmakers, kAlpha);
    ASSERT_TRUE(portOpen());
    ASSERT_EQ(loadLearnControllers(), std::vector<int>{74});

    PopupMenu* commands = s.window()->commandMenu(0);
    ASSERT_NE(commands, nullptr);
    int midi = -1;
    for (int i = 0; i < commands->getNbEntries(); ++i)
        if (commands->getEntry(i) && commands->getEntry(i)->getTitle() == "MIDI Learn and Automation")
            midi = i;
    ASSERT_GE(midi, 0);
    const int loadTemplate = s.window()->findMenuEntryOfCommand(commands->getEntry(midi)->getSubmenu(), 1);
    ASSERT_GE(loadTemplate, 0);
    user.queueMenuEntry(midi);
    user.queueMenuEntry(loadTemplate);
    user.queuePaths({root + "/Synthmakers/Beta Synth/Beta Synth.midiLrn"});
    const kit::Rect r = commands->frameRect();
    const double scale = s.editor->scale();
    const kit::Point at(scale * (r.left + r.right) / 2, scale * (r.top + r.bottom) / 2);
    s.driver->click(at.x, at.y, kit::kLButton);
    s.idle(2);

    EXPECT_EQ(loadLearnControllers(), std::vector<int>{71});
    EXPECT_EQ(partNames(), namesOf("Alpha"));
    EXPECT_EQ(s.master->hardwareProfile.length(), 0);
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(backend.disconnected, std::vector<int>{0});
    EXPECT_EQ(s.master->getMidiLearnManager()->requireDataEntryLsb, 1);
    EXPECT_EQ(s.master->getMidiLearnManager()->hiResCoarseMin, -1);
    EXPECT_FLOAT_EQ(s.window()->profileIndicator()->getValue(), 0.0f);
    EXPECT_EQ(s.window()->hardwareProfileMenu()->getFixedLabel(), nullptr);
    EXPECT_EQ(panels(), std::vector<std::string>{});

    // Without a profile, a template loads and nothing else moves.
    user.queueMenuEntry(midi);
    user.queueMenuEntry(loadTemplate);
    user.queuePaths({root + "/Synthmakers/Alpha Synth/Alpha Synth.midiLrn"});
    s.driver->click(at.x, at.y, kit::kLButton);
    s.idle(2);
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{74});
    EXPECT_EQ(partNames(), namesOf("Alpha"));
    EXPECT_EQ(backend.disconnected, std::vector<int>{0});
}

TEST_F(HardwareProfileMenu, TheFirstLoadStoresTheProfilesKeyAndLaterLoadsLeaveIt)
{
    PreferenceStore::removeSharedScope(SimpleString("HW Profiles"));
    PreferenceStore::flush();
    EXPECT_EQ(storedPreference("HW Profiles", "HW Alpha Synth"), "(missing)");
    choose(kSynthmakers, kAlpha);
    EXPECT_EQ(storedPreference("HW Profiles", "HW Alpha Synth"), "yes");
    // A value the key holds already is the profile's history: a second load keeps it.
    writePreferenceString("HW Profiles", "HW Alpha Synth", "kept", true);
    choose(kSynthmakers, kAlpha);
    EXPECT_EQ(storedPreference("HW Profiles", "HW Alpha Synth"), "kept");
    EXPECT_EQ(storedPreference("HW Profiles", "HW Beta Synth"), "(missing)");
}

TEST_F(HardwareProfileMenu, SavingTweaksWithoutALoadedProfileWritesNothing)
{
    // A restored multi names its profile, but none was loaded in this window: the menu
    // offers the entry, and the choice only tells why nothing is saved.
    s.master->hardwareProfile.assign("Alpha Synth");
    choose(kSaveTweaks);
    EXPECT_EQ(panels(), std::vector<std::string>{"Notice: Select a HW profile before saving user tweaks"});
    EXPECT_FALSE(brastel::test::runCommand("test -e '" + alphaTemplateTweak + "'") == 0);
    EXPECT_FALSE(brastel::test::runCommand("test -e '" + alphaMultiTweak + "'") == 0);
    // The menu greys "Clear" without tweak files; the handler itself says why.
    EXPECT_TRUE(s.window()->onHardwareProfileMenu(kClearTweaks));
    EXPECT_EQ(panels().back(), "Notice: Select a HW profile before clearing user tweaks");
    // With no profile in the master at all, the menu greys both entries.
    s.master->hardwareProfile.assign("");
    choose(kSaveTweaks);
    EXPECT_EQ(panels().size(), 2u);
    const PopupMenu* menu = s.window()->hardwareProfileMenu();
    EXPECT_FALSE(menu->getEntry(kSaveTweaks)->isEnabled());
    EXPECT_FALSE(menu->getEntry(kClearTweaks)->isEnabled());
    EXPECT_FALSE(menu->getEntry(kDefaultMulti)->isEnabled());
}

TEST_F(HardwareProfileMenu, SavedTweaksAreUsedByTheNextLoadWithOneNoticeForEachFile)
{
    choose(kSynthmakers, kAlpha);
    choose(kSaveTweaks);
    EXPECT_EQ(panels(), (std::vector<std::string>{"Notice: Saved tweaked profile for this synth.",
                                                  "Notice: Saved tweaked multi for this synth."}));
    // The tweaks hold the state as it was: the profile's parts and its learn.
    EXPECT_EQ(pythonLines("partnames '" + alphaMultiTweak + "'"), namesOf("Alpha"));
    EXPECT_EQ(pythonLines("learns '" + alphaTemplateTweak + "'"), std::vector<std::string>{"74"});
    choose(-1);
    EXPECT_TRUE(s.window()->hardwareProfileMenu()->getEntry(kClearTweaks)->isEnabled());

    // The musician's own change, made to the tweak, is what the next load brings.
    ASSERT_EQ(runCommand(python("rename '" + alphaMultiTweak + "' 0 'My Bass'")), 0);
    choose(kSynthmakers, kBeta);
    const size_t shown = panels().size();
    choose(kSynthmakers, kAlpha);
    std::vector<std::string> expected = namesOf("Alpha");
    expected[0] = "My Bass";
    EXPECT_EQ(partNames(), expected);
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{74});
    const std::vector<std::string> after = panels();
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(shown), after.end()),
              (std::vector<std::string>{std::string("Notice: ") + kTweaksFound,
                                        std::string("Notice: ") + kTweaksFound}));
}

TEST_F(HardwareProfileMenu, ClearingTweaksAfterOkDeletesBothFilesAndReloadsTheFactoryProfile)
{
    choose(kSynthmakers, kAlpha);
    choose(kSaveTweaks);
    ASSERT_EQ(runCommand(python("rename '" + alphaMultiTweak + "' 0 'My Bass'")), 0);
    choose(kSynthmakers, kAlpha);
    ASSERT_EQ(partNames()[0], "My Bass");

    // Cancel keeps everything.
    choose(kClearTweaks, -1, 1);
    EXPECT_EQ(runCommand("test -f '" + alphaTemplateTweak + "' && test -f '" + alphaMultiTweak + "'"), 0);
    EXPECT_EQ(partNames()[0], "My Bass");

    const size_t shown = user.requests().size();
    choose(kClearTweaks, -1, 0);
    ASSERT_GT(user.requests().size(), shown + 1);
    const auto& question = user.requests()[shown + 1];
    EXPECT_EQ(question.kind, "panel");
    EXPECT_EQ(question.title, "Caution");
    EXPECT_EQ(question.message, "Clear user tweaks and restore factory default profile?");
    EXPECT_EQ(question.entries, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_NE(runCommand("test -e '" + alphaTemplateTweak + "'"), 0);
    EXPECT_NE(runCommand("test -e '" + alphaMultiTweak + "'"), 0);
    EXPECT_EQ(partNames(), namesOf("Alpha"));
    EXPECT_EQ(loadLearnControllers(), std::vector<int>{74});
    EXPECT_STREQ(s.master->hardwareProfile.text(), "Alpha Synth");
    EXPECT_EQ(panels().back(), "Notice: User tweaks cleared.");
    choose(-1);
    EXPECT_FALSE(s.window()->hardwareProfileMenu()->getEntry(kClearTweaks)->isEnabled());
}

TEST_F(HardwareProfileMenu, AFailedTweakWriteKeepsTheOldTweakByteForByte)
{
    choose(kSynthmakers, kAlpha);
    choose(kSaveTweaks);
    const std::string oldTemplate = readFileBytes(alphaTemplateTweak);
    const std::string oldMulti = readFileBytes(alphaMultiTweak);
    ASSERT_FALSE(oldTemplate.empty());
    ASSERT_EQ(chmod(learnFolder.c_str(), 0555), 0);
    // Where the process writes whatever the mode says (it runs as root), the folder is
    // made immutable as well.
    if (access(learnFolder.c_str(), W_OK) == 0)
        runCommand("chattr +i '" + learnFolder + "' 2>/dev/null");
    const std::string probe = learnFolder + "/probe";
    if (brastel::test::writeFileBytes(probe, "x")) {
        runCommand("rm -f '" + probe + "'");
        GTEST_SKIP() << "the MIDI Learn folder cannot be made unwritable here";
    }
    // A state other than the saved one, so that a written tweak would differ.
    s.master->getPartEngine(0)->currentPatch().name.assign("Changed");
    const size_t shown = panels().size();
    choose(kSaveTweaks);
    const std::vector<std::string> after = panels();
    EXPECT_EQ(std::vector<std::string>(after.begin() + long(shown), after.end()),
              (std::vector<std::string>{"Notice: Unable to save MIDI file " + alphaTemplateTweak,
                                        "Notice: Unable to save multi file " + alphaMultiTweak}));
    EXPECT_EQ(readFileBytes(alphaTemplateTweak), oldTemplate);
    EXPECT_EQ(readFileBytes(alphaMultiTweak), oldMulti);
    // No half-written file is left beside them.
    EXPECT_EQ(runCommand("ls -A '" + learnFolder + "' | grep -v -x -e 'Alpha Synth.midiLrn' -e 'Alpha Synth.mlt_hlv' "
                         "-e 'Default.midiLrn' | grep -q ."),
              1);
}

TEST_F(HardwareProfileMenu, SaveAsDefaultMultiAsksAndWritesTheCurrentMulti)
{
    SimpleString path;
    s.master->getDefaultMultiPath(path, 0);
    const std::string before = readFileBytes(path.text());
    choose(kSynthmakers, kAlpha);
    choose(kDefaultMulti, -1, 1);
    EXPECT_EQ(readFileBytes(path.text()), before);
    choose(kDefaultMulti, -1, 0);
    ASSERT_FALSE(panels().empty());
    EXPECT_EQ(panels().back(), "Caution: Save current configuration as default multi (will be automatically loaded "
                               "every time plugin is started)?");
    EXPECT_EQ(pythonLines("partnames '" + std::string(path.text()) + "'"), namesOf("Alpha"));
    if (before.empty())
        runCommand("rm -f '" + std::string(path.text()) + "'");
    else
        brastel::test::writeFileBytes(path.text(), before);
}

TEST_F(HardwareProfileMenu, TheGuideOpensTheProfilesOwnAddressElseTheConfiguredOne)
{
    MasterPane::setHardwareProfileGuideAddress("https://support.example/hardware-profiles");
    choose(kGuide);
    choose(kSynthmakers, kBeta);
    choose(kGuide);
    choose(kSynthmakers, kAlpha);
    choose(kGuide);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://support.example/hardware-profiles",
                                                "https://support.example/hardware-profiles",
                                                "https://guide.example/alpha"}));
}

TEST_F(HardwareProfileMenu, TheGuiLinkEntrySwitchesAndStoresTheSetting)
{
    ASSERT_TRUE(s.master->isGuiLinkEnabled());
    choose(kGuiLink);
    EXPECT_FALSE(s.master->isGuiLinkEnabled());
    EXPECT_EQ(storedPreference("General", "GUI_LinkEnabled"), "no");
    EXPECT_EQ(panels(), std::vector<std::string>{"Notice: Disabling GUI-links"});
    // The menu's check mark shows the switch the next time it opens.
    choose(-1);
    EXPECT_FALSE(s.window()->hardwareProfileMenu()->isCheckEntry(kGuiLink));
    choose(kGuiLink);
    EXPECT_TRUE(s.master->isGuiLinkEnabled());
    EXPECT_EQ(storedPreference("General", "GUI_LinkEnabled"), "yes");
    EXPECT_EQ(panels().back(), "Notice: Enabling GUI-links");
    choose(-1);
    EXPECT_TRUE(s.window()->hardwareProfileMenu()->isCheckEntry(kGuiLink));
}

TEST_F(HardwareProfileMenu, TheMenuListsTheGroupsAndTheirProfiles)
{
    choose(-1);
    ASSERT_FALSE(user.requests().empty());
    EXPECT_EQ(user.requests().back().entries,
              (std::vector<std::string>{"None", "Other Makers", "Synthmakers", "-", "Save User Tweaks",
                                        "Clear User Tweaks (Restore Factory Defaults)", "Save as Default Multi",
                                        "Open Hardware Profile Guide", "-", "Link Halvora GUI"}));
    const kit::OptionMenu* group = s.window()->hardwareProfileMenu()->getEntry(kSynthmakers)->getSubmenu();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getNbEntries(), 2);
    EXPECT_EQ(group->getEntry(kAlpha)->getTitle(), "Alpha Synth");
    EXPECT_EQ(group->getEntry(kBeta)->getTitle(), "Beta Synth");
    // A profile named by the master in other case is found all the same.
    s.master->hardwareProfile.assign("BETA SYNTH");
    choose(-1);
    EXPECT_STREQ(s.window()->hardwareProfileMenu()->getFixedLabel(), "Beta Synth");
    EXPECT_EQ(s.window()->hardwareProfileMenu()->getCurrent(), kSynthmakers);
    // A name no group lists: "None", and the guide's lookup says so.
    s.master->hardwareProfile.assign("Gamma Synth");
    EXPECT_TRUE(s.window()->onHardwareProfileMenu(kGuide));
    EXPECT_EQ(panels().back(), "Notice: Unable to find data for Gamma Synth");
    EXPECT_EQ(s.window()->hardwareProfileMenu()->getCurrent(), 0);
}

} // namespace
