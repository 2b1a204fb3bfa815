// Sample files read as the voices read them: a WAV or an AIFF (the first
// byte chooses) opened into a tap, streamed with a short preload (the head
// decoded at the open, the rest loaded when a reader attaches, synchronously
// here) or whole with its reversed copy; then frames asked for across the
// head, the streamed part and past the end, every frame handed out read, and
// blocks rendered by a reader at a pitch the input gives.
// First byte: bit 0 AIFF, bits 1-2 the preload minimum, bit 3 a whole tap
// with the reversed copy, bits 4-7 the reader's pitch.
#include "SampleFileFuzzing.h"
#include "SampleFileSpigot.h"
#include "SpigotReader.h"

#include <sanitizer/asan_interface.h>

namespace {

// Every frame handed out must be readable: a range that reaches into a red
// zone or freed memory is reported as a read of its first bad byte would be,
// and its ends are read (a wild pointer faults). Checking the range at once
// costs a fraction of reading it frame by frame.
void readAll(const float* frames, int32_t count)
{
    if (frames == nullptr || count <= 0)
        return;
    volatile float ends = frames[0] + frames[count - 1];
    (void)ends;
    void* range = const_cast<float*>(frames);
    if (const void* bad = __asan_region_is_poisoned(range, size_t(count) * sizeof(float))) {
        volatile char first = *static_cast<const volatile char*>(bad);
        (void)first;
    }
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
    const char* path = brastel::fuzz::shallowInputFile(data + 1, size - 1, (flags & 1) ? ".aif" : ".wav");
    int error = 0;
    SampleFile* file = openSampleFile(path, &error);
    if (file == nullptr)
        return 0;
    // A whole or streamed tap loads every frame, and a few hundred bytes of
    // constant FLAC blocks can stand for millions of them (seconds per input,
    // finding nothing their first blocks do not).
    if (file->frameCount > brastel::fuzz::kFrameBudget) {
        delete file;
        return 0;
    }
    SampleFileSpigot tap;
    const int mode = (flags & 8) ? kSpigotWholeWithReversed : kSpigotStreamed;
    if (tap.openFile(file, mode, preloads[(flags >> 1) & 3], 60, 440.0f, 1.0f, 0.5f, nullptr) != 0)
        return 0;
    SpigotReader reader;
    const float pitch = 110.0f * float(1 + (flags >> 4));
    if (reader.attach(&tap, 2, 0, 0, pitch, 44100.0f) == 1) {
        const int32_t frames = tap.getFrameCount();
        for (int32_t at : {0, tap.preloadFrames - 1, tap.preloadFrames, frames / 2, frames - 1, frames, frames + 7}) {
            const float* left = nullptr;
            const float* right = nullptr;
            const int32_t n = tap.getFrameData(&reader, at, &left, &right);
            if (n > 0) {
                readAll(left, n);
                readAll(right, n);
            }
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
