/*
 * Forwards name lookups to one registered function held in an atomic pointer.
 */
#include "ImpulseIndex.h"

#include <atomic>

namespace {

std::atomic<ImpulseIndexFunction> lookup{nullptr};

} // namespace

void registerImpulseIndexLookup(ImpulseIndexFunction function)
{
    lookup.store(function);
}

int findImpulseIndex(const SimpleString& typeName, const char* name)
{
    // Loaded once, so the pointer tested is the pointer called.
    const ImpulseIndexFunction function = lookup.load();
    return function != nullptr && name != nullptr ? function(typeName, name) : -1;
}
