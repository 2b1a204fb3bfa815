#pragma once
// PNG files in and out of 32-bit premultiplied ARGB pixels (Cairo's image format),
// through libpng. Any PNG colour type, bit depth and interlacing is read; what is
// written is always 8-bit RGBA without interlacing, so that equal pixels give
// byte-identical files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// A sequential byte source: `read` delivers up to `count` bytes and answers how many.
class PngSource {
public:
    virtual ~PngSource() = default;
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
};

// Pixels as native-endian 32-bit words, premultiplied alpha, rows of width words.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Pictures larger than this in either direction, or with more pixels than
// kPngMaxPixels, are refused before any pixel memory is taken.
constexpr int kPngMaxSide = 16384;
constexpr std::int64_t kPngMaxPixels = 16 * 1024 * 1024;

// Decodes a whole PNG. On failure the image is left empty, the answer is false and
// *error (when given) says why.
bool decodePng(PngSource& source, ArgbImage& image, std::string* error = nullptr);
bool decodePngFile(const std::string& path, ArgbImage& image, std::string* error = nullptr);
bool decodePngBytes(const void* data, std::size_t size, ArgbImage& image,
                    std::string* error = nullptr);

// Decodes a PNG file a band of rows at a time, so that a large picture can be decoded
// over several short calls. The pixels are those decodePngFile gives; an interlaced
// file is read pass by pass, its rows complete only in the last pass.
class PngRowReader {
public:
    PngRowReader();
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // Opens the file and reads its header; false (and finished) when it gives no
    // picture this kit takes.
    bool open(const std::string& path);
    int width() const;
    int height() const;
    // Reads up to `rows` more rows (of all the passes together): false once an error
    // ended the reading. The last read ends the file and leaves the picture whole.
    bool readRows(int rows);
    bool finished() const;
    bool failed() const;
    // Rows still to read.
    int rowsLeft() const;
    // The picture, whole once finished without failure.
    ArgbImage& image();

    struct State;  // libpng's reading state, kept between the calls

private:
    std::unique_ptr<State> state_;
};

// Writes premultiplied ARGB words (rows `stride` bytes apart) as an RGBA PNG with
// straight alpha. False when the file cannot be written.
bool writeArgbPng(const std::string& path, const unsigned char* data, int width, int height,
                  int stride);

} // namespace kit
