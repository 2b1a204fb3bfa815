/*
 * Compares a Base64 encoder and an MD5 digest with fixed strings and with Python's own base64 and
 * hashlib, and checks the line a lap timer prints. Two helpers turn a digest into lower-case hex
 * and an encoder's buffer into a string, so results compare as text. The random-input test writes
 * one file per input, passes all paths to one Python run and reads back one line per file in the
 * same order.
 */
#include "Base64.h"
#include "DebugTiming.h"
#include "Md5Digest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string hex(const Md5Digest& d)
{
    // The 16 digest bytes are printed in memory order, giving 32 digits.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(d.words);
    std::string s;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        s += two;
    }
    return s;
}

std::string encode(const std::string& bytes, int* written = nullptr)
{
    // The non-zero fill means the string below ends only where the encoder put its terminator.
    std::vector<char> out(base64EncodedSize(bytes.size()), '#');
    const int n = base64Encode(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    if (written)
        *written = n;
    return std::string(out.data());
}

} // namespace

TEST(Base64, PadsTheLastGroup)
{
    int written = 0;
    // The returned count includes the terminator: 4 bytes give 8 characters and so 9.
    EXPECT_EQ(encode("", &written), "");
    EXPECT_EQ(written, 1);
    EXPECT_EQ(encode("\x01\x02\x03\x04", &written), "AQIDBA==");
    EXPECT_EQ(written, 9);
    EXPECT_EQ(encode("\xfb\xff", &written), "+/8=");
    EXPECT_EQ(written, 5);
    // A negative length gives the same as empty input: just the terminator.
    char out[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(base64Encode(out, nullptr, -3), 1);
    EXPECT_EQ(out[0], '\0');
}

TEST(Digests, MatchPythonOnRandomInputs)
{
    const std::string dir = brastel::test::makeTempDir("digest");
    std::mt19937 generator(11);
    // Covers each remainder modulo 3 and MD5's padding edge: 55 bytes plus the 0x80 byte and 8
    // length bytes fill one 64-byte block, 56 need a second.
    const int sizes[] = {0, 1, 2, 3, 55, 56, 57, 63, 64, 65, 119, 120, 1000, 65537};
    std::vector<std::string> inputs;
    std::string files;
    for (int size : sizes) {
        std::string bytes(size_t(size), '\0');
        for (char& b : bytes)
            b = char(generator());
        const std::string path = dir + "/" + std::to_string(size) + ".bin";
        ASSERT_TRUE(brastel::test::writeFileBytes(path, bytes));
        inputs.push_back(bytes);
        files += " '" + path + "'";
    }
    std::string reference;
    ASSERT_EQ(brastel::test::runCommand("python3 -c \"import base64, hashlib, sys\n"
                                        "for name in sys.argv[1:]:\n"
                                        "    data = open(name, 'rb').read()\n"
                                        "    print(base64.b64encode(data).decode(), hashlib.md5(data).hexdigest())\" " +
                                            files,
                                        &reference),
              0);
    std::istringstream lines(reference);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos);
        // For the empty input the line begins with the space, so the Base64 part is empty too.
        EXPECT_EQ(encode(inputs[i]), line.substr(0, space));
        Md5Digest d;
        EXPECT_EQ(hex(md5Digest(d, inputs[i].data(), inputs[i].size())), line.substr(space + 1));
    }
}

TEST(Digests, Md5CountsTheLengthBeyond256MiB)
{
    // 300 MB: the bit count no longer fits 32 bits.
    const size_t size = 300u * 1000u * 1000u;
    // That is 2,400,000,000 bits, above the signed 32-bit limit of 2,147,483,647.
    std::vector<unsigned char> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    Md5Digest d;
    md5Digest(d, data.data(), size);
    std::string reference;
    // Feeding the hash in pieces of 1 << 24 bytes gives the same digest as one pass; end='' leaves
    // no newline to strip.
    ASSERT_EQ(brastel::test::runCommand(
                  brastel::test::systemPython() +
                      " -c \"import hashlib\n"
                      "import numpy as np\n"
                      "h = hashlib.md5()\n"
                      "for start in range(0, 300000000, 1 << 24):\n"
                      "    i = np.arange(start, min(start + (1 << 24), 300000000), dtype=np.uint64)\n"
                      "    h.update((((i * np.uint64(2654435761)) >> np.uint64(13)) & np.uint64(255)).astype(np.uint8).tobytes())\n"
                      "print(h.hexdigest(), end='')\"",
                  &reference),
              0);
    EXPECT_EQ(hex(d), reference);
}

TEST(DebugTiming, PrintsTheLapSinceTheMark)
{
    markTime();
    sleepMilliseconds(3);
    testing::internal::CaptureStdout();
    printElapsed("lap");
    const std::string text = testing::internal::GetCapturedStdout();
    ASSERT_EQ(text.rfind("lap: ", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 2), " \n");
    // The number starts after the five characters of "lap: "; 3 ms giving at least 3000 means
    // microseconds.
    EXPECT_GE(std::stoi(text.substr(5)), 3000);
}
