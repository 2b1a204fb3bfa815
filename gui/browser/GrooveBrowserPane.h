#pragma once
// Browses the groove libraries: a library chosen in one of two groupings (each a
// two-level menu of groups and library names, on its own page), the loop suites of
// that library and the loops of the chosen suite. The three choices are parameters of
// the pane's owner: tag t the library (its position in the groove library list), t + 1
// the suite line, t + 2 the loop line. The favourite libraries switch a list into its
// favourites mode. Everything here runs on the main thread.
#include "GOPane.h"
#include "TextList.h"

#include <cstdint>

class GrooveLibrary;
class GrooveLibraryList;
class ListPane;
class LoopSuite;
class PageSwitchPane;
class PopupMenu;
class SimpleString;
class StringList;
class TextLabel;
class TwoLevelPopupMenu;

class GrooveBrowserPane : public GOPane, private TagColorProvider {
public:
    // The tag of the hidden control the owner hears of before a library change.
    static constexpr std::int32_t kLibraryChangingTag = -3;

    GrooveBrowserPane(double x, double y, GOControlListener* parent, std::int32_t tag,
                      const GrooveLibraryList* grooveLists, kit::Bitmap* background, kit::Bitmap* listBitmap1,
                      kit::Bitmap* listBitmap2, double listWidth, double listHeight, double gap,
                      double secondListOffsetY, const bool* showSliceColours, std::int32_t showKeys);
    ~GrooveBrowserPane() override;

    void refreshLibrary();
    void refreshSuites();
    void refreshLoops();
    void refreshLoopDecorations();
    void selectLibraryByName(const char* name);
    void selectSuiteByName(const char* name);
    // Choose a library on the current page's menu, start its suite list at line 0
    // (telling the list's listener with notify) and, when given, select a suite or loop.
    bool chooseLibraryByName(const char* name, bool notify, const char* suiteText = nullptr,
                             const char* loopText = nullptr);
    bool chooseLibraryByIndex(std::int32_t index, bool notify);
    void selectedSuiteText(SimpleString& out) const;
    void selectedLoopText(SimpleString& out) const;
    TwoLevelPopupMenu* currentMenu() const;
    void showRowMarks(bool on);
    void setGroupingLists(const GrooveLibraryList* lists);
    void setMarkedLoopNames(const StringList& names);
    void showPage(std::int32_t page);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;

    GrooveLibrary* getLibrary() const { return library; }
    LoopSuite* getSuite() const { return suite; }
    ListPane* getSuiteList() const { return suiteList; }
    ListPane* getLoopList() const { return loopList; }
    TwoLevelPopupMenu* getLibraryMenu(std::int32_t grouping) const;
    std::int32_t libraryParameter() const { return tag; }

private:
    void colours(const char* lineText, std::vector<kit::Color>& out) override;
    void fillMenu(TwoLevelPopupMenu* menu, bool kitModules);
    void sendToOwner(kit::DrawContext* context, kit::Control* control);
    void startSuiteList(bool notify);

    std::int32_t tag;
    const GrooveLibraryList* grooveLists;
    GOPane* pages[2] = {};
    PageSwitchPane* pageSwitch = nullptr;
    TwoLevelPopupMenu* libraryMenu1 = nullptr;
    TwoLevelPopupMenu* libraryMenu2 = nullptr;
    TextLabel* reportControl = nullptr;
    TextLabel* changingControl = nullptr;
    ListPane* suiteList = nullptr;
    ListPane* loopList = nullptr;
    GrooveLibrary* library = nullptr;
    LoopSuite* suite = nullptr;
    kit::Bitmap* listBitmaps[2] = {};
    const bool* showSliceColours;
    std::int32_t showKeys;
    float libraryValue = 0;
    std::int32_t currentPage = 0;
};
