#pragma once
// Output pair A of a render gathered as 24-bit little-endian stereo frames and
// handed to the WAV file in large chunks: one file write per chunk instead of
// one per block keeps the renderer's own share of a render small.
#include <vector>

class WavFile;

// Float samples to 24-bit little-endian integers, clipped to full scale and
// rounded to the nearest integer (ties to even), interleaved left, right.
void packStereo24(const float* left, const float* right, int frames, unsigned char* out);

class StereoChunkWriter {
public:
    static constexpr int kBytesPerFrame = 6;
    // wav: a file open for writing, 2 channels of 3 bytes.
    StereoChunkWriter(WavFile& wav, int chunkFrames);
    // Packs the frames; writes the chunk first when they do not fit in it.
    // False once a write failed.
    bool append(const float* left, const float* right, int frames);
    // Writes what is gathered. False once a write failed.
    bool flush();
    int gatheredFrames() const { return frames_; }
    // Whether the frames fit beside those gathered, without a file write.
    bool fits(int frames) const { return frames_ + frames <= capacity_; }

private:
    WavFile& wav_;
    std::vector<unsigned char> bytes_;
    int capacity_;
    int frames_ = 0;
    bool ok_ = true;
};
