#pragma once
// Helpers of the stepper, context menu and selector tests: the arrow and switch
// pictures in the bitmap cache's folder, a listener that records every call with
// its control, and a responder scope.
#include "Bitmap.h"
#include "GOControlListener.h"
#include "ModalResponder.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace steppertest {

// Puts a picture of the id into the cache's folder unless it is there; every id is
// drawn once per binary, before its first lookup.
inline void ensurePicture(int id, const std::string& arguments)
{
    char name[32];
    std::snprintf(name, sizeof name, "/bmp%05d.png", id);
    const std::string path = tktest::cacheResources() + name;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return;
    }
    ASSERT_TRUE(tktest::makePicture(arguments, path)) << path;
}

// The default arrows (12 x 16, two pictures) and the up/down switches (14 x 42, three
// pictures: grey at rest, red for the upper half, blue for the lower half).
inline void ensureStepperPictures()
{
    const std::string arrows = "-size 12x8 xc:'rgb(90,90,90)' xc:'rgb(200,200,200)' -append";
    const std::string upDown =
        "-size 14x14 xc:'rgb(128,128,128)' xc:'rgb(255,0,0)' xc:'rgb(0,0,255)' -append -depth 8";
    for (int id : {5011, 5012, 50147, 50148, 6341, 6342})
        ensurePicture(id, arrows);
    for (int id : {8203, 6096})
        ensurePicture(id, upDown);
}

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// Every call with its control (or target), index and value at the time.
struct MenuRecorder : GOControlListener {
    struct Call {
        std::string what;
        kit::View* view;
        std::int32_t index;
        float value;
        kit::Point where;
    };
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        calls.push_back(Call{"changed", control, -1, control ? control->getValue() : 0.0f, {}});
    }
    void controlContextMenu(kit::DrawContext*, kit::View* target, std::int32_t index,
                            const kit::Point& where) override
    {
        calls.push_back(Call{"context", target, index, 0.0f, where});
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.what == what ? 1 : 0;
        return n;
    }
    std::vector<Call> calls;
};

inline constexpr kit::Color kGreenPicture(0, 255, 0);
inline constexpr kit::Color kBluePicture(0, 0, 255);
inline constexpr kit::Color kRedPicture(255, 0, 0);

// A strip of `colors.size()` pictures stacked, each width x height.
inline kit::Bitmap* stackedStrip(int width, int height, const std::vector<kit::Color>& colors)
{
    return tktest::makeStrip(width, height * int(colors.size()), colors, false);
}

} // namespace steppertest
