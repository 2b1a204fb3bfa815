#pragma once
// Level meters: a bar that is the growing left part of a bitmap, one bar
// (`LevelMeter`) or two above each other (`StereoLevelMeter`). The bar falls
// smoothly and rises at once: each draw moves the shown level a fifth of the way down
// towards a lower level, or straight up to a higher one, so the fall needs no timer of
// its own. A new level within 0.001 of the shown one is ignored, so a steady signal
// costs no redraw.
//
// Panes set the levels from the engine's meters on the editor's idle; the meters are
// main-thread views and are never touched from the audio thread.
//
// Also here: `EditorBackgroundView`, the invisible image control that carries the
// editor's background bitmap and the pane controller's list of panes.
#include "ImageControl.h"
#include "PaneController.h"
#include "TextLabel.h"

#include <cstdint>

class MouseHook;

namespace kit {
class Bitmap;
}

// The resource id of the bar bitmap of a meter type: 1 6073, 2 6173, 3 70076,
// 4 70075, 5 70074, any other 2053.
std::int32_t meterBitmapId(std::int32_t meterType);

class LevelMeter : public TextLabel {
public:
    // As large as the bar bitmap of the type; the mouse area stays the 1 x 1 square at
    // x, y. No listener, no background, no frame.
    LevelMeter(double x, double y, std::int32_t tag, std::int32_t meterType);
    const char* getTypeName() const override { return "LevelMeter"; }

    // Takes the level and marks the meter for redrawing, unless it lies within 0.001
    // of both the value and the shown level; a level of exactly 0 still redraws while
    // the bar shows anything.
    void setLevel(float level);
    float getShownLevel() const { return shownLevel_; }
    std::int32_t getMeterType() const { return meterType_; }
    kit::Bitmap* getBarBitmap() const { return barBitmap_; }

    void draw(kit::DrawContext* context) override;

private:
    float shownLevel_ = 0;
    std::int32_t meterType_;
    kit::Bitmap* barBitmap_;
};

class StereoLevelMeter : public TextLabel {
public:
    // The bar bitmap is the given one, else the one of the meter type. With a
    // background bitmap the meter takes its size and draws it; without one it is
    // barX + bar width wide and barY + barGap + twice the bar height high. The bars
    // start barX from the left and barY from the top, barGap apart.
    StereoLevelMeter(double x, double y, std::int32_t tag, std::int32_t meterType, kit::Bitmap* barBitmap,
                     kit::Bitmap* background, std::int32_t barX, std::int32_t barY, std::int32_t barGap);
    const char* getTypeName() const override { return "StereoLevelMeter"; }

    // As LevelMeter::setLevel for each side, without the exception for 0.
    void setLevels(float left, float right);
    void setMouseHook(MouseHook* hook) { mouseHook_ = hook; }
    MouseHook* getMouseHook() const { return mouseHook_; }
    float getShownLeft() const { return shownLeft_; }
    float getShownRight() const { return shownRight_; }
    float getLeftLevel() const { return levelLeft_; }
    float getRightLevel() const { return levelRight_; }
    std::int32_t getMeterType() const { return meterType_; }
    kit::Bitmap* getBarBitmap() const { return barBitmap_; }
    // The rectangle of the upper (0) or lower (1) bar at full level.
    kit::Rect barRect(int which) const;

    void draw(kit::DrawContext* context) override;
    // Passed to the mouse hook when there is one; always handled.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;

private:
    MouseHook* mouseHook_ = nullptr;
    float shownLeft_ = 0;
    float shownRight_ = 0;
    float levelLeft_ = 0;
    float levelRight_ = 0;
    std::int32_t meterType_;
    kit::Bitmap* barBitmap_;
    std::int32_t barX_;
    std::int32_t barY_;
    std::int32_t barGap_;
    std::int32_t barHeight_;
    std::int32_t barWidth_;
};

// The view behind every pane that holds the editor's background bitmap: an image
// control that draws nothing itself (the panes draw the backgrounds), with no
// listener and tag -1. The pane controller hands it its list of panes.
class EditorBackgroundView : public ImageControl, public PaneListUser {
public:
    EditorBackgroundView(const kit::Rect& size, kit::Bitmap* bitmap, std::int32_t drawMode);
    const char* getTypeName() const override { return "EditorBackgroundView"; }

    void setPaneList(const PointerArray* panes) override { panes_ = panes; }
    const PointerArray* getPaneList() const { return panes_; }
    void draw(kit::DrawContext* context) override;

private:
    const PointerArray* panes_ = nullptr;
};
