#pragma once
// One waveform bundle in memory: 64 frames of one 4096-sample cycle, frame k
// band-limited for the frequencies that table k of the built-in sets serves.
// On disk a bundle is a ".mrvwf" file: the 64 frames as little-endian 32-bit
// floats, 1,048,576 bytes, no header; its name is the file name.
//
// A busy flag under the bundle's mutex keeps name queries (which never wait)
// from reading a name another thread is changing; the frames are not guarded.
#include "MemoryUtilities.h"
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

class FileReader;
class FileWriter;

class TableWaveform {
public:
    static constexpr int kFrameLength = 4096;
    static constexpr int kMaxFrames = 64;
    static constexpr int kFrameBytes = kFrameLength * 4;
    static constexpr int kBundleBytes = kFrameBytes * kMaxFrames;

    TableWaveform();
    ~TableWaveform();
    TableWaveform(const TableWaveform&) = delete;
    TableWaveform& operator=(const TableWaveform&) = delete;

    // Empties the name, drops the frames and frees the buffer.
    void clear();
    // An empty name also stops the frames playing (isLoaded 0).
    void setName(const char* text);
    // Empties the name but keeps the frames playing when there are any: what
    // a refused file leaves, so that the next load reads the place again
    // while the sound goes on.
    void forgetName();
    // 0 without waiting while another thread holds the busy flag; else the
    // name into out and 1.
    int copyName(SimpleString& out);
    // Read by oscillators on the audio thread while a loader may rename.
    int isLoaded() const { return loaded.load(std::memory_order_relaxed); }

    // Reads a bundle from an open reader: 1 with 64 frames; 0 for a closed
    // reader (nothing changes) or fewer than 1,048,576 bytes (frameCount 0).
    // Bytes past the 64th frame are ignored.
    int readFrames(FileReader& reader);
    // Copies 64 frames from memory.
    void setFrames(const float* source);
    // Writes frameCount frames at the file's position; false when a write fails.
    bool writeTo(FILE* file) const;
    // Writes the frames as a bundle file through the writer: 1 when every byte
    // was written and the file closed cleanly; 0 with no frames, when the file
    // cannot be opened or a write fails.
    int writeFrames(FileWriter& writer) const;

    // Rotates the frames so that they start at a common zero crossing; with
    // alignEachFrame each frame is first rotated to match the one before it.
    void alignFrames(int alignEachFrame);
    // Rotates every frame from the current offset to offset (0..4095).
    void setPhaseOffset(int offset);

    const float* frame(int k) const { return frames && k >= 0 && k < frameCount ? frames + k * kFrameLength : nullptr; }

    int32_t frameCount = 0;
    float* frames = nullptr;
    int32_t phaseOffset = 0;

private:
    void takeBusy();
    void releaseBusy();
    bool ensureBuffer();
    void freeBuffer();
    void rotateFrame(float* frame, int shift);

    int32_t busy = 0;
    std::mutex lock;
    PageAlignedBuffer buffer;
    SimpleString name;
    std::atomic<int32_t> loaded{0};
};

// The bundles of one morphable wavetable slot (up to 16, in morph order).
struct WaveformBundleList {
    static constexpr int kMaxBundles = 16;
    int32_t count = 0;
    TableWaveform* items[kMaxBundles] = {};
};
