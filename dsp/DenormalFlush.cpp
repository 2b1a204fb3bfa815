/*
 * Switches the thread's floating-point control register to flushing on construction and puts the
 * saved value back on destruction. Each platform branch supplies the same four helpers, so the
 * class itself has no platform code; on other processors they do nothing and isActive stays false.
 */
#include "DenormalFlush.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

namespace {
// MXCSR: flush to zero (bit 15) and denormals are zero (bit 6).
constexpr unsigned kFlushBits = 0x8040u;
unsigned long long readMode() { return _mm_getcsr(); }
void writeMode(unsigned long long mode) { _mm_setcsr(static_cast<unsigned>(mode)); }
unsigned long long withFlush(unsigned long long mode) { return mode | kFlushBits; }
// Both bits must be set, so a thread with only one of them still gets the other.
bool flushes(unsigned long long mode) { return (mode & kFlushBits) == kFlushBits; }
} // namespace

#elif defined(__aarch64__)

namespace {
// FPCR: flush to zero (bit 24) covers results and inputs.
constexpr unsigned long long kFlushBits = 1ull << 24;
unsigned long long readMode()
{
    unsigned long long mode;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(mode));
    return mode;
}
void writeMode(unsigned long long mode) { __asm__ __volatile__("msr fpcr, %0" : : "r"(mode)); }
unsigned long long withFlush(unsigned long long mode) { return mode | kFlushBits; }
bool flushes(unsigned long long mode) { return (mode & kFlushBits) != 0; }
} // namespace

#else

namespace {
unsigned long long readMode() { return 0; }
void writeMode(unsigned long long) {}
unsigned long long withFlush(unsigned long long mode) { return mode; }
bool flushes(unsigned long long) { return false; }
} // namespace

#endif

ScopedDenormalFlush::ScopedDenormalFlush() : saved_(readMode())
{
    if (!flushes(saved_))
        writeMode(withFlush(saved_));
}

// Nested scopes must end in reverse order; an inner one that found flushing on normally has
// nothing to restore.
ScopedDenormalFlush::~ScopedDenormalFlush()
{
    if (readMode() != saved_)
        writeMode(saved_);
}

bool ScopedDenormalFlush::isActive()
{
    return flushes(readMode());
}
