// Values a musician sets in a part, handed from one instance of the module to
// a fresh one by the host's state (getChunk, then setChunk): custom controls
// moved to drive the sound come back with their routings and the value the
// host reads (their target's), and the fresh instance plays what the first
// played; a sampled layer's thinning comes back as it was chosen. The patches
// are saved by the product's own part; numpy compares the renders.
#include "CustomControl.h"
#include "HostChord.h"
#include "PartParameterLayout.h"
#include "ProductWriter.h"
#include "ThinRule.h"
#include "RenderCommands.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace control_position_state {

// Layer A's level, the target every control here drives.
constexpr int kLayerALevel = PartLayout::layerFirstIndex(0) + 1;
constexpr int kKnobKind = 7;
constexpr int kMenuKind = 13;

std::string hex(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Control 0 of the part, built as the custom page's editor builds it.
using BuildControl = std::function<void(CustomControl&)>;

// Saves, through the product's part, a patch whose layer A plays a held sine
// and whose control 0 (built by `build`) drives layer A's level, moved to
// `position`.
bool writeControlledPatch(const std::string& path, const BuildControl& build, float position)
{
    const std::string dir = brastel::test::makeTempDir("controlsource");
    const std::string voice = dir + "/Voice.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"" + hex(indexToParameterValue(1)) + "\" level=\"3f400000\" >\n</OSC>\n "
        "<AENV c=\"2\" >\n<p l=\"3f800000\" t=\"" + hex(0.01f) + "\" s=\"1\" c=\"3f800000\" >\n</p>\n"
        "<p l=\"00000000\" t=\"" + hex(0.05f) + "\" s=\"0\" c=\"3f800000\" >\n</p>\n</AENV>\n "
        "<AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
        " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    if (!brastel::test::writeFileBytes(voice, text))
        return false;
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    if (part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()) != 0)
        return false;
    CustomControl control;
    if (!part->getCustomControl(0, control))
        return false;
    build(control);
    if (!part->setCustomControl(0, control))
        return false;
    part->setParameter(PartLayout::kCustomControlFirst, 0, 0, position);
    writer.runMainThreadTasks();
    return part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
}

// The value part 0's "SYNTHENG" element of a host state stores under key.
bool storedValue(const std::string& state, const std::string& key, float& value)
{
    const size_t element = state.find("<SYNTHENG");
    if (element == std::string::npos)
        return false;
    const std::string pattern = " " + key + "=\"";
    const size_t at = state.find(pattern, element);
    if (at == std::string::npos)
        return false;
    const std::uint32_t bits =
        static_cast<std::uint32_t>(std::strtoul(state.c_str() + at + pattern.size(), nullptr, 16));
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// A fresh instance given the state plays the held chord for 1.5 s in blocks of
// 512; its own state afterwards goes to stateAfter.
std::vector<float> playState(const std::string& state, std::string* stateAfter = nullptr)
{
    VstHost host;
    if (!host.load(BRASTEL_MODULE)) {
        ADD_FAILURE() << host.error();
        return {};
    }
    host.startPlaying(static_cast<float>(host_chord::kChordRate), 512);
    if (host.dispatch(kPluginSetChunk, 0, static_cast<VstIntPtr>(state.size()), const_cast<char*>(state.data())) == 0)
        ADD_FAILURE() << "the state was refused";
    std::vector<float> played = host_chord::renderChord(host, 512, 0, 0, 1.5);
    if (stateAfter) {
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        stateAfter->assign(static_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0);
    }
    return played;
}

bool writeFloats(const std::string& path, const std::vector<float>& samples)
{
    return brastel::test::writeFileBytes(
        path, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
}

// The held chord, its onset and release left out, in windows of 4096 frames:
// the median window level of the first play, of the fresh instance's and of
// the play with the control elsewhere, and how far the fresh instance's
// spectrum (each bin's median over the windows) lies from the first's,
// relative to the first's. Medians and loose bounds, since another thread of
// the module may still move one play's blocks at a moment that depends on
// timing (a fault of the render path of its own); a control that came back
// wrong is far outside them (its layer ten percent louder, or silent).
const char kCompare[] = R"(
import sys
import numpy as np
def windows(p):
    x = np.fromfile(p, dtype=np.float32).astype(np.float64)[4096:-8192]
    return x[:len(x) // 4096 * 4096].reshape(-1, 4096)
def level(w):
    return float(np.median(np.sqrt(np.mean(w * w, axis=1))))
def spectrum(w):
    return np.median(np.abs(np.fft.rfft(w * np.hanning(4096), axis=1)), axis=0)
a, b, c = (windows(p) for p in sys.argv[1:4])
sa, sb = spectrum(a), spectrum(b)
apart = np.linalg.norm(sa - sb) / max(np.linalg.norm(sa), 1e-30)
print('%.6f, %.6f, %.6f, %.6f' % (level(a), level(b), level(c), apart))
)";

// The attributes of the "ThinRule" element (with its notes) in layer A's
// "MULTISAMPLE" of part 0 in a state or patch, as "name=value;" in document
// order, whatever the text's layout; empty when there is none.
std::string layerAThinning(const std::string& state)
{
    const size_t playback = state.find("<MULTISAMPLE", state.find("<SYNTHENG"));
    if (playback == std::string::npos)
        return "";
    const size_t end = state.find("</MULTISAMPLE>", playback);
    const size_t rule = state.find("<ThinRule", playback);
    if (rule == std::string::npos || rule > end)
        return "";
    // The element with its notes, to its end tag.
    const size_t close = state.find("</ThinRule>", rule);
    if (close == std::string::npos || close > end)
        return "";
    std::string attributes;
    for (size_t at = state.find("=\"", rule); at < close; at = state.find("=\"", at + 2)) {
        size_t name = at;
        while (name > rule && !std::isspace(static_cast<unsigned char>(state[name - 1])))
            --name;
        const size_t value = at + 2, valueEnd = state.find('"', value);
        attributes += state.substr(name, at - name) + "=" + state.substr(value, valueEnd - value) + ";";
    }
    return attributes;
}

struct Case {
    const char* name;
    BuildControl build;
    float position;  // where the musician left the control
    float level;     // layer A's level there
    float elsewhere; // a position that sounds otherwise
};

} // namespace control_position_state

TEST(ControlPositionState, AMovedControlComesBackFromItsTargetAndPlaysAlike)
{
    using namespace control_position_state;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const Case cases[] = {
        // A knob whose curve runs from 0.2 to 0.9 of layer A's level.
        {"knob on a curve",
         [](CustomControl& c) {
             c.setKind(kKnobKind);
             const int j = c.addRoutingTo(kLayerALevel, 0);
             c.setRoutingPoint(j, 0, 0.0f, 0.2f);
             c.setRoutingPoint(j, 1, 1.0f, 0.9f);
         },
         0.4f, 0.48f, 1.0f},
        // A menu whose three steps set layer A's level to 0.9, 0.6 and 0.3.
        {"menu on its third step",
         [](CustomControl& c) {
             c.setKind(kMenuKind);
             const int j = c.addRoutingTo(kLayerALevel, 0);
             const float steps[3] = {0.9f, 0.6f, 0.3f};
             for (int s = 0; s < 3; ++s) {
                 c.routingAt(j)->stepValues[s] = steps[s];
                 c.setChoiceText(s, s == 0 ? "Loud" : s == 1 ? "Middle" : "Soft");
             }
         },
         indexToParameterValue(2), 0.3f, indexToParameterValue(0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string dir = brastel::test::makeTempDir("controlstate");
        ASSERT_TRUE(writeControlledPatch(dir + "/Moved.prt_brs", k.build, k.position));
        ASSERT_TRUE(writeControlledPatch(dir + "/Elsewhere.prt_brs", k.build, k.elsewhere));
        std::string movedState, elsewhereState;
        {
            VstHost probe;
            ASSERT_TRUE(probe.load(BRASTEL_MODULE)) << probe.error();
            movedState = host_chord::hostState(probe, dir + "/Moved.prt_brs");
            elsewhereState = host_chord::hostState(probe, dir + "/Elsewhere.prt_brs");
        }
        std::string handedOver, handedBack;
        const std::vector<float> first = playState(movedState, &handedOver);
        const std::vector<float> again = playState(handedOver, &handedBack);
        const std::vector<float> elsewhere = playState(elsewhereState);

        // A control's value, as the host reads and the state stores it, is
        // its first target's: the fresh instance's is what the patch had.
        float saved = -1.0f, position = -1.0f;
        ASSERT_TRUE(storedValue(movedState, "Custom_0", saved));
        ASSERT_TRUE(storedValue(handedBack, "Custom_0", position)) << "the fresh instance's state holds the control";
        EXPECT_NEAR(saved, k.level, 1e-5f);
        EXPECT_FLOAT_EQ(position, saved);
        ASSERT_NE(handedBack.find("<Custom0 "), std::string::npos) << "and the control itself";

        ASSERT_TRUE(writeFloats(dir + "/first.f32", first));
        ASSERT_TRUE(writeFloats(dir + "/again.f32", again));
        ASSERT_TRUE(writeFloats(dir + "/elsewhere.f32", elsewhere));
        ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/compare.py", kCompare));
        const std::string said =
            render_commands::runJoined(brastel::test::systemPython() + " '" + dir + "/compare.py' '" + dir +
                                       "/first.f32' '" + dir + "/again.f32' '" + dir + "/elsewhere.f32'");
        const std::vector<double> figures = brastel::test::numbersInList("[" + said + "]");
        ASSERT_EQ(figures.size(), 4u) << said;
        std::printf("%s at %.4f: the host's value %.4f in the patch, %.4f after the round trip; level %.4f, "
                    "fresh instance %.4f, control elsewhere %.4f; spectra %.5f apart\n",
                    k.name, k.position, saved, position, figures[0], figures[1], figures[2], figures[3]);
        EXPECT_GT(figures[0], 0.001) << "the patch sounds";
        EXPECT_NEAR(figures[1] / figures[0], 1.0, 0.02);
        EXPECT_LT(figures[3], 0.03);
        EXPECT_GT(std::abs(figures[0] / figures[2] - 1.0), 0.1) << "the control's position is heard";
    }
}

// The thinning a musician chose in a sampled layer's "Sound Thin" menus and
// release button (every other velocity, the fifth key choice, two round
// robins, no legato samples, release round robins ignored) is in the state a
// fresh instance is given, and that instance's own state holds it as it was.
// (The parameter those controls send, "ssthin", is stored nowhere: the rule
// it stands for is.)
TEST(ThinningState, ASampledLayersThinningComesBackInTheFreshInstancesState)
{
    using namespace control_position_state;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = brastel::test::makeTempDir("thinningstate");
    const std::string patch = dir + "/Thinned.prt_brs";
    {
        VexoDadudOzuduv writer;
        render_commands::startWriter(writer);
        auto* part = static_cast<VexoEngine*>(writer.part(0));
        // A layer that plays a sampled instrument keeps its thinning with it.
        part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                           indexToParameterValue(10000));
        ThinRule& rule = part->layerThinning(0, 0);
        rule.set(1, 4, 2, 1);
        rule.releaseRoundRobins = 0;
        writer.runMainThreadTasks();
        ASSERT_EQ(part->savePatchFile(patch.c_str(), nullptr, nullptr, 0), 1);
    }
    std::string state;
    {
        VstHost probe;
        ASSERT_TRUE(probe.load(BRASTEL_MODULE)) << probe.error();
        state = host_chord::hostState(probe, patch);
    }
    const std::string written = layerAThinning(state);
    ASSERT_EQ(written.find("ThinP=4;ThinV=1;ThinRR=102;ThinRelRR=0;ThinL=1;"), 0u) << written;
    // Key choice 4 keeps the white keys moved two semitones down.
    ASSERT_NE(written.find("ThinVelRange=0;P=0;V=64;P=2;V=64;P=3;V=64;P=5;V=64;P=7;V=64;P=9;V=64;P=10;V=64;P=12;"),
              std::string::npos)
        << "the key choice's notes";
    std::string handedOver, handedBack;
    playState(state, &handedOver);
    playState(handedOver, &handedBack);
    EXPECT_EQ(layerAThinning(handedOver), written);
    EXPECT_EQ(layerAThinning(handedBack), written);
}
