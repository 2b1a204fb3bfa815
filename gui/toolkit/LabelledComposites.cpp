/*
 * Builds composite controls out of an inner control and the caption, level meters or rules laid
 * out around it. A constructor creates the children in the parent's coordinates, works out the
 * rectangle the composite needs, and hands the children over with addChild; nothing here deletes
 * them afterwards. Where the inner control takes input, it gets the composite's listener and tag
 * and is named as the value control. Composites are sized before their children join, because a
 * later resize carries the children along. The two places that resize afterwards, setMeterSize and
 * LabelledTextChoice::draw, deal with that shift themselves.
 */
#include "LabelledComposites.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "DrawContext.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "LevelMeters.h"
#include "PolyLineViews.h"
#include "SteppedKnobs.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TextLabel.h"

#include <algorithm>
#include <cmath>

namespace {

// A caption: no listener, no tag, transparent, deaf to the mouse.
TextLabel* makeCaption(double x, double y, double width, double height, const char* text)
{
    auto* caption = new TextLabel(x, y, width, height, nullptr, 0, -1, 1);
    caption->setBackColor(kit::kNoColor);
    caption->setTransparency(true);
    caption->setMouseEnabled(false);
    // Callers may pass null for an empty caption; the text is replaced here, so setText gets a
    // real string.
    caption->setText(text ? text : "");
    return caption;
}

// The attribute carries no data, so its presence is the whole mark. The toggle, ruled caption,
// stepped knob and text choice composites set it; the film knob, slider and meter composites do
// not.
void markAsSwitch(kit::View* view) { view->setAttribute(switchMarkerAttribute, 0, nullptr); }

// A slider at (x, y) with its caption centred under it: the composite takes the
// wider of the two, and the slider's value is the composite's.
TextLabel* captionUnderSlider(CompositeControl& composite, kit::Control* slider, double x, double y,
                              std::int32_t cw, std::int32_t ch, const char* text, std::int32_t gap)
{
    // Sizes are cut to whole pixels and halved as integers, so a slider 21 wide is centred on x +
    // 10, not x + 10.5.
    const std::int32_t sw = std::int32_t(slider->getWidth());
    const std::int32_t sh = std::int32_t(slider->getHeight());
    const double c = x + sw / 2;
    const double width = std::max(sw, cw);
    // Replaces the provisional rectangle given to the base constructor. With x = 100, y = 50, a 20
    // by 120 slider, a 60 by 14 caption and a gap of 4, the centre is 110 and the composite spans
    // 80 to 140 and 50 to 188. The caption then starts at 80, 174, while the slider stays at x =
    // 100: a wider caption grows the composite to both sides.
    composite.setViewSize(kit::Rect(c - width / 2, y, c - width / 2 + width, y + sh + ch + gap), false);
    TextLabel* caption = makeCaption(c - cw / 2, y + sh + gap, cw, ch, text);
    composite.addChild(slider);
    composite.addChild(caption);
    composite.setValueControl(slider);
    // The composite may be much wider than the slider, so its mouse area is narrowed to the part
    // that can be operated.
    composite.setMouseableArea(slider->getMouseableArea());
    return caption;
}

HorizSlider* makeHorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                             const SliderArguments& a)
{
    // Keeps this long positional list in one place for the three composites with a horizontal
    // slider. VertSlider takes no null pointer before the handle picture, so its list can't be
    // shared and is written out in its own constructor.
    return new HorizSlider(x, y, listener, tag, 0, a.style, a.setting, a.background, a.handleId, a.trackId, 0,
                           a.backgroundX, a.backgroundY, a.trackLength, a.highlightHandle, nullptr, a.handle,
                           a.track);
}

} // namespace

// ---------------------------------------------------------------- LabelledToggleButton

LabelledToggleButton::LabelledToggleButton(double x, double y, kit::ControlListener* listener, std::int32_t tag,
                                           kit::Bitmap* bitmap, std::int32_t cw, std::int32_t ch, const char* text,
                                           std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x, y), listener, tag)
{
    // The button gets the composite's own listener and tag, so its reports look the same as the
    // composite's.
    button = new ToggleButton(x, y, listener, tag, bitmap);
    // Square state pictures are assumed: the width places the caption below the button.
    const double bw = bitmap ? bitmap->getWidth() : 0;
    // Truncation puts the caption on a whole pixel. With x = 10, a picture 25 wide and a caption
    // 40 wide, 10 + 12.5 - 20 = 2.5 becomes 2. The composite's rectangle below keeps the
    // untruncated 2.5.
    const double left = std::trunc(x + bw / 2 - cw / 2);
    caption = makeCaption(left, y + bw + gap, cw, ch, text);
    // Placed before the children join: a move of the composite would move them too.
    setViewSize(kit::Rect(x + bw / 2 - cw / 2, y, x + bw / 2 - cw / 2 + cw, y + bw + gap + ch), false);
    addChild(button);
    addChild(caption);
    setValueControl(button);
    markAsSwitch(this);
    // Built from an empty rectangle: the mouse area becomes the button's, where a
    // click acts (the caption takes none, and may be narrower than the button).
    setMouseableArea(button->getMouseableArea());
}

// ---------------------------------------------------------------- LabelledToggleWithStrip

LabelledToggleWithStrip::LabelledToggleWithStrip(double x, double y, GOControlListener* listener, std::int32_t tag,
                                                 kit::Bitmap* bitmap, std::int32_t cw, std::int32_t ch,
                                                 const char* text, std::int32_t dx, std::int32_t dy,
                                                 kit::Bitmap* stripBitmap, std::int32_t states)
    : CompositeControl(kit::Rect(x, y, x, y), listener, tag)
{
    const double bw = bitmap ? bitmap->getWidth() : 0;
    const double bh = bitmap ? bitmap->getHeight() : 0;
    // Only half the picture's height counts, which treats it as two states stacked vertically.
    // Without a picture both sizes are 0 and the composite starts as a point.
    setViewSize(kit::Rect(x, y, x + bw, y + bh / 2), false);
    button = new ToggleButton(x, y, listener, tag, bitmap);
    addChild(button);
    // Without a picture or with no states, strip stays null and no idle client is registered;
    // showStrip and the destructor both check for that.
    if (stripBitmap && states > 0) {
        // The strip lies exactly over the button but has tag -1, so a listener can't tell from its
        // tag which parameter it belongs to. It starts hidden and takes no clicks.
        strip = new CycleSwitch(x, y, states, stripBitmap, listener, -1);
        strip->setMouseEnabled(false);
        strip->setVisible(false);
        addChild(strip);
        if (listener) {
            // Remembered only when something is registered, so the destructor knows whether there
            // is anything to take back. The pointer is not owned: the listener must outlive this
            // composite.
            idleHost_ = listener;
            if (auto* stripIdle = dynamic_cast<IdleClient*>(strip))
                listener->addIdleClient(stripIdle);
            // The host now holds the address of a member of this object, so the registration must
            // end before the composite does.
            listener->addIdleClient(&redraw_);
        }
    }
    // The caption is centred on the visible half of the picture, whose middle lies at a quarter of
    // the full height, then moved by dx and dy. For a picture 48 high and a caption 12 high, the
    // top is y + 12 - 6 = y + 6 before dy.
    caption = makeCaption(x + bw / 2 - cw / 2 + dx, y + bh / 4 - ch / 2 + dy, cw, ch, text);
    addChild(caption);
    setValueControl(button);
    markAsSwitch(this);
    setMouseableArea(button->getMouseableArea());
}

LabelledToggleWithStrip::~LabelledToggleWithStrip()
{
    // Mirrors the registration in the constructor, with the same cast deciding whether the strip
    // was registered. This body runs before redraw_ and the base class are destroyed, so the host
    // gives up both pointers while the objects still exist.
    if (idleHost_) {
        if (auto* stripIdle = dynamic_cast<IdleClient*>(strip))
            idleHost_->removeIdleClient(stripIdle);
        idleHost_->removeIdleClient(&redraw_);
    }
}

// Runs whether or not the strip is showing, and only sets the dirty flag; the drawing itself comes
// later.
void LabelledToggleWithStrip::Redraw::idle() { owner_.setDirty(true); }

// Swaps which of the two overlaid children is visible. Without a strip only the button's
// visibility follows stripOn, and nobody is notified. The state is passed on as it is, without
// being limited to the number of states.
void LabelledToggleWithStrip::showStrip(std::int32_t state, bool stripOn, bool notify)
{
    button->setVisible(!stripOn);
    if (!strip)
        return;
    strip->setVisible(stripOn);
    strip->setValue(float(state));
    // The strip's own report carries tag -1, so the second call, made with the composite, is the
    // one that gives the listener the real tag. The strip already holds the new value when either
    // call arrives.
    if (notify && strip->getListener()) {
        strip->getListener()->valueChanged(nullptr, strip);
        strip->getListener()->valueChanged(nullptr, this);
    }
    setDirty(true);
}

// ---------------------------------------------------------------- RuledCaption

RuledCaption::RuledCaption(double x, double y, double width, double height, kit::ControlListener* listener,
                           std::int32_t tag, bool toggleMode, bool frameFollowsSwap, bool colorSetsOn,
                           const kit::Color& onFont, const kit::Color& offFont, const kit::Color& onFrame,
                           const kit::Color& offFrame, const kit::Color& onBack, const kit::Color& offBack,
                           bool thickFrameWhenOn, std::int32_t frameWidth, const kit::Color& ruleColour,
                           kit::FontDesc* font, const char* text)
    : CompositeControl(kit::Rect(x, y, x + width, y + height), listener, tag)
{
    label = new StyledTextLabel(x, y, width, height, listener, 0, tag, toggleMode, frameFollowsSwap, colorSetsOn,
                                onFont, offFont, onFrame, offFrame, onBack, offBack, thickFrameWhenOn, frameWidth);
    label->setText(text ? text : "");
    label->setFontColor(offFont);
    label->setFrameColor(offFrame);
    label->setTransparency(true);
    label->setBackColor(offBack);
    label->setHoriAlign(1);
    label->setFont(font);
    label->setAutosizeFlags(0);

    // Must come after the text and font are set, since the fitted width depends on both. That
    // width decides below whether there is room for rules.
    label->sizeToFit(nullptr, 400);
    const std::int32_t tw = std::int32_t(label->getWidth());
    const std::int32_t w = std::int32_t(width);
    // With 10 pixels or more to spare than the text, strictly more than 10, the label keeps the
    // row's width; otherwise it takes the larger of text and row plus 4. In a row of 200, a text
    // of 60 gives 200 and a text of 195 gives 204, whose left edge is then x + 100 - 102 = x - 2.
    const std::int32_t l = tw + 10 < w ? w : std::max(tw, w) + 4;
    const std::int32_t left = std::int32_t(x + w / 2 - l / 2);
    const kit::Rect fitted = label->getViewSize();
    // Only the horizontal extent is recomputed. Top and bottom are those left by sizeToFit, so the
    // composite's height follows the fitted label, not the height argument.
    const kit::Rect placed(left, fitted.top, left + l, fitted.bottom);
    label->setViewSize(placed, false);
    setViewSize(placed, false);
    addChild(label);
    setValueControl(label);
    markAsSwitch(this);
    // The 10 pixels are the 5 kept clear on each side of the text. From here on the label is
    // exactly as wide as the row.
    if (tw + 10 >= w)
        return;
    const double hh = fitted.height();
    const double L = left;
    // The last pixel column inside the row, hence the minus one.
    const double R = L + l - 1;
    const double c = (L + R) / 2;
    const double t = tw / 2;
    // Makes one open line through three points, given in the same coordinates as the label.
    // Without a fill and without closing, only the two segments between the points remain.
    auto makeRule = [&](double ax, double ay, double bx, double by, double cx, double cy) {
        auto* rule = new PolyLineView(x, y, 900, 600, nullptr, 1, nullptr);
        rule->setMouseEnabled(false);
        rule->setFrameColor(ruleColour);
        rule->fillColour = kit::kNoColor;
        rule->closed = 0;
        rule->addPoint(float(ax), float(ay));
        rule->addPoint(float(bx), float(by));
        rule->addPoint(float(cx), float(cy));
        addChild(rule);
        return rule;
    };
    // Each rule runs level beside the text and turns down at the outer end of the row. With x = 0,
    // y = 10, a row of 200, a text of 60 and a fitted height of 16, the left rule goes (0, 26),
    // (0, 18), (64.5, 18) and the right one (134.5, 18), (199, 18), (199, 26).
    leftRule = makeRule(L, y + hh, L, y + hh / 2, c - t - 5, y + hh / 2);
    rightRule = makeRule(c + t + 5, y + hh / 2, R, y + hh / 2, R, y + hh);
}

// ---------------------------------------------------------------- LabelledLevelMeter

LabelledLevelMeter::LabelledLevelMeter(double x, double y, kit::Bitmap* barBitmap, kit::Bitmap* background,
                                       std::int32_t barX, std::int32_t barY, std::int32_t barGap, std::int32_t cw,
                                       std::int32_t ch, const char* text, std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x, y), nullptr, -1), captionWidth_(cw), captionHeight_(ch), gap_(gap)
{
    meter = new StereoLevelMeter(x, y, -1, 0, barBitmap, background, barX, barY, barGap);
    meter->setMouseEnabled(false);
    // The position is provisional; setMeterSize places the caption once both children exist.
    caption = makeCaption(x, y, cw, ch, text);
    addChild(meter);
    addChild(caption);
    setMeterSize(meter->getViewSize());
    setMouseEnabled(false);
}

// Takes the meter's rectangle and derives the other two from it. For a meter from 10 to 41 across
// and 5 to 105 down, a caption of 50 by 12 and a gap of 3, the centre is 25, the caption starts at
// 0, 108 and the composite spans 0 to 50 and 5 to 120.
void LabelledLevelMeter::setMeterSize(const kit::Rect& size)
{
    // The children stay where they are while the composite moves: each is placed itself.
    meter->setViewSize(size, false);
    const double centre = std::trunc((size.left + size.right) / 2);
    const double width = std::max<double>(size.width(), captionWidth_);
    caption->setViewSize(kit::Rect::ofSize(centre - captionWidth_ / 2, size.bottom + gap_, captionWidth_,
                                           captionHeight_),
                         false);
    // The qualified call bypasses the composite's own resizing, which would shift the children
    // that were just placed.
    kit::View::setViewSize(
        kit::Rect(centre - width / 2, size.top, centre - width / 2 + width, size.bottom + gap_ + captionHeight_), false);
}

// ---------------------------------------------------------------- LabelledKnob

LabelledKnob::LabelledKnob(double x, double y, GOControlListener* listener, std::int32_t tag, const KnobArguments& a,
                           std::int32_t cw, std::int32_t ch, const char* text, std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x, y), listener, tag)
{
    knob = new BitmapKnob(x, y, listener, tag, a.backgroundPicture, a.film, a.highlightFilm, a.pictureX, a.pictureY);
    const kit::Bitmap* film = knob->getFilm();
    // The width of one film frame also serves as its height, so frames are taken to be square; the
    // film's full height is not used. A knob without a film falls back on its view width.
    const double kw = film ? film->getWidth() : knob->getWidth();
    caption = makeCaption(std::trunc(x + kw / 2 - cw / 2), y + kw + gap, cw, ch, text);
    const double left = x + kw / 2 - cw / 2;
    // The composite is as wide as the caption, even when the knob is wider: with x = 10, a frame
    // 48 wide and a caption 30 wide it spans 19 to 49. The mouse area is therefore taken from the
    // knob below.
    setViewSize(kit::Rect(left, y, left + cw, y + kw + gap + ch), false);
    addChild(knob);
    addChild(caption);
    setValueControl(knob);
    setMouseableArea(knob->getMouseableArea());
}

// ---------------------------------------------------------------- LabelledSteppedKnob

LabelledSteppedKnob::LabelledSteppedKnob(double x, double y, std::int32_t value, kit::Bitmap* bitmap,
                                         kit::ControlListener* listener, std::int32_t tag, const StringList* texts,
                                         std::int32_t k1, bool k2, std::int32_t k3, std::int32_t cw, std::int32_t ch,
                                         const char* text, std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x + (bitmap ? bitmap->getWidth() : 0) + 3 * cw,
                                 y + (bitmap ? bitmap->getWidth() : 0) + 3 * ch),
                       listener, tag)
{
    knob = new SteppedKnob(x, y, value, bitmap, listener, tag, texts, k1, ch, k2, k3);
    // A copy taken before any shift, so the composite's left edge below stays where the knob was
    // first placed.
    const kit::Rect k = knob->getViewSize();
    const double width = std::max(double(cw), k.width());
    if (width > k.width()) {
        // A wider caption pushes the knob right instead of extending the composite to the left,
        // unlike the sliders. For a knob view 60 wide and a caption 91 wide, the shift is 31 / 2 =
        // 15.5.
        const double shift = std::trunc(width - k.width()) / 2;
        knob->setViewSize(kit::Rect(k.left + shift, k.top, k.right + shift, k.bottom), false);
    }
    const kit::Rect placed(k.left, k.top, k.left + width, k.top + k.height() + ch + gap);
    setViewSize(placed, false);
    // The composite's height was made of knob, gap and caption, so measuring up from the bottom
    // leaves exactly the gap above the caption.
    caption = makeCaption(std::trunc(placed.left + width / 2) - cw / 2, std::trunc(placed.bottom - ch), cw, ch,
                          text);
    addChild(knob);
    addChild(caption);
    setValueControl(knob);
    markAsSwitch(this);
    setMouseableArea(knob->getMouseableArea());
}

// The colour goes to both the knob's labels and the caption, the font to the caption alone. The
// knob's fields are written directly, so the composite is marked for redrawing here.
void LabelledSteppedKnob::setTextStyle(std::int32_t textMode, kit::FontDesc* font, const kit::Color& colour)
{
    knob->labelFontStyle = textMode;
    knob->labelTextColour = colour;
    caption->setFontColor(colour);
    caption->setFont(font);
    setDirty(true);
}

std::int32_t LabelledSteppedKnob::getChoiceCount(char* text) { return knob->getChoiceCount(text); }

// ---------------------------------------------------------------- captioned sliders

CaptionedHorizSlider::CaptionedHorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                                           const SliderArguments& a, std::int32_t cw, std::int32_t ch,
                                           const char* text, std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x + cw, y + ch + gap + 20), listener, tag)
{
    slider = makeHorizSlider(x, y, listener, tag, a);
    caption = captionUnderSlider(*this, slider, x, y, cw, ch, text, gap);
}

LabelledVertSlider::LabelledVertSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                                       const SliderArguments& a, std::int32_t cw, std::int32_t ch, const char* text,
                                       std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x + cw - cw / 2 + 40, y + ch + gap + 20), listener, tag)
{
    slider = new VertSlider(x, y, listener, tag, 0, a.style, a.setting, a.background, a.handleId, a.trackId, 0,
                            a.backgroundX, a.backgroundY, a.trackLength, a.highlightHandle, a.handle, a.track);
    caption = captionUnderSlider(*this, slider, x, y, cw, ch, text, gap);
}

LabelledHorizSlider::LabelledHorizSlider(double x, double y, GOControlListener* listener, std::int32_t tag,
                                         const SliderArguments& a, std::int32_t meterType, double dx, double dy)
    : CompositeControl(kit::Rect(x, y, x, y), listener, tag)
{
    meter = new LevelMeter(x + dx, y + dy, -1, meterType);
    slider = makeHorizSlider(x, y, listener, tag, a);
    // The slider alone sets the size. The meter is placed by its offset from the slider's corner
    // and never enlarges the composite.
    setViewSize(slider->getViewSize(), false);
    // Built at a point: the mouse reaches it only once its area is the slider's too.
    setMouseableArea(slider->getViewSize());
    addChild(meter);
    addChild(slider);
    setValueControl(slider);
}

DoubleLabelledHorizSlider::DoubleLabelledHorizSlider(double x, double y, GOControlListener* listener,
                                                     std::int32_t tag, const SliderArguments& a,
                                                     std::int32_t meterType, double dx, double firstDy,
                                                     double secondDy)
    : CompositeControl(kit::Rect(x, y, x, y), listener, tag)
{
    // Both meters share the horizontal offset and differ only in the vertical one; as above,
    // neither counts towards the composite's size.
    firstMeter = new LevelMeter(x + dx, y + firstDy, -1, meterType);
    secondMeter = new LevelMeter(x + dx, y + secondDy, -1, meterType);
    slider = makeHorizSlider(x, y, listener, tag, a);
    setViewSize(slider->getViewSize(), false);
    // Built at a point: the mouse reaches it only once its area is the slider's too.
    setMouseableArea(slider->getViewSize());
    addChild(firstMeter);
    addChild(secondMeter);
    addChild(slider);
    setValueControl(slider);
}

// ---------------------------------------------------------------- LabelledTextChoice

LabelledTextChoice::LabelledTextChoice(double x, double y, double w, double h, kit::ControlListener* listener,
                                       std::int32_t tag, std::int32_t base, const StringList* entries, bool vertical,
                                       kit::Bitmap* choiceBitmap, std::int32_t ignored,
                                       const kit::Color& normalColour, const kit::Color& selectedColour,
                                       std::int32_t choiceSetting, kit::FontDesc* captionFont,
                                       const kit::FontDesc* choiceFont, std::int32_t margin, std::int32_t cw,
                                       std::int32_t ch, const char* text, std::int32_t gap)
    : CompositeControl(kit::Rect(x, y, x + w, y + h), listener, tag), entryTagBase(base), constructionTag(tag),
      vertical_(vertical), margin_(margin)
{
    (void)ignored;
    choice = new TextChoiceControl(x, y, w, h, listener, tag, entries, vertical, choiceBitmap, normalColour,
                                   selectedColour, choiceSetting, choiceFont, margin);
    const double v = std::max(w, double(cw));
    const double left = x + w / 2 - v / 2;
    // The composite takes the wider of choice and caption, centred on the choice. This is an
    // estimate from the given width; the first successful measurement in draw replaces its
    // horizontal extent.
    setViewSize(kit::Rect(left, y, left + v, y + std::trunc(ch + h + gap)), false);
    caption = makeCaption(x + w / 2 - cw / 2, y + h + gap, cw, ch, text);
    caption->setFont(captionFont);
    addChild(choice);
    addChild(caption);
    setValueControl(choice);
    markAsSwitch(this);
}

// Reads the entry back from the tag that chooseAt stored: base 40 and tag 42 give entry 2. This
// has a meaning only for a base of 0 or more. The lower limit is applied last, so an empty list
// gives 0 rather than -1.
std::int32_t LabelledTextChoice::getChoiceIndex() const
{
    std::int32_t index = getTag() - entryTagBase;
    index = std::min(index, choice->getCount() - 1);
    return std::max(index, 0);
}

void LabelledTextChoice::chooseAt(bool restore, const kit::Point& position)
{
    // A negative base means the composite keeps one fixed tag, whichever entry is clicked.
    if (entryTagBase < 0)
        return;
    if (restore) {
        setTag(constructionTag);
        choice->setTag(constructionTag);
        return;
    }
    // Entries are taken to share the choice's length evenly, less the margin at both ends in a
    // row. In a column of 4 entries 80 high, a click 50 below the top gives 200 / 80, entry 2. In
    // a row of 3 entries 110 wide with a margin of 10, a click 45 from the left gives 3 * 35 / 90,
    // entry 1.
    const kit::Rect r = choice->getViewSize();
    const std::int32_t count = choice->getCount();
    std::int32_t index;
    if (vertical_)
        index = std::int32_t(count * std::int32_t(position.y - r.top) / (r.bottom - r.top));
    else
        index = std::int32_t(count * (std::int32_t(position.x - r.left) - margin_) / (r.width() - 2 * margin_));
    // Clicks in a margin or just past an end count as the nearest entry; the exact bottom edge of
    // a column would otherwise give count itself.
    index = std::max(0, std::min(index, count - 1));
    setTag(entryTagBase + index);
    // The inner choice reports with the composite's tag, so the chosen parameter hears.
    choice->setTag(entryTagBase + index);
}

std::int32_t LabelledTextChoice::getChoiceCount(char* text) { return choice->getChoiceCount(text); }

std::int32_t LabelledTextChoice::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // The tag must be chosen before the click is passed on, because the inner choice reports under
    // whatever tag it has at that moment.
    chooseAt(false, where);
    return CompositeControl::onMouseDown(where, buttons);
}

void LabelledTextChoice::draw(kit::DrawContext* context)
{
    // Measuring takes a real context: without one the layout keeps its estimate.
    if (context && centringPending == 1) {
        const kit::Rect r = getViewSize();
        // At least one pixel each way, so an empty composite still gets a usable surface.
        kit::DrawContext offscreen(std::max(1.0, r.width()), std::max(1.0, r.height()));
        offscreen.clear(kit::kBlack);
        // Moves the composite's top left corner to the origin of the offscreen surface.
        offscreen.setOffset(kit::Point(-r.left, -r.top));
        // A trial drawing whose picture is thrown away: it is made so that the choice can tell the
        // width of its widest text. The base class is called directly, since calling this method
        // again would recurse.
        CompositeControl::draw(&offscreen);
        const std::int32_t tw = choice->getWidestText();
        // A width of 0 leaves centringPending set, so the next draw measures again. After one
        // success the layout is never recomputed here.
        if (tw > 0) {
            centringPending = 0;
            const double m = std::max(double(tw), caption->getWidth());
            // Centres on the drawn text, taken to begin at the choice's left edge, rather than on
            // the choice's full width. With that edge at 100, a text 60 wide and a caption 90
            // wide, the composite spans 85 to 175, centred on 130 like the text.
            const double left = choice->getViewSize().left - (m - tw) / 2;
            // Both rectangles are copied before the composite is resized, because that resize
            // moves the children.
            const kit::Rect c = caption->getViewSize();
            const kit::Rect choiceRect = choice->getViewSize();
            setViewSize(kit::Rect(left, r.top, left + m, r.bottom), false);
            // Only the composite and its caption take the new place; the choice stays.
            choice->setViewSize(choiceRect, false);
            caption->setViewSize(kit::Rect(left, c.top, left + m, c.bottom), false);
            setDirty(true);
            caption->setDirty(true);
        }
    }
    CompositeControl::draw(context);
}
