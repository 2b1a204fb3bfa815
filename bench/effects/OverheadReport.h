#pragma once
// Counters of the benchmarks that time a path against its baseline in the
// same run: both times per call, the overhead as a share of the baseline
// (against the target) and as a share of the 2.9 ms block budget.
#include "../dsp/BenchBudget.h"

#include <string>
#include <time.h>

// CPU time of the calling thread in nanoseconds: the machines these run on are
// shared, and wall-clock spans would count the time the thread was preempted.
inline double threadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

inline void reportOverhead(benchmark::State& state, double measuredNsTotal, double baselineNsTotal,
                           double targetPct, const std::string& baselineName)
{
    const double n = double(state.iterations());
    const double measured = measuredNsTotal / n, baseline = baselineNsTotal / n;
    state.counters["measured_ns"] = measured;
    state.counters["baseline_ns"] = baseline;
    state.counters["overhead_pct"] = 100.0 * (measured - baseline) / baseline;
    state.counters["overhead_budget_pct"] = 100.0 * (measured - baseline) / (kBlockBudgetSeconds * 1e9);
    state.counters["target_pct"] = targetPct;
    state.SetLabel("target: overhead within " + std::to_string(int(targetPct)) + " % of " + baselineName);
}
