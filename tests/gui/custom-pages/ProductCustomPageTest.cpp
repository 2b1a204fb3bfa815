// The part editor's "Custom" page in the product's own plug-in: a library with its
// skin, made by scripts, and a patch of that library with three custom controls loaded
// into part 0 through the master before the editor opens.
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ScrollingPanes.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace productcustompage {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr int kX = ProductMasterPane::kStripOffsetX;

std::string hexColour(int r, int g, int b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

// Makes a library folder with its skin (make_skin.py arguments after the folder) and
// a patch of it holding the controls (skinned_patch.py arguments); the patch's path.
std::string makeSkinnedLibrary(const std::string& library, const char* libraryName, const std::string& skinArguments,
                               const char* patchName, const std::string& controls)
{
    const std::string skin = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/make_skin.py") + "' '" +
                             library + "/Custom Graphics' AllControlsX=0 AllControlsY=0 " + skinArguments;
    std::string out;
    EXPECT_EQ(runCommand(skin, &out), 0) << out;
    const std::string patch = library + "/Patches/" + patchName + ".prt_brs";
    const std::string write = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/skinned_patch.py") +
                              "' '" + patch + "' '" + libraryName + "' " + controls;
    EXPECT_EQ(runCommand(write, &out), 0) << out;
    return patch;
}

// The plug-in starts, its part 0 loads the patch through the master, then the editor
// opens and part 0's "Custom" tab is clicked as a musician does. The pane of the page,
// or null (with a test failure) when a step fails.
CustomControl partControl(producteditor::Session& s, int i)
{
    CustomControl c;
    auto* controls = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    EXPECT_NE(controls, nullptr);
    if (controls)
        EXPECT_EQ(controls->getCustomControl(i, c), 1) << i;
    return c;
}

void expectSavedLayout(producteditor::Session& s, const std::string& saved, const std::string& expected)
{
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->savePatchFile(saved.c_str(), nullptr, nullptr, 0), 1);
    std::string out;
    EXPECT_EQ(runCommand("xmllint --noout '" + saved + "'", &out), 0) << out;
    const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_layout.py") +
                              "' '" + saved + "' " + expected;
    EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;
}

CustomControlPane* openCustomPage(producteditor::Session& s, const std::string& patch, const char* library)
{
    kit::setMainDisplayHeightProvider(producteditor::tallDisplay);
    if (!s.host.start(producteditor::productEntry)) {
        ADD_FAILURE() << s.host.error();
        return nullptr;
    }
    s.plugin = static_cast<VexoPlugin*>(static_cast<AudioEffectX*>(s.host.effect()->object));
    s.master = s.plugin->getEngine();
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    EXPECT_NE(part, nullptr);
    // Without a patch part 0 keeps the factory multi's.
    if (!part || (!patch.empty() && part->loadPatchFile(patch.c_str(), library, part->patchLoadFlags()) != 0)) {
        ADD_FAILURE() << "part 0 did not load " << patch;
        return nullptr;
    }
    // A session marked as a sound designer's opens with the master's "designer" switch on.
    if (s.designer)
        s.master->setParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner, 0, 1, 1.0f);
    EXPECT_EQ(s.host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    s.editor = dynamic_cast<Editor*>(s.plugin->getEditor());
    if (!s.editor) {
        ADD_FAILURE() << "no editor";
        return nullptr;
    }
    s.driver.reset(new kit::FrameDriver(s.editor->frame()));
    s.idle(1);
    return showCustomPageOfPart(s, 0);
}

CustomControlPane* showCustomPageOfPart(producteditor::Session& s, int part)
{
    s.driver->click(kX + 245 + 33 * part + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(part));
    if (!editor) {
        ADD_FAILURE() << "part " << part << " has no part editor";
        return nullptr;
    }
    s.driver->click(kX + 231 + 30, 117 + 10);
    s.idle(1);
    // The patch browser beside the pages lies over the part area in this window's
    // layout: its switch goes to its blank page, as a musician closes it.
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(2);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    EXPECT_NE(pane, nullptr) << "the Custom page holds no custom control pane";
    if (pane)
        EXPECT_TRUE(GOPane::isShownInFrame(pane));
    return pane;
}

void clickShown(producteditor::Session& s, kit::View* view)
{
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(view)) << view->getTypeName();
    const kit::Point at = producteditor::centreInWindow(view);
    s.driver->click(at.x, at.y);
    s.idle(1);
}

bool clickTab(producteditor::Session& s, CustomControlPane* pane, const std::string& text)
{
    RadioGroupPane* row = pane->tabRow();
    for (int i = 0; row && i < row->getButtonCount(); ++i) {
        SimpleString shown;
        row->buttonAt(i)->getText(shown);
        if (text == shown.text()) {
            clickShown(s, row->buttonAt(i));
            return true;
        }
    }
    ADD_FAILURE() << "no tab reads " << text;
    return false;
}

void pressControlForEdit(producteditor::Session& s, CustomControlPane* pane, int i, std::int32_t extra)
{
    kit::View* view = pane->controlView(i);
    ASSERT_NE(view, nullptr);
    const kit::Rect r = view->getViewSize();
    const kit::Point p = view->localToFrame(kit::Point(r.left + 10, r.top + 10));
    const std::int32_t buttons = kit::kLButton | kit::kAlt | extra;
    s.driver->mouseDown(p.x, p.y, buttons);
    s.driver->mouseUp(p.x, p.y, buttons);
    s.idle(1);
}

TEST(ProductCustomPage, APatchOfASkinnedLibraryShowsItsControlsOverTheSkin)
{
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    const std::string library = brastel::test::makeTempDir("skinned") + "/Orchid Keys";
    const std::string skin = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/make_skin.py") + "' '" +
                             library + "/Custom Graphics' AllControlsX=0 AllControlsY=0 "
                             "--png Background:900x700:#336699 --png KnobStack_1:40x200:#c02020";
    std::string out;
    ASSERT_EQ(runCommand(skin, &out), 0) << out;
    const std::string patch = library + "/Patches/Skinned.prt_brs";
    struct Place {
        int x, y;
    };
    // Places clear of the part's information panes, which the part editor keeps over
    // the middle of the part area.
    const Place places[3] = {{20, 520}, {300, 560}, {620, 250}};
    std::string write = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/skinned_patch.py") + "' '" +
                        patch + "' 'Orchid Keys'";
    for (const Place& p : places)
        write += " 7:" + std::to_string(p.x) + ":" + std::to_string(p.y) + ":0:1";
    ASSERT_EQ(runCommand(write, &out), 0) << out;

    producteditor::Session s;
    CustomControlPane* pane = openCustomPage(s, patch, "Orchid Keys");
    ASSERT_NE(pane, nullptr);

    int views = 0;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        views += pane->controlView(i) != nullptr;
    EXPECT_EQ(views, 3);
    // A page with controls shows no notice of their absence.
    EXPECT_FALSE(pane->noControlsLabel()->isVisible());
    const std::string dump = s.driver->dumpTree();
    EXPECT_NE(dump.find("CustomControlPane"), std::string::npos);

    const kit::Point paneCorner = pane->pageContainer(0)->localToFrame(kit::Point(0, 0));
    std::string probes;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        kit::View* view = pane->controlView(i);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(GOPane::isShownInFrame(view));
        const kit::Rect r = view->getViewSize();
        const kit::Point at = view->localToFrame(kit::Point(r.left, r.top));
        EXPECT_EQ(at.x, paneCorner.x + pane->originX() + places[i].x);
        EXPECT_EQ(at.y, paneCorner.y + pane->originY() + places[i].y);
        EXPECT_EQ(r.right - r.left, 40);
        // The frame's dump lists the knob with its label and its rectangle in its page
        // container.
        char listed[96];
        std::snprintf(listed, sizeof listed, "LabelledKnob (%d, %d, %d, %d) tag=%d", int(r.left), int(r.top),
                      int(r.right), int(r.bottom), 756 + 2552 + i);
        EXPECT_NE(dump.find(listed), std::string::npos) << listed;
        // The knob's film (its first frame) at its middle.
        probes += " " + std::to_string(int(at.x) + 20) + "," + std::to_string(int(at.y) + 20) + "," +
                  hexColour(0xc0, 0x20, 0x20);
    }
    // The skin's background beside the knobs and in the lower right of the part area.
    const int ox = int(paneCorner.x) + pane->originX();
    const int oy = int(paneCorner.y) + pane->originY();
    probes += " " + std::to_string(ox + 20 + 60) + "," + std::to_string(oy + 520 + 20) + "," + hexColour(0x33, 0x66, 0x99);
    probes += " " + std::to_string(ox + 850) + "," + std::to_string(oy + 620) + "," + hexColour(0x33, 0x66, 0x99);

    const std::string png = library + "/custom-page.png";
    ASSERT_TRUE(s.driver->renderToPng(png));
    const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") +
                              "' probe '" + png + "'" + probes;
    EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;
}

TEST(ProductCustomPage, APatchWithoutCustomControlsShowsAPageThatSaysSo)
{
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    const std::string folder = brastel::test::makeTempDir("nocontrols");
    // The Multi page first, whose top strip the part's pages keep.
    s.driver->click(ProductMasterPane::kStripOffsetX + 245 + 297, 55);
    s.idle(1);
    ASSERT_TRUE(s.driver->renderToPng(folder + "/multi.png"));
    // Part 1 on show, on its first tab: the custom page of the part's empty patch.
    s.driver->click(ProductMasterPane::kStripOffsetX + 245 + 16, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    s.driver->click(ProductMasterPane::kStripOffsetX + 231 + 30, 117 + 10);
    s.idle(1);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr);
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        ASSERT_EQ(pane->controlView(i), nullptr) << i;
    const TextLabel* notice = pane->noControlsLabel();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(GOPane::isShownInFrame(const_cast<TextLabel*>(notice)));
    EXPECT_STREQ(notice->text(), CustomControlPane::kNoControlsText);
    // Drawn where it stands, in the light text colour, inside the part area below the
    // window's top strip.
    const kit::Rect r = notice->frameRect();
    EXPECT_GE(r.top, 110);
    EXPECT_LE(r.right, 1160);
    const std::string png = folder + "/custom.png";
    ASSERT_TRUE(s.driver->renderToPng(png));
    std::string out;
    // The window's top strip right of the part's browser column, above the part's name
    // bar, as on the Multi page but for the page strip's lit state (x 514 to 912 from
    // y 45 to 65, blanked in both).
    auto strip = [&](const std::string& from, const std::string& to) {
        return "convert '" + from + "' -crop 891x76+269+0 +repage -fill black -draw 'rectangle 245,45 643,65' '" +
               to + "'";
    };
    ASSERT_EQ(runCommand(strip(folder + "/multi.png", folder + "/multi-strip.png")), 0);
    ASSERT_EQ(runCommand(strip(png, folder + "/custom-strip.png")), 0);
    runCommand("compare -metric AE '" + folder + "/multi-strip.png' '" + folder + "/custom-strip.png' null: 2>&1",
               &out);
    EXPECT_EQ(std::atoi(out.c_str()), 0) << "pixels of the top strip unlike the Multi page's: " << out;
    const std::string count = "convert '" + png + "' -crop " + std::to_string(int(r.width())) + "x" +
                              std::to_string(int(r.height())) + "+" + std::to_string(int(r.left)) + "+" +
                              std::to_string(int(r.top)) + " +repage -fill black -fuzz 12% +opaque 'rgb(220,224,230)' "
                              "-format '%[fx:mean*w*h]' info:";
    ASSERT_EQ(runCommand(count, &out), 0) << count << "\n" << out;
    // Some of its pixels are the text's colour: the text is drawn, not only placed.
    EXPECT_GT(std::atof(out.c_str()), 50.0) << out;
}

TEST(ProductCustomPage, ASliderSizedByAMissingSlotPictureIs120WideAndThePartKeepsTheWidth)
{
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    // A horizontal slider of width -1, style 1, with no slot picture in the skin.
    const std::string library = brastel::test::makeTempDir("sliderlib") + "/Reed Set";
    const std::string patch = makeSkinnedLibrary(library, "Reed Set", "--png Background:900x700:#336699", "Slider",
                                                 "8:40:520:0:1:-1");

    producteditor::Session s;
    CustomControlPane* pane = openCustomPage(s, patch, "Reed Set");
    ASSERT_NE(pane, nullptr);
    auto* slider = dynamic_cast<CaptionedHorizSlider*>(pane->controlView(0));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(GOPane::isShownInFrame(slider));
    EXPECT_EQ(slider->slider->getViewSize().width(), 120);
    // Part 0's custom controls engine in the master now holds the width the page shows.
    auto* controls = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(controls, nullptr);
    CustomControl stored;
    ASSERT_EQ(controls->getCustomControl(0, stored), 1);
    EXPECT_EQ(stored.kind, 8);
    EXPECT_EQ(stored.width, 120);
    // The frame's dump lists the slider with its caption 120 wide at its place.
    const kit::Rect r = slider->getViewSize();
    EXPECT_EQ(r.width(), 120);
    char listed[96];
    std::snprintf(listed, sizeof listed, "CaptionedHorizSlider (%d, %d, %d, %d)", int(r.left), int(r.top),
                  int(r.right), int(r.bottom));
    EXPECT_NE(s.driver->dumpTree().find(listed), std::string::npos) << listed;
}

TEST(ProductCustomPage, AKnobShowsTheFrameOfItsValueCutFromTheSkinsFilm)
{
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    const std::string library = brastel::test::makeTempDir("filmlib") + "/Film Set";
    const std::string graphics = library + "/Custom Graphics";
    const std::string patch =
        makeSkinnedLibrary(library, "Film Set", "--png Background:900x700:#336699 --film KnobStack_1:40:5", "Film",
                           "7:40:520:0:1 7:300:560:0:1");
    std::string out;

    producteditor::Session s;
    CustomControlPane* pane = openCustomPage(s, patch, "Film Set");
    ASSERT_NE(pane, nullptr);
    // The values reach the knobs as the engine's parameter changes reach the page.
    const struct {
        int control;
        float value;
        int frame;
    } cases[] = {{0, 0.5f, 2}, {1, 1.0f, 4}};
    for (const auto& c : cases)
        pane->setParameter(756 + 2552 + c.control, c.value);
    s.idle(2);
    const std::string png = library + "/film-page.png";
    ASSERT_TRUE(s.driver->renderToPng(png));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto* view = dynamic_cast<LabelledKnob*>(pane->controlView(c.control));
        ASSERT_NE(view, nullptr);
        const kit::Rect r = view->knob->getViewSize();
        EXPECT_EQ(r.width(), 40);
        const kit::Point at = view->knob->localToFrame(kit::Point(r.left, r.top));
        const std::string check = "/usr/bin/python3 '" +
                                  sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") + "' frame '" + png +
                                  "' " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + " 40 '" +
                                  graphics + "/KnobStack_1.png' " + std::to_string(c.frame);
        EXPECT_EQ(runCommand(check, &out), 0) << check << "\n" << out;
    }
}

} // namespace productcustompage
