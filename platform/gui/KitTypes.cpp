/*
 * Holds the shared rectangle arithmetic, the file filter for drags, the thread check, the release
 * of counted objects and the single definition of guiScale.
 */
#include "KitTypes.h"

#include "PlatformStandIn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kit {

float guiScale = 1.0f;

Rect Rect::intersection(const Rect& o) const
{
    // Rectangles that only touch have no common part: 0..10 and 10..20 give 10..10, which is empty
    // and becomes all zero.
    Rect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom));
    if (r.isEmpty())
        return Rect();
    return r;
}

Rect Rect::united(const Rect& o) const
{
    if (o.isEmpty())
        return *this;
    if (isEmpty())
        return o;
    return Rect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom));
}

bool Color::isNoColor() const
{
    return *this == kNoColor;
}

std::vector<std::string> dragItemPaths(const DragItems& items)
{
    std::vector<std::string> paths;
    for (const DragItem& item : items)
        if (item.kind == DragItem::File)
            paths.push_back(item.data);
    return paths;
}

void checkMainThread(const char* where)
{
#ifndef NDEBUG
    if (!platformIsMainThread()) {
        std::fprintf(stderr, "view kit: %s called off the main thread\n", where);
        std::abort();
    }
#else
    (void)where;
#endif
}

void RefCounted::forget()
{
    // The object may be gone after this, so no member may be used past it.
    if (--references_ <= 0)
        delete this;
}

} // namespace kit
