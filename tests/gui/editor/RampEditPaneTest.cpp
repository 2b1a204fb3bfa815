// The ramp edit pane: corners picked by the nearest distance (the lower-numbered on a
// tie, the base's middle beating both), the drag rules of each corner and of the
// whole ramp against the shape's edges, the four values every drag step reports,
// and point mode, in which a drag moves nothing.
#include "PolyLineViews.h"
#include "RampEditPane.h"
#include "StyledLabels.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace rampeditpanetest {

constexpr int kBase = 5000;
constexpr double kLeft = 20;
constexpr double kTop = 100;
constexpr double kWidth = 768;
constexpr double kHeight = 55;
constexpr double kBottom = kTop + kHeight;
constexpr double kRight = kLeft + kWidth;

struct Report {
    std::int32_t tag;
    float value;
};

struct RecordingOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        reports.push_back({control->getTag(), control->getValue()});
    }
    std::vector<Report> reports;
};

using Xs = std::array<double, 4>;

struct RampScene {
    explicit RampScene(int rampMode = 1)
        : pane(new RampEditPane(kLeft, kTop, kWidth, kHeight, &owner, kWidth, kHeight, kLeft, kTop, 1, 4, rampMode,
                                kBase, 2, 0, kit::Color(64, 100, 193, 255)))
    {
    }
    ~RampScene() { pane->forget(); }
    // Places the corners through their parameters: values a quarter pixel in, so that
    // the pane's truncation to whole pixels lands on the pixel meant.
    void place(const Xs& xs)
    {
        for (int i = 0; i < 4; ++i)
            pane->setParameter(kBase + i, float((xs[i] + 0.25 - kLeft) / kWidth));
    }
    Xs xs() const { return {pane->pointX(0), pane->pointX(1), pane->pointX(2), pane->pointX(3)}; }
    // The mouse on the shape, as the frame hands it over.
    void down(double x, double y)
    {
        kit::Point p(x, y);
        pane->shape()->onMouseDown(p, kit::kLButton);
    }
    void move(double x, double y)
    {
        kit::Point p(x, y);
        pane->shape()->onMouseMoved(p, kit::kLButton);
    }
    void up(double x, double y)
    {
        kit::Point p(x, y);
        pane->shape()->onMouseUp(p, kit::kLButton);
    }
    // The last four reports are the four x values of the points as they are now.
    void expectReported(const Xs& xs)
    {
        ASSERT_GE(owner.reports.size(), 4u);
        const std::size_t first = owner.reports.size() - 4;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(owner.reports[first + i].tag, kBase + i);
            EXPECT_FLOAT_EQ(owner.reports[first + i].value, float((xs[i] - kLeft) / kWidth)) << i;
        }
    }
    RecordingOwner owner;
    RampEditPane* pane;
};


TEST(RampEditPane, BuildsATrapezoidWithHoldersForItsTagRange)
{
    RampScene s;
    EXPECT_EQ(s.pane->getPaneId(), kBase);
    EXPECT_EQ(s.pane->extra(), 2);
    const float ys[] = {float(kBottom), float(kTop), float(kTop), float(kBottom)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.pane->pointX(i), 100.0f);
        EXPECT_EQ(s.pane->pointY(i), ys[i]);
    }
    EXPECT_EQ(s.pane->shape()->fillColour, kit::Color(64, 100, 193, 0x50));
    EXPECT_EQ(s.pane->frameView()->getViewSize(), kit::Rect(kLeft - 3, kTop - 3, kRight + 3, kBottom + 3));
    EXPECT_FALSE(s.pane->frameView()->getMouseEnabled());
    std::vector<std::int32_t> tags;
    for (int i = 0; i < s.pane->controlCount(); ++i)
        tags.push_back(s.pane->controlAt(i)->getTag());
    EXPECT_EQ(tags, (std::vector<std::int32_t>{kBase, kBase + 3}));

    RampScene points(0);
    EXPECT_EQ(points.pane->controlAt(1)->getTag(), kBase + 7);
    EXPECT_EQ(points.pane->pointY(0), 200.0f);
}

TEST(RampEditPane, ParametersPlaceThePointsAndOthersAreIgnored)
{
    RampScene s;
    s.place({100, 300, 400, 700});
    EXPECT_EQ(s.xs(), (Xs{100, 300, 400, 700}));
    // A value truncates to a whole pixel.
    s.pane->setParameter(kBase + 1, 0.5f + 0.7f / float(kWidth));
    EXPECT_EQ(s.pane->pointX(1), float(kLeft + 384));
    for (std::int32_t tag : {kBase - 1, kBase + 5, kBase + 8}) {
        s.pane->setParameter(tag, 0.9f);
        EXPECT_EQ(s.xs(), (Xs{100, kLeft + 384, 400, 700})) << tag;
        EXPECT_EQ(s.pane->pointY(1), float(kTop)) << tag;
    }
    // Point mode takes y values too.
    RampScene points(0);
    points.pane->setParameter(kBase + 6, 0.5f);
    EXPECT_EQ(points.pane->pointY(2), float(int(0.5 * kHeight + kTop)));
}

TEST(RampEditPane, AClickPicksTheNearestCornerTheLowerOnATieAndTheBaseMiddle)
{
    struct Case {
        double x, y;
        std::int32_t mode;
    };
    const Case cases[] = {
        {350, kTop, 1},                           // exactly between the shoulders
        {200, (kTop + kBottom) / 2, 0},           // exactly between left foot and shoulder
        {550, (kTop + kBottom) / 2, 2},           // between right shoulder and foot
        {700, kBottom, 3},                        // on the right foot
        {400, kBottom - 5, RampEditPane::kDragWhole},  // by the middle of the base
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        RampScene s;
        s.place({100, 300, 400, 700});
        s.down(c.x, c.y);
        EXPECT_TRUE(s.pane->isDragging());
        EXPECT_EQ(s.pane->dragMode(), c.mode);
        s.up(c.x, c.y);
        EXPECT_FALSE(s.pane->isDragging());
    }
}

TEST(RampEditPane, TheLeftFootPushesTheShouldersAndStopsAtTheRightFoot)
{
    RampScene s;
    s.place({100, 300, 400, 700});
    s.down(100, kBottom);
    ASSERT_EQ(s.pane->dragMode(), 0);
    struct Step {
        double x;
        Xs after;
    };
    const Step steps[] = {
        {350, {350, 350, 400, 700}},
        {500, {500, 500, 500, 700}},
        // Past the right foot: nothing moves.
        {760, {500, 500, 500, 700}},
        // Back from there by 160: the shoulders stay where they were pushed.
        {600, {340, 500, 500, 700}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.x);
        const std::size_t before = s.owner.reports.size();
        s.move(step.x, kBottom);
        EXPECT_EQ(s.xs(), step.after);
        EXPECT_EQ(s.owner.reports.size(), before + 4);
        s.expectReported(step.after);
    }
    s.up(600, kBottom);
    // Moves without a press report nothing.
    const std::size_t before = s.owner.reports.size();
    s.move(200, kBottom);
    EXPECT_EQ(s.owner.reports.size(), before);
}

TEST(RampEditPane, TheOtherCornersFollowTheirOwnRules)
{
    struct Case {
        double fromX, fromY, toX;
        Xs after;
    };
    const Case cases[] = {
        {300, kTop, 50, {50, 50, 400, 700}},       // left shoulder pulls the foot
        {300, kTop, 550, {100, 550, 550, 700}},    // and pushes the right shoulder
        {400, kTop, 250, {100, 250, 250, 700}},    // right shoulder pulls the left one
        {400, kTop, 750, {100, 300, 750, 750}},    // and pushes the right foot
        {700, kBottom, 200, {100, 200, 200, 200}}, // right foot pulls both shoulders
        {700, kBottom, 90, {100, 300, 400, 700}},  // but not past the left foot
        {700, kBottom, 900, {100, 300, 400, kRight}}, // the shape's right edge stops it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromX) + " to " + std::to_string(c.toX));
        RampScene s;
        s.place({100, 300, 400, 700});
        s.down(c.fromX, c.fromY);
        s.move(c.toX, c.fromY);
        EXPECT_EQ(s.xs(), c.after);
        s.expectReported(c.after);
    }
}

TEST(RampEditPane, TheWholeRampSqueezesAgainstTheRightEdge)
{
    RampScene s;
    s.place({100, 300, 400, 700});
    s.down(400, kBottom);
    ASSERT_EQ(s.pane->dragMode(), RampEditPane::kDragWhole);
    const std::pair<double, Xs> steps[] = {
        {450, {150, 350, 450, 750}},
        {510, {210, 410, 510, kRight}},
        {610, {310, 510, 610, kRight}},
        {810, {510, 710, kRight, kRight}},
        // Back to the left: every point moves on its own from where it stopped.
        {710, {410, 610, kRight - 100, kRight - 100}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.first);
        s.move(step.first, kBottom);
        EXPECT_EQ(s.xs(), step.second);
        s.expectReported(step.second);
    }
}

TEST(RampEditPane, AMoveInPointModeChangesNoPointButReportsFourValues)
{
    RampScene s(0);
    s.place({100, 300, 400, 700});
    for (int i = 0; i < 4; ++i)
        s.pane->setParameter(kBase + 4 + i, 0.25f * float(i));
    const std::vector<float> ys = {s.pane->pointY(0), s.pane->pointY(1), s.pane->pointY(2), s.pane->pointY(3)};
    s.down(300, 120);
    EXPECT_EQ(s.pane->dragMode(), RampEditPane::kDragWhole);
    s.move(380, 140);
    EXPECT_EQ(s.xs(), (Xs{100, 300, 400, 700}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.pane->pointY(i), ys[std::size_t(i)]);
    ASSERT_EQ(s.owner.reports.size(), 4u);
    s.expectReported({100, 300, 400, 700});
}

} // namespace rampeditpanetest
