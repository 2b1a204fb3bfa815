// The main window's plain services on the product's own plug-in and editor: the
// sample database's setting and thinning rule reached through the services that
// pages and browsers are given, the product's control pictures once the window
// is open, and the process-wide values every window sets.
#include "Bitmap.h"
#include "KnobsAndFaders.h"
#include "ProductEditorSupport.h"
#include "SampleDatabaseWithSpigots.h"
#include "ThinRule.h"

#include <gtest/gtest.h>

namespace {

// A window made with pictures of its own for the activity lights.
class LitWindow : public MasterPane {
public:
    LitWindow(kit::Bitmap* current, kit::Bitmap* others)
        : MasterPane(nullptr, 0, nullptr, current, others, 0, nullptr, 1, 1)
    {
    }
    void setParameterValue(std::int32_t, float) override {}
    std::int32_t idle() override { return 0; }
};

TEST(MainWindowQueries, PagesReachTheSampleDatabasesSettingAndThinningRuleThroughTheWindowServices)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    SampleDatabase* database = s.master->sampleDatabase();
    ASSERT_NE(database, nullptr);
    MainWindowServices* services = s.window();

    services->setSampleDatabaseSetting(7);
    EXPECT_EQ(database->settings.integerSetting, 7);

    database->settings.thinRule.set(ThinRule::kSingleVelocity, ThinRule::kFirstPitchSet + 3, 2, 1);
    ThinRule copy(false);
    ASSERT_FALSE(copy == database->settings.thinRule);
    ASSERT_TRUE(services->getSampleDatabaseRecord(copy));
    EXPECT_TRUE(copy == database->settings.thinRule);

    EXPECT_EQ(services->getPatchSearchIndex(), s.master->searchIndex(1));
}

TEST(MainWindowQueries, AWindowWithoutADatabaseLeavesTheRuleItWasGiven)
{
    LitWindow window(nullptr, nullptr);
    ThinRule rule(true);
    const ThinRule before(rule);
    window.setSampleDatabaseSetting(3);
    EXPECT_FALSE(window.getSampleDatabaseRecord(rule));
    EXPECT_TRUE(rule == before);
}

TEST(MainWindowQueries, ControlsMadeAfterTheWindowOpensTakeTheProductsPictures)
{
    switchControlSkins(false);
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    BitmapKnob knob(0, 0, nullptr, 1, nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(knob.getFilm(), nullptr);
    EXPECT_EQ(knob.getFilm()->getResourceId(), 6015);
    switchControlSkins(false);
}

TEST(MainWindowQueries, EveryWindowSetsTheActivityLightPicturesAndTheBrowsersParameters)
{
    kit::Bitmap current, others;
    {
        LitWindow lit(&current, &others);
        EXPECT_EQ(MasterPane::currentLightBitmap(), &current);
        EXPECT_EQ(MasterPane::otherLightsBitmap(), &others);
    }
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    // The product's window asks for the default pictures.
    EXPECT_EQ(MasterPane::currentLightBitmap(), nullptr);
    EXPECT_EQ(MasterPane::otherLightsBitmap(), nullptr);
    const MasterPane::BrowserParameters p = MasterPane::browserParameters();
    EXPECT_EQ(p.browser[0], 397);
    EXPECT_EQ(p.browser[1], 364);
    EXPECT_EQ(p.browser[2], 365);
    EXPECT_EQ(p.soundSourceBrowser[0], 367);
    EXPECT_EQ(p.soundSourceBrowser[1], 366);
}

} // namespace
