/*
 * Loads type 0 and type 1 Standard MIDI Files into a list of MidiTrack objects. A path is opened
 * as a stream, the stream is read whole into memory, text input is converted to bytes, and
 * readBytes parses the result. SmfByteReader holds the position, and it shares one status flag
 * with smfReadMessage and readBytes, so a failure deep in the parsing reaches the caller. The old
 * tracks are replaced only once the header has been accepted. A failure inside a track leaves the
 * tracks as far as they were read.
 */
#include "Midi_NEW_File.h"

#include "binasc.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

const int kSmfTrackRoom = 10000;

void smfErrorLine(const std::string& text)
{
    std::cerr << text << std::endl;
}

// Reads the byte form from memory. Every count in the file is checked against
// the bytes actually present before anything is reserved for it.
class SmfByteReader {
public:
    // The reader keeps references to both arguments, so the data and the flag must outlive it, and
    // the data must not change while it reads.
    SmfByteReader(const std::vector<uint8_t>& data, bool& status) : data_(data), status_(status) {}

    size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    bool atEnd() const { return pos_ >= data_.size(); }

    // One byte; at the end: the message, status false, value 0.
    bool byte(uint8_t& value)
    {
        if (pos_ >= data_.size()) {
            smfErrorLine("Error: unexpected end of file.");
            status_ = false;
            value = 0;
            return false;
        }
        value = data_[pos_++];
        return true;
    }

    // Big-endian header numbers; at the end: the message, value 0 and
    // status false (a cut-off header is no file).
    uint32_t number(int bytes)
    {
        if (remaining() < static_cast<size_t>(bytes)) {
            // Moving to the end makes each later read fail too, so a caller can read several
            // numbers and test the status once.
            pos_ = data_.size();
            smfErrorLine("Error: unexpected end of file.");
            status_ = false;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data_[pos_++];
        return value;
    }

    // A variable-length number of at most five bytes (low 32 bits kept).
    bool variableLength(uint32_t& value)
    {
        value = 0;
        for (int count = 0; count < 5; ++count) {
            uint8_t b;
            if (!byte(b))
                return false;
            // Each byte adds seven bits, highest first, and its top bit says that another follows.
            // 81 48 gives 1 * 128 + 72 = 200.
            value = (value << 7) | (b & 0x7Fu);
            if (!(b & 0x80))
                return true;
        }
        // Reached when the fifth byte still asks for another one.
        smfErrorLine("VLV number is too large");
        status_ = false;
        value = 0;
        return false;
    }

    // Hands over `count` bytes, which the caller has checked are present.
    const uint8_t* take(size_t count)
    {
        // The pointer leads into the reader's data and is not a copy. There is no bounds check
        // here, so the count must not exceed remaining().
        const uint8_t* p = data_.data() + pos_;
        pos_ += count;
        return p;
    }

private:
    const std::vector<uint8_t>& data_;
    size_t pos_ = 0;
    bool& status_;
};

// One event's message into `message`; false (with its message) on failure.
bool smfReadMessage(SmfByteReader& in, std::vector<uint8_t>& message, int& runningStatus, bool& status)
{
    message.clear();
    uint8_t first;
    if (!in.byte(first))
        return false;
    int command;
    bool haveData = false;
    if (first >= 0x80) {
        command = first;
        // Meta and SysEx status bytes are remembered as well. That is how a data byte directly
        // after such an event is recognised and refused below.
        runningStatus = first;
    } else {
        // 0 can mean "none yet" because a stored status byte is at least 0x80.
        if (runningStatus == 0) {
            smfErrorLine("Error: running command with no previous command");
            status = false;
            return false;
        }
        if (runningStatus >= 0xF0) {
            smfErrorLine("Error: running status not permitted with meta and sysex event.");
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", first);
            smfErrorLine(std::string("Byte is 0x") + hex);
            status = false;
            return false;
        }
        command = runningStatus;
        // The byte just read is already the first data byte of the message, so it must not be
        // fetched again.
        haveData = true;
    }
    message.push_back(static_cast<uint8_t>(command));

    auto dataByte = [&](uint8_t b) {
        if (b >= 0x80) {
            smfErrorLine("MIDI data byte too large: " + std::to_string(b));
            status = false;
            return false;
        }
        message.push_back(b);
        return true;
    };

    switch (command & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0:
    case 0xC0: case 0xD0: {
        int count = ((command & 0xF0) == 0xC0 || (command & 0xF0) == 0xD0) ? 1 : 2;
        // `first` is below 0x80 here and needs no check. After 90 3C 40, an event holding only 3E
        // 40 is stored as 90 3E 40, with the status byte written out.
        if (haveData) {
            message.push_back(first);
            --count;
        }
        for (; count > 0; --count) {
            uint8_t b;
            if (!in.byte(b) || !dataByte(b))
                return false;
        }
        return true;
    }
    // Commands from F0 up are told apart below by their full value, not by their upper four bits.
    default:
        break;
    }

    // The length is read but not stored: F0 03 01 02 F7 in the file becomes the message F0 01 02
    // F7. Meta events below do keep their length bytes.
    if (command == 0xF0 || command == 0xF7) {
        uint32_t length;
        if (!in.variableLength(length))
            return false;
        if (length < 1)
            return true;
        // The length comes from the file, so it is compared with the bytes present before take and
        // insert rely on it.
        if (length > in.remaining()) {
            in.take(in.remaining());
            smfErrorLine("Error: unexpected end of file.");
            status = false;
            return false;
        }
        const uint8_t* p = in.take(length);
        message.insert(message.end(), p, p + length);
        return true;
    }
    // The message keeps type, length bytes and data just as they stand in the file. FF 51 03 07 A1
    // 20 stays six bytes long, and an end-of-track event is FF 2F 00.
    if (command == 0xFF) {
        uint8_t type;
        if (!in.byte(type))
            return false;
        message.push_back(type);
        uint32_t length = 0;
        for (int count = 1;; ++count) {
            uint8_t b;
            if (!in.byte(b))
                return false;
            message.push_back(b);
            length = (length << 7) | (b & 0x7Fu);
            if (!(b & 0x80))
                break;
            // Four length bytes hold 28 bits. A fourth byte that announces a fifth is refused,
            // which also keeps `length` from overflowing.
            if (count == 4) {
                smfErrorLine("Error: cannot handle large VLVs");
                status = false;
                return false;
            }
        }
        if (length > in.remaining()) {
            in.take(in.remaining());
            smfErrorLine("Error: unexpected end of file.");
            status = false;
            return false;
        }
        const uint8_t* p = in.take(length);
        message.insert(message.end(), p, p + length);
        return true;
    }
    // Other system bytes stand alone.
    return true;
}

const char* const kSmfOrdinals[4] = {"first", "second", "third", "fourth"};

// Reads the four-letter chunk tag ("MThd" or "MTrk") and says which byte failed
// and how; `where` is "" for the header, " in track" for a track chunk.
bool smfExpectTag(SmfByteReader& in, const char* tag, const char* where, const std::string& fileName)
{
    for (int i = 0; i < 4; ++i) {
        // take does not check bounds, so the end is tested before each letter. A failure is
        // reported only through the return value; the shared status flag stays as it was.
        if (in.atEnd()) {
            smfErrorLine("In file " + fileName + ": unexpected end of file.");
            smfErrorLine(std::string("Expecting '") + tag[i] + "' at " + kSmfOrdinals[i] + " byte" + where +
                         ", but found nothing.");
            return false;
        }
        uint8_t b = *in.take(1);
        if (b != static_cast<uint8_t>(tag[i])) {
            smfErrorLine("File " + fileName + " is not a MIDI file");
            smfErrorLine(std::string("Expecting '") + tag[i] + "' at " + kSmfOrdinals[i] + " byte" + where +
                         " but got '" + static_cast<char>(b) + "'");
            return false;
        }
    }
    return true;
}

} // namespace

Midi_NEW_File::Midi_NEW_File()
{
    // The vector owns the tracks through plain pointers, and freeTracks deletes them together with
    // their events.
    for (int i = 0; i < initialTrackCount_; ++i)
        tracks_.push_back(new MidiTrack());
}

Midi_NEW_File::Midi_NEW_File(const std::string& fileName) : Midi_NEW_File()
{
    // A constructor cannot return the result, so the outcome of the read is left in status_.
    read(fileName);
}

Midi_NEW_File::Midi_NEW_File(std::istream& input) : Midi_NEW_File()
{
    read(input);
}

Midi_NEW_File::~Midi_NEW_File()
{
    freeTracks();
}

void Midi_NEW_File::freeTracks()
{
    for (MidiTrack* t : tracks_)
        delete t;
    tracks_.clear();
}

void Midi_NEW_File::clear()
{
    freeTracks();
    // A cleared file still has one empty track, not none.
    tracks_.push_back(new MidiTrack());
    timeMapValid_ = false;
    timeMap_.clear();
    trackMode_ = 0;
    tickMode_ = 1;
}

bool Midi_NEW_File::read(const std::string& fileName)
{
    timeMapValid_ = false;
    size_t slash = fileName.rfind('/');
    // Only the part after the last slash is kept, and the error messages use it. The file itself
    // is opened with the full path.
    fileName_ = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    status_ = true;
    // Binary mode keeps the platform from translating line ends, which would damage the data.
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) {
        status_ = false;
        return false;
    }
    status_ = read(in);
    return status_;
}

bool Midi_NEW_File::read(std::istream& input)
{
    status_ = true;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // The first byte decides the form: 'M', the start of the MThd tag, means bytes, and anything
    // else, including an empty stream, is handled as text.
    if (data.empty() || data[0] != 'M') {
        // The annotated text form: convert it, then read the bytes.
        std::string text(data.begin(), data.end());
        std::istringstream textStream(text);
        std::ostringstream bytes;
        binasc converter;
        converter.textToBytes(bytes, textStream);
        std::string converted = bytes.str();
        // The conversion is judged by its output, which has to begin like a byte-form file before
        // it replaces the data.
        if (converted.empty() || converted[0] != 'M') {
            smfErrorLine("Bad MIDI data input");
            status_ = false;
            return false;
        }
        data.assign(converted.begin(), converted.end());
    }
    status_ = readBytes(data);
    return status_;
}

bool Midi_NEW_File::readBytes(const std::vector<uint8_t>& data)
{
    bool status = true;
    SmfByteReader in(data, status);

    if (!smfExpectTag(in, "MThd", "", fileName_))
        return false;
    uint32_t headerLength = in.number(4);
    // A cut-off length field reads as 0 and is therefore refused here as well.
    if (headerLength != 6) {
        smfErrorLine("File " + fileName_ + " is not a MIDI 1.0 Standard MIDI file.");
        smfErrorLine("The header size is " + std::to_string(headerLength) + " bytes.");
        return false;
    }
    int format = static_cast<int>(in.number(2));
    int trackCount = static_cast<int>(in.number(2));
    int division = static_cast<int>(in.number(2));
    // One test covers all three numbers. It must come before the values are used, because a failed
    // read returns 0, which would pass as format 0.
    if (!status)
        return false;
    if (format != 0 && format != 1) {
        smfErrorLine("Error: cannot handle a type-" + std::to_string(format) + " MIDI file");
        return false;
    }
    if (format == 0 && trackCount != 1) {
        smfErrorLine("Error: Type 0 MIDI file can only contain one track");
        smfErrorLine("Instead track count is: " + std::to_string(trackCount));
        return false;
    }

    // Tracks get their room when their chunk is read, sized by the bytes
    // present, so a forged count or length reserves nothing large.
    freeTracks();
    timeMapValid_ = false;
    timeMap_.clear();
    trackMode_ = 0;
    tickMode_ = 1;
    // The count is a two-byte number, so this reserves at most 65535 pointers.
    tracks_.reserve(static_cast<size_t>(trackCount));
    for (int i = 0; i < trackCount; ++i)
        tracks_.push_back(new MidiTrack(0));

    // A set top bit means time code: the high byte is the negative frame rate and the low byte the
    // ticks per frame. For E7 28 that is 25 frames of 40 ticks, so ticksPerQuarter_ holds 1000,
    // the ticks per second.
    if (division & 0x8000) {
        int high = (division >> 8) & 0xFF;
        int low = division & 0xFF;
        int fps;
        switch (high) {
        case 0xE8: fps = 24; break;
        case 0xE7: fps = 25; break;
        case 0xE3: fps = 29; break;
        case 0xE2: fps = 30; break;
        default:
            fps = 256 - high;
            smfErrorLine("Warning: unknown FPS: " + std::to_string(fps));
            smfErrorLine("Using non-standard FPS: " + std::to_string(fps));
            break;
        }
        ticksPerQuarter_ = low * fps;
    } else {
        ticksPerQuarter_ = division;
    }

    std::vector<uint8_t> message;
    for (int t = 0; t < trackCount; ++t) {
        if (!smfExpectTag(in, "MTrk", " in track", fileName_))
            return false;
        uint32_t chunkLength = in.number(4);
        if (!status)
            return false;
        // Every event takes at least two bytes.
        size_t room = chunkLength / 2 > static_cast<uint32_t>(kSmfTrackRoom) ? chunkLength / 2 : kSmfTrackRoom;
        // The room follows the chunk length or the default, whichever is larger, but is cut to
        // what the remaining bytes could fill. With 1000 bytes left it is at most 501, whatever
        // the chunk claims.
        if (room > in.remaining() / 2 + 1)
            room = in.remaining() / 2 + 1;
        MidiTrack& trackList = *tracks_[static_cast<size_t>(t)];
        trackList.reserve(static_cast<int>(room));

        // tick stays at or below INT32_MAX, so the subtraction in the range test below cannot wrap
        // and the cast to int keeps the value. Time and running status start afresh in each track.
        uint32_t tick = 0;
        int runningStatus = 0;
        // A track ends at its end-of-track event. The chunk length only guides the reservation and
        // does not stop the loop.
        for (;;) {
            if (in.atEnd()) {
                smfErrorLine("Error: unexpected end of file.");
                return false;
            }
            uint32_t delta;
            if (!in.variableLength(delta))
                return false;
            if (!smfReadMessage(in, message, runningStatus, status))
                return false;
            // Ticks are signed 32-bit: a track whose time runs past that is damaged.
            if (delta > uint32_t(INT32_MAX) - tick) {
                smfErrorLine("Error: event time past the largest tick in track " + std::to_string(t + 1));
                status = false;
                return false;
            }
            // Delta times count from the previous event, while events store absolute ticks: deltas
            // 0, 96, 96 give ticks 0, 96, 192.
            tick += delta;
            trackList.appendOwned(new MidiEvent(static_cast<int>(tick), t, message));
            if (message.size() >= 2 && message[0] == 0xFF && message[1] == 0x2F)
                break;
        }
    }
    tickMode_ = 1;
    // Reached only when every track has been read up to its end-of-track event, so a damaged file
    // is left without this numbering.
    numberAllEvents();
    return status;
}
