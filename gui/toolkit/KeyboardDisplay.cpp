/*
 * Draws a keyboard from repeated octave pictures, then the coloured marks, then optional octave
 * numbers, in that order, so later layers cover earlier ones. Marks are kept in a flat list in the
 * order they were added; setMark and clearMarks edit the list and set the view dirty, and draw
 * turns each note into a rectangle through keyRect. The same rectangles place the octave numbers,
 * so marks and labels follow one geometry.
 */
#include "KeyboardDisplay.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "NoteNames.h"
#include "ToolkitResources.h"

#include <cstdio>

namespace {

constexpr std::int32_t kHighestNote = 127;
// A black key's mark covers its upper 23 units; a white key's the 14 below the black keys.
constexpr double kBlackKeyBottom = 23;
constexpr double kWhiteKeyTop = 25;
constexpr double kWhiteKeyBottom = 39;
constexpr double kDotDiameter = 10;

bool validNote(std::int32_t note) { return note >= 0 && note <= kHighestNote; }

} // namespace

bool isBlackKey(std::int32_t note)
{
    // The second remainder keeps negative notes in 0..11: -2 gives -2, then 10, which is a black
    // key.
    const std::int32_t pitchClass = ((note % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

KeyboardDisplay::KeyboardDisplay(double x, double y, std::int32_t setting1, std::int32_t setting2,
                                 std::int32_t keyCount, std::int32_t setting3, std::int32_t octaveNumbers,
                                 std::int32_t octaveNumberOffset, void* pointerSetting)
    : View(kit::Rect::ofSize(x, y, kWidth, kHeight)),
      pointerSetting_(pointerSetting),
      setting1_(setting1),
      setting2_(setting2),
      keyCount_(keyCount),
      setting3_(setting3),
      octaveNumbers_(octaveNumbers),
      octaveNumberOffset_(octaveNumberOffset),
      marks_(int(sizeof(Mark)))
{
}

std::int32_t KeyboardDisplay::octaveCount() const
{
    // Rounds up to whole octaves: 128 keys give 139 / 12 = 11 and 88 keys give 8. A count of zero
    // or less draws none.
    return keyCount_ > 0 ? (keyCount_ + 11) / 12 : 0;
}

void KeyboardDisplay::setMark(std::int32_t note, const kit::Color& color, bool add, std::int32_t style)
{
    // A note beyond the keyboard has no key to mark.
    if (!validNote(note))
        return;
    if (add) {
        const Mark mark{note, color, style};
        marks_.add(&mark);
    } else {
        // Runs from the end because a removal moves the later marks down; going forwards would
        // skip the one after each removed mark.
        for (int i = marks_.count() - 1; i >= 0; --i)
            if (markAt(i).note == note && markAt(i).style == style)
                marks_.removeAt(i);
    }
    setDirty(true);
}

void KeyboardDisplay::clearMarks(std::int32_t style)
{
    for (int i = marks_.count() - 1; i >= 0; --i)
        if (markAt(i).style == style)
            marks_.removeAt(i);
    setDirty(true);
}

kit::Rect KeyboardDisplay::keyRect(std::int32_t note) const
{
    int width = 0;
    const int start = keyboardKeyPosition(note, &width);
    const kit::Rect& r = getViewSize();
    const double left = r.left + start;
    if (isBlackKey(note))
        return kit::Rect(left, r.top, left + width, r.top + kBlackKeyBottom);
    return kit::Rect(left, r.top + kWhiteKeyTop, left + width, r.top + kWhiteKeyBottom);
}

void KeyboardDisplay::draw(kit::DrawContext* context)
{
    // With no context nothing can be drawn, but the dirty flag is still cleared.
    if (!context) {
        setDirty(false);
        return;
    }
    const kit::Rect& r = getViewSize();
    // Only the upper half of each octave picture is the plain keyboard.
    const double octaveWidth = BitmapCache::getBitmap(kOctaveBitmapId)->getWidth();
    const std::int32_t octaves = octaveCount();
    for (std::int32_t i = 0; i < octaves; ++i) {
        // Octave 10 starts at note 120 and ends at 127, so it has only 8 keys and needs its own
        // picture.
        kit::Bitmap* picture = BitmapCache::getBitmap(i == 10 ? kLastOctaveBitmapId : kOctaveBitmapId);
        const kit::Rect dest = kit::Rect::ofSize(r.left + i * octaveWidth, r.top, picture->getWidth(),
                                                 picture->getHeight() / 2);
        picture->draw(*context, dest, kit::Point(0, 0));
    }

    const kit::Color savedFill = context->getFillColor();
    // Where marks overlap, the one added last lies on top. A style other than 0 or 1 stays in the
    // list but draws nothing.
    for (int i = 0; i < marks_.count(); ++i) {
        const Mark& mark = markAt(i);
        if (!validNote(mark.note))
            continue;
        const kit::Rect key = keyRect(mark.note);
        context->setFillColor(mark.color);
        if (mark.style == 1) {
            context->drawRect(key, kit::DrawStyle::Filled);
        } else if (mark.style == 0) {
            // The dot has a fixed size and is centred in the mark area: on a white key, 25 to 39
            // units down, it covers 27 to 37.
            const double cx = (key.left + key.right) / 2;
            const double cy = (key.top + key.bottom) / 2;
            const double radius = kDotDiameter / 2;
            context->drawEllipse(kit::Rect(cx - radius, cy - radius, cx + radius, cy + radius),
                                 kit::DrawStyle::Filled);
        }
    }
    context->setFillColor(savedFill);

    if (octaveNumbers_) {
        const kit::Color savedFont = context->getFontColor();
        context->setFontColor(kit::kBlack);
        context->setFont(blackFont9);
        for (std::int32_t i = 0; i < octaves; ++i) {
            char text[16];
            // With an offset of 3, octave 5, which starts at note 60, is labelled 3.
            std::snprintf(text, sizeof text, "%d", int(i + octaveNumberOffset_ - 5));
            // Note 12 * i is the C of octave i, so the number is centred in the white part of that
            // key.
            context->drawString(text, keyRect(12 * i), kit::TextAlign::Center);
        }
        context->setFontColor(savedFont);
    }
    setDirty(false);
}
