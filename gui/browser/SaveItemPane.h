#pragma once
// The panel in which a musician saves the part's current patch (or the current multi)
// as a new library item: the tag editor, whose save button saves. The item's place
// follows from its tags: the folder of its library, then the category's folder, one
// folder per sub-category level, then the name with the item kind's extension. When
// that place cannot be written, a save dialog lets the musician pick a category folder
// inside a library, and the library and category tags follow from the folder picked.
//
// Main thread only; the index locks itself in each call.
#include "PaneCover.h"
#include "TagEditPane.h"

#include <cstdint>
#include <vector>

class BrowserPane;

class SaveItemPane : public TagEditPane {
public:
    // Notices and warnings of the save.
    static const char* const kMissingTagsWarning;
    static const char* const kEmptyNameWarning;
    static const char* const kProtectedNotice;
    static const char* const kCategoryNotice;
    static const char* const kFactoryNotice;
    // A typed name that no file can carry.
    static const char* const kNameNotice;
    // The edit kind of the field typed over the item's name.
    static constexpr std::int32_t kEditName = 4;

    SaveItemPane(BrowserPane* browser, const char* fileExtension, const char* itemKindWord, Index* index,
                 std::int32_t x, std::int32_t y, GOControlListener* host, std::int32_t nameLabelClickable,
                 const char* libraryTitle);
    ~SaveItemPane() override;
    const char* getTypeName() const override { return "SaveItemPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Opened, the window's controls and texts under the pane's face are hidden while the
    // pane shows over them (cut off at its edge they would read as others, and a click
    // there must reach the pane); closed, those the window still holds show again.
    void show(bool open, PaneController* controller) override;
    const std::vector<kit::View*>& viewsUnderPane() const { return cover_.covered(); }
    // Asks where to save (a file name in a category folder of a library, from the start
    // folder on) and opens the pane with the tags the folder gives; false when the
    // musician cancelled (nothing changes then).
    virtual bool chooseCategoryFolder(const char* startFolder, AttributeList& tags, const char* name,
                                      GOControlListener* listener, const char* kindWord);
    // The save button's work: the item written to its tags' place and indexed. 1 when
    // the item was written, 0 when not (the save dialog opened), -1 when refused
    // (required tags or the name missing; the pane stays open).
    std::int32_t saveItem();

    // The most location levels a saved item's path may have below its library's parent.
    static constexpr int kMaxLocationLevels = 32;
    // The tags a chosen path gives: "Library", "Category", "SubCategory", ... from the
    // library folder's level down to the file's own folder; answers the pairs' count,
    // -1 (no tags) for a path of more than kMaxLocationLevels levels from there or with
    // a folder whose name no tag can carry.
    static int locationTags(const char* chosenPath, int libraryLevel, AttributeList& out);
    // A path the save dialog gave (links resolved, separators normalised): its location
    // tags, or -1 when it names "." or "..", or lies outside every library of the index
    // (sound designers may save anywhere: their levels then count from the root).
    static int readChosenPath(Index* index, const char* path, bool designer, AttributeList& out);
    // The level (component position) of the library folder of the index that holds the
    // path, -1 when none does.
    static int libraryLevelOf(Index* index, const char* path);

    BrowserPane* browser() const { return browser_; }
    const SimpleString& fileExtension() const { return fileExtension_; }
    const SimpleString& itemKindWord() const { return itemKindWord_; }
    const SimpleString& targetFolder() const { return targetFolder_; }

private:
    // Covers the window while the pane is open and its page shows.
    class Cover : public PaneCover {
    public:
        explicit Cover(SaveItemPane* pane) : pane_(pane) {}

    protected:
        kit::View* shownIn() override;
        const kit::View* pane() const override { return pane_; }
        void liveRoots(std::vector<const kit::View*>& out) override;

    private:
        SaveItemPane* pane_;
    };

    BrowserPane* browser_;
    SimpleString fileExtension_;
    SimpleString itemKindWord_;
    SimpleString targetFolder_;
    Cover cover_{this};
};
