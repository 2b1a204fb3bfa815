// ".tun" tuning files of the part engine's "Tuning File" presets.
#include "FuzzSupport.h"
#include "TuningTable.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = brastel::fuzz::inputFile(data, size, ".tun");
    TuningTable table;
    table.setEqualTemperament();
    table.readTuningFile(path);
    // Whatever the file says, every note keeps a finite frequency.
    for (float f : table.frequency)
        if (!std::isfinite(f))
            std::abort();
    return 0;
}
