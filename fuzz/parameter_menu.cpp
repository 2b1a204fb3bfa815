// Parameter lists read into the custom pages' target menu: the text loaded, every entry
// relabelled (no engine: empty names), and every listed number and a few others
// selected and read back, as the properties panel does with a routing's target.
#include "FuzzSupport.h"
#include "ParameterXmlMenu.h"
#include "SimpleString.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    const SimpleString xml(text.c_str());
    ParameterXmlMenu menu(-200, -200, nullptr, nullptr, nullptr);
    menu.loadFromText(&xml);
    menu.relabel();
    const IntArray& numbers = menu.parameterNumbers();
    const int shown = numbers.count() < 2048 ? numbers.count() : 2048;
    for (int p = 0; p < shown; ++p) {
        menu.selectParameter(numbers.at(p));
        if (menu.selectedParameter() != numbers.at(p))
            __builtin_trap();
    }
    for (int n : {-1, 0, 1, 2147483647}) {
        menu.selectParameter(n);
        if (!menu.offersParameter(n) && menu.selectedParameter() != 0)
            __builtin_trap();
    }
    menu.clearEntries();
    return 0;
}
