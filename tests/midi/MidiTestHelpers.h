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
