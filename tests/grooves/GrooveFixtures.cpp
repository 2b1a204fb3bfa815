/*
 * Writes the WAV files, suite folders and text that the groove tests read back from disk. Samples
 * and headers are assembled in memory by the two little-endian helpers, then written in one call.
 * makeSuite builds on the others: one folder per audio name, each holding a WAV named "audio",
 * then data.xml beside them.
 */
#include "GrooveFixtures.h"

#include "TestSupport.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace grooves_test {

namespace {

// Low byte first whatever the host's byte order, with bits above 16 dropped: 44100 (0xAC44)
// becomes 44 AC.
void put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

void makeFolders(const std::string& path)
{
    // The quotes keep names with spaces in one shell argument, so a path must not contain a single
    // quote.
    brastel::test::runCommand("mkdir -p '" + path + "'");
}

void writeWav16(const std::string& path, int channels, int frames, uint32_t rate,
                const std::function<int(int, int)>& value)
{
    std::string data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            put16(data, (uint32_t)(uint16_t)(int16_t)value(c, i));
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. 1000 stereo frames give 4036.
    put32(out, (uint32_t)(36 + data.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, (uint32_t)channels);
    put32(out, rate);
    put32(out, rate * (uint32_t)channels * 2);
    put16(out, (uint32_t)channels * 2);
    put16(out, 16);
    out += "data";
    put32(out, (uint32_t)data.size());
    out += data;
    brastel::test::writeFileBytes(path, out);
}

void writeStereoWav(const std::string& path, int frames)
{
    writeWav16(path, 2, frames, 44100, [](int c, int i) { return (i % 1000) * (c ? -10 : 10); });
}

void makeSuite(const std::string& folder, const std::string& suiteAttributes, const std::string& loops,
               std::initializer_list<const char*> audioNames)
{
    makeFolders(folder);
    for (const char* name : audioNames) {
        makeFolders(folder + "/" + name);
        writeStereoWav(folder + "/" + name + "/audio", 1000);
    }
    writeText(folder + "/data.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LOOPSUITE " +
                                        suiteAttributes + ">\n" + loops + "</LOOPSUITE>\n");
}

std::string readText(const std::string& path)
{
    return brastel::test::readFileBytes(path);
}

void writeText(const std::string& path, const std::string& text)
{
    brastel::test::writeFileBytes(path, text);
}

} // namespace grooves_test
