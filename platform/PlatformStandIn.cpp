/*
 * Answers platform questions on Linux (folders, process name, memory, kernel version, thread
 * identity) and routes alerts, cursors, file drags, URLs and reachability through replaceable
 * hooks. The hooks live in one shared structure guarded by one mutex; setters write it under the
 * lock, and the acting functions copy what they need, unlock, then call the hook or fall back to a
 * default. Thread identity stays outside that lock: it rests on an atomic marked id and per-thread
 * caches that a forked child resets.
 */
#include "PlatformStandIn.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex& standInMutex()
{
    static std::mutex m;
    return m;
}

// An empty hook means the built-in behaviour applies, and an empty processNameOverride means the
// kernel's name is used.
struct StandInHooks {
    PlatformAlertHandler alert;
    int defaultAlertAnswer = 0;
    PlatformCursorHook cursor;
    PlatformFileDragHook fileDrag;
    PlatformScreenFileDrag screenFileDrag = nullptr;
    PlatformUrlOpener urlOpener;
    PlatformReachabilityProbe reachability;
    std::string processNameOverride;
};

// Callers hold standInMutex() for as long as they use the returned reference. Being a
// function-local static, the structure is built on first use, so setters also work during static
// initialization elsewhere.
StandInHooks& standInHooks()
{
    static StandInHooks hooks;
    return hooks;
}

// Zero means that no thread has been marked; kernel thread ids are positive.
std::atomic<std::int64_t> standInMainThreadId{0};

// An unset variable and an empty one both come back as an empty string, so callers need a single
// test before falling back.
std::string standInEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

std::string standInStripFinalSlash(std::string path)
{
    // The size test keeps the root folder intact: "/tmp//" becomes "/tmp", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// $HOME first (so that a test's sandbox holds), then the password database.
std::string standInHomeFolder()
{
    std::string home = standInEnv("HOME");
    if (!home.empty())
        return standInStripFinalSlash(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // The entry's strings point into the local buffer, so pw_dir has to be copied into a
    // std::string before returning.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found
        && found->pw_dir && *found->pw_dir)
        return standInStripFinalSlash(found->pw_dir);
    return std::string();
}

std::string standInKernelProcessName()
{
    std::string name;
    if (FILE* f = std::fopen("/proc/self/comm", "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, f)) {
            name = buffer;
            // The kernel ends the name with a newline, which would otherwise become part of the
            // result.
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
        }
        std::fclose(f);
    }
    if (name.empty() && program_invocation_short_name)
        name = program_invocation_short_name;
    return name;
}

bool standInFindExecutable(const char* tool)
{
    std::string path = standInEnv("PATH");
    if (path.empty())
        path = "/usr/bin:/bin";
    std::size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) start goes 0, 9, 14: the last entry has no colon, so end
    // becomes 13 and the next start passes the size and ends the loop. Empty entries are skipped
    // rather than read as the current folder.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool standInDefaultUrlOpener(const char* url)
{
    if (!standInFindExecutable("xdg-open"))
        return false;
    char tool[] = "xdg-open";
    // The argument array takes non-const pointers, hence the writable copies of both strings. No
    // shell is involved, so the address arrives as a single argument whatever characters it holds.
    std::string copy(url);
    char* argv[] = {tool, copy.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open hands the address to the desktop and exits; do not leave a zombie.
    int status = 0;
    // A signal can interrupt the wait before the child has exited; EINTR therefore means wait
    // again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int standInDefaultAlert(const char* title, const char* text, const char* const* buttons,
                        int buttonCount, int answer)
{
    std::fprintf(stderr, "[alert] %s: %s", title ? title : "", text ? text : "");
    for (int i = 0; i < buttonCount; ++i)
        std::fprintf(stderr, "%s%s", i == 0 ? " [" : " / ", buttons[i] ? buttons[i] : "");
    std::fprintf(stderr, "%s\n", buttonCount > 0 ? "]" : "");
    // The configured answer counts only if it names an existing button. With two buttons, 0 and 1
    // pass and 2 gives -1; with no buttons even the default 0 gives -1.
    if (answer < 0 || answer >= buttonCount)
        return -1;
    return answer;
}

} // namespace

// ---- folders --------------------------------------------------------------

std::string platformTemporaryFolder()
{
    std::string tmp = standInEnv("TMPDIR");
    return tmp.empty() ? std::string("/tmp") : standInStripFinalSlash(tmp);
}

std::string platformCachesFolder()
{
    std::string caches = standInEnv("XDG_CACHE_HOME");
    if (!caches.empty())
        return standInStripFinalSlash(caches);
    std::string home = standInHomeFolder();
    return home.empty() ? std::string() : home + "/.cache";
}

std::string platformApplicationSupportFolder()
{
    std::string data = standInEnv("XDG_DATA_HOME");
    if (!data.empty())
        return standInStripFinalSlash(data);
    std::string home = standInHomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

// ---- process and machine --------------------------------------------------

std::string platformProcessName()
{
    {
        // The override is copied into the return value while the lock is held. The inner scope
        // releases the lock before the slower read from /proc.
        std::lock_guard<std::mutex> lock(standInMutex());
        if (!standInHooks().processNameOverride.empty())
            return standInHooks().processNameOverride;
    }
    return standInKernelProcessName();
}

void platformSetProcessNameOverride(const std::string& name)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().processNameOverride = name;
}

std::uint64_t platformPhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    // Both factors are widened before multiplying, so the product is 64-bit even where long has 32
    // bits.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::size_t platformPageSize()
{
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

bool platformSystemVersion(int* major, int* minor, int* patch)
{
    struct utsname names;
    if (uname(&names) != 0)
        return false;
    int values[3] = {0, 0, 0};
    const char* p = names.release;
    // Reads up to three dot-separated numbers and stops at the first other character:
    // "6.8.0-45-generic" gives 6, 8, 0, and "5.15-x" gives 5, 15 with the patch left at 0. Only a
    // release that does not begin with a digit is a failure.
    for (int i = 0; i < 3; ++i) {
        if (*p < '0' || *p > '9') {
            if (i == 0)
                return false;
            break;
        }
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        values[i] = static_cast<int>(v);
        p = end;
        if (*p != '.')
            break;
        ++p;
    }
    if (major)
        *major = values[0];
    if (minor)
        *minor = values[1];
    if (patch)
        *patch = values[2];
    return true;
}

void platformMarkMainThread()
{
    standInMainThreadId.store(platformCurrentThreadId());
}

namespace {
// A thread's id never changes, so it is asked of the kernel once per thread; the
// child of a fork asks again (its one thread has a new id).
thread_local std::int64_t cachedThreadId = 0;
// -1 means not yet determined, 0 no, 1 yes.
thread_local int cachedIsInitialThread = -1;

// Runs in the child after a fork, on its only thread, so clearing that thread's own caches is
// enough.
void forgetThreadIdentity()
{
    cachedThreadId = 0;
    cachedIsInitialThread = -1;
}
} // namespace

namespace {
// A depth rather than a flag, so begin and end pairs can nest. It is per thread: one thread
// standing in for the main thread does not affect the answer on another.
thread_local int mainThreadStandInDepth = 0;
} // namespace

void platformBeginMainThreadStandIn() { ++mainThreadStandInDepth; }
void platformEndMainThreadStandIn()
{
    if (mainThreadStandInDepth > 0)
        --mainThreadStandInDepth;
}

bool platformIsMainThread()
{
    if (mainThreadStandInDepth > 0)
        return true;
    std::int64_t marked = standInMainThreadId.load();
    std::int64_t self = platformCurrentThreadId();
    if (marked != 0)
        return self == marked;
    // On Linux the initial thread's id equals the process id, which identifies it without any
    // earlier marking.
    if (cachedIsInitialThread < 0)
        cachedIsInitialThread = self == static_cast<std::int64_t>(getpid()) ? 1 : 0;
    return cachedIsInitialThread == 1;
}

std::int64_t platformCurrentThreadId()
{
    if (cachedThreadId == 0) {
        // The static initializer registers the fork handler once per process, however many threads
        // get here, and before the first id is cached. Without the handler a forked child would
        // keep reporting its parent's thread id.
        static const int forkHandler = pthread_atfork(nullptr, nullptr, forgetThreadIdentity);
        (void)forkHandler;
        cachedThreadId = static_cast<std::int64_t>(syscall(SYS_gettid));
    }
    return cachedThreadId;
}

// ---- memory statistics ----------------------------------------------------

bool platformWiredMemoryBytes(double* bytes)
{
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return false;
    char line[256];
    // -1 marks a line that was not found, because 0 kB is a valid reading. Mlocked is preferred
    // below, and Unevictable serves only when Mlocked is absent.
    long long mlocked = -1;
    long long unevictable = -1;
    while (std::fgets(line, sizeof line, f)) {
        long long kb = 0;
        if (std::sscanf(line, "Mlocked: %lld kB", &kb) == 1)
            mlocked = kb;
        else if (std::sscanf(line, "Unevictable: %lld kB", &kb) == 1)
            unevictable = kb;
    }
    std::fclose(f);
    long long kb = mlocked >= 0 ? mlocked : unevictable;
    if (kb < 0)
        return false;
    // The kernel's kB here are units of 1024 bytes, so 3 kB is reported as 3072.
    if (bytes)
        *bytes = static_cast<double>(kb) * 1024.0;
    return true;
}

// ---- alert panels ---------------------------------------------------------

void platformSetAlertHandler(PlatformAlertHandler handler)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().alert = std::move(handler);
}

void platformSetDefaultAlertAnswer(int buttonIndex)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().defaultAlertAnswer = buttonIndex;
}

int platformRunAlert(const char* title, const char* text, const char* const* buttons,
                     int buttonCount)
{
    PlatformAlertHandler handler;
    int answer = 0;
    {
        // The handler is copied so that it runs without the lock. The mutex is not recursive, so a
        // handler that called one of the setters would otherwise deadlock; the copy also stays
        // valid if another thread replaces the handler meanwhile.
        std::lock_guard<std::mutex> lock(standInMutex());
        handler = standInHooks().alert;
        answer = standInHooks().defaultAlertAnswer;
    }
    if (handler)
        return handler(title, text, buttons, buttonCount);
    return standInDefaultAlert(title, text, buttons, buttonCount, answer);
}

// ---- cursors and file drags -------------------------------------------------

void platformSetCursorHook(PlatformCursorHook hook)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().cursor = std::move(hook);
}

void platformSetCursor(PlatformCursor cursor)
{
    PlatformCursorHook hook;
    {
        std::lock_guard<std::mutex> lock(standInMutex());
        hook = standInHooks().cursor;
    }
    if (hook)
        hook(cursor);
}

void platformSetFileDragHook(PlatformFileDragHook hook)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().fileDrag = std::move(hook);
}

void platformSetScreenFileDrag(PlatformScreenFileDrag drag)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().screenFileDrag = drag;
}

bool platformStartFileDrag(const char* path, void* view, void* event)
{
    PlatformFileDragHook hook;
    PlatformScreenFileDrag screen = nullptr;
    {
        std::lock_guard<std::mutex> lock(standInMutex());
        hook = standInHooks().fileDrag;
        screen = standInHooks().screenFileDrag;
    }
    // The hook takes precedence and its result is final: even when it returns false, the screen
    // drag is not tried.
    if (hook)
        return hook(path, view, event);
    return screen ? screen(path, view, event) : false;
}

// ---- addresses and the network ----------------------------------------------

void platformSetUrlOpener(PlatformUrlOpener opener)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().urlOpener = std::move(opener);
}

bool platformOpenUrl(const char* url)
{
    if (!url || !*url)
        return false;
    PlatformUrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(standInMutex());
        opener = standInHooks().urlOpener;
    }
    // An installed opener replaces xdg-open completely; its failure does not lead to a second
    // attempt.
    return opener ? opener(url) : standInDefaultUrlOpener(url);
}

void platformSetReachabilityProbe(PlatformReachabilityProbe probe)
{
    std::lock_guard<std::mutex> lock(standInMutex());
    standInHooks().reachability = std::move(probe);
}

bool platformIsInternetReachable()
{
    PlatformReachabilityProbe probe;
    {
        std::lock_guard<std::mutex> lock(standInMutex());
        probe = standInHooks().reachability;
    }
    // Without a probe the answer is false, as no network check is made here.
    return probe ? probe() : false;
}
