#pragma once
// Shared helpers of the sample-file tests: files made by sox, flac and the
// header script, reference samples from sox raw float dumps, and reading a
// whole file through a SampleFile.
#include "SampleFile.h"
#include "TestSupport.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace samplefiletest {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;

inline std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; fails the test when it does not succeed.
inline bool run(const std::string& command)
{
    int rc = runCommand(command + " 2>/dev/null");
    EXPECT_EQ(rc, 0) << command;
    return rc == 0;
}

// sox's output type for a path: WAV files in the basic integer PCM form, which
// sox would otherwise write in the extensible form above 16 bits or 2 channels.
inline std::string soxOutputType(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0 ? "-t wavpcm " : "";
}

// A two-tone test signal written by sox in the given form (options before the path).
inline std::string soxSignal(const std::string& folder, const std::string& name, const std::string& options,
                             int channels, double seconds = 0.25)
{
    std::string out = folder + "/" + name;
    std::string synth = channels == 1 ? "synth " + std::to_string(seconds) + " sine 440"
                                      : "synth " + std::to_string(seconds) + " sine 440 sine 660";
    run("sox -D -n -c " + std::to_string(channels) + " " + options + " " + soxOutputType(out) + shellQuoted(out) + " "
        + synth + " gain -1");
    return out;
}

// The samples of a file as sox reads them, interleaved floats.
inline std::vector<float> soxFloats(const std::string& path, const std::string& inputType = "")
{
    std::string raw = path + ".f32";
    run("sox " + inputType + " " + shellQuoted(path) + " -t f32 " + shellQuoted(raw));
    std::string bytes = brastel::test::readFileBytes(raw);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// The malformed and well-formed headers written by the python script.
inline std::string headerFixtures()
{
    static std::string folder;
    if (folder.empty()) {
        folder = makeTempDir("headers");
        run("python3 " + shellQuoted(sourcePath("tools/fixtures/sample_headers.py")) + " " + shellQuoted(folder));
    }
    return folder;
}

// sox rounds 32-bit integers to floats a few units of the last place away
// from the exact v / 2^31 that we compute.
constexpr float kSoxFloat32Tolerance = 1.0f / 16777216.0f * 2.0f;

struct Frames {
    std::vector<float> left, right;
};

// Every frame through readFrames into caller buffers.
inline Frames readAll(SampleFile* file)
{
    Frames f;
    f.left.assign((size_t)file->frameCount, -99.0f);
    f.right.assign((size_t)file->frameCount, -99.0f);
    float* dest[2] = {f.left.data(), f.right.data()};
    int32_t count = file->frameCount;
    EXPECT_EQ(file->readFrames(file->channelCount, dest, &count, 0, -1, 0.0f, 0, nullptr), 0);
    return f;
}

// Compares a file read through our classes with sox's floats.
inline void expectSameSamples(SampleFile* file, const std::vector<float>& reference, float tolerance = 0.0f)
{
    ASSERT_NE(file, nullptr);
    const int channels = file->channelCount;
    ASSERT_EQ(reference.size(), (size_t)file->frameCount * channels);
    Frames f = readAll(file);
    int mismatches = 0;
    for (int32_t i = 0; i < file->frameCount; ++i)
        for (int c = 0; c < channels; ++c) {
            float got = c == 0 ? f.left[(size_t)i] : f.right[(size_t)i];
            float want = reference[(size_t)i * channels + c];
            if (!(std::abs(got - want) <= tolerance) && ++mismatches < 5)
                ADD_FAILURE() << "frame " << i << " channel " << c << ": " << got << " vs " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

inline std::unique_ptr<SampleFile> openFile(const std::string& path, int* error = nullptr)
{
    int code = -1;
    SampleFile* file = openSampleFile(path.c_str(), &code);
    if (error)
        *error = code;
    return std::unique_ptr<SampleFile>(file);
}

// The two sub-pools the sample files queue on.
inline void configureSampleFilePool()
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::configureSubPool(1, 2, "Streaming", 2);
}

} // namespace samplefiletest
