#pragma once
// Temporary folders of the sample-database benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace benchfolders {

// A new folder under $TMPDIR (or /tmp) whose name holds the hint.
inline std::string makeTempFolder(const std::string& hint)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brastel-" + hint + "-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        std::abort();
    return pattern;
}

inline void removeTree(const std::string& folder)
{
    std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

} // namespace benchfolders
