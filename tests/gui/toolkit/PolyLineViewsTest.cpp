// The name bar and the shape labels: what a poly-line draws for one, two and three
// points, points that follow the view, the pulse of the outline read back from its
// pixels, and an outline that leaves the idle list before it is freed.
#include "PolyLineViews.h"

#include "BitmapButtons.h"
#include "DrawContext.h"
#include "Frame.h"
#include "SteppersAndContextMenus.h"
#include "StyledLabels.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace polylineviewstest {

using kit::Color;
using kit::Rect;

// Frame and fill use pure channels, so summarise can tell the two apart by thresholds alone.
const Color kRedInk(255, 0, 0, 255);
const Color kBlueInk(0, 0, 255, 255);

// Pixel counts by colour class plus the vertical extent of the ink. A blank context leaves minY at
// 1048576 and maxY at -1, so minY > maxY means nothing was drawn.
struct InkSummary {
    int red = 0;
    int blue = 0;
    int white = 0;
    int minY = 1 << 20;
    int maxY = -1;
};

InkSummary summarise(const kit::DrawContext& c)
{
    InkSummary s;
    for (int y = 0; y < c.pixelHeight(); ++y)
        for (int x = 0; x < c.pixelWidth(); ++x) {
            const Color p = c.pixelAt(x, y);
            // Untouched pixels are skipped before the row range is updated, so minY and maxY
            // describe drawn pixels and not the canvas.
            if (p.alpha == 0)
                continue;
            // The classes leave gaps on purpose: a mix such as (128, 0, 128) is counted in none of
            // them, yet it still widens minY and maxY.
            if (p.red > 200 && p.green < 60 && p.blue < 60)
                ++s.red;
            else if (p.blue > 200 && p.red < 60 && p.green < 60)
                ++s.blue;
            else if (p.red > 150 && p.green > 150 && p.blue > 150)
                ++s.white;
            s.minY = std::min(s.minY, y);
            s.maxY = std::max(s.maxY, y);
        }
    return s;
}

// A red-framed, blue-filled closed view on (0, 0, 60, 40) with the given points.
PolyLineView* makeShape(const std::vector<CurvePoint>& points)
{
    // The caller owns the view that comes back and has to release it with forget().
    auto* view = new PolyLineView(0, 0, 60, 40, nullptr, 1, nullptr);
    view->setFrameColor(kRedInk);
    view->fillColour = kBlueInk;
    for (const CurvePoint& p : points)
        view->addPoint(p.x, p.y);
    return view;
}

// Counts the idle registrations it receives.
class IdleHost : public GOControlListener {
public:
    void addIdleClient(IdleClient* client) override { clients.push_back(client); }
    void removeIdleClient(IdleClient* client) override
    {
        // Erase-remove drops every entry for this client, so a double registration would vanish in
        // one call. The removals counter goes up even when nothing was found.
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
        ++removals;
    }
    std::vector<IdleClient*> clients;
    int removals = 0;
};

// A poly-line target in a frame and a red pulsing outline around it.
struct OutlineScene {
    OutlineScene()
    {
        // The target needs the frame as much as the outline does: with a frameless target the
        // outline draws nothing.
        target->setFrame(&frame);
        outline->setFrame(&frame);
        outline->setFrameColor(kRedInk);
    }
    ~OutlineScene()
    {
        // The outline goes first because it was built with a pointer to the target.
        outline->forget();
        target->forget();
    }
    // Members are built in this order: the frame exists before the constructor body attaches the
    // views and is destroyed after the destructor body has released them. The outline's
    // initializer reads target, so target has to stay above it.
    kit::Frame frame{Rect(0, 0, 100, 80), nullptr, nullptr};
    PolyLineView* target = new PolyLineView(30, 30, 20, 10, nullptr, 1, nullptr);
    PulsingOutline* outline = new PulsingOutline(0, 0, 100, 80, target, true, nullptr);
};

} // namespace polylineviewstest

using namespace polylineviewstest;

TEST(PolyLineView, WhatIsDrawnDependsOnThePointCount)
{
    struct Case {
        const char* what;
        std::vector<CurvePoint> points;
        const char* text;
        bool expectRed;
        bool expectBlue;
        bool expectText;
    };
    // Two points span no area, so blue is first expected with three. The two one-point rows differ
    // in their text alone, which shows that a single point leaves no mark of its own.
    const std::vector<Case> cases = {
        {"one point, no text", {{20, 20}}, "", false, false, false},
        {"one point with text", {{20, 20}}, "Hi", false, false, true},
        {"two points: a segment", {{10, 10}, {40, 10}}, "", true, false, false},
        {"three points: a filled polygon", {{10, 5}, {50, 5}, {30, 35}}, "", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PolyLineView* view = makeShape(c.points);
        view->setText(c.text);
        kit::DrawContext context(60, 40);
        view->draw(&context);
        const InkSummary ink = summarise(context);
        // Comparing the two booleans checks absence as strictly as presence: stray red in a
        // one-point case fails too.
        EXPECT_EQ(ink.red > 0, c.expectRed);
        EXPECT_EQ(ink.blue > 0, c.expectBlue);
        // No font colour is set here; the text is recognised by its white pixels, which pure red
        // or blue ink cannot supply.
        EXPECT_EQ(ink.white > 0, c.expectText);
        view->forget();
    }
}

TEST(PolyLineView, TwoPointsDrawExactlyOneSegmentNeverAPolygon)
{
    PolyLineView* view = makeShape({{10, 10}, {40, 10}});
    kit::DrawContext context(60, 40);
    view->draw(&context);
    const InkSummary ink = summarise(context);
    // One pixel row from x 10 to 40 (square caps add half a pixel at each end).
    EXPECT_EQ(ink.minY, 10);
    EXPECT_EQ(ink.maxY, 10);
    // The 30 units from x 10 to 40 plus two half pixels make 31.
    EXPECT_EQ(ink.red, 31);
    // A closing line back to the start would retrace the same row and leave the red count
    // unchanged, so the missing fill is what rules out a polygon.
    EXPECT_EQ(ink.blue, 0);
    EXPECT_EQ(ink.white, 0);
    view->forget();
}

TEST(PolyLineView, AnOpenLineIsNotClosedBackToItsStart)
{
    PolyLineView* view = makeShape({{10, 5}, {50, 5}, {50, 35}});
    // Three points on a closed view give a filled polygon; clearing the flag before the draw has
    // to suppress both the closing edge and the fill.
    view->closed = 0;
    kit::DrawContext context(60, 40);
    view->draw(&context);
    // The two probes are the midpoints of the drawn edges: x 30 lies between 10 and 50, y 20
    // between 5 and 35.
    EXPECT_EQ(context.pixelAt(30, 5), kRedInk);
    EXPECT_EQ(context.pixelAt(50, 20), kRedInk);
    // The closing diagonal from (50, 35) to (10, 5) would pass (30, 20).
    EXPECT_EQ(context.pixelAt(30, 20).alpha, 0);
    EXPECT_EQ(summarise(context).blue, 0);
    view->forget();
}

TEST(PolyLineView, SetViewSizeMovesThePointsWithTheView)
{
    PolyLineView* view = makeShape({{10, 10}, {20, 30}});
    // The size stays 60 by 40, so this is a pure shift by (5, 7): (10, 10) becomes (15, 17) and
    // (20, 30) becomes (25, 37).
    view->setViewSize(Rect(5, 7, 65, 47));
    EXPECT_FLOAT_EQ(view->pointAt(0)->x, 15);
    EXPECT_FLOAT_EQ(view->pointAt(0)->y, 17);
    EXPECT_FLOAT_EQ(view->pointAt(1)->x, 25);
    EXPECT_FLOAT_EQ(view->pointAt(1)->y, 37);
    EXPECT_EQ(view->getViewSize().left, 5);
    EXPECT_EQ(view->getViewSize().bottom, 47);
    view->forget();
}

TEST(PolyLineView, AClickReachesTheOwnerViewAndTheListener)
{
    tktest::RecordingListener listener;
    auto* owner = new PolyLineView(0, 0, 10, 10, nullptr, 1, &listener);
    auto* view = new PolyLineView(0, 0, 60, 40, owner, 1, &listener);
    // A value other than 0 makes the reset to 0 by the click visible.
    view->setValue(0.5f);
    kit::Point where(5, 5);
    EXPECT_EQ(view->onMouseDown(where, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(view->getValue(), 0);
    // Both views share one listener, so its call list also gives the order: the owner reports
    // before the clicked view.
    ASSERT_EQ(listener.count("changed"), 2);
    EXPECT_EQ(listener.calls[0].control, owner);
    EXPECT_EQ(listener.calls[1].control, view);
    view->forget();
    owner->forget();
}

TEST(TriangleMarker, IsASmallWhiteDownwardTriangle)
{
    auto* marker = new TriangleMarker(10, 10);
    EXPECT_EQ(marker->getViewSize(), Rect(10, 10, 30, 30));
    EXPECT_FALSE(marker->getMouseEnabled());
    kit::DrawContext context(40, 40);
    marker->draw(&context);
    // The wide side is at the top: (15, 11) is inside, while (15, 17) lies below the tip and (11,
    // 14) beside the left slope.
    EXPECT_EQ(context.pixelAt(15, 11), kit::kWhite);
    EXPECT_EQ(context.pixelAt(15, 17).alpha, 0);
    EXPECT_EQ(context.pixelAt(11, 14).alpha, 0);
    marker->forget();
}

TEST(NameBarPane, TheDefaultNameShowsTheTitleAfterABlank)
{
    kit::Bitmap* upper = tktest::makeStrip(10, 10, {kRedInk, kBlueInk}, false);
    kit::Bitmap* lower = tktest::makeStrip(10, 10, {kRedInk, kBlueInk}, false);
    IdleHost listener;
    auto* bar = new NameBarPane(&listener, 0, 10, 5, 40, 8, 200, 6, nullptr, upper, lower, "Patch");
    struct Case {
        const char* name;
        const char* shown;
    };
    // The match ignores case but needs the whole word: "DEFAULT" is replaced by the title,
    // "Defaults" is shown as it is.
    for (const Case& c : {Case{"Default", " Patch"}, Case{"DEFAULT", " Patch"}, Case{"Bright Pad", "Bright Pad"},
                          Case{"Defaults", "Defaults"}}) {
        bar->setName(c.name);
        EXPECT_STREQ(bar->nameLabel->text(), c.shown) << c.name;
    }
    // Click area and label both end at x 200, and the upper stepper starts 3 units further right,
    // at 203.
    EXPECT_EQ(bar->clickArea->getViewSize(), Rect(10, 5, 200, 35));
    EXPECT_EQ(bar->nameLabel->getViewSize(), Rect(40, 8, 200, 31));
    EXPECT_FALSE(bar->nameLabel->getMouseEnabled());
    EXPECT_EQ(bar->steppers->upperButton()->getViewSize().left, 203);
    EXPECT_EQ(bar->steppers->upperButton()->viewKind, 0);
    EXPECT_EQ(bar->steppers->lowerButton()->viewKind, 0);
    EXPECT_EQ(bar->picture, nullptr);
    // The bar goes before the test gives back its references to the two bitmaps the bar was built
    // with.
    delete bar;
    upper->forget();
    lower->forget();
}

TEST(PulsingOutline, AtPhaseZeroStaysInvisible)
{
    OutlineScene scene;
    PulsingOutline* outline = scene.outline;
    // Pulsing does not start the effect by itself: from value 0 it stays at 0 until a caller sets
    // another phase, as the next test does.
    for (int i = 0; i < 3; ++i) {
        outline->pulse();
        EXPECT_EQ(outline->getValue(), 0);
        kit::DrawContext context(100, 80);
        outline->draw(&context);
        EXPECT_EQ(tktest::inkCount(context), 0);
    }
}

TEST(PulsingOutline, SuccessivePulsesDrawTheAlphaRamp)
{
    OutlineScene scene;
    PulsingOutline* outline = scene.outline;
    // The first pulse moves 0.25 on to 0.5, and 0.5 * 255 = 127.5 is cut to 127. Then come 0.75
    // (191), 1 (255) and the way down to 0.25 (63), where the ramp turns up again without touching
    // 0.
    outline->setValue(0.25f);
    const std::vector<int> expected = {127, 191, 255, 191, 127, 63, 63, 127};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        outline->pulse();
        // The outline is the target grown by 8, inset by 2: its left edge is at x 24.
        EXPECT_EQ(outline->getViewSize(), Rect(22, 22, 58, 48));
        kit::DrawContext context(100, 80);
        outline->draw(&context);
        const Color left = context.pixelAt(24, 35);
        EXPECT_EQ(int(left.alpha), expected[i]) << "pulse " << i;
        EXPECT_EQ(left.red, 255) << "pulse " << i;
        // (40, 35) is the middle of the target; it stays empty because the outline is a frame
        // without a fill.
        EXPECT_EQ(context.pixelAt(40, 35).alpha, 0) << "pulse " << i;
    }
}

TEST(PulsingOutline, DrawsNothingWhileItsTargetIsNotInAFrame)
{
    kit::Frame frame(Rect(0, 0, 100, 80), nullptr, nullptr);
    auto* target = new PolyLineView(30, 30, 20, 10, nullptr, 1, nullptr);
    auto* outline = new PulsingOutline(0, 0, 100, 80, target, true, nullptr);
    outline->setFrame(&frame);
    outline->setFrameColor(kRedInk);
    // The phase is not 0, so an empty picture can come from the target's missing frame and not
    // from an invisible pulse.
    outline->setValue(0.75f);
    outline->pulse();
    kit::DrawContext context(100, 80);
    outline->draw(&context);
    EXPECT_EQ(tktest::inkCount(context), 0);
    outline->forget();
    target->forget();
}

TEST(PulsingOutline, LeavesTheIdleListBeforeItIsFreed)
{
    IdleHost host;
    // Registration happens in the constructor and needs no target.
    auto* outline = new PulsingOutline(0, 0, 50, 50, nullptr, false, &host);
    ASSERT_EQ(host.clients.size(), 1u);
    // The cast compares the IdleClient part of the object, whose address may differ from that of
    // the outline itself.
    EXPECT_EQ(host.clients[0], static_cast<IdleClient*>(outline));
    // After this call the outline pointer is dead, so the checks below look at the host alone.
    outline->forget();
    EXPECT_TRUE(host.clients.empty());
    EXPECT_EQ(host.removals, 1);
}
