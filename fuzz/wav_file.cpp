// WAV sample files: the header, every frame, and the copies written from them.
#include "SampleFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brastel::fuzz::exerciseSampleFile(data, size, ".wav");
    return 0;
}
