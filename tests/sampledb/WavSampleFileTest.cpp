/*
 * Compares the WAV reader and writer with sox and with files made by a fixture script. Files are
 * opened through openFile, which gives either a file object or an error code, and the decoded
 * samples are then checked against sox or a known ramp. Other tests write files, through the
 * static 24-bit writer or as copies of an open file, and read them back both ways. The codes seen
 * here are 0 for success, 5 for a file that is not WAVE, 6 for an unsupported format and 9 for a
 * broken structure.
 */
#include "AlertDisplay.h"
#include "SampleFileFixtures.h"
#include "SampledInstrument.h"
#include "WavSampleFile.h"

#include <cmath>

using namespace samplefiletest;

namespace {

struct SoxWavCase {
    int channels;
    int bits;
    int rate;
};

} // namespace

TEST(WavSampleFile, ReadsSoxFilesLikeSox)
{
    std::string dir = makeTempDir("wavsox");
    const SoxWavCase cases[] = {{1, 8, 44100},  {2, 8, 48000},  {1, 16, 44100}, {2, 16, 96000},
                                {1, 24, 48000}, {2, 24, 44100}, {1, 32, 96000}, {2, 32, 44100}};
    for (const SoxWavCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "ch " + std::to_string(c.bits) + "bit " + std::to_string(c.rate));
        // Channels, bits and rate in the name give each case its own file, such as s1_8_44100.wav.
        std::string name = "s" + std::to_string(c.channels) + "_" + std::to_string(c.bits) + "_" + std::to_string(c.rate)
                           + ".wav";
        std::string path = soxSignal(dir, name, "-r " + std::to_string(c.rate) + " -b " + std::to_string(c.bits)
                                                    + " -e signed-integer",
                                     c.channels);
        if (c.bits == 8) // 8-bit WAV is unsigned
            path = soxSignal(dir, name, "-r " + std::to_string(c.rate) + " -b 8 -e unsigned-integer", c.channels);
        int error = -1;
        auto file = openFile(path, &error);
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileType, 4);
        EXPECT_EQ(file->channelCount, c.channels);
        EXPECT_EQ(file->bytesPerSample, c.bits / 8);
        EXPECT_EQ(file->sampleRate, (float)c.rate);
        // A float has 24 significant bits, so samples of up to 24 bits must match exactly; 32-bit
        // ones are rounded and need the tolerance.
        expectSameSamples(file.get(), soxFloats(path), c.bits == 32 ? kSoxFloat32Tolerance : 0.0f);
    }
}

TEST(WavSampleFile, ExtensibleFilesFromSoxAreRefused)
{
    // sox writes 24-bit audio in the extensible form unless told otherwise.
    std::string dir = makeTempDir("wavext");
    std::string path = dir + "/ext.wav";
    run("sox -D -n -r 44100 -c 2 -b 24 " + shellQuoted(path) + " synth 0.05 sine 440");
    // The format tag sits at byte 20, after the 12-byte RIFF header and the 8-byte chunk header.
    // FE FF is the extensible tag 0xFFFE, low byte first, so this proves the file has the form
    // under test before its refusal is checked.
    ASSERT_EQ(brastel::test::readFileBytes(path).substr(20, 2), std::string("\xFE\xFF", 2));
    int error = -1;
    EXPECT_FALSE(openFile(path, &error));
    EXPECT_EQ(error, 6);
    SimpleString text;
    sampleFileErrorText(error, text);
    EXPECT_STREQ(text.text(), "Sample file format is not supported");

    // Added to an instrument, the file is refused with the advice to convert it.
    struct Alerts : AlertDisplay {
        // The object is the alert display for as long as it lives, so it must exist before
        // addSampleFile runs. Its destructor withdraws the pointer before the list of messages is
        // destroyed.
        Alerts() { setAlertDisplay(this); }
        ~Alerts() override { setAlertDisplay(nullptr); }
        int showAlert(const char* title, const char* message) override
        {
            shown.emplace_back(title, message);
            return 1;
        }
        std::vector<std::pair<std::string, std::string>> shown;
    } alerts;
    SampledInstrument instrument("Pad");
    EXPECT_EQ(instrument.addSampleFile(nullptr, 60, 64, path.c_str(), 0), nullptr);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].first, "Notice");
    EXPECT_EQ(alerts.shown[0].second, "Cannot open sound " + path
                                          + ": format may not be supported - convert file to a basic WAV-PCM "
                                            "format then try again.  ");
}

TEST(WavSampleFile, HostileHeadersAreRefusedOrReadSafely)
{
    const std::string dir = headerFixtures();
    struct Case {
        const char* name;
        // Zero means the file must open; only then are the frames compared.
        int code;
        int frames;
    };
    const Case cases[] = {
        {"good.wav", 0, 100},
        {"short_fmt.wav", 9, 0},
        {"zero_fmt.wav", 9, 0},
        {"three_channels.wav", 6, 0},
        {"twelve_bits.wav", 6, 0},
        {"float_format.wav", 6, 0},
        // Only the basic integer PCM tag is read; the extensible form is refused.
        {"extensible.wav", 6, 0},
        {"not_wave.wav", 5, 0},
        {"no_data.wav", 9, 0},
        {"truncated.wav", 9, 0},
        // Data before the format: the frame count comes from the final format (mono, 16-bit).
        {"data_before_fmt.wav", 0, 100},
        // A data size past the end of the file is bounded by the file.
        {"data_too_long.wav", 0, 100},
        {"huge_riff.wav", 0, 100},
        {"odd_chunk.wav", 0, 100},
        {"short_smpl.wav", 0, 100},
        {"header_only_smpl.wav", 0, 100},
        {"smpl_past_end.wav", 0, 100},
        {"short_inst.wav", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so an openFile that forgets to set the code fails in every row.
        int error = -1;
        auto file = openFile(dir + "/" + c.name, &error);
        EXPECT_EQ(error, c.code);
        EXPECT_EQ(file != nullptr, c.code == 0);
        if (!file)
            continue;
        EXPECT_EQ(file->frameCount, c.frames);
        // This also covers the files with damaged smpl chunks: the audio still opens, just without
        // a loop.
        EXPECT_EQ(file->loopMode, 0);
        // With 100 frames the loop below looks at 0, 33, 66 and 99, so the first and last frames
        // are both covered. Frame 99 must give 4900 / 32768.
        Frames f = readAll(file.get());
        // The ramp of the script: frame i holds 100 i - 5000.
        for (int i = 0; i < c.frames; i += 33)
            EXPECT_FLOAT_EQ(f.left[(size_t)i], (i * 100 - 5000) / 32768.0f) << i;
    }
}

TEST(WavSampleFile, SmplAndInstGiveLoopAndBaseNote)
{
    const std::string dir = headerFixtures();
    auto file = openFile(dir + "/loop_forward.wav");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->loopMode, 1);
    EXPECT_EQ(file->loopStart, 10);
    EXPECT_EQ(file->loopEnd, 20);
    EXPECT_EQ(file->baseNote, 64);
    // The base is the ratio of one cent, the twelve-hundredth root of 2, so the result is 50 cents
    // down, about 0.9715.
    EXPECT_DOUBLE_EQ(file->fineTuneRatio, std::pow(1.0005777895, -50.0));

    // A forward loop ending past the audio plays up to the last frame.
    auto pastEnd = openFile(dir + "/loop_past_end.wav");
    ASSERT_TRUE(pastEnd);
    EXPECT_EQ(pastEnd->loopMode, 1);
    EXPECT_EQ(pastEnd->loopStart, 10);
    EXPECT_EQ(pastEnd->loopEnd, 99);

    // Not forward, reversed, or starting before the audio: no loop.
    for (const char* name : {"loop_alternating.wav", "loop_reversed.wav", "loop_negative_start.wav"}) {
        SCOPED_TRACE(name);
        auto other = openFile(dir + "/" + name);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->loopMode, 0);
    }
}

TEST(WavSampleFile, Float24FileBytesAndReadBack)
{
    std::string dir = makeTempDir("wav24");
    std::string path = dir + "/out.wav";
    std::vector<float> left(300), right(300);
    for (int i = 0; i < 300; ++i) {
        left[(size_t)i] = std::sin(i * 0.05f) * 0.5f;
        // The right channel mirrors the left, so swapped channels would show up as wrong signs.
        right[(size_t)i] = -left[(size_t)i];
    }
    left[0] = 1.0f;
    left[1] = -1.0f;
    left[2] = 1.5f; // clamped
    float* channels[2] = {left.data(), right.data()};
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    EXPECT_EQ(WavSampleFile::writeFloat24File(out, 300, 2, 24, 48000, channels, 67, 100, 200), 1);
    // The writer leaves the stream open for its caller. Closing it flushes the last bytes, which
    // must happen before the file is opened for reading.
    std::fclose(out);

    auto file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->loopMode, 1);
    EXPECT_EQ(file->loopStart, 100);
    EXPECT_EQ(file->loopEnd, 200);
    EXPECT_EQ(file->baseNote, 67);
    EXPECT_EQ(file->bytesPerSample, 3);
    EXPECT_EQ(file->sampleRate, 48000.0f);

    // Full scale: FF FF 7F, -1: 00 00 80, at the data offset.
    std::string bytes = brastel::test::readFileBytes(path);
    size_t data = (size_t)file->dataOffset;
    EXPECT_EQ(bytes.substr(data, 3), std::string("\xFF\xFF\x7F", 3));
    // A frame takes 6 bytes, two channels of 3, so the left samples of frames 0, 1 and 2 start at
    // 0, 6 and 12. The explicit length is needed because the expected bytes begin with zeros,
    // which would otherwise end the string.
    EXPECT_EQ(bytes.substr(data + 6, 3), std::string("\x00\x00\x80", 3));
    EXPECT_EQ(bytes.substr(data + 12, 3), std::string("\xFF\xFF\x7F", 3));

    // sox reads it as the values written (24-bit resolution).
    std::vector<float> ref = soxFloats(path);
    ASSERT_EQ(ref.size(), 600u);
    // Starts at 3 because the first three left samples were set to the limits, and 1.5 cannot come
    // back as written. The tolerance is one 24-bit step.
    for (int i = 3; i < 300; i += 17) {
        EXPECT_NEAR(ref[(size_t)i * 2], left[(size_t)i], 1.0 / 8388608.0);
        EXPECT_NEAR(ref[(size_t)i * 2 + 1], right[(size_t)i], 1.0 / 8388608.0);
    }
    expectSameSamples(file.get(), ref);
}

TEST(WavSampleFile, CopiesKeepSamplesAndFloatCopiesAreRealFloatFiles)
{
    std::string dir = makeTempDir("wavcopy");
    std::string source = dir + "/src.wav";
    // Odd data size: mono 8-bit of an odd length.
    run("sox -D -n -r 22050 -c 1 -b 8 -e unsigned-integer " + shellQuoted(source) + " synth 1001s sine 300");
    std::string stereo = soxSignal(dir, "st.wav", "-r 44100 -b 24", 2);
    for (const std::string& path : {source, stereo}) {
        SCOPED_TRACE(path);
        auto file = openFile(path);
        ASSERT_TRUE(file);
        std::vector<float> ref = soxFloats(path);

        std::string same = path + ".copy.wav";
        // Size 0 keeps the source format, while 4 below asks for 32-bit float samples.
        ASSERT_EQ(file->writeCopy(same.c_str(), 0), 1);
        EXPECT_EQ(soxFloats(same), ref);
        auto reread = openFile(same);
        ASSERT_TRUE(reread);
        expectSameSamples(reread.get(), ref);

        std::string floats = path + ".float.wav";
        ASSERT_EQ(file->writeCopy(floats.c_str(), 4), 1);
        std::string info;
        runCommand("soxi -e " + shellQuoted(floats), &info);
        EXPECT_NE(info.find("Floating Point"), std::string::npos) << info;
        // Exact equality is fair here, since 8-bit and 24-bit values both fit in a float without
        // rounding.
        EXPECT_EQ(soxFloats(floats), ref);
        // Our reader takes integer PCM only, and says so.
        int error = -1;
        EXPECT_FALSE(openFile(floats, &error));
        EXPECT_EQ(error, 6);

        // A header for another integer size would not describe the copied bytes.
        EXPECT_EQ(file->writeCopy((path + ".other.wav").c_str(), file->bytesPerSample == 1 ? 2 : 1), 0);
    }
}

TEST(WavSampleFile, TwoPathWriterOnlyStoresItsPaths)
{
    WavSampleFile writer("/a/one.wav", "/a/two.wav");
    EXPECT_EQ(writer.writeMode, 1);
    EXPECT_STREQ(writer.outputPath.text(), "/a/one.wav");
    EXPECT_STREQ(writer.secondOutputPath.text(), "/a/two.wav");
    // The path for reading stays apart from the two output paths and is empty until a file is
    // opened.
    EXPECT_TRUE(writer.path.isEmpty());
    EXPECT_EQ(writer.fileType, 4);
}
