#pragma once
// What the on-screen checks of the module share: where the built module and its
// bundle are, the factory files installed into the test's data folder, one block of
// the module's 16 outputs, and the level of what it played as numpy measures it.
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace onscreen {

inline const std::string& modulePath()
{
    static const std::string path = BRASTEL_MODULE;
    return path;
}

inline std::string bundleFolder() { return modulePath().substr(0, modulePath().rfind("/Contents/")); }

// The factory files an installer puts into the data folder; false with its output.
inline bool installFactoryData(std::string* said = nullptr)
{
    return brastel::test::installFactoryDataOf(bundleFolder(), said);
}

// One block of the module's 16 outputs.
struct Block {
    static constexpr int kFrames = 512;
    float channels[16][kFrames] = {};
    float* outputs[16];
    Block()
    {
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
    }
};

// The level of the samples in dBFS as numpy reads them from a raw file at the path.
inline double levelDb(const std::string& path, const std::vector<float>& samples)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    std::string out;
    brastel::test::runCommand("/usr/bin/python3 -c \"import numpy as n, sys; a = n.fromfile(sys.argv[1], "
                              "dtype='<f4'); r = float(n.sqrt(n.mean(a.astype(n.float64) ** 2))); "
                              "print('%.2f' % (20 * n.log10(r) if r > 0 else -999))\" '" +
                                  path + "' 2>&1",
                              &out);
    return std::atof(out.c_str());
}

} // namespace onscreen
