#pragma once
// The look a sound library may bring for its custom control pages: positions of the
// skin page's fixed views, twelve colours, eight font families with their size
// classes, the fixed images and twelve styles of each control picture family.
//
// The record is reset to the pane's defaults and then read from the root element
// of the library's skin file; the images are filled in by the pane's loaders, which
// own nothing: every image comes from the process-wide image cache.
#include "KitTypes.h"
#include "SimpleString.h"

class PngBitmap;
class XmlElement;

enum class SkinColour : int {
    General, On, Off, Label, Radio, ContainerOn, ContainerOff, Menu, PlainTextControl, PatchName, GroupLine, Line,
    Count
};

// The families in the order of their fonts.
enum class SkinFont : int { PatchName, OnOffText, Radio, Container, RadioKnob, PlainText, Label, Menu, Count };

enum class SkinImage : int {
    Background, FolderIcon, HelpButton, CloseButton, PatchStepperArrowUp, PatchStepperArrowDown,
    ImageInfoSettingsRadioButton, ThumbnailMask, ContainerBackground, SettingsBackground, InfoBackground,
    ArpButton, SoloButton, GlideButton, MenuStepper, VUmeter120, VUmeterBackground, LearnMoreButton,
    OverlayGraphic1, OverlayGraphic2, OverlayGraphic3, OverlayGraphic4, ThinningButton, LegalInfoButton,
    LockButton, VelocityCurvePoint, ScrollBarTop, ScrollBarMiddle, ScrollBarBottom, Count
};

enum class SkinStyleFamily : int {
    KnobStack, HorizSliderSlot, HorizSliderSlotHighlight, HorizSliderHandle, VertSliderSlot,
    VertSliderSlotHighlight, VertSliderHandle, OnOffButton, Graphic, MenuBackground, SceneButton, RadioKnobStack,
    Count
};

class CustomSkin {
public:
    static constexpr int kColourCount = int(SkinColour::Count);
    static constexpr int kFontCount = int(SkinFont::Count);
    static constexpr int kImageCount = int(SkinImage::Count);
    static constexpr int kFamilyCount = int(SkinStyleFamily::Count);
    static constexpr int kStyleCount = 12;
    static constexpr int kHighestStyleNumber = 99;
    // How a key is put back by a reset.
    enum ResetRule : int { kResetToValue, kResetFromConstruction, kKept };
    struct Key {
        const char* name;
        int readDefault;
        ResetRule rule;
        int resetValue;
    };

    CustomSkin();

    // ---- the key table
    static int keyCount();
    static const Key& keyAt(int k);
    // The key's position in the table, or -1.
    static int findKey(const char* name);
    // The key's value; 0 for a key not in the table.
    float value(const char* name) const;
    float valueAt(int k) const { return k >= 0 && k < keyCount() ? values_[k] : 0.0f; }
    void setValue(const char* name, float v);

    // The pane's construction values of the keys reset "from construction"; a key
    // the pane gave no value keeps 0.
    void setConstructionValue(const char* name, float v);

    // Puts the defaults in place (flags, size classes, colours, positions, fonts).
    void reset();
    // Reads the attributes of the skin file's root element (already known to be named
    // "CustomGraphics"): unknown attributes are ignored, missing keys take their read
    // defaults.
    void readElement(const XmlElement& root);

    // ---- names
    static const char* colourPrefix(SkinColour colour);
    static const char* fontFamilyName(SkinFont font);
    static const char* imageName(SkinImage image);
    static const char* familyName(SkinStyleFamily family);
    // The family whose name is the text, or Count.
    static SkinStyleFamily familyNamed(const char* text);
    // Whether the style menu lists the family's style names.
    static bool familyKeepsNames(SkinStyleFamily family);
    // "VerySmall" 0, "Smaller" 1, "Small" 2, "Big" 4, "VeryBig" 5 (any case), else 3.
    static int sizeClassFromText(const char* text);
    // The class of a point size: 9 0, 10 1, 11 2, 14 4, 18 5, any other 3.
    static int sizeClassFromPoints(int points);
    static int pointsOfSizeClass(int sizeClass);

    // ---- state
    int fixedImageMultiPages = 0;
    int hiRes = 0;
    int radialTextOffset = 0;
    kit::Color colours[kColourCount];
    SimpleString fontNames[kFontCount];
    int sizeClasses[kFontCount] = {};
    PngBitmap* images[kImageCount] = {};
    PngBitmap* styles[kFamilyCount][kStyleCount] = {};
    SimpleString styleNames[kFamilyCount][kStyleCount];

    const kit::Color& colour(SkinColour c) const { return colours[int(c)]; }
    PngBitmap* image(SkinImage i) const { return images[int(i)]; }
    PngBitmap* style(SkinStyleFamily f, int slot) const
    {
        return slot >= 0 && slot < kStyleCount ? styles[int(f)][slot] : nullptr;
    }
    int sizeClass(SkinFont f) const { return sizeClasses[int(f)]; }
    // Forgets every image and style name (the cache keeps the pictures).
    void forgetImages();

private:
    float values_[96] = {};
    float construction_[96] = {};
};

// Reads one colour from three integer attributes "<prefix>R", "<prefix>G" and
// "<prefix>B" (the low eight bits of each), with the default for a missing one;
// alpha 255.
kit::Color readSkinColour(const XmlElement& element, const char* prefix, int defaultValue);
