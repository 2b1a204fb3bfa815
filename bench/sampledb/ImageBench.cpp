// Patch pictures. Targets (Release build): decoding a 4000 x 3000 JPEG under
// 200 ms; reading its credits and size (readPictureInfo) under 20 ms.
#include "Image.h"
#include "SimpleString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A 4000 x 3000 picture with some detail, written once by the system's writer.
const std::string& largeJpeg()
{
    // The lambda runs on the first call, and later calls return the same path, so both benchmarks
    // read one picture that is written once.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brastel-picture-XXXXXX";
        // mkstemp replaces the X's in place, so after this call the pattern holds the real file
        // name used for writing below.
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0)
            std::abort();
        close(fd);
        // Smooth gradients with a fine texture, like a typical patch picture.
        Image picture(3, 4000, 3000);
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x) {
                unsigned char* p = picture.pixels + (static_cast<size_t>(y) * 4000 + x) * 3;
                // The remainder is 0 to 16, so the texture shifts a channel by -8 to 8.
                const int texture = ((x * 7 + y * 13) % 17) - 8;
                // x / 16 reaches 249 at x = 3999, and a texture of 8 would make 257. Without the
                // clamp the cast to a byte would wrap that to 1, a dark speck in a bright area.
                p[0] = static_cast<unsigned char>(std::min(255, std::max(0, x / 16 + texture)));
                p[1] = static_cast<unsigned char>(std::min(255, std::max(0, y / 12 + texture)));
                p[2] = static_cast<unsigned char>(std::min(255, std::max(0, (x + y) / 28 - texture)));
            }
        if (picture.writeMemoryImageToDisk(pattern.c_str()) != 0)
            std::abort();
        std::atexit([] { std::remove(largeJpeg().c_str()); });
        return pattern;
    }();
    return path;
}

void BM_Image_Decode4000x3000_target_under_200ms(benchmark::State& state)
{
    // Fetched before the loop so that making the picture is not timed.
    const std::string& path = largeJpeg();
    for (auto _ : state) {
        // The picture is also destroyed inside the loop, so freeing its pixels counts towards the
        // decode time.
        Image picture(path.c_str());
        benchmark::DoNotOptimize(picture.pixels);
    }
    state.SetLabel("target: under 200 ms per decode");
}
BENCHMARK(BM_Image_Decode4000x3000_target_under_200ms)->Unit(benchmark::kMillisecond);

void BM_Image_ReadPictureInfo4000x3000_target_under_20ms(benchmark::State& state)
{
    const SimpleString path(largeJpeg().c_str());
    for (auto _ : state) {
        uint32_t width = 0;
        // Only the width is asked for here; the other outputs are passed as null.
        Image::readPictureInfo(path, nullptr, nullptr, &width, nullptr);
        benchmark::DoNotOptimize(width);
    }
    state.SetLabel("target: under 20 ms per call");
}
BENCHMARK(BM_Image_ReadPictureInfo4000x3000_target_under_20ms)->Unit(benchmark::kMillisecond);

} // namespace
