#pragma once
// The editor's popup menu on the kit's option menu: entry texts with markers (a title,
// a greyed entry, an icon), a value that stands for a parameter (choice i is stored as
// indexToParameterValue(i); values of 0.99999 and more are entry positions written by a
// choice), wheel stepping, a fixed label, middle-cut texts, an owner told of every mouse
// down, the standard looks, and the choice count the MIDI learn asks for.
//
// Terms: an entry position counts every entry; a choice index counts the entries that are
// not separators (titles and greyed entries count).
#include "OptionMenu.h"

#include <cstdint>

class IntArray;
class PopupMenu;
class SimpleString;
class StringList;

// Told of every mouse down on a menu: phase 0 before the popup opens (entries may still
// change), phase 1 after it closed.
class PopupMenuOwner {
public:
    virtual ~PopupMenuOwner() = default;
    virtual void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) = 0;
};

class PopupMenu : public kit::OptionMenu {
public:
    // Icons of the entry markers "-B", "-I" and "-C".
    enum : std::int32_t { kIconB = 2100, kIconI = 2101, kIconC = 2102 };

    // A menu at x, y: `width` wide when above 0, else 62 (narrow) or 110; 12 high when
    // small, else 15; the fallback bitmap as background; style extraStyle | popup.
    PopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, bool small = false,
              bool narrow = false, std::int32_t extraStyle = 0, double width = 0);
    // A menu exactly as large as the bitmap, with it as background, popup and check style.
    PopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, kit::Bitmap* bitmap);
    ~PopupMenu() override;
    const char* getTypeName() const override { return "PopupMenu"; }
    bool isTypeOf(const char* typeName) const override;

    // ---- entries ----
    // Parses the markers of the text (see the class comment) and inserts the entry.
    kit::MenuItem* addEntry(const char* text, std::int32_t position = -1, std::int32_t flags = 0) override;
    kit::MenuItem* addEntry(kit::MenuItem* item, std::int32_t position = -1) override;
    using kit::OptionMenu::addEntry;
    // Re-parses an existing entry; a text without "-G" enables it again.
    virtual bool setEntry(std::int32_t position, const char* text);
    virtual bool addEntryText(const SimpleString& text);
    // With parse: setEntry at that entry position; without: the title of the entry with
    // that choice index becomes the text as it is.
    virtual bool setEntryText(std::int32_t index, const SimpleString& text, bool parse);
    // The title at an entry position (positions) or choice index, without a marker.
    virtual bool getEntryText(std::int32_t index, SimpleString& out, bool positions);
    virtual bool getEntryTitle(std::int32_t position, SimpleString& out);
    virtual void getSelectedText(SimpleString& out);
    virtual void collectSelectedTexts(StringList& out);
    virtual std::int32_t countEntries();
    // An entry titled exactly `text` among the own entries or one level down in submenus.
    bool findEntryByTitle(const char* text, SimpleString& outTitle, kit::OptionMenu** outMenu);
    void setEntryGreyed(std::int32_t position, const char* marker, bool greyed);
    void enableEntry(std::int32_t position, const char* marker);
    // -24 to +10 dB: " %+d db", " %d db" for 0; choice i stands for i - 24 dB.
    static void addDecibelEntries(PopupMenu* menu);

    // ---- selection and value ----
    void setValue(float value) override;
    float getValue() const override;
    virtual std::int32_t getSelectedIndex() const;
    // The entry with that choice index becomes current; the value is set even when there
    // is none. No listener is told.
    virtual void selectIndex(std::int32_t index, bool notify = false);
    // 1 the next choice, 0 the previous one; no wrapping.
    virtual void step(std::int32_t direction);
    // The first entry titled `text` ignoring case; with append a missing text is added.
    virtual bool selectByText(const SimpleString& text, bool append);
    virtual void selectOrAppend(const SimpleString& text);
    // As selectByText; an entry of a submenu is added as an entry of its own, so that
    // the menu shows it as its choice. False when neither holds the text.
    bool selectIncludingSubmenus(const SimpleString& text);
    virtual void copyFrom(PopupMenu* other);
    std::int32_t getChoiceCount(char* text) override;

    // ---- looks, place and owner ----
    static void applyStandardLook(PopupMenu* menu, const kit::Color& fontColor, bool resize);
    static void applyPlainLook(PopupMenu* menu);
    virtual void moveBy(double dx, double dy);
    void setFixedLabel(const char* text);
    const char* getFixedLabel() const;
    void setOwnerData(PopupMenuOwner* owner) { owner_ = owner; }
    PopupMenuOwner* getOwnerData() const { return owner_; }
    std::int64_t getLastMouseButtons() const { return lastMouseButtons_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;

    // 0: the background shows the part of a larger picture under the menu; 1: the
    // bitmap from its own corner.
    std::int32_t ownOriginBackground = 0;
    std::int32_t wheelEnabled = 1;
    // Above 0 reverses the wheel; its sign and size are the step of selectors.
    std::int32_t wheelDirection = 1;
    std::int32_t reportsChoiceCount = 1;
    // Draws an outline in the frame colour over whatever the menu's background is: a
    // menu that shows no text until a choice names it still reads as a menu.
    bool outlined = false;

protected:
    // The text the menu shows for its current selection.
    virtual void shownText(SimpleString& out);
    // Shortens the text in its middle to the menu's width, then draws as the kit does.
    void drawText(kit::DrawContext* context, const char* text, kit::Bitmap* background) override;
    // Copies the entries of `from` into `to`: submenus as new option menus.
    static void copyEntries(kit::OptionMenu* from, kit::OptionMenu* to);
    // The choice index of an entry position (-1 for none).
    std::int32_t choiceIndexOf(std::int32_t position) const;
    // The entry position of a choice index (-1 for none).
    std::int32_t positionOfChoice(std::int32_t index) const;

    std::int32_t fixedLabelOn_ = 0;
    char fixedLabel_[256] = {};
    PopupMenuOwner* owner_ = nullptr;
    std::int64_t lastMouseButtons_ = 0;
};

// Sets a display's width and height (negative keeps that side) and its mouse area; a
// height of 31 or more switches it to the bold 12-point font.
void resizeControl(kit::ParamDisplay* display, double width, double height);

// A menu whose entries carry integer codes: the value is indexToParameterValue(code).
class CodedPopupMenu : public PopupMenu {
public:
    CodedPopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, bool small = false,
                   bool narrow = false, std::int32_t extraStyle = 0);
    ~CodedPopupMenu() override;
    const char* getTypeName() const override { return "CodedPopupMenu"; }

    // Appends (the position is ignored) with the entry position as code.
    kit::MenuItem* addEntry(const char* text, std::int32_t position = -1, std::int32_t flags = 0) override;
    using PopupMenu::addEntry;
    bool addEntryWithCode(const char* text, std::int32_t code);
    // At most 31 characters: shown when no entry carries the current code.
    void setDefaultText(const char* text);
    // The title of the first entry with the code, else the default text.
    void textForCode(std::int32_t code, SimpleString& out) const;
    // The first entry with the code gets the only check mark; false when none has it.
    bool checkCodeAlone(std::int32_t code);

    void setValue(float value) override;
    // The current code (the first entry's code while the value is 0).
    std::int32_t getSelectedIndex() const override;
    // Selects by code; the value is the code's in any case.
    void selectIndex(std::int32_t code, bool notify = false) override;
    void getSelectedText(SimpleString& out) override;
    bool getEntryTitle(std::int32_t code, SimpleString& out) override;
    std::int32_t codeAt(std::int32_t position) const;

protected:
    void shownText(SimpleString& out) override;
    std::int32_t positionOfCode(std::int32_t code) const;
    kit::MenuItem* appendWithCode(const char* text, std::int32_t code, std::int32_t flags);

    IntArray* codes_;
    char defaultText_[32] = {};
};

// Opens its popup at the click instead of under the menu.
class ClickPositionedPopupMenu : public PopupMenu {
public:
    ClickPositionedPopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag);
    const char* getTypeName() const override { return "ClickPositionedPopupMenu"; }
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t getClickX() const { return clickX_; }
    std::int32_t getClickY() const { return clickY_; }

private:
    std::int32_t clickX_ = 0;
    std::int32_t clickY_ = 0;
    kit::Rect savedRect_;
};
