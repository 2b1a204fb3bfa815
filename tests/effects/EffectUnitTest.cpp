/*
 * Checks the EffectUnit base class on its own: parameter storage and reset, the static text
 * formatters, the rate and mix calculations, and the link to a ParameterHost. The two processing
 * entry points are tested crosswise. DoublingUnit overrides only processChannels and is driven
 * through processBlock, while OffsetUnit overrides only processBlock and is driven through
 * processChannels, so each test passes only if the base forwards one form to the other.
 * RecordingHost stores the calls it gets in place of an engine.
 */
#include "AudioBlock.h"
#include "EffectUnit.h"
#include "ParameterHost.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string text(void (*format)(char*, float), float value)
{
    char buffer[kEffectTextSize];
    format(buffer, value);
    return buffer;
}

// Doubles every sample through the channel-array operation.
class DoublingUnit : public EffectUnit {
public:
    DoublingUnit() : EffectUnit(4) {}
    void processChannels(float* const* in, float* const* out, int frames) override
    {
        lastFrames = frames;
        // Equal pointers on both channels mean the call works in place, so an override must expect
        // its input to change as it writes.
        sameArrays = in[0] == out[0] && in[1] == out[1];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c][i] * 2.0f;
    }
    int lastFrames = -1;
    bool sameArrays = false;
};

// Adds 1 to every sample through the block operation.
class OffsetUnit : public EffectUnit {
public:
    OffsetUnit() : EffectUnit(2) {}
    // Adding 1 makes lost and repeated frames visible: a frame handled twice ends 2 higher, and a
    // skipped one stays as it was.
    void processBlock(AudioBlock& block) override
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < block.frameCount; ++i)
                block.channel(c)[i] += 1.0f;
    }
};

class RecordingHost : public ParameterHost {
public:
    void setBlockParameter(int local, int base, float value) override
    {
        calls.push_back({local, base, value});
    }
    int64_t getSongPositionSamples() override { return 0; }
    struct Call {
        int local, base;
        float value;
    };
    std::vector<Call> calls;
};

} // namespace

TEST(EffectUnit, StartsWithTheDocumentedFieldsAndReinitialisesThroughTheSetters)
{
    EffectUnit unit(3, 7);
    EXPECT_EQ(unit.numPrograms, 3);
    EXPECT_EQ(unit.numParams, 7);
    EXPECT_EQ(unit.curProgram, 0);
    EXPECT_EQ(unit.sampleRate, 44100.0f);
    EXPECT_EQ(unit.tempo, 120.0f);
    EXPECT_EQ(unit.blockSize, 4096);
    EXPECT_EQ(unit.getTailKind(), 0);
    EXPECT_EQ(EffectUnit(5).numPrograms, 1);

    // Each setting is moved off its start value first, so that reinitialise has something to
    // restore.
    unit.setParameter(2, 0.7f);
    unit.setSampleRate(96000.0f);
    unit.setTempo(90.0f);
    unit.setBlockSize(64);
    unit.setTailKind(1);
    unit.setProcessingMode(5);
    unit.curProgram = 2;
    unit.reinitialise(1, 4);
    EXPECT_EQ(unit.numParams, 4);
    EXPECT_EQ(unit.curProgram, 0);
    // Parameter 2 is still inside the new count of 4, so the 0 shows a cleared value and not the
    // answer for an index out of range.
    EXPECT_EQ(unit.getParameter(2), 0.0f);
    EXPECT_EQ(unit.getSampleRate(), 44100.0f);
    EXPECT_EQ(unit.tempo, 120.0f);
    EXPECT_EQ(unit.getBlockSize(), 4096);
    EXPECT_EQ(unit.getTailKind(), 0);
    EXPECT_EQ(unit.processingMode, 0);
}

TEST(EffectUnit, ParametersOutsideTheCountAreIgnoredAndReadZero)
{
    EffectUnit unit(4);
    unit.setParameter(3, 0.5f);
    unit.setParameter(4, 0.9f);   // == numParams
    unit.setParameter(15, 0.9f);  // beyond the array
    unit.setParameter(-1, 0.9f);
    EXPECT_EQ(unit.getParameter(3), 0.5f);
    EXPECT_EQ(unit.getParameter(4), 0.0f);
    EXPECT_EQ(unit.getParameter(15), 0.0f);
    EXPECT_EQ(unit.getParameter(-1), 0.0f);

    EffectUnit wide(15);
    wide.setParameter(15, 0.9f);
    EXPECT_EQ(wide.getParameter(15), 0.0f);
    wide.setParameterAutomated(14, 0.25f);
    EXPECT_EQ(wide.getParameter(14), 0.25f);
}

TEST(EffectUnit, HexTextSetsTheBitsOfAParameter)
{
    EffectUnit unit(15);
    // The digits are the bits of an IEEE single: 3f800000 has exponent 127 and mantissa 0, which
    // is 1.0, and 3e800000 has exponent 125, which is 2^-2 = 0.25.
    unit.setParameterFromHex(0, "3f800000");
    EXPECT_EQ(unit.getParameter(0), 1.0f);
    unit.setParameterFromHex(1, "3e800000");
    EXPECT_EQ(unit.getParameter(1), 0.25f);
    unit.setParameterFromHex(15, "3f800000");
    EXPECT_EQ(unit.getParameter(15), 0.0f);
    unit.setParameterFromHex(2, "not hex");  // unreadable: nothing stored
    EXPECT_EQ(unit.getParameter(2), 0.0f);
}

TEST(EffectUnit, BaseTextsAndDefaults)
{
    EffectUnit unit(2);
    char buffer[kEffectTextSize] = "x";
    EXPECT_EQ(unit.getEffectName(buffer), 1);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "x");
    unit.getParameterLabel(0, buffer);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "x");
    unit.getParameterName(0, buffer);
    EXPECT_STREQ(buffer, "");
    unit.setParameter(1, 0.25f);
    // FLT_MIN as the value asks for the stored parameter, here 0.25, while 0.5 is formatted as
    // given.
    unit.getParameterDisplay(1, buffer, FLT_MIN);
    EXPECT_STREQ(buffer, "0.250");
    unit.getParameterDisplay(1, buffer, 0.5f);
    EXPECT_STREQ(buffer, "0.500");
    EXPECT_EQ(unit.getMeterValue(), 0.0f);
}

TEST(EffectUnit, FormatsIntegersFloatsAndDecibels)
{
    char buffer[kEffectTextSize];
    // 100000000 is the first positive number replaced by a text, as it needs nine digits. Short
    // numbers are padded on the left to seven characters, and eight digits simply take eight.
    EffectUnit::formatInteger(100000000L, buffer);
    EXPECT_STREQ(buffer, " Huge!  ");
    EffectUnit::formatInteger(99999999L, buffer);
    EXPECT_STREQ(buffer, "99999999");
    EffectUnit::formatInteger(42L, buffer);
    EXPECT_STREQ(buffer, "     42");
    EffectUnit::formatInteger(-5L, buffer);
    EXPECT_STREQ(buffer, "     -5");

    EXPECT_EQ(text(EffectUnit::formatFloat, 1.23456f), "1.235");
    // Zero and negative gains have no logarithm and get a fixed text; 0.5 gives 20 * log10(0.5) =
    // -6.021.
    EXPECT_EQ(text(EffectUnit::formatDecibels, 0.0f), "   -inf   ");
    EXPECT_EQ(text(EffectUnit::formatDecibels, -1.0f), "   -inf   ");
    EXPECT_EQ(text(EffectUnit::formatDecibels, 1.0f), "0.000");
    EXPECT_EQ(text(EffectUnit::formatDecibels, 0.5f), "-6.021");
    // 3.0e38 has 39 digits before the point, and the point and three decimals make 43; with the
    // closing null the buffer needs at least 44 characters.
    EXPECT_EQ(text(EffectUnit::formatFloat, 3.0e38f).size(), 43u);  // fits the buffer
}

TEST(EffectUnit, SyncedRatesFollowTheNoteValueTable)
{
    // With sync on, knob * 27 picks the note value, and the rate is tempo / 60 divided by its
    // length in beats: 12/27 picks 1/4, one beat, so tempo 60 gives 1 Hz. Synced knobs below 0 or
    // above 1 act as the nearest end. With sync off the rate is knob * 15 Hz, so 0.2 gives 3 Hz.
    struct Case {
        int sync;
        float knob, tempo, rate;
        const char* text;
    };
    const Case cases[] = {
        {1, 0.5f, 120.0f, 4.0f, "1/8"},
        {1, 0.0f, 120.0f, 2.0f / 128.0f, "32X"},
        {1, 1.0f, 120.0f, 2.0f / (1.0f / 6.0f), "1/16 triplet"},
        {1, 12.0f / 27.0f, 60.0f, 1.0f, "1/4"},
        {1, 17.0f / 27.0f, 120.0f, 2.0f / 0.005102041f, "1/96"},
        {1, 23.0f / 27.0f, 120.0f, 2.0f / (8.0f / 3.0f), "1/1 triplet"},
        {1, -3.0f, 120.0f, 2.0f / 128.0f, "32X"},
        {1, 5.0f, 120.0f, 12.0f, "1/16 triplet"},
        {0, 1.0f, 120.0f, 15.0f, "15.000 Hz"},
        {0, 0.2f, 120.0f, 3.0f, "3.000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(EffectUnit::syncedRate(c.sync, c.knob, c.tempo), c.rate);
        char buffer[kEffectTextSize];
        // Takes no tempo, since the knob alone decides the label, be it a note value or a rate in
        // Hz.
        EffectUnit::formatRate(c.sync, buffer, c.knob);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(EffectUnit, MixGainsClampAndFollowTheMixLaw)
{
    struct Case {
        float mix, wet, dry;
    };
    const Case cases[] = {{1.5f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {-1.0f, 0.0f, 1.0f},
                          {0.5f, 0.75f, 0.75f}, {1.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        // -9 is no expected gain, so an output left unwritten fails. At mix 0.5 both gains are
        // 0.75, more than the 0.5 of a straight crossfade.
        float wet = -9.0f, dry = -9.0f;
        EffectUnit::mixGains(c.mix, wet, dry);
        EXPECT_EQ(wet, c.wet) << c.mix;
        EXPECT_EQ(dry, c.dry) << c.mix;
    }
}

TEST(EffectUnit, BlockProcessingReachesTheChannelOperationInPlace)
{
    DoublingUnit unit;
    AudioBlock block;
    block.initStereo();
    block.clear(100);
    for (int i = 0; i < 100; ++i) {
        block.channel(0)[i] = float(i);
        block.channel(1)[i] = float(-i);
    }
    unit.processBlock(block);
    EXPECT_EQ(unit.lastFrames, 100);
    EXPECT_TRUE(unit.sameArrays);
    EXPECT_EQ(block.channel(0)[99], 198.0f);
    EXPECT_EQ(block.channel(1)[7], -14.0f);

    AudioBlock mono;
    mono.init(1);
    mono.clear(32);
    mono.channel(0)[3] = 1.5f;
    unit.processBlock(mono);  // left and right are the one channel: doubled twice
    EXPECT_EQ(mono.channel(0)[3], 6.0f);
}

TEST(EffectUnit, ChannelProcessingReachesTheBlockOperation)
{
    OffsetUnit unit;
    std::vector<float> left(64, 1.0f), right(64, 2.0f), outLeft(64, 0.0f), outRight(64, 0.0f);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    unit.processChannels(in, out, 64);
    EXPECT_EQ(outLeft[63], 2.0f);
    EXPECT_EQ(outRight[0], 3.0f);
    // The input keeps its values when the output has arrays of its own, although the block
    // operation itself works in place.
    EXPECT_EQ(left[0], 1.0f);

    // Longer than one block: every frame goes through, in place as well.
    std::vector<float> longLeft(300, 1.0f), longRight(300, 2.0f);
    float* io[2] = {longLeft.data(), longRight.data()};
    unit.processChannels(io, io, 300);
    EXPECT_EQ(longLeft, std::vector<float>(300, 2.0f));
    EXPECT_EQ(longRight, std::vector<float>(300, 3.0f));
}

TEST(EffectUnit, BoundUnitsSetTheirParametersThroughTheEngine)
{
    EffectUnit unit(6);
    // An unbound unit reports false. Once bound, it hands the host its local index and the base
    // apart, 4 and 2337, not their sum.
    EXPECT_FALSE(unit.setBlockParameter(1, 0.5f));
    RecordingHost host;
    unit.bindParameterHost(&host, 2337);
    EXPECT_EQ(unit.parameterHost(), &host);
    EXPECT_EQ(unit.firstEngineParameter(), 2337);
    EXPECT_TRUE(unit.setBlockParameter(4, 0.75f));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].local, 4);
    EXPECT_EQ(host.calls[0].base, 2337);
    EXPECT_EQ(host.calls[0].value, 0.75f);

    // Clients are compared by address, so plain ints will do. Attaching a twice keeps two entries,
    // and detaching removes the first: a, b, a becomes b, a.
    int a = 0, b = 0;
    host.attachClient(&a);
    host.attachClient(&b);
    host.attachClient(&a);
    host.detachClient(&a);
    ASSERT_EQ(host.attachedClientCount(), 2);
    EXPECT_EQ(host.attachedClientAt(0), &b);
    EXPECT_EQ(host.attachedClientAt(1), &a);
}

TEST(EffectUnit, TheBaseKeepsNoExtraStateAndStartsOnline)
{
    EffectUnit unit(2);
    XmlElement element;
    EXPECT_EQ(unit.transferExtraState(element, 0, true), 0);
    EXPECT_EQ(unit.transferExtraState(element, 0, false), 0);
    EXPECT_EQ(effectOfflineFlag.load(), 0);
}
