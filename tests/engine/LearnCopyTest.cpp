// Copying the MIDI learns of a per-layer parameter to the other layer's same
// parameter: the two refusals with their messages, the voiding of up to eight
// learns at the destination, and at most eight copies with every field.
#include "LibraryItemRef.h"
#include "MidiLearn.h"
#include "MidiLearnManager.h"
#include "SynthEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class TableOwner : public MidiLearnEngine {
public:
    int applyParameterRecord(int, float*, const char*, MidiLearn*, int) override { return -1; }
    float getLearnedParameterValue(int) override { return 0.0f; }
    float getParameterEx(int, int) override { return 0.0f; }
    int getPartCount() override { return 1; }
    float filterParameterValue(int, float value) override { return value; }
    void notifyGuiListener() override {}
};

struct LearnCopy : ::testing::Test {
    LearnCopy() : manager(&owner) {}
    MidiLearn* add(int target, int number, int channel = 0, int kind = kLearnKindController)
    {
        MidiLearn* learn = manager.addLearn(target, kind, number, channel, 0, 0, 1, 0, nullptr, 0, 0);
        EXPECT_NE(learn, nullptr);
        return learn;
    }
    // (number, channel) of the learns bound to target, in table order.
    std::vector<std::pair<int, int>> of(int target)
    {
        std::vector<std::pair<int, int>> out;
        MidiLearn copy;
        for (int n = 0; manager.copyLearnOfTarget(target, n, copy); ++n)
            out.emplace_back(copy.number, copy.channel);
        return out;
    }
    int copy(int paramId, int partParam)
    {
        return SynthEngine::copyLearnsToOtherLayers(&manager, paramId, partParam, message);
    }
    TableOwner owner;
    MidiLearnManager manager;
    SimpleString message{"untouched"};
};

using Pairs = std::vector<std::pair<int, int>>;

} // namespace

TEST_F(LearnCopy, LayerOneParameterCopiesToLayerTwo)
{
    LibraryItemRef item;
    item.name.assign("Pad");
    item.library.assign("Core");
    MidiLearn* first = add(100, 1, 0);
    first->inverted = 1;
    first->rangeOn = 1;
    first->rangeMin = 10;
    first->rangeMax = 90;
    first->addCapturePoint(64, 0.5f, "Half", 2, 3, &item);
    add(100, 2, 4);
    add(100, 5, 0, kLearnKindHostAutomation);
    add(522, 50, 0);
    add(522, 51, 1);
    add(300, 60, 0);  // another parameter: untouched

    EXPECT_EQ(copy(100, 100), 1);
    EXPECT_STREQ(message.text(), "untouched");
    EXPECT_EQ(of(522), (Pairs{{1, 0}, {2, 4}, {5, 0}}));
    EXPECT_EQ(of(100), (Pairs{{1, 0}, {2, 4}, {5, 0}}));
    EXPECT_EQ(of(300), (Pairs{{60, 0}}));
    MidiLearn copied;
    ASSERT_TRUE(manager.copyLearnOfTarget(522, 0, copied));
    EXPECT_EQ(copied.inverted, 1);
    EXPECT_EQ(copied.rangeOn, 1);
    EXPECT_EQ(copied.rangeMin, 10);
    EXPECT_EQ(copied.rangeMax, 90);
    ASSERT_EQ(copied.capturePointCount(), 1);
    EXPECT_EQ(copied.getCapturePoint(0)->value, 64);
    ASSERT_NE(copied.getCapturePoint(0)->item, nullptr);
    EXPECT_STREQ(copied.getCapturePoint(0)->item->name.text(), "Pad");
    ASSERT_TRUE(manager.copyLearnOfTarget(522, 2, copied));
    EXPECT_EQ(copied.kind, kLearnKindHostAutomation);
    EXPECT_EQ(manager.findTargetOfHostAutomationId(5), 100);  // the first binding of id 5 stays first
}

TEST_F(LearnCopy, RefusalsLeaveTheTable)
{
    add(6, 1);
    add(1695, 2);
    const struct {
        int paramId, partParam;
        const char* text;
    } cases[] = {
        {6, 6, "Copy learns only works on per-layer parameters.  This is not a per-layer parameter."},
        {1695, 1695, "Copy learns only works on per-layer parameters.  This is not a per-layer parameter."},
        {7 + 756, 7, "This parameter does not have any learns."},
        {1694, 1694, "This parameter does not have any learns."},
    };
    for (const auto& c : cases) {
        message.assign("untouched");
        EXPECT_EQ(copy(c.paramId, c.partParam), 0);
        EXPECT_STREQ(message.text(), c.text) << c.partParam;
    }
    EXPECT_EQ(of(6), (Pairs{{1, 0}}));
    EXPECT_EQ(of(1695), (Pairs{{2, 0}}));
    EXPECT_EQ(of(6 + 422), Pairs{});
}

TEST_F(LearnCopy, AtMostEightVoidedAndEightCopied)
{
    for (int n = 0; n < 9; ++n)
        add(100, 10 + n);
    for (int n = 0; n < 10; ++n)
        add(522, 40 + n);
    EXPECT_EQ(copy(100, 100), 1);
    // Two of the ten old learns survive the eight voidings; eight of the nine are copied.
    Pairs expected{{48, 0}, {49, 0}};
    for (int n = 0; n < 8; ++n)
        expected.emplace_back(10 + n, 0);
    EXPECT_EQ(of(522), expected);
    EXPECT_EQ(of(100).size(), 9u);
}

TEST_F(LearnCopy, DestinationFollowsTheOwnLayer)
{
    // paramId is the learn table's id: a part's places sit behind an offset.
    const int offset = 756 + 2974;
    add(offset + 600, 1);  // layer 2's place 600 -> layer 1's 178
    EXPECT_EQ(copy(offset + 600, 600), 1);
    EXPECT_EQ(of(offset + 178), (Pairs{{1, 0}}));
    EXPECT_EQ(of(offset + 600 + 422), Pairs{});
    // Past the two layers (place 900, a third layer's): both layers get copies.
    add(offset + 900, 2);
    EXPECT_EQ(copy(offset + 900, 900), 1);
    EXPECT_EQ(of(offset + 900 - 844), (Pairs{{2, 0}}));
    EXPECT_EQ(of(offset + 900 - 422), (Pairs{{2, 0}}));
    // A destination below 0 would match every learn: nothing is voided or copied.
    add(5, 3);
    add(50, 4);
    EXPECT_EQ(copy(50, 500), 1);
    EXPECT_EQ(of(5), (Pairs{{3, 0}}));
    EXPECT_EQ(of(50), (Pairs{{4, 0}}));
}
