#include "BitmapCache.h"

#include "Bitmap.h"
#include "DiagnosticsLog.h"
#include "GrowableArray.h"
#include "PlatformServices.h"
#include "SimpleString.h"
#include "WellKnownFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

const std::int32_t effectBitmapOffsets[60] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  // 0..14 are themselves
    40, 15, 16, 26, 31, 35, 17, 18, 34, 19, 32, 20, 21, 22, 23,  // 15..29
    29, 28, 25, 24, 33, 36, 37, 38, 39, 41,                      // 30..39
    42, 43, 44, 45, 46, 47, 48, 49, 50, 51,                      // 40..49 are i + 2
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61,                      // 50..59
};

namespace {

struct CacheEntry {
    std::int32_t id;
    kit::Bitmap* bitmap;
};

bool isFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The buckets, the bundle and the identifier live as long as the process; the
// bitmaps are released when it exits.
struct ProcessCache {
    GrowableArray buckets[BitmapCache::kBucketCount];
    std::string bundle;
    std::string identifier = "com.quillmont.toolkit";
    bool lookedUp = false;
    // The pictures of the table that waited for their first draw when first asked for,
    // in that order (the order the window and its panes were built in): the decode
    // ahead takes them from `nextAhead` on.
    std::vector<kit::Bitmap*> aheadOrder;
    std::size_t nextAhead = 0;
    // The decode ahead's expectation of its cost, from the decodes it timed: it rises at
    // once to a slower figure and comes down slowly from it.
    double aheadMsPerPixel = BitmapCache::kFirstAheadMsPerPixel;

    ProcessCache()
    {
        for (GrowableArray& b : buckets)
            b.setElementSize(sizeof(CacheEntry));
    }
    ~ProcessCache()
    {
        aheadOrder.clear();
        BitmapCache::releaseBuckets(buckets);
    }
};

ProcessCache& cache()
{
    static ProcessCache instance;
    return instance;
}

// Handed to callers on other threads; drawing it draws nothing.
kit::Bitmap* refusedBitmap()
{
    static kit::Bitmap* empty = new kit::Bitmap();
    return empty;
}

// The bitmap of one id from the bundle: the first of the picture types that exists
// is taken. PNG is the only type this platform decodes; another type found first
// leaves the bitmap empty.
kit::Bitmap* createBitmap(std::int32_t id)
{
    kit::Bitmap* bitmap = new kit::Bitmap();
    bitmap->setResourceId(id);
    const std::string& bundle = cache().bundle;
    if (bundle.empty())
        return bitmap;
    static const char* const types[] = {"png", "bmp", "tiff", "jpg", "pict"};
    char name[48];
    for (const char* type : types) {
        std::snprintf(name, sizeof name, "/bmp%05d.%s", int(id), type);
        const std::string path = bundle + name;
        if (!isFile(path))
            continue;
        if (type == types[0]) {
            // The size now, for the layouts; the pixels when the picture is first drawn.
            if (!bitmap->loadPngFileOnUse(path))
                logMessage("bitmap %s could not be read", path.c_str());
        } else {
            logMessage("bitmap %s is of a type this platform does not read", path.c_str());
        }
        bitmap->setResourceId(id);
        break;
    }
    return bitmap;
}

void lookUpBundle()
{
    ProcessCache& c = cache();
    if (c.lookedUp)
        return;
    c.lookedUp = true;
    if (isFolder(c.identifier)) {
        c.bundle = c.identifier;
    } else {
        SimpleString resources;
        bundleResourcesPath(resources);
        if (isFolder(resources.text()))
            c.bundle = resources.text();
    }
    if (c.bundle.empty())
        logMessage("resource bundle %s not found", c.identifier.c_str());
    else
        kit::setResourceFolder(c.bundle);
}

bool refuseOffMainThread(const char* where)
{
    if (isMainThread())
        return false;
    logMessage("%s refused off the main thread", where);
    return true;
}

kit::Bitmap* findOrCreate(GrowableArray* buckets, std::int32_t id)
{
    if (id < 0)
        id = BitmapCache::kFallbackId;
    GrowableArray& bucket = buckets[id % BitmapCache::kBucketCount];
    const int n = bucket.count();
    for (int i = 0; i < n; ++i) {
        const CacheEntry* e = static_cast<const CacheEntry*>(bucket.itemRef(i));
        if (e->id == id)
            return e->bitmap;
    }
    CacheEntry entry{id, createBitmap(id)};
    bucket.add(&entry);
    ProcessCache& c = cache();
    if (buckets == c.buckets && entry.bitmap->pendingRows() > 0)
        c.aheadOrder.push_back(entry.bitmap);
    return entry.bitmap;
}

} // namespace

kit::Bitmap* BitmapCache::getBitmap(std::int32_t id)
{
    if (refuseOffMainThread("BitmapCache::getBitmap"))
        return refusedBitmap();
    lookUpBundle();
    return findOrCreate(cache().buckets, id);
}

kit::Bitmap* BitmapCache::getCachedBitmap(std::int32_t id)
{
    if (refuseOffMainThread("BitmapCache::getCachedBitmap"))
        return refusedBitmap();
    return findOrCreate(cache().buckets, id);
}

kit::Bitmap* BitmapCache::lookupIn(GrowableArray* buckets, std::int32_t id)
{
    if (!buckets || refuseOffMainThread("BitmapCache::lookupIn"))
        return refusedBitmap();
    for (int i = 0; i < kBucketCount; ++i)
        if (buckets[i].elementSize() != int(sizeof(CacheEntry)))
            buckets[i].setElementSize(sizeof(CacheEntry));
    return findOrCreate(buckets, id);
}

kit::Bitmap* BitmapCache::getIndexedBitmap(std::int32_t base, std::int32_t index)
{
    if (refuseOffMainThread("BitmapCache::getIndexedBitmap"))
        return refusedBitmap();
    // An index outside the table has no picture of its own: the fallback answers.
    if (index >= 0 && index < 60) {
        std::int64_t id = std::int64_t(base) + effectBitmapOffsets[index];
        if (id < 0 || id > INT32_MAX)
            id = kFallbackId;
        kit::Bitmap* bitmap = findOrCreate(cache().buckets, std::int32_t(id));
        if (bitmap->getWidth() != 0)
            return bitmap;
    }
    const std::int64_t fallback = std::int64_t(base) + 999;
    return findOrCreate(cache().buckets,
                        fallback < 0 || fallback > INT32_MAX ? kFallbackId : std::int32_t(fallback));
}

void BitmapCache::releaseBuckets(GrowableArray* buckets)
{
    if (!buckets)
        return;
    for (int b = 0; b < kBucketCount; ++b) {
        GrowableArray& bucket = buckets[b];
        if (bucket.elementSize() == int(sizeof(CacheEntry)))
            for (int i = 0; i < bucket.count(); ++i)
                static_cast<CacheEntry*>(bucket.itemRef(i))->bitmap->forget();
        bucket.clear();
    }
}

bool BitmapCache::decodeAhead(double budgetMs)
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
    const auto start = std::chrono::steady_clock::now();
    ProcessCache& c = cache();
    double expected = 0.0;
    while (c.nextAhead < c.aheadOrder.size()) {
        kit::Bitmap* picture = c.aheadOrder[c.nextAhead];
        const int rowsLeft = picture->pendingRows();
        if (rowsLeft == 0) {
            ++c.nextAhead;
            continue;
        }
        // Only as many rows as are expected to end within the budget left: a band the
        // budget cannot hold is not begun, so a large picture takes several calls. The
        // budget is charged with the time spent or the bands' expected cost, the larger.
        const double spent = std::max(Milliseconds(std::chrono::steady_clock::now() - start).count(), expected);
        const double left = budgetMs - spent;
        const double rowCost = c.aheadMsPerPixel * std::max(1, picture->getPixelWidth());
        const double fitting = left > 0.0 ? std::floor(left / rowCost) : 0.0;
        if (fitting < 1.0)
            return true;
        const int rows = int(std::min(fitting, double(rowsLeft)));
        expected += rows * rowCost;
        const auto bandStart = std::chrono::steady_clock::now();
        picture->decodePendingRows(rows);
        const double pixels = double(rows) * std::max(1, picture->getPixelWidth());
        if (pixels >= kAheadTimedPixels) {
            const double rate = Milliseconds(std::chrono::steady_clock::now() - bandStart).count() / pixels;
            c.aheadMsPerPixel = std::max(rate, 0.75 * c.aheadMsPerPixel + 0.25 * rate);
        }
    }
    return false;
}

double BitmapCache::aheadMsPerPixel()
{
    return cache().aheadMsPerPixel;
}

void BitmapCache::setAheadMsPerPixel(double msPerPixel)
{
    cache().aheadMsPerPixel = msPerPixel;
}

GrowableArray* BitmapCache::processBuckets()
{
    return cache().buckets;
}

const std::string& BitmapCache::resourceBundle()
{
    return cache().bundle;
}

bool BitmapCache::bundleLookedUp()
{
    return cache().lookedUp;
}

void setResourceBundleIdentifier(const char* identifier)
{
    ProcessCache& c = cache();
    if (c.lookedUp || !identifier)
        return;
    c.identifier = identifier;
}

const char* resourceBundleIdentifier()
{
    return cache().identifier.c_str();
}
