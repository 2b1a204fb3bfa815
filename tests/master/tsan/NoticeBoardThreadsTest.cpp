// The notice board under posts from the audio thread, a job and the editor
// while the editor takes the notices: every text read is one that was
// posted whole.
#include "NoticeBoard.h"

#include <gtest/gtest.h>

#include <atomic>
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
        while (!stop.load())
            board.postText(jobText.c_str(), 1);
    });
    std::thread drainer([&] {
        while (!stop.load())
            board.drainAudioNotices();
    });
    int taken = 0;
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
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
