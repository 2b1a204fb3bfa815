/*
 * Recognizes the edit messages of particular synthesizers by their length and fixed bytes, and
 * rewrites each accepted one as a short run of NRPN controller events. createSysExConverter builds
 * the converters in turn until one carries the wanted name, and hands that object to the caller.
 * Its convert checks the layout, picks the bytes that hold number and value, and passes them to
 * buildNRPNmessagesFromSysEx, which does the appending. The SH-201, JP-8080 and Juno 106
 * converters remember earlier messages, so one instance has to see a device's messages in the
 * order they were sent.
 */
#include "SysExConverter.h"

#include "DiagnosticsLog.h"
#include "MidiEventList.h"

#include <cstdio>

SysExConverter::SysExConverter(const char* name) : deviceName(name), secondText("", SimpleString::zeroed) {}

SysExConverter::~SysExConverter() = default;

// With n = 300 and v = 200 the events are CC 99 = 2, CC 98 = 44, CC 6 = 1 and CC 38 = 72. The
// number goes first because a receiver applies data entry to the parameter selected last.
int buildNRPNmessagesFromSysEx(int n, int v, int channel, MidiEventList& list, bool withLsb)
{
    logMessage("buildNRPNmessagesFromSysEx sxID=%d  val=%d  ch=%d", n, v, channel);
    // After the shift, 98 goes out as CC 99 = 94 and CC 98 = 66, since 12098 = 94 * 128 + 66.
    if (n == 98 || n == 99) {
        // A number whose low byte reads as an NRPN select would confuse receivers.
        n += 12000;
        logMessage("buildNRPNmessagesFromSysEx forcing ID MSB from 98,99");
    }
    const int controllers[4] = {99, 98, 6, 38};
    const int values[4] = {n / 128, n % 128, v / 128, v % 128};
    int events = withLsb ? 4 : 3;
    for (int e = 0; e < events; ++e) {
        // The count is read again for each event because setCount below moves it on. At a count of
        // 199 the index stays 199, so the list needs at least 200 slots.
        int index = list.count();
        VstMidiEvent* event = list.slot(index);
        event->type = kVstMidiEventType;
        event->byteSize = 32;
        event->deltaFrames = 0;
        event->flags = 0;
        event->noteLength = 0;
        event->noteOffset = 0;
        // The mask lets converters pass a raw message byte as the channel: 0x13 becomes channel 3
        // and gives status 0xB3.
        event->midiData[0] = static_cast<char>(0xB0 | (channel & 0x0F));
        event->midiData[1] = static_cast<char>(controllers[e]);
        // A number or value of 16384 or more has a quotient above 127; the mask keeps the data
        // byte legal, so 128 is sent as 0.
        event->midiData[2] = static_cast<char>(values[e] & 0x7F);
        event->midiData[3] = 0;
        event->detune = 0;
        event->noteOffVelocity = 0;
        event->reserved1 = 0;
        event->reserved2 = 0;
        logMessage("    SysEx: NRPN %d/%d v1=%d v2=%d eventNum=%d", n, v, controllers[e], values[e], index);
        // The last slot takes every event beyond the list's room and is not handed on.
        if (index <= 198)
            list.setCount(index + 1);
    }
    return list.count();
}

namespace {

// high and low are positions in the message, not values: bytes 2 and 5 at those positions give 2 *
// 128 + 5 = 261.
inline int pair14(const std::uint8_t* b, int high, int low) { return b[high] * 128 + b[low]; }

class VirusConverter final : public SysExConverter {
public:
    VirusConverter() : SysExConverter("Virus TI Synth") {}
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        // The length is tested first, so the byte reads after it stay inside the message. Keep
        // that order in every convert.
        if (count != 11 || b[1] != 0x00 || b[2] != 0x20 || b[3] != 0x33)
            return;
        buildNRPNmessagesFromSysEx(pair14(b, 6, 8), b[9], channel, list, true);
    }
};

class Jd800Converter final : public SysExConverter {
public:
    Jd800Converter() : SysExConverter("JD-800") {}
    int deviceFlag() const override { return 0; }
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        logMessage("JD800 conversion: numBytes=%d", count);
        if ((count != 11 && count != 12) || b[1] != 0x41)
            return;
        // These two addresses carry their value one byte later than the rest, in bytes 9 and 10
        // instead of 8 and 9. The number still comes from bytes 6 and 7, so address 0, 0x6F gives
        // 111.
        bool wideValue = (b[6] == 0 && b[7] == 0x6F) || (b[6] == 1 && b[7] == 0x37);
        int value = wideValue ? pair14(b, 9, 10) : pair14(b, 8, 9);
        buildNRPNmessagesFromSysEx(pair14(b, 6, 7), value, channel, list, true);
    }
};

class Pg1000Converter final : public SysExConverter {
public:
    Pg1000Converter() : SysExConverter("PG-1000") {}
    int deviceFlag() const override { return 0; }
    void convert(int count, const std::uint8_t* b, int, MidiEventList& list) override
    {
        if (count != 11 || b[1] != 0x41)
            return;
        static const std::uint8_t bipolar[8][2] = {{0, 0x10}, {0, 0x25}, {0, 0x50}, {0, 0x65},
                                                   {1, 0x50}, {1, 0x65}, {2, 0x10}, {2, 0x25}};
        // Bytes 6 and 7 are both the number and the key looked up in the table; the channel is
        // taken from byte 2 of the message, not from the caller.
        int number = pair14(b, 6, 7);
        int value = pair14(b, 8, 9);
        for (const auto& address : bipolar) {
            // At address 0, 0x10 the plain number is 16. A value of 8191 is sent unchanged under
            // 16 + 543 = 559, while 8292 is sent as 100 under 16. Both halves therefore count
            // upwards from 0 on separate numbers.
            if (b[6] == address[0] && b[7] == address[1]) {
                // The negative half of a centred control gets numbers of its own.
                if (value < 8192)
                    number += 543;
                else
                    value -= 8192;
                break;
            }
        }
        buildNRPNmessagesFromSysEx(number, value, b[2], list, true);
    }
};

class Sh201Converter final : public SysExConverter {
public:
    Sh201Converter() : SysExConverter("SH-201") {}
    int deviceFlag() const override { return 0; }
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        if (count != 14 || b[1] != 0x41)
            return;
        // This has to run before the tests below, because a message with 7 in byte 10 may return
        // early and its range setting would be lost.
        if (b[9] == 1 && b[10] == 7)
            wide_ = b[11] == 1 ? 1 : 0;
        // The first message with 8 in byte 10 is held back to see what follows. A second one in a
        // row finds pending_ set, falls through to the end and is sent.
        if (b[10] == 8 && !pending_) {
            stored_ = b[11];
            pending_ = 1;
            return;
        }
        // A 7 straight after a held 8 completes the pair, which is logged and yields no event.
        // With stored_ = 64 the logged step count is 24 when wide_ is 1 and 12 when it is 0.
        if (b[10] == 7 && pending_) {
            pending_ = 0;
            float mu = stored_ / 127.0f;
            int steps = static_cast<int>(mu * (wide_ ? 48 : 24));
            logMessage("SH201 Osc2P 8v=%d 07v=%d mu=%f numS=%d ccv2=%d wide=%d", stored_, b[11],
                       static_cast<double>(mu), steps, b[12], wide_);
            return;
        }
        // Reaching this point with a held 8 means its partner did not come; the held value is
        // dropped and the current message is sent on its own.
        pending_ = 0;
        buildNRPNmessagesFromSysEx(pair14(b, 9, 10), pair14(b, 11, 12), channel, list, true);
    }

private:
    // 1 from a held message until the next accepted one, whatever that is.
    int pending_ = 0;
    int stored_ = 64;
    int wide_ = 1;
};

class Sh01Converter final : public SysExConverter {
public:
    Sh01Converter() : SysExConverter("SH-01") {}
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        logMessage("SH-01 conversion: numBytes=%d", count);
        if (count < 14 || b[1] != 0x41)
            return;
        int number;
        int value = 0;
        // The length alone selects the layout. Lengths 18, 30 and 34 leave the value at 0, so they
        // report that something was touched, not its setting. Length 34 maps byte 11 to numbers
        // from 987 up.
        switch (count) {
        case 14:
            if (b[9] == 0 && (b[10] == 26 || b[10] == 28 || b[10] == 30)) {
                logMessage("SH01 skipping toneSel message");
                return;
            }
            number = pair14(b, 9, 10);
            value = pair14(b, 11, 12);
            break;
        case 17:
            number = pair14(b, 9, 10);
            value = pair14(b, 13, 14);
            break;
        case 18:
            number = pair14(b, 8, 9);
            break;
        case 30:
            number = pair14(b, 9, 11);
            break;
        case 34:
            number = b[11] + 987;
            break;
        default:
            return;
        }
        buildNRPNmessagesFromSysEx(number, value, channel, list, true);
    }
};

class Jp8080Converter final : public SysExConverter {
public:
    Jp8080Converter() : SysExConverter("JP-8080") {}
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        if ((count != 13 && count != 14) || b[1] != 0x41)
            return;
        // The longer layout takes its number from byte 9 alone. It also ends any 0x48, 0x47
        // sequence being tracked.
        if (count == 14) {
            afterPair_ = 0;
            buildNRPNmessagesFromSysEx(b[9], pair14(b, 11, 12), channel, list, true);
            return;
        }
        if (b[8] == 0x41 && b[9] == 0x71) {
            afterPair_ = 0;
            return;
        }
        // A 0x40, 0x47 message is swallowed once when it directly follows 0x40, 0x48. For the
        // sequence 48, 47, 47 the first and third messages are sent and the second is not.
        if (b[8] == 0x40 && b[9] == 0x47 && afterPair_) {
            afterPair_ = 0;
            return;
        }
        afterPair_ = (b[8] == 0x40 && b[9] == 0x48) ? 1 : 0;
        buildNRPNmessagesFromSysEx(pair14(b, 8, 9), pair14(b, 10, 11), channel, list, true);
    }

private:
    // 1 when the last accepted message was 0x40, 0x48. Messages rejected by the length or maker
    // test leave it as it is.
    int afterPair_ = 0;
};

class JdXiConverter final : public SysExConverter {
public:
    JdXiConverter() : SysExConverter("JD-Xi") {}
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        logMessage("JD-Xi conversion: numBytes=%d", count);
        if (count < 15 || b[1] != 0x41)
            return;
        // Multiplying by 128 puts the value into CC 6, so CC 38 can be left out: 100 becomes
        // 12800, sent as CC 6 = 100. For lengths 35 to 75 the length is mixed into the value, so
        // byte 12 = 100 in a 40-byte message gives 140 % 128 = 12. Other lengths are dropped.
        if (count == 15)
            buildNRPNmessagesFromSysEx(pair14(b, 10, 11), b[12] * 128, channel, list, false);
        else if (count >= 35 && count <= 75)
            buildNRPNmessagesFromSysEx(b[10] + 456, ((b[12] + count) % 128) * 128, channel, list, false);
    }
};

class JdXaConverter final : public SysExConverter {
public:
    JdXaConverter() : SysExConverter("JD-XA") {}
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        logMessage("JD-XA conversion: numBytes=%d", count);
        if (count != 15 || b[1] != 0x41 || (b[10] == 0x20 && b[11] == 1))
            return;
        int number = pair14(b, 10, 11);
        // Numbers 10 to 33 move to 5427 to 5450, and 46 moves to 5463. Since they are below 128,
        // this concerns messages whose byte 10 is 0.
        if ((number >= 10 && number <= 33) || number == 46) {
            number += 5417;
            logMessage(" to %d", number);
        }
        buildNRPNmessagesFromSysEx(number, b[12] * 128, channel, list, false);
    }
};

class RadiasConverter final : public SysExConverter {
public:
    RadiasConverter() : SysExConverter("Radias") {}
    void convert(int count, const std::uint8_t* b, int channel, MidiEventList& list) override
    {
        logMessage("Radias conversion: numBytes=%d", count);
        if (count != 12 || b[1] != 0x42)
            return;
        // The offset puts byte 7 values 0 to 127 on numbers 5678 to 5805. A value below 128 leaves
        // CC 6 at 0 and travels in CC 38.
        buildNRPNmessagesFromSysEx(b[7] + 5678, b[9], channel, list, true);
    }
};

class Mks80Converter final : public SysExConverter {
public:
    Mks80Converter() : SysExConverter("MKS-80") {}
    void convert(int count, const std::uint8_t* b, int, MidiEventList& list) override
    {
        logMessage("MKS-80 conversion: numBytes=%d", count);
        if (count != 10 || b[1] != 0x41)
            return;
        // Byte 6 takes no part in the number, and the channel comes from byte 3 of the message.
        buildNRPNmessagesFromSysEx(pair14(b, 5, 7), b[8], b[3], list, true);
    }
};

class Juno106Converter final : public SysExConverter {
public:
    Juno106Converter() : SysExConverter("Juno 106")
    {
        // -1 stands for a state not seen yet. Real states are masked bits and so not negative,
        // which means the first one always counts as a change.
        for (int& state : switches_)
            state = -1;
    }
    int deviceFlag() const override { return 0; }
    void convert(int count, const std::uint8_t* b, int, MidiEventList& list) override
    {
        logMessage("Juno106 conversion: numBytes=%d", count);
        if (count < 7 || b[1] != 0x41)
            return;
        int channel = b[3];
        if (count == 7) {
            control(b[4], b[5], channel, false, list);
        } else if (count == 24 && b[2] == 0x30) {
            logMessage("Juno106 patch msg ");
            // A patch message lists controls 0 to 17 in order from byte 5, so the two packed
            // switch bytes, 16 and 17, sit in bytes 21 and 22.
            for (int c = 0; c <= 17; ++c)
                control(c, b[5 + c], channel, true, list);
        }
    }

private:
    // Controls 0 to 15 are sent as they are, on every message. 16 and 17 pack several switches
    // into one byte, so they are split and each part goes through update, which sends just the
    // parts that changed.
    void control(int number, int value, int channel, bool fromPatch, MidiEventList& list)
    {
        logMessage("Juno106  single Control: %02x / %02x", number, value);
        if (number <= 15) {
            buildNRPNmessagesFromSysEx(number, value, channel, list, true);
        } else if (number == 16) {
            // A single switch keeps its bit's weight, so the second one is sent as 0 or 16, not 0
            // or 1. The last entry spreads three bits to 1, 4 and 16: a value of 5 gives 1 + 16 =
            // 17.
            const int states[5] = {value & 8, value & 16, value & 32, value & 64,
                                   (value & 1) + (value & 2) * 2 + (value & 4) * 4};
            for (int i = 0; i < 5; ++i)
                update(i, 1000 + i, states[i], channel, fromPatch, 1, list);
        } else if (number == 17) {
            const int states[4] = {value & 1, value & 2, value & 4, (value & 8) + (value & 16) * 2};
            for (int i = 0; i < 4; ++i)
                update(5 + i, 2000 + i, states[i], channel, fromPatch, 2, list);
        }
    }

    // The new state is stored even when nothing is sent. A first lone message for control 16 thus
    // records five states silently; if the next differs in bit 8, NRPN 1000 alone goes out. A
    // patch message sends from the first state on.
    void update(int index, int nrpn, int state, int channel, bool fromPatch, int byte, MidiEventList& list)
    {
        int old = switches_[index];
        if (old == state)
            return;
        switches_[index] = state;
        logMessage(byte == 1 ? "Juno Switch 1 val change  %d %d  " : "Juno Switch 2 val change  %d %d  ",
                   nrpn, state);
        // A single switch message only tells what changed once a first state is known.
        if (fromPatch || old != -1)
            buildNRPNmessagesFromSysEx(nrpn, state, channel, list, true);
    }

    // Entries 0 to 4 belong to control 16 and entries 5 to 8 to control 17.
    int switches_[9];
};

SysExConverter* makeConverter(int i)
{
    switch (i) {
    case 0: return new VirusConverter();
    case 1: return new Jd800Converter();
    case 2: return new Juno106Converter();
    case 3: return new Pg1000Converter();
    case 4: return new Sh201Converter();
    case 5: return new Sh01Converter();
    case 6: return new Jp8080Converter();
    case 7: return new JdXiConverter();
    case 8: return new JdXaConverter();
    case 9: return new RadiasConverter();
    default: return new Mks80Converter();
    }
}

} // namespace

// Each candidate is built to read its name and deleted when it does not match, so the caller owns
// just the one returned. A null deviceName matches nothing and gives null after all eleven tries.
SysExConverter* createSysExConverter(const char* secondText, const char* deviceName)
{
    logMessage("MD:constr dev=%s", deviceName ? deviceName : "(null)");
    // The bound goes with the cases of makeConverter. A new device needs its own case and a higher
    // bound, because an index without a case yields another MKS-80 converter.
    for (int i = 0; i <= 10; ++i) {
        SysExConverter* converter = makeConverter(i);
        logMessage("    MD:constr test=%s", converter->deviceName.text());
        if (deviceName && converter->deviceName.compareNoCase(deviceName) == 0) {
            logMessage("           MD:constr  found match %d", i);
            converter->secondText.assign(secondText);
            logMessage("               MD:constr DONE: success");
            return converter;
        }
        logMessage("           MD:constr failed match %d", i);
        delete converter;
    }
    logMessage("             MD:constr failed  ALL");
    return nullptr;
}
