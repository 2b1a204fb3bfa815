// A recording as a loop suite holds it: a file named "audio" whose kind is
// known by its content, read whole into memory, prepared, exported and grown.
#include "FuzzSupport.h"
#include "MemoryAudioFile.h"

#include <memory>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        std::string f = brastel::fuzz::sandbox() + "/recording";
        mkdir(f.c_str(), 0700);
        return f;
    }();
    const std::string path = folder + "/audio";
    if (!brastel::fuzz::writeInputTo(path, data, size))
        return 0;
    int error = 0;
    MemoryAudioFile file(SimpleString(path.c_str()), "audio", 0, &error);
    if (error != 0 || file.frameCount <= 0)
        return 0;
    // A frame count beyond what the input could hold would allocate for nothing.
    if ((size_t)file.frameCount > size * 8 + 64)
        return 0;
    for (int c = 0; c <= file.channelCount; ++c)
        file.getChannel(c);
    file.prepareWorkBuffers(0, nullptr);
    float* frames = nullptr;
    file.getChannelFrames(0, &frames);
    std::unique_ptr<MemoryAudioFile> part(
        file.exportRange((folder + "/part.aif").c_str(), "part", file.frameCount / 2, file.frameCount, 1));
    if (part)
        part->getChannel(0);
    const float silence[4] = {};
    const float* source[1] = {silence};
    file.appendFrames(source, 1, 4);
    file.unload();
    return 0;
}
