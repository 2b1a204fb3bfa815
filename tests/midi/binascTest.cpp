/*
 * Tests binasc in both directions: textToBytes turns words such as "90 '60 v3" into bytes, and
 * bytesToText prints bytes as hex, as plain text or as annotated MIDI. Small helpers run one
 * conversion on strings and return the output, the result code and what went to stderr. Much of
 * the MIDI style is checked by a round trip, where the printed text must convert back to the same
 * bytes. A sample file built in memory serves several tests, and the last ones use files made by
 * outside programs.
 */
#include "binasc.h"
#include "MidiTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using miditest::CaptureStderr;
using miditest::str;

namespace {

// The result is 1 for success and 0 for failure. After a failure the bytes still hold what was
// converted before the bad word.
struct TextResult {
    int result;
    std::string bytes;
    std::string errors;
};

TextResult toBytes(const std::string& text)
{
    binasc converter;
    std::istringstream in(text);
    std::ostringstream out;
    CaptureStderr capture;
    int result = converter.textToBytes(out, in);
    return {result, out.str(), capture.text()};
}

TEST(binascTest, WordsToBytes)
{
    // A word of only 0 and 1 is binary when it has three or more characters, else hex: 100 gives
    // 04, but 10 gives hex 10. A comma parts the two halves of the byte, so 1,1 is 0001 0001, or
    // 11, and 1111,0 is F0.
    struct Case { const char* text; std::string bytes; };
    // The letter words calculate their bytes. t120 is 60,000,000 / 120 = 500,000 microseconds, or
    // 07 A1 20; a minus sign is ignored and t0 gives the largest value. p maps -1 to 1 onto 0 to
    // 16383, low seven bits first, and clamps beyond that: p.5 is 1.5 * 8191.5, cut to 12287, or
    // 7F 5F. v480 is 3 * 128 + 96, or 83 60.
    const Case cases[] = {
        {"90 '60 '64 ; note\n", str({0x90, 0x3C, 0x40})},
        {"ff 51 v3 t120\n", str({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})},
        {"p0\n", str({0x00, 0x40})},
        {"p1\n", str({0x7F, 0x7F})},
        {"p-1\n", str({0x00, 0x00})},
        {"p2\n", str({0x7F, 0x7F})},
        {"p.5 p+0\n", str({0x7F, 0x5F, 0x00, 0x40})},
        {"v0\n", str({0x00})},
        {"v128\n", str({0x81, 0x00})},
        {"v2097152\n", str({0x81, 0x80, 0x80, 0x00})},
        {"v480x\n", str({0x83, 0x60})},
        {"'-1\n", str({0xFF})},
        {"'255 '-128\n", str({0xFF, 0x80})},
        {"2'300\n", str({0x01, 0x2C})},
        {"u2'300\n", str({0x2C, 0x01})},
        {"2u'300\n", str({0x2C, 0x01})},
        {"3'70000 u3'70000\n", str({0x01, 0x11, 0x70, 0x70, 0x11, 0x01})},
        {"4'-2 U4'1\n", str({0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x00, 0x00, 0x00})},
        {"1'300\n", str({0x2C})},
        {"'1.5\n", str({0x3F, 0xC0, 0x00, 0x00})},
        {"u4'1.5\n", str({0x00, 0x00, 0xC0, 0x3F})},
        {"8'1.0\n", str({0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
        {"u8'1.0\n", str({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"1,1\n", str({0x11})},
        {"0101\n", str({0x05})},
        {"100\n", str({0x04})},
        {"10\n", str({0x10})},
        {"11111111 1111,0\n", str({0xFF, 0xF0})},
        {"a F Ab\n", str({0x0A, 0x0F, 0xAB})},
        {"+\n", str({0x20})},
        {"+A +;\n", str({0x41, 0x3B})},
        {"\"MThd\"\n", "MThd"},
        {"\"a\\\"b\"\n", "a\"b"},
        {"\"a\\b\"\n", str({0x61, 0x5C, 0x62})},
        {"\"ab\"cd\n", str({0x61, 0x62, 0xCD})},
        {"\"open\n", "open"},
        {"\n", ""},
        {"   \t# only a comment\n", ""},
        {"01 / 02\n03 # 04\n05 ; 06\n", str({0x01, 0x03, 0x05})},
        {"", ""},
        {"t60\n", str({0x0F, 0x42, 0x40})},
        {"t-60\n", str({0x0F, 0x42, 0x40})},
        {"t0\n", str({0xFF, 0xFF, 0xFF})},
    };
    // In decimal words the digit before the quote is the byte count and u puts the low byte first:
    // 2'300 is 01 2C, u2'300 is 2C 01. Without a count a whole number takes one byte, and one with
    // a decimal point becomes a 4-byte float.
    for (const Case& c : cases) {
        TextResult r = toBytes(c.text);
        // Text without any words, even an empty string, counts as success.
        EXPECT_EQ(r.result, 1) << c.text << r.errors;
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
        EXPECT_EQ(r.errors, "") << c.text;
    }
}

TEST(binascTest, LastLineWithoutLineFeedIsConverted)
{
    // The second line is ended by the end of the input and must still give all four bytes.
    TextResult r = toBytes("01 02\n03 ff 2f 00");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.bytes, str({0x01, 0x02, 0x03, 0xFF, 0x2F, 0x00}));
}

TEST(binascTest, CarriageReturnIsPartOfTheLastWord)
{
    // The carriage return makes the word three characters long, so it is read as binary and fails
    // on the 9. As plain "90" it would be a hex byte.
    TextResult r = toBytes("01 90\r\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.bytes, str({0x01}));
    EXPECT_EQ(r.errors, "Error on line 1 at token: 90\r\nInvalid character in binary number (character is 9)\n");
}

TEST(binascTest, EveryWordErrorMessage)
{
    struct Case { const char* word; const char* message; };
    // Which message appears depends on the kind of number the word is taken for. "90;" has three
    // characters and no quote, so it is checked as binary, while "0g" is checked as hex. '256 is
    // refused because no byte count is given; the form 1'300 in the earlier test is accepted and
    // cut to its low byte.
    const Case cases[] = {
        {"+AB", "character byte word is too long -- specify only one character"},
        {"g", "Invalid character in hexadecimal number."},
        {"0g", "Invalid character in hexadecimal number."},
        {"90;", "Invalid character in binary number (character is 9)"},
        {"1,1,1", "extra comma in binary number"},
        {",101", "cannot start binary number with a comma"},
        {"101,", "cannot end binary number with a comma"},
        {"101010101", "too many digits in binary number"},
        {"11111,1", "too many digits to left of comma"},
        {"1,11111", "too many digits to right of comma"},
        {"'1x", "Invalid character in decimal number (character number 2)"},
        {"''1", "extra quote in decimal number"},
        {"'--1", "cannot have more than two minus signs in number"},
        {"'1-1", "minus sign must immediately follow quote mark"},
        {"-'1", "minus sign must immediately follow quote mark"},
        {".'1", "cannot have decimal marker before quote"},
        {"'1.2.3", "extra period in decimal number"},
        {"5'1", "cannot have numbers before quote in decimal number"},
        {"24'1", "invalid byte specificaton before quote in decimal number"},
        {"'u1", "cannot have endian specified after quote"},
        {"uu'1", "extra \"u\" in decimal number"},
        {"2'", "there must be a decimal number after the quote"},
        {"8'1", "only floating-point numbers can use 8 bytes"},
        {"2'1.5", "floating-point numbers can be only 4 or 8 bytes"},
        {"3'-1", "negative decimal numbers cannot be stored in 3 bytes"},
        {"'256", "Decimal number out of range from 0 to 255"},
        {"'-129", "Decimal number out of range from -128 to 127"},
    };
    for (const Case& c : cases) {
        TextResult r = toBytes(std::string("01\n02 ") + c.word + " 03\n04\n");
        EXPECT_EQ(r.result, 0) << c.word;
        EXPECT_EQ(r.bytes, str({0x01, 0x02})) << c.word;
        EXPECT_EQ(r.errors, std::string("Error on line 2 at token: ") + c.word + "\n" + c.message + "\n");
    }

    // Words that begin with v, p or t report errors in another form, with the line number but
    // without the word itself.
    const Case letterCases[] = {
        {"vx", "'v' needs to be followed immediately by a decimal digit"},
        {"v", "'v' needs to be followed immediately by a decimal digit"},
        {"px", "'p' needs to be followed immediately by a floating-point number"},
        {"t", "'t' needs to be followed immediately by a floating-point number"},
    };
    for (const Case& c : letterCases) {
        TextResult r = toBytes(std::string("01\n") + c.word + "\n");
        EXPECT_EQ(r.result, 0) << c.word;
        EXPECT_EQ(r.bytes, str({0x01}));
        EXPECT_EQ(r.errors, std::string("Error on line: 2: ") + c.message + "\n");
    }
}

TEST(binascTest, OptionsAndDefaults)
{
    binasc b;
    EXPECT_EQ(b.bytesOption(), 1);
    EXPECT_EQ(b.commentsOption(), 0);
    EXPECT_EQ(b.midiOption(), 0);
    EXPECT_EQ(b.maxLineLength(), 75);
    EXPECT_EQ(b.maxLineBytes(), 25);
    b.setMaxLineBytes(4);
    b.setMaxLineLength(10);
    EXPECT_EQ(b.maxLineBytes(), 4);
    EXPECT_EQ(b.maxLineLength(), 10);
    // Zero and negative sizes bring back the defaults of 25 bytes and 75 characters.
    b.setMaxLineBytes(0);
    b.setMaxLineLength(-3);
    EXPECT_EQ(b.maxLineBytes(), 25);
    EXPECT_EQ(b.maxLineLength(), 75);
    // The switches store only 0 or 1, so 7 here and 2 further down both read back as 1.
    b.setCommentsOption(7);
    b.midiOptionOn();
    b.bytesOptionOff();
    EXPECT_EQ(b.commentsOption(), 1);
    EXPECT_EQ(b.midiOption(), 1);
    EXPECT_EQ(b.bytesOption(), 0);
    b.setBytesOption(2);
    b.commentsOptionOff();
    b.setMidiOption(0);
    EXPECT_EQ(b.bytesOption(), 1);
    EXPECT_EQ(b.commentsOption(), 0);
    EXPECT_EQ(b.midiOption(), 0);
}

// The converter comes from the caller, so options set on it apply and carry over to later calls.
// Both pointers may be null.
std::string fromBytes(binasc& b, const std::string& input, int* result = nullptr,
                      std::string* errors = nullptr)
{
    std::istringstream in(input);
    std::ostringstream out;
    CaptureStderr capture;
    int r = b.bytesToText(out, in);
    if (result)
        *result = r;
    if (errors)
        *errors = capture.text();
    return out.str();
}

TEST(binascTest, HexadecimalStyles)
{
    binasc b;
    b.setMaxLineBytes(4);
    // Each byte is followed by a space, also at the end of a line, and a short last line still
    // gets its line feed.
    EXPECT_EQ(fromBytes(b, str({0x4D, 0x54, 0x68, 0x64, 0x00, 0xAB})), "4d 54 68 64 \n00 ab \n");
    // Input that exactly fills the line must not add an empty line after it.
    EXPECT_EQ(fromBytes(b, str({1, 2, 3, 4})), "01 02 03 04 \n");
    int result = -1;
    std::string errors;
    EXPECT_EQ(fromBytes(b, "", &result, &errors), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors, "End of the file right away!\n");

    b.commentsOptionOn();
    b.setMaxLineBytes(3);
    // With comments on, each hex line is followed by a line that shows the printable characters
    // below their bytes, with a blank for 01. The literal is in two parts because "\x01c" would be
    // read as a single hex escape.
    EXPECT_EQ(fromBytes(b, std::string("AB\x01") + "c"), " 41 42 01 \n; A  B    \n\n 63 \n; c \n\n");
    // Empty input is an error in the plain style above, but gives result 1 when comments are on.
    EXPECT_EQ(fromBytes(b, "", &result), "");
    EXPECT_EQ(result, 1);
}

TEST(binascTest, TextOnlyStyle)
{
    binasc b;
    b.bytesOptionOff();
    b.setMaxLineLength(12);
    // A byte that cannot be printed separates words as a space does, and runs of separators shrink
    // to one space. "abc def ghij" is exactly 12 characters, so the next word starts a new line.
    EXPECT_EQ(fromBytes(b, std::string("abc def\x01ghij  klmnop\n")), "abc def ghij\nklmnop\n");
    EXPECT_EQ(fromBytes(b, std::string(" \x01\n")), "");
}

TEST(binascTest, KeyNames)
{
    // The octave is key / 12 - 1: key 60 gives 4, key 0 gives -1, and key 127 is 10 * 12 + 7, a G
    // in octave 9.
    EXPECT_EQ(binasc::keyName(60), "C4");
    EXPECT_EQ(binasc::keyName(69), "A4");
    EXPECT_EQ(binasc::keyName(61), "C#4");
    EXPECT_EQ(binasc::keyName(0), "C-1");
    EXPECT_EQ(binasc::keyName(127), "G9");
}

// A small format-1 file: tempo 120, time signature, key signature, text,
// notes with running status, a controller, a patch change, pitch bend,
// channel pressure, after-touch and SysEx.
std::string sampleMidiFile()
{
    std::string track0 = str({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                              0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,
                              0x00, 0xFF, 0x59, 0x02, 0xFE, 0x00,
                              0x00, 0xFF, 0x03, 0x05}) + "Piano" +
                         str({0x00, 0xFF, 0x00, 0x02, 0x01, 0x02,
                              0x00, 0xFF, 0x20, 0x01, 0x05,
                              0x00, 0xFF, 0x54, 0x05, 0x60, 0x01, 0x02, 0x03, 0x04,
                              0x00, 0xFF, 0x7F, 0x03, 0x41, 0x00, 0x01,
                              0x00, 0xFF, 0x2F, 0x00});
    // The fourth event, 00 3E 40, has no status byte and relies on the 90 before it. The note-off
    // for the same key is a 90 with velocity 0. The deltas 83 60 and 81 00 are 480 and 128.
    std::string track1 = str({0x00, 0xC0, 0x05,
                              0x00, 0xB0, 0x07, 0x64,
                              0x00, 0x90, 0x3C, 0x40,
                              0x00, 0x3E, 0x40,
                              0x83, 0x60, 0x80, 0x3C, 0x00,
                              0x00, 0x90, 0x3E, 0x00,
                              0x10, 0xE0, 0x00, 0x40,
                              0x00, 0xD0, 0x30,
                              0x00, 0xA0, 0x3C, 0x10,
                              0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,
                              0x81, 0x00, 0xFF, 0x2F, 0x00});
    // The length is taken from the data, so the events above can be changed without a size error.
    auto chunk = [](const std::string& data) {
        size_t n = data.size();
        return std::string("MTrk") + str({int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}) + data;
    };
    // The header says format 1, two tracks and 01 E0 = 480 ticks per quarter.
    return std::string("MThd") + str({0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0}) + chunk(track0) + chunk(track1);
}

// A new converter is used for each call, with the MIDI style on and comments as asked.
std::string midiText(const std::string& file, bool comments, int* result = nullptr,
                     std::string* errors = nullptr)
{
    binasc b;
    b.midiOptionOn();
    b.setCommentsOption(comments);
    return fromBytes(b, file, result, errors);
}

TEST(binascTest, MidiStyleRoundTrip)
{
    std::string file = sampleMidiFile();
    for (bool comments : {false, true}) {
        int result = 0;
        std::string text = midiText(file, comments, &result);
        EXPECT_EQ(result, 1);
        TextResult back = toBytes(text);
        EXPECT_EQ(back.result, 1) << back.errors;
        // Equal bytes also show that running status is kept: had the text spelled out the missing
        // status byte, the file would come back longer.
        EXPECT_EQ(back.bytes, file) << text;
    }
}

TEST(binascTest, MidiStyleLines)
{
    std::string text = midiText(sampleMidiFile(), true);
    // A running-status event shows four spaces where its status would stand. A 90 with velocity 0
    // is printed as 90 but named note-off. The sequence number bytes 01 02 appear as 2'258, since
    // 256 + 2 = 258.
    const char* expectedLines[] = {
        "\"MThd\"\t\t\t; MIDI header chunk marker\n",
        "4'6\t\t\t; bytes to follow in header chunk\n",
        "2'1\t\t\t; file format: Type-1 (multitrack)\n",
        "2'2\t\t\t; number of tracks\n",
        "2'480\t\t\t; ticks per quarter note\n",
        "\n;;; TRACK 0 ----------------------------------\n\"MTrk\"\t\t\t; MIDI track chunk marker\n",
        "v0\tff 51 v3 t120\t; tempo\n",
        "v0\tff 58 v4 '6 '3 '24 '8\t; time signature\n",
        "v0\tff 59 v2 '254 '0\t; key signature\n",
        "v0\tff 3 v5 \"Piano\"\t; track name\n",
        "v0\tff 0 v2 2'258\t; sequence number\n",
        "v0\tff 20 v1 '5\t; MIDI channel prefix\n",
        "v0\tff 7f v3 41 00 01\t; system exclusive\n",
        "v0\tff 2f v0\t; end-of-track\n",
        ";;; TRACK 1 ----------------------------------\n",
        "v0\tc0 '5\t\t; patch-change\n",
        "v0\tb0 '7 '100\t; controller\n",
        "v0\t90 '60 '64\t; note-on C4\n",
        "v0\t    '62 '64\t; note-on D4\n",
        "v480\t80 '60 '0\t; note-off C4\n",
        "v0\t90 '62 '0\t; note-off D4\n",
        "v16\te0 '0 '64\t; pitch-bend\n",
        "v0\td0 '48\t; channel pressure\n",
        "v0\ta0 '60 '16\t; after-touch\n",
        "v0\tf0 v3 7e 01 f7\t; \n",
        "v128\tff 2f v0\t; end-of-track\n",
    };
    // The lines are looked up one at a time, so their order is not checked here.
    for (const char* line : expectedLines)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_EQ(text.find("SIZE ERROR"), std::string::npos);

    std::string plain = midiText(sampleMidiFile(), false);
    // Without comments the tabs that lead up to them are gone too, so the value is followed
    // directly by the line feed.
    EXPECT_NE(plain.find("\n2'480\n"), std::string::npos);
    EXPECT_NE(plain.find("\nv0\tc0 '5\n"), std::string::npos);
    EXPECT_EQ(plain.find(';' + std::string(" tempo")), std::string::npos);
}

// Meta events the type's own form cannot hold are written as plain bytes, so
// the text still reads back to the same file.
TEST(binascTest, MidiStyleOddMetaEventsRoundTrip)
{
    std::string track = str({0x00, 0xFF, 0x00, 0x00,                     // sequence number without data
                             0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x21,   // 500001 microseconds
                             0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00,   // zero tempo
                             0x00, 0xFF, 0x58, 0x02, 0x03, 0x02,         // short time signature
                             0x00, 0xFF, 0x01, 0x03, 'a', '"', 'b',      // quote in a text
                             0x00, 0xFF, 0x05, 0x02, 'a', '\\',          // backslash at the end
                             0x00, 0xFF, 0x06, 0x03, 'a', 0x00, '\n',    // zero byte and line feed
                             0x00, 0xFF, 0x03, 0x03, 'a', '\\', 'b'}) +    // a backslash inside is fine
                        str({0x00, 0xFF, 0x2F, 0x00});
    // The track length is put into the last of the four length bytes alone, so the track must stay
    // below 256 bytes when cases are added.
    std::string file = std::string("MThd") + str({0, 0, 0, 6, 0, 0, 0, 1, 0, 96}) + "MTrk" +
                       str({0, 0, 0, int(track.size())}) + track;
    for (bool comments : {false, true}) {
        std::string text = midiText(file, comments);
        TextResult back = toBytes(text);
        EXPECT_EQ(back.result, 1) << back.errors;
        // Comparing inside EXPECT_TRUE keeps the raw bytes out of a failure message; the text is
        // printed instead.
        EXPECT_TRUE(back.bytes == file) << text;
    }
    std::string text = midiText(file, false);
    EXPECT_NE(text.find("v0\tff 0 v0\n"), std::string::npos) << text;
    // One microsecond away from tempo 120, so a t word would not give back the same three bytes.
    EXPECT_NE(text.find("v0\tff 51 v3 07 a1 21\n"), std::string::npos) << text;
    EXPECT_NE(text.find("v0\tff 58 v2 03 02\n"), std::string::npos) << text;
    // A quote inside the text would end the quoted word early, so the whole text is written in
    // hex. A backslash in the middle, as in the next check, can stay in quotes.
    EXPECT_NE(text.find("v0\tff 1 v3 61 22 62\n"), std::string::npos) << text;
    EXPECT_NE(text.find("v0\tff 3 v3 \"a\\b\"\n"), std::string::npos) << text;
}

TEST(binascTest, MidiStyleHeaderVariants)
{
    // SMPTE division, extra header bytes, no tracks, format names.
    std::string smpte = std::string("MThd") + str({0, 0, 0, 8, 0, 2, 0, 0, 0xE7, 40, 0xAB, 0xCD});
    std::string text = midiText(smpte, true);
    // The division byte E7 is read as signed, which gives -25. The header length of 8 leaves two
    // bytes after the usual six, and they are printed in hex.
    EXPECT_NE(text.find("'-25\t\t\t; SMPTE frames/second\n'40\t\t\t; subframes per frame\n"), std::string::npos);
    EXPECT_NE(text.find("2'2\t\t\t; file format: Type-2 (multisegment)\n"), std::string::npos);
    EXPECT_NE(text.find("abcd\t\t\t; unknown header bytes\n"), std::string::npos);
    EXPECT_EQ(text.find("TRACK"), std::string::npos);
    std::string plain = midiText(smpte, false);
    // This remark is printed even with comments off.
    EXPECT_NE(plain.find("abcd\t\t\t; unknown header bytes\n"), std::string::npos);
    TextResult back = toBytes(plain);
    // The comparison covers the tag, the length and the six usual header bytes.
    EXPECT_EQ(back.bytes.substr(0, 14), smpte.substr(0, 14));
}

TEST(binascTest, MidiStyleFormatErrors)
{
    std::string file = sampleMidiFile();
    struct Case { size_t at; const char* message; };
    // Offsets 0 to 3 are the letters of the header tag, and 14 to 17 those of the first track's
    // tag, right after the 14 header bytes. The M and T of the track tag carry a 2 in their
    // messages to tell them apart from the header's.
    const Case cases[] = {
        {0, "Not a MIDI file M"}, {1, "Not a MIDI file T"}, {2, "Not a MIDI file h"},
        {3, "Not a MIDI file d"}, {14, "Not a MIDI file M2"}, {15, "Not a MIDI file T2"},
        {16, "Not a MIDI file r"}, {17, "Not a MIDI file k"},
    };
    for (const Case& c : cases) {
        std::string broken = file;
        broken[c.at] = 'x';
        int result = -1;
        std::string errors;
        // Even when the header was read without trouble and only the track tag is wrong, no text
        // is output.
        EXPECT_EQ(midiText(broken, true, &result, &errors), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(errors, std::string(c.message) + "\n");
    }
    int result = -1;
    std::string errors;
    EXPECT_EQ(midiText("", false, &result, &errors), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors, "End of the file right away!\n");
}

TEST(binascTest, MidiStyleTruncatedInputEnds)
{
    std::string file = sampleMidiFile();
    // Each shorter piece of the file must fail with no text and some message. That includes a cut
    // exactly between the two tracks, where the chunks are whole but the header promises one more.
    for (size_t cut = 1; cut < file.size(); ++cut) {
        int result = -1;
        std::string errors;
        std::string text = midiText(file.substr(0, cut), true, &result, &errors);
        EXPECT_EQ(result, 0) << cut;
        EXPECT_EQ(text, "") << cut;
        EXPECT_FALSE(errors.empty()) << cut;
    }
}

TEST(binascTest, MidiStyleTrackSizeError)
{
    // The chunk claims 9 bytes, but the note and the end-of-track take 4 each, which makes 8.
    std::string file = std::string("MThd") + str({0, 0, 0, 6, 0, 0, 0, 1, 0, 96}) + "MTrk" +
                       str({0, 0, 0, 9, 0, 0x90, 60, 64, 0, 0xFF, 0x2F, 0});
    std::string text = midiText(file, false);
    EXPECT_NE(text.find("; TRACK SIZE ERROR, ACTUAL SIZE: 8\n"), std::string::npos) << text;
    // The wrong length is printed as it stands and the error line is a comment to textToBytes, so
    // the file comes back with its 9.
    EXPECT_EQ(toBytes(text).bytes, file);
}

TEST(binascTest, MidiStyleUnhandledStatusEndsTrack)
{
    std::string file = std::string("MThd") + str({0, 0, 0, 6, 0, 0, 0, 1, 0, 96}) + "MTrk" +
                       str({0, 0, 0, 8, 0, 0xFE, 0, 0, 0xFF, 0x2F, 0});
    int result = -1;
    std::string errors;
    std::string text = midiText(file, false, &result, &errors);
    // A status that is not handled ends the track, not the conversion: the result is still 1 and
    // the problem shows only on stderr and in the size remark.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(errors, "Error command not yet handled\n");
    EXPECT_EQ(text.find("fe"), std::string::npos);
    EXPECT_NE(text.find("; TRACK SIZE ERROR, ACTUAL SIZE: 3\n"), std::string::npos);
}

TEST(binascTest, FileForms)
{
    std::string dir = brastel::test::makeTempDir("binasc");
    std::string textPath = dir + "/in.txt", binPath = dir + "/out.bin", backPath = dir + "/back.txt";
    ASSERT_TRUE(brastel::test::writeFileBytes(textPath, "4d 54\n+h +d"));
    binasc b;
    // The output comes first and the input second, and each may be a path or a stream.
    EXPECT_EQ(b.textToBytes(binPath, textPath), 1);
    EXPECT_EQ(brastel::test::readFileBytes(binPath), "MThd");
    EXPECT_EQ(b.bytesToText(backPath, binPath), 1);
    EXPECT_EQ(brastel::test::readFileBytes(backPath), "4d 54 68 64 \n");
    std::ostringstream out;
    EXPECT_EQ(b.bytesToText(out, binPath), 1);
    std::istringstream in("01");
    EXPECT_EQ(b.textToBytes(binPath, in), 1);
    // The earlier four bytes are gone: the output file is replaced, not extended.
    EXPECT_EQ(brastel::test::readFileBytes(binPath), str({1}));

    CaptureStderr capture;
    EXPECT_EQ(b.textToBytes(binPath, dir + "/missing.txt"), 0);
    EXPECT_EQ(capture.text(), "Cannot open " + dir + "/missing.txt for reading in binasc.\n");
    EXPECT_EQ(b.bytesToText(dir + "/no/such/dir.txt", binPath), 0);
    // The capture still holds the message from the missing input, so the path is searched for
    // instead of comparing the whole text.
    EXPECT_NE(capture.text().find(dir + "/no/such/dir.txt"), std::string::npos);
}

} // namespace

namespace {

using brastel::test::runCommand;

// Files written by outside tools: their bytes, turned into MIDI-style text and
// back, are the same bytes.
void expectMidiTextRoundTrip(const std::string& path)
{
    // A MIDI header alone takes 14 bytes, so anything shorter cannot hold a track. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    std::string file = brastel::test::readFileBytes(path);
    ASSERT_GT(file.size(), 14u) << path;
    for (bool comments : {false, true}) {
        int result = 0;
        std::string errors;
        std::string text = midiText(file, comments, &result, &errors);
        EXPECT_EQ(result, 1) << path << errors;
        // The sizes written by the outside tool must agree with what the converter counts in each
        // track.
        EXPECT_EQ(text.find("SIZE ERROR"), std::string::npos) << path;
        TextResult back = toBytes(text);
        EXPECT_EQ(back.result, 1) << back.errors;
        EXPECT_TRUE(back.bytes == file) << path << " comments " << comments;
    }
}

TEST(binascOutsideFilesTest, FilesFromMido)
{
    std::string dir = brastel::test::makeTempDir("mido");
    std::string command = brastel::test::systemPython() + " " +
                          brastel::test::sourcePath("tools/fixtures/midi_files.py") + " make " + dir;
    // The script has to succeed first, or there would be no files to read in the directory.
    ASSERT_EQ(runCommand(command), 0) << command;
    expectMidiTextRoundTrip(dir + "/mido-format0.mid");
    expectMidiTextRoundTrip(dir + "/mido-format1.mid");
}

TEST(binascOutsideFilesTest, FilesFromAbc2midi)
{
    // If the tool is not installed the test fails; it is not skipped.
    ASSERT_TRUE(brastel::test::haveTool("abc2midi"));
    std::string dir = brastel::test::makeTempDir("abc");
    // Chords, a triplet, dynamics, a second voice and program and channel directives give the
    // converter more than plain notes to deal with.
    const char* tune =
        "X:1\nT:Round trip\nM:6/8\nL:1/8\nQ:3/8=100\nK:D\n"
        "%%MIDI program 41\n"
        "A>BA d2e|f2d e2c|\"G\"B2G \"A\"A2F|[DFA]3 z3|\n"
        "!p!d^cd !f!_e=ed|(3ABc d4|]\n"
        "V:2\n%%MIDI channel 10\nD,3 F,3|A,6|]\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/tune.abc", tune));
    std::string out;
    // The command runs inside the temporary directory so that the output lands there. Joining
    // stderr to stdout puts the tool's own messages into the failure text.
    int status = runCommand("cd '" + dir + "' && abc2midi tune.abc -o tune.mid 2>&1", &out);
    ASSERT_EQ(status, 0) << out;
    expectMidiTextRoundTrip(dir + "/tune.mid");
}

} // namespace
