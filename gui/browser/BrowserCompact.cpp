// The compact layout of a browser: a narrow column (the part editor's side browser)
// with one level column at a time under tabs, the search above and the bottom
// controls in one row. Entering keeps every moved element's full rectangle, and the
// visibility of every view it touches, so that leaving puts the full layout back
// exactly.
#include "BrowserPane.h"

#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "BrowserPanels.h"
#include "ImageControl.h"
#include "InfoPane.h"
#include "ListPane.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "PopupMenu.h"
#include "ProgressDisplays.h"
#include "ScrollBar.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TagEditPane.h"
#include "TextEditField.h"
#include "TextLabel.h"
#include "TextList.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kCompactBackgroundBitmap = 6314;

// Where each element kind goes in the compact layout, from the pane's origin: a full
// rectangle, or (right < 0) only the origin, the element keeping its size.
struct CompactPlace {
    int kind;
    double left, top, right, bottom;
};

const CompactPlace kCompactPlaces[] = {
    {0, 32, 207, -1, -1},     // Sorvelle toggle
    {1, 32, 164, 240, 187},   // Sorvelle label
    {2, 237, 16, 267, 34},    // lock menu
    // The search field ends before the clear sign beside it (its own width would
    // run under the sign).
    {3, 42, 79, 233, 97},     // search field
    {4, 237, 82, -1, -1},     // clear-search image
    // The sort menu as wide as the room before the shuffle toggle (its own width
    // would lie over the row's buttons).
    {6, 16, 631, 60, 646},    // sort menu
    {7, 220, 631, -1, -1},    // preview button
    // The auto-play menu, whose caption does not fit the row's last 24 pixels, beside
    // the multi switch: the top row's left lies under the window's load bar while a
    // load shows its progress.
    {8, 150, 63, -1, -1},     // auto-play menu
    {9, 142, 631, -1, -1},    // previous button
    {10, 103, 631, -1, -1},   // next button
    {11, 16, 631, -1, -1},    // sort image
    {12, 64, 631, -1, -1},    // shuffle toggle
    {13, 181, 631, -1, -1},   // rebuild-index switch
    {14, 21, 377, 241, 604},  // item list
    // The header menus of levels 1 to 4 side by side as tabs, each 60 wide so that
    // neighbours meet without overlapping.
    {18, 17, 151, 77, 167},
    {19, 77, 151, 137, 167},
    {20, 137, 151, 197, 167},
    {21, 197, 151, 257, 167},
    {24, 93, 41, 254, 63},    // directory column
    // Level columns 1 to 4, one shown at a time, ending where the item list begins.
    {25, 18, 167, 245, 377},
    {26, 18, 167, 245, 377},
    {27, 18, 167, 245, 377},
    {28, 18, 167, 245, 377},
};

} // namespace

bool BrowserPane::shownFlag(kit::View* view)
{
    // A list pane shows or hides its list and scroll bar, not itself.
    if (auto* list = dynamic_cast<ListPane*>(view))
        return list->getList()->isVisible();
    return view->isVisible();
}

std::vector<kit::View*> BrowserPane::progressViews() const
{
    std::vector<kit::View*> views;
    if (ProgressDisplay* progress = progressDisplay_)
        for (kit::View* label : {progress->titleLabel(), progress->trackLabel(), progress->barLabel(),
                                 progress->textLabel()})
            if (label)
                views.push_back(label);
    return views;
}

std::vector<kit::View*> BrowserPane::pictureBoxViews() const
{
    std::vector<kit::View*> views;
    for (kit::View* view : {static_cast<kit::View*>(pictures_[0]), static_cast<kit::View*>(pictures_[1]),
                            static_cast<kit::View*>(selectedNameLabel_), static_cast<kit::View*>(titleLabel_),
                            static_cast<kit::View*>(sizeLabel_)})
        if (view)
            views.push_back(view);
    return views;
}

kit::View* BrowserPane::compactElement(int kind) const
{
    switch (kind) {
    case 0: return sorvelleToggle_;
    case 1: return sorvelleLabel_;
    case 2: return lockMenu_;
    case 3: return searchField_;
    case 4: return clearSearchImage_;
    case 6: return sortMenu_;
    case 7: return previewButton_;
    case 8: return autoPlayMenu_;
    case 9: return stepButtons_[0];
    case 10: return stepButtons_[1];
    case 11: return sortImage_;
    case 12: return shuffleToggle_;
    case 13: return rebuildSwitch_;
    case 14: return itemList_ ? static_cast<GOPane*>(itemList_) : nullptr;
    case 18: case 19: case 20: case 21: return levelHeaderMenus_[kind - 17];
    case 24: case 25: case 26: case 27: case 28: return levelColumns_[kind - 24];
    default: return nullptr;
    }
}

void BrowserPane::rememberPlace(kit::View* view)
{
    if (!view)
        return;
    savedPlaces_.push_back({view, view->getViewSize(), view->getMouseableArea()});
    // A list pane's list and scroll bar are sized with it.
    if (auto* list = dynamic_cast<ListPane*>(view)) {
        kit::View* inner[2] = {list->getList(), list->getScrollBar()};
        for (kit::View* v : inner)
            if (v)
                savedPlaces_.push_back({v, v->getViewSize(), v->getMouseableArea()});
    }
}

void BrowserPane::placeCompactElement(int kind)
{
    kit::View* view = compactElement(kind);
    if (!view)
        return;
    const kit::Rect now = view->getViewSize();
    savedRects_[kind][0] = now.left;
    savedRects_[kind][1] = now.top;
    savedRects_[kind][2] = now.right;
    savedRects_[kind][3] = now.bottom;
    rememberPlace(view);
    for (const CompactPlace& place : kCompactPlaces) {
        if (place.kind != kind)
            continue;
        const double left = originX() + place.left;
        const double top = compactOriginY() + place.top;
        if (auto* list = dynamic_cast<ListPane*>(view)) {
            // The list pane spans its list, 14 more for the scroll bar, 2 below its top.
            list->setBounds(left, top - 2, place.right - place.left - 14, place.bottom - place.top);
            return;
        }
        kit::Rect rect = place.right < 0 ? kit::Rect(left, top, left + now.width(), top + now.height())
                                         : kit::Rect(left, top, originX() + place.right,
                                                     compactOriginY() + place.bottom);
        const kit::Rect mouse = view->getMouseableArea();
        view->setViewSize(rect, true);
        view->setMouseableArea(kit::Rect(mouse.left + rect.left - now.left, mouse.top + rect.top - now.top,
                                         mouse.right + rect.right - now.right,
                                         mouse.bottom + rect.bottom - now.bottom));
        return;
    }
}

void BrowserPane::setLayout(std::int32_t mode)
{
    setCompact(mode != 0);
}

void BrowserPane::setCompact(bool on)
{
    if ((compactMode_ != 0) == on)
        return;
    if (on) {
        // The panels open over the full page close first (the tag editor once its tags
        // are saved, as when its page goes): the views they cover are hidden only while
        // they show, and the column must not record them hidden for the full page.
        if (infoPane_)
            infoPane_->showContent(false, nullptr);
        if (tagEditor_ && tagEditor_->isOpen() && saveEditedTags())
            tagEditor_->show(false, nullptr);
        uncoverWhenPanelsClosed();
        // A panel that stays (its tags refused) still covers views that show on the
        // full page.
        const std::vector<kit::View*> underPanels = viewsUnderPanel();
        // What leaving puts back: every touched view's visibility and place.
        savedVisibility_.clear();
        savedPlaces_.clear();
        std::vector<kit::View*> touched;
        const auto touch = [&touched](kit::View* view) { touched.push_back(view); };
        for (kit::View* view : {sorvelleToggle_, searchLockToggle_, lockToggle_, shuffleToggle_, previewButton_,
                                rebuildSwitch_, listDisplayToggles_[0], listDisplayToggles_[1], viewSwitch_, infoButton_})
            touch(view);
        for (kit::View* view : {static_cast<kit::View*>(thinningSwitch_), static_cast<kit::View*>(thinningButton_)})
            touch(view);
        // The full browser's own buttons that would lie over the page beside the column.
        const std::vector<kit::View*> fullOnly = {autoPlayButton_, searchSwitch_, listDisplayToggles_[1]};
        for (kit::View* view : fullOnly)
            touch(view);
        for (kit::View* view : {static_cast<kit::View*>(sorvelleLabel_), static_cast<kit::View*>(editTagsButton_),
                                static_cast<kit::View*>(autoPlayPanelButton_), static_cast<kit::View*>(picture_),
                                static_cast<kit::View*>(busyLabel_), static_cast<kit::View*>(levelSwitch_),
                                static_cast<kit::View*>(sortMenu_), static_cast<kit::View*>(sortImage_),
                                static_cast<kit::View*>(stepButtons_[0]), static_cast<kit::View*>(stepButtons_[1]),
                                static_cast<kit::View*>(lockMenu_), static_cast<kit::View*>(autoPlayMenu_)})
            touch(view);
        touch(descriptionPanel_ ? static_cast<GOPane*>(descriptionPanel_) : nullptr);
        for (kit::View* view : pictureBoxViews())
            touch(view);
        touch(projectMenu_);
        touch(shareButton_);
        for (kit::View* view : progressViews())
            touch(view);
        for (int level = 0; level < kLevels; ++level) {
            touch(levelColumns_[level]);
            touch(levelHeaderMenus_[level]);
            touch(levelModeMenus_[level]);
            touch(levelModeIndicators_[level]);
        }
        for (kit::View* view : touched)
            if (view)
                savedVisibility_.emplace_back(view, shownFlag(view) || std::find(underPanels.begin(), underPanels.end(),
                                                                                 view) != underPanels.end());
        for (int level = 0; level < kLevels; ++level)
            if (levelHeaderMenus_[level])
                savedHeaderColours_[level] = levelHeaderMenus_[level]->getFontColor();
        // The list mode the info pages show now, which leaving shows again.
        savedListMode_ = infoPages_ && infoPages_->getCurrentPage() >= 0 ? infoPages_->getCurrentPage()
                                                                         : BrowserGlobals::listDisplayMode.load();
        // 1. The view mode and background; the folder view gives way to the attribute view.
        savedViewMode_ = viewMode_;
        savedBackground_ = firstBackground_;
        savedBackgroundX_ = backgroundX_;
        savedBackgroundY_ = backgroundY_;
        if (viewMode_ == 1)
            setViewMode(0);
        if (infoPane_)
            infoPane_->showContent(false, nullptr);
        compactMode_ = 1;
        firstBackground_ = BitmapCache::getBitmap(kCompactBackgroundBitmap);
        backgroundX_ = std::int32_t(originX());
        backgroundY_ = std::int32_t(compactOriginY());
        // 2. One level column at a time.
        if (levelSwitch_)
            levelSwitch_->setIndex(0);
        showLevelColumn(0);
        // 3. Row bars only in the ratings order.
        updateRowBars();
        // 4. What the compact layout shows and hides.
        for (kit::View* view : {static_cast<kit::View*>(viewSwitch_), static_cast<kit::View*>(levelSwitch_)})
            if (view)
                view->setVisible(true);
        std::vector<kit::View*> hidden = {lockToggle_, searchLockToggle_, listDisplayToggles_[0], infoButton_};
        for (kit::View* view : {static_cast<kit::View*>(editTagsButton_), static_cast<kit::View*>(autoPlayPanelButton_),
                                static_cast<kit::View*>(picture_), static_cast<kit::View*>(busyLabel_)})
            hidden.push_back(view);
        for (kit::View* view : progressViews())
            hidden.push_back(view);
        // The item's picture box has no room in the column: its pictures and texts are
        // hidden with it, not left shown on a page the column takes out of the window.
        for (kit::View* view : pictureBoxViews())
            hidden.push_back(view);
        hidden.push_back(descriptionPanel_ ? static_cast<GOPane*>(descriptionPanel_) : nullptr);
        hidden.push_back(projectMenu_);
        hidden.push_back(shareButton_);
        hidden.push_back(thinningSwitch_);
        hidden.push_back(thinningButton_);
        hidden.insert(hidden.end(), fullOnly.begin(), fullOnly.end());
        for (int level = 1; level < kLevels; ++level) {
            hidden.push_back(levelModeMenus_[level]);
            hidden.push_back(levelModeIndicators_[level]);
        }
        for (kit::View* view : hidden)
            if (view)
                view->setVisible(false);
        // The full browser's item panel (its picture frame and name labels) would lie over
        // the page beside the compact column: its empty page until leaving sets the list
        // mode again.
        if (infoPages_)
            infoPages_->showPage(0, false);
        // 5. Every element kind to its compact place.
        for (int kind = 0; kind < kCompactKinds; ++kind)
            placeCompactElement(kind);
        // The switches the column keeps at their own places go with it where its top
        // lies elsewhere than the full browser's.
        if (settings_.compactTop != 0)
            for (kit::View* view : {static_cast<kit::View*>(viewSwitch_), static_cast<kit::View*>(levelSwitch_)}) {
                if (!view)
                    continue;
                rememberPlace(view);
                const kit::Rect r = view->getViewSize();
                const kit::Rect m = view->getMouseableArea();
                const double dy = settings_.compactTop;
                view->setViewSize(kit::Rect(r.left, r.top + dy, r.right, r.bottom + dy), true);
                view->setMouseableArea(kit::Rect(m.left, m.top + dy, m.right, m.bottom + dy));
            }
        // 6. The attribute view unless the Sorvelle view was shown.
        if (savedViewMode_ != kSorvelleViewMode)
            showAttributeView(true);
        // The compact tabs are the headers of levels 1 to 4 (kinds 18 to 21); a deeper
        // level's header has no place in the column, whatever the view shown.
        for (int level = kCompactHeaderLevels + 1; level < kLevels; ++level)
            if (levelHeaderMenus_[level])
                levelHeaderMenus_[level]->setVisible(false);
        // A tab of a level that has no attribute names nothing: it is not shown.
        for (int level = 1; level <= kCompactHeaderLevels && level < kLevels; ++level)
            if (PopupMenu* header = levelHeaderMenus_[level])
                if (header->isVisible() && header->displayText().find_first_not_of(' ') == std::string::npos)
                    header->setVisible(false);
    } else {
        compactMode_ = 0;
        ColumnBrowserPane::setListMode(savedListMode_);
        firstBackground_ = savedBackground_;
        backgroundX_ = savedBackgroundX_;
        backgroundY_ = savedBackgroundY_;
        for (int level = 1; level < kLevels; ++level)
            if (levelColumns_[level])
                levelColumns_[level]->setVisible(true);
        // The header menus' colours as they were (white in the full layout).
        for (int level = 0; level < kLevels; ++level)
            if (levelHeaderMenus_[level])
                levelHeaderMenus_[level]->setFontColor(savedHeaderColours_[level]);
        updateRowBars();
        ColumnBrowserPane::setListMode(savedListMode_);
        secondBackground_ = nullptr;
        // The saved places last: the list mode above places the item list by its own rule.
        for (int kind = 0; kind < kCompactKinds; ++kind) {
            savedRects_[kind][0] = savedRects_[kind][1] = savedRects_[kind][2] = savedRects_[kind][3] = kEmptyRect;
        }
        for (auto it = savedPlaces_.rbegin(); it != savedPlaces_.rend(); ++it) {
            it->view->setViewSize(it->size, true);
            it->view->setMouseableArea(it->mouse);
        }
        // The scroll bars' thumbs follow their lists' sizes again.
        for (const SavedPlace& place : savedPlaces_)
            if (auto* list = dynamic_cast<ListPane*>(place.view))
                list->updateScrollbar();
        for (const auto& [view, visible] : savedVisibility_)
            view->setVisible(visible);
        savedPlaces_.clear();
        savedVisibility_.clear();
    }
    placeDesignerTools();
    placeButtonCaptions();
    markAllDirty();
}

void BrowserPane::placeButtonCaptions()
{
    struct ButtonCaption {
        kit::View* button;
        const char* text;
    };
    // The sort and directory menus show only their choice ("A-Z", "All"): they are
    // named like the buttons. The search field is not: its placeholder names it, and a
    // caption would say it again.
    const ButtonCaption captions[] = {{shuffleToggle_, "Shuffle"}, {previewButton_, "Play"},
                                      {rebuildSwitch_, "Index"},   {sortMenu_, "Sort"},
                                      {levelMenus_[0], "Directory"}};
    if (buttonCaptions_.empty())
        for (const ButtonCaption& c : captions) {
            if (!c.button)
                continue;
            auto* label = new TextLabel(0, 0, 1, kit::art::kCaptionHeight, nullptr, 0.0f, -1, 0);
            label->styleAsCaption();
            label->setText(c.text);
            addView(label);
            buttonCaptions_.emplace_back(c.button, label);
        }
    // Centred over the button, one pixel above it, as wide as its text: the full
    // layout's buttons lie 24 pixels apart.
    kit::DrawContext measure(4, 4);
    for (const auto& [button, label] : buttonCaptions_) {
        measure.setFont(label->getFont());
        const double width = std::ceil(measure.getStringWidth(label->displayText().c_str())) + 2;
        const kit::Rect b = button->getViewSize();
        label->setVisible(button->isVisible());
        if (button == levelMenus_[0] && !compactMode_) {
            // On the full page a sound-source browser's layer menu lies over the directory
            // menu: its name goes before it instead, and its choice starts right after the
            // name rather than in the middle of the menu, so that the two read as one line.
            // Its smaller letters stand on the line the choice's stand on.
            const double right = b.left - kDirectoryCaptionGap;
            const double top = std::floor((b.top + b.bottom - kit::art::kCaptionHeight) / 2) + kDirectoryCaptionDrop;
            label->setViewSize(kit::Rect(right - width, top, right, top + kit::art::kCaptionHeight), true);
            label->setHoriAlign(int(kit::TextAlign::Right));
            levelMenus_[0]->setHoriAlign(int(kit::TextAlign::Left));
            continue;
        }
        if (button == levelMenus_[0])
            levelMenus_[0]->setHoriAlign(int(kit::TextAlign::Center));
        double left = std::floor((b.left + b.right - width) / 2);
        const double bottom = b.top - 1;
        label->setViewSize(kit::Rect(left, bottom - kit::art::kCaptionHeight, left + width, bottom), true);
    }
}

void BrowserPane::hideButtonCaptions()
{
    for (const auto& entry : buttonCaptions_)
        entry.second->setVisible(false);
}

void BrowserPane::setFixedLevels()
{
    fixedLevels_ = true;
    if (compactMode_)
        return;
    for (kit::View* view : {static_cast<kit::View*>(editTagsButton_), static_cast<kit::View*>(autoPlayPanelButton_),
                            static_cast<kit::View*>(listDisplayToggles_[1]), static_cast<kit::View*>(picture_),
                            static_cast<kit::View*>(infoButton_)})
        if (view)
            view->setVisible(false);
    for (kit::View* view : progressViews())
        view->setVisible(false);
    if (descriptionPanel_)
        static_cast<GOPane*>(descriptionPanel_)->setVisible(false);
    // The level columns side by side, 184 x 351 each, 198 apart, 202 below the top,
    // with the item list after them.
    for (int level = 1; level <= 4 && level < kLevels; ++level) {
        const double left = originX() + 18 + 198 * (level - 1);
        if (auto* list = levelLists_[level])
            list->setBounds(left, originY() + 202 - 2, 184 - 14, 351);
    }
    if (itemList_)
        itemList_->setBounds(originX() + 18 + 198 * 4, originY() + 202 - 2, 380, 351);
}
