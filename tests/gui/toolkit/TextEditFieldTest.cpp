// The text edit field in a headless frame: placeholder, opening heights, focus growth and
// contrasting background, typing confirmed by Enter, one commit per opening, the focus
// observer.
#include "DrawContext.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "SimpleString.h"
#include "TextEditField.h"
#include "PaneTestSupport.h"

#include <gtest/gtest.h>

using namespace kit;
using toolkittest::RecordingListener;

namespace {

// Notes what the field looked like at the moment of each call: phase 0 comes when editing starts
// and 1 when it ends. The rectangles are stored as copies, so growth or shrinking after the call
// doesn't change them.
struct Observer : TextEditFocusObserver {
    void editFocusChanged(TextEditField* field, std::int32_t, std::int32_t phase, std::int32_t) override
    {
        phases.push_back(phase);
        sizes.push_back(field->getViewSize());
    }
    std::vector<std::int32_t> phases;
    std::vector<Rect> sizes;
};

class TextEditFieldTest : public ::testing::Test {
protected:
    TextEditFieldTest() : frame(new Frame(Rect(0, 0, 400, 300), nullptr, nullptr)), driver(frame) {}
    ~TextEditFieldTest() override
    {
        frame->forget();
    }
    // A field added to the frame (the frame holds the only reference).
    TextEditField* addField(const char* placeholder = nullptr, double fontSize = 0)
    {
        // The 10 by 10 rectangle is a stand-by size that opening the field replaces.
        auto* field = new TextEditField(Rect(0, 0, 10, 10), &owner, 33, "", nullptr, 0, 1, placeholder);
        // A size of 0 leaves the field its default font, ArialMT at 14.
        if (fontSize > 0) {
            auto* font = new FontDesc("ArialMT", fontSize);
            field->setFont(font);
            font->forget();
        }
        frame->addView(field);
        return field;
    }

    kittest::KitScope scope;
    RecordingListener owner;
    Frame* frame;
    FrameDriver driver;
};

} // namespace

TEST_F(TextEditFieldTest, ConstructionDefaults)
{
    TextEditField* field = addField();
    EXPECT_TRUE(field->isCommitted());
    EXPECT_FALSE(field->isEnlarged());
    // No row belongs to the field until an opening passes one in.
    EXPECT_EQ(field->getEditRow(), -1);
    EXPECT_EQ(field->getFontColor(), kBlack);
    EXPECT_EQ(field->getBackColor(), kNoColor);
    EXPECT_EQ(field->getFrameColor(), kNoColor);
    EXPECT_TRUE(field->getTransparency());
    EXPECT_EQ(field->getHoriAlign(), 1);
    EXPECT_EQ(field->getFont()->getName(), "ArialMT");
    EXPECT_EQ(field->getFont()->getSize(), 14);
    // The field listens to itself and passes a confirmed text on to the owner given at
    // construction. That step in between lets it hold back repeated reports.
    EXPECT_EQ(field->getListener(), static_cast<ControlListener*>(field));
    // The text passed in is empty, so the placeholder is shown in its place.
    TextEditField* withPlaceholder = addField("Name");
    EXPECT_EQ(withPlaceholder->getText(), "Name");

    field->setEditColors();
    EXPECT_EQ(field->getBackColor(), Color(214, 214, 221, 255));
    EXPECT_EQ(field->getFrameColor(), kWhite);
    EXPECT_TRUE(field->getStyle() & k3DIn);
}

TEST_F(TextEditFieldTest, OpeningHeightsAndFocusGrowth)
{
    struct Case {
        double fontSize;
        int lines;
        double height;
    };
    // The heights agree with lines times the larger of 18 and the font size, plus 4: 2 x 20 + 4 =
    // 44 at 20 points, but 3 x 18 + 4 = 58 at 9 points, where the minimum of 18 counts.
    const std::vector<Case> cases = {{12, 2, 40}, {20, 2, 44}, {14, 1, 22}, {9, 3, 58}};
    for (const Case& c : cases) {
        TextEditField* field = addField(nullptr, c.fontSize);
        field->openAt(20, 30, 150, 4, "Bass", c.lines, false);
        EXPECT_EQ(field->getViewSize(), Rect(20, 30, 170, 30 + c.height)) << c.fontSize;
        EXPECT_EQ(field->getMouseableArea(), field->getViewSize());
        EXPECT_EQ(field->getLineCount(), c.lines);
        EXPECT_EQ(field->getEditRow(), 4);
        EXPECT_FALSE(field->isCommitted());
        EXPECT_EQ(field->getText(), "Bass");
        EXPECT_EQ(frame->getFocusView(), nullptr);

        // Opened again without a commit in between, this time with focus. The field then grows by
        // 3 at the top and 3 at the bottom, so 30 becomes 27, while left and right stay.
        field->openAt(20, 30, 150, 5, "Bass", c.lines, true);
        EXPECT_EQ(frame->getFocusView(), field);
        EXPECT_TRUE(field->isEnlarged());
        EXPECT_EQ(field->getViewSize(), Rect(20, 27, 170, 33 + c.height));
        // Committing gives the focus back, and losing it undoes the growth exactly; otherwise each
        // opening would leave the field a little taller.
        field->commit();
        EXPECT_EQ(frame->getFocusView(), nullptr);
        EXPECT_FALSE(field->isEnlarged());
        EXPECT_EQ(field->getViewSize(), Rect(20, 30, 170, 30 + c.height));
    }
}

TEST_F(TextEditFieldTest, OpenOverTakesTheViewsPlace)
{
    View* label = new View(Rect(12.7, 40.2, 92.9, 55));
    frame->addView(label);
    TextEditField* field = addField(nullptr, 12);
    // Width 0 means the width of the view. Fractions are cut off, so 12.7 and 92.9 give 12 and 92.
    // The height comes from the line count, 40 + 22 = 62, and not from the view's bottom at 55.
    field->openOver(label, 2, "Lead", 1, 0, false);
    EXPECT_EQ(field->getViewSize(), Rect(12, 40, 92, 62));
    // A given width replaces the view's: 12 + 200 = 212. Two lines make it 40 high, down to 80.
    field->openOver(label, 2, "Lead", 2, 200, false);
    EXPECT_EQ(field->getViewSize(), Rect(12, 40, 212, 80));
}

TEST_F(TextEditFieldTest, OutsideAFrameOpeningDoesNothing)
{
    TextEditField loose(Rect(1, 2, 3, 4), &owner, 1, "x", nullptr, 0, 1, nullptr);
    // Without a frame there is nothing to take focus in, so the call leaves before it touches
    // size, text or the committed state; takeFocus below has no effect for the same reason.
    loose.openAt(20, 30, 100, 1, "y", 1, true);
    EXPECT_EQ(loose.getViewSize(), Rect(1, 2, 3, 4));
    EXPECT_EQ(loose.getText(), "x");
    EXPECT_TRUE(loose.isCommitted());
    loose.takeFocus();
    EXPECT_FALSE(loose.isEnlarged());
}

TEST_F(TextEditFieldTest, PlaceholderIsClearedByTheFirstClick)
{
    TextEditField* field = addField(TextEditField::kNewText, 12);
    // Opening with an empty text keeps the placeholder visible until the click starts the editing.
    field->openAt(10, 10, 120, 0, "", 1, false);
    EXPECT_EQ(field->getText(), "<new text>");
    driver.click(20, 15);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->getEditText(), "");
    driver.typeText("Pad");
    driver.key(0, kKeyReturn);
    EXPECT_EQ(field->getText(), "Pad");
    // A text that only starts like the placeholder is left alone.
    field->openAt(10, 10, 120, 0, "<new text>s", 1, false);
    driver.click(20, 15);
    EXPECT_EQ(field->getEditText(), "<new text>s");
    driver.key(0, kKeyEscape);

    // The whole text is compared, however long the placeholder.
    const std::string longHolder(600, 'p');
    TextEditField* longField = addField(longHolder.c_str(), 12);
    // As long as the placeholder, 600 characters, and equal to it for the first 512. A comparison
    // that stopped there would take it for the placeholder and empty the field.
    longField->openAt(10, 100, 120, 0, (std::string(512, 'p') + std::string(88, 'q')).c_str(), 1, false);
    driver.click(20, 105);
    EXPECT_EQ(longField->getEditText().size(), 600u);
    driver.key(0, kKeyEscape);
    // The full placeholder passed in as the text counts as the placeholder too, and is cleared by
    // the click.
    longField->openAt(10, 100, 120, 0, longHolder.c_str(), 1, false);
    driver.click(20, 105);
    EXPECT_EQ(longField->getEditText(), "");
}

TEST_F(TextEditFieldTest, ContrastingBackgroundWhileEditing)
{
    struct Case {
        Color font;
        Color editing;
    };
    const Color before(30, 60, 90, 255);
    // Black is chosen for opaque white text alone. White at alpha 128 is a different colour and
    // gets the white background, as black and red do.
    const std::vector<Case> cases = {
        {kWhite, kBlack}, {kBlack, kWhite}, {Color(255, 255, 255, 128), kWhite}, {Color(200, 0, 0), kWhite}};
    for (const Case& c : cases) {
        TextEditField* field = addField(nullptr, 12);
        field->setFontColor(c.font);
        field->setBackColor(before);
        field->openAt(10, 10, 120, 0, "Text", 1, true);
        EXPECT_EQ(field->getBackColor(), c.editing);
        // Transparency has to be off while editing, or the background colour would be set but not
        // painted.
        EXPECT_FALSE(field->getTransparency());
        // Drawn: a pixel inside the field away from the text shows the editing background.
        driver.idle();
        EXPECT_EQ(driver.pixelAt(12, 10), c.editing);
        // Leaving the edit with Escape puts back the colour and the transparency from before, not
        // some default.
        driver.key(0, kKeyEscape);
        EXPECT_EQ(field->getBackColor(), before);
        EXPECT_TRUE(field->getTransparency());
        // The next case opens its field at the same place, so this one is removed to leave that
        // pixel to the new field alone.
        frame->removeView(field, true);
    }
}

TEST_F(TextEditFieldTest, OneCommitPerOpening)
{
    TextEditField* field = addField(nullptr, 12);
    field->openAt(10, 10, 120, 7, "Str", 1, true);
    // Typing goes on after the text the field was opened with, so "Str" becomes "Strings".
    driver.typeText("ings");
    driver.key(0, kKeyReturn);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].what, "valueChanged");
    EXPECT_EQ(owner.calls[0].control, field);
    SimpleString text;
    field->getText(text);
    EXPECT_STREQ(text.text(), "Strings");
    // The row outlives the commit, so the owner can still ask which row the text belongs to.
    EXPECT_EQ(field->getEditRow(), 7);
    // The field reports again: the owner is not told twice.
    field->valueChanged(nullptr, field);
    field->valueChanged(nullptr, field);
    EXPECT_EQ(owner.calls.size(), 1u);
    // A new opening commits once more.
    field->openAt(10, 10, 120, 8, "Pads", 1, false);
    field->commit();
    field->commit();
    EXPECT_EQ(owner.calls.size(), 2u);
    // Leaving without confirming reports nothing.
    field->openAt(10, 10, 120, 9, "Keys", 1, true);
    // Taking the focus away ends the edit without a commit, so the count stays at 2.
    frame->setFocusView(nullptr);
    EXPECT_EQ(owner.calls.size(), 2u);
    EXPECT_EQ(field->getText(), "Keys");
}

TEST_F(TextEditFieldTest, FocusObserverHearsStartAndEnd)
{
    Observer observer;
    TextEditField* field = addField(nullptr, 12);
    field->setFocusObserver(&observer);
    EXPECT_EQ(field->getFocusObserver(), &observer);
    field->openAt(10, 50, 120, 0, "Lead", 1, true);
    driver.key(0, kKeyReturn);
    // Has to hold before the sizes are read by index below.
    ASSERT_EQ(observer.phases, (std::vector<std::int32_t>{0, 1}));
    // Told before the growth at the start, after the shrink at the end.
    EXPECT_EQ(observer.sizes[0], Rect(10, 50, 130, 72));
    EXPECT_EQ(observer.sizes[1], Rect(10, 50, 130, 72));
}
