// A browser over the master's patch index on the product's window, on the product's
// own plug-in: the master's auto-play setting (parameter 397, the browser tag base)
// set from outside the window ticks or unticks "Auto Play" and lights or darkens its
// button at the next idle tick. And the part's full patch browser rates a user patch
// by a click on its row's stars: the index keeps the rating and the row shows as many
// lit stars.
#include "BitmapButtons.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "ItemBrowserPane.h"
#include "LibraryItemRef.h"
#include "PartEditorInstalled.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::int32_t kBrowserTagBase = 397;

class WindowBrowser : public ItemBrowserPane {
public:
    using ItemBrowserPane::ItemBrowserPane;
    void loadItem(std::int32_t, bool) override {}
};

int brightness(const kit::Color& c)
{
    return c.red + c.green + c.blue;
}

TEST(ProductBrowser, TheWindowsBrowserFollowsTheMastersAutoPlaySetting)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    Index* index = s.master->searchIndex(1);
    ASSERT_NE(index, nullptr);
    BrowserSettings settings;
    settings.owner = s.window();
    settings.engine = s.master;
    settings.index = index;
    settings.tagBase = kBrowserTagBase;
    auto* browser = new WindowBrowser(s.window(), 1, settings);
    browser->build();
    s.window()->addSubPane(browser);
    s.window()->updateParameterIndex(true);
    s.idle(2);

    ToggleButton* button = browser->autoPlayButton();
    const kit::Rect r = button->getViewSize();
    // Beside the button's mark, where its face shows: lit when on, dark when off.
    const kit::Point middle = button->localToFrame(kit::Point(r.left + 3, r.top + 3));
    s.master->setParameterAndNotifyHooks(kBrowserTagBase, 0, 0, 1.0f);
    s.idle(2);
    EXPECT_TRUE(browser->autoPlayTicked());
    EXPECT_EQ(button->getValue(), 1.0f);
    const int lit = brightness(s.driver->pixelAt(int(middle.x), int(middle.y)));

    s.master->setParameterAndNotifyHooks(kBrowserTagBase, 0, 0, 0.0f);
    s.idle(2);
    EXPECT_FALSE(browser->autoPlayTicked());
    EXPECT_EQ(button->getValue(), 0.0f);
    const int dark = brightness(s.driver->pixelAt(int(middle.x), int(middle.y)));
    EXPECT_LT(dark, lit) << "the button darkens";

    s.window()->removeSubPane(browser, true);
    static_cast<GOPane*>(browser)->forget();
}

// Rating stars: the row bar's picture holds six columns, the first for no rating and
// one star each after it; a lit star is drawn in the art's gold.
constexpr int kStarColumns = 6;

bool gold(const kit::Color& c)
{
    return c.red > 200 && c.green > 140 && c.green < 220 && c.blue < 110;
}

// The number of a row's stars drawn lit, read from the frame as drawn whole.
int litStars(producteditor::Session& s, TextList* list, int row)
{
    s.frame()->drawAll();
    const kit::Bitmap* bar = list->getRatingBitmap();
    const double column = bar->getWidth() / kStarColumns;
    const kit::Rect r = list->getViewSize();
    const double top = r.top + 2 + (row - list->getTopLine()) * list->getLineHeight();
    int lit = 0;
    for (int star = 1; star < kStarColumns; ++star) {
        int pixels = 0;
        const double left = list->getRatingX() + column * star;
        for (double y = top; y < top + list->getLineHeight(); ++y)
            for (double x = left; x < left + column; ++x) {
                const kit::Point at = list->localToFrame(kit::Point(x, y));
                pixels += gold(s.driver->pixelAt(int(at.x), int(at.y)));
            }
        lit += pixels >= 6;
    }
    return lit;
}

// The rating the patch index holds for the named user patch ("" unrated).
std::string storedRating(Index* index, const char* name)
{
    LibraryItemRef item;
    item.setName(name);
    item.library.assign("User");
    if (!index->lookupItem(item, 1, nullptr))
        return "<not indexed>";
    SimpleString value("", SimpleString::zeroed);
    item.attributes.getFirstValue("Rtng", value);
    return value.text();
}

TEST(ProductBrowserRating, AClickOnARowsStarsRatesThePatchAndLightsAsManyStars)
{
    PartEditorInstalled installed;
    const producteditor::TaggedPatch patches[] = {{"User", "Amber Pad", "Category=Pad"},
                                                  {"User", "Birch Lead", "Category=Lead"}};
    producteditor::saveTaggedPatches(patches);
    DadudOzuduv::releaseSearchIndexes();
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    ASSERT_FALSE(browser->compactMode()) << "the full browser shows every row's stars";
    TextList* list = browser->itemList()->getList();
    int row = -1;
    for (int i = 0; i < list->lineCount() && row < 0; ++i) {
        SimpleString name("", SimpleString::zeroed);
        list->getLineText(i, name);
        if (name.compare("Amber Pad") == 0)
            row = i;
    }
    ASSERT_GE(row, 0) << "the user patch is listed";
    ASSERT_NE(list->getRatingBitmap(), nullptr);
    EXPECT_EQ(litStars(s, list, row), 0) << "unrated";
    Index* index = browser->getIndex();
    ASSERT_NE(index, nullptr);

    // The column clicked in the row's bar gives the rating: the first takes it away.
    const struct {
        int column;
        int rating;
    } clicks[] = {{3, 3}, {5, 5}, {1, 1}, {0, 0}, {4, 4}};
    for (const auto& c : clicks) {
        SCOPED_TRACE("column " + std::to_string(c.column));
        const double column = list->getRatingBitmap()->getWidth() / kStarColumns;
        const kit::Rect r = list->getViewSize();
        const double y = r.top + 2 + (row - list->getTopLine() + 0.5) * list->getLineHeight();
        const kit::Point at = list->localToFrame(kit::Point(list->getRatingX() + column * (c.column + 0.5), y));
        s.driver->click(at.x, at.y);
        s.idle(1);
        EXPECT_EQ(list->lineValue(row), c.rating);
        EXPECT_EQ(storedRating(index, "Amber Pad"), c.rating ? std::to_string(c.rating) : std::string());
        EXPECT_EQ(litStars(s, list, row), c.rating);
    }
    EXPECT_EQ(storedRating(index, "Birch Lead"), "") << "the other row keeps no rating";
}

} // namespace
