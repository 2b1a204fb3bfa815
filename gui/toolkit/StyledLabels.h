#pragma once
// Labels that act as small buttons, invisible click and drop areas, labels sized to
// their text, and the label that takes MIDI files.
#include "GOControlListener.h"
#include "SimpleString.h"
#include "TextLabel.h"

#include <cstdint>

// A label that behaves as a button: a click sets its value to 1 (momentary, back to 0 at
// release) or flips it (toggle), brackets the click with the frame's begin and end edit
// of its tag and tells the listener once, at mouse down. The value picks the colours:
// two stored colour sets, or without them the text and background colours swapped.
class StyledTextLabel : public TextLabel {
public:
    StyledTextLabel(double x, double y, double width, double height, kit::ControlListener* listener,
                    float cornerRadius, std::int32_t tag, bool toggleMode, bool frameFollowsSwap, bool colorSetsOn,
                    const kit::Color& onFont, const kit::Color& offFont, const kit::Color& onFrame,
                    const kit::Color& offFrame, const kit::Color& onBack, const kit::Color& offBack,
                    bool thickFrameWhenOn, std::int32_t frameWidth);
    const char* getTypeName() const override { return "StyledTextLabel"; }

    // Stores the six colours, turns the colour sets on and applies them.
    void setColors(const kit::Color& onFont, const kit::Color& offFont, const kit::Color& onFrame,
                   const kit::Color& offFrame, const kit::Color& onBack, const kit::Color& offBack);
    // Black on the first theme colour when on, white on dark grey when off, a raised frame.
    virtual void setDefaultColors();

    // "On" is a value above 0.01.
    void setValue(float value) override;
    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons) override;
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons) override;
    // A label whose click takes it off the screen (a page switch) never hears its
    // release: leaving the frame or hiding ends the edit its press began.
    void setFrame(kit::Frame* frame) override;
    void setVisible(bool visible) override;

    // The alt bit (64) of the last click, 0 without alt.
    std::int32_t altClick = 0;
    bool toggleMode;
    bool frameFollowsSwap;
    bool thickFrameWhenOn;
    bool colorSetsOn;
    kit::Color onFontColor, offFontColor, onFrameColor, offFrameColor, onBackColor, offBackColor;

private:
    void endPress();
    bool pressed_ = false;
};

// Receives what is dropped on a WhiteTextLabel.
class LabelDropHandler {
public:
    virtual ~LabelDropHandler() = default;
    virtual void receiveDrop(kit::View* label, const kit::DragItems& items, const kit::Point& where) = 0;
};

// An invisible click area and drop target: every colour is no colour, so it draws nothing.
class WhiteTextLabel : public StyledTextLabel {
public:
    WhiteTextLabel(double x, double y, kit::ControlListener* listener, double width, double height);
    const char* getTypeName() const override { return "WhiteTextLabel"; }
    // With a handler the drop goes to it and is taken; without, the kit's default.
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;
    // Drawn from now on as a small raised button, for an area a musician clicks (its
    // caption says where it leads); it lights while pressed only.
    void showAsButton();

    LabelDropHandler* dropHandler = nullptr;
};

// A left-aligned one-line label whose size comes from its text: without a width the text
// length x font size x 8 / 10 (cut to a whole number), without a height the font size + 2.
class FittedTextLabel : public TextLabel {
public:
    FittedTextLabel(double x, double y, const char* text, const kit::Color& fontColor, double width = -1,
                    double height = -1);
    const char* getTypeName() const override { return "FittedTextLabel"; }
    virtual void setDefaultColors();
};

// Gets the path of a chosen or dropped MIDI file.
class MidiFileReceiver {
public:
    virtual ~MidiFileReceiver() = default;
    virtual void receivePath(const SimpleString& path) = 0;
};

// The last MIDI file chosen or dropped, shared by every MidiFileLabel for the life of the
// process (the next chooser opens beside it).
extern SimpleString lastMidiPath;

// A click opens a file chooser for MIDI files; dropped files are taken too. Every path
// goes to the receiver.
class MidiFileLabel : public StyledTextLabel, public GOControlListener {
public:
    MidiFileLabel(MidiFileReceiver* receiver, void* owner, double x, double y, double width, double height,
                  bool enabled, const char* extension = nullptr, const char* title = nullptr);
    const char* getTypeName() const override { return "MidiFileLabel"; }

    virtual void openChooser(kit::Control* control);
    // The label's own click reports here.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    bool onDrop(const kit::DragItems& items, const kit::Point& where) override;

    MidiFileReceiver* receiver;
    void* owner;
    bool enabled;
    SimpleString extension;
    SimpleString title;
};
