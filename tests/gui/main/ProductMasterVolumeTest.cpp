// The master volume on the product's window, on the product's own plug-in: a drag
// of its handle to the left end silences the master in the engine and the window
// reads the engine's value text back; a volume set in the engine from outside the
// window moves the handle and the readout at the next idle tick.
#include "HorizSlider.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "TextLabel.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mastervolume {

constexpr int kVolume = ProductMasterPane::kMasterVolume;
constexpr double kLeft = ProductMasterPane::kStripOffsetX + 723;
constexpr double kTop = 20;

std::string engineText(DadudOzuduv* master, float value)
{
    char text[64] = {};
    master->getParameterDisplay(kVolume, text, sizeof text, value);
    return text;
}

// The window's pixels along the middle of the volume's handle travel.
std::vector<std::uint32_t> trackPixels(producteditor::Session& s)
{
    std::vector<std::uint32_t> out;
    for (int x = 0; x < 100; ++x) {
        const kit::Color c = s.driver->pixelAt(int(kLeft) + x, int(kTop) + 7);
        out.push_back(std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue);
    }
    return out;
}

TEST(ProductMasterVolume, ADragToTheLeftEndSilencesTheMasterAndTheEngineMovesTheSliderBack)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    DoubleLabelledHorizSlider* volume = window->masterVolume();
    ASSERT_NE(volume, nullptr);
    // The composite lies where the slider lies on the window, with both meters below
    // its track.
    EXPECT_EQ(volume->frameRect().left, kLeft);
    EXPECT_EQ(volume->frameRect().top, kTop);
    EXPECT_EQ(volume->frameRect().width(), 100);
    EXPECT_EQ(volume->getTag(), kVolume);
    EXPECT_EQ(volume->getValueControl(), volume->slider);
    EXPECT_EQ(volume->firstMeter->frameRect().left, kLeft + 10);
    EXPECT_EQ(volume->secondMeter->frameRect().top, kTop + 24);

    // The engine starts at unity gain: the handle's centre 60 of 80 units along.
    EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), 0.75f);
    EXPECT_FLOAT_EQ(volume->getValue(), 0.75f);
    const double handleX = kLeft + 10 + 60;
    const double handleY = kTop + 7;
    const std::vector<std::uint32_t> atUnity = trackPixels(s);

    ASSERT_EQ(s.driver->mouseDown(handleX, handleY), kit::kMouseHandled);
    for (int k = 1; k <= 20; ++k)
        s.driver->mouseMoved(handleX - 8 * k, handleY);
    s.driver->mouseUp(handleX - 160, handleY);
    s.idle(3);
    EXPECT_EQ(s.master->getParameter(kVolume), 0.0f);
    EXPECT_EQ(volume->getValue(), 0.0f);
    EXPECT_EQ(window->readoutIndex(), kVolume);
    EXPECT_FALSE(window->readoutText().empty());
    EXPECT_EQ(window->readoutText(), engineText(s.master, 0.0f));
    EXPECT_EQ(std::string(window->readoutLabel()->text()), engineText(s.master, 0.0f));
    // The frame that shows the handle at the left end: drawn at an idle tick, which on
    // a busy machine may come after the one that took the value.
    EXPECT_TRUE(brastel::test::eventually([&] { return trackPixels(s) != atUnity; }, [&] { s.idle(1); }));
    const std::vector<std::uint32_t> atZero = trackPixels(s);
    EXPECT_NE(atZero, atUnity);

    // From outside the window: the handle and the readout follow at the next tick.
    s.master->setParameterAndNotifyHooks(kVolume, 0, 0, 0.5f);
    s.idle(1);
    EXPECT_FLOAT_EQ(volume->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(volume->slider->getValue(), 0.5f);
    EXPECT_EQ(window->readoutIndex(), kVolume);
    EXPECT_EQ(window->readoutText(), engineText(s.master, 0.5f));
    EXPECT_EQ(std::string(window->readoutLabel()->text()), engineText(s.master, 0.5f));
    EXPECT_NE(window->readoutText(), engineText(s.master, 0.0f));
    EXPECT_TRUE(brastel::test::eventually([&] { return trackPixels(s) != atZero; }, [&] { s.idle(1); }));
    const std::vector<std::uint32_t> atHalf = trackPixels(s);
    EXPECT_NE(atHalf, atZero);
    EXPECT_NE(atHalf, atUnity);
}

} // namespace mastervolume
