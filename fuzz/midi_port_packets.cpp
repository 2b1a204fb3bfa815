// Bytes from attached hardware: the first input byte picks one of the SysEx
// converters, the rest arrives as a packet list (whose counts and lengths are
// part of the input) and is assembled and converted; the events are taken.
#include "FuzzSupport.h"
#include "MidiPort.h"
#include "SysExConverter.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const devices[] = {"Virus TI Synth", "JD-800", "Juno 106", "PG-1000", "SH-201", "SH-01",
                                          "JP-8080", "JD-Xi", "JD-XA", "Radias", "MKS-80"};
    if (size < 1)
        return 0;
    MidiPort port;
    port.undefinedF5Data = data[0] & 0x80;
    port.openWithConverter(createSysExConverter("", devices[data[0] % 11]), "fuzz");
    MidiPort::readPackets(data + 1, size - 1, &port);
    // The same bytes again as one packet of a well-formed list.
    size_t length = size - 1 < 1000 ? size - 1 : 1000;
    uint8_t list[1024 + 16];
    uint32_t one = 1;
    uint64_t stamp = 0;
    uint16_t bytes = static_cast<uint16_t>(length);
    std::memcpy(list, &one, 4);
    std::memcpy(list + 4, &stamp, 8);
    std::memcpy(list + 12, &bytes, 2);
    std::memcpy(list + 14, data + 1, length);
    MidiPort::readPackets(list, 14 + length, &port);
    port.takeEvents();
    return 0;
}
