// A part's rendering checked from outside: a MIDI file written by python3-mido
// is read by the project's MIDI file reader and played into a part of sine
// test voices; the renderings go to WAV files through WavFile and are
// measured by numpy (pitch against the tuning reference, the bend, levels,
// pan, the pedal, the 32-sample alignment) and by sox stats.
//
// The part's own note path is not what is under test here: a small driver
// below starts and stops the voices, sets the pedal, the expression level
// and the bend from the file's events, at their exact frames.
#include "PartRenderEngine.h"

#include "KnobCurves.h"
#include "Midi_NEW_File.h"
#include "TestSupport.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using brastel::test::runCommand;

constexpr int kRate = 44100;
constexpr int kPitchBendUp = 2473 + 35;  // "pbup"

struct TimedEvent {
    int frame;
    int status;
    int data1;
    int data2;
};

std::vector<TimedEvent> readEvents(const std::string& path)
{
    Midi_NEW_File file;
    EXPECT_TRUE(file.read(path));
    file.rebuildTimeMap();
    std::vector<TimedEvent> events;
    for (int t = 0; t < file.getTrackCount(); ++t)
        for (int i = 0; i < file.eventCount(t); ++i) {
            const MidiEvent& e = file.event(t, i);
            if (e.isMeta() || e.size() < 2)
                continue;
            const int frame = static_cast<int>(std::lround(file.secondsOfEvent(t, i) * kRate));
            events.push_back({frame, e.statusByte() & 0xf0, e.byteAt(1), e.size() > 2 ? e.byteAt(2) : 0});
        }
    return events;
}

// Plays the events into the engine and renders `total` frames, in host
// buffers of at most `cap` frames that also end at every event.
std::vector<float> play(PartRenderEngine& engine, const std::vector<TimedEvent>& events, int total, int cap,
                        float pan)
{
    double bendRatio = 1.0;
    std::vector<float> interleaved;
    size_t next = 0;
    int position = 0;
    const int bendRange = parameterValueToIndex(engine.getParameter(kPitchBendUp));
    while (position < total) {
        for (; next < events.size() && events[next].frame <= position; ++next) {
            const TimedEvent& e = events[next];
            if (e.status == 0x90 && e.data2 > 0) {
                SineTestVoice* v = engine.startSine(e.data1, engine.tuning().noteFrequency(e.data1, 0.0f, 440.0f));
                v->bendRatio = &bendRatio;
            } else if (e.status == 0x80 || e.status == 0x90) {
                for (int place = 0; place < VoicePool::kPlaces; ++place) {
                    auto* v = static_cast<SineTestVoice*>(static_cast<VoiceBase*>(engine.voicePool(1).objectAt(place)));
                    if (engine.voicePool(1).placeFlag(place) && v->key == e.data1 && !v->releaseOffsetSet)
                        v->noteOff(0);
                }
            } else if (e.status == 0xe0) {
                const double raw = e.data1 + 128.0 * e.data2;
                bendRatio = std::pow(2.0, (raw - 8192.0) / 8191.0 * bendRange / 12.0);
            } else if (e.status == 0xb0 && e.data1 == 64) {
                engine.setSustainPedal(e.data2 >= 64);
            } else if (e.status == 0xb0 && e.data1 == 11) {
                engine.setOutputLevel(static_cast<float>(e.data2) / 127.0f);
            }
        }
        int frames = std::min(cap, total - position);
        if (next < events.size())
            frames = std::min(frames, events[next].frame - position);
        OutputList out(frames);
        engine.render(out.lists, frames, 0.5f, pan, 1, 0);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                interleaved.push_back(out.at(c, i));
        position += frames;
    }
    return interleaved;
}

void writeWav(const std::string& path, const std::vector<float>& interleaved)
{
    WavFile wav;
    const int frames = static_cast<int>(interleaved.size() / 2);
    ASSERT_EQ(wav.openForWriting(path.c_str(), kRate, 2, 4, frames), 0);
    ASSERT_EQ(wav.writeFrames(interleaved.data(), frames), 1);
    ASSERT_EQ(wav.close(), 0);
}

std::map<std::string, double> parseLines(const std::string& text)
{
    std::map<std::string, double> values;
    std::istringstream in(text);
    std::string name;
    double value;
    while (in >> name >> value)
        values[name] = value;
    return values;
}

// "Pk lev dB" and "RMS lev dB" of sox's overall column.
bool soxLevels(const std::string& path, double& peakDb, double& rmsDb)
{
    std::string text;
    if (runCommand("sox '" + path + "' -n stats 2>&1", &text) != 0)
        return false;
    std::istringstream in(text);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string a, b, c;
        words >> a >> b >> c;
        double overall;
        if (a == "Pk" && b == "lev" && c == "dB" && (words >> overall)) {
            peakDb = overall;
            ++found;
        } else if (a == "RMS" && b == "lev" && c == "dB" && (words >> overall)) {
            rmsDb = overall;
            ++found;
        }
    }
    return found == 2;
}

TEST(PartRenderMidi, AMidoFileRenderedThroughAPartMeetsItsPitchLevelPanPedalAndAlignment)
{
    const std::string dir = brastel::test::makeTempDir("partmidi");
    const std::string script = brastel::test::sourcePath("tests/engine/scripts/part_render_midi.py");
    const std::string mid = dir + "/song.mid";
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " '" + script + "' write '" + mid + "'"), 0);
    const std::vector<TimedEvent> events = readEvents(mid);
    ASSERT_EQ(events.size(), 18u);
    EXPECT_EQ(events[6].frame, 66150);  // the fourth note at 1.5 s
    const int total = events.back().frame + kRate / 5;
    const float pan = 0.3f;

    CountingUnitType unitType;
    std::vector<float> plain, round;
    {
        PartRenderEngine engine;
        engine.setParameter(kPitchBendUp, 0, 0, indexToParameterValue(2));
        engine.unbufferRacks();
        plain = play(engine, events, total, 256, pan);
    }
    {
        // The layer's whole signal round the aux bus and back, beside part
        // rack 1, which holds a unit and runs in 32-sample blocks of host
        // buffers of 100 frames.
        PartRenderEngine engine;
        engine.setParameter(kPitchBendUp, 0, 0, indexToParameterValue(2));
        engine.unbufferRacks();
        engine.partRack(0)->bufferedPath = true;
        engine.putUnit(*engine.partRack(0), 0);
        engine.setParameter(PartLayout::layerPlaceIndex(0, 267), 0, 0, 1.0f);
        engine.setParameter(2505, 0, 0, 1.0f);
        round = play(engine, events, total, 100, pan);
    }
    const std::string plainWav = dir + "/plain.wav";
    const std::string roundWav = dir + "/round.wav";
    writeWav(plainWav, plain);
    writeWav(roundWav, round);

    std::string report;
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " '" + script + "' check '" + mid + "' '" + plainWav + "' '" +
                             roundWav + "' " + std::to_string(pan),
                         &report),
              0)
        << report;
    RecordProperty("measurements", report);
    const auto m = parseLines(report);
    for (int note : {57, 64, 69, 60, 67, 72})
        EXPECT_LT(m.at("pitch_error_" + std::to_string(note)), 0.001) << note << "\n" << report;
    EXPECT_LT(m.at("bend_error"), 0.001) << report;
    EXPECT_NEAR(m.at("bend_semitones"), 2.0, 0.01);
    // Unity levels and a part gain of 0.5: left + right amplitude of a
    // centred source is 2 x 0.5 at any pan position of this law; expression
    // 64 scales the notes after it.
    const double g = knobToGain(0.75f) * knobToGain(0.75f) * 0.5;
    for (int note : {57, 64, 69, 60})
        EXPECT_NEAR(m.at("level_" + std::to_string(note)), 2.0 * g, 0.005) << note;
    EXPECT_NEAR(m.at("level_67") / m.at("level_57"), 64.0 / 127.0, 0.005);
    EXPECT_NEAR(m.at("pan_ratio"), m.at("pan_ratio_expected"), 0.01 * m.at("pan_ratio_expected"));
    EXPECT_GT(m.at("held_level"), 0.3);
    EXPECT_LT(m.at("after_level"), 1e-6);
    EXPECT_EQ(m.at("lag"), 32.0);
    EXPECT_LT(m.at("residual"), 1e-3);

    // sox reads the same file and finds its peak and RMS.
    double peak = 0.0, sum = 0.0;
    for (float s : plain) {
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
        sum += static_cast<double>(s) * s;
    }
    double soxPeak = 0.0, soxRms = 0.0;
    ASSERT_TRUE(soxLevels(plainWav, soxPeak, soxRms));
    EXPECT_NEAR(soxPeak, 20.0 * std::log10(peak), 0.05);
    EXPECT_NEAR(soxRms, 20.0 * std::log10(std::sqrt(sum / static_cast<double>(plain.size()))), 0.05);
}

} // namespace
