#pragma once
// A small label that holds a note pattern and lets the user drag it out of the editor
// as a Standard MIDI File, onto a host's track say. A press tells the listener, writes
// the pattern to "<temporary folder>/<name>.mid" unless a file is set already, and
// starts a system file drag of that file. The written file stays the drag source
// until the owner sets another path (an empty one has the next press write anew).
//
// The pattern: steps with a begin and end in ticks, a velocity and a note; a
// negative note is an absolute key (its negation), any other note is relative to the
// base note. The last step is the pattern's end and is not exported.
//
// Main thread only: the owner copies the engine's pattern under the engine's lock
// (`copyArpeggiatorPattern`) and hands the copy over; the file is written here.
//
// `FileDragView`: a label that drags whatever file its listener names at the press.
#include "SimpleString.h"
#include "SliceSequence.h"
#include "TextLabel.h"

#include <cstdint>
#include <string>

class Arpeggiator;
class RhEngine;

class MidiPatternDragView : public TextLabel {
public:
    static constexpr float kMinTickScale = 0.1f;
    static constexpr int kDefaultSingleNoteKey = 60;
    // The last exported note ends this many ticks early, so that a host looping the
    // clip never sees it overlap the first note of the next pass.
    static constexpr int kLastNoteShortening = 2;
    // Channels added by the command key.
    static constexpr int kCommandChannelOffset = 8;
    // The file name's bytes at most (before ".mid"), cut at a character boundary.
    static constexpr int kMaxNameBytes = 200;

    MidiPatternDragView(double x, double y, double width, double height, std::int32_t channel,
                        kit::ControlListener* listener, bool channelZero);
    const char* getTypeName() const override { return "MidiPatternDragView"; }

    // The file to drag from now on; empty has the next press write the pattern again.
    void setPath(const char* path);
    const SimpleString& path() const { return path_; }
    // The file's name (without ".mid"); empty names it after the label's text.
    void setFileName(const char* name);
    // The label's text when text is given; a copy of the pattern when one is given
    // (null clears it); the base note, and a value kept for the owner.
    void setPattern(const char* text, const SliceSequence* pattern, std::int32_t baseNote, float value);
    bool hasPattern() const { return hasPattern_; }
    const SliceSequence& pattern() const { return pattern_; }
    std::int32_t baseNote() const { return baseNote_; }
    float extraValue() const { return extraValue_; }
    void setTickScale(float scale);
    float tickScale() const { return tickScale_; }
    // Whether a press without the command key exports one held note (on `key`) instead
    // of the pattern's notes, on a view whose notes are not all sent to channel 0.
    void setSingleNote(bool on, std::int32_t key);

    // Writes the pattern as a Standard MIDI File to `givenPath`, or to the temporary
    // folder under the label's name (becoming the path) when null. True when a file
    // was written; nothing happens without a pattern of at least two steps.
    bool writeMidiFile(bool commandHeld, const char* givenPath);
    // The file name the label's text (or the set name) gives: '/' and control
    // characters become '_', leading dots too, cut to kMaxNameBytes; "pattern" when
    // nothing is left.
    static std::string safeFileName(const char* text);

    // Tells the listener, writes the file when needed and starts the drag; handled.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    // Where the last drag started (the press's point); (-1, -1) before any.
    const kit::Point& dragStart() const { return dragStart_; }

private:
    kit::Point dragStart_{-1, -1};
    std::int32_t channel_;
    bool channelZero_;
    float tickScale_ = 1.0f;
    SliceSequence pattern_;
    SimpleString path_;
    SimpleString fileName_;
    bool singleNote_ = true;
    std::int32_t singleNoteKey_ = kDefaultSingleNoteKey;
    float extraValue_ = 120.0f;
    bool hasPattern_ = false;
    std::int32_t baseNote_ = 0;
};

class FileDragView : public TextLabel {
public:
    FileDragView(double x, double y, double width, double height, kit::ControlListener* listener);
    const char* getTypeName() const override { return "FileDragView"; }
    // The listener sets the file while it is told of the press.
    void setPath(const char* path) { path_.assign(path ? path : ""); }
    const SimpleString& path() const { return path_; }
    // Empties the path, tells the listener and drags the file it named, if any.
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;
    const kit::Point& dragStart() const { return dragStart_; }

private:
    SimpleString path_;
    kit::Point dragStart_{-1, -1};
};

// The part's arpeggiator pattern copied for the drag view under the part engine's
// locks (the render swaps the pattern under them); false when it has none. The
// scaling is the arpeggiator's (1: the ends shortened by "ArpLen", as the pattern
// editor shows them).
bool copyArpeggiatorPattern(RhEngine* part, Arpeggiator* arpeggiator, SliceSequence& out, int scaling = 0);

// Makes the arpeggiator page's capture drag view a MidiPatternDragView that drags the
// capture file the recorder wrote.
void installCaptureDragView();
