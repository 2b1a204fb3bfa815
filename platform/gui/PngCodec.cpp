/*
 * Converts between PNG files and premultiplied 32-bit pixels through libpng, either whole or a
 * band of rows at a time. Reading pulls bytes from a PngSource through a callback, has libpng turn
 * every format into 8-bit RGBA, then packs each pixel into a word; writing undoes the
 * premultiplication and goes the other way. Errors leave libpng by a long jump, so each function
 * that sets a jump point keeps objects with destructors out of its own frame. The row reader keeps
 * its libpng state between calls and must be opened before rows are read.
 */
#include "PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace kit {

namespace {

// Shared by the two callbacks: readBytes takes the source from it and onError leaves the reason in
// it. libpng holds its address, so it must outlive the png struct.
struct ReadState {
    PngSource* source;
    char message[160];
};

void readBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    std::size_t got = 0;
    // A source may deliver less than asked, but libpng expects the full length on return, so the
    // loop goes on until it has it. A read of 0 bytes means the end, and png_error does not
    // return.
    while (got < length) {
        const std::size_t n = state->source->read(data + got, length - got);
        if (n == 0)
            png_error(png, "the file ends early");
        got += n;
    }
}

void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    // The text is copied before the jump, because it may live in a stack frame the jump abandons.
    // libpng does not allow this handler to return.
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

std::uint32_t premultipliedWord(const png_byte* rgba)
{
    const unsigned a = rgba[3];
    // Adding 127 rounds to the nearest value: a colour of 200 at alpha 128 gives (25600 + 127) /
    // 255 = 100. The result is never above the alpha.
    auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return (std::uint32_t(a) << 24) | (std::uint32_t(mul(rgba[0])) << 16) |
           (std::uint32_t(mul(rgba[1])) << 8) | std::uint32_t(mul(rgba[2]));
}

// libpng's own allocations, refused above a bound: a chunk length comes from
// the file, and a hostile one would otherwise ask for gigabytes before the
// read finds the file short. The picture's pixels are allocated apart.
constexpr png_alloc_size_t kPngLargestAllocation = 64u * 1024u * 1024u;

png_voidp boundedMalloc(png_structp, png_alloc_size_t size)
{
    return size <= kPngLargestAllocation ? std::malloc(size) : nullptr;
}

void boundedFree(png_structp, png_voidp pointer)
{
    std::free(pointer);
}

// All libpng work happens here, between setjmp and the last libpng call, with no
// object that has a destructor: an error jumps straight back to the setjmp.
// Returns the RGBA rows in one malloc'ed block (the caller frees it).
png_bytep decodeRgba(ReadState& state, png_uint_32* outWidth,
                     png_uint_32* outHeight)
{
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, onError, onWarning, nullptr,
                                               boundedMalloc, boundedFree);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "libpng could not start");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    // Both are assigned after setjmp and read after a jump back, and only volatile locals are sure
    // to hold their latest value then.
    png_bytep volatile pixels = nullptr;
    png_bytepp volatile rows = nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state.message, sizeof state.message, "libpng could not start");
        return nullptr;
    }
    if (setjmp(png_jmpbuf(png))) {
        // An error may come before either block was allocated; free accepts the null pointers.
        std::free(rows);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &state, readBytes);
    // The side limits make png_read_info itself fail on a larger header.
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Both sides can be within limits and the area still too big: 4096 by 4096 is exactly the
    // maximum, 16384 by 16384 is 16 times over it. The 64-bit product cannot overflow.
    if (std::int64_t(width) * std::int64_t(height) > kPngMaxPixels)
        png_error(png, "the picture is too large");

    // Palette, low-depth grey and transparency entries are expanded, 16-bit samples cut to 8, grey
    // spread to RGB, and an opaque alpha added where there is none. Each pixel then takes four
    // bytes, which the row size check below confirms before any buffer is sized by it.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "unexpected row layout");

    pixels = static_cast<png_bytep>(std::malloc(std::size_t(width) * height * 4 + 1));
    rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * (height + 1)));
    if (!pixels || !rows)
        png_error(png, "out of memory");
    // png_read_image takes a table of row pointers and runs all the interlace passes over them
    // itself.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + std::size_t(y) * width * 4;
    png_read_image(png, rows);
    // Reads on to the end of the file, so an error after the pixel data also fails the decoding.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    *outWidth = width;
    *outHeight = height;
    return pixels;
}

// Borrows the file; whoever opened it closes it, after the last read.
class FileSource : public PngSource {
public:
    explicit FileSource(std::FILE* f) : file_(f) {}
    std::size_t read(void* buffer, std::size_t count) override
    {
        return std::fread(buffer, 1, count, file_);
    }

private:
    std::FILE* file_;
};

// Borrows the bytes, which must stay in place while decoding runs.
class MemorySource : public PngSource {
public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::size_t read(void* buffer, std::size_t count) override
    {
        // The position never passes the size, so the subtraction cannot wrap; at the end it gives
        // 0, which readBytes takes as the end of the file.
        const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
        if (n)
            std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

bool decodePng(PngSource& source, ArgbImage& image, std::string* error)
{
    // Emptied first, so a failure leaves no earlier picture behind.
    image = ArgbImage();
    ReadState state{&source, {0}};
    png_uint_32 width = 0, height = 0;
    png_bytep rgba = decodeRgba(state, &width, &height);
    if (!rgba) {
        if (error)
            *error = state.message;
        return false;
    }
    image.width = int(width);
    image.height = int(height);
    image.pixels.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = premultipliedWord(rgba + i * 4);
    std::free(rgba);
    return true;
}

bool decodePngFile(const std::string& path, ArgbImage& image, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        image = ArgbImage();
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    FileSource source(f);
    const bool ok = decodePng(source, image, error);
    std::fclose(f);
    return ok;
}

bool decodePngBytes(const void* data, std::size_t size, ArgbImage& image, std::string* error)
{
    MemorySource source(data, size);
    return decodePng(source, image, error);
}

// Held on the heap by the reader, so the address of `read` given to libpng stays good from one
// call to the next. It has no destructor that frees the libpng structs or the file: close does
// that.
struct PngRowReader::State {
    std::FILE* file = nullptr;
    std::unique_ptr<PngSource> source;
    ReadState read{nullptr, {0}};
    png_structp png = nullptr;
    png_infop info = nullptr;
    int passes = 1;
    long callsDone = 0;
    long callsTotal = 0;
    bool failed = false;
    bool finished = false;
    std::vector<png_byte> rgba;
    ArgbImage image;

    // The structs go before the file and source they read from. Pointers are cleared, so a second
    // close does nothing; the image and the flags are kept.
    void close()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
        if (file)
            std::fclose(file);
        file = nullptr;
        source.reset();
    }
    // Also marks the reading finished, so that a caller looping until finished stops, and empties
    // the image so that no partial picture is taken for a whole one.
    void fail()
    {
        failed = true;
        finished = true;
        image = ArgbImage();
        rgba = std::vector<png_byte>();
        close();
    }
};

namespace {

// The libpng part of opening, alone in its frame so that an error's jump back to the
// setjmp skips nothing: the header read and the transformations set as decodeRgba sets them.
bool startRows(PngRowReader::State& s, png_uint_32* outWidth, png_uint_32* outHeight)
{
    png_structp png = s.png;
    // The jump point lasts only as long as this frame, so continueRows sets its own on each call.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &s.read, readBytes);
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, s.info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (std::int64_t(width) * std::int64_t(height) > kPngMaxPixels)
        png_error(png, "the picture is too large");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // The number of passes is 1 for a plain file and 7 for an interlaced one; the caller must read
    // every row once per pass.
    s.passes = png_set_interlace_handling(png);
    png_read_update_info(png, s.info);
    if (png_get_rowbytes(png, s.info) != std::size_t(width) * 4)
        png_error(png, "unexpected row layout");
    *outWidth = width;
    *outHeight = height;
    return true;
}

// Reads calls [first, last) of the row calls, rows of every pass in turn, and ends the
// file after the last; alone in its frame for the same reason.
bool continueRows(PngRowReader::State& s, long first, long last)
{
    png_structp png = s.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const long height = s.image.height;
    const std::size_t rowBytes = std::size_t(s.image.width) * 4;
    // With 100 rows, call 250 is row 50 of the third pass. Later passes add pixels to what earlier
    // ones left in the row, so the buffer has to survive between calls.
    for (long call = first; call < last; ++call)
        png_read_row(png, s.rgba.data() + std::size_t(call % height) * rowBytes, nullptr);
    if (last == s.callsTotal)
        png_read_end(png, nullptr);
    return true;
}

} // namespace

PngRowReader::PngRowReader() : state_(new State) {}

PngRowReader::~PngRowReader()
{
    // Releases the file and the libpng structs of a reading given up halfway; after a finished one
    // there is nothing left to close.
    state_->close();
}

bool PngRowReader::open(const std::string& path)
{
    State& s = *state_;
    // An earlier reading is closed before the state is replaced, since overwriting its pointers
    // would leak them.
    s.close();
    s = State();
    s.file = std::fopen(path.c_str(), "rb");
    if (!s.file) {
        s.fail();
        return false;
    }
    s.source.reset(new FileSource(s.file));
    s.read.source = s.source.get();
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s.read, onError, onWarning, nullptr, boundedMalloc,
                                     boundedFree);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    png_uint_32 width = 0, height = 0;
    // A failure at any of these steps leaves some pointers null, which close allows for.
    if (!s.png || !s.info || !startRows(s, &width, &height)) {
        s.fail();
        return false;
    }
    s.image.width = int(width);
    s.image.height = int(height);
    s.image.pixels.assign(std::size_t(width) * height, 0);
    // Every pass writes into the same full rows, as png_read_image does.
    s.rgba.assign(std::size_t(width) * height * 4, 0);
    // Counted in row calls, not picture rows: 100 interlaced rows make 700 calls, and rowsLeft and
    // readRows count the same way.
    s.callsTotal = long(height) * s.passes;
    return true;
}

int PngRowReader::width() const { return state_->image.width; }
int PngRowReader::height() const { return state_->image.height; }
bool PngRowReader::finished() const { return state_->finished; }
bool PngRowReader::failed() const { return state_->failed; }
int PngRowReader::rowsLeft() const { return state_->finished ? 0 : int(state_->callsTotal - state_->callsDone); }
ArgbImage& PngRowReader::image() { return state_->image; }

bool PngRowReader::readRows(int rows)
{
    State& s = *state_;
    // Once finished, further calls read nothing and repeat the outcome.
    if (s.finished)
        return !s.failed;
    if (rows <= 0)
        return true;
    const long first = s.callsDone;
    // Asking for more than is left reads just the rest.
    const long last = std::min<long>(s.callsTotal, first + rows);
    if (!continueRows(s, first, last)) {
        s.fail();
        return false;
    }
    s.callsDone = last;
    // A row is final once the last pass wrote it.
    const long height = s.image.height;
    // With 100 rows and 7 passes the last pass starts at call 600, so call 650 completes row 50.
    // Bands before that copy nothing and the image stays zero; in a plain file the start is 0 and
    // each row is copied as it is read.
    const long lastPassStart = long(s.passes - 1) * height;
    const std::size_t width = std::size_t(s.image.width);
    for (long call = std::max(first, lastPassStart); call < last; ++call) {
        const std::size_t y = std::size_t(call - lastPassStart);
        for (std::size_t x = 0; x < width; ++x)
            s.image.pixels[y * width + x] = premultipliedWord(s.rgba.data() + (y * width + x) * 4);
    }
    if (last == s.callsTotal) {
        s.finished = true;
        // The RGBA copy is no longer needed; the image stays for the caller.
        s.rgba = std::vector<png_byte>();
        s.close();
    }
    return true;
}

namespace {
// The libpng part of writing, alone in its frame so that an error's jump back to the
// setjmp skips nothing.
bool writeRows(std::FILE* f, png_bytep* rows, int width, int height)
{
    // With no handlers given, libpng's default error handling applies, which also jumps to the
    // point set below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool writeArgbPng(const std::string& path, const unsigned char* data, int width, int height,
                  int stride)
{
    // Refused before the file is opened, so an existing file at the path is not cut short.
    if (width <= 0 || height <= 0)
        return false;
    std::vector<png_byte> rgba(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may be larger than width * 4; the output rows are packed.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        png_byte* out = rgba.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t w = row[x];
            const unsigned a = w >> 24;
            unsigned c[3] = {(w >> 16) & 0xff, (w >> 8) & 0xff, w & 0xff};
            // Adding half the alpha rounds the division: 100 at alpha 128 gives (25500 + 64) / 128
            // = 199, so a 200 premultiplied on reading may come back one lower. Colours must not
            // exceed the alpha, which keeps the result within 255. Zero alpha has no colour to
            // recover and is written as 0.
            for (int k = 0; k < 3; ++k)
                out[x * 4 + k] = png_byte(a ? (c[k] * 255 + a / 2) / a : 0);
            out[x * 4 + 3] = png_byte(a);
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = rgba.data() + std::size_t(y) * width * 4;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = writeRows(f, rows.data(), width, height);
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write. The file is closed whether or not the rows were written.
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

} // namespace kit
