// The curve controls in a frame of their own, driven by injected mouse and key events:
// the points a new control starts with, setPoint's appending and clamping, the two
// reports of every change (x then y, tags baseTag + 2i and + 2i + 1), the modifier
// click that reaches only the overlay, picking with and without keep-x-ordered, the
// arrow keys wrapping around, and the grid: its size, its menu's "Remove" and "Add",
// and its drawn lines measured in the rendered PNG by python3, eleven points or not.
#include "Bitmap.h"
#include "CurveControl.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace curvecontrolstest {

constexpr std::int32_t kBase = 700;

struct Report {
    std::int32_t tag;
    float value;
};

struct RecordingListener : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        reports.push_back({control->getTag(), control->getValue()});
    }
    std::vector<Report> reports;
};

struct RecordingOverlay : CurveOverlay {
    void drawCurve(kit::DrawContext*, CurveControl* control) override
    {
        ++draws;
        drawnFor = control;
    }
    void resetCurve(std::int32_t argument) override { resets.push_back(argument); }
    int draws = 0;
    CurveControl* drawnFor = nullptr;
    std::vector<std::int32_t> resets;
};

// A frame holding one curve control at (40, 30), 120 x 120 (the default background).
struct CurveScene {
    explicit CurveScene(int count = 3, CurveOverlay* overlay = nullptr)
        : frame(kit::Rect(0, 0, 300, 240), nullptr, nullptr), driver(&frame)
    {
        control = new CurveControl(40, 30, &listener, kBase, count, 0, -1, -1, overlay, -1);
        frame.addView(control);
    }
    // The middle of point i's handle in the window.
    kit::Point handleMiddle(int i)
    {
        kit::Rect r;
        control->getHandleRect(r, i);
        return control->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    kittest::KitScope scope;
    RecordingListener listener;
    kit::Frame frame;
    kit::FrameDriver driver;
    CurveControl* control;
};

std::vector<std::pair<float, float>> pointsOf(CurveControl* c)
{
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < c->pointCount(); ++i) {
        float x, y;
        c->getPoint(i, x, y);
        out.push_back({x, y});
    }
    return out;
}

TEST(CurveControls, ANewControlStartsWithAtLeastTwoPointsOnTheDiagonal)
{
    kittest::KitScope scope;
    struct Case {
        int count;
        std::vector<std::pair<float, float>> points;
    };
    const Case cases[] = {
        {-3, {{0, 0}, {1, 1}}},
        {0, {{0, 0}, {1, 1}}},
        {1, {{0, 0}, {1, 1}}},
        {2, {{0, 0}, {1, 1}}},
        {3, {{0, 0}, {0.5f, 0.5f}, {1, 1}}},
        {5, {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.75f}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto* control = new CurveControl(0, 0, nullptr, kBase, c.count, 0, -1, -1, nullptr, -1);
        EXPECT_EQ(pointsOf(control), c.points);
        EXPECT_EQ(control->selectedPoint(), -1);
        // Its size is the default background's, its handle the default handle.
        EXPECT_EQ(control->getWidth(), 120);
        EXPECT_EQ(control->getHeight(), 120);
        EXPECT_EQ(control->handleBitmap()->getWidth(), 10);
        EXPECT_TRUE(control->hasAttribute(6));
        control->forget();
    }
    // Any other background id is the side of the square.
    auto* sized = new CurveControl(5, 7, nullptr, kBase, 2, 0, 64, -1, nullptr, -1);
    EXPECT_EQ(sized->getViewSize(), kit::Rect(5, 7, 69, 71));
    sized->forget();
}

TEST(CurveControls, SetPointAppendsClampedCopiesUntilThePointExists)
{
    CurveScene s(2);
    s.control->setDirty(false);
    s.control->setPoint(4, 0.3f, 1.7f);
    EXPECT_TRUE(s.control->isDirty());
    const std::vector<std::pair<float, float>> want = {
        {0, 0}, {1, 1}, {0.3f, 1.0f}, {0.3f, 1.0f}, {0.3f, 1.0f}};
    EXPECT_EQ(pointsOf(s.control), want);
    // Outside the list a point reads (0, 0); coordinates are clamped either way.
    float x = 9, y = 9;
    s.control->getPoint(5, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.0f, 0.0f));
    s.control->getPoint(-1, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.0f, 0.0f));
    s.control->setPoint(1, -0.5f, 0.25f);
    s.control->setCoordinate(3, 2.0f);   // y of point 1
    s.control->setCoordinate(4, 0.75f);  // x of point 2
    s.control->setCoordinate(0, -1.0f);  // x of point 0
    s.control->getPoint(1, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.0f, 1.0f));
    s.control->getPoint(2, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.75f, 1.0f));
    // The control's own value is not a point: setValue leaves everything.
    s.control->setValue(0.9f);
    EXPECT_EQ(pointsOf(s.control)[0], std::make_pair(0.0f, 0.0f));
    EXPECT_TRUE(s.listener.reports.empty());
}

TEST(CurveControls, ADragReportsXThenYUnderTheTagsOfThePoint)
{
    CurveScene s(3);
    const kit::Point from = s.handleMiddle(1);
    s.driver.mouseDown(from.x, from.y);
    ASSERT_EQ(s.listener.reports.size(), 2u);
    EXPECT_EQ(s.listener.reports[0].tag, kBase + 2);
    EXPECT_FLOAT_EQ(s.listener.reports[0].value, 0.5f);
    EXPECT_EQ(s.listener.reports[1].tag, kBase + 3);
    EXPECT_FLOAT_EQ(s.listener.reports[1].value, 0.5f);
    EXPECT_EQ(s.control->selectedPoint(), 1);

    // Handles are 10 wide: x runs over 110 pixels from 5 pixels in.
    const double toX = 40 + 5 + 33, toY = 30 + 5 + 22;
    s.driver.mouseMoved(toX, toY);
    s.driver.mouseUp(toX, toY);
    ASSERT_EQ(s.listener.reports.size(), 4u);
    EXPECT_EQ(s.listener.reports[2].tag, kBase + 2);
    EXPECT_NEAR(s.listener.reports[2].value, 33.0 / 110.0, 1e-6);
    EXPECT_EQ(s.listener.reports[3].tag, kBase + 3);
    EXPECT_NEAR(s.listener.reports[3].value, 1.0 - 22.0 / 110.0, 1e-6);
    EXPECT_EQ(s.control->getTag(), kBase + 3);
    float x, y;
    s.control->getPoint(1, x, y);
    EXPECT_NEAR(x, 0.3, 1e-6);
    EXPECT_NEAR(y, 0.8, 1e-6);
    EXPECT_EQ(s.control->selectedPoint(), 1) << "the mouse up keeps the pick";

    // Beyond the square the point stays on its edge.
    s.driver.mouseDown(toX, toY);
    s.driver.mouseMoved(400, -50);
    s.control->getPoint(1, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1.0f, 1.0f));
    s.driver.mouseUp(400, -50);
}

TEST(CurveControls, AModifierClickReachesOnlyTheOverlay)
{
    RecordingOverlay overlay;
    CurveScene s(3, &overlay);
    const auto before = pointsOf(s.control);
    const kit::Point at = s.handleMiddle(1);
    for (std::int32_t modifier : {kit::kControl, kit::kAlt, kit::kCommand}) {
        SCOPED_TRACE(modifier);
        s.driver.mouseDown(at.x, at.y, kit::kLButton | modifier);
        s.driver.mouseMoved(at.x + 30, at.y + 30, kit::kLButton | modifier);
        s.driver.mouseUp(at.x + 30, at.y + 30, kit::kLButton | modifier);
    }
    EXPECT_EQ(overlay.resets, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_TRUE(s.listener.reports.empty());
    EXPECT_EQ(pointsOf(s.control), before);
    EXPECT_EQ(s.control->selectedPoint(), -1);

    // Drawing hands the overlay the last word.
    kit::DrawContext context(300, 240);
    s.control->draw(&context);
    EXPECT_EQ(overlay.draws, 1);
    EXPECT_EQ(overlay.drawnFor, s.control);
}

TEST(CurveControls, AClickBesideTheHandlesPicksOnlyWhenXIsKeptOrdered)
{
    CurveScene s(3);
    // Beside every handle: the middle of the lower right quarter.
    const double bx = 40 + 100, by = 30 + 85;
    s.driver.click(bx, by);
    EXPECT_EQ(s.control->selectedPoint(), -1);
    EXPECT_TRUE(s.listener.reports.empty());

    // Kept ordered, the nearest handle corner wins: point 1's at (95, 85).
    s.control->keepXOrdered = 1;
    s.driver.click(bx, by);
    EXPECT_EQ(s.control->selectedPoint(), 1);
    ASSERT_EQ(s.listener.reports.size(), 2u);
    EXPECT_EQ(s.listener.reports[1].tag, kBase + 3);

    // A handle's edge counts as the handle.
    s.control->keepXOrdered = 0;
    kit::Rect r;
    s.control->getHandleRect(r, 2);
    const kit::Point edge = s.control->localToFrame(kit::Point(r.left, r.bottom));
    s.driver.click(edge.x, edge.y);
    EXPECT_EQ(s.control->selectedPoint(), 2);
    // The right button picks nothing.
    s.driver.mouseDown(s.handleMiddle(0).x, s.handleMiddle(0).y, kit::kRButton);
    EXPECT_EQ(s.control->selectedPoint(), 2);
}

TEST(CurveControls, ArrowKeysStepThroughThePointsAndWrapAround)
{
    CurveScene s(3);
    struct Step {
        std::int32_t key;
        int selected;
    };
    // From no pick, right and up pick point 0; left and down go back.
    const Step steps[] = {{kit::kKeyRight, 0}, {kit::kKeyLeft, 2}, {kit::kKeyUp, 0},  {kit::kKeyUp, 1},
                          {kit::kKeyUp, 2},    {kit::kKeyRight, 0}, {kit::kKeyDown, 2}, {kit::kKeyDown, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        s.listener.reports.clear();
        kit::KeyCode key;
        key.virtualKey = step.key;
        EXPECT_NE(s.control->onKeyDown(key), kit::kKeyNotHandled);
        EXPECT_EQ(s.control->selectedPoint(), step.selected);
        // The new point is picked as by a click on its handle's corner.
        ASSERT_EQ(s.listener.reports.size(), 2u);
        EXPECT_EQ(s.listener.reports[0].tag, kBase + 2 * step.selected);
        EXPECT_EQ(s.listener.reports[1].tag, kBase + 2 * step.selected + 1);
    }
    // Through the frame, as a key press arrives.
    s.frame.setFocusView(s.control);
    s.driver.key(0, kit::kKeyRight);
    EXPECT_EQ(s.control->selectedPoint(), 2);

    kit::KeyCode other;
    other.virtualKey = kit::kKeyReturn;
    EXPECT_EQ(s.control->onKeyDown(other), kit::kKeyNotHandled);
    kit::KeyCode alternate;
    alternate.virtualKey = kit::kKeyRight;
    alternate.modifiers = kit::kAlt;
    EXPECT_EQ(s.control->onKeyDown(alternate), kit::kKeyNotHandled);
    EXPECT_EQ(s.control->selectedPoint(), 2);

    // Outside a frame the keys are not the control's.
    auto* loose = new CurveControl(0, 0, nullptr, kBase, 3, 0, -1, -1, nullptr, -1);
    kit::KeyCode right;
    right.virtualKey = kit::kKeyRight;
    EXPECT_EQ(loose->onKeyDown(right), kit::kKeyNotHandled);
    EXPECT_EQ(loose->selectedPoint(), -1);
    loose->forget();
}

// ---- the grid ----

struct GridScene {
    GridScene() : frame(kit::Rect(0, 0, 260, 240), nullptr, nullptr), driver(&frame)
    {
        grid = new CurveGridControl(20, 10, 17, &listener, 0, -1);
        frame.addView(grid);
    }
    // A position in the grid's parent for curve coordinates (x, y): the middle of the
    // cell-sized mark there.
    kit::Point at(float x, float y) const
    {
        return kit::Point(20 + x * 170 + 8.5, 10 + (1 - y) * 170 + 8.5);
    }
    kittest::KitScope scope;
    RecordingListener listener;
    kit::Frame frame;
    kit::FrameDriver driver;
    CurveGridControl* grid;
};

TEST(CurveGrid, ElevenCellsOfSeventeenPixelsMakeA187PixelSquare)
{
    GridScene s;
    EXPECT_EQ(s.grid->getViewSize(), kit::Rect(20, 10, 207, 197));
    EXPECT_EQ(s.grid->viewKind, CurveGridControl::kLearnKind);
    EXPECT_EQ(s.grid->contextMenu, s.grid->menu());
    EXPECT_EQ(pointsOf(s.grid), (std::vector<std::pair<float, float>>{{0, 0}, {0.5f, 0.5f}, {1, 1}}));
    kit::Rect r;
    s.grid->getHandleRect(r, 1);
    EXPECT_EQ(r, kit::Rect::ofSize(20 + 85, 10 + 85, 17, 17));
    // A click on a mark picks its point.
    const kit::Point p = s.at(0.5f, 0.5f);
    s.driver.click(p.x, p.y);
    EXPECT_EQ(s.grid->selectedPoint(), 1);
    ASSERT_EQ(s.listener.reports.size(), 2u);
    EXPECT_EQ(s.listener.reports[0].tag, 2);
    EXPECT_EQ(s.listener.reports[1].tag, 3);
    kit::Point up = p;
    EXPECT_EQ(s.grid->onMouseUp(up, kit::kLButton), kit::kMouseHandled);
}

TEST(CurveGrid, RemoveSparesTheEndsAndAddInsertsBesideTheFoundPoint)
{
    GridScene s;
    // "Remove" on either end changes nothing and tells nothing.
    for (float end : {0.0f, 1.0f}) {
        s.grid->applyMenuChoice(CurveGridControl::kRemoveEntry, s.at(end, end));
        EXPECT_EQ(s.grid->pointCount(), 3);
    }
    EXPECT_TRUE(s.listener.reports.empty());
    // Nothing near the click (x kept unordered): nothing happens.
    s.grid->applyMenuChoice(CurveGridControl::kAddEntry, s.at(0.9f, 0.1f));
    EXPECT_EQ(s.grid->pointCount(), 3);

    // "Add" right of the last point goes after it, where the click maps (the grid's
    // handles are the default handle for the mapping, a cell for the marks).
    s.grid->keepXOrdered = 1;
    const double originX = 20 + 5, originY = 10 + 5;
    const kit::Point right(206, 18);
    s.grid->applyMenuChoice(CurveGridControl::kAddEntry, right);
    ASSERT_EQ(s.grid->pointCount(), 4);
    float x, y;
    s.grid->getPoint(3, x, y);
    EXPECT_FLOAT_EQ(x, float((206 - originX) / 170));
    EXPECT_FLOAT_EQ(y, float(1 - (18 - originY) / 170));
    s.grid->getPoint(2, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1.0f, 1.0f));
    ASSERT_EQ(s.listener.reports.size(), 1u);
    EXPECT_EQ(s.listener.reports[0].tag, 2 * 2);
    EXPECT_FLOAT_EQ(s.listener.reports[0].value, float((206 - originX) / 170));

    // "Add" on the left part of a point's mark goes before it.
    s.listener.reports.clear();
    const kit::Point left(105, 103);
    s.grid->applyMenuChoice(CurveGridControl::kAddEntry, left);
    ASSERT_EQ(s.grid->pointCount(), 5);
    s.grid->getPoint(1, x, y);
    EXPECT_FLOAT_EQ(x, float((105 - originX) / 170));
    s.grid->getPoint(2, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    ASSERT_EQ(s.listener.reports.size(), 1u);
    EXPECT_EQ(s.listener.reports[0].tag, 2 * 1);

    // "Remove" on a middle point takes it out and tells value 0 under its x tag.
    s.listener.reports.clear();
    kit::Rect mark;
    s.grid->getHandleRect(mark, 1);
    s.grid->applyMenuChoice(CurveGridControl::kRemoveEntry, kit::Point(mark.left + 1, mark.top + 1));
    EXPECT_EQ(s.grid->pointCount(), 4);
    ASSERT_EQ(s.listener.reports.size(), 1u);
    EXPECT_EQ(s.listener.reports[0].tag, 2 * 1);
    EXPECT_EQ(s.listener.reports[0].value, 0.0f);
    s.grid->getPoint(1, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0.5f, 0.5f));

    // The menu's choice arrives at a window position.
    s.listener.reports.clear();
    const kit::Point window = s.grid->localToFrame(s.at(0.5f, 0.5f));
    s.grid->controlContextMenu(nullptr, s.grid, CurveGridControl::kRemoveEntry, window);
    EXPECT_EQ(s.grid->pointCount(), 3);
    EXPECT_EQ(s.listener.reports.size(), 1u);
}

// The grid rendered with `points` points.
void renderGrid(int points, const std::string& png)
{
    GridScene s;
    // Every mark in the top right cell, away from the measured row and column.
    for (int i = 0; i < points; ++i)
        s.grid->setPoint(i, 1.0f, 1.0f);
    ASSERT_EQ(s.grid->pointCount(), points);
    ASSERT_TRUE(s.driver.renderToPng(png));
}

TEST(CurveGrid, TheRenderedGridHasElevenLinesEachWayWithTheThickOnes)
{
    const std::string dir = brastel::test::makeTempDir("curvegrid");
    // Three points and exactly eleven: the whole grid both times.
    for (int points : {3, 11}) {
        SCOPED_TRACE(points);
        const std::string png = dir + "/grid" + std::to_string(points) + ".png";
        renderGrid(points, png);
        std::string said;
        EXPECT_EQ(brastel::test::runCommand(
                      brastel::test::systemPython() + " '" +
                          brastel::test::sourcePath("tests/gui/editor/scripts/check_curve_grid.py") + "' '" + png +
                          "' 20 10 17 2>&1",
                      &said),
                  0)
            << said;
    }
}

} // namespace curvecontrolstest
