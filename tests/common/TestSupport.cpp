#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace brastel::test {

namespace detail {
thread_local std::size_t allocationCount = 0;
thread_local int countingDepth = 0;
thread_local std::size_t failCountdown = 0;
thread_local bool failFired = false;
thread_local long liveBlocks = 0;
thread_local bool trackingBlocks = false;
thread_local std::size_t heapAllocationCount = 0;
thread_local std::size_t largestHeapBlock = 0;
bool heapHookInstalled = false;
std::string& sandbox() { static std::string dir; return dir; }
}

const std::string& sandboxDir() { return detail::sandbox(); }

std::string makeTempDir(const std::string& hint)
{
    static std::atomic<int> counter{0};
    std::string path = sandboxDir() + "/" + hint + "-" + std::to_string(counter++);
    std::string tmpl = path + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return std::string();
    return tmpl;
}

int runCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = text;
    if (status == -1)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const std::string& tool)
{
    return runCommand("command -v '" + tool + "' >/dev/null 2>&1") == 0;
}

std::string systemPython()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string ownExecutable()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    buffer[n] = 0;
    return buffer;
}

std::string sourcePath(const std::string& relative)
{
    return std::string(BRASTEL_SOURCE_DIR) + "/" + relative;
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<double> numbersInList(const std::string& json)
{
    std::vector<double> out;
    std::string text = json;
    for (char& c : text)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream in(text);
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

bool writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

AllocationCounter::AllocationCounter()
    : start_(detail::allocationCount), heapStart_(detail::heapAllocationCount), outerLargest_(detail::largestHeapBlock)
{
    detail::largestHeapBlock = 0;
    ++detail::countingDepth;
}
AllocationCounter::~AllocationCounter()
{
    --detail::countingDepth;
    detail::largestHeapBlock = std::max(detail::largestHeapBlock, outerLargest_);
}
AllocationFailure::AllocationFailure(std::size_t n) : start_(detail::liveBlocks)
{
    detail::failCountdown = n;
    detail::failFired = false;
    detail::trackingBlocks = true;
}
AllocationFailure::~AllocationFailure()
{
    detail::failCountdown = 0;
    detail::trackingBlocks = false;
}
bool AllocationFailure::fired() const { return detail::failFired; }
long AllocationFailure::liveBlocks() const { return detail::liveBlocks - start_; }
std::size_t AllocationCounter::count() const { return detail::allocationCount - start_; }
std::size_t AllocationCounter::heapAllocations() const
{
    return detail::heapHookInstalled ? detail::heapAllocationCount - heapStart_ : count();
}
std::size_t AllocationCounter::largestHeapBlock() const { return detail::largestHeapBlock; }
bool AllocationCounter::seesHeapBlocks() { return detail::heapHookInstalled; }

} // namespace brastel::test
