/*
 * Feeds float sample frames to playing readers from one tap, which is filled either from a sample
 * file it owns, from caller floats, or from a region of a file on disk. Opening loads a whole
 * sample or just its head, stores 1 in readyState, and lets readers join; the first joining reader
 * of a long streamed file starts the load of the rest, and getFrameData then hands out pointers
 * into the head or the full data. A mutex guards the reader list and load bookkeeping, while
 * renders are tracked by activeRenders so that close can wait for them. Close can return 0 when a
 * region channel is busy and must then be called again. Streaming memory and underruns are tallied
 * in atomics shared by all taps.
 */
#include "SampleFileSpigot.h"

#include "DiagnosticsLog.h"
#include "FileReader.h"
#include "MemoryUtilities.h"
#include "SampleFile.h"
#include "SpigotReader.h"
#include "TapHeadBlocks.h"
#include "ThreadPool.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Bytes held by counted buffers across all taps. allocateCounted adds to it, and releaseCounted
// and the region clean-up subtract from it.
std::atomic<long long> gSpigotStreamingMemory{0};
std::atomic<int> gSpigotUnderruns{0};
// When set, requestBackgroundLoad makes its readFrames call with the same last arguments as the
// ordinary loads in loadData.
std::atomic<bool> gSpigotSynchronousStreaming{false};
std::atomic<bool> gSpigotReadAhead{false};

// The last underrun text: 0 empty, 1 being written, 2 stored.
std::atomic<int> gSpigotUnderrunTextState{0};
// Written only by the thread that moved the state from 0 to 1, and read only in state 2, so the
// plain array needs no lock. The longest text, two negative ten-digit numbers, takes 26 characters
// and fits.
char gSpigotUnderrunText[64];

// Region data sits this many frames before the head's end in the rest buffer.
constexpr int32_t kRegionRestOverlap = 288;

// The argument is the tap itself, so the tap must still exist when the job runs.
// cancelReadAheadJobs looks for jobs by this same function and argument.
void spigotReadAheadJob(void* tap)
{
    static_cast<SampleFileSpigot*>(tap)->readAhead();
}

// Offset 0 with length 0 covers the file from its start to its end. The advice is a hint to the
// kernel: it changes caching, not what is read, so the result is ignored.
void adviseSpigotFile(FILE* file, int advice)
{
#ifdef POSIX_FADV_NORMAL
    posix_fadvise(fileno(file), 0, 0, advice);
#else
    (void)file;
    (void)advice;
#endif
}

} // namespace

// ---- process-wide ------------------------------------------------------------------------

long long SampleFileSpigot::streamingMemoryBytes() { return gSpigotStreamingMemory.load(); }
int SampleFileSpigot::underrunCount() { return gSpigotUnderruns.load(); }
void SampleFileSpigot::resetUnderrunCount() { gSpigotUnderruns.store(0); }
void SampleFileSpigot::setSynchronousStreaming(bool on) { gSpigotSynchronousStreaming.store(on); }
void SampleFileSpigot::setReadAheadEnabled(bool on) { gSpigotReadAhead.store(on); }

// Returns false and leaves the output alone unless a finished text is stored. The acquire load
// pairs with the release store of 2 in countUnderrun, so the characters are visible before they
// are copied.
bool SampleFileSpigot::takeLastUnderrunMessage(SimpleString& out)
{
    if (gSpigotUnderrunTextState.load(std::memory_order_acquire) != 2)
        return false;
    out.assign(gSpigotUnderrunText);
    // Going back to 0 comes after the copy; earlier, another thread could overwrite the text while
    // it is being read.
    gSpigotUnderrunTextState.store(0, std::memory_order_release);
    return true;
}

// Always returns -1 so that getFrameData can return its result directly. It neither locks nor
// allocates, which keeps it usable while rendering.
int32_t SampleFileSpigot::countUnderrun(int32_t frame, int32_t limit)
{
    gSpigotUnderruns.fetch_add(1, std::memory_order_relaxed);
    int expected = 0;
    // One thread wins the step from 0 to 1 and writes the text. Later underruns are still counted,
    // but their text is dropped until the stored one is taken, so the message describes the first
    // underrun since then.
    if (gSpigotUnderrunTextState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        std::snprintf(gSpigotUnderrunText, sizeof gSpigotUnderrunText, "UR %d %d", frame, limit);
        gSpigotUnderrunTextState.store(2, std::memory_order_release);
    }
    return -1;
}

// ---- buffers -------------------------------------------------------------------------------

PageAlignedBuffer* SampleFileSpigot::allocateCounted(int32_t bytes)
{
    PageAlignedBuffer* buffer = new PageAlignedBuffer;
    // A small buffer shares the pages of a chunk locked once for many taps.
    if (!TapHeadBlocks::shared().allocate(buffer, bytes))
        PageAlignedBuffer::allocate(buffer, bytes, 0);
    // A failed allocation gives null and leaves the byte count unchanged, so callers need to test
    // the pointer alone.
    if (!buffer->data) {
        delete buffer;
        return nullptr;
    }
    gSpigotStreamingMemory.fetch_add(bytes);
    return buffer;
}

// Takes the pointer by reference and sets it to null, so a second call on the same member does
// nothing.
void SampleFileSpigot::releaseCounted(PageAlignedBuffer*& buffer)
{
    if (!buffer)
        return;
    gSpigotStreamingMemory.fetch_sub(buffer->size);
    // The shared blocks are asked first, as they were when allocating; a buffer they do not take
    // back is released directly.
    if (!TapHeadBlocks::shared().release(buffer))
        PageAlignedBuffer::release(buffer);
    delete buffer;
    buffer = nullptr;
}

// For the reversed copies, which are allocated directly and never added to the streaming count.
// Passing them to releaseCounted would make the count too low.
void SampleFileSpigot::releaseUncounted(PageAlignedBuffer*& buffer)
{
    if (!buffer)
        return;
    PageAlignedBuffer::release(buffer);
    delete buffer;
    buffer = nullptr;
}

// Half a second of frames, or the minimum if that is larger, rounded down to a multiple of 12. At
// 44100 this is 22050, then 22044. The rounding applies to the minimum too, so the result can be
// up to 11 frames below it.
int32_t SampleFileSpigot::preloadLength(float rate, int32_t minimum)
{
    int32_t frames = std::max((int32_t)(rate * 0.5f), minimum);
    return frames / 12 * 12;
}

// Clamps both ends to the last frame, so frameCount must be set before the call. With 1000 frames,
// a loop of 10 to 5000 becomes 10 to 999, and one of 10 to 5 becomes 999 to 999.
void SampleFileSpigot::applyLoop(int32_t start, int32_t end)
{
    const int32_t last = frameCount - 1;
    start = std::min(start, last);
    end = std::min(end, last);
    // A loop outside the sample, or one that ends before it starts, would make
    // the reader divide by a loop length of zero or less: play it without loop.
    if (start < 0 || end < start) {
        start = last;
        end = last;
    }
    loopStart = start;
    loopEnd = end;
}

// ---- life ------------------------------------------------------------------------------------

// The database makes its whole pool of taps at once, and most of them are
// never opened: a tap takes its reader room and its path texts when it opens,
// not when it is made.
SampleFileSpigot::SampleFileSpigot() = default;

void SampleFileSpigot::reserveReaderRoom()
{
    // A non-zero capacity means the room was taken by an earlier open, so each way of filling a
    // tap can call this first.
    if (readers.capacity() > 0)
        return;
    // The first growth step is large so that addReader, which may run on the audio thread, finds
    // its places ready. The smaller step set afterwards applies to later growth.
    readers.setGrowBy(kReservedReaders + 1);
    readers.makeRoom();
    readers.setGrowBy(8);
}

SampleFileSpigot::~SampleFileSpigot()
{
    // A busy region channel makes close return 0. It gets one more chance after a millisecond, and
    // then both channels are forced to 4, the state that close does not wait for.
    if (!close()) {
        sleepMicroseconds(1000);
        if (!close()) {
            // Nothing clears a busy region channel any more: give its memory back.
            channelState[0] = channelState[1] = 4;
            close();
        }
    }
    // A completed close has already set every listed reader to null, so no reader still points at
    // this tap here.
    readers.freeAll();
}

// Takes ownership of the sample file: a different file held before is deleted, and close deletes
// this one. A null file returns 9 before anything changes. After a failed load the tap still owns
// the file.
int SampleFileSpigot::openFile(SampleFile* sampleFile, int openMode, int32_t preloadMinimum, int32_t note,
                               float reference, float gain, float startSeconds,
                               std::atomic<int32_t>* counter)
{
    if (!sampleFile)
        return 9;
    reserveReaderRoom();
    if (file && file != sampleFile)
        delete file;
    file = sampleFile;
    regionTap = false;
    readerCounter = counter;
    maxStartSeconds = startSeconds;
    aReference = initialAReference = reference;
    level = initialLevel = gain;
    mode = openMode;
    rootNote = note;
    sourceFormat = sampleFile->fileType;
    frameCount = sampleFile->frameCount;
    path.assign(sampleFile->path.text());

    uint64_t archiveOffset = 0;
    sampleFile->getPhysicalLocation(physicalPath, &archiveOffset);
    // Sample data starts at the file's place inside its container plus its own header: 4096 and 44
    // give 4140. readAhead seeks from this offset in the physical path.
    channelOffset[0] = channelOffset[1] = (int64_t)archiveOffset + sampleFile->dataOffset;

    bytesPerSample = sampleFile->bytesPerSample;
    sampleRate = sampleFile->sampleRate;
    interleaved = sampleFile->interleaved;
    littleEndian = sampleFile->littleEndian;
    totalBytes = bytesPerSample * frameCount;
    preloadFrames = preloadLength(sampleRate, preloadMinimum);

    // Without a loop both ends sit on the last frame, the same form applyLoop uses for a loop it
    // rejects.
    if (sampleFile->loopMode == 1)
        applyLoop(sampleFile->loopStart, sampleFile->loopEnd);
    else
        applyLoop(frameCount - 1, frameCount - 1);

    // Readers start and end background loads from the audio thread, which
    // only hands jobs to a running pool.
    if (openMode == kSpigotStreamed && sampleFile->supportsStreaming())
        ThreadPool::initialize();

    readyState.store(1, std::memory_order_release);
    channelCount = sampleFile->channelCount;
    if (channelCount == 1)
        interleaved = 0;

    int result = 0;
    // An empty open keeps the file and its properties but reads no audio; loadData can fill the
    // tap later.
    if (openMode == kSpigotEmpty)
        return 0;
    result = loadData(openMode);
    if (file && file->reader)
        file->reader->close(); // reopened on demand
    return result;
}

// Fills the tap in one of two ways: whole modes read every frame into wholeBuffer, the streamed
// mode reads just the head and registers it with the file's stream. Other modes return 9 and leave
// the current mode as it was.
int SampleFileSpigot::loadData(int loadMode)
{
    if (!file)
        return 9;
    if (loadMode == kSpigotWhole || loadMode == kSpigotWholeWithReversed || loadMode == kSpigotWholeAlternate) {
        for (int c = 0; c < 2; ++c) {
            releaseCounted(wholeBuffer[c]);
            releaseUncounted(reversedBuffer[c]);
            wholeData[c] = nullptr;
        }
        for (int c = 0; c < channelCount && c < 2; ++c) {
            // One float per frame, four bytes each: 10000 frames take 40000 bytes for each
            // channel. Files with more than two channels fill the first two buffers only.
            wholeBuffer[c] = allocateCounted(frameCount * 4);
            if (!wholeBuffer[c]) {
                setOutOfMemoryFlag(1);
                readyState.store(0);
                return 7;
            }
            wholeData[c] = static_cast<float*>(wholeBuffer[c]->data);
        }
        int32_t count = frameCount;
        int result = file->readFrames(channelCount, wholeData, &count, 0, -1, 0.0f, 0, nullptr);
        // The buffers stay allocated after a failed read, until a later load or close releases
        // them. Storing 0 in readyState makes enterRender and addReader refuse the tap.
        if (result != 0) {
            readyState.store(0);
            return result;
        }
        // Reversed readers need ascending memory too, so the sample is stored a second time back
        // to front: with 5 frames, reversed frame 0 is frame 4 of the original.
        if (loadMode == kSpigotWholeWithReversed) {
            for (int c = 0; c < channelCount && c < 2; ++c) {
                PageAlignedBuffer* reversed = new PageAlignedBuffer;
                PageAlignedBuffer::allocate(reversed, frameCount * 4, 0);
                if (!reversed->data) {
                    delete reversed;
                    setOutOfMemoryFlag(1);
                    readyState.store(0);
                    return 7;
                }
                float* to = static_cast<float*>(reversed->data);
                for (int32_t i = 0; i < frameCount; ++i)
                    to[i] = wholeData[c][frameCount - 1 - i];
                reversedBuffer[c] = reversed;
            }
        }
    } else if (loadMode == kSpigotStreamed) {
        // The old streaming period ends before its head buffers are replaced, because a background
        // load copies from them.
        if (file->stream.fullLeft)
            endStreamingPeriod();
        // A sample shorter than the preload fits entirely in its head. With a preload of 22044 and
        // 10000 frames, headFrames becomes 10000 and requestBackgroundLoad finds nothing left to
        // load.
        const int32_t n = std::min(preloadFrames, frameCount);
        float* heads[2] = {nullptr, nullptr};
        for (int c = 0; c < 2; ++c) {
            if (c >= channelCount) {
                releaseCounted(headBuffer[c]);
                continue;
            }
            // A head that is already large enough is reused, which avoids a new allocation when a
            // tap is loaded again.
            if (!headBuffer[c] || headBuffer[c]->size < n * 4) {
                releaseCounted(headBuffer[c]);
                headBuffer[c] = allocateCounted(std::max(n, 1) * 4);
                if (!headBuffer[c]) {
                    setOutOfMemoryFlag(1);
                    return 7;
                }
            }
            heads[c] = static_cast<float*>(headBuffer[c]->data);
        }
        int32_t count = n;
        int result = file->readFrames(channelCount, heads, &count, 0, n, 0.0f, 0, nullptr);
        if (result == 0) {
            file->stream.setPreloadedHead(heads[0], heads[1], n);
            fullLoadUsers = 0;
            headFrames = n;
        }
        mode = loadMode;
        return result;
    } else {
        return 9;
    }
    mode = loadMode;
    return 0;
}

// Copies one channel of caller floats, so the caller keeps its array. Stereo takes two calls, and
// both must pass the same number of frames: frameCount holds the last one given, and getFrameData
// checks both channels against it alone.
int SampleFileSpigot::setFromFloats(const float* samples, int channel, int32_t frames, int32_t start, int32_t end,
                                    float reference, float rate, int32_t note)
{
    if (channel < 0 || channel > 1 || frames <= 0 || !samples)
        return 9;
    reserveReaderRoom();
    releaseCounted(wholeBuffer[channel]);
    releaseUncounted(reversedBuffer[channel]);
    wholeData[channel] = nullptr;
    wholeBuffer[channel] = allocateCounted(frames * 4);
    if (!wholeBuffer[channel]) {
        setOutOfMemoryFlag(1);
        readyState.store(0);
        return 7;
    }
    wholeData[channel] = static_cast<float*>(wholeBuffer[channel]->data);
    std::memcpy(wholeData[channel], samples, (size_t)frames * sizeof(float));
    sourceFormat = 5;
    regionTap = false;
    mode = kSpigotWhole;
    frameCount = frames;
    // The first of two stereo calls leaves the tap mono; the count becomes 2 once both channels
    // have data.
    channelCount = (wholeData[0] && wholeData[1]) ? 2 : 1;
    aReference = initialAReference = reference;
    sampleRate = rate;
    rootNote = note;
    applyLoop(start, end);
    readyState.store(1, std::memory_order_release);
    return 0;
}

// Changes length, loop and root note without touching the buffers. The frames given must not
// exceed the data loaded, since getFrameData takes frameCount as its bound. Returns 1, unlike
// setFromFloats, which returns 0 when done.
int SampleFileSpigot::setPlayRange(int32_t frames, int32_t start, int32_t end, int32_t note)
{
    reserveReaderRoom();
    frameCount = frames;
    applyLoop(start, end);
    rootNote = note;
    readyState.store(1, std::memory_order_release);
    return 1;
}

// ---- readers ---------------------------------------------------------------------------------

void SampleFileSpigot::requestBackgroundLoad()
{
    // Callers hold the mutex. A sample that lies completely in its head needs no load, so nothing
    // is requested and no user is counted.
    if (mode != kSpigotStreamed || !file || !file->supportsStreaming() || headFrames >= frameCount)
        return;
    int result;
    if (gSpigotSynchronousStreaming.load())
        result = file->readFrames(channelCount, nullptr, nullptr, headFrames, -1, 0.0f, 0, nullptr);
    else
        result = file->readFrames(channelCount, nullptr, nullptr, headFrames, -1, -1.0f, 1, nullptr);
    // A result of 10 is remembered so that getFrameData asks again while rendering. The user is
    // counted only when the call gives another result.
    if (result == 10) {
        backgroundStatus.store(10);
    } else {
        backgroundStatus.store(0);
        fullLoadUsers += 1;
    }
}

// Needs a non-null file, which each caller checks first. Clearing the user count and the status
// lets the next reader start a new load.
void SampleFileSpigot::endStreamingPeriod()
{
    file->releaseFullDataLater();
    channelState[0] = channelState[1] = 4;
    if (isFileTap() && mode == kSpigotStreamed)
        wholeData[0] = wholeData[1] = nullptr;
    fullLoadUsers = 0;
    backgroundStatus.store(0);
}

// Returns 0 without waiting when the mutex is taken, so the audio thread is not blocked. The
// reader is then not listed, and the caller has to try again.
int SampleFileSpigot::addReader(SpigotReader* reader)
{
    if (!mutex.try_lock())
        return 0;
    // A closing tap takes no new readers: close has already let go of the old ones.
    if (readyState.load() != 1) {
        mutex.unlock();
        return 0;
    }
    int slot = -1;
    // Removed readers leave null places behind, and these are filled before the list grows.
    for (int i = 0; i < readers.count(); ++i) {
        if (!readers.at(i)) {
            slot = i;
            break;
        }
    }
    // The last place of the array is kept free: with a capacity of 33, at most 32 readers are
    // listed.
    if (slot < 0 && readers.count() >= readers.capacity() - 1) {
        // Growing the array would allocate on the audio thread.
        mutex.unlock();
        return 0;
    }
    if (readerCounter)
        readerCounter->fetch_add(1);
    if (slot >= 0)
        readers.setAt(slot, reader);
    else
        readers.addPointer(reader);
    reader->tap.store(this, std::memory_order_release);
    requestBackgroundLoad();
    mutex.unlock();
    return 1;
}

// Returns 0 only when the mutex is busy, and the reader then stays listed. The return value 1 does
// not tell whether the reader was found.
int SampleFileSpigot::removeReader(SpigotReader* reader)
{
    if (!mutex.try_lock())
        return 0;
    bool found = false;
    for (int i = 0; i < readers.count(); ++i) {
        if (readers.at(i) == reader) {
            readers.setAt(i, nullptr);
            found = true;
        }
    }
    // A reader the tap no longer lists (close let go of it) changes nothing.
    if (found) {
        reader->forgetTap(this);
        if (mode == kSpigotStreamed && file && file->supportsStreaming()) {
            const int32_t users = fullLoadUsers;
            fullLoadUsers = users - 1;
            // The last user ends the streaming period: 2 goes to 1 and the data stays, 1 goes to 0
            // and it is let go. endStreamingPeriod resets the count, so it does not remain
            // negative.
            if (users <= 1)
                endStreamingPeriod();
        }
        if (readerCounter) {
            int32_t value = readerCounter->load();
            // The exchange is repeated until it succeeds or the value reaches 0. A plain
            // subtraction could take the shared counter below zero.
            while (value > 0 && !readerCounter->compare_exchange_weak(value, value - 1)) {
            }
        }
        bool others = false;
        for (int i = 0; i < readers.count() && !others; ++i)
            others = readers.at(i) != nullptr;
        // Region data past the head is given up only when no reader is left to use it.
        if (!others)
            resetRegionChannels();
    }
    mutex.unlock();
    return 1;
}

int SampleFileSpigot::countReaders()
{
    // Waits for the mutex, unlike addReader and removeReader, so it can block its caller.
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (int i = 0; i < readers.count(); ++i)
        n += readers.at(i) ? 1 : 0;
    return n;
}

void SampleFileSpigot::resetRegionChannels()
{
    if (isFileTap() || mode != kSpigotStreamed)
        return;
    for (int c = 0; c < 2; ++c) {
        if (channelState[c] == 4)
            continue;
        // A channel in state 1 is still busy, so it is only marked 3. Close treats 3 as busy as
        // well and frees nothing until the state has changed.
        if (channelState[c] == 1) {
            channelState[c] = 3;
        } else if (channelState[c] == 2) {
            if (regionRest[c])
                gSpigotStreamingMemory.fetch_sub((long long)(frameCount - preloadFrames + kRegionRestOverlap) * 4);
            regionRestMapped[c] = 0;
            // A longer region returns to state 0 with only its head counted as loaded, so frames
            // past preloadFrames underrun until loadedFrames grows again. A region that fits in
            // its head stays at 2.
            if (preloadFrames < frameCount) {
                channelState[c] = 0;
                loadedFrames[c] = preloadFrames;
            }
        }
    }
}

// Takes the mutex itself, so the caller must not hold it. When close calls this, the file is
// already null and the streaming part is skipped.
void SampleFileSpigot::detachAllReaders()
{
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < readers.count(); ++i) {
        SpigotReader* reader = static_cast<SpigotReader*>(readers.at(i));
        if (!reader)
            continue;
        readers.setAt(i, nullptr);
        reader->forgetTap(this);
        if (readerCounter) {
            int32_t value = readerCounter->load();
            while (value > 0 && !readerCounter->compare_exchange_weak(value, value - 1)) {
            }
        }
    }
    if (mode == kSpigotStreamed && file && file->supportsStreaming() && fullLoadUsers > 0)
        endStreamingPeriod();
    fullLoadUsers = 0;
}

// ---- data ------------------------------------------------------------------------------------

bool SampleFileSpigot::enterRender()
{
    // The count goes up before the state is read, while close stores its state before it reads the
    // count. With sequentially consistent order at least one side sees the other, so a render is
    // either refused or waited for.
    activeRenders.fetch_add(1, std::memory_order_seq_cst);
    if (readyState.load(std::memory_order_seq_cst) != 1) {
        activeRenders.fetch_sub(1, std::memory_order_release);
        return false;
    }
    // After true the caller must lower activeRenders once its data is no longer used, or close
    // would spin forever.
    return true;
}

// Sets both outputs to the given frame and returns how many frames follow it in one piece, or -1
// with the outputs untouched. With 1000 whole frames, frame 900 returns 100. For mono, both
// outputs point to the same data.
int32_t SampleFileSpigot::getFrameData(const SpigotReader* reader, int32_t frame, const float** leftOut,
                                       const float** rightOut)
{
    if (frame < 0 || frame >= frameCount)
        return -1;
    if (isFileTap()) {
        // Mode 4 keeps the whole sample like mode 0 and is served the same way.
        if (mode == kSpigotWhole || mode == kSpigotWholeWithReversed || mode == kSpigotWholeAlternate) {
            float* const* source = wholeData;
            float* reversedData[2] = {nullptr, nullptr};
            // A reversed reader indexes the back-to-front copy with ascending frames. Mode
            // kSpigotWhole has no such copy and refuses it, while kSpigotWholeAlternate serves it
            // the forward data.
            if (reader && reader->isReversed() && mode == kSpigotWholeWithReversed) {
                if (!reversedBuffer[0])
                    return -1;
                for (int c = 0; c < 2; ++c)
                    reversedData[c] = reversedBuffer[c] ? static_cast<float*>(reversedBuffer[c]->data) : nullptr;
                source = reversedData;
            } else if (reader && reader->isReversed() && mode == kSpigotWhole) {
                return -1;
            }
            if (!source[0])
                return -1;
            *leftOut = source[0] + frame;
            *rightOut = source[1] ? source[1] + frame : *leftOut;
            return frameCount - frame;
        }
        if (mode != kSpigotStreamed || !file)
            return -1;
        // Repeats a load request that earlier gave 10. try_lock skips the attempt when another
        // thread holds the mutex, so rendering does not wait.
        if (backgroundStatus.load(std::memory_order_relaxed) == 10 && mutex.try_lock()) {
            requestBackgroundLoad();
            mutex.unlock();
        }
        const float* left;
        const float* right;
        int32_t limit;
        const float* fullLeft = file->stream.fullLeft.load();
        // Once the full data exists it replaces the head, but only its availableFrames may be
        // read, since the load can still be running. Before that the limit is the head: frame
        // 22044 of a 22044-frame head is an underrun.
        if (fullLeft) {
            limit = file->stream.availableFrames.load(std::memory_order_acquire);
            left = fullLeft;
            right = file->stream.fullRight.load();
        } else {
            limit = headFrames;
            left = headBuffer[0] ? static_cast<const float*>(headBuffer[0]->data) : nullptr;
            right = headBuffer[1] ? static_cast<const float*>(headBuffer[1]->data) : nullptr;
        }
        if (!left || frame >= limit)
            return countUnderrun(frame, limit);
        *leftOut = left + frame;
        *rightOut = right ? right + frame : *leftOut;
        return limit - frame;
    }

    // Region taps: one channel, or both of an interleaved region.
    const int c0 = wholeData[0] ? 0 : 1;
    // The rest buffer starts 288 frames before the head's end. With a preload of 22044 it starts
    // at 21756, so frame 22000 is read at index 244.
    if (mode == kSpigotStreamed && frame >= preloadFrames - kRegionRestOverlap && regionRest[c0]) {
        const int32_t restStart = preloadFrames - kRegionRestOverlap;
        const int32_t available = loadedFrames[c0] - frame;
        if (available <= 0)
            return countUnderrun(frame, loadedFrames[c0]);
        *leftOut = regionRest[c0] + (frame - restStart);
        *rightOut = (c0 == 0 && regionRest[1]) ? regionRest[1] + (frame - restStart) : *leftOut;
        return available;
    }
    if (!wholeData[c0])
        return -1;
    // A streamed region without a rest buffer ends at its head. Frames beyond it return -1 without
    // being counted as underruns.
    const int32_t limit = mode == kSpigotStreamed ? std::min(frameCount, preloadFrames) : frameCount;
    if (limit - frame <= 0)
        return -1;
    *leftOut = wholeData[c0] + frame;
    *rightOut = (c0 == 0 && wholeData[1]) ? wholeData[1] + frame : *leftOut;
    return limit - frame;
}

float SampleFileSpigot::sampleMemoryBytes() const
{
    // A streamed file tap holds its head: one float per frame and channel.
    if (mode == kSpigotStreamed && isFileTap())
        return 4.0f * (float)std::clamp(channelCount, 1, 2) * (float)preloadFrames;
    // Other taps report their whole buffers; reversed copies and region rests are not part of the
    // sum.
    float bytes = 0.0f;
    for (int c = 0; c < 2; ++c)
        if (wholeBuffer[c])
            bytes += (float)wholeBuffer[c]->size;
    return bytes;
}

// ---- close -------------------------------------------------------------------------------------

int SampleFileSpigot::close()
{
    // Shuts out new readers and renders before anything is freed. Returns 0 if a region channel is
    // still busy, with its buffers kept, and 1 once everything is released; a repeated call
    // carries on from there.
    readyState.store(2, std::memory_order_seq_cst);
    // Renders that entered before the store finish with the data they hold.
    while (activeRenders.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    SampleFile* oldFile = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The pointer is cleared under the mutex but the file is deleted outside it, so that
        // threads needing the lock are not held up while the destructor waits.
        oldFile = file;
        file = nullptr;
    }
    if (oldFile) {
        // The file's destructor waits for its background load, which copies
        // from the head buffers: they go only after it.
        delete oldFile;
        std::lock_guard<std::mutex> lock(mutex);
        for (int c = 0; c < 2; ++c)
            releaseCounted(headBuffer[c]);
        headFrames = 0;
        backgroundStatus.store(0);
        fullLoadUsers = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (channelState[0] == 1 || channelState[0] == 3 || channelState[1] == 1 || channelState[1] == 3) {
            channelState[0] = channelState[1] = 3;
            return 0;
        }
    }
    // Runs before the lock below because it locks the same mutex, and before the buffers go
    // because the readers still refer to this tap.
    detachAllReaders();
    SpigotReader::collectDeferredDeletes();
    std::lock_guard<std::mutex> lock(mutex);
    resetRegionChannels();
    for (int c = 0; c < 2; ++c) {
        if (regionRest[c]) {
            if (regionRestMapped[c] != 2)
                gSpigotStreamingMemory.fetch_sub((long long)frameCount * 4);
            // Released with free, so a rest buffer must come from malloc or its relatives, not
            // from allocateCounted.
            std::free(regionRest[c]);
            regionRest[c] = nullptr;
            regionRestMapped[c] = 0;
        }
        releaseUncounted(reversedBuffer[c]);
        releaseCounted(wholeBuffer[c]);
        wholeData[c] = nullptr;
    }
    return 1;
}

// ---- regions -----------------------------------------------------------------------------------

int SampleFileSpigot::openRegion(const char* regionPath, int64_t byteOffset, int32_t regionBytes, int channel,
                                 int32_t frames, float reference, float rate, float gain, int32_t start, int32_t end,
                                 int32_t note, int format, int regionMode, int32_t preloadMinimum)
{
    // skip
    if (channel < 0 || channel > 1)
        return 9;
    reserveReaderRoom();
    // skip
    regionTap = true;
    mode = regionMode;
    sourceFormat = format;
    frameCount = frames;
    channelOffset[channel] = byteOffset;
    totalBytes = regionBytes;
    path.assign(regionPath);
    physicalPath.assign(regionPath);
    preloadFrames = preloadLength(sampleRate, preloadMinimum);
    if (format == 5)
        bytesPerSample = 2;
    int result = 0;
    if (regionMode == kSpigotStreamed) {
        const int32_t head = std::min(preloadFrames, frames);
        for (int c = 0; c < 2; ++c) {
            if (c != channel && !interleaved)
                continue;
            channelState[c] = preloadFrames < frames ? 0 : 2;
            loadedFrames[c] = head;
        }
        result = loadRegionFrames(byteOffset, head, channel, format);
    } else if (regionMode == kSpigotWhole) {
        result = loadRegionFrames(byteOffset, frames, channel, format);
    }
    aReference = initialAReference = reference;
    level = initialLevel = gain;
    sampleRate = rate;
    frameCount = frames;
    applyLoop(start, end);
    rootNote = note;
    if (result == 0)
        readyState.store(1, std::memory_order_release);
    return result;
}

int SampleFileSpigot::loadRegionFrames(int64_t byteOffset, int32_t frames, int channel, int format)
{
    if (frames <= 0)
        return 9;
    FILE* handle = std::fopen(physicalPath.text(), "rb");
    if (!handle) {
        logMessage("SmFlSp:LFDAC no fopen handle %s", physicalPath.text());
        readyState.store(0);
        return 4;
    }
    adviseSpigotFile(handle, POSIX_FADV_RANDOM);
    const int channels = interleaved ? 2 : 1;
    const size_t bytes = (size_t)frames * (size_t)bytesPerSample * (size_t)channels;
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(bytes + 4));
    if (!raw) {
        readyState.store(0);
        setOutOfMemoryFlag(1);
        logMessage("SmFlSp:LFDAC out of memory A %s", physicalPath.text());
        std::fclose(handle);
        return 7;
    }
    size_t got = 0;
    if (fseeko(handle, (off_t)byteOffset, SEEK_SET) == 0)
        got = std::fread(raw, 1, bytes, handle);
    // A short region (a damaged cache file) plays silence where bytes are missing.
    std::memset(raw + got, 0, bytes + 4 - got);
    if (gSpigotReadAhead.load())
        readAhead();

    float* converted[2] = {nullptr, nullptr};
    for (int c = 0; c < 2; ++c) {
        if (c != channel && !interleaved)
            continue;
        releaseCounted(wholeBuffer[c]);
        wholeData[c] = nullptr;
        wholeBuffer[c] = allocateCounted(frames * 4);
        if (!wholeBuffer[c]) {
            setOutOfMemoryFlag(1);
            logMessage("SmFlSp:LFDAC out of memory B %s", physicalPath.text());
            std::free(raw);
            readyState.store(0);
            std::fclose(handle);
            return 7;
        }
        wholeData[c] = static_cast<float*>(wholeBuffer[c]->data);
        converted[interleaved ? c : 0] = wholeData[c];
    }
    if (format == 5) {
        // The cache's own 16-bit data is scaled by 32767.
        for (int slot = 0; slot < channels; ++slot) {
            float* to = converted[slot];
            for (int32_t i = 0; i < frames; ++i) {
                const unsigned char* p = raw + ((size_t)i * channels + slot) * 2;
                to[i] = (int16_t)(p[0] | (p[1] << 8)) / 32767.0f;
            }
        }
    } else {
        SampleFile::convertSamples(raw, frames, channels, bytesPerSample, littleEndian != 0, converted, 0);
    }
    std::fclose(handle);
    std::free(raw);
    return 0;
}

void SampleFileSpigot::readAhead()
{
    if (mode != kSpigotStreamed || readyState.load() != 1)
        return;
    const int stored = (interleaved || channelCount == 1) ? 1 : 2;
    for (int c = 0; c < stored; ++c) {
        int64_t rest = (int64_t)bytesPerSample * (frameCount - preloadFrames) * (interleaved ? 2 : 1);
        if (rest <= 0)
            continue;
        FILE* handle = std::fopen(physicalPath.text(), "rb");
        if (!handle)
            continue;
        adviseSpigotFile(handle, POSIX_FADV_SEQUENTIAL);
        adviseSpigotFile(handle, POSIX_FADV_WILLNEED);
        const int64_t from = channelOffset[c] + (int64_t)bytesPerSample * preloadFrames * (interleaved ? 2 : 1);
        if (fseeko(handle, (off_t)from, SEEK_SET) == 0) {
            char piece[4096];
            while (rest > 0) {
                size_t got = std::fread(piece, 1, (size_t)std::min<int64_t>(rest, sizeof piece), handle);
                if (got == 0)
                    break;
                rest -= (int64_t)got;
            }
        }
        std::fclose(handle);
    }
}

void SampleFileSpigot::cancelReadAheadJobs()
{
    ThreadPool::removeJobs(&spigotReadAheadJob, this);
}

void SampleFileSpigot::cancelAllReadAheadJobs()
{
    ThreadPool::removeJobs(&spigotReadAheadJob, nullptr);
}
