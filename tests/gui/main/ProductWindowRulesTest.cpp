// The product window's rules on the product's own plug-in: where its buttons lead
// and lead back, the width toggle, the values it shows in place of others, the
// multi's name and the folder the multi is saved in.
#include "BitmapButtons.h"
#include "ImageControl.h"
#include "InputMapper.h"
#include "LibraryItemRef.h"
#include "MainPageSwitcher.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "SenderControls.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace windowrules {

// Drives a real product window and checks where it ends up: a test opens its own session, casts
// the session's window to the product type, then clicks at view centres or hands the window a
// control or value directly, and reads back the shown page, the remembered page, geometry or label
// text. The remembered page is the state that links the navigation tests, because the back buttons
// are judged by it. PartPages supplies a part pane with nested layer tabs for the logo test. The
// session must be open before the window is fetched.
constexpr int kX = ProductMasterPane::kStripOffsetX;

// Null when the session's window is of another type; the callers use the result unchecked, so they
// assert open() first.
ProductMasterPane* productWindow(producteditor::Session& s)
{
    return dynamic_cast<ProductMasterPane*>(s.window());
}

// The middle of a view on the window.
void clickOn(producteditor::Session& s, kit::View* view)
{
    // The rectangle is read afresh at each call, so the click still lands after a view has moved,
    // as when the window changes width. The click goes to a window point and not to the view
    // itself, so the view has to be showing there.
    const kit::Rect r = view->frameRect();
    s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    s.idle(1);
}

// A part pane with its ten pages (9 the part's browser, 2 and 3 the layer pages
// with five tabs each), as the part panes bring them.
class PartPages : public PageSwitchPane {
public:
    explicit PartPages(GOControlListener* owner) : PageSwitchPane(owner, -1, 0)
    {
        // The order of adding is the page number: showPage(9) and layer(3) in the tests rely on
        // it, so a page may not be skipped or added out of turn.
        for (int i = 0; i < 10; ++i) {
            if (i == 2 || i == 3) {
                auto* layer = new PageSwitchPane(this, -1, 0);
                for (int tab = 0; tab < 5; ++tab)
                    layer->addPage(new GOPane(layer, -1), nullptr);
                addPage(layer, nullptr);
            } else {
                addPage(new GOPane(this, -1), nullptr);
            }
        }
    }
    ~PartPages() override
    {
        // Undoes the constructor from the inside out: a layer's tabs are detached and released
        // while the layer still exists, then the layer itself. The loops count upwards against a
        // page count read again each turn, so they reach all pages only as long as removeSubPane
        // leaves that count alone.
        for (int i = 0; i < getPageCount(); ++i) {
            GOPane* page = pageAt(i);
            if (auto* layer = dynamic_cast<PageSwitchPane*>(page))
                for (int tab = 0; tab < layer->getPageCount(); ++tab) {
                    GOPane* inner = layer->pageAt(tab);
                    layer->removeSubPane(inner, true);
                    inner->forget();
                }
            // The qualified call runs GOPane's version directly and bypasses any override further
            // down.
            GOPane::removeSubPane(page, true);
            page->forget();
        }
    }
    // Null for the plain pages; only 2 and 3 hold a nested switch pane.
    PageSwitchPane* layer(int page) const { return dynamic_cast<PageSwitchPane*>(pageAt(page)); }
};

TEST(ProductWindowRules, TheLogoShowsTheInformationPageUnlessAPartBrowserShowsAndItsBackButtonReturns)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    auto* part = new PartPages(window);
    ASSERT_TRUE(window->replacePartPlaceholder(2, part));

    // The browser page of the third part: the logo leaves the window where it is.
    window->showMainPage(2);
    part->showPage(9, false);
    clickOn(s, window->logoArea());
    EXPECT_EQ(window->shownMainPage(), 2);
    // So does a layer page whose tab shows the layer's browser.
    part->showPage(3, false);
    // Tab 4 is the layer's browser; tab 1, used further down, stands for the tabs that do not
    // block the logo.
    part->layer(3)->showPage(4, false);
    clickOn(s, window->logoArea());
    EXPECT_EQ(window->shownMainPage(), 2);

    // Another tab of the layer page: the information page, and back to part 3.
    part->layer(3)->showPage(1, false);
    // Checked before the click, so that its visibility afterwards is shown to come from opening
    // the information page by the logo.
    EXPECT_FALSE(window->informationBackButton()->isVisible());
    clickOn(s, window->logoArea());
    EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    EXPECT_EQ(window->rememberedPage(), 2);
    EXPECT_TRUE(window->informationBackButton()->isVisible());
    clickOn(s, window->informationBackButton());
    EXPECT_EQ(window->shownMainPage(), 2);

    // From part 6's page, and from the multi page by the window code -16.
    const struct {
        int from;
        bool byCode;
    } cases[] = {{5, false}, {ProductMasterPane::kMultiPage, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        window->showMainPage(c.from);
        if (c.byCode) {
            // This control is never added to the window: it only carries the tag into this one
            // call, so it can live on the stack.
            HiddenControl code(ProductMasterPane::kShowInformationTag, 0.0f);
            window->valueChanged(nullptr, &code);
        } else {
            clickOn(s, window->logoArea());
        }
        EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
        clickOn(s, window->informationBackButton());
        EXPECT_EQ(window->shownMainPage(), c.from);
    }
}

TEST(ProductWindowRules, TheBrowseButtonAndTheBrowsersCloseControlReturnToTheRememberedPage)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    const struct {
        int from;
        int back;
    } cases[] = {{3, 3}, {ProductMasterPane::kMultiPage, ProductMasterPane::kMultiPage},
                 {ProductMasterPane::kSettingsPage, ProductMasterPane::kSettingsPage}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        window->showMainPage(c.from);
        clickOn(s, window->browseButton());
        EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kMultiBrowserPage);
        EXPECT_EQ(window->multiLevelHolder()->getCurrentPage(), 1);
        // A second click on the browse button changes nothing.
        clickOn(s, window->browseButton());
        // The browser page was already showing at the second click. Had that click remembered the
        // current page again, the close control would lead back to the browser instead of to
        // c.from.
        EXPECT_EQ(window->rememberedPage(), c.from);
        clickOn(s, window->multiBrowserCloseControl());
        EXPECT_EQ(window->shownMainPage(), c.back);
    }

    // Page 11 through the information page: its label returns to the page remembered
    // before, never to itself; the browser's close control never returns to the browser.
    window->showMainPage(4);
    // The remembered page stays 4 along the whole path: page 4, information, bitmap page, back to
    // information by the button, bitmap page again, then the label returns to 4.
    clickOn(s, window->logoArea());
    clickOn(s, window->informationNextButton());
    EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kBitmapPage);
    clickOn(s, window->bitmapPageButton());
    EXPECT_EQ(window->shownMainPage(), ProductMasterPane::kInformationPage);
    clickOn(s, window->informationNextButton());
    clickOn(s, window->bitmapPageLabel());
    EXPECT_EQ(window->shownMainPage(), 4);

    // Here the logo is clicked on the bitmap page itself, so that page becomes the remembered one.
    // Its label would then lead to where it already is, and the window falls back to page 0.
    window->showMainPage(ProductMasterPane::kBitmapPage);
    clickOn(s, window->logoArea());
    EXPECT_EQ(window->rememberedPage(), ProductMasterPane::kBitmapPage);
    window->showMainPage(ProductMasterPane::kBitmapPage);
    clickOn(s, window->bitmapPageLabel());
    EXPECT_EQ(window->shownMainPage(), 0);
}

TEST(ProductWindowRules, TheWidthToggleNarrowsTheWindowAndMovesTheProgressDisplay)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    kit::Control* toggle = window->widthToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->frameRect().left, kX + 4);
    EXPECT_EQ(toggle->frameRect().top, 22);
    kit::View* progress = window->progressDisplay();
    ASSERT_NE(progress, nullptr);

    // The toggle starts at the wide state, so the first click narrows: 1160 to 890 units, value 1,
    // with the progress display moved from 53, 12 to 298, 58. The pair runs twice to show that the
    // positions do not drift.
    const struct {
        int width;
        double left, top;
        float toggled;
    } steps[] = {{890, 298, 58, 1.0f}, {1160, 53, 12, 0.0f}, {890, 298, 58, 1.0f}, {1160, 53, 12, 0.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        clickOn(s, toggle);
        VstEditorRect* rect = nullptr;
        // The size the host is told and the frame's own width must agree after each click. The
        // assertion also guards the reads through rect below.
        ASSERT_EQ(s.host.dispatch(kPluginEditorGetRect, 0, 0, &rect), 1);
        EXPECT_EQ(rect->right - rect->left, step.width);
        EXPECT_EQ(s.frame()->getViewSize().width(), step.width);
        EXPECT_EQ(progress->getViewSize().left, step.left);
        EXPECT_EQ(progress->getViewSize().top, step.top);
        EXPECT_EQ(toggle->getValue(), step.toggled);
    }
}

TEST(ProductWindowRules, TheInputModeParametersShowTheLiveModeInstead)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    // Hidden controls under the two parameter tags give the window something to write to, which
    // makes its updates readable.
    auto* mode = new HiddenControl(ProductMasterPane::kLiveModeParameter, 0.0f);
    auto* two = new HiddenControl(2, 0.5f);
    window->addControl(mode);
    window->addControl(two);

    // Set without telling the window: only a change of parameter 2 makes it look.
    const float live = 0.5f;
    s.master->setParameter(ProductMasterPane::kLiveModeParameter, 0, 0, live);
    // Read back from the engine and not taken as 0.5, since the comparison is with what the engine
    // reports.
    const float shown = s.master->getParameter(ProductMasterPane::kLiveModeParameter);
    s.idle(1);
    EXPECT_NE(mode->getValue(), shown);
    // The notification for parameter 2 carries 0.9, yet its control keeps 0.5: the change only
    // triggers a refresh of the live mode control.
    s.master->setParameterAndNotifyHooks(2, 0, 0, 0.9f);
    s.idle(1);
    EXPECT_FLOAT_EQ(mode->getValue(), shown);
    EXPECT_FLOAT_EQ(two->getValue(), 0.5f);

    // The Live-mode picture follows the input mapper's mode.
    const int liveMode = s.master->inputMapper()->getLiveMode();
    // Needs a mode other than 0, or the later switch to 0 would prove nothing about the picture
    // being cleared.
    EXPECT_NE(liveMode, 0);
    ImageControl* image = window->liveModeImage();
    kit::Bitmap* expected = liveMode == 1   ? BitmapCache::getBitmap(ProductMasterPane::kLiveModeOneId)
                            : liveMode == 2 ? BitmapCache::getBitmap(ProductMasterPane::kLiveModeTwoId)
                                            : nullptr;
    EXPECT_EQ(image->getBitmap(), expected) << "live mode " << liveMode;
    s.master->setParameterAndNotifyHooks(ProductMasterPane::kLiveModeParameter, 0, 0, 0.0f);
    s.idle(1);
    EXPECT_EQ(s.master->inputMapper()->getLiveMode(), 0);
    EXPECT_EQ(image->getBitmap(), nullptr);

    // Both controls leave the window while the session is still open; forget() then gives up the
    // reference held since new.
    window->removeOwnedView(mode, true);
    window->removeOwnedView(two, true);
    mode->forget();
    two->forget();
}

TEST(ProductWindowRules, TheMultiNameShowsDefaultMultisAndUnnamedOnes)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    // Only the whole name counts, in any letter case, and its spelling is kept: "default" becomes
    // "default Multi", while "defaults" stays as it is.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {{"DEFAULT", "DEFAULT Multi"}, {"default", "default Multi"}, {"Default", "Default Multi"},
                 {"defaults", "defaults"},     {"My Stack", "My Stack"},     {"", "(empty)"}};
    for (const auto& c : cases) {
        MultiDescription d;
        d.name = c.name;
        window->showMultiName(d);
        EXPECT_STREQ(window->multiNameLabel()->text(), c.shown) << c.name;
    }
    // The whole-multi parameter shows the master's multi.
    s.master->currentPatch().setName("defAULT");
    // The value passed is 0, so the text can only come from the name set on the master's current
    // patch.
    window->setParameterValue(ProductMasterPane::kWholeMultiParameter, 0.0f);
    EXPECT_STREQ(window->multiNameLabel()->text(), "defAULT Multi");
}

TEST(ProductWindowRules, SavingAMultiFromTheDefaultsFolderOffersTheUserMultiFolder)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    SimpleString data;
    s.master->getDataFolder(data);
    std::string root = data.text();
    // Without this a data folder ending in a slash would give a double slash in the expected
    // paths, and the string comparison would fail.
    if (!root.empty() && root.back() == '/')
        root.pop_back();
    // Created below so that the first case meets an existing folder; otherwise it would be
    // indistinguishable from the missing-folder case.
    const std::string defaults = root + "/Defaults";
    const std::string own = brastel::test::makeTempDir("ownmultis");
    ::mkdir(defaults.c_str(), 0755);

    const struct {
        std::string folder;
        std::string offered;
    } cases[] = {{defaults, root + "/Settings Library/Multis/User"},
                 {own, own},
                 {own + "/missing", root + "/Settings Library/Multis/User"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        s.master->currentPatch().setName("Evening");
        s.master->currentPatch().path.assign(c.folder.c_str());
        // A fresh responder per case makes requests()[0] the request of this case. The cancel is
        // queued before the save starts, because the file panel is answered during that call.
        kit::ScriptedResponder responder;
        kit::setModalResponder(&responder);
        responder.queueFileCancel();
        // The save request as the window's hidden control carries it.
        window->valueChanged(nullptr, window->saveMultiControl());
        // Reset before the assertion, which returns from the test on failure: the global pointer
        // must not outlive the responder on this stack.
        kit::setModalResponder(nullptr);
        ASSERT_EQ(responder.requests().size(), 1u);
        EXPECT_EQ(responder.requests()[0].kind, "file");
        EXPECT_EQ(responder.requests()[0].title, "Save Multi - Select Category Folder");
        EXPECT_EQ(responder.requests()[0].message, c.offered);
    }
}

} // namespace windowrules
