#pragma once
#include <cstdint>

// A float buffer that is reallocated only when its size changes. Resizing
// allocates, so owners do it outside the audio thread.
class ResizableBuffer {
public:
    ResizableBuffer() : data(nullptr), position(0), size(0) {}
    ~ResizableBuffer() { release(); }
    ResizableBuffer(const ResizableBuffer&) = delete;
    ResizableBuffer& operator=(const ResizableBuffer&) = delete;

    // Zeroes the `size` floats.
    void clear();
    // When n differs from the size the data is reallocated; in every case the
    // position goes to 0 and the n floats are zeroed. Returns false (and keeps
    // an empty buffer) when the memory cannot be had; n <= 0 frees the data.
    bool resize(int32_t n);
    void release();

    float* data;
    int32_t position;
    int32_t size;
};
