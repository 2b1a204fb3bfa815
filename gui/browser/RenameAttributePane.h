#pragma once
// The sound designer's attribute tools over the items a browser lists: the menus and
// fields the browser's tools read, filled from the library index as each menu opens,
// and the buttons that start the tools.
#include "PagePanes.h"
#include "PopupMenu.h"

#include <cstdint>

class Index;
class SimpleString;
class StyledTextLabel;
class TextEditField;
class TextLabel;

class RenameAttributePane : public TwoPageImagePane, public PopupMenuOwner {
public:
    static constexpr std::int32_t kWidth = 900;
    static constexpr std::int32_t kHeight = 168;
    static constexpr std::int32_t kButtonCount = 11;
    static constexpr const char* kTypePlaceholder = "Select type...";
    static constexpr const char* kOldAssignmentPlaceholder = "Orig assgnmnt...";
    static constexpr const char* kReopenedAssignmentPlaceholder = "Orig assngmnt ...";
    static constexpr const char* kOldTypePlaceholder = "Orig. type name...";
    static constexpr const char* kAssignmentPlaceholder = "Select assignment ...";
    static constexpr const char* kNoTypes = "No types found";
    static constexpr const char* kNoAssignments = "No assignments found";

    RenameAttributePane(Index* index, double x, double y, GOControlListener* parent);
    ~RenameAttributePane() override;

    // Code 0 comes before a menu opens (its entries are filled then); any other code
    // after a choice, which stays shown for the tools to read.
    void menuClicked(PopupMenu* menu, std::int32_t code);
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    void fillTypeMenu(PopupMenu* menu);
    void fillAssignmentMenu(const char* type, PopupMenu* menu);
    // The browser tool a button starts; 0 for any other control.
    std::int32_t toolOfControl(const kit::Control* control) const;
    // The menu's chosen entry text ("" when none).
    static void chosenText(PopupMenu* menu, SimpleString& out);

    Index* index() const { return index_; }
    // The grey back label, 900 by 168 at the pane's origin.
    TextLabel* background() const { return background_; }
    PopupMenu* assignmentTypeMenu() const { return assignmentTypeMenu_; }
    PopupMenu* oldAssignmentMenu() const { return oldAssignmentMenu_; }
    TextEditField* newAssignmentField() const { return newAssignmentField_; }
    PopupMenu* oldTypeMenu() const { return oldTypeMenu_; }
    TextEditField* newTypeField() const { return newTypeField_; }
    PopupMenu* deleteTypeMenu() const { return deleteTypeMenu_; }
    PopupMenu* tagTypeMenu() const { return tagTypeMenu_; }
    PopupMenu* tagAssignmentMenu() const { return tagAssignmentMenu_; }
    // The button of the tool (1 to 13; null for the numbers without one).
    StyledTextLabel* buttonOfTool(std::int32_t tool) const;

private:
    PopupMenu* makeMenu(double x, double y, double width, const char* placeholder);
    StyledTextLabel* makeButton(double x, double y, double width, double height, const char* text, std::int32_t tool);
    static void resetMenu(PopupMenu* menu, const char* placeholder);

    std::int32_t flag_ = 1;
    Index* index_;
    TextLabel* background_ = nullptr;
    PopupMenu* assignmentTypeMenu_ = nullptr;
    PopupMenu* oldAssignmentMenu_ = nullptr;
    TextEditField* newAssignmentField_ = nullptr;
    PopupMenu* oldTypeMenu_ = nullptr;
    TextEditField* newTypeField_ = nullptr;
    PopupMenu* deleteTypeMenu_ = nullptr;
    PopupMenu* tagTypeMenu_ = nullptr;
    PopupMenu* tagAssignmentMenu_ = nullptr;
    StyledTextLabel* buttons_[kButtonCount] = {};
    std::int32_t buttonTools_[kButtonCount] = {};
    std::int32_t buttonsMade_ = 0;
};
