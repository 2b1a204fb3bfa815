// Captures of a choice control's positions and of the part's scenes, made with the
// properties panel's "Capture" and "X" buttons beside the choice texts; each acts on
// the first selected control. The values themselves live in the part engine.
#include "Alerts.h"
#include "ControlProperties.h"
#include "Frame.h"
#include "LabelledComposites.h"
#include "CustomControl.h"
#include "ControlKinds.h"
#include "CustomControlPane.h"
#include "DesignerPanel.h"
#include "CustomControlsEngine.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "ValueConversions.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {


// A "Caution" question answered "Yes".
bool confirmed(const char* question) { return QuestionBox(1).askCaution(question) == 1; }

double defaultSceneRandom()
{
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

double (*sceneRandomSource)() = defaultSceneRandom;

} // namespace

void CustomControlPane::onCaptureButton(int k, std::int32_t buttons)
{
    const int i = firstSelected();
    CustomControl control;
    if (k < 0 || k >= kChoiceTextCount || i < 0 || !engine_ || !engine_->getCustomControl(i, control))
        return;
    if (controlkinds::isSceneKind(control.kind)) {
        captureScene(k);
        return;
    }
    if (control.getRoutingCount() == 0) {
        showNotice("Must assign target(s) before capturing", "Notice");
        return;
    }
    const bool captured = engine_->isStepDefined(i, k) != 0;
    if (buttons & kit::kAlt) {
        if (captured && confirmed("Clear target definition?"))
            engine_->clearStepValue(i, k);
    } else if (!captured || confirmed("Overwrite prior target definition?")) {
        engine_->captureStepValue(i, k);
    }
    refreshCaptureIndicator(k);
}

void CustomControlPane::onClearButton(int k)
{
    const int i = firstSelected();
    CustomControl control;
    if (k < 0 || k >= kChoiceTextCount || i < 0 || !engine_ || !engine_->getCustomControl(i, control))
        return;
    if (controlkinds::isSceneKind(control.kind)) {
        if (engine_->isSceneCaptured(k))
            engine_->clearScene(k);
    } else if (control.getRoutingCount() > 0 && engine_->isStepDefined(i, k)) {
        engine_->clearStepValue(i, k);
    }
    refreshCaptureIndicator(k);
}

void CustomControlPane::captureScene(int k)
{
    if (k < 0 || k >= CustomControlsEngine::kSceneCount || !engine_)
        return;
    if (engine_->isSceneCaptured(k) && !confirmed("Overwrite prior scene definition?"))
        return;
    if (!engine_->captureScene(k))
        return;
    refreshCaptureIndicator(k);
    // The scene's parameter goes out as the pane's own change, so that the engine
    // recalls the scene just captured and the host sees the change.
    WhiteTextLabel* receiver = sceneReceivers_[k];
    receiver->setValue(1.0f);
    GOPane::valueChanged(nullptr, receiver);
}

void CustomControlPane::clearAllScenes()
{
    if (!engine_)
        return;
    for (int k = 0; k < CustomControlsEngine::kSceneCount; ++k) {
        engine_->clearScene(k);
        refreshCaptureIndicator(k);
    }
}

void CustomControlPane::refreshCaptureIndicator(int k)
{
    if (!properties_ || k < 0 || k >= ControlPropertiesPanel::kChoiceFields)
        return;
    const int i = firstSelected();
    CustomControl control;
    bool lit = false;
    if (i >= 0 && engine_ && engine_->getCustomControl(i, control))
        lit = controlkinds::isSceneKind(control.kind) ? engine_->isSceneCaptured(k) != 0 : engine_->isStepDefined(i, k) != 0;
    // The designer panel's choice field of the same index shows it too.
    TextEditField* fields[] = {properties_->choiceFields[k], designer_ ? designer_->choiceField(k) : nullptr};
    for (TextEditField* field : fields) {
        if (!field)
            continue;
        field->setBackColor(lit ? ControlPropertiesPanel::highlightColour() : kit::Color(255, 255, 255, 255));
        field->invalid();
    }
}

void CustomControlPane::setSceneRandomSource(double (*source)())
{
    sceneRandomSource = source ? source : defaultSceneRandom;
}

void CustomControlPane::selectScene(int i, kit::Control* control)
{
    if (isSlotSelected(i))
        selectionKeep_ = 20;
    // A click on a scene button tags the report with that button's scene parameter.
    const std::int32_t reported = control->getTag();
    const int chosen = reported >= sceneTagBase_ && reported < sceneTagBase_ + CustomControlsEngine::kSceneCount
                           ? reported - sceneTagBase_
                           : int(parameterValueToIndex(control->getValue()));
    const int k = std::clamp(chosen, 0, CustomControlsEngine::kSceneCount - 1);
    // The view takes its own tag back, so that its scene follows the part again.
    if (auto* scenes = dynamic_cast<LabelledTextChoice*>(views_[i]))
        scenes->chooseAt(true, kit::Point());
    currentScene_ = k;
    // A fresh value each time, so that choosing the same scene again is still a change
    // the engine and the host see.
    const double r = std::clamp(sceneRandomSource(), 0.0, std::nextafter(1.0, 0.0));
    const std::int32_t tag = sceneTagBase_ + k;
    kit::Frame* frame = getFrame();
    if (frame)
        frame->beginEdit(tag);
    sendHidden(tag, float(0.8 + 0.15 * r));
    if (frame)
        frame->endEdit(tag);
}
