#pragma once
// Reading the sections out of filter records and comparing them with the
// scipy reference designs.
#include "Biquad.h"
#include "FilterReference.h"
#include "VectorIir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The coefficients of lane k of a cascade.
inline ReferenceResult laneCoefficients(const VectorIir& c, int k)
{
    float b0[4], b1[4], b2[4], a1[4], a2[4];
    _mm_storeu_ps(b0, c.b0);
    _mm_storeu_ps(b1, c.b1);
    _mm_storeu_ps(b2, c.b2);
    _mm_storeu_ps(a1, c.fb1);
    _mm_storeu_ps(a2, c.fb2);
    return {b0[k], b1[k], b2[k], a1[k], a2[k], {0, 0, 0}};
}

inline void expectSection(const ReferenceResult& got, const ReferenceResult& want, const char* what,
                          double tol = 2e-6)
{
    EXPECT_NEAR(got.b0, want.b0, tol * std::max(1.0, std::fabs(want.b0))) << what;
    EXPECT_NEAR(got.b1, want.b1, tol * std::max(1.0, std::fabs(want.b1))) << what;
    EXPECT_NEAR(got.b2, want.b2, tol * std::max(1.0, std::fabs(want.b2))) << what;
    EXPECT_NEAR(got.a1, want.a1, tol * std::max(1.0, std::fabs(want.a1))) << what;
    EXPECT_NEAR(got.a2, want.a2, tol * std::max(1.0, std::fabs(want.a2))) << what;
}

inline ReferenceResult sectionCoefficients(const Biquad& b) { return {b.b0, b.b1, b.b2, b.a1, b.a2, {0, 0, 0}}; }
