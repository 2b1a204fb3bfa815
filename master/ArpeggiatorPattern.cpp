// The arpeggiator's pattern: working, edited and backup sequences, the span
// that hides or cuts steps without losing them, the copies exchanged with the
// editor, and the "ARP" element.
#include "Arpeggiator.h"

#include "GrooveSettings.h"
#include "Loop.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// The parameters of "ARP" and of the presets, in their stored order (the
// groove name follows); keys, kinds and defaults come from the block's table.
const int kStoredParameters[] = {
    kArpMode, kArpClock, kArpLen, kArpSwing, kArpVelMix, kArpOct, kArpOnOff, kArpPhase,
    kArpFeelGrooveOnOff, kArpSnapToGridOnOff, kArpSpd, kArpPly, kArpReset, kArpSpan, kArpSnpGrvty,
};

// A zero-length step at tick 0 counts as hidden only when its velocity also carries a marker, so
// an empty step with a plain velocity is not mistaken for one.
bool isHidden(const SliceSequenceStep& s)
{
    return s.begin == 0 && s.end == 0 && s.velocity >= Arpeggiator::kHiddenMarker;
}

// On a backup entry this marker means the entry holds the full length of a step that the span has
// shortened, so it must not be overwritten from the shortened step.
bool hasCutMarker(const SliceSequenceStep& s) { return s.velocity >= Arpeggiator::kCutMarker; }

// Bound for slice indices before a bias or 60 is subtracted; an extreme value from a file or an
// edit could otherwise overflow an int.
constexpr int kValueLimit = 1000000;

// A default backup entry: begin 0, end -1, value -1, velocity 127, channel -1.
SliceSequenceStep defaultStep()
{
    SliceSequenceStep s;
    s.begin = 0;
    s.end = -1;
    s.sliceIndex = -1;
    s.velocity = 127;
    s.channel = -1;
    return s;
}

// Grows the sequence to count entries and never shortens it. Existing entries keep their contents,
// so step i of a pattern can be paired with backup entry i.
void ensureSteps(SliceSequence& sequence, int count)
{
    const SliceSequenceStep filler = defaultStep();
    while (sequence.count() < count)
        sequence.appendStep(&filler);
}

} // namespace

// Reads or writes each stored parameter through the engine and returns how many calls reported a
// result above zero. Without an engine nothing is touched and the result is 0.
int ArpParamBlock::serializeAttributes(XmlElement& element, ParamBlockEngine* engine, int offset, bool writing,
                                       bool skipGravity)
{
    if (engine == nullptr)
        return 0;
    const int w = writing ? 1 : 0;
    ParamDefinitionTable& t = table();
    int read = 0;
    for (const int parameter : kStoredParameters) {
        // The table is indexed from the block's own base, while the engine is addressed with the
        // caller's offset added; the two indices must not be interchanged.
        const int local = parameter - kBaseIndex;
        // The caller asks for this when it has found the older gravity attribute, whose converted
        // value it sets itself afterwards.
        if (skipGravity && parameter == kArpSnpGrvty)
            continue;
        const char* key = t.shortKeys->textAt(local);
        const int index = parameter + offset;
        // Choices are stored as whole indices, so their default is converted from a parameter
        // value first; other kinds pass the default on unchanged.
        const int result = t.kindAt(local) == kParamKindChoice
            ? engine->serializeIntParameter(element, key, index, parameterValueToIndex(t.defaultAt(local)), w, nullptr)
            : engine->serializeFloatParameter(element, key, index, w, nullptr, 1, t.defaultAt(local));
        if (result > 0)
            ++read;
    }
    return read;
}

int Arpeggiator::clearMarkers(int velocity)
{
    // Taken off as often as they fit (a remainder is what repeated
    // subtraction leaves). A step stored with velocity 0 carries exactly the
    // marker, so the markers come off down to and including it.
    if (velocity >= kCutMarker)
        velocity %= kCutMarker;
    // The cut marker is removed first because it is the larger of the two; what is left may still
    // hold the hidden marker.
    if (velocity >= kHiddenMarker)
        velocity %= kHiddenMarker;
    // Also turns a negative velocity into 0.
    return std::clamp(velocity, 0, 127);
}

// A pattern that was set but not yet swapped in lives in edited_, so readers get the newest steps
// before swapPendingEdit has run.
const SliceSequence& Arpeggiator::activeSequence() const { return editPending_ ? *edited_ : *working_; }

// The last entry is the end marker and not a note, so a sequence of one entry is an empty pattern.
bool Arpeggiator::hasPattern() const { return activeSequence().count() > 1; }

float Arpeggiator::getTicksPerQuarter() { return activeSequence().ticksPerQuarter; }

int Arpeggiator::getTicksPerStep()
{
    // Rounds to the nearest tick: a step of 0.25 beat at 480 ticks per quarter gives floor(120.5)
    // = 120. The bound comes before the cast because an out-of-range double has no defined int
    // value.
    const double ticks = std::floor(static_cast<double>(getClockBeats()) * getTicksPerQuarter() + 0.5);
    return static_cast<int>(bounded(ticks, 0.0, 1.0e9));
}

int Arpeggiator::spanEndTicks()
{
    // Multiplied as double so that a long span cannot overflow before it is bounded; 16 steps of
    // 120 ticks end at 1920.
    const double ticks = static_cast<double>(getSpanChoice()) * getTicksPerStep();
    return static_cast<int>(bounded(ticks, 0.0, 2.0e9));
}

// Copies the active pattern with its slice indices free of the bias. Scaling 1 applies the length
// parameter, 2 the modulated gate held to at most 1, and other values keep the lengths. Without a
// pattern it returns false and leaves target alone.
bool Arpeggiator::copyPatternSteps(SliceSequence& target, int scaling)
{
    if (!hasPattern())
        return false;
    target.assign(&activeSequence());
    double gate = 1.0;
    if (scaling == 1)
        gate = bounded(host_->arpParameter(kArpLen), 0.0, 1.0e6);
    else if (scaling == 2)
        gate = bounded(host_->arpModulatedGate(), 0.0, 1.0);
    for (int i = 0; i + 1 < target.count(); ++i) {
        SliceSequenceStep* s = target.stepAt(i);
        // Undoes the subtraction made in setPatternSteps; an index that is already zero or above
        // is taken as unbiased.
        if (s->sliceIndex < 0)
            s->sliceIndex += kValueBias;
        if (scaling == 1 || scaling == 2) {
            const double length = static_cast<double>(s->end) - s->begin;
            // A step keeps at least one tick: 120 ticks at gate 0.5 become 60, and at gate 0 they
            // become 1.
            s->end = static_cast<int>(bounded(s->begin + std::max(1.0, std::floor(length * gate)), -2.0e9, 2.0e9));
        }
    }
    return true;
}

// Expects unbiased slice indices and stores them biased in edited_; a backup made here keeps them
// unbiased. Pass callerHoldsLock as true when the engine lock is already held, as loading does, so
// that it is not taken a second time.
void Arpeggiator::setPatternSteps(const SliceSequence& sequence, bool alsoBackup, bool callerHoldsLock)
{
    // Built apart and put in place whole under the lock.
    std::unique_ptr<SliceSequence> fresh(new SliceSequence(sequence));
    // Values past every range play nothing; bounding them keeps the bias
    // arithmetic whole.
    for (int i = 0; i + 1 < fresh->count(); ++i) {
        SliceSequenceStep* s = fresh->stepAt(i);
        s->sliceIndex = std::clamp(s->sliceIndex, -kValueLimit, kValueLimit) - kValueBias;
    }
    std::unique_ptr<SliceSequence> freshBackup;
    if (alsoBackup)
        freshBackup.reset(new SliceSequence(sequence));
    placedSteps_.store(fresh->count(), std::memory_order_release);
    if (!callerHoldsLock)
        host_->lockEngine();
    // The sequences given up are deleted after the lock is released.
    SliceSequence* oldEdited = edited_;
    // Ownership changes hands here: the member takes the new sequence and the local pointer takes
    // the old one, which it frees on return.
    edited_ = fresh.release();
    fresh.reset(oldEdited);
    if (freshBackup) {
        SliceSequence* oldBackup = backup_;
        backup_ = freshBackup.release();
        freshBackup.reset(oldBackup);
    }
    // From here activeSequence answers with edited_, until swapPendingEdit makes it the working
    // sequence.
    editPending_ = 1;
    // An edit may have more steps than the backup kept from before; the added entries are defaults
    // without markers.
    ensureSteps(*backup_, edited_->count());
    if (!callerHoldsLock)
        host_->unlockEngine();
    host_->setArpParameter(kArpTrigger, 1.0f);
    host_->setArpParameter(kArpTriggerCompanion, 1.0f);
}

// Makes the pending edit the playing pattern by exchanging two pointers. No steps are copied, and
// the former working sequence stays in edited_ until the next edit replaces it.
void Arpeggiator::swapPendingEdit(bool callerHoldsLock)
{
    if (!editPending_)
        return;
    if (!callerHoldsLock)
        host_->lockEngine();
    std::swap(working_, edited_);
    editPending_ = 0;
    // The loop holds a plain pointer to the working sequence, so it must follow the swap before
    // the players are prepared from it.
    loop_->sequence = working_;
    // The players build their steps on the audio thread, in the room made here.
    host_->prepareArpPlayers(*loop_);
    if (!callerHoldsLock)
        host_->unlockEngine();
}

// The pattern passed in must already carry biased slice indices, as working_ and edited_ do,
// because restoreSavedSteps puts the copy back without biasing it again.
void Arpeggiator::keepSavedSteps(const SliceSequence& pattern)
{
    saved_.assign(&pattern);
    savedBackup_.assign(backup_);
}

// Only raises a flag and the triggers; the steps themselves are put back when restoreSavedSteps
// finds the flag.
bool Arpeggiator::requestRestore()
{
    if (!hasSavedSteps())
        return false;
    restorePending_.store(1, std::memory_order_release);
    host_->setArpParameter(kArpTrigger, 1.0f);
    host_->setArpParameter(kArpTriggerCompanion, 1.0f);
    return true;
}

bool Arpeggiator::restoreSavedSteps()
{
    // The exchange clears the flag as it reads it, so one request is served once, and a request
    // with nothing saved is dropped.
    if (restorePending_.exchange(0, std::memory_order_acq_rel) == 0 || !hasSavedSteps())
        return false;
    // Built apart and put in place whole under the lock, as an edit is.
    std::unique_ptr<SliceSequence> fresh(new SliceSequence(saved_));
    std::unique_ptr<SliceSequence> freshBackup(new SliceSequence(savedBackup_));
    placedSteps_.store(fresh->count(), std::memory_order_release);
    host_->lockEngine();
    SliceSequence* oldEdited = edited_;
    edited_ = fresh.release();
    fresh.reset(oldEdited);
    SliceSequence* oldBackup = backup_;
    backup_ = freshBackup.release();
    freshBackup.reset(oldBackup);
    editPending_ = 1;
    host_->unlockEngine();
    return true;
}

// Fits the steps to the span and keeps in backup_ what it hides or shortens, so a wider span can
// bring it back. Returns the ticks per step. The sequence must have unbiased indices, since steps
// are copied into the backup as they are.
int Arpeggiator::applySpan(SliceSequence& sequence)
{
    const int perStep = getTicksPerStep();
    const int spanEnd = spanEndTicks();
    const int last = sequence.count() - 1;
    ensureSteps(*backup_, sequence.count());
    for (int i = 0; i < last; ++i) {
        SliceSequenceStep* s = sequence.stepAt(i);
        SliceSequenceStep* b = backup_->stepAt(i);
        // A hidden step has lost its own position, so the backup's begin decides whether it
        // returns. Once returned it goes on through the tests below, because it may still reach
        // past the span's end.
        if (isHidden(*s)) {
            if (b->begin >= spanEnd)
                continue;
            // Back within the span: the full copy returns.
            s->begin = b->begin;
            s->end = b->end;
            s->velocity = clearMarkers(s->velocity);
        }
        if (s->begin >= spanEnd) {
            // An entry with the cut marker already holds the original end; copying the shortened
            // step over it would lose that length.
            if (!hasCutMarker(*b))
                *b = *s;
            s->begin = 0;
            s->end = 0;
            // The velocity stays readable beneath the marker, so clearMarkers can recover it when
            // the step returns.
            s->velocity = clearMarkers(s->velocity) + kHiddenMarker;
        } else if (s->end > spanEnd) {
            if (!hasCutMarker(*b)) {
                *b = *s;
                // With the span ending at 1920, a step from 1800 to 2000 is shortened to 1920
                // while the backup keeps 2000 and the marker. At a span end of 2400, the branch
                // below sets min(2000, 2400) = 2000 and takes the marker off.
                b->velocity = clearMarkers(s->velocity) + kCutMarker;
            }
            s->end = spanEnd;
        } else if (hasCutMarker(*b) && b->begin == s->begin) {
            s->end = std::min(b->end, spanEnd);
            if (s->end == b->end)
                b->velocity = s->velocity;
        }
    }
    if (last >= 0) {
        // The end marker follows the span, so the pattern's length changes with it even when no
        // note is affected.
        SliceSequenceStep* marker = sequence.stepAt(last);
        marker->begin = spanEnd;
        marker->end = 0;
    }
    return perStep;
}

void Arpeggiator::spanChanged()
{
    SliceSequence copy;
    if (!copyPatternSteps(copy, 0))
        return;
    applySpan(copy);
    // The backup is not replaced here: applySpan has just updated it, and the copy no longer holds
    // the full steps.
    setPatternSteps(copy, false, false);
    updateClock(true);
}

// Writes or reads the parameters, groove name, pattern and feel sequence, and returns 1 on every
// path. Writing takes the engine lock for the swap itself; reading a full load places the pattern
// as if the lock were already held.
int Arpeggiator::serializeXml(XmlElement& element, int parameterOffset, bool writing)
{
    float oldGravity = 0.0f;
    const bool hasOldGravity = !writing && element.getFloatAttribute("ArpSnapGravity", oldGravity);
    ArpParamBlock::serializeAttributes(element, host_->arpParameterSerializer(), parameterOffset, writing,
                                       hasOldGravity);
    if (writing) {
        element.writeAttribute("ArpGrooveName", grooveName_.text());
    } else {
        SimpleString name;
        // A document without a groove name clears the current one, so none is left over from the
        // previous state.
        if (element.getAttribute("ArpGrooveName", name))
            grooveName_.assign(name.text());
        else
            grooveName_.assign("");
        // The older scale used 0.5 to 1 for what is now 0 to 1: 0.75 becomes 0.5, and values under
        // 0.5 become 0.
        if (hasOldGravity)
            host_->setArpParameter(kArpSnpGrvty + parameterOffset,
                                   static_cast<float>(bounded((oldGravity - 0.5f) * 2.0f, 0.0, 1.0)));
        float spanBeats = 0.0f;
        if (element.getFloatAttribute("ArpSpanBeats", spanBeats)) {
            const float stepBeats = getClockBeats();
            if (stepBeats > 0.0f && spanBeats > 0.0f) {
                // The older span is in beats and is divided by the current step length: 4 beats at
                // 0.25 beat make 16 steps, and the result is at least 1.
                const double steps = std::floor(static_cast<double>(spanBeats) / stepBeats + 0.5);
                host_->setArpParameter(kArpSpan + parameterOffset,
                                       indexToParameterValue(static_cast<int>(bounded(steps, 1.0, 100000.0))));
            }
        }
    }

    if (writing) {
        element.endAttributes();
        // Brings a waiting edit into working_ first, because the steps below are taken from there.
        swapPendingEdit(false);
        if (hasPattern()) {
            keepSavedSteps(*working_);
            SliceSequence copy(*working_);
            const int spanEnd = spanEndTicks();
            for (int i = 0; i + 1 < copy.count(); ++i) {
                SliceSequenceStep* s = copy.stepAt(i);
                const SliceSequenceStep* b = i < backup_->count() ? backup_->stepAt(i) : nullptr;
                if (b && isHidden(*s) && b->begin >= spanEnd) {
                    // The backup's index is unbiased while the working step's is biased. Keeping
                    // the step's own lets the same correction below fit every step.
                    const int own = s->sliceIndex;
                    *s = *b;
                    s->sliceIndex = own;
                    s->velocity = clearMarkers(b->velocity) + kHiddenMarker;
                } else if (b && hasCutMarker(*b) && b->begin == s->begin) {
                    // A shortened step is written with its full length and the marker, so the file
                    // does not lose what the span cut off.
                    s->begin = b->begin;
                    s->end = b->end;
                    s->velocity = clearMarkers(s->velocity) + kCutMarker;
                }
                // Removes the bias and centres the value on 60: index 0, held as -kValueBias, is
                // written as 60, and reading subtracts 60 again.
                s->sliceIndex += kValueBias + 60;
            }
            element.openTag("ARPSEQ2");
            copy.writeToXml(element);
            element.closeTag("ARPSEQ2");
        }
        if (SliceSequence* feel = getPlayerSequence()) {
            element.openTag("ARPFEELSEQ");
            feel->writeToXml(element);
            element.closeTag("ARPFEELSEQ");
        }
        return 1;
    }

    // Anything but a full load stops after the parameters; the present pattern and feel stay as
    // they are.
    if (!host_->arpIsFullLoad())
        return 1;
    if (GrooveSettings* feel = host_->feelSettings())
        feel->assignTemplate(nullptr);
    // Leaves one entry, which counts as no pattern, so a document without a usable sequence does
    // not keep the old steps.
    edited_->reset(1);
    editPending_ = 1;
    placedSteps_.store(edited_->count(), std::memory_order_release);
    XmlElement child;
    bool patternRead = false;
    while (element.nextChild(child)) {
        const bool second = child.name.compare("ARPSEQ2") == 0;
        if (!patternRead && (second || child.name.compare("ARPSEQ") == 0)) {
            std::unique_ptr<SliceSequence> read(SliceSequence::readFromXml(false, child, 120.0f));
            if (!read || read->count() == 0)
                continue;
            // Set after a successful read, so an empty or unreadable sequence does not stop a
            // later one from being used.
            patternRead = true;
            for (int i = 0; i + 1 < read->count(); ++i) {
                SliceSequenceStep* s = read->stepAt(i);
                // ARPSEQ2 carries slice indices centred on 60; for ARPSEQ they are all set to 0.
                s->sliceIndex = second ? std::clamp(s->sliceIndex, -kValueLimit, kValueLimit) - 60 : 0;
            }
            backup_->assign(read.get());
            for (int i = 0; i + 1 < read->count(); ++i) {
                SliceSequenceStep* s = read->stepAt(i);
                SliceSequenceStep* b = backup_->stepAt(i);
                // Splits the stored form again: the backup gets the full step without its marker,
                // and the step keeps the marker with a zero range, as isHidden expects.
                if (s->velocity >= kHiddenMarker && s->velocity < kCutMarker) {
                    b->velocity = clearMarkers(b->velocity);
                    s->begin = 0;
                    s->end = 0;
                } else if (s->velocity >= kCutMarker) {
                    *b = *s;
                    // For a cut step the marker belongs to the backup alone, so the step goes back
                    // to its plain velocity.
                    s->velocity = clearMarkers(s->velocity);
                }
            }
            // The backup was built from the file just above, so it is not replaced by these
            // reduced steps.
            setPatternSteps(*read, false, true);
            // Taken from edited_ and not from the sequence read, because the saved copy needs the
            // biased indices.
            keepSavedSteps(*edited_);
            int clock = 0;
            if (element.getIntAttribute("ArpClock", clock))
                host_->setArpParameter(kArpClock + parameterOffset, indexToParameterValue(clock));
        } else if (child.name.compare("ARPFEELSEQ") == 0) {
            std::unique_ptr<SliceSequence> feelRead(SliceSequence::readFromXml(false, child, 120.0f));
            GrooveSettings* feel = host_->feelSettings();
            if (feelRead && feel)
                feel->assignTemplate(feelRead.get());
        }
    }
    return 1;
}
