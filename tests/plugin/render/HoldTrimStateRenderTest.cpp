// A patch whose layer envelope has its hold trim set, saved by the product's own
// part and played through the module by the test host: the host's state handed
// to a fresh instance (getChunk, then setChunk) plays what the first played, and
// the trim is heard (the same patch without it is louder). numpy compares.
#include "HostChord.h"
#include "ProductWriter.h"
#include "RenderCommands.h"
#include "RhLayeredSynth.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hold_trim_state {

// Layer A's amplitude envelope: its hold trim (place 25 of the group at 173).
constexpr int kLayerAHoldTrim = 198;

std::string hex(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Writes, through the product's part, a patch whose layer A plays a sine through
// an amplitude envelope that rises, holds and sustains, with the hold trim given.
bool writeTrimmedPatch(const std::string& path, float holdTrim)
{
    const std::string dir = brastel::test::makeTempDir("trimsource");
    const std::string voice = dir + "/Voice.prt_brs";
    const std::string text =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"" + hex(indexToParameterValue(1)) + "\" level=\"3f400000\" >\n</OSC>\n "
        "<AENV c=\"3\" >\n<p l=\"3f800000\" t=\"" + hex(0.01f) + "\" s=\"0\" c=\"3f800000\" >\n</p>\n"
        "<p l=\"3f400000\" t=\"" + hex(0.05f) + "\" s=\"1\" c=\"3f800000\" >\n</p>\n"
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
    part->setParameter(kLayerAHoldTrim, 0, 0, holdTrim);
    writer.runMainThreadTasks();
    return part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
}

// Two seconds of the held chord in blocks of 512 from a fresh instance given the state.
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
    std::vector<float> played = host_chord::renderChord(host, 512, 0, 0, 2.0);
    if (stateAfter) {
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        stateAfter->assign(static_cast<const char*>(data), size > 0 ? static_cast<size_t>(size) : 0);
    }
    return played;
}

// From 0.2 s on, in windows of 4096 frames: the median window level of the
// three renders, and how far the second's spectrum (each bin's median over the
// windows) lies from the first's, relative to the first's. Medians and loose
// bounds, since another thread of the module may still move one render's
// blocks at a moment that depends on timing (a fault of the render path of its
// own); a trim that came back wrong is far outside them (twice as loud).
const char kCompare[] = R"(
import sys
import numpy as np
def windows(p):
    x = np.fromfile(p, dtype=np.float32).astype(np.float64)[8820:]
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

bool writeFloats(const std::string& path, const std::vector<float>& samples)
{
    return brastel::test::writeFileBytes(
        path, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
}

} // namespace hold_trim_state

TEST(HoldTrimState, AStateHandedToAFreshInstancePlaysTheTrimmedEnvelopeAlike)
{
    using namespace hold_trim_state;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    const std::string dir = brastel::test::makeTempDir("holdtrimstate");
    const std::string trimmed = dir + "/Trimmed.prt_brs";
    const std::string plain = dir + "/Plain.prt_brs";
    ASSERT_TRUE(writeTrimmedPatch(trimmed, 0.5f));
    ASSERT_TRUE(writeTrimmedPatch(plain, 0.0f));

    std::string trimmedState, plainState;
    {
        VstHost probe;
        ASSERT_TRUE(probe.load(BRASTEL_MODULE)) << probe.error();
        trimmedState = host_chord::hostState(probe, trimmed);
        plainState = host_chord::hostState(probe, plain);
    }
    std::string handedOver;
    const std::vector<float> first = playState(trimmedState, &handedOver);
    ASSERT_FALSE(handedOver.empty());
    EXPECT_NE(handedOver.find("h=\"3f000000\""), std::string::npos) << "the trim is in the state";
    const std::vector<float> again = playState(handedOver);
    const std::vector<float> untrimmed = playState(plainState);

    ASSERT_TRUE(writeFloats(dir + "/first.f32", first));
    ASSERT_TRUE(writeFloats(dir + "/again.f32", again));
    ASSERT_TRUE(writeFloats(dir + "/untrimmed.f32", untrimmed));
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/compare.py", kCompare));
    const std::string said = render_commands::runJoined(brastel::test::systemPython() + " '" + dir + "/compare.py' '" +
                                                        dir + "/first.f32' '" + dir + "/again.f32' '" + dir +
                                                        "/untrimmed.f32'");
    const std::vector<double> figures = brastel::test::numbersInList("[" + said + "]");
    ASSERT_EQ(figures.size(), 4u) << said;
    std::printf("hold trim 0.5: level %.4f, after the state round trip %.4f, without the trim %.4f; spectra %.5f apart\n",
                figures[0], figures[1], figures[2], figures[3]);
    EXPECT_GT(figures[0], 0.001) << "the trimmed patch sounds";
    EXPECT_NEAR(figures[1] / figures[0], 1.0, 0.02);
    EXPECT_LT(figures[3], 0.03);
    EXPECT_LT(figures[0] / figures[2], 0.9) << "the trim changes the sound";
}
