// The pane's tab row: regular pages, then "Settings" and "Info", with the names the
// part engine keeps (10 and 11 for the last two), and the mapping between tabs and pages.
#include "CustomControlPane.h"

#include "CustomControlsEngine.h"
#include "PagePanes.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {
const std::string kNoTabText;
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
    const bool paged = !tabTexts_.empty();
    pages_->showPage(paged ? 9 : 0, true);
    if (type >= 3)
        pages_->showPage(std::min(type - 3, kPageContainers - 1), true);
    currentTab_ = type;
    if (designMode_ && designerPage_)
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
    if (!designMode_)
        return;
    designerPage_ = shown ? 1 : 0;
    clearSelection();
    if (designerPage_)
        pages_->showPage(kDesignerPage, true);
    else
        showTab(currentTab_);
    invalid();
}
