// The tremolo, envelope filter, retro flanger and retro phaser against the
// effect type table, the read-back rule (setting what is read changes
// nothing), the rack's display probe and the real-time rule (no allocation
// in processing, parameter setting, reset or a rate change).
#include "../rack-units/RackUnitTestKit.h"
#include "ModelTestKit.h"

#include "RackUnit.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>

namespace {

struct TypeRow {
    int type;
    const char* name;
    std::vector<int> kinds;
    int keepsFirst;
};

// Written from the units' parameter tables.
const TypeRow kRows[] = {
    {20, "Retro-Phaser", {0, 0, 0, 2, 1, 0, 0, 2, 2, 0, 1, 0, 0}, 1},
    {23, "Retro-Flanger", {0, 0, 0, 2, 0, 0, 2, 0, 2, 0, 1, 0}, 1},
    {48, "Vintage Tremolo", {0, 0, 0, 1, 0, 2}, 0},
    {50, "Envelope Filter", {0, 0, 0, 2, 1, 8, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 1},
};

RackUnit& asRack(EffectUnit& u) { return dynamic_cast<RackUnit&>(u); }

std::vector<float> sineOf(size_t n, float step, float amplitude)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(step * float(i));
    return v;
}

} // namespace

TEST(ModulationUnitsTable, UnitsAnswerAsTheirRows)
{
    for (const TypeRow& row : kRows) {
        SCOPED_TRACE(row.type);
        auto unit = makeUnit(row.type);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), row.name);
        SimpleString name;
        EffectsRack::getTypeName(row.type, name);
        EXPECT_STREQ(name.text(), row.name);
        EXPECT_EQ(unit->numParams, int(row.kinds.size()));
        EXPECT_EQ(EffectsRack::getParameterCount(row.type), int(row.kinds.size()));
        EXPECT_EQ(EffectsRack::keepsFirstParameterOnLoad(row.type), row.keepsFirst);
        for (size_t i = 0; i < row.kinds.size(); ++i)
            EXPECT_EQ(EffectsRack::getParameterKind(row.type, int(i)), row.kinds[i]) << i;
        RackUnit& rack = asRack(*unit);
        EXPECT_EQ(rack.getVendorVersion(), 1000);
        char vendor[kEffectTextSize];
        rack.getVendorString(vendor);
        EXPECT_STREQ(vendor, "Quillmont");
    }
}

TEST(ModulationUnitsTable, ProductTexts)
{
    const std::pair<int, const char*> products[] = {
        {20, "Duvor Eduver"}, {23, "Videz Orudovu"}, {48, "Vintage Tremolo"}, {50, "Envelope Filter"}};
    for (const auto& [type, product] : products) {
        auto unit = makeUnit(type);
        char text[kEffectTextSize];
        EXPECT_TRUE(asRack(*unit).getProductString(text));
        EXPECT_STREQ(text, product) << type;
    }
}

// The rack units' checks: every listed choice reads back as the value that
// selects it; setting what is read changes no value, text or program entry;
// the rack's display probe leaves a unit exactly as an unprobed twin.
TEST(ModulationUnitsTable, ReadBackAndDisplayProbe)
{
    registerModelUnits();
    std::mt19937 random(3);
    for (const TypeRow& row : kRows) {
        SCOPED_TRACE(row.type);
        rackkit::expectTableRow(row.type);
        rackkit::expectReadBackChangesNothing(row.type, random);
        rackkit::expectProbeLeavesNoTrace(row.type, random);
    }
}

TEST(ModulationUnitsTable, ProcessingSettingAndResetAllocateNothing)
{
    for (const TypeRow& row : kRows) {
        SCOPED_TRACE(row.type);
        auto unit = makeUnit(row.type);
        unit->setSampleRate(48000.0f);
        unit->reset();
        std::vector<float> left = sineOf(1000, 0.05f, 0.5f), right = sineOf(1000, 0.02f, 0.5f);
        std::vector<float> out(1000);
        float* in[2] = {left.data(), right.data()};
        float* outs[2] = {out.data(), out.data()};
        brastel::test::AllocationCounter counter;
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < unit->numParams; ++i)
                unit->setParameter(i, float((i + pass) % 7) / 6.0f);
            unit->processChannels(in, in, 1000);
            unit->processChannels(in, outs, 77);
            asRack(*unit).processAccumulating(in, outs, 200);
            unit->reset();
            // A new rate is taken by the next call.
            unit->setSampleRate(pass % 2 ? 96000.0f : 44100.0f);
            unit->processChannels(in, in, 64);
        }
        EXPECT_EQ(counter.heapAllocations(), 0u);
        EXPECT_TRUE(allFinite(left));
        EXPECT_TRUE(allFinite(out));
    }
}

// Accumulating adds exactly what replacing writes.
TEST(ModulationUnitsTable, AccumulatingAddsWhatReplacingWrites)
{
    for (const TypeRow& row : kRows) {
        SCOPED_TRACE(row.type);
        auto a = makeUnit(row.type);
        auto b = makeUnit(row.type);
        for (int i = 0; i < a->numParams; ++i) {
            const float v = i == 5 && row.type == 48 ? 1.0f : EffectsRack::getDefaultValue(row.type, i);
            a->setParameter(i, v);
            b->setParameter(i, v);
        }
        std::vector<float> left = sineOf(700, 0.05f, 0.5f), right = sineOf(700, 0.03f, 0.5f);
        std::vector<float> outL(700), outR(700), accL(700, 0.25f), accR(700, -0.25f);
        float* in[2] = {left.data(), right.data()};
        float* replaced[2] = {outL.data(), outR.data()};
        float* added[2] = {accL.data(), accR.data()};
        for (int at = 0; at < 700; at += 350) {
            float* i2[2] = {in[0] + at, in[1] + at};
            float* r2[2] = {replaced[0] + at, replaced[1] + at};
            float* a2[2] = {added[0] + at, added[1] + at};
            a->processChannels(i2, r2, 350);
            asRack(*b).processAccumulating(i2, a2, 350);
        }
        for (size_t n = 0; n < 700; ++n) {
            ASSERT_NEAR(accL[n], outL[n] + 0.25f, 1e-5f) << n;
            ASSERT_NEAR(accR[n], outR[n] - 0.25f, 1e-5f) << n;
        }
    }
}
