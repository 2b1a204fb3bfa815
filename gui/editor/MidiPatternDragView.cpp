/*
 * Turns a stored note pattern into a Standard MIDI File and starts a system file drag from a mouse
 * press. The owner fills in the pattern, name and scale beforehand, or from the listener call that
 * opens each press. A press writes a file only while the path is empty, and the path left by a
 * successful write serves later presses. The second label starts each press with no path and
 * depends on its listener for one. The remaining functions copy a pattern out under the part's
 * locks and register the drag view for the capture page.
 */
#include "MidiPatternDragView.h"

#include "Arpeggiator.h"
#include "ArpeggiatorPane.h"
#include "FileDrag.h"
#include "KitTypes.h"
#include "Midi_NEW_File.h"
#include "PathTexts.h"
#include "RhEngine.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// The largest division a file header holds in ticks per quarter (the top bit
// means frames per second).
constexpr int kMaxDivision = 0x7FFF;

struct ExportNote {
    int key;
    int velocity;
    int start;
    int end;
};

// Divides by the scale and drops the fraction: time 100 at scale 1.5 gives 66. The clamp is done
// in double because converting an out-of-range double to int is undefined.
int toTicks(std::int32_t time, float scale)
{
    const double t = std::trunc(double(time) / double(scale));
    return int(std::max(double(INT_MIN), std::min(double(INT_MAX), t)));
}

int dataByte(int value) { return std::max(0, std::min(127, value)); }

// The text's bytes up to `limit`, not splitting a UTF-8 sequence.
std::string cutAtCharacter(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's start: with a limit of 200 and a two-byte character at 199 and 200, 199
    // bytes remain.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

MidiPatternDragView::MidiPatternDragView(double x, double y, double width, double height, std::int32_t channel,
                                         kit::ControlListener* listener, bool channelZero)
    : TextLabel(x, y, width, height, listener, 0.0f, -1, 0), channel_(channel), channelZero_(channelZero)
{
}

void MidiPatternDragView::setPath(const char* path) { path_.assign(path ? path : ""); }

void MidiPatternDragView::setFileName(const char* name) { fileName_.assign(name ? name : ""); }

// A null text leaves the label alone. A null pattern only clears the flag and the old steps stay
// in pattern_, so hasPattern_ has to be tested before they are used.
void MidiPatternDragView::setPattern(const char* text, const SliceSequence* pattern, std::int32_t baseNote,
                                     float value)
{
    if (text)
        setText(text);
    if (pattern) {
        pattern_.assign(pattern);
        hasPattern_ = true;
    } else {
        hasPattern_ = false;
    }
    extraValue_ = value;
    baseNote_ = baseNote;
}

void MidiPatternDragView::setTickScale(float scale)
{
    // A NaN scale counts as the smallest.
    tickScale_ = scale > kMinTickScale ? scale : kMinTickScale;
}

void MidiPatternDragView::setSingleNote(bool on, std::int32_t key)
{
    singleNote_ = on;
    singleNoteKey_ = key;
}

std::string MidiPatternDragView::safeFileName(const char* text)
{
    std::string name = text ? text : "";
    bool kept = false;
    // A leading dot would hide the file, and "." or ".." would name a folder.
    bool leading = true;
    // Replaces byte for byte, so the length stays the same and UTF-8 bytes from 0x80 up pass
    // through. "..a/b" becomes "__a_b", while the dot in "v1.2" stays because it is not leading.
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool unsafe = c == '/' || u < 0x20 || u == 0x7F || (leading && c == '.');
        leading = leading && c == '.';
        if (unsafe)
            c = '_';
        else
            kept = true;
    }
    // Reached with an empty text or one whose bytes were all replaced, such as "...".
    if (!kept)
        return "pattern";
    return cutAtCharacter(name, size_t(kMaxNameBytes));
}

bool MidiPatternDragView::writeMidiFile(bool commandHeld, const char* givenPath)
{
    if (!hasPattern_)
        return false;
    SimpleString target;
    if (givenPath && *givenPath) {
        target.assign(givenPath);
    } else {
        const std::string name =
            safeFileName(fileName_.isEmpty() ? text() : fileName_.text()) + ".mid";
        temporaryPath(target, name.c_str());
    }

    Midi_NEW_File file;
    const int steps = pattern_.count();
    // The last step only marks the end, so two steps are needed for one note. This also guarantees
    // that front() and back() below have an element.
    if (steps < 2)
        return false;
    const int division = int(pattern_.ticksPerQuarter);
    if (division < 1 || division > kMaxDivision)
        return false;

    std::vector<ExportNote> notes;
    notes.reserve(size_t(steps - 1));
    for (int i = 0; i + 1 < steps; ++i) {
        const SliceSequenceStep* step = pattern_.stepAt(i);
        const int note = step->sliceIndex;
        // With base note 36, step note 4 gives key 40 and step note -60 gives key 60. Zero counts
        // as relative and gives the base note itself.
        const int key = note < 0 ? -note : note + baseNote_;
        notes.push_back({dataByte(key), dataByte(step->velocity), toTicks(step->begin, tickScale_),
                         toTicks(step->end, tickScale_)});
    }
    // The held note runs from tick 0 to the last step's end with the first step's velocity. It is
    // built before assign() because it reads from the vector that assign() overwrites.
    if (!channelZero_ && !commandHeld && singleNote_) {
        const ExportNote held{dataByte(singleNoteKey_), notes.front().velocity, 0, notes.back().end};
        notes.assign(1, held);
    }
    ExportNote& last = notes.back();
    // A note from 90 to 96 now ends at 94. One from 90 to 91 keeps its end at 91, since a note
    // must last at least one tick.
    last.end = std::max(last.end - kLastNoteShortening, last.start + 1);

    // Channel 0 views ignore the command key. Otherwise the sum wraps within 16 channels: 10
    // becomes 2.
    int channel = channel_ & 0x0F;
    if (channelZero_)
        channel = 0;
    else if (commandHeld)
        channel = (channel + kCommandChannelOffset) % 16;

    file.appendTracks(1);
    file.setTicksPerQuarter(division);
    file.appendTempo(0, 0, double(pattern_.tempo));
    file.appendTimeSignature(0, 0, pattern_.numerator, pattern_.denominator, 24, 8);
    for (const ExportNote& n : notes) {
        file.appendNoteOn(0, n.start, channel, n.key, n.velocity);
        file.appendNoteOff(0, n.end, channel, n.key);
    }
    // Events were appended note by note, so with overlapping steps an off can precede an earlier
    // on. Sorting comes after the last append.
    file.sortTrack(0);
    // A new file rather than one cut to nothing: the file system then need not write
    // the old one's blocks out before the new bytes land.
    ::unlink(target.text());
    if (!file.write(target.text()))
        return false;
    // Only a file in the temporary folder becomes the drag source. Writing to a given path leaves
    // path_ as it was.
    if (!givenPath || !*givenPath)
        path_.assign(target.text());
    return true;
}

std::int32_t MidiPatternDragView::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    // The listener goes first so that it can still set a path or pattern for this very press.
    if (getListener())
        getListener()->valueChanged(nullptr, this);
    if (path_.isEmpty() && hasPattern_)
        writeMidiFile((buttons & kit::kCommand) != 0, nullptr);
    // Without a file there is nothing to offer the drop target.
    if (!path_.isEmpty()) {
        dragStart_ = where;
        dragFileFromView(this, int(where.x), int(where.y), path_);
    }
    return kit::kMouseHandled;
}

// ---------------------------------------------------------------------------

FileDragView::FileDragView(double x, double y, double width, double height, kit::ControlListener* listener)
    : TextLabel(x, y, width, height, listener, 0.0f, -1, 0)
{
}

std::int32_t FileDragView::onMouseDown(kit::Point& where, std::int32_t)
{
    // Cleared before the listener is told, so a file from an earlier press is not dragged again
    // when the listener names none.
    path_.assign("");
    if (getListener())
        getListener()->valueChanged(nullptr, this);
    if (!path_.isEmpty()) {
        dragStart_ = where;
        dragFileFromView(this, int(where.x), int(where.y), path_);
    }
    return kit::kMouseHandled;
}

// ---------------------------------------------------------------------------

bool copyArpeggiatorPattern(RhEngine* part, Arpeggiator* arpeggiator, SliceSequence& out, int scaling)
{
    if (!part || !arpeggiator)
        return false;
    // The document lock is taken before the engine lock and released after it. Keep this order:
    // taking two locks in differing orders can deadlock.
    part->lockDocument();
    part->lockEngine();
    const bool copied = arpeggiator->copyPatternSteps(out, scaling);
    part->unlockEngine();
    part->unlockDocument();
    return copied;
}

// ---------------------------------------------------------------------------

namespace {

kit::Control* makeArpCaptureDragView(double x, double y, double width, double height, kit::ControlListener* listener)
{
    // With channelZero set, neither the command key's channel shift nor the single held note
    // applies.
    return new MidiPatternDragView(x, y, width, height, 0, listener, true);
}

void setArpCaptureName(kit::Control* view, const char* name)
{
    // The kit passes plain controls, so a view of another type is ignored.
    if (auto* drag = dynamic_cast<MidiPatternDragView*>(view))
        drag->setFileName(name);
}

void setArpCapturePath(kit::Control* view, const char* path)
{
    if (auto* drag = dynamic_cast<MidiPatternDragView*>(view))
        drag->setPath(path);
}

} // namespace

void installCaptureDragView()
{
    CaptureDragViewKit kit;
    kit.make = makeArpCaptureDragView;
    kit.setName = setArpCaptureName;
    kit.setPath = setArpCapturePath;
    setCaptureDragViewKit(kit);
}
