// Projects: named groups of library items that a user gathers across libraries. An
// item belongs to a project when it carries the pair "Project" = name; the names
// known to the process are kept sorted in projectNames. The project menu creates,
// shows, renames and deletes projects, adds the marked or listed items, toggles the
// selected item and shares a project.
#include "BrowserPane.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "BrowserMenuHooks.h"
#include "BrowserOwner.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "IndexBase.h"
#include "LibraryIndex.h"
#include "ListPane.h"
#include "NoteNames.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "ProductInfo.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "TextEditField.h"
#include "TextList.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Made on first use, so that no browser meets it unbuilt; lives to the process end.
StringList& projectNameList()
{
    // C++ runs this initialiser once even if two threads arrive together. Only the pointer is
    // static, so no destructor runs on the list at exit, when other static objects may still refer
    // to it.
    static StringList* names = new StringList();
    return *names;
}

// The index here is the entry's position in the menu, and fillProjectMenu reads
// kSubmenuOfProjectEntry at the same index. Position 2, "Rename Project", therefore opens submenu
// 1, and position 7, "Share Project", opens submenu 2. A text inserted or moved needs the same
// change in the other table and in the k...Entry constants that projectMenuClicked compares with.
const char* const kProjectMenuTexts[] = {
    "Create Project",
    "Show Projects",
    "Rename Project",
    "Delete All Projects",
    "Delete Project",
    "Add all marked items to project",
    "Add all listed items to project",
    "Share Project",
};
// Takes two strings in this order: the extra item kind (or an empty string), then what the user
// can do after marking. The first follows "patches" without a space, so the inserted text brings
// its own leading comma.
const char* const kNoMarkedItemsNotice = "Shift-click on patches%s or multis to mark them.  After marking, then you can %s";
const char* const kProjectMarkingPurpose = "share marked items or add them into a project.";
const char* const kProductWithoutSoundSources = "Brastel";

// The submenu behind each fixed entry (-1: none).
constexpr int kSubmenuOfProjectEntry[] = {-1, -1, 1, -1, 0, 3, 4, 2};

// The tag of the hidden control the name field sends on when it closes.
constexpr std::int32_t kProjectFieldClosedTag = -6;

// The name field over the project menu: wide enough for its "<project name>" and ending
// where the menu ends (the space left of the menu is free), and opaque, so that the
// menu's own label does not show through the name.
constexpr std::int32_t kProjectFieldWidth = 130;
const kit::Color kProjectFieldBack(58, 62, 70);

// Opened without the focus: the frame gives the focus to the clicked menu when the
// click ends, which would end a field that had it. A click starts editing.
void openProjectNameField(TextEditField* field, PopupMenu* menu, const char* text)
{
    // The field is aligned to the menu's right edge: with that edge at 340 it opens at 210 and
    // covers 210 to 340, whatever the menu's own width is.
    const kit::Rect r = menu->getViewSize();
    field->openAt(std::int32_t(r.right) - kProjectFieldWidth, std::int32_t(r.top), kProjectFieldWidth, 0, text, 1,
                  false);
    field->setBackColor(kProjectFieldBack);
    field->setTransparency(false);
}

} // namespace

// Shared by the browsers of the process: a name added through one shows in another the next time
// its project menu opens, because fillProjectMenu takes a fresh copy then.
StringList& projectNames = projectNameList();
std::mutex projectNamesMutex;

// Whatever out held before is dropped. The lock ends with the call, so callers can show dialogs or
// call addProjectName and removeProjectName while they walk their copy; the mutex is not
// recursive, and calling those with it held would deadlock.
void copyProjectNames(StringList& out)
{
    std::lock_guard<std::mutex> lock(projectNamesMutex);
    out.clear();
    out.appendAll(projectNames, 1);
}

// A null or empty name is ignored. The comparison is exact while the sort ignores case, so "Drums"
// and "drums" can both be in the list.
void addProjectName(const char* name)
{
    if (!name || !*name)
        return;
    std::lock_guard<std::mutex> lock(projectNamesMutex);
    if (projectNames.indexOf(name) < 0) {
        projectNames.addCString(name);
        projectNames.sortNoCase();
    }
}

void removeProjectName(const char* name)
{
    std::lock_guard<std::mutex> lock(projectNamesMutex);
    projectNames.removeAll(name);
}

// The learn menu is built at phase 0 alone. The project menu needs the other phase too: phase 0
// fills it, and the later call carries out what was chosen in between.
void BrowserMenuHooks::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point& where)
{
    if (!menu)
        return;
    if (menu == pane_->learnMenu()) {
        if (phase == 0)
            pane_->buildLearnMenu(where);
    } else if (menu == pane_->projectMenu()) {
        pane_->projectMenuClicked(phase);
    }
}

// ---------------------------------------------------------------------------
// The controls and the menu

void BrowserPane::buildProjectControls()
{
    const double x = originX();
    const double y = originY();
    // Must exist before the menus below are set up, since both the learn menu and the project menu
    // are handed this pointer.
    menuHooks_.reset(new BrowserMenuHooks(this));
    if (learnMenu_) {
        learnMenu_->prepareOwner = menuHooks_.get();
        if (ListPane* list = itemList()) {
            // A right click on the list opens the learn menu alone.
            list->getList()->viewKind = 2;
            setContextMenu(learnMenu_, list->getList());
        }
    }
    // In the row of the lock and auto-play menus, left of them.
    projectMenu_ = new PopupMenu(x + 240, y + 54, this, -1, false, false, 0, 100);
    // A placeholder only: fillProjectMenu removes it, with all other entries, at each phase 0
    // click.
    projectMenu_->addEntry("dummy");
    projectMenu_->setFixedLabel("Projects");
    projectMenu_->setOwnerData(menuHooks_.get());
    addView(projectMenu_);
    // The submenus are not added as views; fillProjectMenu attaches them to entries of the project
    // menu. They report to this pane, which is how projectControlChanged learns of a choice in
    // them.
    for (PopupMenu*& submenu : projectSubmenus_)
        submenu = new PopupMenu(0, 0, this, -1, false, false, 0, 100);
    projectNameField_ = new TextEditField(kit::Rect(x + 240, y + 54, x + 340, y + 72), this, -1, "", nullptr, 0, 1,
                                          kNewProjectText);
    addView(projectNameField_);
    projectNameField_->setVisible(false);
    shareButton_ = new PushButton(x + 350, y + 46, this, -1, BitmapCache::getBitmap(47100), false);
    addView(shareButton_);
}

// Merges the "Project" values found in this browser's index into the process list. Names already
// there stay, so a project just created, which no item carries yet, is not lost when another
// browser loads.
void BrowserPane::loadProjectNames()
{
    if (!browserIndex_)
        return;
    StringList values;
    const SimpleString attribute(kProjectAttribute);
    browserIndex_->collectAttributeValues(&attribute, values, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    // Taken after the index has been searched, so that other browsers do not wait for the search.
    // The names are added directly below, because addProjectName would lock the same mutex again.
    std::lock_guard<std::mutex> lock(projectNamesMutex);
    for (int i = 0; i < values.count(); ++i) {
        const char* name = values.textAt(i);
        if (!*name || projectNames.indexOf(name) >= 0)
            continue;
        projectNames.addCString(name);
        projectNames.sortNoCase();
    }
}

void BrowserPane::fillProjectMenu()
{
    if (!projectMenu_)
        return;
    projectMenu_->removeAllEntry();
    for (PopupMenu* submenu : projectSubmenus_)
        submenu->removeAllEntry();
    // The fixed count includes the separator added after the loop, hence the - 1. The project
    // names then start at position kProjectMenuFixedEntries, which is where checkProjectMenu
    // begins.
    for (int i = 0; i < kProjectMenuFixedEntries - 1; ++i) {
        const int submenu = kSubmenuOfProjectEntry[i];
        if (submenu < 0)
            projectMenu_->addEntry(kProjectMenuTexts[i]);
        else
            projectMenu_->kit::OptionMenu::addEntry(projectSubmenus_[submenu], kProjectMenuTexts[i]);
    }
    projectMenu_->addEntry("-");
    StringList names;
    copyProjectNames(names);
    // One copy of the names feeds the main menu and the submenus, so they agree even if another
    // browser changes the list meanwhile. The third name is at position 2 in each submenu and at
    // kProjectMenuFixedEntries + 2 in the main menu.
    for (int i = 0; i < names.count(); ++i) {
        projectMenu_->kit::OptionMenu::addEntry(names.textAt(i));
        for (PopupMenu* submenu : projectSubmenus_)
            submenu->kit::OptionMenu::addEntry(names.textAt(i));
    }
}

void BrowserPane::checkProjectMenu()
{
    if (!projectMenu_)
        return;
    LibraryItemRef item;
    const bool selected = getSelectedItem(item);
    for (std::int32_t p = kProjectMenuFixedEntries; p < projectMenu_->getNbEntries(); ++p) {
        kit::MenuItem* entry = projectMenu_->getEntry(p);
        if (!entry || entry->getSubmenu())
            continue;
        // An item can be in several projects, so each name is tested by itself. With no item
        // selected the test stops at the first operand and clears the check marks.
        projectMenu_->checkEntry(p, selected && item.attributes.contains(kProjectAttribute, entry->getTitle().c_str()));
    }
    // Entry 1 of the second column's header menu stands for the project view; the check mark
    // mirrors it, and choosing "Show Projects" switches that header between 0 and 1.
    if (settings_.libraryLevelMode && headerMenu(1))
        projectMenu_->checkEntry(kShowProjectsEntry, headerMenu(1)->getSelectedIndex() == 1);
    projectMenu_->setDirty();
}

// Returns true when the control belongs to the project controls, even if nothing had to be done.
// Most menu choices are only noted in projectChoices_ here; projectMenuClicked acts on them in its
// later phase.
bool BrowserPane::projectControlChanged(kit::Control* control)
{
    if (!control)
        return false;
    if (control == projectMenu_) {
        // The delete submenu acts at once below and needs no slot of its own, so its slot records
        // a choice in the main menu instead. projectMenuClicked reads it that way.
        projectChoices_[kDeleteSubmenu] = 1;
        return true;
    }
    if (control == projectNameField_) {
        projectNameEntered();
        return true;
    }
    if (shareButton_ && control == shareButton_) {
        if (control->getValue() > 0.5f)
            shareMarkedItems();
        return true;
    }
    for (int i = 0; i < 5; ++i) {
        if (control != projectSubmenus_[i])
            continue;
        if (i == kDeleteSubmenu) {
            SimpleString name("", SimpleString::zeroed);
            projectSubmenus_[i]->getEntryTitle(projectSubmenus_[i]->getCurrent(true), name);
            deleteProject(name.text());
        } else {
            projectChoices_[i] = 1;
        }
        return true;
    }
    return false;
}

// Fills only the product name; the four other results are declined with null. Without an engine
// the name comes from the process's product info provider.
void BrowserPane::productNameText(SimpleString& out) const
{
    if (engine_)
        engine_->getProductInfo(&out, nullptr, nullptr, nullptr, nullptr);
    else
        productInfoProvider().getProductInfo(&out, nullptr, nullptr, nullptr, nullptr);
}

void BrowserPane::showNoMarkedItemsNotice(const char* purpose)
{
    // A product without sound sources of its own names only patches and multis.
    SimpleString product("", SimpleString::zeroed);
    productNameText(product);
    SimpleString notice("", SimpleString::zeroed);
    // With the extra kind the text reads "patches, soundsources, or multis", without it "patches
    // or multis". A null purpose selects the wording about sharing or adding to a project.
    notice.appendFormat(kNoMarkedItemsNotice,
                        std::strcmp(product.text(), kProductWithoutSoundSources) == 0 ? "" : ", soundsources,",
                        purpose ? purpose : kProjectMarkingPurpose);
    showNotice(notice.text(), "Notice");
}

void BrowserPane::projectMenuClicked(std::int32_t phase)
{
    if (!projectMenu_)
        return;
    // Phase 0 comes before the choice: it clears the notes of the last opening, which would
    // otherwise be carried out again, and rebuilds entries and check marks. Any other phase falls
    // through to the actions.
    if (phase == 0) {
        for (std::int32_t& choice : projectChoices_)
            choice = 0;
        fillProjectMenu();
        checkProjectMenu();
        return;
    }
    // The name is read from the submenu's entry rather than from projectNames by position, since
    // another browser may have changed that list after the menu was filled.
    auto chosenName = [this](int submenu, SimpleString& out) {
        PopupMenu* menu = projectSubmenus_[submenu];
        return menu->getEntryTitle(menu->getCurrent(true), out);
    };
    SimpleString name("", SimpleString::zeroed);
    // The submenu notes are tested before the main menu's, so a submenu choice wins if both were
    // noted.
    if (projectChoices_[kRenameSubmenu]) {
        chosenName(kRenameSubmenu, name);
        // The rename is finished later in projectNameEntered, when the menu choice is gone, so the
        // old name and the mode are kept in members until then.
        oldProjectName_.assign(name.text());
        projectNameMode_ = 1;
        openProjectNameField(projectNameField_, projectMenu_, name.text());
    } else if (projectChoices_[kAddMarkedSubmenu]) {
        chosenName(kAddMarkedSubmenu, name);
        const StringList marked = markedNames();
        if (marked.count() == 0) {
            showNoMarkedItemsNotice();
            return;
        }
        const int count = marked.count();
        SimpleString question("", SimpleString::zeroed);
        // Twelve marked items give "There are 12 items marked.  Add them into ... project?"
        // followed by the warning, which appears from 11 items on. Only the answer 1 goes ahead;
        // on any other the marks stay as they were.
        question.appendFormat("There %s %s items marked.  Add %s into %s project?  %s", count == 1 ? "is" : "are",
                              formatThousands(std::uint64_t(count)), count == 1 ? "it" : "them", name.text(),
                              count > 10 ? "This action cannot be easily undone." : "");
        if (QuestionBox(2).askCaution(question.text()) != 1)
            return;
        addItemsToProject(name.text(), true, true);
        clearMarkedNames();
    } else if (projectChoices_[kAddListedSubmenu]) {
        chosenName(kAddListedSubmenu, name);
        ListPane* list = itemList();
        const int count = list ? list->lineCount() : 0;
        if (count == 0) {
            showNotice("No items listed.  Change browser filters then try again.", "Notice");
            return;
        }
        if (listedItemsExceedFactoryLimit(count)) {
            SimpleString notice("", SimpleString::zeroed);
            notice.appendFormat("This exceeds the limit on the number of factory patches or multis which may be added "
                                "to a project at one time.    Reduce the quantity by using browser filters, or add "
                                "patches and multis into the %s project one at a time.",
                                name.text());
            showNotice(notice.text(), "Notice");
            return;
        }
        SimpleString question("", SimpleString::zeroed);
        question.appendFormat("There %s %s items listed.  Add %s into %s project? %s", count == 1 ? "is" : "are",
                              formatThousands(std::uint64_t(count)), count == 1 ? "it" : "them", name.text(),
                              count > 10 ? "This action cannot be easily undone." : "");
        if (QuestionBox(2).askCaution(question.text()) != 1)
            return;
        addItemsToProject(name.text(), false, true);
    } else if (projectChoices_[kShareSubmenu]) {
        chosenName(kShareSubmenu, name);
        shareProject(name.text(), name.text());
    } else if (projectChoices_[kDeleteSubmenu]) {
        const std::int32_t position = projectMenu_->getCurrent(true);
        switch (position) {
        case kCreateProjectEntry:
            projectNameMode_ = 0;
            openProjectNameField(projectNameField_, projectMenu_, kNewProjectText);
            break;
        case kShowProjectsEntry:
            setViewMode(0);
            if (PopupMenu* header = headerMenu(1))
                header->selectIndex(header->getSelectedIndex() == 0 ? 1 : 0, true);
            refreshLevelsFrom(0);
            break;
        case kDeleteAllProjectsEntry:
            deleteAllProjects();
            break;
        default:
            // Project names follow the fixed entries, and picking one toggles it for the selected
            // item. A fixed entry without a case here, such as "Rename Project" at position 2,
            // does nothing by itself because its submenu carries the choice.
            if (position >= kProjectMenuFixedEntries - 1) {
                projectMenu_->getEntryTitle(position, name);
                toggleProjectOfSelectedItem(name.text());
            }
            break;
        }
    }
}

// Applies only while the first column stands on a factory entry, that is one below
// firstUserLevel0Entry_; no selection or a user entry gives false. With a search text the count
// alone decides. Without one, a count within the limit still returns true unless a column from the
// third on has an entry above 0 selected.
bool BrowserPane::listedItemsExceedFactoryLimit(std::int32_t count)
{
    std::int32_t level0 = -1;
    if (ListPane* list = levelLists_[0])
        level0 = list->getSelectedIndex();
    else if (PopupMenu* menu = levelMenus_[0])
        level0 = menu->getCurrent(true);
    if (level0 < 0 || level0 >= firstUserLevel0Entry_)
        return false;
    SimpleString search("", SimpleString::zeroed);
    searchText(search);
    if (!search.isEmpty())
        return count > kFactoryListedLimit;
    if (count > kFactoryListedLimit)
        return true;
    // Without a search text only a narrowing from the third column on lets any
    // factory items through.
    for (int level = 2; level < kLevels; ++level) {
        if (ListPane* list = levelLists_[level]) {
            if (list->getSelectedIndex() > 0)
                return false;
        } else if (PopupMenu* menu = levelMenus_[level]) {
            if (menu->getCurrent(true) > 0)
                return false;
        }
    }
    return true;
}

void BrowserPane::projectNameEntered()
{
    if (!projectNameField_)
        return;
    SimpleString text("", SimpleString::zeroed);
    projectNameField_->getText(text);
    projectNameField_->setVisible(false);
    // Sent before the text is examined, so that the owner hears of the closing even when the name
    // is empty or unchanged. The qualified call goes straight to GOPane's handling, past this
    // class's own. The control lives on the stack and is valid only during the call.
    HiddenControl closed(kProjectFieldClosedTag, 0.0f);
    GOPane::valueChanged(nullptr, &closed);
    if (text.isEmpty())
        return;
    // An unchanged name, or the untouched default text, counts as no entry. A new project is only
    // a name in the process list at this point; nothing is stored until an item is given the pair.
    if (projectNameMode_ == 1) {
        if (text.compare(oldProjectName_.text()) != 0)
            renameProject(oldProjectName_.text(), text.text());
    } else if (text.compare(kNewProjectText) != 0) {
        addProjectName(text.text());
    }
}

// ---------------------------------------------------------------------------
// Project actions

void BrowserPane::collectRowItems(const StringList* names, std::vector<std::int32_t>& rows)
{
    rows.clear();
    ListPane* list = itemList();
    if (!list)
        return;
    SimpleString row("", SimpleString::zeroed);
    // Callers use the rows to index the parallel row data, so lines beyond the end of
    // rowLibraries_ are left out. With 50 lines and 48 libraries, rows 0 to 47 are considered.
    const std::int32_t count = std::min(list->lineCount(), std::int32_t(rowLibraries_.count()));
    for (std::int32_t i = 0; i < count; ++i) {
        // A null names takes every row. Otherwise rows match by their shown text, so two rows with
        // the same text are both taken.
        if (names) {
            list->getLineText(i, row);
            if (names->indexOf(row.text()) < 0)
                continue;
        }
        rows.push_back(i);
    }
}

void BrowserPane::addItemsToProject(const char* project, bool fromMarked, bool storeToDisk)
{
    if (!project || !*project)
        return;
    // 2 makes the change apply to the marked items, 0 to the listed ones.
    addOrRemoveTag(kProjectAttribute, project, true, fromMarked ? 2 : 0, storeToDisk);
    refreshLevelsFrom(0);
}

void BrowserPane::toggleProjectOfSelectedItem(const char* project)
{
    LibraryItemRef item;
    if (!getSelectedItem(item)) {
        showNotice("Select an item in browser list before assigning to a project", "Notice");
        return;
    }
    const SimpleString attribute(kProjectAttribute);
    const SimpleString value(project);
    // Changes only the local copy of the item. If storeItem then fails, the copy is discarded and
    // the columns are not refreshed.
    if (item.attributes.contains(kProjectAttribute, project))
        item.attributes.remove(&attribute, &value);
    else
        item.attributes.setAttribute(kProjectAttribute, project, true);
    if (!browserIndex_ || !browserIndex_->storeItem(item, 1)) {
        showNotice("Unable to add to project because the data file is write-protected", "Notice");
        return;
    }
    refreshLevelsFrom(0);
}

void BrowserPane::renameProject(const char* oldName, const char* newName)
{
    SimpleString question("", SimpleString::zeroed);
    question.appendFormat("Change project name %s to %s?", oldName, newName);
    if (QuestionBox(0).askCaution(question.text()) != 1)
        return;
    // The process list is changed here because applyProjectAction removes names only when there is
    // no new one. If newName is already a project, addProjectName adds nothing and the two
    // projects become one.
    removeProjectName(oldName);
    addProjectName(newName);
    StringList names;
    names.addCString(oldName);
    applyProjectAction(kProjectAttribute, names, newName, true, true, true);
}

void BrowserPane::deleteProject(const char* name)
{
    if (!name || !*name)
        return;
    SimpleString question("", SimpleString::zeroed);
    question.appendFormat("Delete the %s project?  This will not delete any patches, multis, or soundsources - but "
                          "will remove all %s project tags.  This cannot be undone.",
                          name, name);
    if (QuestionBox(0).askCaution(question.text()) != 1)
        return;
    StringList names;
    names.addCString(name);
    applyProjectAction(kProjectAttribute, names, nullptr, true, true, true);
}

void BrowserPane::deleteAllProjects()
{
    if (QuestionBox(0).askCaution("Delete all projects?  This will not delete any patches, multis, or soundsources - "
                                  "but will remove all project tags. This may take several minutes.  This cannot be "
                                  "undone.")
        != 1)
        return;
    StringList names;
    copyProjectNames(names);
    setArrowCursor();
    // The notice is switched off because this method shows its own. The names are a copy, so
    // removing them from projectNames during the action does not disturb the loop over them.
    applyProjectAction(kProjectAttribute, names, nullptr, true, false, true);
    setArrowCursor();
    showNotice("All project tags removed", "Notice");
}

// Common path of rename and delete; a null newName deletes. It rewrites the first library's index
// file, edits the items that hold the pair, saves and reloads the indexes, then updates the
// process list and tells the owner.
void BrowserPane::applyProjectAction(const char* attribute, const StringList& names, const char* newName,
                                     bool notifyOwner, bool notice, bool refresh)
{
    setArrowCursor();
    // Reset here because startAttributeEdit only adds to it. A successful index rewrite counts one
    // and each edited item one, so 12 items give 13.
    lastProjectStores_ = 0;
    if (browserIndex_ && browserIndex_->libraryCount() > 0) {
        const SimpleString value(newName ? newName : "");
        if (browserIndex_->rewriteAttributeValues(browserIndex_->libraryAt(0)->indexPath, SimpleString(attribute),
                                                  names, newName ? &value : nullptr))
            ++lastProjectStores_;
    }
    startAttributeEdit(attribute, names, newName);
    if (browserIndex_) {
        // The order matters: the item edits left changed entries in memory, and reloading before
        // they are written would bring back the old ones.
        browserIndex_->writeMemoryIndexToDisk();
        browserIndex_->getAllIndexesIntoMemory(-1);
    }
    if (refresh)
        refreshLevelsFrom(0);
    setArrowCursor();
    if (!newName)
        for (int i = 0; i < names.count(); ++i)
            removeProjectName(names.textAt(i));
    if (notifyOwner && owner_)
        owner_->projectChanged(this, names, newName);
    if (notice)
        showNotice("Project action completed.", "Notice");
}

void BrowserPane::applyProjectActionFromOwner(const StringList& names, const char* newName)
{
    // The owner asked for this, so it is not notified again; that keeps the request from coming
    // back to it.
    applyProjectAction(kProjectAttribute, names, newName, false, true, true);
}

namespace {

// Passes each visited entry on to the pane. The pane is borrowed, and the object lives only for
// the walk in startAttributeEdit.
class ProjectEntryWalk : public EntryVisitor {
public:
    explicit ProjectEntryWalk(BrowserPane* pane) : pane_(pane) {}
    void visitEntry(const XmlElement& entry) override { pane_->editIndexEntry(entry); }

private:
    BrowserPane* pane_;
};

} // namespace

// Works in two passes: the walk collects matching items through editIndexEntry, then the loop
// changes and stores them. The request is kept in members because the visitor receives nothing but
// the entry. An empty new value means removal.
void BrowserPane::startAttributeEdit(const char* attribute, const StringList& values, const char* newValue)
{
    setArrowCursor();
    pendingAttributeName_.assign(attribute ? attribute : "");
    pendingValues_.clear();
    pendingValues_.appendAll(values, 1);
    pendingNewValue_.assign(newValue ? newValue : "");
    pendingItems_.clear();
    if (browserIndex_) {
        ProjectEntryWalk walk(this);
        browserIndex_->visitAllEntries(walk, 1);
    }
    // The items change after the walk: a stored item rewrites the entry the walk
    // would otherwise still be standing on.
    const SimpleString name(pendingAttributeName_.text());
    // pendingItems_ is filled only by the walk, so without an index the loop has nothing to do and
    // browserIndex_ is not null inside it.
    for (const std::unique_ptr<LibraryItemRef>& pending : pendingItems_) {
        LibraryItemRef& item = *pending;
        for (int v = 0; v < pendingValues_.count(); ++v) {
            // The pair is changed at its own position, leaving the item's other pairs alone. With
            // the value "A" pending and "B" as the new one, Project = A becomes Project = B while
            // Project = C stays.
            const int at = item.attributes.findPair(name.text(), pendingValues_.textAt(v));
            if (at < 0)
                continue;
            if (!pendingNewValue_.isEmpty()) {
                item.attributes.setAt(at, &name, &pendingNewValue_);
            } else {
                item.attributes.removeAt(at);
            }
        }
        // The item's own file now, its index entry in memory: the action writes the
        // library indexes once when every item is done.
        if (browserIndex_->isItemReadOnly(&item)) {
            browserIndex_->storeItem(item, 1);
        } else {
            browserIndex_->storeItem(item, 0);
            browserIndex_->replaceItemInMemory(item);
        }
        ++lastProjectStores_;
    }
    pendingItems_.clear();
    setArrowCursor();
}

void BrowserPane::editIndexEntry(const XmlElement& entry)
{
    // Only an entry that holds a pending pair changes; the others are passed by.
    bool holds = false;
    // Name and value must match in the same pair. Returning false ends the search at the first
    // match, as one is enough to collect the entry.
    IndexBase::forEachAttr(entry, [this, &holds](const char* name, const char* value, XmlElement&) {
        if (name && value && pendingAttributeName_.compare(name) == 0 && pendingValues_.indexOf(value) >= 0)
            holds = true;
        return !holds;
    });
    if (!holds)
        return;
    // The entry as the index holds it: its library, folder, name and tags (the
    // supplement's included), read where the walk stands.
    const char* library = IndexBase::firstAttrValue(entry, "Library");
    // A missing attribute leaves an empty string. The texts are copied into the new item, which
    // must outlast the walk, since storing begins only after it.
    const char* path = "";
    const char* name = "";
    entry.getAttributeText("PATH", &path, "");
    entry.getAttributeText("NAME", &name, "");
    auto item = std::make_unique<LibraryItemRef>();
    item->library.assign(library ? library : "");
    item->path.assign(path ? path : "");
    item->setName(name ? name : "");
    LibraryItemRef::readIndexAttributes(item.get(), entry, 1);
    pendingItems_.push_back(std::move(item));
}
