// The view of each custom control kind: which composite the pane builds, from which
// skin pictures (or the part editor's defaults), at what size and with which first
// value. Main thread only, inside a rebuild.
#include "BitmapCache.h"
#include "ControlKinds.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "SteppersAndContextMenus.h"
#include "CustomControlsEngine.h"
#include "DrawContext.h"
#include "FontsByName.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "MenuSelectors.h"
#include "PngBitmap.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SteppedKnobs.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "ValueConversions.h"
#include "WaveformPane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kRadioKnobTextsMessage = "Radio knob requires two or more text labels";
constexpr const char* kWaveformLimitMessage =
    "Cannot add another waveform control.  Reached limit.  Delete other waveforms.";
// Layer A's first parameter above the part's.
constexpr std::int32_t kWaveformLayerBase = 7;
// Asks for texts 0 to 98 at most, so a control whose texts never run out still ends the loop in
// collectChoiceTexts.
constexpr int kChoiceTextLimit = 99;
// Stored widths and places come from patch files; beyond these no page reaches.
constexpr int kLargestControlWidth = 900;
// Applied with both signs to a control's x and y before the origin and the skin's own shift are
// added.
constexpr int kFarthestPlace = 4000;
constexpr int kHighestStyle = CustomSkin::kStyleCount - 1;

int viewsPointSize(int sizeClass) { return CustomSkin::pointsOfSizeClass(sizeClass); }

// The control's texts in order, up to the first empty or missing one.
void collectChoiceTexts(const CustomControl& control, StringList& out)
{
    // Stopping at the first gap keeps an entry's index equal to its text's number: with texts 0, 1
    // and 3 filled in, only 0 and 1 are taken.
    for (int k = 0; k < kChoiceTextLimit; ++k) {
        SimpleString text;
        if (!control.getChoiceText(k, text) || text.isEmpty())
            break;
        out.addCopy(text);
    }
}

// A missing picture measures 0, so the callers' std::max falls through to the label's width or a
// fixed minimum.
int imageWidth(const kit::Bitmap* image) { return image ? int(image->getWidth()) : 0; }
int imageHeight(const kit::Bitmap* image) { return image ? int(image->getHeight()) : 0; }

} // namespace

// The result can be null, and callers differ in what they do then: styleImageOrDefault substitutes
// a built-in picture, the sliders hand the null on, and the menu keeps it to choose its size.
kit::Bitmap* CustomControlPane::styleImage(SkinStyleFamily family, int style) const
{
    // Style n is the skin's file n ("KnobStack_1" for style 1), held in slot n - 1;
    // style 0 shares the first file.
    return skin_.style(family, std::clamp(style, 1, CustomSkin::kStyleCount) - 1);
}

// Only the knob's default varies with the style. The on/off button, the scene button and the
// graphic have no case of their own and share the button's picture.
kit::Bitmap* CustomControlPane::defaultStyleImage(SkinStyleFamily family, int style)
{
    switch (family) {
    case SkinStyleFamily::KnobStack:
        // Unlike the skin's files, styles 0 and 1 differ here; any style above 3 takes the last
        // entry, so style 7 gives entry 3.
        return BitmapCache::getBitmap(kDefaultKnobIds[std::clamp(style, 0, 3)]);
    case SkinStyleFamily::MenuBackground:
        return BitmapCache::getBitmap(kDefaultMenuId);
    case SkinStyleFamily::RadioKnobStack:
        return BitmapCache::getBitmap(kDefaultRadioKnobId);
    default:
        return BitmapCache::getBitmap(kDefaultButtonId);
    }
}

kit::Bitmap* CustomControlPane::styleImageOrDefault(SkinStyleFamily family, int style) const
{
    if (kit::Bitmap* image = styleImage(family, style))
        return image;
    return defaultStyleImage(family, std::clamp(style, 0, kHighestStyle));
}

// Tags count from parameterBase_ while the engine counts from the part's first parameter: with a
// base of 1000, tag 1012 reads parameter 12. Without an engine every control starts at 0.
float CustomControlPane::engineValue(std::int32_t tag) const
{
    return partEngine_ ? partEngine_->getParameter(tag - parameterBase_) : 0.0f;
}

kit::FontDesc* CustomControlPane::skinFont(SkinFont font, int sizeClass) const
{
    return getFontByName(skin_.fontNames[int(font)].text(), sizeClass);
}

// Kinds 11 and 20 stack their buttons, so their width is one button plus the longest text beside
// it. The others lay the buttons in a row, and the widest of four demands wins: the stored width,
// the bare pictures, 50 pixels, or the pictures spread out for their texts.
int CustomControlPane::radioWidth(int kind, int controlWidth, int sizeClass, const StringList& texts, int imageW,
                                  int widestText)
{
    const int h = viewsPointSize(sizeClass);
    if (kind == 11 || kind == 20) {
        int n = 1;
        for (int k = 0; k < texts.count(); ++k)
            n = std::max(n, int(std::strlen(texts.textAt(k))));
        // The text is estimated as 5/4 of the point size per byte, not measured: 6 characters at
        // 12 points give 90, and a 20-pixel picture makes 110.
        return std::max(30, n * h * 5 / 4) + imageW;
    }
    // Each text is centred under its button: the buttons' pitch keeps the widest text
    // clear of its neighbours.
    const int pitch = std::max(imageW, widestText > 0 ? widestText + kRadioTextGap : 0);
    // Both outer texts stick out past their buttons, hence twice the overhang. Three texts,
    // 20-pixel buttons and a widest text of 41 give 2 * 11 + 2 * pitch + 20. With no texts and
    // nothing measured this comes to 0 and the floor of 50 holds.
    const int spread = imageW > 0 ? 2 * radioTextOverhang(widestText, imageW) + (texts.count() - 1) * pitch + imageW
                                  : texts.count() * pitch;
    return std::max({controlWidth, texts.count() * imageW, 50, spread});
}

// Half of what the widest text exceeds its button by, rounded up so that no pixel is cut: 41 over
// 20 gives 11. A text that fits its button gives 0. radioWidth and the radio group must use the
// same figure, or the first button would not sit where the width allows for it.
int CustomControlPane::radioTextOverhang(int widestText, int imageW)
{
    return imageW > 0 ? std::max(0, (widestText - imageW + 1) / 2) : 0;
}

// For the stacked kinds the stored width serves as the height, since the group runs downwards. The
// others add up the text, half the picture and 12: 12 points with a 40-pixel picture give 44.
int CustomControlPane::radioHeight(int kind, int controlWidth, int sizeClass, int imageH)
{
    if (kind == 11 || kind == 20)
        return std::max(controlWidth, 50);
    return viewsPointSize(sizeClass) + imageH / 2 + 12;
}

// The tallest of three demands wins: the background (18 without one), a third of the stepper
// picture and one and a half times the text size. No background, a 66-pixel stepper and 14 points
// give max(18, 22, 21) = 22.
int CustomControlPane::menuHeight(int backgroundH, const kit::Bitmap* stepper, int menuPoints)
{
    int h = backgroundH > 0 ? backgroundH : 18;
    if (stepper)
        h = std::max(h, imageHeight(stepper) / 3);
    return std::max(h, menuPoints * 3 / 2);
}

// A negative width means "not set yet", and only for kinds whose width follows the picture. It is
// settled once here, in the caller's copy and in the engine, so later rebuilds find a width of 0
// or more and leave it alone. The engine receives the whole copy, including the x and y that
// buildControlView has already limited.
int CustomControlPane::resolveImageWidth(int i, CustomControl& control, const kit::Bitmap* image, bool vertical)
{
    if (control.width >= 0 || !controlkinds::widthFollowsImage(control.kind))
        return control.width;
    // A vertical slider's "width" is its length, so it comes from the height of the slot picture.
    control.width = image ? (vertical ? imageHeight(image) : imageWidth(image)) : 120;
    // The engine keeps the width the page shows, so that a saved patch holds it.
    if (engine_)
        engine_->setCustomControl(i, control);
    return control.width;
}

// Chooses the composite by the kind's view and works on a limited copy of the stored control. Most
// cases only set valueControl and leave the mouse settings, the container and views_ to the shared
// end of the method. Lines and waveforms register themselves and return before it.
void CustomControlPane::buildControlView(int i, const CustomControl& stored)
{
    using controlkinds::viewOf;
    const ControlView kindView = viewOf(stored.kind);
    if (stored.kind < kFirstViewKind || stored.kind > kLastViewKind || kindView == ControlView::None)
        return;
    CustomControl control(stored);
    control.x = std::clamp(control.x, -kFarthestPlace, kFarthestPlace);
    control.y = std::clamp(control.y, -kFarthestPlace, kFarthestPlace);
    // A negative width must survive for kinds that follow their picture: clamping it to 0 here
    // would hide from resolveImageWidth that it was never set.
    if (control.width >= 0 || !controlkinds::widthFollowsImage(control.kind))
        control.width = std::clamp(control.width, 0, kLargestControlWidth);
    // A second limit beside the one in styleImage, because the default pictures are looked up with
    // this value as well.
    const int style = std::clamp(control.style, 0, kHighestStyle);
    const double x = originX_ + control.x + skin_.value("AllControlsX");
    const double y = originY_ + control.y + skin_.value("AllControlsY");
    // Keeps the index into containers_ in range: a page number too high puts the control on the
    // last page, a negative one on the first.
    const int page = std::clamp(control.page, 0, kPageContainers - 1);
    // The control's index can be recovered from its tag by subtracting controlTagBase_. Kinds 16
    // and 34 and the valueless views use another tag.
    const std::int32_t tag = controlTagBase_ + i;
    const int lsz = control.labelSize;
    // Points into the local copy, so it is good only until this method returns.
    const char* label = control.label.text();
    // An estimate of one point size per byte, enough to keep the label from being cut: 5
    // characters at 12 points give 60.
    const int labelEst = int(std::strlen(label)) * viewsPointSize(lsz);
    const int labelW = std::max(20, labelEst);
    // The knobs take the stored offset as it is; the other labelled composites get these 8 pixels
    // more.
    const int gap = control.labelOffset + 8;
    // Polarity 1 starts in the middle of the range, everything else at the bottom. Only the knobs
    // and sliders start from this; toggles, radio groups, menus and radio knobs ask the engine.
    const float firstValue = control.polarity == 1 ? 0.5f : 0.0f;
    GOPane* container = containers_[page];

    kit::View* view = nullptr;
    kit::Control* valueControl = nullptr;
    switch (kindView) {
    case ControlView::ToggleButton: {
        kit::Bitmap* image = styleImageOrDefault(SkinStyleFamily::OnOffButton, style);
        auto* button = new LabelledToggleButton(x, y, this, tag, image, std::max(imageWidth(image), labelEst), 30,
                                                label, gap);
        button->setValue(engineValue(tag));
        valueControl = button;
        break;
    }
    case ControlView::StaticText:
    case ControlView::TextToggle: {
        // Both kinds share one composite. The static text gets tag -1, the same colour for on and
        // off and no value, so it has no state to show.
        const bool toggles = kindView == ControlView::TextToggle;
        const SkinFont family = toggles ? SkinFont::OnOffText : SkinFont::PlainText;
        const kit::Color clear(0, 0, 0, 0);
        const kit::Color onText = toggles ? skin_.colour(SkinColour::On) : skin_.colour(SkinColour::PlainTextControl);
        const kit::Color offText =
            toggles ? skin_.colour(SkinColour::Off) : skin_.colour(SkinColour::PlainTextControl);
        auto* text = new RuledCaption(x, y, control.width, 14, this, toggles ? tag : -1, toggles, false, false, onText,
                                      offText, clear, clear, clear, clear, false, 0,
                                      skin_.colour(SkinColour::GroupLine), skinFont(family, lsz), label);
        // One 14-pixel row, whatever the font's line height.
        kit::Rect row = text->getViewSize();
        row.bottom = row.top + 14;
        // The caption and the label inside it each hold their own rectangle, so both have to be
        // set to the row.
        text->label->setViewSize(row, false);
        text->setViewSize(row, false);
        if (toggles)
            text->setValue(engineValue(tag));
        valueControl = text;
        break;
    }
    case ControlView::Knob: {
        KnobArguments arguments;
        arguments.film = styleImageOrDefault(SkinStyleFamily::KnobStack, style);
        // Kind 34 stands for the part's level instead of a parameter of its own: it sends
        // partLevelTag_ and copies the value of partLevel_. The 0.75 shows only while there is no
        // such control to copy from.
        const bool partLevel = control.kind == 34;
        auto* knob = new LabelledKnob(x, y, this, partLevel ? partLevelTag_ : tag, arguments,
                                      std::max(imageWidth(arguments.film), labelEst), 30, label, control.labelOffset);
        knob->setValue(partLevel ? 0.75f : firstValue);
        if (partLevel && partLevel_)
            knob->setValue(partLevel_->getValue());
        valueControl = knob;
        break;
    }
    case ControlView::HorizSlider:
    case ControlView::VertSlider: {
        const bool vertical = kindView == ControlView::VertSlider;
        SliderArguments arguments;
        // No default is filled in for missing slider pictures here: the composite receives the
        // nulls, and resolveImageWidth must see whether the skin has a slot of its own.
        arguments.background =
            styleImage(vertical ? SkinStyleFamily::VertSliderSlot : SkinStyleFamily::HorizSliderSlot, style);
        arguments.track = styleImage(
            vertical ? SkinStyleFamily::VertSliderSlotHighlight : SkinStyleFamily::HorizSliderSlotHighlight, style);
        arguments.handle =
            styleImage(vertical ? SkinStyleFamily::VertSliderHandle : SkinStyleFamily::HorizSliderHandle, style);
        const int width = resolveImageWidth(i, control, arguments.background, vertical);
        // Clamped again because the width may just have come from a picture of any size; below 50
        // pixels the slider is not allowed to shrink.
        const int length = std::max(std::clamp(width, 0, kLargestControlWidth), 50);
        // The slider spans its length with the handle inside it: the handle's travel
        // is the rest.
        const kit::Bitmap* handle =
            arguments.handle ? arguments.handle
                             : BitmapCache::getBitmap(vertical ? defaultVertSliderHandleId : defaultSliderHandleId);
        const int handleExtent = vertical ? imageHeight(handle) : imageWidth(handle);
        // A length of 120 with a 20-pixel handle leaves 100 of travel. A handle longer than the
        // slider gives 0, not a negative travel.
        arguments.trackLength = std::max(length - handleExtent, 0);
        // Kind 16 is the slider counterpart of knob 34, with the same tag, source and 0.75 start.
        const bool partLevel = control.kind == 16;
        const std::int32_t sliderTag = partLevel ? partLevelTag_ : tag;
        kit::Control* slider = nullptr;
        if (vertical)
            slider = new LabelledVertSlider(x, y, this, sliderTag, arguments, labelW, 30, label, gap);
        else
            slider = new CaptionedHorizSlider(x, y, this, sliderTag, arguments, labelW, 30, label, gap);
        slider->setValue(partLevel ? 0.75f : firstValue);
        if (partLevel && partLevel_)
            slider->setValue(partLevel_->getValue());
        valueControl = slider;
        break;
    }
    case ControlView::RadioGroup:
    case ControlView::SceneRadioGroup: {
        const bool scenes = kindView == ControlView::SceneRadioGroup;
        StringList texts;
        // This kind has two fixed choices; texts stored with the control are ignored.
        if (control.kind == 23) {
            texts.addCString("LPF");
            texts.addCString("HPF");
        } else {
            collectChoiceTexts(control, texts);
        }
        kit::Bitmap* image =
            styleImageOrDefault(scenes ? SkinStyleFamily::SceneButton : SkinStyleFamily::OnOffButton, style);
        // Button texts are set one size class below the label's, kept within 0 to 5: label class 4
        // gives 3, and both 6 and 9 give 5. The width and height estimates below still take the
        // label's own class.
        const int radioClass = lsz <= 0 ? 0 : (lsz > 6 ? 5 : lsz - 1);
        kit::FontDesc* radioFont = skinFont(SkinFont::Radio, radioClass);
        int widest = 0;
        if (radioFont) {
            // This small context is never shown; it exists to measure the texts in the font they
            // will be drawn with. Without a font, widest stays 0 and the buttons are spaced by
            // their picture alone.
            kit::DrawContext measure(4, 4);
            measure.setFont(radioFont);
            for (int k = 0; k < texts.count(); ++k)
                widest = std::max(widest, int(std::ceil(measure.getStringWidth(texts.textAt(k)))));
        }
        const int w = radioWidth(control.kind, control.width, lsz, texts, imageWidth(image), widest);
        const int h = radioHeight(control.kind, control.width, lsz, imageHeight(image));
        const bool vertical = control.kind == 11 || control.kind == 20;
        const kit::Color& radio = skin_.colour(SkinColour::Radio);
        // Only a row of buttons gets the overhang, which moves the first button in from the edge;
        // stacked buttons have their text beside them.
        auto* group = new LabelledTextChoice(x, y, w, h, this, tag, scenes ? sceneTagBase_ : -1, &texts, vertical,
                                             image, 0, radio, radio, 0, skinFont(SkinFont::Label, lsz), radioFont,
                                             vertical ? 0 : radioTextOverhang(widest, imageWidth(image)), labelW, 30,
                                             label, gap);
        // The scene group shows the pane's current scene, turned from an index into a control
        // value; the other groups show their engine parameter.
        group->setValue(scenes ? indexToParameterValue(currentScene_) : engineValue(tag));
        if (scenes) {
            // Right-clicked anywhere on it, the scene control offers "Capture Scene".
            setContextMenu(sceneMenu_, group);
            setContextMenu(sceneMenu_, group->choice);
        }
        valueControl = group;
        break;
    }
    case ControlView::Image: {
        auto* image = new ImageControl(x, y, styleImageOrDefault(SkinStyleFamily::Graphic, style), this, -1);
        view = image;
        valueControl = image;
        break;
    }
    case ControlView::Menu: {
        kit::Bitmap* background = styleImage(SkinStyleFamily::MenuBackground, style);
        // The default is only drawn and never sets the size. Width and height below ask
        // background, which stays null when the skin has no picture.
        kit::Bitmap* shown = background ? background : defaultStyleImage(SkinStyleFamily::MenuBackground, style);
        PngBitmap* stepper = skin_.image(SkinImage::MenuStepper);
        kit::Bitmap* stepperImage = stepper;
        // Sized by the skin's own picture: 120 without one, as the sliders.
        const int width =
            std::max(std::clamp(resolveImageWidth(i, control, background, false), 0, kLargestControlWidth), 50);
        SelectorLook look;
        look.width = width;
        look.height = menuHeight(background ? imageHeight(background) : 0, stepperImage,
                                 viewsPointSize(lsz));
        look.background = shown;
        look.font = skinFont(SkinFont::Menu, lsz);
        look.fontColour = skin_.colour(SkinColour::Menu);
        // Kind 13 is tested first, so it keeps its own stepper kind whether or not the skin brings
        // a stepper picture.
        look.stepperKind = control.kind == 13 ? -3 : (stepperImage ? -2 : 0);
        look.switchBitmap = stepperImage;
        look.captionWidth = labelW;
        look.captionHeight = 30;
        look.captionText = label;
        auto* selector = new MenuSelector(x, y, this, tag, look);
        PopupMenu* menu = selector->getMenu();
        // Kinds 22, 30 and 31 have fixed entries and ignore the control's stored texts; the rest
        // list those texts in order.
        if (control.kind == 22) {
            PopupMenu::addDecibelEntries(menu);
        } else if (control.kind == 30 || control.kind == 31) {
            char text[16];
            // Runs downwards, so entry 0 is "+24", entry 24 is "0" and entry 48 is "-24". Zero has
            // its own format because "%+d" would print "+0". The longest text takes 7 characters
            // and its terminator, well within the buffer.
            for (int v = 24; v >= -24; --v) {
                std::snprintf(text, sizeof text, v == 0 ? "%d    " : "%+d    ", v);
                menu->addEntry(text);
            }
        } else {
            StringList texts;
            collectChoiceTexts(control, texts);
            for (int k = 0; k < texts.count(); ++k)
                menu->addEntry(texts.textAt(k));
        }
        selector->setValue(engineValue(tag));
        selector->setTag(tag);
        valueControl = selector;
        break;
    }
    case ControlView::LevelMeter: {
        PngBitmap* bar = skin_.image(SkinImage::VUmeter120);
        PngBitmap* back = skin_.image(SkinImage::VUmeterBackground);
        // The control's label under the meter says what it measures. Without the skin's
        // pictures the meter keeps the size of the editor's own two bars.
        auto* meter = new LabelledLevelMeter(x, y, bar, back, 0, 0, 1, labelW, 30, label, gap);
        valueControl = meter;
        break;
    }
    case ControlView::Line: {
        // For a line the stored width is its length and x, y its middle: x = 100 with a width of
        // 80 runs from 60 to 140. The rectangle is 6 pixels thick because a straight line alone
        // would have no area.
        const double d = control.width;
        const bool horizontal = control.kind == 17;
        const kit::Rect area = horizontal ? kit::Rect(x - d / 2, y - 3, x - d / 2 + d, y + 3)
                                          : kit::Rect(x - 3, y - d / 2, x + 3, y - d / 2 + d);
        auto* line = new PolyLineView(area.left, area.top, area.width(), area.height(), nullptr, 1.0f, nullptr);
        // Left open and with a clear fill, the two points draw as a single stroke.
        line->closed = 0;
        line->fillColour = kit::Color(0, 0, 0, 0);
        line->setFrameColor(skin_.colour(SkinColour::Line));
        if (horizontal) {
            // Points are given in the same coordinates as the view's rectangle, not relative to
            // its corner.
            line->addPoint(float(x - d / 2), float(y));
            line->addPoint(float(x - d / 2 + d), float(y));
        } else {
            line->addPoint(float(x), float(y - d / 2));
            line->addPoint(float(x), float(y - d / 2 + d));
        }
        line->setMouseEnabled(false);
        container->addView(line);
        views_[i] = line;
        return;
    }
    case ControlView::RadioKnob: {
        StringList texts;
        collectChoiceTexts(control, texts);
        // A stepped knob needs at least two positions, so a control with fewer texts still gets a
        // view with two placeholders. A single stored text is cleared first, or the knob would
        // have three steps.
        if (texts.count() < 2) {
            noteMessage(kRadioKnobTextsMessage);
            texts.clear();
            texts.add(SimpleString("label needed"), 1);
            texts.add(SimpleString("label needed"), 1);
        }
        kit::Bitmap* film = styleImageOrDefault(SkinStyleFamily::RadioKnobStack, style);
        auto* knob = new LabelledSteppedKnob(x, y, texts.count(), film, this, tag, &texts, labelW, false,
                                             skin_.radialTextOffset, std::max(imageWidth(film), labelEst), 30, label,
                                             control.labelOffset);
        // Two size classes below the label's, kept within 0 to 5: class 5 gives 3, class 1 gives 0
        // and class 9 gives 5. The caption below keeps the unshifted class.
        const int knobClass = lsz < 2 ? 0 : (lsz > 7 ? 5 : lsz - 2);
        knob->setTextStyle(0, skinFont(SkinFont::RadioKnob, knobClass), skin_.colour(SkinColour::Label));
        knob->caption->setFont(skinFont(SkinFont::Label, lsz));
        knob->setValue(engineValue(tag));
        valueControl = knob;
        break;
    }
    case ControlView::WaveformSelector:
        buildWaveformView(i, control, x, y, container);
        return;
    case ControlView::None:
        return;
    }
    if (!view)
        view = valueControl;
    // A picture and a meter carry no value: they take no click of their own (the
    // designer's Option-clicks reach the pane by the view's place).
    valueControl->setMouseEnabled(kindView != ControlView::Image && kindView != ControlView::LevelMeter);
    // A composite (a labelled knob, the scene buttons) is only offered the clicks that
    // fall in its mouseable area, which nothing else gives it.
    const kit::Rect area = valueControl->getMouseableArea();
    // Only an empty area is replaced, so a composite that has set its own keeps it.
    if (area.right <= area.left || area.bottom <= area.top)
        valueControl->setMouseableArea(valueControl->getViewSize());
    container->addControl(valueControl);
    views_[i] = view;
}

// Puts the waveform pane into the lowest free slot and notes in waveformOwners_ which control it
// belongs to. With every slot taken it leaves only a message and writes nothing to views_[i].
void CustomControlPane::buildWaveformView(int i, const CustomControl& control, double x, double y, GOPane* container)
{
    int slot = 0;
    // A slot is free while its pointer is null; the loop ends at kWaveformSlots when none is.
    while (slot < kWaveformSlots && waveformSlots_[slot])
        ++slot;
    if (slot == kWaveformSlots) {
        noteMessage(kWaveformLimitMessage);
        return;
    }
    const int kind = control.kind;
    // The kinds come in pairs, the even one for the first layer and the odd one for the second,
    // and each pair has its mode: 24 and 25 main, 26 and 27 ring, those above FM. Kind 27 is thus
    // the second layer's ring waveform.
    const int layer = (kind == 24 || kind == 26 || kind == 28) ? 0 : 1;
    const int mode = kind <= 25 ? WaveformPane::kMain : (kind <= 27 ? WaveformPane::kRing : WaveformPane::kFm);
    SimpleString folder;
    StringList names;
    fillWaveformNames(partEngine_, folder, names);
    // The ring and FM lists call their first entry "Saw". The count is checked because the list
    // may come back empty.
    if (mode != WaveformPane::kMain && names.count() > 0)
        names.setItem(0, "Saw");
    // The layer's first parameter: the selector's menu drives it (+0), the FM (+81) or
    // the ring (+93) waveform, the fixed targets of the waveform kinds.
    const std::int32_t base = parameterBase_ + kWaveformLayerBase + (layer ? controlkinds::kLayerBOffset : 0);
    WaveformPaneLook look;
    // The label offset is reused as the pane's size here, with a floor of 30 that also keeps the
    // division below away from zero.
    const int size = std::max(control.labelOffset, 30);
    const int labelPoints = viewsPointSize(control.labelSize) + (size < 80 ? 3 : 0);
    // The share of the height left to the curve above the label: size 100 with 12 points gives
    // 0.88. Below 80 the label takes 3 more, so size 50 gives 35 / 50 = 0.7.
    look.curveFraction = float(size - labelPoints) / float(size);
    look.gain = 0.7f;
    // Every choice goes to the part editor's handler, which sets the engine.
    auto* pane = new WaveformPane(x, y, this, folder, base, look, layer, partEngine_, waveformHandler_, names, mode);
    // Both arrays are written at the same index and have to stay in step, since the owner is found
    // by the slot.
    waveformSlots_[slot] = pane;
    waveformOwners_[slot] = i;
    container->addSubPane(pane);
    // The control is represented in views_ by the pane's menu, not by the pane itself.
    views_[i] = pane->menu();
}
