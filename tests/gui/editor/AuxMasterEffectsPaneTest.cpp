// The aux and master effects pane on the product's master: five pages in the order
// "Aux 1" .. "Aux 4", "Master", each an effects rack over the master's rack of that
// page with the tag base the table gives; the switch shows them, control changes go
// up to the owner, and every rack takes the one background.
#include "AuxMasterEffectsPane.h"
#include "Bitmap.h"
#include "BitmapCache.h"
#include "EffectsRack.h"
#include "EffectsRackPane.h"
#include "MasterParamBlocks.h"
#include "ProductEditorSupport.h"
#include "StripSwitches.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace auxmastereffects {

struct Recorder : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override { tags.push_back(control->getTag()); }
    std::vector<std::int32_t> tags;
};

TEST(AuxMasterEffectsPane, FivePagesInOrderWithTheTableTagBases)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    const std::int32_t c = s.master->masterBlock()->getBaseIndex();
    EXPECT_EQ(AuxMasterEffectsPane::tagBase(s.master), c);
    EXPECT_EQ(AuxMasterEffectsPane::tagBase(nullptr), 0);
    Recorder owner;
    auto* pane = new AuxMasterEffectsPane(10, 20, &owner, s.master);

    struct Row {
        const char* title;
        std::int32_t first;
        int rack;
    };
    const Row rows[] = {{"Aux 1", c + 396, 1}, {"Aux 2", c + 464, 2}, {"Aux 3", c + 532, 3},
                        {"Aux 4", c + 600, 4}, {"Master", c + 327, 0}};
    ASSERT_EQ(pane->getPageCount(), 5);
    EXPECT_EQ(pane->getCurrentPage(), 0);
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        EXPECT_STREQ(pane->pageTitle(page), rows[page].title);
        EffectsRackPane* rack = pane->rackPage(page);
        ASSERT_NE(rack, nullptr);
        EXPECT_EQ(pane->pageAt(page), rack);
        EXPECT_EQ(rack->firstParameter(), rows[page].first);
        EXPECT_EQ(rack->engineFirst(), 0);
        EXPECT_EQ(rack->slotCount(), 4);
        EXPECT_EQ(rack->originX(), 10 + 23);
        EXPECT_EQ(rack->originY(), 20 + 6);
        // The master's own rack of the page: its first parameter is the master's.
        EXPECT_EQ(s.master->kRackFirst[rows[page].rack], rows[page].first);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(rack->kindMenu(slot)->getTag(), rows[page].first + 17 * slot);
        ASSERT_NE(rack->rackPresetMenu(), nullptr);
    }
    // The switch at (x + 268, y + 67), five states.
    StripSwitch* strip = pane->pageSwitch();
    EXPECT_EQ(strip->getViewSize().left, 10 + 268);
    EXPECT_EQ(strip->getViewSize().top, 20 + 67);

    // A control in the second aux rack's first slot carries a tag from c + 464 on, and
    // its change reaches the owner with it.
    s.master->setParameterAndNotifyHooks(c + 464, 0, 0, indexToParameterValue(24));
    pane->setParameter(c + 464, s.master->getParameter(c + 464));
    const EffectsRackPane::SlotPage& flanger = pane->rackPage(1)->slotPage(0, 24);
    ASSERT_TRUE(flanger.built);
    int controls = 0;
    for (const EffectsRackPane::SlotControl& control : flanger.controls) {
        if (!control.control)
            continue;
        ++controls;
        EXPECT_GE(control.control->getTag(), c + 464 + 2);
        EXPECT_LT(control.control->getTag(), c + 464 + 17);
    }
    EXPECT_GT(controls, 3);
    kit::Control* first = flanger.controls[0].control;
    ASSERT_NE(first, nullptr);
    first->setValue(0.5f);
    pane->rackPage(1)->valueChanged(nullptr, first);
    ASSERT_FALSE(owner.tags.empty());
    EXPECT_EQ(owner.tags.back(), c + 464 + 2);

    // The switch's states show the pages in order.
    for (int state : {4, 1, 3, 0}) {
        strip->setValue(float(state) / 4.0f);
        pane->valueChanged(nullptr, strip);
        EXPECT_EQ(pane->getCurrentPage(), state);
    }

    // One background for all five racks.
    kit::Bitmap* background = BitmapCache::getBitmap(6044);
    pane->setRackBackgrounds(background, 33, 26);
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(pane->rackPage(page)->getBackground(), background);
    pane->forget();
}

} // namespace auxmastereffects
