/*
 * Steps a set of descriptor watches and timers with poll(), one runOnce call at a time. Callbacks
 * may change both vectors in the middle of a step, so runOnce works from snapshots of descriptors,
 * generations and timer ids and looks each entry up again before calling it. Descriptor callbacks
 * run before timer callbacks. A thread's current loop is the one lent through ScopedCurrent or,
 * without a loan, a thread-local one made on first use.
 */
#include "RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <poll.h>

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

namespace {
// The loop a ScopedCurrent lends the thread, or null.
thread_local const std::shared_ptr<RunLoop>* lentLoop = nullptr;
} // namespace

// Keeps the earlier loan, so that scopes can nest. Only the address of the caller's shared pointer
// is stored, so that pointer must outlive the scope.
RunLoop::ScopedCurrent::ScopedCurrent(const std::shared_ptr<RunLoop>& loop) : previous_(lentLoop)
{
    lentLoop = &loop;
    loop->adoptCurrentThread();
}

// Ends the loan only; the loop's owner remains the thread that adopted it last.
RunLoop::ScopedCurrent::~ScopedCurrent() { lentLoop = previous_; }

const std::shared_ptr<RunLoop>& RunLoop::currentShared()
{
    if (lentLoop)
        return *lentLoop;
    thread_local std::shared_ptr<RunLoop> loop;
    if (!loop)
        loop.reset(new RunLoop);
    return loop;
}

void RunLoop::addDescriptor(int fd, short events, DescriptorCallback callback)
{
    for (Watch& w : watches_) {
        if (w.fd == fd) {
            w.events = events;
            w.callback = std::move(callback);
            // A new generation keeps events already polled for the old registration from reaching
            // the new callback.
            w.generation = ++generation_;
            return;
        }
    }
    watches_.push_back({fd, events, std::move(callback), ++generation_});
}

bool RunLoop::setDescriptorEvents(int fd, short events)
{
    for (Watch& w : watches_) {
        if (w.fd == fd) {
            w.events = events;
            return true;
        }
    }
    return false;
}

void RunLoop::removeDescriptor(int fd)
{
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [fd](const Watch& w) { return w.fd == fd; }),
                   watches_.end());
}

bool RunLoop::hasDescriptor(int fd) const
{
    return std::any_of(watches_.begin(), watches_.end(), [fd](const Watch& w) { return w.fd == fd; });
}

int RunLoop::addTimer(int intervalMs, bool repeating, TimerCallback callback)
{
    const int id = nextTimerId_++;
    if (intervalMs < 0)
        intervalMs = 0;
    timers_.push_back({id, intervalMs, repeating,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs),
                       std::move(callback)});
    return id;
}

void RunLoop::removeTimer(int id)
{
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
                  timers_.end());
}

int RunLoop::millisecondsToNextTimer() const
{
    // -1 means no timer; runOnce then keeps the caller's timeout.
    if (timers_.empty())
        return -1;
    const auto now = std::chrono::steady_clock::now();
    auto first = timers_.front().due;
    for (const Timer& t : timers_)
        first = std::min(first, t.due);
    // An overdue timer gives 0. With 1200 microseconds left the result is (1200 + 999) / 1000 = 2
    // ms.
    if (first <= now)
        return 0;
    // Rounded up, so that the wait never ends before the timer is due.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(first - now).count() + 999) / 1000;
}

namespace {

// A list that lives on the caller's stack while it holds at most N entries
// and moves to the heap only beyond that: the idle pass steps the loop many
// times a second with a handful of descriptors and timers.
template <class T, std::size_t N>
class StackList {
public:
    void push(const T& value)
    {
        // With N = 16 the 17th entry copies the 16 local ones to the heap, and data() answers the
        // heap from then on.
        if (heap_.empty() && size_ < N) {
            local_[size_++] = value;
            return;
        }
        if (heap_.empty())
            heap_.assign(local_, local_ + size_);
        heap_.push_back(value);
        ++size_;
    }
    T* data() { return heap_.empty() ? local_ : heap_.data(); }
    T& operator[](std::size_t i) { return data()[i]; }
    std::size_t size() const { return size_; }

private:
    T local_[N];
    std::vector<T> heap_;
    std::size_t size_ = 0;
};

} // namespace

int RunLoop::runOnce(int timeoutMs)
{
    const int toTimer = millisecondsToNextTimer();
    int wait = timeoutMs;
    // The shorter wait wins: with a timer due in 20 ms, a timeout of 50 or of -1 becomes 20, while
    // a timeout of 5 stays.
    if (toTimer >= 0 && (wait < 0 || toTimer < wait))
        wait = toTimer;

    StackList<pollfd, 16> fds;
    StackList<std::uint64_t, 16> generations;
    for (const Watch& w : watches_) {
        fds.push({w.fd, w.events, 0});
        generations.push(w.generation);
    }
    int ready = 0;
    // Without descriptors a nonzero wait still goes to poll(), which then merely sleeps until the
    // next timer or the timeout.
    if (fds.size() > 0 || wait != 0) {
        ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0 && errno != EINTR)
            ready = 0;
    }
    int ran = 0;
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        // The watch may have gone or been replaced by an earlier callback.
        const int fd = fds[i].fd;
        const std::uint64_t generation = generations[i];
        auto it = std::find_if(watches_.begin(), watches_.end(),
                               [&](const Watch& w) { return w.fd == fd && w.generation == generation; });
        if (it == watches_.end())
            continue;
        // A copy, since the callback may remove its own watch and so destroy the stored function
        // while it runs.
        DescriptorCallback callback = it->callback;
        callback(fd, fds[i].revents);
        ++ran;
    }

    if (timers_.empty())
        return ran;
    const auto now = std::chrono::steady_clock::now();
    // The due ids are gathered before the first timer callback runs, so a zero-interval timer that
    // such a callback adds waits for the next step.
    StackList<int, 16> due;
    for (const Timer& t : timers_)
        if (t.due <= now)
            due.push(t.id);
    for (size_t k = 0; k < due.size(); ++k) {
        const int id = due[k];
        auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (it == timers_.end())
            continue;
        TimerCallback callback = it->callback;
        // Counted from now and not from the missed due time, so a late step causes no burst of
        // catch-up calls. A one-shot timer is erased before its callback runs.
        if (it->repeating)
            it->due = now + std::chrono::milliseconds(it->intervalMs);
        else
            timers_.erase(it);
        callback();
        ++ran;
    }
    return ran;
}
