/*
 * Makes a uniquely named root folder, numbered library folders below it, and WAV files that are
 * built in memory and written in one call. A caller makes the root first and passes it on when it
 * wants a library folder; the helpers keep no state between calls. Nothing here deletes a folder,
 * so removing the root is left to the caller.
 */
#pragma once
// What the authoring benchmarks share: a fresh private folder for their files,
// below $TMPDIR, and the sine recordings they convert.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string authoringBenchFolder(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
    // of the pattern. If it fails, the result is an empty string.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// A new library folder root/Lib<run> with its category folder; the category's path.
inline std::string freshBenchDestination(const std::string& root, int run, const char* category,
                                         std::string& libraryPath)
{
    libraryPath = root + "/Lib" + std::to_string(run);
    const std::string destination = libraryPath + "/" + category;
    std::system(("mkdir -p '" + destination + "'").c_str());
    return destination;
}

// Low byte first, whatever the host's byte order: 44100 in 4 bytes gives 44 AC 00 00.
inline void putBenchLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 16-bit mono 44.1 kHz WAV of a sine, frames long.
inline bool writeBenchSineWav(const std::string& path, double hz, int frames)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + 2 * frames);
    for (char c : std::string("RIFF"))
        bytes.push_back(static_cast<unsigned char>(c));
    // The RIFF size leaves out the first 8 bytes of the file, hence 36 and not 44: 2205 frames
    // give 4446.
    putBenchLittleEndian(bytes, 36 + 2 * frames, 4);
    for (char c : std::string("WAVEfmt "))
        bytes.push_back(static_cast<unsigned char>(c));
    putBenchLittleEndian(bytes, 16, 4);
    putBenchLittleEndian(bytes, 1, 2);
    putBenchLittleEndian(bytes, 1, 2);
    putBenchLittleEndian(bytes, 44100, 4);
    putBenchLittleEndian(bytes, 88200, 4);
    putBenchLittleEndian(bytes, 2, 2);
    putBenchLittleEndian(bytes, 16, 2);
    for (char c : std::string("data"))
        bytes.push_back(static_cast<unsigned char>(c));
    putBenchLittleEndian(bytes, 2 * frames, 4);
    // Going through int16_t and then uint16_t keeps the two's complement bits of negative samples:
    // -1 goes out as FF FF.
    for (int i = 0; i < frames; ++i)
        putBenchLittleEndian(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                                   12000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0))),
                        2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed after a short write too, and a failed flush
    // also yields false.
    return std::fclose(file) == 0 && written;
}
