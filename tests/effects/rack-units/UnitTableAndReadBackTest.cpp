// The equaliser, distortion, radio and imager units against the effect type
// table (names, counts, choice texts) and the read-back rule: whatever is
// set, setting what is read back changes nothing.
#include "RackUnitTestKit.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using rackkit::display;

namespace {

const int kTypes[] = {6, 7, 9, 10, 11, 12, 16, 17};

} // namespace

TEST(RackUnitTypes, AnswerAsTheirTableRows)
{
    for (int type : kTypes) {
        auto u = rackkit::makeUnit(type);
        ASSERT_NE(u, nullptr) << type;
        SimpleString name;
        EffectsRack::getTypeName(type, name);
        char text[kEffectTextSize];
        EXPECT_EQ(u->getEffectName(text), 1);
        EXPECT_STREQ(text, name.text()) << type;
        EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(type)) << type;
        EXPECT_EQ(u->getVendorVersion(), 1000);
        for (int i = 0; i < u->numParams; ++i) {
            EXPECT_FALSE(rackkit::name(*u, i).empty() && EffectsRack::getParameterKind(type, i) != 3)
                << type << " " << i;
            if (EffectsRack::getParameterKind(type, i) != 1)
                continue;
            // Every choice text of the table selects what it names.
            int choices = 0;
            for (int choice = 0;; ++choice) {
                SimpleString wanted;
                EffectsRack::getValueText(type, i, choice, wanted);
                if (wanted.isEmpty())
                    break;
                ++choices;
                u->setParameter(i, indexToParameterValue(choice));
                const std::string shown = display(*u, i);
                const double number = std::atof(wanted.text());
                if (number > 0)
                    EXPECT_EQ(std::atof(shown.c_str()), number) << type << " " << i << " " << wanted.text();
                else
                    EXPECT_EQ(shown, wanted.text()) << type << " " << i;
            }
            EXPECT_GT(choices, 1) << type << " " << i;
        }
    }
}

TEST(RackUnitTypes, SettingWhatIsReadChangesNothing)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int type : kTypes) {
        auto u = rackkit::makeUnit(type);
        for (int i = 0; i < u->numParams; ++i)
            for (int trial = 0; trial < 8; ++trial) {
                float v = trial == 0 ? 0.0f : trial == 1 ? 1.0f : any(random);
                if (trial == 2)
                    v = indexToParameterValue(2);
                u->setParameter(i, v);
                const float read = u->getParameter(i);
                std::string shown[kMaxEffectParameters];
                for (int j = 0; j < u->numParams; ++j)
                    shown[j] = display(*u, j);
                const float stored = u->program(u->curProgram).values[i].load();
                u->setParameter(i, read);
                EXPECT_EQ(u->getParameter(i), read) << type << " " << i << " " << v;
                for (int j = 0; j < u->numParams; ++j)
                    EXPECT_EQ(display(*u, j), shown[j]) << type << " " << i << " " << v << " text " << j;
                // A choice may read back as the value of the choice in force
                // (a choice beyond a table keeps the one before); what it
                // selects is the same, as the texts above show.
                if (EffectsRack::getParameterKind(type, i) != 1) {
                    EXPECT_EQ(u->program(u->curProgram).values[i].load(), stored) << type << " " << i;
                }
            }
    }
}

// The rack's display probe (set a wanted value, read the text, set the old
// value back) leaves a unit exactly as an unprobed twin: the same values,
// texts and output, also right after the rack's first reset.
TEST(RackUnitTypes, DisplayProbeLeavesNoTrace)
{
    registerRackUnits();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int type : kTypes) {
        EffectsRack rack(2);
        ASSERT_TRUE(rack.setSlotType(0, type));
        ASSERT_TRUE(rack.setSlotType(1, type));
        EffectUnit* probed = rack.getUnit(0);
        EffectUnit* twin = rack.getUnit(1);
        for (int pass = 0; pass < 2; ++pass) {
            char text[kEffectTextSize];
            for (int i = 0; i < probed->numParams; ++i)
                for (float wanted : {0.0f, 0.37f, 1.0f, indexToParameterValue(3)})
                    rack.getParameterDisplay(0, i, text, wanted);
            for (int i = 0; i < probed->numParams; ++i) {
                EXPECT_EQ(probed->getParameter(i), twin->getParameter(i)) << type << " " << i;
                EXPECT_EQ(display(*probed, i), display(*twin, i)) << type << " " << i;
            }
            std::vector<float> l1(700), r1(700);
            for (size_t n = 0; n < l1.size(); ++n) {
                l1[n] = 0.6f * std::sin(0.031f * n);
                r1[n] = 0.4f * std::cos(0.017f * n);
            }
            std::vector<float> l2 = l1, r2 = r1;
            rackkit::run(*probed, l1, r1);
            rackkit::run(*twin, l2, r2);
            // Each curve distortion adds its own noise below 2^-20 at its input.
            const float tolerance = type == 17 ? 1e-4f : 0.0f;
            float worst = 0.0f;
            for (size_t n = 0; n < l1.size(); ++n)
                worst = std::max({worst, std::fabs(l1[n] - l2[n]), std::fabs(r1[n] - r2[n])});
            EXPECT_LE(worst, tolerance) << type << " pass " << pass;
            // The second pass starts from values set through the rack.
            for (int i = 0; i < probed->numParams; ++i) {
                const float v = any(random);
                probed->setParameter(i, v);
                twin->setParameter(i, v);
            }
        }
    }
}
