// The keyboard display over the manifest's octave pictures: the octaves and the
// marks are compared with the test's own Cairo drawing of the same pictures and
// marks, and notes beyond the keyboard are never marked.
#include "KeyboardDisplay.h"
#include "ManifestPicturesSupport.h"

#include "NoteNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kit::Color;
using kit::Rect;

namespace {

const Color kRed(220, 30, 30);
const Color kBlue(30, 60, 220);
constexpr double kLeft = 1;
constexpr double kTop = 1;

// The display as the only user makes it: 128 keys, octave numbers as asked, offset 3.
KeyboardDisplay makeDisplay(std::int32_t octaveNumbers = 0, std::int32_t keyCount = 128)
{
    manifestpics::provide({8315, 8317});
    return KeyboardDisplay(kLeft, kTop, 1, 1, keyCount, 0, octaveNumbers, 3, nullptr);
}

struct Drawn {
    Drawn() : context(780, 45) {}
    kit::DrawContext context;
};

void drawInto(KeyboardDisplay& display, kit::DrawContext& context)
{
    display.draw(&context);
}

// The reference: the octave pictures' upper halves side by side, the last one from
// the partial octave, then the marks as filled rectangles and dots.
void drawReference(kit::DrawContext& reference, int octaves, const std::vector<KeyboardDisplay::Mark>& marks)
{
    cairo_surface_t* octave = manifestpics::cairoPicture(8315);
    cairo_surface_t* last = manifestpics::cairoPicture(8317);
    ASSERT_EQ(cairo_surface_status(octave), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(last), CAIRO_STATUS_SUCCESS);
    for (int i = 0; i < octaves; ++i) {
        cairo_surface_t* picture = i == 10 ? last : octave;
        const double w = cairo_image_surface_get_width(picture);
        const double h = cairo_image_surface_get_height(picture);
        manifestpics::paintPart(reference, picture, Rect::ofSize(kLeft + 72 * i, kTop, w, h / 2));
    }
    cairo_surface_destroy(octave);
    cairo_surface_destroy(last);
    cairo_t* cr = reference.cairo();
    for (const auto& m : marks) {
        int width = 0;
        const double x = kLeft + keyboardKeyPosition(m.note, &width);
        const int pc = m.note % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        const double top = black ? kTop : kTop + 25;
        const double bottom = black ? kTop + 23 : kTop + 39;
        cairo_set_source_rgba(cr, m.color.red / 255.0, m.color.green / 255.0, m.color.blue / 255.0,
                              m.color.alpha / 255.0);
        if (m.style == 1)
            cairo_rectangle(cr, x, top, width, bottom - top);
        else
            cairo_arc(cr, x + width / 2.0, (top + bottom) / 2, 5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void expectSameAt(const kit::DrawContext& drawn, const kit::DrawContext& reference,
                  const std::vector<std::pair<int, int>>& pixels)
{
    for (const auto& p : pixels) {
        const Color a = drawn.pixelAt(p.first, p.second), b = reference.pixelAt(p.first, p.second);
        EXPECT_TRUE(manifestpics::closeColor(a, b))
            << p.first << "," << p.second << ": " << manifestpics::describe(a) << " vs "
            << manifestpics::describe(b);
    }
}

TEST(KeyboardDisplay, ElevenOctavePicturesTheLastFromThePartialOctave)
{
    KeyboardDisplay display = makeDisplay();
    EXPECT_EQ(display.getViewSize(), Rect(1, 1, 769, 40));
    EXPECT_EQ(display.octaveCount(), 11);
    Drawn drawn;
    drawInto(display, drawn.context);
    kit::DrawContext reference(780, 45);
    drawReference(reference, 11, {});
    std::string difference;
    EXPECT_TRUE(tktest::sameImage(drawn.context, reference, &difference)) << difference;
    // The partial octave ends at 720 + 36: nothing is drawn beyond it, nor below the
    // pictures' upper halves.
    EXPECT_NE(drawn.context.pixelAt(int(kLeft) + 755, 5).alpha, 0);
    EXPECT_EQ(drawn.context.pixelAt(int(kLeft) + 757, 5).alpha, 0);
    EXPECT_EQ(drawn.context.pixelAt(30, int(kTop) + 39).alpha, 0);
    EXPECT_FALSE(display.isDirty());

    // Fewer keys, fewer octaves.
    for (const auto& c : std::vector<std::pair<int, int>>{{12, 1}, {13, 2}, {0, 0}, {-5, 0}}) {
        KeyboardDisplay small = makeDisplay(0, c.first);
        EXPECT_EQ(small.octaveCount(), c.second) << c.first;
        kit::DrawContext a(780, 45), b(780, 45);
        drawInto(small, a);
        drawReference(b, c.second, {});
        EXPECT_TRUE(tktest::sameImage(a, b)) << c.first;
    }
}

TEST(KeyboardDisplay, MarksFillTheKeyOrADotAsTheReferenceDoes)
{
    KeyboardDisplay display = makeDisplay();
    display.setMark(60, kRed, true, 0);
    display.setMark(61, kBlue, true, 1);
    display.setMark(64, kBlue, true, 1);
    display.setMark(62, kRed, true, 2);  // another style draws nothing
    EXPECT_TRUE(display.isDirty());
    Drawn drawn;
    drawInto(display, drawn.context);
    kit::DrawContext reference(780, 45);
    drawReference(reference, 11,
                  {{60, kRed, 0}, {61, kBlue, 1}, {64, kBlue, 1}});
    std::string difference;
    EXPECT_TRUE(tktest::sameImage(drawn.context, reference, &difference)) << difference;

    const int l = int(kLeft), t = int(kTop);
    // The dot on 60: 10 across, centred in (360, 25) to (369, 39).
    EXPECT_EQ(drawn.context.pixelAt(l + 364, t + 32), kRed);
    EXPECT_EQ(drawn.context.pixelAt(l + 361, t + 32), kRed);
    EXPECT_EQ(drawn.context.pixelAt(l + 368, t + 32), kRed);
    EXPECT_EQ(drawn.context.pixelAt(l + 364, t + 28), kRed);
    EXPECT_EQ(drawn.context.pixelAt(l + 364, t + 35), kRed);
    EXPECT_NE(drawn.context.pixelAt(l + 364, t + 26), kRed);
    EXPECT_NE(drawn.context.pixelAt(l + 364, t + 38), kRed);
    EXPECT_NE(drawn.context.pixelAt(l + 360, t + 28), kRed);  // a corner of the key stays
    // The rectangle on 61: (366, 0) to (371, 23).
    EXPECT_EQ(drawn.context.pixelAt(l + 366, t), kBlue);
    EXPECT_EQ(drawn.context.pixelAt(l + 370, t + 22), kBlue);
    EXPECT_NE(drawn.context.pixelAt(l + 371, t + 10), kBlue);
    EXPECT_NE(drawn.context.pixelAt(l + 368, t + 23), kBlue);
    // The white key 64 below the black keys: (380, 25) to (389, 39).
    EXPECT_EQ(drawn.context.pixelAt(l + 380, t + 25), kBlue);
    EXPECT_EQ(drawn.context.pixelAt(l + 388, t + 38), kBlue);
    EXPECT_NE(drawn.context.pixelAt(l + 384, t + 24), kBlue);
    expectSameAt(drawn.context, reference, {{l + 385, t + 10}, {l + 363, t + 29}, {l + 371, t + 30}});
}

TEST(KeyboardDisplay, RemovingAStyleKeepsTheOtherStylesOfTheNote)
{
    KeyboardDisplay display = makeDisplay();
    display.setMark(60, kRed, true, 0);
    display.setMark(60, kBlue, true, 1);
    display.setMark(60, kRed, true, 0);  // an equal mark is appended again
    display.setMark(72, kRed, true, 0);
    EXPECT_EQ(display.markCount(), 4);
    Drawn before;
    drawInto(display, before.context);

    display.setMark(60, kRed, false, 0);
    ASSERT_EQ(display.markCount(), 2);
    EXPECT_EQ(display.markAt(0).note, 60);
    EXPECT_EQ(display.markAt(0).style, 1);
    EXPECT_EQ(display.markAt(0).color, kBlue);
    EXPECT_EQ(display.markAt(1).note, 72);
    Drawn after;
    drawInto(display, after.context);
    // The whole white key of 60 is blue now, where the dot was red.
    EXPECT_EQ(after.context.pixelAt(int(kLeft) + 364, int(kTop) + 32), kBlue);
    EXPECT_EQ(after.context.pixelAt(int(kLeft) + 361, int(kTop) + 27), kBlue);

    display.clearMarks(0);
    ASSERT_EQ(display.markCount(), 1);
    EXPECT_EQ(display.markAt(0).style, 1);
    display.clearMarks(1);
    EXPECT_EQ(display.markCount(), 0);
}

TEST(KeyboardDisplay, NotesBeyondTheKeyboardAreIgnored)
{
    KeyboardDisplay display = makeDisplay();
    for (std::int32_t note : {-1, -12, 128, 1000, -2147483647 - 1, 2147483647})
        display.setMark(note, kRed, true, 1);
    EXPECT_EQ(display.markCount(), 0);
    display.setMark(127, kRed, true, 1);
    display.setMark(0, kRed, true, 1);
    EXPECT_EQ(display.markCount(), 2);
    display.setMark(-1, kRed, false, 1);
    display.setMark(128, kRed, false, 1);
    EXPECT_EQ(display.markCount(), 2);

    // The highest key is marked on the partial octave.
    Drawn drawn;
    drawInto(display, drawn.context);
    int width = 0;
    const int x = keyboardKeyPosition(127, &width);
    EXPECT_EQ(drawn.context.pixelAt(int(kLeft) + x + 1, int(kTop) + 30), kRed);
}

TEST(KeyboardDisplay, OctaveNumbersUnderTheCKeysAndNoMouse)
{
    KeyboardDisplay plain = makeDisplay(0);
    KeyboardDisplay numbered = makeDisplay(1);
    Drawn a, b;
    drawInto(plain, a.context);
    drawInto(numbered, b.context);
    // Some dark ink inside the C key of every octave, none elsewhere changed.
    for (int octave = 0; octave < 11; ++octave) {
        int dark = 0;
        for (int y = int(kTop) + 25; y < int(kTop) + 39; ++y)
            for (int x = int(kLeft) + 72 * octave; x < int(kLeft) + 72 * octave + 9; ++x)
                dark += b.context.pixelAt(x, y) != a.context.pixelAt(x, y);
        EXPECT_GT(dark, 3) << octave;
    }
    EXPECT_EQ(a.context.pixelAt(int(kLeft) + 30, int(kTop) + 30), b.context.pixelAt(int(kLeft) + 30, int(kTop) + 30));

    kit::Point where(100, 10);
    EXPECT_EQ(numbered.onMouseDown(where, kit::kLButton), kit::kMouseNotHandled);
    EXPECT_FALSE(numbered.isTypeOf("Control"));
}

} // namespace
