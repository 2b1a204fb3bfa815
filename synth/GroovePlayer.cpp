/*
 * Plays a loop as a timed list of hits. The start methods call buildHits, which fills hits_ from
 * the loop's sequence or from whole channels and closes the list with an end entry whose start is
 * the loop length; locate then picks the next hit and sets countdown_. Each rendered frame counts
 * down, starts the hits that are due on free lanes, sets the gap to the next hit and renders the
 * lanes into sound components, from whose output readSample fetches the samples. Hit times stay in
 * frames at the build tempo and toCurrent scales them to the present one. prepareLoop has to run
 * for a loop before it starts, because building refuses to allocate.
 */
#include "GroovePlayer.h"

#include "ArrayRoom.h"
#include "GrooveSettings.h"
#include "MemoryAudioFile.h"
#include "ModComponent.h"
#include "RandomNumbers.h"
#include "SimpleString.h"
#include "SliceSequencePool.h"
#include "SoundComponent.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Steps the history slots and the embedded loop's sequence keep room for,
// beyond the loop's own: re-timing to a longer bar repeats beats.
int roomForSteps(int steps) { return steps * 4 + 64; }

// Rounds down and holds the result within INT_MIN + 1..INT_MAX, since casting a double outside the
// int range is undefined.
int floorToInt(double v)
{
    // Written as a negated test so that NaN lands here too.
    if (!(v > -2147483647.0))
        return INT_MIN + 1;
    if (v >= 2147483647.0)
        return INT_MAX;
    return static_cast<int>(std::floor(v));
}

} // namespace

// Puts a reused entry into its neutral state: full velocity and audible, but without sample
// pointers, which startHit treats as silent. The builders clear an entry first and then set just
// the fields that differ.
void GrooveHit::clear()
{
    left = nullptr;
    right = nullptr;
    frames = 0;
    start = 0.0f;
    duration = 0.0f;
    leadIn = 0.0f;
    hitClass = 0;
    slice = 0;
    velocity = 127;
    tag = 0;
    audible = 1;
    speed = 0.0f;
}

// Holds with 8-byte pointers: 2 * 8 + 10 * 4 = 56, so there is no padding.
static_assert(sizeof(GrooveHit) == 56, "a hit is two pointers and ten 32-bit fields");

// ---- construction -------------------------------------------------------------

ModComponent* GroovePlayer::sharedPool()
{
    // The initialiser of a function-local static runs once, at the first call; the component is
    // not deleted and lasts as long as the process.
    static ModComponent* shared = [] {
        auto* p = new ModComponent(1, false);
        // Nobody configures the shared component: give its amplitude shape a
        // sustain long enough for any hit, so that hits sound whole.
        p->componentAt(0)->setAmpEnvelopeTimes(0.0f, 0.0f, 1.0f, 0.0f);
        return p;
    }();
    return shared;
}

GroovePlayer::GroovePlayer(int eventsOnlyValue, int liveValue, float frequencyValue, float rate)
    : eventsOnly(eventsOnlyValue), live(liveValue), recordTiming(eventsOnlyValue)
{
    // Runs ahead of the try block because it allocates nothing; it sets the frequency and the
    // period derived from it.
    restart(frequencyValue, rate);
    try {
        sharedPool();  // made here, never on the audio thread
        historyRoom_ = new SliceSequence[kHistorySlots];
        for (int i = 0; i < kHistorySlots; ++i)
            history[i] = &historyRoom_[i];
        defaultVoice.reset();
        tspSettings.reset();
        // Without a loop this makes kLanes + 1 entries, so hits_ is not null from here on.
        ensureHitCapacity(nullptr);
        resetLanes();
    } catch (...) {
        // Out of memory part-way: the destructor will not run, so free here.
        delete[] historyRoom_;
        delete[] hits_;
        throw;
    }
}

GroovePlayer::~GroovePlayer()
{
    delete[] historyRoom_;
    delete[] hits_;
}

void GroovePlayer::restart(float frequencyValue, float rate)
{
    // A rate of zero or below keeps the present sample rate.
    if (rate > 0.0f)
        sampleRate = rate;
    // The 440 fallback also keeps the division for the period away from zero.
    frequency = frequencyValue > 0.0f ? frequencyValue : 440.0f;
    baseFrequency = frequency;
    period = sampleRate / frequency;
    frameCounter = 0;
    lastLeft = 0.0f;
    lastRight = 0.0f;
}

ModComponent* GroovePlayer::pool() const { return componentPool ? componentPool : sharedPool(); }

// Grows the hit list to at least the sequence's step count plus one, the room buildHits asks for:
// 17 steps need 18 entries. It never shrinks and it allocates, so it belongs to construction and
// prepareLoop, not to rendering.
void GroovePlayer::ensureHitCapacity(const Loop* l)
{
    int steps = l && l->sequence ? l->sequence->count() : 1;
    int need = steps + 1 > kLanes + 1 ? steps + 1 : kLanes + 1;
    if (need <= hitCapacity)
        return;
    // The new array is complete before the old one is released; if new throws, hits_ and
    // hitCapacity still match.
    auto* grown = new GrooveHit[need];
    for (int i = 0; i < need; ++i)
        grown[i].clear();
    if (hits_)
        std::memcpy(grown, hits_, sizeof(GrooveHit) * static_cast<size_t>(hitCapacity));
    delete[] hits_;
    hits_ = grown;
    hitCapacity = need;
}

// Does the allocating and loading that a later start must not do: hit entries, the audio, the
// steps of the history slots and of the embedded loop, and the pool's spare sequences. A loop with
// more steps than the prepared capacity makes buildHits set status_ to -1.
void GroovePlayer::prepareLoop(const Loop& l)
{
    ensureHitCapacity(&l);
    if (l.audio)
        l.audio->ensureLoaded();
    int steps = l.sequence ? l.sequence->count() : 1;
    // For 16 steps this is 16 * 4 + 64 = 128.
    int room = roomForSteps(steps);
    // The reservation grows to the largest loop prepared so far, so a shorter loop leaves the
    // slots alone.
    if (room > reservedSteps) {
        for (auto* slot : history)
            slot->steps.reserve(room);
        reservedSteps = room;
    }
    // The embedded loop gets its own sequence and slice room now.
    embedded.assign(l, nullptr, 0, 0);
    if (embedded.sequence)
        embedded.sequence->steps.reserve(room);
    SliceSequencePool::instance().fill(SliceSequencePool::kInitialSpares, room > SliceSequencePool::kSpareSteps
                                                                              ? room
                                                                              : SliceSequencePool::kSpareSteps);
}

// ---- helpers -----------------------------------------------------------------

void GroovePlayer::resetLanes()
{
    // Lane states are 0 free, 1 playing and 2 fading. The two pointer lists are derived from them,
    // so a change of state needs rebuildLaneLists before the lists are walked again.
    for (int i = 0; i < kLanes; ++i)
        laneStates[i] = 0;
    rebuildLaneLists();
}

void GroovePlayer::rebuildLaneLists()
{
    int p = 0;
    int f = 0;
    for (int i = 0; i < kLanes; ++i) {
        if (laneStates[i] == 1)
            playingLanes[p++] = &lanes[i];
        else if (laneStates[i] == 2)
            fadingLanes[f++] = &lanes[i];
    }
    // The null entries end the loops in renderLanes, which have no other bound.
    playingLanes[p] = nullptr;
    fadingLanes[f] = nullptr;
}

// Takes the lowest free lane. With all lanes busy it hands out lane 0 again, and the new hit
// replaces what that lane was playing.
int GroovePlayer::freeLane() const
{
    for (int i = 0; i < kLanes; ++i)
        if (laneStates[i] == 0)
            return i;
    return 0;
}

SoundComponent* GroovePlayer::componentOfClass(int hitClass) const { return pool()->componentOfHandle(hitClass); }

const LoopSlice* GroovePlayer::sliceOf(const Loop* l, int index) const { return l ? l->getSlice(index) : nullptr; }

// Rescales a time stored at the build tempo: 22,050 frames built at 120 BPM become 44,100 at 60
// BPM. This lets the tempo move without a rebuild of the hits.
float GroovePlayer::toCurrent(float framesAtBuild) const
{
    if (!(effectiveTempo > 0.0f))
        return framesAtBuild;
    return framesAtBuild * buildTempo_ / effectiveTempo;
}

// The entry at hitCount_ is the end mark, not a hit, and its start is the loop length.
float GroovePlayer::loopLengthFrames() const
{
    return hitCount_ > 0 ? toCurrent(hits_[hitCount_].start) : 0.0f;
}

void GroovePlayer::sendEvent(int code, const GrooveEvent& e)
{
    if (listener)
        listener->event(code, e);
}

// Keeps the last positive tempo when the product is zero or negative, because other methods divide
// by effectiveTempo.
void GroovePlayer::updateTempo()
{
    float hostTempo = listener ? listener->tempo(120.0f) : 120.0f;
    float t = tempoScale * hostTempo;
    if (t > 0.0f)
        effectiveTempo = t;
}

// Gives the plain product of the moment, which can differ from effectiveTempo until updateTempo
// runs, and can be zero.
float GroovePlayer::getEffectiveTempo() const
{
    float hostTempo = listener ? listener->tempo(120.0f) : 120.0f;
    return tempoScale * hostTempo;
}

float GroovePlayer::stepOffset() const
{
    return grooveSettings ? grooveSettings->stepOffset(getEffectiveTempo()) : 0.0f;
}

// ---- building ----------------------------------------------------------------

void GroovePlayer::buildHits(Loop* l, int startValue, int reuse, int rememberAudio, int channelMode, float rate,
                             float tempoScaleValue, int startArgument)
{
    // status_ below 0 marks a player without a usable hit list; renderFrame then renders nothing
    // and reports the end.
    if (!pool() || !l) {
        status_ = -1;
        return;
    }
    loop = l;
    pause = 0;
    lastRandomHit = -1;
    playableHits_ = 0;
    // A reusing build keeps position, drift, lanes and counters and takes the channel mode and
    // start argument saved by the last full build, in place of the passed ones.
    if (reuse) {
        channelMode = savedChannelMode;
        startArgument = savedStartArgument;
    } else {
        resetLanes();
        drift = 0;
        carry_ = 0.0;
        cycles = 0;
        frameCounter_ = 0;
        hitIndex_ = 0;
        countdown_ = 0;
        waiting = 0;
        framesToEnd = 0;
        historyState = 0;
        historySlotIndex = 0;
        firstFrame = 1;
        // A negative value means that no shortened lead-in is pending.
        pendingLeadIn_ = -1.0f;
        builtLoop = l;
        updateTempo();
        previousTempo = effectiveTempo;
        tempoScale = tempoScaleValue;
        rateRatio = rate > 0.0f ? rate : 1.0f;
        savedChannelMode = channelMode;
        savedStartArgument = startArgument;
        loopKey = l->getKey();
    }
    int steps = l->sequence ? l->sequence->count() : 1;
    if (steps + 1 > hitCapacity) {
        // prepareLoop makes the room; growing here would allocate on the audio thread.
        status_ = -1;
        return;
    }
    // The hit times computed below belong to this tempo; toCurrent needs it to convert them later.
    buildTempo_ = effectiveTempo;

    MemoryAudioFile* audio = l->audio;
    if (lastAudio != audio)
        lastAudio = nullptr;
    if (rememberAudio)
        lastAudio = audio;
    // File frames per output frame: a 48,000 Hz file at 44,100 Hz gives about 1.088. It is 1 when
    // there is no audio or no file rate.
    audioRateRatio = audio && audio->sampleRate > 0.0f ? audio->sampleRate / sampleRate : 1.0f;
    float* channels[12] = {};
    int units = 0;
    bool stereo = false;
    audioFrames = 0;
    if (audio && audio->isLoaded() && audio->channelCount > 0 && audio->frameCount > 0) {
        // Channels the file does not have point at its first one, so a step's channel number below
        // 12 finds a pointer whenever channel 0 is loaded.
        for (int i = 0; i < 12; ++i)
            channels[i] = const_cast<float*>(audio->loadedChannel(i < audio->channelCount ? i : 0));
        if (channels[0]) {
            audioFrames = audio->frameCount;
            // A two-channel file that is not split is one stereo unit. Otherwise each channel is a
            // unit of its own, up to 12, so a six-channel file gives six.
            stereo = audio->channelCount == 2 && !l->isChannelSplit();
            units = stereo ? 1 : (audio->channelCount > 12 ? 12 : audio->channelCount);
        }
    }
    sequenceTempo = l->sequence ? l->sequence->tempo : 120.0f;

    bool ok;
    // The sequence is followed only with channel mode 0 and outside whole-file play; otherwise one
    // hit per unit covers a slice or the entire audio.
    if (l->sequence && channelMode == 0 && !wholeFile)
        ok = buildFromSequence(l, channels, units, stereo);
    else
        ok = buildWholeFile(l, startValue, channelMode, channels, units, stereo);
    // A sequence of one step builds without error but holds just the end mark, so the hit count is
    // tested as well.
    if (!ok || hitCount_ <= 0) {
        status_ = -1;
        return;
    }
    status_ = 0;
    if (reversed_)
        reverseHits();
    // A reusing build can end up with fewer hits than the index it kept.
    if (hitIndex_ < 0 || hitIndex_ >= hitCount_)
        hitIndex_ = 0;
    if (playMode == 1)
        hitIndex_ = randomHit(-1, false);
    // Locating the chosen hit's own start leaves nothing to wait for, so it sounds in the first
    // frame rendered. For a start of 0 locate returns at once and leaves the counters as they are.
    locate(toCurrent(hits_[hitIndex_].start));
}

// Turns n steps into n - 1 hits; the last step only marks the loop end. It returns false for an
// empty sequence and for a step that names a slice the loop does not have.
bool GroovePlayer::buildFromSequence(Loop* l, float* const* channels, int units, bool stereo)
{
    const SliceSequence* seq = l->sequence;
    int n = seq->count();
    if (n < 1)
        return false;
    // Each history slot begins as a copy of the sequence, so recordHit has just the played steps
    // to overwrite.
    for (auto* slot : history)
        slot->assign(seq);
    hitCount_ = n - 1;
    float tpq = history[0]->ticksPerQuarter;
    // At 44,100 Hz, 480 ticks per quarter and 120 BPM this is 44,100 / 960 = 45.9375 frames.
    if (tpq > 0.0f && effectiveTempo > 0.0f)
        framesPerTick = sampleRate / (tpq * effectiveTempo / 60.0f);
    int tag = grooveSettings ? grooveSettings->tag : 0;
    for (int i = 0; i < hitCount_; ++i) {
        GrooveHit& h = hits_[i];
        h.clear();
        const SliceSequenceStep* step = seq->stepAt(i);
        h.speed = step->speed;
        h.slice = step->sliceIndex;
        h.velocity = step->velocity;
        h.tag = tag;
        float begin = seq->stepBeginSeconds(i, buildTempo_) * sampleRate;
        const LoopSlice* slice = sliceOf(l, step->sliceIndex);
        // Such a step keeps the cleared duration of 0 and no sample pointer. It still takes its
        // place in the list, so hit indices and step indices stay equal.
        if (seq->findMergeNeighbour(step, true)) {
            // A continuation: the chain's first step sounds for all of it.
            h.start = begin;
            h.hitClass = slice ? slice->sliceClass : 0;
            continue;
        }
        // A negative slice index is a step without a slice, which is allowed; it stays silent for
        // want of a sample pointer.
        if (!slice && step->sliceIndex >= 0)
            return false;
        h.audible = slice ? slice->ac : 1;
        // The first hit has its delay as lead-in and keeps start 0, so that the cycle itself
        // begins at frame 0. Of start and lead-in at most one is set, and their sum is where the
        // hit begins.
        if (i == 0)
            h.leadIn = begin;
        else
            h.start = begin;
        const SliceSequenceStep* lastStep = nullptr;
        // For a merged chain the end is that of the step returned in lastStep, whose slice also
        // supplies the end of the audio range below.
        float end = seq->stepEndSeconds(i, &lastStep, buildTempo_) * sampleRate;
        // Divided by the rate here, while start and lead-in still hold undivided frames for this
        // subtraction; the loop at the end divides those.
        h.duration = (end - h.start - h.leadIn) / rateRatio;
        int cls = slice ? slice->sliceClass : 0;
        // Each channel of a split loop gets its own class, counted away from zero: class 36 on
        // channel 1 becomes 38, class -1 on channel 0 becomes -2.
        if (l->isChannelSplit())
            cls = cls >= 0 ? cls + (step->channel + 1) : cls - (step->channel + 1);
        h.hitClass = cls;
        if (units > 0 && slice) {
            int32_t b = 0;
            int32_t e = 0;
            slice->getPlayRange(&b, &e);
            if (lastStep) {
                if (const LoopSlice* lastSlice = sliceOf(l, lastStep->sliceIndex)) {
                    int32_t b2 = 0;
                    lastSlice->getPlayRange(&b2, &e);
                }
            }
            // Ranges come from data.xml: hold them to the audio.
            b = b < 0 ? 0 : (b > audioFrames ? audioFrames : b);
            e = e < 0 ? 0 : (e > audioFrames ? audioFrames : e);
            int ch = step->channel < 0 ? 0 : step->channel;
            if (ch >= 12)
                ch = 0;
            // An empty range leaves the pointers null, and the hit counts as silent.
            if (e > b) {
                h.left = channels[stereo ? 0 : ch] + b;
                h.right = stereo ? channels[1] + b : h.left;
                // The hit is two frames shorter than its range but at least one long: 0..1000
                // gives 998.
                h.frames = e - b - 2 < 1 ? 1 : e - b - 2;
            }
            SoundComponent* c = componentOfClass(slice->sliceClass);
            if (c && c->loopMode() > 0) {
                // The negative number is no slice index: startHit then looks up no slice and plays
                // with defaultVoice, and class 0 selects the component.
                h.slice = -c->loopMode();
                h.hitClass = 0;
            }
        }
    }
    // The end mark starts where the last step begins; gaps, loop length and spacing read it as the
    // hit after the last.
    GrooveHit& after = hits_[hitCount_];
    after.clear();
    after.start = seq->stepBeginSeconds(n - 1, buildTempo_) * sampleRate;
    after.slice = -1;
    // Includes the end mark, so the loop length shrinks with the hits: at rate 2 a start of 44,100
    // becomes 22,050. Durations were divided above.
    for (int i = 0; i <= hitCount_; ++i) {
        hits_[i].start /= rateRatio;
        hits_[i].leadIn /= rateRatio;
    }
    return true;
}

// Makes one hit per channel unit over a single slice's range, all at start 0, so that they start
// together in one frame. Without audio there is one silent hit.
bool GroovePlayer::buildWholeFile(Loop* l, int startValue, int channelMode, float* const* channels, int units,
                                  bool stereo)
{
    // A start passes -1 as startValue; with channel mode 0 and no sequence that selects no slice
    // and the build fails.
    int sliceIndex = channelMode ? 0 : startValue;
    const LoopSlice* slice = sliceIndex >= 0 ? sliceOf(l, sliceIndex) : nullptr;
    if (!slice)
        return false;
    int32_t b = 0;
    int32_t e = 0;
    slice->getPlayRange(&b, &e);
    if (units > 0) {
        // In a channel mode the hits run from the slice's start to the end of the audio, whatever
        // the slice's own end.
        if (channelMode)
            e = audioFrames;
        else if (e > audioFrames)
            e = audioFrames - 1;
        b = b < 0 ? 0 : (b > audioFrames ? audioFrames : b);
        e = e < 0 ? 0 : (e > audioFrames ? audioFrames : e);
    }
    int variants = l->getChannelVariantCount();
    int tag = grooveSettings ? grooveSettings->tag : 0;
    hitCount_ = units > 0 ? units : 1;
    for (int u = 0; u < hitCount_; ++u) {
        GrooveHit& h = hits_[u];
        h.clear();
        // File frames converted to output frames: 48,000 frames of a 48,000 Hz file last 44,100
        // frames at 44,100 Hz.
        h.duration = static_cast<float>(e > b ? e - b : 0) / audioRateRatio;
        // With several variants the units count down from the slice's class: class 36 gives 35 for
        // the first unit and 34 for the second.
        h.hitClass = slice->sliceClass - (variants > 1 ? u + 1 : 0);
        h.slice = sliceIndex;
        h.tag = tag;
        if (units > 0 && e > b) {
            h.left = channels[stereo ? 0 : u] + b;
            h.right = stereo ? channels[1] + b : h.left;
            h.frames = e - b - 2 < 1 ? 1 : e - b - 2;
        }
    }
    hits_[hitCount_].clear();
    // The units share one range, so the last one's duration serves as the loop length.
    hits_[hitCount_].start = hits_[hitCount_ - 1].duration;
    hits_[hitCount_].slice = -1;
    return true;
}

// Mirrors the hits' places in time, not their samples: the pointers stay as built. In a loop of
// 88,200 frames a hit at 0 lasting 22,050 moves to 66,150.
void GroovePlayer::reverseHits()
{
    float length = hits_[hitCount_].start;
    for (int i = 0; i < hitCount_; ++i) {
        GrooveHit& h = hits_[i];
        h.start = length - (h.start + h.leadIn) - h.duration;
        h.leadIn = 0.0f;
    }
    // Insertion sort by start: the hits are nearly in reverse order, the count small.
    for (int i = 1; i < hitCount_; ++i) {
        // The strict comparison leaves hits with equal starts in their existing order.
        GrooveHit moving = hits_[i];
        int j = i;
        while (j > 0 && hits_[j - 1].start > moving.start) {
            hits_[j] = hits_[j - 1];
            --j;
        }
        hits_[j] = moving;
    }
    // Restores the builder's rule that the first hit starts at 0 and has any initial silence as
    // its lead-in.
    if (hits_[0].start > 0.0f) {
        hits_[0].leadIn = hits_[0].start;
        hits_[0].start = 0.0f;
    }
}

// Sets the next hit and its countdown for a position in current frames, wrapped into the loop. It
// returns 1 when the player can go on and 0 when the loop has no length. Zero, negative or NaN
// positions change nothing.
int GroovePlayer::locate(float frames)
{
    if (!(frames > 0.0f))
        return 1;
    float length = loopLengthFrames();
    if (!(length > 0.0f))
        return 0;
    float position = std::fmod(frames, length);
    // Up to 4 frames past the loop start still counts as the start, so that a rounding error does
    // not skip the first hit.
    if (position <= 4.0f) {
        hitIndex_ = 0;
        countdown_ = 0;
        carry_ = 0.0;
        frameCounter_ = 0;
        return 1;
    }
    frameCounter_ = static_cast<int>(position);
    for (int i = 0; i < hitCount_; ++i) {
        float begins = toCurrent(hits_[i].start + hits_[i].leadIn);
        // A hit that began before the position is passed over rather than joined in the middle.
        if (begins < position)
            continue;
        hitIndex_ = i;
        if (i == 0 && hits_[0].leadIn > 0.0f) {
            // Inside the first hit's lead-in: it starts now with what is left of it.
            pendingLeadIn_ = begins - position;
            countdown_ = 0;
        } else {
            // The fraction of a frame is kept in carry_, so locating between frames does not shift
            // later hits.
            countFramesTo(static_cast<double>(begins) - position);
        }
        return 1;
    }
    // Past the last hit: the next cycle's first hit comes next.
    hitIndex_ = 0;
    countFramesTo(static_cast<double>(length) - position);
    return 1;
}

void GroovePlayer::countFramesTo(double frames)
{
    // The next frame rendered lies at the located position and checks the
    // countdown before it counts down: a hit `frames` away is due when the
    // countdown has gone one further. The fraction left over goes into the
    // next gap.
    const int whole = floorToInt(frames + 0.5);
    // For 10.4 frames, whole is 10, countdown_ is 11 and 0.4 is carried: ten frames count down to
    // 1 and the eleventh starts the hit. INT_MAX is kept for a countdown that does not run.
    countdown_ = whole >= 1 ? (whole < INT_MAX ? whole + 1 : INT_MAX) : 0;
    carry_ = whole >= 1 && whole < INT_MAX ? frames - whole : 0.0;
}

// ---- starting --------------------------------------------------------------

int GroovePlayer::start(Loop* l, int snap, int startFrames, int reverse, const TimeSignatureChoice* choice,
                        float rate, float gainValue, float tempoScaleValue, int rotate, int positionFrames,
                        GrooveListener* listenerValue, int optionValue, int quantiseFlag, int channelMode,
                        int startArgument, GrooveSettings* settings, int playModeValue)
{
    // The fields down to reversed_ are set before the build, which reads the listener's tempo, the
    // settings' tag, the play mode, wholeFile and reversed_.
    playMode = playModeValue;
    listener = listenerValue;
    grooveSettings = settings;
    option = optionValue;
    gain = gainValue;
    wholeFile = 0;
    snapFlag = snap;
    // Every build of this start keeps the order reversed, the varied ones too.
    reversed_ = reverse ? 1 : 0;
    buildHits(l, -1, 0, 1, channelMode, rate, tempoScaleValue, startArgument);

    int offset = startFrames;
    bool fillWithSequence = l && l->fill && l->sequence;
    // A fill ignores startFrames and takes the distance to the next bar line. In 4/4 at 120 BPM
    // and 44,100 Hz a bar is 88,200 frames; position 100,000 lies 11,800 into one, so the offset
    // is 76,400. Less than 2 frames past a line counts as on it.
    if (fillWithSequence) {
        const SliceSequence* seq = l->sequence;
        float barQuarters = seq->denominator > 0 ? static_cast<float>(seq->numerator) * 4.0f / seq->denominator : 4.0f;
        float bar = barQuarters * sampleRate * 60.0f / effectiveTempo;
        float p = bar > 0.0f ? std::fmod(static_cast<float>(positionFrames), bar) : 0.0f;
        offset = p < 2.0f ? 0 : static_cast<int>(bar - p);
    }
    int located = 0;
    if (status_ >= 0) {
        applyVariation(choice, rotate, quantiseFlag, 1);
        // Asked again because status_ may have changed during the variation.
        if (status_ >= 0) {
            if (fillWithSequence && !snapFlag) {
                // Locating the end of the lead-in makes the fill's first hit sound at once, with
                // no lead-in left to wait through.
                located = locate(toCurrent(hits_[0].leadIn));
            } else if (fillWithSequence) {
                // The fill's first hit waits for the next bar line.
                hitIndex_ = 0;
                countdown_ = offset;
                located = 1;
            } else {
                located = locate(static_cast<float>(offset));
            }
        }
    }
    // A fill returns a step index of its sequence instead of the 0 or 1 of other loops, and 0 with
    // status_ at -1 when it could not be set up.
    if (fillWithSequence) {
        if (located && status_ >= 0)
            return l->sequence->lastStepIndexAt(static_cast<float>(l->fgms) - 2.0f);
        status_ = -1;
        return 0;
    }
    return status_ >= 0 ? located : 0;
}

// Plays one slice once, outside the sequence. wholeFile must be set before the build, which
// chooses the builder by it. Listener, settings and play mode stay as they were.
void GroovePlayer::startWholeFile(Loop* l, int slice, float gainValue)
{
    gain = gainValue;
    wholeFile = 1;
    snapFlag = 0;
    reversed_ = 0;
    buildHits(l, slice, 0, 1, 0, 1.0f, 1.0f, 0);
}

// Starts a loop at a position given in quarters plus an offset in frames, for joining a groove
// already under way. If the build or the variation fails it returns early with status_ below 0.
void GroovePlayer::startAtQuarter(Loop* l, float rate, int offsetFrames, const TimeSignatureChoice* choice,
                                  int rotate, GrooveSettings* settings, float quarters, float gainValue)
{
    grooveSettings = settings;
    wholeFile = 0;
    reversed_ = 0;
    buildHits(l, -1, 0, 1, 0, rate, 1.0f, 0);
    if (status_ < 0)
        return;
    applyVariation(choice, rotate, 1, 1);
    if (status_ < 0 || !loop || !loop->sequence)
        return;
    float lengthQuarters = loop->sequence->getLengthInQuarters();
    gain = gainValue;
    snapFlag = 1;
    if (lengthQuarters < 0.001f)
        return;
    // Wraps into the loop; fmod keeps the sign, hence the correction: in a loop of 8 quarters, 9.5
    // becomes 1.5 and -1 becomes 7.
    float q = std::fmod(quarters, lengthQuarters);
    if (q < 0.0f)
        q += lengthQuarters;
    float framesPerQuarter = sampleRate * 60.0f / effectiveTempo;
    float length = loopLengthFrames();
    float position = q * framesPerQuarter + static_cast<float>(offsetFrames);
    if (position < 0.0f)
        position = 0.0f;
    if (length > 0.0f)
        position = std::fmod(position, length);
    // A hit missed by less than an eighth of a quarter is still played, late. At 120 BPM and
    // 44,100 Hz that is 2,756.25 frames: if it began 1,000 frames ago, the position moves back to
    // it and drift grows by 1,000, which advanceHit takes from the next gap to catch up.
    for (int i = 0; i < hitCount_; ++i) {
        float begins = toCurrent(hits_[i].start + hits_[i].leadIn);
        float difference = position - begins;
        if (difference >= 0.0f && difference < framesPerQuarter / 8.0f) {
            drift += static_cast<int>(difference);
            position = begins;
            break;
        }
    }
    locate(position);
    // renderFrame counts this down, and advanceHit measures a snapped fill's end by it.
    framesToEnd = static_cast<int>(length - position);
}

// The listener gets event 3 before the pointer is dropped; afterwards sendEvent does nothing.
// Lanes and hits are not touched.
void GroovePlayer::stop()
{
    lastAudio = nullptr;
    GrooveEvent e;
    e.loop = builtLoop;
    sendEvent(3, e);
    listener = nullptr;
}

// ---- rendering -------------------------------------------------------------

int GroovePlayer::randomHit(int avoid, bool bySpacing) const
{
    // Draws until it finds a hit other than `avoid` with a non-zero gap or duration. After 100
    // failed draws the last pick stands, even if it is the one to avoid, so the method always
    // ends.
    int pick = 0;
    const int count = playableCount();
    for (int draw = 0; draw < 100; ++draw) {
        // Subtracting 0.001 keeps a draw of 1.0 inside the list: with 8 hits 7.992 truncates to 7.
        // The clamps catch the remaining edges.
        pick = static_cast<int>(static_cast<float>(count) * (randomUnipolar() - 0.001f));
        if (pick < 0)
            pick = 0;
        if (pick >= count)
            pick = count - 1;
        if (pick == avoid)
            continue;
        const float next = pick + 1 >= count ? hits_[hitCount_].start : hits_[pick + 1].start;
        float measure = bySpacing ? next - hits_[pick].start : hits_[pick].duration;
        if (measure != 0.0f)
            break;
    }
    return pick;
}

void GroovePlayer::recordHit(int index, float levelValue)
{
    // Writes into the slot of the current cycle. The slot's last step is the end mark and is left
    // as it is.
    SliceSequence* slot = history[historySlotIndex];
    if (index < 0 || index >= slot->count() - 1)
        return;
    SliceSequenceStep* step = slot->stepAt(index);
    step->sliceIndex = hits_[index].slice;
    // The recorded velocity is the level played, so gain and the component's variation are part of
    // it.
    step->velocity = static_cast<int>(levelValue * 127.0f);
    if (recordTiming && framesPerTick > 0.0f) {
        // The step moves to the time it was really played but keeps its length: frame 22,050 at
        // 45.9375 frames per tick is tick 480. It may not begin before its predecessor, which
        // keeps the slot in order.
        int length = step->end - step->begin;
        int begin = floorToInt(frameCounter_ / framesPerTick + 0.5) +
            static_cast<int>(hits_[index].leadIn / framesPerTick);
        if (index > 0 && begin < slot->stepAt(index - 1)->begin)
            begin = slot->stepAt(index - 1)->begin;
        step->begin = begin;
        step->end = begin + length;
    }
}

// Reports a hit to the listener, draws its level and any jump or repeat, and starts it on a lane.
// advanceHit has to follow, as it consumes jumpTarget_ and currentAllow_ set here.
void GroovePlayer::startHit(int index, int reuseNext)
{
    GrooveHit& h = hits_[index];
    GrooveEvent e;
    e.loop = builtLoop;
    if (!firstHitReported && std::fabs(h.leadIn) < 0.001f) {
        firstHitReported = 1;
        sendEvent(builtLoop && builtLoop->fill ? 0 : 1, e);
    }
    // Event 4 announces a fill's last hit, or the one before it when the last has a negative slice
    // index.
    if (builtLoop && builtLoop->fill
        && (index == hitCount_ - 1 || (index == hitCount_ - 2 && hits_[hitCount_ - 1].slice < 0)))
        sendEvent(4, e);

    float duration = toCurrent(h.duration);
    float leadIn = toCurrent(h.leadIn);
    // The remainder of a lead-in set by locate replaces the full one for this start only; later
    // cycles use the whole lead-in.
    if (index == 0 && pendingLeadIn_ >= 0.0f) {
        leadIn = pendingLeadIn_;
        pendingLeadIn_ = -1.0f;
    }
    float startQuarters = loop && loop->sequence ? quartersOfFrames(toCurrent(h.start) + leadIn) : 0.0f;
    // A hit with sound is offered to the listener as event 5, and an answer other than 0 silences
    // it here. One that is silent already is described in full as event 2 instead.
    bool silent = !h.left || !h.audible;
    if (!silent) {
        e.startQuarters = startQuarters;
        e.hitIndex = index;
        e.slice = h.slice;
        if (listener && listener->event(5, e) != 0)
            silent = true;
    } else {
        e.startFrames = toCurrent(h.start);
        e.startQuarters = startQuarters;
        e.speed = h.speed;
        e.slice = -h.slice;
        e.velocity = h.velocity;
        e.durationFrames = duration;
        e.leadInFrames = leadIn;
        e.hitIndex = index;
        sendEvent(2, e);
    }
    // While the latest hit is silent, renderFrame sends event 5 at intervals counted by
    // silentCounter.
    currentSilent_ = silent ? 1 : 0;
    silentCounter = 0;
    if (index == 0)
        frameCounter_ = 0;  // a cycle begins with its first hit
    lastStartedTag_ = h.tag;

    const LoopSlice* slice = h.slice >= 0 ? sliceOf(loop, h.slice) : nullptr;
    int allow = slice ? slice->voice.ch : 1;
    // The component of the hit's class shapes the level: velocity 64 at gain 1 goes in as about
    // 0.504.
    SoundComponent* component = componentOfClass(h.hitClass);
    float levelValue = component->randomLevel(allow, reuseNext, static_cast<float>(h.velocity) / 127.0f * gain);
    currentAllow_ = allow;
    jumpTarget_ = -1;
    if (live && !wholeFile) {
        // A jump picks a random hit and a repeat picks this one; advanceHit then takes jumpTarget_
        // instead of the following hit. Hits with no gap after them are avoided, as they start
        // together with the next.
        if (component->jumpDecision(allow)) {
            for (int draw = 0; draw < 100; ++draw) {
                int pick = static_cast<int>(static_cast<float>(hitCount_) * (randomUnipolar() - 0.001f));
                pick = pick < 0 ? 0 : (pick >= hitCount_ ? hitCount_ - 1 : pick);
                jumpTarget_ = pick;
                if (hits_[pick + 1].start - hits_[pick].start != 0.0f)
                    break;
            }
        } else if (component->repeatDecision(allow)) {
            int back = index;
            for (int i = index; i >= 0; --i) {
                if (hits_[i + 1].start - hits_[i].start != 0.0f) {
                    back = i;
                    break;
                }
            }
            jumpTarget_ = back;
        }
    }
    // Silent hits and events-only players use no lane, yet timing, events and recording go on.
    if (!silent && !eventsOnly) {
        int laneIndex = freeLane();
        laneStates[laneIndex] = 1;
        rebuildLaneLists();
        lanes[laneIndex].start(h.left, h.right, h.frames, static_cast<int>(duration), component, audioRateRatio, 0.0f,
                               levelValue, static_cast<int>(leadIn), slice ? &slice->voice : &defaultVoice, 0,
                               reuseNext);
    }
    if (live)
        recordHit(index, levelValue);
}

// Shifts the coming hit in time. advanceHit calls it once countdown_ holds the gap but before
// hitIndex_ moves, so the coming hit is i + 1 and its successor, or the end mark, is i + 2.
void GroovePlayer::pushNextHit()
{
    int i = hitIndex_;
    if (i < 0 || i >= hitCount_ - 1 || countdown_ < 1)
        return;
    // Despite the name, the value is used here as a time shift.
    float v = componentOfClass(hits_[i + 1].hitClass)->randomPanOffset(currentAllow_);
    if (v == 0.0f)
        return;
    // The shift is scaled by 0.4 of the smaller gap on either side: a value of 0.5 with 5,000
    // frames before and 10,000 after gives 1,000 frames. drift takes the same amount, so the next
    // gap makes up for it and later hits stay in place.
    float gap = toCurrent(hits_[i + 2].start - hits_[i + 1].start);
    float span = static_cast<float>(countdown_) < gap ? static_cast<float>(countdown_) : gap;
    int push = static_cast<int>(v * span * 0.4f);
    countdown_ += push;
    drift += push;
}

// Computes the gap from the hit just started to the next and chooses the next index. It must run
// after startHit, so that the hit is recorded before the history slot changes.
void GroovePlayer::advanceHit()
{
    int i = hitIndex_;
    const int count = playableCount();
    // Past the last playable hit the loop end follows.
    const float nextStart = i + 1 >= count ? hits_[hitCount_].start : hits_[i + 1].start;
    float gap = toCurrent(nextStart - hits_[i].start);
    // Gaps are whole frames; what rounding left over goes into the next gap,
    // so that hits keep to their own frames over any number of cycles (a
    // quarter of a beat at 120 BPM is 5,512.5 frames at 44.1 kHz).
    const double exact = static_cast<double>(gap) + carry_;
    const int whole = floorToInt(exact + 0.5);
    carry_ = whole > INT_MIN + 1 && whole < INT_MAX ? exact - whole : 0.0;
    // drift holds frames already spent too many. A gap of 100 with a drift of 300 gives a
    // countdown of 0 and leaves 200 for the following gap.
    int c = whole - drift;
    if (c < 0) {
        drift = -c;
        c = 0;
    } else {
        drift = 0;
    }
    bool last = i >= count - 1;
    countdown_ = c;
    if (last && snapFlag && !wholeFile && builtLoop && builtLoop->fill) {
        float framesPerQuarter = sampleRate * 60.0f / effectiveTempo;
        float quarters = std::floor((c - framesToEnd) / framesPerQuarter + 0.5f);
        int snapped = framesToEnd + static_cast<int>(quarters * framesPerQuarter);
        countdown_ = snapped < 0 ? 0 : snapped;
    } else if (!last && live && countdown_ > 0) {
        pushNextHit();
    }

    // A jump or repeat changes which hit follows, not the gap before it.
    int next = jumpTarget_ >= 0 ? jumpTarget_ : i + 1;
    jumpTarget_ = -1;
    // The cycle ends with its last playable hit, so the next hit started is recorded in the next
    // slot of the ring.
    if (last) {
        ++cycles;
        if (live)
            historySlotIndex = (historySlotIndex + 1) % kHistorySlots;
    }
    // At the end of the list play mode 1 goes on with a random hit other than the last one drawn,
    // mode 2 stops, and other modes return to the first hit.
    if (next >= count) {
        if (playMode == 1) {
            next = randomHit(lastRandomHit, true);
            lastRandomHit = next;
        } else if (playMode == 2) {
            waiting = 1;
            hitIndex_ = -1;
            return;
        } else {
            next = 0;
        }
    }
    if (last) {
        // A requested history is complete now: the cycle in which it was asked for has ended.
        if (historyState == 1)
            historyState = 2;
        // A fill plays once: `waiting` blocks new hits, and INT_MAX stops the countdown from
        // running.
        if (builtLoop && builtLoop->fill) {
            waiting = 1;
            countdown_ = INT_MAX;
        }
    }
    hitIndex_ = next;
}

void GroovePlayer::startDueHits()
{
    // Every hit due in this frame, at most one round of the list.
    for (int guard = 0; guard <= hitCount_ && countdown_ < 2 && !waiting; ++guard) {
        int i = hitIndex_;
        if (i < 0 || i >= hitCount_)
            break;
        // Tells the component that another hit starts at the same time.
        int reuseNext = i + 1 < hitCount_ && hits_[i + 1].start == hits_[i].start ? 1 : 0;
        startHit(i, reuseNext);
        advanceHit();
    }
}

// Renders one frame of a lane and returns the frames it has left; `done` is set once its envelope
// or tail has ended. Mode 1 releases the voice.
int GroovePlayer::renderLaneFrame(SliceVoice& voice, int mode, int* done)
{
    *done = 0;
    // releaseFlag makes sure the component hears of the note's end once, although mode 1 comes
    // again in every fading frame.
    if (mode != 0 && !voice.releaseFlag) {
        voice.releaseFlag = mode;
        if (voice.component)
            voice.component->markNoteEnd();
    }
    if (voice.interpolate)
        return voice.renderInterpolated(mode, done);
    // Lead-in frames are silent but count towards the lane's remaining frames.
    if (voice.leadIn > 0) {
        --voice.leadIn;
        --voice.framesLeft;
        return voice.framesLeft;
    }
    if (!voice.component)
        return -1;
    float v = 0.0f;
    int running = 0;
    if (voice.envelope.tick(mode, v, running))
        *done = 1;
    float l = 0.0f;
    float r = 0.0f;
    // Past the end of the sample tailFrame supplies the output, and the envelope goes on running.
    if (voice.left && voice.startIndex < voice.length) {
        int si = voice.startIndex;
        if (!voice.reverse) {
            l = voice.left[si];
            r = voice.right[si];
        } else if (voice.reverseStart - si >= 2) {
            l = voice.left[voice.reverseStart - si - 1];
            r = voice.right[voice.reverseStart - si - 1];
        }
        voice.lastLeft = l;
        voice.lastRight = r;
        ++voice.startIndex;
    } else {
        int tailDone = 0;
        voice.tailFrame(&l, &r, &tailDone);
        if (tailDone)
            *done = 1;
    }
    voice.emit(v, l, r);
    // A roll returns to the sample's beginning each time it has read past rollLength, which is
    // then scaled: 1000 with a factor of 0.5 becomes 500. Once it truncates to 0 the sample is no
    // longer restarted and plays on.
    if (voice.rollOn && voice.startIndex > voice.rollLength) {
        voice.rollLength = static_cast<int>(static_cast<float>(voice.rollLength) * voice.rollFactor);
        if (voice.rollLength > 0)
            voice.startIndex = 0;
    }
    --voice.framesLeft;
    // A held voice reports 1, which passes the limit of 0 in renderLanes but not the limit of 2.
    return voice.hold ? 1 : voice.framesLeft;
}

void GroovePlayer::renderLanes(int mode)
{
    bool changed = false;
    // Fading lanes go first: a playing lane that turns to fading below is then not rendered twice
    // in this frame. The lists stay unchanged until both loops are through.
    for (int k = 0; fadingLanes[k]; ++k) {
        SliceVoice* voice = fadingLanes[k];
        int done = 0;
        renderLaneFrame(*voice, 1, &done);
        if (done) {
            laneStates[voice - lanes] = 0;
            changed = true;
        }
    }
    // A lane starts to fade when fewer frames than this are left: before its last frames if the
    // latest hit had a tag, otherwise once the count is negative.
    int limit = lastStartedTag_ != 0 ? 2 : 0;
    for (int k = 0; playingLanes[k]; ++k) {
        SliceVoice* voice = playingLanes[k];
        int done = 0;
        if (mode == 1) {
            renderLaneFrame(*voice, 1, &done);
            laneStates[voice - lanes] = 2;
            changed = true;
        } else if (renderLaneFrame(*voice, 0, &done) < limit) {
            laneStates[voice - lanes] = 2;
            changed = true;
        }
    }
    if (changed || mode == 1)
        rebuildLaneLists();
}

bool GroovePlayer::anyLaneSounding() const
{
    for (int i = 0; i < kLanes; ++i)
        if (laneStates[i] != 0)
            return true;
    return false;
}

// Advances the groove by one frame: mode 0 plays, 1 releases, 2 is off. It returns 1 when nothing
// more will sound and also while paused. The two outputs are merely zeroed; the sound goes to the
// components, and readSample collects it.
int GroovePlayer::renderFrame(float* left, float* right, int mode)
{
    *left = 0.0f;
    *right = 0.0f;
    if (mode == 2 || status_ < 0 || pause)
        return 1;
    int laneMode = mode;
    if (mode == 1) {
        // From now on no new hit starts; lanes already sounding may fade out.
        waiting = 1;
        // A fill that marks its own end plays its lanes on.
        if (builtLoop && builtLoop->fill && builtLoop->fgms && !wholeFile)
            laneMode = 0;
    }
    // A tempo change rescales the wait under way: 1,000 frames at 120 BPM become 2,000 at 60.
    // INT_MAX is a mark, not a time, and must stay as it is.
    if (std::fabs(effectiveTempo - previousTempo) >= 0.001f && effectiveTempo > 0.0f && countdown_ != INT_MAX)
        countdown_ = static_cast<int>(static_cast<float>(countdown_) * previousTempo / effectiveTempo);
    previousTempo = effectiveTempo;
    --framesToEnd;
    ++frameCounter_;
    // In whole-file play the schedule runs in the first frame only, so its hits start once and do
    // not loop.
    if (!wholeFile || firstFrame) {
        if (currentSilent_) {
            // Sends event 5 in every 4,411th frame for as long as the latest hit is silent.
            int old = silentCounter++;
            if (old > 4409) {
                silentCounter = 0;
                GrooveEvent e;
                e.loop = builtLoop;
                e.hitIndex = hitIndex_;
                sendEvent(5, e);
            }
        }
        // A countdown of 3 set in this frame reads 3, 2 and 1 in the next three, and the hit
        // starts in the third, which makes the gap exactly 3 frames.
        if (countdown_ < 2 && !waiting)
            startDueHits();
        else if (countdown_ != INT_MAX)
            --countdown_;
    }
    firstFrame = 0;
    if (!eventsOnly)
        renderLanes(laneMode);
    if (!waiting && !wholeFile)
        return 0;
    // Without further hits to come, the end is reached when the last lane falls silent.
    return anyLaneSounding() ? 0 : 1;
}

int GroovePlayer::tickSample(float* outLeft, float* outRight)
{
    // gate serves as the render mode, clamped to 0..2. The component's output is not fetched here,
    // so both samples come back as 0.
    return renderFrame(outLeft, outRight, gate < 0 ? 0 : (gate > 2 ? 2 : gate));
}

void GroovePlayer::readSample(float* outLeft, float* outRight)
{
    // The order matters: the component's input is cleared, the lanes add their frame, and then the
    // output is read.
    SoundComponent* c = pool()->componentAt(0);
    c->clearInput(1);
    float l = 0.0f;
    float r = 0.0f;
    renderFrame(&l, &r, gate < 0 ? 0 : (gate > 2 ? 2 : gate));
    c->readOutput(outLeft, outRight);
    lastLeft = *outLeft;
    lastRight = *outRight;
}

float GroovePlayer::nextSample()
{
    float l = 0.0f;
    float r = 0.0f;
    // Only the left sample is returned; the right one remains in lastRight.
    readSample(&l, &r);
    return l;
}

void GroovePlayer::render(float* left, float* right, int frames, int perFrameFlag, const float* perFrame, float,
                          float, float)
{
    // The tempo is read once per block, and the first frame rescales the countdown if it has
    // changed.
    updateTempo();
    for (int i = 0; i < frames; ++i) {
        if (perFrameFlag && perFrame)
            setFrequency(perFrame[i]);
        readSample(&left[i], &right[i]);
    }
}

// ---- queries ---------------------------------------------------------------------

float GroovePlayer::getPlayPosition() const
{
    // hitCount_ itself is accepted, since the end mark has a valid start.
    if (hitCount_ <= 0 || hitIndex_ < 0 || hitIndex_ > hitCount_)
        return 0.0f;
    float length = loopLengthFrames();
    // The position is the next hit's start less the wait for it. With the first hit due in 1,000
    // frames of an 88,200-frame loop that is -1,000, which wraps to 87,200.
    float p = toCurrent(hits_[hitIndex_].start) - static_cast<float>(countdown_);
    for (int guard = 0; p < 0.0f && length > 0.0f && guard < 1000000; ++guard)
        p += length;
    return p;
}

// Describes the hit before the next one. The result is true when that hit is silent, and false
// both for a sounding hit and for an empty list, in which case the outputs are not written.
bool GroovePlayer::getPreviousHit(GrooveHit* outHit, float* outFrames, int* outCountdown) const
{
    if (hitCount_ <= 0)
        return false;
    // Index 0, and the -1 set when play mode 2 stops, both lead back to the last hit.
    int previous = hitIndex_ <= 0 ? hitCount_ - 1 : hitIndex_ - 1;
    const GrooveHit& h = hits_[previous];
    if (outHit)
        *outHit = h;
    if (outFrames)
        *outFrames = toCurrent(h.duration);
    if (outCountdown)
        *outCountdown = countdown_;
    return !h.left || !h.audible;
}

// Returns 0 and writes nothing when the last build failed. Each output pointer may be null.
int GroovePlayer::lastHitInfo(int* outIndex, int* outSlice, int* outWholeFile) const
{
    if (status_ < 0)
        return 0;
    int previous = hitCount_ <= 0 ? 0 : (hitIndex_ <= 0 ? hitCount_ - 1 : hitIndex_ - 1);
    if (outIndex)
        *outIndex = previous;
    if (outSlice)
        *outSlice = hitCount_ > 0 ? hits_[previous].slice : -1;
    if (outWholeFile)
        *outWholeFile = wholeFile == 1 ? 1 : 0;
    return 1;
}

float GroovePlayer::quartersOfFrames(float frames) const
{
    if (!loop || !loop->sequence || !(framesPerTick > 0.0f) || !(loop->sequence->ticksPerQuarter > 0.0f))
        return 0.0f;
    // 22,050 frames at 45.9375 frames per tick and 480 ticks per quarter are 1 quarter.
    return frames / framesPerTick / loop->sequence->ticksPerQuarter;
}

// A playableHits_ of 0 means that no shorter length was set, so the entire list plays.
int GroovePlayer::playableCount() const
{
    return playableHits_ > 0 && playableHits_ < hitCount_ ? playableHits_ : hitCount_;
}

// Moves the loop end without a rebuild. The hits stay in the list; those from the new end on are
// left out by playableCount. A new full or reusing build resets this.
void GroovePlayer::setSequenceLength(float beats)
{
    if (hitCount_ <= 0 || wholeFile || !(beats > 0.0f) || !(buildTempo_ > 0.0f) || !(rateRatio > 0.0f))
        return;
    // Frames at the build tempo, divided by the rate as the build places the
    // loop end.
    const float end = beats * 60.0f / buildTempo_ * sampleRate / rateRatio;
    hits_[hitCount_].start = end;
    int playable = hitCount_;
    // Relies on the hits being ordered by start, and keeps at least one.
    while (playable > 1 && hits_[playable - 1].start >= end)
        --playable;
    playableHits_ = playable;
    // A due hit beyond the new end gives way to the loop start at the end.
    if (hitIndex_ >= playable && hitIndex_ < hitCount_ && !waiting) {
        // The wait shortens by the hit's distance past the end: due at 180,000 in 5,000 frames,
        // with the end at 176,400, the loop start comes in 1,400.
        const int early = floorToInt(static_cast<double>(toCurrent(hits_[hitIndex_].start - end)) + 0.5);
        countdown_ = countdown_ > early ? countdown_ - early : 0;
        hitIndex_ = 0;
        ++cycles;
    }
}

void GroovePlayer::setFramesToLoopEnd(int frames)
{
    // Ignored before the first frame, while the first hit is the next one, and for events-only
    // players.
    if (!firstFrame && hitIndex_ != 0 && !eventsOnly)
        framesToEnd = frames;
}

// Starts a request: state 1 lasts until the current cycle ends, when advanceHit sets 2;
// takeHistory then delivers the cycles and returns to 0.
int GroovePlayer::startHistory()
{
    historyState = 1;
    return 1;
}

int GroovePlayer::takeHistory(SliceSequence* outSequence, int cycleCount, float* outTempo, int* outKey,
                              SimpleString* outName)
{
    // While the cycle is still running the result is the number of hits to come, so 0 here does
    // not yet mean that a sequence was written.
    if (historyState == 1)
        return hitCount_ - (hitIndex_ < 0 ? hitCount_ : hitIndex_);
    if (historyState != 2 || !outSequence)
        return -1;
    // The request is limited to the slots there are and the cycles played, but is at least 1.
    int n = cycleCount;
    if (n > kHistorySlots)
        n = kHistorySlots;
    if (n > cycles)
        n = cycles;
    if (n < 1)
        n = 1;
    // The current slot belongs to the new cycle, so the finished ones lie before it in the ring.
    // With 4 slots, index 1 and 2 cycles, slots 3 and 0 are joined, oldest first.
    int first = (historySlotIndex - n + kHistorySlots) % kHistorySlots;
    outSequence->assign(history[first]);
    for (int k = 1; k < n; ++k)
        outSequence->appendSequence(*history[(first + k) % kHistorySlots]);
    if (outTempo)
        *outTempo = sequenceTempo;
    if (outKey)
        *outKey = loopKey;
    if (outName && builtLoop)
        outName->assign(builtLoop->name.text());
    historyState = 0;
    return 0;
}

void GroovePlayer::refreshSliceClasses(const Loop* l)
{
    // Applies only to the loop the hits were built from. Hits with a negative slice index keep
    // their class.
    if (!l || l != builtLoop || !l->sequence)
        return;
    for (int i = 0; i < hitCount_; ++i)
        if (hits_[i].slice >= 0 && hits_[i].slice < l->sliceCount())
            hits_[i].hitClass = l->getSliceClass(hits_[i].slice);
}

void GroovePlayer::getCyclePosition(int frames, int* outCycles, float* outQuarters) const
{
    float cycle = loopLengthFrames();
    // Loops shorter than 88,200 frames are counted in cycles of that length.
    if (cycle < 88200.0f)
        cycle = 88200.0f;
    double total = static_cast<double>(frames) + frameCounter_;
    // With 100,000 frames in total and a cycle of 88,200 this is cycle 1, and the remaining 11,800
    // frames are about 0.54 quarters at 120 BPM and 44,100 Hz.
    int n = static_cast<int>(total / cycle);
    if (outCycles)
        *outCycles = n;
    if (outQuarters) {
        double within = total - static_cast<double>(n) * cycle;
        *outQuarters = static_cast<float>(within / (sampleRate * 60.0 / effectiveTempo));
    }
}

int GroovePlayer::findPreviousSoundingHit(int n) const
{
    // Walks back from n - 1 to a hit with a duration. It gives up with -1 inside a group of hits
    // at the loop start, and at once when n lies beyond hitCount_.
    for (int i = n - 1; i >= 0 && i < hitCount_; --i) {
        if (hits_[i].duration != 0.0f)
            return i;
        if (i > 0 && hits_[i].start == 0.0f && hits_[i - 1].start == 0.0f)
            return -1;
    }
    return -1;
}

// Both times are at the build tempo, so no conversion is needed. With j equal to hitCount_ it
// tells whether hit i runs past the loop end.
bool GroovePlayer::hitOverlaps(int i, int j) const
{
    if (i < 0 || j < 0 || i > hitCount_ || j > hitCount_)
        return false;
    return hits_[i].start + hits_[i].duration > hits_[j].start;
}

// Finds the last hit of the group that starts at 0: starts of 0, 0 and 5,000 give index 1. If none
// starts later, that is the last hit, or -1 for an empty list.
int GroovePlayer::firstStartedHit() const
{
    for (int i = 0; i < hitCount_; ++i)
        if (hits_[i].start != 0.0f)
            return i == 0 ? 0 : i - 1;
    return hitCount_ - 1;
}
