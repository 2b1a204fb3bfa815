#pragma once
// How the editor's panes get their bundle bitmaps: through the process-wide bitmap
// cache, never a null or empty bitmap.
#include <cstdint>

namespace kit {
class Bitmap;
}

// The bitmap of bundle resource `id` as BitmapCache::getBitmap gives it (a negative id
// stands for 2035, one object per id, the bundle looked up at the first call). An id
// whose picture the bundle lacks also gets 2035, so that a pane never draws from an
// empty bitmap; the first such request of an id writes one log line.
kit::Bitmap* getBitmap(std::int32_t id);
