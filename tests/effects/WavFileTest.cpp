/*
 * Checks WAV writing and reading at byte level, with sox and Python as independent references.
 * Small builders assemble little-endian chunks into complete files held in strings, which lets the
 * last test vary the layout one detail at a time. The first test follows a writer from open to
 * close and inspects the finished bytes. The reading tests compare formats, frame data, seek
 * limits and refusals. Each test works in a temporary directory of its own.
 */
#include "WavFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

// Low byte first: 0x1234 becomes 34 12, and le32 puts the low half ahead of the high one.
std::string le16(unsigned v) { return {char(v & 255), char(v >> 8 & 255)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string chunk(const std::string& id, const std::string& body, bool pad = true)
{
    // The size field counts the body alone, without the pad byte: "abc" stores 3 but takes 12
    // bytes in all.
    std::string c = id + le32(uint32_t(body.size())) + body;
    if (pad && body.size() % 2)
        c += '\0';
    return c;
}
std::string format(int channels, int rate, int bits, int tag = 1)
{
    const int bytes = bits / 8;
    // For 2 channels, 44100 Hz and 16 bits this gives 176400 bytes per second and 4 bytes per
    // frame, in a 16-byte body.
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bytes) + le16(channels * bytes) + le16(bits);
}
std::string riff(const std::string& chunks, const char* magic = "RIFF")
{
    // The stored size covers the four letters of WAVE and the chunks, but not the first eight
    // bytes.
    return std::string(magic) + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}
uint32_t field32(const std::string& b, size_t at)
{
    // Going through uint8_t keeps bytes above 127 from sign extending; the top byte is widened
    // first so that its shift cannot reach an int's sign bit.
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

} // namespace

TEST(WavFile, WritesHeaderAndPatchesSizesOnClose)
{
    const std::string dir = makeTempDir("wav");
    const std::string path = dir + "/float.wav";
    WavFile w;
    ASSERT_EQ(w.openForWriting(path.c_str(), 48000, 2, 4, 0), 0);
    EXPECT_EQ(w.openForWriting(path.c_str(), 48000, 2, 4, 0), -1);  // already open
    std::vector<float> frames(200);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(i) / 256.0f - 0.25f;
    EXPECT_EQ(w.writeFrames(frames.data(), 60), 1);
    EXPECT_EQ(w.updateHeader(60), 0);
    // 60 stereo frames are 120 floats, so the second write takes its data from there.
    EXPECT_EQ(w.writeFrames(frames.data() + 120, 40), 1);  // appends after the rewrite
    EXPECT_EQ(w.framesWritten, 100);
    EXPECT_EQ(w.close(), 0);
    EXPECT_EQ(w.close(), -1);
    EXPECT_EQ(w.updateHeader(5), -1);

    const std::string bytes = readFileBytes(path);
    // 100 frames of 2 channels and 4 bytes make 800 data bytes; with the 44-byte header the file
    // has 844, and the RIFF size leaves out the first 8.
    ASSERT_EQ(bytes.size(), 844u);
    EXPECT_EQ(field32(bytes, 4), 836u);
    EXPECT_EQ(field32(bytes, 40), 800u);
    // Tag 3 is IEEE float, which four-byte samples are written as; the integer widths below get
    // tag 1.
    EXPECT_EQ(uint8_t(bytes[20]), 3);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(std::memcmp(bytes.data() + 44, frames.data(), 800), 0);

    if (haveTool("sox")) {
        std::string info;
        // Prints channels, rate, samples per channel and encoding; tr turns the line ends into
        // spaces, hence the trailing one in the expected text.
        ASSERT_EQ(runCommand("for o in c r s e; do soxi -$o '" + path + "' 2>/dev/null; done | tr '\\n' ' '", &info), 0);
        EXPECT_EQ(info, "2 48000 100 Floating Point PCM ");
        ASSERT_EQ(runCommand("sox '" + path + "' -t f32 '" + dir + "/float.f32' 2>/dev/null"), 0);
        EXPECT_EQ(readFileBytes(dir + "/float.f32"), bytes.substr(44));
    }

    for (int bytesPerSample : {2, 3}) {
        const std::string p = dir + "/pcm" + std::to_string(bytesPerSample) + ".wav";
        WavFile pcm;
        ASSERT_EQ(pcm.openForWriting(p.c_str(), 44100, 1, bytesPerSample, 10), 0);
        // Thirty bytes hold ten mono frames at the wider size of 3.
        std::vector<char> zeros(30);
        EXPECT_EQ(pcm.writeFrames(zeros.data(), 10), 1);
        EXPECT_EQ(pcm.close(), 0);
        const std::string b = readFileBytes(p);
        EXPECT_EQ(uint8_t(b[20]), 1);
        EXPECT_EQ(uint8_t(b[34]), bytesPerSample * 8);
        EXPECT_EQ(field32(b, 40), uint32_t(10 * bytesPerSample));
    }
    WavFile missing;
    EXPECT_EQ(missing.openForWriting((dir + "/no/such/folder.wav").c_str(), 44100, 1, 2, 0), -1);
}

TEST(WavFile, ReadsWhatSoxAndPythonWrite)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is not available";
    const std::string dir = makeTempDir("wavsox");
    struct Case {
        const char* name;
        const char* options;
        int channels, rate, bytes, frames;
    };
    const Case cases[] = {
        {"s16", "-r 44100 -c 2 -b 16 -e signed-integer", 2, 44100, 2, 441},
        {"s24", "-r 48000 -c 1 -b 24 -e signed-integer", 1, 48000, 3, 480},
        {"s32", "-r 96000 -c 2 -b 32 -e signed-integer", 2, 96000, 4, 960},
        {"f32", "-r 8000 -c 1 -b 32 -e floating-point", 1, 8000, 4, 80},
        {"top", "-r 192000 -c 1 -b 16 -e signed-integer", 1, 192000, 2, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".wav";
        // A hundredth of a second gives rate / 100 frames, so 441 at 44100 Hz.
        ASSERT_EQ(runCommand(std::string("sox -n ") + c.options + " '" + path + "' synth 0.01 sine 300 gain -3"), 0);
        // The headerless copy is the reference for the bytes readFrames must deliver.
        ASSERT_EQ(runCommand("sox '" + path + "' -t raw '" + dir + "/raw'"), 0);
        WavFile r;
        ASSERT_EQ(r.openForReading(path.c_str()), 0);
        EXPECT_EQ(r.openForReading(path.c_str()), -1);
        EXPECT_EQ(r.channels, c.channels);
        EXPECT_EQ(r.sampleRate, c.rate);
        EXPECT_EQ(r.bytesPerSample, c.bytes);
        EXPECT_EQ(r.frameCount, c.frames);
        EXPECT_EQ(r.formatInfo, -1);
        std::string data(size_t(c.frames * c.channels * c.bytes), '\0');
        ASSERT_EQ(r.readFrames(data.data(), c.frames), 1);
        EXPECT_EQ(data, readFileBytes(dir + "/raw"));
        EXPECT_EQ(r.readFrames(data.data(), 1), 0);  // nothing past the data chunk
        // Seeking is bounded by the data chunk.
        EXPECT_EQ(r.seekFrame(c.frames + 1000), r.dataOffset + c.frames * c.channels * c.bytes);
        // seekFrame answers with a byte position in the file: negative frames clamp to the start
        // of the data, and frame 1 of the s16 case lies 4 bytes further.
        EXPECT_EQ(r.seekFrame(-5), r.dataOffset);
        EXPECT_EQ(r.seekFrame(1), r.dataOffset + c.channels * c.bytes);
        ASSERT_EQ(r.readFrames(data.data(), 1), 1);
        EXPECT_EQ(data.substr(0, size_t(c.channels * c.bytes)),
                  readFileBytes(dir + "/raw").substr(size_t(c.channels * c.bytes), size_t(c.channels * c.bytes)));
        EXPECT_EQ(r.close(), 0);
    }

    // One property of each is outside what is accepted: 8-bit samples, three channels, and rates
    // one step beyond the 8000 and 192000 Hz that pass above.
    const char* refused[] = {
        "-r 44100 -c 1 -b 8 -e unsigned-integer", "-r 44100 -c 3 -b 16 -e signed-integer",
        "-r 7999 -c 1 -b 16 -e signed-integer", "-r 192001 -c 1 -b 16 -e signed-integer"};
    for (const char* options : refused) {
        SCOPED_TRACE(options);
        const std::string path = dir + "/refused.wav";
        ASSERT_EQ(runCommand(std::string("sox -n ") + options + " '" + path + "' synth 0.01 sine 300"), 0);
        WavFile r;
        EXPECT_EQ(r.openForReading(path.c_str()), -1);
        // A refused file must leave the object closed.
        EXPECT_EQ(r.isOpen, 0);
    }

    // Python's wave module: 16-bit stereo, 176400 data bytes.
    const std::string py = dir + "/py.wav";
    ASSERT_EQ(runCommand("python3 -c \"import wave; w = wave.open('" + py +
                         "', 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100); "
                         "w.writeframes(bytes(176400)); w.close()\""),
              0);
    WavFile r;
    ASSERT_EQ(r.openForReading(py.c_str()), 0);
    // Two channels of two bytes make 4 per frame, and 176400 / 4 is 44100.
    EXPECT_EQ(r.frameCount, 44100);
    EXPECT_EQ(r.dataOffset, 44);
}

TEST(WavFile, WalksChunksSafely)
{
    const std::string dir = makeTempDir("wavwalk");
    // Free of zero bytes, since the string is built from a C literal and would end at the first
    // one. The eight bytes are two stereo or four mono 16-bit frames.
    const std::string pcm = "\x01\x02\x03\x04\x05\x06\x07\x08";
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        // Compared only when result is 0.
        int dataOffset;
    };
    const std::string longFormat = format(2, 44100, 16) + std::string(64, 'x');  // 80 bytes
    // An accepted case's offset is 12 bytes of file header, each chunk before data with its own
    // 8-byte header, and the 8 of data. With the padded LIST that is 12 + 24 + 12 + 8 = 56; with
    // the 80-byte fmt, 12 + 88 + 8 = 108. A fmt of 14 bytes, a missing or empty data chunk and
    // data ahead of fmt are refused.
    const Case cases[] = {
        {"plain", riff(chunk("fmt ", format(2, 44100, 16)) + chunk("data", pcm)), 0, 44},
        {"not RIFF but WAVE", riff(chunk("fmt ", format(2, 44100, 16)) + chunk("data", pcm), "JUNK"), 0, 44},
        {"odd chunk padded", riff(chunk("fmt ", format(1, 44100, 16)) + chunk("LIST", "abc") + chunk("data", pcm)), 0, 56},
        {"fmt longer than 64", riff(chunk("fmt ", longFormat) + chunk("data", pcm)), 0, 108},
        {"fmt shorter than 16", riff(chunk("fmt ", format(1, 44100, 16).substr(0, 14)) + chunk("data", pcm)), -1, 0},
        {"no data chunk", riff(chunk("fmt ", format(1, 44100, 16)) + chunk("LIST", "abcd")), -1, 0},
        {"ends inside fmt", riff(chunk("fmt ", format(1, 44100, 16))).substr(0, 30), -1, 0},
        {"data before fmt", riff(chunk("data", pcm) + chunk("fmt ", format(1, 44100, 16))), -1, 0},
        {"empty data", riff(chunk("fmt ", format(1, 44100, 16)) + chunk("data", "")), -1, 0},
        {"not WAVE", "RIFF\x10\0\0\0AVI " + chunk("data", pcm), -1, 0},
        {"huge skip", riff(chunk("fmt ", format(1, 44100, 16)) + "LIST" + le32(0xfffffff0u) + chunk("data", pcm)), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/case.wav";
        ASSERT_TRUE(writeFileBytes(path, c.bytes));
        WavFile r;
        EXPECT_EQ(r.openForReading(path.c_str()), c.result);
        EXPECT_EQ(r.isOpen, c.result == 0 ? 1 : 0);
        if (c.result == 0) {
            EXPECT_EQ(r.dataOffset, c.dataOffset);
            char frame[8];
            const int frameBytes = r.channels * r.bytesPerSample;
            // Asks for exactly the eight bytes of pcm: 2 frames of 4 in stereo, 4 frames of 2 in
            // mono.
            ASSERT_EQ(r.readFrames(frame, 8 / frameBytes), 1);
            EXPECT_EQ(std::string(frame, 8), pcm);
        }
    }
    WavFile none;
    EXPECT_EQ(none.openForReading((dir + "/missing.wav").c_str()), -1);
    // With no file open the seek gives -1 while the read gives 0, the same answer as at the end of
    // the data.
    EXPECT_EQ(none.seekFrame(0), -1);
    EXPECT_EQ(none.readFrames(nullptr, 1), 0);
}
