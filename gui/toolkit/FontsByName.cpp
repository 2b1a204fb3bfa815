/*
 * Turns a family index or a loosely written font name, together with a size class, into a shared
 * font object. Names and point sizes are first reduced to small indexes into two fixed tables;
 * getFont then searches a process-wide list and creates a font only when none matches.
 */
#include "FontsByName.h"

#include "DrawContext.h"
#include "PointerArray.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

// The position is the family index, and fontIndexForName returns some positions as plain numbers,
// so a reordering must change both.
const char* const familyNames[kFontFamilyCount] = {
    "ArialMT", "Arial-Black", "Monaco",  "Courier New",  "Times New Roman",
    "Impact",  "Georgia",     "Verdana", "Trebuchet MS", "Comic Sans MS",
};

// sizeClassForPointSize holds the reverse of this table and must be kept in step with it.
const int classPoints[kSizeClassCount] = {9, 10, 11, 12, 14, 18};

// Fonts handed out stay until the process exits.
struct FontCache {
    PointerArray fonts;
    ~FontCache()
    {
        for (int i = 0; i < fonts.count(); ++i)
            static_cast<kit::FontDesc*>(fonts.at(i))->forget();
        fonts.freeAll();
    }
};

FontCache& fontCache()
{
    // Built on the first request and destroyed at process exit, which releases the fonts.
    static FontCache cache;
    return cache;
}

} // namespace

const char* fontNameForIndex(int index)
{
    if (index < 0)
        return familyNames[0];
    if (index >= kFontFamilyCount)
        return familyNames[kFontFamilyCount - 1];
    return familyNames[index];
}

int pointSizeForClass(int sizeClass)
{
    // Not clamped as the family index is: a class that is too high gives 12, not the largest size.
    if (sizeClass < 0 || sizeClass >= kSizeClassCount)
        return 12;
    return classPoints[sizeClass];
}

int fontIndexForName(const char* name, int* bold)
{
    std::string text = name ? name : "";
    int isBold = 0;
    // Case matters here, and everything from the match on is cut: "Courier New Bold Italic"
    // becomes "Courier New" with bold set. A lower-case "sans bold" passes uncut and is matched
    // further down as family 1, without the bold flag.
    const std::size_t cut = text.find(" Bold");
    if (cut != std::string::npos) {
        isBold = 1;
        text.erase(cut);
    }
    if (bold)
        *bold = isBold;
    const char* t = text.c_str();
    for (int i = 0; i < kFontFamilyCount; ++i)
        if (strcasecmp(t, familyNames[i]) == 0)
            return i;
    // Substring tests keep their case; whole-name tests ignore it.
    if (std::strstr(t, "Lucida") || std::strstr(t, "Monaco"))
        return 2;
    if (std::strstr(t, "Comic"))
        return 9;
    if (std::strstr(t, "Times"))
        return 4;
    if (strcasecmp(t, "serif") == 0)
        return 4;
    if (strcasecmp(t, "sans") == 0)
        return 0;
    if (strcasecmp(t, "sans bold") == 0 || strcasecmp(t, "sansbold") == 0)
        return 1;
    if (strcasecmp(t, "mono") == 0)
        return 3;
    return 0;
}

int sizeClassForPointSize(int points)
{
    // Sizes are not rounded to the nearest class: 12, 13 and 24 all give class 3.
    switch (points) {
    case 9: return 0;
    case 10: return 1;
    case 11: return 2;
    case 14: return 4;
    case 18: return 5;
    default: return 3;
    }
}

int sizeClassForName(bool hasName, const char* sizeName, int points, int* out)
{
    // Class 3 stands when the name is null or unknown; points counts only without hasName.
    int sizeClass = 3;
    if (hasName) {
        static const struct {
            const char* name;
            int sizeClass;
        } names[] = {{"VerySmall", 0}, {"Smaller", 1}, {"Small", 2}, {"Big", 4}, {"VeryBig", 5}};
        for (const auto& n : names)
            if (sizeName && strcasecmp(sizeName, n.name) == 0)
                sizeClass = n.sizeClass;
    } else {
        sizeClass = sizeClassForPointSize(points);
    }
    if (out)
        *out = sizeClass;
    return sizeClass;
}

kit::FontDesc* getFont(int familyIndex, int sizeClass, int bold)
{
    const int family = familyIndex < 0 ? 0 : familyIndex >= kFontFamilyCount ? kFontFamilyCount - 1 : familyIndex;
    const char* name = fontNameForIndex(family);
    const double size = pointSizeForClass(sizeClass);
    const int style = bold ? kit::FontDesc::kBold : 0;
    PointerArray& fonts = fontCache().fonts;
    for (int i = 0; i < fonts.count(); ++i) {
        kit::FontDesc* f = static_cast<kit::FontDesc*>(fonts.at(i));
        // Comparing doubles exactly works because each size comes from a whole number in the
        // table.
        if (f->getStyle() == style && f->getSize() == size && f->getName() == name)
            return f;
    }
    // The list keeps this reference and gives it up at exit, so callers share the font and do not
    // release it.
    kit::FontDesc* font = new kit::FontDesc(name, size, style);
    fonts.addPointer(font);
    return font;
}

kit::FontDesc* getFontByName(const char* name, int sizeClass)
{
    int bold = 0;
    // "Verdana Bold" with size class 1 gives family 7 and bold, so a bold 10 point Verdana.
    const int family = fontIndexForName(name, &bold);
    return getFont(family, sizeClass, bold);
}

int fontCacheSize()
{
    return fontCache().fonts.count();
}
