// Both directions between the pane and the part engine: which parameter each control
// shows, setting the views from the engine (waiting a little for an engine that is
// loading), reacting to a parameter change, and what the built-in kinds send when the
// user moves them. All of it runs on the main thread: engine changes come through the
// editor's update queue, and values are read from the engine's published parameters.
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "DiagnosticsLog.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LibraryItemRef.h"
#include "StyledLabels.h"
#include "TextButton.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

constexpr int kFollowTries = 20;
constexpr int kGainZeroEntry = 24;
constexpr std::int32_t kGainParameter = 2499;
constexpr std::int32_t kFilterSwitchParameter = 2525;

struct FixedTargetOfKind {
    int kind;
    int parameter;
};
// The parameters the built-in kinds always show; B lies one layer block after A.
constexpr FixedTargetOfKind kFixedTargetsOfKinds[] = {
    {22, 2499}, {23, 2525}, {24, 7},   {25, 429},  {26, 100},  {27, 522},
    {28, 88},   {29, 510},  {30, 16},  {31, 438},  {32, 2057}, {33, 2091},
};

bool isPartLevelKind(int kind) { return kind == 16 || kind == 34; }
bool isSceneKindFollowing(int kind) { return kind == 19 || kind == 20; }
bool isWaveformKind(int kind) { return kind >= 24 && kind <= 29; }

bool libraryIsUsers(const std::string& library) { return library.compare(0, 4, "User") == 0; }

} // namespace

int CustomControlPane::fixedTargetOfKind(int kind)
{
    for (const FixedTargetOfKind& entry : kFixedTargetsOfKinds)
        if (entry.kind == kind)
            return entry.parameter;
    return -1;
}

float CustomControlPane::controlTarget(const CustomControl& control, std::int32_t& tag) const
{
    tag = -1;
    if (isPartLevelKind(control.kind)) {
        tag = partLevelTag_;
        return partLevel_ ? partLevel_->getValue() : 0.0f;
    }
    int parameter = fixedTargetOfKind(control.kind);
    if (parameter < 0 && control.getRoutingCount() > 0)
        parameter = control.routingTarget(0);
    if (parameter < 0)
        return 0.0f;
    tag = parameterBase_ + parameter;
    return engineValue(tag);
}

void CustomControlPane::refreshControlTags()
{
    tagSlots_.clear();
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        std::int32_t tag = -1;
        if (engine_ && engine_->getCustomControl(i, control) && control.kind != 0) {
            controlTarget(control, tag);
            for (int j = 0; j < control.getRoutingCount(); ++j)
                if (control.routingTarget(j) >= 0)
                    tagSlots_.emplace_back(parameterBase_ + control.routingTarget(j), i);
            const int fixed = fixedTargetOfKind(control.kind);
            if (fixed >= 0)
                tagSlots_.emplace_back(parameterBase_ + fixed, i);
            if (isPartLevelKind(control.kind) && partLevelTag_ >= 0)
                tagSlots_.emplace_back(partLevelTag_, i);
        }
        frames_[i]->setTag(tag);
    }
    std::sort(tagSlots_.begin(), tagSlots_.end());
    tagSlots_.erase(std::unique(tagSlots_.begin(), tagSlots_.end()), tagSlots_.end());
    seenValues_.assign(tagSlots_.size(), std::numeric_limits<float>::quiet_NaN());
}

int CustomControlPane::refreshControlValues(int wait)
{
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        int tries = 0;
        bool read = false;
        while (engine_ && !(read = engine_->getCustomControl(i, control) != 0)) {
            if (!wait || ++tries >= kFollowTries)
                break;
            // The engine is between two halves of a load: a short wait, on the main
            // thread only, usually sees it finish.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::printf("CP3:  waiting for engine data ..%d\n", i);
        }
        if (!engine_ || !read) {
            if (wait && engine_)
                std::printf("CP3:  waiting for engine data ..%d\n", i);
            refreshPending_ = 1;
            return 0;
        }
        if (control.kind == 0)
            continue;
        if (isSceneKindFollowing(control.kind)) {
            if (auto* view = dynamic_cast<kit::Control*>(views_[i])) {
                view->setValue(indexToParameterValue(currentScene_));
                view->setDirty(true);
            }
            continue;
        }
        std::int32_t tag = -1;
        const float value = controlTarget(control, tag);
        if (tag >= 0)
            setParameter(tag, value);
    }
    refreshPending_ = 0;
    return 1;
}

void CustomControlPane::periodic(float left, float right) { idle(left, right); }

void CustomControlPane::patchLoaded()
{
    // 1. The designer's page 8 goes away as if the designer had switched it off.
    if (designerPage_ && designer_)
        if (StyledTextLabel* toggle = designer_->button(DesignerCommand::DesignerPage)) {
            toggle->setValue(0.0f);
            valueChanged(nullptr, toggle);
        }
    // 2. The engine keeps its controls still while the views are rebuilt.
    if (partEngine_)
        partEngine_->lockEngine();
    moveUndo_.clear();
    learnPending_ = 0;
    currentRouting_ = 0;
    // 3. A patch of the same library keeps the skin, unless it is the user's own
    // library, whose skin may have changed on disk.
    std::string library;
    if (partEngine_ && partEngine_->currentPatch().library.text())
        library = partEngine_->currentPatch().library.text();
    const bool keepSkin = !libraryIsUsers(library) && library == lastLibrary_;
    lastLibrary_ = library;
    currentScene_ = 0;
    // The lock is the engine's render lock: the rebuild reads copies of the controls,
    // which the engine refuses while it loads, so the lock is not held across it.
    if (partEngine_)
        partEngine_->unlockEngine();
    rebuildControls(keepSkin ? 0 : 1);
    // 5. A scene selection or a paste just before keeps its selection.
    if (selectionKeep_ < 0) {
        showControlProperties(0);
        clearSelection();
        clearProperties();
        invalid();
    }
    for (int k = 0; k < kChoiceTextCount; ++k)
        refreshCaptureIndicator(k);
    rereadScaleMenu();
    logMessage("exiting UPC w/trigger");
}

void CustomControlPane::catchUpAtFirstShow(bool refreshed)
{
    // The clipboard belongs to the page shown last: a page built ahead of its show
    // empties it when it shows, not when it was made.
    resetTargetsClipboard();
    if (!refreshed || beingDestroyed_)
        return;
    // A load's notice went to a window without this pane: the construction's read
    // of the skin and the controls again. The library is not remembered, as the
    // construction does not remember it, so the next load reads the skin as well.
    currentScene_ = 0;
    rebuildControls(1);
    rereadScaleMenu();
}

void CustomControlPane::setParameter(std::int32_t tag, float value)
{
    if (beingDestroyed_)
        return;
    // 1, 3. The skin page's gain menu and velocity curve.
    if (followSettingsParameter(tag, value))
        return;
    // 2. A patch was loaded into the part.
    if (tag == triggerTag_) {
        patchLoaded();
        return;
    }
    // 4. The slots that show the tag, found in the map the last rebuild made.
    auto it = std::lower_bound(tagSlots_.begin(), tagSlots_.end(), std::make_pair(tag, -1));
    const bool shown = it != tagSlots_.end() && it->first == tag;
    bool found = false;
    for (; it != tagSlots_.end() && it->first == tag; ++it) {
        const int i = it->second;
        CustomControl control;
        if (!engine_ || !engine_->getCustomControl(i, control))
            continue;
        auto* view = dynamic_cast<kit::Control*>(views_[i]);
        if (tag == partLevelTag_ && view && isPartLevelKind(control.kind)) {
            if (partLevel_)
                partLevel_->setValue(value);
            view->setValue(value);
            view->setDirty(true);
            return;
        }
        const int fixed = fixedTargetOfKind(control.kind);
        if (view && fixed >= 0 && tag == parameterBase_ + fixed &&
            (control.kind == 23 || builtKinds_[i] == control.kind)) {
            if (control.kind == 22)
                view->setValue(indexToParameterValue(gainToLevelStep(value) + kGainZeroEntry));
            else if (control.kind == 23)
                view->setValue(value > 0.0f ? indexToParameterValue(1) : 0.0f);
            else if (control.kind == 30 || control.kind == 31)
                view->setValue(indexToParameterValue(parameterValueToIndex(value)));
            else if (control.kind == 32 || control.kind == 33)
                // "Ignore" is the layer's thinning rule without release round robins.
                view->setValue(ignoreReleaseRoundRobinsValue(control.kind));
            else if (isWaveformKind(control.kind))
                // The view is its selector's menu, whose entries are waveform names,
                // not steps of the value: the selector shows the name it stands for.
                showWaveformValue(i, tag, value);
            else
                view->setValue(value);
            view->setDirty(true);
            return;
        }
        for (int j = 0; j < control.getRoutingCount(); ++j) {
            if (control.routingTarget(j) < 0 || control.routingTarget(j) + parameterBase_ != tag)
                continue;
            // The editor passes on every parameter of the part when any one changes:
            // only a new value of the target is the touch a learn waits for.
            float& seen = seenValues_[std::size_t(it - tagSlots_.begin())];
            const bool changed = seen != value;
            seen = value;
            if (learnPending_) {
                if (!changed) {
                    found = true;
                    break;
                }
                learned_ = 1;
            } else if (view) {
                float shown = 0.0f;
                if (engine_->controlValueFromTargets(i, shown)) {
                    view->setValue(shown);
                    view->setDirty(true);
                }
            }
            learnPending_ = 0;
            found = true;
            break;
        }
    }
    if (found)
        return;
    // 5. The thinning button shows whether thinning applies.
    if (tag == thinningButtonTag()) {
        refreshThinningButton();
        return;
    }
    // 6. A scene recalled: the routable controls show the scene's values.
    if (value > 0.01f && tag >= sceneTagBase_ && tag < sceneTagBase_ + CustomControlsEngine::kSceneCount &&
        engine_) {
        const int k = tag - sceneTagBase_;
        kit::Control* sceneView = nullptr;
        for (int i = 0; i < kControlCount; ++i) {
            auto* view = dynamic_cast<kit::Control*>(views_[i]);
            if (!view)
                continue;
            if (isSceneKindFollowing(builtKinds_[i])) {
                if (!sceneView)
                    sceneView = view;
                continue;
            }
            if (!CustomControl::isRoutableKind(builtKinds_[i]))
                continue;
            view->setValue(engine_->getSceneValue(k, i));
            view->setDirty(true);
        }
        if (sceneView) {
            currentScene_ = k;
            sceneView->setValue(indexToParameterValue(k));
            sceneView->setDirty(true);
            return;
        }
    }
    // 7. A waveform control's change reaches its page's selector.
    for (int i = 0; i < kControlCount && shown; ++i) {
        if (!views_[i] || frames_[i]->getTag() != tag)
            continue;
        if (isWaveformKind(builtKinds_[i]))
            for (GOPane* container : containers_)
                if (container)
                    container->setParameter(tag, value);
        break;
    }
    // 8. The thinning lock: exactly 1 clears the flag word's keep-thinning bit, any
    // other value sets it.
    if (tag == kThinningLockTag && partEngine_)
        followThinningLock(value);
    GOPane::setParameter(tag, value);
}

void CustomControlPane::showWaveformValue(int i, std::int32_t tag, float value)
{
    for (int slot = 0; slot < kWaveformSlots; ++slot)
        if (waveformOwners_[slot] == i && waveformSlots_[slot])
            waveformSlots_[slot]->setParameter(tag, value);
}

void CustomControlPane::sendHidden(std::int32_t tag, float value)
{
    if (!sender_) {
        sender_ = new WhiteTextLabel(-99, -99, this, 1, 1);
        sender_->setMouseEnabled(false);
        addView(sender_);
    }
    sender_->setTag(tag);
    sender_->setValue(value);
    GOPane::valueChanged(nullptr, sender_);
}

bool CustomControlPane::sendFixedKind(int i, kit::Control* control)
{
    const int kind = builtKinds_[i];
    const float value = control->getValue();
    switch (kind) {
    case 22:
        sendHidden(parameterBase_ + kGainParameter,
                   levelStepToGain(parameterValueToIndex(value) - kGainZeroEntry));
        return true;
    case 23:
        // The part's switch takes exactly 0 or 1, whatever the view's value.
        sendHidden(parameterBase_ + kFilterSwitchParameter, value > 0.0f ? 1.0f : 0.0f);
        return true;
    case 30:
    case 31:
        sendHidden(parameterBase_ + fixedTargetOfKind(kind), value);
        return true;
    case 32:
    case 33:
        return sendIgnoreReleaseRoundRobins(kind, value);
    default:
        return false;
    }
}
