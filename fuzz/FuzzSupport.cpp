#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace brastel::fuzz {

namespace {

std::string& sandboxFolder()
{
    static std::string folder;
    return folder;
}

// The folder of shallowInputFile, when it made one. (Made at its first call,
// after removeSandbox was registered, so kept from the destructors that run
// at exit before it.)
std::string& shallowFolder()
{
    static std::string* folder = new std::string;
    return *folder;
}

void removeSandbox()
{
    if (std::getenv("BRASTEL_KEEP_SANDBOX"))
        return;
    for (const std::string* folder : {&sandboxFolder(), &shallowFolder()}) {
        if (folder->empty())
            continue;
        // The shallow inputs lie beside their folder and share its name.
        std::string command = "rm -rf '" + *folder + "' '" + *folder + "'-input*";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "fuzz: could not remove %s\n", folder->c_str());
    }
}

// Writes the input to PREFIXinputEXTENSION, aborting when it cannot; the
// path returned stays valid for the run.
const char* writeInputFileAt(const std::string& prefix, const uint8_t* data, size_t size, const char* extension)
{
    static std::set<std::string> paths;
    const std::string& path = *paths.insert(prefix + "input" + extension).first;
    if (!writeInputTo(path, data, size)) {
        std::perror(path.c_str());
        std::abort();
    }
    return path.c_str();
}

} // namespace

const std::string& sandbox() { return sandboxFolder(); }

const char* inputFile(const uint8_t* data, size_t size, const char* extension)
{
    return writeInputFileAt(sandboxFolder() + "/tmp/", data, size, extension);
}

const std::string& shallowSandbox()
{
    static const std::string& folder = []() -> const std::string& {
        std::string pattern = "/tmp/brastel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return *new std::string(sandboxFolder() + "/tmp");
        shallowFolder() = pattern;
        return shallowFolder();
    }();
    return folder;
}

const char* shallowInputFile(const uint8_t* data, size_t size, const char* extension)
{
    // Beside the folder rather than in it: one folder fewer above the file
    // for the readers' looks to walk.
    return writeInputFileAt(shallowSandbox() + "-", data, size, extension);
}

bool writeInputTo(const std::string& path, const uint8_t* data, size_t size)
{
    // Written over and then cut to the input's length rather than emptied
    // first: a file emptied and written again is flushed to the disk at its
    // close (the file system's guard for programs that replace a file that
    // way), which cost about as much as a small input's whole run.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const bool whole = written == size && ::ftruncate(fd, off_t(size)) == 0;
    return ::close(fd) == 0 && whole;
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
