// The time signature part 1's arpeggiator plays its pattern in, as a musician changes
// it: the product's plug-in started by the test host through its entry point, its
// editor opened in a window the test makes as a host does, under Xvfb; the command
// menu's "Sound Designer" submenu opens the panel and the signature is chosen in the
// list its menu opens, every step an xdotool click. numpy finds the onsets of the
// notes part 1 plays before and after.
#include "ArpTimeSignaturePane.h"
#include "Arpeggiator.h"
#include "LayoutCheck.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductMasterPane.h"
#include "RhLayeredSynth.h"
#include "SliceSequence.h"
#include "SoundDesignerTools.h"
#include "SteppersAndContextMenus.h"
#include "TestSupport.h"
#include "TimeSignatureChoice.h"
#include "TimeSignaturePane.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "EditorOnScreen.h"

namespace productarptimesignature {

constexpr std::int32_t kP = 756;
constexpr float kRate = 44100.0f;
constexpr int kFrames = 512;
constexpr int kTicksPerQuarter = 960;
// Sixteen steps of a quarter beat: one bar of 4/4. At 120 BPM a step is 125 ms.
constexpr int kSteps = 16;
constexpr double kStep = 0.125;
constexpr double kHeld = 4.0;

std::string hexValue(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Layer A plays a sine at full level at once with 20 ms of release: each note has faded
// before the next step begins, so every step is an onset of its own.
bool loadShortSine(VexoEngine* part, const std::string& dir)
{
    const std::string voice = dir + "/Voice.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"" + hexValue(indexToParameterValue(1)) + "\" level=\"3f400000\" reptch=\"" + hexValue(1.0f) +
        "\" semi=\"" + hexValue(indexToParameterValue(24)) + "\" oct=\"" + hexValue(indexToParameterValue(2)) +
        "\" hrdsnc=\"" + hexValue(1.0f) + "\" >\n</OSC>\n "
        "<AENV c=\"2\" >\n<p l=\"3f800000\" t=\"00000000\" s=\"0\" c=\"3f800000\" >\n</p>\n"
        "<p l=\"00000000\" t=\"" + hexValue(0.0002f) + "\" s=\"0\" c=\"3f800000\" >\n</p>\n</AENV>\n "
        "<AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
        " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    return brastel::test::writeFileBytes(voice, text) &&
           part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()) == 0;
}

SliceSequence barOfSteps()
{
    SliceSequence sequence(1);
    sequence.steps.clear();
    sequence.ticksPerQuarter = static_cast<float>(kTicksPerQuarter);
    const int step = kTicksPerQuarter / 4;
    for (int i = 0; i < kSteps; ++i) {
        SliceSequenceStep s;
        s.init(i * step, i * step + step / 2, 0, 100, -1);
        sequence.appendStep(&s);
    }
    SliceSequenceStep marker;
    marker.init(kSteps * step, 0, -1, 127, -1);
    sequence.appendStep(&marker);
    return sequence;
}

// Onset times (s): where the amplitude envelope (the analytic signal's magnitude,
// smoothed over 1 ms) rises through 55 % of its peak after falling below 45 %, at least
// 60 ms (half a step) after the onset before.
const char kOnsets[] = R"(
import json, sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
rate = float(sys.argv[2])
spectrum = np.fft.fft(x)
h = np.zeros(len(x))
h[0] = 1
h[1:(len(x) + 1) // 2] = 2
if len(x) % 2 == 0:
    h[len(x) // 2] = 1
env = np.abs(np.fft.ifft(spectrum * h))
k = max(1, int(rate * 0.001))
env = np.convolve(env, np.ones(k) / k, mode='same')
peak = env.max() if env.size else 0.0
high, low = 0.55 * peak, 0.45 * peak
# A note's own attack may cross the level twice; notes are half a step apart at least.
gap = int(rate * 0.06)
kept = []
for i in np.flatnonzero((env[1:] > high) & (env[:-1] <= high)) + 1:
    if not kept or ((env[kept[-1]:i] < low).any() and i - kept[-1] > gap):
        kept.append(i)
print(json.dumps([round(i / rate, 6) for i in kept]))
)";

std::vector<double> onsets(const std::vector<float>& left, const std::string& dir, const std::string& name)
{
    const std::string raw = dir + "/" + name + ".f32";
    brastel::test::writeFileBytes(raw, std::string(reinterpret_cast<const char*>(left.data()), left.size() * 4));
    brastel::test::writeFileBytes(dir + "/onsets.py", kOnsets);
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + dir + "/onsets.py' '" + raw + "' " +
                                            std::to_string(kRate),
                                        &out),
              0)
        << out;
    return brastel::test::numbersInList(out);
}

// A note held while the arpeggiator plays it, then a tail in which it ends.
std::vector<float> renderHeld(producteditor::Session& s, int key)
{
    static float channels[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    std::vector<float> left;
    // The transport plays from the start at 120 BPM, as a host's song does.
    auto play = [&](int b) {
        VstTimeInfo& t = s.host.timeInfo;
        t.samplePos = double(b) * kFrames;
        t.sampleRate = kRate;
        t.tempo = 120.0;
        t.ppqPos = t.samplePos / kRate * 2.0;
        t.timeSigNumerator = t.timeSigDenominator = 4;
        t.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid |
                  (b == 0 ? kVstTransportChanged : 0);
        s.host.processReplacing(nullptr, outputs, kFrames);
    };
    s.host.sendMidi(0x90, key, 100);
    for (int b = 0; b < int(kHeld * kRate / kFrames); ++b) {
        play(b);
        left.insert(left.end(), channels[0], channels[0] + kFrames);
    }
    s.host.sendMidi(0x80, key, 0);
    for (int b = 0; b < 40; ++b)
        play(int(kHeld * kRate / kFrames) + b);
    return left;
}


// The faults of every rule but "overlap" that the check finds now and did not before:
// the panel lies over the window's own controls, which it hides while it is open.
std::vector<std::string> newFaults(const std::vector<layoutcheck::Fault>& before,
                                   const std::vector<layoutcheck::Fault>& after)
{
    std::vector<std::string> out;
    for (const layoutcheck::Fault& f : after) {
        bool old = false;
        for (const layoutcheck::Fault& b : before)
            old = old || (b.rule == f.rule && b.view == f.view);
        if (!old && f.rule != "overlap")
            out.push_back(f.rule + ": " + f.view);
    }
    return out;
}

} // namespace productarptimesignature

TEST(ProductArpTimeSignature, ASignatureChosenByClicksReTimesTheNotesTheArpeggiatorPlays)
{
    using namespace productarptimesignature;
    if (producteditor::ProductOnScreen::ranUnderXvfbElsewhere())
        return;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'"), 0);
    // The factory multi: part 1 is audible.
    ASSERT_TRUE(brastel::test::installFactoryDataOf(BRASTEL_MODULE));
    // The tools as the module registers them.
    installSoundDesignerTools();
    producteditor::ProductOnScreen screen;
    screen.s.designer = true;
    ASSERT_TRUE(screen.openOnData());
    producteditor::Session& s = screen.s;
    ProductMasterPane* window = screen.window;
    auto* part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->arpeggiator(), nullptr);
    s.host.startPlaying(kRate, kFrames);

    // Part 1 plays a short sine through its arpeggiator: sixteen steps of a quarter beat,
    // the clock looping at the bar.
    const std::string dir = brastel::test::makeTempDir("arp time signature");
    ASSERT_TRUE(loadShortSine(part, dir));
    const std::pair<std::int32_t, float> settings[] = {
        {RhLayeredSynth::kArpOnOff, 1.0f},
        {RhLayeredSynth::kArpClock, indexToParameterValue(4)},
        {RhLayeredSynth::kArpSpan, indexToParameterValue(kSteps)},
        {RhLayeredSynth::kArpPlay, indexToParameterValue(0)},
        {RhLayeredSynth::kArpSpeed, 0.5f},
        {RhLayeredSynth::kArpPhase, indexToParameterValue(0)},
    };
    for (const auto& [index, value] : settings)
        s.master->setParameterAndNotifyHooks(kP + index, 0, 0, value);
    part->arpeggiator()->setPatternSteps(barOfSteps(), true, false);
    // The pattern goes into play, as a saved patch puts it.
    part->arpeggiator()->swapPendingEdit(false);
    // The audio thread takes the settings in; the main thread then builds the voices'
    // groove players the arpeggiator plays through.
    {
        static float channels[16][kFrames];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
        for (int b = 0; b < 4; ++b)
            s.host.processReplacing(nullptr, outputs, kFrames);
    }
    s.master->runMainThreadTasks();
    s.idle(2);

    // As written: every step a quarter beat after the one before.
    const std::vector<double> before = onsets(renderHeld(s, 57), dir, "before");
    ASSERT_NEAR(double(before.size()), kHeld / kStep, 1.0);
    for (size_t i = 1; i < before.size(); ++i)
        EXPECT_NEAR(before[i] - before[i - 1], kStep, 0.001) << "step " << i;

    // The command menu's "Sound Designer" submenu opens the panel for the part (part 1
    // while no part is shown).
    const std::vector<layoutcheck::Fault> faultsBefore = layoutcheck::check(s.frame());
    ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Sound Designer", "Arp Time Signature"}));
    auto* pane = dynamic_cast<ArpTimeSignaturePane*>(sound_designer_tools::openPane(s.frame()));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->engine(), static_cast<RhLayeredSynth*>(part));
    TimeSignaturePane* views = pane->views();
    EXPECT_EQ(views->currentChoice(), TimeSignatureChoice::kOriginal);
    // Inside the window, every control captioned, every text fitting.
    const std::vector<std::string> added = newFaults(faultsBefore, layoutcheck::check(s.frame()));
    EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);

    // 3/4, variant A: each bar takes the source bar's third, second and fourth beats;
    // the clock still loops at four beats, so a beat of rest closes each bar.
    ASSERT_TRUE(screen.choose(views->getChoiceMenu(), {"3/4"}));
    EXPECT_EQ(views->currentChoice(), 3);
    EXPECT_EQ(part->arpTimeSignature(), TimeSignatureChoice(3, 0).toParameterValue());
    const std::vector<double> after = onsets(renderHeld(s, 57), dir, "after");
    ASSERT_NEAR(double(after.size()), kHeld / kStep * 3 / 4, 1.0);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_NEAR(after[i] - after[i - 1], i % 12 == 0 ? 5 * kStep : kStep, 0.001) << "step " << i;

    // "Original" again: the pattern plays as written.
    ASSERT_TRUE(screen.choose(views->getChoiceMenu(), {"Original"}));
    EXPECT_EQ(part->arpTimeSignature(), TimeSignatureChoice(0, 0).toParameterValue());
    const std::vector<double> again = onsets(renderHeld(s, 57), dir, "again");
    ASSERT_EQ(again.size(), before.size());
    for (size_t i = 1; i < again.size(); ++i)
        EXPECT_NEAR(again[i] - again[i - 1], kStep, 0.001) << "step " << i;

    // Chosen again in the submenu, the panel closes.
    ASSERT_TRUE(screen.choose(window->commandMenu(0), {"Sound Designer", "Arp Time Signature"}));
    EXPECT_EQ(sound_designer_tools::openPane(s.frame()), nullptr);
}
