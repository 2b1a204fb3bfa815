/*
 * Filters one channel, or two in a single pass, through a chain of saturating second-order
 * sections. Setting the parameters designs all four sections and the limiter; processing then
 * limits the buffer in place, picks the sections and pre-gain for the mode, and runs them in
 * series. The section loops work on local copies of coefficients and state and write the state
 * back at the end, so the sections must not be changed during a block. The two-channel path shares
 * its loop only when both filters run the same number of sections.
 */
#include "FourStageFilter.h"

#include <algorithm>
#include <xmmintrin.h>

namespace {

// Runs N sections in series over a block, sample by sample, so the recursions
// of the sections overlap instead of waiting for each other; the arithmetic of
// each section is that of SaturatingSection::process.
template <int N>
void fourStageRunSections(SaturatingSection* const (&list)[1][N], float* const (&buffer)[1], int count,
                          const float (&preGain)[1]) {
    float c0[N], c1[N], c2[N], d1[N], d2[N], in1[N], in2[N], out1[N], out2[N];
    for (int j = 0; j < N; ++j) {
        SaturatingSection& s = *list[0][j];
        // Sanitizing comes before the copy, because the loop below reads only the local arrays.
        s.sanitize();
        c0[j] = s.b0; c1[j] = s.b1; c2[j] = s.b2; d1[j] = s.a1; d2[j] = s.a2;
        in1[j] = s.x1; in2[j] = s.x2; out1[j] = s.y1; out2[j] = s.y2;
    }
    float* const x0 = buffer[0];
    for (int i = 0; i < count; ++i) {
        float x = x0[i] * preGain[0];
        for (int j = 0; j < N; ++j) {
            // The feedback terms are subtracted here, the opposite of the sign used by FirstOrder,
            // so coefficients cannot be exchanged between the two.
            const float y = c0[j] * x + c1[j] * in1[j] + c2[j] * in2[j] - d1[j] * out1[j] - d2[j] * out2[j];
            out2[j] = out1[j];
            // Only the value fed back is bent by the cubic; the next section receives the unbent
            // y. For y = 2 the stored output is 2 - 0.08 = 1.92. out2 has to take the old out1
            // before this line replaces it.
            out1[j] = y - 0.01f * y * y * y;
            in2[j] = in1[j];
            in1[j] = x;
            x = y;
        }
        x0[i] = x;
    }
    for (int j = 0; j < N; ++j) {
        SaturatingSection& s = *list[0][j];
        s.x1 = in1[j]; s.x2 = in2[j]; s.y1 = out1[j]; s.y2 = out2[j];
    }
}

// The same for two channels, one in each of the first two vector lanes: every
// lane computes exactly what the scalar loop computes for its channel.
template <int N>
void fourStageRunSections(SaturatingSection* const (&list)[2][N], float* const (&buffer)[2], int count,
                          const float (&preGain)[2]) {
    __m128 c0[N], c1[N], c2[N], d1[N], d2[N], in1[N], in2[N], out1[N], out2[N];
    for (int j = 0; j < N; ++j) {
        SaturatingSection& l = *list[0][j];
        SaturatingSection& r = *list[1][j];
        l.sanitize();
        r.sanitize();
        // Each channel brings its own coefficients, so the two filters may differ in cutoff and
        // type. The upper two lanes are filled with zeros and their results are dropped.
        c0[j] = _mm_setr_ps(l.b0, r.b0, 0.0f, 0.0f);
        c1[j] = _mm_setr_ps(l.b1, r.b1, 0.0f, 0.0f);
        c2[j] = _mm_setr_ps(l.b2, r.b2, 0.0f, 0.0f);
        d1[j] = _mm_setr_ps(l.a1, r.a1, 0.0f, 0.0f);
        d2[j] = _mm_setr_ps(l.a2, r.a2, 0.0f, 0.0f);
        in1[j] = _mm_setr_ps(l.x1, r.x1, 0.0f, 0.0f);
        in2[j] = _mm_setr_ps(l.x2, r.x2, 0.0f, 0.0f);
        out1[j] = _mm_setr_ps(l.y1, r.y1, 0.0f, 0.0f);
        out2[j] = _mm_setr_ps(l.y2, r.y2, 0.0f, 0.0f);
    }
    const __m128 gain = _mm_setr_ps(preGain[0], preGain[1], 0.0f, 0.0f);
    const __m128 cubic = _mm_set1_ps(0.01f);
    float* const left = buffer[0];
    float* const right = buffer[1];
    for (int i = 0; i < count; ++i) {
        __m128 x = _mm_mul_ps(_mm_setr_ps(left[i], right[i], 0.0f, 0.0f), gain);
        for (int j = 0; j < N; ++j) {
            // The sums and the cubic are grouped as in the scalar loop. Regrouping them could
            // change the rounding, and the two paths would no longer agree.
            __m128 y = _mm_add_ps(_mm_mul_ps(c0[j], x), _mm_mul_ps(c1[j], in1[j]));
            y = _mm_add_ps(y, _mm_mul_ps(c2[j], in2[j]));
            y = _mm_sub_ps(y, _mm_mul_ps(d1[j], out1[j]));
            y = _mm_sub_ps(y, _mm_mul_ps(d2[j], out2[j]));
            out2[j] = out1[j];
            out1[j] = _mm_sub_ps(y, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(cubic, y), y), y));
            in2[j] = in1[j];
            in1[j] = x;
            x = y;
        }
        left[i] = _mm_cvtss_f32(x);
        right[i] = _mm_cvtss_f32(_mm_shuffle_ps(x, x, 1));
    }
    for (int j = 0; j < N; ++j) {
        // One row per state variable and one column per lane. The alignment is required by
        // _mm_store_ps.
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], in1[j]);
        _mm_store_ps(v[1], in2[j]);
        _mm_store_ps(v[2], out1[j]);
        _mm_store_ps(v[3], out2[j]);
        for (int ch = 0; ch < 2; ++ch) {
            SaturatingSection& s = *list[ch][j];
            s.x1 = v[0][ch]; s.x2 = v[1][ch]; s.y1 = v[2][ch]; s.y2 = v[3][ch];
        }
    }
}

// The sections a mode runs, and the gain before them; 0 when the mode runs none.
int fourStageSections(FourStageFilter& f, SaturatingSection* (&list)[4], float& preGain) {
    preGain = 1.0f;
    switch (f.mode) {
    case 1:
    case 3:
        // The two-section modes take one section from each frequency pair, while the four-section
        // modes run both pairs. The unused list entries are left as the caller set them.
        list[0] = &f.sections[0];
        list[1] = &f.sections[2];
        return 2;
    case 2:
        preGain = f.gain;
        [[fallthrough]];
    case 4:
        for (int j = 0; j < 4; ++j)
            list[j] = &f.sections[j];
        return 4;
    default:
        return 0;
    }
}

template <int C, int N>
void fourStageRun(SaturatingSection* const (&lists)[C][4], float* const (&buffer)[C], int count,
                  const float (&preGain)[C]) {
    // The list is cut down to N entries so that the section count is a compile-time constant in
    // the inner loops. N must not exceed the count reported by fourStageSections, as later entries
    // may be null.
    SaturatingSection* chosen[C][N] = {};
    for (int ch = 0; ch < C; ++ch)
        for (int j = 0; j < N; ++j)
            chosen[ch][j] = lists[ch][j];
    fourStageRunSections(chosen, buffer, count, preGain);
}

void fourStageLimit(FourStageFilter& f, float* buffer, int count) {
    if (f.limiterOn && count > 0 && f.limiter.active)
        f.limiter.limitPositive(buffer, count);
}

} // namespace

// The closing order matters: setting the rate leaves the sections silent, and the final set gives
// them working coefficients in mode 2.
FourStageFilter::FourStageFilter() : gain(1.0f), limiterOn(0), mode(0) {
    for (SaturatingSection& s : sections) {
        s.setSampleRate(44100.0f);
        s.design(0, 10000.0f, 0.5f, 0.0f);
    }
    limiter.init();
    setSampleRate(44100.0f);
    set(2, 10000.0f, 0.5f, 0.0f, 0.0f);
}

// The cutoff is not stored in the filter, so the sections cannot be redesigned from here; the
// caller has to follow with set.
void FourStageFilter::setSampleRate(float rate) {
    for (SaturatingSection& s : sections)
        s.setSampleRate(rate);
}

void FourStageFilter::set(int32_t newMode, float cutoffHz, float resonance, float drive, float shape) {
    float f;
    // The two lines meet at 150 Hz. Below it 100 Hz becomes 110 and 0 becomes 30; above it 9575
    // Hz, halfway up the range, becomes 3150.
    if (cutoffHz < 150.0f)
        f = 150.0f - 0.8f * (150.0f - cutoffHz);
    else
        f = 150.0f + (std::min(cutoffHz, 19000.0f) - 150.0f) / 18850.0f * 6000.0f;
    const float r = std::min(resonance, 0.95f);
    // More resonance means less gain into the chain: 0.5 gives 0.8875 and the cap of 0.95 gives
    // about 0.228.
    gain = (1.0f - r * r * r) * 0.9f + 0.1f;
    mode = newMode;
    const int highPass = (newMode == 3 || newMode == 4) ? 1 : 0;
    const float r1 = 0.9f * resonance;
    sections[0].design(highPass, f, r1, shape);
    sections[1].design(highPass, f, r1, shape);
    // The second pair lies one octave into the stopband, above f for a low-pass and below it for a
    // high-pass.
    const float f2 = highPass ? f * 0.5f : f * 2.0f;
    // r2 climbs quickly and then flattens below 0.7: resonance 0.5 gives r1 = 0.45 and r2 of about
    // 0.488, and resonance 1 gives 0.9 and 0.693.
    const float r2 = 0.7f * (1.0f - (1.0f - r1) * (1.0f - r1));
    sections[2].design(highPass, f2, r2, shape);
    sections[3].design(highPass, f2, r2, shape);

    limiter.setThreshold(1.0f - drive);
    limiter.setDrive(2.0f * drive);
    limiter.setKnee(1.0f - drive);
    limiter.setMix(1.0f);
    limiterOn = drive < 0.01f ? 0 : 1;
}

void FourStageFilter::process(float* buffer, int count) {
    if (mode == 0)
        return;
    fourStageLimit(*this, buffer, count);
    SaturatingSection* lists[1][4] = {};
    float preGain[1];
    float* const buffers[1] = {buffer};
    const int n = fourStageSections(*this, lists[0], preGain[0]);
    if (n == 2)
        fourStageRun<1, 2>(lists, buffers, count, preGain);
    else if (n == 4)
        fourStageRun<1, 4>(lists, buffers, count, preGain);
}

void FourStageFilter::processPair(FourStageFilter& left, FourStageFilter& right, float* leftBuffer,
                                  float* rightBuffer, int count) {
    SaturatingSection* lists[2][4] = {};
    float preGain[2];
    const int n = fourStageSections(left, lists[0], preGain[0]);
    // Modes 2 and 4 can be paired, as can 1 and 3, since only the count has to agree and each
    // channel has its own pre-gain. This test must precede the limiting below, because process
    // limits by itself and the signal would otherwise be limited twice.
    if (left.mode == 0 || right.mode == 0 || fourStageSections(right, lists[1], preGain[1]) != n) {
        left.process(leftBuffer, count);
        right.process(rightBuffer, count);
        return;
    }
    fourStageLimit(left, leftBuffer, count);
    fourStageLimit(right, rightBuffer, count);
    float* const buffers[2] = {leftBuffer, rightBuffer};
    if (n == 2)
        fourStageRun<2, 2>(lists, buffers, count, preGain);
    else if (n == 4)
        fourStageRun<2, 4>(lists, buffers, count, preGain);
}
