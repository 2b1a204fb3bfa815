// The mixer's strips over a master of eight parts that render constant levels
// through the master's own render: the strips' places and tags, a channel and an
// output chosen in a strip's menus (the output followed by the routing notice),
// the meters taken from the parts' peak pairs (which then read 0 until the next
// block), a part without an engine, and a solo click showing the implied mutes.
#include "../../master/StandInPart.h"
#include "AudioBlock.h"
#include "BitmapButtons.h"
#include "DadudOzuduv.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "MixerMetersStress.h"
#include "MixerPane.h"
#include "ModalResponder.h"
#include "MuteSoloButtons.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace mixerpanetest {

constexpr std::int32_t kBase = 86;

// Renders `level` times its gain on the left and half that on the right.
class LevelPart : public StandInPart {
public:
    explicit LevelPart(float level) : level(level) {}
    int renderPart(AudioBlockList& out, int, int, int*, int, float g, float) override
    {
        for (int b = 0; b < out.activeBlockCount(); ++b) {
            AudioBlock* block = out.blockAt(b);
            for (unsigned s = 0; s < block->frameCount; ++s) {
                block->channel(0)[s] = level * g;
                block->channel(1)[s] = -0.5f * level * g;
            }
        }
        return 1;
    }
    float level;
};

// Part i plays 0.1 (i + 1); a multi of fewer parts has no engine for the last strips.
class LevelMulti : public DadudOzuduv {
public:
    explicit LevelMulti(int parts = 8) : DadudOzuduv(parts) {}
    ~LevelMulti() override { cleanup(); }
    MasterPart* createPartEngine(int i, void*) override { return new LevelPart(0.1f * float(i + 1)); }
};

struct ScopedStore {
    ScopedStore() : path(brastel::test::makeTempDir("mixerprefs") + "/User Settings.xml")
    {
        PreferenceStore::releaseShared();
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
    }
    ~ScopedStore() { PreferenceStore::releaseShared(); }
    std::string path;
};

// The editor's part: a change is written to the engine, which shows it back in
// the pane; every tag and value is recorded in order.
struct EditorStandIn : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        received.push_back({control->getTag(), control->getValue()});
        if (control->getTag() < 0 || !engine)
            return;
        engine->setParameter(control->getTag(), 0, 0, control->getValue());
        if (pane)
            pane->setParameter(control->getTag(), engine->getParameter(control->getTag()));
    }
    DadudOzuduv* engine = nullptr;
    MixerPane* pane = nullptr;
    std::vector<std::pair<std::int32_t, float>> received;
};

struct Fixture {
    explicit Fixture(std::int32_t base = kBase, int parts = 8) : multi(parts)
    {
        multi.constructPartEngines(nullptr);
        multi.reset();
        multi.setNumOutputs(16);
        multi.setSampleRate(48000.0f);
        multi.resume();
        editor.engine = &multi;
        pane = new MixerPane(0, 0, &editor, base, 8, 0, &multi, 756, 2974, nullptr);
        editor.pane = pane;
        pane->remember();
        frame.addView(pane);
    }
    ~Fixture()
    {
        kit::setModalResponder(nullptr);
        // The frame lets its reference go with it.
        pane->forget();
    }
    void render(int frames)
    {
        std::vector<std::vector<float>> data(16, std::vector<float>(size_t(frames)));
        float* pointers[16];
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[size_t(c)].data();
        multi.processReplacing(nullptr, pointers, frames);
    }
    void clickCentre(kit::View* view)
    {
        const kit::Rect r = view->getViewSize();
        driver.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    ScopedStore store;
    LevelMulti multi;
    EditorStandIn editor;
    MixerPane* pane = nullptr;
    kit::Frame frame{kit::Rect(0, 0, 1200, 700), nullptr, nullptr};
    kit::FrameDriver driver{&frame};
    kit::ScriptedResponder user;
};

TEST(MixerPane, StripEightLies413PixelsBelowStripOneAndEveryControlCarriesItsParameter)
{
    Fixture f;
    MixerPane& m = *f.pane;
    ASSERT_EQ(m.stripCount(), 8);
    struct Case {
        const char* what;
        std::function<kit::View*(int)> view;
        double x;
        double y;
        std::int32_t tagOf0;
        std::int32_t tagStep;
    };
    const std::vector<Case> cases = {
        {"level", [&](int i) { return (kit::View*)m.levelSlider(i); }, 419, 105, kBase + 26, 1},
        {"channel", [&](int i) { return (kit::View*)m.channelMenu(i); }, 53, 106, kBase + 227, 1},
        {"output", [&](int i) { return (kit::View*)m.outputMenu(i); }, 53, 127, kBase + 210, 1},
        {"mute", [&](int i) { return (kit::View*)m.muteSolo()->getMuteButton(i); }, 115, 114, kBase + 94, 1},
        {"solo", [&](int i) { return (kit::View*)m.muteSolo()->getSoloButton(i); }, 139, 114, kBase + 111, 1},
        {"pan", [&](int i) { return (kit::View*)m.panKnob(i); }, 584, 111, kBase + 9, 1},
        {"send 1", [&](int i) { return (kit::View*)m.sendKnob(i, 0); }, 670, 111, kBase + 145, 4},
        {"send 4", [&](int i) { return (kit::View*)m.sendKnob(i, 3); }, 826, 111, kBase + 148, 4},
        {"name", [&](int i) { return (kit::View*)m.nameLabel(i); }, 189, 115, -1, 0},
        {"click", [&](int i) { return (kit::View*)m.clickLabel(i); }, 176, 115, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 8; ++i) {
            kit::View* v = c.view(i);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->getViewSize().left, c.x);
            EXPECT_EQ(v->getViewSize().top, c.y + 59 * i);
            if (auto* control = dynamic_cast<kit::Control*>(v); control && c.tagOf0 >= 0)
                EXPECT_EQ(control->getTag(), c.tagOf0 + c.tagStep * i);
        }
        EXPECT_EQ(c.view(7)->getViewSize().top - c.view(0)->getViewSize().top, 413);
    }
    // The level starts at unity gain, pan in the middle, the sends at 0; every
    // knob is marked for the window's parameter menu.
    EXPECT_EQ(m.levelSlider(2)->getDefaultValue(), unityGainKnob());
    EXPECT_EQ(m.panKnob(2)->getDefaultValue(), 0.5f);
    EXPECT_TRUE(m.panKnob(2)->hasAttribute(MixerPane::kNoDataAttribute));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.sendKnob(5, k)->getDefaultValue(), 0.0f);
        EXPECT_TRUE(m.sendKnob(5, k)->hasAttribute(MixerPane::kNoDataAttribute));
    }
    // The menus' entries.
    SimpleString text;
    ASSERT_EQ(m.channelMenu(0)->countEntries(), 16);
    m.channelMenu(0)->getEntryText(15, text, false);
    EXPECT_STREQ(text.text(), "CH. 16");
    ASSERT_EQ(m.outputMenu(0)->countEntries(), 8);
    m.outputMenu(0)->getEntryText(0, text, false);
    EXPECT_STREQ(text.text(), "OUT A");
    m.outputMenu(0)->getEntryText(7, text, false);
    EXPECT_STREQ(text.text(), "OUT H");
    // Each part's channel menu starts at its own channel, as the master's default.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.channelMenu(i)->getSelectedIndex(), i) << i;
}

TEST(MixerPane, TheSixteenthChannelOfStripThreeSetsParameter229)
{
    Fixture f(0);
    kit::setModalResponder(&f.user);
    f.user.queueMenuEntry(15);
    f.clickCentre(f.pane->channelMenu(2));
    EXPECT_EQ(f.user.pendingAnswers(), 0u);
    ASSERT_FALSE(f.editor.received.empty());
    EXPECT_EQ(f.editor.received.back().first, 229);
    EXPECT_EQ(parameterValueToIndex(f.multi.getParameter(229)), 15);
    EXPECT_EQ(f.pane->channelMenu(2)->getSelectedIndex(), 15);
}

TEST(MixerPane, AnOutputChoiceReachesTheOwnerBeforeTheRoutingNotice)
{
    Fixture f;
    kit::setModalResponder(&f.user);
    f.user.queueMenuEntry(3);
    f.clickCentre(f.pane->outputMenu(4));
    ASSERT_EQ(f.editor.received.size(), 2u);
    EXPECT_EQ(f.editor.received[0].first, kBase + 210 + 4);
    EXPECT_EQ(parameterValueToIndex(f.multi.getParameter(kBase + 210 + 4)), 3);
    EXPECT_EQ(f.editor.received[1].first, MixerPane::kOutputChangedTag);
    EXPECT_EQ(f.editor.received[1].second, 0.0f);
    // A channel choice sends no notice.
    f.editor.received.clear();
    f.user.queueMenuEntry(1);
    f.clickCentre(f.pane->channelMenu(4));
    ASSERT_EQ(f.editor.received.size(), 1u);
    EXPECT_EQ(f.editor.received[0].first, kBase + 227 + 4);
}

TEST(MixerPane, MetersShowTheMeanOfThePeakPairWhichThenReadsZeroUntilTheNextBlock)
{
    Fixture f;
    f.render(256);
    const float gain = knobToGain(unityGainKnob());
    float leftSum = -1, rightSum = -1, chosenLeft = -1, chosenRight = -1;
    const float means = f.pane->updateMeters(&leftSum, &rightSum, 2, &chosenLeft, &chosenRight);
    float expectedLeft = 0, expectedMeans = 0;
    for (int i = 0; i < 8; ++i) {
        const float left = 0.1f * float(i + 1) * gain;
        expectedLeft += left;
        expectedMeans += 0.75f * left;
        EXPECT_NEAR(f.pane->levelSlider(i)->meter->getValue(), 0.75f * left, 1e-5) << i;
        EXPECT_TRUE(f.pane->levelSlider(i)->isDirty()) << i;
    }
    EXPECT_NEAR(leftSum, expectedLeft, 1e-5);
    EXPECT_NEAR(rightSum, 0.5f * expectedLeft, 1e-5);
    EXPECT_NEAR(means, expectedMeans, 1e-5);
    EXPECT_NEAR(chosenLeft, 0.3f * gain, 1e-6);
    EXPECT_NEAR(chosenRight, 0.15f * gain, 1e-6);

    // Taken: the pairs read 0 until the next block raises them again.
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(f.multi.takePartPeak(i, c), 0.0f) << i << " " << c;
    EXPECT_EQ(f.pane->updateMeters(nullptr, nullptr, -1, nullptr, nullptr), 0.0f);
    f.render(128);
    EXPECT_NEAR(f.pane->updateMeters(nullptr, nullptr, -1, nullptr, nullptr), expectedMeans, 1e-5);
}

TEST(MixerPane, APartWithoutAnEngineKeepsItsMeterAndAddsNothing)
{
    // Six parts for eight strips: strips 7 and 8 have no engine.
    Fixture f(kBase, 6);
    ASSERT_EQ(f.multi.part(6), nullptr);
    f.pane->levelSlider(6)->meter->setLevel(0.4f);
    f.render(256);
    const float gain = knobToGain(unityGainKnob());
    float chosenLeft = -1, chosenRight = -1, leftSum = 0;
    const float means = f.pane->updateMeters(&leftSum, nullptr, 6, &chosenLeft, &chosenRight);
    float expected = 0;
    for (int i = 0; i < 6; ++i)
        expected += 0.1f * float(i + 1) * gain;
    EXPECT_NEAR(leftSum, expected, 1e-5);
    EXPECT_NEAR(means, 0.75f * expected, 1e-5);
    EXPECT_EQ(f.pane->levelSlider(6)->meter->getValue(), 0.4f);
    EXPECT_EQ(f.pane->levelSlider(7)->meter->getValue(), 0.0f);
    // The chosen results are left as they were.
    EXPECT_EQ(chosenLeft, -1.0f);
    EXPECT_EQ(chosenRight, -1.0f);
}

TEST(MixerPane, ASoloClickShowsTheImpliedMuteOnTheOtherUnmutedUnsoloedParts)
{
    Fixture f;
    // Part 6 muted before the solo.
    f.multi.setParameter(kBase + 94 + 5, 0, 0, 1.0f);
    f.pane->setParameter(kBase + 94 + 5, 1.0f);
    f.clickCentre(f.pane->muteSolo()->getSoloButton(1));
    EXPECT_EQ(f.multi.getParameter(kBase + 111 + 1), 1.0f);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const float shown = f.pane->muteSolo()->getMuteButton(i)->getValue();
        if (i == 1)
            EXPECT_EQ(shown, 0.0f);
        else if (i == 5)
            EXPECT_EQ(shown, 1.0f);
        else
            EXPECT_EQ(shown, MuteSoloButtons::kImpliedMute);
        // Only the solo and the earlier mute are in the engine.
        EXPECT_EQ(f.multi.getParameter(kBase + 94 + i), i == 5 ? 1.0f : 0.0f);
    }
    // The solo taken back clears the implied mutes.
    f.clickCentre(f.pane->muteSolo()->getSoloButton(1));
    EXPECT_EQ(f.multi.getParameter(kBase + 111 + 1), 0.0f);
    EXPECT_EQ(f.pane->muteSolo()->getMuteButton(0)->getValue(), 0.0f);
}

TEST(MixerPane, TheAudioThreadRendersOnWhileThePaneTakesThePeaks)
{
    ScopedStore store;
    const mixerstress::Result result = mixerstress::runMixerMetersStress(1000);
    EXPECT_EQ(result.updates, 1000);
    EXPECT_GT(result.blocks, 100) << "the audio thread went on";
    EXPECT_GT(result.nonZero, 0);
    EXPECT_EQ(result.wrong, 0) << "every peak read is one a block left";
}

} // namespace mixerpanetest
