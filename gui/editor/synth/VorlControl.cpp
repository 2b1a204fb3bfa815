/*
 * Turns mouse drags on a round pad into radius and angle values, and moves the handle on after a
 * release. A drag converts the mouse point to polar form, stores it, sends the pair if it changed
 * and measures the speed. The release hands position and speed to the current motion source, whose
 * steps idleTick then feeds through the same setters and sendValues. What was last sent decides
 * what counts as changed. A motion source keeps a position of its own, so it has to be started
 * before its steps follow the handle.
 */
#include "VorlControl.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "SenderControls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kVorlTwoPi = 6.283185307179586;

// Points come into being by being written: setting index 2 of a one-entry list makes it three
// long, with the filler at index 1. A negative index does nothing.
template <class T>
void vorlSetAt(std::vector<T>& array, int i, T value, T filler)
{
    if (i < 0)
        return;
    if (static_cast<std::size_t>(i) >= array.size())
        array.resize(static_cast<std::size_t>(i) + 1, filler);
    array[static_cast<std::size_t>(i)] = value;
}

// An index outside the list reads as -1, which lies outside the 0 to 1 range of a position and
// equals the filler of the tag lists.
template <class T>
T vorlGetAt(const std::vector<T>& array, int i)
{
    return i >= 0 && static_cast<std::size_t>(i) < array.size() ? array[static_cast<std::size_t>(i)] : T(-1);
}

} // namespace

std::int32_t VorlSystemRandom::next() { return std::rand(); }

// ---------------------------------------------------------------------------
// Inertia

void VorlMotionSource::begin(float r, float a, float vr, float va)
{
    stepCount = 0;
    radius = r;
    angle = a;
    radialVelocity = vr;
    angularVelocity = va;
}

void VorlInertiaMotion::start(float r, float a, float vr, float va) { begin(r, a, vr, va); }

bool VorlInertiaMotion::step(float& outRadius, float& outAngle)
{
    outRadius = radius;
    outAngle = angle;
    if (enabled == 0 || amount == 0.0f || (radialVelocity == 0.0f && angularVelocity == 0.0f))
        return false;
    stepCount += 1;
    // The speed factor falls with the square root of the step count. With amount 0.5 it is 0.9 at
    // step 1, 0.5 at step 25 and 0 at step 100, and step 101 ends the glide. With amount 1 it
    // stays 1 and the glide does not slow down.
    const float f = 1.0f - (1.0f - amount) * std::sqrt(static_cast<float>(stepCount)) / 5.0f;
    if (f < 0.0f)
        return false;
    const float g = std::min(1.0f, f);
    // One correction by a whole turn is enough, because a drag's angular velocity is clamped to
    // 0.3 and a step is then at most 0.15 of a turn.
    angle += angularVelocity * g * 0.5f;
    if (angle > 1.0f)
        angle -= 1.0f;
    if (angle < 0.0f)
        angle += 1.0f;
    radius += radialVelocity * g * 0.5f;
    if (radius > 1.0f) {
        radius = 1.0f;
        radialVelocity = -radialVelocity;
    } else if (radius < 0.0f) {
        radius = 0.0f;
        radialVelocity = -radialVelocity;
    }
    outRadius = radius;
    outAngle = angle;
    return true;
}

// ---------------------------------------------------------------------------
// Chaos

VorlChaosMotion::VorlChaosMotion(VorlRandom* random) : random_(random) {}

double VorlChaosMotion::randomCoordinate()
{
    const std::int32_t n = random_ ? random_->next() : std::rand();
    return static_cast<double>(n) / 2147483647.0 * 40.0 - 20.0;
}

void VorlChaosMotion::advance()
{
    // The three slopes are taken from the old state before a coordinate changes; a half-updated
    // state would give a different path.
    dx = kSigma * (y - x);
    dy = kRho * x - y - z * x;
    dz = x * y - kBeta * z;
    x += dt * dx;
    y += dt * dy;
    z += dt * dz;
    // A coordinate run away (or not a number at all) starts over at the origin's plane.
    if (!(std::fabs(x) <= kLimit))
        x = 0;
    if (!(std::fabs(y) <= kLimit))
        y = 0;
    if (!(std::fabs(z) <= kLimit))
        z = 0;
}

// Inverse of map for the two coordinates the mapping uses. Each case must name the same axes as
// its partner in map, or the handle would jump when chaos takes over. A radius of 0.75 becomes 10,
// and map turns that back into (10 + 20) / 40 = 0.75.
void VorlChaosMotion::place(float r, float a)
{
    const double R = static_cast<double>(r) * 40.0 - 20.0;
    const double A = static_cast<double>(a) * 40.0 - 20.0;
    const double N = randomCoordinate();
    switch (mapping) {
    case 0: x = R, y = N, z = A; break;
    case 1: x = A, y = N, z = R; break;
    case 2: x = N, y = R, z = A; break;
    case 3: x = N, y = A, z = R; break;
    case 4: x = R, y = A, z = N; break;
    case 5: x = A, y = R, z = N; break;
    default: x = y = z = 0; break;
    }
}

void VorlChaosMotion::map(float& outRadius, float& outAngle) const
{
    double p = 0, q = 0;
    switch (mapping) {
    case 0: p = z, q = x; break;
    case 1: p = x, q = z; break;
    case 2: p = z, q = y; break;
    case 3: p = y, q = z; break;
    case 4: p = y, q = x; break;
    case 5: p = x, q = y; break;
    default: break;
    }
    // The state never leaves +-500, so the folds below take a few turns at most.
    const double c = std::isfinite(q) ? (q + 20.0) / 40.0 : 0.0;
    // The radius is mirrored at 0 and 1, so the path has no jump there. A coordinate of 30 gives c
    // = 1.25 and radius 0.75; one of -30 gives c = -0.25 and radius 0.25.
    double m = std::fabs(c);
    while (m > 2.0)
        m -= 2.0;
    const double r = m > 1.0 ? 2.0 - m : m;
    double a = std::isfinite(p) ? (p + 20.0) / 40.0 : 0.0;
    // A negative c means the path has crossed the centre, so the handle comes out on the opposite
    // side, half a turn away.
    if (c < 0.0)
        a += 0.5;
    while (a > 1.0)
        a -= 1.0;
    while (a < 0.0)
        a += 1.0;
    outRadius = static_cast<float>(r);
    outAngle = static_cast<float>(a);
}

void VorlChaosMotion::randomise()
{
    // Relies on next() being non-negative: a negative remainder would land in the default cases of
    // place and map and lose the position.
    mapping = (random_ ? random_->next() : std::rand()) % 6;
    x = randomCoordinate();
    y = randomCoordinate();
    z = randomCoordinate();
    for (int i = 0; i < 50; ++i)
        advance();
}

void VorlChaosMotion::start(float r, float a, float vr, float va)
{
    begin(r, a, vr, va);
    // This has to come before place, which needs the mapping chosen here. place then overwrites x,
    // y and z, so the path begins at the handle.
    randomise();
    place(r, a);
    // Length of the fling's velocity, with the angular part scaled by the circumference at r. With
    // r 0.5, va 0.1 and vr 0 it is about 0.314, which makes dt about 0.019. A release without
    // speed gives dt 0, and the state stands still.
    const double around = kVorlTwoPi * static_cast<double>(r) * static_cast<double>(va);
    dt = 0.02 * 3.0 * std::sqrt(around * around + static_cast<double>(vr) * static_cast<double>(vr));
}

bool VorlChaosMotion::step(float& outRadius, float& outAngle)
{
    advance();
    map(radius, angle);
    outRadius = radius;
    outAngle = angle;
    return true;
}

// ---------------------------------------------------------------------------
// PolarPointControl

PolarPointControl::PolarPointControl(double x, double y, double width, double height, std::int32_t radiusTag,
                                     std::int32_t angleTag, kit::ControlListener* listener, kit::Bitmap* handle)
    : kit::Control(kit::Rect(x, y, x + width, y + height), listener, -1),
      boxX_(static_cast<std::int32_t>(x)),
      boxY_(static_cast<std::int32_t>(y)),
      boxWidth_(static_cast<std::int32_t>(width)),
      boxHeight_(static_cast<std::int32_t>(height)),
      handle_(handle)
{
    // A handle on the rim still lies inside the control.
    const double half = handle ? handle->getWidth() / 2 : 0;
    // Only the view grows by half a handle on each side. boxX_ to boxHeight_ keep the size asked
    // for, and the pad's geometry is worked out from them.
    setViewSize(kit::Rect(x - half, y - half, x + width + half, y + height + half), false);
    setMouseableArea(getViewSize());
    setAttribute(switchMarkerAttribute, 0, nullptr);
    radii_.push_back(0);
    angles_.push_back(0);
    radiusTags_.push_back(radiusTag);
    angleTags_.push_back(angleTag);
    lastRadii_.push_back(kNeverSent);
    lastAngles_.push_back(kNeverSent);
}

void PolarPointControl::setRadius(int i, float value)
{
    vorlSetAt(radii_, i, value, 0.0f);
    View::setDirty(true);
}

void PolarPointControl::setAngle(int i, float value)
{
    vorlSetAt(angles_, i, value, 0.0f);
    View::setDirty(true);
}

float PolarPointControl::radius(int i) const { return vorlGetAt(radii_, i); }
float PolarPointControl::angle(int i) const { return vorlGetAt(angles_, i); }
std::int32_t PolarPointControl::radiusTag(int i) const { return vorlGetAt(radiusTags_, i); }
std::int32_t PolarPointControl::angleTag(int i) const { return vorlGetAt(angleTags_, i); }
void PolarPointControl::setRadiusTag(int i, std::int32_t tag) { vorlSetAt(radiusTags_, i, tag, -1); }
void PolarPointControl::setAngleTag(int i, std::int32_t tag) { vorlSetAt(angleTags_, i, tag, -1); }

void PolarPointControl::sendValues(bool onlyChanged)
{
    const int count = static_cast<int>(std::max(radii_.size(), angles_.size()));
    for (int i = 0; i < count; ++i) {
        const float r = radius(i);
        const float a = angle(i);
        // A change in one value is enough to send both, so the listener gets radius and angle as a
        // pair.
        if (onlyChanged && r == vorlGetAt(lastRadii_, i) && a == vorlGetAt(lastAngles_, i))
            continue;
        HiddenControl carrier(radiusTag(i), r);
        if (listener_)
            listener_->valueChanged(nullptr, &carrier);
        vorlSetAt(lastRadii_, i, r, kNeverSent);
        carrier.setTag(angleTag(i));
        carrier.setValue(a);
        if (listener_)
            listener_->valueChanged(nullptr, &carrier);
        vorlSetAt(lastAngles_, i, a, kNeverSent);
    }
}

void PolarPointControl::reset()
{
    // Forgetting what was sent makes the next sendValues(true) report 0, 0 even if the point was
    // already at the centre.
    vorlSetAt(lastRadii_, 0, kNeverSent, kNeverSent);
    vorlSetAt(lastAngles_, 0, kNeverSent, kNeverSent);
    vorlSetAt(radii_, 0, 0.0f, 0.0f);
    vorlSetAt(angles_, 0, 0.0f, 0.0f);
    View::setDirty(true);
}

// ---------------------------------------------------------------------------
// VorlControl

VorlControl::VorlControl(double x, double y, double width, double height, std::int32_t radiusTag,
                         std::int32_t angleTag, kit::ControlListener* listener, kit::Bitmap* handle,
                         kit::Bitmap* alternateHandle)
    : PolarPointControl(x, y, width, height, radiusTag, angleTag, listener, handle),
      centreX_(boxX_ + boxWidth_ / 2),
      centreY_(boxY_ + boxWidth_ / 2),
      rim_(boxWidth_ / 2),
      alternateHandle_(alternateHandle)
{
}

void VorlControl::setUseAlternateHandle(bool use)
{
    const std::int32_t flag = use ? 1 : 0;
    if (flag != useAlternate_) {
        useAlternate_ = flag;
        View::setDirty(true);
    }
}

kit::Rect VorlControl::handleRect(int i) const
{
    // Screen y grows downwards while the angle grows counter-clockwise, so dy is subtracted below.
    // With rim 100, radius 0.5 and angle 0.25, dx is 0 and dy is 50, and the handle sits 50 above
    // the centre.
    const double r = rim_ * static_cast<double>(radius(i));
    const double theta = static_cast<double>(angle(i)) * kVorlTwoPi;
    const std::int32_t half = boxWidth_ / 2;
    const std::int32_t dx = std::clamp(static_cast<std::int32_t>(std::cos(theta) * r), -half, half);
    const std::int32_t dy = std::clamp(static_cast<std::int32_t>(std::sin(theta) * r), -half, half);
    kit::Bitmap* bitmap = useAlternate_ && alternateHandle_ ? alternateHandle_ : handle_;
    const std::int32_t b = bitmap ? static_cast<std::int32_t>(bitmap->getWidth()) : 0;
    const std::int32_t left = centreX_ - b / 2 + dx;
    const std::int32_t top = centreY_ - dy - b / 2;
    return kit::Rect(left, top, left + b, top + b);
}

void VorlControl::draw(kit::DrawContext* context)
{
    kit::Bitmap* bitmap = useAlternate_ && alternateHandle_ ? alternateHandle_ : handle_;
    if (bitmap && context)
        for (int i = 0; i < pointCount(); ++i)
            bitmap->drawTransparent(*context, handleRect(i));
    setDirty(false);
}

void VorlControl::moveHandleTo(const kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return;
    std::int32_t dx = static_cast<std::int32_t>(where.x) - centreX_;
    std::int32_t dy = static_cast<std::int32_t>(where.y) - centreY_;
    double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const double rim = rim_;
    if (d > rim) {
        // Pulls the point back along its own direction: with rim 100, a mouse 300 to the right
        // gives dx 100. d is set to the rim and not measured again from the truncated dx and dy,
        // so the radius comes out as exactly 1.
        dx = static_cast<std::int32_t>(dx * rim / d);
        dy = static_cast<std::int32_t>(dy * rim / d);
        d = rim < 0 ? 0 : rim;
    }
    // Negating dy makes up positive. atan2 answers from -pi to pi, so negative angles get a full
    // turn added: straight down is -pi/2 and ends as 0.75.
    double theta = std::atan2(static_cast<double>(-dy), static_cast<double>(dx));
    if (theta < 0)
        theta += kVorlTwoPi;
    if (theta >= kVorlTwoPi)
        theta -= kVorlTwoPi;
    // A pad without a rim has only its centre.
    setRadius(0, rim > 0 ? static_cast<float>(d / rim) : 0.0f);
    setAngle(0, static_cast<float>(theta / kVorlTwoPi));
    sendValues(true);
}

// beginEdit and endEdit take no tag, so tag_ is pointed at the other parameter between the two
// calls and put back afterwards. With the angle tag set, the angle goes first, then the radius,
// and tag_ is the angle again.
void VorlControl::editBothTags(bool begin)
{
    const std::int32_t current = tag_;
    const std::int32_t radiusParameter = radiusTag(0);
    const std::int32_t angleParameter = angleTag(0);
    begin ? beginEdit() : endEdit();
    tag_ = current == radiusParameter ? angleParameter : radiusParameter;
    begin ? beginEdit() : endEdit();
    tag_ = current == radiusParameter || current == angleParameter ? current : angleParameter;
}

std::int32_t VorlControl::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    editBothTags(true);
    moveHandleTo(where, buttons);
    return kit::kMouseHandled;
}

std::int32_t VorlControl::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    moveHandleTo(where, buttons);
    return kit::kMouseHandled;
}

std::int32_t VorlControl::onMouseUp(kit::Point&, std::int32_t)
{
    editBothTags(false);
    return kit::kMouseHandled;
}

// ---------------------------------------------------------------------------
// VorlMotionControl

VorlMotionControl::VorlMotionControl(double x, double y, double width, double height, std::int32_t radiusTag,
                                     std::int32_t angleTag, kit::ControlListener* listener, kit::Bitmap* handle,
                                     kit::Bitmap* alternateHandle, VorlClock* clock, VorlRandom* random)
    : VorlControl(x, y, width, height, radiusTag, angleTag, listener, handle, alternateHandle),
      clock_(clock ? clock : &ownClock_),
      random_(random ? random : &ownRandom_),
      chaos_(random_),
      current_(&inertia_)
{
}

void VorlMotionControl::placeChaosState() { chaos_.place(radius(0), angle(0)); }

std::int32_t VorlMotionControl::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton))
        return kit::kMouseHandled;
    motionAllowed_ = 0;
    holding_ = true;
    VorlControl::onMouseDown(where, buttons);
    // Read after the handle has jumped to the mouse, so that the jump does not count as drag
    // speed.
    lastRadius_ = radius(0);
    lastAngle_ = angle(0);
    radialVelocity_ = 0;
    angularVelocity_ = 0;
    clock_->restart();
    return kit::kMouseHandled;
}

std::int32_t VorlMotionControl::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    if (!(buttons & kit::kLButton) || !holding_)
        return kit::kMouseHandled;
    motionAllowed_ = 0;
    moveHandleTo(where, buttons);
    const double t = clock_->elapsedMicroseconds() / 1000000.0;
    clock_->restart();
    const float r = radius(0);
    const float a = angle(0);
    // Two moves inside one tick of the clock carry no speed: the last one measured stays.
    if (t > 0) {
        // The change per second is divided by 40: a radius change of 0.1 in 0.02 s is 5 per second
        // and gives 0.125. Faster drags stop at 0.2.
        const double vr = (static_cast<double>(r) - lastRadius_) / t / 40.0;
        radialVelocity_ = static_cast<float>(std::clamp(vr, double(-kRadialLimit), double(kRadialLimit)));
        // The shorter way round counts: going from 0.95 to 0.05 gives -0.9, which becomes 0.1
        // forwards.
        float delta = a - lastAngle_;
        while (delta > 0.5f)
            delta -= 1.0f;
        while (delta < -0.5f)
            delta += 1.0f;
        const double va = static_cast<double>(delta) / t / 40.0;
        angularVelocity_ = static_cast<float>(std::clamp(va, double(-kAngularLimit), double(kAngularLimit)));
    }
    lastRadius_ = r;
    lastAngle_ = a;
    placeChaosState();
    return kit::kMouseHandled;
}

std::int32_t VorlMotionControl::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    if (!holding_)
        return kit::kMouseHandled;
    holding_ = false;
    motionAllowed_ = 1;
    // The motion takes over with the last speed measured in the drag. A click without a move
    // leaves both velocities at 0, so inertia has nothing to glide with.
    current_->start(radius(0), angle(0), radialVelocity_, angularVelocity_);
    placeChaosState();
    VorlControl::onMouseUp(where, buttons);
    return kit::kMouseHandled;
}

void VorlMotionControl::reset()
{
    PolarPointControl::reset();
    // Without speed, inertia's step returns false and chaos gets dt 0, so the current motion does
    // not carry the handle off the centre.
    current_->start(0, 0, 0, 0);
    setUseAlternateHandle(false);
}

void VorlMotionControl::idleTick()
{
    if (!motionAllowed_)
        return;
    float r = 0, a = 0;
    if (current_->step(r, a)) {
        setRadius(0, r);
        setAngle(0, a);
        sendValues(true);
    }
}
