/*
 * Puts previous/next arrows beside popup menus and runs right-click menus that join entries from
 * two sources. An arrow or a wheel turn calls valueChanged with a marker as the control;
 * SteppedPopupMenu, listening to its own stepper, turns the marker into a step and reports to the
 * pane's listener with itself as the control. The steppers take an extra reference for the
 * container in addTo and give it back in removeFrom, which also deletes the stepper. ContextMenu
 * keeps its own entries ahead of the appended ones, and ownCount is the border that decides which
 * handler gets a choice.
 */
#include "SteppersAndContextMenus.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "Bitmap.h"
#include "Container.h"
#include "DrawContext.h"
#include "Frame.h"
#include "GOPane.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"

#include <cstring>

namespace {

// The width of the up/down switch picture that places the steppers of menus.
double switchPictureWidth()
{
    // Needs bitmap 8203 to exist even for menus whose stepper shows another picture, since the
    // menu's constructor asks for this width before it looks at the stepper kind.
    return BitmapCache::getBitmap(8203)->getWidth();
}

// Only the right edge moves, and the mouseable area gets the same rectangle so that drawing and
// clicks agree: left 10 and width 96 give right 106.
void setWidthKeepingPlace(kit::View* view, double width)
{
    kit::Rect r = view->getViewSize();
    r.right = r.left + width;
    view->setViewSize(r, true);
    view->setMouseableArea(r);
}

} // namespace

// With isControl the view is cast to kit::Control unchecked, so pass true only for a real control.
// The flag matters for a GOPane alone.
void addViewToContainer(kit::Container* container, kit::View* view, bool isControl)
{
    if (!container || !view)
        return;
    if (auto* pane = dynamic_cast<GOPane*>(container)) {
        if (isControl)
            pane->addControl(static_cast<kit::Control*>(view));
        else
            pane->addView(view);
        return;
    }
    container->addView(view);
}

// The callers here still hold a reference when this returns and release it themselves with
// forget() right after.
void removeViewFromContainer(kit::Container* container, kit::View* view)
{
    if (!container || !view)
        return;
    if (auto* pane = dynamic_cast<GOPane*>(container)) {
        pane->removeOwnedView(view, true);
        return;
    }
    container->removeView(view, false);
}

// ---- StepperControl -----------------------------------------------------------------------

StepperControl::StepperControl() : wheelUp_(makeMarker()), wheelDown_(makeMarker()) {}

// Drops the creation references from makeMarker. The upper and lower controls are released by the
// derived destructors, which run before this one.
StepperControl::~StepperControl()
{
    wheelUp_->forget();
    wheelDown_->forget();
}

// The creation reference of the new label belongs to the caller, who has to forget() it.
WhiteTextLabel* StepperControl::makeMarker()
{
    auto* marker = new WhiteTextLabel(-100, -100, nullptr, 30, 30);
    marker->setMouseEnabled(false);
    return marker;
}

kit::Control* StepperControl::wheelUpMarker() const
{
    return wheelUp_;
}

kit::Control* StepperControl::wheelDownMarker() const
{
    return wheelDown_;
}

// Decided by address: both push buttons carry the tag -1, so a tag could not tell them apart. The
// virtual upperMarker and lowerMarker let one test serve both kinds of stepper.
bool StepperControl::isMarker(const kit::Control* control)
{
    return control && (control == upperMarker() || control == lowerMarker() || control == wheelUp_ ||
                       control == wheelDown_);
}

// ---- StepperButtons -----------------------------------------------------------------------

StepperButtons::StepperButtons(double x, double y, kit::ControlListener* listener, std::int32_t kind,
                               kit::Bitmap* upper, kit::Bitmap* lower, bool silent)
{
    // Kind 0 replaces even bitmaps that were passed in. Kind -1 falls back to the defaults only
    // when both are null; with just one given, the other stays null.
    if (kind == 0 || (kind == -1 && !upper && !lower)) {
        upper = BitmapCache::getBitmap(kDefaultUpperBitmap);
        lower = BitmapCache::getBitmap(kDefaultLowerBitmap);
    }
    upper_ = new PushButton(x, y, listener, -1, upper, silent);
    // A bitmap 24 high puts the lower button at y + 12. Without an upper bitmap both buttons start
    // at y.
    const double half = upper ? upper->getHeight() / 2 : 0;
    lower_ = new PushButton(x, y + half, listener, -1, lower, silent);
}

StepperButtons::~StepperButtons()
{
    // The stepper keeps its own reference; a container or composite that held the
    // buttons released theirs.
    upper_->forget();
    lower_->forget();
}

// The container gets a reference of its own before it takes a button, so that its release and the
// forget() in the destructor do not spend the same one.
void StepperButtons::addTo(kit::Container* container)
{
    if (!container)
        return;
    upper_->remember();
    addViewToContainer(container, upper_, false);
    lower_->remember();
    addViewToContainer(container, lower_, false);
}

// The forget() gives back the reference taken in addTo, and only for a button that is a child of
// this container; otherwise that reference is not this container's to return. The stepper is gone
// afterwards, so the caller must drop its pointer.
void StepperButtons::removeFrom(kit::Container* container)
{
    for (PushButton* button : {upper_, lower_}) {
        if (container && container->isChild(button)) {
            removeViewFromContainer(container, button);
            button->forget();
        }
    }
    delete this;
}

kit::Control* StepperButtons::upperMarker()
{
    return upper_;
}

kit::Control* StepperButtons::lowerMarker()
{
    return lower_;
}

void StepperButtons::setVisible(bool visible)
{
    upper_->setVisible(visible);
    lower_->setVisible(visible);
}

kit::Control* StepperButtons::controlAt(int index) const
{
    return index == 0 ? static_cast<kit::Control*>(upper_) : index == 1 ? lower_ : nullptr;
}

// ---- UpDownSwitch -------------------------------------------------------------------------

// The platform switch showing the press: it reports the stepper's markers instead of
// its own value.
class UpDownSwitch::SwitchControl : public kit::Switch {
public:
    SwitchControl(UpDownSwitch* owner, const kit::Rect& size, kit::ControlListener* listener, kit::Bitmap* bitmap)
        : Switch(size, listener, -1, 3, bitmap ? bitmap->getHeight() / 3 : 0, 3, bitmap, true), owner_(owner)
    {
    }
    const char* getTypeName() const override { return "UpDownSwitch"; }

    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override
    {
        if (!(buttons & kit::kLButton) || !getMouseEnabled())
            return kit::kMouseNotHandled;
        // Paired with the endEdit in onMouseUp, so the edit lasts as long as the press.
        if (frame_)
            frame_->beginEdit(tag_);
        // A switch from top 10 to bottom 40 has its middle at 25: y 24 presses the upper half, y
        // 25 the lower.
        const double middle = (size_.top + size_.bottom) / 2;
        owner_->upperPressed_ = where.y < middle;
        // The value only picks the picture: 0 is the first of three, 0.5 the second, 1 the third.
        // Which arrow was used is kept in upperPressed_.
        value_ = owner_->upperPressed_ ? 0.5f : 1.0f;
        View::setDirty(true);
        return kit::kMouseHandled;
    }
    std::int32_t onMouseMoved(kit::Point&, std::int32_t) override { return kit::kMouseHandled; }
    // Reports the half chosen at the mouse down; where the button is let go makes no difference.
    // The switch is put back to rest before the listener runs.
    std::int32_t onMouseUp(kit::Point&, std::int32_t) override
    {
        value_ = 0;
        View::setDirty(true);
        // The listener may remove the stepper: nothing of it is touched afterwards.
        kit::Frame* frame = frame_;
        const std::int32_t tag = tag_;
        // Keeps this control alive until the forget() below, even if the listener takes the
        // stepper out and the other references go.
        remember();
        if (listener_)
            listener_->valueChanged(nullptr, owner_->upperPressed_ ? owner_->upper_ : owner_->lower_);
        if (frame)
            frame->endEdit(tag);
        forget();
        return kit::kMouseHandled;
    }
    bool onWheel(const kit::Point&, float distance, std::int32_t) override
    {
        // Frame and tag are copied first because the listener may release the switch during the
        // call. A positive distance reports the up marker, zero or less the down marker.
        kit::Frame* frame = frame_;
        const std::int32_t tag = tag_;
        if (listener_)
            listener_->valueChanged(nullptr, distance > 0 ? owner_->wheelUp_ : owner_->wheelDown_);
        if (frame)
            frame->endEdit(tag);
        return true;
    }

private:
    UpDownSwitch* owner_;
};

UpDownSwitch::UpDownSwitch(double x, double y, kit::ControlListener* listener, kit::Bitmap* bitmap)
{
    // A bitmap 20 wide and 90 high gives a switch of 20 by 30; without one the switch has no size.
    // Presses are reported as upper_ or lower_, so isMarker is false for the switch itself.
    const double w = bitmap ? bitmap->getWidth() : 0;
    const double h = bitmap ? bitmap->getHeight() / 3 : 0;
    switch_ = new SwitchControl(this, kit::Rect(x, y, x + w, y + h), listener, bitmap);
    lower_ = makeMarker();
    upper_ = makeMarker();
}

UpDownSwitch::~UpDownSwitch()
{
    switch_->forget();
    lower_->forget();
    upper_->forget();
}

void UpDownSwitch::addTo(kit::Container* container)
{
    if (!container)
        return;
    switch_->remember();
    addViewToContainer(container, switch_, false);
}

// Same balance as in StepperButtons: the reference from addTo goes back only if the switch is a
// child of this container, then the stepper deletes itself.
void UpDownSwitch::removeFrom(kit::Container* container)
{
    if (container && container->isChild(switch_)) {
        removeViewFromContainer(container, switch_);
        switch_->forget();
    }
    delete this;
}

kit::Control* UpDownSwitch::upperMarker()
{
    return upper_;
}

kit::Control* UpDownSwitch::lowerMarker()
{
    return lower_;
}

void UpDownSwitch::setVisible(bool visible)
{
    switch_->setVisible(visible);
}

kit::Control* UpDownSwitch::controlAt(int index) const
{
    return index == 0 ? switch_ : nullptr;
}

kit::Switch* UpDownSwitch::switchControl() const
{
    return switch_;
}

// ---- SteppedPopupMenu ---------------------------------------------------------------------

SteppedPopupMenu::SteppedPopupMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
                                   std::int32_t, std::int32_t wheelDirection, std::int32_t stepperKind,
                                   kit::Bitmap* upper, kit::Bitmap* lower, kit::Bitmap* switchBitmap)
    : PopupMenu(x, y, this, tag, false, false, kit::kCheckStyle, 0), listener(listener)
{
    // The menu is its own listener, so its choices come back through valueChanged and go on to the
    // pane's listener from there. The parameter hides the member, hence this->.
    this->wheelDirection = wheelDirection;
    wheelEnabled = 1;
    applyStandardLook(this, themeColors[0], true);
    // A width of 100 gives a menu 96 wide; a width of 3 or less leaves the size as it was.
    if (width > 3)
        setWidthKeepingPlace(this, width - 4);

    // With x 10 and width 100 the steppers are placed from 107, one past the menu's right edge at
    // 106. Kinds 0, 1, 2 and -2 go left by the width of picture 8203, whatever they show; kind -1
    // goes by its own upper bitmap.
    const double right = x + width - 3;
    const double top = y + 1;
    const double a = switchPictureWidth();
    switch (stepperKind) {
    case 0:
        stepper = new StepperButtons(right - a, top, this, 0, nullptr, nullptr, true);
        break;
    case 1:
        stepper = new UpDownSwitch(right - a, top, this, BitmapCache::getBitmap(8203));
        break;
    case 2:
        stepper = new UpDownSwitch(right - a, top, this, BitmapCache::getBitmap(6096));
        break;
    case -2:
        stepper = new UpDownSwitch(right - a, top, this, switchBitmap);
        break;
    case -1:
        if (upper)
            stepper = new StepperButtons(right - upper->getWidth(), top, this, -1, upper, lower, true);
        break;
    // The stepper stays null, as it does for kind -1 without an upper bitmap; the methods that use
    // it test for that.
    default:
        break;
    }
}

SteppedPopupMenu::~SteppedPopupMenu()
{
    // A menu released with its pane (not through the removal operations) still has its
    // stepper: the arrows the pane releases too must not report to the menu any more.
    if (stepper) {
        // The listeners have to go before the delete, while the stepper can still name its
        // controls.
        for (int i = 0; i < stepper->controlCount(); ++i)
            stepper->controlAt(i)->setListener(nullptr);
        delete stepper;
        stepper = nullptr;
    }
}

void SteppedPopupMenu::setVisible(bool visible)
{
    PopupMenu::setVisible(visible);
    if (stepper)
        stepper->setVisible(visible);
}

// Stepper reports and the menu's own choices both arrive here. Only a marker makes a step, but
// either is passed on.
void SteppedPopupMenu::onStepperChange(kit::DrawContext* context, kit::Control* control)
{
    if (stepper && stepper->isMarker(control)) {
        const bool forwardMarker = control == stepper->lowerMarker() || control == stepper->wheelDownMarker();
        // With wheelDirection 0 the lower arrow gives false != true, hence step(1), and the upper
        // one false != false, hence step(0). With -1 the results swap, for the arrows as well as
        // for the wheel.
        step((wheelDirection < 0) != forwardMarker ? 1 : 0);
    }
    if (listener)
        listener->valueChanged(context, this);
}

void SteppedPopupMenu::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    onStepperChange(context, control);
}

// No extra reference is taken for the menu, unlike for the stepper's controls; removeFromContainer
// gives back the one from its creation.
void SteppedPopupMenu::addToContainer(kit::Container* container)
{
    addViewToContainer(container, this, true);
    if (stepper)
        stepper->addTo(container);
}

void SteppedPopupMenu::removeFromContainer(kit::Container* container)
{
    if (stepper) {
        stepper->removeFrom(container);
        // The stepper has just deleted itself. Left set, the pointer would be deleted again by the
        // menu's destructor, which the forget() below can run.
        stepper = nullptr;
    }
    removeViewFromContainer(container, this);
    forget();
}

// ---- TempoSyncMenu ------------------------------------------------------------------------

TempoSyncMenu::TempoSyncMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width)
    : SteppedPopupMenu(x, y, listener, tag, width, 0, 0, -1, BitmapCache::getBitmap(kUpperBitmap),
                       BitmapCache::getBitmap(kLowerBitmap), nullptr)
{
    applyStandardLook(this, themeColors[0], true);
    auto* font = new kit::FontDesc("ArialMT", 11);
    setFont(font);
    font->forget();
    // Replaces the width - 4 set by the base constructor: 100 ends as 100, while the stepper stays
    // where the base put it, placed from x + 97.
    if (width >= 0)
        setWidthKeepingPlace(this, width);
    // The order fixes the entry positions: straight values at 0 to 6, a separator at 7, triplets
    // at 8 to 14, a separator at 15, dotted values at 16 to 22.
    static const char* const kEntries[] = {
        "1/1",         "1/2",          "1/4",          "1/8",         "1/16",         "1/32",
        "1/64",        "-",            "1/1 triplet",  "1/2 triplet", "1/4 triplet",  "1/8 triplet",
        "1/16 triplet", "1/32 triplet", "1/64 triplet", "-",          "1/1 dotted",   "1/2 dotted",
        "1/4 dotted",  "1/8 dotted",   "1/16 dotted",  "1/32 dotted", "1/64 dotted"};
    for (const char* entry : kEntries)
        addEntry(entry, -1, 0);
}

// The 23 entries less the two separators. The number is fixed and the argument unused, so a change
// to the entry list has to be made here as well.
std::int32_t TempoSyncMenu::getChoiceCount(char*)
{
    return 21;
}

// ---- ContextMenu --------------------------------------------------------------------------

ContextMenu::ContextMenu(GOControlListener* handler, const StringList& texts,
                         const std::vector<kit::OptionMenu*>& submenus)
    : PopupMenu(2000, 2000, this, -1, false, false, 0, 0), handler(handler)
{
    viewKind = 4;
    setFontColor(themeColors[0]);
    auto* font = new kit::FontDesc("ArialMT", 10);
    setFont(font);
    font->forget();
    setBackColor(kit::kBlack);
    setBackground(nullptr);
    setWidthKeepingPlace(this, 180);

    std::size_t nextSubmenu = 0;
    for (int i = 0; i < texts.count(); ++i) {
        const char* text = texts.textAt(i);
        if (std::strncmp(text, "-M", 2) == 0) {
            // Submenus are matched by their order among the "-M" texts: in "Cut", "-MColour",
            // "-MSize" the last one takes submenus[1]. When they run out, the entry gets a null
            // submenu.
            kit::OptionMenu* submenu = nextSubmenu < submenus.size() ? submenus[nextSubmenu] : nullptr;
            ++nextSubmenu;
            kit::OptionMenu::addEntry(submenu, text + 2);
        } else {
            addEntry(text, -1, 0);
        }
        // A bare separator is not counted, a submenu entry is: "Cut", "-", "-MColour" give an
        // ownCount of 2.
        if (std::strcmp(text, "-") != 0)
            ++ownCount;
    }
}

ContextMenu::~ContextMenu() = default;

void ContextMenu::appendItemsOf(ContextMenu* other)
{
    // A menu must not be appended to itself: the loop below reads the entry count anew on each
    // pass and would never reach the end.
    if (!other || other == this || other->getNbEntries() == 0)
        return;
    // One showing's entries must never survive into the next.
    removeAppendedItems();
    appendedHandler = other->handler;
    appendedCount = other->getNbEntries();
    if (getNbEntries() > 0)
        addEntry("-", -1, 0);
    // The entries are new items that carry the title and the enabled state; nothing else of the
    // original is taken over.
    for (std::int32_t p = 0; p < other->getNbEntries(); ++p) {
        kit::MenuItem* from = other->getEntry(p);
        kit::MenuItem* item = addEntry(from->getTitle().c_str(), -1, 0);
        if (item)
            item->setEnabled(from->isEnabled());
    }
}

void ContextMenu::removeAppendedItems()
{
    if (appendedCount > 0) {
        // One more for the separator: with 2 entries before and 3 appended there are 6, and
        // removing 4 from the end leaves 2. A menu that was empty got no separator, and the test
        // for remaining entries then ends the loop one pass early.
        std::int32_t n = appendedCount + 1;
        while (n-- > 0 && getNbEntries() > 0)
            removeEntry(getNbEntries() - 1);
    }
    // Cleared even when nothing was appended, so that onChoice cannot reach a handler from an
    // earlier showing.
    appendedHandler = nullptr;
    appendedCount = 0;
}

void ContextMenu::removeOwnItems()
{
    for (std::int32_t i = 0; i < ownCount && getNbEntries() > 0; ++i)
        removeEntry(0);
    ownCount = 0;
}

void ContextMenu::selectOrAppend(const SimpleString& text)
{
    // The entry count before and after tells whether the base added the text or only found it.
    const std::int32_t before = getNbEntries();
    PopupMenu::selectOrAppend(text);
    if (getNbEntries() > before)
        ++ownCount;
}

void ContextMenu::onChoice(kit::DrawContext* context, kit::Control* control)
{
    if (control != this) {
        // A submenu's report goes on to the submenu's own listener. If that were this menu,
        // valueChanged would lead straight back here without end.
        if (control && control->getListener() && control->getListener() != this)
            control->getListener()->valueChanged(context, control);
        return;
    }
    // With an ownCount of 4, index 3 goes to the handler as 3 and index 5 to the appended handler
    // as 1. Both get this menu's target view and click position.
    const std::int32_t i = getSelectedIndex();
    if (i < ownCount) {
        if (handler)
            handler->controlContextMenu(context, targetView, i, clickPosition);
    } else if (appendedHandler) {
        appendedHandler->controlContextMenu(context, targetView, i - ownCount, clickPosition);
    }
}

void ContextMenu::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    onChoice(context, control);
}

std::int32_t ContextMenu::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // Cleared by the focus loss that ends every choice and every cancel; still set
    // after the mouse down when the choice comes later (a list opened on screen).
    awaitingChoice_ = (buttons & (kit::kLButton | kit::kRButton | kit::kControl)) != 0;
    // Called after the flag is set, so that a focus loss within the call clears it; set
    // afterwards, the flag would stay true with no choice pending.
    return PopupMenu::onMouseDown(where, buttons);
}

void ContextMenu::looseFocus()
{
    PopupMenu::looseFocus();
    // A further focus loss after the first one stops here, so one mouse down leads to at most one
    // finishShowing.
    if (!awaitingChoice_)
        return;
    awaitingChoice_ = false;
    if (ContextMenuShowing* showing = finishLater_) {
        // Cleared before the call, so that finishShowing can register a new showing without it
        // being wiped on return.
        finishLater_ = nullptr;
        showing->finishShowing(this);
    }
}

void setContextMenu(ContextMenu* menu, kit::View* view)
{
    if (view)
        view->contextMenu = menu;
}
