/*
 * Reads note events, tempo and time signature from a Standard MIDI File stream, and writes note
 * lists back as a single-track file. Reading goes from the chunk loop to the track parser, which
 * counts down the chunk's declared length, appends notes to parallel lists and hands selected meta
 * events to one decoder. Writing merges the note-ons with sorted note-offs into delta-timed
 * events, sums the track's bytes in a running count and patches that sum into the chunk length at
 * the end. Both directions share the note lists, the division and the tempo, so each list must
 * grow in step with its partners. Notes have to be set before a write, because the writer takes
 * its velocities from separate lists that only setNotes fills.
 */
#include "MidiNoteFile.h"

#include "FileReader.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A variable-length number whose first byte may already have been read (and
// counted). Every byte read lowers the counter; a byte read while the counter
// was already spent ends the number. False at the end of the file.
bool noteFileVariableLength(FILE* file, int64_t& counter, uint32_t& value, int first = -1)
{
    // Seven bits are taken from each byte, high group first, and a set top bit asks for another
    // byte: 0x81 0x48 gives (1 << 7) | 72 = 200. On a false return, value holds the groups read so
    // far.
    value = 0;
    int b = first;
    for (;;) {
        bool spent = false;
        if (b < 0) {
            // The counter is tested before the read, so a number that starts with the counter at
            // zero still takes one byte and leaves it at -1. This bounds a run of continuation
            // bytes by the chunk length.
            spent = counter <= 0;
            b = std::getc(file);
            if (b == EOF)
                return false;
            --counter;
        }
        value = (value << 7) | static_cast<uint32_t>(b & 0x7F);
        if (!(b & 0x80) || spent)
            return true;
        // The byte handed in by the caller serves one pass only; -1 makes the next pass read from
        // the file.
        b = -1;
    }
}

bool noteFileSkip(FILE* file, uint32_t count)
{
    // Seeking beyond the end of a regular file succeeds, so a count that is too large shows up at
    // the next read and not here.
    return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
}

// The writer's times are floats of ticks, and the notes handed to it may lie
// anywhere in the int range: its truncations and differences are held to
// that range instead of overflowing.
int noteFileTruncated(double value)
{
    // The negated comparison also catches NaN, which would pass a plain "less than or equal" test
    // and reach the cast.
    if (!(value > double(INT32_MIN)))
        return INT32_MIN;
    // INT32_MAX turned into a float rounds up to 2147483648, one more than an int can hold, so the
    // upper bound is needed even for times that began as valid ticks.
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return static_cast<int>(value);
}

int noteFileDifference(int64_t a, int64_t b)
{
    return noteFileTruncated(double(a - b));
}

// Microseconds per quarter note for a tempo, held to the three bytes that
// store it.
int noteFileMicroseconds(float tempo)
{
    // The largest three-byte value is the default, so a zero, negative or NaN tempo, or one below
    // about 3.58 quarters a minute, ends there. A tempo of 120 gives 60000000 / 120 = 500000.
    double t = 0xFFFFFF;
    if (tempo > 0.0f && 60000000.0 / tempo < t)
        t = 60000000.0 / tempo;
    return static_cast<int>(t);
}

} // namespace

MidiNoteFile::MidiNoteFile() = default;

MidiNoteFile::MidiNoteFile(FILE* file)
{
    // The result is dropped here; a null file leaves all members at their defaults.
    int result = 1;
    if (file)
        readChunks(file, result);
}

void MidiNoteFile::getTimeSignature(int& numerator, int& denominator) const
{
    numerator = timeSigNumerator_;
    denominator = timeSigDenominator_;
}

void MidiNoteFile::copyNoteOns(int* pitches, int* ticks, int& count) const
{
    // On entry count is the room in the caller's arrays, on return the number of entries copied.
    // With room for 10 and 4 stored notes it comes back as 4.
    count = std::min(count, noteOnCount_);
    for (int i = 0; i < count; ++i) {
        pitches[i] = noteOnPitches_.at(i);
        ticks[i] = noteOnTicks_.at(i);
    }
}

void MidiNoteFile::copyNoteOnVelocities(int* velocities, int& count) const
{
    count = std::min(count, noteOnCount_);
    for (int i = 0; i < count; ++i)
        velocities[i] = noteOnVelocities_.at(i);
}

void MidiNoteFile::copyNoteOffs(int* pitches, int* ticks, int& count) const
{
    count = std::min(count, noteOffCount_);
    for (int i = 0; i < count; ++i) {
        pitches[i] = noteOffPitches_.at(i);
        ticks[i] = noteOffTicks_.at(i);
    }
}

// Restores the time signature, division and tempo only; the note lists and counts stay as they
// are.
void MidiNoteFile::resetSettings()
{
    timeSigNumerator_ = 4;
    timeSigDenominator_ = 4;
    ticksPerQuarter_ = 960;
    tempo_ = 120.0f;
}

void MidiNoteFile::setTimeSignature(int numerator, int denominator)
{
    timeSigNumerator_ = numerator;
    timeSigDenominator_ = denominator;
}

int MidiNoteFile::readFile(const SimpleString& path)
{
    // Opening comes before any clearing, so a path that cannot be opened leaves the earlier
    // contents in place.
    FILE* file = std::fopen(path.text(), "rb");
    if (!file)
        return 0;
    // The counts and the lists start again, so a second file never mixes
    // with the first.
    noteOnCount_ = 0;
    noteOffCount_ = 0;
    noteOnTicks_.clear();
    noteOnVelocities_.clear();
    noteOnPitches_.clear();
    noteOffTicks_.clear();
    noteOffPitches_.clear();
    timeSigNumerator_ = 4;
    timeSigDenominator_ = 4;
    runningStatus_ = 0x80;
    int result = 1;
    readChunks(file, result);
    std::fclose(file);
    return result;
}

// Walks the chunks until the stream runs out, which is the normal way to finish and leaves result
// at 1. Each track appends to the same lists with its own ticks starting at zero, so with several
// tracks the lists are in file order, not in overall tick order.
void MidiNoteFile::readChunks(FILE* file, int& result)
{
    result = 1;
    for (;;) {
        char type[4];
        if (std::fread(type, 1, 4, file) != 4)
            return;
        // Chunk lengths are big-endian; bytes missing at the end of the file count as zero.
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            int b = std::getc(file);
            length = (length << 8) | static_cast<uint32_t>(b == EOF ? 0 : b);
        }
        if (std::memcmp(type, "MThd", 4) == 0) {
            int format = 0, trackCount = 0;
            int16_t division = 0;
            readHeaderValues(file, format, trackCount, division);
            ticksPerQuarter_ = division;
            // A set top bit in the division marks time-code timing, which has no ticks per quarter
            // note, so reading stops before any track.
            if (division < 0) {
                result = 0;
                return;
            }
            // The three header values take six bytes; a longer header is skipped to its declared
            // end so that the next chunk type is read from the right place.
            if (length > 6 && !noteFileSkip(file, length - 6))
                return;
        } else if (std::memcmp(type, "MTrk", 4) == 0) {
            // The end of the file ends the track and the read.
            damaged_ = false;
            if (!parseTrack(file, static_cast<int64_t>(length))) {
                // parseTrack returns false both for a file that ends early and for a time
                // overflow; only the second turns the result into a failure.
                if (damaged_)
                    result = 0;
                return;
            }
        } else if (!noteFileSkip(file, length)) {
            return;
        }
    }
}

// Reads events until the declared length is used up. The end-of-track meta event gets no special
// handling; the counter alone closes the track. Returns false at the end of the file, on a failed
// skip or when the time overflows, and the notes added before that stay in the lists.
bool MidiNoteFile::parseTrack(FILE* file, int64_t length)
{
    int64_t counter = length;
    uint32_t tick = 0;
    while (counter > 0) {
        uint32_t delta;
        if (!noteFileVariableLength(file, counter, delta))
            return false;
        // Ticks are signed 32-bit: a track whose time runs past that is damaged.
        if (delta > uint32_t(INT32_MAX) - tick) {
            damaged_ = true;
            return false;
        }
        // The test above keeps tick at or below INT32_MAX, so the subtraction in that test cannot
        // wrap and the later casts to int keep the value.
        tick += delta;

        int b = std::getc(file);
        if (b == EOF)
            return false;
        --counter;
        // A byte below 0x80 is already the first data byte of an event that reuses the previous
        // status. After 90 3C 40, the bytes 3C 00 that follow the next delta are another 0x90
        // event, with velocity 0.
        int first = b;
        if (b >= 0x80) {
            runningStatus_ = b;
            first = std::getc(file);
            if (first == EOF)
                return false;
            --counter;
        }
        int status = runningStatus_;
        eventBytes_[0] = static_cast<uint8_t>(status);
        eventBytes_[1] = static_cast<uint8_t>(first);
        int second = 0;
        int nibble = status & 0xF0;

        if (status == 0xFF) {
            uint32_t metaLength;
            if (!noteFileVariableLength(file, counter, metaLength))
                return false;
            // Clears the first data bytes, so a short event does not show data left by an earlier
            // one.
            std::memset(eventBytes_ + 2, 0, 4);
            // At most 253 bytes are stored from index 2, which leaves index 255, the last one, for
            // the terminating zero. The rest of a longer event is skipped in the file.
            uint32_t stored = metaLength < 253 ? metaLength : 253;
            if (stored > 0 && std::fread(eventBytes_ + 2, 1, stored, file) != stored)
                return false;
            eventBytes_[2 + stored] = 0;
            if (metaLength > stored && !noteFileSkip(file, metaLength - stored))
                return false;
            // A length larger than what remains makes the signed 64-bit counter negative, which
            // ends the loop just as zero does.
            counter -= metaLength;
            // Tempo needs three data bytes and a time signature two; shorter ones are ignored
            // instead of being decoded from the zero fill.
            bool complete = (first == 0x51 && metaLength >= 3) || (first == 0x58 && metaLength >= 2) ||
                            first == 0x03;
            if (complete)
                applyMetaEvent(eventBytes_);
            continue;
        }
        // System-exclusive events have no type byte, so the byte already read is the start of
        // their length. For F0 05, first is 5 and five bytes are skipped.
        if (status == 0xF0 || status == 0xF7) {
            uint32_t count;
            if (!noteFileVariableLength(file, counter, count, first))
                return false;
            if (!noteFileSkip(file, count))
                return false;
            counter -= count;
            continue;
        }
        // These statuses carry a second data byte. Program change (0xC0) and channel pressure
        // (0xD0) have just the one already read, and reading another would shift every later
        // event.
        if (nibble == 0x80 || nibble == 0x90 || nibble == 0xA0 || nibble == 0xB0 || nibble == 0xE0 ||
            status == 0xF2) {
            second = std::getc(file);
            if (second == EOF)
                return false;
            --counter;
            eventBytes_[2] = static_cast<uint8_t>(second);
        }

        // A note-on with velocity 0 means note-off in MIDI, so it falls through to the branch
        // below. Offs are stored without being paired to their note-ons.
        if (nibble == 0x90 && second > 0) {
            noteOnPitches_.add(first);
            noteOnTicks_.add(static_cast<int>(tick));
            noteOnVelocities_.add(second);
            ++noteOnCount_;
        } else if (nibble == 0x80 || nibble == 0x90) {
            // A note-off before any note-on closes nothing and is dropped.
            if (noteOnCount_ > 0) {
                noteOffPitches_.add(first);
                noteOffTicks_.add(static_cast<int>(tick));
                ++noteOffCount_;
            }
        }
    }
    return true;
}

// Expects the type at index 1 and the data from index 2. The name case also needs a terminating
// zero, as it edits the text in place up to that byte.
void MidiNoteFile::applyMetaEvent(uint8_t* eventBytes)
{
    const uint8_t* data = eventBytes + 2;
    switch (eventBytes[1]) {
    case 0x58:
        timeSigNumerator_ = data[0];
        // The file stores the denominator as a power of two: data 06 03 means 6/8, since 1 << 3 is
        // 8. The mask keeps the shift within the 32 bits.
        timeSigDenominator_ = static_cast<int>(1u << (data[1] & 31));
        break;
    case 0x51: {
        int m = (data[0] << 16) | (data[1] << 8) | data[2];
        // A zero would make the division below meaningless, so the earlier tempo stays. The data
        // 07 A1 20 is 500000 microseconds, which gives 120.
        if (m > 0) {
            float micro = static_cast<float>(m);
            tempo_ = 1.0f / (micro / 60000000.0f);
        }
        break;
    }
    case 0x03:
        for (uint8_t* p = eventBytes + 2; *p; ++p)
            if (*p == '(' || *p == ')' || *p == '-')
                *p = ' ';
        break;
    default:
        break;
    }
}

// Reads three big-endian 16-bit values and returns 1 in every case. A value missing altogether
// becomes 0, and one cut after its high byte gets 0xFF as its low byte.
int MidiNoteFile::readHeaderValues(FILE* file, int& format, int& trackCount, int16_t& division)
{
    int values[3];
    for (int& v : values) {
        int high = std::getc(file);
        if (high == EOF) {
            v = 0;
            continue;
        }
        int low = std::getc(file);
        v = (high << 8) | (low == EOF ? 0xFF : low);
    }
    format = values[0];
    trackCount = values[1];
    // Going through 16 bits gives the division its sign: 0x01E0 is 480, while 0xE728 becomes
    // -6360, which readChunks rejects.
    division = static_cast<int16_t>(static_cast<uint16_t>(values[2]));
    return 1;
}

// Drops the end-of-file signal, so a number cut short returns the groups read so far, or 0 if
// there were none.
uint32_t MidiNoteFile::readVariableLength(FILE* file, int64_t& counter)
{
    uint32_t value = 0;
    noteFileVariableLength(file, counter, value);
    return value;
}

// Replaces all note lists with n entries from the caller's arrays, each of which must hold at
// least n. Off velocities are stored as 0. Tempo and time signature are not touched.
void MidiNoteFile::setNotes(int n, const int* pitches, const int* velocities, const int* noteOnTicks,
                            int* noteOffTicks, int division)
{
    noteOnCount_ = 0;
    noteOffCount_ = 0;
    ticksPerQuarter_ = division;
    noteOnPitches_.clear();
    noteOffPitches_.clear();
    noteOnTicks_.clear();
    noteOffTicks_.clear();
    writeOnVelocities_.clear();
    writeOffVelocities_.clear();
    for (int i = 0; i < n; ++i) {
        noteOnPitches_.add(pitches[i]);
        noteOffPitches_.add(pitches[i]);
        noteOnTicks_.add(noteOnTicks[i]);
        writeOnVelocities_.add(velocities[i]);
        writeOffVelocities_.add(0);
        // Every note gets at least one tick: on 480 with off 480 becomes off 481. At INT32_MAX
        // there is no later tick, so on and off stay equal.
        if (noteOffTicks[i] <= noteOnTicks[i])
            noteOffTicks[i] = noteOnTicks[i] == INT32_MAX ? INT32_MAX : noteOnTicks[i] + 1;
        noteOffTicks_.add(noteOffTicks[i]);
        ++noteOnCount_;
        ++noteOffCount_;
    }
}

// Keeps the low eight bits, so callers can pass shifted values without masking them. A failure
// stays recorded in writeFailed_ until writeFile clears it.
void MidiNoteFile::putByte(FILE* file, int value)
{
    if (std::fputc(value & 0xFF, file) == EOF)
        writeFailed_ = true;
}

int MidiNoteFile::writeFile(const SimpleString& path, const SimpleString& trackName, int channel, bool withTempo)
{
    lastWrittenTick_ = 0;
    writeFailed_ = false;
    FileWriter writer(path.text());
    FILE* file = writer.open("wb");
    if (!file)
        return 0;
    writeHeader(file, 0, 1, ticksPerQuarter_);
    writeTrack(file, trackName, channel, withTempo);
    // Flushing before the test pushes buffered bytes out, so late errors such as a full disk reach
    // the error flag. The close is checked as well, because it can fail on its own.
    if (std::fflush(file) != 0 || std::ferror(file))
        writeFailed_ = true;
    if (!writer.close())
        writeFailed_ = true;
    return writeFailed_ ? 0 : 1;
}

// Writes the 14-byte header chunk, high byte first: a division of 480 becomes 01 E0.
void MidiNoteFile::writeHeader(FILE* file, int format, int trackCount, int division)
{
    const int bytes[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, format >> 8, format, trackCount >> 8, trackCount,
                           division >> 8, division};
    for (int b : bytes)
        putByte(file, b);
}

// Writes the name, an optional tempo, the merged notes and the end-of-track event. The stream must
// be seekable, since the chunk length is known only after the last event.
void MidiNoteFile::writeTrack(FILE* file, const SimpleString& trackName, int channel, bool withTempo)
{
    int count = 0;
    for (char c : {'M', 'T', 'r', 'k'})
        putByte(file, c);
    // Remembers where the length field starts; the four bytes written next only hold its place.
    // From here on, count must include every byte of track data.
    long lengthAt = std::ftell(file);
    for (int b : {0, 0, 0, 7})
        putByte(file, b);

    writeMetaEvent(file, 1, 0, 0, trackName.text(), 0, count);
    if (withTempo) {
        writeVariableLength(file, noteFileDifference(0, lastWrittenTick_), count);
        int t = noteFileMicroseconds(tempo_);
        for (int b : {0xFF, 0x51, 0x03, t >> 16, t >> 8, t})
            putByte(file, b);
        lastWrittenTick_ = 0;
        count += 6;
    }

    // Note-offs in tick order (list order among equal ticks).
    std::vector<int> offOrder(static_cast<size_t>(std::max(noteOffCount_, 0)));
    for (int i = 0; i < noteOffCount_; ++i)
        offOrder[static_cast<size_t>(i)] = i;
    // Sorting indices leaves the note lists themselves in their original order. The merge below
    // needs offs by rising tick, and notes of different lengths need not end in the order they
    // began.
    std::stable_sort(offOrder.begin(), offOrder.end(),
                     [this](int a, int b) { return noteOffTicks_.at(a) < noteOffTicks_.at(b); });

    float previousTime = 0.0f;
    int nextOn = 0;
    size_t nextOff = 0;
    for (;;) {
        bool haveOff = nextOff < offOrder.size();
        // FLT_MAX lies above any int tick, so once the offs are used up the remaining note-ons win
        // the comparison.
        float offTime = haveOff ? static_cast<float>(noteOffTicks_.at(offOrder[nextOff])) : FLT_MAX;
        bool haveOn = nextOn < noteOnCount_;
        int kind, pitch, velocity;
        float time;
        // The strict comparison puts the off first at equal ticks. When one note ends at 480 and
        // the same pitch starts again at 480, the off closes the old note and not the new one.
        if (haveOn && static_cast<float>(noteOnTicks_.at(nextOn)) < offTime) {
            kind = 1;
            time = static_cast<float>(noteOnTicks_.at(nextOn));
            pitch = noteOnPitches_.at(nextOn);
            velocity = writeOnVelocities_.at(nextOn);
            ++nextOn;
        } else if (haveOff) {
            int i = offOrder[nextOff++];
            kind = 2;
            time = offTime;
            pitch = noteOffPitches_.at(i);
            velocity = writeOffVelocities_.at(i);
        } else {
            break;
        }
        lastWrittenTick_ = noteFileTruncated(time);
        // Note-ons out of order cannot go back in time: they follow at once.
        int delta = noteFileTruncated(double(time) - double(previousTime));
        writeVariableLength(file, delta > 0 ? delta : 0, count);
        writeNoteEvent(file, channel, kind, pitch, velocity, count);
        // previousTime only moves forward, so after events at 480 and then 240 the next delta is
        // still measured from 480.
        if (time > previousTime)
            previousTime = time;
    }

    writeVariableLength(file, noteFileDifference(noteFileTruncated(previousTime), lastWrittenTick_), count);
    for (int b : {0xFF, 0x2F, 0x00})
        putByte(file, b);
    lastWrittenTick_ = noteFileTruncated(previousTime);
    count += 3;

    // Goes back to fill in the length, high byte first. ftell reports failure as -1, in which case
    // there is no position to return to.
    if (lengthAt < 0 || std::fseek(file, lengthAt, SEEK_SET) != 0) {
        writeFailed_ = true;
        return;
    }
    for (int shift : {24, 16, 8, 0})
        putByte(file, count >> shift);
    // Returns to the end so that anything written afterwards does not overwrite the track data.
    if (std::fseek(file, 0, SEEK_END) != 0)
        writeFailed_ = true;
}

// Writes the delta from the last written tick, then the event chosen by kind: 0 end of track, 1
// track name, 2 time signature from value and value2, 3 key signature, 4 the current tempo. An
// unknown kind writes the delta alone. count grows by the bytes written.
void MidiNoteFile::writeMetaEvent(FILE* file, int kind, int tick, int value, const char* text, int value2,
                                  int& count)
{
    writeVariableLength(file, noteFileDifference(tick, lastWrittenTick_), count);
    switch (kind) {
    case 0:
        for (int b : {0xFF, 0x2F, 0x00})
            putByte(file, b);
        count += 3;
        break;
    case 1: {
        // One length byte: longer names are cut to 127 bytes.
        size_t length = text ? std::strlen(text) : 0;
        if (length > 127)
            length = 127;
        for (int b : {0xFF, 0x03, static_cast<int>(length)})
            putByte(file, b);
        for (size_t i = 0; i < length; ++i)
            putByte(file, static_cast<unsigned char>(text[i]));
        count += static_cast<int>(length) + 3;
        break;
    }
    case 2: {
        // Halving counts the power of two the format stores: 8 goes to 4, 2, 1 and gives 3. A
        // denominator that is no power of two is rounded down, so 6 is stored as 2, meaning 4.
        int power = 0;
        for (int d = value2; d >= 2; d >>= 1)
            ++power;
        for (int b : {0xFF, 0x58, 0x04, value, power, 0x18, 0x08})
            putByte(file, b);
        count += 7;
        break;
    }
    case 3:
        for (int b : {0xFF, 0x59, 0x02, value, 0x00})
            putByte(file, b);
        count += 5;
        break;
    case 4: {
        int t = noteFileMicroseconds(tempo_);
        for (int b : {0xFF, 0x51, 0x03, t >> 16, t >> 8, t})
            putByte(file, b);
        count += 6;
        break;
    }
    default:
        break;
    }
    lastWrittenTick_ = tick;
}

// Kind 1 is a note-on, kind 2 a note-off, and any other kind writes three zero bytes. A note-on
// with a pitch of 128 or more goes out as a note-off, so that masking the pitch cannot sound a
// different key.
void MidiNoteFile::writeNoteEvent(FILE* file, int channel, int kind, int pitch, int velocity, int& count)
{
    int ch = channel & 0x0F;
    int status = 0;
    if (kind == 1)
        status = (pitch >= 128 ? 0x80 : 0x90) + ch;
    else if (kind == 2)
        status = 0x80 + ch;
    if (status == 0) {
        for (int i = 0; i < 3; ++i)
            putByte(file, 0);
    } else {
        // A data byte keeps bit 7 clear, or the file could not be read back.
        putByte(file, status);
        putByte(file, pitch & 0x7F);
        putByte(file, velocity & 0x7F);
    }
    count += 3;
}

void MidiNoteFile::writeVariableLength(FILE* file, int value, int& count)
{
    // Write errors show in the stream's error flag, which writeFile checks.
    if (value < 128) {
        std::fputc(value & 0x7F, file);
        count += 1;
        return;
    }
    // Groups are collected lowest first and written in reverse, with the top bit set on all but
    // the last: 480 gives groups 96 and 3, written as 0x83 0x60. Five groups cover 32 bits.
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t groups[5];
    int n = 0;
    while (v != 0 && n < 5) {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    }
    for (int i = n - 1; i >= 0; --i)
        std::fputc(groups[i] | (i > 0 ? 0x80 : 0), file);
    count += n;
}
