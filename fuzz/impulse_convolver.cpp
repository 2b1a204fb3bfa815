// Impulse responses handed to the convolver: a WAV of any shape read as the
// modelled units read their impulses and loaded into a convolver running at a
// rate the first byte chooses, so that the impulse is resampled from 44100 Hz
// to that rate (above 48 kHz to half of it, for the half-rate path), then
// blocks of a click processed through it.
// First byte: bits 0-1 the rate; bit 3 lets the impulse reach the longest
// layout (otherwise it is cut to the shortest one, whose loads are quick).
#include "FuzzSupport.h"

#include "ImpulseConvolver.h"
#include "ImpulseFile.h"
#include "SignalBlock.h"
#include "SimpleString.h"

// Every input allocates and frees the impulse's frames and a resampled copy
// of up to half a megabyte: with AddressSanitizer's default quarantine each
// lands on fresh pages. 16 MiB still holds what one input frees.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Below, above and at twice 44100 Hz, and an odd rate of the half-rate path.
    static const float rates[4] = {48000.0f, 22050.0f, 88200.0f, 176400.0f};
    // One convolver per rate for the whole run, as a unit keeps one for its
    // life: configuring one for a new rate costs far more than a load.
    static ImpulseConvolver* convolvers[4] = {};
    ImpulseConvolver*& convolver = convolvers[data[0] & 3];
    if (convolver == nullptr) {
        convolver = new ImpulseConvolver;
        convolver->setup(2, 2, rates[data[0] & 3]);
    }
    ImpulseFileData impulse;
    SimpleString error;
    const int maxFrames = (data[0] & 8) ? ImpulseConvolver::kMaxImpulse : ImpulseConvolver::kLayoutLengths[0];
    if (!readImpulseFile(brastel::fuzz::inputFile(data + 1, size - 1, ".wav"), maxFrames, impulse, error))
        return 0;
    convolver->loadImpulse(0, impulse.interleaved, impulse.frames);
    SignalBlock in[2], out[2];
    for (int block = 0; block < 4; ++block) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i)
                in[c].data[i] = (block == 0 && i == 0) ? 1.0f : 0.0f;
        convolver->process(out, in, 0);
    }
    return 0;
}
