/*
 * Fixes the behaviour of a list of x/y points that is edited, searched, resampled and reshaped as
 * a curve. Tests build a list with curveOf, set its rule flags where needed, make a call and
 * compare the resulting coordinates. The flags go on after the points are in, so a starting curve
 * may break a rule that the next setter call then works to. Lookups run both ways, y at x and x at
 * y, and a list with a single point answers kNoValue to both.
 */
#include "CurvePointList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CurvePointList curveOf(std::initializer_list<CurvePoint> points)
{
    CurvePointList list;
    for (const CurvePoint& p : points)
        list.addPoint(p.x, p.y);
    return list;
}

std::vector<float> ysOf(const CurvePointList& list)
{
    std::vector<float> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.pointAt(i)->y);
    return out;
}

std::vector<float> xsOf(const CurvePointList& list)
{
    std::vector<float> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.pointAt(i)->x);
    return out;
}

} // namespace

TEST(CurvePointList, Construction)
{
    CurvePointList list;
    EXPECT_EQ(list.elementSize(), 8);
    EXPECT_EQ(list.growBy(), 2);
    EXPECT_EQ(list.keepYMonotonic + list.keepXOrdered + list.pinEnds, 0);
    list.addPoint(0.0f, 0.0f);
    // Storage grows in steps of growBy, so the first point already makes room for two.
    EXPECT_EQ(list.capacity(), 2);
}

TEST(CurvePointList, SettingXPinsAndOrders)
{
    CurvePointList pinned = curveOf({{0.1f, 0}, {0.5f, 0}, {0.8f, 0}});
    pinned.pinEnds = 1;
    // With pinEnds set, the first x is forced to 0 and the last to 1 whatever was asked for; the
    // return value is the x actually stored, not the 0.3 passed in.
    EXPECT_EQ(pinned.setPointX(0, 0.3f), 0.0f);
    EXPECT_EQ(pinned.pointAt(0)->x, 0.0f);
    EXPECT_EQ(pinned.setPointX(2, 0.3f), 1.0f);

    CurvePointList ordered = curveOf({{0.1f, 0}, {0.2f, 0}, {0.8f, 0}});
    ordered.keepXOrdered = 1;
    EXPECT_EQ(ordered.setPointX(0, 0.3f), 0.3f);
    // Moving point 0 to 0.3 overtakes point 1 at 0.2, which is pushed along to 0.3; point 2 at 0.8
    // is already in order and stays. Moving the last point down to 0.1 drags both earlier ones
    // with it.
    EXPECT_EQ(xsOf(ordered), (std::vector<float>{0.3f, 0.3f, 0.8f}));
    ordered.setPointX(2, 0.1f);
    EXPECT_EQ(xsOf(ordered), (std::vector<float>{0.1f, 0.1f, 0.1f}));
    // An index past the end neither adds a point nor grows the list.
    ordered.setPointX(7, 0.5f);
    EXPECT_EQ(ordered.count(), 3);
}

TEST(CurvePointList, SettingYKeepsTheDirection)
{
    CurvePointList rising = curveOf({{0, 0.95f}, {0.3f, 0.2f}, {0.6f, 0.5f}, {1, 1.0f}});
    rising.keepYMonotonic = 1;
    rising.setPointY(1, 0.9f);
    // The curve rises from 0.95 to 1.0, so setting 0.9 lowers the earlier 0.95 and raises the
    // later 0.5 to match, while 1.0 stays.
    EXPECT_EQ(ysOf(rising), (std::vector<float>{0.9f, 0.9f, 0.9f, 1.0f}));

    CurvePointList falling = curveOf({{0, 1.0f}, {0.3f, 0.2f}, {0.6f, 0.5f}, {1, 0.0f}});
    falling.keepYMonotonic = 1;
    falling.setPointY(1, 0.4f);
    // In a falling curve the later 0.5 is lowered to 0.4 instead; 1.0 before it and 0.0 at the end
    // already fit.
    EXPECT_EQ(ysOf(falling), (std::vector<float>{1.0f, 0.4f, 0.4f, 0.0f}));

    CurvePointList flat = curveOf({{0, 0.5f}, {0.3f, 0.2f}, {0.6f, 0.1f}, {1, 0.5f}});
    flat.keepYMonotonic = 1;
    flat.setPointY(1, 0.9f);
    // Both ends are 0.5, which gives no direction to keep, so only the chosen point changes.
    EXPECT_EQ(ysOf(flat), (std::vector<float>{0.5f, 0.9f, 0.1f, 0.5f}));

    CurvePointList both = curveOf({{0.2f, 0.2f}, {0.5f, 0.5f}, {0.9f, 0.9f}});
    both.pinEnds = 1;
    both.setPoint(2, 0.7f, 0.6f);
    EXPECT_EQ(both.pointAt(2)->x, 1.0f);
    EXPECT_EQ(both.pointAt(2)->y, 0.6f);
}

TEST(CurvePointList, Direction)
{
    // The codes are 1 for rising, 2 for falling and 0 for a curve that turns. Empty and level
    // lists count as rising.
    EXPECT_EQ(CurvePointList().monotonicDirection(), 1);
    EXPECT_EQ(curveOf({{0, 0}, {1, 0}}).monotonicDirection(), 1);
    EXPECT_EQ(curveOf({{0, 0}, {1, 1}}).monotonicDirection(), 1);
    EXPECT_EQ(curveOf({{0, 1}, {1, 0}}).monotonicDirection(), 2);
    EXPECT_EQ(curveOf({{0, 0}, {0.5f, 1}, {1, 0}}).monotonicDirection(), 0);
}

TEST(CurvePointList, YAtX)
{
    const CurvePointList line = curveOf({{0, 0.2f}, {1, 0.8f}});
    EXPECT_FLOAT_EQ(line.yAtX(0.5f), 0.5f);
    EXPECT_EQ(line.yAtX(-1.0f), 0.2f);
    EXPECT_EQ(line.yAtX(2.0f), 0.8f);
    EXPECT_EQ(curveOf({{0, 0}}).yAtX(0.0f), CurvePointList::kNoValue);
    // This is an ordinary finite float, so callers must compare with kNoValue; a check for NaN or
    // infinity would miss it.
    EXPECT_EQ(CurvePointList::kNoValue, 2139095040.0f);
    // Beyond the x range the extremes of y answer, not the end points' y.
    const CurvePointList hump = curveOf({{0, 0.5f}, {0.5f, 1.0f}, {1, 0.0f}});
    EXPECT_EQ(hump.yAtX(-1.0f), 0.0f);
    EXPECT_EQ(hump.yAtX(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(hump.yAtX(0.75f), 0.5f);
    // Segments with equal x are skipped; reversed segments work.
    const CurvePointList reversed = curveOf({{1, 1}, {1, 0.5f}, {0, 0}});
    // The first segment has no width, so the answer comes from (1, 0.5) to (0, 0), halfway along
    // at 0.25.
    EXPECT_FLOAT_EQ(reversed.yAtX(0.5f), 0.25f);
}

TEST(CurvePointList, XAtY)
{
    const CurvePointList peak = curveOf({{0, 0}, {0.5f, 1}, {1, 0}});
    EXPECT_FLOAT_EQ(peak.xAtY(0.5f), 0.25f);
    // The two slopes cross y = 0.5 at x = 0.25 and x = 0.75. Without a hint the first crossing is
    // the answer; with 0.7 the hint itself comes back, not the nearer crossing.
    EXPECT_EQ(peak.xAtY(0.5f, 0.7f), 0.7f);
    EXPECT_EQ(peak.xAtY(2.0f), 0.0f);

    const CurvePointList rising = curveOf({{0, 0}, {1, 1}});
    EXPECT_EQ(rising.xAtY(1.5f), 1.0f);
    EXPECT_EQ(rising.xAtY(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(rising.xAtY(0.25f, 0.9f), 0.25f);
    EXPECT_FLOAT_EQ(rising.xAtY(0.25f, 2000000.0f), 0.0f) << "a crossing far from the hint falls back";

    const CurvePointList falling = curveOf({{0, 1}, {1, 0}});
    // Out of range, the end nearest in y answers, so on a falling curve a low y gives the last x
    // and a high y the first.
    EXPECT_EQ(falling.xAtY(-1.0f), 1.0f);
    EXPECT_EQ(falling.xAtY(2.0f), 0.0f);
    EXPECT_EQ(curveOf({{0, 0}}).xAtY(0.0f), CurvePointList::kNoValue);
}

TEST(CurvePointList, BezierResample)
{
    CurvePointList source = curveOf({{0, 0}, {0.5f, 0.8f}, {1, 1}});
    CurvePointList target;
    target.bezierResample(source, 0, 1);
    EXPECT_EQ(target.count(), 0);
    target.bezierResample(source, 1, 10);
    EXPECT_EQ(target.count(), 0);

    target.bezierResample(source, 0, 40);
    ASSERT_EQ(target.count(), 40);
    EXPECT_EQ(target.pointAt(0)->x, 0.0f);
    EXPECT_EQ(target.pointAt(39)->y, 1.0f);
    for (int i = 1; i < 40; ++i) {
        EXPECT_GE(target.pointAt(i)->x, target.pointAt(i - 1)->x);
        EXPECT_GE(target.pointAt(i)->y, target.pointAt(i - 1)->y);
    }
    // The quadratic Bezier at t = 0.5: (0.25 * 0 + 0.5 * 0.5 + 0.25 * 1) for x.
    CurvePoint middle{-1, -1};
    bezierPoint(source.pointAt(0), 3, 0.5f, &middle);
    EXPECT_FLOAT_EQ(middle.x, 0.5f);
    // The same weights for y give 0.25 * 0 + 0.5 * 0.8 + 0.25 * 1 = 0.65. The points are read
    // through a pointer to the first, so they must lie next to each other in memory.
    EXPECT_FLOAT_EQ(middle.y, 0.65f);
    CurvePoint unchanged{-1, -1};
    // With a count of 2 the output is left as it was, so the caller has to give it a value
    // beforehand.
    bezierPoint(source.pointAt(0), 2, 0.5f, &unchanged);
    EXPECT_EQ(unchanged.x, -1.0f);

    // The source's third y is raised to its second y.
    CurvePointList dipping = curveOf({{0, 0}, {0.3f, 0.6f}, {0.6f, 0.2f}, {1, 1}});
    target.bezierResample(dipping, 0, 5);
    // The change lands in the list passed as source, not just in the target, so a caller that
    // needs the original curve must copy it first.
    EXPECT_EQ(dipping.pointAt(2)->y, 0.6f);

    CurvePointList two = curveOf({{-0.5f, 0.3f}, {1, 1}});
    target.bezierResample(two, 0, 3);
    // Two points are not blended: the middle result is (0, 0.3), with the first point's y, where a
    // straight line would have its midpoint at (0.25, 0.65).
    EXPECT_EQ(xsOf(target), (std::vector<float>{-0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(ysOf(target), (std::vector<float>{0.3f, 0.3f, 1.0f}));

    CurvePointList self = curveOf({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    // Source and target may be the same list, so the old points must not be lost before the new
    // ones are worked out.
    self.bezierResample(self, 0, 11);
    EXPECT_EQ(self.count(), 11);
    EXPECT_FLOAT_EQ(self.pointAt(5)->y, 0.5f);
}

TEST(CurvePointList, TransformsAndBounds)
{
    CurvePointList list = curveOf({{0, 0.2f}, {1, 0.4f}});
    list.transformX(0.1f, 1.0f);
    // Despite its name, transformX changes y: 0.2 becomes 0.5, which fits an offset of 0.1 and a
    // factor of 2, so the second argument is not itself the factor.
    EXPECT_FLOAT_EQ(list.pointAt(0)->y, 0.5f);
    list.transformY(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(list.pointAt(0)->y, 0.5f);
    list.translate(1.0f, -0.5f);
    EXPECT_FLOAT_EQ(list.pointAt(1)->x, 2.0f);
    EXPECT_FLOAT_EQ(list.pointAt(1)->y, 0.4f);

    float a, b, c, d;
    CurvePointList().getBounds(&a, &b, &c, &d);
    // An empty list yields inverted bounds, with the minimum above the maximum. The outputs run
    // min x, min y, max x, max y.
    EXPECT_EQ(a, 1e9f);
    EXPECT_EQ(d, -1e9f);
    list.getBounds(&a, &b, &c, &d);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_FLOAT_EQ(c, 2.0f);
    EXPECT_FLOAT_EQ(d, 0.4f);

    // The box is given as x from, x to, y from, y to, a different order from getBounds.
    list.fitToBox(0.0f, 10.0f, 5.0f, 6.0f);
    EXPECT_EQ(xsOf(list), (std::vector<float>{0.0f, 10.0f}));
    EXPECT_EQ(ysOf(list), (std::vector<float>{5.0f, 6.0f}));
}

TEST(CurvePointList, SimplifyDropsPointsOnTheLine)
{
    CurvePointList list = curveOf({{0, 0}, {0.25f, 0.26f}, {0.5f, 0.5f}, {0.75f, 0.74f}, {1, 1}, {1.5f, 0}});
    list.simplify(0.05f);
    // The first split falls on (0.25, 0.26): its measure against the whole
    // span (1.08) beats that of (1, 1) (1.06); the near-straight points
    // between (0.25, 0.26) and (1, 1) then go.
    EXPECT_EQ(xsOf(list), (std::vector<float>{0.0f, 0.25f, 1.0f, 1.5f}));
    CurvePointList small = curveOf({{0, 0}, {1, 1}});
    // With just two points there is nothing between the ends to drop, even at zero tolerance.
    small.simplify(0.0f);
    EXPECT_EQ(small.count(), 2);
}

TEST(CurvePointList, TaperEnds)
{
    CurvePointList list = curveOf({{0, 1}, {0.05f, 1}, {0.5f, 1}, {0.95f, 1}, {1, 0}});
    list.taperEnds(1);
    EXPECT_FLOAT_EQ(list.pointAt(0)->y, 0.0f);
    // A point 0.05 from either end keeps half its height and the middle keeps all of it, which
    // fits a ramp one tenth of the curve wide.
    EXPECT_FLOAT_EQ(list.pointAt(1)->y, 0.5f);
    EXPECT_FLOAT_EQ(list.pointAt(2)->y, 1.0f);
    EXPECT_FLOAT_EQ(list.pointAt(3)->y, 0.5f);
    EXPECT_FLOAT_EQ(list.pointAt(4)->y, 0.0f);
}
