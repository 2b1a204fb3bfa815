/*
 * Converts between raw bytes and a readable notation in both directions. For text to bytes,
 * convertLine cuts each line into words, and the form of a word decides which parser writes its
 * bytes; the first bad word is reported on the error stream and ends the run. For bytes to text,
 * the whole input is read into memory and the option flags choose one of four writers. The MIDI
 * writer walks the data with a reader that remembers running out of bytes, and spells each event
 * so that the other direction can read it. Conversions return 1 for success and 0 for failure.
 */
#include "binasc.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

// ---------------------------------------------------------------- files

bool binascOpenInput(std::ifstream& in, const std::string& inFile)
{
    // Binary mode matters on platforms that translate line ends, where a 0D 0A pair in the data
    // would otherwise be altered.
    in.open(inFile, std::ios::binary);
    if (!in) {
        std::cerr << "Cannot open " << inFile << " for reading in binasc." << std::endl;
        return false;
    }
    return true;
}

bool binascOpenOutput(std::ofstream& out, const std::string& outFile)
{
    // Earlier content is gone as soon as the file opens, even if the conversion then fails.
    out.open(outFile, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "Cannot open " << outFile << " for writing in binasc." << std::endl;
        return false;
    }
    return true;
}

// A conversion into a file succeeds only when the file took every byte.
int binascFinishOutput(std::ofstream& out, int result)
{
    // Buffered bytes may not have reached the file yet; flushing first makes a late write error,
    // such as a full disk, visible to the test below.
    out.flush();
    return out ? result : 0;
}

// ---------------------------------------------------------------- text to bytes

void binascWordError(int lineNumber, const std::string& word, const std::string& message)
{
    std::cerr << "Error on line " << lineNumber << " at token: " << word << std::endl;
    std::cerr << message << std::endl;
}

void binascLetterError(int lineNumber, const std::string& message)
{
    std::cerr << "Error on line: " << lineNumber << ": " << message << std::endl;
}

void binascPut(std::ostream& out, unsigned value)
{
    out.put(static_cast<char>(value & 0xFF));
}

// Splits the value into 7-bit groups, lowest first, and writes them in reverse with the top bit
// set on all but the last. 300 gives groups 44 and 2 and is written as 82 2C. The loop body runs
// once even for 0, which needs its single 00 byte.
void binascPutVariableLength(std::ostream& out, uint32_t value)
{
    // Five groups hold 35 bits, enough for any 32-bit value.
    unsigned char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 5);
    for (int i = count - 1; i >= 0; --i)
        binascPut(out, groups[i] | (i > 0 ? 0x80u : 0u));
}

// Writes the low `count` bytes of bits, most significant first unless
// littleEndian.
void binascPutBytes(std::ostream& out, uint64_t bits, int count, bool littleEndian)
{
    // With bits 0x012C and a count of 2 this writes 01 2C, or 2C 01 when littleEndian. The count
    // must not exceed 8, or the shift would leave the 64-bit range.
    for (int i = 0; i < count; ++i) {
        int shift = littleEndian ? 8 * i : 8 * (count - 1 - i);
        binascPut(out, static_cast<unsigned>((bits >> shift) & 0xFF));
    }
}

// Leading decimal digits (after an optional sign), saturated to 64 bits.
long long binascParseInteger(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    // Digits stop being added once the value has reached 2^40, so the multiplication cannot
    // overflow. Such a result is still far above 32 bits, which is what the range checks of the
    // callers rely on. Text without digits gives 0.
    const long long limit = 1LL << 40;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value < limit)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Text that holds no number also gives 0, which is what strtod returns for it.
double binascParseReal(const std::string& text)
{
    double value = std::strtod(text.c_str(), nullptr);
    return std::isnan(value) ? 0.0 : value;
}

bool binascHexDigit(char c, int& value)
{
    if (c >= '0' && c <= '9') { value = c - '0'; return true; }
    if (c >= 'a' && c <= 'f') { value = c - 'a' + 10; return true; }
    if (c >= 'A' && c <= 'F') { value = c - 'A' + 10; return true; }
    return false;
}

// Accepts one or two digits, so f and 0f both write 0F. convertLine sends words of three or more
// characters to the binary parser, and an overlong hexadecimal word is therefore reported there.
int binascHexWord(std::ostream& out, const std::string& word, int lineNumber)
{
    if (word.size() > 2) {
        binascWordError(lineNumber, word, "Size of hexadecimal number is too large.  Max is ff.");
        return 0;
    }
    int value = 0;
    for (char c : word) {
        int digit;
        if (!binascHexDigit(c, digit)) {
            binascWordError(lineNumber, word, "Invalid character in hexadecimal number.");
            return 0;
        }
        value = value * 16 + digit;
    }
    binascPut(out, static_cast<unsigned>(value));
    return 1;
}

int binascBinaryWord(std::ostream& out, const std::string& word, int lineNumber)
{
    int commas = 0;
    size_t commaAt = 0;
    // This pass checks every character and finds the comma, so the loops further down can subtract
    // '0' without testing again.
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c == ',') {
            if (++commas > 1) {
                binascWordError(lineNumber, word, "extra comma in binary number");
                return 0;
            }
            commaAt = i;
        } else if (c != '0' && c != '1') {
            binascWordError(lineNumber, word,
                            std::string("Invalid character in binary number (character is ") + c + ")");
            return 0;
        }
    }
    unsigned value = 0;
    // Without a comma the digits are right-aligned in the byte: 101 is 5.
    if (commas == 0) {
        if (word.size() > 8) {
            binascWordError(lineNumber, word, "too many digits in binary number");
            return 0;
        }
        for (char c : word)
            value = value * 2 + static_cast<unsigned>(c - '0');
    } else {
        // A comma separates the two halves of the byte, and each half is right-aligned by itself:
        // 10,11 is 2 * 16 + 3 = 35, and 1,1 is 17.
        if (commaAt == 0) {
            binascWordError(lineNumber, word, "cannot start binary number with a comma");
            return 0;
        }
        if (commaAt == word.size() - 1) {
            binascWordError(lineNumber, word, "cannot end binary number with a comma");
            return 0;
        }
        if (commaAt > 4) {
            binascWordError(lineNumber, word, "too many digits to left of comma");
            return 0;
        }
        if (word.size() - commaAt - 1 > 4) {
            binascWordError(lineNumber, word, "too many digits to right of comma");
            return 0;
        }
        unsigned left = 0, right = 0;
        for (size_t i = 0; i < commaAt; ++i)
            left = left * 2 + static_cast<unsigned>(word[i] - '0');
        for (size_t i = commaAt + 1; i < word.size(); ++i)
            right = right * 2 + static_cast<unsigned>(word[i] - '0');
        value = left * 16 + right;
    }
    binascPut(out, value);
    return 1;
}

// Reads a word made of an optional size digit and an optional u, in either order, then a quote
// mark, an optional minus and the number. One pass over the characters validates the form and sets
// the flags; after that the size and the presence of a period decide the encoding. 2'300 writes 01
// 2C and 2u'300 writes 2C 01.
int binascDecimalWord(std::ostream& out, const std::string& word, int lineNumber)
{
    bool quote = false, minus = false, period = false, little = false;
    size_t quoteAt = 0;
    // 0 means that no size was given, which is why a size digit of 0 has to be refused below.
    int byteCount = 0;
    bool digitAfterQuote = false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c == '\'') {
            if (quote) {
                binascWordError(lineNumber, word, "extra quote in decimal number");
                return 0;
            }
            quote = true;
            quoteAt = i;
        } else if (c == '-') {
            if (minus) {
                binascWordError(lineNumber, word, "cannot have more than two minus signs in number");
                return 0;
            }
            minus = true;
            // quoteAt is still 0 before a quote has been seen, so the quote flag must be tested
            // along with the position.
            if (!quote || i != quoteAt + 1) {
                binascWordError(lineNumber, word, "minus sign must immediately follow quote mark");
                return 0;
            }
        } else if (c == '.') {
            if (!quote) {
                binascWordError(lineNumber, word, "cannot have decimal marker before quote");
                return 0;
            }
            if (period) {
                binascWordError(lineNumber, word, "extra period in decimal number");
                return 0;
            }
            period = true;
        } else if (c == 'u' || c == 'U') {
            if (quote) {
                binascWordError(lineNumber, word, "cannot have endian specified after quote");
                return 0;
            }
            if (little) {
                binascWordError(lineNumber, word, "extra \"u\" in decimal number");
                return 0;
            }
            little = true;
        } else if (c >= '0' && c <= '9') {
            if (quote) {
                digitAfterQuote = true;
            } else {
                // This leaves 1, 2, 3, 4 and 8 as sizes. The next test refuses a second digit,
                // since byteCount is then already set.
                if (c == '0' || c == '5' || c == '6' || c == '7' || c == '9') {
                    binascWordError(lineNumber, word, "cannot have numbers before quote in decimal number");
                    return 0;
                }
                if (byteCount != 0) {
                    binascWordError(lineNumber, word,
                                    "invalid byte specificaton before quote in decimal number");
                    return 0;
                }
                byteCount = c - '0';
            }
        } else {
            binascWordError(lineNumber, word, "Invalid character in decimal number (character number " +
                                                  std::to_string(i) + ")");
            return 0;
        }
    }
    if (!quote) {
        binascWordError(lineNumber, word, "there must be a quote to signify a decimal number");
        return 0;
    }
    // Catches words such as '- that have a quote mark but nothing to convert.
    if (!digitAfterQuote) {
        binascWordError(lineNumber, word, "there must be a decimal number after the quote");
        return 0;
    }
    // The sign stays in the text, so the number parsers see it.
    std::string number = word.substr(quoteAt + 1);
    if (period) {
        if (byteCount == 8) {
            double value = binascParseReal(number);
            uint64_t bits;
            // Copying the object representation gives the bit pattern without reading a double
            // through a pointer of another type.
            std::memcpy(&bits, &value, sizeof bits);
            binascPutBytes(out, bits, 8, little);
            return 1;
        }
        // A real number without a size takes four bytes: '1.0 writes 3F 80 00 00.
        if (byteCount != 0 && byteCount != 4) {
            binascWordError(lineNumber, word, "floating-point numbers can be only 4 or 8 bytes");
            return 0;
        }
        float value = static_cast<float>(binascParseReal(number));
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        binascPutBytes(out, bits, 4, little);
        return 1;
    }
    if (byteCount == 8) {
        binascWordError(lineNumber, word, "only floating-point numbers can use 8 bytes");
        return 0;
    }
    if (byteCount == 3 && minus) {
        binascWordError(lineNumber, word, "negative decimal numbers cannot be stored in 3 bytes");
        return 0;
    }
    long long value = binascParseInteger(number);
    // The conversion to unsigned wraps modulo 2^64, which gives two's complement: 2'-2 writes FF
    // FE.
    uint64_t bits = static_cast<uint64_t>(value);
    switch (byteCount) {
    case 0:
        // Without a size the accepted range depends on the sign, so '200 and '-56 are both valid
        // and write the same byte, C8. With a size digit there is no range test and the low bytes
        // are written: 1'300 gives 2C.
        if (!minus && (value < 0 || value > 255)) {
            binascWordError(lineNumber, word, "Decimal number out of range from 0 to 255");
            return 0;
        }
        if (minus && (value < -128 || value > 127)) {
            binascWordError(lineNumber, word, "Decimal number out of range from -128 to 127");
            return 0;
        }
        binascPutBytes(out, bits, 1, false);
        return 1;
    default:
        binascPutBytes(out, bits, byteCount, little);
        return 1;
    }
}

// -------------------------------------------------------------- bytes to text

const char* const kBinascHexDigits = "0123456789abcdef";

// Writes two digits even for small values, which keeps columns even and lets the byte be read back
// as one hexadecimal word.
void binascHexByte(std::string& text, unsigned char byte)
{
    text += kBinascHexDigits[byte >> 4];
    text += kBinascHexDigits[byte & 0x0F];
}

// A cursor over the input of the MIDI style; running out of bytes is a
// format error, so a cut-off file always ends the conversion.
struct BinascMidiReader {
    // Held by reference, so the vector has to outlive the reader.
    const std::vector<unsigned char>& data;
    size_t pos = 0;
    // Once set it stays set. Callers can therefore read several fields in a row and test it once,
    // before they use the values.
    bool truncated = false;

    explicit BinascMidiReader(const std::vector<unsigned char>& d) : data(d) {}

    bool atEnd() const { return pos >= data.size(); }
    // At the end of the data it returns 0 and leaves pos alone, so a caller that tests truncated
    // late still reads nothing out of bounds.
    int next()
    {
        if (pos >= data.size()) {
            truncated = true;
            return 0;
        }
        return data[pos++];
    }
    // Bytes 00 00 01 E0 give 480. A count above 4 would push the leading bytes out of the 32-bit
    // result.
    uint32_t bigEndian(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | static_cast<uint32_t>(next());
        return value;
    }
    // A variable-length quantity of at most five bytes, the first of which
    // may already have been read.
    uint32_t variableLength(int first = -1)
    {
        // Each byte adds its low 7 bits, and a clear top bit marks the last one: 82 2C gives 2 *
        // 128 + 44 = 300. A negative first means that no byte has been taken yet.
        uint32_t value = 0;
        int byte = first >= 0 ? first : next();
        for (int count = 1;; ++count) {
            value = (value << 7) | static_cast<uint32_t>(byte & 0x7F);
            if (!(byte & 0x80) || count >= 5 || truncated)
                break;
            byte = next();
        }
        return value;
    }
};

// These names go into the trailing comments alone, so an unlisted type loses nothing but its
// label.
const char* binascMetaName(int type)
{
    switch (type) {
    case 0x00: return "sequence number";
    case 0x01: return "text";
    case 0x02: return "copyright notice";
    case 0x03: return "track name";
    case 0x04: return "instrument name";
    case 0x05: return "lyric";
    case 0x06: return "marker";
    case 0x07: return "cue point";
    case 0x08: return "program name";
    case 0x09: return "device name";
    case 0x20: return "MIDI channel prefix";
    case 0x21: return "MIDI port";
    case 0x2F: return "end-of-track";
    case 0x51: return "tempo";
    case 0x54: return "SMPTE offset";
    case 0x58: return "time signature";
    case 0x59: return "key signature";
    case 0x7F: return "system exclusive";
    default: return "meta-message";
    }
}

// Data bytes of channel messages as signed 8-bit decimal words.
void binascSignedData(std::string& line, int byte)
{
    // A byte above 127 is written as negative, for example C8 as '-56. The decimal parser takes
    // that form without a size and restores the same byte.
    line += " '";
    line += std::to_string(static_cast<int>(static_cast<signed char>(byte)));
}

void binascUnsignedData(std::string& line, int byte)
{
    line += " '";
    line += std::to_string(byte & 0xFF);
}

// A meta text can stand between double quotes when reading it back gives
// the same bytes: no quote, line feed or zero byte, no backslash at its end.
bool binascQuotable(const std::vector<unsigned char>& text)
{
    for (unsigned char c : text)
        if (c == '"' || c == '\n' || c == 0)
            return false;
    // nextWord would take a final backslash together with the closing quote as an escaped quote
    // and read on past the end of the text.
    return text.empty() || text.back() != '\\';
}

// The microseconds a tempo word of bpm stands for (as textToBytes reads it).
uint32_t binascTempoMicroseconds(double bpm)
{
    // Starts from the largest value three bytes can hold, 16777215, and replaces it only when the
    // rate gives less. 120 gives 500000; 0 keeps the maximum, and the sign is ignored. Adding 0.5
    // before the cut rounds to the nearest microsecond.
    double exact = 0xFFFFFF;
    bpm = std::fabs(bpm);
    if (bpm > 0.0 && 60000000.0 / bpm + 0.5 < exact)
        exact = 60000000.0 / bpm + 0.5;
    return static_cast<uint32_t>(exact);
}

// Both of the last two values end the loop over a track; with the stop value the event being
// written is left out of the text.
enum BinascEventResult { kBinascEventMore, kBinascEventEndOfTrack, kBinascEventStop };

// One event line; returns whether the track goes on.
BinascEventResult binascWriteEventLine(std::string& text, BinascMidiReader& in, int& runningStatus,
                                       bool comments)
{
    // The line is built apart from text and joined to it at the very end, so an event that is
    // abandoned halfway leaves no fragment behind.
    std::string line = "v";
    line += std::to_string(in.variableLength());
    line += '\t';
    int byte = in.next();
    int first;
    // A set top bit means a new status byte, which is kept for the events after it. Otherwise the
    // byte is already the first data byte under the running status. Blanks then fill the status
    // column, and since blanks produce no bytes, reading the text back keeps the shorter form.
    if (byte & 0x80) {
        binascHexByte(line, static_cast<unsigned char>(byte));
        runningStatus = byte;
        first = in.next();
    } else {
        line += "   ";
        first = byte;
    }
    if (in.truncated)
        return kBinascEventStop;

    std::string comment;
    BinascEventResult result = kBinascEventMore;
    // Drops the channel, which stays visible in the status byte already written.
    int command = runningStatus & 0xF0;
    if (runningStatus >= 0x80 && runningStatus < 0xF0) {
        switch (command) {
        case 0x80:
        case 0x90: {
            // Read before the comment is chosen, because a note-on with velocity 0 acts as a
            // note-off and is labelled so. The bytes written do not change.
            int second = in.next();
            binascSignedData(line, first);
            binascSignedData(line, second);
            comment = (command == 0x90 && second != 0) ? "note-on " : "note-off ";
            comment += binasc::keyName(first);
            break;
        }
        case 0xA0:
            binascSignedData(line, first);
            binascSignedData(line, in.next());
            comment = "after-touch";
            break;
        case 0xB0:
            binascSignedData(line, first);
            binascSignedData(line, in.next());
            comment = "controller";
            break;
        case 0xC0:
            binascSignedData(line, first);
            // A patch change has one data word where most channel events have two; the extra tab
            // moves its comment towards the same column.
            if (comments)
                line += '\t';
            comment = "patch-change";
            break;
        case 0xD0:
            binascSignedData(line, first);
            comment = "channel pressure";
            break;
        case 0xE0:
            binascSignedData(line, first);
            binascSignedData(line, in.next());
            comment = "pitch-bend";
            break;
        }
    } else if (runningStatus == 0xFF) {
        int type = first;
        char typeText[8];
        std::snprintf(typeText, sizeof typeText, " %x", type);
        line += typeText;
        // For a meta event the byte after the status is the type, so the length is read afresh
        // from the next byte.
        uint32_t length = in.variableLength();
        line += " v";
        line += std::to_string(length);
        if (in.truncated)
            return kBinascEventStop;
        // Comparing with the bytes that are left, instead of adding length to pos, cannot overflow
        // and keeps the copy below inside the data.
        if (length > in.data.size() - in.pos)
            return kBinascEventStop;
        std::vector<unsigned char> content(in.data.begin() + static_cast<std::ptrdiff_t>(in.pos),
                                           in.data.begin() + static_cast<std::ptrdiff_t>(in.pos + length));
        // The content is skipped here once, so the next event starts at the right place whichever
        // form is chosen below.
        in.pos += length;
        // Each type's own form where it reads back to the same bytes; the
        // plain hexadecimal bytes otherwise (a length other than the type's
        // size, a text the quotes cannot hold, a tempo whose rate does not
        // lead back to the same microseconds).
        bool special = false;
        switch (type) {
        case 0x00:
            // The two bytes become one 16-bit number: 01 02 is written as 2'258.
            if (length == 2) {
                line += " 2'";
                line += std::to_string((content[0] << 8) | content[1]);
                special = true;
            }
            break;
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05:
        case 0x06: case 0x07: case 0x08: case 0x09:
            if (binascQuotable(content)) {
                line += " \"";
                line.append(content.begin(), content.end());
                line += '"';
                special = true;
            }
            break;
        case 0x20:
        case 0x21:
            if (length == 1) {
                binascUnsignedData(line, content[0]);
                special = true;
            }
            break;
        case 0x51:
            if (length == 3) {
                uint32_t m = (uint32_t(content[0]) << 16) | (uint32_t(content[1]) << 8) | content[2];
                char tempo[32];
                // A tempo of 0 would divide by zero, so it is left to the hexadecimal form.
                if (m != 0) {
                    std::snprintf(tempo, sizeof tempo, "%g", 1000000.0 / m * 60.0);
                    // %g keeps six significant digits, so the printed rate is converted back as a
                    // check. 500000 prints as 120 and matches. 500001 also prints as 120 but comes
                    // back as 500000, so it is written as 07 a1 21.
                    if (binascTempoMicroseconds(std::strtod(tempo, nullptr)) == m) {
                        line += " t";
                        line += tempo;
                        special = true;
                    }
                }
            }
            break;
        case 0x54: case 0x58: case 0x59: {
            // Sizes of the SMPTE offset, time signature and key signature in that order. Their
            // bytes are written unsigned, so a key signature of three flats, FD, appears as '253.
            uint32_t size = type == 0x54 ? 5 : (type == 0x58 ? 4 : 2);
            if (length == size) {
                for (unsigned char b : content)
                    binascUnsignedData(line, b);
                special = true;
            }
            break;
        }
        default:
            break;
        }
        if (!special) {
            for (unsigned char b : content) {
                line += ' ';
                binascHexByte(line, b);
            }
        }
        comment = binascMetaName(type);
        // This meta event ends the track, whatever length the track header declared.
        if (type == 0x2F)
            result = kBinascEventEndOfTrack;
    } else if (runningStatus == 0xF0 || runningStatus == 0xF7) {
        // The byte read after the status is already the start of the length, so it is handed in
        // and not read again.
        uint32_t length = in.variableLength(first);
        line += " v";
        line += std::to_string(length);
        // The truncated test stops a length larger than the data at the end of the input, instead
        // of adding zeros up to the claimed length.
        for (uint32_t i = 0; i < length && !in.truncated; ++i) {
            line += ' ';
            binascHexByte(line, static_cast<unsigned char>(in.next()));
        }
    } else if (runningStatus == 0xFE) {
        std::cerr << "Error command not yet handled" << std::endl;
        return kBinascEventStop;
    }
    // The earlier test covers the first data byte; the second one, or the content of an exclusive
    // message, may have run out since.
    if (in.truncated)
        return kBinascEventStop;
    if (comments) {
        line += "\t; ";
        line += comment;
    }
    line += '\n';
    text += line;
    return result;
}

} // namespace

// Middle C, 60, is written C4 and key 0 is C-1. Negative keys are treated as 0, because % would
// give a negative index into the names.
std::string binasc::keyName(int key)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F",
                                          "F#", "G", "G#", "A", "A#", "B"};
    if (key < 0)
        key = 0;
    return std::string(names[key % 12]) + std::to_string(key / 12 - 1);
}

// Takes one word from pos and leaves pos behind it. A word that starts with a quote runs to the
// next unescaped quote, or to the end of the line if there is none, and comes back without its
// quotes. Any other word ends at a blank, tab or line feed, and that one separator is skipped too.
std::string binasc::nextWord(const std::string& line, size_t& pos)
{
    std::string word;
    if (pos < line.size() && line[pos] == '"') {
        ++pos;
        while (pos < line.size()) {
            char c = line[pos];
            // Only a backslash directly before a quote is an escape; elsewhere it is kept as an
            // ordinary character.
            if (c == '\\' && pos + 1 < line.size() && line[pos + 1] == '"') {
                word += '"';
                pos += 2;
            } else if (c == '"') {
                ++pos;
                break;
            } else {
                word += c;
                ++pos;
            }
        }
        return word;
    }
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\n')
        word += line[pos++];
    if (pos < line.size())
        ++pos;
    return word;
}

// The first character is tested before the content of the word, and a quote mark in the word
// before its length. The order decides the meaning: 10 is hexadecimal and writes 10, 010 has three
// characters and so is binary and writes 02, and '10 is decimal and writes 0A.
int binasc::convertLine(std::ostream& out, const std::string& line, int lineNumber)
{
    size_t pos = 0;
    while (pos < line.size()) {
        char c = line[pos];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++pos;
            continue;
        }
        // A comment is recognized at the start of a word, not inside one, so it needs a separator
        // before it.
        if (c == '#' || c == '/' || c == ';')
            return 1;
        if (c == '"') {
            std::string text = nextWord(line, pos);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            continue;
        }
        std::string word = nextWord(line, pos);
        if (c == '+') {
            if (word.size() >= 3) {
                binascWordError(lineNumber, word,
                                "character byte word is too long -- specify only one character");
                return 0;
            }
            // A plus sign with nothing after it stands for a space, since a real space would have
            // ended the word: +A writes 41 and a lone + writes 20.
            binascPut(out, word.size() == 2 ? static_cast<unsigned char>(word[1]) : 0x20u);
        } else if (c == 'v') {
            if (word.size() < 2 || !std::isdigit(static_cast<unsigned char>(word[1]))) {
                binascLetterError(lineNumber, "'v' needs to be followed immediately by a decimal digit");
                return 0;
            }
            long long value = binascParseInteger(word.substr(1));
            // Larger values are held at the highest 32-bit one, because the cast alone would keep
            // just their low bits.
            binascPutVariableLength(out, value > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(value));
        } else if (c == 'p' || c == 't') {
            // The zero character stands in for a missing second one, so a lone letter fails the
            // test below.
            char d = word.size() >= 2 ? word[1] : '\0';
            if (!(std::isdigit(static_cast<unsigned char>(d)) || d == '+' || d == '-' || d == '.')) {
                binascLetterError(lineNumber, c == 'p'
                    ? "'p' needs to be followed immediately by a floating-point number"
                    : "'t' needs to be followed immediately by a floating-point number");
                return 0;
            }
            double x = binascParseReal(word.substr(1));
            if (c == 'p') {
                // Clamping keeps n within 14 bits. -1 gives 0, 0 gives 8192 and 1 gives 16383; the
                // low seven bits are written first, so p0 becomes 00 40, the centre of a pitch
                // bend.
                if (x < -1.0) x = -1.0;
                if (x > 1.0) x = 1.0;
                int n = static_cast<int>((x + 1.0) * 8191.5 + 0.5);
                binascPut(out, static_cast<unsigned>(n & 0x7F));
                binascPut(out, static_cast<unsigned>((n >> 7) & 0x7F));
            } else {
                // A tempo too slow for three bytes (t0 included) is held at
                // the slowest one they can store.
                binascPutBytes(out, binascTempoMicroseconds(x), 3, false);
            }
        } else if (word.find('\'') != std::string::npos) {
            if (!binascDecimalWord(out, word, lineNumber))
                return 0;
        } else if (word.find(',') != std::string::npos || word.size() >= 3) {
            if (!binascBinaryWord(out, word, lineNumber))
                return 0;
        } else {
            if (!binascHexWord(out, word, lineNumber))
                return 0;
        }
    }
    return 1;
}

int binasc::textToBytes(std::ostream& out, std::istream& in)
{
    std::string line;
    int lineNumber = 0;
    // A last line without a line feed is converted like the others.
    while (std::getline(in, line)) {
        ++lineNumber;
        // Stops at the first bad line. Bytes of the lines before it, and of the words before the
        // error, have already gone to out.
        if (!convertLine(out, line, lineNumber))
            return 0;
    }
    return 1;
}

int binasc::textToBytes(const std::string& outFile, const std::string& inFile)
{
    // The input is opened first, so a wrong input name fails before the output file is emptied.
    std::ifstream in;
    if (!binascOpenInput(in, inFile))
        return 0;
    std::ofstream out;
    if (!binascOpenOutput(out, outFile))
        return 0;
    return binascFinishOutput(out, textToBytes(out, in));
}

int binasc::textToBytes(const std::string& outFile, std::istream& in)
{
    std::ofstream out;
    if (!binascOpenOutput(out, outFile))
        return 0;
    return binascFinishOutput(out, textToBytes(out, in));
}

int binasc::textToBytes(std::ostream& out, const std::string& inFile)
{
    std::ifstream in;
    if (!binascOpenInput(in, inFile))
        return 0;
    // The stream belongs to the caller, so flushing it and checking for write errors stay with the
    // caller as well.
    return textToBytes(out, in);
}

int binasc::bytesToText(std::ostream& out, std::istream& in)
{
    // Stream buffer iterators take every byte, where formatted reading would skip white space. The
    // extra parentheses keep the line from being parsed as a function declaration.
    std::vector<unsigned char> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The MIDI option wins over the other two. The comments option has no effect on the text-only
    // form.
    if (midiOption_)
        return writeMidiText(out, input);
    if (!bytesOption_)
        return writeTextOnly(out, input);
    if (commentsOption_)
        return writeHexTextWithCharacters(out, input);
    return writeHexText(out, input);
}

int binasc::bytesToText(const std::string& outFile, const std::string& inFile)
{
    std::ifstream in;
    if (!binascOpenInput(in, inFile))
        return 0;
    // Opened after the input, for the same reason as in textToBytes. If the conversion fails after
    // this, the file is left behind.
    std::ofstream out;
    if (!binascOpenOutput(out, outFile))
        return 0;
    return binascFinishOutput(out, bytesToText(out, in));
}

int binasc::bytesToText(const std::string& outFile, std::istream& in)
{
    std::ofstream out;
    if (!binascOpenOutput(out, outFile))
        return 0;
    return binascFinishOutput(out, bytesToText(out, in));
}

int binasc::bytesToText(std::ostream& out, const std::string& inFile)
{
    std::ifstream in;
    if (!binascOpenInput(in, inFile))
        return 0;
    return bytesToText(out, in);
}

// Writes maxLineBytes_ bytes to a line. That number must be above zero, since it is used as a
// divisor.
int binasc::writeHexText(std::ostream& out, const std::vector<unsigned char>& input)
{
    if (input.empty()) {
        std::cerr << "End of the file right away!" << std::endl;
        return 0;
    }
    std::string text;
    for (size_t i = 0; i < input.size(); ++i) {
        binascHexByte(text, input[i]);
        text += ' ';
        if ((i + 1) % static_cast<size_t>(maxLineBytes_) == 0)
            text += '\n';
    }
    // A full last line has already received its line feed in the loop. With four bytes to a line,
    // 8 bytes need nothing more and 9 bytes need this one.
    if (input.size() % static_cast<size_t>(maxLineBytes_) != 0)
        text += '\n';
    out << text;
    return 1;
}

int binasc::writeHexTextWithCharacters(std::ostream& out, const std::vector<unsigned char>& input)
{
    std::string text;
    // Has to be above zero, or the loop below would not advance.
    size_t group = static_cast<size_t>(maxLineBytes_);
    for (size_t start = 0; start < input.size(); start += group) {
        size_t end = start + group < input.size() ? start + group : input.size();
        // Each byte takes three columns in both rows, and this blank matches the semicolon that
        // opens the second row, so a character stands under its hexadecimal digits. The semicolon
        // also turns that row into a comment when the text is converted back.
        text += ' ';
        for (size_t i = start; i < end; ++i) {
            binascHexByte(text, input[i]);
            text += ' ';
        }
        text += "\n;";
        for (size_t i = start; i < end; ++i) {
            text += ' ';
            // Replacing unprintable bytes keeps the row whole: a line feed written here would end
            // the comment and expose the rest as data.
            text += std::isprint(input[i]) ? static_cast<char>(input[i]) : ' ';
            text += ' ';
        }
        text += "\n\n";
    }
    out << text;
    return 1;
}

int binasc::writeTextOnly(std::ostream& out, const std::vector<unsigned char>& input)
{
    std::string text;
    std::string word;
    int lineLength = 0;
    bool anyWord = false;
    // Moves the collected word into the text, on the current line if it fits and on a new one
    // otherwise. It does nothing for an empty word, so a run of separators counts as one.
    auto place = [&]() {
        if (word.empty())
            return;
        int length = static_cast<int>(word.size());
        // The strict comparison leaves room for the joining space: with a limit of 10, a line of 4
        // and a word of 5 make exactly 10. A word longer than the limit is not split and stands on
        // a line of its own.
        if (lineLength + length < maxLineLength_ || lineLength == 0) {
            if (lineLength > 0) {
                text += ' ';
                ++lineLength;
            }
            text += word;
            lineLength += length;
        } else {
            text += '\n';
            text += word;
            lineLength = length;
        }
        anyWord = true;
        word.clear();
    };
    for (unsigned char c : input) {
        // isprint accepts the space, so it is excluded by hand in order to separate words.
        if (c != ' ' && std::isprint(c))
            word += static_cast<char>(c);
        else
            place();
    }
    // The input may end inside a word, with no separator to trigger the last call.
    place();
    if (anyWord)
        text += '\n';
    out << text;
    return 1;
}

int binasc::writeMidiText(std::ostream& out, const std::vector<unsigned char>& input)
{
    // Returns 0 so that callers can report and leave in one statement. The text is sent to out at
    // the very end, so a failed conversion writes nothing to it.
    auto fail = [](const char* message) {
        std::cerr << message << std::endl;
        return 0;
    };
    if (input.empty())
        return fail("End of the file right away!");

    BinascMidiReader in(input);
    std::string text;
    const bool comments = commentsOption_;
    static const char* const headerErrors[4] = {"Not a MIDI file M", "Not a MIDI file T",
                                                "Not a MIDI file h", "Not a MIDI file d"};
    static const char* const trackErrors[4] = {"Not a MIDI file M2", "Not a MIDI file T2",
                                               "Not a MIDI file r", "Not a MIDI file k"};
    const char* const endError = "Unexpected end of file in MIDI data";
    for (int i = 0; i < 4; ++i) {
        int byte = in.next();
        if (in.truncated || byte != "MThd"[i])
            return fail(headerErrors[i]);
    }
    // The quotes make the marker read back as the same four bytes.
    text += "\"MThd\"";
    if (comments)
        text += "\t\t\t; MIDI header chunk marker";
    text += '\n';

    uint32_t headerLength = in.bigEndian(4);
    int format = static_cast<int>(in.bigEndian(2));
    int trackCount = static_cast<int>(in.bigEndian(2));
    int division0 = in.next();
    int division1 = in.next();
    // One test covers all the header fields above, as the reader's flag does not reset.
    if (in.truncated)
        return fail(endError);
    text += "4'" + std::to_string(headerLength);
    if (comments)
        text += "\t\t\t; bytes to follow in header chunk";
    text += '\n';
    text += "2'" + std::to_string(format);
    if (comments) {
        const char* name = format == 0 ? "single track"
                         : format == 1 ? "multitrack"
                         : format == 2 ? "multisegment" : "unknown";
        text += "\t\t\t; file format: Type-" + std::to_string(format) + " (" + name + ")";
    }
    text += '\n';
    text += "2'" + std::to_string(trackCount);
    if (comments)
        text += "\t\t\t; number of tracks";
    text += '\n';
    // A set top bit selects SMPTE timing, with the frame rate stored as a negative byte: E7 is
    // 231, written as '-25. Otherwise both bytes form one number, so 01 E0 becomes 2'480.
    if (division0 & 0x80) {
        text += "'-" + std::to_string(256 - division0);
        if (comments)
            text += "\t\t\t; SMPTE frames/second";
        text += "\n'" + std::to_string(division1);
        if (comments)
            text += "\t\t\t; subframes per frame";
        text += '\n';
    } else {
        text += "2'" + std::to_string((division0 << 8) | division1);
        if (comments)
            text += "\t\t\t; ticks per quarter note";
        text += '\n';
    }
    if (headerLength > 6) {
        // The six bytes already read are taken off first. Checking against the remaining input
        // keeps a huge declared length from running the loop below.
        if (headerLength - 6 > input.size() - in.pos)
            return fail(endError);
        for (uint32_t i = 6; i < headerLength; ++i)
            binascHexByte(text, static_cast<unsigned char>(in.next()));
        text += "\t\t\t; unknown header bytes\n";
    }

    // The count from the header governs the loop, so bytes after the last announced track are not
    // looked at.
    for (int track = 0; track < trackCount; ++track) {
        text += "\n;;; TRACK " + std::to_string(track) + " ----------------------------------\n";
        for (int i = 0; i < 4; ++i) {
            int byte = in.next();
            if (in.truncated)
                return fail(endError);
            if (byte != "MTrk"[i])
                return fail(trackErrors[i]);
        }
        text += "\"MTrk\"";
        if (comments)
            text += "\t\t\t; MIDI track chunk marker";
        text += '\n';
        uint32_t trackLength = in.bigEndian(4);
        if (in.truncated)
            return fail(endError);
        text += "4'" + std::to_string(trackLength);
        if (comments)
            text += "\t\t\t; bytes to follow in track chunk";
        text += '\n';

        // Marks the first event, so that the bytes actually used can be compared with the declared
        // length afterwards.
        size_t start = in.pos;
        int runningStatus = 0;
        BinascEventResult result = kBinascEventMore;
        while (result == kBinascEventMore) {
            // A track has to finish with its end-of-track event; data that runs out between two
            // events is an error too.
            if (in.atEnd())
                return fail(endError);
            result = binascWriteEventLine(text, in, runningStatus, comments);
            if (in.truncated)
                return fail(endError);
        }
        // A wrong length is noted in a comment line and the declared number above stays as it was,
        // so converting back restores the original header. The next track is looked for where the
        // events ended, not where the declared length points.
        size_t actual = in.pos - start;
        if (actual != trackLength)
            text += "; TRACK SIZE ERROR, ACTUAL SIZE: " + std::to_string(actual) + "\n";
    }
    out << text;
    return 1;
}
