/*
 * Looks a picture up in the bitmap cache, swaps in the fallback when the result is null or has no
 * area, and remembers which ids were logged.
 */
#include "EditorBitmaps.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DiagnosticsLog.h"

#include <algorithm>
#include <vector>

namespace {

bool isEmpty(const kit::Bitmap* bitmap) { return !bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0; }

// The ids already reported missing (main thread only, like the cache).
std::vector<std::int32_t>& reportedIds()
{
    static std::vector<std::int32_t> ids;
    return ids;
}

} // namespace

kit::Bitmap* getBitmap(std::int32_t id)
{
    kit::Bitmap* bitmap = BitmapCache::getBitmap(id);
    // The fallback id returns as it is, even when empty: there is nothing further to replace it
    // with.
    if (!isEmpty(bitmap) || id == BitmapCache::kFallbackId)
        return bitmap;
    std::vector<std::int32_t>& reported = reportedIds();
    if (std::find(reported.begin(), reported.end(), id) == reported.end()) {
        reported.push_back(id);
        logMessage("getBitmap: no picture %d in the bundle, using %d", int(id), int(BitmapCache::kFallbackId));
    }
    return BitmapCache::getBitmap(BitmapCache::kFallbackId);
}
