#pragma once
// An option menu: a display showing the current entry's title that opens its list on a
// mouse down with the left or right button or control, and takes the responder's
// choice: the chosen entry position is written through setValue, then the listener
// hears of it. Entries carry a title, an optional submenu and icon, and flags.
#include "ParamDisplay.h"

#include <string>
#include <vector>

namespace kit {

class OptionMenu;

class MenuItem : public RefCounted {
public:
    enum Flags : std::int32_t { kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };
    explicit MenuItem(const std::string& title, std::int32_t flags = 0, OptionMenu* submenu = nullptr,
                      Bitmap* icon = nullptr);
    ~MenuItem() override;

    const std::string& getTitle() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    std::int32_t getFlags() const { return flags_; }
    void setFlags(std::int32_t flags) { flags_ = flags; }
    bool isEnabled() const { return !(flags_ & kDisabled); }
    void setEnabled(bool on) { flags_ = on ? flags_ & ~kDisabled : flags_ | kDisabled; }
    bool isTitle() const { return flags_ & kTitle; }
    void setIsTitle(bool on) { flags_ = on ? flags_ | kTitle : flags_ & ~kTitle; }
    bool isChecked() const { return flags_ & kChecked; }
    void setChecked(bool on) { flags_ = on ? flags_ | kChecked : flags_ & ~kChecked; }
    bool isSeparator() const { return flags_ & kSeparator; }
    void setIsSeparator(bool on) { flags_ = on ? flags_ | kSeparator : flags_ & ~kSeparator; }
    // The item keeps a reference to its submenu and its icon.
    void setSubmenu(OptionMenu* submenu);
    OptionMenu* getSubmenu() const { return submenu_; }
    void setIcon(Bitmap* icon);
    Bitmap* getIcon() const { return icon_; }
    // An entry a user can choose: enabled, not a title, not a separator.
    bool isChoosable() const { return isEnabled() && !isTitle() && !isSeparator(); }

private:
    std::string title_;
    std::int32_t flags_;
    OptionMenu* submenu_ = nullptr;
    Bitmap* icon_ = nullptr;
};

class OptionMenu : public ParamDisplay {
public:
    // `style`: kPopupStyle, kCheckStyle (a check mark on the current entry), kNoTextStyle
    // (no text drawn), kHorizontal (entries side by side when shown on screen).
    OptionMenu(const Rect& size, ControlListener* listener, std::int32_t tag, Bitmap* background = nullptr,
               Bitmap* backgroundPressed = nullptr, std::int32_t style = 0);
    ~OptionMenu() override;
    const char* getTypeName() const override { return "OptionMenu"; }
    bool isTypeOf(const char* typeName) const override;
    void describe(std::string& out) const override;

    // Inserts at the entry position (-1, or past the end, appends); the menu takes a
    // reference. Answers the item.
    virtual MenuItem* addEntry(MenuItem* item, std::int32_t position = -1);
    // A new item of that title; "-" makes a separator.
    virtual MenuItem* addEntry(const char* title, std::int32_t position = -1, std::int32_t flags = 0);
    MenuItem* addEntry(OptionMenu* submenu, const char* title);
    virtual bool removeEntry(std::int32_t position);
    virtual bool removeAllEntry();
    MenuItem* getEntry(std::int32_t position) const;
    std::int32_t getNbEntries() const { return std::int32_t(items_.size()); }

    // The current entry. Counting separators, the index is an entry position; without,
    // it counts only the entries that are not separators. False when there is none.
    virtual bool setCurrent(std::int32_t index, bool countSeparator = true);
    std::int32_t getCurrent(bool countSeparator = true) const;
    MenuItem* getCurrentEntry() const;
    bool checkEntry(std::int32_t position, bool checked);
    // Checks that entry and unchecks every other; false when there is no such entry.
    virtual bool checkEntryAlone(std::int32_t position);
    bool isCheckEntry(std::int32_t position) const;

    // The value is the current entry position; setting it moves the current entry.
    void setValue(float value) override;

    std::string displayText() const override;
    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override;
    // Sends the focus loss to the parents, nearest first, until one takes it.
    void looseFocus() override;

    // Asks the responder for an entry; answers the position (or kModalCancel, or
    // kModalPending). Off the main thread: kModalCancel at once.
    std::int32_t popup();
    // The user's choice of an entry position: setValue, the listener once, the focus
    // loss. Cancel (or an entry that cannot be chosen) changes nothing.
    void takeChoice(std::int32_t position);
    // The buttons of the last mouse down.
    std::int32_t getLastButtons() const { return lastButtons_; }
    // The menu whose entry was chosen last (this one or a submenu) and that entry.
    OptionMenu* getLastItemMenu(std::int32_t& position) const;

protected:
    std::vector<MenuItem*> items_;
    std::int32_t current_ = -1;
    std::int32_t lastButtons_ = 0;
    Bitmap* backgroundPressed_ = nullptr;
    OptionMenu* lastMenu_ = nullptr;
    std::int32_t lastResult_ = -1;
};

} // namespace kit
