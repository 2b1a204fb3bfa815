// The command-line renderer as a user runs it: a song written and timed by
// python3-mido played through a module loaded like any host loads one, the WAV
// read back by sox and python3's wave module, onsets and pitch measured with
// numpy; and the failures a user meets, each with its cause and no WAV file.
#include "DadudOzuduv.h"
#include "MidiSchedule.h"
#include "RenderCommands.h"
#include "RenderState.h"
#include "SongRenderer.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;

const std::string kRenderer = BRASTEL_RENDERER;
const std::string kToneModule = BRASTEL_TONE_MODULE;
const std::string kNoEntryModule = BRASTEL_NO_ENTRY_MODULE;

std::string fixtureScript() { return "/usr/bin/python3 " + sourcePath("tests/plugin/scripts/song_fixture.py"); }

std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    const int rc = runCommand(command + " 2>&1", &out);
    if (status)
        *status = rc;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::vector<double> numbers(const std::string& json) { return brastel::test::numbersInList(json); }

bool exists(const std::string& path)
{
    struct stat s;
    return ::stat(path.c_str(), &s) == 0;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct RenderFixture : ::testing::Test {
    void SetUp() override
    {
        dir = makeTempDir("render");
        song = dir + "/song.mid";
        noteTimes = numbers(run(fixtureScript() + " write '" + song + "'"));
        ASSERT_EQ(noteTimes.size(), 9u) << "python3-mido wrote and timed the song";
    }
    // The renderer program with the tone module; its exit status in *status.
    std::string render(const std::string& options, const std::string& wav, int* status)
    {
        return run(kRenderer + " --module '" + kToneModule + "' " + options + " '" + song + "' '" + wav + "'", status);
    }
    std::string dir, song;
    std::vector<double> noteTimes;
};

} // namespace

TEST_F(RenderFixture, NotesSoundAtTheSongsTimesAcrossTempoChanges)
{
    const std::string wav = dir + "/song.wav";
    int status = -1;
    const std::string said = render("--tail 0.5", wav, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(run("sox --i -c '" + wav + "'"), "2");
    EXPECT_EQ(run("sox --i -b '" + wav + "'"), "24");
    EXPECT_EQ(run("sox --i -r '" + wav + "'"), "44100");
    const std::vector<double> info = numbers(run(fixtureScript() + " info '" + wav + "'"));
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0], 2);
    EXPECT_EQ(info[1], 3);
    // Up to the last event (the last note-off, 120 ticks at 90 bpm after the
    // last note-on) and the tail.
    EXPECT_NEAR(info[3] / 44100.0, noteTimes.back() + 1.0 / 6.0 + 0.5, 0.001);

    const std::vector<double> onsets = numbers(run(fixtureScript() + " onsets '" + wav + "'"));
    ASSERT_EQ(onsets.size(), noteTimes.size()) << run(fixtureScript() + " onsets '" + wav + "'");
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], noteTimes[i], 0.002) << "note " << i;
}

TEST_F(RenderFixture, ANoteOfKnownPitchMeasuresItsFrequency)
{
    const std::string wav = dir + "/pitch.wav";
    int status = -1;
    ASSERT_EQ((render("--rate 48000 --block 100", wav, &status), status), 0);
    EXPECT_EQ(run("sox --i -r '" + wav + "'"), "48000");
    // The first note (A4) sounds from 0.125 s for 0.125 s; the fifth (A5) from 1.667 s for 0.167 s.
    EXPECT_NEAR(std::stod(run(fixtureScript() + " pitch '" + wav + "' 0.13 0.245")), 440.0, 1.0);
    EXPECT_NEAR(std::stod(run(fixtureScript() + " pitch '" + wav + "' 1.675 1.825")), 880.0, 1.5);
}

TEST_F(RenderFixture, OneSongRenderedTwiceGivesTheSameBytes)
{
    int first = -1, second = -1;
    render("--block 64", dir + "/a.wav", &first);
    render("--block 64", dir + "/b.wav", &second);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 0);
    const std::string a = readFile(dir + "/a.wav");
    EXPECT_GT(a.size(), 100000u);
    EXPECT_TRUE(a == readFile(dir + "/b.wav"));
    // Another block size moves no event: the same samples.
    int third = -1;
    render("--block 1000", dir + "/c.wav", &third);
    ASSERT_EQ(third, 0);
    EXPECT_TRUE(a == readFile(dir + "/c.wav"));
}

// A render of several seconds goes to the file in chunks of about 1.5 s,
// each written while the next one fills: notes over 7.5 s, each in a chunk of
// its own place, sound at their times, and every block size gives the same bytes.
TEST_F(RenderFixture, ALongRenderWrittenInChunksKeepsEveryNoteInPlace)
{
    const std::string scattered = dir + "/scattered.mid";
    const std::vector<double> times = numbers(run(fixtureScript() + " scattered '" + scattered + "'"));
    ASSERT_EQ(times.size(), 16u);
    ASSERT_GT(times.back(), 7.0) << "the notes reach past four chunks";
    std::string first;
    for (const int block : {1000, 64, 8192}) {
        SCOPED_TRACE(block);
        const std::string wav = dir + "/chunks-" + std::to_string(block) + ".wav";
        int status = -1;
        const std::string said = run(kRenderer + " --module '" + kToneModule + "' --block " + std::to_string(block) +
                                         " --tail 0.5 '" + scattered + "' '" + wav + "'",
                                     &status);
        ASSERT_EQ(status, 0) << said;
        const std::vector<double> onsets = numbers(run(fixtureScript() + " onsets '" + wav + "'"));
        ASSERT_EQ(onsets.size(), times.size());
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets[i], times[i], 0.001) << "note " << i;
        const std::string bytes = readFile(wav);
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the same samples as with blocks of 1000 frames";
    }
}

TEST_F(RenderFixture, AMultiOrAPatchGivesThePluginItsState)
{
    writeFile(dir + "/quiet.multi", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                    "<DadudOzuduv><SynthSubEngine level=\"0.25\"/></DadudOzuduv>\n");
    writeFile(dir + "/soft.prt_brs", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                     "<VexoPart level=\"0.125\"><SynthEngine/></VexoPart>\n");
    const struct {
        std::string options;
        double peak;
    } cases[] = {
        {"", 0.5},
        {"--multi '" + dir + "/quiet.multi'", 0.25},
        {"--patch '" + dir + "/soft.prt_brs'", 0.125},
    };
    for (const auto& c : cases) {
        const std::string wav = dir + "/state.wav";
        int status = -1;
        const std::string said = render(c.options, wav, &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_NEAR(std::stod(run(fixtureScript() + " peak '" + wav + "'")), c.peak, 0.002) << c.options;
    }
}

TEST_F(RenderFixture, EachFailureNamesItsCauseExitsWithTwoAndWritesNoWav)
{
    writeFile(dir + "/notamodule.so", "plain text, no module");
    const std::string full = readFile(song);
    writeFile(dir + "/truncated.mid", full.substr(0, full.size() / 2));
    writeFile(dir + "/foreign.multi", "<?xml version=\"1.0\"?>\n<SomethingElse/>\n");
    writeFile(dir + "/foreign.prt_brs", "not xml at all");
    writeFile(dir + "/partless.multi", "<?xml version=\"1.0\"?>\n<DadudOzuduv/>\n");
    const std::string wav = dir + "/never.wav";
    const struct {
        std::string command;
        std::string cause;
    } cases[] = {
        {"--module '" + dir + "/missing' '" + song + "'", "missing"},
        {"--module '" + dir + "/notamodule.so' '" + song + "'", "notamodule.so"},
        {"--module '" + kNoEntryModule + "' '" + song + "'", "VSTPluginMain"},
        {"--module '" + kToneModule + "' '" + dir + "/truncated.mid'", "truncated.mid"},
        {"--module '" + kToneModule + "' '" + dir + "/absent.mid'", "absent.mid"},
        {"--module '" + kToneModule + "' --multi '" + dir + "/foreign.multi' '" + song + "'", "not a multi file"},
        {"--module '" + kToneModule + "' --patch '" + dir + "/foreign.prt_brs' '" + song + "'", "not a patch file"},
        {"--module '" + kToneModule + "' --multi '" + dir + "/partless.multi' '" + song + "'", "has no part"},
        {"--module '" + kToneModule + "' --rate 7 '" + song + "'", "sample rate"},
        {"--module '" + kToneModule + "' --multi a --patch b '" + song + "'", "exclude"},
    };
    for (const auto& c : cases) {
        int status = -1;
        const std::string said = run(kRenderer + " " + c.command + " '" + wav + "'", &status);
        EXPECT_EQ(status, 2) << c.command << "\n" << said;
        EXPECT_NE(said.find(c.cause), std::string::npos) << said;
        EXPECT_FALSE(exists(wav)) << c.command;
        EXPECT_FALSE(exists(wav + ".partial")) << c.command;
    }
}

TEST_F(RenderFixture, TheScheduleFollowsTheTempoMapAndTheMeter)
{
    MidiSchedule schedule;
    std::string error;
    ASSERT_TRUE(schedule.load(song, 1000.0, error)) << error;
    std::vector<double> onTimes;
    for (const ScheduledMidi& m : schedule.events())
        if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
            onTimes.push_back(m.frame / 1000.0);
    ASSERT_EQ(onTimes.size(), noteTimes.size());
    for (size_t i = 0; i < onTimes.size(); ++i)
        EXPECT_NEAR(onTimes[i], noteTimes[i], 0.0005) << i;
    // Tempo 120 in 3/4 for three beats, 90 for three beats (2 s, to the file's
    // microsecond tempo), then 150.
    const struct {
        std::int64_t frame;
        double quarters, tempo, barStart;
    } points[] = {
        {0, 0.0, 120.0, 0.0},         {1000, 2.0, 120.0, 0.0},   {1500, 3.0, 90.0, 3.0},
        {2500, 4.5, 90.0, 3.0},       {3510, 6.025, 150.0, 6.0}, {3900, 7.0, 150.0, 6.0},
        {4710, 9.025, 150.0, 9.0},
    };
    for (const auto& p : points) {
        const TimelinePoint t = schedule.timelineAt(p.frame);
        EXPECT_NEAR(t.quarters, p.quarters, 1e-5) << p.frame;
        EXPECT_NEAR(t.tempo, p.tempo, 1e-4) << p.frame;
        EXPECT_NEAR(t.barStart, p.barStart, 1e-6) << p.frame;
        EXPECT_EQ(t.numerator, 3);
        EXPECT_EQ(t.denominator, 4);
    }
    // The renderer ends its blocks where the tempo changes: the frame named
    // is the first that reports the new tempo, the one before still the old.
    const struct {
        std::int64_t after, change;
        double before, then;
    } changes[] = {{0, 1500, 120.0, 90.0}, {1499, 1500, 120.0, 90.0}, {1500, 3500, 90.0, 150.0}};
    for (const auto& c : changes) {
        const std::int64_t next = schedule.nextChangeAfter(c.after);
        EXPECT_NEAR(static_cast<double>(next), static_cast<double>(c.change), 1.0) << c.after;
        EXPECT_NEAR(schedule.timelineAt(next - 1).tempo, c.before, 1e-4) << c.after;
        EXPECT_NEAR(schedule.timelineAt(next).tempo, c.then, 1e-4) << c.after;
    }
    EXPECT_EQ(schedule.nextChangeAfter(3600), -1) << "no change after the last";
}

TEST(RenderState, APatchTakesThePlaceOfTheFirstPartOnly)
{
    const std::string dir = makeTempDir("renderstate");
    writeFile(dir + "/p.prt_brs", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                  "<VexoPart name=\"Bell \xe9\"><VexoEngineParamBlock a=\"1\"/>"
                                  "<SynthEngine><SYNTHENG Vers=\"25\"/></SynthEngine></VexoPart>\n");
    const std::string multi = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DadudOzuduv v=\"3\">"
                              "<ENTRYDESCR/><SynthSubEngine name=\"Default\"><X/></SynthSubEngine>"
                              "<SynthSubEngine name=\"Second\"><Y/></SynthSubEngine></DadudOzuduv>";
    std::string state, error;
    ASSERT_TRUE(patchStateFromFile(dir + "/p.prt_brs", multi + std::string(1, '\0'), state, error)) << error;
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state.back(), '\0') << "the state ends with its zero byte";
    state.pop_back();
    writeFile(dir + "/out.multi", state);
    // python3's own XML reader: part 0 is the patch, part 1 and the rest unchanged.
    const std::string check = run(
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "p = r.findall('SynthSubEngine'); "
        "print(r.tag, r.get('v'), [c.tag for c in r], p[0].get('name'), [c.tag for c in p[0]], "
        "p[0].find('SynthEngine/SYNTHENG').get('Vers'), p[1].get('name'), [c.tag for c in p[1]])\" '" +
        dir + "/out.multi'");
    EXPECT_EQ(check, "DadudOzuduv 3 ['ENTRYDESCR', 'SynthSubEngine', 'SynthSubEngine'] Bell \xc3\xa9 "
                     "['VexoEngineParamBlock', 'SynthEngine'] 25 Second ['Y']");

    const struct {
        std::string patch, multi, cause;
    } refused[] = {
        {"<Other/>", multi, "not a patch file"},
        {"<VexoPart", multi, "not a patch file"},
        {"<VexoPart/>", "<DadudOzuduv/>", "no part"},
        {"<VexoPart/>", "<Other><SynthSubEngine/></Other>", "no part"},
    };
    for (const auto& r : refused) {
        writeFile(dir + "/r.prt_brs", r.patch);
        EXPECT_FALSE(patchStateFromFile(dir + "/r.prt_brs", r.multi, state, error)) << r.patch;
        EXPECT_NE(error.find(r.cause), std::string::npos) << error;
    }
    EXPECT_FALSE(multiStateFromFile(dir + "/nothing.multi", state, error));
    EXPECT_NE(error.find("nothing.multi"), std::string::npos);
}

// A patch whose layer A plays a synthesis waveform (a sine, key tracking on,
// no semitone or octave shift, no hard sync, amplitude envelope on), as the
// test writes it, reaches the product's module as part 0 of its default
// multi: two held notes sound at their pitches, measured by FFT.
TEST_F(RenderFixture, TheProductModulePlaysASynthesisPatchAtTheNotesPitches)
{
    const std::string module = BRASTEL_MODULE;
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    // A value as the patch files write it: the float's bits in hex.
    const auto hex = [](float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char text[16];
        std::snprintf(text, sizeof text, "%08x", bits);
        return std::string(text);
    };
    const std::string patch = dir + "/Sine.prt_brs";
    {
        std::ofstream out(patch, std::ios::binary);
        out << "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
               "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n"
               "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f000000\" poly=\"3f800000\" >\n<VOICE >\n"
            << "<OSC type=\"" << hex(indexToParameterValue(1)) << "\" level=\"3f400000\" reptch=\"" << hex(1.0f)
            << "\" semi=\"" << hex(indexToParameterValue(24)) << "\" oct=\"" << hex(indexToParameterValue(2))
            << "\" hrdsnc=\"" << hex(1.0f) << "\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
            << " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    }
    const std::string held = dir + "/held.mid";
    const std::vector<double> starts = numbers(run(fixtureScript() + " held '" + held + "'"));
    ASSERT_EQ(starts.size(), 2u);
    const std::string wav = dir + "/sine.wav";
    int status = -1;
    const std::string rendered = run(kRenderer + " --module '" + module + "' --patch '" + patch + "' --tail 0.25 '" +
                                     held + "' '" + wav + "'", &status);
    ASSERT_EQ(status, 0) << rendered;
    const std::vector<double> onsets = numbers(run(fixtureScript() + " onsets '" + wav + "'"));
    ASSERT_EQ(onsets.size(), 2u) << "each held note sounds once";
    struct Note {
        double start, hz, tolerance;
    } notes[] = {{starts[0], 440.0, 1.0}, {starts[1], 880.0, 1.5}};
    // The module plays its notes the delay it reports to the host later.
    const double delay = DadudOzuduv::kRenderLatency / 44100.0;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(onsets[i] - delay, notes[i].start, 0.002) << "note " << i;
        // 0.7 s of the held note, past its attack.
        const std::string from = std::to_string(notes[i].start + 0.2), to = std::to_string(notes[i].start + 0.9);
        EXPECT_NEAR(std::stod(run(fixtureScript() + " pitch '" + wav + "' " + from + " " + to)), notes[i].hz,
                    notes[i].tolerance)
            << "note " << i;
    }
    EXPECT_GT(std::stod(run(fixtureScript() + " peak '" + wav + "'")), 0.05);
}

TEST_F(RenderFixture, TheProductModulePlaysTheSongWithTheBuiltInPatchAlikeTwice)
{
    // The product's own module and factory files, installed into this test's
    // data folder as the installer does.
    const std::string module = BRASTEL_MODULE;
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    const std::string patch = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    // Part 0 (MIDI channel 1) holds the patch: the first track's eight notes
    // sound; the second track's note is on channel 2, whose part is empty.
    std::vector<double> channelOne = noteTimes;
    channelOne.erase(channelOne.begin() + 6);
    // Each note starts at its own frame of the host block: with blocks of 64
    // frames and with the renderer's default of 512 (11.6 ms) alike, every
    // onset lies within 2 ms of the song's time once the delay the module
    // reports is taken off.
    const double delay = DadudOzuduv::kRenderLatency / 44100.0;
    for (const std::string block : {"--block 64 ", ""}) {
        SCOPED_TRACE(block.empty() ? "default block" : block);
        int first = -1;
        const std::string options = "--module '" + module + "' " + block + "--patch '" + patch + "' --tail 0.25 '" +
                                    song + "' ";
        const std::string firstSaid = run(kRenderer + " " + options + "'" + dir + "/p1.wav'", &first);
        ASSERT_EQ(first, 0) << firstSaid;
        const std::vector<double> info = numbers(run(fixtureScript() + " info '" + dir + "/p1.wav'"));
        ASSERT_EQ(info.size(), 4u);
        EXPECT_NEAR(info[3] / 44100.0, noteTimes.back() + 1.0 / 6.0 + 0.25, 0.001);
        if (!block.empty()) {
            // The same render again gives the same bytes.
            int second = -1;
            run(kRenderer + " " + options + "'" + dir + "/p2.wav'", &second);
            ASSERT_EQ(second, 0);
            EXPECT_TRUE(readFile(dir + "/p1.wav") == readFile(dir + "/p2.wav"));
        }

        const std::vector<double> onsets = numbers(run(fixtureScript() + " onsets '" + dir + "/p1.wav'"));
        ASSERT_EQ(onsets.size(), channelOne.size()) << run(fixtureScript() + " onsets '" + dir + "/p1.wav'");
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets[i] - delay, channelOne[i], 0.002) << "note " << i;
        EXPECT_GT(std::stod(run(fixtureScript() + " peak '" + dir + "/p1.wav'")), 0.1);
    }
}

TEST_F(RenderFixture, EventsBeyondABlocksBoundPlayAtTheStartOfTheNextBlock)
{
    // 1099 events at frame 0; the last (A4 on) is beyond the 1024 a block takes.
    const std::string crowded = dir + "/crowd.mid";
    run(fixtureScript() + " crowd '" + crowded + "'");
    const std::string wav = dir + "/crowd.wav";
    int status = -1;
    const std::string said = run(kRenderer + " --module '" + kToneModule + "' --block 256 --tail 0.1 '" + crowded +
                                     "' '" + wav + "'",
                                 &status);
    ASSERT_EQ(status, 0) << said;
    const std::vector<double> onsets = numbers(run(fixtureScript() + " onsets '" + wav + "'"));
    ASSERT_EQ(onsets.size(), 1u) << "key 60 ends off; only A4 sounds";
    EXPECT_NEAR(onsets[0], 256 / 44100.0, 0.0003) << "held back to the second block's first frame";
    EXPECT_NEAR(std::stod(run(fixtureScript() + " pitch '" + wav + "' 0.05 0.45")), 440.0, 1.0);
}

// The product's module with its built-in patch plays a python3-mido song of
// 16 notes at irregular times alike at every host block size: the onsets of
// one block size agree with every other's within a frame, and each lies
// within 4 frames of its event once the delay the module reports is taken
// off.
TEST_F(RenderFixture, TheProductModuleStartsNotesAtTheirFramesAtEveryBlockSize)
{
    const std::string module = BRASTEL_MODULE;
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    const std::string patch = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    int reported = -1;
    {
        VstHost host;
        ASSERT_TRUE(host.load(module.c_str())) << host.error();
        host.startPlaying(44100.0f, 512);
        reported = host.effect()->initialDelay;
        host.unload();
    }
    ASSERT_GE(reported, 0);
    // One render pass of 128 frames: 2.9 ms at 44.1 kHz.
    ASSERT_GT(reported, 0);
    ASSERT_LE(reported, 128) << "a short delay";

    const std::string scattered = dir + "/scattered.mid";
    const std::vector<double> events = numbers(run(fixtureScript() + " scattered '" + scattered + "'"));
    ASSERT_EQ(events.size(), 16u);
    std::vector<std::vector<double>> onsetsOf;
    for (int block : {100, 128, 200, 500, 1024}) {
        SCOPED_TRACE(block);
        const std::string wav = dir + "/scattered-" + std::to_string(block) + ".wav";
        int status = -1;
        const std::string said = run(kRenderer + " --module '" + module + "' --block " + std::to_string(block) +
                                         " --patch '" + patch + "' --tail 0.25 '" + scattered + "' '" + wav + "'",
                                     &status);
        ASSERT_EQ(status, 0) << said;
        // The first sample of each note above the 24-bit floor's noise.
        const std::vector<double> onsets = numbers(run(fixtureScript() + " onsets '" + wav + "' 0.0001"));
        ASSERT_EQ(onsets.size(), events.size());
        for (size_t i = 0; i < onsets.size(); ++i) {
            const double late = onsets[i] * 44100.0 - events[i] * 44100.0 - reported;
            EXPECT_GE(late, -1.0) << "note " << i;
            EXPECT_LE(late, 4.0) << "note " << i;
        }
        onsetsOf.push_back(onsets);
    }
    for (size_t b = 1; b < onsetsOf.size(); ++b)
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_NEAR(onsetsOf[b][i] * 44100.0, onsetsOf[0][i] * 44100.0, 1.0) << "block set " << b << " note " << i;
}

// A song whose track sends program change 0 at its start and again over a
// held chord plays like the same song without them: the product ships no
// program of its own, so the part keeps its patch and its notes.
TEST_F(RenderFixture, ProgramChangesWithoutAProgramLeaveThePatchAndItsNotes)
{
    const std::string module = BRASTEL_MODULE;
    const std::string bundle = render_commands::installedProductBundle();
    ASSERT_FALSE(bundle.empty());
    const std::string patch = bundle + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    std::string wavs[2];
    for (int programs = 0; programs < 2; ++programs) {
        const std::string song = dir + "/chord-" + std::to_string(programs) + ".mid";
        ASSERT_EQ(numbers(run(fixtureScript() + " chord '" + song + "' " + std::to_string(programs))).size(), 3u);
        wavs[programs] = dir + "/chord-" + std::to_string(programs) + ".wav";
        int status = -1;
        const std::string said = run(kRenderer + " --module '" + module + "' --patch '" + patch +
                                         "' --tail 0.25 '" + song + "' '" + wavs[programs] + "'",
                                     &status);
        ASSERT_EQ(status, 0) << said;
    }
    EXPECT_GT(std::stod(run(fixtureScript() + " peak '" + wavs[0] + "'")), 0.1) << "the chord sounds";
    const std::vector<double> measured = numbers(run(fixtureScript() + " difference '" + wavs[1] + "' '" + wavs[0] + "'"));
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_LT(measured[0], -60.0) << "dB of the difference";
    EXPECT_LE(measured[1], 0.02) << "largest step between samples";
}
