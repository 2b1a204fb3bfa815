#pragma once
// A popup menu with submenus that treats its whole tree as one list: its value is a flat
// index numbering the entries of the menu and of all its submenus in display order (an
// entry with a submenu takes no number; the submenu's entries are numbered in its place).
// The menu listens to its submenus and reports every choice to its owner as the root menu
// with the chosen flat index in its value; check marks follow the path to the choice.
#include "GOControlListener.h"
#include "PopupMenu.h"

#include <cstdint>

class SimpleString;

class NestedPopupMenu : public PopupMenu, public GOControlListener {
public:
    static constexpr std::int32_t kMaxSubmenus = 64;
    // The index of "no entry" that resetToPrompt selects, and its label.
    static const char* const kPromptLabel;

    // A menu 50 wider than the plain menu (160 by 15 by default), its own listener, popup
    // and check style; `owner` hears the choices.
    NestedPopupMenu(double x, double y, GOControlListener* owner, std::int32_t tag, std::int32_t extraStyle = 0);
    ~NestedPopupMenu() override;
    const char* getTypeName() const override { return "NestedPopupMenu"; }

    // A new submenu behind an entry with the title; the entry owns it. With 64 submenus
    // nothing is made and the menu itself is returned.
    NestedPopupMenu* addSubMenu(const char* title);
    // Takes the submenu's entry out and destroys the submenu.
    void removeSubMenu(NestedPopupMenu* submenu);
    bool removeAllEntry() override;
    bool removeEntry(std::int32_t position) override;

    // ---- flat numbering ----
    std::int32_t countEntries() override;
    std::int32_t flatCount() const;
    // The flat index of an own entry position.
    std::int32_t flatIndexOf(std::int32_t position) const;
    // The own entry position whose flat range holds the index, or -1.
    std::int32_t positionOfFlat(std::int32_t flatIndex) const;

    // ---- value and selection ----
    // 1 or more: a raw flat index; below: a step value. Shows the selection.
    void setValue(float value) override;
    float getValue() const override;
    float getStoredValue() const { return value_; }
    std::int32_t getSelectedIndex() const override;
    void selectIndex(std::int32_t flatIndex, bool notify = false) override;
    virtual void applyValue(float value);
    bool getEntryText(std::int32_t flatIndex, SimpleString& out, bool positions) override;
    bool getEntryTitle(std::int32_t flatIndex, SimpleString& out) override;
    void getSelectedText(SimpleString& out) override;
    bool selectByText(const SimpleString& text, bool append) override;
    // The first leaf entry in flat order titled exactly `text`.
    virtual bool selectByName(const char* text);
    void step(std::int32_t direction) override;
    virtual bool selectNext();
    virtual bool selectPrevious();
    // No entry, no check marks, the prompt "Choose preset".
    virtual void resetToPrompt();
    virtual void clearSelection(const char* label);
    virtual void showSelection(std::int32_t flatIndex);
    // Selects the entry of a flat index in the menu that holds it; `submenuOut` receives
    // the number of the submenu it went into (-1 when it stayed in this menu).
    virtual void selectFlat(std::int32_t flatIndex, std::int32_t& submenuOut, std::int32_t localIndex);
    virtual std::int32_t countSeparators();
    // Check marks set through these are known to clearSelection, which then visits only
    // the menus that hold marks.
    bool checkEntryAlone(std::int32_t position) override;
    bool checkEntry(std::int32_t position, bool checked);
    // Reports 9999888 (named choices) with the current title copied into the text
    // (which must hold 256 bytes).
    std::int32_t getChoiceCount(char* text) override;

    // ---- copying ----
    virtual void appendEntriesFrom(kit::OptionMenu* other);
    virtual void copyFrom(NestedPopupMenu* other);
    using PopupMenu::copyFrom;

    // A choice made in this menu or in one of its submenus.
    virtual void onChoice(kit::DrawContext* context, kit::Control* control);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

    bool isSubmenu() const { return isSubmenu_ != 0; }
    std::int32_t getSubmenuCount() const { return submenuCount_; }
    NestedPopupMenu* getSubmenu(std::int32_t i) const
    {
        return i >= 0 && i < submenuCount_ ? submenus_[i] : nullptr;
    }
    // The flat index (in this menu's numbering) where submenu i's entries begin.
    std::int32_t getSubmenuStart(std::int32_t i) const
    {
        return i >= 0 && i < submenuCount_ ? flatIndexOf(positions_[i]) : -1;
    }
    NestedPopupMenu* getParentMenu() const { return parentMenu_; }
    GOControlListener* getOwner() const { return choiceOwner_; }
    void setOwner(GOControlListener* owner) { choiceOwner_ = owner; }
    std::int32_t autoShowSelection = 1;

protected:
    void shownText(SimpleString& out) override;
    // The nested submenu behind an own entry, or null.
    NestedPopupMenu* submenuAt(std::int32_t position) const;
    // The root of the tree this menu belongs to, and where this menu's entries begin in
    // the root's numbering.
    NestedPopupMenu* rootMenu();
    std::int32_t rootOffset() const;
    // The entry position of a submenu of the table, or -1.
    std::int32_t positionOfSubmenu(const kit::Control* submenu) const;
    // The root's part of a choice: value, current entry, check marks, the owner.
    virtual void takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex);
    // The flat index of the first leaf titled `text`, or -1.
    std::int32_t findLeaf(const char* text) const;

    std::int32_t submenuCount_ = 0;
    NestedPopupMenu* submenus_[kMaxSubmenus] = {};
    std::int32_t isSubmenu_ = 0;
    // The entry position of each submenu; flat indexes are computed from the live tree, so
    // entries added to a submenu later still number right.
    std::int32_t positions_[kMaxSubmenus] = {};
    NestedPopupMenu* parentMenu_ = nullptr;
    GOControlListener* choiceOwner_;
    // Set when an entry of this menu may carry a check mark.
    bool marked_ = false;
};

// A nested menu filled from an XML text: in the first child element of the root, the
// attributes "a0", "a1", ... are the entries (up to the first missing number) and child
// elements are submenus titled by their attribute "name", filled the same way.
class XmlMenu : public NestedPopupMenu {
public:
    XmlMenu(double x, double y, GOControlListener* owner);
    XmlMenu(double x, double y, GOControlListener* owner, const SimpleString* xml);
    const char* getTypeName() const override { return "XmlMenu"; }
    // Adds the entries after those the menu has; a text that does not parse prints "Err"
    // and adds nothing. Null does nothing. False when the text did not parse. The text
    // goes through the parser's depth guard.
    bool loadFromText(const SimpleString* xml);
    virtual void addEntryTo(kit::OptionMenu* menu, const SimpleString& text);
};
