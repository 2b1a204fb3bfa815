// A "DrawbarPresets.dat" from outside: any bytes, read as the tonewheel pane reads
// its registration file. Every setting stays within 0 .. 8 whatever the bytes, no
// more lines are taken than there are registrations, and a registration beyond the
// lines read keeps what it held.
#include "FuzzSupport.h"
#include "TonewheelPane.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int kCount = TonewheelPane::kIconCount;
    DrawbarRegistration registrations[kCount];
    for (int k = 0; k < kCount; ++k)
        for (int b = 0; b < 9; ++b)
            registrations[k].bars[b] = (k + b) % 9;
    const int lines = parseDrawbarRegistrations(reinterpret_cast<const char*>(data), size, registrations, kCount);
    if (lines < 0 || lines > kCount)
        std::abort();
    for (int k = 0; k < kCount; ++k)
        for (int b = 0; b < 9; ++b) {
            const int v = registrations[k].bars[b];
            if (v < 0 || v > 8 || (k >= lines && v != (k + b) % 9))
                std::abort();
        }
    return 0;
}
