// What the part editor does with the controls of the product's "Custom" page: the
// settings pane's glide button mirrors the Main page's glide of both layers, its
// thinning button switches both layers' thinning and, off, lets patch loads bring their
// own, the page leaves the patch name to the part's name bar over it, and a click on
// that name opens the name field with a modifier held (the frame's mouse state) or
// brings the patch browser without one. The plug-in runs in the test host through its entry point,
// part 0 loads a patch of a skinned library written by scripts, and every event is
// injected at the control's place in the window.
#include "BitmapButtons.h"
#include "CustomControlPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartLevelPanes.h"
#include "PartSettingsPane.h"
#include "PolyLineViews.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace productpartcustomcontrols {

constexpr int P = 756;
constexpr int kGlideA = 17;
constexpr int kGlideB = 439;
constexpr int kThinningButtonParameter = 3;
constexpr int kThinA = 2058;
constexpr int kThinB = 2092;
// The load flag that lets a patch load bring its own thinning.
constexpr std::uint32_t kKeepThinning = 0x4000u;

class ProductPartCustomControls : public productcustompage::ProductCustomPageFixture {
protected:
    void SetUp() override
    {
        library = brastel::test::makeTempDir("partcustom") + "/Glide Set";
        patch = productcustompage::makeSkinnedLibrary(
            library, "Glide Set", "--png Background:900x700:#336699 --png ThinningButton:24x48:#808000 "
            "--png SettingsBackground:700x220:#204060 SettingsBGX=-287 SettingsBGY=-150", "Glider",
            "7:20:520:0:1");
        pane = productcustompage::openCustomPage(s, patch, "Glide Set");
        ASSERT_NE(pane, nullptr);
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
        part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        ASSERT_TRUE(editor && part);
    }
    void TearDown() override { brastel::test::runCommand("rm -rf '" + library + "'"); }

    // The picture, information and settings switch's third segment, clicked.
    void showSettings()
    {
        StripSwitch* area = pane->imageInfoSettingsSwitch();
        ASSERT_NE(area, nullptr);
        const kit::Rect r = area->getViewSize();
        const kit::Point corner = area->getParentView()->localToFrame(kit::Point(r.left, r.top));
        s.driver->click(corner.x + 50 * 2 + 25, corner.y + 10);
        s.idle(1);
        ASSERT_EQ(pane->settingsPane()->getCurrentPage(), 1);
    }
    void click(kit::View* view, std::int32_t buttons = kit::kLButton)
    {
        ASSERT_TRUE(GOPane::isShownInFrame(view));
        const kit::Point at = producteditor::centreInWindow(view);
        s.driver->click(at.x, at.y, buttons);
        s.idle(1);
    }
    // The open name field: the patch name "Glider" erased, the text typed, then Return.
    void retypeName(const char* text)
    {
        for (size_t k = 0; k < std::string("Glider").size(); ++k)
            s.driver->key(0, kit::kKeyBack);
        s.driver->typeText(text);
        s.driver->key(0, kit::kKeyReturn);
        s.idle(1);
    }
    float get(int partParameter) { return s.master->getParameter(P + partParameter); }
    void set(int partParameter, float value) { s.master->setParameterAndNotifyHooks(P + partParameter, 0, 0, value); }
    std::string patchName()
    {
        SimpleString name;
        part->getPatchNameOnly(name);
        return name.text();
    }

    PartEditor* editor = nullptr;
    VexoEngine* part = nullptr;
};

TEST_F(ProductPartCustomControls, TheGlideButtonSwitchesBothLayersGlideAndFollowsTheEngine)
{
    showSettings();
    kit::Control* glide = pane->mirrorButton();
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide, dynamic_cast<kit::Control*>(pane->settingsButton(CustomControlPane::kGlideButton)));
    auto* main = dynamic_cast<PartSettingsPane*>(editor->mainPage());
    ASSERT_NE(main, nullptr);
    set(kGlideA, 0.0f);
    set(kGlideB, 0.0f);
    s.idle(1);
    ASSERT_EQ(glide->getValue(), 0.0f);

    // A click on the custom page: the Main page's glide of both layers takes it, and so
    // do both layers of the part.
    click(glide);
    EXPECT_EQ(glide->getValue(), 1.0f);
    EXPECT_EQ(main->bothGlide()->getValue(), 1.0f);
    EXPECT_EQ(get(kGlideA), 1.0f);
    EXPECT_EQ(get(kGlideB), 1.0f);
    click(glide);
    EXPECT_EQ(get(kGlideA), 0.0f);
    EXPECT_EQ(get(kGlideB), 0.0f);

    // The engine changes one layer's glide: the button shows the Main page's toggle,
    // on while either layer glides, and its listener stays the page's.
    struct Case {
        float a, b, shown;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{1, 0, 1}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        set(kGlideA, c.a);
        set(kGlideB, c.b);
        s.idle(1);
        EXPECT_EQ(main->bothGlide()->getValue(), c.shown);
        EXPECT_EQ(glide->getValue(), c.shown);
        EXPECT_EQ(glide->getListener(), pane);
    }
}

TEST_F(ProductPartCustomControls, TheThinningButtonSwitchesBothLayersThinningAndOffLetsPatchesLoadTheirOwn)
{
    showSettings();
    kit::Control* thinning = pane->thinningButton(1);
    ASSERT_NE(thinning, nullptr);
    EXPECT_EQ(thinning, dynamic_cast<kit::Control*>(pane->settingsButton(CustomControlPane::kThinningButton)));
    EXPECT_EQ(thinning->getTag(), P + kThinningButtonParameter);
    // The skin page brings no lock button beside it.
    EXPECT_EQ(pane->thinningButton(0), nullptr);
    set(kThinA, 0.0f);
    set(kThinB, 0.0f);
    part->removeLoadFlags(kKeepThinning);
    s.idle(1);
    ASSERT_EQ(thinning->getValue(), 0.0f);

    // On: both layers thin, the part hears the button, the load flags stay.
    click(thinning);
    EXPECT_EQ(thinning->getValue(), 1.0f);
    EXPECT_EQ(get(kThinA), 1.0f);
    EXPECT_EQ(get(kThinB), 1.0f);
    EXPECT_EQ(get(kThinningButtonParameter), 1.0f);
    EXPECT_EQ(part->getLoadFlags() & kKeepThinning, 0u);

    // Off: neither layer thins and a patch load brings its own thinning again.
    click(thinning);
    EXPECT_EQ(thinning->getValue(), 0.0f);
    EXPECT_EQ(get(kThinA), 0.0f);
    EXPECT_EQ(get(kThinB), 0.0f);
    EXPECT_EQ(get(kThinningButtonParameter), 0.0f);
    EXPECT_EQ(part->getLoadFlags() & kKeepThinning, kKeepThinning);
}

// The part's name bar lies over the page: the page keeps its own bar, folder icon and
// stepper arrows out of sight, so that one name and one pair of arrows show, and the
// name a musician clicks on the page is the part's.
TEST_F(ProductPartCustomControls, OnThePageOnlyThePartsNameShowsAndAModifierClickRenamesThePatch)
{
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    NameBarPane* own = pane->nameBar();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(GOPane::isShownInFrame(own));
    for (kit::View* view : {static_cast<kit::View*>(own->clickArea), static_cast<kit::View*>(own->nameLabel)})
        EXPECT_FALSE(view && GOPane::isShownInFrame(view));
    if (own->steppers) {
        EXPECT_FALSE(GOPane::isShownInFrame(own->steppers->upperButton()));
        EXPECT_FALSE(GOPane::isShownInFrame(own->steppers->lowerButton()));
    }
    auto* bar = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_NE(bar, nullptr);
    kit::Control* name = bar->nameBar()->clickArea;
    ASSERT_TRUE(GOPane::isShownInFrame(name));
    TextEditField* field = bar->nameField();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(patchName(), "Glider");

    // Each modifier opens the field over the name with the patch's name and leaves the
    // page as it is; Return with the name emptied keeps the old name.
    for (std::int32_t modifier : {kit::kShift, kit::kCommand, kit::kAlt, kit::kControl}) {
        SCOPED_TRACE(modifier);
        click(name, kit::kLButton | modifier);
        EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
        EXPECT_EQ(s.frame()->getFocusView(), field);
        // Over the name.
        const kit::Rect over = field->frameRect();
        const kit::Point middle = producteditor::centreInWindow(name);
        EXPECT_EQ(over.left, name->frameRect().left);
        EXPECT_TRUE(over.top <= middle.y && middle.y < over.bottom) << over.top << " " << over.bottom;
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->getEditText(), "Glider");
        retypeName("");
        EXPECT_EQ(patchName(), "Glider");
        // Hidden again: off the window and deaf to the mouse.
        EXPECT_LT(field->frameRect().right, 0);
        EXPECT_FALSE(field->getMouseEnabled());
    }

    // A new name: the part takes it and its bar shows it; the page's hidden bar keeps
    // it too, and stays hidden.
    click(name, kit::kLButton | kit::kShift);
    retypeName("Soft Lead");
    EXPECT_EQ(patchName(), "Soft Lead");
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    SimpleString shown;
    bar->nameBar()->nameLabel->getText(shown);
    EXPECT_STREQ(shown.text(), "Soft Lead");
    own->nameLabel->getText(shown);
    EXPECT_STREQ(shown.text(), "Soft Lead");
    EXPECT_FALSE(GOPane::isShownInFrame(own));

    // A plain click brings the patch browser.
    click(name);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kBrowserPartPage);
    EXPECT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
    EXPECT_NE(s.frame()->getFocusView(), field);
}

// The part's own name bar over its pages answers as the custom page's name does.
TEST_F(ProductPartCustomControls, TheNameBarOverThePagesRenamesWithAModifierAndBringsTheBrowserWithout)
{
    s.driver->click(ProductMasterPane::kStripOffsetX + 231 + 60 * PartEditor::kMainPage + 30, 117 + 10);
    s.idle(1);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kMainPage);
    auto* bar = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_NE(bar, nullptr);
    kit::Control* name = bar->nameBar()->clickArea;
    TextEditField* field = bar->nameField();

    click(name, kit::kLButton | kit::kAlt);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kMainPage);
    EXPECT_EQ(s.frame()->getFocusView(), field);
    EXPECT_EQ(field->getEditText(), "Glider");
    retypeName("Bar Name");
    EXPECT_EQ(patchName(), "Bar Name");
    EXPECT_LT(field->frameRect().right, 0);
    // The bar and the custom page show the new name.
    SimpleString shown;
    bar->nameBar()->nameLabel->getText(shown);
    EXPECT_STREQ(shown.text(), "Bar Name");
    pane->nameBar()->nameLabel->getText(shown);
    EXPECT_STREQ(shown.text(), "Bar Name");

    // Without a modifier: the browser page, which remembers the Main page.
    click(name);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kBrowserPartPage);
    EXPECT_EQ(editor->pageKindRecord().kind, PartEditor::pageKindOf(PartEditor::kMainPage));
    EXPECT_EQ(editor->browserSwitch()->getCurrentPage(), PartEditor::kPatchBrowserPage);
}

// The engine's custom controls notice rebuilds the custom page's views.
TEST_F(ProductPartCustomControls, ThePartsCustomNoticeRebuildsTheCustomPage)
{
    const int before = pane->rebuildCount();
    set(4, 1.0f);
    s.idle(2);
    EXPECT_GT(pane->rebuildCount(), before);
    EXPECT_NE(pane->controlView(0), nullptr);
}

} // namespace productpartcustomcontrols
