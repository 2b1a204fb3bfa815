#pragma once
// Runs an outside program with an argument vector, never through a shell, so
// that file names reach it byte for byte whatever characters they hold. The
// caller waits for it (main thread or a command-line tool, never the audio
// thread); a program that outlives the timeout is killed.
#include <string>
#include <vector>

struct ProcessResult {
    bool started = false;   // false: the program could not be started (errno text in error)
    bool timedOut = false;  // killed after the timeout
    int exitCode = -1;      // the program's exit status; -1 when it died by a signal or never ran
    std::string error;
};

// program is the file to run (no search of PATH); arguments follow it as
// argv[1], argv[2], ... The child's standard input is /dev/null.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         double timeoutSeconds);
