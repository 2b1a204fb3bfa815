// The plug-in shell between a VST host and a master of stand-in parts: host
// parameters bound through host-automation learns, engine-side changes as undo
// steps and host automation, and the host's tempo and timeline.
#include "DadudOzuduv.h"
#include "ShellTestSupport.h"
#include "MidiLearn.h"
#include "PluginEditor.h"
#include "PreferenceStore.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VstEngineAdaptor.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace {

// An editor that records what the shell hands it and says when a drag lasts.
class RecordingEditor : public PluginEditor {
public:
    bool getRect(VstEditorRect**) override { return false; }
    bool open(void*) override { return false; }
    void close() override {}
    void setParameter(int index, float value) override { shown.push_back({index, value}); }
    void refreshAll() override { ++refreshes; }
    bool isInEditGesture() const override { return dragging; }
    VstIntPtr onWheel(float) override { return 7; }
    std::vector<std::pair<int, float>> shown;
    int refreshes = 0;
    bool dragging = false;
};

struct ShellFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(host.start(shellEntry)) << host.error();
        shell = static_cast<ShellUnderTest*>(host.effect()->object);
        master = shell->master();
        ASSERT_NE(master, nullptr) << "the entry point made the master";
    }
    // Binds host parameter `h` to engine parameter `target` with `choices` choices.
    MidiLearn* bindHost(int h, int target, int choices)
    {
        return master->addLearn(target, kLearnKindHostAutomation, h, -1, 0, 0, 0, 0, nullptr, choices, 0);
    }
    ScopedStore store;
    VstHost host;
    ShellUnderTest* shell = nullptr;
    DadudOzuduv* master = nullptr;
};

} // namespace

TEST_F(ShellFixture, AnUnboundHostParameterReadsPointOneIgnoresWritesAndShowsItsNumber)
{
    AEffect* e = host.effect();
    const float before = master->getParameter(7);
    e->setParameter(e, 7, 0.9f);
    EXPECT_EQ(master->getParameter(7), before);
    EXPECT_EQ(e->getParameter(e, 7), 0.1f);
    EXPECT_EQ(host.parameterDisplay(7), "7");
    EXPECT_EQ(host.parameterName(7), shell->isLogicHost() ? "unused " : "7");
}

TEST(VstShellHostName, AHostWhoseProcessNameHasLogicNamesUnusedParameters)
{
    ScopedStore store;
    char old[32] = {};
    prctl(PR_GET_NAME, old);
    prctl(PR_SET_NAME, "Logic Pro");
    {
        VstHost host;
        ASSERT_TRUE(host.start(shellEntry));
        // The plug-in's own text; a host's 8-byte buffer gets it cut to 7 characters.
        char full[64] = {};
        static_cast<ShellUnderTest*>(host.effect()->object)->getParameterName(7, full);
        EXPECT_STREQ(full, "unused 7");
        EXPECT_EQ(host.parameterName(7), "unused ");
        EXPECT_EQ(host.parameterDisplay(7), "7");
    }
    prctl(PR_SET_NAME, "logic pro");  // the test is case-sensitive
    {
        VstHost host;
        ASSERT_TRUE(host.start(shellEntry));
        EXPECT_EQ(host.parameterName(7), "7");
    }
    prctl(PR_SET_NAME, old);
}

TEST_F(ShellFixture, ABoundChoiceParameterSnapsBothWays)
{
    AEffect* e = host.effect();
    const int target = 413;  // a master-rack knob
    ASSERT_NE(bindHost(3, target, 4), nullptr);
    // Host 0.6 of four choices is choice 2: the engine gets the value of index 2.
    e->setParameter(e, 3, 0.6f);
    EXPECT_FLOAT_EQ(master->getParameter(target), indexToParameterValue(2));
    // And the host reads choice 2 of 0..3 back as 2/3.
    EXPECT_FLOAT_EQ(e->getParameter(e, 3), 2.0f / 3.0f);
    // Without choices the value passes unchanged.
    ASSERT_NE(bindHost(4, 414, 0), nullptr);
    e->setParameter(e, 4, 0.37f);
    EXPECT_FLOAT_EQ(master->getParameter(414), 0.37f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 4), 0.37f);
}

TEST_F(ShellFixture, HostTempoAndTimelineWithTheirCorrections)
{
    shell->setSampleRate(44100.0f);
    host.timeInfo.tempo = 5.0;
    host.timeInfo.flags = kVstTempoValid;
    EXPECT_EQ(shell->getHostTempo(), 5.0f) << "the tempo request itself passes the host's value on";
    float tempo = 0.0f;
    int beat = -1, bar = -1, perBar = -1, playing = -1;
    shell->getHostTimeInfo(tempo, beat, bar, perBar, playing, 1.0);
    EXPECT_EQ(tempo, 10.0f) << "a tempo below 10 counts as 10";
    EXPECT_EQ(host.timeInfo.tempo, 5.0) << "the host's own record is left as it is";
    EXPECT_EQ(host.lastTimeRequest, 0x2E02);

    host.timeInfoAvailable = false;
    double p = shell->getHostTimeInfo(tempo, beat, bar, perBar, playing, 1.0);
    EXPECT_EQ(tempo, 120.0f);
    EXPECT_EQ(beat, 0);
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(perBar, 176400);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(shell->getHostTempo(), 120.0f);
    int num = 0, den = 0;
    EXPECT_EQ(shell->getHostTimeSignature(num, den), 0);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);

    // A valid position without a time signature keeps 176400 samples per bar.
    host.timeInfoAvailable = true;
    host.timeInfo.tempo = 120.0;
    host.timeInfo.ppqPos = 2.25;
    host.timeInfo.barStartPos = 0.0;
    host.timeInfo.timeSigNumerator = 3;
    host.timeInfo.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    p = shell->getHostTimeInfo(tempo, beat, bar, perBar, playing, 1.0);
    EXPECT_EQ(p, 2.25);
    EXPECT_EQ(perBar, 176400);
    EXPECT_EQ(beat, static_cast<int>(0.75f * 22050.0f));
    EXPECT_EQ(bar, static_cast<int>(176400.0f - 2.25f * 22050.0f));
    EXPECT_EQ(playing, 1);
    // With 3/4: three beats a bar; a factor of 2 doubles the tempo and halves the distances.
    host.timeInfo.flags |= kVstTimeSigValid;
    host.timeInfo.timeSigDenominator = 4;
    p = shell->getHostTimeInfo(tempo, beat, bar, perBar, playing, 2.0);
    EXPECT_EQ(p, 4.5);
    EXPECT_EQ(tempo, 240.0f);
    EXPECT_EQ(perBar, 66150 / 2);
    EXPECT_EQ(shell->getHostTimeSignature(num, den), 1);
    EXPECT_EQ(num, 3);
    host.processLevel = kVstProcessLevelOffline;
    EXPECT_EQ(shell->isOffline(), 1);
    host.processLevel = 1;
    EXPECT_EQ(shell->isOffline(), 0);
}

TEST_F(ShellFixture, EngineSideChangesBecomeUndoStepsAndHostAutomation)
{
    auto* editor = new RecordingEditor;
    shell->setEditor(editor);
    const int target = 420;
    ASSERT_NE(bindHost(9, target, 0), nullptr);
    const int stepsBefore = master->stepCount();

    // 364 and 365 are applied and reported without an undo step.
    ASSERT_NE(bindHost(10, 364, 0), nullptr);
    shell->parameterChanged(364, 1, 0, 0.5f);
    EXPECT_EQ(master->stepCount(), stepsBefore);
    EXPECT_FLOAT_EQ(master->getParameter(364), 0.5f);
    ASSERT_EQ(host.automations.size(), 1u);
    EXPECT_EQ(host.automations[0].index, 10);

    // One drag of a control (many changes inside the editor's gesture) is one step.
    editor->dragging = true;
    for (int i = 1; i <= 5; ++i)
        shell->parameterChanged(target, 1, 0, 0.1f * i);
    editor->dragging = false;
    EXPECT_EQ(master->stepCount(), stepsBefore + 1);
    EXPECT_FLOAT_EQ(master->getParameter(target), 0.5f);
    EXPECT_EQ(editor->shown.back(), std::make_pair(target, 0.5f));
    EXPECT_EQ(host.automations.back().index, 9);
    EXPECT_FLOAT_EQ(host.automations.back().value, 0.5f);
    // A change outside a gesture is a step of its own, reported inside a host edit gesture.
    shell->parameterChanged(target, 1, 1, 0.25f);
    EXPECT_EQ(master->stepCount(), stepsBefore + 2);
    EXPECT_EQ(host.beginEdits, std::vector<std::int32_t>{9});
    EXPECT_EQ(host.endEdits, std::vector<std::int32_t>{9});
    // Without the automate flag the host hears nothing.
    const size_t reports = host.automations.size();
    shell->parameterChanged(target, 0, 0, 0.3f);
    EXPECT_EQ(host.automations.size(), reports);
}

TEST_F(ShellFixture, AChangeOnTheAudioThreadLeavesItsUndoStepToTheMainThread)
{
    const int stepsBefore = master->stepCount();
    {
        VstMappedInstrument::AudioThreadScope audio;
        brastel::test::AllocationCounter counter;
        shell->parameterChanged(421, 0, 0, 0.75f);
        EXPECT_EQ(counter.count(), 0u);
        EXPECT_EQ(master->stepCount(), stepsBefore);
    }
    EXPECT_FLOAT_EQ(master->getParameter(421), 0.75f);
    host.dispatch(kPluginIdle);
    EXPECT_EQ(master->stepCount(), stepsBefore + 1);
}

TEST_F(ShellFixture, BeginEditOfAnUnboundParameterReachesNoHost)
{
    EXPECT_TRUE(shell->beginEdit(500));
    EXPECT_TRUE(shell->endEdit(500));
    EXPECT_TRUE(host.beginEdits.empty());
    EXPECT_TRUE(host.endEdits.empty());
    ASSERT_NE(bindHost(11, 500, 0), nullptr);
    EXPECT_TRUE(shell->beginEdit(500));
    EXPECT_EQ(host.beginEdits, std::vector<std::int32_t>{11});
}

TEST_F(ShellFixture, PushingParametersReportsEveryBoundOneWithItsEngineValue)
{
    ASSERT_NE(bindHost(0, 430, 4), nullptr);
    ASSERT_NE(bindHost(511, 431, 0), nullptr);
    master->setParameter(430, 0, 0, indexToParameterValue(3));
    master->setParameter(431, 0, 0, 0.625f);
    shell->pushParametersToHost();
    ASSERT_EQ(host.automations.size(), 2u);
    EXPECT_EQ(host.automations[0].index, 0);
    EXPECT_FLOAT_EQ(host.automations[0].value, indexToParameterValue(3)) << "no choice conversion";
    EXPECT_EQ(host.automations[1].index, 511);
    EXPECT_FLOAT_EQ(host.automations[1].value, 0.625f);
}

namespace {

// A listener that keeps the learn table held, as a slow editor listener does:
// notifyListeners holds the table's lock while it calls it.
class HoldingListener : public MidiLearnListener {
public:
    explicit HoldingListener(int holdMs) : holdMs_(holdMs) {}
    void learnChanged(int, MidiLearn*, MidiLearnManager*, int) override
    {
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
        left.store(true);
    }
    std::promise<void> entered;
    std::atomic<bool> left{false};

private:
    int holdMs_;
};

} // namespace

TEST(VstShellLearnLookup, HostCallsLandWhileAListenerHoldsTheLearnTable)
{
    ScopedStore store;
    VstHost host;
    ASSERT_TRUE(host.start(startVexoPlugin)) << host.error();
    AEffect* e = host.effect();
    DadudOzuduv* master = static_cast<VexoPlugin*>(e->object)->master();
    ASSERT_NE(master, nullptr);
    // Two part parameters of the product's master, one bound with four choices.
    const int choiceTarget = master->partParameterBase(0) + 10;
    const int plainTarget = master->partParameterBase(0) + 11;
    ASSERT_NE(master->addLearn(choiceTarget, kLearnKindHostAutomation, 3, -1, 0, 0, 0, 0, nullptr, 4, 0), nullptr);
    ASSERT_NE(master->addLearn(plainTarget, kLearnKindHostAutomation, 200, -1, 0, 0, 0, 0, nullptr, 0, 0), nullptr);

    HoldingListener listener(300);
    master->addListener(&listener);
    std::future<void> entered = listener.entered.get_future();
    std::thread editor([&] { master->notifyListeners(-1, nullptr, 0, 0); });
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(5)), std::future_status::ready);

    // The host's calls, made while the table is held.
    e->setParameter(e, 3, 0.6f);
    e->setParameter(e, 200, 0.37f);
    const float choiceRead = e->getParameter(e, 3);
    const float plainRead = e->getParameter(e, 200);
    const float choiceEngine = master->getParameterEx(choiceTarget, 0);
    const float plainEngine = master->getParameterEx(plainTarget, 0);
    const bool stillHeld = !listener.left.load();
    editor.join();
    master->removeListener(&listener);

    EXPECT_TRUE(stillHeld) << "the host calls waited for the table";
    // Host 0.6 of four choices is choice 2, read back as 2/3.
    EXPECT_FLOAT_EQ(choiceEngine, indexToParameterValue(2));
    EXPECT_FLOAT_EQ(choiceRead, 2.0f / 3.0f);
    EXPECT_NEAR(plainEngine, 0.37f, 1e-6f);
    EXPECT_NEAR(plainRead, 0.37f, 1e-6f);
}

namespace {

// Records what the learn table tells its listeners.
class RecordingLearnListener : public MidiLearnListener {
public:
    void learnChanged(int target, MidiLearn* learn, MidiLearnManager*, int) override
    {
        calls.push_back({target, learn ? learn->number : -1});
    }
    std::vector<std::pair<int, int>> calls;
};

} // namespace

// A controller learned from MIDI on the audio thread is told to the learn
// listeners by the next idle call, not before, and on the host's main thread.
TEST(VstShellLearnLookup, ALearnMadeOnTheAudioThreadReachesTheListenersAtTheNextIdle)
{
    ScopedStore store;
    VstHost host;
    ASSERT_TRUE(host.start(startVexoPlugin)) << host.error();
    DadudOzuduv* master = static_cast<VexoPlugin*>(host.effect()->object)->master();
    ASSERT_NE(master, nullptr);
    host.startPlaying(44100.0f, 256);
    const int target = master->partParameterBase(0) + 11;
    RecordingLearnListener listener;
    master->addListener(&listener);
    master->armLearn(0, kLearnKindController);
    ASSERT_GE(master->beginLearn(target, nullptr, 0, nullptr), 0);
    listener.calls.clear();

    const int channels = host.effect()->numOutputs;
    std::vector<std::vector<float>> buffers(channels, std::vector<float>(256));
    std::vector<float*> outputs;
    for (std::vector<float>& b : buffers)
        outputs.push_back(b.data());
    host.sendMidi(0xB0, 21, 64);
    host.processReplacing(nullptr, outputs.data(), 256);
    EXPECT_TRUE(listener.calls.empty()) << "the audio thread only queues the notice";

    host.dispatch(kPluginIdle);
    master->removeListener(&listener);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, target);
    EXPECT_EQ(listener.calls[0].second, 21);
}
