// The parameter table of the engine root: sets, listeners, value hooks, the
// deferred change pass, parameter integers and programs.
#include "TestEngine.h"

#include "EngineObservers.h"
#include "StringList.h"
#include "TestSupport.h"
#include "VstProgramRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Follows a parameter from the moment it is set until the engine acts on it. A set stores the
// value and calls the parameter's listeners at once, while the engine's own work waits for
// flushParameterChanges; TestEngine logs that work in applied, and dirtyPassCounter tells how many
// passes are still due. RecordingListener and ScalingHook log what they are handed and return
// telling values, so a test can see who was called and whose answer counted. The later tests cover
// integers, names, programs, the sample rate and the patch name, several of which lead back to the
// same deferred pass.
struct RecordingListener : ParameterListener {
    // Returned from each call, so two listeners with different answers show which of them
    // setParameter passed on.
    float answer = -1.0f;
    std::vector<std::pair<int, intptr_t>> calls;
    std::vector<std::pair<int, int>> routings;
    float parameterChanged(int index, intptr_t context, float) override
    {
        calls.push_back({index, context});
        return answer;
    }
    void routingChanged(int added, int removed) override { routings.push_back({added, removed}); }
};

// Keeps the value as it came in, before scaling. That tells a hook given the original value from
// one given another hook's result.
struct ScalingHook : ValueHook {
    explicit ScalingHook(float factor) : factor(factor) {}
    float factor;
    std::vector<float> seen;
    float hookValue(int, RhEngine*, float value) override
    {
        seen.push_back(value);
        return value * factor;
    }
};

} // namespace

TEST(RhEngineParameters, ConstructionDefaults)
{
    TestEngine engine(10, 3);
    EXPECT_EQ(engine.getParameterCount(), 10);
    EXPECT_EQ(engine.getProgramCount(), 3);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(engine.getParameter(i), 0.0f);
    EXPECT_EQ(engine.getLoadFlags(), 0u);
    EXPECT_EQ(engine.getTempo(), 120.0f);
    EXPECT_EQ(engine.isTempoKnown(), 0);
    EXPECT_EQ(engine.isTransportStopped(), 1);
    EXPECT_EQ(engine.getNumOutputs(), 2);
    EXPECT_EQ(engine.getNumOutputPairs(), 1);
    EXPECT_EQ(engine.getPartNumber(), -1);
    EXPECT_EQ(engine.dirtyPassCounter(), 0);
    // The x shows that the call writes an empty name and does not merely leave the buffer alone.
    char name[32] = "x";
    engine.getParameterName(3, name);
    EXPECT_STREQ(name, "");
}

TEST(RhEngineParameters, OutOfRangeSetStoresNothingAndCallsNoListener)
{
    TestEngine engine(8);
    RecordingListener listener;
    // With a listener on each of the eight parameters, a set that was clamped to a neighbouring
    // index would be noticed.
    for (int i = 0; i < 8; ++i)
        engine.addParameterListener(&listener, i, i);
    // The caller gets its own value back although nothing is stored. Index 8 is the first one past
    // the end of eight parameters.
    EXPECT_EQ(engine.setParameter(-1, 0, 0, 0.7f), 0.7f);
    EXPECT_EQ(engine.setParameter(8, 0, 0, 0.3f), 0.3f);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(engine.dirtyPassCounter(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(engine.getParameter(i), 0.0f);
    EXPECT_EQ(engine.getParameter(-1), 0.0f);
    // A flush delivers nothing, so the refused sets left no change waiting either.
    engine.flushParameterChanges();
    EXPECT_EQ(engine.appliedCount, 0);
}

TEST(RhEngineParameters, DeferredPassDeliversAtMost160PerCall)
{
    TestEngine engine(400);
    // Only even indexes change. The limit can then be seen to count delivered changes and not
    // parameters walked over: the 160th delivery is index 318.
    for (int i = 0; i < 200; ++i)
        engine.setParameter(i * 2, 0, 0, 0.5f);
    // A set asks for two complete passes, so that a change made behind the walk of the first is
    // still picked up by the second.
    EXPECT_EQ(engine.dirtyPassCounter(), 2);

    engine.flushParameterChanges();
    ASSERT_EQ(engine.applied.size(), 160u);
    for (int k = 0; k < 160; ++k)
        EXPECT_EQ(engine.applied[k], k * 2);
    // A pass cut short by the limit does not count as done, so both passes are still due.
    EXPECT_EQ(engine.dirtyPassCounter(), 2);

    // The walk goes on at 320 instead of starting over, delivers the remaining 40 and reaches the
    // end. Only now does the counter fall.
    engine.flushParameterChanges();
    ASSERT_EQ(engine.applied.size(), 200u);
    EXPECT_EQ(engine.applied[160], 320);
    EXPECT_EQ(engine.applied[199], 398);
    EXPECT_EQ(engine.dirtyPassCounter(), 1);

    // The second pass finds nothing new and brings the counter to 0, where a further flush leaves
    // it.
    engine.flushParameterChanges();
    EXPECT_EQ(engine.applied.size(), 200u);
    EXPECT_EQ(engine.dirtyPassCounter(), 0);

    engine.flushParameterChanges();
    EXPECT_EQ(engine.dirtyPassCounter(), 0);
}

TEST(RhEngineParameters, ChangeMadeDuringTheFirstWalkIsDeliveredByTheSecond)
{
    TestEngine engine(100);
    engine.chainFrom = 50;
    engine.chainTo = 10;  // lies behind the walk when 50 is delivered
    engine.setParameter(50, 0, 0, 0.25f);
    engine.flushParameterChanges();
    // The chained set has already stored 0.25 in parameter 10, but the walk is past that index, so
    // its delivery waits for the next flush.
    EXPECT_EQ(engine.applied, (std::vector<int>{50}));
    EXPECT_EQ(engine.getParameter(10), 0.25f);
    engine.flushParameterChanges();
    EXPECT_EQ(engine.applied, (std::vector<int>{50, 10}));
    engine.flushParameterChanges();
    engine.flushParameterChanges();
    EXPECT_EQ(engine.dirtyPassCounter(), 0);
}

TEST(RhEngineParameters, ListenersGetTheirContextAndTheLastAnswerIsTheResult)
{
    TestEngine engine(8);
    RecordingListener a, b;
    a.answer = 0.1f;
    b.answer = 0.9f;
    engine.addParameterListener(&a, 3, 77);
    engine.addParameterListener(&b, 3, 88);
    // Both listeners are called in the order they were added, and the later answer, 0.9, is
    // returned. The answers do not touch the stored 0.5.
    EXPECT_EQ(engine.setParameter(3, 0, 0, 0.5f), 0.9f);
    EXPECT_EQ(a.calls, (std::vector<std::pair<int, intptr_t>>{{3, 77}}));
    EXPECT_EQ(b.calls, (std::vector<std::pair<int, intptr_t>>{{3, 88}}));
    EXPECT_EQ(engine.getParameter(3), 0.5f);
    // Without storing.
    EXPECT_EQ(engine.notifyParameterListeners(3, 0.2f), 0.9f);
    EXPECT_EQ(engine.getParameter(3), 0.5f);
    // Parameter 4 has no listener, so the value handed in comes back.
    EXPECT_EQ(engine.notifyParameterListeners(4, 0.2f), 0.2f);
}

TEST(RhEngineParameters, RemovalClearsOnlyTheParametersOwnPlaceAndFreePlacesAreReused)
{
    TestEngine engine(8);
    RecordingListener a, b, c;
    engine.addParameterListener(&a, 1, 0);
    for (int i = 0; i < 9; ++i)
        engine.addParameterListener(&b, 2, i);  // a longer list for another parameter
    engine.addParameterListener(&b, 1, 5);
    // Listener a held the first place. Removing it leaves a gap, and the walk must step over the
    // gap to reach b behind it.
    engine.removeParameterListener(&a, 1);
    engine.removeParameterListener(&c, 1);  // not registered: nothing happens
    engine.setParameter(1, 0, 0, 1.0f);
    EXPECT_TRUE(a.calls.empty());
    EXPECT_EQ(b.calls.size(), 1u);
    engine.setParameter(2, 0, 0, 1.0f);
    // One call came from parameter 1 and nine from parameter 2: the same listener may be
    // registered repeatedly and is called once for each registration.
    EXPECT_EQ(b.calls.size(), 10u);
    // The freed first place of parameter 1 takes the next listener.
    engine.addParameterListener(&c, 1, 42);
    engine.setParameter(1, 0, 0, 0.0f);
    ASSERT_EQ(c.calls.size(), 1u);
    // The context 42 belongs to the new registration; nothing of the removed listener's context,
    // 0, stays in the reused place.
    EXPECT_EQ(c.calls[0].second, 42);
}

TEST(RhEngineParameters, ListenerAddedDuringACallIsCalledInTheSameSet)
{
    TestEngine engine(4);
    struct Adder : ParameterListener {
        RhEngine* engine = nullptr;
        ParameterListener* next = nullptr;
        int added = 0;
        float parameterChanged(int index, intptr_t, float value) override
        {
            // Enough additions to make the list grow into a new array mid-walk.
            if (!added++)
                for (int i = 0; i < 6; ++i)
                    engine->addParameterListener(next, index, i);
            return value;
        }
    } adder;
    RecordingListener late;
    adder.engine = &engine;
    adder.next = &late;
    engine.addParameterListener(&adder, 0, 0);
    engine.setParameter(0, 0, 0, 0.5f);
    // All six newcomers hear the set that was under way. The walk therefore has to read the list
    // and its length afresh after each call; one that kept the old array would miss them or read
    // memory no longer in use.
    EXPECT_EQ(late.calls.size(), 6u);
}

TEST(RhEngineParameters, RoutingListenersAreTheListenersOfParameterZero)
{
    TestEngine engine(4);
    RecordingListener zero, one;
    engine.addParameterListener(&zero, 0, 0);
    engine.addParameterListener(&one, 1, 0);
    engine.notifyRoutingListeners(5, -1);
    EXPECT_EQ(zero.routings, (std::vector<std::pair<int, int>>{{5, -1}}));
    EXPECT_TRUE(one.routings.empty());
}

TEST(RhEngineParameters, ValueHooksAreNotChained)
{
    TestEngine engine(4);
    ScalingHook twice(2.0f), thrice(3.0f);
    EXPECT_EQ(engine.filterParameterValue(1, 0.25f), 0.25f);
    engine.addValueHook(&twice);
    engine.addValueHook(&thrice);
    // Each hook receives the original 0.25 and the result of the last one added is used: 0.25
    // times 3 is 0.75. Chained hooks would have given 1.5.
    EXPECT_EQ(engine.filterParameterValue(1, 0.25f), 0.75f);
    EXPECT_EQ(twice.seen, (std::vector<float>{0.25f}));
    EXPECT_EQ(thrice.seen, (std::vector<float>{0.25f}));
    // Through the hooks after a set; the stored value is the incoming one.
    engine.setParameterAndNotifyHooks(2, 0, 0, 0.5f);
    EXPECT_EQ(engine.getParameter(2), 0.5f);
    EXPECT_EQ(thrice.seen.back(), 0.5f);
    // The index is the sum of block start and offset, 1 + 2 = 3. This way of setting runs the
    // hooks as well.
    engine.setBlockParameter(1, 2, 0.125f);
    EXPECT_EQ(engine.getParameter(3), 0.125f);
    EXPECT_EQ(twice.seen.back(), 0.125f);
    engine.removeValueHook(&thrice);
    // With the second hook gone the first one decides: 0.25 times 2.
    EXPECT_EQ(engine.filterParameterValue(1, 0.25f), 0.5f);
    // A plain set runs no hook.
    const size_t seen = twice.seen.size();
    engine.setParameter(1, 0, 0, 0.3f);
    EXPECT_EQ(twice.seen.size(), seen);
}

TEST(RhEngineParameters, ParameterIntegers)
{
    TestEngine engine(4);
    // Integers are hundred-thousandths and are limited to the range from 0 to 100000. So 0.123454
    // becomes 12345 with the rest dropped, 1.5 gives 100000 and -0.2 gives 0.
    struct Case {
        float value;
        int integer;
    } cases[] = {{0.0f, 0}, {0.5f, 50000}, {1.0f, 100000}, {1.5f, 100000}, {-0.2f, 0}, {0.123454f, 12345}};
    for (const Case& c : cases) {
        engine.setParameter(0, 0, 0, c.value);
        EXPECT_EQ(engine.getIntParameter(0), c.integer) << c.value;
    }
    engine.setIntParameter(1, 25000);
    EXPECT_EQ(engine.getParameter(1), 0.25f);
    // The same limits hold in the other direction: 200000 is stored as 1.0 and -5 as 0.
    engine.setIntParameter(1, 200000);
    EXPECT_EQ(engine.getParameter(1), 1.0f);
    engine.setIntParameter(1, -5);
    EXPECT_EQ(engine.getParameter(1), 0.0f);
}

TEST(RhEngineParameters, NamesAndDisplay)
{
    TestEngine engine(4);
    // The text has 40 characters. Of these 31 are kept, which with the closing zero fills a buffer
    // of 32, the size other tests here pass for a name.
    engine.setParameterNameText(2, "A name longer than thirty-one characters");
    char text[64];
    engine.getParameterName(2, text);
    EXPECT_EQ(std::strlen(text), 31u);
    EXPECT_EQ(std::strncmp(text, "A name longer than thirty-one c", 31), 0);
    engine.setParameter(1, 0, 0, 0.25f);
    engine.getParameterDisplay(1, text, 0.0f);
    EXPECT_STREQ(text, "0.250");
    engine.getParameterLabel(1, text);
    EXPECT_STREQ(text, "");
}

TEST(RhEngineParameters, ProgramsReapplyEveryParameter)
{
    TestEngine engine(5, 3);
    engine.setParameter(4, 0, 0, 0.5f);
    // Two flushes use up both passes of the set, so what is logged after the clear comes from the
    // program change alone.
    engine.flushParameterChanges();
    engine.flushParameterChanges();
    engine.applied.clear();
    engine.setProgram(1);
    EXPECT_EQ(engine.getProgram(), 1);
    engine.flushParameterChanges();
    // All five parameters are applied again although just one was ever set, and the values stay as
    // they were: changing the program leaves 0.5 in parameter 4.
    EXPECT_EQ(engine.applied, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(engine.getParameter(4), 0.5f);

    engine.setProgramEditName("Warm Pad");
    // The edited name reaches the current program, number 1, with this call.
    engine.commitProgramName();
    char name[32];
    EXPECT_EQ(engine.getProgramNameIndexed(0, 1, name), 1);
    EXPECT_STREQ(name, "Warm Pad");
    // Three programs end at index 2. For index 3 the answer is 0 and the buffer, which still holds
    // Warm Pad, is emptied.
    EXPECT_EQ(engine.getProgramNameIndexed(0, 3, name), 0);
    EXPECT_STREQ(name, "");

    engine.nextProgram();
    EXPECT_EQ(engine.getProgram(), 2);
    // Stepping stops at the last program and, below, at the first; it does not wrap round.
    engine.nextProgram();
    EXPECT_EQ(engine.getProgram(), 2);
    engine.setProgram(0);
    engine.previousProgram();
    EXPECT_EQ(engine.getProgram(), 0);

    MidiProgramName record;
    // A fill pattern makes fields that the engine forgets to write stand out.
    std::memset(&record, 0x55, sizeof(record));
    // This field is the input: it tells getMidiProgramName which program to describe. The result
    // is the number of programs, while getCurrentMidiProgram below fills the field in itself and
    // returns the current index.
    record.thisProgramIndex = 1;
    EXPECT_EQ(engine.getMidiProgramName(0, &record), 3);
    EXPECT_EQ(record.midiProgram, 1);
    EXPECT_EQ(record.midiBankMsb, 0);
    EXPECT_EQ(record.midiBankLsb, 0);
    EXPECT_EQ(record.parentCategoryIndex, -1);
    EXPECT_EQ(record.flags, 0);
    EXPECT_STREQ(record.name, "Warm Pad");
    engine.setProgram(1);
    EXPECT_EQ(engine.getCurrentMidiProgram(0, &record), 1);
    EXPECT_EQ(record.thisProgramIndex, 1);
}

TEST(RhEngineParameters, ProgramNavigator)
{
    TestEngine engine(4);
    StringList names;
    // The old entry shows that the list is emptied even when there is no navigator to fill it.
    names.addCString("stale");
    engine.listProgramNames(names, 5);
    EXPECT_EQ(names.count(), 0);
    engine.stepProgram(-1);  // no navigator: nothing

    struct Navigator : ProgramNavigator {
        std::vector<int> steps, selects;
        void stepProgram(int direction) override { steps.push_back(direction); }
        void selectProgram(int index) override { selects.push_back(index); }
        void programName(int index, SimpleString& out) override
        {
            // Past the third program the text is left untouched, which ends the listing: asking
            // for 10 names below gives 3.
            if (index < 3)
                out.assign(index == 0 ? "One" : index == 1 ? "Two" : "Three");
        }
    } navigator;
    engine.setProgramNavigator(&navigator);
    // Two negative values are commands: -1 becomes a step with argument 1 and -2 a step with
    // argument 0. The 7 is taken as an index and selects that program.
    engine.stepProgram(-1);
    engine.stepProgram(-2);
    engine.stepProgram(7);
    EXPECT_EQ(navigator.steps, (std::vector<int>{1, 0}));
    EXPECT_EQ(navigator.selects, (std::vector<int>{7}));
    engine.listProgramNames(names, 0);
    EXPECT_EQ(names.count(), 0);
    engine.listProgramNames(names, 2);
    ASSERT_EQ(names.count(), 2);
    engine.listProgramNames(names, 10);
    ASSERT_EQ(names.count(), 3);
    EXPECT_STREQ(names.textAt(2), "Three");
}

TEST(RhEngineParameters, SampleRateReappliesTheParameters)
{
    TestEngine engine(3);
    engine.setSampleRate(48000.0f);
    EXPECT_EQ(engine.getSampleRate(), 48000.0f);
    // No parameter was set here, yet all three are delivered, because work that depends on the
    // sample rate has to be done again.
    engine.flushParameterChanges();
    EXPECT_EQ(engine.applied.size(), 3u);
}

TEST(RhEngineParameters, PatchNameMarksAModifiedPatch)
{
    TestEngine engine(3);
    engine.currentPatch().setName("Glass Bells");
    SimpleString name;
    // The second argument asks for the mark. The asterisk appears only if it is 1 and the patch is
    // modified; the stored name never carries it, as the last call shows.
    engine.getPatchName(name, 1);
    EXPECT_STREQ(name.text(), "Glass Bells");
    engine.setModified(1);
    engine.getPatchName(name, 1);
    EXPECT_STREQ(name.text(), "Glass Bells*");
    engine.getPatchName(name, 0);
    EXPECT_STREQ(name.text(), "Glass Bells");
}
