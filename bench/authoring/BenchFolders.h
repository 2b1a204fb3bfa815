#pragma once
// A fresh private folder for an authoring benchmark's files, below $TMPDIR.
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string authoringBenchFolder(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}
