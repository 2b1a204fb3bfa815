// A list pane on the product's window, on the product's own plug-in, showing part 2's
// MIDI channel one line a channel: a click on a line sets the engine's channel, and a
// channel set in the engine from outside the window selects its line at the next
// idle tick.
#include "ListPane.h"
#include "ProductEditorSupport.h"
#include "ScrollBar.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace productlistpane {

constexpr int kPartTwoChannel = 314;
constexpr double kPaneX = 600, kPaneY = 100;
constexpr int kLineHeight = 14;

TEST(ProductListPane, AClickOnALineSetsPartTwosChannelAndTheEngineSelectsItsLine)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        producteditor::Session s(scale);
        ASSERT_TRUE(s.open());
        // The window opens at the process's last magnification: set this one.
        ASSERT_TRUE(s.editor->setScale(0, scale));
        s.idle();
        auto* pane = new ListPane(kPaneX, kPaneY, s.window(), kPartTwoChannel, nullptr, 120, 100, 0,
                                  ListPane::kTextList, 0, 0, false, 0, kLineHeight, 0, 0, 4, 0, true);
        for (int channel = 1; channel <= 16; ++channel)
            pane->addLine(std::to_string(channel).c_str());
        s.window()->addSubPane(pane);
        s.window()->updateParameterIndex(true);
        s.master->setParameterAndNotifyHooks(kPartTwoChannel, 0, 0, indexToParameterValue(0));
        s.idle(2);
        EXPECT_EQ(pane->getSelectedIndex(), 0);

        // Line 3 ("4"): the list sits 2 units above the pane's top.
        const double y = kPaneY - 2 + 2 + 3 * kLineHeight + kLineHeight / 2.0;
        s.driver->click((kPaneX + 40) * scale, y * scale);
        s.idle(1);
        EXPECT_EQ(pane->getSelectedIndex(), 3);
        EXPECT_FLOAT_EQ(s.master->getParameter(kPartTwoChannel), indexToParameterValue(3));
        EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kPartTwoChannel)), 3);

        // Set in the engine from outside the window: channel 10 is selected at the next
        // tick, and the pane scrolls nowhere by itself (the line stays where it is).
        s.master->setParameterAndNotifyHooks(kPartTwoChannel, 0, 0, indexToParameterValue(9));
        s.idle(1);
        EXPECT_EQ(pane->getSelectedIndex(), 9);
        EXPECT_FLOAT_EQ(pane->getValue(), indexToParameterValue(9));

        // Paged down with the bar, a click on the first visible row takes that row's
        // channel.
        const ScrollBar::Thumb t = pane->getScrollBar()->thumbGeometry();
        const kit::Rect& bar = pane->getScrollBar()->getViewSize();
        s.driver->click((kPaneX + (bar.left + bar.right) / 2) * scale, (kPaneY + t.end + 4) * scale);
        s.idle(1);
        const int top = pane->getList()->getTopLine();
        EXPECT_EQ(top, 6);
        s.driver->click((kPaneX + 40) * scale, (kPaneY - 2 + 2 + kLineHeight / 2.0) * scale);
        s.idle(1);
        EXPECT_EQ(parameterValueToIndex(s.master->getParameter(kPartTwoChannel)), top);

        // A window does not own its sub panes: the page that placed one takes it out.
        s.window()->removeSubPane(pane, true);
        static_cast<GOPane*>(pane)->forget();
        s.idle(1);
    }
}

} // namespace productlistpane
