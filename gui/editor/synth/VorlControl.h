#pragma once
// The round two-parameter pad of the Vorl page: a handle inside a circle whose
// distance from the centre (radius, 0 .. 1) and direction (angle, 0 .. 1 for one
// turn, 0 pointing right, growing counter-clockwise) are two part parameters.
//
// PolarPointControl keeps the points, their tags and what was last sent;
// VorlControl draws the handles and follows the mouse; VorlMotionControl lets the
// handle go on by itself after a release, gliding with the fling's speed
// (VorlInertiaMotion) or wandering on a Lorenz path (VorlChaosMotion).
//
// Values leave only through the listener's valueChanged, carried by a hidden
// control, and only when they changed since they were last sent. Main thread only:
// the motion is stepped from the pane's idle call and never waits for audio.
#include "Control.h"
#include "Timers.h"

#include <cstdint>
#include <vector>

// The time the drag speed is measured with. Tests give their own.
class VorlClock {
public:
    virtual ~VorlClock() = default;
    virtual void restart() = 0;
    // Microseconds since the last restart.
    virtual double elapsedMicroseconds() = 0;
};

// Numbers 0 .. 2147483647, as rand() gives them on this system. Tests give their own.
class VorlRandom {
public:
    virtual ~VorlRandom() = default;
    virtual std::int32_t next() = 0;
};

class VorlStopwatchClock : public VorlClock {
public:
    void restart() override { watch_.start(); }
    double elapsedMicroseconds() override { return watch_.elapsed(); }

private:
    Stopwatch watch_;
};

class VorlSystemRandom : public VorlRandom {
public:
    std::int32_t next() override;
};

// What both motion sources share.
class VorlMotionSource {
public:
    virtual ~VorlMotionSource() = default;
    virtual void start(float radius, float angle, float radialVelocity, float angularVelocity) = 0;
    // The next position; true when the source produced one.
    virtual bool step(float& radius, float& angle) = 0;

    std::int32_t stepCount = 0;
    float radius = 0;
    float angle = 0;
    std::int32_t enabled = 0;  // the inertia switch
    float amount = 0;          // the inertia amount
    float radialVelocity = 0;
    float angularVelocity = 0;

protected:
    // What every start does first: the step count back to 0, the position and the
    // fling's velocities kept.
    void begin(float radius, float angle, float radialVelocity, float angularVelocity);
};

// Glides on with the fling's speed, slowing down, bouncing off centre and rim.
class VorlInertiaMotion : public VorlMotionSource {
public:
    void start(float radius, float angle, float radialVelocity, float angularVelocity) override;
    bool step(float& radius, float& angle) override;
};

// Follows the Lorenz system; two of its coordinates become angle and radius.
class VorlChaosMotion : public VorlMotionSource {
public:
    static constexpr double kSigma = 10.0;
    static constexpr double kRho = 28.0;
    static constexpr double kBeta = 8.0 / 3.0;
    static constexpr double kLimit = 500.0;

    explicit VorlChaosMotion(VorlRandom* random);
    void start(float radius, float angle, float radialVelocity, float angularVelocity) override;
    bool step(float& radius, float& angle) override;

    // dt becomes speed x 0.02.
    void setSpeed(float speed) { dt = speed * 0.02; }
    // Puts the state at a position: the mapped coordinates from radius and angle, the
    // third a fresh random number in [-20, 20].
    void place(float radius, float angle);
    // The state as a position.
    void map(float& radius, float& angle) const;
    // A new mapping and state, settled by 50 steps at the current dt.
    void randomise();
    // One Euler step of the system; coordinates beyond the limit restart at 0.
    void advance();

    double x = 0, y = 1, z = 1.05;
    double dx = 0, dy = 0, dz = 0;
    double dt = 0;
    std::int32_t mapping = 1;

private:
    double randomCoordinate();
    VorlRandom* random_;
};

class PolarPointControl : public kit::Control {
public:
    static constexpr float kNeverSent = -999.999f;

    PolarPointControl(double x, double y, double width, double height, std::int32_t radiusTag, std::int32_t angleTag,
                      kit::ControlListener* listener, kit::Bitmap* handle);
    const char* getTypeName() const override { return "PolarPointControl"; }

    void setRadius(int i, float value);
    void setAngle(int i, float value);
    float radius(int i) const;
    float angle(int i) const;
    std::int32_t radiusTag(int i) const;
    std::int32_t angleTag(int i) const;
    void setRadiusTag(int i, std::int32_t tag);
    void setAngleTag(int i, std::int32_t tag);
    int pointCount() const { return static_cast<int>(radii_.size()); }

    // Sends each point (radius first, then angle) to the listener; with onlyChanged a
    // point equal to what was last sent is skipped.
    void sendValues(bool onlyChanged);
    // Point 0 back to the centre, counted as never sent.
    virtual void reset();

protected:
    std::int32_t boxX_, boxY_, boxWidth_, boxHeight_;
    kit::Bitmap* handle_;

private:
    std::vector<float> radii_, angles_, lastRadii_, lastAngles_;
    std::vector<std::int32_t> radiusTags_, angleTags_;
};

class VorlControl : public PolarPointControl {
public:
    VorlControl(double x, double y, double width, double height, std::int32_t radiusTag, std::int32_t angleTag,
                kit::ControlListener* listener, kit::Bitmap* handle, kit::Bitmap* alternateHandle);
    const char* getTypeName() const override { return "VorlControl"; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;

    void setUseAlternateHandle(bool use);
    bool usesAlternateHandle() const { return useAlternate_ != 0; }
    std::int32_t centreX() const { return centreX_; }
    std::int32_t centreY() const { return centreY_; }
    std::int32_t rimRadius() const { return rim_; }
    // Where handle i is drawn (the kit's coordinates of this control).
    kit::Rect handleRect(int i) const;

protected:
    // Point 0 under the mouse, kept inside the rim; sends what changed.
    void moveHandleTo(const kit::Point& where, std::int32_t buttons);
    // Begin (or end) an edit of both parameters of point 0, one gesture each.
    void editBothTags(bool begin);

    std::int32_t centreX_, centreY_, rim_;
    kit::Bitmap* alternateHandle_;
    std::int32_t useAlternate_ = 0;
};

class VorlMotionControl : public VorlControl {
public:
    static constexpr float kRadialLimit = 0.2f;
    static constexpr float kAngularLimit = 0.3f;

    // The clock and the random source are not owned; null takes the stopwatch and rand().
    VorlMotionControl(double x, double y, double width, double height, std::int32_t radiusTag,
                      std::int32_t angleTag, kit::ControlListener* listener, kit::Bitmap* handle,
                      kit::Bitmap* alternateHandle, VorlClock* clock = nullptr, VorlRandom* random = nullptr);
    const char* getTypeName() const override { return "VorlMotionControl"; }

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    void reset() override;
    // One step of the current motion while motion is allowed.
    virtual void idleTick();

    VorlInertiaMotion& inertiaMotion() { return inertia_; }
    VorlChaosMotion& chaosMotion() { return chaos_; }
    VorlMotionSource* currentMotion() const { return current_; }
    void setCurrentMotion(VorlMotionSource* motion) { current_ = motion ? motion : &inertia_; }
    bool motionAllowed() const { return motionAllowed_ != 0; }
    void setMotionAllowed(bool allowed) { motionAllowed_ = allowed ? 1 : 0; }
    float radialVelocity() const { return radialVelocity_; }
    float angularVelocity() const { return angularVelocity_; }

private:
    void placeChaosState();

    VorlStopwatchClock ownClock_;
    VorlSystemRandom ownRandom_;
    VorlClock* clock_;
    VorlRandom* random_;
    VorlInertiaMotion inertia_;
    VorlChaosMotion chaos_;
    VorlMotionSource* current_;
    std::int32_t motionAllowed_ = 1;
    // Set between a left-button down and its release, so that every end of an edit
    // answers a begin.
    bool holding_ = false;
    float lastRadius_ = 0;
    float lastAngle_ = 0;
    float radialVelocity_ = 0;
    float angularVelocity_ = 0;
};
