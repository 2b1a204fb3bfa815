// The part editor's "Custom" page in the product's own plug-in: a library with its
// skin, made by scripts, and a patch of that library with three custom controls loaded
// into part 0 through the master before the editor opens.
#include "CustomControlPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace productcustompage {

using brastel::test::runCommand;
using brastel::test::sourcePath;

constexpr int kX = ProductMasterPane::kStripOffsetX;

struct CustomPagesInstalled {
    CustomPagesInstalled() : previous(registeredPartPaneMaker(PartPaneKind::CustomControls))
    {
        installCustomControlPages();
    }
    ~CustomPagesInstalled() { registerPartPaneMaker(PartPaneKind::CustomControls, previous); }
    PartPaneMakerFunction previous;
};

std::string hexColour(int r, int g, int b)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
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

    // The plug-in starts, its part 0 loads the patch, then the editor opens.
    producteditor::Session s;
    kit::setMainDisplayHeightProvider(producteditor::tallDisplay);
    ASSERT_TRUE(s.host.start(producteditor::productEntry)) << s.host.error();
    s.plugin = static_cast<VexoPlugin*>(static_cast<AudioEffectX*>(s.host.effect()->object));
    s.master = s.plugin->getEngine();
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->loadPatchFile(patch.c_str(), "Orchid Keys", part->patchLoadFlags()), 0);
    ASSERT_EQ(s.host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
    s.editor = dynamic_cast<Editor*>(s.plugin->getEditor());
    ASSERT_NE(s.editor, nullptr);
    s.driver.reset(new kit::FrameDriver(s.editor->frame()));
    s.idle(1);

    // Part 0's editor, its "Custom" tab clicked as a musician does.
    s.driver->click(kX + 245 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    s.driver->click(kX + 231 + 30, 117 + 10);
    s.idle(1);
    // The patch browser beside the pages lies over the part area in this window's
    // layout: its switch goes to its blank page, as a musician closes it.
    editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
    s.idle(2);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr) << "the Custom page holds no custom control pane";
    EXPECT_TRUE(GOPane::isShownInFrame(pane));

    int views = 0;
    for (int i = 0; i < CustomControlPane::kControlCount; ++i)
        views += pane->controlView(i) != nullptr;
    EXPECT_EQ(views, 3);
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

} // namespace productcustompage
