#pragma once
// Allocations made on threads that raised countingThisThread, as this
// benchmark binary's allocation hook counts them.
#include <atomic>

extern thread_local bool countingThisThread;
extern std::atomic<long> pushAllocations;
