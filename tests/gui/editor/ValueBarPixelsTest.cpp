// The value bar drawn: bars rendered in a frame, written as a PNG and judged by
// python3 (zlib and struct) against the bar's geometry computed on its own, and a few
// chosen pixels read back by ImageMagick: unipolar 0 empty and 1 full, bipolar 0.5
// only its centre line, 0 the left half and 1 the right half.
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "TestSupport.h"
#include "ToolkitResources.h"
#include "ValueBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace valuebarpixelstest {

// Position and size are in frame pixels. The same numbers place the bar, go to the Python check
// and underlie the probe coordinates further down.
struct BarCase {
    int x, y, w, h;
    float value;
    int unipolar;
};

// Two columns start at x 10 and 230 and rows are 40 apart, so 200 by 30 bars keep gaps of ground
// between them and end at 430 and 160, inside the 440 by 170 frame. Moving one of the first six
// bars means moving its probes too.
const BarCase kBars[] = {
    {10, 10, 200, 30, 0.0f, 1},  {10, 50, 200, 30, 1.0f, 1},  {10, 90, 200, 30, 0.37f, 1},
    {230, 10, 200, 30, 0.5f, 0}, {230, 50, 200, 30, 0.0f, 0}, {230, 90, 200, 30, 1.0f, 0},
    {230, 130, 200, 30, 0.2f, 0}, {10, 130, 200, 30, 0.8f, 0},
};

// Alpha is left out, so the ImageMagick comparisons append ",255" themselves.
std::string rgb(const kit::Color& c)
{
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}


TEST(ValueBarPixels, TheRenderedBarsFillWhatTheirGeometrySays)
{
    kittest::KitScope scope;
    kit::Frame frame(kit::Rect(0, 0, 440, 170), nullptr, nullptr);
    const kit::Color ground(0, 0, 0, 255);
    // Added before the bars so that they draw over it; it covers the whole frame, so any pixel a
    // bar leaves unpainted reads as the ground colour.
    frame.addView(new kittest::FillView(kit::Rect(0, 0, 440, 170), ground));
    std::vector<ValueBar*> bars;
    for (const BarCase& b : kBars) {
        auto* bar = new ValueBar(b.x, b.y, b.w, b.h);
        // A new bar starts bipolar at value 0; this has to be checked before the setters below
        // change it.
        EXPECT_EQ(bar->isUnipolar(), 0);
        EXPECT_EQ(bar->barValue(), 0.0f);
        bar->setUnipolar(b.unipolar);
        bar->setBarValue(b.value);
        EXPECT_TRUE(bar->isDirty());
        frame.addView(bar);
        bars.push_back(bar);
    }
    kit::FrameDriver driver(&frame);
    const std::string dir = brastel::test::makeTempDir("valuebar");
    const std::string png = dir + "/bars.png";
    ASSERT_TRUE(driver.renderToPng(png));

    std::string command = "python3 '" + brastel::test::sourcePath("tests/gui/editor/scripts/check_value_bar.py") +
                          "' '" + png + "' " + rgb(themeColors[0]) + " " + rgb(ground);
    // One comma-joined argument per bar, in field order; the third bar becomes
    // 10,90,200,30,0.370000,1.
    for (const BarCase& b : kBars)
        command += " " + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.w) + "," +
                   std::to_string(b.h) + "," + std::to_string(b.value) + "," + std::to_string(b.unipolar);
    std::string said;
    EXPECT_EQ(brastel::test::runCommand(command + " 2>&1", &said), 0) << said;

    // Chosen pixels as ImageMagick reads them.
    if (!brastel::test::haveTool("convert"))
        GTEST_SKIP() << "no ImageMagick";
    const std::string ink = rgb(themeColors[0]) + ",255";
    const std::string empty = rgb(ground) + ",255";
    struct Probe {
        int x, y;
        const std::string& want;
        const char* what;
    };
    // Each want refers to one of the two strings above, which must outlive this table. Expected
    // places follow from kBars: a bipolar bar at x 230, 200 wide, has its centre at 230 + 100 =
    // 330, so 240 lies in its left half and 420 in its right.
    const Probe probes[] = {
        {110, 25, empty, "unipolar 0: the middle of the inner rectangle"},
        {15, 25, empty, "unipolar 0: the inner rectangle's left edge"},
        {15, 55, ink, "unipolar 1: the inner rectangle's top left"},
        {205, 75, ink, "unipolar 1: the inner rectangle's bottom right"},
        {208, 65, empty, "unipolar 1: the margin"},
        {330, 12, ink, "bipolar 0.5: the centre line at the top"},
        {325, 25, empty, "bipolar 0.5: beside the centre line"},
        {240, 65, ink, "bipolar 0: the left half"},
        {420, 65, empty, "bipolar 0: the right half"},
        {420, 105, ink, "bipolar 1: the right half"},
        {240, 105, empty, "bipolar 1: the left half"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(kittest::imageMagickPixel(png, p.x, p.y), p.want) << p.what;
    // Rendering must have cleared the dirty flag that setting the value raised.
    for (ValueBar* bar : bars)
        EXPECT_FALSE(bar->isDirty());
}

} // namespace valuebarpixelstest
