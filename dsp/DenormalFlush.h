#pragma once
// Flush-to-zero and denormals-are-zero for the length of a scope. The audio
// entry points (the render of a part, the effect processors) hold one while
// they run, so that signals decaying into the subnormal range cost no more
// than any other value; the thread's previous mode comes back at the end.
class ScopedDenormalFlush {
public:
    ScopedDenormalFlush();
    ~ScopedDenormalFlush();
    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

    // True when the calling thread flushes subnormal results and inputs now.
    static bool isActive();

private:
    unsigned long long saved_;
};
