// The renderer's state files: a multi checked before a restore, and a patch
// put in place of the first part of a default multi, and the plug-in's state
// summed up for the report of the parts that played. The input is the patch
// text, a zero byte, then the default multi text.
#include "FuzzSupport.h"
#include "RenderReport.h"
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
    MultiSummary multi;
    if (summarizeMulti(first, multi)) {
        int notes[16] = {};
        for (size_t i = 0; i < second.size(); ++i)
            ++notes[static_cast<unsigned char>(second[i]) & 15];
        for (const PartSummary& part : multi.parts)
            if (part.channel < -1 || part.channel > 15)
                __builtin_trap();
        if (partReportLines(multi, notes).empty())
            __builtin_trap();
    }
    return 0;
}
