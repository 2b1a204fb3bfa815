// The editor's update queue filled from two threads while the idle body
// empties it: no data race, no value ever shown under another key, each key's
// values shown in the order they were pushed, and every parameter ends at the
// last value its thread pushed.
#include "PluginEditorBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

class LastValuePane : public EditorTopPane {
public:
    bool onKey(kit::KeyCode&, bool) override { return false; }
    // Each pushed value names its key (key * kStride + round), so a value that
    // landed under another key, or an older value shown after a newer one, is seen
    // whenever it happens, not only when it is the last.
    void setControlValue(std::int32_t tag, float value, std::int32_t) override
    {
        const int pushed = static_cast<int>(value);
        if (pushed / kStride != tag)
            ++foreign;
        auto it = last.find(tag);
        if (it != last.end() && pushed < it->second)
            ++backwards;
        last[tag] = pushed;
    }
    void showValue(std::int32_t, const char*, bool, bool) override {}
    std::int32_t idleQuery() override { return 0; }
    void editorClosing() override {}
    void specialValue(std::int32_t, float) override {}
    static constexpr int kStride = 10000;
    std::map<int, int> last;
    int foreign = 0;
    int backwards = 0;
};

class QueueEditor : public PluginEditorBase {
public:
    QueueEditor() : PluginEditorBase(nullptr, 100, 100)
    {
        pane = new LastValuePane;
        setTopPane(pane);
    }
    void refresh(int, int, int) override { ++refreshes; }
    LastValuePane* pane;
    int refreshes = 0;
};

} // namespace

TEST(EditorQueueConcurrency, TwoPushingThreadsAndTheIdleBodyLoseNoLastValue)
{
    QueueEditor editor;
    std::atomic<bool> done{false};
    std::thread idle([&] {
        while (!done.load(std::memory_order_acquire))
            editor.idleUpdate();
    });
    // Each thread owns its keys, so each key's last value is known.
    auto pusher = [&](int first) {
        for (int round = 0; round < 2000; ++round)
            for (int k = 0; k < 20; ++k)
                editor.queueUpdate(first + k, nullptr, -1,
                                   static_cast<float>((first + k) * LastValuePane::kStride + round));
    };
    std::thread a(pusher, 0);
    std::thread b(pusher, 100);
    a.join();
    b.join();
    done.store(true, std::memory_order_release);
    idle.join();
    editor.idleUpdate();
    EXPECT_EQ(editor.refreshes, 0) << "40 keys never fill the queue";
    EXPECT_EQ(editor.pane->foreign, 0) << "values shown under a key they were not pushed for";
    EXPECT_EQ(editor.pane->backwards, 0) << "older values shown after newer ones";
    for (int first : {0, 100})
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(editor.pane->last[first + k], (first + k) * LastValuePane::kStride + 1999) << first + k;
}
