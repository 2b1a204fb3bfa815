// A text list of part 1's parameter names beside its scroll bar on the product's
// window, on the product's own plug-in: the wheel and a thumb drag move it alike at
// both magnifications, a click selects the line under the pointer, and a burst of
// engine parameter changes redraws nothing of the list.
#include "ControlEvents.h"
#include "ProductEditorSupport.h"
#include "ScrollBar.h"
#include "TextList.h"
#include "ToolkitResources.h"
#include "VexoDadudOzuduv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace producttextlist {

constexpr double kListX = 700, kListY = 100, kListWidth = 220, kListHeight = 280;
constexpr int kLineHeight = 14;
constexpr int kWheelLines = 3;
constexpr int kPartOnePan = 95;

// A list that counts its own drawings.
class CountedList : public TextList {
public:
    using TextList::TextList;
    void draw(kit::DrawContext* context) override
    {
        ++draws;
        TextList::draw(context);
    }
    int draws = 0;
};

class CountedBar : public ScrollBar {
public:
    using ScrollBar::ScrollBar;
    void draw(kit::DrawContext* context) override
    {
        ++draws;
        ScrollBar::draw(context);
    }
    int draws = 0;
};

// A control of the window bound to a parameter, counting its drawings: it shows that
// the burst below reaches the window.
class CountedProbe : public kit::Control {
public:
    CountedProbe(std::int32_t tag) : Control(kit::Rect(600, 20, 640, 40), nullptr, tag) {}
    void draw(kit::DrawContext* context) override
    {
        ++draws;
        context->setFillColor(kit::Color(0, 0, std::uint8_t(255 * getValue()), 255));
        context->drawRect(getViewSize(), kit::DrawStyle::Filled);
        setDirty(false);
    }
    int draws = 0;
};

// What a pane keeping a list and its bar in step does: a wheel turn on the list
// scrolls it by three lines, a move of the bar scrolls the list to the bar's position,
// and every scroll of the list is shown on the bar.
class ListAndBar : public GOControlListener {
public:
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        if (control == list->getWheelMarker()) {
            for (int i = 0; i < kWheelLines; ++i)
                drawContextFlag(context) == 0 ? list->lineUp() : list->lineDown();
            showOnBar();
        } else if (control == bar) {
            float total, visible, position;
            bar->getRange(total, visible, position);
            list->setScrollPixel(position);
        } else if (control == list) {
            ++clicks;
        }
    }
    void showOnBar()
    {
        float total, visible, position;
        list->getScrollInfo(total, visible, position);
        bar->setRange(total, visible, position);
    }
    CountedList* list = nullptr;
    CountedBar* bar = nullptr;
    int clicks = 0;
};

struct Positions {
    int afterListWheel, afterBarWheel, afterThumbDrag, selected;
    float barAfterDrag;
};

Positions driveAtScale(float scale, std::vector<std::string>& namesOut)
{
    Positions out{-1, -1, -1, -1, -1};
    producteditor::Session s(scale);
    if (!s.open())
        return out;
    // The window opens at the process's last magnification (kept as a preference), so
    // scale 1 is set as well.
    if (!s.editor->setScale(0, scale)) {
        ADD_FAILURE() << "the window did not take scale " << scale;
        return out;
    }
    s.idle();
    ListAndBar owner;
    auto* list = new CountedList(kListX, kListY, &owner, -1, nullptr, kListWidth, kListHeight, 0, 0, 0, false, 0,
                                 blackFont12, kLineHeight, false, 4);
    auto* bar = new CountedBar(kListX + kListWidth, kListY, int(kListHeight) + 4, &owner, true, 0);
    owner.list = list;
    owner.bar = bar;
    // Part 1's parameters as the engine names them.
    const int base = s.master->partParameterBase(0);
    char name[256];
    for (int q = 0; q < VexoDadudOzuduv::kParametersPerPart; ++q) {
        s.master->getParameterName(base + q, name, sizeof name);
        list->addLine(name);
    }
    s.window()->addControl(list);
    bar->addTo(s.window());
    auto* probe = new CountedProbe(kPartOnePan);
    s.window()->addControl(probe);
    owner.showOnBar();
    s.idle(2);
    EXPECT_EQ(list->lineCount(), 2974);
    EXPECT_EQ(list->getVisibleRows(), 20);
    EXPECT_GT(list->draws, 0);
    EXPECT_GT(bar->draws, 0);
    SimpleString text("", SimpleString::zeroed);
    for (int i = 0; i < list->lineCount(); i += 300) {
        list->getLineText(i, text);
        namesOut.emplace_back(text.text());
    }

    auto at = [scale](double units) { return units * scale; };
    // Two turns down over the list: six lines.
    s.driver->wheel(at(kListX + 50), at(kListY + 50), -1.0f);
    s.driver->wheel(at(kListX + 50), at(kListY + 50), -1.0f);
    out.afterListWheel = list->getTopLine();
    // A turn down over the bar: a page of 280 pixels, twenty lines further.
    s.driver->wheel(at(kListX + kListWidth + 5), at(kListY + 100), -1.0f);
    out.afterBarWheel = list->getTopLine();

    // The thumb dragged 27 units down.
    const ScrollBar::Thumb t = bar->thumbGeometry();
    const double thumbMiddle = (t.start + t.end) / 2.0;
    const double grabY = double(int(thumbMiddle));
    s.driver->mouseDown(at(kListX + kListWidth + 5), at(grabY));
    s.driver->mouseMoved(at(kListX + kListWidth + 5), at(grabY + 10));
    s.driver->mouseMoved(at(kListX + kListWidth + 5), at(grabY + 27));
    s.driver->mouseUp(at(kListX + kListWidth + 5), at(grabY + 27));
    out.afterThumbDrag = list->getTopLine();
    float total, visible, position;
    bar->getRange(total, visible, position);
    out.barAfterDrag = position;

    // A click on the sixth row selects the line shown there.
    s.driver->click(at(kListX + 40), at(kListY + 2 + 5 * kLineHeight + 7));
    out.selected = list->getSelectedIndex();
    EXPECT_EQ(out.selected, list->getTopLine() + 5);
    EXPECT_EQ(owner.clicks, 1);
    s.idle(2);

    // A burst of engine changes of part 1's values: nothing of the list is redrawn.
    const int listDraws = list->draws;
    const int barDraws = bar->draws;
    const int probeDraws = probe->draws;
    EXPECT_EQ(s.driver->dirtyCount(), 0);
    for (int k = 0; k < 200; ++k) {
        s.master->setParameterAndNotifyHooks(base + 95 + (k % 40), 0, 0, float(k % 10) / 10.0f);
        s.master->setParameterAndNotifyHooks(kPartOnePan, 0, 0, float(k % 7) / 7.0f);
    }
    s.master->setParameterAndNotifyHooks(kPartOnePan, 0, 0, 0.75f);
    EXPECT_FALSE(list->isDirty());
    EXPECT_FALSE(bar->isDirty());
    s.idle(1);
    // The window took the pan (the probe is redrawn), and only the probe was dirty.
    EXPECT_FLOAT_EQ(probe->getValue(), 0.75f);
    EXPECT_GT(probe->draws, probeDraws);
    s.idle(2);
    EXPECT_FALSE(list->isDirty());
    EXPECT_EQ(list->draws, listDraws);
    EXPECT_EQ(bar->draws, barDraws);
    EXPECT_EQ(s.driver->dirtyCount(), 0);
    return out;
}

TEST(ProductTextList, PartOnesParameterNamesScrollAlikeAtBothScalesAndIgnoreEngineChanges)
{
    std::vector<std::string> namesOne, namesTwo;
    const Positions one = driveAtScale(1.0f, namesOne);
    const Positions two = driveAtScale(2.0f, namesTwo);

    // What the arithmetic gives at scale 1: two wheel turns of three lines; a page of
    // 280 pixels; a 10-pixel thumb (the minimum) travelling 270 pixels over the
    // 2974 x 14 - 280 pixels the list can scroll.
    EXPECT_EQ(one.afterListWheel, 6);
    EXPECT_EQ(one.afterBarWheel, 6 + 20);
    const float range = 2974.0f * kLineHeight - 280.0f;
    const float expectedPosition = 26 * 14.0f + 27.0f / 270.0f * range;
    EXPECT_NEAR(one.barAfterDrag, expectedPosition, 0.5f);
    EXPECT_EQ(one.afterThumbDrag, int(std::floor(expectedPosition / kLineHeight + 0.9)));
    EXPECT_EQ(one.selected, one.afterThumbDrag + 5);

    // Scale 2 moves the same.
    EXPECT_EQ(two.afterListWheel, one.afterListWheel);
    EXPECT_EQ(two.afterBarWheel, one.afterBarWheel);
    EXPECT_FLOAT_EQ(two.barAfterDrag, one.barAfterDrag);
    EXPECT_EQ(two.afterThumbDrag, one.afterThumbDrag);
    EXPECT_EQ(two.selected, one.selected);

    // The names are the engine's, the same in both sessions and not all alike.
    ASSERT_FALSE(namesOne.empty());
    EXPECT_EQ(namesOne, namesTwo);
    EXPECT_NE(namesOne.front(), namesOne.back());
    EXPECT_NE(namesOne.front(), "unnamed");
}

} // namespace producttextlist
