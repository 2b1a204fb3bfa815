// The bitmap cache against a resource folder of pictures ImageMagick made, the effect
// picture offsets, and the colour tables.
#include "BitmapCache.h"
#include "ToolkitResources.h"
#include "ToolkitTestSupport.h"
#include "TestSupport.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "GrowableArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

namespace {

TEST(BitmapCache, FindsTheTestBundleAndReadsPicturesOfKnownColoursExactly)
{
    kit::Bitmap* menu = BitmapCache::getBitmap(2035);
    EXPECT_TRUE(BitmapCache::bundleLookedUp());
    EXPECT_EQ(BitmapCache::resourceBundle(), tktest::cacheResources());
    ASSERT_EQ(menu->getWidth(), 110);
    ASSERT_EQ(menu->getHeight(), 15);
    EXPECT_EQ(menu->getResourceId(), 2035);
    EXPECT_EQ(menu->pixelAt(0, 0), kit::Color(10, 20, 30, 255));
    EXPECT_EQ(menu->pixelAt(109, 14), kit::Color(10, 20, 30, 255));

    kit::Bitmap* strip = BitmapCache::getBitmap(500);
    ASSERT_EQ(strip->getWidth(), 8);
    ASSERT_EQ(strip->getHeight(), 2);
    const kit::Color expected[4] = {kit::Color(255, 0, 0), kit::Color(0, 255, 0), kit::Color(0, 0, 255),
                                    kit::Color(12, 34, 56)};
    for (int i = 0; i < 4; ++i)
        for (int x = 2 * i; x < 2 * i + 2; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(strip->pixelAt(x, y), expected[i]) << x << "," << y;

    // Drawn into a context, the same colours land on the surface unchanged.
    kit::DrawContext context(8, 2);
    strip->draw(context, kit::Rect(0, 0, 8, 2));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(context.pixelAt(2 * i + 1, 1), expected[i]) << i;
}

TEST(BitmapCache, APngIsTakenBeforeAJpegAndAJpegAloneGivesAnEmptyBitmap)
{
    kit::Bitmap* both = BitmapCache::getBitmap(777);
    EXPECT_EQ(both->getWidth(), 2);
    EXPECT_EQ(both->pixelAt(1, 1), kit::Color(1, 2, 3, 255));
    kit::Bitmap* jpegOnly = BitmapCache::getBitmap(888);
    EXPECT_EQ(jpegOnly->getWidth(), 0);
    EXPECT_EQ(jpegOnly->getHeight(), 0);
    EXPECT_EQ(jpegOnly, BitmapCache::getBitmap(888));
}

TEST(BitmapCache, AMissingPictureIsCachedEmptyAndAFileAddedLaterIsNotPickedUp)
{
    kit::Bitmap* missing = BitmapCache::getBitmap(4321);
    EXPECT_EQ(missing->getWidth(), 0);
    EXPECT_FALSE(missing->isLoaded());
    ASSERT_TRUE(tktest::makePicture("-size 5x5 xc:white", tktest::cacheResources() + "/bmp04321.png"));
    EXPECT_EQ(BitmapCache::getBitmap(4321), missing);
    EXPECT_EQ(BitmapCache::getCachedBitmap(4321), missing);
    EXPECT_EQ(missing->getWidth(), 0);
    // A new id whose file is already there loads it: the name is "bmp%05d".
    ASSERT_TRUE(tktest::makePicture("-size 5x7 xc:white", tktest::cacheResources() + "/bmp04322.png"));
    EXPECT_EQ(BitmapCache::getBitmap(4322)->getHeight(), 7);
}

TEST(BitmapCache, NegativeIdsAreTheFallbackAndEqualIdsShareOneBitmap)
{
    kit::Bitmap* fallback = BitmapCache::getBitmap(2035);
    EXPECT_EQ(BitmapCache::getBitmap(-1), fallback);
    EXPECT_EQ(BitmapCache::getBitmap(-5000), fallback);
    EXPECT_EQ(BitmapCache::getBitmap(INT_MIN), fallback);
    EXPECT_EQ(BitmapCache::getCachedBitmap(-7), fallback);
    EXPECT_EQ(BitmapCache::getBitmap(2035), fallback);
}

TEST(BitmapCache, IdsOfOneBucketStayDistinctInACallersTable)
{
    GrowableArray table[BitmapCache::kBucketCount];
    kit::Bitmap* twenty = BitmapCache::lookupIn(table, 20);
    kit::Bitmap* forty = BitmapCache::lookupIn(table, 40);
    EXPECT_NE(twenty, forty);
    EXPECT_EQ(table[0].count(), 2);
    EXPECT_EQ(BitmapCache::lookupIn(table, 20), twenty);
    EXPECT_EQ(BitmapCache::lookupIn(table, 40), forty);
    EXPECT_EQ(table[0].count(), 2);
    EXPECT_EQ(twenty->getResourceId(), 20);
    EXPECT_EQ(forty->getResourceId(), 40);
    // A negative id lands in the fallback's bucket (2035 mod 20 = 15).
    BitmapCache::lookupIn(table, -3);
    EXPECT_EQ(table[15].count(), 1);
    for (int b = 1; b < BitmapCache::kBucketCount; ++b) {
        if (b != 15) {
            EXPECT_EQ(table[b].count(), 0) << b;
        }
    }
    BitmapCache::releaseBuckets(table);
    EXPECT_EQ(table[0].count(), 0);
}

TEST(BitmapCache, IndexedPicturesFallBackToBasePlus999)
{
    // Indexed requests never look the bundle up themselves; the editor's first
    // plain request has done it.
    BitmapCache::getBitmap(2035);
    // Type 15's offset is 40: 31040 does not exist, so the generic picture answers.
    kit::Bitmap* generic = BitmapCache::getIndexedBitmap(31000, 15);
    EXPECT_EQ(generic->getResourceId(), 31999);
    EXPECT_EQ(generic->getWidth(), 8);
    EXPECT_EQ(generic->pixelAt(0, 0), kit::Color(200, 0, 0));
    // The picture that was asked for first is cached as an empty one.
    EXPECT_EQ(BitmapCache::getCachedBitmap(31040)->getWidth(), 0);
    // Type 1 has its own picture.
    EXPECT_EQ(BitmapCache::getIndexedBitmap(31000, 1)->getResourceId(), 31001);
    EXPECT_EQ(BitmapCache::getIndexedBitmap(31000, 1)->getWidth(), 6);
    // A negative id becomes 2035, and so does its fallback.
    EXPECT_EQ(BitmapCache::getIndexedBitmap(-2000, 0), BitmapCache::getBitmap(2035));
    // Without a generic picture for the base the empty bitmap of base + 999 answers.
    kit::Bitmap* none = BitmapCache::getIndexedBitmap(40000, 3);
    EXPECT_EQ(none->getResourceId(), 40999);
    EXPECT_EQ(none->getWidth(), 0);
    // An index outside the table goes straight to the fallback.
    EXPECT_EQ(BitmapCache::getIndexedBitmap(31000, 60), generic);
    EXPECT_EQ(BitmapCache::getIndexedBitmap(31000, -1), generic);
}

TEST(BitmapCache, TheBundleIsLookedUpOnceAndTheIdentifierThenStays)
{
    BitmapCache::getBitmap(2035);
    const std::string before = resourceBundleIdentifier();
    setResourceBundleIdentifier("/somewhere/else");
    EXPECT_EQ(std::string(resourceBundleIdentifier()), before);
    EXPECT_EQ(BitmapCache::resourceBundle(), tktest::cacheResources());
}

TEST(BitmapCache, RequestsFromAnotherThreadAreRefusedWithoutTouchingTheBuckets)
{
    kit::Bitmap* mine = BitmapCache::getBitmap(2035);
    GrowableArray* buckets = BitmapCache::processBuckets();
    int before[BitmapCache::kBucketCount];
    for (int b = 0; b < BitmapCache::kBucketCount; ++b)
        before[b] = buckets[b].count();
    kit::Bitmap* theirs[3] = {};
    std::thread worker([&] {
        theirs[0] = BitmapCache::getBitmap(2035);
        theirs[1] = BitmapCache::getCachedBitmap(6000);
        theirs[2] = BitmapCache::getIndexedBitmap(31000, 3);
    });
    worker.join();
    for (kit::Bitmap* b : theirs) {
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b, mine);
        EXPECT_EQ(b->getWidth(), 0);
    }
    for (int b = 0; b < BitmapCache::kBucketCount; ++b)
        EXPECT_EQ(buckets[b].count(), before[b]) << b;
}

TEST(EffectPictures, OffsetsFollowTheTable)
{
    const int middle[25] = {40, 15, 16, 26, 31, 35, 17, 18, 34, 19, 32, 20, 21,
                            22, 23, 29, 28, 25, 24, 33, 36, 37, 38, 39, 41};
    for (int i = 0; i < 60; ++i) {
        const int expected = i <= 14 ? i : i <= 39 ? middle[i - 15] : i + 2;
        EXPECT_EQ(effectBitmapOffsets[i], expected) << i;
        EXPECT_NE(effectBitmapOffsets[i], 27);
        EXPECT_NE(effectBitmapOffsets[i], 30);
    }
}

TEST(Colours, PaletteThemeAndScaling)
{
    const std::uint32_t hues[12] = {0xe72963, 0xee2d4f, 0xf13029, 0xf7662b, 0xf37a25, 0xf6a92b,
                                    0xf4cf38, 0xf1f32e, 0xa8f12f, 0x3bf031, 0x50f98e, 0x53f2e0};
    for (int i = 0; i < 12; ++i) {
        const kit::Color& c = paletteColors[18 + i];
        EXPECT_EQ((std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue, hues[i]) << 18 + i;
        EXPECT_EQ(c.alpha, 255);
    }
    EXPECT_EQ(paletteColors[0], kit::Color(0xaa, 0xcc, 0xff));
    EXPECT_EQ(paletteColors[53], kit::Color(0xee, 0xee, 0xee));

    kit::Color c;
    const struct {
        std::int32_t index;
        int entry;
    } cases[] = {{-1, 1}, {1, 1}, {54, 0}, {0, 0}, {-54, 0}, {109, 1}, {INT_MIN, 38}, {INT_MAX, 2147483647 % 54}};
    for (const auto& k : cases) {
        EXPECT_TRUE(getPaletteColor(k.index, c));
        EXPECT_EQ(c, paletteColors[k.entry]) << k.index;
    }

    EXPECT_EQ(themeColors[0], kit::Color(94, 182, 255, 255));
    EXPECT_EQ(themeColors[4], kit::Color(89, 255, 214, 255));
    EXPECT_EQ(unitRect, kit::Rect(0, 0, 1, 1));

    // Scaling cuts toward zero; above 255 it saturates instead of wrapping.
    EXPECT_EQ(scaleColor(kit::Color(200, 100, 51, 77), 0.5f), kit::Color(100, 50, 25, 77));
    EXPECT_EQ(scaleColor(kit::Color(200, 100, 50, 77), 1.5f), kit::Color(255, 150, 75, 77));
    EXPECT_EQ(scaleColor(kit::Color(200, 3, 1, 9), 0.333f), kit::Color(66, 0, 0, 9));
    EXPECT_EQ(scaleColor(kit::Color(255, 255, 255, 255), 40.0f), kit::Color(255, 255, 255, 255));
    EXPECT_EQ(scaleColor(kit::Color(10, 20, 30, 40), -2.0f), kit::Color(0, 0, 0, 40));
}

} // namespace

TEST(BitmapCache, DecodingAheadBeginsNoBandItsBudgetCannotHoldAndKeepsTheOrderThePicturesWereAskedFor)
{
    // Whatever earlier tests of the binary left pending is decoded first, so that the
    // pictures below are the only ones left.
    BitmapCache::setAheadMsPerPixel(1.0e-12);
    while (BitmapCache::decodeAhead(1.0e9)) {
    }
    // A large picture asked for first, then three small ones.
    ASSERT_TRUE(tktest::makePicture("-size 40x30 -seed 3 plasma:", tktest::cacheResources() + "/bmp04410.png"));
    kit::Bitmap* large = BitmapCache::getBitmap(4410);
    ASSERT_EQ(large->getWidth(), 40);
    const kit::Color colours[3] = {kit::Color(200, 10, 10, 255), kit::Color(10, 200, 10, 255),
                                   kit::Color(10, 10, 200, 255)};
    const char* const fills[3] = {"'xc:rgb(200,10,10)'", "'xc:rgb(10,200,10)'", "'xc:rgb(10,10,200)'"};
    kit::Bitmap* small[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tktest::makePicture(std::string("-size 6x4 ") + fills[i],
                                        tktest::cacheResources() + "/bmp0" + std::to_string(4400 + i) + ".png"));
        small[i] = BitmapCache::getBitmap(4400 + i);
        ASSERT_EQ(small[i]->pendingRows(), 4);
    }
    ASSERT_EQ(large->pendingRows(), 30);

    // One millisecond a pixel: a row of the large picture is expected to take 40 ms, a
    // row of a small one 6 ms. Bands of fewer than kAheadTimedPixels leave the figure.
    BitmapCache::setAheadMsPerPixel(1.0);
    EXPECT_TRUE(BitmapCache::decodeAhead(39.0)) << "pictures are left";
    EXPECT_EQ(large->pendingRows(), 30) << "a row that does not fit the budget is not begun";
    for (kit::Bitmap* picture : small)
        EXPECT_EQ(picture->pendingRows(), 4) << "nor is a later picture taken out of its turn";

    // 100 ms hold two rows of the large picture at most; the small ones wait for it
    // and for each other.
    int rowsDone = 0;
    int calls = 0;
    brastel::test::eventually(
        [&] { return small[2]->pendingRows() == 0; },
        [&] {
            const int before = large->pendingRows();
            const bool left = BitmapCache::decodeAhead(100.0);
            ++calls;
            const int after = large->pendingRows();
            EXPECT_LE(before - after, 2) << "call " << calls;
            rowsDone += before - after;
            for (int i = 0; i < 3; ++i) {
                const int ahead = i == 0 ? large->pendingRows() : small[i - 1]->pendingRows();
                if (small[i]->pendingRows() < 4)
                    EXPECT_EQ(ahead, 0) << "small picture " << i << " began before the one asked for before it";
            }
            EXPECT_EQ(left, small[2]->pendingRows() > 0);
        });
    EXPECT_EQ(rowsDone, 30);
    EXPECT_GE(calls, 15);
    EXPECT_FALSE(BitmapCache::decodeAhead(100.0)) << "nothing is left";
    kit::Bitmap whole;
    ASSERT_TRUE(whole.loadPngFile(tktest::cacheResources() + "/bmp04410.png"));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(large->pixelAt(x, y), whole.pixelAt(x, y)) << x << "," << y;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(small[i]->decodeIfPending()) << i;
        EXPECT_EQ(small[i]->pixelAt(5, 3), colours[i]) << i;
    }
}

TEST(BitmapCache, DecodingAheadFollowsTheCostOfTheBandsItTimes)
{
    BitmapCache::setAheadMsPerPixel(1.0e-12);
    while (BitmapCache::decodeAhead(1.0e9)) {
    }
    // Pictures of more pixels than the figure is taken from.
    for (int id : {4420, 4421})
        ASSERT_TRUE(tktest::makePicture("-size 200x100 -seed 5 plasma:",
                                        tktest::cacheResources() + "/bmp0" + std::to_string(id) + ".png"));
    kit::Bitmap* first = BitmapCache::getBitmap(4420);
    ASSERT_EQ(first->pendingRows(), 100);
    // An expectation far below any real decode rises at once to what the band took.
    EXPECT_FALSE(BitmapCache::decodeAhead(1.0e9));
    EXPECT_EQ(first->pendingRows(), 0);
    EXPECT_GT(BitmapCache::aheadMsPerPixel(), 1.0e-12);
    kit::Bitmap* second = BitmapCache::getBitmap(4421);
    ASSERT_EQ(second->pendingRows(), 100);
    // One far above comes down a quarter of the way: a fast band does not make the
    // next call begin more than a slow one could end.
    BitmapCache::setAheadMsPerPixel(1.0);
    EXPECT_FALSE(BitmapCache::decodeAhead(1.0e9));
    EXPECT_EQ(second->pendingRows(), 0);
    EXPECT_LT(BitmapCache::aheadMsPerPixel(), 1.0);
    EXPECT_GE(BitmapCache::aheadMsPerPixel(), 0.75);
    BitmapCache::setAheadMsPerPixel(BitmapCache::kFirstAheadMsPerPixel);
}
