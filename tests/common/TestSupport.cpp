#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

bool eventually(const std::function<bool()>& done, const std::function<void()>& step, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            if (done())
                return true;
            // Said, as a caller may go on without the condition: a wait that never
            // ends well only costs its whole time, which the log then shows.
            const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::fprintf(stderr, "eventually: the condition did not hold within %g s%s%s\n", seconds,
                         test ? " in " : "", test ? (std::string(test->test_suite_name()) + "." + test->name()).c_str() : "");
            return false;
        }
        step();
    }
    return true;
}

void makeFolders(const std::string& path)
{
    std::string built;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        built = path.substr(0, slash);
        if (!built.empty())
            ::mkdir(built.c_str(), 0700);
        start = slash + 1;
    }
}

std::string makeTempDir(const std::string& hint)
{
    static std::atomic<int> counter{0};
    std::string path = sandboxDir() + "/" + hint + "-" + std::to_string(counter++);
    std::string tmpl = path + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return std::string();
    return tmpl;
}

namespace {

// One python3 interpreter kept for the test process (tests/common/
// python_server.py): the tests' measures start numpy and scipy thousands of
// times otherwise, which took more time than the renders they measure.
//
// It ends with the test process: at the process's exit it is told to go (its
// link closed) and then ended and reaped, also when a script it runs has not
// returned; and the server itself leaves when its parent is gone without an
// exit of its own (a test process killed at its time limit).
class PythonServer {
public:
    static PythonServer& instance()
    {
        static PythonServer* server = new PythonServer;  // lives to the process's end
        return *server;
    }

    // False: the command is not one the server runs (or the server is gone);
    // the caller runs it through the shell.
    bool run(const std::string& command, std::string* output, int* status)
    {
        if (command.compare(0, 17, "/usr/bin/python3 ") != 0 || std::getenv("BRASTEL_NO_PYTHON_SERVER"))
            return false;
        // A second command while one runs (a test's client thread beside its
        // main thread) goes to the shell: the two may wait on each other.
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        if (!started_) {
            started_ = true;
            start();
        }
        if (link_ < 0)
            return false;
        char folder[4096];
        if (!getcwd(folder, sizeof folder))
            return false;
        std::string payload = std::string(folder) + '\0' + command;
        for (char** e = environ; *e; ++e)
            payload += '\0' + std::string(*e);
        const std::string request = std::to_string(payload.size()) + "\n" + payload;
        std::string header;
        if (!sendAll(request) || !readLine(header)) {
            stop();
            return false;
        }
        if (header == "F")
            return false;
        long code = 0;
        size_t length = 0;
        if (std::sscanf(header.c_str(), "%ld %zu", &code, &length) != 2) {
            stop();
            return false;
        }
        std::string text;
        if (!readBytes(length, text)) {
            stop();
            return false;
        }
        if (output)
            *output = text;
        *status = int(code);
        return true;
    }

private:
    void start()
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 100);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string script = sourcePath("tests/common/python_server.py");
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), nullptr};
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        if (failed != 0) {
            close(pair[0]);
            return;
        }
        link_ = pair[0];
        pid_ = pid;
        owner_ = getpid();
        std::atexit([] { instance().end(); });
    }
    void stop()
    {
        if (link_ >= 0)
            close(link_);
        link_ = -1;
    }
    // Closes the link (the server's own signal to leave), then ends the server
    // if it has not left within a few seconds, and reaps it. Only the process
    // that started it: a forked copy of the test process leaves it alone.
    void end()
    {
        if (pid_ <= 0 || getpid() != owner_)
            return;
        stop();
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = -1;
                return;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool sendAll(const std::string& data)
    {
        for (size_t done = 0; done < data.size();) {
            const ssize_t n = send(link_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    bool readLine(std::string& line)
    {
        line.clear();
        for (char c; ;) {
            if (recv(link_, &c, 1, 0) != 1)
                return false;
            if (c == '\n')
                return true;
            line += c;
        }
    }
    bool readBytes(size_t length, std::string& text)
    {
        text.resize(length);
        for (size_t done = 0; done < length;) {
            const ssize_t n = recv(link_, &text[done], length - done, 0);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    std::mutex mutex_;
    bool started_ = false;
    int link_ = -1;
    pid_t pid_ = -1;
    pid_t owner_ = -1;
};

} // namespace

int runCommand(const std::string& command, std::string* output)
{
    int served = 0;
    if (PythonServer::instance().run(command, output, &served))
        return served;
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

bool installFactoryDataOf(const std::string& module, std::string* said)
{
    const size_t contents = module.rfind("/Contents/");
    const std::string bundle = contents == std::string::npos ? module : module.substr(0, contents);
    std::string out;
    const bool done = runCommand("bash '" + sourcePath("tools/install-data") + "' '" + bundle + "' 2>&1", &out) == 0;
    if (said)
        *said = out;
    return done;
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
