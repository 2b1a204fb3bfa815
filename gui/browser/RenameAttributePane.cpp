/*
 * Lays out the panel of attribute tools and keeps its menus in step with the library index. A menu
 * holds one placeholder until it is pressed; the press reaches menuClicked with code 0, which
 * reads the index afresh and refills that menu. The two assignment menus take their type from the
 * type menu of their own group, so the type has to be chosen first, and opening that type menu
 * again discards the assignment. The buttons run nothing here: toolOfControl turns a control into
 * its tool number, and chosenText reads what a menu shows.
 */
#include "RenameAttributePane.h"

#include "AttributeCatalog.h"
#include "AttributeList.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "TextLabel.h"

#include <cstring>
#include <memory>

namespace {

// The tool numbers of the browser's attribute tools, by button.
enum AttributeToolNumber : std::int32_t {
    // 0 is kept free, as toolOfControl returns it for a control that starts no tool. The numbers 6
    // and 11 have no button here, so buttonOfTool gives null for them.
    kRenameAssignmentTool = 1,
    kAttributeReportTool = 2,
    kRenameTypeTool = 3,
    kRepairFeaturedTool = 4,
    kDeleteTypeTool = 5,
    kRemoveFromSelectedTool = 7,
    kAddToSelectedTool = 8,
    kRemoveFromListedTool = 9,
    kAddToListedTool = 10,
    kRepairOscTypeTool = 12,
    kSoundSourceReportTool = 13,
};

const kit::Color kRenamePaneGrey(127, 127, 127);

// A fresh catalog of every entry of every library index, for one menu's filling.
std::unique_ptr<AttributeCatalog> collectRenameCatalog(Index* index)
{
    auto catalog = std::make_unique<AttributeCatalog>();
    // Without an index the catalog stays empty, and the menus then show their "No ... found"
    // entry.
    if (index)
        catalog->collectFrom(*index);
    return catalog;
}

// Sorts the caller's list in place, then replaces the menu's entries with it.
void fillRenameMenu(PopupMenu* menu, StringList& texts, const char* emptyText)
{
    menu->removeAllEntry();
    texts.sortNoCase();
    // The empty text is an ordinary entry, so the menu has something to select at index 0 even
    // with no texts.
    if (texts.count() == 0)
        menu->addEntry(emptyText);
    for (int i = 0; i < texts.count(); ++i)
        menu->addEntry(texts.textAt(i));
    // The refill moves the choice back to the first entry, whatever was chosen before the menu
    // opened.
    menu->selectIndex(0);
    menu->setDirty();
}

} // namespace

RenameAttributePane::RenameAttributePane(Index* index, double x, double y, GOControlListener* parent)
    : TwoPageImagePane(nullptr, parent, std::int32_t(x), std::int32_t(y), kWidth, kHeight, 0, -1), index_(index)
{
    // It spans the whole pane, so it goes in ahead of the captions, menus and buttons that lie on
    // it.
    background_ = new TextLabel(x, y, kWidth, kHeight, nullptr, 0, -1, 1);
    background_->setBackColor(kRenamePaneGrey);
    background_->setFrameColor(kit::kBlack);
    addControl(background_);
    // The lambda adds the pane's origin itself, while makeMenu and makeButton are handed positions
    // that already include x and y.
    auto caption = [&](double cx, double cy, const char* text) {
        addControl(new FittedTextLabel(x + cx, y + cy, text, kit::kBlack));
    };

    caption(24, 5, "RENAME ATTRIBUTE ASSIGNMENT");
    caption(5, 26, "For Type:");
    assignmentTypeMenu_ = makeMenu(x + 59, y + 26, 160, kTypePlaceholder);
    caption(5, 53, "Original:");
    oldAssignmentMenu_ = makeMenu(x + 59, y + 53, 160, kOldAssignmentPlaceholder);
    caption(5, 80, "New:");
    // The Rect takes edges, not a size: left 59 and right 59 + 150 = 209 from the origin make a
    // field 150 wide and 14 high.
    newAssignmentField_ =
        new TextEditField(kit::Rect(x + 59, y + 80, x + 59 + 150, y + 80 + 14), this, -1, "", nullptr, 0, 1, "");
    addControl(newAssignmentField_);
    makeButton(x + 90, y + 107, 110, 20, "Rename ALL listed", kRenameAssignmentTool);

    caption(404, 116, "FEATURED");
    makeButton(x + 170, y + 135, 150, 20, "Repair Featured Order", kRepairFeaturedTool);
    makeButton(x + 370, y + 135, 150, 20, "Repair Osc Type", kRepairOscTypeTool);

    caption(277, 5, "RENAME ATTRIBUTE TYPE");
    caption(230, 26, "Original:");
    oldTypeMenu_ = makeMenu(x + 277, y + 26, 160, kOldTypePlaceholder);
    caption(230, 53, "New:");
    newTypeField_ =
        new TextEditField(kit::Rect(x + 277, y + 53, x + 277 + 150, y + 53 + 15), this, -1, "", nullptr, 0, 1, "");
    addControl(newTypeField_);
    makeButton(x + 287, y + 80, 110, 20, "Rename ALL listed", kRenameTypeTool);

    caption(473, 5, "DELETE ATTRIBUTE TYPE");
    deleteTypeMenu_ = makeMenu(x + 473, y + 26, 160, kTypePlaceholder);
    makeButton(x + 493, y + 53, 130, 20, "Delete from ALL listed", kDeleteTypeTool);

    caption(593, 116, "REPORT");
    makeButton(x + 553, y + 103, 146, 27, "Generate SS Report", kSoundSourceReportTool);
    makeButton(x + 553, y + 133, 136, 27, "Generate Attr. Report", kAttributeReportTool);

    caption(718, 5, "ADD / REMOVE TAG");
    caption(650, 26, "Type:");
    tagTypeMenu_ = makeMenu(x + 718, y + 26, 150, kTypePlaceholder);
    caption(650, 53, "Assignment:");
    tagAssignmentMenu_ = makeMenu(x + 718, y + 53, 150, kAssignmentPlaceholder);
    makeButton(x + 713, y + 77, 160, 20, "Remove from selected obj <--", kRemoveFromSelectedTool);
    makeButton(x + 713, y + 100, 160, 20, "Add to selected obj -->", kAddToSelectedTool);
    makeButton(x + 713, y + 123, 160, 20, "Remove tag from ALL listed", kRemoveFromListedTool);
    // The last row ends at 146 + 20 = 166, just inside kHeight (168); another row below it would
    // need a taller pane.
    makeButton(x + 713, y + 146, 160, 20, "Add tag to ALL listed", kAddToListedTool);
}

// The controls live in the content page, which deletes them with the pane.
RenameAttributePane::~RenameAttributePane() = default;

PopupMenu* RenameAttributePane::makeMenu(double x, double y, double width, const char* placeholder)
{
    auto* menu = new PopupMenu(x, y, this, -1, false, false, 0, width);
    menu->setOwnerData(this);
    // The placeholder goes in before the menu is added, so it has an entry and a selection from
    // the start.
    resetMenu(menu, placeholder);
    addControl(menu);
    return menu;
}

StyledTextLabel* RenameAttributePane::makeButton(double x, double y, double width, double height, const char* text,
                                                 std::int32_t tool)
{
    auto* button = new StyledTextLabel(x, y, width, height, this, 3, -1, false, true, false, kit::kBlack,
                                       kit::kWhite, kit::kWhite, kit::kWhite, kit::kWhite, kit::kNoColor, false, 1);
    button->setDefaultColors();
    button->setText(text);
    addControl(button);
    // A button beyond kButtonCount would still be added to the pane but not recorded, and
    // toolOfControl would give 0 for it. Raise the constant together with the number of makeButton
    // calls.
    if (buttonsMade_ < kButtonCount) {
        buttons_[buttonsMade_] = button;
        buttonTools_[buttonsMade_] = tool;
        ++buttonsMade_;
    }
    return button;
}

void RenameAttributePane::resetMenu(PopupMenu* menu, const char* placeholder)
{
    menu->removeAllEntry();
    menu->addEntry(placeholder);
    menu->selectIndex(0);
    menu->setDirty();
}

std::int32_t RenameAttributePane::toolOfControl(const kit::Control* control) const
{
    for (int i = 0; i < buttonsMade_; ++i)
        if (control && buttons_[i] == control)
            return buttonTools_[i];
    return 0;
}

StyledTextLabel* RenameAttributePane::buttonOfTool(std::int32_t tool) const
{
    // Stops at the buttons made, so the zeros in unused slots never match a tool of 0.
    for (int i = 0; i < buttonsMade_; ++i)
        if (buttonTools_[i] == tool)
            return buttons_[i];
    return nullptr;
}

void RenameAttributePane::chosenText(PopupMenu* menu, SimpleString& out)
{
    // Cleared first, so a null menu gives "". A menu nobody has used yet gives its placeholder's
    // text, since that is its selected entry.
    out.assign("");
    if (menu)
        menu->getSelectedText(out);
}

void RenameAttributePane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&)
{
    // Only phase 0 refills; doing so in a later phase as well would throw away the selection.
    if (phase == 0)
        menuClicked(menu, 0);
}

void RenameAttributePane::menuClicked(PopupMenu* menu, std::int32_t code)
{
    // Any other code leaves the entries and the choice as they are.
    if (code != 0 || !menu)
        return;
    SimpleString type("", SimpleString::zeroed);
    if (menu == tagTypeMenu_) {
        fillTypeMenu(tagTypeMenu_);
        // A value of another type must not stay chosen.
        resetMenu(tagAssignmentMenu_, kAssignmentPlaceholder);
    } else if (menu == assignmentTypeMenu_) {
        fillTypeMenu(assignmentTypeMenu_);
        resetMenu(oldAssignmentMenu_, kReopenedAssignmentPlaceholder);
    } else if (menu == oldTypeMenu_ || menu == deleteTypeMenu_) {
        fillTypeMenu(menu);
    } else if (menu == oldAssignmentMenu_) {
        // The type is read at the moment the menu opens. While the type menu still shows its
        // placeholder, that text is looked up like any type name and normally finds no values.
        chosenText(assignmentTypeMenu_, type);
        fillAssignmentMenu(type.text(), oldAssignmentMenu_);
    } else if (menu == tagAssignmentMenu_) {
        chosenText(tagTypeMenu_, type);
        fillAssignmentMenu(type.text(), tagAssignmentMenu_);
    }
}

void RenameAttributePane::fillTypeMenu(PopupMenu* menu)
{
    if (!menu)
        return;
    // The catalog is built anew at each opening, so tags changed since the last one show up, at
    // the cost of a walk through every library.
    std::unique_ptr<AttributeCatalog> catalog = collectRenameCatalog(index_);
    StringList names;
    StringList offered;
    for (int i = 0; i < catalog->entryCount(); ++i) {
        LibraryItemRef* item = catalog->entryAt(i);
        if (!item)
            break;
        item->attributes.collectNames(&names);
    }
    // Many items share a type name; it is reduced to one before the location test and the menu.
    names.removeDuplicates(0);
    for (int i = 0; i < names.count(); ++i) {
        // Where an item lies is not a tag a designer renames.
        if (!AttributeList::isLocationAttribute(names.textAt(i)))
            offered.addCString(names.textAt(i));
    }
    // No names at all, or only location attributes: nothing to offer.
    fillRenameMenu(menu, offered, kNoTypes);
}

void RenameAttributePane::fillAssignmentMenu(const char* type, PopupMenu* menu)
{
    if (!menu)
        return;
    std::unique_ptr<AttributeCatalog> catalog = collectRenameCatalog(index_);
    StringList values;
    // A null or empty type skips the walk, which leaves the list empty and the menu with
    // kNoAssignments. A null entry ends the walk early.
    for (int i = 0; i < catalog->entryCount() && type && *type; ++i) {
        LibraryItemRef* item = catalog->entryAt(i);
        if (!item)
            break;
        item->attributes.collectValuesOf(type, &values);
    }
    values.removeDuplicates(0);
    fillRenameMenu(menu, values, kNoAssignments);
}
