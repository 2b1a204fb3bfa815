// Patch pictures: the input is decoded as a JPEG with its IPTC credits, and
// its credits and size are read on their own.
#include "FuzzSupport.h"
#include "Image.h"
#include "SimpleString.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = brastel::fuzz::inputFile(data, size, ".jpg");
    Image picture(path);
    if (picture.pixels) {
        std::unique_ptr<Image> scaled(picture.scaledCopy(16));
    }
    SimpleString byline;
    SimpleString caption;
    uint32_t width = 0;
    uint32_t height = 0;
    Image::readPictureInfo(SimpleString(path), &byline, &caption, &width, &height);
    return 0;
}
