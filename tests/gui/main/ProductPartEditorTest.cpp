// The part editor in the product's own editor: the plug-in started by the test host
// through its entry point, with the part editor's maker registered as the module
// registers it, opened headless. Main page 1 shows the part editor of part 1, not the
// stand-in, and a click on its layer B header toggle turns layer B on in the master
// and, with the layer-switch setting "YES", shows layer B's page.
#include "BitmapButtons.h"
#include "PartEditorInstalled.h"
#include "PartEditor.h"
#include "PreferenceStore.h"
#include "ProductEditorSupport.h"
#include "ProductPartPane.h"
#include "SimpleString.h"
#include "StandInPartPane.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr std::int32_t kPartOneLayerBOn = 756 + 2974 + 625;

// A shared setting for one test.
struct SettingScope {
    SettingScope(const char* name, const char* value) : name_(name)
    {
        had_ = PreferenceStore::getValue(SimpleString("General"), SimpleString(name), old_, nullptr);
        PreferenceStore::setValue(SimpleString("General"), SimpleString(name), SimpleString(value), false);
    }
    ~SettingScope()
    {
        // The editor's default when the setting is missing is "yes".
        PreferenceStore::setValue(SimpleString("General"), SimpleString(name_.c_str()),
                                  had_ ? old_ : SimpleString("yes"), false);
    }
    std::string name_;
    bool had_ = false;
    SimpleString old_;
};

double pageStripStateX(int k) { return kX + 245 + 33 * k + 5; }

std::uint32_t rgb(const kit::Color& c) { return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue; }

TEST(ProductPartEditor, MainPageOneShowsThePartEditorAndItsLayerBToggleTurnsLayerBOn)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    SettingScope setting("CorvStyleSwitchLayerOnAct_v2", "YES");
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);

    s.driver->click(pageStripStateX(1), 55);
    s.idle(1);
    ASSERT_EQ(window->shownMainPage(), 1);
    PartEditorInterface* pane = window->getPartPane(1);
    ASSERT_NE(pane, nullptr);
    auto* editor = dynamic_cast<PartEditor*>(pane);
    ASSERT_NE(editor, nullptr) << pane->getTypeName();
    EXPECT_EQ(dynamic_cast<StandInPartPane*>(pane), nullptr);
    EXPECT_NE(dynamic_cast<ProductPartPane*>(pane), nullptr);
    EXPECT_EQ(editor->firstParameter(), 3730);
    const std::string tree = s.driver->dumpTree();
    EXPECT_NE(tree.find("ProductPartPane"), std::string::npos);
    EXPECT_EQ(tree.find("StandInPartPane"), std::string::npos) << tree;
    // The part opens on its start-up page: without a setting, the custom controls.
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    EXPECT_EQ(s.master->getParameter(kPartOneLayerBOn), 0.0f);

    // Layer B's toggle of the name bar, where the window shows it: dark, then lit.
    const double tx = kX + 475;
    const double ty = 145;
    const kit::Rect toggle = editor->nameBarLayerToggle(1)->getViewSize();
    ASSERT_EQ(toggle.left, tx);
    const std::uint32_t dark = rgb(s.driver->pixelAt(int(tx + 6), int(ty + 6)));
    s.driver->click(tx + 4, ty + 2);
    s.idle(2);
    EXPECT_EQ(s.master->getParameter(kPartOneLayerBOn), 1.0f);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kLayerBPage);
    EXPECT_EQ(editor->currentLayer(), 1);
    const std::uint32_t lit = rgb(s.driver->pixelAt(int(tx + 6), int(ty + 6)));
    EXPECT_NE(lit, dark);

    // Set from outside the window: the toggle follows at the next tick, the page stays.
    s.master->setParameterAndNotifyHooks(kPartOneLayerBOn, 0, 0, 0.0f);
    s.idle(2);
    EXPECT_EQ(editor->nameBarLayerToggle(1)->getValue(), 0.0f);
    EXPECT_EQ(rgb(s.driver->pixelAt(int(tx + 6), int(ty + 6))), dark);
    EXPECT_EQ(editor->getCurrentPage(), PartEditor::kLayerBPage);
}

} // namespace
