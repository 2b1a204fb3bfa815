// The product window's side of the part panes: a built pane takes its
// placeholder's page, the multi page's sub-pages answer the GUI links, and the
// hint label, the activity lights and part 1's pane join the window once its
// pages exist.
#include "ProductMasterPane.h"
#include "EffectsPageMaker.h"

#include "ImageControl.h"
#include "MainPageSwitcher.h"
#include "PagePanes.h"
#include "PartEditorInterface.h"
#include "PopupMenu.h"

void ProductMasterPane::buildPartPanes(int x)
{
    createHintViews(x + kHintHomeX, kHintHomeY);
    adoptActivityLights(lights_);
    if (!getPartPane(0))
        createPart(0, 1);
}

void ProductMasterPane::placePartPane(int part, PartEditorInterface* pane)
{
    if (GOPane* placeholder = partPlaceholder(part))
        pane->setViewSize(placeholder->getViewSize());
    if (!replacePartPlaceholder(part, pane))
        MasterPane::placePartPane(part, pane);
}

void ProductMasterPane::ensurePartPane(int part)
{
    if (part >= 0 && part < kParts && !partPane(part))
        MasterPane::ensurePartPane(part);
}

int ProductMasterPane::multiSubPage()
{
    return shownPage_ == kMultiPage && multiPage_ ? multiPage_->getCurrentPage() : -1;
}

void ProductMasterPane::showMultiSubPage(int subPage)
{
    if (multiPage_ && subPage >= 0 && subPage < 4)
        multiPage_->showPage(subPage, false);
}

int ProductMasterPane::effectsRackTab() { return effectsPage_ ? effectsPage_->getCurrentPage() : -1; }

void ProductMasterPane::showEffectsRackTab(int tab)
{
    if (effectsPage_ && tab >= 0 && tab < EffectsPageFace::kRackPages)
        effectsPage_->showPage(tab, false);
}

kit::View* ProductMasterPane::partMenuView() { return partMenu_; }
