// The labelled composites: where each puts its caption and inner control, which child
// carries the value, the strip shown in place of a button, the caption with rules, the
// text choice that picks a parameter of a row, captions wider than their slider, and the
// level meter with its caption.
#include "LabelledComposites.h"

#include "BitmapButtons.h"
#include "DrawContext.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "LevelMeters.h"
#include "ManifestPicturesSupport.h"
#include "PolyLineViews.h"
#include "SliderTestSupport.h"
#include "SteppedKnobs.h"
#include "StringList.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace labelledcompositestest {

using kit::Color;
using kit::Rect;

const Color kRedInk(255, 0, 0, 255);
const Color kGreenInk(0, 255, 0, 255);

// The marker is an attribute that carries no data: it counts as present only when the lookup
// succeeds and reports size 0, so a missing attribute and one holding bytes both give false.
bool hasSwitchMarker(const kit::View& view)
{
    // Starts at a non-zero value, so a lookup that returned true without writing the size would
    // still fail the comparison with 0.
    std::size_t size = 99;
    return view.getAttributeSize(switchMarkerAttribute, size) && size == 0;
}

StringList entries(const std::vector<const char*>& texts)
{
    StringList list;
    for (const char* t : texts)
        list.addCString(t);
    return list;
}

// Builds a choice of four entries over 200 units, 50 for each entry, 20 high with its top left
// corner at 0, 0. The caption is 12 high and 2 below. The tests vary only the tag, the base, the
// caption width and the font. The caller owns the result and must forget it.
LabelledTextChoice* makeChoice(std::int32_t tag, std::int32_t base, std::int32_t captionWidth, kit::FontDesc* font)
{
    // This list is gone when the function returns, while the tests go on to count and click the
    // entries, so they hold only if the choice does not depend on this pointer after construction.
    const StringList four = entries({"One", "Two", "Three", "Four"});
    return new LabelledTextChoice(0, 0, 200, 20, nullptr, tag, base, &four, false, nullptr, 0, kit::kWhite, kRedInk,
                                  0, font, font, 0, captionWidth, 12, "Choice", 2);
}

} // namespace labelledcompositestest

using namespace labelledcompositestest;

// The caption is centred on the bitmap's width: the centre is 100 + 20 / 2 = 110, so 60 wide gives
// 80 to 140. Vertically the full bitmap height of 20 counts, both colours together: 50 + 20 + 2
// puts the caption's top at 72 and its bottom at 86. The button itself stays at 100 while the
// composite grows to the left of it.
TEST(LabelledToggleButton, PlacesTheCaptionCentredBelowTheButton)
{
    kit::Bitmap* bitmap = tktest::makeStrip(20, 20, {kRedInk, kGreenInk}, false);
    auto* composite = new LabelledToggleButton(100, 50, nullptr, 7, bitmap, 60, 14, "Loop", 2);
    EXPECT_EQ(composite->getViewSize(), Rect(80, 50, 140, 50 + 20 + 2 + 14));
    EXPECT_EQ(composite->caption->getViewSize(), Rect(80, 72, 140, 86));
    EXPECT_EQ(composite->button->getViewSize().left, 100);
    EXPECT_EQ(composite->getValueControl(), composite->button);
    EXPECT_EQ(composite->getChildCount(), 2);
    EXPECT_EQ(composite->getChild(0), composite->button);
    EXPECT_STREQ(composite->caption->text(), "Loop");
    EXPECT_FALSE(composite->caption->getMouseEnabled());
    EXPECT_EQ(composite->caption->getTag(), -1);
    EXPECT_TRUE(hasSwitchMarker(*composite));
    // A value set on the composite has to arrive at the control that getValueControl names, here
    // the button.
    composite->setValue(1);
    EXPECT_EQ(composite->button->getValue(), 1);
    // The composite goes first, so the test's own reference to the bitmap lasts until the button
    // that shows it has been given up.
    composite->forget();
    bitmap->forget();
}

// The bitmap holds two pictures of 20 x 20, and the composite takes the rectangle of one of them.
// The caption lies over the picture instead of below it and does not widen the composite: it spans
// 3 to 43 while the composite spans 10 to 30.
TEST(LabelledToggleWithStrip, ShowStripSwapsTheButtonForTheStripWithoutTellingAnyone)
{
    kit::Bitmap* bitmap = tktest::makeStrip(20, 40, {kRedInk, kGreenInk}, false);
    kit::Bitmap* strip = tktest::makeStrip(20, 10, {kRedInk, kGreenInk, kRedInk, kGreenInk}, false);
    slidertest::Recorder listener;
    auto* composite = new LabelledToggleWithStrip(10, 10, &listener, 4, bitmap, 40, 12, "Hold", 3, 1, strip, 4);
    EXPECT_EQ(composite->getViewSize(), Rect(10, 10, 30, 30));
    ASSERT_NE(composite->strip, nullptr);
    EXPECT_FALSE(composite->strip->isVisible());
    EXPECT_FALSE(composite->strip->getMouseEnabled());
    // Centred on the visible picture (half the two-picture bitmap) and moved by (3, 1).
    EXPECT_EQ(composite->caption->getViewSize(), Rect(10 + 10 - 20 + 3, 10 + 10 - 6 + 1, 43, 27));

    // The arguments are the strip's value, whether the strip replaces the button, and whether
    // listeners are told. With the last one false the value 3 is stored and no call reaches the
    // recorder.
    composite->showStrip(3, true, false);
    EXPECT_TRUE(composite->strip->isVisible());
    EXPECT_FALSE(composite->button->isVisible());
    EXPECT_EQ(composite->strip->storedValue(), 3);
    EXPECT_TRUE(listener.calls.empty());

    // Hiding the strip does not hold back the reports: with the last argument true two of them
    // arrive, the strip's own first and the composite's after it. The order matters to a listener
    // that reads the composite on the second one.
    composite->showStrip(1, false, true);
    EXPECT_FALSE(composite->strip->isVisible());
    EXPECT_TRUE(composite->button->isVisible());
    ASSERT_EQ(listener.count("changed"), 2);
    EXPECT_EQ(listener.calls[0].control, composite->strip);
    EXPECT_EQ(listener.calls[1].control, composite);
    composite->forget();
    bitmap->forget();
    strip->forget();
}

// The two cases lie on either side of the room needed for rules. Four characters at size 17 give
// 54.4, cut to 54, plus 6 = 60, which leaves space in the 200 units. 79 characters at size 3 give
// 189.6, cut to 189, plus 6 = 195, which does not. The caption then grows to 204 evenly about its
// centre of 150, from 48 to 252.
TEST(RuledCaption, KeepsItsWidthWithRulesOnlyWhenTheTextLeavesRoom)
{
    struct Case {
        const char* what;
        double fontSize;
        std::string text;
        double fittedWidth;
        double width;
        double left;
        bool rules;
    };
    // A fitted label is its text length x size x 0.8 (cut) + 6 wide before the first draw.
    const std::vector<Case> cases = {
        {"60-wide text", 17, "Tone", 60, 200, 50, true},
        {"195-wide text", 3, std::string(79, 'x'), 195, 204, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* font = new kit::FontDesc("ArialMT", c.fontSize);
        auto* caption = new RuledCaption(50, 20, 200, 16, nullptr, -1, false, false, true, kit::kWhite, kit::kWhite,
                                         kRedInk, kRedInk, kit::kNoColor, kit::kNoColor, false, 1, kGreenInk, font,
                                         c.text.c_str());
        EXPECT_EQ(caption->getWidth(), c.width);
        EXPECT_EQ(caption->getViewSize().left, c.left);
        EXPECT_EQ(caption->label->getViewSize(), caption->getViewSize());
        // The label is a child in both cases; the two rules are added only when there is room, and
        // otherwise leftRule stays null, so it must be tested before use.
        EXPECT_EQ(caption->getChildCount(), c.rules ? 3 : 1);
        EXPECT_EQ(caption->leftRule != nullptr, c.rules);
        if (c.rules) {
            // Left 50, right 249, centre 149.5, half the text 30.
            const double hh = caption->label->getHeight();
            // Stops the test here if the points are not there, because the lines below dereference
            // points 0 and 2.
            ASSERT_EQ(caption->leftRule->pointCount(), 3);
            EXPECT_FLOAT_EQ(caption->leftRule->pointAt(0)->x, 50);
            EXPECT_FLOAT_EQ(caption->leftRule->pointAt(0)->y, float(20 + hh));
            // The inner ends keep 5 units clear of the text on each side: the left rule ends at
            // 114.5 and the right one starts at 184.5.
            EXPECT_FLOAT_EQ(caption->leftRule->pointAt(2)->x, 149.5f - 30 - 5);
            EXPECT_FLOAT_EQ(caption->rightRule->pointAt(0)->x, 149.5f + 30 + 5);
            EXPECT_FLOAT_EQ(caption->rightRule->pointAt(2)->x, 249);
            // The rule is an open line of three points; its last point is not joined back to the
            // first.
            EXPECT_EQ(caption->leftRule->closed, 0);
            EXPECT_EQ(caption->leftRule->getFrameColor(), kGreenInk);
        }
        EXPECT_TRUE(hasSwitchMarker(*caption));
        // The caption was built with this font, so it is given up before the test releases the
        // font.
        caption->forget();
        font->forget();
    }
    (void)kit::kNoColor;
}

// The index is the tag minus the base, held within 0 to 3. Tag 8 with base 10 gives -2 and becomes
// 0, tag 99 gives 89 and becomes 3, and tag 12 gives 2 unchanged.
TEST(LabelledTextChoice, TheTagPicksTheChoiceIndexWithinTheEntries)
{
    struct Case {
        std::int32_t tag;
        std::int32_t base;
        std::int32_t index;
    };
    for (const Case& c : {Case{8, 10, 0}, Case{99, 10, 3}, Case{12, 10, 2}, Case{10, 10, 0}}) {
        LabelledTextChoice* choice = makeChoice(c.tag, c.base, 60, nullptr);
        EXPECT_EQ(choice->getChoiceIndex(), c.index) << "tag " << c.tag;
        EXPECT_EQ(choice->getChoiceCount(nullptr), 4);
        choice->forget();
    }
}

// Choosing an entry writes the tag, not a value: the point's position picks the index and the tag
// becomes base + index. A base of -1 means there is no row to pick from, so the tag is left alone.
TEST(LabelledTextChoice, AClickOnAnEntryMakesTheTagBasePlusItsIndex)
{
    LabelledTextChoice* choice = makeChoice(30, 10, 60, nullptr);
    // Four entries over 200 units: the third spans 100 to 150.
    kit::Point where(120, 10);
    // 120 / 50 falls in index 2, so the tag becomes 10 + 2 = 12.
    choice->onMouseDown(where, kit::kLButton);
    EXPECT_EQ(choice->getTag(), 12);
    // With true the position is ignored and the tag from construction comes back. That is 30,
    // although it lies outside the row's 10 to 13: the limit applies to the index, not to the tag.
    choice->chooseAt(true, where);
    EXPECT_EQ(choice->getTag(), 30);
    kit::Point last(199, 10);
    // 199 is still inside the last entry, index 3, which gives 13.
    choice->chooseAt(false, last);
    EXPECT_EQ(choice->getTag(), 13);
    choice->forget();

    // The same point that chose index 2 above changes nothing here, since the base is -1.
    LabelledTextChoice* unrowed = makeChoice(30, -1, 60, nullptr);
    unrowed->chooseAt(false, where);
    EXPECT_EQ(unrowed->getTag(), 30);
    unrowed->forget();
}

// The layout happens twice. The constructor centres the 240 wide caption on the 200 wide choice,
// 100 - 120 = -20 to 220, because no text has been measured yet. The first draw with a context
// measures the entries and centres again on the widest text, then clears centringPending.
TEST(LabelledTextChoice, CentresOnItsWidestTextAtTheFirstRealDraw)
{
    auto* font = new kit::FontDesc("ArialMT", 10);
    LabelledTextChoice* choice = makeChoice(3, -1, 240, font);
    EXPECT_EQ(choice->getViewSize(), Rect(-20, 0, 220, 34));
    EXPECT_EQ(choice->caption->getViewSize(), Rect(-20, 22, 220, 34));
    // No context: the estimate stays, nothing is measured.
    choice->draw(nullptr);
    // The flag must survive a draw without a context, or the later real draw would keep the
    // estimate.
    EXPECT_EQ(choice->centringPending, 1);
    kit::DrawContext context(300, 60);
    choice->draw(&context);
    const std::int32_t tw = choice->choice->getWidestText();
    // A width of 0 would mean that nothing was measured, and the expected rectangle below would
    // prove nothing.
    ASSERT_GT(tw, 0);
    EXPECT_EQ(choice->centringPending, 0);
    // The wider of text and caption sets the composite's width, and the text keeps its left edge
    // at 0. With a text 40 wide, m is 240 and left is -(240 - 40) / 2 = -100, so the composite
    // spans -100 to 140. With a text wider than 240, left would be 0.
    const double m = std::max(double(tw), 240.0);
    const double left = 0 - (m - tw) / 2;
    EXPECT_EQ(choice->getViewSize(), Rect(left, 0, left + m, 34));
    EXPECT_EQ(choice->caption->getViewSize().left, left);
    choice->forget();
    font->forget();
}

// Runs both orientations with a caption 10 narrower and one 60 wider than the slider. The narrower
// one leaves the composite at the slider's width, the wider one widens it about the slider's
// centre, and the slider never leaves x = 10.
TEST(SliderComposites, AWiderCaptionTakesTheWidthCentredOnTheSlider)
{
    slidertest::makePictures();
    for (const bool vertical : {false, true}) {
        for (const std::int32_t extra : {-10, 60}) {
            SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " extra " + std::to_string(extra));
            slidertest::Recorder listener;
            // Left at its defaults. The probes below spell out their arguments, and these must
            // describe the same slider as the defaults, since the probe's size is what the
            // composite is measured against.
            SliderArguments arguments;
            CompositeControl* composite;
            kit::Control* slider;
            TextLabel* caption;
            // The slider alone, to learn its size.
            double sw;
            double sh;
            if (vertical) {
                VertSlider probe(10, 20, &listener, 5, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, -1);
                // The size is cut to whole units, and the caption width passed to the composite is
                // worked out from the cut value.
                sw = std::int32_t(probe.getWidth());
                sh = std::int32_t(probe.getHeight());
                const auto cw = std::int32_t(sw) + extra;
                auto* c = new LabelledVertSlider(10, 20, &listener, 5, arguments, cw, 12, "Level", 3);
                composite = c;
                slider = c->slider;
                caption = c->caption;
            } else {
                HorizSlider probe(10, 20, &listener, 5, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, -1);
                sw = std::int32_t(probe.getWidth());
                sh = std::int32_t(probe.getHeight());
                const auto cw = std::int32_t(sw) + extra;
                auto* c = new CaptionedHorizSlider(10, 20, &listener, 5, arguments, cw, 12, "Level", 3);
                composite = c;
                slider = c->slider;
                caption = c->caption;
            }
            const double cw = sw + extra;
            // Half the width is an integer division, so an odd width loses its half unit. A slider
            // 100 wide has its centre at 60, and so has one 101 wide. With 100 and 60 extra the
            // caption is 160 wide and runs from -20 to 140.
            const double centre = 10 + std::int32_t(sw) / 2;
            const double width = std::max(sw, cw);
            EXPECT_EQ(composite->getViewSize(), Rect(centre - width / 2, 20, centre - width / 2 + width,
                                                     20 + sh + 12 + 3));
            EXPECT_EQ(caption->getViewSize(), Rect(centre - cw / 2, 20 + sh + 3, centre - cw / 2 + cw,
                                                   20 + sh + 15));
            EXPECT_EQ(slider->getViewSize().left, 10);
            EXPECT_EQ(composite->getValueControl(), slider);
            EXPECT_FALSE(hasSwitchMarker(*composite));
            // The recorder belongs to this pass of the loop, so the composite that points to it
            // has to go before the pass ends.
            composite->forget();
        }
    }
}

// The last two offsets of the single version are added to the slider's corner: 40 + 5 = 45 and 30
// - 6 = 24. The meter thus starts above the slider, yet the composite's rectangle is the slider's
// alone and is not widened to take the meter in.
TEST(SliderComposites, MetersSitBesideTheSliderWhoseRectangleTheCompositeTakes)
{
    slidertest::makePictures();
    // The meters' bar pictures from the manifest, before any meter asks the cache.
    manifestpics::provide({6073, 6173, 70074, 70075, 70076, 2053});
    slidertest::Recorder listener;
    SliderArguments arguments;
    auto* single = new LabelledHorizSlider(40, 30, &listener, 9, arguments, 0, 5, -6);
    EXPECT_EQ(single->getViewSize(), single->slider->getViewSize());
    EXPECT_EQ(single->meter->getViewSize().left, 45);
    EXPECT_EQ(single->meter->getViewSize().top, 24);
    EXPECT_GT(single->meter->getWidth(), 0);
    // The meter comes before the slider in the child order, so code that reaches the children by
    // index must not take child 0 for the value control.
    EXPECT_EQ(single->getChild(0), single->meter);
    EXPECT_EQ(single->getChild(1), single->slider);
    single->forget();

    // Both meters share the x offset 5 and have a y offset each: 30 - 8 = 22 and 30 - 4 = 26.
    auto* twin = new DoubleLabelledHorizSlider(40, 30, &listener, 88, arguments, 0, 5, -8, -4);
    EXPECT_EQ(twin->getViewSize(), twin->slider->getViewSize());
    EXPECT_EQ(twin->firstMeter->getViewSize().top, 22);
    EXPECT_EQ(twin->secondMeter->getViewSize().top, 26);
    EXPECT_EQ(twin->getChildCount(), 3);
    twin->setValue(0.75f);
    EXPECT_FLOAT_EQ(twin->slider->getValue(), 0.75f);
    twin->forget();
}

// The film's width stands for the height of one knob picture as well, so the caption's top is 40 +
// kw + 2.
TEST(LabelledKnob, PutsTheCaptionBelowTheKnobPicture)
{
    slidertest::makePictures();
    slidertest::Recorder listener;
    KnobArguments arguments;
    auto* composite = new LabelledKnob(100, 40, &listener, 3, arguments, 60, 12, "Cutoff", 2);
    const kit::Bitmap* film = composite->knob->getFilm();
    ASSERT_NE(film, nullptr);
    const double kw = film->getWidth();
    // Only the caption's left edge is cut to a whole unit; the composite's is not. A film 41 wide
    // would give 100 + 20.5 - 30 = 90.5, so the caption would start at 90 and the composite at
    // 90.5.
    EXPECT_EQ(composite->caption->getViewSize().left, std::trunc(100 + kw / 2 - 30));
    EXPECT_EQ(composite->caption->getViewSize().top, 40 + kw + 2);
    EXPECT_EQ(composite->getViewSize(), Rect(100 + kw / 2 - 30, 40, 100 + kw / 2 + 30, 40 + kw + 2 + 12));
    EXPECT_FALSE(hasSwitchMarker(*composite));
    composite->forget();
}

// The 400 wide caption sets the composite's width, 10 to 410, and the knob is moved in to sit
// centred above it. The caption takes the lowest 12 units, with a gap of 4 between it and the
// knob.
TEST(LabelledSteppedKnob, CentresTheKnobUnderAWiderCaption)
{
    kit::Bitmap* bitmap = tktest::makeStrip(30, 30, std::vector<Color>(SteppedKnob::kStripPictures, kRedInk), false);
    const StringList labels = entries({"A", "B", "C"});
    tktest::RecordingListener listener;
    auto* composite = new LabelledSteppedKnob(10, 10, 3, bitmap, &listener, 6, &labels, 20, false, 0, 400, 12,
                                              "Mode", 4);
    const Rect knob = composite->knob->getViewSize();
    const double knobWidth = knob.width();
    // The expected positions below hold only while the caption is the wider of the two.
    ASSERT_LT(knobWidth, 400);
    EXPECT_EQ(composite->getViewSize(), Rect(10, 10, 410, 10 + knob.height() + 12 + 4));
    // The spare width is cut first and halved afterwards as a double, so an odd remainder keeps
    // its half: 309 spare units would move the knob by 154.5.
    EXPECT_EQ(knob.left, 10 + std::trunc(400 - knobWidth) / 2);
    EXPECT_EQ(composite->caption->getViewSize(), Rect(10 + 200 - 200, composite->getViewSize().bottom - 12,
                                                      410, composite->getViewSize().bottom));
    EXPECT_EQ(composite->getChoiceCount(nullptr), composite->knob->getChoiceCount(nullptr));
    EXPECT_TRUE(hasSwitchMarker(*composite));
    // One call has to reach both texts, the caption and the knob's own labels, or they would end
    // up in different colours.
    composite->setTextStyle(0, nullptr, kGreenInk);
    EXPECT_EQ(composite->caption->getFontColor(), kGreenInk);
    EXPECT_EQ(composite->knob->labelTextColour, kGreenInk);
    composite->forget();
    bitmap->forget();
}

// The meter is 4 + 1 + 4 = 9 high, and its centre is 100 + 30 = 130, so the 80 wide caption spans
// 90 to 170 and starts at 59 + 2 = 61.
TEST(LabelledLevelMeter, PutsTheCaptionCentredBelowTheMeterAndTakesNoClick)
{
    kit::Bitmap* bar = tktest::makeStrip(60, 4, {kRedInk}, false);
    auto* composite = new LabelledLevelMeter(100, 50, bar, nullptr, 0, 0, 1, 80, 12, "Output", 2);
    // Two bars of 4 one apart, 60 wide; the wider caption centred under them.
    EXPECT_EQ(composite->meter->getViewSize(), Rect(100, 50, 160, 59));
    EXPECT_EQ(composite->caption->getViewSize(), Rect(90, 61, 170, 73));
    EXPECT_EQ(composite->getViewSize(), Rect(90, 50, 170, 73));
    EXPECT_STREQ(composite->caption->text(), "Output");
    EXPECT_EQ(composite->getChildCount(), 2);
    for (const kit::View* v : {static_cast<const kit::View*>(composite), static_cast<const kit::View*>(composite->meter),
                               static_cast<const kit::View*>(composite->caption)})
        EXPECT_FALSE(v->getMouseEnabled()) << v->getTypeName();
    // A meter sized by hand takes its caption along, the composite the wider of the two.
    composite->setMeterSize(Rect(100, 50, 199, 53));
    EXPECT_EQ(composite->meter->getViewSize(), Rect(100, 50, 199, 53));
    EXPECT_EQ(composite->caption->getViewSize(), Rect(109, 55, 189, 67));
    EXPECT_EQ(composite->getViewSize(), Rect(99.5, 50, 198.5, 67));
    // Both levels are exact in binary floating point, so they can be compared for equality; being
    // different, they also show that left and right are not swapped.
    composite->meter->setLevels(0.5f, 0.25f);
    EXPECT_EQ(composite->meter->getLeftLevel(), 0.5f);
    EXPECT_EQ(composite->meter->getRightLevel(), 0.25f);
    composite->forget();
    bar->forget();
}
