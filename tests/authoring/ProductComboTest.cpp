// A combo as a sound designer builds it without a screen: a multi stacks two
// parts by velocity over sound sources of sox tones (key 60: 160 Hz in
// "Wheels", 120 Hz in "Organ"), brastel-author combo writes the combo into the
// product's data folder, and the renderer plays it through the module: soft
// notes sound the first part's pitch, hard notes the second's (numpy's FFT).
#include "ComboLibrary.h"
#include "InputMapper.h"
#include "ModulePlayback.h"
#include "PartParameterLayout.h"
#include "SampledLayerWriter.h"
#include "StackZone.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace product_combo {

// Key 60 at velocity 30 for a second, a second's rest, then at velocity 110.
const char kSoftThenHard[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=60, velocity=30, time=0))
t.append(mido.Message('note_off', note=60, velocity=0, time=960))
t.append(mido.Message('note_on', note=60, velocity=110, time=960))
t.append(mido.Message('note_off', note=60, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

constexpr const char* kLibrary = combo_library::kName;


bool playIn(VexoDadudOzuduv& writer, int p, const char* name)
{
    auto* part = static_cast<VexoEngine*>(writer.part(p));
    part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                       indexToParameterValue(module_playback::kLayerPlaysSoundSource));
    return sampled_layer::placeSource(writer, part, name, kLibrary);
}

} // namespace product_combo

TEST(ProductCombo, TheToolBuildsAVelocityComboThatTheModulePlaysPartByPart)
{
    using namespace product_combo;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    ASSERT_TRUE(combo_library::install());
    struct Removal {
        ~Removal() { combo_library::remove(); }
    } removal;
    const std::string dir = brastel::test::makeTempDir("productcombo");

    std::string multi = dir + "/Stacked.mlt";
    {
        VexoDadudOzuduv writer;
        render_commands::startWriter(writer);
        writer.ensureInitialState(0);
        ASSERT_TRUE(playIn(writer, 0, "Wheels"));
        ASSERT_TRUE(playIn(writer, 1, "Organ"));
        InputMapper* mapper = writer.inputMapper();
        mapper->setParameterValue(InputMapper::kSplit, indexToParameterValue(InputMapper::kSplitVelocity));
        StackZoneSet set;
        set.zones[0] = {0, 1, 64, 0, 0};
        set.zones[1] = {1, 64, 128, 0, 0};
        mapper->replaceZones(set);
        ASSERT_TRUE(writer.saveMulti(multi.c_str(), nullptr, 0));
    }
    // The master names the file with the product's multi extension.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().stem() == "Stacked")
            multi = entry.path().string();
    ASSERT_NE(multi.find("Stacked."), std::string::npos);
    int status = -1;
    std::string said = render_commands::runJoined("xmllint --noout '" + multi + "'", &status);
    EXPECT_EQ(status, 0) << said;

    said = render_commands::runJoined(std::string(BRASTEL_AUTHOR) + " combo '" + multi + "' Layered 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("combo Layered stored"), std::string::npos) << said;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    const std::string zmap = std::string(data.text()) + "/Soundsources/" + kLibrary + "/Combos/Layered.zmap";
    said = render_commands::runJoined("xmllint --noout '" + zmap + "'", &status);
    ASSERT_EQ(status, 0) << said;

    VexoDadudOzuduv player;
    VexoEngine* part = sampled_layer::startWritingPart(player);
    const std::string patch = module_playback::saveSourcePatch(player, part, "Layered", kLibrary, dir + "/Layered.prt_brs");
    ASSERT_FALSE(patch.empty());
    const std::string wav = module_playback::renderSong(dir, patch, kSoftThenHard);
    ASSERT_FALSE(wav.empty());
    const std::vector<double> soft = module_playback::fundamental(dir, wav, 0.2, 0.8);
    const std::vector<double> hard = module_playback::fundamental(dir, wav, 2.2, 2.8);
    ASSERT_EQ(soft.size(), 2u);
    ASSERT_EQ(hard.size(), 2u);
    EXPECT_GT(soft[1], 0.001);
    EXPECT_GT(hard[1], 0.001);
    EXPECT_NEAR(soft[0], 160.0, 1.5);
    EXPECT_NEAR(hard[0], 120.0, 1.5);
}
