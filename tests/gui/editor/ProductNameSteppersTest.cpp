// The part's name steppers in the product's own editor: the plug-in started by the test
// host through its entry point, a user folder of patches that cp makes from the factory
// patch, the editor opened headless and driven by injected clicks. A click on the name
// bar's lower stepper loads the next patch of the part's patch browser into the part,
// the upper one the one before; the part engine's patch and the name bar read back, and
// the master's browse buttons are momentary.
#include "BitmapButtons.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartLevelPanes.h"
#include "PolyLineViews.h"
#include "ProductEditorSupport.h"
#include "ProductLayerSupport.h"
#include "ProductPaneSupport.h"
#include "RhEngine.h"
#include "SteppersAndContextMenus.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include "../main/ModuleOnScreenSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace productnamesteppers {

std::string partPatchName(producteditor::Session& s)
{
    auto* engine = dynamic_cast<RhEngine*>(s.master->part(0));
    return engine ? engine->currentPatch().name.text() : "<no part>";
}

// Idle ticks until the part's patch is another than `from` (at most three seconds: the
// browser loads it on a job of its own).
std::string nextPatchName(producteditor::Session& s, const std::string& from)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (partPatchName(s) == from && std::chrono::steady_clock::now() < deadline) {
        s.idle(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.idle(2);
    return partPatchName(s);
}

// The user patches' folder, gone again after the session that listed it, and the
// product's search indexes, built again by the next session that needs them.
struct UserPatchesFolder {
    ~UserPatchesFolder()
    {
        if (!path.empty())
            brastel::test::runCommand("rm -rf '" + path + "'");
        DadudOzuduv::releaseSearchIndexes();
    }
    std::string path;
};

TEST(ProductNameSteppers, TheNameBarsSteppersLoadTheNextAndThePreviousPatchOfThePartsBrowser)
{
    PartEditorInstalled installed;
    const std::string data = producteditor::productDataFolder();
    ASSERT_FALSE(data.empty());
    // A folder of its own: what an earlier session indexed there (its index file with it)
    // is gone.
    UserPatchesFolder user{data + "/Settings Library/Patches/User"};
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + user.path + "'"), 0);
    // The browser lists the user's patches alone: the factory library an earlier test of
    // the process may have installed goes.
    ASSERT_EQ(brastel::test::runCommand("rm -rf '" + data + "/Settings Library/Patches/Factory'"), 0);
    brastel::test::makeFolders(user.path);
    const std::string factory = onscreen::bundleFolder() + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    for (const char* name : {"Step Alder", "Step Birch", "Step Cedar"})
        ASSERT_EQ(brastel::test::runCommand("cp '" + factory + "' '" + user.path + "/" + name + ".prt_brs'"), 0);
    DadudOzuduv::releaseSearchIndexes();
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PartEditor* editor = productlayer::showLayerA(s, 0);
    ASSERT_NE(editor, nullptr);
    auto* row = dynamic_cast<PartNameBarPane*>(editor->nameBar());
    ASSERT_TRUE(row && row->nameBar() && row->nameBar()->steppers);
    auto* browser = dynamic_cast<BrowserPane*>(editor->patchBrowser());
    ASSERT_NE(browser, nullptr);
    // The browser's list: the three user patches by name, none chosen yet.
    TextLabel* label = row->nameBar()->nameLabel;
    ASSERT_NE(label, nullptr);
    PushButton* lower = row->nameBar()->steppers->lowerButton();
    PushButton* upper = row->nameBar()->steppers->upperButton();
    struct Step {
        PushButton* button;
        const char* name;
    };
    for (const Step& step : {Step{lower, "Step Alder"}, Step{lower, "Step Birch"}, Step{lower, "Step Cedar"},
                             Step{upper, "Step Birch"}, Step{upper, "Step Alder"}}) {
        SCOPED_TRACE(step.name);
        const std::string before = partPatchName(s);
        productpane::click(s, step.button);
        EXPECT_EQ(nextPatchName(s, before), step.name);
        EXPECT_EQ(std::string(label->text()), step.name);
        EXPECT_EQ(s.master->getParameter(PartNameBarPane::kStepUpTag), 0.0f);
        EXPECT_EQ(s.master->getParameter(PartNameBarPane::kStepDownTag), 0.0f);
    }
}

} // namespace productnamesteppers
