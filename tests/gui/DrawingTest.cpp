// The draw context on Cairo, bitmaps by resource id and from PNG files made by
// outside tools, offscreen pixel buffers, and the bitmaps drawn from the manifest.
#include "Bitmap.h"
#include "DrawContext.h"
#include "KitTestSupport.h"
#include "PngCodec.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kit;
using kittest::KitScope;

namespace {

// Counts surface pixels, not drawing units: at scale 2 one unit square adds four.
int countColor(DrawContext& c, const Color& color)
{
    int n = 0;
    for (int y = 0; y < c.pixelHeight(); ++y)
        for (int x = 0; x < c.pixelWidth(); ++x)
            n += c.pixelAt(x, y) == color;
    return n;
}

// Counts each pixel with any alpha at all, so even a faint antialiased edge would be noticed where
// nothing should have been drawn.
int countOpaque(DrawContext& c)
{
    int n = 0;
    for (int y = 0; y < c.pixelHeight(); ++y)
        for (int x = 0; x < c.pixelWidth(); ++x)
            n += c.pixelAt(x, y).alpha != 0;
    return n;
}

// One manifest line. The height covers all of the pictures, stacked one above the other, so each
// is height / pictures tall.
struct ManifestEntry {
    int id, width, height, pictures;
    std::string kind;
};

// Reads the five leading fields of each line and ignores whatever follows them, such as the state
// widths and names of a strip. Lines that lack one of the five, including blank ones, are skipped
// without an error.
std::vector<ManifestEntry> readManifest()
{
    std::vector<ManifestEntry> out;
    std::ifstream in(brastel::test::sourcePath("tools/bitmaps/manifest"));
    std::string line;
    while (std::getline(in, line)) {
        // Cutting at the # leaves a pure comment line empty, and the extraction below then fails
        // and skips it.
        if (line.find('#') != std::string::npos)
            line.erase(line.find('#'));
        std::istringstream f(line);
        ManifestEntry e{};
        if (f >> e.id >> e.width >> e.height >> e.pictures >> e.kind)
            out.push_back(e);
    }
    return out;
}

} // namespace

TEST(DrawContext, NoColourDrawsNothing)
{
    // Fill, frame and font colours are all set to none, so each of the calls below has to leave
    // the surface fully transparent.
    DrawContext c(60, 40, 2.0);
    c.setFillColor(kNoColor);
    c.setFrameColor(kNoColor);
    c.setFontColor(kNoColor);
    c.drawRect(Rect(0, 0, 60, 40), DrawStyle::FilledAndStroked);
    c.drawEllipse(Rect(5, 5, 50, 30), DrawStyle::FilledAndStroked);
    c.drawPolygon({Point(1, 1), Point(50, 1), Point(20, 30)}, DrawStyle::FilledAndStroked);
    c.drawLine(Point(0, 0), Point(60, 40));
    c.drawString("text", Rect(0, 0, 60, 40));
    EXPECT_EQ(countOpaque(c), 0);
}

TEST(DrawContext, LinesRectanglesEllipsesAndPolygonsLandOnWholePixels)
{
    // Each expected count is given in units and multiplied by the scale, which shows that shapes
    // grow with the scale and still end on pixel borders.
    for (double scale : {1.0, 2.0}) {
        DrawContext c(100, 100, scale);
        const Color blue(0, 0, 255);
        c.setFrameColor(blue);
        c.setLineWidth(1);
        // A one-unit outline lies inside its rectangle, one unit (scale pixels) wide.
        c.drawRect(Rect(10, 10, 30, 20), DrawStyle::Stroked);
        const int s = int(scale);
        // The rectangle is 20 by 10 units. Its two long sides have 20 units each and its short
        // sides 8 each, as the corners are already counted. That makes 56 pixels at scale 1 and
        // 224 at scale 2.
        EXPECT_EQ(countColor(c, blue), (2 * 20 * s + 2 * 8 * s) * s);
        EXPECT_EQ(c.pixelAt(10 * s, 10 * s), blue);
        EXPECT_EQ(c.pixelAt(30 * s - 1, 20 * s - 1), blue);
        // One unit in from the corner is already the inside, which a stroked rectangle leaves
        // untouched.
        EXPECT_EQ(c.pixelAt(11 * s, 11 * s).alpha, 0);
        c.clear();
        // A horizontal line covers its end points.
        c.drawLine(Point(40, 50), Point(49, 50));
        // From 40 to 49 with both ends covered is ten units, so 10 pixels at scale 1 and 40 at
        // scale 2.
        EXPECT_EQ(countColor(c, blue), 10 * s * s);
        c.clear();
        c.setLineWidth(3);
        c.moveTo(Point(10, 80));
        c.lineTo(Point(10, 89));
        EXPECT_EQ(countColor(c, blue), 3 * s * (10 + 2) * s);
        c.clear();
        // A filled ellipse: the area of its circle within a few edge pixels.
        c.setFillColor(blue);
        // Antialiased edges would have blended colours that countColor does not match, so
        // smoothing is off while areas are counted.
        c.setAntialias(false);
        c.drawEllipse(Rect(20, 20, 60, 60), DrawStyle::Filled);
        // The radius is 20, so the area is about 1257 pixels at scale 1. The tolerance is one
        // circumference, about 126, as just the edge pixels are open to rounding.
        EXPECT_NEAR(countColor(c, blue), 3.14159 * 20 * 20 * s * s, 2 * 3.14159 * 20 * s);
        c.clear();
        // A filled right triangle: half its square.
        c.drawPolygon({Point(0, 0), Point(40, 0), Point(0, 40)}, DrawStyle::Filled);
        // Half of a 40 by 40 square is 800 square units, and the slack is one pixel for each row
        // the slanted edge crosses.
        EXPECT_NEAR(countColor(c, blue), 800 * s * s, 40 * s);
        c.setAntialias(true);
    }
}

TEST(DrawContext, ClipAndOffsetConfineDrawing)
{
    DrawContext c(100, 100, 1.0);
    const Color green(0, 200, 0);
    c.setFillColor(green);
    c.setOffset(Point(20, 10));
    // The clip is given in offset coordinates. With the offset at (20, 10) it covers surface
    // pixels 20 to 29 across and 10 to 19 down, which are the 100 green pixels counted below.
    c.setClipRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(c.getClipRect(), Rect(0, 0, 10, 10));
    c.drawRect(Rect(-50, -50, 200, 200), DrawStyle::Filled);
    EXPECT_EQ(countColor(c, green), 100);
    EXPECT_EQ(c.pixelAt(20, 10), green);
    EXPECT_EQ(c.pixelAt(29, 19), green);
    EXPECT_EQ(c.pixelAt(30, 10).alpha, 0);
    c.resetClipRect();
    // The offset has to go back to zero before the clip is read, for getClipRect answers relative
    // to it.
    c.setOffset(Point());
    EXPECT_EQ(c.getClipRect(), Rect(0, 0, 100, 100));
}

TEST(DrawContext, TextIsAlignedInItsRectangleAndMeasuredInSurfacePixels)
{
    FontDesc font("ArialMT", 12);
    for (double scale : {1.0, 2.0}) {
        DrawContext c(300, 40, scale);
        c.setFont(&font);
        c.setFontColor(kBlack);
        // The width comes back in surface pixels, so it doubles with the scale. The bounds are
        // loose because they depend on the real font's metrics.
        const double w = c.getStringWidth("Hello");
        EXPECT_GT(w, 20 * scale);
        EXPECT_LT(w, 40 * scale);
        // Left, centred and right text: the inked columns sit where the alignment puts them.
        const Rect r(0, 0, 300, 40);
        for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
            c.clear();
            c.drawString("Hello", r, align);
            // The extremes start out reversed, so the first inked pixel sets both. If nothing was
            // drawn maxX stays -1 and the assertion below stops the test.
            int minX = 1 << 30, maxX = -1;
            for (int y = 0; y < c.pixelHeight(); ++y)
                for (int x = 0; x < c.pixelWidth(); ++x)
                    if (c.pixelAt(x, y).alpha > 128) {
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                    }
            ASSERT_GE(maxX, 0);
            // Ink is found in surface pixels, so it is divided by the scale to compare with the
            // rectangle's units, whose centre is at 150.
            const double inkCentre = (minX + maxX) / 2.0 / scale;
            if (align == TextAlign::Left)
                EXPECT_LT(minX / scale, 3);
            else if (align == TextAlign::Center)
                EXPECT_NEAR(inkCentre, 150, 3);
            else
                EXPECT_GT(maxX / scale, 296);
        }
    }
    // The fixed-advance measurer: 0.6 x size per character, times the scale.
    FixedAdvanceMeasurer fixed;
    // The measurer is shared by all contexts and is held by pointer. It must be reset before this
    // local object goes out of scope, as the last line of the test does.
    setTextMeasurer(&fixed);
    DrawContext c(10, 10, 2.0);
    c.setFont(&font, 10);
    // Six characters of 0.6 times size 10 are 36 units, or 72 pixels at scale 2. The size given to
    // setFont wins over the 12 in the font description.
    EXPECT_DOUBLE_EQ(c.getStringWidth("abcdef"), 6 * 0.6 * 10 * 2);
    setTextMeasurer(nullptr);
}

TEST(DrawContext, FontFamiliesMapToDejaVuFaces)
{
    // Bold can come from the style flag or from the family name alone, as Arial-Black shows.
    EXPECT_EQ(FontDesc("ArialMT", 12).faceFamily(), "DejaVu Sans");
    EXPECT_FALSE(FontDesc("ArialMT", 12).faceIsBold());
    EXPECT_TRUE(FontDesc("ArialMT", 12, FontDesc::kBold).faceIsBold());
    EXPECT_TRUE(FontDesc("Arial-Black", 12).faceIsBold());
    EXPECT_EQ(FontDesc("Courier", 10).faceFamily(), "DejaVu Sans Mono");
    EXPECT_EQ(FontDesc("Times", 10).faceFamily(), "DejaVu Serif");
}

TEST(Bitmap, ResourceIdsReadBmpFilesAndMissingOnesDrawNothing)
{
    KitScope scope;
    // The id is padded with zeros to five digits in the file name.
    EXPECT_EQ(resourceFilePath(2035), kittest::builtResources() + "/bmp02035.png");
    Bitmap menu(2035);
    EXPECT_EQ(menu.getResourceId(), 2035);
    EXPECT_EQ(menu.getWidth(), 110);
    EXPECT_EQ(menu.getHeight(), 15);
    // No picture has this id. Its bitmap reports a size of zero, and both ways of drawing it must
    // be harmless.
    Bitmap missing(4242);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getWidth(), 0);
    EXPECT_EQ(missing.getHeight(), 0);
    DrawContext c(50, 50, 2.0);
    missing.draw(c, Rect(0, 0, 50, 50));
    missing.drawTransparent(c, Rect(0, 0, 50, 50));
    EXPECT_EQ(countOpaque(c), 0);
}

TEST(Bitmap, DrawsTheSourcePartIntoTheDestinationAtAnyScale)
{
    KitScope scope;
    Bitmap film(2033);  // 61 frames of 40 x 40
    ASSERT_TRUE(film.isLoaded());
    for (double scale : {1.0, 2.0}) {
        DrawContext c(40, 40, scale);
        // The source point is in the bitmap's own units: frame 30 of 40-high frames starts at row
        // 1200.
        film.draw(c, Rect(0, 0, 40, 40), Point(0, 30 * 40));
        const int s = int(scale);
        // At scale 2 each source pixel covers a 2 by 2 block. The probe takes the block's last
        // column and first row, so a picture shifted by one surface pixel would show up wherever
        // neighbouring pixels differ.
        for (int y : {0, 7, 20, 33})
            for (int x : {3, 20, 36})
                EXPECT_EQ(c.pixelAt(x * s + s - 1, y * s), film.pixelAt(x, 30 * 40 + y)) << x << "," << y;
    }
}

TEST(Bitmap, OffscreenBuffersAreStraightArgbAtTwicePixelDensity)
{
    // The third argument is the density: 3 by 2 units at 2 pixels per unit make a buffer of 6 by 4
    // pixels, with rows of 6 times 4 bytes.
    Bitmap pic(3, 2, 2);
    EXPECT_EQ(pic.getWidth(), 3);
    EXPECT_EQ(pic.getPixelWidth(), 6);
    EXPECT_EQ(pic.getPixelHeight(), 4);
    EXPECT_EQ(pic.getBufferRowBytes(), 24);
    std::uint8_t* p = pic.getPixelBuffer();
    ASSERT_NE(p, nullptr);
    // Pixel (1, 0): alpha 128, red 200, green 100, blue 50, not premultiplied.
    p[4] = 128;
    p[5] = 200;
    p[6] = 100;
    p[7] = 50;
    // The bytes were changed behind the bitmap's back, so it has to be told before the pixels are
    // read or drawn.
    pic.setBitsDirty();
    const Color got = pic.pixelAt(1, 0);
    EXPECT_EQ(got.alpha, 128);
    // The colours may be off by one, which leaves room for rounding when a half-transparent pixel
    // is converted between straight and premultiplied form.
    EXPECT_NEAR(got.red, 200, 1);
    EXPECT_NEAR(got.green, 100, 1);
    EXPECT_NEAR(got.blue, 50, 1);
    // Drawn at scale 1 the 2x-dense picture fits its 3 x 2 units.
    for (int i = 0; i < 6 * 4; ++i) {
        p[i * 4] = 255;
        p[i * 4 + 1] = 10;
        p[i * 4 + 2] = 0;
        p[i * 4 + 3] = 0;
    }
    pic.setBitsDirty();
    DrawContext c(10, 10, 1.0);
    pic.draw(c, Rect(2, 2, 5, 4));
    EXPECT_EQ(c.pixelAt(2, 2), Color(10, 0, 0));
    EXPECT_EQ(c.pixelAt(4, 3), Color(10, 0, 0));
    // The destination's right and bottom edges are exclusive: (4, 3) is the last pixel covered,
    // while column 5 and row 4 stay empty.
    EXPECT_EQ(c.pixelAt(5, 3).alpha, 0);
    EXPECT_EQ(c.pixelAt(4, 4).alpha, 0);
}

TEST(Bitmap, TransparentColourAndNoAlphaAndAlphaBlend)
{
    Bitmap pic(2, 1, 1);
    std::uint8_t* p = pic.getPixelBuffer();
    // Four bytes a pixel in the order alpha, red, green, blue.
    const std::uint8_t px[8] = {255, 255, 0, 255, 255, 0, 255, 0};  // magenta, green
    std::copy(px, px + 8, p);
    pic.setBitsDirty();
    pic.setTransparentColor(Color(255, 0, 255));
    DrawContext c(2, 1, 1.0);
    // Only drawTransparent leaves out the transparent colour. The plain draw further down still
    // paints the magenta pixel.
    pic.drawTransparent(c, Rect(0, 0, 2, 1));
    EXPECT_EQ(c.pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(c.pixelAt(1, 0), Color(0, 255, 0));
    c.clear();
    pic.draw(c, Rect(0, 0, 2, 1));
    EXPECT_EQ(c.pixelAt(0, 0), Color(255, 0, 255));
    c.clear();
    // The blend value runs to 255, so an opaque pixel drawn at 51, one fifth, leaves an alpha of
    // 51 on the empty surface.
    pic.drawAlphaBlend(c, Rect(0, 0, 2, 1), Point(), 51);
    EXPECT_EQ(c.pixelAt(1, 0).alpha, 51);
    // With no-alpha a transparent pixel is drawn opaque.
    p[0] = 0;
    // The first pixel's alpha is now 0, and with no-alpha set that byte is disregarded when
    // drawing.
    pic.setBitsDirty();
    pic.setNoAlpha(true);
    c.clear();
    pic.draw(c, Rect(0, 0, 2, 1));
    EXPECT_EQ(c.pixelAt(0, 0).alpha, 255);
}

TEST(Bitmap, HalfSizePicturesDrawTheirPixelsAtDoubleDensity)
{
    KitScope scope;
    Bitmap film(2033);
    // The film has 40 by 2440 pixels. Laid out at half that size it holds two pixels per unit, so
    // on a surface of scale 2 each source pixel meets exactly one surface pixel and can be
    // compared without scaling.
    film.setSize(20, 1220);
    DrawContext c(20, 20, 2.0);
    film.draw(c, Rect(0, 0, 20, 20));
    for (int y : {1, 10, 30})
        for (int x : {2, 20, 37})
            EXPECT_EQ(c.pixelAt(x, y), film.pixelAt(x, y)) << x << "," << y;
}

// PNG files in every colour type, made by ImageMagick and by python3 (zlib and
// struct only), read back with the pixels they hold.
TEST(Bitmap, PngFixturesOfEveryKindLoadWithTheirPixels)
{
    const std::string dir = brastel::test::makeTempDir("png");
    const std::string script = dir + "/make.py";
    // The script assembles the chunks by hand, which allows exact control over bit depth, colour
    // type and palette. Each row starts with a zero byte, the PNG filter type for unfiltered data.
    brastel::test::writeFileBytes(script, R"PY(
import struct, sys, zlib
out = sys.argv[1]
def chunk(t, d):
    c = struct.pack('>I', len(d)) + t + d
    return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
def png(name, w, h, depth, ctype, rows, extra=b'', interlace=0):
    raw = b''.join(b'\x00' + r for r in rows)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, interlace))
    data += extra + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    open(out + '/' + name, 'wb').write(data)
# RGBA 8 bit: 2 x 2 red, green, blue, half-transparent white
png('rgba.png', 2, 2, 8, 6, [bytes([255,0,0,255, 0,255,0,255]), bytes([0,0,255,255, 255,255,255,128])])
# palette with transparency: indexes 0 1 / 1 2
plte = bytes([10,20,30, 200,100,50, 0,0,0])
trns = bytes([255, 255, 0])
png('palette.png', 2, 2, 8, 3, [bytes([0,1]), bytes([1,2])], chunk(b'PLTE', plte) + chunk(b'tRNS', trns))
# grey 8 bit and grey with alpha
png('grey.png', 2, 1, 8, 0, [bytes([0, 77])])
png('greyalpha.png', 2, 1, 8, 4, [bytes([255, 255, 77, 0])])
# 16-bit RGB: high bytes 0x12, 0x34, 0x56
png('rgb16.png', 1, 1, 16, 2, [bytes([0x12,0xff, 0x34,0x00, 0x56,0x80])])
# 1-bit grey
png('bits.png', 8, 1, 1, 0, [bytes([0b10100000])])
)PY");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " + script + " " + dir), 0);
    // ImageMagick: an interlaced RGB picture and an 8-bit palette picture.
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 9x7 xc:'rgb(30,60,90)' -fill 'rgb(250,5,5)' "
                                        "-draw 'point 4,3' -interlace PNG PNG24:" + dir + "/interlaced.png"),
              0);
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 4x4 xc:'rgb(0,128,255)' PNG8:" + dir + "/im8.png"),
              0);

    // A file, one position in it and the colour that must be read there.
    struct Case {
        const char* file;
        int x, y;
        Color expected;
    };
    // The expected values follow from the bytes in the script. The bits 101 give white, black,
    // white, a 16-bit sample keeps its high byte, and palette index 2 has a transparency entry of
    // 0.
    const Case cases[] = {
        {"rgba.png", 0, 0, Color(255, 0, 0)},
        {"rgba.png", 1, 0, Color(0, 255, 0)},
        {"rgba.png", 0, 1, Color(0, 0, 255)},
        {"rgba.png", 1, 1, Color(255, 255, 255, 128)},
        {"palette.png", 0, 0, Color(10, 20, 30)},
        {"palette.png", 1, 0, Color(200, 100, 50)},
        {"palette.png", 1, 1, Color(0, 0, 0, 0)},
        {"grey.png", 1, 0, Color(77, 77, 77)},
        {"greyalpha.png", 0, 0, Color(255, 255, 255)},
        {"greyalpha.png", 1, 0, Color(0, 0, 0, 0)},
        {"rgb16.png", 0, 0, Color(0x12, 0x34, 0x56)},
        {"bits.png", 0, 0, Color(255, 255, 255)},
        {"bits.png", 1, 0, Color(0, 0, 0)},
        {"bits.png", 2, 0, Color(255, 255, 255)},
        {"interlaced.png", 4, 3, Color(250, 5, 5)},
        {"interlaced.png", 8, 6, Color(30, 60, 90)},
        {"im8.png", 3, 3, Color(0, 128, 255)},
    };
    for (const Case& k : cases) {
        Bitmap b;
        ASSERT_TRUE(b.loadPngFile(dir + "/" + k.file)) << k.file;
        Color got = b.pixelAt(k.x, k.y);
        // The colour under a fully transparent pixel is not part of the check, so it is blanked
        // and just the alpha is compared.
        if (k.expected.alpha == 0)
            got = Color(0, 0, 0, got.alpha);
        EXPECT_EQ(got.red, k.expected.red) << k.file << " " << k.x << "," << k.y;
        EXPECT_EQ(got.green, k.expected.green) << k.file;
        EXPECT_EQ(got.blue, k.expected.blue) << k.file;
        EXPECT_EQ(got.alpha, k.expected.alpha) << k.file;
    }
    Bitmap size;
    size.loadPngFile(dir + "/interlaced.png");
    // Width and height differ, so swapping them would be caught.
    EXPECT_EQ(size.getWidth(), 9);
    EXPECT_EQ(size.getHeight(), 7);
}

TEST(Bitmap, DamagedPngFilesGiveAnEmptyBitmapAndAReason)
{
    const std::string dir = brastel::test::makeTempDir("bad");
    KitScope scope;
    const std::string good = brastel::test::readFileBytes(resourceFilePath(2035));
    // Makes sure that the byte changed below exists and that half of the file still reaches past
    // the header.
    ASSERT_GT(good.size(), 100u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badCrc = good;
    // In a PNG file bytes 16 to 28 hold the fields of IHDR and bytes 29 to 32 its checksum.
    // Changing byte 30 therefore leaves a plausible size with a checksum that does not match.
    badCrc[30] ^= 0x55;  // inside IHDR
    const Case cases[] = {
        {"empty", ""},
        {"not a png", "GIF89a............................"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"damaged header", badCrc},
    };
    for (const Case& k : cases) {
        ArgbImage image;
        std::string error;
        // Each case goes first to the decoder, which must give a reason and leave the image empty,
        // and then through a file to the bitmap, which must stay at size 0.
        EXPECT_FALSE(decodePngBytes(k.bytes.data(), k.bytes.size(), image, &error)) << k.name;
        EXPECT_FALSE(error.empty()) << k.name;
        EXPECT_EQ(image.width, 0);
        Bitmap b;
        const std::string path = dir + "/f.png";
        brastel::test::writeFileBytes(path, k.bytes);
        EXPECT_FALSE(b.loadPngFile(path));
        EXPECT_EQ(b.getWidth(), 0);
    }
    // A header that claims a huge picture is refused before any pixel memory is taken.
    const std::string script = dir + "/huge.py";
    // The header announces 16000 by 16000 pixels of 4 bytes, about a gigabyte, while the data
    // holds ten bytes. The chunks themselves are well formed, so the refusal has to come from the
    // size.
    brastel::test::writeFileBytes(script, R"PY(
import struct, sys, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16000, 16000, 8, 6, 0, 0, 0))
data += chunk(b'IDAT', zlib.compress(b'\x00' * 10)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(data)
)PY");
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " + script + " " + dir + "/huge.png"), 0);
    ArgbImage image;
    std::string error;
    EXPECT_FALSE(decodePngFile(dir + "/huge.png", image, &error));
    EXPECT_EQ(error, "the picture is too large");
}

// A picture read on use: its size from the file's header at once, its pixels at the
// first draw or pixel read, the same as a whole load gives; pixels that cannot be
// decoded then are transparent, the size staying as the layouts took it.
TEST(Bitmap, APictureReadOnUseHasItsSizeAtOnceAndItsPixelsAtItsFirstDraw)
{
    KitScope scope;
    const std::string dir = brastel::test::makeTempDir("onuse");
    // Outside pictures by ImageMagick: plain and interlaced, each with one red point.
    const struct {
        const char* file;
        const char* format;
    } pictures[] = {{"plain.png", "PNG24"}, {"interlaced.png", "-interlace PNG PNG24"}};
    for (const auto& p : pictures)
        ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 9x7 xc:'rgb(30,60,90)' -fill 'rgb(250,5,5)' "
                                            "-draw 'point 4,3' " + std::string(p.format) + ":" + dir + "/" + p.file),
                  0);
    const std::string good = brastel::test::readFileBytes(dir + "/plain.png");
    // The cases below change byte 30 and keep the first 24 bytes, so the file must be longer than
    // that.
    ASSERT_GT(good.size(), 40u);
    std::string badCrc = good;
    // The size sits in bytes 16 to 23 and is still readable. The broken checksum is noticed only
    // when the pixels are decoded.
    badCrc[30] ^= 0x55;  // inside IHDR, after the size
    struct Case {
        const char* name;
        std::string bytes;
        bool sizeTaken;  // a PNG header of a size taken
        bool drawn;      // pixels decoded at the first draw
    };
    // Twenty-four bytes reach exactly to the end of the width and height, which is enough for the
    // size to be taken and for nothing else.
    const Case cases[] = {
        {"plain", good, true, true},
        {"interlaced", brastel::test::readFileBytes(dir + "/interlaced.png"), true, true},
        {"cut short", good.substr(0, good.size() / 2), true, false},
        {"damaged header", badCrc, true, false},
        {"header only", good.substr(0, 24), true, false},
        {"empty", "", false, false},
        {"not a png", "GIF89a............................", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir + "/case.png";
        brastel::test::writeFileBytes(path, k.bytes);
        Bitmap b;
        EXPECT_EQ(b.loadPngFileOnUse(path), k.sizeTaken);
        EXPECT_EQ(b.getWidth(), k.sizeTaken ? 9 : 0);
        EXPECT_EQ(b.getHeight(), k.sizeTaken ? 7 : 0);
        DrawContext c(9, 7, 1.0);
        b.draw(c, Rect(0, 0, 9, 7));
        // All 63 pixels of the 9 by 7 picture are opaque when it decodes, and none is when
        // decoding fails.
        EXPECT_EQ(countOpaque(c), k.drawn ? 63 : 0);
        // A failed decode must not shrink the bitmap, since a layout may already have used its
        // size.
        EXPECT_EQ(b.getWidth(), k.sizeTaken ? 9 : 0);
        if (!k.drawn) {
            if (k.sizeTaken)
                EXPECT_EQ(b.pixelAt(4, 3).alpha, 0);
            // There are no pixels to compare with a whole load, which would fail for these files.
            continue;
        }
        // The same pixels as a whole load of the same file.
        Bitmap whole;
        ASSERT_TRUE(whole.loadPngFile(path));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(b.pixelAt(x, y), whole.pixelAt(x, y)) << x << "," << y;
        EXPECT_EQ(c.pixelAt(4, 3), Color(250, 5, 5));
        EXPECT_EQ(c.pixelAt(0, 0), Color(30, 60, 90));
    }
    // A first pixel read decodes as a draw does.
    Bitmap read;
    ASSERT_TRUE(read.loadPngFileOnUse(dir + "/plain.png"));
    EXPECT_EQ(read.pixelAt(4, 3), Color(250, 5, 5));
    // A file that is gone, or of another size by the time it is first drawn, gives
    // nothing rather than pixels the layout did not plan for.
    EXPECT_FALSE(Bitmap().loadPngFileOnUse(dir + "/missing.png"));
    const std::string moving = dir + "/moving.png";
    brastel::test::writeFileBytes(moving, good);
    Bitmap resized;
    ASSERT_TRUE(resized.loadPngFileOnUse(moving));
    // The file is replaced after its 9 by 7 size was taken and before the first draw, so the 5 by
    // 5 picture found then does not fit the promised size and is not shown.
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 5x5 xc:red PNG24:" + moving), 0);
    DrawContext c(9, 7, 1.0);
    resized.draw(c, Rect(0, 0, 9, 7));
    EXPECT_EQ(countOpaque(c), 0);
    EXPECT_EQ(resized.getWidth(), 9);
}

TEST(Bitmap, APictureDecodedInBandsOfRowsHasTheWholeDecodesPixelsAndADrawFinishesIt)
{
    KitScope scope;
    const std::string dir = brastel::test::makeTempDir("bands");
    // ImageMagick pictures of every row different: plain, interlaced (seven passes),
    // with alpha, and a palette; and the plain one cut short.
    const struct {
        const char* file;
        const char* format;
    } pictures[] = {{"plain.png", "PNG24"},
                    {"interlaced.png", "-interlace PNG PNG24"},
                    {"alpha.png", "-channel A -evaluate set 40% +channel PNG32"},
                    {"palette.png", "PNG8"}};
    // The fixed seed makes the random plasma picture come out the same for each format and each
    // run.
    for (const auto& p : pictures)
        ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 37x23 -seed 7 plasma:red-blue -alpha set " +
                                            std::string(p.format) + ":" + dir + "/" + p.file),
                  0)
            << p.file;
    const std::string plain = brastel::test::readFileBytes(dir + "/plain.png");
    // Half of the file keeps a whole header, so the size is known while the rows run out during
    // decoding.
    brastel::test::writeFileBytes(dir + "/short.png", plain.substr(0, plain.size() / 2));

    for (const auto& p : pictures) {
        const std::string path = dir + "/" + p.file;
        Bitmap whole;
        ASSERT_TRUE(whole.loadPngFile(path)) << p.file;
        // One row at a time, a band that does not divide the 23 rows, exactly all rows, and far
        // more than there are.
        for (int band : {1, 5, 23, 1000}) {
            SCOPED_TRACE(std::string(p.file) + " in bands of " + std::to_string(band));
            Bitmap b;
            ASSERT_TRUE(b.loadPngFileOnUse(path));
            EXPECT_EQ(b.pendingRows(), 23) << "before the header is read, one pass is counted";
            // Each call reads the band asked for, never more, until the picture is whole.
            int left = b.decodePendingRows(band);
            // The first call is counted but its result is not compared with the 23 seen before it:
            // once the header is read, an interlaced picture may turn out to have more rows
            // pending over its passes.
            int calls = 1;
            while (left > 0) {
                const int before = b.pendingRows();
                EXPECT_EQ(before, left);
                left = b.decodePendingRows(band);
                // From here each call must take off exactly one band, and the last one stops at 0
                // and does not go negative.
                EXPECT_EQ(left, std::max(0, before - band));
                ++calls;
            }
            EXPECT_EQ(left, 0);
            // Seven passes of at most 23 rows bound the work. With bands of 5 that allows 161 / 5
            // + 1 = 33 calls, and with bands of 1000 a single one.
            EXPECT_LE(calls, 7 * 23 / band + 1);
            EXPECT_EQ(b.pendingRows(), 0);
            // A result of 0 means this call finished the picture, and -1 that there was nothing
            // left to do.
            EXPECT_EQ(b.decodePendingRows(band), -1) << "nothing is pending any more";
            for (int y = 0; y < 23; ++y)
                for (int x = 0; x < 37; ++x)
                    ASSERT_EQ(b.pixelAt(x, y), whole.pixelAt(x, y)) << x << "," << y;
        }
        // A band begun, then a draw: the draw decodes the rest, and the picture it
        // draws is the whole one.
        Bitmap begun;
        ASSERT_TRUE(begun.loadPngFileOnUse(path));
        // Three rows are too few to finish any of these pictures, so the draw below really starts
        // from a half-read one.
        ASSERT_GT(begun.decodePendingRows(3), 0) << p.file;
        DrawContext drawn(37, 23, 1.0), reference(37, 23, 1.0);
        begun.draw(drawn, Rect(0, 0, 37, 23));
        whole.draw(reference, Rect(0, 0, 37, 23));
        EXPECT_EQ(begun.pendingRows(), 0) << p.file;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(drawn.pixelAt(x, y), reference.pixelAt(x, y)) << p.file << " " << x << "," << y;
    }

    // A file cut short ends its band decode with transparent pixels at the size laid out,
    // as a draw of it does.
    Bitmap cut;
    ASSERT_TRUE(cut.loadPngFileOnUse(dir + "/short.png"));
    int left = cut.decodePendingRows(4);
    // Bands of 4 finish 23 rows in six calls. The cap keeps a decode that makes no progress from
    // hanging the test.
    for (int calls = 0; left > 0 && calls < 100; ++calls)
        left = cut.decodePendingRows(4);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(cut.pendingRows(), 0);
    EXPECT_EQ(cut.getWidth(), 37);
    // The first corner is checked too: rows that were decoded before the data ran out must not
    // remain visible.
    EXPECT_EQ(cut.pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(cut.pixelAt(36, 22).alpha, 0);
}

TEST(Manifest, EveryIdIsBuiltAtItsManifestSize)
{
    const std::vector<ManifestEntry> entries = readManifest();
    ASSERT_GE(entries.size(), 10u);
    // The sizes are read by python3 from each file's header, apart from our decoder.
    const std::string script = brastel::test::makeTempDir("ihdr") + "/ihdr.py";
    // The script prints one line per path, with "missing" for a file it cannot read, so its output
    // stays in step with the manifest entries.
    brastel::test::writeFileBytes(script, R"PY(
import struct, sys
for path in sys.argv[1:]:
    try:
        data = open(path, 'rb').read(24)
        assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR'
        w, h = struct.unpack('>II', data[16:24])
        print(w, h)
    except Exception:
        print('missing')
)PY");
    std::string command = brastel::test::systemPython() + " " + script;
    // Only the file name is taken from resourceFilePath and the built directory is put in front of
    // it, as KitScope is not created until after this loop.
    for (const ManifestEntry& e : entries)
        command += " " + kittest::builtResources() + "/" + resourceFilePath(e.id).substr(resourceFilePath(e.id).rfind('/') + 1);
    KitScope scope;
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(command, &out), 0);
    // Lines and entries are paired by position, so this loop must go through the entries in the
    // same order as the one that built the command.
    std::istringstream lines(out);
    for (const ManifestEntry& e : entries) {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, std::to_string(e.width) + " " + std::to_string(e.height)) << "id " << e.id;
        // The pictures of a film or strip are equally tall, so the height has to divide evenly
        // among them.
        EXPECT_EQ(e.height % e.pictures, 0) << "id " << e.id;
    }
    // The sizes that layouts rely on.
    auto find = [&](int id) {
        for (const ManifestEntry& e : entries)
            if (e.id == id)
                return e;
        // An id that is not in the manifest gives an entry of zeros, so the size checks below fail
        // for it with a clear message.
        return ManifestEntry{0, 0, 0, 0, ""};
    };
    EXPECT_EQ(find(8315).width, 72);
    EXPECT_EQ(find(8315).height, 78);
    EXPECT_EQ(find(2089).width, 18);
    EXPECT_EQ(find(2089).height, 18);
    EXPECT_EQ(find(2050).width, 15);
}

TEST(Manifest, TwoGeneratorRunsGiveIdenticalFiles)
{
    const std::string tool = kittest::buildDir() + "/tools/make-bitmaps";
    const std::string manifest = brastel::test::sourcePath("tools/bitmaps/manifest");
    const std::string a = brastel::test::makeTempDir("runA");
    const std::string b = brastel::test::makeTempDir("runB");
    // Only the outer directory exists at this point. The tool has to create the out directory
    // itself.
    ASSERT_EQ(brastel::test::runCommand("'" + tool + "' '" + manifest + "' " + a + "/out"), 0);
    ASSERT_EQ(brastel::test::runCommand("'" + tool + "' '" + manifest + "' " + b + "/out"), 0);
    std::string listing;
    ASSERT_EQ(brastel::test::runCommand("cd " + a + "/out && ls", &listing), 0);
    std::istringstream names(listing);
    std::string name;
    int files = 0;
    while (names >> name) {
        ++files;
        const std::string one = brastel::test::readFileBytes(a + "/out/" + name);
        // Two empty files would compare as equal, so emptiness is checked separately.
        EXPECT_FALSE(one.empty()) << name;
        EXPECT_EQ(one, brastel::test::readFileBytes(b + "/out/" + name)) << name;
    }
    // One file per manifest entry: neither a skipped picture nor a stray extra file goes
    // unnoticed.
    EXPECT_EQ(files, int(readManifest().size()));
    // And the same as the build's own copy.
    EXPECT_EQ(brastel::test::readFileBytes(a + "/out/bmp02033.png"),
              brastel::test::readFileBytes(kittest::builtResources() + "/bmp02033.png"));
}

TEST(Manifest, BadManifestLinesAreRefusedWithTheirLineNumber)
{
    const std::string tool = kittest::buildDir() + "/tools/make-bitmaps";
    const std::string dir = brastel::test::makeTempDir("badmanifest");
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"# fine\n2035 110 15 1 plain\n7 10 10 3 nstate\n", ":3: bad entry"},
        {"5 10 10 1 sparkles\n", ":1: bad entry"},
        {"5 10 10\n", ":1: expected id"},
        {"5 10 10 1 plain\n5 10 10 1 plain\n", "id 5 already on line 1"},
        // A strip of states names widths that fill its width, one per picture.
        {"6 60 20 2 segments 30*1 A|B\n", ":1: the state widths"},
        {"6 60 20 2 segments 20*3 A|B\n", ":1: the state widths"},
        // ... and a name for each state: none, too few, an empty one, one too wide.
        {"6 60 20 2 segments 30*2\n", ":1: a strip names each of its 2 states"},
        {"6 60 20 2 segments 30*2 Multi\n", ":1: a strip names each of its 2 states"},
        {"6 60 20 2 segments 30*2 A| \n", ":1: a strip names each of its 2 states"},
        {"6 60 20 2 segments 30*2 A|Multitimbral Settings\n", ":1: a name of id 6 does not fit"},
        {"6 60 20 2 segments\n", ":1: expected id"},
        {"6 60 20 2 plain 30*2\n", ":1: expected id"},
        // A heading shows its text, once, and must fit it.
        {"6 60 14 1 title\n", ":1: a title is one picture"},
        {"6 60 28 2 title Ring\n", ":1: a title is one picture"},
        {"6 30 14 1 title Ring Modulator Section\n", ":1: a name of id 6 does not fit"},
    };
    for (const auto& k : cases) {
        brastel::test::writeFileBytes(dir + "/m", k.text);
        std::string out;
        // The tool must exit with an error, and 2>&1 brings its error output into the captured
        // text along with the rest.
        EXPECT_NE(brastel::test::runCommand("'" + tool + "' " + dir + "/m " + dir + "/out 2>&1", &out), 0);
        // The message is searched for anywhere in the output, so text printed around it does not
        // matter.
        EXPECT_NE(out.find(k.message), std::string::npos) << k.text << out;
    }
}
