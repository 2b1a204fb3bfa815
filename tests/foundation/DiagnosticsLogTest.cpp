// The log is switched on or off once per process, so each case runs a child
// copy of this test binary (a disabled test, run by name) on its own data folder.
#include "DiagnosticsLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brastel::test;

namespace {

int runLogChild(const std::string& dataDir)
{
    std::string command = "BRASTEL_LOG_CHILD_DATA='" + dataDir + "' '" + ownExecutable()
                          + "' --gtest_also_run_disabled_tests"
                            " --gtest_filter=DiagnosticsLogChild.DISABLED_WriteLines >/dev/null 2>&1";
    return runCommand(command);
}

int countOccurrences(const std::string& text, const std::string& pattern)
{
    int n = 0;
    for (size_t pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern, pos + 1))
        ++n;
    return n;
}

std::vector<std::string> logLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// "1", "12,345", "2,000,000": digits in groups of three after the first.
bool isThousandsForm(const std::string& t)
{
    if (t.empty())
        return false;
    size_t firstComma = t.find(',');
    size_t lead = firstComma == std::string::npos ? t.size() : firstComma;
    if (lead < 1 || lead > 3)
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        bool commaHere = i >= lead && (i - lead) % 4 == 0;
        if (commaHere ? t[i] != ',' : !std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
    }
    return (t.size() - lead) % 4 == 0;
}

struct TimedLine {
    std::string delta, total, text;
};

bool splitTimedLine(const std::string& line, TimedLine& out)
{
    size_t slash = line.find(" / ");
    size_t usec = line.find(" usec - ");
    if (slash == std::string::npos || usec == std::string::npos || usec < slash)
        return false;
    out.delta = line.substr(0, slash);
    out.total = line.substr(slash + 3, usec - slash - 3);
    out.text = line.substr(usec + 8);
    return isThousandsForm(out.delta) && isThousandsForm(out.total);
}

// "YYYY-MM-DD HH:MM:SS.mmm"
bool isTimestampForm(const std::string& t)
{
    const std::string form = "dddd-dd-dd dd:dd:dd.ddd";
    if (t.size() != form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != form[i])
            return false;
    return true;
}

} // namespace

// The child: logs a fixed set of lines into the folder the parent gave.
TEST(DiagnosticsLogChild, DISABLED_WriteLines)
{
    const char* data = std::getenv("BRASTEL_LOG_CHILD_DATA");
    ASSERT_NE(data, nullptr);
    setenv("XDG_DATA_HOME", data, 1);
    // The start-up timing test's scratch file goes to a folder the parent can see.
    setenv("TMPDIR", (std::string(data) + "/tmp").c_str(), 1);
    logMessage("first %s %d", "line", 1);
    logMessage("%s", std::string(2000, 'x').c_str());
    logMessage("ends with a line feed\n");
    logMessage(nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                logMessage("thread %d line %d", t, i);
        });
    for (auto& th : threads)
        th.join();
}

TEST(DiagnosticsLog, StaysOffWithoutTheSwitchFile)
{
    std::string data = makeTempDir("logoff");
    ASSERT_EQ(runLogChild(data), 0);
    std::string listing;
    runCommand("ls -A '" + data + "/Quillmont'", &listing);
    EXPECT_EQ(listing, "");
}

TEST(DiagnosticsLog, WritesTimedLinesAndAppendsAcrossRuns)
{
    std::string data = makeTempDir("logon");
    ASSERT_EQ(runCommand("mkdir -p '" + data + "/Quillmont' '" + data + "/tmp' && touch '" + data
                         + "/Quillmont/DiagnosticsEnabled.txt'"),
              0);
    ASSERT_EQ(runLogChild(data), 0);
    ASSERT_EQ(runLogChild(data), 0);
    std::string text = readFileBytes(data + "/Quillmont/QuillmontLogFile.txt");
    ASSERT_FALSE(text.empty());

    // One start-up header per run, kept from the earlier run.
    const std::string headStart = "\n\n ==========  ";
    const std::string headEnd = " ===================== \n\n";
    int headers = 0;
    for (size_t pos = text.find(headStart); pos != std::string::npos; pos = text.find(headStart, pos + 1)) {
        std::string stamp = text.substr(pos + headStart.size(), 23);
        EXPECT_TRUE(isTimestampForm(stamp)) << stamp;
        EXPECT_EQ(text.compare(pos + headStart.size() + 23, headEnd.size(), headEnd), 0);
        ++headers;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(countOccurrences(text, " --- Begin computer performance test -------"), 2);
    EXPECT_EQ(countOccurrences(text, " --- End computer performance test -------"), 2);
    EXPECT_EQ(countOccurrences(text, "usec - Before malloc\n"), 20);
    EXPECT_EQ(countOccurrences(text, "usec - After stat\n"), 20);
    EXPECT_EQ(countOccurrences(text, "usec - After close and unlink on non-existent file\n"), 20);

    int timed = 0;
    int threadLines = 0;
    int cutLines = 0;
    bool sawFirstOfRun = false;
    for (const std::string& line : logLines(text)) {
        TimedLine m;
        if (!splitTimedLine(line, m))
            continue;
        ++timed;
        if (m.text.empty() && !sawFirstOfRun) {
            // The first line of the first run (the test's opening line, whose
            // text begins with two line feeds): its total equals its delta.
            EXPECT_EQ(m.delta, m.total);
            sawFirstOfRun = true;
        }
        if (m.text.rfind("thread ", 0) == 0)
            ++threadLines;
        if (m.text.size() > 1000) {
            EXPECT_EQ(m.text, std::string(1023, 'x'));
            ++cutLines;
        }
    }
    // The 2000-byte line of each run, cut to 1023 bytes.
    EXPECT_EQ(cutLines, 2);
    EXPECT_TRUE(sawFirstOfRun);
    EXPECT_EQ(threadLines, 2 * 4 * 200);
    EXPECT_EQ(countOccurrences(text, "usec - first line 1\n"), 2);
    EXPECT_EQ(countOccurrences(text, "usec - ends with a line feed\n\n"), 2);
    EXPECT_GT(timed, 2 * (4 * 200 + 3 + 10 * 9));
    // The timing test made its scratch file in the child's temporary folder
    // each run, and it is gone again.
    EXPECT_EQ(countOccurrences(text, "usec - After file creation;\n"), 2);
    std::string leftovers;
    runCommand("ls -A '" + data + "/tmp'", &leftovers);
    EXPECT_EQ(leftovers, "");
}
