// The part editor drawn: the tab strip lights the tab of the page shown and the
// header toggles show their off and on pictures, checked against the pictures' own
// PNG files read by Cairo; and the pictures of the manifest read back by python3
// with zlib and struct.
#include "PartEditorTestSupport.h"
#include "StripSwitches.h"
#include "BitmapButtons.h"
#include "LabelledComposites.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

using petest::EditorScope;
using petest::kX;
using petest::kY;

namespace {

// A pixel of a built picture, without premultiplication (the pictures are opaque
// where these checks look).
kit::Color picturePixel(int id, int x, int y)
{
    char name[32];
    std::snprintf(name, sizeof name, "/bmp%05d.png", id);
    const std::string path = kittest::builtResources() + name;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    kit::Color c(0, 0, 0, 0);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        std::uint32_t argb;
        std::memcpy(&argb, row + 4 * x, 4);
        c = kit::Color((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255);
    }
    cairo_surface_destroy(s);
    return c;
}

bool sameRgb(const kit::Color& a, const kit::Color& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST(PartEditorPixels, TheTabStripLightsTheTabOfThePageShown)
{
    petest::ScopedSettings settings;
    EditorScope s;
    for (int page = 1; page < 6; ++page) {
        SCOPED_TRACE(page);
        s.editor->showPage(page, false);
        for (int tab = 0; tab < 6; ++tab) {
            const kit::Color shown = s.pixelAt(kX + 231 + 60 * tab + 3, kY + 117 + 3);
            // Picture `page` of the strip, at the tab's segment (its fill, beside the name).
            const kit::Color expected = picturePixel(6042, 60 * tab + 3, 20 * page + 3);
            EXPECT_TRUE(sameRgb(shown, expected)) << "tab " << tab << ": " << int(shown.red) << "," << int(shown.green)
                                                  << "," << int(shown.blue) << " against " << int(expected.red) << ","
                                                  << int(expected.green) << "," << int(expected.blue);
        }
    }
    // The lit tab differs from a dark one.
    EXPECT_FALSE(sameRgb(picturePixel(6042, 60 * 2 + 3, 20 * 2 + 3), picturePixel(6042, 60 * 3 + 3, 20 * 2 + 3)));
    // The browser page hides the strip: the part background shows there instead.
    s.editor->showPage(9, false);
    const kit::Color hidden = s.pixelAt(kX + 231 + 30, kY + 117 + 10);
    EXPECT_TRUE(sameRgb(hidden, picturePixel(6041, 231 + 30, 117 + 10 - PartEditor::kPartBackgroundTop)));
}

TEST(PartEditorPixels, TheHeaderTogglesShowDarkThenLit)
{
    petest::ScopedSettings settings;
    EditorScope s(1);
    struct Toggle {
        int layer;
        double x;
    };
    for (const Toggle& t : {Toggle{0, kX + 405.0}, Toggle{1, kX + 475.0}}) {
        SCOPED_TRACE(t.layer);
        const std::int32_t tag = s.P(203 + 422 * t.layer);
        s.editor->setParameter(tag, 0.0f);
        EXPECT_TRUE(sameRgb(s.pixelAt(int(t.x + 6), kY + 145 + 6), picturePixel(6344, 6, 6)));
        s.editor->setParameter(tag, 1.0f);
        EXPECT_TRUE(sameRgb(s.pixelAt(int(t.x + 6), kY + 145 + 6), picturePixel(6344, 6, 12 + 6)));
        // The mix strip's layer button and the velocity page's toggle carry the same value.
        EXPECT_EQ(s.editor->layerButton(t.layer)->getValue(), 1.0f);
        EXPECT_EQ(s.editor->velocityLayerToggle(t.layer)->getValue(), 1.0f);
    }
    // The mix strip's buttons are drawn on a layer page only.
    s.editor->showPage(PartEditor::kLayerAPage, false);
    const kit::Rect a = s.editor->layerButton(0)->button->getViewSize();
    EXPECT_EQ(a.left, kX + 322);
    EXPECT_EQ(a.top, kY + 556);
    EXPECT_TRUE(sameRgb(s.pixelAt(int(a.left + 6), int(a.top + 6)), picturePixel(6200, 6, 12 + 6)));
    s.editor->setParameter(s.P(203), 0.0f);
    EXPECT_TRUE(sameRgb(s.pixelAt(int(a.left + 6), int(a.top + 6)), picturePixel(6200, 6, 6)));
}

TEST(PartEditorPixels, TheManifestPicturesReadBackWithZlibAndStruct)
{
    const std::string script = brastel::test::sourcePath("tests/gui/editor/scripts/check_part_editor_pngs.py");
    const std::string manifest = brastel::test::sourcePath("tools/bitmaps/manifest");
    const std::string command = "python3 '" + script + "' '" + kittest::builtResources() + "' '" + manifest + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace
