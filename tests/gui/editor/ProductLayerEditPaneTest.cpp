// The layer edit pane in the product's own editor: the plug-in started by the test host
// through its entry point, the part editor's makers registered as the module registers
// them, the editor opened headless and driven by injected clicks. Part 0's layer A page
// is the layer edit pane; its HARM lamp turns the master's voice multiplier on with the
// harmonics type; its page switches follow the other layer's and the other parts'; its
// divider lines follow part parameter 2477 in the rendered picture; and patches written
// by python3 with each multiplier type light the HARM lamp as a reader of the rendered
// PNG (python3's zlib and struct) sees it.
#include "BitmapButtons.h"
#include "ImageControl.h"
#include "KitTestSupport.h"
#include "LayerEditPage.h"
#include "LayerEditPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "ProductLayerPageSupport.h"
#include "ProductPaneSupport.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace productlayeredit {

constexpr std::int32_t kP = 756;
constexpr std::int32_t kLayerA = kP + 7;
constexpr std::int32_t kVmt = kLayerA + 25;
constexpr std::int32_t kVma = kLayerA + 26;
constexpr std::int32_t kDividers = kP + 2477;

using productlayerpage::clickOnLayerPage;
using productlayerpage::kX;
using productlayerpage::layerPane;
using productlayerpage::showLayerA;
using productlayerpage::uncoverLayerPage;

TEST(ProductLayerEditPane, TheHarmonicsLampTurnsTheMastersMultiplierOnWithItsType)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kLayerAPage);
    LayerEditPane* pane = layerPane(editor, 0);
    ASSERT_NE(pane, nullptr) << editor->layerEditPane(0)->getTypeName();
    const std::string tree = s.driver->dumpTree();
    EXPECT_NE(tree.find("LayerEditPane"), std::string::npos);
    EXPECT_NE(tree.find("LayerEditPage"), std::string::npos);
    EXPECT_EQ(tree.find("PlaceholderLayerEditPane"), std::string::npos);

    // The Edit page's synth area opens the MAIN page.
    clickOnLayerPage(s, editor, pane->area(LayerEditPane::kA4));
    ASSERT_EQ(pane->getCurrentPage(), LayerEditPane::kSynth);
    EXPECT_EQ(pane->synthPages()->getCurrentPage(), LayerEditPane::kMainPage);

    // Unison on: the harmonics lamp is dim.
    s.master->setParameterAndNotifyHooks(kVmt, 0, 0, indexToParameterValue(0));
    s.master->setParameterAndNotifyHooks(kVma, 0, 0, 1.0f);
    s.idle(2);
    TriStateButton* harmonics = pane->lamp(LayerSubPage::kHarmonics);
    ASSERT_FLOAT_EQ(harmonics->getValue(), LayerEditPane::kDimLamp);

    clickOnLayerPage(s, editor, harmonics);
    s.idle(1);
    EXPECT_GT(s.master->getParameter(kVma), LayerEditPane::kMultiplierOnThreshold);
    EXPECT_EQ(s.master->getParameter(kVmt), indexToParameterValue(1));
    EXPECT_FLOAT_EQ(harmonics->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(pane->lamp(LayerSubPage::kUnison)->getValue(), LayerEditPane::kDimLamp);

    // Lit, it turns the multiplier off.
    clickOnLayerPage(s, editor, harmonics);
    s.idle(1);
    EXPECT_LE(s.master->getParameter(kVma), LayerEditPane::kMultiplierOnThreshold);
    EXPECT_FLOAT_EQ(harmonics->getValue(), 0.0f);
}

TEST(ProductLayerEditPane, PageSwitchesFollowTheOtherLayerAndTheOtherParts)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    // Part 1's editor is built when its page is first shown.
    auto* other = showLayerA(s, 1);
    PartEditor* editor = showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(other, nullptr);
    LayerEditPane* panes[3] = {layerPane(editor, 0), layerPane(editor, 1), layerPane(other, 0)};
    for (LayerEditPane* pane : panes)
        ASSERT_NE(pane, nullptr);

    clickOnLayerPage(s, editor, panes[0]->area(LayerEditPane::kA1));
    for (LayerEditPane* pane : panes)
        EXPECT_EQ(pane->getCurrentPage(), LayerEditPane::kEnv);
    clickOnLayerPage(s, editor, panes[0]->area(LayerEditPane::kB1));
    for (LayerEditPane* pane : panes)
        EXPECT_EQ(pane->getCurrentPage(), LayerEditPane::kEdit);
    clickOnLayerPage(s, editor, panes[0]->area(LayerEditPane::kA4));
    for (LayerEditPane* pane : panes)
        EXPECT_EQ(pane->getCurrentPage(), LayerEditPane::kSynth);

    // The synth switch's RING segment.
    uncoverLayerPage(s, editor);
    s.driver->click(kX + 275 + 68 * LayerEditPane::kRingPage + 34, 196 + 10);
    s.idle(1);
    for (LayerEditPane* pane : panes) {
        EXPECT_EQ(pane->synthPages()->getCurrentPage(), LayerEditPane::kRingPage);
        EXPECT_STREQ(pane->shownSynthPage(), "RING");
    }
}

// The rendered window's pixels at the places, as six hex digits each.
std::vector<std::string> renderedPixels(producteditor::Session& s, const std::vector<std::pair<int, int>>& places)
{
    const std::string png = brastel::test::makeTempDir("layeredit") + "/window.png";
    EXPECT_TRUE(s.driver->renderToPng(png));
    std::string command = "python3 '" + brastel::test::sourcePath("tests/gui/editor/scripts/check_layer_lamps.py") +
                          "' --pixels '" + png + "'";
    for (const auto& [x, y] : places)
        command += " " + std::to_string(x) + "," + std::to_string(y);
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(command, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ProductLayerEditPane, TheDividerLinesFollowPartParameter2477InTheRenderedWindow)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = showLayerA(s, 0);
    LayerEditPane* pane = layerPane(editor, 0);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->getCurrentPage(), LayerEditPane::kEdit);
    // Inside each line: the filter's two and the level and pitch pane's one.
    const std::vector<std::pair<int, int>> places = {{kX + 690, 192}, {kX + 690, 360}, {kX + 835, 266}};
    for (float value : {1.0f, 0.0f}) {
        SCOPED_TRACE(value);
        s.master->setParameterAndNotifyHooks(kDividers, 0, 0, value);
        uncoverLayerPage(s, editor);
        s.idle(1);
        ASSERT_EQ(pane->layerEditPage()->divider(0)->getValue(), value);
        const std::vector<std::string> pixels = renderedPixels(s, places);
        ASSERT_EQ(pixels.size(), places.size());
        for (const std::string& p : pixels)
            EXPECT_EQ(p == "c7bc46", value > 0) << p;
    }
}

TEST(ProductLayerEditPane, PatchesOfEachMultiplierTypeLightTheHarmonicsLampAsTheRenderedPictureShows)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = showLayerA(s, 0);
    LayerEditPane* pane = layerPane(editor, 0);
    ASSERT_NE(pane, nullptr);
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);

    struct Case {
        const char* patch;  // name:source:vma:type for the writer
        int harmonics;      // picture of the HARM lamp: 0 off, 1 dim, 2 lit
    };
    const Case cases[] = {{"unison:sample:1.0:0", 1},   {"harmonics:synth:1.0:1", 2}, {"granular:sample:1.0:2", 1},
                          {"unknown:synth:0.8:5", 1},   {"off:sample:0.01:1", 0}};
    const std::string folder = brastel::test::makeTempDir("layerpatches");
    std::string write = "python3 '" + brastel::test::sourcePath("tests/gui/editor/scripts/layer_multiplier_patches.py") +
                        "' '" + folder + "'";
    for (const Case& c : cases)
        write += std::string(" ") + c.patch;
    ASSERT_EQ(brastel::test::runCommand(write), 0) << write;

    const kit::Rect lamp = pane->lamp(LayerSubPage::kHarmonics)->getViewSize();
    const std::string corner = std::to_string(int(lamp.left)) + "," + std::to_string(int(lamp.top));
    char lampPicture[32];
    std::snprintf(lampPicture, sizeof lampPicture, "/bmp%05d.png", int(LayerEditPane::kLampId));
    for (const Case& c : cases) {
        const std::string name = std::string(c.patch).substr(0, std::string(c.patch).find(':'));
        SCOPED_TRACE(name);
        ASSERT_EQ(part->loadPatchFile((folder + "/" + name + ".prt_brs").c_str(), "", part->patchLoadFlags()), 0);
        s.idle(3);
        // A loaded patch brings the part back to its Edit page; the synth area opens the
        // synth pages again.
        if (pane->getCurrentPage() != LayerEditPane::kSynth)
            clickOnLayerPage(s, editor, pane->area(LayerEditPane::kA4));
        ASSERT_EQ(pane->getCurrentPage(), LayerEditPane::kSynth);
        uncoverLayerPage(s, editor);
        const std::string png = folder + "/" + name + ".png";
        ASSERT_TRUE(s.driver->renderToPng(png));
        const std::string check = "python3 '" +
                                  brastel::test::sourcePath("tests/gui/editor/scripts/check_layer_lamps.py") + "' '" +
                                  png + "' '" + kittest::builtResources() + lampPicture + "' 3 " + corner;
        std::string out;
        ASSERT_EQ(brastel::test::runCommand(check, &out), 0) << out;
        EXPECT_EQ(std::atoi(out.c_str()), c.harmonics) << out;
    }
}

} // namespace productlayeredit
