// The pedal and studio model units: their answers against the type table and
// the units' own tables, the routing of every parameter to its processor
// parameter, the multi-pedal's model switch and fade, the compressors' output
// gain and texts, the wah's chain with its embedded compressor, finite output
// over every control and rate, no allocation while processing or setting.
#include "ModelTestKit.h"

#include "AutoWahProcessor.h"
#include "KnobCurves.h"
#include "PedalCircuitProcessor.h"
#include "PedalUnits.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The answers one unit must give, written out by hand so that the type table and the unit's own
// tables are both held against a third source. The three vectors run in parallel, one element per
// parameter, and must be equally long: the tests take the count from parameters and index the
// other two with it.
struct ExpectedUnit {
    int type;
    const char* name;
    std::vector<std::string> parameters;
    // Kind 1 is a menu, whose value stands for an entry; kind 0 is a plain knob. Kind 2 is not
    // treated as a menu by the routing test: its value must arrive unchanged.
    std::vector<int> kinds;
    std::vector<float> defaults;
};

// Built once on first use and then shared. The answer test, the finite-output test and the
// allocation test all walk this list, so a unit added here is covered by the three of them. The
// routing and menu tests keep their own lists.
const std::vector<ExpectedUnit>& expectedUnits()
{
    static const std::vector<ExpectedUnit> units = {
        {34, "Varavavi Raderov", {"Drive", "Tone", "Level", "Model"}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {35, "Foxxy Fuzz", {"Sustain", "Tone (mellow-bright)", "Level", "Octave/Sustain"}, {0, 0, 0, 2},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {36, "Metalzone Distortion", {"Drive", "Low", "Mid", "High", "Level"}, {0, 0, 0, 0, 0},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {39, "Stomp Comp", {"Input", "Sustain", "Release", "Level"}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {40, "Precision Compressor", {"Input", "Ratio", "Sustain", "Release", "Level"}, {0, 0, 0, 0, 0},
         {0.5f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {41, "Studio EQ",
         {"EQ1 Gain", "EQ1 Frequency", "EQ1 Q", "EQ1 Mode", "EQ2 Gain", "EQ2 Frequency", "EQ2 Q", "EQ2 Mode"},
         {0, 0, 0, 1, 0, 0, 0, 1}, std::vector<float>(8, 0.5f)},
        {47, "San-Z-Amp", {"Drive", "Low", "High", "Mic", "Mod", "Amp", "Master"}, {0, 0, 0, 1, 1, 1, 0},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f}},
        {45, "Crying Wah",
         {"Pedal", "Env. Sensitivity", "Env. Attack time", "Input", "Sustain", "Release", "Makeup Gain"},
         std::vector<int>(7, 0), {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f}},
    };
    return units;
}

// The type table's text for a menu entry, asked without any unit, to compare with what the unit
// itself answers.
std::string tableText(int type, int index, int entry)
{
    SimpleString text;
    EffectsRack::getValueText(type, index, entry, text);
    return text.text();
}

// A cast to a reference throws std::bad_cast when the unit is of another class, so the calling
// test fails there instead of going on with a null pointer.
ModelEffectUnit& asModel(EffectUnit& unit) { return dynamic_cast<ModelEffectUnit&>(unit); }


// The phase is computed from the sample index in double rather than accumulated, so no error
// builds up along the signal. The amplitude is not limited to 1.0; the finite-output test asks for
// 4.0.
std::vector<float> sineSignal(size_t frames, double freq, double rate, float amplitude)
{
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = amplitude * float(std::sin(2.0 * M_PI * freq * double(i) / rate));
    return v;
}

} // namespace

TEST(PedalUnits, AnswersMatchTheirTablesAndTheTypeTable)
{
    for (const ExpectedUnit& e : expectedUnits()) {
        SCOPED_TRACE(e.name);
        auto unit = makeUnit(e.type);
        ASSERT_NE(unit, nullptr);
        auto& model = asModel(*unit);
        const int count = int(e.parameters.size());
        EXPECT_EQ(unit->numParams, count);
        EXPECT_EQ(EffectsRack::getParameterCount(e.type), count);
        EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(e.type), 0);
        EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), e.name);
        char text[kEffectTextSize] = "";
        model.getProductText(text);
        EXPECT_STREQ(text, e.name);
        EXPECT_TRUE(model.getVendorText(text));
        EXPECT_STREQ(text, "Quillmont");
        EXPECT_EQ(model.getVendorVersion(), 1000);
        model.setProgramName("Mine");
        model.getProgramName(text);
        EXPECT_STREQ(text, "Mine");
        EXPECT_EQ(model.getChannelLinkParameter(), -1);
        // Goes on past the last parameter on purpose: an index the unit does not have must answer
        // an empty name, kind 0 and empty menu texts instead of reading beyond its tables.
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(parameterName(*unit, i), i < count ? e.parameters[i] : "");
            EXPECT_EQ(model.isChoiceParameter(i), i < count ? e.kinds[i] : 0);
            if (i < count) {
                EXPECT_EQ(EffectsRack::getParameterKind(e.type, i), e.kinds[i]);
                EXPECT_EQ(EffectsRack::getDefaultValue(e.type, i), e.defaults[i]);
            }
            // The longest menu has eleven entries, so entries 11 and 12 lie past the end of every
            // menu. The unit and the type table have to agree there too.
            for (int entry = 0; entry < 13; ++entry) {
                SimpleString own;
                model.getChoiceText(i, entry, own);
                EXPECT_EQ(std::string(own.text()), i < count ? tableText(e.type, i, entry) : "") << entry;
            }
        }
    }
    // The pedal menu is drawn twice as wide: the table answers kind 8 just past
    // the unit's parameters; the unit itself knows only its four.
    EXPECT_EQ(EffectsRack::getParameterKind(34, 4), 8);
    // The temporary unit lives until the end of the full expression, so the reference from asModel
    // is still valid when the question is asked.
    EXPECT_EQ(asModel(*makeUnit(34)).isChoiceParameter(4), 0);
    EXPECT_EQ(EffectsRack::getParameterKind(35, 4), 0);
}

TEST(PedalUnits, MenusCarryTheirValueTexts)
{
    const std::vector<std::string> pedals = {"Boss BD-2 Blues Driver", "Ibanez Tube Screamer", "Boss SD-1 Overdrive",
                                             "DOD 250 Overdrive",      "Arbiter Fuzz Face",    "Sola Tone Bender",
                                             "MXR Distortion +",       "Pro Co RAT",           "Big Muff Pi",
                                             "Boss DS-1 Distortion",   "DOD FX69 Grunge"};
    auto pedal = makeUnit(34);
    // Runs one step beyond the last pedal: entry 11 must give an empty text. The condition keeps
    // pedals[11] from being read.
    for (int k = 0; k <= 11; ++k) {
        SimpleString text;
        asModel(*pedal).getChoiceText(3, k, text);
        EXPECT_EQ(std::string(text.text()), k < 11 ? pedals[k] : "") << k;
    }
    const struct {
        int type, index;
        std::vector<std::string> texts;
    } menus[] = {
        {41, 3, {"Lo Shelf", "Peaking", "HPF"}},
        {41, 7, {"Hi Shelf", "Peaking", "LPF"}},
        {47, 3, {"Off axis", "Center", "Classic"}},
        {47, 4, {"Hot wired", "Hi Gain", "Clean"}},
        {47, 5, {"California", "British", "Tweed"}},
    };
    for (const auto& m : menus) {
        auto unit = makeUnit(m.type);
        for (int k = 0; k <= 3; ++k) {
            SimpleString text;
            asModel(*unit).getChoiceText(m.index, k, text);
            EXPECT_EQ(std::string(text.text()), k < 3 ? m.texts[k] : "") << m.type << "/" << m.index << "/" << k;
        }
    }
}

// Each unit parameter reaches exactly its processor parameter (menus as the
// entry's share of the menu), or nothing.
TEST(PedalUnits, EveryParameterReachesItsProcessorParameter)
{
    const struct {
        int type;
        std::vector<int> codes;  // processor parameter per unit parameter; -1 none
    } routes[] = {
        {34, {0, 1, 2, -1}},
        {35, {0, 1, 2, 3}},
        {36, {0, 1, 3, 4, 2}},
        {39, {3, 0, 1, -1}},
        {40, {4, 2, 0, 1, 3}},
        {41, {0, 1, 2, 3, 4, 5, 6, 7}},
        {47, {1, 4, 5, 7, 8, 9, 3}},
        {45, {0, 3, 4, -1, -1, -1, -1}},
    };
    for (const auto& r : routes) {
        auto unit = makeUnit(r.type);
        // There is one probe per host. Type 34 has eleven, and the checks below demand the same
        // answer from each of them, whichever model is current.
        auto probes = probeHosts(asModel(*unit));
        ASSERT_FALSE(probes.empty());
        for (int i = 0; i < int(r.codes.size()); ++i) {
            SCOPED_TRACE(testing::Message() << "type " << r.type << " parameter " << i);
            const bool menu = asModel(*unit).isChoiceParameter(i) == 1;
            const float value = menu ? indexToParameterValue(1) : 0.3f;
            // The three-entry menus send entry 1 as 1 / 2 = 0.5. The pedal menu's case is not
            // compared with anything, because its code is -1 and the probes must stay empty.
            const float expected = menu ? (r.type == 34 ? value : 0.5f) : 0.3f;
            // Cleared before each call, so what is found afterwards was sent by this one
            // parameter. Without it, values from construction or from the previous round would be
            // counted.
            for (ProbeProcessor* p : probes)
                p->received.clear();
            unit->setParameter(i, value);
            EXPECT_FLOAT_EQ(unit->getParameter(i), value);
            for (ProbeProcessor* p : probes) {
                if (r.codes[i] < 0) {
                    EXPECT_TRUE(p->received.empty());
                } else {
                    // Exactly one entry means that the parameter reached its target and touched no
                    // other one. The ASSERT also protects the begin() calls below from an empty
                    // map.
                    ASSERT_EQ(p->received.size(), 1u);
                    EXPECT_EQ(p->received.begin()->first, r.codes[i]);
                    EXPECT_FLOAT_EQ(p->received.begin()->second, expected);
                }
            }
        }
    }
}

TEST(PedalUnits, PreampMenusSendTheirShareOfTheMenu)
{
    auto unit = makeUnit(47);
    auto probes = probeHosts(asModel(*unit));
    for (int index : {3, 4, 5})
        for (int entry = 0; entry < 3; ++entry) {
            unit->setParameter(index, indexToParameterValue(entry));
            // Menus 3, 4 and 5 sit at processor parameters 7, 8 and 9, hence index + 4. Entries 0,
            // 1 and 2 must arrive as 0.0, 0.5 and 1.0.
            EXPECT_FLOAT_EQ(probes[0]->received.at(index + 4), 0.5f * float(entry)) << index << "/" << entry;
            // The processor reads the share as its voicing 0, 1 or 2.
            EXPECT_FLOAT_EQ(probes[0]->inner->setNormalized(index + 4, 1, 0.5f * float(entry)), float(entry));
        }
}

TEST(PedalUnits, StompboxBuildsElevenPedalsWithTheirFixedSettings)
{
    // Processor types in menu order. They do not follow the menu's numbering: entry 5, for
    // example, is type 12. Other tests rely on the same order, such as the one that builds type 5
    // as the reference for model 7.
    const int types[11] = {0, 1, 2, 3, 10, 12, 4, 5, 9, 8, 7};
    // All slots start as null, so those that createPedalHosts leaves alone can be recognised. The
    // hosts it creates belong to this test, which deletes them at the end; deleting the null slots
    // does nothing.
    DspProcessorHost* slots[ModelEffectUnit::kMaxModels] = {};
    StompboxModeler::createPedalHosts(slots);
    EXPECT_EQ(slots[11], nullptr);
    EXPECT_EQ(slots[12], nullptr);
    const std::vector<float> input = noiseOf(4096, 7, 0.5f);
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(slots[k], nullptr);
        // The same circuit as a processor of the model's type with drive and
        // tone at 0.5 set up at 44100 Hz: the same output, sample for sample.
        auto expected = std::make_unique<DspProcessorHost>(createDspProcessor(types[k]).release());
        expected->setParameter(0, 0, 0.5f);
        expected->setParameter(1, 0, 0.5f);
        expected->setup(2, 2, 44100.0f);
        std::vector<float> l1 = input, r1 = input, l2 = input, r2 = input;
        // Both sides are reset right before playing. The comparison is exact, so they have to
        // start from the same state.
        slots[k]->reset();
        expected->reset();
        runHost(*slots[k], l1, r1);
        runHost(*expected, l2, r2);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(r1, r2);
        // ... and not the output of the neighbouring model.
        auto other = std::make_unique<DspProcessorHost>(createDspProcessor(types[(k + 1) % 11]).release());
        // The neighbour wraps round, so model 10 is compared with type 0. This shows that the
        // exact match above tells the circuits apart and would notice two swapped models.
        other->setup(2, 2, 44100.0f);
        std::vector<float> l3 = input, r3 = input;
        runHost(*other, l3, r3);
        EXPECT_NE(l1, l3);
        // The cast gives null for a pedal whose processor is of another class; the look into the
        // circuit's fields is then skipped and only the comparison of the sound counts.
        auto* pedal = dynamic_cast<PedalCircuitProcessor*>(slots[k]->processor);
        if (pedal) {
            EXPECT_FLOAT_EQ(pedal->sampleRate, 44100.0f);
            EXPECT_FLOAT_EQ(pedal->controls[0], 0.5f);
            EXPECT_FLOAT_EQ(pedal->controls[1], 0.5f);
        }
    }
    for (DspProcessorHost* host : slots)
        delete host;
}

// Entry k of the model menu selects model k through the fade: 0.0003 per
// sample down (about 3333 samples), the exchange with a reset, and as long up.
TEST(PedalUnits, ModelMenuEntrySelectsItsModelWithTheFade)
{
    // Starts at 1 because a new unit already plays model 0, as checked below, so choosing it would
    // leave no switch to time.
    for (int k = 1; k < 11; ++k) {
        SCOPED_TRACE(k);
        auto unit = makeUnit(34);
        auto& model = asModel(*unit);
        unit->setSampleRate(44100.0f);
        EXPECT_EQ(model.currentModel.load(), 0);
        std::vector<float> left(128, 0.25f), right(128, 0.25f);
        float* io[2] = {left.data(), right.data()};
        unit->processChannels(io, io, 128);  // heard: the change fades
        unit->setParameter(3, indexToParameterValue(k));
        // Setting the menu only files a request. The exchange itself happens inside
        // processChannels, which is why the loop has to keep playing blocks.
        ASSERT_TRUE(model.switchPending());
        int framesToExchange = -1, framesToEnd = -1;
        // 80 blocks are 10240 samples, well above the roughly 6667 that both halves of the fade
        // take. If the exchange or the end never comes, the loop still stops and the -1 left in
        // the counter fails the checks below.
        for (int block = 1; block <= 80 && framesToEnd < 0; ++block) {
            // Processing is in place, so the buffers hold the last output and must be refilled
            // with the input.
            std::fill(left.begin(), left.end(), 0.25f);
            std::fill(right.begin(), right.end(), 0.25f);
            unit->processChannels(io, io, 128);
            // The state can only be read between blocks, so times are rounded up to a multiple of
            // 128. An exchange at sample 3333 is seen after block 27, at 3456, which is still
            // within the upper limit of 3461.
            if (framesToExchange < 0 && model.currentModel.load() == k)
                framesToExchange = block * 128;
            if (framesToExchange >= 0 && !model.fading)
                framesToEnd = block * 128;
        }
        // 1 / 0.0003 = 3333 samples each way, to the block.
        EXPECT_GE(framesToExchange, 3333 - 128);
        EXPECT_LE(framesToExchange, 3333 + 128);
        EXPECT_GE(framesToEnd - framesToExchange, 3333 - 128);
        EXPECT_LE(framesToEnd - framesToExchange, 3333 + 128);
    }
}

TEST(PedalUnits, EmptySlotsAndEntriesPastTheModelsChangeNothing)
{
    auto unit = makeUnit(34);
    auto& model = asModel(*unit);
    std::vector<float> left(128, 0.1f), right(128, 0.1f);
    float* io[2] = {left.data(), right.data()};
    // 0.5 is entry 25: the defaults stay on model 0.
    for (float value : {indexToParameterValue(11), indexToParameterValue(12), indexToParameterValue(13),
                        indexToParameterValue(40), 0.5f, 1.0f}) {
        SCOPED_TRACE(value);
        unit->setParameter(3, value);
        EXPECT_FALSE(model.switchPending());
        unit->processChannels(io, io, 128);
        EXPECT_FALSE(model.fading);
        EXPECT_EQ(model.currentModel.load(), 0);
    }
    // A new unit given the table's defaults, its menu value of 0.5 included, must still be on
    // model 0 after a block. Otherwise loading the defaults would change the sound.
    auto fresh = makeUnit(34);
    for (int i = 0; i < 4; ++i)
        fresh->setParameter(i, EffectsRack::getDefaultValue(34, i));
    fresh->processChannels(io, io, 128);
    EXPECT_EQ(asModel(*fresh).currentModel.load(), 0);
}

// A Drive set under model 0 is what model 7 plays after the switch, without
// being sent again; Tone reaches parameter 1 of every model.
TEST(PedalUnits, KnobsReachEveryModelBeforeItIsChosen)
{
    auto unit = makeUnit(34);
    auto& model = asModel(*unit);
    unit->setSampleRate(44100.0f);
    unit->setParameter(0, 0.9f);
    unit->setParameter(3, indexToParameterValue(7));
    std::vector<float> left(128), right(128);
    float* io[2] = {left.data(), right.data()};
    // Both conditions are needed: a requested switch may not have started yet, and after the
    // exchange the new model is still being faded in. The block count only keeps a stuck switch
    // from looping forever.
    for (int block = 0; block < 80 && (model.switchPending() || model.fading); ++block)
        unit->processChannels(io, io, 128);
    ASSERT_EQ(model.currentModel.load(), 7);
    ASSERT_FALSE(model.fading);

    // The processor of model 7's type given the same drive, its smoothed
    // controls settled over as much silence as the unit played, then reset.
    const std::vector<float> input = noiseOf(4096, 3, 0.3f);
    // Follows the path a model takes inside the unit: its fixed 0.5 settings first, then the
    // setup, then the new drive. The silence lets the smoothed control arrive, and the reset
    // clears the circuit before the noise is played.
    auto reference = [&](float drive) {
        auto host = std::make_unique<DspProcessorHost>(createDspProcessor(5).release());
        host->setParameter(0, 0, 0.5f);
        host->setParameter(1, 0, 0.5f);
        host->setup(2, 2, 44100.0f);
        host->setParameter(0, 0, drive);
        std::vector<float> silence(128 * 80, 0.0f), silenceRight = silence;
        runHost(*host, silence, silenceRight);
        host->reset();
        std::vector<float> l = input, r = input;
        runHost(*host, l, r);
        return l;
    };
    // The same preparation for the unit: play silence until the drive has settled, then reset, so
    // that the noise meets a cleared circuit as it does in the reference.
    std::vector<float> silence(128 * 40, 0.0f), silenceRight = silence;
    runUnit(*unit, silence, silenceRight);
    unit->reset();
    std::vector<float> l = input, r = input;
    runUnit(*unit, l, r);
    const std::vector<float> driven = reference(0.9f), plain = reference(0.5f);
    // The two checks belong together. The output must match drive 0.9 and must also be clearly
    // different from drive 0.5; without the second, a drive that has no effect on this input would
    // pass as well.
    EXPECT_LT(worstDifference(l, driven), 1e-5f);
    EXPECT_GT(worstDifference(l, plain), 0.01f);

    // The probes go in last, so the comparison of the sound above ran on the processors as the
    // unit made them.
    auto probes = probeHosts(model);
    ASSERT_EQ(probes.size(), 11u);
    unit->setParameter(1, 0.8f);
    for (ProbeProcessor* p : probes)
        EXPECT_FLOAT_EQ(p->received.at(1), 0.8f);
}

TEST(PedalUnits, StompCompLevelIsAnOutputGainRampedOverOneBlock)
{
    const std::vector<float> input = noiseOf(128 * 6, 11, 0.4f);
    // The compressor alone, as the unit sets it up with its knobs at 0.5.
    auto compressorAlone = [&](std::vector<float>& l, std::vector<float>& r) {
        auto host = std::make_unique<DspProcessorHost>(createDspProcessor(17).release());
        host->setup(2, 2, 44100.0f);
        host->setup(2, 2, 44100.0f);
        host->reset();
        // Processor parameters 3, 0 and 1 are the targets of the unit's Input, Sustain and
        // Release, in that order. Level has no counterpart here, so this output is the signal
        // before the unit's gain.
        host->setParameter(3, 0, 0.5f);
        host->setParameter(0, 0, 0.5f);
        host->setParameter(1, 0, 0.5f);
        runHost(*host, l, r);
    };
    // One reference serves all three cases below, because the level acts behind the compressor and
    // does not change what it does.
    std::vector<float> refL = input, refR = input;
    compressorAlone(refL, refR);

    auto unitWithLevel = [&](float level) {
        auto unit = makeUnit(39);
        unit->setSampleRate(44100.0f);
        for (int i = 0; i < 3; ++i)
            unit->setParameter(i, 0.5f);
        unit->setParameter(3, level);
        return unit;
    };
    {
        auto unit = unitWithLevel(0.75f);
        std::vector<float> l = input, r = input;
        runUnit(*unit, l, r);
        // Level 0.75 is unity gain, so the samples must come through unchanged and can be compared
        // exactly.
        EXPECT_EQ(l, refL);
        EXPECT_EQ(r, refR);
    }
    {
        auto unit = unitWithLevel(0.0f);
        std::vector<float> l = input, r = input;
        runUnit(*unit, l, r);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_EQ(l[i] + r[i], 0.0f) << i;
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the text begins with the minus infinity sign, whatever follows it.
        EXPECT_EQ(parameterDisplay(*unit, 3).rfind("   -inf", 0), 0u) << parameterDisplay(*unit, 3);
    }
    {
        // Level 0.5 from the first block on, then 1.0 ramped across the fourth.
        auto unit = unitWithLevel(0.5f);
        std::vector<float> l = input, r = input;
        const float g0 = knobToGain(0.5f), g1 = knobToGain(1.0f);
        for (int block = 0; block < 6; ++block) {
            if (block == 3)
                unit->setParameter(3, 1.0f);
            // Each round points 128 samples further into the same buffers, so the six blocks are
            // processed in place and can be checked together afterwards. The fourth block starts
            // at sample 384.
            float* io[2] = {l.data() + block * 128, r.data() + block * 128};
            unit->processChannels(io, io, 128);
        }
        for (int i = 0; i < 128 * 3; ++i)
            ASSERT_NEAR(l[i], refL[i] * g0, 1e-6f) << i;
        for (int i = 0; i < 128; ++i) {
            // Sample i has gone i / 128 of the way: the first still has g0, sample 64 is halfway,
            // and the last is at 127 / 128. The full g1 is reached with the next block, at sample
            // 512.
            const float g = g0 + (g1 - g0) * float(i) / 128.0f;
            ASSERT_NEAR(l[384 + i], refL[384 + i] * g, 1e-5f) << i;
        }
        for (int i = 512; i < 768; ++i)
            ASSERT_NEAR(l[i], refL[i] * g1, 1e-5f) << i;
        EXPECT_EQ(parameterDisplay(*unit, 3), std::string([&] {
                      char t[kEffectTextSize] = "";
                      formatGainKnobDecibels(t, 1.0f);
                      return std::string(t);
                  }()));
    }
}

TEST(PedalUnits, CompressorAndEqualiserTextsFollowTheirOverrides)
{
    auto precision = makeUnit(40);
    for (float v : {0.0f, 0.25f, 1.0f}) {
        precision->setParameter(1, v);
        char expected[16];
        // The knob maps to ratios from 1 to 10: 0 gives 1.0, 0.25 gives 3.25 before rounding to
        // one decimal, and 1 gives 10.0. The label ": 1" completes the text to a ratio.
        std::snprintf(expected, sizeof expected, "%.1f", 9.0 * v + 1.0);
        EXPECT_EQ(parameterDisplay(*precision, 1), expected);
    }
    EXPECT_EQ(parameterLabel(*precision, 1), ": 1");
    EXPECT_EQ(parameterLabel(*precision, 4), "dB");
    EXPECT_EQ(parameterLabel(*precision, 0), "");  // the processor's input gain has no unit

    auto eq = makeUnit(41);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(parameterLabel(*eq, i), i == 0 || i == 4 ? "dB" : "") << i;
    // Family rules elsewhere: the studio EQ's gain at 1.0 is +18 dB.
    eq->setParameter(0, 1.0f);
    EXPECT_EQ(parameterDisplay(*eq, 0), "18.00");
    // The processor's output level (its parameter 8) is never set: no unit
    // parameter drives it and no fixed setting touches it.
    for (int i = 0; i < 16; ++i)
        for (int model = 0; model < 13; ++model)
            EXPECT_NE(asModel(*eq).getProcessorParameter(i, model), 8);
    // The loops above rule out a route to parameter 8; an empty list of fixed settings rules out
    // the other way a value could reach it.
    EXPECT_EQ(StudioEq::kDeclaration.fixedSettingCount, 0);

    auto metal = makeUnit(36);
    // The unit's order differs from its processor's: Mid goes to processor parameter 3, High to 4
    // and Level to 2. The names are checked so that they keep fitting those routes.
    EXPECT_EQ(parameterName(*metal, 2), "Mid");
    EXPECT_EQ(parameterName(*metal, 3), "High");
}

TEST(PedalUnits, CryingWahChainsWahCompressorAndMakeupGain)
{
    auto unit = makeUnit(45);
    auto& wah = dynamic_cast<CryingWah&>(*unit);
    // After construction: the wah follows pedal and envelope only, the
    // compressor's Level is 1.0 and its other knobs 0.5.
    auto* processor = dynamic_cast<AutoWahProcessor*>(wah.hosts[0]->processor);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->modulator.depth, 0.0f);
    EXPECT_FLOAT_EQ(processor->modulator.lfo.rate, 0.3f);
    EXPECT_EQ(processor->modulator.polarity, 1.0f);
    EXPECT_EQ(processor->modulator.lfo.tempoSync, 0);
    const FixedProcessorSetting* fixed = CryingWah::kDeclaration.fixedSettings;
    ASSERT_EQ(CryingWah::kDeclaration.fixedSettingCount, 4);
    // Collected in a map, so the order of the declaration does not matter. A parameter listed
    // twice would leave fewer than four entries and fail the comparison.
    std::map<int, float> settings;
    for (int s = 0; s < 4; ++s)
        settings[fixed[s].parameter] = fixed[s].value;
    EXPECT_EQ(settings, (std::map<int, float>{{1, 0.0f}, {2, 0.0f}, {5, 0.0f}, {7, 0.0f}}));
    EXPECT_EQ(wah.compressor->getParameter(3), 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wah.compressor->getParameter(i), 0.5f);

    // P3 to P5 are the compressor's P0 to P2, with its names, texts and labels.
    for (int i = 3; i <= 5; ++i) {
        unit->setParameter(i, 0.2f + 0.1f * float(i));
        EXPECT_FLOAT_EQ(unit->getParameter(i), 0.2f + 0.1f * float(i));
        EXPECT_FLOAT_EQ(wah.compressor->getParameter(i - 3), 0.2f + 0.1f * float(i));
        EXPECT_EQ(parameterName(*unit, i), parameterName(*wah.compressor, i - 3));
        EXPECT_EQ(parameterDisplay(*unit, i), parameterDisplay(*wah.compressor, i - 3));
        EXPECT_EQ(parameterLabel(*unit, i), parameterLabel(*wah.compressor, i - 3));
    }
    EXPECT_EQ(parameterLabel(*unit, 5), "sec");
    unit->setParameter(6, 0.9f);
    char gain[kEffectTextSize] = "";
    formatGainKnobDecibels(gain, 0.9f);
    EXPECT_EQ(parameterDisplay(*unit, 6), gain);

    // The chain: the wah, then the compressor unit in place, then knobToGain(P6).
    const std::vector<float> input = noiseOf(128 * 8, 5, 0.3f);
    // The reference chain is put together from separate parts: a bare wah processor with the
    // declared fixed settings, and a compressor unit of its own with the same three knobs and its
    // level at 1.0.
    auto referenceWah = std::make_unique<DspProcessorHost>(createDspProcessor(27).release());
    for (int s = 0; s < 4; ++s)
        referenceWah->setParameter(fixed[s].parameter, 0, fixed[s].value);
    referenceWah->setup(2, 2, 44100.0f);
    StompComp referenceCompressor;
    for (int i = 0; i < 3; ++i)
        referenceCompressor.setParameter(i, 0.2f + 0.1f * float(i + 3));
    referenceCompressor.setParameter(3, 1.0f);
    for (int i : {0, 1, 2}) {
        unit->setParameter(i, 0.6f);
        // Unit parameters 0, 1 and 2 go to processor parameters 0, 3 and 4, so the last two are
        // shifted by 2.
        referenceWah->setParameter(i == 0 ? 0 : i + 2, 0, 0.6f);
    }
    unit->setSampleRate(44100.0f);
    referenceWah->reset();
    referenceCompressor.setSampleRate(44100.0f);
    std::vector<float> l = input, r = input, refL = input, refR = input;
    runUnit(*unit, l, r);
    // The wah has to come before the compressor. Compression depends on the level it receives, so
    // the reverse order would give another signal.
    runHost(*referenceWah, refL, refR);
    runUnit(referenceCompressor, refL, refR);
    // The makeup gain was set before the first block, so it is constant over the whole signal and
    // can be applied as a single factor when comparing.
    const float g = knobToGain(0.9f);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], refL[i] * g, 1e-6f) << i;
        ASSERT_NEAR(r[i], refR[i] * g, 1e-6f) << i;
    }
}

// The embedded compressor runs at the unit's rate and is reset with it.
TEST(PedalUnits, CryingWahPassesRateAndResetToItsCompressor)
{
    auto unit = makeUnit(45);
    auto& wah = dynamic_cast<CryingWah&>(*unit);
    // Installed before the rate is set, so that the probe can record the rate with which the
    // compressor's processor is set up.
    auto compressorProbes = probeHosts(*wah.compressor);
    unit->setSampleRate(96000.0f);
    EXPECT_EQ(wah.compressor->getSampleRate(), 96000.0f);
    EXPECT_EQ(compressorProbes[0]->setupRate, 96000.0f);

    // A reset clears the compressor's state: after it, the unit plays like a new one.
    const std::vector<float> loud = sineSignal(128 * 20, 200.0, 96000.0, 0.9f);
    const std::vector<float> quiet = noiseOf(128 * 4, 9, 0.05f);
    std::vector<float> l = loud, r = loud;
    runUnit(*unit, l, r);
    unit->reset();
    std::vector<float> afterResetL = quiet, afterResetR = quiet;
    runUnit(*unit, afterResetL, afterResetR);
    auto fresh = makeUnit(45);
    fresh->setSampleRate(96000.0f);
    std::vector<float> freshL = quiet, freshR = quiet;
    runUnit(*fresh, freshL, freshR);
    EXPECT_EQ(afterResetL, freshL);
}

// Every control at its ends, at 44.1, 96 and 192 kHz, over loud noise and a
// loud sine: every output sample stays finite.
TEST(PedalUnits, OutputStaysFiniteForEveryControlAndRate)
{
    for (const ExpectedUnit& e : expectedUnits()) {
        const int models = e.type == 34 ? 11 : 1;
        for (int m = 0; m < models; ++m)
            for (float rate : {44100.0f, 96000.0f, 192000.0f})
                for (int signal = 0; signal < 2; ++signal) {
                    SCOPED_TRACE(testing::Message() << e.name << " model " << m << " at " << rate << " signal "
                                                    << signal);
                    auto unit = makeUnit(e.type);
                    unit->setSampleRate(rate);
                    if (e.type == 34)
                        unit->setParameter(3, indexToParameterValue(m));
                    const int count = int(e.parameters.size());
                    // Round -1 sets all controls to 0 and then all to 1. The unit is kept for the
                    // following rounds, each of which takes one control to 0 and back to 1. So
                    // each control is tried at its low end while the others stay at their high
                    // end.
                    for (int p = -1; p < count; ++p)
                        for (float v : {0.0f, 1.0f}) {
                            // The model menu is left out, here and in the common setting below,
                            // because moving it would leave the model this pass is meant to test.
                            if (e.type == 34 && p == 3)
                                continue;
                            if (p < 0) {
                                for (int i = 0; i < count; ++i) {
                                    if (!(e.type == 34 && i == 3))
                                        unit->setParameter(i, v);
                                }
                            } else {
                                unit->setParameter(p, v);
                            }
                            // Adding 3 keeps the seed positive for round -1, which gets 2, and
                            // gives each round its own noise. The sine peaks at four times full
                            // scale.
                            std::vector<float> l = signal == 0 ? noiseOf(128 * 6, unsigned(p + 3), 1.0f)
                                                               : sineSignal(128 * 6, 97.0, rate, 4.0f);
                            std::vector<float> r = l;
                            runUnit(*unit, l, r);
                            ASSERT_TRUE(allFinite(l) && allFinite(r)) << "parameter " << p << " at " << v;
                        }
                    if (e.type == 34) {
                        // Confirms that the pass really played model m and not the one a new unit
                        // starts with.
                        EXPECT_EQ(asModel(*unit).currentModel.load(), m);
                    }
                }
    }
}

TEST(PedalUnits, ProcessingAndSettingDoNotAllocate)
{
    for (const ExpectedUnit& e : expectedUnits()) {
        SCOPED_TRACE(e.name);
        auto unit = makeUnit(e.type);
        unit->setSampleRate(44100.0f);
        std::vector<float> l = noiseOf(128, 1, 0.5f), r = l;
        float* io[2] = {l.data(), r.data()};
        // One block is played before counting starts, so work done only on the first block is not
        // counted. The buffers and pointers are made beforehand for the same reason.
        unit->processChannels(io, io, 128);
        brastel::test::AllocationCounter counter;
        for (int block = 0; block < 40; ++block) {
            // Goes round the parameters while the value cycles through 0, 0.02 and 0.04. No unit
            // in the list has a parameter count divisible by 3, so within the 40 blocks each
            // parameter meets all three values.
            const int p = block % int(e.parameters.size());
            unit->setParameter(p, (block % 3) * 0.02f);
            unit->processChannels(io, io, 128);
        }
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
}
