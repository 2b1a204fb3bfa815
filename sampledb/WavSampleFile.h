#pragma once
// WavSampleFile: RIFF WAVE files with integer PCM samples. The header walk
// reads "fmt ", "data", "smpl" and "inst"; every size is checked against the
// real end of the file, and the frame count is taken after the walk from the
// final format.
#include "SampleFile.h"

#include <cstdint>
#include <cstdio>

class WavSampleFile : public SampleFile {
public:
    explicit WavSampleFile(const char* path);
    // A writer with two output paths; the main path stays empty.
    WavSampleFile(const char* firstOutputPath, const char* secondOutputPath);
    ~WavSampleFile() override;

    int open() override;
    void writeHeader(FILE* file, int depth) override;

    // Writes float channel arrays to an open file as a 24-bit WAV with an
    // "inst" chunk (baseNote) and, when loopStart < loopEnd, a "smpl" loop.
    // 1 when every byte was written.
    static int writeFloat24File(FILE* file, int32_t frameCount, int channelCount, int bitsPerSample,
                                int sampleRate, float** channels, int baseNote, int32_t loopStart,
                                int32_t loopEnd);

    char riffId[4] = {'R', 'I', 'F', 'F'};
    uint32_t riffSize = 0;
    char waveId[4] = {'W', 'A', 'V', 'E'};
    uint16_t formatTag = 0;
    uint16_t fmtChannels = 0;
    uint32_t fmtSampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    unsigned char* smplChunk = nullptr;
    unsigned char* instChunk = nullptr;
    int32_t dataSize = 0;
    int32_t smplSize = 0;
    int32_t instSize = 0;
};
