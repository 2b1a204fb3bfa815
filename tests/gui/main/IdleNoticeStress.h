#pragma once
// Four threads post long and short notices to the master while the main window's
// idle cycle runs on this thread: two post through the board's mutex (failures
// and hints), one as the audio thread does (the lock-free queue) and one leaves
// pending messages. Every text the window shows, as an alert or in the hint
// label, must be one that was posted whole. Shared by the plain and the
// ThreadSanitizer builds of the test.
#include "MainWindowTestSupport.h"

#include "HintLabel.h"
#include "ModalResponder.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace idlestress {

// "<poster>:<n>:" then a filler letter that depends on both, to the length the
// number picks (short, or long enough that a torn copy would show), then "|".
inline std::string noticeText(int poster, int n, int longest)
{
    char head[32];
    std::snprintf(head, sizeof head, "%d:%d:", poster, n);
    std::string text = head;
    const int length = (n % 3 == 0) ? 4 + n % 11 : longest - 40 + n % 37;
    text.append(std::size_t(length), char('a' + (poster * 7 + n) % 26));
    text += "|";
    return text;
}

// True when the text is exactly what noticeText made for its poster and number.
inline bool isWholeNotice(const std::string& text, int longest)
{
    int poster = -1, n = -1;
    if (std::sscanf(text.c_str(), "%d:%d:", &poster, &n) != 2 || poster < 0 || poster > 3 || n < 0)
        return false;
    return text == noticeText(poster, n, longest);
}

class StressWindow : public MasterPane {
public:
    explicit StressWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        createHintViews(271, 2);
    }
    ~StressWindow() override { finishUpdateCheck(); }
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override { return MasterPane::idle(); }
    std::int32_t checkForUpdates() override { return 2; }
};

// Records the panels' texts without printing them (thousands are shown).
class QuietPanels : public kit::ModalResponder {
public:
    std::int32_t runPanel(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons) override
    {
        (void)buttons;
        if (title == "Notice")
            messages.push_back(message);
        return 0;
    }
    std::vector<std::string> messages;
};

struct Result {
    std::vector<std::string> shown;
    std::vector<std::string> torn;
    int posted = 0;
};

// Runs `ticks` idle ticks while the four posters run, and more ticks (for at most
// 120 s) until `wanted` texts were shown and the posters posted more than
// `wantedPosted`: on a loaded machine the posters may get little time during the
// first ticks. What the window showed.
inline Result runIdleNoticeStress(int ticks, size_t wanted = 0, int wantedPosted = 0)
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    mwtest::ScopedStore store;
    kit::connectPlatformPanels();
    QuietPanels user;
    kit::setModalResponder(&user);
    mwtest::EightPartMaster master;
    Result result;
    {
        StressWindow window(&master);
        window.idle();  // the window's own first notices
        user.messages.clear();

        std::atomic<bool> stop{false};
        std::atomic<int> posted{0};
        const int boardLongest = 900;
        const int audioLongest = NoticeBoard::kQueuedTextBytes - 1 - 12;
        std::vector<std::thread> posters;
        posters.emplace_back([&] {
            for (int n = 0; !stop.load(); ++n, ++posted)
                master.postNotice(noticeText(0, n, boardLongest).c_str(), 1);
        });
        posters.emplace_back([&] {
            for (int n = 0; !stop.load(); ++n, ++posted)
                master.postNotice(noticeText(1, n, boardLongest).c_str(), 0);
        });
        posters.emplace_back([&] {
            for (int n = 0; !stop.load(); ++n) {
                if (master.postTextFromAudioThread(noticeText(2, n, audioLongest).c_str(), 1))
                    ++posted;
                else
                    std::this_thread::yield();
            }
        });
        posters.emplace_back([&] {
            for (int n = 0; !stop.load(); ++n, ++posted)
                master.setPendingMessage(noticeText(3, n, boardLongest).c_str());
        });

        std::string lastHint;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int t = 0; t < ticks
                        || ((result.shown.size() + user.messages.size() < wanted
                             || posted.load() <= wantedPosted)
                            && std::chrono::steady_clock::now() < deadline);
             ++t) {
            window.idle();
            HintLabel* hint = window.hintLabel();
            if (hint && hint->isVisible() && lastHint != hint->text()) {
                lastHint = hint->text();
                result.shown.push_back(lastHint);
            }
        }
        stop.store(true);
        for (std::thread& poster : posters)
            poster.join();
        result.posted = posted.load();
        // What was still waiting shows at the next tick.
        window.idle();
        result.shown.insert(result.shown.end(), user.messages.begin(), user.messages.end());
        for (const std::string& text : result.shown) {
            const int longest = text.rfind("2:", 0) == 0 ? audioLongest : boardLongest;
            if (!isWholeNotice(text, longest))
                result.torn.push_back(text);
        }
    }
    kit::setModalResponder(nullptr);
    return result;
}

} // namespace idlestress
