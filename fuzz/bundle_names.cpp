// A waveform bundle file ("wfb") from outside: any bytes, read for the names of its
// waveforms as the waveform-bundle pane reads them to tell which went missing. No
// more names than a bundle has places, each a text of its own.
#include "FuzzSupport.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "WaveformBundlePresetsPane.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StringList names;
    const char* path = brastel::fuzz::inputFile(data, size, ".wfb");
    WaveformBundlePresetsPane::readBundleNames(path, names);
    if (names.count() > SynthEngine::kWaveformPlaces)
        std::abort();
    for (int i = 0; i < names.count(); ++i)
        if (!names.textAt(i))
            std::abort();
    return 0;
}
