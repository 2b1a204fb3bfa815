// A sound designer works through the designer panel of part 0's "Custom" page in the
// product's own editor: the master's "designer" switch on, the page opened by clicks,
// the panel's menus chosen, its buttons and fields clicked and typed into, its list
// rows dragged. What happened is read back from part 0's custom controls in the master,
// from the saved patch, from the frame's view dump and from a rendered picture.
#include "Bitmap.h"
#include "BitmapButtons.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "ImageControl.h"
#include "LabelledComposites.h"
#include "MenuChoice.h"
#include "ModalResponder.h"
#include "SteppedKnobs.h"
#include "PopupMenu.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "RoutedScene.h"
#include "ScrollingPanes.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "VexoEngine.h"
#include "MenuSelectors.h"
#include "WaveformPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

const char* const kPlainDesignSkin = "--png Background:900x700:#336699";
const char* const kPagedDesignSkin = "ImageInfoSettings=FixedImageMultiPages --png Background:900x700:#336699";

class ProductDesignerPanel : public ProductCustomPageFixture {
protected:
    CustomControlPane* open(const char* skin, const std::string& controls, bool designer = true)
    {
        library = brastel::test::makeTempDir("designerlib") + "/Panel Set";
        patch = makeSkinnedLibrary(library, "Panel Set", skin, "Panel", controls);
        s.designer = designer;
        pane = openCustomPage(s, patch, "Panel Set");
        return pane;
    }

    DesignerPanel* panel() { return pane ? pane->designer() : nullptr; }

    // A click on a widget of the panel where the designer sees it.
    void clickWidget(kit::View* widget) { clickShown(s, widget); }
    void clickCommand(DesignerCommand command) { clickWidget(panel()->button(command)); }

    // A press with the edit modifier on control i's view selects it.
    void selectByPress(int i, std::int32_t extra = 0) { pressControlForEdit(s, pane, i, extra); }

    // Types `text` into a field of the panel and confirms it.
    void typeInto(TextEditField* field, const char* text)
    {
        clickWidget(field);
        SimpleString shown;
        field->getText(shown);
        for (int i = 0; i < shown.length(); ++i)
            s.driver->key(0, kit::kKeyBack);
        s.driver->typeText(text);
        s.driver->key(0, kit::kKeyReturn);
        s.idle(1);
    }

    // The entries of the menu a right click at a window point opens, "|"-joined; entry
    // `entry` is chosen (-1: the menu is cancelled).
    std::string rightClickMenuEntries(const kit::Point& at, int entry)
    {
        kit::ScriptedResponder user;
        if (entry >= 0)
            user.queueMenuEntry(entry);
        else
            user.queueMenuCancel();
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        s.driver->click(at.x, at.y, kit::kRButton);
        s.idle(1);
        kit::setModalResponder(nullptr);
        std::string shown;
        for (const auto& r : user.requests())
            for (const auto& e : r.entries)
                shown += e + "|";
        return shown;
    }

    std::string rowText(int row)
    {
        SimpleString text;
        panel()->listRow(row)->getText(text);
        return text.text();
    }
};

} // namespace

TEST_F(ProductDesignerPanel, OnlyADesignerGetsThePanelWithItsPresetMenusAndAnUnlockedPage)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1", false), nullptr);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(s.driver->dumpTree().find("DesignerPanel"), std::string::npos);
    EXPECT_EQ(pane->isLocked(), 1);

    producteditor::Session designer;
    designer.designer = true;
    CustomControlPane* designed = openCustomPage(designer, patch, "Panel Set");
    ASSERT_NE(designed, nullptr);
    DesignerPanel* p = designed->designer();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(designed->isLocked(), 0);
    EXPECT_EQ(p->lockSwitch()->getValue(), 0.0f);
    const std::string dump = designer.driver->dumpTree();
    EXPECT_NE(dump.find("DesignerPanel"), std::string::npos);
    // The panel lies at the page's corner, 270 by 656, its widgets shown.
    const kit::Rect r = p->image()->getViewSize();
    EXPECT_EQ(r.width(), DesignerPanel::kWidth);
    EXPECT_EQ(r.height(), DesignerPanel::kHeight);
    EXPECT_EQ(r.top, 1);
    const char* const titles[] = {"Pane Presets", "Cluster Presets", "Curves"};
    for (int m = 0; m < 3; ++m) {
        ASSERT_NE(p->presetMenu(m), nullptr) << m;
        EXPECT_NE(dump.find("ProtectedPresetMenu"), std::string::npos);
        EXPECT_STREQ(p->presetMenu(m)->getFixedLabel(), titles[m]);
    }
    EXPECT_EQ(p->kindMenu()->getNbEntries(), 31);
    EXPECT_EQ(p->routingEditor()->getPageCount(), DesignerPanel::kRoutingPages);
    for (kit::View* widget : {static_cast<kit::View*>(p->button(DesignerCommand::CreateControl)),
                              static_cast<kit::View*>(p->kindMenu()), static_cast<kit::View*>(p->lockSwitch()),
                              static_cast<kit::View*>(p->listRow(0))})
        EXPECT_TRUE(GOPane::isShownInFrame(widget)) << widget->getTypeName();
}

// The page is built with the editor; the switch turned afterwards (as the System page
// does) brings the panel and unlocks the page at the next idle, and takes them away again.
TEST_F(ProductDesignerPanel, ThePageFollowsTheSwitchTurnedAfterItWasBuilt)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1", false), nullptr);
    ASSERT_EQ(panel(), nullptr);
    const struct {
        bool on;
        int locked;
    } turns[] = {{true, 0}, {false, 1}, {true, 0}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.on);
        setSoundDesignerMode(t.on);
        s.idle(int(MasterPane::kIdleClientTicks) + 1);
        EXPECT_EQ(panel() != nullptr, t.on);
        EXPECT_EQ(pane->isLocked(), t.locked);
        EXPECT_EQ(s.driver->dumpTree().find("DesignerPanel") != std::string::npos, t.on);
        if (t.on) {
            EXPECT_TRUE(GOPane::isShownInFrame(panel()->button(DesignerCommand::CreateControl)));
            EXPECT_EQ(panel()->lockSwitch()->getValue(), 0.0f);
        }
    }
    // Made on the panel that came late, a knob is a control of the part.
    menuchoice::chooseByTitle(*s.driver, panel()->kindMenu(), "Knob");
    clickCommand(DesignerCommand::CreateControl);
    EXPECT_EQ(partControl(s, 1).kind, 7);
    ASSERT_NE(pane->controlView(1), nullptr);
}

TEST_F(ProductDesignerPanel, TheKindMenuAndCreateNewControlMakeEachKindAtItsWidthInThePart)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    const struct {
        const char* entry;
        int kind, storedWidth, layer;
        const char* row;
    } cases[] = {
        // A slider sizes itself by its slot picture; without one it is 120 wide, and the
        // rebuild writes that back over the new control's -1.
        {"Slider, horiz", 8, 120, 2, "2 New Control"},
        {"Radio buttons, horiz", 10, 300, 3, "3 New Control"},
        {"Knob", 7, 130, 4, "4 New Control"},
        {"Part level knob", 34, 130, 5, "5 (Part Level)"},
    };
    int slot = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        menuchoice::chooseByTitle(*s.driver, panel()->kindMenu(), c.entry);
        clickCommand(DesignerCommand::CreateControl);
        const CustomControl made = partControl(s, slot);
        EXPECT_EQ(made.kind, c.kind);
        EXPECT_EQ(made.width, c.storedWidth);
        EXPECT_EQ(made.x, 440);
        EXPECT_EQ(made.y, 330);
        EXPECT_EQ(made.layer, c.layer);
        // The new control has its view, is the one selected, and its list row says so.
        ASSERT_NE(pane->controlView(slot), nullptr);
        EXPECT_TRUE(GOPane::isShownInFrame(pane->controlView(slot)));
        EXPECT_EQ(pane->firstSelected(), slot);
        EXPECT_EQ(pane->countSelected(), 1);
        EXPECT_EQ(rowText(slot), c.row);
        EXPECT_EQ(panel()->listRow(slot)->getValue(), 1.0f);
        SimpleString x;
        panel()->xField()->getText(x);
        EXPECT_STREQ(x.text(), "440");
        ++slot;
    }
    EXPECT_EQ(rowText(0), "1 C0");
    EXPECT_EQ(rowText(slot), std::to_string(slot + 1) + " ()");
    // The kind menu also changes the selected control: the part level knob becomes the
    // scene control. A second scene control is refused with a notice, nothing stored.
    ASSERT_EQ(pane->firstSelected(), slot - 1);
    menuchoice::chooseByTitle(*s.driver, panel()->kindMenu(), "Scenes, horiz");
    EXPECT_EQ(partControl(s, slot - 1).kind, 19);
    kit::ScriptedResponder user;
    user.queueButton(0);
    kit::connectPlatformPanels();
    kit::setModalResponder(&user);
    clickCommand(DesignerCommand::CreateControl);
    kit::setModalResponder(nullptr);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Notice");
    EXPECT_EQ(user.requests()[0].message, "Cannot have two or more scene controls");
    EXPECT_EQ(partControl(s, slot).kind, 0);
}

TEST_F(ProductDesignerPanel, TheCommandButtonsUndoAMoveSendToBackClearRoutingsDeleteAndLock)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:20:520:1:1 12:300:560:2:1:130 7:620:250:3:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    selectByPress(0);
    selectByPress(2, kit::kShift);
    ASSERT_EQ(pane->countSelected(), 2);

    // Option + Shift + right: ten pixels; the panel's button puts them back.
    s.driver->key(0, kit::kKeyRight, kit::kAlt | kit::kShift);
    s.idle(1);
    EXPECT_EQ(partControl(s, 0).x, 30);
    EXPECT_EQ(partControl(s, 2).x, 630);
    clickCommand(DesignerCommand::UndoLastMove);
    EXPECT_EQ(partControl(s, 0).x, 20);
    EXPECT_EQ(partControl(s, 2).x, 620);
    // Each press and the nudge remembered the arrangement; the undo took the last one.
    EXPECT_EQ(pane->moveUndoDepth(), 2);

    // Send To Back, in index order: control 0 goes to layer 0, then control 2 goes under
    // it, and everything that lay below control 2 rises by one.
    clickCommand(DesignerCommand::SendToBack);
    EXPECT_EQ(partControl(s, 0).layer, 1);
    EXPECT_EQ(partControl(s, 2).layer, 0);
    EXPECT_EQ(partControl(s, 1).layer, 3);

    // Clear All Routings names each selected control "Empty", and its list row too.
    clickCommand(DesignerCommand::ClearRoutings);
    EXPECT_STREQ(partControl(s, 0).label.text(), "Empty");
    EXPECT_STREQ(partControl(s, 2).label.text(), "Empty");
    EXPECT_STREQ(partControl(s, 1).label.text(), "C1");
    EXPECT_EQ(rowText(0), "1 Empty");
    EXPECT_EQ(partControl(s, 0).getRoutingCount(), 0);

    // Delete Control frees the selected slots; their views go, the other stays.
    clickCommand(DesignerCommand::DeleteControl);
    EXPECT_EQ(partControl(s, 0).kind, 0);
    EXPECT_EQ(partControl(s, 2).kind, 0);
    EXPECT_EQ(partControl(s, 1).kind, 12);
    EXPECT_EQ(pane->controlView(0), nullptr);
    EXPECT_NE(pane->controlView(1), nullptr);
    EXPECT_EQ(pane->countSelected(), 0);
    EXPECT_EQ(rowText(0), "1 ()");

    // The lock switch: locked, a press with the edit modifier selects nothing.
    clickWidget(panel()->lockSwitch());
    EXPECT_EQ(pane->isLocked(), 1);
    selectByPress(1);
    EXPECT_EQ(pane->countSelected(), 0);
    clickWidget(panel()->lockSwitch());
    EXPECT_EQ(pane->isLocked(), 0);
    selectByPress(1);
    EXPECT_EQ(pane->firstSelected(), 1);

    // The part saves what the buttons left; an outside reader finds it.
    expectSavedLayout(s, library + "/Patches/Commands.prt_brs", "1:12:300:560:130:0:3");
}

TEST_F(ProductDesignerPanel, DraggingListRowFiveOntoRowTwoSwapsTheControlsWithTheirSceneValues)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:20:520:1 7:80:520:1 7:140:520:1 7:200:520:1 7:260:520:1 7:320:520:1"),
              nullptr);
    ASSERT_NE(panel(), nullptr);
    auto* part = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    routedscene::routeAndCaptureSceneZero(*part);
    pane->rebuildControls(0);

    // Row 5 dragged by its right half onto row 2.
    TextButton* from = panel()->listRow(5);
    TextButton* onto = panel()->listRow(2);
    ASSERT_TRUE(GOPane::isShownInFrame(from));
    const kit::Rect fr = from->getViewSize();
    const kit::Rect tr = onto->getViewSize();
    const kit::Point a = from->getParentView()->localToFrame(kit::Point(fr.right - 10, fr.top + 7));
    const kit::Point b = onto->getParentView()->localToFrame(kit::Point(tr.right - 10, tr.top + 7));
    s.driver->drag(a.x, a.y, b.x, b.y, 5, kit::kLButton);
    s.idle(1);
    EXPECT_EQ(partControl(s, 2).x, 320);
    EXPECT_EQ(partControl(s, 5).x, 140);
    EXPECT_FLOAT_EQ(part->getSceneValue(0, 2), 0.75f);
    EXPECT_FLOAT_EQ(part->getSceneValue(0, 5), 0.25f);
    EXPECT_EQ(pane->firstSelected(), 2);
    EXPECT_EQ(pane->countSelected(), 1);
    EXPECT_EQ(panel()->listRow(2)->getValue(), 1.0f);
    // Both rows are back at their places.
    EXPECT_EQ(from->getViewSize().top, fr.top);
    EXPECT_EQ(onto->getViewSize().top, tr.top);
    EXPECT_EQ(pane->controlView(2)->getViewSize().left, pane->controlView(0)->getViewSize().left + 300);

    // A row dropped where it was picked selects its control.
    const kit::Point c = from->getParentView()->localToFrame(kit::Point(fr.right - 10, fr.top + 7));
    s.driver->drag(c.x, c.y, c.x + 2, c.y + 1, 2, kit::kLButton);
    s.idle(1);
    EXPECT_EQ(pane->firstSelected(), 5);
    EXPECT_EQ(pane->countSelected(), 1);
}

TEST_F(ProductDesignerPanel, AddPageAndThePageNameFieldWorkOnlyWithPageTabs)
{
    ASSERT_NE(open(kPagedDesignSkin, "7:20:520:1:1:40:0 7:300:560:1:1:40:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(pane->tabEntryCount(), 4);
    // The sound designer's "MLCC" lies over the middle of "Add Page": its right end.
    StyledTextLabel* add = panel()->button(DesignerCommand::AddPage);
    ASSERT_TRUE(GOPane::isShownInFrame(add));
    const kit::Rect ar = add->getViewSize();
    const kit::Point addAt = add->getParentView()->localToFrame(kit::Point(ar.right - 8, ar.top + 10));
    s.driver->click(addAt.x, addAt.y);
    s.idle(1);
    EXPECT_EQ(pane->tabEntryCount(), 5);
    // The "Info" tab renamed through the field: stored as page name 11, shown on the tab.
    RadioGroupPane* row = pane->tabRow();
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < row->getButtonCount(); ++i) {
        SimpleString text;
        row->buttonAt(i)->getText(text);
        if (text.compare("Info") == 0)
            clickWidget(row->buttonAt(i));
    }
    ASSERT_EQ(pane->currentTabType(), 1);
    typeInto(panel()->pageNameField(), "About");
    auto* controls = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    SimpleString stored;
    controls->getPageTitle(CustomControlPane::kInfoNameIndex, stored);
    EXPECT_STREQ(stored.text(), "About");
    pane->rebuildControls(0);
    std::vector<std::string> texts;
    for (int i = 0; i < pane->tabEntryCount(); ++i)
        texts.push_back(pane->tabText(i));
    EXPECT_EQ(texts.back(), "About");

    // Without page tabs there is nothing to add or name.
    producteditor::Session plain;
    plain.designer = true;
    const std::string plainPatch = makeSkinnedLibrary(brastel::test::makeTempDir("plainlib") + "/Plain Set",
                                                      "Plain Set", kPlainDesignSkin, "Plain", "7:20:520:1:1");
    CustomControlPane* unpaged = openCustomPage(plain, plainPatch, "Plain Set");
    ASSERT_NE(unpaged, nullptr);
    ASSERT_NE(unpaged->designer(), nullptr);
    EXPECT_FALSE(GOPane::isShownInFrame(unpaged->designer()->button(DesignerCommand::AddPage)));
    EXPECT_FALSE(GOPane::isShownInFrame(unpaged->designer()->pageNameField()));
}

TEST_F(ProductDesignerPanel, TheRenderedPanelShowsItsPictureBesideThePageAndItsSelectedRow)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1 7:700:250:1:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    selectByPress(1);
    const kit::Point corner = panel()->image()->localToFrame(kit::Point(0, 1));
    const std::string png = library + "/panel.png";
    ASSERT_TRUE(s.driver->renderToPng(png));
    // Corners of the panel's picture where no widget lies.
    std::string pairs;
    for (const auto& at : std::vector<std::pair<int, int>>{{2, 645}, {265, 5}, {2, 300}, {265, 25}})
        pairs += " " + std::to_string(int(corner.x) + at.first) + "," + std::to_string(int(corner.y) + at.second) +
                 "," + std::to_string(at.first) + "," + std::to_string(at.second);
    const std::string script = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") + "'";
    std::string out;
    EXPECT_EQ(runCommand(script + " like '" + png + "' '" + kit::resourceFilePath(DesignerPanel::kBitmapId) + "'" +
                             pairs,
                         &out),
              0)
        << out;
    // The selected control's row is outlined yellow at its left edge; an unselected row
    // is not.
    const kit::Rect lit = panel()->listRow(1)->getViewSize();
    const kit::Point litAt = panel()->listRow(1)->getParentView()->localToFrame(kit::Point(lit.left, lit.top + 7));
    const kit::Rect dark = panel()->listRow(0)->getViewSize();
    const kit::Point darkAt = panel()->listRow(0)->getParentView()->localToFrame(kit::Point(dark.left, dark.top + 7));
    EXPECT_EQ(runCommand(script + " probe '" + png + "' " + std::to_string(int(litAt.x)) + "," +
                             std::to_string(int(litAt.y)) + ",ffff00",
                         &out),
              0)
        << out;
    EXPECT_NE(runCommand(script + " probe '" + png + "' " + std::to_string(int(darkAt.x)) + "," +
                             std::to_string(int(darkAt.y)) + ",ffff00",
                         &out),
              0)
        << out;
}

// Relative luminance of a drawn colour, as a reader's eye weighs it.
double luminance(const kit::Color& c)
{
    auto channel = [](std::uint8_t v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

// The property fields show the chosen control's values, and a musician reads them: the
// text drawn in each field stands out from what lies behind it (the lightest and the
// darkest pixel inside its edges are at least 4.5 to 1 apart, as for body text).
TEST_F(ProductDesignerPanel, ThePropertyFieldsValuesReadAgainstTheirFace)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    selectByPress(0);
    ASSERT_EQ(pane->firstSelected(), 0);
    s.frame()->drawAll();
    const struct {
        const char* name;
        TextEditField* field;
    } fields[] = {{"Label", panel()->labelField()}, {"Label gap", panel()->gapField()},
                  {"Width", panel()->widthField()}, {"X", panel()->xField()},
                  {"Y", panel()->yField()}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(GOPane::isShownInFrame(f.field));
        SimpleString text;
        f.field->getText(text);
        EXPECT_FALSE(text.isEmpty());
        const kit::Rect r = f.field->getViewSize();
        const kit::Point corner = f.field->getParentView()->localToFrame(kit::Point(r.left, r.top));
        double darkest = 1, lightest = 0;
        for (int y = int(corner.y) + 2; y < int(corner.y + r.height()) - 2; ++y)
            for (int x = int(corner.x) + 2; x < int(corner.x + r.width()) - 2; ++x) {
                const double l = luminance(s.driver->pixelAt(x, y));
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        EXPECT_GE((lightest + 0.05) / (darkest + 0.05), 4.5) << text.text();
    }
}

// The preset menus name themselves by their titles on the panel, as its other menus do:
// nothing darker than the panel's face is drawn in their place (no piece of a frame
// beside "Lock"), only the light title over it.
TEST_F(ProductDesignerPanel, ThePresetMenusDrawOnlyTheirTitlesOnThePanel)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    s.frame()->drawAll();
    const char* const titles[] = {"Pane Presets", "Cluster Presets", "Curves"};
    for (int m = 0; m < 3; ++m) {
        ProtectedPresetMenu* menu = panel()->presetMenu(m);
        ASSERT_NE(menu, nullptr);
        SCOPED_TRACE(titles[m]);
        ASSERT_TRUE(GOPane::isShownInFrame(menu));
        EXPECT_STREQ(menu->getFixedLabel(), titles[m]);
        const kit::Rect r = menu->getViewSize();
        const kit::Point corner = menu->getParentView()->localToFrame(kit::Point(r.left, r.top));
        // The panel's face: the colour most of the menu's place shows.
        std::map<std::tuple<int, int, int>, int> counts;
        std::vector<kit::Color> pixels;
        for (int y = int(corner.y); y < int(corner.y + r.height()); ++y)
            for (int x = int(corner.x); x < int(corner.x + r.width()); ++x) {
                const kit::Color c = s.driver->pixelAt(x, y);
                pixels.push_back(c);
                ++counts[{c.red, c.green, c.blue}];
            }
        const auto face = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; })->first;
        const double faceLight = luminance(kit::Color(std::uint8_t(std::get<0>(face)), std::uint8_t(std::get<1>(face)),
                                                      std::uint8_t(std::get<2>(face))));
        int darker = 0, lighter = 0;
        for (const kit::Color& c : pixels) {
            darker += luminance(c) < faceLight - 0.005;
            lighter += luminance(c) > faceLight + 0.1;
        }
        EXPECT_EQ(darker, 0);
        // The title is drawn.
        EXPECT_GT(lighter, 20);
    }
}

} // namespace productcustompage

namespace productcustompage {

namespace {

class ProductWaveformControl : public ProductCustomPageFixture {};

std::string currentEntryTitle(PopupMenu* menu)
{
    SimpleString text;
    if (!menu || !menu->getEntryTitle(menu->getSelectedIndex(), text))
        return "";
    return text.text();
}

} // namespace

// A musician's choice in a waveform control's menu sets the part's waveform: the
// main oscillator of layer A for "Waveform - Osc A", the FM modulator for "FM A".
TEST_F(ProductWaveformControl, AChoiceInAWaveformControlsMenuSetsThePartsWaveform)
{
    library = brastel::test::makeTempDir("wavelib") + "/Wave Set";
    patch = makeSkinnedLibrary(library, "Wave Set", kPlainDesignSkin, "Waves", "24:20:420:1:0:120 28:200:420:1:0:120");
    pane = openCustomPage(s, patch, "Wave Set");
    ASSERT_NE(pane, nullptr);
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    const struct {
        int control, parameter;
        const char* first;
        const char* second;
    } cases[] = {{0, 7, "Sine", "Triangle"}, {1, 88, "Sine", "Triangle"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // The control's view is its selector's menu; the selector drives the parameter.
        WaveformPane* selector = pane->waveformSlot(c.control);
        ASSERT_NE(selector, nullptr);
        auto* menu = selector->menu();
        ASSERT_EQ(static_cast<kit::View*>(menu), pane->controlView(c.control));
        EXPECT_EQ(selector->selector()->getTag(), 756 + c.parameter);
        // Listed once the page is on screen.
        s.idle(2);
        ASSERT_GT(menu->getNbEntries(), 4);
        menuchoice::chooseByTitle(*s.driver, menu, c.first);
        s.idle(2);
        const float first = part->getParameter(c.parameter);
        EXPECT_EQ(currentEntryTitle(menu), c.first);
        menuchoice::chooseByTitle(*s.driver, menu, c.second);
        s.idle(2);
        const float second = part->getParameter(c.parameter);
        EXPECT_NE(first, second);
        EXPECT_EQ(currentEntryTitle(menu), c.second);
    }
}

} // namespace productcustompage

namespace productcustompage {

// A scene control made through the designer panel offers "Capture Scene" on a right
// click: the scene under the mouse takes the part's present control values and is
// recalled; capturing it again asks first.
TEST_F(ProductDesignerPanel, CaptureSceneOnTheSceneControlsMenuStoresTheSceneUnderTheMouse)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:20:520:1:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    menuchoice::chooseByTitle(*s.driver, panel()->kindMenu(), "Scenes, horiz");
    clickCommand(DesignerCommand::CreateControl);
    auto* part = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(partControl(s, 1).kind, 19);
    auto* group = dynamic_cast<LabelledTextChoice*>(pane->controlView(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(pane->findSceneControlView(), group);
    EXPECT_EQ(group->choice->getCount(), 8);
    // The knob drives the layer's octave; its value, which the scene is to keep, is
    // what its target holds.
    routedscene::routeControl(*part, 0, 19, 0.625f);

    // A right click on scene button `button`, "Capture Scene" chosen and, when the
    // question comes, `answer` given; what the user was asked.
    const auto captureOn = [&](int button, int answer) {
        kit::ScriptedResponder user;
        user.queueMenuEntry(0);
        if (answer >= 0)
            user.queueButton(answer);
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
        const kit::Point origin = group->choice->choiceOrigin(button);
        const kit::Point at = group->choice->localToFrame(kit::Point(origin.x + 3, origin.y + 3));
        s.driver->click(at.x, at.y, kit::kRButton);
        s.idle(1);
        kit::setModalResponder(nullptr);
        EXPECT_EQ(user.pendingAnswers(), 0u);
        return user.requests();
    };
    const auto first = captureOn(2, -1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(first[0].entries.empty());
    EXPECT_EQ(first[0].entries[0], "Capture Scene");
    EXPECT_EQ(pane->markedScene(), 2);
    EXPECT_EQ(part->isSceneCaptured(2), 1);
    EXPECT_EQ(part->isSceneCaptured(0), 0);
    EXPECT_FLOAT_EQ(part->getSceneValue(2, 0), 0.625f);

    // Again on the same scene: the question comes first; "No" keeps the old values.
    part->setParameter(19, 0, 0, 0.25f);
    const auto again = captureOn(2, 1);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().title, "Caution");
    EXPECT_EQ(again.back().message, "Overwrite prior scene definition?");
    EXPECT_FLOAT_EQ(part->getSceneValue(2, 0), 0.625f);
    // "Yes" stores the new value.
    captureOn(2, 0);
    EXPECT_FLOAT_EQ(part->getSceneValue(2, 0), 0.25f);
}

// The page's popup menu: a right click on the page's free ground offers one entry,
// "Lock (prevent changes)" or "Unlock (permit changes)", which switches the lock; a
// page without design offers none.
TEST_F(ProductDesignerPanel, ARightClickOnThePageOffersTheLockEntryThatSwitchesTheLock)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1"), nullptr);
    ASSERT_NE(panel(), nullptr);
    ASSERT_EQ(pane->isLocked(), 0);
    const kit::Point ground = pane->localToFrame(kit::Point(pane->originX() + 860, pane->originY() + 560));
    EXPECT_EQ(rightClickMenuEntries(ground, 0), "Lock (prevent changes)|");
    EXPECT_EQ(pane->isLocked(), 1);
    EXPECT_GT(panel()->lockSwitch()->getValue(), 0.5f);
    EXPECT_EQ(rightClickMenuEntries(ground, 0), "Unlock (permit changes)|");
    EXPECT_EQ(pane->isLocked(), 0);
    // A right click on the knob is the knob's, not the page's.
    const kit::Point knob = producteditor::centreInWindow(pane->controlView(0));
    EXPECT_EQ(rightClickMenuEntries(knob, -1).find("Lock (prevent"), std::string::npos);
}

TEST_F(ProductDesignerPanel, APageWithoutDesignOffersNoLockEntry)
{
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1", false), nullptr);
    ASSERT_EQ(pane->isLocked(), 1);
    const kit::Point ground = pane->localToFrame(kit::Point(pane->originX() + 860, pane->originY() + 560));
    EXPECT_EQ(rightClickMenuEntries(ground, -1).find("Lock"), std::string::npos);
    EXPECT_EQ(pane->isLocked(), 1);
}

// A new page starts with an empty targets clipboard, whatever an earlier page copied.
TEST_F(ProductDesignerPanel, OpeningAPageEmptiesTheTargetsClipboard)
{
    CustomControl copied;
    copied.setKind(7);
    copied.addRoutingTo(8, 0);
    copied.label.assign("Copied");
    CustomControlPane::targetsClipboard().assign(copied);
    ASSERT_EQ(CustomControlPane::targetsClipboard().getRoutingCount(), 1);
    ASSERT_NE(open(kPlainDesignSkin, "7:620:250:1:1"), nullptr);
    const CustomControl& clip = CustomControlPane::targetsClipboard();
    EXPECT_EQ(clip.kind, 0);
    EXPECT_EQ(clip.getRoutingCount(), 0);
    EXPECT_TRUE(clip.label.isEmpty());
}

} // namespace productcustompage
