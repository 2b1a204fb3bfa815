// The equaliser, distortion, radio and imager units against the effect type
// table (names, counts, choice texts); they and the modulation and filter
// units against the read-back rule (whatever is set, setting what is read
// back changes nothing) and the display probe.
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
// The units whose texts are not the table's choice texts join the read-back
// and probe checks.
const int kReadBackTypes[] = {6, 7, 9, 10, 11, 12, 14, 16, 17, 21, 24};

} // namespace

TEST(RackUnitTypes, AnswerAsTheirTableRows)
{
    for (int type : kTypes) {
        auto u = rackkit::makeUnit(type);
        ASSERT_NE(u, nullptr) << type;
        rackkit::expectTableRow(type);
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
    registerRackUnits();
    std::mt19937 random(11);
    for (int type : kReadBackTypes)
        rackkit::expectReadBackChangesNothing(type, random);
}

TEST(RackUnitTypes, DisplayProbeLeavesNoTrace)
{
    registerRackUnits();
    std::mt19937 random(5);
    for (int type : kReadBackTypes) {
        // Each curve distortion adds its own noise below 2^-20 at its input.
        rackkit::expectProbeLeavesNoTrace(type, random, type == 17 ? 1e-4f : 0.0f);
    }
}
