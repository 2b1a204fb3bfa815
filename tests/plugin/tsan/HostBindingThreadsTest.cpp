// The product's plug-in answering a host's parameter calls on one thread while
// its host automation learns are added, cleared and restored on the main
// thread: no data race, every answer a position from 0 to 1 (or the unbound
// 0.1), and once the learns stand still every bound parameter takes the
// host's writes again.
#include "DadudOzuduv.h"
#include "MidiLearn.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs parameter writes and reads through the effect's callbacks on one thread while the main
// thread repeatedly clears, rebinds and restores the learns those calls depend on. A fixed table
// of bindings drives both sides: the main thread binds its ids to parameters of the first part,
// and the host thread cycles through the same ids. The state used for restores is captured after
// the first binding, so it is taken with learns in place. Once the host thread has been joined, a
// single-threaded pass rebinds everything and checks each value from both ends.
struct HostBinding {
    int id;
    int offset;   // from the first part's first parameter
    int choices;  // 0: a plain position
};

// Each id has its own offset, so no two bindings share a target. A non-zero choice count must be
// at least 2, because the final check divides by choices - 1.
constexpr HostBinding kBindings[] = {
    {0, 10, 0}, {3, 11, 4}, {17, 12, 0}, {64, 13, 0}, {200, 14, 0}, {311, 15, 3}, {450, 16, 0}, {511, 17, 0},
};

void bindAll(DadudOzuduv& master)
{
    for (const HostBinding& b : kBindings)
        master.addLearn(master.partParameterBase(0) + b.offset, kLearnKindHostAutomation, b.id, -1, 0, 0, 0, 0,
                        nullptr, b.choices, 0);
}

} // namespace

TEST(HostBindingThreads, HostCallsRaceLearnsAddedClearedAndRestored)
{
    const std::string prefs = brastel::test::makeTempDir("hostbindtsan") + "/User Settings.xml";
    PreferenceStore::releaseShared();
    SimpleString path(prefs.c_str());
    PreferenceStore::initialize(&path);
    {
        VstHost host;
        ASSERT_TRUE(host.start(startVexoPlugin)) << host.error();
        AEffect* e = host.effect();
        DadudOzuduv* master = static_cast<VexoPlugin*>(e->object)->master();
        ASSERT_NE(master, nullptr);
        master->setLoadMidiLearnEnabled(1);  // restores bring the learns back
        bindAll(*master);
        void* data = nullptr;
        const auto size = static_cast<std::int32_t>(host.dispatch(kPluginGetChunk, 0, 0, &data));
        ASSERT_GT(size, 0);
        // Copied out of the plug-in's buffer, so each restore passes the same bytes.
        std::vector<char> state(static_cast<const char*>(data), static_cast<const char*>(data) + size);

        std::atomic<bool> stop{false};
        std::atomic<long> calls{0};
        std::atomic<long> outOfRange{0};
        std::thread hostThread([&] {
            float v = 0.0f;
            while (!stop.load(std::memory_order_acquire)) {
                for (const HostBinding& b : kBindings) {
                    // Steps through 0 to 0.992 and wraps: 0.961 still gets a step, 0.992 goes back
                    // to 0, so no write exceeds 1.
                    v = v > 0.97f ? 0.0f : v + 0.031f;
                    e->setParameter(e, b.id, v);
                    const float read = e->getParameter(e, b.id);
                    // Written as a negated range test so that a NaN is counted too.
                    if (!(read >= 0.0f && read <= 1.0f))
                        outOfRange.fetch_add(1, std::memory_order_relaxed);
                    calls.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });

        int cycles = 0, restores = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            master->clearLearns(1, 0);
            bindAll(*master);
            // Restores on cycles 7, 15, 23 and so on; the cycles between them exercise only
            // clearing and binding.
            if (cycles % 8 == 7) {
                host.dispatch(kPluginSetChunk, 0, size, state.data());
                ++restores;
            }
            ++cycles;
        }
        stop.store(true, std::memory_order_release);
        hostThread.join();

        std::printf("host calls %ld, learn cycles %d, restores %d\n", calls.load(), cycles, restores);
        // Guards against a run that passes because the threads hardly overlapped.
        EXPECT_GT(calls.load(), 1000);
        EXPECT_GT(restores, 0);
        EXPECT_EQ(outOfRange.load(), 0);
        // The learns stand still: each bound parameter takes the host's write.
        master->clearLearns(1, 0);
        bindAll(*master);
        for (const HostBinding& b : kBindings) {
            const int target = master->partParameterBase(0) + b.offset;
            e->setParameter(e, b.id, 0.6f);
            if (b.choices > 0) {
                // With 4 choices 0.6 gives index 2 (2.4 cut) and reads back as 2/3; with 3 it
                // gives index 1 and reads back as 1/2.
                const int index = static_cast<int>(0.6f * static_cast<float>(b.choices));
                EXPECT_FLOAT_EQ(master->getParameterEx(target, 0), indexToParameterValue(index)) << b.id;
                EXPECT_FLOAT_EQ(e->getParameter(e, b.id), static_cast<float>(index) / (b.choices - 1)) << b.id;
            } else {
                EXPECT_NEAR(master->getParameterEx(target, 0), 0.6f, 1e-6f) << b.id;
                EXPECT_NEAR(e->getParameter(e, b.id), 0.6f, 1e-6f) << b.id;
            }
        }
    }
    // Comes after the inner scope so that the host is destroyed before the shared store is
    // released.
    PreferenceStore::releaseShared();
}
