#pragma once
// The key list and display-name list that every object of one descriptor
// group class shares: made once for the whole process (on the first name
// request, whichever thread asks) and only read afterwards.
#include "ParamBlock.h"
#include "StringList.h"

struct NamedPlace {
    int place;
    const char* key;
    const char* name;
};

struct GroupNameLists {
    // count empty entries, then the named places set.
    explicit GroupNameLists(int count, const NamedPlace* named = nullptr, int namedCount = 0);

    void set(int place, const char* key, const char* name);
    // Places first .. first + count - 1 named by formats taking one number:
    // keyBase + i for the key, nameBase + i for the display name.
    void setNumbered(int first, int count, const char* keyFormat, int keyBase, const char* nameFormat,
                     int nameBase);

    StringList keys;
    StringList names;
};

// A descriptor group whose class lists come from `lists` (called on each
// name request; it makes them the first time). The lists are complete, so
// nothing is padded or defined per object.
class GroupParamBlock : public ParamBlock {
public:
    using ListsFunction = GroupNameLists& (*)();
    GroupParamBlock(int parameterCount, ListsFunction lists) : ParamBlock(parameterCount), lists_(lists) {}

    StringList* shortKeyList() override { return &lists_().keys; }
    StringList* displayNameList() override { return &lists_().names; }
    void defineNames() override {}
    void ensureNameLists(int) override {}

    // prefix + extra in room, or null without a prefix (sub-groups of an
    // unprefixed request get no prefix either).
    static const char* extendPrefix(const char* prefix, const char* extra, SimpleString& room);

private:
    ListsFunction lists_;
};
