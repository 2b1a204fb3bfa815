#pragma once
// Allocations made by this benchmark binary (its replaced operator new, or
// the sanitizer's allocation hook), for the benchmarks that promise none.
#include <atomic>

extern std::atomic<long> benchAllocations;
