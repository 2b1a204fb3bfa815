#pragma once
// The one place where a resource id becomes a bitmap. Bitmaps are created on their
// first request from the resource bundle's "bmp%05d" pictures and kept until the
// process ends; a missing picture is kept as a 0 x 0 bitmap, so its file is never
// looked for again.
//
// On this platform the resource bundle is a folder: the bundle identifier is either
// the path of a folder (which is then the bundle) or an identifier text, which names
// the resources of the bundle the module was loaded from (Contents/Resources beside
// the module's executable folder).
//
// Main thread only. A request from any other thread is refused: it gets an empty
// bitmap that is not cached, and the buckets are not touched.
#include <cstdint>
#include <string>

class GrowableArray;

namespace kit {
class Bitmap;
}

// Offsets from a picture base (31000, 32000) by effect type 0..59.
extern const std::int32_t effectBitmapOffsets[60];

class BitmapCache {
public:
    static constexpr int kBucketCount = 20;
    // The fallback id used for negative ids.
    static constexpr std::int32_t kFallbackId = 2035;

    // The bitmap of an id, never null; the first call looks the resource bundle up.
    static kit::Bitmap* getBitmap(std::int32_t id);
    // The same without the bundle lookup.
    static kit::Bitmap* getCachedBitmap(std::int32_t id);
    // The same in a table of kBucketCount buckets given by the caller (who then owns
    // the bitmaps created; see releaseBuckets).
    static kit::Bitmap* lookupIn(GrowableArray* buckets, std::int32_t id);
    // base + effectBitmapOffsets[index], or base + 999 when that picture has no width.
    static kit::Bitmap* getIndexedBitmap(std::int32_t base, std::int32_t index);

    // Decodes pictures of the process table that no draw needed yet, in the order they
    // were first asked for, in bands of rows, each band only when it is expected to end
    // within what is left of `budgetMs` of wall-clock time (so nothing is begun that the
    // budget cannot hold, and a large picture takes several calls); false once none is
    // left. Main thread: an editor's idle calls decode ahead of the pages' first draws
    // with what is left of each call's share of the host's main thread.
    static bool decodeAhead(double budgetMs);
    // The cost the decode ahead expects, in milliseconds a pixel: it starts here and
    // follows the bands it times (those of at least kAheadTimedPixels), rising at once
    // to a slower figure.
    static constexpr double kFirstAheadMsPerPixel = 25.0e-6;
    static constexpr double kAheadTimedPixels = 16384.0;
    static double aheadMsPerPixel();
    static void setAheadMsPerPixel(double msPerPixel);
    // Releases every bitmap of a bucket table, then empties its buckets.
    static void releaseBuckets(GrowableArray* buckets);
    // The process-wide table (for tests that look at the buckets).
    static GrowableArray* processBuckets();

    // The folder the bundle lookup found; empty before it or when nothing was found.
    static const std::string& resourceBundle();
    static bool bundleLookedUp();
};

// Replaces the identifier by which the bundle is looked up; no effect after the lookup.
void setResourceBundleIdentifier(const char* identifier);
const char* resourceBundleIdentifier();
