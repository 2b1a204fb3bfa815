/*
 * Shows groove libraries, the suites of the chosen library and the loops of the chosen suite, and
 * turns user and host choices into one another. The refresh methods form a chain: library, suites,
 * loops, then loop decorations, so starting at any link brings the ones after it up to date. The
 * library and suite pointers are the shared state; the suite is looked up from the text selected
 * in the suite list, so that list must be filled and its selection set first. User choices enter
 * through valueChanged and host values through setParameter, which valueChanged also uses to apply
 * a library or suite choice.
 */
#include "GrooveBrowserPane.h"

#include "BitmapCache.h"
#include "FontsByName.h"
#include "GrooveLibrary.h"
#include "GrooveLibraryList.h"
#include "ListPane.h"
#include "Loop.h"
#include "LoopSlice.h"
#include "LoopSuite.h"
#include "NoteNames.h"
#include "PagePanes.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "TwoLevelPopupMenu.h"
#include "ValueConversions.h"

#include <cstring>

namespace {

const kit::Color kGrooveBrowserTextColor(214, 214, 214, 255);

// True when the list shows exactly these lines, in this order.
bool grooveListShows(const ListPane* list, const StringList& names)
{
    // With equal counts, the loop below can index both sides by the same number.
    if (list->lineCount() != names.count())
        return false;
    SimpleString line;
    for (int i = 0; i < names.count(); ++i) {
        list->getLineText(i, line);
        if (std::strcmp(line.text(), names.textAt(i)) != 0)
            return false;
    }
    return true;
}

// Clearing drops the old lines, so callers first ask grooveListShows and leave a list alone when
// its lines would not change.
void fillGrooveList(ListPane* list, const StringList& names)
{
    list->clear();
    list->getList()->expectLines(names.count());
    for (int i = 0; i < names.count(); ++i)
        list->addLine(names.textAt(i));
    list->updateScrollbar();
}

ListPane* makeGrooveList(double x, double y, GOControlListener* owner, std::int32_t tag, kit::Bitmap* background,
                         double width, double height)
{
    return new ListPane(x, y, owner, tag, background, width, height, 0, ListPane::kTextList, x, y, false, 0, 14, 0, 0,
                        4, 0, true);
}

} // namespace

// The order matters: the menus are filled before refreshLibrary reads their selected text, and
// both lists exist before it fills them. The two menus share one position and one tag because the
// page switch shows them in turn.
GrooveBrowserPane::GrooveBrowserPane(double x, double y, GOControlListener* parent, std::int32_t tag,
                                     const GrooveLibraryList* grooveLists, kit::Bitmap* background,
                                     kit::Bitmap* listBitmap1, kit::Bitmap* listBitmap2, double listWidth,
                                     double listHeight, double gap, double secondListOffsetY,
                                     const bool* showSliceColours, std::int32_t showKeys)
    : GOPane(parent, tag),
      tag(tag),
      grooveLists(grooveLists),
      listBitmaps{listBitmap1, listBitmap2},
      showSliceColours(showSliceColours),
      showKeys(showKeys)
{
    libraryMenu1 = new TwoLevelPopupMenu(x + 35, y + 88, this, tag);
    libraryMenu2 = new TwoLevelPopupMenu(x + 35, y + 88, this, tag);
    for (TwoLevelPopupMenu* menu : {libraryMenu1, libraryMenu2}) {
        menu->setFont(getFont(0, 2, 0));
        menu->setBackground(background);
        menu->setFontColor(kGrooveBrowserTextColor);
    }
    // Page 0 takes the ordinary groups and page 1 the kit module groups, matching getLibraryMenu.
    fillMenu(libraryMenu1, false);
    fillMenu(libraryMenu2, true);

    pageSwitch = new PageSwitchPane(this, -1, 0);
    for (int p = 0; p < 2; ++p) {
        pages[p] = new GOPane(pageSwitch, -1);
        pages[p]->addView(p == 0 ? libraryMenu1 : libraryMenu2);
        pageSwitch->addPage(pages[p], nullptr);
    }
    addSubPane(pageSwitch);
    pageSwitch->showPage(0, true);

    // Carries the library parameter to the owner; never seen.
    reportControl = new TextLabel(-100, -100, 30, 30, nullptr, 0, tag, 0);
    reportControl->setVisible(false);
    changingControl = new TextLabel(-100, -100, 30, 30, nullptr, 0, kLibraryChangingTag, 0);
    changingControl->setVisible(false);
    addView(reportControl);
    addView(changingControl);

    suiteList = makeGrooveList(x + 236, y + 85, this, tag + 1, background, listWidth, listHeight);
    suiteList->getList()->setSelectionBitmap(listBitmap1);
    // With listWidth 200 and gap 10 the suite list covers x + 236 to x + 436 and the loop list
    // starts at x + 474, so the space between them is gap plus 28.
    loopList = makeGrooveList(x + 264 + listWidth + gap, y + 85 + secondListOffsetY, this, tag + 2, background,
                              listWidth, listHeight);
    loopList->getList()->setMarkerBitmap(listBitmap2);
    addSubPane(suiteList);
    addSubPane(loopList);
    refreshLibrary();
}

// Takes the pane apart from the inside out: the lists are detached before they are released, and
// each page leaves the switch and gives up its menu before the switch itself goes.
GrooveBrowserPane::~GrooveBrowserPane()
{
    removeSubPane(suiteList, true);
    removeSubPane(loopList, true);
    static_cast<GOPane*>(suiteList)->forget();
    static_cast<GOPane*>(loopList)->forget();
    removeSubPane(pageSwitch, true);
    for (GOPane* page : pages) {
        pageSwitch->removeSubPane(page, true);
        page->deleteOwnedViews();
        page->forget();
    }
    pageSwitch->forget();
    deleteOwnedViews();
}

void GrooveBrowserPane::fillMenu(TwoLevelPopupMenu* menu, bool kitModules)
{
    if (!grooveLists)
        return;
    // The list gives no group count here; an empty title marks the end. Title and names are
    // declared inside the loop so that each group starts with empty ones.
    for (int g = 0;; ++g) {
        SimpleString title;
        StringList names;
        if (kitModules)
            grooveLists->getKitModuleGroup(g, title, names);
        else
            grooveLists->getGroup(g, title, names);
        if (title.length() == 0)
            break;
        menu->addCategory(title.text(), names);
    }
}

TwoLevelPopupMenu* GrooveBrowserPane::getLibraryMenu(std::int32_t grouping) const
{
    return grouping == 1 ? libraryMenu2 : libraryMenu1;
}

TwoLevelPopupMenu* GrooveBrowserPane::currentMenu() const
{
    return getLibraryMenu(currentPage);
}

// The library follows the selected text of the current page's menu, so the other page's menu has
// no say in it.
void GrooveBrowserPane::refreshLibrary()
{
    SimpleString name;
    currentMenu()->getSelectedText(name);
    library = GrooveLibrary::findOrCreate(grooveLists, name.text(), 1);
    refreshSuites();
}

void GrooveBrowserPane::refreshSuites()
{
    if (library) {
        StringList names;
        library->listSuiteNames(names);
        // Comparing first leaves an unchanged list untouched, which matters because this runs
        // several times during one library choice.
        if (!grooveListShows(suiteList, names))
            fillGrooveList(suiteList, names);
        SimpleString selected;
        selectedSuiteText(selected);
        // No selected text means no suite, and refreshLoops then empties the loop list.
        suite = selected.length() ? library->getLoopSuite(selected.text()) : nullptr;
    } else {
        suite = nullptr;
    }
    refreshLoops();
}

void GrooveBrowserPane::refreshLoops()
{
    if (suite) {
        StringList names;
        suite->listLoopNames(names);
        if (!grooveListShows(loopList, names))
            fillGrooveList(loopList, names);
    } else {
        loopList->clear();
        loopList->updateScrollbar();
    }
    refreshLoopDecorations();
}

void GrooveBrowserPane::refreshLoopDecorations()
{
    if (!suite)
        return;
    StringList names;
    suite->listLoopNames(names);
    // The pane itself supplies the colours through colours(). The flag is read through a pointer
    // on each call, so its owner can flip it without telling the pane, but the lists only follow
    // at the next refresh.
    if (showSliceColours && *showSliceColours)
        loopList->getList()->setTagList(&names, this);
    if (showKeys) {
        StringList keys;
        for (int i = 0; i < names.count(); ++i) {
            SimpleString key;
            noteName(i, &key, 3, 1, 1);
            keys.addCopy(key);
        }
        loopList->getList()->setSecondColumn(&names, &keys, nullptr, "");
    }
    loopList->getList()->setDirty();
}

void GrooveBrowserPane::colours(const char* lineText, std::vector<kit::Color>& out)
{
    // Clearing first makes each early return below mean a line without colours, also when the flag
    // was switched off after the tag list was set.
    out.clear();
    if (!showSliceColours || !*showSliceColours || !suite)
        return;
    const Loop* loop = suite->findLoop(lineText);
    if (!loop)
        return;
    for (int i = 0; i < loop->sliceCount(); ++i) {
        const LoopSlice* slice = loop->getSlice(i);
        kit::Color colour;
        // Slices without a palette colour are left out, so a loop of 8 slices with 2 such slices
        // gives 6 colours and positions in out need not match slice numbers.
        if (slice && getPaletteColor(slice->sliceClass, colour))
            out.push_back(colour);
    }
}

void GrooveBrowserPane::selectLibraryByName(const char* name)
{
    GrooveLibrary* found = GrooveLibrary::findOrCreate(grooveLists, name, 1);
    // Compared before library is overwritten. The first library chosen replaces nothing, so it
    // releases nothing.
    const bool replaced = library && found != library;
    library = found;
    // Runs only once library points to the new one. The suite pointer still belongs to the
    // previous library until refreshSuites replaces it, so nothing may use it in between.
    if (replaced)
        releaseIdleGrooveLibraries();
    refreshSuites();
    const bool favouriteSuites = name && std::strcmp(name, "Favorite Grooves") == 0;
    const bool favouriteLoops =
        name && (std::strcmp(name, "Favorite Sounds") == 0 || std::strcmp(name, "Favorite Kit Modules") == 0);
    // Both modes are set each time, so choosing an ordinary library switches off whatever a
    // favourite library had switched on. The names are compared exactly, including case.
    suiteList->setAllMode(favouriteSuites);
    loopList->setAllMode(favouriteLoops);
}

// Sets the suite without moving the selected line of the suite list; chooseLibraryByName selects
// that line before calling this.
void GrooveBrowserPane::selectSuiteByName(const char* name)
{
    if (!library)
        return;
    suite = library->getLoopSuite(name);
    refreshLoops();
}

void GrooveBrowserPane::startSuiteList(bool notify)
{
    suiteList->getList()->setValue(0);
    if (notify)
        valueChanged(nullptr, suiteList->getList());
}

bool GrooveBrowserPane::chooseLibraryByName(const char* name, bool notify, const char* suiteText,
                                            const char* loopText)
{
    TwoLevelPopupMenu* menu = currentMenu();
    // A library entry is tried before a category, and when neither matches the method returns
    // before the library or the lists change.
    if (!name || !(menu->selectByText(SimpleString(name), false) || menu->selectCategoryByText(name)))
        return false;
    SimpleString chosen;
    // Read back from the menu, because after a category match the selected text can differ from
    // the name passed in.
    menu->getSelectedText(chosen);
    selectLibraryByName(chosen.text());
    startSuiteList(notify);
    // Without notify only the list's line has moved, so the suite has to be looked up again from
    // the new selection.
    refreshSuites();
    if (suiteText && suiteList->selectText(suiteText))
        selectSuiteByName(suiteText);
    // Must come after the suite is chosen, since that is what puts its loops into the list.
    if (loopText)
        loopList->selectText(loopText);
    return true;
}

// The index counts the entries of the current page's menu, unlike the library parameter, which is
// a position in the groove library list.
bool GrooveBrowserPane::chooseLibraryByIndex(std::int32_t index, bool notify)
{
    TwoLevelPopupMenu* menu = currentMenu();
    if (index < 0 || index >= menu->countEntries())
        return false;
    menu->setValue(float(index));
    SimpleString chosen;
    menu->getSelectedText(chosen);
    selectLibraryByName(chosen.text());
    startSuiteList(notify);
    refreshSuites();
    return true;
}

void GrooveBrowserPane::selectedSuiteText(SimpleString& out) const
{
    suiteList->getLineText(suiteList->getSelectedIndex(), out);
}

void GrooveBrowserPane::selectedLoopText(SimpleString& out) const
{
    loopList->getLineText(loopList->getSelectedIndex(), out);
}

void GrooveBrowserPane::showRowMarks(bool on)
{
    // The constructor gives the marker bitmap to the loop list alone; this call sets or removes it
    // on both lists.
    for (ListPane* list : {suiteList, loopList})
        list->getList()->setMarkerBitmap(on ? listBitmaps[1] : nullptr);
}

void GrooveBrowserPane::setGroupingLists(const GrooveLibraryList* lists)
{
    grooveLists = lists;
    refreshLibrary();
}

void GrooveBrowserPane::setMarkedLoopNames(const StringList& names)
{
    if (loopList->getList()->setMarkedList(names))
        loopList->getList()->setDirty();
}

void GrooveBrowserPane::showPage(std::int32_t page)
{
    if (page < 0 || page > 1)
        return;
    // currentPage also decides which menu currentMenu returns, so later choices go to this page.
    // The library shown stays as it is until one is made.
    currentPage = page;
    pageSwitch->showPage(page, false);
}

void GrooveBrowserPane::sendToOwner(kit::DrawContext* context, kit::Control* control)
{
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, control);
}

void GrooveBrowserPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == libraryMenu1 || control == libraryMenu2) {
        // Goes out before anything is changed, while getLibrary() still returns the old library.
        sendToOwner(context, changingControl);
        SimpleString name;
        static_cast<TwoLevelPopupMenu*>(control)->getSelectedText(name);
        const std::int32_t position = grooveLists ? grooveLists->findLibraryIndex(name.text()) : -1;
        if (position < 0)
            return;
        const float value = indexToParameterValue(position);
        // The hidden label stands in for the menu, because the owner needs the position in the
        // library list rather than the menu's own value. It is sent before setParameter applies
        // the change here.
        reportControl->setTag(tag);
        reportControl->setValue(value);
        sendToOwner(context, reportControl);
        setParameter(tag, value);
        return;
    }
    // The control that reports is the text list inside the ListPane, so that is what is compared.
    if (control && control == suiteList->getList()) {
        setParameter(tag + 1, suiteList->getValue());
        sendToOwner(context, control);
        loopList->getList()->select(-1, true);
    } else if (control && control == loopList->getList()) {
        refreshLoopDecorations();
    }
    sendToOwner(context, control);
}

void GrooveBrowserPane::setParameter(std::int32_t index, float value)
{
    if (index == tag) {
        // A host value may name any position: only a library of the list is taken.
        const std::int32_t position = parameterValueToIndex(value);
        if (!grooveLists || position < 0 || position >= grooveLists->getLibraryCount())
            return;
        GrooveLibrary* target = grooveLists->getLibraryAt(position);
        if (!target)
            return;
        libraryValue = value;
        SimpleString name;
        target->folderName(name);
        currentMenu()->selectByText(name, false);
        selectLibraryByName(name.text());
        suiteList->getList()->select(0, true);
        refreshSuites();
        loopList->getList()->select(0, true);
        return;
    }
    if (index == tag + 1) {
        // Lines past the end select nothing rather than a line that is not there.
        const std::int32_t line = parameterValueToIndex(value);
        if (line < 0 || line >= suiteList->lineCount())
            return;
        GOPane::setParameter(index, value);
        suiteList->getList()->setValue(value);
        SimpleString selected;
        selectedSuiteText(selected);
        suite = library && selected.length() ? library->getLoopSuite(selected.text()) : nullptr;
        refreshLoops();
        loopList->getList()->select(0, true);
        return;
    }
    if (index == tag + 2) {
        const std::int32_t line = parameterValueToIndex(value);
        if (line < 0 || line >= loopList->lineCount())
            return;
        // Only the line and the decorations change; the pane keeps no pointer to the chosen loop,
        // and selectedLoopText reads it from the list.
        loopList->getList()->setValue(value);
        refreshLoopDecorations();
        return;
    }
    GOPane::setParameter(index, value);
}
