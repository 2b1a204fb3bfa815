/*
 * Keeps one audio file's properties and, on demand, its samples as float channels. The
 * constructors read properties alone; getChannel, ensureLoaded and lockMemory bring in the samples
 * through loadLocked under the mutex, and unload drops them but keeps the counts, so they can be
 * loaded again. The atomic loaded is set after the buffers are filled and cleared before they are
 * freed, so loadedChannel can test it without the mutex. A second set of work buffers can stand in
 * for the samples once workState is 2. The functions at the end open a file for a loop or from the
 * bundle's resources.
 */
#include "MemoryAudioFile.h"

#include "AiffSampleFile.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Loop.h"
#include "MemoryUtilities.h"
#include "PathTexts.h"
#include "SampleFile.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

// Frames read per pass when converting a file with more than two channels.
constexpr int kRawChunkFrames = 16384;

// A zeroed block of size bytes at a page boundary inside a larger
// allocation (*raw, for freeing). The pages are written before anything
// locks them: locking pages that were never written first maps and then
// copies every one of them, many times slower on some hosts.
float* allocateZeroedPages(std::size_t size, void** raw)
{
    const std::size_t page = pageSize();
    *raw = std::malloc(page + size);
    if (!*raw)
        return nullptr;
    // Rounds up to the next page boundary, at most page - 1 bytes on, which the extra page allows
    // for. With 4096-byte pages, a block at 10000 gives (10000 + 4095) / 4096 = 3, so the data
    // starts at 12288.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(*raw);
    float* data = reinterpret_cast<float*>((start + page - 1) / page * page);
    // Large recordings fill faster in huge pages where the system offers them.
    if (size >= (std::size_t)1 << 21)
        madvise(data, size, MADV_HUGEPAGE);
    // The huge-page advice has to come before this, because the memset is what first touches the
    // pages.
    std::memset(data, 0, size);
    return data;
}

// Writes float channels as a 16-bit AIFF file at path; false on failure.
bool writeAiff(const char* path, float** channels, int channelCount, int frames, float rate)
{
    AiffSampleFile writer(path);
    return writer.writePcm16File(channels, channelCount, frames, rate) != 0;
}

} // namespace

MemoryAudioFile::MemoryAudioFile(const SimpleString& filePath, const char* fileName, int option, int* error)
    : name(SimpleString::reserve256)
{
    readerOption = option;
    name.assign(fileName ? fileName : "");
    // The 0 leaves the samples on disk. After a failure the object still exists, with frameCount 0
    // and the code in *error.
    load(filePath.text(), 0, error);
}

MemoryAudioFile::MemoryAudioFile(const char* filePath, const char* fileName)
    : name(SimpleString::reserve256)
{
    name.assign(fileName ? fileName : "");
    // No error is reported here; a file that could not be opened shows as frameCount 0.
    load(filePath ? filePath : "", 0, nullptr);
}

MemoryAudioFile::~MemoryAudioFile()
{
    unload();
}

void MemoryAudioFile::setPath(const char* text)
{
    if (!text)
        text = "";
    // Compares addresses, not texts: loadLocked passes path itself to load, and strncpy must not
    // copy a buffer onto itself.
    if (text == path)
        return;
    std::strncpy(path, text, kPathCapacity - 1);
    // strncpy writes no terminator when the text fills the buffer; a longer path is cut off here.
    path[kPathCapacity - 1] = 0;
}

// Does not take the mutex, since loadLocked calls it with the mutex held and std::mutex cannot be
// locked twice by one thread.
int MemoryAudioFile::load(const char* newPath, int withSamples, int* errorOut)
{
    setPath(newPath);
    if (channels) {
        // Re-reading a loaded file: the old buffers no longer match.
        loaded.store(0, std::memory_order_release);
        // Must run before the counts are zeroed below, because freeChannels works out the size to
        // unlock from frameCount and channelCount.
        freeChannels();
        releaseWorkBuffers();
        memoryLocked = 0;
    }
    frameCount = 0;
    channelCount = 0;
    workState = 0;
    fileKind = 0;
    int error = 0;
    SampleFile* reader = nullptr;
    if (!pathExists(path)) {
        error = kSampleFileNotFound;
    } else {
        reader = openSampleFileAnyRate(path, &error);
        if (!reader && error == 0)
            error = kSampleFileNotSampleFile; // no reader knows the file
    }
    if (reader && error == 0)
        fileKind = reader->fileType;
    if (errorOut)
        *errorOut = error;
    if (!reader || error != 0) {
        delete reader;
        return error;
    }
    sampleRate = reader->sampleRate;
    channelCount = reader->channelCount;
    frameCount = reader->frameCount;
    loopMode = reader->loopMode;
    loopStart = reader->loopStart;
    loopEnd = reader->loopEnd;
    // A readable file without frames counts as an error. With both counts at 0, loadLocked does
    // not try it again.
    if (frameCount <= 0 || channelCount <= 0) {
        frameCount = 0;
        channelCount = 0;
        if (errorOut)
            *errorOut = kNoFramesError;
        delete reader;
        return kNoFramesError;
    }
    if (sampleRate == 0.0f)
        sampleRate = 44100.0f;
    // When the buffers cannot be allocated, load still returns 0 but loaded stays 0, so a caller
    // that needs samples has to test for them.
    if (withSamples && allocateChannels()) {
        // The reader's own count is needed to step through interleaved frames; allocateChannels
        // may have lowered channelCount to kMaxChannels.
        const int sourceChannels = reader->channelCount;
        if (sourceChannels <= 2) {
            int32_t count = frameCount;
            reader->readFrames(sourceChannels, channels, &count, 0, -1, 0.0f, 0, nullptr);
        } else {
            // The shared converter fills two channels; wider files convert here.
            const int frameBytes = sourceChannels * reader->bytesPerSample;
            // For six channels of 3 bytes, a frame is 18 bytes and the buffer 294912 bytes.
            std::vector<unsigned char> raw((size_t)frameBytes * kRawChunkFrames);
            int position = 0;
            while (position < frameCount) {
                // The last pass takes what is left: 40000 frames are read as 16384, 16384 and
                // 7232.
                int32_t frames = std::min(kRawChunkFrames, frameCount - position);
                if (reader->readRawFrames(position, raw.data(), &frames) != 0 || frames <= 0)
                    break;
                const int before = position;
                convertFrames(raw.data(), frames * frameBytes, reader->bytesPerSample, sourceChannels, &position,
                              reader->littleEndian);
                // convertFrames returns without moving position when it can convert nothing; this
                // keeps the loop from running forever.
                if (position == before)
                    break;
            }
            // Frames the file could not deliver stay silent (the buffers are zeroed).
        }
        // The buffers are locked once they hold the samples.
        lockBuffers();
        // The buffers are put up for locking on each load with samples, but memoryLocked is set
        // only when a lock was asked for.
        if (lockRequested)
            memoryLocked = 1;
        // Comes last, with release order, so a thread that sees 1 through an acquire load also
        // sees the channel pointers and samples.
        loaded.store(1, std::memory_order_release);
    }
    delete reader;
    return 0;
}

bool MemoryAudioFile::allocateChannels()
{
    if (channels)
        return true;
    if (channelCount <= 0 || frameCount <= 0)
        return false;
    // rawBlocks has room for kMaxChannels, so the count is limited before anything is indexed by
    // it.
    channelCount = std::min(channelCount, kMaxChannels);
    channels = static_cast<float**>(std::calloc((size_t)channelCount, sizeof(float*)));
    if (!channels) {
        setOutOfMemoryFlag(1);
        return false;
    }
    const size_t bytes = (size_t)frameCount * sizeof(float);
    for (int c = 0; c < channelCount; ++c) {
        channels[c] = allocateZeroedPages(bytes, &rawBlocks[c]);
        if (!channels[c]) {
            setOutOfMemoryFlag(1);
            // Also frees the channels allocated before the failing one; calloc left the later
            // pointers null, so they are passed over.
            freeChannels();
            return false;
        }
    }
    return true;
}

void MemoryAudioFile::freeChannels()
{
    if (channels) {
        for (int c = 0; c < kMaxChannels; ++c) {
            // Unlocks whatever memoryLocked says, because load locks the buffers without a request
            // too.
            if (rawBlocks[c] && channels && c < channelCount && channels[c])
                unlockSampleMemory(channels[c], (long long)frameCount * (long long)sizeof(float));
        }
    }
    for (int c = 0; c < kMaxChannels; ++c) {
        // The channel pointers are rounded up inside these blocks, so free has to be given the raw
        // addresses.
        std::free(rawBlocks[c]);
        rawBlocks[c] = nullptr;
    }
    std::free(channels);
    channels = nullptr;
}

void MemoryAudioFile::lockBuffers()
{
    for (int c = 0; channels && c < channelCount; ++c)
        lockSampleMemory(channels[c], (long long)frameCount * (long long)sizeof(float));
}

// Differs from lockBuffers in recording the lock in memoryLocked, which unlockMemory and
// appendFrames look at.
void MemoryAudioFile::lockChannels()
{
    if (!channels)
        return;
    for (int c = 0; c < channelCount; ++c)
        lockSampleMemory(channels[c], (long long)frameCount * (long long)sizeof(float));
    memoryLocked = 1;
}

// The caller holds the mutex, which is why a relaxed read of loaded is enough. A file whose
// properties could not be read has frameCount 0 and is not tried again.
void MemoryAudioFile::loadLocked()
{
    if (!loaded.load(std::memory_order_relaxed) && frameCount > 0)
        load(path, 1, nullptr);
}

void MemoryAudioFile::ensureLoaded()
{
    // Once per channel, as every channel getter would; a file without
    // channels never loads.
    for (int c = 0; c < channelCount; ++c) {
        std::lock_guard<std::mutex> lock(mutex);
        loadLocked();
    }
}

// May read the whole file while the caller waits. The pointer holds until the next unload, reload
// or appendFrames.
float* MemoryAudioFile::getChannel(int index)
{
    std::lock_guard<std::mutex> lock(mutex);
    loadLocked();
    if (!loaded.load(std::memory_order_relaxed) || index < 0 || index >= channelCount || !channels)
        return nullptr;
    return channels[index];
}

const float* MemoryAudioFile::loadedChannel(int index) const
{
    // The acquire pairs with the release store in load. This never loads and never waits for the
    // mutex, so a file not yet in memory gives null.
    if (!loaded.load(std::memory_order_acquire) || index < 0 || index >= channelCount)
        return nullptr;
    return channels[index];
}

int MemoryAudioFile::getChannelFrames(int index, float** out)
{
    // In state 2 the work buffer takes the place of the samples, and the length returned is its
    // capacity in frames, not frameCount.
    if (loaded.load(std::memory_order_acquire) && index >= 0 && index < channelCount && index < kMaxChannels &&
        work[index] && workState == 2) {
        *out = static_cast<float*>(work[index]->data);
        return workCapacity[index];
    }
    float* buffer = getChannel(index);
    *out = buffer;
    return buffer ? frameCount : 0;
}

void MemoryAudioFile::releaseWorkBuffers()
{
    // Covers kMaxChannels and not channelCount, so it also works after the counts have changed.
    for (int c = 0; c < kMaxChannels; ++c) {
        for (PageAlignedBuffer** slot : {&work[c], &previousWork[c]}) {
            if (*slot) {
                PageAlignedBuffer::release(*slot);
                delete *slot;
                *slot = nullptr;
            }
        }
        workCapacity[c] = 0;
    }
}

int MemoryAudioFile::unload()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared before the buffers go, so a later loadedChannel call gets null and not a freed
    // address. frameCount, channelCount and lockRequested stay, ready for the next load.
    loaded.store(0, std::memory_order_release);
    freeChannels();
    memoryLocked = 0;
    releaseWorkBuffers();
    return 1;
}

void MemoryAudioFile::requestMemoryLock()
{
    // Loads nothing by itself: for an unloaded file the request is remembered, and the next load
    // marks the memory as locked.
    lockRequested = 1;
    if (isLoaded() && !memoryLocked)
        lockChannels();
}

void MemoryAudioFile::lockMemory()
{
    // Without an earlier requestMemoryLock this does nothing; with one, it loads the samples if
    // needed and locks them.
    if (lockRequested && !memoryLocked) {
        std::lock_guard<std::mutex> lock(mutex);
        loadLocked();
        if (channels)
            lockChannels();
    }
}

void MemoryAudioFile::unlockMemory()
{
    if (memoryLocked && channels) {
        for (int c = 0; c < channelCount; ++c)
            unlockSampleMemory(channels[c], (long long)frameCount * (long long)sizeof(float));
    }
    // lockRequested stays set, so a later lockMemory or load locks the buffers again.
    memoryLocked = 0;
}

int MemoryAudioFile::prepareWorkBuffers(int minimumFrames, float** out)
{
    // Room for twice the recording, or more if asked: 1000 frames give 2000 for a minimum of 1500
    // and 3000 for a minimum of 3000.
    int capacity = frameCount * 2;
    if (minimumFrames != 0 && minimumFrames > capacity)
        capacity = minimumFrames;
    const int count = std::min(channelCount, kMaxChannels);
    for (int c = 0; c < count; ++c) {
        // A buffer that is large enough is kept with its contents.
        if (!work[c] || workCapacity[c] < capacity) {
            if (previousWork[c]) {
                PageAlignedBuffer::release(previousWork[c]);
                delete previousWork[c];
            }
            // The replaced buffer is kept for one more round, so a pointer handed out earlier
            // stays valid until this channel's buffer is replaced again.
            previousWork[c] = work[c];
            work[c] = new PageAlignedBuffer;
            PageAlignedBuffer::allocate(work[c], capacity * (int32_t)sizeof(float), 0);
            // A failed allocation leaves capacity 0, so the next call tries again. The method
            // still returns the capacity it aimed for, so callers have to test out[c] for null.
            workCapacity[c] = work[c]->data ? capacity : 0;
            // A new buffer holds no result yet, so getChannelFrames goes back to the loaded
            // samples.
            workState = 0;
        }
        if (out)
            out[c] = static_cast<float*>(work[c]->data);
    }
    return capacity;
}

void MemoryAudioFile::copyWorkBuffersFrom(const MemoryAudioFile& other)
{
    // Work buffers are taken over only in state 2, the state in which getChannelFrames hands them
    // out.
    if (other.workState != 2)
        return;
    workState = other.workState;
    for (int c = 0; c < kMaxChannels; ++c) {
        workCapacity[c] = other.workCapacity[c];
        if (!other.work[c] || !other.work[c]->data)
            continue;
        if (previousWork[c]) {
            PageAlignedBuffer::release(previousWork[c]);
            delete previousWork[c];
        }
        previousWork[c] = work[c];
        work[c] = new PageAlignedBuffer;
        // Makes a copy of its own, so each object can release its buffers independently.
        PageAlignedBuffer::allocate(work[c], other.work[c]->size, 0);
        if (work[c]->data)
            std::memcpy(work[c]->data, other.work[c]->data, (size_t)other.work[c]->size);
        else
            workCapacity[c] = 0;
    }
}

int64_t MemoryAudioFile::getMemorySize() const
{
    // Without loaded samples the answer is 0, whatever work buffers exist. Buffers in previousWork
    // are not counted.
    if (!channels)
        return 0;
    int64_t bytes = (int64_t)channelCount * frameCount * (int64_t)sizeof(float);
    for (int c = 0; c < kMaxChannels; ++c)
        if (work[c] && work[c]->data)
            bytes += work[c]->size;
    return bytes;
}

int MemoryAudioFile::appendFrames(const float* const* source, int sourceChannels, int frames)
{
    if (!source || sourceChannels < 1 || frames < 0)
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    loadLocked();
    if (!loaded.load(std::memory_order_relaxed) || !channels)
        return 0;
    // Keeps the byte size of a channel within 32 bits: at 4 bytes a sample, the total may reach
    // 536870911 frames. The sum is made in 64 bits so that it cannot overflow first.
    if ((int64_t)frameCount + frames > INT32_MAX / (int64_t)sizeof(float))
        return 0;
    const int total = frameCount + frames;
    // The new buffers and the new file are made first: when either fails, the
    // memory and the file stay as they were.
    float* grown[kMaxChannels] = {};
    void* grownRaw[kMaxChannels] = {};
    bool ok = true;
    for (int c = 0; c < channelCount && ok; ++c) {
        grown[c] = allocateZeroedPages((size_t)total * sizeof(float), &grownRaw[c]);
        if (!grown[c]) {
            setOutOfMemoryFlag(1);
            ok = false;
            break;
        }
        std::memcpy(grown[c], channels[c], (size_t)frameCount * sizeof(float));
        // A channel the source lacks is filled from its channel 0, so a mono source goes to both
        // sides of a stereo recording. Extra source channels are ignored, and a null channel adds
        // silence.
        const float* from = source[c < sourceChannels ? c : 0];
        if (from)
            std::memcpy(grown[c] + frameCount, from, (size_t)frames * sizeof(float));
        else
            std::memset(grown[c] + frameCount, 0, (size_t)frames * sizeof(float));
    }
    if (ok) {
        // A new file replaces the old one in one step: the path may be a link
        // file or a symbolic link to the user's own recording, which must
        // never be written through.
        SimpleString temporary(path);
        temporary.append(".appending");
        ok = writeAiff(temporary.text(), grown, channelCount, total, sampleRate) &&
             commitFileReplacement(temporary, path);
        if (!ok)
            deleteFile(temporary.text());
    }
    if (!ok) {
        // Covers the unused entries as well, since free accepts null.
        for (int c = 0; c < kMaxChannels; ++c)
            std::free(grownRaw[c]);
        return 0;
    }
    if (memoryLocked)
        unlockMemory();
    for (int c = 0; c < channelCount; ++c) {
        // Needed even after unlockMemory was skipped, because load locks without setting
        // memoryLocked. frameCount must still be the old length here, so it changes after this
        // loop.
        unlockSampleMemory(channels[c], (long long)frameCount * (long long)sizeof(float));
        std::free(rawBlocks[c]);
        rawBlocks[c] = grownRaw[c];
        channels[c] = grown[c];
    }
    frameCount = total;
    // The replacement is written as AIFF whatever kind the file was before.
    fileKind = kSampleFileKindAiff;
    // The longer recording is locked from now on, even if no lock had been asked for. lockChannels
    // is used because lockMemory would take the mutex already held here.
    lockRequested = 1;
    lockChannels();
    return 1;
}

MemoryAudioFile* MemoryAudioFile::exportRange(const char* destination, const char* newName, int first, int end,
                                              int stereo)
{
    // end is the frame after the last one, so 0 to 100 exports 100 frames; an empty range is
    // refused.
    if (!destination || first < 0 || first >= end || end > frameCount || first >= frameCount)
        return nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    loadLocked();
    if (!loaded.load(std::memory_order_relaxed) || !channels)
        return nullptr;
    // Both entries start on channel 0, so a mono recording exported with stereo set gets two equal
    // channels. Channels past the second are not exported.
    float* out[2] = {channels[0] + first, channels[0] + first};
    int outChannels = 1;
    if (channelCount >= 2) {
        out[1] = channels[1] + first;
        outChannels = 2;
    } else if (stereo) {
        outChannels = 2;
    }
    if (!writeAiff(destination, out, outChannels, end - first, sampleRate))
        return nullptr;
    // The caller owns the new object, which has read the file's properties but not its samples.
    return new MemoryAudioFile(destination, newName);
}

int MemoryAudioFile::convertIntegerSamples(const unsigned char* bytes, int byteCount, int bytesPerSample,
                                           int* framePosition, int littleEndian)
{
    // Takes the bytes as interleaved with this object's channelCount. The result is 1 even when
    // nothing was converted; progress shows in *framePosition.
    convertFrames(bytes, byteCount, bytesPerSample, channelCount, framePosition, littleEndian);
    return 1;
}

void MemoryAudioFile::convertFrames(const unsigned char* bytes, int byteCount, int bytesPerSample,
                                    int sourceChannels, int* framePosition, int littleEndian)
{
    if (!bytes || !channels || bytesPerSample < 1 || sourceChannels < 1 || byteCount <= 0)
        return;
    const int frameBytes = bytesPerSample * sourceChannels;
    const int position = *framePosition;
    // *framePosition is left unchanged here, which load takes as the sign to stop.
    if (position < 0 || position >= frameCount)
        return;
    // Never past the buffers' end.
    const int frames = std::min(byteCount / frameBytes, frameCount - position);
    // Channels beyond those allocated are skipped, but they still count in the step from frame to
    // frame.
    const int kept = std::min(sourceChannels, channelCount);
    // The shared converter takes one channel of the interleaved frames at a time.
    for (int c = 0; c < kept; ++c) {
        // Each pass starts c samples into the first frame and steps by sourceChannels, so it picks
        // out channel c alone.
        float* destinations[2] = {channels[c], nullptr};
        SampleFile::convertSamples(bytes + (size_t)c * bytesPerSample, frames, sourceChannels, bytesPerSample,
                                   littleEndian != 0, destinations, position);
    }
    *framePosition = position + frames;
}

int openLoopAudio(Loop* loop, const char* givenPath, const StringList* searchFolders, SimpleString* errorText)
{
    if (!loop || !givenPath)
        return MemoryAudioFile::kMissingFileError;
    SimpleString resolved(givenPath);
    // Only a relative path is searched for. If no folder has it, the path is tried as it was
    // given.
    if (!isAbsolutePath(givenPath) && searchFolders) {
        SimpleString found;
        if (findPathInFolderList(givenPath, 1, *searchFolders, found))
            resolved.assign(found.text());
    }
    if (!pathExists(resolved.text())) {
        if (errorText)
            errorText->appendFormat("Unable to open audio file %s", givenPath);
        return MemoryAudioFile::kMissingFileError;
    }
    int error = 0;
    MemoryAudioFile* audio = new MemoryAudioFile(resolved, nullptr, 0, &error);
    if (error != 0) {
        // The loop has not been touched yet, so after a failure it keeps the audio it had.
        delete audio;
        if (errorText)
            errorText->appendFormat("Unable to open audio file %s", resolved.text());
        return error;
    }
    loop->adoptAudio(audio);
    audio->ensureLoaded();
    // The 0 asks for no minimum, so the work buffers get twice the recording's length.
    audio->prepareWorkBuffers(0, nullptr);
    return 0;
}

MemoryAudioFile* openBundleAudio(const char* fileName, int type)
{
    SimpleString file(fileName ? fileName : "");
    // Any other type leaves the name as given, so it must then carry its own extension.
    if (type == kSampleFileKindAiff)
        file.append(".aif");
    else if (type == kSampleFileKindWav)
        file.append(".wav");
    SimpleString folder;
    bundleResourcesPath(folder);
    SimpleString full;
    setPathByAppending(folder.text(), full, file.text());
    // An object comes back even when the file is missing, with frameCount 0; the caller owns it.
    return new MemoryAudioFile(full.text(), nullptr);
}
