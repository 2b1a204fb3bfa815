// How the custom control pane takes its events, does its idle work and goes away:
// the value-changed dispatch, the idle work (which takes the engine's touch reports
// from the relay), the target menu of the routing pages, the parked views and the
// sub-pane notices.
#include "BitmapButtons.h"
#include "ControlEvents.h"
#include "ControlProperties.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "CustomTouchRelay.h"
#include "DesignerPanel.h"
#include "InfoPane.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "PagePanes.h"
#include "ParameterXmlMenu.h"
#include "ScrollingPanes.h"
#include "SteppedKnobs.h"
#include "StripSwitches.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The splash hot spot's click reaches the owner as a control of this tag.
constexpr std::int32_t kSplashTag = -16;

// The scene kinds select a scene instead of passing their value on.
bool isSceneSelectorKind(int kind) { return kind == 19 || kind == 20; }

} // namespace

namespace {

// Deletes the views older than the newest `keep` of `list`; `spared` stays parked
// among them.
void forgetParkedViews(std::vector<kit::View*>& list, std::size_t keep, const kit::View* spared)
{
    if (list.size() <= keep)
        return;
    const auto oldest = list.end() - std::ptrdiff_t(keep);
    bool spare = false;
    for (auto it = list.begin(); it != oldest; ++it) {
        if (*it == spared)
            spare = true;
        else
            (*it)->forget();
    }
    list.erase(list.begin(), oldest);
    if (spare)
        list.insert(list.begin(), const_cast<kit::View*>(spared));
}

} // namespace

// ---- the engine's touch reports ------------------------------------------------------------

CustomControlTouchListener* CustomControlPane::touchRelay() const { return touchRelay_; }

// ---- the dispatch -----------------------------------------------------------------------------

int CustomControlPane::slotOfControl(const kit::Control* control) const
{
    if (!control)
        return -1;
    int i = controlIndexOfView(control);
    if (i < 0 && control->getTag() >= controlTagBase_ && control->getTag() < controlTagBase_ + kControlCount)
        i = control->getTag() - controlTagBase_;
    // The scene buttons report through their inner choice, tagged by the button.
    for (int k = 0; k < kControlCount && i < 0; ++k)
        if (auto* scenes = dynamic_cast<LabelledTextChoice*>(views_[k]); scenes && scenes->choice == control)
            i = k;
    return i;
}

void CustomControlPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // The way back is answered by the part editor's next refresh.
    if (control == back_) {
        backRequested_ = true;
        return;
    }
    // 1. The designer's property rows, captures and choice fields edit the selected
    // controls through the properties' own editing; they concern nobody else.
    if (forwardDesignerEdit(control))
        return;
    // 2. The image, info and settings switch.
    if (control == iisSwitch_) {
        showTab(int(std::floor(control->getValue() * 2 + 0.5f)));
        return;
    }
    // 3. The splash hot spot.
    if (splashHotSpot_ && control == splashHotSpot_) {
        sendHidden(kSplashTag, control->getValue());
        return;
    }
    // 4. The page-8 switch is the designer's (a sound designer's only): its command
    // below shows the page and lets the change go on to the owner.
    // 5. The tab row.
    if (tabRow_ && control == tabRow_->getValueHolder()) {
        chooseTabEntry(parameterValueToIndex(control->getValue()));
        return;
    }
    // 6, 9. The gain menu ends here; the octave menu has set both layers and goes on.
    if (handleSettingsMenu(control))
        return;
    // 7. A control's own view: the scene kinds and the built-in kinds speak to the part
    // themselves; every other kind reaches the owner once, unchanged. A rebuild asked
    // for meanwhile would pull the view away under the caller's feet.
    if (const int i = slotOfControl(control); i >= 0) {
        ++handlingChange_;
        if (isSceneSelectorKind(builtKinds_[i]))
            selectScene(i, control);
        else if (!sendFixedKind(i, control))
            GOPane::valueChanged(context, control);
        --handlingChange_;
        return;
    }
    // 10. The commands: the help button, "Assign To Next Touched..." and the velocity
    // curve's entries first, then the wheel, the legal and learn-more buttons and the
    // designer's buttons.
    if (handlePresetAndCommandControl(control))
        return;
    if (control == wheelMarkerControl()) {
        stepSelectedWidths(wheelUp != 0, std::int32_t(wheelButtons));
        return;
    }
    if (legalInfo_ && control == legalInfo_) {
        if (control->getValue() > 0.5f)
            InfoPane::openDocumentation(partEngine_);
    } else if (learnMore_ && control == learnMore_) {
        if (control->getValue() > 0.5f)
            openLearnMoreUrl();
    } else if (handleDesignerControl(control)) {
        // The designer's commands rebuild the views themselves; their buttons are the
        // pane's own, nothing the owner follows.
        return;
    }
    // 11. Everything else reaches the owner.
    ++handlingChange_;
    GOPane::valueChanged(context, control);
    --handlingChange_;
}

// ---- idle work --------------------------------------------------------------------------------

std::int32_t CustomControlPane::idle()
{
    idle(0.0f, 0.0f);
    return 1;
}

int CustomControlPane::idle(float left, float right)
{
    // 1. The selection a scene choice or a paste keeps.
    if (selectionKeep_ >= 0)
        --selectionKeep_;
    followDesignerSwitch();
    // What the engine reported from another thread is applied here.
    takeTouchReports();
    // 2. Nothing else while the pane is off the window.
    if (!shownInWindow())
        return 0;
    // 3. The velocity curve's lock shows the flag word's bit.
    if (velocityLock_) {
        const float locked = velocityCurveLocked() ? 1.0f : 0.0f;
        if (velocityLock_->getValue() != locked) {
            velocityLock_->setValue(locked);
            velocityLock_->setDirty(true);
        }
    }
    // 4. The target menu of the routing pages.
    createCurvePopup();
    // 5. The first VU meter shows the part's levels.
    for (int i = 0; i < kControlCount; ++i)
        if (builtKinds_[i] == 14)
            if (auto* meter = dynamic_cast<LabelledLevelMeter*>(views_[i])) {
                meter->meter->setLevels(left, right);
                break;
            }
    for (WaveformPane* pane : waveformSlots_)
        if (pane)
            pane->idle();
    // 6. A control shown again after its width changed.
    if (pendingShown_ >= 0) {
        const int i = pendingShown_;
        pendingShown_ = -1;
        showControlProperties(i);
        rebuildControls(0);
    }
    // 7. Values a busy engine refused before.
    if (refreshPending_)
        refreshControlValues(1);
    return 1;
}

void CustomControlPane::createCurvePopup()
{
    if (curvePopup_ || !designer_ || !properties_ || !properties_->targetMenu)
        return;
    ParameterXmlMenu* menu = properties_->targetMenu;
    // Every routing page hands the menu its parameter's changes.
    for (int r = 0; r < kRoutingPages; ++r)
        if (GOPane* page = designer_->routingPage(r))
            page->registerControl(menu);
    curvePopup_ = true;
    CustomControl control;
    const int i = firstSelected();
    if (i >= 0 && engine_ && engine_->getCustomControl(i, control))
        showRoutingTarget(control);
}

// ---- parked views -----------------------------------------------------------------------------

void CustomControlPane::parkView(kit::View* view, int list)
{
    if (view)
        (list == 1 ? removedWaveforms_ : removed_).push_back(view);
}

int CustomControlPane::parkedViewCount(int list) const
{
    return int(list == 1 ? removedWaveforms_.size() : removed_.size());
}

bool CustomControlPane::isParked(const kit::View* view) const
{
    return std::find(removed_.begin(), removed_.end(), view) != removed_.end() ||
           std::find(removedWaveforms_.begin(), removedWaveforms_.end(), view) != removedWaveforms_.end();
}

void CustomControlPane::trimDeferredDeletes(bool all)
{
    std::lock_guard<std::mutex> guard(buildMutex_);
    if (all) {
        forgetParkedViews(removed_, 0, nullptr);
        forgetParkedViews(removedWaveforms_, 0, nullptr);
        lastPressed_ = nullptr;
        pressedView_ = nullptr;
        return;
    }
    // A press may still be running in the view it reported: that one stays.
    forgetParkedViews(removed_, kKeptParkedViews, lastPressed_);
    forgetParkedViews(removedWaveforms_, kKeptParkedWaveforms, lastPressed_);
}

void CustomControlPane::removeWaveformViews()
{
    for (int slot = 0; slot < kWaveformSlots; ++slot) {
        WaveformPane* pane = waveformSlots_[slot];
        if (!pane)
            continue;
        for (GOPane* container : containers_)
            if (container && container->isChild(pane))
                container->removeSubPane(pane, true);
        parkView(pane, 1);
        const int owner = waveformOwners_[slot];
        if (owner >= 0 && owner < kControlCount)
            views_[owner] = nullptr;
        waveformSlots_[slot] = nullptr;
        waveformOwners_[slot] = -1;
    }
}

// ---- activation and notices -------------------------------------------------------------------

void CustomControlPane::setSubPanesActive(bool active)
{
    if (!active)
        trimDeferredDeletes(false);
    GOPane::setSubPanesActive(active);
}

void CustomControlPane::notifySubPanes(std::int32_t code)
{
    // The cluster and curve menus name no file of another part or patch.
    if (designer_)
        designer_->resetPresetMenus();
    GOPane::notifySubPanes(code);
    // The velocity curve's menu names the part's curve preset again.
    showVelocityCurveName();
}
