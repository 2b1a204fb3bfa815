#pragma once
// Reading an impulse response from a RIFF WAVE file: the first frames of its
// channel 0 as the left side and, when the file has exactly two channels, its
// channel 1 as the right side (any other channel count uses channel 0 for
// both). Samples may be 8-, 16-, 24- or 32-bit integers or 32- or 64-bit
// floats, in the plain or the extensible format block; the sample rate is
// not used.
//
// The files come from the user's folders, so every size is checked against
// the real file before it is trusted: a chunk that runs past the end, a
// format block that does not describe its frames, more than 64 channels or a
// data chunk without a whole frame refuse the file with a reason. Float
// samples that are not finite read as 0.
class SimpleString;

constexpr int kMaxImpulseChannels = 64;

struct ImpulseFileData {
    ImpulseFileData() = default;
    ~ImpulseFileData();
    ImpulseFileData(const ImpulseFileData&) = delete;
    ImpulseFileData& operator=(const ImpulseFileData&) = delete;

    // frames (left, right) pairs, owned.
    float* interleaved = nullptr;
    int frames = 0;
    int channels = 0;        // of the file
    int framesInFile = 0;    // before the cut to the frames asked for
    int sampleRate = 0;      // as the header declares it
};

// Reads at most maxFrames frames. True on success; false with the reason in
// `error` (and `data` left empty) otherwise.
bool readImpulseFile(const char* path, int maxFrames, ImpulseFileData& data, SimpleString& error);
