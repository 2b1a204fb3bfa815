// A part's velocity-curve preset read from an outside file: only a
// "VelocityCurve" root is read, a refused file changes nothing, and what is
// written back loads again with the same values.
#include "../tests/engine/PartEngineUnderTest.h"
#include "FuzzSupport.h"
#include "SimpleString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kName = 2513;
constexpr int kCurve = 2514;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

PartEngineUnderTest& engine(int which)
{
    static PartEngineUnderTest engines[2];
    PartEngineUnderTest& e = engines[which];
    e.setLoadFlags(kLoadValues);
    for (int i = 0; i < 4; ++i)
        e.setParameter(kCurve + i, 0, 0, 0.25f);
    e.setParameterText(kName, "Kept");
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = brastel::fuzz::inputFile(data, size, ".velcrv");
    PartEngineUnderTest& part = engine(0);
    if (part.loadVelocityCurveFile(path) == 0) {
        for (int i = 0; i < 4; ++i)
            check(part.getParameter(kCurve + i) == 0.25f);
        check(std::strcmp(part.parameterText(kName)->text(), "Kept") == 0);
        return 0;
    }
    const std::string written = brastel::fuzz::sandbox() + "/written.velcrv";
    check(part.saveVelocityCurveFile(written.c_str(), 1) == 1);
    PartEngineUnderTest& back = engine(1);
    check(back.loadVelocityCurveFile(written.c_str()) == 1);
    for (int i = 0; i < 4; ++i) {
        const float a = part.getParameter(kCurve + i), b = back.getParameter(kCurve + i);
        check(a == b || (a != a && b != b));
    }
    return 0;
}
