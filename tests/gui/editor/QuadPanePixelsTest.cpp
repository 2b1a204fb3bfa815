// The quad voice mixer pane drawn: its velocity markers and its voices' ramps in a
// rendered PNG, judged by python3 (zlib and struct) against the rectangles and
// trapezoids it computes from the pane's geometry, over the same picture drawn
// without them.
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "PolyLineViews.h"
#include "QuadPane.h"
#include "RampEditPane.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quadpanepixelstest {

// The pane's origin is also passed to the script on its command line, so both sides measure from
// the same corner.
constexpr int kPaneX = 20;
constexpr int kPaneY = 10;
constexpr int kBase = 756;

std::string rgbText(const kit::Color& c)
{
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

TEST(QuadPanePixels, MarkersAndRampsFillWhatTheirGeometrySays)
{
    kittest::KitScope scope;
    kit::Frame frame(kit::Rect(0, 0, 860, 420), nullptr, nullptr);
    frame.addView(new kittest::FillView(kit::Rect(0, 0, 860, 420), kit::Color(20, 20, 20, 255)));
    GOControlListener owner;
    auto* pane = new QuadPane(kPaneX, kPaneY, nullptr, &owner, kBase, nullptr);
    frame.addView(pane);

    pane->setParameter(kBase + QuadPane::kModePlace, indexToParameterValue(2));
    // An entry other than zero makes a velocity active. The loop marks 24 of them, 10 to 125 in
    // steps of 5, which is more than the 18 markers shown, while the active text names all 24.
    std::array<std::int32_t, 128> keys{}, velocities{};
    std::string active;
    for (int v = 10; v < 128; v += 5) {
        velocities[std::size_t(v)] = 1;
        active += std::to_string(v) + ",";
    }
    pane->showActivity(keys.data(), velocities.data());
    ASSERT_EQ(pane->shownMarkers(), 18);

    // One row for each of voices 1 to 3, its corners running left foot, left shoulder, right
    // shoulder, right foot. The second row has an upright left side and the third has its
    // shoulders meeting in a point.
    const float ramps[3][4] = {{0.1f, 0.3f, 0.6f, 0.9f}, {0.0f, 0.0f, 0.5f, 1.0f}, {0.25f, 0.5f, 0.5f, 0.75f}};
    std::string rampText;
    for (int v = 1; v < 4; ++v) {
        // Slashes part the voices and commas the corners, so the text starts 1:0.100000,0.300000
        // and goes on to /2: for the next voice.
        rampText += (v > 1 ? "/" : "") + std::to_string(v) + ":";
        for (int i = 0; i < 4; ++i) {
            pane->setParameter(kBase + QuadPane::kVoiceFirstPlace + QuadPane::kVoiceStride * v + i, ramps[v - 1][i]);
            rampText += (i ? "," : "") + std::to_string(ramps[v - 1][i]);
        }
    }

    kit::FrameDriver driver(&frame);
    const std::string dir = brastel::test::makeTempDir("quadpixels");
    const std::string shown = dir + "/shown.png", bare = dir + "/bare.png";
    ASSERT_TRUE(driver.renderToPng(shown));
    // Only markers and ramp shapes are hidden between the two renders, so whatever differs between
    // the pictures comes from them.
    for (int m = 0; m < QuadPane::kMarkerCount; ++m)
        pane->marker(m)->setVisible(false);
    for (int v = 0; v < QuadPane::kVoiceCount; ++v)
        pane->ramp(v)->shape()->setVisible(false);
    ASSERT_TRUE(driver.renderToPng(bare));

    const kit::Color& colour = themeColors[1];
    // The script's exit status decides the test. Sending its error output to standard output puts
    // that text in the failure message too.
    const std::string command = "python3 '" + brastel::test::sourcePath("tests/gui/editor/scripts/check_quad_pixels.py") +
                                "' '" + shown + "' '" + bare + "' " + std::to_string(kPaneX) + " " +
                                std::to_string(kPaneY) + " " + rgbText(colour) + " " + rgbText(colour) + " " + active +
                                " " + rampText + " 2>&1";
    std::string said;
    EXPECT_EQ(brastel::test::runCommand(command, &said), 0) << said;

    // The frame outlives owner, which is declared after it, so the pane that was given owner's
    // address leaves the frame here and the test drops its own reference.
    frame.removeView(pane, false);
    pane->forget();
}

} // namespace quadpanepixelstest
