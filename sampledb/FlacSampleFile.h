#pragma once
// FlacSampleFile: FLAC-coded samples, decoded by the libFLAC stream decoder
// fed through our own read/seek/tell/length callbacks over a FileReader, so a
// file inside a packed-folder archive decodes like a loose file. Loops travel
// in a Vorbis comment "STINFO" ("mode start end -1"). The class also encodes
// AIFF and WAV samples into FLAC-coded files and exports 24-bit WAV copies.
#include "SampleFile.h"

#include <FLAC++/decoder.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class FlacSampleFile : public SampleFile, public FLAC::Decoder::Stream {
public:
    explicit FlacSampleFile(const char* path);
    ~FlacSampleFile() override;

    int open() override;
    // Returns 0, 1 (the file did not open; destinations zeroed) or 10 (the
    // pool refused a background load).
    int readFrames(int channels, float** destinations, int32_t* count, int32_t startFrame, int32_t endFrame,
                   float chunkPauseMs, int background, void* scratch) override;
    void loadRemainingFrames() override;
    // Copies the file; 1 only when the copy succeeded.
    int writeFlacCopy(const char* path) override;
    // Decoded frames as interleaved 24-bit little-endian integers; 1 when the
    // decode failed.
    int readRawFrames(int32_t startFrame, void* buffer, int32_t* frameCount) override;
    int supportsStreaming() override { return 1; }
    int writePcm16File(float**, int, int32_t, float) override { return 0; }
    int writeCopy(const char* path, int depth) override { (void)depth; return exportWav24(path); }
    void writeHeader(FILE*, int) override {}

    int openDecoder();
    // The whole file as a 24-bit WAV with its base note and loop. 1 written.
    int exportWav24(const char* path);
    // A FLAC-coded copy of an open AIFF or WAV sample at destinationPath.
    static void encodeFrom(const char* destinationPath, SampleFile* source, int* okOut);

    // The stream's real bit depth (12 and 20 exist); bytesPerSample rounds it up.
    int32_t flacBitsPerSample = 0;
    std::atomic<int32_t> decodeBusy{0};
    int32_t endFrame = 0;
    int32_t startFrame = 0;
    float** destinations = nullptr;

protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 absolute_byte_offset) override;
    ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absolute_byte_offset) override;
    ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* stream_length) override;
    bool eof_callback() override;
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

private:
    // Decodes [first, last) into dest[c][frame - origin]; false when the file
    // did not open. Call with decodeBusy held.
    bool decodeRange(float** dest, int32_t origin, int32_t first, int32_t last);

    int32_t destinationOrigin = 0;
    // Frames decoded since the last pause of a paced decode.
    int32_t framesSincePause = 0;
    bool reachedEnd = false;
    bool streamInfoSeen = false;
    std::atomic<int32_t> destroying{0};
};
