#pragma once
// Helpers of the toolkit tests: the resource folder the bitmap cache reads in this
// binary (made with ImageMagick before the first test), and listeners that record.
#include "Bitmap.h"
#include "Control.h"
#include "DrawContext.h"
#include "ModalResponder.h"

#include <string>
#include <vector>

namespace kit {
class OptionMenu;
}

namespace tktest {

// The folder of pictures made for the bitmap cache; the cache's bundle for the whole
// binary run.
const std::string& cacheResources();
// Makes a picture file with ImageMagick from `arguments` (what goes before the path).
bool makePicture(const std::string& arguments, const std::string& path);
// Puts the scroll bar's thumb pictures the build draws (their width is the bar's)
// beside the cache's other pictures, before any bar asks for them.
void provideThumbPictures();

// Records every listener call: the control, the draw-context argument as a number,
// and the value at the time.
class RecordingListener : public kit::ControlListener {
public:
    struct Call {
        std::string what;
        kit::Control* control;
        long context;
        float value;
    };
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    std::int32_t controlModifierClicked(kit::DrawContext* context, kit::Control* control,
                                        std::int32_t buttons) override;
    void controlBeginEdit(kit::DrawContext* context, kit::Control* control) override;
    void controlEndEdit(kit::DrawContext* context, kit::Control* control) override;
    int count(const std::string& what) const;

    std::vector<Call> calls;
    std::int32_t modifierAnswer = 0;
    std::int32_t lastModifierButtons = 0;
};

// An offscreen bitmap (one pixel per unit) of `colors.size()` pictures of equal size,
// side by side or stacked, each filled with its colour. The caller forgets it.
kit::Bitmap* makeStrip(int width, int height, const std::vector<kit::Color>& colors, bool sideBySide);

// A context's pixel, compared as a colour.
inline kit::Color pixel(const kit::DrawContext& c, int x, int y) { return c.pixelAt(x, y); }
// Pixels of the surface that are not fully transparent.
int inkCount(const kit::DrawContext& c);
// True when every pixel of the two surfaces (of one size) has the same colour.
bool sameImage(const kit::DrawContext& a, const kit::DrawContext& b, std::string* firstDifference = nullptr);

// Answers the kit's modal questions (menus, alerts) with the responder given, for
// the scope's life.
struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// The entry positions of the menu that carry a check mark.
std::vector<std::int32_t> checkedPositions(kit::OptionMenu& menu);

} // namespace tktest
