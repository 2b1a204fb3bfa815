// The tag editor of the browser on part 0's "Browser" page of the product's own
// editor: the plug-in started by the test host through its entry point, over patch
// libraries that the product saved into the data folder of the test's home. A row
// clicked in the browser, then its "Edit Tags" button, opens the tag editor over the
// window with the row's item and the tags it was saved with (as the master's patch
// index gives them); a value ticked by a click is in the next collection of the tags.
#include "AttributeList.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "ScrollingPanes.h"
#include "StyledLabels.h"
#include "TagEditPane.h"
#include "TestSupport.h"
#include "TextButton.h"
#include "TextList.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const producteditor::TaggedPatch kTaggedPatches[] = {
    {"Alpha", "Warm Pad", "Type=Pad;Mood=Soft;Genre=Ambient;Author=Ann;"},
    {"Alpha", "Glass Keys", "Type=Keys;Mood=Bright;Genre=Pop;Author=Ann;Era=1990s;"},
    {"Beta", "Dark Pad", "Type=Pad;Mood=Dark;Genre=Film;Author=Bo;"},
};

kit::Point middleOf(kit::View* view)
{
    const kit::Rect r = view->frameRect();
    return kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST(ProductBrowserTagEditor, TheSelectedRowsTagsOpenInTheTagEditorAndATickedValueIsCollected)
{
    PartEditorInstalled installed;
    producteditor::saveTaggedPatches(kTaggedPatches);
    if (HasFatalFailure())
        return;
    DadudOzuduv::releaseSearchIndexes();

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    TagEditPane* tags = browser->tagEditor();
    ASSERT_NE(tags, nullptr);
    EXPECT_FALSE(tags->isOpen());
    ASSERT_NE(browser->editTagsButton(), nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(browser->editTagsButton()));

    // The row of "Glass Keys", clicked in the middle of its name; its patch loads.
    TextList* list = browser->itemList()->getList();
    const int row = list->indexOf("Glass Keys");
    ASSERT_GE(row, 0);
    producteditor::clickBrowserRow(s, browser, row);
    brastel::test::eventually([&] { return !browser->loadBusy(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    s.idle(2);
    ASSERT_EQ(list->getSelectedIndex(), row);
    // The shown item went to the closed editor too, which keeps it for its opening.
    EXPECT_FALSE(tags->isOpen());
    EXPECT_TRUE(tags->pendingLoad());
    EXPECT_STREQ(tags->pendingName().text(), "Glass Keys");

    const kit::Point button = middleOf(browser->editTagsButton());
    s.driver->click(button.x, button.y);
    s.idle(1);
    ASSERT_TRUE(tags->isOpen());
    EXPECT_TRUE(GOPane::isShownInFrame(tags->nameLabel()));
    EXPECT_EQ(std::string(tags->nameLabel()->text()), "Glass Keys");
    EXPECT_EQ(std::string(tags->libraryLabel()->text()), "Alpha");
    // The editor's buttons and texts are in the window, where a click reaches them.
    const kit::Rect window_ = s.editor->frame()->getViewSize();
    for (kit::View* view : {static_cast<kit::View*>(tags->closeButton()), static_cast<kit::View*>(tags->saveButton()),
                            static_cast<kit::View*>(tags->toolsMenu()), static_cast<kit::View*>(tags->nameLabel()),
                            static_cast<kit::View*>(tags->urlLabel())}) {
        const kit::Point m = middleOf(view);
        EXPECT_TRUE(m.x >= window_.left && m.x < window_.right && m.y >= window_.top && m.y < window_.bottom)
            << view->getTypeName() << " " << m.x << "," << m.y;
    }

    // The rows are the tags the patch was saved with: types and values.
    std::vector<std::string> shown;
    for (int i = 0; i < TagEditPane::kRowCount; ++i) {
        const std::string type = tags->typeButton(i)->text();
        if (type.empty())
            continue;
        SimpleString values("");
        tags->valueText(i)->getAllText(values);
        shown.push_back(type + "=" + values.text());
    }
    for (const char* pair : {"Type=Keys", "Mood=Bright", "Genre=Pop", "Author=Ann", "Era=1990s"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), pair), shown.end()) << pair;

    // Mood chosen by its row, then "Soft" (used by another patch) ticked by a click.
    int moodRow = -1;
    for (int i = 0; i < TagEditPane::kRowCount; ++i)
        if (std::string(tags->typeButton(i)->text()) == "Mood")
            moodRow = i;
    ASSERT_GE(moodRow, 0);
    const kit::Point mood = middleOf(tags->typeButton(moodRow));
    s.driver->click(mood.x, mood.y);
    s.idle(1);
    ASSERT_EQ(std::string(tags->currentType().text()), "Mood");
    StyledTextLabel* soft = tags->findValueLabel("Soft");
    ASSERT_NE(soft, nullptr);
    ASSERT_TRUE(GOPane::isShownInFrame(soft));
    EXPECT_LT(soft->getValue(), 0.5f);
    const kit::Point tick = middleOf(soft);
    s.driver->click(tick.x, tick.y);
    s.idle(1);
    EXPECT_GT(soft->getValue(), 0.5f);

    AttributeList collected;
    EXPECT_TRUE(tags->collectTags(collected, nullptr, nullptr, nullptr));
    EXPECT_TRUE(collected.contains("Mood", "Soft"));
    EXPECT_TRUE(collected.contains("Mood", "Bright"));
    EXPECT_TRUE(collected.contains("Genre", "Pop"));

    // The close button closes the editor; the browser's rows take clicks again.
    const kit::Point close = middleOf(tags->closeButton());
    s.driver->click(close.x, close.y);
    s.idle(1);
    EXPECT_FALSE(tags->isOpen());
    EXPECT_FALSE(GOPane::isShownInFrame(tags->nameLabel()));
}

} // namespace
