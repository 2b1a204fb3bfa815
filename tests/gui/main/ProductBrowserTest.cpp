// A browser over the master's patch index on the product's window, on the product's
// own plug-in: the master's auto-play setting (parameter 397, the browser tag base)
// set from outside the window ticks or unticks "Auto Play" and lights or darkens its
// button at the next idle tick. And the part's full patch browser rates a user patch
// by a click on its row's stars: the index keeps the rating and the row shows as many
// lit stars. A patch the bundle ships is rated the same way after an install, and the
// rating outlives the session.
#include "BitmapButtons.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "ItemBrowserPane.h"
#include "LibraryItemRef.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"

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

// The rating the patch index holds for the named patch of the library ("" unrated).
std::string storedRating(Index* index, const char* name, const char* library = "User")
{
    LibraryItemRef item;
    item.setName(name);
    item.library.assign(library);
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

// The row of the named patch in the part's full patch browser; -1 when not listed.
int rowOf(TextList* list, const char* name)
{
    for (int i = 0; i < list->lineCount(); ++i) {
        SimpleString text("", SimpleString::zeroed);
        list->getLineText(i, text);
        if (text.compare(name) == 0)
            return i;
    }
    return -1;
}

// The factory library lies packed in the data folder, which nobody writes into: its
// ratings go to the user's own tags beside it and are read back with the library.
TEST(ProductBrowserRating, AClickOnAShippedPatchsStarsRatesItAndANewSessionShowsTheRating)
{
    const std::string data = producteditor::productDataFolder();
    ASSERT_EQ(data.rfind(brastel::test::sandboxDir(), 0), 0u) << data;
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "'"), 0);
    std::string said;
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE, &said)) << said;
    DadudOzuduv::releaseSearchIndexes();
    // A notice would show as a panel.
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    producteditor::ResponderScope scope(&user);
    const char* const shipped = "Fat Saw Lead";
    const char* const library = "Brastel Library";
    {
        PartEditorInstalled installed;
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
        ASSERT_NE(browser, nullptr);
        ASSERT_FALSE(browser->compactMode());
        TextList* list = browser->itemList()->getList();
        const int row = rowOf(list, shipped);
        ASSERT_GE(row, 0) << "the shipped patch is listed";
        ASSERT_NE(list->getRatingBitmap(), nullptr);
        Index* index = browser->getIndex();
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(storedRating(index, shipped, library), "");
        for (const int rating : {4, 2}) {
            SCOPED_TRACE("rating " + std::to_string(rating));
            const double column = list->getRatingBitmap()->getWidth() / kStarColumns;
            const kit::Rect r = list->getViewSize();
            const double y = r.top + 2 + (row - list->getTopLine() + 0.5) * list->getLineHeight();
            const kit::Point at = list->localToFrame(kit::Point(list->getRatingX() + column * (rating + 0.5), y));
            s.driver->click(at.x, at.y);
            s.idle(1);
            EXPECT_EQ(list->lineValue(row), rating);
            EXPECT_EQ(storedRating(index, shipped, library), std::to_string(rating));
            EXPECT_EQ(litStars(s, list, row), rating);
        }
        EXPECT_EQ(storedRating(index, "Bright Saw Lead", library), "") << "the other shipped patch keeps no rating";
        EXPECT_TRUE(user.requests().empty()) << user.requests().front().message;
    }

    // The next session reads the index anew from the installed files.
    DadudOzuduv::releaseSearchIndexes();
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PatchBrowserPane* browser = producteditor::showPartZeroBrowser(s);
    ASSERT_NE(browser, nullptr);
    TextList* list = browser->itemList()->getList();
    const int row = rowOf(list, shipped);
    ASSERT_GE(row, 0);
    EXPECT_EQ(storedRating(browser->getIndex(), shipped, library), "2");
    EXPECT_EQ(list->lineValue(row), 2);
    EXPECT_EQ(litStars(s, list, row), 2);
}

} // namespace
