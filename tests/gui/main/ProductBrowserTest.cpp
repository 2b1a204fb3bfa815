// A browser over the master's patch index on the product's window, on the product's
// own plug-in: the master's auto-play setting (parameter 397, the browser tag base)
// set from outside the window ticks or unticks "Auto Play" and lights or darkens its
// button at the next idle tick.
#include "BitmapButtons.h"
#include "ItemBrowserPane.h"
#include "ProductEditorSupport.h"

#include <gtest/gtest.h>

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

} // namespace
