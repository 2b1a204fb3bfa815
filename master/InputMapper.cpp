/*
 * Decides for each part whether an incoming MIDI event reaches it and at what gain, from the map
 * mode, the live slots and the stack zones. An event goes through filterEvent to acceptEvent,
 * which joins the verdicts of stackAccept and liveSlotAccept. The mode, split and slot settings
 * are engine parameters addressed from baseIndex, while the zones are edited in zones_ and reach
 * the note path only once publishZones has packed them into atomic words. Learned or clicked slot
 * changes arrive in livePartParameterChanged, which keeps one set of active slots per behaviour
 * and writes it back to the slot parameters. Saving and loading cover all of this, and a load must
 * end by publishing the zones.
 */
#include "InputMapper.h"

#include "HostListener.h"
#include "MidiLearnManager.h"
#include "RhEngine.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The keys become XML attribute names in serializeOwnParameters, so renaming one makes settings
// saved under the old key unreadable.
const NamedPlace kNamed[] = {
    {0, "liveOnOff_v2", "LiveOnOff"},
    {1, "liveDualOnOff_v2", "LiveDualOnOff"},
    {2, "stackOnOff_v2", "StackOnOff"},
    {3, "mapMode", "Live Mode"},
    {4, "advSplit", "Stack Split"},
    {5, "cc", "Stack CC Choice"},
    {6, "stackLabel", "Stack Label"},
    {7, "stackChan", "stackChan"},
};
constexpr int kOwnParameterCount = 9;  // place 8 has no key and no use
// The largest bar that fits the signed 16-bit field packZone gives it.
constexpr int32_t kMaxBar = 32767;

// The entries stand in the order of the behaviour indices, since one index is used for this table,
// behaviours_ and slotSets_ alike.
const int kBehaviourBases[InputMapper::kBehaviourCount] = {
    InputMapper::kSimpleBase, InputMapper::kDualLeftBase, InputMapper::kDualRightBase};

// Drops the channel in the low four bits: 0x93, a note-on on the fourth channel, becomes 0x90.
int statusKindOf(int status)
{
    return status & 0xF0;
}

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Stored zone values outside the split range mean nothing and would let the
// fitting arithmetic run away.
StackZone boundedZone(const StackZone& zone)
{
    StackZone z;
    // Every negative bar becomes -1, so "no zone" has a single form, which the rest of the code
    // tests as bar < 0.
    z.bar = zone.bar < 0 ? -1 : std::min(zone.bar, kMaxBar);
    z.left = clampInt(zone.left, 0, 128);
    // A zone keeps at least one value: a right bound of 0 would leave the clamp no
    // room below it and hand the audio thread a zone with Left not below Right.
    z.right = clampInt(zone.right, 1, 128);
    z.leftRamp = clampInt(zone.leftRamp, 0, 128);
    z.rightRamp = clampInt(zone.rightRamp, 0, 128);
    return z;
}

// A published zone is one 64-bit word, so the audio thread reads each zone
// whole without waiting: the bar in 16 bits, the four bounds in 12 bits each
// (bounded zones and their fitted forms stay well inside -2048 .. 2047).
uint64_t packField(int32_t v, int bits)
{
    // The signed range of the field: for 12 bits, -2048 to 2047. Clamping first keeps a large
    // value from wrapping into a wrong one when the mask cuts it.
    const int32_t lo = -(1 << (bits - 1));
    const int32_t hi = (1 << (bits - 1)) - 1;
    // Going through unsigned keeps the two's complement bits, so -1 in 12 bits is stored as 0xFFF
    // and cannot spill into the neighbouring fields.
    return uint64_t(uint32_t(clampInt(v, lo, hi))) & ((uint64_t(1) << bits) - 1);
}

// Restores the sign without branching. For 12 bits, 0xFFF ^ 0x800 is 0x7FF, and 2047 - 2048 gives
// -1; a plain 5 becomes 2053 and then 5 again.
int32_t unpackField(uint64_t word, int shift, int bits)
{
    const uint32_t raw = uint32_t((word >> shift) & ((uint64_t(1) << bits) - 1));
    const uint32_t sign = uint32_t(1) << (bits - 1);
    return int32_t(raw ^ sign) - int32_t(sign);
}

// From the top: bar at bit 48, left at 36, right at 24, left ramp at 12, right ramp at 0.
// unpackZone repeats these shifts and widths, so both must change together.
uint64_t packZone(const StackZone& z)
{
    return packField(z.bar, 16) << 48 | packField(z.left, 12) << 36 | packField(z.right, 12) << 24
         | packField(z.leftRamp, 12) << 12 | packField(z.rightRamp, 12);
}

StackZone unpackZone(uint64_t word)
{
    StackZone z;
    z.bar = unpackField(word, 48, 16);
    z.left = unpackField(word, 36, 12);
    z.right = unpackField(word, 24, 12);
    z.leftRamp = unpackField(word, 12, 12);
    z.rightRamp = unpackField(word, 0, 12);
    return z;
}

} // namespace

// ---- StackZoneSet

void StackZoneSet::resetZones()
{
    for (StackZone& zone : zones)
        zone = StackZone();
}

// A bar of 0 already counts as a zone; writeXml leaves out the whole zone element when this is
// false.
bool StackZoneSet::hasAnyZone() const
{
    for (const StackZone& zone : zones)
        if (zone.bar >= 0)
            return true;
    return false;
}

// ---- construction

GroupNameLists& InputMapper::lists()
{
    // Made on first use, shared by all mappers and never deleted, so the names stay valid however
    // late a mapper is destroyed.
    static GroupNameLists* made = new GroupNameLists(kOwnParameterCount, kNamed, int(std::size(kNamed)));
    return *made;
}

InputMapper::InputMapper(RhEngine* engine, int base)
    : GroupParamBlock(kParameterCount, &InputMapper::lists), engine_(engine)
{
    setName("InputMapper");
    setBaseIndex(base);
    resetLiveSequences();
    for (int32_t& v : amValues_)
        v = 1;
    for (auto& v : controllerValues_)
        v.store(0, std::memory_order_relaxed);
    // A zero word would unpack as a zone on bar 0 rather than as no zone; publishZones further
    // down replaces it before the constructor ends.
    for (auto& zone : published_)
        zone.store(0, std::memory_order_relaxed);
    behaviours_[kBehaviourSimple].reset(new SimpleInputBehavior(base + kSimpleBase, engine));
    behaviours_[kBehaviourDualLeft].reset(new DualLeftInputBehavior(base + kDualLeftBase, engine));
    behaviours_[kBehaviourDualRight].reset(new DualRightInputBehavior(base + kDualRightBase, engine));
    // A set holds at most eight slots: one growth now gives each set a buffer
    // that the slot logic, which may run on the MIDI path, never has to grow.
    for (IntArray& set : slotSets_) {
        set.add(0);
        set.clear();
    }
    publishZones();
    // These writes go to the engine's parameters, so building a mapper overwrites what the engine
    // held there. Without an engine they do nothing.
    setParameterValue(kMapMode, indexToParameterValue(kModeLive));
    setParameterValue(kSplitController, indexToParameterValue(1));
    setParameterValue(kSplit, 0.0f);
}

InputMapper::~InputMapper() = default;

void InputMapper::resetToDefaults()
{
    // Stops before place 8, which has no use. The zones and the live sequences are not parameters
    // and are not reset by this loop.
    for (int i = 0; i < kOwnParameterCount - 1; ++i)
        setParameterValue(i, 0.0f);
    for (auto& b : behaviours_)
        b->resetToDefaults();
}

void InputMapper::resetLiveSequences()
{
    // Part p sits in slot p, the same order readXml assumes for a missing attribute.
    for (auto& sequence : liveSequences_)
        for (int p = 0; p < kPartCount; ++p)
            sequence[p].store(p, std::memory_order_relaxed);
}

// ---- parameters

float InputMapper::getParameter(int i) const
{
    if (!engine_)
        return 0.0f;
    // Reading clamps a wrong index to the nearest parameter, whereas setParameterValue ignores it,
    // so a bad index can never change a neighbour.
    return engine_->getParameter(baseIndex + clampInt(i, 0, kParameterCount - 1));
}

void InputMapper::setParameterValue(int i, float value)
{
    if (engine_ && i >= 0 && i < kParameterCount)
        engine_->setParameter(baseIndex + i, 0, 0, value);
}

int InputMapper::choiceOf(int i) const
{
    return parameterValueToIndex(getParameter(i));
}

const char* InputMapper::getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix)
{
    // The behaviours' parameters lie in their own ranges of the mapper's index space. The
    // behaviour gets the index relative to its base, the rest is resolved here.
    for (int b = kBehaviourCount - 1; b >= 0; --b) {
        if (index >= kBehaviourBases[b] && index < kBehaviourBases[b] + InputMapperBehavior::kParameterCount)
            return behaviours_[b]->getParameterName(index - kBehaviourBases[b], out, useShortKey, prefix);
    }
    // Checked after the behaviours, since their ranges were handled above; what is left from 9 on
    // belongs to nobody and gets an empty name.
    if (index >= kOwnParameterCount) {
        out.assign("");
        return out.text();
    }
    return GroupParamBlock::getParameterName(index, out, useShortKey, prefix);
}

int InputMapper::controllerValue(int number) const
{
    if (number < 0 || number >= kControllerCount)
        return 0;
    // Relaxed order is enough, as each controller value is used by itself and no other data
    // depends on it.
    return controllerValues_[number].load(std::memory_order_relaxed);
}

void InputMapper::setControllerValue(int number, int value)
{
    if (number >= 0 && number < kControllerCount)
        controllerValues_[number].store(value, std::memory_order_relaxed);
}

int InputMapper::liveSlotOfPart(int sequence, int part) const
{
    if (part < 0 || part >= kPartCount)
        return 0;
    // Any sequence number other than 1 means sequence 0, here and in the setter, so the index
    // stays inside the two sequences.
    return liveSequences_[sequence == 1 ? 1 : 0][part].load(std::memory_order_relaxed);
}

void InputMapper::setLiveSlotOfPart(int sequence, int part, int slot)
{
    if (part >= 0 && part < kPartCount)
        liveSequences_[sequence == 1 ? 1 : 0][part].store(clampInt(slot, 0, kPartCount - 1),
                                                          std::memory_order_relaxed);
}

// ---- the note path

int InputMapper::getMapMode() const
{
    return choiceOf(kMapMode);
}

// Folds the four map modes into three: 0 for off, 1 for both live modes, 2 for stack.
int InputMapper::getLiveMode() const
{
    const int mode = getMapMode();
    if (mode == kModeOff)
        return 0;
    return mode == kModeStack ? 2 : 1;
}

int InputMapper::getStackSplit() const
{
    return choiceOf(kSplit);
}

int InputMapper::getStackController() const
{
    return choiceOf(kSplitController);
}

bool InputMapper::zoneCovers(const StackZone& zone, int t)
{
    // The right bound is exclusive: a zone from 0 to 64 holds 63 but not 64, so a zone reaching
    // the top value 127 needs a right bound of 128.
    return zone.left <= t && t < zone.right;
}

// Finds a linear position v on the ramp and then bends it. With left 20 and a left ramp of 10, t =
// 25 gives v = 0.5 and a gain of 0.75; t = 20 gives 0 and t = 30 gives 1.
float InputMapper::zoneGain(const StackZone& zone, int t)
{
    t = clampInt(t, 0, 127);
    float v;
    // The left ramp is tested first and wins where both would apply. A ramp of 0 must not reach
    // the division, so its edge counts as full gain.
    if (zone.left <= t && t <= zone.left + zone.leftRamp)
        v = zone.leftRamp == 0 ? 1.0f : std::fabs(float(t - zone.left) / float(zone.leftRamp));
    else if (zone.right - zone.rightRamp <= t && t < zone.right)
        v = zone.rightRamp == 0 ? 1.0f : std::fabs(float(zone.right - t) / float(zone.rightRamp));
    else
        v = zoneCovers(zone, t) ? 1.0f : 0.0f;
    // 1 - (1 - v)^2 rises faster than v at the start, so two zones crossing at v = 0.5 each still
    // have 0.75 there.
    const float rest = 1.0f - std::min(1.0f, v);
    return 1.0f - rest * rest;
}

// Sets two separate answers: pass needs both channel and zone to fit, while release is cleared
// only by a wrong channel. A note outside the zone therefore fails with release still set.
InputMapperVerdict InputMapper::stackAccept(int statusKind, int data1, int data2, int part, int channel) const
{
    InputMapperVerdict verdict;
    verdict.release = 1;
    const int only = choiceOf(kStackChannel);
    // The choice is 0 for all channels and otherwise one above the zero-based channel: choice 3
    // accepts channel 2. A negative channel means the caller has none, and the test is skipped.
    if (channel >= 0 && only > 0 && only - 1 != channel) {
        verdict.release = 0;
        return verdict;
    }
    const int kind = statusKindOf(statusKind);
    // Anything but note-on and note-off passes whatever the zones say.
    if (kind != 0x90 && kind != 0x80) {
        verdict.pass = 1;
        return verdict;
    }
    if (part < 0 || part >= kPartCount)
        return verdict;
    const int split = getStackSplit();
    int t;
    // The axis the zones lie on: note number, velocity, or for every other split the last stored
    // value of the chosen controller.
    if (split == kSplitNote)
        t = data1;
    else if (split == kSplitVelocity)
        t = data2;
    else
        t = controllerValue(getStackController());
    t = clampInt(t, 0, 127);
    const StackZone zone = publishedZone(part);
    if (zone.bar < 0)
        return verdict;
    // At kSplitByController a note outside the zone is not rejected but passes with gain 0, so it
    // can become audible when the controller moves; the lower split choices reject it here.
    if (split < kSplitByController && !zoneCovers(zone, t))
        return verdict;
    verdict.gain = zoneGain(zone, t);
    verdict.pass = 1;
    return verdict;
}

const InputMapperBehavior* InputMapper::slotBehaviour(int slot, int group) const
{
    // In the dual group slots 0 to 3 belong to the left behaviour and the others to the right one;
    // outside it, one behaviour serves all slots.
    if (group != 1)
        return behaviours_[kBehaviourSimple].get();
    return behaviours_[slot < 4 ? kBehaviourDualLeft : kBehaviourDualRight].get();
}

// Chooses by the part itself, not by the slot it was moved to: in Dual Live, part 2 follows the
// left behaviour's setting even when it sits in slot 5.
const InputMapperBehavior* InputMapper::stackInLiveBehaviour(int part, int mode) const
{
    if (mode != kModeDualLive)
        return behaviours_[kBehaviourSimple].get();
    return behaviours_[part < 4 ? kBehaviourDualLeft : kBehaviourDualRight].get();
}

InputMapperVerdict InputMapper::liveSlotAccept(int part, int channel, int group) const
{
    InputMapperVerdict verdict;
    if (part < 0 || part >= kPartCount)
        return verdict;
    // The part is first mapped to its slot, and channel and switch are then read for that slot. In
    // the dual group a part 2 placed in slot 5 obeys the right behaviour's channel and the switch
    // of slot 5.
    const int slot = liveSlotOfPart(group == 1 ? 1 : 0, part);
    const InputMapperBehavior* b = slotBehaviour(slot, group);
    const int accepted = b->choice(InputMapperBehavior::kChannel);
    // Accepted channels are stored one above the zero-based number, with 0 for all. On a match
    // release is set even if the slot is off, so only pass depends on the switch.
    if (channel < 0 || accepted == 0 || accepted == channel + 1) {
        verdict.release = 1;
        verdict.pass = b->slotValue(slot) > 0.5f ? 1 : 0;
    }
    return verdict;
}

InputMapperVerdict InputMapper::acceptEvent(int statusKind, int channel, int data1, int data2, int part) const
{
    const InputMapperVerdict stack = stackAccept(statusKind, data1, data2, part, channel);
    const int mode = getMapMode();
    if (mode == kModeStack)
        return stack;
    if (mode == kModeOff) {
        // Off refuses every event but keeps the stack's release answer, which still respects the
        // stack channel.
        InputMapperVerdict failed = stack;
        failed.pass = 0;
        return failed;
    }
    const int group = mode == kModeDualLive ? 1 : 0;
    InputMapperVerdict verdict = liveSlotAccept(part, channel, group);
    const int p = clampInt(part, 0, kPartCount - 1);
    // With stack-in-live on, the event needs both the slot and the zone, and the gain comes from
    // the zone. Release is still the live slot's answer, not the stack's.
    if (stackInLiveBehaviour(p, mode)->value(InputMapperBehavior::kStackInLive) > 0.01f) {
        verdict.pass = verdict.pass && stack.pass ? 1 : 0;
        verdict.gain = stack.gain;
    } else {
        verdict.gain = 1.0f;
    }
    return verdict;
}

InputMapperVerdict InputMapper::filterEvent(int statusKind, int data1, int data2, int part, int channel) const
{
    InputMapperVerdict verdict = acceptEvent(statusKind, channel, data1, data2, part);
    if (!verdict.pass)
        return verdict;
    // With a controller split the note itself gets gain 1; the zone's share is given by
    // controllerSplitGain, which can be asked again as the controller moves.
    if (getStackSplit() == kSplitByController || getMapMode() == kModeOff)
        verdict.gain = 1.0f;
    return verdict;
}

bool InputMapper::isPartLive(int part) const
{
    const int mode = getMapMode();
    // Slots play no role in these two modes, so every part counts as live.
    if (mode == kModeOff || mode == kModeStack)
        return true;
    // Channel -1 skips the channel test, leaving only the slot's switch to decide.
    return liveSlotAccept(part, -1, mode == kModeDualLive ? 1 : 0).pass != 0;
}

bool InputMapper::usesStackInLive(int part) const
{
    const int p = clampInt(part, 0, kPartCount - 1);
    return stackInLiveBehaviour(p, getMapMode())->value(InputMapperBehavior::kStackInLive) > 0.01f;
}

float InputMapper::controllerSplitGain(int part) const
{
    if (getMapMode() == kModeOff || getStackSplit() != kSplitByController)
        return 1.0f;
    // Asks with a stand-alone note-on without channel. Its zero data bytes do not matter, because
    // at this split the zone position is read from the controller.
    const InputMapperVerdict verdict = acceptEvent(0x90, -1, 0, 0, part);
    return verdict.pass ? verdict.gain : 0.0f;
}

// ---- mode buttons

int InputMapper::modeAfterButton(int button, int mode)
{
    // The mode is the column of the table below, so a value outside it must be returned before the
    // lookup.
    if (mode < kModeOff || mode > kModeStack)
        return mode;
    // A button switches to its own mode, or to off when that mode is already active: the Dual Live
    // button turns Live into Dual Live and Dual Live into off. The columns follow the numeric
    // order of the modes.
    static const int kTable[3][4] = {
        // from off, Live, Dual Live, Stack
        {kModeLive, kModeOff, kModeLive, kModeLive},
        {kModeDualLive, kModeDualLive, kModeOff, kModeDualLive},
        {kModeStack, kModeStack, kModeStack, kModeOff},
    };
    if (button < 0 || button > 2)
        return mode;
    return kTable[button][mode];
}

bool InputMapper::pressModeButton(int button, float value)
{
    // Written as a negated comparison so that a NaN value is refused along with released buttons.
    // The button number serves both as parameter index and as table row.
    if (button < kLiveOnOff || button > kStackOnOff || !(value > 0.01f))
        return false;
    const int mode = getMapMode();
    const int next = modeAfterButton(button, mode);
    setParameterValue(kMapMode, indexToParameterValue(next));
    // The button acts as a momentary switch: its parameter falls back to 0 while the mode
    // parameter keeps the result.
    setParameterValue(button, 0.0f);
    return next != mode;
}

// ---- live slots

int InputMapper::learnSourceOf(int engineIndex) const
{
    MidiLearnManager* learns = engine_ ? engine_->getMidiLearnManager() : nullptr;
    if (!learns)
        return kSourceMouse;
    int kind = -1;
    // A parameter with no learn can only have been moved by hand, so it counts as the mouse, as
    // does host automation below. Other unlisted kinds give no source, and applySlotTrigger then
    // does nothing.
    if (learns->findLearnOfTarget(0, engineIndex, nullptr, nullptr, &kind) < 0)
        return kSourceMouse;
    switch (kind) {
    case kLearnKindNote:
    case kLearnKindNoteOff:
        return kSourceNote;
    case kLearnKindController:
        return kSourceController;
    case kLearnKindProgram:
        return kSourceProgram;
    case kLearnKindHostAutomation:
        return kSourceMouse;
    default:
        return kSourceNone;
    }
}

void InputMapper::showSet(int behaviour)
{
    InputMapperBehavior* b = behaviours_[behaviour].get();
    const IntArray& set = slotSets_[behaviour];
    // Writes every slot of the behaviour, so slots missing from the set are switched off. The set
    // holds slot numbers counted over both halves, which is why s is added to the first slot
    // parameter without subtracting firstSlot.
    for (int s = b->firstSlot(); s < b->firstSlot() + b->slotCount(); ++s)
        b->set(InputMapperBehavior::kFirstSlotParameter + s, set.contains(s) ? 1.0f : 0.0f);
}

bool InputMapper::livePartParameterChanged(int engineIndex, float value)
{
    int idle = 0;
    // Writing slots in showSet may bring a parameter change back here. The guard drops such a
    // nested call, and one from another thread, instead of waiting, so it cannot deadlock.
    if (!reentryGuard_.compare_exchange_strong(idle, 1, std::memory_order_acquire))
        return false;
    // Frees the guard on each return path; a return that left it set would block all later slot
    // changes.
    struct GuardRelease {
        std::atomic<int>& guard;
        ~GuardRelease() { guard.store(0, std::memory_order_release); }
    } release{reentryGuard_};

    const int i = engineIndex - baseIndex;
    for (int b = 0; b < kBehaviourCount; ++b) {
        // Slot parameters start at the same offset in each behaviour, so the difference to this
        // index is the slot number.
        const int first = kBehaviourBases[b] + InputMapperBehavior::kFirstSlotParameter;
        if (i >= first && i < first + InputMapperBehavior::kSlotParameterCount)
            return applySlotTrigger(b, i - first, engineIndex, value);
    }
    return false;
}

bool InputMapper::applySlotTrigger(int behaviour, int slot, int engineIndex, float value)
{
    InputMapperBehavior* b = behaviours_[behaviour].get();
    IntArray& set = slotSets_[behaviour];
    int source = pendingSource_.load(std::memory_order_relaxed);
    // A source noted in pendingSource_ comes first. Without one, a single enabled kind among
    // controller, note and program decides; with none or several enabled, the parameter's learn is
    // looked up instead.
    if (source == kSourceNone) {
        const bool cc = b->isOn(InputMapperBehavior::kControllerOnOff);
        const bool note = b->isOn(InputMapperBehavior::kNoteOnOff);
        const bool program = b->isOn(InputMapperBehavior::kProgramOnOff);
        if (int(cc) + int(note) + int(program) == 1)
            source = cc ? kSourceController : (note ? kSourceNote : kSourceProgram);
        else
            source = learnSourceOf(engineIndex);
        if (source == kSourceNone)
            return false;
    }

    switch (source) {
    case kSourceMouse: {
        if (b->choice(InputMapperBehavior::kMouseMode) != 1)
            return false;
        Stopwatch now;
        // The microsecond difference may be negative and needs a signed type: from 10 s 900000 to
        // 11 s 100000 it is 1000000 - 800000 = 200000.
        const int64_t elapsed = (now.seconds - lastMouseTrigger_.seconds) * 1000000
                              + (int64_t(now.microseconds) - lastMouseTrigger_.microseconds);
        // Clicks within the window of the previous one collect in the set; a later click starts a
        // new set.
        if (elapsed > kMouseWindowMicroseconds)
            set.clear();
        // Each trigger restarts the window, so a chain of quick clicks can last longer than the
        // window itself.
        lastMouseTrigger_ = now;
        if (value > 0.01f)
            set.addUnique(slot);
        showSet(behaviour);
        return false;
    }
    case kSourceNote: {
        if (!b->isOn(InputMapperBehavior::kNoteOnOff))
            return false;
        const int mode = b->choice(InputMapperBehavior::kNoteMode);
        // Notes accumulate in this mode. Pressing slots 1 and 2 gives {1, 2}, releasing 1 leaves
        // {2}, and pressing 3 shows {2, 3}, which is when slot 1 is written as off.
        if (mode == 1) {
            if (value != 0.0f) {
                set.addUnique(slot);
                showSet(behaviour);
                return true;
            }
            // The smaller set is not shown at the release; the host is told 1.0 for the slot, and
            // the parameters follow at the next note-on.
            const int at = set.indexOf(&slot);
            if (at >= 0)
                set.removeAt(at);
            if (HostListener* host = engine_ ? engine_->getHostListener() : nullptr)
                host->parameterChanged(engineIndex, 0, 0, 1.0f);
            return true;
        }
        // The last pressed slot wins and stays on after its release. A note-off removes a slot
        // only while two or more are in the set and fills an empty one, so at least one slot
        // remains.
        if (mode == 3) {
            bool result = false;
            if (value != 0.0f) {
                set.clear();
                set.addUnique(slot);
            } else if (set.count() >= 2) {
                const int at = set.indexOf(&slot);
                if (at >= 0)
                    set.removeAt(at);
            } else if (set.count() == 1) {
                result = set.at(0) == slot;
            } else {
                set.addUnique(slot);
                result = true;
            }
            showSet(behaviour);
            return result;
        }
        return false;
    }
    case kSourceController: {
        const int mode = b->choice(InputMapperBehavior::kControllerMode);
        // Only modes 1 and 3 select slots by controller. The value is not looked at: the set is
        // replaced by this one slot, as for a program change below.
        if (!b->isOn(InputMapperBehavior::kControllerOnOff) || (mode != 1 && mode != 3))
            return false;
        set.clear();
        set.addUnique(slot);
        showSet(behaviour);
        return true;
    }
    case kSourceProgram:
        if (!b->isOn(InputMapperBehavior::kProgramOnOff))
            return false;
        set.clear();
        set.addUnique(slot);
        showSet(behaviour);
        return true;
    default:
        return false;
    }
}

void InputMapper::setLearnsEnabled(int first, int count, int flag, int messageKind)
{
    MidiLearnManager* learns = engine_ ? engine_->getMidiLearnManager() : nullptr;
    if (!learns)
        return;
    for (int k = 0; k < count; ++k) {
        MidiLearn* learn = learns->findLearn(first + k, -1, -1, -1, messageKind, nullptr, 0, 0);
        // Just the first learn of this kind for each target is changed, and one whose number is
        // still negative is left alone.
        if (learn && learn->number >= 0)
            learn->enabled = flag ? 1 : 0;
    }
}

void InputMapper::setLearnsToggled(int first, int count, int choice, int messageKind)
{
    MidiLearnManager* learns = engine_ ? engine_->getMidiLearnManager() : nullptr;
    if (!learns)
        return;
    // Choice 0 toggles every kind, choice 1 all but notes, and higher choices none. Notes are
    // excepted at 1 because that mode needs the note-off as a value of its own.
    const bool toggled = choice == 0 || (choice == 1 && messageKind != kLearnKindNote);
    for (int k = 0; k < count; ++k) {
        MidiLearn* learn = learns->findLearn(first + k, -1, -1, -1, messageKind, nullptr, 0, 0);
        if (learn && learn->number >= 0)
            learn->toggled = toggled ? 1 : 0;
    }
}

// ---- stack zones

void InputMapper::clampZone(StackZone& zone)
{
    // Fitting to a neighbour whose ramp is not clamped yet can carry an edge past the
    // axis: the zone stays on it, one value wide at least.
    zone.right = clampInt(zone.right, 1, 128);
    // The order matters: the right bound is settled first, the left is kept below it, and the
    // ramps then share the width that results.
    zone.left = std::max(0, std::min(zone.left, zone.right - 1));
    const int width = zone.right - zone.left;
    // The left ramp takes its room first. With left 60, right 64 and ramps of 10 and 3, the width
    // is 4, the left ramp becomes 3 and the right ramp 0.
    zone.leftRamp = std::max(0, std::min(zone.leftRamp, width - 1));
    zone.rightRamp = std::max(0, std::min(zone.rightRamp, width - zone.leftRamp - 1));
}

// Fits zones on the same bar so that neighbours cross-fade over one ramp. The zone at index keep
// is not moved and the others give way; -1 protects none. Zones are changed in place, so later
// ones are fitted to the already fitted earlier ones.
void InputMapper::resolveZoneOverlaps(StackZoneSet& set, int keep)
{
    for (int i = 0; i < StackZoneSet::kZoneCount; ++i) {
        StackZone& zone = set.zones[i];
        if (i == keep || zone.bar < 0)
            continue;
        for (int j = 0; j < StackZoneSet::kZoneCount; ++j) {
            const StackZone& other = set.zones[j];
            if (j == i || other.bar != zone.bar)
                continue;
            // The comparisons are strict: zones with equal bounds, or a zone lying within the
            // other, are not changed in this pass over the pair.
            const bool leftInside = zone.left < other.left && other.left < zone.right;
            const bool rightInside = zone.left < other.right && other.right < zone.right;
            // Zone 0 to 80 against a neighbour 60 to 128 with left ramp 10 ends at 70 with a right
            // ramp of 10, so one fades out over 60 to 70 while the other fades in.
            if (leftInside && !rightInside) {
                zone.right = other.left + other.leftRamp;
                // The mirror case, which is also taken when the neighbour lies wholly inside:
                // against a neighbour ending at 60 with right ramp 10, the zone starts at 50 with
                // a left ramp of 10 and loses what lay below.
                zone.rightRamp = other.leftRamp;
            } else if (rightInside) {
                zone.left = other.right - other.rightRamp;
                zone.leftRamp = other.rightRamp;
            }
        }
        clampZone(zone);
    }
}

StackZone InputMapper::getZone(int part) const
{
    return part >= 0 && part < kPartCount ? zones_.zones[part] : StackZone();
}

void InputMapper::setZone(int part, const StackZone& zone)
{
    if (part < 0 || part >= kPartCount)
        return;
    StackZone& stored = zones_.zones[part];
    stored = boundedZone(zone);
    if (stored.bar >= 0)
        clampZone(stored);
    // The edited zone is kept while its neighbours yield. It has to happen before publishZones,
    // which fits all zones with none protected.
    resolveZoneOverlaps(zones_, part);
    publishZones();
}

void InputMapper::replaceZones(const StackZoneSet& set)
{
    // The zones are only bounded here; publishZones fits and clamps them afterwards.
    for (int p = 0; p < kPartCount; ++p)
        zones_.zones[p] = boundedZone(set.zones[p]);
    zones_.name.assign(set.name.text());
    publishZones();
}

void InputMapper::clampZone(int part)
{
    if (part < 0 || part >= kPartCount || zones_.zones[part].bar < 0)
        return;
    clampZone(zones_.zones[part]);
    publishZones();
}

void InputMapper::resolveZoneOverlaps(int keep)
{
    resolveZoneOverlaps(zones_, keep);
    publishZones();
}

// Every change to zones_ has to end here, or the note path goes on using the old zones. The
// fitting is written back into zones_, so getZone and writeXml give the fitted zones.
void InputMapper::publishZones()
{
    // What a note would find after fitting all zones to each other: fitted
    // here, once per change, instead of on the audio thread at every note.
    resolveZoneOverlaps(zones_, -1);
    // Each zone is replaced whole, but not all at once: a note arriving during the loop may find
    // new zones for some parts and old ones for others.
    for (int p = 0; p < kPartCount; ++p)
        published_[p].store(packZone(zones_.zones[p]), std::memory_order_release);
}

StackZone InputMapper::publishedZone(int part) const
{
    if (part < 0 || part >= kPartCount)
        return StackZone();
    return unpackZone(published_[part].load(std::memory_order_acquire));
}

// ---- XML

void InputMapper::writeZones(const StackZoneSet& set, XmlElement& xml, int snapshot)
{
    xml.openTag("StackRamps");
    xml.writeIntAttribute("SnapshotNum", snapshot);
    xml.writeAttribute("Name", set.name.text());
    xml.endAttributes();
    for (int p = 0; p < StackZoneSet::kZoneCount; ++p) {
        const StackZone& z = set.zones[p];
        // Parts without a zone are left out; readZones resets the set first, so they come back
        // without one.
        if (z.bar < 0)
            continue;
        xml.openTag("SplitPart");
        xml.writeIntAttribute("Part", p);
        xml.writeIntAttribute("Bar", z.bar);
        xml.writeIntAttribute("Left", z.left);
        xml.writeIntAttribute("LeftRamp", z.leftRamp);
        xml.writeIntAttribute("Right", z.right);
        xml.writeIntAttribute("RightRamp", z.rightRamp);
        xml.endAttributes();
        xml.closeTag("SplitPart");
    }
    xml.closeTag("StackRamps");
}

void InputMapper::readZones(StackZoneSet& set, XmlElement& element, int& snapshot)
{
    set.resetZones();
    // A missing number reads as -1, which readXml does not take for the current arrangement.
    snapshot = element.intAttribute("SnapshotNum", -1);
    element.getAttribute("Name", set.name, "Unnamed");
    XmlElement child;
    while (element.nextChild(child)) {
        if (child.name.compare("SplitPart") != 0)
            continue;
        const int part = child.intAttribute("Part", -1);
        // Parts beyond the eight have no zone to take the values.
        if (part < 0 || part >= StackZoneSet::kZoneCount)
            continue;
        StackZone z;
        z.bar = child.intAttribute("Bar", -1);
        z.left = child.intAttribute("Left", 0);
        z.leftRamp = child.intAttribute("LeftRamp", 0);
        z.right = child.intAttribute("Right", 128);
        z.rightRamp = child.intAttribute("RightRamp", 0);
        // File values pass through the same bounds as values from setZone, so a damaged number
        // cannot upset the fitting.
        set.zones[part] = boundedZone(z);
    }
}

void InputMapper::serialize(XmlElement& xml, int writing)
{
    if (writing)
        writeXml(xml);
    else
        readXml(xml);
}

void InputMapper::serializeOwnParameters(XmlElement& xml, int writing)
{
    if (!engine_)
        return;
    const StringList& keys = lists().keys;
    for (int i = 0; i < kOwnParameterCount; ++i) {
        const char* key = keys.textAt(i);
        // Place 8 has an empty key and is skipped, as an attribute needs a name.
        if (key[0])
            engine_->serializeFloatParameter(xml, key, baseIndex + i, writing, nullptr, 1, 0.0f);
    }
}

void InputMapper::writeXml(XmlElement& xml)
{
    xml.openTag("InputMapper");
    // Must stand before endAttributes, since the parameters are attributes of the opened tag.
    serializeOwnParameters(xml, 1);
    char key[16];
    for (int n = 0; n < kAmValueCount; ++n) {
        // Zeros are left out because readXml takes a missing value as 0; that differs from a newly
        // built mapper, which starts with 1.
        if (amValues_[n] != 0) {
            std::snprintf(key, sizeof key, "AM%d", n);
            xml.writeIntAttribute(key, amValues_[n]);
        }
    }
    xml.endAttributes();
    // Snapshot number 0 marks the mapper's own current zones, the only ones readXml takes back.
    if (zones_.hasAnyZone())
        writeZones(zones_, xml, 0);
    for (auto& b : behaviours_)
        b->writeXml(xml);
    for (int s = 0; s < 2; ++s) {
        const char* tag = s == 0 ? "LiveSeq0" : "LiveSeq1";
        xml.openTag(tag);
        for (int p = 0; p < kPartCount; ++p) {
            std::snprintf(key, sizeof key, "pa%d", p);
            xml.writeIntAttribute(key, liveSlotOfPart(s, p));
        }
        xml.endAttributes();
        xml.closeTag(tag);
    }
    xml.closeTag("InputMapper");
}

void InputMapper::readXml(XmlElement& element)
{
    char key[16];
    for (int n = 0; n < kAmValueCount; ++n) {
        std::snprintf(key, sizeof key, "AM%d", n);
        amValues_[n] = element.intAttribute(key, 0);
    }
    const bool fullLoad = engine_ && engine_->isFullLoad();
    // Only a load that reads values replaces the arrangement: a load of
    // learns alone keeps the zones and the live sequences as they are.
    if (fullLoad) {
        zones_.resetZones();
        resetLiveSequences();
    }
    // Reads the element's attributes, so it comes before nextChild moves on to the children.
    serializeOwnParameters(element, 0);
    XmlElement child;
    while (element.nextChild(child)) {
        const char* tag = child.name.text();
        const int sequence = child.name.compare("LiveSeq0") == 0 ? 0 : (child.name.compare("LiveSeq1") == 0 ? 1 : -1);
        if (sequence >= 0) {
            if (!fullLoad)
                continue;
            for (int p = 0; p < kPartCount; ++p) {
                std::snprintf(key, sizeof key, "pa%d", p);
                // A missing entry falls back to slot p, and setLiveSlotOfPart clamps a number
                // outside the slots.
                setLiveSlotOfPart(sequence, p, child.intAttribute(key, p));
            }
            continue;
        }
        if (child.name.compare("StackRamps") == 0) {
            if (!fullLoad)
                continue;
            // Read into a set of its own, because the snapshot number is known only afterwards and
            // another snapshot must not touch zones_.
            StackZoneSet read;
            int snapshot = -1;
            readZones(read, child, snapshot);
            if (snapshot == 0) {
                for (int p = 0; p < kPartCount; ++p)
                    zones_.zones[p] = read.zones[p];
                zones_.name.assign(read.name.text());
            }
            continue;
        }
        for (auto& b : behaviours_) {
            // A behaviour reads the child whose tag equals its name; tags that match none are
            // passed over.
            if (b->name.compare(tag) == 0)
                b->readXml(child);
        }
    }
    // A note-on learn that toggles would leave a slot on at its note-off:
    // in the accumulating note mode the note-off has to reach the slot.
    MidiLearnManager* learns = engine_ ? engine_->getMidiLearnManager() : nullptr;
    if (learns) {
        for (auto& b : behaviours_) {
            if (b->choice(InputMapperBehavior::kNoteMode) != 1)
                continue;
            for (int s = 0; s < InputMapperBehavior::kSlotParameterCount; ++s) {
                // One slot may have several note learns. n steps through them until findLearn
                // returns null, so each gets its toggle cleared.
                for (int n = 0;; ++n) {
                    MidiLearn* learn =
                        learns->findLearn(b->slotParameterIndex(s), -1, -1, -1, kLearnKindNote, nullptr, n, 0);
                    if (!learn)
                        break;
                    learn->toggled = 0;
                }
            }
        }
    }
    // Runs once after all children, so the note path gets the loaded zones already fitted to each
    // other.
    publishZones();
    // Slots collected before the load would otherwise mix with the loaded ones at the next
    // trigger.
    for (IntArray& set : slotSets_)
        set.clear();
}
