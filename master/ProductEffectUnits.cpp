#include "ProductEffectUnits.h"

#include "ImpulseIndex.h"
#include "ImpulseLoader.h"
#include "ModelUnits.h"
#include "RackUnitRegistry.h"

#include <mutex>

void registerProductEffectUnits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerRackUnits();
        // Also registers the processors the modelled units are built from.
        registerModelUnits();
        registerImpulseIndexLookup(findImpulseIndexByTypeName);
    });
}
