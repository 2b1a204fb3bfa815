#pragma once
// FloatArray: a GrowableArray of 32-bit floats.
#include "GrowableArray.h"

class FloatArray : public GrowableArray {
public:
    FloatArray() : GrowableArray(4) {}

    using GrowableArray::setAt;
    using GrowableArray::add;

    float at(int i) const;               // 0 out of range
    void setAt(int i, float v);
    float* refAt(int i);                 // extends with 0.0; i must be >= 0
    float* itemPtr(int i) const { return static_cast<float*>(itemRef(i)); }
    void add(float v) { GrowableArray::add(&v); }
};
