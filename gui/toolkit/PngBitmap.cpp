#include "PngBitmap.h"

#include "FileReader.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

// ---- the data provider

PngFileSource::PngFileSource(const char* path)
{
    auto* reader = new FileReader(path ? path : "");
    if (reader->isOpen())
        reader_ = reader;
    else
        delete reader;
}

PngFileSource::~PngFileSource()
{
    delete reader_;
}

std::size_t PngFileSource::read(void* buffer, std::size_t count)
{
    if (!reader_ || count == 0)
        return 0;
    // The reader counts in ints: large requests are served in pieces.
    std::size_t total = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const int piece = int(std::min<std::size_t>(count - total, 1 << 30));
        const int got = reader_->read(out + total, piece);
        if (got <= 0)
            break;
        total += std::size_t(got);
        if (got < piece)
            break;
    }
    return total;
}

std::size_t PngFileSource::skipForward(std::size_t count)
{
    if (!reader_)
        return 0;
    const std::int64_t before = reader_->tell();
    reader_->seek(std::int32_t(std::min<std::size_t>(count, 0x7fffffff)), 1);
    const std::int64_t after = reader_->tell();
    return after > before ? std::size_t(after - before) : 0;
}

void PngFileSource::rewind()
{
    if (reader_)
        reader_->seek(0, 0);
}

// ---- bitmap contexts

ArgbContext* createArgbContextForImage(kit::Bitmap& image)
{
    const int width = image.getPixelWidth();
    const int height = image.getPixelHeight();
    auto* context = new (std::nothrow) ArgbContext;
    if (!context) {
        std::fputs("Context not created!", stderr);
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        std::fputs("Memory not allocated!", stderr);
        delete context;
        return nullptr;
    }
    try {
        context->data.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        std::fputs("Memory not allocated!", stderr);
        delete context;
        return nullptr;
    }
    context->width = width;
    context->height = height;
    // Drawn at its pixel size: every pixel lands on one context pixel.
    std::uint8_t* p = context->data.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) {
            const kit::Color c = image.pixelAt(x, y);
            const unsigned a = c.alpha;
            auto mul = [a](unsigned v) { return std::uint8_t((v * a + 127) / 255); };
            p[0] = std::uint8_t(a);
            p[1] = mul(c.red);
            p[2] = mul(c.green);
            p[3] = mul(c.blue);
        }
    return context;
}

// ---- PngBitmap

PngBitmap::PngBitmap(const char* path, bool halfSize)
{
    setTransparentColor(kit::Color(255, 255, 255, 0));
    loadPng(path, halfSize);
}

PngBitmap::PngBitmap(kit::Frame* /*frame*/, double width, double height, PngBitmap* mask)
    : kit::Bitmap(width, height, 2), maskSource_(mask)
{
    setNoAlpha(false);
    fillAlphaFromMask();
}

PngBitmap::~PngBitmap() = default;

bool PngBitmap::loadPng(const char* path, bool halfSize)
{
    name_.assign(path ? path : "");
    halfSize_ = halfSize;
    PngFileSource source(path);
    // Without a reader the decode sees no bytes and leaves the bitmap 0 x 0.
    const bool loaded = kit::Bitmap::loadPng(source);
    if (loaded && halfSize)
        setSize(getPixelWidth() / 2.0, getPixelHeight() / 2.0);
    setNoAlpha(false);
    return loaded;
}

void PngBitmap::fillAlphaFromMask()
{
    std::uint8_t* buffer = getPixelBuffer();
    const int width = getPixelWidth();
    const int height = getPixelHeight();
    if (!maskSource_ || !maskSource_->isLoaded()) {
        if (buffer)
            std::fill(buffer, buffer + std::size_t(width) * height * 4, std::uint8_t(255));
        setBitsDirty();
        return;
    }
    std::unique_ptr<ArgbContext> context(createArgbContextForImage(*maskSource_));
    if (!context || !buffer)
        return;
    const int maskWidth = context->width;
    const int maskHeight = context->height;
    const float step = maskWidth == width ? 1.0f : float(maskWidth) / float(width);
    // Rows and columns are clamped to the mask, so a mask of any shape is sampled
    // inside its own pixels.
    for (int i = 0; i < height; ++i) {
        const int row = std::min(int(float(i) * step), maskHeight - 1);
        const std::uint8_t* source = context->data.data() + std::size_t(row) * context->rowBytes();
        std::uint8_t* dest = buffer + std::size_t(i) * getBufferRowBytes();
        for (int j = 0; j < width; ++j) {
            const int column = std::min(int(float(j) * step), maskWidth - 1);
            dest[std::size_t(j) * 4] = source[std::size_t(column) * 4 + 1];
        }
    }
    setBitsDirty();
}

CoverCrop coverCropFor(int sourceWidth, int sourceHeight, int width, int height)
{
    CoverCrop crop;
    if (width <= 0 || height <= 0)
        return crop;
    crop.rx = float(sourceWidth) / float(width);
    crop.ry = float(sourceHeight) / float(height);
    if (crop.ry > crop.rx) {
        crop.rowOffset = std::max(0, (sourceHeight - int(double(sourceWidth) * height / width)) / 2);
    } else {
        crop.columnOffset = std::max(0, (sourceWidth - int(double(sourceHeight) * width / height)) / 2);
    }
    crop.scale = std::min(crop.rx, crop.ry);
    return crop;
}

void PngBitmap::fillFromRgb(const std::uint8_t* rgb, int sourceWidth, int sourceHeight)
{
    std::uint8_t* buffer = getPixelBuffer();
    const int width = getPixelWidth();
    const int height = getPixelHeight();
    if (!buffer || !rgb || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const CoverCrop crop = coverCropFor(sourceWidth, sourceHeight, width, height);
    for (int r = 0; r < height; ++r) {
        const int row = std::min(int(float(r) * crop.scale) + crop.rowOffset, sourceHeight - 1);
        const std::uint8_t* source = rgb + std::size_t(row) * std::size_t(sourceWidth) * 3;
        std::uint8_t* dest = buffer + std::size_t(r) * getBufferRowBytes();
        for (int k = 0; k < width; ++k) {
            const int column = std::min(int(float(k) * crop.scale) + crop.columnOffset, sourceWidth - 1);
            const std::uint8_t* s = source + std::size_t(column) * 3;
            std::uint8_t* d = dest + std::size_t(k) * 4;
            d[1] = s[0];
            d[2] = s[1];
            d[3] = s[2];
        }
    }
    setNoAlpha(false);
    setBitsDirty();
}

// ---- the image cache

namespace {

struct CacheStore {
    std::mutex mutex;
    std::vector<PngBitmap*> bitmaps;
    ~CacheStore()
    {
        for (PngBitmap* b : bitmaps)
            delete b;
        bitmaps.clear();
    }
};

CacheStore cacheStore;

} // namespace

PngBitmap* ImageCache::getImage(const char* path, bool halfSize)
{
    if (!path)
        return nullptr;
    std::lock_guard<std::mutex> lock(cacheStore.mutex);
    // The scale is part of the key: a file loaded at one scale is never handed out
    // at the other.
    for (PngBitmap* b : cacheStore.bitmaps)
        if (b->isHalfSize() == halfSize && b->name().compare(path) == 0) {
            b->remember();
            return b;
        }
    auto* bitmap = new PngBitmap(path, halfSize);
    if (bitmap->getWidth() == 0 || bitmap->getHeight() == 0) {
        delete bitmap;
        return nullptr;
    }
    cacheStore.bitmaps.push_back(bitmap);
    return bitmap;
}

int ImageCache::count()
{
    std::lock_guard<std::mutex> lock(cacheStore.mutex);
    return int(cacheStore.bitmaps.size());
}
