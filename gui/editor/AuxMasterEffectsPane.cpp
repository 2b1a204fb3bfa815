/*
 * Builds an effects page that switches between several effects racks, the aux racks and the
 * master's, and registers a factory for it. The constructor makes one rack pane per page, gives
 * each its first parameter tag and adds it under a title. Racks and titles are then looked up by
 * page index, so both arrays must keep the order in which the pages were added. The destructor
 * takes the racks out in reverse order.
 */
#include "AuxMasterEffectsPane.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "EffectsRackPane.h"
#include "IntArray.h"
#include "MasterParamBlocks.h"
#include "PathTexts.h"

#include <cstdio>

namespace {

// The switch's five states side by side, each this wide.
constexpr std::int32_t kStateWidth = 67;

const IntArray& stateWidths()
{
    // Static because the base class is handed a pointer to this array, which must not point at a
    // temporary.
    static const IntArray widths = [] {
        IntArray w;
        for (int k = 0; k < EffectsPageFace::kRackPages; ++k)
            w.add(kStateWidth);
        return w;
    }();
    return widths;
}


} // namespace

// Without a master or its parameter block the base is 0, so tags are then the bare offsets.
std::int32_t AuxMasterEffectsPane::tagBase(DadudOzuduv* master)
{
    MasterEngineBaseParamBlock* block = master ? master->masterBlock() : nullptr;
    return block ? block->getBaseIndex() : 0;
}

std::int32_t AuxMasterEffectsPane::firstTagOfPage(std::int32_t c, int page)
{
    // The master's tags have their own offset; aux pages lie kAuxSpan apart, so page 2 starts at c
    // + kFirstAuxOffset + 2 * kAuxSpan.
    if (page == kMasterRackPage)
        return c + kMasterOffset;
    return c + kFirstAuxOffset + kAuxSpan * page;
}

AuxMasterEffectsPane::AuxMasterEffectsPane(std::int32_t x, std::int32_t y, GOControlListener* owner,
                                           DadudOzuduv* master)
    : EffectsPageFace(kRackPages, BitmapCache::getBitmap(kSwitchBitmapId), x + 268, y + 67, owner, -1,
                      &stateWidths()),
      master_(master)
{
    const std::int32_t c = tagBase(master);
    SimpleString folder;
    if (master) {
        master->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Effects");
    }
    for (int page = 0; page < kRackPages; ++page) {
        // Page order and the engine's rack order are separate, hence the kRackOfPage lookup; with
        // no master the pane gets a null rack.
        EffectsRack* rack = master ? &master->rack(kRackOfPage[page]) : nullptr;
        racks_[page] = new EffectsRackPane(x + 23, y + 6, this, firstTagOfPage(c, page), master, nullptr, nullptr,
                                           4, 0, true, folder, -1, rack);
        char title[16];
        if (page == kMasterRackPage)
            std::snprintf(title, sizeof title, "Master");
        else
            std::snprintf(title, sizeof title, "Aux %d", page + 1);
        addPage(racks_[page], title);
    }
    showPage(0, true);
}

AuxMasterEffectsPane::~AuxMasterEffectsPane()
{
    // The master's page first, then the aux pages; the switch goes with the base.
    for (int page = kRackPages - 1; page >= 0; --page) {
        if (!racks_[page])
            continue;
        removeSubPane(racks_[page], true);
        racks_[page]->forget();
        // Cleared so that rackPage() returns null for a page already taken out.
        racks_[page] = nullptr;
    }
}

void AuxMasterEffectsPane::addPage(GOPane* page, const char* title)
{
    EffectsPageFace::addPage(page, title);
    if (titleCount_ < kRackPages)
        titles_[titleCount_++].assign(title ? title : "");
}

void AuxMasterEffectsPane::setRackBackgrounds(kit::Bitmap* bitmap, double x, double y)
{
    for (EffectsRackPane* rack : racks_) {
        if (!rack)
            continue;
        rack->setBackground(bitmap, std::int32_t(x), std::int32_t(y));
        // The rack keeps the window's corner: its views sit in window coordinates.
        const double w = bitmap ? bitmap->getWidth() : 0;
        const double h = bitmap ? bitmap->getHeight() : 0;
        // The area runs from the origin to the picture's far edge: a 600 by 400 picture at (20,
        // 50) gives 620 by 450.
        const kit::Rect area(0, 0, x + w, y + h);
        rack->setViewSize(area, false);
        rack->setMouseableArea(area);
    }
}

void AuxMasterEffectsPane::updateShownMeters()
{
    // Only the page on show is refreshed; an index out of range yields null and does nothing.
    if (EffectsRackPane* rack = rackPage(getCurrentPage()))
        rack->updateMeters();
}

EffectsRackPane* AuxMasterEffectsPane::rackPage(int page) const
{
    return page >= 0 && page < kRackPages ? racks_[page] : nullptr;
}

const char* AuxMasterEffectsPane::pageTitle(int page) const
{
    return page >= 0 && page < titleCount_ ? titles_[page].text() : "";
}

namespace {

EffectsPageFace* makeAuxMasterEffectsPane(GOControlListener* owner, DadudOzuduv* master, std::int32_t x,
                                          std::int32_t y)
{
    return new AuxMasterEffectsPane(x, y, owner, master);
}

} // namespace

void installAuxMasterEffectsPage() { setEffectsPageMaker(makeAuxMasterEffectsPane); }
