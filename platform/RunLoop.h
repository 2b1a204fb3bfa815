#pragma once
// A run loop for one thread (in the plug-in, the main thread): it waits with
// poll() on registered descriptors and fires millisecond timers, calling each
// one's callback on the loop's own thread. It never runs by itself: the owner
// steps it with runOnce (the shell's idle call, or a test by hand).
//
// Registration and stepping belong to the loop's thread; other threads only ask
// isLoopThread(). A loop may change threads (adoptCurrentThread) when its
// owner makes sure that only one thread uses it at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class RunLoop {
public:
    // poll() event bits as given to and reported by the descriptor callbacks.
    using DescriptorCallback = std::function<void(int fd, short revents)>;
    using TimerCallback = std::function<void()>;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The calling thread's loop, made on first use. The thread holds it, and so
    // may whoever keeps the shared pointer (an object that registered with it
    // and may outlive the thread's own holder at exit).
    static RunLoop& current() { return *currentShared(); }
    static const std::shared_ptr<RunLoop>& currentShared();

    // For its lifetime, `loop` is the calling thread's current loop and the
    // thread is the loop's thread: an object that keeps its sockets and timers
    // on a loop of its own lends it to whichever thread works for it.
    class ScopedCurrent {
    public:
        explicit ScopedCurrent(const std::shared_ptr<RunLoop>& loop);
        ~ScopedCurrent();
        ScopedCurrent(const ScopedCurrent&) = delete;
        ScopedCurrent& operator=(const ScopedCurrent&) = delete;

    private:
        const std::shared_ptr<RunLoop>* previous_;
    };

    // Watches fd for the poll() events given (POLLIN, POLLOUT; errors and
    // hang-ups are always reported). A descriptor is registered at most once;
    // registering it again replaces its events and callback.
    void addDescriptor(int fd, short events, DescriptorCallback callback);
    // Changes the watched events; false when fd is not registered.
    bool setDescriptorEvents(int fd, short events);
    void removeDescriptor(int fd);
    bool hasDescriptor(int fd) const;

    // A timer firing every `intervalMs` (once when not repeating); answers its id.
    int addTimer(int intervalMs, bool repeating, TimerCallback callback);
    void removeTimer(int id);

    // Waits at most timeoutMs (0: not at all, -1: until something happens) for
    // a descriptor event or a due timer, then calls the callbacks of what
    // happened; answers how many callbacks ran. Callbacks may add and remove
    // descriptors and timers, their own included.
    int runOnce(int timeoutMs);

    bool isLoopThread() const { return std::this_thread::get_id() == owner_.load(std::memory_order_acquire); }
    // Makes the calling thread the loop's thread.
    void adoptCurrentThread() { owner_.store(std::this_thread::get_id(), std::memory_order_release); }

private:
    struct Watch {
        int fd;
        short events;
        DescriptorCallback callback;
        std::uint64_t generation;
    };
    struct Timer {
        int id;
        int intervalMs;
        bool repeating;
        std::chrono::steady_clock::time_point due;
        TimerCallback callback;
    };
    int millisecondsToNextTimer() const;

    std::vector<Watch> watches_;
    std::vector<Timer> timers_;
    int nextTimerId_ = 1;
    std::uint64_t generation_ = 0;
    std::atomic<std::thread::id> owner_;
};
