// The product's master: eight parts of 2974 parameters, its identity and
// folders, the library names and sample search folders it sets, the part
// engines it makes, and the remote control that setting 373 switches on.
#include "../engine/PartRenderEngine.h"
#include "Arpeggiator.h"
#include "EngineObservers.h"
#include "Index.h"
#include "InputMapper.h"
#include "VstEventRecords.h"
#include "MasterTestEngine.h"
#include "StringList.h"
#include "PartParameterLayout.h"
#include "RhLayeredSynth.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoMasterAudio.h"
#include "VexoProduct.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>
#include <string>

namespace {

TEST(VexoMaster, LayoutIdentityAndFolders)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    EXPECT_EQ(master.parameterCount(), 24548);
    EXPECT_EQ(master.totalParameters(), 24548);
    EXPECT_EQ(master.parametersPerPart(), 2974);
    EXPECT_EQ(master.getPartCount(), 8);
    EXPECT_EQ(master.partParameterBase(3), 9678);
    EXPECT_EQ(master.partParameterBase(7), 756 + 2974 * 7);

    SimpleString name, version, shortForm, folder, addition("unchanged");
    master.getProductInfo(&name, &version, &shortForm, &folder, &addition);
    EXPECT_STREQ(name.text(), "Brastel");
    EXPECT_STREQ(version.text(), "1.5.0e");
    EXPECT_STREQ(shortForm.text(), "brs");
    EXPECT_STREQ(addition.text(), "unchanged");
    SimpleString data, given;
    VexoProduct::getProductDataFolder(data);
    EXPECT_STREQ(folder.text(), data.text());
    master.getDataFolder(given);
    EXPECT_STREQ(given.text(), data.text());

    EXPECT_STREQ(factoryLibraryName().text(), "Factory");
    EXPECT_STREQ(coreLibraryName().text(), "Brastel Library");
    EXPECT_STREQ(productName.text(), "Brastel");
    const std::string dataText = data.text();
    EXPECT_EQ(audioSearchFolders.addIfAbsent(dataText.c_str(), 0), 1);
    EXPECT_EQ(audioSearchFolders.addIfAbsent(dataText.substr(0, dataText.rfind('/')).c_str(), 0), 1);
}

TEST(VexoMaster, PartEnginesAreTheProductsWithTheSharedUndoRing)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    master.constructPartEngines(nullptr);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        auto* part = dynamic_cast<VexoEngine*>(master.part(p));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getPartNumber(), p);
        EXPECT_EQ(part->getParameterCount(), 2974);
        EXPECT_EQ(part->getUndoManager(), static_cast<UndoManager*>(&master));
        EXPECT_EQ(static_cast<void*>(part->inputMapper()), static_cast<void*>(master.inputMapper()));
    }
    // A part's parameter through the master's index space.
    auto* third = static_cast<VexoEngine*>(master.part(3));
    master.setParameter(9678 + 2644, 0, 0, 1.0f);
    EXPECT_FLOAT_EQ(third->getParameterValue(2644), 1.0f);
}

struct SessionCounter : ParameterListener {
    explicit SessionCounter(DadudOzuduv* owner) : master(owner) { ++made; }
    ~SessionCounter() override { ++destroyed; }
    float parameterChanged(int, intptr_t, float value) override { return value; }
    DadudOzuduv* master;
    static int made;
    static int destroyed;
};
int SessionCounter::made = 0;
int SessionCounter::destroyed = 0;

ParameterListener* makeCounter(DadudOzuduv* master) { return new SessionCounter(master); }

TEST(VexoMaster, RemoteControlSwitchMakesOneSessionForTheMastersLife)
{
    ScopedStore store;
    SessionCounter::made = SessionCounter::destroyed = 0;
    {
        // Without an installed maker the switch makes nothing.
        VexoProduct::setRemoteControlFactory(nullptr);
        VexoDadudOzuduv bare;
        bare.setParameter(VexoDadudOzuduv::kRemoteControlParameter, 0, 0, 1.0f);
        EXPECT_EQ(bare.remoteControlSession(), nullptr);
    }
    VexoProduct::setRemoteControlFactory(makeCounter);
    {
        VexoDadudOzuduv master;
        struct Step {
            int index;
            float value;
            int sessions;
        };
        const Step steps[] = {
            {VexoDadudOzuduv::kRemoteControlParameter, 0.005f, 0},  // not above 0.01
            {VexoDadudOzuduv::kRemoteControlParameter - 1, 1.0f, 0},
            {VexoDadudOzuduv::kRemoteControlParameter, 1.0f, 1},
            {VexoDadudOzuduv::kRemoteControlParameter, 1.0f, 1},  // on again: the same one
            {VexoDadudOzuduv::kRemoteControlParameter, 0.0f, 1},  // off keeps it
            {VexoDadudOzuduv::kRemoteControlParameter, 0.5f, 1},
        };
        ParameterListener* first = nullptr;
        for (const Step& s : steps) {
            master.setParameter(s.index, 0, 0, s.value);
            EXPECT_EQ(SessionCounter::made, s.sessions) << s.index << " " << s.value;
            if (s.sessions == 1 && first == nullptr)
                first = master.remoteControlSession();
            EXPECT_EQ(master.remoteControlSession(), first);
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(static_cast<SessionCounter*>(first)->master, &master);
        EXPECT_EQ(SessionCounter::destroyed, 0);
    }
    EXPECT_EQ(SessionCounter::destroyed, 1);
    VexoProduct::setRemoteControlFactory(nullptr);
}

} // namespace

// ---- the master's audio path through the product's parts

namespace {

// The first part sounds a 480 Hz sine voice at full level on its first layer; the
// master renders it through the part's render into output pair A; the
// expression switch lets controller 11 scale it.
TEST(VexoMasterAudio, PartOutputReachesPairAThroughThePartsRender)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    auto* part = static_cast<VexoEngine*>(master.part(0));
    part->setParameter(2499, 0, 0, 0.75f);  // part gain at unity
    part->setParameter(8, 0, 0, 0.75f);     // layer levels at unity
    part->setParameter(430, 0, 0, 0.75f);
    for (int i : {2477, 2505, 2506, 2507})
        part->setParameter(i, 0, 0, 0.0f);

    constexpr int kFrames = 4800;
    auto renderPeak = [&](HostOutputs& out) {
        master.processReplacing(nullptr, out.pointers, kFrames);
        return out.peak(0);
    };
    HostOutputs warm(kFrames);
    renderPeak(warm);  // the rate change asks the first buffer to drop every voice

    SineTestVoice voice;
    voice.frequency = 480.0;
    voice.sampleRate = 48000.0;
    voice.key = voice.note = 60;
    part->linkActiveVoice(&voice);

    HostOutputs first(kFrames);
    EXPECT_GT(renderPeak(first), 0.02f);
    // 480 Hz over 0.1 s: 48 rising crossings (less the voice's start).
    EXPECT_GE(first.risingCrossings(), 45);
    EXPECT_LE(first.risingCrossings(), 48);
    EXPECT_GT(first.peak(1), 0.02f);
    // Once the part's gain ramp has settled, the level it keeps.
    HostOutputs second(kFrames);
    renderPeak(second);
    HostOutputs third(kFrames);
    const float audible = renderPeak(third);
    EXPECT_GT(audible, 0.02f);
    EXPECT_GE(third.risingCrossings(), 47);
    // Nothing reaches the other pairs.
    for (int c = 2; c < 16; ++c)
        EXPECT_EQ(first.peak(c), 0.0f) << c;

    struct Case {
        const char* what;
        float expression;
        int controller11;
        float ratio;  // of the audible peak
    };
    const Case cases[] = {
        {"expression off ignores controller 11", 0.0f, 32, 1.0f},
        {"expression on follows controller 11", 1.0f, 32, 32.0f / 127.0f},
        {"back to full", 1.0f, 127, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        master.setParameter(214, 0, 0, c.expression);
        part->setOutputLevel(float(c.controller11) / 127.0f);
        HostOutputs out(kFrames);
        renderPeak(out);  // ramps settle
        HostOutputs settled(kFrames);
        EXPECT_NEAR(renderPeak(settled), audible * c.ratio, 0.02f * audible + 1e-6f);
    }
    part->unlinkActiveVoice(&voice);
    part->publishActiveVoices();
}

// A host that sets more parameters at once than one deferred pass delivers
// (every parameter of the silent second layer, then the part's gain) between
// two of its blocks: the changes land over the same steps whatever the host's
// block size, so the renders at 1 to 4,096 frames a block are equal.
TEST(VexoMasterAudio, ABurstOfParameterChangesLandsAtTheSameStepsAtEveryBlockSize)
{
    ScopedStore store;
    // A frame every block size below starts a block at: 17 * 4,096.
    constexpr int kBurstFrame = 17 * 4096;
    constexpr int kAfter = 8192;
    constexpr int kKept = 4096;  // compared: the frames around the burst
    std::vector<float> first;
    for (const int block : {512, 1, 17, 128, 4096}) {
        SCOPED_TRACE(block);
        VexoDadudOzuduv master;
        startPlaying(master);
        loadBuiltInSourcePatch(master, "burst");
        auto* part = static_cast<VexoEngine*>(master.part(0));
        const int secondLayer = DadudOzuduv::kFirstPartParameter + PartLayout::layerFirstIndex(1);
        int changes = 0;
        HostOutputs out(block);
        std::vector<float> kept;
        for (int at = 0; at < kBurstFrame + kAfter; at += block) {
            // After the first buffer, which the rate change leaves silent.
            if (at <= 4096 && 4096 < at + block)
                sendNotes(master, {{0x90, 57, 100, 4096 - at}});
            if (at == kBurstFrame) {
                for (int q = 0; q < PartLayout::kLayerStride; ++q) {
                    // The rack's slot types would rebuild units on the main thread.
                    if (q >= PartLayout::kLayerRackOffset && q < PartLayout::kLayerRackOffset + 68)
                        continue;
                    master.setParameter(secondLayer + q, 0, 0, master.getParameter(secondLayer + q));
                    ++changes;
                }
                master.setParameter(DadudOzuduv::kFirstPartParameter + 2499, 0, 0, 0.3f);
            }
            master.processReplacing(nullptr, out.pointers, block);
            for (int i = 0; i < block; ++i)
                if (at + i >= kBurstFrame - kKept && at + i < kBurstFrame + kAfter)
                    kept.push_back(out.data[0][size_t(i)]);
        }
        ASSERT_GT(changes, RhEngine::kChangesPerPass) << "more than one pass delivers";
        EXPECT_NEAR(part->getParameter(2499), 0.3f, 1e-6f);
        if (first.empty()) {
            first = kept;
            float before = 0.0f, after = 0.0f;
            for (int i = 0; i < kKept; ++i)
                before = std::max(before, std::fabs(first[size_t(i)]));
            for (size_t i = first.size() - kKept; i < first.size(); ++i)
                after = std::max(after, std::fabs(first[i]));
            EXPECT_GT(before, 0.01f) << "the note sounds";
            EXPECT_LT(after, 0.8f * before) << "the lower gain is heard";
            continue;
        }
        ASSERT_EQ(kept.size(), first.size());
        size_t differs = kept.size();
        for (size_t i = 0; i < kept.size() && differs == kept.size(); ++i)
            if (std::fabs(kept[i] - first[i]) > 1e-6f)
                differs = i;
        EXPECT_EQ(differs, kept.size()) << "the first differing frame, counted from " << kBurstFrame - kKept;
    }
}

// A host note-on sounds on output pair A, and nothing sounds before it.
TEST(VexoMasterAudio, MasterWithAPatchPlaysANoteAudibly)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    loadBuiltInSourcePatch(master, "playpatch");

    constexpr int kFrames = 4800;
    HostOutputs before(kFrames);
    master.processReplacing(nullptr, before.pointers, kFrames);
    master.processReplacing(nullptr, before.pointers, kFrames);
    EXPECT_EQ(before.peak(0), 0.0f);

    sendNote(master, 0x90, 60, 100);
    HostOutputs after(kFrames);
    master.processReplacing(nullptr, after.pointers, kFrames);
    EXPECT_GT(after.peak(0), 0.05f);
    EXPECT_GT(after.peak(1), 0.05f);
    EXPECT_GT(after.risingCrossings(), 5);
}

// The patch's amplitude envelope holds while the key is down: a note held for
// a second sounds in every 10 ms window of that second, and after the
// note-off it falls silent once its release has run, and stays so.
TEST(VexoMasterAudio, HeldNoteSoundsUntilItsNoteOffAndStopsAfterTheRelease)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    loadBuiltInSourcePatch(master, "holdpatch");

    constexpr int kWindow = 480;  // 10 ms at 48 kHz
    HostOutputs out(kWindow);
    auto windowLevel = [&] {
        master.processReplacing(nullptr, out.pointers, kWindow);
        double sum = 0.0;
        for (float v : out.data[0])
            sum += double(v) * double(v);
        return std::sqrt(sum / kWindow);
    };
    for (int w = 0; w < 10; ++w)
        windowLevel();  // the load's changes reach the part

    const double kAudible = 0.01;  // -40 dBFS
    sendNote(master, 0x90, 60, 100);
    int quiet = 0;
    int firstQuiet = -1;
    for (int w = 0; w < 100; ++w) {
        if (windowLevel() < kAudible) {
            ++quiet;
            if (firstQuiet < 0)
                firstQuiet = w;
        }
    }
    EXPECT_EQ(quiet, 0) << "the held note first fell below -40 dBFS in window " << firstQuiet;

    sendNote(master, 0x80, 60, 0);
    // The release is short: within a fifth of a second the part is
    // silent, and it stays silent for the rest of the second.
    std::vector<double> after;
    for (int w = 0; w < 100; ++w)
        after.push_back(windowLevel());
    EXPECT_GT(after.front(), 0.0) << "the release starts from the held level";
    for (size_t w = 20; w < after.size(); ++w)
        EXPECT_LT(after[w], 1e-5) << "window " << w << " after the note-off";
}

} // namespace

namespace {

TEST(VexoMaster, HostNamesOfPartParametersAreThePartsDisplayNames)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    master.resume();
    char name[64];
    master.getParameterName(master.partParameterBase(1) + RhLayeredSynth::kPoly, name, sizeof name);
    EXPECT_STREQ(name, "2Polyphony");
    // The arpeggiator's parameters are named by its own block.
    SimpleString spanName;
    ArpParamBlock block;
    block.getParameterName(RhLayeredSynth::kArpSpan - ArpParamBlock::kBaseIndex, spanName, false, "");
    ASSERT_FALSE(spanName.isEmpty());
    master.getParameterName(master.partParameterBase(0) + RhLayeredSynth::kArpSpan, name, sizeof name);
    EXPECT_EQ(std::string(name), "1" + std::string(spanName.text()));
    for (int q : {RhLayeredSynth::kPoly, RhLayeredSynth::kArpSpan, RhLayeredSynth::kArpClock, RhLayeredSynth::kShare}) {
        master.getParameterName(master.partParameterBase(0) + q, name, sizeof name);
        EXPECT_EQ(name[0], '1') << name;
        EXPECT_NE(std::string(name).substr(1, 6), "Engine") << name;
    }
}

} // namespace
