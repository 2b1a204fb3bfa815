#pragma once
// Helpers of the knob and slider tests: resource pictures of plain colours written
// into the bitmap cache's bundle before their first request (films carry their frame
// number in the blue channel), a listener that records values and hints, and the
// pictures of a frame as ImageMagick reads them back from its PNG.
#include "Frame.h"
#include "FrameDriver.h"
#include "GOControlListener.h"
#include "KitTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace slidertest {

struct Picture {
    std::int32_t id;
    int width;
    int height;
    int frames;         // more than 1: a film of square frames, frame i has blue 4 i
    kit::Color color;   // of the whole picture (films: red and green)
};

// The pictures these tests read through the bitmap cache, at the sizes of the
// product's own bitmaps.
const std::vector<Picture>& pictures();
const Picture& picture(std::int32_t id);
// Writes every picture into the cache's bundle (once per process).
void makePictures();

class Recorder : public GOControlListener {
public:
    struct Call {
        std::string what;  // "changed", "hint", "begin", "end", "double"
        kit::Control* control;
        float value;
        bool keep;
    };
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void controlBeginEdit(kit::DrawContext* context, kit::Control* control) override;
    void controlEndEdit(kit::DrawContext* context, kit::Control* control) override;
    void controlDoubleClicked(kit::Control* control, std::int32_t buttons) override;
    void showControlHint(kit::Control* control, bool keepShown, const char* text, bool extraPopup) override;
    int count(const std::string& what) const;
    std::vector<float> changedValues() const;

    std::vector<Call> calls;
};

// The frame's picture as written to PNG and read back by ImageMagick.
class RenderedImage {
public:
    RenderedImage(kit::FrameDriver& driver, int width, int height);
    bool valid() const { return !rgba_.empty(); }
    kit::Color at(int x, int y) const;
    // The first column in row y, from `fromX` on, whose colour is `c` (-1 when none).
    int firstColumnOf(const kit::Color& c, int y, int fromX = 0) const;
    // The first row in column x whose colour is `c` (-1 when none).
    int firstRowOf(const kit::Color& c, int x) const;

private:
    int width_;
    int height_;
    std::vector<unsigned char> rgba_;
};

// Same red, green and blue (alpha not compared).
bool sameRgb(const kit::Color& a, const kit::Color& b);

} // namespace slidertest
