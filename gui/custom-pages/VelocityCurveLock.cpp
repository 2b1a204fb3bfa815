// The part's velocity curve on the settings pane of a paged skin, with the lock that
// keeps the curve as the user's default: with the lock on, every change of the curve
// (a dragged point, a preset chosen, the lock turned on) writes the curve to the
// user's default curve file, so the next patch starts from it.
#include "BitmapButtons.h"
#include "CustomControlPane.h"
#include "DiagnosticsLog.h"
#include "FileOperations.h"
#include "PagePanes.h"
#include "PngBitmap.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "VelocityCurvePresetsPane.h"

namespace {

// Where the curve and the lock sit from the settings area's corner and the skin's
// "VelCurveX" / "VelCurveY".
constexpr double kVelocityCurveLeft = 500;
constexpr double kVelocityCurveTop = 230;
constexpr double kVelocityLockLeft = 669;
// The compact curve with its preset menu below it.
constexpr double kVelocityCurveWidth = 200;
constexpr double kVelocityCurveHeight = 150;
constexpr double kVelocityLockTop = 207;
// The folders between the data folder and the default curve file.
constexpr int kVelocityDefaultFolderLevels = 4;

} // namespace

void CustomControlPane::retireVelocityCurve()
{
    GOPane* holder = settingsPane_ ? settingsPane_->contentPage() : nullptr;
    if (velocityCurve_) {
        if (holder)
            holder->removeSubPane(velocityCurve_, true);
        // The curve may be the one whose event rebuilt the pane: it is deleted later.
        removed_.push_back(velocityCurve_);
        velocityCurve_ = nullptr;
    }
    retireViewOf(settingsPane_, velocityLock_);
}

void CustomControlPane::placeVelocityCurve()
{
    retireVelocityCurve();
    GOPane* holder = settingsPane_ ? settingsPane_->contentPage() : nullptr;
    if (!holder || !isPagedMode())
        return;
    const double x = originX_ + skin_.value("ImageInfoSettingsX") + skin_.value("VelCurveX");
    const double y = originY_ + skin_.value("ImageInfoSettingsY") + skin_.value("VelCurveY");
    const kit::Color& c = skin_.colour(SkinColour::General);
    const std::uint32_t argb = 0xff000000u | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue;
    velocityCurve_ = new VelocityCurvePresetsPane(std::int32_t(x + kVelocityCurveLeft), std::int32_t(y + kVelocityCurveTop),
                                                  nullptr, this, parameterBase_ + kVelocityCurveFirst, partEngine_,
                                                  VelocityCurvePresetsPane::kCompactLayout, argb, nullptr, nullptr,
                                                  nullptr, nullptr);
    // The curve's views are placed in the pane's coordinates, as every view of the
    // settings page is: the curve's own pane starts at the page's corner.
    const kit::Rect area(0, 0, x + kVelocityCurveLeft + kVelocityCurveWidth, y + kVelocityCurveTop + kVelocityCurveHeight);
    velocityCurve_->setViewSize(area, true);
    velocityCurve_->setMouseableArea(area);
    holder->addSubPane(velocityCurve_);
    for (int k = 0; k < 4; ++k)
        velocityCurve_->setParameter(parameterBase_ + kVelocityCurveFirst + k,
                                     engineValue(parameterBase_ + kVelocityCurveFirst + k));
    if (kit::Bitmap* picture = skin_.image(SkinImage::LockButton)) {
        auto* lock = new ToggleButton(x + kVelocityLockLeft, y + kVelocityLockTop, this, -1, picture);
        lock->setValue(velocityCurveLocked() ? 1.0f : 0.0f);
        settingsPane_->addControl(lock);
        velocityLock_ = lock;
    }
}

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
