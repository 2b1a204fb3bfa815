/*
 * Keeps the look of a skin page as plain values: pixel offsets, colours, font names with size
 * classes, and image pointers. The constructor sets the two image measures and calls reset() for
 * the starting state; readElement() then lays a skin file's attributes over it, with defaults of
 * its own for what the file leaves out. Offsets are indexed by their row in the key table, while
 * colours, fonts and the image and family names go by enum value, so those tables must stay in the
 * order of their enums.
 */
#include "CustomSkin.h"

#include "XmlDocument.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

using Rule = CustomSkin::ResetRule;
// The rules tell reset() what to do with a key: take the table's reset value, take the value given
// through setConstructionValue, or leave it alone.
constexpr Rule kValue = CustomSkin::kResetToValue;
constexpr Rule kBuilt = CustomSkin::kResetFromConstruction;
constexpr Rule kKeep = CustomSkin::kKept;

// Offsets in pixels added to the fixed places of the skin page, unless the name says
// a size; the read default applies to a key a skin file leaves out.
const CustomSkin::Key skinKeyTable[] = {
    {"PatchNameX", 0, kBuilt, 0},          {"PatchNameY", 0, kBuilt, 0},
    {"FolderIconX", 0, kBuilt, 0},         {"FolderIconY", 0, kBuilt, 0},
    {"SteppersX", 0, kBuilt, 0},           {"SteppersY", 0, kBuilt, 0},
    {"ImageInfoSettingsX", 0, kBuilt, 0},  {"ImageInfoSettingsY", 0, kBuilt, 0},
    {"ImageX", 0, kBuilt, 0},              {"ImageY", 0, kBuilt, 0},
    {"InfoX", 0, kValue, 0},               {"InfoY", 0, kValue, 0},
    {"IIS_TabButtonX", 0, kValue, 0},      {"IIS_TabButtonY", 0, kValue, 0},
    {"AllControlsX", 0, kValue, 6},        {"AllControlsY", 0, kValue, 9},
    {"CloseX", 0, kValue, 0},              {"CloseY", 0, kValue, 0},
    {"OverlayGraphic_1X", 0, kKeep, 0},    {"OverlayGraphic_1Y", 0, kKeep, 0},
    {"OverlayGraphic_2X", 0, kKeep, 0},    {"OverlayGraphic_2Y", 0, kKeep, 0},
    {"OverlayGraphic_3X", 0, kKeep, 0},    {"OverlayGraphic_3Y", 0, kKeep, 0},
    {"OverlayGraphic_4X", 0, kKeep, 0},    {"OverlayGraphic_4Y", 0, kKeep, 0},
    {"ContainerBGX", 0, kKeep, 0},         {"ContainerBGY", 0, kKeep, 0},
    {"SettingsBGX", 0, kBuilt, 0},         {"SettingsBGY", 0, kBuilt, 0},
    {"InfoBGX", 0, kValue, 0},             {"InfoBGY", 0, kValue, 0},
    {"InfoTextWidth", 400, kValue, 400},   {"InfoTextHeight", 100, kValue, 100},
    {"ImageWidth", 300, kBuilt, 0},        {"ImageHeight", 125, kBuilt, 0},
    {"ArpX", 0, kBuilt, 0},                {"ArpY", 0, kBuilt, 0},
    {"GlideX", 0, kBuilt, 0},              {"GlideY", 0, kBuilt, 0},
    {"VelCurveX", 0, kKeep, 0},            {"VelCurveY", 0, kKeep, 0},
    {"ThinningX", 0, kKeep, 0},            {"ThinningY", 0, kKeep, 0},
    {"LegalInfoX", 0, kKeep, 0},           {"LegalInfoY", 0, kKeep, 0},
    {"SplashHotSpotX", -999, kKeep, 0},    {"SplashHotSpotY", -999, kKeep, 0},
    {"SoloX", 0, kBuilt, 0},               {"SoloY", 0, kBuilt, 0},
    {"ScaleX", 0, kBuilt, 0},              {"ScaleY", 0, kBuilt, 0},
    {"VoiceX", 0, kBuilt, 0},              {"VoiceY", 0, kBuilt, 0},
    {"GainX", 0, kKeep, 0},                {"GainY", 0, kKeep, 0},
    {"OctaveX", 0, kBuilt, 0},             {"OctaveY", 0, kBuilt, 0},
    {"BendUpX", 0, kBuilt, 0},             {"BendUpY", 0, kBuilt, 0},
    {"BendDownX", 0, kBuilt, 0},           {"BendDownY", 0, kBuilt, 0},
    {"LearnMoreX", 0, kBuilt, 0},          {"LearnMoreY", 0, kBuilt, 0},
    {"HelpX", -999, kValue, -999},         {"HelpY", -999, kValue, -999},
};
constexpr int skinKeyCount = int(sizeof skinKeyTable / sizeof skinKeyTable[0]);

// In the order of SkinColour. A prefix is joined with R, G and B to form the attribute names: "On"
// gives "OnR", "OnG" and "OnB".
const char* const skinColourPrefixes[CustomSkin::kColourCount] = {
    "", "On", "Off", "Label", "Radio", "ContainerOn", "ContainerOff", "Menu", "PlainTextControl", "PatchName",
    "GroupLine", "Line"};

const kit::Color skinResetColours[CustomSkin::kColourCount] = {
    {94, 182, 255},  {24, 45, 255},   {92, 92, 92},    {192, 192, 192}, {255, 255, 255}, {0, 0, 0},
    {255, 255, 255}, {94, 182, 255}, {214, 214, 221}, {94, 182, 255},  {92, 92, 92},    {92, 92, 92}};

// Each font has two sets of defaults: the read ones for attributes missing from a skin file, the
// reset ones for reset(). They can differ: Label resets to class 4, but a missing LabelFontSize
// reads as 10 points, which is class 1.
struct SkinFontKeys {
    const char* family;
    const char* nameKey;
    const char* sizeKey;    // null: the class is always 1
    const char* readName;
    int readPoints;
    const char* resetName;
    int resetClass;         // -1 keeps the class
};

// In the order of SkinFont.
const SkinFontKeys skinFontKeys[CustomSkin::kFontCount] = {
    {"PatchName", "PatchNameFont", "PatchNameFontSize", "ArialMT", 14, "Arial Bold", 4},
    {"OnOffText", "OnOffTextFont", "OnOffTextFontSize", "Arial-Black", 10, "Arial-Black", 3},
    {"Radio", "RadioFont", "RadioFontSize", "Arial-Black", 10, "Arial-Black", 2},
    {"Container", "ContainerFont", "ContainerFontSize", "ArialMT", 14, "ArialMT", 4},
    {"RadioKnob", "RadioKnobFont", nullptr, "Arial-Black", 10, "Arial-Black", -1},
    {"PlainText", "PlainTextFont", "PlainTextFontSize", "Arial-Black", 10, "Arial-Black", 3},
    {"Label", "LabelFont", "LabelFontSize", "Arial-Black", 10, "Arial-Black", 4},
    {"Menu", "MenuFont", "MenuFontSize", "Arial-Black", 11, "Arial-Black", 2},
};

// In the order of SkinImage. A list shorter than kImageCount still compiles and leaves null names
// at its end, so a new image needs its name here at the matching position.
const char* const skinImageNames[CustomSkin::kImageCount] = {
    "Background", "FolderIcon", "HelpButton", "CloseButton", "PatchStepperArrowUp", "PatchStepperArrowDown",
    "ImageInfoSettingsRadioButton", "ThumbnailMask", "ContainerBackground", "SettingsBackground",
    "InfoBackground", "ArpButton", "SoloButton", "GlideButton", "MenuStepper", "VUmeter120", "VUmeterBackground",
    "LearnMoreButton", "OverlayGraphic_1", "OverlayGraphic_2", "OverlayGraphic_3", "OverlayGraphic_4",
    "ThinningButton", "LegalInfoButton", "LockButton", "VelocityCurvePoint", "ScrollBarTop", "ScrollBarMiddle",
    "ScrollBarBottom"};

// In the order of SkinStyleFamily; familyName and familyNamed translate through it in both
// directions.
const char* const skinFamilyNames[CustomSkin::kFamilyCount] = {
    "KnobStack", "HorizSliderSlot", "HorizSliderSlotHighlight", "HorizSliderHandle", "VertSliderSlot",
    "VertSliderSlotHighlight", "VertSliderHandle", "OnOffButton", "Graphic", "MenuBackground", "SceneButton",
    "RadioKnobStack"};

} // namespace

// Row numbers of the key table index values_ and construction_, so new keys must stay within this
// limit.
static_assert(skinKeyCount <= 96, "the key table outgrew the record");

CustomSkin::CustomSkin()
{
    // The patch image rectangle of the normal layout until the pane says otherwise.
    setConstructionValue("ImageWidth", 300);
    setConstructionValue("ImageHeight", 125);
    // Has to follow the two calls above: ImageWidth and ImageHeight are reset from construction_
    // and so start at 300 by 125.
    reset();
}

int CustomSkin::keyCount() { return skinKeyCount; }

// An index out of range answers the first row, so the reference is always valid.
const CustomSkin::Key& CustomSkin::keyAt(int k) { return skinKeyTable[k < 0 || k >= skinKeyCount ? 0 : k]; }

// The search is case-sensitive. Null or an unknown name gives -1, which setValue and
// setConstructionValue ignore.
int CustomSkin::findKey(const char* name)
{
    if (!name)
        return -1;
    for (int k = 0; k < skinKeyCount; ++k)
        if (std::strcmp(skinKeyTable[k].name, name) == 0)
            return k;
    return -1;
}

float CustomSkin::value(const char* name) const { return valueAt(findKey(name)); }

void CustomSkin::setValue(const char* name, float v)
{
    const int k = findKey(name);
    if (k >= 0)
        values_[k] = v;
}

// Takes effect at the next reset(), and only for keys whose rule is kResetFromConstruction.
void CustomSkin::setConstructionValue(const char* name, float v)
{
    const int k = findKey(name);
    if (k >= 0)
        construction_[k] = v;
}

// Leaves hiRes, the images and the styles as they are, along with the keys marked kKept.
void CustomSkin::reset()
{
    fixedImageMultiPages = 0;
    radialTextOffset = 0;
    for (int f = 0; f < kFontCount; ++f) {
        if (skinFontKeys[f].resetClass >= 0)
            sizeClasses[f] = skinFontKeys[f].resetClass;
        fontNames[f].assign(skinFontKeys[f].resetName);
    }
    for (int c = 0; c < kColourCount; ++c)
        colours[c] = skinResetColours[c];
    for (int k = 0; k < skinKeyCount; ++k) {
        switch (skinKeyTable[k].rule) {
        case kResetToValue:
            values_[k] = float(skinKeyTable[k].resetValue);
            break;
        case kResetFromConstruction:
            values_[k] = construction_[k];
            break;
        case kKept:
            break;
        }
    }
}

// Each channel is an attribute of its own, so a missing one gets defaultValue while the others
// keep what the file says.
kit::Color readSkinColour(const XmlElement& element, const char* prefix, int defaultValue)
{
    int channel[3];
    static const char* const suffixes[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, "%s%s", prefix ? prefix : "", suffixes[i]);
        channel[i] = element.intAttribute(key, defaultValue);
    }
    // The mask keeps the low byte and does not clamp: 256 becomes 0 and -1 becomes 255.
    return kit::Color(std::uint8_t(channel[0] & 0xff), std::uint8_t(channel[1] & 0xff),
                      std::uint8_t(channel[2] & 0xff), 255);
}

// Overwrites all keys, colours and fonts, even keys marked kKept: what the file leaves out gets
// its read default, not the earlier value.
void CustomSkin::readElement(const XmlElement& root)
{
    for (int k = 0; k < skinKeyCount; ++k)
        values_[k] = float(root.intAttribute(skinKeyTable[k].name, skinKeyTable[k].readDefault));

    // PatchName reads 13 when it is absent, the mark that it follows the general colour.
    constexpr int kFollowsGeneral = 13;
    // A colour missing from the file becomes white, except ContainerOn, which becomes black, and
    // PatchName, which is settled below.
    for (int c = 0; c < kColourCount; ++c) {
        const int readDefault = c == int(SkinColour::ContainerOn) ? 0
                                : c == int(SkinColour::PatchName) ? kFollowsGeneral
                                                                  : 255;
        colours[c] = readSkinColour(root, skinColourPrefixes[c], readDefault);
    }
    // Comes after the loop because the general colour must already be read. A file that itself
    // writes 13, 13, 13 gets the general colour too.
    const kit::Color& name = colours[int(SkinColour::PatchName)];
    if (name.red == kFollowsGeneral && name.green == kFollowsGeneral && name.blue == kFollowsGeneral)
        colours[int(SkinColour::PatchName)] = colours[int(SkinColour::General)];

    for (int f = 0; f < kFontCount; ++f) {
        const SkinFontKeys& keys = skinFontKeys[f];
        root.getAttribute(keys.nameKey, fontNames[f], keys.readName);
        SimpleString size(SimpleString::reserve256);
        // A size in the file is a word: "Big" gives class 4, while "14" matches no word and gives
        // 3. Only a missing attribute goes by points, so PatchName without a size takes 14 points,
        // class 4.
        if (!keys.sizeKey)
            sizeClasses[f] = 1;
        else if (root.getAttribute(keys.sizeKey, size))
            sizeClasses[f] = sizeClassFromText(size.text());
        else
            sizeClasses[f] = sizeClassFromPoints(keys.readPoints);
    }

    SimpleString text(SimpleString::reserve256);
    // Only switched on here and cleared by reset(), so a second read without a reset keeps the
    // flag. hiRes below is written on every read instead.
    if (root.getAttribute("ImageInfoSettings", text) && strcasecmp(text.text(), "FixedImageMultiPages") == 0)
        fixedImageMultiPages = 1;
    root.getAttribute("HiRes", text, "");
    hiRes = strcasecmp(text.text(), "Yes") == 0 ? 1 : 0;
    root.getAttribute("RadioKnobRadialTextOffset", text, "0");
    radialTextOffset = int(std::strtol(text.text(), nullptr, 10));
}

// Count and above give an empty string instead of reading past the table; the three name functions
// below do the same.
const char* CustomSkin::colourPrefix(SkinColour colour)
{
    return colour < SkinColour::Count ? skinColourPrefixes[int(colour)] : "";
}

const char* CustomSkin::fontFamilyName(SkinFont font)
{
    return font < SkinFont::Count ? skinFontKeys[int(font)].family : "";
}

const char* CustomSkin::imageName(SkinImage image)
{
    return image < SkinImage::Count ? skinImageNames[int(image)] : "";
}

const char* CustomSkin::familyName(SkinStyleFamily family)
{
    return family < SkinStyleFamily::Count ? skinFamilyNames[int(family)] : "";
}

// Case-sensitive; null or an unknown name gives Count, so callers must check for it before using
// the result as an index.
SkinStyleFamily CustomSkin::familyNamed(const char* text)
{
    for (int f = 0; text && f < kFamilyCount; ++f)
        if (std::strcmp(skinFamilyNames[f], text) == 0)
            return SkinStyleFamily(f);
    return SkinStyleFamily::Count;
}

// The slider slot families, plain and highlighted, fall to the default. A new family answers false
// until it is listed here.
bool CustomSkin::familyKeepsNames(SkinStyleFamily family)
{
    switch (family) {
    case SkinStyleFamily::KnobStack:
    case SkinStyleFamily::HorizSliderHandle:
    case SkinStyleFamily::VertSliderHandle:
    case SkinStyleFamily::OnOffButton:
    case SkinStyleFamily::Graphic:
    case SkinStyleFamily::MenuBackground:
    case SkinStyleFamily::SceneButton:
    case SkinStyleFamily::RadioKnobStack:
        return true;
    default:
        return false;
    }
}

// Case is ignored. Null and words not listed give class 3, the middle size of 12 points.
int CustomSkin::sizeClassFromText(const char* text)
{
    if (!text)
        return 3;
    if (strcasecmp(text, "VerySmall") == 0)
        return 0;
    if (strcasecmp(text, "Smaller") == 0)
        return 1;
    if (strcasecmp(text, "Small") == 0)
        return 2;
    if (strcasecmp(text, "Big") == 0)
        return 4;
    if (strcasecmp(text, "VeryBig") == 0)
        return 5;
    return 3;
}

// The inverse of pointsOfSizeClass for its six sizes, without rounding to the nearest: 16 points
// gives class 3, which stands for 12.
int CustomSkin::sizeClassFromPoints(int points)
{
    switch (points) {
    case 9:
        return 0;
    case 10:
        return 1;
    case 11:
        return 2;
    case 14:
        return 4;
    case 18:
        return 5;
    default:
        return 3;
    }
}

// Outside classes 0 to 5 the answer is 12 points, the size of class 3.
int CustomSkin::pointsOfSizeClass(int sizeClass)
{
    static const int points[6] = {9, 10, 11, 12, 14, 18};
    return sizeClass >= 0 && sizeClass < 6 ? points[sizeClass] : 12;
}

// Sets the pointers to null and frees nothing; releasing the bitmaps is left to their owner. The
// style names are emptied together with their pointers.
void CustomSkin::forgetImages()
{
    for (PngBitmap*& image : images)
        image = nullptr;
    for (int f = 0; f < kFamilyCount; ++f)
        for (int s = 0; s < kStyleCount; ++s) {
            styles[f][s] = nullptr;
            styleNames[f][s].assign("");
        }
}
