// A picture read on use and drawn first by several threads at once: one of them
// decodes it, the others wait for that decode and draw the same pixels; a picture
// whose pixels cannot be decoded draws nothing on every thread and keeps its size.
#include "Bitmap.h"
#include "DrawContext.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(BitmapOnUseThreads, ThreadsDrawingAPictureFirstAllDrawItsPixels)
{
    const std::string dir = brastel::test::makeTempDir("onusethreads");
    const std::string good = dir + "/good.png";
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 64x48 xc:'rgb(30,60,90)' -fill 'rgb(250,5,5)' "
                                        "-draw 'rectangle 10,10 20,20' PNG24:" + good),
              0);
    const std::string bytes = brastel::test::readFileBytes(good);
    const std::string cut = dir + "/cut.png";
    brastel::test::writeFileBytes(cut, bytes.substr(0, bytes.size() / 2));

    const struct {
        const char* file;
        bool drawn;
    } cases[] = {{"good.png", true}, {"cut.png", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        for (int round = 0; round < 8; ++round) {
            kit::Bitmap picture;
            ASSERT_TRUE(picture.loadPngFileOnUse(dir + "/" + k.file));
            constexpr int kThreads = 4;
            std::atomic<int> ready{0};
            std::vector<kit::Color> red(kThreads), blue(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    kit::DrawContext c(64, 48, 1.0);
                    ++ready;
                    while (ready.load() < kThreads) {
                    }
                    picture.draw(c, kit::Rect(0, 0, 64, 48));
                    red[size_t(t)] = c.pixelAt(15, 15);
                    blue[size_t(t)] = c.pixelAt(40, 40);
                });
            for (std::thread& t : threads)
                t.join();
            for (int t = 0; t < kThreads; ++t) {
                if (k.drawn) {
                    EXPECT_EQ(red[size_t(t)], kit::Color(250, 5, 5)) << t;
                    EXPECT_EQ(blue[size_t(t)], kit::Color(30, 60, 90)) << t;
                } else {
                    EXPECT_EQ(red[size_t(t)].alpha, 0) << t;
                    EXPECT_EQ(blue[size_t(t)].alpha, 0) << t;
                }
            }
            EXPECT_EQ(picture.getWidth(), 64);
        }
    }
}

} // namespace
