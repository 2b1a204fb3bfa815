#pragma once
// The built-in table sets of the oscillators: "Sawsquare Thin", "Sawsquare Fat"
// and "Triangle" (64 band-limited tables of one 4096-sample cycle each, tables
// 58 to 63 silent), "Sine" (one table), the 64 band-limited periodic-noise
// tables of the pitched noise, and the 32,768-entry frequency index that picks
// the table for a frequency value (twice the sounding pitch). They are
// generated once, at the first request, and are read-only afterwards. Beside
// them one writable block of 64 tables is scratch space for renders that are
// exported as waveform bundles.
#include <cstdint>
#include <mutex>

class SimpleString;

constexpr int kWavetableLength = 4096;
constexpr int kWavetableCount = 64;
constexpr int kWavetableSetFloats = kWavetableLength * kWavetableCount;
constexpr int kFrequencyIndexSize = 32768;

enum WavetableKind : int32_t {
    kSawsquareThin = 0,
    kSawsquareFat = 1,
    kTriangleTables = 2,
    kSineTable = 3,
    kBundleMorph = 4
};

// Builds every set on the first call (thread-safe); later calls only look.
void prepareWavetableSets();

// First float of a set: 64 × 4096 floats for kinds 0 to 2, 4096 for kind 3;
// null for any other kind.
const float* wavetableSet(int kind);
// Table t (0..63) of a set; the single table for kind 3.
const float* wavetableAt(int kind, int tableNumber);
// The table number for a whole frequency value, clamped into 1..32767 first.
int wavetableIndexFor(int frequencyValue);
const int32_t* frequencyIndex();
// The 64 noise tables (4096 floats each, contiguous).
const float* noiseTableSet();

// "Sawsquare Thin", "Sawsquare Fat", "Triangle" or "Sine" for kinds 0..3 (1);
// 0 and out untouched for any other kind.
int tableName(int kind, SimpleString& out);

// The writable scratch block: pointer, table length 4096, table count 64.
void getScratchTables(float** outTables, int* outLength, int* outCount);

// Writes the scratch block as the bundle "$HOME/NAME.mrvwf", where spaces,
// hyphens and plus signs of the name become underscores. 1 when written; 0
// without HOME, for a name or path that does not fit, or when writing fails.
int exportScratchTables(const char* name);

// Fills the scratch block additively from partials of three floats
// (frequency, amplitude, unused), starting at the loudest partial.
void generateFromPartials(const float* partials, int count);

// Page-locks the built-in tables and their index (once per process; best
// effort, as the host's limits allow). Unlocked at process exit.
void lockTables();
void unlockTables();
bool tablesLocked();

// Fills one 4096-sample cycle from the sine and cosine amplitudes of
// harmonics 1..count (count < 2048) plus a constant.
void synthesizeCycle(const double* sineAmplitudes, const double* cosineAmplitudes, int count, double constant,
                     float* out);

// FFTW 2 keeps process-wide planner state: every caller makes and destroys its
// plans under this lock.
std::mutex& fftwPlannerMutex();
