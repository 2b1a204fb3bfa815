/*
 * Checks how sample files are recognised, opened, read, loaded in the background and split by
 * channel. Most tests make small audio files in a temporary directory, mainly with sox, open them
 * through the fixtures and compare the decoded floats with what sox reads from the same audio. The
 * hand-built cases write raw bytes instead, so that the expected values follow from the bytes
 * alone. Reads with destinations fill the caller's buffers; reads without them work on the file's
 * own stream, whose preloaded head, full buffers and frame count are shared with pool jobs. The
 * background tests therefore configure the pool first and wait on atomics or take the stream's
 * mutex before looking.
 */
#include "FileReader.h"
#include "OpenCounter.h"
#include "SampleFileFixtures.h"
#include "StringList.h"
#include "WavSampleFile.h"

#include <chrono>
#include <map>
#include <random>
#include <thread>

using namespace samplefiletest;

namespace {

// Returns the path even when the write fails, since EXPECT only records the failure; the caller's
// own check then fails as well.
std::string writeBytes(const std::string& dir, const std::string& name, const std::string& bytes)
{
    std::string path = dir + "/" + name;
    EXPECT_TRUE(brastel::test::writeFileBytes(path, bytes));
    return path;
}

} // namespace

// The extension picks the type first and the first bytes may then change it. FORM or fLaC turns a
// .wav into 1 or 6, but RIFF leaves a .aiff at 1 and a .flc at 6. Content too short or empty
// leaves the extension's answer. Extensions match in the listed spellings, so "e.Wav" gives 0
// where "b.WAV" is accepted, while the tag itself also matches in lower case (o.wav).
TEST(SampleFileType, ExtensionThenContent)
{
    std::string dir = makeTempDir("types");
    // Forty zero bytes follow each tag, so only the first four bytes tell these contents apart.
    const std::string flac = "fLaC" + std::string(40, '\0');
    const std::string form = "FORM" + std::string(40, '\0');
    const std::string lowerForm = "form" + std::string(40, '\0');
    const std::string riff = "RIFF" + std::string(40, '\0');
    struct Case {
        const char* name;
        std::string content;
        int type;
    };
    // Of the two names without an extension, only "audio" is taken as a sample file; "sound" gives
    // 0 although it holds a FLAC tag.
    const Case cases[] = {
        {"a.wav", riff, 4},      {"b.WAV", form, 1},       {"c.wav", flac, 6},      {"d.wav", "RI", 4},
        {"e.Wav", riff, 0},      {"f.aif", flac, 6},       {"g.aiff", riff, 1},     {"h.AIFC", form, 1},
        {"i.AIF", flac, 6},      {"j.aifc", "", 1},        {"k.flc", riff, 6},      {"l.FLC", "", 6},
        {"m.flac", flac, 0},     {"n.mp3", riff, 0},       {"audio", riff, 4},      {"o.wav", lowerForm, 1},
        {"sound", flac, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sub = makeTempDir("t");
        std::string path = writeBytes(sub, c.name, c.content);
        EXPECT_EQ(sampleFileType(path.c_str()), c.type);
    }
    // The loop already wrote an "audio" file under the same prefix, so the missing-file check
    // needs a directory of its own.
    std::string sub = makeTempDir("t");
    EXPECT_EQ(sampleFileType((sub + "/audio").c_str()), 4); // missing: the default
    // The same path now gives 6 instead of 4, so the answer has to come from the disk on each call
    // and not from an earlier result.
    writeBytes(sub, "audio", flac);
    EXPECT_EQ(sampleFileType((sub + "/audio").c_str()), 6);
    EXPECT_EQ(sampleFileType((dir + "/missing.flc").c_str()), 6);
    EXPECT_EQ(sampleFileType(nullptr), 0);
}

// The text is appended, so what the caller already put in the string must survive, and code 0 adds
// nothing to it. Codes 3, 9 and 10 share one general message.
TEST(SampleFileType, ErrorTexts)
{
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "Sample file not found on disk"},
        {2, "Sample file does not have read permission"},
        {4, "Unable to open sample file, perhaps too many files open"},
        {5, "Requested file is not a sample file"},
        {6, "Sample file format is not supported"},
        {7, "Out of memory trying to open"},
        {9, "Error accessing sample file, possibly missing or corrupt"},
        {10, "Error accessing sample file, possibly missing or corrupt"},
        {3, "Error accessing sample file, possibly missing or corrupt"},
    };
    for (const auto& c : cases) {
        SimpleString text("prefix: ");
        sampleFileErrorText(c.first, text);
        EXPECT_EQ(std::string(text.text()), std::string("prefix: ") + c.second) << c.first;
    }
}

TEST(OpenSampleFile, CodesAndNormalisedPaths)
{
    std::string dir = makeTempDir("open");
    // Starts at a value that is never expected, so that reading 0 afterwards proves the call
    // stored it.
    int error = -1;
    EXPECT_EQ(openSampleFile(nullptr, &error), nullptr);
    EXPECT_EQ(error, 0);
    error = -1;
    EXPECT_EQ(openSampleFile((dir + "/x.txt").c_str(), &error), nullptr);
    EXPECT_EQ(error, 0); // not a sample file: no code
    EXPECT_EQ(openSampleFile((dir + "/missing.wav").c_str(), &error), nullptr);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(openSampleFile((dir + "/missing.aif").c_str(), &error), nullptr);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(openSampleFile((dir + "/missing.flc").c_str(), &error), nullptr);
    EXPECT_EQ(error, 1);

    std::string path = soxSignal(dir, "s.wav", "-r 44100 -b 16", 1);
    // Nothing here creates "sub", so the system could not resolve this path as written. It has to
    // be reduced as text to dir/s.wav before the file is opened.
    auto file = openFile(dir + "/./sub/../s.wav", &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(file->path.text(), path.c_str());
}

// A file is found once when opened: its kind comes from the content the
// opening reader saw, and its bytes' location from that reader, open or closed
// again; both as a fresh look-up of the path finds them, through link files
// and inside a packed archive.
TEST(OpenSampleFile, KindAndLocationThroughLinksAndArchives)
{
    std::string dir = makeTempDir("found");
    const std::string tree = dir + "/Lib";
    run("mkdir -p " + shellQuoted(tree + "/Samples") + " " + shellQuoted(dir + "/Loose"));
    const std::string wav = soxSignal(dir + "/Loose", "w.wav", "-r 44100 -b 16", 1);
    const std::string flac = soxSignal(dir + "/Loose", "f.flac", "-r 44100 -b 16", 2);
    const std::string aiff = soxSignal(dir + "/Loose", "a.aiff", "-r 44100 -b 24", 2);
    run("cp " + shellQuoted(flac) + " " + shellQuoted(dir + "/Loose/flac-named.wav"));
    run("cp " + shellQuoted(aiff) + " " + shellQuoted(tree + "/Samples/aiff-named.wav"));
    run("cp " + shellQuoted(flac) + " " + shellQuoted(tree + "/Samples/flac-named.aif"));
    // The link leads to a FLAC file with a .wav name, so this one case needs both the link
    // followed and the kind taken from the content.
    ASSERT_EQ(makeLinkFile((dir + "/Loose/link.wav").c_str(), (dir + "/Loose/flac-named.wav").c_str(), 0), 1);
    // Neighbours around the entries, so that they sit inside the archive.
    brastel::test::writeFileBytes(tree + "/Samples/0.txt", std::string(501, 'a'));
    brastel::test::writeFileBytes(tree + "/Samples/z.txt", std::string(777, 'z'));
    const std::string packed = dir + "/Packed";
    run("mkdir -p " + shellQuoted(packed));
    // Packs the tree into Lib.db. No Lib directory is made beside it, so the paths below that go
    // through Packed/Lib can only be found inside the archive.
    run(brastel::test::systemPython() + " " + shellQuoted(sourcePath("tools/dbarchive.py")) + " pack "
        + shellQuoted(tree) + " " + shellQuoted(packed + "/Lib.db"));

    struct Case {
        std::string path;
        int kind;
        // The file sox decodes for comparison. It has the extension that fits its content, as sox
        // would otherwise go by the misleading name.
        std::string reference;
        // The file on disk that holds the bytes: the link's target for a link, the archive for a
        // packed entry.
        std::string physical;
    };
    const Case cases[] = {
        {wav, kSampleFileKindWav, wav, wav},
        {dir + "/Loose/flac-named.wav", kSampleFileKindFlac, flac, dir + "/Loose/flac-named.wav"},
        {dir + "/Loose/link.wav", kSampleFileKindFlac, flac, dir + "/Loose/flac-named.wav"},
        {packed + "/Lib/Samples/aiff-named.wav", kSampleFileKindAiff, aiff, packed + "/Lib.db"},
        {packed + "/Lib/Samples/flac-named.aif", kSampleFileKindFlac, flac, packed + "/Lib.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int error = -1;
        auto file = openFile(c.path, &error);
        ASSERT_TRUE(file);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(file->fileType, c.kind);
        SimpleString where;
        uint64_t offset = 0;
        file->getPhysicalLocation(where, &offset);
        // A second reader on the same path gives an independent answer to hold the opened file's
        // location against.
        FileReader fresh(c.path.c_str());
        ASSERT_TRUE(fresh.isOpen());
        SimpleString freshWhere;
        uint64_t freshOffset = 0;
        fresh.location(&freshWhere, &freshOffset);
        EXPECT_EQ(std::string(where.text()), c.physical);
        EXPECT_EQ(std::string(where.text()), std::string(freshWhere.text()));
        EXPECT_EQ(offset, freshOffset);
        // Both sides are true for packed entries, which must start at a non-zero offset. For
        // link.wav the physical path differs from the opened one but is not Lib.db, so the right
        // side is false and the offset must be 0, as for the plain files.
        EXPECT_EQ(offset > 0, c.physical != c.path && c.physical == packed + "/Lib.db");
        expectSameSamples(file.get(), soxFloats(c.reference));
    }
}

// The reader that read a file's first bytes for its kind goes on to read its
// header: each kind opens the file once.
TEST(OpenSampleFile, EachKindIsOpenedOnce)
{
    std::string dir = makeTempDir("once");
    const std::string flac = soxSignal(dir, "f.flac", "-r 44100 -b 16", 2);
    const std::string aiff = soxSignal(dir, "a.aiff", "-r 44100 -b 16", 1);
    soxSignal(dir, "w.wav", "-r 44100 -b 16", 1);
    run("cp " + shellQuoted(flac) + " " + shellQuoted(dir + "/flac-named.wav"));
    run("cp " + shellQuoted(flac) + " " + shellQuoted(dir + "/f.flc"));
    run("cp " + shellQuoted(aiff) + " " + shellQuoted(dir + "/aiff-named.wav"));
    brastel::test::OpenCounter opens(dir);
    ASSERT_TRUE(opens.ready());
    const std::pair<const char*, int> cases[] = {
        {"w.wav", kSampleFileKindWav},        {"flac-named.wav", kSampleFileKindFlac}, {"a.aiff", kSampleFileKindAiff},
        {"aiff-named.wav", kSampleFileKindAiff}, {"f.flc", kSampleFileKindFlac},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Called only to empty the counter. The previous round's comparison let sox read a file in
        // this directory, which would otherwise be counted for this round.
        opens.opens();
        auto file = openFile(dir + "/" + c.first);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->fileType, c.second);
        // Taken before the comparison below, in which sox reads the same file again.
        std::map<std::string, int> counted = opens.opens();
        // Indexing adds a zero entry if the name was not counted, so this check catches a file
        // that was not seen, and the size check that follows catches any other file being opened.
        EXPECT_EQ(counted[c.first], 1);
        EXPECT_EQ(counted.size(), 1u);
        // sox chooses its decoder by extension, so the real type is given for FLAC and AIFF
        // content, whatever the name says.
        expectSameSamples(file.get(), soxFloats(dir + "/" + c.first, c.second == kSampleFileKindFlac ? "-t flac"
                                                                     : c.second == kSampleFileKindAiff ? "-t aiff"
                                                                                                       : ""));
    }
}

// The signal is 0.1 s of 16-bit stereo at 44100 Hz, so 4 bytes a frame. The reference is
// interleaved: frame i has its left sample at 2i and its right one at 2i + 1.
TEST(SampleFileReadFrames, RangesAndEnds)
{
    std::string dir = makeTempDir("ranges");
    std::string path = soxSignal(dir, "s.wav", "-r 44100 -b 16", 2, 0.1);
    auto file = openFile(path);
    ASSERT_TRUE(file);
    const int32_t frames = file->frameCount;
    std::vector<float> ref = soxFloats(path);

    // 7.0 lies outside the range of decoded samples, so an element that still holds it was not
    // written.
    std::vector<float> left(frames, 7.0f), right(frames, 7.0f);
    float* dest[2] = {left.data(), right.data()};
    // An end past *count stops at *count; indexing stays absolute.
    int32_t count = 1000;
    // Asks for frames 200 to 5000 with a count of 1000, so frames 200 to 999 are read. They land
    // at their own index: left[200] is ref[400] and right[999] is ref[1999], while left[199] and
    // left[1000] keep the 7.0.
    EXPECT_EQ(file->readFrames(2, dest, &count, 200, 5000, 0.0f, 0, nullptr), 0);
    EXPECT_EQ(left[199], 7.0f);
    EXPECT_EQ(left[200], ref[400]);
    EXPECT_EQ(right[999], ref[1999]);
    EXPECT_EQ(left[1000], 7.0f);
    // The available count is the position where the read ended, 1000, and not the 800 frames that
    // were read.
    EXPECT_EQ(file->stream.availableFrames.load(), 1000);

    // A negative end reads to the end, with the caller's scratch buffer.
    std::vector<unsigned char> scratch((size_t)frames * 4 + 4);
    count = frames;
    EXPECT_EQ(file->readFrames(2, dest, &count, 0, -1, 0.0f, 0, scratch.data()), 0);
    EXPECT_EQ(left[(size_t)frames - 1], ref[(size_t)frames * 2 - 2]);
    EXPECT_EQ(file->stream.availableFrames.load(), frames);

    // Raw frames: whole frames only, 1 when none came.
    std::vector<unsigned char> raw(400);
    int32_t rawFrames = 100;
    // Only 10 of the 100 frames asked for are left. A short read still returns 0 and reports the
    // number through the count.
    EXPECT_EQ(file->readRawFrames(frames - 10, raw.data(), &rawFrames), 0);
    EXPECT_EQ(rawFrames, 10);
    rawFrames = 100;
    EXPECT_EQ(file->readRawFrames(frames, raw.data(), &rawFrames), 1);
    EXPECT_EQ(rawFrames, 0);
}

TEST(SampleFileReadFrames, ConversionScales)
{
    // One WAV (little-endian, 8-bit unsigned) and one AIFF (big-endian) per size,
    // holding the extreme values and a small one.
    std::string dir = makeTempDir("scales");
    struct Case {
        int bits;
        std::vector<long long> values;
    };
    const Case cases[] = {{8, {-128, 127, 1}}, {16, {-32768, 32767, 1}}, {24, {-8388608, 8388607, 1}},
                          {32, {-2147483648LL, 2147483647LL, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const int bytes = c.bits / 8;
        std::string le, be;
        for (long long v : c.values) {
            // The unsigned copy keeps the two's complement bits, so shifting takes out the bytes
            // of negative values as well: -32768 becomes 00 80 in le and 80 00 in be.
            unsigned long long u = (unsigned long long)v;
            // 8-bit WAV samples are stored with an offset of 128: -128, 127 and 1 become 0, 255
            // and 129. AIFF keeps them signed, so the big-endian loop below needs no such case.
            if (bytes == 1)
                le += (char)(v + 128); // WAV 8-bit: unsigned
            else
                for (int b = 0; b < bytes; ++b)
                    le += (char)(u >> (8 * b));
            for (int b = bytes - 1; b >= 0; --b)
                be += (char)(u >> (8 * b));
        }
        auto le32 = [](uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; };
        auto be32 = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
        // The explicit length keeps the zero bytes, at which a plain literal would end. The fields
        // are PCM, one channel, the rate, bytes per second, bytes per frame and bits per sample.
        std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(44100) + le32(44100 * bytes)
                          + std::string{(char)bytes, 0, (char)c.bits, 0};
        // The RIFF size covers "WAVE" (4), the whole fmt chunk (8 + 16), the data header (8) and
        // the samples: 42 for the three 16-bit values.
        std::string wav = "RIFF" + le32(4 + 24 + 8 + (uint32_t)le.size()) + "WAVE" + "fmt " + le32(16) + fmt + "data"
                          + le32((uint32_t)le.size()) + le;
        // COMM takes 18 bytes: channels (2), frames (4), bits (2) and the rate as a 10-byte
        // extended float. Exponent 0x400E stands for 2^15 and the mantissa starts with 0xAC44,
        // which makes 44100.
        std::string comm = std::string("\x00\x01", 2) + be32(3) + std::string{0, (char)c.bits}
                           + std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
        std::string aiffBody = "AIFF" + std::string("COMM") + be32(18) + comm + "SSND" + be32(8 + (uint32_t)be.size())
                               + std::string(8, '\0') + be;
        // IFF chunks are padded to an even length, which matters here for 3 bytes of 8-bit and 9
        // bytes of 24-bit data. The pad byte counts towards the FORM size but not the SSND size.
        if (be.size() & 1)
            aiffBody += '\0';
        std::string aiff = "FORM" + be32((uint32_t)aiffBody.size()) + aiffBody;
        for (const std::string& path : {writeBytes(dir, "x" + std::to_string(c.bits) + ".wav", wav),
                                        writeBytes(dir, "x" + std::to_string(c.bits) + ".aif", aiff)}) {
            auto file = openFile(path);
            ASSERT_TRUE(file) << path;
            Frames f = readAll(file.get());
            // Full scale is 2^(bits - 1), so the lowest value gives exactly -1.0 and 32767 gives
            // 32767/32768. The division is done in double and rounded once to float, which takes
            // the highest 32-bit value to 1.0.
            const double scale = std::ldexp(1.0, c.bits - 1);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(f.left[i], (float)(c.values[i] / scale)) << path << " " << i;
        }
    }
}

// Without a scratch buffer a long range goes through the small conversion
// buffer many times over: every frame still comes out as sox decodes it, the
// same as through a scratch that holds the whole range, and nothing is
// allocated for it.
TEST(SampleFileReadFrames, LongRangesWithoutScratchConvertInChunks)
{
    std::string dir = makeTempDir("chunks");
    for (const char* name : {"long16.wav", "long24.aif", "mono8.wav"}) {
        SCOPED_TRACE(name);
        const bool mono = name[0] == 'm';
        // The fifth character tells the names apart: '1' for long16, '2' for long24 and '8' for
        // mono8, which takes the last branch.
        const std::string options = name[4] == '1' ? "-r 44100 -b 16" : name[4] == '2' ? "-r 44100 -b 24" : "-r 22050 -b 8";
        // Mono 8-bit has one byte a frame, so it needs 7 s at 22050 Hz, 154350 bytes, to pass the
        // 131072 bytes asserted below. One second of the stereo files is enough.
        std::string path = soxSignal(dir, name, options, mono ? 1 : 2, mono ? 7.0 : 1.0);
        std::vector<float> ref = soxFloats(path);
        auto file = openFile(path);
        ASSERT_TRUE(file);
        const int32_t frames = file->frameCount;
        const int channels = mono ? 1 : 2;
        ASSERT_GT((int64_t)frames * channels * file->bytesPerSample, 2 * 65536) << "several chunks";
        std::vector<float> left(frames, 9.0f), right(frames, 9.0f), left2(frames), right2(frames);
        float* dest[2] = {left.data(), mono ? nullptr : right.data()};
        int32_t count = frames;
        {
            // Created after the vectors and the file, so that only what the read itself allocates
            // is counted.
            brastel::test::AllocationCounter counter;
            ASSERT_EQ(file->readFrames(channels, dest, &count, 3, -1, 0.0f, 0, nullptr), 0);
            EXPECT_EQ(counter.heapAllocations(), 0u);
        }
        EXPECT_EQ(file->stream.availableFrames.load(), frames);
        EXPECT_EQ(left[2], 9.0f) << "frames before the start stay";
        for (int32_t i = 3; i < frames; ++i) {
            ASSERT_EQ(left[(size_t)i], ref[(size_t)i * channels]) << i;
            if (!mono)
                ASSERT_EQ(right[(size_t)i], ref[(size_t)i * 2 + 1]) << i;
        }
        if (mono)
            EXPECT_EQ(right[100], 9.0f) << "a missing destination is left alone";
        std::vector<unsigned char> scratch((size_t)frames * channels * file->bytesPerSample + 4);
        float* dest2[2] = {left2.data(), mono ? nullptr : right2.data()};
        ASSERT_EQ(file->readFrames(channels, dest2, &count, 3, -1, 0.0f, 0, scratch.data()), 0);
        for (int32_t i = 3; i < frames; ++i)
            ASSERT_EQ(left2[(size_t)i], left[(size_t)i]) << i;
    }
}

TEST(SampleFileBackground, LoadsTheRestInChunksAndReleases)
{
    configureSampleFilePool();
    std::string dir = makeTempDir("bg");
    std::string path = soxSignal(dir, "long.wav", "-r 44100 -b 24", 2, 1.0);
    std::vector<float> ref = soxFloats(path);
    EXPECT_EQ(SampleFile::backgroundChunkFrames(), 12748);

    auto file = openFile(path);
    ASSERT_TRUE(file);
    const int32_t frames = file->frameCount;
    const int32_t head = 4800;
    std::vector<float> headLeft(head), headRight(head);
    float* dest[2] = {headLeft.data(), headRight.data()};
    int32_t count = head;
    ASSERT_EQ(file->readFrames(2, dest, &count, 0, -1, 0.0f, 0, nullptr), 0);
    // The stream keeps these pointers and does not copy the samples, as the preloadLeft check at
    // the end shows, so both vectors must stay alive and unmoved while the stream uses them.
    file->stream.setPreloadedHead(headLeft.data(), headRight.data(), head);
    EXPECT_EQ(file->stream.availableFrames.load(), head);

    // With no destinations and the background flag set, the read returns at once with 0 and a pool
    // job loads the full buffers. The wait below gives it about ten seconds.
    ASSERT_EQ(file->readFrames(2, nullptr, &count, 0, -1, 0.0f, 1, nullptr), 0);
    for (int i = 0; i < 5000 && file->stream.availableFrames.load() < frames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(file->stream.availableFrames.load(), frames);
    {
        // The mutex guards the full buffers and the capacity. The block lets it go again before
        // the release steps, which change the same fields.
        std::lock_guard<std::mutex> lock(file->stream.mutex);
        ASSERT_TRUE(file->stream.fullLeft);
        EXPECT_EQ(file->stream.capacity, frames);
        for (int32_t i = 0; i < frames; i += 997) {
            EXPECT_EQ(file->stream.fullLeft[i], ref[(size_t)i * 2]) << i;
            EXPECT_EQ(file->stream.fullRight[i], ref[(size_t)i * 2 + 1]) << i;
        }
    }
    // Wait until the job has let go of the file.
    for (int i = 0; i < 5000 && file->loadBusy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // A release followed by a new request before the job runs keeps the data.
    file->cancel.store(0);
    // Sets by hand the state in which a release is waiting and a new request has come in, and then
    // runs the release on this thread, so the order does not depend on the pool's timing.
    file->releaseBusy = 1; // the job is "pending"
    file->backgroundRequested.store(1);
    EXPECT_EQ(file->releaseFullData(), 1);
    EXPECT_EQ(file->releaseBusy.load(), 0);
    EXPECT_TRUE(file->stream.fullLeft);

    // No new request follows this time, so the job drops the full buffers and the stream falls
    // back to the head: capacity and available frames return to 4800.
    file->releaseFullDataLater();
    for (int i = 0; i < 5000 && file->releaseBusy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Declared after the file, so the mutex is unlocked before the file that owns it is destroyed.
    std::lock_guard<std::mutex> lock(file->stream.mutex);
    EXPECT_EQ(file->stream.fullLeft, nullptr);
    EXPECT_EQ(file->stream.capacity, head);
    EXPECT_EQ(file->stream.availableFrames.load(), head);
    EXPECT_EQ(file->stream.preloadLeft, headLeft.data());
}

TEST(SampleFileBackground, HeadCoveringTheFileLeavesNothingToLoad)
{
    configureSampleFilePool();
    std::string dir = makeTempDir("bgfull");
    std::string path = soxSignal(dir, "short.aif", "-r 44100 -b 16", 1, 0.01);
    auto file = openFile(path);
    ASSERT_TRUE(file);
    std::vector<float> head((size_t)file->frameCount);
    file->stream.setPreloadedHead(head.data(), nullptr, file->frameCount);
    // The preloaded head already holds all the frames, about 441 here, so no buffers are made and
    // false is returned. A read without destinations still succeeds and leaves fullLeft null.
    EXPECT_FALSE(file->ensureFullBuffers(file->frameCount));
    int32_t count = file->frameCount;
    EXPECT_EQ(file->readFrames(1, nullptr, &count, 0, -1, 0.0f, 0, nullptr), 0);
    EXPECT_EQ(file->stream.fullLeft, nullptr);
}

// Destruction at any moment of a background load waits it out: no crash, no
// leak (the sanitizer build checks both), no lost wake-up.
TEST(SampleFileBackground, DestroyAtAnyMoment)
{
    configureSampleFilePool();
    // These defaults are static and shared with the other tests in the process, so the last line
    // of this test sets them again.
    SampleFile::setBackgroundLoadDefaults(0.01f, 0.05f);
    std::string dir = makeTempDir("bgdestroy");
    const std::string wav = soxSignal(dir, "d.wav", "-r 44100 -b 16", 2, 1.0);
    const std::string aif = soxSignal(dir, "d.aif", "-r 44100 -b 16", 1, 1.0);
    std::string flac = dir + "/d.flc";
    run("flac -s -f -o " + shellQuoted(flac) + " " + shellQuoted(wav));
    // The fixed seed gives the same series of delays in each run, though where the load stands
    // after each delay still depends on the machine.
    std::mt19937 random(7);
    for (int round = 0; round < 24; ++round) {
        const std::string& path = round % 3 == 0 ? wav : round % 3 == 1 ? aif : flac;
        auto file = openFile(path);
        ASSERT_TRUE(file) << path;
        std::vector<float> left(2000), right(2000);
        float* dest[2] = {left.data(), right.data()};
        int32_t count = 2000;
        file->readFrames(file->channelCount, dest, &count, 0, -1, 0.0f, 0, nullptr);
        file->stream.setPreloadedHead(left.data(), file->channelCount > 1 ? right.data() : nullptr, 2000);
        ASSERT_EQ(file->readFrames(file->channelCount, nullptr, &count, 0, -1, -1.0f, 1, nullptr), 0);
        // The file changes every 3 rounds and this case comes every 4, so over 24 rounds each of
        // the three formats is destroyed twice with a release also under way, for example AIFF in
        // rounds 1 and 13.
        if (round % 4 == 1)
            file->releaseFullDataLater();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        auto started = std::chrono::steady_clock::now();
        // Destroyed here and not at the end of the scope, because left and right, which the stream
        // points to as its head, would be gone before the file. It also lets the wait be timed
        // without the sleep.
        file.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
    SampleFile::setBackgroundLoadDefaults(0.1f, 0.1f);
}

TEST(SplitSampleFileChannels, WritesOneFilePerOutput)
{
    std::string dir = makeTempDir("split");
    std::string out = makeTempDir("splitout");
    // Four channels: 1L 1R 2L 2R, each a different constant.
    std::string path = dir + "/take.wav";
    run("sox -D -n -r 44100 -c 4 -b 24 " + soxOutputType(path) + shellQuoted(path)
        + " synth 0.05 sine 100 sine 200 sine 300 sine 400");
    std::vector<float> ref = soxFloats(path);
    int error = -1;
    EXPECT_FALSE(openFile(path, &error));
    // Code 6 is the one whose text says that the format is not supported. The splitter below takes
    // this same file.
    EXPECT_EQ(error, 6); // four channels are never streamed

    // There is one label per channel of the source and one name per output. L and R labels of the
    // same mic pair up into one stereo output, so four labels fill two names and the third gets no
    // file.
    StringList labels, names;
    for (const char* label : {"Mic 1 L", "Mic 1 R", "Mic 2 L", "Mic 2 R"})
        labels.addCString(label);
    names.addCString("Close");
    names.addCString("Room");
    names.addCString("Unused");
    ASSERT_EQ(splitSampleFileChannels(path.c_str(), out.c_str(), labels, names), 1);
    for (int output = 0; output < 2; ++output) {
        std::string file = out + "/take " + (output == 0 ? "Close" : "Room") + ".wav";
        std::vector<float> got = soxFloats(file);
        ASSERT_EQ(got.size(), ref.size() / 2) << file;
        for (size_t i = 0; i < got.size() / 2; i += 37) {
            // Output 0 takes channels 0 and 1, output 1 takes channels 2 and 3. For output 1 at
            // frame 37, got[74] must equal ref[150] and got[75] ref[151].
            EXPECT_EQ(got[i * 2], ref[i * 4 + output * 2]) << i;
            EXPECT_EQ(got[i * 2 + 1], ref[i * 4 + output * 2 + 1]) << i;
        }
    }
    // A missing file reads as empty, which is what a name without channels must give.
    EXPECT_FALSE(brastel::test::readFileBytes(out + "/take Unused.wav").size());

    // Mono outputs from an AIFF, found through the folder walk.
    std::string folder = makeTempDir("splitfolder");
    // The file lies one level below the folder that is passed in, so the walk has to go into
    // subfolders to find it.
    std::string sub = folder + "/deep";
    run("mkdir -p " + shellQuoted(sub));
    std::string aif = sub + "/pair.aif";
    run("sox -D -n -r 48000 -c 2 -b 16 " + shellQuoted(aif) + " synth 0.05 sine 100 sine 200");
    std::vector<float> aifRef = soxFloats(aif);
    StringList folders, monoLabels, monoNames;
    folders.addCString(folder.c_str());
    // The labels run against the channel order. Outputs follow the number in the label, so "A"
    // gets "in 1", the second channel (aifRef[i * 2 + 1]), and "B" gets the first.
    monoLabels.addCString("in 2");
    monoLabels.addCString("in 1");
    monoNames.addCString("A");
    monoNames.addCString("B");
    ASSERT_EQ(splitSampleFilesInFolders(folders, out.c_str(), monoLabels, monoNames), 1);
    // The results go straight into the output folder, without the "deep" level, and keep the
    // source's .aif extension.
    std::vector<float> a = soxFloats(out + "/pair A.aif");
    std::vector<float> b = soxFloats(out + "/pair B.aif");
    ASSERT_EQ(a.size(), aifRef.size() / 2);
    for (size_t i = 0; i < a.size(); i += 13) {
        EXPECT_EQ(a[i], aifRef[i * 2 + 1]);
        EXPECT_EQ(b[i], aifRef[i * 2]);
    }
}
