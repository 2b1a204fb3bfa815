/*
 * Reads the chunks of a RIFF WAVE file into the members of a sample file object, writes such a
 * header back out, and saves float channels as a complete 24-bit file. open walks the chunks and
 * fills in the format, loop, note and data position; a later open on a reader that is still open
 * can reuse them without a second walk. writeHeader works from those same members, whether open
 * filled them or a caller set them by hand, as writeFloat24File does. It stops after the data
 * chunk's header, so the caller must follow with the sample bytes and, after an odd count, a pad
 * byte.
 */
#include "WavSampleFile.h"

#include "FileReader.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatFloat = 3;

uint32_t wavLittle32(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t wavLittle16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

void wavPut32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void wavPut16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// The size is that of the body alone, without these eight bytes and without a pad byte. The id
// must have at least four characters, because four are copied whatever its length.
bool wavWriteChunkHeader(FILE* file, const char* id, uint32_t size)
{
    unsigned char header[8];
    std::memcpy(header, id, 4);
    wavPut32(header + 4, size);
    return std::fwrite(header, 1, 8, file) == 8;
}

} // namespace

WavSampleFile::WavSampleFile(const char* filePath) : SampleFile(filePath)
{
    channelCount = 2;
    fileType = kSampleFileKindWav;
    littleEndian = 1;
}

WavSampleFile::WavSampleFile(const char* firstOutputPath, const char* otherOutputPath) : SampleFile(nullptr)
{
    channelCount = 2;
    fileType = kSampleFileKindWav;
    littleEndian = 1;
    writeMode = 1;
    outputPath.assign(firstOutputPath);
    secondOutputPath.assign(otherOutputPath);
}

WavSampleFile::~WavSampleFile()
{
    // Background work may still use this object, so it has to end before the chunks go. Both
    // chunks come from malloc or calloc, which makes free the matching call.
    waitForBackgroundWork();
    std::free(smplChunk);
    std::free(instChunk);
}

int WavSampleFile::open()
{
    // With a reader already open and takeAdoptedReader returning false, the header is not walked
    // again: the file is reopened and placed at the dataOffset found earlier. When it returns
    // true, control falls through to the full walk from byte 0.
    if (reader && reader->isOpen() && !takeAdoptedReader()) {
        reader->close();
        reader->reopen();
        if (!reader->isOpen())
            return kSampleFileDamaged;
        reader->seek(dataOffset, 0);
        return 0;
    }
    if (!reader)
        reader = new FileReader(path.text());
    else
        reader->reopen();
    if (!reader->isOpen())
        return kSampleFileNotFound;
    const int64_t fileLength = readerLength();
    reader->seek(0, 0);
    unsigned char header[12];
    if (reader->read(header, 12) != 12 || strncasecmp((const char*)header, "RIFF", 4) != 0
        || strncasecmp((const char*)header + 8, "WAVE", 4) != 0) {
        reader->close();
        return kSampleFileNotSampleFile;
    }
    // The ids are compared without regard to case, and the file's own spelling is kept because
    // writeHeader writes these members back.
    std::memcpy(riffId, header, 4);
    riffSize = wavLittle32(header + 4);
    std::memcpy(waveId, header + 8, 4);

    bool formatSeen = false, dataSeen = false;
    // riffSize counts from byte 8, so the form ends at riffSize + 8; the limit is one lower so
    // that a single leftover byte does not start a chunk. With riffSize 636 the walk goes on while
    // the position is below 643, or below the real file length if that is smaller.
    const int64_t walkEnd = std::min<int64_t>((int64_t)riffSize + 7, fileLength);
    int64_t storedDataSize = 0;
    // Every step goes forward (past the chunk header at least) to the next
    // chunk inside the file: a size that runs past the end stops the walk
    // rather than wrap the position back.
    const auto nextChunk = [&](int64_t next) {
        if (next > fileLength || next > INT32_MAX)
            return false;
        reader->seek((int32_t)next, 0);
        return true;
    };
    while (reader->tell() < walkEnd) {
        unsigned char chunk[8];
        if (reader->read(chunk, 8) != 8)
            break;
        std::memcpy(chunkId, chunk, 4);
        chunkId[4] = 0;
        const int64_t size = wavLittle32(chunk + 4);
        const int64_t position = reader->tell();
        const int64_t remaining = fileLength - position;
        // Chunk bodies are padded to an even length, but the size field leaves the pad out: a size
        // of 15 means a step of 16.
        const int64_t padded = size + (size & 1);
        if (!strcasecmp(chunkId, "fmt ")) {
            unsigned char fmt[40];
            if (size < 16 || remaining < 16) {
                reader->close();
                return kSampleFileDamaged; // a format block too short to describe the audio
            }
            // The buffer holds 40 bytes, so a longer format block is read only in part. The step
            // to the next chunk counts from position, not from where this read stopped.
            int32_t want = (int32_t)std::min<int64_t>(size, 40);
            if (reader->read(fmt, want) != want)
                break;
            formatTag = wavLittle16(fmt);
            fmtChannels = wavLittle16(fmt + 2);
            fmtSampleRate = wavLittle32(fmt + 4);
            byteRate = wavLittle32(fmt + 8);
            blockAlign = wavLittle16(fmt + 12);
            bitsPerSample = wavLittle16(fmt + 14);
            if (formatTag != kWavFormatPcm) {
                reader->close();
                return kSampleFileUnsupported;
            }
            channelCount = (int16_t)fmtChannels;
            // More than two channels pass only for raw access. Zero channels never pass, which
            // also keeps the division by channelCount after the walk valid.
            if ((fmtChannels < 1 || fmtChannels > 2) && !(rawAccessOnly && fmtChannels >= 1)) {
                reader->close();
                return kSampleFileUnsupported;
            }
            // Only whole bytes, 1 to 4 per sample, are accepted, so bytesPerSample cannot be zero
            // when the frames are counted.
            if (bitsPerSample == 0 || bitsPerSample % 8 != 0 || bitsPerSample > 32) {
                reader->close();
                return kSampleFileUnsupported;
            }
            bytesPerSample = (int16_t)(bitsPerSample / 8);
            if (fmtSampleRate > kMaxSampleRate) {
                reader->close();
                return kSampleFileDamaged; // no real recording; the float rate would not even write back
            }
            sampleRate = (float)fmtSampleRate;
            formatSeen = true;
            if (!nextChunk(position + padded))
                break;
        } else if (!strcasecmp(chunkId, "data")) {
            // A data chunk cut short by the end of the file keeps the bytes that are there. The
            // frame count uses this 64-bit size, while dataSize is capped to fit its 32 bits.
            storedDataSize = std::min(size, remaining);
            dataSize = (int32_t)std::min<int64_t>(storedDataSize, INT32_MAX);
            dataOffset = (int32_t)position;
            dataSeen = true;
            if (!nextChunk(position + padded))
                break;
        } else if (!strcasecmp(chunkId, "smpl")) {
            if (size > remaining)
                break;
            // At least one byte is requested, so a null result can only mean that memory ran out.
            unsigned char* body = (unsigned char*)std::malloc((size_t)std::max<int64_t>(size, 1));
            if (!body || reader->read(body, (int32_t)size) != (int32_t)size) {
                std::free(body);
                break;
            }
            // A second "smpl" chunk replaces the first, and loopMode is cleared so that the
            // earlier loop does not outlive its chunk.
            std::free(smplChunk);
            smplChunk = body;
            smplSize = (int32_t)size;
            loopMode = 0;
            // The chunk has a 36-byte head with the loop count at 28, then 24 bytes per loop. Only
            // the first loop is looked at, and only when its type at 40 is 0, a forward loop.
            if (size >= 36 + 24 && (int32_t)wavLittle32(body + 28) > 0 && wavLittle32(body + 40) == 0) {
                loopStart = (int32_t)wavLittle32(body + 44);
                loopEnd = (int32_t)wavLittle32(body + 48);
                loopMode = 1;
            }
            if (!nextChunk(position + padded))
                break;
        } else if (!strcasecmp(chunkId, "inst")) {
            // A missing pad byte at the very end of the file is tolerated. With size 7 and 7 bytes
            // left, padded is 8, seven bytes are read, and calloc supplies the eighth as zero.
            if (padded > remaining + 1)
                break;
            int32_t want = (int32_t)std::min(padded, remaining);
            unsigned char* body = (unsigned char*)std::calloc((size_t)std::max<int64_t>(padded, 2), 1);
            if (!body || reader->read(body, want) != want) {
                std::free(body);
                break;
            }
            std::free(instChunk);
            instChunk = body;
            instSize = (int32_t)padded;
            if (size >= 2) {
                baseNote = (int8_t)body[0];
                int cents = (int8_t)body[1];
                // The base is the frequency ratio of one cent, the 1200th root of 2. The byte is
                // signed: -50 cents give about 0.9715.
                fineTuneRatio = std::pow(1.0005777895, (double)cents);
            }
            if (!nextChunk(position + padded))
                break;
        } else {
            if (!nextChunk(position + padded))
                break;
        }
    }
    // A partial last frame is dropped by the integer division: 600 bytes of 24-bit stereo give 600
    // / 3 / 2 = 100 frames. Without a format chunk the divisors would not be known, hence the
    // test.
    if (formatSeen && dataSeen)
        frameCount = (int32_t)(storedDataSize / bytesPerSample / channelCount);
    if (!formatSeen || !dataSeen || frameCount <= 0 || (fmtSampleRate == 0 && !zeroRateAccepted)) {
        reader->close();
        return kSampleFileDamaged;
    }
    discardInvalidLoop();
    return 0;
}

// A depth of 4 selects float samples, another positive depth is the bytes per integer sample, and
// 0 or less keeps bytesPerSample. The format members and riffSize are overwritten to describe the
// output. Write errors are not reported here, so the caller has to ask the stream.
void WavSampleFile::writeHeader(FILE* file, int depth)
{
    const bool asFloat = depth == 4;
    const int sampleBytes = asFloat ? 4 : (depth > 0 ? depth : bytesPerSample);
    const int64_t dataBytes = (int64_t)frameCount * channelCount * sampleBytes;
    const int fmtSize = asFloat ? 18 : 16;
    // The sum covers everything after the first eight bytes of the file. 100 frames of 24-bit
    // stereo without extra chunks give 4 + 24 + 8 + 600 = 636, for a file of 644 bytes. Float adds
    // 12 for the "fact" chunk, and an odd chunk adds its pad byte.
    int64_t riff = 4 + 8 + fmtSize + 8 + dataBytes + (dataBytes & 1);
    if (asFloat)
        riff += 12;
    if (smplChunk)
        riff += smplSize + 8 + (smplSize & 1);
    if (instChunk)
        riff += instSize + 8 + (instSize & 1);
    riffSize = (uint32_t)riff;
    unsigned char head[12];
    std::memcpy(head, riffId, 4);
    wavPut32(head + 4, riffSize);
    std::memcpy(head + 8, waveId, 4);
    std::fwrite(head, 1, 12, file);

    formatTag = asFloat ? kWavFormatFloat : kWavFormatPcm;
    fmtChannels = (uint16_t)channelCount;
    bitsPerSample = (uint16_t)(sampleBytes * 8);
    blockAlign = (uint16_t)(channelCount * sampleBytes);
    fmtSampleRate = (uint32_t)sampleRate;
    byteRate = fmtSampleRate * blockAlign;
    // Zeroed because the float form writes 18 bytes: the last two are the size of a format
    // extension, which is none.
    unsigned char fmt[18] = {};
    wavPut16(fmt, formatTag);
    wavPut16(fmt + 2, fmtChannels);
    wavPut32(fmt + 4, fmtSampleRate);
    wavPut32(fmt + 8, byteRate);
    wavPut16(fmt + 12, blockAlign);
    wavPut16(fmt + 14, bitsPerSample);
    wavWriteChunkHeader(file, "fmt ", (uint32_t)fmtSize);
    std::fwrite(fmt, 1, (size_t)fmtSize, file);
    if (asFloat) {
        unsigned char frames[4];
        wavPut32(frames, (uint32_t)frameCount);
        wavWriteChunkHeader(file, "fact", 4);
        std::fwrite(frames, 1, 4, file);
    }
    if (smplChunk) {
        wavWriteChunkHeader(file, "smpl", (uint32_t)smplSize);
        std::fwrite(smplChunk, 1, (size_t)smplSize, file);
        if (smplSize & 1)
            std::fputc(0, file);
    }
    if (instChunk) {
        wavWriteChunkHeader(file, "inst", (uint32_t)instSize);
        std::fwrite(instChunk, 1, (size_t)instSize, file);
        if (instSize & 1)
            std::fputc(0, file);
    }
    wavWriteChunkHeader(file, "data", (uint32_t)dataBytes);
}

// The rows below always take three bytes per sample, so bits has to be 24 for the header to agree
// with them. The data pointer needs one array of at least frames values for each channel.
int WavSampleFile::writeFloat24File(FILE* file, int32_t frames, int channels, int bits, int rate,
                                    float** data, int note, int32_t loopFirst, int32_t loopLast)
{
    // This object is never opened; it only carries the values writeHeader needs, and its
    // destructor frees the two chunks built here.
    WavSampleFile header("unknown");
    header.frameCount = frames;
    header.channelCount = (int16_t)channels;
    header.bytesPerSample = (int16_t)(bits / 8);
    header.sampleRate = (float)rate;
    if (loopFirst < loopLast) {
        // The 60 bytes are the 36-byte head and one loop, at the offsets open reads. The zeros
        // left in place make it a forward loop.
        header.smplChunk = (unsigned char*)std::calloc(60, 1);
        header.smplSize = 60;
        if (header.smplChunk) {
            wavPut32(header.smplChunk + 28, 1);
            wavPut32(header.smplChunk + 44, (uint32_t)loopFirst);
            wavPut32(header.smplChunk + 48, (uint32_t)loopLast);
        }
    }
    header.instChunk = (unsigned char*)std::calloc(8, 1);
    header.instSize = 8;
    if (header.instChunk) {
        // Note, no detune, no gain, keys 0 to 127, velocities 0 to 127, then one byte that makes
        // the length even.
        const unsigned char inst[8] = {(unsigned char)note, 0, 0, 0, 127, 0, 127, 0};
        std::memcpy(header.instChunk, inst, 8);
    }
    if (!header.smplChunk)
        header.smplSize = 0;
    if (!header.instChunk)
        header.instSize = 0;
    header.writeHeader(file, 0);
    // writeHeader returns nothing, so a failed header write shows only in the stream's error flag.
    // Once ok is false, no further row is written.
    bool ok = !std::ferror(file);
    std::vector<unsigned char> row((size_t)channels * 3);
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // The scale is 2 to the 23rd. A sample of 1.0 would become 8388608, one above the
            // largest 24-bit value, so the upper bound is needed even for full-scale input.
            const int32_t v = clippedSample(data[c][i], 8388608.0, -8388608, 8388607);
            row[(size_t)c * 3] = (unsigned char)v;
            row[(size_t)c * 3 + 1] = (unsigned char)(v >> 8);
            row[(size_t)c * 3 + 2] = (unsigned char)(v >> 16);
        }
        ok = ok && std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    // Five mono frames make 15 bytes, for example, and need this pad byte, which writeHeader has
    // already counted in the RIFF size.
    if (((int64_t)frames * channels * 3) & 1)
        ok = ok && std::fputc(0, file) != EOF;
    return ok ? 1 : 0;
}
