// Table operations the master's learn commands (the report, cloning, the
// learn copy between layers) use: each takes the table's lock for the whole
// read or change, so the editor never reads a learn the audio thread or
// another editor call is changing.
#include "MidiLearnManager.h"

int MidiLearnManager::copyLearnAtLocked(int index, MidiLearn& out)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    if (index < 0 || index >= learns_.count())
        return -1;
    return copyLearnAt(index, out);
}

int MidiLearnManager::copyLearnOfTarget(int target, int n, MidiLearn& out)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    MidiLearn* learn = findLearn(target, -1, -1, -1, -1, nullptr, n, 1);
    if (!learn)
        return 0;
    out.assign(*learn);
    return 1;
}

int MidiLearnManager::unbindLearnOfTarget(int target)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    MidiLearn* learn = findLearn(target, -1, -1, -1, -1, nullptr, 0, 1);
    if (!learn)
        return 0;
    learn->target = -1;
    learn->number = -1;
    sortLearns();  // free entries sort last
    return 1;
}

MidiLearn* MidiLearnManager::addLearnCopy(int target, const MidiLearn& copy)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    MidiLearn* learn = addLearn(target, copy.kind, copy.number, copy.channel, 0, 0, 1, 0, nullptr, 0, 1);
    if (!learn)
        return nullptr;
    learn->assign(copy);
    learn->target = target;
    return learn;
}

int MidiLearnManager::retargetLearn(int from, int to)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    MidiLearn* learn = findLearn(from, -1, -1, -1, -1, nullptr, 0, 1);
    if (!learn)
        return 0;
    learn->target = to;
    sortLearns();
    return 1;
}

int MidiLearnManager::resetTableLearn(const MidiLearn* learn)
{
    {
        std::lock_guard<LearnTableMutex> lock(mutex_);
        const int index = learn ? indexOfLearnLocked(learn) : -1;
        if (index < 0)
            return 0;
        const int target = learnAtIndex(index)->target;
        learnAtIndex(index)->reset();
        sortLearns();  // free entries sort last
        notifyListeners(target, nullptr, 1, 1);
    }
    if (engine_)
        engine_->notifyGuiListener();
    return 1;
}

int MidiLearnManager::tryFindHostAutomationId(int target)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::try_to_lock);
    return lock.owns_lock() ? findHostAutomationId(target) : -1;
}

int MidiLearnManager::tryFindTargetOfHostAutomationId(int id)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::try_to_lock);
    return lock.owns_lock() ? findTargetOfHostAutomationId(id) : -1;
}

MidiLearn* MidiLearnManager::tryFindLearn(int target, int channel, int number, int inverted, int kind, int n)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::try_to_lock);
    return lock.owns_lock() ? findLearn(target, channel, number, inverted, kind, nullptr, n, 1) : nullptr;
}
