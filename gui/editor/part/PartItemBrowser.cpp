#include "PartItemBrowser.h"

#include "MainWindowServices.h"
#include "PartEditorInterface.h"

PartItemBrowser::PartItemBrowser(GOControlListener* owner, const BrowserSettings& settings)
    : ItemBrowserPane(owner, -1, settings)
{
}

GOPane* makePartItemBrowser(const PartPaneRequest& request)
{
    BrowserSettings settings;
    settings.listener = request.owner;
    settings.x = 0;
    settings.y = request.y + PartItemBrowser::kTopOffset;
    settings.engine = request.engine;
    settings.background = request.background;
    settings.tagBase = PartItemBrowser::kTagBase;
    if (request.setup) {
        settings.owner = request.setup->services;
        settings.index = request.setup->patchIndex;
    }
    auto* browser = new PartItemBrowser(request.owner, settings);
    browser->build();
    return browser;
}
