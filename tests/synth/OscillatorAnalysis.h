#pragma once
// Runs tools/fixtures/wavetable_analysis.py (numpy) on float data the tests
// write, for the oscillator and table tests.
#include "TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace oscillator_analysis {

inline std::string writeFloats(const std::string& name, const float* data, size_t count) {
    const std::string path = brastel::test::makeTempDir("analysis") + "/" + name;
    brastel::test::writeFileBytes(path, std::string(reinterpret_cast<const char*>(data), count * sizeof(float)));
    return path;
}

// The script's output split into lines of numbers; empty when it failed.
inline std::vector<std::vector<double>> analyse(const std::string& arguments) {
    std::string output;
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tools/fixtures/wavetable_analysis.py") + "' " + arguments;
    std::vector<std::vector<double>> rows;
    if (brastel::test::runCommand(command, &output) != 0)
        return rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        std::vector<double> row;
        double v;
        while (values >> v)
            row.push_back(v);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

} // namespace oscillator_analysis
