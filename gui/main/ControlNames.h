#pragma once
// A control's name as the pane that places it gives it, kept on the control itself: the
// part editor captions a control that nothing names on its page with this name, else with
// its parameter's display name in the words a musician reads (readableLabel).
#include "View.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace controlnames {

constexpr std::int32_t kNameAttribute = 0x6e616d65;  // 'name'

inline void setName(kit::View* v, const char* name)
{
    if (v && name)
        v->setAttribute(kNameAttribute, std::strlen(name) + 1, name);
}

inline std::string nameOf(const kit::View* v)
{
    std::size_t size = 0;
    if (!v || !v->getAttributeSize(kNameAttribute, size) || size == 0)
        return std::string();
    std::string out(size, '\0');
    std::size_t got = 0;
    if (!v->getAttribute(kNameAttribute, size, &out[0], got))
        return std::string();
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The label of a parameter's control from the engine's display name of the parameter:
// the pages' own label for it where they give one, else the name's words spelt out
// ("MDpth1" reads "Mod Depth 1", "FMHardSync" "FM Hard Sync").
std::string readableLabel(const std::string& engineName);

} // namespace controlnames
