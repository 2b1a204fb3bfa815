/*
 * Parses AIFF and uncompressed AIFC headers chunk by chunk and writes such headers and 16-bit
 * files. open() passes each chunk to the virtual handleChunk, which fills the format fields and
 * answers how many bytes are left to skip; open() then limits the frame count to the stored data
 * and refuses unusable formats. INST names the loop markers by id and MARK holds their positions,
 * so both branches call resolveLoopMarkers, which acts once the two are in. writeHeader puts the
 * kept MARK copy and INST body back into a new file.
 */
#include "AiffSampleFile.h"

#include "FileReader.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A MARK chunk holds at most 65535 markers of at most 262 bytes each.
constexpr int64_t kMaxMarkChunkBody = 2 + 65535LL * 262;

uint32_t aiffBigEndian32(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

uint16_t aiffBigEndian16(const unsigned char* p) { return (uint16_t)((p[0] << 8) | p[1]); }

void aiffPut32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

void aiffPut16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

bool aiffWrite(FILE* file, const void* bytes, size_t n) { return std::fwrite(bytes, 1, n, file) == n; }

bool aiffWriteChunkHeader(FILE* file, const char* id, uint32_t size)
{
    unsigned char header[8];
    std::memcpy(header, id, 4);
    aiffPut32(header + 4, size);
    return aiffWrite(file, header, 8);
}

} // namespace

AiffSampleFile::AiffSampleFile(const char* filePath) : SampleFile(filePath)
{
    fileType = kSampleFileKindAiff;
    littleEndian = 0;
}

AiffSampleFile::~AiffSampleFile()
{
    // The wait comes before the free, so background work has ended when the marker copy goes away.
    waitForBackgroundWork();
    std::free(markChunk);
}

double AiffSampleFile::readExtended80(const unsigned char* b)
{
    const bool negative = (b[0] & 0x80) != 0;
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    const uint32_t high = aiffBigEndian32(b + 2);
    const uint32_t low = aiffBigEndian32(b + 6);
    double value;
    if (exponent == 0 && high == 0 && low == 0)
        value = 0.0;
    else if (exponent == 0x7FFF)
        value = HUGE_VAL;
    else
        value = std::ldexp((double)high, exponent - 16414) + std::ldexp((double)low, exponent - 16446);
    return negative ? -value : value;
}

void AiffSampleFile::writeExtended80(unsigned char* buffer, double value)
{
    std::memset(buffer, 0, 10);
    if (value == 0.0)
        return;
    int sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    int e = 0;
    // frexp gives a mantissa from 0.5 up to 1, one binary place below the format's 1 to 2, hence
    // 16382 rather than 16383 further down. For 44100 e is 16, the exponent field 16398 and the
    // high word 0xAC440000.
    double mantissa = std::frexp(value, &e);
    int exponentField;
    uint32_t high = 0, low = 0;
    // Infinity and NaN both end up here and are written as an exponent of all ones with a zero
    // mantissa.
    if (!(mantissa < 1.0) || e > 16384 || std::isinf(value) || std::isnan(value)) {
        exponentField = sign | 0x7FFF;
    } else {
        if (e < -16382) {
            mantissa = std::ldexp(mantissa, e + 16382);
            exponentField = sign;
        } else {
            exponentField = sign + e + 16382;
        }
        double scaled = std::ldexp(mantissa, 32);
        double h = std::floor(scaled);
        high = (uint32_t)h;
        low = (uint32_t)std::floor(std::ldexp(scaled - h, 32));
    }
    aiffPut16(buffer, (uint16_t)exponentField);
    aiffPut32(buffer + 2, high);
    aiffPut32(buffer + 6, low);
}

int AiffSampleFile::open()
{
    // When an open reader is there and takeAdoptedReader answers no, the file is just reopened and
    // placed at the sample data. The header fields of the earlier walk stay in force and no chunk
    // is parsed again.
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
    if (!reader->isOpen()) {
        delete reader;
        reader = nullptr;
        return kSampleFileNotFound;
    }
    const int64_t fileLength = readerLength();
    reader->seek(0, 0);
    unsigned char header[12];
    if (reader->read(header, 12) == 12) {
        formSize = (int32_t)aiffBigEndian32(header + 4);
        isAifc = std::memcmp(header + 8, "AIFC", 4) == 0 || std::memcmp(header + 8, "CFIA", 4) == 0;
        unsigned char chunk[8];
        while (reader->read(chunk, 8) == 8) {
            char id[5];
            std::memcpy(id, chunk, 4);
            id[4] = 0;
            int64_t size = aiffBigEndian32(chunk + 4);
            // The call is virtual, so a derived class sees each chunk before the handling here. It
            // must return the bytes left after what it has read itself, or the next chunk header
            // is read from the wrong place.
            int64_t skip = handleChunk(id, size, reader);
            if (skip < 0)
                break;
            // Stopping keeps what earlier chunks have set, so a file cut off inside its sample
            // data can still open.
            if (reader->tell() + skip > fileLength)
                break; // the chunk claims more than the file holds
            if (skip > 0)
                reader->seek((int32_t)skip, 1);
        }
    }
    // ssndSize stays at -1 until an SSND chunk is met.
    if (frameCount > 0 && ssndSize < 0)
        frameCount = 0; // no sample data at all
    if (frameCount > 0) {
        // Never more frames than the SSND chunk and the file really hold.
        const int64_t frameBytes = (int64_t)channelCount * bytesPerSample;
        // ssndSize includes the 8 bytes of offset and block size in front of the samples. With
        // 16-bit stereo a frame takes 4 bytes, so an ssndSize of 4008 allows at most 1000 frames,
        // and fewer if the file ends sooner.
        int64_t stored = std::min<int64_t>(ssndSize - 8, fileLength - dataOffset);
        if (stored < 0)
            stored = 0;
        if (frameCount > stored / frameBytes)
            frameCount = (int32_t)(stored / frameBytes);
    }
    if (frameCount > 0 && channelCount > 2 && !rawAccessOnly)
        return kSampleFileUnsupported;
    // The rate tests are written as negated comparisons so that a NaN, which fails every
    // comparison, is refused as well. An infinite rate from readExtended80 fails the upper limit.
    if (frameCount <= 0 || !(sampleRate > 0.0f || (zeroRateAccepted && sampleRate == 0.0f)) ||
        !(sampleRate <= (float)kMaxSampleRate))
        return kSampleFileUnsupported;
    discardInvalidLoop();
    return 0;
}

int64_t AiffSampleFile::handleChunk(const char* id, int64_t size, FileReader* from)
{
    std::memcpy(chunkId, id, 4);
    chunkId[4] = 0;
    if (!strcasecmp(chunkId, "COMM")) {
        unsigned char body[18];
        // A frame count of -1 is how a bad COMM chunk reaches open(), which then answers that the
        // file is unsupported.
        if (size < 18 || from->read(body, 18) != 18) {
            frameCount = -1;
            return -1;
        }
        int channels = aiffBigEndian16(body);
        int32_t frames = (int32_t)aiffBigEndian32(body + 2);
        int bits = aiffBigEndian16(body + 6);
        if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || channels < 1) {
            frameCount = -1;
            return -1;
        }
        channelCount = (int16_t)channels;
        frameCount = frames;
        bytesPerSample = (int16_t)(bits / 8);
        // The rate is the last of the 18 fixed bytes: 2 for channels, 4 for frames, 2 for bits and
        // 10 for the rate.
        sampleRate = (float)readExtended80(body + 8);
        // An AIFC COMM without the compression type is uncompressed.
        if (!isAifc || size == 18)
            return size - 18;
        unsigned char compression[4];
        if (size < 22 || from->read(compression, 4) != 4 || strncasecmp((const char*)compression, "NONE", 4) != 0) {
            frameCount = -1;
            return -1;
        }
        // The 22 bytes read are taken off and an odd size gets its pad byte. A size of 24, with an
        // empty compression name, leaves 2 to skip.
        return size - 22 + (size & 1);
    }
    if (!strcasecmp(chunkId, "SSND")) {
        unsigned char body[8];
        if (size < 8 || from->read(body, 8) != 8)
            return -1;
        // The size is unsigned in the file and may exceed the signed field, so it is capped.
        // open() limits the frames by the real file length anyway.
        ssndSize = (int32_t)std::min<int64_t>(size, INT32_MAX);
        // The position after the 8 bytes just read is where open() later seeks for the samples.
        dataOffset = (int32_t)from->tell();
        return size - 8 + (size & 1);
    }
    // An INST chunk of another size falls through to the last line and is skipped without touching
    // the loop fields.
    if (!strcasecmp(chunkId, "INST") && size == 20) {
        if (from->read(instBody, 20) != 20)
            return -1;
        sustainPlayMode = (int16_t)aiffBigEndian16(instBody + 8);
        sustainBeginId = (int16_t)aiffBigEndian16(instBody + 10);
        sustainEndId = (int16_t)aiffBigEndian16(instBody + 12);
        loopMode = sustainPlayMode;
        baseNote = instBody[0];
        int detune = (int8_t)instBody[1];
        // The detune is a signed byte in cents, and the constant is the ratio of one cent, the
        // 1200th root of 2. A detune of 50 gives about 1.0293.
        fineTuneRatio = detune == 0 ? 1.0 : std::pow(1.0005777895, (double)detune);
        // Does nothing when MARK has not come yet; the MARK branch then makes the call that
        // counts.
        resolveLoopMarkers();
        return 0;
    }
    if (!strcasecmp(chunkId, "MARK")) {
        // The copy is capped at what a MARK chunk can hold and what the file holds.
        int64_t here = from->tell();
        int64_t copy = std::min<int64_t>(std::min<int64_t>(size, kMaxMarkChunkBody),
                                         std::max<int64_t>(readerLength() - here, 0));
        // The 8 extra bytes hold a chunk header in front of the body, so the marker data start at
        // markChunk + 8 for every user of the copy.
        unsigned char* chunk = (unsigned char*)std::malloc((size_t)copy + 8);
        if (!chunk)
            return size + (size & 1);
        int32_t got = from->read(chunk + 8, (int32_t)copy);
        std::memcpy(chunk, "MARK", 4);
        // The size is the number of bytes really read, which can be below the size in the file.
        // The marker walk is bounded by it.
        aiffPut32(chunk + 4, (uint32_t)got);
        // The object owns one copy, so a second MARK chunk replaces the first.
        std::free(markChunk);
        markChunk = chunk;
        markChunkSize = got;
        resolveLoopMarkers();
        // What the read consumed is taken off the padded size: a size of 35 read in full leaves 36
        // - 35 = 1, the pad byte.
        return size + (size & 1) - (from->tell() - here);
    }
    // Chunks start on even offsets, so an odd size is rounded up: 5 skips 6 bytes and 6 skips 6.
    return (size + 1) / 2 * 2;
}

void AiffSampleFile::resolveLoopMarkers()
{
    // The ids start at -1, so this also covers a call made before INST was read. The loop fields
    // are then left as they are.
    if (sustainBeginId < 0 || sustainEndId < 0 || !markChunk)
        return;
    const unsigned char* body = markChunk + 8;
    const int32_t size = markChunkSize;
    int count = size >= 2 ? aiffBigEndian16(body) : 0;
    loopMode = sustainPlayMode;
    if (count == 0) {
        loopStart = 0;
        loopEnd = -1;
        loopMode = 0;
        return;
    }
    int32_t start = 0;
    int32_t endPosition = -1;
    bool endFound = false;
    int32_t offset = 2;
    for (int i = 0; i < count; ++i) {
        // The fixed part of a marker is 7 bytes: 2 for the id, 4 for the position and 1 for the
        // name length.
        if (offset + 7 > size)
            break; // the walk never leaves the copied chunk
        int id = (int16_t)aiffBigEndian16(body + offset);
        int32_t position = (int32_t)aiffBigEndian32(body + offset + 2);
        int nameLength = body[offset + 6];
        // With duplicate ids the last start marker wins, while the first end marker does.
        if (id == sustainBeginId)
            start = position;
        if (id == sustainEndId && !endFound) {
            endFound = true;
            endPosition = position;
        }
        // The length byte and the name together are padded to an even count. A name of 3 takes 4
        // bytes, so the marker is 10 long; a name of 4 takes 6, which makes 12.
        offset += 6 + ((nameLength + 2) & ~1);
    }
    loopStart = start;
    if (endFound) {
        // Marker positions count frames: a negative one can mark no loop end.
        loopEnd = endPosition > 0 ? endPosition - 1 : -1;
        if (endPosition <= 0 || loopStart >= endPosition)
            loopMode = 0;
    } else {
        loopEnd = -1;
        loopMode = 0;
    }
}

// Writes everything up to the first sample byte. A depth of 4 writes float AIFC, 2 or 3 also
// changes bytesPerSample, and 0 or 1 keeps the current sample size. Channel count, frame count and
// rate come from the object and must be set before the call.
void AiffSampleFile::writeHeader(FILE* file, int depth)
{
    const bool asFloat = depth == 4;
    if (depth > 1 && !asFloat)
        bytesPerSample = (int16_t)depth;
    const int sampleBytes = asFloat ? 4 : bytesPerSample;
    const int64_t dataBytes = (int64_t)sampleBytes * channelCount * frameCount;
    const int64_t dataPadded = dataBytes + (dataBytes & 1);
    const bool withMark = markChunk != nullptr;
    const int64_t markPadded = markChunkSize + (markChunkSize & 1);
    // The form size leaves out its own 8-byte header. It counts the form type (4), FVER and COMM
    // or just COMM, the SSND header with its two fields (16) and the padded samples. For 1000
    // frames of 16-bit stereo that is 4 + 26 + 16 + 4000 = 4046.
    int64_t form = 4 + (asFloat ? 12 + 8 + 24 : 8 + 18) + 16 + dataPadded;
    // MARK takes its body and an 8-byte header, INST always 28 bytes. The sum must match the
    // chunks written below.
    if (withMark)
        form += markPadded + 8 + 28;
    unsigned char header[12];
    std::memcpy(header, "FORM", 4);
    aiffPut32(header + 4, (uint32_t)form);
    std::memcpy(header + 8, asFloat ? "AIFC" : "AIFF", 4);
    aiffWrite(file, header, 12);
    if (asFloat) {
        // AIFC version chunk, then COMM with the float compression type.
        unsigned char fver[4];
        aiffPut32(fver, 0xA2805140u);
        aiffWriteChunkHeader(file, "FVER", 4);
        aiffWrite(file, fver, 4);
    }
    unsigned char comm[24] = {};
    aiffPut16(comm, (uint16_t)channelCount);
    aiffPut32(comm + 2, (uint32_t)frameCount);
    aiffPut16(comm + 6, (uint16_t)(sampleBytes * 8));
    writeExtended80(comm + 8, sampleRate);
    if (asFloat) {
        std::memcpy(comm + 18, "fl32", 4);
        // An empty compression name: count byte and pad byte.
        aiffWriteChunkHeader(file, "COMM", 24);
        aiffWrite(file, comm, 24);
    } else {
        aiffWriteChunkHeader(file, "COMM", 18);
        aiffWrite(file, comm, 18);
    }
    // The two chunks go out together because the INST body refers to the markers by id. Both are
    // the bytes as they were read, so those ids still fit.
    if (withMark) {
        unsigned char sizeField[4];
        aiffPut32(sizeField, (uint32_t)markChunkSize);
        aiffWrite(file, "MARK", 4);
        aiffWrite(file, sizeField, 4);
        aiffWrite(file, markChunk + 8, (size_t)markChunkSize);
        if (markChunkSize & 1)
            std::fputc(0, file);
        aiffWrite(file, instHeader, 8);
        aiffWrite(file, instBody, 20);
    }
    // The chunk size counts the two zero fields that follow but not a pad byte, unlike the form
    // size.
    aiffWriteChunkHeader(file, "SSND", (uint32_t)(dataBytes + 8));
    unsigned char zeros[8] = {};
    aiffWrite(file, zeros, 8);
}

int AiffSampleFile::writePcm16File(float** channels, int channels_, int32_t frames, float rate)
{
    FileWriter writer(path.text());
    FILE* file = writer.open("wb");
    if (!file)
        return 0;
    // These fields are set before writeHeader, which takes them from the object. Its depth of 0
    // then leaves the 2 bytes per sample alone.
    sampleRate = rate;
    frameCount = frames;
    channelCount = (int16_t)channels_;
    bytesPerSample = 2;
    writeHeader(file, 0);
    std::vector<unsigned char> row((size_t)channels_ * 2);
    bool ok = true;
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels_; ++c) {
            const int32_t v = clippedSample(channels[c][i], 32767.0, -32768, 32767);
            // The samples are stored with the high byte first, and one row holds one interleaved
            // frame.
            row[(size_t)c * 2] = (unsigned char)(v >> 8);
            row[(size_t)c * 2 + 1] = (unsigned char)v;
        }
        // Once a write has failed, the test on ok keeps further rows from being written.
        ok = ok && aiffWrite(file, row.data(), row.size());
    }
    // After a failed write the writer is abandoned instead of closed, and the method returns 0.
    ok = ok ? writer.close() : (writer.abandon(), false);
    return ok ? 1 : 0;
}

// ---- loop metadata variant ---------------------------------------------------------------

AiffLoopSampleFile::AiffLoopSampleFile(const char* filePath) : AiffSampleFile(filePath) {}

AiffLoopSampleFile::~AiffLoopSampleFile()
{
    // This destructor body runs before the base class one, whose own wait would come only after
    // the positions are freed.
    waitForBackgroundWork();
    std::free(transientPositions);
}

// Reads the two loop metadata chunks and leaves the others to the base class, under the same rule
// for the returned byte count.
int64_t AiffLoopSampleFile::handleChunk(const char* id, int64_t size, FileReader* from)
{
    if (!strncasecmp(id, "basc", 4)) {
        unsigned char body[16];
        if (size < 16 || from->read(body, 16) != 16)
            return -1;
        beats = (int32_t)aiffBigEndian32(body + 4);
        signatureNumerator = (int16_t)aiffBigEndian16(body + 12);
        signatureDenominator = (int16_t)aiffBigEndian16(body + 14);
        return size - 16 + (size & 1);
    }
    if (!strncasecmp(id, "trns", 4)) {
        if (size < 76)
            return (size + 1) / 2 * 2;
        int64_t here = from->tell();
        unsigned char skipHeader[76];
        if (from->read(skipHeader, 76) != 76)
            return -1;
        // One fewer than the 24-byte entries that fit behind the 76-byte header: a size of 172
        // gives 96 / 24 - 1 = 3. The next line limits this to what the file still holds, which
        // also bounds the allocation.
        int64_t count = (size - 76) / 24 - 1;
        count = std::min<int64_t>(count, (readerLength() - from->tell()) / 24);
        if (count > 0) {
            int32_t* positions = (int32_t*)std::malloc((size_t)count * sizeof(int32_t));
            if (!positions)
                return -1;
            int64_t got = 0;
            unsigned char entry[24];
            while (got < count && from->read(entry, 24) == 24)
                positions[got++] = (int32_t)aiffBigEndian32(entry + 4);
            // The old array is freed once the new one is filled, and a chunk without usable
            // entries leaves the earlier positions in place.
            std::free(transientPositions);
            transientPositions = positions;
            transientCount = (int32_t)got;
            hasTransients = 1;
        }
        return size + (size & 1) - (from->tell() - here);
    }
    return AiffSampleFile::handleChunk(id, size, from);
}
