#pragma once
// Fixtures of the groove playback tests: loop audio made by sox, slice
// sequences from MIDI files made by mido, loops built from both, a listener
// that records what the player tells it, and onsets of rendered output found
// by numpy.
#include "GroovePlayer.h"
#include "Loop.h"
#include "LoopSlice.h"
#include "MemoryAudioFile.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "../grooves/SliceSequenceFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace groovetest {

inline std::string script(const std::string& name) { return brastel::test::sourcePath("tests/synth/scripts/" + name); }

// A stereo 16-bit click track: `count` clicks of 2 ms, `spacing` seconds apart.
inline std::string makeClickTrack(const std::string& dir, int count, double spacing)
{
    std::string path = dir + "/clicks.wav";
    char command[512];
    std::snprintf(command, sizeof command,
                  "sox -n -r 44100 -c 2 -b 16 '%s' synth 0.002 square 100 pad 0 %.6f repeat %d 2>&1", path.c_str(),
                  spacing - 0.002, count - 1);
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(command, &out), 0) << out;
    return path;
}

// A MIDI file from mido: one note per entry "note:beginTick:endTick".
inline std::string makeMidiSequence(const std::string& dir, const std::string& notes, int ticksPerQuarter = 480,
                                    const std::string& meter = "4/4")
{
    std::string path = dir + "/sequence.mid";
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script("groove_sequence.py") + "' '" +
                                            path + "' " + std::to_string(ticksPerQuarter) + " " + meter + " " + notes +
                                            " 2>&1",
                                        &out),
              0)
        << out;
    return path;
}

// Onsets (frames) of a float32 mono file: where |x| rises above the
// threshold after at least `quiet` frames below it.
inline std::vector<int> findOnsets(const std::vector<float>& samples, const std::string& dir, double threshold = 0.05,
                                   int quiet = 200)
{
    std::string path = dir + "/render.f32";
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    std::fclose(f);
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script("onsets.py") + "' '" + path +
                                            "' " + std::to_string(threshold) + " " + std::to_string(quiet) + " 2>&1",
                                        &out),
              0)
        << out;
    std::vector<int> onsets;
    std::istringstream in(out);
    int v = 0;
    while (in >> v)
        onsets.push_back(v);
    return onsets;
}

// A loop over the audio file with one slice per range, playing `sequence`
// (which it takes over). The loop owns the audio.
inline std::unique_ptr<Loop> makeLoop(MemoryAudioFile* audio, const std::vector<std::pair<int, int>>& ranges,
                                      SliceSequence* sequence)
{
    std::vector<LoopSlice> slices;
    for (auto [b, e] : ranges)
        slices.push_back(LoopSlice::make(b, e));
    auto loop = std::make_unique<Loop>(audio, 1, slices.data(), static_cast<int>(slices.size()), -1, 120.0f, nullptr,
                                       nullptr, nullptr, 480, 4, 4);
    if (audio)
        loop->adoptAudio(audio);
    delete loop->sequence;
    loop->sequence = sequence;
    loop->name.assign("test loop");
    return loop;
}

using sequencetest::newSequence;
// A sequence of steps {begin, end, slice} closed by the marker at `length` (the caller owns it).
inline SliceSequence* makeSequence(const std::vector<std::vector<int>>& steps, int length, int ticksPerQuarter = 480,
                                   int numerator = 4, int denominator = 4)
{
    return newSequence(steps, length, ticksPerQuarter, numerator, denominator);
}

struct RecordedEvent {
    int code;
    int frame;
    GrooveEvent e;
};

// Records every event with the frame it came in; reports a settable tempo.
class RecordingListener : public GrooveListener {
public:
    // Room for a long run, so that recording allocates nothing while the player plays.
    RecordingListener() { events.reserve(100000); }
    int event(int code, const GrooveEvent& e) override
    {
        events.push_back({code, frame, e});
        return silenceAudible && code == 5 ? 1 : 0;
    }
    float tempo(float) override { return hostTempo; }
    std::vector<RecordedEvent> ofCode(int code) const
    {
        std::vector<RecordedEvent> out;
        for (const auto& r : events)
            if (r.code == code)
                out.push_back(r);
        return out;
    }

    std::vector<RecordedEvent> events;
    float hostTempo = 120.0f;
    int frame = 0;
    bool silenceAudible = false;
};

} // namespace groovetest
