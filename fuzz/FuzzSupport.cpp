#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace brastel::fuzz {

namespace {

std::string& sandboxFolder()
{
    static std::string folder;
    return folder;
}

void removeSandbox()
{
    const std::string& folder = sandboxFolder();
    if (folder.empty() || std::getenv("BRASTEL_KEEP_SANDBOX"))
        return;
    std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "fuzz: could not remove %s\n", folder.c_str());
}

} // namespace

const std::string& sandbox() { return sandboxFolder(); }

const char* inputFile(const uint8_t* data, size_t size, const char* extension)
{
    static std::map<std::string, std::string> paths;
    std::string& path = paths[extension];
    if (path.empty())
        path = sandboxFolder() + "/tmp/input" + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
    return path.c_str();
}

bool writeInputTo(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = !size || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

std::string inputText(const uint8_t* data, size_t size)
{
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    return std::string(reinterpret_cast<const char*>(data), length);
}

} // namespace brastel::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/brastel-fuzz-XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    brastel::fuzz::sandboxFolder() = folder;
    for (const char* sub : {"home", "data", "cache", "tmp"}) {
        std::string path = folder + "/" + sub;
        if (mkdir(path.c_str(), 0700) != 0) {
            std::perror(path.c_str());
            std::abort();
        }
    }
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    std::atexit(brastel::fuzz::removeSandbox);
    return 0;
}
