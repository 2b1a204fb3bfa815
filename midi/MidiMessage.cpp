/*
 * Holds one MIDI message as a vector of bytes and answers questions about it straight from those
 * bytes, with nothing cached. Queries for a certain kind of message check length and status first
 * and give -1, -1.0 or an empty string when it is another kind. The channel message builders go
 * through setStatus, which replaces the whole content, and the text builders go through makeMeta
 * and setMetaContent, which writes the length field. The low two bits of a note-on velocity can
 * carry a spelling hint, written by setPitchNameHint and decoded by pitchNameHint with the two
 * tables at the top.
 */
#include "MidiMessage.h"

namespace {

// Bytes of a channel message by status nibble (index = nibble - 8); 0 = none.
const int kMidiStatusLengths[8] = {3, 3, 3, 3, 2, 2, 3, 0};

// Status 0xC5 gives index 12 - 8 = 4 and so 2 bytes. Data bytes and system messages from 0xF0 up
// have no fixed length here and give 0.
int midiStatusLength(int status)
{
    if (status < 0x80 || status >= 0xF0)
        return 0;
    return kMidiStatusLengths[(status >> 4) - 8];
}

// Spelling of a pitch class: for hint codes 3, 1 and (0 or 2), the letter
// (0 = C ... 6 = B), the accidental and the octave change.
struct MidiPitchSpelling {
    int letter;
    int accidental;
    int octaveShift;
};

// One row per pitch class, each naming the same key in three ways: row 0 is B sharp of the octave
// below, D double flat and C. The octave change is needed where the letter lies across the octave
// border from the key. midiHintCode must stay the inverse of this table.
const MidiPitchSpelling kMidiSpellings[12][3] = {
    {{6, 1, -1}, {1, -2, 0}, {0, 0, 0}},
    {{6, 2, -1}, {1, -1, 0}, {0, 1, 0}},
    {{0, 2, 0}, {2, -2, 0}, {1, 0, 0}},
    {{1, 1, 0}, {3, -2, 0}, {2, -1, 0}},
    {{1, 2, 0}, {3, -1, 0}, {2, 0, 0}},
    {{2, 1, 0}, {4, -2, 0}, {3, 0, 0}},
    {{2, 2, 0}, {4, -1, 0}, {3, 1, 0}},
    {{3, 2, 0}, {5, -2, 0}, {4, 0, 0}},
    {{3, 3, 0}, {5, -1, 0}, {4, 1, 0}},
    {{4, 2, 0}, {6, -2, 0}, {5, 0, 0}},
    {{5, 1, 0}, {0, -2, 1}, {6, -1, 0}},
    {{5, 2, 0}, {0, -1, 1}, {6, 0, 0}},
};

// Hint code by letter and accidental (-2 ... +3).
int midiHintCode(int letter, int accidental)
{
    // C with accidental 1 gives code 2, and row 1 of kMidiSpellings has C sharp in its third
    // column. Spellings missing from that table have code 0, which is read back like 2.
    static const int rows[4][6] = {
        {1, 1, 2, 2, 3, 0}, // letters 0 and 4
        {1, 1, 2, 3, 3, 0}, // letters 1 and 5
        {1, 2, 2, 3, 3, 0}, // letters 2 and 6
        {1, 1, 2, 2, 3, 3}, // letter 3
    };
    if (letter < 0 || accidental < -2 || accidental > 3)
        return 0;
    int row;
    switch (letter) {
    case 0: case 4: row = 0; break;
    case 1: case 5: row = 1; break;
    case 2: case 6: row = 2; break;
    default: row = 3; break;
    }
    return rows[row][accidental + 2];
}

} // namespace

// The constructors keep only the low 8 bits of each value, so 0x190 is stored as 0x90.
MidiMessage::MidiMessage(int b0) : bytes_{static_cast<uint8_t>(b0)} {}

MidiMessage::MidiMessage(int b0, int b1)
    : bytes_{static_cast<uint8_t>(b0), static_cast<uint8_t>(b1)} {}

MidiMessage::MidiMessage(int b0, int b1, int b2)
    : bytes_{static_cast<uint8_t>(b0), static_cast<uint8_t>(b1), static_cast<uint8_t>(b2)} {}

MidiMessage::MidiMessage(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

MidiMessage::MidiMessage(const std::vector<int>& values)
{
    assignBytes(values);
}

void MidiMessage::assignBytes(const std::vector<uint8_t>& bytes)
{
    // Skips the copy when a message is assigned its own bytes.
    if (&bytes != &bytes_)
        bytes_ = bytes;
}

void MidiMessage::assignBytes(const std::vector<char>& bytes)
{
    // A negative char becomes its unsigned byte: -1 is stored as 0xFF.
    bytes_.assign(bytes.begin(), bytes.end());
}

void MidiMessage::assignBytes(const std::vector<int>& values)
{
    bytes_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        bytes_[i] = static_cast<uint8_t>(values[i]);
}

void MidiMessage::assignBytes(const MidiMessage& other)
{
    assignBytes(other.bytes_);
}

void MidiMessage::resizeBytes(int n)
{
    // A negative count empties the message, and added bytes are zero.
    bytes_.resize(n > 0 ? static_cast<size_t>(n) : 0, 0);
}

void MidiMessage::releaseBytes()
{
    // Swapping with an empty vector gives the memory back, which clear() would not have to do.
    std::vector<uint8_t>().swap(bytes_);
}

// Cuts surplus bytes but never adds missing ones. C0 05 00 becomes C0 05, while a message starting
// with 0xF0 or above, or with a data byte, keeps its size. Returns the resulting size.
int MidiMessage::trimToStatusLength()
{
    if (bytes_.empty())
        return 0;
    int length = midiStatusLength(bytes_[0]);
    if (length > 0 && length < size())
        bytes_.resize(static_cast<size_t>(length));
    return size();
}

int MidiMessage::byteAt(int i) const
{
    // -1 cannot be mistaken for content, as stored bytes lie between 0 and 255.
    if (i < 0 || i >= size())
        return -1;
    return bytes_[static_cast<size_t>(i)];
}

void MidiMessage::setByteAt(int i, int v)
{
    if (i < 0)
        return;
    // Writing past the end grows the message, with zeros in the gap. This is also how
    // setStatusByte works on an empty message.
    if (size() < i + 1)
        bytes_.resize(static_cast<size_t>(i) + 1, 0);
    bytes_[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
}

int MidiMessage::statusByte() const
{
    return bytes_.empty() ? -1 : bytes_[0];
}

int MidiMessage::statusNibble() const
{
    return bytes_.empty() ? -1 : (bytes_[0] & 0xF0);
}

int MidiMessage::channel() const
{
    // Takes the low nibble whatever the status is, so a meta event starting with 0xFF answers 15.
    // Check the kind of message first.
    return bytes_.empty() ? -1 : (bytes_[0] & 0x0F);
}

void MidiMessage::setStatusByte(int v)
{
    setByteAt(0, v);
}

void MidiMessage::setStatusNibble(int v)
{
    if (bytes_.empty())
        bytes_.push_back(0);
    // Both forms are accepted: 9 and 0x90 each select note-on. The channel in the low nibble is
    // kept.
    int high = v < 16 ? (v << 4) : (v & 0xF0);
    bytes_[0] = static_cast<uint8_t>((high & 0xF0) | (bytes_[0] & 0x0F));
}

void MidiMessage::setChannel(int v)
{
    if (bytes_.empty())
        bytes_.push_back(0);
    bytes_[0] = static_cast<uint8_t>((bytes_[0] & 0xF0) | (v & 0x0F));
}

void MidiMessage::setStatus(int s, int d1)
{
    bytes_.assign({static_cast<uint8_t>(s), static_cast<uint8_t>(d1)});
}

void MidiMessage::setStatus(int s, int d1, int d2)
{
    bytes_.assign({static_cast<uint8_t>(s), static_cast<uint8_t>(d1), static_cast<uint8_t>(d2)});
}

void MidiMessage::setDataBytes(int d1)
{
    // The status survives the replacement of the data bytes; an empty message gets status 0.
    uint8_t status = bytes_.empty() ? 0 : bytes_[0];
    bytes_.assign({status, static_cast<uint8_t>(d1)});
}

void MidiMessage::setDataBytes(int d1, int d2)
{
    uint8_t status = bytes_.empty() ? 0 : bytes_[0];
    bytes_.assign({status, static_cast<uint8_t>(d1), static_cast<uint8_t>(d2)});
}

bool MidiMessage::isNoteOn() const
{
    // A note-on with velocity 0 counts as a note-off, here and in isNoteOff, so the two tests
    // never both hold.
    return size() == 3 && (bytes_[0] & 0xF0) == 0x90 && bytes_[2] != 0;
}

bool MidiMessage::isNoteOff() const
{
    if (size() != 3)
        return false;
    int nibble = bytes_[0] & 0xF0;
    return nibble == 0x80 || (nibble == 0x90 && bytes_[2] == 0);
}

bool MidiMessage::isNote() const
{
    if (size() != 3)
        return false;
    int nibble = bytes_[0] & 0xF0;
    return nibble == 0x80 || nibble == 0x90;
}

bool MidiMessage::isAfterTouch() const
{
    return size() == 3 && (bytes_[0] & 0xF0) == 0xA0;
}

bool MidiMessage::isController() const
{
    return size() == 3 && (bytes_[0] & 0xF0) == 0xB0;
}

bool MidiMessage::isPatchChange() const
{
    // The length must be exact. A patch change held in three bytes is not recognised until
    // trimToStatusLength has cut it.
    return size() == 2 && (bytes_[0] & 0xF0) == 0xC0;
}

bool MidiMessage::isChannelPressure() const
{
    return size() == 2 && (bytes_[0] & 0xF0) == 0xD0;
}

bool MidiMessage::isPitchBend() const
{
    return size() == 3 && (bytes_[0] & 0xF0) == 0xE0;
}

int MidiMessage::keyNumber() const
{
    if (size() != 3)
        return -1;
    int nibble = bytes_[0] & 0xF0;
    // Polyphonic aftertouch also carries a key, so it is accepted here, although velocity()
    // answers -1 for it.
    if (nibble != 0x80 && nibble != 0x90 && nibble != 0xA0)
        return -1;
    return bytes_[1];
}

int MidiMessage::velocity() const
{
    return isNote() ? bytes_[2] : -1;
}

void MidiMessage::setKeyNumber(int v)
{
    // Uses keyNumber() as the test, so other messages are left alone.
    if (keyNumber() >= 0)
        bytes_[1] = static_cast<uint8_t>(v);
}

void MidiMessage::setVelocity(int v)
{
    if (isNote())
        bytes_[2] = static_cast<uint8_t>(v);
}

int MidiMessage::controllerNumber() const
{
    return isController() ? (bytes_[1] & 0x7F) : -1;
}

int MidiMessage::controllerValue() const
{
    return isController() ? (bytes_[2] & 0x7F) : -1;
}

bool MidiMessage::isMeta() const
{
    // The third byte is the start of the length field, so 0xFF and a type alone are not yet a meta
    // event.
    return size() >= 3 && bytes_[0] == 0xFF;
}

int MidiMessage::metaType() const
{
    return isMeta() ? bytes_[1] : -1;
}

bool MidiMessage::isText() const { return metaType() == 1; }
bool MidiMessage::isNotice() const { return metaType() == 2; }
bool MidiMessage::isTrackName() const { return metaType() == 3; }
bool MidiMessage::isInstrumentName() const { return metaType() == 4; }
bool MidiMessage::isLyric() const { return metaType() == 5; }
bool MidiMessage::isMarker() const { return metaType() == 6; }
bool MidiMessage::isEndOfTrack() const { return metaType() == 0x2F; }

bool MidiMessage::isTempo() const
{
    // Six bytes are the 0xFF, the type, the length and three bytes of tempo.
    return size() == 6 && bytes_[0] == 0xFF && bytes_[1] == 0x51;
}

bool MidiMessage::isTimeSignature() const
{
    return size() == 7 && bytes_[0] == 0xFF && bytes_[1] == 0x58;
}

bool MidiMessage::isKeySignature() const
{
    return size() == 5 && bytes_[0] == 0xFF && bytes_[1] == 0x59;
}

int MidiMessage::tempoMicroseconds() const
{
    if (!isTempo())
        return -1;
    // The highest byte comes first: 07 A1 20 is 500000 microseconds per quarter note.
    return (bytes_[3] << 16) | (bytes_[4] << 8) | bytes_[5];
}

double MidiMessage::tempoSecondsPerQuarter() const
{
    if (!isTempo())
        return -1.0;
    return tempoMicroseconds() / 1000000.0;
}

// A tempo of 0 microseconds cannot be turned into a rate: the rate queries
// answer -1.0 for it as for a message that is no tempo.
double MidiMessage::tempoBpm() const
{
    int m = tempoMicroseconds();
    // Catches both the -1 of a message that is no tempo and a stored tempo of 0, before the
    // division. 500000 gives 120.0.
    if (m <= 0)
        return -1.0;
    return 60000000.0 / m;
}

double MidiMessage::ticksPerSecond(int tpq) const
{
    int m = tempoMicroseconds();
    if (m <= 0)
        return -1.0;
    // With 480 ticks per quarter note and 500000 microseconds the result is 960.
    return tpq * 1000000.0 / m;
}

double MidiMessage::secondsPerTick(int tpq) const
{
    int m = tempoMicroseconds();
    // Here a tempo of 0 is allowed and gives 0.0 seconds, since only tpq is a divisor.
    if (m < 0 || tpq == 0)
        return -1.0;
    return m / 1000000.0 / tpq;
}

void MidiMessage::setTempoMicroseconds(int m)
{
    bytes_.assign({0xFF, 0x51, 0x03, static_cast<uint8_t>((m >> 16) & 0xFF),
                   static_cast<uint8_t>((m >> 8) & 0xFF), static_cast<uint8_t>(m & 0xFF)});
}

void MidiMessage::setTempoBpm(double bpm)
{
    // Three bytes hold at most 0xFFFFFF microseconds; slower (or non-positive)
    // tempos are held at that limit instead of overflowing the conversion.
    double micro = 0xFFFFFF;
    if (bpm > 0.0) {
        // The 0.5 makes the later cut to int round to the nearest: 120 bpm gives 500000.5 and is
        // stored as 500000.
        double exact = 60.0 / bpm * 1000000.0 + 0.5;
        if (exact < micro)
            micro = exact;
    }
    setTempoMicroseconds(static_cast<int>(micro));
}

void MidiMessage::appendVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    // Five groups of 7 bits are enough for 32 bits. They are collected lowest first and written in
    // reverse, with the high bit set on each byte but the last: 200 becomes 81 48. The do loop
    // makes 0 come out as one zero byte.
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 5);
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

std::string MidiMessage::metaContent() const
{
    if (!isMeta())
        return std::string();
    // The length field starts at byte 2 and has at most five bytes; the text
    // runs from the first byte after it to the end of the message.
    size_t start = 2;
    // Bytes with the high bit set announce another length byte, so the loop stops on the last one.
    // The stored length itself is not used.
    while (start < 6 && start < bytes_.size() && (bytes_[start] & 0x80))
        ++start;
    if (start >= bytes_.size())
        return std::string();
    ++start;
    if (start >= bytes_.size())
        return std::string();
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(start), bytes_.end());
}

// Needs a message that already starts with 0xFF and a type; otherwise it does nothing. Both are
// kept, and everything after them is replaced by a new length and the text.
void MidiMessage::setMetaContent(const std::string& text)
{
    if (bytes_.size() < 2 || bytes_[0] != 0xFF)
        return;
    bytes_.resize(2);
    appendVariableLength(bytes_, static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void MidiMessage::makeMeta(int type, const std::string& text)
{
    bytes_.clear();
    bytes_.push_back(0xFF);
    bytes_.push_back(static_cast<uint8_t>(type));
    // Only holds the place: setMetaContent cuts back to two bytes and writes the real length.
    bytes_.push_back(0x7F);
    setMetaContent(text);
}

void MidiMessage::makeText(const std::string& text) { makeMeta(1, text); }
void MidiMessage::makeNotice(const std::string& text) { makeMeta(2, text); }
void MidiMessage::makeTrackName(const std::string& text) { makeMeta(3, text); }
void MidiMessage::makeInstrumentName(const std::string& text) { makeMeta(4, text); }
void MidiMessage::makeLyric(const std::string& text) { makeMeta(5, text); }
void MidiMessage::makeMarker(const std::string& text) { makeMeta(6, text); }
void MidiMessage::makeCuePoint(const std::string& text) { makeMeta(7, text); }

void MidiMessage::makeTimeSignature(int num, int den, int clocks, int notes32)
{
    // The denominator is stored as a power of two. 8 needs four shifts and gives 3; a value
    // between powers is rounded down, so 6 gives 2, and zero or less gives 0.
    int shifts = 0;
    for (unsigned d = den > 0 ? static_cast<unsigned>(den) : 0u; d != 0; d >>= 1)
        ++shifts;
    int power = shifts > 0 ? shifts - 1 : 0;
    bytes_.assign({0xFF, 0x58, 0x04, static_cast<uint8_t>(num), static_cast<uint8_t>(power),
                   static_cast<uint8_t>(clocks), static_cast<uint8_t>(notes32)});
}

void MidiMessage::makeNoteOn(int ch, int key, int vel)
{
    setStatus(0x90 | (ch & 0x0F), key & 0x7F, vel & 0x7F);
}

void MidiMessage::makeNoteOff(int ch, int key, int vel)
{
    setStatus(0x80 | (ch & 0x0F), key & 0x7F, vel & 0x7F);
}

// Without a release velocity, the note-off is written as a note-on with velocity 0, which
// isNoteOff accepts.
void MidiMessage::makeNoteOff(int ch, int key)
{
    setStatus(0x90 | (ch & 0x0F), key & 0x7F, 0);
}

void MidiMessage::toNoteOff()
{
    // Only the velocity changes for a note-on, so channel and key stay. A message that is no
    // note-on is replaced whole by channel 0, key 0.
    if (isNoteOn())
        bytes_[2] = 0;
    else
        setStatus(0x90, 0, 0);
}

void MidiMessage::makePatchChange(int ch, int patch)
{
    setStatus(0xC0 | (ch & 0x0F), patch & 0x7F);
}

void MidiMessage::makeController(int ch, int num, int val)
{
    setStatus(0xB0 | (ch & 0x0F), num & 0x7F, val & 0x7F);
}

void MidiMessage::makeSustainPedal(int ch, int val) { makeController(ch, 64, val); }
void MidiMessage::makeSustainPedalDown(int ch) { makeController(ch, 64, 127); }
void MidiMessage::makeSustainPedalUp(int ch) { makeController(ch, 64, 0); }

void MidiMessage::setPitchNameHint(int diatonic, int accidental)
{
    if (!isNoteOn())
        return;
    int vel = bytes_[2];
    // The two low bits are about to be overwritten. Without this floor, velocity 2 with code 0
    // would become 0 and turn the note into a note-off.
    if (vel < 4)
        vel = 4;
    // The remainder of a negative number can be negative, as with -1, and then the code is 0
    // instead of a table lookup.
    int letter = diatonic % 7;
    int code = letter < 0 ? 0 : midiHintCode(letter, accidental);
    // Velocity 100 with code 3 becomes 103, so the hint shifts the loudness by 3 at most for
    // velocities of 4 and up.
    bytes_[2] = static_cast<uint8_t>((vel & 0xFC) | code);
}

void MidiMessage::pitchNameHint(int& diatonic, int& accidental) const
{
    // Both outputs keep their old values when the message is no note-on, so callers should set
    // them beforehand.
    if (!isNoteOn())
        return;
    int key = bytes_[1];
    int code = bytes_[2] & 3;
    int column = code == 3 ? 0 : (code == 1 ? 1 : 2);
    const MidiPitchSpelling& s = kMidiSpellings[key % 12][column];
    // Diatonic steps count 7 per octave. Key 61 with code 1 takes D flat and gives 1 + 7 * 5 = 36
    // with accidental -1; with code 2 it takes C sharp and gives 35 with accidental 1.
    diatonic = s.letter + 7 * (key / 12 + s.octaveShift);
    accidental = s.accidental;
}
