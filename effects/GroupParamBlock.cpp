/*
 * Fills the parallel key and display-name lists, padding them first so that every place below the
 * count can be set by index, and builds sub-group prefixes in the caller's string.
 */
#include "GroupParamBlock.h"

#include <cstdio>

GroupNameLists::GroupNameLists(int count, const NamedPlace* named, int namedCount)
{
    for (int i = 0; i < count; ++i) {
        keys.addCString("");
        names.addCString("");
    }
    for (int i = 0; i < namedCount; ++i)
        set(named[i].place, named[i].key, named[i].name);
}

void GroupNameLists::set(int place, const char* key, const char* name)
{
    keys.setItem(place, key);
    names.setItem(place, name);
}

void GroupNameLists::setNumbered(int first, int count, const char* keyFormat, int keyBase, const char* nameFormat,
                                 int nameBase)
{
    char key[64], name[64];
    for (int i = 0; i < count; ++i) {
        // Longer results are cut to 63 characters.
        std::snprintf(key, sizeof key, keyFormat, keyBase + i);
        std::snprintf(name, sizeof name, nameFormat, nameBase + i);
        set(first + i, key, name);
    }
}

const char* GroupParamBlock::extendPrefix(const char* prefix, const char* extra, SimpleString& room)
{
    if (prefix == nullptr)
        return nullptr;
    room.assign(prefix);
    room.append(extra);
    // The result points into room, so it holds only while room lives unchanged.
    return room.text();
}
