#pragma once
// Sample memory: the rules for locking it into physical memory, the
// page-aligned buffers it lives in, the memory budget the sample-memory limit
// is measured against, the process-wide out-of-memory flag, and thin wrappers
// over the platform's file, memory and timing calls.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class SimpleString;

// ---- page locking -------------------------------------------------------------------

// Locks [address, address + size) into physical memory when this host allows
// it and the admission rule agrees; a negative size means the allocated size
// of the block at address. Failures leave the memory usable, unlocked.
void lockSampleMemory(void* address, long long size);
void unlockSampleMemory(void* address, long long size);
// False in hosts whose process name contains "Tools"; decided on first use.
bool isMemoryLockingAllowed();
// Whether a lock of `size` bytes is admitted (measures the machine at most once
// per eleven small requests after a positive answer).
bool mayLockMoreMemory(long long size);

// The operating-system calls behind locking, replaceable so that tests can
// count measurements and locks. Any null member falls back to the system's.
struct MemoryLockingSystem {
    // Wired (locked) memory of the machine in bytes; false when unknown.
    bool (*wiredBytes)(double* bytes) = nullptr;
    double (*physicalBytes)() = nullptr;
    int (*lock)(const void* address, std::size_t size) = nullptr;
    int (*unlock)(const void* address, std::size_t size) = nullptr;
};
// Null restores the system's calls. Also forgets the locking permission and
// the admission state, so that the next request decides afresh.
void setMemoryLockingSystem(const MemoryLockingSystem* system);

// ---- page-aligned buffers -------------------------------------------------------------

// Allocates page size + size bytes and returns the first page boundary inside
// (null on failure), storing the allocation in *raw; the range is then locked.
void* allocatePageAligned(std::size_t size, void** raw);

struct PageAlignedBuffer {
    void* raw = nullptr;
    void* data = nullptr;
    std::int32_t size = 0;
    std::int32_t notOwned = 0;

    // Stores size and flag, allocates as allocatePageAligned does and locks the
    // range; data is null when the allocation failed.
    static void allocate(PageAlignedBuffer* buffer, std::int32_t size, std::int32_t notOwned);
    // Unlocks and frees when data is set and the buffer owns its memory; the
    // fields are left as they are.
    static void release(PageAlignedBuffer* buffer);
};

// ---- the allocator ----------------------------------------------------------------------

void* allocateMemory(std::size_t size);
void freeMemory(void* block);
// The allocator's usable size of the block; 0 for none.
std::size_t allocatedSize(const void* block);
std::size_t pageSize();

// ---- memory budget and statistics ---------------------------------------------------------

// The wired memory of the machine plus 250,000,000 bytes (0 when unknown); the
// page size goes to *pageSizeOut when given.
float hostWiredMemoryEstimate(std::size_t* pageSizeOut);
float physicalMemoryFloat();
// The budget in bytes (set to the reserve value on first use).
float memoryBudget();
// 68,419,477,504 bytes with the flag set, else 68,719,476,736 (64 GiB).
void setMemoryBudgetReserve(int flag);
// used / effective limit clamped to 0..1, where the effective limit is the
// smaller of limit (when above 0) and budget + used. 0 for a zero limit.
float memoryUsageFraction(float used, float limit, float* outFree, float* outLimit);

int outOfMemoryFlag();
void setOutOfMemoryFlag(int value);

// ---- files, sleeping, process -------------------------------------------------------------

void sleepMicroseconds(long long microseconds);
FILE* openFile(const char* path, const char* mode);
void deleteFile(const char* path);
int removeFolder(const char* path);
// The host application's process name (at most 1023 bytes).
void hostProcessName(SimpleString& out);
