// Rendering the zone editor's gain offsets into a sound source: the instrument's
// recordings are made by sox, the offsets are rendered, and a second database
// reads the saved sound source back. What it plays (the recording read by the
// product's decoder, scaled by the saved Level) must equal sox's decode of the
// recording scaled by the offset, to one 24-bit step (numpy).
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "RenderCommands.h"
#include "SampleDatabase.h"
#include "SampleFile.h"
#include "SampleWaveform.h"
#include "TestSupport.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zone_rendered_source {

// Every sample of the instrument with the lowest key of its zone.
template <class Visit>
void forEachKeyedSample(InstrumentMultisample* instrument, Visit visit)
{
    // Walks zone, bundle, stack, velocity layer and waveform in index order. The callback gets the
    // zone's minPitch, not a pitch of the sample itself, so a test that looks for a key must use
    // the lowest key of a zone.
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        HitBundle* bundle = zone->getHitBundle();
        // A zone without a bundle is skipped by the loop condition.
        for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; v < stack->getHitVelocityCount(); ++v)
                for (int w = 0; w < stack->getHitVelocity(v)->getWaveformCount(); ++w)
                    visit(zone->minPitch, stack->getHitVelocity(v)->getWaveform(w));
        }
    }
}

// The frames the product plays for the sample: its recording through the
// product's decoder (first channel), scaled by its Level; empty on failure.
std::vector<float> playedFrames(SampleWaveform* sample, std::string& path)
{
    int error = 0;
    // The returned object is owned here and freed on every return path. An error code counts as
    // failure even when an object came back.
    std::unique_ptr<SampleFile> file(getSampleFileInfo(sample, &error));
    if (!file || error != 0)
        return {};
    path = file->path.text();
    // The decoder gets one separate buffer per channel, each sized for the full length. All
    // channels are read although only the first is returned.
    std::vector<std::vector<float>> channels(file->channelCount, std::vector<float>(file->frameCount));
    std::vector<float*> destinations;
    for (auto& channel : channels)
        destinations.push_back(channel.data());
    int32_t count = file->frameCount;
    // count goes in as the number of frames wanted and is compared again afterwards, so a short
    // read yields an empty result instead of a tail of zeros.
    if (file->readFrames(file->channelCount, destinations.data(), &count, 0, -1, 0.0f, 0, nullptr) != 0
        || count != file->frameCount)
        return {};
    std::vector<float> frames = channels[0];
    for (float& frame : frames)
        frame *= sample->level;
    return frames;
}

} // namespace zone_rendered_source

TEST(ZoneRenderedSource, TheSavedSoundSourcePlaysItsRecordingsScaledByTheOffsets)
{
    using namespace zone_rendered_source;
    const std::string dir = brastel::test::makeTempDir("zonerendered");
    const std::string sounds = dir + "/Soundsources";
    // Starts at a failing value, so a command that never sets the status cannot pass the check.
    int status = -1;
    std::string said = render_commands::runJoined(brastel::test::systemPython() + " '"
                                                      + brastel::test::sourcePath("tools/fixtures/layer_sources.py")
                                                      + "' '" + sounds + "' RenderLib --wheels 1",
                                                  &status);
    ASSERT_EQ(status, 0) << said;

    const int quieter = 60;
    {
        // The inner scope destroys this database before the second one opens the library, so the
        // checks below see what was saved and not objects still in memory.
        SampleDatabase database(0);
        InstrumentMultisample* instrument = zone_editing::loadLibraryInstrument(database, sounds.c_str(), "Wheels");
        ASSERT_NE(instrument, nullptr);
        zone_editing::captureReferences(instrument);
        const int all = zone_editing::countSamples(instrument);
        // Guards against a nearly empty library, with which the later comparisons would prove
        // little.
        ASSERT_GT(all, 10);
        EXPECT_EQ(zone_editing::applySampleOffsets(nullptr, instrument, zone_editing::SampleFilter(), 1.0f,
                                                   zone_editing::gainOffsetFactor(2), false),
                  all);
        zone_editing::SampleFilter one;
        one.note = quieter;
        // Exactly one sample matches note 60. The -4 is expected to replace the +2 given to all
        // samples before, not to add to it; the factors written below rely on that.
        EXPECT_EQ(zone_editing::applySampleOffsets(nullptr, instrument, one, 1.0f, zone_editing::gainOffsetFactor(-4),
                                                   false),
                  1);
        ZoneEditSelection selection;
        // The selection names a single note, yet the check below expects the offsets of all
        // samples in the saved sound source.
        selection.note = quieter;
        selection.velocity = 100;
        ASSERT_TRUE(zone_editing::renderToSoundSource(&database, instrument, selection));
    }

    SampleDatabase reread(0);
    InstrumentMultisample* saved = zone_editing::loadLibraryInstrument(reread, sounds.c_str(), "Wheels");
    ASSERT_NE(saved, nullptr);
    const std::string listing = dir + "/listing.tsv";
    std::ofstream out(listing);
    int written = 0;
    // A failed ASSERT leaves only this lambda, and the walk goes on with the next sample. A sample
    // without frames does not raise written, so the count after the loop also falls short.
    forEachKeyedSample(saved, [&](int key, SampleWaveform* sample) {
        std::string path;
        const std::vector<float> frames = playedFrames(sample, path);
        ASSERT_FALSE(frames.empty()) << sample->audioFilePath.text();
        const std::string raw = dir + "/played" + std::to_string(written++) + ".f32";
        std::FILE* file = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(frames.data(), sizeof(float), frames.size(), file), frames.size());
        std::fclose(file);
        char factor[32];
        // Nine significant digits are enough to carry a float through text unchanged. Key 60 gets
        // the factor for -4, all others the one for 2.
        std::snprintf(factor, sizeof factor, "%.9g", double(zone_editing::gainOffsetFactor(key == quieter ? -4 : 2)));
        // One row per sample: the recording's path, the raw float file with the played frames, and
        // the expected factor.
        out << path << '\t' << raw << '\t' << factor << '\n';
    });
    // Flushes the buffered rows to disk before the Python script opens the listing.
    out.close();
    ASSERT_EQ(written, zone_editing::countSamples(saved));

    // The script receives only the listing and finds the other files through it. Its exit status
    // is the verdict, and its output is shown when the check fails.
    said = render_commands::runJoined(brastel::test::systemPython() + " '"
                                          + brastel::test::sourcePath("tests/authoring/scripts/check_rendered_levels.py")
                                          + "' '" + listing + "'",
                                      &status);
    EXPECT_EQ(status, 0) << said;
}
