// The sound designer's panel as a musician meets it: the product's plug-in started by
// the test host through its entry point with the "Sound Designer" switch on (kept from
// an earlier session), its editor opened on a window of the test's under Xvfb, part 1's
// Custom page reached by xdotool clicks. The window's layout check finds nothing to
// fault in the panel's views (nor between them and any other view) on the page with the
// panel, on its control list's second page, and with one control of each kind the Kind
// menu offers, each made by the panel's "Create New Control", lying inside the window,
// and taken away by its "Delete Control" before the next.
// BRASTEL_LAYOUT_REPORT=1 prints every fault; BRASTEL_LAYOUT_SHOTS=DIR writes each
// page as the window draws it.
#include "ControlKinds.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "DrawContext.h"
#include "LayoutCheck.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"
#include "EditorOnScreen.h"

namespace designerlayout {

constexpr int kX = ProductMasterPane::kStripOffsetX;

// The faults of the window's layout check that name a view of the panel (either view of
// an overlap); the window's part and hardware-profile menus lie over the multi name,
// which names them.
std::vector<layoutcheck::Fault> panelFaults(ProductMasterPane* window, const DesignerPanel* panel)
{
    std::vector<layoutcheck::Fault> all = layoutcheck::check(window->getFrame(), {}, layoutcheck::windowCaptions(window));
    // The Label field holds the control's own label, which the musician edits there:
    // a longer label scrolls in the field.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const layoutcheck::Fault& f) {
                                 return f.rule == "fits" && f.view.rfind(layoutcheck::nameOf(panel->labelField()), 0) == 0;
                             }),
              all.end());
    return layoutcheck::faultsOf(all, panel, layoutcheck::Naming::Either);
}

// The rows of the control list shown, by index.
std::vector<int> shownRows(const DesignerPanel* panel)
{
    std::vector<int> out;
    for (int i = 0; i < DesignerPanel::kListRows; ++i)
        if (GOPane::isShownInFrame(panel->listRow(i)))
            out.push_back(i);
    return out;
}

} // namespace designerlayout

TEST(ProductDesignerLayoutCheck, ThePanelAndAControlOfEachKindMadeByItPassTheLayoutCheck)
{
    using namespace designerlayout;
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    // A fresh install's data folder.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    // The switch is the musician's stored choice: on from an earlier session.
    setSoundDesignerMode(true);
    producteditor::EditorOnScreen screen;
    ASSERT_TRUE(screen.open());
    producteditor::Session& s = screen.s;
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto* controls = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(controls, nullptr);

    const char* shots = std::getenv("BRASTEL_LAYOUT_SHOTS");
    DesignerPanel* panel = nullptr;
    auto report = [&](const std::string& name) {
        const auto faults = panelFaults(window, panel);
        EXPECT_TRUE(faults.empty()) << layoutcheck::describe(name, faults);
        if (std::getenv("BRASTEL_LAYOUT_REPORT"))
            std::printf("%s", layoutcheck::describe(name, faults).c_str());
        if (shots) {
            s.frame()->drawAll();
            std::string file = name;
            for (char& c : file)
                if (c == ' ' || c == ':' || c == '/' || c == ',')
                    c = '-';
            s.frame()->getBackingContext()->writePng(std::string(shots) + "/" + file + ".png");
        }
    };

    // Part 1's strip state, then its Custom tab.
    PartEditor* editor = nullptr;
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 245 + 16, 55), [&] {
        editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
        return editor && GOPane::isShownInFrame(editor);
    }));
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 231 + 30, 127), [&] {
        return editor->getCurrentPage() == PartEditor::kCustomPage && pane->designer() &&
               GOPane::isShownInFrame(pane->designer());
    }));
    panel = pane->designer();
    s.idle(1);
    // Before any control is chosen the Kind menu names the kind "Create New Control" makes.
    EXPECT_EQ(panel->kindMenu()->displayText(), controlkinds::menuText(0));
    report("Custom page with the designer panel");
    // The control list shows a page of rows right of the command buttons, inside the
    // panel and over none of its other widgets (the check above); "Down" and "Up" turn it.
    std::vector<int> rows = shownRows(panel);
    ASSERT_EQ(rows.size(), size_t(DesignerPanel::kListShown));
    EXPECT_EQ(rows.front(), 0);
    for (int i : rows)
        EXPECT_TRUE(layoutcheck::inside(panel->listRow(i)->frameRect(), panel->frameRect())) << i;
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->button(DesignerCommand::ListDown)),
                                  [&] { return !shownRows(panel).empty() && shownRows(panel).front() == int(rows.size()); }));
    report("Custom page with the control list's second page");
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->button(DesignerCommand::ListUp)),
                                  [&] { return !shownRows(panel).empty() && shownRows(panel).front() == 0; }));

    kit::ScriptedResponder user;
    kit::setModalResponder(&user);
    for (int position = 0; position < controlkinds::kMenuEntryCount; ++position) {
        const int kind = controlkinds::kindFromMenu(position);
        const std::string name = std::string("Custom page with a ") + controlkinds::menuText(position);
        SCOPED_TRACE(name);
        // The kind chosen in the panel's Kind menu.
        user.queueMenuEntry(position);
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->kindMenu()),
                                      [&] { return user.pendingAnswers() == 0 && panel->chosenKind() == kind; }));
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->button(DesignerCommand::CreateControl)),
                                      [&] {
                                          CustomControl c;
                                          return controls->getCustomControl(0, c) && c.kind == kind &&
                                                 pane->controlView(0) && pane->firstSelected() == 0;
                                      }));
        s.idle(1);
        report(name);
        // The control's view lies inside the window.
        EXPECT_TRUE(layoutcheck::inside(pane->controlView(0)->frameRect(), s.frame()->frameRect()))
            << layoutcheck::nameOf(pane->controlView(0));
        ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(panel->button(DesignerCommand::DeleteControl)),
                                      [&] {
                                          CustomControl c;
                                          return !controls->getCustomControl(0, c) || c.kind == 0;
                                      }));
    }
    kit::setModalResponder(nullptr);
}
