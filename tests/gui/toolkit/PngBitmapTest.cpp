// File bitmaps: PNGs read through the file reader (outside pictures of every colour
// type), the mask fill and the covering fill of built pictures, and the shared cache.
#include "PictureTestSupport.h"
#include "PngBitmap.h"

#include "Bitmap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using brastel::test::makeTempDir;

// The four bytes (alpha, red, green, blue) of a built bitmap's pixel.
const std::uint8_t* argb(PngBitmap& b, int x, int y)
{
    // The row stride comes from the bitmap, not from width times four, so padded rows would still
    // be addressed correctly. Coordinates are pixels, not units, and nothing is range-checked: x
    // and y must lie inside the pixel size. The casts make the products size_t before they can
    // overflow int.
    return b.getPixelBuffer() + std::size_t(y) * b.getBufferRowBytes() + std::size_t(x) * 4;
}

// RGB pixels whose colour says where they are: red the column's low byte, blue the
// row's, green the high bits of both (column below, row above bit 4).
std::vector<std::uint8_t> positionPixels(int width, int height)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint8_t(x & 0xff);
            // Four bits remain for each high part, so positions stay unique only below 4096 in
            // both directions. Column 300, row 259 becomes red 44, green 1 | (1 << 4) = 17, blue
            // 3.
            p[1] = std::uint8_t((x >> 8) | ((y >> 8) << 4));
            p[2] = std::uint8_t(y & 0xff);
        }
    return rgb;
}

TEST(PngBitmapFill, AWideSourceCoversTheBitmapWithItsMiddleSquare)
{
    // The size is given in units and each unit is two pixels, hence the 200 x 200 buffer below.
    PngBitmap bitmap(nullptr, 100, 100, nullptr);
    ASSERT_EQ(bitmap.getPixelWidth(), 200);
    ASSERT_EQ(bitmap.getPixelHeight(), 200);
    // The ratios are 400/200 = 2 and 300/200 = 1.5. The smaller one becomes the scale, so the
    // picture is filled on both axes: 200 pixels then need 300 source columns, and the 100 left
    // over are split into 50 on each side.
    const CoverCrop crop = coverCropFor(400, 300, 200, 200);
    EXPECT_FLOAT_EQ(crop.rx, 2.0f);
    EXPECT_FLOAT_EQ(crop.ry, 1.5f);
    EXPECT_EQ(crop.columnOffset, 50);
    EXPECT_EQ(crop.rowOffset, 0);
    EXPECT_FLOAT_EQ(crop.scale, 1.5f);

    const std::vector<std::uint8_t> rgb = positionPixels(400, 300);
    bitmap.fillFromRgb(rgb.data(), 400, 300);
    int minColumn = 1000, maxColumn = -1, minRow = 1000, maxRow = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t* p = argb(bitmap, x, y);
            ASSERT_EQ(p[0], 255) << "the opaque mask's alpha stays";
            // Undoes positionPixels. The buffer is alpha first, so red, green and blue sit at 1, 2
            // and 3; green's low nibble completes the column and its high nibble the row.
            const int column = p[1] | ((p[2] & 0x0f) << 8);
            const int row = p[3] | ((p[2] >> 4) << 8);
            // Sampling truncates instead of rounding or blending, which is why an exact match can
            // be demanded. The last pixel, x = 199, gives int(298.5) + 50 = 348.
            ASSERT_EQ(column, int(x * 1.5f) + 50) << x << "," << y;
            ASSERT_EQ(row, int(y * 1.5f)) << x << "," << y;
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
    // The middle 300 x 300 of the source: columns 50..349, rows 0..299.
    EXPECT_EQ(minColumn, 50);
    EXPECT_GE(maxColumn, 348);
    EXPECT_LE(maxColumn, 349);
    EXPECT_EQ(minRow, 0);
    EXPECT_GE(maxRow, 298);
    // Drawn through the kit: the new pixels are in once the buffer was marked.
    const kit::Color c = bitmap.pixelAt(10, 20);
    // Pixel (10, 20) comes from source column 15 + 50 = 65 and row 30; both are below 256, so red
    // and blue hold them whole.
    EXPECT_EQ(c.red, std::uint8_t(int(10 * 1.5f) + 50));
    EXPECT_EQ(c.blue, std::uint8_t(int(20 * 1.5f)));
    EXPECT_EQ(c.alpha, 255);
}

TEST(PngBitmapFill, CropsCentreTheLongerSideOfTheSource)
{
    struct Case {
        int sw, sh, w, h;
        int columnOffset, rowOffset;
        float scale;
    };
    // Only the axis with the larger ratio gets an offset. For 100 x 50 into 200 x 200 the ratios
    // are 0.5 and 0.25; at scale 0.25 the picture needs 50 columns, so (100 - 50) / 2 = 25 are
    // skipped on the left.
    const Case cases[] = {
        {400, 300, 200, 200, 50, 0, 1.5f},   // wide
        {300, 400, 200, 200, 0, 50, 1.5f},   // tall
        {600, 400, 300, 200, 0, 0, 2.0f},    // same shape
        {100, 50, 200, 200, 25, 0, 0.25f},   // smaller than the picture: magnified
        {1200, 800, 600, 400, 0, 0, 2.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.sw) + "x" + std::to_string(k.sh));
        const CoverCrop crop = coverCropFor(k.sw, k.sh, k.w, k.h);
        EXPECT_EQ(crop.columnOffset, k.columnOffset);
        EXPECT_EQ(crop.rowOffset, k.rowOffset);
        EXPECT_FLOAT_EQ(crop.scale, k.scale);
        // The table holds pixels while the constructor takes units, so the sizes are halved.
        PngBitmap bitmap(nullptr, k.w / 2.0, k.h / 2.0, nullptr);
        const std::vector<std::uint8_t> rgb = positionPixels(k.sw, k.sh);
        bitmap.fillFromRgb(rgb.data(), k.sw, k.sh);
        // The bottom right pixel reads furthest into the source, so an offset or scale that is
        // slightly off shows here first. In the magnified case it comes from column int(199 *
        // 0.25) + 25 = 74 and row 49, the source's last row.
        const std::uint8_t* last = argb(bitmap, k.w - 1, k.h - 1);
        EXPECT_EQ(last[1] | ((last[2] & 0x0f) << 8), int((k.w - 1) * k.scale) + k.columnOffset);
        EXPECT_EQ(last[3] | ((last[2] >> 4) << 8), int((k.h - 1) * k.scale) + k.rowOffset);
    }
}

TEST(PngBitmapMask, WithoutAMaskPictureEveryByteIsOpaqueWhite)
{
    PngBitmap bitmap(nullptr, 30, 20, nullptr);
    ASSERT_NE(bitmap.getPixelBuffer(), nullptr);
    const std::uint8_t* p = bitmap.getPixelBuffer();
    // 30 x 20 units are 60 x 40 pixels of four bytes. The flat walk relies on the rows following
    // each other without padding.
    for (int i = 0; i < 60 * 40 * 4; ++i)
        ASSERT_EQ(p[i], 255) << i;
    EXPECT_FALSE(bitmap.getNoAlpha());
    EXPECT_EQ(bitmap.maskSource(), nullptr);
}

TEST(PngBitmapMask, TheMaskIsSampledByItsWidthAndNeverReadPastItsPixels)
{
    const std::string dir = makeTempDir("mask");
    struct Case {
        int maskWidth, maskHeight;
        float step;  // mask pixels per picture pixel
    };
    // A 50 x 40-unit bitmap is 100 x 80 pixels.
    const Case cases[] = {
        {100, 80, 1.0f},   // two pixels a unit: one to one
        {200, 160, 2.0f},  // four a unit: every second pixel and row
        {300, 30, 3.0f},   // a wide strip: rows clamped to its last
        {50, 400, 0.5f},   // narrow and tall: columns magnified
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.maskWidth) + "x" + std::to_string(k.maskHeight));
        const std::string file = dir + "/mask" + std::to_string(k.maskWidth) + "x" + std::to_string(k.maskHeight) + ".png";
        ASSERT_TRUE(pictest::pythonPng(file, k.maskWidth, k.maskHeight, "grey"));
        // Declared before the bitmap so that it is destroyed after it: the bitmap's maskSource is
        // this very object.
        PngBitmap mask(file.c_str(), false);
        ASSERT_EQ(mask.getPixelWidth(), k.maskWidth);
        PngBitmap bitmap(nullptr, 50, 40, &mask);
        EXPECT_EQ(bitmap.maskSource(), &mask);
        for (int i = 0; i < 80; ++i)
            for (int j = 0; j < 100; ++j) {
                // The clamp matters for the 300 x 30 strip, where picture row 10 would already ask
                // for mask row 30 and gets 29, as do all rows below it.
                const int row = std::min(int(float(i) * k.step), k.maskHeight - 1);
                const int column = std::min(int(float(j) * k.step), k.maskWidth - 1);
                const std::uint8_t* p = argb(bitmap, j, i);
                // The mask's grey value becomes the alpha. With the 200 x 160 mask, pixel (10, 5)
                // reads mask (20, 10): (140 + 130) mod 256 = 14.
                ASSERT_EQ(p[0], pictest::greyAt(column, row)) << j << "," << i;
                ASSERT_EQ(p[1], 0) << "colours are not written";
            }
    }
}

TEST(PngBitmapMask, TheArgbContextHoldsPremultipliedAlphaFirstPixels)
{
    const std::string dir = makeTempDir("argb");
    const std::string file = dir + "/half.png";
    ASSERT_TRUE(pictest::convert("-size 4x3 xc:'rgba(200,100,50,0.5)'", file));
    PngBitmap picture(file.c_str(), false);
    std::unique_ptr<ArgbContext> context(createArgbContextForImage(picture));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->width, 4);
    EXPECT_EQ(context->height, 3);
    EXPECT_EQ(context->rowBytes(), 16u);
    // The last pixel, column 3 of row 2, at byte 44. Its colours are halved by the alpha of 0.5,
    // so 200, 100, 50 become 100, 50, 25; the tolerances absorb the rounding to eight bits.
    const std::uint8_t* p = &context->data[context->rowBytes() * 2 + 3 * 4];
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_NEAR(p[1], 100, 2);
    EXPECT_NEAR(p[2], 50, 2);
    EXPECT_NEAR(p[3], 25, 2);
    // A path that cannot be opened still gives an object, but one without an image to convert, so
    // the result is null.
    PngBitmap empty("/no/such/file.png", false);
    EXPECT_EQ(createArgbContextForImage(empty), nullptr);
}

TEST(PngFileSource, SkipsRewindsAndReadsInOrder)
{
    const std::string dir = makeTempDir("source");
    std::string bytes(300, '\0');
    // A period of 251 rather than 256 makes bytes 256 apart differ, so each value tells more about
    // the position it was read from.
    for (int i = 0; i < 300; ++i)
        bytes[std::size_t(i)] = char(i % 251);
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/data.bin", bytes));
    PngFileSource source((dir + "/data.bin").c_str());
    ASSERT_TRUE(source.hasReader());
    unsigned char buffer[100];
    EXPECT_EQ(source.read(buffer, 100), 100u);
    // The skip starts where the read ended, so the next byte is number 100 + 50 = 150.
    EXPECT_EQ(source.skipForward(50), 50u);
    EXPECT_EQ(source.read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 150);
    source.rewind();
    EXPECT_EQ(source.read(buffer, 2), 2u);
    EXPECT_EQ(buffer[1], 1);
    unsigned char rest[300];
    // Two bytes were taken since the rewind, leaving 298 of 300. The short count is the only sign
    // of the end, and the last byte stored is file byte 299, which holds 48.
    EXPECT_EQ(source.read(rest, 300), 298u) << "clipped at the end";
    EXPECT_EQ(rest[297], 299 % 251);

    PngFileSource missing((dir + "/none.bin").c_str());
    EXPECT_FALSE(missing.hasReader());
    EXPECT_EQ(missing.read(buffer, 10), 0u);
    EXPECT_EQ(missing.skipForward(50), 0u);
}

TEST(ImageCache, OnePathGivesOneBitmapWithItsCountRaised)
{
    const std::string dir = makeTempDir("cache");
    const std::string file = dir + "/knob.png";
    ASSERT_TRUE(pictest::pythonPng(file, 200, 100, "rgba"));
    // The cache outlives a single test, so counts are compared with their value at the start, not
    // with absolute numbers.
    const int before = ImageCache::count();
    PngBitmap* first = ImageCache::getImage(file.c_str(), false);
    ASSERT_NE(first, nullptr);
    const int references = first->getNbReference();
    PngBitmap* second = ImageCache::getImage(file.c_str(), false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->getNbReference(), references + 1);
    EXPECT_EQ(ImageCache::count(), before + 1);
    // Releasing references never frees a cached bitmap.
    second->forget();
    // Both pointers name one object, so together these calls release one reference more than the
    // two lookups asked for, and the next lookup must still find the same bitmap.
    first->forget();
    first->forget();
    EXPECT_EQ(ImageCache::getImage(file.c_str(), false), first);
    EXPECT_EQ(first->getWidth(), 200);
    EXPECT_STREQ(first->name().text(), file.c_str());
}

TEST(ImageCache, AMissingFileLeavesTheCacheAloneUntilItExists)
{
    const std::string dir = makeTempDir("late");
    const std::string file = dir + "/late.png";
    const int before = ImageCache::count();
    EXPECT_EQ(ImageCache::getImage(file.c_str(), false), nullptr);
    EXPECT_EQ(ImageCache::count(), before);
    ASSERT_TRUE(brastel::test::writeFileBytes(file, "not a picture"));
    // The file now exists but cannot be decoded, which has to leave no entry either.
    EXPECT_EQ(ImageCache::getImage(file.c_str(), false), nullptr);
    EXPECT_EQ(ImageCache::count(), before);
    ASSERT_TRUE(pictest::pythonPng(file, 20, 10, "rgba"));
    // Succeeds only because neither failure was remembered under this path; a stored null would
    // hide the new picture.
    PngBitmap* loaded = ImageCache::getImage(file.c_str(), false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getWidth(), 20);
    EXPECT_EQ(ImageCache::count(), before + 1);
}

TEST(ImageCache, TheScaleIsPartOfTheKey)
{
    const std::string dir = makeTempDir("half");
    const std::string file = dir + "/art@2x.png";
    ASSERT_TRUE(pictest::pythonPng(file, 200, 100, "rgba"));
    PngBitmap* half = ImageCache::getImage(file.c_str(), true);
    ASSERT_NE(half, nullptr);
    // Halving changes the size in units only: 200 pixels are reported as 100 units, and the pixels
    // themselves are kept.
    EXPECT_EQ(half->getWidth(), 100);
    EXPECT_EQ(half->getHeight(), 50);
    EXPECT_EQ(half->getPixelWidth(), 200);
    // The same path without the flag gives full size, so it is the flag and not the "@2x" in the
    // name that halves.
    PngBitmap* full = ImageCache::getImage(file.c_str(), false);
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full, half);
    EXPECT_EQ(full->getWidth(), 200);
    EXPECT_EQ(full->getHeight(), 100);
    EXPECT_EQ(ImageCache::getImage(file.c_str(), true), half);
}

// PNGs of every colour type and layout, made by ImageMagick and python3: each gives
// its size and a known pixel; a cut file gives nothing.
TEST(PngBitmapFiles, OutsidePicturesOfEveryKindLoad)
{
    const std::string dir = makeTempDir("kinds");
    struct Case {
        std::string file;
        std::string how;  // "py:<kind>" or ImageMagick arguments
        int width, height;
        int x, y;
        int red, green, blue, alpha;
    };
    // The 16-bit values are g * 257, which puts g in both bytes, so reducing to eight bits gives g
    // back: (5, 7) is 126 in both grey kinds. In the last row blue stays 255 beside alpha 64, so
    // pixelAt is expected to return colours that are not premultiplied.
    const Case cases[] = {
        {"grey.png", "py:grey", 40, 30, 3, 2, pictest::greyAt(3, 2), pictest::greyAt(3, 2), pictest::greyAt(3, 2), 255},
        {"grey16.png", "py:grey16", 40, 30, 5, 7, pictest::greyAt(5, 7), pictest::greyAt(5, 7), pictest::greyAt(5, 7), 255},
        {"rgba.png", "py:rgba", 33, 17, 12, 9, 12, 9, 99, 255},
        {"magick-grey.png", "-size 16x12 xc:'gray(40%)' -colorspace Gray -depth 8", 16, 12, 4, 4, 102, 102, 102, 255},
        {"palette.png", "-size 16x12 xc:orange PNG8:", 16, 12, 8, 6, 255, 165, 0, 255},
        {"deep.png", "-size 16x12 xc:'rgb(10,200,30)' -depth 16", 16, 12, 1, 1, 10, 200, 30, 255},
        {"interlaced.png", "-size 64x48 xc:navy -interlace PNG", 64, 48, 63, 47, 0, 0, 128, 255},
        {"clear.png", "-size 8x8 xc:'rgba(0,0,255,0.25)'", 8, 8, 2, 2, 0, 0, 255, 64},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        std::string path = dir + "/" + k.file;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test; substr(3) then leaves the kind.
        if (k.how.rfind("py:", 0) == 0) {
            ASSERT_TRUE(pictest::pythonPng(path, k.width, k.height, k.how.substr(3)));
        } else {
            // ImageMagick takes a format prefix in front of the path.
            const std::size_t colon = k.how.find("PNG8:");
            if (colon != std::string::npos) {
                // The prefix is cut off the arguments and joined to the path because convert puts
                // the path in quotes as one word; left behind, it would stand as a separate
                // argument.
                ASSERT_TRUE(pictest::convert(k.how.substr(0, colon), "PNG8:" + path));
            } else {
                ASSERT_TRUE(pictest::convert(k.how, path));
            }
        }
        PngBitmap* bitmap = ImageCache::getImage(path.c_str(), false);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->getWidth(), k.width);
        EXPECT_EQ(bitmap->getHeight(), k.height);
        const kit::Color c = bitmap->pixelAt(k.x, k.y);
        EXPECT_NEAR(c.red, k.red, 2);
        EXPECT_NEAR(c.green, k.green, 2);
        EXPECT_NEAR(c.blue, k.blue, 2);
        EXPECT_NEAR(c.alpha, k.alpha, 1);

        const std::string cut = dir + "/cut-" + k.file;
        // Forty bytes hold the 8-byte signature, the 25-byte IHDR chunk and 7 bytes more, so the
        // size is readable but no picture data is. The copy has its own name because the whole
        // picture is already cached under the first path.
        ASSERT_TRUE(pictest::truncatedCopy(path, cut, 40));
        EXPECT_EQ(ImageCache::getImage(cut.c_str(), false), nullptr);
    }
}

} // namespace
