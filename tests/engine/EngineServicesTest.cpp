// The part engine's services beside its modules: reloading the current
// patch through the product's load, the content-changed mark, the default
// bodies derived engines replace, the four indexed floats, and the LFOs
// whose output a second LFO modulates.
#include "Lfo.h"
#include "ModulatedLfo.h"
#include "MotionRecorder.h"
#include "PartParameterLayout.h"
#include "PlainPartEngine.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "StringList.h"
#include "SynthEngine.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A part engine that records its patch loads and names its product.
class ServicesEngine : public PlainPartEngine {
public:
    // Answers just the short name, and skips a null pointer, so a caller that wants other fields
    // may leave this one out. The reload test expects the name back at the end of the patch
    // extension, as prt_vx.
    void getProductInfo(SimpleString*, SimpleString*, SimpleString* shortName, SimpleString*, SimpleString*) override
    {
        if (shortName)
            shortName->assign("vx");
    }
    // Stands in for the file load: it keeps the arguments and returns loadAnswer, so a test case
    // decides what the reload is told without a file on disk.
    int loadPatchFile(const char* path, const char* library, uint32_t flags) override
    {
        loads.push_back({path, library, flags});
        return loadAnswer;
    }

    // The two texts are copied into strings, so a record stays valid after the caller's buffers
    // are gone. Both pointers must be non-null, since a std::string cannot be built from null.
    struct Load {
        std::string path;
        std::string library;
        uint32_t flags;
    };
    std::vector<Load> loads;
    int loadAnswer = 0;
};

// Writes through the reference into the engine's own current patch, so the three texts are what
// the next reloadCurrentPatch call finds. An empty text stands for a part that is not named.
void setPatch(SynthEngine& engine, const char* folder, const char* name, const char* library)
{
    LibraryItemRef& ref = engine.currentPatch();
    ref.path.assign(folder);
    ref.name.assign(name);
    ref.library.assign(library);
}

} // namespace

TEST(EngineServices, ReloadLoadsTheCurrentPatchFileOnlyWhenItIsNamedWhole)
{
    // Here loads tells whether loadPatchFile must be reached and result what the reload must
    // return. Answer 0 is success; 1 and 2 both turn into false although the load was tried. The
    // last three rows leave out one part each and must stop before the load.
    const struct {
        const char* folder;
        const char* name;
        const char* library;
        int loadAnswer;
        bool loads;
        bool result;
    } cases[] = {
        {"/lib/Pads", "Warm", "Factory Pads", 0, true, true},
        {"/lib/Pads", "Warm", "Factory Pads", 1, true, false},  // the file did not load
        {"/lib/Pads", "Warm", "Factory Pads", 2, true, false},  // another product's patch
        {"/lib/Pads", "Warm", "", 0, false, false},             // no library name
        {"", "Warm", "Factory Pads", 0, false, false},          // no folder
        {"/lib/Pads", "", "Factory Pads", 0, false, false},     // no patch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folder << " | " << c.name << " | " << c.library);
        // A new engine per case keeps the recorded loads of one row out of the next, so the size
        // check below can ask for exactly one.
        ServicesEngine engine;
        setPatch(engine, c.folder, c.name, c.library);
        engine.loadAnswer = c.loadAnswer;
        EXPECT_EQ(engine.reloadCurrentPatch(0x1234u), c.result);
        // Rows that must not load end here, because the checks further down index loads[0], which
        // does not exist for them.
        if (!c.loads) {
            EXPECT_TRUE(engine.loads.empty());
            continue;
        }
        ASSERT_EQ(engine.loads.size(), 1u);
        // The patch name is held without its extension and the reload adds it: folder /lib/Pads
        // and name Warm give /lib/Pads/Warm.prt_vx.
        EXPECT_EQ(engine.loads[0].path, std::string(c.folder) + "/" + c.name + ".prt_vx");
        EXPECT_EQ(engine.loads[0].library, c.library);
        EXPECT_EQ(engine.loads[0].flags, 0x1234u);
    }
    // Asked for on its own, the extension comes without the dot that joins it to the file name
    // above.
    SimpleString extension;
    ServicesEngine engine;
    engine.getPatchFileExtension(extension);
    EXPECT_STREQ(extension.text(), "prt_vx");
}

TEST(EngineServices, DefaultBodies)
{
    ServicesEngine engine;
    // The content-changed mark.
    EXPECT_EQ(engine.getParameterValue(SynthEngine::kContentChangedParameter), 0.0f);
    // The mark reads 0 on a new engine and 1 after a single announcement, so the first read has to
    // come before this call.
    engine.announceContentChange(0);
    EXPECT_EQ(engine.getParameterValue(SynthEngine::kContentChangedParameter), 1.0f);

    // Value texts are appended after what the list holds.
    StringList texts;
    // This entry goes in first to show that the list is added to and not cleared: one kept text
    // and two value texts make three, with the kept one still at place 0.
    texts.addCString("kept");
    engine.getParameterValueTexts(100, texts);
    ASSERT_EQ(texts.count(), 3);
    EXPECT_STREQ(texts.textAt(0), "kept");
    EXPECT_STREQ(texts.textAt(1), "0");
    EXPECT_STREQ(texts.textAt(2), "1");

    // The product's operation.
    testing::internal::CaptureStdout();
    engine.runProductOperation();
    // Taking the captured text also ends the capture, so output of later checks reaches the
    // console again.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR 235002a\n");

    // Every feature bit, whatever the mask.
    for (int mask : {0, 1, 0x800, 0x40000, -1})
        EXPECT_EQ(engine.getFeatureFlags(mask), -1) << mask;
}

TEST(EngineServices, RequestsReachTheHookWithTheirFields)
{
    // Replaces the hook that forwardRequest ends in. It notes the arguments, writes into the reply
    // and returns a number of its own, which lets the test follow both directions of the call.
    class HookEngine : public ServicesEngine {
    public:
        int requestHook(int kind, int32_t* data, int flag, int extra, int32_t* reply, void* caller) override
        {
            seen = {kind, data, flag, extra, reply, caller};
            reply[0] = 77;
            return 5;
        }
        struct {
            int kind;
            int32_t* data;
            int flag;
            int extra;
            int32_t* reply;
            void* caller;
        } seen = {};
    };
    SynthEngine::EngineRequest request;
    request.kind = 12;
    request.extra = -3;
    int caller = 0;
    // The plain engine has to go first. Both engines get the same request, and the hook engine
    // later leaves 77 in its reply, which would spoil the check that the default hook returns 0
    // and writes nothing.
    ServicesEngine plain;
    EXPECT_EQ(plain.forwardRequest(request, &caller), 0);
    EXPECT_EQ(request.reply[0], 0);

    HookEngine engine;
    EXPECT_EQ(engine.forwardRequest(request, &caller), 5);
    EXPECT_EQ(engine.seen.kind, 12);
    EXPECT_EQ(engine.seen.data, request.data);
    // The test sets no flag on the request, just kind and extra, yet the hook must be given 1.
    EXPECT_EQ(engine.seen.flag, 1);
    EXPECT_EQ(engine.seen.extra, -3);
    // The pointers are compared and not the contents: the hook works on the request's own arrays,
    // which is why the 77 it writes can be read from the request afterwards.
    EXPECT_EQ(engine.seen.reply, request.reply);
    EXPECT_EQ(engine.seen.caller, &caller);
    EXPECT_EQ(request.reply[0], 77);
}

TEST(EngineServices, FourIndexedFloatsWithOutOfRangeIndexesAtTheEnds)
{
    ServicesEngine engine;
    // Indexes outside 0 to 3 land on the nearest end: -7 writes slot 0, while 4 and 1000 both
    // write slot 3. The values differ in each row, so a write to the wrong slot shows.
    const struct {
        int set;
        float value;
        int slot;
    } cases[] = {{-7, 0.5f, 0}, {0, 1.5f, 0}, {1, 2.5f, 1}, {2, 3.5f, 2}, {3, 4.5f, 3}, {4, 5.5f, 3}, {1000, 6.5f, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The engine is shared by the rows and keeps earlier values, so each row takes a snapshot
        // first and then expects the one slot to change and the other three to hold.
        float before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = engine.getIndexedValue(i);
        engine.setIndexedValue(c.set, c.value);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(engine.getIndexedValue(i), i == c.slot ? c.value : before[i]) << i;
        // Reading limits the index in the same way as writing, so the value comes back under the
        // very index it was set with, even 1000.
        EXPECT_EQ(engine.getIndexedValue(c.set), c.value);
    }
}

// ---- LFOs modulated by a second LFO

namespace {

// Two plain LFOs set up as a modulated LFO's main and modulator.
void setUp(Lfo& main, Lfo& modulator, int waveform)
{
    // The modulator's waveform is not set here. A ModulatedLfo chooses it in its constructor, so a
    // test that copies one with plain LFOs must set that waveform itself before ticking.
    main.setWaveform(waveform);
    main.setOffsetAmplitudeRate(0.4f, 0.3f, 3.0f);
    modulator.setOffsetAmplitudeRate(0.6f, 0.35f, 0.7f);
}

} // namespace

TEST(ModulatedLfo, ConstructionSetsTheModulatorAndTheRestState)
{
    // The expected waveform is read from a plain LFO after setWaveform(3), not written as a
    // number, so the test does not depend on how the field stores the choice.
    ModulatedLfo lfo;
    Lfo plain;
    plain.setWaveform(3);
    EXPECT_EQ(lfo.modulator.waveform, plain.waveform);
    EXPECT_EQ(lfo.modulationOn, 0);
    EXPECT_EQ(lfo.gain, 1.0f);
    ModulatedLfoSource source;
    EXPECT_EQ(source.modulationOn, 0);
    EXPECT_EQ(source.gain, 1.0f);
    EXPECT_EQ(source.lfo.modulator.waveform, plain.waveform);
}

TEST(ModulatedLfo, TickMixesTheModulatorByDepthAndScalesByGain)
{
    const struct {
        int waveform;
        int on;
        float depth;
        float gain;
    } cases[] = {
        {0, 0, 0.7f, 1.0f}, {0, 0, 0.7f, 0.5f},   // off: the main LFO times the gain
        {0, 1, 0.0f, 1.0f}, {0, 1, 1.0f, 1.0f},   // on, no depth and full depth
        {0, 1, 0.4f, 2.0f}, {4, 1, 0.8f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "waveform " << c.waveform << " on " << c.on << " depth " << c.depth
                                        << " gain " << c.gain);
        ModulatedLfo lfo;
        setUp(lfo, lfo.modulator, c.waveform);
        lfo.modulationOn = c.on;
        lfo.depth = c.depth;
        lfo.gain = c.gain;
        Lfo main, modulator;
        modulator.setWaveform(3);
        setUp(main, modulator, c.waveform);
        bool varied = false;
        float first = 0.0f;
        for (int step = 0; step < 200; ++step) {
            // The block length runs through 32, 49, 66, 83 and 100 samples, so the match with the
            // plain LFOs cannot depend on one fixed block size.
            const int n = 32 + step % 5 * 17;
            float x = main.tick(n);
            if (c.on) {
                // The modulator advances by the same block as the main LFO, and just while the
                // switch is on. Ticking it while off would move its phase away from the one
                // compared at the end of the case.
                const float m = modulator.tick(n);
                // Depth blends the modulated and the plain value. With x 1, m 0.5 and depth 0.4
                // this gives 0.2 + 0.6 = 0.8; depth 0 leaves x alone and depth 1 gives x times m.
                x = x * c.depth * m + (1.0f - c.depth) * x;
            }
            x *= c.gain;
            const float y = lfo.tick(n);
            ASSERT_FLOAT_EQ(y, x) << "step " << step;
            ASSERT_EQ(lfo.output, y);
            if (step == 0)
                first = y;
            // An LFO stuck at one value could agree with the expected one at each step, so the
            // case also asks that the output moves at least once.
            varied = varied || y != first;
        }
        EXPECT_TRUE(varied);
        // With the switch off the modulator never moved.
        if (!c.on)
            EXPECT_EQ(lfo.modulator.phase, modulator.phase);
    }
}

TEST(ModulatedLfo, SourceGivesItsValueToTheRecord)
{
    for (int on : {0, 1}) {
        ModulatedLfoSource source;
        setUp(source.lfo, source.further, 0);
        // The held LFO's own switch is not used: it advances as a plain LFO.
        source.lfo.modulationOn = 1;
        // A depth of 1 and a gain of 3 would show in the output if the source used them. The
        // expected value below is built from the source's own 0.6 and 0.8 alone.
        source.lfo.depth = 1.0f;
        source.lfo.gain = 3.0f;
        source.modulationOn = on;
        source.depth = 0.6f;
        source.gain = 0.8f;
        Lfo main, further;
        setUp(main, further, 0);
        for (int step = 0; step < 100; ++step) {
            float x = main.tick(64);
            if (on) {
                const float m = further.tick(64);
                x = x * 0.6f * m + 0.4f * x;
            }
            x *= 0.8f;
            const float y = source.tick(64);
            ASSERT_FLOAT_EQ(y, x) << "on " << on << " step " << step;
            ASSERT_EQ(source.source.value, y);
            // The finished value, after mixing and gain, is also written back to the held LFO's
            // output, replacing what its plain tick gave.
            ASSERT_EQ(source.lfo.output, y);
        }
    }
}

TEST(EngineServices, LayerWaveformOfThePartEngineIsItsSynthesisWaveform)
{
    ServicesEngine engine;
    const int typeIndex = PartLayout::layerFirstIndex(1);
    // The modulators play a saw (FM) and a triangle (ring) under the main sine.
    engine.setParameter(typeIndex + 81, 0, 0, indexToParameterValue(2));
    engine.setParameter(typeIndex + 93, 0, 0, indexToParameterValue(1));
    // Modes -1, 1, 2 and 3 are expected to draw the main oscillator, 0, while -2 and -3 pass
    // through as they are. The one row with drawn false must leave the buffers untouched.
    const struct {
        int type;
        int mode;
        bool drawn;
        int oscillator;  // what renderWaveformPreview is asked for
    } cases[] = {
        {1, -1, true, 0}, {2, 3, true, 0}, {3, 1, true, 0},
        {SynthEngine::kSoundSourceType, 2, true, 0},    // another mode: the synthesis path
        {SynthEngine::kSoundSourceType, -1, false, 0},  // sound sources are the loading engine's
        {1, -2, true, -2}, {1, -3, true, -3},           // the FM and ring oscillators' own
        {SynthEngine::kSoundSourceType, -2, true, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
        engine.setParameter(typeIndex, 0, 0, indexToParameterValue(c.type));
        constexpr int n = 300;
        // The three output buffers start at 7, a mark that shows whether anything was drawn, while
        // expected starts at 0 and is filled by the preview.
        std::vector<float> expected(n, 0.0f), buffer(n, 7.0f), low(n, 7.0f), high(n, 7.0f);
        engine.renderWaveformPreview(c.mode, 1, n, expected.data(), c.oscillator);
        if (c.oscillator != 0) {
            std::vector<float> main(n, 0.0f);
            engine.renderWaveformPreview(c.mode, 1, n, main.data(), 0);
            EXPECT_NE(expected, main) << "the modulator's shape is not the main oscillator's";
        }
        // The layer's type is returned even for the row that draws nothing, so a caller cannot
        // take the return value as a sign that the buffer was filled.
        EXPECT_EQ(engine.renderLayerWaveform(1.0f, 1, n, buffer.data(), c.mode, 440.0f, low.data(), high.data(),
                                             nullptr, 0),
                  c.type);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(buffer[k], c.drawn ? expected[k] : 7.0f) << k;
            ASSERT_EQ(low[k], buffer[k]) << k;
            ASSERT_EQ(high[k], buffer[k]) << k;
        }
        // Without both bounds only the buffer is drawn.
        std::vector<float> alone(n, 7.0f);
        engine.renderLayerWaveform(1.0f, 1, n, buffer.data(), c.mode, 440.0f, alone.data(), nullptr, nullptr, 0);
        EXPECT_EQ(alone[0], 7.0f);
    }
}

TEST(EngineServices, ARecordingConvertedOnTheAudioThreadLooksUpNoNamedEnvelope)
{
    // Counts the lookups and then passes them on to the base, so the engine still gets a real loop
    // and behaves as usual.
    class CountingEngine : public ServicesEngine {
    public:
        Loop* getGrooveEnvelope(int index) override
        {
            ++lookups;
            return SynthEngine::getGrooveEnvelope(index);
        }
        int lookups = 0;
    };
    CountingEngine engine;
    // Envelopes 5 and 6 name a loop of the groove envelopes.
    for (int g : {4, 5}) {
        const int first = engine.modEnvelopeId(g);
        engine.setParameter(first + 4, 0, 0, indexToParameterValue(2));
        engine.setParameter(first + 6, 0, 0, indexToParameterValue(0));
        engine.setParameter(first + 10, 0, 0, 1.0f);
    }
    engine.armVorlRecording(0, 1);
    MotionRecorder& recorder = engine.recorder();
    // The recorder ends the loop by reaching its finished state. The limit of 200 blocks, up to
    // time 12.4375, keeps a recorder that never finishes from hanging the test; the assertion
    // after the loop then fails.
    for (int block = 0; block < 200 && recorder.state != MotionRecorder::kFinished; ++block) {
        const float t = 0.0625f * block;
        recorder.recordValue(SynthEngine::kVorlAngleParameter, t, std::fmod(0.3f + 0.11f * t, 1.0f));
        recorder.recordValue(SynthEngine::kVorlRadiusParameter, t, 0.5f);
    }
    ASSERT_EQ(recorder.state, MotionRecorder::kFinished);
    engine.convertVorlRecording(1);
    EXPECT_TRUE(engine.isVorlAnimated());
    EXPECT_EQ(engine.lookups, 0);
    // The editor's description of the same group looks the name up.
    StoredEnvelope out(8);
    engine.getEnvelopeForGroup(out, engine.modEnvelopeId(4), 0, 0, 120.0f, 1.0f);
    // One lookup here proves that the envelopes really name a loop and that the counter works.
    // Without it, the zero above could come from envelopes that had nothing to look up.
    EXPECT_EQ(engine.lookups, 1);
}
