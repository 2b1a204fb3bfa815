#include "AudioLogQueue.h"

#include "BoundedQueue.h"
#include "DiagnosticsLog.h"

namespace audiolog {

namespace {

// Built at load time, so that no post ever runs a first-use guard.
BoundedQueue<const char*, kCapacity> gRing;

void writeToLog(const char* text) {
    logMessage("%s", text);
}

} // namespace

bool post(const char* constantText) {
    return constantText && gRing.push(constantText);
}

int drain(void (*writer)(const char* text)) {
    if (!writer)
        writer = writeToLog;
    int count = 0;
    for (const char* text = nullptr; gRing.pop(text); ++count)
        writer(text);
    return count;
}

int64_t droppedCount() {
    return gRing.dropped();
}

} // namespace audiolog
