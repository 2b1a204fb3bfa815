// Loads report their progress to the multi from their own threads while the
// editor takes the notices and the main thread sets and reads the multi's
// parameters and asks for the memory use: the reports reach the loading
// indicator through the parameter table's atomics, notice slot 3 through the
// notice board's mutex, and the parts through their slot operations.
#include "../MultiTextParts.h"
#include "InstrumentMultisample.h"
#include "../MasterTestEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A part whose slots take a finished source into layer 1 under their own
// mutex, as the layered part's slots do.
class SlotPart : public ElementPart {
public:
    int placeLoadedSource(SoundSourceObject* object, int* slotOut, LoadReporter*) override
    {
        std::lock_guard<std::mutex> lock(slotMutex);
        held = object;
        if (slotOut)
            *slotOut = 0;
        return 1;
    }
    int placeLoadedSourceAt(SoundSourceObject*, int*, LoadReporter*) override { return 0; }
    int loadProgressMark() override { return mark.load(); }
    std::mutex slotMutex;
    SoundSourceObject* held = nullptr;
    std::atomic<int> mark{0};
};

class SlotMulti : public MultiOfElementParts {
public:
    using MultiOfElementParts::MultiOfElementParts;
    MasterPart* createPartEngine(int, void*) override { return new SlotPart; }
    // The board alone: the stand-in's record of notices is not for threads.
    void postText(const char* text, int slot) override { DadudOzuduv::postText(text, slot); }
};

TEST(LoadProgressThreads, ReportsFromLoadersBesideTheEditorAndTheMainThread)
{
    ScopedStore store;
    SlotMulti master(brastel::test::makeTempDir("progressthreads"));
    master.constructPartEngines(nullptr);
    InstrumentMultisample items[2] = {InstrumentMultisample("Grand"), InstrumentMultisample("Strings")};
    std::atomic<bool> stop{false};
    std::atomic<int> reports{0};

    std::vector<std::thread> loaders;
    for (int t = 0; t < 2; ++t)
        loaders.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                for (int step = 0; step < 10; ++step)
                    master.reportSoundSourceProgress(&items[t], nullptr, step / 10.0f);
                master.reportSoundSourceProgress(&items[t], nullptr, -1.0f);
                master.reportSoundSourceProgress(&items[t], nullptr, 1.0f);
                reports.fetch_add(1);
            }
        });
    std::thread editor([&] {
        SimpleString text;
        while (!stop.load()) {
            master.takeNotice(3, text);
            master.getParameter(DadudOzuduv::kLoadingIndicator);
            static_cast<SlotPart*>(master.part(1))->mark.store(text.length() % 2);
        }
    });
    int requests = 0;
    while (reports.load() < 400) {
        master.setParameter(112, 0, 0, 0.5f);  // a part level
        master.getParameter(DadudOzuduv::kLoadingIndicator);
        master.requestMemoryUsage((requests++ % 3) == 0);
        master.memoryUsage();
    }
    for (auto& loader : loaders)
        loader.join();
    stop.store(true);
    editor.join();

    // Every load ended: the indicator is down and the last text is "100".
    EXPECT_FLOAT_EQ(master.getParameter(DadudOzuduv::kLoadingIndicator), 0.0f);
    SimpleString last;
    master.getNoticeText(3, last);
    EXPECT_STREQ(last.text(), "100");
    for (int p = 0; p < 8; ++p) {
        auto* part = static_cast<SlotPart*>(master.part(p));
        std::lock_guard<std::mutex> lock(part->slotMutex);
        EXPECT_TRUE(part->held == &items[0] || part->held == &items[1]) << p;
    }
}

}  // namespace
