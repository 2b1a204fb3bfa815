// The effect framework's frame-by-frame WAV reader: the chunk walk, seeking
// and reading every frame.
#include "FuzzSupport.h"
#include "WavFile.h"

#include <climits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WavFile wav;
    if (wav.openForReading(brastel::fuzz::inputFile(data, size, ".wav")) != 0)
        return 0;
    std::vector<unsigned char> frames(size_t(wav.channels * wav.bytesPerSample) * 64);
    while (wav.readFrames(frames.data(), 64) == 1) {
    }
    wav.seekFrame(wav.frameCount / 2);
    wav.readFrames(frames.data(), 1);
    wav.seekFrame(INT32_MAX);
    wav.readFrames(frames.data(), 1);
    wav.close();
    return 0;
}
