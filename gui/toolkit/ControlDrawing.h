#pragma once
// Small drawing helpers shared by the toolkit's sliders and knobs.
#include "Bitmap.h"
#include "DrawContext.h"

namespace controldrawing {

inline double widthOf(const kit::Bitmap* b)
{
    return b ? b->getWidth() : 0.0;
}

inline double heightOf(const kit::Bitmap* b)
{
    return b ? b->getHeight() : 0.0;
}

// Draws the part of the bitmap from `source` into the rectangle at (left, top).
inline void drawAt(kit::DrawContext* context, kit::Bitmap* bitmap, double left, double top, double width,
                   double height, const kit::Point& source = kit::Point())
{
    if (bitmap && width > 0 && height > 0)
        bitmap->draw(*context, kit::Rect(left, top, left + width, top + height), source);
}

} // namespace controldrawing
