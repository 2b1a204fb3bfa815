/*
 * Builds controls that pair a popup menu with up and down arrows and stand in a pane as one
 * control. MenuSelector::build puts the menu, the stepper's buttons and an optional caption
 * together from a SelectorLook. Changes in the children arrive at the virtual onChildChange: the
 * plain selector steps the menu, copies its value and reports itself to the listener, while the
 * preset selectors leave loading and reporting to the preset menu. The waveform selector adds a
 * curve, drawn from samples that its source can refill at each draw.
 */
#include "MenuSelectors.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "NestedPopupMenu.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "TextLabel.h"
#include "ToolkitResources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void setBoth(kit::View* view, const kit::Rect& r)
{
    view->setViewSize(r, true);
    view->setMouseableArea(r);
}

// PresetSelector::getPresetMenu casts the result to PresetMenu without a check, so a type added
// here has to derive from it. Type 2 is given neither appendWord nor the extra entries.
PopupMenu* presetMenuOfType(const PresetSelectorMenu& p, double x, double y, GOControlListener* listener,
                            double width)
{
    const SimpleString folder(p.folder ? p.folder : "");
    const SimpleString extension(p.extension ? p.extension : "");
    switch (p.type) {
    case 1:
        return new FolderPresetMenu(x, y, p.owner, listener, folder, extension, p.offerSave, p.offerCopyPaste,
                                    p.wheelSkipsCommands, p.kindName, p.lazy, p.kind, width, p.appendWord,
                                    p.extraEntries, false);
    case 2:
        return new ProtectedPresetMenu(x, y, p.owner, listener, folder, extension, p.offerSave, p.offerCopyPaste,
                                       p.wheelSkipsCommands, p.kindName, p.lazy, p.kind, width);
    default:
        return new PresetMenu(x, y, p.owner, listener, folder, extension, p.offerSave, p.offerCopyPaste,
                              p.wheelSkipsCommands, p.kindName, p.lazy, p.kind, width, p.appendWord,
                              p.extraEntries, false);
    }
}

} // namespace

// ---- MenuSelector -------------------------------------------------------------------------

MenuSelector::MenuSelector(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                           const SelectorLook& look)
    : CompositeControl(kit::Rect(x, y, x + look.width, y + 20), listener, tag, look.background),
      menu(new PopupMenu(x, y, this, tag, false, false, kit::kCheckStyle, 0)),
      listener(listener)
{
    build(x, y, tag, look);
    viewKind = 5;
}

MenuSelector::MenuSelector(PopupMenu* ownMenu, double x, double y, kit::ControlListener* listener,
                           std::int32_t tag, const SelectorLook& look)
    : CompositeControl(kit::Rect(x, y, x + look.width, y + 20), listener, tag, look.background),
      menu(ownMenu),
      listener(listener)
{
    // The given menu becomes a child in build and is released with the others, so the caller must
    // not delete it.
    build(x, y, tag, look);
    viewKind = 4;
}

// The order matters: the stepper comes first because its height helps to set the menu's, the
// caption is laid out from the menu's final rectangle, and the mouse areas of small arrows are
// widened last, once everything is in place.
void MenuSelector::build(double x, double y, std::int32_t tag, const SelectorLook& look)
{
    menu->setTag(tag);
    menu->setBackground(BitmapCache::getBitmap(BitmapCache::kFallbackId));
    menu->setStyle(kit::kPopupStyle | kit::kCheckStyle);
    menu->wheelDirection = look.wheelDirection;
    wrapBackwards = look.wrapBackwards;

    std::int32_t kind = look.stepperKind;
    // Without any bitmap of its own the arrow pair falls back to kind 0; one bitmap is enough to
    // stay at -1.
    if (kind == -1 && !look.upperBitmap && !look.lowerBitmap)
        kind = 0;
    const double a = BitmapCache::getBitmap(8203)->getWidth();
    const double right = x + look.width;
    double h = look.height;
    switch (kind) {
    case -2: {
        kit::Bitmap* b = look.switchBitmap;
        const double w = b ? b->getWidth() : 0;
        stepper = new UpDownSwitch(right - w, y, this, b);
        // Only a third of the bitmap's height counts, here and for kind 2: a bitmap 60 high gives
        // 20. A null bitmap gives a switch of no width.
        h = b ? b->getHeight() / 3 : 0;
        break;
    }
    case -1: {
        const double uw = look.upperBitmap ? look.upperBitmap->getWidth() : 0;
        const double uh = look.upperBitmap ? look.upperBitmap->getHeight() : 0;
        // Centred in look.height by the upper bitmap alone: one 8 high in a height of 20 puts the
        // pair 6 down.
        ownedStepperButtons = new StepperButtons(right - uw, y + (look.height - uh) / 2, this, -1, look.upperBitmap,
                                                 look.lowerBitmap, true);
        stepper = ownedStepperButtons;
        h = uh;
        break;
    }
    case 0:
        ownedStepperButtons = new StepperButtons(right - a, y, this, 0, nullptr, nullptr, true);
        stepper = ownedStepperButtons;
        h = 20;
        break;
    case 1:
        stepper = new UpDownSwitch(right - a, y, this, BitmapCache::getBitmap(8203));
        break;
    case 2: {
        kit::Bitmap* b = BitmapCache::getBitmap(6096);
        stepper = new UpDownSwitch(right - b->getWidth(), y, this, b);
        h = b->getHeight() / 3;
        break;
    }
    // Other kinds make no stepper, which the tests further down allow for.
    default:
        break;
    }

    // Goes before the look's own font colour, background and font, which then have the last word.
    PopupMenu::applyStandardLook(menu, themeColors[0], true);
    // The taller of stepper and look wins: kind 0 with a look.height of 16 still gives 20. The
    // composite's own rectangle follows below.
    const double menuHeight = std::max(h, look.height);
    resizeControl(menu, look.width >= 0 ? look.width : -1, menuHeight);
    kit::Rect own = getViewSize();
    own.bottom = own.top + menuHeight;
    Control::setViewSize(own, true);
    Control::setMouseableArea(own);

    addChild(menu);
    if (stepper)
        for (int i = 0; i < stepper->controlCount(); ++i) {
            // The composite releases its children; the stepper keeps its own reference.
            stepper->controlAt(i)->remember();
            addChild(stepper->controlAt(i));
        }

    menu->setFontColor(look.fontColour);
    if (look.background) {
        menu->setBackground(look.background);
        menu->ownOriginBackground = 1;
    } else {
        menu->setBackColor(kit::kBlack);
    }
    if (look.font)
        menu->setFont(look.font);
    setValueControl(menu);

    // The caption is centred under the menu and may be wider. With a menu from 10 to 110 and a
    // caption 140 wide, 12 high and 2 below, the centre is 60, so the composite runs from -10 to
    // 130 and grows 14 downwards.
    if (look.captionText) {
        const kit::Rect m = menu->getViewSize();
        const double centre = (m.left + m.right) / 2;
        const double wide = std::max(m.width(), look.captionWidth);
        kit::Rect grown(centre - wide / 2, m.top, centre + wide / 2, m.bottom + look.captionGap + look.captionHeight);
        // The children stay where they are: only the composite's own rectangle grows.
        Control::setViewSize(grown, true);
        Control::setMouseableArea(grown);
        const double top = m.bottom + look.captionGap;
        caption = new TextLabel(centre - look.captionWidth / 2, top, look.captionWidth, look.captionHeight, nullptr, 0,
                                -1, 0);
        caption->setTransparency(true);
        caption->setText(look.captionText);
        caption->setMouseEnabled(false);
        addChild(caption);
    }

    if (kind == -1 && ownedStepperButtons) {
        // Small arrows are easy to hit.
        kit::Rect up = ownedStepperButtons->upperButton()->getMouseableArea();
        // A negative inset grows the area by 5 on each side, and the offset then shifts it down.
        // An upper button from 10 to 18 becomes 5 to 23, then 9 to 27.
        up.inset(-5, -5);
        up.offset(0, 4);
        ownedStepperButtons->upperButton()->setMouseableArea(up);
        kit::Rect down = ownedStepperButtons->lowerButton()->getMouseableArea();
        down.inset(-5, -5);
        down.offset(0, 8);
        ownedStepperButtons->lowerButton()->setMouseableArea(down);
        kit::Rect area = getMouseableArea();
        area.inset(-5, -5);
        Control::setMouseableArea(area);
    }
}

MenuSelector::~MenuSelector()
{
    // When ownedStepperButtons is set it points to the same object, so it is only cleared. The
    // buttons stay alive for the composite through the reference taken in build.
    delete stepper;
    stepper = nullptr;
    ownedStepperButtons = nullptr;
}

std::int32_t MenuSelector::getChoiceCount(char* text)
{
    return menu->getChoiceCount(text);
}

std::int32_t MenuSelector::steppedIndex(bool upper) const
{
    // With a wheelDirection of 1 the upper arrow goes to the lower index; a negative one swaps the
    // arrows, and 0 leaves the selection as it is.
    const std::int32_t step = upper ? -menu->wheelDirection : menu->wheelDirection;
    // Plain menus count choices (separators have none); nested menus count flat
    // indexes, where separators take numbers.
    std::int32_t n = 0;
    if (auto* nested = dynamic_cast<NestedPopupMenu*>(menu)) {
        n = nested->flatCount();
    } else {
        for (std::int32_t p = 0; p < menu->getNbEntries(); ++p)
            if (!menu->getEntry(p)->isSeparator())
                ++n;
    }
    const std::int32_t current = menu->getSelectedIndex();
    if (n <= 0 || step == 0)
        return current;
    auto isSeparator = [&](std::int32_t i) {
        SimpleString title;
        return menu->getEntryText(i, title, false) && std::strcmp(title.text(), "-") == 0;
    };
    std::int32_t t = current + step;
    // The range is tested before a title is read. With a separator at 2, a step of 1 from index 1
    // lands on 3.
    while (t >= 0 && t < n && isSeparator(t))
        t += step;
    // Past the end the choice goes to the first entry, of 5 entries from 4 to 0. Past the start it
    // goes to the last one only with wrapBackwards, otherwise to 0.
    if (t > n - 1)
        t = 0;
    else if (t < 0)
        t = wrapBackwards ? n - 1 : 0;
    return t;
}

void MenuSelector::onChildChange(kit::DrawContext* context, kit::Control* control)
{
    // Only the arrows move the menu here; for any other child the selection is taken as it stands.
    // The step has to come before getValue, or the listener would find the old value.
    if (stepper && control && (control == stepper->upperMarker() || control == stepper->lowerMarker()))
        menu->selectIndex(steppedIndex(control == stepper->upperMarker()), false);
    value_ = menu->getValue();
    setDirty(true);
    if (listener)
        listener->valueChanged(context, this);
}

// Goes through the virtual method, so that a subclass's override handles the event.
void MenuSelector::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    onChildChange(context, control);
}

void MenuSelector::setCaptionFontColour(const kit::Color& colour)
{
    if (caption)
        caption->setFontColor(colour);
}

void MenuSelector::setCaptionFont(kit::FontDesc* font)
{
    if (caption)
        caption->setFont(font);
}

// ---- XmlMenuSelector ----------------------------------------------------------------------

XmlMenuSelector::XmlMenuSelector(const SimpleString& xml, double x, double y, GOControlListener* listener,
                                 std::int32_t tag, const SelectorLook& look)
    : MenuSelector(new XmlMenu(x, y, listener, &xml), x, y, listener, tag, look)
{
}

// The cast holds because the constructor passes an XmlMenu. showSelection runs after the base has
// stepped the menu and told the listener.
void XmlMenuSelector::onChildChange(kit::DrawContext* context, kit::Control* control)
{
    MenuSelector::onChildChange(context, control);
    static_cast<XmlMenu*>(menu)->showSelection(-1);
}

// ---- PresetSelector -----------------------------------------------------------------------

PresetSelector::PresetSelector(const PresetSelectorMenu& presets, double x, double y, GOControlListener* listener,
                               std::int32_t tag, const SelectorLook& look)
    : MenuSelector(presetMenuOfType(presets, x, y, listener, look.width), x, y, listener, tag, look)
{
}

PresetMenu* PresetSelector::getPresetMenu() const
{
    return static_cast<PresetMenu*>(menu);
}

void PresetSelector::onChildChange(kit::DrawContext*, kit::Control* control)
{
    // A change from the menu itself matches neither arrow and is left alone, since that menu was
    // given the listener directly.
    if (!stepper || !control)
        return;
    // The preset menu rebuilds a lazy listing itself, loads the file and tells the pane.
    if (control == stepper->upperMarker())
        getPresetMenu()->selectPreviousPreset();
    else if (control == stepper->lowerMarker())
        getPresetMenu()->selectNextPreset();
}

bool PresetSelector::onWheel(const kit::Point&, float distance, std::int32_t)
{
    // A positive distance counts as the upper arrow, zero or less as the lower. The null context
    // does no harm, as this class's onChildChange ignores it.
    if (stepper)
        onChildChange(nullptr, distance > 0 ? stepper->upperMarker() : stepper->lowerMarker());
    setDirty(true);
    return true;
}

// ---- WaveformBundleSelector ---------------------------------------------------------------

namespace {

PresetSelectorMenu waveformPresets(PresetMenuOwner* owner, const SimpleString& folder, std::int32_t kind,
                                   const StringList* extraEntries)
{
    PresetSelectorMenu p;
    p.type = 1;
    p.owner = owner;
    // Only borrows the text, so folder must outlive the result. It does in the constructor, where
    // the menu is made within the same base initialiser.
    p.folder = folder.text();
    p.extension = "";
    p.offerSave = false;
    p.offerCopyPaste = false;
    p.wheelSkipsCommands = true;
    p.kindName = "Waveform Bundle Archive";
    p.lazy = true;
    p.kind = kind;
    p.appendWord = false;
    p.extraEntries = extraEntries;
    return p;
}

kit::FontDesc* waveformMenuFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

SelectorLook waveformLook(std::int32_t pointCount, std::int32_t margin, double height, float fraction)
{
    SelectorLook look;
    look.width = pointCount + 2.0 * margin;
    // Only the curve's share of the height, so build centres the arrows on the curve: 100 at 0.8
    // gives 80.
    look.height = height * fraction;
    look.wrapBackwards = false;
    look.wheelDirection = 1;
    look.stepperKind = -1;
    look.upperBitmap = BitmapCache::getBitmap(6341);
    look.lowerBitmap = BitmapCache::getBitmap(6342);
    look.fontColour = kit::kWhite;
    look.font = waveformMenuFont();
    return look;
}

} // namespace

WaveformBundleSelector::WaveformBundleSelector(double x, double y, GOControlListener* listener,
                                               PresetMenuOwner* presetOwner, const SimpleString& folder,
                                               float curveHeightFraction, float gain, std::int32_t tag,
                                               std::int32_t pointCount, std::int32_t margin, double height,
                                               kit::Bitmap* waveBackground, WaveformSource* source,
                                               const StringList* extraEntries, const kit::Color& lineColour,
                                               const kit::Color& fillColour, std::int32_t kind,
                                               std::int32_t lineWidth)
    : PresetSelector(waveformPresets(presetOwner, folder, kind, extraEntries), x, y, listener, -1,
                     waveformLook(pointCount, margin, height, curveHeightFraction)),
      lineColour(lineColour),
      fillColour(fillColour),
      waveBackground(waveBackground),
      margin(margin),
      gain(gain),
      curveHeightFraction(curveHeightFraction),
      lineWidth(lineWidth),
      source(source)
{
    // The base was built with -1, which build set on the menu; the selector gets the real tag
    // here.
    setTag(tag);
    setBackground(waveBackground);
    const kit::Rect own(x, y, x + pointCount + 2.0 * margin, y + height);
    Control::setViewSize(own, true);
    Control::setMouseableArea(own);

    kit::Rect strip = menu->getViewSize();
    strip.top = own.top + height * curveHeightFraction;
    // The strip is at least 18 high, even if it then reaches below the selector: a height of 100
    // at 0.9 leaves 10, so it runs from 90 to 108.
    strip.bottom = std::max(own.bottom, strip.top + 18);
    setBoth(menu, strip);
    menu->setHoriAlign(1);
    // Replaces the background and colours that build set, so that the selector's own background
    // shows through the strip.
    menu->setBackground(nullptr);
    menu->setBackColor(kit::kNoColor);
    menu->setFontColor(lineColour);
    menu->setTransparency(true);

    samples.assign(std::size_t(pointCount > 0 ? pointCount : 0), 0.0f);
    viewKind = 6;
}

void WaveformBundleSelector::draw(kit::DrawContext* context)
{
    if (source)
        source->refillSamples(this);
    if (!context) {
        CompositeControl::draw(context);
        return;
    }
    const kit::Rect r = getViewSize();
    if (waveBackground)
        waveBackground->draw(*context, r, kit::Point(0, 0));
    else if (!fillColour.isNoColor()) {
        context->setFillColor(fillColour);
        context->drawRect(r, kit::DrawStyle::Filled);
    }

    // Saved here and put back before the children are drawn with the same context.
    const double savedWidth = context->getLineWidth();
    const bool savedAntialias = context->getAntialias();
    context->setFrameColor(lineColour);
    context->setLineWidth(lineWidth);
    context->setAntialias(true);

    const std::int32_t width = std::int32_t(r.width());
    const std::int32_t count = std::int32_t(samples.size());
    const std::int32_t step = stride > 0 ? stride : 1;
    float top = peak;
    // A peak of 0 or less means that none is given: the largest magnitude among the samples about
    // to be drawn is taken.
    if (top <= 0) {
        top = 0;
        for (std::int32_t i = 0, s = startIndex; i < width && s >= 0 && s < count; ++i, s += step)
            top = std::max(top, std::fabs(samples[std::size_t(s)]));
    }
    const double half = r.height() * curveHeightFraction / 2;
    // Fits the peak to 0.9 of the half height. With height 100, fraction 0.8, peak 0.5 and gain 1,
    // half is 40, the scale 1.8, and a sample of 0.5 rises by 36. The floor of 0.1 avoids a
    // division by zero and keeps near silence from filling the curve.
    const double scale = 0.9 / std::max(0.1f, top);
    std::vector<kit::Point> points;
    // Each point lies one unit further right and takes the sample one stride on, until the width
    // or the samples run out. A negative startIndex gives no points.
    for (std::int32_t i = 0, s = startIndex; i < width && s >= 0 && s < count; ++i, s += step)
        points.emplace_back(r.left + margin + i + 1, r.top + half - gain * half * scale * samples[std::size_t(s)] + 2);
    if (points.size() > 1)
        context->drawPolygon(points, kit::DrawStyle::Stroked, false);

    context->setLineWidth(savedWidth);
    context->setAntialias(savedAntialias);
    setDirty(false);
    // Comes last, so that the menu strip and the arrows lie on top of the curve.
    CompositeControl::draw(context);
}
