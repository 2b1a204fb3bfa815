#pragma once
// Helpers shared by every test binary.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace brastel::test {

// The fresh folder that HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR point at
// while this test binary runs; it is removed when the binary ends.
const std::string& sandboxDir();

// A new, empty folder inside the sandbox. `hint` becomes part of its name.
std::string makeTempDir(const std::string& hint = "t");

// Makes the folder and every missing folder above it (mode 0700).
void makeFolders(const std::string& path);

// Runs `command` through /bin/sh. Returns its exit status (or -1); standard
// output goes to *output when given.
int runCommand(const std::string& command, std::string* output = nullptr);

// True when `tool` is an executable on PATH.
bool haveTool(const std::string& tool);

// Debian's interpreter, which has python3-numpy, -scipy and -mido.
std::string systemPython();

// The path of the running test binary (for tests that run a child copy of it).
std::string ownExecutable();

// A path inside the source tree (scripts and small text fixtures).
std::string sourcePath(const std::string& relative);

// Installs the factory files of the module bundle that holds `module` (the
// module's path, or the bundle's) into the data folder, as the installer
// does. False when the installer failed, with its output in *said when given.
bool installFactoryDataOf(const std::string& module, std::string* said = nullptr);

std::string readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::string& bytes);
// The numbers of a JSON list (nested lists flattened), as a script prints them.
std::vector<double> numbersInList(const std::string& json);

// Calls `step` until `done` holds, for as long as a loaded machine may need
// (`seconds` of wall time). Returns `done()` at the end. Tests wait for what
// they mean with it rather than for a count of ticks, which a busy machine
// may not finish the work in.
bool eventually(const std::function<bool()>& done, const std::function<void()>& step,
                double seconds = 120.0);

// Counts the operator new calls made on the calling thread while an instance
// lives. Use it to show that a processing call does not allocate:
//   AllocationCounter counter; process(...); EXPECT_EQ(counter.count(), 0u);
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;
    // Heap allocations of any kind (malloc, calloc, realloc, aligned forms and
    // operator new) on this thread while the counter lives. The sanitizer
    // builds see them through the runtime's allocation hook; elsewhere this
    // falls back to count().
    std::size_t heapAllocations() const;
    // The largest heap block asked for on this thread while the counter
    // lives (0 for none). Only builds with the runtime's allocation hook see
    // heap blocks; elsewhere seesHeapBlocks() is false and this stays 0.
    std::size_t largestHeapBlock() const;
    static bool seesHeapBlocks();
private:
    std::size_t start_;
    std::size_t heapStart_;
    std::size_t outerLargest_;
};

// Makes the n-th operator new call on the calling thread (counted from the
// injector's construction, 1-based) throw std::bad_alloc, and counts the
// blocks operator new handed out and operator delete took back meanwhile:
//   { AllocationFailure fail(n); EXPECT_THROW(build(), std::bad_alloc);
//     EXPECT_EQ(fail.liveBlocks(), 0); }
class AllocationFailure {
public:
    explicit AllocationFailure(std::size_t n);
    ~AllocationFailure();
    // True once the failure was injected.
    bool fired() const;
    // Blocks allocated minus blocks freed on this thread while the injector lived.
    long liveBlocks() const;
private:
    long start_;
};

} // namespace brastel::test
