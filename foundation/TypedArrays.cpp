// The typed growable arrays: IntArray, FloatArray, IntPairArray, PointerArray.
#include "FloatArray.h"
#include "IntArray.h"
#include "IntPairArray.h"
#include "PointerArray.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// Comparing instead of subtracting avoids overflow for values far apart, such as INT_MIN and 1.
int compareIntsAscending(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

int compareIntsDescending(const void* a, const void* b)
{
    return compareIntsAscending(b, a);
}

// Pads the array with copies of `zero` until index i exists; the element's
// address, or null for a negative index or when the array cannot grow.
void* typedArrayGrowTo(GrowableArray& array, int i, const void* zero)
{
    if (i < 0)
        return nullptr;
    // With two elements and i = 4, three copies are added. If growth fails midway, the copies
    // already added remain.
    while (array.count() <= i)
        if (!array.GrowableArray::add(zero))
            return nullptr;
    return array.itemRef(i);
}

} // namespace

// --- IntArray

int IntArray::at(int i) const
{
    // A missing element reads as 0, which the caller cannot tell from a stored 0.
    const int* p = static_cast<const int*>(elementAt(i));
    return p ? *p : 0;
}

void IntArray::setAt(int i, int v)
{
    // The base method takes the element's address first and the index second, the reverse of this
    // signature.
    GrowableArray::setAt(&v, i);
}

void IntArray::addUnique(int v)
{
    GrowableArray::addUnique(&v);
}

bool IntArray::contains(int v) const
{
    return GrowableArray::contains(&v);
}

void IntArray::sort(int ascending)
{
    if (count_ > 1)
        qsort(data_, static_cast<size_t>(count_), sizeof(int),
              ascending ? compareIntsAscending : compareIntsDescending);
}

// Reading through this can lengthen the array, unlike at. The pointer should not be kept across
// later additions, which may move the storage.
int* IntArray::refAt(int i)
{
    const int zero = 0;
    return static_cast<int*>(typedArrayGrowTo(*this, i, &zero));
}

// Returns the value, not its index. It is the largest value not above v only if the array is
// ascending: {10, 20, 30} with v = 25 gives 20.
int IntArray::lastNotAbove(int v) const
{
    for (int i = count_ - 1; i >= 0; --i)
        if (itemPtr(i)[0] <= v)
            return itemPtr(i)[0];
    return kNoValue;
}

int IntArray::maxValue() const
{
    int best = INT_MIN;
    for (int i = 0; i < count_; ++i)
        if (itemPtr(i)[0] > best)
            best = itemPtr(i)[0];
    // INT_MIN doubles as the "nothing found" mark, so an empty array gives kNoValue, and so does
    // one holding only INT_MIN.
    return best == INT_MIN ? kNoValue : best;
}

// Requires an ascending array and keeps it ascending without duplicates. Returns 1 when v was
// inserted and 0 when it, or a value within the tolerance, is already there.
int IntArray::insertSorted(int v, int tolerance)
{
    if (count_ == 0) {
        add(v);
        return 1;
    }
    int lo = 0;
    int hi = count_ - 1;
    while (lo <= hi) {
        const int middle = (lo + hi) / 2;
        const int m = itemPtr(middle)[0];
        if (m < v)
            lo = middle + 1;
        else if (m > v)
            hi = middle - 1;
        else
            return 0;
    }
    // After a failed search hi is the last smaller element and lo the first larger one, so only
    // these two can be nearest. For {10, 20, 30} and v = 24 they are 20 and 30: tolerance 5
    // rejects v, tolerance 3 inserts it after 20.
    if (tolerance > 0) {
        const auto near = [&](int index) {
            if (index < 0 || index >= count_)
                return false;
            // Widened to 64 bits because the difference of two ints can overflow an int.
            return llabs(static_cast<long long>(itemPtr(index)[0]) - v) <= tolerance;
        };
        if (near(hi) || near(lo))
            return 0;
    }
    // hi is -1 when v is below every element, leaving no element to insert after.
    if (hi < 0)
        ArrayBase::insertBefore(&v, 0);
    else
        ArrayBase::insertAfter(&v, hi);
    return 1;
}

// --- FloatArray

float FloatArray::at(int i) const
{
    const float* p = static_cast<const float*>(elementAt(i));
    return p ? *p : 0.0f;
}

void FloatArray::setAt(int i, float v)
{
    GrowableArray::setAt(&v, i);
}

float* FloatArray::refAt(int i)
{
    const float zero = 0.0f;
    return static_cast<float*>(typedArrayGrowTo(*this, i, &zero));
}

// --- IntPairArray

IntPair* IntPairArray::pairForKey(int key) const
{
    const int index = indexOfKey(key);
    return index >= 0 ? at(index) : nullptr;
}

// Linear search; with duplicate keys the first pair wins.
int IntPairArray::indexOfKey(int key) const
{
    for (int i = 0; i < count_; ++i)
        if (static_cast<IntPair*>(itemRef(i))->key == key)
            return i;
    return -1;
}

// A null value pointer makes this a plain test for the key. When the key is missing, *value is
// left untouched.
bool IntPairArray::valueForKey(int key, int* value) const
{
    const IntPair* pair = pairForKey(key);
    if (!pair)
        return false;
    if (value)
        *value = pair->value;
    return true;
}

// --- PointerArray

void* PointerArray::at(int i) const
{
    void* const* p = static_cast<void* const*>(elementAt(i));
    return p ? *p : nullptr;
}

void PointerArray::setAt(int i, void* p)
{
    // The element is the pointer itself, so the address of the parameter is passed, not the
    // pointer.
    GrowableArray::setAt(&p, i);
}

void** PointerArray::refAt(int i)
{
    void* none = nullptr;
    return static_cast<void**>(typedArrayGrowTo(*this, i, &none));
}

// Keeps the pointers in ascending address order and returns 0 for one already present. Comparing
// as integers gives a defined order even for unrelated objects. Mixing this with unsorted
// additions would break the binary search.
int PointerArray::insertSorted(void* p)
{
    if (count_ == 0) {
        addPointer(p);
        return 1;
    }
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    int lo = 0;
    int hi = count_ - 1;
    while (lo <= hi) {
        const int middle = (lo + hi) / 2;
        const uintptr_t m = reinterpret_cast<uintptr_t>(itemPtr(middle)[0]);
        if (m < v)
            lo = middle + 1;
        else if (m > v)
            hi = middle - 1;
        else
            return 0;
    }
    if (hi < 0)
        ArrayBase::insertBefore(&p, 0);
    else
        ArrayBase::insertAfter(&p, hi);
    return 1;
}
