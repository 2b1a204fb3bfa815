// The layer's source pane and its MAIN, FM and RING pages in the product's own editor:
// the plug-in started by the test host through its entry point, the editor opened
// headless and driven by injected clicks and drags at the controls' window positions,
// the results read back from the master's parameters and undo ring.
#include "ArchivePacking.h"
#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "LayerSourcePane.h"
#include "MenuSelectors.h"
#include "OscillatorPages.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "ProductLayerSupport.h"
#include "ProductSoundSupport.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "StyledLabels.h"
#include "WaveformPane.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace productoscpages {

using productlayer::clickOnLayerPage;
using productlayer::kX;
using productlayer::layerPane;
using productlayer::showLayerA;
using productlayer::uncoverLayerPage;

constexpr std::int32_t kP = 756;
constexpr std::int32_t kB = kP + 7;  // layer A's first parameter
constexpr int kSample = 10000;

int stepOf(producteditor::Session& s, std::int32_t index) { return parameterValueToIndex(s.master->getParameter(index)); }

// Part 0 on its layer A page, with the patch the python3 writer made loaded.
struct Shown {
    explicit Shown(const char* patch = "plain:sample:0.0:0")
    {
        ok = s.open();
        if (!ok)
            return;
        part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        const std::string folder = brastel::test::makeTempDir("oscpages");
        const std::string write = "python3 '" +
                                  brastel::test::sourcePath("tests/gui/editor/scripts/layer_multiplier_patches.py") +
                                  "' '" + folder + "' " + patch;
        ok = part && brastel::test::runCommand(write) == 0;
        const std::string name = std::string(patch).substr(0, std::string(patch).find(':'));
        ok = ok && part->loadPatchFile((folder + "/" + name + ".prt_brs").c_str(), "", part->patchLoadFlags()) == 0;
        s.idle(3);
        editor = ok ? showLayerA(s, 0) : nullptr;
        pane = layerPane(editor, 0);
        source = pane ? dynamic_cast<LayerSourcePane*>(pane->sourcePane()) : nullptr;
        ok = ok && source;
        if (ok)
            uncoverLayerPage(s, editor);
    }
    UndoManager* undo() const { return part->getUndoManager(); }
    // A click on one segment of a strip switch, at its window position.
    void clickSegment(StripSwitch* strip, int index)
    {
        uncoverLayerPage(s, editor);
        const kit::Rect r = strip->getViewSize();
        const double w = r.width() / strip->getStateCount();
        const kit::Point p = strip->localToFrame(kit::Point(r.left + w * index + w / 2, (r.top + r.bottom) / 2));
        s.driver->click(p.x, p.y);
        s.idle(1);
    }
    // The synth page of a section on show: the Edit page's synth area opens MAIN, the
    // source pane's section areas the others.
    template <class Page> Page* showSynthPage(int section)
    {
        if (pane->getCurrentPage() != LayerEditPane::kEdit)
            clickOnLayerPage(s, editor, pane->backArea(LayerSubPage::kMain));
        clickOnLayerPage(s, editor,
                         section == LayerSubPage::kMain ? pane->area(LayerEditPane::kA4) : source->sectionArea(section));
        return dynamic_cast<Page*>(pane->sectionPage(section));
    }

    // Drags a slider's handle to the end of its track it is farther from.
    void dragAcross(HorizSlider* slider)
    {
        uncoverLayerPage(s, editor);
        const kit::Rect r = slider->getViewSize();
        const double y = (r.top + r.bottom) / 2;
        const double handle = r.left + slider->handleLeft() + 4;
        const double end = slider->getValue() >= 0.5f ? r.left : r.right;
        const kit::Point from = slider->localToFrame(kit::Point(handle, y));
        const kit::Point to = slider->localToFrame(kit::Point(end, y));
        s.driver->drag(from.x, from.y, to.x, to.y, 8);
        s.idle(1);
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    bool ok = false;
    VexoEngine* part = nullptr;
    PartEditor* editor = nullptr;
    LayerEditPane* pane = nullptr;
    LayerSourcePane* source = nullptr;
};

TEST(ProductOscillatorPages, TheSampleSynthSwitchTurnsASamplePatchToWaveformZeroWithOneUndoStep)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    ASSERT_EQ(stepOf(shown.s, kB), kSample);
    ASSERT_EQ(shown.source->shownKind(), 0);
    ASSERT_EQ(shown.source->kindSwitch()->getIndex(), 0);
    const int steps = shown.undo()->stepCount();

    shown.clickSegment(shown.source->kindSwitch(), 1);
    EXPECT_EQ(stepOf(shown.s, kB), 0);
    EXPECT_EQ(shown.undo()->stepCount(), steps + 1);
    EXPECT_STREQ(shown.undo()->getStep(shown.undo()->stepCount() - 1)->label.text(), LayerSourcePane::kUndoLabel);
    // The engine's echo switched the view, the switch and the MAIN page.
    EXPECT_EQ(shown.source->shownKind(), 1);
    EXPECT_EQ(shown.source->kindSwitch()->getIndex(), 1);
    auto* main = dynamic_cast<MainOscPage*>(shown.pane->sectionPage(LayerSubPage::kMain));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->shownKind(), 1);
}

TEST(ProductOscillatorPages, SynthToSampleToSynthRestoresTheWaveformSetBefore)
{
    Shown shown("triangle:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    // The patch plays a sine (step 1); the musician picks the triangle (step 3) elsewhere.
    ASSERT_EQ(stepOf(shown.s, kB), 1);
    shown.s.master->setParameterAndNotifyHooks(kB, 0, 0, indexToParameterValue(3));
    shown.s.idle(2);
    ASSERT_EQ(shown.source->shownKind(), 1);

    shown.clickSegment(shown.source->kindSwitch(), 0);
    EXPECT_EQ(stepOf(shown.s, kB), kSample);
    EXPECT_EQ(shown.source->shownKind(), 0);
    EXPECT_EQ(shown.source->rememberedSynthType(), 3);
    shown.clickSegment(shown.source->kindSwitch(), 1);
    EXPECT_EQ(stepOf(shown.s, kB), 3);
    EXPECT_EQ(shown.source->shownKind(), 1);
}

TEST(ProductOscillatorPages, TheModeAlreadyInForceSendsNothingButRecordsOneStep)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const int steps = shown.undo()->stepCount();
    shown.clickSegment(shown.source->kindSwitch(), 0);
    EXPECT_EQ(stepOf(shown.s, kB), kSample);
    EXPECT_EQ(shown.undo()->stepCount(), steps + 1);
    EXPECT_EQ(shown.source->shownKind(), 0);
    EXPECT_EQ(shown.source->kindSwitch()->getIndex(), 0);
}

TEST(ProductOscillatorPages, TheMainPagesSwitchSendsTheTypeAndRemembersTheSynthWaveform)
{
    Shown shown("main:sample:0.0:0");
    ASSERT_TRUE(shown.ok);
    auto* main = shown.showSynthPage<MainOscPage>(LayerSubPage::kMain);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->shownKind(), 0);
    EXPECT_EQ(main->getBackground(), getBitmap(oscpages::kMainSourceBackground));
    // No synth type seen yet: the synth position sends waveform 0.
    shown.clickSegment(main->kindSwitch(), 1);
    EXPECT_EQ(stepOf(shown.s, kB), 0);
    EXPECT_EQ(main->shownKind(), 1);
    EXPECT_EQ(main->getBackground(), getBitmap(oscpages::kMainSourceBackground + 1));
    // The source pane on the Edit page follows the same type.
    EXPECT_EQ(shown.source->shownKind(), 1);

    shown.s.master->setParameterAndNotifyHooks(kB, 0, 0, indexToParameterValue(3));
    shown.s.idle(2);
    shown.clickSegment(main->kindSwitch(), 0);
    EXPECT_EQ(stepOf(shown.s, kB), kSample);
    EXPECT_EQ(main->lastSynthType(), 3);
    EXPECT_EQ(main->shownKind(), 0);
    shown.clickSegment(main->kindSwitch(), 1);
    EXPECT_EQ(stepOf(shown.s, kB), 3);
    EXPECT_EQ(main->shownKind(), 1);
}

TEST(ProductOscillatorPages, EachWaveformPaneListensToItsTagsAndHarmonicsSitsInTheFourthPlace)
{
    Shown shown("tags:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    auto* main = dynamic_cast<MainOscPage*>(shown.pane->sectionPage(LayerSubPage::kMain));
    auto* fm = dynamic_cast<FmOscPage*>(shown.pane->sectionPage(LayerSubPage::kFm));
    auto* ring = dynamic_cast<RingOscPage*>(shown.pane->sectionPage(LayerSubPage::kRing));
    ASSERT_TRUE(main && fm && ring);
    const struct {
        WaveformPane* pane;
        std::int32_t waveform;
        std::int32_t shapes[3];
    } cases[] = {{shown.source->waveform(), 0, {14, 15, 18}},
                 {main->waveform(), 0, {14, 15, 18}},
                 {fm->waveform(), 81, {83, 84, 85}},
                 {ring->waveform(), 93, {87, 88, 89}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waveform);
        EXPECT_EQ(c.pane->selector()->getTag(), kB + c.waveform);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.pane->tagHolder(k)->getTag(), kB + c.shapes[k]);
    }
    // The section row from the FM button's place: HARM in the hidden UNISON place.
    const double x = shown.source->sectionButton(LayerSubPage::kFm)->getViewSize().left - 345;
    EXPECT_EQ(shown.source->sectionButton(LayerSubPage::kHarmonics)->getViewSize().left, x + 528);
    EXPECT_EQ(shown.source->sectionArea(LayerSubPage::kHarmonics)->getViewSize().left, x + 526);
    EXPECT_EQ(shown.source->sectionLamp(LayerSubPage::kHarmonics)->getViewSize().left, x + 508);
    EXPECT_TRUE(GOPane::isShownInFrame(shown.source->sectionLamp(LayerSubPage::kHarmonics)));
    EXPECT_EQ(shown.source->sectionLamp(LayerSubPage::kUnison)->getParentView(), nullptr);
    // Its area opens the HARM synth page.
    clickOnLayerPage(shown.s, shown.editor, shown.source->sectionArea(LayerSubPage::kHarmonics));
    EXPECT_EQ(shown.pane->synthPages()->getCurrentPage(), LayerEditPane::kHarmonicsPage);
}

TEST(ProductOscillatorPages, TheRingPagesFrequencySliderMovesAMmodintNotModint)
{
    Shown shown("ring:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    auto* ring = shown.showSynthPage<RingOscPage>(LayerSubPage::kRing);
    ASSERT_NE(ring, nullptr);
    ASSERT_STREQ(shown.pane->shownSynthPage(), "RING");
    const float modint = shown.s.master->getParameter(kB + 16);
    const float before = shown.s.master->getParameter(kB + 90);
    auto* slider = static_cast<HorizSlider*>(ring->control(FmOscPage::kFrequency));
    ASSERT_EQ(slider->getTag(), kB + 90);
    shown.dragAcross(slider);
    EXPECT_NE(shown.s.master->getParameter(kB + 90), before);
    EXPECT_EQ(shown.s.master->getParameter(kB + 16), modint);
}

TEST(ProductOscillatorPages, TheFmScaleStoresZeroOrStepTwoAndShowsStepOneAsTheSecondPosition)
{
    Shown shown("fm:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    auto* fm = shown.showSynthPage<FmOscPage>(LayerSubPage::kFm);
    ASSERT_NE(fm, nullptr);
    ASSERT_STREQ(shown.pane->shownSynthPage(), "FM");
    auto* scale = static_cast<StripSwitch*>(fm->control(FmOscPage::kScale));
    ASSERT_EQ(scale->getTag(), kB + 82);

    shown.clickSegment(scale, 1);
    EXPECT_EQ(stepOf(shown.s, kB + 82), FmOscPage::kScaleStep);
    EXPECT_EQ(scale->getIndex(), 1);
    shown.clickSegment(scale, 0);
    EXPECT_EQ(shown.s.master->getParameter(kB + 82), 0.0f);
    EXPECT_EQ(scale->getIndex(), 0);
    // Step 1, set elsewhere, shows the second position too.
    shown.s.master->setParameterAndNotifyHooks(kB + 82, 0, 0, indexToParameterValue(1));
    shown.s.idle(2);
    EXPECT_EQ(scale->getIndex(), 1);
}

TEST(ProductOscillatorPages, TheBigSynthSliderMovesHardSyncWithTheSwitchOnAndTuneWithItOff)
{
    Shown shown("main:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    auto* main = shown.showSynthPage<MainOscPage>(LayerSubPage::kMain);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->shownKind(), 1);
    const struct {
        bool on;
        std::int32_t moved;
        std::int32_t kept;
    } cases[] = {{true, MainOscPage::kSyncOffset, MainOscPage::kTuneOffset},
                 {false, MainOscPage::kTuneOffset, MainOscPage::kSyncOffset}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        if ((shown.s.master->getParameter(kB + MainOscPage::kPitchOrSyncOffset) > 0.5f) != c.on)
            clickOnLayerPage(shown.s, shown.editor, main->pitchOrSyncSwitch());
        ASSERT_EQ(shown.s.master->getParameter(kB + MainOscPage::kPitchOrSyncOffset) > 0.5f, c.on);
        HorizSlider* slider = main->pitchOrSyncSlider();
        ASSERT_EQ(slider->getTag(), kB + c.moved);
        // It shows the parameter it moves.
        EXPECT_EQ(slider->getValue(), shown.s.master->getParameter(kB + c.moved));
        const float moved = shown.s.master->getParameter(kB + c.moved);
        const float kept = shown.s.master->getParameter(kB + c.kept);
        shown.dragAcross(slider);
        EXPECT_NE(shown.s.master->getParameter(kB + c.moved), moved);
        EXPECT_EQ(shown.s.master->getParameter(kB + c.kept), kept);
    }
}

TEST(ProductOscillatorPages, AnFmShapeChangeRedrawsTheFmPictureAtTheNextTick)
{
    Shown shown("fm:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    auto* fm = shown.showSynthPage<FmOscPage>(LayerSubPage::kFm);
    ASSERT_NE(fm, nullptr);
    shown.s.idle(2);
    const std::vector<float> before = fm->waveform()->selector()->samples;
    const int n = int(before.size());
    std::vector<float> expected(before.size());
    shown.part->renderWaveformPreview(1, 0, n, expected.data(), WaveformPane::kFm);
    ASSERT_EQ(before, expected);

    shown.s.master->setParameterAndNotifyHooks(kB + 83, 0, 0, 0.8f);
    shown.s.idle(1);
    const std::vector<float> after = fm->waveform()->selector()->samples;
    shown.part->renderWaveformPreview(1, 0, n, expected.data(), WaveformPane::kFm);
    EXPECT_EQ(after, expected);
    EXPECT_NE(after, before);
    // The main oscillator's picture is another one.
    std::vector<float> main(before.size());
    shown.part->renderWaveformPreview(1, 0, n, main.data(), WaveformPane::kMain);
    EXPECT_NE(after, main);
}

// The period of the points the engine drew and the place where they first rise
// through zero, from the points' upward zero crossings (linearly interpolated).
std::pair<double, double> risingCrossings(const std::vector<float>& points)
{
    std::vector<double> crossings;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i - 1] < 0.0f && points[i] >= 0.0f)
            crossings.push_back(double(i - 1) + points[i - 1] / double(points[i - 1] - points[i]));
    if (crossings.size() < 2)
        return {0.0, 0.0};
    return {(crossings.back() - crossings.front()) / double(crossings.size() - 1), crossings.front()};
}

// The window's picture of a waveform selector checked by the python3 reader of the PNG
// against a sine of the period the engine drew, at its crests, troughs and crossings.
void expectSineOutline(Shown& shown, WaveformPane* pane, const WaveformPaneLook& look, const char* stem)
{
    const std::string png = brastel::test::makeTempDir(stem) + "/window.png";
    ASSERT_TRUE(shown.s.driver->renderToPng(png));
    WaveformBundleSelector* selector = pane->selector();
    const auto [period, start] = risingCrossings(selector->samples);
    ASSERT_GT(period, 2.0);
    const kit::Rect r = selector->getViewSize();
    const kit::Point corner = selector->localToFrame(kit::Point(r.left, r.top));
    std::ostringstream command;
    command << "python3 '" << brastel::test::sourcePath("tests/gui/editor/scripts/check_waveform_outline.py") << "' '"
            << png << "' " << corner.x << " " << corner.y << " " << look.height << " " << look.curveFraction << " "
            << look.gain << " " << look.margin << " " << look.pointCount << " " << period << " " << start;
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(command.str(), &out), 0) << out;
}

TEST(ProductOscillatorPages, TheRenderedOutlinesOfASineLieOnTheSineAtChosenColumns)
{
    Shown shown("sine:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    ASSERT_EQ(stepOf(shown.s, kB), 1);
    // The source pane's synth view on the Edit page.
    shown.s.idle(2);
    uncoverLayerPage(shown.s, shown.editor);
    ASSERT_EQ(shown.source->shownKind(), 1);
    // Listed once on screen, the menu names the waveform.
    EXPECT_STREQ(shown.source->waveform()->menu()->getFixedLabel(), "Sine");
    const WaveformPaneLook source = LayerSourcePane::waveformLook();
    // The part editor's information pane lies over the middle of the layer page in this
    // window's layout: out of the way, so that the picture shows the curve.
    for (int layer : {0, 1})
        GOPane::setViewVisible(shown.editor->infoPane(layer), false);
    expectSineOutline(shown, shown.source->waveform(), source, "sourceoutline");

    auto* main = shown.showSynthPage<MainOscPage>(LayerSubPage::kMain);
    ASSERT_NE(main, nullptr);
    shown.s.idle(2);
    uncoverLayerPage(shown.s, shown.editor);
    WaveformPaneLook look;
    look.height = 139;
    expectSineOutline(shown, main->waveform(), look, "mainoutline");
}

// The levels of harmonics 2 to 4 of key 57 played on part 0, in dB against the
// fundamental, as numpy measures them.
std::vector<double> harmonicLevels(Shown& shown, const char* stem)
{
    const std::vector<float> render = productsound::playKey(shown.s, 0, 57, 1.0f, 4, 0.5f);
    const std::string path = brastel::test::makeTempDir(stem) + "/note.f32";
    brastel::test::writeFileBytes(path, std::string(reinterpret_cast<const char*>(render.data()),
                                                    render.size() * sizeof(float)));
    std::string out;
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tests/gui/editor/scripts/harmonic_levels.py") + "' '" +
                                path + "' 44100 " + std::to_string(productsound::kFrames) + " 4";
    EXPECT_EQ(brastel::test::runCommand(command, &out), 0) << out;
    std::istringstream lines(out);
    std::vector<double> levels;
    for (double level; lines >> level;)
        levels.push_back(level);
    return levels;
}

TEST(ProductOscillatorPages, AWaveformChosenOnTheMainPageChangesWhatTheLayerPlays)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    Shown shown;
    ASSERT_TRUE(shown.ok);
    // Part 0 plays the bundle's built-in synth patch, written by the product, with its
    // layer A alone and without hard sync, so that the oscillator's own shape sounds.
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    ASSERT_EQ(shown.part->loadPatchFile(patch.c_str(), "", shown.part->patchLoadFlags()), 0) << patch;
    shown.s.idle(2);
    shown.s.master->setParameterAndNotifyHooks(kB + MainOscPage::kSyncOffset, 0, 0, 0.0f);
    shown.s.master->setParameterAndNotifyHooks(kB + 422 + LayerEditPane::kLayerOnOffset, 0, 0, 0.0f);
    shown.s.host.startPlaying(44100.0f, productsound::kFrames);
    auto* main = shown.showSynthPage<MainOscPage>(LayerSubPage::kMain);
    ASSERT_NE(main, nullptr);
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    struct Case {
        int entry;
        int type;
        const char* name;
    };
    std::vector<std::vector<double>> levels;
    for (const Case& c : {Case{1, 0, "SawSquare Bright"}, Case{3, 1, "Sine"}}) {
        SCOPED_TRACE(c.name);
        user.queueMenuEntry(c.entry);
        clickOnLayerPage(shown.s, shown.editor, main->waveform()->menu());
        ASSERT_EQ(user.pendingAnswers(), 0u);
        ASSERT_EQ(stepOf(shown.s, kB), c.type);
        shown.s.idle(1);
        // The menu names the waveform chosen.
        EXPECT_STREQ(main->waveform()->menu()->getFixedLabel(), c.name);
        levels.push_back(harmonicLevels(shown, c.name));
        ASSERT_EQ(levels.back().size(), 3u);
    }
    // The saw-square carries its second and third harmonics; the sine hardly any.
    EXPECT_GT(levels[0][0], -20.0);
    EXPECT_GT(levels[0][1], -20.0);
    EXPECT_LT(levels[1][0], -40.0);
    EXPECT_LT(levels[1][1], -40.0);
}

TEST(ProductOscillatorPages, ASoxBundlePackedIntoAnArchiveLoadsFromTheSourcePaneWithOneStepAndShowsItsSine)
{
    ASSERT_TRUE(brastel::test::haveTool("sox"));
    Shown shown("bundle:synth:0.0:0");
    ASSERT_TRUE(shown.ok);
    // Single-cycle waves from sox, 64 frames of 4096 samples each, made into bundle
    // members by python3's wave reader and packed by the product's packer.
    SimpleString archives;
    shown.part->getBundleArchiveFolder(archives);
    const std::string bundle = std::string(archives.text()) + "/Sox Shapes";
    const std::string wavs = brastel::test::makeTempDir("soxshapes");
    std::string members;
    for (const char* shape : {"sine", "square", "sawtooth"}) {
        const std::string wav = wavs + "/" + shape + ".wav";
        ASSERT_EQ(brastel::test::runCommand("sox -r 44100 -n -b 16 -c 1 '" + wav + "' synth 262144s " + shape +
                                            " 10.7666015625 vol 0.5"),
                  0);
        members += " '" + wav + "'";
    }
    ASSERT_EQ(brastel::test::runCommand("python3 '" +
                                        brastel::test::sourcePath("tests/gui/main/scripts/waveform_bundle_from_wavs.py") +
                                        "' bundle '" + bundle + "'" + members),
              0);
    SimpleString messages;
    ASSERT_EQ(packFolder(bundle.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 0),
              0)
        << messages.text();
    ASSERT_EQ(brastel::test::runCommand("rm -r '" + bundle + "'"), 0);
    ASSERT_EQ(brastel::test::runCommand("test -f '" + bundle + ".db'"), 0);

    // The synth view's next arrow, in the sample view's next-button place, steps from
    // the built-in sine to the first archive waveform.
    shown.s.idle(2);
    ASSERT_EQ(shown.source->shownKind(), 1);
    GOPane::setViewVisible(shown.editor->infoPane(0), false);
    GOPane::setViewVisible(shown.editor->infoPane(1), false);
    auto* arrows = dynamic_cast<StepperButtons*>(shown.source->waveform()->selector()->getStepper());
    ASSERT_NE(arrows, nullptr);
    const int steps = shown.undo()->stepCount();
    clickOnLayerPage(shown.s, shown.editor, arrows->lowerButton());
    shown.s.idle(2);
    EXPECT_EQ(stepOf(shown.s, kB), 8000);
    EXPECT_EQ(shown.undo()->stepCount(), steps + 1);
    EXPECT_STREQ(shown.undo()->getStep(shown.undo()->stepCount() - 1)->label.text(), WaveformPane::kUndoLabel);
    SimpleString loaded;
    ASSERT_EQ(shown.part->getWaveformName(0, 0, loaded, -1), 1);
    EXPECT_EQ(std::string(loaded.text()).find("~BundleArchives/Sox Shapes/"), 0u) << loaded.text();
    // The menu names the bundle.
    EXPECT_STREQ(shown.source->waveform()->menu()->getFixedLabel(), "Sox Shapes");

    // The picture is the sox sine.
    uncoverLayerPage(shown.s, shown.editor);
    const WaveformPaneLook source = LayerSourcePane::waveformLook();
    expectSineOutline(shown, shown.source->waveform(), source, "bundleoutline");
}

} // namespace productoscpages
