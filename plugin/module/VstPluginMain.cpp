// The module's only exported functions: the entry a VST 2.4 host calls after
// loading it, under its current name and under the older one some Linux hosts
// still look for.
#include "CustomControlPane.h"
#include "Editor.h"
#include "ModalResponder.h"
#include "ProductPartPane.h"
#include "SoundDesignerTools.h"
#include "VexoPlugin.h"

#define BRASTEL_EXPORT extern "C" __attribute__((visibility("default"), used))

// Every plug-in the module makes gets the main window as its editor, whose part
// panes are the part editors, whose "Custom" pages show the custom controls.
static AEffect* startWithEditor(VstHostCallback host)
{
    // The engine's and the library's notices and questions are the kit's panels: in
    // the editor's window when one is open, on standard error otherwise.
    kit::connectPlatformPanels();
    installMainWindowEditor();
    installPartEditor();
    installCustomControlPages();
    installSoundDesignerTools();
    return startVexoPlugin(host);
}

BRASTEL_EXPORT AEffect* VSTPluginMain(VstHostCallback host) { return startWithEditor(host); }

// "main" is the older entry name; the asm label gives it without making this a
// program's main function.
BRASTEL_EXPORT AEffect* vstPluginMainLegacy(VstHostCallback host) __asm__("main");
AEffect* vstPluginMainLegacy(VstHostCallback host) { return startWithEditor(host); }
