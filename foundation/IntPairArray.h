#pragma once
// IntPairArray: a GrowableArray of {key, value} pairs of signed 32-bit values.
#include "GrowableArray.h"

struct IntPair {
    int key;
    int value;
};

class IntPairArray : public GrowableArray {
public:
    IntPairArray() : GrowableArray(8) {}

    using GrowableArray::add;
    void add(int key, int value)
    {
        const IntPair pair{key, value};
        GrowableArray::add(&pair);
    }

    IntPair* at(int i) const { return static_cast<IntPair*>(elementAt(i)); }
    // The first pair with the key.
    bool valueForKey(int key, int* value) const;
    IntPair* pairForKey(int key) const;
    int indexOfKey(int key) const;
};
