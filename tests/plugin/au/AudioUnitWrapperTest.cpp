// The instrument as an Audio Unit: opening through the component entry and the
// factory, set-up and clean-up, parameters, properties, rendering to one to
// eight output elements, the MIDI hand-over, the plug-in's host requests
// answered from the unit's side (time record, gestures, automation), program
// selection lines and the class-info state.
#include "AuTestSupport.h"
#include "DiagnosticsLog.h"
#include "DiagnosticsLogFixture.h"
#include "MidiLearn.h"
#include "PlatformStandIn.h"
#include "PluginEditor.h"
#include "RunLoop.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <thread>

namespace {

using brastel::test::runCommand;

// Initialised before main, as a namespace-scope object, so the environment is registered by the
// time the tests start. GoogleTest takes ownership of the pointer and nothing here deletes it. The
// program-selection test reads the log through logText and depends on this registration.
testing::Environment* const diagnosticsOn = testing::AddGlobalTestEnvironment(new brastel::test::DiagnosticsOn);
const auto logText = brastel::test::diagnosticsLogText;

// Gives each test its own initialised unit over a RecordingMaster, with a recorder already
// listening for the unit's events. A test drives the unit as a host would, then checks what
// arrived on either side: in the master's fields, in the unit's call counters or in the recorder.
struct UnitFixture : ::testing::Test {
    void SetUp() override
    {
        unit = initialisedUnit();
        // recording() is an unchecked static_cast of the unit's master. It holds because
        // TestUnit::makeMaster creates nothing but a RecordingMaster. The helper before it uses
        // EXPECT, which does not stop a test, so a missing master is caught by the ASSERT here.
        master = unit->recording();
        ASSERT_NE(master, nullptr);
        ASSERT_TRUE(unit->AddEventListener(&recorder));
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the unit may still be null.
    // The recorder is declared after the unit and is therefore destroyed first. Removing it here
    // keeps the unit from holding a listener that is already gone while it is being destroyed.
    void TearDown() override
    {
        if (unit)
            unit->RemoveEventListener(&recorder);
    }
    // Renders without a host buffer list, so the samples stay in the output elements, where a test
    // can compare pointers. Tests that need the samples copied out call DoRender with HostBuffers
    // instead. The status is returned rather than asserted, because some tests expect a failure.
    OSStatus render(std::uint32_t frames, double time = 0.0)
    {
        std::uint32_t flags = 0;
        return unit->Render(&flags, sampleTime(time), frames);
    }
    // Installs a chosen subset of the timeline callbacks; a null entry stands for a host that does
    // not offer that one. The record keeps the address of the caller's timeline as user data, so
    // the timeline must stay alive for as long as the unit may call back.
    void setHost(HostTimeline& host, bool beat, bool transport, bool measure)
    {
        AuHostCallbackInfo callbacks;
        callbacks.hostUserData = &host;
        callbacks.beatAndTempoProc = beat ? &HostTimeline::beatAndTempo : nullptr;
        callbacks.transportStateProc = transport ? &HostTimeline::transport : nullptr;
        callbacks.musicalTimeLocationProc = measure ? &HostTimeline::measure : nullptr;
        // A failed ASSERT leaves this helper and not the calling test, which goes on with the
        // callbacks it had before.
        ASSERT_EQ(unit->DispatchSetProperty(kAuPropertyHostCallbacks, 0, 0, &callbacks, sizeof callbacks), kAuNoErr);
    }
    // Links host parameter h to engine parameter target. The choice count, the last argument but
    // one, is 0, so values pass through unchanged instead of snapping to steps, and tests can
    // compare what they set with what they read.
    MidiLearn* bindHost(int h, int target)
    {
        return master->addLearn(target, kLearnKindHostAutomation, h, -1, 0, 0, 0, 0, nullptr, 0, 0);
    }
    // Declared ahead of the unit, so it is constructed before it and destroyed after it. Keep this
    // order if members are added.
    ScopedStore store;
    std::unique_ptr<TestUnit> unit;
    RecordingMaster* master = nullptr;
    AuEventRecorder recorder;
};

} // namespace

// Goes through both ways a host can reach the plug-in, the entry's select codes and the factory's
// interface, and checks that each yields a unit of the same class and version. The static
// description is read first, which shows that it needs no instance.
TEST(AudioUnitWrapperOpen, TheEntryAndTheFactoryOpenAUnitThatDescribesThePlugIn)
{
    ScopedStore store;
    const VstPluginDescription& d = CVST2AUPlugin::description();
    EXPECT_EQ(d.inputs, 0);
    EXPECT_EQ(d.outputs, 16);
    EXPECT_EQ(d.parameters, 512);
    EXPECT_EQ(d.programs, 1);
    EXPECT_EQ(d.uniqueId, VexoPlugin::kUniqueId);
    EXPECT_TRUE(d.replacing);
    EXPECT_TRUE(d.programChunks);

    // The record is the only link between separate entry calls: open stores the unit in it,
    // AuGetUnit reads it back, and close must clear it, as the null result afterwards shows.
    AuComponentInstanceRecord instance;
    ASSERT_EQ(CVST2AUPluginEntry(kAuSelectOpen, &instance), kAuNoErr);
    auto* unit = dynamic_cast<CVST2AUPlugin*>(AuGetUnit(&instance));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->Version(), 0x20000u);
    EXPECT_EQ(unit->Outputs().GetNumberOfElements(), 1u) << "one output element until Initialize";
    EXPECT_EQ(unit->Groups().GetNumberOfElements(), 1u);
    EXPECT_EQ(unit->Inputs().GetNumberOfElements(), 0u);
    EXPECT_EQ(unit->master(), nullptr) << "opening makes no master";
    // The static description declares 16 outputs, but a freshly opened unit has one output
    // element, so its own record says 1 x 2 = 2. The count grows only once the unit has more
    // elements.
    EXPECT_EQ(unit->numOutputs(), 2) << "the plug-in's record is told one pair";
    EXPECT_FALSE(unit->isWrapperInitialized());
    EXPECT_EQ(CVST2AUPluginEntry(kAuSelectClose, &instance), kAuNoErr);
    EXPECT_EQ(AuGetUnit(&instance), nullptr);

    AuPlugInInterface* factory = CVST2AUPluginFactory();
    ASSERT_NE(factory, nullptr);
    AuComponentInstanceRecord second;
    ASSERT_EQ(factory->Open(factory, &second), kAuNoErr);
    auto* made = dynamic_cast<CVST2AUPlugin*>(AuFactoryUnit(factory));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Version(), 0x20000u);
    // Close ends the life of the unit made by this factory, so neither pointer is used after this
    // line.
    EXPECT_EQ(factory->Close(factory), kAuNoErr);
}

// Follows one unit through set-up, idle and clean-up. The order of the steps matters: the rate is
// set before a master exists, the timer is checked while the unit is set up, and the later checks
// compare against counters taken just before.
TEST(AudioUnitWrapperLife, InitializeMakesTheMasterAndEightElementsCleanupKeepsTheMaster)
{
    ScopedStore store;
    auto unit = newUnit();
    const double rate = 48000.0;
    // There is no master yet to receive this rate. The unit has to store it and pass it on during
    // DoInitialize, which the two rate checks below confirm for the plug-in and for the master
    // made in between.
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertySampleRate, 0, 0, &rate, sizeof rate), kAuNoErr);
    ASSERT_EQ(unit->DoInitialize(), kAuNoErr);
    ASSERT_NE(unit->recording(), nullptr);
    EXPECT_EQ(unit->opens, 1);
    // A lower bound, since set-up may resume the plug-in more than once. The count of open calls
    // is exact, because opening twice would be an error.
    EXPECT_GE(unit->resumes, 1);
    EXPECT_EQ(unit->Outputs().GetNumberOfElements(), 8u);
    EXPECT_TRUE(unit->hasIdleTimer());
    EXPECT_EQ(unit->getSampleRate(), 48000.0f) << "the stored rate reached the plug-in";
    EXPECT_EQ(unit->recording()->getSampleRate(), 48000.0f);
    // The plug-in's initial delay, the product master's frames behind the host, in
    // seconds at the unit's rate.
    EXPECT_DOUBLE_EQ(unit->GetLatency(), DadudOzuduv::kRenderLatency / 48000.0);
    EXPECT_EQ(unit->GetTailTime(), 0.0);
    EXPECT_EQ(unit->Initialize(), kAuNoErr);
    EXPECT_EQ(unit->opens, 1) << "a second Initialize does nothing";

    // The idle timer first fires after 0.1 s on this thread's run loop.
    RunLoop::current().runOnce(0);
    EXPECT_EQ(unit->idles, 0);
    // 130 ms leaves 30 ms of margin over the timer's first 100 ms. The run loop fires timers only
    // when it is run, so the sleep alone changes nothing, and the single pass after it yields one
    // idle call.
    std::this_thread::sleep_for(std::chrono::milliseconds(130));
    RunLoop::current().runOnce(0);
    EXPECT_EQ(unit->idles, 1);

    DadudOzuduv* master = unit->master();
    unit->DoCleanup();
    EXPECT_FALSE(unit->isWrapperInitialized());
    EXPECT_FALSE(unit->hasIdleTimer());
    EXPECT_EQ(unit->closes, 1);
    EXPECT_EQ(unit->master(), master) << "the master lives as long as the unit";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    RunLoop::current().runOnce(0);
    EXPECT_EQ(unit->idles, 1) << "no idle after clean-up";
    std::uint32_t flags = 0;
    // The count is taken after clean-up, because Render goes on answering success. Only an
    // unchanged count shows that the master, which still exists, was left alone.
    const int renders = unit->recording()->renders;
    EXPECT_EQ(unit->Render(&flags, sampleTime(0), 64), kAuNoErr);
    EXPECT_EQ(unit->recording()->renders, renders) << "nothing renders after clean-up";
}

// Some hosts may render before they initialise. The unit must then answer with silence and no
// error, without the cost of making a master, and must not store notes that would sound later.
TEST(AudioUnitWrapperLife, RenderingBeforeInitializeGivesSilenceAndNoError)
{
    ScopedStore store;
    auto unit = newUnit();
    // HostBuffers starts with every sample at 9.0, so the zeros checked below prove that the unit
    // wrote the silence itself and did not just leave the buffers as they were.
    HostBuffers buffers(128);
    std::uint32_t flags = 0;
    EXPECT_EQ(unit->DoRender(&flags, sampleTime(0), 0, 128, &buffers.list), kAuNoErr);
    for (std::uint32_t f = 0; f < 128; ++f) {
        ASSERT_EQ(buffers.left[f], 0.0f);
        ASSERT_EQ(buffers.right[f], 0.0f);
    }
    EXPECT_EQ(unit->master(), nullptr) << "no master is made to render silence";
    // MIDI before Initialize is not kept for later.
    EXPECT_EQ(unit->MIDIEvent(0x90, 60, 100, 0), kAuNoErr);
    // The note sent above came before set-up. After this set-up and one render, the master's
    // record of seen events must still be empty, so the note was discarded and not queued.
    ASSERT_EQ(unit->DoInitialize(), kAuNoErr);
    EXPECT_EQ(unit->Render(&flags, sampleTime(0), 64), kAuNoErr);
    EXPECT_EQ(unit->recording()->seenCount, 0);
}

TEST(AudioUnitWrapperLife, AFailedSetUpStillAnswersSuccessAndRendersNothing)
{
    ScopedStore store;
    auto unit = newUnit();
    // Makes makeMaster throw. DoInitialize has to catch that and still answer kAuNoErr, so the
    // return code says nothing about the outcome; isWrapperInitialized and the null master are
    // what tell a failed set-up from a good one.
    unit->failMaster = true;
    EXPECT_EQ(unit->DoInitialize(), kAuNoErr);
    EXPECT_FALSE(unit->isWrapperInitialized());
    EXPECT_EQ(unit->master(), nullptr);
    EXPECT_EQ(unit->MIDIEvent(0x90, 60, 100, 0), kAuNoErr);
    HostBuffers buffers(64);
    std::uint32_t flags = 0;
    EXPECT_EQ(unit->DoRender(&flags, sampleTime(0), 0, 64, &buffers.list), kAuNoErr);
    EXPECT_EQ(unit->droppedEvents(), 0u) << "nothing was queued while not set up";
    // Once the master can be made, the next set-up succeeds.
    unit->failMaster = false;
    // The failed set-up was reported as a success, so a host would clean up before it asks again.
    // The second DoInitialize then has to make the master afresh, which shows that one failure
    // does not leave the unit unusable.
    unit->DoCleanup();
    EXPECT_EQ(unit->DoInitialize(), kAuNoErr);
    EXPECT_TRUE(unit->isWrapperInitialized());
    EXPECT_NE(unit->recording(), nullptr);
}

TEST_F(UnitFixture, ResetResumesThenSuspendsAndResumesThePlugIn)
{
    // Set-up has already resumed the plug-in, so the test compares differences and not absolute
    // counts. One reset adds two resumes and one suspend.
    const int resumes = unit->resumes, suspends = unit->suspends;
    EXPECT_EQ(unit->DoReset(kAuScopeGlobal, 0), kAuNoErr);
    EXPECT_EQ(unit->resumes, resumes + 2);
    EXPECT_EQ(unit->suspends, suspends + 1);
}

// Host parameters run from 0 to 511, so 512 is the first id refused. Ids in range go to the
// plug-in's own parameter calls, where a learn decides whether an engine parameter stands behind
// them.
TEST_F(UnitFixture, ParametersMapToThePlugInsFiveHundredTwelve)
{
    float value = -1.0f;
    EXPECT_EQ(unit->GetParameter(512, kAuScopeGlobal, 0, &value), kAuErrInvalidPropertyValue);
    EXPECT_EQ(unit->SetParameter(512, kAuScopeGlobal, 0, 0.5f, 0), kAuErrInvalidPropertyValue);
    EXPECT_EQ(unit->GetParameter(7, kAuScopeGlobal, 0, &value), kAuNoErr);
    EXPECT_FLOAT_EQ(value, 0.1f) << "an unbound parameter reads as the plug-in answers it";

    // A bound parameter is the master's value.
    const int target = 700;
    ASSERT_NE(bindHost(5, target), nullptr);
    EXPECT_EQ(unit->SetParameter(5, kAuScopeGlobal, 0, 0.75f, 0), kAuNoErr);
    // Exactly one entry, although SetParameter was called twice by now: the call for id 512 was
    // refused before it reached the plug-in. TestUnit::setParameter logs each set and then passes
    // it on, so the master has the value as well.
    ASSERT_EQ(unit->vstSets.size(), 1u);
    EXPECT_FLOAT_EQ(master->getParameterEx(target, 0), 0.75f);
    EXPECT_EQ(unit->GetParameter(5, kAuScopeGlobal, 0, &value), kAuNoErr);
    EXPECT_FLOAT_EQ(value, 0.75f);

    // Other scopes and elements are the base's: nothing of the plug-in.
    EXPECT_EQ(unit->GetParameter(5, kAuScopeGlobal, 1, &value), kAuErrInvalidElement);
    EXPECT_EQ(unit->SetParameter(5, kAuScopeInput, 0, 0.5f, 0), kAuErrInvalidElement);
    EXPECT_EQ(unit->vstSets.size(), 1u);

    std::uint32_t count = 0;
    // With a null list the call reports just the count. The second call passes room for 600 ids
    // filled with 9999, so an entry past the 512th that changed would show a write beyond the
    // list.
    ASSERT_EQ(unit->GetParameterList(kAuScopeGlobal, nullptr, 0, &count), kAuNoErr);
    EXPECT_EQ(count, 512u);
    std::vector<AuParameterId> ids(600, 9999);
    ASSERT_EQ(unit->GetParameterList(kAuScopeGlobal, ids.data(), 600, &count), kAuNoErr);
    ASSERT_EQ(count, 512u);
    for (AuParameterId i = 0; i < 512; ++i)
        ASSERT_EQ(ids[i], i);
    EXPECT_EQ(ids[512], 9999u) << "nothing written beyond the list";

    AuParameterInfo info;
    ASSERT_EQ(unit->GetParameterInfo(kAuScopeGlobal, 7, &info), kAuNoErr);
    EXPECT_STREQ(info.name, "7");
    EXPECT_EQ(info.flags, 0xD0800000u);
    EXPECT_EQ(info.unit, kAuParameterUnitGeneric);
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    EXPECT_EQ(info.defaultValue, 0.0f);
    EXPECT_EQ(unit->GetParameterInfo(kAuScopeGlobal, 512, &info), kAuErrInvalidPropertyValue);
    // Through the host's property call too.
    std::uint32_t size = sizeof info;
    ASSERT_EQ(unit->DispatchGetProperty(kAuPropertyParameterInfo, kAuScopeGlobal, 511, &info, &size), kAuNoErr);
    EXPECT_STREQ(info.name, "511");
}

// Guards against a loop: the unit reports an engine change to its listeners as a parameter event,
// and that report must not come back as a new set of the same plug-in parameter.
TEST_F(UnitFixture, TheUnitsOwnAutomationReportDoesNotSetThePlugInParameterAgain)
{
    const int target = 640;
    ASSERT_NE(bindHost(9, target), nullptr);
    // An engine-side change with automation and a gesture, as the editor makes it.
    unit->engineParameterChanged(target, 1, 1, 0.25f);
    const std::vector<AuEvent> events = recorder.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, kAuEventBeginParameterChangeGesture);
    EXPECT_EQ(events[1].kind, kAuEventParameterValueChange);
    EXPECT_FLOAT_EQ(events[1].value, 0.25f);
    EXPECT_EQ(events[2].kind, kAuEventEndParameterChangeGesture);
    for (const AuEvent& e : events) {
        EXPECT_EQ(e.parameter.parameterId, 9u);
        EXPECT_EQ(e.parameter.unit, unit.get());
        EXPECT_EQ(e.parameter.scope, kAuScopeGlobal);
    }
    EXPECT_TRUE(unit->vstSets.empty()) << "the report's echo set the plug-in parameter";
    EXPECT_FLOAT_EQ(master->getParameterEx(target, 0), 0.25f);

    // The plug-in's own automated set: the unit sets it once and listeners hear it.
    recorder.clear();
    // Here the set does come from the plug-in, so it must be applied, but once: one logged set and
    // one value event. Two logged sets would mean that the report had echoed back into the
    // plug-in.
    unit->setParameterAutomated(9, 0.5f);
    ASSERT_EQ(unit->vstSets.size(), 1u);
    EXPECT_EQ(unit->vstSets[0], std::make_pair(9, 0.5f));
    ASSERT_EQ(recorder.eventsOfKind(kAuEventParameterValueChange).size(), 1u);
    // After the report a host's own set reaches the plug-in again.
    EXPECT_EQ(unit->SetParameter(9, kAuScopeGlobal, 0, 0.125f, 0), kAuNoErr);
    EXPECT_EQ(unit->vstSets.size(), 2u);

    // Gestures of an unbound engine parameter reach no listener.
    recorder.clear();
    // Parameter 641 has no learn, so there is no host number to report. Both calls still answer
    // true; the missing binding is not treated as an error.
    EXPECT_TRUE(unit->beginEdit(target + 1));
    EXPECT_TRUE(unit->endEdit(target + 1));
    EXPECT_TRUE(recorder.events().empty());
}

// The plug-in has 16 output pointers whatever the host does. The number of elements decides how
// many channels the master is told, and the pairs left over need valid memory all the same.
TEST_F(UnitFixture, TheElementsDecideHowManyOutputsTheMasterIsTold)
{
    struct Case {
        std::uint32_t elements;
    } cases[] = {{1}, {3}, {8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        ASSERT_EQ(unit->SetNumberOfElements(kAuScopeOutput, c.elements), kAuNoErr);
        // mostTold only grows inside the recorder, so it is cleared before each case. If it equals
        // the count at render time, the master was at no moment told a larger number on the way
        // there.
        master->mostTold = 0;
        ASSERT_EQ(render(128), kAuNoErr);
        EXPECT_EQ(master->toldAtRender, static_cast<int>(2 * c.elements));
        EXPECT_EQ(master->mostTold, static_cast<int>(2 * c.elements));
        EXPECT_EQ(unit->numOutputs(), static_cast<int>(2 * c.elements));
        for (std::uint32_t pair = 0; pair < 8; ++pair) {
            // Pairs without an element of their own share the buffers of element 0. With 3
            // elements, pairs 0 to 2 use their own element and pairs 3 to 7 use element 0, so
            // pointers 6 and 7 equal pointers 0 and 1.
            const std::uint32_t owner = pair < c.elements ? pair : 0;
            AUIOElement* element = unit->GetOutput(owner);
            EXPECT_EQ(master->pointers[2 * pair], element->GetChannelData(0)) << pair;
            EXPECT_EQ(master->pointers[2 * pair + 1], element->GetChannelData(1)) << pair;
        }
    }
}

TEST_F(UnitFixture, ElementsWithoutBuffersOrMissingFailTheRender)
{
    // One element without a buffer is enough to fail the whole render, even though the others
    // could be filled.
    unit->GetOutput(2)->SetWillAllocateBuffer(false);
    EXPECT_EQ(render(128), kAuErrInvalidPropertyValue);
    unit->GetOutput(2)->SetWillAllocateBuffer(true);
    // Setting the flag back does not rely on a buffer appearing by itself; the test allocates it
    // for the largest slice, so the next render has memory for any permitted frame count. One
    // frame above that maximum is refused with an error of its own.
    unit->GetOutput(2)->AllocateBuffer(unit->GetMaxFramesPerSlice());
    EXPECT_EQ(render(128), kAuNoErr);
    EXPECT_EQ(render(unit->GetMaxFramesPerSlice() + 1), kAuErrTooManyFramesToProcess);
    ASSERT_EQ(unit->SetNumberOfElements(kAuScopeOutput, 0), kAuNoErr);
    EXPECT_EQ(render(128), kAuErrInvalidElement);
}

TEST_F(UnitFixture, TheRenderedFramesReachTheHostThroughTheElements)
{
    master->burstsOn = true;
    ASSERT_EQ(unit->MIDIEvent(0x90, 60, 100, 0), kAuNoErr);
    HostBuffers buffers(128);
    std::uint32_t flags = 0;
    ASSERT_EQ(unit->DoRender(&flags, sampleTime(0), 0, 128, &buffers.list), kAuNoErr);
    // The recording master plays the first note of a block at frame 16 x 0 = 0 for 8 frames. So
    // frames 0 to 7 hold 0.5 and frames 8 to 127 hold 0, which shows that the host gets the
    // samples unshifted.
    for (int f = 0; f < 128; ++f)
        ASSERT_EQ(buffers.left[static_cast<size_t>(f)], f < RecordingMaster::kBurstFrames ? 0.5f : 0.0f) << f;
    HostBuffers second(128);
    ASSERT_EQ(unit->DoRender(&flags, sampleTime(0), 1, 128, &second.list), kAuNoErr);
    EXPECT_EQ(second.left[0], 0.0f) << "element 1 has a pair of its own, silent here";
}

TEST_F(UnitFixture, MidiReachesTheMasterOnceAsCopiesOfTheEvents)
{
    ASSERT_EQ(unit->MIDIEvent(0x91, 60, 100, 17), kAuNoErr);
    std::vector<std::uint8_t> dump = {0xF0, 0x7E, 0x01, 0x02, 0xF7};
    ASSERT_EQ(unit->SysEx(dump.data(), static_cast<std::uint32_t>(dump.size())), kAuNoErr);
    // The host's buffer goes before the render.
    std::fill(dump.begin(), dump.end(), 0);
    // By the time of the render the caller's bytes are zeroed and the vector is emptied. The dump
    // compared further down can therefore match only if SysEx copied the data during the call.
    dump.clear();
    dump.shrink_to_fit();
    ASSERT_EQ(render(128), kAuNoErr);
    ASSERT_EQ(master->seenCount, 2);
    const RecordingMaster::Seen& note = master->seen[0];
    EXPECT_EQ(note.type, kVstMidiEventType);
    EXPECT_EQ(note.byteSize, 24);
    EXPECT_EQ(note.deltaFrames, 17);
    EXPECT_EQ(note.midi[0], 0x91);
    EXPECT_EQ(note.midi[1], 60);
    EXPECT_EQ(note.midi[2], 100);
    EXPECT_EQ(note.midi[3], 0);
    EXPECT_EQ(note.noteOffVelocity, 64);
    const RecordingMaster::Seen& sysex = master->seen[1];
    EXPECT_EQ(sysex.type, kVstSysExEventType);
    EXPECT_EQ(sysex.byteSize, 48);
    EXPECT_EQ(sysex.deltaFrames, 0);
    ASSERT_EQ(sysex.dumpBytes, 5);
    const unsigned char expected[5] = {0xF0, 0x7E, 0x01, 0x02, 0xF7};
    EXPECT_EQ(std::memcmp(sysex.dump, expected, 5), 0);

    // Nothing new: the next render hands an empty list, no note plays twice.
    ASSERT_EQ(render(128, 128), kAuNoErr);
    // The recorder stores -1 for a null list, and the previous render left 2 here. A 0 thus means
    // that the master was called again with a real list that holds no events.
    EXPECT_EQ(master->lastCount, 0);
    EXPECT_EQ(master->seenCount, 2);
}

TEST_F(UnitFixture, EventsBeyondTheHandOversRoomAreDroppedAndCounted)
{
    const int sent = static_cast<int>(CVST2AUPlugin::kEventCapacity) + 37;
    // The key number carries the position in the sequence, i % 128, for the order check below. The
    // velocity runs from 1 to 127 and is never 0, because a note-on with velocity 0 counts as a
    // note-off.
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(unit->MIDIEvent(0x90, static_cast<std::uint32_t>(i % 128), 1 + i % 127, 0), kAuNoErr);
    EXPECT_EQ(unit->droppedEvents(), 37u);
    ASSERT_EQ(render(128), kAuNoErr);
    ASSERT_EQ(master->lastCount, static_cast<int>(CVST2AUPlugin::kEventCapacity));
    // Loops over what the recorder kept, which has a limit of its own, 1024, and not over the
    // count handed over. Slot 0 must hold key 0; had the oldest 37 events been dropped instead of
    // the newest, it would hold key 37.
    for (int i = 0; i < master->seenCount; ++i)
        ASSERT_EQ(master->seen[i].midi[1], i % 128) << "events keep their order";
    // The room is free again after the render.
    ASSERT_EQ(unit->MIDIEvent(0x80, 1, 0, 0), kAuNoErr);
    ASSERT_EQ(render(128, 128), kAuNoErr);
    EXPECT_EQ(master->lastCount, 1);
    EXPECT_EQ(unit->droppedEvents(), 37u);
}

TEST_F(UnitFixture, MidiCallsAndRenderAllocateNothing)
{
    ASSERT_EQ(render(128), kAuNoErr);  // first render outside the count
    const std::uint8_t dump[4] = {0xF0, 1, 2, 0xF7};
    // Counting starts here, after one render has done any first-time work. From this point the
    // MIDI calls and the renders must not allocate, since a host makes them on its audio thread,
    // where an allocation can block.
    brastel::test::AllocationCounter counter;
    for (int block = 0; block < 20; ++block) {
        unit->MIDIEvent(0x90, 60, 100, 3);
        unit->SysEx(dump, 4);
        unit->MIDIEvent(0x80, 60, 0, 90);
        render(128, 128.0 * (block + 1));
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // 20 blocks with 3 events each make 60. Without this check the test would also pass if the
    // events were simply thrown away.
    EXPECT_EQ(master->seenCount, 60) << "every event reached the master";
}

TEST_F(UnitFixture, ThePlugInsHostRequestsAreAnsweredByTheUnit)
{
    EXPECT_EQ(unit->getMasterVersion(), 10);
    EXPECT_FALSE(unit->ioChanged());
    EXPECT_FALSE(unit->sizeWindow(100, 100));
    char text[64];
    // The buffer is filled with letters and has no terminator, so a length of 6 proves that the
    // answer wrote its own closing zero.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(unit->callHost(kHostGetVendorString, 0, 0, text), 1);
    EXPECT_EQ(std::strlen(text), 6u);
    EXPECT_EQ(unit->callHost(kHostGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "VST2AU");
    struct Answer {
        std::int32_t request;
        VstIntPtr expected;
    } answers[] = {
        {kHostGetVendorVersion, 0},
        {kHostGetLanguage, 1},
        {kHostGetDirectory, 0},
        {kHostWantMidi, 0},
        {kHostTempoAt, 0},
        {kHostGetAutomatableParameterCount, 2147483647},
        {kHostGetParameterQuantization, 127},
        {kHostGetSampleRate, 44100},
        {kHostGetBlockSize, 1024},
        {kHostGetCurrentProcessLevel, 0},
        {kHostNeedIdle, 1},
    };
    for (const Answer& a : answers)
        EXPECT_EQ(unit->callHost(a.request), a.expected) << a.request;

    // canHostDo, by exact text.
    struct CanDo {
        const char* text;
        std::int32_t answer;
    } canDo[] = {
        {"sendVstEvents", 1},        {"sendVstMidiEvent", 1},        {"sendVstTimeInfo", 1},
        {"receiveVstEvents", 0},     {"receiveVstMidiEvent", 0},     {"receiveVstTimeInfo", 0},
        {"reportConnectionChanges", 0}, {"acceptIOChanges", 0},      {"sizeWindow", 0},
        {"asyncProcessing", 0},      {"offline", 0},                 {"supplyIdle", 1},
        {"supportShell", 0},         {"supplyidle", 0},              {"", 0},
    };
    // The texts are compared with regard to case: "supplyIdle" is answered with 1 and "supplyidle"
    // with 0. The const_cast is there because the call takes a mutable pointer for all requests,
    // though this one passes text in.
    for (const CanDo& c : canDo)
        EXPECT_EQ(unit->callHost(kHostCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;

    // A display update is a change of the parameter list.
    EXPECT_TRUE(unit->hostUpdateDisplay());
    const std::vector<AuEvent> changes = recorder.eventsOfKind(kAuEventPropertyChange);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].propertyId, kAuPropertyParameterList);
    EXPECT_EQ(changes[0].parameter.scope, kAuScopeGlobal);
    EXPECT_EQ(changes[0].parameter.element, 0u);

    // The offline-render property is the plug-in's offline answer.
    const std::uint32_t offline = 1;
    // The process level was 0 in the table above. Setting this one property must change three
    // answers together: the plug-in's offline state, the process level and the value the base
    // class keeps.
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertyOfflineRender, 0, 0, &offline, sizeof offline), kAuNoErr);
    EXPECT_EQ(unit->isOfflineRendering(), 1);
    EXPECT_EQ(unit->callHost(kHostGetCurrentProcessLevel), kVstProcessLevelOffline);
    EXPECT_TRUE(unit->IsOfflineRender()) << "the base keeps the value too";

    // No inputs: every input reads as not connected, outputs as connected
    // (the interface's answer is 0 for a connected pin).
    AuConnection connection;
    connection.sourceUnit = unit.get();
    connection.destInputNumber = 3;
    EXPECT_EQ(unit->SetConnection(connection), kAuErrInvalidElement);
    EXPECT_FALSE(unit->isInputConnected(3));
    // The last argument picks the side, 0 for inputs and 1 for outputs. Pin 3 therefore reads as
    // unconnected on the input side and as connected on the output side.
    EXPECT_EQ(unit->callHost(kHostPinConnected, 3, 0), 1);
    EXPECT_EQ(unit->callHost(kHostPinConnected, 3, 1), 0);
}

TEST_F(UnitFixture, TheTimeRecordFollowsTheHostsCallbacks)
{
    const double rate = 48000.0;
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertySampleRate, 0, 0, &rate, sizeof rate), kAuNoErr);
    // No render yet: no valid sample time, no record.
    EXPECT_EQ(unit->hostTimeInfo(0), nullptr);
    std::uint32_t flags = 0;
    AuTimeStamp invalid;
    invalid.flags = kAuTimeStampHostTimeValid;
    ASSERT_EQ(unit->Render(&flags, invalid, 64), kAuNoErr);
    EXPECT_EQ(unit->hostTimeInfo(0), nullptr) << "a time stamp without sample time gives no record";

    struct Case {
        const char* what;
        bool beat, transport, measure;
        HostTimeline host;
        // expected
        std::int32_t flags;
        // barStart is the host's downbeat if that is not after the position, else the position
        // rounded down to a whole beat. At 5.5 a downbeat of 4.0 is used as it is, while 6.0 is
        // rejected and gives 5. Rounding goes towards minus infinity, so -0.5 gives -1.
        double tempo, ppq, barStart;
        // Without a measure callback this is the rest of the beat in samples: at 6.75 and 90 beats
        // per minute, 0.25 x 32000 = 8000. A tempo of 0 gives 0 instead of a division by zero.
        // With the callback, the host's own number replaces the computed one, and so does its time
        // signature, which otherwise is 4/4.
        std::int32_t toNextClock, numerator, denominator;
    };
    // Builds one host answer per table row. The status comes last and defaults to success; the
    // failing row sets it to -1 while still supplying beat 1.5 and tempo 120, so it also checks
    // that values from a failed call are ignored.
    auto timeline = [](double beat, double tempo, bool playing, std::uint32_t toNext, float num, std::uint32_t den,
                       double downbeat, OSStatus beatStatus = 0) {
        HostTimeline h;
        h.beat = beat;
        h.tempo = tempo;
        h.playing = playing;
        h.toNextBeat = toNext;
        h.numerator = num;
        h.denominator = den;
        h.downbeat = downbeat;
        h.beatStatus = beatStatus;
        return h;
    };
    // 48000 Hz: at 120 beats per minute a beat is 24000 samples, at 90 it is 32000.
    const Case cases[] = {
        {"no callbacks", false, false, false, timeline(0, 0, false, 0, 0, 0, 0), 0, 0, 0, 0, 0, 0, 0},
        {"half a beat to go", true, false, false, timeline(1.5, 120, false, 0, 0, 0, 0), 0x2E00, 120, 1.5, 1, 12000,
         4, 4},
        {"on a beat", true, false, false, timeline(2.0, 90, false, 0, 0, 0, 0), 0x2E00, 90, 2.0, 2, 0, 4, 4},
        {"before the start", true, false, false, timeline(-0.5, 120, false, 0, 0, 0, 0), 0x2E00, 120, -0.5, -1,
         12000, 4, 4},
        {"a quarter beat left at 90", true, false, false, timeline(6.75, 90, false, 0, 0, 0, 0), 0x2E00, 90, 6.75, 6,
         8000, 4, 4},
        {"stopped tempo", true, false, false, timeline(3.25, 0, false, 0, 0, 0, 0), 0x2E00, 0, 3.25, 3, 0, 4, 4},
        {"beat callback fails", true, false, false, timeline(1.5, 120, false, 0, 0, 0, 0, -1), 0, 0, 0, 0, 0, 0, 0},
        {"playing", false, true, false, timeline(0, 0, true, 0, 0, 0, 0), 2, 0, 0, 0, 0, 0, 0},
        {"stopped", false, true, false, timeline(0, 0, false, 0, 0, 0, 0), 0, 0, 0, 0, 0, 0, 0},
        {"measure only", false, false, true, timeline(0, 0, false, 300, 3, 8, 0), 0x2A00, 0, 0, 0, 300, 3, 8},
        {"downbeat behind the position", true, true, true, timeline(5.5, 120, true, 700, 3, 4, 4.0), 0x2E02, 120,
         5.5, 4.0, 700, 3, 4},
        {"downbeat after the position", true, false, true, timeline(5.5, 120, false, 700, 3, 4, 6.0), 0x2E00, 120,
         5.5, 5, 700, 3, 4},
        {"seven-eight downbeat ahead", true, false, true, timeline(10.25, 60, false, 5, 7, 8, 12.0), 0x2E00, 60,
         10.25, 10, 5, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the callbacks receive a mutable pointer and the table is const. It lives
        // to the end of this pass, which covers the render and the request that may call into it.
        HostTimeline host = c.host;
        setHost(host, c.beat, c.transport, c.measure);
        ASSERT_EQ(render(64, 1000.0), kAuNoErr);
        VstTimeInfo* t = unit->hostTimeInfo(0);
        ASSERT_NE(t, nullptr);
        // The flags show which callbacks answered. Playing adds 2 to the others, so 0x2E00 becomes
        // 0x2E02, and the measure callback alone gives 0x2A00, which is 0x2E00 without the 0x400
        // bit because no tempo was supplied.
        EXPECT_EQ(t->flags, c.flags);
        EXPECT_EQ(t->tempo, c.tempo);
        EXPECT_EQ(t->ppqPos, c.ppq);
        EXPECT_EQ(t->barStartPos, c.barStart);
        EXPECT_EQ(t->samplesToNextClock, c.toNextClock);
        EXPECT_EQ(t->timeSigNumerator, c.numerator);
        EXPECT_EQ(t->timeSigDenominator, c.denominator);
        EXPECT_EQ(t->sampleRate, 48000.0) << "the rate is the unit's own";
        EXPECT_EQ(t->samplePos, 0.0);
        EXPECT_EQ(t->nanoSeconds, 0.0);
        EXPECT_EQ(t->cycleStartPos, 0.0);
        EXPECT_EQ(t->smpteOffset, 0);
    }
    // The engines' tempo request goes the same way.
    HostTimeline host = timeline(1.0, 133, false, 0, 0, 0, 0);
    setHost(host, true, false, false);
    ASSERT_EQ(render(64, 2000.0), kAuNoErr);
    EXPECT_FLOAT_EQ(unit->getHostTempo(), 133.0f);
}

TEST_F(UnitFixture, PropertiesAnswerAsTheTableSays)
{
    struct Info {
        AuPropertyId id;
        std::uint32_t size;
        bool writable;
    } infos[] = {
        {kAuPropertySampleRate, 8, true},
        {kAuPropertyMaximumFramesPerSlice, 4, false},
        {kAuPropertyOlderViewComponents, 0, false},
        {kAuPropertyBypass, 4, true},
        {kAuPropertyRenderQuality, 4, true},
        {kAuPropertyHostCallbacks, 40, true},
        {kAuPropertyCocoaUI, 16, false},
        {kAuPropertyOfflineRender, 4, true},
        {kAuPropertyDependentParameters, 8, false},
        {kAuPropertyInstrumentCount, 4, false},
        {CVST2AUPlugin::kPropertyPluginAddress, 8, false},
    };
    for (const Info& i : infos) {
        std::uint32_t size = 99;
        // Both outputs start with wrong values, a size of 99 and the opposite of the expected
        // flag, so a call that answers success without filling them in fails the checks.
        bool writable = !i.writable;
        ASSERT_EQ(unit->DispatchGetPropertyInfo(i.id, kAuScopeGlobal, 0, &size, &writable), kAuNoErr) << i.id;
        EXPECT_EQ(size, i.size) << i.id;
        EXPECT_EQ(writable, i.writable) << i.id;
    }
    std::uint32_t size = 0;
    // This property can be set but not queried: the view test writes it successfully, while asking
    // for its info is refused here.
    EXPECT_EQ(unit->DispatchGetPropertyInfo(CVST2AUPlugin::kPropertyOpenEditor, 0, 0, &size, nullptr),
              kAuErrInvalidProperty);

    unsigned char buffer[64];
    auto get = [&](AuPropertyId id) {
        std::uint32_t room = sizeof buffer;
        // The buffer is refilled before each read, so bytes left from the previous property cannot
        // pass for an answer.
        std::memset(buffer, 0xAB, sizeof buffer);
        return unit->DispatchGetProperty(id, kAuScopeGlobal, 0, buffer, &room);
    };
    auto as32 = [&] {
        std::uint32_t v;
        std::memcpy(&v, buffer, 4);
        return v;
    };
    ASSERT_EQ(get(kAuPropertyMaximumFramesPerSlice), kAuNoErr);
    EXPECT_EQ(as32(), 1024u);
    EXPECT_EQ(get(kAuPropertyOlderViewComponents), kAuErrInvalidProperty);
    ASSERT_EQ(get(kAuPropertyBypass), kAuNoErr);
    EXPECT_EQ(as32(), 0u);
    ASSERT_EQ(get(kAuPropertyRenderQuality), kAuNoErr);
    EXPECT_EQ(as32(), 127u);
    ASSERT_EQ(get(kAuPropertyInstrumentCount), kAuNoErr);
    EXPECT_EQ(as32(), 0u);
    ASSERT_EQ(get(CVST2AUPlugin::kPropertyPluginAddress), kAuNoErr);
    CVST2AUPlugin* address = nullptr;
    // The property hands out the unit's own address as raw bytes. It is valid within this process
    // and only while the unit lives.
    std::memcpy(&address, buffer, sizeof address);
    EXPECT_EQ(address, unit.get());
    ASSERT_EQ(get(kAuPropertyDependentParameters), kAuNoErr);
    AuDependentParameter dependent;
    std::memcpy(&dependent, buffer, sizeof dependent);
    EXPECT_EQ(dependent.scope, kAuScopeGlobal);
    EXPECT_EQ(dependent.parameterId, 511u);

    const std::uint32_t value = 1;
    EXPECT_EQ(unit->DispatchSetProperty(kAuPropertyMaximumFramesPerSlice, 0, 0, &value, 4), kAuErrPropertyNotWritable);
    EXPECT_EQ(unit->DispatchSetProperty(kAuPropertyOlderViewComponents, 0, 0, &value, 4), kAuErrPropertyNotWritable);
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertyBypass, 0, 0, &value, 4), kAuNoErr);
    ASSERT_EQ(get(kAuPropertyBypass), kAuNoErr);
    EXPECT_EQ(as32(), 1u);
    // TestUnit::setBypass records the call and does not pass it on, so the 1 read back above comes
    // from the value the unit stored itself. One entry shows that a single set makes a single
    // call.
    ASSERT_EQ(unit->bypassCalls, std::vector<bool>{true});
    const std::uint32_t quality = 64;
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertyRenderQuality, 0, 0, &quality, 4), kAuNoErr);
    ASSERT_EQ(get(kAuPropertyRenderQuality), kAuNoErr);
    EXPECT_EQ(as32(), 64u);

    const double rate = 96000.0;
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertySampleRate, 0, 0, &rate, sizeof rate), kAuNoErr);
    ASSERT_EQ(get(kAuPropertySampleRate), kAuNoErr);
    double readBack = 0.0;
    std::memcpy(&readBack, buffer, sizeof readBack);
    EXPECT_EQ(readBack, 96000.0);
    EXPECT_EQ(master->getSampleRate(), 96000.0f);
    const double bad = -5.0;
    // A negative rate is refused before it reaches the plug-in, and the master keeps the 96000
    // from the set before.
    EXPECT_EQ(unit->DispatchSetProperty(kAuPropertySampleRate, 0, 0, &bad, sizeof bad), kAuErrInvalidPropertyValue);
    EXPECT_EQ(master->getSampleRate(), 96000.0f);

    // A new stream format: its rate reaches the plug-in as the rate property
    // does, its channel count becomes the plug-in's output count.
    AuStreamFormat format;
    format.sampleRate = 22050.0;
    format.channelsPerFrame = 2;
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertyStreamFormat, kAuScopeOutput, 0, &format, sizeof format), kAuNoErr);
    EXPECT_EQ(master->getSampleRate(), 22050.0f);
    EXPECT_EQ(unit->sampleRate(), 22050.0);
    // The same format with four channels. The new count reaches the plug-in's record and the
    // master during the call itself, without a render in between.
    format.channelsPerFrame = 4;
    ASSERT_EQ(unit->DispatchSetProperty(kAuPropertyStreamFormat, kAuScopeOutput, 0, &format, sizeof format), kAuNoErr);
    EXPECT_EQ(unit->numOutputs(), 4);
    EXPECT_EQ(master->told, 4);

    // A null pointer asks for the number of entries alone; the next call also fetches the table,
    // which belongs to the unit and is not freed here.
    EXPECT_EQ(unit->SupportedNumChannels(nullptr), 1u);
    const AuChannelInfo* channels = nullptr;
    ASSERT_EQ(unit->SupportedNumChannels(&channels), 1u);
    EXPECT_EQ(channels[0].inChannels, 0);
    EXPECT_EQ(channels[0].outChannels, 2);
    EXPECT_TRUE(unit->StreamFormatWritable(kAuScopeOutput, 0));
    EXPECT_FALSE(unit->CanScheduleParameters());
    EXPECT_EQ(unit->StartNote(0, 0, nullptr, 0, AuNoteParams()), -1);
    EXPECT_EQ(unit->StopNote(0, 0, 0), -1);
    EXPECT_EQ(unit->PrepareInstrument(0), 0);
    EXPECT_EQ(unit->ReleaseInstrument(0), 0);
}

TEST_F(UnitFixture, TheViewPropertyNamesTheViewBundleOrAnswersFileNotFound)
{
    unsigned char buffer[16];
    std::uint32_t room = sizeof buffer;
    unit->viewFolder = "";
    EXPECT_EQ(unit->DispatchGetProperty(kAuPropertyCocoaUI, 0, 0, buffer, &room), kAuErrFileNotFound);
    unit->viewFolder = brastel::test::makeTempDir("resources");
    // Three stages: no folder, a folder without the bundle, and a folder that contains it. The
    // first two give the same error, so the unit must check that the bundle exists and not just
    // build its path.
    EXPECT_EQ(unit->DispatchGetProperty(kAuPropertyCocoaUI, 0, 0, buffer, &room), kAuErrFileNotFound);
    ASSERT_EQ(runCommand("mkdir '" + unit->viewFolder + "/CocoaUI.bundle'"), 0);
    ASSERT_EQ(unit->DispatchGetProperty(kAuPropertyCocoaUI, 0, 0, buffer, &room), kAuNoErr);
    AuCocoaViewInfo view;
    std::memcpy(&view, buffer, sizeof view);
    EXPECT_EQ(std::string(view.bundleLocation), unit->viewFolder + "/CocoaUI.bundle");
    EXPECT_STREQ(view.viewClassName, "Vexo_ViewFactory");
    // No editor: opening one into a view is refused.
    void* parent = buffer;
    // The value passed is the address of a variable that holds the view pointer, not the view
    // itself. This unit was made without an editor factory, so nothing can open and the set fails.
    EXPECT_EQ(unit->DispatchSetProperty(CVST2AUPlugin::kPropertyOpenEditor, 0, 0, &parent, sizeof parent),
              kAuErrGeneric);
}

namespace {

// An editor that records the view it is opened in.
class ViewEditor : public PluginEditor {
public:
    bool getRect(VstEditorRect**) override { return false; }
    bool open(void* parent) override
    {
        openedIn.push_back(parent);
        return true;
    }
    void close() override {}
    void setParameter(int, float) override {}
    void refreshAll() override {}
    bool isInEditGesture() const override { return false; }
    VstIntPtr onWheel(float) override { return 0; }
    // Static because the test does not hold the editor that the factory makes. It is shared by all
    // instances, so the test clears it before the call it wants to observe.
    static std::vector<void*> openedIn;
};
std::vector<void*> ViewEditor::openedIn;

PluginEditor* makeViewEditor(VstEngineAdaptor*) { return new ViewEditor; }

} // namespace

TEST(AudioUnitWrapperView, TheOpenEditorPropertyOpensThePlugInsEditorInTheGivenView)
{
    ScopedStore store;
    setPluginEditorFactory(makeViewEditor);
    auto unit = newUnit();
    // The factory setting is global. It is needed only while newUnit constructs the unit, and
    // resetting it straight away keeps units made by later tests free of an editor.
    setPluginEditorFactory(nullptr);
    ASSERT_NE(unit->getEditor(), nullptr);
    int view = 0;
    void* parent = &view;
    ViewEditor::openedIn.clear();
    EXPECT_EQ(unit->DispatchSetProperty(CVST2AUPlugin::kPropertyOpenEditor, 0, 0, &parent, sizeof parent), kAuNoErr);
    ASSERT_EQ(ViewEditor::openedIn.size(), 1u);
    EXPECT_EQ(ViewEditor::openedIn[0], &view);
    // The length says 4 bytes, less than a pointer on this platform. The set must be refused
    // before the value is read, and the list of opened views stays at one entry.
    EXPECT_EQ(unit->DispatchSetProperty(CVST2AUPlugin::kPropertyOpenEditor, 0, 0, &parent, 4),
              kAuErrInvalidPropertyValue) << "a value too short for a view";
    EXPECT_EQ(ViewEditor::openedIn.size(), 1u);
}

TEST(AudioUnitWrapperLogic, DependentParametersAreRefusedInALogicHost)
{
    ScopedStore store;
    char old[17] = {};
    prctl(PR_GET_NAME, old);
    prctl(PR_SET_NAME, "Logic Pro");
    auto unit = newUnit();
    // The real name is back before any property is asked for. The refusals below therefore show
    // that the unit settles the question while it is being made and does not look at the process
    // name on each query.
    prctl(PR_SET_NAME, old);
    std::uint32_t size = 0;
    bool writable = true;
    EXPECT_EQ(unit->DispatchGetPropertyInfo(kAuPropertyDependentParameters, 0, 0, &size, &writable),
              kAuErrInvalidProperty);
    unsigned char buffer[16];
    std::uint32_t room = sizeof buffer;
    // Asked both directly and through the dispatcher, since the direct call skips the dispatcher's
    // own checks and has to refuse by itself.
    EXPECT_EQ(unit->GetProperty(kAuPropertyDependentParameters, 0, 0, buffer), kAuErrInvalidProperty);
    EXPECT_EQ(unit->DispatchGetProperty(kAuPropertyDependentParameters, 0, 0, buffer, &room), kAuErrInvalidProperty);
}

TEST_F(UnitFixture, ProgramSelectionWritesItsFourLogLines)
{
    char name[64] = {};
    master->getProgramNameIndexed(0, 0, name);
    AuPreset preset;
    preset.presetNumber = 0;
    EXPECT_EQ(unit->NewFactoryPresetSet(preset), kAuNoErr);
    unit->dispatch(kPluginSetProgram, 0, 0, nullptr, 0.0f);
    const std::string log = logText();
    const std::string lines[] = {"CV2P:setProgram 0\n", std::string("CV2P:setProgram pName=") + name + "\n",
                                 "CV2P:setProgram after CSCCS\n", "CV2P:setProgram after VSDC:setProg\n"};
    // Two selections were made above and the log may hold lines from earlier tests, so the search
    // starts from the last occurrence of the first line. Each later line is then looked for from
    // the position of the one before, which checks the order.
    size_t at = log.rfind(lines[0]);
    ASSERT_NE(at, std::string::npos);
    // The last selection's four lines, in order.
    for (const std::string& line : lines) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    EXPECT_EQ(master->getProgram(), 0) << "selection changes nothing";
}

TEST_F(UnitFixture, TheStateHoldsTheChunkAsDataZeroAndRestoresIntoAFreshUnit)
{
    // A master in its initial state (an editor's first opening puts it there)
    // writes its whole multi.
    master->ensureInitialState(1);
    // Values the multi keeps: parameters of both parts, bound to host parameters.
    const int targets[] = {900, 1200, 756 + 2974 + 10, 756 + 2974 + 510};
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(bindHost(i * 100 + 3, targets[i]), nullptr);
    // The values are 0.2, 0.35, 0.5 and 0.65. None equals the 0.1 that an unbound host parameter
    // reads as, so a lost binding or a lost value shows up after the restore.
    for (int i = 0; i < 4; ++i)
        master->setParameter(targets[i], 0, 1, 0.2f + 0.15f * i);

    EXPECT_EQ(unit->SaveState(nullptr), kAuErrInvalidParameter);
    AuStateDictionary state;
    ASSERT_EQ(unit->SaveState(&state), kAuNoErr);
    const std::vector<std::uint8_t>* data0 = state.findData("data0");
    ASSERT_NE(data0, nullptr);
    ASSERT_GT(data0->size(), 1u);
    EXPECT_EQ(data0->back(), 0) << "the chunk keeps its terminating zero";
    EXPECT_TRUE(state.contains("data")) << "the base's keys are kept";
    void* chunk = nullptr;
    const int length = unit->getChunk(&chunk, false);
    ASSERT_EQ(static_cast<size_t>(length), data0->size());
    EXPECT_EQ(std::memcmp(chunk, data0->data(), data0->size()), 0);

    // An outside reader takes the text without its zero.
    const std::string file = brastel::test::makeTempDir("state") + "/data0.xml";
    // Writes all bytes but the last, because the terminating zero is not allowed in an XML text.
    // The outside check runs only where xmllint is installed; elsewhere the test goes on without
    // it.
    ASSERT_TRUE(brastel::test::writeFileBytes(
        file, std::string(reinterpret_cast<const char*>(data0->data()), data0->size() - 1)));
    if (brastel::test::haveTool("xmllint"))
        EXPECT_EQ(runCommand("xmllint --noout '" + file + "'"), 0);

    // Restored from "data0" alone into a fresh unit.
    AuStateDictionary only;
    // The base's own keys are left out, so whatever comes back must come from the chunk.
    only.setData("data0", data0->data(), data0->size());
    auto fresh = newUnit();
    ASSERT_EQ(fresh->RestoreState(&only), kAuNoErr);
    ASSERT_TRUE(fresh->isWrapperInitialized()) << "a restore initialises first";
    // The fresh unit was given no bindings by the test. Host parameters 3, 103, 203 and 303 can
    // match only if the chunk restored the learns along with the values; without them they would
    // read 0.1.
    for (AuParameterId id = 0; id < 512; ++id) {
        float a = 0.0f, b = 0.0f;
        ASSERT_EQ(unit->GetParameter(id, kAuScopeGlobal, 0, &a), kAuNoErr);
        ASSERT_EQ(fresh->GetParameter(id, kAuScopeGlobal, 0, &b), kAuNoErr);
        ASSERT_EQ(a, b) << id;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(fresh->recording()->getParameterEx(targets[i], 0), 0.2f + 0.15f * i) << targets[i];
}

TEST_F(UnitFixture, BadStatesAreRefusedAndChangeNothing)
{
    // A marker value. Each refused or empty state below must leave it at 0.4.
    master->setParameter(700, 0, 1, 0.4f);
    EXPECT_EQ(unit->RestoreState(nullptr), kAuErrInvalidParameter);

    struct Case {
        const char* what;
        void (*fill)(AuStateDictionary&);
        // Two outcomes are told apart: "data0" of the wrong type is an error, -1, while a missing
        // or empty "data0" is accepted with 0 and has no effect.
        OSStatus status;
    } cases[] = {
        {"data0 is a number", [](AuStateDictionary& d) { d.setNumber("data0", 5); }, -1},
        {"data0 is a text", [](AuStateDictionary& d) { d.setText("data0", "<DadudOzuduv/>"); }, -1},
        {"no data0", [](AuStateDictionary& d) { d.setData("data1", "x", 1); }, 0},
        {"empty data0", [](AuStateDictionary& d) { d.setData("data0", "", 0); }, 0},
        {"empty dictionary", [](AuStateDictionary&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dictionary for each case, so that no key from one case reaches the next.
        AuStateDictionary state;
        c.fill(state);
        EXPECT_EQ(unit->RestoreState(&state), c.status);
        EXPECT_FLOAT_EQ(master->getParameterEx(700, 0), 0.4f);
    }
}
