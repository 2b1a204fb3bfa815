#pragma once
// SampleFileSpigot: the one place where a sample's audio lives in memory,
// shared by every voice that plays it. A tap holds the whole sample as floats,
// or (streamed) a preloaded head while the sample file loads the rest in the
// background for as long as readers are attached. Voices read through a
// SpigotReader, which registers here and asks block by block for pointers.
//
// Threads: taps are opened and closed off the audio thread. addReader,
// removeReader and the retry inside getFrameData only ever try the mutex, so
// the audio thread never waits. close() waits for renders in flight (they take
// microseconds) before it frees any buffer they might be reading.
#include "PointerArray.h"
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class SampleFile;
class SpigotReader;
struct PageAlignedBuffer;

enum SpigotMode {
    kSpigotWhole = 0,
    kSpigotStreamed = 1,
    kSpigotEmpty = 2,
    kSpigotWholeWithReversed = 3,
    kSpigotWholeAlternate = 4,
};

class SampleFileSpigot {
public:
    // Readers one tap lists without growing its array (attaching never
    // allocates: a full tap refuses further readers).
    static constexpr int kReservedReaders = 256;

    SampleFileSpigot();
    virtual ~SampleFileSpigot();

    SampleFileSpigot(const SampleFileSpigot&) = delete;
    SampleFileSpigot& operator=(const SampleFileSpigot&) = delete;

    // Takes an open SampleFile (owned from now on, also on failure) and loads
    // it in `mode`. 0 or a sample-file error code (9 for a null file).
    int openFile(SampleFile* file, int mode, int32_t preloadMinimum, int32_t rootNote, float aReference,
                 float level, float maxStartSeconds, std::atomic<int32_t>* readerCounter);
    // A tap over one channel of raw samples inside a bigger file.
    int openRegion(const char* path, int64_t byteOffset, int32_t regionBytes, int channel, int32_t frameCount,
                   float aReference, float sampleRate, float level, int32_t loopStart, int32_t loopEnd,
                   int32_t rootNote, int format, int mode, int32_t preloadMinimum);
    // A whole tap over a copy of float samples. 0, or 7 without memory.
    int setFromFloats(const float* samples, int channel, int32_t frameCount, int32_t loopStart, int32_t loopEnd,
                      float aReference, float sampleRate, int32_t rootNote);
    int setPlayRange(int32_t frameCount, int32_t loopStart, int32_t loopEnd, int32_t rootNote);

    int isReady() const { return readyState.load(std::memory_order_acquire) == 1; }
    int32_t getFrameCount() const { return frameCount; }

    // 1 registered, 0 busy (or the tap is closing, or full); never waits or
    // allocates.
    int addReader(SpigotReader* reader);
    // 1 removed, 0 busy; never waits.
    int removeReader(SpigotReader* reader);
    int countReaders();

    // Frames available from `frame` on (pointers at frame), or -1 past the end
    // or when the data is not there yet (an underrun, counted).
    int32_t getFrameData(const SpigotReader* reader, int32_t frame, const float** leftOut,
                         const float** rightOut);

    // Float bytes this tap holds (a streamed file tap: its head of every channel).
    float sampleMemoryBytes() const;

    // 1 closed, 0 try again (a region channel is busy).
    int close();
    void detachAllReaders();
    void readAhead();
    void cancelReadAheadJobs();
    // Every tap's pending read-ahead jobs (a browser about to load); main thread.
    static void cancelAllReadAheadJobs();

    // Renders in flight: a reader enters before it touches the tap's data
    // and leaves after; entering fails once the tap is closing.
    bool enterRender();
    void leaveRender() { activeRenders.fetch_sub(1, std::memory_order_release); }

    // Process-wide counters and switches.
    static long long streamingMemoryBytes();
    static int underrunCount();
    static void resetUnderrunCount();
    // The stored "UR frame limit" text of the first underrun since the last
    // take; false when there is none.
    static bool takeLastUnderrunMessage(SimpleString& out);
    static void setSynchronousStreaming(bool on);
    static void setReadAheadEnabled(bool on);

    // Managed by the database.
    int32_t allocated = 0;
    int32_t inUseMark = 1;
    int32_t poolIndex = -1;

    PageAlignedBuffer* wholeBuffer[2] = {nullptr, nullptr};
    float* wholeData[2] = {nullptr, nullptr};
    PageAlignedBuffer* reversedBuffer[2] = {nullptr, nullptr};
    float* regionRest[2] = {nullptr, nullptr};
    float maxStartSeconds = 0.5f;
    int32_t frameCount = 0;
    int32_t channelCount = 2;
    int32_t loopStart = -1;
    int32_t loopEnd = -1;
    int32_t rootNote = -1;
    float aReference = 440.0f;
    float level = 1.0f;
    float initialAReference = 440.0f;
    float initialLevel = 1.0f;
    float sampleRate = 44100.0f;
    int32_t mode = kSpigotWhole;
    PointerArray readers;
    std::atomic<int32_t> readyState{0};
    // Unallocated until the tap opens (a default text takes a 1024-byte buffer).
    SimpleString physicalPath{static_cast<const char*>(nullptr)};
    SimpleString path{static_cast<const char*>(nullptr)};
    int32_t preloadFrames = 49992;
    int64_t channelOffset[2] = {0, 0};
    int32_t loadedFrames[2] = {0, 0};
    int32_t channelState[2] = {4, 4};
    int32_t bytesPerSample = 2;
    int32_t sourceFormat = 5;
    int32_t totalBytes = 0;
    uint8_t interleaved = 0;
    int32_t littleEndian = 0;
    int32_t regionRestMapped[2] = {0, 0};
    std::mutex mutex;
    std::atomic<int32_t>* readerCounter = nullptr;
    PageAlignedBuffer* headBuffer[2] = {nullptr, nullptr};
    int32_t fullLoadUsers = 0;
    SampleFile* file = nullptr;
    std::atomic<int32_t> backgroundStatus{0};

private:
    // The room for kReservedReaders readers, made once, by whatever readies
    // the tap (never the audio thread, which only attaches to a ready tap).
    void reserveReaderRoom();
    bool isFileTap() const { return !regionTap && sourceFormat != 5; }
    int loadData(int mode);
    // Asks the file for everything past its head; called with the mutex held.
    void requestBackgroundLoad();
    void endStreamingPeriod();
    void resetRegionChannels();
    int loadRegionFrames(int64_t byteOffset, int32_t frames, int channel, int format);
    // Releases a counted buffer and deletes its holder.
    static void releaseCounted(PageAlignedBuffer*& buffer);
    static PageAlignedBuffer* allocateCounted(int32_t bytes);
    static void releaseUncounted(PageAlignedBuffer*& buffer);
    void applyLoop(int32_t start, int32_t end);
    static int32_t preloadLength(float rate, int32_t minimum);
    int32_t countUnderrun(int32_t frame, int32_t limit);

    // Frames of the head the tap decoded itself (streamed sample-file taps).
    int32_t headFrames = 0;
    // Opened with openRegion (whatever its sample format).
    bool regionTap = false;
    std::atomic<int32_t> activeRenders{0};
};
