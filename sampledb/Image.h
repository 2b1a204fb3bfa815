#pragma once
// Image: a patch or library picture, a JPEG file decoded into 8-bit RGB pixels
// (rows top to bottom) together with its IPTC credits, the "Byline" and the
// "Caption". Pictures may lie in plain folders or inside packed-folder
// archives. Only pictures of 1 to 10000 pixels a side, with three 8-bit
// components in RGB or YCbCr, are decoded; anything else leaves no pixels.
//
// Decoder errors end the load through the decoder's error exit, which returns
// to the step that started the decoder call; no C++ object lives across it.
#include "SimpleString.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class Image {
public:
    Image();
    // Loads the picture; pixels present afterwards means success.
    explicit Image(const char* path);
    // A picture of bands x width x height bytes whose content is not set.
    Image(int bands, int width, int height);
    // Bands, size and a copy of the pixels; no credits.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    ~Image();

    // The credits and the size without decoding the rows; the outputs that
    // are given are set only when the picture opened. 1 when it did.
    static int readPictureInfo(const SimpleString& path, SimpleString* byline, SimpleString* caption,
                               uint32_t* width, uint32_t* height);

    // Frees the pixels: bands 3, size 0; closes the file.
    void release();
    // A new picture whose longer side is `size` (nearest pixel); none for a
    // size, width or height of 0.
    Image* scaledCopy(uint32_t size) const;
    // The rows of a picture whose opening steps ran; 0.
    int readRows();
    // Writes the pixels (1 or 3 bands) as a JPEG at quality 95; 0 on success, 1 on failure.
    int writeMemoryImageToDisk(const char* path);

    std::FILE* file = nullptr;
    unsigned char* pixels = nullptr;
    int32_t bands = 3;
    uint32_t width = 0;
    uint32_t height = 0;
    SimpleString byline;
    SimpleString caption;

private:
    struct Decoder;
    // The opening steps: file, decoder, header, credits, start, checks, buffer.
    bool openPicture(const char* path);
    void closeFile();
    void endDecoder();

    std::unique_ptr<Decoder> decoder;
};
