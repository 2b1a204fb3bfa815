/*
 * Plays the frames of a tap at a variable speed, with cubic interpolation, looping, a short
 * fade-in and gain ramps. attach registers the reader with the tap, copies the loop points and
 * derives the speed; render then produces blocks, by a quick path when the needed frames lie in
 * one window before the loop end, else through renderGeneral. Position, speed and fade carry over
 * between blocks. A tap must release a reader before it is freed, so the audio thread only queues
 * readers and collectDeferredDeletes deletes them elsewhere.
 */
#include "SpigotReader.h"

#include "MemoryUtilities.h"
#include "SampleFileSpigot.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Readers waiting to be deleted off the audio thread (an intrusive stack, so
// pushing never allocates).
std::atomic<SpigotReader*> gDeferredReaders{nullptr};

// Gives b at t = 0 and c at t = 1; a and d only shape the curve, with slope (c - a) / 2 at b. The
// values 0, 1, 2, 3 at t = 0.5 give 1.5.
inline float catmullRomSpigot(float a, float b, float c, float d, float t)
{
    return ((((d - a) * 0.5f + (b - c) * 1.5f) * t + (c * 2.0f + (a - b * 2.5f) - d * 0.5f)) * t +
            (c - a) * 0.5f) * t + b;
}

inline double clampPlayedFrequency(double frequency)
{
    // The argument order matters: a NaN fails the comparison inside std::max, so 10 comes out and
    // the NaN never reaches the position.
    return std::min(20000.0, std::max(10.0, frequency));
}

// Holds a tap's render entry for the length of one render call.
struct SpigotRenderEntry {
    SampleFileSpigot* tap;
    bool entered;
    explicit SpigotRenderEntry(SampleFileSpigot* t) : tap(t), entered(t->enterRender()) {}
    ~SpigotRenderEntry()
    {
        if (entered)
            tap->leaveRender();
    }
};

} // namespace

SpigotReader::SpigotReader()
{
    resetGainRampState(gainState);
}

SpigotReader::~SpigotReader()
{
    detachBlocking();
}

void SpigotReader::detachBlocking()
{
    // Off the audio thread a busy tap is only a matter of microseconds.
    while (!detach())
        sleepMicroseconds(100);
}

// Answers 1 when no tap holds the reader any more and 0 when the tap cannot release it yet; the
// reader then stays attached and the caller has to try again. Setting ownBufferIndex to
// kBlockFrames marks the own buffers as used up, so no frames of the old tap are played on.
int SpigotReader::detach()
{
    SampleFileSpigot* current = tap.load(std::memory_order_acquire);
    if (!current)
        return 1;
    if (!current->removeReader(this))
        return 0;
    forgetTap(current);
    ownBufferIndex = kBlockFrames;
    return 1;
}

void SpigotReader::forgetTap(SampleFileSpigot* from)
{
    SampleFileSpigot* expected = from;
    // Clears the pointer only if it still names this tap, so a tap attached in the meantime is not
    // wiped out.
    tap.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// A 0 from the ready check or from a busy old tap leaves the reader where it was. A 0 after that
// means the old tap is already gone, so the caller cannot fall back on it.
int SpigotReader::attach(SampleFileSpigot* newTap, int mode, int reversed, int reserved, float frequency,
                         float rate)
{
    (void)reserved;
    if (!newTap || !newTap->isReady())
        return 0;
    // The old tap must let go first: a reader listed by two taps would be
    // freed by one while the other still holds it.
    if (!detach())
        return 0;
    ownBufferIndex = kBlockFrames;
    if (!newTap->addReader(this)) // registers the reader and points it at the tap
        return 0;
    // The tap's settings are read like its data, inside a render entry: a
    // close (and a reopen that rewrites them) waits until the entry is left.
    SpigotRenderEntry entry(newTap);
    if (!entry.entered) {
        detach(); // the closing tap lets go of the reader in any case
        return 0;
    }

    loopStart = newTap->loopStart;
    loopEnd = newTap->loopEnd;
    // Equal loop points stand for playing without a loop; render and renderGeneral test for that
    // equality.
    if (reversed && newTap->mode == kSpigotWholeWithReversed) {
        loopStart = newTap->frameCount;
        loopEnd = newTap->frameCount;
    }
    // A loop that ends before it starts would give a loop length of zero or
    // less; play such a tap to its end without loop.
    if (loopEnd < loopStart)
        loopStart = loopEnd = newTap->frameCount - 1;

    // The ratio turns a frequency into tap frames per output frame. A 44100 Hz tap with its root
    // at 440 Hz, played at 880 Hz into a 48000 Hz output, advances 44100 / 48000 / 440 * 880 =
    // 1.8375 frames. A negative root note means unpitched, with speed 1.
    if (newTap->rootNote < 0)
        ratio = 0.0022727272f;
    else
        ratio = newTap->sampleRate / rate / noteToFrequencyAt(newTap->rootNote, newTap->aReference);
    reverse = reversed;
    interpolationMode = mode;
    speed = newTap->rootNote < 0 ? 1.0 : clampPlayedFrequency(frequency) * (double)ratio;
    outputRate = rate;
    resetPosition(2, 0, 0.0f);
    resetGainRampState(gainState);
    return 1;
}

void SpigotReader::resetPosition(int rampType, int ignoreStartLimit, float startFraction)
{
    SampleFileSpigot* current = tap.load(std::memory_order_acquire);
    if (!current)
        return;
    float f = std::min(1.0f, std::max(0.0f, startFraction));
    // The fraction is taken of the loop end or, if smaller, of the tap's longest allowed start.
    // Fraction 0.5 with loopEnd 96000 and a limit of 1 second at 48000 Hz starts at frame 24000.
    double limit = loopEnd;
    if (!ignoreStartLimit && current->mode != kSpigotWholeWithReversed)
        limit = std::min(limit, (double)(current->maxStartSeconds * current->sampleRate));
    position = f * limit;
    frameIndex = (int32_t)position;
    rampCount = 0;
    rampGain = 1.0f;
    // A start inside the sound would click, so it fades in; a start at the very beginning plays at
    // full gain. At 44100 Hz type 2 ramps over 128 frames and type 1 over 64, longer in proportion
    // at higher rates. Other types get no ramp.
    if (std::fabs(f) >= 0.001f) {
        int g = (int)(outputRate / 44100.0f * 128.0f);
        if (g < 1)
            g = 1;
        rampStep = 1.0f / (float)g;
        if (rampType == 1) {
            rampCount = g / 2;
            rampStep = 2.0f / (float)g;
            rampGain = 0.0f;
        } else if (rampType == 2) {
            rampCount = g;
            rampGain = 0.0f;
        }
    }
}

float SpigotReader::getProgress()
{
    if (loopEnd == 0)
        return 0.0f;
    return (float)(position / loopEnd);
}

void SpigotReader::applyFade(float* workLeft, float* workRight, int n)
{
    if (rampCount <= 0)
        return;
    int j = 0;
    for (; j <= rampCount && j < n; ++j) {
        workLeft[j] *= rampGain;
        // Mono callers pass one buffer twice; without this test it would be scaled twice.
        if (workRight != workLeft)
            workRight[j] *= rampGain;
        rampGain += rampStep;
    }
    rampCount -= j;
}

// Renders at most kBlockFrames frames, the size of the work buffers. Without a tap it returns 0
// and leaves the outputs untouched. When the tap refuses entry or has no frame data it returns 1,
// having cleared the outputs unless add is set.
int SpigotReader::render(float* outLeft, float* outRight, int count, int hasPitchArray, const float* pitchArray,
                         float gainLeft, float gainRight, int add)
{
    SampleFileSpigot* current = tap.load(std::memory_order_acquire);
    if (!current)
        return 0;
    const int n = std::min(count, (int)kBlockFrames);
    auto silence = [&]() {
        if (!add) {
            std::memset(outLeft, 0, sizeof(float) * (size_t)std::max(count, 0));
            std::memset(outRight, 0, sizeof(float) * (size_t)std::max(count, 0));
        }
        return 1;
    };
    SpigotRenderEntry entry(current);
    if (!entry.entered)
        return silence();

    const int32_t e = (int32_t)std::fabs(position);
    if (e == loopEnd && e == loopStart)
        return silence();
    // The window starts one frame early because the cubic also reads the frame before the
    // position.
    const int32_t index = e > 0 ? e - 1 : 0;
    const float* left = nullptr;
    const float* right = nullptr;
    const int32_t available = current->getFrameData(this, index, &left, &right);
    if (available < 0)
        return silence();

    gainLeft *= current->level;
    gainRight *= current->level;

    float workLeft[kBlockFrames];
    float workRight[kBlockFrames];
    const bool mono = left == right;
    const double reach = count * speed + position;

    // The whole block must fit in the window, with one frame before and two after each position,
    // and end before the loop end. At position 100.5, speed 1 and 64 frames, index is 99 and reach
    // 164.5, so at least 68 available frames are needed.
    if (!hasPitchArray && position >= 1.0 && (double)available - (reach - index) > 2.0 && reach < loopEnd) {
        int32_t i = (int32_t)position - index;
        double t = position - std::floor(position);
        if (mono) {
            for (int j = 0; j < n; ++j) {
                workLeft[j] = catmullRomSpigot(left[i - 1], left[i], left[i + 1], left[i + 2], (float)t);
                t += speed;
                // t may stay at exactly 1.0, where the cubic gives the next frame's value anyway.
                while (t > 1.0) {
                    t -= 1.0;
                    i += 1;
                }
            }
            std::memcpy(workRight, workLeft, sizeof(float) * (size_t)n);
        } else if (speed > 0.999 && speed < 1.001 && std::fabs(t) < 0.001) {
            // Whole position at unity speed: the frames themselves.
            std::memcpy(workLeft, left + i, sizeof(float) * (size_t)n);
            std::memcpy(workRight, right + i, sizeof(float) * (size_t)n);
        } else {
            for (int j = 0; j < n; ++j) {
                const float tf = (float)t;
                workLeft[j] = catmullRomSpigot(left[i - 1], left[i], left[i + 1], left[i + 2], tf);
                workRight[j] = catmullRomSpigot(right[i - 1], right[i], right[i + 1], right[i + 2], tf);
                t += speed;
                while (t > 1.0) {
                    t -= 1.0;
                    i += 1;
                }
            }
        }
        position += speed * n;
        applyFade(workLeft, workRight, n);
        applyStereoGainRamp(gainState, outLeft, outRight, workLeft, workRight, add, gainLeft, gainRight, n);
        return 0;
    }

    // When the fast path refuses, position and speed are unchanged, so renderGeneral starts from
    // the same state. For mono it fills workLeft only, which is why workLeft is then passed for
    // both sides.
    if (hasPitchArray && renderPitchedFast(pitchArray, n, index, available, left, right, workLeft, workRight,
                                           current->rootNote < 0)) {
        applyFade(workLeft, mono ? workLeft : workRight, n);
        applyStereoGainRamp(gainState, outLeft, outRight, workLeft, mono ? workLeft : workRight, add, gainLeft,
                            gainRight, n);
        return 0;
    }

    bool stereo = !mono;
    bool wrapped = false;
    int produced = 0;
    renderGeneral(hasPitchArray ? pitchArray : nullptr, n, workLeft, workRight, &stereo, &wrapped, &produced,
                  current);
    // Fades only the produced frames, so the fade-in does not run on through silence after a
    // shortage of data.
    applyFade(workLeft, stereo ? workRight : workLeft, produced);
    applyStereoGainRamp(gainState, outLeft, outRight, workLeft, stereo ? workRight : workLeft, add, gainLeft,
                        gainRight, n);
    return (wrapped && loopStart == loopEnd) ? 1 : 0;
}

bool SpigotReader::renderPitchedFast(const float* pitchArray, int n, int32_t index, int32_t available,
                                     const float* left, const float* right, float* workLeft, float* workRight,
                                     bool unpitched)
{
    // The speeds first: the block may take this path only when every frame it
    // reads lies in the window the tap gave and on this side of the loop end,
    // where the general path would read the same frames without wrapping.
    if (n <= 0 || !(position >= 1.0))
        return false;
    double speeds[kBlockFrames];
    double reach = position;
    double lastRead = position;
    for (int j = 0; j < n; ++j) {
        speeds[j] = unpitched ? 1.0 : clampPlayedFrequency(pitchArray[j]) * (double)ratio;
        lastRead = reach;
        reach += speeds[j];
    }
    // This is the furthest frame the cubic touches. From position 10.25 at speed 1.5, four outputs
    // read at 10.25, 11.75, 13.25 and 14.75, so frame 16 is the last one; with index 9 the window
    // must hold at least 8 frames.
    const double lastFrame = std::floor(lastRead) + 2.0;
    if (!(reach < (double)loopEnd + 1.0) || lastFrame > (double)loopEnd || lastFrame >= (double)index + available)
        return false;

    // p repeats the additions made for reach in the same order, so rounding cannot carry it beyond
    // the range just checked.
    double p = position;
    if (left == right) {
        for (int j = 0; j < n; ++j) {
            const double u = std::floor(p);
            const float t = (float)(p - u);
            const float* f = left + ((int32_t)u - index);
            workLeft[j] = catmullRomSpigot(f[-1], f[0], f[1], f[2], t);
            p += speeds[j];
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double u = std::floor(p);
            const float t = (float)(p - u);
            const int32_t i = (int32_t)u - index;
            workLeft[j] = catmullRomSpigot(left[i - 1], left[i], left[i + 1], left[i + 2], t);
            workRight[j] = catmullRomSpigot(right[i - 1], right[i], right[i + 1], right[i + 2], t);
            p += speeds[j];
        }
    }
    position = p;
    // Kept so that a following block without a pitch array goes on at the last speed.
    speed = speeds[n - 1];
    return true;
}

int SpigotReader::renderGeneral(const float* pitchArray, int n, float* workLeft, float* workRight, bool* stereo,
                                bool* wrapped, int* produced, SampleFileSpigot* current)
{
    const int32_t loopLength = loopEnd - loopStart + 1; // at least 1: attach keeps loopStart <= loopEnd
    int32_t windowStart = 0;
    int32_t windowFrames = 0;
    const float* windowLeft = nullptr;
    const float* windowRight = nullptr;
    bool haveWindow = false;
    int j = 0;
    for (; j < n; ++j) {
        if (pitchArray)
            speed = current->rootNote < 0 ? 1.0 : clampPlayedFrequency(pitchArray[j]) * (double)ratio;
        const double s = position < 0.0 ? -1.0 : 1.0;
        const double absolute = std::fabs(position);
        const double u = std::floor(absolute);
        const float t = (float)(absolute - u);
        const int32_t base = (int32_t)u;
        const int32_t step = (int32_t)s;
        float valuesLeft[4];
        float valuesRight[4];
        bool starved = false;
        for (int k = 0; k < 4; ++k) {
            int32_t frame = base + (k - 1) * step;
            float weight = 1.0f;
            // Before the start the sound is continued as its negated mirror image: at position 0
            // the frame before is frame 1 with its sign turned, which keeps the curve smooth
            // through the start.
            if (frame < 0) {
                frame = -frame;
                weight = -1.0f;
            } else if (frame > loopEnd) {
                // Both loop ends belong to the loop: with 100 to 199 the length is 100, and frame
                // 200 reads 100, frame 201 reads 101. Without a loop the length is 1, so reads
                // past the end repeat the frame at loopEnd.
                frame = (frame - loopEnd - 1) % loopLength + loopStart;
            }
            if (!haveWindow || frame < windowStart || frame >= windowStart + windowFrames) {
                // A new window is fetched whenever a frame falls outside the current one, as at a
                // loop jump. The values are copied out at once, since one interpolation may span
                // two windows.
                windowStart = std::max(frame - 1, 0);
                windowFrames = current->getFrameData(this, windowStart, &windowLeft, &windowRight);
                haveWindow = windowFrames >= 2;
                if (!haveWindow) {
                    starved = true;
                    break;
                }
                if (frame >= windowStart + windowFrames) {
                    starved = true;
                    break;
                }
            }
            const float sign = weight * (float)s;
            valuesLeft[k] = windowLeft[frame - windowStart] * sign;
            valuesRight[k] = windowRight[frame - windowStart] * sign;
        }
        // Leaves before position advances, so the next call tries the same place again; the rest
        // of this block is filled with zeros below.
        if (starved)
            break;
        if (windowLeft != windowRight)
            *stereo = true;
        else
            *stereo = false;
        workLeft[j] = catmullRomSpigot(valuesLeft[0], valuesLeft[1], valuesLeft[2], valuesLeft[3], t);
        workRight[j] = catmullRomSpigot(valuesRight[0], valuesRight[1], valuesRight[2], valuesRight[3], t);

        const double previous = absolute;
        position += speed;
        if (std::fabs(position) <= loopEnd) {
            if (position > 0.0 && position < loopStart && previous >= loopStart) {
                position = loopEnd + 1 - (loopStart - position);
                *wrapped = true;
            }
        }
        if (std::fabs(position) >= (double)loopEnd + 1.0) {
            if (loopEnd == loopStart) {
                // The current frame is already written and has to be counted before leaving.
                ++j;
                break;
            }
            const double sign = position < 0.0 ? -1.0 : 1.0;
            // Takes off one loop length and keeps the fraction: with a loop from 100 to 199,
            // position 200.25 becomes 100.25.
            position = (std::fabs(position) - (loopEnd + 1) + loopStart) * sign;
            *wrapped = true;
        }
    }
    *produced = j;
    for (int r = j; r < n; ++r) {
        workLeft[r] = 0.0f;
        workRight[r] = 0.0f;
    }
    return j;
}

BufferedSpigotReader::BufferedSpigotReader()
{
    std::memset(ownLeft, 0, sizeof ownLeft);
    std::memset(ownRight, 0, sizeof ownRight);
}

// Refills the own buffers with a whole block at unit gain, replacing the old content, and puts the
// index back to the first frame.
int BufferedSpigotReader::renderOwnBuffers()
{
    ownBufferIndex = 0;
    return render(ownLeft, ownRight, kBlockFrames, 0, nullptr, 1.0f, 1.0f, 0);
}

void SpigotReader::deleteFromAudioThread(SpigotReader* reader)
{
    if (!reader)
        return;
    // Tried once without waiting. If the tap is busy, the destructor retries later, when
    // collectDeferredDeletes runs. The caller must not use the reader after this call.
    reader->detach();
    SpigotReader* head = gDeferredReaders.load(std::memory_order_relaxed);
    do {
        reader->nextDeferred = head;
    } while (!gDeferredReaders.compare_exchange_weak(head, reader, std::memory_order_release,
                                                     std::memory_order_relaxed));
}

int SpigotReader::collectDeferredDeletes()
{
    SpigotReader* list = gDeferredReaders.exchange(nullptr, std::memory_order_acquire);
    int count = 0;
    while (list) {
        SpigotReader* next = list->nextDeferred;
        delete list; // the destructor waits until its tap lets go
        list = next;
        ++count;
    }
    return count;
}
