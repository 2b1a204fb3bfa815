#pragma once
// GrowableArray: an ArrayBase that owns a heap buffer (malloc/free).
// It grows by growBy elements (then growBy *= growFactor) already when one
// free element is left, and keeps the replaced buffer readable until the next
// room request, so an element pointer taken from the array stays valid during
// the add that makes it grow.
#include "ArrayBase.h"

class GrowableArray : public ArrayBase {
public:
    GrowableArray();                       // element size 8
    explicit GrowableArray(int elementSize);
    GrowableArray(const GrowableArray& other);
    GrowableArray& operator=(const GrowableArray& other);
    ~GrowableArray() override;

    // Same work as the destructor, for arrays embedded in other objects; the
    // array stays usable (empty, without buffer).
    void destroy();
    void initInPlace() { resetDefaults(); }

    void freeAll() override;
    void copyFrom(const ArrayBase& other) override;
    bool makeRoom() override;

    // Sorts with qsort; each companion with at least as many elements is
    // rearranged alongside (elements with equal bytes take the companion
    // value of the first of them).
    virtual void sort(ArrayBase** companions, int companionCount,
                      int (*compare)(const void*, const void*));

    void setGrowBy(int n) { growBy_ = n <= 0 ? 1 : n; }
    void setGrowFactor(int n) { growFactor_ = n <= 0 ? 1 : n; }
};
