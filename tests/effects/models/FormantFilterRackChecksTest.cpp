// The formant filter in the rack: its type table row, the read-back of every
// value (Blend included) and the rack's display probe leave it as it was.
#include "../rack-units/RackUnitChecks.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

TEST(FormantFilterRack, TableRowReadBackAndDisplayProbe)
{
    registerModelUnits();
    std::mt19937 random(15);
    rackkit::expectTableRow(15);
    rackkit::expectReadBackChangesNothing(15, random);
    rackkit::expectProbeLeavesNoTrace(15, random);
}
