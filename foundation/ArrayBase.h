#pragma once
// ArrayBase: an array of fixed-size raw elements stored contiguously.
// Elements are copied with memcpy and compared with memcmp; the array never
// constructs, destroys or owns what an element points to.
//
// Used directly, ArrayBase works over a buffer its owner supplies
// (attachBuffer) and refuses adds when that buffer is full. GrowableArray
// (GrowableArray.h) owns a heap buffer and grows it.
//
// Element pointers passed to add / insert / setAt may point into the array's
// own buffer.

class ArrayBase {
public:
    ArrayBase() = default;
    virtual ~ArrayBase();
    ArrayBase(const ArrayBase&) = delete;
    ArrayBase& operator=(const ArrayBase&) = delete;

    // --- The table of virtual operations
    // The clearing operation: the fixed kind sets count to 0; the growable
    // kind frees its buffers; string lists also delete their strings.
    virtual void freeAll();
    // Count = 0; the buffer stays.
    virtual void clear();
    // Fixed kind: copies other's elements when element sizes match and they fit.
    virtual void copyFrom(const ArrayBase& other);
    // Appends a copy of elementSize bytes; returns the data pointer, null when
    // there was no room.
    virtual void* add(const void* element);
    // Returns the data pointer without adding when an element with equal bytes exists.
    virtual void* addUnique(const void* element);
    virtual void* appendAll(const ArrayBase& other);
    // Adds other's elements first..last inclusive (same element size, other not empty).
    virtual void* appendRange(const ArrayBase& other, int first, int last);
    // Negative index: nothing. Past the end: adds copies of the element until
    // the index exists.
    virtual void* setAt(const void* element, int index);
    virtual int indexOf(const void* element) const;
    virtual bool contains(const void* element) const;
    // Only for 0 <= index < count (use add to append).
    virtual void* insertBefore(const void* element, int index);
    virtual void* insertAfter(const void* element, int index);
    virtual void removeAt(int index);
    // Nothing when first < 0 or first + n > count.
    virtual void removeRange(int first, int n);
    // The pointer held in the first 8 bytes of element index; null out of range.
    virtual void* pointerAt(int index) const;
    virtual int indexOfPointer(const void* pointer) const;
    virtual void reverse();
    virtual void swap(int a, int b);
    // Moves one element to index `to`; the others keep their order.
    virtual void move(int from, int to);
    // Forgets the buffers without freeing; count and capacity 0, element size 8,
    // growBy 32, growFactor 1.
    virtual void resetDefaults();
    // True when there is room for one more element.
    virtual bool makeRoom();

    // --- Plain operations
    // Uses a caller-owned buffer (the array is cleared first when the element
    // size changes). The caller keeps owning the buffer.
    void attachBuffer(void* buffer, int elementSize, int capacity, int count);
    void setElementSize(int n);
    void* elementAt(int i) const;  // null out of range
    void* items() const { return data_; }
    void* itemRef(int i) const { return static_cast<char*>(data_) + static_cast<long>(i) * elementSize_; }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int elementSize() const { return elementSize_; }
    int growBy() const { return growBy_; }
    int growFactor() const { return growFactor_; }
    bool isEmpty() const { return count_ == 0; }

protected:
    int count_ = 0;
    int capacity_ = 0;
    void* data_ = nullptr;
    int elementSize_ = 8;
    void* previousData_ = nullptr;
    int growBy_ = 32;
    int growFactor_ = 1;
};
