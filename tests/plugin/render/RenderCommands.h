#pragma once
// Commands the renderer's tests run: their joined output without trailing
// line ends, and the tempo-changing song of the fixture script.
#include "TestSupport.h"

#include <string>

namespace render_commands {

inline std::string runJoined(const std::string& command, int* status = nullptr)
{
    std::string out;
    const int rc = brastel::test::runCommand(command + " 2>&1", &out);
    if (status)
        *status = rc;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Writes the fixture script's two-track song; its exit status.
inline int writeFixtureSong(const std::string& path)
{
    int status = -1;
    runJoined(brastel::test::systemPython() + " '" +
                  brastel::test::sourcePath("tests/plugin/scripts/song_fixture.py") + "' write '" + path + "'",
              &status);
    return status;
}

} // namespace render_commands
