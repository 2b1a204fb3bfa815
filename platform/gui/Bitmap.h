#pragma once
// Pictures for views: PNG files (the numbered resource bitmaps among them) and
// offscreen pictures with a pixel buffer of their own.
//
// A bitmap has a size in frame units and a pixel density: resource and file bitmaps
// have one pixel per unit unless their size is changed (a half-size picture has
// two); offscreen bitmaps are made at two pixels per unit. A bitmap that could not be
// loaded is 0 x 0 and draws nothing.
#include "DrawContext.h"
#include "KitTypes.h"
#include "PngCodec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// The folder the numbered resource bitmaps are read from ("bmp%05d.png" inside it).
// The loaded module sets it to its bundle's resources; tests to a folder of theirs.
void setResourceFolder(const std::string& folder);
const std::string& resourceFolder();
// The file of a resource id in the resource folder.
std::string resourceFilePath(int resourceId);

class Bitmap : public RefCounted {
public:
    // An empty (0 x 0) bitmap, to be filled by one of the loads below.
    Bitmap();
    // The resource bitmap of an id.
    explicit Bitmap(int resourceId);
    // An offscreen picture of width x height units with a pixel buffer of `density`
    // pixels per unit, transparent black at first.
    Bitmap(double width, double height, int density);
    ~Bitmap() override;

    // Loads a PNG; false (and a 0 x 0 bitmap) when it gives no picture.
    bool loadPng(PngSource& source);
    bool loadPngFile(const std::string& path);
    // Reads the PNG's size now and its pixels when they are first needed (a draw or a
    // pixel read), so that a window laid out from many pictures opens without
    // decoding those it does not show yet. False (and 0 x 0) when the file has no PNG
    // header of a size this kit takes; pixels that cannot be decoded later (a damaged
    // file, or one of another size by then) are transparent: the bitmap keeps the size
    // the layouts took and draws nothing.
    bool loadPngFileOnUse(const std::string& path);
    bool loadResource(int resourceId);

    int getResourceId() const { return resourceId_; }
    // Names the id of a bitmap loaded from a file of a resource folder by its owner.
    void setResourceId(int resourceId) { resourceId_ = resourceId; }
    double getWidth() const { return width_; }
    double getHeight() const { return height_; }
    // Changes the size in units; the pixels stay, so the density changes with it.
    void setSize(double width, double height);
    int getPixelWidth() const { return image_.width; }
    int getPixelHeight() const { return image_.height; }
    bool isLoaded() const { return image_.width > 0 && image_.height > 0; }

    // Draws the part of the picture that starts at `sourceOffset` (units) into `dest`,
    // clipped to `dest`.
    void draw(DrawContext& context, const Rect& dest, const Point& sourceOffset = Point());
    // As draw, but pixels of the transparent colour are left out.
    void drawTransparent(DrawContext& context, const Rect& dest, const Point& sourceOffset = Point());
    // As draw, with every pixel's alpha scaled by alpha / 255.
    void drawAlphaBlend(DrawContext& context, const Rect& dest, const Point& sourceOffset,
                        std::uint8_t alpha);

    void setTransparentColor(const Color& c);
    const Color& getTransparentColor() const { return transparentColor_; }
    // With no-alpha set the picture is drawn opaque.
    void setNoAlpha(bool on) { noAlpha_ = on; }
    bool getNoAlpha() const { return noAlpha_; }

    // Offscreen pixel buffer: per pixel the bytes alpha, red, green, blue (not
    // premultiplied), rows of getBufferRowBytes() bytes. Null for PNG bitmaps.
    std::uint8_t* getPixelBuffer() { return buffer_.empty() ? nullptr : buffer_.data(); }
    int getBufferRowBytes() const { return image_.width * 4; }
    // Tells the bitmap that the pixel buffer changed; the next draw uses the new pixels.
    void setBitsDirty() { bitsDirty_ = true; }

    // One pixel of the picture, alpha not premultiplied.
    Color pixelAt(int px, int py);
    // Decodes now the pixels of a picture read on use that no draw needed yet; false
    // when there was nothing to decode.
    bool decodeIfPending();
    // Decodes up to `rows` more rows of such a picture (a band; a large picture so
    // takes several short calls, and a draw meanwhile finishes it): -1 when nothing
    // was pending, else the rows left (0 once the picture is whole).
    int decodePendingRows(int rows);
    // The rows still to decode of such a picture (all the passes' of an interlaced
    // file once begun); 0 when nothing is pending.
    int pendingRows();

private:
    struct Deferred;
    // The pixels of a PNG read on use, decoded once whichever thread draws first.
    void decodeDeferred();
    // Ends a deferred decode with its pixels, or transparent ones when it gave none of
    // the size laid out. Under the deferred decode's lock.
    void takeDeferredPixels(ArgbImage* decoded);
    void paint(DrawContext& context, const Rect& dest, const Point& sourceOffset, double alpha,
               bool keyed);
    void syncBuffer();
    bool takeDecoded(bool decoded);  // the size after a decode (0 x 0 when it failed)

    int resourceId_ = 0;
    double width_ = 0;
    double height_ = 0;
    ArgbImage image_;
    std::vector<std::uint8_t> buffer_;  // offscreen bitmaps only
    bool bitsDirty_ = false;
    Color transparentColor_ = kNoColor;
    bool noAlpha_ = false;
    std::vector<std::uint32_t> keyed_;  // the picture without its transparent colour
    bool keyedValid_ = false;
    std::unique_ptr<Deferred> deferred_;
};

} // namespace kit
