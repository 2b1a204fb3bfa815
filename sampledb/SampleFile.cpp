/*
 * Turns sample files into float channel data and copies or splits them on disk. The factory
 * functions pick a format class by name and first bytes, hand it the reader already opened and
 * call open(). Reading runs from readFrames through readRawBytes, which limits and positions the
 * read, to convertFrames, and then publishes progress in stream.availableFrames. Background loads
 * and releases are pool jobs; loadBusy and releaseBusy admit one of each, and a release also takes
 * loadBusy before it frees buffers. The stream mutex guards changes of the buffer pointers and
 * their capacity.
 */
#include "SampleFile.h"

#include "AiffSampleFile.h"
#include "DiagnosticsLog.h"
#include "FileReader.h"
#include "FlacSampleFile.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "StringList.h"
#include "ThreadPool.h"
#include "WavSampleFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kGeneralPurposeSubPool = 0;
constexpr int kStreamingSubPool = 1;

std::atomic<float> gChunkSeconds{0.1f};
std::atomic<float> gPauseMs{0.1f};

void pauseMilliseconds(float ms)
{
    if (ms > 0.0f)
        sleepMicroseconds((long long)(ms * 1000.0f));
}

} // namespace

// ---- stream state ----------------------------------------------------------------------

SampleStreamState::SampleStreamState() = default;

SampleStreamState::~SampleStreamState()
{
    std::free(fullLeft);
    std::free(fullRight);
}

// Makes a new head the whole of the stream: full buffers of the earlier head are dropped, and
// capacity and availableFrames both become the head's length. The stream does not free left and
// right.
void SampleStreamState::setPreloadedHead(float* left, float* right, int32_t frames)
{
    float* oldLeft;
    float* oldRight;
    {
        std::lock_guard<std::mutex> lock(mutex);
        preloadLeft = left;
        preloadRight = right;
        preloadedFrames = frames;
        capacity = frames;
        availableFrames.store(frames, std::memory_order_release);
        oldLeft = fullLeft;
        oldRight = fullRight;
        fullLeft = nullptr;
        fullRight = nullptr;
        valid = 1;
    }
    std::free(oldLeft);
    std::free(oldRight);
}

// Falls back to the preloaded head without asking whether a load is wanted. With a head of 50000
// frames and 400000 loaded, capacity and availableFrames both go back to 50000.
void SampleStreamState::clearFullData()
{
    float* oldLeft;
    float* oldRight;
    {
        std::lock_guard<std::mutex> lock(mutex);
        oldLeft = fullLeft.exchange(nullptr);
        oldRight = fullRight.exchange(nullptr);
        capacity = preloadedFrames;
        availableFrames.store(preloadedFrames, std::memory_order_release);
    }
    std::free(oldLeft);
    std::free(oldRight);
}

// Like clearFullData, but gives up when the data has been requested again; false means the buffers
// are back in place with capacity and availableFrames untouched.
bool SampleStreamState::clearFullDataUnless(const std::atomic<int32_t>& requested)
{
    float* oldLeft;
    float* oldRight;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Take the buffers out first, then look at the request: a tap that
        // asked for the data before reading these pointers is then seen here,
        // and one that reads them afterwards finds them gone.
        oldLeft = fullLeft.exchange(nullptr);
        oldRight = fullRight.exchange(nullptr);
        // Exchanges and load use the default sequentially consistent order. With a weaker one the
        // load could take effect before the exchanges, and a request made in between would be
        // missed.
        if (requested.load()) {
            fullLeft.store(oldLeft);
            fullRight.store(oldRight);
            return false;
        }
        capacity = preloadedFrames;
        availableFrames.store(preloadedFrames, std::memory_order_release);
    }
    std::free(oldLeft);
    std::free(oldRight);
    return true;
}

// ---- SampleFile ------------------------------------------------------------------------

SampleFile::SampleFile(const char* filePath) : path(filePath)
{
    // A job the pool drops (it shut down with the job still queued) lets go
    // of its flag, so that the next load or release, and the destructor's
    // wait, are not shut out for ever; the file keeps what it had loaded.
    loadRequest.job = {this, &SampleFile::backgroundLoadJob, 2, &SampleFile::loadJobDropped};
    releaseRequest.job = {this, &SampleFile::releaseJob, 0, &SampleFile::releaseJobDropped};
}

SampleFile::~SampleFile()
{
    waitForBackgroundWork();
    delete reader;
    reader = nullptr;
    float* oldLeft;
    float* oldRight;
    {
        std::lock_guard<std::mutex> lock(stream.mutex);
        stream.valid = 0;
        oldLeft = stream.fullLeft;
        oldRight = stream.fullRight;
        stream.fullLeft = nullptr;
        stream.fullRight = nullptr;
    }
    std::free(oldLeft);
    std::free(oldRight);
}

void SampleFile::waitForBackgroundWork()
{
    // The flags taken below are not given back, so a second call would poll for ever; this lets
    // the wait be called ahead of the destructor as well as from it.
    if (waitedForBackground)
        return;
    waitedForBackground = true;
    // One store each: a queued release sees backgroundRequested clear and a
    // running FLAC decode stops at its next block.
    cancel.store(1);
    backgroundRequested.store(0);
    // releaseBusy has to come first: a running release takes loadBusy itself before it clears
    // releaseBusy. If this thread held loadBusy and waited for releaseBusy, the two would wait for
    // each other.
    takeFlagPolling(releaseBusy);
    takeFlagPolling(loadBusy);
}

// Changes the flag from 0 to 1 in one atomic step, so of several threads that try together one
// gets true. The acquire side shows the winner what the last holder wrote before clearFlag.
bool SampleFile::tryTakeFlag(std::atomic<int32_t>& flag)
{
    int32_t expected = 0;
    return flag.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

// Looks again after a sleep of one millisecond and has no time limit; a thread that already holds
// the flag must not call it.
void SampleFile::takeFlagPolling(std::atomic<int32_t>& flag)
{
    while (!tryTakeFlag(flag))
        sleepMicroseconds(1000);
}

void SampleFile::clearFlag(std::atomic<int32_t>& flag)
{
    flag.store(0, std::memory_order_release);
}

void SampleFile::setBackgroundLoadDefaults(float chunkSeconds, float pauseMs)
{
    if (chunkSeconds > 0.0f)
        gChunkSeconds.store(chunkSeconds);
    gPauseMs.store(pauseMs);
}

float SampleFile::defaultChunkSeconds() { return gChunkSeconds.load(); }
float SampleFile::defaultPauseMs() { return gPauseMs.load(); }

int32_t SampleFile::backgroundChunkFrames()
{
    double seconds = gChunkSeconds.load();
    // Rounds down to a multiple of four frames: the default 0.1 gives (50000 + 1000) / 16 =
    // 3187.5, floored to 3187, times 4 = 12748 frames.
    int32_t frames = (int32_t)std::floor((seconds * 500000.0 + 1000.0) / 16.0) * 4;
    return frames > 0 ? frames : 4;
}

// Takes ownership of the reader and deletes the one held before. A null or closed reader is
// accepted but not marked as adopted, so openReader does not take the short way of a rewind.
void SampleFile::adoptOpenReader(FileReader* found)
{
    delete reader;
    reader = found;
    readerAdopted = found && found->isOpen();
}

bool SampleFile::takeAdoptedReader()
{
    const bool adopted = readerAdopted;
    readerAdopted = false;
    return adopted;
}

bool SampleFile::openReader()
{
    if (reader && takeAdoptedReader() && reader->isOpen()) {
        reader->seek(0, 0);
    } else if (reader) {
        reader->close();
        reader->reopen();
    } else {
        reader = new FileReader(path.text());
    }
    return reader->isOpen() != 0;
}

int64_t SampleFile::readerLength()
{
    if (!reader || !reader->isOpen())
        return 0;
    if (reader->isInArchive())
        return reader->archiveEntrySize();
    int64_t here = reader->tell();
    reader->seek(0, 2);
    int64_t length = reader->tell();
    reader->seek((int32_t)here, 0);
    return length;
}

void SampleFile::discardInvalidLoop()
{
    if (loopMode == 0)
        return;
    // A loop end past the last frame clears the loop except in mode 1. With 1000 frames, a loop of
    // 200 to 1000 is cleared in another mode and becomes 200 to 999 in mode 1.
    if (loopStart < 0 || loopEnd < loopStart || (loopEnd > frameCount - 1 && loopMode != 1)) {
        loopMode = 0;
        loopStart = 0;
        loopEnd = 0;
        return;
    }
    // A forward loop whose end lies past the audio plays up to the last frame.
    loopStart = std::min(loopStart, frameCount - 1);
    loopEnd = std::min(loopEnd, frameCount - 1);
}

namespace {

// One stored sample as a float. Every scale is a power of two, so the
// multiplies give exactly the quotients 1 / 2^(8 * bytes - 1) would.
struct ConvertUnsigned8 {
    float operator()(const unsigned char* p) const { return (float)((int)p[0] - 128) * (1.0f / 128.0f); }
};
struct ConvertSigned8 {
    float operator()(const unsigned char* p) const { return (float)(int8_t)p[0] * (1.0f / 128.0f); }
};
template <bool Little>
struct Convert16 {
    float operator()(const unsigned char* p) const
    {
        const int16_t v = Little ? (int16_t)(p[0] | (p[1] << 8)) : (int16_t)((p[0] << 8) | p[1]);
        return (float)v * (1.0f / 32768.0f);
    }
};
template <bool Little>
struct Convert24 {
    float operator()(const unsigned char* p) const
    {
        // The three bytes go to the top of the 32-bit word, so the sign bit lands in bit 31 and
        // needs no extension. 0x400000 becomes 0x40000000, which the 2^31 scale turns into 0.5.
        const uint32_t u = Little ? ((uint32_t)p[2] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[0] << 8)
                                  : ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8);
        return (float)(int32_t)u * (1.0f / 2147483648.0f);
    }
};
template <bool Little>
struct Convert32 {
    float operator()(const unsigned char* p) const
    {
        const uint32_t u = Little ? ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0]
                                  : ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
        // A float keeps 24 significant bits, so low bits are rounded off: 0x7FFFFFFF gives exactly
        // 1.0, not a value just below it.
        return (float)(int32_t)u * (1.0f / 2147483648.0f);
    }
};

// One loop per sample format: both channels of a stereo frame together, else
// one strided pass per channel that has a destination.
template <int Size, typename Convert>
void convertInterleaved(const unsigned char* raw, int32_t frames, int channels, float** destinations,
                        int32_t offset, Convert convert)
{
    if (channels == 2 && destinations[0] && destinations[1]) {
        float* left = destinations[0] + offset;
        float* right = destinations[1] + offset;
        for (int32_t i = 0; i < frames; ++i, raw += 2 * Size) {
            left[i] = convert(raw);
            right[i] = convert(raw + Size);
        }
        return;
    }
    const int stride = channels * Size;
    // Channels past the second are stepped over by the stride: with six channels of 3 bytes, a
    // pass moves 18 bytes a frame and reads channel 0 or 1.
    for (int c = 0; c < channels && c < 2; ++c) {
        float* to = destinations[c];
        if (!to)
            continue;
        to += offset;
        const unsigned char* p = raw + c * Size;
        for (int32_t i = 0; i < frames; ++i, p += stride)
            to[i] = convert(p);
    }
}

// Raw bytes read and converted per pass when the caller gives no scratch.
constexpr int32_t kConversionChunkBytes = 65536;

} // namespace

void SampleFile::convertFrames(const unsigned char* raw, int32_t frames, float** destinations,
                               int32_t destinationOffset) const
{
    convertSamples(raw, frames, channelCount, bytesPerSample, littleEndian != 0, destinations, destinationOffset);
}

void SampleFile::convertSamples(const unsigned char* raw, int32_t frames, int channels, int size, bool little,
                                float** destinations, int32_t destinationOffset)
{
    if (frames <= 0 || channels <= 0)
        return;
    switch (size) {
    // One byte has no byte order, so the flag tells the sign convention here: WAV stores 8-bit
    // samples unsigned, AIFF signed.
    case 1:
        if (little)
            convertInterleaved<1>(raw, frames, channels, destinations, destinationOffset, ConvertUnsigned8());
        else
            convertInterleaved<1>(raw, frames, channels, destinations, destinationOffset, ConvertSigned8());
        break;
    case 2:
        if (little)
            convertInterleaved<2>(raw, frames, channels, destinations, destinationOffset, Convert16<true>());
        else
            convertInterleaved<2>(raw, frames, channels, destinations, destinationOffset, Convert16<false>());
        break;
    case 3:
        if (little)
            convertInterleaved<3>(raw, frames, channels, destinations, destinationOffset, Convert24<true>());
        else
            convertInterleaved<3>(raw, frames, channels, destinations, destinationOffset, Convert24<false>());
        break;
    case 4:
        if (little)
            convertInterleaved<4>(raw, frames, channels, destinations, destinationOffset, Convert32<true>());
        else
            convertInterleaved<4>(raw, frames, channels, destinations, destinationOffset, Convert32<false>());
        break;
    default:
        // No conversion for other sizes: the frames read as silence.
        for (int c = 0; c < channels && c < 2; ++c)
            if (destinations[c])
                std::memset(destinations[c] + destinationOffset, 0, (size_t)frames * sizeof(float));
        break;
    }
}

// True means that new buffers were made and still have to be filled from the head on. False covers
// several cases: the head or the present buffers already suffice, there are no frames, or memory
// ran out. The callers here then leave the load out.
bool SampleFile::ensureFullBuffers(int32_t frames)
{
    std::lock_guard<std::mutex> lock(stream.mutex);
    if (stream.valid && stream.preloadLeft && stream.preloadedFrames != 0 && stream.preloadedFrames >= frames)
        return false;
    if (stream.fullLeft && stream.capacity >= frames)
        return false;
    if (frames <= 0)
        return false;
    // Once a head is set, its right channel decides between mono and stereo, so that the full
    // buffers match what the head offers; before that the file's channel count does.
    bool stereo = stream.valid ? stream.preloadRight != nullptr : channelCount > 1;
    float* left = (float*)std::malloc((size_t)frames * sizeof(float));
    float* right = stereo ? (float*)std::malloc((size_t)frames * sizeof(float)) : nullptr;
    if (!left || (stereo && !right)) {
        std::free(left);
        std::free(right);
        return false;
    }
    int32_t head = stream.valid ? std::min(stream.preloadedFrames, frames) : 0;
    if (head > 0 && stream.preloadLeft) {
        // The head is copied so that the full buffers hold valid samples from frame 0. For 400000
        // frames with a head of 50000, the first 50000 are ready at once and the load starts
        // behind them.
        std::memcpy(left, stream.preloadLeft, (size_t)head * sizeof(float));
        if (right && stream.preloadRight)
            std::memcpy(right, stream.preloadRight, (size_t)head * sizeof(float));
    } else {
        head = stream.valid ? std::min(stream.preloadedFrames, frames) : 0;
        std::memset(left, 0, (size_t)head * sizeof(float));
        if (right)
            std::memset(right, 0, (size_t)head * sizeof(float));
    }
    std::free(stream.fullLeft);
    std::free(stream.fullRight);
    stream.fullLeft = left;
    stream.fullRight = right;
    // Memory past the head is uninitialised, so the count starts at the head's length and grows as
    // readFrames fills the rest.
    stream.availableFrames.store(stream.valid ? stream.preloadedFrames : 0, std::memory_order_release);
    stream.capacity = frames;
    return true;
}

bool SampleFile::queueBackgroundLoad()
{
    // Set before the flag is tried, so that a release which has already taken the buffers out can
    // see the request and put them back.
    backgroundRequested.store(1);
    if (!tryTakeFlag(loadBusy))
        return true; // a load is already under way
    // Taps start the pool when they open, so the audio thread never starts
    // it here; other callers (tools, tests) may.
    if (!ThreadPool::isStarted())
        ThreadPool::initialize();
    // On success loadBusy stays taken: loadRemainingFrames clears it, or loadJobDropped if the
    // pool discards the job. On refusal neither would run, so it is cleared here.
    if (!ThreadPool::handOffJob(&loadRequest, kStreamingSubPool)) {
        clearFlag(loadBusy);
        return false;
    }
    return true;
}

void SampleFile::backgroundLoadJob(void* file)
{
    static_cast<SampleFile*>(file)->loadRemainingFrames();
}

void SampleFile::releaseJob(void* file)
{
    static_cast<SampleFile*>(file)->releaseFullData();
}

void SampleFile::loadJobDropped(void* file)
{
    clearFlag(static_cast<SampleFile*>(file)->loadBusy);
}

void SampleFile::releaseJobDropped(void* file)
{
    clearFlag(static_cast<SampleFile*>(file)->releaseBusy);
}

// Reads startFrame up to, but not including, endFrame, and returns 0 whether or not frames were
// read; the one other result is kSampleFilePoolRefused for a background request. Samples land at
// their file position, so frame 1000 goes to destinations[c][1000] and the buffers must reach to
// endFrame. With background set, destinations and range are ignored and the load covers the whole
// file.
int SampleFile::readFrames(int channels, float** destinations, int32_t* count, int32_t startFrame,
                           int32_t endFrame, float pauseMs, int background, void* scratch)
{
    (void)channels;
    chunkPauseMs = pauseMs < 0.0f ? defaultPauseMs() : pauseMs;
    if (background)
        return queueBackgroundLoad() ? 0 : kSampleFilePoolRefused;
    float* fullBuffers[2];
    int32_t fullCount = 0;
    if (!destinations) {
        if (!ensureFullBuffers(frameCount))
            return 0;
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            fullBuffers[0] = stream.fullLeft;
            fullBuffers[1] = stream.fullRight;
            fullCount = stream.capacity;
        }
        destinations = fullBuffers;
        count = &fullCount;
    }
    if (endFrame < 0)
        endFrame = frameCount;
    if (endFrame > *count)
        endFrame = *count;
    if (endFrame > frameCount)
        endFrame = frameCount;
    if (startFrame < 0 || startFrame >= endFrame)
        return 0;
    const int64_t frameBytes = (int64_t)channelCount * bytesPerSample;
    if (frameBytes <= 0)
        return 0;
    int64_t bytes64 = (int64_t)(endFrame - startFrame) * frameBytes;
    // readRawBytes counts bytes in 32 bits, so a longer range is refused; for stereo 24-bit audio
    // the limit is 357913941 frames.
    if (bytes64 > INT32_MAX)
        return 0;
    // Without the caller's scratch (sized for the whole range) the range goes
    // through one small buffer, a chunk of whole frames at a time.
    unsigned char chunkBuffer[kConversionChunkBytes];
    unsigned char* buffer = static_cast<unsigned char*>(scratch);
    int32_t framesPerPass = endFrame - startFrame;
    if (!buffer) {
        buffer = chunkBuffer;
        // Stereo 24-bit frames take 6 bytes, so 10922 fit in a pass, and a range of 25000 frames
        // takes passes of 10922, 10922 and 3156.
        framesPerPass = (int32_t)std::max<int64_t>(1, kConversionChunkBytes / frameBytes);
        if (frameBytes > kConversionChunkBytes)
            return 0;
    }
    int32_t frame = startFrame;
    while (frame < endFrame) {
        const int32_t wanted = std::min(framesPerPass, endFrame - frame);
        int32_t got = (int32_t)(wanted * frameBytes);
        readRawBytes((int32_t)(frame * frameBytes), &got, buffer);
        const int32_t frames = got > 0 ? (int32_t)(got / frameBytes) : 0;
        if (frames <= 0)
            break;
        convertFrames(buffer, frames, destinations, frame);
        frame += frames;
        // Published after the conversion, so that a reader that trusts the count does not meet
        // frames still unwritten.
        stream.availableFrames.store(frame, std::memory_order_release);
        if (frames < wanted)
            break;
    }
    return 0;
}

// Runs as a pool job with loadBusy held. It does nothing but clear the flag when the request was
// withdrawn before it started or ensureFullBuffers made no new buffers.
void SampleFile::loadRemainingFrames()
{
    if (backgroundRequested.load() && ensureFullBuffers(frameCount)) {
        const int32_t chunk = backgroundChunkFrames();
        const int64_t scratchBytes = (int64_t)channelCount * bytesPerSample * chunk + 20;
        unsigned char* scratch = (unsigned char*)std::malloc((size_t)scratchBytes);
        float* buffers[2];
        int32_t capacity;
        int32_t start;
        {
            // The loop writes through these copies without the mutex. A queued release cannot free
            // the buffers meanwhile, because it needs loadBusy, which this job holds.
            std::lock_guard<std::mutex> lock(stream.mutex);
            buffers[0] = stream.fullLeft;
            buffers[1] = stream.fullRight;
            capacity = stream.capacity;
            start = stream.valid ? stream.preloadedFrames : 0;
        }
        if (scratch) {
            // With a head of 50000, a capacity of 80000 and chunks of 12748 frames, the chunks end
            // at 62748, 75496 and 80000.
            while (start < capacity) {
                int32_t end = std::min(start + chunk, capacity);
                int32_t count = capacity;
                SampleFile::readFrames(channelCount, buffers, &count, start, end, defaultPauseMs(), 0, scratch);
                stream.availableFrames.store(std::min(end, capacity), std::memory_order_release);
                pauseMilliseconds(chunkPauseMs);
                start = end;
            }
        }
        // Gives the file handle back while keeping the reader; readRawBytes reopens it when
        // needed.
        if (reader)
            reader->close();
        std::free(scratch);
    }
    // Last, after the final use of reader and buffers: from here a waiting release or destructor
    // may free them.
    clearFlag(loadBusy);
}

// Withdraws the request first, then queues the release. If one is queued or running already, no
// second one is added.
void SampleFile::releaseFullDataLater()
{
    cancel.store(1);
    backgroundRequested.store(0);
    if (!tryTakeFlag(releaseBusy))
        return;
    if (!ThreadPool::handOffJob(&releaseRequest, kGeneralPurposeSubPool))
        clearFlag(releaseBusy);
}

int SampleFile::releaseFullData()
{
    // The request is looked at twice: a release already overtaken by a new load ends here without
    // waiting, and clearFullDataUnless looks again since the wait for loadBusy may have been long.
    if (!backgroundRequested.load()) {
        takeFlagPolling(loadBusy);
        stream.clearFullDataUnless(backgroundRequested);
        clearFlag(loadBusy);
    }
    clearFlag(releaseBusy);
    return 1;
}

int SampleFile::writeFlacCopy(const char* destination)
{
    int ok = 0;
    FlacSampleFile::encodeFrom(destination, this, &ok);
    // The encoder has used this object as its source, so the file is opened afresh, after a
    // failure too; the result still tells of the encode alone.
    open();
    return ok;
}

// *frames carries the wanted count in and the count of whole frames read out. The result is 1 when
// not even one frame came and 0 otherwise, the reverse of writeCopy, where 1 is success.
int SampleFile::readRawFrames(int32_t startFrame, void* buffer, int32_t* frames)
{
    const int32_t frameBytes = channelCount * bytesPerSample;
    if (frameBytes <= 0 || *frames <= 0 || startFrame < 0) {
        *frames = 0;
        return 1;
    }
    int64_t bytes64 = (int64_t)*frames * frameBytes;
    int32_t bytes = bytes64 > INT32_MAX ? INT32_MAX / frameBytes * frameBytes : (int32_t)bytes64;
    readRawBytes(startFrame * frameBytes, &bytes, buffer);
    *frames = bytes / frameBytes;
    return *frames < 1 ? 1 : 0;
}

int SampleFile::supportsStreaming() { return 1; }

int SampleFile::writePcm16File(float**, int, int32_t, float) { return 0; }

void SampleFile::writeHeader(FILE*, int) {}

// Depth 0 copies the stored samples unchanged, 4 writes 32-bit floats, and the file's own sample
// size means the same as 0.
int SampleFile::writeCopy(const char* destination, int depth)
{
    if (depth != 0 && depth != 4 && depth != bytesPerSample)
        return 0; // a header for another integer size would not match the copied bytes
    // This comes before the test for 4, so a file that already stores 4-byte integers is copied
    // byte for byte and not turned into floats.
    if (depth == bytesPerSample)
        depth = 0;
    FileWriter writer(destination);
    FILE* file = writer.open("wb");
    if (!file)
        return 0;
    writeHeader(file, depth);
    bool ok = true;
    int32_t offset = 0;
    if (depth == 4) {
        const int32_t frameBytes = channelCount * bytesPerSample;
        const int32_t piece = std::max(1, 6000 / frameBytes) * frameBytes;
        std::vector<unsigned char> raw(piece);
        std::vector<float> left(piece), right(piece);
        std::vector<unsigned char> out((size_t)piece / bytesPerSample * 4);
        const bool bigEndianOut = fileType == kSampleFileKindAiff;
        for (;;) {
            int32_t got = piece;
            readRawBytes(offset, &got, raw.data());
            int32_t frames = got / frameBytes;
            if (frames <= 0)
                break;
            float* dest[2] = {left.data(), right.data()};
            convertFrames(raw.data(), frames, dest, 0);
            size_t n = 0;
            for (int32_t i = 0; i < frames; ++i) {
                for (int c = 0; c < channelCount; ++c) {
                    float v = dest[c][i];
                    uint32_t u;
                    // memcpy takes the float's bit pattern without breaking the aliasing rules;
                    // the shifts then give the file's byte order on a host of either order.
                    std::memcpy(&u, &v, 4);
                    for (int b = 0; b < 4; ++b)
                        out[n++] = (unsigned char)(bigEndianOut ? u >> (24 - 8 * b) : u >> (8 * b));
                }
            }
            ok = ok && std::fwrite(out.data(), 1, n, file) == n;
            offset += frames * frameBytes;
            if (got < piece)
                break;
        }
    } else {
        unsigned char buffer[6000];
        for (;;) {
            int32_t got = sizeof buffer;
            readRawBytes(offset, &got, buffer);
            if (got > 0)
                ok = ok && std::fwrite(buffer, 1, (size_t)got, file) == (size_t)got;
            offset += got;
            if (got < (int32_t)sizeof buffer)
                break;
        }
        // Chunks are word-aligned: an odd data size gets its pad byte.
        if (offset & 1)
            ok = ok && std::fputc(0, file) != EOF;
    }
    ok = ok ? writer.close() : (writer.abandon(), false);
    return ok ? 1 : 0;
}

// Reads from a byte offset counted from the start of the audio data. *byteCount carries the wanted
// size in and the size read out; a file that will not open shows as 0 there. The reader is made or
// reopened on demand, so callers may come after loadRemainingFrames has closed it.
void SampleFile::readRawBytes(int32_t byteOffset, int32_t* byteCount, void* buffer)
{
    if (!reader) {
        reader = new FileReader(path.text());
        if (reader->isOpen())
            reader->seek(0, 0);
    } else if (!reader->isOpen()) {
        reader->reopen();
    }
    if (!reader->isOpen() || byteOffset < 0) {
        *byteCount = 0;
        return;
    }
    // Keeps the read inside the audio, so that chunks stored behind it are not taken for samples.
    // For 1000 frames of 4 bytes, a request of 6000 bytes at offset 3000 is cut to 1000.
    int64_t total = (int64_t)frameCount * channelCount * bytesPerSample;
    int64_t left = total - byteOffset;
    if (left < 0)
        left = 0;
    if (*byteCount > left)
        *byteCount = (int32_t)left;
    if (*byteCount <= 0) {
        *byteCount = 0;
        return;
    }
    int64_t target = (int64_t)dataOffset + byteOffset;
    if (reader->tell() != target)
        reader->seek((int32_t)target, 0);
    *byteCount = reader->read(buffer, *byteCount);
}

void SampleFile::getPhysicalLocation(SimpleString& pathOut, uint64_t* offsetOut)
{
    // The reader that opened this file knows where its bytes are, open or
    // closed again after the header: a second reader would search the path's
    // folders for an archive and read a link file's head all over again.
    if (reader) {
        *offsetOut = 0;
        reader->location(&pathOut, offsetOut);
        if (!pathOut.isEmpty())
            return;
    }
    FileReader probe(path.text());
    if (!probe.isOpen()) {
        pathOut.assign(path.text());
        *offsetOut = 0;
        return;
    }
    *offsetOut = 0;
    probe.location(&pathOut, offsetOut);
}

// ---- detection and the factory ----------------------------------------------------------

namespace {

// The kind the first bytes of an open reader show; fallback for any other
// content. The reader is left at its start.
int sampleFileTypeFromReader(FileReader& probe, int fallback)
{
    if (!probe.isOpen())
        return fallback;
    char magic[4];
    const int got = probe.read(magic, 4);
    probe.seek(0, 0);
    if (got < 4)
        return fallback;
    if (std::memcmp(magic, "fLaC", 4) == 0)
        return kSampleFileKindFlac;
    if (std::memcmp(magic, "FORM", 4) == 0 || std::memcmp(magic, "form", 4) == 0)
        return kSampleFileKindAiff;
    return fallback;
}

// The kind a path's name tells (0 for none); *sniff is set when the content
// decides among the kinds (a FLAC file may carry a ".wav" or ".aif" name).
int sampleFileTypeByName(const char* path, bool* sniff)
{
    *sniff = false;
    const char* ext = pathExtension(path);
    if (!ext) {
        SimpleString* last = lastPathComponent(path);
        bool isAudio = std::strcmp(last->text(), "audio") == 0;
        delete last;
        *sniff = isAudio;
        return isAudio ? kSampleFileKindWav : 0;
    }
    if (!std::strcmp(ext, "wav") || !std::strcmp(ext, "WAV")) {
        *sniff = true;
        return kSampleFileKindWav;
    }
    static const char* const aiffForms[] = {"aiff", "AIFF", "aifc", "AIFC", "aif", "AIF"};
    for (const char* form : aiffForms)
        if (!std::strcmp(ext, form)) {
            *sniff = true;
            return kSampleFileKindAiff;
        }
    if (!std::strcmp(ext, "flc") || !std::strcmp(ext, "FLC"))
        return kSampleFileKindFlac;
    return 0;
}

SampleFile* createSampleFileOfKind(int kind, const char* path)
{
    switch (kind) {
    case kSampleFileKindAiff:
        return new AiffSampleFile(path);
    case kSampleFileKindWav:
        return new WavSampleFile(path);
    case kSampleFileKindFlac:
        return new FlacSampleFile(path);
    default:
        return nullptr;
    }
}

// Null with *errorOut at 0 means the path was null or its name showed no known kind; a nonzero
// code comes from the format's open(). The caller owns the returned file.
SampleFile* openSampleFileWith(const char* path, int* errorOut, bool rawOnly, bool anyRate = false,
                               const SampleFile* like = nullptr)
{
    if (errorOut)
        *errorOut = 0;
    if (!path)
        return nullptr;
    SimpleString normalised(path);
    normalizePath(normalised);
    bool sniff = false;
    int kind = sampleFileTypeByName(normalised.text(), &sniff);
    // The content is read from the reader the file then keeps: finding a file
    // (archives above it, link files on the way) costs more than reading it,
    // and is done once, or not at all where an open file of the path found it.
    FileReader* probe = nullptr;
    // like helps only when it names the same normalised path; its reader then tells the new one
    // where the file was found.
    if (like && like->reader && std::strcmp(like->path.text(), normalised.text()) == 0) {
        probe = new FileReader();
        if (!probe->openFoundBy(*like->reader)) {
            delete probe; // gone from where it was found: looked for afresh
            probe = nullptr;
        }
    }
    if (!probe && sniff)
        probe = new FileReader(normalised.text());
    if (probe && sniff)
        kind = sampleFileTypeFromReader(*probe, kind);
    SampleFile* file = createSampleFileOfKind(kind, normalised.text());
    if (!file) {
        delete probe;
        return nullptr;
    }
    // An open probe passes to the file, which deletes it. One that could not open is dropped, and
    // the file's own open() gives the error code.
    if (probe && probe->isOpen())
        file->adoptOpenReader(probe); // the header is read on from it
    else
        delete probe;
    file->setRawAccessOnly(rawOnly);
    file->setZeroRateAccepted(anyRate);
    int code = file->open();
    if (errorOut)
        *errorOut = code;
    if (code != 0) {
        delete file;
        return nullptr;
    }
    return file;
}

} // namespace

int sampleFileType(const char* path)
{
    if (!path)
        return 0;
    bool sniff = false;
    const int kind = sampleFileTypeByName(path, &sniff);
    // The file is touched only when the content has a say; if it cannot be opened then, the kind
    // told by the name stands.
    if (!sniff)
        return kind;
    FileReader probe(path);
    return sampleFileTypeFromReader(probe, kind);
}

SampleFile* openSampleFile(const char* path, int* errorOut)
{
    return openSampleFileWith(path, errorOut, false);
}

SampleFile* openSampleFileLike(const char* path, const SampleFile* like, int* errorOut)
{
    return openSampleFileWith(path, errorOut, false, false, like);
}

SampleFile* openSampleFileForRawAccess(const char* path, int* errorOut)
{
    return openSampleFileWith(path, errorOut, true);
}

SampleFile* openSampleFileAnyRate(const char* path, int* errorOut)
{
    return openSampleFileWith(path, errorOut, true, true);
}

// Appends, so the caller can put its own words in front. Code 0 adds nothing, and a code without a
// text of its own, such as 3, gets the general one.
void sampleFileErrorText(int code, SimpleString& text)
{
    switch (code) {
    case 0:
        return;
    case 1:
        text.append("Sample file not found on disk");
        return;
    case 2:
        text.append("Sample file does not have read permission");
        return;
    case 4:
        text.append("Unable to open sample file, perhaps too many files open");
        return;
    case 5:
        text.append("Requested file is not a sample file");
        return;
    case 6:
        text.append("Sample file format is not supported");
        return;
    case 7:
        text.append("Out of memory trying to open");
        return;
    default:
        text.append("Error accessing sample file, possibly missing or corrupt");
        return;
    }
}

// ---- channel splitting ------------------------------------------------------------------

namespace {

// The first of "1", "2", ... "99" that the label holds, or 0.
int splitLabelNumber(const char* label)
{
    char digits[16];
    for (int n = 1; n < 100; ++n) {
        std::snprintf(digits, sizeof digits, "%d", n);
        if (std::strstr(label, digits))
            return n;
    }
    return 0;
}

void collectFilesBelow(const std::string& folder, std::vector<std::string>& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        names.push_back(entry->d_name);
    }
    // The listing is finished and closed before the recursion, so a deep tree holds one directory
    // open at a time.
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string full = folder + "/" + name;
        struct stat info;
        if (stat(full.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            collectFilesBelow(full, out);
        else
            out.push_back(full);
    }
}

} // namespace

int splitSampleFileChannels(const char* path, const char* outputFolder, const StringList& channelLabels,
                            const StringList& outputNames)
{
    int error = 0;
    SampleFile* source = openSampleFileForRawAccess(path, &error);
    if (!source)
        return 0;
    if (source->fileType == kSampleFileKindFlac) {
        delete source; // no stored bytes to copy channel by channel
        return 0;
    }
    const int channels = source->channelCount;
    const int size = source->bytesPerSample;
    const int frameBytes = channels * size;
    SimpleString* baseName = pathWithoutExtension(path);
    const char* ext = pathExtension(path);
    int allOk = 1;
    for (int out = 0; out < outputNames.count(); ++out) {
        int left = -1, right = -1;
        // Labels "1L", "1R" and "2" give the first output channels 0 and 1 as stereo. The second
        // finds channel 2 without an L, which is moved to left as mono; a third finds none and is
        // skipped without counting as a failure.
        for (int c = 0; c < channels && c < channelLabels.count(); ++c) {
            const char* label = channelLabels.item(c)->text();
            if (splitLabelNumber(label) != out + 1)
                continue;
            if (std::strchr(label, 'L'))
                left = c;
            else
                right = c;
        }
        if (left < 0 && right < 0)
            continue;
        if (left < 0) {
            left = right;
            right = -1;
        }
        const int outChannels = right >= 0 ? 2 : 1;
        SimpleString target(outputFolder);
        target.append("/");
        target.append(baseName->text());
        target.append(" ");
        target.append(outputNames.item(out)->text());
        if (ext) {
            target.append(".");
            target.append(ext);
        }
        FileWriter writer(target.text());
        FILE* file = writer.open("wb");
        if (!file) {
            allOk = 0;
            continue;
        }
        int16_t savedChannels = source->channelCount;
        // The header must describe the output, so the output's channel count is lent to the source
        // for the call. It has to be restored before the reads, because readRawBytes works out the
        // data size from the same field.
        source->channelCount = (int16_t)outChannels;
        source->writeHeader(file, 0);
        source->channelCount = savedChannels;
        const int32_t piece = std::max(1, 12000 / frameBytes) * frameBytes;
        std::vector<unsigned char> in(piece);
        std::vector<unsigned char> outBytes((size_t)piece / channels * outChannels + 2);
        int reads = 0;
        int64_t bytesIn = 0, bytesOut = 0;
        int32_t offset = 0;
        bool ok = true;
        for (;;) {
            int32_t got = piece;
            source->readRawBytes(offset, &got, in.data());
            ++reads;
            int32_t frames = got / frameBytes;
            size_t n = 0;
            for (int32_t i = 0; i < frames; ++i) {
                const unsigned char* frame = in.data() + (size_t)i * frameBytes;
                std::memcpy(&outBytes[n], frame + left * size, size);
                n += size;
                if (right >= 0) {
                    std::memcpy(&outBytes[n], frame + right * size, size);
                    n += size;
                }
            }
            ok = ok && std::fwrite(outBytes.data(), 1, n, file) == n;
            bytesIn += got;
            bytesOut += n;
            offset += got;
            if (got < piece)
                break;
        }
        // Mono 24-bit output of 333 frames is 999 bytes, which needs the pad byte to end on an
        // even length.
        if (bytesOut & 1)
            ok = ok && std::fputc(0, file) != EOF;
        ok = ok ? writer.close() : (writer.abandon(), false);
        if (!ok)
            allOk = 0;
        std::printf("numReads=%d NBPIF=%d bytes in =%d bytesOut =%d\n", reads, frameBytes, (int)bytesIn,
                    (int)bytesOut);
    }
    delete baseName;
    delete source;
    return allOk;
}

int splitSampleFilesInFolders(const StringList& folders, const char* outputFolder,
                              const StringList& channelLabels, const StringList& outputNames)
{
    int allOk = 1;
    for (int i = 0; i < folders.count(); ++i) {
        std::vector<std::string> files;
        // The list is complete before the first split, so output written into this folder is not
        // split again in the same round.
        collectFilesBelow(folders.item(i)->text(), files);
        // Files of unknown kind are passed over without effect on the result; a FLAC file is
        // refused by the split and makes it 0.
        for (const std::string& file : files)
            if (sampleFileType(file.c_str()) != 0
                && !splitSampleFileChannels(file.c_str(), outputFolder, channelLabels, outputNames))
                allOk = 0;
    }
    return allOk;
}

int32_t clippedSample(float value, double scale, int32_t low, int32_t high)
{
    // The limits are checked in double before the cast, because converting an out-of-range value
    // to int32_t is undefined. With scale 32768 and high 32767, 1.0 gives 32767 and -0.5 gives
    // -16384; NaN gives 0.
    const double scaled = double(value) * scale;
    if (scaled != scaled)
        return 0;
    return scaled >= high ? high : scaled <= low ? low : int32_t(scaled);
}
