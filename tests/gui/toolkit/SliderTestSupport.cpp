/*
 * Gives the slider and knob tests plain-coloured resource pictures and two ways to observe the
 * controls. The picture table is written as PNG files into the bitmap cache's resource folder,
 * which has to happen before the cache first reads an id, and tests take their expected colours
 * from the same table. A recorder appends the reports it gets from controls to one list, so their
 * order can be checked across kinds. A rendered frame is read back as RGBA bytes and searched by
 * colour to find where a handle, track or cap was drawn.
 */
#include "SliderTestSupport.h"

#include "KitTestSupport.h"
#include "TestSupport.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace slidertest {

const std::vector<Picture>& pictures()
{
    // A film's height is its width times its frames, 40 x 61 = 2440. makePictures() builds films
    // from width and frames alone, so the three numbers must agree.
    static const std::vector<Picture> all = {
        // horizontal slider handles and tracks
        {2045, 20, 14, 1, kit::Color(200, 0, 0)},
        {6215, 20, 14, 1, kit::Color(0, 200, 0)},
        {2047, 100, 6, 1, kit::Color(0, 0, 200)},
        {8402, 20, 14, 1, kit::Color(200, 200, 0)},
        {8403, 20, 14, 1, kit::Color(200, 0, 200)},
        {2055, 20, 14, 1, kit::Color(0, 200, 200)},
        {2057, 100, 6, 1, kit::Color(90, 90, 90)},
        // knob films and the highlight overlay (only its top-left 10 x 10 is opaque)
        {2033, 40, 2440, 61, kit::Color(10, 10, 0)},
        {6015, 40, 2440, 61, kit::Color(20, 20, 0)},
        {8407, 40, 2440, 61, kit::Color(30, 30, 0)},
        {8408, 40, 2440, 61, kit::Color(40, 40, 0)},
        {8316, 40, 2440, 61, kit::Color(50, 50, 0)},
        {25007, 40, 2440, 61, kit::Color(60, 60, 0)},
        {5022, 40, 2440, 61, kit::Color(70, 70, 0)},
        {6243, 40, 2440, 61, kit::Color(80, 80, 0)},
        {34011, 40, 40, 1, kit::Color(250, 250, 250)},
        // vertical slider handles and tracks
        {8427, 14, 20, 1, kit::Color(120, 0, 0)},
        {8406, 14, 20, 1, kit::Color(0, 120, 0)},
        {8405, 14, 20, 1, kit::Color(0, 0, 120)},
        {8409, 14, 20, 1, kit::Color(120, 120, 0)},
        {2034, 6, 100, 1, kit::Color(0, 120, 120)},
        {2064, 6, 100, 1, kit::Color(120, 0, 120)},
    };
    return all;
}

const Picture& picture(std::int32_t id)
{
    for (const Picture& p : pictures())
        if (p.id == id)
            return p;
    // This failure does not end the test, so the first entry is returned to keep the reference
    // valid.
    ADD_FAILURE() << "no test picture " << id;
    return pictures().front();
}

namespace {

// Blue is passed apart from the colour so that a film frame can carry 4 x its number there: frame
// 30 gets 120.
std::string rgb(const kit::Color& c, int blue)
{
    return "'rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(blue) + ")'";
}

} // namespace

void makePictures()
{
    static bool made = false;
    if (made)
        return;
    // Set before the loop: a failed ASSERT leaves this function early, and later calls then return
    // at once instead of trying again.
    made = true;
    for (const Picture& p : pictures()) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05d.png", int(p.id));
        const std::string path = tktest::cacheResources() + name;
        std::string arguments;
        if (p.frames > 1) {
            const std::string frame = "-size " + std::to_string(p.width) + "x" + std::to_string(p.width) + " ";
            for (int i = 0; i < p.frames; ++i)
                arguments += frame + "xc:" + rgb(p.color, 4 * i) + " ";
            arguments += "-append";
        } else if (p.id == 34011) {
            // The corners are inclusive, so the rectangle is 10 x 10; the rest stays transparent
            // and lets a film below show through.
            arguments = "-size 40x40 xc:none -fill " + rgb(p.color, p.color.blue) + " -draw 'rectangle 0,0 9,9'";
        } else {
            arguments = "-size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " xc:" +
                        rgb(p.color, p.color.blue);
        }
        ASSERT_TRUE(tktest::makePicture(arguments + " -depth 8", path)) << p.id;
    }
}

// The value is read at the moment of the call, so a drag leaves its whole series of values in the
// list. A null control is recorded with 0.
void Recorder::valueChanged(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"changed", control, control ? control->getValue() : 0.0f, false});
}

void Recorder::controlBeginEdit(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"begin", control, control ? control->getValue() : 0.0f, false});
}

void Recorder::controlEndEdit(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"end", control, control ? control->getValue() : 0.0f, false});
}

void Recorder::controlDoubleClicked(kit::Control* control, std::int32_t)
{
    calls.push_back(Call{"double", control, 0.0f, false});
}

// A null control is stored as it comes, because the tests recognise the hiding of a hint by it.
void Recorder::showControlHint(kit::Control* control, bool keepShown, const char*, bool)
{
    calls.push_back(Call{"hint", control, 0.0f, keepShown});
}

int Recorder::count(const std::string& what) const
{
    int n = 0;
    for (const Call& c : calls)
        n += c.what == what;
    return n;
}

std::vector<float> Recorder::changedValues() const
{
    std::vector<float> values;
    for (const Call& c : calls)
        if (c.what == "changed")
            values.push_back(c.value);
    return values;
}

RenderedImage::RenderedImage(kit::FrameDriver& driver, int width, int height) : width_(width), height_(height)
{
    const std::string path = brastel::test::makeTempDir("render") + "/frame.png";
    // If the rendering fails the buffer stays empty: valid() is then false and at() answers
    // kNoColor.
    if (driver.renderToPng(path))
        rgba_ = kittest::imageMagickRgba(path, width, height);
}

kit::Color RenderedImage::at(int x, int y) const
{
    if (rgba_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return kit::kNoColor;
    // Rows follow one another with four bytes a pixel: in a picture 260 wide, (10, 7) starts at
    // byte (7 x 260 + 10) x 4 = 7320.
    const unsigned char* p = &rgba_[(std::size_t(y) * width_ + x) * 4];
    return kit::Color(p[0], p[1], p[2], p[3]);
}

int RenderedImage::firstColumnOf(const kit::Color& c, int y, int fromX) const
{
    // sameRgb() ignores alpha, so a fully transparent pixel with matching colour bytes has to be
    // ruled out separately.
    for (int x = fromX; x < width_; ++x)
        if (sameRgb(at(x, y), c) && at(x, y).alpha != 0)
            return x;
    return -1;
}

int RenderedImage::firstRowOf(const kit::Color& c, int x) const
{
    for (int y = 0; y < height_; ++y)
        if (sameRgb(at(x, y), c) && at(x, y).alpha != 0)
            return y;
    return -1;
}

bool sameRgb(const kit::Color& a, const kit::Color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace slidertest
