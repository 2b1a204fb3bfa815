// The part engine's envelopes by id: which envelope an id selects, copies in
// both directions (the changed mark of modulation envelopes), the five
// controls against a python3 reference, single-control changes, the
// whole-envelope edits, the modulation-envelope queries; and the groove
// envelopes of a hand-written "Groove Envelopes" library.
#include "DepthEnvelope.h"
#include "GrooveLibraryList.h"
#include "Loop.h"
#include "PartParameterLayout.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "SynthEngine.h"
#include "SynthLayer.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

constexpr int kAmp0 = 173, kFilter0 = 277, kPitch0 = 386;
constexpr int kAmp1 = 595, kFilter1 = 699, kPitch1 = 808;
constexpr int kMod0 = 2298;
constexpr int kModBase = PartLayout::kModEnvelopeBase;

// A part engine whose filter-module feature can be withdrawn after
// construction (the layers keep what they were built with).
class EnvelopeEngine : public SynthEngine {
public:
    explicit EnvelopeEngine(int modEnvelopeCount = 6)
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, kModBase, 0, modEnvelopeCount, nullptr)
    {
    }
    int64_t getFeatureFlags(int) override
    {
        return layerEnvelopes ? -1 : ~static_cast<int64_t>(SynthLayer::kFilterModuleFeature);
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }

    bool layerEnvelopes = true;
};

// An envelope of count n whose point i has level levels[i], time i / 20,
// shape i + 1 and curvature 0.1 (i + 1), with settings unlike the defaults.
std::unique_ptr<StoredEnvelope> shaped(const std::vector<float>& levels)
{
    const int n = static_cast<int>(levels.size()) - 1;
    auto e = std::make_unique<StoredEnvelope>(n);
    for (int i = 0; i <= n; ++i) {
        e->setTime(n - i, (n - i) / 20.0f);
        e->setLevel(i, levels[i]);
        e->setShape(i, i + 1);
        e->setCurvature(i, 0.1f * (i + 1));
    }
    e->enabled = 0;
    e->secondFlag = 1;
    e->loopOption = 2;
    e->followerSensitivity = 0.25f;
    e->sourceKind = StoredEnvelope::LoopSource;
    return e;
}

std::vector<float> levelsOf(const BreakpointEnvelope& e)
{
    std::vector<float> out;
    for (int i = 0; i <= e.count(); ++i)
        out.push_back(e.getLevel(i));
    return out;
}

std::vector<float> timesOf(const BreakpointEnvelope& e)
{
    std::vector<float> out;
    for (int i = 0; i <= e.count(); ++i)
        out.push_back(e.getTime(i));
    return out;
}

std::vector<int> shapesOf(const BreakpointEnvelope& e)
{
    std::vector<int> out;
    for (int i = 0; i < e.count(); ++i)
        out.push_back(e.getShape(i));
    return out;
}

// The envelope an id stands for, read directly from where the engine keeps it.
StoredEnvelope* heldEnvelope(EnvelopeEngine& engine, int id)
{
    for (int l = 0; l < 2; ++l) {
        SynthLayer* layer = engine.layer(l);
        if (id == 173 + 422 * l)
            return &layer->layerEnvelope;
        if (id == 277 + 422 * l)
            return layer->filterEnvelopeShapes[0].get();
        if (id == 386 + 422 * l)
            return layer->filterEnvelopeShapes[1].get();
    }
    for (int g = 0; g < 6; ++g)
        if (id == (g == 0 ? kMod0 : kModBase + 37 * (g - 1)))
            return &engine.modEnvelopeShape(g);
    return nullptr;
}

const int kAllIds[] = {kAmp0,   kFilter0,     kPitch0,           kAmp1,           kFilter1,          kPitch1,
                       kMod0,   kModBase,     kModBase + 37,     kModBase + 74,   kModBase + 111,    kModBase + 148};

} // namespace

TEST(SynthEngineEnvelopes, IdsOfTheLayerAndModulationEnvelopes)
{
    EnvelopeEngine engine;
    struct Case {
        int layer, first, second, third;
    };
    const Case withFeature[] = {{0, 173, 277, 386}, {1, 595, 699, 808}, {2, -1, -1, -1}, {-1, -1, -1, -1}};
    for (const Case& c : withFeature) {
        EXPECT_EQ(engine.firstEnvelopeOfLayer(c.layer), c.first) << c.layer;
        EXPECT_EQ(engine.secondEnvelopeOfLayer(c.layer), c.second) << c.layer;
        EXPECT_EQ(engine.thirdEnvelopeOfLayer(c.layer), c.third) << c.layer;
    }
    engine.layerEnvelopes = false;
    const Case withoutFeature[] = {{0, 173, -1, -1}, {1, 595, -1, -1}, {2, -1, -1, -1}};
    for (const Case& c : withoutFeature) {
        EXPECT_EQ(engine.firstEnvelopeOfLayer(c.layer), c.first) << c.layer;
        EXPECT_EQ(engine.secondEnvelopeOfLayer(c.layer), c.second) << c.layer;
        EXPECT_EQ(engine.thirdEnvelopeOfLayer(c.layer), c.third) << c.layer;
    }
    const int modIds[][2] = {{-1, -1}, {0, 2298}, {1, 2754}, {2, 2791}, {3, 2828}, {4, 2865}, {5, 2902}, {6, -1}};
    for (const auto& m : modIds)
        EXPECT_EQ(engine.modEnvelopeId(m[0]), m[1]) << m[0];
}

TEST(SynthEngineEnvelopes, LastModulationEnvelopeNeedsFourInUse)
{
    struct Case {
        int count, last, lastOrZero;
    };
    const Case cases[] = {{2, -1, 0}, {3, -1, 0}, {4, 3, 3}, {6, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EnvelopeEngine engine(c.count);
        EXPECT_EQ(engine.modEnvelopeCount(), c.count);
        for (int x : {-1, 0, 3, 17}) {
            EXPECT_EQ(engine.lastModEnvelopeIndex(x), c.last);
            EXPECT_EQ(engine.lastModEnvelopeIndexOrZero(x), c.lastOrZero);
            EXPECT_EQ(engine.isLastModEnvelope(x), x == c.last);
            EXPECT_FALSE(engine.isPolyLastModEnvelope(x));
        }
        // "lMEnvP" above 0.01 makes the last one play per voice.
        engine.setParameter(2504, 0, 0, 0.01f);
        EXPECT_FALSE(engine.isPolyLastModEnvelope(c.last));
        engine.setParameter(2504, 0, 0, 0.5f);
        EXPECT_TRUE(engine.isPolyLastModEnvelope(c.last));
        EXPECT_FALSE(engine.isPolyLastModEnvelope(c.last + 1));
    }
}

TEST(SynthEngineEnvelopes, GeneratorsAndStatesOfTheModulationEnvelopes)
{
    EnvelopeEngine engine(2);
    for (int g = 0; g < 6; ++g) {
        SCOPED_TRACE(g);
        ASSERT_NE(engine.modEnvelopeGenerator(g), nullptr);
        ASSERT_NE(engine.modEnvelopeState(g), nullptr);
        // By id also past the count in use.
        EXPECT_EQ(engine.modEnvelopeGeneratorById(engine.modEnvelopeId(g)), engine.modEnvelopeGenerator(g));
        EXPECT_EQ(engine.modEnvelopeValueById(engine.modEnvelopeId(g)), 0.0f);
    }
    EXPECT_NE(engine.modEnvelopeState(0), engine.modEnvelopeState(5));
    for (int g : {-1, 6}) {
        EXPECT_EQ(engine.modEnvelopeGenerator(g), nullptr);
        EXPECT_EQ(engine.modEnvelopeState(g), nullptr);
    }
    for (int id : {-1, 173, 2297, kModBase + 1, kModBase + 185}) {
        EXPECT_EQ(engine.modEnvelopeGeneratorById(id), nullptr) << id;
        EXPECT_EQ(engine.modEnvelopeValueById(id), 0.0f) << id;
    }
}

TEST(SynthEngineEnvelopes, CopiesCarryPointsAndSettingsAndMarkModulationEnvelopesChanged)
{
    EnvelopeEngine engine;
    for (size_t k = 0; k < std::size(kAllIds); ++k) {
        const int id = kAllIds[k];
        SCOPED_TRACE(id);
        // Each envelope gets its own levels: a copy landing elsewhere shows.
        const float mark = 0.05f * (k + 1);
        auto source = shaped({0.0f, 1.0f, mark, 0.5f, 0.0f});
        Loop* loop = reinterpret_cast<Loop*>(&engine);
        source->loop = loop;
        source->externalSource = &engine;
        engine.setEnvelope(id, *source);
        StoredEnvelope* held = heldEnvelope(engine, id);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(levelsOf(*held), levelsOf(*source));
        EXPECT_EQ(timesOf(*held), timesOf(*source));
        EXPECT_EQ(shapesOf(*held), shapesOf(*source));
        EXPECT_FLOAT_EQ(held->getCurvature(3), 0.4f);
        EXPECT_EQ(held->loop, loop);
        EXPECT_EQ(held->enabled, 0);
        EXPECT_EQ(held->secondFlag, 1);
        EXPECT_EQ(held->loopOption, 2);
        EXPECT_EQ(held->followerSensitivity, 0.25f);
        EXPECT_EQ(held->sourceKind, StoredEnvelope::LoopSource);
        EXPECT_EQ(held->externalSource, &engine);
        // The changed mark: set for modulation envelopes, copied for layers.
        EXPECT_EQ(held->loaded, id >= kMod0 ? 1 : 0);

        StoredEnvelope out(8);
        engine.getEnvelope(id, out);
        EXPECT_EQ(out.count(), 4);
        EXPECT_EQ(levelsOf(out), levelsOf(*source));
        EXPECT_EQ(out.loop, loop);
        EXPECT_EQ(out.followerSensitivity, 0.25f);
        EXPECT_EQ(out.loaded, id >= kMod0 ? 1 : 0);
    }
    // Every envelope still holds its own copy.
    for (size_t k = 0; k < std::size(kAllIds); ++k)
        EXPECT_FLOAT_EQ(heldEnvelope(engine, kAllIds[k])->getLevel(2), 0.05f * (k + 1)) << kAllIds[k];
}

TEST(SynthEngineEnvelopes, AnIdThatSelectsNothingReadsAndChangesNothing)
{
    EnvelopeEngine engine(2);
    // Modulation envelopes 2 to 5 are not in use; 174 and 2297 are no ids.
    const int unused[] = {-1, 0, 174, 2297, kModBase + 37, kModBase + 148, 3000};
    auto other = shaped({0.0f, 0.3f, 0.3f, 0.0f});
    for (int id : unused) {
        SCOPED_TRACE(id);
        auto out = shaped({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
        engine.getEnvelope(id, *out);
        EXPECT_EQ(out->count(), 5);
        EXPECT_EQ(levelsOf(*out), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
        EXPECT_EQ(out->enabled, 0);
        engine.setEnvelope(id, *other);
        engine.setEnvelopeFromControls(id, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_TRUE(engine.editEnvelope(id, 0));
    }
    for (int id : kAllIds)
        EXPECT_EQ(heldEnvelope(engine, id)->count(), 8) << id;
    EXPECT_EQ(engine.modEnvelopeShape(2).loaded, 0);

    // Without the feature the layers' second and third envelopes are out of
    // reach; with it, an envelope the layer does not hold is skipped.
    engine.layerEnvelopes = false;
    for (int id : {kFilter0, kPitch0, kFilter1, kPitch1}) {
        engine.setEnvelope(id, *other);
        auto out = shaped({0.1f, 0.2f, 0.3f, 0.4f});
        engine.getEnvelope(id, *out);
        EXPECT_EQ(out->getLevel(1), 0.2f) << id;
        EXPECT_EQ(heldEnvelope(engine, id)->count(), 8) << id;
    }
    engine.layerEnvelopes = true;
    engine.layer(1)->filterEnvelopeShapes[1].reset();
    engine.setEnvelope(kPitch1, *other);
    engine.setEnvelopeFromControls(kPitch1, 2, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    auto out = shaped({0.1f, 0.2f, 0.3f, 0.4f});
    engine.getEnvelope(kPitch1, *out);
    EXPECT_EQ(out->getLevel(1), 0.2f);
    float controls[5] = {-1, -1, -1, -1, -1};
    engine.getEnvelopeControls(kPitch1, controls[0], controls[1], controls[2], controls[3], controls[4]);
    // The fresh local envelope: levels 1 with the end at 0, times 0.01 apart.
    EXPECT_NEAR(controls[0], std::sqrt(0.05f), 1e-6f);
    EXPECT_EQ(controls[3], 1.0f);
    // The first layer's envelopes are all still there and reachable.
    engine.setEnvelope(kPitch0, *other);
    EXPECT_EQ(heldEnvelope(engine, kPitch0)->count(), 3);
}

TEST(SynthEngineEnvelopes, ControlsBuildTheFourAndFivePointForms)
{
    EnvelopeEngine engine;
    engine.setEnvelopeFromControls(kAmp0, 1, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f);
    const StoredEnvelope& amp = engine.layer(0)->layerEnvelope;
    EXPECT_EQ(amp.count(), 3);
    EXPECT_EQ(levelsOf(amp), (std::vector<float>{0.0f, 1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(timesOf(amp), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shapesOf(amp), (std::vector<int>{18, 0, 18}));
    EXPECT_FLOAT_EQ(amp.getCurvature(0), 0.6f);
    EXPECT_FLOAT_EQ(amp.getCurvature(2), 0.3f);
    // The length knob of an envelope that ends at once is the narrowest.
    EXPECT_EQ(amp.pan, 0.0f);
    EXPECT_LT(amp.zoom, 0.01f);
    EXPECT_EQ(amp.loaded, 0);

    engine.setEnvelopeFromControls(kMod0, 2, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f);
    const StoredEnvelope& mod = engine.modEnvelopeShape(0);
    EXPECT_EQ(mod.count(), 4);
    EXPECT_EQ(levelsOf(mod), (std::vector<float>{0.0f, 1.0f, 1.0f, 0.25f, 0.0f}));
    EXPECT_EQ(shapesOf(mod), (std::vector<int>{18, 0, 0, 18}));
    EXPECT_FLOAT_EQ(mod.getCurvature(0), 0.6f);
    EXPECT_FLOAT_EQ(mod.getCurvature(3), 0.3f);
    EXPECT_EQ(mod.loaded, 1);
    EXPECT_GT(mod.zoom, 0.5f);
    // Layer 1 is its own envelope.
    EXPECT_EQ(engine.layer(1)->layerEnvelope.count(), 8);
}

TEST(SynthEngineEnvelopes, ControlsMatchThePythonReference)
{
    std::string out;
    ASSERT_EQ(runCommand(systemPython() + " '" + sourcePath("tests/engine/scripts/envelope_controls.py") + "'", &out),
              0)
        << out;
    std::istringstream lines(out);
    std::string line;
    int cases = 0;
    EnvelopeEngine engine;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        int kind = 0;
        float c[5];
        std::string bar;
        fields >> kind >> c[0] >> c[1] >> c[2] >> c[3] >> c[4] >> bar;
        const int n = kind == 1 ? 3 : 4;
        std::vector<float> times{0.0f};
        for (int i = 1; i <= n; ++i) {
            float t = 0;
            fields >> t;
            times.push_back(t);
        }
        fields >> bar;
        float back[5];
        for (float& b : back)
            fields >> b;
        ASSERT_FALSE(fields.fail());

        for (int id : {kAmp1, kFilter0, kModBase + 74}) {
            engine.setEnvelopeFromControls(id, kind, c[0], c[1], c[2], c[3], c[4]);
            const StoredEnvelope& held = *heldEnvelope(engine, id);
            ASSERT_EQ(held.count(), n);
            for (int i = 0; i <= n; ++i)
                EXPECT_NEAR(held.getTime(i), times[i], 1e-7f) << id << " point " << i;
            EXPECT_EQ(held.getLevel(n - 1), c[3]);
            float got[5];
            engine.getEnvelopeControls(id, got[0], got[1], got[2], got[3], got[4]);
            for (int i = 0; i < 5; ++i)
                EXPECT_NEAR(got[i], back[i], 2e-6f) << id << " control " << i;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 9);
}

TEST(SynthEngineEnvelopes, ControlsReadBackAndOneControlChangesAlone)
{
    EnvelopeEngine engine;
    // For the four-point form the second and third controls are one segment.
    const float a = 0.3f, d = 0.6f, s = 0.7f, r = 0.45f;
    engine.setEnvelopeFromControls(kAmp0, 1, a, d, d, s, r);
    float got[5];
    engine.getEnvelopeControls(kAmp0, got[0], got[1], got[2], got[3], got[4]);
    const float expected[5] = {a, d, d, s, r};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(got[i], expected[i], 2e-6f) << i;

    // which 7 counts as 4 (the release), below 0 as 0 (the attack); the
    // levels and shapes stay.
    struct Case {
        int which;
        float value;
        int changed;
    };
    const Case cases[] = {{7, 0.9f, 4}, {4, 0.2f, 4}, {-3, 0.8f, 0}, {0, 0.1f, 0}, {3, 0.35f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        float before[5];
        engine.getEnvelopeControls(kAmp0, before[0], before[1], before[2], before[3], before[4]);
        engine.setEnvelopeControl(kAmp0, c.which, c.value);
        float after[5];
        engine.getEnvelopeControls(kAmp0, after[0], after[1], after[2], after[3], after[4]);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(after[i], i == c.changed ? c.value : before[i], 2e-6f) << i;
        const StoredEnvelope& amp = engine.layer(0)->layerEnvelope;
        EXPECT_EQ(amp.count(), 3);
        EXPECT_EQ(shapesOf(amp), (std::vector<int>{18, 0, 18}));
        EXPECT_EQ(amp.getLevel(1), 1.0f);
    }
}

TEST(SynthEngineEnvelopes, OtherKindsKeepThePointsAndChangeTimesAndSustain)
{
    EnvelopeEngine engine;
    auto source = shaped({0.0f, 0.9f, 0.2f, 0.8f, 0.6f, 0.0f});
    engine.setEnvelope(kFilter1, *source);
    engine.setEnvelopeFromControls(kFilter1, 0, 0.5f, 0.6f, 0.4f, 0.3f, 0.6f);
    const StoredEnvelope& held = *heldEnvelope(engine, kFilter1);
    ASSERT_EQ(held.count(), 5);
    // Only the level before the last changes; the shapes stay.
    EXPECT_EQ(levelsOf(held), (std::vector<float>{0.0f, 0.9f, 0.2f, 0.8f, 0.3f, 0.0f}));
    EXPECT_EQ(shapesOf(held), shapesOf(*source));
    // Attack 0.05, decay end 0.05 + 0.072; the middle point moves with the
    // decay end (0.15 + 0.122 - 0.1); hold 0.032 and release 0.072 behind.
    const std::vector<float> expected{0.0f, 0.05f, 0.122f, 0.172f, 0.204f, 0.276f};
    const std::vector<float> times = timesOf(held);
    for (int i = 0; i <= 5; ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(held.followerSensitivity, 0.25f);
}

TEST(SynthEngineEnvelopes, EditsRepeatHalveStretchCompressAndGenerate)
{
    EnvelopeEngine engine;
    // Repeat: count 3 becomes 6, points 3..6 repeat the levels, shapes and
    // curvatures of 0..3, and the times never fall.
    engine.setEnvelope(kAmp0, *shaped({0.0f, 1.0f, 0.4f, 0.0f}));
    EXPECT_TRUE(engine.editEnvelope(kAmp0, 0));
    const StoredEnvelope& amp = engine.layer(0)->layerEnvelope;
    ASSERT_EQ(amp.count(), 6);
    EXPECT_EQ(levelsOf(amp), (std::vector<float>{0.0f, 1.0f, 0.4f, 0.0f, 1.0f, 0.4f, 0.0f}));
    EXPECT_EQ(shapesOf(amp), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_FLOAT_EQ(amp.getCurvature(4), 0.2f);
    const std::vector<float> repeated = timesOf(amp);
    for (int i = 1; i <= 6; ++i)
        EXPECT_GE(repeated[i], repeated[i - 1]) << i;
    EXPECT_GT(repeated[6], repeated[3]);

    // Halve: count 6 becomes 3 with the first points kept.
    EXPECT_TRUE(engine.editEnvelope(kAmp0, 1));
    EXPECT_EQ(amp.count(), 3);
    EXPECT_EQ(levelsOf(amp), (std::vector<float>{0.0f, 1.0f, 0.4f, 0.0f}));
    // A count of 3 halves to 1, which an envelope refuses.
    EXPECT_TRUE(engine.editEnvelope(kAmp0, 1));
    EXPECT_EQ(amp.count(), 3);

    // Stretch doubles every time (from the end, so each has room), up to 1;
    // compress halves them.
    auto spaced = shaped({0.0f, 1.0f, 0.5f, 0.2f, 0.0f});
    spaced->setTime(4, 0.7f);
    engine.setEnvelope(kMod0, *spaced);
    EXPECT_TRUE(engine.editEnvelope(kMod0, 2));
    EXPECT_EQ(timesOf(engine.modEnvelopeShape(0)), (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_TRUE(engine.editEnvelope(kMod0, 3));
    EXPECT_EQ(timesOf(engine.modEnvelopeShape(0)), (std::vector<float>{0.0f, 0.05f, 0.1f, 0.15f, 0.5f}));

    // Other operations change nothing and still answer true.
    const std::vector<float> before = timesOf(engine.modEnvelopeShape(0));
    EXPECT_TRUE(engine.editEnvelope(kMod0, 5));
    EXPECT_TRUE(engine.editEnvelope(kMod0, -1));
    EXPECT_EQ(timesOf(engine.modEnvelopeShape(0)), before);
    EXPECT_EQ(levelsOf(engine.modEnvelopeShape(0)), levelsOf(*spaced));

    // Generate, rebuilding: 4 to 33 segments 0.0025 apart; with level and
    // shape chances above 1 every segment takes shape 14.
    engine.setEnvelope(kPitch0, *shaped({0.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(engine.editEnvelope(kPitch0, 4, 1, 1, 1, 0.0f, 2.0f, 2.0f));
    const StoredEnvelope& pitch = *heldEnvelope(engine, kPitch0);
    EXPECT_EQ(pitch.count(), 33);
    for (int i = 0; i <= 33; ++i)
        EXPECT_FLOAT_EQ(pitch.getTime(i), i * 0.0025f) << i;
    EXPECT_EQ(shapesOf(pitch), std::vector<int>(33, 14));
    // Without the rebuild the count and times stay; no chance, no change.
    engine.setEnvelope(kPitch1, *spaced);
    EXPECT_TRUE(engine.editEnvelope(kPitch1, 4, 0, 1, 1, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(levelsOf(*heldEnvelope(engine, kPitch1)), levelsOf(*spaced));
    EXPECT_EQ(timesOf(*heldEnvelope(engine, kPitch1)), timesOf(*spaced));
}

TEST(SynthEngineEnvelopes, RefreshRecomputesTheLengthKnob)
{
    EnvelopeEngine engine;
    auto source = shaped({0.0f, 1.0f, 0.4f, 0.0f});
    source->pan = 0.7f;
    source->zoom = 0.9f;
    engine.setEnvelope(kAmp1, *source);
    EXPECT_EQ(engine.layer(1)->layerEnvelope.zoom, 0.9f);
    engine.refreshEnvelope(kAmp1);
    auto reference = shaped({0.0f, 1.0f, 0.4f, 0.0f});
    reference->updateLengthKnob();
    EXPECT_EQ(engine.layer(1)->layerEnvelope.pan, 0.0f);
    EXPECT_EQ(engine.layer(1)->layerEnvelope.zoom, reference->zoom);
    EXPECT_LT(reference->zoom, 0.9f);
    EXPECT_EQ(levelsOf(engine.layer(1)->layerEnvelope), levelsOf(*source));
}

namespace {

// A "Groove Envelopes" library under a standard list: suites "Attack" and
// "Swells" (the first by name is "Attack"), each loop with a sox-made file.
class GrooveEnvelopes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTool("sox"))
            GTEST_SKIP() << "sox is needed for the loop audio";
        root = makeTempDir("grooveenv") + "/Root";
        const std::string library = root + "/Core Library/Groove Envelopes";
        makeSuite(library + "/Attack", "",
                  "<LOOP NAME=\"Pluck\" AUDIOFILENAME=\"Pluck\" START=\"0\" STOP=\"1000\"/>\n"
                  "<LOOP NAME=\"Gate\" AUDIOFILENAME=\"Gate\" START=\"0\" STOP=\"1000\">"
                  "<SLICE BEGIN=\"0\" END=\"499\"/><SLICE BEGIN=\"500\" END=\"999\"/></LOOP>\n"
                  "<LOOP NAME=\"Ramp\" AUDIOFILENAME=\"Ramp\" START=\"0\" STOP=\"1000\"/>\n"
                  "<LOOP NAME=\"Missing\" AUDIOFILENAME=\"Missing\" START=\"0\" STOP=\"1000\"/>\n",
                  {"Pluck", "Gate", "Ramp"});
        makeSuite(library + "/Swells", "", "<LOOP NAME=\"Slow\" AUDIOFILENAME=\"Slow\" START=\"0\" STOP=\"1000\"/>\n",
                  {"Slow"});
        list = std::make_unique<GrooveLibraryList>(root.c_str());
    }
    void TearDown() override { list.reset(); }

    void makeSuite(const std::string& folder, const std::string& attributes, const std::string& loops,
                   std::initializer_list<const char*> audioNames)
    {
        for (const char* name : audioNames) {
            const std::string dir = folder + "/" + name;
            ASSERT_EQ(runCommand("mkdir -p '" + dir + "' && sox -n -r 44100 -c 2 -b 16 -t wav '" + dir +
                                 "/audio' synth 0.05 sine 220"),
                      0);
        }
        ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
        std::ofstream out(folder + "/data.xml");
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LOOPSUITE " << attributes << ">\n"
            << loops << "</LOOPSUITE>\n";
    }

    std::string root;
    std::unique_ptr<GrooveLibraryList> list;
};

} // namespace

TEST_F(GrooveEnvelopes, LoopsOfTheFirstSuiteByIndexAndByName)
{
    EnvelopeEngine engine;
    // Without a library source there is no library to find.
    EXPECT_EQ(engine.grooveLibrarySource(), nullptr);
    EXPECT_EQ(engine.getGrooveEnvelope(0), nullptr);
    EXPECT_EQ(engine.findGrooveEnvelope("Gate"), -1);

    engine.setGrooveLibrarySource(list.get());
    // The loops with audio, sorted by name.
    const char* names[] = {"Gate", "Pluck", "Ramp"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Loop* loop = engine.getGrooveEnvelope(i);
        ASSERT_NE(loop, nullptr);
        EXPECT_STREQ(loop->name.text(), names[i]);
        SimpleString text("unchanged");
        EXPECT_TRUE(engine.getGrooveEnvelopeName(i, text));
        EXPECT_STREQ(text.text(), names[i]);
        EXPECT_EQ(engine.findGrooveEnvelope(names[i]), i);
    }
    EXPECT_EQ(engine.getGrooveEnvelope(0), engine.getGrooveEnvelope(0));
    for (int index : {-1, 3, 100}) {
        EXPECT_EQ(engine.getGrooveEnvelope(index), nullptr) << index;
        SimpleString text("unchanged");
        EXPECT_FALSE(engine.getGrooveEnvelopeName(index, text)) << index;
        EXPECT_STREQ(text.text(), "unchanged");
    }
    // Unknown names, a loop of another suite, one without audio, no name.
    for (const char* name : {"Unknown", "Slow", "Missing", "gate", ""})
        EXPECT_EQ(engine.findGrooveEnvelope(name), -1) << name;
    EXPECT_EQ(engine.findGrooveEnvelope(nullptr), -1);

    // A second engine finds the same library object and loops.
    EnvelopeEngine other;
    other.setGrooveLibrarySource(list.get());
    EXPECT_EQ(other.getGrooveEnvelope(1), engine.getGrooveEnvelope(1));
}

TEST_F(GrooveEnvelopes, ALibraryWithoutSuitesOrUnderAnotherNameGivesNothing)
{
    // A list whose "Groove Envelopes" folder holds no suite.
    list.reset();
    const std::string bare = makeTempDir("grooveenv") + "/Root";
    ASSERT_EQ(runCommand("mkdir -p '" + bare + "/Core Library/Groove Envelopes' '" + bare +
                         "/Core Library/Envelopes/Attack'"),
              0);
    list = std::make_unique<GrooveLibraryList>(bare.c_str());
    EnvelopeEngine engine;
    engine.setGrooveLibrarySource(list.get());
    EXPECT_EQ(engine.getGrooveEnvelope(0), nullptr);
    EXPECT_EQ(engine.findGrooveEnvelope("Gate"), -1);
    SimpleString text;
    EXPECT_FALSE(engine.getGrooveEnvelopeName(0, text));
}

// ---- the envelope of a group as the players take it

namespace {

constexpr int kSourceKindPlace = 4, kNamedIndexPlace = 6, kNamedSwitchPlace = 10;

// Selects named envelope `index` on the envelope group at first.
void selectNamed(SynthEngine& engine, int first, int kind, int index, float onSwitch)
{
    engine.setParameter(first + kSourceKindPlace, 0, 0, indexToParameterValue(kind));
    engine.setParameter(first + kNamedIndexPlace, 0, 0, indexToParameterValue(index));
    engine.setParameter(first + kNamedSwitchPlace, 0, 0, onSwitch);
}

} // namespace

TEST_F(GrooveEnvelopes, AGroupWithItsNamedSwitchOnPlaysTheNamedLoop)
{
    EnvelopeEngine engine;
    engine.setGrooveLibrarySource(list.get());
    Loop* ramp = engine.getGrooveEnvelope(2);
    ASSERT_NE(ramp, nullptr);
    const struct {
        int kind;
        int index;
        float onSwitch;
        bool named;
    } cases[] = {
        {2, 2, 1.0f, true},   // loop kind, switch on: the named loop plays
        {2, 2, 0.5f, false},  // the switch must be above 0.5
        {1, 2, 1.0f, false},  // another source kind
        {0, 2, 1.0f, false},
        {2, 7, 1.0f, false},  // no loop of that index: the points stay
    };
    for (int first : {kMod0, kAmp1, kFilter0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "group " << first << " kind " << c.kind << " index " << c.index
                                            << " switch " << c.onSwitch);
            selectNamed(engine, first, c.kind, c.index, c.onSwitch);
            StoredEnvelope out(8);
            out.sourceKind = StoredEnvelope::ExternalSource; // what the copy must replace
            engine.getEnvelopeForGroup(out, first, first + 11, 0, 120.0f, 1.0f);
            if (c.named) {
                EXPECT_EQ(out.sourceKind, StoredEnvelope::LoopSource);
                EXPECT_EQ(out.loop, ramp);
            } else {
                EXPECT_EQ(out.sourceKind, StoredEnvelope::OwnPoints);
                EXPECT_EQ(out.loop, nullptr);
            }
        }
    }
    // In a group built from eight stages the same places are levels: the
    // selection does not apply there.
    const int stages = 1000;
    selectNamed(engine, stages, 2, 2, 1.0f);
    StoredEnvelope out(8);
    engine.getEnvelopeForGroup(out, stages, 0, 0, 120.0f, 1.0f);
    EXPECT_EQ(out.sourceKind, StoredEnvelope::OwnPoints);
    EXPECT_EQ(out.loop, nullptr);
    EXPECT_FLOAT_EQ(out.getLevel(2), indexToParameterValue(2));
}

TEST(EnvelopeOfAGroup, LayerEnvelopesCarryTheirTrims)
{
    EnvelopeEngine engine;
    // Trim places 24 (start: the first segment), 25 (level: every level),
    // 26 (time: the segments between), 28 (end: the release).
    const int places[4] = {24, 25, 26, 28};
    const struct {
        float values[4];
        float modulation[4];
    } cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},  // at rest: unchanged
        {{0.5f, 0.25f, 0.75f, 0.1f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{0.2f, 0.0f, 0.3f, 0.6f}, {0.3f, 0.5f, -0.1f, 0.2f}},  // value + modulation
        {{0.9f, 0.8f, 0.0f, 1.0f}, {0.5f, 0.5f, -0.5f, 0.0f}},  // held to 0..1
    };
    const float levels[6] = {0.0f, 1.0f, 0.8f, 0.6f, 0.5f, 0.0f};
    const int lengths[5] = {1000, 2000, 3000, 4000, 5000};
    for (int layer = 0; layer < 2; ++layer)
        for (int filter = 0; filter < 2; ++filter)
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << "layer " << layer << " filter " << filter << " trims "
                                                << c.values[0] << " " << c.values[1] << " " << c.values[2] << " "
                                                << c.values[3]);
                SynthLayer& l = *engine.layer(layer);
                StoredEnvelope& source = filter ? *l.filterEnvelopeShapes[0] : l.layerEnvelope;
                const int first = filter ? PartLayout::filterEnvelopeFirstIndex(layer)
                                         : PartLayout::ampEnvelopeFirstIndex(layer);
                source.resetToDefault(5);
                for (int i = 0; i <= 5; ++i)
                    source.setLevel(i, levels[i]);
                for (int i = 0; i < 5; ++i)
                    source.setLength(i, lengths[i]);
                float factor[4];
                for (int k = 0; k < 4; ++k) {
                    engine.setParameter(first + places[k], 0, 0, c.values[k]);
                    ModSource* feed = filter ? l.filterEnvelopeTargets[2 + places[k] - 24].get()
                                             : &l.layerTargets[6 + places[k] - 24];
                    feed->globalSum = c.modulation[k];
                    factor[k] = 1.0f - std::min(1.0f, std::max(0.0f, c.values[k] + c.modulation[k]));
                }
                StoredEnvelope out(8);
                engine.getEnvelopeForGroup(out, first, first + 11, 0, 120.0f, 1.0f);
                ASSERT_EQ(out.count(), 5);
                for (int i = 0; i <= 5; ++i)
                    EXPECT_NEAR(out.getLevel(i), levels[i] * factor[1], 1e-6f) << "level " << i;
                for (int i = 0; i < 5; ++i) {
                    const float f = i == 0 ? factor[0] : i == 4 ? factor[3] : factor[2];
                    EXPECT_NEAR(out.getLength(i), lengths[i] * f, 0.5f) << "length " << i;
                }
                // The layer's own envelope is never trimmed.
                EXPECT_EQ(source.getLength(0), lengths[0]);
                EXPECT_FLOAT_EQ(source.getLevel(1), levels[1]);
                // Asked to describe the layer's envelope into itself, nothing
                // is trimmed again.
                engine.getEnvelopeForGroup(source, first, first + 11, 0, 120.0f, 1.0f);
                EXPECT_EQ(source.getLength(0), lengths[0]);
                EXPECT_FLOAT_EQ(source.getLevel(1), levels[1]);
                for (int k = 0; k < 4; ++k)
                    (filter ? l.filterEnvelopeTargets[2 + places[k] - 24].get() : &l.layerTargets[6 + places[k] - 24])
                        ->globalSum = 0.0f;
            }
}

namespace {

// A time of the envelope axis (0.01 is one beat) as a stage control.
float stageControl(double axisTime) { return static_cast<float>(std::sqrt(5.0 * axisTime)); }

} // namespace

// A modulation envelope built from its stage controls keeps only the times of
// its points; described for playing, its segments take lengths in samples at
// the tempo the description is given, so that the generator plays the stages
// for as long as they last.
TEST(SynthEngineEnvelopes, ModulationEnvelopesPlayTheirStageTimesAtTheGivenTempo)
{
    EnvelopeEngine engine(4);
    const float rate = 48000.0f;
    engine.setSampleRate(rate);
    struct Case {
        double attack, decay, release;  // axis times
        float tempo;
    };
    const Case cases[] = {{0.0008, 0.0008, 0.0005, 60.0f},
                          {0.0008, 0.0008, 0.0005, 120.0f},
                          {0.002, 0.0001, 0.004, 90.0f}};
    for (int g : {0, 3}) {
        const int first = engine.modEnvelopeId(g);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "envelope " << g << " tempo " << c.tempo << " attack " << c.attack);
            engine.setEnvelopeFromControls(first, 1, stageControl(c.attack), 0.0f, stageControl(c.decay), 0.5f,
                                           stageControl(c.release));
            StoredEnvelope out(8);
            engine.getEnvelopeForGroup(out, first, first + 11, 0, c.tempo, 1.0f);
            ASSERT_EQ(out.count(), 3);
            const double samplesPerBeat = 60.0 / c.tempo * rate;
            const double expected[3] = {c.attack, c.decay, c.release};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out.getLength(i), expected[i] * 100.0 * samplesPerBeat, 1.0) << "segment " << i;
            // Played: half-way through the attack the envelope is on its way
            // up, and at the attack's end it has reached the top.
            DepthEnvelope generator;
            generator.init(out, false, 0, 0.0f, rate, c.tempo, false, 0);
            generator.setDepth(1.0f);
            float value = 0.0f;
            int running = 0;
            int done = 0;
            auto playTo = [&](int frames) {
                while (done < frames) {
                    const int piece = std::min(frames - done, 128);
                    generator.advanceBlock(0, value, running, piece);
                    done += piece;
                }
            };
            playTo(out.getLength(0) / 2);
            EXPECT_GT(value, 0.0f);
            EXPECT_LT(value, 0.9f);
            playTo(out.getLength(0));
            EXPECT_GT(value, 0.9f);
        }
    }
}
