/*
 * Keeps a table of pointers to learn records, each tying a MIDI event (kind, number, channel) to a
 * target, and provides the operations that add, find, change and clear them. A learn is armed
 * first and then completed by beginLearn, or added whole by addLearn; both hand the new record to
 * resolveDuplicates before it counts. Records are reset for reuse instead of being deleted, so
 * pointers to them outlive a re-sort while indexes do not. Work that must not happen on the audio
 * thread is deferred: freed items and points go to retired lists, and listener calls to a ring
 * that deliverPendingNotices empties. Host automation learns are also mirrored into atomic words,
 * rebuilt as the table's lock is let go, so that hostBinding can read them without locking.
 */
#include "MidiLearnManager.h"

#include "ArrayRoom.h"
#include "DiagnosticsLog.h"
#include "IntArray.h"
#include "LibraryItemRef.h"

#include <cstring>

namespace {

// Table order: ascending target, free entries (negative target) last.
bool compareLearnTargets(const MidiLearn* a, const MidiLearn* b)
{
    // Testing the moving entry first makes two free entries compare as equal, so neither is put
    // ahead of the other and the order stays consistent for sorting.
    if (a->target < 0)
        return false;
    if (b->target < 0)
        return true;
    return a->target < b->target;
}

// Packs a view into the low byte and a page into the byte above: view 2 on page 3 gives 0x0302.
// The mask keeps a negative view from spilling into the page, so view -1 on page 0 gives 0x00FF,
// the value guiTargetOf returns for no target.
int guiBytes(std::int8_t view, std::uint8_t page)
{
    return (static_cast<int>(view) & 0xFF) | (static_cast<int>(page) << 8);
}

} // namespace

namespace {

constexpr std::uint64_t packBinding(int target, int choiceCount)
{
    // The target passes through a 32-bit unsigned type first. Widened directly, -1 would
    // sign-extend and fill the high half, which belongs to the choice count.
    return static_cast<std::uint32_t>(target) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(choiceCount)) << 32;
}

// Low half all ones, high half zero; hostBinding unpacks this word to target -1 and choice count
// 0.
constexpr std::uint64_t kUnbound = packBinding(-1, 0);

} // namespace

void LearnTableMutex::unlock()
{
    // Publishing comes before the release because publishHostBindings walks the table and reads
    // anyHostBinding_, both of which need the lock still held.
    if (republish_)
        table_.publishHostBindings();
    mutex_.unlock();
}

MidiLearnManager::MidiLearnManager(MidiLearnEngine* engine) : engine_(engine), learns_(8), listeners_(8),
    mutex_(*this), retiredPoints_(8), retiredItems_(8)
{
    // Relaxed stores are enough here, since no other thread can know the object while it is being
    // constructed.
    for (auto& binding : hostBindings_)
        binding.store(kUnbound, std::memory_order_relaxed);
    // Room is set aside now because retirePoint and resetLearnQuietly add to these lists only
    // while they are below capacity, and delete on the spot once they are full.
    reserveArrayRoom(retiredPoints_, 128);
    reserveArrayRoom(retiredItems_, 32);
}

MidiLearnManager::~MidiLearnManager()
{
    // Retired points and items were detached from their learns, so deleting the learns would not
    // reach them; they and the parked point are freed separately. Listeners are not owned, so only
    // their array is released.
    releaseRetired();
    delete parkedPoint_;
    for (int i = 0; i < learns_.count(); ++i)
        delete learnAtIndex(i);
    learns_.freeAll();
    listeners_.freeAll();
    retiredPoints_.freeAll();
    retiredItems_.freeAll();
}

// ---- helpers ----------------------------------------------------------------

int MidiLearnManager::firstFreeIndex() const
{
    for (int i = 0; i < learns_.count(); ++i)
        if (learnAtIndex(i)->isFree())
            return i;
    return -1;
}

// Reuses a free record before growing the table. A reused record may still hold old field values,
// so callers reset it before filling it in. The result stays owned by the table.
MidiLearn* MidiLearnManager::takeFreeEntry()
{
    int index = firstFreeIndex();
    if (index >= 0)
        return learnAtIndex(index);
    MidiLearn* learn = new MidiLearn();
    learns_.add(&learn);
    return learn;
}

// Takes ownership of the point, and accepts null so that clearRangeTraining can pass parkedPoint_
// without a test.
void MidiLearnManager::retirePoint(MidiLearnCapturePoint* point)
{
    if (!point)
        return;
    if (retiredPoints_.count() < retiredPoints_.capacity() - 1)
        retiredPoints_.add(&point);
    else
        delete point;  // no room left to defer: the rare free happens here
}

// Does the work of reset() without freeing on the calling thread as long as the retired lists have
// room. Item and points are taken off the learn first, so that the reset at the end finds none of
// them left to free.
void MidiLearnManager::resetLearnQuietly(MidiLearn& learn)
{
    if (learn.item) {
        LibraryItemRef* item = learn.item;
        learn.item = nullptr;
        if (retiredItems_.count() < retiredItems_.capacity() - 1)
            retiredItems_.add(&item);
        else
            delete item;
    }
    // Detaching from the end leaves the indexes of the remaining points unchanged, and the count
    // falls by one each round until the loop ends.
    while (learn.capturePointCount() > 0)
        retirePoint(learn.detachCapturePoint(learn.capturePointCount() - 1));
    learn.reset();
}

// Frees what was put aside earlier. The lists are shared with resetLearnQuietly and retirePoint,
// so the table's lock must be held, except in the destructor. Clearing after the deletes keeps a
// pointer from being freed twice.
void MidiLearnManager::releaseRetired()
{
    for (int i = 0; i < retiredPoints_.count(); ++i)
        delete static_cast<MidiLearnCapturePoint*>(retiredPoints_.pointerAt(i));
    retiredPoints_.clear();
    for (int i = 0; i < retiredItems_.count(); ++i)
        delete static_cast<LibraryItemRef*>(retiredItems_.pointerAt(i));
    retiredItems_.clear();
}

// Adds to a ring with one writer and one reader. One slot stays empty so that head equal to tail
// can only mean an empty ring: with 64 slots, 63 notices can wait, and after slot 63 the tail
// wraps to 0. When the ring is full, the notice is dropped and counted instead of waiting.
void MidiLearnManager::pushNotice(const Notice& notice)
{
    int tail = noticeTail_.load(std::memory_order_relaxed);
    int next = (tail + 1) % kNoticeCapacity;
    if (next == noticeHead_.load(std::memory_order_acquire)) {
        droppedNotices_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    notices_[tail] = notice;
    // The release store makes the written slot visible to the reader that loads the tail with
    // acquire; storing the tail before the slot could hand out a half-written notice.
    noticeTail_.store(next, std::memory_order_release);
}

void MidiLearnManager::queueListenerCall(int target, MidiLearn* learn, int flag)
{
    pushNotice(Notice{0, target, learn, flag});
}

void MidiLearnManager::queueEngineNotice()
{
    pushNotice(Notice{1, -1, nullptr, 0});
}

// Frees the retired objects, then runs the waiting notices in the order they were queued until
// head meets tail, including those added meanwhile.
void MidiLearnManager::deliverPendingNotices()
{
    {
        // The lock has a scope of its own because notifyListeners takes it again for each listener
        // notice below, and the mutex is not recursive.
        std::lock_guard<LearnTableMutex> lock(mutex_);
        releaseRetired();
    }
    for (;;) {
        int head = noticeHead_.load(std::memory_order_relaxed);
        if (head == noticeTail_.load(std::memory_order_acquire))
            break;
        // The notice is copied out before the head moves on, since from then on the writer may
        // fill the slot again.
        Notice notice = notices_[head];
        noticeHead_.store((head + 1) % kNoticeCapacity, std::memory_order_release);
        if (notice.engineNotice) {
            if (engine_)
                engine_->notifyGuiListener();
        } else {
            notifyListeners(notice.target, notice.learn, notice.flag, 0);
        }
    }
}

void MidiLearnManager::startTimer()
{
    timer_.start();
    timerRunning_ = true;
}

// Sets the markers of a learn in progress back to -1. The parked point is retired instead of
// deleted, so the call frees nothing while that list has room. The stopwatch is left as it is;
// only its running flag drops.
void MidiLearnManager::clearRangeTraining()
{
    timerRunning_ = false;
    learnInProgress_.store(-1, std::memory_order_relaxed);
    captureInProgress_ = -1;
    trainingLearn_.store(-1, std::memory_order_relaxed);
    retirePoint(parkedPoint_);
    parkedPoint_ = nullptr;
}

// ---- table operations -----------------------------------------------------

void MidiLearnManager::sortLearns()
{
    // Insertion sort: stable, in place, and nearly free on a sorted table.
    auto** items = static_cast<MidiLearn**>(learns_.items());
    int n = learns_.count();
    for (int i = 1; i < n; ++i) {
        MidiLearn* moving = items[i];
        int j = i;
        while (j > 0 && compareLearnTargets(moving, items[j - 1])) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = moving;
    }
}

// Returns the match with zero-based rank n, so n = 1 gives the second one, or null. A negative
// target, channel or inverted and a kind of -1 match anything. With a name pair on a capture
// target, the learn's own item and its capture points' items count as separate matches, so one
// learn can use up several ranks.
MidiLearn* MidiLearnManager::findLearn(int target, int channel, int number, int inverted, int kind,
                                       const char* const* namePair, int n, int callerHoldsLock)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::defer_lock);
    if (!callerHoldsLock)
        lock.lock();
    if (learns_.count() == 0)
        return nullptr;
    // addLearn stores note-off learns as note learns, so a search for note-off has to look for the
    // stored kind.
    if (kind == kLearnKindNoteOff)
        kind = kLearnKindNote;
    bool byName = isCaptureTarget(target) && namePair && namePair[0] && namePair[1];
    int matches = 0;
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (target >= 0 && learn->target != target)
            continue;
        // A negative number does not match everything: it accepts any learn that has a number and
        // passes over those still waiting for one.
        if (number >= 0 ? learn->number != number : learn->number < 0)
            continue;
        if (channel >= 0 && learn->channel != channel)
            continue;
        if (inverted >= 0 && learn->inverted != inverted)
            continue;
        if (kind != -1 && learn->kind != kind)
            continue;
        if (!byName) {
            // The counter goes up only after the filters above have passed, so n counts matching
            // learns and not table positions.
            if (matches++ == n)
                return learn;
            continue;
        }
        auto sameItem = [namePair](const LibraryItemRef* item) {
            return item && std::strcmp(item->name.text(), namePair[0]) == 0
                && std::strcmp(item->library.text(), namePair[1]) == 0;
        };
        if (sameItem(learn->item) && matches++ == n)
            return learn;
        int points = learn->capturePointCount() < 999 ? learn->capturePointCount() : 999;
        for (int p = 0; p < points; ++p)
            if (sameItem(learn->getCapturePoint(p)->item) && matches++ == n)
                return learn;
    }
    return nullptr;
}

// For a target that is not a capture target, item is ignored and its learns are all reset. For a
// capture target, a learn goes when its own item matches; otherwise only its first matching point
// is emptied.
void MidiLearnManager::removeLearnsOfTarget(int target, const LibraryItemRef* item, int callerHoldsLock)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::defer_lock);
    if (!callerHoldsLock)
        lock.lock();
    bool changed = false;
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (learn->target != target)
            continue;
        if (!isCaptureTarget(target)) {
            learn->reset();
            changed = true;
            continue;
        }
        // Every learn of the target that names the item goes, not only the first.
        if (learn->item && learn->item->isSameItem(item)) {
            learn->reset();
            changed = true;
            continue;
        }
        for (int p = 0; p < learn->capturePointCount(); ++p) {
            MidiLearnCapturePoint* point = learn->getCapturePoint(p);
            if (point->item && point->item->isSameItem(item)) {
                // The point stays in the list as one to be captured again.
                point->reset();
                changed = true;
                break;
            }
        }
    }
    if (changed) {
        // Sorting waits until the loop is over, because moving entries during the walk could make
        // it skip or repeat some. Listeners get a null learn, as several records may have changed.
        sortLearns();
        notifyListeners(target, nullptr, 1, 1);
    }
    // A lock taken here is let go before the engine is told, so the engine call does not run under
    // it. A caller that passed callerHoldsLock still holds its own.
    if (lock.owns_lock())
        lock.unlock();
    if (engine_)
        engine_->notifyGuiListener();
}

// Compares the fresh learn with the defined ones by number, target, channel and kind. On a capture
// target the older learn is reset and the fresh one stays; elsewhere the fresh one is reset and
// false is returned. A second host automation learn for a target also loses, even with another id.
// The caller holds the lock, and must not rely on indexes taken earlier, since the table may be
// re-sorted.
bool MidiLearnManager::resolveDuplicates(MidiLearn* fresh, bool audioThread)
{
    bool survived = true;
    bool changed = false;
    for (int i = 0; i < learns_.count() && survived; ++i) {
        MidiLearn* other = learnAtIndex(i);
        if (other == fresh || !other->isDefined())
            continue;
        if (other->number == fresh->number && other->target == fresh->target
            && other->channel == fresh->channel && other->kind == fresh->kind) {
            if (isCaptureTarget(fresh->target)) {
                // A new capture replaces the old one.
                if (audioThread)
                    resetLearnQuietly(*other);
                else
                    other->reset();
            } else {
                survived = false;
            }
            changed = true;
        } else if (fresh->kind == kLearnKindHostAutomation && other->kind == kLearnKindHostAutomation
                   && other->target == fresh->target) {
            survived = false;  // one host automation id per target
            changed = true;
        }
    }
    if (!survived) {
        if (audioThread)
            resetLearnQuietly(*fresh);
        else
            fresh->reset();
    }
    if (changed)
        sortLearns();
    return survived;
}

// Works through the index pairs in order and ignores the surplus of the longer list. With
// targetBase 100, the pair 3 to 5 resets the learns on target 105 and then moves those on 103 to
// 105.
void MidiLearnManager::remapTargets(const IntArray& oldIndexes, const IntArray& newIndexes)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    int n = oldIndexes.count() < newIndexes.count() ? oldIndexes.count() : newIndexes.count();
    for (int p = 0; p < n; ++p) {
        int from = oldIndexes.at(p);
        int to = newIndexes.at(p);
        // An unchanged pair has to be skipped, because the first loop below would otherwise reset
        // the very learns that should stay.
        if (from == to)
            continue;
        for (int i = 0; i < learns_.count(); ++i)
            if (learnAtIndex(i)->target == to + targetBase)
                learnAtIndex(i)->reset();
        for (int i = 0; i < learns_.count(); ++i)
            if (learnAtIndex(i)->target == from + targetBase)
                learnAtIndex(i)->target = to + targetBase;
    }
}

// An all-channels learn keeps its old channel as channel minus 100, so channels 0 to 15 become
// -100 to -85 and can be restored. A channel of -1 is left alone in both directions.
void MidiLearnManager::setLearnsAllChannels(int keepCloned, int allChannels)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    int parts = engine_ ? engine_->getPartCount() : 1;
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (!learn->isDefined())
            continue;
        if (!allChannels) {
            // Values outside -100 to -85 have no stored channel to return to: lower ones become 0
            // and those from -84 to -2 become 15. For example, -97 gives back channel 3.
            if (learn->channel < -100)
                learn->channel = 0;
            else if (learn->channel <= -85)
                learn->channel += 100;
            else if (learn->channel <= -2)
                learn->channel = 15;
            continue;
        }
        if (learn->channel < 0)
            continue;
        if (keepCloned) {
            // With keepCloned, a learn stays on its channel when each part's channel, from 0 up to
            // the part count, already has a defined learn of the same number and kind. The learn
            // itself counts for its own channel. With no parts the test fails and the learn is
            // converted.
            bool clonedEverywhere = parts > 0;
            for (int k = 0; k < parts && clonedEverywhere; ++k) {
                bool found = false;
                for (int j = 0; j < learns_.count() && !found; ++j) {
                    const MidiLearn* other = learnAtIndex(j);
                    found = other->isDefined() && other->number == learn->number && other->kind == learn->kind
                        && other->channel == k;
                }
                clonedEverywhere = found;
            }
            if (clonedEverywhere)
                continue;
        }
        learn->channel -= 100;
    }
}

// Returns the table's own record, or null when the values do not make a defined learn or when it
// lost as a duplicate. On a capture target it replaces an equal learn instead of failing.
MidiLearn* MidiLearnManager::addLearn(int target, int kind, int number, int channel, int inverted, int toggled,
                                      int, int nrpn, const LibraryItemRef* item, int choiceCount,
                                      int callerHoldsLock)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::defer_lock);
    if (!callerHoldsLock)
        lock.lock();
    MidiLearn* learn = takeFreeEntry();
    learn->reset();
    learn->target = target;
    learn->kind = kind == kLearnKindNoteOff ? kLearnKindNote : kind;
    learn->number = number;
    learn->channel = channel;
    learn->inverted = inverted;
    learn->toggled = toggled ? 1 : 0;
    learn->nrpn = nrpn;
    learn->item = copyLibraryItem(item);
    learn->choiceCount = choiceCount;
    // The fields have to be filled in before this point, because resolveDuplicates compares them
    // with the rest of the table.
    if (!learn->isDefined() || !resolveDuplicates(learn, false))
        return nullptr;
    return learn;
}

// Prepares a record ahead of time, because beginLearn searches for a free one but does not create
// any. The retired lists are emptied here too, while the lock is held anyway.
void MidiLearnManager::armLearn(int inverted, int kind)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    releaseRetired();
    MidiLearn* learn = takeFreeEntry();
    learn->reset();
    learn->inverted = inverted;
    learn->toggled = 0;
    armed_.store(1, std::memory_order_relaxed);
    awaitedKind_ = kind;
}

// Modes 1 and 3 delete: the target's learns are reset, the mode falls back to 0, and the last
// index cleared is returned as it was before sorting. Otherwise an armed learn gets its target. If
// its number is not known yet, it stays armed and its index is returned; if the number came first,
// the learn is completed here. Returns -1 when nothing is armed, the target is negative or no
// record is free.
int MidiLearnManager::beginLearn(int target, const LibraryItemRef* item, int choiceCount, MidiLearn** out)
{
    std::unique_lock<LearnTableMutex> lock(mutex_);
    if (learnMode_ == 1 || learnMode_ == 3) {
        clearRangeTraining();
        int last = -1;
        if (target >= 0) {
            for (int i = 0; i < learns_.count(); ++i) {
                if (learnAtIndex(i)->target == target) {
                    learnAtIndex(i)->reset();
                    last = i;
                }
            }
            sortLearns();
            if (engine_)
                engine_->notifyGuiListener();
        }
        notifyListeners(-1, nullptr, 0, 1);
        learnMode_ = 0;
        return last;
    }
    if (target < 0 || !armed_.load(std::memory_order_relaxed))
        return -1;
    int index = -1;
    for (int i = 0; i < learns_.count() && index < 0; ++i)
        if (learnAtIndex(i)->target < 0)
            index = i;
    if (index < 0)
        return -1;
    MidiLearn* learn = learnAtIndex(index);
    learn->target = target;
    learn->choiceCount = choiceCount;
    if (out)
        *out = learn;
    if (learn->number < 0) {
        // Target first: the number comes with the next MIDI event.
        if (isCaptureTarget(target) && item) {
            // The learn owns its item, so the previous one is deleted before the copy takes its
            // place.
            delete learn->item;
            learn->item = copyLibraryItem(item);
        }
        return index;
    }
    learnInProgress_.store(-1, std::memory_order_relaxed);
    armed_.store(0, std::memory_order_relaxed);
    bool survived = resolveDuplicates(learn, false);
    if (survived) {
        // Letting go of the lock publishes the host bindings, so the listeners called next can
        // already read the new one through hostBinding. Another thread may change the table in
        // between.
        lock.unlock();
        lock.lock();
        notifyListeners(target, learn, 0, 1);
    }
    // The index is looked up again because resolveDuplicates may have sorted the table since the
    // record was chosen.
    int result = indexOfLearnLocked(learn);
    lock.unlock();
    if (engine_)
        engine_->notifyGuiListener();
    return result;
}

void MidiLearnManager::setLearnMode(int mode)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    learnMode_ = mode;
}

// The two flags narrow each other: hostOnly alone clears host automation learns, capturesOnly
// alone clears learns on capture targets, both together clear only learns that are both, and
// neither clears the whole table.
void MidiLearnManager::clearLearns(int hostOnly, int capturesOnly)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        bool clear;
        if (hostOnly)
            clear = learn->kind == kLearnKindHostAutomation && (!capturesOnly || isCaptureTarget(learn->target));
        else if (capturesOnly)
            clear = isCaptureTarget(learn->target);
        else
            clear = true;
        if (clear)
            learn->reset();
    }
    sortLearns();
}

// Fills a slot left empty by removeListener before growing the array. There is no check for
// duplicates, so a listener added twice is called twice.
void MidiLearnManager::addListener(MidiLearnListener* listener)
{
    for (int i = 0; i < listeners_.count(); ++i) {
        if (!listeners_.pointerAt(i)) {
            listeners_.setAt(&listener, i);
            return;
        }
    }
    listeners_.add(&listener);
}

// The slot is set to null instead of being taken out, so the other listeners keep their positions
// even when one removes itself from inside learnChanged.
void MidiLearnManager::removeListener(MidiLearnListener* listener)
{
    int index = listeners_.indexOfPointer(listener);
    if (index >= 0) {
        MidiLearnListener* none = nullptr;
        listeners_.setAt(&none, index);
    }
}

namespace {
// The manager whose listeners this thread is calling, with the table's lock held.
thread_local const MidiLearnManager* notifyingManager = nullptr;
} // namespace

bool MidiLearnManager::isNotifyingOnThisThread() const { return notifyingManager == this; }

void MidiLearnManager::notifyListeners(int target, MidiLearn* learn, int flag, int callerHoldsLock)
{
    std::unique_lock<LearnTableMutex> lock(mutex_, std::defer_lock);
    if (!callerHoldsLock)
        lock.lock();
    // The previous marker is saved and put back, so that a listener which sets off another
    // manager's notification leaves this thread correctly marked once the inner call returns.
    const MidiLearnManager* outer = notifyingManager;
    notifyingManager = this;
    for (int i = 0; i < listeners_.count(); ++i)
        if (auto* listener = static_cast<MidiLearnListener*>(listeners_.pointerAt(i)))
            listener->learnChanged(target, learn, this, flag);
    notifyingManager = outer;
}

// Copies learns on channel 0 with targets from first to last to the other parts, where part k gets
// target plus k times step on channel k. With three parts and a step of 200, target 10 yields 210
// on channel 1 and 410 on channel 2.
void MidiLearnManager::spreadLearnsToParts(int first, int last, int step)
{
    int parts = engine_ ? engine_->getPartCount() : 1;
    if (parts <= 1)
        return;
    // Copies of the sources first, taken under the lock: spreading adds
    // learns and may re-sort the table, and the sources may change meanwhile.
    GrowableArray sources(8);
    {
        std::lock_guard<LearnTableMutex> lock(mutex_);
        for (int i = 0; i < learns_.count(); ++i) {
            MidiLearn* learn = learnAtIndex(i);
            if (learn->isDefined() && learn->channel == 0 && learn->target >= first && learn->target <= last) {
                auto* copy = new MidiLearn();
                copy->assign(*learn);
                sources.add(&copy);
            }
        }
    }
    for (int s = 0; s < sources.count(); ++s) {
        auto* source = static_cast<MidiLearn*>(sources.pointerAt(s));
        for (int k = 1; k < parts; ++k) {
            int target = source->target + k * step;
            // findLearn and addLearn take the lock themselves here, so this loop must not hold it
            // around them. An existing equal learn is reset first, because addLearn could
            // otherwise turn the new one down as a duplicate.
            if (MidiLearn* old = findLearn(target, k, source->number, source->inverted, source->kind, nullptr, 0, 0)) {
                std::lock_guard<LearnTableMutex> lock(mutex_);
                old->reset();
            }
            MidiLearn* copy = addLearn(target, source->kind, source->number, k, 0, 0, 1, 0, nullptr, 0, 0);
            if (!copy)
                continue;
            std::lock_guard<LearnTableMutex> lock(mutex_);
            // addLearn was given only what the duplicate check needs; assign brings over the rest.
            // Target and channel are set after it so that the part's own values stand, not the
            // source's.
            copy->assign(*source);
            copy->target = target;
            copy->channel = k;
        }
    }
    // The array holds plain pointers, so the temporary copies have to be deleted by hand.
    for (int s = 0; s < sources.count(); ++s)
        delete static_cast<MidiLearn*>(sources.pointerAt(s));
}

// A negative target applies the flag to the whole table, and any positive toggled value is stored
// as 1.
void MidiLearnManager::setToggled(int toggled, int target)
{
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (target < 0 || learn->target == target)
            learn->toggled = toggled > 0 ? 1 : 0;
    }
}

// Returns the number of the defined learn with zero-based rank n on the target, or -1, in which
// case the output arguments are left untouched. Each output pointer may be null.
int MidiLearnManager::findLearnOfTarget(int n, int target, int* channel, int* inverted, int* kind, int* toggled,
                                        MidiLearn** out)
{
    // Read for every parameter a state writes: republishing the host
    // bindings on each of these lookups made a save many times slower.
    mutex_.lockToRead();
    // The lock is already held, so the guard only adopts it; a second lock() would block forever
    // and would also mark the bindings for republishing.
    std::lock_guard<LearnTableMutex> lock(mutex_, std::adopt_lock);
    int seen = 0;
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        // The order of the tests matters: seen goes up only for defined learns of this target,
        // which is what n counts.
        if (!learn->isDefined() || learn->target != target || seen++ != n)
            continue;
        if (channel)
            *channel = learn->channel;
        if (inverted)
            *inverted = learn->inverted;
        if (kind)
            *kind = learn->kind;
        if (toggled)
            *toggled = learn->toggled;
        if (out)
            *out = learn;
        return learn->number;
    }
    return -1;
}

int MidiLearnManager::copyLearnAt(int index, MidiLearn& out) const
{
    MidiLearn* learn = learnAt(index);
    if (!learn)
        return 0;
    out.assign(*learn);
    return 1;
}

// An undefined record gives null just as an index outside the table does, so callers need one test
// for both.
MidiLearn* MidiLearnManager::learnAt(int index) const
{
    MidiLearn* learn = index >= 0 && index < learns_.count() ? learnAtIndex(index) : nullptr;
    return learn && learn->isDefined() ? learn : nullptr;
}

int MidiLearnManager::indexOfLearnLocked(const MidiLearn* learn) const
{
    return learns_.indexOfPointer(learn);
}

// The index holds only until the table is next sorted; keep the pointer where a lasting reference
// is needed.
int MidiLearnManager::indexOfLearn(const MidiLearn* learn)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    return indexOfLearnLocked(learn);
}

int MidiLearnManager::indexOfTarget(int target)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    for (int i = 0; i < learns_.count(); ++i)
        if (learnAtIndex(i)->target == target)
            return i;
    return -1;
}

// Both bounds are included. The learns are reset in place without sorting, so the others keep
// their indexes.
void MidiLearnManager::clearLearnsInRange(int first, int last)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (learn->target >= first && learn->target <= last)
            learn->reset();
    }
}

void MidiLearnManager::describeTarget(int target, SimpleString& out) const
{
    out.assign("");
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (learn->target != target)
            continue;
        // The separator goes in only when text is already there, so it stands between learns and
        // not before the first. The same emptiness test at the end tells that nothing was found.
        if (!out.isEmpty())
            out.append("; \n");
        learn->describe(out, 0, hiResCoarseMin, nullptr);
        if (learn->inverted)
            out.append(", Inverted");
        if (learn->toggled)
            out.append(", Toggled");
        if (!learn->enabled)
            out.append(", Disabled");
    }
    if (out.isEmpty())
        out.assign("No learns");
}

MidiLearn* MidiLearnManager::activationSibling(const MidiLearn* learn) const
{
    if (!learn || !learn->activation)
        return nullptr;
    // The first learn of the target, or the second when the first is this one.
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* other = learnAtIndex(i);
        if (other != learn && other->target == learn->target && other->isDefined())
            return other;
    }
    return nullptr;
}

// With a value of 0 or more, a capture point with exactly that value decides at once. Otherwise
// the last page found wins, and within one learn its own page overrides its points. Page 0 means
// none is set, and 0x00FF is returned when nothing matches.
int MidiLearnManager::guiTargetOf(const MidiLearn& key, int value)
{
    if (key.number < 0 || key.kind == -1)
        return 0x00FF;
    std::lock_guard<LearnTableMutex> lock(mutex_);
    int result = 0x00FF;
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (learn->number != key.number || learn->kind != key.kind || learn->nrpn != key.nrpn)
            continue;
        if (value >= 0) {
            for (int p = 0; p < learn->capturePointCount(); ++p) {
                const MidiLearnCapturePoint* point = learn->getCapturePoint(p);
                if (point->guiPage == 0)
                    continue;
                result = guiBytes(point->guiView, point->guiPage);
                if (point->value == value)
                    return result;
            }
        }
        if (learn->guiPage != 0)
            result = guiBytes(learn->guiView, learn->guiPage);
    }
    return result;
}

void MidiLearnManager::clearGuiTargets(const MidiLearn* key)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    clearGuiTargetsLocked(key);
}

// The lock was taken by try_lock, so letting it go republishes nothing, which fits because view
// and page are not part of a host binding.
bool MidiLearnManager::tryClearGuiTargets(const MidiLearn* key)
{
    if (!mutex_.try_lock()) {
        busySkips_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::lock_guard<LearnTableMutex> lock(mutex_, std::adopt_lock);
    clearGuiTargetsLocked(key);
    return true;
}

// A null key clears the whole table. View -1 with page 0 is the state that guiTargetOf treats as
// unset. The caller holds the lock.
void MidiLearnManager::clearGuiTargetsLocked(const MidiLearn* key)
{
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (key && (learn->number != key->number || learn->kind != key->kind || learn->nrpn != key->nrpn))
            continue;
        learn->guiView = -1;
        learn->guiPage = 0;
        for (int p = 0; p < learn->capturePointCount(); ++p) {
            learn->getCapturePoint(p)->guiView = -1;
            learn->getCapturePoint(p)->guiPage = 0;
        }
    }
}

// The first defined controller learn of the target sets the new state and the rest follow it, so
// mixed states end up alike: 1 and 0 both become 0. Returns the new state, or -1 when the target
// has no such learn.
int MidiLearnManager::toggleEndless(int target)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    int state = -1;
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (learn->target != target || learn->kind != kLearnKindController || !learn->isDefined())
            continue;
        if (state < 0)
            state = learn->endless ? 0 : 1;
        learn->endless = state;
    }
    return state;
}

// Adds at most one point per call, for the first source value the learn lacks. With source values
// 0, 64, 127 and a learn holding 0 and 127, it adds 64. A learn with at least as many points as
// the source is left alone.
void MidiLearnManager::addMissingCaptureValue(MidiLearn* learn, const MidiLearn* source, float value)
{
    if (!learn || !source || learn->capturePointCount() >= source->capturePointCount())
        return;
    for (int s = 0; s < source->capturePointCount(); ++s) {
        int wanted = source->getCapturePoint(s)->value;
        bool present = false;
        for (int p = 0; p < learn->capturePointCount() && !present; ++p)
            present = learn->getCapturePoint(p)->value == wanted;
        if (!present) {
            learn->addCapturePoint(wanted, value, nullptr, -1, 0, nullptr);
            learn->sortCapturePoints(nullptr);
            return;
        }
    }
}

// ---- host automation ----------------------------------------------------------

int MidiLearnManager::findHostAutomationId(int target) const
{
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (learn->isDefined() && learn->kind == kLearnKindHostAutomation && learn->target == target)
            return learn->number;
    }
    return -1;
}

int MidiLearnManager::findTargetOfHostAutomationId(int id) const
{
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (learn->isDefined() && learn->kind == kLearnKindHostAutomation && learn->number == id)
            return learn->target;
    }
    return -1;
}

void MidiLearnManager::publishHostBindings()
{
    // Every waiting holder of the lock republishes as it lets go, which the
    // editor does for each value it shows: a table without host automation
    // learns, whose bindings are all unbound already, is passed at once.
    bool anyLearn = false;
    for (int i = 0; i < learns_.count() && !anyLearn; ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        anyLearn = learn->isDefined() && learn->kind == kLearnKindHostAutomation && learn->number < kHostAutomationIds;
    }
    // The remembered flag allows one more pass after the last host automation learn has gone,
    // which writes the unbound words; later calls then return here.
    if (!anyLearn && !anyHostBinding_)
        return;
    anyHostBinding_ = anyLearn;
    // Built aside and stored word by word, and only where a binding changed:
    // a host call never sees an unchanged binding pass through "unbound".
    std::uint64_t fresh[kHostAutomationIds];
    for (auto& binding : fresh)
        binding = kUnbound;
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        // Testing for kUnbound lets the first learn in table order keep an id that several learns
        // share. Larger numbers are skipped because they would index past the array.
        if (learn->isDefined() && learn->kind == kLearnKindHostAutomation && learn->number < kHostAutomationIds
            && fresh[learn->number] == kUnbound)
            fresh[learn->number] = packBinding(learn->target, learn->choiceCount);
    }
    for (int id = 0; id < kHostAutomationIds; ++id)
        if (hostBindings_[id].load(std::memory_order_relaxed) != fresh[id])
            hostBindings_[id].store(fresh[id], std::memory_order_release);
}

MidiLearnManager::HostBinding MidiLearnManager::hostBinding(int id) const
{
    if (id < 0 || id >= kHostAutomationIds)
        return HostBinding{-1, 0};
    const std::uint64_t word = hostBindings_[id].load(std::memory_order_acquire);
    // The casts undo packBinding: a low half of 0xFFFFFFFF turns back into target -1.
    return HostBinding{static_cast<int>(static_cast<std::uint32_t>(word)),
                       static_cast<int>(static_cast<std::uint32_t>(word >> 32))};
}

// Marks the ids in use and returns the lowest gap: with 0, 1 and 3 taken it gives 2. When all 512
// are taken it returns -1.
int MidiLearnManager::firstFreeAutomationId() const
{
    bool used[kHostAutomationIds] = {};
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (learn->isDefined() && learn->kind == kLearnKindHostAutomation && learn->number < kHostAutomationIds)
            used[learn->number] = true;
    }
    for (int id = 0; id < kHostAutomationIds; ++id)
        if (!used[id])
            return id;
    return -1;
}
