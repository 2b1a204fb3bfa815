// The layers' information panes on the product's own plug-in, its editor opened
// headless: part 1's editor holds one per layer, each with its sound-source
// settings over the part's parameters and the layer's thinning page over the rule
// the part engine keeps for that layer; the release rule set in the engine from
// outside shows inverted in the layer's menu at the next idle tick.
#include "LayerSoundSourcePane.h"
#include "NestedPopupMenu.h"
#include "PagePanes.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "PatchInfoPane.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "SampleThinningPane.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace productlayerpanes {

// Every information pane below the pane, pages not shown included.
void collect(GOPane* pane, std::vector<PatchInfoPane*>& out)
{
    if (!pane)
        return;
    if (auto* info = dynamic_cast<PatchInfoPane*>(pane)) {
        out.push_back(info);
        return;
    }
    for (int i = 0; i < pane->subPaneCount(); ++i)
        collect(pane->registeredSubPane(i), out);
    if (auto* pages = dynamic_cast<PageSwitchPane*>(pane))
        for (int p = 0; p < pages->getPageCount(); ++p)
            if (pages->pageAt(p) != pane)
                collect(pages->pageAt(p), out);
}

TEST(ProductLayerPanes, EachLayerOfPartOneHasItsSettingsAndThinningOverThePartEngine)
{
    // The module's start-up registration of the part editor.
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* pane = dynamic_cast<GOPane*>(s.window()->getPartPane(0));
    ASSERT_NE(pane, nullptr);
    std::vector<PatchInfoPane*> found;
    collect(pane, found);
    // Each pane once, whatever reaches it twice.
    std::vector<PatchInfoPane*> infos;
    for (PatchInfoPane* info : found)
        if (std::find(infos.begin(), infos.end(), info) == infos.end())
            infos.push_back(info);
    ASSERT_EQ(infos.size(), 2u);
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    for (int layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        LayerSoundSourcePane* settings = infos[size_t(layer)]->settingsPane();
        EXPECT_EQ(settings->groupBase(), 756 + 2032 + 34 * layer);
        auto* thinning = dynamic_cast<SampleThinningPane*>(settings->thinningPage());
        ASSERT_NE(thinning, nullptr) << "the editor library's thinning page";
        EXPECT_EQ(thinning->rule(), &part->thinRule(layer));
        EXPECT_EQ(thinning->velocityMenu()->getTag(), settings->groupBase() + 25);
    }

    // The release rule of layer 1 set in the engine: "Cordane" is step 0.
    const std::int32_t rule = 756 + 2032 + 34 + 24;
    PopupMenu* menu = infos[1]->settingsPane()->releaseRuleMenu();
    s.master->setParameterAndNotifyHooks(rule, 0, 0, indexToParameterValue(0));
    s.idle(2);
    SimpleString text;
    menu->getSelectedText(text);
    EXPECT_STREQ(text.text(), "Cordane");
    s.master->setParameterAndNotifyHooks(rule, 0, 0, indexToParameterValue(1));
    s.idle(2);
    menu->getSelectedText(text);
    EXPECT_STREQ(text.text(), "Default");
}

} // namespace productlayerpanes
