/*
 * Implements an array of raw, fixed-size elements over a buffer supplied from outside. Operations
 * that add elements ask the virtual makeRoom() first and then shift or copy bytes; the base
 * version just compares count with capacity, so a full buffer refuses the element. Removal closes
 * the gap and lowers the count without touching what the elements point to. Inserts, and setAt()
 * past the end, work from a snapshot, because their source may lie in the very buffer they change.
 */
#include "ArrayBase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A copy of an element that lies inside the array's own buffer, taken before
// the buffer is shifted or replaced, so that the operation copies the element
// as it was when the call started.
class ArrayElementSnapshot {
public:
    // An element outside the buffer is used through its original pointer without a copy. One
    // inside is copied, to the local array up to 128 bytes and to the heap above that.
    ArrayElementSnapshot(const void* element, const void* data, long bytes, int elementSize)
        : pointer_(element)
    {
        const char* e = static_cast<const char*>(element);
        const char* d = static_cast<const char*>(data);
        if (!e || !d || e < d || e >= d + bytes || elementSize <= 0)
            return;
        char* copy = local_;
        if (elementSize > static_cast<int>(sizeof local_)) {
            heap_ = static_cast<char*>(malloc(static_cast<size_t>(elementSize)));
            copy = heap_;
        }
        if (copy) {
            memcpy(copy, element, static_cast<size_t>(elementSize));
            pointer_ = copy;
        }
    }
    ~ArrayElementSnapshot() { free(heap_); }
    ArrayElementSnapshot(const ArrayElementSnapshot&) = delete;
    ArrayElementSnapshot& operator=(const ArrayElementSnapshot&) = delete;
    const void* get() const { return pointer_; }

private:
    const void* pointer_;
    char local_[128];
    char* heap_ = nullptr;
};

} // namespace

// Forgets the buffer without freeing it, since in the fixed kind it belongs to the caller.
ArrayBase::~ArrayBase()
{
    data_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void ArrayBase::freeAll()
{
    count_ = 0;
}

void ArrayBase::clear()
{
    count_ = 0;
}

// Does nothing, and reports nothing, when the elements do not fit: with capacity 4 and five
// elements in other, the old contents stay.
void ArrayBase::copyFrom(const ArrayBase& other)
{
    if (&other == this || other.elementSize_ != elementSize_ || capacity_ < other.count_)
        return;
    if (other.count_ > 0)
        memmove(data_, other.data_, static_cast<size_t>(other.count_) * elementSize_);
    count_ = other.count_;
}

void* ArrayBase::add(const void* element)
{
    if (!element || !makeRoom())
        return nullptr;
    // The slot address is computed after makeRoom(), because an override may replace data_. The
    // return value is the start of the buffer, not the new element.
    memmove(itemRef(count_), element, static_cast<size_t>(elementSize_));
    ++count_;
    return data_;
}

void* ArrayBase::addUnique(const void* element)
{
    if (indexOf(element) >= 0)
        return data_;
    return add(element);
}

void* ArrayBase::appendAll(const ArrayBase& other)
{
    return appendRange(other, 0, other.count_ - 1);
}

void* ArrayBase::appendRange(const ArrayBase& other, int first, int last)
{
    if (other.count_ <= 0 || other.elementSize_ != elementSize_)
        return data_;
    if (first < 0)
        first = 0;
    if (last > other.count_ - 1)
        last = other.count_ - 1;
    // last was fixed before the loop, so appending an array to itself ends after its original
    // elements.
    for (int i = first; i <= last; ++i)
        if (!add(other.itemRef(i)))
            break;
    return data_;
}

void* ArrayBase::setAt(const void* element, int index)
{
    if (index < 0 || !element)
        return data_;
    if (index < count_) {
        memmove(itemRef(index), element, static_cast<size_t>(elementSize_));
        return data_;
    }
    // With count 3 and index 5, copies go to 3, 4 and 5. If room runs out earlier, the copies
    // already added stay and the buffer pointer is still returned, so check count() to see whether
    // the index exists.
    ArrayElementSnapshot snapshot(element, data_, static_cast<long>(count_) * elementSize_, elementSize_);
    while (count_ <= index)
        if (!add(snapshot.get()))
            break;
    return data_;
}

// Compares every byte, so padding inside a struct counts and two elements with equal fields may
// still differ.
int ArrayBase::indexOf(const void* element) const
{
    if (!element || count_ <= 0)
        return -1;
    for (int i = 0; i < count_; ++i)
        if (memcmp(itemRef(i), element, static_cast<size_t>(elementSize_)) == 0)
            return i;
    return -1;
}

bool ArrayBase::contains(const void* element) const
{
    return indexOf(element) >= 0;
}

void* ArrayBase::insertBefore(const void* element, int index)
{
    if (!element || index < 0 || index >= count_)
        return nullptr;
    ArrayElementSnapshot snapshot(element, data_, static_cast<long>(count_) * elementSize_, elementSize_);
    if (!makeRoom())
        return nullptr;
    // Moves the tail, the element at index included, one place up. Inserting X before index 1 of
    // A, B, C shifts B and C and gives A, X, B, C. An empty array has no valid index and always
    // gets null.
    memmove(itemRef(index + 1), itemRef(index), static_cast<size_t>(count_ - index) * elementSize_);
    memcpy(itemRef(index), snapshot.get(), static_cast<size_t>(elementSize_));
    ++count_;
    return data_;
}

void* ArrayBase::insertAfter(const void* element, int index)
{
    if (!element || index < 0 || index >= count_)
        return nullptr;
    ArrayElementSnapshot snapshot(element, data_, static_cast<long>(count_) * elementSize_, elementSize_);
    if (!makeRoom())
        return nullptr;
    const int at = index + 1;
    // After the last element the tail is zero bytes long, so this becomes a plain append.
    memmove(itemRef(at + 1), itemRef(at), static_cast<size_t>(count_ - at) * elementSize_);
    memcpy(itemRef(at), snapshot.get(), static_cast<size_t>(elementSize_));
    ++count_;
    return data_;
}

void ArrayBase::removeAt(int index)
{
    if (index < 0 || index >= count_)
        return;
    memmove(itemRef(index), itemRef(index + 1), static_cast<size_t>(count_ - index - 1) * elementSize_);
    --count_;
}

void ArrayBase::removeRange(int first, int n)
{
    if (first < 0 || n < 0 || first + n > count_)
        return;
    // Removing two elements from index 1 of A to E moves D and E to indexes 1 and 2 and leaves a
    // count of 3.
    memmove(itemRef(first), itemRef(first + n), static_cast<size_t>(count_ - first - n) * elementSize_);
    count_ -= n;
}

void* ArrayBase::pointerAt(int index) const
{
    if (index < 0 || index >= count_ || elementSize_ < static_cast<int>(sizeof(void*)))
        return nullptr;
    void* pointer = nullptr;
    // Copied out bytewise because the buffer need not be aligned for pointers. Elements smaller
    // than a pointer were refused above, since the read would run past them.
    memcpy(&pointer, itemRef(index), sizeof pointer);
    return pointer;
}

// A null pointer is searched for like any other value and finds the first element that stores
// null.
int ArrayBase::indexOfPointer(const void* pointer) const
{
    if (elementSize_ < static_cast<int>(sizeof(void*)))
        return -1;
    for (int i = 0; i < count_; ++i) {
        const void* stored = nullptr;
        memcpy(&stored, itemRef(i), sizeof stored);
        if (stored == pointer)
            return i;
    }
    return -1;
}

void ArrayBase::reverse()
{
    // With five elements it swaps 0 with 4 and 1 with 3; the middle one stays. The qualified call
    // bypasses any override of swap().
    for (int i = 0; i < count_ / 2; ++i)
        ArrayBase::swap(i, count_ - 1 - i);
}

void ArrayBase::swap(int a, int b)
{
    if (a == b || count_ < 2 || elementSize_ <= 0)
        return;
    if (a < 0 || b < 0 || a >= count_ || b >= count_)
        return;
    char work[64];
    char* pa = static_cast<char*>(itemRef(a));
    char* pb = static_cast<char*>(itemRef(b));
    // Works in pieces of at most 64 bytes, so any element size is handled without allocating: 150
    // bytes go as 64, 64 and 22.
    for (int done = 0; done < elementSize_; done += static_cast<int>(sizeof work)) {
        const size_t n = static_cast<size_t>(elementSize_ - done) < sizeof work
                             ? static_cast<size_t>(elementSize_ - done) : sizeof work;
        memcpy(work, pa + done, n);
        memcpy(pa + done, pb + done, n);
        memcpy(pb + done, work, n);
    }
}

void ArrayBase::move(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= count_ || to >= count_)
        return;
    // The raw element operations: a list that owns what its elements point to
    // must not delete the moved element.
    if (from < to) {
        // Inserts the copy first, then removes the original. Moving 0 to 2 in A, B, C, D gives A,
        // B, C, A, D and then B, C, A, D. If the insert fails nothing is removed, so the element
        // is not lost.
        if (ArrayBase::insertAfter(itemRef(from), to))
            ArrayBase::removeAt(from);
    } else {
        if (ArrayBase::insertBefore(itemRef(from), to))
            ArrayBase::removeAt(from + 1);
    }
}

void ArrayBase::resetDefaults()
{
    data_ = nullptr;
    previousData_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    elementSize_ = 8;
    growBy_ = 32;
    growFactor_ = 1;
}

// The hook through which a derived class can grow its buffer. An override may change data_, so
// addresses taken before this call must not be used after it.
bool ArrayBase::makeRoom()
{
    return count_ < capacity_;
}

void ArrayBase::attachBuffer(void* buffer, int elementSize, int capacity, int count)
{
    // Runs while the fields still describe the old buffer, so an override of freeAll() sees the
    // old data and element size.
    if (elementSize != elementSize_)
        freeAll();
    elementSize_ = elementSize;
    data_ = buffer;
    capacity_ = capacity;
    count_ = count;
}

void ArrayBase::setElementSize(int n)
{
    // Existing elements cannot be read with another stride, so they are dropped before the size
    // changes.
    if (n != elementSize_)
        freeAll();
    elementSize_ = n;
}

void* ArrayBase::elementAt(int i) const
{
    if (i < 0 || i >= count_)
        return nullptr;
    return itemRef(i);
}
