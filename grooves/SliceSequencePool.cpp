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
    // The spares are made before the lock is taken, so that a give on the
    // audio thread never waits for their allocation.
    int missing = count - (top_.load(std::memory_order_relaxed) + 1);
    GrowableArray made(8);
    for (int i = 0; i < missing; ++i) {
        // Like a sequence made from empty step arrays: only an end marker at 0.
        auto* spare = new SliceSequence(false, nullptr, nullptr, nullptr, -1, 120.0f, 8192, 4, 4, nullptr, nullptr);
        spare->reset(1);
        spare->steps.reserve(stepCapacity);
        made.add(&spare);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Gives never grow the stack.
    reserveArrayRoom(stack_, made.count() + 34);
    for (int i = 0; i < made.count(); ++i) {
        if (stack_.count() < count) {
            void* spare = made.pointerAt(i);
            stack_.add(&spare);
        } else {
            delete static_cast<SliceSequence*>(made.pointerAt(i));  // a give filled the gap meanwhile
        }
    }
    made.freeAll();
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
