// The product's plug-in as a host meets it: the effect record behind the entry
// point, the master made once and initialised before the host's first request,
// output names, product strings, program names, state restores that refresh the
// editor, the wheel message, and an editor announced once the main window has
// registered its factory.
#include "EditorTestSupport.h"
#include "LoadCountRequest.h"
#include "MainDisplay.h"
#include "PartParameterLayout.h"
#include "SoundSourceLoadCount.h"
#include "RhLayeredSynth.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "ModalResponder.h"
#include "ShellTestSupport.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A running total for the whole program that nothing here resets, so a test reads it first and
// compares against that value plus what it expects. It is atomic because one test asks for the
// engine from six threads at once.
std::atomic<int> mastersMade{0};

// The product's plug-in over a master of stand-in parts.
class StandInVexoPlugin : public VexoPlugin {
public:
    using VexoPlugin::VexoPlugin;

protected:
    DadudOzuduv* makeMaster() override
    {
        ++mastersMade;
        return new StandInMaster;
    }
};

VexoPlugin* makeStandInPlugin(VstHostCallback host) { return new StandInVexoPlugin(host); }
// Fits the entry point that VstHost::start expects: the product's own start-up runs, and only the
// making of the plug-in object is replaced.
AEffect* standInEntry(VstHostCallback host) { return startVexoPlugin(host, makeStandInPlugin); }

// A host that only says its version, for plug-ins made without the entry point.
VstIntPtr versionOnlyHost(AEffect*, std::int32_t request, std::int32_t, VstIntPtr, void*, float)
{
    // Every request other than the version gets 0, so a plug-in made over this host must manage
    // without any other answer from it.
    return request == kHostVersion ? kVstVersion2400 : 0;
}

// An editor without a window: it refuses getRect and open, and only records the wheel distances
// and the number of refreshes, which the tests read back.
class WheelEditor : public PluginEditor {
public:
    bool getRect(VstEditorRect**) override { return false; }
    bool open(void*) override { return false; }
    void close() override {}
    void setParameter(int, float) override {}
    void refreshAll() override { ++refreshes; }
    bool isInEditGesture() const override { return false; }
    VstIntPtr onWheel(float distance) override
    {
        wheel.push_back(distance);
        // Differs from the 1 the plug-in gives when no editor takes the message, so the value
        // returned to the host shows who answered.
        return 7;
    }
    std::vector<float> wheel;
    int refreshes = 0;
};

struct PluginFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(host.start(standInEntry)) << host.error();
        // The cast is unchecked: it holds because standInEntry makes a StandInVexoPlugin. The
        // master can be fetched straight after, since start-up has already made it.
        plugin = static_cast<VexoPlugin*>(host.effect()->object);
        master = static_cast<StandInMaster*>(plugin->master());
    }
    // Asks for one output's properties as a host does and returns the label. The record starts
    // zeroed, so a refused index such as 16 yields an empty label instead of leftover memory.
    std::string outputLabel(int index, bool* answered)
    {
        VstPinProperties pin;
        std::memset(&pin, 0, sizeof pin);
        // A marker the plug-in has no reason to write; if it comes back changed, the plug-in
        // cleared or overwrote the host's record.
        pin.arrangementType = 77;
        *answered = host.dispatch(kPluginGetOutputProperties, index, 0, &pin) != 0;
        EXPECT_EQ(pin.arrangementType, 77) << "fields the plug-in does not fill stay the host's";
        if (*answered)
            EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
        return pin.label;
    }
    // Declared before the host, so it is built first and destroyed last: the plug-in goes away
    // while the shared preferences still exist.
    ScopedStore store;
    VstHost host;
    VexoPlugin* plugin = nullptr;
    StandInMaster* master = nullptr;
};

} // namespace

TEST_F(PluginFixture, TheEntryPointHandsTheHostAnInstrumentWhoseMasterIsMadeAndResumed)
{
    const AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kVstEffectMagic);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 16);
    EXPECT_EQ(e->numParams, 512);
    EXPECT_EQ(e->numPrograms, 1);
    // Compares the whole flag word, so an additional editor flag would fail too. This relies on no
    // editor factory being registered, which is why the editor test clears its own.
    EXPECT_EQ(e->flags, kVstFlagProgramChunks | kVstFlagCanReplacing | kVstFlagIsSynth)
        << "no editor is announced before the main window registers one";
    EXPECT_EQ(e->uniqueID, 0x5665786F);  // "Vexo"
    EXPECT_EQ(host.dispatch(kPluginGetCategory), kVstCategorySynth);
    EXPECT_EQ(host.dispatch(kPluginGetVstVersion), 2400);

    ASSERT_NE(master, nullptr) << "made before the host's first request";
    EXPECT_NE(master->part(0), nullptr) << "the first resume built the parts";
    // The cast converts to the base class first, so both sides are HostListener pointers even if
    // that base does not sit at the start of the object.
    EXPECT_EQ(master->getHostListener(), static_cast<HostListener*>(plugin));
    EXPECT_EQ(master->getNumOutputs(), 16);
}

TEST(VexoPluginEntry, AHostOfVersionZeroGetsNoPluginAndNoMasterIsMade)
{
    ScopedStore store;
    const int before = mastersMade.load();
    VstHost host;
    // Must be set before start, because the entry point asks for the version while it runs.
    host.hostVersion = 0;
    EXPECT_FALSE(host.start(standInEntry));
    EXPECT_EQ(host.effect(), nullptr);
    EXPECT_EQ(mastersMade.load(), before);
}

TEST_F(PluginFixture, EachOutputPairIsNamedByItsLetterAndThereAreSixteenOutputs)
{
    // Two neighbouring outputs share a letter, index / 2 counted from A: 7 / 2 is 3, hence D, and
    // 14 and 15 both give 7, hence H. The last two cases lie just outside either end of the range.
    const struct {
        int index;
        bool answered;
        const char* label;
    } cases[] = {
        {0, true, "Brastel A"},  {1, true, "Brastel A"},  {2, true, "Brastel B"}, {7, true, "Brastel D"},
        {14, true, "Brastel H"}, {15, true, "Brastel H"}, {16, false, ""},         {-1, false, ""},
    };
    for (const auto& c : cases) {
        bool answered = false;
        const std::string label = outputLabel(c.index, &answered);
        EXPECT_EQ(answered, c.answered) << "output " << c.index;
        EXPECT_EQ(label, c.label) << "output " << c.index;
    }
}

TEST_F(PluginFixture, ProductStringsAndAbilities)
{
    EXPECT_EQ(host.effectName(), "Brastel");
    EXPECT_EQ(host.productString(), "Brastel");
    EXPECT_EQ(host.vendorString(), "Quillmont");
    // In VST, 1 is a yes and -1 a definite no, while 0 would mean that the plug-in doesn't know.
    const struct {
        const char* text;
        VstIntPtr answer;
    } abilities[] = {
        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
        {"sendVstEvents", -1},   {"offline", -1},
    };
    for (const auto& a : abilities)
        EXPECT_EQ(host.dispatch(kPluginCanDo, 0, 0, const_cast<char*>(a.text)), a.answer) << a.text;
}

TEST_F(PluginFixture, ProgramNamesComeFromTheMaster)
{
    master->setProgramName(0, "Warm Pad");
    char text[256] = {};
    host.dispatch(kPluginGetProgramName, 0, 0, text);
    EXPECT_STREQ(text, "Warm Pad");
    // Overwrites the earlier answer, so the next comparison passes only if the indexed request
    // writes the name and its terminator itself.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(host.dispatch(kPluginGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_STREQ(text, "Warm Pad");
    // The refused index must also empty the text; otherwise the host would go on showing the name
    // from the previous call.
    EXPECT_EQ(host.dispatch(kPluginGetProgramNameIndexed, 1, 0, text), 0) << "one program only";
    EXPECT_STREQ(text, "");
    EXPECT_EQ(host.dispatch(kPluginCopyProgram, 0), 1);
    EXPECT_EQ(host.dispatch(kPluginCopyProgram, 1), 0);

    MidiProgramName record;
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(host.dispatch(kPluginGetMidiProgramName, 0, 0, &record), 1) << "the program count";
    EXPECT_STREQ(record.name, "Warm Pad");
    EXPECT_EQ(record.parentCategoryIndex, -1);
    // Setting a program or its name is not the host's to do here.
    host.dispatch(kPluginSetProgramName, 0, 0, const_cast<char*>("Other"));
    // The text was emptied by the refused index above, so the name found now has been fetched
    // afresh after the attempt to change it.
    host.dispatch(kPluginGetProgramName, 0, 0, text);
    EXPECT_STREQ(text, "Warm Pad");
}

TEST_F(PluginFixture, OutputCountAndSampleRateReachTheMaster)
{
    // One call on the plug-in has to change both the record the host reads and the master's own
    // count.
    plugin->setNumOutputs(6);
    EXPECT_EQ(host.effect()->numOutputs, 6);
    EXPECT_EQ(master->getNumOutputs(), 6);
    host.dispatch(kPluginSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(master->getSampleRate(), 48000.0f);
    EXPECT_EQ(plugin->getSampleRate(), 48000.0f);
}

TEST_F(PluginFixture, TheWheelMessageReachesAnEditorAndAnythingElseAnswersOne)
{
    const VstIntPtr whee = VexoPlugin::kWheelValue;
    const std::int32_t stca = VexoPlugin::kWheelIndex;
    EXPECT_EQ(host.dispatch(kPluginVendorSpecific, stca, whee, nullptr, 2.0f), 1) << "no editor";
    auto* editor = new WheelEditor;
    plugin->setEditor(editor);
    // Each failing case changes just one of the two numbers, which shows that index and value must
    // both match before the editor is asked.
    const struct {
        std::int32_t index;
        VstIntPtr value;
        VstIntPtr answer;
    } cases[] = {{stca, whee, 7}, {stca, whee + 1, 1}, {stca + 1, whee, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(host.dispatch(kPluginVendorSpecific, c.index, c.value, nullptr, -3.0f), c.answer);
    // Of the three sends with an editor present one arrives, and the 2.0 sent before there was an
    // editor is not kept for later.
    EXPECT_EQ(editor->wheel, std::vector<float>{-3.0f}) << "only the wheel message reaches the editor";
}

TEST_F(PluginFixture, TheLoadCountQuestionIsAnsweredOnlyInFull)
{
    // Parts without sound-source slots have nothing loading.
    std::int32_t loads = -5;
    // The count starts at -5, which no real count can be, so the 0 checked next must have been
    // written by the plug-in.
    EXPECT_EQ(host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue, &loads), kLoadCountAnswer);
    EXPECT_EQ(loads, 0);
    // Without a place for the count, or with another value, it is any unknown request.
    EXPECT_EQ(host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue, nullptr), 1);
    // Set back to -5 so that a refused question which still wrote a count would show.
    loads = -5;
    EXPECT_EQ(host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue + 1, &loads), 1);
    EXPECT_EQ(loads, -5);
}

TEST_F(PluginFixture, AStateRestoreRefreshesTheEditor)
{
    auto* editor = new WheelEditor;
    plugin->setEditor(editor);
    char state[] = "";
    host.dispatch(kPluginSetChunk, 0, 1, state);
    // Read with no idle call in between, so the refresh has to be requested within the restore
    // itself.
    EXPECT_EQ(editor->refreshes, 1);
}

TEST(VexoPluginWithoutEntry, BeforeItsMasterExistsParametersAreNeutralAndChunkCallsMakeIt)
{
    ScopedStore store;
    // Built directly, without startVexoPlugin, which is what leaves the plug-in without a master
    // here.
    StandInVexoPlugin plugin(versionOnlyHost);
    EXPECT_EQ(plugin.master(), nullptr);
    plugin.setParameter(3, 0.7f);
    // The 0.7 set just before is not remembered: without a master the answer is the fixed 0.1.
    EXPECT_EQ(plugin.getParameter(3), 0.1f);
    EXPECT_EQ(plugin.master(), nullptr) << "parameter calls make no master";
    void* data = nullptr;
    plugin.getChunk(&data, false);
    ASSERT_NE(plugin.master(), nullptr) << "a chunk call never finds the master missing";
    EXPECT_EQ(plugin.master()->getNumOutputs(), 16);
}

TEST(VexoPluginWithoutEntry, ThreadsAskingAtOnceShareOneMaster)
{
    ScopedStore store;
    StandInVexoPlugin plugin(versionOnlyHost);
    const int before = mastersMade.load();
    // Sized before the threads start and never resized, so each thread writes its own element
    // without a lock.
    std::vector<DadudOzuduv*> seen(6, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes its own copy while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&plugin, &seen, i] { seen[i] = plugin.getEngine(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mastersMade.load(), before + 1);
    // The count alone would not notice a thread that got null or a pointer to something else, so
    // each result is compared with the stored master.
    for (DadudOzuduv* m : seen)
        EXPECT_EQ(m, plugin.master());
}

namespace {

// Far above the 670 the test expects as the window's height, and the same on every machine
// whatever its real screen.
int tallDisplay() { return 2000; }
PluginEditor* makeTestEditor(VstEngineAdaptor* plugin) { return new TestEditor(plugin); }

} // namespace

TEST(VexoPluginEditor, ARegisteredEditorIsAnnouncedOpensOnTheMastersInitialStateAndRefreshesAfterARestore)
{
    ScopedStore store;
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    // The responder lives on this test's stack, so it has to be taken out again before the test
    // returns.
    kit::setModalResponder(&user);
    kit::setMainDisplayHeightProvider(tallDisplay);
    // Registered before the host starts, because the editor flag is checked on the effect record
    // right after start.
    setPluginEditorFactory(makeTestEditor);
    {
        // The inner scope destroys the host, and the plug-in with it, while the responder and the
        // display height are still in place.
        VstHost host;
        ASSERT_TRUE(host.start(standInEntry)) << host.error();
        // Cleared as soon as start-up is over, so a failed assertion further down cannot leave it
        // registered for other tests. The plug-in still opens its editor below, so it no longer
        // needs the global registration.
        setPluginEditorFactory(nullptr);
        auto* plugin = static_cast<VexoPlugin*>(host.effect()->object);
        auto* master = static_cast<StandInMaster*>(plugin->master());
        master->libraries = {{1, 2}};
        EXPECT_TRUE(host.effect()->flags & kVstFlagHasEditor);

        VstEditorRect* rect = nullptr;
        ASSERT_EQ(host.dispatch(kPluginEditorGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 1160);
        EXPECT_EQ(rect->bottom - rect->top, 670);

        // Neither start-up nor the size request may ask for the initial state; the single call
        // checked next therefore comes from opening.
        EXPECT_TRUE(master->ensureCalls.empty());
        ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
        EXPECT_EQ(master->ensureCalls, std::vector<int>{0}) << "opening asks for the initial state once";
        auto* editor = static_cast<TestEditor*>(plugin->pluginEditor());
        ASSERT_TRUE(editor->isOpen());

        // Wipes what opening left behind, so the dirty mark and the refreshes seen later come from
        // the restores.
        editor->frame()->setDirty(false);
        editor->refreshes.clear();
        void* data = nullptr;
        const VstIntPtr size = host.dispatch(kPluginGetChunk, 0, 0, &data);
        // A copy of the test's own, so the restores do not read from memory the plug-in handed
        // out. The extra byte keeps the buffer non-empty even when the size is 0.
        std::vector<char> state(static_cast<size_t>(size) + 1, 0);
        if (data && size > 0)
            std::memcpy(state.data(), data, static_cast<size_t>(size));
        host.dispatch(kPluginSetChunk, 0, size, state.data());
        // A second restore before the editor's next idle call refreshes only once.
        host.dispatch(kPluginSetChunk, 0, size, state.data());
        EXPECT_TRUE(editor->frame()->isDirty());
        editor->applyQueuedParameters();
        // A single entry for two restores: they merge in the queue and reach the editor when
        // applyQueuedParameters runs.
        EXPECT_EQ(editor->refreshes, (std::vector<std::array<int, 3>>{{-1, 0, -1}}));
        host.dispatch(kPluginEditorClose);
        EXPECT_FALSE(editor->isOpen());
    }
    kit::setModalResponder(nullptr);
    kit::setMainDisplayHeightProvider(nullptr);
}

// Work a render leaves for the main thread (the voices' rooms a sound needs,
// rack changes) counts, a part at a time, among the loads a host waits for
// before it plays, until an idle call does it: a render started after the
// wait never hears it arrive at a moment of the threads' choosing.
TEST(SoundSourceLoadCount, WorkLeftForTheMainThreadCountsUntilAnIdleDoesIt)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    master.constructPartEngines(nullptr);
    master.reset();
    master.setNumOutputs(16);
    master.setSampleRate(44100.0f);
    master.resume();
    // Does the work that setting up left behind. The count must start at 0, or the later figure
    // could not be put down to the one parameter change.
    master.runMainThreadTasks();
    ASSERT_EQ(outstandingSoundSourceLoads(master), 0);

    constexpr int kGraphicEq7Band = 9;
    // The master numbers a part's parameters from kFirstPartParameter on. Part 0 comes first, so
    // its own index is simply added; the last check asks the part itself and uses the index
    // without that offset.
    const int slot = VexoDadudOzuduv::kFirstPartParameter + PartLayout::partRackFirstIndex(0);
    auto* part = master.part(0);
    ASSERT_NE(part, nullptr);
    // Sixteen channels of 512 samples match the output count set above and the block length
    // rendered below. The pointers taken from them stay valid because the vectors are not resized
    // afterwards.
    std::vector<std::vector<float>> channels(16, std::vector<float>(512));
    std::vector<float*> outputs;
    for (auto& c : channels)
        outputs.push_back(c.data());
    master.setParameter(slot, 0, 0, indexToParameterValue(kGraphicEq7Band));
    master.processReplacing(nullptr, outputs.data(), 512);
    // Counts parts, not tasks: a part with both main-thread tasks and slot work adds 1, and a part
    // of another type adds nothing.
    int waiting = 0;
    for (int i = 0; i < master.getPartCount(); ++i)
        if (auto* layered = dynamic_cast<RhLayeredSynth*>(master.part(i)))
            waiting += layered->pendingMainThreadTasks() != 0 || layered->hasPendingSlotWork() ? 1 : 0;
    // Without this the comparison below could pass as 0 against 0 and prove nothing.
    ASSERT_GT(waiting, 0) << "the render left the parts work for the main thread";
    // The master's own: the round-robin choice its pass left for the loaded sounds.
    waiting += master.roundRobinPending() ? 1 : 0;
    EXPECT_EQ(outstandingSoundSourceLoads(master), waiting);
    master.runMainThreadTasks();
    EXPECT_EQ(outstandingSoundSourceLoads(master), 0);
    // Shows that the change itself arrived at the part, and that the count did not fall to 0
    // because the work was dropped.
    EXPECT_EQ(parameterValueToIndex(part->getParameter(PartLayout::partRackFirstIndex(0))), kGraphicEq7Band);
}
