// The text label and the middle truncation: layouts with a fixed advance per
// character, pictures against text drawn by the test with Cairo in the same DejaVu
// face, and widths against python3-cairo's own measurement.
#include "ControlEvents.h"
#include "FontsByName.h"
#include "KitTestSupport.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "ToolkitTestSupport.h"

#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

using kit::Color;
using kit::Point;
using kit::Rect;

namespace {

// A fixed advance per character for the time of one test.
class FixedWidths {
public:
    explicit FixedWidths(double advancePerPoint) : measurer_(advancePerPoint) { kit::setTextMeasurer(&measurer_); }
    ~FixedWidths() { kit::setTextMeasurer(nullptr); }

private:
    kit::FixedAdvanceMeasurer measurer_;
};

// The label drawn alone in a frame of its size plus a margin.
struct LabelFrame {
    explicit LabelFrame(TextLabel* label, double width = 120, double height = 40)
        : frame(Rect(0, 0, width, height), nullptr, nullptr), driver(&frame)
    {
        frame.addView(label);
        frame.drawAll();
    }
    kit::DrawContext& surface() { return *frame.getBackingContext(); }
    kit::Frame frame;
    kit::FrameDriver driver;
};

// Text as the label draws it, with Cairo calls of the test's own: the face, the
// centring by the advance and the baseline from the font extents.
void referenceText(kit::DrawContext& target, const char* text, const Rect& r, const Color& color, const char* face,
                   double size)
{
    cairo_t* cr = target.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_clip(cr);
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    cairo_move_to(cr, r.left + (r.width() - te.x_advance) / 2, r.top + (r.height() + fe.ascent - fe.descent) / 2);
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, 1);
    cairo_show_text(cr, text);
    cairo_restore(cr);
}

TEST(TextLabel, NewLabelDrawsWhiteCentredTextWithoutBackgroundOrFrame)
{
    kittest::KitScope scope;
    auto* label = new TextLabel(10, 5, 100, 20, nullptr, 0, 3, 1);
    label->setText("Level 4");
    EXPECT_EQ(label->getFontColor(), kit::kWhite);
    EXPECT_EQ(label->getHoriAlign(), 1);
    EXPECT_TRUE(label->getBackColor().isNoColor());
    EXPECT_TRUE(label->getFrameColor().isNoColor());
    EXPECT_EQ(label->getFont()->getName(), "ArialMT");
    EXPECT_EQ(label->getFont()->getSize(), 12);
    LabelFrame f(label);

    // The text lifted by half a pixel, in the face the family text maps to.
    kit::DrawContext reference(120, 40);
    referenceText(reference, "Level 4", Rect(10, 4.5, 110, 24.5), kit::kWhite, "DejaVu Sans", 12);
    std::string difference;
    EXPECT_TRUE(tktest::sameImage(f.surface(), reference, &difference)) << difference;
    EXPECT_GT(tktest::inkCount(f.surface()), 20);
    // Nothing on the rectangle's edges: no background, no frame.
    for (int x = 10; x < 110; x += 7) {
        EXPECT_EQ(f.surface().pixelAt(x, 5).alpha, 0) << x;
        EXPECT_EQ(f.surface().pixelAt(x, 24).alpha, 0) << x;
    }
}

TEST(TextLabel, NoFontColourDrawsNothingAtAllNotEvenTheBackground)
{
    kittest::KitScope scope;
    auto* label = new TextLabel(10, 5, 100, 20, nullptr, 0, 3, 1);
    label->setText("hidden");
    label->setBackColor(Color(0, 0, 255));
    label->setFontColor(kit::kNoColor);
    LabelFrame f(label);
    EXPECT_EQ(tktest::inkCount(f.surface()), 0);
}

TEST(TextLabel, RoundedLabelsLeaveBackgroundAndFrameToTheBaseAndDoNotLift)
{
    kittest::KitScope scope;
    auto* rounded = new TextLabel(10, 5, 100, 20, nullptr, 4, 3, 6);
    rounded->setText("Mix");
    rounded->setBackColor(Color(0, 0, 255));
    rounded->setFrameColor(Color(255, 0, 0));
    LabelFrame a(rounded);
    // Rounded: the corner stays empty, the base's one-pixel frame runs along the edge,
    // and the label's own six-pixel frame is not drawn.
    EXPECT_EQ(a.surface().pixelAt(10, 5).alpha, 0);
    EXPECT_EQ(a.surface().pixelAt(60, 5), Color(255, 0, 0));
    EXPECT_EQ(a.surface().pixelAt(60, 8), Color(0, 0, 255));

    // The same text over the same background, square and without a frame, is not
    // lifted either: inside the frame line both pictures agree.
    auto* square = new TextLabel(10, 5, 100, 20, nullptr, 0, 3, 6);
    square->setText("Mix");
    square->setBackColor(Color(0, 0, 255));
    LabelFrame b(square);
    for (int y = 7; y < 23; ++y)
        for (int x = 14; x < 106; ++x)
            ASSERT_EQ(a.surface().pixelAt(x, y), b.surface().pixelAt(x, y)) << x << "," << y;
}

TEST(TextLabel, OwnFrameIsInsetByHalfItsWidthOnlyWithoutBackground)
{
    for (float scale : {1.0f, 2.0f}) {
        kittest::KitScope scope(scale);
        auto* bare = new TextLabel(10, 10, 40, 20, nullptr, 0, 3, 2);
        bare->setFrameColor(Color(255, 0, 0));
        LabelFrame a(bare, 60, 40);
        const int s = int(scale);
        // Inset by guiScale x 2 x 0.5 units: the two-unit line is centred that far
        // inside the rectangle.
        EXPECT_EQ(a.surface().pixelAt((10 + s) * s, 20 * s), Color(255, 0, 0)) << scale;
        EXPECT_EQ(a.surface().pixelAt(30 * s, (10 + s) * s), Color(255, 0, 0)) << scale;
        EXPECT_EQ(a.surface().pixelAt((50 - s) * s - 1, 20 * s), Color(255, 0, 0)) << scale;
        EXPECT_EQ(a.surface().pixelAt((10 + s - 1) * s - 1, 20 * s).alpha, 0) << scale;
        EXPECT_EQ(a.surface().pixelAt(30 * s, 15 * s).alpha, 0) << scale;

        auto* filled = new TextLabel(10, 10, 40, 20, nullptr, 0, 3, 2);
        filled->setFrameColor(Color(255, 0, 0));
        filled->setBackColor(Color(0, 0, 255));
        LabelFrame b(filled, 60, 40);
        // Not inset: the line is centred on the edge, half of it outside and cut off.
        EXPECT_EQ(b.surface().pixelAt(10 * s, 20 * s), Color(255, 0, 0)) << scale;
        EXPECT_EQ(b.surface().pixelAt(10 * s + s, 20 * s), Color(0, 0, 255)) << scale;
        EXPECT_EQ(b.surface().pixelAt(9 * s, 20 * s).alpha, 0) << scale;
    }
}

TEST(TextLabel, TextsLoseTheirLineBreaks)
{
    TextLabel label(0, 0, 50, 16, nullptr, 0, 3, 1);
    label.setText("two\nlines\r\nhere");
    SimpleString out;
    label.getText(out);
    EXPECT_STREQ(out.text(), "two lines  here");
    SimpleString given("a\rb");
    label.setText(given);
    EXPECT_STREQ(label.text(), "a b");
    label.setText(static_cast<const char*>(nullptr));
    EXPECT_STREQ(label.text(), "");
    // Negative sizes run the other way.
    TextLabel backwards(50, 40, -30, -10, nullptr, 0, 3, 1);
    EXPECT_EQ(backwards.getViewSize(), Rect(20, 30, 50, 40));
}

TEST(TextLabel, WheelAndClickReports)
{
    tktest::RecordingListener listener;
    TextLabel label(0, 0, 50, 16, &listener, 0, 3, 1);
    wheelUp = 9;
    EXPECT_TRUE(label.onWheel(Point(1, 1), 0.0f, kit::kAlt));
    EXPECT_EQ(wheelUp, 0);
    EXPECT_EQ(wheelButtons, kit::kAlt);
    EXPECT_TRUE(label.onWheel(Point(1, 1), 2.0f, 0));
    EXPECT_EQ(wheelUp, 1);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].context, 1);
    EXPECT_EQ(listener.calls[1].context, 0);
    EXPECT_EQ(listener.calls[0].control, wheelMarkerControl());

    label.setValue(0.7f);
    Point p(1, 1);
    EXPECT_EQ(label.onMouseDown(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(listener.calls.back().control, &label);
    EXPECT_FLOAT_EQ(listener.calls.back().value, 0.0f);

    TextLabel deaf(0, 0, 50, 16, nullptr, 0, 3, 1);
    deaf.setValue(0.7f);
    EXPECT_EQ(deaf.onMouseDown(p, kit::kRButton), kit::kMouseHandled);
    EXPECT_FLOAT_EQ(deaf.getValue(), 0.0f);
    EXPECT_FALSE(deaf.onWheel(Point(1, 1), 1.0f, 0));
}

TEST(TextLabel, SizeToFitEstimatesWithoutAContextAndFitsExactlyAtTheNextDraw)
{
    kittest::KitScope scope;
    FixedWidths widths(0.6);
    auto* label = new TextLabel(20, 10, 200, 30, nullptr, 0, 3, 1);
    label->setHoriAlign(0);
    label->setText("ABCDEF");
    label->sizeToFit(nullptr, 0);
    EXPECT_EQ(label->getViewSize(), Rect(20, 10, 83, 26));  // 57 + 6 wide, 12 + 4 high
    EXPECT_EQ(label->getMouseableArea(), label->getViewSize());
    EXPECT_TRUE(label->isFitPending());
    LabelFrame f(label, 300, 60);
    EXPECT_FALSE(label->isFitPending());
    // 6 x 0.6 x 12 = 43.2 measured, cut to 43.
    EXPECT_EQ(label->getViewSize(), Rect(20, 10, 69, 26));

    // Right-aligned labels keep their right edge, centred ones their centre, and a
    // maximum width limits the text's part.
    kit::DrawContext context(300, 60);
    TextLabel right(100, 0, 100, 30, nullptr, 0, 3, 1);
    right.setHoriAlign(2);
    right.setText("ABCDEF");
    right.sizeToFit(&context, 20);
    EXPECT_EQ(right.getViewSize(), Rect(174, 0, 200, 16));
    TextLabel centred(100, 0, 100, 30, nullptr, 0, 3, 1);
    centred.setText("ABCDEF");
    centred.sizeToFit(&context, 0);
    EXPECT_EQ(centred.getViewSize(), Rect(125.5, 0, 174.5, 16));
    EXPECT_FALSE(centred.isFitPending());
}

TEST(TruncateText, ShortensTheMiddleMeasuringAfterEachRemoval)
{
    kittest::KitScope scope;
    FixedWidths widths(0.1);  // 1 unit per character at 10 points
    kit::DrawContext context(10, 10);
    context.setFont(getFont(0, 1, 0));  // 10 points
    const char* text = "ABCDEFGHIJKLMNOP";
    const struct {
        int maxWidth;
        const char* expected;  // null: drawn unchanged
    } cases[] = {
        {16, nullptr},           {15, "ABCDEFGHI..MNOP"}, {14, "ABCDEFGH..MNOP"},
        {13, "ABCDEFG..MNOP"},   {10, "ABCD..MNOP"},      {9, "ABC..MNOP"},
        {1, "ABC..MNOP"},        {-5, "ABC..MNOP"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SimpleString> out = truncateText(&context, text, c.maxWidth);
        if (!c.expected) {
            EXPECT_EQ(out, nullptr) << c.maxWidth;
            continue;
        }
        ASSERT_NE(out, nullptr) << c.maxWidth;
        EXPECT_STREQ(out->text(), c.expected) << c.maxWidth;
    }
    // Fewer than ten characters stay whole whatever the width.
    for (int w : {-1, 0, 3, 100})
        EXPECT_EQ(truncateText(&context, "123456789", w), nullptr) << w;
    // Ten characters: one removal at most.
    std::unique_ptr<SimpleString> ten10 = truncateText(&context, "0123456789", 2);
    ASSERT_NE(ten10, nullptr);
    EXPECT_STREQ(ten10->text(), "012..6789");
    // Any length: the first three and the last four stay.
    const std::string longName(5000, 'x');
    const std::string named = "abc" + longName + "wxyz";
    std::unique_ptr<SimpleString> shortLong = truncateText(&context, named.c_str(), 9);
    ASSERT_NE(shortLong, nullptr);
    EXPECT_STREQ(shortLong->text(), "abc..wxyz");
    EXPECT_EQ(truncateText(nullptr, text, 3), nullptr);
}

TEST(TruncateText, CountsAndCutsWholeCharactersOfSeveralBytes)
{
    kittest::KitScope scope;
    FixedWidths widths(0.1);  // 1 unit per byte at 10 points: each of these letters is 2
    kit::DrawContext context(10, 10);
    context.setFont(getFont(0, 1, 0));
    // Eleven characters of two bytes each: whole characters are kept and removed.
    const struct {
        const char* text;
        int maxWidth;
        const char* expected;
    } cases[] = {
        {"ÄÖÜäöüßàéîõ", 1, "ÄÖÜ..àéîõ"},
        {"ÄÖÜäöüßàéîõ", 17, "ÄÖÜ..àéîõ"},
        {"ÄÖÜäöüßàéîõ", 18, "ÄÖÜä..àéîõ"},
        {"Übergang Streicher und Bläser Ensemble mit Pauken äöü", 30, "Übergang Streicher u.. äöü"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SimpleString> out = truncateText(&context, c.text, c.maxWidth);
        ASSERT_NE(out, nullptr) << c.text << " " << c.maxWidth;
        EXPECT_STREQ(out->text(), c.expected) << c.maxWidth;
        EXPECT_EQ(kit::DrawContext::validUtf8(out->text()), out->text());
    }
    // Nine characters of eighteen bytes are fewer than ten: drawn whole.
    EXPECT_EQ(truncateText(&context, "ÄÖÜäöüßàé", 1), nullptr);
}

// The shortening spelled out step by step: dots, then one removal and one measurement
// at a time.
std::string truncatedStepByStep(kit::DrawContext& context, const std::string& text, int maxWidth)
{
    auto width = [&](const std::string& t) { return int(std::trunc(context.getStringWidth(t.c_str()))); };
    const int length = int(text.size());
    if (length < 10 || width(text) <= maxWidth)
        return std::string();
    std::string copy = text;
    copy[std::size_t(length - 6)] = '.';
    copy[std::size_t(length - 5)] = '.';
    for (int position = length - 7; position >= 3; --position) {
        copy.erase(std::size_t(position), 1);
        if (width(copy) <= maxWidth)
            break;
    }
    return copy;
}

TEST(TruncateText, RealWidthsGiveWhatRemovingOneCharacterAtATimeGives)
{
    kittest::KitScope scope;
    kit::DrawContext context(10, 10);
    for (kit::FontDesc* font : {getFont(0, 3, 0), getFont(1, 5, 0), getFont(3, 1, 0)}) {
        context.setFont(font);
        for (const char* text : {"Grand Piano Concert Hall Stereo Long Release", "WWWWWiiiiiWWWWWiiiii..|.MMMM",
                                 "0123456789", "A name with a few more words in it than fit"}) {
            for (int w = -3; w < 400; w += 7) {
                std::unique_ptr<SimpleString> out = truncateText(&context, text, w);
                EXPECT_EQ(out ? std::string(out->text()) : std::string(), truncatedStepByStep(context, text, w))
                    << font->getName() << " " << text << " " << w;
            }
        }
    }
}

TEST(TruncateText, MeasuresInFrameUnitsAtEveryMagnification)
{
    kittest::KitScope scope(2.0f);
    FixedWidths widths(0.1);
    kit::DrawContext context(10, 10, 2.0);
    context.setFont(getFont(0, 1, 0));  // 10 points
    // The context measures 2 pixels per character; divided by guiScale it is 1 unit.
    EXPECT_EQ(truncateText(&context, "ABCDEFGHIJKLMNOP", 16), nullptr);
    std::unique_ptr<SimpleString> out = truncateText(&context, "ABCDEFGHIJKLMNOP", 13);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->text(), "ABCDEFG..MNOP");
}

TEST(TextLabel, ALongTextIsDrawnShortenedToTheLabelsWidth)
{
    kittest::KitScope scope;
    auto* label = new TextLabel(0, 0, 90, 20, nullptr, 0, 3, 1);
    label->setHoriAlign(0);
    const char* name = "Grand Piano Concert Hall Stereo Long Release";
    label->setText(name);
    LabelFrame a(label);
    kit::DrawContext measure(10, 10);
    measure.setFont(label->getFont());
    std::unique_ptr<SimpleString> expected = truncateText(&measure, name, 90);
    ASSERT_NE(expected, nullptr);
    EXPECT_LE(measure.getStringWidth(expected->text()), 90);
    auto* same = new TextLabel(0, 0, 90, 20, nullptr, 0, 3, 1);
    same->setHoriAlign(0);
    same->setText(expected->text());
    LabelFrame b(same);
    std::string difference;
    EXPECT_TRUE(tktest::sameImage(a.surface(), b.surface(), &difference)) << difference;
}

TEST(TextLabel, WidthsMatchPythonCairoForTheSameFaces)
{
    const std::string python = brastel::test::systemPython();
    const char* texts[] = {"Level 4", "Grand Piano Concert", "iiiiWWWW", "Mix .. 0123"};
    std::string script = "import cairo\n"
                         "s = cairo.ImageSurface(cairo.FORMAT_ARGB32, 10, 10)\n"
                         "c = cairo.Context(s)\n"
                         "for face, weight in (('DejaVu Sans', cairo.FONT_WEIGHT_NORMAL), "
                         "('DejaVu Sans', cairo.FONT_WEIGHT_BOLD), ('DejaVu Sans Mono', cairo.FONT_WEIGHT_NORMAL)):\n"
                         "    c.select_font_face(face, cairo.FONT_SLANT_NORMAL, weight)\n"
                         "    c.set_font_size(12)\n"
                         "    for t in (";
    for (const char* t : texts)
        script += std::string("'") + t + "', ";
    script += "):\n        print('%.6f' % c.text_extents(t).x_advance)\n";
    const std::string path = brastel::test::makeTempDir("py") + "/widths.py";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, script));
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(python + " " + path, &out), 0) << out;
    std::istringstream lines(out);
    kit::DrawContext context(10, 10);
    for (kit::FontDesc* font : {getFont(0, 3, 0), getFont(0, 3, 1), getFont(2, 3, 0)}) {
        context.setFont(font);
        for (const char* t : texts) {
            double expected = 0;
            ASSERT_TRUE(lines >> expected) << out;
            EXPECT_NEAR(context.getStringWidth(t), expected, 1e-3) << font->getName() << " " << t;
        }
    }
}

} // namespace
