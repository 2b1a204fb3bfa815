// Sample files whose headers were made to hang, overflow or exhaust memory:
// each is refused or read by the kind's own rules, and the process survives.
#include "SampleFileFixtures.h"

#include <chrono>
#include <future>

using namespace samplefiletest;
using brastel::test::writeFileBytes;

namespace {

std::string le32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string be32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string be16(uint16_t v) { return std::string{char(v >> 8), char(v)}; }

std::string wavFile(uint32_t fmtSize, uint32_t rate, const std::string& afterFormat)
{
    std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(rate) + le32(rate * 2) + std::string("\x02\x00\x10\x00", 4);
    std::string body = "WAVE" + std::string("fmt ") + le32(fmtSize) + fmt + afterFormat;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// Opens on another thread, so that a walk that never ends fails the test instead of hanging it.
int openWithin(const std::string& path, std::unique_ptr<SampleFile>& file)
{
    auto pending = std::async(std::launch::async, [&path] {
        int error = -1;
        std::unique_ptr<SampleFile> opened(openSampleFile(path.c_str(), &error));
        return std::make_pair(error, std::move(opened));
    });
    if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << path << " did not open within 20 s";
        std::abort(); // the thread cannot be stopped
    }
    auto result = pending.get();
    file = std::move(result.second);
    return result.first;
}

std::string fromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace

TEST(HostileSampleFile, TheHeadersAsFoundAreRefused)
{
    const std::string dir = makeTempDir("wavfound");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // The "fmt " size 0xFFFFFFF8 that took the walk back to the file's start.
        {"fmt-size-wraps.wav", fromHex("524946464000000057415645666d7420f8ffffff0100010044ac00008858010002001000"
                                       + std::string(40, '0') + "646174610400000000000000")},
        // A rate of 0xFFFFFF80, 2^32 once a float, and a data size far past the end.
        {"rate-0xFFFFFF80.wav", fromHex("524946461401000057415645666d7420100000000100010080ffffffffffffff0b000800"
                                        "646174610080845f60")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(writeFileBytes(path, c.bytes));
        std::unique_ptr<SampleFile> file;
        EXPECT_EQ(openWithin(path, file), kSampleFileDamaged);
        EXPECT_FALSE(file);
    }
}

TEST(HostileSampleFile, AChunkSizeThatWrapsThePositionEndsTheWalk)
{
    std::string dir = makeTempDir("wavwrap");
    // The "fmt " size 0xFFFFFFF8 took the next chunk back to the start of the file.
    std::string path = dir + "/wrap.wav";
    ASSERT_TRUE(writeFileBytes(path, wavFile(0xFFFFFFF8u, 44100, std::string(20, '\0') + "data" + le32(4)
                                                                     + std::string(4, '\0'))));
    std::unique_ptr<SampleFile> file;
    EXPECT_EQ(openWithin(path, file), kSampleFileDamaged);
    EXPECT_FALSE(file);

    // Any other chunk running past the end ends the walk the same way.
    path = dir + "/list.wav";
    ASSERT_TRUE(writeFileBytes(path, wavFile(16, 44100, "LIST" + le32(0xFFFFFFF0u) + "data" + le32(4)
                                                             + std::string(4, '\0'))));
    EXPECT_EQ(openWithin(path, file), kSampleFileDamaged);
}

TEST(HostileSampleFile, ImpossibleRatesAreRefusedWhereTheyAreRead)
{
    std::string dir = makeTempDir("wavrate");
    const std::string data = "data" + le32(8) + std::string(8, '\0');
    const struct {
        uint32_t rate;
        int error;
    } cases[] = {{0xFFFFFF80u, kSampleFileDamaged}, {0xFFFFFFFFu, kSampleFileDamaged},
                 {kMaxSampleRate + 1, kSampleFileDamaged}, {kMaxSampleRate, kSampleFileOk}, {44100, kSampleFileOk}};
    for (const auto& c : cases) {
        std::string path = dir + "/rate.wav";
        ASSERT_TRUE(writeFileBytes(path, wavFile(16, c.rate, data)));
        int error = -1;
        auto file = openFile(path, &error);
        EXPECT_EQ(error, c.error) << c.rate;
        if (!file)
            continue;
        EXPECT_EQ(file->sampleRate, float(c.rate));
        // The rate writes back as it was read.
        std::string copy = dir + "/copy.wav";
        ASSERT_EQ(file->writeCopy(copy.c_str(), 0), 1);
        EXPECT_EQ(brastel::test::readFileBytes(copy).substr(24, 4), le32(c.rate)) << c.rate;
    }
}

TEST(HostileSampleFile, AMarkerAtTheMostNegativePositionGivesNoLoop)
{
    std::string dir = makeTempDir("aiffmark");
    auto chunk = [](const char* id, const std::string& body) { return std::string(id) + be32(uint32_t(body.size())) + body; };
    const std::string comm = be16(1) + be32(4) + be16(16) + std::string("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    const std::string inst = std::string("\x3c\x00\x00\x7f\x00\x7f\x00\x00", 8) + be16(1) + be16(1) + be16(2)
                             + std::string(6, '\0');
    for (uint32_t endPosition : {0x80000000u, 0xFFFFFFFFu}) {
        const std::string mark = be16(2) + be16(1) + be32(0) + std::string(2, '\0') + be16(2) + be32(endPosition)
                                 + std::string(2, '\0');
        std::string body = "AIFF" + chunk("COMM", comm) + chunk("SSND", std::string(16, '\0')) + chunk("INST", inst)
                           + chunk("MARK", mark);
        std::string path = dir + "/mark.aif";
        ASSERT_TRUE(writeFileBytes(path, "FORM" + be32(uint32_t(body.size())) + body));
        int error = -1;
        auto file = openFile(path, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->frameCount, 4);
        EXPECT_EQ(file->loopMode, 0) << endPosition;
    }
}

TEST(HostileSampleFile, AFlacFrameCountIsBoundByWhatTheFileCanHold)
{
    std::string dir = makeTempDir("flactotal");
    // 42 bytes: "fLaC" and a stream information block announcing 2^31 - 1 frames
    // of blocks of at most 4096, and no audio at all.
    std::string info = be16(4096) + be16(4096) + std::string(6, '\0');
    // 44100 Hz, one channel, 16 bits, 2^31 - 1 samples (36 bits).
    info += std::string("\x0a\xc4\x42\xf0\x7f\xff\xff\xff", 8) + std::string(16, '\0');
    std::string path = dir + "/huge.flc";
    ASSERT_TRUE(writeFileBytes(path, "fLaC" + std::string("\x80\x00\x00\x22", 4) + info));
    int error = -1;
    auto file = openFile(path, &error);
    ASSERT_TRUE(file) << error;
    // 42 bytes hold at most 4 frames of 4096.
    EXPECT_LE(file->frameCount, 4 * 4096);
    EXPECT_GT(file->frameCount, 0);
    int32_t count = file->frameCount;
    file->readFrames(1, nullptr, &count, 0, -1, 0.0f, 0, nullptr);
    std::string copy = dir + "/copy.wav";
    file->writeCopy(copy.c_str(), 0);

    // A real file keeps the stream's count.
    std::string real = dir + "/real.wav";
    ASSERT_TRUE(run("sox -n -r 44100 -b 16 -c 1 " + shellQuoted(real) + " synth 0.5 sine 440"));
    ASSERT_TRUE(run("flac -s -f --no-padding -o " + shellQuoted(dir + "/real.flc") + " " + shellQuoted(real)));
    auto coded = openFile(dir + "/real.flc", &error);
    ASSERT_TRUE(coded) << error;
    EXPECT_EQ(coded->frameCount, 22050);
}
