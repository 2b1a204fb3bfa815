// The full page of an item browser (the part's patch browser, the window's multi
// browser): its controls moved clear of each other and of the window's logo area, and a
// name for every switch and list that its picture does not name.
#include "ItemBrowserPane.h"

#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BrowserPanels.h"
#include "DrawContext.h"
#include "ImageControl.h"
#include "ListPane.h"
#include "PopupMenu.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TextList.h"

#include <cmath>

namespace {
void placeAt(kit::View* view, double left, double top, double width, double height)
{
    if (!view)
        return;
    const kit::Rect r(left, top, left + width, top + height);
    view->setViewSize(r, true);
    view->setMouseableArea(r);
}

// The full page's places, in window coordinates (the browser's origin lies 36 below
// the window's top): the captions' line under the top row's controls, the row of
// the list's switches and its captions' line, the description lists' end above it.
constexpr double kTopCaptionRow = 107;
// The header captions a line below the top row's names, so that the two rows read apart.
constexpr double kHeaderCaptionRow = 124;
constexpr double kSwitchesRow = 366, kSwitchCaptionRow = 353;
constexpr double kDescriptionBottom = 352;
constexpr double kItemsTitleRow = 389, kFullItemsTop = 402, kFullItemsBottom = 648;
constexpr double kFullCaptionHeight = 11;
// The top row's small buttons after the auto-play settings' "..." (537 to 557, its
// name under it): the information, the thinning pair (button and switch), the lock,
// then its menu.
constexpr double kInfoLeft = 582, kThinningLeft = 616, kLockLeft = 666, kLockMenuWidth = 60;

// A list pane's list inside the pane (the pane's own layout starts the list 2 above
// it and lets the scroll bar overlap it by one).
void keepListInside(ListPane* pane)
{
    if (!pane)
        return;
    const kit::Rect r = static_cast<GOPane*>(pane)->getViewSize();
    if (TextList* list = pane->getList()) {
        const kit::Rect inside(0, 0, r.width() - 14 - 1, r.height() - 2);
        list->setViewSize(inside, true);
        list->setMouseableArea(inside);
    }
}
} // namespace

TextLabel* ItemBrowserPane::fullCaption(const char* text, double left, double top, double width, kit::View* beside)
{
    auto* label = new TextLabel(left, top, width, kFullCaptionHeight, nullptr, 0.0f, -1, 0);
    label->styleAsCaption();
    label->setText(text);
    addCaptionBeside(label, beside);
    fullCaptions_.push_back(label);
    return label;
}

void ItemBrowserPane::addCaptionBeside(TextLabel* label, kit::View* beside)
{
    label->setMouseEnabled(false);
    auto* pane = beside ? dynamic_cast<GOPane*>(beside->getParentView()) : nullptr;
    if (pane && pane != this)
        pane->addView(label);
    else
        addView(label);
}

void ItemBrowserPane::placeFullItemList()
{
    // The item list below its title, when the list mode places it under the item panel.
    ListPane* items = itemList();
    if (!items)
        return;
    const kit::Rect r = static_cast<GOPane*>(items)->getViewSize();
    const double dy = originY() - 36;
    const double bottom = fullListsBottom_ > 0 ? fullListsBottom_ : kFullItemsBottom + dy;
    if (r.top >= kSwitchesRow + dy)
        items->setBounds(r.left, kFullItemsTop + dy - 2, r.width() - 14, bottom - (kFullItemsTop + dy));
    keepListInside(items);
}

void ItemBrowserPane::setListMode(std::int32_t mode)
{
    BrowserPane::setListMode(mode);
    if (!compactMode() && fullFitted_)
        placeFullItemList();
}

void ItemBrowserPane::fitFullPage(const char* itemsTitle)
{
    // Window coordinates from here on: the browser's origin is 36 below the top.
    const double dy = originY() - 36;
    const auto at = [dy](kit::View* view, double left, double top) {
        if (view)
            placeAt(view, left, top + dy, view->getWidth(), view->getHeight());
    };
    // Texts that show, not buttons: the busy note (its clicks were ignored) and the
    // chosen item's name.
    if (WhiteTextLabel* busy = busyLabel())
        busy->setMouseEnabled(false);
    if (TextLabel* name = selectedNameLabel())
        name->setMouseEnabled(false);
    // The item's name, title and size inside the picture they lie on.
    if (pictures_[0])
        for (TextLabel* label : {selectedNameLabel_, titleLabel_, sizeLabel_})
            if (label) {
                const kit::Rect p = pictures_[0]->getViewSize();
                kit::Rect r = label->getViewSize();
                if (r.right > p.right - 4) {
                    r.right = p.right - 4;
                    label->setViewSize(r, true);
                    label->setMouseableArea(r);
                }
            }
    // The search clear of the window's logo area, which stands over this page: the
    // field between the tags button and the logo, its scope switch beyond the logo.
    if (TextEditField* field = searchField())
        placeAt(field, 845, 94 + dy, 130, field->getHeight());
    // The search lamp and the clear picture apart, so that their names ("Active",
    // "Clear") read as two words.
    at(searchSwitch(), 1086, 92);
    // The header menus of levels 2 to 4 right of the "Or" menus that lie at their
    // columns' left (the previous level's; the list mode's first call moved the
    // headers 20 left, over those menus).
    for (int level = 2; level <= 4 && level < kLevels; ++level) {
        PopupMenu* header = headerMenu(level);
        PopupMenu* mode = modeMenu(level - 1);
        if (header && mode) {
            const kit::Rect m = mode->getViewSize();
            const kit::Rect h = header->getViewSize();
            placeAt(header, m.right + 2, h.top, h.right - m.right - 2, h.height());
        }
    }
    // The lists inside their panes; the description lists end above the switches' row.
    for (int level = 1; level <= 4 && level < kLevels; ++level) {
        ListPane* list = levelList(level);
        if (list && fullListsBottom_ > 0) {
            const kit::Rect r = static_cast<GOPane*>(list)->getViewSize();
            list->setBounds(r.left, r.top - 2, r.width() - 14, fullListsBottom_ - r.top);
        }
        keepListInside(list);
    }
    if (DescriptionPanel* panel = descriptionPanel())
        for (ListPane* list : {panel->descriptionList(), panel->authorList()})
            if (list) {
                const kit::Rect r = static_cast<GOPane*>(list)->getViewSize();
                list->setBounds(r.left, r.top - 2, r.width() - 14, kDescriptionBottom + dy - r.top);
                keepListInside(list);
            }
    // The top row's small buttons spread apart, so that the names under them (the
    // thinning pair's longer than its buttons) keep clear of each other; the lock menu
    // beyond them, narrower, still clear of "Edit Tags".
    const auto atX = [](kit::View* view, double left) {
        if (view) {
            const kit::Rect r = view->getViewSize();
            placeAt(view, left, r.top, r.width(), r.height());
        }
    };
    atX(infoButton(), kInfoLeft);
    atX(thinningButton(), kThinningLeft);
    atX(thinningSwitch(), kThinningLeft + 16);
    atX(lockToggle(), kLockLeft);
    atX(clearSearchImage(), 1136);
    if (PopupMenu* locks = lockMenu()) {
        const kit::Rect r = locks->getViewSize();
        placeAt(locks, kLockLeft + 24, r.top, kLockMenuWidth, r.height());
    }
    // The switches' row with room for their names above them.
    at(rebuildSwitch(), 1024, kSwitchesRow);
    at(listDisplayToggle(0), 1066, kSwitchesRow);
    at(listDisplayToggle(1), 1110, kSwitchesRow);
    placeFullItemList();
    if (!fullFitted_) {
        fullFitted_ = true;
        const auto under = [this, dy](kit::View* view, const char* text, double width, double row) {
            if (!view)
                return;
            const kit::Rect r = view->getViewSize();
            TextLabel* label = fullCaption(text, std::floor((r.left + r.right - width) / 2), row + dy, width);
            label->setHoriAlign(int(kit::TextAlign::Center));
        };
        under(shareButton(), "Share", 50, kTopCaptionRow - 6);
        under(autoPlayButton(), "Play", 36, kTopCaptionRow);
        // The "..." opens the auto-play panel: named by what it holds.
        under(autoPlayPanelButton(), "Settings", 46, kTopCaptionRow);
        under(infoButton(), "Info", 30, kTopCaptionRow);
        // Under the thinning button and switch together, clear of the lock's name.
        if (thinningSwitch())
            fullCaption("Thinning", thinningSwitch()->getViewSize().left - 22, kTopCaptionRow + 2 + dy, 44)
                ->setHoriAlign(int(kit::TextAlign::Center));
        under(lockToggle(), "Lock", 28, kTopCaptionRow);
        // The search switch is a lamp (lit while a search text filters the list), not a
        // button: named by what it shows.
        under(searchSwitch(), "Active", 32, kTopCaptionRow + 6);
        under(clearSearchImage(), "Clear", 34, kTopCaptionRow + 6);
        for (int level = 2; level <= 4 && level < kLevels; ++level)
            if (PopupMenu* header = headerMenu(level)) {
                const kit::Rect h = header->getViewSize();
                fullCaption("Attribute", h.left, kHeaderCaptionRow + dy, 60);
            }
        under(listDisplayToggle(0), "Picture", 46, kSwitchCaptionRow);
        under(listDisplayToggle(1), "Progress", 46, kSwitchCaptionRow);
        if (DescriptionPanel* panel = descriptionPanel())
            for (ListPane* list : {panel->descriptionList(), panel->authorList()})
                if (list) {
                    const kit::Rect r = static_cast<GOPane*>(list)->getViewSize();
                    fullCaption("Description", r.right - 60, r.top - 20, 60, static_cast<GOPane*>(list));
                }
        if (ListPane* items = itemList())
            fullCaption(itemsTitle, static_cast<GOPane*>(items)->getViewSize().left + 2, kItemsTitleRow + dy, 100,
                        static_cast<GOPane*>(items))
                ->setHoriAlign(int(kit::TextAlign::Left));
    }
    for (TextLabel* caption : fullCaptions_)
        caption->setVisible(true);
    // The row's buttons name themselves above their new places.
    placeButtonCaptions();
    markAllDirty();
}

void ItemBrowserPane::showFullCaptions(bool shown)
{
    for (TextLabel* caption : fullCaptions_)
        caption->setVisible(shown);
}

ItemBrowserPane::~ItemBrowserPane()
{
    // The full page's names, some of them in panes of the base's own: taken out of
    // those panes and released.
    for (TextLabel* name : fullCaptions_)
        if (auto* holder = dynamic_cast<GOPane*>(name->getParentView())) {
            holder->removeOwnedView(name, false);
            name->forget();
        }
}
