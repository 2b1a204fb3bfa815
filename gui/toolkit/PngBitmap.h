#pragma once
// Pictures that live as files: PNG images of control skins and patch pictures.
//
// `PngBitmap` is a view-kit bitmap that is either decoded from a PNG file, read
// through `FileReader` so that files inside packed-folder archives and behind link
// files load like plain ones, or built as an offscreen picture of a given size whose
// alpha comes from a mask picture and whose colours are filled later from RGB pixels
// scaled to cover it. Releasing a reference to a `PngBitmap` does nothing: it lives
// until its owner (the image cache, or the view that built it) deletes it.
//
// `ImageCache` hands out one shared `PngBitmap` per file and scale for the whole
// process; it owns them until process exit.
#include "Bitmap.h"
#include "PngCodec.h"
#include "SimpleString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FileReader;

namespace kit {
class Frame;
}

// The sequential data provider of a PNG load: the bytes of one file (or archive
// entry) read in order, with skip and rewind. Without a reader (the file did not
// open) every call answers 0.
class PngFileSource : public kit::PngSource {
public:
    explicit PngFileSource(const char* path);
    ~PngFileSource() override;
    PngFileSource(const PngFileSource&) = delete;
    PngFileSource& operator=(const PngFileSource&) = delete;

    bool hasReader() const { return reader_ != nullptr; }
    // Up to count bytes into the buffer; how many were delivered.
    std::size_t read(void* buffer, std::size_t count) override;
    // Moves count bytes forward from here; how many bytes were skipped.
    std::size_t skipForward(std::size_t count);
    // Back to the first byte (of the entry, inside an archive).
    void rewind();

private:
    FileReader* reader_ = nullptr;
};

// Premultiplied alpha-first pixels of a picture at its pixel size: per pixel the
// bytes alpha, red, green, blue, rows of 4 x width bytes.
struct ArgbContext {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;
    std::size_t rowBytes() const { return std::size_t(width) * 4; }
};

// A context of the image's pixel size with the image drawn into it, or null (with a
// line on standard error) when it could not be made. The caller deletes it.
ArgbContext* createArgbContextForImage(kit::Bitmap& image);

class PngBitmap : public kit::Bitmap {
public:
    // Decodes the PNG at path; a path that gives no picture leaves a 0 x 0 bitmap.
    // With halfSize the bitmap has half the picture's pixel size in units.
    PngBitmap(const char* path, bool halfSize);
    // An offscreen picture of width x height units (twice that in pixels) whose alpha
    // comes from the mask's picture; opaque white without a mask picture. The mask is
    // not owned. The frame is the editor's the picture is made for (may be null).
    PngBitmap(kit::Frame* frame, double width, double height, PngBitmap* mask);
    ~PngBitmap() override;

    // Releasing a reference never frees a PngBitmap.
    void forget() override {}

    bool loadPng(const char* path, bool halfSize);
    // Copies tightly packed 8-bit RGB pixels (rows of 3 x sourceWidth bytes, top row
    // first) into the colour bytes of the pixel buffer, scaled and centred so that
    // they cover the whole picture; alpha is left as the mask made it.
    void fillFromRgb(const std::uint8_t* rgb, int sourceWidth, int sourceHeight);

    const SimpleString& name() const { return name_; }
    bool isHalfSize() const { return halfSize_; }
    PngBitmap* maskSource() const { return maskSource_; }

private:
    void fillAlphaFromMask();

    PngBitmap* maskSource_ = nullptr;
    SimpleString name_;
    bool halfSize_ = false;
};

// The cover crop of fillFromRgb for a destination of width x height pixels.
struct CoverCrop {
    float rx = 0;
    float ry = 0;
    int columnOffset = 0;
    int rowOffset = 0;
    float scale = 0;
};
CoverCrop coverCropFor(int sourceWidth, int sourceHeight, int width, int height);

class ImageCache {
public:
    // The shared bitmap of the file at that scale (its reference count raised when
    // it was there already), or null when the file gives no picture; nothing is
    // kept for a file that failed, so a later request tries again.
    static PngBitmap* getImage(const char* path, bool halfSize);
    // How many bitmaps the cache holds.
    static int count();
};
