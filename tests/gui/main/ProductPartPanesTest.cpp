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
#include "InputMapper.h"
#include "MainPageSwitcher.h"
#include "MidiLearn.h"
#include "PartEditorInterface.h"
#include "ProductEditorSupport.h"
#include "SenderControls.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
    PartEditorInterface* pane = window->getPartPane(4);
    s.driver->click(stateX(8), 55);
    s.idle(1);
    s.driver->click(stateX(4), 55);
    s.idle(1);
    s.driver->click(stateX(4), 55);
    s.idle(1);
    EXPECT_EQ(window->getPartPane(4), pane);
    EXPECT_EQ(window->partPanesBuilt(), builtBefore + 1);
    EXPECT_EQ(count(s.driver->dumpTree(), "StandInPartPane"), 1);
    EXPECT_EQ(pane->currentPartPage(), PartEditorInterface::kStartPage);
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

namespace productpanes {

// python3 reads the view-tree dump, finds the hint label and the connector line
// with their places in the frame, and lists the pixels a correct drawing shows:
// the label's frame corners black, a row of the label's inside that holds text,
// and the connector's lower end white.
const char* const kReferenceScript = R"(
import re, sys
stack = []
label = line = None
for raw in open(sys.argv[1]):
    depth = (len(raw) - len(raw.lstrip(' '))) // 2
    m = re.match(r'\s*(\w+) \(([-\d.e+]+), ([-\d.e+]+), ([-\d.e+]+), ([-\d.e+]+)\)(.*)', raw)
    if not m:
        continue
    kind = m.group(1)
    l, t, r, b = (float(m.group(i)) for i in range(2, 6))
    del stack[depth:]
    ox = sum(s[0] for s in stack)
    oy = sum(s[1] for s in stack)
    stack.append((l, t))
    rect = (l + ox, t + oy, r + ox, b + oy)
    hidden = 'hidden' in m.group(6)
    if kind == 'HintLabel' and not hidden:
        label = rect
    if kind == 'PolyLineView' and not hidden and rect[0] > 0:
        line = rect
l, t, r, b = (int(v) for v in label)
print('pixel', l, t, 0, 0, 0)
print('pixel', r - 1, t, 0, 0, 0)
print('pixel', l, b - 1, 0, 0, 0)
print('pixel', r - 1, b - 1, 0, 0, 0)
print('text', l + 1, t + 1, r - 1, b - 1, 225)
cx = int((line[0] + line[2]) / 2)
print('pixel', cx, int(line[3]) - 1, 255, 255, 255)
)";

TEST(ProductPartPanes, ARenderedHintWithItsConnectorMatchesAReferenceDrawnFromTheViewTree)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    ASSERT_NE(window, nullptr);
    window->showMainPage(8);
    auto* anchor = new HiddenControl(1000, 0.0f);
    anchor->setViewSize(kit::Rect(600, 300, 660, 320));
    window->addControl(anchor);
    window->showHint(anchor, true, "Move a MIDI control", true);
    s.idle(2);

    const std::string folder = brastel::test::makeTempDir("hintpixels");
    const std::string dump = folder + "/tree.txt";
    std::ofstream(dump) << s.driver->dumpTree();
    std::ofstream(folder + "/reference.py") << kReferenceScript;
    const std::string listing = folder + "/pixels.txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + folder + "/reference.py " + dump + " > " + listing).c_str()), 0);

    std::ifstream in(listing);
    std::string kind;
    int checked = 0;
    while (in >> kind) {
        if (kind == "pixel") {
            int x, y, r, g, b;
            in >> x >> y >> r >> g >> b;
            const kit::Color c = s.driver->pixelAt(x, y);
            EXPECT_EQ(int(c.red), r) << x << "," << y;
            EXPECT_EQ(int(c.green), g) << x << "," << y;
            EXPECT_EQ(int(c.blue), b) << x << "," << y;
            ++checked;
        } else if (kind == "text") {
            int l, t, r, b, grey;
            in >> l >> t >> r >> b >> grey;
            int textPixels = 0, other = 0, brightest = 0;
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x) {
                    const kit::Color c = s.driver->pixelAt(x, y);
                    if (c.red == grey && c.green == grey && c.blue == grey)
                        ++textPixels;
                    if (!(c.red == c.green && c.green == c.blue))
                        ++other;
                    brightest = std::max(brightest, int(c.red));
                }
            // Light grey glyphs on black: the brightest pixels are the text colour, and
            // nothing is tinted.
            EXPECT_GT(textPixels, 0);
            EXPECT_EQ(brightest, grey);
            EXPECT_EQ(other, 0);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6);
}

} // namespace productpanes

namespace productpanes {

// The event the master hands over for a touch of a controller.
struct Touch : MidiLearn {
    Touch(int controller, int midiChannel, int learnTarget)
    {
        number = controller;
        channel = midiChannel;
        kind = kLearnKindController;
        target = learnTarget;
    }
};

TEST(ProductPartPanes, TheProductWindowRecordsAndFollowsLinksToItsMultiSubPagesAndPartPages)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    ProductMasterPane* window = productWindow(s);
    ASSERT_NE(window, nullptr);
    // Links are followed outside Live mode, where a new master starts.
    s.master->setParameter(4, 0, 0, indexToParameterValue(0));
    ASSERT_EQ(s.master->inputMapper()->getMapMode(), 0);

    MidiLearn* stack = s.master->addLearn(100, kLearnKindController, 21, 0, 0, 0, 1, 0, nullptr, 0, 0);
    ASSERT_NE(stack, nullptr);
    window->showMainPage(8);
    window->multiPage()->showPage(3, false);
    EXPECT_EQ(window->currentViewCode(), 0x03FF);
    Touch touch(21, 0, 100);
    window->recordGuiLink(&touch, 64);
    EXPECT_EQ(stack->guiPage, 3);

    s.driver->click(stateX(2), 55);
    s.idle(1);
    ASSERT_EQ(window->shownMainPage(), 2);
    window->followGuiLink(&touch, 64);
    EXPECT_EQ(window->shownMainPage(), 8);
    EXPECT_EQ(window->multiPage()->getCurrentPage(), 3);

    // A learn on channel 3 (index 3) with a part-page link builds and shows part 4's pane.
    const int target = DadudOzuduv::kFirstPartParameter + 2974 * 3 + 20;
    MidiLearn* part = s.master->addLearn(target, kLearnKindController, 22, 3, 0, 0, 1, 0, nullptr, 0, 0);
    ASSERT_NE(part, nullptr);
    part->guiPage = 26;
    part->guiView = -1;
    window->showMainPage(0);
    Touch partTouch(22, 3, target);
    window->followGuiLink(&partTouch, 64);
    EXPECT_EQ(window->shownMainPage(), 3);
    ASSERT_NE(window->getPartPane(3), nullptr);
    EXPECT_EQ(window->pageSwitcher()->pageAt(3), static_cast<GOPane*>(window->getPartPane(3)));
    EXPECT_EQ(window->getPartPane(3)->currentPartPage(), 9);
}

} // namespace productpanes
