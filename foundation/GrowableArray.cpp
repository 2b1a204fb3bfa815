/*
 * Holds fixed-size elements as raw bytes in one malloc block and moves them with memcpy, so they
 * must be types that can be copied that way. makeRoom grows the block by allocating a larger one
 * and keeps the old block in previousData_ until its next call; destroy frees both. Copying
 * duplicates elements, capacity and growth settings, and sort can carry other arrays along in the
 * same order.
 */
#include "GrowableArray.h"

#include <climits>
#include <cstdlib>
#include <cstring>

GrowableArray::GrowableArray() = default;

GrowableArray::GrowableArray(int elementSize)
{
    elementSize_ = elementSize;
}

GrowableArray::GrowableArray(const GrowableArray& other) : ArrayBase()
{
    GrowableArray::copyFrom(other);
}

GrowableArray& GrowableArray::operator=(const GrowableArray& other)
{
    if (&other != this)
        copyFrom(other);
    return *this;
}

GrowableArray::~GrowableArray()
{
    destroy();
}

// Element size and growth settings survive, so the array can be filled again afterwards.
void GrowableArray::destroy()
{
    free(data_);
    free(previousData_);
    data_ = nullptr;
    previousData_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void GrowableArray::freeAll()
{
    destroy();
}

void GrowableArray::copyFrom(const ArrayBase& other)
{
    // Copying from itself would free the source's elements before they are read.
    if (&other == this)
        return;
    freeAll();
    count_ = other.count();
    capacity_ = other.capacity();
    elementSize_ = other.elementSize();
    growBy_ = other.growBy();
    growFactor_ = other.growFactor();
    previousData_ = nullptr;
    if (!other.items() || capacity_ <= 0 || elementSize_ <= 0) {
        data_ = nullptr;
        if (!other.items()) {
            count_ = 0;
            capacity_ = 0;
        }
        return;
    }
    data_ = malloc(static_cast<size_t>(capacity_) * elementSize_);
    if (!data_) {
        count_ = 0;
        capacity_ = 0;
        return;
    }
    if (count_ > 0)
        memcpy(data_, other.items(), static_cast<size_t>(count_) * elementSize_);
}

// Keeps a spare slot: with capacity 8, a count of 6 has room but a count of 7 already grows. On
// false, the elements and the capacity are unchanged.
bool GrowableArray::makeRoom()
{
    // The old block lives until this point, so a pointer into it stays readable after the growth
    // that replaced it, but not beyond the next call.
    if (previousData_) {
        free(previousData_);
        previousData_ = nullptr;
    }
    if (count_ < capacity_ - 1)
        return true;
    if (elementSize_ <= 0 || capacity_ > INT_MAX - growBy_)
        return false;
    const int newCapacity = capacity_ + growBy_;
    void* fresh = malloc(static_cast<size_t>(newCapacity) * elementSize_);
    if (!fresh)
        return false;
    capacity_ = newCapacity;
    // The step grows too: from capacity 0 with step 4 and factor 2, capacities run 4, 12, 28. The
    // step stays as it is when multiplying would overflow; growFactor_ must not be 0, as it
    // divides here.
    if (growBy_ <= INT_MAX / growFactor_)
        growBy_ *= growFactor_;
    if (data_) {
        if (count_ > 0)
            memcpy(fresh, data_, static_cast<size_t>(count_) * elementSize_);
        previousData_ = data_;
    }
    data_ = fresh;
    return true;
}

void GrowableArray::sort(ArrayBase** companions, int companionCount,
                         int (*compare)(const void*, const void*))
{
    if (count_ < 2 || !compare || elementSize_ <= 0)
        return;
    const size_t bytes = static_cast<size_t>(count_) * elementSize_;
    char* before = static_cast<char*>(malloc(bytes));
    if (!before)
        return;
    memcpy(before, data_, bytes);
    qsort(data_, static_cast<size_t>(count_), static_cast<size_t>(elementSize_), compare);
    for (int c = 0; c < companionCount && companions; ++c) {
        ArrayBase* companion = companions[c];
        // A companion shorter than this array is skipped; in a longer one the items past count_
        // stay where they are.
        if (!companion || companion == this || companion->count() < count_)
            continue;
        const int companionSize = companion->elementSize();
        const size_t companionBytes = static_cast<size_t>(companion->count()) * companionSize;
        char* companionBefore = static_cast<char*>(malloc(companionBytes));
        if (!companionBefore)
            continue;
        memcpy(companionBefore, companion->items(), companionBytes);
        // Each sorted element is looked up by its bytes in the unsorted copy to learn where it
        // came from. Sorting 30, 10, 20 with companion a, b, c gives 10, 20, 30 and b, c, a. The
        // search is linear, so the time grows with the square of the count.
        for (int i = 0; i < count_; ++i) {
            int j = 0;
            while (j < count_ && memcmp(before + static_cast<size_t>(j) * elementSize_, itemRef(i),
                                        static_cast<size_t>(elementSize_)) != 0)
                ++j;
            if (j < count_)
                companion->setAt(companionBefore + static_cast<size_t>(j) * companionSize, i);
        }
        free(companionBefore);
    }
    free(before);
}
