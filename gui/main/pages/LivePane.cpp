/*
 * Shows the live view or the dual view as one of two pages under a shared row of header switches.
 * Switch changes arrive in valueChanged, which picks the layout, the page and the visible
 * switches, then passes a control on to the base class. Both views get each layout change, so they
 * agree when the page flips. In the two live modes the dual switch also selects the engine's mode
 * through a substitute control.
 */
#include "LivePane.h"
#include "WindowCaptions.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "InputMapper.h"
#include "LivePartListView.h"
#include "LiveStackPane.h"
#include "SenderControls.h"
#include "StripSwitches.h"
#include "ValueConversions.h"

namespace {

// The view is detached from its holder first and released afterwards, so the holder is not left
// with a released view.
void destroyView(GOPane* holder, GOPane* view)
{
    if (!view)
        return;
    holder->removeSubPane(view, true);
    view->forget();
}

} // namespace

LivePane::LivePane(LiveStackPane* owner, InputMapper* mapper, int x, int y)
    : PageSwitchPane(owner, -1, 0), stack_(owner), mapper_(mapper)
{
    const kit::Rect window(0, 0, 1160, 670);
    setViewSize(window, false);
    setMouseableArea(window);
    kit::Bitmap* second = BitmapCache::getBitmap(kSecondBackgroundId);
    // A bitmap that is missing or has no width leaves the pane without a second background.
    if (second && second->getWidth() > 0)
        setSecondBackground(second, x + 390, y + 110);

    single_ = new LiveSingleView(x, y, owner);
    dual_ = new LiveDualView(x, y, owner);
    addPage(single_, "Live");
    addPage(dual_, "Dual");

    layoutSwitch_ = new StripSwitch(x + 31, y + 107, 2, BitmapCache::getBitmap(kLayoutSwitchId), this, -1, nullptr,
                                    0, false);
    addControl(layoutSwitch_);
    dualSwitch_ = new ToggleButton(x + 606, y + 107, this, -1, BitmapCache::getBitmap(kDualSwitchId));
    addControl(dualSwitch_);
    settingsSwitch_ = new ToggleButton(x + 516, y + 109, this, -1, BitmapCache::getBitmap(kSettingsSwitchId));
    addControl(settingsSwitch_);
    latchPanic_ = new PushButton(x + 764, y + 107, this, kLatchPanicTag, BitmapCache::getBitmap(kLatchPanicId), false);
    addControl(latchPanic_);
    placeCaptions(this, CaptionSet::LiveHeader, x, y);

    showPage(0, false);
    // The same switch visibility as applyLayoutSwitch(0), but set without setLayout, so the
    // stack's mute and solo pane is not touched during construction.
    setViewVisible(latchPanic_, true);
    setViewVisible(dualSwitch_, false);
    setViewVisible(layoutSwitch_, true);
    single_->setDisplayMode(LivePartListView::kList);
    dual_->setDisplayMode(LivePartListView::kList);
}

LivePane::~LivePane()
{
    // The views are pages: the one shown is a child, the other only registered.
    destroyView(this, single_);
    destroyView(this, dual_);
    deleteOwnedViews();
}

void LivePane::setLayout(int layout)
{
    layout_ = layout;
    single_->setDisplayMode(layout);
    dual_->setDisplayMode(layout);
    // The mute and solo pane is visible in the list layout only; grid and settings hide it.
    if (stack_ && stack_->muteSoloPane())
        setViewVisible(stack_->muteSoloPane(), layout == LivePartListView::kList);
    markAllDirty();
}

// Also the way back from the settings layout: it hides the dual switch and brings the layout
// switch back. State 1 is the grid, anything else the list, and the panic button shows in state 0
// only.
void LivePane::applyLayoutSwitch(int state)
{
    setViewVisible(latchPanic_, state == 0);
    setViewVisible(dualSwitch_, false);
    setViewVisible(layoutSwitch_, true);
    setLayout(state == 1 ? LivePartListView::kGrid : LivePartListView::kList);
}

void LivePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == layoutSwitch_) {
        applyLayoutSwitch(layoutSwitch_->getIndex());
    } else if (control == settingsSwitch_) {
        if (control->getValue() > 0.5f) {
            setViewVisible(latchPanic_, false);
            setViewVisible(dualSwitch_, true);
            setViewVisible(layoutSwitch_, false);
            setLayout(LivePartListView::kSettings);
        } else {
            // The layout switch kept its position while hidden, so leaving the settings returns to
            // the earlier layout: index 1 gives the grid again.
            applyLayoutSwitch(layoutSwitch_->getIndex());
        }
    } else if (control == dualSwitch_) {
        // The new page follows from the page now shown, not from the switch's value.
        showPage(currentPage_ == 0 ? 1 : 0, false);
        if (stack_)
            stack_->placeMuteSolo();
        const int mode = mapper_ ? mapper_->getMapMode() : 0;
        if (mode == InputMapper::kModeLive || mode == InputMapper::kModeDualLive) {
            // The switch chooses the engine's Live mode instead of passing itself on.
            const int wanted = control->getValue() > 0.5f ? InputMapper::kModeDualLive : InputMapper::kModeLive;
            // The dual switch has tag -1, which names no parameter, so this temporary control
            // carries the mode under the Live mode's index. The return keeps the switch from being
            // sent as well.
            HiddenControl change(LiveStackPane::kLiveModeParameter, indexToParameterValue(wanted));
            PageSwitchPane::valueChanged(context, &change);
            return;
        }
    }
    PageSwitchPane::valueChanged(context, control);
}

void LivePane::setParameter(std::int32_t index, float value)
{
    // These two parameters stop here and never reach the base class, so incoming values for them
    // change nothing in this pane.
    if (index == kDualOnOffParameter || index == kStackOnOffParameter)
        return;
    // The panic button is momentary: the engine's value is not shown on it.
    if (index == kLatchPanicTag)
        index = -1;
    PageSwitchPane::setParameter(index, value);
}
