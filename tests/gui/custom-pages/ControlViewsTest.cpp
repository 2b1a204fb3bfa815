// The view each control kind gets on the custom page: its class, its size from the
// skin's pictures (made by ImageMagick) or the part editor's, and the messages.
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ControlKinds.h"
#include "DrawContext.h"
#include "LevelMeters.h"
#include "CustomPaneFixture.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "MenuSelectors.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "SteppersAndContextMenus.h"
#include "SteppedKnobs.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "WaveformPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace controlviews {

using custompane::CustomPaneTest;

// The texts a text choice was given.
struct ChoiceTexts : TextChoiceControl {
    // The member is not open to outside code, and a derived class may not reach it through a plain
    // base object. A member pointer formed by way of the derived class gets around this, so no
    // control of this type is ever made. The reference is into the control's own list and lasts as
    // long as the control.
    static const StringList& of(const TextChoiceControl& c) { return c.*(&ChoiceTexts::labels); }
};
// The font a text choice draws its texts in.
struct ChoiceFont : TextChoiceControl {
    // Works by the same kind of member pointer as above. The font still belongs to the control's
    // side; the caller just borrows it.
    static kit::FontDesc* of(const TextChoiceControl& c) { return c.*(&ChoiceFont::font); }
};

// What a test says about one control; whatever it leaves out gets a default, such as the place
// (100, 100). The texts are kept as plain pointers, so they must outlive the recipe, as string
// literals do.
struct ControlRecipe {
    ControlRecipe(int kind_, int width_ = 0, int style_ = 0, const char* label_ = "",
                std::vector<const char*> texts_ = {}, int x_ = 100, int y_ = 100)
        : kind(kind_), width(width_), style(style_), label(label_), texts(std::move(texts_)), x(x_), y(y_)
    {
    }
    int kind;
    int width;
    int style;
    const char* label;
    std::vector<const char*> texts;
    int x, y;
};

class ControlViewTest : public CustomPaneTest {
protected:
    // Stores the control in the engine at index i. This is done before makePane(), which builds
    // views from what the engine holds; a later change needs rebuildControls(). A failed ASSERT
    // leaves just this helper, and the test goes on.
    void put(int i, const ControlRecipe& recipe)
    {
        CustomControl c;
        c.kind = recipe.kind;
        c.width = recipe.width;
        c.style = recipe.style;
        c.label.assign(recipe.label);
        c.x = recipe.x;
        c.y = recipe.y;
        for (std::size_t k = 0; k < recipe.texts.size(); ++k)
            c.setChoiceText(int(k), recipe.texts[k]);
        ASSERT_EQ(engine.setCustomControl(int(i), c), 1);
    }
    // Asks the engine and not the view, so it shows whether the pane wrote a width of its own
    // choosing back into the patch.
    int storedWidth(int i)
    {
        CustomControl c;
        EXPECT_EQ(engine.getCustomControl(i, c), 1);
        return c.width;
    }
    // A missing view gives -1, which fails a size comparison instead of crashing the test.
    static double width(kit::View* v) { return v ? v->getViewSize().width() : -1; }
    static double height(kit::View* v) { return v ? v->getViewSize().height() : -1; }
};

// ---- the kind table

TEST(ControlKinds, MenuPositionsGiveTheirKindsAndUnlistedOnesAKnob)
{
    const struct {
        int position, kind;
        const char* text;
    } rows[] = {{0, 7, "Knob"},          {1, 8, "Slider, horiz"},        {4, 15, "Menu with steppers"},
                {7, 21, "Multi-position knob"}, {8, 4, "Bitmap on/off button"},
                {16, 34, "Part level knob"}, {20, 23, "Master Filter HPF/LPF"},
                {30, 33, "Ignore Release RRs B"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.position);
        EXPECT_EQ(controlkinds::kindFromMenu(r.position), r.kind);
        EXPECT_STREQ(controlkinds::menuText(r.position), r.text);
    }
    // Positions just outside the table, on either side, fall back to kind 7, the knob.
    EXPECT_EQ(controlkinds::kindFromMenu(31), 7);
    EXPECT_EQ(controlkinds::kindFromMenu(-1), 7);
    // Every position 0 to 30 is taken once; kinds 1 to 3 are never in the menu.
    std::vector<int> seen;
    for (int p = 0; p < controlkinds::kMenuEntryCount; ++p)
        seen.push_back(controlkinds::kindFromMenu(p));
    // std::unique finds neighbouring duplicates only, so the kinds must be sorted first. When it
    // returns the end, nothing was moved, and front and back are still the lowest and highest
    // kinds. The 31 distinct kinds from 4 to 34 then leave no gap, as 34 - 4 + 1 = 31.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.front(), 4);
    EXPECT_EQ(seen.back(), 34);
    // These lie just outside that range and have no entry, so a caller of find() has to expect
    // null.
    for (int kind : {1, 2, 3, 35})
        EXPECT_EQ(controlkinds::find(kind), nullptr);
}

TEST(ControlKinds, GroupsAndFixedTargets)
{
    // A kind missing from both lists is not covered here; one that is added to the table should be
    // put in one of them.
    for (int kind : {0, 5, 14, 16, 17, 18, 19, 20, 22, 23, 27, 34})
        EXPECT_FALSE(controlkinds::hasRoutings(kind)) << kind;
    for (int kind : {4, 6, 7, 8, 9, 10, 11, 12, 13, 15, 21})
        EXPECT_TRUE(controlkinds::hasRoutings(kind)) << kind;
    for (int kind : {8, 9, 13, 15, 22, 30, 31})
        EXPECT_TRUE(controlkinds::widthFollowsImage(kind)) << kind;
    for (int kind : {7, 10, 16, 23})
        EXPECT_FALSE(controlkinds::widthFollowsImage(kind)) << kind;
    // Layer B's parameter lies 422 above layer A's.
    EXPECT_EQ(controlkinds::find(25)->fixedTarget, 429);
    // The result of find() is used without a null check, which holds for kinds that are in the
    // table.
    EXPECT_EQ(controlkinds::find(27)->fixedTarget, 522);
    EXPECT_EQ(controlkinds::find(29)->fixedTarget, 510);
    EXPECT_EQ(controlkinds::find(31)->fixedTarget, 438);
    EXPECT_EQ(controlkinds::find(23)->fixedTarget, 2525);
}

// ---- sizes

TEST(ControlViewSizes, RadioAndMenuFormulas)
{
    // The longest text has five characters, the figure the vertical formula below works with.
    StringList three;
    for (const char* t : {"a", "bb", "ccccc"})
        three.addCString(t);
    // Horizontal: max(width, texts x picture width, 50) by points + half the picture + 12.
    EXPECT_EQ(CustomControlPane::radioWidth(10, 0, 2, three, 20), 60);
    // Three pictures of 10 make 30, so the floor of 50 decides; in the case above, three of 20
    // make 60 and pass it.
    EXPECT_EQ(CustomControlPane::radioWidth(10, 0, 2, three, 10), 50);
    // The given width of 80 is larger than the 60 of the pictures and wins.
    EXPECT_EQ(CustomControlPane::radioWidth(23, 80, 2, three, 20), 80);
    // The first argument is the control kind and the third its style. Style 2 stands for 11 points
    // here, and half of a 40-pixel picture is 20, so the height is 43.
    EXPECT_EQ(CustomControlPane::radioHeight(10, 0, 2, 40), 11 + 20 + 12);
    // Texts wider than the pictures set the pitch: the widest text and the gap between
    // texts, from the first picture to the last; without pictures each text has its share.
    EXPECT_EQ(CustomControlPane::radioWidth(10, 0, 2, three, 20, 40),
              2 * 10 + 2 * (40 + CustomControlPane::kRadioTextGap) + 20);
    // In the sum above, 2 * 10 is what the end texts stick out: a text 40 wide centred under a
    // picture 20 wide overhangs it by 10 on either side. A given width of 200 is larger than that
    // whole sum and is taken as it is.
    EXPECT_EQ(CustomControlPane::radioWidth(10, 200, 2, three, 20, 40), 200);
    EXPECT_EQ(CustomControlPane::radioWidth(10, 0, 2, three, 0, 40), 3 * (40 + CustomControlPane::kRadioTextGap));
    // A text of 10 is narrower than the picture of 20, so the spacing by texts does not apply and
    // the result is the 60 from the first case.
    EXPECT_EQ(CustomControlPane::radioWidth(10, 0, 2, three, 20, 10), 60);
    // Vertical: max(30, longest x points x 5 / 4) + picture width by max(width, 50).
    EXPECT_EQ(CustomControlPane::radioWidth(11, 0, 5, three, 20), 5 * 18 * 5 / 4 + 20);
    StringList one;
    one.addCString("x");
    // One letter stays below the floor of 30 for the text part, which leaves 30 plus the picture's
    // 7.
    EXPECT_EQ(CustomControlPane::radioWidth(20, 0, 0, one, 7), 30 + 7);
    // For the vertical kind the given width acts as the height: 30 is raised to 50, while 70 in
    // the next line is kept.
    EXPECT_EQ(CustomControlPane::radioHeight(11, 30, 2, 40), 50);
    EXPECT_EQ(CustomControlPane::radioHeight(11, 70, 2, 40), 70);
    // Menus: background height (18 without), at least a third of the stepper and
    // one and a half times the menu font's points.
    EXPECT_EQ(CustomControlPane::menuHeight(0, nullptr, 11), 18);
    // One and a half times 11 is 16 in whole numbers, more than the background's 12. Without a
    // background, in the line above, the 18 is larger than this 16.
    EXPECT_EQ(CustomControlPane::menuHeight(12, nullptr, 11), 16);
    // With 18 points the font asks for 27, again more than the background.
    EXPECT_EQ(CustomControlPane::menuHeight(12, nullptr, 18), 27);
    // The 40-pixel two-picture button as a stepper picture: 40 / 3 = 13.
    kit::Bitmap* stepper = BitmapCache::getBitmap(CustomControlPane::kDefaultButtonId);
    ASSERT_NE(stepper, nullptr);
    // The expected 13 rests on this height, so a different default picture stops the test here.
    ASSERT_EQ(stepper->getHeight(), 40);
    // An 8-point font asks for 12 and the background is 12 high, so the stepper's third decides.
    EXPECT_EQ(CustomControlPane::menuHeight(12, stepper, 8), 13);
}

// Each text of a row of radio buttons is centred under its button: the buttons lie far
// enough apart that no text reaches its neighbour's, in the font the row draws them in,
// however narrow the buttons (three twenty-pixel buttons once gave sixty pixels, and
// "One", "Two" and "Three" ran into each other).
TEST_F(ControlViewTest, AHorizontalRadioGroupSpacesItsButtonsSoThatNoTextReachesItsNeighbours)
{
    // The picture is 20 pixels wide, which the checks below count on: half of it is the 10 added
    // to each origin, and four of them make the width of the second group.
    makeSkin("--png OnOffButton_1:20x40:#208020");
    const std::vector<const char*> texts = {"One", "Two", "Three"};
    put(0, {10, 0, 1, "", texts});
    put(1, {19, 0, 1, "", {"A", "B", "C", "D"}, 100, 300});
    auto pane = makePane();
    auto* group = dynamic_cast<LabelledTextChoice*>(pane->controlView(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->choice->getCount(), 3);
    EXPECT_GE(width(group->choice), 60);
    // The group is as wide as its row of buttons, so the wider spacing of the texts must reach the
    // outer view as well.
    EXPECT_EQ(width(group), width(group->choice));
    ASSERT_NE(ChoiceFont::of(*group->choice), nullptr);
    // This context serves for measuring alone; its size of 4 by 4 has no bearing on the width of a
    // string.
    kit::DrawContext measure(4, 4);
    measure.setFont(ChoiceFont::of(*group->choice));
    for (int k = 0; k + 1 < int(texts.size()); ++k) {
        // Two centred texts touch when their centres are half of each width apart. Texts of 20 and
        // 30, for example, need 25, and the gap is asked for on top of that.
        const double reach = (measure.getStringWidth(texts[size_t(k)]) + measure.getStringWidth(texts[size_t(k + 1)])) / 2;
        // The buttons are equally wide, so the distance between their left edges is also the
        // distance between the centres of their texts.
        const double apart = group->choice->choiceOrigin(k + 1).x - group->choice->choiceOrigin(k).x;
        EXPECT_GE(apart, reach + CustomControlPane::kRadioTextGap) << texts[size_t(k)] << " and " << texts[size_t(k + 1)];
    }
    // The first and last texts stay inside the row's frame.
    const kit::Rect row = group->choice->getViewSize();
    // The origin is the button's left edge. Adding 10 gives its centre, and half the text's width
    // leads from there to the outer end of the text.
    const double first = group->choice->choiceOrigin(0).x + 10 - measure.getStringWidth(texts.front()) / 2;
    const double last = group->choice->choiceOrigin(int(texts.size()) - 1).x + 10 + measure.getStringWidth(texts.back()) / 2;
    EXPECT_GE(first, row.left);
    EXPECT_LE(last, row.right);
    // Single letters under the scene buttons need no more than the buttons' own width.
    auto* scenes = dynamic_cast<LabelledTextChoice*>(pane->controlView(1));
    ASSERT_NE(scenes, nullptr);
    // Four pictures of 20 make 80, above the floor of 50, and the one-letter texts do not widen
    // it.
    EXPECT_EQ(width(scenes->choice), 4 * 20);
}

// A VU meter on a page whose skin has no meter pictures shows the editor's own meter bars
// whole: both bars inside its frame, as long as the bar picture, with its caption below
// them (it was once 99 by 3 pixels, too thin to read).
TEST_F(ControlViewTest, AVuMeterWithoutSkinPicturesTakesTheSizeOfItsTwoBars)
{
    // The skin has a button picture but none for a meter, which is what sends the pane to the
    // editor's own bars.
    makeSkin("--png OnOffButton_1:20x40:#208020");
    put(0, {14, 99, 0, "Output"});
    auto pane = makePane();
    auto* meter = dynamic_cast<LabelledLevelMeter*>(pane->controlView(0));
    ASSERT_NE(meter, nullptr);
    kit::Bitmap* bar = BitmapCache::getBitmap(meterBitmapId(0));
    ASSERT_NE(bar, nullptr);
    const kit::Rect frame = meter->meter->getViewSize();
    // The frame is compared with the picture itself and not with fixed numbers, so the test holds
    // if the bar picture changes size. The given width of 99 does not cap it.
    EXPECT_GE(frame.width(), bar->getWidth());
    EXPECT_GE(frame.height(), 2 * bar->getHeight());
    for (int which = 0; which < 2; ++which) {
        const kit::Rect r = meter->meter->barRect(which);
        EXPECT_TRUE(r.left >= frame.left && r.right <= frame.right && r.top >= frame.top && r.bottom <= frame.bottom)
            << which << ": " << r.top << " to " << r.bottom << " in " << frame.top << " to " << frame.bottom;
    }
    // Edges may touch: a caption that starts exactly at the frame's bottom is still below the
    // meter.
    EXPECT_GE(meter->caption->getViewSize().top, frame.bottom);
    EXPECT_STREQ(meter->caption->text(), "Output");
}

TEST_F(ControlViewTest, MasterFilterIsAnLpfHpfPairWhateverItsTexts)
{
    // One control has four texts of its own and the other has none. Both must come out with the
    // same two fixed texts, with LPF as the first choice.
    put(0, {23, 0, 0, "Filter", {"a", "b", "c", "d"}});
    put(1, {23, 0, 0, "Filter", {}});
    auto pane = makePane();
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        auto* group = dynamic_cast<LabelledTextChoice*>(pane->controlView(i));
        ASSERT_NE(group, nullptr);
        const StringList& texts = ChoiceTexts::of(*group->choice);
        ASSERT_EQ(texts.count(), 2);
        EXPECT_STREQ(texts.textAt(0), "LPF");
        EXPECT_STREQ(texts.textAt(1), "HPF");
    }
}

TEST_F(ControlViewTest, ASliderOfWidthMinusOneWithoutSlotPictureGets120AndTheEngineKeepsIt)
{
    // This test makes no skin with a slot picture, so a width of -1 has nothing to take its length
    // from.
    put(0, {8, -1});
    put(1, {9, -1});
    put(2, {8, 30});
    auto pane = makePane();
    auto* horizontal = dynamic_cast<CaptionedHorizSlider*>(pane->controlView(0));
    ASSERT_NE(horizontal, nullptr);
    EXPECT_EQ(width(horizontal->slider), 120);
    EXPECT_EQ(storedWidth(0), 120);
    auto* vertical = dynamic_cast<LabelledVertSlider*>(pane->controlView(1));
    ASSERT_NE(vertical, nullptr);
    // For a vertical slider the control's width field means its length, so it is the view's height
    // that has to be 120.
    EXPECT_EQ(height(vertical->slider), 120);
    EXPECT_EQ(storedWidth(1), 120);
    // A slider is never shorter than 50; a given width stays in the engine as it was.
    auto* shortSlider = dynamic_cast<CaptionedHorizSlider*>(pane->controlView(2));
    ASSERT_NE(shortSlider, nullptr);
    EXPECT_EQ(width(shortSlider->slider), 50);
    EXPECT_EQ(storedWidth(2), 30);
}

TEST_F(ControlViewTest, ASliderOfWidthMinusOneTakesItsSlotPicturesLength)
{
    // The number at the end of a picture's name is the style it belongs to. The horizontal slot
    // gives its width of 140 and the vertical one its height of 90.
    makeSkin("--png HorizSliderSlot_2:140x12:#404040 --png VertSliderSlot_2:10x90:#404040");
    put(0, {8, -1, 2});
    put(1, {9, -1, 2});
    auto pane = makePane();
    EXPECT_EQ(storedWidth(0), 140);
    EXPECT_EQ(storedWidth(1), 90);
    // After the first build the engine holds 140 and no longer -1, so a rebuild starts from a
    // plain given width and must leave it alone.
    pane->rebuildControls(0);
    EXPECT_EQ(storedWidth(0), 140);
}

TEST_F(ControlViewTest, AMultiPositionKnobWithOneTextGetsTwoPlaceholdersAndANotice)
{
    put(0, {21, 0, 0, "Mode", {"only"}});
    put(1, {21, 0, 0, "Mode", {"a", "b", "c"}});
    auto pane = makePane();
    auto* lone = dynamic_cast<LabelledSteppedKnob*>(pane->controlView(0));
    ASSERT_NE(lone, nullptr);
    const StringList& texts = lone->knob->getLabels();
    ASSERT_EQ(texts.count(), 2);
    EXPECT_STREQ(texts.textAt(0), "label needed");
    EXPECT_STREQ(texts.textAt(1), "label needed");
    auto* three = dynamic_cast<LabelledSteppedKnob*>(pane->controlView(1));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->knob->getLabels().count(), 3);
    // The whole list is compared, so the knob with three texts must not add a notice of its own.
    EXPECT_EQ(panelMessages(),
              (std::vector<std::string>{"Notice: Radio knob requires two or more text labels"}));
}

TEST_F(ControlViewTest, AnEighthWaveformControlWaitsForAFreeSlot)
{
    // The eight controls are all of waveform kinds, one more than the pane has slots for. They are
    // served in index order, so the last one goes without.
    const int kinds[8] = {24, 25, 26, 27, 28, 29, 24, 25};
    for (int i = 0; i < 8; ++i)
        put(i, {kinds[i], 100});
    auto pane = makePane();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(pane->controlView(i), nullptr);
        ASSERT_NE(pane->waveformSlot(i), nullptr);
        // The view on record for such a control is the menu of its waveform slot. The cast makes
        // both sides the same pointer type.
        EXPECT_EQ(pane->controlView(i), static_cast<kit::View*>(pane->waveformSlot(i)->menu()));
    }
    EXPECT_EQ(pane->controlView(7), nullptr);
    // The kind is noted even though no view was made, so a null view does not mean that the
    // control is unknown to the pane.
    EXPECT_EQ(pane->builtKind(7), 25);
    EXPECT_EQ(panelMessages(),
              (std::vector<std::string>{
                  "Notice: Cannot add another waveform control.  Reached limit.  Delete other waveforms."}));
    // Once another waveform control goes, the eighth gets a view.
    setControl(2, 0, 0);
    pane->rebuildControls(0);
    EXPECT_EQ(pane->controlView(2), nullptr);
    EXPECT_NE(pane->controlView(7), nullptr);
    // Still the one notice from the first build: with slot 2 given up, the rebuild finds room for
    // the eighth control and has nothing to report.
    EXPECT_EQ(panelMessages().size(), 1u);
}

TEST_F(ControlViewTest, ATextLabelWithoutTextKeepsItsFourteenPixelRow)
{
    put(0, {5, 80, 0, ""});
    put(1, {6, 60, 0, "On"});
    auto pane = makePane();
    auto* text = dynamic_cast<RuledCaption*>(pane->controlView(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(height(text), 14);
    EXPECT_EQ(width(text), 80);
    // A plain text label carries no tag of a control, while the on/off text below does.
    EXPECT_EQ(text->getTag(), -1);
    auto* toggle = dynamic_cast<RuledCaption*>(pane->controlView(1));
    ASSERT_NE(toggle, nullptr);
    // A control's tag is the pane's control base plus its index: 756 + 2552 = 3308, and index 1
    // makes it 3309.
    EXPECT_EQ(toggle->getTag(), 756 + 2552 + 1);
}

TEST_F(ControlViewTest, AKnobWithoutItsSkinFilmUsesThePartEditorsKnobOfItsStyle)
{
    makeSkin("--png KnobStack_2:40x200:#c02020");
    // Styles outside the default knobs are clamped: 7, 11 and 60 end at index 3, and -4 at index
    // 0. Style 2 has a film in this skin, so no default is used for it.
    const struct {
        int style;
        std::int32_t id;  // 0: the skin's film
    } cases[] = {{0, CustomControlPane::kDefaultKnobIds[0]}, {1, CustomControlPane::kDefaultKnobIds[1]},
                 {2, 0},
                 {3, CustomControlPane::kDefaultKnobIds[3]},  {7, CustomControlPane::kDefaultKnobIds[3]},
                 {11, CustomControlPane::kDefaultKnobIds[3]}, {60, CustomControlPane::kDefaultKnobIds[3]},
                 {-4, CustomControlPane::kDefaultKnobIds[0]}};
    // A control's index is its row in the table. The second loop must therefore start from 0 again
    // and step once for each row.
    int i = 0;
    for (const auto& c : cases)
        put(i++, {7, 0, c.style, "K"});
    auto pane = makePane();
    i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto* knob = dynamic_cast<LabelledKnob*>(pane->controlView(i++));
        ASSERT_NE(knob, nullptr);
        // Films are compared by pointer, so it has to be the very bitmap of the cache or the skin.
        // The skin counts its styles from 0: "KnobStack_2" is found at index 1.
        if (c.id)
            EXPECT_EQ(knob->knob->getFilm(), BitmapCache::getBitmap(c.id));
        else
            EXPECT_EQ(knob->knob->getFilm(), pane->skin().style(SkinStyleFamily::KnobStack, 1));
    }
}

TEST_F(ControlViewTest, EveryKindGetsItsViewClass)
{
    // The waveform kinds 24 to 29 are absent from this table; a test above covers their views.
    const struct {
        int kind;
        const char* type;
    } cases[] = {{4, "LabelledToggleButton"}, {5, "RuledCaption"},        {6, "RuledCaption"},
                 {7, "LabelledKnob"},         {8, "CaptionedHorizSlider"}, {9, "LabelledVertSlider"},
                 {10, "LabelledTextChoice"},  {11, "LabelledTextChoice"},  {12, "ImageControl"},
                 {13, "MenuSelector"},        {14, "LabelledLevelMeter"},  {15, "MenuSelector"},
                 {16, "CaptionedHorizSlider"}, {17, "PolyLineView"},       {18, "PolyLineView"},
                 {19, "LabelledTextChoice"},  {20, "LabelledTextChoice"},  {21, "LabelledSteppedKnob"},
                 {22, "MenuSelector"},        {23, "LabelledTextChoice"},  {30, "MenuSelector"},
                 {31, "MenuSelector"},        {32, "LabelledToggleButton"}, {33, "LabelledToggleButton"},
                 {34, "LabelledKnob"}};
    int i = 0;
    // Two texts are given to every kind because the multi-position knob would otherwise put up a
    // notice, and the last check wants none.
    for (const auto& c : cases)
        put(i++, {c.kind, 60, 0, "L", {"1", "2"}});
    auto pane = makePane();
    i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        kit::View* view = pane->controlView(i++);
        ASSERT_NE(view, nullptr);
        // Compares the name that the view gives for its own type, so a subclass with a name of its
        // own would not pass, as it would with a dynamic_cast.
        EXPECT_STREQ(view->getTypeName(), c.type);
    }
    EXPECT_TRUE(panelMessages().empty());
}

TEST_F(ControlViewTest, MenusListTheirEntries)
{
    // The empty third text ends the list, so "Lost" after it is not reached and the menu has two
    // entries.
    put(0, {13, 0, 0, "", {"Soft", "Hard", "", "Lost"}});
    put(1, {30, 0});
    put(2, {22, 0});
    auto pane = makePane();
    auto* plain = dynamic_cast<MenuSelector*>(pane->controlView(0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getMenu()->getNbEntries(), 2);
    // Kind 13 has no steppers; the width is the default menu picture's (110).
    EXPECT_EQ(plain->getStepper(), nullptr);
    auto* transpose = dynamic_cast<MenuSelector*>(pane->controlView(1));
    ASSERT_NE(transpose, nullptr);
    PopupMenu* menu = transpose->getMenu();
    // Entry k stands for 24 - k: entry 0 is +24, entry 24 is 0 and entry 48 is -24, which makes 49
    // entries. Zero has no sign, and the titles end in four spaces that belong to the expected
    // text.
    ASSERT_EQ(menu->getNbEntries(), 49);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "+24    ");
    EXPECT_EQ(menu->getEntry(24)->getTitle(), "0    ");
    EXPECT_EQ(menu->getEntry(48)->getTitle(), "-24    ");
    EXPECT_NE(transpose->getStepper(), nullptr);
    auto* gain = dynamic_cast<MenuSelector*>(pane->controlView(2));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getMenu()->getNbEntries(), 35);
}

TEST_F(ControlViewTest, AMenuOfWidthMinusOneTakesItsBackgroundsWidthOr120)
{
    makeSkin("--png MenuBackground_3:150x22:#202020");
    put(0, {15, -1, 3, "", {"a", "b"}});
    // The skin has no background for style 1, so this menu takes the 120 of the fallback, while
    // the two of style 3 take the picture's 150.
    put(1, {31, -1, 1});
    put(2, {13, -1, 3, "", {"a", "b"}});
    auto pane = makePane();
    EXPECT_EQ(storedWidth(0), 150);
    EXPECT_EQ(storedWidth(1), 120);
    EXPECT_EQ(storedWidth(2), 150);
    auto* plain = dynamic_cast<MenuSelector*>(pane->controlView(2));
    ASSERT_NE(plain, nullptr);
    // Kind 13 has no steppers: the whole width is the menu's, as high as its picture.
    EXPECT_EQ(plain->getMenu()->getViewSize().width(), 150);
    EXPECT_EQ(plain->getMenu()->getViewSize().height(), 22);
}

TEST_F(ControlViewTest, LinesAreCentredOnTheirPlaceAndTakeNoClicks)
{
    // For a line the width field is its length, along x for kind 17 and along y for kind 18. The
    // place is the line's middle and not its corner.
    put(0, {17, 40, 0, "", {}, 200, 100});
    put(1, {18, 40, 0, "", {}, 200, 100});
    auto pane = makePane();
    // Origin (10, 20) plus the skin's control offset (6, 9).
    const double cx = 10 + 200 + 6, cy = 20 + 100 + 9;
    kit::View* h = pane->controlView(0);
    ASSERT_NE(h, nullptr);
    // The centre comes to (216, 129), so the view runs from 196 to 236 and from 126 to 132: 40
    // long and 6 across.
    EXPECT_EQ(h->getViewSize(), kit::Rect(cx - 20, cy - 3, cx + 20, cy + 3));
    EXPECT_FALSE(h->getMouseEnabled());
    kit::View* v = pane->controlView(1);
    ASSERT_NE(v, nullptr);
    // The same figures with the axes swapped: 213 to 219 and 109 to 149.
    EXPECT_EQ(v->getViewSize(), kit::Rect(cx - 3, cy - 20, cx + 3, cy + 20));
}

TEST_F(ControlViewTest, WidthsAndPlacesFromAPatchAreKeptWithinReach)
{
    // A patch can carry any number. These places are so large that adding offsets and sizes
    // without a limit could overflow an int.
    put(0, {10, 100000, 0, "", {"a", "b"}, 1 << 30, -(1 << 30)});
    put(1, {5, -7, 0, ""});
    auto pane = makePane();
    auto* group = dynamic_cast<LabelledTextChoice*>(pane->controlView(0));
    ASSERT_NE(group, nullptr);
    // The width of 100000 is cut to 900.
    EXPECT_EQ(width(group->choice), 900);
    // The place is cut to 4000 in either direction before the origin and the skin's offset are
    // added. The bound allows up to 900 more to the right, and one pixel more at the top.
    EXPECT_LE(group->getViewSize().left, 10 + 4000 + 6 + 900);
    EXPECT_GE(group->getViewSize().top, 20 - 4000 + 9 - 1);
    // A negative width of a text label is none: only the toolkit's padding of an
    // empty row is left.
    auto* text = dynamic_cast<RuledCaption*>(pane->controlView(1));
    ASSERT_NE(text, nullptr);
    EXPECT_GE(width(text), 0);
    EXPECT_LT(width(text), 20);
}

} // namespace controlviews

namespace skinpageviews {

using custompane::CustomPaneTest;

// The image cache keeps a picture by its path: each height has a library of its own.
class StripTest : public CustomPaneTest {
protected:
    // Builds a page over a background of the given height. The strip exists in both cases; what
    // changes is whether it can be seen, so the pointer must not be null even when no strip is
    // expected.
    void check(int pictureHeight, bool striped)
    {
        makeSkin("--png Background:640x" + std::to_string(pictureHeight) + ":#336699");
        auto pane = makePane();
        const TextLabel* strip = pane->blackStrip();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->isVisible(), striped);
        // Under the picture (placed at the origin 10, 20), as wide as it.
        if (striped)
            EXPECT_EQ(strip->getViewSize(),
                      kit::Rect(10, 20 + pictureHeight, 10 + 640, 20 + pictureHeight + 10));
    }
};

// The strip is shown at this height and lies from 20 + 576 = 596 to 606.
TEST_F(StripTest, ABackground576PixelsHighGetsTheTenPixelStrip) { check(576, true); }

// One pixel more is enough to hide the strip, so the two tests hold the limit from both sides.
TEST_F(StripTest, ABackground577PixelsHighHidesTheStrip) { check(577, false); }

TEST_F(CustomPaneTest, OnlyHelpXOfMinus999LeavesTheHelpButtonOut)
{
    // A skin without the keys gets no button, just like one with -999. The next value, -998, is an
    // ordinary offset and puts the button at 10 + 847 - 998 = -141, off the page to the left but
    // still present.
    const struct {
        const char* keys;
        bool button;
        double x, y;
    } cases[] = {{"", false, 0, 0},
                 {"HelpX=-999 HelpY=3", false, 0, 0},
                 {"HelpX=-998 HelpY=3", true, 10 + 847 - 998, 20 + 5 + 3},
                 {"HelpX=0 HelpY=0", true, 10 + 847, 20 + 5},
                 {"HelpX=12 HelpY=-4", true, 10 + 847 + 12, 20 + 5 - 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        makeSkin(c.keys);
        auto pane = makePane();
        kit::View* help = pane->helpButton();
        EXPECT_EQ(help != nullptr, c.button);
        // Without a button there is no place to check; the line above has already compared its
        // absence with the table.
        if (!help)
            continue;
        EXPECT_TRUE(pane->isChild(help));
        EXPECT_EQ(help->getViewSize().left, c.x);
        EXPECT_EQ(help->getViewSize().top, c.y);
        // Without the skin's picture the part editor's help button is drawn.
        EXPECT_EQ(help->getViewSize().width(), 20);
    }
}

TEST_F(CustomPaneTest, TheSplashHotSpotIsCentredOnItsPlaceWhenXIsAboveZero)
{
    // The limit lies between 0 and 1 for x. A y of 100 does not bring the spot back when x is 0,
    // and a skin without the keys has none.
    const struct {
        const char* keys;
        bool spot;
    } cases[] = {{"SplashHotSpotX=0 SplashHotSpotY=100", false}, {"SplashHotSpotX=1 SplashHotSpotY=100", true},
                 {"SplashHotSpotX=400 SplashHotSpotY=50", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        makeSkin(c.keys);
        auto pane = makePane();
        kit::View* spot = pane->splashHotSpot();
        EXPECT_EQ(spot != nullptr, c.spot);
    }
    makeSkin("SplashHotSpotX=1 SplashHotSpotY=100");
    auto pane = makePane();
    ASSERT_NE(pane->splashHotSpot(), nullptr);
    // The spot is 82 pixels square, 41 to each side of its place. Here it runs from -30 to 52 and
    // from 79 to 161, so part of it lies left of the page.
    EXPECT_EQ(pane->splashHotSpot()->getViewSize(), kit::Rect(10 + 1 - 41, 20 + 100 - 41, 10 + 1 + 41, 20 + 100 + 41));
    // A reload replaces it; the old one waits for deletion off the pane.
    kit::View* before = pane->splashHotSpot();
    pane->rebuildControls(1);
    EXPECT_NE(pane->splashHotSpot(), before);
    EXPECT_FALSE(pane->isChild(before));
}

} // namespace skinpageviews

namespace namebarviews {

using custompane::CustomPaneTest;

// A pane at the origin (0, 0), as the folder icon's limit is counted from there.
class NameBarTest : public CustomPaneTest {
protected:
    // Sets no origin in the setup, unlike the panes of the tests above, so the skin's numbers can
    // be checked without an offset. The control tags start at 3308 and the scene tags at 3381.
    std::unique_ptr<CustomControlPane> makePaneAtZero()
    {
        CustomControlPaneSetup setup;
        setup.engine = &engine;
        setup.paneId = 756;
        setup.controlTagBase = 756 + 2552;
        setup.sceneTagBase = 756 + 2625;
        return std::make_unique<CustomControlPane>(setup);
    }
};

TEST_F(NameBarTest, AFolderIconAt900IsShownAndOneAt901IsLeftOut)
{
    // The icon's top is 92 plus the skin's value: 808 gives 900 and is shown, 809 gives 901 and is
    // not. At the other end -92 gives 0 and is shown, -93 gives -1 and is not. Both limits belong
    // to the allowed range.
    const struct {
        const char* y;
        bool icon;
    } cases[] = {{"808", true}, {"809", false}, {"-93", false}, {"-92", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        makeSkin(std::string("FolderIconX=1 FolderIconY=") + c.y + " --png FolderIcon:20x18:#c0a040");
        auto pane = makePaneAtZero();
        NameBarPane* bar = pane->nameBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(pane->isChild(bar));
        // The bar itself is there in every case; a place out of range leaves out its picture
        // alone.
        EXPECT_EQ(bar->picture != nullptr, c.icon);
        if (bar->picture) {
            // The icon's left edge is 269 plus the skin's value of 1.
            EXPECT_EQ(bar->picture->getViewSize().left, 269 + 1);
            EXPECT_EQ(bar->picture->getViewSize().top, 92 + std::atoi(c.y));
        }
        // The stepper arrows step the patch.
        ASSERT_NE(bar->steppers, nullptr);
        // These checks stand outside the block for the picture, so the arrows must be there and
        // keep their tags on bars without an icon too.
        EXPECT_EQ(bar->steppers->upperButton()->getTag(), 364);
        EXPECT_EQ(bar->steppers->lowerButton()->getTag(), 365);
    }
}

} // namespace namebarviews
