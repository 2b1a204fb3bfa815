/*
 * Exercises parameter blocks against a fake engine that writes down the calls it receives, so no
 * real engine or XML content is needed. A block fills its name lists or its definition table in
 * defineNames, and the later steps read from there: name queries, serializing and applying
 * defaults. Serializing adds the base index to the parameter number and picks the engine call by
 * the kind in the table. The name lists and the slot table are static, so their content outlives
 * one block and carries over from test to test. Conversions between fractions and whole numbers
 * are checked at the end.
 */
#include "ParamBlock.h"

#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every call a block makes on its engine.
class RecordingEngine : public ParamBlockEngine {
public:
    struct Call {
        std::string what;
        std::string key;
        int index;
        int mode;
        float value;  // default or stored default; choice: the default step
        int flag;
    };
    std::vector<Call> calls;
    // Backs getParameter and setParameter. Indexes are engine-wide, so base index plus parameter
    // number must stay below 64, or at() throws.
    std::vector<float> values = std::vector<float>(64, 0.0f);
    // Returned by the three serialize calls, so a test can tell the engine's result from one the
    // block made up itself.
    int answer = 1;

    int serializeFloatParameter(XmlElement&, const char* key, int index, int writing, const char* alternateKey,
                                int apply, float defaultValue) override
    {
        EXPECT_EQ(alternateKey, nullptr);
        calls.push_back({"float", key, index, writing, defaultValue, apply});
        return answer;
    }
    int serializeIntParameter(XmlElement&, const char* key, int index, int defaultStep, int writing,
                              const char* alternateKey) override
    {
        EXPECT_EQ(alternateKey, nullptr);
        calls.push_back({"int", key, index, writing, static_cast<float>(defaultStep), 0});
        return answer;
    }
    int serializeTextParameter(XmlElement&, const char* key, int index, int writing,
                               const char* alternateKey) override
    {
        EXPECT_EQ(alternateKey, nullptr);
        calls.push_back({"text", key, index, writing, 0.0f, 0});
        return answer;
    }
    // A negative index reads as 0 instead of reaching at(), which would throw; the conversion test
    // relies on this with index -1.
    float getParameter(int index) override { return index < 0 ? 0.0f : values.at(index); }
    float setParameter(int index, int a, int b, float value) override
    {
        // Packs both options into the mode field: a=1, b=0 is recorded as 10, and two zeros as 0.
        calls.push_back({"set", "", index, a * 10 + b, value, 0});
        values.at(index) = value;
        return value;
    }
};

// A block with its own static name lists, like most simple modules.
class PlainBlock : public ParamBlock {
public:
    PlainBlock() : ParamBlock(3) {}
    static StringList keys;
    static StringList names;
    static int defineCalls;
    StringList* shortKeyList() override { return &keys; }
    StringList* displayNameList() override { return &names; }
    void defineNames() override
    {
        // Counts calls, so a test can show that repeated queries do not define the names again.
        ++defineCalls;
        keys.setItem(0, "type");
        names.setItem(0, "Effect Type");
        keys.setItem(1, "active");
        names.setItem(1, "Effect Active");
        keys.setItem(2, "P0");
        names.setItem(2, "FxParam 0");
    }
};
StringList PlainBlock::keys;
StringList PlainBlock::names;
int PlainBlock::defineCalls = 0;

// Shaped like the effect slot block (17 parameters: type, active, values),
// with its last parameter left without a stored key.
class EffectSlotBlock : public DefinedParamBlock {
public:
    EffectSlotBlock() : DefinedParamBlock(17) {}
    static ParamDefinitionTable table;
    static int defineCalls;
    ParamDefinitionTable* definitionTable() override { return &table; }
    void defineNames() override
    {
        ++defineCalls;
        // The table is shared by all blocks of this class. The guard keeps a second block from
        // allocating and filling it again.
        if (table.defined)
            return;
        table.defined = 1;
        table.allocate(17);
        table.define(0, "type", "Effect Type", kParamKindChoice, 3);
        table.define(1, "active", "Effect Active", kParamKindSwitch, 1.0f);
        char key[16], display[32];
        // P0 to P13 land on parameters 2 to 15, after type and active; parameter 16 is defined
        // separately below.
        for (int i = 0; i < 14; ++i) {
            std::snprintf(key, sizeof key, "P%d", i);
            std::snprintf(display, sizeof display, "FxParam %d", i);
            table.define(2 + i, key, display, kParamKindValue, 0.25f);
        }
        table.define(16, "", "Unstored", kParamKindValue, 0.5f);  // never written
    }
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override
    {
        defineNames();
        int last = -1;
        // Only the result of the last parameter survives the loop. Here that is parameter 16,
        // which has no key, so the block as a whole returns -1.
        for (int i = 0; i < table.count; ++i)
            last = serializeParameter(element, engine, i, mode);
        return last;
    }
};
ParamDefinitionTable EffectSlotBlock::table;
int EffectSlotBlock::defineCalls = 0;

} // namespace

TEST(ParamDefinitionTable, StoredDefaultsByKind)
{
    struct Case {
        int kind;
        float given;
        float stored;
    };
    // Kinds 4 and 5 take a whole number out of 100000: the fraction is dropped, then the result is
    // limited to 0..1. So 500.7 becomes 500 and is stored as 0.005, and -3 becomes 0. Kind 1 takes
    // a step index and stores its parameter value. The other kinds listed keep the number as
    // given.
    const Case cases[] = {
        {5, 150000.0f, 1.0f}, {5, -3.0f, 0.0f},  {5, 500.7f, 0.005f}, {4, 99999.9f, 0.99999f},
        {0, 0.3f, 0.3f},      {3, 1.0f, 1.0f},   {6, 0.7f, 0.7f},     {9, 0.42f, 0.42f},
        {1, 3.0f, indexToParameterValue(3)},     {1, 0.0f, indexToParameterValue(0)},
    };
    ParamDefinitionTable table;
    table.allocate(static_cast<int>(sizeof cases / sizeof cases[0]));
    int i = 0;
    for (const Case& c : cases) {
        table.define(i, "k", "name", c.kind, c.given);
        EXPECT_EQ(table.kinds[i], c.kind);
        EXPECT_FLOAT_EQ(table.defaults[i], c.stored) << "kind " << c.kind << " default " << c.given;
        ++i;
    }
    EXPECT_EQ(table.shortKeys->count(), i);
    EXPECT_EQ(table.displayNames->count(), i);
}

TEST(ParamDefinitionTable, DefineBeforeAllocateOrOutsideChangesNothing)
{
    // Without allocate there are no arrays to write to, so define must leave the pointers null and
    // the count 0.
    ParamDefinitionTable table;
    table.define(0, "k", "name", 0, 0.5f);
    EXPECT_EQ(table.kinds, nullptr);
    EXPECT_EQ(table.shortKeys, nullptr);
    EXPECT_EQ(table.count, 0);

    table.allocate(2);
    // Index 2 is one past the end of a table of two. The lists already hold two empty texts after
    // allocate, and neither bad index may grow or change them.
    table.define(2, "k", "name", 0, 0.5f);
    table.define(-1, "k", "name", 0, 0.5f);
    EXPECT_EQ(table.shortKeys->count(), 2);
    EXPECT_STREQ(table.shortKeys->textAt(0), "");
    EXPECT_STREQ(table.shortKeys->textAt(1), "");
}

TEST(ParamBlock, NamesAreDefinedOnceAndQueriedWithPrefixAndRange)
{
    // The counter is static, so it is reset here to count this block's calls alone.
    PlainBlock::defineCalls = 0;
    PlainBlock block;
    SimpleString out;
    EXPECT_STREQ(block.getShortKey(0, out), "type");
    // The base constructor cannot reach an override in the derived class, so the names are defined
    // by the first query.
    EXPECT_EQ(PlainBlock::defineCalls, 1);
    EXPECT_EQ(PlainBlock::keys.count(), 3);
    // The third argument picks the text: false gives the display name, true the short key. The
    // prefix goes in front.
    EXPECT_STREQ(block.getParameterName(0, out, false, "Part1_"), "Part1_Effect Type");
    EXPECT_STREQ(out.text(), "Part1_Effect Type");
    EXPECT_STREQ(block.getParameterName(1, out, true, nullptr), "active");
    EXPECT_STREQ(block.getParameterName(3, out, false, nullptr), "");
    // An index out of range gives an empty text, without even the prefix.
    EXPECT_STREQ(block.getParameterName(-1, out, true, "x"), "");
    EXPECT_EQ(PlainBlock::defineCalls, 1);

    // A long prefix is cut at the 256-byte work buffer.
    std::string prefix(300, 'p');
    block.getParameterName(0, out, false, prefix.c_str());
    // 255 characters plus the terminator fill the buffer, so nothing of the display name is left.
    EXPECT_EQ(std::string(out.text()), std::string(255, 'p'));

    block.setName("SynthEngine");
    SimpleString name;
    block.getName(name);
    EXPECT_STREQ(name.text(), "SynthEngine");
    // A null source clears the name rather than keeping the old one.
    block.setNameFrom(nullptr);
    block.getName(name);
    EXPECT_STREQ(name.text(), "");
    block.setBaseIndex(756);
    EXPECT_EQ(block.getBaseIndex(), 756);
    EXPECT_EQ(block.getParameterCount(), 3);
}

TEST(ParamBlock, DefinedBlockReadsItsTableAndSerializesByKind)
{
    EffectSlotBlock block;
    block.setBaseIndex(20);
    SimpleString out;
    EXPECT_STREQ(block.getParameterName(16, out, false, nullptr), "Unstored");
    EXPECT_STREQ(block.getShortKey(4, out), "P2");
    EXPECT_STREQ(block.getParameterName(17, out, false, nullptr), "");

    RecordingEngine engine;
    XmlElement element;
    for (int mode : {1, 0}) {
        engine.calls.clear();
        EXPECT_EQ(block.serializeBlock(element, &engine, mode), -1);  // the last one has no key
        // 17 parameters less the one without a key: for that one the engine is not called at all,
        // in either mode.
        ASSERT_EQ(engine.calls.size(), 16u) << "mode " << mode;
        const auto& type = engine.calls[0];
        EXPECT_EQ(type.what, "int");
        EXPECT_EQ(type.key, "type");
        EXPECT_EQ(type.index, 20);
        EXPECT_EQ(type.mode, mode);
        // The table holds indexToParameterValue(3), but the int serializer expects a step, so the
        // block converts it back to 3.
        EXPECT_EQ(type.value, 3.0f);  // the default step, back from the stored default
        const auto& active = engine.calls[1];
        EXPECT_EQ(active.what, "float");
        EXPECT_EQ(active.key, "active");
        EXPECT_EQ(active.index, 21);
        EXPECT_EQ(active.value, 1.0f);
        EXPECT_EQ(active.flag, 1);
        EXPECT_EQ(engine.calls[15].key, "P13");
        // Base 20 plus parameter 15 gives 35; P13 is the last parameter with a key.
        EXPECT_EQ(engine.calls[15].index, 35);
        EXPECT_FLOAT_EQ(engine.calls[15].value, 0.25f);
    }
    engine.answer = 2;
    EXPECT_EQ(block.serializeParameter(element, &engine, 0, 0), 2);  // the engine's answer comes back
}

TEST(ParamBlock, TextParametersGoToTheTextSerializer)
{
    class TextBlock : public DefinedParamBlock {
    public:
        TextBlock() : DefinedParamBlock(1) {}
        // A local class cannot have static data members, so here each block has its own table.
        ParamDefinitionTable own;
        ParamDefinitionTable* definitionTable() override { return &own; }
        void defineNames() override
        {
            if (own.defined)
                return;
            own.defined = 1;
            own.allocate(1);
            own.define(0, "label", "Label", kParamKindText, 0.0f);
        }
        int serializeBlock(XmlElement& e, ParamBlockEngine* engine, int mode) override
        {
            return serializeParameter(e, engine, 0, mode);
        }
    } block;
    // serializeBlock in this class does not define the names itself, unlike the one in
    // EffectSlotBlock, so this must come first.
    block.defineNames();
    RecordingEngine engine;
    XmlElement element;
    block.serializeBlock(element, &engine, 1);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].what, "text");
    EXPECT_EQ(engine.calls[0].key, "label");
}

TEST(ParamBlock, ApplyDefaultsSetsEveryParameterToItsStoredDefault)
{
    EffectSlotBlock block;
    // Parameters 0 to 16 become 40 to 56, which still fits the 64 values of the engine.
    block.setBaseIndex(40);
    RecordingEngine engine;
    block.applyDefaults(&engine);
    // The parameter without a key counts here: it is left out of serializing but still gets its
    // default, so there are 17 calls and not 16.
    ASSERT_EQ(engine.calls.size(), 17u);
    EXPECT_EQ(engine.calls[0].index, 40);
    EXPECT_EQ(engine.calls[0].mode, 0);  // both options 0
    // setParameter gets the stored value as it is, not the step 3 that the int serializer
    // receives.
    EXPECT_EQ(engine.calls[0].value, indexToParameterValue(3));
    EXPECT_EQ(engine.calls[1].value, 1.0f);
    EXPECT_EQ(engine.calls[16].index, 56);
    EXPECT_EQ(engine.calls[16].value, 0.5f);
}

TEST(ParamBlock, WholeNumberConversions)
{
    RecordingEngine engine;
    // Here the result is rounded, not cut: 0.123456 times 100000 is 12345.6 and gives 12346.
    // Values outside 0..1 are limited first or last, so 1.5 gives 100000 and -0.2 gives 0.
    const std::pair<float, int> cases[] = {{0.123456f, 12346}, {1.5f, 100000}, {-0.2f, 0}, {0.0f, 0}, {1.0f, 100000}};
    for (const auto& c : cases) {
        engine.values[5] = c.first;
        EXPECT_EQ(parameterAsInteger(5, &engine), c.second) << c.first;
        EXPECT_EQ(fractionToInteger(c.first), c.second) << c.first;
    }
    EXPECT_EQ(parameterAsInteger(-1, &engine), 0);
    EXPECT_FLOAT_EQ(integerToFraction(-5), 0.0f);
    // The way back has the same limits: more than 100000 gives 1, less than 0 gives 0.
    EXPECT_FLOAT_EQ(integerToFraction(250000), 1.0f);
    EXPECT_FLOAT_EQ(integerToFraction(12346), 0.12346f);
}
