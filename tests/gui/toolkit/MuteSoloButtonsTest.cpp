// Mute and solo buttons of four parts in a pane that tells the set of every solo
// change, as the mixer pane does: clicks through a headless frame, the implied mutes
// read back from the buttons' values and from the pictures they show.
#include "MuteSoloButtons.h"
#include "PaneTestSupport.h"
#include "ToolkitTestSupport.h"

#include "BitmapButtons.h"
#include "FrameDriver.h"
#include "GOPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kit::Color;
using kit::Rect;

namespace {

// Colours of the two pictures in each button strip, dark for off and lit for on. mutePictures
// tells them apart by comparing one pixel with kLit, so the two must stay different.
const Color kDark(40, 40, 40);
const Color kLit(250, 200, 0);
// First tags of the two ranges: part i has mute tag 180 + i and solo tag 197 + i. With four parts
// that gives 180 to 183 and 197 to 200, so the ranges do not overlap and a tag names one button
// only.
constexpr std::int32_t kFirstMute = 180;
constexpr std::int32_t kFirstSolo = 197;

// Owns its views and hands every solo change to the set after passing it up.
class MixerPane : public GOPane {
public:
    MixerPane(GOControlListener* owner) : GOPane(owner, 900) {}
    ~MixerPane() override { deleteOwnedViews(); }
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        GOPane::valueChanged(context, control);
        // The pointer is null until the fixture has built the set, which itself needs the pane
        // first. Tags are not filtered here: mute clicks arrive too, so soloChanged has to ignore
        // any tag outside its solo range.
        if (buttons)
            buttons->soloChanged(control->getTag(), control->getValue());
    }
    MuteSoloButtons* buttons = nullptr;
};

struct MixerFixture {
    // Builds the set on the pane, lays part i out at x = 10 + 20 * i with its mute at y 10 and its
    // solo at y 30, then puts the pane in the frame. The click helpers and pixel reads depend on
    // this layout.
    explicit MixerFixture(std::int32_t count = 4, std::int32_t firstMute = kFirstMute)
        : mute(tktest::makeStrip(16, 24, {kDark, kLit}, false)),
          solo(tktest::makeStrip(16, 24, {kDark, kLit}, false)),
          pane(&top),
          driver(controller.frame())
    {
        buttons.reset(new MuteSoloButtons(count, firstMute, kFirstSolo, &pane, mute, solo));
        pane.buttons = buttons.get();
        buttons->addToPane(&pane);
        for (std::int32_t i = 0; i < count; ++i) {
            buttons->moveButton(true, i, 10 + 20 * i, 10);
            buttons->moveButton(false, i, 10 + 20 * i, 30);
        }
        controller.frame()->addView(&pane);
        pane.setController(&controller);
        pane.setRootPane(true);
    }
    ~MixerFixture()
    {
        // The pane is a member of the fixture, so the frame has to let go of it without deleting
        // it, and before the members are destroyed.
        controller.frame()->removeAll(false);
        mute->forget();
        solo->forget();
    }
    // Both helpers aim 5 pixels inside a 16 by 12 button: for part 3 the point (75, 15) lies in
    // the mute at 70..86 by 10..22, and (75, 35) in the solo below it. They hold only for buttons
    // left where the constructor put them.
    void clickMute(int i) { driver.click(15 + 20 * i, 15); }
    void clickSolo(int i) { driver.click(15 + 20 * i, 35); }
    std::vector<float> muteValues() const
    {
        std::vector<float> out;
        for (std::int32_t i = 0; i < buttons->getCount(); ++i)
            out.push_back(buttons->getMuteButton(i)->getValue());
        return out;
    }
    // The picture each mute button shows: 'x' lit, '.' dark.
    std::string mutePictures()
    {
        // Lets the frame carry out its pending redraws first; otherwise the pixels could still
        // show the values from before the last click.
        driver.idle();
        std::string out;
        for (std::int32_t i = 0; i < buttons->getCount(); ++i)
            out += driver.pixelAt(15 + 20 * i, 15) == kLit ? 'x' : '.';
        return out;
    }
    // Counts in what the pane passed up to its own listener, so a click that the button refuses
    // leaves the number unchanged.
    int clicksReported(std::int32_t tag) const
    {
        int n = 0;
        for (const auto& c : top.calls)
            n += c.what == "valueChanged" && c.tag == tag;
        return n;
    }

    // Initialisation follows this order, not the order of the constructor's list: the driver needs
    // the controller's frame and the set needs the pane. Destruction runs backwards, so the set
    // goes while the pane and its views still exist.
    kit::Bitmap* mute;
    kit::Bitmap* solo;
    toolkittest::FrameController controller{Rect(0, 0, 200, 100)};
    toolkittest::RecordingListener top;
    MixerPane pane;
    kit::FrameDriver driver;
    std::unique_ptr<MuteSoloButtons> buttons;
};

// Value a mute button takes while the solo of another part silences it; its picture is lit, as for
// a clicked mute.
const float kImplied = MuteSoloButtons::kImpliedMute;

TEST(MuteSoloButtons, PairsOfTaggedTogglesAddedMuteFirst)
{
    MixerFixture f;
    MuteSoloButtons& b = *f.buttons;
    EXPECT_EQ(b.getCount(), 4);
    EXPECT_EQ(b.getFirstMuteTag(), kFirstMute);
    // Four parts with two buttons each. The pane keeps them in the order they were added, so part
    // i has its mute at index 2 * i and its solo right after it.
    ASSERT_EQ(f.pane.ownedViewCount(), 8);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.pane.ownedViewAt(2 * i), b.getMuteButton(i));
        EXPECT_EQ(f.pane.ownedViewAt(2 * i + 1), b.getSoloButton(i));
        EXPECT_EQ(b.getMuteButton(i)->getTag(), kFirstMute + i);
        EXPECT_EQ(b.getSoloButton(i)->getTag(), kFirstSolo + i);
        // The strip is 16 by 24 and holds two pictures, so one button is 16 by 12.
        EXPECT_EQ(b.getMuteButton(i)->getViewSize(), Rect::ofSize(10 + 20 * i, 10, 16, 12));
        EXPECT_EQ(b.getSoloButton(i)->getMouseableArea(), Rect::ofSize(10 + 20 * i, 30, 16, 12));
        EXPECT_EQ(b.getMuteButton(i)->getListener(), &f.pane);
    }
    EXPECT_EQ(f.mutePictures(), "....");
}

TEST(MuteSoloButtons, PartsOutsideTheSetAreIgnored)
{
    MixerFixture f;
    MuteSoloButtons& b = *f.buttons;
    // Covers one below the range, one past its end, far outside, and the lowest 32-bit value. That
    // last one is written as a subtraction because its positive counterpart does not fit an int.
    for (std::int32_t i : {-1, 4, 100, -2147483647 - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.getMuteButton(i), nullptr);
        EXPECT_EQ(b.getSoloButton(i), nullptr);
        b.addPairToPane(i, &f.pane);
        EXPECT_EQ(f.pane.ownedViewCount(), 8);
        b.moveButton(true, i, 150, 80);
        b.moveButton(false, i, 150, 80);
    }
    // No button moved.
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b.getMuteButton(i)->getViewSize().left, 10 + 20 * i);
        EXPECT_EQ(b.getSoloButton(i)->getViewSize().top, 30);
    }
    // An empty set holds no part at all.
    MuteSoloButtons none(0, kFirstMute, kFirstSolo, nullptr, f.mute, f.solo);
    // With a count of 0 even part 0 is out of range, and the set has to cope with the null
    // listener it was given as well.
    EXPECT_EQ(none.getMuteButton(0), nullptr);
    EXPECT_EQ(none.getSoloButton(-1), nullptr);
    none.addPairToPane(0, &f.pane);
    none.soloChanged(kFirstSolo, 1.0f);
    EXPECT_EQ(f.pane.ownedViewCount(), 8);
}

TEST(MuteSoloButtons, ASoloImpliesTheOtherMutesUntilItIsCleared)
{
    MixerFixture f;
    f.clickSolo(1);
    EXPECT_EQ(f.buttons->getSoloButton(1)->getValue(), 1.0f);
    // The soloed part's own mute stays at 0; only the others are marked as implied.
    EXPECT_EQ(f.muteValues(), (std::vector<float>{kImplied, 0, kImplied, kImplied}));
    EXPECT_EQ(f.mutePictures(), "x.xx");
    EXPECT_EQ(f.clicksReported(kFirstSolo + 1), 1);

    f.clickSolo(1);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(f.mutePictures(), "....");
}

TEST(MuteSoloButtons, AMutedPartThatIsSoloedShowsDarkAndMutedAgainAfter)
{
    MixerFixture f;
    f.clickMute(0);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(f.mutePictures(), "x...");
    f.clickSolo(0);
    // Part 0 keeps the memory of its clicked mute in a value of its own, which shows dark because
    // the part is heard. Without it the value could not return to 1 when the solo ends.
    EXPECT_EQ(f.muteValues(), (std::vector<float>{MuteSoloButtons::kMutedButSoloed, kImplied, kImplied, kImplied}));
    EXPECT_EQ(f.mutePictures(), ".xxx");
    f.clickSolo(0);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(f.mutePictures(), "x...");
}

TEST(MuteSoloButtons, UnsoloingOneOfTwoSolosLeavesItImpliedMuted)
{
    MixerFixture f;
    f.clickSolo(1);
    f.clickSolo(2);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{kImplied, 0, 0, kImplied}));
    f.clickSolo(1);
    // Solo 2 is still on, so part 1 joins the silenced parts instead of going back to 0; only
    // clearing the last solo resets everybody.
    EXPECT_EQ(f.muteValues(), (std::vector<float>{kImplied, kImplied, 0, kImplied}));
    EXPECT_EQ(f.mutePictures(), "xx.x");
    f.clickSolo(2);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{0, 0, 0, 0}));
}

TEST(MuteSoloButtons, MuteClicksAreRefusedWhileASoloIsOn)
{
    MixerFixture f;
    f.clickSolo(3);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(f.buttons->getMuteButton(i)->getMouseEnabled()) << i;
    // One click on an implied mute and one on the soloed part's own mute: neither may change a
    // value or reach the listener.
    f.clickMute(0);
    f.clickMute(3);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{kImplied, kImplied, kImplied, 0}));
    EXPECT_EQ(f.clicksReported(kFirstMute), 0);
    EXPECT_EQ(f.clicksReported(kFirstMute + 3), 0);

    f.clickSolo(3);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(f.buttons->getMuteButton(i)->getMouseEnabled()) << i;
    f.clickMute(0);
    EXPECT_EQ(f.muteValues(), (std::vector<float>{1, 0, 0, 0}));
    // Counts over the whole test, so 1 means the earlier refused click was never reported.
    EXPECT_EQ(f.clicksReported(kFirstMute), 1);
}

TEST(MuteSoloButtons, AForeignTagChangesNothing)
{
    MixerFixture f;
    f.clickMute(2);
    // setValue does not run through valueChanged, so solo 1 is on while the mutes have not been
    // adjusted yet. Any wrongly accepted tag below would therefore show up as implied mutes.
    f.buttons->getSoloButton(1)->setValue(1.0f);  // as the engine would show it
    // With four parts the solo tags are 197 to 200, so 196 and 201 test both edges of the range.
    for (std::int32_t tag : {kFirstMute, kFirstMute + 2, kFirstSolo - 1, kFirstSolo + 4, -1, 9999}) {
        SCOPED_TRACE(tag);
        f.buttons->soloChanged(tag, 1.0f);
        EXPECT_EQ(f.muteValues(), (std::vector<float>{0, 0, 1, 0}));
        EXPECT_TRUE(f.buttons->getMuteButton(0)->getMouseEnabled());
    }
    // The solo's own tag takes it.
    f.buttons->soloChanged(kFirstSolo + 1, 1.0f);
    // Part 2 was muted by a click and is not soloed, so it keeps 1 rather than taking the implied
    // value.
    EXPECT_EQ(f.muteValues(), (std::vector<float>{kImplied, 0, 1, kImplied}));
}

TEST(MuteSoloButtons, PartsNotInUseShowNeitherButton)
{
    // Mute tags -1 and 0: the first part is not in use.
    MixerFixture f(2, -1);
    // Both buttons of the unused part are switched on first, so the zeros below show that the solo
    // change cleared them. Part 0 does not get the implied mute either, although part 1 is soloed.
    f.buttons->getMuteButton(0)->setValue(1.0f);
    f.buttons->getSoloButton(0)->setValue(1.0f);
    f.clickSolo(1);
    EXPECT_EQ(f.buttons->getMuteButton(0)->getValue(), 0.0f);
    EXPECT_EQ(f.buttons->getSoloButton(0)->getValue(), 0.0f);
    EXPECT_EQ(f.buttons->getMuteButton(1)->getValue(), 0.0f);
}

} // namespace
