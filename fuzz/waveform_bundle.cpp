// ".mrvwf" waveform bundles: a bundle file of any length or content, loose
// and as the source of an oscillator's morph. Inputs whose first byte is odd
// are repeated into a file around the bundle size (a byte short, exact, or
// longer), so that small inputs reach the frames.
#include "FileReader.h"
#include "FuzzSupport.h"
#include "TableWaveform.h"
#include "WavetableOscillator.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TableWaveform bundle;
    static WavetableOscillator oscillator;
    const char* path = nullptr;
    if (size >= 2 && (data[0] & 1)) {
        static const long sizes[4] = {TableWaveform::kBundleBytes - 1, TableWaveform::kBundleBytes,
                                      TableWaveform::kBundleBytes + 1, TableWaveform::kBundleBytes + 4096};
        std::string content(static_cast<size_t>(sizes[data[1] & 3]), '\0');
        if (size > 2) // two bytes alone: a silent bundle
            for (size_t i = 0; i < content.size(); ++i)
                content[i] = static_cast<char>(data[2 + i % (size - 2)]);
        static const std::string file = brastel::fuzz::sandbox() + "/tiled.mrvwf";
        if (!brastel::fuzz::writeInputTo(file, reinterpret_cast<const uint8_t*>(content.data()), content.size()))
            return 0;
        path = file.c_str();
    } else {
        path = brastel::fuzz::inputFile(data, size, ".mrvwf");
    }
    FileReader reader(path);
    const int ok = bundle.readFrames(reader);
    if (ok != (bundle.frameCount == TableWaveform::kMaxFrames ? 1 : 0) || bundle.frameCount > 64)
        std::abort();
    if (!ok)
        return 0;
    bundle.setName("fuzz");
    WaveformBundleList list;
    list.count = 1;
    list.items[0] = &bundle;
    bundle.setPhaseOffset(static_cast<int>(size % 4096));
    oscillator.start(4, &list, 0, 200.0f + static_cast<float>(size % 20000), 44100.0f, 0.0f, 0.0f, 0.05f);
    float left[128], right[128];
    oscillator.render(left, right, 128, 0, nullptr, 0.5f, 0.3f, 0.6f);
    oscillator.render(left, right, 128, 0, nullptr, 1.0f, 1.0f, 0.0f);
    return 0;
}
