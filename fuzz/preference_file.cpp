// Preference files: loading, reading every pair, saving and loading the saved file.
#include "FuzzSupport.h"
#include "PreferenceStore.h"

// Loads the input into one store, looks up its pairs by scope and pair name rather than by
// position, then saves and loads the same path into a fresh store. Input that does not load ends
// the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString path(brastel::fuzz::inputFile(data, size, ".xml"));
    PreferenceStore store;
    if (!store.load(path))
        return 0;
    SimpleString value;
    for (int i = 0; i < store.scopeCountOfStore(); ++i) {
        PreferenceScope* scope = store.scopeAt(i);
        for (int j = 0; j < scope->pairCount(); ++j)
            store.get(scope->name, scope->pairAt(j)->name, value, nullptr);
    }
    if (store.save()) {
        PreferenceStore again;
        again.load(path);
    }
    return 0;
}
