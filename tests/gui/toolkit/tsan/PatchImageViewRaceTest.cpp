// Patch picture views under the thread sanitizer: the drawing thread draws and
// chooses pictures while pool workers decode into the same views, and views go away
// while their decodes are queued or running.
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "PatchImageView.h"
#include "TestSupport.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using brastel::test::runCommand;

// Configures the pool before the first test runs, because both tests then call
// ThreadPool::initialize().
class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ThreadPool::configureSubPool(0, 3, "General Purpose", 2); }
};
::testing::Environment* const poolEnvironment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

// The colour goes to the shell unquoted, so it must be a plain name. At 240x160 the picture has
// the 3:2 shape of the 120x80 views in the first test.
bool jpeg(const std::string& path, const std::string& color)
{
    return runCommand("/usr/bin/convert -size 240x160 xc:" + color + " -type TrueColor -quality 90 '" + path +
                      "' 2>/dev/null") == 0;
}

TEST(PatchImageViewRace, DrawingAndChoosingWhileWorkersDecode)
{
    const std::string dir = brastel::test::makeTempDir("race");
    // "lime" is the full green of 255; ImageMagick's "green" is only 128 and would fail the check
    // above 240 at the end.
    const char* colors[] = {"red", "lime", "blue"};
    std::string files[3];
    for (int i = 0; i < 3; ++i) {
        files[i] = dir + "/P" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(jpeg(files[i], colors[i]));
    }
    ThreadPool::initialize();
    kit::Frame frame(kit::Rect(0, 0, 240, 80), nullptr, nullptr);
    PatchImageView* views[2];
    for (int v = 0; v < 2; ++v) {
        // The two views lie side by side, at x 0 to 120 and 120 to 240, which the pixel checks
        // below depend on.
        views[v] = new PatchImageView(kit::Rect::ofSize(v * 120, 0, 120, 80), &frame, false, false, false, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, false);
        frame.addView(views[v]);
    }
    kit::FrameDriver driver(&frame);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int step = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Every seventh step chooses a picture, and since seven is odd the views take turns: step
        // 0 gives view 0 file 0, step 7 gives view 1 file 1, step 14 gives view 0 file 2.
        if (step % 7 == 0)
            views[step % 2]->loadImage(files[(step / 7) % 3].c_str(), false);
        driver.idle();
        SimpleString byline;
        // Reads from the view on this thread while its decodes may be running, one more access for
        // the sanitizer to watch.
        views[0]->getByline(byline);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ++step;
    }
    // The last choice of each view is decoded and drawn.
    views[0]->loadImage(files[2].c_str(), false);
    views[1]->loadImage(files[1].c_str(), false);
    // Idling goes on between the checks, so the drawing thread keeps working while the last
    // decodes finish. The outcome is judged by the expectations below.
    brastel::test::eventually(
        [&] {
            return views[0]->isDecoded() && views[1]->isDecoded() && views[0]->pendingJobs() == 0 &&
                   views[1]->pendingJobs() == 0;
        },
        [&] {
            driver.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    // One more pass, so that what was decoded last is on the surface before its pixels are read.
    driver.idle();
    EXPECT_TRUE(views[0]->isDecoded());
    EXPECT_TRUE(views[1]->isDecoded());
    // The middle of each view: x = 60 shows the blue file 2 and x = 180 the lime file 1. JPEG is
    // lossy, hence a bound and not exactly 255.
    EXPECT_GT(driver.pixelAt(60, 40).blue, 240);
    EXPECT_GT(driver.pixelAt(180, 40).green, 240);
}

// Each round creates a view without a frame, starts a load, draws once and deletes the view. The
// sanitizer reports a worker that touches the view unsynchronised with its deletion.
TEST(PatchImageViewRace, ViewsGoAwayWhileTheirDecodesAreQueuedOrRunning)
{
    const std::string dir = brastel::test::makeTempDir("goaway");
    const std::string file = dir + "/P.jpg";
    ASSERT_TRUE(jpeg(file, "red"));
    ThreadPool::initialize();
    kit::DrawContext context(100, 100, 1.0);
    for (int round = 0; round < 24; ++round) {
        auto* view = new PatchImageView(kit::Rect(0, 0, 100, 100), nullptr, false, false, false, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, false);
        view->loadImage(file.c_str(), false);
        view->draw(&context);
        // Gone at once, while decoding, or during the worker's pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 4));
        delete view;
    }
    // The pool must still come to rest once the views are gone, so no job may hang on a deleted
    // one.
    EXPECT_TRUE(ThreadPool::subPool(0)->waitUntilAllThreadsIdle());
}

} // namespace
