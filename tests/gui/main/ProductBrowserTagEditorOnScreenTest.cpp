// The tag editor of part 1's browser as a musician uses it: the product's editor opened
// through the plug-in's entry point on a window of the test's under Xvfb, every step a
// click xdotool makes on the X server. A value ticked in the tag editor and saved is
// stored: the browser then lists the patch under that value.
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "StyledLabels.h"
#include "TagEditPane.h"
#include "TestSupport.h"
#include "TextButton.h"
#include "TextList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"
#include "XvfbTestSupport.h"

namespace tageditoronscreen {

const producteditor::TaggedPatch kTaggedPatches[] = {
    {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Genre=Ambient;Author=Ann;"},
    {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;Genre=Pop;Author=Ann;Era=1990s;"},
    {"Beta", "Dark Pad", "Type=Pad;Mood=Dark;Genre=Film;Author=Bo;"},
};

// The middle of a view where the window shows it.
kit::Point middleOf(const kit::View* view)
{
    const kit::Rect r = view->frameRect();
    return kit::Point(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2));
}

// The middle of a list's row, at its window position.
kit::Point rowPoint(ListPane* pane, int row)
{
    TextList* list = pane->getList();
    const kit::Rect r = list->getViewSize();
    const double y = r.top + 2 + (row - list->getTopLine() + 0.5) * list->getLineHeight();
    return list->localToFrame(kit::Point(r.left + 30, y));
}

std::vector<std::string> rows(ListPane* pane)
{
    std::vector<std::string> out;
    for (int i = 0; i < pane->lineCount(); ++i) {
        SimpleString line("");
        pane->getList()->getLineText(i, line);
        out.emplace_back(line.text());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The patches the browser lists under Mood's value, chosen by clicks in the browser's
// last level column: its header menu set to "Mood", then the value's row.
std::vector<std::string> listedUnderMood(producteditor::EditorOnScreen& screen, BrowserPane* browser, int level,
                                         const char* value)
{
    if (!screen.choose(browser->headerMenu(level), {"Mood"})) {
        ADD_FAILURE() << "Mood not chosen in the header menu of level " << level;
        return {};
    }
    ListPane* column = browser->levelList(level);
    EXPECT_TRUE(brastel::test::eventually([&] { return column->getList()->indexOf(value) >= 0; },
                                          [&] { screen.s.idle(1); }))
        << value << " not in the column";
    const int row = column->getList()->indexOf(value);
    if (row < 0)
        return {};
    EXPECT_TRUE(screen.clickUntil(rowPoint(column, row), [&] { return column->getSelectedIndex() == row; }));
    screen.s.idle(1);
    return rows(browser->itemList());
}

TEST(ProductBrowserTagEditor, AValueTickedByAClickAndSavedListsThePatchUnderThatValue)
{
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    producteditor::ProductOnScreen screen;
    producteditor::saveTaggedPatches(kTaggedPatches);
    if (HasFatalFailure())
        return;
    DadudOzuduv::releaseSearchIndexes();

    ASSERT_TRUE(screen.openOnData());
    producteditor::Session& s = screen.s;
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    ASSERT_FALSE(browser->compactMode());
    TagEditPane* tags = browser->tagEditor();
    ASSERT_NE(tags, nullptr);
    // The last level column whose header menu shows.
    int level = -1;
    for (int i = 0; i < ColumnBrowserPane::kLevels; ++i)
        if (browser->headerMenu(i) && GOPane::isShownInFrame(browser->headerMenu(i)) && browser->levelList(i))
            level = i;
    ASSERT_GT(level, 0);
    // Before the edit only Warm Pad is Soft.
    EXPECT_EQ(listedUnderMood(screen, browser, level, "Soft"), std::vector<std::string>{"Warm Pad"});

    // Glass Keys chosen; its tags opened by "Edit Tags".
    ListPane* items = browser->itemList();
    // The column's "All" first: every patch again.
    ASSERT_TRUE(screen.clickUntil(rowPoint(browser->levelList(level), 0),
                                  [&] { return items->getList()->indexOf("Glass Keys") >= 0; }));
    const int glass = items->getList()->indexOf("Glass Keys");
    ASSERT_GE(glass, 0);
    ASSERT_TRUE(screen.clickUntil(rowPoint(items, glass),
                                  [&] { return items->getSelectedIndex() == glass && !browser->loadBusy(); }));
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(browser->editTagsButton()),
                                  [&] { return tags->isOpen(); }));
    EXPECT_EQ(std::string(tags->nameLabel()->text()), "Glass Keys");

    // Mood's row, then its value "Soft" ticked.
    int moodRow = -1;
    for (int i = 0; i < TagEditPane::kRowCount; ++i)
        if (std::string(tags->typeButton(i)->text()) == "Mood")
            moodRow = i;
    ASSERT_GE(moodRow, 0);
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(tags->typeButton(moodRow)),
                                  [&] { return std::string(tags->currentType().text()) == "Mood"; }));
    StyledTextLabel* soft = tags->findValueLabel("Soft");
    ASSERT_NE(soft, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(soft));
    ASSERT_LT(soft->getValue(), 0.5f);
    ASSERT_TRUE(screen.clickUntil(middleOf(soft), [&] { return soft->getValue() > 0.5f; }));

    // "Save" stores the tags and closes the editor.
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(tags->saveButton()), [&] { return !tags->isOpen(); }));
    s.idle(1);

    // Soft now lists Glass Keys too; Bright still lists it.
    EXPECT_EQ(listedUnderMood(screen, browser, level, "Soft"), (std::vector<std::string>{"Glass Keys", "Warm Pad"}));
    EXPECT_EQ(listedUnderMood(screen, browser, level, "Bright"), std::vector<std::string>{"Glass Keys"});
}

} // namespace tageditoronscreen
