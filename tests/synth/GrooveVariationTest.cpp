#include "GrooveTestSupport.h"

#include "GrooveSettings.h"
#include "ModComponent.h"
#include "TimeSignatureChoice.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

using namespace groovetest;

namespace {

// An events-only player on its own pool, varying a loop without audio whose
// eight slices the steps name.
struct Variation {
    ModComponent pool{1, false};
    GroovePlayer player{1, 0, 440.0f, 44100.0f};
    GrooveSettings settings;
    std::unique_ptr<Loop> loop;

    explicit Variation(const std::vector<int>& begins, int length = 1920)
    {
        std::vector<std::vector<int>> steps;
        for (size_t i = 0; i < begins.size(); ++i)
            steps.push_back({begins[i], begins[i] + 20, static_cast<int>(i % 8)});
        std::vector<std::pair<int, int>> ranges;
        for (int i = 0; i < 8; ++i)
            ranges.push_back({i * 100, i * 100 + 100});
        loop = makeLoop(nullptr, ranges, makeSequence(steps, length));
        settings.enable = 1.0f;
        settings.tolerance = 0.5f;  // no step stays off its grid point
        player.setComponentPool(&pool);
        player.grooveSettings = &settings;
        player.prepareLoop(*loop);
    }
    void grid(int step) { settings.gridOn = 1.0f; settings.gridChoice = indexToParameterValue(step); }
    // The begins of the varied copy, its marker last.
    std::vector<int> vary(const TimeSignatureChoice* choice = nullptr, int rotate = 0)
    {
        player.buildHits(loop.get(), -1, 0, 0, 0, 1.0f, 1.0f, 0);
        player.applyVariation(choice, rotate, 0, 0);
        std::vector<int> out;
        const SliceSequence* s = player.embeddedLoop().sequence;
        for (int i = 0; s && i < s->count(); ++i)
            out.push_back(s->stepAt(i)->begin);
        return out;
    }
};

} // namespace

TEST(GrooveVariation, DensityThinsStepsFarFromTheEighths)
{
    // 0.25 quarter from an eighth goes; 0.0104 from one stays; on the grid stays.
    Variation v({120, 245, 480});
    v.settings.density = 1.0f;
    EXPECT_EQ(v.vary(), (std::vector<int>{245, 480, 1920}));
    Variation light({120, 245, 480});
    light.settings.density = 0.01f;
    EXPECT_EQ(light.vary(), (std::vector<int>{120, 245, 480, 1920}));
    // Without the quantise switch nothing happens at all.
    Variation off({120, 245, 480});
    off.settings.density = 1.0f;
    off.settings.enable = 0.5f;
    EXPECT_EQ(off.vary(), (std::vector<int>{120, 245, 480, 1920}));
}

TEST(GrooveVariation, ToleranceDecidesWhichStepsMove)
{
    struct Case { float tolerance; float relative; bool stays; };
    const Case cases[] = {{0.8f, 0.2f, true},  {0.8f, 0.4f, false}, {0.2f, 0.4f, true}, {0.2f, 0.1f, false},
                          {0.5f, 0.0f, false}, {-1.0f, 0.4f, true}, {1.0f, 0.5f, true}};
    for (Case k : cases)
        EXPECT_EQ(GroovePlayer::shouldStay(k.tolerance, k.relative), k.stays) << k.tolerance << " " << k.relative;

    // On a one-quarter grid with amount 1: steps at 0.2 and 0.4 of the grid from their points.
    Variation wide({576, 1152});
    wide.grid(1);
    wide.settings.tolerance = 0.8f;
    EXPECT_EQ(wide.vary(), (std::vector<int>{576, 960, 1920}));
    Variation narrow({1152, 1488});
    narrow.grid(1);
    narrow.settings.tolerance = 0.2f;
    EXPECT_EQ(narrow.vary(), (std::vector<int>{1152, 1440, 1920}));
}

TEST(GrooveVariation, AmountSnapsKeepsOrPushesAway)
{
    // Half-quarter grid; steps 0.1 and 0.2 quarter after the point at 1.0.
    struct Case { float amount; std::vector<int> begins; };
    const Case cases[] = {
        {1.0f, {480, 480, 1920}},
        {0.5f, {528, 576, 1920}},
        // Pushed away from the grid, at most to the half-grid point (1.25 = 600).
        {0.0f, {576, 600, 1920}},
        {0.75f, {504, 528, 1920}},
    };
    for (const Case& k : cases) {
        Variation v({528, 576});
        v.grid(2);
        v.settings.amount = k.amount;
        EXPECT_EQ(v.vary(), k.begins) << k.amount;
    }
}

TEST(GrooveVariation, SwingDelaysTheOddGridPoints)
{
    for (float w : {0.0f, 0.6f, 1.0f}) {
        Variation v({240, 480, 720, 960});
        v.grid(2);
        v.settings.swing = w;
        int delay = static_cast<int>(std::floor(w * 0.25f * 480.0f + 0.5f));
        EXPECT_EQ(v.vary(), (std::vector<int>{240 + delay, 480, 720 + delay, 960, 1920})) << w;
    }
    EXPECT_FLOAT_EQ(GroovePlayer::swingOffset(3, 0.6f, 0.5f), 0.15f);
    EXPECT_EQ(GroovePlayer::swingOffset(4, 0.6f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(GroovePlayer::swingOffset(1, 2.0f, 8.0f), 1.0f);  // grid held to 2, swing to 1
    EXPECT_EQ(GroovePlayer::swingOffset(1, 0.001f, 0.5f), 0.0f);     // below 0.001: none
}

TEST(GrooveVariation, TemplatesSnapToTheirNearestTime)
{
    SliceSequence* tpl = makeSequence({{0, 100, 0}, {720, 820, 1}, {1440, 1540, 2}}, 1920);
    Variation v({672, 960, 1700});
    v.settings.templateOn = 1.0f;
    v.settings.assignTemplate(tpl);
    // 1.4 and 2.0 go to 1.5 (2.0 lies nearer to 1.5 than to 3); nothing lies after 3.54.
    EXPECT_EQ(v.vary(), (std::vector<int>{720, 720, 1700, 1920}));
    float times[16];
    EXPECT_EQ(v.player.buildTemplateGrid(8.0f, &v.settings, times, 16), 6);
    EXPECT_FLOAT_EQ(times[5], 7.0f);
    delete tpl;

    // A template shorter than a quarter, or one of a marker alone, is ignored.
    SliceSequence* tiny = makeSequence({{0, 10, 0}, {100, 110, 1}}, 200);
    Variation shortTemplate({672, 960});
    shortTemplate.settings.templateOn = 1.0f;
    shortTemplate.settings.assignTemplate(tiny);
    EXPECT_EQ(shortTemplate.player.buildTemplateGrid(4.0f, &shortTemplate.settings, times, 16), 0);
    EXPECT_EQ(shortTemplate.vary(), (std::vector<int>{672, 960, 1920}));
    delete tiny;
    SliceSequence marker(false, nullptr, nullptr, nullptr, -1, 120.0f, 8192, 4, 4, nullptr, nullptr);
    marker.reset(0);
    shortTemplate.settings.assignTemplate(&marker);
    EXPECT_EQ(shortTemplate.vary(), (std::vector<int>{672, 960, 1920}));
}

TEST(GrooveVariation, TheLibraryLoopNeverChanges)
{
    Variation v({0, 240, 480, 960, 1440}, 3840);
    v.grid(3);
    v.settings.amount = 0.0f;
    v.settings.density = 0.5f;
    std::vector<int> before;
    for (int i = 0; i < v.loop->sequence->count(); ++i)
        before.push_back(v.loop->sequence->stepAt(i)->begin);
    TimeSignatureChoice threeFour(3, 0);
    std::vector<int> varied = v.vary(&threeFour, 2);
    EXPECT_EQ(varied.back(), 2 * 1440);
    std::vector<int> after;
    for (int i = 0; i < v.loop->sequence->count(); ++i)
        after.push_back(v.loop->sequence->stepAt(i)->begin);
    EXPECT_EQ(after, before);
    EXPECT_EQ(v.player.embeddedLoop().sequence->numerator, 4);  // the copy keeps its own signature fields

    SliceSequence* made = GroovePlayer::makeVariedSequence(&v.settings, v.loop.get(), &v.pool, &threeFour, 0, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->lengthInTicks(), 2880);
    delete made;
    EXPECT_EQ(GroovePlayer::makeVariedSequence(&v.settings, nullptr, &v.pool, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GroovePlayer::makeVariedSequence(&v.settings, v.loop.get(), nullptr, nullptr, 0, 0), nullptr);
}

TEST(GrooveVariation, OffsetsShiftEveryStepAndPositionsSurviveAVariation)
{
    Variation v({0, 480, 960, 1440});
    v.settings.enable = 0.0f;
    v.settings.offsetOn = 1.0f;
    v.settings.offsetKnob = 0.5f;
    v.settings.offsetChoice = indexToParameterValue(18);  // two sixteenths early
    EXPECT_FLOAT_EQ(v.player.stepOffset(), -0.5f);
    EXPECT_EQ(v.vary(), (std::vector<int>{240, 720, 1200, 1680, 1920}));

    Variation playing({0, 480, 960, 1440});
    playing.player.buildHits(playing.loop.get(), -1, 0, 0, 0, 1.0f, 1.0f, 0);
    float l = 0, r = 0;
    for (int i = 0; i < 30000; ++i)
        playing.player.renderFrame(&l, &r, 0);
    float position = playing.player.getPlayPosition();
    playing.player.varyKeepingPosition(nullptr, 2, 0);
    EXPECT_NEAR(playing.player.getPlayPosition(), position, 1.0f);
    EXPECT_EQ(playing.player.hitAt(0)->slice, 1);  // rotated to the second onset
}

namespace {

// The begins of a loop varied by a template and a class offset together, by
// a player built in room filled with `fill` first (0xFF makes every float
// a NaN), so that anything the player reads before writing shows.
std::vector<int> templateAndOffsetInRoom(unsigned char fill)
{
    void* room = ::operator new(sizeof(GroovePlayer), std::align_val_t(alignof(GroovePlayer)));
    std::memset(room, fill, sizeof(GroovePlayer));
    auto* player = new (room) GroovePlayer(1, 0, 440.0f, 44100.0f);
    ModComponent pool{1, false};
    GrooveSettings settings;
    SliceSequence* tpl = makeSequence({{0, 100, 0}, {720, 820, 1}, {1440, 1540, 2}}, 1920);
    settings.enable = 1.0f;
    settings.tolerance = 0.5f;
    settings.templateOn = 1.0f;
    settings.assignTemplate(tpl);
    settings.offsetOn = 1.0f;
    settings.offsetKnob = 0.5f;
    settings.offsetChoice = indexToParameterValue(18);
    std::vector<std::vector<int>> steps;
    const int begins[] = {0, 672, 960, 1200, 1700};
    for (int i = 0; i < 5; ++i)
        steps.push_back({begins[i], begins[i] + 20, i % 3});
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < 8; ++i)
        ranges.push_back({i * 100, i * 100 + 100});
    std::unique_ptr<Loop> loop = makeLoop(nullptr, ranges, makeSequence(steps, 1920));
    player->setComponentPool(&pool);
    player->grooveSettings = &settings;
    player->prepareLoop(*loop);
    player->buildHits(loop.get(), -1, 0, 0, 0, 1.0f, 1.0f, 0);
    player->applyVariation(nullptr, 0, 0, 0);
    std::vector<int> out;
    const SliceSequence* s = player->embeddedLoop().sequence;
    for (int i = 0; s && i < s->count(); ++i)
        out.push_back(s->stepAt(i)->begin);
    player->~GroovePlayer();
    ::operator delete(room, std::align_val_t(alignof(GroovePlayer)));
    delete tpl;
    return out;
}

} // namespace

TEST(GrooveVariation, APlayerBuiltInUnclearedMemoryVariesLikeOneBuiltInZeroedMemory)
{
    const std::vector<int> zeroed = templateAndOffsetInRoom(0x00);
    ASSERT_EQ(zeroed.size(), 6u);
    // The variation moved steps: the template and the offset both acted.
    EXPECT_NE(zeroed, (std::vector<int>{0, 672, 960, 1200, 1700, 1920}));
    EXPECT_EQ(zeroed.back(), 1920);
    for (unsigned char fill : {0xFF, 0x7F, 0x41})
        EXPECT_EQ(templateAndOffsetInRoom(fill), zeroed) << int(fill);
}
