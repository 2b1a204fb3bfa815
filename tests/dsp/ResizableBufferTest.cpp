/*
 * Checks a float buffer that zeroes its samples on every successful resize and reallocates only
 * when the size changes.
 */
#include "ResizableBuffer.h"

#include <gtest/gtest.h>

namespace {

TEST(ResizableBuffer, ResizeZeroesAndKeepsTheAllocationForTheSameSize) {
    ResizableBuffer b;
    ASSERT_TRUE(b.resize(16));
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.size, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(b.data[i], 0.0f);
    b.data[3] = 2.0f;
    b.position = 5;
    float* const before = b.data;
    // Asking for the same size keeps the pointer but still wipes the samples and rewinds position.
    ASSERT_TRUE(b.resize(16));
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(b.data[3], 0.0f);
    EXPECT_EQ(b.position, 0);
    ASSERT_TRUE(b.resize(40));
    EXPECT_EQ(b.size, 40);
    EXPECT_EQ(b.data[39], 0.0f);
}

TEST(ResizableBuffer, ClearAndRelease) {
    ResizableBuffer b;
    b.clear();  // nothing to clear yet
    ASSERT_TRUE(b.resize(4));
    b.data[0] = 1.0f;
    b.clear();
    EXPECT_EQ(b.data[0], 0.0f);
    b.release();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    // Size zero succeeds with a null pointer, so success alone does not promise usable data.
    EXPECT_TRUE(b.resize(0));
    EXPECT_EQ(b.data, nullptr);
}

} // namespace
