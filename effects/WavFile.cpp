/*
 * Reads and writes WAVE files as whole frames through one stdio handle. Either open call fills the
 * public format fields and sets isOpen, and writing_ then decides which of readFrames and
 * writeFrames will work. Reading tracks a byte position and checks it against the end of the data
 * chunk; writing counts the frames that were stored, and close puts that count into the header.
 * One object holds one file at a time, so close must come before the next open.
 */
#include "WavFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

uint32_t little32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not run
    // into a sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(unsigned char* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// A size field: the byte count, saturated to what 32 bits hold.
uint32_t sizeField(int64_t bytes)
{
    if (bytes < 0)
        return 0;
    return bytes > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(bytes);
}

constexpr int kFormatBytesKept = 64;
// Offsets are kept in int32_t fields, so no position may go beyond this.
constexpr int64_t kLargestOffset = INT32_MAX;

} // namespace

WavFile::~WavFile() { close(); }

int WavFile::openForReading(const char* path)
{
    if (isOpen)
        return -1;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;

    unsigned char head[12];
    bool ok = std::fread(head, 1, 12, f) == 12 && std::memcmp(head + 8, "WAVE", 4) == 0;
    int64_t offset = 12;
    uint32_t dataSize = 0;
    bool formatSeen = false;
    int bytes = 0, chans = 0, rate = 0;
    // At the top of each round, offset equals the file position of the next chunk header.
    while (ok) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) {
            ok = false;  // the file ends before its data chunk
            break;
        }
        offset += 8;
        const uint32_t size = little32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            dataSize = size;
            break;
        }
        // A chunk of odd size is followed by a pad byte: size 17 occupies 18 bytes.
        int64_t skip = int64_t(size) + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[kFormatBytesKept];
            const int kept = size < uint32_t(kFormatBytesKept) ? int(size) : kFormatBytesKept;
            if (size < 16 || std::fread(format, 1, size_t(kept), f) != size_t(kept)) {
                ok = false;
                break;
            }
            // Byte 14 is the low byte of the bits per sample, so 24 gives 3; byte 2 is the low
            // byte of the channel count.
            bytes = int(int8_t(format[14])) / 8;
            chans = int(int8_t(format[2]));
            rate = int(int32_t(little32(format + 4)));
            formatSeen = true;
            skip -= kept;
        }
        // Counts the whole chunk, although skip has already been reduced by the format bytes read.
        offset += int64_t(size) + (size & 1);
        // The offset is tested first, so a huge size field ends the walk before it is converted to
        // long.
        if (offset > kLargestOffset || std::fseek(f, long(skip), SEEK_CUR) != 0)
            ok = false;
    }
    ok = ok && formatSeen && bytes >= 2 && bytes <= 4 && (chans == 1 || chans == 2) && dataSize != 0 &&
         rate >= 8000 && rate <= 192000 && offset <= kLargestOffset;
    if (!ok) {
        std::fclose(f);
        return -1;
    }
    // The fields are assigned after the checks, so a rejected file leaves the previous values in
    // place.
    bytesPerSample = bytes;
    channels = chans;
    sampleRate = rate;
    formatInfo = -1;
    dataOffset = int32_t(offset);
    // Byte offsets are 32-bit: the frames end where they still fit.
    const uint32_t frames = dataSize / uint32_t(frameBytes());
    // For 16-bit stereo with data at byte 44 this allows 536870900 frames.
    const int64_t reachable = (kLargestOffset - offset) / frameBytes();
    frameCount = int32_t(std::min<int64_t>(frames, reachable));
    position = dataOffset;
    if (std::fseek(f, long(dataOffset), SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    file = f;
    writing_ = false;
    isOpen = 1;
    return 0;
}

int WavFile::seekFrame(int frame)
{
    if (!isOpen)
        return -1;
    if (frame < 0)
        frame = 0;
    // While writing, frameCount is just the announced number and does not limit the seek.
    if (!writing_ && frame > frameCount)
        frame = frameCount;
    const int64_t target = int64_t(dataOffset) + int64_t(frame) * frameBytes();
    if (target > kLargestOffset)
        return -1;
    position = int32_t(target);
    std::fseek(file, long(position), SEEK_SET);
    return position;
}

int WavFile::readFrames(void* buffer, int frames)
{
    if (!isOpen || writing_ || !buffer || frames <= 0)
        return 0;
    const int64_t bytes = int64_t(frames) * frameBytes();
    const int64_t dataEnd = int64_t(dataOffset) + int64_t(frameCount) * frameBytes();
    if (int64_t(position) + bytes > dataEnd)
        return 0;
    // The request is a single item, so fread returns 1 or 0, and position moves by the full byte
    // count or not at all.
    const size_t items = std::fread(buffer, size_t(bytes), 1, file);
    position += int32_t(items * bytes);
    return int(items);
}

int WavFile::openForWriting(const char* path, int rate, int chans, int bytes, int frames)
{
    if (isOpen || !path)
        return -1;
    sampleRate = rate;
    channels = chans;
    bytesPerSample = bytes;
    frameCount = frames;
    framesWritten = 0;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return -1;

    unsigned char header[44];
    // Widened to 64 bits before multiplying, so a long recording does not overflow int.
    const int64_t dataBytes = int64_t(frames) * chans * bytes;
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data. 1000
    // frames of 16-bit stereo give 4036.
    put32(header + 4, sizeField(dataBytes + 36));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    put16(header + 20, bytes == 4 ? 3 : 1);
    put16(header + 22, uint32_t(chans));
    put32(header + 24, uint32_t(rate));
    put32(header + 28, uint32_t(chans) * uint32_t(rate) * uint32_t(bytes));
    put16(header + 32, uint32_t(bytes * chans));
    put16(header + 34, uint32_t(bytes * 8));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, sizeField(dataBytes));
    if (std::fwrite(header, 1, 44, f) != 44) {
        std::fclose(f);
        return -1;
    }
    file = f;
    writing_ = true;
    dataOffset = 44;
    position = 44;
    isOpen = 1;
    return 0;
}

int WavFile::writeFrames(const void* data, int frames)
{
    if (!isOpen || !writing_ || !data || frames <= 0)
        return 0;
    const size_t items = std::fwrite(data, size_t(int64_t(frames) * frameBytes()), 1, file);
    // Only frames that reached the file count, so the header never announces
    // more than is there.
    if (items == 1)
        framesWritten += frames;
    return int(items);
}

bool WavFile::writeSizeFields(int frames)
{
    const int64_t dataBytes = int64_t(frames) * frameBytes();
    unsigned char field[4];
    // Offsets 4 and 40 are where openForWriting placed the two size fields.
    bool ok = std::fseek(file, 4, SEEK_SET) == 0;
    put32(field, sizeField(dataBytes + 36));
    ok = ok && std::fwrite(field, 1, 4, file) == 4;
    ok = ok && std::fseek(file, 40, SEEK_SET) == 0;
    put32(field, sizeField(dataBytes));
    ok = ok && std::fwrite(field, 1, 4, file) == 4;
    // The seek stands left of && so that it runs even after a failure; without it, later frames
    // would overwrite the header.
    return std::fseek(file, 0, SEEK_END) == 0 && ok;
}

int WavFile::updateHeader(int frames)
{
    if (!isOpen)
        return -1;
    // Replaces the running count: later writes add to this number, and close announces the result.
    framesWritten = frames;
    if (writing_)
        writeSizeFields(frames);
    return 0;
}

int WavFile::close()
{
    if (!isOpen)
        return -1;
    bool ok = true;
    if (writing_)
        ok = writeSizeFields(framesWritten);
    // fclose comes first so the handle is released even when the size fields failed. It also
    // flushes buffered data, so its own failure counts.
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    isOpen = 0;
    writing_ = false;
    return ok ? 0 : -1;
}
