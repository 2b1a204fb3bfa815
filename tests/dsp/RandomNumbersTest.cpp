/*
 * Checks a shared generator from hash to draw: a time stamp is hashed into a 32-bit seed, each
 * draw advances randomState by one congruential step, and the new state gives the value.
 * randomState is global to the process, so a test that depends on it sets it first or allows for
 * what an earlier test left.
 */
#include "RandomNumbers.h"

#include "SimpleString.h"
#include "TestSupport.h"
#include "Timers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

uint32_t lcgStep(uint32_t x)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(x) * 196314165ull + 907633515ull);
}

std::string stampNow()
{
    SimpleString s;
    currentTimestamp(s, 1);
    return s.text();
}

} // namespace

// Keys of 1 to 4 bytes cover each tail length and one whole word; the 23-byte stamp is five words
// and three bytes. Both functions share one expected value, so the seed must stay the hash with
// 2634.
TEST(RandomNumbers, MurmurHash2MatchesAnIndependentComputation)
{
    // Values from a separate implementation of the published algorithm.
    const struct {
        const char* key;
        uint32_t hash;
    } cases[] = {{"", 3184274568u},     {"a", 1230226121u},    {"ab", 4180744691u},
                 {"abc", 1831755573u},  {"abcd", 1225120701u}, {"2026-12-12 06:01:14.123", 1177544487u}};
    for (const auto& c : cases) {
        EXPECT_EQ(murmurHash2(c.key, static_cast<int>(std::strlen(c.key)), 2634u), c.hash) << c.key;
        EXPECT_EQ(randomSeedFromTimestamp(c.key), c.hash) << c.key;
    }
}

TEST(RandomNumbers, DrawsFollowTheCongruentialStep)
{
    randomState = 1177544487u; // the seed of "2026-12-12 06:01:14.123"
    // The new state's low 23 bits are 7953022; divided by 2^23 that is 0.948074, and doubled minus
    // 1 it is 0.896148.
    EXPECT_EQ(randomBipolar(), 0.8961482048034668f);
    EXPECT_EQ(randomState.load(), 3195624062u);
    uint32_t state = randomState.load();
    for (int i = 0; i < 1000; ++i) {
        const float v = randomBipolar();
        state = lcgStep(state);
        ASSERT_EQ(randomState.load(), state);
        ASSERT_GE(v, -1.0f);
        ASSERT_LT(v, 1.0f);
        const float u = randomUnipolar();
        state = lcgStep(state);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(RandomNumbers, AZeroStateIsSeededFromTheCurrentTimeStamp)
{
    // Retry until the clock's millisecond did not change around the draw.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string before = stampNow();
        // Zero means unseeded: the draw first seeds from the clock and then steps, so the stored
        // state is one step past the seed.
        randomState = 0;
        randomBipolar();
        const uint32_t drawn = randomState.load();
        const std::string after = stampNow();
        if (before != after)
            continue;
        EXPECT_EQ(before.size(), 23u);
        EXPECT_EQ(drawn, lcgStep(randomSeedFromTimestamp(before.c_str())));
        return;
    }
    FAIL() << "the clock never held still for one draw";
}

TEST(RandomNumbers, DifferentMillisecondsGiveDifferentSequences)
{
    // The multiplier is odd, so distinct seeds stay distinct after a step.
    std::set<uint32_t> firsts;
    for (const char* stamp : {"2026-12-12 06:01:14.123", "2026-12-12 06:01:14.124", "2026-12-12 06:01:15.123"})
        firsts.insert(lcgStep(randomSeedFromTimestamp(stamp)));
    EXPECT_EQ(firsts.size(), 3u);
}

TEST(RandomNumbers, GeneratorIsSeededAtLoadAndDrawsDoNotAllocate)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_NE(randomState.load(), 0u);
    }
    if (randomState.load() == 0)
        randomBipolar(); // another test in this process left it unseeded
    float sink = 0.0f;
    // Counting starts after any reseeding draw, which keeps the time stamp work out of the count.
    brastel::test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        sink += randomBipolar() + randomUnipolar();
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_LT(sink, 200.0f);
}
