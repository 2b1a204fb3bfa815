/*
 * Draws a stack of curves from one shared set of samples, each shifted, stretched and dimmed by
 * its distance from the front. Samples arrive through fetchWaveform or setWaveform, and the
 * picture values through setPictureValue. draw measures the peak first, then tracePoint turns each
 * sample index into a position from that peak, the values and the random voice tables. Because
 * peak_ is refreshed only in draw, tracePoint called between new samples and the next draw still
 * scales by the old peak.
 */
#include "UnisonView.h"

#include "DrawContext.h"
#include "RandomNumbers.h"
#include "SynthEngine.h"
#include "UnisonPage.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUnisonInsetLeft = 20, kUnisonInsetTop = 15, kUnisonInsetRight = 10, kUnisonInsetBottom = 20;
constexpr int kUnisonWaveformKind = 2;
constexpr float kUnisonLeastPeak = 0.01f;
constexpr double kUnisonTwoPi = 6.283185307179586;

std::uint8_t unisonScaled(std::uint8_t channel, double factor)
{
    return static_cast<std::uint8_t>(static_cast<int>(channel * factor));
}

} // namespace

UnisonView::UnisonView(const kit::Rect& size, UnisonPage* page, const kit::Color& colour, std::int32_t tag)
    : kit::Control(size, nullptr, tag, nullptr), page_(page), colour_(colour)
{
    // At least one point, because tracePoint divides by the count. A view 200 wide gets 180 points
    // in a buffer of 540 floats, and the other methods recover the 180 as size / 3.
    const int n = std::max(1, static_cast<int>(size.width()) - 20);
    points_.assign(static_cast<size_t>(n) * 3, 0.0f);
    // The order of the draws matters: phase then rate for each voice, the sign last. Another order
    // gives a different picture for the same seed.
    for (int v = 0; v < kVoices; ++v) {
        phases_[v] = 0.1f + 0.3f * randomUnipolar();
        rates_[v] = 3.0f + 10.0f * randomUnipolar();
    }
    sign_ = randomUnipolar() < 0.5f ? -1.0f : 1.0f;
    setMouseEnabled(false);
}

void UnisonView::setPictureValue(int which, float value)
{
    if (which >= 0 && which < kValueCount)
        values_[which] = value;
}

float UnisonView::pictureValue(int which) const { return which >= 0 && which < kValueCount ? values_[which] : 0.0f; }

void UnisonView::fetchWaveform()
{
    const int n = static_cast<int>(points_.size() / 3);
    auto* synth = page_ ? dynamic_cast<SynthEngine*>(page_->engine()) : nullptr;
    if (!synth) {
        std::fill(points_.begin(), points_.begin() + n, 0.0f);
        return;
    }
    synth->renderLayerWaveform(1.0f, page_->layer(), n, points_.data(), kUnisonWaveformKind, -1.0f, nullptr, nullptr,
                               nullptr, 0);
}

void UnisonView::setWaveform(const float* samples, int count)
{
    const int n = static_cast<int>(points_.size() / 3);
    for (int i = 0; i < n; ++i)
        points_[i] = samples && i < count ? samples[i] : 0.0f;
}

// The products are truncated: a channel of 201 becomes 80 on trace 0 (factor 0.4) and 170 on trace
// 9 (factor 0.85). Alpha stays as it is.
kit::Color UnisonView::traceColour(int n) const
{
    if (n >= kTraces - 1)
        return colour_;
    // Trace 0 is the dimmest; each trace nearer the front is 0.05 brighter.
    const double factor = 1.0 - (0.6 - 0.05 * n);
    return kit::Color(unisonScaled(colour_.red, factor), unisonScaled(colour_.green, factor),
                      unisonScaled(colour_.blue, factor), colour_.alpha);
}

kit::Rect UnisonView::clipRect() const
{
    const kit::Rect& r = getViewSize();
    return kit::Rect(r.left + kUnisonInsetLeft, r.top + kUnisonInsetTop, r.right - kUnisonInsetRight,
                     r.bottom - kUnisonInsetBottom);
}

kit::Point UnisonView::tracePoint(int n, int i) const
{
    const kit::Rect& r = getViewSize();
    const kit::Rect inner = clipRect();
    const int count = static_cast<int>(points_.size() / 3);
    const int behind = kTraces - 1 - n;  // 0 for the front trace
    // The front trace, n = 10, wraps to voice 0 like the farthest one, but its offset and wobble
    // are both zero, so it shows nothing of that voice.
    const int voice = n % kVoices;
    const float depth = values_[kDepth], detune = values_[kDetune], spread = values_[kSpread];
    // The five steps give ratios 0.25, 0.5, 1, 2 and 4. With depth and detune at 1 the spacing is
    // 3 pixels per point, so step 4 makes it 12 on the rear traces while the front keeps 3.
    const int step = std::clamp(parameterValueToIndex(values_[kOctave]), 0, 4);
    const double ratio = std::ldexp(1.0, step - 2);
    double dx = depth * detune + 2.0;
    if (behind > 0)
        dx *= ratio;
    // Spread pushes the traces apart sideways; each voice starts at its own phase.
    const double offset = behind > 0 ? -40.0 * phases_[voice] - 8.0 * behind * spread : 0.0;
    const double height = r.height();
    const double centre = r.top + 20 + height / 2 - 15.0 * behind * depth;
    const double amplitude = height * 0.25 * (1.0 - 0.3 * detune * behind / 10.0);
    const double sample = i >= 0 && i < count ? points_[i] / peak_ : 0.0;
    // Rates run from 3 to 13, so the slow wave makes about 1 to 4.3 turns over the whole trace.
    const double phase = static_cast<double>(i) / count * rates_[voice] / 3.0 + phases_[voice];
    const double wobble = behind > 0 ? sign_ * (6.0 * values_[kDrift] * std::sin(kUnisonTwoPi * phase) +
                                                3.0 * values_[kAnalog] * std::sin(0.37 * i * rates_[voice]))
                                     : 0.0;
    return kit::Point(inner.left + offset + i * dx, centre - sample * amplitude + wobble);
}

void UnisonView::draw(kit::DrawContext* context)
{
    if (!context)
        return;
    if (page_ && page_->takePictureDirty())
        fetchWaveform();
    const int n = static_cast<int>(points_.size() / 3);
    // The floor keeps tracePoint's division away from zero: silence stays flat, and a signal
    // peaking at 0.005 reaches only half the full swing.
    float peak = kUnisonLeastPeak;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(points_[i]));
    peak_ = peak;

    const kit::Rect savedClip = context->getClipRect();
    const bool savedAntialias = context->getAntialias();
    const kit::Color savedFrame = context->getFrameColor();
    const double savedWidth = context->getLineWidth();
    context->setClipRect(clipRect().intersection(savedClip));
    context->setAntialias(true);
    context->setLineWidth(1.0);

    // Only the stretch of a trace inside the clip (and one point beyond each side) is
    // stroked: the traces run well past it, and every point costs the stroke.
    const kit::Rect inner = clipRect();
    std::vector<kit::Point> line;
    line.reserve(static_cast<size_t>(n));
    int drawn = 0;
    for (int t = 0; t < kTraces; ++t) {
        const kit::Color c = traceColour(t);
        // Scaling leaves a colour unchanged only when red, green and blue are all 0, so a black
        // picture colour draws just the front trace.
        if (t < kTraces - 1 && c == colour_)
            continue;
        line.clear();
        kit::Point before;
        bool haveBefore = false;
        for (int i = 0; i < n; ++i) {
            const kit::Point p = tracePoint(t, i);
            // This skip and the break below rely on x rising with i, which holds while depth times
            // detune stays above -2.
            if (p.x < inner.left) {
                before = p;
                haveBefore = true;
                continue;
            }
            if (line.empty() && haveBefore)
                line.push_back(before);
            line.push_back(p);
            if (p.x > inner.right)
                break;
        }
        context->setFrameColor(c);
        context->drawPolygon(line, kit::DrawStyle::Stroked, false);
        ++drawn;
    }
    lastTraces_ = drawn;

    context->setLineWidth(savedWidth);
    context->setFrameColor(savedFrame);
    context->setAntialias(savedAntialias);
    context->setClipRect(savedClip);
    setDirty(false);
}
