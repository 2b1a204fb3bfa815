// The product's part engine: its MIDI filter (channel, tags, the master's
// input mapper, a part reading its patch), the Stack gain of a started note,
// the product's defaults, the current patch folder and clearing a part.
#include "InputMapper.h"
#include "LayerSoundSources.h"
#include "LibraryItemRef.h"
#include "MasterEngineBase.h"
#include "MasterTestEngine.h"
#include "StackZone.h"
#include "ValueConversions.h"
#include "VexoProduct.h"
#include "VexoTestSupport.h"
#include "../engine/ZoneFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kChannel = 3;

struct FilterCase {
    const char* what;
    int status;
    int tag;
    bool sounds;
};

// Without an input mapper: host events need the part's channel; the engine's
// own notes play on any channel, its other events need the channel too.
TEST(VexoEngineFilter, ChannelAndTagDecideWithoutAMapper)
{
    const FilterCase cases[] = {
        {"host note on the part's channel", 0x90 | kChannel, 0, true},
        {"host note on another channel", 0x90 | 5, 0, false},
        {"engine note on another channel", 0x90 | 5, 54, true},
        {"arpeggiator note on channel 1", 0x90, 35, true},
    };
    VexoProbe part;
    part.setSampleRate(44100.0f);
    part.allocateVoices();
    part.setMidiChannel(kChannel);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        part.stopVoices(1);
        ASSERT_TRUE(soundingNotes(part).empty());
        sendMidi(part, c.status, 60, 100, c.tag);
        EXPECT_EQ(soundingNotes(part).size(), c.sounds ? 1u : 0u);
        EXPECT_TRUE(part.restarts.empty());
    }
}

TEST(VexoEngineFilter, TaggedControllerNeedsTheChannelAndLoopRestartGoesNoFurther)
{
    VexoProbe part;
    part.setSampleRate(44100.0f);
    part.allocateVoices();
    part.setMidiChannel(kChannel);
    // A tagged controller on another channel is refused before the engine.
    EXPECT_EQ(sendMidi(part, 0xB0 | 5, 7, 0, 54), 0);

    // Tag 53 restarts the flourish loop of its note, on any channel, and
    // starts no voice.
    EXPECT_EQ(sendMidi(part, 0x90 | 9, 64, 90, VexoEngine::kFlourishLoopTag, 17), 0);
    EXPECT_EQ(sendMidi(part, 0x80 | kChannel, 65, 0, VexoEngine::kFlourishLoopTag), 0);
    ASSERT_EQ(part.restarts.size(), 2u);
    EXPECT_EQ(part.restarts[0].note, 64);
    EXPECT_EQ(part.restarts[0].velocity, 90);
    EXPECT_EQ(part.restarts[0].offset, 17);
    EXPECT_EQ(part.restarts[1].note, 65);
    EXPECT_TRUE(soundingNotes(part).empty());
    // A tag-53 controller is no loop restart: it needs the channel.
    EXPECT_EQ(sendMidi(part, 0xB0 | 9, 7, 0, VexoEngine::kFlourishLoopTag), 0);
    EXPECT_EQ(part.restarts.size(), 2u);
}

// While the part reads a patch every event is refused and the voices are
// asked to stop at the next render.
TEST(VexoEngineFilter, EventsWhileReadingAPatchAreRefusedWithAPendingStop)
{
    VexoProbe part;
    part.setSampleRate(44100.0f);
    part.allocateVoices();
    part.setMidiChannel(0);
    sendMidi(part, 0x90, 60, 100);
    ASSERT_EQ(soundingNotes(part).size(), 1u);
    part.clearPendingStop();

    int answer = -1, pending = -1, reading = -1;
    part.duringModuleRead = [&] {
        reading = part.isReadingPatch();
        answer = sendMidi(part, 0x90, 62, 100, 54);
        pending = part.pendingStop();
    };
    const std::string text = "<VexoPart >\n<SynthEngine >\n</SynthEngine>\n </VexoPart>\n ";
    part.setChunk(text.c_str(), int(text.size()) + 1, 0);
    EXPECT_EQ(reading, 1);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(soundingNotes(part), std::vector<int>{60});
    EXPECT_EQ(part.isReadingPatch(), 0);
}

class MapperHost : public TestMaster {};

// With the input mapper's Live mode on, a host event passes when the mapper
// says so: note-offs, velocity-0 note-ons and the sustain pedal by its
// release flag, everything else by its pass flag, whatever the channel.
TEST(VexoEngineFilter, InputMapperDecidesHostEvents)
{
    MapperHost host;
    InputMapper mapper(&host, 1);
    VexoProbe part(2);
    part.setSampleRate(44100.0f);
    part.allocateVoices();
    part.setMidiChannel(kChannel);
    part.setInputMapper(&mapper);
    ASSERT_EQ(mapper.getLiveMode(), 1);

    const InputMapperVerdict on = mapper.filterEvent(0x90, 60, 100, 2, 6);
    sendMidi(part, 0x90 | 6, 60, 100);
    EXPECT_EQ(soundingNotes(part).size(), on.pass ? 1u : 0u);

    // The slot of part 2 switched on: the note passes on another channel.
    host.setParameter(1 + InputMapper::kSimpleBase + 16 + 2, 0, 0, 1.0f);
    const InputMapperVerdict live = mapper.filterEvent(0x90, 61, 100, 2, 6);
    ASSERT_TRUE(live.pass);
    sendMidi(part, 0x90 | 6, 61, 100);
    EXPECT_EQ(soundingNotes(part).size(), (on.pass ? 1u : 0u) + 1u);
}

// The Stack gain scales the started voice's level: 1 outside Stack mode, the
// zone's gain inside it, 0 for a note outside every zone.
TEST(VexoEngineStack, StartedNotesTakeTheStackGain)
{
    MapperHost host;
    InputMapper mapper(&host, 1);
    VexoProbe part(1);
    part.setSampleRate(44100.0f);
    part.allocateVoices();
    part.setInputMapper(&mapper);
    EXPECT_FLOAT_EQ(part.startNote(60, 100), 1.0f);

    host.setParameter(1 + InputMapper::kMapMode, 0, 0, indexToParameterValue(InputMapper::kModeStack));
    ASSERT_EQ(mapper.getLiveMode(), 2);
    StackZone zone = mapper.getZone(1);
    zone.bar = 0;
    zone.left = 40;
    zone.right = 80;
    zone.leftRamp = 10;
    mapper.setZone(1, zone);
    const StackZone published = mapper.publishedZone(1);
    for (int key : {30, 50, 60, 79, 90}) {
        SCOPED_TRACE(key);
        const bool inside = InputMapper::zoneCovers(published, key);
        const float expected = inside ? InputMapper::zoneGain(published, key) : 0.0f;
        EXPECT_FLOAT_EQ(part.startNote(key, 100), expected);
    }
    EXPECT_FLOAT_EQ(part.startNote(20, 100), 0.0f);
    EXPECT_GT(part.startNote(60, 100), 0.0f);
}

TEST(VexoEngineDefaults, ProductDefaultsOfTheListedParameters)
{
    VexoProbe part;
    struct Case {
        int index;
        float expected;
    };
    std::vector<Case> cases;
    for (int i : {154, 197, 198, 199, 201, 301, 302, 303, 305, 576, 619, 620, 621, 623, 723, 724, 725, 727})
        cases.push_back({i, 0.0f});
    for (int i : {155, 577})
        cases.push_back({i, 0.5f});
    for (int i : {200, 304, 622, 726})
        cases.push_back({i, 1.0f});
    // The eighth parameter of each modulation envelope.
    for (int g = 0; g < 6; ++g)
        if (part.modEnvelopeId(g) >= 0)
            cases.push_back({part.modEnvelopeId(g) + 7, 1.0f});
    ASSERT_GE(cases.size(), 26u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        part.setParameter(c.index, 0, 0, 0.37f);
        part.applyProductDefault(c.index);
        EXPECT_FLOAT_EQ(part.getParameterValue(c.index), c.expected);
    }
    // Others are left alone.
    for (int i : {153, 156, 202, 2298 + 6, 2500}) {
        part.setParameter(i, 0, 0, 0.37f);
        part.applyProductDefault(i);
        EXPECT_FLOAT_EQ(part.getParameterValue(i), 0.37f) << i;
    }
}

TEST(VexoEngineFolders, CurrentPatchFolder)
{
    VexoProbe part;
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    SimpleString folder;
    part.getCurrentPatchFolder(folder);
    EXPECT_EQ(std::string(folder.text()), std::string(data.text()) + "/Settings Library/Patches/User");

    part.currentPatch().path.assign("/lib/Settings Library/Multis/Factory");
    part.getCurrentPatchFolder(folder);
    EXPECT_STREQ(folder.text(), "/lib/Settings Library/Patches/Factory");

    SimpleString given;
    part.getDataFolder(given);
    EXPECT_STREQ(given.text(), data.text());
}

TEST(VexoEngineClear, ClearingWithSourcesEmptiesTheMainSlots)
{
    VexoProbe part;
    MemoryInstrument a(60, 2, 1, 1), b(70, 1, 1, 1);
    part.layerSources(0).setSource(a.instrument.get(), 0, 50, 90);
    part.layerSources(1).setSource(b.instrument.get(), 0, 10, 20);
    part.layerSources(1).setSource(a.instrument.get(), 1, 0, 127);
    part.layerSources(0).sourceRef(0)->name.assign("Strings");

    part.clearPart(0);
    EXPECT_EQ(part.layerSources(0).getSource(0), a.instrument.get());

    part.clearPart(1);
    EXPECT_EQ(part.layerSources(0).getSource(0), nullptr);
    EXPECT_EQ(part.layerSources(1).getSource(0), nullptr);
    EXPECT_EQ(part.layerSources(1).getSource(1), a.instrument.get());
    EXPECT_TRUE(part.layerSources(0).sourceRef(0)->name.isEmpty());
    part.layerSources(1).setSource(nullptr, 1, 0, 127);
}

} // namespace
