#pragma once
// The lines a text list holds, as the tests compare them.
#include "SimpleString.h"
#include "TextList.h"

#include <string>
#include <vector>

namespace tktest {

inline std::vector<std::string> linesOf(const TextList& list)
{
    std::vector<std::string> out;
    SimpleString text("", SimpleString::zeroed);
    for (int i = 0; i < list.lineCount(); ++i) {
        list.getLineText(i, text);
        out.emplace_back(text.text());
    }
    return out;
}

} // namespace tktest
