// The directory column (level 0 when it filters by library), the selection a browser
// opens with, and the view work that pool jobs leave for the main thread.
#include "BrowserPane.h"

#include "Alerts.h"
#include "BrowserOwner.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "TextList.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kPreferenceScope = "General";
const char* const kStartupDirectoryKey = "StartupBrowserDirectory_v2";
const char* const kAutoRecall = "Auto Recall";
const char* const kAllQuillmont = "All Quillmont";
const char* const kUserDirectories = "User Directories";

// The directory entries before the user directories: "All", "All Quillmont", the
// factory group after a separator, a separator, then "Sharing" when offered.
template <typename AddEntry>
void addDirectoryHead(AddEntry add, const StringList& factory, bool sharing)
{
    add("All");
    add(kAllQuillmont);
    if (factory.count()) {
        add("-");
        for (int i = 0; i < factory.count(); ++i)
            add(factory.textAt(i));
    }
    add("-");
    if (sharing)
        add("Sharing");
}

// The browsers whose pool jobs left view work, until the main thread takes it.
std::mutex queuedWorkMutex;
std::vector<std::shared_ptr<void>> queuedWork;

} // namespace

std::int32_t BrowserPane::getStartupSelection(StringList& out)
{
    SimpleString text("", SimpleString::zeroed);
    readPreferenceString(kPreferenceScope, kStartupDirectoryKey, text, "");
    std::int32_t answer = 1;
    if (text.compare(kAutoRecall) == 0) {
        answer = 0;
        if (browserNumber_ >= 0) {
            char key[32];
            std::snprintf(key, sizeof key, "BrDir%d", browserNumber_);
            SimpleString recalled("", SimpleString::zeroed);
            if (readPreferenceString(kPreferenceScope, key, recalled, nullptr))
                text.assign(recalled.text());
        }
    }
    if (text.length() < 2)
        text.assign(kAllQuillmont);
    out.clear();
    out.addCString(text.text());
    for (int i = 1; i < kLevels; ++i)
        out.addCString("All");
    return answer;
}

void BrowserPane::restoreStartupSelection()
{
    if (startupRestored_)
        return;
    startupRestored_ = true;
    StringList selection;
    getStartupSelection(selection);
    for (int level = 0; level < kLevels && level < selection.count(); ++level) {
        const char* text = selection.textAt(level);
        if (ListPane* list = levelLists_[level]) {
            TextList* lines = list->getList();
            std::int32_t line = lines->indexOf(text);
            if (line < 0) {
                lines->addLine(text);
                line = lines->lineCount() - 1;
            }
            list->select(line, 1);
            list->updateScrollbar();
        } else if (PopupMenu* menu = levelMenus_[level]) {
            menu->selectByText(SimpleString(text), true);
        }
    }
    // The header attributes were chosen when the pane was built; one filtering takes
    // the new selections, and covers the index as it is now.
    refreshLevelsFrom(0);
    if (browserIndex_)
        indexGeneration_ = browserIndex_->changeCount;
}

void BrowserPane::directoryChoice(SimpleString& out) const
{
    StringList chosen;
    selectedColumnTexts(0, chosen);
    out.assign(chosen.count() ? chosen.textAt(0) : "");
    if (out.length() < 2)
        out.assign("All");
}

bool BrowserPane::isDirectoryColumn() const
{
    return headerAttribute(0).compare("Library") == 0;
}

void BrowserPane::fillDirectoryMenu(PopupMenu* menu, const StringList& factory, const StringList& user)
{
    menu->removeAllEntry();
    addDirectoryHead([menu](const char* entry) { menu->addEntry(entry); }, factory, sharingEnabled_ != 0);
    if (user.count()) {
        auto* sub = new kit::OptionMenu(kit::Rect(), menu->getListener(), menu->getTag());
        for (int i = 0; i < user.count(); ++i)
            sub->addEntry(user.textAt(i));
        menu->kit::OptionMenu::addEntry(sub, kUserDirectories);
        sub->forget();  // the entry holds it
    }
}

void BrowserPane::fillDirectoryColumn(const StringList& selected)
{
    StringList values;
    values.appendAll(catalog_.levelValues[0], 1);
    values.sortNoCase();
    StringList factory;
    StringList user;
    for (int i = 0; i < values.count(); ++i) {
        const char* name = values.textAt(i);
        LibraryIndex* library = nullptr;
        if (!browserIndex_ || !browserIndex_->findLibrary(SimpleString(name), nullptr, &library) || !library)
            continue;
        if (library->isFactoryLibrary())
            factory.addCString(name);
        else if (library->isExpansionLibrary())
            continue;  // "All Quillmont" stands for them
        else if (std::strcmp(name, "Sharing") != 0)
            user.addCString(name);
    }
    directoryEntryCount_ = (sharingEnabled_ ? 1 : 0) + (user.count() ? 1 : 0);
    // "All", "All Quillmont", then the factory group with its separators.
    firstUserLevel0Entry_ = factory.count() ? 4 + factory.count() : 3;
    const char* chosen = selected.count() ? selected.textAt(0) : "All";
    if (PopupMenu* menu = levelMenus_[0]) {
        // Entries taken away under an open menu (its choice being told) would leave it
        // with freed items: it keeps them until the next filling.
        if (!kit::isMenuOpen(*menu))
            fillDirectoryMenu(menu, factory, user);
        // A user directory, chosen in the submenu, shows as the menu's own entry.
        if (!menu->selectIncludingSubmenus(SimpleString(chosen)))
            menu->selectIndex(0, false);
        return;
    }
    ListPane* list = levelLists_[0];
    if (!list)
        return;
    // A list has no submenu: the user directories follow their heading line.
    list->clear();
    TextList* text = list->getList();
    addDirectoryHead([text](const char* line) { text->addLine(line); }, factory, sharingEnabled_ != 0);
    if (user.count()) {
        text->addLine(kUserDirectories);
        for (int i = 0; i < user.count(); ++i)
            text->addLine(user.textAt(i));
    }
    selectColumnLines(text, selected);
    list->updateScrollbar();
}

void BrowserPane::selectColumnLines(TextList* lines, const StringList& selected)
{
    lines->select(-1, true);
    bool any = false;
    for (int i = 0; i < selected.count(); ++i) {
        const std::int32_t line = lines->indexOf(selected.textAt(i));
        if (line < 0)
            continue;
        lines->select(line, !any);
        any = true;
    }
    if (!any)
        lines->select(0, true);
}

// ---- view work left by pool jobs -------------------------------------------------------------

void BrowserPane::postNotice(const char* message)
{
    {
        std::lock_guard<std::mutex> lock(guard_->workMutex);
        guard_->notices.emplace_back(message);
    }
    postViewWork(guard_);
}

void BrowserPane::postRefresh()
{
    {
        std::lock_guard<std::mutex> lock(guard_->workMutex);
        guard_->refreshPending = true;
    }
    postViewWork(guard_);
}

void BrowserPane::postViewWork(const std::shared_ptr<ListGuard>& guard)
{
    {
        std::lock_guard<std::mutex> lock(queuedWorkMutex);
        bool listed = false;
        for (const std::shared_ptr<void>& queued : queuedWork)
            listed = listed || queued.get() == guard.get();
        if (!listed)
            queuedWork.push_back(guard);
    }
    if (guard->owner)
        guard->owner->postViewWork();
}

int BrowserPane::runQueuedViewWork()
{
    std::vector<std::shared_ptr<void>> taken;
    {
        std::lock_guard<std::mutex> lock(queuedWorkMutex);
        taken.swap(queuedWork);
    }
    int ran = 0;
    for (const std::shared_ptr<void>& entry : taken) {
        auto* guard = static_cast<ListGuard*>(entry.get());
        std::vector<std::string> notices;
        bool refresh = false;
        bool rebuildEnded = false;
        {
            std::lock_guard<std::mutex> lock(guard->workMutex);
            notices.swap(guard->notices);
            refresh = guard->refreshPending;
            guard->refreshPending = false;
            rebuildEnded = guard->rebuildEnded;
            guard->rebuildEnded = false;
        }
        // Panes are destroyed on this thread too, so the pointer cannot go meanwhile.
        if (guard->pane) {
            guard->pane->runViewWork(notices, refresh, rebuildEnded);
            ++ran;
        }
    }
    return ran;
}

void BrowserPane::runViewWork(std::vector<std::string>& notices, bool refresh, bool rebuildEnded)
{
    for (const std::string& notice : notices)
        showNotice(notice.c_str(), "Notice");
    if (refresh)
        refreshAllLevels();
    if (rebuildEnded)
        this->rebuildEnded();
}
