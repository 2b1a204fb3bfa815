// Styled labels as buttons (colour sets and swaps, momentary and toggle, edit brackets),
// invisible click and drop areas, labels sized to their text, and the MIDI file label
// with a scripted user choosing files.
#include "DrawContext.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "PaneTestSupport.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "ToolkitResources.h"
#include "ToolkitTestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Four different colours beside black and white, so that a mixed-up slot of a colour set shows in
// the comparisons.
const Color kRedish(200, 30, 30), kGreenish(30, 160, 60), kBlueish(20, 40, 180), kGreyish(90, 90, 90);

// One timeline of the frame's edit gestures and the listener's calls.
struct Timeline : EditGestureListener, ControlListener {
    void beginEdit(std::int32_t tag) override { events.push_back("begin " + std::to_string(tag)); }
    void endEdit(std::int32_t tag) override { events.push_back("end " + std::to_string(tag)); }
    void valueChanged(DrawContext*, Control* c) override
    {
        char text[32];
        // %g drops trailing zeros, so 1.0 is recorded as "value 1" and the expected lists can stay
        // short.
        std::snprintf(text, sizeof text, "value %g", double(c->getValue()));
        events.push_back(text);
    }
    std::vector<std::string> events;
};

class LabelsTest : public ::testing::Test {
protected:
    // The driver needs the frame, so the frame member is declared first; the kit scope stands
    // before both.
    LabelsTest() : frame(new Frame(Rect(0, 0, 300, 200), nullptr, nullptr)), driver(frame)
    {
        frame->setEditListener(&timeline);
    }
    // No test forgets a view it has added; only the frame's own reference is given up here.
    ~LabelsTest() override { frame->forget(); }
    template <class T>
    T* add(T* view)
    {
        frame->addView(view);
        return view;
    }
    StyledTextLabel* styled(bool toggle, bool sets, bool follows = false, bool thick = false)
    {
        // The six colours are on and off pairs for text, frame and background. On is white text, a
        // red frame and a blue background; off is black, green and grey. The label covers 20 to
        // 100 across and 20 to 40 down. Calling this twice stacks two labels on the same spot, so
        // tests that do so read the state only and never click.
        return add(new StyledTextLabel(20, 20, 80, 20, &timeline, 0, 77, toggle, follows, sets, kWhite, kBlack,
                                       kRedish, kGreenish, kBlueish, kGreyish, thick, 1));
    }

    kittest::KitScope scope;
    Timeline timeline;
    Frame* frame;
    FrameDriver driver;
};

} // namespace

TEST_F(LabelsTest, ConstructionMarksASwitchAndAppliesTheOffSet)
{
    StyledTextLabel* withSets = styled(false, true);
    EXPECT_EQ(withSets->getValue(), 0.0f);
    EXPECT_EQ(withSets->getBackColor(), kGreyish);
    EXPECT_EQ(withSets->getFontColor(), kBlack);
    EXPECT_EQ(withSets->getFrameColor(), kGreenish);
    EXPECT_TRUE(withSets->hasAttribute(6));
    // Without sets the six colours passed in are not shown: background, text and frame come out as
    // black and two theme colours.
    StyledTextLabel* plain = styled(false, false);
    EXPECT_EQ(plain->getBackColor(), kBlack);
    EXPECT_EQ(plain->getFontColor(), themeColors[0]);
    EXPECT_EQ(plain->getFrameColor(), themeColors[2]);
    EXPECT_EQ(plain->viewKind, 0);
}

TEST_F(LabelsTest, MomentaryLabelShowsTheOnSetWhileHeld)
{
    StyledTextLabel* label = styled(false, true);
    driver.mouseDown(30, 25);
    EXPECT_FLOAT_EQ(label->getValue(), 1.0f);
    EXPECT_EQ(label->getBackColor(), kBlueish);
    EXPECT_EQ(label->getFontColor(), kWhite);
    EXPECT_EQ(label->getFrameColor(), kRedish);
    // Pixels come from the last painting, so idle has to run between a change and a look at the
    // screen. The point 25, 30 lies inside the label, clear of its frame.
    driver.idle();
    EXPECT_EQ(driver.pixelAt(25, 30), kBlueish);
    driver.mouseUp(30, 25);
    EXPECT_FLOAT_EQ(label->getValue(), 0.0f);
    EXPECT_EQ(label->getBackColor(), kGreyish);
    driver.idle();
    EXPECT_EQ(driver.pixelAt(25, 30), kGreyish);
    // The label falls back to 0 on release, but the listener hears only the 1 of the press. Code
    // that waits for a "value 0" from a momentary label would wait in vain.
    EXPECT_EQ(timeline.events, (std::vector<std::string>{"begin 77", "value 1", "end 77"}));
    EXPECT_EQ(label->altClick, 0);
}

TEST_F(LabelsTest, ToggleLabelClickedTwiceEndsOff)
{
    StyledTextLabel* label = styled(true, true);
    driver.click(30, 25);
    EXPECT_FLOAT_EQ(label->getValue(), 1.0f);
    EXPECT_EQ(label->getBackColor(), kBlueish);
    // An Alt click toggles like a plain one but leaves 64 in altClick. The next click without Alt
    // clears it, so the field describes the latest click only.
    driver.click(30, 25, kLButton | kAlt);
    EXPECT_FLOAT_EQ(label->getValue(), 0.0f);
    EXPECT_EQ(label->getBackColor(), kGreyish);
    EXPECT_EQ(label->altClick, 64);
    EXPECT_EQ(timeline.events,
              (std::vector<std::string>{"begin 77", "value 1", "end 77", "begin 77", "value 0", "end 77"}));
    driver.click(30, 25);
    EXPECT_EQ(label->altClick, 0);
}

// Without sets, switching on exchanges text and background colour. The swap depends on the change
// between off and on, not on each new value; otherwise a second value above the threshold would
// undo it.
TEST_F(LabelsTest, WithoutColourSetsTextAndBackgroundSwap)
{
    StyledTextLabel* label = styled(true, false, true);
    label->setFontColor(kWhite);
    label->setBackColor(kBlack);
    label->setFrameColor(kRedish);
    label->setValue(1);
    EXPECT_EQ(label->getFontColor(), kBlack);
    EXPECT_EQ(label->getBackColor(), kWhite);
    // The frame takes the new background colour, white when on and black when off. The red set
    // before is overwritten and does not come back.
    EXPECT_EQ(label->getFrameColor(), kWhite);  // the frame follows the swap
    label->setValue(0.5f);  // still on: no second swap
    EXPECT_EQ(label->getFontColor(), kBlack);
    label->setValue(0);
    EXPECT_EQ(label->getFontColor(), kWhite);
    EXPECT_EQ(label->getBackColor(), kBlack);
    EXPECT_EQ(label->getFrameColor(), kBlack);
    label->setValue(0.005f);  // not above 0.01: still off
    EXPECT_EQ(label->getFontColor(), kWhite);

    // The same label with the follow flag off: the swap leaves its frame colour alone.
    StyledTextLabel* fixedFrame = styled(true, false, false);
    fixedFrame->setFrameColor(kRedish);
    fixedFrame->setValue(1);
    EXPECT_EQ(fixedFrame->getFrameColor(), kRedish);
    // setColors turns the sets on and applies them to the current value.
    fixedFrame->setColors(kWhite, kBlack, kRedish, kGreenish, kBlueish, kGreyish);
    EXPECT_EQ(fixedFrame->getBackColor(), kBlueish);
    fixedFrame->setDefaultColors();
    EXPECT_EQ(fixedFrame->getBackColor(), themeColors[0]);
    EXPECT_EQ(fixedFrame->getFontColor(), kBlack);
    EXPECT_TRUE(fixedFrame->getStyle() & k3DOut);
    // The default sets stay in force, so a change of value alone brings up their off colours.
    fixedFrame->setValue(0);
    EXPECT_EQ(fixedFrame->getBackColor(), Color(70, 73, 86, 255));
    EXPECT_EQ(fixedFrame->getFrameColor(), Color(158, 160, 164, 255));
    EXPECT_EQ(fixedFrame->getFontColor(), kWhite);
}

TEST_F(LabelsTest, ThickFrameWhileOn)
{
    StyledTextLabel* label = styled(true, true, false, true);
    driver.idle();
    // Off: a one-unit frame; a unit further in shows the background.
    EXPECT_EQ(driver.pixelAt(21, 30), kGreyish);
    label->setValue(1);
    driver.idle();
    EXPECT_EQ(driver.pixelAt(21, 30), kRedish);
}

TEST_F(LabelsTest, WhiteLabelDrawsNothingButTakesClicksAndDrops)
{
    struct Handler : LabelDropHandler {
        void receiveDrop(View* label, const DragItems& items, const Point&) override
        {
            from = label;
            count = int(items.size());
        }
        View* from = nullptr;
        int count = 0;
    } handler;
    // Covers 40 to 70 both ways, so the clicks and drops at 50, 50 hit it. No tag is given, which
    // is why the gestures are recorded with -1.
    WhiteTextLabel* label = add(new WhiteTextLabel(40, 40, &timeline, 30, 30));
    label->setText("invisible");
    EXPECT_EQ(label->getTag(), -1);
    EXPECT_TRUE(label->getTransparency());
    driver.idle();
    driver.click(50, 50);
    EXPECT_FLOAT_EQ(label->getValue(), 1.0f);  // toggle mode
    EXPECT_EQ(timeline.events, (std::vector<std::string>{"begin -1", "value 1", "end -1"}));
    // Drawn on and off: not one pixel.
    for (float v : {1.0f, 0.0f}) {
        label->setValue(v);
        // A fresh context for each value, larger than the label, so that any pixel with alpha
        // above 0 must come from this draw.
        DrawContext context(120, 120);
        label->draw(&context);
        int painted = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x)
                painted += context.pixelAt(x, y).alpha != 0;
        EXPECT_EQ(painted, 0) << v;
    }
    EXPECT_FALSE(driver.drop(50, 50, {{DragItem::File, "/x/a.wav"}}));  // no handler: the kit's default
    label->dropHandler = &handler;
    EXPECT_TRUE(driver.drop(50, 50, {{DragItem::File, "/x/a.wav"}, {DragItem::Text, "t"}}));
    EXPECT_EQ(handler.from, label);
    // The text item is counted as well: the label hands over the whole drop and leaves the
    // choosing to the handler.
    EXPECT_EQ(handler.count, 2);
}

TEST_F(LabelsTest, FittedLabelSizesItselfFromItsText)
{
    struct Case {
        const char* text;
        double width, height;
        Rect rect;
    };
    // A size of -1 is worked out from the text: characters x font size x 8 / 10, with the right
    // edge cut to a whole unit. Six characters give 10 + 57.6, so 67; sixteen give 10 + 153.6, so
    // 163. The height then is 14. Other sizes are used as they are, even 0, as the empty text
    // shows.
    const std::vector<Case> cases = {
        {"Volume", -1, -1, Rect(10, 20, 67, 34)},  // 6 x 12 x 8 / 10 = 57.6
        {"Cutoff Frequency", -1, -1, Rect(10, 20, 163, 34)},
        {"Volume", 80, 18, Rect(10, 20, 90, 38)},
        {"", -1, 0, Rect(10, 20, 10, 20)},
    };
    for (const Case& c : cases) {
        FittedTextLabel label(10, 20, c.text, kRedish, c.width, c.height);
        EXPECT_EQ(label.getViewSize(), c.rect) << c.text;
        EXPECT_EQ(label.getMouseableArea(), c.rect);
        EXPECT_EQ(label.getHoriAlign(), 0);
        EXPECT_EQ(label.getFontColor(), kRedish);
        EXPECT_EQ(label.getFont()->getSize(), 12);
        EXPECT_EQ(label.getTag(), -1);
        EXPECT_TRUE(label.getTransparency());
        SimpleString text;
        label.getText(text);
        EXPECT_STREQ(text.text(), c.text);
    }
    FittedTextLabel label(0, 0, "x", kRedish);
    label.setDefaultColors();
    EXPECT_EQ(label.getFontColor(), kBlack);
    EXPECT_EQ(label.getBackColor(), kNoColor);
}

namespace {

struct Receiver : MidiFileReceiver {
    void receivePath(const SimpleString& path) override { paths.push_back(path.text()); }
    std::vector<std::string> paths;
};

using tktest::ResponderScope;

} // namespace

TEST_F(LabelsTest, MidiFileLabelChoosesAndTakesDrops)
{
    ScriptedResponder user;
    ResponderScope responder(&user);
    Receiver receiver;
    int owner = 0;
    // lastMidiPath is shared by all labels and decides where the chooser opens, so it is emptied
    // here and again at the end to keep the tests independent.
    lastMidiPath.assign("");
    MidiFileLabel* label = add(new MidiFileLabel(&receiver, &owner, 100, 100, 60, 20, true));
    EXPECT_STREQ(label->extension.text(), "mid");
    EXPECT_STREQ(label->title.text(), "Select MIDI File");
    EXPECT_EQ(label->getAutosizeFlags(), 4);
    // The label listens to itself to open the chooser. The timeline therefore gets only the
    // frame's begin and end gestures below, with no value between them.
    EXPECT_EQ(label->getListener(), static_cast<ControlListener*>(label));
    EXPECT_EQ(label->owner, &owner);

    const std::string dir = brastel::test::makeTempDir("midi");
    user.queuePaths({dir + "/pattern.mid"});
    driver.click(110, 105);
    ASSERT_EQ(receiver.paths, std::vector<std::string>{dir + "/pattern.mid"});
    EXPECT_EQ(std::string(lastMidiPath.text()), dir + "/pattern.mid");
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Select MIDI File");
    EXPECT_EQ(user.requests()[0].entries, std::vector<std::string>{"mid"});
    SimpleString maker;
    applicationSupportPath(maker, "Quillmont", 0);
    // The request's message carries the starting folder. With no last path that is the application
    // support folder.
    EXPECT_EQ(user.requests()[0].message, std::string(maker.text()));
    // The next chooser opens beside the last file; a cancel changes nothing.
    user.queueFileCancel();
    driver.click(110, 105);
    // The folder is the last path without its file name. A cancelled chooser leaves that path and
    // the receiver untouched, though its click is still wrapped in a gesture.
    EXPECT_EQ(user.requests()[1].message, dir);
    EXPECT_EQ(receiver.paths.size(), 1u);
    EXPECT_EQ(timeline.events, (std::vector<std::string>{"begin -1", "end -1", "begin -1", "end -1"}));

    // Dropped files reach the receiver and become the last path; texts are ignored.
    EXPECT_TRUE(driver.drop(110, 105, {{DragItem::Text, "x"}, {DragItem::File, dir + "/drop.mid"}}));
    EXPECT_EQ(receiver.paths.back(), dir + "/drop.mid");
    EXPECT_EQ(std::string(lastMidiPath.text()), dir + "/drop.mid");

    // Disabled: no chooser. Without a receiver the chooser still sets the last path.
    label->enabled = false;
    driver.click(110, 105);
    // Still the two requests from before: a disabled label does not even ask.
    EXPECT_EQ(user.requests().size(), 2u);
    label->enabled = true;
    label->receiver = nullptr;
    user.queuePaths({dir + "/other.mid"});
    driver.click(110, 105);
    EXPECT_EQ(std::string(lastMidiPath.text()), dir + "/other.mid");
    // The two paths are the first chosen file and the dropped one. The file chosen without a
    // receiver only reached lastMidiPath.
    EXPECT_EQ(receiver.paths.size(), 2u);
    MidiFileLabel custom(nullptr, nullptr, 0, 0, 10, 10, true, "midi", "Load Pattern");
    EXPECT_STREQ(custom.extension.text(), "midi");
    EXPECT_STREQ(custom.title.text(), "Load Pattern");
    lastMidiPath.assign("");
}
