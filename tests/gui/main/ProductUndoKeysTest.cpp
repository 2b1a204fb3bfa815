// The window's own keys and the part tabs' audition on the product's plug-in and
// editor: undo and redo typed at the frame after a drag of the master volume, read
// back from the engine's parameter 88; a Shift-click on a part tab of the page
// strip sounds the part's audition note through the host, measured by numpy, and
// the release over the strip stops it.
#include "DadudOzuduv.h"
#include "MasterPart.h"
#include "MainPageSwitcher.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"
#include "StripSwitches.h"
#include "UndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productundokeys {

constexpr int kVolume = ProductMasterPane::kMasterVolume;

void dragVolumeDown(producteditor::Session& s)
{
    const double handleX = ProductMasterPane::kStripOffsetX + 723 + 10 + 60;
    const double handleY = 20 + 7;
    ASSERT_EQ(s.driver->mouseDown(handleX, handleY), kit::kMouseHandled);
    for (int k = 1; k <= 30; ++k)
        s.driver->mouseMoved(handleX - k, handleY);
    s.driver->mouseUp(handleX - 30, handleY);
    s.idle(2);
}

TEST(ProductUndoKeys, CommandZUndoesEvenWithShiftShiftZAloneAndCommandYRedo)
{
    kit::connectPlatformPanels();
    kit::ScriptedResponder user;
    producteditor::ResponderScope scope(&user);
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    const float before = s.master->getParameter(kVolume);
    ASSERT_NO_FATAL_FAILURE(dragVolumeDown(s));
    const float dragged = s.master->getParameter(kVolume);
    ASSERT_LT(dragged, before);

    struct Case {
        std::int32_t character;
        std::int32_t modifiers;
        bool asks;       // the undo's question comes first
        float expected;  // parameter 88 afterwards
    } cases[] = {
        {'z', kit::kCommand, true, before},                 // Command+Z undoes
        {'Z', kit::kShift, false, dragged},                 // Shift+Z alone redoes
        {'Z', kit::kCommand | kit::kShift, true, before},   // Command+Shift+Z still undoes
        {'y', kit::kControl, false, dragged},               // Control+Y redoes
        {'z', kit::kControl, true, before},                 // Control+Z undoes
        {'Y', kit::kCommand, false, dragged},               // Command+Y redoes
    };
    for (const Case& c : cases) {
        const size_t asked = user.requests().size();
        if (c.asks)
            user.queueButton(0);
        EXPECT_EQ(s.driver->key(c.character, kit::kKeyNone, c.modifiers), 1) << char(c.character);
        s.idle(1);
        EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), c.expected) << char(c.character) << " " << c.modifiers;
        ASSERT_EQ(user.requests().size(), asked + (c.asks ? 1 : 0)) << char(c.character);
        if (c.asks)
            EXPECT_EQ(user.requests().back().message.rfind("Undo ", 0), 0u);
    }
    // Other keys are left to the views: Z without modifiers changes nothing.
    s.driver->key('z', kit::kKeyNone, 0);
    s.idle(1);
    EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), dragged);
}

// Blocks rendered through the host, the first output pair.
std::vector<float> render(producteditor::Session& s, int blocks)
{
    static float buffers[16][productsound::kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = buffers[i];
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        s.host.processReplacing(nullptr, outputs, productsound::kFrames);
        out.insert(out.end(), buffers[0], buffers[0] + productsound::kFrames);
        out.insert(out.end(), buffers[1], buffers[1] + productsound::kFrames);
    }
    return out;
}

TEST(ProductUndoKeys, AShiftClickOnAPartTabSoundsTheAuditionNoteAndTheReleaseStopsIt)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    // Part 1 plays the product's built-in synth patch.
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    MasterPart* part = s.master->part(0);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()), 0) << patch;
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    // The patch's sound loads in the background: a key is played until it answers.
    auto answers = [&] {
        for (float x : productsound::playKey(s, 0, 60, 0.1f, 2, 0.5f))
            if (x != 0.0f)
                return true;
        return false;
    };
    ASSERT_TRUE(brastel::test::eventually(answers, [&] { s.idle(5); })) << "part 1 does not sound";
    MainPageSwitcher* switcher = window->pageSwitcher();
    ASSERT_NE(switcher, nullptr);
    StripSwitch* strip = switcher->pageSwitch();
    ASSERT_NE(strip, nullptr);
    // Part 1's tab: the strip's first state, 33 units wide.
    const kit::Rect r = strip->getViewSize();
    const kit::Point tab = strip->getParentView()->localToFrame(kit::Point(r.left + 16, (r.top + r.bottom) / 2));
    const double scale = 1.0;

    const std::vector<float> silence = render(s, 20);
    ASSERT_EQ(s.driver->mouseDown(tab.x * scale, tab.y * scale, kit::kLButton | kit::kShift), kit::kMouseHandled);
    EXPECT_TRUE(switcher->auditionRunning());
    const std::vector<float> sounding = render(s, 30);
    // Released beside the tab, still over the strip.
    s.driver->mouseUp(tab.x + 40, tab.y, kit::kShift);
    EXPECT_FALSE(switcher->auditionRunning());
    render(s, 200);  // the release dies away
    const std::vector<float> after = render(s, 20);

    // A plain click sounds nothing.
    s.driver->mouseDown(tab.x, tab.y, kit::kLButton);
    EXPECT_FALSE(switcher->auditionRunning());
    const std::vector<float> plain = render(s, 30);
    s.driver->mouseUp(tab.x, tab.y, 0);

    // Held as long without a release, the note still sounds: the release ended it.
    ASSERT_EQ(s.driver->mouseDown(tab.x, tab.y, kit::kLButton | kit::kShift), kit::kMouseHandled);
    render(s, 230);
    const std::vector<float> held = render(s, 20);
    s.driver->mouseUp(tab.x, tab.y, 0);

    const std::vector<double> levels =
        productsound::numpyLevels({silence, sounding, after, plain, held}, "audition");
    ASSERT_EQ(levels.size(), 5u);
    EXPECT_GT(levels[4], levels[1] / 10);
    EXPECT_LT(levels[0], 1e-5);
    EXPECT_GT(levels[1], 1e-3);
    EXPECT_LT(levels[2], levels[1] / 100);
    EXPECT_LT(levels[3], 1e-5);
}

} // namespace productundokeys
