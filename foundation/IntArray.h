#pragma once
// IntArray: a GrowableArray of signed 32-bit values.
#include "GrowableArray.h"

class IntArray : public GrowableArray {
public:
    // Returned by the sorted lookups when there is no answer.
    static constexpr int kNoValue = -23662;

    IntArray() : GrowableArray(4) {}

    using GrowableArray::setAt;
    using GrowableArray::addUnique;
    using GrowableArray::contains;
    using GrowableArray::sort;

    int at(int i) const;                 // 0 out of range
    void setAt(int i, int v);            // extends as the virtual setAt does
    void addUnique(int v);
    bool contains(int v) const;
    void sort(int ascending);
    int* refAt(int i);                   // extends with zeros; i must be >= 0
    int* itemPtr(int i) const { return static_cast<int*>(itemRef(i)); }
    void add(int v) { GrowableArray::add(&v); }
    using GrowableArray::add;

    // For arrays kept in ascending order:
    int lastNotAbove(int v) const;       // kNoValue when none
    int maxValue() const;                // kNoValue when empty
    // Inserts v in order unless present (or, with tolerance > 0, unless a
    // neighbour lies within tolerance). 1 when inserted, else 0.
    int insertSorted(int v, int tolerance);
};
