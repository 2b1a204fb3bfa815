#include "PartItemBrowser.h"

#include "MainWindowServices.h"
#include "PartEditorInterface.h"
#include "PatchBrowserPane.h"
#include "SynthEngine.h"

GOPane* makePartItemBrowser(const PartPaneRequest& request)
{
    BrowserSettings settings;
    settings.listener = request.owner;
    settings.x = 0;
    settings.y = request.y + partbrowser::kTopOffset;
    settings.engine = request.engine;
    settings.background = request.background;
    settings.tagBase = partbrowser::kTagBase;
    settings.hasInfoPane = true;
    // The lock menu edits the part's load-flags word, which its patch loads read.
    if (auto* synth = dynamic_cast<SynthEngine*>(request.engine))
        settings.lockMask = reinterpret_cast<std::int32_t*>(synth->loadModeWord());
    if (request.setup) {
        settings.owner = request.setup->services;
        settings.index = request.setup->patchIndex;
    }
    auto* browser = new PatchBrowserPane(request.owner, settings, nullptr);
    browser->build();
    return browser;
}
