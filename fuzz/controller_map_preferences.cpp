// The controller assignments in a preference file: the file becomes the
// shared store, a part's controller map loads its entries from it (saving
// back what it takes), names every entry and feeds one message of each kind
// through the controller sources.
#include "ControllerSources.h"
#include "FuzzSupport.h"
#include "ModControllerMap.h"
#include "PreferenceStore.h"
#include "SimpleString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString path(brastel::fuzz::inputFile(data, size, ".xml"));
    PreferenceStore::releaseShared();
    PreferenceStore::initialize(&path);
    ModControllerMap map;
    map.loadFromPreferences();
    SimpleString name;
    for (int i = -1; i <= ModControllerMap::kEntries; ++i)
        map.getControllerName(i, name);
    ControllerSources sources;
    for (int status : {176, 208, 224})
        for (int number : {0, 1, 7, 64, 127})
            sources.applyMidi(map, status, number, 100, -1);
    sources.tickWheel();
    PreferenceStore::releaseShared();
    return 0;
}
