/*
 * Checks the AIFF reader and writer against two outside references: files and decodes made by sox,
 * and headers built byte by byte. The tests follow one path: make a file, open it through openFile
 * or the class itself, compare the header fields, then compare the decoded samples. The writer
 * tests go the other way, writing through an opened file and reading the result with sox and with
 * the class. An open gives 0 on success and 6 for a file that is refused, while the write calls
 * give 1 on success.
 */
#include "AiffSampleFile.h"
#include "SampleFileFixtures.h"

#include <cmath>

using namespace samplefiletest;

// Covers the sample widths from 8 to 32 bits in mono or stereo, with sox as the reference decoder
// for the same file.
TEST(AiffSampleFile, ReadsSoxAiffAndAifcLikeSox)
{
    std::string dir = makeTempDir("aiffsox");
    struct Case {
        const char* ext;
        int channels, bits, rate;
    };
    const Case cases[] = {{"aif", 1, 8, 44100},   {"aiff", 2, 8, 48000},  {"aif", 1, 16, 96000},
                          {"aif", 2, 16, 44100},  {"aif", 1, 24, 44100},  {"aiff", 2, 24, 96000},
                          {"aif", 2, 32, 48000},  {"aifc", 1, 16, 44100}, {"aifc", 2, 24, 48000}};
    for (const Case& c : cases) {
        std::string name = std::string("s") + std::to_string(c.channels) + "_" + std::to_string(c.bits) + "_"
                           + std::to_string(c.rate) + "." + c.ext;
        SCOPED_TRACE(name);
        std::string path = soxSignal(dir, name, "-r " + std::to_string(c.rate) + " -b " + std::to_string(c.bits), c.channels);
        // Starts at a value that is neither success nor a refusal, so the check for 0 proves that
        // openFile set it.
        int error = -1;
        auto file = openFile(path, &error);
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileType, 1);
        EXPECT_EQ(file->littleEndian, 0);
        EXPECT_EQ(file->channelCount, c.channels);
        EXPECT_EQ(file->bytesPerSample, c.bits / 8);
        EXPECT_EQ(file->sampleRate, (float)c.rate);
        // fileType is 1 for both kinds, so the extension in the table is what tells an AIFC file
        // from a plain AIFF here.
        EXPECT_EQ(static_cast<AiffSampleFile*>(file.get())->isAifc, std::string(c.ext) == "aifc");
        // Samples of up to 24 bits fit a float exactly, so they must match with no tolerance. A
        // 32-bit sample has more digits than a float keeps, so rounding may differ there.
        expectSameSamples(file.get(), soxFloats(path), c.bits == 32 ? kSoxFloat32Tolerance : 0.0f);
    }
}

// AIFF stores 8-bit samples as signed bytes: 0x80 is -128 and gives -1.0, 0xC0 is -64 and gives
// -0.5, 0x7F is 127 and gives 127/128. Read as unsigned with a middle of 128, the first byte would
// give 0.
TEST(AiffSampleFile, EightBitIsSigned)
{
    std::string dir = makeTempDir("aiff8");
    std::string path = dir + "/x.aif";
    // FORM/AIFF, one channel, 4 frames of signed bytes.
    std::string comm("\x00\x01\x00\x00\x00\x04\x00\x08\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 18);
    // The SSND body opens with two 4-byte fields, offset and block size, both 0 here. With the 4
    // sample bytes that makes 12, the 0x0C in its chunk header. The explicit lengths keep the zero
    // bytes, where a plain literal would end at the first one.
    std::string ssnd = std::string(8, '\0') + std::string("\x80\xC0\x00\x7F", 4);
    std::string body = "AIFF" + std::string("COMM\x00\x00\x00\x12", 8) + comm + std::string("SSND\x00\x00\x00\x0C", 8) + ssnd;
    // The size is big-endian and fills just the low byte. The body has 4 + 8 + 18 + 8 + 12 = 50
    // bytes, and a body of 256 or more would need the other bytes too.
    std::string size = {0, 0, 0, (char)body.size()};
    ASSERT_TRUE(brastel::test::writeFileBytes(path, "FORM" + size + body));
    auto file = openFile(path);
    ASSERT_TRUE(file);
    Frames f = readAll(file.get());
    EXPECT_FLOAT_EQ(f.left[0], -1.0f);
    EXPECT_FLOAT_EQ(f.left[1], -0.5f);
    EXPECT_FLOAT_EQ(f.left[2], 0.0f);
    EXPECT_FLOAT_EQ(f.left[3], 127.0f / 128.0f);
}

// Opens prepared headers that are valid, broken or odd, and checks the error code, the frame count
// and the loop. A marker that ends a loop names the frame after it, so loopEnd is one less: 51
// gives 50, and an end marker at 0 gives -1 with loopMode 0.
TEST(AiffSampleFile, HeaderWalkCases)
{
    const std::string dir = headerFixtures();
    struct Case {
        const char* name;
        int code, frames, loopMode, loopStart, loopEnd;
    };
    const Case cases[] = {
        {"good.aif", 0, 100, 0, 0, 0},
        {"six_channels.aif", 6, 0, 0, 0, 0},
        {"twelve_bits.aif", 6, 0, 0, 0, 0},
        {"no_comm.aif", 6, 0, 0, 0, 0},
        {"no_ssnd.aif", 6, 0, 0, 0, 0},
        {"truncated.aif", 6, 0, 0, 0, 0},
        {"frames_past_end.aif", 0, 100, 0, 0, 0},
        {"aifc_none.aifc", 0, 100, 0, 0, 0},
        // An AIFC COMM of the plain 18 bytes carries no compression: uncompressed.
        {"aifc_short_comm.aifc", 0, 100, 0, 0, 0},
        {"aifc_sowt.aifc", 6, 0, 0, 0, 0},
        {"odd_chunk.aif", 0, 100, 0, 0, 0},
        // Sustain loop from marker 1 at 10 to marker 2 at 51 (exclusive).
        {"inst_then_mark.aif", 0, 100, 1, 10, 50},
        {"mark_then_inst.aif", 0, 100, 1, 10, 50},
        {"mark_end_zero.aif", 0, 100, 0, 0, -1},
        {"mark_reversed.aif", 0, 100, 0, 60, 29},
        // A forward loop past the audio is cut to the last frame; other kinds go.
        {"mark_past_end.aif", 0, 100, 1, 10, 99},
        {"mark_past_end_alternating.aif", 0, 100, 0, 0, 0},
        {"mark_count_lies.aif", 0, 100, 0, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int error = -1;
        auto file = openFile(dir + "/" + c.name, &error);
        EXPECT_EQ(error, c.code);
        // A refused file has no object to look at. A good file that fails to open is still caught
        // by the code check above.
        if (!file)
            continue;
        EXPECT_EQ(file->frameCount, c.frames);
        EXPECT_EQ(file->loopMode, c.loopMode);
        EXPECT_EQ(file->loopStart, c.loopStart);
        EXPECT_EQ(file->loopEnd, c.loopEnd);
        Frames f = readAll(file.get());
        // Steps of 33 hit frames 0, 33, 66 and 99, so both the first and the last of the 100
        // frames are checked. Frame i holds i * 100 - 5000: -5000 at the start and 4900 at the
        // end.
        for (int i = 0; i < c.frames; i += 33)
            EXPECT_FLOAT_EQ(f.left[(size_t)i], (i * 100 - 5000) / 32768.0f) << i;
    }
    auto tuned = openFile(dir + "/inst_then_mark.aif");
    ASSERT_TRUE(tuned);
    EXPECT_EQ(tuned->baseNote, 62);
    // 1.0005777895 is the ratio of one cent, 2^(1/1200), so the expected value is 50 cents down,
    // about 0.9715.
    EXPECT_DOUBLE_EQ(tuned->fineTuneRatio, std::pow(1.0005777895, -50.0));
}

TEST(AiffSampleFile, Extended80RoundTrip)
{
    // The exponent 0x400E is 16383 + 15, and the mantissa starts with 0xAC44, which is 44100 with
    // its top bit at 2^15.
    const unsigned char rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(AiffSampleFile::readExtended80(rate44100), 44100.0);
    unsigned char out[10];
    AiffSampleFile::writeExtended80(out, 44100.0);
    EXPECT_EQ(std::memcmp(out, rate44100, 10), 0);
    // The 64-bit mantissa has room for the 53 bits of a double, so the round trip must be exact,
    // also for negative, fractional and very large or small values.
    for (double v : {1.0, 0.5, 22050.0, 96000.0, 8000.25, -3.75, 1e-300, 1e300}) {
        AiffSampleFile::writeExtended80(out, v);
        EXPECT_EQ(AiffSampleFile::readExtended80(out), v) << v;
    }
    // Zero has no leading one bit to normalise, and infinity takes the highest exponent, 0x7FFF.
    // Both need handling apart from ordinary numbers.
    AiffSampleFile::writeExtended80(out, 0.0);
    EXPECT_EQ(AiffSampleFile::readExtended80(out), 0.0);
    AiffSampleFile::writeExtended80(out, HUGE_VAL);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_TRUE(std::isinf(AiffSampleFile::readExtended80(out)));
}

TEST(AiffSampleFile, Pcm16FileReadsBackInSoxWithMarkersKept)
{
    const std::string dir = makeTempDir("aiffw");
    std::string path = dir + "/loop.aif";
    // The write replaces the file that was opened, so the test works on its own copy and leaves
    // the shared fixture as it is.
    ASSERT_TRUE(brastel::test::writeFileBytes(path, brastel::test::readFileBytes(headerFixtures() + "/inst_then_mark.aif")));
    auto file = openFile(path);
    ASSERT_TRUE(file);
    std::vector<float> left(500), right(500);
    for (int i = 0; i < 500; ++i) {
        // The ramp runs from -250/256 to 249/256, so no sample reaches the clipping limits.
        left[(size_t)i] = (i - 250) / 256.0f;
        right[(size_t)i] = 0.25f;
    }
    float* channels[2] = {left.data(), right.data()};
    EXPECT_EQ(file->writePcm16File(channels, 2, 500, 32000.0f), 1);
    std::vector<float> ref = soxFloats(path);
    ASSERT_EQ(ref.size(), 1000u);
    for (int i = 0; i < 500; i += 7) {
        // The writer scales by 32767 and cuts toward zero, while reading divides by 32768: 0.25
        // becomes 8191.75, is stored as 8191 and reads as 8191/32768. sox interleaves the
        // channels, so frame i has left at 2i and right at 2i + 1.
        EXPECT_FLOAT_EQ(ref[(size_t)i * 2], (int)(left[(size_t)i] * 32767.0f) / 32768.0f) << i;
        EXPECT_FLOAT_EQ(ref[(size_t)i * 2 + 1], (int)(0.25f * 32767.0f) / 32768.0f);
    }
    auto reread = openFile(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->frameCount, 500);
    EXPECT_EQ(reread->sampleRate, 32000.0f);
    // The loop from the old markers must outlive the new audio, although the length went from 100
    // to 500 frames and the rate changed.
    EXPECT_EQ(reread->loopMode, 1);
    EXPECT_EQ(reread->loopStart, 10);
    EXPECT_EQ(reread->loopEnd, 50);
    expectSameSamples(reread.get(), ref);

    AiffSampleFile unwritable("/nonexistent-folder/x.aif");
    EXPECT_EQ(unwritable.writePcm16File(channels, 2, 10, 44100.0f), 0);
}

TEST(AiffSampleFile, Pcm16FileClipsLoudSamplesInsteadOfWrapping)
{
    const std::string dir = makeTempDir("aiffclip");
    std::string path = dir + "/loud.aif";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, brastel::test::readFileBytes(headerFixtures() + "/inst_then_mark.aif")));
    auto file = openFile(path);
    ASSERT_TRUE(file);
    std::vector<float> left = {1.5f, -1.5f, std::nanf(""), 0.5f, 1e30f};
    std::vector<float> right(left.size(), 0.0f);
    float* channels[2] = {left.data(), right.data()};
    EXPECT_EQ(file->writePcm16File(channels, 2, int32_t(left.size()), 44100.0f), 1);
    std::vector<float> ref = soxFloats(path);
    ASSERT_EQ(ref.size(), left.size() * 2);
    // 1.5 scales to 49150, which would wrap to -16386 in 16 bits. The limits are 32767 and -32768,
    // NaN becomes 0, and 1e30 does not even fit an int, so the limit has to apply before the
    // conversion.
    const int expected[] = {32767, -32768, 0, 16383, 32767};
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_FLOAT_EQ(ref[i * 2], expected[i] / 32768.0f) << i;
}

TEST(AiffSampleFile, CopiesAndFloatCopies)
{
    std::string dir = makeTempDir("aiffcopy");
    std::string path = soxSignal(dir, "s.aif", "-r 44100 -b 24", 2);
    auto file = openFile(path);
    ASSERT_TRUE(file);
    std::vector<float> ref = soxFloats(path);

    std::string same = dir + "/same.aif";
    // The second argument picks the sample format: 0 keeps that of the source, 4 writes 4-byte
    // floats.
    ASSERT_EQ(file->writeCopy(same.c_str(), 0), 1);
    EXPECT_EQ(soxFloats(same), ref);

    std::string floats = dir + "/floats.aifc";
    ASSERT_EQ(file->writeCopy(floats.c_str(), 4), 1);
    std::string info;
    runCommand("soxi -e " + shellQuoted(floats), &info);
    EXPECT_NE(info.find("Floating Point"), std::string::npos) << info;
    EXPECT_EQ(soxFloats(floats), ref);
    int error = -1;
    // The float copy is valid for sox, yet openFile refuses it with code 6.
    EXPECT_FALSE(openFile(floats, &error));
    EXPECT_EQ(error, 6);
}

TEST(AiffLoopSampleFile, ReadsBeatsSignatureAndTransients)
{
    std::string dir = makeTempDir("aiffloop");
    std::string path = dir + "/loop.aif";
    // Builds the chunks in big-endian order. ch() adds no pad byte, which works because the bodies
    // have even lengths: 18, 16, 148 and 16 bytes. In trns, 76 bytes come before the entries, and
    // an entry of 24 bytes has its position in the second 32-bit field.
    std::string script = "import struct,sys\n"
                         "comm=struct.pack('>hIh',1,4,16)+bytes([0x40,0x0E,0xAC,0x44,0,0,0,0,0,0])\n"
                         "ssnd=struct.pack('>II',0,0)+b'\\0'*8\n"
                         "basc=struct.pack('>IIIhh',1,8,0,3,4)\n"
                         "trns=b'\\0'*76+b''.join(struct.pack('>IIIIII',0,p,0,0,0,0) for p in (5,17,29))\n"
                         "def ch(i,b): return i+struct.pack('>I',len(b))+b\n"
                         "body=b'AIFF'+ch(b'COMM',comm)+ch(b'basc',basc)+ch(b'trns',trns)+ch(b'SSND',ssnd)\n"
                         "open(sys.argv[1],'wb').write(b'FORM'+struct.pack('>I',len(body))+body)\n";
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/make.py", script));
    ASSERT_TRUE(run("python3 " + shellQuoted(dir + "/make.py") + " " + shellQuoted(path)));
    AiffLoopSampleFile file(path.c_str());
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.frameCount, 4);
    EXPECT_EQ(file.beats, 8);
    EXPECT_EQ(file.signatureNumerator, 3);
    EXPECT_EQ(file.signatureDenominator, 4);
    EXPECT_EQ(file.hasTransients, 1);
    // Three entries: the count is one less than the entries present.
    ASSERT_EQ(file.transientCount, 2);
    // The positions come in file order. The third one, 29, lies outside the reported count and is
    // left unchecked.
    EXPECT_EQ(file.transientPositions[0], 5);
    EXPECT_EQ(file.transientPositions[1], 17);
}
