// The editor's update queue filled from two threads while the idle body
// empties it: no data race, and every parameter ends at the last value any
// thread pushed for it.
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
    void setControlValue(std::int32_t tag, float value, std::int32_t) override { last[tag] = value; }
    void showValue(std::int32_t, const char*, bool, bool) override {}
    std::int32_t idleQuery() override { return 0; }
    void editorClosing() override {}
    void specialValue(std::int32_t, float) override {}
    std::map<int, float> last;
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
                editor.queueUpdate(first + k, nullptr, -1, static_cast<float>(round));
    };
    std::thread a(pusher, 0);
    std::thread b(pusher, 100);
    a.join();
    b.join();
    done.store(true, std::memory_order_release);
    idle.join();
    editor.idleUpdate();
    EXPECT_EQ(editor.refreshes, 0) << "40 keys never fill the queue";
    for (int first : {0, 100})
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(editor.pane->last[first + k], 1999.0f) << first + k;
}
