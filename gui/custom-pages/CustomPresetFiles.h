#pragma once
// The preset files of the custom pages that the pane reads itself. The curve preset
// file of a routing: one element "Curve" and nothing else, the
// points as attributes "X0", "Y0", "X1", "Y1", ... in the float form without leading
// zeros (0.0 is "0", 1.0 "3f800000"). Files come from anywhere: reading takes at most
// 99 points and stops at the first index without an "X".
#include <string>

class CurvePointList;
class XmlElement;

namespace presetfiles {

constexpr int kMostPoints = 99;
// A part has 72 controls: a cluster lists at most that many.
constexpr int kMostClusterControls = 72;
// The value of a point whose text cannot be read.
constexpr float kUnreadable = 0.5f;

// The whole file text of the points (at most kMostPoints of them).
std::string curveText(const CurvePointList& points);
// A float attribute text: 1 to 8 hexadecimal digits of the bits, or decimal text
// holding a point. False (out untouched) for anything else.
bool readCurveValue(const char* text, float& out);
// The points of a parsed element in order, at most kMostPoints; a missing or
// unreadable value is kUnreadable. Answers the count.
int readCurvePoints(const XmlElement& element, CurvePointList& out);
// Parses a file's text and reads the first element whatever its name; -1 when the
// text does not parse or holds no element (out is then left empty).
int parseCurveText(const char* text, CurvePointList& out);

// How many controls a cluster file's text brings: its "CP0" to "CP71" indices; -1 when
// the text is no "CustomControls" element.
int clusterControlCount(const char* text);

} // namespace presetfiles
