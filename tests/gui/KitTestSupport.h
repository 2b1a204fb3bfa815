#pragma once
// Helpers of the view kit tests: the build's resource bitmaps, guiScale restored
// after each test, and small views that draw a colour or record what reaches them.
#include "Bitmap.h"
#include "Frame.h"
#include "KitTypes.h"
#include "View.h"

#include <string>
#include <vector>

namespace kittest {

// The build folder (the parent of the folder holding the test binary).
std::string buildDir();
// <build>/resources, where the bitmaps of the manifest are drawn at build time.
std::string builtResources();

// Sets guiScale (and the resource folder to the built bitmaps) for one test.
class KitScope {
public:
    explicit KitScope(float scale = 1.0f);
    ~KitScope();

private:
    float savedScale_;
    std::string savedFolder_;
};

// Fills its rectangle with one colour.
class FillView : public kit::View {
public:
    FillView(const kit::Rect& r, const kit::Color& c) : View(r), color(c) {}
    void draw(kit::DrawContext* context) override;
    kit::Color color;
};

// Records the mouse, wheel, key and drop events it gets and answers as told.
class RecordingView : public kit::View {
public:
    explicit RecordingView(const kit::Rect& r) : View(r) {}
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;

    std::vector<std::string> events;
    kit::Point lastWhere;
    std::int32_t lastButtons = 0;
    std::int32_t mouseDownAnswer = kit::kMouseHandled;
    std::int32_t keyAnswer = kit::kKeyNotHandled;
    std::vector<std::string> droppedPaths;
};

// The pixel of a PNG file at (x, y) read by ImageMagick, as "r,g,b,a"; empty when
// ImageMagick cannot read it.
std::string imageMagickPixel(const std::string& png, int x, int y);

} // namespace kittest

namespace kittest {

// A PNG file's pixels as ImageMagick reads them: width x height RGBA bytes, or empty.
std::vector<unsigned char> imageMagickRgba(const std::string& png, int width, int height);

} // namespace kittest
