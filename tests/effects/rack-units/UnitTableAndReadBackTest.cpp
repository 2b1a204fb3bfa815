// The equaliser, distortion, radio and imager units against the effect type
// table (names, counts, choice texts) and the read-back rule: whatever is
// set, setting what is read back changes nothing.
#include "RackUnitTestKit.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <random>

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
                if (EffectsRack::getParameterKind(type, i) == 1)
                    EXPECT_EQ(parameterValueToIndex(u->program(u->curProgram).values[i].load()),
                              parameterValueToIndex(stored))
                        << type << " " << i;
                else
                    EXPECT_EQ(u->program(u->curProgram).values[i].load(), stored) << type << " " << i;
            }
    }
}
