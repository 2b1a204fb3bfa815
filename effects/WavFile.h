#pragma once
// Uncompressed RIFF WAVE files, frame by frame: 16-, 24- or 32-bit samples
// (32-bit written as IEEE float), one or two channels, 8000 to 192000 Hz.
// Samples travel in the caller's byte format; nothing is converted.
//
// Writing puts a 44-byte header first whose size fields announce the frame
// count given at open; updateHeader and close rewrite them from the frames
// actually written. Reading walks the chunks up to "data" (the "fmt " chunk
// read for at most 64 bytes, odd-sized chunks followed by their pad byte) and
// keeps reads inside the data chunk.
#include <cstdint>
#include <cstdio>

class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // 0, or -1 when a file is already open, the path cannot be read, the file
    // is not a WAVE file, ends before its data chunk, or holds a format other
    // than 2 to 4 bytes a sample, 1 or 2 channels, 8000 to 192000 Hz, with
    // a non-empty data chunk.
    int openForReading(const char* path);
    // Moves to a frame (limited to 0 .. frameCount); returns the byte offset,
    // or -1 when no file is open.
    int seekFrame(int frame);
    // Reads frames whole frames as one item: 1 when they were all read, else 0
    // (also when they would reach past the data chunk; nothing is read then).
    int readFrames(void* buffer, int frames);

    // Creates the file and writes the header announcing frameCount frames.
    // 0, or -1 when a file is already open or the header cannot be written.
    int openForWriting(const char* path, int sampleRate, int channels, int bytesPerSample, int frameCount);
    // Appends frames whole frames as one item; 1 when written, else 0.
    int writeFrames(const void* data, int frames);
    // Rewrites the size fields for `frames` frames; the file stays open and
    // later writes append. -1 when no file is open.
    int updateHeader(int frames);
    // Rewrites the size fields from the frames written (when writing) and
    // closes. -1 when no file is open or the file could not be completed.
    int close();

    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
    int32_t formatInfo = 0;     // -1 once a file was opened for reading
    int32_t framesWritten = 0;
    FILE* file = nullptr;
    int32_t isOpen = 0;
    int32_t dataOffset = 0;     // byte offset of the first frame
    int32_t position = 0;       // byte offset while reading
    int32_t frameCount = 0;     // reading: frames in the data chunk; writing: announced

private:
    int frameBytes() const { return channels * bytesPerSample; }
    bool writeSizeFields(int frames);
    bool writing_ = false;
};
