#pragma once
// SampleFile: one reader object per audio file, with three kinds (AIFF/AIFC,
// RIFF WAVE, FLAC-coded). The base holds what they share: the audio's shape,
// the loop, the conversion of stored integers into floats, the stream state
// (a preloaded head plus, while a tap streams the file, the whole file in
// memory) and the background load that fills it on the thread pool.
//
// Every header comes from a user's library or a download, so the kinds check
// each size against the real file before trusting it, and every kind refuses
// more than two channels (the taps hold two).
#include "SimpleString.h"
#include "ThreadPool.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

class FileReader;

// Error codes of open (sampleFileErrorText gives their texts).
enum SampleFileError {
    kSampleFileOk = 0,
    kSampleFileNotFound = 1,
    kSampleFileNoPermission = 2,
    kSampleFileNoHandle = 4,
    kSampleFileNotSampleFile = 5,
    kSampleFileUnsupported = 6,
    kSampleFileNoMemory = 7,
    kSampleFileDamaged = 9,
    kSampleFilePoolRefused = 10,
};

// The highest sample rate a header may declare: every rate up to it is exact
// in the float sampleRate and writes back as it was read. Above it lies no
// recording, only damage.
constexpr uint32_t kMaxSampleRate = 1u << 24;

// The values of sampleFileType and SampleFile::fileType.
enum SampleFileKind {
    kSampleFileKindNone = 0,
    kSampleFileKindAiff = 1,
    kSampleFileKindWav = 4,
    kSampleFileKindFlac = 6,
};

// A file's preloaded head and whole-file buffers.
struct SampleStreamState {
    SampleStreamState();
    ~SampleStreamState();

    // Stores the head (owned by the caller), drops any whole-file buffers.
    void setPreloadedHead(float* left, float* right, int32_t frames);
    // Takes the whole-file buffers out and frees them; the head stays.
    void clearFullData();
    // The same unless `requested` is set once the buffers are out of reach
    // (then they are put back); true when they were freed.
    bool clearFullDataUnless(const std::atomic<int32_t>& requested);

    int32_t capacity = 0;
    int32_t preloadedFrames = 0;
    float* preloadLeft = nullptr;
    float* preloadRight = nullptr;
    // Read by the taps on the audio thread without the mutex.
    std::atomic<float*> fullLeft{nullptr};
    std::atomic<float*> fullRight{nullptr};
    std::mutex mutex;
    int32_t valid = 0;
    // Grows while a load runs; read without the mutex.
    std::atomic<int32_t> availableFrames{0};
};

class SampleFile {
public:
    explicit SampleFile(const char* path);
    virtual ~SampleFile();

    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    // Reads the header; 0 or an error code.
    virtual int open() = 0;
    // Converts frames [startFrame, endFrame) into destination[c] + startFrame
    // (destinations cover the file from frame 0). endFrame < 0 means the whole
    // file; it is cut to *count. Null destinations: the whole-file buffers.
    // background set: queues the rest of the file on the "Streaming" sub-pool.
    virtual int readFrames(int channels, float** destinations, int32_t* count, int32_t startFrame,
                           int32_t endFrame, float chunkPauseMs, int background, void* scratch);
    // Queues the release of the whole-file buffers (head stays).
    virtual void releaseFullDataLater();
    // The background job body: fills the whole-file buffers chunk by chunk.
    virtual void loadRemainingFrames();
    // Frees the whole-file buffers unless a new background load was asked for. 1.
    virtual int releaseFullData();
    // A FLAC-coded copy at path; 1 on success.
    virtual int writeFlacCopy(const char* path);
    // Stored frames from startFrame, as bytes; *frameCount becomes the whole
    // frames read. 1 when less than one frame came.
    virtual int readRawFrames(int32_t startFrame, void* buffer, int32_t* frameCount);
    virtual int supportsStreaming();
    // A 16-bit file at this object's path (AIFF only; others answer 0).
    virtual int writePcm16File(float** channels, int channelCount, int32_t frameCount, float rate);
    // A copy of the file at path; depth 0 keeps the stored samples, depth 4
    // writes 32-bit floats in the kind's float format. 1 on success.
    virtual int writeCopy(const char* path, int depth);
    // The kind's header for the current shape; depth 4 declares floats.
    virtual void writeHeader(FILE* file, int depth);

    // Raw bytes of the sample data from byteOffset; *byteCount in/out.
    void readRawBytes(int32_t byteOffset, int32_t* byteCount, void* buffer);
    // The real file holding the data and this file's offset in it.
    void getPhysicalLocation(SimpleString& pathOut, uint64_t* offsetOut);
    // Frames of the stored data as floats, interleaved source, per channel out.
    void convertFrames(const unsigned char* raw, int32_t frames, float** destinations,
                       int32_t destinationOffset) const;
    // The same for any stored layout: `channels` interleaved integer samples
    // of `bytesPerSample` bytes (8-bit little-endian data is unsigned).
    // Channels whose destination is null are passed over.
    static void convertSamples(const unsigned char* raw, int32_t frames, int channels, int bytesPerSample,
                               bool littleEndian, float** destinations, int32_t destinationOffset);
    // The whole-file buffers when missing or too small; true when a load has work.
    bool ensureFullBuffers(int32_t frames);

    // Process-wide background load settings (chunk length in seconds, pause in ms).
    static void setBackgroundLoadDefaults(float chunkSeconds, float pauseMs);
    static float defaultChunkSeconds();
    static float defaultPauseMs();
    // Frames per background chunk for the current chunk length (12748 at 0.1 s).
    static int32_t backgroundChunkFrames();

    // Lets open accept any channel count (the channel splitter works on raw
    // bytes and never converts into two-channel buffers).
    void setRawAccessOnly(bool on) { rawAccessOnly = on ? 1 : 0; }
    // Lets open accept a header that declares a sample rate of 0 (the rate
    // then reads 0; the caller picks one).
    void setZeroRateAccepted(bool on) { zeroRateAccepted = on ? 1 : 0; }
    // Takes a reader open on this file's path, at its start, for the next
    // open() to read the header from rather than open the path again.
    void adoptOpenReader(FileReader* found);

    char chunkId[5] = {0, 0, 0, 0, 0};
    FileReader* reader = nullptr;
    SimpleString path;
    int32_t frameCount = 0;
    int16_t channelCount = 2;
    float sampleRate = 44100.0f;
    int16_t bytesPerSample = 2;
    uint8_t interleaved = 1;
    int32_t fileType = 0;
    int32_t littleEndian = 0;
    int32_t dataOffset = 0;
    int32_t writeMode = 0;
    SimpleString outputPath;
    SimpleString secondOutputPath;
    std::atomic<float> chunkPauseMs{0.1f};
    int32_t loopMode = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t baseNote = 60;
    double fineTuneRatio = 1.0;
    std::atomic<int32_t> cancel{0};
    std::atomic<int32_t> backgroundRequested{0};
    // One load or release of the file at a time, one pending release job.
    // Flags taken with a compare-and-swap: the audio thread never waits on them.
    std::atomic<int32_t> loadBusy{0};
    std::atomic<int32_t> releaseBusy{0};
    SampleStreamState stream;

protected:
    // Every kind's destructor calls this first, while its own parts still
    // exist: cancels, then waits out a queued or running load or release.
    void waitForBackgroundWork();
    // A loop with a negative start or a start after its end is no loop; a
    // forward loop (mode 1) running past the audio is cut to its last frame,
    // other loops running past it are dropped.
    void discardInvalidLoop();
    // Sets a busy flag; false when it was set already.
    static bool tryTakeFlag(std::atomic<int32_t>& flag);
    // Polls every millisecond until the flag could be taken.
    static void takeFlagPolling(std::atomic<int32_t>& flag);
    static void clearFlag(std::atomic<int32_t>& flag);
    // Hands loadRemainingFrames to the "Streaming" sub-pool without waiting or
    // allocating (the audio thread starts loads); false when refused.
    bool queueBackgroundLoad();
    // Opens the reader on the path (or reopens it; an adopted reader is
    // taken as it is); true when open.
    bool openReader();
    // True once after adoptOpenReader: the open reader is new, no reopening.
    bool takeAdoptedReader();
    // The file's (or archive entry's) length in bytes; the position is kept.
    int64_t readerLength();

    int32_t rawAccessOnly = 0;
    int32_t zeroRateAccepted = 0;
    bool waitedForBackground = false;
    bool readerAdopted = false;

private:
    static void backgroundLoadJob(void* file);
    static void releaseJob(void* file);
    static void loadJobDropped(void* file);
    static void releaseJobDropped(void* file);

    // The pool requests of the two background jobs (each queued at most once
    // at a time: loadBusy and releaseBusy guard them).
    ThreadJobRequest loadRequest;
    ThreadJobRequest releaseRequest;
};

// A float sample scaled by `scale` and held to [low, high] for writing as an
// integer: louder-than-full-scale values clip instead of wrapping, NaN writes 0.
int32_t clippedSample(float value, double scale, int32_t low, int32_t high);

// 0 not a sample file, 1 AIFF, 4 WAV, 6 FLAC-coded (extension first, then magic).
int sampleFileType(const char* path);
// The reader of the path's kind, opened; null (with *errorOut set) on failure.
SampleFile* openSampleFile(const char* path, int* errorOut);
// The same, reading the file that `like`, an open file of the same path, found
// (its link files and archive entry), without searching for it again; any
// other path is looked for as openSampleFile does.
SampleFile* openSampleFileLike(const char* path, const SampleFile* like, int* errorOut);
// The same, accepting any channel count (raw byte access only).
SampleFile* openSampleFileForRawAccess(const char* path, int* errorOut);
// The same, also accepting a declared sample rate of 0 (for readers that load
// whole files and substitute a rate of their own).
SampleFile* openSampleFileAnyRate(const char* path, int* errorOut);
// Appends the code's fixed text (nothing for 0).
void sampleFileErrorText(int code, SimpleString& text);

class StringList;
// Writes one file per output name from the channels whose labels carry the
// output's number ("L" in a label: the left channel). 1 when all were written.
int splitSampleFileChannels(const char* path, const char* outputFolder, const StringList& channelLabels,
                            const StringList& outputNames);
// Splits every sample file below each folder.
int splitSampleFilesInFolders(const StringList& folders, const char* outputFolder,
                              const StringList& channelLabels, const StringList& outputNames);
