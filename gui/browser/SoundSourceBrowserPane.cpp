#include "SoundSourceBrowserPane.h"

#include "Alerts.h"
#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "BrowserPartHost.h"
#include "DiskQueries.h"
#include "LayerSoundSources.h"
#include "ListPane.h"
#include "PatchBrowserPane.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SoundDesignerMode.h"
#include "SoundSourceObject.h"
#include "TextLabel.h"
#include "TextList.h"

#include <cstdio>

namespace {

constexpr std::int32_t kFixedLevel = 5;
const char* const kClusterChoices[3] = {"Release", "Legato", "PedalNoise"};

// The page stands below the window's top strip (volume, multi name, page strip), which
// stays in sight and in reach over it: the strip ends 70 below the window's top, 34
// below where a browser page usually begins. Its lists end above the window's bottom.
constexpr double kBelowTopStrip = 34;
constexpr double kListsLength = 590;
// The rows of the sound designer's scroll labels, below the back button's row.
constexpr double kScrollLabelsTop = 24, kItemScrollLabelTop = 16;

BrowserSettings belowTopStrip(const BrowserSettings& settings)
{
    BrowserSettings lowered = settings;
    lowered.y += kBelowTopStrip;
    return lowered;
}

} // namespace

SoundSourceBrowserPane::SoundSourceBrowserPane(GOControlListener* parent, const BrowserSettings& settings,
                                               BrowserPartHost* host, std::int32_t slot)
    : ItemBrowserPane(parent, -1, belowTopStrip(settings)), host_(host), slot_(slot)
{
    char kind[32];
    std::snprintf(kind, sizeof kind, "Soundsource %c", char('A' + slot));
    kindText_.assign(kind);
    browserNumber_ = -1;
}

SoundSourceBrowserPane::~SoundSourceBrowserPane()
{
    for (TextLabel*& label : scrollLabels_)
        label = nullptr;  // views of the pane, released with it
}

void SoundSourceBrowserPane::build()
{
    ItemBrowserPane::build();
    const bool designer = soundDesignerMode();
    if (!designer && levelHeaderMenus_[kFixedLevel]) {
        StringList cluster;
        cluster.addCString("Cluster");
        presetLevelChoices(kFixedLevel, &cluster);
        if (ListPane* list = levelLists_[kFixedLevel]) {
            list->clear();
            list->getList()->addLine("All");
            for (const char* choice : kClusterChoices)
                list->getList()->addLine(choice);
            list->select(0, 0);
            list->updateScrollbar();
        }
    }
    if (!host_ || host_->layoutKind() == 0)
        sharingEnabled_ = 0;
    if (designer) {
        // The designer's scroll labels lie in the free band between the back button and
        // the browser's top row (the level columns' "Attribute" captions and the layer
        // menu fill the row above the columns); the item list's one higher, clear of the
        // designer's tag tool buttons below it.
        const double x = originX();
        const double y = originY();
        for (int i = 0; i < 5; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Filt Scroll %d", i);
            auto* label =
                new TextLabel(x + 24 + 140 * i, y + kScrollLabelsTop, 120, 11, this, 0, kFilterScrollLabelTag + i, 0);
            label->setText(text);
            addView(label);
            scrollLabels_[i] = label;
        }
        auto* label = new TextLabel(x + 754, y + kItemScrollLabelTop, 120, 11, this, 0, kScrollLabelTag, 0);
        label->setText("SS Scroll");
        addView(label);
        scrollLabels_[5] = label;
    }
    // The way back, as the full patch browser has it and where it has it.
    back_ = new PushButton(originX() + PatchBrowserPane::kBackLeft, originY() + PatchBrowserPane::kBackTop, this, -1,
                           BitmapCache::getBitmap(PatchBrowserPane::kBackButtonId), true);
    addControl(back_);
    // The part's background is the window's own behind this page: drawn again at the
    // page's top it would cross the page with the part area's edges.
    setSecondBackground(nullptr, 0, 0);
    // The full page's places and captions, its lists ending above the window's bottom.
    setFullListsBottom(originY() + kListsLength);
    fitFullPage("Sound Sources");
}

void SoundSourceBrowserPane::addLayerMenu(PopupMenu* menu)
{
    if (!menu)
        return;
    const kit::Rect r(originX() + 76, originY() + 52, originX() + 76 + menu->getWidth(),
                      originY() + 52 + menu->getHeight());
    menu->setViewSize(r, true);
    menu->setMouseableArea(r);
    // Light on the page's dark ground, as the browser's other menus.
    menu->setFontColor(kit::art::kLight);
    addControl(menu);
}

kit::Control* SoundSourceBrowserPane::backControl() const { return back_; }

void SoundSourceBrowserPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // The way back is the owner's to answer.
    if (control && control == back_) {
        GOPane::valueChanged(context, control);
        return;
    }
    // A row chosen with the mouse loads its source through the browser's own dispatch.
    BrowserPane::valueChanged(context, control);
}

void SoundSourceBrowserPane::loadItem(std::int32_t row, bool thinningOnly)
{
    (void)row;
    (void)thinningOnly;
    if (host_)
        host_->loadSoundSource(this, slot_);
    if (autoPlayTicked())
        playPreview(0);
}

void SoundSourceBrowserPane::playPreview(std::int32_t mode)
{
    auditionNote(BrowserGlobals::auditionNote.load(), mode);
}

std::int32_t SoundSourceBrowserPane::writeItemTags(LibraryItemRef* item, const char* path)
{
    (void)path;
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    SoundSourceObject* source = layered ? layered->layerSources(slot_).getSource(0) : nullptr;
    if (!item || !source) {
        showNotice("Cannot save attributes: Sound Source not yet loaded", "Notice");
        return 0;
    }
    if (soundDesignerMode() && isPackedArchive(source->folder.text())) {
        showNotice("Cannot change these tags because the Soundsource is inside a packed DB archive", "Notice");
        return 0;
    }
    SimpleString text("", SimpleString::zeroed);
    item->attributes.toString(text, false);
    source->attributeText.assign(text.text());
    SampleDatabase* database = layered->database();
    SampleLibrary* library = database ? database->findLibrary(item->library.text()) : nullptr;
    if (!library)
        return 0;
    return library->save() ? 1 : 0;
}

void SoundSourceBrowserPane::writeSourceCredits(LibraryItemRef* item, SimpleString& out)
{
    if (!item)
        return;
    item->attributes.appendAttributeText("author", "AUTHOR", out, true, 1, false);
    item->attributes.appendAttributeText("specs", "SPECS", out, true, 1, false);
    LibraryItemRef::appendTagsText(item, out);
}
