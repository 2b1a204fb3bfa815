#pragma once
// Helpers shared by the MIDI tests: byte literals and a capture of the
// standard error stream, where the MIDI file code writes its diagnostics.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace miditest {

inline std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::string str(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

template <typename Bytes>
std::vector<uint8_t> toVector(const Bytes& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Redirects std::cerr into a string while it lives.
class CaptureStderr {
public:
    CaptureStderr() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~CaptureStderr() { std::cerr.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }
private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

} // namespace miditest

namespace miditest {

inline std::string bigEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A Standard MIDI File from its header fields and its track chunks' data.
inline std::string smf(int format, int division, const std::vector<std::string>& tracks,
                       int declaredTracks = -1)
{
    std::string out = "MThd" + bigEndian(6, 4) + bigEndian(static_cast<uint32_t>(format), 2) +
                      bigEndian(static_cast<uint32_t>(declaredTracks >= 0 ? declaredTracks : int(tracks.size())), 2) +
                      bigEndian(static_cast<uint32_t>(division), 2);
    for (const std::string& t : tracks)
        out += "MTrk" + bigEndian(static_cast<uint32_t>(t.size()), 4) + t;
    return out;
}

} // namespace miditest
