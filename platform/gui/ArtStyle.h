#pragma once
// The editor's one written style: the named colours, the fonts and the spacing that
// the generated bitmaps (tools/bitmaps/make-bitmaps) and the captions the panes place
// beside their controls both follow. A designer changes them here and nowhere else.
#include "KitTypes.h"

namespace kit::art {

// ---- palette
inline const Color kPanel(58, 62, 70);        // panel and unlit state
inline const Color kEdge(24, 26, 30);         // borders, grooves, text on a lit state
inline const Color kLight(220, 224, 230);     // handles, text on a panel
inline const Color kLit(240, 180, 60);        // a lit state, a knob's pointer
inline const Color kCaption(196, 200, 208);   // captions beside controls
inline const Color kTitle(240, 180, 60);      // section titles
inline const Color kScale(120, 126, 136);     // a knob's scale marks
inline const Color kMeterLow(60, 200, 90);
inline const Color kMeterHigh(230, 70, 50);
inline const Color kProgressTrack(192, 192, 192);  // the empty part of a progress bar

// ---- fonts (family texts the toolkit maps to installed faces) and sizes in points
inline constexpr const char* kFontFamily = "Sans";
inline constexpr double kStripFontSize = 11;   // a strip state's name
inline constexpr double kTitleFontSize = 13;   // a picture's title (an effect type)
inline constexpr double kCaptionFontSize = 9;  // a control's caption
inline constexpr double kSmallestFontSize = 6; // the least a name may shrink to

// ---- spacing
inline constexpr double kTextInset = 2;        // from a state's or label's edges to its text
inline constexpr double kCaptionHeight = 11;   // a caption's line
inline constexpr double kCaptionGap = 1;       // between a control and its caption

} // namespace kit::art
