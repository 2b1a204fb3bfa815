/*
 * Loads the first frames of a WAVE file into a heap array of left and right float pairs. One
 * function walks the chunk list by absolute file position, has the format block parsed and checked
 * into a small description, and notes where the samples lie. It then reads them in blocks through
 * one scratch buffer and converts each sample according to that description. The result is emptied
 * at the start and filled only after the last block has been read, so each failure leaves it empty
 * with a reason in the error string.
 */
#include "ImpulseFile.h"

#include "SimpleString.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The part of the extensible format's sub-format identifier after its first two bytes.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// No format block of a real file is larger than this.
constexpr uint32_t kMaxFormatSize = 4096;
constexpr int kChunkFrames = 4096;

uint16_t little16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t little32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Filled by parseFormat only after all its checks have passed, so blockAlign is then at least 1
// and can be divided by.
struct Format {
    bool isFloat = false;
    int channels = 0;
    int bytesPerSample = 0;
    int blockAlign = 0;
    int sampleRate = 0;
};

// Owns the stream and closes it on destruction, hence no copying. length and readAt pass the
// stream on unchecked, so isOpen must be true before either is called.
class File {
public:
    explicit File(const char* path) : file_(path ? std::fopen(path, "rb") : nullptr) {}
    ~File()
    {
        if (file_)
            std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    int64_t length()
    {
        // Marked unknown before the seek, so that a failure here makes the next readAt seek again.
        // The -1 returned on failure falls under the caller's 12-byte minimum.
        position_ = -1;
        if (fseeko(file_, 0, SEEK_END) != 0)
            return -1;
        position_ = int64_t(ftello(file_));
        return position_;
    }
    // A seek drops the stream's buffer: reads that continue the previous one
    // (the samples, chunk after chunk) go on from it instead.
    bool readAt(int64_t position, void* buffer, size_t bytes)
    {
        if (position != position_) {
            position_ = -1;
            if (fseeko(file_, off_t(position), SEEK_SET) != 0)
                return false;
            position_ = position;
        }
        const size_t read = std::fread(buffer, 1, bytes, file_);
        // After a short read the stream's place is not relied on, and the next read has to seek.
        position_ = read == bytes ? position_ + int64_t(read) : -1;
        return read == bytes;
    }

private:
    FILE* file_;
    int64_t position_ = -1; // where the stream stands, -1 when unknown
};

bool fail(SimpleString& error, const char* reason)
{
    error.assign(reason);
    return false;
}

// Expects at least 40 readable bytes at fmt whatever size says; size is the length the chunk
// declares, already known to be 16 or more.
bool parseFormat(const unsigned char* fmt, uint32_t size, Format& format, SimpleString& error)
{
    uint16_t tag = little16(fmt);
    const int channels = little16(fmt + 2);
    const uint32_t rate = little32(fmt + 4);
    const int blockAlign = little16(fmt + 12);
    const int bits = little16(fmt + 14);
    if (tag == kFormatExtensible) {
        // The extension starts at byte 18 and needs 22 bytes, which makes 40. Its sub-format
        // identifier fills bytes 24 to 39: the first two hold the real format tag, the other 14
        // must match the fixed tail.
        if (size < 40 || little16(fmt + 16) < 22)
            return fail(error, "the extensible format block is too short");
        if (std::memcmp(fmt + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
            return fail(error, "the extensible format names an unknown sub-format");
        tag = little16(fmt + 24);
    }
    if (tag != kFormatPcm && tag != kFormatFloat)
        return fail(error, "the samples are neither integers nor floats");
    if (channels < 1 || channels > kMaxImpulseChannels)
        return fail(error, "the channel count is 0 or above 64");
    if (rate == 0)
        return fail(error, "the sample rate is 0");
    const bool validBits = tag == kFormatFloat ? (bits == 32 || bits == 64)
                                               : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!validBits)
        return fail(error, "the sample size is not supported");
    // For stereo 24-bit samples this demands 2 * 3 = 6. Frame and channel offsets computed later
    // rely on this equality to stay inside the raw buffer.
    if (blockAlign != channels * (bits / 8))
        return fail(error, "the frame size does not match the channels and the sample size");
    format.isFloat = tag == kFormatFloat;
    format.channels = channels;
    format.bytesPerSample = bits / 8;
    format.blockAlign = blockAlign;
    format.sampleRate = rate > uint32_t(INT32_MAX) ? INT32_MAX : int(rate);
    return true;
}

float sampleAt(const unsigned char* p, const Format& format)
{
    switch (format.bytesPerSample) {
    case 1:
        // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
        return float(int(p[0]) - 128) * (1.0f / 128.0f);
    case 2:
        return float(int16_t(little16(p))) * (1.0f / 32768.0f);
    case 3: {
        // The three bytes go to the top of the word so that the shift back down extends the sign:
        // FF FF FF becomes 0xFFFFFF00, which is -256, then -1.
        const int32_t v = int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
        return float(v) * (1.0f / 8388608.0f);
    }
    case 4: {
        const uint32_t bits = little32(p);
        if (!format.isFloat)
            return float(double(int32_t(bits)) * (1.0 / 2147483648.0));
        float f;
        std::memcpy(&f, &bits, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
    default: {
        const uint64_t bits = uint64_t(little32(p)) | (uint64_t(little32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &bits, 8);
        // The limit lies just below the largest float, about 3.4e38, so the narrowing cannot
        // overflow; finite values beyond it also read as 0.
        return std::isfinite(d) && std::fabs(d) < 3.0e38 ? float(d) : 0.0f;
    }
    }
}

} // namespace

ImpulseFileData::~ImpulseFileData() { delete[] interleaved; }

bool readImpulseFile(const char* path, int maxFrames, ImpulseFileData& data, SimpleString& error)
{
    delete[] data.interleaved;
    data.interleaved = nullptr;
    data.frames = data.channels = data.framesInFile = data.sampleRate = 0;
    File file(path);
    if (!file.isOpen())
        return fail(error, "the file cannot be opened");
    const int64_t fileLength = file.length();
    unsigned char head[12];
    if (fileLength < 12 || !file.readAt(0, head, 12))
        return fail(error, "the file is too short for a WAVE header");
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(error, "the file is not a RIFF WAVE file");

    Format format;
    bool formatSeen = false, dataSeen = false;
    int64_t dataOffset = 0, dataSize = 0;
    // Chunks may come in either order, since the data chunk is only noted here and read later. The
    // walk ends once both are known, and fewer than 8 trailing bytes are ignored.
    for (int64_t position = 12; position + 8 <= fileLength && !(formatSeen && dataSeen);) {
        unsigned char chunk[8];
        if (!file.readAt(position, chunk, 8))
            return fail(error, "a chunk header cannot be read");
        const uint32_t size = little32(chunk + 4);
        const int64_t body = position + 8;
        // body is at most fileLength here, so the difference is never negative.
        if (int64_t(size) > fileLength - body)
            return fail(error, "a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > kMaxFormatSize)
                return fail(error, "the format block has an impossible size");
            unsigned char fmt[40] = {};
            if (!file.readAt(body, fmt, size < 40 ? size : 40))
                return fail(error, "the format block cannot be read");
            if (!parseFormat(fmt, size, format, error))
                return false;
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataOffset = body;
            dataSize = size;
            dataSeen = true;
        }
        // Chunks are padded to an even length: a body at 20 with size 5 puts the next header at
        // 26.
        position = body + int64_t(size) + int64_t(size & 1u);
    }
    if (!formatSeen)
        return fail(error, "the file has no format block");
    if (!dataSeen)
        return fail(error, "the file has no data chunk");
    // An incomplete last frame is dropped: 10 bytes at 4 per frame give 2 frames.
    const int64_t framesInFile = dataSize / format.blockAlign;
    if (framesInFile <= 0)
        return fail(error, "the file holds no frames");

    // The smaller count is chosen in 64 bits before narrowing, as 8-bit mono data can hold more
    // frames than an int can count.
    const int frames = int(framesInFile < int64_t(maxFrames) ? framesInFile : int64_t(maxFrames));
    if (frames <= 0)
        return fail(error, "no frames were asked for");
    float* interleaved = new (std::nothrow) float[size_t(frames) * 2];
    // With 64 channels of 8 bytes this reaches its largest size, 4096 * 512 bytes or 2 MiB.
    unsigned char* raw = new (std::nothrow) unsigned char[size_t(kChunkFrames) * size_t(format.blockAlign)];
    if (!interleaved || !raw) {
        delete[] interleaved;
        delete[] raw;
        return fail(error, "there is not enough memory for the impulse");
    }
    const int rightChannel = format.channels == 2 ? 1 : 0;
    for (int done = 0; done < frames;) {
        const int n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        // Each block starts where the previous one ended, so only the first can need a seek.
        if (!file.readAt(dataOffset + int64_t(done) * format.blockAlign, raw, size_t(n) * size_t(format.blockAlign))) {
            delete[] interleaved;
            delete[] raw;
            return fail(error, "the samples cannot be read");
        }
        for (int i = 0; i < n; ++i) {
            const unsigned char* frame = raw + size_t(i) * size_t(format.blockAlign);
            interleaved[2 * (done + i)] = sampleAt(frame, format);
            interleaved[2 * (done + i) + 1] = sampleAt(frame + rightChannel * format.bytesPerSample, format);
        }
        done += n;
    }
    delete[] raw;
    // Ownership passes to data here, whose destructor or next load frees the array.
    data.interleaved = interleaved;
    data.frames = frames;
    data.channels = format.channels;
    data.framesInFile = int(framesInFile > INT32_MAX ? INT32_MAX : framesInFile);
    data.sampleRate = format.sampleRate;
    return true;
}
