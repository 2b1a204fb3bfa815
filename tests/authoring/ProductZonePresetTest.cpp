// A zone editor preset as a sound designer uses it without a screen: the preset
// raises every sample of an instrument of the product's data folder by 100 cents,
// brastel-author zone-preset saves the instrument with it, and the renderer plays
// the same patch through the module a semitone higher than before (numpy's FFT).
#include "InstrumentMultisample.h"
#include "ModulePlayback.h"
#include "PathTexts.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleLibrary.h"
#include "SampledLayerWriter.h"
#include "StringList.h"
#include "TestSupport.h"
#include "VexoProduct.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace product_zone_preset {

// Keys 48 and 72, each held for a second with a second's rest after it.
const char kTwoNoteSong[] = R"(
import sys, mido
m = mido.MidiFile(type=0, ticks_per_beat=480)
t = mido.MidiTrack()
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=48, velocity=110, time=0))
t.append(mido.Message('note_off', note=48, velocity=0, time=960))
t.append(mido.Message('note_on', note=72, velocity=110, time=960))
t.append(mido.Message('note_off', note=72, velocity=0, time=960))
m.tracks.append(t)
m.save(sys.argv[1])
)";

// Writes the preset of +cents on every sample of the library's instrument, as
// the zone editor's save makes it from an instrument whose pitch menu is there.
bool writeCentsPreset(const char* instrumentName, int cents, const std::string& path)
{
    SampleDatabase database(0);
    SimpleString sounds;
    VexoProduct::getProductDataFolder(sounds);
    appendPathComponent(sounds, "Soundsources");
    InstrumentMultisample* instrument = zone_editing::loadLibraryInstrument(database, sounds.text(), instrumentName);
    EXPECT_NE(instrument, nullptr) << sounds.text();
    if (!instrument)
        return false;
    zone_editing::captureReferences(instrument);
    const int changed = zone_editing::applySampleOffsets(nullptr, instrument, zone_editing::SampleFilter(),
                                                         zone_editing::pitchOffsetRatio(cents), 1.0f, false);
    EXPECT_EQ(changed, zone_editing::countSamples(instrument));
    std::vector<zone_editing::ZoneOffsetRecord> records;
    zone_editing::collectOffsets(instrument, records);
    EXPECT_FALSE(records.empty());
    return !records.empty() && zone_editing::writeZoneEditorPreset(path.c_str(), records);
}

} // namespace product_zone_preset

TEST(ProductZonePreset, TheToolSavesAPresetThatTheModulePlaysASemitoneHigher)
{
    using namespace product_zone_preset;
    ASSERT_FALSE(render_commands::installedProductBundle().empty());
    ASSERT_TRUE(sampled_layer::installLibrary("ZonePresetLib", "--wheels 1 --seconds 0.05"));
    const std::string dir = brastel::test::makeTempDir("productzonepreset");

    VexoDadudOzuduv writer;
    VexoEngine* part = sampled_layer::startWritingPart(writer);
    const std::string patch =
        module_playback::saveSourcePatch(writer, part, "Wheels", "ZonePresetLib", dir + "/Wheels.prt_brs");
    ASSERT_FALSE(patch.empty());

    const std::string before = module_playback::renderSong(dir, patch, kTwoNoteSong);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(std::rename(before.c_str(), (dir + "/before.wav").c_str()), 0);

    const std::string preset = dir + "/Up100.zoned";
    ASSERT_TRUE(writeCentsPreset("Wheels", 100, preset));
    int status = -1;
    std::string said = render_commands::runJoined("xmllint --noout '" + preset + "'", &status);
    EXPECT_EQ(status, 0) << said;

    said = render_commands::runJoined(std::string(BRASTEL_AUTHOR) + " zone-preset Wheels '" + preset + "'", &status);
    ASSERT_EQ(status, 0) << said;

    const std::string after = module_playback::renderSong(dir, patch, kTwoNoteSong);
    ASSERT_FALSE(after.empty());
    const double expected = 1200.0 * std::log2(std::pow(1.0005777895, 100.0));
    for (const double start : {0.2, 2.2}) {
        const std::vector<double> old = module_playback::fundamental(dir, dir + "/before.wav", start, start + 0.7);
        const std::vector<double> now = module_playback::fundamental(dir, after, start, start + 0.7);
        ASSERT_EQ(old.size(), 2u);
        ASSERT_EQ(now.size(), 2u);
        ASSERT_GT(old[1], 0.001);
        const double cents = 1200.0 * std::log2(now[0] / old[0]);
        EXPECT_NEAR(cents, expected, 1.0) << old[0] << " Hz then " << now[0] << " Hz";
    }
}
