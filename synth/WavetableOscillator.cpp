/*
 * Plays one cycle of a stored waveform at a variable rate, with morph, shape and hard sync applied
 * while reading. start prepares a note, setFrequencyEx chooses the table and the increment, and
 * render smooths the controls, calls renderCore for the samples and applies the start fade. Phases
 * are held in table samples, and frequencies count twice the sounding pitch. Phase, previous
 * shape, morph and the sync ring carry over between blocks, so start must come before the first
 * block of a note.
 */
#include "WavetableOscillator.h"

#include "RandomNumbers.h"
#include "TableWaveform.h"
#include "WavetableSets.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kLength = kWavetableLength;
constexpr int kMask = kLength - 1;
constexpr float kLengthF = static_cast<float>(kLength);

inline float readLinear(const float* u, float x) {
    const int i = static_cast<int>(x);
    const float a = u[i & kMask];
    return a + (u[(i + 1) & kMask] - a) * (x - static_cast<float>(i));
}

// x must be finite, or the loops never end. A tiny negative x can round up to exactly kLengthF;
// the masked reads take that as sample 0.
inline float wrapPosition(float x) {
    while (x >= kLengthF)
        x -= kLengthF;
    while (x < 0.0f)
        x += kLengthF;
    return x;
}

// An increment limited to +-1024 table samples per frame; NaN plays as -1024.
inline float limitIncrement(float k) {
    return k > 1024.0f ? 1024.0f : (k > -1024.0f ? k : -1024.0f);
}

} // namespace

WavetableOscillator::WavetableOscillator() {
    // The tables are built and locked here, on the thread that builds voices,
    // never by a note start on the audio thread.
    prepareWavetableSets();
    lockTables();
    morphSmoother = Smoother();
    outputClipper.init();
    outputClipper.setMix(1.0f);
    start(kSawsquareThin, nullptr, 2, 440.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    active = 0;
    kind = kSawsquareThin;
    morphSmoother.stepSize = morphSmoother.divide ? 0.01f / morphSmoother.divisor : 0.01f;
}

WavetableOscillator::~WavetableOscillator() = default;

void WavetableOscillator::init(float hz, float rate) {
    start(kSawsquareThin, nullptr, 2, hz, rate, 0.0f, 0.0f, 0.05f);
    active = 0;
    kind = kSawsquareThin;
    morphSmoother.stepSize = morphSmoother.divide ? 0.01f / morphSmoother.divisor : 0.01f;
    outputClipper.setMix(1.0f);
}

void WavetableOscillator::start(int newKind, const WaveformBundleList* list, int fadeMode, float hz, float rate,
                                float startPhase, float drift, float glideAmount) {
    const float r = randomBipolar();
    // Detune starts above drift 0.4 and at drift 1 reaches 0.012 times the random draw.
    const float detuned = hz * (1.0f + r * 0.02f * clamp01(drift - 0.4f));
    if (newKind == kBundleMorph && !list)
        newKind = kSawsquareFat;
    if (newKind == kTriangleTables || newKind == kSineTable)
        fadeMode = fadeMode + 1 < 2 ? fadeMode + 1 : 2;

    resetBaseFields(detuned, rate);
    driftFrequency = detuned;
    bundles = list;
    morphCount = 0;
    // Set before the frequency, whose increment needs it. A value of 880 at 44100 Hz advances 40.9
    // samples a frame, so 4096 samples last about 100 frames, a sounding 440 Hz.
    incrementFactor = 2048.0f / rate;
    active = 0;
    shapeValid = 0;
    kind = newKind;
    stepRing.clear();

    setFrequency(detuned);

    // Each term is at most 1, so one subtraction brings the sum back; from drift 0.4 on the random
    // part spans a whole cycle.
    float p = clamp01(startPhase) + clamp01(2.5f * drift) * randomUnipolar();
    if (p > 1.0f)
        p -= 1.0f;
    phase = oldPhase = masterPhase = kLengthF * p;

    glide = glideAmount;
    fadeGain = 1.0f;
    // 128 frames at 44100 Hz, scaled with the rate. Mode 1 fades over half of them at twice the
    // step, mode 2 over all of them; other values start at full gain.
    int n = static_cast<int>(rate / 44100.0f * 128.0f);
    if (n < 1)
        n = 1;
    fadeStep = 1.0f / static_cast<float>(n);
    if (fadeMode == 1) {
        fadeCount = n / 2;
        fadeStep = 2.0f / static_cast<float>(n);
        fadeGain = 0.0f;
    } else if (fadeMode == 2) {
        fadeCount = n;
        fadeGain = 0.0f;
    } else {
        fadeCount = 0;
    }
    firstBlock = 1;
}

void WavetableOscillator::setFrequencyEx(int keepTable, float x) {
    // The negated test turns NaN into 1 as well. The increment follows x down to 1, while the
    // stored frequency stops at 10.
    if (!(x >= 1.0f))
        x = 1.0f;
    frequency = x > 10.0f ? x : 10.0f;
    period = sampleRate / frequency;
    updateControlFactor();
    const float k = incrementFactor * x;
    increment = k < 1024.0f ? k : 1024.0f;
    if (keepTable)
        return;
    silent = 0;
    const int frequencyValue = x < 32767.0f ? static_cast<int>(x) : 32767;
    // Skips the lookup while the whole-number frequency is unchanged and the table is still the
    // one found last. Bundles are looked up again each time, because their frames can load or
    // disappear meanwhile.
    if (kind != kBundleMorph && kind == lookedUpKind && frequencyValue == lookedUpFrequency &&
        tableNumber == lookedUpNumber && table == lookedUpTable)
        return;
    tableNumber = wavetableIndexFor(frequencyValue);
    // kind itself is overwritten, so later calls take the built-in path even if bundles appear.
    if (kind == kBundleMorph && (!bundles || bundles->count <= 0))
        kind = kSawsquareFat;
    if (kind != kBundleMorph) {
        table = wavetableAt(kind, tableNumber);
        lookedUpKind = kind;
        lookedUpFrequency = frequencyValue;
        lookedUpNumber = tableNumber;
        lookedUpTable = table;
        return;
    }
    const float* thin = wavetableAt(kSawsquareThin, tableNumber);
    int loaded = 0;
    // Stops at the first empty or unloaded bundle, so those after a gap are ignored.
    while (loaded < WaveformBundleList::kMaxBundles && loaded < bundles->count && bundles->items[loaded] &&
           bundles->items[loaded]->isLoaded()) {
        // A named bundle whose frames are gone plays the thin saw in its place.
        const float* frame = bundles->items[loaded]->frame(tableNumber);
        morphTables[loaded] = frame ? frame : thin;
        ++loaded;
    }
    if (loaded == 0)
        morphTables[0] = thin;
    // The morph needs two tables: a single bundle morphs from itself to the thin saw.
    if (loaded <= 1)
        morphTables[1] = thin;
    morphCount = loaded > 2 ? loaded : 2;
    table = morphTables[0];
}

void WavetableOscillator::render(float* left, float* right, int count, int useFm, const float* fm, float morph,
                                 float shape, float sync) {
    Smoother& sm = morphSmoother;
    const float m = silent ? 0.0f : clamp01(morph);
    sm.target = m;
    if (firstBlock)
        sm.current = m;
    // Each block covers a share of the remaining distance, 1/28 for a glide of 0.05 before any
    // divisor, so the morph slows as it nears its target; the floor of 1e-6 lets it arrive.
    float step = std::fabs(m - sm.current) / static_cast<float>(static_cast<int>(25.0f + 75.0f * glide));
    if (step < 1e-6f)
        step = 1e-6f;
    if (sm.divide)
        step /= sm.divisor;
    sm.step = m >= sm.current ? step : -step;
    if (sm.current < m)
        sm.current = sm.current + step > m ? m : sm.current + step;
    else if (sm.current > m)
        sm.current = sm.current - step < m ? m : sm.current - step;

    const float s = clamp01(shape);
    // Without an earlier block the ramp is flat, so a new note does not sweep from the last note's
    // shape.
    const float shapeStart = shapeValid ? previousShape : s;
    previousShape = s;
    shapeValid = 1;

    // The sync control is inverted here: 1 means no sync, 0 the strongest.
    renderCore(left, right, count, useFm, fm, shapeStart, s, 1.0f - clamp01(sync), sm.current, increment, phase,
               stepRing);
    firstBlock = 0;

    if (fadeCount > 0) {
        // Previews hand one buffer as both outputs: it is faded once.
        const bool oneBuffer = right == left;
        // The gain is at or just below 1 when fadeCount is 0, so little is lost if the block ends
        // there and the next one skips the fade.
        for (int i = 0; i < count && fadeCount >= 0; ++i) {
            left[i] *= fadeGain;
            if (!oneBuffer)
                right[i] *= fadeGain;
            fadeGain += fadeStep;
            --fadeCount;
        }
    }
}

int WavetableOscillator::renderCore(float* left, float* right, int count, int useFm, const float* fm,
                                    float shapeStart, float shapeEnd, float syncAmount, float morphValue, float k,
                                    float& ph, BandLimitedStepRing& ring) {
    if (count <= 0)
        return 0;
    if (!table) {
        std::memset(left, 0, sizeof(float) * count);
        if (right != left)
            std::memcpy(right, left, sizeof(float) * count);
        return 1;
    }
    useFm = useFm && fm;

    // The second read: half a cycle later for the saws, a three-eighths cycle
    // mirrored for the triangle, and a morph-dependent distance multiplied by
    // the sample itself for the sine.
    float offset = 0.5f, signConst = 1.0f;
    const bool signFromSample = kind == kSineTable;
    if (kind == kTriangleTables) {
        offset = 0.375f;
        signConst = -1.0f;
    } else if (signFromSample) {
        offset = 1.0f - morphValue;
    }
    const float offsetSamples = offset * kLengthF;
    const float g = clamp01(1.0f - morphValue);
    // With morph 0.5 both weights are 0.75. At morph 1 w1 is 0 and only the difference of the two
    // reads is left, which turns a saw read half a cycle apart into a square.
    const float w1 = 1.0f - (1.0f - g) * (1.0f - g);
    const float w2 = 1.0f - g * g;
    const float n = static_cast<float>(count);
    const float a1 = 1.0f - shapeStart, a2 = 1.0f - shapeEnd;
    // Cubic curve: shape 0.5 already gives a weight of 0.875. Weight and mirror offset run
    // linearly through the block, so a shape change makes no step at its edge.
    float shapeWeight = 1.0f - a1 * a1 * a1;
    const float shapeWeightStep = ((1.0f - a2 * a2 * a2) - shapeWeight) / n;
    float mirror = shapeStart * 0.5f;
    const float mirrorStep = (shapeEnd * 0.5f - mirror) / n;

    const float* ta = table;
    const float* tb = nullptr;
    float e = 0.0f;
    const bool twoTables = morphCount >= 2;
    if (twoTables) {
        const float p = static_cast<float>(morphCount - 1) * morphValue;
        int a = static_cast<int>(p);
        // Keeps a + 1 inside the tables. With 4 tables, morph 0.5 gives p = 1.5, halfway between
        // tables 1 and 2; morph 1 gives p = 3, held at a = 2 with e = 1.
        if (a > morphCount - 2)
            a = morphCount - 2;
        if (a < 0)
            a = 0;
        e = clamp01(p - static_cast<float>(a));
        ta = morphTables[a];
        tb = morphTables[a + 1];
    }

    // Sync amount 0.5 gives d = 0.55, a slave about 1.8 times as fast as the master; amount 1
    // gives ten times.
    float d = 1.0f - 0.9f * syncAmount;
    if (d < 0.1f)
        d = 0.1f;
    const bool syncOn = !(d > 0.999f && d < 1.001f);
    const bool shapeOn = std::fabs(shapeEnd) >= 0.001f;
    const bool morphOn = morphValue >= 0.001f;
    int wrapped = 0;

    auto baseValue = [&](float x) -> float {
        if (twoTables)
            return morphOn ? (1.0f - e) * readLinear(ta, x) + e * readLinear(tb, x) : readLinear(ta, x);
        const float l = readLinear(ta, x);
        if (!morphOn)
            return l;
        const float sign = signFromSample ? -l : signConst;
        return w1 * l + w2 * (l - sign * readLinear(ta, wrapPosition(x - offsetSamples)));
    };
    auto mirrorValue = [&](float x, float mirrorOffset) -> float {
        // Runs backwards through the table, without interpolation: x = 1000 with offset 0.5 gives
        // 3097 + 2048 = 5145, folded to 1048.
        int idx = static_cast<int>(4097.0f - x) + static_cast<int>(mirrorOffset * kLengthF);
        if (idx >= 4097)
            idx -= 4097;
        if (idx >= 4096)
            idx -= 4096;
        idx &= kMask;
        return twoTables ? (1.0f - e) * ta[idx] + e * tb[idx] : ta[idx];
    };
    auto frameIncrement = [&](int i) -> float { return useFm ? limitIncrement(fm[i] * incrementFactor) : k; };

    if (!syncOn && !shapeOn && !morphOn) {
        // The plain read. The phase runs in a local: the output's stores
        // could otherwise alias it, and every frame would wait for its
        // store and reload.
        float x = ph;
        float* const out = left;
        if (!useFm) {
            for (int i = 0; i < count; ++i) {
                out[i] = readLinear(ta, x);
                x += k;
                // The increment from setFrequencyEx is above 0 and at most 1024, so a single
                // subtraction is enough; FM increments can be negative and need the full wrap.
                if (x >= kLengthF) {
                    x -= kLengthF;
                    wrapped = 1;
                }
            }
        } else {
            const float factor = incrementFactor;
            for (int i = 0; i < count; ++i) {
                out[i] = readLinear(ta, x);
                x += limitIncrement(fm[i] * factor);
                if (x >= kLengthF || x < 0.0f) {
                    x = wrapPosition(x);
                    wrapped = 1;
                }
            }
        }
        ph = x;
        // Keeps the master in step with the read phase, so that sync can come on in a later block
        // from a common position.
        masterPhase = ph;
    } else if (!syncOn) {
        for (int i = 0; i < count; ++i) {
            float v = baseValue(ph);
            if (shapeOn)
                v += shapeWeight * mirrorValue(ph, mirror);
            left[i] = v;
            shapeWeight += shapeWeightStep;
            mirror += mirrorStep;
            ph += frameIncrement(i);
            if (ph >= kLengthF || ph < 0.0f) {
                ph = wrapPosition(ph);
                wrapped = 1;
            }
        }
        masterPhase = ph;
    } else {
        // Hard sync: the slave runs 1/d times faster and restarts with the
        // master; the ring crosses from the continuation to the restarted wave.
        const float mirrorFixed = shapeStart * 0.5f;
        float master = masterPhase;
        for (int i = 0; i < count; ++i) {
            const float ki = frameIncrement(i);
            const float v = baseValue(ph) + shapeWeight * mirrorValue(ph, mirrorFixed);
            const float sv = baseValue(oldPhase) + (shapeWeight + shapeWeightStep) * mirrorValue(oldPhase, mirrorFixed);
            const float w = ring.next();
            left[i] = v + (sv - v) * w;
            shapeWeight += shapeWeightStep;
            const float slave = ki / d;
            oldPhase = wrapPosition(oldPhase + slave);
            const float advanced = ph + slave;
            if (advanced >= kLengthF || advanced < 0.0f)
                wrapped = 1;
            ph = wrapPosition(advanced);
            master += ki;
            const float magnitude = std::fabs(ki) > 1e-9f ? std::fabs(ki) : 1e-9f;
            // The master passed the end by over samples within this frame. With ki = 40, over = 10
            // and d = 0.5 the slave restarts at 20 and the ring gets a fraction of about 0.25.
            // oldPhase must take ph before ph is overwritten, since it carries the old wave on
            // through the crossfade.
            if (master >= kLengthF) {
                const float over = master - kLengthF;
                master = over < kLengthF ? over : wrapPosition(over);
                oldPhase = ph;
                ph = wrapPosition(over / d);
                ring.addStep(-1.0f, clamp01(over / magnitude) * 0.999f);
                wrapped = 1;
            } else if (master < 0.0f) {
                master = wrapPosition(master);
                const float under = kLengthF - master;
                oldPhase = ph;
                ph = wrapPosition(kLengthF - under / d);
                ring.addStep(-1.0f, clamp01(under / magnitude) * 0.999f);
                wrapped = 1;
            }
        }
        masterPhase = master;
    }

    // Has to precede the copy to the right output, which takes the clipped samples.
    if (kind == kSineTable)
        softClipSine(left, count, shapeStart, shapeEnd);
    if (right != left)
        std::memcpy(right, left, sizeof(float) * count);
    return wrapped;
}

void WavetableOscillator::softClipSine(float* left, int count, float shapeStart, float shapeEnd) {
    const bool held = std::fabs(shapeStart - shapeEnd) < 0.001f;
    // Linear up to the knee m, then a parabola that meets limit at end with zero slope. s = 0.5
    // gives limit 2, m 1.5 and end 2.5; an input of 2 comes out as 1.875 and anything over 2.5 as
    // 2. At s = 0 the limit is 3 and clip passes its input through. The floor on p keeps end - m
    // above zero.
    auto setKnee = [this](float s) {
        const float limit = 3.0f - 2.0f * s;
        float m = 1.5f * (limit - 1.0f);
        float p = limit - m;
        if (p < 0.001f) {
            m = limit - 0.001f;
            p = 0.001f;
        }
        const float end = limit + p;
        knee[0] = limit;
        knee[1] = m;
        knee[2] = -m;
        knee[3] = end;
        knee[4] = 1.0f / (end - m);
    };
    auto clip = [this](float x) -> float {
        if (knee[0] >= 3.0f || (x > knee[2] && x < knee[1]))
            return x;
        const float mag = std::fabs(x);
        const float sign = x < 0.0f ? -1.0f : 1.0f;
        if (mag > knee[3])
            return sign * knee[0];
        const float over = mag - knee[1];
        return sign * ((1.0f - 0.5f * knee[4] * over) * over + knee[1]);
    };
    if (held) {
        setKnee(shapeEnd);
        if (knee[0] >= 3.0f)
            return;
        for (int i = 0; i < count; ++i)
            left[i] = clip(left[i]);
        return;
    }
    const float step = (shapeEnd - shapeStart) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        setKnee(shapeStart + step * static_cast<float>(i));
        left[i] = clip(left[i]);
    }
}

// Reads without interpolation and ignores morph, shape, sync and FM; the single wrap relies on an
// increment of at most 1024.
float WavetableOscillator::nextSample() {
    if (!table)
        return 0.0f;
    const float v = table[static_cast<int>(phase) & kMask];
    phase += increment;
    if (phase >= kLengthF)
        phase -= kLengthF;
    return v;
}

float WavetableOscillator::nextPulseSample(float width) {
    if (!table)
        return 0.0f;
    const float b = table[static_cast<int>(phase) & kMask];
    // Width 0..1 maps to a delay of 0.01 to 0.99 cycle, so the two read positions stay apart.
    float back = phase - (0.98f * width + 0.01f) * kLengthF;
    while (back < 0.0f)
        back += kLengthF;
    const float e = table[static_cast<int>(back) & kMask];
    const float w = clamp01(mixValue * 0.5f);
    phase += increment;
    if (phase >= kLengthF)
        phase -= kLengthF;
    return 0.5f * (b * (1.0f - w * w) + 2.0f * (1.0f - (1.0f - w) * (1.0f - w)) * (b - e));
}

int WavetableOscillator::renderPreview(float cycles, int samples, float* out, int kind,
                                       const WaveformBundleList* bundles, float morph, float shape, float sync) {
    WavetableOscillator osc;
    // Chosen so that the buffer holds the requested cycles: 2 cycles in 400 samples give rate 1000
    // and 20.48 table samples a frame, 8192 in all.
    const float rate = cycles > 0.0f ? 10.0f * static_cast<float>(samples) / (2.0f * cycles) : 44100.0f;
    osc.start(kind, bundles, 2, 10.0f, rate, 0.0f, 0.0f, 0.05f);
    osc.morphSmoother.current = morph;
    osc.morphSmoother.target = morph;
    for (int done = 0; done < samples;) {
        const int n = samples - done < kMaxFrames ? samples - done : kMaxFrames;
        osc.render(out + done, out + done, n, 0, nullptr, morph, shape, sync);
        done += n;
    }
    return 1;
}
