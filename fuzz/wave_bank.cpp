// SoundFont 2 bank files: the input is loaded as a wave bank (its waves on
// region taps), then every instrument is asked for the waves of a few keys.
#include "FuzzSupport.h"
#include "WaveBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = brastel::fuzz::inputFile(data, size, ".sf2");
    WaveBank bank;
    bank.loadBank(path, 0);
    char name[20];
    for (int i = 0; i < bank.instrumentCount(); ++i) {
        bank.instrumentName(i, name);
        for (unsigned key : {0u, 60u, 127u}) {
            WaveHeader* wave = nullptr;
            WaveHeader* partner = nullptr;
            if (bank.findWavePair(i, key, 100, &wave, &partner) && wave)
                if (SampleFileSpigot* tap = bank.tapOfWave(wave))
                    tap->getFrameCount();
        }
    }
    return 0;
}
