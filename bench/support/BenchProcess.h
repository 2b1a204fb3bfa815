#pragma once
// What the product's benchmarks share about their process: a data folder of
// its own — a fresh temporary folder holding the factory files an installer
// puts there, with XDG_DATA_HOME pointing at it, removed when the process
// exits (the benchmarks never touch the user's own) — and its resident size.
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <cstdlib>
#include <mutex>
#include <stdlib.h>
#include <string>
#include <vector>

namespace benchdata {

// Makes "<TMPDIR>/brastel-<name>-XXXXXX" and fills it with tools/install-data
// from `bundle`; `toolsFolder` is the checkout's tools folder. Aborts when it
// cannot: every figure after it would measure a broken set-up.
inline std::string factoryDataFolder(const char* name, const std::string& bundle, const std::string& toolsFolder)
{
    static std::mutex lock;
    static std::vector<std::string>* made = nullptr;
    const char* tmp = std::getenv("TMPDIR");
    char folder[512];
    std::snprintf(folder, sizeof folder, "%s/brastel-%s-XXXXXX", tmp && *tmp ? tmp : "/tmp", name);
    if (!mkdtemp(folder))
        std::abort();
    setenv("XDG_DATA_HOME", folder, 1);
    if (std::system(("bash '" + toolsFolder + "/install-data' '" + bundle + "' >/dev/null").c_str()) != 0)
        std::abort();
    std::lock_guard<std::mutex> guard(lock);
    if (!made) {
        made = new std::vector<std::string>;
        std::atexit([] {
            // The thread pool's own exit handler may run after this one and log a
            // line, which would make the maker's folder again in a removed data
            // folder: point the data home where nothing can be made first.
            setenv("XDG_DATA_HOME", "/proc/brastel-bench-gone", 1);
            for (const std::string& f : *made)
                std::system(("rm -rf '" + f + "'").c_str());
        });
    }
    made->push_back(folder);
    return folder;
}

// The tools folder beside a script of it (the benchmarks know the demo script's path).
inline std::string toolsFolderOf(const std::string& script) { return script.substr(0, script.rfind('/')); }

// The process's resident size now, in megabytes.
inline double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

} // namespace benchdata
