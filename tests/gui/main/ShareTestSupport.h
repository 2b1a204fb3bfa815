#pragma once
// For the tests of share archives and of a standalone host's requests: the process's
// temporary folder pointed elsewhere for a while, and an independent python reader of
// the packed-folder format checking an archive against the files it came from.
#include "TestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace sharetest {

// TMPDIR is `folder` until the scope ends, then what it was.
class TemporaryFolderScope {
public:
    explicit TemporaryFolderScope(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderScope()
    {
        if (hadOld_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TemporaryFolderScope(const TemporaryFolderScope&) = delete;
    TemporaryFolderScope& operator=(const TemporaryFolderScope&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

// The reader's verdict on the archive (empty when all checks hold); the checks are
// those of tests/gui/main/scripts/share_archive_check.py.
inline std::string checkArchive(const std::string& archive, const std::vector<std::string>& checks)
{
    std::string command = brastel::test::systemPython() + " '"
                          + brastel::test::sourcePath("tests/gui/main/scripts/share_archive_check.py") + "' '"
                          + archive + "'";
    for (const std::string& check : checks)
        command += " '" + check + "'";
    std::string out;
    const int status = brastel::test::runCommand(command, &out);
    return status == 0 ? std::string() : (out.empty() ? "reader failed" : out);
}

} // namespace sharetest
