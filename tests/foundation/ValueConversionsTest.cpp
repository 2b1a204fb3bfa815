/*
 * Pins down two groups of conversions with fixed numbers: parameter values to and from step
 * indexes, and raw bytes to integers, samples and length-prefixed texts. The value tests include
 * results outside the normal range, then walk all indexes from 0 to 100050 there and back. The
 * sample tests have python, and sox where it is installed, write known integers to files, cut out
 * the raw frames and compare the decoded floats with those integers. Several byte order checks
 * expect the host itself to be little-endian.
 */
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;

// NaN is replaced by the fallback, and the fallback is then bounded like a value: NaN with 7 gives
// 1, and NaN with NaN gives 0. Since -0.0f equals 0.0f in this comparison, the sign of a zero
// result is not checked.
TEST(ValueSteps, OutsideValuesAreBoundedToZeroOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, fallback, expected;
    } cases[] = {{0.25f, 0.5f, 0.25f}, {-1.0f, 0.5f, 0.0f}, {2.0f, 0.5f, 1.0f},  {inf, 0.5f, 1.0f},
                 {-inf, 0.5f, 0.0f},  {nan, 0.3f, 0.3f},  {nan, 7.0f, 1.0f},  {nan, nan, 0.0f},
                 {-0.0f, 0.5f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(boundedParameterValue(c.value, c.fallback), c.expected) << c.value << " " << c.fallback;
}

// Below 0.99 one index is worth 0.02, so 0.5 gives 25. From 0.99 on, 0.01 is split into 100000
// steps, so 0.995 gives 50 + 50000 = 50050. Values above 1 carry on at the fine step: 1.5 lies
// 0.51 above 0.99 and gives 5100050.
TEST(ValueSteps, ValuesToIndexes)
{
    struct Case { float value; int index; };
    const Case cases[] = {
        {0.0f, 0}, {0.5f, 25}, {0.98f, 49}, {0.99f, 50}, {0.995f, 50050}, {1.0f, 100050},
        {1.5f, 5100050}, {-0.1f, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameterValueToIndex(c.value), c.index) << c.value;
    // Results too large for an int stop at its limits. A plain cast of such a float would be
    // undefined in C++.
    EXPECT_EQ(parameterValueToIndex(1e30f), INT32_MAX);
    EXPECT_EQ(parameterValueToIndex(-1e30f), INT32_MIN);
}

TEST(ValueSteps, IndexesToValues)
{
    EXPECT_EQ(indexToParameterValue(49), 0.98f);
    EXPECT_EQ(indexToParameterValue(50), 0.99f);
    EXPECT_EQ(indexToParameterValue(100049), 0.99999988f);
    EXPECT_EQ(indexToParameterValue(100050), 1.0f);
    // Indexes above 100050 stay at 1.0, but negative ones are not bounded: -5 gives -0.1. That
    // value converts back to -4, so the round trip holds from 0 upwards only.
    EXPECT_EQ(indexToParameterValue(200000), 1.0f);
    EXPECT_EQ(indexToParameterValue(-5), -0.1f);
}

// Near 1.0 the steps are 0.0000001 apart while neighbouring floats lie about 0.00000006 apart.
// Each index can therefore still have its own float, but with little room for rounding errors.
TEST(ValueSteps, EveryIndexRoundTrips)
{
    int failures = 0;
    for (int i = 0; i <= 100050; ++i) {
        // The counter moves only on a mismatch, and just the first four are reported one by one,
        // so a broken formula does not print thousands of lines.
        if (parameterValueToIndex(indexToParameterValue(i)) != i && ++failures < 5)
            ADD_FAILURE() << "index " << i;
    }
    EXPECT_EQ(failures, 0);
}

TEST(DataConversions, ByteOrder)
{
    EXPECT_EQ(swapBytes16(0x1234), 0x3412);
    // The upper 16 bits of the argument are ignored.
    EXPECT_EQ(swapBytes16(0xABCD1234u), 0x3412);
    EXPECT_EQ(swapBytes32(0x12345678u), 0x78563412u);
    // The leading 1 shifts the four tested bytes to an odd offset, so the functions are called on
    // an address that need not be aligned.
    unsigned char bytes[5] = {1, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(reverseBytes32InPlace(bytes + 1), 0x12345678u);
    EXPECT_EQ(bytes[1], 0x78);
    EXPECT_EQ(bytes[4], 0x12);
    // The bytes now stand as 78 56 34 12, which a little-endian host reads as 0x12345678. Both
    // readers therefore agree here.
    EXPECT_EQ(readInt32(bytes + 1), 0x12345678);
    EXPECT_EQ(readLittleEndian32(bytes + 1), 0x12345678);
    EXPECT_EQ(fromLittleEndian32(7u), 7u);
    EXPECT_EQ(fromLittleEndianInt32(-7), -7);
}

// Samples keep their integer scale and are not brought to the range -1 to 1. One-byte samples are
// unsigned around 128. Wider ones are sign-extended, so the bytes 00 00 80 read as little-endian
// 24 bits give -8388608. A width that a decoder does not support gives 0.
TEST(DataConversions, SampleDecodingEdges)
{
    const unsigned char b128 = 128, b0 = 0, b255 = 255;
    EXPECT_EQ(littleEndianSampleToFloat(&b128, 1), 0.0f);
    EXPECT_EQ(littleEndianSampleToFloat(&b0, 1), -128.0f);
    EXPECT_EQ(littleEndianSampleToFloat(&b255, 1), 127.0f);
    const unsigned char ffffff[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bigEndianSampleToFloat(ffffff, 3), -1.0f);
    const unsigned char max16[2] = {0x7F, 0xFF};
    EXPECT_EQ(bigEndianSampleToFloat(max16, 2), 32767.0f);
    EXPECT_EQ(bigEndianSampleToFloat(max16, 1), 0.0f);
    EXPECT_EQ(bigEndianSampleToFloat(max16, 4), 0.0f);
    EXPECT_EQ(littleEndianSampleToFloat(max16, 4), 0.0f);
    const unsigned char min24[3] = {0x00, 0x00, 0x80};
    EXPECT_EQ(littleEndianSampleToFloat(min24, 3), -8388608.0f);
}

namespace {

// The data chunk of a RIFF/WAVE file.
std::string waveDataChunk(const std::string& file)
{
    // The first 12 bytes are "RIFF", the file size and "WAVE"; the chunks start after them.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size;
        memcpy(&size, file.data() + at + 4, 4);
        if (file.compare(at, 4, "data") == 0)
            return file.substr(at + 8, size);
        // A chunk with an odd size is followed by a padding byte that its size field leaves out. A
        // 5-byte chunk thus moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Without a data chunk the result is empty, which the callers notice when they check the size.
    return {};
}

struct PcmCase {
    int width;
    std::vector<int> values;
};

// Each list holds zero, both ends of the range and values such as 256, whose bytes 00 01 would
// decode to 1 if they were swapped.
const PcmCase kPcmCases[] = {
    {2, {0, 1, -1, 32767, -32768, 12345, -12345, 256, -256}},
    {3, {0, 1, -1, 8388607, -8388608, 1234567, -1234567, 65536, -65536}},
};

// Gives a Python list such as "[0,1,-1,]"; Python accepts the trailing comma.
std::string valuesText(const std::vector<int>& values)
{
    std::string out = "[";
    for (int v : values)
        out += std::to_string(v) + ",";
    return out + "]";
}

// Writes a mono WAV file with python's wave module.
void writeWave(const std::string& path, int width, const std::string& framesExpression)
{
    const std::string script =
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'wb')\n"
        "w.setnchannels(1); w.setsampwidth(" + std::to_string(width) + "); w.setframerate(8000)\n"
        "w.writeframes(" + framesExpression + ")\n"
        "w.close()\n";
    const std::string scriptPath = path + ".py";
    // A failed ASSERT leaves only this function, not the calling test, which goes on and fails at
    // its own size check.
    ASSERT_TRUE(brastel::test::writeFileBytes(scriptPath, script));
    ASSERT_EQ(runCommand("python3 " + scriptPath + " " + path), 0);
}

} // namespace

TEST(DataConversions, DecodesWavesWrittenByPython)
{
    const std::string dir = makeTempDir("pcm");
    for (const PcmCase& c : kPcmCases) {
        const std::string path = dir + "/s" + std::to_string(c.width) + ".wav";
        writeWave(path, c.width,
                  "b''.join(v.to_bytes(" + std::to_string(c.width) + ", 'little', signed=True) for v in "
                      + valuesText(c.values) + ")");
        const std::string data = waveDataChunk(readFileBytes(path));
        // Checked first, because the loop below reads width bytes for each expected value. Nine
        // 24-bit samples need 27 bytes.
        ASSERT_EQ(data.size(), c.values.size() * c.width);
        // The floats can be compared exactly, since a float holds every 24-bit integer without
        // rounding.
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(littleEndianSampleToFloat(data.data() + i * c.width, c.width),
                      static_cast<float>(c.values[i])) << c.width << " bytes, sample " << i;
    }
    // 8-bit WAV data is unsigned with 128 as zero.
    const std::string path = dir + "/s1.wav";
    writeWave(path, 1, "bytes(range(256))");
    const std::string data = waveDataChunk(readFileBytes(path));
    ASSERT_EQ(data.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(littleEndianSampleToFloat(data.data() + i, 1), static_cast<float>(i - 128));
}

TEST(DataConversions, DecodesBigEndianDataWrittenBySox)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string dir = makeTempDir("sox");
    for (const PcmCase& c : kPcmCases) {
        const std::string wav = dir + "/in" + std::to_string(c.width) + ".wav";
        writeWave(wav, c.width,
                  "b''.join(v.to_bytes(" + std::to_string(c.width) + ", 'little', signed=True) for v in "
                      + valuesText(c.values) + ")");
        const std::string big = dir + "/big" + std::to_string(c.width) + ".raw";
        const std::string little = dir + "/little" + std::to_string(c.width) + ".raw";
        // Raw output has no header, so the file is nothing but samples. The little-endian copy
        // shows that sox passed the values on unchanged.
        ASSERT_EQ(runCommand("sox " + wav + " -t raw -e signed-integer -B " + big), 0);
        ASSERT_EQ(runCommand("sox " + wav + " -t raw -e signed-integer -L " + little), 0);
        const std::string bigData = readFileBytes(big);
        const std::string littleData = readFileBytes(little);
        ASSERT_EQ(bigData.size(), c.values.size() * c.width);
        ASSERT_EQ(littleData.size(), c.values.size() * c.width);
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(bigEndianSampleToFloat(bigData.data() + i * c.width, c.width),
                      static_cast<float>(c.values[i])) << c.width << " bytes, sample " << i;
            EXPECT_EQ(littleEndianSampleToFloat(littleData.data() + i * c.width, c.width),
                      static_cast<float>(c.values[i])) << c.width << " bytes, sample " << i;
        }
    }
}

TEST(DataConversions, LengthPrefixedTexts)
{
    std::string longText(300, 'a');
    // Index 254 is the 255th character, the last one that a one-byte length can cover. It must end
    // up at position 255, behind the length byte.
    longText[254] = 'z';
    std::vector<char> buffer(longText.begin(), longText.end());
    buffer.push_back(0);
    const unsigned char* prefixed = toLengthPrefixedTextInPlace(buffer.data());
    EXPECT_EQ(prefixed[0], 255);
    EXPECT_EQ(prefixed[255], 'z');

    // The array has four bytes. The length byte and the three letters fill them exactly, so the
    // terminator is lost.
    char shortText[] = "abc";
    const unsigned char* p = toLengthPrefixedTextInPlace(shortText);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(memcmp(p + 1, "abc", 3), 0);

    const unsigned char* copy = toLengthPrefixedText(longText.c_str());
    EXPECT_EQ(copy[0], 255);
    EXPECT_EQ(copy[255], 'z');
    const unsigned char* empty = toLengthPrefixedText("");
    EXPECT_EQ(empty[0], 0);
}

// The result lives in storage of the calling thread. With one shared buffer the other thread would
// leave its 21-character text behind the pointer taken here.
TEST(DataConversions, LengthPrefixedResultsBelongToTheirThread)
{
    const unsigned char* mine = toLengthPrefixedText("main");
    std::thread other([] {
        for (int i = 0; i < 1000; ++i)
            toLengthPrefixedText("another thread's text");
    });
    other.join();
    EXPECT_EQ(mine[0], 4);
    EXPECT_EQ(memcmp(mine + 1, "main", 4), 0);
}
