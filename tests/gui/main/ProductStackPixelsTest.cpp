// The Stack page's shapes as the product's window draws them, against a reference
// image that ImageMagick draws from the same vertices: the window rendered with the
// shapes hidden is the background, and ImageMagick fills each trapezoid over it in
// the fill colour at alpha 78. Pixels chosen inside and outside each trapezoid, clear
// of the outline and the label, must match the reference.
#include "ProductEditorSupport.h"

#include "InputMapper.h"
#include "LiveStackPane.h"
#include "PngCodec.h"
#include "PolyLineViews.h"
#include "StackPane.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixelOf(const kit::ArgbImage& image, int x, int y)
{
    const std::uint32_t p = image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
    return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

struct Probe {
    int x = 0, y = 0;
    bool inside = false;
};

struct Zone {
    int part, bar, left, right, leftRamp, rightRamp;
};

// Points at a quarter and three quarters of the shape's height, inside and outside
// each ramp at least 3 px from its edge (measured across the slanted edge), and in
// the plateau away from the label drawn over the shape's middle.
std::vector<Probe> probesFor(const Zone& z, int top, int u)
{
    std::vector<Probe> out;
    const double xl = stackAxisToX(z.left), x1 = stackAxisToX(z.left + z.leftRamp);
    const double x2 = stackAxisToX(z.right - z.rightRamp), xr = stackAxisToX(z.right);
    for (double f : {0.25, 0.75}) {
        const int y = int(top + 31 * f);
        // The ramp's x at this height (f of the way down from the top).
        const double left = x1 + (xl - x1) * f;
        const double right = x2 + (xr - x2) * f;
        const double dl = 3 * std::hypot(31.0, x1 - xl) / 31 + 1;
        const double dr = 3 * std::hypot(31.0, xr - x2) / 31 + 1;
        if (left - dl > 331)
            out.push_back({int(std::lround(left - dl)), y, false});
        out.push_back({int(std::lround(left + dl)), y, true});
        out.push_back({int(std::lround(right - dr)), y, true});
        if (right + dr < 1099)
            out.push_back({int(std::lround(right + dr)), y, false});
    }
    // Plateau columns well away from the label.
    for (double x = x1 + 8; x < x2 - 8; x += 37)
        if (std::fabs(x - u) > 90)
            for (int dy : {4, 27})
                out.push_back({int(x), top + dy, true});
    // Above the shape inside its bar: the row's top pixel is never filled.
    out.push_back({int((x1 + x2) / 2), top - 1, false});
    return out;
}

TEST(ProductStackPixels, TrapezoidsBlendTheirFillAtAlpha78AsTheReferenceDrawsThem)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    LiveStackPane* live = window->liveStackPane();
    ASSERT_NE(live, nullptr);
    StackPane* stack = live->stackPane();
    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kStackSubPage);
    // Stack mode: the shapes take the full fill colour.
    s.master->setParameterAndNotifyHooks(StackPane::kLiveModeParameter, 0, 0,
                                         indexToParameterValue(InputMapper::kModeStack));
    const Zone zones[] = {{0, 0, 0, 128, 0, 0}, {1, 2, 10, 70, 8, 12}, {5, 4, 40, 128, 20, 0}, {6, 6, 60, 90, 15, 15}};
    for (const Zone& z : zones) {
        StackZone zone;
        zone.bar = z.bar;
        zone.left = z.left;
        zone.right = z.right;
        zone.leftRamp = z.leftRamp;
        zone.rightRamp = z.rightRamp;
        s.master->inputMapper()->setZone(z.part, zone);
    }
    live->refreshStack();
    s.idle(2);

    const std::string dir = makeTempDir("stackpixels");
    const std::string shown = dir + "/shown.png", bare = dir + "/bare.png", reference = dir + "/reference.png";
    ASSERT_TRUE(s.driver->renderToPng(shown));
    for (const Zone& z : zones)
        stack->shape(z.part)->setVisible(false);
    ASSERT_TRUE(s.driver->renderToPng(bare));
    for (const Zone& z : zones)
        stack->shape(z.part)->setVisible(true);

    // The reference: the bare window with each trapezoid filled over it.
    const kit::Color fill = StackPane::fillColour();
    char colour[64];
    std::snprintf(colour, sizeof colour, "rgba(%d,%d,%d,%.6f)", fill.red, fill.green, fill.blue,
                  StackPane::kFillAlpha / 255.0);
    std::string command = "convert '" + bare + "' -fill '" + colour + "' -stroke none";
    for (const Zone& z : zones) {
        const std::vector<CurvePoint> pts = [&] {
            std::vector<CurvePoint> v;
            PolyLineView* shape = stack->shape(z.part);
            for (int i = 0; i < shape->pointCount(); ++i)
                v.push_back(*shape->pointAt(i));
            return v;
        }();
        ASSERT_EQ(pts.size(), 4u);
        std::ostringstream polygon;
        polygon << " -draw 'polygon";
        for (const CurvePoint& p : pts)
            polygon << " " << p.x << "," << p.y;
        polygon << "'";
        command += polygon.str();
    }
    command += " '" + reference + "'";
    std::string said;
    ASSERT_EQ(runCommand(command, &said), 0) << said;

    kit::ArgbImage shownImage, bareImage, referenceImage;
    ASSERT_TRUE(kit::decodePngFile(shown, shownImage));
    ASSERT_TRUE(kit::decodePngFile(bare, bareImage));
    ASSERT_TRUE(kit::decodePngFile(reference, referenceImage));
    ASSERT_EQ(shownImage.width, referenceImage.width);
    ASSERT_EQ(shownImage.height, referenceImage.height);

    int insideChecked = 0, outsideChecked = 0;
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.part);
        const int top = 80 + 191 + 39 * z.bar;
        // The label stands over the middle of the shape's extent.
        const int u = (stackAxisToX(z.left) + stackAxisToX(z.right)) / 2;
        for (const Probe& p : probesFor(z, top, u)) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            const Rgb got = pixelOf(shownImage, p.x, p.y);
            const Rgb want = pixelOf(referenceImage, p.x, p.y);
            const Rgb under = pixelOf(bareImage, p.x, p.y);
            EXPECT_NEAR(got.r, want.r, 3);
            EXPECT_NEAR(got.g, want.g, 3);
            EXPECT_NEAR(got.b, want.b, 3);
            // The fill is blended over what lies under it: (1 - a) under + a fill.
            const double a = StackPane::kFillAlpha / 255.0;
            if (p.inside) {
                EXPECT_NEAR(got.b, (1 - a) * under.b + a * fill.blue, 3);
                EXPECT_NEAR(got.r, (1 - a) * under.r + a * fill.red, 3);
                ++insideChecked;
            } else {
                EXPECT_EQ(got.r, under.r);
                EXPECT_EQ(got.g, under.g);
                EXPECT_EQ(got.b, under.b);
                ++outsideChecked;
            }
        }
    }
    EXPECT_GE(insideChecked, 40);
    EXPECT_GE(outsideChecked, 10);
    std::remove(shown.c_str());
    std::remove(bare.c_str());
    std::remove(reference.c_str());
}

} // namespace
