// Sample-file decoding. Targets (Release build, one core):
//   FLAC decode of 60 s of 24-bit stereo at 44.1 kHz: at least 50x real time
//     (the "xRealTime" counter);
//   head decode of 50,000 frames of a 16-bit stereo WAV: under 2 ms;
//   conversion of 16-bit stereo frames, and a whole-file WAV read, each timed
//     side by side with a plain loop (chunked fread + convert): "ratio" within 1.3;
//   the paced streaming decode of a 60 s FLAC file: wall time under twice its
//     CPU time ("wallPerCpu" under 2: one 0.1 ms pause per 12748-frame chunk,
//     about 200 pauses, each stretched by the kernel's timer slack).
#include "SampleFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Removed with its files when the run ends.
struct BenchFolder {
    // Empty when the folder could not be made.
    std::string path;
    BenchFolder()
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/tmp/brastel-samplefile-bench-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~BenchFolder()
    {
        // With no folder of its own there is nothing to delete, so the /tmp that benchFolder falls
        // back to is left alone.
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

std::string benchFolder()
{
    // Created on the first request for a fixture and destroyed at normal program exit, so all
    // fixtures of a run share one folder.
    static BenchFolder folder;
    return folder.path.empty() ? "/tmp" : folder.path;
}

// Made by sox and flac, once per run.
std::string benchFile(const std::string& name, const std::string& soxOptions, double seconds, bool asFlac)
{
    std::string wav = benchFolder() + "/" + name + ".wav";
    // The sox options stay unquoted so that the shell splits them into separate arguments, while
    // the path is quoted.
    std::string command = "sox -D -n -c 2 " + soxOptions + " '" + wav + "' synth " + std::to_string(seconds)
                          + " pinknoise sine 440 gain -3 2>/dev/null";
    // A failed command, for example because sox is not installed, gives an empty path instead of
    // ending the run, so the other benchmarks can go on.
    if (std::system(command.c_str()) != 0)
        return "";
    if (!asFlac)
        return wav;
    std::string flac = benchFolder() + "/" + name + ".flc";
    // The -f lets flac overwrite an existing file, which is needed because two benchmarks ask for
    // the same "flac60" fixture.
    command = "flac -s -f -o '" + flac + "' '" + wav + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? flac : "";
}

// The bench file opened, or null with the benchmark marked skipped.
SampleFile* openBenchFile(benchmark::State& state, const std::string& path)
{
    int error = 0;
    SampleFile* file = openSampleFile(path.c_str(), &error);
    // SkipWithError only marks the benchmark and does not leave the function, so each caller must
    // return by itself on null.
    if (!file)
        state.SkipWithError("no fixture (sox or flac missing?)");
    return file;
}

void BM_FlacDecode60s24BitStereo_Target50xRealTime(benchmark::State& state)
{
    // The benchmark library may call this function several times; the static makes the fixture
    // only on the first call, while the file is opened and deleted in each.
    static const std::string path = benchFile("flac60", "-r 44100 -b 24", 60.0, true);
    SampleFile* file = openBenchFile(state, path);
    if (!file)
        return;
    // Room for the whole file, about 60 x 44100 = 2,646,000 frames per channel, allocated before
    // timing starts.
    std::vector<float> left((size_t)file->frameCount), right((size_t)file->frameCount);
    float* dest[2] = {left.data(), right.data()};
    for (auto _ : state) {
        // Set again in each pass because readFrames receives its address and could change it.
        int32_t count = file->frameCount;
        file->readFrames(2, dest, &count, 0, -1, 0.0f, 0, nullptr);
        benchmark::DoNotOptimize(left.data());
    }
    const double audioSeconds = (double)file->frameCount / file->sampleRate;
    // kIsRate divides the value by the elapsed time, which UseRealTime makes wall time. Ten
    // decodes of 60 s in 5 s would give 600 / 5 = 120.
    state.counters["xRealTime"] =
        benchmark::Counter(audioSeconds * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel("target: xRealTime >= 50");
    delete file;
}
BENCHMARK(BM_FlacDecode60s24BitStereo_Target50xRealTime)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WavHeadDecode50000Frames_TargetUnder2ms(benchmark::State& state)
{
    static const std::string path = benchFile("head", "-r 44100 -b 16", 5.0, false);
    SampleFile* file = openBenchFile(state, path);
    if (!file)
        return;
    // The 5 s fixture has about 220,500 frames, so the head lies well inside the file.
    const int32_t head = 50000;
    std::vector<float> left(head), right(head);
    // A 16-bit stereo frame takes 4 bytes, so this is 200,000 bytes and 4 more. It is allocated
    // once and handed to every read, where the other benchmarks pass null.
    std::vector<unsigned char> scratch((size_t)head * 4 + 4);
    float* dest[2] = {left.data(), right.data()};
    for (auto _ : state) {
        int32_t count = head;
        file->readFrames(2, dest, &count, 0, -1, 0.0f, 0, scratch.data());
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel("target: under 2 ms per head");
    delete file;
}
BENCHMARK(BM_WavHeadDecode50000Frames_TargetUnder2ms)->Unit(benchmark::kMicrosecond);

// Plain conversion of interleaved little-endian 16-bit stereo.
void plainConvert16(const unsigned char* raw, int32_t frames, float* left, float* right)
{
    for (int32_t i = 0; i < frames; ++i, raw += 4) {
        // The cast to int16_t restores the sign of the assembled value: bytes 0x00 0x80 give
        // 32768, which becomes -32768 and then -1.0. The highest sample, 32767, stays just below
        // 1.0.
        left[i] = (float)(int16_t)(raw[0] | (raw[1] << 8)) * (1.0f / 32768.0f);
        right[i] = (float)(int16_t)(raw[2] | (raw[3] << 8)) * (1.0f / 32768.0f);
    }
}

double benchSecondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_Convert16BitStereoVsPlainLoop_TargetRatioWithin1_3(benchmark::State& state)
{
    static const std::string path = benchFile("convert", "-r 44100 -b 16", 1.0, false);
    // The file only supplies the format for convertFrames; the bytes converted are made up below.
    SampleFile* file = openBenchFile(state, path);
    if (!file)
        return;
    const int32_t frames = 4096;
    std::vector<unsigned char> raw((size_t)frames * 4);
    // Since 37 is odd, the pattern runs through all 256 byte values before it repeats, so the
    // samples vary widely in size and sign.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = (unsigned char)(i * 37 + 11);
    std::vector<float> left(frames), right(frames);
    float* dest[2] = {left.data(), right.data()};
    double converted = 0.0, plain = 0.0;
    for (auto _ : state) {
        // Both conversions are timed in the same pass, on the same input and into the same
        // buffers, so a change in machine speed affects them about equally.
        auto begin = std::chrono::steady_clock::now();
        file->convertFrames(raw.data(), frames, dest, 0);
        // Placed before the clock is read so that the compiler cannot drop the conversion as
        // unused work.
        benchmark::DoNotOptimize(left.data());
        converted += benchSecondsSince(begin);
        begin = std::chrono::steady_clock::now();
        plainConvert16(raw.data(), frames, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        plain += benchSecondsSince(begin);
    }
    // The ratio is taken from the totals of all passes, and above 1 means convertFrames is the
    // slower one. The guard avoids a division by zero.
    state.counters["ratio"] = plain > 0.0 ? converted / plain : 0.0;
    state.SetLabel("target: ratio <= 1.3");
    delete file;
}
BENCHMARK(BM_Convert16BitStereoVsPlainLoop_TargetRatioWithin1_3);

void BM_WholeWavReadVsChunkedFread_TargetRatioWithin1_3(benchmark::State& state)
{
    static const std::string path = benchFile("whole", "-r 44100 -b 16", 10.0, false);
    SampleFile* file = openBenchFile(state, path);
    if (!file)
        return;
    const int32_t frames = file->frameCount;
    // The plain loop below starts reading here, past the header, so both sides convert the same
    // frames.
    const int32_t dataOffset = file->dataOffset;
    std::vector<float> left((size_t)frames), right((size_t)frames);
    float* dest[2] = {left.data(), right.data()};
    double whole = 0.0, plain = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        int32_t count = frames;
        file->readFrames(2, dest, &count, 0, -1, 0.0f, 0, nullptr);
        benchmark::DoNotOptimize(left.data());
        whole += benchSecondsSince(begin);

        begin = std::chrono::steady_clock::now();
        // Opening, seeking and closing count towards the plain loop, whereas the SampleFile was
        // opened before the timing.
        FILE* handle = std::fopen(path.c_str(), "rb");
        std::fseek(handle, dataOffset, SEEK_SET);
        unsigned char chunk[16384];
        int32_t done = 0;
        while (done < frames) {
            // A chunk holds 16384 / 4 = 4096 frames. The last one is smaller: of 441,000 frames,
            // 107 full chunks leave 2728.
            const int32_t want = std::min<int32_t>(frames - done, (int32_t)sizeof chunk / 4);
            // With an element size of 4, fread returns whole frames, so the result can be added to
            // done directly.
            const size_t got = std::fread(chunk, 4, (size_t)want, handle);
            // Without this break, a file shorter than its frame count would keep the loop running
            // forever.
            if (got == 0)
                break;
            plainConvert16(chunk, (int32_t)got, left.data() + done, right.data() + done);
            done += (int32_t)got;
        }
        std::fclose(handle);
        benchmark::DoNotOptimize(left.data());
        plain += benchSecondsSince(begin);
    }
    state.counters["ratio"] = plain > 0.0 ? whole / plain : 0.0;
    state.SetLabel("target: ratio <= 1.3");
    delete file;
}
BENCHMARK(BM_WholeWavReadVsChunkedFread_TargetRatioWithin1_3)->Unit(benchmark::kMillisecond);

// The decode a streaming tap asks for, with the default pause between chunks.
void BM_FlacPacedLoad60s_TargetWallPerCpuUnder2(benchmark::State& state)
{
    // Same name and options as in the decode benchmark, but this static is a separate one, so the
    // fixture is made again over the old file when both run.
    static const std::string path = benchFile("flac60", "-r 44100 -b 24", 60.0, true);
    SampleFile* file = openBenchFile(state, path);
    if (!file)
        return;
    std::vector<float> left((size_t)file->frameCount), right((size_t)file->frameCount);
    float* dest[2] = {left.data(), right.data()};
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        timespec cpuBegin, cpuEnd;
        // This clock counts only the CPU time of the calling thread and stands still while it
        // sleeps, so the pauses show up in the wall time alone.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBegin);
        auto begin = std::chrono::steady_clock::now();
        int32_t count = file->frameCount;
        // The -1.0f asks for the default pause between chunks; the other benchmarks pass 0.0f
        // here.
        file->readFrames(2, dest, &count, 0, -1, -1.0f, 0, nullptr);
        benchmark::DoNotOptimize(left.data());
        wall += benchSecondsSince(begin);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        // The nanosecond difference may be negative, and the sum is still right: from 1.9 s to 2.1
        // s it is 1 - 0.8 = 0.2.
        cpu += (double)(cpuEnd.tv_sec - cpuBegin.tv_sec) + (double)(cpuEnd.tv_nsec - cpuBegin.tv_nsec) * 1e-9;
    }
    // Both times are averages per pass in milliseconds. With no passes run they are 0 instead of a
    // division by zero.
    state.counters["wall_ms"] = state.iterations() ? wall * 1e3 / (double)state.iterations() : 0.0;
    state.counters["cpu_ms"] = state.iterations() ? cpu * 1e3 / (double)state.iterations() : 0.0;
    state.counters["wallPerCpu"] = cpu > 0.0 ? wall / cpu : 0.0;
    state.SetLabel("target: wallPerCpu < 2");
    delete file;
}
// Measured by wall time, because CPU time would leave out the pauses this benchmark is about.
BENCHMARK(BM_FlacPacedLoad60s_TargetWallPerCpuUnder2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
