// Sample-file decoding. Targets (Release build, one core):
//   FLAC decode of 60 s of 24-bit stereo at 44.1 kHz: at least 50x real time
//     (the "xRealTime" counter);
//   head decode of 50,000 frames of a 16-bit stereo WAV: under 2 ms.
#include "SampleFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Removed with its files when the run ends.
struct BenchFolder {
    std::string path;
    BenchFolder()
    {
        char pattern[] = "/tmp/brastel-samplefile-bench-XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~BenchFolder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

std::string benchFolder()
{
    static BenchFolder folder;
    return folder.path.empty() ? "/tmp" : folder.path;
}

// Made by sox and flac, once per run.
std::string benchFile(const std::string& name, const std::string& soxOptions, double seconds, bool asFlac)
{
    std::string wav = benchFolder() + "/" + name + ".wav";
    std::string command = "sox -D -n -c 2 " + soxOptions + " '" + wav + "' synth " + std::to_string(seconds)
                          + " pinknoise sine 440 gain -3 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return "";
    if (!asFlac)
        return wav;
    std::string flac = benchFolder() + "/" + name + ".flc";
    command = "flac -s -f -o '" + flac + "' '" + wav + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? flac : "";
}

void BM_FlacDecode60s24BitStereo_Target50xRealTime(benchmark::State& state)
{
    static const std::string path = benchFile("flac60", "-r 44100 -b 24", 60.0, true);
    int error = 0;
    SampleFile* file = openSampleFile(path.c_str(), &error);
    if (!file) {
        state.SkipWithError("no fixture (sox/flac missing?)");
        return;
    }
    std::vector<float> left((size_t)file->frameCount), right((size_t)file->frameCount);
    float* dest[2] = {left.data(), right.data()};
    for (auto _ : state) {
        int32_t count = file->frameCount;
        file->readFrames(2, dest, &count, 0, -1, 0.0f, 0, nullptr);
        benchmark::DoNotOptimize(left.data());
    }
    const double audioSeconds = (double)file->frameCount / file->sampleRate;
    state.counters["xRealTime"] =
        benchmark::Counter(audioSeconds * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel("target: xRealTime >= 50");
    delete file;
}
BENCHMARK(BM_FlacDecode60s24BitStereo_Target50xRealTime)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WavHeadDecode50000Frames_TargetUnder2ms(benchmark::State& state)
{
    static const std::string path = benchFile("head", "-r 44100 -b 16", 5.0, false);
    int error = 0;
    SampleFile* file = openSampleFile(path.c_str(), &error);
    if (!file) {
        state.SkipWithError("no fixture (sox missing?)");
        return;
    }
    const int32_t head = 50000;
    std::vector<float> left(head), right(head);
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

} // namespace
