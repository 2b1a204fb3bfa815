#pragma once
// The editor's rotary knobs and vertical faders, and a knob that only follows a value
// owned elsewhere. Knobs and faders carry the snap record and the response curve of
// SnapAndCurves.h; while the mouse is on them the hint listener shows the value.
// Main thread only.
#include "CurvedControl.h"
#include "FilmKnob.h"
#include "GOControlListener.h"
#include "HorizSlider.h"
#include "Slider.h"

#include <cstdint>

// Skin ids, as at load; switchControlSkins(true) gives the open editor's.
extern std::int32_t defaultKnobFilmId;           // 2033, then 6015
extern std::int32_t defaultKnobHighlightFilmId;  // 2033, then 8407
extern std::int32_t defaultVertSliderHandleId;   // 2035, then 8427
extern std::int32_t vertSliderHighlightHandleId; // 8406, then 8405
constexpr std::int32_t kDefaultVertSliderTrackId = 2034;
// The film of value-follower knobs built without one: null until the editor opens,
// then bitmap 6243.
extern kit::Bitmap* valueFollowerDefaultFilm;

// Sets every skin id (and the sliders' default handle) to the open editor's values,
// or back to those at load.
void switchControlSkins(bool editorOpen);

// A film of square frames stacked top to bottom; the frame for the value is shown.
// Clicks count only inside the circle of the square.
class BitmapKnob : public CurvedControl<kit::FilmKnob> {
public:
    // Without a film the default knob film is used. The background picture, placed at
    // (pictureX, pictureY) in the frame, shows behind the knob.
    BitmapKnob(double x, double y, GOControlListener* listener, std::int32_t tag, kit::Bitmap* backgroundPicture,
               kit::Bitmap* film, kit::Bitmap* highlightFilm, double pictureX, double pictureY);
    ~BitmapKnob() override;
    const char* getTypeName() const override { return "BitmapKnob"; }

    // Replaces both films; the knob becomes a square of the film's width.
    void setFilms(kit::Bitmap* film, kit::Bitmap* highlightFilm);
    kit::Bitmap* getFilm() const { return background_; }
    kit::Bitmap* getHighlightFilm() const { return highlightFilm_; }

    bool hitTest(const kit::Point& where, std::int32_t buttons = 0) override;
    bool bounceValue() override;
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

protected:
    kit::Bitmap* highlightFilm_ = nullptr;
    kit::Bitmap* backgroundPicture_ = nullptr;
};

// A fader: a handle moving along a vertical track, with optional end caps and a fill
// overlay. The value grows upwards, or downwards with the bottom style.
class VertSlider : public CurvedControl<kit::VerticalSlider>, public SliderMarker {
public:
    // Bitmaps given win over their ids; an id below 0 means the default. A track length
    // below 0 means the track bitmap's height.
    VertSlider(double x, double y, GOControlListener* listener, std::int32_t tag, std::int32_t unused1,
               std::int32_t style, std::int32_t setting, kit::Bitmap* background, std::int32_t handleId,
               std::int32_t trackId, std::int32_t unused2, double backgroundX, double backgroundY,
               double trackLength, kit::Bitmap* highlightHandle = nullptr, kit::Bitmap* handle = nullptr,
               kit::Bitmap* track = nullptr, kit::Bitmap* overlay = nullptr, bool trackCentred = false,
               kit::Bitmap* topCap = nullptr, kit::Bitmap* bottomCap = nullptr);
    ~VertSlider() override;
    const char* getTypeName() const override { return "VertSlider"; }

    void setMarker(std::int32_t marker) override;
    std::int32_t getMarker() const { return marker_; }
    std::int32_t getSetting() const { return setting_; }
    bool isWideTrack() const { return wideTrack_; }
    double getTravel() const { return range_; }
    // Top edge of the handle for the stored position, from the view's top.
    double handleTop() const;

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    // With the bottom style the wheel turns the other way, as the value grows downwards.
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

protected:
    bool bottomStyle() const { return (style_ & kit::kBottom) != 0; }

    std::int32_t setting_;
    std::int32_t marker_ = 0;
    kit::Bitmap* track_ = nullptr;
    kit::Bitmap* highlightHandle_ = nullptr;
    kit::Bitmap* topCap_ = nullptr;
    kit::Bitmap* bottomCap_ = nullptr;
    kit::Bitmap* overlay_ = nullptr;
    bool trackCentred_;
    bool wideTrack_ = false;
};

// Shows a float owned elsewhere; its pane refreshes it. Ignores the mouse, so clicks
// reach what lies behind it.
class ValueFollowerKnob : public BitmapKnob, public GOControlListener {
public:
    // Without a knob bitmap the shared default film is used; `firstBitmap` is the
    // picture behind the knob.
    ValueFollowerKnob(double x, double y, const float* watchedValue, kit::Bitmap* knobBitmap,
                      kit::Bitmap* firstBitmap);
    const char* getTypeName() const override { return "ValueFollowerKnob"; }

    // Shows the watched value when it changed since the last refresh.
    void refresh();

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

private:
    const float* watchedValue_;
    float lastShownValue_;
};
