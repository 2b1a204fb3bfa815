#pragma once
// WaveBank: the instruments and waves of one SoundFont 2 bank file. Each of
// up to 1024 waves plays through its own streaming tap over the 16-bit sample
// words inside the bank file; instruments map key and velocity ranges to
// waves. Banks are filled only by the wave catalogue.
//
// Bank files are outside input: chunk sizes are cut to the bytes the file
// holds, a sample header becomes a tap only when its start and end lie inside
// the sample chunk, every table index is checked, and each table chunk is
// taken once (repeats are passed over). The last zone of a bank reaches to
// the end of the generator table, however long it is.
#include "SampleFileSpigot.h"
#include "SimpleString.h"

#include <cstdint>
#include <cstdio>
#include <memory>

struct WaveHeader {
    int32_t loopStart = 0;   // frames from the wave's first frame
    int32_t loopEnd = 0;
    int32_t rootKey = 0;
    int32_t length = 0;      // frames (end - start)
    float referenceFrequency = 440.0f;
    char name[20] = {};
    const float* sampleData = nullptr;  // the wave's first value in the sample buffer
    float sampleRate = 0.0f;  // 500 .. 500000 Hz
    int32_t partner = -1;     // stereo partner wave, -1 for none
};

struct WaveZone {
    WaveHeader* wave = nullptr;
    int32_t overridingRootKey = -1;
    int32_t waveIndex = -1;
    int32_t firstGenerator = 1;
    int32_t lastGenerator = 0;
    uint8_t sampleModes = 0;
    int32_t loopStartOffset = 0;
    int32_t loopEndOffset = 0;
    int16_t coarseTune = 0;
    int16_t fineTune = 0;
    uint8_t keyLow = 0, keyHigh = 127;
    uint8_t velocityLow = 0, velocityHigh = 127;
};

struct WaveInstrument {
    int32_t zoneCount = 0;
    std::unique_ptr<WaveZone[]> zones;
    int32_t firstBag = 0;
    int32_t lastBag = 0;
    int32_t zonesFilled = 0;
    char name[20] = {};
};

class WaveBank {
public:
    static constexpr int kWaveSlots = 1024;
    static constexpr int kMaximumWaves = 1023;

    WaveBank();
    virtual ~WaveBank();
    WaveBank(const WaveBank&) = delete;
    WaveBank& operator=(const WaveBank&) = delete;

    // Reads a bank file; 1 when the file opened, 0 when it did not.
    int loadBank(const char* path, int tapMode);
    // Reads one chunk (its list type too with list); 1 to go on, 0 at the end.
    int readChunk(std::FILE* file, int readBody, int list, int tapMode);

    int instrumentCount() const { return instrumentCount_; }
    // Copies the name (at most 19 characters); "" outside the bank.
    void instrumentName(int index, char* out) const;
    // The wave of the first zone with a wave whose key and velocity ranges
    // hold the arguments, else of the first zone with a wave; none when the
    // index is outside the bank or no zone has a wave.
    WaveHeader* findWave(int instrument, unsigned key, unsigned velocity) const;
    // As findWave; partner gets the stereo partner of the same length, or none.
    int findWavePair(int instrument, unsigned key, unsigned velocity, WaveHeader** wave,
                     WaveHeader** partner) const;
    // The tap that plays the wave; none when the wave's data was never opened.
    SampleFileSpigot* tapOfWave(const WaveHeader* header);
    // The trace listing.
    void dump(std::FILE* out) const;

    int waveCount() const { return waveCount_; }
    int32_t sampleWordCount() const { return sampleWordCount_; }
    WaveHeader* waveAt(int index) { return index >= 0 && index < kWaveSlots ? &headers_[index] : nullptr; }
    const WaveInstrument* instrumentAt(int index) const
    {
        return index >= 0 && index < instrumentCount_ ? &instruments_[index] : nullptr;
    }
    bool waveHasTap(int index) const { return index >= 0 && index < kWaveSlots && hasTap_[index]; }

private:
    void readInstruments(const uint8_t* body, int32_t size);
    void readBags(const uint8_t* body, int32_t size);
    void readGenerators(const uint8_t* body, int32_t size);
    void readSampleHeaders(const uint8_t* body, int32_t size, int tapMode);
    void removeDuplicateInstruments();
    void connectZones(int h, int32_t recordLoopStart, int32_t recordLoopEnd);

    int32_t instrumentCount_ = 0;
    std::unique_ptr<WaveInstrument[]> instruments_;
    std::unique_ptr<WaveHeader[]> headers_;
    // A tap is made when its wave's data is opened: a part's bank is usually
    // empty, and a thousand idle taps would cost every part their memory.
    std::unique_ptr<std::unique_ptr<SampleFileSpigot>[]> taps_;
    std::unique_ptr<bool[]> hasTap_;
    std::unique_ptr<float[]> sampleBuffer_;
    int64_t sampleDataSize_ = 0;
    int64_t sampleDataPosition_ = 0;
    int32_t waveCount_ = 0;
    int32_t sampleWordCount_ = 0;
    int32_t trace_ = 0;
    SimpleString bankPath_;
    char previousWaveName_[20] = {};
    int64_t fileSize_ = 0;
    unsigned tablesRead_ = 0;  // the table chunks already taken (one bit each)
};
