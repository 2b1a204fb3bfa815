/*
 * Checks reading and writing of FLAC sample files against the sox, flac and metaflac command line
 * tools. Helpers build streams with those tools or with libFLAC directly; the tests then open
 * them, read frames into float buffers and compare with what sox decodes. Buffers are filled
 * beforehand with values outside the -1..1 sample range, so frames that were not written can be
 * told from decoded ones. Reading is covered from the start, from the middle, inside an archive
 * and with failing seeks, followed by loop tags, re-encoding and WAV export.
 */
#include "FlacSampleFile.h"
#include "SampleFileFixtures.h"
#include "WavSampleFile.h"

#include <FLAC/stream_encoder.h>

#include <dirent.h>

using namespace samplefiletest;

namespace {

// A FLAC-coded file made by the flac tool from a sox signal.
std::string flacFromSox(const std::string& dir, const std::string& name, const std::string& soxOptions, int channels,
                        double seconds = 0.25)
{
    // Sox makes the signal as WAV and the flac tool then codes it, so the stream does not depend
    // on the encoder under test.
    std::string wav = soxSignal(dir, name + ".wav", soxOptions, channels, seconds);
    std::string out = dir + "/" + name + ".flc";
    run("flac -s -f -o " + shellQuoted(out) + " " + shellQuoted(wav));
    return out;
}

// A stream of an unusual bit depth, encoded by libFLAC: a ramp of known values.
std::string flacOfBits(const std::string& dir, int bits, int frames, std::vector<int32_t>& values)
{
    // The bit depth is part of the name, so streams of several depths can share one folder.
    std::string out = dir + "/bits" + std::to_string(bits) + ".flc";
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, (unsigned)bits);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, (FLAC__uint64)frames);
    EXPECT_EQ(FLAC__stream_encoder_init_file(encoder, out.c_str(), nullptr, nullptr),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    // The largest positive value of the depth: 2047 for 12 bits, 524287 for 20 bits.
    const int32_t top = (1 << (bits - 1)) - 1;
    values.resize((size_t)frames);
    // The remainder lies in 0..2*top, and subtracting top brings it into -top..top. For 12 bits
    // and i = 2: 15838 % 4095 = 3553, less 2047 gives 1506.
    for (int i = 0; i < frames; ++i)
        values[(size_t)i] = (int32_t)(((long long)i * 7919) % (2LL * top + 1)) - top;
    // The first two values become the extremes of the depth, the lower of which the ramp cannot
    // reach. This needs at least two frames.
    values[0] = top;
    values[1] = -top - 1;
    EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, values.data(), (unsigned)frames));
    EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
    FLAC__stream_encoder_delete(encoder);
    return out;
}

// Counts the folder entries whose name begins with prefix; rfind with position 0 tests the
// beginning alone. A folder that cannot be opened counts as 0.
int countFiles(const std::string& folder, const std::string& prefix)
{
    int n = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                ++n;
        closedir(dir);
    }
    return n;
}

} // namespace

TEST(FlacSampleFile, DecodesFlacToolFilesLikeSox)
{
    std::string dir = makeTempDir("flacsox");
    struct Case {
        int channels, bits, rate;
    };
    for (const Case& c : {Case{1, 16, 44100}, Case{2, 16, 48000}, Case{1, 24, 96000}, Case{2, 24, 44100}}) {
        std::string name = "f" + std::to_string(c.channels) + "_" + std::to_string(c.bits);
        SCOPED_TRACE(name);
        std::string path = flacFromSox(dir, name, "-r " + std::to_string(c.rate) + " -b " + std::to_string(c.bits), c.channels);
        // Starts at -1 so that the 0 checked below must have been written by openFile.
        int error = -1;
        auto file = openFile(path, &error);
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileType, 6);
        EXPECT_EQ(file->channelCount, c.channels);
        EXPECT_EQ(file->bytesPerSample, c.bits / 8);
        EXPECT_EQ(file->sampleRate, (float)c.rate);
        EXPECT_EQ(file->loopMode, 0);
        // Sox is told the format because it does not recognise the .flc ending.
        expectSameSamples(file.get(), soxFloats(path, "-t flac"));
    }
}

TEST(FlacSampleFile, TwelveAndTwentyBitStreamsDecodeAtTheirLevel)
{
    std::string dir = makeTempDir("flacbits");
    // Neither depth fills whole bytes, so scaling by the storage size instead of the real depth
    // would give wrong levels.
    for (int bits : {12, 20}) {
        SCOPED_TRACE(bits);
        std::vector<int32_t> values;
        std::string path = flacOfBits(dir, bits, 5000, values);
        auto file = openFile(path);
        ASSERT_TRUE(file);
        Frames f = readAll(file.get());
        // Full scale is 2^(bits-1), so 12-bit -2048 becomes exactly -1. Dividing by a power of two
        // loses nothing and these values fit a float's precision, which is why exact equality is
        // fair.
        const double scale = std::ldexp(1.0, bits - 1);
        for (int i = 0; i < 5000; i += 41)
            EXPECT_EQ(f.left[(size_t)i], (float)(values[(size_t)i] / scale)) << i;
        // Index 1 holds the most negative value and is missed by the steps of 41 above.
        EXPECT_EQ(f.left[1], -1.0f);
    }
}

TEST(FlacSampleFile, StinfoLoops)
{
    std::string dir = makeTempDir("stinfo");
    // Half a second at 44100 Hz is 22050 frames, which makes 22049 the last valid loop position in
    // the table below.
    std::string path = flacFromSox(dir, "loop", "-r 44100 -b 16", 1, 0.5);
    struct Case {
        const char* value;
        int mode, start, end;
    };
    // The tag reads mode, start, end and a last number. Only mode 1 with a non-negative start and
    // an end not before it yields a loop; otherwise all three fields stay 0. Positions past the
    // end are cut, the start as well as the end.
    const Case cases[] = {{"1 1000 5000 -1", 1, 1000, 5000},
                          {"0 0 0 -1", 0, 0, 0},
                          // Past the end: cut to the last of the 22050 frames.
                          {"1 1000 99999999 -1", 1, 1000, 22049},
                          {"1 30000 99999999 -1", 1, 22049, 22049},
                          {"1 -5 1000 -1", 0, 0, 0},
                          {"2 1000 99999999 -1", 0, 0, 0},
                          {"1 5000 1000 -1", 0, 0, 0},     // reversed: no loop
                          {"garbage", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // One file serves all the cases, and setting a tag adds to those already there, so the
        // previous STINFO has to go first.
        run("metaflac --remove-tag=STINFO " + shellQuoted(path));
        run("metaflac --set-tag=" + shellQuoted(std::string("STINFO=") + c.value) + " " + shellQuoted(path));
        auto file = openFile(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->loopMode, c.mode);
        EXPECT_EQ(file->loopStart, c.start);
        EXPECT_EQ(file->loopEnd, c.end);
    }
}

TEST(FlacSampleFile, InsideArchiveDecodesLikeLooseFile)
{
    std::string dir = makeTempDir("flacdb");
    std::string tree = dir + "/Lib";
    run("mkdir -p " + shellQuoted(tree + "/Samples"));
    std::string loose = flacFromSox(dir, "piano", "-r 44100 -b 24", 2, 1.5);
    run("cp " + shellQuoted(loose) + " " + shellQuoted(tree + "/Samples/piano.flc"));
    // Both copies get the same tag before packing. The loop end of 60000 lies within the 66150
    // frames of 1.5 seconds, so it is not cut.
    run("metaflac --set-tag=STINFO='1 100 60000 -1' " + shellQuoted(loose) + " " + shellQuoted(tree + "/Samples/piano.flc"));
    // Neighbours before and after, so the entry sits inside the archive.
    brastel::test::writeFileBytes(tree + "/Samples/a.txt", std::string(333, 'a'));
    brastel::test::writeFileBytes(tree + "/Samples/z.txt", std::string(777, 'z'));
    // A folder of its own holds nothing but the archive, so the path opened below cannot be
    // satisfied by the unpacked tree.
    std::string packed = dir + "/Packed";
    run("mkdir -p " + shellQuoted(packed));
    run(brastel::test::systemPython() + " " + shellQuoted(sourcePath("tools/dbarchive.py")) + " pack " + shellQuoted(tree) + " "
        + shellQuoted(packed + "/Lib.db"));

    auto looseFile = openFile(loose);
    // There is no Lib folder on disk here; the path leads through Lib.db to the entry inside it.
    auto inside = openFile(packed + "/Lib/Samples/piano.flc");
    ASSERT_TRUE(looseFile);
    ASSERT_TRUE(inside);
    SimpleString where;
    uint64_t offset = 0;
    // Names the archive itself and the entry's position in it. The offset is not 0, so reading
    // from the archive's first byte would not find the stream.
    inside->getPhysicalLocation(where, &offset);
    EXPECT_STREQ(where.text(), (packed + "/Lib.db").c_str());
    EXPECT_GT(offset, 0u);
    EXPECT_EQ(inside->frameCount, looseFile->frameCount);
    EXPECT_EQ(inside->loopMode, 1);
    EXPECT_EQ(inside->loopStart, 100);
    EXPECT_EQ(inside->loopEnd, 60000);
    Frames a = readAll(looseFile.get());
    Frames b = readAll(inside.get());
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);

    // Seeking inside the archive works too.
    const int32_t from = 40000;
    // 5.0 cannot be a decoded sample, so it marks the frames that were left alone.
    std::vector<float> left((size_t)inside->frameCount, 5.0f), right((size_t)inside->frameCount, 5.0f);
    float* dest[2] = {left.data(), right.data()};
    // Frames land at their own file index, so the buffers span the whole file and the count is the
    // file's length, even though reading begins at 40000.
    int32_t count = inside->frameCount;
    ASSERT_EQ(inside->readFrames(2, dest, &count, from, -1, 0.0f, 0, nullptr), 0);
    // The frame just before the start must be untouched: a seek may land earlier in a block, and
    // those extra frames have to be dropped.
    EXPECT_EQ(left[(size_t)from - 1], 5.0f);
    for (int32_t i = from; i < inside->frameCount; i += 1009)
        EXPECT_EQ(left[(size_t)i], a.left[(size_t)i]) << i;
}

TEST(FlacSampleFile, DecodeStopsAfterTheBlockReachingTheEnd)
{
    std::string dir = makeTempDir("flacend");
    std::string path = flacFromSox(dir, "long", "-r 44100 -b 16", 1, 3.0);
    auto file = openFile(path);
    ASSERT_TRUE(file);
    std::vector<float> ref = soxFloats(path, "-t flac");
    std::vector<float> left((size_t)file->frameCount, 3.0f);
    // One channel is read, so the second destination may be null.
    float* dest[2] = {left.data(), nullptr};
    // Ends inside a block: with 4096 samples each, 12 blocks reach 49152 and the 13th reaches
    // 53248.
    int32_t count = 49992;
    ASSERT_EQ(file->readFrames(1, dest, &count, 0, -1, 0.0f, 0, nullptr), 0);
    // The published count stops at the request and not at the end of the block that was decoded to
    // reach it.
    EXPECT_EQ(file->stream.availableFrames.load(), 49992);
    EXPECT_EQ(left[49991], ref[49991]);
    // The first frame past the request stays unwritten, although its block was decoded.
    EXPECT_EQ(left[49992], 3.0f);

    // From frame 100000 on, through the seek.
    std::fill(left.begin(), left.end(), 3.0f);
    // The buffer has just been refilled, so data from the first read cannot pass for the result of
    // this one.
    count = file->frameCount;
    ASSERT_EQ(file->readFrames(1, dest, &count, 100000, -1, 0.0f, 0, nullptr), 0);
    EXPECT_EQ(left[99999], 3.0f);
    for (int32_t i = 100000; i < file->frameCount; i += 501)
        EXPECT_EQ(left[(size_t)i], ref[(size_t)i]) << i;
    // The counter is a position in the file, not the number of frames delivered: it ends at the
    // file length although reading began at 100000.
    EXPECT_EQ(file->stream.availableFrames.load(), file->frameCount);

    // A file that went missing: zeroed destinations and code 1.
    std::string moved = path + ".gone";
    // The file object stays as it is and only the path goes away, so the next read has to notice
    // the loss.
    run("mv " + shellQuoted(path) + " " + shellQuoted(moved));
    count = 100;
    EXPECT_EQ(file->readFrames(1, dest, &count, 0, -1, 0.0f, 0, nullptr), 1);
    // The buffer held 3.0 here, so the zeros come from the failed read itself.
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(left[99], 0.0f);
}

TEST(FlacSampleFile, SeeksWithoutSeekTable)
{
    std::string dir = makeTempDir("flacnoseek");
    std::string wav = soxSignal(dir, "s.wav", "-r 44100 -b 16", 1, 3.0);
    std::string path = dir + "/s.flc";
    // Without a seek table the decoder has to search the stream for the wanted frame.
    run("flac -s -f --no-seektable -o " + shellQuoted(path) + " " + shellQuoted(wav));
    auto file = openFile(path);
    ASSERT_TRUE(file);
    // The reference comes from the WAV that was encoded; the coding is lossless, so both must
    // agree exactly.
    std::vector<float> ref = soxFloats(wav);
    std::vector<float> left((size_t)file->frameCount, 3.0f);
    float* dest[2] = {left.data(), nullptr};
    int32_t count = file->frameCount;
    ASSERT_EQ(file->readFrames(1, dest, &count, 100000, -1, 0.0f, 0, nullptr), 0);
    EXPECT_EQ(left[99999], 3.0f);
    for (int32_t i = 100000; i < file->frameCount; i += 499)
        EXPECT_EQ(left[(size_t)i], ref[(size_t)i]) << i;
}

namespace {

// A file whose seeks fail anywhere but at the start (a rewind still works).
class UnseekableFlacFile : public FlacSampleFile {
public:
    using FlacSampleFile::FlacSampleFile;
    // Lets the test prove that a seek was really tried and refused, and that the fallback was not
    // reached some other way.
    int refusedSeeks = 0;

protected:
    ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 offset) override
    {
        // Offset 0 is let through because decoding again from the start needs that rewind.
        if (offset != 0) {
            ++refusedSeeks;
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }
        return FlacSampleFile::seek_callback(offset);
    }
};

} // namespace

TEST(FlacSampleFile, FailedSeekFallsBackToDecodingFromTheStart)
{
    std::string dir = makeTempDir("flacseekfail");
    std::string path = flacFromSox(dir, "s", "-r 44100 -b 16", 2, 3.0);
    std::vector<float> ref = soxFloats(path, "-t flac");
    // Built directly because the override belongs to this subclass; open() therefore has to be
    // called by hand.
    UnseekableFlacFile file(path.c_str());
    ASSERT_EQ(file.open(), 0);
    std::vector<float> left((size_t)file.frameCount, 3.0f), right((size_t)file.frameCount, 3.0f);
    float* dest[2] = {left.data(), right.data()};
    int32_t count = file.frameCount;
    // The refused seeks must not surface as an error: the read still reports 0.
    ASSERT_EQ(file.readFrames(2, dest, &count, 100000, -1, 0.0f, 0, nullptr), 0);
    EXPECT_GT(file.refusedSeeks, 0);
    // On the fallback path the first 100000 frames are decoded again, but must not reach the
    // caller.
    EXPECT_EQ(left[99999], 3.0f);
    for (int32_t i = 100000; i < file.frameCount; i += 499) {
        // The sox reference is interleaved: frame 100000 has its left sample at 200000 and its
        // right one at 200001.
        EXPECT_EQ(left[(size_t)i], ref[(size_t)i * 2]) << i;
        EXPECT_EQ(right[(size_t)i], ref[(size_t)i * 2 + 1]) << i;
    }
    EXPECT_EQ(file.stream.availableFrames.load(), file.frameCount);
}

TEST(FlacSampleFile, RejectsMoreThanTwoChannelsAndNonFlac)
{
    std::string dir = makeTempDir("flacbad");
    std::string wav = dir + "/six.wav";
    run("sox -D -n -r 44100 -c 6 -b 16 " + shellQuoted(wav) + " synth 0.05 sine 100");
    std::string six = dir + "/six.flc";
    // A valid stream that the flac tool accepts, so the refusal below is due to the channel count
    // alone. It has its own code, distinct from the one for undecodable data.
    run("flac -s -f --channel-map=none -o " + shellQuoted(six) + " " + shellQuoted(wav));
    int error = -1;
    EXPECT_FALSE(openFile(six, &error));
    EXPECT_EQ(error, 6);
    std::string junk = dir + "/junk.flc";
    // Begins with the genuine four-byte FLAC marker, so checking the marker alone would not reject
    // it.
    brastel::test::writeFileBytes(junk, "fLaC but not really");
    EXPECT_FALSE(openFile(junk, &error));
    EXPECT_EQ(error, 9);
}

TEST(FlacSampleFile, EncoderOutputPassesTheFlacTools)
{
    std::string dir = makeTempDir("flacenc");
    // WAV stores samples with the low byte first and AIFF with the high byte first, so both byte
    // orders pass through the encoder.
    for (const std::string ext : {"wav", "aif"}) {
        for (int bits : {16, 24}) {
            SCOPED_TRACE(ext + std::to_string(bits));
            std::string source = dir + "/src" + std::to_string(bits) + "." + ext;
            // The two channels carry different tones, so swapped or duplicated channels would show
            // up in the comparison.
            run("sox -D -n -r 48000 -c 2 -b " + std::to_string(bits) + " " + soxOutputType(source) + shellQuoted(source)
                + " synth 0.9 sine 440 sine 550 gain -1");
            auto file = openFile(source);
            ASSERT_TRUE(file);
            // The loop is set on the open object and not in the source file; the encoder has to
            // take it from these fields.
            file->loopMode = 1;
            file->loopStart = 123;
            file->loopEnd = 40000;
            std::string out = dir + "/out" + std::to_string(bits) + ext + ".flc";
            // Compared with the count before the call instead of with 0, so files already in the
            // folder do not matter.
            const int before = countFiles(brastel::test::sandboxDir(), "flacencode");
            ASSERT_EQ(file->writeFlacCopy(out.c_str()), 1);
            EXPECT_EQ(countFiles(brastel::test::sandboxDir(), "flacencode"), before); // scratch removed

            // Test mode decodes the whole stream and verifies its checksums.
            EXPECT_EQ(runCommand("flac -s -t " + shellQuoted(out)), 0);
            std::string decoded = out + ".wav";
            run("flac -s -f -d -o " + shellQuoted(decoded) + " " + shellQuoted(out));
            // FLAC is lossless, so the decoded samples must equal the source exactly, without a
            // tolerance.
            EXPECT_EQ(soxFloats(decoded), soxFloats(source));
            std::string listing;
            runCommand("metaflac --list " + shellQuoted(out), &listing);
            EXPECT_NE(listing.find("bits-per-sample: " + std::to_string(bits)), std::string::npos);
            EXPECT_NE(listing.find("comment[0]: STINFO=1 123 40000 -1"), std::string::npos) << listing;
            EXPECT_NE(listing.find("type: 1 (PADDING)"), std::string::npos);
            EXPECT_NE(listing.find("length: 1234"), std::string::npos);
            // Seek points are rounded down to a block start: sample 40000 lies in block 9, counted
            // from 0, which begins at 9 * 4096 = 36864.
            EXPECT_NE(listing.find("type: 3 (SEEKTABLE)"), std::string::npos);
            // 0.9 s at 48 kHz = 43200 samples: points at 0, 10000, ... 40000.
            EXPECT_NE(listing.find("seek points: 5"), std::string::npos) << listing;
            // Each point lands on the start of the block holding its sample (4096-sample blocks).
            EXPECT_NE(listing.find("point 4: sample_number=36864"), std::string::npos) << listing;

            // Closes the circle: the reader must recover from the written file the loop that was
            // set above and the same samples.
            auto reread = openFile(out);
            ASSERT_TRUE(reread);
            EXPECT_EQ(reread->loopMode, 1);
            EXPECT_EQ(reread->loopStart, 123);
            EXPECT_EQ(reread->loopEnd, 40000);
            expectSameSamples(reread.get(), soxFloats(source));
        }
    }
    // No loop: zeros are written.
    std::string plain = dir + "/plain.wav";
    run("sox -D -n -r 44100 -c 1 -b 16 " + shellQuoted(plain) + " synth 0.1 sine 300");
    auto file = openFile(plain);
    ASSERT_TRUE(file);
    // A start position without a loop mode must not leak into the tag, which the check for zeros
    // shows.
    file->loopStart = 5;
    ASSERT_EQ(file->writeFlacCopy((dir + "/plain.flc").c_str()), 1);
    std::string listing;
    runCommand("metaflac --list " + shellQuoted(dir + "/plain.flc"), &listing);
    EXPECT_NE(listing.find("STINFO=0 0 0 -1"), std::string::npos);

    // An 8-bit source: no file.
    std::string eight = dir + "/eight.wav";
    run("sox -D -n -r 44100 -c 1 -b 8 " + shellQuoted(eight) + " synth 0.1 sine 300");
    // The source opens normally; it is the encoder that refuses this depth.
    auto eightFile = openFile(eight);
    ASSERT_TRUE(eightFile);
    EXPECT_EQ(eightFile->writeFlacCopy((dir + "/eight.flc").c_str()), 0);
    EXPECT_TRUE(brastel::test::readFileBytes(dir + "/eight.flc").empty());
    // A destination that cannot be written reports failure.
    EXPECT_EQ(file->writeFlacCopy((dir + "/no/such/folder/x.flc").c_str()), 0);
}

TEST(FlacSampleFile, CopyAndExportWav24)
{
    std::string dir = makeTempDir("flacexport");
    std::string path = flacFromSox(dir, "e", "-r 44100 -b 24", 2, 0.3);
    run("metaflac --set-tag=STINFO='1 10 2000 -1' " + shellQuoted(path));
    auto file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->writeFlacCopy((dir + "/copy.flc").c_str()), 1);
    // A source that is already FLAC is copied byte for byte, tag included, and not encoded again.
    EXPECT_EQ(brastel::test::readFileBytes(dir + "/copy.flc"), brastel::test::readFileBytes(path));
    EXPECT_EQ(file->writeFlacCopy((dir + "/no/such/x.flc").c_str()), 0);

    std::string wav = dir + "/export.wav";
    // Export decodes to 24-bit WAV and carries the loop from the STINFO tag over into the WAV
    // file.
    ASSERT_EQ(file->writeCopy(wav.c_str(), 0), 1);
    EXPECT_EQ(soxFloats(wav), soxFloats(path, "-t flac"));
    auto exported = openFile(wav);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->bytesPerSample, 3);
    EXPECT_EQ(exported->loopMode, 1);
    EXPECT_EQ(exported->loopStart, 10);
    EXPECT_EQ(exported->loopEnd, 2000);
    EXPECT_EQ(exported->baseNote, 60);
    EXPECT_EQ(file->writeCopy((dir + "/no/such/x.wav").c_str(), 0), 0);

    // Full-scale positive 24-bit exports as FF FF 7F.
    std::vector<int32_t> values;
    std::string full = dir + "/full.flc";
    {
        FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_channels(encoder, 1);
        FLAC__stream_encoder_set_bits_per_sample(encoder, 24);
        FLAC__stream_encoder_set_sample_rate(encoder, 44100);
        ASSERT_EQ(FLAC__stream_encoder_init_file(encoder, full.c_str(), nullptr, nullptr),
                  FLAC__STREAM_ENCODER_INIT_STATUS_OK);
        // The two extremes of 24 bits, then 0 and 1: together they show sign handling, clipping
        // and byte order.
        FLAC__int32 samples[4] = {8388607, -8388608, 0, 1};
        FLAC__stream_encoder_process_interleaved(encoder, samples, 4);
        FLAC__stream_encoder_finish(encoder);
        FLAC__stream_encoder_delete(encoder);
    }
    auto fullFile = openFile(full);
    ASSERT_TRUE(fullFile);
    std::string fullWav = dir + "/full.wav";
    ASSERT_EQ(fullFile->writeCopy(fullWav.c_str(), 0), 1);
    auto fullRead = openFile(fullWav);
    ASSERT_TRUE(fullRead);
    std::string bytes = brastel::test::readFileBytes(fullWav);
    // Compares the sample data behind the WAV header: 4 frames of 3 bytes, low byte first. 8388607
    // becomes FF FF 7F, -8388608 becomes 00 00 80 and 1 becomes 01 00 00. The length 12 is given
    // explicitly because the text contains zero bytes that would otherwise end it.
    EXPECT_EQ(bytes.substr((size_t)fullRead->dataOffset, 12),
              std::string("\xFF\xFF\x7F\x00\x00\x80\x00\x00\x00\x01\x00\x00", 12));

    // Raw frames: 24-bit little-endian.
    unsigned char raw[12];
    // Passed by pointer: it holds the number of frames wanted and is checked again after the call.
    int32_t frames = 4;
    EXPECT_EQ(fullFile->readRawFrames(0, raw, &frames), 0);
    EXPECT_EQ(frames, 4);
    // Raw reading must give the same bytes that the export wrote, so both paths agree on layout
    // and scaling.
    EXPECT_EQ(std::string((char*)raw, 12), bytes.substr((size_t)fullRead->dataOffset, 12));
}
