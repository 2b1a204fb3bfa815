// The mixer on the product's own plug-in, its editor opened headless: the multi
// page's "Mixer" sub-page holds one strip per part over the master's mixer block
// (tag base 86). A click on part 2's mute sets master parameter 181, and a note
// on part 2's channel rendered through the host is then silent where it sounded
// before (numpy measures both renders); part 3's level set in the engine from
// outside the window moves strip 3's slider at the next idle tick; the meters
// follow the parts' peaks through the window's idle cycle.
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "MixerPane.h"
#include "MuteSoloButtons.h"
#include "PartEditorInterface.h"
#include "StyledLabels.h"
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"
#include "TestSupport.h"

#include "BitmapButtons.h"
#include "HorizSlider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace productmixertest {

constexpr int kFrames = 512;
constexpr float kRate = 44100.0f;

bool installFactoryData() { return brastel::test::installFactoryDataOf(BRASTEL_MODULE); }

ProductMasterPane* productWindow(producteditor::Session& s) { return dynamic_cast<ProductMasterPane*>(s.window()); }

MixerPane* showMixer(producteditor::Session& s)
{
    ProductMasterPane* window = productWindow(s);
    if (!window)
        return nullptr;
    window->showMainPage(ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kMixerSubPage);
    s.idle(1);
    return window->mixerPane();
}

void clickView(producteditor::Session& s, kit::View* view)
{
    const kit::Rect r = view->frameRect();
    const kit::Point at = s.frame()->frameToWindow(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->click(at.x, at.y);
}

// Key 60 on MIDI channel `channel` (0-based) held for half a second and let go;
// the first output pair, both channels one after the other.
std::vector<float> playKey(producteditor::Session& s, int channel)
{
    return productsound::playKey(s, channel, 60, 0.5f, 8, 2.0f);
}

// The RMS level of each render, as numpy measures it.
std::vector<double> numpyLevels(const std::vector<std::vector<float>>& renders)
{
    return productsound::numpyLevels(renders, "mixer");
}

TEST(ProductMixer, PartTwosMuteClickedOnTheMixerSilencesItsNoteRenderedThroughTheHost)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(installFactoryData());
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    MixerPane* mixer = showMixer(s);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->tagBase(), 86);
    ASSERT_EQ(mixer->stripCount(), 8);
    EXPECT_EQ(productWindow(s)->multiSubPage(), ProductMasterPane::kMixerSubPage);
    EXPECT_TRUE(mixer->getParentView() != nullptr) << "the mixer is on the shown sub-page";

    // Part 2 plays the bundle's built-in synth patch, written by the product.
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    MasterPart* part = s.master->part(1);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()), 0) << patch;
    s.idle(2);

    s.host.startPlaying(kRate, kFrames);
    // The patch's sound loads in the background: keys are played until part 2 answers.
    brastel::test::eventually(
        [&] {
            double energy = 0;
            for (float x : playKey(s, 1))
                energy += double(x) * x;
            return energy > 0;
        },
        [&] { s.idle(5); });
    // Part 2 listens on channel 2; part 1's key on channel 1 is the reference that the
    // mute leaves alone.
    const std::vector<float> before = playKey(s, 1);
    const std::vector<float> otherBefore = playKey(s, 0);

    ToggleButton* mute = mixer->muteSolo()->getMuteButton(1);
    ASSERT_NE(mute, nullptr);
    // Where the window shows it: 115 and 114 + 59 from the pane's corner at the
    // window's part area, below the top strip.
    EXPECT_EQ(mute->frameRect().left, ProductMasterPane::kStripOffsetX + 115);
    EXPECT_EQ(mute->frameRect().top, 80 + 114 + 59);
    EXPECT_EQ(mute->getTag(), 181);
    EXPECT_EQ(s.master->getParameter(181), 0.0f);
    clickView(s, mute);
    s.idle(1);
    EXPECT_EQ(s.master->getParameter(181), 1.0f);
    EXPECT_EQ(mute->getValue(), 1.0f);
    for (int i = 0; i < 8; ++i)
        if (i != 1)
            EXPECT_EQ(s.master->getParameter(180 + i), 0.0f) << i;

    const std::vector<float> after = playKey(s, 1);
    const std::vector<float> otherAfter = playKey(s, 0);
    const std::vector<double> levels = numpyLevels({before, after, otherBefore, otherAfter});
    ASSERT_EQ(levels.size(), 4u);
    std::printf("RMS of part 2's key: %.6g before the mute, %.6g after; part 1's: %.6g, %.6g\n", levels[0], levels[1],
                levels[2], levels[3]);
    EXPECT_GT(levels[0], 1e-3) << "part 2's key sounds before the mute";
    EXPECT_LT(levels[1], 1e-6) << "and is silent after it";
    EXPECT_GT(levels[2], 1e-3);
    EXPECT_NEAR(levels[3], levels[2], 0.05 * levels[2]) << "part 1 is not muted";
}

TEST(ProductMixer, PartThreesLevelSetInTheEngineMovesStripThreeAtTheNextTick)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    MixerPane* mixer = showMixer(s);
    ASSERT_NE(mixer, nullptr);
    LabelledHorizSlider* level = mixer->levelSlider(2);
    ASSERT_EQ(level->getTag(), 114);
    EXPECT_FLOAT_EQ(level->getValue(), s.master->getParameter(114));

    // The slider's row on the window's surface.
    const kit::Rect r = level->slider->frameRect();
    auto row = [&] {
        std::string out;
        const double y = (r.top + r.bottom) / 2;
        for (double x = r.left; x < r.right; x += 1) {
            const kit::Point at = s.frame()->frameToWindow(kit::Point(x, y));
            const kit::Color c = s.driver->pixelAt(int(at.x), int(at.y));
            out += std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ";";
        }
        return out;
    };
    s.master->setParameterAndNotifyHooks(114, 0, 0, 0.1f);
    s.idle(1);
    EXPECT_FLOAT_EQ(level->getValue(), 0.1f);
    const std::string low = row();
    s.master->setParameterAndNotifyHooks(114, 0, 0, 0.9f);
    s.idle(1);
    EXPECT_FLOAT_EQ(level->getValue(), 0.9f);
    EXPECT_NE(row(), low) << "the handle moved on the window";
    // The other strips kept their levels.
    EXPECT_FLOAT_EQ(mixer->levelSlider(1)->getValue(), s.master->getParameter(113));
}

TEST(ProductMixer, APartsNameOnTheMixerShowsThePartsBrowserPage)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    MixerPane* mixer = showMixer(s);
    ASSERT_NE(mixer, nullptr);
    clickView(s, mixer->clickLabel(3));
    s.idle(1);
    EXPECT_EQ(productWindow(s)->shownMainPage(), 3);
    PartEditorInterface* pane = s.window()->getPartPane(3);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->currentPartPage(), 9);
}

TEST(ProductMixer, TheIdleCycleTakesThePartsPeaksThroughTheMixer)
{
    ASSERT_TRUE(installFactoryData());
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    MixerPane* mixer = showMixer(s);
    ASSERT_NE(mixer, nullptr);
    s.host.startPlaying(kRate, kFrames);
    static float buffers[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = buffers[i];
    s.host.sendMidi(0x90, 60, 110);
    // Until part 1's sound has loaded and its key sounds.
    brastel::test::eventually([&] { return mixer->levelSlider(0)->meter->getValue() > 0.0f; },
                              [&] {
                                  for (int b = 0; b < 4; ++b)
                                      s.host.processReplacing(nullptr, outputs, kFrames);
                                  s.idle(1);
                              });
    // Part 1's strip shows its level; the pairs were taken.
    EXPECT_GT(mixer->levelSlider(0)->meter->getValue(), 0.0f);
    EXPECT_EQ(s.master->takePartPeak(0, 0), 0.0f);
    EXPECT_EQ(s.master->takePartPeak(0, 1), 0.0f);
    s.host.sendMidi(0x80, 60, 0);
}

} // namespace productmixertest
