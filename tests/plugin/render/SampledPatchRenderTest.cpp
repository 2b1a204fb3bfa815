// A patch whose layer plays sampled sound sources, saved by the product's own
// part and rendered by the command-line renderer: the renderer waits until
// the loads the patch starts are done.
#include "LibraryItemRef.h"
#include "PartParameterLayout.h"
#include "RhLayeredSynth.h"
#include "RenderCommands.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "ProductWriter.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Named apart: the test files of this folder compile as one unit.
namespace sampled_render {

using brastel::test::makeTempDir;
using brastel::test::sourcePath;
using render_commands::runJoined;

std::string python() { return brastel::test::systemPython(); }

// The oscillator choice of a layer that plays its sound source.
constexpr int kSampledOscillator = 10000;

// The product's sound-source folder in this test's data folder, holding the
// fixture library "Keys" with one-second samples (written once per process).
bool installLibrary()
{
    static int made = -1;
    if (made < 0) {
        SimpleString data;
        VexoProduct::getProductDataFolder(data);
        const std::string sounds = std::string(data.text()) + "/Soundsources";
        int status = -1;
        const std::string said = runJoined(python() + " '" + sourcePath("tools/fixtures/layer_sources.py") + "' '" +
                                               sounds + "' Keys --seconds 1",
                                           &status);
        EXPECT_EQ(status, 0) << said;
        made = status == 0 ? 1 : 0;
    }
    return made == 1;
}

// Saves, through the product's part, a patch whose layer A plays the
// library's instrument; the part loads it first, as the musician's does.
bool writeSampledPatch(const std::string& path, const char* instrument)
{
    VexoDadudOzuduv writer;
    render_commands::startWriter(writer);
    auto* part = static_cast<VexoEngine*>(writer.part(0));
    // Layer A plays its sound source, with every sub-layer on.
    part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                       indexToParameterValue(kSampledOscillator));
    for (int i = 0; i < 4; ++i)
        part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0,
                                     1.0f);
    LibraryItemRef item;
    item.setName(instrument);
    item.library.assign("Keys");
    if (part->setLayerSoundSource(0, &item, nullptr, 0, 1) != 1)
        return false;
    for (int i = 0; i < 60000 && (part->loadsQueued() > 0 || part->loadsUnfinished() > 0); ++i) {
        writer.runMainThreadTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.runMainThreadTasks();
    return part->loadsUnfinished() == 0 && part->savePatchFile(path.c_str(), nullptr, nullptr, 0) == 1;
}

// Key 36 struck at frame 0 and held a second.
const char kSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=36, velocity=127, time=0))
t.append(mido.Message('note_off', note=36, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

struct SampledRender : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(installLibrary());
        dir = makeTempDir("sampledrender");
        song = dir + "/song.mid";
        brastel::test::writeFileBytes(dir + "/song.py", kSong);
        int status = -1;
        const std::string said = runJoined(python() + " '" + dir + "/song.py' '" + song + "'", &status);
        ASSERT_EQ(status, 0) << said;
    }
    std::string render(const std::string& patch, const std::string& wav, const std::string& extra, int* status)
    {
        return runJoined(std::string("timeout 300 ") + BRASTEL_RENDERER + " --module '" + BRASTEL_MODULE +
                             "' --patch '" + patch + "' --tail 0.5 " + extra + " '" + song + "' '" + wav + "'",
                         status);
    }
    std::string dir, song;
};

} // namespace sampled_render

using sampled_render::SampledRender;

// The renderer asks the product's module for the loads the restored patch
// started (the module knows the question) and writes the WAV once they are
// done. How long they take depends on the machine, so the timeout itself is
// shown with the tone module.
TEST_F(SampledRender, TheRendererWaitsForTheLoadsThePatchStarts)
{
    using namespace sampled_render;
    const std::string patch = dir + "/Piano.prt_brs";
    ASSERT_TRUE(writeSampledPatch(patch, "Piano"));
    const std::string saved = brastel::test::readFileBytes(patch);
    ASSERT_NE(saved.find("name=\"Piano\""), std::string::npos) << "the patch names its sound source";

    const std::string wav = dir + "/piano.wav";
    int status = -1;
    const std::string said = render(patch, wav, "", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("does not report its sound-source loads"), std::string::npos) << said;
    // A second of song, half a second of tail and the last event's frame.
    EXPECT_EQ(runJoined("sox --i -s '" + wav + "'"), "66151") << said;
}
