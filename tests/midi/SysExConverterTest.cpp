/*
 * Feeds SysEx messages to converters created by device name and checks the controller events they
 * append to a MidiEventList. The events are compared as text of the form channel:controller=value,
 * four of them for a full NRPN. Some converters remember earlier messages, so the order of the
 * calls in those tests is part of what is checked. The NRPN builder and its behaviour on a full
 * list are tested directly as well.
 */
#include "EventListText.h"
#include "MidiEventList.h"
#include "SysExConverter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using sysextest::eventsText;
using sysextest::hexBytes;

namespace {

// A new list for each call means the text shows just this message's events, while the converter
// keeps its state between calls. An empty list reads as "-".
std::string convertOne(SysExConverter& converter, const std::vector<int>& bytes, int channel = 2)
{
    std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    MidiEventList list;
    converter.convert(static_cast<int>(message.size()), message.data(), channel, list);
    return eventsText(&list);
}

} // namespace

TEST(SysExConverter, DevicesByNameIgnoringCase)
{
    std::unique_ptr<SysExConverter> juno(createSysExConverter("41", "juno 106"));
    // The name matches without regard to case, but the converter carries the device's own
    // spelling.
    ASSERT_NE(juno, nullptr);
    EXPECT_STREQ(juno->deviceName.text(), "Juno 106");
    EXPECT_STREQ(juno->secondText.text(), "41");
    EXPECT_EQ(juno->deviceFlag(), 0);
    std::unique_ptr<SysExConverter> xa(createSysExConverter("41", "JD-XA"));
    ASSERT_NE(xa, nullptr);
    EXPECT_EQ(xa->deviceFlag(), 1);
    EXPECT_EQ(createSysExConverter("41", "JD-990"), nullptr);
    EXPECT_EQ(createSysExConverter("41", nullptr), nullptr);
}

TEST(SysExConverter, MessagesOfEveryDeviceBuiltFromTheirLayouts)
{
    int checked = 0;
    for (const auto& fields : sysextest::scriptLines("sysex_device_messages.py")) {
        const std::string& device = fields[0];
        const std::string& hex = fields[1];
        const std::string& expected = fields[2];
        // A new converter for each line keeps one message's state from reaching the next.
        std::unique_ptr<SysExConverter> converter(createSysExConverter("", device.c_str()));
        ASSERT_NE(converter, nullptr) << device;
        std::vector<std::uint8_t> message = hexBytes(hex);
        MidiEventList list;
        converter->convert(static_cast<int>(message.size()), message.data(), 2, list);
        EXPECT_EQ(eventsText(&list), expected) << device << ": " << hex;
        ++checked;
    }
    // Without this check the test would pass if the script printed no lines at all.
    EXPECT_GT(checked, 40);
}

TEST(SysExConverter, NrpnNumbersThatLookLikeSelectsAreMoved)
{
    MidiEventList list;
    EXPECT_EQ(buildNRPNmessagesFromSysEx(99, 300, 1, list, true), 4);
    // NRPN 99 would put 99 in the low byte, the number of a select controller. It is moved down by
    // 32 to 67, with 94 as the high byte. The value 300 is 2 * 128 + 44.
    EXPECT_EQ(eventsText(&list), "1:99=94 1:98=67 1:6=2 1:38=44");
    // Without the low data byte only three events are added, and 4 + 3 = 7 is the new count.
    EXPECT_EQ(buildNRPNmessagesFromSysEx(98, 0, 1, list, false), 7);
    EXPECT_EQ(eventsText(&list, 4), "1:99=94 1:98=66 1:6=0");
}

TEST(SysExConverter, FullListKeepsOverwritingItsLastSlot)
{
    MidiEventList list;
    for (int i = 0; i < 60; ++i)
        buildNRPNmessagesFromSysEx(i, i, 0, list, true);
    // The 60 NRPNs make 240 events, more than fit. The count stops at 199, and later events go
    // into slot 199, which is not counted.
    EXPECT_EQ(list.count(), 199);
    buildNRPNmessagesFromSysEx(500, 7, 0, list, true);
    EXPECT_EQ(list.count(), 199);
    // What lies in the list's counted slots came from earlier NRPNs only.
    EXPECT_EQ(list.slot(198)->midiData[1], 6);  // event 198 = NRPN 49's data entry MSB
    // The last event written, a data entry LSB, is the one left in that slot.
    EXPECT_EQ(list.slot(199)->midiData[1], 38);
}

TEST(SysExConverter, Sh201PairsItsPitchMessages)
{
    std::unique_ptr<SysExConverter> sh(createSysExConverter("", "SH-201"));
    auto msg = [](int hi, int lo, int v) {
        return std::vector<int>{0xF0, 0x41, 0x10, 0, 0, 0x16, 0x12, 0x10, 0, hi, lo, v, 0, 0xF7};
    };
    EXPECT_EQ(convertOne(*sh, msg(1, 8, 20)), "-");  // waits for its partner
    EXPECT_EQ(convertOne(*sh, msg(1, 7, 1)), "-");   // the partner ends the pair
    EXPECT_EQ(convertOne(*sh, msg(1, 7, 1)), "2:99=1 2:98=7 2:6=1 2:38=0");  // no pair pending
    EXPECT_EQ(convertOne(*sh, msg(1, 8, 20)), "-");
    // With 1,8 already waiting, a second 1,8 is not its partner and is converted at once.
    EXPECT_EQ(convertOne(*sh, msg(1, 8, 21)), "2:99=1 2:98=8 2:6=21 2:38=0");
}

TEST(SysExConverter, Jp8080SkipsItsFollowUpMessages)
{
    std::unique_ptr<SysExConverter> jp(createSysExConverter("", "JP-8080"));
    auto msg = [](int hi, int lo) {
        return std::vector<int>{0xF0, 0x41, 0x10, 0, 6, 0x12, 1, 0, hi, lo, 0, 5, 0xF7};
    };
    EXPECT_EQ(convertOne(*jp, msg(0x41, 0x71)), "-");
    // A message in between is converted and does not use up the skip; the first 40 47 does, so the
    // second one is converted.
    EXPECT_NE(convertOne(*jp, msg(0x40, 0x48)), "-");
    EXPECT_EQ(convertOne(*jp, msg(0x40, 0x47)), "-");
    EXPECT_NE(convertOne(*jp, msg(0x40, 0x47)), "-");
}

TEST(SysExConverter, Juno106SwitchesSendOnlyKnownChanges)
{
    std::unique_ptr<SysExConverter> juno(createSysExConverter("", "Juno 106"));
    auto single = [](int control, int value) {
        return std::vector<int>{0xF0, 0x41, 0x32, 0x04, control, value, 0xF7};
    };
    // The first switch byte has no earlier state to compare with, so it gives no events.
    EXPECT_EQ(convertOne(*juno, single(17, 0x01)), "-");
    // From 01 to 03 only bit 1 changes, and it is sent with its value 2. The number 2001 is 15 *
    // 128 + 81. Channel 4 comes from the message, not from the 2 that convertOne passes.
    EXPECT_EQ(convertOne(*juno, single(17, 0x03)), "4:99=15 4:98=81 4:6=0 4:38=2");  // 2001 = bit 1
    // A patch message sends every switch state that changed.
    std::vector<int> patch = {0xF0, 0x41, 0x30, 0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                        13, 14, 15, 16, 0x08, 0x03, 0xF7};
    std::string text = convertOne(*juno, patch);
    EXPECT_NE(text.find("4:99=7 4:98=104 4:6=0 4:38=8"), std::string::npos) << text;  // 1000 = 8
    EXPECT_EQ(text.find("4:99=15 4:98=81"), std::string::npos) << text;            // 2001 unchanged
    // Spaces separate the events, so their number plus one is the event count: 16 values and 5
    // switch states at four events each make 84.
    EXPECT_EQ(std::count(text.begin(), text.end(), ' ') + 1, (16 + 5) * 4) << text;  // byte 17 changed nothing
}
