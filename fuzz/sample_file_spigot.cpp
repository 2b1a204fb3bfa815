// Sample files read as the voices read them: a WAV or an AIFF (the first
// byte chooses) opened into a tap, streamed with a short preload (the head
// decoded at the open, the rest loaded when a reader attaches, synchronously
// here) or whole with its reversed copy; then frames asked for across the
// head, the streamed part and past the end, every frame handed out read, and
// blocks rendered by a reader at a pitch the input gives.
// First byte: bit 0 AIFF, bits 1-2 the preload minimum, bit 3 a whole tap
// with the reversed copy, bits 4-7 the reader's pitch.
#include "FuzzSupport.h"

#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"

#include <cmath>

// Each input allocates and frees a head of at least half a second: with
// AddressSanitizer's default quarantine every one of them lands on fresh
// pages. 16 MiB still holds what one input frees.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace {

float sum(const float* frames, int32_t count)
{
    float total = 0.0f;
    for (int32_t i = 0; frames != nullptr && i < count; ++i)
        total += frames[i];
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool synchronous = [] {
        SampleFileSpigot::setSynchronousStreaming(true);
        return true;
    }();
    (void)synchronous;
    const int flags = data[0];
    static const int32_t preloads[4] = {12, 120, 1200, 50000};
    const char* path = brastel::fuzz::inputFile(data + 1, size - 1, (flags & 1) ? ".aif" : ".wav");
    int error = 0;
    SampleFile* file = openSampleFile(path, &error);
    if (file == nullptr)
        return 0;
    SampleFileSpigot tap;
    const int mode = (flags & 8) ? kSpigotWholeWithReversed : kSpigotStreamed;
    if (tap.openFile(file, mode, preloads[(flags >> 1) & 3], 60, 440.0f, 1.0f, 0.5f, nullptr) != 0)
        return 0;
    SpigotReader reader;
    const float pitch = 110.0f * float(1 + (flags >> 4));
    volatile float heard = 0.0f;
    if (reader.attach(&tap, 2, 0, 0, pitch, 44100.0f) == 1) {
        const int32_t frames = tap.getFrameCount();
        for (int32_t at : {0, tap.preloadFrames - 1, tap.preloadFrames, frames / 2, frames - 1, frames, frames + 7}) {
            const float* left = nullptr;
            const float* right = nullptr;
            const int32_t n = tap.getFrameData(&reader, at, &left, &right);
            if (n > 0)
                heard = heard + sum(left, n) + sum(right, n);
        }
        float outLeft[SpigotReader::kBlockFrames];
        float outRight[SpigotReader::kBlockFrames];
        for (int block = 0; block < 8; ++block)
            if (reader.render(outLeft, outRight, SpigotReader::kBlockFrames, 0, nullptr, 1.0f, 1.0f, 0) == 1)
                break;
        reader.detach();
    }
    tap.close();
    return 0;
}
