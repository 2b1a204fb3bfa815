// The pane's tab row: regular pages, then "Settings" and "Info", with the names the
// part engine keeps (10 and 11 for the last two), and the mapping between tabs and pages.
#include "CustomControlPane.h"
#include "DesignerPanel.h"
#include "StyledLabels.h"

#include "CustomControlsEngine.h"
#include "PagePanes.h"
#include "PatchImageView.h"
#include "ScrollingPanes.h"
#include "SoundDesignerMode.h"
#include "StyledLabels.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {
const std::string kNoTabText;
// The row is centred on the switch's place: the two never show together.
constexpr double kTabRowCentreX = 344, kTabRowTop = 295;
}

void CustomControlPane::pageName(int index, int count, SimpleString& out) const
{
    int stored = index;
    if (index == count)
        stored = kSettingsNameIndex;
    else if (index == count + 1)
        stored = kInfoNameIndex;
    out.assign("");
    if (engine_)
        engine_->getPageTitle(stored, out);
    if (!out.isEmpty())
        return;
    if (stored == kSettingsNameIndex)
        out.assign("Settings");
    else if (stored == kInfoNameIndex)
        out.assign("Info");
    else {
        char text[32];
        std::snprintf(text, sizeof text, "Page %d", index + 1);
        out.assign(text);
    }
}

void CustomControlPane::buildPageTabs(int count)
{
    count = std::clamp(count, 1, kMostRegularTabs);
    tabTexts_.clear();
    for (int index = 0; index < count + 2; ++index) {
        SimpleString text;
        pageName(index, count, text);
        tabTexts_.emplace_back(text.text());
    }
    if (currentEntry_ >= int(tabTexts_.size()))
        currentEntry_ = 0;
    // The old row may be the one whose click brought us here: it is parked, not deleted.
    const bool shown = tabRow_ ? tabRow_->isVisible() : isPagedMode() != 0;
    retirePane(tabRow_);
    tabRow_ = nullptr;
    // Each tab is as wide as the skin's first scene button and half as high.
    kit::Bitmap* button = styleImageOrDefault(SkinStyleFamily::SceneButton, 1);
    const double tabWidth = button ? button->getWidth() : 0;
    const double tabHeight = button ? button->getHeight() / 2 : 0;
    std::vector<const char*> names;
    for (const std::string& text : tabTexts_)
        names.push_back(text.c_str());
    names.push_back(nullptr);
    const double centre = originX_ + kTabRowCentreX + skin_.value("ImageInfoSettingsX") + skin_.value("IIS_TabButtonX");
    const double top = originY_ + kTabRowTop + skin_.value("ImageInfoSettingsY") + skin_.value("IIS_TabButtonY");
    const double left = centre - tabWidth * double(tabTexts_.size()) / 2;
    auto* row = new RadioGroupPane(left, top, this, -1, names.data(), false, tabWidth, tabHeight);
    // The row answers the mouse over its tabs only: the page's views lie beside it.
    const kit::Rect area(left, top, left + tabWidth * double(tabTexts_.size()), top + tabHeight);
    row->setMouseableArea(area);
    kit::FontDesc* font = skinFont(SkinFont::Container, skin_.sizeClass(SkinFont::Container));
    const kit::Color& on = skin_.colour(SkinColour::ContainerOn);
    const kit::Color& off = skin_.colour(SkinColour::ContainerOff);
    const kit::Color clear(0, 0, 0, 0);
    for (int i = 0; i < row->getButtonCount(); ++i) {
        StyledTextLabel* tab = row->buttonAt(i);
        tab->setColors(on, off, on, off, clear, clear);
        // The scene button's upper picture under a tab, its lower one under the chosen tab.
        tab->setBackground(button);
        if (font)
            tab->setFont(font);
    }
    row->setVisible(shown);
    addSubPane(row);
    tabRow_ = row;
    lightTab(currentEntry_);
}

void CustomControlPane::lightTab(int entry)
{
    if (!tabRow_)
        return;
    tabRow_->showIndex(entry);
    for (int i = 0; i < tabRow_->getButtonCount(); ++i) {
        StyledTextLabel* tab = tabRow_->buttonAt(i);
        const double lower = i == tabRow_->getIndex() ? tab->getViewSize().height() : 0;
        tab->setBackOffset(kit::Point(0, lower));
        tab->invalid();
    }
}

const std::string& CustomControlPane::tabText(int entry) const
{
    return entry >= 0 && entry < int(tabTexts_.size()) ? tabTexts_[std::size_t(entry)] : kNoTabText;
}

int CustomControlPane::regularPageCount() const { return tabTexts_.empty() ? 1 : int(tabTexts_.size()) - 2; }

int CustomControlPane::pageOfControl(int i)
{
    CustomControl control;
    if (!engine_ || !engine_->getCustomControl(i, control) || control.kind == 0)
        return 0;
    return control.page < 0 || control.page >= 10 ? 10 : control.page;
}

int CustomControlPane::usedPages()
{
    std::set<int> pages;
    for (int i = 0; i < kControlCount; ++i) {
        const int page = pageOfControl(i);
        // The designer's own page is no page of the patch.
        if (page != kDesignerPage)
            pages.insert(page);
    }
    return int(pages.size());
}

int CustomControlPane::tabForPage(int page) const
{
    const int c = regularPageCount();
    if (page == c)
        return 2;
    if (page == c + 1)
        return 1;
    return page + 3;
}

int CustomControlPane::pageOfTab(int type) const
{
    const int n = tabTexts_.empty() ? 3 : int(tabTexts_.size());
    for (int p = 0; p < 12; ++p) {
        const int expected = n == p + 2 ? 2 : n == p + 1 ? 1 : p + 3;
        if (type == expected)
            return p;
    }
    return 0;
}

void CustomControlPane::showTab(int type)
{
    // 1. Every area back to its empty page; the tabs' own empty page 9 in paged mode.
    if (infoPane_)
        infoPane_->showPage(0, true);
    if (settingsPane_)
        settingsPane_->showPage(0, true);
    if (imageView_)
        imageView_->setVisible(false);
    pages_->showPage(isPagedMode() ? 9 : 0, true);
    // 2.
    if (type == 2 && settingsPane_)
        settingsPane_->showPage(1, true);
    else if (type == 1 && infoPane_)
        infoPane_->showPage(1, true);
    else if (type >= 3)
        pages_->showPage(std::min(type - 3, kPageContainers - 1), true);
    else if (type == 0 && imageView_)
        imageView_->setVisible(true);
    // A pane on its empty page takes no clicks.
    if (infoPane_)
        infoPane_->setMouseEnabled(infoPane_->getCurrentPage() == 1);
    if (settingsPane_)
        settingsPane_->setMouseEnabled(settingsPane_->getCurrentPage() == 1);
    currentTab_ = type;
    // 3. The designer's page 8 stays in front while it is switched on.
    if (soundDesignerMode() && designMode_ && designerPage_)
        pages_->showPage(kDesignerPage, true);
    invalid();
}

void CustomControlPane::chooseTabEntry(int entry)
{
    if (entry < 0 || entry >= std::max(1, int(tabTexts_.size())))
        return;
    clearSelection();
    const int c = regularPageCount();
    currentEntry_ = entry;
    lightTab(entry);
    showTab(entry == c ? 2 : entry == c + 1 ? 1 : entry + 3);
}

void CustomControlPane::addPage() { buildPageTabs(std::min(usedPages() + 1, kMostRegularTabs)); }

void CustomControlPane::renameCurrentTab(const char* name)
{
    if (tabTexts_.empty() || !name)
        return;
    const int c = regularPageCount();
    const int entry = currentEntry_;
    const int stored = entry == c ? kSettingsNameIndex : entry == c + 1 ? kInfoNameIndex : entry;
    tabTexts_[std::size_t(entry)] = name;
    if (tabRow_ && entry < tabRow_->getButtonCount()) {
        tabRow_->buttonAt(entry)->setText(name);
        tabRow_->buttonAt(entry)->invalid();
    }
    if (engine_)
        engine_->setPageTitle(stored, name);
}

int CustomControlPane::currentEditPage() const
{
    if (designMode_ && designerPage_)
        return kDesignerPage;
    if (tabTexts_.empty())
        return 0;
    return currentTab_ >= 3 ? currentTab_ - 3 : -1;
}

void CustomControlPane::setDesignerPageShown(bool shown)
{
    // The page-8 switch is one of the sound designer's tools.
    if (!designMode_ || !soundDesignerMode())
        return;
    designerPage_ = shown ? 1 : 0;
    if (designer_)
        if (StyledTextLabel* toggle = designer_->button(DesignerCommand::DesignerPage))
            toggle->setValue(shown ? 1.0f : 0.0f);
    clearSelection();
    if (designerPage_)
        pages_->showPage(kDesignerPage, true);
    else
        pages_->showPage(0, true);
    updatePageBackground();
    invalid();
}
