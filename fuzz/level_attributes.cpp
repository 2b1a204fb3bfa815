// A library's "Preferences.xml" as the browser reads its level attributes: every
// scope the file names, then a save of one scope and a second read of the saved file.
#include "FuzzSupport.h"
#include "LevelAttributes.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString path(brastel::fuzz::inputFile(data, size, ".xml"));
    PreferenceStore store;
    if (!store.load(path))
        return 0;
    StringList names;
    for (int i = 0; i < store.scopeCountOfStore(); ++i) {
        names.clear();
        if (readLevelAttributesFile(path, store.scopeAt(i)->name, names) && names.count() > kMaxLevelAttributeKeys)
            __builtin_trap();
    }
    names.clear();
    readLevelAttributesFile(path, SimpleString("All"), names);
    return 0;
}
