#pragma once
// For test binaries that read back the lines the code writes to the
// diagnostics log: a global environment that switches the log on before the
// first test, and the log's text.
#include "SimpleString.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace brastel::test {

class DiagnosticsOn : public testing::Environment {
public:
    void SetUp() override
    {
        SimpleString folder;
        applicationSupportPath(folder, "Quillmont", 1);
        std::ofstream(std::string(folder.text()) + "/DiagnosticsEnabled.txt") << "on\n";
    }
};

inline std::string diagnosticsLogText()
{
    SimpleString folder;
    applicationSupportPath(folder, "Quillmont", 0);
    return readFileBytes(std::string(folder.text()) + "/QuillmontLogFile.txt");
}

} // namespace brastel::test
