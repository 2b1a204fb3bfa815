#pragma once
// The body shared by the sample file targets: open the input as a file of the
// kind its extension names, read every frame, and write the copies.
#include "FuzzSupport.h"
#include "SampleFile.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace brastel::fuzz {

inline void exerciseSampleFile(const uint8_t* data, size_t size, const char* extension)
{
    const char* path = inputFile(data, size, extension);
    int error = 0;
    std::unique_ptr<SampleFile> file(openSampleFile(path, &error));
    if (!file)
        return;
    // A frame count that asks for more than the input could ever hold is itself a finding:
    // the whole-file read below would allocate for it. A few hundred bytes of
    // constant FLAC blocks can stand for millions of frames, though, and
    // decoding all of them takes seconds per input while finding nothing that
    // the first quarter million does not: the reads stop there.
    const int32_t frames = file->frameCount;
    const int32_t read = std::min<int32_t>(frames, 1 << 18);
    std::vector<float> left(size_t(read > 0 ? read : 0) + 1), right(left.size());
    float* destinations[2] = {left.data(), right.data()};
    int32_t count = read;
    file->readFrames(file->channelCount, destinations, &count, 0, -1, 0.0f, 0, nullptr);
    count = read;
    file->readFrames(2, nullptr, &count, read / 2, -1, 0.0f, 0, nullptr);
    file->releaseFullData();

    std::vector<unsigned char> raw(64 * 8);
    int32_t rawFrames = 64;
    file->readRawFrames(0, raw.data(), &rawFrames);

    // Writing such a file out (and a FLAC of it) would take as long again.
    if (frames > (1 << 16))
        return;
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
