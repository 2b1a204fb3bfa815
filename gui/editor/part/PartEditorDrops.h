#pragma once
// What the part editor keeps for its drop jobs: the jobs under way, the busy
// signals waiting for the main thread, and the import mutex. Shared by the
// editor's construction and its drop operations only.
#include "PluginEditorBase.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class PartEditor;

class DropState : public QueuedWork {
public:
    explicit DropState(PartEditor* owner) : editor(owner) {}
    // A job was queued / let go or ended.
    void begin();
    void end();
    // A pool thread's busy signal for the owner, delivered at the next idle.
    void postBusy(float value);
    // A pool thread's work for the main thread, run at the next idle in the order
    // it came (with the busy signals).
    void postWork(std::function<void()> work);
    // Main thread: the owner hears the busy signals and the work runs, in the
    // order they came.
    void runQueuedWork() override;
    // Cancels the jobs, waits until every one has ended (a queued job ends at
    // once when its turn comes), and takes the editor's work out of the update
    // queue. Main thread, before the editor goes.
    void finish();

    PartEditor* editor;
    // The editor's update queue, set on the main thread before a job is queued.
    std::atomic<PluginEditorBase*> queue{nullptr};
    // Set when the editor goes: jobs that start afterwards import nothing.
    std::atomic<bool> cancelled{false};
    std::mutex importMutex;
    std::mutex mutex;
    std::condition_variable done;
    int jobs = 0;
    std::vector<std::function<void()>> work;
};

struct DropJob {
    PartEditor* editor = nullptr;
    DropState* state = nullptr;
    std::vector<std::string> paths;
    int layer = 0;
    int flag = 1;
};
