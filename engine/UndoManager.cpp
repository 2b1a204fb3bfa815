/*
 * Keeps an undo history in which engine steps refer to state files, held in a ring of reused file
 * names. Recording a step writes the state before the edit, and that one file also serves as the
 * after-state of the step before it. Each file is remembered by serial, size and fingerprint, so a
 * step whose file name was taken again is dropped and altered contents are refused. The position
 * in the history is current_ together with lastAction_; a null current_ means nothing has been
 * undone or redone since the last recorded step. Recording is switched off while a step is
 * restored.
 */
#include "UndoManager.h"

#include "DiagnosticsLog.h"
#include "FileOperations.h"
#include "HostListener.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "RhEngine.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files taken so far in this process; the next name is this modulo the ring size.
std::atomic<uint64_t> ringTakes{0};

// FNV-1a over the bytes: enough to tell a file the ring wrote from any other.
uint64_t fingerprint(const char* bytes, size_t length)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
        // Without the cast a byte such as 0xE9 would be sign-extended where char is signed, and
        // would flip the high bits of the hash as well.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A folder of the user's own that no one else can enter (tightened to 0700
// when it is the user's but more open).
bool isPrivateFolder(const char* path)
{
    struct stat st;
    // lstat does not follow a link, so a link to a folder fails the directory test.
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The mask picks the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and
    // is accepted as it is.
    if ((st.st_mode & 077) != 0 && ::chmod(path, 0700) != 0)
        return false;
    return true;
}

// Guards the fallback names in ringFolder, which all managers of the process share; mutex_ belongs
// to one manager and could not do that.
std::mutex ringFolderMutex;

} // namespace

UndoStep::UndoStep() : beforePath(SimpleString::reserve1024), afterPath(SimpleString::reserve1024) {}

UndoManager::UndoManager() = default;

UndoManager::~UndoManager()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (int i = 0; i < steps_.count(); ++i)
        delete static_cast<UndoStep*>(steps_.at(i));
    steps_.freeAll();
}

void UndoManager::ringFolder(SimpleString& out)
{
    char name[48];
    std::snprintf(name, sizeof name, "brastel-undo-%u", static_cast<unsigned>(::geteuid()));
    temporaryPath(out, name);
    std::lock_guard<std::mutex> guard(ringFolderMutex);
    if (::mkdir(out.text(), 0700) == 0 || (errno == EEXIST && isPrivateFolder(out.text())))
        return;
    // Someone else's folder (or a link, or a file) under the expected name:
    // this process keeps its ring in a fresh private folder beside it instead.
    static std::string fallbackBase, fallback;
    // The fallback is reused while it belongs to the same base path and is still private, so that
    // successive files land in one folder.
    if (fallbackBase != out.text() || !isPrivateFolder(fallback.c_str())) {
        std::string pattern = std::string(out.text()) + "-XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name from
        // here on.
        if (::mkdtemp(&pattern[0]) == nullptr) {
            logMessage("Undo: cannot make a private ring folder beside %s", out.text());
            return;
        }
        logMessage("Undo: %s is not the user's own folder; the ring is kept in %s", out.text(), pattern.c_str());
        fallbackBase = out.text();
        fallback = pattern;
    }
    out.assign(fallback.c_str());
}

// Hands out the next name of the ring and a serial that is never reduced. Serials 0 and kRingSize
// both give undo_0.dat, so the name alone cannot tell whether a step's file is still its own; the
// serial can.
uint64_t UndoManager::takeRingFile(SimpleString& out)
{
    const uint64_t serial = ringTakes.fetch_add(1);
    char name[32];
    std::snprintf(name, sizeof name, "undo_%d.dat", static_cast<int>(serial % kRingSize));
    ringFolder(out);
    appendPathComponent(out, name);
    // The older state under this name goes now; steps that refer to it stay listed until
    // dropStaleSteps runs.
    deleteFile(out.text());
    return serial;
}

// Separates an engine with no state text from a failed write. Without state, size stays -1, which
// restoreStep takes as nothing to load, and the step is still valid.
UndoManager::RingWrite UndoManager::writeRingFile(RhEngine& engine, const char* path, int64_t& size,
                                                  uint64_t& print)
{
    size = -1;
    print = 0;
    SimpleString text;
    if (engine.getStateText(text) <= 0)
        return kRingNoState;
    const size_t length = static_cast<size_t>(text.length());
    if (replaceFileContents(path, text.text(), length, 0600) != 1)
        return kRingFailed;
    size = static_cast<int64_t>(length);
    print = fingerprint(text.text(), length);
    return kRingWritten;
}

// Checks the open descriptor rather than the path, so the file examined is the file read. The size
// is compared before the buffer is made, and out is changed only once the contents have matched.
// The caller must pass a size of 0 or more.
bool UndoManager::readRingFile(const char* path, int64_t size, uint64_t print, SimpleString& out)
{
    // Never through a link: the file itself must be the ring's.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        logMessage("Undo: refusing ring file %s: it cannot be opened", path);
        return false;
    }
    struct stat st;
    const char* refusal = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = "is not a regular file";
    else if (st.st_uid != ::geteuid())
        refusal = "belongs to another user";
    else if (static_cast<int64_t>(st.st_size) != size)
        refusal = "does not have the size the ring wrote";
    std::string bytes;
    if (refusal == nullptr) {
        bytes.resize(static_cast<size_t>(size));
        size_t got = 0;
        // A read may deliver fewer bytes than asked for, so the loop goes on from where the last
        // one ended.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got != bytes.size())
            refusal = "cannot be read whole";
        else if (fingerprint(bytes.data(), bytes.size()) != print)
            refusal = "does not hold what the ring wrote";
    }
    ::close(fd);
    if (refusal != nullptr) {
        logMessage("Undo: refusing ring file %s: it %s", path, refusal);
        return false;
    }
    out.assign("");
    out.appendN(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

void UndoManager::ringWriteFailed(const char* path)
{
    logMessage("Undo: cannot write the state file %s; the edit is not in the history", path);
}

// A file with serial s is lost when serial s + kRingSize is taken, which moves the counter to s +
// kRingSize + 1. A difference of exactly kRingSize is therefore still current.
bool UndoManager::isRingFileCurrent(uint64_t serial)
{
    return ringTakes.load() - serial <= static_cast<uint64_t>(kRingSize);
}

int UndoManager::ringCounter()
{
    return static_cast<int>(ringTakes.load() % kRingSize);
}

// Decides whether two edits count as the same one. Against the current step, engine steps ignore
// changeId: changes 12 and 30 on the same part and engine are equal there, but not when compared
// with the last step for merging.
bool UndoManager::equalSteps(const UndoStep& a, const UndoStep& b, bool againstCurrent)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case 0:
        return a.changeId == b.changeId;
    case 1:
        return a.part == b.part && a.key == b.key;
    case 2:
        if (againstCurrent)
            return a.part == b.part && a.engine == b.engine;
        return a.part == b.part && a.changeId == b.changeId && a.engine == b.engine;
    default:
        return true;
    }
}

void UndoManager::setAfterState(UndoStep* step, const char* path, uint64_t serial)
{
    step->afterPath.assign(path);
    step->afterSerial = serial;
    // Size and fingerprint are known only for the file recordStep passed on last. For another
    // serial the size becomes -1, and a redo of this step then loads nothing.
    const bool passed = serial == passedSerial_;
    step->afterSize = passed ? passedSize_ : -1;
    step->afterPrint = passed ? passedPrint_ : 0;
}

// With a path, the step shares the file just written as the next step's before-state; without one,
// the engine's present state is written to a file of its own.
void UndoManager::completeEngineStep(UndoStep* step, const char* path)
{
    if (path != nullptr)
        setAfterState(step, path, passedSerial_);
    else
        writeAfterState(step);
}

bool UndoManager::writeAfterState(UndoStep* step)
{
    if (step == nullptr || step->engine == nullptr)
        return false;
    SimpleString path(SimpleString::reserve1024);
    const uint64_t serial = takeRingFile(path);
    int64_t size = -1;
    uint64_t print = 0;
    // Only a failed write gives up, and it leaves the step's after fields as they were. An engine
    // without state still gets its path and serial, with size -1.
    if (writeRingFile(*step->engine, path.text(), size, print) == kRingFailed) {
        ringWriteFailed(path.text());
        return false;
    }
    step->afterPath.assign(&path);
    step->afterSerial = serial;
    step->afterSize = size;
    step->afterPrint = print;
    return true;
}

UndoStep* UndoManager::getStep(int index) const
{
    return static_cast<UndoStep*>(steps_.at(index));
}

// Compares addresses without reading through the pointer, so it may be asked about a step that has
// already been deleted.
int UndoManager::indexOfStep(const UndoStep* step) const
{
    if (step == nullptr)
        return -1;
    for (int i = 0; i < steps_.count(); ++i)
        if (steps_.at(i) == step)
            return i;
    return -1;
}

int UndoManager::indexOfCurrent() const
{
    return indexOfStep(current_);
}

void UndoManager::removeStepAt(int index)
{
    UndoStep* step = getStep(index);
    if (step == nullptr)
        return;
    // Cleared before the delete so that current_ never points at a freed step.
    if (step == current_)
        current_ = nullptr;
    steps_.removeAt(index);
    delete step;
}

void UndoManager::deleteFrom(int index)
{
    // Runs from the end so that the remaining indices stay valid. A negative index empties the
    // whole list.
    for (int i = stepCount() - 1; i >= index && i >= 0; --i)
        removeStepAt(i);
}

void UndoManager::dropStepsAfterCurrent()
{
    const int index = indexOfCurrent();
    // Without this test a missing current step, index -1, would become deleteFrom(0) and wipe the
    // history.
    if (index >= 0)
        deleteFrom(index + 1);
}

void UndoManager::trimSteps()
{
    while (stepCount() > kMaxSteps)
        removeStepAt(0);
}

void UndoManager::dropStaleSteps()
{
    for (int i = stepCount() - 1; i >= 0; --i) {
        const UndoStep* step = getStep(i);
        // An empty path means that no file was assigned on that side, so it cannot make the step
        // stale.
        const bool staleBefore = !step->beforePath.isEmpty() && !isRingFileCurrent(step->beforeSerial);
        const bool staleAfter = !step->afterPath.isEmpty() && !isRingFileCurrent(step->afterSerial);
        if (staleBefore || staleAfter)
            removeStepAt(i);
    }
}

// A negative part removes the steps of every part. The position is reset even if the current step
// survives.
void UndoManager::removeSteps(int part)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (int i = stepCount() - 1; i >= 0; --i)
        if (part < 0 || getStep(i)->part == part)
            removeStepAt(i);
    current_ = nullptr;
}

// Has to be called before the edit is made, because the state written here becomes the step's
// before-state.
void UndoManager::recordStep(const char* label, RhEngine* engine, int part, int changeId, int noMerge,
                             int restoreAll)
{
    if (part < 0 || suspended_)
        return;
    UndoStep* step = new UndoStep;
    step->kind = 2;
    step->label.assign(label);
    step->engine = engine;
    step->part = part;
    step->changeId = changeId;
    step->restoreAll = restoreAll;
    step->valueBefore = 0.0f;
    step->valueAfter = 0.0f;
    bool failed = false;
    SimpleString failedPath;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (!noMerge) {
            if (current_ != nullptr) {
                // After an undo, the current step is the one undone. An equal new edit replaces it
                // and everything after it; removing it also clears current_.
                if (equalSteps(*step, *current_, true) && lastAction_ == 0)
                    deleteFrom(indexOfCurrent());
            } else if (lastStep() != nullptr && equalSteps(*step, *lastStep(), false)) {
                // A run of equal changes keeps its first step, whose
                // before-state is the state before the run.
                delete step;
                return;
            }
        }
        dropStepsAfterCurrent();
        SimpleString path(SimpleString::reserve1024);
        const uint64_t serial = takeRingFile(path);
        int64_t size = -1;
        uint64_t print = 0;
        // With no engine nothing is written and the step is added with size -1.
        if (engine != nullptr && writeRingFile(*engine, path.text(), size, print) == kRingFailed) {
            // The state before this edit is lost: neither the edit nor any
            // step before it can be undone any more.
            delete step;
            deleteFrom(0);
            current_ = nullptr;
            failed = true;
        } else {
            // Must be set before completeLastStep, because setAfterState compares against the
            // passed serial to find the size and fingerprint.
            passedSerial_ = serial;
            passedSize_ = size;
            passedPrint_ = print;
            // The new step is not in the list yet, so the last step is still the previous edit,
            // whose after-state is this same file.
            completeLastStep(path.text());
            step->beforePath.assign(&path);
            step->beforeSerial = serial;
            step->beforeSize = size;
            step->beforePrint = print;
            steps_.addPointer(step);
            current_ = nullptr;
            trimSteps();
            // Taking a file above may have reused the name of an older step's state, so the check
            // comes after the new step is in place.
            dropStaleSteps();
        }
        if (failed)
            failedPath.assign(&path);
    }
    // The path was copied out so that the message is logged with the lock released.
    if (failed)
        ringWriteFailed(failedPath.text());
    if (engine != nullptr)
        engine->setModified(1);
}

// Takes ownership of the step: it may be deleted here when recording is suspended or the step is
// merged, so the caller must not use it afterwards.
void UndoManager::addStep(UndoStep* step, int merge)
{
    if (step == nullptr)
        return;
    if (suspended_) {
        delete step;
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (current_ != nullptr) {
        const int index = indexOfCurrent();
        // After an undo the current step itself is no longer in effect and goes too; after a redo
        // it is in effect and only the later ones go.
        deleteFrom(lastAction_ == 0 ? index : index + 1);
        current_ = nullptr;
    } else if (merge && lastStep() != nullptr && equalSteps(*step, *lastStep(), false)) {
        delete step;
        return;
    }
    completeLastStep(nullptr);
    steps_.addPointer(step);
    current_ = nullptr;
    trimSteps();
    dropStaleSteps();
}

UndoStep* UndoManager::stepBeforeCurrent() const
{
    const int index = indexOfCurrent();
    return index > 0 ? getStep(index - 1) : nullptr;
}

UndoStep* UndoManager::stepAfterCurrent() const
{
    if (current_ == nullptr)
        return getStep(0);
    const int index = indexOfCurrent();
    return index >= 0 ? getStep(index + 1) : nullptr;
}

// With steps A, B, C and no position the target is C. Once C is undone it is current with
// lastAction_ 0, so the next target is B. If C is then redone, lastAction_ is 1 and C is the
// target again.
UndoStep* UndoManager::undoTarget()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (current_ == nullptr)
        return lastStep();
    return lastAction_ == 0 ? stepBeforeCurrent() : current_;
}

// The mirror of undoTarget: an undone current step is redone itself, while after a redo the step
// following it is next. Without a position there is nothing to redo.
UndoStep* UndoManager::redoTarget()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (current_ == nullptr)
        return nullptr;
    return lastAction_ == 0 ? current_ : stepAfterCurrent();
}

// Accepts only a step that is in this history, and sets the position without restoring any state.
bool UndoManager::setCurrentStep(UndoStep* step, int redo)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (step == nullptr || indexOfStep(step) < 0)
        return false;
    current_ = step;
    lastAction_ = redo ? 1 : 0;
    return true;
}

void UndoManager::suspend(int token)
{
    suspended_ = 1;
    token_ = token;
}

void UndoManager::resume(int token)
{
    // Only the token of the latest suspend lifts it, so another holder cannot switch recording
    // back on early.
    if (token == token_)
        suspended_ = 0;
}

// Answers 1 when the position moved to the target and 0 when nothing could be restored. The lock
// is taken again inside undoTarget and redoTarget, which is why the mutex must be recursive.
int UndoManager::restoreStep(int redo, HostListener* host)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    UndoStep* target = redo ? redoTarget() : undoTarget();
    if (target == nullptr)
        return 0;
    // The first undo from the end has to save the state it is about to leave, or a later redo
    // would have nothing to load.
    if (!redo && target == lastStep() && current_ == nullptr)
        completeLastStep(nullptr);
    dropStaleSteps();
    // Completing the last step can take a ring file and make the target itself stale. It may be
    // deleted by now, so this test must come before any use of its fields.
    if (indexOfStep(target) < 0)
        return 0;  // its state file was taken again
    constexpr int kRestoreToken = 0x5e570e;
    // Keeps changes made by the restore from being recorded as new edits; each way out below has
    // to resume.
    suspend(kRestoreToken);
    if (target->kind == 2 && target->engine != nullptr) {
        // A missing file (an engine without state) restores nothing.
        const SimpleString& path = redo ? target->afterPath : target->beforePath;
        const int64_t size = redo ? target->afterSize : target->beforeSize;
        const uint64_t print = redo ? target->afterPrint : target->beforePrint;
        SimpleString text;
        if (!path.isEmpty() && size >= 0) {
            if (!readRingFile(path.text(), size, print, text)) {
                // Not what the ring wrote: the step cannot be restored.
                resume(kRestoreToken);
                removeStepAt(indexOfStep(target));
                return 0;
            }
            // Without restoreAll the load is limited to kRestoreFlags.
            target->engine->loadStateText(text, target->restoreAll ? 0xffffffffu : kRestoreFlags);
            target->engine->setLoadFlags(0xffffffffu);
        }
    } else if (target->kind == 0 && host != nullptr) {
        // A step of kind 0 has no state file to load; the host is told the old or the new value.
        host->parameterChanged(target->changeId, 0, 0, redo ? target->valueAfter : target->valueBefore);
    }
    resume(kRestoreToken);
    // The position moves even when there was no state to load, so a step without a file does not
    // block the steps beyond it.
    current_ = target;
    lastAction_ = redo ? 1 : 0;
    return 1;
}
