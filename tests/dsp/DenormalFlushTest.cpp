/*
 * Checks that a scope object switches the processor to treating subnormal floats as zero, both as
 * results and as inputs, and that the previous mode returns when the scope ends. Nested scopes
 * leave the outer one's mode in place.
 */
#include "CircuitStage.h"
#include "DenormalFlush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Kept out of the optimiser's sight so the products happen at run time.
volatile float gTiny = std::numeric_limits<float>::min(); // the smallest normal

} // namespace

TEST(DenormalFlush, SubnormalResultsAndInputsAreZeroInsideTheScopeOnly)
{
    // Computed before the scope opens, while a quarter of the smallest normal still survives as a
    // subnormal.
    const float before = gTiny * 0.25f;
    ASSERT_EQ(std::fpclassify(before), FP_SUBNORMAL);
    ASSERT_FALSE(ScopedDenormalFlush::isActive());
    {
        ScopedDenormalFlush flush;
        EXPECT_TRUE(ScopedDenormalFlush::isActive());
        EXPECT_EQ(gTiny * 0.25f, 0.0f) << "a subnormal result is flushed";
        volatile float subnormal = before;
        EXPECT_EQ(subnormal * 1.0f, 0.0f) << "a subnormal input reads as zero";
        {
            ScopedDenormalFlush nested;
            EXPECT_TRUE(ScopedDenormalFlush::isActive());
        }
        EXPECT_TRUE(ScopedDenormalFlush::isActive()) << "an inner scope keeps the outer mode";
    }
    EXPECT_FALSE(ScopedDenormalFlush::isActive());
    EXPECT_EQ(gTiny * 0.25f, before);
}
