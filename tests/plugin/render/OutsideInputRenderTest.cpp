// Inputs from outside that the renderer refuses, each with its cause, exit
// status 2 and nothing touched: a folder named as the song, an output path
// that is no regular file (a device, a pipe, a symbolic link), and a song
// timed in SMPTE frames (written by python3).
#include "RenderCommands.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(OutsideInputRender, RefusedInputsNameTheirCauseAndTouchNothing)
{
    const std::string dir = brastel::test::makeTempDir("outsideinput");
    const std::string song = dir + "/song.mid";
    int status = -1;
    ASSERT_EQ(render_commands::writeFixtureSong(song), 0);
    // A type 0 file whose division is 25 frames a second of 40 subframes.
    const std::string smpte = dir + "/smpte.mid";
    ASSERT_EQ((render_commands::runJoined(brastel::test::systemPython() +
                               " -c \"import sys; open(sys.argv[1], 'wb').write(b'MThd\\x00\\x00\\x00\\x06\\x00\\x00"
                               "\\x00\\x01\\xe7\\x28MTrk\\x00\\x00\\x00\\x0c\\x00\\x90\\x45\\x64\\x60\\x80\\x45\\x00"
                               "\\x00\\xff\\x2f\\x00')\" '" + smpte + "'",
                           &status),
               status),
              0);
    // A tempo of 0 microseconds per quarter, then a meter change 41 ticks in.
    const std::string stopped = dir + "/stopped.mid";
    ASSERT_EQ((render_commands::runJoined(brastel::test::systemPython() +
                               " -c \"import sys; open(sys.argv[1], 'wb').write(b'MThd\\x00\\x00\\x00\\x06\\x00\\x00"
                               "\\x00\\x01\\x01\\xe0MTrk\\x00\\x00\\x00\\x13\\x00\\xff\\x51\\x03\\x00\\x00\\x00"
                               "\\x29\\xff\\x58\\x04\\x04\\x02\\x18\\x08\\x00\\xff\\x2f\\x00')\" '" + stopped + "'",
                           &status),
               status),
              0);
    ASSERT_EQ(::mkdir((dir + "/folder.mid").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.wav").c_str(), 0644), 0);
    brastel::test::writeFileBytes(dir + "/kept.wav", "the link's target");
    ASSERT_EQ(::symlink((dir + "/kept.wav").c_str(), (dir + "/link.wav").c_str()), 0);
    const struct {
        std::string songPath, wavPath, cause;
    } cases[] = {
        {dir + "/folder.mid", dir + "/out.wav", "not a regular file"},
        {song, "/dev/full", "not a regular file"},
        {song, dir + "/pipe.wav", "not a regular file"},
        {song, dir + "/link.wav", "not a regular file"},
        {smpte, dir + "/out.wav", "frames per second"},
        {stopped, dir + "/out.wav", "a tempo of 0 microseconds per quarter note at tick 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.songPath + " -> " + c.wavPath);
        const std::string said = render_commands::runJoined(std::string(BRASTEL_RENDERER) + " --module '" + BRASTEL_TONE_MODULE +
                                                 "' '" + c.songPath + "' '" + c.wavPath + "'",
                                             &status);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find(c.cause), std::string::npos) << said;
        struct stat s;
        EXPECT_NE(::stat((dir + "/out.wav").c_str(), &s), 0);
        EXPECT_NE(::stat((c.wavPath + ".partial").c_str(), &s), 0);
    }
    // Nothing touched: the pipe is still a pipe, the link still a link to its text.
    struct stat s;
    ASSERT_EQ(::lstat((dir + "/pipe.wav").c_str(), &s), 0);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));
    ASSERT_EQ(::lstat((dir + "/link.wav").c_str(), &s), 0);
    EXPECT_TRUE(S_ISLNK(s.st_mode));
    EXPECT_EQ(brastel::test::readFileBytes(dir + "/kept.wav"), "the link's target");
}

// Without a state the product's module plays the default multi the installer
// puts into the data folder, and a patch goes into that multi's first part:
// in a data folder without it the renderer refuses both, naming the script
// that installs it, and writes nothing.
TEST(OutsideInputRender, TheProductPlaysInItsInstalledDefaultMultiAndRefusesWithoutIt)
{
    using render_commands::runJoined;
    const std::string dir = brastel::test::makeTempDir("defaultmulti");
    const std::string python = brastel::test::systemPython();
    // A3 (220 Hz) on channel 1 for a second, written by python3-mido.
    brastel::test::writeFileBytes(dir + "/song.py", R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', channel=0, note=57, velocity=100, time=0))
t.append(mido.Message('note_off', channel=0, note=57, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)");
    const std::string song = dir + "/a3.mid";
    int status = -1;
    std::string said = runJoined(python + " '" + dir + "/song.py' '" + song + "'", &status);
    ASSERT_EQ(status, 0) << said;
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    const auto render = [&](const std::string& dataHome, const std::string& options, const std::string& wav) {
        return runJoined("XDG_DATA_HOME='" + dataHome + "' timeout 300 " + BRASTEL_RENDERER + " --module '" + module +
                             "' " + options + " --tail 0.2 '" + song + "' '" + wav + "'",
                         &status);
    };

    const std::string empty = dir + "/empty";
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    for (const std::string& options : {std::string(), "--patch '" + patch + "'"}) {
        SCOPED_TRACE(options.empty() ? "no state" : options);
        const std::string wav = dir + "/refused.wav";
        said = render(empty, options, wav);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find("tools/install-data"), std::string::npos) << said;
        struct stat s;
        EXPECT_NE(::stat(wav.c_str(), &s), 0);
        EXPECT_NE(::stat((wav + ".partial").c_str(), &s), 0);
    }

    const std::string data = dir + "/data";
    ASSERT_FALSE(render_commands::installedProductBundle(data).empty());
    const std::string wav = dir + "/played.wav";
    said = render(data, "", wav);
    ASSERT_EQ(status, 0) << said;
    // Past the attack, the held note's fundamental.
    const std::string hz = runJoined(python + " '" +
                                     brastel::test::sourcePath("tests/plugin/scripts/song_fixture.py") +
                                     "' pitch '" + wav + "' 0.2 0.9");
    EXPECT_NEAR(std::stod(hz), 220.0, 2.0) << said;
    EXPECT_NE(said.find("part 1"), std::string::npos) << said;
}
