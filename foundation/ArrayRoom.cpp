#include "ArrayRoom.h"

#include "GrowableArray.h"

#include <cstddef>
#include <vector>

bool reserveArrayRoom(GrowableArray& array, int extra)
{
    // An add grows the array when one free element is left: grow it now with
    // placeholders, take them out again, and let the old buffer go.
    int count = array.count();
    if (extra <= 0 || array.capacity() >= count + extra + 1)
        return true;
    std::vector<char> placeholder(static_cast<std::size_t>(array.elementSize() > 0 ? array.elementSize() : 1), 0);
    bool grown = true;
    while (grown && array.capacity() < count + extra + 1)
        grown = array.add(placeholder.data()) != nullptr;
    if (array.count() > count)
        array.removeRange(count, array.count() - count);
    array.makeRoom();
    return grown;
}
