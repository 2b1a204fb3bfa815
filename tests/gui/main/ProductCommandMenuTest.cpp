// The window's command menu on the product's own plug-in and editor: the menu opened
// by clicks on the top strip's menu button (scripted choices), its preparation for the
// part shown, the undo titles, the magnification mark and the "Publish Library" list,
// and the commands on parts and layers read back from the engine and from the files
// they write, which python3 reads on its own.
#include "DadudOzuduv.h"
#include "InformationPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "PartEditorInterface.h"
#include "PlatformStandIn.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "PrivateTempFiles.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "UpdateCheckRequest.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace productcommandmenu {

constexpr int kPan = 95;
constexpr char kMidiTitle[] = "MIDI Learn and Automation";
constexpr char kMagnifyTitle[] = "Magnify Window";
constexpr char kPublishTitle[] = "Publish Library";

int partParameter(DadudOzuduv* master, int part, int q) { return master->partParameterBase(part) + q; }

std::string patchName(DadudOzuduv* master, int part)
{
    SimpleString name;
    if (auto* synth = dynamic_cast<SynthEngine*>(master->part(part)))
        synth->getPatchNameOnly(name);
    return name.text();
}

std::string runScript(const std::string& arguments)
{
    std::string said;
    const std::string command = brastel::test::systemPython() + " '"
                                + brastel::test::sourcePath("tests/gui/main/scripts/command_menu_files.py") + "' "
                                + arguments + " 2>&1";
    EXPECT_EQ(brastel::test::runCommand(command, &said), 0) << said;
    return said;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

class CommandMenu : public ::testing::Test {
protected:
    explicit CommandMenu(float scale = 1.0f) : session(scale) {}
    void SetUp() override
    {
        ASSERT_TRUE(session.open());
        window = dynamic_cast<ProductMasterPane*>(session.window());
        ASSERT_NE(window, nullptr);
        menu = window->commandMenu(0);
        ASSERT_NE(menu, nullptr);
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        platformSetUrlOpener([this](const char* url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        platformSetUrlOpener(nullptr);
        kit::setModalResponder(nullptr);
    }

    // A click at the view's centre (in window units at the window's scale).
    void clickAt(kit::View* view, std::int32_t buttons)
    {
        const kit::Rect r = view->frameRect();
        const double scale = session.editor->scale();
        session.driver->click(scale * (r.left + r.right) / 2, scale * (r.top + r.bottom) / 2, buttons);
    }
    // A click on the top strip's menu button, with the answers queued before it.
    void clickMenu(std::int32_t buttons = kit::kLButton)
    {
        clickAt(menu, buttons);
        session.idle(1);
    }
    // Opens the menu and leaves it without a choice: the entries as prepared.
    void look(std::int32_t buttons = kit::kLButton)
    {
        user.queueMenuCancel();
        clickMenu(buttons);
    }
    int titled(kit::OptionMenu* in, const std::string& title)
    {
        for (int i = 0; in && i < in->getNbEntries(); ++i)
            if (in->getEntry(i) && in->getEntry(i)->getTitle() == title)
                return i;
        return -1;
    }
    kit::OptionMenu* submenu(const char* title)
    {
        const int at = titled(menu, title);
        return at >= 0 ? menu->getEntry(at)->getSubmenu() : nullptr;
    }
    kit::MenuItem* entryOf(int id)
    {
        for (const char* title : {kMidiTitle, kMagnifyTitle}) {
            kit::OptionMenu* sub = submenu(title);
            const int at = window->findMenuEntryOfCommand(sub, id);
            if (at >= 0)
                return sub->getEntry(at);
        }
        const int at = window->findMenuEntryOfCommand(menu, id);
        return at >= 0 ? menu->getEntry(at) : nullptr;
    }
    // Chooses the command's entry by clicks on the menu button (through its submenu
    // where it has one).
    // The answers the command asks for (its question, its file) are queued by `then`
    // after the menu's.
    void choose(int id, const std::function<void()>& then = nullptr)
    {
        bool queued = false;
        for (const char* title : {kMidiTitle, kMagnifyTitle}) {
            const int at = window->findMenuEntryOfCommand(submenu(title), id);
            if (at >= 0 && !queued) {
                user.queueMenuEntry(titled(menu, title));
                user.queueMenuEntry(at);
                queued = true;
            }
        }
        if (!queued) {
            const int at = window->findMenuEntryOfCommand(menu, id);
            ASSERT_GE(at, 0) << "no entry for command " << id;
            user.queueMenuEntry(at);
        }
        if (then)
            then();
        clickMenu();
    }
    // Shows part page p by a choice in the window's part menu.
    void showPart(int p)
    {
        user.queueMenuEntry(p);
        clickAt(window->partMenu(), kit::kLButton);
        session.idle(2);
        ASSERT_EQ(window->shownMainPage(), p);
    }
    int panelsAsked() const
    {
        int n = 0;
        for (const auto& request : user.requests())
            n += request.kind == "panel" ? 1 : 0;
        return n;
    }

    producteditor::Session session;
    ProductMasterPane* window = nullptr;
    PopupMenu* menu = nullptr;
    kit::ScriptedResponder user;
    std::vector<std::string> opened;
};

TEST_F(CommandMenu, WithoutAPartEveryPatchPartAndLayerCommandIsGreyed)
{
    window->showMainPage(ProductMasterPane::kMultiPage);
    session.idle(1);
    look();
    for (int id = 25; id <= 37; ++id) {
        if (id == 33)
            continue;
        kit::MenuItem* item = entryOf(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->isEnabled()) << MasterPane::commandText(id);
    }
    for (int id : {21, 22, 23, 43, 45})
        EXPECT_TRUE(entryOf(id)->isEnabled()) << MasterPane::commandText(id);
    // A choice of a greyed entry does nothing and asks nothing.
    const int asked = panelsAsked();
    user.queueMenuEntry(window->findMenuEntryOfCommand(menu, 25));
    clickMenu();
    EXPECT_EQ(panelsAsked(), asked);
}

TEST_F(CommandMenu, RevertIsGreyedForTheTemplatePatchNamesOnly)
{
    showPart(0);
    auto* part = dynamic_cast<SynthEngine*>(session.master->part(0));
    ASSERT_NE(part, nullptr);
    struct Case {
        const char* name;
        int modified;
        bool revertEnabled;
    };
    const Case cases[] = {
        {"Default", 0, false}, {"Empty", 0, false}, {"", 0, false}, {"Warm Pad", 0, true},
        // A modified template shows as "Default*": its saved state can be gone back to.
        {"Default", 1, true},
    };
    for (const Case& c : cases) {
        part->setPatchNameOnly(c.name);
        part->setModified(c.modified);
        look();
        ASSERT_NE(entryOf(29), nullptr);
        EXPECT_EQ(entryOf(29)->isEnabled(), c.revertEnabled) << '"' << c.name << "\" modified " << c.modified;
        EXPECT_TRUE(entryOf(30)->isEnabled());
    }
}

TEST_F(CommandMenu, AfterOneUndoTheTitlesNameTheStepBeforeAndTheStepUndone)
{
    look();
    EXPECT_EQ(entryOf(18)->getTitle(), "Undo");
    EXPECT_FALSE(entryOf(18)->isEnabled());
    EXPECT_EQ(entryOf(19)->getTitle(), "Redo");
    EXPECT_FALSE(entryOf(19)->isEnabled());

    const int volume = ProductMasterPane::kMasterVolume;
    SimpleString volumeName;
    session.master->getMasterParameterName(volume, volumeName, false, nullptr);
    ASSERT_FALSE(volumeName.isEmpty());
    // Two steps as the engine records an edit: the master volume, then part 3's pan.
    const int pan = partParameter(session.master, 2, kPan);
    for (const auto& edit : {std::make_pair(volume, 0.4f), std::make_pair(pan, 0.2f)}) {
        auto* step = new UndoStep;
        step->kind = 0;
        session.master->splitParameterIndex(edit.first, nullptr, &step->part, nullptr, nullptr);
        step->changeId = edit.first;
        step->valueBefore = session.master->getParameter(edit.first);
        session.master->addStep(step, 0);
        session.master->setParameter(edit.first, 0, 1, edit.second);
    }
    char panName[64] = {};
    session.master->part(2)->copyParameterDisplayName(kPan, panName, sizeof panName);
    const std::string panLabel = std::string(panName) + " (part 3)";

    look();
    EXPECT_EQ(entryOf(18)->getTitle(), "Undo " + panLabel);
    EXPECT_TRUE(entryOf(18)->isEnabled());
    EXPECT_FALSE(entryOf(19)->isEnabled());

    choose(18);
    EXPECT_NE(session.master->getParameter(pan), 0.2f);
    look();
    EXPECT_EQ(entryOf(18)->getTitle(), std::string("Undo ") + volumeName.text());
    EXPECT_EQ(entryOf(19)->getTitle(), "Redo " + panLabel);
    EXPECT_TRUE(entryOf(19)->isEnabled());
    // The titles still lead back to their commands.
    EXPECT_EQ(window->findMenuEntryOfCommand(menu, 18), titled(menu, "Undo " + std::string(volumeName.text())));
    choose(19);
    EXPECT_FLOAT_EQ(session.master->getParameter(pan), 0.2f);
}

class MagnifiedCommandMenu : public CommandMenu {
protected:
    MagnifiedCommandMenu() : CommandMenu(1.4f) {}
};

TEST_F(MagnifiedCommandMenu, AScaleWithoutAnEntryMarksTheSmallestAndAChoiceMagnifies)
{
    look();
    kit::OptionMenu* magnify = submenu(kMagnifyTitle);
    ASSERT_NE(magnify, nullptr);
    ASSERT_EQ(magnify->getNbEntries(), 9);
    for (int i = 0; i < magnify->getNbEntries(); ++i)
        EXPECT_EQ(magnify->isCheckEntry(i), magnify->getEntry(i)->getTitle() == "Magnify Window 0.8x")
            << magnify->getEntry(i)->getTitle();

    choose(51);  // "Magnify Window 1.2x"
    EXPECT_FLOAT_EQ(session.editor->scale(), 1.2f);
    look();
    for (int i = 0; i < magnify->getNbEntries(); ++i)
        EXPECT_EQ(magnify->isCheckEntry(i), magnify->getEntry(i)->getTitle() == "Magnify Window 1.2x")
            << magnify->getEntry(i)->getTitle();
}

// Three user libraries written (by a session of their own) before the window opens:
// the search indexes are let go only while no window holds them, before the test
// and after its window is gone.
class PublishCommandMenu : public CommandMenu {
protected:
    static const std::vector<std::string>& libraries()
    {
        static const std::vector<std::string> names = {"Cmd Alpha", "Cmd Beta", "Cmd Gamma"};
        return names;
    }
    static std::string& dataFolder()
    {
        static std::string folder;
        return folder;
    }
    void SetUp() override
    {
        {
            producteditor::Session writer;
            ASSERT_TRUE(writer.open());
            SimpleString data;
            writer.master->getDataFolder(data);
            dataFolder() = data.text();
            auto* part = dynamic_cast<VexoEngine*>(writer.master->part(0));
            ASSERT_NE(part, nullptr);
            for (const std::string& library : libraries()) {
                const std::string folder = dataFolder() + "/Settings Library/Patches/" + library;
                brastel::test::makeFolders(folder);
                ASSERT_EQ(part->savePatchFile((folder + "/Lead.prt_brs").c_str(), nullptr, nullptr, 0), 1);
            }
        }
        DadudOzuduv::releaseSearchIndexes();
        CommandMenu::SetUp();
    }
    static void TearDownTestSuite()
    {
        if (dataFolder().empty())
            return;
        for (const std::string& library : libraries())
            brastel::test::runCommand("rm -rf '" + dataFolder() + "/Settings Library/Patches/" + library + "'");
        DadudOzuduv::releaseSearchIndexes();
    }
};

TEST_F(PublishCommandMenu, ControlHeldListsTheUsersLibrariesAndTheThirdPublishesIndexTwo)
{
    std::vector<std::string> names;
    window->listLibraryNames(0, names);
    for (const std::string& library : libraries())
        ASSERT_NE(std::find(names.begin(), names.end(), library), names.end()) << library;

    look();
    EXPECT_EQ(titled(menu, kPublishTitle), -1);
    look(kit::kLButton | kit::kControl);
    kit::OptionMenu* publish = submenu(kPublishTitle);
    ASSERT_NE(publish, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < publish->getNbEntries(); ++i)
        listed.push_back(publish->getEntry(i)->getTitle());
    EXPECT_EQ(listed, names);
    ASSERT_GE(listed.size(), 3u);

    // The third entry: the caution before publishing comes (and is declined).
    user.queueMenuEntry(titled(menu, kPublishTitle));
    user.queueMenuEntry(2);
    user.queueButton(1);
    const int asked = panelsAsked();
    clickMenu(kit::kLButton | kit::kControl);
    EXPECT_EQ(window->chosenLibrary(), 2);
    ASSERT_EQ(panelsAsked(), asked + 1);
    EXPECT_NE(user.requests().back().message.find("publish only material"), std::string::npos);
    // Without Control the submenu is gone again.
    look();
    EXPECT_EQ(titled(menu, kPublishTitle), -1);

}

// Finds a control of part p's range inside a pane.
kit::Control* partControl(kit::View* view, DadudOzuduv* master, int p)
{
    if (auto* control = dynamic_cast<kit::Control*>(view)) {
        const int tag = control->getTag();
        const std::string kind = control->getTypeName();
        if (tag >= master->partParameterBase(p) && tag < master->partParameterBase(p + 1) && control->isVisible()
            && kind.find("Knob") != std::string::npos)
            return control;
    }
    if (auto* container = dynamic_cast<kit::Container*>(view))
        for (int i = 0; i < container->getNbViews(); ++i)
            if (kit::Control* found = partControl(container->getView(i), master, p))
                return found;
    return nullptr;
}

TEST_F(CommandMenu, CopyPartInPartTwoAndPastePartInPartFiveThroughTheMenu)
{
    DadudOzuduv* master = session.master;
    showPart(1);
    auto* two = dynamic_cast<SynthEngine*>(master->part(1));
    ASSERT_NE(two, nullptr);
    two->setPatchNameOnly("Copied Lead");
    master->setParameter(partParameter(master, 1, kPan), 0, 1, 0.2f);
    ASSERT_FLOAT_EQ(master->getParameter(partParameter(master, 1, kPan)), 0.2f);
    ASSERT_NE(master->getParameter(partParameter(master, 4, kPan)), 0.2f);
    choose(30);
    // The copy file: the part's patch, in the user's own closed folder.
    SimpleString folder;
    ASSERT_TRUE(privatetemp::folder(folder));
    struct stat info;
    ASSERT_EQ(lstat(folder.text(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(runScript("tags '" + std::string(folder.text()) + "/PartCopyPaste.dat'").substr(0, 9), "VexoPart ");

    showPart(4);
    // What part 5's page shows before the paste, made stale on purpose: the complete
    // refresh after the paste must bring the engine's values back.
    kit::Control* shown = partControl(window->getPartPane(4) ? dynamic_cast<kit::View*>(window->getPartPane(4))
                                                             : nullptr,
                                      master, 4);
    ASSERT_NE(shown, nullptr);
    const std::int32_t shownTag = shown->getTag();
    choose(31);
    session.idle(3);
    EXPECT_EQ(patchName(master, 4), "Copied Lead");
    EXPECT_FLOAT_EQ(master->getParameter(partParameter(master, 4, kPan)), 0.2f);
    shown->setValue(master->getParameter(shownTag) > 0.5f ? 0.0f : 1.0f);
    choose(31);
    session.idle(3);
    EXPECT_FLOAT_EQ(shown->getValue(), master->getParameter(shownTag));
    // The part copied from is as it was.
    EXPECT_EQ(patchName(master, 1), "Copied Lead");
}

TEST_F(CommandMenu, ClonePartOneGivesEveryPartTheFirstPartsPatch)
{
    DadudOzuduv* master = session.master;
    auto* first = dynamic_cast<SynthEngine*>(master->part(0));
    ASSERT_NE(first, nullptr);
    first->setPatchNameOnly("First Pad");
    master->setParameter(partParameter(master, 0, kPan), 0, 1, 0.15f);
    showPart(3);
    choose(32);
    for (int p = 0; p < master->getPartCount(); ++p) {
        EXPECT_EQ(patchName(master, p), "First Pad") << p;
        EXPECT_FLOAT_EQ(master->getParameter(partParameter(master, p, kPan)), 0.15f) << p;
    }
}

TEST_F(CommandMenu, InitializePatchAsksOnlyForAModifiedPatchAndCancelChangesNothing)
{
    // The default part comes from the installed data's initial multi: installed
    // here, not left to whichever test of the process ran before.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    DadudOzuduv* master = session.master;
    showPart(2);
    auto* part = dynamic_cast<SynthEngine*>(master->part(2));
    ASSERT_NE(part, nullptr);
    const int pan = partParameter(master, 2, kPan);

    part->setPatchNameOnly("Bright Keys");
    master->setParameter(pan, 0, 1, 0.3f);
    part->setModified(1);
    const int asked = panelsAsked();
    choose(25, [this] { user.queueButton(1); });  // Cancel
    ASSERT_EQ(panelsAsked(), asked + 1);
    EXPECT_EQ(user.requests().back().title, "Caution");
    EXPECT_EQ(user.requests().back().message, "Initialize Patch?");
    EXPECT_EQ(patchName(master, 2), "Bright Keys");
    EXPECT_FLOAT_EQ(master->getParameter(pan), 0.3f);

    part->setModified(0);
    choose(25);
    EXPECT_EQ(panelsAsked(), asked + 1);
    EXPECT_EQ(patchName(master, 2), "Default");
}

// The install entry starts the package install: its copyright caution comes first,
// and a Cancel there asks for no file.
TEST_F(CommandMenu, TheInstallEntryAsksTheInstallCautionAndCancelAsksNothingMore)
{
    session.idle(2);  // notices the fresh window posts are shown before the menu opens
    const size_t before = user.requests().size();
    choose(41, [this] { user.queueButton(1); });  // Cancel
    int cautions = 0;
    for (size_t i = before; i < user.requests().size(); ++i) {
        const auto& request = user.requests()[i];
        EXPECT_NE(request.kind, "file");
        if (request.title == "Caution") {
            ++cautions;
            EXPECT_EQ(request.message.rfind("Installs sounds from other users", 0), 0u);
        }
    }
    EXPECT_EQ(cautions, 1);
}

TEST_F(CommandMenu, LoadLearnsWithMultiTogglesTwiceBackAndPasteLayerWithoutACopyChangesNothing)
{
    DadudOzuduv* master = session.master;
    const bool before = master->isLoadMidiLearnEnabled();
    look();
    EXPECT_EQ(entryOf(11)->isChecked(), before);
    choose(11);
    EXPECT_EQ(master->isLoadMidiLearnEnabled(), !before);
    SimpleString stored;
    readPreferenceString("General", "LoadNoMIDILearn", stored, "");
    EXPECT_EQ(stored.text()[0], before ? '1' : '0');
    EXPECT_EQ(entryOf(11)->isChecked(), !before);
    EXPECT_EQ(window->commandMenu(1)->getNbEntries(), menu->getNbEntries());
    choose(11);
    EXPECT_EQ(master->isLoadMidiLearnEnabled(), before);
    EXPECT_EQ(entryOf(11)->isChecked(), before);

    // Paste Layer with no copy file: the layer stays, and the layer refresh is asked.
    showPart(0);
    PartEditorInterface* pane = window->getPartPane(0);
    ASSERT_NE(pane, nullptr);
    pane->showPartPage(2);
    session.idle(1);
    int part = -1, layer = -1;
    window->getCurrentPartAndLayer(&part, &layer);
    ASSERT_EQ(part, 0);
    ASSERT_GE(layer, 0);
    SimpleString folder;
    ASSERT_TRUE(privatetemp::folder(folder));
    unlink((std::string(folder.text()) + "/VoiceCopyPaste.dat").c_str());
    SimpleString text;
    ASSERT_GT(master->part(0)->getStateText(text), 0);
    const std::string state = text.text();
    EXPECT_EQ(window->runCommand(37), MasterPane::kRefreshLayer);
    text.assign("");
    master->part(0)->getStateText(text);
    EXPECT_EQ(std::string(text.text()), state);

    // Copy Layer writes the layer as python3 reads it back.
    EXPECT_EQ(window->runCommand(36), MasterPane::kRefreshNothing);
    EXPECT_EQ(runScript("tags '" + std::string(folder.text()) + "/VoiceCopyPaste.dat'"),
              "VoiceModule VOICE MMVS MULTISAMPLE\n");
    EXPECT_EQ(window->runCommand(37), MasterPane::kRefreshLayer);
}

TEST_F(CommandMenu, TheLearnReportOfALoadedTemplateListsEveryLearnOnceAndOpensOnlyACompletePage)
{
    const std::string dir = brastel::test::makeTempDir("learnreport");
    const std::string file = dir + "/Keyboard.midiLrn";
    const std::vector<std::string> expected = linesOf(runScript("learns '" + file + "'"));
    ASSERT_EQ(expected.size(), 3u);
    choose(1, [&] { user.queuePaths({file}); });  // Load Template
    opened.clear();
    choose(10);  // Show Current Assignments
    ASSERT_EQ(opened.size(), 1u);
    SimpleString folder;
    ASSERT_TRUE(privatetemp::folder(folder));
    const std::string page = std::string(folder.text()) + "/MidiLearnReport.html";
    EXPECT_EQ(opened[0], "file://" + page);
    ASSERT_TRUE(brastel::test::haveTool("xmllint"));
    std::string said;
    EXPECT_EQ(brastel::test::runCommand("xmllint --html --noout '" + page + "' 2>&1", &said), 0) << said;
    const std::vector<std::string> rows = linesOf(runScript("report '" + page + "'"));
    ASSERT_EQ(rows.size(), expected.size()) << ::testing::PrintToString(rows);
    for (const std::string& learn : expected) {
        int found = 0;
        for (const std::string& row : rows)
            found += row.find(learn) != std::string::npos ? 1 : 0;
        EXPECT_EQ(found, 1) << learn << " in " << ::testing::PrintToString(rows);
    }

    // Save Template writes the multi with these learns where the chooser says.
    const std::string saved = dir + "/Saved.midiLrn";
    choose(0, [&] { user.queuePaths({saved}); });
    const std::string tags = runScript("tags '" + saved + "'");
    EXPECT_EQ(tags.rfind("DadudOzuduv ", 0), 0u) << tags;
    EXPECT_NE(tags.find(" MIDIlearn "), std::string::npos) << tags;

    // Clear All MIDI Learns, asked and confirmed: the report lists none.
    choose(5, [this] { user.queueButton(0); });
    EXPECT_EQ(user.requests().back().message, "Clear All MIDI Learns?");
    choose(10);
    EXPECT_TRUE(linesOf(runScript("report '" + page + "'")).empty());

    // A report that cannot be put in place (a folder holds its name): a notice, and
    // nothing is opened.
    unlink(page.c_str());
    ASSERT_EQ(mkdir(page.c_str(), 0700), 0);
    opened.clear();
    const int asked = panelsAsked();
    choose(10);
    rmdir(page.c_str());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(panelsAsked(), asked + 1);
}

TEST_F(CommandMenu, TheUpdateButtonsAndTheReferenceGuideOpenTheMakersPagesInTheBrowser)
{
    const std::string configured = updateServiceAddress();
    setUpdateServiceAddress("http://127.0.0.1:9/service/");
    window->showMainPage(ProductMasterPane::kInformationPage);
    session.idle(1);
    InformationPane* page = window->informationPane();
    ASSERT_NE(page, nullptr);
    opened.clear();
    clickAt(page->updateIndicator(), kit::kLButton);
    session.idle(1);
    ASSERT_EQ(opened.size(), 1u);
    // The page a person reads: not the automatic check's request.
    EXPECT_EQ(opened[0].rfind("http://127.0.0.1:9/service/checkForUpdates.php?", 0), 0u) << opened[0];

    opened.clear();
    choose(45);
    SimpleString name, version;
    session.master->part(0)->getProductInfo(&name, &version, nullptr, nullptr, nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::string("http://127.0.0.1:9/service/manual/") + name.text()
                             + (version.text()[0] == '2' ? "2" : ""));
    setUpdateServiceAddress(configured.c_str());
}

TEST_F(CommandMenu, ARightClickOnTheBackgroundOpensTheSameCommandsPrepared)
{
    window->showMainPage(ProductMasterPane::kMultiPage);
    session.idle(1);
    PopupMenu* background = window->commandMenu(1);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getParentView(), nullptr);
    user.queueMenuCancel();
    const size_t before = user.requests().size();
    // Bottom left: no view of the window takes a right click there.
    session.driver->click(3, 655, kit::kRButton);
    session.idle(1);
    ASSERT_EQ(user.requests().size(), before + 1);
    EXPECT_EQ(user.requests().back().kind, "menu");
    const int copy = window->findMenuEntryOfCommand(background, 30);
    ASSERT_GE(copy, 0);
    EXPECT_FALSE(background->getEntry(copy)->isEnabled());
    EXPECT_EQ(background->getNbEntries(), menu->getNbEntries());
    // Shown only while it is open.
    EXPECT_EQ(background->getParentView(), nullptr);
}

TEST(PrivateTempFiles, ALinkOrAnOpenFolderIsRefused)
{
    SimpleString folder;
    ASSERT_TRUE(privatetemp::folder(folder));
    SimpleString path;
    ASSERT_TRUE(privatetemp::write("probe.dat", "abc", 3, path));
    std::string bytes;
    ASSERT_TRUE(privatetemp::read("probe.dat", bytes, 16));
    EXPECT_EQ(bytes, "abc");
    EXPECT_FALSE(privatetemp::read("probe.dat", bytes, 2));
    // A link planted under the name is neither followed on reading nor written through.
    const std::string outside = brastel::test::makeTempDir("outside") + "/target.dat";
    ASSERT_TRUE(brastel::test::writeFileBytes(outside, "theirs"));
    const std::string link = std::string(folder.text()) + "/linked.dat";
    unlink(link.c_str());
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_FALSE(privatetemp::read("linked.dat", bytes, 64));
    ASSERT_TRUE(privatetemp::write("linked.dat", "ours", 4, path));
    EXPECT_EQ(brastel::test::readFileBytes(outside), "theirs");
    unlink(link.c_str());
    unlink(path.text());
    // A folder open to others is not used.
    ASSERT_EQ(chmod(folder.text(), 0755), 0);
    EXPECT_FALSE(privatetemp::folder(folder));
    EXPECT_FALSE(privatetemp::write("probe.dat", "abc", 3, path));
    chmod(folder.text(), 0700);
    EXPECT_TRUE(privatetemp::folder(folder));
}

} // namespace productcommandmenu
