#pragma once
// Dragging the stack while a host's audio thread renders: the Stack page's drag steps
// change a copy of a part's record and publish it whole, while the audio thread
// filters notes by the published records. Every record the audio thread reads is a
// whole one: inside the axis, Left below Right, the ramps inside the part.
#include "InputMapper.h"
#include "LiveStackPane.h"
#include "MixerMetersStress.h"
#include "StackPane.h"
#include "ValueConversions.h"

#include <atomic>
#include <thread>
#include <vector>

namespace stackdragstress {

struct Result {
    long reads = 0;
    long blocks = 0;
    int steps = 0;
    int wrong = 0;
};

inline bool wholeZone(const StackZone& z)
{
    if (z.bar < 0)
        return true;
    const int width = z.right - z.left;
    return z.left >= 0 && z.right <= 128 && width >= 1 && z.leftRamp >= 0 && z.leftRamp <= width - 1
        && z.rightRamp >= 0 && z.rightRamp <= width - z.leftRamp - 1;
}

inline Result runStackDragStress(int steps)
{
    mixerstress::ConstantMulti multi;
    multi.constructPartEngines(nullptr);
    multi.reset();
    multi.setNumOutputs(16);
    multi.setSampleRate(48000.0f);
    multi.resume();
    InputMapper* mapper = multi.inputMapper();
    mapper->setParameterValue(InputMapper::kMapMode, indexToParameterValue(InputMapper::kModeStack));
    auto* live = new LiveStackPane(&multi, 0, 80, nullptr, kit::Color(0, 0, 0, 255), kit::Color(127, 127, 127, 255),
                                   kit::Color(0, 190, 250, 255));
    // Two neighbours on bar 0 and one alone on bar 1.
    live->placePartOnBar(0, 0);
    live->dragStackPart(0, StackBarView::kRightEdge, -64, 128, 128);
    live->placePartOnBar(1, 0);
    live->dragStackPart(1, StackBarView::kLeftEdge, 64, 0, 128);
    live->placePartOnBar(2, 1);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> blocks{0};
    std::atomic<int> wrong{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> data(16, std::vector<float>(64));
        float* pointers[16];
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[size_t(c)].data();
        int note = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            for (int p = 0; p < 3; ++p) {
                if (!wholeZone(mapper->publishedZone(p)))
                    wrong.fetch_add(1, std::memory_order_relaxed);
                const InputMapperVerdict v = mapper->filterEvent(0x90, note, 100, p, 0);
                if (v.pass && !(v.gain >= 0.0f && v.gain <= 1.0f))
                    wrong.fetch_add(1, std::memory_order_relaxed);
                reads.fetch_add(1, std::memory_order_relaxed);
            }
            note = (note + 7) % 128;
            multi.processReplacing(nullptr, pointers, 64);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    Result result;
    const int starts[] = {0, 0, 0, 128, 20};  // what each handle remembered at its press
    for (int k = 0; k < steps; ++k) {
        const int part = k % 3;
        const int handle = (k / 3) % 5;
        const int n = (k * 37) % 200 - 100;
        const StackZone z = live->stackZone(part);
        const int start = handle == StackBarView::kLeftEdge || handle == StackBarView::kWhole
                              ? z.left
                              : (handle == StackBarView::kRightEdge ? z.right : starts[handle]);
        live->dragStackPart(part, handle, n % 30, start, z.right);
        ++result.steps;
    }
    while (reads.load() < 1000)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    result.reads = reads.load();
    result.blocks = blocks.load();
    result.wrong = wrong.load();
    for (int p = 0; p < 3; ++p)
        if (!wholeZone(mapper->publishedZone(p)) || mapper->publishedZone(p) != mapper->getZone(p))
            ++result.wrong;
    live->forget();
    return result;
}

} // namespace stackdragstress
