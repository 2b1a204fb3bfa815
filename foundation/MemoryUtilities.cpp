/*
 * Allocates sample buffers on page boundaries and locks them with mlock, judging larger requests
 * against the share of physical memory already wired. A lock request passes the process-wide
 * permission and then the admission test before its pages are touched and locked; a refusal at
 * either gate leaves the memory unlocked and reports nothing. The system calls come from one
 * replaceable table behind a mutex, while permission, admission state, budget and out-of-memory
 * flag are atomics of their own. The rest is budget arithmetic and small wrappers.
 */
#include "MemoryUtilities.h"

#include "PlatformServices.h"
#include "PlatformStandIn.h"
#include "SimpleString.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool memorySystemWiredBytes(double* bytes)
{
    return platformWiredMemoryBytes(bytes);
}

double memorySystemPhysicalBytes()
{
    return static_cast<double>(platformPhysicalMemory());
}

int memorySystemLock(const void* address, std::size_t size)
{
    return mlock(address, size);
}

int memorySystemUnlock(const void* address, std::size_t size)
{
    return munlock(address, size);
}

std::mutex memorySystemMutex;
MemoryLockingSystem memorySystemCalls;  // all null: the system's calls

// Returns a copy with the gaps filled, so callers run the calls after the mutex is released, and a
// replacement meanwhile cannot change the set they hold.
MemoryLockingSystem currentMemorySystem()
{
    std::lock_guard<std::mutex> lock(memorySystemMutex);
    MemoryLockingSystem calls = memorySystemCalls;
    if (!calls.wiredBytes)
        calls.wiredBytes = memorySystemWiredBytes;
    if (!calls.physicalBytes)
        calls.physicalBytes = memorySystemPhysicalBytes;
    if (!calls.lock)
        calls.lock = memorySystemLock;
    if (!calls.unlock)
        calls.unlock = memorySystemUnlock;
    return calls;
}

// Locking permission: -1 undecided, else 0 or 1.
std::atomic<int> lockingPermission{-1};
// Admission state; plain values in spirit (a race admits one more request or
// measures once more), atomics so that the races are well defined.
std::atomic<int> admissionLastAnswer{1};
std::atomic<int> admissionMeasureNext{1};
std::atomic<int> admissionUnmeasuredCount{0};

std::atomic<float> budgetBytes{-1.0f};
std::atomic<std::int32_t> outOfMemory{0};

constexpr float kReservedBudget = 68419477504.0f;
constexpr float kFullBudget = 68719476736.0f;
constexpr float kWiredAllowance = 250000000.0f;

// With a negative size the address must be the start of a malloc block, since the allocator is
// asked; its answer can exceed what was requested.
std::size_t memoryRangeSize(void* address, long long size)
{
    if (size < 0)
        return allocatedSize(address);
    return static_cast<std::size_t>(size);
}

} // namespace

// ---- page locking -------------------------------------------------------------------

void setMemoryLockingSystem(const MemoryLockingSystem* system)
{
    {
        std::lock_guard<std::mutex> lock(memorySystemMutex);
        memorySystemCalls = system ? *system : MemoryLockingSystem();
    }
    lockingPermission.store(-1);
    admissionLastAnswer.store(1);
    admissionMeasureNext.store(1);
    admissionUnmeasuredCount.store(0);
}

bool isMemoryLockingAllowed()
{
    int permission = lockingPermission.load();
    if (permission < 0) {
        char name[1024];
        permission = 1;
        // A name that cannot be read leaves locking allowed.
        if (copyProcessName(name, sizeof name) && std::strstr(name, "Tools"))
            permission = 0;
        lockingPermission.store(permission);
    }
    return permission == 1;
}

bool mayLockMoreMemory(long long size)
{
    if (!isMemoryLockingAllowed())
        return false;
    // After a measured yes, ten requests of at most 999,999 bytes pass on that answer and the next
    // one measures. A no closes this path, so each request measures until one is admitted.
    if (admissionLastAnswer.load() && size <= 999999 && !admissionMeasureNext.load()
        && admissionUnmeasuredCount.load() < 10) {
        admissionUnmeasuredCount.fetch_add(1);
        return true;
    }
    admissionUnmeasuredCount.store(0);
    admissionMeasureNext.store(0);
    MemoryLockingSystem calls = currentMemorySystem();
    double wiredRaw = 0.0;
    float wired = calls.wiredBytes(&wiredRaw) ? static_cast<float>(wiredRaw) + kWiredAllowance
                                              : 0.0f;
    float physical = static_cast<float>(calls.physicalBytes());
    // With 16,000,000,000 bytes physical and 10,000,000,000 wired, the allowance makes
    // 10,250,000,000: a request of 1,000,000,000 reaches 70.3 percent and is admitted, one of
    // 2,000,000,000 reaches 76.6 and is refused. When the wired size is unknown, the request is
    // weighed alone.
    float percent = (wired + static_cast<float>(size)) * 100.0f / physical;
    bool answer = percent < 75.0f;
    admissionLastAnswer.store(answer ? 1 : 0);
    return answer;
}

void lockSampleMemory(void* address, long long size)
{
    if (!address || !isMemoryLockingAllowed())
        return;
    std::size_t bytes = memoryRangeSize(address, size);
    if (!mayLockMoreMemory(static_cast<long long>(bytes)))
        return;
    if (bytes >= 4) {
        // Touch every page first so that the whole range is present when locked.
        const std::size_t step = pageSize();
        const char* base = static_cast<const char*>(address);
        for (std::size_t offset = 0; offset + 4 <= bytes; offset += step) {
            // The memcpy needs no float alignment, and the volatile store keeps the compiler from
            // dropping the read.
            volatile float touched;
            float value;
            std::memcpy(&value, base + offset, sizeof value);
            touched = value;
            (void)touched;
        }
    }
    // Rounds down to whole four-byte units: 10 bytes lock 8, and fewer than 4 lock nothing.
    std::size_t lockBytes = bytes & ~static_cast<std::size_t>(3);
    if (lockBytes > 0)
        currentMemorySystem().lock(address, lockBytes);
}

// No record is kept of which ranges were admitted, so a refused one is unlocked as well; munlock
// accepts pages that are not locked.
void unlockSampleMemory(void* address, long long size)
{
    if (!address || !isMemoryLockingAllowed())
        return;
    std::size_t bytes = memoryRangeSize(address, size);
    if (bytes > 0)
        currentMemorySystem().unlock(address, bytes);
}

// ---- page-aligned buffers -------------------------------------------------------------

void* allocatePageAligned(std::size_t size, void** raw)
{
    const std::size_t page = pageSize();
    if (raw)
        *raw = nullptr;
    // The sum page + size must not wrap, or malloc would return a block far smaller than the range
    // handed out.
    if (size > SIZE_MAX - page)
        return nullptr;
    void* block = std::malloc(page + size);
    if (!block)
        return nullptr;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    // With 4096-byte pages a block at 10000 gives 14095 / 4096 * 4096 = 12288. At most page - 1
    // bytes are skipped, so size bytes still fit behind the boundary.
    std::uintptr_t aligned = (start + page - 1) / page * page;
    void* data = reinterpret_cast<void*>(aligned);
    if (raw)
        *raw = block;
    lockSampleMemory(data, static_cast<long long>(size));
    return data;
}

// Overwrites the fields without looking at their old content, so an owned buffer has to be
// released before it is allocated again. A negative size leaves raw and data null.
void PageAlignedBuffer::allocate(PageAlignedBuffer* buffer, std::int32_t size, std::int32_t notOwned)
{
    if (!buffer)
        return;
    buffer->size = size;
    buffer->notOwned = notOwned;
    buffer->raw = nullptr;
    buffer->data = size < 0 ? nullptr
                            : allocatePageAligned(static_cast<std::size_t>(size), &buffer->raw);
}

// Call it once per allocate: data stays set afterwards, and a second call would free raw again.
// The unlock comes first, while the range is still ours.
void PageAlignedBuffer::release(PageAlignedBuffer* buffer)
{
    if (!buffer || !buffer->data || buffer->notOwned)
        return;
    unlockSampleMemory(buffer->data, buffer->size);
    std::free(buffer->raw);
}

// ---- the allocator ----------------------------------------------------------------------

void* allocateMemory(std::size_t size)
{
    return std::malloc(size);
}

void freeMemory(void* block)
{
    std::free(block);
}

std::size_t allocatedSize(const void* block)
{
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

std::size_t pageSize()
{
    return platformPageSize();
}

// ---- memory budget and statistics ---------------------------------------------------------

float hostWiredMemoryEstimate(std::size_t* pageSizeOut)
{
    if (pageSizeOut)
        *pageSizeOut = pageSize();
    double wired = 0.0;
    if (!currentMemorySystem().wiredBytes(&wired))
        return 0.0f;
    return static_cast<float>(wired) + kWiredAllowance;
}

float physicalMemoryFloat()
{
    return static_cast<float>(currentMemorySystem().physicalBytes());
}

float memoryBudget()
{
    float budget = budgetBytes.load();
    // The starting value -1 marks a budget that has not been chosen yet.
    if (std::fabs(budget + 1.0f) < 0.001f) {
        budgetBytes.store(kReservedBudget);
        budget = kReservedBudget;
    }
    return budget;
}

void setMemoryBudgetReserve(int flag)
{
    budgetBytes.store(flag ? kReservedBudget : kFullBudget);
}

float memoryUsageFraction(float used, float limit, float* outFree, float* outLimit)
{
    // Without a limit above 0 the cap alone counts, and it grows with the use: at the full budget,
    // 68,719,476,736 bytes used give a fraction of 0.5. With a limit of 1000, 250 used give 750
    // free and 0.25, while 1200 used give 0 free and 1.
    float cap = memoryBudget() + used;
    float effective = limit > 0.0f ? (limit < cap ? limit : cap) : cap;
    if (outFree) {
        float freeBytes = effective - used;
        *outFree = freeBytes > 0.0f ? freeBytes : 0.0f;
    }
    if (outLimit)
        *outLimit = effective;
    if (std::fabs(effective) < 0.001f)
        return 0.0f;
    float fraction = used / effective;
    if (fraction < 0.0f)
        return 0.0f;
    if (fraction > 1.0f)
        return 1.0f;
    return fraction;
}

int outOfMemoryFlag()
{
    return outOfMemory.load();
}

void setOutOfMemoryFlag(int value)
{
    outOfMemory.store(value);
}

// ---- files, sleeping, process -------------------------------------------------------------

void sleepMicroseconds(long long microseconds)
{
    if (microseconds <= 0)
        return;
    struct timespec wanted;
    wanted.tv_sec = static_cast<time_t>(microseconds / 1000000);
    wanted.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
    // An interrupted nanosleep writes the remaining time back into wanted, so the loop sleeps only
    // the rest; other errors end it.
    while (nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}

FILE* openFile(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

void deleteFile(const char* path)
{
    if (path)
        unlink(path);
}

int removeFolder(const char* path)
{
    return path ? rmdir(path) : -1;
}

void hostProcessName(SimpleString& out)
{
    char name[1024];
    if (copyProcessName(name, sizeof name))
        out.assign(name);
    else
        out.assign("");
}
