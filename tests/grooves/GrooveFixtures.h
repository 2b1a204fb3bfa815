#pragma once
// Fixtures of the groove-library tests: small WAV files written here, suite
// folders with their "data.xml", and a reader of written XML through TinyXML.
#include <cstdint>
#include <functional>
#include <string>

namespace grooves_test {

// A 16-bit PCM WAV whose sample (channel c, frame i) is value(c, i) (in
// integer units); rate is stored as given (0 allowed).
void writeWav16(const std::string& path, int channels, int frames, uint32_t rate,
                const std::function<int(int, int)>& value);
// A stereo 16-bit WAV of `frames` frames at 44100 Hz (a simple ramp).
void writeStereoWav(const std::string& path, int frames);
// Makes folder/<name>/audio for each name (stereo, 1000 frames) and writes
// data.xml with the given body inside LOOPSUITE (attributes as given).
void makeSuite(const std::string& folder, const std::string& suiteAttributes, const std::string& loops,
               std::initializer_list<const char*> audioNames);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);
void makeFolders(const std::string& path);

} // namespace grooves_test
