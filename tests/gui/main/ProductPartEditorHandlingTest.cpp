// Part 0's editor in the product's own editor (the plug-in started by the test host
// through its entry point, the editor opened headless, events injected by the frame
// driver): what its own controls do, what it shows when the engine reports a change,
// and what its periodic refresh and modulation services do. The custom control pane
// and the Main page are stand-ins (their folders are not built yet) registered for
// these tests; the layer menu, the link toggle, the effects button, the mix meters
// and the layers' information panes are the product's.
#include "../../master/VexoMasterAudio.h"
#include "HorizSlider.h"
#include "InfoPane.h"
#include "InputMapper.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartEditorPaneFaces.h"
#include "PartEditorStandInPanes.h"
#include "PatchInfoPane.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "ProductLayerLibrary.h"
#include "ProductRoutings.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TextLabel.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VexoProduct.h"
#include "LibraryItemRef.h"
#include "SampleDatabaseWithSpigots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace productparthandling {

constexpr int P = 756;
constexpr int kLayerBOn = 625;
constexpr int kLayerBType = 429;
constexpr int kLinkA = 276;
constexpr int kLinkB = 698;
constexpr int kThinA = 2058;
constexpr int kThinB = 2092;
constexpr std::uint32_t kKeepThinning = 0x4000u;

double stripStateX(int k) { return ProductMasterPane::kStripOffsetX + 245 + 33 * k + 5; }

struct Shown {
    Shown()
    {
        ok = s.open();
        if (!ok)
            return;
        s.driver->click(stripStateX(0), 55);
        s.idle(1);
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
        part = editor ? dynamic_cast<VexoEngine*>(s.master->getPartEngine(0)) : nullptr;
        custom = editor ? dynamic_cast<standinpanes::CustomPane*>(editor->customPane()) : nullptr;
        main = editor ? dynamic_cast<standinpanes::MainPage*>(editor->mainPage()) : nullptr;
        ok = editor && editor->isVisible() && part && custom && main;
    }
    void set(int partParameter, float value) { s.master->setParameterAndNotifyHooks(P + partParameter, 0, 0, value); }
    float get(int partParameter) { return s.master->getParameter(P + partParameter); }
    // The patch browser's page lies over the lower part of every page; the tests
    // click controls below it with the browser switch on its blank page.
    void uncover()
    {
        editor->browserSwitch()->showPage(PartEditor::kBlankSwitchPage, false);
        s.idle(1);
    }
    void render(int blocks)
    {
        static float channels[16][512];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
        for (int b = 0; b < blocks; ++b)
            s.host.processReplacing(nullptr, outputs, 512);
    }
    void click(kit::View* view, std::int32_t buttons = kit::kLButton)
    {
        const kit::Point at = producteditor::centreInWindow(view);
        s.driver->click(at.x, at.y, buttons);
    }

    PartEditorInstalled installed;
    standinpanes::Registered standIns;
    producteditor::Session s;
    PartEditor* editor = nullptr;
    VexoEngine* part = nullptr;
    standinpanes::CustomPane* custom = nullptr;
    standinpanes::MainPage* main = nullptr;
    bool ok = false;
};

TEST(ProductPartEditorHandling, ChoosingLayerBInTheLayerMenuShowsItsBrowserAndSwitchesItOn)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    shown.set(kLayerBOn, 0.0f);
    shown.set(kLayerBType, indexToParameterValue(1));
    // The layer menu sits in the sound-source browser of the layer on show.
    shown.editor->showPartPage(PartEditor::kLayerAPage);
    shown.editor->showLayerTab(0, LayerEditFace::kSoundSourceBrowserPage);
    shown.s.idle(1);
    PopupMenu* menu = shown.editor->layerMenu();
    ASSERT_TRUE(menu->isVisible());

    kit::ScriptedResponder responder;
    producteditor::ResponderScope scope(&responder);
    responder.queueMenuEntry(1);
    shown.click(menu);
    shown.s.idle(1);

    ASSERT_EQ(responder.requests().size(), 1u);
    const std::vector<std::string> entries = {"Layer A", "Layer B"};
    EXPECT_EQ(responder.requests()[0].entries, entries);
    EXPECT_EQ(shown.s.master->getParameter(1381), 1.0f);
    EXPECT_EQ(shown.editor->currentPartPage(), PartEditor::kLayerBPage);
    EXPECT_EQ(shown.editor->layerTab(1), LayerEditFace::kSoundSourceBrowserPage);
    EXPECT_EQ(parameterValueToIndex(shown.get(kLayerBType)), 10000);
}

TEST(ProductPartEditorHandling, TheLinkTogglesFollowTheRuleOrTheModifier)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    shown.editor->showPartPage(PartEditor::kLayerAPage);
    shown.editor->showLayerTab(0, LayerEditFace::kEditPage);
    shown.uncover();
    ToggleButton* linkB = shown.editor->linkToggle();
    ASSERT_TRUE(linkB->isVisible());

    // Only B on: turning it off leaves A off.
    shown.set(kLinkA, 0.0f);
    shown.set(kLinkB, 1.0f);
    shown.s.idle(1);
    ASSERT_EQ(linkB->getValue(), 1.0f);
    shown.click(linkB);
    shown.s.idle(1);
    EXPECT_EQ(shown.get(kLinkB), 0.0f);
    EXPECT_EQ(shown.get(kLinkA), 0.0f);
    // B on while A is off: A comes on too.
    shown.click(linkB);
    shown.s.idle(1);
    EXPECT_EQ(shown.get(kLinkB), 1.0f);
    EXPECT_EQ(shown.get(kLinkA), 1.0f);
    // B off while A is on: A goes off.
    shown.click(linkB);
    shown.s.idle(1);
    EXPECT_EQ(shown.get(kLinkA), 0.0f);

    // A switched on while B is off changes nothing more without a modifier; with
    // Shift, Command or Option held (the frame's mouse state) B takes A's state.
    // Layer A's toggle is not on the page, so its change comes as the control.
    const std::int32_t modifiers[] = {0, kit::kShift, kit::kCommand, kit::kAlt, kit::kControl};
    for (std::int32_t modifier : modifiers) {
        SCOPED_TRACE(modifier);
        shown.set(kLinkA, 0.0f);
        shown.set(kLinkB, 0.0f);
        shown.s.idle(1);
        shown.s.frame()->setCurrentButtons(kit::kLButton | modifier);
        HiddenControl linkA(P + kLinkA, 1.0f);
        shown.editor->valueChanged(nullptr, &linkA);
        shown.s.frame()->setCurrentButtons(0);
        shown.s.idle(1);
        EXPECT_EQ(shown.get(kLinkA), 1.0f);
        const bool copies = modifier == kit::kShift || modifier == kit::kCommand || modifier == kit::kAlt;
        EXPECT_EQ(shown.get(kLinkB), copies ? 1.0f : 0.0f);
    }
}

TEST(ProductPartEditorHandling, AModifierClickOnThePatchNameOpensTheRenameFieldAndAnEmptyNameKeepsTheOld)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    shown.part->setPatchNameOnly("Before");
    shown.editor->showPartPage(PartEditor::kCustomPage);
    shown.uncover();
    ToggleButton* name = shown.custom->toggle(3);
    ASSERT_TRUE(name->isVisible());

    for (std::int32_t modifier : {kit::kShift, kit::kCommand, kit::kAlt, kit::kControl}) {
        SCOPED_TRACE(modifier);
        shown.custom->opened.clear();
        shown.click(name, kit::kLButton | modifier);
        ASSERT_EQ(shown.custom->opened.size(), 1u);
        EXPECT_EQ(shown.custom->opened[0], "Before");
        EXPECT_EQ(shown.editor->currentPartPage(), PartEditor::kCustomPage);
    }

    // The field reports: an empty text keeps the name, another renames.
    shown.custom->typed = "";
    shown.editor->valueChanged(nullptr, shown.custom->renameField());
    SimpleString now;
    shown.part->getPatchNameOnly(now);
    EXPECT_STREQ(now.text(), "Before");
    shown.custom->typed = "After";
    shown.editor->valueChanged(nullptr, shown.custom->renameField());
    shown.part->getPatchNameOnly(now);
    EXPECT_STREQ(now.text(), "After");
    EXPECT_EQ(shown.custom->hidden, 2);

    // A plain click brings the patch browser instead.
    shown.custom->opened.clear();
    shown.click(name);
    EXPECT_TRUE(shown.custom->opened.empty());
    EXPECT_EQ(shown.editor->currentPartPage(), PartEditor::kBrowserPartPage);
}

TEST(ProductPartEditorHandling, TheThinningButtonsSwitchEachOtherAndBothLayersThinning)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    shown.editor->showPartPage(PartEditor::kCustomPage);
    shown.uncover();
    ToggleButton* t1 = shown.custom->toggle(0);
    ToggleButton* t2 = shown.custom->toggle(1);
    shown.set(kThinA, 0.0f);
    shown.set(kThinB, 0.0f);
    shown.part->addLoadFlags(kKeepThinning);

    // T1 on while T2 is off.
    shown.click(t1);
    shown.s.idle(1);
    EXPECT_EQ(t1->getValue(), 1.0f);
    EXPECT_EQ(t2->getValue(), 1.0f);
    EXPECT_EQ(shown.get(kThinA), 1.0f);
    EXPECT_EQ(shown.get(kThinB), 1.0f);
    EXPECT_EQ(shown.part->getLoadFlags() & kKeepThinning, 0u);

    // T2 off.
    shown.click(t2);
    shown.s.idle(1);
    EXPECT_EQ(t2->getValue(), 0.0f);
    EXPECT_EQ(t1->getValue(), 0.0f);
    EXPECT_EQ(shown.get(kThinA), 0.0f);
    EXPECT_EQ(shown.get(kThinB), 0.0f);
    EXPECT_EQ(shown.part->getLoadFlags() & kKeepThinning, kKeepThinning);
}

TEST(ProductPartEditorHandling, TheCustomNoticeReachesOnlyTheCustomPane)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    shown.custom->received.clear();
    shown.editor->setParameter(P + 4, 0.75f);
    ASSERT_EQ(shown.custom->received.size(), 1u);
    EXPECT_EQ(shown.custom->received[0].first, P + 4);
    EXPECT_EQ(shown.custom->received[0].second, 0.75f);
    EXPECT_EQ(shown.main->noticeControl()->getValue(), 0.0f);
    // Any other index reaches the editor's own controls.
    shown.editor->setParameter(P + 17, 1.0f);
    EXPECT_EQ(shown.main->glideToggle(0)->getValue(), 1.0f);
}

// A patch of layer A only, as another program would write it.
std::string writeVoicePatch()
{
    const std::string path = brastel::test::makeTempDir("parthandling") + "/Voice.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n" +
        synthesisPatch(1) + " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n ";
    EXPECT_TRUE(brastel::test::writeFileBytes(path, text));
    return path;
}

TEST(ProductPartEditorHandling, APatchWithoutALayerBSourceShowsEmptyAfterTheNextIdle)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    auto* infoB = dynamic_cast<LayerInfoFace*>(shown.editor->infoPane(1));
    ASSERT_NE(infoB, nullptr);
    infoB->showSourceName("stale");
    shown.main->names[1] = "stale";
    shown.main->pictured[1] = true;
    const std::string path = writeVoicePatch();
    ASSERT_EQ(shown.part->loadPatchFile(path.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(2);
    EXPECT_EQ(infoB->sourceName(), "(empty)");
    EXPECT_EQ(shown.main->names[1], "(empty)");
    EXPECT_FALSE(shown.main->pictured[1]);
    EXPECT_EQ(shown.editor->layerEditPane(1)->sourceNameSuffix(), "");
    // Without an index entry the labels keep their defaults.
    const char* labels[] = {"Channel 1", "---------", "---------", "---------"};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(infoB->sublayerLabel(k), labels[k - 1]);
}

TEST(ProductPartEditorHandling, APatchLoadDropsThePartsUndoStepsOrOnlyResumesAfterARestore)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    UndoManager* undo = shown.part->getUndoManager();
    ASSERT_NE(undo, nullptr);
    auto partSteps = [&] {
        int n = 0;
        for (int i = 0; i < undo->stepCount(); ++i)
            n += undo->getStep(i) && undo->getStep(i)->part == 0;
        return n;
    };
    const std::string path = writeVoicePatch();

    // An ordinary load (the mark set): this part's history goes.
    undo->recordStep("edit", shown.part, 0, -1, 1, 0);
    ASSERT_GT(partSteps(), 0);
    shown.part->patchLoadedMark = 1;
    ASSERT_EQ(shown.part->loadPatchFile(path.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(2);
    EXPECT_EQ(partSteps(), 0);
    EXPECT_EQ(shown.part->isModified(), 0);

    // A load that restores a step (the mark cleared, recording suspended): the
    // history stays and recording resumes.
    undo->recordStep("edit", shown.part, 0, -1, 1, 0);
    const int kept = partSteps();
    ASSERT_GT(kept, 0);
    undo->suspend(MasterPane::kStateUndoToken);
    shown.part->patchLoadedMark = 0;
    ASSERT_EQ(shown.part->loadPatchFile(path.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(2);
    EXPECT_EQ(partSteps(), kept);
    EXPECT_FALSE(undo->isSuspended());
    EXPECT_EQ(shown.part->patchLoadedMark, 1);
}

TEST(ProductPartEditorHandling, TheTuningIndicatorIsDarkOnlyForEqualTemperamentWithoutGlide)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    kit::Control* indicator = shown.main->tuningIndicator();
    shown.set(2526, indexToParameterValue(3));
    shown.set(17, 0.0f);
    shown.set(2520, 0.0f);
    struct Case {
        const char* path;
        float shown;
    };
    const Case cases[] = {{"/x/Settings Library/Presets/Tuning File/Equal Temperament.tun", 0.0f},
                          {"/x/Settings Library/Presets/Tuning File/Werckmeister.tun", 1.0f},
                          {"/x/Settings Library/Presets/Tuning File/Ab.tun", 1.0f},
                          {"", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        indicator->setValue(0.5f);
        shown.part->loadTuningFile(c.path, 1);
        shown.editor->setParameter(P + 2526, shown.get(2526));
        EXPECT_EQ(indicator->getValue(), c.shown);
    }
    // Glide on lights it whatever the file.
    shown.part->loadTuningFile(cases[0].path, 1);
    shown.set(17, 1.0f);
    shown.editor->setParameter(P + 2520, shown.get(2520));
    EXPECT_EQ(indicator->getValue(), 1.0f);
}

TEST(ProductPartEditorHandling, TheEffectsButtonFollowsTheRacksAndTheMetersShowAQuarterOfThePeaks)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    TriStateButton* button = shown.editor->effectsButton();
    // No effect: the button stays dark whatever 2507 holds, and a click changes nothing.
    shown.set(2507, 1.0f);
    shown.s.idle(2);
    ASSERT_FALSE(shown.editor->anyEffectActive());
    EXPECT_EQ(button->getValue(), 0.0f);
    shown.click(button);
    shown.s.idle(1);
    EXPECT_EQ(shown.get(2507), 1.0f);
    EXPECT_EQ(button->getValue(), 0.0f);

    // An effect in layer A's first slot, switched on.
    shown.set(205, indexToParameterValue(1));
    shown.set(206, 1.0f);
    shown.s.idle(2);
    ASSERT_TRUE(shown.editor->anyEffectActive());
    EXPECT_EQ(button->getValue(), 1.0f);
    // A click toggles 2507; the button dims.
    shown.click(button);
    shown.s.idle(2);
    EXPECT_EQ(shown.get(2507), 0.0f);
    EXPECT_FLOAT_EQ(button->getValue(), 0.3f);

    // The mix sliders' meters: a quarter of the layers' peaks since the last refresh.
    const std::string path = writeVoicePatch();
    ASSERT_EQ(shown.part->loadPatchFile(path.c_str(), "", shown.part->patchLoadFlags()), 0);
    shown.s.idle(1);
    // Played on part 0's channel without performance mode.
    shown.s.host.startPlaying(44100.0f, 512);
    shown.s.master->setParameterAndNotifyHooks(1 + InputMapper::kMapMode, 0, 0, 0.0f);
    shown.s.master->setParameterAndNotifyHooks(313, 0, 0, 0.0f);
    shown.render(10);
    shown.s.idle(1);
    shown.s.host.sendMidi(0x90, 57, 120);
    shown.render(8);
    const float peak = shown.part->layerMeter(0);
    ASSERT_GT(peak, 0.0f);
    // One refresh: the editor's idle body, run here directly. Through the host's idle
    // calls its timer decides, and a thread held up between the pair's two calls
    // would get a second body, which finds no new peak.
    shown.s.editor->idleUpdate();
    EXPECT_NEAR(shown.editor->mixSlider(0)->meter->getValue(), peak * 0.25f, 1e-6f);
    EXPECT_EQ(shown.part->layerMeter(0), 0.0f);
}

// The library of tests/gui/main/scripts/sublayer_library.py in the product's
// sound-source folder.
bool installSublayerLibrary()
{
    return productlibrary::installLibrary("tests/gui/main/scripts/sublayer_library.py", "", "Sublayers");
}

// Layer B takes the library's instrument through the editor's load.
bool loadIntoLayerB(Shown& shown, const char* instrument)
{
    return productlibrary::loadIntoLayer(shown.s, shown.editor, shown.part, 1, "Sublayers", instrument);
}

TEST(ProductPartEditorHandling, ALoadedSourceShowsItsSublayerLabelsAndTheCompressedMark)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    ASSERT_TRUE(installSublayerLibrary());
    // Layer B plays its sound source (the sample type), so the Main page names it.
    shown.set(kLayerBType, indexToParameterValue(10000));
    auto* infoB = dynamic_cast<LayerInfoFace*>(shown.editor->infoPane(1));
    ASSERT_NE(infoB, nullptr);

    ASSERT_TRUE(loadIntoLayerB(shown, "Duo"));
    EXPECT_EQ(infoB->sourceName(), "Duo");
    // Only the second label is named in the index entry.
    const char* named[] = {"Channel 1", "Room", "---------", "---------"};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(infoB->sublayerLabel(k), named[k - 1]) << k;
    EXPECT_EQ(infoB->sublayers(), std::vector<std::string>{"DI"});
    // Its first sample file is FLAC-coded.
    EXPECT_EQ(shown.editor->layerEditPane(1)->sourceNameSuffix(), " [c]");
    EXPECT_NE(infoB->sourcePath().find("Sublayers"), std::string::npos) << infoB->sourcePath();
    EXPECT_EQ(shown.main->names[1], "Duo");
    EXPECT_TRUE(shown.main->pictured[1]);

    ASSERT_TRUE(loadIntoLayerB(shown, "Plain"));
    EXPECT_EQ(infoB->sourceName(), "Plain");
    const char* plain[] = {"Channel 1", "---------", "---------", "---------"};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(infoB->sublayerLabel(k), plain[k - 1]) << k;
    EXPECT_EQ(shown.editor->layerEditPane(1)->sourceNameSuffix(), "");
    EXPECT_EQ(shown.main->names[1], "Plain");

    // The Main page's information button of layer B shows its source's page there
    // and layer A's pane on its settings.
    auto* infoA = dynamic_cast<LayerInfoFace*>(shown.editor->infoPane(0));
    ASSERT_NE(infoA, nullptr);
    infoA->showInfoPage(1);
    infoB->showSourceName("stale");
    shown.editor->valueChanged(nullptr, shown.main->layerInfoButton(1));
    EXPECT_EQ(infoB->infoPage(), 1);
    EXPECT_EQ(infoA->infoPage(), 0);
    EXPECT_EQ(infoB->sourceName(), "Plain");
    // The pane's item information is the loaded source's, from the instrument index.
    auto* paneB = dynamic_cast<PatchInfoPane*>(shown.editor->infoPane(1));
    ASSERT_NE(paneB, nullptr);
    ASSERT_NE(paneB->infoPane(), nullptr);
    SimpleString title;
    paneB->infoPane()->title()->getText(title);
    EXPECT_STREQ(title.text(), "Plain");
    EXPECT_STREQ(paneB->infoPane()->shownItem().library.text(), "Sublayers");

    // Back to "Duo": the pane follows the load, with the library the index names.
    ASSERT_TRUE(loadIntoLayerB(shown, "Duo"));
    shown.editor->valueChanged(nullptr, shown.main->layerInfoButton(1));
    paneB->infoPane()->title()->getText(title);
    EXPECT_STREQ(title.text(), "Duo");
    EXPECT_NE(std::string(paneB->infoPane()->tagLinesText().text()).find("LIBRARY: Sublayers"), std::string::npos)
        << paneB->infoPane()->tagLinesText().text();
}

int routedTarget(VexoEngine* part, int routings) { return productroutings::routeFreeTarget(part, routings); }

int routingsOf(VexoEngine* part, int p)
{
    int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
    return part->describeTargetModulation(p, kind, sourceFirst, rowFirst, 0, count, nullptr) ? count : 0;
}

TEST(ProductPartEditorHandling, RemovingRoutingsAsksOnlyWhenThereAreSeveral)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    kit::connectPlatformPanels();
    kit::ScriptedResponder responder;
    producteditor::ResponderScope scope(&responder);

    const int one = routedTarget(shown.part, 1);
    ASSERT_GE(one, 0);
    shown.editor->removeModRoutingsOfParameter(one);
    EXPECT_TRUE(responder.requests().empty());
    EXPECT_EQ(routingsOf(shown.part, one), 0);

    const int two = routedTarget(shown.part, 2);
    ASSERT_GE(two, 0);
    ASSERT_EQ(routingsOf(shown.part, two), 2);
    responder.queueButton(1);
    shown.editor->removeModRoutingsOfParameter(two);
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].title, "Caution");
    EXPECT_EQ(responder.requests()[0].message, "Remove all mod routings for this parameter?");
    EXPECT_EQ(routingsOf(shown.part, two), 2);
    responder.queueButton(0);
    shown.editor->removeModRoutingsOfParameter(two);
    EXPECT_EQ(responder.requests().size(), 2u);
    EXPECT_EQ(routingsOf(shown.part, two), 0);
}

TEST(ProductPartEditorHandling, TheFirstRefreshMarksTheRoutedParametersOnce)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    // Part 1's editor refreshes first when it is shown; its part routes to a
    // parameter before that, which a control of the Main page shows.
    auto* partOne = dynamic_cast<VexoEngine*>(shown.s.master->getPartEngine(1));
    ASSERT_NE(partOne, nullptr);
    const int target = routedTarget(partOne, 1);
    ASSERT_GE(target, 0);
    // The modulation table takes the row's source and target as the part applies
    // them (a part that plays nothing does not render).
    int kind = 0, sourceFirst = 0, rowFirst = 0, count = 0;
    ASSERT_EQ(partOne->describeTargetModulation(target, kind, sourceFirst, rowFirst, 0, count, nullptr), 1);
    for (int place = 0; place < 2; ++place)
        partOne->applyParameterChange(rowFirst + place, partOne->getParameter(rowFirst + place));
    // The click builds and shows the editor; its refreshes run from the idle calls.
    shown.s.driver->click(stripStateX(1), 55);
    auto* one = dynamic_cast<PartEditor*>(shown.s.window()->getPartPane(1));
    ASSERT_NE(one, nullptr);
    ASSERT_FALSE(one->firstRefreshDone());
    auto* main = dynamic_cast<standinpanes::MainPage*>(one->mainPage());
    ASSERT_NE(main, nullptr);
    auto* shownTarget = new ToggleButton(300, 500, main, 3730 + target, BitmapCache::getBitmap(6344));
    main->addControl(shownTarget);
    one->rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    shownTarget->highlight = 0;

    shown.s.idle(1);
    ASSERT_TRUE(one->firstRefreshDone());
    EXPECT_EQ(shownTarget->highlight, 1);
    // Later refreshes announce nothing again.
    shownTarget->highlight = 0;
    one->refresh(0, 0);
    shown.s.idle(2);
    EXPECT_EQ(shownTarget->highlight, 0);
}

} // namespace productparthandling
