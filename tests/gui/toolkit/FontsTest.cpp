// Fonts by name and size class, the shared font cache and the global font handles.
#include "FontsByName.h"
#include "ToolkitResources.h"

#include "DrawContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Family and bold flag are separate results, and a bold word does not always set the flag: "Arial
// Bold" is family 0 with the flag, while "sans bold" is family 1 without it. Letter case matters
// for some names only: "Comic Neue" gives 9 and "comic neue" 0, yet "COURIER NEW" still gives 3.
// Empty and null names end in family 0.
TEST(FontsByName, NamesGiveFamiliesAndBold)
{
    const struct {
        const char* name;
        int family;
        int bold;
    } cases[] = {
        {"Arial Bold", 0, 1},      {"Monaco Bold", 2, 1},   {"Lucida Grande", 2, 0},
        {"comic neue", 0, 0},      {"Comic Neue", 9, 0},    {"SANS", 0, 0},
        {"Mono", 3, 0},            {"sans bold", 1, 0},     {"SansBold", 1, 0},
        {"Serif", 4, 0},           {"Times", 4, 0},         {"arial-black", 1, 0},
        {"COURIER NEW", 3, 0},     {"Trebuchet MS Bold", 8, 1}, {"Helvetica", 0, 0},
        {"", 0, 0},                {"Georgia Bold Bold", 6, 1}, {"bold", 0, 0},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a call that leaves the flag unwritten fails the row.
        int bold = -1;
        EXPECT_EQ(fontIndexForName(c.name, &bold), c.family) << c.name;
        EXPECT_EQ(bold, c.bold) << c.name;
    }
    EXPECT_EQ(fontIndexForName("Impact", nullptr), 5);
    EXPECT_EQ(fontIndexForName(nullptr, nullptr), 0);
    // A name of any length is read whole.
    EXPECT_EQ(fontIndexForName((std::string(400, 'x') + "Comic").c_str(), nullptr), 9);
}

TEST(FontsByName, FamilyTextsAndSizeClasses)
{
    // An index outside the families is held to the nearest end: -4 gives the first name, 10 the
    // last.
    EXPECT_STREQ(fontNameForIndex(-4), "ArialMT");
    EXPECT_STREQ(fontNameForIndex(3), "Courier New");
    EXPECT_STREQ(fontNameForIndex(10), "Comic Sans MS");
    const int points[6] = {9, 10, 11, 12, 14, 18};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(pointSizeForClass(c), points[c]);
    // Unlike family indexes, size classes out of range are not held to the ends: -1 and 6 both
    // give the 12 points of class 3.
    EXPECT_EQ(pointSizeForClass(-1), 12);
    EXPECT_EQ(pointSizeForClass(6), 12);
    // Indexed by point size minus 9. Sizes between the classes take class 3, not the nearest one:
    // 17 gives 3, although 18 gives 5.
    const int classes[10] = {0, 1, 2, 3, 3, 4, 3, 3, 3, 5};
    for (int p = 9; p <= 18; ++p)
        EXPECT_EQ(sizeClassForPointSize(p), classes[p - 9]) << p;
    EXPECT_EQ(sizeClassForPointSize(8), 3);
    EXPECT_EQ(sizeClassForPointSize(19), 3);

    // The first argument selects the source: false uses the point size and ignores the name, true
    // does the reverse. So "Big" with 18 gives 5 from the size, and "big" with 18 gives 4 from the
    // name.
    int out = -1;
    EXPECT_EQ(sizeClassForName(false, nullptr, 13, &out), 3);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(sizeClassForName(false, "Big", 18, &out), 5);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(sizeClassForName(true, "big", 18, &out), 4);
    EXPECT_EQ(out, 4);
    EXPECT_EQ(sizeClassForName(true, "VERYSMALL", 0, nullptr), 0);
    EXPECT_EQ(sizeClassForName(true, "smaller", 0, nullptr), 1);
    EXPECT_EQ(sizeClassForName(true, "Small", 0, nullptr), 2);
    EXPECT_EQ(sizeClassForName(true, "verybig", 0, nullptr), 5);
    // An unknown name does not fall back to the point size: 9 points would be class 0, but the
    // result is 3.
    EXPECT_EQ(sizeClassForName(true, "Huge", 9, nullptr), 3);
    EXPECT_EQ(sizeClassForName(true, nullptr, 9, nullptr), 3);
}

TEST(FontsByName, EqualRequestsShareOneFont)
{
    kit::FontDesc* a = getFont(1, 4, 0);
    // Counted after the first request, because earlier tests may already have filled the shared
    // cache; only growth from the repeated request matters.
    const int size = fontCacheSize();
    EXPECT_EQ(getFont(1, 4, 0), a);
    EXPECT_EQ(fontCacheSize(), size);
    kit::FontDesc* bold = getFont(1, 4, 1);
    EXPECT_NE(bold, a);
    EXPECT_EQ(a->getName(), "Arial-Black");
    EXPECT_EQ(a->getSize(), 14);
    EXPECT_EQ(a->getStyle(), 0);
    EXPECT_EQ(bold->getStyle(), kit::FontDesc::kBold);

    // Family 12 is held to the last family, and class 7 falls back to 12 points.
    kit::FontDesc* comic = getFont(12, 7, 0);
    EXPECT_EQ(comic->getName(), "Comic Sans MS");
    EXPECT_EQ(comic->getSize(), 12);
    EXPECT_EQ(getFont(-3, 3, 0)->getName(), "ArialMT");

    // By name: "Monaco Bold" in size class 2 is family 2, bold, 11 points.
    kit::FontDesc* monaco = getFontByName("Monaco Bold", 2);
    EXPECT_EQ(monaco, getFont(2, 2, 1));
    EXPECT_EQ(monaco->getSize(), 11);
}

TEST(FontsByName, EachFamilyIsDrawnWithAnInstalledDejaVuFace)
{
    const struct {
        int family;
        const char* face;
        bool bold;
    } faces[] = {
        {0, "DejaVu Sans", false},      {1, "DejaVu Sans", true},  {2, "DejaVu Sans Mono", false},
        {3, "DejaVu Sans Mono", false}, {4, "DejaVu Serif", false}, {5, "DejaVu Sans", true},
        {6, "DejaVu Serif", false},     {7, "DejaVu Sans", false}, {8, "DejaVu Sans", false},
        {9, "DejaVu Sans", false},
    };
    // Families 1 and 5 have a bold face even with style 0; style 1 must give a bold face in every
    // family.
    for (const auto& f : faces) {
        kit::FontDesc* font = getFont(f.family, 3, 0);
        EXPECT_EQ(font->faceFamily(), f.face) << f.family;
        EXPECT_EQ(font->faceIsBold(), f.bold) << f.family;
        EXPECT_TRUE(getFont(f.family, 3, 1)->faceIsBold());
    }
    // The mono face gives every character one advance; the sans face does not.
    kit::DrawContext context(10, 10);
    context.setFont(getFont(2, 3, 0));
    EXPECT_DOUBLE_EQ(context.getStringWidth("iiii"), context.getStringWidth("WWWW"));
    // The contrast shows that the equal widths above come from the mono face, not from a
    // measurement that treats all characters alike.
    context.setFont(getFont(0, 3, 0));
    EXPECT_LT(context.getStringWidth("iiii"), context.getStringWidth("WWWW"));
}

// The black handles keep style 0 because their weight comes from the family, so the face is bold
// for all twelve. No size class gives the 8 points of blackFont8.
TEST(FontHandles, TwelveHandlesWithTheirFamiliesSizesAndStyles)
{
    const struct {
        kit::FontDesc* font;
        const char* family;
        double size;
        int style;
    } handles[] = {
        {boldFont18, "ArialMT", 18, 1},    {boldFont14, "ArialMT", 14, 1},    {boldFont12, "ArialMT", 12, 1},
        {boldFont11, "ArialMT", 11, 1},    {boldFont10, "ArialMT", 10, 1},    {blackFont18, "Arial-Black", 18, 0},
        {blackFont14, "Arial-Black", 14, 0}, {blackFont12, "Arial-Black", 12, 0}, {blackFont11, "Arial-Black", 11, 0},
        {blackFont10, "Arial-Black", 10, 0}, {blackFont9, "Arial-Black", 9, 0},  {blackFont8, "Arial-Black", 8, 0},
    };
    for (const auto& h : handles) {
        // Stops the test on a null handle, since the checks below dereference it.
        ASSERT_NE(h.font, nullptr);
        EXPECT_EQ(h.font->getName(), h.family);
        EXPECT_EQ(h.font->getSize(), h.size);
        EXPECT_EQ(h.font->getStyle(), h.style);
        EXPECT_TRUE(h.font->faceIsBold());
    }
}

} // namespace
