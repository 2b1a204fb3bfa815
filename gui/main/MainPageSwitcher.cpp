/*
 * Keeps a list of pages with a parallel list of titles under a tab strip, and lets pages be
 * swapped or taken out while the switcher lives. The strip reports its mouse events here as
 * observer, and these only start and stop audition notes.
 */
#include "MainPageSwitcher.h"

#include "DadudOzuduv.h"
#include "IntArray.h"
#include "SynthEngine.h"

namespace {

// The strip copies the widths; windows are built on the main thread only.
const IntArray* stripWidths()
{
    static IntArray widths;
    // Filled on the first call and reused after that; the first 8 states get the part width, the
    // rest the other width.
    if (widths.count() == 0)
        for (int k = 0; k < MainPageSwitcher::kStripStates; ++k)
            widths.add(k < 8 ? MainPageSwitcher::kPartStateWidth : MainPageSwitcher::kOtherStateWidth);
    return &widths;
}

// pageTitle returns a reference, so its answer for a bad index needs a string that outlives the
// call.
const std::string kNoTitle;

} // namespace

MainPageSwitcher::MainPageSwitcher(kit::Bitmap* stripBitmap, double x, double y, GOControlListener* owner)
    : SwitchedPagePane(kStripStates, stripBitmap, std::int32_t(x), std::int32_t(y), owner, -1, stripWidths())
{
    // The pages lie under the strip: the page shown is put behind everything else.
    setInsertBehind(true);
    if (StripSwitch* strip = pageSwitch())
        strip->setObserver(this);
}

MainPageSwitcher::~MainPageSwitcher()
{
    // The pages are their builder's: none goes with the switcher's container.
    for (GOPane* page : pages_)
        if (page)
            GOPane::removeSubPane(page, true);
    pages_.clear();
}

void MainPageSwitcher::addPage(GOPane* page, const char* title)
{
    // A null title still takes an entry, which keeps titles and pages at the same index;
    // describePages relies on that.
    titles_.push_back(title ? title : "");
    SwitchedPagePane::addPage(page, title);
}

GOPane* MainPageSwitcher::setPage(std::int32_t index, GOPane* page)
{
    if (index < 0 || index >= getPageCount() || !page)
        return nullptr;
    // Read before the base call, so the answer does not depend on what that call does to the
    // current page.
    const bool shown = index == currentPage_;
    GOPane* old = SwitchedPagePane::setPage(index, page);
    if (shown) {
        if (insertBehind_)
            GOPane::addSubPaneAt(page);
        else
            GOPane::addSubPane(page);
    }
    return old;
}

GOPane* MainPageSwitcher::releasePage(std::int32_t index)
{
    GOPane* page = pageAt(index);
    if (!page)
        return nullptr;
    GOPane::removeSubPane(page, true);
    // The slot is emptied but not erased, so the later pages keep their indices and titles.
    // setPage can fill it again.
    pages_[size_t(index)] = nullptr;
    if (currentPage_ == index)
        currentPage_ = -1;
    return page;
}

const std::string& MainPageSwitcher::pageTitle(int index) const
{
    return index >= 0 && index < int(titles_.size()) ? titles_[size_t(index)] : kNoTitle;
}

std::string MainPageSwitcher::describePages() const
{
    std::string out;
    for (int i = 0; i < getPageCount(); ++i) {
        out += std::to_string(i) + " " + (titles_[size_t(i)].empty() ? std::string("-") : titles_[size_t(i)]) + " " +
               (pages_[size_t(i)] ? pages_[size_t(i)]->getTypeName() : "none") + "\n";
    }
    return out;
}

void MainPageSwitcher::onStripSwitch(std::int32_t index, const kit::Point&, std::int32_t buttons, std::int32_t phase)
{
    onTabMouse(index, buttons, phase);
}

void MainPageSwitcher::onTabMouse(std::int32_t tab, std::int32_t buttons, std::int32_t kind)
{
    if (!auditionEngine_)
        return;
    const int parts = auditionEngine_->getPartCount();
    constexpr int kConfiguredNote = -1;
    constexpr int kDefaultLength = -1;
    constexpr int kAuditionVelocity = 100;
    // Only a press with Shift on a tab that stands for an existing part starts a note; tabs past
    // the part count do nothing.
    if (kind == 0 && tab >= 0 && tab < parts && (buttons & kit::kShift)) {
        auditionRunning_ = true;
        if (auto* part = dynamic_cast<SynthEngine*>(auditionEngine_->part(tab)))
            part->playAuditionNote(kConfiguredNote, 1, kDefaultLength, kAuditionVelocity);
    } else if (kind == 2 && auditionRunning_) {
        auditionRunning_ = false;
        // Neither Shift nor the tab is checked at the end, and each part is told to stop, so the
        // note ends even if the pointer has moved to another tab or Shift was let go first.
        for (int p = 0; p < parts; ++p)
            if (auto* part = dynamic_cast<SynthEngine*>(auditionEngine_->part(p)))
                part->playAuditionNote(kConfiguredNote, 2, kDefaultLength, kAuditionVelocity);
    }
}
