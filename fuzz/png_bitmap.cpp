// PNG pictures of the view kit: the input is decoded from memory (any colour type,
// depth and interlacing), and a decoded picture is drawn once at twice the density.
#include "Bitmap.h"
#include "DrawContext.h"
#include "PngCodec.h"

#include <cstdint>
#include <cstring>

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
    return 0;
}
