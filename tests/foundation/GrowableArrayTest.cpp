/*
 * Checks the untyped GrowableArray, which handles elements as raw bytes of a fixed size, and the
 * typed arrays for ints, floats, int pairs and pointers. Small helpers build an array from
 * literals and turn it back into a string or vector, so a whole content is compared at once. The
 * cases concentrate on the edges: when the buffer grows, arguments that point into the array's own
 * buffer, indexes outside the range, and fixed buffers that cannot grow. Exact capacities are
 * expected, so a change of the growth rule shows up here even when the contents stay right.
 */
#include "GrowableArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "FloatArray.h"
#include "IntArray.h"
#include "IntPairArray.h"
#include "PointerArray.h"

namespace {

std::string lettersOf(const GrowableArray& array)
{
    std::string out;
    // Reads one byte per element, so it suits arrays with an element size of 1.
    for (int i = 0; i < array.count(); ++i)
        out.push_back(*static_cast<const char*>(array.elementAt(i)));
    return out;
}

GrowableArray lettersArray(const char* letters)
{
    // One byte per element; the loop stops at the terminating zero and does not store it.
    GrowableArray array(1);
    for (const char* p = letters; *p; ++p)
        array.add(p);
    return array;
}

std::vector<int> valuesOf(const IntArray& array)
{
    std::vector<int> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(array.at(i));
    return out;
}

IntArray intsOf(std::initializer_list<int> values)
{
    IntArray array;
    for (int v : values)
        array.add(v);
    return array;
}

} // namespace

TEST(GrowableArray, GrowsWhenOneFreeElementIsLeft)
{
    IntArray array;
    EXPECT_EQ(array.capacity(), 0);
    array.add(0);
    EXPECT_EQ(array.capacity(), 32);
    // Stops at 31 elements, leaving one of the 32 places free; the next add is the one that grows.
    for (int i = 1; i < 31; ++i)
        array.add(i);
    EXPECT_EQ(array.count(), 31);
    EXPECT_EQ(array.capacity(), 32);
    // An element pointer taken before the growing add stays valid during it.
    const int* first = array.itemPtr(0);
    // The qualified call reaches the base version that takes a pointer. `first` points into the
    // buffer this add replaces, so the value must be copied before the old buffer goes away.
    array.GrowableArray::add(first);
    EXPECT_EQ(array.count(), 32);
    EXPECT_EQ(array.capacity(), 64);
    EXPECT_EQ(array.at(31), 0);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(array.at(i), i);
}

TEST(GrowableArray, GrowthFactorMultipliesTheStep)
{
    IntArray array;
    array.setGrowFactor(2);
    std::vector<int> capacities;
    for (int i = 0; i < 300; ++i) {
        array.add(i);
        if (capacities.empty() || capacities.back() != array.capacity())
            capacities.push_back(array.capacity());
    }
    // The step starts at 32 and doubles with each growth: 32, then +64 is 96, +128 is 224 and +256
    // is 480.
    EXPECT_EQ(capacities, (std::vector<int>{32, 96, 224, 480}));
    array.setGrowBy(0);
    // A step of 0 would never make room, so it is raised to 1.
    EXPECT_EQ(array.growBy(), 1);
}

TEST(GrowableArray, SetAtExtendsWithCopies)
{
    IntArray array;
    int seven = 7;
    array.GrowableArray::setAt(&seven, 5);
    // Index 5 of an empty array creates six elements, and the skipped ones get the same value
    // instead of zero.
    EXPECT_EQ(valuesOf(array), (std::vector<int>{7, 7, 7, 7, 7, 7}));
    int eight = 8;
    array.GrowableArray::setAt(&eight, 2);
    EXPECT_EQ(array.at(2), 8);
    array.GrowableArray::setAt(&eight, -1);
    // The negative index was ignored: nothing was added.
    EXPECT_EQ(array.count(), 6);
    // Extending from one of the array's own elements across a growth.
    array.GrowableArray::setAt(array.itemPtr(2), 100);
    EXPECT_EQ(array.count(), 101);
    // The source was element 2, holding 8. Places 6 to 100 are all filled from it, so its value
    // has to survive the buffer being replaced on the way.
    EXPECT_EQ(array.at(100), 8);
    EXPECT_EQ(array.at(50), 8);
}

TEST(GrowableArray, InsertRemoveAndRanges)
{
    GrowableArray array = lettersArray("abcd");
    const char x = 'x';
    EXPECT_EQ(array.insertBefore(&x, 4), nullptr) << "insert before count does nothing";
    EXPECT_EQ(array.insertAfter(&x, 4), nullptr);
    EXPECT_NE(array.insertBefore(&x, 0), nullptr);
    EXPECT_EQ(lettersOf(array), "xabcd");
    // Index 4 is the last of five elements here, so inserting after it appends.
    array.insertAfter(&x, 4);
    EXPECT_EQ(lettersOf(array), "xabcdx");
    array.removeAt(0);
    array.removeAt(10);
    EXPECT_EQ(lettersOf(array), "abcdx");
    array.removeAt(4);

    GrowableArray four = lettersArray("abcd");
    // The second number is a count: two elements from index 2 would fit, three do not, and the
    // call then removes nothing instead of clipping.
    four.removeRange(2, 3);
    EXPECT_EQ(lettersOf(four), "abcd");
    four.removeRange(1, 3);
    EXPECT_EQ(lettersOf(four), "a");

    GrowableArray range = lettersArray("ab");
    GrowableArray other = lettersArray("wxyz");
    range.appendRange(other, 1, 2);
    EXPECT_EQ(lettersOf(range), "abxy");
    range.appendAll(other);
    EXPECT_EQ(lettersOf(range), "abxywxyz");
    // Unlike removeRange, a range that reaches outside is clipped: all four letters are added, 8 +
    // 4 = 12.
    range.appendRange(other, -5, 50);
    EXPECT_EQ(range.count(), 12);
    // The source grows while it is read, so the number of elements to copy must be fixed
    // beforehand.
    range.appendAll(range);
    EXPECT_EQ(range.count(), 24);
}

TEST(GrowableArray, SearchesCompareBytes)
{
    FloatArray array;
    const float zero = 0.0f, negativeZero = -0.0f;
    array.addUnique(&zero);
    array.addUnique(&negativeZero);
    array.addUnique(&zero);
    // 0.0f and -0.0f are equal as numbers but differ in the sign bit, so both are kept; only the
    // third add finds a match.
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.indexOf(&negativeZero), 1);
    EXPECT_EQ(array.indexOf(nullptr), -1);
    EXPECT_TRUE(array.contains(&zero));

    PointerArray pointers;
    int a = 0, b = 0;
    pointers.addPointer(&a);
    pointers.addPointer(&b);
    EXPECT_EQ(pointers.pointerAt(1), &b);
    EXPECT_EQ(pointers.pointerAt(2), nullptr);
    EXPECT_EQ(pointers.indexOfPointer(&b), 1);
    EXPECT_EQ(pointers.indexOfPointer(&pointers), -1);
}

TEST(GrowableArray, ReverseSwapAndMove)
{
    GrowableArray array = lettersArray("abcde");
    array.reverse();
    EXPECT_EQ(lettersOf(array), "edcba");
    array.swap(0, 4);
    EXPECT_EQ(lettersOf(array), "adcbe");

    GrowableArray m1 = lettersArray("abcde");
    // The target is the index the element has afterwards: 'e' ends at 1 and "bcd" shifts right.
    m1.move(4, 1);
    EXPECT_EQ(lettersOf(m1), "aebcd");
    GrowableArray m2 = lettersArray("abcde");
    m2.move(0, 3);
    EXPECT_EQ(lettersOf(m2), "bcdae");
    // A target outside the array leaves the order untouched.
    m2.move(0, 9);
    EXPECT_EQ(lettersOf(m2), "bcdae");

    // Large elements swap through several passes of the work area.
    struct Big { char bytes[150]; };
    GrowableArray bigs(static_cast<int>(sizeof(Big)));
    Big one{}, two{};
    for (int i = 0; i < 150; ++i) {
        // One pattern rises while the other falls, so a block left unswapped or put at the wrong
        // offset shows in the comparison.
        one.bytes[i] = static_cast<char>(i);
        two.bytes[i] = static_cast<char>(200 - i);
    }
    bigs.add(&one);
    bigs.add(&two);
    bigs.swap(0, 1);
    EXPECT_EQ(memcmp(bigs.elementAt(0), &two, sizeof(Big)), 0);
    EXPECT_EQ(memcmp(bigs.elementAt(1), &one, sizeof(Big)), 0);
}

TEST(GrowableArray, MoveAcrossAGrowthKeepsTheElement)
{
    // 31 elements: the insert inside each move makes the buffer grow.
    for (const auto& [from, to] : {std::pair<int, int>{30, 1}, std::pair<int, int>{0, 29}}) {
        GrowableArray array(4);
        for (int i = 0; i < 31; ++i)
            array.add(&i);
        // 31 of 32 places are taken, the point at which one more element triggers growth.
        ASSERT_EQ(array.capacity(), 32);
        array.move(from, to);
        EXPECT_EQ(array.capacity(), 64);
        EXPECT_EQ(array.count(), 31);
        // Each element was given its own index as value, so the moved one is recognised by `from`.
        EXPECT_EQ(*static_cast<int*>(array.elementAt(to)), from);
    }
}

TEST(GrowableArray, CopyAndFixedBuffers)
{
    IntArray source = intsOf({1, 2, 3});
    source.setGrowBy(10);
    GrowableArray copy;
    copy.copyFrom(source);
    EXPECT_EQ(copy.count(), 3);
    // The copy takes over the element size and the growth step along with the contents.
    EXPECT_EQ(copy.elementSize(), 4);
    EXPECT_EQ(copy.growBy(), 10);
    EXPECT_EQ(*static_cast<int*>(copy.elementAt(2)), 3);
    IntArray assigned;
    assigned = source;
    EXPECT_EQ(valuesOf(assigned), (std::vector<int>{1, 2, 3}));
    IntArray empty;
    assigned.copyFrom(empty);
    EXPECT_EQ(assigned.count(), 0);
    // Copying an empty array leaves a null items pointer, so callers must go by count() before
    // they read.
    EXPECT_EQ(assigned.items(), nullptr);

    int storage[3] = {0, 0, 0};
    ArrayBase fixed;
    // Four-byte elements with room for three, kept in the caller's storage, which must outlive the
    // array's use.
    fixed.attachBuffer(storage, 4, 3, 0);
    int v = 5;
    EXPECT_NE(fixed.add(&v), nullptr);
    EXPECT_NE(fixed.add(&v), nullptr);
    EXPECT_NE(fixed.add(&v), nullptr);
    EXPECT_EQ(fixed.add(&v), nullptr) << "a full fixed array refuses adds";
    EXPECT_EQ(fixed.insertBefore(&v, 0), nullptr);
    EXPECT_EQ(storage[2], 5);
    fixed.clear();
    fixed.copyFrom(source);
    EXPECT_EQ(fixed.count(), 3);
    EXPECT_EQ(storage[1], 2);
    IntArray tooMany = intsOf({1, 2, 3, 4});
    fixed.copyFrom(tooMany);
    // A source of four elements must not push the count past the buffer's three places.
    EXPECT_EQ(fixed.count(), 3);
}

TEST(GrowableArray, SortMovesCompanionsAlong)
{
    IntArray keys = intsOf({3, 1, 3});
    GrowableArray companion = lettersArray("xyz");
    // Two elements for three keys: a companion shorter than the keys stays as it was.
    GrowableArray shortCompanion = lettersArray("pq");
    ArrayBase* companions[] = {&companion, &shortCompanion};
    keys.GrowableArray::sort(companions, 2, [](const void* a, const void* b) {
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
    EXPECT_EQ(valuesOf(keys), (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(lettersOf(companion), "yxx");
    EXPECT_EQ(lettersOf(shortCompanion), "pq");
}

TEST(IntArray, TypedAccessors)
{
    IntArray array = intsOf({4, 2, 9});
    EXPECT_EQ(array.at(1), 2);
    EXPECT_EQ(array.at(3), 0);
    EXPECT_EQ(array.at(-1), 0);
    // 1 sorts upwards and 0 downwards.
    array.sort(1);
    EXPECT_EQ(valuesOf(array), (std::vector<int>{2, 4, 9}));
    array.sort(0);
    EXPECT_EQ(valuesOf(array), (std::vector<int>{9, 4, 2}));
    array.addUnique(4);
    array.addUnique(0);
    EXPECT_EQ(valuesOf(array), (std::vector<int>{9, 4, 2, 0}));
    EXPECT_TRUE(array.contains(0));
    *array.refAt(6) = 1;
    // refAt(6) on four elements extends the array to seven and fills the gap with zeros, where
    // setAt fills it with the new value.
    EXPECT_EQ(valuesOf(array), (std::vector<int>{9, 4, 2, 0, 0, 0, 1}));
    array.setAt(8, 3);
    EXPECT_EQ(array.count(), 9);
    EXPECT_EQ(array.at(7), 3);
}

TEST(IntArray, SortedLookups)
{
    const IntArray array = intsOf({1, 5, 9});
    EXPECT_EQ(array.lastNotAbove(6), 5);
    EXPECT_EQ(array.lastNotAbove(9), 9);
    // -23662 is the answer when no element qualifies, so an array that really holds this value
    // gives an ambiguous result.
    EXPECT_EQ(array.lastNotAbove(0), -23662);
    EXPECT_EQ(IntArray().lastNotAbove(5), -23662);
    EXPECT_EQ(array.maxValue(), 9);
    EXPECT_EQ(IntArray().maxValue(), -23662);
    // An array holding just INT_MIN answers like an empty one.
    EXPECT_EQ(intsOf({INT_MIN}).maxValue(), -23662);
}

TEST(IntArray, InsertSortedWithTolerance)
{
    struct Case { int value; int tolerance; int result; std::vector<int> after; };
    const Case cases[] = {
        {7, 2, 0, {1, 5, 10}},
        {7, 1, 1, {1, 5, 7, 10}},
        {0, 0, 1, {0, 1, 5, 10}},
        {5, 0, 0, {1, 5, 10}},
        {12, 0, 1, {1, 5, 10, 12}},
        {11, 1, 0, {1, 5, 10}},
        {-1, 2, 0, {1, 5, 10}},
    };
    for (const Case& c : cases) {
        IntArray array = intsOf({1, 5, 10});
        // A value is refused with 0 when a neighbour lies within the tolerance, the limit
        // included: 7 is 2 away from 5, so tolerance 2 refuses it and tolerance 1 inserts it.
        // Tolerance 0 refuses exact duplicates only.
        EXPECT_EQ(array.insertSorted(c.value, c.tolerance), c.result) << c.value;
        EXPECT_EQ(valuesOf(array), c.after) << c.value;
    }
    IntArray empty;
    EXPECT_EQ(empty.insertSorted(3, 0), 1);
    EXPECT_EQ(valuesOf(empty), (std::vector<int>{3}));
}

TEST(TypedArrays, FloatsPairsAndPointers)
{
    FloatArray floats;
    floats.setAt(2, 1.5f);
    EXPECT_EQ(floats.count(), 3);
    EXPECT_EQ(floats.at(0), 1.5f);
    EXPECT_EQ(floats.at(5), 0.0f);
    *floats.refAt(4) = 2.5f;
    EXPECT_EQ(floats.at(3), 0.0f);
    EXPECT_EQ(floats.at(4), 2.5f);

    IntPairArray pairs;
    pairs.add(3, 30);
    pairs.add(4, 40);
    pairs.add(3, 33);
    int value = 0;
    EXPECT_TRUE(pairs.valueForKey(3, &value));
    // Key 3 was added twice; both pairs are kept and the lookup answers with the first, 30 and not
    // 33.
    EXPECT_EQ(value, 30);
    EXPECT_FALSE(pairs.valueForKey(5, &value));
    EXPECT_EQ(pairs.indexOfKey(4), 1);
    EXPECT_EQ(pairs.pairForKey(4)->value, 40);
    EXPECT_EQ(pairs.pairForKey(9), nullptr);

    int items[4] = {};
    PointerArray pointers;
    // Pointers are ordered by address. The elements of one array have rising addresses, so
    // inserting 2, 0, 3, 1 must end as 0, 1, 2, 3, and the repeated 3 is refused with 0.
    EXPECT_EQ(pointers.insertSorted(&items[2]), 1);
    EXPECT_EQ(pointers.insertSorted(&items[0]), 1);
    EXPECT_EQ(pointers.insertSorted(&items[3]), 1);
    EXPECT_EQ(pointers.insertSorted(&items[1]), 1);
    EXPECT_EQ(pointers.insertSorted(&items[3]), 0);
    ASSERT_EQ(pointers.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pointers.at(i), &items[i]);
    EXPECT_EQ(pointers.at(4), nullptr);
    *pointers.refAt(6) = &items[0];
    // refAt(6) fills the skipped places with null pointers.
    EXPECT_EQ(pointers.at(5), nullptr);
    pointers.setAt(5, &items[1]);
    EXPECT_EQ(pointers.at(5), &items[1]);
}
