#include "UndoManager.h"

#include "HostListener.h"
#include "MemoryUtilities.h"
#include "RhEngine.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <cstdio>

namespace {

// Files taken so far in this process; the next name is this modulo the ring size.
std::atomic<uint64_t> ringTakes{0};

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

uint64_t UndoManager::takeRingFile(SimpleString& out)
{
    const uint64_t serial = ringTakes.fetch_add(1);
    char name[32];
    std::snprintf(name, sizeof name, "undo_%d.dat", static_cast<int>(serial % kRingSize));
    temporaryPath(out, name);
    deleteFile(out.text());
    return serial;
}

bool UndoManager::isRingFileCurrent(uint64_t serial)
{
    return ringTakes.load() - serial <= static_cast<uint64_t>(kRingSize);
}

int UndoManager::ringCounter()
{
    return static_cast<int>(ringTakes.load() % kRingSize);
}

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
}

UndoStep* UndoManager::getStep(int index) const
{
    return static_cast<UndoStep*>(steps_.at(index));
}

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
    if (step == current_)
        current_ = nullptr;
    steps_.removeAt(index);
    delete step;
}

void UndoManager::deleteFrom(int index)
{
    for (int i = stepCount() - 1; i >= index && i >= 0; --i)
        removeStepAt(i);
}

void UndoManager::dropStepsAfterCurrent()
{
    const int index = indexOfCurrent();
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
        const bool staleBefore = !step->beforePath.isEmpty() && !isRingFileCurrent(step->beforeSerial);
        const bool staleAfter = !step->afterPath.isEmpty() && !isRingFileCurrent(step->afterSerial);
        if (staleBefore || staleAfter)
            removeStepAt(i);
    }
}

void UndoManager::removeSteps(int part)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (int i = stepCount() - 1; i >= 0; --i)
        if (part < 0 || getStep(i)->part == part)
            removeStepAt(i);
    current_ = nullptr;
}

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
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (!noMerge) {
            if (current_ != nullptr) {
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
        if (engine != nullptr)
            engine->saveStateFile(path.text());
        passedSerial_ = serial;
        completeLastStep(path.text());
        step->beforePath.assign(&path);
        step->beforeSerial = serial;
        steps_.addPointer(step);
        current_ = nullptr;
        trimSteps();
        dropStaleSteps();
    }
    if (engine != nullptr)
        engine->setModified(1);
}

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

UndoStep* UndoManager::undoTarget()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (current_ == nullptr)
        return lastStep();
    return lastAction_ == 0 ? stepBeforeCurrent() : current_;
}

UndoStep* UndoManager::redoTarget()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (current_ == nullptr)
        return nullptr;
    return lastAction_ == 0 ? current_ : stepAfterCurrent();
}

void UndoManager::suspend(int token)
{
    suspended_ = 1;
    token_ = token;
}

void UndoManager::resume(int token)
{
    if (token == token_)
        suspended_ = 0;
}

int UndoManager::restoreStep(int redo, HostListener* host)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    UndoStep* target = redo ? redoTarget() : undoTarget();
    if (target == nullptr)
        return 0;
    if (!redo && target == lastStep() && current_ == nullptr)
        completeLastStep(nullptr);
    dropStaleSteps();
    if (indexOfStep(target) < 0)
        return 0;  // its state file was taken again
    constexpr int kRestoreToken = 0x5e570e;
    suspend(kRestoreToken);
    if (target->kind == 2 && target->engine != nullptr) {
        // A missing file (an engine without state) restores nothing.
        const SimpleString& path = redo ? target->afterPath : target->beforePath;
        if (!path.isEmpty()) {
            target->engine->loadStateFile(path.text(), target->restoreAll ? 0xffffffffu : kRestoreFlags);
            target->engine->setLoadFlags(0xffffffffu);
        }
    } else if (target->kind == 0 && host != nullptr) {
        host->parameterChanged(target->changeId, 0, 0, redo ? target->valueAfter : target->valueBefore);
    }
    resume(kRestoreToken);
    current_ = target;
    lastAction_ = redo ? 1 : 0;
    return 1;
}
