#pragma once
// The editor's standard choice control: a popup menu with previous/next arrows at its
// right end and an optional caption below, as one composite control with one tag, one
// listener and one value (the menu's). The arrows step through the menu; every change
// reaches the listener with the selector as the control.
//
// Kinds: over a plain popup menu, over an XML menu, over a preset menu (whose arrows
// load the previous or next preset), and the waveform selector, a preset selector over
// folders of waveform bundles that draws a waveform above its menu.
#include "CompositeControl.h"
#include "GOControlListener.h"
#include "KitTypes.h"

#include <cstdint>
#include <vector>

class PopupMenu;
class PresetMenu;
class PresetMenuOwner;
class SimpleString;
class StepperButtons;
class StepperControl;
class StringList;
class TextLabel;

namespace kit {
class Bitmap;
class FontDesc;
}

// How a selector is laid out; the defaults give a 100 x 20 selector with the default
// arrow buttons and no caption.
struct SelectorLook {
    double width = 100;
    double height = 20;
    bool wrapBackwards = false;
    std::int32_t wheelDirection = 1;
    // -3 none, -2 the given switch, -1 the given buttons, 0 the default buttons,
    // 1 the switch 8203, 2 the switch 6096.
    std::int32_t stepperKind = 0;
    kit::Bitmap* upperBitmap = nullptr;
    kit::Bitmap* lowerBitmap = nullptr;
    kit::Bitmap* switchBitmap = nullptr;
    kit::Color fontColour = kit::kWhite;
    kit::FontDesc* font = nullptr;
    kit::Bitmap* background = nullptr;
    double captionWidth = 0;
    double captionHeight = 0;
    const char* captionText = nullptr;
    double captionGap = 0;
};

class MenuSelector : public CompositeControl, public GOControlListener {
public:
    MenuSelector(double x, double y, kit::ControlListener* listener, std::int32_t tag, const SelectorLook& look);
    // Deletes the stepper after the composite's children went.
    ~MenuSelector() override;
    const char* getTypeName() const override { return "MenuSelector"; }

    std::int32_t getChoiceCount(char* text) override;
    // Every report of the menu or the stepper: the arrows step, then the listener hears
    // of the selector.
    virtual void onChildChange(kit::DrawContext* context, kit::Control* control);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setCaptionFontColour(const kit::Color& colour);
    void setCaptionFont(kit::FontDesc* font);

    PopupMenu* getMenu() const { return menu; }
    StepperControl* getStepper() const { return stepper; }
    TextLabel* getCaption() const { return caption; }

    bool wrapBackwards = false;

protected:
    // For the kinds that bring their own menu (placed at x, y).
    MenuSelector(PopupMenu* ownMenu, double x, double y, kit::ControlListener* listener, std::int32_t tag,
                 const SelectorLook& look);
    void build(double x, double y, std::int32_t tag, const SelectorLook& look);
    // The index the arrows move to from the current one.
    std::int32_t steppedIndex(bool upper) const;

    StepperControl* stepper = nullptr;
    PopupMenu* menu;
    kit::ControlListener* listener;
    TextLabel* caption = nullptr;
    StepperButtons* ownedStepperButtons = nullptr;
};

class XmlMenuSelector : public MenuSelector {
public:
    // The XML menu's owner is the listener, which hears choices made in the menu itself
    // with the menu as the control; the arrows report through the selector.
    XmlMenuSelector(const SimpleString& xml, double x, double y, GOControlListener* listener, std::int32_t tag,
                    const SelectorLook& look);
    const char* getTypeName() const override { return "XmlMenuSelector"; }
    void onChildChange(kit::DrawContext* context, kit::Control* control) override;
};

// The preset arguments of a preset selector, as the preset menus take them.
struct PresetSelectorMenu {
    // 0 a preset menu, 1 a folder preset menu, 2 a protected preset menu.
    std::int32_t type = 0;
    PresetMenuOwner* owner = nullptr;
    const char* folder = "";
    const char* extension = "";
    bool offerSave = false;
    bool offerCopyPaste = false;
    bool wheelSkipsCommands = true;
    const char* kindName = "";
    bool lazy = false;
    std::int32_t kind = 0;
    bool appendWord = false;
    const StringList* extraEntries = nullptr;
};

class PresetSelector : public MenuSelector {
public:
    // The menu's listener is the selector's listener: the preset menu reports its own
    // choices and loads.
    PresetSelector(const PresetSelectorMenu& presets, double x, double y, GOControlListener* listener,
                   std::int32_t tag, const SelectorLook& look);
    const char* getTypeName() const override { return "PresetSelector"; }
    // The upper arrow loads the previous preset, the lower one the next.
    void onChildChange(kit::DrawContext* context, kit::Control* control) override;
    // Up acts as the upper arrow, down as the lower one.
    bool onWheel(const kit::Point& where, float distance, std::int32_t buttons) override;
    PresetMenu* getPresetMenu() const;
};

class WaveformBundleSelector;

// Refills the selector's samples before each drawing.
class WaveformSource {
public:
    virtual ~WaveformSource() = default;
    virtual void refillSamples(WaveformBundleSelector* selector) = 0;
};

class WaveformBundleSelector : public PresetSelector {
public:
    WaveformBundleSelector(double x, double y, GOControlListener* listener, PresetMenuOwner* presetOwner,
                           const SimpleString& folder, float curveHeightFraction, float gain, std::int32_t tag,
                           std::int32_t pointCount, std::int32_t margin, double height, kit::Bitmap* waveBackground,
                           WaveformSource* source, const StringList* extraEntries, const kit::Color& lineColour,
                           const kit::Color& fillColour, std::int32_t kind, std::int32_t lineWidth);
    const char* getTypeName() const override { return "WaveformBundleSelector"; }
    void draw(kit::DrawContext* context) override;

    std::vector<float> samples;
    kit::Color lineColour;
    kit::Color fillColour;
    std::int32_t startIndex = 0;
    std::int32_t stride = 1;
    // 0 or less: the largest sample drawn, found at each drawing.
    float peak = -1;
    kit::Bitmap* waveBackground;
    std::int32_t margin;
    float gain;
    float curveHeightFraction;
    std::int32_t lineWidth;
    WaveformSource* source;
};
