#pragma once
// The diagnostics log: time-stamped lines written through one printf-style call.
//
// The log is off unless the file "DiagnosticsEnabled.txt" lies in the maker's
// folder when the process first logs; then every line is appended to
// "QuillmontLogFile.txt" in the same folder as
//     "<delta> / <total> usec - <text>\n"
// (microseconds since the previous line and since the log started, with
// thousands separators) and flushed at once. While the log is off a call costs
// one flag test. Any thread may log at any time.

// Writes one line when the log is on; the formatted text is cut to 1023 bytes.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The once-per-process check for the switch file; after the first call it only
// answers whether the log is on. logMessage calls it with "QuillmontLogFile".
bool openDiagnosticsLog(const char* logName);

// Empties the log file while the log is on; the log turns off when the file
// cannot be reopened.
void truncateDiagnosticsLog();

// Sets a process-wide flag (1 when value > 0, else 0). Nothing reads it.
void setLogFlag(int value);
int logFlag();

// The short timing test written into the log once, right after it is switched on.
void runPerformanceTest();
