// PNG pictures of the view kit and the file bitmaps of the editor: the input is
// decoded from memory (any colour type, depth and interlacing) and drawn once at
// twice the density; read as a file through the file reader it becomes the mask of
// built pictures of several shapes, whose colours are then cover-filled from RGB
// pixels taken from the input itself. The same file is also read as resource pictures
// are: its size from the header, its pixels at the first draw, or in bands of rows
// decoded ahead of it.
#include "Bitmap.h"
#include "DrawContext.h"
#include "FuzzSupport.h"
#include "PngBitmap.h"
#include "PngCodec.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
class BytesSource : public kit::PngSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t read(void* buffer, size_t count) override
    {
        const size_t n = count < size_ - pos_ ? count : size_ - pos_;
        if (n)
            std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Built pictures of a few shapes masked by the picture, then filled from RGB pixels
// of a shape taken from the input's first bytes.
void maskAndFill(PngBitmap& mask, const uint8_t* data, size_t size)
{
    static const double shapes[][2] = {{8, 8}, {13, 5}, {3, 17}, {1, 1}};
    const int sourceWidth = 1 + (size > 0 ? data[0] % 40 : 0);
    const int sourceHeight = 1 + (size > 1 ? data[1] % 40 : 0);
    std::vector<uint8_t> rgb(size_t(sourceWidth) * sourceHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = size ? data[i % size] : 0;
    for (const auto& shape : shapes) {
        PngBitmap built(nullptr, shape[0], shape[1], &mask);
        built.fillFromRgb(rgb.data(), sourceWidth, sourceHeight);
        built.pixelAt(int(shape[0]) - 1, int(shape[1]) - 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kit::Bitmap bitmap;
    BytesSource source(data, size);
    if (bitmap.loadPng(source) && bitmap.getPixelWidth() * bitmap.getPixelHeight() <= 4096) {
        kit::DrawContext context(16, 16, 2.0);
        bitmap.draw(context, kit::Rect(0, 0, 16, 16), kit::Point(1, 1));
        bitmap.pixelAt(0, 0);
    }
    const auto file = brastel::fuzz::inputFile(data, size, ".png");
    // Read for its size first and decoded at its first draw, as resource pictures are.
    kit::Bitmap onUse;
    if (onUse.loadPngFileOnUse(file) && onUse.getPixelWidth() * onUse.getPixelHeight() <= 4096) {
        kit::DrawContext context(16, 16, 1.0);
        onUse.draw(context, kit::Rect(0, 0, 16, 16));
        onUse.pixelAt(0, 0);
    }
    // Decoded ahead in bands of a size taken from the input, then drawn: a band decode
    // begun and one a draw finishes.
    kit::Bitmap banded;
    if (banded.loadPngFileOnUse(file) && banded.getPixelWidth() * banded.getPixelHeight() <= 4096) {
        const int band = 1 + (size > 3 ? data[3] % 16 : 0);
        const int bands = size > 4 ? data[4] % 8 : 0;
        for (int i = 0; i < bands && banded.decodePendingRows(band) > 0; ++i) {
        }
        kit::DrawContext context(16, 16, 1.0);
        banded.draw(context, kit::Rect(0, 0, 16, 16));
        banded.pixelAt(0, 0);
    }
    PngBitmap mask(file, size > 2 && (data[2] & 1));
    if (!mask.isLoaded() || mask.getPixelWidth() * mask.getPixelHeight() <= 4096)
        maskAndFill(mask, data, size);
    return 0;
}
