#pragma once
// The editor's horizontal parameter slider: a handle moving along a track, with
// optional end caps, a fill overlay, a range display around the handle (a modulation
// depth, say), a highlighted handle while the pane highlights the parameter, a
// response curve and snap points (see SnapAndCurves.h). Only a mouse down on the
// handle starts a drag; while the mouse is on it the hint listener shows the value.
// Main thread only.
#include "CurvedControl.h"
#include "GOControlListener.h"
#include "Slider.h"

#include <cstdint>

// The handle of sliders built without one: 2045 at load, 6215 once the editor is open.
extern std::int32_t defaultSliderHandleId;
constexpr std::int32_t kDefaultSliderTrackId = 2047;

// The marker operation that horizontal and vertical sliders share.
class SliderMarker {
public:
    virtual ~SliderMarker() = default;
    virtual void setMarker(std::int32_t marker) = 0;
};

class HorizSlider : public CurvedControl<kit::HorizontalSlider>, public SliderMarker {
public:
    // Bitmaps given win over their ids; an id below 0 means the default. A track length
    // below 0 means the track bitmap's width. Caps are used only when both are given.
    HorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag, std::int32_t unused1,
                std::int32_t style, std::int32_t setting, kit::Bitmap* background, std::int32_t handleId,
                std::int32_t trackId, std::int32_t unused2, double backgroundX, double backgroundY,
                double trackLength, kit::Bitmap* highlightHandle = nullptr, kit::Bitmap* overlay = nullptr,
                kit::Bitmap* handle = nullptr, kit::Bitmap* track = nullptr, bool trackCentred = false,
                kit::Bitmap* leftCap = nullptr, kit::Bitmap* rightCap = nullptr,
                bool overlayFromHalfHandle = false);
    ~HorizSlider() override;
    const char* getTypeName() const override { return "HorizSlider"; }

    void setMarker(std::int32_t marker) override;
    // Shows a bar from start to end (fractions of the track around the handle) with a
    // marker; a start above the end is swapped.
    virtual void setRangeDisplay(bool on, float start, float end, float marker);

    std::int32_t getSetting() const { return setting_; }
    std::int32_t getMarker() const { return marker_; }
    kit::Bitmap* getTrack() const { return track_; }
    double getTrackSpan() const { return range_; }
    double getHandleOffsetX() const { return minPos_; }
    bool rangeDisplayOn() const { return rangeOn_; }
    float rangeStart() const { return rangeStart_; }
    float rangeEnd() const { return rangeEnd_; }
    // Left edge of the handle for the stored position, from the view's left.
    double handleLeft() const;

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onKeyDown(kit::KeyCode& key) override;

protected:
    double halfHandle() const;
    bool hasCaps() const { return leftCap_ && rightCap_; }

    std::int32_t setting_;
    std::int32_t marker_ = 0;
    kit::Bitmap* track_ = nullptr;
    kit::Bitmap* overlay_ = nullptr;
    bool trackCentred_;
    kit::Bitmap* highlightHandle_ = nullptr;
    kit::Bitmap* leftCap_ = nullptr;
    kit::Bitmap* rightCap_ = nullptr;
    bool rangeOn_ = false;
    float rangeStart_ = 0;
    float rangeEnd_ = 0;
    float rangeMarker_ = 0;
    bool overlayFromHalfHandle_;
};

// The effect rack panes' slider: fixed handle and track bitmaps.
class EffectSlider : public HorizSlider {
public:
    static constexpr std::int32_t kHandleId = 2055;
    static constexpr std::int32_t kTrackId = 2057;
    EffectSlider(double x, double y, GOControlListener* listener, std::int32_t tag, std::int32_t unused1,
                 std::int32_t style, std::int32_t setting, kit::Bitmap* background, double backgroundX,
                 double backgroundY, double trackLength);
    const char* getTypeName() const override { return "EffectSlider"; }
};
