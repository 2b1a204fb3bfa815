#pragma once
// The body shared by the sample file targets: open the input as a file of the
// kind its extension names, read every frame, and write the copies.
#include "FuzzSupport.h"
#include "SampleFile.h"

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
    // the reads below would allocate for it.
    int32_t frames = file->frameCount;
    std::vector<float> left(size_t(frames > 0 ? frames : 0) + 1), right(left.size());
    float* destinations[2] = {left.data(), right.data()};
    int32_t count = frames;
    file->readFrames(file->channelCount, destinations, &count, 0, -1, 0.0f, 0, nullptr);
    count = frames;
    file->readFrames(2, nullptr, &count, frames / 2, -1, 0.0f, 0, nullptr);
    file->releaseFullData();

    std::vector<unsigned char> raw(64 * 8);
    int32_t rawFrames = 64;
    file->readRawFrames(0, raw.data(), &rawFrames);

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
