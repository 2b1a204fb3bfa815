/*
 * Draws a layer's waveform outline with the grains of its sounding voices as vertical lines on
 * top. Each draw fetches the outline again if the pane calls it stale, scales it to its peak and,
 * with granular on, copies the engine's voice records and matches them to the tracked voices. The
 * grain pictures kept in those voices supply the positions, while the values set through
 * setSlotValue shape the colour and length of the lines. draw must set peak_ before drawOutline,
 * which divides by it.
 */
#include "GranularDisplay.h"

#include "DrawContext.h"
#include "GranularPane.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const kit::Color kGranularOutlineColour(0x9e, 0xa0, 0xa4, 0xff);
const kit::Color kGranularGrainColour(0x5e, 0xb6, 0xff, 0xa0);
constexpr std::uint8_t kGranularMarkedAlpha = 0xdc;
constexpr float kGranularLeastPeak = 0.01f;
constexpr int kGranularFirstPalette = 18;

} // namespace

// Added to the layer's base to give the tags, in the order of the value slots. With a base of
// 1000, slot 2 answers to tag 1155. The order must stay in step with the slot names that index
// values_.
const std::int32_t GranularDisplay::kSlotOffsets[kValueSlots] = {151, 150, 155, 156, 153, 152, 157, 154};

GranularDisplay::GranularDisplay(const kit::Rect& size, GranularPane* pane, std::int32_t layerBase)
    : kit::Control(size, nullptr, layerBase, nullptr), pane_(pane)
{
    for (int s = 0; s < kValueSlots; ++s)
        tags_[s] = layerBase + kSlotOffsets[s];
}

int GranularDisplay::slotOfTag(std::int32_t tag) const
{
    for (int s = 0; s < kValueSlots; ++s)
        if (tags_[s] == tag)
            return s;
    return -1;
}

void GranularDisplay::setSlotValue(int slot, float value)
{
    // Other slots are ignored, so the -1 that slotOfTag gives for an unknown tag can be passed in
    // directly.
    if (slot >= 0 && slot < kValueSlots)
        values_[slot] = value;
}

int GranularDisplay::trackedCount() const
{
    int n = 0;
    for (const TrackedVoice& t : tracked_)
        n += t.id >= 0 ? 1 : 0;
    return n;
}

void GranularDisplay::fetchOutline()
{
    // What the engine leaves unwritten (no sample, a short one) draws as silence.
    std::fill(std::begin(minima_), std::end(minima_), 0.0f);
    std::fill(std::begin(maxima_), std::end(maxima_), 0.0f);
    SynthEngine* engine = pane_ ? pane_->synthEngine() : nullptr;
    int type = 0;
    if (engine) {
        std::vector<float> samples(kOutlinePoints, 0.0f);
        // The sound source's whole sample as minima and maxima; a synth waveform
        // comes back as its samples in both.
        type = engine->renderLayerWaveform(1.0f, pane_->layerIndex(), kOutlinePoints, samples.data(), -1, -1.0f,
                                           minima_, maxima_, nullptr, 1);
        // With minimum and maximum equal, no two neighbouring columns overlap, so drawOutline
        // joins the samples into a line.
        if (type != kSoundSourceType)
            for (int i = 0; i < kOutlinePoints; ++i)
                minima_[i] = maxima_[i] = samples[i];
        // The negated comparison also catches NaN, which fails every ordering test. One bad bucket
        // would otherwise spoil the peak and with it the scale of the whole outline.
        for (int i = 0; i < kOutlinePoints; ++i)
            if (!(minima_[i] <= maxima_[i]) || !std::isfinite(minima_[i]) || !std::isfinite(maxima_[i]))
                minima_[i] = maxima_[i] = 0.0f;  // an empty bucket
    }
    ++fetches_;
    // The pane is told even when there was no engine to ask; the type is then 0 and the outline is
    // flat.
    if (pane_)
        pane_->outlineFetched(type);
}

// Zero lies at half height and the peak reaches 80 percent of the way to the edge. With half = 50,
// a value equal to the peak is drawn 40 above the middle, 10 below the top.
double GranularDisplay::valueY(float v, double top, int half) const
{
    return top + half - v * 0.8 * half / peak_;
}

// Columns whose range overlaps the next one's are drawn as vertical lines from minimum to maximum.
// Where the ranges do not meet, the minima are gathered in pending and drawn as one connected
// line, so that steep or thin parts show no gaps.
void GranularDisplay::drawOutline(kit::DrawContext* context, bool reversed)
{
    const kit::Rect& r = getViewSize();
    const int half = static_cast<int>(r.height() / 2);
    const int width = static_cast<int>(r.width());
    auto at = [&](const float* values, int index) {
        // Columns are counted from the view's width, so an index can fall outside the outline;
        // such a column reads as zero.
        return index >= 0 && index < kOutlinePoints + 20 ? values[index] : 0.0f;
    };
    // Reversed, the columns are read from the right: at a width of 400, column 0 reads 399, its
    // next is 398 and its previous 400.
    auto indexOf = [&](int j) { return reversed ? width - 1 - j : j; };
    auto nextOf = [&](int j) { return reversed ? width - 2 - j : j + 1; };
    auto previousOf = [&](int j) { return reversed ? width - j : j - 1; };

    context->setFrameColor(kGranularOutlineColour);
    context->setLineWidth(2.0);
    std::vector<kit::Point> pending;
    pending.reserve(2 * kColumns + 2);
    auto flush = [&] {
        if (pending.size() >= 2)
            context->drawPolygon(pending, kit::DrawStyle::Stroked, false);
        pending.clear();
    };
    bool previousOverlapped = false;
    for (int j = 0; j < kColumns; ++j) {
        const double x = r.left + kLeftMargin + j + 1;
        const int i = indexOf(j), next = nextOf(j), previous = previousOf(j);
        const float low = at(minima_, i), high = at(maxima_, i);
        // The last column has no next one to join, so it is treated as overlapping, which also
        // ends a line still being gathered.
        const bool last = j == kColumns - 1;
        const bool overlaps = last || (at(maxima_, next) > low && high > at(minima_, next));
        if (overlaps) {
            if (!previousOverlapped || j == 0) {
                // Ends the gathered line at this column, so that it meets the vertical stroke. In
                // column 0 this is a single point, which flush drops.
                pending.push_back(kit::Point(x, valueY(low, r.top, half)));
                flush();
            }
            const double y0 = valueY(low, r.top, half);
            double y1 = valueY(high, r.top, half);
            if (std::trunc(y1) == std::trunc(y0))
                y1 = y0 + 1;  // a column of one value still shows
            context->drawLine(kit::Point(x, y0), kit::Point(x, y1));
        } else {
            // A new line starts back at the previous column, so that it joins the vertical stroke
            // just drawn there.
            if (previousOverlapped)
                pending.push_back(kit::Point(x - 1, valueY(previous < 0 ? 0.0f : at(minima_, previous), r.top, half)));
            pending.push_back(kit::Point(x + 1, valueY(at(minima_, next), r.top, half)));
        }
        previousOverlapped = overlaps;
    }
    flush();
}

// False means there was no engine or no copy of the voices could be had. The tracked voices then
// stay as they were, and drawGrains shows their last pictures.
bool GranularDisplay::updateVoices(int layerType)
{
    SynthEngine* engine = pane_ ? pane_->synthEngine() : nullptr;
    if (!engine)
        return false;
    const int filled = engine->collectGrainVoices(listing_, kTrackedVoices, pane_->layerIndex());
    if (filled < 0)
        return false;
    trackVoices(listing_, kTrackedVoices, layerType);
    return true;
}

void GranularDisplay::trackVoices(const GrainVoiceRecord* records, int count, int layerType)
{
    const bool sample = layerType == kSoundSourceType;
    auto take = [&](TrackedVoice& t, const GrainVoiceRecord& r) {
        t.id = r.id;
        t.index = r.index;
        t.note = r.note;
        t.state = sample ? r.sampleState : r.oscillatorState;
        // An oscillator layer has one picture, so it fills both places and the choice made in
        // drawGrains has no effect on it.
        t.set = sample ? r.sampleSet : r.oscillatorState;
    };
    // 1. Each tracked voice follows its first listed record, or is freed.
    for (TrackedVoice& t : tracked_) {
        if (t.id < 0)
            continue;
        const GrainVoiceRecord* found = nullptr;
        for (int i = 0; i < count && !found; ++i)
            if (records[i].id == t.id && records[i].index >= t.index)
                found = &records[i];
        if (found) {
            take(t, *found);
        } else {
            t = TrackedVoice();
        }
    }
    // 2. Listed voices not tracked yet take the first free slot, or are dropped.
    for (int i = 0; i < count; ++i) {
        const GrainVoiceRecord& r = records[i];
        if (r.id < 0)
            continue;
        // Checked against the slots as they are now, so an id listed twice takes one slot.
        bool known = false;
        for (const TrackedVoice& t : tracked_)
            known = known || t.id == r.id;
        if (known)
            continue;
        // A sound-source layer's voice is tracked once it has its sample voice.
        if (sample && !r.sampleState.active && !r.sampleSet.active)
            continue;
        for (TrackedVoice& t : tracked_)
            if (t.id < 0) {
                take(t, r);
                break;
            }
    }
}

kit::Color GranularDisplay::grainColour(int k) const
{
    kit::Color c = kGranularGrainColour;
    if (values_[kGrains] > 0.0f) {
        // A higher value marks grains more often: 0.5 gives 15 - 6 = 9, so grains 0, 9, 18 and so
        // on take the palette colour, and 1.0 marks every second one.
        const int n = std::clamp(15 - static_cast<int>(std::floor(13.0f * values_[kGrains])), 2, 15);
        if (k % n == 0) {
            getPaletteColor(static_cast<std::int32_t>(std::floor(11.0f * values_[kInterval])) + kGranularFirstPalette,
                            c);
            c.alpha = kGranularMarkedAlpha;
        }
    }
    // The factor depends on the grain's number, so a grain keeps its shade from frame to frame.
    // For grain 20, 140 % 99 = 41; at a detune value of 0.5 the fade is 0.795, and a red of 94
    // becomes 74. Blue is left alone, so faded grains look bluer.
    const float fade = 1.0f - values_[kDetune] * (static_cast<float>((7 * k) % 99) / 100.0f);
    c.red = static_cast<std::uint8_t>(std::clamp(static_cast<int>(c.red * fade), 0, 255));
    c.green = static_cast<std::uint8_t>(std::clamp(static_cast<int>(c.green * fade), 0, 255));
    return c;
}

double GranularDisplay::grainX(float position) const
{
    return getViewSize().left + kLeftMargin + static_cast<int>(position * kOutlinePoints);
}

// The result is the inset from the top and from the bottom, not the length drawn. Grain 0 at a
// height of 200 and full spread gives 200 * 0.23 * 0.33 / 2, cut to 7. At zero spread the lines
// fill the whole height.
double GranularDisplay::grainHalfLength(int k) const
{
    const double length =
        getViewSize().height() * (((186 * k + 23) % 100) / 100.0) * 0.33 * values_[kSpread];
    return static_cast<int>(length / 2);
}

void GranularDisplay::drawGrains(kit::DrawContext* context, int layerType)
{
    (void)layerType;
    const kit::Rect& r = getViewSize();
    const bool fromSet = pane_ && pane_->v1On();
    context->setLineWidth(1.0);
    for (const TrackedVoice& t : tracked_) {
        if (t.id < 0 || !t.state.active)
            continue;
        const GrainPicture& grains = fromSet ? t.set : t.state;
        for (int k = 0; k < GrainPicture::kGrains; ++k) {
            const float q = grains.position[k];
            // Skips idle grains and positions outside 0 to 1; writing the test as !(q < 1) rejects
            // NaN too.
            if (grains.idle[k] != 0 || !(q < 1.0f) || q < 0.0f)
                continue;
            const double x = grainX(q);
            const double half = grainHalfLength(k);
            context->setFrameColor(grainColour(k));
            context->drawLine(kit::Point(x, r.top + half), kit::Point(x, r.bottom - half));
            ++grainsDrawn_;
        }
    }
}

void GranularDisplay::draw(kit::DrawContext* context)
{
    if (!context)
        return;
    if (pane_ && pane_->outlineStale())
        fetchOutline();
    const int type = pane_ ? pane_->oscillatorType() : 0;
    SynthEngine* engine = pane_ ? pane_->synthEngine() : nullptr;
    reversed_ = type == kSoundSourceType && engine && pane_->reverseOn();

    // The floor keeps valueY from dividing by zero on silence, and keeps very quiet samples from
    // being blown up to full height.
    float peak = kGranularLeastPeak;
    for (int i = 0; i < kOutlinePoints; ++i)
        peak = std::max(peak, std::max(std::fabs(minima_[i]), std::fabs(maxima_[i])));
    peak_ = peak;

    // The context is shared with other views, so what is changed here is saved first and put back
    // at the end. The clip is narrowed to this view but not widened beyond the caller's.
    const bool savedAntialias = context->getAntialias();
    const kit::Color savedFrame = context->getFrameColor();
    const double savedWidth = context->getLineWidth();
    const kit::Rect savedClip = context->getClipRect();
    context->setClipRect(getViewSize().intersection(savedClip));
    context->setAntialias(false);

    drawOutline(context, reversed_);
    grainsDrawn_ = 0;
    copyBusy_ = false;
    if (pane_ && pane_->granularOn()) {
        // The grains are drawn whether or not the copy succeeded, so a busy engine does not make
        // them flicker.
        copyBusy_ = !updateVoices(type);
        drawGrains(context, type);
    }

    context->setClipRect(savedClip);
    context->setLineWidth(savedWidth);
    context->setFrameColor(savedFrame);
    context->setAntialias(savedAntialias);
    setDirty(false);
}
