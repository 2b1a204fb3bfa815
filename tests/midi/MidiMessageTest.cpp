/*
 * Checks MidiMessage, a value class over a vector of raw MIDI bytes, by building a message through
 * a constructor, setter or maker and then comparing its bytes or the answers of its queries. The
 * setters change the bytes in place and the queries decode those same bytes, so the order of calls
 * inside a test matters: later expectations build on earlier edits. Queries asked of a message of
 * the wrong kind or size answer -1, false or an empty string. The later tests cover the tempo and
 * length encodings, and the pitch spelling hidden in the low two bits of a note-on velocity.
 */
#include "MidiMessage.h"
#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

using miditest::bytes;

namespace {

// Gives the bytes as a plain vector, so one comparison with bytes({...}) checks length and content
// together.
std::vector<uint8_t> of(const MidiMessage& m) { return m.bytes(); }

TEST(MidiMessageTest, EmptyMessageAnswersMinusOne)
{
    MidiMessage m;
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.statusByte(), -1);
    EXPECT_EQ(m.statusNibble(), -1);
    EXPECT_EQ(m.channel(), -1);
    EXPECT_EQ(m.byteAt(0), -1);
    EXPECT_FALSE(m.isPatchChange());
    EXPECT_FALSE(m.isChannelPressure());
    EXPECT_FALSE(m.isPitchBend());
    // The result is the size after trimming, so an empty message gives 0 here and not the -1 of
    // the queries above.
    EXPECT_EQ(m.trimToStatusLength(), 0);
    EXPECT_EQ(m.tempoBpm(), -1.0);
    EXPECT_EQ(m.metaContent(), "");
}

TEST(MidiMessageTest, ConstructorsKeepLowBytes)
{
    // Arguments keep their low eight bits: 0x190 becomes 0x90, 0x13C becomes 0x3C and -1 becomes
    // 0xFF. A -1 is therefore stored as a data byte and does not mean a missing argument.
    EXPECT_EQ(of(MidiMessage(0x190, 0x13C, -1)), bytes({0x90, 0x3C, 0xFF}));
    EXPECT_EQ(of(MidiMessage(std::vector<int>{0x1C0, 5})), bytes({0xC0, 5}));
    MidiMessage m;
    // Where char is signed, '\x90' is a negative number; it must still arrive as the byte 0x90.
    m.assignBytes(std::vector<char>{'\x90', 'A', 'B'});
    EXPECT_EQ(of(m), bytes({0x90, 0x41, 0x42}));
    // Assigning a message to itself must not clear the source before it has been copied.
    m.assignBytes(m);
    EXPECT_EQ(of(m), bytes({0x90, 0x41, 0x42}));
    m.resizeBytes(5);
    EXPECT_EQ(of(m), bytes({0x90, 0x41, 0x42, 0, 0}));
}

TEST(MidiMessageTest, StatusAndChannelSetters)
{
    MidiMessage m;
    m.setStatusByte(0x90);
    EXPECT_EQ(of(m), bytes({0x90}));
    // The low nibble of the argument counts: 0x13 gives channel 3, and the note-on nibble 9 stays,
    // which makes 0x93.
    m.setChannel(0x13);
    EXPECT_EQ(m.statusByte(), 0x93);
    m.setStatusNibble(0xB);
    EXPECT_EQ(m.statusByte(), 0xB3);
    // The setter accepts a bare nibble or a whole status byte. 0xB above became the high nibble B,
    // while 0xC7 gives its own high nibble C and its 7 is ignored, so channel 3 survives.
    m.setStatusNibble(0xC7);
    EXPECT_EQ(m.statusByte(), 0xC3);
    // Writing past the end grows the message: index 3 in a one-byte message makes four bytes, with
    // zeros in the gap.
    m.setByteAt(3, 9);
    EXPECT_EQ(of(m), bytes({0xC3, 0, 0, 9}));
    // The data bytes replace everything after the status, so the four-byte message shrinks to
    // three.
    m.setDataBytes(1, 2);
    EXPECT_EQ(of(m), bytes({0xC3, 1, 2}));
    MidiMessage empty;
    // With no status to keep, a 0 is put in its place so that the data still starts at index 1.
    empty.setDataBytes(7);
    EXPECT_EQ(of(empty), bytes({0, 7}));
    m.setStatus(0xE0, 1, 2);
    EXPECT_EQ(of(m), bytes({0xE0, 1, 2}));
}

TEST(MidiMessageTest, TrimToStatusLength)
{
    struct Case { std::vector<uint8_t> in; std::vector<uint8_t> out; int result; };
    // Status C0 and D5 carry one data byte and 91 carries two, so longer messages are cut to 2 or
    // 3 bytes. A message that is already too short is not padded, and one that starts with FF or
    // with a data byte such as 0x40 keeps its length.
    const Case cases[] = {
        {bytes({0xC0, 5, 7}), bytes({0xC0, 5}), 2},
        {bytes({0x90, 0x3C}), bytes({0x90, 0x3C}), 2},
        {bytes({0xFF, 0x2F, 0}), bytes({0xFF, 0x2F, 0}), 3},
        {bytes({0x91, 1, 2, 3, 4}), bytes({0x91, 1, 2}), 3},
        {bytes({0xD5, 1, 2}), bytes({0xD5, 1}), 2},
        {bytes({0x40, 1, 2, 3}), bytes({0x40, 1, 2, 3}), 4},
    };
    for (const Case& c : cases) {
        MidiMessage m(c.in);
        EXPECT_EQ(m.trimToStatusLength(), c.result);
        EXPECT_EQ(of(m), c.out);
    }
}

TEST(MidiMessageTest, ChannelMessageTestsNeedExactSize)
{
    // A note-on with velocity 0 counts as a note-off, so zero is still a note but not a note-on.
    // The two-byte shortNote fails the size check and has no key number.
    MidiMessage on(0x90, 60, 100), zero(0x90, 60, 0), off(0x80, 60, 64), shortNote(0x90, 60);
    EXPECT_TRUE(on.isNoteOn());
    EXPECT_FALSE(on.isNoteOff());
    EXPECT_FALSE(zero.isNoteOn());
    EXPECT_TRUE(zero.isNoteOff());
    EXPECT_TRUE(zero.isNote());
    EXPECT_TRUE(off.isNoteOff());
    EXPECT_TRUE(on.isNote());
    EXPECT_FALSE(shortNote.isNote());
    EXPECT_EQ(shortNote.keyNumber(), -1);
    EXPECT_EQ(on.keyNumber(), 60);
    EXPECT_EQ(on.velocity(), 100);
    EXPECT_EQ(MidiMessage(0xA0, 61, 3).keyNumber(), 61);
    // Aftertouch shares the key position with notes, but its third byte is pressure, so velocity
    // answers -1.
    EXPECT_EQ(MidiMessage(0xA0, 61, 3).velocity(), -1);
    EXPECT_TRUE(MidiMessage(0xA0, 61, 3).isAfterTouch());
    EXPECT_TRUE(MidiMessage(0xC1, 3).isPatchChange());
    EXPECT_FALSE(MidiMessage(0xC1, 3, 4).isPatchChange());
    EXPECT_TRUE(MidiMessage(0xD1, 3).isChannelPressure());
    EXPECT_TRUE(MidiMessage(0xE1, 3, 4).isPitchBend());
    // The controller queries mask to seven bits: 0x87 & 0x7F is 7 and 0xFF & 0x7F is 127. The
    // stored bytes keep their high bits, as cc[1] shows below.
    MidiMessage cc(0xB2, 0x87, 0xFF);
    EXPECT_TRUE(cc.isController());
    EXPECT_EQ(cc.controllerNumber(), 7);
    EXPECT_EQ(cc.controllerValue(), 127);
    EXPECT_EQ(on.controllerNumber(), -1);
    // A controller has no key, so the setter leaves byte 1 alone.
    cc.setKeyNumber(5);
    EXPECT_EQ(cc[1], 0x87);
    on.setKeyNumber(62);
    on.setVelocity(1);
    EXPECT_EQ(of(on), bytes({0x90, 62, 1}));
}

TEST(MidiMessageTest, MetaTests)
{
    MidiMessage eot(0xFF, 0x2F, 0);
    EXPECT_TRUE(eot.isMeta());
    EXPECT_TRUE(eot.isEndOfTrack());
    EXPECT_EQ(eot.metaType(), 0x2F);
    // A meta message needs its length byte too; FF and a type alone are not enough.
    EXPECT_FALSE(MidiMessage(0xFF, 0x2F).isMeta());
    const int types[6] = {1, 2, 3, 4, 5, 6};
    for (int t : types) {
        MidiMessage m(0xFF, t, 0);
        EXPECT_EQ(m.isText(), t == 1);
        EXPECT_EQ(m.isNotice(), t == 2);
        EXPECT_EQ(m.isTrackName(), t == 3);
        EXPECT_EQ(m.isInstrumentName(), t == 4);
        EXPECT_EQ(m.isLyric(), t == 5);
        EXPECT_EQ(m.isMarker(), t == 6);
    }
    EXPECT_TRUE(MidiMessage(bytes({0xFF, 0x58, 4, 4, 2, 24, 8})).isTimeSignature());
    // A time signature must be exactly 7 bytes, three of head and four of data; this one is a byte
    // short even though its length byte says 4.
    EXPECT_FALSE(MidiMessage(bytes({0xFF, 0x58, 4, 4, 2, 24})).isTimeSignature());
    EXPECT_TRUE(MidiMessage(bytes({0xFF, 0x59, 2, 0, 0})).isKeySignature());
}

TEST(MidiMessageTest, Tempo)
{
    MidiMessage m;
    // 60000000 / 120 is 500000 microseconds per quarter, which is 07 A1 20 in three big-endian
    // bytes.
    m.setTempoBpm(120);
    EXPECT_EQ(of(m), bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    EXPECT_TRUE(m.isTempo());
    EXPECT_EQ(m.tempoMicroseconds(), 500000);
    EXPECT_DOUBLE_EQ(m.tempoBpm(), 120.0);
    EXPECT_DOUBLE_EQ(m.tempoSecondsPerQuarter(), 0.5);
    // 480 ticks per quarter at half a second per quarter is 960 ticks per second.
    EXPECT_DOUBLE_EQ(m.ticksPerSecond(480), 960.0);
    EXPECT_DOUBLE_EQ(m.secondsPerTick(480), 0.5 / 480);
    // 60000000 / 90 is 666666.67 and is rounded to 666667, or 0A 2C 2B; truncation would end in
    // 2A.
    m.setTempoBpm(90);
    EXPECT_EQ(of(m), bytes({0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B}));
    // The tempo queries need exactly six bytes, so a message one byte shorter or longer answers
    // -1.
    MidiMessage five(bytes({0xFF, 0x51, 0x03, 0x07, 0xA1}));
    MidiMessage seven(bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0}));
    EXPECT_EQ(five.tempoBpm(), -1.0);
    EXPECT_EQ(seven.tempoBpm(), -1.0);
    EXPECT_EQ(seven.tempoMicroseconds(), -1);
    // A non-positive tempo cannot overflow the microseconds field.
    m.setTempoBpm(0.0);
    // 0xFFFFFF is the largest value three bytes can hold and so the slowest tempo that can be
    // stored.
    EXPECT_EQ(m.tempoMicroseconds(), 0xFFFFFF);
}

TEST(MidiMessageTest, VariableLengthLengthOfMetaText)
{
    MidiMessage m;
    m.makeText(std::string(200, 'x'));
    // The size is FF and the type, two length bytes and the text. 200 is 1 * 128 + 72, which gives
    // 0x81 (1 with the continuation bit) and 0x48.
    ASSERT_EQ(m.size(), 2 + 2 + 200);
    EXPECT_EQ(m[0], 0xFF);
    EXPECT_EQ(m[1], 0x01);
    EXPECT_EQ(m[2], 0x81);
    EXPECT_EQ(m[3], 0x48);
    EXPECT_EQ(m.metaContent(), std::string(200, 'x'));

    struct Case { uint32_t value; std::vector<uint8_t> out; };
    // Seven bits go into a byte, highest group first, with the high bit set on each byte but the
    // last. The cases sit on both sides of a change in length: 127 takes one byte and 128 two,
    // while 2^28 needs a fifth byte. The largest 32-bit value leaves four bits for the first
    // group, hence 8F.
    const Case cases[] = {
        {0, bytes({0x00})}, {127, bytes({0x7F})}, {128, bytes({0x81, 0x00})},
        {200, bytes({0x81, 0x48})}, {16384, bytes({0x81, 0x80, 0x00})},
        {(1u << 28) - 1, bytes({0xFF, 0xFF, 0xFF, 0x7F})},
        {1u << 28, bytes({0x81, 0x80, 0x80, 0x80, 0x00})},
        {0xFFFFFFFFu, bytes({0x8F, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        MidiMessage::appendVariableLength(out, c.value);
        EXPECT_EQ(out, c.out) << c.value;
    }
}

TEST(MidiMessageTest, MetaContentStaysInsideTheMessage)
{
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x03, 'A', 'B', 'C'})).metaContent(), "ABC");
    // A length whose last byte still has the continuation bit never ends, so there is no text to
    // return.
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81})).metaContent(), "");
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81, 0x80, 0x80})).metaContent(), "");
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81, 0x00, 'Q'})).metaContent(), "Q");
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81, 0x80, 0x00, 'R'})).metaContent(), "R");
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81, 0x80, 0x80, 0x00, 'S'})).metaContent(), "S");
    // The length may take up to five bytes here; the text starts after the first byte without the
    // high bit.
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00, 'T'})).metaContent(), "T");
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x80})).metaContent(), "");
    // The length value does not bound the text.
    EXPECT_EQ(MidiMessage(bytes({0xFF, 0x01, 0x01, 'A', 'B'})).metaContent(), "AB");
    EXPECT_EQ(MidiMessage(0x90, 1, 2).metaContent(), "");
}

TEST(MidiMessageTest, SetMetaContentOnlyOnMetaMessages)
{
    MidiMessage notMeta(0x90, 60, 100);
    notMeta.setMetaContent("abc");
    EXPECT_EQ(of(notMeta), bytes({0x90, 60, 100}));
    // FF alone has no type byte, so there is nowhere to put a length and text, and the message
    // stays as it was.
    MidiMessage oneByte(0xFF);
    oneByte.setMetaContent("abc");
    EXPECT_EQ(of(oneByte), bytes({0xFF}));
    MidiMessage meta(bytes({0xFF, 0x05, 0x01, 'z'}));
    // The type 05 is kept, while the old length and text are replaced and the length is worked out
    // anew.
    meta.setMetaContent("ab");
    EXPECT_EQ(of(meta), bytes({0xFF, 0x05, 0x02, 'a', 'b'}));
}

TEST(MidiMessageTest, MetaMakers)
{
    MidiMessage m;
    using Maker = void (MidiMessage::*)(const std::string&);
    // The order follows the meta types 1 to 7, because the loop expects type i + 1 from entry i.
    const Maker makers[7] = {&MidiMessage::makeText, &MidiMessage::makeNotice,
                             &MidiMessage::makeTrackName, &MidiMessage::makeInstrumentName,
                             &MidiMessage::makeLyric, &MidiMessage::makeMarker,
                             &MidiMessage::makeCuePoint};
    for (int i = 0; i < 7; ++i) {
        (m.*makers[i])("hi");
        EXPECT_EQ(of(m), bytes({0xFF, i + 1, 2, 'h', 'i'}));
    }
    m.makeMeta(0x7F, "");
    EXPECT_EQ(of(m), bytes({0xFF, 0x7F, 0}));
    // The denominator is stored as a power of two: 8 becomes 3, since 2^3 is 8. The last two
    // arguments default to 24 and 8, as the 4/4 call below shows.
    m.makeTimeSignature(6, 8, 24, 8);
    EXPECT_EQ(of(m), bytes({0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
    m.makeTimeSignature(4, 4);
    EXPECT_EQ(of(m), bytes({0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}));
    m.makeTimeSignature(3, 1);
    EXPECT_EQ(m[4], 0);
    // Denominator 0 has no logarithm; it gives exponent 0, the same as denominator 1.
    m.makeTimeSignature(3, 0);
    EXPECT_EQ(m[4], 0);
    m.makeTimeSignature(3, 32);
    EXPECT_EQ(m[4], 5);
}

TEST(MidiMessageTest, ChannelMakersMask)
{
    MidiMessage m;
    // Arguments are masked rather than rejected: 17 & 0x0F is channel 1, 200 & 0x7F is 0x48 and
    // 130 & 0x7F is 2.
    m.makeNoteOn(17, 200, 130);
    EXPECT_EQ(of(m), bytes({0x91, 0x48, 0x02}));
    m.makeNoteOff(2, 60, 64);
    EXPECT_EQ(of(m), bytes({0x82, 60, 64}));
    // Without a velocity the note-off is written as a note-on with velocity 0, status 92 instead
    // of 82.
    m.makeNoteOff(2, 60);
    EXPECT_EQ(of(m), bytes({0x92, 60, 0}));
    m.makePatchChange(3, 129);
    EXPECT_EQ(of(m), bytes({0xC3, 1}));
    m.makeController(4, 7, 100);
    EXPECT_EQ(of(m), bytes({0xB4, 7, 100}));
    m.makeSustainPedal(1, 90);
    EXPECT_EQ(of(m), bytes({0xB1, 64, 90}));
    m.makeSustainPedalDown(1);
    EXPECT_EQ(of(m), bytes({0xB1, 64, 127}));
    m.makeSustainPedalUp(1);
    EXPECT_EQ(of(m), bytes({0xB1, 64, 0}));
    // The message is a controller here, so there is no note to turn off and neither its channel
    // nor its data survives: the result is channel 0, key 0. The note on channel 5 below keeps
    // both.
    m.toNoteOff();
    EXPECT_EQ(of(m), bytes({0x90, 0, 0}));
    m.makeNoteOn(5, 61, 99);
    m.toNoteOff();
    EXPECT_EQ(of(m), bytes({0x95, 61, 0}));
}

// Key of a diatonic pitch number (octave * 7 + letter) with an accidental.
int keyOf(int diatonic, int accidental)
{
    static const int classes[7] = {0, 2, 4, 5, 7, 9, 11};
    // Diatonic 35 is octave 5, letter 0: 35 / 7 * 12 + 0 gives key 60. The accidental is added
    // last and may carry the key into the next octave.
    return diatonic / 7 * 12 + classes[diatonic % 7] + accidental;
}

TEST(MidiMessageTest, PitchNameHintsRoundTrip)
{
    MidiMessage m;
    m.makeNoteOn(0, 60, 100);
    int diatonic = -9, accidental = -9;
    m.pitchNameHint(diatonic, accidental);
    EXPECT_EQ(diatonic, 35); // key 60 with code 0: C, octave 5
    EXPECT_EQ(accidental, 0);

    for (int octave = 0; octave <= 10; ++octave) {
        for (int letter = 0; letter < 7; ++letter) {
            // Seven letters with five accidentals make 35 spellings; letter 3 with a triple sharp
            // makes 36, which is three for each of the twelve pitch classes. Without it the class
            // of key 8 would have just two. Three choices fit in two velocity bits.
            for (int acc = -2; acc <= (letter == 3 ? 3 : 2); ++acc) {
                int diat = octave * 7 + letter;
                int key = keyOf(diat, acc);
                // makeNoteOn would mask such a key to seven bits and the hint would then be tested
                // against another note.
                if (key < 0 || key > 127)
                    continue;
                m.makeNoteOn(0, key, 101);
                m.setPitchNameHint(diat, acc);
                int d = -1, a = -9;
                m.pitchNameHint(d, a);
                // The octave must follow the spelling, not the key: C flat with diatonic 35 sounds
                // as key 59 yet has to come back as 35, not 28.
                EXPECT_EQ(d, diat) << "key " << key << " letter " << letter << " acc " << acc;
                EXPECT_EQ(a, acc) << "key " << key << " letter " << letter << " acc " << acc;
                // 101 is 0x65; the hint may change the low two bits, but the upper six must still
                // read 100.
                EXPECT_EQ(m[2] & 0xFC, 100);
            }
        }
    }
}

TEST(MidiMessageTest, PitchNameHintLeavesOtherMessagesAlone)
{
    MidiMessage m;
    m.makeNoteOn(0, 60, 2);
    m.setPitchNameHint(35, 0);
    EXPECT_TRUE(m.isNoteOn());
    // Velocity 2 has no bits above the two that hold the hint, so 4 is set as well. The result is
    // 6: code 2 for C natural, over a velocity that stays above zero.
    EXPECT_EQ(m[2], 4 | 2);
    MidiMessage off(0x90, 60, 0);
    // With velocity 0 the message is a note-off; a hint written into it would turn it back into a
    // note-on.
    off.setPitchNameHint(35, 1);
    EXPECT_EQ(off[2], 0);
    // Reading a hint from such a message must leave both outputs as the caller set them.
    int d = 77, a = 77;
    off.pitchNameHint(d, a);
    EXPECT_EQ(d, 77);
    EXPECT_EQ(a, 77);
    m.makeNoteOn(0, 60, 100);
    m.setPitchNameHint(-3, 0); // negative letter: code 0
    EXPECT_EQ(m[2], 100);
}

} // namespace
