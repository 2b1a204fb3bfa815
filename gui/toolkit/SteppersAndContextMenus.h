#pragma once
// The previous/next arrows beside a menu, the menus that carry them, and the right-click
// menus of views.
//
// A stepper tells its listener which arrow was used by passing a marker object as the
// changed control: the upper marker means one step back, the lower marker one step
// forward; the wheel markers report a wheel turned over an up/down switch. Markers are
// invisible labels that are never put into a container; only their identity matters.
//
// A context menu lists its own entries (texts, "-M" entries that open submenus) and,
// while the frame shows it, the entries it appended from the common menu. Its choices
// go to a handler as controlContextMenu with the index among the own entries, or to
// the appended menu's handler with the index among the appended ones.
#include "GOControlListener.h"
#include "PopupMenu.h"

#include <cstdint>
#include <vector>

class ContextMenu;
class PushButton;
class StringList;
class WhiteTextLabel;

namespace kit {
class Bitmap;
class Container;
class Switch;
}

// Puts a view into a container the way the container's owner expects it: panes take
// ownership (and index controls by their tag), plain containers just hold it.
void addViewToContainer(kit::Container* container, kit::View* view, bool isControl);
// Takes the view out of the container without releasing it.
void removeViewFromContainer(kit::Container* container, kit::View* view);

class StepperControl {
public:
    // Adds the visible controls to the container, which then holds them.
    virtual void addTo(kit::Container* container) = 0;
    // Takes the controls out of the container and deletes the stepper with its
    // controls and markers.
    virtual void removeFrom(kit::Container* container) = 0;
    virtual kit::Control* upperMarker() = 0;
    virtual kit::Control* lowerMarker() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual ~StepperControl();

    kit::Control* wheelUpMarker() const;
    kit::Control* wheelDownMarker() const;
    // The controls that show on screen (the switch, or both buttons).
    virtual int controlCount() const = 0;
    virtual kit::Control* controlAt(int index) const = 0;
    // True for one of the four markers.
    bool isMarker(const kit::Control* control);

protected:
    StepperControl();
    // An invisible, mouse-disabled label off screen.
    static WhiteTextLabel* makeMarker();

    WhiteTextLabel* wheelUp_;
    WhiteTextLabel* wheelDown_;
};

// Two push buttons stacked, each reporting once per click.
class StepperButtons : public StepperControl {
public:
    static constexpr std::int32_t kDefaultUpperBitmap = 5012;
    static constexpr std::int32_t kDefaultLowerBitmap = 5011;

    // Kind 0, or kind -1 without any bitmap, takes the default bitmaps. The upper
    // button sits at (x, y), the lower one half the upper bitmap's height lower.
    StepperButtons(double x, double y, kit::ControlListener* listener, std::int32_t kind, kit::Bitmap* upper,
                   kit::Bitmap* lower, bool silent);
    ~StepperButtons() override;

    void addTo(kit::Container* container) override;
    void removeFrom(kit::Container* container) override;
    kit::Control* upperMarker() override;
    kit::Control* lowerMarker() override;
    void setVisible(bool visible) override;
    int controlCount() const override { return 2; }
    kit::Control* controlAt(int index) const override;

    PushButton* upperButton() const { return upper_; }
    PushButton* lowerButton() const { return lower_; }

private:
    PushButton* lower_;
    PushButton* upper_;
};

// One switch of three pictures: at rest, upper half pressed, lower half pressed.
class UpDownSwitch : public StepperControl {
public:
    // The switch at (x, y), as wide as the bitmap and a third of its height high.
    UpDownSwitch(double x, double y, kit::ControlListener* listener, kit::Bitmap* bitmap);
    ~UpDownSwitch() override;

    void addTo(kit::Container* container) override;
    void removeFrom(kit::Container* container) override;
    kit::Control* upperMarker() override;
    kit::Control* lowerMarker() override;
    void setVisible(bool visible) override;
    int controlCount() const override { return 1; }
    kit::Control* controlAt(int index) const override;

    kit::Switch* switchControl() const;
    // True when the upper half was pressed last.
    bool upperPressedLast() const { return upperPressed_; }

private:
    class SwitchControl;
    friend class SwitchControl;

    SwitchControl* switch_;
    WhiteTextLabel* lower_;
    WhiteTextLabel* upper_;
    bool upperPressed_ = false;
};

// A popup menu with a stepper beside it. The menu listens to itself and to its
// stepper and tells the pane's listener of every change with the menu as the control.
class SteppedPopupMenu : public PopupMenu, public GOControlListener {
public:
    // Stepper kinds: 0 the default buttons, 1 the up/down switch 8203, 2 the switch 6096,
    // -2 the given switch bitmap, -1 the given button bitmaps (none without an upper one).
    SteppedPopupMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
                     std::int32_t spare, std::int32_t wheelDirection, std::int32_t stepperKind, kit::Bitmap* upper,
                     kit::Bitmap* lower, kit::Bitmap* switchBitmap);
    // A stepper still there (the menu went with its pane) is deleted, its controls
    // silenced; the container keeps what it holds of them.
    ~SteppedPopupMenu() override;
    const char* getTypeName() const override { return "SteppedPopupMenu"; }

    void setVisible(bool visible) override;
    // A marker steps the menu (forward for the lower arrow and the wheel turned down,
    // swapped by a negative wheelDirection); every report reaches the listener.
    virtual void onStepperChange(kit::DrawContext* context, kit::Control* control);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    // Adds the menu, then its stepper.
    virtual void addToContainer(kit::Container* container);
    // Removes and deletes the stepper, takes the menu out and deletes it.
    virtual void removeFromContainer(kit::Container* container);
    void addTo(kit::Container* container) { addToContainer(container); }
    void removeFrom(kit::Container* container) { removeFromContainer(container); }

    StepperControl* getStepper() const { return stepper; }
    GOControlListener* getPaneListener() const { return listener; }

protected:
    GOControlListener* listener;
    StepperControl* stepper = nullptr;
};

// The note values of tempo-synchronised times: straight, triplet and dotted values from
// 1/1 to 1/64, 21 choices between two separators.
class TempoSyncMenu : public SteppedPopupMenu {
public:
    static constexpr std::int32_t kUpperBitmap = 50147;
    static constexpr std::int32_t kLowerBitmap = 50148;

    TempoSyncMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width);
    const char* getTypeName() const override { return "TempoSyncMenu"; }
    std::int32_t getChoiceCount(char* text) override;
};

// Told when a context menu shown on screen gets its choice (or its cancel) after the
// right click that opened it has returned.
class ContextMenuShowing {
public:
    virtual ~ContextMenuShowing() = default;
    virtual void finishShowing(ContextMenu* menu) = 0;
};

class ContextMenu : public PopupMenu, public GOControlListener {
public:
    // Off screen at (2000, 2000), 180 wide. A text starting with "-M" is an entry titled
    // with the rest that opens the next of the submenus (taken in order); any other text
    // is added with its markers. Every text but "-" is an own entry.
    ContextMenu(GOControlListener* handler, const StringList& texts,
                const std::vector<kit::OptionMenu*>& submenus = {});
    ~ContextMenu() override;
    const char* getTypeName() const override { return "ContextMenu"; }

    // Appends the other menu's entries behind a separator (when this menu has entries);
    // their choices go to the other menu's handler. Entries appended before are removed
    // first, so a menu never carries two appended menus.
    void appendItemsOf(ContextMenu* other);
    // Removes the appended entries with their separator.
    void removeAppendedItems();
    // Removes the own entries.
    void removeOwnItems();
    // As on every popup menu; an appended text counts as an own entry.
    void selectOrAppend(const SimpleString& text) override;

    // A choice of the menu or a report of one of its submenus.
    virtual void onChoice(kit::DrawContext* context, kit::Control* control);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    void looseFocus() override;
    // True from the mouse down that opens the menu until its choice or cancel arrives.
    bool isAwaitingChoice() const { return awaitingChoice_; }
    // The object to tell when a choice arrives after the mouse down returned.
    void finishLater(ContextMenuShowing* showing) { finishLater_ = showing; }

    kit::View* targetView = nullptr;
    kit::Point clickPosition;
    GOControlListener* handler;
    GOControlListener* appendedHandler = nullptr;
    std::int32_t appendedCount = 0;
    std::int32_t ownCount = 0;
    PopupMenuOwner* prepareOwner = nullptr;

private:
    bool awaitingChoice_ = false;
    ContextMenuShowing* finishLater_ = nullptr;
};

// The view's context menu; the view does not own it.
void setContextMenu(ContextMenu* menu, kit::View* view);
