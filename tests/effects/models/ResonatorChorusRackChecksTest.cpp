// Zuzo Redurozara and Zivoz Uvuriv in the rack: their type table rows, the
// read-back of every value and the rack's display probe leave them as they
// were.
#include "../rack-units/RackUnitChecks.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

TEST(ResonatorChorusUnits, TableRowsReadBackAndDisplayProbe)
{
    registerModelUnits();
    std::mt19937 random(29);
    for (int type : {19, 49}) {
        rackkit::expectTableRow(type);
        rackkit::expectReadBackChangesNothing(type, random);
        rackkit::expectProbeLeavesNoTrace(type, random);
    }
}
