/*
 * Loads pictures, keeps them as premultiplied 32-bit pixels and paints them through cairo, with
 * the size in layout units held apart from the size in pixels. A picture loaded for use later has
 * only its header read at first; its pixels are decoded by the first draw or pixel query, or ahead
 * of that in bands of rows. The Deferred record carries that state, and its lock and pending flag
 * let one thread decode while another asks for the same picture. Before pixels are used, any
 * pending decode is finished first and then edits in the offscreen byte buffer are folded in.
 */
#include "Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace kit {

namespace {
std::string& folderSetting()
{
    static std::string folder;
    return folder;
}
} // namespace

void setResourceFolder(const std::string& folder)
{
    folderSetting() = folder;
}

const std::string& resourceFolder()
{
    return folderSetting();
}

std::string resourceFilePath(int resourceId)
{
    char name[32];
    // Pads the number to five digits: 7 gives bmp00007.png, joined to the folder with a slash only
    // if the folder lacks one. Without a folder the bare name is returned, relative to the working
    // directory.
    std::snprintf(name, sizeof name, "bmp%05d.png", resourceId);
    const std::string& folder = resourceFolder();
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// What is left to do for a picture whose pixels are not decoded yet. The flag may be read without
// the lock as a quick test, but is cleared only after the pixels are in place.
struct Bitmap::Deferred {
    std::string path;
    std::mutex lock;
    std::atomic<bool> pending{true};
    // A decode begun in bands by decodePendingRows; a draw finishes it.
    std::unique_ptr<PngRowReader> reader;
};

namespace {

// The size in a PNG file's header (its signature, then the IHDR chunk), without
// reading further; false when the file does not start as a PNG of a size taken.
bool readPngSize(const std::string& path, int& width, int& height)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // These 24 bytes are the 8-byte signature, the chunk's length and type, then width at 16 and
    // height at 20.
    unsigned char head[24];
    const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (!read || std::equal(kSignature, kSignature + 8, head) == false || head[12] != 'I' || head[13] != 'H' ||
        head[14] != 'D' || head[15] != 'R')
        return false;
    // PNG numbers are big-endian: the bytes 0, 0, 1, 44 make 300.
    auto word = [&](int at) {
        return (std::uint32_t(head[at]) << 24) | (std::uint32_t(head[at + 1]) << 16) |
               (std::uint32_t(head[at + 2]) << 8) | std::uint32_t(head[at + 3]);
    };
    const std::uint32_t w = word(16), h = word(20);
    // Each side is limited before the conversion to int, and the product is taken in 64 bits so
    // that it cannot overflow.
    if (w == 0 || h == 0 || w > std::uint32_t(kPngMaxSide) || h > std::uint32_t(kPngMaxSide) ||
        std::int64_t(w) * std::int64_t(h) > kPngMaxPixels)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

} // namespace

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int resourceId)
{
    loadResource(resourceId);
}

Bitmap::Bitmap(double width, double height, int density)
{
    // The pixel size is the layout size times the density, rounded: 10.5 units at density 2 give
    // 21 pixels. Negative sizes become 0 and a density below 1 becomes 1.
    const int d = density > 0 ? density : 1;
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    image_.width = int(std::lround(width_ * d));
    image_.height = int(std::lround(height_ * d));
    image_.pixels.assign(std::size_t(image_.width) * image_.height, 0);
    buffer_.assign(std::size_t(image_.width) * image_.height * 4, 0);
}

Bitmap::~Bitmap() = default;

// Common end of the loads: drops any earlier deferred decode, keyed copy and offscreen buffer,
// which belonged to the previous picture. The layout size becomes one unit per pixel, or 0 on
// failure.
bool Bitmap::takeDecoded(bool decoded)
{
    deferred_.reset();
    keyedValid_ = false;
    buffer_.clear();
    bitsDirty_ = false;
    width_ = decoded ? image_.width : 0;
    height_ = decoded ? image_.height : 0;
    return decoded;
}

bool Bitmap::loadPng(PngSource& source)
{
    return takeDecoded(decodePng(source, image_));
}

bool Bitmap::loadPngFile(const std::string& path)
{
    return takeDecoded(decodePngFile(path, image_));
}

bool Bitmap::loadPngFileOnUse(const std::string& path)
{
    int width = 0, height = 0;
    image_ = ArgbImage();
    if (!readPngSize(path, width, height))
        return takeDecoded(false);
    // This clears the old state while image_ is still empty, so the header's size has to be set
    // after it. The pixel vector stays empty until the decode.
    takeDecoded(true);
    image_.width = width;
    image_.height = height;
    width_ = width;
    height_ = height;
    deferred_.reset(new Deferred);
    deferred_->path = path;
    return true;
}

// Ends a deferred decode, with null standing for failure. The callers hold the Deferred lock.
void Bitmap::takeDeferredPixels(ArgbImage* decoded)
{
    // A file that changed its size since its header was read is not what was laid out.
    // Pixels that cannot be had are transparent: the size stays as the layouts took it,
    // and other threads may be reading it while this one decodes.
    if (decoded && decoded->width == image_.width && decoded->height == image_.height)
        image_.pixels.swap(decoded->pixels);
    else
        image_.pixels.assign(std::size_t(image_.width) * image_.height, 0);
    keyedValid_ = false;
    Deferred* d = deferred_.get();
    // The reader goes only after the swap, since decoded may point at its image. The release store
    // comes last so that a thread seeing pending as false also sees the pixels.
    d->reader.reset();
    d->pending.store(false, std::memory_order_release);
}

void Bitmap::decodeDeferred()
{
    Deferred* d = deferred_.get();
    if (!d || !d->pending.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(d->lock);
    // Looks again under the lock, because another thread may have finished the decode while this
    // one waited.
    if (!d->pending.load(std::memory_order_relaxed))
        return;
    if (d->reader) {
        // The bands left of a decode begun ahead.
        PngRowReader& reader = *d->reader;
        const bool read = reader.readRows(reader.rowsLeft());
        takeDeferredPixels(read && reader.finished() ? &reader.image() : nullptr);
        return;
    }
    ArgbImage decoded;
    takeDeferredPixels(decodePngFile(d->path, decoded) ? &decoded : nullptr);
}

// Answers true if a decode was pending at the first look, even when another thread completes it
// before this one gets the lock.
bool Bitmap::decodeIfPending()
{
    Deferred* d = deferred_.get();
    if (!d || !d->pending.load(std::memory_order_acquire))
        return false;
    decodeDeferred();
    return true;
}

int Bitmap::pendingRows()
{
    Deferred* d = deferred_.get();
    if (!d || !d->pending.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!d->pending.load(std::memory_order_relaxed))
        return 0;
    // Never less than 1 while pending, so 0 can only mean that nothing is left to do.
    return d->reader ? std::max(d->reader->rowsLeft(), 1) : std::max(image_.height, 1);
}

// Decodes up to the given number of rows and answers how many remain. 0 means this call ended the
// decode, whether it succeeded or failed, and -1 that there was nothing pending.
int Bitmap::decodePendingRows(int rows)
{
    Deferred* d = deferred_.get();
    if (!d || !d->pending.load(std::memory_order_acquire))
        return -1;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!d->pending.load(std::memory_order_relaxed))
        return -1;
    if (!d->reader) {
        d->reader.reset(new PngRowReader);
        // A file that will not open ends the decode with transparent pixels, so callers do not
        // keep trying it.
        if (!d->reader->open(d->path)) {
            takeDeferredPixels(nullptr);
            return 0;
        }
    }
    PngRowReader& reader = *d->reader;
    if (!reader.readRows(rows) || reader.finished()) {
        takeDeferredPixels(reader.finished() && !reader.failed() ? &reader.image() : nullptr);
        return 0;
    }
    return reader.rowsLeft();
}

bool Bitmap::loadResource(int resourceId)
{
    resourceId_ = resourceId;
    return loadPngFileOnUse(resourceFilePath(resourceId));
}

// Changes only the layout size; the pixels stay, so paint works out a new density. A picture 100
// pixels wide set to 50 units is drawn at density 2.
void Bitmap::setSize(double width, double height)
{
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
}

void Bitmap::setTransparentColor(const Color& c)
{
    transparentColor_ = c;
    keyedValid_ = false;
}

// The offscreen buffer's straight A, R, G, B bytes become the premultiplied words drawn.
void Bitmap::syncBuffer()
{
    if (!bitsDirty_ || buffer_.empty())
        return;
    for (std::size_t i = 0; i < image_.pixels.size(); ++i) {
        const std::uint8_t* p = &buffer_[i * 4];
        const unsigned a = p[0];
        // Adding 127 rounds to the nearest: colour 200 at alpha 128 is stored as 100.
        auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
        image_.pixels[i] = (std::uint32_t(a) << 24) | (mul(p[1]) << 16) | (mul(p[2]) << 8) | mul(p[3]);
    }
    bitsDirty_ = false;
    keyedValid_ = false;
}

Color Bitmap::pixelAt(int px, int py)
{
    // The decode and the sync must come before the lookup, in this order. The coordinates are
    // pixels, not layout units.
    decodeDeferred();
    syncBuffer();
    if (px < 0 || py < 0 || px >= image_.width || py >= image_.height)
        return kNoColor;
    const std::uint32_t w = image_.pixels[std::size_t(py) * image_.width + px];
    const unsigned a = w >> 24;
    // Undoes the premultiplication, with some loss at low alpha: 100 at alpha 128 comes back as
    // 199, not 200. Alpha 0 gives 0 and avoids a division by zero.
    auto un = [a](unsigned c) { return std::uint8_t(a ? (c * 255 + a / 2) / a : 0); };
    return Color(un((w >> 16) & 0xff), un((w >> 8) & 0xff), un(w & 0xff), std::uint8_t(a));
}

// Common path of the three draw calls. The source offset is in layout units and names the point of
// the picture that lands on the top left corner of dest.
void Bitmap::paint(DrawContext& context, const Rect& dest, const Point& sourceOffset, double alpha,
                   bool keyed)
{
    if (!isLoaded() || width_ <= 0 || height_ <= 0 || dest.isEmpty())
        return;
    decodeDeferred();
    syncBuffer();
    std::uint32_t* pixels = image_.pixels.data();
    if (keyed && !transparentColor_.isNoColor()) {
        // The keyed copy is made once and reused until the pixels or the key colour change; image_
        // keeps its original pixels for unkeyed draws.
        if (!keyedValid_) {
            keyed_ = image_.pixels;
            const Color& t = transparentColor_;
            const std::uint32_t rgb = (std::uint32_t(t.red) << 16) | (std::uint32_t(t.green) << 8) | t.blue;
            for (std::uint32_t& w : keyed_)
                if ((w >> 24) == 0xff && (w & 0xffffff) == rgb)
                    w = 0;
            keyedValid_ = true;
        }
        pixels = keyed_.data();
    }
    // Cairo uses these pixels in place without copying them, so the vector must not change until
    // the surface is destroyed. The RGB24 format ignores the alpha byte.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), noAlpha_ ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
        image_.width, image_.height, image_.width * 4);
    cairo_t* cr = context.cairo();
    const Point& off = context.getOffset();
    const double dx = dest.left + off.x;
    const double dy = dest.top + off.y;
    const double densityX = image_.width / width_;
    const double densityY = image_.height / height_;
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dest.width(), dest.height());
    // The clip is set before the translation, so it stays at dest while the picture moves beneath
    // it.
    cairo_clip(cr);
    cairo_translate(cr, dx - sourceOffset.x, dy - sourceOffset.y);
    // One picture pixel covers 1/density units: 200 pixels over 100 units give density 2 and a
    // scale of 0.5.
    cairo_scale(cr, 1.0 / densityX, 1.0 / densityY);
    cairo_set_source_surface(cr, source, 0, 0);
    // Whole-number magnifications keep every picture pixel a sharp block.
    const double deviceRatio = context.getScale() / densityX;
    // A context scale of 2 with density 1 gives ratio 2 and nearest sampling; with density 2 it
    // gives 1, also nearest. Ratios such as 1.5 or 0.5 are smoothed.
    const bool whole = std::fabs(deviceRatio - std::round(deviceRatio)) < 1e-9 && deviceRatio >= 1;
    cairo_pattern_set_filter(cairo_get_source(cr), whole ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    if (alpha >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

void Bitmap::draw(DrawContext& context, const Rect& dest, const Point& sourceOffset)
{
    paint(context, dest, sourceOffset, 1.0, false);
}

void Bitmap::drawTransparent(DrawContext& context, const Rect& dest, const Point& sourceOffset)
{
    paint(context, dest, sourceOffset, 1.0, true);
}

void Bitmap::drawAlphaBlend(DrawContext& context, const Rect& dest, const Point& sourceOffset,
                            std::uint8_t alpha)
{
    paint(context, dest, sourceOffset, alpha / 255.0, false);
}

} // namespace kit
