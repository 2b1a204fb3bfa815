#pragma once
// AiffSampleFile: AIFF and uncompressed AIFC files. The header chunks (COMM,
// SSND, INST, MARK) may come in any order; the sample data stay on disk.
// AiffLoopSampleFile also reads the "basc" and "trns" loop metadata chunks.
#include "SampleFile.h"

#include <cstdint>
#include <cstdio>

class AiffSampleFile : public SampleFile {
public:
    explicit AiffSampleFile(const char* path);
    ~AiffSampleFile() override;

    int open() override;
    int writePcm16File(float** channels, int channelCount, int32_t frameCount, float rate) override;
    void writeHeader(FILE* file, int depth) override;

    // One chunk of the walk: bytes still to skip, or negative to stop.
    virtual int64_t handleChunk(const char* id, int64_t size, FileReader* from);

    // IEEE 754 80-bit extended, big-endian.
    static void writeExtended80(unsigned char* buffer, double value);
    static double readExtended80(const unsigned char* buffer);

    uint8_t isAifc = 0;
    unsigned char* markChunk = nullptr;
    int32_t markChunkSize = 0;
    int32_t formSize = 0;
    char instHeader[8] = {'I', 'N', 'S', 'T', 0, 0, 0, 20};
    unsigned char instBody[20] = {};
    int32_t sustainBeginId = -1;
    int32_t sustainEndId = -1;

protected:
    void resolveLoopMarkers();

    int32_t sustainPlayMode = 0;
    int32_t ssndSize = -1;
};

class AiffLoopSampleFile : public AiffSampleFile {
public:
    explicit AiffLoopSampleFile(const char* path);
    ~AiffLoopSampleFile() override;

    int64_t handleChunk(const char* id, int64_t size, FileReader* from) override;

    int32_t hasTransients = 0;
    int32_t beats = 4;
    int32_t* transientPositions = nullptr;
    int32_t transientCount = 0;
    int32_t signatureNumerator = 4;
    int32_t signatureDenominator = 4;
};
