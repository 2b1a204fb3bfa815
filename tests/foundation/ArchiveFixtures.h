#pragma once
// Archives for the file-road tests, written by the independent python3 writer
// tools/dbarchive.py (or byte for byte by the test when the table is hostile).
#include "TestSupport.h"

#include <string>
#include <vector>

namespace archivetest {

// Packs the tree given as JSON ({"name": "content" | {...}}) into archivePath.
inline bool writeArchiveFromJson(const std::string& archivePath, const std::string& json)
{
    std::string jsonFile = archivePath + ".json";
    if (!brastel::test::writeFileBytes(jsonFile, json))
        return false;
    std::string command = brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/dbarchive.py") + "' tree '"
                          + jsonFile + "' '" + archivePath + "'";
    int rc = brastel::test::runCommand(command);
    brastel::test::runCommand("rm -f '" + jsonFile + "'");
    return rc == 0;
}

// Packs a folder tree on disk into archivePath.
inline bool packFolderWithScript(const std::string& folder, const std::string& archivePath)
{
    return brastel::test::runCommand(brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/dbarchive.py")
                                     + "' pack '" + folder + "' '" + archivePath + "'")
           == 0;
}

struct ScriptEntry {
    std::string kind; // "DIR" or "FILE"
    std::string path;
    unsigned long long offset = 0;
    long long size = 0;
};

// The entries as the python reader sees them (absolute offsets).
inline std::vector<ScriptEntry> listArchiveWithScript(const std::string& archivePath)
{
    std::string out;
    brastel::test::runCommand(brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/dbarchive.py")
                                  + "' list '" + archivePath + "'",
                              &out);
    std::vector<ScriptEntry> entries;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        if (t3 == std::string::npos)
            continue;
        ScriptEntry e;
        e.kind = line.substr(0, t1);
        e.path = line.substr(t1 + 1, t2 - t1 - 1);
        e.offset = std::stoull(line.substr(t2 + 1, t3 - t2 - 1));
        e.size = std::stoll(line.substr(t3 + 1));
        entries.push_back(e);
    }
    return entries;
}

inline ScriptEntry findScriptEntry(const std::vector<ScriptEntry>& entries, const std::string& path)
{
    for (const auto& e : entries)
        if (e.path == path)
            return e;
    return ScriptEntry();
}

} // namespace archivetest
