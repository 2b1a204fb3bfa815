#include "TuningAndNumberMenus.h"

#include "FileOperations.h"
#include "PathTexts.h"
#include "RhEngine.h"
#include "ValueConversions.h"

#include <cstdio>

namespace {

// The menus' text colour on the editor's dark pages.
const kit::Color& standardFontColor() { return kit::kWhite; }

} // namespace

const SimpleString& tuningFileExtension()
{
    static const SimpleString extension("tun");
    return extension;
}

SimpleString TuningFileMenu::folderFor(const char* dataFolder)
{
    SimpleString folder(dataFolder ? dataFolder : "");
    appendPathComponent(folder, "Settings Library");
    appendPathComponent(folder, "Presets");
    appendPathComponent(folder, "Tuning File");
    return folder;
}

TuningFileMenu::TuningFileMenu(RhEngine* engine, double x, double y, PresetMenuOwner* presetListener,
                               GOControlListener* owner, std::int32_t tag)
    : PresetMenu(x, y, presetListener, owner, SimpleString(""), tuningFileExtension(), false, false, true,
                 "Tuning File", true, tag, kInitialWidth, true, nullptr, false)
{
    SimpleString data;
    if (engine)
        engine->getDataFolder(data);
    // The folders above it may be missing in a fresh data folder as well.
    SimpleString level(data.text());
    for (const char* name : {"Settings Library", "Presets"}) {
        appendPathComponent(level, name);
        makeFolder(level.text());
    }
    // Set without a listing: the menu lists the folder when it is first opened,
    // stepped or asked for its count, so a page full of them opens quickly.
    setRootFolder(folderFor(data.text()), false);
    applyStandardLook(this, standardFontColor(), true);
}

OctaveMenu::OctaveMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
                       std::int32_t stepperKind, kit::Bitmap* stepperSkin)
    : SteppedPopupMenu(x, y, listener, tag, width, 0, 1, stepperKind, nullptr, nullptr, stepperSkin)
{
    for (const char* text : {"+2", "+1", "0", "-1", "-2"})
        addEntry(text);
    selectIndex(kZeroIndex);
    // Resetting the control returns to no transpose.
    setDefaultValue(getValue());
}

NumberMenu::NumberMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
                       std::int32_t stepperKind, kit::Bitmap* stepperSkin)
    // The entries run upward: the step buttons are swapped against the octave menu's.
    : SteppedPopupMenu(x, y, listener, tag, width, 0, -1, stepperKind, nullptr, nullptr, stepperSkin)
{
    applyStandardLook(this, standardFontColor(), false);
    resizeControl(this, width, -1);
    for (int n = 0; n < kEntryCount; ++n) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", n);
        addEntry(text);
    }
}

DecibelStepMenu::DecibelStepMenu(double x, double y, GOControlListener* listener, std::int32_t tag, double width,
                                 std::int32_t stepperKind, kit::Bitmap* stepperSkin)
    : SteppedPopupMenu(x, y, listener, tag, width, 0, 1, stepperKind, nullptr, nullptr, stepperSkin)
{
}

std::int32_t DecibelStepMenu::getChoiceCount(char*) { return 0; }
