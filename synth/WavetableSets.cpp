#include "WavetableSets.h"

#include "DiagnosticsLog.h"
#include "FileReader.h"
#include "MemoryUtilities.h"
#include "SimpleString.h"
#include "TableWaveform.h"
#include "ValueText.h"

#include <fftw.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace {

constexpr int kSilentFrom = 58; // tables 58..63 stay zero

struct BuiltInTables {
    float sets[3][kWavetableSetFloats];
    float sine[kWavetableLength];
    float noise[kWavetableSetFloats];
    int32_t index[kFrequencyIndexSize];
    int32_t sineIndex[kFrequencyIndexSize]; // all zeros: the sine set has one table
    // The capture's block, apart from the sets: a layer rendered into the
    // triangle set would change every triangle oscillator of the process, under
    // the audio thread's reads, until the program ends.
    float scratch[kWavetableSetFloats];
};

BuiltInTables* builtIn = nullptr;
std::once_flag builtInOnce;
std::atomic<bool> locked{false};

double pitchOfNote(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// The note whose pitch starts table k (k = 1..57).
double tableStartNote(int k) {
    if (k <= 54)
        return 10.0 + 2.0 * k;
    return k == 55 ? 122.0 : (k == 56 ? 126.0 : 130.0);
}

// The highest frequency value table k serves.
double tableTop(int k) {
    return k < 57 ? pitchOfNote(tableStartNote(k + 1)) : 32768.0;
}

// Band of table k: the harmonics that stay below the Nyquist frequency of
// 44.1 kHz at the table's top pitch (the oscillator sounds at half the
// frequency value), at most 2047 in a 4096-sample cycle, and the point where
// the taper reaches zero a little above them. The lowest tables, which would
// hold more harmonics than a cycle carries, share one taper that fades out
// just below the cycle's own limit.
struct Band {
    int harmonics;
    double taperEnd;
};

Band bandOfTable(int k) {
    const double n = 44100.0 / tableTop(k);
    Band b;
    b.harmonics = n < 2047.0 ? static_cast<int>(n) : 2047;
    b.taperEnd = 1.029 * (n < 2183.0 ? n : 2183.0);
    return b;
}

void makeSawsquareFat(float* set) {
    double sines[2048];
    for (int k = 0; k < kSilentFrom; ++k) {
        const Band b = bandOfTable(k);
        // A rising ramp through 0 at mid-cycle that jumps down at the cycle's end.
        for (int n = 1; n <= b.harmonics; ++n)
            sines[n - 1] = -0.3397 / n * 0.5 * (1.0 + std::cos(M_PI * n / b.taperEnd));
        synthesizeCycle(sines, nullptr, b.harmonics, 0.0, set + k * kWavetableLength);
    }
}

void makeTriangle(float* set) {
    double sines[2048];
    for (int k = 0; k < kSilentFrom; ++k) {
        const Band b = bandOfTable(k);
        // Odd harmonics with alternating signs: down to the minimum at a quarter
        // cycle, up to the maximum at three quarters.
        for (int n = 1; n <= b.harmonics; ++n) {
            const double sign = ((n - 1) / 2) % 2 == 0 ? -1.0 : 1.0;
            sines[n - 1] = (n % 2) ? sign * 0.5 / (double(n) * n) * std::cos(M_PI * n / (2.0 * b.taperEnd)) : 0.0;
        }
        synthesizeCycle(sines, nullptr, b.harmonics, 0.0, set + k * kWavetableLength);
    }
}

void makeSawsquareThin(float* set) {
    // One cycle jumps up at its start, then falls along the parabola
    // a + b (1 - phi) + c (1 - phi)^2.
    const double a = -0.27910, b = -0.05738, c = 0.91114;
    const double mean = a + b / 2.0 + c / 3.0;
    double sines[2048], cosines[2048];
    for (int k = 0; k < kSilentFrom; ++k) {
        const Band band = bandOfTable(k);
        for (int n = 1; n <= band.harmonics; ++n) {
            const double x = 2.0 * n / band.taperEnd;
            const double w = std::exp(-M_LN2 * x * x);
            sines[n - 1] = (b + c) / (M_PI * n) * w;
            cosines[n - 1] = c / (M_PI * M_PI * double(n) * n) * w;
        }
        synthesizeCycle(sines, cosines, band.harmonics, mean, set + k * kWavetableLength);
    }
}

// Peak of noise table k: 1.3 from table 10 up, lower below.
float noisePeak(int k) {
    static const float low[10] = {0.725f, 0.7321f, 0.7391f, 0.7461f, 0.7531f,
                                  0.8224f, 0.8916f, 0.9609f, 1.0302f, 1.2076f};
    return k < 10 ? low[k] : 1.3f;
}

void makeNoise(float* set) {
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    auto next = [&seed]() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0; // [0, 1)
    };
    double sines[2048];
    for (int k = 0; k < kSilentFrom; ++k) {
        const Band b = bandOfTable(k);
        // Sine components only, so every table starts at 0 and has no offset.
        for (int n = 1; n <= b.harmonics; ++n) {
            const double present = next() < 0.95 ? 1.0 : 0.0;
            const double amplitude = 0.25 + 0.75 * next();
            const double sign = next() < 0.5 ? -1.0 : 1.0;
            sines[n - 1] = present * amplitude * sign;
        }
        sines[0] = b.harmonics == 1 ? 1.0 : sines[0];
        float* table = set + k * kWavetableLength;
        synthesizeCycle(sines, nullptr, b.harmonics, 0.0, table);
        float peak = 0.0f;
        for (int i = 0; i < kWavetableLength; ++i)
            peak = std::fabs(table[i]) > peak ? std::fabs(table[i]) : peak;
        const float scale = peak > 0.0f ? noisePeak(k) / peak : 0.0f;
        for (int i = 0; i < kWavetableLength; ++i)
            table[i] *= scale;
    }
}

void makeIndex(int32_t* index) {
    int table = 0;
    for (int f = 0; f < kFrequencyIndexSize; ++f) {
        while (table < 57 && f >= static_cast<int>(std::floor(pitchOfNote(tableStartNote(table + 1)))) + 1)
            ++table;
        index[f] = table;
    }
}

// The tables' block, zero and on huge pages where the system gives them: its
// five megabytes filled page by page took one fault per page, a large share of
// the first instance's start. Lives until the process ends.
BuiltInTables* newTables() {
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = (sizeof(BuiltInTables) + kHugePage - 1) / kHugePage * kHugePage;
    void* area = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return new BuiltInTables(); // zeroed
    const auto start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    // The unaligned ends go back; only the aligned huge pages stay.
    if (aligned > start)
        munmap(area, aligned - start);
    if (aligned + bytes < start + bytes + kHugePage)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + bytes + kHugePage - (aligned + bytes));
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, bytes, MADV_HUGEPAGE);
    return new (block) BuiltInTables; // fresh pages read as zero
}

void buildTables() {
    BuiltInTables* t = newTables();
    makeSawsquareThin(t->sets[kSawsquareThin]);
    makeSawsquareFat(t->sets[kSawsquareFat]);
    makeTriangle(t->sets[kTriangleTables]);
    for (int i = 0; i < kWavetableLength; ++i)
        t->sine[i] = static_cast<float>(-0.6061 * std::sin(2.0 * M_PI * i / kWavetableLength));
    makeNoise(t->noise);
    makeIndex(t->index);
    builtIn = t;
    std::atexit(unlockTables);
}

BuiltInTables& tables() {
    std::call_once(builtInOnce, buildTables);
    return *builtIn;
}

} // namespace

void synthesizeCycle(const double* sineAmplitudes, const double* cosineAmplitudes, int count, double constant,
                     float* out) {
    // One backward plan of the table length for the process: the built-in sets
    // take a few hundred cycles, which the system's library transforms in a
    // fraction of the time a transform of our own took.
    static const fftw_plan plan = [] {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        return fftw_create_plan(kWavetableLength, FFTW_BACKWARD, FFTW_ESTIMATE);
    }();
    // Zeroed in one go and the output left as the transform writes it: a vector's
    // element-wise fill was most of the start-up's table building.
    const std::unique_ptr<fftw_complex[]> spectrum(new fftw_complex[kWavetableLength]());
    const std::unique_ptr<fftw_complex[]> cycle(new fftw_complex[kWavetableLength]);
    spectrum[0].re = constant;
    if (count > kWavetableLength / 2 - 1)
        count = kWavetableLength / 2 - 1;
    // Re((c - i s) e^{i w}) = c cos w + s sin w.
    for (int n = 1; n <= count; ++n) {
        spectrum[n].re = cosineAmplitudes ? cosineAmplitudes[n - 1] : 0.0;
        spectrum[n].im = sineAmplitudes ? -sineAmplitudes[n - 1] : 0.0;
    }
    fftw_one(plan, spectrum.get(), cycle.get());
    for (int i = 0; i < kWavetableLength; ++i)
        out[i] = static_cast<float>(cycle[i].re);
}

std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

void prepareWavetableSets() {
    tables();
}

const float* wavetableSet(int kind) {
    if (kind >= 0 && kind <= 2)
        return tables().sets[kind];
    if (kind == kSineTable)
        return tables().sine;
    return nullptr;
}

const float* wavetableAt(int kind, int tableNumber) {
    if (kind == kSineTable)
        return tables().sine;
    const float* set = wavetableSet(kind);
    if (!set || tableNumber < 0 || tableNumber >= kWavetableCount)
        return nullptr;
    return set + tableNumber * kWavetableLength;
}

int wavetableIndexFor(int frequencyValue) {
    const int f = frequencyValue < 1 ? 1 : (frequencyValue > 32767 ? 32767 : frequencyValue);
    return tables().index[f];
}

const int32_t* frequencyIndex() {
    return tables().index;
}

const float* noiseTableSet() {
    return tables().noise;
}

int tableName(int kind, SimpleString& out) {
    static const char* const names[4] = {"Sawsquare Thin", "Sawsquare Fat", "Triangle", "Sine"};
    if (kind < 0 || kind > 3)
        return 0;
    out.assign(names[kind]);
    return 1;
}

void getScratchTables(float** outTables, int* outLength, int* outCount) {
    *outTables = tables().scratch;
    *outLength = kWavetableLength;
    *outCount = kWavetableCount;
}

int exportScratchTables(const char* name) {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !name) {
        logMessage("Waveform export: no home folder\n");
        return 0;
    }
    char cleaned[256];
    const size_t length = std::strlen(name);
    if (length >= sizeof cleaned) {
        logMessage("Waveform export: the name is too long\n");
        return 0;
    }
    for (size_t i = 0; i <= length; ++i) {
        const char c = name[i];
        cleaned[i] = (c == ' ' || c == '-' || c == '+') ? '_' : c;
    }
    char path[1024];
    const int written = std::snprintf(path, sizeof path, "%s/%s.mrvwf", home, cleaned);
    if (written < 0 || written >= static_cast<int>(sizeof path)) {
        logMessage("Waveform export: the path is too long\n");
        return 0;
    }
    TableWaveform waveform;
    waveform.setFrames(tables().scratch);
    FileWriter writer(path);
    const int ok = waveform.writeFrames(writer);
    waveform.clear();
    return ok;
}

void generateFromPartials(const float* partials, int count) {
    float* block = tables().scratch;
    if (count <= 0) {
        std::memset(block, 0, sizeof(float) * kWavetableSetFloats);
        return;
    }
    int loudest = 0;
    float peak = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (partials[3 * i + 1] > peak) {
            peak = partials[3 * i + 1];
            loudest = i;
        }
    }
    for (int i = loudest; i < count; ++i)
        logMessage("%d %f %f\n", i, partials[3 * i], partials[3 * i + 1]);
    const double fundamental = partials[3 * loudest];
    for (int t = 0; t < kWavetableCount; ++t) {
        const double limit = 22050.0 / noteToFrequency(2 * t);
        float* table = block + t * kWavetableLength;
        for (int j = 0; j < kWavetableLength; ++j) {
            double sum = 0.0;
            for (int i = loudest; i < count; ++i) {
                const double ratio = fundamental != 0.0 ? partials[3 * i] / fundamental : 0.0;
                if (!(ratio < limit))
                    continue;
                const double gain = peak > 0.0f ? (partials[3 * i + 1] - 1.0) / peak : 0.0;
                if (gain > 0.0)
                    sum += std::sin(2.0 * M_PI * j / kWavetableLength * ratio) * gain;
            }
            table[j] = static_cast<float>(sum);
        }
    }
}

namespace {
void forEachLockedRange(void (*action)(void*, long long)) {
    BuiltInTables& t = tables();
    action(t.index, sizeof t.index);
    action(t.sineIndex, sizeof t.sineIndex);
    for (auto& set : t.sets)
        action(set, sizeof set);
    action(t.sine, sizeof t.sine);
    action(t.noise, sizeof t.noise);
}
} // namespace

void lockTables() {
    bool expected = false;
    if (locked.compare_exchange_strong(expected, true))
        forEachLockedRange(lockSampleMemory);
}

void unlockTables() {
    bool expected = true;
    if (builtIn && locked.compare_exchange_strong(expected, false))
        forEachLockedRange(unlockSampleMemory);
}

bool tablesLocked() {
    return locked.load();
}
