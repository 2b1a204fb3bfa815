// A layer's information pane showing an item: its view switch at position 2 shows the
// browser's item information with its web and documentation buttons, the other
// positions hide them; only the show code shows an item, and an unnamed item clears
// the channel mixer's picture (a JPEG made by ImageMagick).
#include "BitmapButtons.h"
#include "Frame.h"
#include "InfoPane.h"
#include "LayerSoundSourcePane.h"
#include "LibraryItemRef.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "PatchInfoPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"

#include <gtest/gtest.h>

#include <string>

namespace patchinfopaneitemtest {

constexpr std::int32_t kFirstParameter = 756;

struct NullListener : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control*) override {}
};

class PatchInfoPaneItem : public ::testing::Test {
protected:
    PatchInfoPaneItem()
    {
        pane = new PatchInfoPane(0, 0, 0, kFirstParameter, &listener, nullptr, nullptr, nullptr);
        info = pane->infoPane();
    }
    ~PatchInfoPaneItem() override { pane->forget(); }

    bool buttonsShown() const
    {
        return info->webButton()->isVisible() && info->documentationButton()->isVisible();
    }
    bool buttonsHidden() const
    {
        return !info->webButton()->isVisible() && !info->documentationButton()->isVisible();
    }

    NullListener listener;
    PatchInfoPane* pane = nullptr;
    InfoPane* info = nullptr;
};

TEST_F(PatchInfoPaneItem, PositionTwoHidesBothSourcePagesAndShowsTheTextWithItsButtons)
{
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->webButton(), nullptr);
    ASSERT_NE(info->documentationButton(), nullptr);
    const struct {
        int position;
        bool information;
    } steps[] = {{0, false}, {2, true}, {1, false}, {2, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        pane->showPageForSwitch(step.position);
        EXPECT_EQ(pane->viewSwitch()->getIndex(), step.position);
        EXPECT_EQ(pane->pages()->getCurrentPage(), step.information ? 1 : 0);
        // The settings pane (holding both sound-source pages) is out of the switcher
        // exactly while the information shows.
        EXPECT_EQ(pane->settingsPane()->getParentView() == pane->pages(), !step.information);
        EXPECT_EQ(info->getParentView() != nullptr && pane->emptyPane()->getParentView() == pane->pages(),
                  step.information);
        EXPECT_TRUE(step.information ? buttonsShown() : buttonsHidden());
    }
    // Closed with its label, the information opens again at the next position 2.
    info->valueChanged(nullptr, info->closeLabel());
    EXPECT_FALSE(info->isContentShown());
    pane->showPageForSwitch(2);
    EXPECT_TRUE(info->isContentShown());
}

TEST_F(PatchInfoPaneItem, AnotherCodeThanTheShowCodeOnlySetsTheTwoButtons)
{
    LibraryItemRef item;
    item.setName("Ghost");
    item.library.assign("Lib");
    item.path.assign("/nowhere");
    pane->showPageForSwitch(0);
    pane->setItem(7, &item, nullptr);
    EXPECT_STREQ(info->title()->text(), "(empty)");
    EXPECT_TRUE(buttonsHidden());
    // The switch moved without the pane: the next item call follows it.
    pane->viewSwitch()->setIndex(2);
    pane->setItem(9999, &item, nullptr);
    EXPECT_TRUE(buttonsShown());
    EXPECT_STREQ(info->title()->text(), "(empty)");
    EXPECT_EQ(pane->pages()->getCurrentPage(), 0) << "only the buttons follow";
}

TEST_F(PatchInfoPaneItem, AnItemWithoutANameClearsThePictureWithoutTheEmptyPicture)
{
    const std::string folder = brastel::test::makeTempDir("patchinfo");
    const std::string jpeg = folder + "/source.jpg";
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 125x125 xc:orange -type TrueColor '" + jpeg +
                                        "' 2>/dev/null"),
              0);
    PatchImageView* picture = pane->mixerPane()->pictureView();
    pane->showSoundSourcePicture(jpeg.c_str());
    ASSERT_TRUE(picture->isPictureAvailable());
    LibraryItemRef unnamed;
    pane->setItem(PatchInfoPane::kShowItemCode, &unnamed, nullptr);
    EXPECT_FALSE(picture->isPictureAvailable());
    EXPECT_STREQ(info->title()->text(), "(empty)");
}

} // namespace patchinfopaneitemtest
