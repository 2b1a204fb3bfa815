#pragma once
// Heap allocations of a benchmark binary, for the benchmarks that promise none.
// Outside sanitizer builds this binary's own operator new and C allocator entry
// points (malloc, calloc, realloc) count them before handing on to the C
// library; in a sanitizer build the sanitizer's allocation hook counts both.
#include <atomic>

// Every operator new of the process, on any thread.
extern std::atomic<long> benchAllocations;
// Every heap allocation (C allocator calls, operator new's included) made on
// threads that raised countingThisThread.
extern std::atomic<long> threadAllocations;
extern thread_local bool countingThisThread;
