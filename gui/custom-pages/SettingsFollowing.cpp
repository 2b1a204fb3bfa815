// The skin page's settings views that show the part's state: the velocity curve with
// its lock, the thinning button and the thinning lock beside it, the scale menu; the
// "Ignore Release RRs" kinds, which show and set a layer's thinning rule; and the
// engine's touch reports, taken on the main thread. Main thread only, except what the
// touch relay does for the engine.
#include "BitmapButtons.h"
#include "ControlProperties.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "CurveControl.h"
#include "CustomTouchRelay.h"
#include "KnobCurves.h"
#include "ParameterXmlMenu.h"
#include "PagePanes.h"
#include "PartSettingsPane.h"
#include "PngBitmap.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "RhLayeredSynth.h"
#include "SteppersAndContextMenus.h"
#include "SynthEngine.h"
#include "ThinRule.h"
#include "TuningAndNumberMenus.h"
#include "ValueConversions.h"
#include "VelocityCurveEditPane.h"
#include "VelocityCurvePresetsPane.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int32_t kSettingsGainParameter = 2499;
constexpr int kSettingsGainZeroEntry = 24;
constexpr std::int32_t kVelocityCurveLast = CustomControlPane::kVelocityCurveFirst + 3;
constexpr const char* kNoVelocityCurveName = "Velocity Curve Presets";
constexpr std::int32_t kThinningButtonParameter = 3;
// The two layers' thinning switches, and the flag word's keep-thinning bit.
constexpr std::int32_t kLayerThinningSwitch[2] = {2058, 2092};
constexpr std::uint32_t kKeepThinningFlag = 0x4000u;
// "Ignore Release RRs" A and B: the layer and the parameter that makes it react.
constexpr int kIgnoreReleaseKindA = 32;
constexpr std::int32_t kIgnoreReleaseParameter[2] = {2057, 2091};
constexpr double kScaleMenuLeft = 552, kScaleMenuTop = 250, kScaleMenuWidth = 160;
constexpr double kVelocityCurveLeft = 500, kVelocityCurveTop = 230;
constexpr double kVelocityLockLeft = 669, kVelocityLockTop = 207;
constexpr double kThinningLockGap = 6;
constexpr double kThinningTopOffset = 30;

std::uint32_t argbOf(const kit::Color& c)
{
    return (std::uint32_t(c.alpha) << 24) | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) |
           std::uint32_t(c.blue);
}

} // namespace

// The scale menu's chosen tuning file goes to the part, which remembers it.
class ScaleMenuListener : public PresetMenuOwner {
public:
    explicit ScaleMenuListener(RhEngine* engine) : engine_(engine) {}
    // Scales are only chosen here.
    bool savePreset(const SimpleString& path, std::int32_t kind) override
    {
        (void)path;
        (void)kind;
        return false;
    }
    void loadPreset(const SimpleString& path, std::int32_t kind) override
    {
        (void)kind;
        if (auto* synth = dynamic_cast<SynthEngine*>(engine_)) {
            synth->loadTuningFile(path.text(), 1);
            synth->setModified(1);
        }
    }

private:
    RhEngine* engine_;
};

void CustomControlPane::retireSettingsFollowers()
{
    if (velocityCurve_) {
        settingsPane_->removeSubPane(velocityCurve_, true);
        removed_.push_back(velocityCurve_);
        velocityCurve_ = nullptr;
    }
    // The thinning lock's state stays for the next one.
    if (thinningLock_)
        thinningLockState_ = thinningLock_->getValue();
    for (ToggleButton** button : {&velocityLock_, &thinningLock_})
        if (*button) {
            kit::View* view = *button;
            retireViewOf(settingsPane_, view);
            *button = nullptr;
        }
}

void CustomControlPane::placeSettingsFollowers()
{
    retireSettingsFollowers();
    const double ax = originX_ + skin_.value("ImageInfoSettingsX");
    const double ay = originY_ + skin_.value("ImageInfoSettingsY");
    const std::int32_t p = parameterBase_;
    // 11. The velocity curve and its two locks, in the paged layout only.
    if (isPagedMode()) {
        const double vx = ax + skin_.value("VelCurveX");
        const double vy = ay + skin_.value("VelCurveY");
        velocityCurve_ = new VelocityCurvePresetsPane(
            std::int32_t(vx + kVelocityCurveLeft), std::int32_t(vy + kVelocityCurveTop), nullptr, this,
            p + kVelocityCurveFirst, partEngine_, VelocityCurvePresetsPane::kCompactLayout,
            argbOf(skin_.colour(SkinColour::General)), nullptr, nullptr, nullptr, nullptr);
        // Its views stand where it put them, in the pane's own coordinates, as the
        // settings pane's other views do.
        velocityCurve_->setBackground(nullptr, 0, 0);
        settingsPane_->addSubPane(velocityCurve_);
        if (PngBitmap* point = skin_.image(SkinImage::VelocityCurvePoint))
            velocityCurve_->curveEditor()->curve()->setHandleBitmap(point);
        for (std::int32_t tag = p + kVelocityCurveFirst; tag <= p + kVelocityCurveLast; ++tag)
            velocityCurve_->setParameter(tag, engineValue(tag));
        if (PngBitmap* lock = skin_.image(SkinImage::LockButton)) {
            velocityLock_ = new ToggleButton(vx + kVelocityLockLeft, vy + kVelocityLockTop, this, -1, lock);
            velocityLock_->setValue(velocityCurveLocked() ? 1.0f : 0.0f);
            settingsPane_->addControl(velocityLock_);
            // Beside the thinning button, or in its place without one.
            double lx = ax + skin_.value("ThinningX");
            double ly = ay + kThinningTopOffset + skin_.value("ThinningY");
            if (kit::View* thinning = settingsButtons_[kThinningButton]) {
                const kit::Rect r = thinning->getViewSize();
                lx = r.right + kThinningLockGap;
                ly = r.top + (skin_.image(SkinImage::ThinningButton)->getHeight() - lock->getHeight()) / 4.0;
            }
            thinningLock_ = new ToggleButton(lx, ly, this, kThinningLockTag, lock);
            if (thinningLockState_ < 0.0f)
                thinningLockState_ =
                    partEngine_ && partEngine_->hasLoadFlag(kKeepThinningFlag) ? 0.0f : 1.0f;
            thinningLock_->setValue(thinningLockState_);
            settingsPane_->addControl(thinningLock_);
        }
        showVelocityCurveName();
    }
    // 16. The scale menu: made once, placed again by every reload.
    const double sx = ax + kScaleMenuLeft + skin_.value("ScaleX");
    const double sy = ay + kScaleMenuTop + skin_.value("ScaleY");
    if (!scaleMenu_) {
        // A menu forgotten by clearSettingsMenuPointers leaves its listener here.
        if (!scaleListener_)
            scaleListener_ = new ScaleMenuListener(partEngine_);
        scaleMenu_ = new TuningFileMenu(partEngine_, sx, sy, scaleListener_, this, 0);
        resizeControl(scaleMenu_, kScaleMenuWidth, -1);
        settingsPane_->addControl(scaleMenu_);
        rereadScaleMenu();
    } else {
        moveView(scaleMenu_, sx, sy, false);
    }
    PopupMenu::applyStandardLook(scaleMenu_, skin_.colour(SkinColour::General), false);
    refreshThinningButton();
}

void CustomControlPane::showVelocityCurveName()
{
    if (!velocityCurve_ || !velocityCurve_->presetMenu())
        return;
    const SimpleString* name = partEngine_ ? partEngine_->parameterText(kVelocityCurveName) : nullptr;
    velocityCurve_->presetMenu()->setFixedLabel(name && !name->isEmpty() ? name->text() : kNoVelocityCurveName);
    velocityCurve_->presetMenu()->setDirty(true);
}

void CustomControlPane::rereadScaleMenu()
{
    if (!scaleMenu_)
        return;
    PartSettingsPane::syncTuningMenu(scaleMenu_, partEngine_);
    scaleMenu_->setDirty(true);
}

bool CustomControlPane::followSettingsParameter(std::int32_t tag, float value)
{
    const std::int32_t p = parameterBase_;
    if (tag == p + kSettingsGainParameter) {
        if (SteppedPopupMenu* gain = settingsMenus_[kGainMenu]) {
            gain->selectIndex(std::clamp(gainToLevelStep(value) + kSettingsGainZeroEntry, 0, gain->getNbEntries() - 1));
            gain->setDirty(true);
        }
        // Gain menu controls on the pages show the same change.
        return false;
    }
    if (tag >= p + kVelocityCurveFirst && tag <= p + kVelocityCurveLast) {
        if (velocityCurve_) {
            velocityCurve_->setParameter(tag, value);
            showVelocityCurveName();
        }
        return true;
    }
    return false;
}

void CustomControlPane::followThinningLock(float value)
{
    thinningLockState_ = value;
    if (thinningLock_) {
        thinningLock_->setValue(value);
        thinningLock_->setDirty(true);
    }
    if (!partEngine_)
        return;
    if (value == 1.0f)
        partEngine_->removeLoadFlags(kKeepThinningFlag);
    else
        partEngine_->addLoadFlags(kKeepThinningFlag);
}

void CustomControlPane::refreshThinningButton()
{
    auto* button = dynamic_cast<kit::Control*>(settingsButtons_[kThinningButton]);
    if (!button)
        return;
    // With the bit clear every patch load switches thinning on, so the button shows
    // on; with it set, loads bring their own thinning and the button shows the layers.
    bool on = true;
    auto* layered = dynamic_cast<RhLayeredSynth*>(partEngine_);
    if (partEngine_ && partEngine_->hasLoadFlag(kKeepThinningFlag)) {
        on = false;
        const ThinRule allOff(false);
        for (int layer = 0; layer < 2 && layered && !on; ++layer)
            on = layered->thinRule(layer) != allOff &&
                 engineValue(parameterBase_ + kLayerThinningSwitch[layer]) > 0.01f;
    }
    button->setValue(on ? 1.0f : 0.0f);
    button->setDirty(true);
}

std::int32_t CustomControlPane::thinningButtonTag() const { return parameterBase_ + kThinningButtonParameter; }

float CustomControlPane::ignoreReleaseRoundRobinsValue(int kind) const
{
    auto* layered = dynamic_cast<RhLayeredSynth*>(partEngine_);
    if (!layered)
        return 0.0f;
    return layered->thinRule(kind - kIgnoreReleaseKindA).releaseRoundRobins == 0 ? 1.0f : 0.0f;
}

bool CustomControlPane::sendIgnoreReleaseRoundRobins(int kind, float value)
{
    const int layer = kind - kIgnoreReleaseKindA;
    if (layer != 0 && layer != 1)
        return false;
    if (auto* layered = dynamic_cast<RhLayeredSynth*>(partEngine_))
        layered->thinRule(layer).releaseRoundRobins = value > 0.01f ? 0 : 1;
    // The part reloads the layer's sources with the rule just set.
    sendHidden(parameterBase_ + kIgnoreReleaseParameter[layer], 1.0f);
    return true;
}

void CustomControlPane::attachTouchRelay()
{
    touchRelay_ = new CustomTouchRelay;
    if (engine_)
        engine_->setTouchListener(touchRelay_);
}

void CustomControlPane::detachSettingsFollowers()
{
    retireSettingsFollowers();
    // Another pane of the part may have taken the engine's reports since. A render
    // holds the engine's lock: none is inside the relay once it is taken here.
    if (engine_ && engine_->touchListener() == touchRelay_) {
        engine_->lockEngine();
        engine_->setTouchListener(nullptr);
        engine_->unlockEngine();
    }
    delete touchRelay_;
    touchRelay_ = nullptr;
    delete scaleListener_;
    scaleListener_ = nullptr;
}

int CustomControlPane::pendingTouchReports() const { return touchRelay_ ? touchRelay_->pending() : 0; }

void CustomControlPane::takeTouchReports()
{
    if (!touchRelay_)
        return;
    // The target menu's parameters are what a touch may assign.
    if (properties_ && properties_->targetMenu && offeredMenu_ != parameterMenu_) {
        touchRelay_->offerParameters(properties_->targetMenu->parameterNumbers());
        offeredMenu_ = parameterMenu_;
    }
    int parameter = 0, slot = 0;
    while (touchRelay_->take(parameter, slot)) {
        CustomControl control;
        if (engine_ && engine_->completeTouchAssignment(slot, parameter) && engine_->getCustomControl(slot, control))
            onTargetAssigned(parameter, control);
    }
}
