#pragma once
// MemoryAudioFile: an audio file read whole into memory, one page-aligned
// buffer of floats per channel (at most 12 channels). Constructing one reads
// only the header; the samples load on first demand under the file's own
// mutex, so whichever thread first needs them reads the file. The audio
// thread asks through loadedChannel, which never loads and never waits.
//
// The object can also append frames (rewriting its file as AIFF), export a
// range of frames as a new AIFF file, and keep per-channel work buffers
// beside the samples for the groove player's prepared audio.
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class Loop;
class StringList;
struct PageAlignedBuffer;

class MemoryAudioFile {
public:
    static constexpr int kMaxChannels = 12;
    static constexpr int kPathCapacity = 1024;
    // The error code of a file that opens but holds no frames.
    static constexpr int kNoFramesError = 6;
    // The error code of openLoopAudio for a path that does not exist.
    static constexpr int kMissingFileError = 9;

    // Reads the header of the file at path (no samples); *error (when given)
    // gets the reader's error code, 0 on success.
    MemoryAudioFile(const SimpleString& path, const char* name, int readerOption, int* error);
    MemoryAudioFile(const char* path, const char* name);
    ~MemoryAudioFile();

    MemoryAudioFile(const MemoryAudioFile&) = delete;
    MemoryAudioFile& operator=(const MemoryAudioFile&) = delete;

    // (Re)reads the header of the file at path, and with withSamples all of
    // its samples. Answers the error code (0 on success; 6 without frames).
    int load(const char* path, int withSamples, int* error);
    // Loads the samples when they are not loaded yet.
    void ensureLoaded();
    // The channel's samples (loading them first when needed); null when the
    // file cannot be loaded or the index is not below the channel count.
    float* getChannel(int index);
    // The audio thread's accessor: the channel's samples when they are loaded
    // already, else null. Never loads, never takes the mutex.
    const float* loadedChannel(int index) const;
    // The prepared work buffer and its capacity when the work buffers hold
    // valid audio; otherwise as getChannel, with frameCount (0 and null when
    // there is nothing).
    int getChannelFrames(int index, float** out);
    // Frees the samples and the work buffers; the header values stay. 1.
    int unload();

    void getName(SimpleString& out) const { out.assign(name.text()); }
    const char* nameText() const { return name.text(); }
    void setName(const char* text) { name.assign(text ? text : ""); }
    void getPath(SimpleString& out) const { out.assign(path); }
    const char* pathText() const { return path; }
    // Copies at most 1023 characters.
    void setPath(const char* text);

    void requestMemoryLock();
    void lockMemory();
    void unlockMemory();

    // Work buffers of max(2 x frameCount, minimum) frames (the minimum only
    // when it is not 0); existing larger buffers stay. Answers the capacity;
    // out (12 entries, optional) receives each channel's work buffer.
    int prepareWorkBuffers(int minimumFrames, float** out);
    void copyWorkBuffersFrom(const MemoryAudioFile& other);
    int64_t getMemorySize() const;

    // Appends frames (source channel i, or channel 0 for channels it lacks)
    // to every channel and rewrites the file as AIFF. 1 when done; 0 (memory
    // and file as they were) when the file cannot be loaded, memory runs out
    // or the file cannot be written.
    int appendFrames(const float* const* source, int sourceChannels, int frames);
    // Writes frames [first, end) as an AIFF file (channels 0 and 1, or channel
    // 0 twice for a mono file with stereo set) and answers a new header-only
    // file on it; null, writing nothing, for a range outside the file.
    MemoryAudioFile* exportRange(const char* destination, const char* newName, int first, int end,
                                 int stereo);
    // Converts interleaved integer samples of channelCount channels into the
    // channel buffers from *framePosition on, never past frameCount. 1.
    int convertIntegerSamples(const unsigned char* bytes, int byteCount, int bytesPerSample,
                              int* framePosition, int littleEndian);

    int frameCount = 0;
    float sampleRate = 0.0f;
    int channelCount = 0;
    int readerOption = 0;
    int workState = 0;
    int fileKind = 0;
    int loopMode = 0;
    int loopStart = 0;
    int loopEnd = 0;
    int memoryLocked = 0;
    int lockRequested = 0;

    bool isLoaded() const { return loaded.load(std::memory_order_acquire) != 0; }

private:
    bool allocateChannels();
    void freeChannels();
    void lockChannels();
    void lockBuffers();
    void releaseWorkBuffers();
    void loadLocked();
    // Converts frames of sourceChannels interleaved samples (the first
    // channelCount of them kept).
    void convertFrames(const unsigned char* bytes, int byteCount, int bytesPerSample, int sourceChannels,
                       int* framePosition, int littleEndian);

    SimpleString name;
    char path[kPathCapacity] = {};
    mutable std::mutex mutex;
    std::atomic<int> loaded{0};
    float** channels = nullptr;
    void* rawBlocks[kMaxChannels] = {};
    PageAlignedBuffer* work[kMaxChannels] = {};
    PageAlignedBuffer* previousWork[kMaxChannels] = {};
    int workCapacity[kMaxChannels] = {};
};

// Gives the loop its audio from a path (absolute, or found in the search
// folders). The loop then owns the file. 0 on success, 9 for a path that does
// not exist, else the reader's error; failures append "Unable to open audio
// file %s" to errorText when given.
int openLoopAudio(Loop* loop, const char* path, const StringList* searchFolders, SimpleString* errorText);

// A new header-only file on NAME.aif (type 1) or NAME.wav (type 4) in the
// plug-in bundle's resource folder.
MemoryAudioFile* openBundleAudio(const char* fileName, int type);
