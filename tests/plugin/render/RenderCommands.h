#pragma once
// Commands the renderer's tests run: their joined output without trailing
// line ends, the tempo-changing song of the fixture script, and the product's
// factory files installed as the installer does.
#include "TestSupport.h"

#include <gtest/gtest.h>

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

// The bundle of this build's product module, its factory files (the default
// multi a patch is rendered in among them) installed into the data folder as
// tools/install-data does: into the test binary's own data folder, or with
// `dataHome` set into that folder as XDG_DATA_HOME. "" when that failed.
inline std::string installedProductBundle(const std::string& dataHome = "")
{
    const std::string module = BRASTEL_MODULE;
    const std::string bundle = module.substr(0, module.rfind("/Contents/"));
    int installed = -1;
    const std::string said = runJoined((dataHome.empty() ? "" : "XDG_DATA_HOME='" + dataHome + "' ") + "bash '" +
                                           brastel::test::sourcePath("tools/install-data") + "' '" + bundle + "'",
                                       &installed);
    if (installed != 0) {
        ADD_FAILURE() << said;
        return "";
    }
    return bundle;
}

} // namespace render_commands
