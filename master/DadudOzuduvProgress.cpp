// Sound-source load progress and sample-memory use of the multi.
//
// Loads report from their own threads (the loader's pool thread, or the
// thread of a synchronous load, which may hold the database's load mutex):
// the reports below touch parameters only through the parameter table's
// atomic values, notices only through the notice board's mutex, and the
// parts only through their slot operations, which take the slots' own locks.
#include "DadudOzuduv.h"

#include "MemoryUtilities.h"
#include "SampleDatabaseWithSpigots.h"
#include "SoundSourceObject.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <cstdio>

namespace {

constexpr int kRoundRobin = 389;
// Per layer o of a part: the place told that its source arrived, and the
// layer's type place, told that it now plays a loaded source.
constexpr int kSourceArrivedFirst = 2065;
constexpr int kSourceArrivedStride = 34;
constexpr int kLayerTypeFirst = 7;
constexpr int kLayerTypeStride = 422;
constexpr int kLoadedSourceType = 10000;
constexpr int kMemoryJobPriority = 1;

}  // namespace

int DadudOzuduv::reportSoundSourceProgress(SoundSourceObject* item, LoadReporter* context, float fraction)
{
    if (!item)
        return 0;
    const int parts = getPartCount();
    if (fraction < 0.0f) {
        if (cancellingAllJobs())
            return 1;
        if (context)
            for (int p = 0; p < parts; ++p)
                if (MasterPart* engine = part(p)) {
                    const int answer = engine->shouldStopLoad(context);
                    if (answer >= 0)
                        return answer > 0 ? 1 : 0;
                }
        for (int p = 0; p < parts; ++p)
            if (MasterPart* engine = part(p))
                if (engine->shouldStopLoad(nullptr) > 0)
                    return 1;
        return 0;
    }
    if (fraction > 1.9f)
        return 0;
    if (fraction > 0.999f) {
        MasterEngineBase::setParameter(kLoadingIndicator, 0, 1, 0.0f);
        postNotice("100", 3);
        const int algorithm = parameterValueToIndex(RhEngine::getParameter(kRoundRobin));
        for (int p = 0; p < parts; ++p) {
            MasterPart* engine = part(p);
            if (!engine)
                continue;
            int slot = -1;
            const int o = engine->placeLoadedSource(item, &slot, context);
            if (o != 0 && o != 1)
                continue;
            filterParameterValue(partParameterBase(p) + kSourceArrivedFirst + kSourceArrivedStride * o, 1.0f);
            filterParameterValue(partParameterBase(p) + kLayerTypeFirst + kLayerTypeStride * o,
                                 indexToParameterValue(kLoadedSourceType));
            item->setRoundRobinMode(algorithm, 1.0f);
        }
        return 0;
    }
    MasterEngineBase::setParameter(kLoadingIndicator, 0, 1, 1.0f);
    if (cancellingAllJobs()) {
        for (int p = 0; p < parts; ++p)
            if (MasterPart* engine = part(p)) {
                int slot = -1;
                engine->cancelSlotForItem(item, &slot);
            }
        return 1;
    }
    MasterPart* marking = nullptr;
    for (int p = 0; p < parts; ++p) {
        MasterPart* engine = part(p);
        if (!engine)
            continue;
        int slot = -1;
        if (engine->placeLoadedSourceAt(item, &slot, context) >= 0)
            marking = engine;
    }
    // The percentage shows for every load; the mark only comes from a part
    // that took the partly loaded source.
    char text[24];
    std::snprintf(text, sizeof text, "%d%s", int(fraction * 100.0f),
                  marking && marking->loadProgressMark() ? "R" : "");
    postNotice(text, 3);
    return 0;
}

void DadudOzuduv::measureMemoryUsage()
{
    if (SampleDatabaseWithSpigots* database = sampleDatabase_) {
        setMemoryBudgetReserve(1);
        const float used = database->memoryInUse.load();
        float available = 0.0f;
        memoryUsage_.store(memoryUsageFraction(used, database->memoryLimit.load(), &available, nullptr),
                           std::memory_order_release);
        memoryUsedBytes_.store(used > 0.0f ? uint64_t(used) : 0, std::memory_order_release);
        memoryAvailableBytes_.store(available > 0.0f ? uint64_t(available) : 0, std::memory_order_release);
    }
    memoryRequestPending_.store(0, std::memory_order_release);
}

void DadudOzuduv::requestMemoryUsage(int now)
{
    if (now) {
        measureMemoryUsage();
        return;
    }
    int32_t idle = 0;
    if (!memoryRequestPending_.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    memoryJobsOutstanding_.fetch_add(1, std::memory_order_acq_rel);
    // With a drop notice: a pool that empties its queue (every background job
    // cancelled) must still end the teardown's wait for this job.
    if (!ThreadPool::addJob(this, &DadudOzuduv::memoryUsageJob, kMemoryJobPriority, 0, false, true,
                            &DadudOzuduv::memoryUsageDropped)) {
        memoryJobsOutstanding_.fetch_sub(1, std::memory_order_acq_rel);
        memoryRequestPending_.store(0, std::memory_order_release);
    }
}

void DadudOzuduv::memoryUsageJob(void* argument)
{
    // No virtual call: the master's teardown may have begun (it waits for
    // this job, but its most derived parts may be gone).
    auto* master = static_cast<DadudOzuduv*>(argument);
    master->measureMemoryUsage();
    // The last touch of the master: its teardown waits for this.
    master->memoryJobsOutstanding_.fetch_sub(1, std::memory_order_acq_rel);
}

void DadudOzuduv::memoryUsageDropped(void* argument)
{
    auto* master = static_cast<DadudOzuduv*>(argument);
    master->memoryRequestPending_.store(0, std::memory_order_release);
    master->memoryJobsOutstanding_.fetch_sub(1, std::memory_order_acq_rel);
}

void DadudOzuduv::finishMemoryRequests()
{
    while (memoryJobsOutstanding_.load(std::memory_order_acquire) > 0)
        sleepMicroseconds(1000);
}

void DadudOzuduv::getMemoryUse(uint64_t& used, uint64_t& available) const
{
    used = memoryUsedBytes_.load(std::memory_order_acquire);
    available = memoryAvailableBytes_.load(std::memory_order_acquire);
}
