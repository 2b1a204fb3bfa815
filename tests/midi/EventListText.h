#pragma once
// Helpers of the SysEx and port tests: byte strings from hex text, event
// lists as "channel:controller=value" text, and the tab-separated lines that
// the fixture scripts print.
#include "MidiEventList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace sysextest {

inline std::vector<std::uint8_t> hexBytes(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
    return out;
}

// "-" for an empty list, "(busy)" for none.
inline std::string eventsText(const MidiEventList* list, int from = 0)
{
    if (!list)
        return "(busy)";
    std::string out;
    for (int i = from; i < list->count(); ++i) {
        const VstMidiEvent* e = list->slot(i);
        EXPECT_EQ(e->type, kVstMidiEventType);
        EXPECT_EQ(e->byteSize, 32);
        if (!out.empty())
            out += " ";
        out += std::to_string(e->midiData[0] & 0x0F) + ":" + std::to_string(e->midiData[1] & 0xFF) + "="
            + std::to_string(e->midiData[2] & 0xFF);
    }
    return out.empty() ? "-" : out;
}

// Runs a script of tests/midi/scripts with Debian's python and splits its
// output into lines of tab-separated fields.
inline std::vector<std::vector<std::string>> scriptLines(const std::string& script)
{
    std::string output;
    int status = brastel::test::runCommand(
        brastel::test::systemPython() + " '" + brastel::test::sourcePath("tests/midi/scripts/" + script) + "'",
        &output);
    EXPECT_EQ(status, 0) << script;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() == 3)
            lines.push_back(fields);
    }
    return lines;
}

} // namespace sysextest
