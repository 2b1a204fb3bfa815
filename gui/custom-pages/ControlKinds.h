#pragma once
// The kinds a custom control can have: which view the pane builds for each, where the
// kind sits in the designer's Kind menu, which skin family sizes a new control of the
// kind, and which part parameter a kind drives by itself.
#include "CustomSkin.h"

enum class ControlView : int {
    None, ToggleButton, StaticText, TextToggle, Knob, HorizSlider, VertSlider, RadioGroup, Image, Menu,
    LevelMeter, Line, SceneRadioGroup, RadioKnob, WaveformSelector
};

// The size family a kind's new controls take (the skin's font families).
enum class KindSizeFamily : int { None, Label, PlainText, OnOffText, Radio, Menu };

// Fixed targets that are not a parameter index.
constexpr int kTargetNone = -1;
constexpr int kTargetRouting0 = -2;
constexpr int kTargetPartLevel = -3;
constexpr int kTargetScenes = -4;

struct ControlKindInfo {
    int kind;
    int menuPosition;     // -1: not in the menu
    const char* menuText;
    ControlView view;
    KindSizeFamily sizeFamily;
    int fixedTarget;      // a part parameter index (before the pane's base) or kTarget*
};

namespace controlkinds {

constexpr int kMenuEntryCount = 31;
// The parameter of layer B lies this far above that of layer A.
constexpr int kLayerBOffset = 422;

// The row of a kind; nullptr for a kind the table does not list (1 to 3, above 34).
const ControlKindInfo* find(int kind);
ControlView viewOf(int kind);
// The kind at a menu position; a position the table does not list gives kind 7.
int kindFromMenu(int position);
// The menu text at a position, or nullptr.
const char* menuText(int position);

bool hasRoutings(int kind);
bool isChoiceKind(int kind);
// Kinds whose negative width is replaced by the image's.
bool widthFollowsImage(int kind);
bool isWaveformKind(int kind);
// The scene controls (19, 20).
bool isSceneKind(int kind);
// Kinds without routings: their target is fixed or none.
bool isFixedKind(int kind);

} // namespace controlkinds
