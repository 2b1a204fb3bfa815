#pragma once
// Fonts named in words ("Arial Bold", "sans", "Monaco") and sizes by name ("Small",
// "Big") or in points become one of ten families, a bold flag and one of six size
// classes; equal requests share one font from a process-wide cache.
#include <cstdint>

namespace kit {
class FontDesc;
}

constexpr int kFontFamilyCount = 10;
constexpr int kSizeClassCount = 6;

// The family text; a negative index gives family 0, an index above 9 family 9.
const char* fontNameForIndex(int index);
// The point size of a size class; any class outside 0..5 gives 12.
int pointSizeForClass(int sizeClass);
// The family of a font name; `bold` (when given) is set to 1 when the name holds
// " Bold", else 0.
int fontIndexForName(const char* name, int* bold);
// The size class of a point size (12 points' class 3 outside 9..18).
int sizeClassForPointSize(int points);
// With a name, the class of the size name (ignoring case); without one, the class of
// the point size. Stored in `out` (when given) and returned.
int sizeClassForName(bool hasName, const char* sizeName, int points, int* out);
// The shared font of a family, size class and bold flag; never released by callers.
kit::FontDesc* getFont(int familyIndex, int sizeClass, int bold);
// fontIndexForName, then getFont with the bold flag found.
kit::FontDesc* getFontByName(const char* name, int sizeClass);
// The number of fonts the cache holds.
int fontCacheSize();
