// Address lists a drop offers the editor's window: every list is turned into the
// file items it names.
#include "FuzzSupport.h"
#include "X11Host.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string list(reinterpret_cast<const char*>(data), size);
    const kit::DragItems items = kit::X11Host::dragItemsOfUriList(list);
    for (const kit::DragItem& item : items)
        if (item.data.empty() || item.data[0] != '/')
            __builtin_trap();
    return 0;
}
