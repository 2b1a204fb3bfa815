// The host transport as the engine root follows it, block processing into the
// output accumulators, and the capability answers.
#include "TestEngine.h"

#include "HostListener.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using brastel::test::AllocationCounter;

namespace {

// Plays the host for the engine and checks what the engine makes of it. A test sets the fields of
// FakeHost, calls updateTransport for a block and reads the tempo, counts and position; while the
// host is stopped the engine has to count on by itself. The processing tests call
// processReplacing, where TestEngine renders values that name the output pair and the render call,
// so each sample tells where it came from. Two tests also count allocations, since code on the
// audio thread must not touch the heap.
struct FakeHost : HostListener {
    float tempo = 120.0f;
    int toBeat = 0, toBar = 0, perBar = 0, playing = 0;
    double position = 0.0;
    int signature = 0, numerator = 3, denominator = 8;
    int displayUpdates = 0;
    float getTempo() override { return tempo; }
    double getTimeInfo(float& t, int& b, int& bar, int& pb, int& p, double factor) override
    {
        t = tempo;
        b = toBeat;
        bar = toBar;
        pb = perBar;
        p = playing;
        return position * factor;
    }
    void updateDisplay() override { ++displayUpdates; }
    // The two numbers are left untouched when there is no signature, so the 4/4 seen by the test
    // comes from the engine.
    int getTimeSignature(int& n, int& d) override
    {
        if (signature) {
            n = numerator;
            d = denominator;
        }
        return signature;
    }
    int isOffline() override { return 0; }
    void parameterChanged(int, int, int, float) override {}
};

} // namespace

TEST(RhEngineTransport, TempoWithAndWithoutHost)
{
    TestEngine engine;
    EXPECT_EQ(engine.getTempo(), 120.0f);
    FakeHost host;
    engine.setHostListener(&host);
    host.tempo = 5.0f;
    // A host tempo below 10 is raised to 10, which also keeps the samples per beat within bounds.
    EXPECT_EQ(engine.getTempo(), 10.0f);
    host.tempo = 96.5f;
    EXPECT_EQ(engine.getTempo(), 96.5f);

    int n = 0, d = 0;
    EXPECT_EQ(engine.getTimeSignature(n, d), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(d, 4);
    host.signature = 1;
    EXPECT_EQ(engine.getTimeSignature(n, d), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 8);
    engine.setHostListener(nullptr);
    // The engine falls back to 4/4 and does not remember the 3/8 of the host that has gone.
    EXPECT_EQ(engine.getTimeSignature(n, d), 0);
    EXPECT_EQ(n, 4);
}

TEST(RhEngineTransport, StateChangesAreReportedOncePerEdge)
{
    TestEngine engine;
    engine.setSampleRate(48000.0f);
    FakeHost host;
    engine.setHostListener(&host);
    const int playing[] = {0, 0, 1, 1, 1, 0, 0, 1};
    for (int p : playing) {
        host.playing = p;
        engine.updateTransport(128);
    }
    // The value reported is the stopped flag, not the playing one: 0 in the third block, 1 in the
    // sixth and 0 in the eighth. The first block reports nothing because an engine starts out
    // stopped.
    EXPECT_EQ(engine.transportReports, (std::vector<int>{0, 1, 0}));
}

TEST(RhEngineTransport, TempoChangesAtAThousandthOfABeat)
{
    TestEngine engine;
    engine.setTransport(10, 20, 30, 120, 120.0f, 0.0f);
    EXPECT_TRUE(engine.tempoChanges.empty());  // 120 was the tempo already
    // The difference of 0.0005 is below the threshold of 0.001, so no change is reported.
    engine.setTransport(10, 20, 30, 120, 120.0005f, 0.0f);
    EXPECT_TRUE(engine.tempoChanges.empty());
    engine.setTransport(10, 20, 30, 120, 121.0f, 2.0f);
    EXPECT_EQ(engine.tempoChanges, (std::vector<float>{121.0f}));
    EXPECT_EQ(engine.isTempoKnown(), 1);
    EXPECT_EQ(engine.getSongPosition(), 2.0f);
    EXPECT_EQ(engine.samplesPerBar(), 120);

    // updateTransport compares with the previous block's tempo.
    FakeHost host;
    engine.setSampleRate(44100.0f);
    engine.setHostListener(&host);
    host.tempo = 121.0f;
    engine.updateTransport(64);
    // The host's tempo equals the 121 given to setTransport, so there is still just the one
    // report.
    EXPECT_EQ(engine.tempoChanges.size(), 1u);
    host.tempo = 90.0f;
    engine.updateTransport(64);
    EXPECT_EQ(engine.tempoChanges, (std::vector<float>{121.0f, 90.0f}));
    // 44100 samples times 60 seconds over 90 beats gives 29400.
    EXPECT_EQ(engine.samplesPerBeat(), 29400);
}

TEST(RhEngineTransport, PlayingBlocksTakeTheHostsCountsAndStoppedOnesRunFree)
{
    TestEngine engine;
    engine.setSampleRate(48000.0f);  // 24000 samples per beat at 120
    FakeHost host;
    engine.setHostListener(&host);
    host.playing = 1;
    host.toBeat = 1000;
    host.toBar = 50000;
    host.perBar = 96000;
    host.position = 8.5;
    engine.updateTransport(256);
    EXPECT_EQ(engine.samplesToNextBeat(), 1000);
    EXPECT_EQ(engine.samplesToNextBar(), 50000);
    EXPECT_EQ(engine.samplesPerBar(), 96000);
    EXPECT_EQ(engine.getSongPosition(), 8.5f);
    EXPECT_EQ(engine.samplesPerBeat(), 24000);
    // The host's zero keeps the previous block's value while it exceeds the block.
    host.toBeat = 0;
    engine.updateTransport(256);
    EXPECT_EQ(engine.samplesToNextBeat(), 1000);

    // Stopped: counts run on by the block length and wrap.
    host.playing = 0;
    // A beat that was 1000 samples away is now 400 away, and the position moves on by 600 / 24000
    // = 0.025 beats.
    engine.updateTransport(600);
    EXPECT_EQ(engine.samplesToNextBeat(), 400);
    EXPECT_FLOAT_EQ(engine.getSongPosition(), 8.5f + 600.0f / 24000.0f);
    engine.updateTransport(600);
    // 400 - 600 is -200; adding one beat of 24000 gives 23800.
    EXPECT_EQ(engine.samplesToNextBeat(), 24000 - 200);
    EXPECT_EQ(engine.samplesToNextBar(), 50000 - 1200);
    for (int i = 0; i < 82; ++i)
        engine.updateTransport(600);
    // 50000 - 50400 < 0: the bar wraps to per bar - per beat + to beat.
    EXPECT_EQ(engine.samplesToNextBar(), 96000 - 24000 + engine.samplesToNextBeat());

    // Without a host the tempo is 120 and the transport is stopped.
    engine.setHostListener(nullptr);
    engine.updateTransport(128);
    EXPECT_EQ(engine.isTransportStopped(), 1);
    EXPECT_EQ(engine.samplesPerBeat(), 24000);
}

TEST(RhEngineTransport, SongPositionInSamples)
{
    TestEngine engine;
    engine.setSampleRate(44100.0f);
    engine.setTransport(0, 0, 22050, 88200, 120.0f, 3.0f);
    // At 120 beats per minute a beat has 22050 samples, and three beats make 66150.
    EXPECT_EQ(engine.getSongPositionSamples(), 66150);
    engine.setSubBlockIndex(2);
    // Each sub-block adds 128 samples, so index 2 adds 256. A negative index adds nothing.
    EXPECT_EQ(engine.getSongPositionSamples(), 66150 + 256);
    engine.setSubBlockIndex(-1);
    EXPECT_EQ(engine.getSongPositionSamples(), 66150);
}

TEST(RhEngineProcessing, OutputPairsAreRenderedAndCopiedOut)
{
    TestEngine engine;
    engine.setNumOutputs(6);
    EXPECT_EQ(engine.getNumOutputPairs(), 3);
    // The buffers start at 7 so that the check below can tell replacing the content from adding to
    // it.
    std::vector<std::vector<float>> channels(6, std::vector<float>(300, 7.0f));
    float* outputs[6];
    for (int i = 0; i < 6; ++i)
        outputs[i] = channels[i].data();
    engine.processReplacing(nullptr, outputs, 300);
    EXPECT_EQ(engine.renderCalls, 1);
    EXPECT_EQ(engine.renderFrames, (std::vector<int>{300}));
    EXPECT_EQ(engine.lastFloats[0], 1.0f);
    EXPECT_EQ(engine.lastFloats[1], 0.5f);
    EXPECT_EQ(engine.lastFlags[0], 1);
    EXPECT_EQ(engine.lastFlags[1], 0);
    for (int pair = 0; pair < 3; ++pair)
        for (int f = 0; f < 300; ++f) {
            // Left holds the pair number plus 100 for the first render call, right the negative
            // pair number: the third pair gives 103 and -3.
            ASSERT_EQ(channels[2 * pair][f], float(pair + 1) + 100.0f);
            ASSERT_EQ(channels[2 * pair + 1][f], -float(pair + 1));
        }
}

TEST(RhEngineProcessing, PartsRenderWithSubnormalsFlushedAndTheHostsModeComesBack)
{
    TestEngine engine;
    engine.setNumOutputs(2);
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    // Flushing must be off beforehand, or the last check could not show that the mode was put
    // back.
    ASSERT_FALSE(ScopedDenormalFlush::isActive());
    engine.processReplacing(nullptr, outputs, 64);
    EXPECT_EQ(engine.renderCalls, 1);
    EXPECT_TRUE(engine.flushedInRender);
    EXPECT_FALSE(ScopedDenormalFlush::isActive());
}

TEST(RhEngineProcessing, OutputCountIsClampedToTheAccumulators)
{
    TestEngine engine;
    engine.setNumOutputs(40);
    // Sixteen outputs, or eight pairs, are the limit; a negative count becomes 0.
    EXPECT_EQ(engine.getNumOutputs(), 16);
    EXPECT_EQ(engine.getNumOutputPairs(), 8);
    engine.setNumOutputs(-3);
    EXPECT_EQ(engine.getNumOutputs(), 0);
}

TEST(RhEngineProcessing, LongHostBlocksAreRenderedInPiecesWithoutAllocating)
{
    TestEngine engine;
    engine.setNumOutputs(16);
    const int frames = 10000;
    std::vector<std::vector<float>> channels(16, std::vector<float>(frames, 0.0f));
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i].data();
    {
        // The counter lives just for the two calls. All buffers are made before it, so their
        // allocations are not counted.
        AllocationCounter counter;
        engine.processReplacing(nullptr, outputs, frames);
        engine.processReplacing(nullptr, outputs, 128);
        EXPECT_EQ(counter.count(), 0u);
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
    // A piece has at most 4096 frames: 10000 splits into 4096 + 4096 + 1808, and the short block
    // follows as the fourth call.
    EXPECT_EQ(engine.renderFrames, (std::vector<int>{4096, 4096, 1808, 128}));
    // Each piece landed at its place: render call k writes 100 k + pair + 1.
    EXPECT_EQ(channels[14][128], 8.0f + 100.0f);
    EXPECT_EQ(channels[14][4095], 8.0f + 100.0f);
    EXPECT_EQ(channels[14][4096], 8.0f + 200.0f);
    EXPECT_EQ(channels[14][8192], 8.0f + 300.0f);
    EXPECT_EQ(channels[14][9999], 8.0f + 300.0f);
    EXPECT_EQ(channels[15][9999], -8.0f);
    // The last call of 128 frames replaced the front.
    EXPECT_EQ(channels[0][0], 1.0f + 400.0f);
    EXPECT_EQ(channels[0][127], 1.0f + 400.0f);
}

TEST(RhEngineProcessing, AudioThreadCallsDoNotAllocate)
{
    TestEngine engine(4096);
    engine.setSampleRate(44100.0f);
    FakeHost host;
    host.playing = 1;
    engine.setHostListener(&host);
    VstMidiEvent events[200];
    VstEvents* list = static_cast<VstEvents*>(std::malloc(sizeof(VstEvents) + 200 * sizeof(VstEvent*)));
    list->numEvents = 200;
    // The host's block runs past the two slots the record declares.
    VstEvent** slots = list->events;
    for (int i = 0; i < 200; ++i) {
        events[i] = midiEvent(0x90, i % 128, 100, i % 128);
        slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    // Setting the sample rate marked all 4096 parameters as changed. They are worked off first, so
    // that the count below covers just the thousand sets.
    while (engine.dirtyPassCounter() > 0)
        engine.flushParameterChanges();
    engine.appliedCount = 0;
    for (int i = 0; i < 1000; ++i)
        engine.setParameter(i * 4, 0, 0, 0.5f);
    // Counting starts after the event list and the sets are prepared, so only the work of the
    // blocks is measured.
    AllocationCounter counter;
    for (int block = 0; block < 10; ++block) {
        engine.updateTransport(128);
        engine.processEvents(list);
        engine.dispatchDueEvents(128);
        engine.flushParameterChanges();
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    std::free(list);
    // At 160 per flush a thousand changes need seven flushes, so ten blocks are enough. The exact
    // number shows that none is lost or delivered twice.
    EXPECT_EQ(engine.appliedCount, 1000);
}

TEST(RhEngineProcessing, CapabilitiesAndDisplay)
{
    TestEngine engine;
    struct Case {
        const char* text;
        int answer;
    } cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
                 {"sendVstEvents", -1},   {"sendVstMidiEvent", -1},   {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(engine.canDo(c.text), c.answer) << c.text;
    // A null text gets the same -1 as an empty or unsupported one.
    EXPECT_EQ(engine.canDo(nullptr), -1);
    FakeHost host;
    // Without a host this does nothing, and it is not made up for later: the one update counted
    // below comes from setProgram.
    engine.updateHostDisplay();
    engine.setHostListener(&host);
    engine.setProgram(0);
    EXPECT_EQ(host.displayUpdates, 1);
    // The starting values show that both numbers are written even though there is no load to
    // report.
    int a = 5, b = 6;
    EXPECT_EQ(engine.getLoadProgress(a, b), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(engine.getMidiLearnManager(), nullptr);
    // Both ways of locking answer 1 on success, and each lock taken is given back by its own
    // unlock before the next.
    EXPECT_EQ(engine.tryLockEngine(), 1);
    engine.unlockEngine();
    EXPECT_EQ(engine.lockEngine(), 1);
    engine.unlockEngine();
}
