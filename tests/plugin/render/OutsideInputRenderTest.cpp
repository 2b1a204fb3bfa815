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
