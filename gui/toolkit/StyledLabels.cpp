/*
 * Turns text labels into push or toggle buttons, invisible click and drop areas, captions sized to
 * their text and a picker for MIDI files. A press stores the new value, which recolours the label,
 * and then calls the listener. The edit opened on the frame at the press is closed by the release,
 * by hiding or by leaving the frame, whichever comes first. The MIDI label is its own listener, so
 * its click comes back to it and opens the chooser; chosen and dropped paths both update one
 * shared last path before they reach the receiver.
 */
#include "StyledLabels.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "DrawContext.h"
#include "Frame.h"
#include "ToolkitResources.h"
#include "WellKnownFolders.h"

#include <cmath>
#include <cstring>

// Empty at start; openChooser treats a length below 2 as unset and fills in a default folder.
SimpleString lastMidiPath;

namespace {

// The comparison is strict: 0.01 itself is off, 0.02 is on.
inline bool isOn(float value)
{
    return value > 0.01f;
}

const kit::Color kOpaqueBlue(0, 0, 255, 255);

} // namespace

// ---- StyledTextLabel ------------------------------------------------------------------------

StyledTextLabel::StyledTextLabel(double x, double y, double width, double height, kit::ControlListener* listener,
                                 float cornerRadius, std::int32_t tag, bool toggle, bool followsSwap, bool sets,
                                 const kit::Color& onFont, const kit::Color& offFont, const kit::Color& onFrame,
                                 const kit::Color& offFrame, const kit::Color& onBack, const kit::Color& offBack,
                                 bool thickWhenOn, std::int32_t frameWidth)
    : TextLabel(x, y, width, height, listener, cornerRadius, tag, frameWidth),
      toggleMode(toggle),
      frameFollowsSwap(followsSwap),
      thickFrameWhenOn(thickWhenOn),
      colorSetsOn(sets),
      onFontColor(onFont),
      offFontColor(offFont),
      onFrameColor(onFrame),
      offFrameColor(offFrame),
      onBackColor(onBack),
      offBackColor(offBack)
{
    // Starting look for a label without colour sets, whose background and text setValue later
    // exchanges. With the sets on, the setValue call below replaces all three colours.
    setBackColor(kit::kBlack);
    setFontColor(themeColors[0]);
    setFrameColor(themeColors[2]);
    // Must be set before setValue, which compares the new value with the stored one; 0 against 0
    // means no swap at construction.
    value_ = 0;
    StyledTextLabel::setValue(0);
    // The parameter context menu treats the label as a switch.
    setAttribute(switchMarkerAttribute, 0, nullptr);
}

void StyledTextLabel::setColors(const kit::Color& onFont, const kit::Color& offFont, const kit::Color& onFrame,
                                const kit::Color& offFrame, const kit::Color& onBack, const kit::Color& offBack)
{
    onFontColor = onFont;
    offFontColor = offFont;
    onFrameColor = onFrame;
    offFrameColor = offFrame;
    onBackColor = onBack;
    offBackColor = offBack;
    colorSetsOn = true;
    // The value stays the same, but with the sets on setValue applies the colours on each call, so
    // the new ones show at once.
    setValue(value_);
}

void StyledTextLabel::setDefaultColors()
{
    onFontColor = kit::kBlack;
    offFontColor = kit::kWhite;
    onFrameColor = themeColors[0];
    onBackColor = themeColors[0];
    offFrameColor = kit::Color(158, 160, 164, 255);
    offBackColor = kit::Color(70, 73, 86, 255);
    colorSetsOn = true;
    setValue(value_);
    // Added to the existing style so that its other bits survive.
    setStyle(getStyle() | kit::k3DOut);
}

void StyledTextLabel::setValue(float value)
{
    // With stored sets the result depends on the new value alone, so repeating a value does no
    // harm.
    if (colorSetsOn) {
        if (isOn(value)) {
            setBackColor(onBackColor);
            setFontColor(onFontColor);
            setFrameColor(onFrameColor);
        } else {
            setBackColor(offBackColor);
            setFontColor(offFontColor);
            setFrameColor(offFrameColor);
        }
    } else if (isOn(value) != isOn(value_)) {
        // Swaps only when the on/off state changes: 0 to 1 swaps, 1 to 0.5 does not, as a second
        // swap would undo the first.
        const kit::Color back = getBackColor();
        setBackColor(getFontColor());
        setFontColor(back);
        // The background now holds the former text colour, and the frame takes the same.
        if (frameFollowsSwap)
            setFrameColor(getBackColor());
    }
    // Stored last because the swap test above needs the old value.
    value_ = value;
    setDirty(true);
}

void StyledTextLabel::draw(kit::DrawContext* context)
{
    if (thickFrameWhenOn && value_ > 0.01f && context) {
        // The label draws its own frame with its frame width: both are 3 for this draw.
        const double savedWidth = context->getLineWidth();
        const std::int32_t savedFrame = frameWidth_;
        context->setLineWidth(3);
        frameWidth_ = 3;
        TextLabel::draw(context);
        // Both widths are put back so that later drawing with this context, and this label when
        // off, do not inherit the 3.
        frameWidth_ = savedFrame;
        context->setLineWidth(savedWidth);
        return;
    }
    TextLabel::draw(context);
}

std::int32_t StyledTextLabel::onMouseDown(kit::Point&, std::int32_t buttons)
{
    // Closes an edit left open by a press whose release never came, so that begin and end stay
    // paired.
    endPress();
    if (frame_) {
        frame_->beginEdit(tag_);
        pressed_ = true;
    }
    // Kept before the listener runs, so that it can read the alt state of this click.
    altClick = buttons & kit::kAlt;
    const float next = toggleMode ? (value_ > 0.5f ? 0.0f : 1.0f) : 1.0f;
    setValue(next);
    if (listener_)
        listener_->valueChanged(nullptr, this);
    return kit::kMouseHandled;
}

std::int32_t StyledTextLabel::onMouseUp(kit::Point&, std::int32_t)
{
    // A momentary label falls back to 0 without a second call to the listener.
    if (!toggleMode)
        setValue(0);
    endPress();
    return kit::kMouseHandled;
}

// May be called at any time: the flag lets the first call after a press end the edit and makes
// further calls do nothing.
void StyledTextLabel::endPress()
{
    if (pressed_ && frame_)
        frame_->endEdit(tag_);
    pressed_ = false;
}

void StyledTextLabel::setFrame(kit::Frame* frame)
{
    // Has to run before the base call: the edit must end on the frame where it began, while frame_
    // still points there. Setting the same frame again leaves a press alone.
    if (frame != frame_)
        endPress();
    TextLabel::setFrame(frame);
}

void StyledTextLabel::setVisible(bool visible)
{
    if (!visible)
        endPress();
    TextLabel::setVisible(visible);
}

std::int32_t StyledTextLabel::onMouseMoved(kit::Point&, std::int32_t)
{
    return kit::kMouseHandled;
}

// ---- WhiteTextLabel -------------------------------------------------------------------------

WhiteTextLabel::WhiteTextLabel(double x, double y, kit::ControlListener* listener, double width, double height)
    : StyledTextLabel(x, y, width, height, listener, 0, -1, true, true, false, kit::kWhite, kit::kBlack,
                      kit::kWhite, kit::kBlack, kOpaqueBlue, kit::kWhite, false, 1)
{
    // Replaces the colours set by the base constructor. As the colour sets are off, a click merely
    // swaps one no-colour with another, and the area stays invisible.
    setTransparency(true);
    setFontColor(kit::kNoColor);
    setBackColor(kit::kNoColor);
    setFrameColor(kit::kNoColor);
}

void WhiteTextLabel::showAsButton()
{
    // Momentary, so the release turns the light off; setDefaultColors switches the colour sets on,
    // which ends the invisibility.
    toggleMode = false;
    setDefaultColors();
}

bool WhiteTextLabel::onDrop(const kit::DragItems& items, const kit::Point& where)
{
    if (!dropHandler)
        return StyledTextLabel::onDrop(items, where);
    dropHandler->receiveDrop(this, items, where);
    return true;
}

// ---- FittedTextLabel ------------------------------------------------------------------------

FittedTextLabel::FittedTextLabel(double x, double y, const char* text, const kit::Color& fontColor, double width,
                                 double height)
    : TextLabel(x, y, 0, 0, nullptr, 0, -1, 1)
{
    auto* font = new kit::FontDesc("ArialMT", 12);
    const double size = font->getSize();
    const double length = text ? double(std::strlen(text)) : 0;
    // Five characters at size 12 give 5 x 12 x 8 / 10 = 48 wide and 14 high. A null text gives
    // width 0, and a given width of 0 is kept, since only negative values ask for a computed size.
    const double w = width >= 0 ? width : std::trunc(length * size * 8 / 10);
    const double h = height >= 0 ? height : size + 2;
    const kit::Rect r(x, y, x + w, y + h);
    setViewSize(r, true);
    setMouseableArea(r);
    setTransparency(true);
    setHoriAlign(0);
    setText(text ? text : "");
    setFontColor(fontColor);
    setFont(font);
    font->forget();  // the label holds its own reference
}

void FittedTextLabel::setDefaultColors()
{
    setFontColor(kit::kBlack);
    setTransparency(true);
    setBackColor(kit::kNoColor);
}

// ---- MidiFileLabel --------------------------------------------------------------------------

MidiFileLabel::MidiFileLabel(MidiFileReceiver* r, void* o, double x, double y, double width, double height,
                             bool on, const char* ext, const char* chooserTitle)
    : StyledTextLabel(x, y, width, height, nullptr, 0, -1, false, false, false, kit::kWhite, kit::kBlack,
                      kit::kWhite, kit::kBlack, kOpaqueBlue, kit::kWhite, false, 1),
      receiver(r),
      owner(o),
      enabled(on),
      extension(ext ? ext : "mid"),
      title(chooserTitle ? chooserTitle : "Select MIDI File")
{
    // Set here and not passed up, because the listener base is constructed only after
    // StyledTextLabel.
    listener_ = static_cast<GOControlListener*>(this);
    setBackColor(kit::kNoColor);
    setFrameColor(kit::kNoColor);
    setTransparency(true);
    setAutosizeFlags(4);
}

void MidiFileLabel::valueChanged(kit::DrawContext*, kit::Control* control)
{
    openChooser(control);
}

void MidiFileLabel::openChooser(kit::Control* control)
{
    if (control != this || !enabled)
        return;
    if (lastMidiPath.length() < 2)
        applicationSupportPath(lastMidiPath, "Quillmont", 1);
    FileChooser chooser(frame_);
    SimpleString chosen;
    // A cancelled chooser leaves the last path as it is, and the receiver hears nothing.
    if (!chooser.run(chosen, extension.text(), 0, &lastMidiPath, title.text(), nullptr, nullptr))
        return;
    lastMidiPath.assign(chosen.text());
    if (receiver)
        receiver->receivePath(chosen);
}

bool MidiFileLabel::onDrop(const kit::DragItems& items, const kit::Point&)
{
    // Several files reach the receiver one by one in drop order, and the last one remains as the
    // shared path. Items of other kinds are skipped, yet the drop still counts as taken.
    for (const kit::DragItem& item : items) {
        if (item.kind != kit::DragItem::File)
            continue;
        const SimpleString path(item.data.c_str());
        // The next chooser opens beside the dropped file, as it does after a choice.
        lastMidiPath.assign(path.text());
        if (receiver)
            receiver->receivePath(path);
    }
    return true;
}
