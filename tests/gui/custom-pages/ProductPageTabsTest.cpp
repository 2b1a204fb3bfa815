// The custom page's tabs, its picture / info / settings switch and the sound
// designer's page 8 in the product's own editor: a library whose skin lays its pages
// out as tabs (or not), a patch with controls on several pages, the "Custom" page
// opened by clicks, then clicks on the tabs at their window positions. What the page
// shows is read back from the pane's views, the frame's dump, the part engine and a
// rendered picture.
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartPaneFactory.h"
#include "PatchImageView.h"
#include "PlatformStandIn.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "ScrollingPanes.h"
#include "SoundDesignerMode.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "UrlRecorder.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr int kPartStripX = ProductMasterPane::kStripOffsetX;
// A skin with tabs: each tab is as wide as its 80 x 40 scene button, 20 high.
// Its learn-more button sits at (300, 450) of the page, clear of the part's panes.
// The chosen tab is outlined red, the others green; the scene button is a film of two
// 40-pixel frames, #28c83c (unlit) above #50aa55 (lit).
const char* const kPagedSkin = "ImageInfoSettings=FixedImageMultiPages LearnMoreX=-415 LearnMoreY=229 "
                               "ContainerOnR=255 ContainerOnG=0 ContainerOnB=0 "
                               "ContainerOffR=0 ContainerOffG=255 ContainerOffB=0 "
                               "--png Background:900x700:#336699 --film SceneButton_1:40:2";
const char* const kPlainSkin = "--png Background:900x700:#336699";
const char* const kPatchText = "--attr 'Description=Warm reeds over a slow swell' --attr _LearnMoreURL=example.org/reeds ";

std::string labelText(const TextLabel* label)
{
    SimpleString text;
    label->getText(text);
    return text.text();
}

// The tab row's texts ordered by their left edges in the window.
std::vector<std::string> tabsFromLeft(CustomControlPane* pane)
{
    std::vector<std::pair<double, std::string>> tabs;
    RadioGroupPane* row = pane->tabRow();
    for (int i = 0; row && i < row->getButtonCount(); ++i) {
        StyledTextLabel* tab = row->buttonAt(i);
        const kit::Rect r = tab->getViewSize();
        tabs.emplace_back(tab->localToFrame(kit::Point(r.left, r.top)).x, labelText(tab));
    }
    std::sort(tabs.begin(), tabs.end());
    std::vector<std::string> texts;
    for (const auto& t : tabs)
        texts.push_back(t.second);
    return texts;
}

std::string infoLine(CustomControlPane* pane, int line)
{
    SimpleString text;
    if (pane->infoText())
        pane->infoText()->getLineText(line, text);
    return text.text();
}

class ProductPageTabs : public ProductCustomPageFixture {
protected:
    CustomControlPane* open(const char* skin, const std::string& controls, bool designer = false)
    {
        library = brastel::test::makeTempDir("tablib") + "/Tab Set";
        patch = makeSkinnedLibrary(library, "Tab Set", skin, "Tabs", kPatchText + controls);
        s.designer = designer;
        pane = openCustomPage(s, patch, "Tab Set");
        return pane;
    }
    CustomControlsEngine* controls() { return dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0)); }
};

} // namespace

TEST_F(ProductPageTabs, ThreePagesShowFiveTabsAndEachTabClickedShowsItsPageOrPane)
{
    UrlRecorder urls;
    // Knobs on pages 0, 1 and 2, clear of the part's information panes.
    ASSERT_NE(open(kPagedSkin, "7:20:520:1:1:40:0 7:300:560:1:1:40:1 7:620:250:1:1:40:2"), nullptr);
    ASSERT_NE(pane->tabRow(), nullptr);
    EXPECT_TRUE(GOPane::isShownInFrame(pane->tabRow()));
    EXPECT_EQ(tabsFromLeft(pane), (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Settings", "Info"}));
    // Five tabs of the scene button's width and half its height, centred on the
    // switch's place of the skin.
    const kit::Rect first = pane->tabRow()->buttonAt(0)->getViewSize();
    EXPECT_EQ(first.width(), 40);
    EXPECT_EQ(first.height(), 40);
    EXPECT_EQ(first.left, pane->originX() + 344 - 5 * 40 / 2);
    EXPECT_EQ(first.top, pane->originY() + 295);
    // The frame's dump lists each tab at its place.
    const std::string dump = s.driver->dumpTree();
    for (int i = 0; i < 5; ++i) {
        const kit::Rect r = pane->tabRow()->buttonAt(i)->getViewSize();
        char listed[80];
        std::snprintf(listed, sizeof listed, "StyledTextLabel (%d, %d, %d, %d)", int(r.left), int(r.top),
                      int(r.right), int(r.bottom));
        EXPECT_NE(dump.find(listed), std::string::npos) << listed;
    }
    // The picture / info / settings switch stays hidden beside tabs.
    ASSERT_NE(pane->imageInfoSettingsSwitch(), nullptr);
    EXPECT_FALSE(pane->imageInfoSettingsSwitch()->isVisible());

    const struct {
        const char* tab;
        int page;  // the container shown, 9 for the empty page beside "Settings" and "Info"
        int info, settings;
    } steps[] = {{"Page 2", 1, 0, 0}, {"Page 3", 2, 0, 0}, {"Info", 9, 1, 0}, {"Settings", 9, 0, 1}, {"Page 1", 0, 0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tab);
        ASSERT_TRUE(clickTab(s, pane, step.tab));
        EXPECT_EQ(pane->pages()->getCurrentPage(), step.page);
        EXPECT_EQ(pane->infoPane()->getCurrentPage(), step.info);
        EXPECT_EQ(pane->settingsPane()->getCurrentPage(), step.settings);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(GOPane::isShownInFrame(pane->controlView(i)), i == step.page) << i;
        EXPECT_EQ(pane->tabRow()->getIndex(), pane->currentTabEntry());
    }

    // The rendered row outlines the chosen tab in the skin's "on" colour over the lit
    // scene button, the others in the "off" colour over the unlit one.
    ASSERT_TRUE(clickTab(s, pane, "Page 2"));
    std::string probes;
    for (int i = 0; i < 5; ++i) {
        const kit::Rect r = pane->tabRow()->buttonAt(i)->getViewSize();
        const kit::Point edge = pane->tabRow()->buttonAt(i)->localToFrame(kit::Point(r.left, r.top + 10));
        const kit::Point face = pane->tabRow()->buttonAt(i)->localToFrame(kit::Point(r.left + 3, r.top + 3));
        probes += " " + std::to_string(int(edge.x)) + "," + std::to_string(int(edge.y)) + (i == 1 ? ",ff0000" : ",00ff00");
        probes += " " + std::to_string(int(face.x)) + "," + std::to_string(int(face.y)) + (i == 1 ? ",50aa55" : ",28c83c");
    }
    const std::string png = library + "/tabs.png";
    ASSERT_TRUE(s.driver->renderToPng(png));
    std::string out;
    const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") +
                              "' probe '" + png + "'" + probes;
    EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;

    // The info tab shows the patch's description and the learn-more button, which opens
    // the patch's address with the system.
    ASSERT_TRUE(clickTab(s, pane, "Info"));
    EXPECT_EQ(infoLine(pane, 0), "Warm reeds over a slow swell");
    ASSERT_NE(pane->learnMoreButton(), nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(pane->learnMoreButton()));
    const kit::Point learn = producteditor::centreInWindow(pane->learnMoreButton());
    s.driver->click(learn.x, learn.y);
    s.idle(1);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_NE(urls.opened[0].find("example.org/reeds"), std::string::npos) << urls.opened[0];
}

TEST_F(ProductPageTabs, RenamingTheInfoTabStoresPageName11AndTheNextBuildShowsIt)
{
    ASSERT_NE(open(kPagedSkin, "7:20:520:1:1:40:0 7:300:560:1:1:40:1 7:620:250:1:1:40:2"), nullptr);
    ASSERT_TRUE(clickTab(s, pane, "Info"));
    // Renamed as the designer panel's page name field does (ProductDesignerPanelTest
    // types into the field itself).
    pane->renameCurrentTab("About");
    SimpleString stored;
    controls()->getPageTitle(CustomControlPane::kInfoNameIndex, stored);
    EXPECT_STREQ(stored.text(), "About");
    // Any edit rebuilds the page: the new row reads the stored name. The master's
    // "CustomPaneTabReset" decides whether the rebuild keeps the tab or goes to the first.
    const struct {
        float reset;
        int entry, info;
    } cases[] = {{0.0f, 4, 1}, {1.0f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reset);
        ASSERT_TRUE(clickTab(s, pane, "About"));
        s.master->setParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kCustomPaneTabReset, 0, 1,
                               c.reset);
        pane->rebuildControls(0);
        s.idle(1);
        EXPECT_EQ(tabsFromLeft(pane), (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Settings", "About"}));
        EXPECT_EQ(pane->currentTabEntry(), c.entry);
        EXPECT_EQ(pane->tabRow()->getIndex(), c.entry);
        EXPECT_EQ(pane->infoPane()->getCurrentPage(), c.info);
        EXPECT_EQ(GOPane::isShownInFrame(pane->controlView(0)), c.info == 0);
    }
    // The part's saved patch keeps the name for an outside reader.
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    const std::string saved = library + "/Patches/Named.prt_brs";
    ASSERT_EQ(part->savePatchFile(saved.c_str(), nullptr, nullptr, 0), 1);
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + saved + "'", &out), 0) << out;
    EXPECT_EQ(runCommand("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET; "
                         "t = [e.get('Title') for e in ET.parse(sys.argv[1]).iter('Page11')]; "
                         "sys.exit(0 if t == ['About'] else 1)\" '" + saved + "'",
                         &out),
              0)
        << out;
}

TEST_F(ProductPageTabs, AddPageBuildsOneTabMoreThanThePagesInUseAndAtMostNine)
{
    const struct {
        const char* controls;
        int tabsBefore, tabsAfter;
    } cases[] = {
        // Pages 0 and 1, and a control the designer puts on page 8, no page of the patch.
        {"7:20:520:1:1:40:0 7:300:560:1:1:40:1", 2, 3},
        // Pages 0 to 9: nine of them in use, page 8 left out.
        {"7:20:520:1:1:40:0 7:20:520:1:1:40:1 7:20:520:1:1:40:2 7:20:520:1:1:40:3 7:20:520:1:1:40:4 "
         "7:20:520:1:1:40:5 7:20:520:1:1:40:6 7:20:520:1:1:40:7 7:20:520:1:1:40:8 7:20:520:1:1:40:9",
         9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controls);
        producteditor::Session session;
        session.designer = true;
        library = brastel::test::makeTempDir("addlib") + "/Add Set";
        patch = makeSkinnedLibrary(library, "Add Set", kPagedSkin, "Add", c.controls);
        CustomControlPane* p = openCustomPage(session, patch, "Add Set");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->tabEntryCount(), c.tabsBefore + 2);
        p->setDesignerPageShown(true);
        const int made = p->createControl(7, 2);
        p->setDesignerPageShown(false);
        ASSERT_GE(made, 0);
        EXPECT_EQ(p->pageOfControl(made), CustomControlPane::kDesignerPage);
        // What "Add Page" of the designer panel does (ProductDesignerPanelTest clicks
        // the button itself).
        p->addPage();
        session.idle(1);
        ASSERT_EQ(p->tabEntryCount(), c.tabsAfter + 2);
        const std::vector<std::string> texts = tabsFromLeft(p);
        ASSERT_EQ(int(texts.size()), c.tabsAfter + 2);
        EXPECT_EQ(texts[std::size_t(c.tabsAfter) - 1], "Page " + std::to_string(c.tabsAfter));
        EXPECT_EQ(texts[std::size_t(c.tabsAfter)], "Settings");
        // The new last page is there to click, empty.
        ASSERT_TRUE(clickTab(session, p, "Page " + std::to_string(c.tabsAfter)));
        EXPECT_EQ(p->pages()->getCurrentPage(), c.tabsAfter - 1);
        // The tabs map to their pages and back; "Settings" and "Info" to c and c + 1.
        for (int page = 0; page < c.tabsAfter; ++page)
            EXPECT_EQ(p->pageOfTab(p->tabForPage(page)), page) << page;
        EXPECT_EQ(p->pageOfTab(2), c.tabsAfter);
        EXPECT_EQ(p->pageOfTab(1), c.tabsAfter + 1);
    }
}

TEST_F(ProductPageTabs, WithoutTabsTheThreeWaySwitchShowsThePictureTheInfoAndTheSettings)
{
    ASSERT_NE(open(kPlainSkin, "7:20:520:1:1"), nullptr);
    StripSwitch* area = pane->imageInfoSettingsSwitch();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(area));
    EXPECT_FALSE(pane->tabRow() && pane->tabRow()->isVisible());
    const kit::Rect r = area->getViewSize();
    EXPECT_EQ(r.left, pane->originX() + 344);
    EXPECT_EQ(r.top, pane->originY() + 295);
    // The part editor's switch: three 50-pixel segments side by side.
    const struct {
        int segment;
        bool picture;
        int info, settings;
    } steps[] = {{1, false, 1, 0}, {2, false, 0, 1}, {0, true, 0, 0}};
    const kit::Point corner = area->getParentView()->localToFrame(kit::Point(r.left, r.top));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.segment);
        s.driver->click(corner.x + 50 * step.segment + 25, corner.y + 10);
        s.idle(1);
        EXPECT_EQ(pane->patchImageView()->isVisible(), step.picture);
        EXPECT_EQ(pane->infoPane()->getCurrentPage(), step.info);
        EXPECT_EQ(pane->settingsPane()->getCurrentPage(), step.settings);
        // The controls' page stays in front of the area.
        EXPECT_TRUE(GOPane::isShownInFrame(pane->controlView(0)));
    }
    // Without tabs there is one regular page, so "Settings" is page 1 and "Info" page 2.
    EXPECT_EQ(pane->tabForPage(0), 3);
    EXPECT_EQ(pane->tabForPage(1), 2);
    EXPECT_EQ(pane->tabForPage(2), 1);
}

TEST_F(ProductPageTabs, TheDesignersPage8ShowsAloneOnBlackAndTheSkinComesBackAfter)
{
    ASSERT_NE(open(kPagedSkin, "7:20:520:1:1:40:0", true), nullptr);
    ASSERT_TRUE(soundDesignerMode());
    // The designer panel's page-8 switch ("MLCC", a sound designer's tool), clicked.
    ASSERT_NE(pane->designer(), nullptr);
    StyledTextLabel* page8 = pane->designer()->button(DesignerCommand::DesignerPage);
    ASSERT_NE(page8, nullptr);
    const auto clickPage8 = [&] {
        ASSERT_TRUE(GOPane::isShownInFrame(page8));
        const kit::Point at = producteditor::centreInWindow(page8);
        s.driver->click(at.x, at.y);
        s.idle(1);
    };
    clickPage8();
    EXPECT_EQ(page8->getValue(), 1.0f);
    EXPECT_EQ(pane->pages()->getCurrentPage(), CustomControlPane::kDesignerPage);
    EXPECT_FALSE(GOPane::isShownInFrame(pane->controlView(0)));
    EXPECT_FALSE(pane->tabRow()->getMouseEnabled());
    // A control made now (the panel's "Create New Control", the kind menu on "Knob")
    // goes to page 8 and shows there alone.
    const kit::Point create = producteditor::centreInWindow(pane->designer()->button(DesignerCommand::CreateControl));
    s.driver->click(create.x, create.y);
    s.idle(1);
    const int made = pane->firstSelected();
    ASSERT_GE(made, 0);
    CustomControl stored;
    ASSERT_EQ(controls()->getCustomControl(made, stored), 1);
    EXPECT_EQ(stored.page, CustomControlPane::kDesignerPage);
    EXPECT_TRUE(GOPane::isShownInFrame(pane->controlView(made)));
    EXPECT_EQ(pane->pages()->getCurrentPage(), CustomControlPane::kDesignerPage);
    const kit::Point corner = pane->pageContainer(0)->localToFrame(kit::Point(0, 0));
    const int ox = int(corner.x) + pane->originX();
    const int oy = int(corner.y) + pane->originY();
    std::string out;
    const auto probe = [&](const char* name, const char* colour) {
        const std::string png = library + "/" + name;
        EXPECT_TRUE(s.driver->renderToPng(png));
        const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") +
                                  "' probe '" + png + "' " + std::to_string(ox + 850) + "," +
                                  std::to_string(oy + 620) + "," + colour;
        EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;
    };
    probe("page8.png", "000000");
    clickPage8();
    EXPECT_EQ(page8->getValue(), 0.0f);
    EXPECT_EQ(pane->pages()->getCurrentPage(), 0);
    EXPECT_TRUE(GOPane::isShownInFrame(pane->controlView(0)));
    EXPECT_TRUE(pane->tabRow()->getMouseEnabled());
    EXPECT_FALSE(GOPane::isShownInFrame(pane->controlView(made)));
    probe("page0.png", "336699");
}

TEST_F(ProductPageTabs, ThePartEditorsPageTabsLeadBackFromTheCustomPage)
{
    ASSERT_NE(open(kPlainSkin, "7:20:520:1:1"), nullptr);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    // The strip's second position (60 pixels a position) leads to the main page.
    s.driver->click(kPartStripX + 231 + 60 + 30, 117 + 10);
    s.idle(1);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kMainPage);
    EXPECT_FALSE(GOPane::isShownInFrame(pane));
    s.driver->click(kPartStripX + 231 + 30, 117 + 10);
    s.idle(1);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
}

} // namespace productcustompage
