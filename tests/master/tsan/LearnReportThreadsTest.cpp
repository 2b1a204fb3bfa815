// The learn report page and the host automation lookups while another thread
// adds, copies and clears learns through the table's own operations: the
// page is always whole (its frame, one complete row per learn) and nothing
// is read while the table changes under it.
#include "../LearnTestParts.h"
#include "../MasterTestEngine.h"

#include "MidiLearn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

int count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

TEST(LearnReportThreads, PageStaysWholeWhileLearnsChange)
{
    ScopedStore store;
    learntestparts::LearnMulti multi(2);
    multi.constructPartEngines(nullptr);
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        int round = 0;
        while (!stop.load()) {
            for (int k = 0; k < 20; ++k)
                multi.addLearn(multi.global(0, 10 + k), k % 2 ? kLearnKindController : kLearnKindHostAutomation,
                               k, 0, 0, 0, 1, 0, nullptr, 0, 0);
            MidiLearn copy;
            if (multi.copyLearnOfTarget(multi.global(0, 11), 0, copy))
                multi.addLearnCopy(multi.global(1, 11), copy);
            multi.retargetLearn(multi.global(0, 12), multi.global(0, 13));
            if (++round % 3 == 0)
                multi.clearLearns(0, 0, 0, 0);
            else
                multi.clearLearnsInRange(multi.global(0, 0), multi.global(1, 2973));
        }
    });
    std::thread host([&] {
        while (!stop.load()) {
            multi.hostToEngineIndex(4);
            multi.engineToHostIndex(multi.global(0, 14));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int pages = 0;
    SimpleString page;
    while (std::chrono::steady_clock::now() < end) {
        multi.buildMidiLearnReport(page);
        const std::string text = page.text();
        ASSERT_EQ(text.rfind("<HTML><TITLE>MIDI Learn Assignments</TITLE>", 0), 0u);
        ASSERT_EQ(text.substr(text.size() - 14), "</BODY></HTML>");
        // Two frame rows, then one opened and closed row per learn.
        EXPECT_EQ(count(text, "<tr>"), count(text, "</tr>"));
        EXPECT_LE(count(text, "<tr>") - 2, 21);
        ++pages;
    }
    stop.store(true);
    editor.join();
    host.join();
    EXPECT_GT(pages, 0);
}

} // namespace
