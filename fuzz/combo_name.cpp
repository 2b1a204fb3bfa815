// A keyboard combo's name is outside input (a multi's name, a command line): the
// octave shifts it carries stay few and bounded, and the combo's name is a prefix
// of the text given.
#include "Combo.h"
#include "FuzzSupport.h"
#include "SimpleString.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    int shifts[Combo::kMaxOctaveShifts + 1] = {};
    shifts[Combo::kMaxOctaveShifts] = 12345;
    SimpleString name;
    SimpleString report;
    const int count = Combo::readOctaveShifts(text.c_str(), shifts, name, report);
    if (count < 0 || count > Combo::kMaxOctaveShifts || shifts[Combo::kMaxOctaveShifts] != 12345)
        std::abort();
    for (int i = 0; i < count; ++i)
        if (shifts[i] < -10 || shifts[i] > 10)
            std::abort();
    if (std::strncmp(text.c_str(), name.text(), static_cast<size_t>(name.length())) != 0)
        std::abort();
    if (count > 0 && name.length() > 511)
        std::abort();
    if (report.length() == 0)
        std::abort();
    return 0;
}
