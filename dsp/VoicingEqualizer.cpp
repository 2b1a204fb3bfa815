/*
 * Applies tone filters and gains before and after another processing step, chosen by two voicing
 * numbers and two tilt numbers. configure turns the selections into coefficients for channel 0,
 * copies them to channel 1 and multiplies up the two gains; processPre and processPost then run
 * one channel's block through them. Each table row holds an a side and a b side with reciprocal
 * gains and shelf ratios and opposite peaks, so equal selections cancel and their filters are
 * skipped. Filter history is kept per channel and survives configure; clear resets it.
 */
#include "VoicingEqualizer.h"

#include <initializer_list>

namespace {

enum VoicingShelfKind { kVoicingFlat, kVoicingHighShelf, kVoicingLowShelf };

struct VoicingSide {
    // When set, the zeros in the peak fields are placeholders that never reach setPeak.
    bool peakFlat;
    float peakDb, peakHz, peakQ;
    VoicingShelfKind shelf;
    float shelfHz, shelfRatio;
    float pre, post; // gain factors
};

struct VoicingKind {
    VoicingSide a;
    VoicingSide b;
};

// Keep the two sides of a row inverse when editing: processPost skips the filters for equal
// selections, while configure still multiplies in both sides' gains. In the last row 1.4 and 1 /
// 1.8 face 1 / 1.4 and 1.8, so both products are 1.
const VoicingKind kVoicings[8] = {
    {{false, -2.5f, 900, 0.7f, kVoicingHighShelf, 2000, 1.3335215f, 1, 1},
     {false, 2.5f, 900, 0.7f, kVoicingHighShelf, 2000, 0.7498942f, 1, 1}},
    {{false, -2.5f, 800, 0.6f, kVoicingHighShelf, 2500, 1.2589254f, 1, 0.85f},
     {false, 2.5f, 800, 0.6f, kVoicingHighShelf, 2500, 0.7943282f, 1, 1 / 0.85f}},
    {{true, 0, 0, 0, kVoicingHighShelf, 2200, 0.70794576f, 0.9f, 1 / 0.9f},
     {true, 0, 0, 0, kVoicingHighShelf, 2200, 1.4125376f, 1 / 0.9f, 0.9f}},
    {{false, 2.5f, 900, 0.7f, kVoicingLowShelf, 140, 0.7498942f, 1.4f, 1 / 1.4f},
     {false, -2.5f, 900, 0.7f, kVoicingLowShelf, 140, 1.3335215f, 1 / 1.4f, 1.4f}},
    {{false, 1.5f, 900, 0.7f, kVoicingHighShelf, 2200, 0.56234133f, 0.8f, 1 / 0.8f},
     {false, -1.5f, 900, 0.7f, kVoicingHighShelf, 2200, 1.7782794f, 1 / 0.8f, 0.8f}},
    {{false, -1.5f, 900, 0.7f, kVoicingHighShelf, 2000, 1.3335215f, 1.4f, 1 / 1.4f},
     {false, 1.5f, 900, 0.7f, kVoicingHighShelf, 2000, 0.7498942f, 1 / 1.4f, 1.4f}},
    {{true, 0, 0, 0, kVoicingFlat, 0, 1, 1, 1},
     {true, 0, 0, 0, kVoicingFlat, 0, 1, 1, 1}},
    {{false, -2.5f, 3000, 0.4f, kVoicingLowShelf, 140, 1.3335215f, 1.4f, 1 / 1.8f},
     {false, 2.5f, 3000, 0.4f, kVoicingLowShelf, 140, 0.7498942f, 1 / 1.4f, 1.8f}},
};

struct TiltSide {
    float preHz, preRatio;   // preHz 0: flat
    float postHz, postRatio; // postHz 0: flat
    float pre, post;
};

struct TiltKind {
    TiltSide a;
    TiltSide b;
};

// Row 0 is flat with unit gains, so choosing it for one side leaves just the other side's tilt.
const TiltKind kTilts[4] = {
    {{0, 1, 0, 1, 1, 1}, {0, 1, 0, 1, 1, 1}},
    {{1200, 0.63095737f, 0, 1, 0.7f, 1.1f}, {1200, 1.5848932f, 0, 1, 1 / 0.7f, 1 / 1.1f}},
    {{1200, 1.5848932f, 1200, 1.1220185f, 1, 1}, {1200, 0.63095737f, 1200, 0.8912509f, 1, 1}},
    {{1100, 0.5011872f, 1100, 1.4125376f, 2, 0.75f}, {1100, 1.9952624f, 1100, 0.70794576f, 0.5f, 1 / 0.75f}},
};

void voicingFlat(Biquad& b)
{
    b.b0 = 1.0f;
    b.b1 = b.b2 = b.a1 = b.a2 = 0.0f;
}

void voicingFlat(FirstOrder& f)
{
    f.b0 = 1.0f;
    f.b1 = f.a1 = 0.0f;
}

void voicingApply(const VoicingSide& side, Biquad& peak, FirstOrder& shelf, float& pre, float& post)
{
    // Flat parts are written out too, as the filter would otherwise keep the previous selection's
    // coefficients.
    if (side.peakFlat)
        voicingFlat(peak);
    else
        peak.setPeak(side.peakDb, side.peakHz, side.peakQ);
    if (side.shelf == kVoicingHighShelf)
        shelf.setHighShelf(side.shelfHz, side.shelfRatio);
    else if (side.shelf == kVoicingLowShelf)
        shelf.setLowShelf(side.shelfHz, side.shelfRatio);
    else
        voicingFlat(shelf);
    // Multiplied rather than assigned, because up to four sides contribute to the same two gains.
    pre *= side.pre;
    post *= side.post;
}

void tiltApply(const TiltSide& side, FirstOrder& preTilt, FirstOrder& postTilt, float& pre, float& post)
{
    if (side.preHz > 0)
        preTilt.setHighShelf(side.preHz, side.preRatio);
    else
        voicingFlat(preTilt);
    if (side.postHz > 0)
        postTilt.setHighShelf(side.postHz, side.postRatio);
    else
        voicingFlat(postTilt);
    pre *= side.pre;
    post *= side.post;
}

void voicingCopyCoefficients(const FirstOrder& from, FirstOrder& to)
{
    // Past samples are left out on purpose of the copy: each channel has its own signal history.
    // The sample rate goes along, which is how channel 1 receives it.
    to.sampleRate = from.sampleRate;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}

void voicingCopyCoefficients(const Biquad& from, Biquad& to)
{
    to.sampleRate = from.sampleRate;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

void voicingClearState(FirstOrder& f)
{
    f.x1 = f.y1 = 0.0f;
}

void voicingClearState(Biquad& b)
{
    b.x1 = b.x2 = b.y1 = b.y2 = 0.0f;
}

} // namespace

void VoicingEqualizer::clear()
{
    // Clears past samples only; coefficients, gains and selections stay.
    for (int ch = 0; ch < 2; ++ch) {
        voicingClearState(peakA[ch]);
        voicingClearState(peakB[ch]);
        for (FirstOrder* f : {&shelfA[ch], &shelfB[ch], &preTiltA[ch], &postTiltA[ch], &preTiltB[ch], &postTiltB[ch]})
            voicingClearState(*f);
    }
}

void VoicingEqualizer::setSampleRate(float fs)
{
    // Only channel 0 is set, and existing coefficients stay as they are until configure recomputes
    // them and copies everything to channel 1.
    peakA[0].sampleRate = peakB[0].sampleRate = fs;
    for (FirstOrder* f : {&shelfA[0], &shelfB[0], &preTiltA[0], &postTiltA[0], &preTiltB[0], &postTiltB[0]})
        f->sampleRate = fs;
}

void VoicingEqualizer::configure()
{
    // Without this reset the factors would pile up over repeated calls: 0.8 would become 0.64 the
    // second time.
    preGain = 1.0f;
    postGain = 1.0f;
    // An index outside the table adds no gain and leaves that side's filters at their earlier
    // coefficients.
    if (voicingA >= 0 && voicingA < 8)
        voicingApply(kVoicings[voicingA].a, peakA[0], shelfA[0], preGain, postGain);
    if (voicingB >= 0 && voicingB < 8)
        voicingApply(kVoicings[voicingB].b, peakB[0], shelfB[0], preGain, postGain);
    if (tiltA >= 0 && tiltA < 4)
        tiltApply(kTilts[tiltA].a, preTiltA[0], postTiltA[0], preGain, postGain);
    if (tiltB >= 0 && tiltB < 4)
        tiltApply(kTilts[tiltB].b, preTiltB[0], postTiltB[0], preGain, postGain);
    // Has to follow all the designs above, which write to channel 0 alone.
    voicingCopyCoefficients(peakA[0], peakA[1]);
    voicingCopyCoefficients(peakB[0], peakB[1]);
    voicingCopyCoefficients(shelfA[0], shelfA[1]);
    voicingCopyCoefficients(shelfB[0], shelfB[1]);
    voicingCopyCoefficients(preTiltA[0], preTiltA[1]);
    voicingCopyCoefficients(postTiltA[0], postTiltA[1]);
    voicingCopyCoefficients(preTiltB[0], preTiltB[1]);
    voicingCopyCoefficients(postTiltB[0], postTiltB[1]);
}

void VoicingEqualizer::processPre(int32_t channel, SignalBlock& block)
{
    if (channel < 0 || channel > 1)
        return;
    // A zero level would divide by zero: the block then goes silent.
    blockScale(block.data, level != 0.0f ? preGain / level : 0.0f);
    // Equal tilts would undo each other. While skipped, these filters keep their old past samples
    // and resume from them.
    if (tiltB != tiltA) {
        preTiltB[channel].processInPlace(block.data);
        preTiltA[channel].processInPlace(block.data);
    }
}

void VoicingEqualizer::processPost(int32_t channel, SignalBlock& block)
{
    if (channel < 0 || channel > 1)
        return;
    if (tiltB != tiltA) {
        postTiltB[channel].processInPlace(block.data);
        postTiltA[channel].processInPlace(block.data);
    }
    if (voicingB != voicingA) {
        // The B side runs together with the A side, its inverse row: voicing A 0 with B 6 leaves
        // just the filters of row 0, as row 6 is flat.
        shelfB[channel].processInPlace(block.data);
        shelfA[channel].processInPlace(block.data);
        peakB[channel].processInPlace(block.data);
        peakA[channel].processInPlace(block.data);
    }
    // Multiplying by level undoes the division in processPre: with level 0.5 the block is doubled
    // there and halved here. A zero level silences the block here as well.
    blockScale(block.data, postGain * level);
}
