#include "PartItemBrowser.h"

#include "PartEditor.h"
#include "PartSettingsPane.h"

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
    // The compact column beside a part page runs from the part area's top: the whole
    // column, down to its bottom row of buttons, then lies inside the window.
    settings.compactTop = -partbrowser::kTopOffset;
    settings.engine = request.engine;
    settings.background = request.background;
    settings.tagBase = partbrowser::kTagBase;
    settings.hasInfoPane = true;
    // The library is chosen from a menu over the first column; the second column
    // offers the category or a project.
    settings.libraryLevelMode = true;
    settings.menuLevelMode = 1;
    // The lock menu edits the part's load-flags word, which its patch loads read.
    if (auto* synth = dynamic_cast<SynthEngine*>(request.engine))
        settings.lockMask = reinterpret_cast<std::int32_t*>(synth->loadModeWord());
    if (request.setup) {
        settings.owner = request.setup->services;
        settings.index = request.setup->patchIndex;
    }
    auto* browser = new PatchBrowserPane(request.owner, settings, nullptr);
    browser->build();
    if (request.setup)
        browser->setSourceIndex(request.setup->instrumentIndex);
    // The Main page is built before the browser and goes after it.
    if (PartEditor* editor = request.editor)
        browser->setDescriptionTarget([editor](LibraryItemRef* item) {
            if (auto* main = dynamic_cast<PartSettingsPane*>(editor->mainPage()))
                main->showDescription(item);
        });
    return browser;
}
