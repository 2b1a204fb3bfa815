#pragma once
// Driving a processor block by block over whole signals, and the outside
// measurements (sox-made signals, numpy and scipy) of its output.
#include "DspProcessor.h"
#include "SignalBlock.h"
#include "TestSignals.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

// How far phase a runs ahead of phase b, in phase units of a wrapping cycle.
inline uint32_t phaseGap(int32_t a, int32_t b) { return static_cast<uint32_t>(a) - static_cast<uint32_t>(b); }

// Two channels in, two out, as the host hands them: output blocks and input
// blocks are distinct.
struct ProcessorRig {
    SignalBlock out[2];
    SignalBlock in[2];

    // Runs whole 32-sample blocks of left/right through p; returns the
    // outputs. A missing right channel is silence.
    void run(DspProcessor& p, const std::vector<float>& left, const std::vector<float>& right,
             std::vector<float>& outLeft, std::vector<float>& outRight)
    {
        const size_t n = left.size() / kSignalBlockSize * kSignalBlockSize;
        outLeft.assign(n, 0.0f);
        outRight.assign(n, 0.0f);
        for (size_t at = 0; at < n; at += kSignalBlockSize) {
            for (int i = 0; i < kSignalBlockSize; ++i) {
                in[0].data[i] = left[at + i];
                in[1].data[i] = at + i < right.size() ? right[at + i] : 0.0f;
            }
            p.process(out, in, 0);
            for (int i = 0; i < kSignalBlockSize; ++i) {
                outLeft[at + i] = out[0].data[i];
                outRight[at + i] = out[1].data[i];
            }
        }
    }

    // One block of the same value everywhere on both inputs.
    void runSilentBlocks(DspProcessor& p, int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kSignalBlockSize; ++i)
                in[0].data[i] = in[1].data[i] = 0.0f;
            p.process(out, in, 0);
        }
    }
};

// Both input blocks of a rig with seeded uniform noise in [-1, 1), without
// touching the heap (the allocation tests call it while counting).
inline void fillNoise(ProcessorRig& rig, unsigned seed)
{
    uint32_t state = seed * 2654435761u + 12345u;
    for (SignalBlock& block : rig.in)
        for (int i = 0; i < kSignalBlockSize; ++i) {
            state = state * 1664525u + 1013904223u;
            block.data[i] = static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
        }
}

// A sine made by sox as raw float32 at the given rate.
inline bool soxSine(double rate, double freq, double seconds, std::vector<float>& v, std::string& why)
{
    using namespace brastel::test;
    if (!haveTool("sox")) {
        why = "sox is not available";
        return false;
    }
    const std::string path = makeTempDir("sine") + "/sine.f32";
    std::ostringstream cmd;
    cmd << "sox -n -r " << rate << " -e floating-point -b 32 -c 1 -t raw " << path << " synth " << seconds
        << " sine " << freq << " vol 0.5";
    if (runCommand(cmd.str()) != 0) {
        why = "sox failed";
        return false;
    }
    v = readFloats(path);
    return true;
}

// White noise made by sox as raw float32.
inline bool soxNoise(double rate, double seconds, std::vector<float>& v, std::string& why)
{
    using namespace brastel::test;
    if (!haveTool("sox")) {
        why = "sox is not available";
        return false;
    }
    const std::string path = makeTempDir("noise") + "/noise.f32";
    std::ostringstream cmd;
    cmd << "sox -R -n -r " << rate << " -e floating-point -b 32 -c 1 -t raw " << path << " synth " << seconds
        << " whitenoise vol 0.5";
    if (runCommand(cmd.str()) != 0) {
        why = "sox failed";
        return false;
    }
    v = readFloats(path);
    return true;
}

// Runs tools/fixtures/<script> with the given arguments (each "@" is the
// next signal, written to a temporary raw file first) and returns its numbers.
inline bool measureWith(const std::string& script, const std::string& kind, const std::vector<std::string>& args,
                        const std::vector<const std::vector<float>*>& signals, std::vector<double>& numbers,
                        std::string& why)
{
    using namespace brastel::test;
    const std::string python = systemPython();
    if (runCommand(python + " -c 'import scipy.signal' >/dev/null 2>&1") != 0) {
        why = "python3 with scipy is not available";
        return false;
    }
    const std::string dir = makeTempDir("measure");
    std::string command = python + " " + sourcePath("tools/fixtures/" + script) + " " + kind;
    size_t next = 0;
    for (const std::string& a : args) {
        if (a == "@") {
            const std::string path = dir + "/s" + std::to_string(next) + ".f32";
            writeFloats(path, *signals[next++]);
            command += " " + path;
        } else {
            command += " " + a;
        }
    }
    std::string output;
    if (runCommand(command, &output) != 0) {
        why = "measurement script failed";
        return false;
    }
    std::istringstream in(output);
    numbers.clear();
    double x;
    while (in >> x)
        numbers.push_back(x);
    return !numbers.empty();
}

// The same with tools/fixtures/modulation_measure.py.
inline bool measure(const std::string& kind, const std::vector<std::string>& args,
                    const std::vector<const std::vector<float>*>& signals, std::vector<double>& numbers,
                    std::string& why)
{
    return measureWith("modulation_measure.py", kind, args, signals, numbers, why);
}
