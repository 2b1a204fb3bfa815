/*
 * Owns one malloc block of floats that resize replaces, zeroes or frees.
 */
#include "ResizableBuffer.h"

#include <cstdlib>
#include <cstring>

void ResizableBuffer::clear() {
    if (data && size > 0)
        std::memset(data, 0, sizeof(float) * static_cast<size_t>(size));
}

bool ResizableBuffer::resize(int32_t n) {
    position = 0;
    if (n <= 0) {
        release();
        return true;
    }
    if (n != size || data == nullptr) {
        // The old block goes first, so a failed allocation leaves data null and size 0.
        release();
        data = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(n)));
        if (data == nullptr)
            return false;
        size = n;
    }
    clear();
    return true;
}

void ResizableBuffer::release() {
    std::free(data);
    data = nullptr;
    size = 0;
    position = 0;
}
