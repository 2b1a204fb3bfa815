#pragma once
// Small helpers shared by the foundation tests.
#include "StringList.h"
#include "TestSupport.h"

#include <string>
#include <vector>

namespace foundationtest {

// The texts of a list, in order, for comparing with EXPECT_EQ.
inline std::vector<std::string> listTexts(const StringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.textAt(i));
    return out;
}

// The octal permission bits of a path as `stat` prints them ("644").
inline std::string permissionsOf(const std::string& path)
{
    std::string out;
    brastel::test::runCommand("stat -c %a '" + path + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace foundationtest
