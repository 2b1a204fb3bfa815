// The text list's word wrapping (breaks, cuts of wide words, blanks ending lines,
// ellipsis and vertical centring) and its line drawing (the all-mode entry and ticks,
// the outlined current line, striped tags), measured with a fixed advance of six
// units a character so that every layout is known in advance.
#include "KitTestSupport.h"
#include "TextList.h"
#include "TextListTestSupport.h"
#include "ToolkitTestSupport.h"

#include "Bitmap.h"
#include "DrawContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textlistdrawing {

using kit::Rect;

constexpr int kLineHeight = 14;

kit::FontDesc* listFont()
{
    static kit::FontDesc* font = new kit::FontDesc("ArialMT", 12);
    return font;
}

// Six units a character at 12 points, at magnification 1.
class FixedWidths {
public:
    FixedWidths() { kit::setTextMeasurer(&measurer_); }
    ~FixedWidths() { kit::setTextMeasurer(nullptr); }

private:
    kit::FixedAdvanceMeasurer measurer_{0.5};
    kittest::KitScope scope_;
};

// A list at (10, 20) `width` wide and `rows` rows high, indent 4: its wrapping limit
// is width - 10.
TextList* makeList(double width, int rows, int indent = 4)
{
    return new TextList(10, 20, nullptr, 7, nullptr, width, rows * kLineHeight, 0, 0, 0, false, 0, listFont(),
                        kLineHeight, false, indent);
}

using tktest::linesOf;

using Lines = std::vector<std::string>;

TEST(TextListWrapping, BreaksCutsAndBlanksAtTheirPositions)
{
    FixedWidths widths;
    kit::DrawContext context(200, 200);
    // A 70-unit list wraps at 60 units: the tenth character of a piece reaches it.
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        // A carriage return and line feed in either order is one break; two alike are two.
        {"ab\r\ncd", {"ab\r", "cd"}},
        {"ab\n\rcd", {"ab\n", "cd"}},
        {"ab\n\ncd", {"ab\n", "\n", "cd"}},
        {"ab\r\rcd", {"ab\r", "\r", "cd"}},
        {"ab\ncd\r", {"ab\n", "cd\r"}},
        // One word wider than the list: cut after the character that reaches the width.
        {"abcdefghijklmnop", {"abcdefghij", "klmnop"}},
        // A blank before the reaching character ends the line there.
        {"hello worldwide", {"hello ", "worldwide"}},
        // ... from the line's third position on, not at its second.
        {"ab cdefghijklm", {"ab ", "cdefghijkl", "m"}},
        {"a bcdefghijklm", {"a bcdefghi", "jklm"}},
        // A blank that is the reaching character itself ends the line.
        {"abcdefghi jk", {"abcdefghi ", "jk"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextList* list = makeList(70, 10);
        list->setText(c.text, &context, true);
        EXPECT_EQ(linesOf(*list), c.lines);
        EXPECT_FALSE(list->isWrapPending());
        list->forget();
    }
}

TEST(TextListWrapping, WithoutAContextTheWidthIsEstimatedFromTheFontSizeAndWrappedAgainLater)
{
    FixedWidths widths;
    // 12 x 8 / 10 a character in integers: 9 characters make 86, 10 make 96.
    TextList* list = makeList(101, 10);
    list->addLine("old");
    list->setText("abcdefghijklmnopqrstuvwxyz", nullptr, true);
    EXPECT_EQ(linesOf(*list), (Lines{"abcdefghij", "klmnopqrst", "uvwxyz"}));
    EXPECT_TRUE(list->isWrapPending());
    EXPECT_EQ(list->textWidth(0, 9, "abcdefghij", nullptr), 96);
    EXPECT_EQ(list->textWidth(3, 2, "abcdefghij", nullptr), 0);
    // Without clearing first the text's lines follow the ones there.
    list->setText("xyz", nullptr, false);
    EXPECT_EQ(list->lineCount(), 4);
    list->forget();
}

TEST(TextListWrapping, AccentsAreMeasuredAsTheCharactersTheyAre)
{
    FixedWidths widths;
    kit::DrawContext context(200, 200);
    TextList* list = makeList(70, 10);
    // ISO-8859-1 bytes, measured as UTF-8: an accent is one character of the line but
    // two bytes of the measured text, so the fixed advance counts it twice.
    list->setText("\xe9t\xe9 caf\xe9s", &context, true);
    EXPECT_EQ(list->textWidth(0, 1, "\xe9t", &context), 18);
    EXPECT_EQ(linesOf(*list), (Lines{"\xe9t\xe9 ", "caf\xe9s"}));
    list->forget();
}

TEST(TextListWrapping, APieceWiderThanFiveHundredBytesKeepsItsWholeLength)
{
    FixedWidths widths;
    // Estimated widths on a very wide list: 3000 characters fit one line.
    TextList* list = makeList(100000, 4);
    const std::string word(3000, 'w');
    list->setText((word + "\nend").c_str(), nullptr, true);
    const Lines lines = linesOf(*list);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], word + "\n");
    EXPECT_EQ(lines[1], "end");
    list->forget();
}

TEST(TextListWrapping, EllipsisMarksTheLastVisibleLineOfALongText)
{
    FixedWidths widths;
    kit::DrawContext context(400, 200);
    const struct {
        double width;
        std::string word;  // each line of the wrapped text is this word and a blank
        std::string marked;
    } cases[] = {
        // Ten characters: the line is short, "..." is appended.
        {70, "abcdefghi", "abcdefghi ..."},
        // Twenty-two characters: the last three are replaced.
        {150, "abcdefghijklmnopqrstu", "abcdefghijklmnopqrs..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += c.word + " ";
        TextList* list = makeList(c.width, 6);
        list->setEllipsis(true);
        list->setText(text.c_str(), &context, true);
        const Lines lines = linesOf(*list);
        ASSERT_EQ(lines.size(), 10u);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(lines[std::size_t(i)], i == 5 ? c.marked : c.word + " ") << i;
        // Without a context (an estimate) nothing is marked.
        list->setText(text.c_str(), nullptr, true);
        EXPECT_EQ(linesOf(*list)[5].find("..."), std::string::npos);
        list->forget();
    }

    // One hidden line that starts with a line break leaves the last visible line be;
    // with the list off, nothing is marked.
    TextList* list = makeList(70, 2);
    list->setEllipsis(true);
    list->setText("one\ntwo\r\n\n", &context, true);
    EXPECT_EQ(linesOf(*list), (Lines{"one\n", "two\r", "\n"}));
    list->setText("one\ntwo\nthree", &context, true);
    EXPECT_EQ(linesOf(*list), (Lines{"one\n", "two\n...", "three"}));
    list->setEllipsis(false);
    list->setText("one\ntwo\nthree\nfour", &context, true);
    EXPECT_EQ(linesOf(*list)[1], "two\n");
    list->forget();
}

TEST(TextListWrapping, CentringPutsHalfTheFreeRowsOfEmptyLinesFirst)
{
    FixedWidths widths;
    kit::DrawContext context(200, 200);
    const struct {
        int rows;
        const char* text;
        Lines lines;
    } cases[] = {
        {7, "first\nsecond", {"", "", "", "first\n", "second"}},
        {6, "first\nsecond", {"", "", "first\n", "second"}},
        {2, "first\nsecond", {"first\n", "second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        TextList* list = makeList(70, c.rows);
        list->setCentreVertically(true);
        list->setText(c.text, &context, true);
        EXPECT_EQ(linesOf(*list), c.lines);
        list->forget();
    }
}

// ---- drawing ----

bool near(const kit::Color& a, const kit::Color& b)
{
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2 &&
           a.alpha == b.alpha;
}

// True when a pixel of the rectangle is (nearly) white and not transparent: text in white.
bool hasWhiteInk(const kit::DrawContext& c, const Rect& r)
{
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            const kit::Color p = c.pixelAt(x, y);
            if (p.alpha > 100 && p.red > 240 && p.green > 240 && p.blue > 240)
                return true;
        }
    return false;
}

TEST(TextListDrawing, AllModeDrawsTheAllEntryWithoutATickAndFurtherRight)
{
    kittest::KitScope scope;
    // The all-mode pictures, in the bundle before the cache first asks for them.
    const kit::Color tickGreen(0, 200, 0, 255);
    ASSERT_TRUE(tktest::makePicture("-size 12x12 xc:'rgb(0,200,0)'", tktest::cacheResources() + "/bmp06094.png"));
    ASSERT_TRUE(tktest::makePicture("-size 20x16 xc:'rgb(0,0,200)'", tktest::cacheResources() + "/bmp06095.png"));
    for (int indent : {4, -10}) {
        SCOPED_TRACE(indent);
        TextList* list = makeList(200, 5, indent);
        for (const char* line : {"All", "Bass", "Drums"})
            list->addLine(line);
        list->setAllMode(true);
        ASSERT_NE(list->getCheckBitmap(), nullptr);
        EXPECT_EQ(list->getCheckBitmap()->getResourceId(), 6094);
        ASSERT_NE(list->getSelectionBitmap(), nullptr);
        EXPECT_EQ(list->getSelectionBitmap()->getResourceId(), 6095);
        EXPECT_EQ(list->getTextColor(), kit::Color(225, 225, 225, 255));
        EXPECT_EQ(list->getSelectionColor(), listSelectionColorAlt);
        kit::DrawContext context(260, 200);
        list->draw(&context);
        const auto& drawn = list->drawnLines();
        ASSERT_EQ(drawn.size(), 3u);
        // Text of ticked lines starts after the tick for a negative indent.
        const double plain = indent >= 0 ? 10 + indent : 10 + 10 + 12;
        EXPECT_FALSE(drawn[0].ticked);
        EXPECT_DOUBLE_EQ(drawn[0].textX, (indent >= 0 ? 10 + indent : 10 + 10) + 3 - indent);
        for (int i = 1; i < 3; ++i) {
            EXPECT_TRUE(drawn[std::size_t(i)].ticked);
            EXPECT_DOUBLE_EQ(drawn[std::size_t(i)].textX, plain);
        }
        // The tick's pixels (left of where text starts): at the list's left + 2, centred
        // in the row, 4 lower.
        for (int row = 0; row < 3; ++row) {
            const int tickTop = 20 + row * kLineHeight + 1 + 4;
            EXPECT_EQ(near(context.pixelAt(10 + 2 + 1, tickTop + 6), tickGreen), row != 0) << row;
        }
        // Off: the plain colours again, no selection picture; the tick picture stays.
        list->setAllMode(false);
        EXPECT_EQ(list->getSelectionBitmap(), nullptr);
        EXPECT_NE(list->getCheckBitmap(), nullptr);
        EXPECT_EQ(list->getSelectionColor(), listSelectionColor);
        list->forget();
    }
}

TEST(TextListDrawing, SelectionStyleOneOutlinesTheCurrentLineAndWritesItWhite)
{
    kittest::KitScope scope;
    const kit::Color selection(200, 40, 40, 255);
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        TextList* list = makeList(200, 5);
        for (const char* line : {"zero", "one", "two"})
            list->addLine(line);
        list->setSelectionColor(selection);
        list->setTextColor(kit::Color(0, 0, 0, 255));
        list->setSelectionStyle(style);
        list->select(1, true);
        kit::DrawContext context(260, 200);
        context.setAntialias(false);
        list->draw(&context);
        // Row 1: top 34, highlight from y 37 to 52, x 10 to 207.
        const kit::Color inside = context.pixelAt(150, 44);
        const kit::Color edge = context.pixelAt(150, 37);
        if (style == 0) {
            EXPECT_TRUE(near(inside, selection));
        } else {
            EXPECT_EQ(inside.alpha, 0);  // not filled
            EXPECT_TRUE(near(edge, selection));
        }
        // The current line's text is white; the others' is not.
        EXPECT_TRUE(hasWhiteInk(context, Rect(14, 36, 60, 52)));
        EXPECT_FALSE(hasWhiteInk(context, Rect(14, 50 + 2, 60, 66)));
        list->forget();
    }
}

// Three colours for every tagged line; it also reads the list back, as a provider of
// a page may, which must not find the list's lines locked.
class ThreeColours : public TagColorProvider {
public:
    void colours(const char* lineText, std::vector<kit::Color>& out) override
    {
        SimpleString text("", SimpleString::zeroed);
        if (list)
            list->getLineText(0, text);
        asked.emplace_back(lineText);
        out = {kit::Color(255, 0, 0, 255), kit::Color(0, 255, 0, 255), kit::Color(0, 0, 255, 255)};
    }
    TextList* list = nullptr;
    std::vector<std::string> asked;
};

TEST(TextListDrawing, ALineWithThreeTagColoursShowsThreeEqualStripes)
{
    kittest::KitScope scope;
    TextList* list = makeList(200, 5);
    for (const char* line : {"ab", "tagged", "cd"})
        list->addLine(line);
    ThreeColours provider;
    provider.list = list;
    StringList tags;
    tags.addCString("tagged");
    list->setTagList(&tags, &provider);
    kit::DrawContext context(260, 200);
    context.setAntialias(false);
    list->draw(&context);
    EXPECT_EQ(provider.asked, std::vector<std::string>{"tagged"});
    // Row 1, highlight y 37 .. 52; width 210 - 3 - 10 = 197 split at 10 + 65 and 10 + 131.
    const int y = 50;
    const kit::Color red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    EXPECT_EQ(context.pixelAt(60, y), red);
    EXPECT_EQ(context.pixelAt(74, y), red);
    EXPECT_EQ(context.pixelAt(75, y), green);
    EXPECT_EQ(context.pixelAt(140, y), green);
    EXPECT_EQ(context.pixelAt(141, y), blue);
    EXPECT_EQ(context.pixelAt(206, y), blue);
    EXPECT_EQ(context.pixelAt(207, y).alpha, 0);
    // Untagged rows have no stripes.
    EXPECT_EQ(context.pixelAt(140, 30).alpha, 0);

    // One colour: the whole highlight in it.
    StringList none;
    list->setTagList(&tags, nullptr);
    kit::DrawContext single(260, 200);
    single.setAntialias(false);
    list->draw(&single);
    EXPECT_EQ(single.pixelAt(60, y), kit::Color(127, 127, 127, 255));
    EXPECT_EQ(single.pixelAt(200, y), kit::Color(127, 127, 127, 255));
    list->forget();
}

TEST(TextListDrawing, RatingsTheSecondColumnAndTagIconsSitWhereTheLinesPutThem)
{
    kittest::KitScope scope;
    const std::vector<kit::Color> shades = {kit::Color(10, 0, 0, 255), kit::Color(20, 0, 0, 255),
                                            kit::Color(30, 0, 0, 255), kit::Color(40, 0, 0, 255),
                                            kit::Color(50, 0, 0, 255)};
    // Five 20 x 10 rating pictures stacked.
    kit::Bitmap* ratings = tktest::makeStrip(20, 50, shades, false);
    TextList* list = makeList(200, 5);
    for (const char* line : {"a", "b", "c"})
        list->addLine(line);
    list->setRatingBitmap(ratings, 5);
    list->setLineValue(1, 2);
    list->setLineValue(2, 7);  // beyond the steps: no picture
    kit::DrawContext context(260, 200);
    context.setAntialias(false);
    list->draw(&context);
    // One line a row: the picture ends 10 before the right edge, centred 2 lower.
    EXPECT_EQ(context.pixelAt(190, 20 + 4 + 5), shades[0]);
    EXPECT_EQ(context.pixelAt(190, 34 + 4 + 5), shades[2]);
    EXPECT_EQ(context.pixelAt(190, 48 + 4 + 5).alpha, 0);
    // The last line drawn has no picture: the ratings start 10 before the right edge;
    // with one they start at its left edge.
    EXPECT_EQ(list->getRatingX(), 210 - 10);
    list->setLineValue(2, 4);
    list->draw(&context);
    EXPECT_EQ(context.pixelAt(190, 48 + 4 + 5), shades[4]);
    EXPECT_EQ(list->getRatingX(), 210 - 10 - 20);

    // Two lines a row: the picture sits at the left, 5 out, its bottom a unit below the row's.
    list->setTwoLineMode(true, 28);
    kit::DrawContext twoLines(260, 200);
    twoLines.setAntialias(false);
    list->draw(&twoLines);
    EXPECT_EQ(twoLines.pixelAt(15, 20 + 28 + 1 - 5), shades[0]);
    EXPECT_EQ(twoLines.pixelAt(15, 20 + 56 + 1 - 5), shades[2]);
    EXPECT_EQ(list->getRatingX(), 5);
    list->setTwoLineMode(false, 0);
    list->setRatingBitmap(nullptr, 0);

    // The second column: a line with a key shows its value and moves its text to 47.
    StringList keys, values;
    keys.addCString("b");
    values.addCString("v1");
    list->setSecondColumn(&keys, &values, nullptr, "none");
    list->draw(&context);
    ASSERT_EQ(list->drawnLines().size(), 3u);
    EXPECT_DOUBLE_EQ(list->drawnLines()[0].textX, 14);
    EXPECT_DOUBLE_EQ(list->drawnLines()[1].textX, 10 + 47);
    // ... or its icon, at indent - 3 and 6 below the row's top, the text 9 after it.
    kit::Bitmap* icon = tktest::makeStrip(8, 6, {kit::Color(0, 200, 0, 255)}, true);
    list->setSecondColumn(&keys, &values, icon, "none");
    kit::DrawContext withIcon(260, 200);
    withIcon.setAntialias(false);
    list->draw(&withIcon);
    EXPECT_DOUBLE_EQ(list->drawnLines()[1].textX, 10 + 8 + 9);
    EXPECT_EQ(withIcon.pixelAt(10 + 4 - 3 + 1, 34 + 6 + 1), kit::Color(0, 200, 0, 255));
    EXPECT_EQ(withIcon.pixelAt(10 + 4 - 3 + 1, 20 + 6 + 1).alpha, 0);  // a line without a key
    list->setSecondColumn(nullptr, nullptr, nullptr, "");

    // A tag icon of a tagged line: its right edge 5 past the list's less 10, centred 4 lower.
    kit::Bitmap* tagIcon = tktest::makeStrip(6, 6, {kit::Color(0, 0, 200, 255)}, true);
    StringList tags;
    tags.addCString("c");
    list->setTagList(&tags, nullptr);
    list->setTagIcon(tagIcon);
    kit::DrawContext tagged(260, 200);
    tagged.setAntialias(false);
    list->draw(&tagged);
    EXPECT_EQ(tagged.pixelAt(210 + 5 - 10 - 3, 48 + 4 + 4 + 3), kit::Color(0, 0, 200, 255));
    EXPECT_EQ(tagged.pixelAt(210 + 5 - 10 - 3, 34 + 4 + 4 + 3).alpha, 0);
    list->forget();
    ratings->forget();
    icon->forget();
    tagIcon->forget();
}

TEST(TextListDrawing, ALineHeightOfZeroDrawsNothing)
{
    kittest::KitScope scope;
    TextList* list = new TextList(10, 20, nullptr, 7, nullptr, 200, 100, 0, 0, 0, false, 0, listFont(), 0, false, 4);
    for (int i = 0; i < 5; ++i)
        list->addLine("line");
    kit::DrawContext context(260, 200);
    list->draw(&context);
    EXPECT_EQ(list->linesDrawnLastTime(), 0);
    EXPECT_EQ(tktest::inkCount(context), 0);
    list->forget();
}

// A list without lines draws its note word-wrapped from its top, in grey, each line
// within the list's width less 6 units a side; a word wider than that stands alone; a
// list with lines, or without a note, draws no note.
TEST(TextListDrawing, AListWithoutLinesDrawsItsNoteWrappedToItsWidthInGrey)
{
    FixedWidths widths;
    TextList* list = makeList(100, 5);
    kit::DrawContext context(260, 200);
    context.setAntialias(false);
    // 88 units of room: fourteen characters a line at six units each.
    const struct {
        const char* note;
        Lines lines;
    } cases[] = {
        {"No items here. Save one to add it.", {"No items here.", "Save one to", "add it."}},
        {"Short", {"Short"}},
        {"averyveryverylongword and more", {"averyveryverylongword", "and more"}},
        {"  spaced   out  ", {"spaced out"}},
    };
    for (const auto& c : cases) {
        list->setEmptyNote(c.note);
        list->draw(&context);
        EXPECT_EQ(list->drawnNoteLines(), c.lines) << c.note;
    }
    // Grey ink at the first line's place, below the list's top.
    list->setEmptyNote("No items here");
    kit::DrawContext fresh(260, 200);
    fresh.setAntialias(false);
    list->draw(&fresh);
    int grey = 0;
    for (int y = 20; y < 20 + 4 + kLineHeight + 2; ++y)
        for (int x = 10; x < 110; ++x) {
            const kit::Color c = fresh.pixelAt(x, y);
            grey += c.alpha > 0 && c.red == 127 && c.green == 127 && c.blue == 127;
        }
    EXPECT_GT(grey, 0);

    list->addLine("a line");
    list->draw(&context);
    EXPECT_TRUE(list->drawnNoteLines().empty());
    list->clear();
    list->setEmptyNote("");
    list->draw(&context);
    EXPECT_TRUE(list->drawnNoteLines().empty());
    list->forget();
}

} // namespace textlistdrawing
