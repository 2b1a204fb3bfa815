#pragma once
// A control's name as the pane that places it gives it, kept on the control itself: the
// part editor captions a control that nothing names on its page with this name, else with
// its parameter's display name.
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

} // namespace controlnames
