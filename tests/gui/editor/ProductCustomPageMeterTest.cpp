// A VU meter on part 0's "Custom" page in the product's own editor shows the part's
// output: the factory multi's patch of part 0 plays a key held through the host, the
// host renders on an audio thread, and the window's idle tick hands the part's peaks
// to the part editor, whose refresh gives them to the page.
#include "CustomControlPane.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace productcustompagemeter {

constexpr int kMeterStripX = ProductMasterPane::kStripOffsetX;
constexpr int kMeterKind = 14;

TEST(ProductCustomPageMeter, TheVuMeterShowsThePartsOutputAtTheWindowsIdleTick)
{
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    PartEditorInstalled installed;
    productcustompage::CustomPagesInstalled custom;
    producteditor::Session s;
    s.designer = true;
    ASSERT_TRUE(s.open());
    // Part 0's tab in the window's strip, then its first page tab: the "Custom" page.
    s.driver->click(kMeterStripX + 245 + 5, 55);
    s.idle(1);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    s.driver->click(kMeterStripX + 231 + 30, 117 + 10);
    s.idle(1);
    ASSERT_EQ(editor->getCurrentPage(), PartEditor::kCustomPage);
    auto* pane = dynamic_cast<CustomControlPane*>(editor->customPane());
    ASSERT_NE(pane, nullptr);
    // The designer adds a VU meter.
    const int made = pane->createControl(kMeterKind, 2);
    ASSERT_GE(made, 0);
    ASSERT_EQ(pane->builtKind(made), kMeterKind);
    // The meter with its caption under it.
    auto* labelled = dynamic_cast<LabelledLevelMeter*>(pane->controlView(made));
    ASSERT_NE(labelled, nullptr);
    StereoLevelMeter* meter = labelled->meter;
    ASSERT_NE(meter, nullptr);
    s.idle(2);
    EXPECT_EQ(meter->getLeftLevel(), 0.0f);

    const int outputs = s.host.effect()->numOutputs;
    std::vector<std::vector<float>> channels(std::size_t(outputs), std::vector<float>(256));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    s.host.startPlaying(44100.0f, 256);
    s.host.sendMidi(0x90, 60, 120);
    float peak = 0.0f;
    float shown = 0.0f;
    // The audio thread renders; between its renders the window's idle tick reads the
    // part's peaks.
    for (int tick = 0; tick < 4; ++tick) {
        std::thread audio([&] {
            for (int block = 0; block < 8; ++block) {
                s.host.processReplacing(nullptr, pointers.data(), 256);
                for (int c = 0; c < 2 && c < outputs; ++c)
                    for (float v : channels[std::size_t(c)])
                        peak = std::max(peak, std::fabs(v));
            }
        });
        audio.join();
        s.idle(1);
        shown = std::max(shown, std::max(meter->getLeftLevel(), meter->getRightLevel()));
    }
    ASSERT_GT(peak, 0.0f) << "part 0 played nothing";
    EXPECT_GT(shown, 0.0f);
    // Part 0 is the only part playing: the meter shows at most the output's peak.
    EXPECT_LE(shown, std::min(1.0f, peak) + 1e-4f);
    // Silence: the peaks fall back to nothing.
    s.host.sendMidi(0x80, 60, 0);
    for (int block = 0; block < 400; ++block)
        s.host.processReplacing(nullptr, pointers.data(), 256);
    s.idle(1);
    for (int block = 0; block < 4; ++block)
        s.host.processReplacing(nullptr, pointers.data(), 256);
    s.idle(1);
    EXPECT_LT(std::max(meter->getLeftLevel(), meter->getRightLevel()), shown);
}

} // namespace productcustompagemeter
