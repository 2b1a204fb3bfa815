/*
 * Keeps a menu's list of entries and turns a mouse down into a chosen entry. The press goes
 * through popup() to the process-wide responder, and the answer comes back to takeChoice(), either
 * within the press or later from a click on the list shown on screen. takeChoice() records the
 * result, sets the value and tells the listener, or descends into a submenu. The current entry is
 * a position in items_ that counts separators, with -1 for none; value, check mark and displayed
 * text follow from it.
 */
#include "OptionMenu.h"

#include "Bitmap.h"
#include "MenuClosing.h"
#include "ModalResponder.h"
#include "PlatformStandIn.h"

#include <cstdio>
#include <cstring>

namespace kit {

MenuItem::MenuItem(const std::string& title, std::int32_t flags, OptionMenu* submenu, Bitmap* icon)
    : title_(title), flags_(flags)
{
    setSubmenu(submenu);
    setIcon(icon);
}

MenuItem::~MenuItem()
{
    setSubmenu(nullptr);
    setIcon(nullptr);
}

void MenuItem::setSubmenu(OptionMenu* submenu)
{
    replaceRemembered(submenu_, submenu);
}

void MenuItem::setIcon(Bitmap* icon)
{
    replaceRemembered(icon_, icon);
}

OptionMenu::OptionMenu(const Rect& size, ControlListener* listener, std::int32_t tag, Bitmap* background,
                       Bitmap* backgroundPressed, std::int32_t style)
    : ParamDisplay(size, background, style)
{
    listener_ = listener;
    tag_ = tag;
    viewKind = tag < 0 ? 2 : 0;
    replaceRemembered(backgroundPressed_, backgroundPressed);
}

OptionMenu::~OptionMenu()
{
    // The closing bookkeeping holds plain pointers to menus, so this menu must be struck out there
    // before it is gone; otherwise a list closing later would refer to a dead menu.
    forgetMenuClosing(*this);
    for (MenuItem* item : items_)
        item->forget();
    if (backgroundPressed_)
        backgroundPressed_->forget();
}

bool OptionMenu::isTypeOf(const char* typeName) const
{
    return (typeName && std::strcmp(typeName, "OptionMenu") == 0) || ParamDisplay::isTypeOf(typeName);
}

void OptionMenu::describe(std::string& out) const
{
    ParamDisplay::describe(out);
    // The longest text is 40 characters (two labels of 9, two numbers of up to 11), so 64 is
    // enough.
    char extra[64];
    std::snprintf(extra, sizeof extra, " entries=%d current=%d", int(items_.size()), int(current_));
    out += extra;
}

MenuItem* OptionMenu::addEntry(MenuItem* item, std::int32_t position)
{
    if (!item)
        return nullptr;
    // The menu takes a reference of its own; the caller keeps its own and must release it
    // separately.
    item->remember();
    if (position < 0 || position >= std::int32_t(items_.size()))
        items_.push_back(item);
    else
        items_.insert(items_.begin() + position, item);
    setDirty();
    return item;
}

MenuItem* OptionMenu::addEntry(const char* title, std::int32_t position, std::int32_t flags)
{
    const std::string text = title ? title : "";
    if (text == "-")
        flags |= MenuItem::kSeparator;
    auto* item = new MenuItem(text, flags);
    addEntry(item, position);
    item->forget();  // the menu's reference is the only one
    return item;
}

MenuItem* OptionMenu::addEntry(OptionMenu* submenu, const char* title)
{
    auto* item = new MenuItem(title ? title : "", 0, submenu);
    addEntry(item, -1);
    item->forget();
    return item;
}

bool OptionMenu::removeEntry(std::int32_t position)
{
    if (position < 0 || position >= std::int32_t(items_.size()))
        return false;
    items_[std::size_t(position)]->forget();
    items_.erase(items_.begin() + position);
    // The current entry stays the same item: with 3 current, removing 1 makes it 2. Removing the
    // current entry itself leaves none.
    if (current_ == position)
        current_ = -1;
    else if (current_ > position)
        --current_;
    setDirty();
    return true;
}

bool OptionMenu::removeAllEntry()
{
    for (MenuItem* item : items_)
        item->forget();
    items_.clear();
    current_ = -1;
    setDirty();
    return true;
}

MenuItem* OptionMenu::getEntry(std::int32_t position) const
{
    // Callers lean on this null: both "no current entry" and kModalCancel are -1 and end up here.
    if (position < 0 || position >= std::int32_t(items_.size()))
        return nullptr;
    return items_[std::size_t(position)];
}

bool OptionMenu::setCurrent(std::int32_t index, bool countSeparator)
{
    std::int32_t position = index;
    // Here index counts only real entries: in A, separator, B, index 1 gives position 2. Too large
    // an index leaves -1 and is refused below.
    if (!countSeparator) {
        position = -1;
        std::int32_t seen = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i]->isSeparator())
                continue;
            if (seen++ == index) {
                position = std::int32_t(i);
                break;
            }
        }
    }
    if (position < 0 || position >= std::int32_t(items_.size()))
        return false;
    current_ = position;
    if (style_ & kCheckStyle)
        checkEntryAlone(position);
    setDirty();
    return true;
}

std::int32_t OptionMenu::getCurrent(bool countSeparator) const
{
    if (countSeparator || current_ < 0)
        return current_;
    // The reverse count: with B current at position 2 in A, separator, B, only A is counted,
    // giving 1.
    std::int32_t index = 0;
    for (std::int32_t i = 0; i < current_ && i < std::int32_t(items_.size()); ++i)
        if (!items_[std::size_t(i)]->isSeparator())
            ++index;
    return index;
}

MenuItem* OptionMenu::getCurrentEntry() const
{
    return getEntry(current_);
}

bool OptionMenu::checkEntry(std::int32_t position, bool checked)
{
    MenuItem* item = getEntry(position);
    if (!item)
        return false;
    item->setChecked(checked);
    return true;
}

bool OptionMenu::checkEntryAlone(std::int32_t position)
{
    if (!getEntry(position))
        return false;
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->setChecked(std::int32_t(i) == position);
    return true;
}

bool OptionMenu::isCheckEntry(std::int32_t position) const
{
    MenuItem* item = getEntry(position);
    return item && item->isChecked();
}

void OptionMenu::setValue(float value)
{
    // The small addition keeps a value just under a whole number from being cut down: 1.9999995
    // gives 2, not 1.
    const std::int32_t position = std::int32_t(value + 0.000001f);
    if (value < 0 || position >= std::int32_t(items_.size()))
        return;
    current_ = position;
    if (style_ & kCheckStyle)
        checkEntryAlone(position);
    value_ = value;
    View::setDirty(true);
}

std::string OptionMenu::displayText() const
{
    MenuItem* item = getCurrentEntry();
    return item ? item->getTitle() : std::string();
}

std::int32_t OptionMenu::onMouseDown(Point&, std::int32_t buttons)
{
    lastButtons_ = buttons;
    if (!(buttons & (kLButton | kRButton | kControl)))
        return kMouseNotHandled;
    const std::int32_t answer = popup();
    // A cancel goes to takeChoice() as well, which then only gives up the focus. When pending, the
    // click on the list calls it later.
    if (answer != kModalPending)
        takeChoice(answer);
    return kMouseHandledNoMore;
}

std::int32_t OptionMenu::popup()
{
    if (!platformIsMainThread())
        return kModalCancel;
    return askMenuChoice(*this);
}

void OptionMenu::takeChoice(std::int32_t position)
{
    // The on-screen list is already closed when its click arrives here, so this scope is what
    // keeps isMenuOpen() true while listeners run.
    MenuOpenScope open(*this);
    MenuItem* item = getEntry(position);
    if (!item || !item->isChoosable()) {
        looseFocus();
        return;
    }
    // An answer given within the call leads to a second question, put to the submenu: answers 2
    // then 0 mean entry 0 of the submenu behind entry 2.
    if (OptionMenu* submenu = item->getSubmenu()) {
        const std::int32_t answer = submenu->popup();
        if (answer == kModalPending)
            return;
        submenu->takeChoice(answer);
        // Copied upwards so that getLastItemMenu() on the outer menu names the nested menu that
        // was really chosen from.
        lastMenu_ = submenu->lastMenu_;
        lastResult_ = submenu->lastResult_;
        looseFocus();
        return;
    }
    // Set before the listener is notified, so that it can already ask getLastItemMenu() which menu
    // and entry were chosen.
    lastMenu_ = this;
    lastResult_ = position;
    beginEdit();
    setValue(float(position));
    notifyListener();
    endEdit();
    looseFocus();
}

OptionMenu* OptionMenu::getLastItemMenu(std::int32_t& position) const
{
    position = lastResult_;
    return lastMenu_;
}

void OptionMenu::looseFocus()
{
    // Goes up through the parents until one answers 1; those above it are not told.
    for (View* receiver = parent_; receiver; receiver = receiver->getParentView())
        if (receiver->notify(this, kMsgLooseFocus) == 1)
            break;
}

} // namespace kit
