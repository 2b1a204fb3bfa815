#include "SliceSequencePool.h"

#include "ArrayRoom.h"
#include "SliceSequence.h"

#include <thread>

SliceSequencePool& SliceSequencePool::instance()
{
    static SliceSequencePool pool;
    return pool;
}

SliceSequencePool::SliceSequencePool() : stack_(8)
{
    stack_.setGrowBy(32);
    fill(kInitialSpares, kSpareSteps);
}

SliceSequencePool::~SliceSequencePool()
{
    for (int i = 0; i < stack_.count(); ++i)
        delete static_cast<SliceSequence*>(stack_.pointerAt(i));
    stack_.freeAll();
}

void SliceSequencePool::fill(int count, int stepCapacity)
{
    std::lock_guard<std::mutex> lock(mutex_);
    while (stack_.count() < count) {
        // Like a sequence made from empty step arrays: only an end marker at 0.
        auto* spare = new SliceSequence(false, nullptr, nullptr, nullptr, -1, 120.0f, 8192, 4, 4, nullptr, nullptr);
        spare->reset(1);
        spare->steps.reserve(stepCapacity);
        stack_.add(&spare);
    }
    // Gives never grow the stack.
    reserveArrayRoom(stack_, 34);
    top_.store(stack_.count() - 1, std::memory_order_relaxed);
}

SliceSequence* SliceSequencePool::take()
{
    if (!mutex_.try_lock())
        return nullptr;
    SliceSequence* spare = nullptr;
    int top = stack_.count() - 1;
    if (top >= 0) {
        spare = static_cast<SliceSequence*>(stack_.pointerAt(top));
        stack_.removeAt(top);
        top_.store(top - 1, std::memory_order_relaxed);
    }
    mutex_.unlock();
    if (spare)
        spare->reset(1);
    return spare;
}

void SliceSequencePool::give(SliceSequence* sequence)
{
    if (!sequence)
        return;
    // Held only for a push or a pop, or by a fill on the main thread.
    while (!mutex_.try_lock())
        std::this_thread::yield();
    stack_.add(&sequence);
    top_.store(stack_.count() - 1, std::memory_order_relaxed);
    mutex_.unlock();
}
