// The Vel page's layer knobs on screen: the product's plug-in started by the test host
// through its entry point, its editor opened in a window the test makes as a host
// does, under Xvfb. Part 0 plays a patch whose two layers are the built-in triangle.
// Part 0's tab, its Main page and the Main page's velocity button are clicked with
// xdotool; on the Vel page layer A's switch is clicked off and layer B's amplitude
// velocity knob dragged up and back down, as a musician does. numpy measures the level
// of a soft and a hard note of layer B at each setting.
#include "BitmapButtons.h"
#include "KnobsAndFaders.h"
#include "MasterPart.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartSettingsPane.h"
#include "PluginEditorBase.h"
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"
#include "TestSupport.h"
#include "ToolkitResources.h"
#include "X11Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"
#include "EditorOnScreen.h"

namespace productvelocityknob {

constexpr int kX = ProductMasterPane::kStripOffsetX;
constexpr std::int32_t kP = 756;
// Layer A's and layer B's switches, and layer B's amplitude velocity, of part 0.
constexpr std::int32_t kLayerAOn = kP + PartEditor::kLayerOnOffset[0];
constexpr std::int32_t kLayerBOn = kP + PartEditor::kLayerOnOffset[1];
constexpr std::int32_t kLayerAAmpVelocity = kP + 186;
constexpr std::int32_t kLayerBAmpVelocity = kP + 186 + 422;

// The editor's window on the X server, and the host's idle calls while the server
// hands over what xdotool did.
// Both layers play the built-in triangle: the built-in patch with layer A's voice
// written again in layer B's place (the file's own layer B, now third, is passed over).
bool loadTwoLayerPatch(producteditor::Session& s)
{
    const std::string module = BRASTEL_MODULE;
    const std::string builtIn =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    std::string text = brastel::test::readFileBytes(builtIn);
    const size_t from = text.find("<VOICE");
    const size_t to = text.find("</VOICE>");
    if (from == std::string::npos || to == std::string::npos)
        return false;
    const std::string voice = text.substr(from, to + 8 - from);
    text.insert(to + 8, "\n" + voice);
    const std::string patch = brastel::test::sandboxDir() + "/Two Layers.prt_brs";
    MasterPart* part = s.master->part(0);
    return brastel::test::writeFileBytes(patch, text) && part &&
           part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()) == 0;
}

// A note of part 0 on middle C at the velocity, held half a second.
std::vector<float> noteAt(producteditor::Session& s, int velocity)
{
    std::vector<float> out = productsound::playKey(s, 0, 60, 0.5f, 1, 2.0f, velocity);
    s.idle(1);
    return out;
}

} // namespace productvelocityknob

TEST(ProductVelocityKnobOnScreen, LayerBsVelocityKnobDraggedOnTheVelPageChangesHowSoftItsSoftNotesPlay)
{
    using namespace productvelocityknob;
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'"), 0);
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    producteditor::ProductOnScreen screen;
    ASSERT_TRUE(screen.openOnData());
    producteditor::Session& s = screen.s;
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    ASSERT_TRUE(loadTwoLayerPatch(s));
    noteAt(s, 100);  // the patch's settings reach the part in the first blocks
    const float layerAVelocity = s.master->getParameter(kLayerAAmpVelocity);

    PartEditor* editor = nullptr;
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 245 + 5, 55), [&] {
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
        return editor && GOPane::isShownInFrame(editor);
    }));
    ASSERT_TRUE(screen.clickUntil(kit::Point(kX + 231 + 60 * PartEditor::kMainPage + 30, 117 + 10),
                                  [&] { return editor->getCurrentPage() == PartEditor::kMainPage; }));
    auto* main = dynamic_cast<PartSettingsPane*>(editor->mainPage());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(main->velocityButton()),
                                  [&] { return editor->getCurrentPage() == PartEditor::kVelocityPage; }));

    // The page at its place: layer B's knob inside the window, where the click lands.
    BitmapKnob* knob = editor->velocityAmpKnob(1);
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(knob->getTag(), kLayerBAmpVelocity);
    ASSERT_TRUE(GOPane::isShownInFrame(knob));
    const kit::Point k = producteditor::centreInWindow(knob);
    const kit::Rect window = s.frame()->getViewSize();
    ASSERT_TRUE(window.contains(k)) << k.x << "," << k.y;

    // Both layers play the triangle; layer A's switch on the page turns it off, so
    // that what is heard is layer B alone.
    ASSERT_GT(s.master->getParameter(kLayerAOn), 0.5f);
    ASSERT_GT(s.master->getParameter(kLayerBOn), 0.5f);
    ASSERT_TRUE(screen.clickUntil(producteditor::centreInWindow(editor->velocityLayerToggle(0)),
                                  [&] { return s.master->getParameter(kLayerAOn) < 0.5f; }));
    ASSERT_GT(s.master->getParameter(kLayerBOn), 0.5f);

    // A soft and a hard note at each setting of the knob: as found, turned up to its
    // middle by a drag, and turned back down to its start.
    std::vector<std::vector<float>> renders;
    std::vector<float> settings;
    auto playBoth = [&] {
        settings.push_back(s.master->getParameter(kLayerBAmpVelocity));
        renders.push_back(noteAt(s, 30));
        renders.push_back(noteAt(s, 120));
    };
    // The knob follows the pointer's angle around its centre, from its start at the
    // lower left clockwise: the musician takes it by its rim and turns it.
    const double radius = knob->getViewSize().width() / 2 - 4;
    auto rim = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return std::make_pair(k.x + radius * std::cos(a), k.y - radius * std::sin(a));
    };
    // The turn is taken once the release ended the gesture with the knob where it was
    // let go.
    auto turnKnob = [&](std::initializer_list<double> degrees, float to) {
        std::vector<std::pair<double, double>> path;
        for (double d : degrees)
            path.push_back(rim(d));
        EXPECT_TRUE(xvfbtest::xdoDrag(screen.editor, path));
        return brastel::test::eventually(
            [&] {
                return std::fabs(s.master->getParameter(kLayerBAmpVelocity) - to) < 0.02f &&
                       !s.editor->isInEditGesture();
            },
            [&] { s.idle(1); }, 60);
    };
    playBoth();
    ASSERT_TRUE(turnKnob({225, 200, 170, 140, 110, 90}, 0.5f));
    playBoth();
    ASSERT_TRUE(turnKnob({90, 120, 150, 180, 210, 225, 240}, 0.0f));
    playBoth();
    ASSERT_EQ(renders.size(), 6u);
    EXPECT_FLOAT_EQ(settings[0], 0.0f);
    // Layer A stays off and its own knob where it was.
    EXPECT_LT(s.master->getParameter(kLayerAOn), 0.5f);
    EXPECT_FLOAT_EQ(s.master->getParameter(kLayerAAmpVelocity), layerAVelocity);

    const std::vector<double> levels = productsound::numpyLevels(renders, "velknob");
    ASSERT_EQ(levels.size(), 6u);
    auto db = [&](int a, int b) { return 20 * std::log10(levels[std::size_t(a)] / levels[std::size_t(b)]); };
    ASSERT_GT(levels[0], 1e-3) << "layer B sounds";
    // Turned up, the soft note falls well below where it was; the hard note hardly moves.
    EXPECT_LT(db(2, 0), -3.0) << levels[2] << " against " << levels[0];
    EXPECT_GT(db(3, 1), -1.0) << levels[3] << " against " << levels[1];
    EXPECT_LT(db(2, 3), db(0, 1) - 3.0) << "the gap between soft and hard widens";
    // Turned back, the soft note plays as before.
    EXPECT_NEAR(db(4, 0), 0.0, 0.1);
    EXPECT_NEAR(db(5, 1), 0.0, 0.1);
}
