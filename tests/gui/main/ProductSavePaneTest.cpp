// The part's save pane as a musician meets it after an install: the product's editor
// opened through the plug-in's entry point on a window of the test's under Xvfb, a
// fresh data folder filled by tools/install-data, a shipped patch loaded into part 1
// by a click on its row, then "Save Patch As" chosen in the Commands menu, a name typed
// over the pane's name and its "Save" clicked, each step a click or key xdotool makes
// on the X server. The patch lands in the User library, in a folder of the category the
// pane shows, and the part's browser lists it.
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "Frame.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "LayoutCheck.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "MultiBrowserPane.h"
#include "ParamDisplay.h"
#include "PartEditor.h"
#include "PatchBrowserPane.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "SaveItemPane.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TextList.h"
#include "VexoEngine.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace savepane {

constexpr int kStripLeft = ProductMasterPane::kStripOffsetX + 245;
constexpr int kStripTop = 45;

// Menus open on screen as a person meets them; a question, notice or file dialog is
// recorded (and cancelled), so that the test sees every one the save asks.
struct MenusOnScreen : kit::ScriptedResponder {
    std::int32_t chooseMenuEntry(kit::OptionMenu& menu) override { return kit::ModalResponder::chooseMenuEntry(menu); }
};

std::string labelText(const kit::View* label) { return static_cast<const TextLabel*>(label)->text(); }

TEST(ProductSavePane, SavePatchAsByClicksWritesTheUserPatchAndTheBrowserListsIt)
{
    std::string data;
    producteditor::afterInstallOnScreen([&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                            ProductMasterPane* window) {
        ASSERT_TRUE(brastel::test::haveTool("xmllint"));
        auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
        ASSERT_NE(editor, nullptr);
        auto* browser = dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
        ASSERT_NE(browser, nullptr);
        auto* pane = dynamic_cast<SaveItemPane*>(editor->savePane());
        ASSERT_NE(pane, nullptr);
        MenusOnScreen asked;
        producteditor::ResponderScope scope(&asked);

        // Part 1's compact browser, then its first shipped patch loaded by a click.
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 16, kStripTop + 10), [&] {
            return window->shownMainPage() == 0 && browser->itemList()->lineCount() > 0;
        }));
        ASSERT_TRUE(screen.clickUntil(producteditor::browserRowPoint(browser, 0),
                                      [&] { return browser->itemList()->getSelectedIndex() == 0 && !browser->loadBusy(); }));
        auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        ASSERT_NE(part, nullptr);
        LibraryItemRef shipped;
        shipped.copyFrom(&part->currentPatch());
        ASSERT_FALSE(shipped.name.isEmpty());
        ASSERT_STRNE(shipped.library.text(), "User") << "a factory patch";

        // Commands > Save Patch As: the pane opens over the window on the User library.
        ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Save Patch As"}));
        ASSERT_TRUE(brastel::test::eventually([&] { return pane->isOpen(); }, [&] { s.idle(1); }));
        EXPECT_EQ(labelText(pane->nameLabel()), shipped.name.text());
        EXPECT_EQ(labelText(pane->libraryLabel()), "User");
        const std::string category = labelText(pane->categoryLabel());
        EXPECT_NE(category, "Category") << "the label's placeholder is no category";
        EXPECT_FALSE(category.empty());

        // A click on the name opens the field over it; the name typed and Return.
        TextEditField* field = pane->editField();
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(pane->nameLabel()),
                                      [&] { return field->isVisible() && field->isEnlarged(); }))
            << "a click on the name starts typing it";
        const std::string name = "Evening Lead";
        // The name's letters taken back one by one, as a person does.
        ASSERT_EQ(brastel::test::runCommand("xdotool key --window " + screen.editorWindow + " --repeat " +
                                            std::to_string(shipped.name.length()) + " BackSpace"),
                  0);
        ASSERT_EQ(brastel::test::runCommand("xdotool type --window " + screen.editorWindow + " '" + name + "'"), 0);
        ASSERT_TRUE(brastel::test::eventually([&] { return field->getEditText() == name; }, [&] { s.idle(1); }))
            << "typed: \"" << field->getEditText() << "\"";
        ASSERT_EQ(brastel::test::runCommand("xdotool key --window " + screen.editorWindow + " Return"), 0);
        ASSERT_TRUE(brastel::test::eventually([&] { return labelText(pane->nameLabel()) == name && !field->isVisible(); },
                                              [&] { s.idle(1); }))
            << "the name reads \"" << labelText(pane->nameLabel()) << "\"";

        // Save: the pane closes without asking anything, the file is in the User library's
        // folder of the category shown.
        const std::string user = data + "/Settings Library/Patches/User";
        const std::string file = user + "/" + category + "/" + name + ".prt_brs";
        struct stat info;
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(pane->saveButton()),
                                      [&] { return !pane->isOpen() && ::stat(file.c_str(), &info) == 0; }))
            << "the pane stays open or no file at " << file;
        for (const auto& request : asked.requests())
            ADD_FAILURE() << "asked " << request.kind << ": " << request.title << " " << request.message;
        std::string said;
        EXPECT_EQ(brastel::test::runCommand("xmllint --noout '" + file + "' 2>&1", &said), 0) << said;
        EXPECT_NE(::stat((file + ".saving").c_str(), &info), 0) << "no temporary file left";

        // The index holds it in the User library; the part's browser lists it, chosen.
        LibraryItemRef item;
        item.setName(name.c_str());
        item.library.assign("User");
        XmlElement entry;
        XmlElement indexElement;
        Index* index = browser->getIndex();
        ASSERT_NE(index, nullptr);
        EXPECT_TRUE(index->findEntry(item, entry, indexElement, nullptr, 0, nullptr));
        TextList* rows = browser->itemList()->getList();
        ASSERT_TRUE(brastel::test::eventually([&] { return rows->indexOf(name.c_str()) >= 0; }, [&] { s.idle(1); }))
            << "the browser lists the saved patch";
        EXPECT_EQ(rows->getSelectedIndex(), rows->indexOf(name.c_str()));
        EXPECT_EQ(std::string(part->currentPatch().name.text()), name) << "the part plays the saved patch";
        // The part's name bar names it.
        const auto nameShown = [&] {
            std::string shown;
            std::function<void(const kit::View*)> walk = [&](const kit::View* v) {
                for (const kit::View* p = v; p; p = p->getParentView())
                    if (!p->isVisible())
                        return;
                if (auto* label = dynamic_cast<const TextLabel*>(v); label && std::string(label->text()) == name)
                    shown = name;
                if (auto* c = dynamic_cast<const kit::Container*>(v))
                    for (const kit::View* child : c->getChildren())
                        walk(child);
            };
            walk(editor);
            return !shown.empty();
        };
        EXPECT_TRUE(brastel::test::eventually(nameShown, [&] { s.idle(1); })) << "no shown label names the saved patch";
    }, &data);
}

// Shown and in the window's frame (a part's page the window does not show is out of it).
bool shownInWindow(const kit::View* v)
{
    for (; v; v = v->getParentView()) {
        if (!v->isVisible())
            return false;
        if (dynamic_cast<const kit::Frame*>(v))
            return true;
    }
    return false;
}

using layoutcheck::hiddenSince;
using layoutcheck::lines;
using layoutcheck::shownReadables;
using layoutcheck::shownUnder;

// Opened by clicks over part 1's page, the save pane's top edge runs through the compact
// column's "Switch To Multi" and "Auto Play": while it shows no control or text of the
// window lies under it, cut at its edge. Part 2's page shown beneath it (the pane is part
// 1's) shows its own column whole, part 1's page again is covered again, and Close shows
// again every view that showed before the pane opened.
TEST(ProductSavePane, TheOpenPaneHidesTheViewsUnderItAndCloseShowsThemAgain)
{
    producteditor::afterInstallOnScreen([&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                            ProductMasterPane* window) {
        auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
        ASSERT_NE(editor, nullptr);
        auto* browser = dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
        ASSERT_NE(browser, nullptr);
        auto* pane = dynamic_cast<SaveItemPane*>(editor->savePane());
        ASSERT_NE(pane, nullptr);
        MenusOnScreen asked;
        producteditor::ResponderScope scope(&asked);

        // (A null view is not shown.)
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 16, kStripTop + 10), [&] {
            return window->shownMainPage() == 0 && browser->itemList()->lineCount() > 0 &&
                   shownInWindow(browser->multiSwitch()) && shownInWindow(browser->autoPlayMenu());
        }));
        std::vector<const kit::View*> before;
        shownReadables(s.frame(), pane, before);

        ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Save Patch As"}));
        ASSERT_TRUE(brastel::test::eventually([&] { return pane->isOpen(); }, [&] { s.idle(1); }));
        const kit::Rect face = pane->image()->frameRect();
        const auto expectNoneUnder = [&](const char* step) {
            const std::vector<std::string> under = screen.untilNone([&] { return shownUnder(s.frame(), pane, face); });
            EXPECT_TRUE(under.empty()) << step << ", shown under the pane:" << lines(under);
        };
        expectNoneUnder("open");
        // The column's controls the edge ran through are the ones that went.
        EXPECT_TRUE(browser->multiSwitch()->frameRect().intersects(face));
        EXPECT_LT(browser->multiSwitch()->frameRect().top, face.top) << "the edge runs through it";
        EXPECT_FALSE(shownInWindow(browser->multiSwitch()));
        EXPECT_FALSE(shownInWindow(browser->autoPlayMenu()));

        // Part 2's page beneath the pane, then part 1's again.
        // (Its page is made when it first shows.)
        PartEditor* second = nullptr;
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 16 + 33, kStripTop + 10), [&] {
            second = dynamic_cast<PartEditor*>(window->getPartPane(1));
            return second && shownInWindow(second) && !shownInWindow(editor);
        }));
        auto* secondBrowser = dynamic_cast<PatchBrowserPane*>(second->patchBrowser());
        ASSERT_NE(secondBrowser, nullptr);
        ASSERT_TRUE(brastel::test::eventually(
            [&] { return shownInWindow(secondBrowser->multiSwitch()) && shownInWindow(secondBrowser->autoPlayMenu()); },
            [&] { s.idle(1); }))
            << "part 2's column shows whole";
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 16, kStripTop + 10),
                                      [&] { return shownInWindow(editor) && !shownInWindow(second); }));
        ASSERT_TRUE(pane->isOpen());
        expectNoneUnder("part 1's page again");
        EXPECT_FALSE(shownInWindow(browser->multiSwitch()));

        // Close: what showed before shows again.
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(pane->closeButton()), [&] { return !pane->isOpen(); }));
        const std::vector<std::string> hidden = screen.untilNone([&] { return hiddenSince(before, s.frame(), pane); });
        EXPECT_TRUE(hidden.empty()) << "hidden after Close:" << lines(hidden);
        EXPECT_TRUE(pane->viewsUnderPane().empty());
        for (const auto& request : asked.requests())
            ADD_FAILURE() << "asked " << request.kind << ": " << request.title << " " << request.message;
    });
}

// The window's multi save pane, opened over the multi page by "Save Multi" and the place
// picked in the save dialog: none of the multi column's or the page's controls and texts
// shows under it, and Close shows again what showed before.
TEST(ProductSavePane, TheMultiSavePaneHidesTheViewsUnderItAndCloseShowsThemAgain)
{
    std::string data;
    producteditor::afterInstallOnScreen([&](producteditor::ProductOnScreen& screen, producteditor::Session& s,
                                            ProductMasterPane* window) {
        SaveItemPane* pane = window->multiSavePane();
        ASSERT_NE(pane, nullptr);
        const std::string category = data + "/Settings Library/Multis/User/Evening Sets";
        brastel::test::makeFolders(category);
        MenusOnScreen asked;
        asked.queuePaths({category + "/Stage Set.mlt_brs"});
        producteditor::ResponderScope scope(&asked);

        // The multi page by its switch.
        ASSERT_TRUE(screen.clickUntil(kit::Point(kStripLeft + 264 + 33, kStripTop + 10), [&] {
            MultiBrowserPane* column = window->multiBrowser();
            return window->shownMainPage() == ProductMasterPane::kMultiPage && column && column->itemList() &&
                   shownInWindow(static_cast<GOPane*>(column->itemList())) && column->itemList()->lineCount() > 0;
        }));
        std::vector<const kit::View*> before;
        shownReadables(s.frame(), pane, before);

        ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Save Multi"}));
        ASSERT_TRUE(brastel::test::eventually([&] { return pane->isOpen(); }, [&] { s.idle(1); }));
        const kit::Rect face = pane->image()->frameRect();
        const std::vector<std::string> under = screen.untilNone([&] { return shownUnder(s.frame(), pane, face); });
        EXPECT_TRUE(under.empty()) << "shown under the pane:" << lines(under);
        ASSERT_FALSE(pane->viewsUnderPane().empty()) << "the multi page's views lie under the pane";

        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(pane->closeButton()), [&] { return !pane->isOpen(); }));
        const std::vector<std::string> hidden = screen.untilNone([&] { return hiddenSince(before, s.frame(), pane); });
        EXPECT_TRUE(hidden.empty()) << "hidden after Close:" << lines(hidden);
        ASSERT_FALSE(asked.requests().empty());
        EXPECT_EQ(asked.requests()[0].kind, "file");
        for (size_t i = 1; i < asked.requests().size(); ++i)
            ADD_FAILURE() << "asked " << asked.requests()[i].kind << ": " << asked.requests()[i].title << " "
                          << asked.requests()[i].message;
    }, &data);
}

} // namespace savepane
