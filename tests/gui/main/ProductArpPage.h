#pragma once
// Part 1's arpeggiator page in the product's own editor: the plug-in started by the
// test host through its entry point, its editor opened headless, and the arpeggiator
// page that part 1's pane holds, with the helpers its tests share.
#include "ArpeggiatorPane.h"

#include "Arpeggiator.h"
#include "MidiPatternDragView.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "RhLayeredSynth.h"
#include "SliceSequence.h"
#include "StandInPartPane.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <vector>

namespace productarppane {

constexpr std::int32_t kPartOneFirst = 756;
constexpr std::int32_t kArpBase = kPartOneFirst + ArpeggiatorPane::kArpOffset;
constexpr int kBlock = 512;
constexpr int kTicksPerQuarter = 960;
constexpr int kStepTicks = 480;  // the half-beat clock (choice 3)

using producteditor::centreInWindow;
using producteditor::ResponderScope;

// Seven notes over eight half-beat steps, one sequence step per pattern step as the
// page writes them: the second note lasts two steps, so step 2 is its tie, a
// zero-length step at its own place. Zero-length steps at the end fill the pattern to
// `entries` steps (the longest pattern length the engine then takes).
inline SliceSequence tiedPattern(int entries = 8)
{
    const int ends[] = {480, 1440, 960, 1920, 2400, 2880, 3360, 3840};
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = float(kTicksPerQuarter);
    for (int i = 0; i < entries; ++i) {
        SliceSequenceStep step;
        if (i < 8)
            step.init(i * kStepTicks, ends[i], 0, 100, -1);
        else
            step.init(8 * kStepTicks, 8 * kStepTicks, 0, 100, -1);
        step.speed = -1.0f;  // no slide
        sequence.appendStep(&step);
    }
    SliceSequenceStep marker;
    marker.init(8 * kStepTicks, 0, -1, 127, -1);
    sequence.appendStep(&marker);
    return sequence;
}

// Part 1's arpeggiator page on show in the product's editor.
struct ArpPage {
    producteditor::Session s;
    StandInPartPane* partPane = nullptr;
    ArpeggiatorPane* pane = nullptr;
    RhLayeredSynth* part = nullptr;
    Arpeggiator* arp = nullptr;

    bool open()
    {
        // What the module's entry installs with the part editor.
        installCaptureDragView();
        // The factory multi gives part 1 a patch that sounds.
        if (!brastel::test::installFactoryDataOf(BRASTEL_MODULE) || !s.open())
            return false;
        s.host.startPlaying(44100.0f, kBlock);
        s.host.timeInfo.flags |= kVstTransportPlaying;
        s.window()->showMainPage(0);
        s.idle(1);
        partPane = dynamic_cast<StandInPartPane*>(s.window()->getPartPane(0));
        if (!partPane)
            return false;
        partPane->showPartPage(PartEditorInterface::kArpPage);
        s.idle(2);
        pane = partPane->arpeggiatorPage();
        part = dynamic_cast<RhLayeredSynth*>(s.master->getPartEngine(0));
        arp = part ? part->arpeggiator() : nullptr;
        return pane && arp && pane->arpeggiator() == arp && pane->isVisible();
    }

    void setArp(int k, float value) { s.master->setParameterAndNotifyHooks(kArpBase + k, 0, 0, value); }
    float arpValue(int k) const { return part->getParameter(ArpeggiatorPane::kArpOffset + k); }

    // The pattern above, in play, on a half-beat clock over 8 steps, switched on.
    void playTiedPattern(int entries = 8)
    {
        setArp(ArpParamBlock::kClock, indexToParameterValue(3));
        arp->setPatternSteps(tiedPattern(entries), true, false);
        arp->swapPendingEdit(false);
        setArp(ArpParamBlock::kSpan, indexToParameterValue(8));
        setArp(ArpParamBlock::kSpeed, 0.5f);
        setArp(ArpParamBlock::kMode, indexToParameterValue(kArpModeUp));
        setArp(ArpParamBlock::kOnOff, 1.0f);
        s.idle(2);
    }

    void choose(PopupMenu* menu, int position)
    {
        kit::ScriptedResponder responder;
        ResponderScope scope(&responder);
        responder.queueMenuEntry(position);
        const kit::Point at = centreInWindow(menu);
        s.driver->click(at.x, at.y);
        EXPECT_EQ(responder.pendingAnswers(), 0u) << "the menu did not open";
    }

    // Opens the menu and closes it without a choice.
    void openAndCancel(PopupMenu* menu)
    {
        kit::ScriptedResponder responder;
        ResponderScope scope(&responder);
        responder.queueMenuCancel();
        const kit::Point at = centreInWindow(menu);
        s.driver->click(at.x, at.y);
        EXPECT_EQ(responder.pendingAnswers(), 0u) << "the menu did not open";
    }

    void click(kit::View* view)
    {
        const kit::Point at = centreInWindow(view);
        s.driver->click(at.x, at.y);
    }

    void chord(bool on)
    {
        for (int key : {60, 64, 67})
            s.host.sendMidi(on ? 0x90 : 0x80, key, on ? 100 : 0);
    }

    void render(int frames)
    {
        static float buffers[16][kBlock];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = buffers[i];
        for (int done = 0; done < frames; done += kBlock) {
            s.host.processReplacing(nullptr, outputs, kBlock);
            s.host.timeInfo.samplePos += kBlock;
            s.host.timeInfo.ppqPos += kBlock / 44100.0 * 2.0;
        }
    }

    std::vector<int> litLamps() const
    {
        std::vector<int> lit;
        for (int i = 0; i < ArpeggiatorPane::kSteps; ++i)
            if (pane->lamp(i)->getValue() > 0.5f)
                lit.push_back(i);
        return lit;
    }

    int undoSteps() const { return part->getUndoManager() ? part->getUndoManager()->stepCount() : -1; }
};

} // namespace productarppane
