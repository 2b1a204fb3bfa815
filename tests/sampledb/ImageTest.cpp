/*
 * These tests run Image against real JPEG files and against pictures built in memory. For the file
 * tests, a Python script writes a PPM whose colours follow from the pixel position, cjpeg encodes
 * it, and Image decodes the result, so expected values come from a formula instead of stored
 * pictures. exiv2, djpeg and the archive script then act as independent writers or readers of the
 * same files. The scaling test needs none of these tools, so it stands outside the fixture and
 * runs even where they are not installed.
 */
#include "Image.h"

#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

std::string fixtures()
{
    // The trailing space lets callers append a subcommand directly, such as "ppm", "twelve" or
    // "junk-app13".
    return systemPython() + " " + sourcePath("tools/fixtures/jpeg_fixtures.py") + " ";
}

// A JPEG of the pattern picture made by cjpeg.
std::string makeJpeg(const std::string& folder, const std::string& name, int width, int height,
                     const std::string& options = "-quality 95", bool flat = false)
{
    const std::string ppm = folder + "/" + name + ".ppm";
    const std::string jpeg = folder + "/" + name + ".jpg";
    // ASSERT macros need a function returning void, so a failed command is recorded with EXPECT
    // here and the path is returned anyway.
    EXPECT_EQ(runCommand(fixtures() + "ppm '" + ppm + "' " + std::to_string(width) + " " + std::to_string(height)
                         + (flat ? " flat" : "")),
              0);
    EXPECT_EQ(runCommand("cjpeg " + options + " -outfile '" + jpeg + "' '" + ppm + "'"), 0);
    // With three bytes a pixel, the 10000 by 10000 source alone would take about 300 MB, so it
    // goes as soon as the JPEG exists.
    std::remove(ppm.c_str());
    return jpeg;
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the bodies can use cjpeg and
        // folder without checking again.
        if (!haveTool("cjpeg") || !haveTool("djpeg"))
            GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
        folder = makeTempDir("pictures");
    }
    std::string folder;
};

} // namespace

TEST_F(ImageTest, DecodesRgbPicturesWithinTheSizeLimits)
{
    const std::string small = makeJpeg(folder, "small", 64, 32);
    Image picture(small.c_str());
    ASSERT_NE(picture.pixels, nullptr);
    EXPECT_EQ(picture.width, 64u);
    EXPECT_EQ(picture.height, 32u);
    EXPECT_EQ(picture.bands, 3);
    EXPECT_EQ(picture.file, nullptr);
    EXPECT_STREQ(picture.byline.text(), "");
    // Pixel (x, y) was (x, y, x + y): a lossy copy stays close.
    for (int y : {3, 20}) {
        for (int x : {5, 50}) {
            // Rows are packed without padding, three bytes a pixel: (50, 20) starts at byte (20 *
            // 64 + 50) * 3 = 3990.
            const unsigned char* p = picture.pixels + (y * 64 + x) * 3;
            EXPECT_NEAR(p[0], x, 8) << x << "," << y;
            EXPECT_NEAR(p[1], y, 8) << x << "," << y;
            EXPECT_NEAR(p[2], x + y, 8) << x << "," << y;
        }
    }

    // 10000 is the largest side accepted. The inner scope ends big's lifetime before the next
    // picture is opened, as its pixels come to 300 MB.
    const std::string largest = makeJpeg(folder, "largest", 10000, 10000, "-quality 50", true);
    {
        Image big(largest.c_str());
        ASSERT_NE(big.pixels, nullptr);
        EXPECT_EQ(big.width, 10000u);
        EXPECT_EQ(big.height, 10000u);
    }
    std::remove(largest.c_str());
    // One pixel over the limit in width but a single row high, so the refusal must come from the
    // side length and not from the total size.
    const std::string wide = makeJpeg(folder, "wide", 10001, 1);
    Image tooWide(wide.c_str());
    EXPECT_EQ(tooWide.pixels, nullptr);
    EXPECT_EQ(tooWide.width, 0u);
}

TEST_F(ImageTest, OtherColourSpacesAndPrecisionsFail)
{
    std::vector<std::string> files;
    files.push_back(makeJpeg(folder, "gray", 16, 16, "-grayscale"));
    const std::string rgb = makeJpeg(folder, "rgb", 16, 16);
    // The CMYK case is optional: without the converter the other files are still tested.
    if (haveTool("convert-im6.q16")) {
        const std::string cmyk = folder + "/cmyk.jpg";
        ASSERT_EQ(runCommand("convert-im6.q16 '" + rgb + "' -colorspace CMYK '" + cmyk + "'"), 0);
        files.push_back(cmyk);
    }
    const std::string twelve = folder + "/twelve.jpg";
    ASSERT_EQ(runCommand(fixtures() + "twelve '" + twelve + "'"), 0);
    files.push_back(twelve);
    // This file is never created, so it covers a failed open, while text.jpg opens but holds no
    // JPEG data.
    files.push_back(folder + "/missing.jpg");
    brastel::test::writeFileBytes(folder + "/text.jpg", "not a picture at all");
    files.push_back(folder + "/text.jpg");
    for (const std::string& file : files) {
        Image picture(file.c_str());
        EXPECT_EQ(picture.pixels, nullptr) << file;
        EXPECT_EQ(picture.file, nullptr) << file;
        // The outputs start with recognisable values, so a failed read that touched them would
        // show. Null is passed for the two results not wanted.
        SimpleString byline("kept");
        uint32_t width = 7;
        EXPECT_EQ(Image::readPictureInfo(SimpleString(file.c_str()), &byline, nullptr, &width, nullptr), 0);
        EXPECT_STREQ(byline.text(), "kept");
        EXPECT_EQ(width, 7u);
    }
}

TEST_F(ImageTest, CreditsComeFromTheFirstApp13WithIptc)
{
    if (!haveTool("exiv2"))
        GTEST_SKIP() << "exiv2 is not installed";
    const std::string jpeg = makeJpeg(folder, "credits", 40, 20);
    const std::string longCaption(300, 'c');
    ASSERT_EQ(runCommand("exiv2 -M\"set Iptc.Application2.Byline Jane Q. Maker\" -M\"set Iptc.Application2.Caption "
                         + longCaption + "\" '" + jpeg + "'"),
              0);
    // Listing the tags with exiv2 first proves that the byline was stored, so a later mismatch
    // points at the reading side.
    std::string listing;
    ASSERT_EQ(runCommand("exiv2 -pi '" + jpeg + "'", &listing), 0);
    ASSERT_NE(listing.find("Jane Q. Maker"), std::string::npos);

    const std::string junkFirst = folder + "/junkfirst.jpg";
    ASSERT_EQ(runCommand(fixtures() + "junk-app13 '" + jpeg + "' '" + junkFirst + "'"), 0);
    for (const std::string& file : {jpeg, junkFirst}) {
        Image picture(file.c_str());
        ASSERT_NE(picture.pixels, nullptr) << file;
        EXPECT_STREQ(picture.byline.text(), "Jane Q. Maker") << file;
        // The 300-character caption comes back cut to its first 255 characters, and
        // readPictureInfo below must cut it to the same length.
        EXPECT_EQ(std::string(picture.caption.text()), longCaption.substr(0, 255)) << file;
        SimpleString byline, caption;
        uint32_t width = 0, height = 0;
        ASSERT_EQ(Image::readPictureInfo(SimpleString(file.c_str()), &byline, &caption, &width, &height), 1);
        EXPECT_STREQ(byline.text(), "Jane Q. Maker");
        EXPECT_EQ(caption.length(), 255);
        EXPECT_EQ(width, 40u);
        EXPECT_EQ(height, 20u);
    }
}

TEST_F(ImageTest, PicturesLoadFromInsidePackedFolderArchives)
{
    const std::string library = folder + "/Lib";
    ASSERT_EQ(runCommand("mkdir -p '" + library + "/Pictures'"), 0);
    const std::string jpeg = makeJpeg(folder, "packed", 24, 12);
    ASSERT_EQ(runCommand("cp '" + jpeg + "' '" + library + "/Pictures/p.jpg'"), 0);
    ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/dbarchive.py") + " pack '" + library + "' '"
                         + folder + "/Lib.db'"),
              0);
    // With the folder gone, the path Lib/Pictures/p.jpg no longer exists on disk, so the picture
    // can come only from Lib.db beside it.
    ASSERT_EQ(runCommand("rm -rf '" + library + "'"), 0);
    Image packed((library + "/Pictures/p.jpg").c_str());
    Image plain(jpeg.c_str());
    ASSERT_NE(packed.pixels, nullptr);
    EXPECT_EQ(packed.width, 24u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packed.pixels), 24 * 12 * 3),
              std::string(reinterpret_cast<char*>(plain.pixels), 24 * 12 * 3));
}

TEST(ImageScaling, ScaledCopyTakesTheNearestSourcePixel)
{
    Image source(3, 400, 200);
    ASSERT_NE(source.pixels, nullptr);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            unsigned char* p = source.pixels + (y * 400 + x) * 3;
            // x runs to 399 and does not fit a byte, so red holds its low byte and blue its high
            // part: x = 396 gives 140 and 1.
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = static_cast<unsigned char>(x / 256);
        }
    // The argument bounds the longer side: 400 by 200 becomes 100 by 50. The caller owns the
    // returned image.
    std::unique_ptr<Image> scaled(source.scaledCopy(100));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width, 100u);
    EXPECT_EQ(scaled->height, 50u);
    for (int i : {0, 7, 49})
        for (int j : {0, 33, 99}) {
            const unsigned char* p = scaled->pixels + (i * 100 + j) * 3;
            // Both axes shrink by 4, so target pixel (99, 49) must equal source pixel (396, 196)
            // exactly, with no blending of neighbours.
            EXPECT_EQ(p[0], static_cast<unsigned char>(4 * j));
            EXPECT_EQ(p[1], static_cast<unsigned char>(4 * i));
            EXPECT_EQ(p[2], (4 * j) / 256);
        }
    Image tall(3, 200, 400);
    std::unique_ptr<Image> tallScaled(tall.scaledCopy(100));
    EXPECT_EQ(tallScaled->width, 50u);
    EXPECT_EQ(tallScaled->height, 100u);
    // A picture smaller than the requested size is enlarged, here from 30 to 100.
    Image square(1, 30, 30);
    std::unique_ptr<Image> squareScaled(square.scaledCopy(100));
    EXPECT_EQ(squareScaled->width, 100u);
    EXPECT_EQ(squareScaled->bands, 1);
    // A size of zero, or a source without pixels, yields null instead of an empty image.
    EXPECT_EQ(source.scaledCopy(0), nullptr);
    Image empty;
    EXPECT_EQ(empty.scaledCopy(100), nullptr);

    Image copy(source);
    EXPECT_EQ(copy.width, 400u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.pixels), 400 * 200 * 3),
              std::string(reinterpret_cast<char*>(source.pixels), 400 * 200 * 3));
    // release drops the pixels and clears the width but leaves the band count as it was.
    copy.release();
    EXPECT_EQ(copy.pixels, nullptr);
    EXPECT_EQ(copy.width, 0u);
    EXPECT_EQ(copy.bands, 3);
}

TEST_F(ImageTest, WrittenPicturesReadBackWithTheirSize)
{
    const std::string jpeg = makeJpeg(folder, "source", 48, 30);
    Image picture(jpeg.c_str());
    ASSERT_NE(picture.pixels, nullptr);
    const std::string written = folder + "/written.jpg";
    ASSERT_EQ(picture.writeMemoryImageToDisk(written.c_str()), 0);
    std::string header;
    // A PNM header has the type on line one and the size on line two. head prints "P6" without a
    // newline and sed adds "48 30", hence the joined text "P648 30".
    ASSERT_EQ(runCommand("djpeg -pnm '" + written + "' | head -c 2; djpeg -pnm '" + written + "' | sed -n 2p",
                         &header),
              0);
    EXPECT_EQ(header, "P648 30\n");
    Image again(written.c_str());
    ASSERT_NE(again.pixels, nullptr);
    EXPECT_EQ(again.width, 48u);
    EXPECT_EQ(again.height, 30u);
    EXPECT_STREQ(again.byline.text(), "");
    EXPECT_STREQ(again.caption.text(), "");

    Image gray(1, 8, 8);
    for (int i = 0; i < 64; ++i)
        gray.pixels[i] = static_cast<unsigned char>(i * 4);
    const std::string grayFile = folder + "/gray.jpg";
    ASSERT_EQ(gray.writeMemoryImageToDisk(grayFile.c_str()), 0);
    std::string grayHeader;
    ASSERT_EQ(runCommand("djpeg -pnm '" + grayFile + "' | head -c 2", &grayHeader), 0);
    // P5 is the grayscale PNM type, so the single band was not widened to RGB on writing.
    EXPECT_EQ(grayHeader, "P5");

    // Four bands cannot be written: the call returns 1, its failure value, where 0 means success.
    Image four(4, 8, 8);
    const std::string fourFile = folder + "/four.jpg";
    EXPECT_EQ(four.writeMemoryImageToDisk(fourFile.c_str()), 1);
    EXPECT_EQ(readFileBytes(fourFile), "");
    Image none;
    EXPECT_EQ(none.writeMemoryImageToDisk((folder + "/none.jpg").c_str()), 1);
    // An image without pixels must fail before the target file is created.
    EXPECT_NE(runCommand("test -e '" + folder + "/none.jpg'"), 0);
    EXPECT_EQ(picture.writeMemoryImageToDisk((folder + "/no/such/folder.jpg").c_str()), 1);
}
