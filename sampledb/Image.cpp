/*
 * Decodes JPEG files into 8-bit RGB rows, reads their IPTC credits, makes scaled copies and writes
 * pictures back as JPEG. Loading has two stages that share the file, the decoder and the pixel
 * buffer: openPicture leaves all three ready, then readRows fills the buffer and closes the other
 * two. readPictureInfo stops after the first stage. A fatal libjpeg error comes back through
 * longjmp, so each function that runs the coder sets its own return point first and cleans up
 * there.
 */
#include "Image.h"

#include "FileOperations.h"

#include "PackedArchive.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

extern "C" {
#include <jpeglib.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>
#include <libiptcdata/iptc-jpeg.h>
#include <libiptcdata/iptc-tag.h>
}

namespace {

// Bounds both sides, so the largest decoded buffer is 10000 x 10000 x 3 = 300,000,000 bytes.
const uint32_t kMaximumSide = 10000;
const int kCreditBytes = 256;
const size_t kHugePage = size_t(1) << 21;

// A pixel buffer that std::free releases. Large pictures go into huge pages
// where the system offers them: a 4000 x 3000 picture otherwise takes more
// page faults to fill than the decoder takes to decode it.
unsigned char* allocatePixels(size_t bytes)
{
    // A block under 2 MiB cannot fill a huge page: an 836 x 836 RGB picture needs 2,096,688 bytes
    // and takes malloc, 837 x 837 needs 2,101,707 and gets the aligned block.
    if (bytes < kHugePage)
        return static_cast<unsigned char*>(std::malloc(bytes));
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, bytes) != 0)
        return nullptr;
    // Only a hint. The result is ignored because the block works with ordinary pages too.
    madvise(block, bytes, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(block);
}

// The libjpeg part must stay the first member: the library hands back a pointer to it alone, and
// jumpBackOnError casts that pointer to the whole structure to reach returnPoint.
struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf returnPoint;
};

// Prints the coder's message, then returns to the step that called into the
// decoder or encoder (set up with setjmp just before it).
void jumpBackOnError(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->returnPoint, 1);
}

// Copies the dataset's text (at most 255 characters) into out.
void readCredit(IptcData* data, const char* tagName, char* out)
{
    IptcRecord record;
    IptcTag tag;
    // An unknown tag or a missing dataset leaves out as the caller filled it, which for
    // openPicture means an empty string.
    if (iptc_tag_find_by_name(tagName, &record, &tag) != 0)
        return;
    IptcDataSet* dataset = iptc_data_get_dataset(data, record, tag);
    if (!dataset)
        return;
    unsigned char buffer[kCreditBytes];
    const int length = iptc_dataset_get_data(dataset, buffer, sizeof buffer);
    iptc_dataset_unref(dataset);  // the lookup handed out a reference
    if (length > 0) {
        // A text that fills all 256 bytes loses its last one to the terminator; a shorter text
        // ends at the zeros openPicture put there.
        std::memcpy(out, buffer, static_cast<size_t>(length < kCreditBytes ? length : kCreditBytes - 1));
        out[kCreditBytes - 1] = '\0';
    }
}

// The credits of the first APP13 marker that holds an IPTC resource block.
void readCredits(jpeg_decompress_struct& info, char* bylineOut, char* captionOut)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 13)
            continue;
        unsigned int iptcLength = 0;
        const int offset = iptc_jpeg_ps3_find_iptc(marker->data, marker->data_length, &iptcLength);
        // The block must lie wholly inside the marker: offset 30 with length 100 in a marker of
        // 120 bytes would end at 130, so that marker is passed over.
        if (offset <= 0 || iptcLength == 0
            || static_cast<unsigned>(offset) + iptcLength > marker->data_length)
            continue;
        IptcData* data = iptc_data_new_from_data(marker->data + offset, iptcLength);
        if (!data)
            continue;
        readCredit(data, "Byline", bylineOut);
        readCredit(data, "Caption", captionOut);
        iptc_data_unref(data);
        return;
    }
}

} // namespace

// The created flag tells whether info holds a live libjpeg object, and endDecoder destroys it only
// then. It is set after jpeg_create_decompress has returned, so an error during creation is not
// followed by a destroy.
struct Image::Decoder {
    jpeg_decompress_struct info;
    ErrorManager errors;
    bool created = false;
};

// Defined here rather than in the header because unique_ptr needs the complete Decoder type.
Image::Image() = default;

// A failure in either stage shows only as null pixels; readRows answers 0 in both cases, so its
// result is not looked at.
Image::Image(const char* path)
{
    if (!openPicture(path)) {
        release();
        endDecoder();
        return;
    }
    readRows();
}

// Pixels stay null when a factor is not positive or memory runs out, so scaledCopy tests them
// before it writes.
Image::Image(int bandCount, int pixelWidth, int pixelHeight)
    : bands(bandCount)
    , width(static_cast<uint32_t>(pixelWidth))
    , height(static_cast<uint32_t>(pixelHeight))
{
    const size_t bytes = static_cast<size_t>(bandCount) * static_cast<size_t>(pixelWidth)
                         * static_cast<size_t>(pixelHeight);
    if (bandCount > 0 && pixelWidth > 0 && pixelHeight > 0)
        pixels = allocatePixels(bytes);
}

// The file and the decoder stay with the source. If memory runs out the copy has its size but no
// pixels.
Image::Image(const Image& other)
    : bands(other.bands)
    , width(other.width)
    , height(other.height)
{
    const size_t bytes = static_cast<size_t>(bands) * width * height;
    if (other.pixels && bytes > 0) {
        pixels = allocatePixels(bytes);
        if (pixels)
            std::memcpy(pixels, other.pixels, bytes);
    }
}

Image::~Image()
{
    release();
    endDecoder();
}

void Image::closeFile()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

// Clearing the flag allows repeated calls, which the failure paths rely on: openPicture ends the
// decoder itself and the constructor then does so again.
void Image::endDecoder()
{
    if (decoder && decoder->created) {
        jpeg_destroy_decompress(&decoder->info);
        decoder->created = false;
    }
}

// Leaves the decoder and the credits as they are; a load that is given up needs endDecoder as
// well.
void Image::release()
{
    std::free(pixels);
    pixels = nullptr;
    bands = 3;
    width = 0;
    height = 0;
    closeFile();
}

// On success the file and the started decoder stay open for readRows. Once the decoder is set up,
// each failure closes both before returning.
bool Image::openPicture(const char* path)
{
    if (!path)
        return false;
    SimpleString archivePath(nullptr, SimpleString::zeroed);
    uint64_t offset = 0;
    // The decoder reads from the file's current position, so seeking to the picture's offset is
    // enough to read it out of an archive.
    if (isInsideArchive(path, &archivePath, &offset, nullptr) == 1) {
        file = std::fopen(archivePath.text(), "rb");
        if (file && fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
            closeFile();
    } else {
        file = std::fopen(path, "rb");
    }
    if (!file)
        return false;

    if (!decoder)
        decoder.reset(new Decoder);
    endDecoder();
    jpeg_decompress_struct& info = decoder->info;
    info.err = jpeg_std_error(&decoder->errors.standard);
    // The standard error_exit would end the process.
    decoder->errors.standard.error_exit = jumpBackOnError;
    // Only plain data lives in this frame between setjmp and the decoder calls.
    char bylineText[kCreditBytes] = {};
    char captionText[kCreditBytes] = {};
    if (setjmp(decoder->errors.returnPoint)) {
        endDecoder();
        closeFile();
        return false;
    }
    jpeg_create_decompress(&info);
    decoder->created = true;
    jpeg_stdio_src(&info, file);
    // Must come before the header is read: libjpeg drops APP13 markers unless told to keep them.
    jpeg_save_markers(&info, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    readCredits(info, bylineText, captionText);
    jpeg_start_decompress(&info);

    // The output sizes are known only once decompression has started. Grayscale (one component)
    // and CMYK (four) fail here, because readRows counts on three bytes a pixel.
    const bool acceptable = info.output_width >= 1 && info.output_width <= kMaximumSide
                            && info.output_height >= 1 && info.output_height <= kMaximumSide
                            && info.num_components == 3
                            && (info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr)
                            && info.data_precision == 8 && info.output_components == 3;
    if (!acceptable) {
        endDecoder();
        closeFile();
        return false;
    }
    width = info.output_width;
    height = info.output_height;
    bands = 3;
    // The credits move into the members after the last decoder call of this method, so no longjmp
    // can cut an assignment short and a refused picture leaves them unchanged.
    byline.assign(bylineText);
    caption.assign(captionText);
    std::free(pixels);
    pixels = allocatePixels(static_cast<size_t>(width) * height * 3);
    if (!pixels) {
        endDecoder();
        closeFile();
        width = height = 0;
        return false;
    }
    return true;
}

int Image::readRows()
{
    if (!decoder || !decoder->created || !pixels)
        return 0;
    jpeg_decompress_struct& info = decoder->info;
    // A new return point is needed because the one set in openPicture ended when that function
    // returned. An error in any row, or while finishing, drops the whole picture instead of
    // keeping part of it.
    if (setjmp(decoder->errors.returnPoint)) {
        endDecoder();
        release();
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // The decoder advances output_scanline itself. With a width of 100 a row has 300 bytes, so row
    // 2 starts at byte 600.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    endDecoder();
    closeFile();
    return 0;
}

int Image::readPictureInfo(const SimpleString& path, SimpleString* bylineOut, SimpleString* captionOut,
                           uint32_t* widthOut, uint32_t* heightOut)
{
    // The probe goes through all of openPicture, pixel buffer included, but no row is decoded; its
    // destructor frees everything.
    Image probe;
    if (!probe.openPicture(path.text()))
        return 0;
    if (bylineOut)
        bylineOut->assign(probe.byline.text());
    if (captionOut)
        captionOut->assign(probe.caption.text());
    if (widthOut)
        *widthOut = probe.width;
    if (heightOut)
        *heightOut = probe.height;
    return 1;
}

// The other side is rounded down: 4000 x 3000 at size 200 gives 200 x 150. A very flat picture can
// round to nothing: 1000 x 3 at size 100 gets height 0 and comes back without pixels. The caller
// owns the copy.
Image* Image::scaledCopy(uint32_t size) const
{
    if (width == 0 || height == 0 || size == 0)
        return nullptr;
    uint32_t newWidth;
    uint32_t newHeight;
    if (width > height) {
        newWidth = size;
        newHeight = static_cast<uint32_t>(static_cast<uint64_t>(height) * size / width);
    } else {
        newHeight = size;
        newWidth = static_cast<uint32_t>(static_cast<uint64_t>(width) * size / height);
    }
    Image* scaled = new Image(bands, static_cast<int>(newWidth), static_cast<int>(newHeight));
    if (!scaled->pixels || !pixels)
        return scaled;
    const size_t pixelBytes = static_cast<size_t>(bands);
    for (uint32_t i = 0; i < newHeight; ++i) {
        // The product needs 64 bits. As i stays below newHeight the result stays below height:
        // with 3000 rows reduced to 150, i = 149 reads row 2980.
        const uint32_t sourceRow = static_cast<uint32_t>(static_cast<uint64_t>(height) * i / newHeight);
        for (uint32_t j = 0; j < newWidth; ++j) {
            const uint32_t sourceColumn = static_cast<uint32_t>(static_cast<uint64_t>(width) * j / newWidth);
            std::memcpy(scaled->pixels + (static_cast<size_t>(i) * newWidth + j) * pixelBytes,
                        pixels + (static_cast<size_t>(sourceRow) * width + sourceColumn) * pixelBytes,
                        pixelBytes);
        }
    }
    return scaled;
}

namespace {

// The encoder run, in a frame that holds only plain data.
bool encodeRows(std::FILE* out, const unsigned char* pixels, uint32_t width, uint32_t height, int bands)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = jumpBackOnError;
    if (setjmp(errors.returnPoint)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Must be set before jpeg_set_defaults, which derives its settings from the input colour
    // space.
    info.in_color_space = bands == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    info.image_width = width;
    info.image_height = height;
    info.input_components = bands;
    info.data_precision = 8;
    // Fits the Huffman tables to this picture: more work, a smaller file, the same pixels.
    info.optimize_coding = TRUE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_default_colorspace(&info);
    jpeg_stdio_dest(&info, out);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bands);
    while (info.next_scanline < info.image_height) {
        // The cast only satisfies libjpeg's row type; the encoder does not change the rows.
        JSAMPROW row = const_cast<unsigned char*>(pixels) + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

int Image::writeMemoryImageToDisk(const char* path)
{
    if (!path || !pixels)
        return 1;
    if (bands != 3 && bands != 1) {
        std::printf("ERROR : incorrect number of bands");
        return 1;
    }
    // Written beside the path and renamed over it once whole.
    SimpleString temporary;
    std::FILE* out = beginFileReplacement(path, temporary);
    if (!out) {
        std::fprintf(stderr, "Image::writeMemoryImageToDisk can't open %s\n", path);
        return 1;
    }
    const bool encoded = encodeRows(out, pixels, width, height, bands);
    file = nullptr;
    // Called after a failed encoding too, with 0 as the outcome. The helper's 1 for success
    // becomes this method's 0.
    return finishFileReplacement(out, temporary, path, encoded ? 1 : 0) == 1 ? 0 : 1;
}
