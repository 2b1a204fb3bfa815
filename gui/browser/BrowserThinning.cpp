// The browser's thinning: the switch that says whether the browser's thinning rule
// reaches what it loads, the button that opens the thinning panel, and the panel
// itself (built through the maker the editor library registers).
#include "BrowserPane.h"
#include "BrowserOwner.h"
#include "BrowserThinning.h"

#include "BitmapCache.h"
#include "GOPane.h"
#include "ImageControl.h"
#include "StripSwitches.h"
#include "ThinRule.h"

namespace {

// A static inside a function exists from the first call on, so the maker can be registered during
// static initialisation too.
BrowserThinningPanelMaker& thinningPanelMakerSlot()
{
    static BrowserThinningPanelMaker maker = nullptr;
    return maker;
}

constexpr float kThinningOnThreshold = 0.01f;

} // namespace

BrowserThinningPanelMaker setBrowserThinningPanelMaker(BrowserThinningPanelMaker maker)
{
    BrowserThinningPanelMaker old = thinningPanelMakerSlot();
    thinningPanelMakerSlot() = maker;
    return old;
}

BrowserThinningPanelMaker browserThinningPanelMaker() { return thinningPanelMakerSlot(); }

// The rule is made first because the panel request carries its address. Switch, button and panel
// are each optional; the methods below test the pointers and do without whatever was not built.
void BrowserPane::buildThinningControls()
{
    if (!settings_.thinning)
        return;
    const double x = originX();
    const double y = originY();
    thinningRule_ = std::make_unique<ThinRule>(false);
    if (settings_.thinningButtonBitmap) {
        thinningButton_ = new ImageControl(x + kThinningButtonX, y + kThinningButtonY, settings_.thinningButtonBitmap,
                                           this, -1);
        addView(thinningButton_);
    }
    if (settings_.thinningSwitchBitmap) {
        thinningSwitch_ = new CycleSwitch(x + kThinningSwitchX, y + kThinningSwitchY, kThinningSwitchStates,
                                          settings_.thinningSwitchBitmap, this, -1);
        addView(thinningSwitch_);
    }
    if (BrowserThinningPanelMaker maker = browserThinningPanelMaker()) {
        BrowserThinningPanelRequest request;
        request.x = x + kThinningPanelX;
        request.y = y + kThinningPanelY;
        request.owner = this;
        request.rule = thinningRule_.get();
        request.stickyTag = settings_.thinningStickyTag;
        request.progress = settings_.thinningProgress;
        request.training = settings_.thinningTraining;
        thinningPanel_ = maker(request);
        if (thinningPanel_)
            addView(thinningPanel_->panelPane());
    }
}

// Without a switch this is 0, which thinningRuleInEffect takes as off.
float BrowserPane::thinningSwitchValue() const { return thinningSwitch_ ? thinningSwitch_->getValue() : 0.0f; }

void BrowserPane::setThinningSwitch(float value)
{
    if (!thinningSwitch_)
        return;
    thinningSwitch_->setValue(value);
    thinningSwitch_->setDirty(true);
}

// The result is reset before the test, so a caller that gets false holds a plain rule and not its
// old contents.
bool BrowserPane::thinningRuleInEffect(ThinRule& out) const
{
    out = ThinRule(false);
    if (!thinningRule_ || thinningSwitchValue() <= kThinningOnThreshold)
        return false;
    out.copyFrom(*thinningRule_);
    return true;
}

// The memory figures are fetched before the panel opens, so it does not come up with old ones.
void BrowserPane::openThinningPanel()
{
    if (!thinningPanel_)
        return;
    refreshThinningMemory();
    thinningPanel_->openPanel();
}

// When the owner cannot tell its memory use, the read-out keeps what it showed.
void BrowserPane::refreshThinningMemory()
{
    if (!thinningPanel_ || !owner_)
        return;
    std::uint64_t used = 0, available = 0;
    if (owner_->memoryUse(used, available))
        thinningPanel_->showMemory(used, available);
}

// Answers true when the control was one of the thinning's own and has been dealt with. An edit in
// the panel turns the switch on before loading, so that the edited rule is already in effect when
// the item is loaded.
bool BrowserPane::thinningControlChanged(kit::Control* control)
{
    if (thinningPanel_ && thinningPanel_->isThinningEditorControl(control)) {
        setThinningSwitch(1.0f);
        loadSelectedItem(control, true);
        return true;
    }
    if (thinningSwitch_ && control == thinningSwitch_) {
        loadSelectedItem(control, true);
        return true;
    }
    if (thinningButton_ && control == thinningButton_) {
        openThinningPanel();
        return true;
    }
    return false;
}

// The panel closes before the switch is touched. A panel without a sticky switch answers -1, which
// is below 0.5, so the switch goes off there too.
void BrowserPane::deactivateThinning()
{
    if (!thinningPanel_)
        return;
    if (thinningPanel_->panelOpen())
        thinningPanel_->closePanel();
    // Without the sticky switch on, the next item starts unthinned.
    if (thinningPanel_->stickyValue() <= 0.5f)
        setThinningSwitch(0.0f);
}

// The rule is passed on only while it is in effect; otherwise the owner just hears that thinning
// is off.
void BrowserPane::tellOwnerThinning()
{
    if (!owner_)
        return;
    ThinRule rule(false);
    if (thinningRuleInEffect(rule)) {
        owner_->setThinningActive(true);
        owner_->setThinRule(rule);
    } else {
        owner_->setThinningActive(false);
    }
}
