// The whole part editor of the product: parts 0 and 7 in the product's own editor (the
// plug-in started by the test host through its entry point, every pane the module
// registers), every page shown in turn and the window rendered to PNG. Per page: the
// page's pane is in the editor, the tab strip lights the page's tab as the strip's own
// picture (read by ImageMagick) has it, and each page with a pane of its own draws a
// picture of its own; building and taking down both editors run under the sanitizers
// of this build.
#include "KitTestSupport.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace productpartpages {

using productlayer::kX;
constexpr int kWidth = 1160;
constexpr int kHeight = 670;

std::string rgbAt(const std::vector<unsigned char>& rgba, int width, int x, int y)
{
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgba[i], rgba[i + 1], rgba[i + 2]);
    return text;
}

TEST(ProductPartEditorPages, PartsZeroAndSevenShowAndDrawEveryPageInTurn)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    const std::string dir = brastel::test::makeTempDir("pages");
    const auto strip = kittest::imageMagickRgba(kittest::builtResources() + "/bmp06042.png", 360, 120);
    ASSERT_EQ(strip.size(), 360u * 120 * 4);
    for (int part : {0, 7}) {
        SCOPED_TRACE(part);
        s.driver->click(kX + 245 + 33 * part + 5, 55);
        s.idle(1);
        auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(part));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->firstParameter(), 756 + 2974 * part);
        std::map<std::string, int> pictures;
        for (int page = 0; page <= PartEditor::kCustomPage; ++page) {
            SCOPED_TRACE(page);
            editor->showPage(page, false);
            s.idle(1);
            ASSERT_EQ(editor->getCurrentPage(), page);
            ASSERT_TRUE(editor->isChild(editor->pageAt(page)));
            const std::string png = dir + "/part" + std::to_string(part) + "_" + std::to_string(page) + ".png";
            ASSERT_TRUE(s.driver->renderToPng(png));
            const auto rgba = kittest::imageMagickRgba(png, kWidth, kHeight);
            ASSERT_EQ(rgba.size(), std::size_t(kWidth) * kHeight * 4);
            // Pages 1 to 5 have a tab: lit as picture `page` of the strip has it.
            if (page >= 1 && page <= 5)
                for (int tab = 0; tab < 6; ++tab)
                    EXPECT_EQ(rgbAt(rgba, kWidth, kX + 231 + 60 * tab + 3, 117 + 3),
                              rgbAt(strip, 360, 60 * tab + 3, 20 * page + 3))
                        << "tab " << tab;
            // The pages without a pane of their own ("NoPattern", "NoKey") share the blank page.
            if (page == PartEditor::kPatternPage || page == PartEditor::kKeymapPage)
                continue;
            std::string picture;
            for (int y = 117 + 10; y < 600; y += 12)
                for (int x = kX; x < kWidth; x += 12)
                    picture += rgbAt(rgba, kWidth, x, y);
            auto seen = pictures.emplace(picture, page);
            EXPECT_TRUE(seen.second) << "page " << page << " draws as page " << seen.first->second;
        }
    }
}

} // namespace productpartpages
