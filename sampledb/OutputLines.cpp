/*
 * Passes lines to one process-wide sink, or to standard output, flushed after each line, when none
 * is installed.
 */
#include "OutputLines.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<OutputLineSink> installedSink{nullptr};
}

void setOutputLineSink(OutputLineSink sink)
{
    installedSink.store(sink);
}

void writeOutputLine(const char* line)
{
    // Loaded once, so the pointer tested is the one called even if another thread swaps it.
    if (OutputLineSink sink = installedSink.load()) {
        sink(line ? line : "");
        return;
    }
    std::printf("%s\n", line ? line : "");
    std::fflush(stdout);
}
