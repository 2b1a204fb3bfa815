#include "MorphGroupSet.h"

MorphGroupSet::MorphGroupSet(SynthEngine* owner, ModSourceTable* modulationTable)
    : engine(owner), table(modulationTable)
{
}
