#pragma once
// The pieces of the main window's idle cycle that read texts and files: the
// progress notice's text, the memory display's text, the settings page's
// diagnostics line and the path a standalone host leaves for a quick share.
#include <cstdint>

class SimpleString;

namespace idlecycle {

// A progress notice: a number, optionally followed by the letter R (a preview
// is ready). A text that holds no number gives 0.
struct ProgressText {
    int value = 0;
    bool previewReady = false;
};
ProgressText parseProgressText(const char* text);

// "Memory used %s mb", or "Memory used %s mb (avail. %s)" when available is not
// 0; the numbers are the byte counts in whole mebibytes with thousands
// separators.
void formatMemoryText(std::uint64_t usedBytes, std::uint64_t availableBytes, SimpleString& out);

// The nine figures of the diagnostics line, in the line's order.
struct DiagnosticsFigures {
    int waitingJobs = 0;
    int threadCount = 0;
    int runningJobs = 0;
    std::int32_t firstCounter = 0;
    std::int64_t spareCounter = 0;
    std::int64_t secondCounter = 0;
    std::int64_t secondSpareCounter = 0;
    long long streamingBytes = 0;
    int underruns = 0;
};
// "%d/%d(%d) %d(%ld)/%s  %.0f/%.0f %d"; negative spare counters and byte
// counts show as 0.
void formatDiagnosticsLine(const DiagnosticsFigures& figures, SimpleString& out);

// The file a standalone host leaves in the temporary folder.
constexpr const char* kStandaloneHostFile = "sps_temp_path.txt";
constexpr int kStandaloneHostPathBytes = 1023;

// Reads the standalone host's path from `folder`/sps_temp_path.txt: at most
// 1023 bytes. Refused (false) unless the folder is a real folder of the
// current user that no one else may enter (mode 0700 or narrower), and the
// file a regular file opened without following a link. False also for an
// empty or unreadable file.
bool readStandaloneHostPath(const char* folder, SimpleString& out);

} // namespace idlecycle
