/*
 * Writes small audio files into temporary folders, opens them as MemoryAudioFile and compares
 * samples, counts and return codes with values computed from a ramp. Opening a file gives its
 * header values while the samples stay unloaded; getChannel loads them on demand, and
 * loadedChannel hands out just what is already in memory. Several tests rely on that order and
 * load before they count allocations or take the path away. Later tests cover export, append, raw
 * sample conversion, error codes and loop audio.
 */
#include "FileReader.h"
#include "GrooveFixtures.h"
#include "Loop.h"
#include "MemoryAudioFile.h"
#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>
#include <memory>
#include <string>

using namespace grooves_test;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

// Channel c of frame i: a value that tells channel and frame apart.
int rampValue(int c, int i)
{
    // Channel c covers (c + 1) * 1000 and up to 990 more, so channels never overlap: channel 1 at
    // frame 99 gives 2990. The ramp repeats every 100 frames, and channel 15 peaks at 16990, which
    // still fits 16 bits.
    return (c + 1) * 1000 + (i % 100) * 10;
}

float rampFloat(int c, int i)
{
    return (float)rampValue(c, i) / 32768.0f;
}

struct FormatCase {
    const char* label;
    const char* command;   // made from in.wav (16-bit, 2 channels, 300 frames); empty: in.wav itself
    const char* file;
    // Channels the loaded file must report, which can be fewer than the file holds: the 16-channel
    // cases expect 12.
    int channels;
    // Largest accepted difference. In the 8-bit case x >> 8 drops up to 255 of 32768, just under
    // 1/128: 1000 becomes 3, worth 768.
    float tolerance;
};

} // namespace

TEST(MemoryAudioFile, ReadsEveryFormatItsReadersKnow)
{
    const std::string dir = makeTempDir("formats");
    writeWav16(dir + "/in.wav", 2, 300, 44100, rampValue);
    writeWav16(dir + "/in16.wav", 16, 300, 48000, rampValue);
    const FormatCase cases[] = {
        {"16-bit WAV", "", "in.wav", 2, 1e-6f},
        {"8-bit WAV (python wave)", "/usr/bin/python3 -c \"import wave\nr=wave.open('in.wav')\nw=wave.open('out8.wav','wb')\n"
                                    "w.setnchannels(2);w.setsampwidth(1);w.setframerate(44100)\nimport struct\n"
                                    "d=r.readframes(300)\nv=struct.unpack('<600h',d)\n"
                                    "w.writeframes(bytes([(x>>8)+128 for x in v]))\nw.close()\"",
         "out8.wav", 2, 1.0f / 128.0f},
        {"16-bit WAV (python wave)", "/usr/bin/python3 -c \"import wave\nr=wave.open('in.wav')\n"
                                     "w=wave.open('out16.wav','wb')\nw.setparams(r.getparams())\n"
                                     "w.writeframes(r.readframes(300))\nw.close()\"",
         "out16.wav", 2, 1e-6f},
        {"24-bit AIFF (sox)", "sox in.wav -b 24 out24.aif", "out24.aif", 2, 1e-6f},
        {"FLAC", "flac -s -f -o out.flc in.wav", "out.flc", 2, 1e-6f},
        {"16 channels AIFF (sox)", "sox in16.wav out16.aif", "out16.aif", 12, 1e-6f},
        {"16 channels WAV", "", "in16.wav", 12, 1e-6f},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        if (*c.command) {
            // The tool is the command's first word. A case whose tool is not installed is skipped
            // instead of failing.
            if (!haveTool(std::string(c.command).substr(0, std::string(c.command).find(' '))))
                continue;
            ASSERT_EQ(runCommand("cd '" + dir + "' && " + c.command), 0);
        }
        int error = -1;
        MemoryAudioFile file(SimpleString((dir + "/" + c.file).c_str()), "x", 0, &error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(file.frameCount, 300);
        // Opening has read the frame count but no samples; the first getChannel below loads them.
        EXPECT_FALSE(file.isLoaded());
        for (int ch = 0; ch < c.channels; ++ch) {
            const float* samples = file.getChannel(ch);
            ASSERT_NE(samples, nullptr) << ch;
            for (int i : {0, 1, 99, 299})
                EXPECT_NEAR(samples[i], rampFloat(ch, i), c.tolerance) << "channel " << ch << " frame " << i;
        }
        EXPECT_EQ(file.channelCount, c.channels);
        EXPECT_EQ(file.getChannel(c.channels), nullptr);
    }
}

TEST(MemoryAudioFile, AZeroRateReadsAs44100AndHeaderValuesSurviveUnload)
{
    const std::string path = makeTempDir("rate") + "/zero.wav";
    writeWav16(path, 1, 1000, 0, rampValue);
    MemoryAudioFile file(path.c_str(), "zero");
    EXPECT_EQ(file.sampleRate, 44100.0f);
    ASSERT_NE(file.getChannel(0), nullptr);
    EXPECT_EQ(file.getChannel(1), nullptr); // mono
    EXPECT_TRUE(file.isLoaded());
    // Unloading gives up the samples but leaves the object usable: frameCount stays 1000,
    // loadedChannel gives null and the next getChannel reads the file again.
    EXPECT_EQ(file.unload(), 1);
    EXPECT_FALSE(file.isLoaded());
    EXPECT_EQ(file.frameCount, 1000);
    EXPECT_EQ(file.loadedChannel(0), nullptr);
    ASSERT_NE(file.getChannel(0), nullptr); // loads again
    EXPECT_NEAR(file.getChannel(0)[5], rampFloat(0, 5), 1e-6f);
}

TEST(MemoryAudioFile, TheAudioThreadAccessorNeverLoadsNorAllocates)
{
    const std::string path = makeTempDir("rt") + "/a.wav";
    writeStereoWav(path, 500);
    MemoryAudioFile file(path.c_str(), "a");
    {
        // The scope ends this count before ensureLoaded runs, so allocations made by loading are
        // not counted.
        brastel::test::AllocationCounter counter;
        EXPECT_EQ(file.loadedChannel(0), nullptr);
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
    EXPECT_FALSE(file.isLoaded());
    file.ensureLoaded();
    brastel::test::AllocationCounter counter;
    EXPECT_EQ(file.loadedChannel(1), file.getChannel(1));
    EXPECT_EQ(file.loadedChannel(2), nullptr);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

TEST(MemoryAudioFile, WorkBuffersGrowOnlyWhenTooSmall)
{
    const std::string path = makeTempDir("work") + "/a.wav";
    writeStereoWav(path, 1000);
    MemoryAudioFile file(path.c_str(), "a");
    float* out[MemoryAudioFile::kMaxChannels] = {};
    // A request of 0 still gives room for twice the file's frames, 2 * 1000 = 2000.
    EXPECT_EQ(file.prepareWorkBuffers(0, out), 2000);
    ASSERT_NE(out[0], nullptr);
    ASSERT_NE(out[1], nullptr);
    float* first = out[0];
    EXPECT_EQ(file.prepareWorkBuffers(5000, out), 5000);
    EXPECT_NE(out[0], first);
    float* grown = out[0];
    // The return value is the size asked for, not the capacity: 3000 here, while the buffers still
    // hold 5000.
    EXPECT_EQ(file.prepareWorkBuffers(3000, out), 3000);
    EXPECT_EQ(out[0], grown); // the larger buffers stay
    grown[4999] = 1.0f;       // the whole capacity is usable

    // Without valid prepared audio the frames come from the samples.
    float* frames = nullptr;
    EXPECT_EQ(file.getChannelFrames(0, &frames), 1000);
    EXPECT_EQ(frames, file.getChannel(0));
    EXPECT_EQ(file.getChannelFrames(2, &frames), 0);
    EXPECT_EQ(frames, nullptr);
    // Bytes of samples and work buffers together: 2 channels * 1000 frames * 4, plus 2 * 5000 * 4,
    // make 48000.
    EXPECT_EQ(file.getMemorySize(), 2 * 1000 * 4 + 2 * 5000 * 4);
}

TEST(MemoryAudioFile, ExportRangeRefusesEmptyRangesAndWritesAiff)
{
    const std::string dir = makeTempDir("export");
    writeWav16(dir + "/mono.wav", 1, 1000, 22050, rampValue);
    MemoryAudioFile file((dir + "/mono.wav").c_str(), "m");
    const std::string out = dir + "/out.aif";
    // The end of a range is excluded. With 1000 frames these ranges are empty, reversed, one frame
    // too long, starting at the end and starting below 0; each gives null and leaves no file.
    for (auto range : {std::pair<int, int>{100, 100}, {200, 100}, {0, 1001}, {1000, 1001}, {-1, 10}})
        EXPECT_EQ(file.exportRange(out.c_str(), "x", range.first, range.second, 1), nullptr);
    EXPECT_FALSE(std::ifstream(out).good());

    // The caller owns the returned object. Frames 100 to 399 make 300 frames, and the mono source
    // becomes two channels, so channel 1 carries the source's channel 0.
    std::unique_ptr<MemoryAudioFile> exported(file.exportRange(out.c_str(), "slice", 100, 400, 1));
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->frameCount, 300);
    EXPECT_EQ(exported->channelCount, 2);
    EXPECT_EQ(exported->fileKind, 1);
    EXPECT_NEAR(exported->getChannel(1)[0], rampFloat(0, 100), 1.0f / 32768.0f);
    if (haveTool("sox")) {
        std::string info;
        ASSERT_EQ(runCommand("sox --i '" + out + "'", &info), 0);
        EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : 22050"), std::string::npos) << info;
        EXPECT_NE(info.find("300 samples"), std::string::npos) << info;
    }
}

TEST(MemoryAudioFile, AppendingRewritesTheFileButNeverTheLinkedOriginal)
{
    const std::string dir = makeTempDir("append");
    const std::string original = dir + "/original.wav";
    writeWav16(original, 1, 1000, 44100, rampValue);
    const std::string before = readText(original);
    const std::string link = dir + "/audio";
    ASSERT_EQ(makeLinkFile(link.c_str(), original.c_str(), 1), 1);

    MemoryAudioFile file(link.c_str(), "linked");
    ASSERT_EQ(file.frameCount, 1000);
    std::vector<float> extra(500, 0.25f);
    const float* source[1] = {extra.data()};
    EXPECT_EQ(file.appendFrames(source, 1, 500), 1);
    EXPECT_EQ(file.frameCount, 1500);
    EXPECT_NEAR(file.getChannel(0)[1200], 0.25f, 1e-6f);
    EXPECT_NEAR(file.getChannel(0)[10], rampFloat(0, 10), 1e-6f);
    // The append must replace what lies at the link's path; writing through the link would change
    // the original's bytes.
    EXPECT_EQ(readText(original), before);

    MemoryAudioFile reread(link.c_str(), "again");
    // A second object reads the path from disk, which shows that the file has grown and not just
    // the memory. Samples now agree only to one 16-bit step.
    EXPECT_EQ(reread.frameCount, 1500);
    EXPECT_EQ(reread.fileKind, 1);
    EXPECT_NEAR(reread.getChannel(0)[1499], 0.25f, 1.0f / 32768.0f);
}

TEST(MemoryAudioFile, AFailedAppendKeepsMemoryAndFile)
{
    const std::string dir = makeTempDir("appendfail");
    const std::string path = dir + "/sub/audio";
    makeFolders(dir + "/sub");
    writeWav16(path, 1, 100, 44100, rampValue);
    MemoryAudioFile file(path.c_str(), "a");
    // Loads the samples now, because the path cannot be read once the folder has been moved.
    ASSERT_NE(file.getChannel(0), nullptr);
    // The folder can no longer take the replacement file.
    ASSERT_EQ(runCommand("mv '" + dir + "/sub' '" + dir + "/moved'"), 0);
    std::vector<float> extra(50, 0.5f);
    const float* source[1] = {extra.data()};
    // A failed append returns 0 and must leave the frame count and the samples as they were.
    EXPECT_EQ(file.appendFrames(source, 1, 50), 0);
    EXPECT_EQ(file.frameCount, 100);
    EXPECT_NEAR(file.getChannel(0)[99], rampFloat(0, 99), 1e-6f);
}

TEST(MemoryAudioFile, ConvertingStopsAtTheEndOfTheBuffers)
{
    const std::string path = makeTempDir("convert") + "/a.wav";
    writeWav16(path, 2, 10, 44100, rampValue);
    MemoryAudioFile file(path.c_str(), "a");
    ASSERT_NE(file.getChannel(0), nullptr);
    // 20 stereo frames of 24-bit little-endian 0x400000 (0.5), from frame 5 on.
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 40; ++i)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x40});
    int position = 5;
    // The 3 is bytes per sample, and 1 means little-endian. The 120 bytes hold 20 stereo frames,
    // but the 10-frame buffers have room for frames 5 to 9 only, so position ends at 10.
    EXPECT_EQ(file.convertIntegerSamples(bytes.data(), (int)bytes.size(), 3, &position, 1), 1);
    EXPECT_EQ(position, 10);
    EXPECT_EQ(file.getChannel(1)[9], 0.5f);
    EXPECT_NEAR(file.getChannel(1)[4], rampFloat(1, 4), 1e-6f);
    // Interleaved big-endian samples: 0x8000 is -32768 and gives -1.0 in channel 0, 0x4000 is
    // 16384 and gives 0.5 in channel 1.
    const unsigned char big16[] = {0x80, 0x00, 0x40, 0x00};
    position = 0;
    file.convertIntegerSamples(big16, 4, 2, &position, 0);
    EXPECT_EQ(file.getChannel(0)[0], -1.0f);
    EXPECT_EQ(file.getChannel(1)[0], 0.5f);
}

TEST(MemoryAudioFile, OpenErrorsAndLoopAudio)
{
    const std::string dir = makeTempDir("errors");
    // An AIFF whose header declares no frames.
    std::string aiff = "FORM";
    // The strings contain zero bytes, so each needs its length; without it the text would end at
    // the first zero. The size 0x2e is 46: 4 for the type, 8 + 18 for COMM, 8 + 8 for SSND.
    aiff += std::string("\0\0\0\x2e", 4) + "AIFFCOMM" + std::string("\0\0\0\x12", 4);
    aiff += std::string("\0\x01\0\0\0\0\0\x10\x40\x0e\xac\x44\0\0\0\0\0\0", 18);
    aiff += "SSND" + std::string("\0\0\0\x08\0\0\0\0\0\0\0\0", 12);
    writeText(dir + "/empty.aif", aiff);
    int error = 0;
    MemoryAudioFile empty(SimpleString((dir + "/empty.aif").c_str()), nullptr, 0, &error);
    EXPECT_EQ(error, 6);
    EXPECT_EQ(empty.frameCount, 0);
    EXPECT_EQ(empty.getChannel(0), nullptr);

    Loop loop;
    SimpleString text;
    // The code tells the failures apart, 9 for a path with no file and 6 for a file without
    // frames, while the message has the same form. The loop gets no audio either way.
    EXPECT_EQ(openLoopAudio(&loop, (dir + "/missing.wav").c_str(), nullptr, &text), 9);
    EXPECT_EQ(std::string(text.text()), "Unable to open audio file " + dir + "/missing.wav");
    EXPECT_EQ(loop.audio, nullptr);
    text.assign("");
    EXPECT_EQ(openLoopAudio(&loop, (dir + "/empty.aif").c_str(), nullptr, &text), 6);
    EXPECT_EQ(std::string(text.text()), "Unable to open audio file " + dir + "/empty.aif");
    EXPECT_EQ(loop.audio, nullptr);

    // A relative path is found in the search folders; the loop owns the file.
    makeFolders(dir + "/search/kits");
    writeStereoWav(dir + "/search/kits/beat.wav", 700);
    StringList folders;
    folders.addCString((dir + "/nowhere").c_str());
    folders.addCString((dir + "/search").c_str());
    // The folder that does not exist is passed over and the next one is tried. Unlike a plain
    // MemoryAudioFile, audio opened for a loop is already loaded.
    EXPECT_EQ(openLoopAudio(&loop, "kits/beat.wav", &folders, &text), 0);
    ASSERT_NE(loop.audio, nullptr);
    EXPECT_TRUE(loop.ownsAudio());
    EXPECT_TRUE(loop.audio->isLoaded());
    EXPECT_EQ(loop.audio->frameCount, 700);
}

TEST(MemoryAudioFile, BundleAudioLiesInTheResourceFolder)
{
    std::unique_ptr<MemoryAudioFile> aif(openBundleAudio("Click", 1));
    std::unique_ptr<MemoryAudioFile> wav(openBundleAudio("Click", 4));
    EXPECT_NE(std::string(aif->pathText()).find("Resources/Click.aif"), std::string::npos) << aif->pathText();
    EXPECT_NE(std::string(wav->pathText()).find("Resources/Click.wav"), std::string::npos);
    // An object with its path comes back even when it has no frames, so frameCount has to be
    // checked before use.
    EXPECT_EQ(aif->frameCount, 0);
}
