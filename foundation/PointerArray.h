#pragma once
// PointerArray: a GrowableArray of pointers it does not own.
#include "GrowableArray.h"

class PointerArray : public GrowableArray {
public:
    PointerArray() : GrowableArray(static_cast<int>(sizeof(void*))) {}
    void initInPlace() { resetDefaults(); }

    using GrowableArray::setAt;
    using GrowableArray::add;

    void* at(int i) const;               // null out of range
    void setAt(int i, void* p);
    void** refAt(int i);                 // extends with nulls; i must be >= 0
    void** itemPtr(int i) const { return static_cast<void**>(itemRef(i)); }
    void addPointer(void* p) { GrowableArray::add(&p); }
    // Inserts p in address order unless present: 1 when inserted, else 0.
    int insertSorted(void* p);
};
