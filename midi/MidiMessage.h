#pragma once
// One MIDI message as the Standard MIDI File code keeps it: the bytes of a
// channel message, a meta message (FF, type, variable-length length, content)
// or a system-exclusive message. The message is its own byte sequence.
#include <cstdint>
#include <string>
#include <vector>

class MidiMessage {
public:
    MidiMessage() = default;
    explicit MidiMessage(int b0);
    MidiMessage(int b0, int b1);
    MidiMessage(int b0, int b1, int b2);
    explicit MidiMessage(const std::vector<uint8_t>& bytes);
    explicit MidiMessage(const std::vector<int>& values);
    MidiMessage(const MidiMessage&) = default;
    MidiMessage& operator=(const MidiMessage&) = default;

    // The byte sequence.
    void assignBytes(const std::vector<uint8_t>& bytes);
    void assignBytes(const std::vector<char>& bytes);
    void assignBytes(const std::vector<int>& values);
    void assignBytes(const MidiMessage& other);
    int size() const { return static_cast<int>(bytes_.size()); }
    bool isEmpty() const { return bytes_.empty(); }
    void resizeBytes(int n);
    int trimToStatusLength();
    uint8_t& operator[](int i) { return bytes_[static_cast<size_t>(i)]; }
    uint8_t operator[](int i) const { return bytes_[static_cast<size_t>(i)]; }
    std::vector<uint8_t>::iterator begin() { return bytes_.begin(); }
    std::vector<uint8_t>::iterator end() { return bytes_.end(); }
    std::vector<uint8_t>::const_iterator begin() const { return bytes_.begin(); }
    std::vector<uint8_t>::const_iterator end() const { return bytes_.end(); }
    void push_back(uint8_t b) { bytes_.push_back(b); }
    const uint8_t* data() const { return bytes_.data(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Empties the bytes and gives their storage back.
    void releaseBytes();

    // Byte and status access.
    int byteAt(int i) const;
    void setByteAt(int i, int v);
    int statusByte() const;
    int statusNibble() const;
    int channel() const;
    void setStatusByte(int v);
    void setStatusNibble(int v);
    void setChannel(int v);
    void setStatus(int s, int d1);
    void setStatus(int s, int d1, int d2);
    void setDataBytes(int d1);
    void setDataBytes(int d1, int d2);

    // Channel messages.
    bool isNoteOn() const;
    bool isNoteOff() const;
    bool isNote() const;
    bool isAfterTouch() const;
    bool isController() const;
    bool isPatchChange() const;
    bool isChannelPressure() const;
    bool isPitchBend() const;
    int keyNumber() const;
    int velocity() const;
    void setKeyNumber(int v);
    void setVelocity(int v);
    int controllerNumber() const;
    int controllerValue() const;

    // Meta messages.
    bool isMeta() const;
    int metaType() const;
    bool isText() const;
    bool isNotice() const;
    bool isTrackName() const;
    bool isInstrumentName() const;
    bool isLyric() const;
    bool isMarker() const;
    bool isEndOfTrack() const;
    bool isTempo() const;
    bool isTimeSignature() const;
    bool isKeySignature() const;

    // Tempo.
    int tempoMicroseconds() const;
    double tempoSecondsPerQuarter() const;
    double tempoBpm() const;
    double ticksPerSecond(int tpq) const;
    double secondsPerTick(int tpq) const;
    void setTempoMicroseconds(int m);
    void setTempoBpm(double bpm);

    // Meta content and makers.
    std::string metaContent() const;
    void setMetaContent(const std::string& text);
    void makeMeta(int type, const std::string& text);
    void makeText(const std::string& text);
    void makeNotice(const std::string& text);
    void makeTrackName(const std::string& text);
    void makeInstrumentName(const std::string& text);
    void makeLyric(const std::string& text);
    void makeMarker(const std::string& text);
    void makeCuePoint(const std::string& text);
    void makeTimeSignature(int num, int den, int clocks = 24, int notes32 = 8);

    // Channel-message makers.
    void makeNoteOn(int ch, int key, int vel);
    void makeNoteOff(int ch, int key, int vel);
    void makeNoteOff(int ch, int key);
    void toNoteOff();
    void makePatchChange(int ch, int patch);
    void makeController(int ch, int num, int val);
    void makeSustainPedal(int ch, int val);
    void makeSustainPedalDown(int ch);
    void makeSustainPedalUp(int ch);

    // How a note-on's key is spelled, kept in the two low velocity bits.
    void setPitchNameHint(int diatonic, int accidental);
    void pitchNameHint(int& diatonic, int& accidental) const;

    // Appends value as a Standard MIDI File variable-length quantity
    // (up to five bytes for a 32-bit value).
    static void appendVariableLength(std::vector<uint8_t>& out, uint32_t value);

private:
    std::vector<uint8_t> bytes_;
};
