// The part panes, activity lights and hint label on the product's own plug-in,
// started by the test host through its entry point with its editor opened
// headless: a click on the page strip builds a part's pane once, a note sent
// through the host and rendered lights its part's light at the next idle tick,
// and a drag of the master volume shows the engine's value text above it.
#include "Bitmap.h"
#include "BitmapCache.h"
#include "HintLabel.h"
#include "ImageControl.h"
#include "LabelledComposites.h"
#include "HorizSlider.h"
#include "MainPageSwitcher.h"
#include "PartEditor.h"
#include "ProductEditorSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace productpanes {

constexpr int kX = ProductMasterPane::kStripOffsetX;

ProductMasterPane* productWindow(producteditor::Session& s) { return dynamic_cast<ProductMasterPane*>(s.window()); }

// The window point inside state k of the page strip.
double stateX(int k)
{
    int left = kX + 245;
    for (int i = 0; i < k; ++i)
        left += i < 8 ? 33 : 67;
    return left + 5;
}

int count(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

TEST(ProductPartPanes, AClickOnPartFivesStateOfThePageStripBuildsItsPaneOnce)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    ASSERT_NE(window, nullptr);
    const int builtBefore = window->partPanesBuilt();
    EXPECT_EQ(window->getPartPane(4), nullptr);
    EXPECT_EQ(window->pageSwitcher()->describePages().find("4 - StandInPartPane"), std::string::npos);

    s.driver->click(stateX(4), 55);
    s.idle(1);
    EXPECT_EQ(window->shownMainPage(), 4);
    ASSERT_NE(window->getPartPane(4), nullptr);
    EXPECT_EQ(window->partPanesBuilt(), builtBefore + 1);
    EXPECT_NE(window->pageSwitcher()->describePages().find("4 - StandInPartPane"), std::string::npos);
    const std::string tree = s.driver->dumpTree();
    // The shown part pane is in the frame's tree, once, on its page.
    EXPECT_EQ(count(tree, "StandInPartPane"), 1) << tree;

    // Away and back: the same pane, nothing built.
    PartEditor* pane = window->getPartPane(4);
    s.driver->click(stateX(8), 55);
    s.idle(1);
    s.driver->click(stateX(4), 55);
    s.idle(1);
    s.driver->click(stateX(4), 55);
    s.idle(1);
    EXPECT_EQ(window->getPartPane(4), pane);
    EXPECT_EQ(window->partPanesBuilt(), builtBefore + 1);
    EXPECT_EQ(count(s.driver->dumpTree(), "StandInPartPane"), 1);
    EXPECT_EQ(pane->currentPartPage(), PartEditor::kStartPage);
}

// The host's audio side: blocks rendered on this thread after the events.
struct Player {
    explicit Player(VstHost& h) : host(h)
    {
        for (int c = 0; c < 16; ++c)
            outputs[c] = buffers[c].data();
        host.startPlaying(44100.0f, kBlock);
    }
    void note(int status, int key, int velocity)
    {
        VstMidiEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiEventType;
        event.byteSize = sizeof event;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(key);
        event.midiData[2] = static_cast<char>(velocity);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&event);
        host.processEvents(&list);
    }
    void render(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            host.processReplacing(nullptr, outputs, kBlock);
    }
    static constexpr int kBlock = 256;
    VstHost& host;
    std::vector<float> buffers[16] = {};
    float* outputs[16] = {};
    Player(const Player&) = delete;
};

TEST(ProductPartPanes, ANoteOnChannelThreeLightsPartThreesLightWithTheOtherPartPicture)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    s.idle(2);
    for (int i = 0; i < 8; ++i)
        ASSERT_FALSE(window->MasterPane::activityLight(i)->isVisible()) << i;

    Player player(s.host);
    for (auto& b : player.buffers)
        b.assign(Player::kBlock, 0.0f);
    for (int c = 0; c < 16; ++c)
        player.outputs[c] = player.buffers[c].data();
    // The host plays a while before the note, as it does from its first resume.
    player.render(2);
    s.idle(1);
    player.note(0x92, 60, 100);
    player.render(2);
    s.idle(1);
    ImageControl* three = window->MasterPane::activityLight(2);
    EXPECT_TRUE(three->isVisible());
    EXPECT_EQ(three->getBitmap(), BitmapCache::getBitmap(MasterPane::kOtherLightsId));
    const double width = three->getBitmap()->getWidth() / 8;
    EXPECT_EQ(three->getSourceOffset().x, 2 * width);
    for (int i : {0, 1, 3, 4, 5, 6, 7})
        EXPECT_FALSE(window->MasterPane::activityLight(i)->isVisible()) << i;

    // The shown part's own light takes the current-part picture.
    player.note(0x90, 62, 100);
    player.render(2);
    s.idle(1);
    ImageControl* one = window->MasterPane::activityLight(0);
    EXPECT_TRUE(one->isVisible());
    EXPECT_EQ(one->getBitmap(), BitmapCache::getBitmap(MasterPane::kCurrentLightId));
    // Without new notes the lights go dark at the next tick.
    EXPECT_FALSE(three->isVisible());
    player.note(0x82, 60, 0);
    player.note(0x80, 62, 0);
    player.render(2);
    s.idle(1);
    EXPECT_FALSE(one->isVisible());
}

TEST(ProductPartPanes, ADragOfTheMasterVolumeShowsTheEnginesValueTextAboveItTwoTicksLater)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    ASSERT_NE(window, nullptr);
    HintLabel* hint = window->hintLabel();
    ASSERT_NE(hint, nullptr);
    DoubleLabelledHorizSlider* volume = window->masterVolume();
    ASSERT_NE(volume, nullptr);
    const kit::Rect slider = volume->slider->frameRect();
    const double handleX = ProductMasterPane::kStripOffsetX + 723 + 10 + 60;
    const double handleY = 20 + 7;

    ASSERT_EQ(s.driver->mouseDown(handleX, handleY), kit::kMouseHandled);
    for (int k = 1; k <= 5; ++k)
        s.driver->mouseMoved(handleX - 4 * k, handleY);
    s.idle(2);
    char text[64] = {};
    s.master->getParameterDisplay(ProductMasterPane::kMasterVolume, text, sizeof text,
                                  s.master->getParameter(ProductMasterPane::kMasterVolume));
    ASSERT_TRUE(hint->isVisible());
    EXPECT_STREQ(hint->text(), text);
    EXPECT_LT(s.master->getParameter(ProductMasterPane::kMasterVolume), 0.75f);
    // Above the slider: centred, its bottom three pixels above the slider's top.
    const kit::Rect label = hint->frameRect();
    EXPECT_EQ(label.bottom, slider.top - 3);
    EXPECT_EQ(label.width(), 160);
    EXPECT_NEAR((label.left + label.right) / 2, (slider.left + slider.right) / 2, 0.5);
    s.driver->mouseUp(handleX - 20, handleY);
    s.idle(1);
    // Released, the label leaves the slider: hidden, or back home for the readout.
    EXPECT_TRUE(!hint->isVisible() || hint->isAtHome());
}

} // namespace productpanes
