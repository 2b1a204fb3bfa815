// The notice board under posts from the audio thread, a job and the editor
// while the editor takes the notices: every text read is one that was
// posted whole.
#include "NoticeBoard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

namespace {

TEST(NoticeBoardThreads, TextsAreNeverSeenHalfWritten)
{
    NoticeBoard board;
    const std::string audioText(200, 'a');
    const std::string jobText(300, 'j');
    const std::string editorText = "Cannot set memory limit below current memory usage";
    const std::set<std::string> allowed = {audioText, jobText, editorText};
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::thread audio([&] {
        while (!stop.load())
            if (board.postTextFromAudioThread(audioText.c_str(), 1))
                queued.fetch_add(1);
    });
    std::thread job([&] {
        while (!stop.load()) {
            board.postText(jobText.c_str(), 1);
            std::this_thread::yield();
        }
    });
    std::thread drainer([&] {
        while (!stop.load()) {
            board.drainAudioNotices();
            std::this_thread::yield();
        }
    });
    int taken = 0;
    int torn = 0;
    // Bounded by time as well as by count: the three posting threads contend for
    // the board's lock, and under the race detector a round can take
    // milliseconds on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; i < 20000 && (i < 100 || std::chrono::steady_clock::now() < deadline); ++i) {
        board.postText(editorText.c_str(), 1);
        SimpleString text;
        if (board.takeNotice(1, text)) {
            ++taken;
            if (!allowed.count(text.text()))
                ++torn;
        }
        board.drainAudioNotices();
    }
    stop.store(true);
    audio.join();
    job.join();
    drainer.join();
    board.drainAudioNotices();
    EXPECT_GT(taken, 0);
    EXPECT_GT(queued.load(), 0);
    EXPECT_EQ(torn, 0);
    SimpleString last;
    board.getNoticeText(1, last);
    EXPECT_TRUE(allowed.count(last.text()));
}

} // namespace
