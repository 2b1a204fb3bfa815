// The master of a multi over the product's own part engines: what the master
// sets through its index space and operations reaches real parts.
#include "../engine/PlainPartEngine.h"
#include "CustomControl.h"
#include "DadudOzuduv.h"
#include "EngineEventQueue.h"
#include "MasterTestEngine.h"
#include "TuningTable.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

namespace {

class ProductMulti : public DadudOzuduv {
public:
    explicit ProductMulti(int parts) : DadudOzuduv(parts) {}
    ~ProductMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new PlainPartEngine; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    PlainPartEngine& engine(int i) { return *static_cast<PlainPartEngine*>(part(i)); }
};

TEST(MultiMasterProductParts, PartEnginesAnswerTheMaster)
{
    ScopedStore store;
    ProductMulti multi(2);
    multi.constructPartEngines(nullptr);
    ASSERT_NE(multi.part(1), nullptr);
    EXPECT_EQ(multi.part(2), nullptr);
    PlainPartEngine& second = multi.engine(1);
    EXPECT_EQ(&second.controllerMap(), &multi.controllerMap());
    EXPECT_EQ(second.mpeSettings(), &multi.mpeSettings());
    EXPECT_EQ(static_cast<void*>(second.inputMapper()), static_cast<void*>(multi.inputMapper()));
    EXPECT_EQ(second.patchIndex(), DadudOzuduv::patchIndex());

    // A layer parameter of part 1 through its global index.
    const int base = multi.partParameterBase(1);
    multi.setParameter(base + 20, 0, 0, 0.35f);
    EXPECT_FLOAT_EQ(second.getParameterValue(20, false), 0.35f);
    EXPECT_FLOAT_EQ(multi.getParameter(base + 20), second.getParameter(20));

    // Linked custom controls: part 0's control sets what it drives in part 1.
    CustomControl knob;
    knob.setKind(7);
    knob.addRoutingTo(8, 1);
    ASSERT_TRUE(multi.engine(0).setCustomControl(4, knob));
    multi.setParameter(396, 0, 1, 1.0f);
    multi.setParameter(multi.partParameterBase(0) + 2556, 0, 0, 0.6f);
    const float driven = multi.engine(0).getParameterValue(8, false);
    EXPECT_FLOAT_EQ(driven, multi.engine(0).controlTargetValue(4, 0, 0.6f));
    EXPECT_FLOAT_EQ(second.getParameterValue(8, false), driven);
    EXPECT_FLOAT_EQ(second.getParameterValue(2556, false), 0.0f);

    // Mixing and global settings reach the parts.
    multi.applyParameterChange(129 + 1, 1.0f);
    multi.applyParameterChange(146 + 1, indexToParameterValue(2));
    multi.applyParameterChange(163 + 1, 0.0f);
    multi.applyParameterChange(313 + 1, indexToParameterValue(3));
    multi.setParameter(380, 0, 1, indexToParameterValue(0));
    multi.setParameter(389, 0, 1, indexToParameterValue(2));
    EXPECT_EQ(second.latchOn(), 1);
    EXPECT_EQ(second.triggerMode(), 2);
    EXPECT_EQ(second.sustainEnabled(), 0);
    EXPECT_EQ(second.midiChannel(), 3);
    EXPECT_EQ(second.spigotStreaming(), 0);
    EXPECT_EQ(second.roundRobinAlgorithm(), 2);
    multi.applyParameterChange(129 + 1, 0.0f);  // latch off: pending stop
    EXPECT_EQ(second.latchOn(), 0);
    EXPECT_EQ(second.voiceStopState(), 1);
    multi.setParameter(1, 0, 0, 1.0f);  // a mode button stops every part at once
    EXPECT_EQ(second.voiceStopState(), 2);
    EXPECT_EQ(multi.engine(0).voiceStopState(), 2);

    // Master tuning and audition.
    multi.setParameter(93, 0, 0, 445.0f);
    EXPECT_FLOAT_EQ(second.tuning().referenceFrequency(), multi.masterTuningFrequency());
    multi.auditionNote(62, 1, 1);
    EXPECT_EQ(second.eventQueue().pendingCount(), 1);
    EXPECT_EQ(multi.engine(0).eventQueue().pendingCount(), 0);
}

}  // namespace
