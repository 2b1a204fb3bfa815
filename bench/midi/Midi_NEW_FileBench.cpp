// Reading MIDI files: a large ordinary file, and a hostile one whose chunk
// length claims 4 GB.
#include "Midi_NEW_File.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

// Swallows the reader's diagnostics while a hostile file is read.
class BenchNullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

// About 1 MB: one track of note pairs and controllers with running status.
std::string makeLargeFile()
{
    Midi_NEW_File f;
    f.setTicksPerQuarter(480);
    int tick = 0;
    for (int i = 0; i < 90000; ++i) {
        f.appendNoteOn(0, tick, i % 16, 36 + i % 60, 1 + i % 127);
        f.appendController(0, tick, i % 16, 1, i % 128);
        tick += 7;
        f.appendNoteOff(0, tick, i % 16, 36 + i % 60);
    }
    std::ostringstream out;
    f.write(out);
    return out.str();
}

void BM_ReadOneMegabyteFile_target_under_50ms(benchmark::State& state)
{
    static const std::string file = makeLargeFile();
    for (auto _ : state) {
        std::istringstream in(file);
        Midi_NEW_File f(in);
        benchmark::DoNotOptimize(f.eventCount(0));
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.SetLabel("target: under 50 ms per read");
}
BENCHMARK(BM_ReadOneMegabyteFile_target_under_50ms)->Unit(benchmark::kMillisecond);

void BM_ReadHostileChunkLength_target_small_reservation(benchmark::State& state)
{
    std::string file("MThd\0\0\0\6\0\1\0\1\0\x60MTrk\xff\xff\xff\xff\0\x90\x3c\x40", 26);
    double reserved = 0;
    BenchNullBuffer sink;
    std::streambuf* old = std::cerr.rdbuf(&sink);
    for (auto _ : state) {
        std::istringstream in(file);
        Midi_NEW_File f(in);
        reserved = static_cast<double>(f.track(0).capacity()) * sizeof(void*);
        benchmark::DoNotOptimize(reserved);
    }
    std::cerr.rdbuf(old);
    state.counters["reserved_bytes"] = reserved;
    state.SetLabel("target: reserved_bytes under 64 KiB for a 4 GB chunk length");
}
BENCHMARK(BM_ReadHostileChunkLength_target_small_reservation);

} // namespace
