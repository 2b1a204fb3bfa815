// State files nested far past any real patch or multi, written by python3:
// the renderer refuses them with a message and exit status 2 before any
// parser recursion could exhaust its stack, and leaves no WAV file.
#include "RenderCommands.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace deep_state_render {

bool present(const std::string& path)
{
    struct stat s;
    return ::stat(path.c_str(), &s) == 0;
}

} // namespace deep_state_render

TEST(DeepStateRender, StateFilesNestedTwoHundredThousandLevelsAreRefused)
{
    using namespace deep_state_render;
    const std::string dir = brastel::test::makeTempDir("deepstate");
    // A root of the right kind holding 200,000 nested elements.
    const std::string write = brastel::test::systemPython() +
                              " -c \"import sys; root, path = sys.argv[1], sys.argv[2]; n = 200000; "
                              "open(path, 'w', encoding='latin-1').write("
                              "'<?xml version=\\\"1.0\\\" encoding=\\\"ISO-8859-1\\\"?>\\n<' + root + '>' + "
                              "'<a>' * n + '</a>' * n + '</' + root + '>\\n')\" ";
    int status = -1;
    ASSERT_EQ((render_commands::runJoined(write + "VexoPart '" + dir + "/deep.prt_brs'", &status), status), 0);
    ASSERT_EQ((render_commands::runJoined(write + "DadudOzuduv '" + dir + "/deep.multi'", &status), status), 0);
    const std::string song = dir + "/song.mid";
    ASSERT_EQ(render_commands::writeFixtureSong(song), 0);
    for (const std::string& option : {"--patch '" + dir + "/deep.prt_brs'", "--multi '" + dir + "/deep.multi'"}) {
        SCOPED_TRACE(option);
        const std::string wav = dir + "/never.wav";
        const std::string said = render_commands::runJoined(std::string(BRASTEL_RENDERER) + " --module '" + BRASTEL_TONE_MODULE +
                                                 "' " + option + " '" + song + "' '" + wav + "'",
                                             &status);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find("levels deep"), std::string::npos) << said;
        EXPECT_FALSE(present(wav));
        EXPECT_FALSE(present(wav + ".partial"));
    }
}
