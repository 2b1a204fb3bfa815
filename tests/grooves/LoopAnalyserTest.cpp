#include "GrooveFixtures.h"
#include "IntArray.h"
#include "Loop.h"
#include "LoopAnalyser.h"
#include "MemoryAudioFile.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace grooves_test;

namespace {

// Reports fixed positions (relative to the analysed span) and what it saw.
class FixedAnalyser : public LoopAnalyser {
public:
    explicit FixedAnalyser(std::vector<int> found) : found(std::move(found)) {}
    // Adds the positions unchecked, even those past frameCount, because dropping them is the
    // caller's job. It reads the first sample, so it needs at least one channel with one frame.
    int analyse(int mode, int, const LoopParamSet& parameters, float* const* channels, int frameCount, float,
                float, IntArray& positions) override
    {
        lastMode = mode;
        lastFrames = frameCount;
        lastP1 = parameters.p[0];
        lastP6 = parameters.p[5];
        firstSample = channels[0][0];
        for (int p : found)
            positions.add(p);
        return 1;
    }
    int getName(SimpleString& out) const override
    {
        out.assign("Fixed");
        return 1;
    }
    int getParameterName(int, SimpleString& out) const override
    {
        out.assign("q");
        return 1;
    }
    // Counts the calls, to show that registering an analyser initialises it once.
    void init() override { ++inits; }
    void getDefaultParameters(float* out8) const override
    {
        for (int i = 0; i < 8; ++i)
            out8[i] = 0.0f;
    }
    std::vector<int> found;
    int inits = 0, lastMode = 0, lastFrames = 0;
    float lastP1 = 0, lastP6 = 0, firstSample = 0;
};

class Collector : public LoopAnalyserCollector {
public:
    // Starts at 100 instead of 0, so the final result shows that begin ran before the identifiers
    // were added.
    void begin() override { result = 100; }
    void addIdentifier(const int* identifier) override
    {
        seen.push_back(*identifier);
        ++result;
    }
    std::vector<int> seen;
};

class LoopAnalysers : public ::testing::Test {
protected:
    void SetUp() override { clearLoopAnalysers(); }
    // Runs after the test body has ended, when the analysers on its stack are already gone.
    // Clearing may therefore only forget them, not call or delete them.
    void TearDown() override { clearLoopAnalysers(); }
};

} // namespace

TEST_F(LoopAnalysers, NoneComesFirstAndIdentifiersAreUnique)
{
    FixedAnalyser a({}), b({});
    // Even with the fallback asked for, there is nothing to return: the None entry appears only
    // with the first registration.
    EXPECT_EQ(findLoopAnalyser(5, 1), nullptr);
    EXPECT_EQ(registerLoopAnalyser(&a, 128), 1);
    EXPECT_EQ(a.inits, 1);
    // Identifier 128 is taken by a, so b is turned away and the count stays at two, None and a.
    EXPECT_EQ(registerLoopAnalyser(&b, 128), 0);
    EXPECT_EQ(loopAnalyserCount(), 2);
    SimpleString name;
    findLoopAnalyser(0, 0)->getName(name);
    EXPECT_STREQ(name.text(), "None");
    EXPECT_EQ(findLoopAnalyser(128, 0), &a);
    // A second argument of 1 turns an unknown identifier into the None entry, while 0 reports it
    // as null.
    EXPECT_EQ(findLoopAnalyser(5, 1), findLoopAnalyser(0, 0));
    EXPECT_EQ(findLoopAnalyser(5, 0), nullptr);
    LoopAnalyser* none = findLoopAnalyser(0, 0);
    none->getParameterName(3, name);
    EXPECT_STREQ(name.text(), "p3");
    float defaults[8];
    none->getDefaultParameters(defaults);
    EXPECT_EQ(defaults[7], 0.5f);
    IntArray positions;
    // None succeeds without looking at the audio, so null channels and no frames are fine, and it
    // finds no positions.
    EXPECT_EQ(none->analyse(1, 0, LoopParamSet(), nullptr, 0, 44100.0f, 0.0f, positions), 1);
    EXPECT_EQ(positions.count(), 0);

    Collector collector;
    // 100 from begin plus one for each of the two analysers.
    EXPECT_EQ(describeLoopAnalysers(collector), 102);
    EXPECT_EQ(collector.seen, (std::vector<int>{0, 128}));
}

TEST_F(LoopAnalysers, AutoSliceKeepsLockedSlicesAndCutsTheRest)
{
    const std::string path = brastel::test::makeTempDir("auto") + "/a.wav";
    // Each sample holds its own frame number, so the first sample an analyser sees tells where its
    // span began.
    writeWav16(path, 1, 4000, 44100, [](int, int i) { return i; });
    MemoryAudioFile audio(path.c_str(), "a");
    // Three positions that can be used and one, 9000, beyond the 4000 frames.
    FixedAnalyser analyser({100, 600, 2500, 9000});
    ASSERT_EQ(registerLoopAnalyser(&analyser, 128), 1);

    // One locked slice over the whole loop: nothing else survives.
    LoopSlice whole = LoopSlice::make(0, 4000);
    // A locked slice must survive, and no cut may fall inside it. It covers the whole loop here,
    // so all the reported positions are lost.
    whole.lk = 1;
    Loop locked(&audio, 1, &whole, 1, 0, 120.0f, nullptr, nullptr, nullptr, 980, 4, 4);
    const float p[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    locked.autoSlice(0, p, 0.0f);
    ASSERT_EQ(locked.sliceCount(), 1);
    EXPECT_EQ(locked.getSlice(0)->begin, 0);
    EXPECT_EQ(locked.getSlice(0)->end, 4000);
    EXPECT_EQ(analyser.lastMode, 1);
    EXPECT_EQ(analyser.lastP1, 0.1f);
    // The array holds only five values. The sixth parameter arrives as 1.0 and does not come from
    // it.
    EXPECT_EQ(analyser.lastP6, 1.0f);

    // A span from 1000: positions count from there; one beyond the audio is dropped.
    LoopSlice first = LoopSlice::make(1000, 1500);
    first.sliceClass = 7;
    Loop loop(&audio, 1, &first, 1, 0, 120.0f, nullptr, nullptr, nullptr, 980, 4, 4);
    loop.start = 1000;
    loop.stop = 9000; // past the audio: held to it
    // The stop is held to 4000, so 4000 - 1000 = 3000 frames are analysed. Positions 100, 600 and
    // 2500 become 1100, 1600 and 3500, while 9000 would be 10000 and is dropped. A slice ends one
    // frame before the next begins, hence 1599. The old slice was not locked, so it is replaced,
    // but its class 7 lives on.
    loop.autoSlice(0, p, 0.0f);
    EXPECT_EQ(analyser.lastFrames, 3000);
    EXPECT_EQ(analyser.firstSample, 1000.0f / 32768.0f);
    ASSERT_EQ(loop.sliceCount(), 3);
    EXPECT_EQ(loop.getSlice(0)->begin, 1100);
    EXPECT_EQ(loop.getSlice(0)->end, 1599);
    EXPECT_EQ(loop.getSlice(1)->begin, 1600);
    EXPECT_EQ(loop.getSlice(2)->begin, 3500);
    EXPECT_EQ(loop.getSlice(2)->end, 4000);  // the last slice ends at the stop held to the audio
    EXPECT_EQ(loop.getSliceClass(2), 7);
}
