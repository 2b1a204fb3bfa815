/*
 * Appends timed lines to a log file that is opened at most once per process, and only if a switch
 * file is present. The first call to reach openDiagnosticsLog does the check under checkLock,
 * publishes the outcome through switchSought and, if the log came on, runs the timing test; later
 * calls read just the atomics. logMessage formats its text without a lock, then takes writeLock to
 * compute the times and write the line. truncateDiagnosticsLog shares that lock, so the file is
 * never closed in the middle of a write.
 */
#include "DiagnosticsLog.h"

#include "DiskQueries.h"
#include "NoteNames.h"
#include "SimpleString.h"
#include "Timers.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct DiagnosticsLogState {
    std::mutex checkLock;            // held while the switch file is looked for
    std::mutex writeLock;            // keeps lines whole and the file open while written
    std::atomic<bool> switchSought{false};
    std::atomic<bool> enabled{false};
    // Read and written only under checkLock.
    bool performanceTestDone = false;
    FILE* logFile = nullptr;
    std::string logPath;
    // Set during the check and not changed afterwards; truncating the log does not restart the
    // clock.
    std::chrono::steady_clock::time_point start;
    int64_t previousMicros = 0;      // guarded by writeLock
};

DiagnosticsLogState& diagnosticsLogState()
{
    static DiagnosticsLogState* state = new DiagnosticsLogState; // lives to the very end
    return *state;
}

// Set while this thread runs the check, so that anything logged from inside it
// (the folder queries) does not try to take the check lock again.
thread_local bool diagnosticsCheckRunning = false;

std::atomic<int> diagnosticsLogFlag{0};

int64_t diagnosticsMicrosSinceStart(DiagnosticsLogState& s)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - s.start)
        .count();
}

// The check itself; runs once, under checkLock.
void diagnosticsCheck(DiagnosticsLogState& s, const char* logName)
{
    // Every early return below leaves the log off for the rest of the process, since the check is
    // not repeated.
    s.enabled = false;
    s.start = std::chrono::steady_clock::now();
    s.previousMicros = 0;
    SimpleString makerFolder;
    applicationSupportPath(makerFolder, "Quillmont", 1);
    if (makerFolder.isEmpty())
        return;
    std::string folder = makerFolder.text();
    SimpleString switchFile((folder + "/DiagnosticsEnabled.txt").c_str());
    if (!pathExists(switchFile))
        return;
    s.logPath = folder + "/" + (logName ? logName : "QuillmontLogFile") + ".txt";
    s.logFile = std::fopen(s.logPath.c_str(), "a+");
    if (!s.logFile)
        return;
    SimpleString stamp;
    currentTimestamp(stamp, 1);
    std::fprintf(s.logFile, "\n\n ==========  %s ===================== \n\n", stamp.text());
    std::fflush(s.logFile);
    // Comes last, so enabled is true only once there is an open file.
    s.enabled = true;
}

} // namespace

bool openDiagnosticsLog(const char* logName)
{
    DiagnosticsLogState& s = diagnosticsLogState();
    // The acquire pairs with the release store below: a thread that sees true here also sees the
    // path, file and start time the check has set.
    if (s.switchSought.load(std::memory_order_acquire))
        return s.enabled.load(std::memory_order_acquire);
    // checkLock is not recursive, so a nested call from the checking thread has to leave before
    // reaching it; its message is dropped.
    if (diagnosticsCheckRunning)
        return false;
    bool runTest = false;
    {
        std::lock_guard<std::mutex> guard(s.checkLock);
        // Another thread may have finished the check while this one waited for the lock.
        if (!s.switchSought.load(std::memory_order_acquire)) {
            diagnosticsCheckRunning = true;
            diagnosticsCheck(s, logName);
            diagnosticsCheckRunning = false;
            if (s.enabled && !s.performanceTestDone) {
                s.performanceTestDone = true;
                runTest = true;
            }
            s.switchSought.store(true, std::memory_order_release);
        }
    }
    // The test logs through logMessage and so comes back into this function. It must wait until
    // switchSought is set, or its calls would try to take checkLock again. A message that triggers
    // the check is written after the test's own lines.
    if (runTest)
        runPerformanceTest();
    return s.enabled.load(std::memory_order_acquire);
}

void logMessage(const char* format, ...)
{
    if (!openDiagnosticsLog("QuillmontLogFile"))
        return;
    char text[1024];
    // A null format still yields a line, with the times and no text.
    text[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args); // cuts at 1023 bytes
        va_end(args);
    }
    DiagnosticsLogState& s = diagnosticsLogState();
    std::lock_guard<std::mutex> guard(s.writeLock);
    // Asked again under the lock, because a truncation may have turned the log off since the first
    // test.
    if (!s.enabled || !s.logFile)
        return;
    // Taking the time inside the lock keeps the totals in the same order as the lines. Lines
    // written at 1500 and 4000 microseconds give the second a delta of 2500; the first line's
    // delta equals its total.
    int64_t now = diagnosticsMicrosSinceStart(s);
    int64_t delta = now - s.previousMicros;
    s.previousMicros = now;
    std::string line = formatThousands(uint64_t(delta > 0 ? delta : 0));
    line += " / ";
    line += formatThousands(uint64_t(now > 0 ? now : 0));
    line += " usec - ";
    line += text;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), s.logFile);
    // Flushing line by line keeps what was logged before a crash from being lost in the stdio
    // buffer.
    std::fflush(s.logFile);
}

void truncateDiagnosticsLog()
{
    DiagnosticsLogState& s = diagnosticsLogState();
    std::lock_guard<std::mutex> guard(s.writeLock);
    // Does not start the check itself, so before the first logged message this does nothing.
    if (!s.enabled || !s.logFile)
        return;
    std::fclose(s.logFile);
    s.logFile = nullptr;
    // Opening with "w" empties the file; it is then reopened for appending, as the check had
    // opened it.
    if (FILE* f = std::fopen(s.logPath.c_str(), "w"))
        std::fclose(f);
    s.logFile = std::fopen(s.logPath.c_str(), "a+");
    if (!s.logFile)
        s.enabled = false;
}

void setLogFlag(int value)
{
    diagnosticsLogFlag = value > 0 ? 1 : 0;
}

int logFlag()
{
    return diagnosticsLogFlag;
}

// Measures by logging: the delta on a line covers the step just before it, along with the cost of
// writing the previous line. With the log off the file operations still run but leave no lines.
void runPerformanceTest()
{
    logMessage("\n\n --- Begin computer performance test -------");
    SimpleString dummyPath;
    temporaryPath(dummyPath, "acewpxppDummyTestFile");
    std::string dummy = dummyPath.text();
    SimpleString missingPath;
    temporaryPath(missingPath, "a25lkcNonExistentTestFile");
    // Remembers whether the dummy file was made here, so that the cleanup at the end removes it
    // only in that case.
    bool created = false;
    if (FILE* f = std::fopen(dummy.c_str(), "w")) {
        created = true;
        logMessage("After file creation;");
        char bytes[1024];
        for (int i = 0; i < 1024; ++i)
            bytes[i] = char('a' + i % 26);
        std::fwrite(bytes, 1, sizeof bytes, f);
        logMessage("After write");
        std::fclose(f);
    } else {
        logMessage("Cannot create dummy file %s ", dummy.c_str());
    }
    std::string missing = missingPath.text();
    for (int round = 0; round < 10; ++round) {
        logMessage("Before malloc");
        void* block = std::malloc(1024);
        logMessage("After malloc");
        std::free(block);
        logMessage("After free");
        if (FILE* f = std::fopen(dummy.c_str(), "r")) {
            logMessage("After open (for read) an existing file ");
            char bytes[1024];
            size_t got = std::fread(bytes, 1, sizeof bytes, f);
            (void)got;
            logMessage("After read");
            std::fclose(f);
            logMessage("After close");
            struct stat st;
            ::stat(dummy.c_str(), &st);
            logMessage("After stat");
        } else {
            logMessage("Cannot perform disk IO test: file %s cannot be opened", dummy.c_str());
        }
        // This file is expected not to exist, so the open and the unlink time the failing path.
        FILE* none = std::fopen(missing.c_str(), "r");
        logMessage("After fopen on non-existent file");
        if (none)
            std::fclose(none);
        ::unlink(missing.c_str());
        logMessage("After close and unlink on non-existent file");
    }
    if (created)
        ::unlink(dummy.c_str());
    logMessage("\n\n --- End computer performance test -------");
}
