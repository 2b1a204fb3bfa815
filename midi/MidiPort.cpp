/*
 * Opens the backend's MIDI sources, turns their packet lists into complete messages and passes
 * converted SysEx on to the audio side. Bytes travel from readPackets through receiveByte into
 * buffer_, and finishSysEx runs the converter, which writes into fillList_. takeEvents then copies
 * that list into handList_ for its caller. The busy flag guards converter_ and fillList_, so code
 * that replaces, deletes or uses the converter takes the flag first. The client must exist before
 * the port, and sources are disconnected before either is disposed.
 */
#include "MidiPort.h"

#include "DiagnosticsLog.h"
#include "MidiInputBackend.h"
#include "SimpleString.h"
#include "SysExConverter.h"

#include <cstring>
#include <thread>

MidiPort::MidiPort(MidiInputBackend* backend)
    : backend_(backend ? backend : platformMidiInputBackend())
{
    client_ = backend_->createClient("Quil");
    if (client_)
        port_ = backend_->createInputPort(client_, "Input port", &MidiPort::readPackets, this);
}

MidiPort::~MidiPort()
{
    // close needs the port to be alive, since it disconnects the sources through it. The port then
    // goes before the client it was created on.
    close();
    if (port_)
        backend_->disposePort(port_);
    if (client_)
        backend_->disposeClient(client_);
}

void MidiPort::acquireBusyWaiting()
{
    // exchange returns the old value, so 0 means this thread now holds the flag and 1 means
    // another holder is still at work. The acquire order pairs with the release store in
    // releaseBusy, which makes the previous holder's writes visible here.
    while (busy_.exchange(1, std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void MidiPort::disconnectAll()
{
    int sources = backend_->sourceCount();
    for (int i = 0; i < sources; ++i)
        backend_->disconnectSource(port_, i);
}

bool MidiPort::open(const char* secondText, const char* deviceName)
{
    logMessage("MP:open dev=%s", deviceName ? deviceName : "(null)");
    // The old converter is deleted before the new one is created, so the two never exist together.
    if (converter_)
        close();
    return openWithConverter(createSysExConverter(secondText, deviceName), deviceName);
}

bool MidiPort::openWithConverter(SysExConverter* converter, const char* deviceName)
{
    if (converter_)
        close();
    acquireBusyWaiting();
    converter_ = converter;
    releaseBusy();
    // The converter is already stored at this point, so even a false return leaves it owned by the
    // port until close or the destructor.
    if (!converter_ || !client_ || !port_)
        return false;
    int sources = backend_->sourceCount();
    if (sources <= 0)
        return false;
    bool connected = false;
    for (int i = 0; i < sources; ++i) {
        MidiSourceInfo info = backend_->sourceInfo(i);
        SimpleString display(info.name);
        if (info.hasEntity && display.isEmpty())
            display.assign(info.entityName);
        if (info.hasEntity && info.hasDevice && info.deviceName[0]) {
            // With a single entity the device name says enough. With several, the entity name is
            // kept and the device name put before it unless it is there already: device "Box" with
            // entity "Out 1" is shown as "Box Out 1".
            if (info.deviceEntityCount < 2) {
                display.assign(info.deviceName);
            } else if (!display.startsWith(info.deviceName)) {
                SimpleString joined(info.deviceName);
                joined.append(" ");
                joined.append(display);
                display.assign(&joined);
            }
        }
        int status = backend_->connectSource(port_, i);
        logMessage("SysEx: MidiPort::open %d status %d open %s - %s ", i, status,
                   deviceName ? deviceName : "", display.text());
        if (status == 0)
            connected = true;
    }
    return connected;
}

void MidiPort::close()
{
    if (client_ && port_)
        disconnectAll();
    // The receive thread may be inside convert, so the converter is deleted only once the flag is
    // held.
    acquireBusyWaiting();
    delete converter_;
    converter_ = nullptr;
    releaseBusy();
    channel_ = 0;
}

MidiEventList* MidiPort::takeEvents()
{
    // One attempt without waiting. If the flag is taken, fillList_ stays as it is and its events
    // go out with a later call.
    if (busy_.exchange(1, std::memory_order_acquire))
        return nullptr;
    int count = fillList_.count();
    if (count > 0)
        std::memcpy(handList_.slot(0), fillList_.slot(0), sizeof(VstMidiEvent) * static_cast<std::size_t>(count));
    handList_.setCount(count);
    fillList_.setCount(0);
    releaseBusy();
    // The caller reads handList_ after the flag is released. That works because the converter
    // writes only to fillList_, but the next successful call overwrites what this pointer shows.
    return &handList_;
}

void MidiPort::readPackets(const std::uint8_t* list, std::size_t size, void* context)
{
    MidiPort* port = static_cast<MidiPort*>(context);
    // The list starts with a four-byte packet count, so anything shorter holds no packets.
    if (!port || !list || size < 4)
        return;
    std::uint32_t packets;
    std::memcpy(&packets, list, 4);
    std::size_t at = 4;
    // Packets that claim more bytes than the list holds end the list.
    for (std::uint32_t p = 0; p < packets && at + 10 <= size; ++p) {
        // Each packet has a ten-byte head: eight bytes that are skipped here, then a two-byte
        // length, then the data. memcpy is used because the fields may lie at unaligned addresses.
        std::uint16_t length;
        std::memcpy(&length, list + at + 8, 2);
        at += 10;
        if (length > size - at)
            return;
        for (std::uint16_t i = 0; i < length; ++i)
            port->receiveByte(list[at + i]);
        at += length;
    }
}

void MidiPort::finishSysEx()
{
    inSysEx_ = 0;
    remaining_ = 0;
    logMessage("SysEx:  finished, size = %d", length_);
    if (overflow_ || length_ >= kBufferSize) {
        // Longer than any supported device sends: not converted.
        overflow_ = false;
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Data bytes stop at index 254, so there is always room for this end byte, and a full message
    // is exactly 256 bytes.
    buffer_[length_++] = 0xF7;
    acquireBusyWaiting();
    if (converter_)
        converter_->convert(length_, buffer_, channel_, fillList_);
    releaseBusy();
}

void MidiPort::receiveByte(std::uint8_t c)
{
    if (c < 0x80) {
        if (inSysEx_)
            logMessage("SysEx data %2x: ", c);
        if (remaining_ >= 1) {
            if (length_ < kBufferSize - 1)
                buffer_[length_++] = c;
            else
                overflow_ = true;
            --remaining_;
            if (remaining_ == 0) {
                channel_ = buffer_[0] & 0x0F;
                logMessage("SysEx: MIDI CC or note-on message recvd");
            }
        } else if (runningStatus_) {
            buffer_[0] = runningStatus_;
            buffer_[1] = c;
            length_ = 2;
            if (runningStatus_ >= 0xC0 && runningStatus_ <= 0xDF) {
                remaining_ = 0;
                channel_ = buffer_[0] & 0x0F;
            } else {
                remaining_ = 1;
            }
        }
        return;
    }
    if (c >= 0xF8)
        return;  // real-time bytes may come anywhere, even inside a SysEx message
    // Any status byte below F8 ends an open SysEx message. F7 is used up by that, while another
    // status byte goes on to start its own message.
    if (inSysEx_) {
        finishSysEx();
        if (c == 0xF7)
            return;
    }
    buffer_[0] = c;
    buffer_[1] = 0;
    buffer_[2] = 0;
    length_ = 1;
    remaining_ = 0;
    overflow_ = false;
    if (c < 0xF0) {
        runningStatus_ = c;
        remaining_ = (c >= 0xC0 && c <= 0xDF) ? 1 : 2;
        return;
    }
    // System messages below F8 cancel running status, so stray data bytes after them are ignored
    // until the next channel status.
    runningStatus_ = 0;
    switch (c) {
    case 0xF0:
        logMessage("SysEx Begin");
        inSysEx_ = 1;
        // A count far beyond the buffer size keeps data bytes in the collecting branch until a
        // status byte ends the message.
        remaining_ = 999999;
        break;
    case 0xF1:
    case 0xF3:
        remaining_ = 1;
        break;
    case 0xF2:
        remaining_ = 2;
        break;
    case 0xF5:
        remaining_ = undefinedF5Data ? 1 : 0;
        break;
    default:
        break;
    }
}
