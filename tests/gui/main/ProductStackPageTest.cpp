// The multi page's Stack sub-page on the product's own plug-in: the shapes of the
// parts that stand in the input mapper's stack, their labels, the split legend and
// keyboard, the controller and on/off controls, the learned-key markers, and the
// activity markers of notes held through the host.
#include "ProductEditorSupport.h"

#include "BitmapButtons.h"
#include "CurvePointList.h"
#include "ImageControl.h"
#include "InputMapper.h"
#include "LiveStackPane.h"
#include "NoteNames.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "StackPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Vertical origin for the expected positions in these tests, which are sums on top of it. Bar row
// b starts at 80 + 191 + 39 * b, so row 0 has its top at 271 and row 7 at 544, and the legend
// below the rows stands at 80 + 505 = 585.
constexpr int kStackY = 80;

// One open editor with the Stack page in front. The three pointers are borrowed from the window
// inside s and are null until open() succeeds, so a test has to assert open() before it touches
// them.
struct StackPageSession {
    producteditor::Session s;
    ProductMasterPane* window = nullptr;
    LiveStackPane* live = nullptr;
    StackPane* stack = nullptr;

    // Returns false instead of asserting, because a fatal gtest assertion cannot be used in a
    // function that returns a value. The caller's ASSERT_TRUE then stops the test before a null
    // page is used.
    bool open()
    {
        if (!s.open())
            return false;
        // The cast gives null when the session's window is of another type, and the test below
        // turns that into a readable failure instead of a crash.
        window = dynamic_cast<ProductMasterPane*>(s.window());
        if (!window || !window->liveStackPane() || !window->liveStackPane()->stackPane()) {
            ADD_FAILURE() << "the window has no Stack page";
            return false;
        }
        live = window->liveStackPane();
        stack = live->stackPane();
        // The multi page is brought up first and the Stack sub-page within it second; the idle
        // ticks then let the window settle before a test reads any view.
        window->showMainPage(ProductMasterPane::kMultiPage);
        window->showMultiSubPage(ProductMasterPane::kStackSubPage);
        s.idle(2);
        return true;
    }
    // Sets a parameter that stands for a list choice: the index is converted to the parameter's
    // float form, sent through the notifying setter, and two idle ticks run so that the page can
    // follow before the caller checks it.
    void setChoice(std::int32_t index, int choice)
    {
        s.master->setParameterAndNotifyHooks(index, 0, 0, indexToParameterValue(choice));
        s.idle(2);
    }
    // Writes the record straight into the input mapper and does not refresh the page. A test that
    // reads shapes afterwards needs refreshStack() or another call that redraws them. A bar of -1
    // takes the part out of the stack.
    void setZone(int part, int bar, int left, int right, int leftRamp, int rightRamp)
    {
        StackZone z;
        z.bar = bar;
        z.left = left;
        z.right = right;
        z.leftRamp = leftRamp;
        z.rightRamp = rightRamp;
        s.master->inputMapper()->setZone(part, z);
    }
    int visibleActivityMarkers() const
    {
        int n = 0;
        for (int i = 0; i < StackPane::kMarkers; ++i)
            n += stack->activityMarker(i)->isVisible() ? 1 : 0;
        return n;
    }
};

// The host's audio side: events, then blocks rendered on this thread.
struct Player {
    // Gives the host sixteen output channels of 256 frames each, then starts playback with the
    // same block size. The buffers get their final size here, before their addresses are stored,
    // because a later resize could leave the pointers in outputs dangling.
    explicit Player(VstHost& h) : host(h)
    {
        for (int c = 0; c < 16; ++c) {
            buffers[c].assign(kBlock, 0.0f);
            outputs[c] = buffers[c].data();
        }
        host.startPlaying(44100.0f, kBlock);
    }
    // Sends a single raw MIDI message to the plug-in. Its effect is looked for only after render()
    // has run the audio side and an idle tick has let the page catch up, so tests keep the order
    // event, render, idle.
    void event(int status, int key, int velocity)
    {
        VstMidiEvent e;
        // Clearing the whole record also zeroes the fields that are not set below, among them the
        // frame offset, so the message falls at the start of its block.
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiEventType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(key);
        e.midiData[2] = static_cast<char>(velocity);
        VstEvents list{};
        list.numEvents = 1;
        // The list holds pointers to the generic event type, and the MIDI event is passed through
        // that view. Both the event and the list are locals, so they are valid only until this
        // function returns.
        list.events[0] = reinterpret_cast<VstEvent*>(&e);
        host.processEvents(&list);
    }
    // Runs whole blocks with no input buffers on the calling thread. At 44100 Hz one block of 256
    // frames is about 5.8 ms of sound, and the rendered samples are overwritten by the next block.
    void render(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            host.processReplacing(nullptr, outputs, kBlock);
    }
    static constexpr int kBlock = 256;
    // Held by reference, so the session that owns the host must outlive the player. The tests
    // declare the page first, which destroys the player before it.
    VstHost& host;
    std::vector<float> buffers[16];
    float* outputs[16] = {};
};

// Copies the vertices out by value, in the shape's own order, so that a test can compare them
// after the view has changed. For a part that order is left foot, left top, right top, right foot.
std::vector<kit::Point> points(PolyLineView* shape)
{
    std::vector<kit::Point> out;
    for (int i = 0; i < shape->pointCount(); ++i)
        out.emplace_back(shape->pointAt(i)->x, shape->pointAt(i)->y);
    return out;
}

// Where a note's key lies on the page's keyboard.
kit::Rect keyOf(int note)
{
    int width = 0;
    // 328 is the left side of the first octave; the helper adds the key's offset along the whole
    // keyboard and reports the key's width through the pointer.
    const int x = 328 + keyboardKeyPosition(note, &width);
    const int m = note % 12;
    const bool white = !(m == 1 || m == 3 || m == 6 || m == 8 || m == 10);
    // A white key is represented by the strip below the black keys, 14 px high from 547 to 561,
    // and a black key by its full 23 px from 522 to 545. The two kinds therefore never overlap in
    // height.
    const int top = kStackY + (white ? 547 : 522);
    return kit::Rect(x, top, x + width, top + (white ? 14 : 23));
}

TEST(StackAxis, ValuesMapToSixPixelsFrom331HeldTo331And1099)
{
    // Six pixels per value from 331: value 10 gives 331 + 60 = 391. Inputs of -5 and 300 show that
    // the result is held at both ends.
    const int cases[][2] = {{-5, 331}, {0, 331}, {1, 337}, {10, 391}, {64, 715}, {127, 1093}, {128, 1099}, {300, 1099}};
    for (const auto& c : cases)
        EXPECT_EQ(stackAxisToX(c[0]), c[1]) << c[0];
    // The way back rounds down: x 396 is 65 px in, and 65 / 6 is 10. The last pixel before the
    // end, 1098, still belongs to 127, while everything from 1099 on is 128.
    const int back[][2] = {{0, 0}, {331, 0}, {337, 1}, {391, 10}, {396, 10}, {1093, 127}, {1098, 127}, {1200, 128}};
    for (const auto& c : back)
        EXPECT_EQ(stackXToAxis(c[0]), c[1]) << c[0];
}

TEST(ProductStackPage, AFreshMultiHidesEveryShapeAndLabelsEveryPartUnnamed)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        // A bar of -1 is the mark of a part that is not in the stack, and it is what keeps the
        // shape hidden.
        EXPECT_EQ(page.s.master->inputMapper()->getZone(p).bar, -1);
        EXPECT_FALSE(page.stack->shape(p)->isVisible());
        EXPECT_STREQ(page.stack->shape(p)->text(), "Unnamed");
    }
    // The page is in the window's tree: the product shows it under the multi page.
    EXPECT_NE(page.stack->getParentView(), nullptr);
    EXPECT_TRUE(page.stack->legend()->isVisible());
    for (int k = 0; k < StackPane::kOctaves; ++k)
        EXPECT_TRUE(page.stack->octave(k)->isVisible());
    // The octaves stand 72 px apart from x 328, the legend and grid at x 330.
    EXPECT_EQ(page.stack->octave(3)->getViewSize().left, 328 + 3 * 72);
    EXPECT_EQ(page.stack->grid()->getViewSize().left, 330);
    EXPECT_EQ(page.stack->legend()->getViewSize().top, kStackY + 505);
}

TEST(ProductStackPage, ZonesSetInTheMappersStackDrawAtTheVerticesOfTheAxis)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    struct Case {
        int part, bar, left, right, leftRamp, rightRamp;
    };
    // The three parts cover a full axis without ramps, ramps on both sides, and a left ramp only
    // in the last row. For part 3 the corners work out to x 451, 511, 721 and 871, with the top at
    // y 349 and the feet at 380.
    const Case cases[] = {{0, 0, 0, 128, 0, 0}, {3, 2, 20, 90, 10, 25}, {5, 7, 100, 128, 4, 0}};
    for (const Case& c : cases)
        page.setZone(c.part, c.bar, c.left, c.right, c.leftRamp, c.rightRamp);
    page.live->refreshStack();
    page.s.idle(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        PolyLineView* shape = page.stack->shape(c.part);
        ASSERT_TRUE(shape->isVisible());
        // A shape's top is its row's top, and its feet lie 31 px lower, which leaves 8 px to the
        // next row.
        const int top = kStackY + 191 + 39 * c.bar;
        const std::vector<kit::Point> expected = {{double(stackAxisToX(c.left)), double(top + 31)},
                                                  {double(stackAxisToX(c.left + c.leftRamp)), double(top)},
                                                  {double(stackAxisToX(c.right - c.rightRamp)), double(top)},
                                                  {double(stackAxisToX(c.right)), double(top + 31)}};
        const std::vector<kit::Point> got = points(shape);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, expected[i].x) << i;
            EXPECT_EQ(got[i].y, expected[i].y) << i;
        }
    }
    // The whole axis without ramps: a rectangle from 331 to 1099, 31 px high.
    const std::vector<kit::Point> whole = points(page.stack->shape(0));
    EXPECT_EQ(whole[0].x, 331);
    EXPECT_EQ(whole[2].x, 1099);
    EXPECT_EQ(whole[0].y - whole[1].y, 31);
    EXPECT_EQ(whole[1].x, whole[0].x);
    EXPECT_EQ(whole[2].x, whole[3].x);
    for (int p : {1, 2, 4, 6, 7})
        EXPECT_FALSE(page.stack->shape(p)->isVisible()) << p;

    // Taken out of the stack, the shape hides again at the next refresh.
    page.setZone(3, -1, 0, 128, 0, 0);
    page.live->refreshStack();
    EXPECT_FALSE(page.stack->shape(3)->isVisible());
}

TEST(ProductStackPage, ALongLabelStaysInsideTheAreaInsteadOfAtThePlateausMiddle)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    const char* twenty = "Twenty Characters Ab";
    // The pixel positions below hold only for a label of exactly this length, so the length is
    // checked before they are used.
    ASSERT_EQ(std::strlen(twenty), 20u);
    // Ten values from the left end make a plateau from 331 to 391, narrower than the label. Part 2
    // gets twenty values in the middle of the axis, where the label has room.
    page.setZone(1, 4, 0, 10, 0, 0);
    page.setZone(2, 5, 60, 80, 0, 0);
    page.live->setPartName(1, twenty);
    page.live->setPartName(2, twenty);
    const kit::Rect r = page.stack->shape(1)->getViewSize();
    // The plateau's middle is 361; half the label is 60 px, so the centre is 390.
    EXPECT_EQ((r.left + r.right) / 2, 390);
    // The view starts 3 px above the plateau, here at 271 + 156 - 3 = 424, so its rectangle is not
    // the same as the polyline's bounds.
    EXPECT_EQ(r.top, kStackY + 191 + 39 * 4 - 3);
    // A label with room is centred on its plateau: (691 + 811) / 2.
    const kit::Rect q = page.stack->shape(2)->getViewSize();
    EXPECT_EQ((q.left + q.right) / 2, 751);
    // And at the right end it stops 60 px before 1098.
    page.setZone(2, 5, 120, 128, 0, 0);
    page.live->refreshStack();
    const kit::Rect e = page.stack->shape(2)->getViewSize();
    EXPECT_EQ((e.left + e.right) / 2, 1038);
}

TEST(ProductStackPage, NameAndNumberLabelsCarryLatchAndTriggerFromTheEngine)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    page.live->setPartName(2, "Pad");
    page.setChoice(StackPane::kLabelParameter, 2);
    // This write runs no idle ticks of its own; the trigger choice that follows brings them, so
    // the label is read after both changes have had time to arrive.
    page.s.master->setParameterAndNotifyHooks(StackPane::kFirstLatch + 2, 0, 0, 1.0f);
    page.setChoice(StackPane::kFirstTrigger + 2, 2);
    EXPECT_STREQ(page.stack->shape(2)->text(), "Pad - Part 3 (latch, next beat)");
    page.s.master->setParameterAndNotifyHooks(StackPane::kFirstLatch + 2, 0, 0, 0.0f);
    page.setChoice(StackPane::kFirstTrigger + 2, 0);
    EXPECT_STREQ(page.stack->shape(2)->text(), "Pad - Part 3");
    // The menu entry joins number and name in its own fixed form, without latch or trigger and
    // regardless of the label choice, which is still 2 here.
    EXPECT_EQ(page.stack->addPartEntryText(2), "Add part 3 - Pad");

    struct Case {
        int form;
        float latch;
        int trigger;
        const char* text;
    };
    // The form picks the name (0) or the number (1). Triggers 1, 2 and 3 add "next 1/16", "next
    // beat" and "next bar", and 0 adds nothing. The latch is a float with a threshold: 0.005 still
    // counts as off, 0.5 as on.
    const Case cases[] = {{0, 0.0f, 0, "Pad"},
                          {1, 0.0f, 0, "Part 3"},
                          {1, 0.0f, 2, "Part 3 (next beat)"},
                          {0, 1.0f, 3, "Pad (latch, next bar)"},
                          {0, 0.005f, 1, "Pad (next 1/16)"},
                          {0, 0.5f, 0, "Pad (latch)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        page.setChoice(StackPane::kLabelParameter, c.form);
        page.s.master->setParameterAndNotifyHooks(StackPane::kFirstLatch + 2, 0, 0, c.latch);
        page.setChoice(StackPane::kFirstTrigger + 2, c.trigger);
        EXPECT_STREQ(page.stack->shape(2)->text(), c.text);
        // The other parts keep their own plain labels.
        EXPECT_STREQ(page.stack->shape(1)->text(), c.form == 1 ? "Part 2" : "Unnamed");
    }
}

TEST(ProductStackPage, ControllerZeroIsGreyedAndAHostsChoiceZeroBecomesOne)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    // The entries' positions are the controller numbers themselves. Entries 0 and 32, the two MIDI
    // bank select controllers, cannot be picked.
    PopupMenu* menu = page.stack->controllerMenu();
    ASSERT_EQ(menu->countEntries(), 128);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(menu->getEntry(n)->isEnabled(), n != 0 && n != 32) << n;
    EXPECT_EQ(menu->getSelectedIndex(), 1);

    // Moving to 7 first matters: the menu starts on 1, so without this step the 1 expected below
    // could be a choice that was simply never changed.
    page.setChoice(StackPane::kControllerParameter, 7);
    EXPECT_EQ(menu->getSelectedIndex(), 7);
    page.setChoice(StackPane::kControllerParameter, 0);
    // The correction has to reach all three places, the parameter the host reads, the mapper that
    // splits the notes and the menu. If one kept 0, they would disagree.
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(StackPane::kControllerParameter)), 1);
    EXPECT_EQ(page.s.master->inputMapper()->getStackController(), 1);
    EXPECT_EQ(menu->getSelectedIndex(), 1);
}

TEST(ProductStackPage, ClickingTheOnButtonLeavesStackOnAndRecordsNoUndoStep)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    page.setChoice(StackPane::kLiveModeParameter, InputMapper::kModeStack);
    ToggleButton* onOff = page.stack->onOffButton();
    EXPECT_EQ(onOff->getValue(), 1.0f);
    // In Stack mode the shapes take the full colours, elsewhere their halves.
    EXPECT_EQ(page.stack->shape(0)->getFrameColor(), StackPane::lineColour());
    EXPECT_EQ(page.stack->shape(0)->fillColour.alpha, StackPane::kFillAlpha);
    // Taken after the mode has been set, so that only a step recorded by the click itself could
    // change the count.
    const int steps = page.s.master->stepCount();
    const kit::Rect r = onOff->getViewSize();
    page.s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    page.s.idle(2);
    // The click must not leave the button showing off while the mode is still Stack; control and
    // parameter are checked together for that reason.
    EXPECT_EQ(onOff->getValue(), 1.0f);
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(StackPane::kLiveModeParameter)),
              InputMapper::kModeStack);
    EXPECT_EQ(page.s.master->stepCount(), steps);
    EXPECT_FALSE(page.s.master->isSuspended());

    // Another mode switches the button off and halves the colours.
    page.setChoice(StackPane::kLiveModeParameter, InputMapper::kModeOff);
    EXPECT_EQ(onOff->getValue(), 0.0f);
    EXPECT_EQ(page.stack->shape(0)->getFrameColor(), scaleColor(StackPane::lineColour(), 0.5f));
}

TEST(ProductStackPage, LiveModesColourEachShapeByItsBlocksStackInLiveSwitch)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    const kit::Color half = scaleColor(StackPane::lineColour(), 0.5f);
    // Dual Live: parts 0-3 follow the left block (40), parts 4-7 the right one (65).
    page.s.master->setParameterAndNotifyHooks(40, 0, 0, 1.0f);
    page.s.master->setParameterAndNotifyHooks(65, 0, 0, 0.0f);
    page.setChoice(StackPane::kLiveModeParameter, InputMapper::kModeDualLive);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const kit::Color line = page.stack->shape(p)->getFrameColor();
        // A block that is switched on gives its parts a white line, not the line colour of Stack
        // mode. One that is off gives the halved line colour, while the fill's alpha is the same
        // for both.
        EXPECT_EQ(line, p < 4 ? kit::kWhite : half);
        EXPECT_EQ(page.stack->shape(p)->fillColour.alpha, StackPane::kFillAlpha);
    }
    // Live: every part follows the single block (15).
    page.s.master->setParameterAndNotifyHooks(15, 0, 0, 1.0f);
    // Parameter 65 was last written as 0, so parts 4 to 7 turning white shows that the Dual Live
    // switches no longer count in this mode.
    page.setChoice(StackPane::kLiveModeParameter, InputMapper::kModeLive);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(page.stack->shape(p)->getFrameColor(), kit::kWhite) << p;
}

TEST(ProductStackPage, TheSplitAxisChoosesTheLegendAndTheKeyboard)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    // Starting from the velocity axis makes the later return to notes a real change, which has to
    // bring back both the legend and the octaves.
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitVelocity);
    EXPECT_EQ(page.stack->legendState(), StackPane::kLegendVelocity);
    EXPECT_EQ(page.stack->splitSelector()->getIndex(), 1);
    for (int k = 0; k < StackPane::kOctaves; ++k)
        EXPECT_FALSE(page.stack->octave(k)->isVisible()) << k;

    page.setChoice(StackPane::kSingleNoteDisplayParameter, 1);
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitNote);
    EXPECT_EQ(page.stack->legendState(), StackPane::kLegendC4);
    for (int k = 0; k < StackPane::kOctaves; ++k)
        EXPECT_TRUE(page.stack->octave(k)->isVisible()) << k;
    // The dual columns' note naming leaves the legend alone.
    page.setChoice(StackPane::kSingleNoteDisplayParameter, 0);
    // Parameter 47 is set opposite to the single display's choice, so the legend could only show
    // C4 here if it followed the wrong one. Choosing the note split again makes the page pick its
    // legend anew.
    page.setChoice(47, 1);
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitNote);
    EXPECT_EQ(page.stack->legendState(), StackPane::kLegendC3);

    // Choosing a controller in the menu splits by controller.
    const int steps = page.s.master->stepCount();
    PopupMenu* menu = page.stack->controllerMenu();
    // Selecting an index changes only the menu, so the page is then notified by hand, as it would
    // be after a user's pick. That one call must set both the controller number and the split
    // axis.
    menu->selectIndex(11);
    page.live->valueChanged(nullptr, menu);
    page.s.idle(2);
    EXPECT_EQ(page.stack->legendState(), StackPane::kLegendController);
    EXPECT_EQ(page.stack->splitSelector()->getIndex(), 2);
    EXPECT_EQ(page.s.master->inputMapper()->getStackSplit(), InputMapper::kSplitByController);
    EXPECT_EQ(page.s.master->inputMapper()->getStackController(), 11);
    EXPECT_EQ(page.s.master->stepCount(), steps);
}

TEST(ProductStackPage, AControllerValueIsStoredAndRedrawsTheMarkersOnlyForTheStacksController)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    InputMapper* mapper = page.s.master->inputMapper();
    page.setChoice(StackPane::kLiveModeParameter, InputMapper::kModeStack);
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitByController);
    page.setChoice(StackPane::kControllerParameter, 7);
    page.s.idle(2);
    WhiteTextLabel* overlay = page.stack->markerOverlay();
    // The dirty flag serves as the probe for a redraw. It is cleared only after the idle ticks, so
    // that a flag found set later comes from the controller call and not from the setup.
    overlay->setDirty(false);
    page.stack->noteControllerValue(9, 55);
    EXPECT_EQ(mapper->controllerValue(9), 55);
    EXPECT_FALSE(overlay->isDirty());
    page.stack->noteControllerValue(7, 99);
    EXPECT_EQ(mapper->controllerValue(7), 99);
    EXPECT_TRUE(overlay->isDirty());
    // Numbers outside 0-127 are not stored.
    page.stack->noteControllerValue(128, 5);
    page.stack->noteControllerValue(-1, 5);
    // A number of 128 held to the range instead of dropped would have left a 5 in this last slot.
    EXPECT_EQ(mapper->controllerValue(127), 0);
    // In another mode the value is stored without a redraw.
    page.setChoice(StackPane::kLiveModeParameter, InputMapper::kModeLive);
    overlay->setDirty(false);
    page.stack->noteControllerValue(7, 12);
    EXPECT_EQ(mapper->controllerValue(7), 12);
    EXPECT_FALSE(overlay->isDirty());
    // The next idle tick marks that value on the controller scale.
    page.s.idle(1);
    // The scale runs at 6 px per value from x 330, so 12 lands at 330 + 72 = 402. The marker is 6
    // px wide and 39 px high, and it appears in Live mode too.
    EXPECT_EQ(page.stack->activityMarker(0)->getViewSize(),
              kit::Rect(330 + 72, kStackY + 522, 336 + 72, kStackY + 561));
}

TEST(ProductStackPage, LearnedKeysMarkNotesOneTo119Only)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    // The status 144 is a note-on for the first MIDI channel. Notes 0, 120 and 127 lie just
    // outside the marked range or at its far end, so only 5 and 61 should show.
    for (int note : {0, 5, 61, 120, 127})
        ASSERT_NE(page.s.master->addLearn(26, 144, note, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    // The learns were added to the master directly, so the page is told to rebuild its markers
    // before they are read.
    page.live->learnsChanged();
    std::vector<kit::Rect> shown;
    for (int i = 0; i < StackPane::kMarkers; ++i)
        if (page.stack->keyMarker(i)->isVisible())
            shown.push_back(page.stack->keyMarker(i)->getViewSize());
    ASSERT_EQ(shown.size(), 2u);
    // Note 5 (F, a white key): centred on its key, its bottom 3 px above the key's.
    const kit::Rect white = keyOf(5);
    // The marker is an 8 px square centred half a pixel right of the key's middle, hence the
    // doubles and the separate edge checks instead of a comparison with the key's rectangle.
    const double cw = (2.0 * white.left + white.width()) / 2 + 0.5;
    EXPECT_DOUBLE_EQ(shown[0].left, cw - 4);
    EXPECT_DOUBLE_EQ(shown[0].right, cw + 4);
    EXPECT_DOUBLE_EQ(shown[0].bottom, kStackY + 547 + 14 - 3);
    EXPECT_DOUBLE_EQ(shown[0].top, shown[0].bottom - 8);
    // Note 61 (C#, a black key): its bottom 2 px above the key's.
    const kit::Rect black = keyOf(61);
    EXPECT_DOUBLE_EQ(shown[1].left, (2.0 * black.left + black.width()) / 2 + 0.5 - 4);
    EXPECT_DOUBLE_EQ(shown[1].bottom, kStackY + 522 + 23 - 2);

    // Twenty more learned keys: only the first 18 in rising order get markers (5, then
    // 30 to 46).
    for (int note = 30; note < 50; ++note)
        page.s.master->addLearn(27, 144, note, 0, 0, 0, 0, 0, nullptr, 0, 0);
    page.live->learnsChanged();
    int visible = 0;
    for (int i = 0; i < StackPane::kMarkers; ++i)
        visible += page.stack->keyMarker(i)->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 18);
    // Marker 0 is note 5 and marker 1 is note 30, which makes marker 17 note 46. Note 61 had a
    // marker before and loses it to the lower keys.
    EXPECT_DOUBLE_EQ(page.stack->keyMarker(17)->getViewSize().left,
                     (2.0 * keyOf(46).left + keyOf(46).width()) / 2 + 0.5 - 4);
    // Off the keyboard (the velocity split) no key is marked.
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitVelocity);
    for (int i = 0; i < StackPane::kMarkers; ++i)
        EXPECT_FALSE(page.stack->keyMarker(i)->isVisible()) << i;
}

TEST(ProductStackPage, ANoteHeldThroughTheHostShowsItsMarkerAtTheNextTick)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    Player player(page.s.host);
    player.render(2);
    page.s.idle(1);
    EXPECT_EQ(page.visibleActivityMarkers(), 0);

    // No part has been placed in the stack, so the marker expected below depends on the held key
    // alone and not on a zone that contains it.
    player.event(0x90, 61, 100);
    player.render(2);
    page.s.idle(1);
    ASSERT_EQ(page.visibleActivityMarkers(), 1);
    const kit::Rect r = page.stack->activityMarker(0)->getViewSize();
    // An activity marker covers the key's whole rectangle, unlike the small square of a learned
    // key.
    EXPECT_EQ(r, keyOf(61));

    // On the velocity axis the same note shows at its velocity.
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitVelocity);
    // The note is still held and no further block is rendered; the idle ticks inside setChoice are
    // enough to move the marker. Velocity 100 gives x 330 + 600 = 930.
    ASSERT_EQ(page.visibleActivityMarkers(), 1);
    EXPECT_EQ(page.stack->activityMarker(0)->getViewSize(),
              kit::Rect(330 + 600, kStackY + 522, 336 + 600, kStackY + 561));

    // Released, the marker goes at the next tick.
    player.event(0x80, 61, 0);
    player.render(1);
    page.s.idle(1);
    EXPECT_EQ(page.visibleActivityMarkers(), 0);

    // On the controller axis the chosen controller's last value is marked.
    page.setChoice(StackPane::kSplitParameter, InputMapper::kSplitByController);
    page.setChoice(StackPane::kControllerParameter, 7);
    player.event(0xB0, 7, 40);
    player.render(1);
    page.s.idle(1);
    ASSERT_GE(page.visibleActivityMarkers(), 1);
    EXPECT_EQ(page.stack->activityMarker(0)->getViewSize(),
              kit::Rect(330 + 240, kStackY + 522, 336 + 240, kStackY + 561));
}

TEST(ProductStackPage, MoreThanEighteenHeldNotesMarkTheEighteenLowest)
{
    StackPageSession page;
    ASSERT_TRUE(page.open());
    Player player(page.s.host);
    player.render(1);
    // Twenty-two notes, the highest first, over two channels.
    for (int note = 81; note >= 60; --note)
        player.event(note % 2 ? 0x90 : 0x93, note, 90);
    // All twenty-two note-ons are sent before this render, each in its own call, so they must all
    // be kept for the marks to come out right.
    player.render(2);
    page.s.idle(1);
    ASSERT_EQ(page.visibleActivityMarkers(), 18);
    // Notes 60 to 77 are marked in rising order although they arrived last. A choice by order of
    // arrival would have kept 64 to 81 instead, and the mix of even and odd notes shows that both
    // channels are merged.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(page.stack->activityMarker(i)->getViewSize(), keyOf(60 + i)) << i;
    // All notes off on both channels clears them.
    player.event(0xB0, 123, 0);
    // Controller 123 acts on one channel only. The odd notes were sent on the first channel and
    // the even ones on the fourth, so either message alone would leave half of them held.
    player.event(0xB3, 123, 0);
    player.render(1);
    page.s.idle(1);
    EXPECT_EQ(page.visibleActivityMarkers(), 0);
}

} // namespace
