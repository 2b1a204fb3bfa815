#pragma once
// The body shared by the sample file targets: open the input as a file of the
// kind its extension names, read every frame, and write the copies.
#include "FuzzSupport.h"
#include "SampleFile.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Every input is opened, read and copied several times over, each time
// freeing what the last one allocated: with AddressSanitizer's default
// quarantine (256 MiB) every allocation lands on fresh pages, and faulting
// them in took about half of each input's time. 16 MiB still holds all that
// one input frees, so a use after free within an input is still caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace brastel::fuzz {

// The frames read from one input (see exerciseSampleFile).
constexpr int32_t kFrameBudget = 1 << 16;

// A destination for `frames` frames (and one more) of one channel: one
// buffer for the whole run, made inaccessible past those frames, so that a
// reader writing past its count is caught as in a buffer of that size. (A
// fresh half-megabyte buffer per input, zeroed, cost as much as the reading.)
inline float* readDestination(int channel, int32_t frames)
{
    static std::vector<float> buffers[2] = {std::vector<float>(size_t(kFrameBudget) + 1),
                                            std::vector<float>(size_t(kFrameBudget) + 1)};
    std::vector<float>& buffer = buffers[channel];
    const size_t open = size_t(frames > 0 ? frames : 0) + 1;
    ASAN_UNPOISON_MEMORY_REGION(buffer.data(), buffer.size() * sizeof(float));
    ASAN_POISON_MEMORY_REGION(buffer.data() + open, (buffer.size() - open) * sizeof(float));
    return buffer.data();
}

inline void exerciseSampleFile(const uint8_t* data, size_t size, const char* extension)
{
    const char* path = inputFile(data, size, extension);
    int error = 0;
    std::unique_ptr<SampleFile> file(openSampleFile(path, &error));
    if (!file)
        return;
    // A few hundred bytes of constant FLAC blocks can stand for millions of
    // frames, and decoding all of them takes seconds per input while finding
    // nothing that the first blocks do not: the reads stop at kFrameBudget, and
    // the whole-file read and the copies, which must take every frame, are made
    // only of files within it (every AIFF and WAV input is: their frames are
    // bound by the input's bytes).
    const int32_t frames = file->frameCount;
    const int32_t read = std::min<int32_t>(frames, kFrameBudget);
    float* destinations[2] = {readDestination(0, read), readDestination(1, read)};
    int32_t count = read;
    file->readFrames(file->channelCount, destinations, &count, 0, -1, 0.0f, 0, nullptr);

    std::vector<unsigned char> raw(64 * 8);
    int32_t rawFrames = 64;
    file->readRawFrames(0, raw.data(), &rawFrames);

    if (frames > kFrameBudget)
        return;
    count = read;
    file->readFrames(2, nullptr, &count, read / 2, -1, 0.0f, 0, nullptr);
    file->releaseFullData();
    std::string copy = sandbox() + "/tmp/copy" + extension;
    for (int depth : {0, 4}) {
        if (file->writeCopy(copy.c_str(), depth)) {
            std::unique_ptr<SampleFile> again(openSampleFile(copy.c_str(), &error));
        }
    }
    std::string flac = sandbox() + "/tmp/copy.flc";
    if (file->writeFlacCopy(flac.c_str())) {
        std::unique_ptr<SampleFile> again(openSampleFile(flac.c_str(), &error));
    }
}

} // namespace brastel::fuzz
