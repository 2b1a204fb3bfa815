// The custom control pane over a part-sized engine whose current patch lies in a
// library folder made by the test, with skins made by a script (ImageMagick pictures,
// xmllint-checked XML).
#include "CustomPaneFixture.h"
#include "CustomGraphicsFolder.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PagePanes.h"
#include "PngBitmap.h"
#include "TestSupport.h"
#include "TextButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace custompane {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;

// ---- the rebuild

TEST_F(CustomPaneTest, AnEngineWithoutUsedControlsGivesNoViewsAndParksEveryFrame)
{
    // With no control set up in the engine, the build must still leave every frame object alive:
    // the loop reads each frame without a null check, and an unused control shows itself by a null
    // view and a built kind of -1.
    auto pane = makePane();
    for (int i = 0; i < CustomControlPane::kControlCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pane->controlView(i), nullptr);
        EXPECT_EQ(pane->builtKind(i), -1);
        // An unused frame is moved off to -999, -999 instead of being removed, so a later build
        // can fit it to a view again.
        const kit::Rect r = pane->controlFrame(i)->getViewSize();
        EXPECT_EQ(r.left, -999);
        EXPECT_EQ(r.top, -999);
    }
    for (int p = 0; p < CustomControlPane::kPageContainers; ++p)
        EXPECT_EQ(pane->pageContainer(p)->getNbViews(), 0);
    EXPECT_TRUE(panelMessages().empty());
}

TEST_F(CustomPaneTest, ViewsStackByLayerThenIndexAndFramesLieAboveThem)
{
    // The arguments are control, kind, layer, x and y, with the page as an optional sixth. The
    // controls are set in mixed index order, so the expected stacking can't come from the order of
    // these calls.
    setControl(5, 7, 3, 100, 40);
    setControl(2, 7, 3, 110, 40);
    setControl(7, 7, 143, 120, 40);
    setControl(0, 7, 0, 130, 40);
    setControl(9, 7, 3, 140, 40);
    auto pane = makePane();
    GOPane* page = pane->pageContainer(0);
    std::vector<int> order;
    // The child order of the page container is its stacking order. Each child is mapped back to
    // its control index, and children that belong to no control are skipped.
    for (kit::View* v : page->getChildren())
        for (int i = 0; i < CustomControlPane::kControlCount; ++i)
            if (pane->controlView(i) == v)
                order.push_back(i);
    // Layer 0 holds control 0, layer 3 holds 2, 5 and 9 in index order, and layer 143 puts control
    // 7 last although its index is lower than 9.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 5, 9, 7}));
    // The views sit at the stored places plus the skin's control offset (6, 9 by default)
    // from the pane's origin (10, 20); each frame is fitted to its view.
    const kit::Rect r = pane->controlView(5)->getViewSize();
    // Control 5 is stored at 100, 40, so its view lands at 10 + 100 + 6 = 116 across and 20 + 40 +
    // 9 = 69 down.
    EXPECT_EQ(r.left, 10 + 100 + 6);
    EXPECT_EQ(r.top, 20 + 40 + 9);
    EXPECT_EQ(pane->controlFrame(5)->getViewSize(), r);
    // Frames come after the page switch in the pane: drawn above every view.
    const auto& children = pane->getChildren();
    const auto at = [&](kit::View* v) { return std::find(children.begin(), children.end(), v) - children.begin(); };
    EXPECT_GT(at(pane->controlFrame(0)), at(pane->pages()));
}

TEST_F(CustomPaneTest, KindsAndLayersOutsideTheirRangesGetNoViewButAreRecorded)
{
    struct Case {
        int control, kind, layer;
        bool view;
    };
    // The cases stand on both sides of each limit: kinds 4 and 34 get a view while 3 and 35 don't,
    // and layers 0 and 143 are accepted while -1 and 144 aren't. Each refused case breaks just one
    // of the two ranges, so a failure tells which check went wrong.
    const Case cases[] = {{1, 3, 0, false},   {2, 35, 0, false}, {3, 4, 0, true},     {4, 34, 0, true},
                          {5, 7, 144, false}, {6, 7, -1, false}, {7, 7, 143, true},   {8, 1, 2, false}};
    for (const Case& c : cases)
        setControl(c.control, c.kind, c.layer);
    auto pane = makePane();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(pane->controlView(c.control) != nullptr, c.view);
        // The kind is recorded even when no view is made, which separates a refused control from
        // an unused one, whose built kind is -1.
        EXPECT_EQ(pane->builtKind(c.control), c.kind);
        if (!c.view)
            EXPECT_EQ(pane->controlFrame(c.control)->getViewSize().left, -999);
    }
}

TEST_F(CustomPaneTest, PagesBeyondTheContainersGoOnTheLastAndARebuildFollowsTheEngine)
{
    // Page 12 has no container of its own and is clamped to container 9, while page 2 keeps its
    // own container.
    setControl(0, 7, 0, 0, 0, 12);
    setControl(1, 7, 0, 0, 0, 2);
    auto pane = makePane();
    EXPECT_TRUE(pane->pageContainer(9)->isChild(pane->controlView(0)));
    EXPECT_TRUE(pane->pageContainer(2)->isChild(pane->controlView(1)));
    kit::View* before = pane->controlView(1);
    // The construction's first skin reload replaced the name bar and the patch picture.
    const int removedByConstruction = pane->parkedViewCount(0);
    EXPECT_EQ(removedByConstruction, 2);
    // Kind 0 makes control 1 unused again. The pane doesn't notice this by itself: the views
    // change at the explicit rebuild that follows.
    setControl(1, 0, 0);
    pane->rebuildControls(0);
    EXPECT_EQ(pane->controlView(1), nullptr);
    EXPECT_FALSE(pane->pageContainer(2)->isChild(before));
    // Both views of the last build wait in the removed list.
    EXPECT_EQ(pane->parkedViewCount(0), removedByConstruction + 2);
    EXPECT_NE(pane->controlView(0), nullptr);
}

TEST_F(CustomPaneTest, ARebuildAskedForWhileAChangeIsHandledDoesNothing)
{
    setControl(0, 7, 0);
    // The owner is declared before the pane so that it outlives it, and it gets its pane pointer
    // afterwards because the pane takes the owner at construction.
    RebuildingOwner owner;
    auto pane = makePane(0, &owner);
    owner.pane = pane.get();
    const int rebuilds = pane->rebuildCount();
    kit::View* view = pane->controlView(0);
    pane->valueChanged(nullptr, static_cast<kit::Control*>(view));
    // This shows that the owner was really called. Without it, an unchanged rebuild count would
    // also pass if the change had never reached the owner.
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(pane->rebuildCount(), rebuilds);
    EXPECT_EQ(pane->controlView(0), view);
    pane->rebuildControls(0);
    // The block lasts only while the change is being handled: the same request made after
    // valueChanged returns rebuilds once.
    EXPECT_EQ(pane->rebuildCount(), rebuilds + 1);
}

TEST_F(CustomPaneTest, TwoSkinProblemsInOneRebuildGiveOneNoticeWithTheLaterMessage)
{
    // The script leaves the XML out so that the test can write an unparsable one. The two pictures
    // carry numbers just outside the valid range of 1 to 12, so several problems meet in one
    // build.
    makeSkin("--no-xml --png KnobStack_0:10x10:#112233 --png KnobStack_13:10x10:#112233");
    {
        // The inner block closes the stream, which puts the text on disk before the pane reads it.
        std::ofstream broken(graphics + "/Graphics.xml");
        broken << "<CustomGraphics R=\"1\" <";
    }
    auto pane = makePane();
    const auto messages = panelMessages();
    // This has to be an assertion that stops the test, since the next check reads the first
    // message.
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0]);
    // The folder lists KnobStack_0 before KnobStack_13.
    EXPECT_EQ(messages[0], "Notice: Warning: invalid bitmap file name KnobStack_13.png");
}

TEST_F(CustomPaneTest, ASkinFileThatDoesNotParseOrHasNoElementIsNoticed)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"<CustomGraphics R=\"1\" <", "Notice: Default custom graphics xml file cannot be opened ... check contents"},
        {"<?xml version=\"1.0\"?>", "Notice: Custom graphics xml file not formatted properly"},
    };
    // No skin script runs here, so the folder has to be made before the stream can create a file
    // in it.
    brastel::test::makeFolders(graphics);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        {
            std::ofstream f(graphics + "/Graphics.xml");
            f << c.text;
        }
        // Messages pile up over both cases, so each case is measured against the count taken just
        // before its pane is built.
        const std::size_t before = panelMessages().size();
        auto pane = makePane();
        const auto messages = panelMessages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), c.message);
        // A file that can't be used leaves the reset value 6 in place. A readable file that merely
        // lacks the key would give the read default instead.
        EXPECT_EQ(pane->skin().value("AllControlsX"), 6);
    }
}

// ---- the skin

TEST_F(CustomPaneTest, WithoutColourKeysEveryColourIsWhiteButContainerOnAndPatchNameFollowsGeneral)
{
    // One unrelated key is enough to make the file count as read, and that moves the absent keys
    // from their reset values to their read defaults. AllControlsY, for example, becomes 0 and not
    // 9.
    makeSkin("AllControlsX=3");
    auto pane = makePane();
    const CustomSkin& skin = pane->skin();
    for (int c = 0; c < CustomSkin::kColourCount; ++c) {
        SCOPED_TRACE(c);
        const kit::Color expected = c == int(SkinColour::ContainerOn) ? kit::Color(0, 0, 0) : kit::Color(255, 255, 255);
        EXPECT_EQ(skin.colours[c], expected);
    }
    // Read defaults, not reset values, for the keys the file leaves out.
    EXPECT_EQ(skin.value("AllControlsX"), 3);
    EXPECT_EQ(skin.value("AllControlsY"), 0);
    EXPECT_EQ(skin.value("HelpX"), -999);
    EXPECT_EQ(skin.value("InfoTextWidth"), 400);
}

TEST_F(CustomPaneTest, ColoursAndFontsComeFromTheirKeys)
{
    // The line mixes special inputs: a colour part above 255, the patch name colour 13, 13, 13, a
    // font name without a size, and a key the skin doesn't know, which must not disturb the
    // others.
    makeSkin("R=10 G=20 B=30 OnR=300 OnG=1 OnB=2 PatchNameR=13 PatchNameG=13 PatchNameB=13 "
             "LabelFontSize=VeryBig MenuFontSize=smaller LabelFont=Georgia RadioKnobFont=Impact "
             "ImageInfoSettings=fixedimagemultipages RadioKnobRadialTextOffset=-7 UnknownKey=5");
    auto pane = makePane();
    const CustomSkin& skin = pane->skin();
    EXPECT_EQ(skin.colour(SkinColour::General), kit::Color(10, 20, 30));
    // Colour parts keep their low eight bits and aren't clamped: 300 becomes 44, not 255.
    EXPECT_EQ(skin.colour(SkinColour::On), kit::Color(300 & 0xff, 1, 2));
    // A patch name colour of 13, 13, 13 counts as not set, so the general colour is used in its
    // place.
    EXPECT_EQ(skin.colour(SkinColour::PatchName), kit::Color(10, 20, 30));
    EXPECT_EQ(skin.sizeClass(SkinFont::Label), 5);
    EXPECT_EQ(skin.sizeClass(SkinFont::Menu), 1);
    // No size key is given for the patch name, the on/off text or the radio knob, so these are the
    // read defaults. Naming the radio knob's font doesn't change its size class.
    EXPECT_EQ(skin.sizeClass(SkinFont::PatchName), 4);
    EXPECT_EQ(skin.sizeClass(SkinFont::OnOffText), 1);
    EXPECT_EQ(skin.sizeClass(SkinFont::RadioKnob), 1);
    EXPECT_STREQ(skin.fontNames[int(SkinFont::Label)].text(), "Georgia");
    EXPECT_STREQ(skin.fontNames[int(SkinFont::PatchName)].text(), "ArialMT");
    EXPECT_EQ(skin.fixedImageMultiPages, 1);
    EXPECT_EQ(skin.radialTextOffset, -7);
}

TEST_F(CustomPaneTest, ResetPutsTheDefaultsBack)
{
    CustomSkin skin;
    // The skin is tested alone, without a pane. A value stored as a construction value is still
    // there after the reset, so ArpX must read 77 again.
    skin.setConstructionValue("ArpX", 77);
    skin.setValue("OverlayGraphic_2X", 12);
    skin.reset();
    EXPECT_EQ(skin.colour(SkinColour::General), kit::Color(94, 182, 255));
    EXPECT_EQ(skin.colour(SkinColour::PlainTextControl), kit::Color(214, 214, 221));
    EXPECT_EQ(skin.value("AllControlsX"), 6);
    EXPECT_EQ(skin.value("AllControlsY"), 9);
    EXPECT_EQ(skin.value("ArpX"), 77);
    EXPECT_EQ(skin.value("OverlayGraphic_2X"), 12);  // kept
    EXPECT_EQ(skin.value("ImageWidth"), 300);
    EXPECT_EQ(skin.sizeClass(SkinFont::Radio), 2);
    // The reset font name differs from the read default: a skin file without a patch name font
    // gives ArialMT instead.
    EXPECT_STREQ(skin.fontNames[int(SkinFont::PatchName)].text(), "Arial Bold");
    EXPECT_STREQ(skin.fontNames[int(SkinFont::Container)].text(), "ArialMT");
}

TEST_F(CustomPaneTest, TheMasterSkinFilesAreReadOnlyWithTheMasterFlag)
{
    // Both sets of files lie in the same folder with different values and picture sizes, so each
    // result shows which set was read.
    makeSkin("AllControlsX=1 --master AllControlsX=2 --png Background:100x80:#336699 "
             "--png BackgroundMaster:50x40:#993366");
    for (int master : {0, 1}) {
        SCOPED_TRACE(master);
        auto pane = makePane(master);
        EXPECT_EQ(pane->skin().value("AllControlsX"), master ? 2 : 1);
        PngBitmap* background = pane->skin().image(SkinImage::Background);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->getWidth(), master ? 50 : 100);
        // The pane draws the skin's own picture object, not a copy, so replacing the skin's
        // background also concerns the pane.
        EXPECT_EQ(pane->getBackground(), background);
    }
}

TEST_F(CustomPaneTest, HiResIsOnOnlyForYesInAnyCase)
{
    const std::pair<const char*, int> cases[] = {{"yes", 1}, {"YES", 1}, {"Yes", 1}, {"Y", 0}, {"true", 0}, {"no", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        makeSkin(std::string("HiRes=") + c.first + " --png Background:100x80:#336699");
        auto pane = makePane();
        EXPECT_EQ(pane->skin().hiRes, c.second);
        // The skin's flag and the pane's answer must agree. Only the whole word counts, so "Y" and
        // "true" leave high resolution off.
        EXPECT_EQ(pane->isHiRes(1), c.second);
        // A high-resolution picture has twice the pixels of its size.
        EXPECT_EQ(pane->skin().image(SkinImage::Background)->getWidth(), c.second ? 50 : 100);
    }
}

TEST_F(CustomPaneTest, AWrongRootNameGivesNoValuesButTheImagesLoad)
{
    // The root name lacks its final "s". The XML still parses, so no notice appears, but its
    // values are ignored and the reset values stay, while pictures are loaded independently of the
    // root.
    makeSkin("--root CustomGraphic AllControlsX=50 R=0 HiRes=Yes --png Background:100x80:#336699 "
             "--png KnobStack_1:20x100:#aa0000");
    auto pane = makePane();
    EXPECT_TRUE(panelMessages().empty());
    EXPECT_EQ(pane->skin().value("AllControlsX"), 6);
    EXPECT_EQ(pane->skin().colour(SkinColour::General), kit::Color(94, 182, 255));
    EXPECT_EQ(pane->skin().hiRes, 0);
    ASSERT_NE(pane->skin().image(SkinImage::Background), nullptr);
    EXPECT_NE(pane->skin().style(SkinStyleFamily::KnobStack, 0), nullptr);
}

TEST_F(CustomPaneTest, StyleFilesFillTheirSlotAndNameIt)
{
    struct Case {
        const char* file;
        SkinStyleFamily family;
        int slot;
        const char* name;
    };
    // The file number is one above the slot, so KnobStack_3 fills slot 2. Without a suffix the
    // name is "Style" and the number. Otherwise it is the text up to the next underscore or the
    // end, which is why "Brass.png" keeps its extension and "Big_Red" gives "Big". The slider slot
    // picture gets an empty name.
    const Case cases[] = {{"KnobStack_3", SkinStyleFamily::KnobStack, 2, "Style 3"},
                          {"KnobStack_4_Brass", SkinStyleFamily::KnobStack, 3, "Brass.png"},
                          {"OnOffButton_12_Big_Red", SkinStyleFamily::OnOffButton, 11, "Big"},
                          {"HorizSliderSlot_2", SkinStyleFamily::HorizSliderSlot, 1, ""},
                          {"RadioKnobStack_1", SkinStyleFamily::RadioKnobStack, 0, "Style 1"}};
    std::string arguments;
    for (const Case& c : cases)
        arguments += std::string(" --png ") + c.file + ":12x12:#445566";
    // Knob_2 and Background_2 resemble style files but belong to no style family. They must be
    // passed over without a notice.
    makeSkin(arguments + " --png Knob_2:12x12:#445566 --png Background_2:12x12:#445566");
    auto pane = makePane();
    EXPECT_TRUE(panelMessages().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_NE(pane->skin().style(c.family, c.slot), nullptr);
        EXPECT_STREQ(pane->skin().styleNames[int(c.family)][c.slot].text(), c.name);
    }
}

TEST_F(CustomPaneTest, StyleNumbersOutsideTheTwelveSlotsAreRefusedWithANotice)
{
    makeSkin("--no-xml --png Background:10x10:#112233");
    auto pane = makePane();
    for (const char* entry : {"KnobStack_13.png", "KnobStack_99.png", "KnobStack_0.png", "KnobStack_x.png"}) {
        SCOPED_TRACE(entry);
        const std::size_t before = panelMessages().size();
        // Called directly, outside a rebuild, each refused entry gives its own notice. Problems
        // within one rebuild share a single notice.
        pane->loadStyleImage(entry, SkinStyleFamily::KnobStack, graphics.c_str());
        const auto messages = panelMessages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), std::string("Notice: Warning: invalid bitmap file name ") + entry);
    }
    // Every slot is checked, so a refused number can't have been clamped into the first or last
    // one.
    for (int s = 0; s < CustomSkin::kStyleCount; ++s)
        EXPECT_EQ(pane->skin().style(SkinStyleFamily::KnobStack, s), nullptr);
}

TEST_F(CustomPaneTest, ABrokenPictureLeavesTheDefault)
{
    makeSkin("--broken Background --broken LockButton");
    auto pane = makePane();
    EXPECT_EQ(pane->skin().image(SkinImage::Background), nullptr);
    EXPECT_EQ(pane->skin().image(SkinImage::LockButton), nullptr);
    // A picture that can't be decoded is dropped silently, unlike a style file with a bad number.
    EXPECT_TRUE(panelMessages().empty());
}

TEST_F(CustomPaneTest, PicturesOfEveryPngFormDecodeAsImageMagickDecodesThem)
{
    // The five pictures differ in colour type, bit depth or interlacing. Their unequal sides, 7 by
    // 5, would reveal a swap of width and height.
    makeSkin("--no-xml --png a:7x5:#336699:rgb --png b:7x5:#4080c0:palette --png c:7x5:#808080:grey "
             "--png d:7x5:#102030:deep --png e:7x5:#405060:interlaced");
    auto pane = makePane();
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        SCOPED_TRACE(name);
        PngBitmap* image = nullptr;
        // The name is passed without its extension. The call returns 1 and sets the pointer on
        // success, and returns 0 for a missing file.
        ASSERT_EQ(pane->loadSkinImage(graphics.c_str(), name, image), 1);
        ASSERT_NE(image, nullptr);
        std::unique_ptr<ArgbContext> pixels(createArgbContextForImage(*image));
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(pixels->width, 7);
        ASSERT_EQ(pixels->height, 5);
        const std::string raw = graphics + "/" + name + ".raw";
        ASSERT_TRUE(brastel::test::writeFileBytes(
            raw, std::string(reinterpret_cast<const char*>(pixels->data.data()), pixels->data.size())));
        // The single quotes keep a path with spaces together as one shell argument. The script's
        // output is shown only when the comparison fails.
        const std::string check = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") +
                                  "' same '" + raw + "' 7 5 '" + graphics + "/" + name + ".png'";
        std::string out;
        EXPECT_EQ(runCommand(check, &out), 0) << out;
    }
    PngBitmap* none = nullptr;
    EXPECT_EQ(pane->loadSkinImage(graphics.c_str(), "missing", none), 0);
    EXPECT_EQ(none, nullptr);
}

// ---- the folder

TEST_F(CustomPaneTest, TheFolderIsFoundFromThePatchPath)
{
    makeSkin("--no-xml");
    auto pane = makePane();
    SimpleString folder;
    // The search needs no Graphics.xml in the folder, and its result must equal the folder the
    // pane already holds.
    EXPECT_EQ(pane->findCustomGraphicsFolder(folder), 1);
    EXPECT_EQ(std::string(folder.text()), graphics);
    EXPECT_EQ(pane->customGraphicsFolder().compare(folder), 0);
}

TEST(CustomGraphicsFolder, PatchPathsMapOntoTheLibrarysFolder)
{
    struct Case {
        const char* library;
        const char* path;
        const char* folder;  // null: nothing derived
    };
    // Names starting with "User" match the plain "User" folder. A Multis or Setups path is
    // redirected to Patches, and the library name must be followed by a separator, which is why
    // "/d/Setups/Orchid" gives nothing until a slash is added. Backslashes in the path are kept,
    // but the last part is joined with a forward slash. A one-letter library name gives nothing.
    const Case cases[] = {
        {"User Brastel", "/d/User/Patches/Bass", "/d/User/Custom Graphics"},
        {"User Lumiver", "/d/User/Patches", "/d/User/Custom Graphics"},
        {"Orchid", "/d/Multis/Orchid/Strings", "/d/Patches/Orchid/Custom Graphics"},
        {"Orchid", "/d/Setups/Orchid", nullptr},
        {"Orchid", "/d/Setups/Orchid/", "/d/Patches/Orchid/Custom Graphics"},
        {"Orchid", "C:\\d\\Orchid\\Patches", "C:\\d\\Orchid/Custom Graphics"},
        {"L", "/d/L/Patches", nullptr},
        {"Orchid", "/", nullptr},
        {"Orchid", "/d/Other/Patches", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.path);
        SimpleString out;
        EXPECT_EQ(customGraphicsFolderFromPatchPath(c.library, c.path, out), 0);  // none exists
        // The derived path is written out even though the result is 0, so the text alone doesn't
        // tell whether the folder exists.
        EXPECT_STREQ(out.text(), c.folder ? c.folder : "");
    }
    // The 256-character name does appear in the path as a whole folder, so its length is what
    // keeps a path from being derived.
    const std::string tooLong(256, 'x');
    SimpleString out;
    EXPECT_EQ(customGraphicsFolderFromPatchPath(tooLong.c_str(), ("/d/" + tooLong + "/p").c_str(), out), 0);
    EXPECT_STREQ(out.text(), "");
}

TEST_F(CustomPaneTest, APartWithoutUsedControlsNeverOffersCustomPages)
{
    // The folder exists, so a missing folder can't be what makes the answers below 0.
    makeSkin("--no-xml");
    auto pane = makePane();
    EXPECT_EQ(pane->hasCustomGraphics(), 0);
    EXPECT_EQ(hasCustomGraphics(&engine, nullptr), 0);
    setControl(0, 7, 0);
    // Used, but with no library index to place the patch's library: still none.
    EXPECT_EQ(hasCustomGraphics(&engine, nullptr), 0);
}

} // namespace custompane
