#pragma once
// The tag editor of a browser: the attribute types of one library item in up to eight
// rows with their values, the list of every value the libraries already use for the
// selected type (ticked when the item has it), the item's library and category, four
// free texts, the pinning of the rows that the browser shows as its level columns for
// that library and category, and the tools that move tags through text files and the
// tag clipboard.
//
// A popup panel: closed it shows an empty page and has no views until it first opens;
// an item given while it is closed waits until it opens (the last one given wins).
// Main thread only; the index locks itself in each call.
#include "AttributeList.h"
#include "PagePanes.h"
#include "PopupMenu.h"
#include "SimpleString.h"
#include "TextButton.h"

#include <cstdint>
#include <string>
#include <vector>

class Index;
class ListPane;
class PolyLineView;
class PushButton;
class ScrollPane;
class BitmapPane;
class StringList;
class StyledTextLabel;
class TextEditField;
class TextLabel;
class TextList;
class ToggleButton;
class WhiteTextLabel;
class FittedTextLabel;

namespace kit {
class FontDesc;
}

class TagEditPane : public TwoPageImagePane, public TextButtonListener, public PopupMenuOwner {
public:
    static constexpr int kRowCount = 8;
    // The rows' top and pitch, relative to the editor's origin.
    static constexpr std::int32_t kRowsTop = 129;
    static constexpr std::int32_t kRowPitch = 41;
    // The rows page starts above the rows, where the headings of its columns stand.
    static constexpr std::int32_t kRowsPageTop = 108;
    static constexpr std::int32_t kRowsPageHeight = 357;
    // The editor's picture: as wide as the window and as tall as the window below its
    // top strip.
    static constexpr std::int32_t kWidth = 1160;
    static constexpr std::int32_t kHeight = 600;
    // Where a browser opens it in the window: below the top strip's controls, down to the
    // window's bottom.
    static constexpr std::int32_t kWindowTop = 70;
    // Bitmaps: background, row area, save button, the colour, group and grid toggles,
    // the pin handle, the reset and add-value buttons.
    static constexpr std::int32_t kBackgroundBitmap = 6900;
    static constexpr std::int32_t kRowAreaBitmap = 6901;
    static constexpr std::int32_t kSaveBitmap = 6902;
    static constexpr std::int32_t kColourToggleBitmap = 6903;
    static constexpr std::int32_t kGroupToggleBitmap = 6904;
    static constexpr std::int32_t kGridToggleBitmap = 6905;
    static constexpr std::int32_t kPinHandleBitmap = 6906;
    static constexpr std::int32_t kResetBitmap = 6907;
    static constexpr std::int32_t kAddValueBitmap = 6908;
    // The tag of the hidden control that tells the owner an edit field closed.
    static constexpr std::int32_t kEditEndedTag = -6;
    // The edit kinds of the edit field.
    enum EditKind : std::int32_t {
        kEditDescription = 0,
        kEditKeywords = 1,
        kEditSpecs = 2,
        kEditUrl = 3,
        kEditNewType = 6,
        kEditNewValue = 8,
        kEditRowValues = 9
    };
    enum ToolEntry : std::int32_t {
        kToolAddSubCategory = 0,
        kToolSaveFile = 1,
        kToolReadFile = 2,
        kToolCopy = 3,
        kToolPasteWithNotes = 4,
        kToolPasteWithoutNotes = 5
    };

    // Shared by every tag editor of the process, both on at start, not saved.
    static std::int32_t colourByUse;
    static std::int32_t groupByUse;

    TagEditPane(Index* index, std::int32_t x, std::int32_t y, GOControlListener* host, std::int32_t nameLabelClickable,
                const char* libraryTitle);
    ~TagEditPane() override;
    const char* getTypeName() const override { return "TagEditPane"; }

    // Shows an item's attributes (sorted by name in place) and name; while the views are
    // missing, or the editor is closed and force is off, the item waits for the opening.
    virtual void setItem(AttributeList& attributes, const char* name, bool force);
    // The edited attributes: user tags without "(empty)" and "<new text>", the internal
    // ones but the four free texts, then the free texts from their views. False when a
    // level attribute of the library and category (not internal) has no value.
    virtual bool collectTags(AttributeList& out, SimpleString* name, SimpleString* category, SimpleString* library);
    // Opens (building the views the first time and showing a waiting item) or closes.
    virtual void show(bool open, PaneController* controller);
    virtual void buildViews();
    // Handled while open, never passed to the views.
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    // Drag ends of the row buttons (tag 0 to 7) and of the pin handle (tag below 0).
    virtual void dragEnded(bool released, kit::View* start, std::int32_t tag, double y, kit::View* end);
    // Events of the type menu: a choice (code 1) acts only while the menu is armed by its
    // click; any other code disarms it.
    virtual void menuItemChosen(PopupMenu* menu, std::int32_t eventCode);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    // ---- the editor's operations
    void clearRows(bool withLabels);
    void refreshRows(bool rebuildValues);
    void selectType(const char* name, bool rebuild);
    void fillValueList();
    void toggleValue(int label);
    void addType(const char* name);
    void addValue(const char* text);
    void fillTypeMenu();
    void resetToPinned();
    void placePinBracket();
    void dropPinHandle(double y);
    void dropRow(std::int32_t from, double y);
    // The tool entries: 1 save dialog, 2 open dialog with its two questions, 3 copy,
    // 4 and 5 the pastes.
    void runTool(std::int32_t entry);
    void saveTagsToFile();
    void readTagsFromFile();
    void copyTags();
    // Loads a tag file in place of the editor's tags, keeping "size" and "ReleaseIM",
    // "LegatoIM" unless pasteLegato and "Description" unless pasteNotes.
    void loadTagsFile(const SimpleString& path, bool pasteLegato, bool pasteNotes);
    bool isOpen() const { return isContentShown(); }
    // True while an event of the editor goes on to its owner.
    bool isPassingOn() const { return passingOn_; }

    // ---- read back by the owner and the tests
    AttributeList& userTags() { return userTags_; }
    AttributeList& automaticTags() { return automaticTags_; }
    std::int32_t pinnedCount() const { return pinnedCount_; }
    const SimpleString& currentType() const { return currentType_; }
    // Any edit of the tags (a type or value added, a value ticked or unticked, a type
    // removed, the rows reset, a free text or a row's values typed, tags pasted or read)
    // marks them changed; the browser stores them only then.
    bool tagsModified() const { return tagsModified_ != 0; }
    void clearTagsModified() { tagsModified_ = 0; }
    bool viewsBuilt() const { return viewsBuilt_ != 0; }
    bool pendingLoad() const { return pendingLoad_ != 0; }
    const SimpleString& pendingName() const { return pendingName_; }
    std::int32_t originX() const { return originX_; }
    std::int32_t originY() const { return originY_; }
    TextButton* typeButton(int row) const { return typeButtons_[row]; }
    TextList* valueText(int row) const { return valueTexts_[row]; }
    int valueLabelCount() const { return int(valueLabels_.size()); }
    StyledTextLabel* valueLabel(int i) const { return valueLabels_[std::size_t(i)]; }
    // The label showing that text exactly, or null.
    StyledTextLabel* findValueLabel(const char* text) const;
    PopupMenu* typeMenu() const { return typeMenu_; }
    PopupMenu* toolsMenu() const { return toolsMenu_; }
    PageSwitchPane* pages() const { return pages_; }
    ScrollPane* valueList() const { return valueList_; }
    ScrollPane* gridList() const { return gridList_; }
    ToggleButton* gridToggle() const { return gridToggle_; }
    ToggleButton* groupToggle() const { return groupToggle_; }
    ToggleButton* colourToggle() const { return colourToggle_; }
    PushButton* resetButton() const { return resetButton_; }
    PushButton* addValueButton() const { return addValueButton_; }
    TextButton* pinHandle() const { return pinHandle_; }
    TextLabel* pinCaption() const { return pinCaption_; }
    PolyLineView* pinBracket() const { return pinBracket_; }
    TextEditField* editField() const { return editField_; }
    std::int32_t editKind() const { return editKind_; }
    FittedTextLabel* libraryLabel() const { return libraryLabel_; }
    FittedTextLabel* categoryLabel() const { return categoryLabel_; }
    TextLabel* nameLabel() const { return nameLabel_; }
    ListPane* descriptionView() const { return descriptionView_; }
    TextLabel* keywordsLabel() const { return keywordsLabel_; }
    TextLabel* specsLabel() const { return specsLabel_; }
    TextLabel* urlLabel() const { return urlLabel_; }
    WhiteTextLabel* closeButton() const { return closeButton_; }
    WhiteTextLabel* saveButton() const { return saveButton_; }
    StyledTextLabel* stepButton(int i) const { return stepButtons_[i]; }

    std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                   double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                   std::int32_t startY, std::int32_t reserved) override;
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;

protected:
    // The level attributes of the library and category labels' texts.
    void readLevelAttributes(std::vector<std::string>& out);
    // names: the level attributes first in their stored order, then the rest sorted
    // without regard to case.
    void orderTypes(std::vector<std::string>& names, const std::vector<std::string>& levels);
    void storePinnedTypes(const std::vector<std::string>& order);
    int rowOfType(const char* name) const;
    void openEditField(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t lineCount, const char* text);
    void editFieldEnded();
    void applyRowValues(int row, const char* text);
    void showFreeTexts(const AttributeList& all);
    void layoutValueLabels(int used);
    void moveLabelsTo(ScrollPane* list);
    void defaultTagFile(SimpleString& out);
    void redrawEditor();
    void passOn(kit::DrawContext* context, kit::Control* control);

    Index* index_;
    AttributeList userTags_;
    AttributeList automaticTags_;
    std::int32_t originX_;
    std::int32_t originY_;
    SimpleString libraryTitle_;
    std::int32_t viewsBuilt_ = 0;
    AttributeList pendingTags_;
    SimpleString pendingName_;
    std::int32_t pendingLoad_ = 0;
    std::int32_t typeMenuArmed_ = 0;
    std::int32_t pinnedCount_ = 0;
    std::int32_t nameLabelClickable_;
    GOControlListener* host_;
    SimpleString currentType_;
    std::int32_t tagsModified_ = 0;
    std::int32_t editKind_ = -1;
    // The description as typed or given (the view shows it wrapped).
    SimpleString descriptionText_;
    // Where the last drag of a row button started.
    std::int32_t dragStartY_ = 0;
    bool passingOn_ = false;
    // The height of the last click on the type menu, from the rows' top.
    double typeMenuClickHeight_ = 0;

    PageSwitchPane* pages_ = nullptr;
    BitmapPane* rowsPage_ = nullptr;
    ScrollPane* gridList_ = nullptr;
    ScrollPane* valueList_ = nullptr;
    ScrollPane* labelHolder_ = nullptr;
    FittedTextLabel* libraryLabel_ = nullptr;
    FittedTextLabel* categoryLabel_ = nullptr;
    ToggleButton* colourToggle_ = nullptr;
    ToggleButton* groupToggle_ = nullptr;
    ToggleButton* gridToggle_ = nullptr;
    PushButton* resetButton_ = nullptr;
    PushButton* addValueButton_ = nullptr;
    PopupMenu* toolsMenu_ = nullptr;
    PopupMenu* typeMenu_ = nullptr;
    TextButton* typeButtons_[kRowCount] = {};
    TextList* valueTexts_[kRowCount] = {};
    PolyLineView* pinBracket_ = nullptr;
    TextButton* pinHandle_ = nullptr;
    TextLabel* pinCaption_ = nullptr;
    ListPane* descriptionView_ = nullptr;
    TextLabel* keywordsLabel_ = nullptr;
    TextLabel* specsLabel_ = nullptr;
    TextLabel* urlLabel_ = nullptr;
    WhiteTextLabel* closeButton_ = nullptr;
    WhiteTextLabel* saveButton_ = nullptr;
    StyledTextLabel* stepButtons_[2] = {};
    TextLabel* nameLabel_ = nullptr;
    TextEditField* editField_ = nullptr;
    TextLabel* editEndSender_ = nullptr;
    std::vector<StyledTextLabel*> valueLabels_;
    kit::FontDesc* fonts_[3] = {};
};
