// The sound source a layer plays, named and pictured on its source pane and its MAIN
// page in the product's own editor: a library written by python3 is added to the
// sample database, its instrument loaded into layer A through the part editor, and
// the JPEG that ImageMagick made beside the instrument shows in the rendered window
// as a reader of the PNG sees it.
#include "../editor/ProductLayerSupport.h"
#include "KitTestSupport.h"
#include "LayerSourcePane.h"
#include "OscillatorPages.h"
#include "PartEditorInstalled.h"
#include "PatchImageView.h"
#include "ProductLayerLibrary.h"
#include "TextLabel.h"
#include "StyledLabels.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace productsourcepicture {

TEST(ProductLayerSourcePicture, TheSourcePaneAndTheMainPageShowTheLoadedSourcesNameAndItsJpeg)
{
    ASSERT_TRUE(brastel::test::haveTool("convert"));
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(productlibrary::installLibrary("tests/gui/main/scripts/sublayer_library.py", "", "Sublayers"));
    PartEditor* editor = productlayer::showLayerA(s, 0);
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    LayerEditPane* pane = productlayer::layerPane(editor, 0);
    ASSERT_TRUE(part && pane);
    auto* source = dynamic_cast<LayerSourcePane*>(pane->sourcePane());
    auto* main = dynamic_cast<MainOscPage*>(pane->sectionPage(LayerSubPage::kMain));
    ASSERT_TRUE(source && main);
    // Layer A plays its sound source.
    s.master->setParameterAndNotifyHooks(756 + 7, 0, 0, indexToParameterValue(10000));
    s.idle(2);

    // The instrument's folder, from a first load; the picture is made beside it.
    ASSERT_TRUE(productlibrary::loadIntoLayer(s, editor, part, 0, "Sublayers", "Plain"));
    EXPECT_STREQ(source->nameLabel()->text(), "Plain");
    LibraryItemRef plain;
    part->getLayerSlotRef(0, 0, plain);
    const std::string jpeg = std::string(plain.path.text()) + "/Duo.jpg";
    ASSERT_EQ(brastel::test::runCommand("convert -size 125x50 'xc:rgb(200,40,40)' -quality 95 '" + jpeg + "'"), 0)
        << jpeg;

    ASSERT_TRUE(productlibrary::loadIntoLayer(s, editor, part, 0, "Sublayers", "Duo"));
    EXPECT_STREQ(source->nameLabel()->text(), "Duo");
    EXPECT_STREQ(main->nameLabel()->text(), "Duo");
    for (PatchImageView* view : {source->picture(), main->picture()}) {
        SimpleString path;
        view->getPicturePath(path);
        EXPECT_EQ(std::string(path.text()), jpeg);
        EXPECT_TRUE(view->isPictureAvailable());
    }

    // The layer's Edit page uncovered, its source pane shown: the view draws, and its
    // draw has the picture decoded on the pool (a view not drawn decodes nothing).
    for (int layer : {0, 1})
        GOPane::setViewVisible(editor->infoPane(layer), false);
    productlayer::uncoverLayerPage(s, editor);
    const std::string dir = brastel::test::makeTempDir("sourcepicture");
    // The window shows the picture's colour in the middle of the view, once decoded.
    auto expectPictureShown = [&](PatchImageView* view, const char* where) {
        ASSERT_TRUE(brastel::test::eventually([&] { return view->isDecoded() && view->pendingJobs() == 0; },
                                              [&] { s.idle(1); }))
            << where << ": the picture was not decoded";
        s.idle(2);
        const std::string png = dir + "/window.png";
        ASSERT_TRUE(s.driver->renderToPng(png));
        const kit::Rect r = view->getViewSize();
        const kit::Point middle = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        std::string out;
        ASSERT_EQ(brastel::test::runCommand("python3 '" +
                                                brastel::test::sourcePath("tests/gui/editor/scripts/check_layer_lamps.py") +
                                                "' --pixels '" + png + "' " + std::to_string(int(middle.x)) + "," +
                                                std::to_string(int(middle.y)),
                                            &out),
                  0)
            << out;
        const unsigned long rgb = std::stoul(out, nullptr, 16);
        EXPECT_NEAR(double((rgb >> 16) & 255), 200, 12) << where << ": " << out;
        EXPECT_NEAR(double((rgb >> 8) & 255), 40, 12) << where << ": " << out;
        EXPECT_NEAR(double(rgb & 255), 40, 12) << where << ": " << out;
    };
    expectPictureShown(source->picture(), "the source pane");
    // The MAIN page, as the musician opens it from the Edit page.
    productlayer::clickOnLayerPage(s, editor, pane->area(LayerEditPane::kA4));
    productlayer::uncoverLayerPage(s, editor);
    ASSERT_TRUE(GOPane::isShownInFrame(main));
    expectPictureShown(main->picture(), "the MAIN page");
}

} // namespace productsourcepicture
