// The MIDI pattern drag view in the product's own editor (the plug-in started by the
// test host through its entry point, editor opened headless), fed with part 1's
// arpeggiator pattern copied under the part engine's locks: a press at the view's
// window position writes "<temporary folder>/<label>.mid" and hands the platform's
// file drag that path with the editor frame's recorded press. midicsv and
// python3-mido read the pattern's division, tempo, signature and notes in the file.
#include "../editor/MidiFileReaders.h"
#include "Arpeggiator.h"
#include "EditorFrame.h"
#include "MidiPatternDragView.h"
#include "PlatformStandIn.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "SliceSequence.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace productmidipatterndrag {

using namespace midifilereaders;

struct Presses : kit::ControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override { controls.push_back(control); }
    std::vector<kit::Control*> controls;
};

struct Drag {
    std::string path;
    void* view;
    void* event;
};

TEST(ProductMidiPatternDrag, APressDragsPartOnesArpeggiatorPatternAsAMidiFile)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    Arpeggiator* arp = part->arpeggiator();
    ASSERT_NE(arp, nullptr);

    // Six steps at 96 ticks per quarter in 3/4 at 100 BPM: relative notes and two
    // absolute ones, then the pattern's end.
    const int begins[] = {0, 48, 96, 144, 192, 240, 288};
    const int ends[] = {40, 90, 130, 190, 230, 280, 288};
    const int notes[] = {0, 7, -40, 12, 3, -72, -1};
    const int velocities[] = {100, 90, 80, 70, 60, 50, 0};
    arp->setPatternSteps(SliceSequence(false, begins, ends, notes, 6, 100.0f, 96, 3, 4, velocities, nullptr), false,
                         false);
    SliceSequence copy;
    ASSERT_TRUE(copyArpeggiatorPattern(part, arp, copy));
    ASSERT_EQ(copy.count(), 7);

    Presses presses;
    auto* view = new MidiPatternDragView(819, 530, 34, 24, 0, &presses, true);
    s.window()->addControl(view);
    view->setPattern("Part 1 Arp", &copy, 48, 0.0f);
    std::vector<Drag> drags;
    platformSetFileDragHook([&](const char* path, void* v, void* e) {
        drags.push_back({path, v, e});
        return true;
    });
    s.driver->mouseDown(819 + 17, 530 + 12);
    s.driver->mouseUp(819 + 17, 530 + 12);
    s.idle(1);
    platformSetFileDragHook(nullptr);

    ASSERT_EQ(presses.controls.size(), 1u);
    EXPECT_EQ(presses.controls[0], view);
    SimpleString expected;
    temporaryPath(expected, "Part 1 Arp.mid");
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].path, expected.text());
    auto* frame = dynamic_cast<EditorFrame*>(s.frame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(drags[0].view, frame);
    EXPECT_EQ(drags[0].event, &frame->lastMouseDown());
    EXPECT_EQ(view->dragStart(), kit::Point(819 + 17, 530 + 12));
    // Keys: relative notes over base 48, absolute ones as they are; the last note ends
    // 2 ticks early; channel 0.
    expectFile(expected.text(), 96, 100.0, 3, 4,
               expectedEvents({{0, 40, 48, 100},
                               {48, 90, 55, 90},
                               {96, 130, 40, 80},
                               {144, 190, 60, 70},
                               {192, 230, 51, 60},
                               {240, 278, 72, 50}},
                              0));
}

} // namespace productmidipatterndrag
