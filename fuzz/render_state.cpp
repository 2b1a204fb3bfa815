// The renderer's state files: a multi checked before a restore, and a patch
// put in place of the first part of a default multi. The input is the patch
// text, a zero byte, then the default multi text.
#include "FuzzSupport.h"
#include "RenderState.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string first = input.substr(0, zero);
    const std::string second = zero == std::string::npos ? std::string() : input.substr(zero + 1);
    std::string state, error;
    if (multiStateFromText(first, "fuzz", state, error) && (state.empty() || state.back() != '\0'))
        __builtin_trap();
    if (patchStateFromText(first, "fuzz", second, state, error) && (state.empty() || state.back() != '\0'))
        __builtin_trap();
    return 0;
}
