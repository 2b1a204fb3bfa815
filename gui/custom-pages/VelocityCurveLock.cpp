// The lock beside the part's velocity curve on the settings pane of a paged skin keeps
// the curve as the user's default: with the lock on, every change of the curve (a
// dragged point, a preset chosen, the lock turned on) writes the curve to the user's
// default curve file, so the next patch starts from it.
#include "BitmapButtons.h"
#include "CustomControlPane.h"
#include "DiagnosticsLog.h"
#include "FileOperations.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "VelocityCurvePresetsPane.h"

namespace {

// The folders between the data folder and the default curve file.
constexpr int kVelocityDefaultFolderLevels = 4;

} // namespace

void CustomControlPane::saveUserDefaultVelocityCurve()
{
    auto* synth = dynamic_cast<SynthEngine*>(partEngine_);
    if (!velocityCurveLocked() || !synth)
        return;
    SimpleString path;
    synth->getUserVelocityCurvePath(path);
    makeParentFolders(path.text(), kVelocityDefaultFolderLevels);
    if (!synth->saveVelocityCurveFile(path.text(), 1))
        logMessage("Custom controls: the default velocity curve could not be written: %s", path.text());
}

bool CustomControlPane::handleVelocityCurveControl(kit::Control* control)
{
    if (!velocityCurve_ || !control)
        return false;
    const std::int32_t tag = control->getTag();
    const std::int32_t first = parameterBase_ + kVelocityCurveFirst;
    if (tag >= first && tag < first + 4 && control != velocityLock_) {
        // A point moved: the curve is no longer the preset it was named after.
        if (partEngine_)
            partEngine_->setParameterText(kVelocityCurveName, "");
        GOPane::valueChanged(nullptr, control);
        saveUserDefaultVelocityCurve();
        return true;
    }
    if (control == velocityLock_) {
        if (control->getValue() > 0.5f) {
            *editorFlags_ &= ~kVelocityLockOff;
            saveUserDefaultVelocityCurve();
        } else {
            *editorFlags_ |= kVelocityLockOff;
        }
        return false;
    }
    if (control == velocityCurve_->presetMenu())
        saveUserDefaultVelocityCurve();
    return false;
}
