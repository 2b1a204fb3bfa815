// MIDI learns from the item list of part 0's "Browser" page in the product's own
// editor: the plug-in started by the test host through its entry point, over patch
// libraries the product saved into the data folder of the test's home. A right click
// on a row opens the learn menu; "MIDI CC Learn" chosen there and a controller sent
// through the plug-in's event input put a learn that loads the row's patch into the
// master's learn table; the row shows the learn, and the controller sent again loads
// the patch into the part and moves the browser's selection to it.
#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "PopupMenu.h"
#include "DadudOzuduv.h"
#include "ListPane.h"
#include "MidiLearn.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const producteditor::TaggedPatch kLearnPatches[] = {
    {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;"},
    {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;"},
    {"Beta", "Dark Pad", "Type=Pad;Mood=Dark;"},
};

// Part 0's "Browser" page of the product's editor over the saved patches, with a
// scripted user.
class ProductBrowserLearns : public ::testing::Test {
protected:
    ~ProductBrowserLearns() override { kit::setModalResponder(nullptr); }
    template <std::size_t N>
    PatchBrowserPane* open(const producteditor::TaggedPatch (&patches)[N])
    {
        producteditor::saveTaggedPatches(patches);
        if (HasFatalFailure())
            return nullptr;
        DadudOzuduv::releaseSearchIndexes();
        session = std::make_unique<producteditor::Session>();
        if (!session->open())
            return nullptr;
        PatchBrowserPane* browser = producteditor::showPartZeroBrowser(*session);
        // The user's part starts here: the notices of the start are the product's.
        kit::connectPlatformPanels();
        kit::setModalResponder(&responder);
        return browser;
    }

    PartEditorInstalled installed;
    std::unique_ptr<producteditor::Session> session;
    kit::ScriptedResponder responder;
};

std::string currentPatchName(producteditor::Session& s)
{
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    if (!part)
        return "";
    std::lock_guard<std::mutex> lock(part->currentPatch().mutex);
    return part->currentPatch().name.text();
}

TEST_F(ProductBrowserLearns, ACCLearnChosenOnARowLoadsItsPatchFromThatControllerAndMarksTheRow)
{
    PatchBrowserPane* browser = open(kLearnPatches);
    ASSERT_NE(browser, nullptr);
    producteditor::Session& s = *session;
    TextList* list = browser->itemList()->getList();
    const int glass = list->indexOf("Glass Keys");
    ASSERT_GE(glass, 0);
    // Without a learn, every row offers the learn by its hint.
    EXPECT_STREQ(list->columnDefault().text(), "Right-click mouse to MIDI learn");

    // A right click on the row: the learn menu with the row's "Unlearn" text.
    responder.queueMenuEntry(1);
    const kit::Point at = producteditor::browserRowPoint(browser, glass);
    s.driver->mouseDown(at.x, at.y, kit::kRButton);
    s.driver->mouseUp(at.x, at.y, kit::kRButton);
    s.idle(1);
    ASSERT_FALSE(responder.requests().empty());
    const auto& menu = responder.requests().front();
    ASSERT_EQ(menu.kind, "menu");
    ASSERT_GE(menu.entries.size(), 4u);
    EXPECT_EQ(menu.entries[0], "MIDI Program Change Learn");
    EXPECT_EQ(menu.entries[1], "MIDI CC Learn");
    EXPECT_EQ(menu.entries[2], "MIDI Note Learn");
    EXPECT_EQ(menu.entries[3], "Unlearn (Not learned)");
    EXPECT_EQ(list->getSelectedIndex(), glass);

    // The controller the user touches, through the plug-in's event input.
    producteditor::playController(s, 20, 64);
    s.idle(3);
    std::vector<std::unique_ptr<MidiLearn>> learns;
    s.master->copyLoadLearns(learns);
    const MidiLearn* learned = nullptr;
    for (const auto& learn : learns)
        if (learn->item && learn->item->name.compare("Glass Keys") == 0)
            learned = learn.get();
    ASSERT_NE(learned, nullptr);
    EXPECT_EQ(learned->target, kLearnPatchTargetBase);  // part 0's browser
    EXPECT_EQ(learned->kind, kLearnKindController);
    EXPECT_EQ(learned->number, 20);
    EXPECT_TRUE(BrowserPane::showsLearnTarget(learned->target, 0, -1));

    // The row shows its learn.
    ASSERT_NE(list->columnKeys(), nullptr);
    const int marked = list->columnKeys()->indexOf("Glass Keys");
    ASSERT_GE(marked, 0);
    EXPECT_EQ(std::string(list->columnValues()->textAt(marked)).rfind("CC 20", 0), 0u)
        << list->columnValues()->textAt(marked);

    // Another row chosen; the controller again loads the learned patch, and the browser
    // follows the part to it.
    const int warm = list->indexOf("Warm Pad");
    producteditor::clickBrowserRow(s, browser, warm);
    brastel::test::eventually([&] { return !browser->loadBusy(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    s.idle(2);
    ASSERT_EQ(list->getSelectedIndex(), warm);
    EXPECT_EQ(currentPatchName(s), "Warm Pad");
    // A controller loads at its top value (a button's press).
    producteditor::playController(s, 20, 127);
    brastel::test::eventually([&] { return currentPatchName(s) == "Glass Keys"; }, [&] { s.idle(1); });
    EXPECT_EQ(currentPatchName(s), "Glass Keys");
    s.idle(3);
    EXPECT_EQ(list->getSelectedIndex(), glass);

    // The learn menu of the row names the learn now.
    responder.queueMenuCancel();
    s.driver->mouseDown(at.x, at.y, kit::kRButton);
    s.driver->mouseUp(at.x, at.y, kit::kRButton);
    ASSERT_GE(responder.requests().size(), 2u);
    const auto& again = responder.requests().back();
    ASSERT_GE(again.entries.size(), 4u);
    EXPECT_EQ(again.entries[3], "Unlearn CC 20 : Ch 1");
}

TEST_F(ProductBrowserLearns, TheProjectMenuOpensFromAClickInTheWindowWithTheProjectsOfTheLibraries)
{
    const producteditor::TaggedPatch patches[] = {
        {"Alpha", "Warm Pad", "Type=Pad;Project=Score;"},
        {"Beta", "Dark Pad", "Type=Pad;Project=album;"},
    };
    PatchBrowserPane* browser = open(patches);
    ASSERT_NE(browser, nullptr);
    producteditor::Session& s = *session;
    ASSERT_TRUE(GOPane::isShownInFrame(browser->projectMenu()));
    ASSERT_TRUE(GOPane::isShownInFrame(browser->shareButton()));
    const kit::Rect r = browser->projectMenu()->frameRect();
    responder.queueMenuCancel();
    s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(responder.requests().size(), 1u);
    const std::vector<std::string> expected = {"Create Project",
                                               "Show Projects",
                                               "Rename Project",
                                               "Delete All Projects",
                                               "Delete Project",
                                               "Add all marked items to project",
                                               "Add all listed items to project",
                                               "Share Project",
                                               "-",
                                               "album",
                                               "Score"};
    EXPECT_EQ(responder.requests()[0].entries, expected);
    // The share button with nothing marked says how to mark.
    const kit::Rect b = browser->shareButton()->frameRect();
    s.driver->click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    ASSERT_EQ(responder.requests().size(), 2u);
    EXPECT_EQ(responder.requests()[1].message, "Shift-click on patches or multis to mark them.  After marking, then "
                                               "you can share marked items or add them into a project.");

    // "Delete Project" > "album", confirmed: the tag leaves the master's patch index,
    // and the window passes the action on to the browsers of its other indexes.
    responder.queueMenuEntry(BrowserPane::kDeleteProjectEntry);
    responder.queueMenuEntry(0);
    responder.queueButton(0);
    s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    s.idle(1);
    int completed = 0;
    for (const auto& request : responder.requests())
        completed += request.message == "Project action completed." ? 1 : 0;
    // Once from the patch browser, once from each browser of another index that the
    // window passed the action to: the layers' sound sources and the multi browser.
    EXPECT_EQ(completed, 3);
    LibraryItemRef dark;
    dark.setName("Dark Pad");
    dark.library.assign("Beta");
    ASSERT_TRUE(browser->getIndex()->lookupItem(dark, 1, nullptr));
    EXPECT_FALSE(dark.attributes.contains("Project", "album"));
    LibraryItemRef warm;
    warm.setName("Warm Pad");
    warm.library.assign("Alpha");
    ASSERT_TRUE(browser->getIndex()->lookupItem(warm, 1, nullptr));
    EXPECT_TRUE(warm.attributes.contains("Project", "Score"));
}

} // namespace
