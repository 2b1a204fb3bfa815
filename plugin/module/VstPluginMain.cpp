// The module's only exported functions: the entry a VST 2.4 host calls after
// loading it, under its current name and under the older one some Linux hosts
// still look for.
#include "VexoPlugin.h"

#define BRASTEL_EXPORT extern "C" __attribute__((visibility("default"), used))

BRASTEL_EXPORT AEffect* VSTPluginMain(VstHostCallback host) { return startVexoPlugin(host); }

// "main" is the older entry name; the asm label gives it without making this a
// program's main function.
BRASTEL_EXPORT AEffect* vstPluginMainLegacy(VstHostCallback host) __asm__("main");
AEffect* vstPluginMainLegacy(VstHostCallback host) { return startVexoPlugin(host); }
