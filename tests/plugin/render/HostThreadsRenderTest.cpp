// The renderer as a host: idle calls on the thread that started the plug-in,
// process calls on one other thread, and the wait for the loads the restored
// state started, over the tests' tone module, which counts its loads down
// with each idle call.
#include "MidiSchedule.h"
#include "RenderCommands.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace host_threads {

using brastel::test::makeTempDir;
using render_commands::runJoined;

struct HostThreads : ::testing::Test {
    void SetUp() override
    {
        dir = makeTempDir("hostthreads");
        song = dir + "/song.mid";
        ASSERT_EQ(render_commands::writeFixtureSong(song), 0);
        threads = dir + "/threads.txt";
        setenv("BRASTEL_TONE_THREADS", threads.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("BRASTEL_TONE_THREADS");
        unsetenv("BRASTEL_TONE_IDLES");
    }
    // Renders with a tone-module state whose part starts `loads` loads
    // (none named: the module does not know the question).
    std::string render(const char* loads, const std::string& options, const std::string& wav, int* status)
    {
        const std::string multi = dir + "/tone.multi";
        brastel::test::writeFileBytes(multi, std::string("<DadudOzuduv><SynthSubEngine level=\"0.25\"") +
                                                 (loads ? std::string(" loads=\"") + loads + "\"" : "") +
                                                 "/></DadudOzuduv>\n");
        return runJoined(std::string("timeout 120 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_TONE_MODULE +
                             "' --multi '" + multi + "' " + options + " '" + song + "' '" + wav + "'",
                         status);
    }
    // The first frame of each block the renderer hands over at `block`
    // frames: a block also ends where the song's tempo or meter changes.
    std::vector<long> blockStarts(long total, int block) const
    {
        MidiSchedule schedule;
        std::string error;
        EXPECT_TRUE(schedule.load(song, 44100.0, error)) << error;
        std::vector<long> starts;
        for (long start = 0, length = 0; start < total; start += length) {
            starts.push_back(start);
            length = std::min<long>(block, total - start);
            const long change = static_cast<long>(schedule.nextChangeAfter(start));
            if (change > start && change < start + length)
                length = change - start;
        }
        return starts;
    }
    std::string dir, song, threads;
};

} // namespace host_threads

using host_threads::HostThreads;

TEST_F(HostThreads, IdleRunsOnTheStartingThreadAndProcessingOnOneOther)
{
    const std::string wav = dir + "/out.wav";
    int status = -1;
    const std::string said = render(nullptr, "--tail 0.5 --block 256", wav, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("does not report its sound-source loads"), std::string::npos) << said;
    const std::string seen = brastel::test::readFileBytes(threads);
    const std::string frames = render_commands::runJoined("sox --i -s '" + wav + "'");
    const long total = std::atol(frames.c_str());
    ASSERT_GT(total, 44100) << frames;
    const std::vector<long> starts = blockStarts(total, 256);
    const long blocks = static_cast<long>(starts.size());
    // An idle call before the first block at or past each 10 ms mark, and
    // the one the wait for loads makes before the render.
    long idles = 1;
    long nextIdle = 0;
    for (const long start : starts)
        if (start >= nextIdle) {
            ++idles;
            while (nextIdle <= start)
                nextIdle += 441;
        }
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "idle calls %ld, all on the starting thread 1, process calls %ld, all on one other 1\n", idles,
                  blocks);
    EXPECT_EQ(seen, expected);
}
TEST_F(HostThreads, TheRenderWaitsForLoadsAndAShortTimeoutWritesNothing)
{
    const std::string wav = dir + "/out.wav";
    int status = -1;
    // 150 loads, one fewer per idle call: the wait lasts about 1.5 s.
    std::string said = render("150", "--tail 0.2", wav, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("brastel-render: waiting for "), std::string::npos) << said;
    EXPECT_EQ(said.find("does not report"), std::string::npos) << said;
    const std::string seen = brastel::test::readFileBytes(threads);
    EXPECT_NE(seen.find("all on the starting thread 1"), std::string::npos) << seen;

    // Loads that never end: the timeout names them, the earlier output stays.
    ASSERT_TRUE(brastel::test::writeFileBytes(wav, "earlier"));
    said = render("1000000", "--tail 0.2 --load-timeout 1", wav, &status);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find("sound-source loads are still running after 1 s (--load-timeout); nothing was written"),
              std::string::npos)
        << said;
    EXPECT_EQ(brastel::test::readFileBytes(wav), "earlier");
    const std::string others = render_commands::runJoined(
        "ls '" + dir + "' | grep -c -v -e '^out.wav$' -e '^song.mid$' -e '^tone.multi$' -e '^threads.txt$'");
    EXPECT_EQ(others, "0") << "nothing is left beside the output";
}

TEST_F(HostThreads, IdleCallsComeAtTheFirstBlockPastEachTenMillisecondsAtEveryBlockSize)
{
    const std::string idles = dir + "/idles.txt";
    setenv("BRASTEL_TONE_IDLES", idles.c_str(), 1);
    for (const int block : {64, 256, 441, 512, 1000, 4096}) {
        SCOPED_TRACE(block);
        const std::string wav = dir + "/idles.wav";
        int status = -1;
        const std::string said = render(nullptr, "--tail 0.3 --block " + std::to_string(block), wav, &status);
        ASSERT_EQ(status, 0) << said;
        const long total = std::atol(render_commands::runJoined("sox --i -s '" + wav + "'").c_str());
        ASSERT_GT(total, 44100);
        // The frames the plug-in had played at each idle call: the one before
        // the render (the wait for loads), then one before the first block
        // that starts at or past each 441-frame mark, whatever the block size.
        std::string expected = "0\n";
        long nextIdle = 0;
        for (const long start : blockStarts(total, block))
            if (start >= nextIdle) {
                expected += std::to_string(start) + "\n";
                while (nextIdle <= start)
                    nextIdle += 441;
            }
        EXPECT_EQ(brastel::test::readFileBytes(idles), expected);
    }
}
