// A sampled organ rendered by the command-line renderer at 48 kHz: the
// patch, saved by the product's own part, plays a tonewheel library (key n a
// looped sox sine of 100 + n Hz) in the data folder's sound sources as a
// drawbar organ; each drawbar alone sounds the wheel of its footage. The
// rendered WAV is read by sox and measured by numpy.
#include "KnobCurves.h"
#include "LibraryItemRef.h"
#include "RenderCommands.h"
#include "SampledLayerWriter.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "ProductWriter.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace organ_render {

using brastel::test::makeTempDir;
using brastel::test::sourcePath;
using render_commands::runJoined;

std::string python() { return brastel::test::systemPython(); }

constexpr const char* kLibrary = "Tonewheels";
constexpr int kLayerA = 7;
constexpr int kKeyTrack = kLayerA + RhLayeredSynth::kKeyTrackPlace;
constexpr int kMultiplierType = kLayerA + RhLayeredSynth::kMultiplierTypePlace;
constexpr int kMultiplier = kLayerA + RhLayeredSynth::kMultiplierPlace;
constexpr int kDrawbar1 = kLayerA + 32;
constexpr int kOrganStep = 3;

// The library in the data folder's sound sources (once per process), and
// in this process's database, which may have looked at the folder before.
bool installWheels() { return sampled_layer::installLibrary(kLibrary, "--wheels 1", true); }

// Saves, through the product's part, a patch whose layer A plays the
// library's "Wheels" as an organ with one drawbar out.
bool writeOrganPatch(const std::string& path, int drawbar)
{
    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    part->setParameter(kLayerA + RhLayeredSynth::kTypePlace, 0, 0,
                       indexToParameterValue(RhLayeredSynth::kSourceTypeLoaded));
    part->setParameter(kKeyTrack, 0, 0, indexToParameterValue(2));
    if (!sampled_layer::placeSource(writer, part, "Wheels", kLibrary))
        return false;
    // Pedals, percussion, foldback, the ninth drawbar's mute and damping off.
    for (int offset : {10, 11, 16, 25, 26, 28})
        part->setParameter(kDrawbar1 + offset, 0, 0, 0.0f);
    for (int d = 1; d <= 9; ++d)
        part->setParameter(kDrawbar1 + d - 1, 0, 0, d == drawbar ? 1.0f : 0.0f);
    part->setParameter(kMultiplierType, 0, 0, indexToParameterValue(kOrganStep));
    part->setParameter(kMultiplier, 0, 0, 1.0f);
    writer.runMainThreadTasks();
    return part->loadsUnfinished() == 0 && part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
}

// Key 60 held a second from half a second on. The stream set is built on
// the main thread once the source is placed; the renderer's wait for the
// loads idles until it is.
const char kSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=60, velocity=100, time=480))
t.append(mido.Message('note_off', note=60, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

} // namespace organ_render

// Drawbar 4 (4') at note 60 sounds the wheel of key 72, 172 Hz; drawbar 1
// (16') that of key 48, 148 Hz.
TEST(SampledOrganRender, EachDrawbarSoundsTheWheelOfItsFootage)
{
    using namespace organ_render;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    ASSERT_TRUE(installWheels());
    const std::string dir = makeTempDir("organrender");
    const std::string song = dir + "/song.mid";
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/song.py", kSong));
    int status = -1;
    std::string said = runJoined(python() + " '" + dir + "/song.py' '" + song + "'", &status);
    ASSERT_EQ(status, 0) << said;

    struct Case {
        int drawbar;
        double hz;
    };
    for (const Case& c : {Case{4, 172.0}, Case{1, 148.0}}) {
        SCOPED_TRACE(testing::Message() << "drawbar " << c.drawbar);
        const std::string patch = dir + "/Organ" + std::to_string(c.drawbar) + ".prt_brs";
        ASSERT_TRUE(writeOrganPatch(patch, c.drawbar));
        const std::string wav = dir + "/organ" + std::to_string(c.drawbar) + ".wav";
        said = runJoined(std::string("timeout 300 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                             "' --patch '" + patch + "' --rate 48000 --tail 0.3 '" + song + "' '" + wav + "'",
                         &status);
        ASSERT_EQ(status, 0) << said;
        std::printf("renderer: %s\n", said.c_str());
        EXPECT_EQ(runJoined("sox --i -r '" + wav + "'"), "48000");
        const std::string raw = dir + "/organ" + std::to_string(c.drawbar) + ".f32";
        said = runJoined("sox '" + wav + "' -e floating-point -b 32 -t raw '" + raw + "' remix 1", &status);
        ASSERT_EQ(status, 0) << said;
        const std::string measured =
            runJoined(python() + " '" + sourcePath("tests/master/scripts/multiplier_measure.py") + "' peak '" + raw +
                          "' 48000 0.7 0.6 400",
                      &status);
        ASSERT_EQ(status, 0) << measured;
        const std::vector<double> hz = brastel::test::numbersInList(measured);
        ASSERT_EQ(hz.size(), 1u) << measured;
        std::printf("rendered organ, drawbar %d alone: %.3f Hz\n", c.drawbar, hz[0]);
        EXPECT_NEAR(hz[0], c.hz, 0.005 * c.hz);
    }
}
