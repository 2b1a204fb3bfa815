/*
 * Builds a menu whose entry positions count down from the highest transposition, with the middle
 * entry as both the initial choice and the default.
 */
#include "SemitoneMenu.h"

#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <cstdio>

SemitoneMenu::SemitoneMenu(double x, double y, GOControlListener* owner, std::int32_t tag, double width,
                           std::int32_t stepperKind, kit::Bitmap* upper, kit::Bitmap* lower, void*)
    : SteppedPopupMenu(x, y, owner, tag, width, 0, 1, stepperKind, upper, lower, nullptr)
{
    const kit::Color accent = themeColors[0];
    applyStandardLook(this, accent, true);
    resizeControl(this, width, -1);
    setFontColor(accent);
    for (std::int32_t i = 0; i < kEntryCount; ++i) {
        const std::int32_t semitones = semitonesOfIndex(i);
        char text[8];
        // Zero takes the second format, so it reads "0 " and not "+0 ". The longest text, "+24 ",
        // needs five bytes with its terminator.
        std::snprintf(text, sizeof text, semitones > 0 ? "%+d " : "%d ", int(semitones));
        addEntry(text);
    }
    const float zero = indexToParameterValue(kZeroIndex);
    setDefaultValue(zero);
    selectIndex(kZeroIndex);
}
