/*
 * Decodes FLAC files to float samples through libFLAC++ and encodes other sample files to FLAC.
 * Opening parses only the metadata; each decode reopens the reader, rewinds the decoder and lets
 * write_callback fill the caller's buffers. The callback learns the wanted range from member
 * fields set by decodeRange, so only one decode may run at a time, which decodeBusy ensures. Full,
 * raw and background reads all end in decodeRange. Encoding pulls raw bytes from its source piece
 * by piece into a scratch file, which is copied to the destination once complete.
 */
#include "FlacSampleFile.h"

#include "DiagnosticsLog.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "WavSampleFile.h"
#include "WellKnownFolders.h"

#include <FLAC++/encoder.h>
#include <FLAC/metadata.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// In samples: a stream of 44100 gets seek points at 0, 10000 and so on up to 40000.
constexpr int kFlacSeekPointSpacing = 10000;
constexpr unsigned kFlacPaddingBytes = 1234;
constexpr int kFlacEncodePieceFrames = 1024;
// No coded frame is shorter: a 6-byte header (sync and codes, one byte of
// frame number, CRC-8), one constant subframe of at least 12 bits padded to
// 2 bytes, and the CRC-16.
constexpr int64_t kMinFlacFrameBytes = 10;

// Whether every metadata block of a stream that starts at the file's first
// byte ends inside the file. libFLAC allocates a block's declared length (up
// to 16 MiB) before reading it, so a few bytes declaring huge blocks would
// cost that much memory on every open and decode. A file that does not start
// with the stream marker (an ID3v2 tag, or bytes libFLAC scans past) is left
// to libFLAC.
bool metadataFitsFile(FileReader& reader, int64_t length)
{
    unsigned char bytes[4];
    reader.seek(0, 0);
    if (reader.read(bytes, 4) != 4 || std::memcmp(bytes, "fLaC", 4) != 0)
        return true;
    int64_t position = 4;
    for (;;) {
        if (reader.read(bytes, 4) != 4)
            return true; // no further header: libFLAC meets the end itself
        // A block header is one byte of last-block flag and type, then a 24-bit big-endian length
        // without the header. At position 4 a length of 34 ends the block at 4 + 4 + 34 = 42.
        const int64_t blockEnd = position + 4 + (((int64_t)bytes[1] << 16) | ((int64_t)bytes[2] << 8) | bytes[3]);
        if (blockEnd > length)
            return false;
        // The top bit marks the last metadata block; audio frames follow.
        if (bytes[0] & 0x80)
            return true;
        // Grows by at least the four header bytes each round, so the loop ends even on blocks of
        // length 0.
        position = blockEnd;
        reader.seek((int32_t)position, 0);
        // The reader seeks with 32-bit offsets; if it did not arrive, the check stops and leaves
        // the rest to libFLAC.
        if (reader.tell() != position)
            return true;
    }
}

std::string flacFileName(const char* path)
{
    SimpleString* last = lastPathComponent(path);
    // The component is handed over to the caller, hence the copy and the delete.
    std::string name = last->text();
    delete last;
    return name;
}

} // namespace

FlacSampleFile::FlacSampleFile(const char* filePath) : SampleFile(filePath)
{
    fileType = kSampleFileKindFlac;
    littleEndian = 1;
    frameCount = 0;
    channelCount = 0;
    // Only the blocks the reader uses: the others are skipped by libFLAC
    // without allocating their declared length.
    set_metadata_respond(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    set_metadata_respond(FLAC__METADATA_TYPE_SEEKTABLE);
    // Must come after the calls above, since libFLAC refuses such settings once the decoder is
    // initialised. Nothing is read from the file yet.
    init();
}

FlacSampleFile::~FlacSampleFile()
{
    // Set before the waits, because write_callback looks at it and aborts; otherwise a running
    // decode would go on to its end first.
    destroying.store(1);
    waitForBackgroundWork();
    // Taken and not given back: no other decode can start while the decoder is shut down.
    takeFlagPolling(decodeBusy);
    finish();
}

// ---- decoder callbacks -------------------------------------------------------------------

::FLAC__StreamDecoderReadStatus FlacSampleFile::read_callback(FLAC__byte buffer[], size_t* bytes)
{
    // The reader is open only during openDecoder and decodeRange; a call at another time sees an
    // ended stream.
    if (!reader || !reader->isOpen() || *bytes == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    // Keeps the count within what the int argument can hold.
    size_t want = std::min<size_t>(*bytes, 1u << 30);
    int got = reader->read(buffer, (int)want);
    // A failed read is reported like the end of the file, so the decode just stops there.
    if (got <= 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    *bytes = (size_t)got;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

::FLAC__StreamDecoderSeekStatus FlacSampleFile::seek_callback(FLAC__uint64 offset)
{
    if (!reader || !reader->isOpen() || offset > (FLAC__uint64)INT32_MAX)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    reader->seek((int32_t)offset, 0);
    // The position is read back to learn whether the seek arrived.
    return reader->tell() == (int64_t)offset ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                              : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

::FLAC__StreamDecoderTellStatus FlacSampleFile::tell_callback(FLAC__uint64* offset)
{
    if (!reader || !reader->isOpen())
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = (FLAC__uint64)reader->tell();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

::FLAC__StreamDecoderLengthStatus FlacSampleFile::length_callback(FLAC__uint64* length)
{
    if (!reader || !reader->isOpen())
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = (FLAC__uint64)readerLength();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

// The end is reported by read_callback instead, when it gets no more bytes.
bool FlacSampleFile::eof_callback() { return false; }

// The base class requires this function. Lost sync and checksum errors are not recorded; libFLAC
// looks for the next frame by itself.
void FlacSampleFile::error_callback(::FLAC__StreamDecoderErrorStatus) {}

// Runs on every decode as well as on opening, since a reset makes libFLAC parse the metadata
// again; the format and loop fields are then set anew from the file.
void FlacSampleFile::metadata_callback(const ::FLAC__StreamMetadata* metadata)
{
    switch (metadata->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        // The stream's own count is trusted only as far as the file can hold
        // it: no frame is shorter than kMinFlacFrameBytes, and none holds more
        // than the stream's largest block (the format's, when that is not
        // given), so a tiny file announcing billions of frames cannot make the
        // reads allocate for them.
        const int64_t largestBlock = info.max_blocksize >= 16 ? (int64_t)info.max_blocksize : 65535;
        // A 1000-byte file with blocks of 4096 can hold at most 1000 / 10 * 4096 = 409600 frames.
        // A total of 0, which in FLAC means unknown, stays 0 and makes openDecoder refuse the
        // file.
        const int64_t canHold = std::max<int64_t>(readerLength(), 0) / kMinFlacFrameBytes * largestBlock;
        frameCount = (int32_t)std::min<FLAC__uint64>(std::min<FLAC__uint64>(info.total_samples, (FLAC__uint64)canHold),
                                                     INT32_MAX);
        sampleRate = (float)info.sample_rate;
        channelCount = (int16_t)info.channels;
        flacBitsPerSample = (int32_t)info.bits_per_sample;
        // Rounded up to whole bytes: 12 bits take 2, 20 bits take 3.
        bytesPerSample = (int16_t)((info.bits_per_sample + 7) / 8);
        streamInfoSeen = true;
        break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const FLAC__StreamMetadata_VorbisComment& comments = metadata->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
            const FLAC__StreamMetadata_VorbisComment_Entry& entry = comments.comments[i];
            // Only the first STINFO comment counts, as the loop is left after it. encodeFrom
            // writes this tag.
            if (!FLAC__metadata_object_vorbiscomment_entry_matches(entry, "STINFO", 6))
                continue;
            std::string text((const char*)entry.entry, entry.length);
            size_t equals = text.find('=');
            int mode = 0, start = 0, end = 0, reserved = 0;
            // Mode, start and end are required; the fourth number may be missing and is not used.
            if (equals != std::string::npos
                && std::sscanf(text.c_str() + equals + 1, "%d %d %d %d", &mode, &start, &end, &reserved) >= 3) {
                loopMode = mode;
                loopStart = start;
                loopEnd = end;
                // STREAMINFO is the first block of a FLAC stream, so frameCount is already set
                // when the loop is checked here.
                discardInvalidLoop();
            }
            break;
        }
        break;
    }
    case FLAC__METADATA_TYPE_SEEKTABLE:
        // An illegal table is only reported; opening goes on.
        if (!FLAC__format_seektable_is_legal(&metadata->data.seek_table))
            std::fprintf(stderr, "Seek table problem: %d\n", 0);
        break;
    default:
        break;
    }
}

::FLAC__StreamDecoderWriteStatus FlacSampleFile::write_callback(const ::FLAC__Frame* frame,
                                                                const FLAC__int32* const buffer[])
{
    // decodeRange clears destinations when it is done, so a late call cannot write into buffers
    // the caller may have freed.
    if (cancel.load() || destroying.load() || !destinations)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Either header form becomes a position in samples: frame number 3 with blocks of 4096 starts
    // at 12288.
    const int64_t s = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                          ? (int64_t)frame->header.number.sample_number
                          : (int64_t)frame->header.number.frame_number * frame->header.blocksize;
    const int64_t n = frame->header.blocksize;
    int64_t store = n;
    // Cuts the block at the end of the range: with s = 4096, n = 4096 and endFrame = 5000, 904
    // frames are kept.
    if (s + n > endFrame)
        store = endFrame - s;
    if (store < 0)
        store = 0;
    // Frames before the first asked for (a decode that fell back to the
    // stream's start) are passed over.
    int64_t first = startFrame > s ? std::min<int64_t>(startFrame - s, store) : 0;
    const int channels = std::min<int>((int)frame->header.channels, std::min<int>(channelCount, 2));
    const int bits = flacBitsPerSample > 0 ? flacBitsPerSample : (int)frame->header.bits_per_sample;
    // Full scale becomes 1.0: 16-bit samples are divided by 32768, so -32768 gives -1.0.
    const double scale = 1.0 / std::ldexp(1.0, bits - 1);
    for (int c = 0; c < channels; ++c) {
        float* out = destinations[c];
        if (!out)
            continue;
        const FLAC__int32* in = buffer[c];
        // Buffer index 0 stands for stream frame destinationOrigin: 0 for full buffers, the first
        // wanted frame for readRawFrames.
        for (int64_t i = first; i < store; ++i)
            out[s + i - destinationOrigin] = (float)(in[i] * scale);
    }
    // Stored after the samples and with release order, so that a thread loading the count with
    // acquire also sees the frames written above.
    if (store > 0)
        stream.availableFrames.store((int32_t)(s + store), std::memory_order_release);
    // A paced decode pauses once per chunk of a background load, not after
    // every decoded block: a load of many files still keeps up.
    framesSincePause += (int32_t)n;
    if (chunkPauseMs > 0.0f && framesSincePause >= backgroundChunkFrames()) {
        framesSincePause = 0;
        sleepMicroseconds((long long)(chunkPauseMs * 1000.0f));
    }
    // Tells decodeRange that the abort below means a completed range and not a failure.
    if (s + n >= endFrame)
        reachedEnd = true;
    if (cancel.load() || destroying.load() || s + n >= endFrame)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// ---- opening and decoding ----------------------------------------------------------------

int FlacSampleFile::open() { return openDecoder(); }

int FlacSampleFile::openDecoder()
{
    if (!openReader())
        return kSampleFileNotFound;
    // Cleared so that the result of an earlier open cannot pass for this one's.
    streamInfoSeen = false;
    if (!metadataFitsFile(*reader, readerLength())) {
        reader->close();
        return kSampleFileDamaged;
    }
    // metadataFitsFile has moved the reader; reset() seeks back to the start through
    // seek_callback, so the reader must still be open.
    reset();
    process_until_end_of_metadata();
    reader->close();
    if (!streamInfoSeen)
        return kSampleFileDamaged;
    // The destinations are one or two channel buffers, so streams with more channels are refused.
    if (channelCount < 1 || channelCount > 2 || frameCount <= 0 || !(sampleRate > 0.0f))
        return kSampleFileUnsupported;
    discardInvalidLoop();
    return 0;
}

// Decodes frames first up to, but not including, last; the caller must hold decodeBusy. True means
// only that the file could be opened: a cancelled decode returns true as well.
bool FlacSampleFile::decodeRange(float** dest, int32_t origin, int32_t first, int32_t last)
{
    if (!openReader()) {
        logMessage("FLAC open fail R %d %s\n", 1, flacFileName(path.text()).c_str());
        return false;
    }
    reset();
    // The range has to be in place before the seek, because libFLAC already delivers the target
    // frame to write_callback while seeking.
    destinations = dest;
    destinationOrigin = origin;
    endFrame = last;
    startFrame = first;
    reachedEnd = false;
    framesSincePause = 0;
    // A short range may be complete within the seek itself; write_callback then aborts and the
    // seek returns false, which reachedEnd tells apart from a real failure.
    if (first > 0 && !seek_absolute((FLAC__uint64)first) && !cancel.load() && !destroying.load() && !reachedEnd) {
        logMessage("FLAC seek failure M %d %d %s\n", first, (int)readerLength(), flacFileName(path.text()).c_str());
        // A failed seek leaves the decoder unusable until it is reset. It then starts at frame 0,
        // and write_callback passes over everything before startFrame.
        reset();
    }
    if (!reachedEnd && !cancel.load() && !destroying.load())
        process_until_end_of_stream();
    destinations = nullptr;
    destinationOrigin = 0;
    reader->close();
    return true;
}

// count is the end of the range, not its length: frames first to *count - 1 land at the same
// indexes of dest. With background set the load is only queued. When another decode holds the
// flag, 0 is returned and dest stays untouched.
int FlacSampleFile::readFrames(int, float** dest, int32_t* count, int32_t first, int32_t, float pauseMs,
                               int background, void*)
{
    chunkPauseMs = pauseMs < 0.0f ? defaultPauseMs() : pauseMs;
    if (background)
        return queueBackgroundLoad() ? 0 : kSampleFilePoolRefused;
    if (!tryTakeFlag(decodeBusy))
        return 0;
    float* fullBuffers[2] = {nullptr, nullptr};
    int32_t fullCount = 0;
    // Without buffers from the caller, the stream's own full-length ones are filled.
    if (!dest) {
        if (!ensureFullBuffers(frameCount)) {
            clearFlag(decodeBusy);
            return 0;
        }
        // The lock covers only the copying of the pointers, not the long decode.
        std::lock_guard<std::mutex> lock(stream.mutex);
        fullBuffers[0] = stream.fullLeft;
        fullBuffers[1] = stream.fullRight;
        fullCount = stream.capacity;
        dest = fullBuffers;
        count = &fullCount;
    }
    // Cleared only once the flag is held, so a decode that is still running does not lose its
    // cancel request.
    cancel.store(0);
    int result = 0;
    if (!decodeRange(dest, 0, first, *count)) {
        // The file could not be opened: the buffers get silence in place of whatever they held.
        for (int c = 0; c < std::min<int>(channelCount, 2); ++c)
            if (dest[c] && *count > 0)
                std::memset(dest[c], 0, (size_t)*count * sizeof(float));
        result = kSampleFileNotFound;
    }
    clearFlag(decodeBusy);
    return result;
}

void FlacSampleFile::loadRemainingFrames()
{
    // Nothing is decoded when the request was withdrawn meanwhile or the buffers cannot be made.
    if (backgroundRequested.load() && ensureFullBuffers(frameCount)) {
        float* buffers[2];
        int32_t capacity, start;
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            buffers[0] = stream.fullLeft;
            buffers[1] = stream.fullRight;
            capacity = stream.capacity;
            // Frames that are already preloaded are not decoded again: with 20000 of 100000
            // present, the range is 20000 to 99999.
            start = stream.valid ? stream.preloadedFrames : 0;
        }
        // background is 0 here, so that this call decodes instead of queueing itself again.
        if (start < capacity)
            readFrames(channelCount, buffers, &capacity, start, -1, chunkPauseMs, 0, nullptr);
    }
    // Released on each path, whether or not anything was decoded.
    clearFlag(loadBusy);
}

// Delivers interleaved little-endian 24-bit samples whatever the stream's own depth, which
// encodeFrom relies on. Returns 0 on success, else 1 with *frames set to 0.
int FlacSampleFile::readRawFrames(int32_t first, void* buffer, int32_t* frames)
{
    // Cut at the end of the file: 1024 frames from 900 of 1000 become 100.
    int32_t wanted = std::min<int32_t>(*frames, frameCount - first);
    if (first < 0 || wanted <= 0) {
        *frames = 0;
        return 1;
    }
    // Starts as zeros, so frames the decode does not deliver read as silence.
    std::vector<float> left((size_t)wanted), right((size_t)wanted);
    float* dest[2] = {left.data(), right.data()};
    if (!tryTakeFlag(decodeBusy)) {
        *frames = 0;
        return 1;
    }
    // The caller is waiting, so this decode runs without pauses; the field is shared with paced
    // loads and is put back afterwards.
    const float savedPause = chunkPauseMs;
    chunkPauseMs = 0.0f;
    bool opened = decodeRange(dest, first, first, first + wanted);
    chunkPauseMs = savedPause;
    clearFlag(decodeBusy);
    if (!opened) {
        *frames = 0;
        return 1;
    }
    unsigned char* out = (unsigned char*)buffer;
    const int channels = channelCount;
    for (int32_t i = 0; i < wanted; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Multiplying by 2 to the 23rd undoes the scaling of write_callback. A float holds
            // 24-bit samples exactly, so nothing is lost; a 16-bit sample of 1 comes out as 256.
            double scaled = (double)dest[c][i] * 8388608.0;
            int32_t v = scaled >= 8388607.0 ? 8388607 : scaled <= -8388608.0 ? -8388608 : (int32_t)scaled;
            *out++ = (unsigned char)v;
            *out++ = (unsigned char)(v >> 8);
            *out++ = (unsigned char)(v >> 16);
        }
    }
    *frames = wanted;
    return 0;
}

int FlacSampleFile::exportWav24(const char* destination)
{
    if (frameCount <= 0)
        return 0;
    std::vector<float> left((size_t)frameCount, 0.0f), right((size_t)frameCount, 0.0f);
    float* dest[2] = {left.data(), right.data()};
    int32_t count = frameCount;
    readFrames(channelCount, dest, &count, 0, -1, 0.0f, 0, nullptr);
    FileWriter writer(destination);
    FILE* file = writer.open("wb");
    if (!file)
        return 0;
    // Without a loop mode both loop points are passed as 0, whatever the fields hold.
    int ok = WavSampleFile::writeFloat24File(file, frameCount, channelCount, 24, (int)sampleRate, dest, baseNote,
                                             loopMode ? loopStart : 0, loopMode ? loopEnd : 0);
    if (!ok) {
        writer.abandon();
        return 0;
    }
    // The export counts as done only when closing succeeds too.
    return writer.close() ? 1 : 0;
}

int FlacSampleFile::writeFlacCopy(const char* destination)
{
    // The source is FLAC already, so its bytes are copied and not encoded again.
    return copyFile(path.text(), destination, 1) ? 1 : 0;
}

// ---- encoding ----------------------------------------------------------------------------

void FlacSampleFile::encodeFrom(const char* destinationPath, SampleFile* source, int* okOut)
{
    *okOut = 1;
    // okOut starts as 1 and each failure below clears it; the destination is not touched before
    // the encode has succeeded.
    const int kind = source->fileType;
    const int depth = source->bytesPerSample;
    if (kind != kSampleFileKindAiff && kind != kSampleFileKindWav && kind != kSampleFileKindFlac) {
        std::fprintf(stderr, "Unknown format");
        *okOut = 0;
        return;
    }
    if (depth != 2 && depth != 3) {
        std::fprintf(stderr, "Unknown byte depth: %d\n", depth);
        *okOut = 0;
        return;
    }
    const int channels = source->channelCount;
    if (channels < 1 || channels > 2) {
        *okOut = 0;
        return;
    }
    // Our own scratch file: concurrent encodes never share one.
    SimpleString folder;
    temporaryPath(folder, "flacencodeXXXXXX");
    std::string working = folder.text();
    // mkstemp writes the final name over the X characters, so it needs this writable copy.
    int fd = mkstemp(&working[0]);
    if (fd < 0) {
        *okOut = 0;
        return;
    }
    // Only the unique name is needed; the encoder opens the file itself.
    close(fd);

    FLAC::Encoder::File encoder;
    const FLAC__uint64 total = source->frameCount > 0 ? (FLAC__uint64)source->frameCount : 0;
    // These must precede init(). With verify on, the encoder decodes its own output and reports a
    // mismatch as a failure.
    bool settingsOk = encoder.set_verify(true) && encoder.set_compression_level(5)
                      && encoder.set_channels((uint32_t)channels)
                      && encoder.set_bits_per_sample((uint32_t)depth * 8)
                      && encoder.set_sample_rate((uint32_t)std::lround(source->sampleRate))
                      && encoder.set_total_samples_estimate(total);

    FLAC__StreamMetadata* blocks[3] = {FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT),
                                       FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE),
                                       FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING)};
    bool metadataOk = blocks[0] && blocks[1] && blocks[2];
    if (metadataOk) {
        char value[64];
        const int mode = source->loopMode;
        // A loop from 500 to 2000 in mode 1 is stored as "1 500 2000 -1", and no loop as "0 0 0
        // -1".
        std::snprintf(value, sizeof value, "%d %d %d %d", mode, mode ? source->loopStart : 0,
                      mode ? source->loopEnd : 0, -1);
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The entry is appended without a copy, so the comment block owns its text and frees it
        // when deleted.
        metadataOk = FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "STINFO", value)
                     && FLAC__metadata_object_vorbiscomment_append_comment(blocks[0], entry, false)
                     && FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                         blocks[1], kFlacSeekPointSpacing, total)
                     && FLAC__metadata_object_seektable_template_sort(blocks[1], true);
        blocks[2]->length = kFlacPaddingBytes;
    }
    if (!metadataOk)
        std::fprintf(stderr, "ERROR: out of memory or tag error\n");

    bool encoded = false;
    // The encoder keeps the pointers without owning the blocks, so they may be deleted only after
    // finish().
    if (settingsOk && metadataOk && encoder.set_metadata(blocks, 3)) {
        FLAC__StreamEncoderInitStatus status = encoder.init(working.c_str());
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
            std::fprintf(stderr, "ERROR: initializing encoder: %s\n", FLAC__StreamEncoderInitStatusString[status]);
        } else {
            // A FLAC source delivers three bytes per sample at any depth; the other kinds deliver
            // their own width.
            const int rawWidth = kind == kSampleFileKindFlac ? 3 : depth;
            const bool bigEndian = kind == kSampleFileKindAiff;
            // Room for 1024 frames of three bytes per channel; it must grow along with
            // kFlacEncodePieceFrames.
            std::vector<unsigned char> raw((size_t)channels * 3072);
            std::vector<FLAC__int32> samples((size_t)channels * kFlacEncodePieceFrames);
            bool piecesOk = true;
            int32_t position = 0;
            while (position < source->frameCount) {
                int32_t frames = std::min<int32_t>(kFlacEncodePieceFrames, source->frameCount - position);
                // The call may lower frames. A result of no frames has to end the loop, as
                // position would no longer advance.
                if (source->readRawFrames(position, raw.data(), &frames) != 0 || frames <= 0)
                    break;
                const unsigned char* p = raw.data();
                for (int32_t i = 0; i < frames * channels; ++i, p += rawWidth) {
                    int32_t v;
                    if (rawWidth == 3) {
                        // The bytes go to the top of the word so that the shift back by 8 carries
                        // the sign: big-endian FF FF FE becomes -2.
                        uint32_t u = bigEndian ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8)
                                               : ((uint32_t)p[2] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[0] << 8);
                        v = (int32_t)u >> 8;
                        if (kind == kSampleFileKindFlac)
                            v >>= 24 - depth * 8;
                    } else {
                        v = bigEndian ? (int16_t)((p[0] << 8) | p[1]) : (int16_t)(p[0] | (p[1] << 8));
                    }
                    samples[(size_t)i] = v;
                }
                if (!encoder.process_interleaved(samples.data(), (uint32_t)frames)) {
                    piecesOk = false;
                    break;
                }
                position += frames;
            }
            // A source that ended early counts as a failure, so no shortened copy is delivered.
            if (position < source->frameCount)
                piecesOk = false;
            // Called even after a failed piece, to close the file; it also writes the last block,
            // so its result counts too.
            bool finished = encoder.finish();
            encoded = piecesOk && finished;
            std::fprintf(stderr, "encoding: %s\n", encoded ? "succeeded" : "FAILED");
        }
    }
    if (!encoded)
        *okOut = 0;
    // A block can be null when its allocation failed.
    for (FLAC__StreamMetadata* block : blocks)
        if (block)
            FLAC__metadata_object_delete(block);
    if (*okOut && !copyFile(working.c_str(), destinationPath, 0))
        *okOut = 0;
    // The scratch file goes away on success and failure alike.
    unlink(working.c_str());
}
