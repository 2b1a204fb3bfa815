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

TEST(HostileSampleFile, AMarkChunkClaimingMoreThanTheFileHoldsIsReadAsFarAsItGoes)
{
    if (!brastel::test::AllocationCounter::seesHeapBlocks())
        GTEST_SKIP() << "this build does not see heap blocks";
    std::string dir = makeTempDir("aiffmarksize");
    auto chunk = [](const char* id, uint32_t size, const std::string& body) { return std::string(id) + be32(size) + body; };
    const std::string comm = be16(1) + be32(4) + be16(16) + std::string("\x40\x0e\xac\x44\0\0\0\0\0\0", 10);
    const std::string inst = std::string("\x3c\x00\x00\x7f\x00\x7f\x00\x00", 8) + be16(1) + be16(1) + be16(2)
                             + std::string(6, '\0');
    const std::string mark = be16(2) + be16(1) + be32(0) + std::string(2, '\0') + be16(2) + be32(4) + std::string(2, '\0');
    for (uint32_t declared : {uint32_t(mark.size()), 0x00FFFFF0u, 0xFFFFFFF0u}) {
        std::string body = "AIFF" + chunk("COMM", 18, comm) + chunk("SSND", 16, std::string(16, '\0'))
                           + chunk("INST", 20, inst) + chunk("MARK", declared, mark);
        std::string path = dir + "/mark.aif";
        ASSERT_TRUE(writeFileBytes(path, "FORM" + be32(uint32_t(body.size())) + body));
        int error = -1;
        std::unique_ptr<SampleFile> file;
        size_t largest = 0;
        {
            brastel::test::AllocationCounter counter;
            file = openFile(path, &error);
            largest = counter.largestHeapBlock();
        }
        ASSERT_TRUE(file) << error;
        // The markers that are there still make the loop.
        EXPECT_EQ(file->loopMode, 1) << declared;
        EXPECT_EQ(file->loopStart, 0) << declared;
        EXPECT_EQ(file->loopEnd, 3) << declared;
        // Nothing near the declared size (up to 17 MB of markers) is allocated for a file of 100 bytes.
        EXPECT_LT(largest, 65536u) << declared;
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

TEST(HostileSampleFile, FlacMetadataBlocksRunningPastTheEndAreRefused)
{
    std::string dir = makeTempDir("flacblocks");
    // Stream information as in the test above (not the last block), then one
    // block of the given type and declared length followed by 16 bytes.
    std::string info = be16(4096) + be16(4096) + std::string(6, '\0')
                       + std::string("\x0a\xc4\x42\xf0\x00\x00\x10\x00", 8) + std::string(16, '\0');
    auto withBlock = [&](int type, uint32_t declared) {
        std::string header{char(0x80 | type), char(declared >> 16), char(declared >> 8), char(declared)};
        return "fLaC" + std::string("\x00\x00\x00\x22", 4) + info + header + std::string(16, '\x55');
    };
    struct Case {
        const char* what;
        int type;
        uint32_t declared;
        int error;
    };
    const Case cases[] = {
        {"application block of 16 MiB", 2, 0xFFFFFF, kSampleFileDamaged},
        {"seek table of 16 MiB", 3, 0xFFFFFF, kSampleFileDamaged},
        {"comment block of 16 MiB", 4, 0xFFFFFF, kSampleFileDamaged},
        {"picture of 16 MiB", 6, 0xFFFFFF, kSampleFileDamaged},
        {"unknown block of 14 MiB", 108, 0xDC00FF, kSampleFileDamaged},
        {"unknown block one byte too long", 108, 17, kSampleFileDamaged},
        {"application block that fits", 2, 16, 0},
        {"unknown block that fits", 108, 16, 0},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/block.flc";
        ASSERT_TRUE(writeFileBytes(path, withBlock(c.type, c.declared)));
        int error = -1;
        auto file = openFile(path, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(file != nullptr, c.error == 0) << c.what;
    }

    // Bytes before the marker leave the stream to libFLAC's own search; the
    // blocks the reader does not use are then passed over without being
    // allocated.
    if (brastel::test::AllocationCounter::seesHeapBlocks()) {
        for (int type : {2, 6, 108}) {
            std::string path = dir + "/late.flc";
            ASSERT_TRUE(writeFileBytes(path, "x" + withBlock(type, 0xFFFFFF)));
            int error = -1;
            size_t largest = 0;
            {
                brastel::test::AllocationCounter counter;
                auto file = openFile(path, &error);
                largest = counter.largestHeapBlock();
            }
            EXPECT_LT(largest, size_t(1) << 20) << type;
        }
    }

    // A file made by the flac tool, with a comment, a seek table and padding,
    // and the same file cut inside its metadata and inside its audio.
    std::string wav = dir + "/real.wav";
    std::string flac = dir + "/real.flc";
    ASSERT_TRUE(run("sox -n -r 44100 -b 16 -c 2 " + shellQuoted(wav) + " synth 0.5 sine 440"));
    ASSERT_TRUE(run("flac -s -f --padding=4096 -T STINFO='1 100 2000 -1' -o " + shellQuoted(flac) + " "
                    + shellQuoted(wav)));
    std::string bytes = brastel::test::readFileBytes(flac);
    ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
    size_t metadataEnd = 4;
    int blocks = 0;
    for (bool last = false; !last; ++blocks) {
        ASSERT_LE(metadataEnd + 4, bytes.size());
        const unsigned char* h = reinterpret_cast<const unsigned char*>(bytes.data() + metadataEnd);
        last = (h[0] & 0x80) != 0;
        metadataEnd += 4 + ((size_t(h[1]) << 16) | (size_t(h[2]) << 8) | h[3]);
    }
    ASSERT_GE(blocks, 4); // information, seek table, comment, padding
    int error = -1;
    auto whole = openFile(flac, &error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->frameCount, 22050);
    EXPECT_EQ(whole->loopMode, 1);
    EXPECT_EQ(whole->loopEnd, 2000);

    std::string cut = dir + "/cut.flc";
    ASSERT_TRUE(writeFileBytes(cut, bytes.substr(0, metadataEnd - 100)));
    auto inMetadata = openFile(cut, &error);
    EXPECT_FALSE(inMetadata);
    EXPECT_EQ(error, kSampleFileDamaged);

    ASSERT_TRUE(writeFileBytes(cut, bytes.substr(0, metadataEnd + 200)));
    auto inAudio = openFile(cut, &error);
    ASSERT_TRUE(inAudio) << error;
    EXPECT_EQ(inAudio->frameCount, 22050);
    EXPECT_EQ(inAudio->loopEnd, 2000);
}
