#include "MasterPart.h"

#include <cstdio>

namespace {

// The part's four racks as runs of part parameters: the common rack, the aux
// rack and each layer's rack, four slots of 17 places each.
struct PartRackRange {
    int first, last, kind;
};
constexpr PartRackRange kPartRacks[] = {{2335, 2403, 0}, {2404, 2472, 1}, {205, 273, 2}, {627, 695, 3}};
constexpr int kSlotPlaces = 17;

} // namespace

void MasterPart::copyParameterDisplayName(int q, char* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return;
    char name[kNameSize + 1] = {0};
    getParameterName(q, name);
    std::snprintf(buffer, size_t(bufferSize), "%s", name);
}

bool MasterPart::findPartRackParameter(int q, int* kind, int* slot, int* position)
{
    for (const PartRackRange& range : kPartRacks) {
        if (q < range.first || q > range.last)
            continue;
        const int offset = q - range.first;
        if (kind)
            *kind = range.kind;
        if (slot)
            *slot = offset / kSlotPlaces;
        if (position)
            *position = offset % kSlotPlaces;
        return true;
    }
    return false;
}
