// Writing a MIDI file: the byte form, the hexadecimal dump and the annotated
// text; tick conversion, sorting, tracks and the event appenders.
#include "Midi_NEW_File.h"

#include "binasc.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Turns the tracks into bytes in memory and sends those bytes out directly, as hexadecimal or
// through a text converter. Building them needs delta ticks, so the file changes to that mode and
// back again. The forms that take a file name open it, run the stream version and keep the outcome
// in status_. Appenders that build a new event pass it to one shared step, which sets its tick and
// track, hands it to the track and marks the time map stale.
const int kSmfNewTrackRoom = 10000;
// Four bytes with seven bits each hold at most 268435455.
const uint32_t kSmfLargestVariableLength = (1u << 28) - 1;

void smfWriteLine(const std::string& text)
{
    std::cerr << text << std::endl;
}

// A Standard MIDI File variable-length number (at most four bytes). Larger
// values cannot be stored: they are written as the largest one and reported.
bool smfAppendVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    bool ok = true;
    if (value > kSmfLargestVariableLength) {
        smfWriteLine("Error: number too large to convert to VLV");
        value = kSmfLargestVariableLength;
        ok = false;
    }
    MidiMessage::appendVariableLength(out, value);
    return ok;
}

// The highest byte goes first, and bits above the given count are dropped. The value 480 in two
// bytes is 01 E0.
void smfAppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

bool smfOpenForWriting(std::ofstream& out, const std::string& fileName, std::ios::openmode mode)
{
    out.open(fileName, mode | std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        smfWriteLine("Error: could not write: " + fileName);
        return false;
    }
    return true;
}

// Shifting the value, not copying its memory, makes the result independent of the host's byte
// order: 0x1234 in two bytes goes out as 12 34, or as 34 12 when bigEndian is false.
std::ostream& smfWriteBytes(std::ostream& out, uint64_t bits, int count, bool bigEndian)
{
    for (int i = 0; i < count; ++i) {
        int shift = bigEndian ? 8 * (count - 1 - i) : 8 * i;
        out.put(static_cast<char>((bits >> shift) & 0xFF));
    }
    return out;
}

} // namespace

bool Midi_NEW_File::writeBytes(std::vector<uint8_t>& out)
{
    // The switch to delta ticks is undone at the end and loses nothing even for unsorted events:
    // ticks 480 and 240 become 480 and -240, and summing gives 480 and 240 again.
    bool wasAbsolute = isAbsoluteTicks();
    if (wasAbsolute)
        convertToDeltaTicks();
    bool ok = true;

    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    // Format 0 has exactly one track; any other count is written as format 1.
    smfAppendBigEndian(out, getTrackCount() == 1 ? 0 : 1, 2);
    smfAppendBigEndian(out, static_cast<uint32_t>(getTrackCount()), 2);
    smfAppendBigEndian(out, static_cast<uint32_t>(ticksPerQuarter_) & 0xFFFF, 2);

    // The chunk length comes before the data, so each track is gathered here first; the buffer is
    // reused between tracks.
    std::vector<uint8_t> data;
    data.reserve(123456);
    for (MidiTrack* trackList : tracks_) {
        data.clear();
        for (int i = 0; i < trackList->size(); ++i) {
            const MidiEvent& e = trackList->at(i);
            if (e.isEmpty())
                continue;
            if (e.size() >= 2 && e[0] == 0xFF && e[1] == 0x2F)
                continue;
            // A negative delta (unsorted events) cannot be written: it
            // becomes 0 and the write reports the failure.
            if (e.tick < 0) {
                ok = false;
                data.push_back(0);
            } else if (!smfAppendVariableLength(data, static_cast<uint32_t>(e.tick))) {
                ok = false;
            }
            // System exclusive events are stored without a length, so it is put in after the first
            // byte: F0 7E 7F F7 is written as F0 03 7E 7F F7. Other events go out whole; a meta
            // event already carries its length.
            if (e[0] == 0xF0 || e[0] == 0xF7) {
                data.push_back(e[0]);
                if (!smfAppendVariableLength(data, static_cast<uint32_t>(e.size() - 1)))
                    ok = false;
                data.insert(data.end(), e.begin() + 1, e.end());
            } else {
                data.insert(data.end(), e.begin(), e.end());
            }
        }
        // The track's own end-of-track events were left out above, so every
        // track gets one here (whatever bytes its last event ends in: a text
        // event may well end in FF 2F 00).
        data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
        // The length counts the end-of-track event too, so an empty track has length 4.
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        smfAppendBigEndian(out, static_cast<uint32_t>(data.size()), 4);
        out.insert(out.end(), data.begin(), data.end());
    }

    if (wasAbsolute)
        convertToAbsoluteTicks();
    return ok;
}

bool Midi_NEW_File::write(std::ostream& output)
{
    std::vector<uint8_t> bytes;
    bool ok = writeBytes(bytes);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    output.flush();
    return ok && static_cast<bool>(output);
}

bool Midi_NEW_File::write(const std::string& fileName)
{
    std::ofstream out;
    if (!smfOpenForWriting(out, fileName, std::ios::binary))
        return false;
    bool ok = write(out);
    // Closing flushes the last buffered bytes, and that can fail, so the stream is tested after
    // it.
    out.close();
    status_ = ok && !out.fail();
    return status_;
}

// A negative bytesPerLine means 25, and 0 puts the whole dump on one line without a final newline.
// With 2, the bytes 4d 54 68 come out as 4d 54 on one line and 68 on the next.
bool Midi_NEW_File::writeHexDump(std::ostream& output, int bytesPerLine)
{
    if (bytesPerLine < 0)
        bytesPerLine = 25;
    std::vector<uint8_t> bytes;
    bool ok = writeBytes(bytes);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3 + 1);
    // Counting from 1 makes k the number of bytes done, so a break follows each full line. The
    // last byte gets no separator, or a full last line would be followed by an empty one.
    for (size_t k = 1; k <= bytes.size(); ++k) {
        uint8_t b = bytes[k - 1];
        text += digits[b >> 4];
        text += digits[b & 0x0F];
        if (k < bytes.size())
            text += (bytesPerLine != 0 && k % static_cast<size_t>(bytesPerLine) == 0) ? '\n' : ' ';
    }
    if (bytesPerLine != 0)
        text += '\n';
    output << text;
    output.flush();
    return ok && static_cast<bool>(output);
}

bool Midi_NEW_File::writeHexDump(const std::string& fileName, int bytesPerLine)
{
    std::ofstream out;
    if (!smfOpenForWriting(out, fileName, std::ios::openmode()))
        return false;
    bool ok = writeHexDump(out, bytesPerLine);
    out.close();
    status_ = ok && !out.fail();
    return status_;
}

namespace {

// Writes the byte form to a string and lets the converter turn that into text. Success needs
// events written unaltered, a converter result of 1 and a good output stream.
bool smfAnnotate(Midi_NEW_File& file, std::ostream& output, bool comments, bool& status)
{
    std::ostringstream bytes;
    bool ok = file.write(bytes);
    status = true;
    std::istringstream in(bytes.str());
    binasc converter;
    converter.midiOptionOn();
    converter.setCommentsOption(comments ? 1 : 0);
    int converted = converter.bytesToText(output, in);
    output.flush();
    return ok && converted == 1 && static_cast<bool>(output);
}

} // namespace

bool Midi_NEW_File::writeAnnotatedText(std::ostream& output)
{
    return smfAnnotate(*this, output, false, status_);
}

bool Midi_NEW_File::writeAnnotatedTextWithComments(std::ostream& output)
{
    return smfAnnotate(*this, output, true, status_);
}

bool Midi_NEW_File::writeAnnotatedText(const std::string& fileName)
{
    std::ofstream out;
    if (!smfOpenForWriting(out, fileName, std::ios::openmode()))
        return false;
    bool ok = smfAnnotate(*this, out, false, status_);
    out.close();
    status_ = ok && !out.fail();
    return status_;
}

bool Midi_NEW_File::writeAnnotatedTextWithComments(const std::string& fileName)
{
    std::ofstream out;
    if (!smfOpenForWriting(out, fileName, std::ios::openmode()))
        return false;
    bool ok = smfAnnotate(*this, out, true, status_);
    out.close();
    status_ = ok && !out.fail();
    return status_;
}

// The file is not const because writing changes its tick mode for a while. The writer's result is
// dropped here, so callers see only the stream's state.
std::ostream& operator<<(std::ostream& out, Midi_NEW_File& file)
{
    file.writeAnnotatedTextWithComments(out);
    return out;
}

// Each track is summed on its own: 0, 120, 120 becomes 0, 120, 240. Unsigned sums wrap instead of
// overflowing, so negative deltas left by unsorted events lead back to their old ticks.
void Midi_NEW_File::convertToAbsoluteTicks()
{
    if (tickMode_ == 1)
        return;
    for (MidiTrack* t : tracks_) {
        uint32_t sum = 0;
        for (int i = 0; i < t->size(); ++i) {
            sum += static_cast<uint32_t>(t->at(i).tick);
            t->at(i).tick = static_cast<int>(sum);
        }
    }
    tickMode_ = 1;
}

// The first event keeps its tick and the others get the distance to the one before: 0, 120, 240
// becomes 0, 120, 120. A negative delta is reported but still stored, which lets
// convertToAbsoluteTicks restore the ticks.
void Midi_NEW_File::convertToDeltaTicks()
{
    if (tickMode_ == 0)
        return;
    for (MidiTrack* t : tracks_) {
        int previous = 0;
        for (int i = 0; i < t->size(); ++i) {
            MidiEvent& e = t->at(i);
            // Kept apart because e.tick is overwritten and the next event needs the absolute
            // value.
            int original = e.tick;
            if (i > 0) {
                int delta = static_cast<int>(static_cast<uint32_t>(original) - static_cast<uint32_t>(previous));
                if (delta < 0) {
                    smfWriteLine("Error: negative delta tick value: " + std::to_string(delta));
                    smfWriteLine("Timestamps must be sorted first (use Midi_NEW_File::sortTracks() before writing).");
                }
                e.tick = delta;
            }
            previous = original;
        }
    }
    tickMode_ = 0;
}

// In delta mode a tick is only the gap to the event before, so sorting by it would scramble the
// track; the request is refused with a warning.
void Midi_NEW_File::sortTracks()
{
    if (tickMode_ != 1) {
        std::cerr << "Warning: Sorting only allowed in absolute tick mode.";
        std::cerr.flush();
        return;
    }
    for (MidiTrack* t : tracks_)
        t->sortByTime();
}

void Midi_NEW_File::sortTrack(int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= getTrackCount()) {
        smfWriteLine("Warning: track " + std::to_string(trackIndex) + " does not exist.");
        return;
    }
    tracks_[static_cast<size_t>(trackIndex)]->sortByTime();
}

int Midi_NEW_File::appendTrack()
{
    tracks_.push_back(new MidiTrack(kSmfNewTrackRoom));
    return getTrackCount() - 1;
}

// Returns the index of the last track: with one track, adding three gives 3. A count of 0 or less
// adds none.
int Midi_NEW_File::appendTracks(int count)
{
    for (int i = 0; i < count; ++i)
        tracks_.push_back(new MidiTrack(kSmfNewTrackRoom));
    return getTrackCount() - 1;
}

// The last remaining track stays. Deleting a track frees its events as well, so pointers the
// appenders returned for them become invalid.
void Midi_NEW_File::removeTrack(int trackIndex)
{
    if (getTrackCount() <= 1 || trackIndex < 0 || trackIndex >= getTrackCount())
        return;
    delete tracks_[static_cast<size_t>(trackIndex)];
    tracks_.erase(tracks_.begin() + trackIndex);
}

void Midi_NEW_File::reserveEvents(int trackIndex, int count)
{
    if (trackIndex >= 0 && trackIndex < getTrackCount())
        tracks_[static_cast<size_t>(trackIndex)]->reserve(count);
}

// Takes ownership of the event: it is deleted when the track does not exist, and null comes back.
// Otherwise the track owns it, and the caller must not delete the returned pointer.
MidiEvent* Midi_NEW_File::appendNew(int trackIndex, int tick, MidiEvent* event)
{
    if (trackIndex < 0 || trackIndex >= getTrackCount()) {
        delete event;
        return nullptr;
    }
    event->tick = tick;
    event->track = trackIndex;
    tracks_[static_cast<size_t>(trackIndex)]->appendOwned(event);
    // The new event may be a tempo or lie past the last entry, so the old map no longer holds.
    timeMapValid_ = false;
    return event;
}

MidiEvent* Midi_NEW_File::appendEvent(int trackIndex, int tick, const std::vector<uint8_t>& bytes)
{
    MidiEvent* e = new MidiEvent();
    e->assignBytes(bytes);
    return appendNew(trackIndex, tick, e);
}

// Builds the message as FF, the type cut to seven bits, the data length and the data: type 1 with
// the text Hi gives FF 01 02 48 69.
MidiEvent* Midi_NEW_File::appendMetaEvent(int trackIndex, int tick, int type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes{0xFF, static_cast<uint8_t>(type & 0x7F)};
    if (data.size() > kSmfLargestVariableLength) {
        smfWriteLine("Error: Meta-message size too large to handle");
        bytes.push_back(0);
    } else {
        MidiMessage::appendVariableLength(bytes, static_cast<uint32_t>(data.size()));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return appendEvent(trackIndex, tick, bytes);
}

MidiEvent* Midi_NEW_File::appendMetaEvent(int trackIndex, int tick, int type, const std::string& text)
{
    return appendMetaEvent(trackIndex, tick, type, std::vector<uint8_t>(text.begin(), text.end()));
}

// One body serves the text appenders, which differ only in the MidiEvent method that fills the
// event.
#define SMF_TEXT_APPENDER(name, maker)                                                \
    MidiEvent* Midi_NEW_File::name(int trackIndex, int tick, const std::string& text) \
    {                                                                                 \
        MidiEvent* e = new MidiEvent();                                               \
        e->maker(text);                                                               \
        return appendNew(trackIndex, tick, e);                                        \
    }

SMF_TEXT_APPENDER(appendText, makeText)
SMF_TEXT_APPENDER(appendNotice, makeNotice)
SMF_TEXT_APPENDER(appendTrackName, makeTrackName)
SMF_TEXT_APPENDER(appendInstrumentName, makeInstrumentName)
SMF_TEXT_APPENDER(appendLyric, makeLyric)
SMF_TEXT_APPENDER(appendMarker, makeMarker)
SMF_TEXT_APPENDER(appendCuePoint, makeCuePoint)
#undef SMF_TEXT_APPENDER

MidiEvent* Midi_NEW_File::appendTempo(int trackIndex, int tick, double bpm)
{
    MidiEvent* e = new MidiEvent();
    e->setTempoBpm(bpm);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendTimeSignature(int trackIndex, int tick, int numerator, int denominator,
                                              int clocksPerClick, int num32ndsPerQuarter)
{
    MidiEvent* e = new MidiEvent();
    e->makeTimeSignature(numerator, denominator, clocksPerClick, num32ndsPerQuarter);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendNoteOn(int trackIndex, int tick, int channel, int key, int velocity)
{
    MidiEvent* e = new MidiEvent();
    e->makeNoteOn(channel, key, velocity);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendNoteOffWithVelocity(int trackIndex, int tick, int channel, int key, int velocity)
{
    MidiEvent* e = new MidiEvent();
    e->makeNoteOff(channel, key, velocity);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendNoteOff(int trackIndex, int tick, int channel, int key)
{
    MidiEvent* e = new MidiEvent();
    e->makeNoteOff(channel, key);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendController(int trackIndex, int tick, int channel, int number, int value)
{
    MidiEvent* e = new MidiEvent();
    e->makeController(channel, number, value);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendPatchChange(int trackIndex, int tick, int channel, int patch)
{
    MidiEvent* e = new MidiEvent();
    e->makePatchChange(channel, patch);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendPitchBend(int trackIndex, int tick, int channel, double amount)
{
    // Channels outside 0 to 15 are held to the nearest end, so the status stays within E0 to EF.
    int status = channel < 1 ? 0xE0 : (channel <= 15 ? 0xE0 + channel : 0xEF);
    // Maps -1 to 1 onto the 14-bit range, with 0.5 added for rounding: 0 gives 8192, the centre,
    // and 0.5 gives 12288. An amount of 1 reaches 16384.5 and is cut to 16383.
    double scaled = (amount + 1.0) * 8192.0 + 0.5;
    int value = 8192;
    // The limits are tested before the cast, because casting a double outside the int range is
    // undefined. A NaN keeps the centre value.
    if (!std::isnan(scaled))
        value = scaled <= 0.0 ? 0 : (scaled >= 16383.0 ? 16383 : static_cast<int>(scaled));
    // The low seven bits go first: 12288 is sent as 0 and 96.
    MidiEvent* e = new MidiEvent(status, value & 0x7F, (value >> 7) & 0x7F);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendSustainPedal(int trackIndex, int tick, int channel, int value)
{
    MidiEvent* e = new MidiEvent();
    e->makeSustainPedal(channel, value);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendSustainPedalDown(int trackIndex, int tick, int channel)
{
    MidiEvent* e = new MidiEvent();
    e->makeSustainPedalDown(channel);
    return appendNew(trackIndex, tick, e);
}

MidiEvent* Midi_NEW_File::appendSustainPedalUp(int trackIndex, int tick, int channel)
{
    MidiEvent* e = new MidiEvent();
    e->makeSustainPedalUp(channel);
    return appendNew(trackIndex, tick, e);
}

// In joined mode the copy goes to track 0 but keeps its track number, so splitByTrackNumber can
// send it to its own track. The tick is not converted and must suit the current tick mode.
MidiEvent* Midi_NEW_File::appendEventCopy(const MidiEvent& event)
{
    int index = isJoined() ? 0 : event.track;
    if (index < 0 || index >= getTrackCount())
        return nullptr;
    MidiTrack& t = *tracks_[static_cast<size_t>(index)];
    t.appendCopy(event);
    timeMapValid_ = false;
    return &t.last();
}

MidiEvent* Midi_NEW_File::appendEventCopy(int trackIndex, const MidiEvent& event)
{
    int index = isJoined() ? 0 : trackIndex;
    if (index < 0 || index >= getTrackCount())
        return nullptr;
    MidiTrack& t = *tracks_[static_cast<size_t>(index)];
    t.appendCopy(event);
    // In joined mode the number is recorded even if no such track exists yet; splitting by track
    // number then makes one.
    t.last().track = trackIndex;
    timeMapValid_ = false;
    return &t.last();
}

std::ostream& Midi_NEW_File::writeLittleEndian(std::ostream& out, uint16_t value)
{
    return smfWriteBytes(out, value, 2, false);
}

std::ostream& Midi_NEW_File::writeLittleEndian(std::ostream& out, int16_t value)
{
    return smfWriteBytes(out, static_cast<uint16_t>(value), 2, false);
}

std::ostream& Midi_NEW_File::writeLittleEndian(std::ostream& out, uint32_t value)
{
    return smfWriteBytes(out, value, 4, false);
}

std::ostream& Midi_NEW_File::writeLittleEndian(std::ostream& out, int32_t value)
{
    return smfWriteBytes(out, static_cast<uint32_t>(value), 4, false);
}

std::ostream& Midi_NEW_File::writeLittleEndian(std::ostream& out, float value)
{
    uint32_t bits;
    // Copies the bit pattern without converting the number: 1.0f is 3F800000 in IEEE 754 and goes
    // out as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    return smfWriteBytes(out, bits, 4, false);
}

std::ostream& Midi_NEW_File::writeLittleEndian(std::ostream& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return smfWriteBytes(out, bits, 8, false);
}

std::ostream& Midi_NEW_File::writeBigEndian(std::ostream& out, uint16_t value)
{
    return smfWriteBytes(out, value, 2, true);
}

std::ostream& Midi_NEW_File::writeBigEndian(std::ostream& out, int16_t value)
{
    // The cast keeps the two's complement pattern: -2 becomes FFFE and goes out as FF FE.
    return smfWriteBytes(out, static_cast<uint16_t>(value), 2, true);
}

std::ostream& Midi_NEW_File::writeBigEndian(std::ostream& out, uint32_t value)
{
    return smfWriteBytes(out, value, 4, true);
}

std::ostream& Midi_NEW_File::writeBigEndian(std::ostream& out, int32_t value)
{
    return smfWriteBytes(out, static_cast<uint32_t>(value), 4, true);
}

std::ostream& Midi_NEW_File::writeBigEndian(std::ostream& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return smfWriteBytes(out, bits, 4, true);
}

std::ostream& Midi_NEW_File::writeBigEndian(std::ostream& out, double value)
{
    uint64_t bits;
    // The pattern of 1.0 goes out as 3F F0 followed by six zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    return smfWriteBytes(out, bits, 8, true);
}
