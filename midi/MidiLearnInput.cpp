// The behaviour of the learn table when MIDI arrives: the controller state
// machine (NRPN, RPN, 14-bit pairs), the learn state machine (plain learns,
// capture windows, range training), the learn starters of the editor and the
// application of incoming values to learned targets.
#include "MidiLearnManager.h"

#include "DiagnosticsLog.h"
#include "LibraryItemRef.h"

#include <cmath>

namespace {

// Counted from the first captured value, not from the last move, since defineStep does not restart
// the timer while the point follows the controller. The end is noticed only when the next event
// arrives.
constexpr int kCaptureWindowMs = 500;
// Runs from the first event that defineStep accepts after the training was armed. Nothing fires
// when the time is up; the first event after it closes the training.
constexpr int kRangeTrainingMs = 2000;
// At this step an endless controller needs 200 messages to cross the whole range of 0 to 1.
constexpr float kEndlessStep = 0.005f;

const char* const kMessage6 =
    "MIDI learning #6: If you are intending to do a NRPN learn, then unlearn this, touch any other "
    "control, then start learning agin.";
const char* const kMessage38 =
    "MIDI learning #38: If you are intending to do a NRPN learn, then unlearn this, touch any other "
    "control, then start learning agin.";

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The capture point that applies to a raw value: from the last point to the
// first, the first one at or below the value (the lowest point applies to
// everything below it too). 2 when it sits exactly at the value, 1 below it.
int applyingPoint(const MidiLearn& learn, int rawValue, const MidiLearnCapturePoint** out)
{
    // Searching downwards finds the nearest lower point only while the points stand in ascending
    // order of value. A value of -1 marks a point still waiting for its controller, so it is
    // passed over. With points at 20 and 60, a raw 60 gives the second point and 2, a raw 40 gives
    // the first and 1, and a raw 10 also gives the first and 1.
    for (int i = learn.capturePointCount() - 1; i >= 0; --i) {
        const MidiLearnCapturePoint* point = learn.getCapturePoint(i);
        if (point->value >= 0 && (i == 0 || point->value <= rawValue)) {
            *out = point;
            return point->value == rawValue ? 2 : 1;
        }
    }
    *out = nullptr;
    // No points, or none that apply: the out pointer is null here, so callers must test the result
    // before they use it.
    return 0;
}

} // namespace

bool MidiLearnManager::isHiResLearn(const MidiLearn& learn) const
{
    // A negative hiResCoarseMin turns the 14-bit pairs off. Otherwise the coarse halves run from
    // hiResCoarseMin to 31 and each fine half sits 32 above its coarse one, so 7 pairs with 39.
    // The learn stores the coarse number only.
    return hiResCoarseMin >= 0 && learn.kind == kLearnKindController && !learn.nrpn
        && learn.number >= hiResCoarseMin && learn.number <= 31;
}

bool MidiLearnManager::isFourteenBitValue(const MidiLearn& learn) const
{
    // An NRPN learn's value is 14 bits wide once the sender completes each
    // data entry with CC 38; without that half it stays a 7-bit value.
    return isHiResLearn(learn) || (learn.kind == kLearnKindController && learn.nrpn && requireDataEntryLsb == 1);
}

// Reads learn.nrpn to decide whether to fold the number, so a caller must set that field first.
// With pairs on from 0, controller 39 is stored as 7, while NRPN 39 stays 39.
void MidiLearnManager::setLearnNumber(MidiLearn& learn, int number)
{
    // Moving the fine half of a 14-bit controller learns its coarse number.
    if (hiResCoarseMin >= 0 && !learn.nrpn && number >= hiResCoarseMin + 32 && number <= 63)
        number -= 32;
    learn.number = number;
}

void MidiLearnManager::applyHostNrpnDefaults()
{
    // With -1 a CC 38 has no effect as a low half until a fresh CC 6 has come; with 0 it can
    // complete a value on its own.
    if (!hostIsLive)
        dataEntryMsb_ = -1;
    else if (dataEntryMsb_ < 0)
        dataEntryMsb_ = 0;
}

// Turns raw controller events into a number and value that the learn and apply steps can use,
// keeping the selected NRPN or RPN between calls. False marks an event with no new finished value:
// a parameter selection, a data entry still waiting for its CC 38, or a repeated coarse half. The
// number and value are written back in both cases. A null mpe pointer turns the RPN handling off
// and leaves the 14-bit pairs available.
bool MidiLearnManager::preprocessController(int* numberInOut, int* valueInOut, int* hiResValue,
                                            const char** message, int* nrpnOut, int* mpe)
{
    int number = *numberInOut;
    int value = *valueInOut;
    if (nrpnOut)
        *nrpnOut = 0;
    // Such numbers are outside the MIDI controller range, so they pass unchanged and leave the
    // selection state and the previous controller as they were.
    if (number > 127)
        return true;
    int nrpn = 0;
    bool result = true;
    bool plain = false;
    // Both are read without the table lock, which is why the places below that touch a learn take
    // it with try_lock first.
    int training = trainingLearn_.load(std::memory_order_relaxed);
    bool learning = training >= 0 || learnInProgress_.load(std::memory_order_relaxed) >= 0;

    // Only a change to this controller counts as a selection. A second CC 98 straight after the
    // first falls through to the plain branch and is passed on like any other controller; the same
    // holds for 99, and for 100, 101 and 121 when mpe is given.
    if (number == 98 && prevController_ != 98) {
        if (hostIsLive) {
            // A live host may leave out halves, so a missing one counts as 0 and the data entry
            // can follow at once.
            if (nrpnMsb_ < 0)
                nrpnMsb_ = 0;
            nrpnLsb_ = value;
            if (dataEntryMsb_ < 0)
                dataEntryMsb_ = 0;
        } else {
            nrpnLsb_ = value;
            dataEntryMsb_ = -1;
        }
        result = false;
    } else if (number == 99 && prevController_ != 99) {
        nrpnMsb_ = value;
        // Outside a live host a new MSB drops the old LSB, so the order must be 99, 98, 6. If 98
        // comes before 99, the selection is incomplete and the CC 6 that follows is treated as a
        // plain controller.
        if (!hostIsLive) {
            nrpnLsb_ = -1;
            dataEntryMsb_ = -1;
        } else {
            if (nrpnLsb_ < 0)
                nrpnLsb_ = 0;
            if (dataEntryMsb_ < 0)
                dataEntryMsb_ = 0;
        }
        result = false;
    } else if (number == 100 && mpe && prevController_ != 100) {
        // Senders select an RPN MSB first (CC 101, then 100): the LSB keeps the MSB.
        rpnLsb_ = value;
        dataEntryMsb_ = -1;
        logMessage("MPE 100 event, value2=%d", value);
        result = false;
    } else if (number == 101 && mpe && prevController_ != 101) {
        rpnMsb_ = value;
        dataEntryMsb_ = -1;
        logMessage("MPE 101 event, value2=%d", value);
        result = false;
    } else if (number == 121 && mpe && prevController_ != 121) {
        // CC 121 resets the controllers, so a half-finished RPN selection must not survive it.
        rpnMsb_ = -1;
        rpnLsb_ = -1;
        dataEntryMsb_ = -1;
        logMessage("MPE 121 event, value2=%d", value);
        result = false;
    } else if (number == 6) {
        if (mpe && rpnLsb_ >= 0 && rpnMsb_ >= 0) {
            *mpe = 1;
            // The event leaves with the RPN's LSB as its number and the data entry as its value:
            // 101=0, 100=6, 6=15 gives number 6, value 15 and *mpe set to 1. Clearing the
            // selection means that the next CC 6 needs a new one.
            number = rpnLsb_;
            rpnLsb_ = -1;
            rpnMsb_ = -1;
            dataEntryMsb_ = -1;
            logMessage("MPE 6 event, value2=%d", value);
        } else if (nrpnLsb_ < 0 || nrpnMsb_ < 0) {
            if (learning) {
                // Without both selection halves this CC 6 cannot be tied to an NRPN. It is still
                // passed on as a plain controller, and the message tells a user who is learning
                // why.
                logMessage("WARNING: 6 event: trying to range train ... but 99/98 are missing \n");
                if (message)
                    *message = kMessage6;
            }
            plain = true;
        } else {
            // Kept for the CC 38 that may follow. The number becomes the 14-bit parameter number,
            // so 99=1 and 98=8 give 136, while the value stays the 7-bit high half.
            dataEntryMsb_ = value;
            number = nrpnMsb_ * 128 + nrpnLsb_;
            nrpn = 1;
            if (training < 0) {
                // When the sender is expected to add CC 38, the event is held back here, and the
                // complete value goes out with that second half.
                result = requireDataEntryLsb == 0;
            } else if (requireDataEntryLsb == 0) {
                // A device that sends no LSB: the learn keeps the full range.
                if (mutex_.try_lock()) {
                    if (MidiLearn* learn = learnAtIndex(training))
                        learn->rangeOn = 0;
                    clearRangeTraining();
                    mutex_.unlock();
                } else {
                    // The lock is not waited for. The training stays active after a miss, so the
                    // next CC 6 tries again.
                    busySkips_.fetch_add(1, std::memory_order_relaxed);
                }
            } else {
                // The range is widened in the CC 38 branch, where the whole 14-bit value is known.
                result = false;
            }
        }
    } else if (number == 38) {
        // All three earlier halves must be present. A data entry of 64 followed by 5 gives 64 *
        // 128 + 5 = 8197.
        if (nrpnLsb_ >= 0 && nrpnMsb_ >= 0 && dataEntryMsb_ >= 0 && requireDataEntryLsb == 1) {
            number = nrpnMsb_ * 128 + nrpnLsb_;
            int sum = dataEntryMsb_ * 128 + value;
            nrpn = 1;
            if (training >= 0) {
                // learnTargetWithRange starts the minimum at 16383 and the maximum at 0, so the
                // first value sets both ends and later ones can only widen the range.
                if (sum < trainingMin_)
                    trainingMin_ = sum;
                if (sum > trainingMax_)
                    trainingMax_ = sum;
                if (mutex_.try_lock()) {
                    if (MidiLearn* learn = learnAtIndex(training)) {
                        learn->rangeOn = 1;
                        learn->rangeMin = trainingMin_;
                        learn->rangeMax = trainingMax_;
                    }
                    mutex_.unlock();
                } else {
                    // Nothing is lost on a miss: the new ends are already in trainingMin_ and
                    // trainingMax_, and the next CC 38 or the close in defineStep copies them to
                    // the learn.
                    busySkips_.fetch_add(1, std::memory_order_relaxed);
                }
                logMessage("RangeTraining 38: prior6MSB=%d LSB38=%d sum14=%d 14-bit min=%d max=%d\n", dataEntryMsb_,
                           value, sum, trainingMin_, trainingMax_);
            } else {
                // Only outside training does the 14-bit sum replace the value; while training the
                // event keeps its 7-bit low half.
                value = sum;
            }
        } else {
            if (learning) {
                logMessage("WARNING: 38 event: trying to range train ... but 99/98 are missing \n");
                if (message)
                    *message = kMessage38;
            }
            plain = true;
        }
    } else {
        plain = true;
    }

    if (plain) {
        if (hiResCoarseMin >= 0 && !mpe && number >= hiResCoarseMin && number <= 31) {
            // A coarse value that did not change carries no movement, so it is held back and the
            // fine half reports the change.
            if (value == lastValues_[number]) {
                result = false;
            } else {
                lastValues_[number] = value;
                if (hiResValue)
                    *hiResValue = value * 128;
            }
        } else if (hiResCoarseMin >= 0 && !mpe && number >= hiResCoarseMin + 32 && number <= 63) {
            // The fine half is joined to the last coarse value: coarse 64 gave 8192, and a fine 5
            // now gives 8197. The plain value repeats the coarse 64, so a 7-bit reader does not
            // mistake the fine half for a position.
            if (hiResValue)
                *hiResValue = lastValues_[number - 32] * 128 + value;
            value = lastValues_[number - 32];
        } else {
            lastValues_[number] = value;
        }
    }
    // These are the translated number and value. After a data entry the previous controller is the
    // NRPN number, and removeCapturePoint uses the previous value to choose between points that
    // look alike.
    prevController_ = number;
    prevValue_ = value;
    *numberInOut = number;
    *valueInOut = value;
    if (nrpnOut)
        *nrpnOut = nrpn;
    return result;
}

// Runs one event through the learn states in order: close or follow an open timer window, unlearn,
// fill the waiting capture point, and last the plain learn. Returns the learn that the event
// changed or completed. Null means that nothing was completed: the lock was busy, an unlearn took
// the event, the kind was not awaited, or a target is still to come.
MidiLearn* MidiLearnManager::defineStep(int channel, int number, int kind, int value, int listenerFlag, int nrpn)
{
    if (!mutex_.try_lock()) {
        busySkips_.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // adopt_lock takes over the lock that try_lock won, so each return below releases it.
    std::lock_guard<LearnTableMutex> lock(mutex_, std::adopt_lock);

    int training = trainingLearn_.load(std::memory_order_relaxed);
    if (timerRunning_ && training >= 0) {
        if (timer_.elapsedMs() > kRangeTrainingMs) {
            MidiLearn* learn = learnAtIndex(training);
            // The training ends before its result is read, so clearRangeTraining must leave
            // trainingMin_ and trainingMax_ as they are.
            clearRangeTraining();
            if (!learn)
                return nullptr;
            // The ends still cross, 16383 above 0, when no value was trained. The learn is then
            // given up by clearing its target and number.
            if (trainingMax_ < trainingMin_) {
                learn->target = -1;
                learn->number = -1;
                learn->rangeOn = 0;
            } else {
                learn->rangeOn = 1;
                learn->rangeMin = trainingMin_;
                learn->rangeMax = trainingMax_;
            }
            logMessage("\nRangeTraining DONE: deltaMSB=%d min=%d max=%d  \n", 8, trainingMin_, trainingMax_);
            return learn;
        }
    } else if (timerRunning_) {
        int inProgress = learnInProgress_.load(std::memory_order_relaxed);
        MidiLearn* learn = inProgress >= 0 ? learnAtIndex(inProgress) : nullptr;
        if (timer_.elapsedMs() > kCaptureWindowMs) {
            clearRangeTraining();
        } else if (learn && captureInProgress_ >= 0 && learn->number == number) {
            // The controller is still moving: the point being captured follows it.
            int current = captureInProgress_;
            for (int i = 0; i < learn->capturePointCount(); ++i) {
                // Two points must not share a raw value, so the moving point pushes out one it
                // lands on. Taking out a point below it shifts it down: with current 2 and a match
                // at 0, current becomes 1. After a removal above it, the same index is looked at
                // again.
                if (i == current || learn->getCapturePoint(i)->value != value)
                    continue;
                retirePoint(learn->detachCapturePoint(i));
                if (i < current) {
                    --current;
                    break;
                }
                --i;
            }
            if (MidiLearnCapturePoint* point = learn->getCapturePoint(current))
                point->value = value;
            // The displaced point at 0 returns once the controller has moved on, because the new
            // point no longer needs that value.
            if (value != 0 && parkedPoint_ && parkedPoint_->value == 0) {
                learn->appendCapturePoint(parkedPoint_);
                parkedPoint_ = nullptr;
            }
            // Sorting can move the point being captured, so its index is passed in and stored
            // again for the next event.
            learn->sortCapturePoints(&current);
            captureInProgress_ = current;
            return learn;
        } else {
            clearRangeTraining();
        }
    }

    // Learns are stored as notes, and applyControllerValue lets a note-off match a note learn.
    if (kind == kLearnKindNoteOff)
        kind = kLearnKindNote;

    // Unlearning takes one event: each learn with the same number and kind is reset, whatever its
    // channel. The listener is told and the mode ends even when nothing matched.
    if (learnMode_ == 1 || learnMode_ == 2) {
        clearRangeTraining();
        if (number >= 0) {
            for (int i = 0; i < learns_.count(); ++i) {
                MidiLearn* learn = learnAtIndex(i);
                if (learn->number == number && learn->kind == kind)
                    resetLearnQuietly(*learn);
            }
        }
        queueListenerCall(-1, nullptr, listenerFlag);
        learnMode_ = 0;
        return nullptr;
    }

    // An open timer window keeps the learn going after armed_ has dropped to 0.
    if (!armed_.load(std::memory_order_relaxed) && !timerRunning_)
        return nullptr;
    // -1 accepts any kind. The test comes after the note-off was turned into a note, so either one
    // satisfies an awaited note.
    if (awaitedKind_ != -1 && kind != awaitedKind_)
        return nullptr;
    training = trainingLearn_.load(std::memory_order_relaxed);
    // The clock starts with the first accepted event rather than with the editor's click, which
    // leaves the user time to reach for the control.
    if (training >= 0 && !timerRunning_)
        startTimer();

    int inProgress = learnInProgress_.load(std::memory_order_relaxed);
    if (inProgress >= 0 && inProgress < learns_.count()) {
        MidiLearn* learn = learnAtIndex(inProgress);
        for (int i = 0; i < learns_.count(); ++i) {
            MidiLearn* other = learnAtIndex(i);
            if (other == learn || other->target != learn->target || other->number != number)
                continue;
            // The target already listens to this controller: the new point joins that learn.
            if (learn->capturePointCount() > 0)
                other->appendCapturePoint(learn->detachCapturePoint(0));
            resetLearnQuietly(*learn);
            learn = other;
            learnInProgress_.store(i, std::memory_order_relaxed);
            break;
        }
        if (learn->capturePointCount() > 0) {
            retirePoint(parkedPoint_);
            parkedPoint_ = nullptr;
            if (number == 0) {
                for (int i = 0; i < learn->capturePointCount(); ++i)
                    if (learn->getCapturePoint(i)->value == value)
                        learn->number = 0;
            } else {
                // A point that already sits at this value gives way to the one being learned. If
                // the controller rests at 0 and a point exists there, that point is only parked,
                // since the user may be about to move away from 0.
                for (int i = 0; i < learn->capturePointCount(); ++i) {
                    if (learn->getCapturePoint(i)->value != value)
                        continue;
                    MidiLearnCapturePoint* displaced = learn->detachCapturePoint(i);
                    setLearnNumber(*learn, number);
                    if (value == 0)
                        parkedPoint_ = displaced;  // comes back when the controller leaves 0
                    else
                        retirePoint(displaced);
                    break;
                }
            }
            for (int i = 0; i < learn->capturePointCount(); ++i) {
                MidiLearnCapturePoint* point = learn->getCapturePoint(i);
                // -1 is the placeholder that learnTarget added. Filling it opens the capture
                // window, during which further moves of this controller still change the value.
                if (point->value != -1)
                    continue;
                startTimer();
                // Must come before setLearnNumber, which does not fold NRPN numbers.
                learn->nrpn = nrpn;
                setLearnNumber(*learn, number);
                learn->channel = channel;
                learn->kind = kLearnKindController;
                learn->toggled = 0;
                learn->inverted = 0;
                captureInProgress_ = i;
                point->value = value;
                queueListenerCall(learn->target, learn, listenerFlag);
                break;
            }
            int current = captureInProgress_;
            learn->sortCapturePoints(&current);
            captureInProgress_ = current;
            // With armed_ at 0 incoming values are applied again, while the timer keeps the new
            // point adjustable.
            armed_.store(0, std::memory_order_relaxed);
            queueListenerCall(learn->target, learn, listenerFlag);
            return learn;
        }
    }

    if (number < 0 && kind != kLearnKindHostAutomation)
        return nullptr;
    // Host automation may come without a number and then gets a free id; other kinds need a number
    // from the event.
    if (kind == kLearnKindHostAutomation && number < 0) {
        number = firstFreeAutomationId();
        if (number < 0)
            return nullptr;
    }
    int index = firstFreeIndex();
    if (index < 0)
        return nullptr;
    MidiLearn* learn = learnAtIndex(index);
    learn->nrpn = nrpn;
    setLearnNumber(*learn, number);
    learn->channel = channel;
    learn->kind = kind;
    learn->toggled = 0;
    // The slot keeps the number, channel and kind it was just given, and armed_ stays set.
    if (learn->target < 0)
        return nullptr;  // MIDI first: the target comes with beginLearn
    learnInProgress_.store(-1, std::memory_order_relaxed);
    armed_.store(0, std::memory_order_relaxed);
    if (kind == kLearnKindHostAutomation) {
        // One host automation id per target.
        mutex_.markBindingsChanged();
        // If the duplicates cannot be resolved, neither the engine notice nor the listener call is
        // queued.
        if (!resolveDuplicates(learn, true))
            return nullptr;
        queueEngineNotice();
    }
    queueListenerCall(learn->target, learn, listenerFlag);
    return learn;
}

// Prepares a learn with one capture point that has no controller value yet; the next controller
// event fills it in defineStep. Mode 0 learns a value, any other mode makes an activation learn,
// and mode 2 also inverts it. beginLearn and the engine's parameter query run between the two
// locked sections.
void MidiLearnManager::learnTarget(int target, const char* name, int mode, const LibraryItemRef* item)
{
    armLearn(0, kLearnKindController);
    {
        std::lock_guard<LearnTableMutex> lock(mutex_);
        clearRangeTraining();
    }
    int index = beginLearn(target, nullptr, 0, nullptr);
    if (index < 0)
        return;
    // -1 means that the point has no parameter value of its own: a capture target works through
    // its item, and without an engine there is nothing to read.
    float current = isCaptureTarget(target) || !engine_ ? -1.0f : engine_->getParameterEx(target, 0);
    std::lock_guard<LearnTableMutex> lock(mutex_);
    MidiLearn* learn = learnAtIndex(index);
    learn->kind = kLearnKindController;
    learn->number = -1;
    learn->toggled = 0;
    learn->inverted = mode == 2 ? 1 : 0;
    learn->choiceCount = 0;
    learn->activation = mode != 0 ? 1 : 0;
    bool named = name && *name;
    // A named point is applied by its name, so its parameter value is stored as -1 below.
    if (named)
        learn->choiceCount = kLearnNamedChoices;
    trainingLearn_.store(-1, std::memory_order_relaxed);
    learn->clearCapturePoints();
    learn->addCapturePoint(-1, named ? -1.0f : current, name, -1, 0, item);
    // The audio thread moves points between the learns of this target: room now.
    for (int i = 0; i < learns_.count(); ++i)
        if (learnAtIndex(i)->target == target)
            learnAtIndex(i)->reserveCapturePoints(2);
    // defineStep fills the learn in learnInProgress_ before it looks for a free slot, so the index
    // is set under the same lock as the finished learn and before armed_.
    learnInProgress_.store(index, std::memory_order_relaxed);
    awaitedKind_ = kLearnKindController;
    armed_.store(1, std::memory_order_relaxed);
}

void MidiLearnManager::learnTargetWithRange(int target, int choiceCount, int inverted, int flex)
{
    armLearn(inverted, kLearnKindController);
    {
        std::lock_guard<LearnTableMutex> lock(mutex_);
        clearRangeTraining();
    }
    int index = beginLearn(target, nullptr, choiceCount, nullptr);
    if (index < 0)
        return;
    std::lock_guard<LearnTableMutex> lock(mutex_);
    trainingLearn_.store(index, std::memory_order_relaxed);
    // The crossed ends mean "no value yet"; defineStep relies on them to recognise a training that
    // received nothing.
    trainingMin_ = 16383;
    trainingMax_ = 0;
    MidiLearn* learn = learnAtIndex(index);
    // The reset also clears what beginLearn stored, so the target and the other settings have to
    // be written after it.
    learn->reset();
    learn->target = target;
    learn->choiceCount = choiceCount;
    learn->kind = kLearnKindController;
    learn->inverted = inverted;
    learn->flex = flex;
    awaitedKind_ = kLearnKindController;
    armed_.store(1, std::memory_order_relaxed);
}

// Removes one point from the first learn of the target where the choice is clear, and returns 0; 1
// means that nothing was removed. A null name falls back to comparing values.
int MidiLearnManager::removeCapturePoint(int target, int byName, const char* name, float paramValue)
{
    std::lock_guard<LearnTableMutex> lock(mutex_);
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (!learn->isDefined() || learn->target != target || learn->capturePointCount() == 0)
            continue;
        auto matches = [&](const MidiLearnCapturePoint* point) {
            if (byName && name)
                return point->name.compare(name) == 0;
            // The tolerance absorbs float rounding: a search for 0.5 finds 0.4995 but not 0.502.
            return point->paramValue > paramValue - 0.001f && point->paramValue < paramValue + 0.001f;
        };
        int count = 0;
        int first = -1;
        for (int p = 0; p < learn->capturePointCount(); ++p) {
            if (matches(learn->getCapturePoint(p))) {
                if (first < 0)
                    first = p;
                ++count;
            }
        }
        int remove = -1;
        if (count == 1) {
            remove = first;
        } else if (count > 1) {
            // Several alike: the one the controller last stood on.
            for (int p = 0; p < learn->capturePointCount() && remove < 0; ++p)
                if (matches(learn->getCapturePoint(p)) && learn->getCapturePoint(p)->value == prevValue_)
                    remove = p;
        }
        // Several points match but none stands at the last controller value: this learn is left
        // alone and the search goes on.
        if (remove < 0)
            continue;
        delete learn->detachCapturePoint(remove);
        // The stored capture index may no longer fit the shortened list, so a capture in progress
        // is dropped together with the point.
        learnInProgress_.store(-1, std::memory_order_relaxed);
        captureInProgress_ = -1;
        armed_.store(0, std::memory_order_relaxed);
        learn->sortCapturePoints(nullptr);
        return 0;
    }
    return 1;
}

// Gives what a raw value would select without applying it: 2 for an exact point, 1 for the point
// below, 0 for none. Takes no lock itself, and the item is the point's own pointer, so the caller
// must keep the table from changing while using it.
int MidiLearnManager::findCapturePoint(const MidiLearn* learn, int rawValue, float* paramValue,
                                       SimpleString* choiceName, const LibraryItemRef** item)
{
    if (!learn)
        return 0;
    const MidiLearnCapturePoint* point;
    int result = applyingPoint(*learn, rawValue, &point);
    if (!result)
        return 0;
    if (learn->choiceCount == kLearnNamedChoices) {
        if (choiceName)
            choiceName->assign(point->name.text());
        if (paramValue)
            *paramValue = -1.0f;
    } else if (isCaptureTarget(learn->target)) {
        if (item)
            *item = point->item;
        if (paramValue)
            *paramValue = -1.0f;
    } else if (point->paramValue >= 0.0f && paramValue) {
        *paramValue = point->paramValue;
    }
    return result;
}

// Tells beforehand whether a note belongs to a learn, using the same channel, enabled and target
// tests as applyControllerValue. A busy table gives false.
bool MidiLearnManager::learnTakesNote(int channel, int note)
{
    if (armed_.load(std::memory_order_relaxed) || !engine_)
        return false;
    if (!mutex_.try_lock()) {
        busySkips_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::lock_guard<LearnTableMutex> lock(mutex_, std::adopt_lock);
    for (int i = 0; i < learns_.count(); ++i) {
        const MidiLearn* learn = learnAtIndex(i);
        if (learn->kind == kLearnKindNote && learn->number == note && learn->nrpn == 0 && learn->enabled &&
            (learn->channel == channel || learn->channel < 0) && learn->target >= 0)
            return true;
    }
    return false;
}

// Sends one event to all learns that match its kind, number and channel; a negative learn channel
// matches any channel. Returns true once a learn has claimed the event, even if that learn then
// set nothing, for example a release on a toggled one. For 14-bit learns the value must already be
// the joined 14-bit one.
bool MidiLearnManager::applyControllerValue(int channel, int number, int value, int kind, int nrpn)
{
    if (armed_.load(std::memory_order_relaxed) || !engine_)
        return false;
    if (!mutex_.try_lock()) {
        busySkips_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::lock_guard<LearnTableMutex> lock(mutex_, std::adopt_lock);
    bool taken = false;
    bool hiResPair = hiResCoarseMin >= 0 && !nrpn && number > 32 && number >= hiResCoarseMin + 32 && number <= 63;
    for (int i = 0; i < learns_.count(); ++i) {
        MidiLearn* learn = learnAtIndex(i);
        if (!(learn->kind == kind || (learn->kind == kLearnKindNote && kind == kLearnKindNoteOff)))
            continue;
        bool sameNumber = learn->number == number && learn->nrpn == nrpn;
        // The learn holds the coarse number, so a fine half reaches it through the offset: an
        // event from controller 39 matches a learn on 7.
        if (!sameNumber && !(hiResPair && learn->number + 32 == number && isHiResLearn(*learn)))
            continue;
        if (!learn->enabled || !(learn->channel == channel || learn->channel < 0) || learn->target < 0)
            continue;

        const MidiLearnCapturePoint* point = nullptr;
        if (isCaptureTarget(learn->target)) {
            int found = applyingPoint(*learn, value, &point);
            if (found && learn->choiceCount == kLearnNamedChoices && point->name.isEmpty())
                found = 0;
            taken = true;
            float zero = 0.0f;
            if (found) {
                // Without acceptOutside only an exact hit loads the item, so sweeping a knob past
                // a point does not trigger it.
                if (found == 2 || acceptOutside)
                    engine_->applyParameterRecord(kind, &zero, nullptr, learn, value);
            } else if (!((kind == kLearnKindController && value < 127) || kind == kLearnKindNoteOff)) {
                // With no point to go by, the learn acts as a trigger: a controller fires only at
                // 127 and a note only when pressed, so releases and partial moves do nothing.
                engine_->applyParameterRecord(kind, &zero, nullptr, learn, value);
            }
            continue;
        }

        float current = engine_->getLearnedParameterValue(learn->target);
        float x = 0.0f;
        const char* choice = nullptr;
        bool set = true;
        // Moves a point's content into x or choice. False means that the point holds nothing
        // usable, and x then stays as it was.
        auto takePoint = [&](const MidiLearnCapturePoint* p) {
            if (learn->choiceCount == kLearnNamedChoices) {
                if (p->name.isEmpty())
                    return false;
                choice = p->name.text();
                x = -1.0f;
                return true;
            }
            if (p->paramValue < 0.0f)
                return false;
            x = p->paramValue;
            return true;
        };
        switch (kind) {
        case kLearnKindNoteOff:
            if (learn->toggled)
                set = false;
            else
                x = learn->inverted ? 1.0f : 0.0f;
            break;
        case kLearnKindNote:
            // A capture point wins over the on/off meaning of the note, and here the nearest lower
            // point is good enough. The value is the velocity, so different strengths can select
            // different points.
            if (applyingPoint(*learn, value, &point) && takePoint(point))
                break;
            // In MIDI a note-on with velocity 0 is a release, so it is handled like the note-off
            // above.
            if (value == 0) {
                if (learn->toggled)
                    set = false;
                else
                    x = learn->inverted ? 1.0f : 0.0f;
            } else if (learn->toggled) {
                // Flipping from the engine's current value, not from a stored state, keeps the
                // toggle right when the parameter was changed elsewhere.
                x = current < 0.5f ? 1.0f : 0.0f;
            } else {
                x = learn->inverted ? 0.0f : 1.0f;
            }
            break;
        case kLearnKindController: {
            if (learn->toggled) {
                // Only the upper half flips, so a button that sends 127 and then 0 toggles once
                // per press.
                if (value > 63)
                    x = current < 0.5f ? 1.0f : 0.0f;
                else
                    set = false;
                break;
            }
            if (learn->endless) {
                // An equal value keeps the last direction, so a control stuck at 127 goes on
                // raising the parameter. Going from 60 to 61 with the parameter at 0.5 gives
                // 0.505.
                if (value < learn->endlessLast)
                    learn->endlessDirection = -1;
                else if (value > learn->endlessLast)
                    learn->endlessDirection = 1;
                x = clamp01(current + static_cast<float>(learn->endlessDirection) * kEndlessStep);
                learn->endlessLast = value;
                break;
            }
            // A 7-bit range has no exact middle: 63/127 is 0.496 and 64/127 is 0.504. Both are set
            // to 0.5 so that a centred control reaches the centre.
            if (isFourteenBitValue(*learn))
                x = static_cast<float>(value) / 16383.0f;
            else
                x = (value == 63 || value == 64) ? 0.5f : static_cast<float>(value) / 127.0f;
            if (learn->inverted)
                x = 1.0f - x;
            int found = applyingPoint(*learn, value, &point);
            if (found) {
                bool exact = found == 2;
                if (learn->activation) {
                    // An activation learn sets no parameter. It switches its sibling on at the
                    // exact captured value and off at any other.
                    if (MidiLearn* sibling = activationSibling(learn))
                        sibling->enabled = exact ? 1 : 0;
                    set = false;
                } else if (exact || acceptOutside) {
                    takePoint(point);
                } else {
                    logMessage("SKIP **** CC %d v2 %d no exact capture ; capTmapSize=%d skipping\n", number, value,
                               learn->capturePointCount());
                    set = false;
                }
            } else if (learn->rangeOn && learn->rangeMin < learn->rangeMax) {
                if (!acceptOutside && !learn->activation && (value < learn->rangeMin || value > learn->rangeMax)) {
                    logMessage("SKIP ****  CC %d v2 %d beyond range %d-%d; skipping\n", number, value,
                               learn->rangeMin, learn->rangeMax);
                    set = false;
                } else {
                    int v = value < learn->rangeMin ? learn->rangeMin : (value > learn->rangeMax ? learn->rangeMax : value);
                    // x is worked out again from the raw value, which is why the inversion is
                    // repeated. With a range of 20 to 100, a value of 80 gives 60/80 = 0.75, or
                    // 0.25 inverted, and an accepted 110 is held at 100 and gives 1.
                    x = clamp01(static_cast<float>(v - learn->rangeMin)
                                / static_cast<float>(learn->rangeMax - learn->rangeMin));
                    if (learn->inverted)
                        x = 1.0f - x;
                }
            }
            break;
        }
        case kLearnKindProgram:
            x = 1.0f;
            break;
        default:
            return false;  // polyphonic aftertouch and the rest are not applied
        }
        taken = true;
        if (!set)
            continue;
        // The engine may rewrite x, so the filter below sees the value as the engine left it. A
        // named choice goes in as -1 and skips the filter unless the engine replaces it with a
        // value of 0 or more.
        int index = engine_->applyParameterRecord(kind, &x, choice, learn, value);
        if (index >= 0 && x >= 0.0f)
            engine_->filterParameterValue(index, x);
    }
    return taken;
}
