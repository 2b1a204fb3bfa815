/*
 * Opens the way to saving a part's patch as a new library item, by handing the request's patch
 * browser and patch index to a new SaveItemPane.
 */
#include "PartSavePane.h"

#include "MainWindowServices.h"
#include "PartEditor.h"
#include "PartEditorInterface.h"
#include "PatchBrowserPane.h"
#include "SaveItemPane.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

GOPane* makePartSavePane(const PartPaneRequest& request)
{
    // Without an editor, or with a patch browser that is no BrowserPane, this is null; the pane is
    // still built, with a null title.
    auto* browser = request.editor ? dynamic_cast<BrowserPane*>(request.editor->patchBrowser()) : nullptr;
    SimpleString extension(VexoEngine::kPatchPrefix);
    extension.append(VexoProduct::kShortForm);
    Index* index = request.setup ? request.setup->patchIndex : nullptr;
    const char* title = browser ? browser->libraryTitle().text() : nullptr;
    // Like the browser's tag editor it opens over the window below the top strip.
    auto* pane = new SaveItemPane(browser, extension.text(), "Patch", index, 0, TagEditPane::kWindowTop, request.owner, 1, title);
    return pane;
}
