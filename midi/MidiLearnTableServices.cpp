// Table operations the master's learn commands (the report, cloning, the
// learn copy between layers) use: each takes the table's lock for the whole
// read or change, so the editor never reads a learn the audio thread or
// another editor call is changing.
#include "MidiLearnManager.h"

#include "LibraryItemRef.h"

#include <cstring>

// The returned lock may not be held. When this thread is in the middle of a notification it comes
// back unlocked, so that a listener called under the table's lock, as in resetTableLearn, can read
// the table without locking it a second time. Don't rely on owns_lock() in the callers.
std::unique_lock<LearnTableMutex> MidiLearnManager::lockForReading()
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::defer_lock);
    if (!isNotifyingOnThisThread())
        lock.lock();
    return lock;
}

int MidiLearnManager::copyLearnAtLocked(int index, MidiLearn& out)
{
    std::unique_lock<LearnTableMutex> lock = lockForReading();
    // Checked under the lock, because the count could change before it is taken. On -1, out is
    // left untouched.
    if (index < 0 || index >= learns_.count())
        return -1;
    return copyLearnAt(index, out);
}

// Gives the n-th learn of a target as a copy made under the lock, so the caller can go on using it
// while the table changes.
int MidiLearnManager::copyLearnOfTarget(int target, int n, MidiLearn& out)
{
    std::unique_lock<LearnTableMutex> lock = lockForReading();
    MidiLearn* learn = findLearn(target, -1, -1, -1, -1, nullptr, n, 1);
    if (!learn)
        return 0;
    out.assign(*learn);
    return 1;
}

// Frees only the first learn of the target. A target with several learns needs repeated calls
// until 0 comes back.
int MidiLearnManager::unbindLearnOfTarget(int target)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    MidiLearn* learn = findLearn(target, -1, -1, -1, -1, nullptr, 0, 1);
    if (!learn)
        return 0;
    // Target and number are both set to -1 before the sort, which places the entry by its new
    // values.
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
    // assign also brings over the copy's old target, so the target has to be set again afterwards.
    // In the other order the new learn would end up on the source's target.
    learn->assign(copy);
    learn->target = target;
    return learn;
}

// Moves only the first learn found on the target, then sorts the table again before the lock is
// released.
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
        // The pointer is first turned into a table index, and a null or unknown one ends here with
        // 0 and no notification.
        const int index = learn ? indexOfLearnLocked(learn) : -1;
        if (index < 0)
            return 0;
        // Kept before the reset, since the listeners must be told which target lost its learn.
        const int target = learnAtIndex(index)->target;
        learnAtIndex(index)->reset();
        sortLearns();  // free entries sort last
        notifyListeners(target, nullptr, 1, 1);
    }
    // Called after the inner block has released this call's lock, so the GUI listener does not run
    // with it held.
    if (engine_)
        engine_->notifyGuiListener();
    return 1;
}

// Does not wait for the lock. The answer is -1 also when the table is busy, so -1 is no proof that
// the target has no automation id.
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

// Null can mean a busy table as well as no match; a caller that needs a definite answer has to try
// again.
MidiLearn* MidiLearnManager::tryFindLearn(int target, int channel, int number, int inverted, int kind, int n)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::try_to_lock);
    return lock.owns_lock() ? findLearn(target, channel, number, inverted, kind, nullptr, n, 1) : nullptr;
}

namespace {

// Tests the learn's own item and then its capture points. namePair holds the name and the library
// in that order, and both must match exactly, including case.
bool learnNamesItem(const MidiLearn& learn, const char* const* namePair)
{
    auto sameItem = [namePair](const LibraryItemRef* item) {
        return item && std::strcmp(item->name.text(), namePair[0]) == 0
            && std::strcmp(item->library.text(), namePair[1]) == 0;
    };
    if (sameItem(learn.item))
        return true;
    const int points = learn.capturePointCount();
    for (int p = 0; p < points; ++p)
        if (sameItem(learn.getCapturePoint(p)->item))
            return true;
    return false;
}

} // namespace

// Counts the matching learns of a target, up to limit, and copies them on request. Both out and
// first may be null; with both null it only counts.
int MidiLearnManager::copyItemLearns(int target, const char* const* namePair, int limit,
                                     std::vector<std::unique_ptr<MidiLearn>>* out, MidiLearn* first)
{
    if (!namePair || !namePair[0] || !namePair[1])
        return 0;
    std::unique_lock<LearnTableMutex> lock = lockForReading();
    int found = 0;
    for (int i = 0; i < learns_.count() && found < limit; ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (!learn->isDefined() || learn->target != target || !learnNamesItem(*learn, namePair))
            continue;
        // Only the first match goes to first; it is added to out as well when that is given.
        if (found == 0 && first)
            first->assign(*learn);
        if (out) {
            auto copy = std::make_unique<MidiLearn>();
            copy->assign(*learn);
            out->push_back(std::move(copy));
        }
        ++found;
    }
    return found;
}

// Picks the same learns as writeCaptureLearns. The copies are appended, so entries already in out
// stay.
int MidiLearnManager::copyLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& out)
{
    std::unique_lock<LearnTableMutex> lock = lockForReading();
    int found = 0;
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (!learn->isDefined() || !isCaptureTarget(learn->target))
            continue;
        auto copy = std::make_unique<MidiLearn>();
        copy->assign(*learn);
        out.push_back(std::move(copy));
        ++found;
    }
    return found;
}
