// The product window's pages 0, 8 and 12 as the window draws them, checked against
// pictures drawn outside the program: python3 draws the page strip (and the multi
// page's strip) from the bitmap manifest, state by state, and every pixel of the
// strip on the window must match, the states' edges at their 33 and 67 pixel widths.
#include "ProductEditorSupport.h"
#include "MainPageSwitcher.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pageimages {

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr int kWidth = 1160;
constexpr int kHeight = 670;

// The reference picture of one state of a strip, RGBA, alpha 0 where it predicts nothing.
std::vector<unsigned char> referenceStrip(const std::string& dir, int id, int state)
{
    const std::string out = dir + "/strip" + std::to_string(id) + "_" + std::to_string(state) + ".rgba";
    std::string said;
    const int rc = brastel::test::runCommand("/usr/bin/python3 '" +
                                                 brastel::test::sourcePath("tests/gui/main/scripts/reference_strip.py") +
                                                 "' '" + brastel::test::sourcePath("tools/bitmaps/manifest") + "' " +
                                                 std::to_string(id) + " " + std::to_string(state) + " '" + out +
                                                 "' 2>&1",
                                             &said);
    EXPECT_EQ(rc, 0) << said;
    std::ifstream in(out, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Mismatch {
    int count = 0;
    int compared = 0;
    std::string first;
};

// The parts' activity lights lie over the strip, ten pixels square from X + 248 + 33 i, 48.
bool underALight(int x, int y)
{
    if (y < 48 || y >= 58)
        return false;
    const int from = x - (kX + 248);
    return from >= 0 && from < 8 * 33 && from % 33 < 10;
}

// Compares the window picture at (left, top) with the reference wherever it predicts
// and no light covers the strip.
Mismatch compare(const std::vector<unsigned char>& window, const std::vector<unsigned char>& reference, int left,
                 int top, int width, int height)
{
    Mismatch m;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t r = (size_t(y) * width + x) * 4;
            if (reference[r + 3] == 0 || underALight(left + x, top + y))
                continue;
            const size_t w = (size_t(top + y) * kWidth + (left + x)) * 4;
            ++m.compared;
            for (int k = 0; k < 3; ++k)
                if (window[w + k] != reference[r + k]) {
                    if (m.count++ == 0)
                        m.first = "at " + std::to_string(left + x) + "," + std::to_string(top + y) + " window " +
                                  std::to_string(window[w]) + "," + std::to_string(window[w + 1]) + "," +
                                  std::to_string(window[w + 2]) + " reference " + std::to_string(reference[r]) +
                                  "," + std::to_string(reference[r + 1]) + "," + std::to_string(reference[r + 2]);
                    break;
                }
        }
    return m;
}

std::vector<unsigned char> render(producteditor::Session& s, const std::string& path)
{
    s.idle(1);
    EXPECT_TRUE(s.driver->renderToPng(path));
    return kittest::imageMagickRgba(path, kWidth, kHeight);
}

TEST(ProductPageImages, PagesZeroEightAndTwelveDrawTheStripStatesAsTheManifestDescribesThem)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    const std::string dir = brastel::test::makeTempDir("pageimages");
    const int stripLeft = kX + 245, stripTop = 45, stripWidth = 398, stripHeight = 20;
    const int h = int(BitmapCache::getBitmap(ProductMasterPane::kTopStripId)->getHeight());
    ASSERT_EQ(h, 80);
    const int multiLeft = kX + 284, multiTop = h + 64, multiWidth = 268;

    // Page 0 by a click on the strip's first state.
    window->showMainPage(ProductMasterPane::kMultiPage);
    s.driver->click(stripLeft + 16, stripTop + 10);
    ASSERT_EQ(window->shownMainPage(), 0);
    const auto page0 = render(s, dir + "/page0.png");
    ASSERT_EQ(page0.size(), size_t(kWidth) * kHeight * 4);
    Mismatch m = compare(page0, referenceStrip(dir, ProductMasterPane::kPageStripId, 0), stripLeft, stripTop,
                         stripWidth, stripHeight);
    // The frames and the rings of fill inside them; the names' boxes are not predicted.
    EXPECT_GT(m.compared, stripWidth * 4);
    EXPECT_EQ(m.count, 0) << m.first;
    // Not the picture of another state: the reference of state 8 differs from it.
    EXPECT_GT(compare(page0, referenceStrip(dir, ProductMasterPane::kPageStripId, 8), stripLeft, stripTop, stripWidth,
                      stripHeight)
                  .count,
              0);
    // No multi strip on a part page.
    EXPECT_GT(compare(page0, referenceStrip(dir, ProductMasterPane::kMultiStripId, 0), multiLeft, multiTop,
                      multiWidth, 20)
                  .count,
              0);

    // Page 8 by a click just inside the multi state's left edge (264 = 8 x 33).
    s.driver->click(stripLeft + 264, stripTop + 10);
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kMultiPage);
    const auto page8 = render(s, dir + "/page8.png");
    m = compare(page8, referenceStrip(dir, ProductMasterPane::kPageStripId, 8), stripLeft, stripTop, stripWidth,
                stripHeight);
    EXPECT_EQ(m.count, 0) << m.first;
    m = compare(page8, referenceStrip(dir, ProductMasterPane::kMultiStripId, 0), multiLeft, multiTop, multiWidth, 20);
    EXPECT_GT(m.compared, multiWidth * 4);
    EXPECT_EQ(m.count, 0) << m.first;
    // The edges of the multi state: frame at 264 and 330, lit inside, the part state before it unlit.
    const auto at = [&](const std::vector<unsigned char>& image, int x, int y) {
        const size_t i = (size_t(y) * kWidth + x) * 4;
        return kit::Color(image[i], image[i + 1], image[i + 2]);
    };
    EXPECT_EQ(at(page8, stripLeft + 264, stripTop + 3), kit::Color(24, 26, 30));
    EXPECT_EQ(at(page8, stripLeft + 265, stripTop + 3), kit::Color(240, 180, 60));
    EXPECT_EQ(at(page8, stripLeft + 263, stripTop + 3), kit::Color(24, 26, 30));
    EXPECT_EQ(at(page8, stripLeft + 262, stripTop + 3), kit::Color(58, 62, 70));
    EXPECT_EQ(at(page8, stripLeft + 330, stripTop + 3), kit::Color(24, 26, 30));
    EXPECT_EQ(at(page8, stripLeft + 331, stripTop + 3), kit::Color(24, 26, 30));
    EXPECT_EQ(at(page8, stripLeft + 332, stripTop + 3), kit::Color(58, 62, 70));

    // Page 12 from the logo (off a part page it lies at 715, 96 to 810, 144): the
    // strip stays on the multi state, the product line shows.
    s.driver->click(kX + 700 + 60, 96 + 24);
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    const auto page12 = render(s, dir + "/page12.png");
    m = compare(page12, referenceStrip(dir, ProductMasterPane::kPageStripId, 8), stripLeft, stripTop, stripWidth,
                stripHeight);
    EXPECT_EQ(m.count, 0) << m.first;
    const kit::Rect line = window->productLine()->frameRect();
    EXPECT_EQ(at(page12, int(line.left) + 2, int(line.top) + 2), themeColors[1]);
    EXPECT_NE(at(page8, int(line.left) + 2, int(line.top) + 2), themeColors[1]);
    EXPECT_NE(at(page0, int(line.left) + 2, int(line.top) + 2), themeColors[1]);
}

} // namespace pageimages
