// The skin page's views a reload places besides the name bar, help button and strip:
// the overlay graphics, the master skin's close button, the page containers'
// background, the settings buttons and menus and the legal-information button. Skins
// are made by the skin script (ImageMagick pictures, xmllint-checked XML).
#include "BitmapButtons.h"
#include "CustomPaneFixture.h"
#include "ImageControl.h"
#include "KnobCurves.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "TuningAndNumberMenus.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"
#include "SteppersAndContextMenus.h"

#include <utility>
#include <vector>

namespace custompane {

namespace {

// The library's skin folder made again from nothing.
void remakeSkinFolder(const std::string& graphics)
{
    std::string out;
    ASSERT_EQ(runCommand("rm -rf '" + graphics + "'", &out), 0) << out;
}

kit::Point cornerOf(const kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    return kit::Point(r.left, r.top);
}

} // namespace

TEST_F(CustomPaneTest, OverlaysAppearOnlyForTheirPicturesAtTheirKeysAndTakeNoClicks)
{
    makeSkin("OverlayGraphic_1X=100 OverlayGraphic_1Y=40 OverlayGraphic_3X=-5 OverlayGraphic_3Y=7 "
             "--png OverlayGraphic_1:30x20:#ff0000 --png OverlayGraphic_3:12x12:#00ff00");
    auto pane = makePane();
    const struct {
        int n;
        bool shown;
        double x, y, width;
    } cases[] = {{0, true, 10 + 100, 20 + 40, 30}, {1, false, 0, 0, 0}, {2, true, 10 - 5, 20 + 7, 12}, {3, false, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        kit::View* overlay = pane->overlayView(c.n);
        ASSERT_EQ(overlay != nullptr, c.shown);
        if (!overlay)
            continue;
        EXPECT_TRUE(pane->isChild(overlay));
        EXPECT_FALSE(overlay->getMouseEnabled());
        EXPECT_EQ(cornerOf(overlay).x, c.x);
        EXPECT_EQ(cornerOf(overlay).y, c.y);
        EXPECT_EQ(overlay->getViewSize().width(), c.width);
    }
    // A reload without the pictures leaves no overlay behind.
    remakeSkinFolder(graphics);
    makeSkin("");
    pane->rebuildControls(1);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(pane->overlayView(n), nullptr) << n;
}

TEST_F(CustomPaneTest, OnlyTheMasterSkinHasACloseButtonWithThePartEditorsPictureAsFallback)
{
    const struct {
        int master;
        const char* skin;
        bool button;
        double width;
    } cases[] = {{0, "CloseX=4 CloseY=2 --png CloseButton:16x32:#aa0000", false, 0},
                 {1, "CloseX=4 CloseY=2 --png CloseButton:16x32:#aa0000", true, 16},
                 {1, "CloseX=4 CloseY=2", true, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        remakeSkinFolder(graphics);
        makeSkin(c.skin);
        auto pane = makePane(c.master);
        kit::View* close = pane->closeButton();
        ASSERT_EQ(close != nullptr, c.button);
        if (!close)
            continue;
        EXPECT_EQ(cornerOf(close).x, 10 + 10 + 4);
        EXPECT_EQ(cornerOf(close).y, 20 + 5 + 2);
        EXPECT_EQ(close->getViewSize().width(), c.width);
    }
}

TEST_F(CustomPaneTest, EveryPageContainerTakesTheContainerBackgroundAndKeepsItsSize)
{
    makeSkin("ContainerBGX=30 ContainerBGY=200 --png ContainerBackground:400x100:#204060");
    auto pane = makePane();
    for (int p = 0; p < CustomControlPane::kPageContainers; ++p) {
        SCOPED_TRACE(p);
        GOPane* container = pane->pageContainer(p);
        ASSERT_NE(container->getBackground(), nullptr);
        EXPECT_EQ(container->getBackground()->getWidth(), 400);
        // Controls anywhere on the page stay inside their container.
        EXPECT_GE(container->getViewSize().width(), 900);
    }
    remakeSkinFolder(graphics);
    makeSkin("");
    pane->rebuildControls(1);
    for (int p = 0; p < CustomControlPane::kPageContainers; ++p)
        EXPECT_EQ(pane->pageContainer(p)->getBackground(), nullptr) << p;
}

TEST_F(CustomPaneTest, SettingsButtonsSitAtTheirKeysWithTheirTagsAndThinningOnlyWithItsPicture)
{
    const struct {
        const char* skin;
        bool thinning;
    } skins[] = {{"ImageInfoSettingsX=5 ImageInfoSettingsY=-10 ArpX=3 SoloY=4 GlideX=-2 ThinningX=300 ThinningY=9 "
                  "--png ThinningButton:24x48:#808000 --png ArpButton:30x40:#008080",
                  true},
                 {"ImageInfoSettingsX=5 ImageInfoSettingsY=-10 ArpX=3 SoloY=4 GlideX=-2", false}};
    for (const auto& skin : skins) {
        SCOPED_TRACE(skin.skin);
        remakeSkinFolder(graphics);
        makeSkin(skin.skin);
        auto pane = makePane();
        const double ax = 10 + 5, ay = 20 - 10;
        const struct {
            int k;
            double x, y;
            std::int32_t tag;
        } buttons[] = {{CustomControlPane::kArpButton, ax + 630 + 3, ay + 210, 756 + 2644},
                       {CustomControlPane::kSoloButton, ax + 476, ay + 210 + 4, 756 + 2520},
                       {CustomControlPane::kGlideButton, ax + 553 - 2, ay + 210, -1},
                       {CustomControlPane::kThinningButton, ax + 300, ay + 30 + 9, 756 + 3}};
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.k);
            auto* button = dynamic_cast<ToggleButton*>(pane->settingsButton(b.k));
            if (b.k == CustomControlPane::kThinningButton && !skin.thinning) {
                EXPECT_EQ(button, nullptr);
                continue;
            }
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(cornerOf(button).x, b.x);
            EXPECT_EQ(cornerOf(button).y, b.y);
            EXPECT_EQ(button->getTag(), b.tag);
            EXPECT_TRUE(pane->settingsPane()->contentPage()->isChild(button));
        }
    }
}

TEST_F(CustomPaneTest, TheLegalInformationButtonComesOnlyWithItsPicture)
{
    makeSkin("InfoX=10 InfoY=5 LegalInfoX=-100 LegalInfoY=30 --png LegalInfoButton:40x20:#ffffff");
    auto pane = makePane();
    kit::View* legal = pane->legalInfoButton();
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(cornerOf(legal).x, 10 + 715 - 100 + 10);
    EXPECT_EQ(cornerOf(legal).y, 20 + 221 + 30 + 5);
    EXPECT_TRUE(pane->infoPane()->contentPage()->isChild(legal));
    remakeSkinFolder(graphics);
    makeSkin("InfoX=10 InfoY=5 LegalInfoX=-100 LegalInfoY=30");
    pane->rebuildControls(1);
    EXPECT_EQ(pane->legalInfoButton(), nullptr);
}

} // namespace custompane

namespace custompane {

TEST_F(CustomPaneTest, TheSettingsMenusSitAtTheirKeysWithTheirTagsEntriesAndSizes)
{
    const struct {
        const char* skin;
        bool paged;
        double height, width, bendWidth;
    } skins[] = {{"VoiceX=4 OctaveY=-3 BendUpX=10 BendDownY=2", false, 18, 54, 54},
                 {"ImageInfoSettings=FixedImageMultiPages VoiceX=4 OctaveY=-3 BendUpX=10 BendDownY=2 GainX=300 "
                  "GainY=5 --png MenuStepper:12x60:#c0c0c0",
                  true, 20, 68, 63}};
    for (const auto& skin : skins) {
        SCOPED_TRACE(skin.skin);
        remakeSkinFolder(graphics);
        makeSkin(skin.skin);
        auto pane = makePane();
        const double x = 10, y = 20;
        const struct {
            int k;
            double left, top, width;
            std::int32_t tag;
            int entries;
        } menus[] = {{CustomControlPane::kVoiceMenu, x + 236 + 4, y + 216, skin.width, 756 + 2496, 64},
                     {CustomControlPane::kOctaveMenu, x + 236, y + 247 - 3, skin.width, 756 + 19, 5},
                     {CustomControlPane::kGainMenu, x + 300, y + 30 + 5, skin.width, 756 + 2499, 35},
                     // The bend menus are number menus, as wide as asked, stepper and all.
                     {CustomControlPane::kBendUpMenu, x + 386 + 10, y + 216, skin.bendWidth + 4, 756 + 2508, 25},
                     {CustomControlPane::kBendDownMenu, x + 386, y + 247 + 2, skin.bendWidth + 4, 756 + 2509, 25}};
        for (const auto& m : menus) {
            SCOPED_TRACE(m.k);
            SteppedPopupMenu* menu = pane->settingsMenu(m.k);
            if (m.k == CustomControlPane::kGainMenu && !skin.paged) {
                EXPECT_EQ(menu, nullptr);
                continue;
            }
            ASSERT_NE(menu, nullptr);
            const kit::Rect r = menu->getViewSize();
            EXPECT_EQ(r.left, m.left);
            EXPECT_EQ(r.top, m.top);
            EXPECT_EQ(r.height(), skin.height);
            // The stepper takes the stepped menus' right end.
            EXPECT_EQ(r.width(), m.width - 4);
            EXPECT_EQ(menu->getTag(), m.tag);
            EXPECT_EQ(menu->getNbEntries(), m.entries);
            EXPECT_TRUE(pane->settingsPane()->contentPage()->isChild(menu));
        }
        // Forgotten, not deleted: the settings pane keeps the menus; the next reload
        // makes new ones.
        SteppedPopupMenu* voice = pane->settingsMenu(CustomControlPane::kVoiceMenu);
        pane->clearSettingsMenuPointers();
        for (int k = 0; k < CustomControlPane::kSettingsMenus; ++k)
            EXPECT_EQ(pane->settingsMenu(k), nullptr) << k;
        EXPECT_TRUE(pane->settingsPane()->contentPage()->isChild(voice));
        pane->rebuildControls(1);
        ASSERT_NE(pane->settingsMenu(CustomControlPane::kVoiceMenu), nullptr);
        EXPECT_NE(pane->settingsMenu(CustomControlPane::kVoiceMenu), voice);
    }
}

} // namespace custompane

namespace custompane {

namespace {

// Records every change the pane passes on: tag and value.
struct SettingsChangeRecorder : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        changes.emplace_back(control->getTag(), control->getValue());
    }
    float last(std::int32_t tag) const
    {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->first == tag)
                return it->second;
        return -1.0f;
    }
    std::vector<std::pair<std::int32_t, float>> changes;
};

} // namespace

TEST_F(CustomPaneTest, TheGainMenuSendsItsLevelAndTheOctaveMenuSetsBothLayers)
{
    makeSkin("ImageInfoSettings=FixedImageMultiPages");
    SettingsChangeRecorder owner;
    auto pane = makePane(0, &owner);
    SteppedPopupMenu* gain = pane->settingsMenu(CustomControlPane::kGainMenu);
    ASSERT_NE(gain, nullptr);
    // Entry 24 is 0 dB, entry 18 is -6 dB, entry 0 is -24 dB.
    const struct {
        int entry;
        float gain;
    } steps[] = {{24, levelStepToGain(0)}, {18, levelStepToGain(-6)}, {0, levelStepToGain(-24)}};
    for (const auto& c : steps) {
        SCOPED_TRACE(c.entry);
        owner.changes.clear();
        gain->selectIndex(c.entry);
        pane->valueChanged(nullptr, gain);
        EXPECT_FLOAT_EQ(owner.last(756 + 2499), c.gain);
        // Sent as the part's gain, not as the menu's position.
        EXPECT_EQ(owner.changes.size(), 1u);
    }

    SteppedPopupMenu* octave = pane->settingsMenu(CustomControlPane::kOctaveMenu);
    ASSERT_NE(octave, nullptr);
    owner.changes.clear();
    octave->selectIndex(0);
    pane->valueChanged(nullptr, octave);
    EXPECT_FLOAT_EQ(owner.last(756 + 19), octave->getValue());
    EXPECT_FLOAT_EQ(owner.last(756 + 441), octave->getValue());
}

} // namespace custompane

namespace custompane {

// The patch picture lies at the skin's rectangle with the skin's mask; a reload that
// changes neither keeps the view, one that changes either puts a new view in its place.
TEST_F(CustomPaneTest, ThePatchPictureFollowsTheSkinsRectangleAndMaskAndStaysWhenNeitherChanges)
{
    makeSkin("ImageX=5 ImageY=6 ImageWidth=200 ImageHeight=100 ImageInfoSettingsX=3 ImageInfoSettingsY=4 "
             "--png ThumbnailMask:200x100:#ffffff");
    auto pane = makePane();
    PatchImageView* first = pane->patchImageView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getViewSize(), kit::Rect::ofSize(10 + 287 + 3 + 5, 20 + 170 + 4 + 6, 200, 100));
    ASSERT_NE(pane->skin().image(SkinImage::ThumbnailMask), nullptr);
    EXPECT_EQ(pane->patchImageMask(), pane->skin().image(SkinImage::ThumbnailMask));
    EXPECT_FALSE(first->getMouseEnabled());
    EXPECT_TRUE(pane->isChild(first));

    // The same skin again: the view stays.
    pane->rebuildControls(1);
    EXPECT_EQ(pane->patchImageView(), first);

    // Without the mask: a new view at the same place, the old one gone from the pane.
    remakeSkinFolder(graphics);
    makeSkin("ImageX=5 ImageY=6 ImageWidth=200 ImageHeight=100 ImageInfoSettingsX=3 ImageInfoSettingsY=4");
    pane->rebuildControls(1);
    PatchImageView* second = pane->patchImageView();
    ASSERT_NE(second, first);
    EXPECT_EQ(pane->patchImageMask(), nullptr);
    EXPECT_EQ(second->getViewSize(), kit::Rect::ofSize(10 + 287 + 3 + 5, 20 + 170 + 4 + 6, 200, 100));
    EXPECT_TRUE(pane->isChild(second));
    EXPECT_FALSE(pane->isChild(first));
    EXPECT_FALSE(second->getMouseEnabled());

    // Moved: again a new view, at the new place.
    remakeSkinFolder(graphics);
    makeSkin("ImageX=25 ImageY=6 ImageWidth=200 ImageHeight=100");
    pane->rebuildControls(1);
    EXPECT_NE(pane->patchImageView(), second);
    EXPECT_EQ(pane->patchImageView()->getViewSize(), kit::Rect::ofSize(10 + 287 + 25, 20 + 170 + 6, 200, 100));
}

// The paged layout's velocity curve shows the part's four curve values; the skin's lock
// picture adds the curve's lock and the part's lock (tag 408) beside the thinning
// button. A plain layout has none of them.
TEST_F(CustomPaneTest, ThePagedLayoutHasTheVelocityCurveAndItsLockButtonsBesideTheThinningButton)
{
    for (int k = 0; k < 4; ++k)
        engine.setParameter(2514 + k, 0, 0, 0.2f + 0.1f * k);
    makeSkin("ImageInfoSettings=FixedImageMultiPages VelCurveX=4 VelCurveY=5 ThinningX=100 ThinningY=2 "
             "--png LockButton:20x40:#00ff00 --png ThinningButton:30x60:#ff00ff");
    auto pane = makePane();
    VelocityCurvePresetsPane* curve = pane->velocityCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve->curveEditor()->gainSlider()->getValue(), 0.4f, 1e-6);
    EXPECT_NEAR(curve->curveEditor()->biasSlider()->getValue(), 0.5f, 1e-6);
    float x = 0, y = 0;
    curve->curveEditor()->curve()->getPoint(0, x, y);
    EXPECT_NEAR(x, 0.2f, 1e-6);
    EXPECT_NEAR(y, 0.3f, 1e-6);
    ToggleButton* curveLock = pane->velocityLockButton();
    ASSERT_NE(curveLock, nullptr);
    EXPECT_EQ(cornerOf(curveLock).x, 10 + 4 + 669);
    EXPECT_EQ(cornerOf(curveLock).y, 20 + 5 + 207);
    kit::View* thinning = pane->settingsButton(CustomControlPane::kThinningButton);
    ASSERT_NE(thinning, nullptr);
    auto* partLock = dynamic_cast<kit::Control*>(pane->thinningLockButton());
    ASSERT_NE(partLock, nullptr);
    EXPECT_EQ(partLock->getTag(), 408);
    EXPECT_EQ(cornerOf(partLock).x, thinning->getViewSize().right + 6);
    // A quarter of the two pictures' height difference lower (each holds two states):
    // the lock stands centred on the thinning button.
    EXPECT_EQ(cornerOf(partLock).y, thinning->getViewSize().top + (60 - 40) / 4.0);

    // The part's lock keeps its state across a reload.
    partLock->setValue(1.0f);
    pane->rebuildControls(1);
    ASSERT_NE(pane->thinningLockButton(), nullptr);
    EXPECT_NE(pane->thinningLockButton(), partLock);
    EXPECT_FLOAT_EQ(static_cast<kit::Control*>(pane->thinningLockButton())->getValue(), 1.0f);

    // Without the lock picture: the curve alone. Without pages: nothing.
    remakeSkinFolder(graphics);
    makeSkin("ImageInfoSettings=FixedImageMultiPages");
    pane->rebuildControls(1);
    EXPECT_NE(pane->velocityCurve(), nullptr);
    EXPECT_EQ(pane->velocityLockButton(), nullptr);
    EXPECT_EQ(pane->thinningLockButton(), nullptr);
    remakeSkinFolder(graphics);
    makeSkin("--png LockButton:20x40:#00ff00");
    pane->rebuildControls(1);
    EXPECT_EQ(pane->velocityCurve(), nullptr);
    EXPECT_EQ(pane->velocityLockButton(), nullptr);
}

// The scale menu is made once, 160 wide in the general colour, and placed again by
// later reloads at the same place the skin gives.
TEST_F(CustomPaneTest, TheScaleMenuIsMadeOnceAndMovedByLaterReloads)
{
    makeSkin("ScaleX=7 ScaleY=3 R=10 G=20 B=30");
    auto pane = makePane();
    TuningFileMenu* scale = pane->scaleMenu();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(cornerOf(scale).x, 10 + 552 + 7);
    EXPECT_EQ(cornerOf(scale).y, 20 + 250 + 3);
    EXPECT_EQ(scale->getViewSize().width(), 160);
    EXPECT_EQ(scale->getFontColor(), kit::Color(10, 20, 30, 255));
    pane->rebuildControls(1);
    EXPECT_EQ(pane->scaleMenu(), scale);
    EXPECT_EQ(cornerOf(scale).x, 10 + 552 + 7);
    EXPECT_EQ(cornerOf(scale).y, 20 + 250 + 3);
    EXPECT_EQ(scale->getViewSize().width(), 160);
    // Forgetting the settings menus forgets the scale menu too; the settings pane keeps it.
    pane->clearSettingsMenuPointers();
    EXPECT_EQ(pane->scaleMenu(), nullptr);
}

} // namespace custompane
