// The sound designer's tools of part 1's patch browser, on the product's own editor
// after an install: the System page's designer switch gives the browser already built
// its "Interleave Featured Order" and "Attribute Tools" and takes them back, and the
// compact column lays them inside its own width, clear of the page beside it and of the
// column's other controls.
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "LayoutCheck.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "RenameAttributePane.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"
#include "SystemSettingsPane.h"
#include "TestSupport.h"
#include "TextEditField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace browserdesignertools {

constexpr int kDesignerParameter = MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner;

// The designer switch (a stored setting) and the process-wide flag back off for the
// tests after this one.
struct DesignerOff {
    explicit DesignerOff(producteditor::Session& session) : s(session) {}
    ~DesignerOff()
    {
        if (s.master)
            s.master->setParameter(kDesignerParameter, 0, 1, 0.0f);
        setSoundDesignerMode(false);
    }
    producteditor::Session& s;
};

// The System page's designer switch set as a person sets it: the page strip's
// "System", then the switch's menu and its entry.
void setDesignerSwitch(producteditor::Session& s, ProductMasterPane* window, bool on)
{
    const int shownBefore = window->shownMainPage();
    s.driver->click(878, 55);
    s.idle(1);
    auto* page = dynamic_cast<SystemSettingsPane*>(window->settingsPage());
    ASSERT_TRUE(page && page->designerMenu());
    kit::ScriptedResponder user;
    producteditor::ResponderScope scope(&user);
    user.queueMenuEntry(on ? 1 : 0);
    const kit::Point at = producteditor::centreInWindow(page->designerMenu());
    s.driver->click(at.x, at.y);
    s.idle(1);
    ASSERT_EQ(soundDesignerMode(), on);
    window->showMainPage(shownBefore);
    s.idle(1);
}

std::vector<StyledTextLabel*> designerTools(BrowserPane* browser)
{
    return {browser->interleaveLabel(), browser->attributeToolsButton()};
}

// The faults of the layout check that name one of the tools.
std::vector<layoutcheck::Fault> toolFaults(producteditor::Session& s, PatchBrowserPane* browser)
{
    std::vector<std::string> names;
    for (StyledTextLabel* tool : designerTools(browser))
        names.push_back(layoutcheck::nameOf(tool));
    std::vector<layoutcheck::Fault> out;
    for (const layoutcheck::Fault& f : layoutcheck::check(s.frame(), {browser->itemPicture()}))
        for (const std::string& name : names)
            if (f.view.find(name) != std::string::npos) {
                out.push_back(f);
                break;
            }
    for (const layoutcheck::Fault& f : layoutcheck::touchingTexts(s.frame(), browser))
        for (const std::string& name : names)
            if (f.view.find(name) != std::string::npos) {
                out.push_back(f);
                break;
            }
    return out;
}

TEST(ProductBrowserDesignerTools, TheSwitchGivesTheBuiltBrowserItsToolsInsideItsColumnAndTakesThemBack)
{
    ASSERT_TRUE(producteditor::freshInstall());
    PartEditorInstalled installed;
    producteditor::Session s;
    DesignerOff off(s);
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    editor->showPartPage(PartEditor::kVorlPage);
    s.idle(1);
    auto* browser = dynamic_cast<PatchBrowserPane*>(editor->patchBrowser());
    ASSERT_TRUE(browser && browser->compactMode());
    for (StyledTextLabel* tool : designerTools(browser))
        EXPECT_FALSE(tool && GOPane::isShownInFrame(tool)) << "no designer's tool with the switch off";

    // On: the browser built before has them, in the compact column between its search
    // field and its level tabs, left of the page beside it.
    setDesignerSwitch(s, window, true);
    if (HasFatalFailure())
        return;
    const kit::Rect search = browser->searchField()->frameRect();
    for (StyledTextLabel* tool : designerTools(browser)) {
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(GOPane::isShownInFrame(tool)) << tool->displayText();
        const kit::Rect r = tool->frameRect();
        EXPECT_GE(r.left, 0) << tool->displayText();
        EXPECT_LE(r.right, ProductMasterPane::kStripOffsetX) << tool->displayText() << " lies over the page beside";
        EXPECT_GE(r.top, search.bottom) << tool->displayText() << " lies over the column's top rows";
        for (int level = 1; level <= 4; ++level)
            if (PopupMenu* tab = browser->headerMenu(level); tab && GOPane::isShownInFrame(tab))
                EXPECT_LE(r.bottom, tab->frameRect().top) << tool->displayText() << " over level tab " << level;
    }
    std::vector<layoutcheck::Fault> faults = toolFaults(s, browser);
    EXPECT_TRUE(faults.empty()) << layoutcheck::describe("compact, designer on", faults);

    // The tool works where it lies: a click on "Attribute Tools" opens its pane.
    const kit::Point at = producteditor::centreInWindow(browser->attributeToolsButton());
    s.driver->click(at.x, at.y);
    s.idle(1);
    ASSERT_NE(browser->attributeToolsPane(), nullptr);
    EXPECT_EQ(browser->attributeToolsPane()->getCurrentPage(), 1) << "the pane opens";

    // Off: the tools go, and the pane they opened closes.
    StyledTextLabel* const before[2] = {browser->interleaveLabel(), browser->attributeToolsButton()};
    setDesignerSwitch(s, window, false);
    if (HasFatalFailure())
        return;
    for (StyledTextLabel* tool : designerTools(browser))
        EXPECT_FALSE(tool && GOPane::isShownInFrame(tool)) << tool->displayText() << " with the switch off";
    EXPECT_NE(browser->attributeToolsPane()->getCurrentPage(), 1) << "the pane closes with its button";

    // On again: the same tools back, and on the full page above the item list.
    setDesignerSwitch(s, window, true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(browser->interleaveLabel(), before[0]);
    EXPECT_EQ(browser->attributeToolsButton(), before[1]);
    editor->showPartPage(PartEditor::kBrowserPartPage);
    s.idle(1);
    ASSERT_FALSE(browser->compactMode());
    for (StyledTextLabel* tool : designerTools(browser))
        EXPECT_TRUE(GOPane::isShownInFrame(tool)) << tool->displayText() << " on the full page";
    faults = toolFaults(s, browser);
    EXPECT_TRUE(faults.empty()) << layoutcheck::describe("full page, designer on", faults);
}

} // namespace browserdesignertools
